// What reaches the disk, and in which order: the calls a save makes are watched here (this test program puts
// its own fsync, rename and fchmod before the C library's), so a save that renames a temporary file not yet
// on the disk over the player's file, or does not check what those calls return, fails here.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "SGAtomicFile.h"
#include "support_test_util.h"
#include "SGFileKeeper.h"
#include "SGUserDefault.h"

namespace fs = std::filesystem;
using sg2d::test::readFile;

namespace {

std::mutex g_mutex;
bool g_watching = false;
std::vector<std::string> g_calls;
// A call to fail, by its record ("fsync /dir"; one that ends in '.' names every call it starts), and with
// which errno.
std::string g_fail;
int g_failWith = 0;

std::string pathOf(int fd) {
    char buf[PATH_MAX];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string("?");
}

// Records the call; true when it is the one to fail.
bool watch(const std::string& call) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_watching) return false;
    g_calls.push_back(call);
    if (g_fail.empty()) return false;
    return g_fail.back() == '.' ? call.rfind(g_fail, 0) == 0 : call == g_fail;
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    if (watch("fsync " + pathOf(fd))) {
        errno = g_failWith;
        return -1;
    }
    return next(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    if (watch(std::string("rename ") + from + " -> " + to)) {
        errno = g_failWith;
        return -1;
    }
    return next(from, to);
}

extern "C" int fchmod(int fd, mode_t mode) noexcept {
    static const auto next = real<int (*)(int, mode_t)>("fchmod");
    if (watch("fchmod " + pathOf(fd))) {
        errno = g_failWith;
        return -1;
    }
    return next(fd, mode);
}

namespace {

class DurableWrite : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sgdurableXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = fs::canonical(tmpl);
    }
    void TearDown() override {
        stop();
        sg2d::SGUserDefault::setStoreFilePath((m_dir / "unused.txt").string());
        fs::remove_all(m_dir);
    }
    void start(const std::string& fail = "", int err = EIO) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_calls.clear();
        g_fail = fail;
        g_failWith = err;
        g_watching = true;
    }
    std::vector<std::string> stop() {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_watching = false;
        g_fail.clear();
        return g_calls;
    }
    // The settings store at `store`, with a language saved in it; null when that save did not go through.
    static sg2d::SGUserDefault* savedStore(const fs::path& store) {
        sg2d::SGUserDefault::setStoreFilePath(store.string());
        auto* settings = sg2d::SGUserDefault::sharedUserDefault();
        settings->setIntegerForKey("language", 4);
        return sg2d::sgSaveEverything(std::chrono::seconds(5)) ? settings : nullptr;
    }
    // The position of the first call that is `call` (or starts with it, when it ends in '.'), or -1.
    static long at(const std::vector<std::string>& calls, const std::string& call) {
        const auto it = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) {
            return call.back() == '.' ? c.rfind(call, 0) == 0 : c == call;
        });
        return it == calls.end() ? -1 : long(it - calls.begin());
    }
    // The temporary file's data is on the disk before it replaces `file`, and the folder after.
    static void expectInOrder(const std::vector<std::string>& calls, const fs::path& file) {
        std::string all;
        for (const std::string& c : calls) all += c + "\n";
        const std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".")).string();
        const long data = at(calls, "fsync " + temporary);
        const long replace = at(calls, "rename " + temporary);
        ASSERT_GE(replace, 0) << all;
        const long folder = at(calls, "fsync " + file.parent_path().string());
        ASSERT_GE(data, 0) << all;
        ASSERT_GE(folder, 0) << all;
        EXPECT_LT(data, replace) << all;
        EXPECT_LT(replace, folder) << all;
        EXPECT_NE(calls[size_t(replace)].find(" -> " + file.string()), std::string::npos) << all;
    }
    fs::path m_dir;
};

}  // namespace

TEST_F(DurableWrite, AWriteSyncsTheDataBeforeTheRenameAndTheFolderAfter) {
    const fs::path file = m_dir / "save.dat";
    start();
    std::string error;
    ASSERT_TRUE(sg2d::sgWriteFileAtomically(file.string(), "new", 3, &error)) << error;
    expectInOrder(stop(), file);
    EXPECT_EQ(readFile(file), "new");
}

// Every settings save is durable, the one a single change brings as much as the one at the end of a run.
TEST_F(DurableWrite, EverySettingsSaveIsOnTheDiskBeforeItReplacesTheStore) {
    const fs::path store = m_dir / "corvane" / "UserDefault.txt";
    auto* settings = savedStore(store);
    ASSERT_NE(settings, nullptr);
    start();
    settings->setIntegerForKey("volume", 2);
    ASSERT_TRUE(sg2d::sgSaveEverything(std::chrono::seconds(5)));
    expectInOrder(stop(), store);
    EXPECT_NE(readFile(store).find("i\tvolume\t2\n"), std::string::npos);
}

// A settings save whose folder could not be synced is not done: the new store is in place, but not known to be
// on the disk, so the next try writes it again (the same text) and syncs the folder after it.
TEST_F(DurableWrite, ASaveWhoseFolderWasNotSyncedIsWrittenAgain) {
    const fs::path store = m_dir / "corvane" / "UserDefault.txt";
    auto* settings = savedStore(store);
    ASSERT_NE(settings, nullptr);
    ::testing::internal::CaptureStdout();
    start("fsync " + store.parent_path().string(), EIO);
    settings->setIntegerForKey("volume", 2);
    const bool savedThen = sg2d::sgSaveEverything(std::chrono::milliseconds(300));
    stop();
    const std::string written = readFile(store);
    start();
    const bool savedLater = sg2d::sgSaveEverything(std::chrono::seconds(5));
    const std::vector<std::string> calls = stop();
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(savedThen);
    EXPECT_NE(written.find("i\tvolume\t2\n"), std::string::npos) << "in place, not yet known to be on the disk";
    EXPECT_NE(said.find("cannot save"), std::string::npos) << said;
    ASSERT_TRUE(savedLater);
    expectInOrder(calls, store);
    EXPECT_EQ(readFile(store), written);
}

// A step that fails fails the write: the old file stays (or, when only the folder could not be synced, the
// new one is in place but the write is not called done), and no temporary file is left.
TEST_F(DurableWrite, AStepThatFailsIsAFailedWrite) {
    const fs::path file = m_dir / "save.dat";
    const std::string tmp = (m_dir / ".save.dat.").string();
    const struct {
        const char* name;
        std::string fail;
        int err;
        bool ok;
        const char* after;
        const char* says;
    } cases[] = {
        {"mode of the temporary", "fchmod " + tmp, EPERM, false, "old", "Operation not permitted"},
        {"data to the disk", "fsync " + tmp, EIO, false, "old", "Input/output error"},
        {"the rename", "rename " + tmp, ENOSPC, false, "old", "No space left"},
        {"the folder to the disk", "fsync " + m_dir.string(), EIO, false, "new", "Input/output error"},
        {"a folder that cannot be synced at all", "fsync " + m_dir.string(), EINVAL, true, "new", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "old";
        std::string error;
        start(c.fail, c.err);
        EXPECT_EQ(sg2d::sgWriteFileAtomically(file.string(), "new", 3, &error), c.ok);
        const std::vector<std::string> calls = stop();
        EXPECT_GE(at(calls, c.fail), 0);
        EXPECT_EQ(readFile(file), c.after);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        for (const auto& e : fs::directory_iterator(m_dir))
            EXPECT_FALSE(sg2d::sgIsTemporaryName(e.path().filename().string())) << e.path();
    }
}
