// What reaches the disk, and in which order: the calls a save makes are watched here (this test program puts
// its own fsync, rename, link and fchmod before the C library's), so a save that renames a temporary file not
// yet on the disk over the player's file, or does not check what those calls return, fails here.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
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
std::condition_variable g_called;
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
    g_called.notify_all();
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

extern "C" int link(const char* from, const char* to) noexcept {
    static const auto next = real<int (*)(const char*, const char*)>("link");
    if (watch(std::string("link ") + from + " -> " + to)) {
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

using Kept = sg2d::SGKeptFile<std::string>;

// A file kept as the text it holds.
Kept::TypedFormat textFormat() {
    Kept::TypedFormat format;
    format.read = [](const std::string& text, std::string&) { return text; };
    format.write = [](const std::string& text) { return text; };
    return format;
}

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
    // Waits until `call` has been made since start(); false after a minute.
    bool awaitCall(const std::string& call) {
        std::unique_lock<std::mutex> lock(g_mutex);
        return g_called.wait_for(lock, std::chrono::minutes(1), [&] {
            return std::find(g_calls.begin(), g_calls.end(), call) != g_calls.end();
        });
    }
    // The settings store at `store`, with a language saved in it; null when that save did not go through.
    static sg2d::SGUserDefault* savedStore(const fs::path& store) {
        sg2d::SGUserDefault::setStoreFilePath(store.string());
        auto* settings = sg2d::SGUserDefault::sharedUserDefault();
        settings->setIntegerForKey("language", 4);
        return sg2d::sgSaveEverything(std::chrono::seconds(30)) ? settings : nullptr;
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
    ASSERT_TRUE(sg2d::sgSaveEverything(std::chrono::seconds(30)));
    expectInOrder(stop(), store);
    EXPECT_NE(readFile(store).find("i\tvolume\t2\n"), std::string::npos);
}

// Once the rename is done the edits are written, even when the folder could not be synced after it: only the
// sync is tried again (said once), so an edit that is no copy of a value (a score inserted) lands once, and a
// save on the player's command is not called a failure with the new file in place.
TEST_F(DurableWrite, ASaveWhoseFolderCouldNotBeSyncedIsAppliedOnce) {
    const auto insert = [](std::string& s) {
        s += "score 500\n";
        return true;
    };
    for (const bool onCommand : {false, true}) {
        SCOPED_TRACE(onCommand ? "on the player's command" : "in the background");
        const fs::path file = m_dir / (onCommand ? "layout.txt" : "table.txt");
        sg2d::SGFileKind kind;
        kind.shared = !onCommand;
        Kept k(file.string(), kind, textFormat());
        k.open();
        ::testing::internal::CaptureStdout();
        start("fsync " + m_dir.string(), EIO);
        std::string error;
        bool savedThen = false;
        if (onCommand) {
            EXPECT_TRUE(k.saveNow("the layout", insert, &error)) << error;
            EXPECT_EQ(error, "");
        } else {
            k.change("score", insert);
            // However late the keeper's thread gets to it, the save is not done while the folder cannot be synced.
            EXPECT_TRUE(awaitCall("fsync " + m_dir.string()));
            savedThen = k.finish(std::chrono::milliseconds(350));
        }
        const std::vector<std::string> failing = stop();
        const std::string written = readFile(file);
        start();
        const bool savedLater = k.finish(std::chrono::seconds(30));
        const std::vector<std::string> calls = stop();
        const std::string said = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(savedThen) << "not known to be on the disk yet";
        EXPECT_EQ(written, "score 500\n") << "in place at once";
        EXPECT_EQ(std::count_if(failing.begin(), failing.end(),
                                [](const std::string& c) { return c.rfind("rename ", 0) == 0; }),
                  1)
            << "written once";
        ASSERT_TRUE(savedLater);
        EXPECT_GE(at(calls, "fsync " + m_dir.string()), 0) << "the folder synced at last";
        EXPECT_LT(at(calls, "rename " + (m_dir / ".").string()), 0) << "nothing written again";
        EXPECT_EQ(readFile(file), "score 500\n");
        EXPECT_EQ(k.with([](const std::string& s) { return s; }), "score 500\n");
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(file.string() + ": saved, but not yet known to be on the disk (cannot force to the disk "
                            "the folder " + m_dir.string() + ": Input/output error)"),
                  std::string::npos)
            << said;
    }
}

// A removal whose folder could not be synced is done all the same: trying the sync again neither brings the
// file back nor writes anything, and a file put there meanwhile by someone else is left alone.
TEST_F(DurableWrite, ARemovalWhoseFolderCouldNotBeSyncedStaysARemoval) {
    for (const bool putBack : {false, true}) {
        SCOPED_TRACE(putBack ? "a file put there by hand after the removal" : "nothing put there");
        const fs::path file = m_dir / "progress.txt";
        std::ofstream(file, std::ios::binary) << "level 3\n";
        sg2d::SGFileKind kind;
        kind.shared = true;
        Kept k(file.string(), kind, textFormat());
        k.open();
        ::testing::internal::CaptureStdout();
        start("fsync " + m_dir.string(), EIO);
        ASSERT_TRUE(k.remove());
        EXPECT_TRUE(awaitCall("fsync " + m_dir.string()));
        EXPECT_FALSE(k.finish(std::chrono::milliseconds(50))) << "not known to be on the disk yet";
        stop();
        EXPECT_FALSE(fs::exists(file));
        if (putBack) std::ofstream(file, std::ios::binary) << "by hand\n";
        start();
        const bool savedLater = k.finish(std::chrono::seconds(30));
        const std::vector<std::string> calls = stop();
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(savedLater);
        EXPECT_GE(at(calls, "fsync " + m_dir.string()), 0) << "the folder synced at last";
        EXPECT_LT(at(calls, "rename " + (m_dir / ".").string()), 0) << "nothing written";
        if (putBack) {
            EXPECT_EQ(readFile(file), "by hand\n");
        } else {
            EXPECT_FALSE(fs::exists(file)) << "the removed file came back as " << readFile(file).size() << " bytes";
        }
        fs::remove(file);
        fs::remove(file.string() + ".lock");
    }
}

// A damaged file's copy is on the disk, its name in the folder included, before the mended file replaces it: a
// power cut between the two must not lose the player's original.
TEST_F(DurableWrite, ADamagedFilesCopyIsOnTheDiskBeforeTheMendedFileReplacesIt) {
    const fs::path store = m_dir / "corvane" / "UserDefault.txt";
    fs::create_directories(store.parent_path());
    std::ofstream(store, std::ios::binary) << "corvane-user-defaults 1\ni\tlanguage\tthree\ni\tvolume\t4\nend\t2\n";
    ::testing::internal::CaptureStdout();
    start();
    sg2d::SGUserDefault::setStoreFilePath(store.string());
    auto* settings = sg2d::SGUserDefault::sharedUserDefault();
    EXPECT_EQ(settings->getIntegerForKey("volume"), 4);
    settings->setIntegerForKey("volume", 2);
    const bool saved = sg2d::sgSaveEverything(std::chrono::seconds(30));
    const std::vector<std::string> calls = stop();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(saved);
    std::string all;
    for (const std::string& c : calls) all += c + "\n";
    const std::string copy = store.string() + ".corrupt";
    const auto linked = std::find_if(calls.begin(), calls.end(), [&](const std::string& c) {
        return c.rfind("link ", 0) == 0 && c.size() > copy.size() &&
               c.compare(c.size() - copy.size(), copy.size(), copy) == 0;
    });
    ASSERT_NE(linked, calls.end()) << all;
    const std::string folderSync = "fsync " + store.parent_path().string();
    const auto synced = std::find(linked, calls.end(), folderSync);
    const auto replaced = std::find_if(linked, calls.end(), [&](const std::string& c) {
        return c.rfind("rename ", 0) == 0 && c.find(" -> " + store.string()) != std::string::npos;
    });
    ASSERT_NE(replaced, calls.end()) << all;
    EXPECT_LT(synced, replaced) << "the folder is synced after the copy is linked in and before the rename\n" << all;
    const std::string temporary = "fsync " + (store.parent_path() / ".UserDefault.txt.").string();
    EXPECT_NE(std::find_if(calls.begin(), linked, [&](const std::string& c) { return c.rfind(temporary, 0) == 0; }),
              linked)
        << "the copy's data is on the disk before it is linked in\n" << all;
    EXPECT_EQ(readFile(copy), "corvane-user-defaults 1\ni\tlanguage\tthree\ni\tvolume\t4\nend\t2\n");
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
