// Any bytes as each kind of save file: reads stay inside their buffers, values stay in range, and a table not
// read whole is kept beside it, byte for byte, before it is replaced (and one read whole is not).
#include "app_paths.h"
#include "save_data.h"

#include "SGFileKeeper.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kNames[] = {"flags", "counters", "scores", "table"};

void prepare() {
  static bool done = [] {
    char tmpl[] = "/tmp/corvane-saves-fuzz-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    setDocumentsDir(made);
    return true;
  }();
  (void)done;
}

// The last round's files go, and what this process held of them with them (the counter cache too).
void clearRound() {
  for (const char* name : kNames) {
    saveFileDelete(name);
    const std::string path = saveFilePath(name);
    std::remove((path + ".corrupt").c_str());
    std::remove((path + ".lock").c_str());
  }
  // The removals are carried out before this round writes its files.
  if (!sg2d::sgSaveEverything(std::chrono::seconds(10))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare();
  clearRound();
  for (const char* name : kNames) {
    FILE* f = std::fopen(saveFilePath(name).c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  for (int flag = 0; flag < 128; flag += 17) flagFileTestBit(flag, "flags");
  for (int k = 0; k < 40; k += 13) counterFileGet(k, "counters");
  for (int k = 0; k < 8; ++k) scoreFileGet(k, "scores");
  const auto table = scoreTableGet(3, "table");
  (void)table;
  const bool taken = scoreTableInsert(static_cast<int32_t>(size), 2, "table");
  // Over 1 MiB the file is left as it is, and nothing is ever written.
  if (!sg2d::sgSaveEverything(std::chrono::seconds(10)) && taken) std::abort();
  const bool whole = size <= 160 && size % 4 == 0;
  FILE* kept = std::fopen((saveFilePath("table") + ".corrupt").c_str(), "rb");
  if (!kept) {
    if (!whole && taken) std::abort();
    return 0;
  }
  std::string bytes(size + 1, '\0');
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), kept);
  std::fclose(kept);
  if (whole || n != size || (size > 0 && std::memcmp(bytes.data(), data, size) != 0)) std::abort();
  return 0;
}
