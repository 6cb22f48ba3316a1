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
#include "SGFileKeeper.h"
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

TEST_F(SharedFolder, TwoProcessesWritingOneStoreNeverShowATornFileNorLoseTheOthersKeys) {
    const fs::path store = m_dir / "UserDefault.txt";
    const fs::path logs = m_dir / "logs";
    fs::create_directories(logs);
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each writer has its own store in memory, as two launches sharing a config folder do.
            freopen((logs / std::to_string(w)).c_str(), "w", stdout);
            SGUserDefault::setStoreFilePath(store.string());
            const std::string padding(300 + 200 * w, 'a' + w);
            for (int i = 0; i < 400; ++i) {
                const std::string key = "w" + std::to_string(w) + "_key" + std::to_string(i % 40);
                SGUserDefault::sharedUserDefault()->setStringForKey(key.c_str(), padding + std::to_string(i));
                // Saves come now and then, as a player's changes do, so that the two writers meet often.
                if (i % 20 == 0) sgSaveEverything(std::chrono::seconds(10));
            }
            const bool saved = sgSaveEverything(std::chrono::seconds(10));
            fflush(stdout);
            _exit(saved ? 0 : 1);
        }
        writers.push_back(pid);
    }
    int reads = 0, torn = 0;
    std::map<pid_t, int> ended;
    auto running = [&] {
        bool any = false;
        for (pid_t pid : writers) {
            int status = 0;
            if (ended.count(pid) == 0 && waitpid(pid, &status, WNOHANG) == pid) ended[pid] = status;
            any = any || ended.count(pid) == 0;
        }
        return any;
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
    for (const auto& [pid, status] : ended)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer's saves did not all land";
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    // Each writer holds the lock for every save of its own, back to back: on a loaded disk the other may find it
    // busy for seconds and say so, which is no failure. Anything else said is.
    const std::string busy = "Sg2d: " + store.string() + ": another program holds the lock " + store.string() +
                             ".lock; changes to the settings are saved when it lets go";
    for (int w = 0; w < 2; ++w) {
        std::ifstream in(logs / std::to_string(w));
        for (std::string line; std::getline(in, line);)
            EXPECT_EQ(line, busy) << "writer " << w << " reported a failure";
    }
    EXPECT_TRUE(hiddenFiles(m_dir).empty()) << "temporary files left: " << hiddenFiles(m_dir).size();
    std::map<std::string, SGUserDefault::Value> values;
    std::ifstream in(store, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_TRUE(SGUserDefault::parse(text.str(), values));
    // Neither writer's saves dropped the other's keys: each holds its last value.
    EXPECT_EQ(values.size(), 80u);
    for (int w = 0; w < 2; ++w)
        for (int k = 0; k < 40; ++k) {
            const std::string key = "w" + std::to_string(w) + "_key" + std::to_string(k);
            ASSERT_EQ(values.count(key), 1u) << key;
            EXPECT_EQ(values.at(key).s, std::string(300 + 200 * w, 'a' + w) + std::to_string(360 + k)) << key;
        }
}

// A user's file kept elsewhere through a symbolic link stays linked when it is saved.
TEST_F(SharedFolder, WritesGoThroughSymbolicLinks) {
    const fs::path real = m_dir / "dotfiles" / "save.dat";
    fs::create_directories(real.parent_path());
    fs::create_symlink("dotfiles/save.dat", m_dir / "first");
    fs::create_symlink(m_dir / "first", m_dir / "second");
    std::string error;
    ASSERT_TRUE(sgWriteFileAtomically((m_dir / "second").string(), "new", 3, &error)) << error;
    EXPECT_EQ(fs::read_symlink(m_dir / "second"), m_dir / "first");
    EXPECT_EQ(fs::read_symlink(m_dir / "first"), "dotfiles/save.dat");
    std::ifstream in(real, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "new");
    EXPECT_TRUE(hiddenFiles(real.parent_path()).empty());

    // Links that go round are refused, and left as they were.
    fs::create_symlink("loop_b", m_dir / "loop_a");
    fs::create_symlink("loop_a", m_dir / "loop_b");
    EXPECT_FALSE(sgWriteFileAtomically((m_dir / "loop_a").string(), "x", 1, &error));
    EXPECT_NE(error.find("links"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(m_dir / "loop_a"));
    std::string out;
    EXPECT_EQ(sgReadWholeFile((m_dir / "loop_a").string(), out), SGReadResult::Unreadable);
}

TEST_F(SharedFolder, AReadTellsAMissingFileFromOneThatCannotBeRead) {
    const fs::path file = m_dir / "f";
    std::ofstream(file, std::ios::binary) << "12345";
    fs::create_directory(m_dir / "folder");
    ASSERT_EQ(mkfifo((m_dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("nowhere", m_dir / "dangling");
    const struct {
        fs::path path;
        size_t most;
        SGReadResult result;
        const char* says;
    } cases[] = {
        {file, 5, SGReadResult::Read, ""},
        {file, 4, SGReadResult::TooLarge, "larger than 4 bytes"},
        {m_dir / "none", 100, SGReadResult::Missing, ""},
        {m_dir / "dangling", 100, SGReadResult::Missing, ""},
        {m_dir / "folder", 100, SGReadResult::Unreadable, "not a regular file"},
        {m_dir / "pipe", 100, SGReadResult::Unreadable, "not a regular file"},  // never waits for a writer
        {m_dir / "f" / "x", 100, SGReadResult::Unreadable, "Not a directory"},
    };
    for (const auto& c : cases) {
        std::string out = "stale", error;
        EXPECT_EQ(sgReadWholeFile(c.path.string(), out, c.most, &error), c.result) << c.path;
        EXPECT_EQ(out, c.result == SGReadResult::Read ? "12345" : "") << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.path << ": " << error;
    }
}

// The lock of one file is held by one writer at a time, in this process or another; a writer that cannot have
// it is told at once, and trying again opens nothing new.
TEST_F(SharedFolder, OneWriterHoldsAFilesLockAtATime) {
    const std::string target = (m_dir / "store.txt").string();
    std::string error;
    SGFileLock first(target), second(target);
    ASSERT_EQ(first.tryLock(&error), SGFileLock::Result::Held) << error;
    EXPECT_TRUE(fs::exists(SGFileLock::lockPathFor(target)));
    EXPECT_EQ(second.tryLock(&error), SGFileLock::Result::Busy);
    EXPECT_NE(error.find("holds the lock " + target + ".lock"), std::string::npos) << error;
    const pid_t child = fork();
    if (child == 0) _exit(SGFileLock(target).tryLock() == SGFileLock::Result::Busy ? 0 : 1);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process finds it busy too";
    first.unlock();
    EXPECT_EQ(second.tryLock(&error), SGFileLock::Result::Held) << "free once the holder let go: " << error;

    // A lock file removed and made again since a writer opened it: the writer locks the one that is there.
    second.unlock();
    fs::remove(SGFileLock::lockPathFor(target));
    SGFileLock third(target);
    ASSERT_EQ(third.tryLock(&error), SGFileLock::Result::Held) << error;
    EXPECT_EQ(first.tryLock(&error), SGFileLock::Result::Busy);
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
