// A burst of 100 setting changes, as a screen that stores every setting it shows makes: what each change costs
// the thread that makes it (the game's), and how long until all 100 are in the file, with every save synced to
// the disk. Then one setting changed every 5 ms for 1.5 s, as a slider dragged: how many of its values reached
// the file while the stream lasted. The store lives in a folder beside the working one (on the disk, not in
// memory), or in CORVANE_BENCH_DIR.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SGFileKeeper.h"
#include "SGUserDefault.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using sg2d::SGUserDefault;

constexpr int kBurst = 100;

fs::path benchFolder() {
    const char* dir = std::getenv("CORVANE_BENCH_DIR");
    const fs::path base = dir && *dir ? fs::path(dir) : fs::current_path();
    return base / ("settings-save-bench-" + std::to_string(::getpid()));
}

// Whether the file holds every key of the burst with the values of `round`.
bool holdsRound(const fs::path& store, int round) {
    std::ifstream in(store, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::map<std::string, SGUserDefault::Value> values;
    if (!SGUserDefault::parse(text.str(), values)) return false;
    for (int i = 0; i < kBurst; ++i) {
        const auto it = values.find("setting" + std::to_string(i));
        if (it == values.end() || it->second.i != round * kBurst + i) return false;
    }
    return true;
}

// The store in a folder of the benchmark's own, which goes at the end.
struct BenchStore {
    const fs::path folder = benchFolder();
    const fs::path file = folder / "UserDefault.txt";
    BenchStore() {
        fs::create_directories(folder);
        SGUserDefault::setStoreFilePath(file.string());
    }
    ~BenchStore() {
        SGUserDefault::setStoreFilePath((folder / "unused.txt").string());
        fs::remove_all(folder);
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_BurstOfSettingChanges(benchmark::State& state) {
    const BenchStore bench;
    const fs::path& store = bench.file;
    SGUserDefault* settings = SGUserDefault::sharedUserDefault();
    std::vector<double> perChange, landed;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const auto start = Clock::now();
        for (int i = 0; i < kBurst; ++i)
            settings->setIntegerForKey(("setting" + std::to_string(i)).c_str(), round * kBurst + i);
        const auto made = Clock::now();
        const double cost = std::chrono::duration<double>(made - start).count();
        state.SetIterationTime(cost / kBurst);
        perChange.push_back(cost / kBurst);
        state.PauseTiming();
        while (!holdsRound(store, round)) std::this_thread::sleep_for(std::chrono::microseconds(200));
        landed.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        // The next burst starts with the writer at rest, as a player's next screen would.
        sg2d::sgSaveEverything(std::chrono::seconds(2));
        state.ResumeTiming();
    }
    state.counters["median_ms_per_change"] = median(perChange) * 1e3;
    state.counters["median_ms_until_in_file"] = median(landed) * 1e3;
    state.counters["max_ms_until_in_file"] = landed.empty() ? 0 : *std::max_element(landed.begin(), landed.end()) * 1e3;
}
BENCHMARK(BM_BurstOfSettingChanges)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

// The value of "volume" in the store file; -1 when it does not read.
int storedVolume(const fs::path& store) {
    std::ifstream in(store, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::map<std::string, SGUserDefault::Value> values;
    if (!SGUserDefault::parse(text.str(), values)) return -1;
    const auto it = values.find("volume");
    return it == values.end() ? -1 : it->second.i;
}

void BM_OneSettingChangedEvery5msFor1500ms(benchmark::State& state) {
    const BenchStore bench;
    const fs::path& store = bench.file;
    SGUserDefault* settings = SGUserDefault::sharedUserDefault();
    std::vector<double> reached, made;
    int value = 0;
    for (auto _ : state) {
        // A reader looks at the file every millisecond; every write replaces it whole, 40 ms or more apart.
        std::atomic<bool> streaming{true};
        std::set<int> seen;
        const int first = value + 1;
        std::thread reader([&] {
            while (streaming.load()) {
                const int v = storedVolume(store);
                if (v >= first) seen.insert(v);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::milliseconds(1500)) {
            settings->setIntegerForKey("volume", ++value);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        streaming = false;
        reader.join();
        reached.push_back(double(seen.size()));
        made.push_back(double(value - first + 1));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        sg2d::sgSaveEverything(std::chrono::seconds(10));
    }
    state.counters["median_values_in_file_during_stream"] = median(reached);
    state.counters["min_values_in_file_during_stream"] =
        reached.empty() ? 0 : *std::min_element(reached.begin(), reached.end());
    state.counters["median_changes_made"] = median(made);
}
BENCHMARK(BM_OneSettingChangedEvery5msFor1500ms)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
