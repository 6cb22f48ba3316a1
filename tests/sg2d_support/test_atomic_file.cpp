// Whole-file writes shared by several processes, and the start-up clean-up of what killed writers left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "SGAtomicFile.h"
#include "SGUserDefault.h"

using namespace sg2d;
namespace fs = std::filesystem;

namespace {

class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sgatomicXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        SGUserDefault::setStoreFilePath((m_dir / "unused.txt").string());
        fs::remove_all(m_dir);
    }
    std::vector<std::string> hiddenFiles(const fs::path& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
        return names;
    }
    // A file of the temporary form, `ageSeconds` old.
    fs::path temporary(const fs::path& dir, const std::string& name, int ageSeconds) const {
        fs::create_directories(dir);
        const fs::path p = dir / name;
        std::ofstream(p) << "part of a file";
        const timespec times[2] = {{time(nullptr) - ageSeconds, 0}, {time(nullptr) - ageSeconds, 0}};
        utimensat(AT_FDCWD, p.c_str(), times, 0);
        return p;
    }
    fs::path m_dir;
};

}  // namespace

TEST_F(SharedFolder, TwoProcessesWritingOneStoreNeverShowAReaderATornFile) {
    const fs::path store = m_dir / "UserDefault.txt";
    const fs::path logs = m_dir / "logs";
    fs::create_directories(logs);
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each writer has its own store in memory, as two launches sharing a config folder do.
            freopen((logs / std::to_string(w)).c_str(), "w", stderr);
            SGUserDefault::setStoreFilePath(store.string());
            const std::string padding(300 + 200 * w, 'a' + w);
            for (int i = 0; i < 400; ++i) {
                SGUserDefault::sharedUserDefault()->setStringForKey(("key" + std::to_string(i % 40)).c_str(),
                                                                   padding + std::to_string(i));
            }
            _exit(0);
        }
        writers.push_back(pid);
    }
    int reads = 0, torn = 0;
    auto running = [&] {
        for (pid_t pid : writers)
            if (waitpid(pid, nullptr, WNOHANG) == 0) return true;
        return false;
    };
    while (running()) {
        std::ifstream in(store, std::ios::binary);
        if (!in) continue;
        std::stringstream text;
        text << in.rdbuf();
        std::map<std::string, SGUserDefault::Value> values;
        ++reads;
        torn += !SGUserDefault::parse(text.str(), values);
    }
    for (pid_t pid : writers) waitpid(pid, nullptr, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    for (int w = 0; w < 2; ++w) {
        std::ifstream in(logs / std::to_string(w));
        std::stringstream log;
        log << in.rdbuf();
        EXPECT_EQ(log.str(), "") << "writer " << w << " reported failures";
    }
    EXPECT_TRUE(hiddenFiles(m_dir).empty()) << "temporary files left: " << hiddenFiles(m_dir).size();
    std::map<std::string, SGUserDefault::Value> values;
    std::ifstream in(store, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(SGUserDefault::parse(text.str(), values));
}

TEST_F(SharedFolder, TemporaryFilesHaveUniqueHiddenNamesBesideTheTarget) {
    const std::string target = (m_dir / "save.dat").string();
    std::string a, b;
    ASSERT_TRUE(sgWriteTemporaryBeside(target, "1", 1, a));
    ASSERT_TRUE(sgWriteTemporaryBeside(target, "2", 1, b));
    EXPECT_NE(a, b);
    for (const std::string& t : {a, b}) {
        EXPECT_EQ(fs::path(t).parent_path(), m_dir);
        EXPECT_TRUE(sgIsTemporaryName(fs::path(t).filename().string())) << t;
        EXPECT_EQ(fs::path(t).filename().string().rfind(".save.dat.", 0), 0u) << t;
    }
}

TEST_F(SharedFolder, OnlyStaleTemporariesOfOurOwnAreRemoved) {
    const fs::path sub = m_dir / "states";
    const struct {
        fs::path path;
        bool removed;
    } cases[] = {
        {temporary(m_dir, ".game_service.txt.Ab12Cd", 3600), true},
        {temporary(sub, ".slot1.state.zzzzzz", 600), true},                 // in a sub-folder
        {temporary(m_dir, ".layout_custom.xml.Q9q9Q9", 5), false},          // just made: perhaps being written
        {temporary(m_dir, ".hidden", 3600), false},                         // not our form
        {temporary(m_dir, ".notes.txt.backup-1", 3600), false},
        {temporary(m_dir, ".x.abcdefg", 3600), false},                      // seven characters
        {temporary(m_dir, "game.rec.Ab12Cd", 3600), false},                 // not hidden
        {temporary(m_dir, ".a.b!c123", 3600), false},
    };
    // Another running copy still writing one: it holds the lock.
    const fs::path busy = temporary(m_dir, ".UserDefault.txt.Busy01", 3600);
    const int held = open(busy.c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // A link to a folder elsewhere is not followed.
    const fs::path elsewhere = m_dir.string() + "_elsewhere";
    const fs::path outside = temporary(elsewhere, ".foreign.Ab12Cd", 3600);
    fs::create_directory_symlink(elsewhere, m_dir / "link");

    EXPECT_EQ(sgRemoveStaleTemporaries(m_dir.string()), 2);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
    EXPECT_TRUE(fs::exists(busy));
    EXPECT_TRUE(fs::exists(outside));
    close(held);
    EXPECT_EQ(sgRemoveStaleTemporaries(m_dir.string()), 1) << "once its writer is gone";
    EXPECT_FALSE(fs::exists(busy));
    fs::remove_all(elsewhere);
}
