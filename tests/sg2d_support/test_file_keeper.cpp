// The keeper every player's file is saved through: writes away from the caller, gathered but never held back
// by a stream of changes, a busy lock tried again and never waited on, nothing pending lost at the end, a file
// that cannot be read never written over, links resolved once, modes kept, and no thread or descriptor made
// per attempt.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../child_process.h"
#include "../held_lock.h"
#include "support_test_util.h"
#include "SGFileKeeper.h"

using namespace sg2d;
namespace fs = std::filesystem;
using sg2d::test::readFile;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

namespace {

// A small store for the keeper's own tests: "key=value" lines; a line without '=' does not read.
using Map = std::map<std::string, std::string>;

// What the keeper's thread set out to write, and when: its format's write runs once the lock is taken and the
// file read, before anything reaches the disk, so these times are the keeper's decisions alone.
class Writes {
public:
    void note(const Map& m) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back({Clock::now(), m});
        m_changed.notify_all();
    }
    // Waits until a write of `key` set to `value` is noted; false after a minute.
    bool await(const std::string& key, const std::string& value) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] {
            return std::any_of(m_seen.begin(), m_seen.end(), [&](const auto& w) {
                return w.second.count(key) && w.second.at(key) == value;
            });
        });
    }
    // How long after `from` the first write came; max() when none did.
    Clock::duration firstAfter(Clock::time_point from) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& w : m_seen)
            if (w.first >= from) return w.first - from;
        return Clock::duration::max();
    }
    size_t countBetween(Clock::time_point from, Clock::time_point to) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return size_t(std::count_if(m_seen.begin(), m_seen.end(),
                                    [&](const auto& w) { return w.first >= from && w.first < to; }));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<Clock::time_point, Map>> m_seen;
};

SGKeptFile<Map>::TypedFormat mapFormat(std::shared_ptr<Writes> writes = nullptr) {
    SGKeptFile<Map>::TypedFormat format;
    format.read = [](const std::string& text, std::string& damage) {
        Map values;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) {
                damage = "the line \"" + line + "\" does not read";
                continue;
            }
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    };
    format.write = [writes](const Map& values) {
        if (writes) writes->note(values);
        std::string out;
        for (const auto& [k, v] : values) out += k + "=" + v + "\n";
        return out;
    };
    return format;
}

SGFileKind sharedKind() {
    SGFileKind kind;
    kind.what = "the test's store";
    kind.maxBytes = 4096;
    kind.shared = true;
    return kind;
}

size_t countIn(const char* folder) {
    size_t n = 0;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* e = readdir(dir)) n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

class Keeper : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sgkeeperXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_path = m_dir / "store.txt";
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::unique_ptr<SGKeptFile<Map>> keeper(const fs::path& path, SGFileKind kind = sharedKind(),
                                            std::shared_ptr<Writes> writes = nullptr) {
        auto k = std::make_unique<SGKeptFile<Map>>(path.string(), kind, mapFormat(std::move(writes)));
        k->open();
        return k;
    }
    static void set(SGKeptFile<Map>& k, const std::string& key, const std::string& value) {
        k.change(key, [key, value](Map& m) {
            if (m.count(key) && m[key] == value) return false;
            m[key] = value;
            return true;
        }, true);
    }
    static std::string get(SGKeptFile<Map>& k, const std::string& key) {
        return k.with([&](const Map& m) { return m.count(key) ? m.at(key) : std::string("-"); });
    }
    // Polls for up to `seconds` until the file holds `text`.
    bool fileBecomes(const fs::path& p, const std::string& text, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (readFile(p) == text) return true;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return readFile(p) == text;
    }
    // The least delay of up to `tries` rounds of `round(n)`, stopping at the first within `bound`: a loaded
    // machine may run the keeper's thread late now and then, not every time.
    static Clock::duration leastDelay(int tries, Clock::duration bound,
                                      const std::function<Clock::duration(const std::string&)>& round) {
        Clock::duration least = Clock::duration::max();
        for (int n = 1; n <= tries && least > bound && !::testing::Test::HasFatalFailure(); ++n)
            least = std::min(least, round(std::to_string(n)));
        return least;
    }
    static long ms(Clock::duration d) { return long(std::chrono::duration_cast<milliseconds>(d).count()); }
    fs::path m_dir, m_path;
};

}  // namespace

// Changes to different settings 5 ms apart are in memory at once and written together: a write is decided at
// least 40 ms after the first change it takes, so there are far fewer writes than changes.
TEST_F(Keeper, ChangesThatComeTogetherAreWrittenTogether) {
    auto k = keeper(m_path);
    constexpr int kChanges = 60;
    const auto first = Clock::now();
    for (int i = 0; i < kChanges; ++i) {
        set(*k, "k" + std::to_string(i), std::to_string(i));
        ASSERT_EQ(get(*k, "k" + std::to_string(i)), std::to_string(i)) << "memory holds every change at once";
        if (i + 1 < kChanges) std::this_thread::sleep_for(milliseconds(5));
    }
    // A loaded machine spaces the changes further apart: the bound follows the time they took.
    const auto span = Clock::now() - first;
    ASSERT_TRUE(sgSaveEverything(seconds(30)));
    Map expected;
    for (int i = 0; i < kChanges; ++i) expected["k" + std::to_string(i)] = std::to_string(i);
    EXPECT_EQ(readFile(m_path), mapFormat().write(expected));
    const long bound = long(span / milliseconds(40)) + 2;
    EXPECT_LE(k->writes(), bound) << kChanges << " changes over "
                                  << std::chrono::duration_cast<milliseconds>(span).count() << " ms";
    EXPECT_TRUE(k->unsaved().empty());
}

// One setting changed without a pause (a slider dragged, a key held down) is written while the stream lasts,
// not only after it: a change that replaces a pending one keeps that one's window.
TEST_F(Keeper, AStreamOfChangesToOneSettingIsWrittenWhileItLasts) {
    auto writes = std::make_shared<Writes>();
    auto k = keeper(m_path, sharedKind(), writes);
    const auto start = Clock::now();
    int n = 0;
    while (Clock::now() - start < seconds(1)) {
        set(*k, "volume", std::to_string(++n));
        std::this_thread::sleep_for(milliseconds(5));
    }
    const auto end = Clock::now();
    EXPECT_GE(writes->countBetween(start, end), 2u) << n << " changes";
    ASSERT_TRUE(k->finish(seconds(30)));
    EXPECT_EQ(readFile(m_path), "volume=" + std::to_string(n) + "\n");
}

// A lone change lands at the end of its window without anything asking for a save.
TEST_F(Keeper, ALoneChangeIsWrittenAtTheEndOfItsWindow) {
    auto writes = std::make_shared<Writes>();
    auto k = keeper(m_path, sharedKind(), writes);
    const auto least = leastDelay(5, milliseconds(200), [&](const std::string& value) {
        const auto changed = Clock::now();
        set(*k, "a", value);
        EXPECT_TRUE(writes->await("a", value));
        EXPECT_TRUE(fileBecomes(m_path, "a=" + value + "\n", 30));
        return writes->firstAfter(changed);
    });
    EXPECT_LE(least, milliseconds(200)) << ms(least) << " ms";
}

// A lock another program holds is never waited on: the change stays pending, the file as it was, and it lands
// when the holder lets go, without anything else asking for it.
TEST_F(Keeper, ABusyLockKeepsTheChangesUntilItIsFree) {
    std::ofstream(m_path) << "a=0\n";
    auto k = keeper(m_path);
    HeldLock holder(m_path);
    set(*k, "a", "1");
    set(*k, "b", "2");
    EXPECT_FALSE(k->finish(milliseconds(300)));
    EXPECT_EQ(readFile(m_path), "a=0\n");
    EXPECT_EQ(get(*k, "a"), "1");
    EXPECT_EQ(k->unsaved(), (std::vector<std::string>{"b", "a"}));
    // More tries while it is still held lose nothing either.
    set(*k, "c", "3");
    EXPECT_FALSE(k->finish(milliseconds(300)));
    EXPECT_EQ(k->unsaved(), (std::vector<std::string>{"c", "b", "a"}));
    holder.release();
    EXPECT_TRUE(fileBecomes(m_path, "a=1\nb=2\nc=3\n", 30)) << "the retry after the holder let go";
    // The file is in place before its folder is synced and the save counts as done.
    EXPECT_TRUE(k->finish(seconds(30)));
    EXPECT_TRUE(k->unsaved().empty());
}

// A busy lock is tried again every tenth of a second however long it stays busy: once the holder lets go, the
// change lands at once, not after a back-off that grew while it was held.
TEST_F(Keeper, ABusyLockIsTriedAgainEveryTenthOfASecond) {
    auto writes = std::make_shared<Writes>();
    auto k = keeper(m_path, sharedKind(), writes);
    const auto least = leastDelay(3, milliseconds(300), [&](const std::string& value) {
        HeldLock holder(m_path);
        set(*k, "a", value);
        // Held long enough for a back-off that doubles to leave gaps of a second and more.
        std::this_thread::sleep_for(milliseconds(2200));
        holder.release();
        const auto freed = Clock::now();
        EXPECT_TRUE(writes->await("a", value));
        EXPECT_TRUE(k->finish(seconds(30)));
        return writes->firstAfter(freed);
    });
    EXPECT_LE(least, milliseconds(300)) << ms(least) << " ms";
}

// The end of a run writes what a busy lock held back once the lock is free, and names on the log what it
// still could not write.
TEST_F(Keeper, TheEndOfARunSavesWhatALockHeldBackAndNamesTheRest) {
    auto k = keeper(m_path);
    {
        HeldLock holder(m_path);
        set(*k, "volume", "0");
        EXPECT_FALSE(k->finish(milliseconds(250)));
    }
    EXPECT_TRUE(sgFinishSaving(seconds(30)));
    EXPECT_EQ(readFile(m_path), "volume=0\n");

    // The start's thirty flags, then the player's own change: the line names the latest first.
    HeldLock holder(m_path);
    for (int i = 0; i < 30; ++i) set(*k, "flag" + std::to_string(i), "1");
    set(*k, "language", "2");
    set(*k, "volume", "5");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(sgFinishSaving(milliseconds(400)));
    k.reset();  // the run's end waited for it: it goes at once and says nothing more
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(m_path), "volume=0\n");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(m_path.string() + ": not saved: volume, language, flag29, flag28, flag27, flag26, flag25, " +
                        "flag24 and 24 more (another program holds the lock " + m_path.string() + ".lock)"),
              std::string::npos)
        << said;
}

// A failed save (here its lock file cannot be made: a folder is in its place for a while) is said once and
// tried again until it lands.
TEST_F(Keeper, AFailedSaveIsSaidOnceAndTriedAgain) {
    const fs::path lockFile = m_path.string() + ".lock";
    fs::create_directory(lockFile);
    auto k = keeper(m_path);
    ::testing::internal::CaptureStdout();
    set(*k, "a", "1");
    EXPECT_FALSE(k->finish(milliseconds(300)));
    set(*k, "b", "2");
    EXPECT_FALSE(k->finish(milliseconds(300)));
    fs::remove(lockFile);
    EXPECT_TRUE(k->finish(seconds(30)));
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(m_path), "a=1\nb=2\n");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(m_path.string() + ": cannot save (cannot open the lock file"), std::string::npos) << said;
}

// A file that could be read at the start but not at a save (its mode changed, or something else put in its
// place) is left as it is from then on: this run's changes are never written over it.
TEST_F(Keeper, AFileThatCannotBeReadAtASaveIsNeverWrittenOver) {
    enum How { Pipe, Folder, Permission };
    const struct {
        const char* name;
        How how;
        const char* says;
    } cases[] = {
        {"replaced by a FIFO", Pipe, "not a regular file"},
        {"replaced by a folder", Folder, "not a regular file"},
        {"its mode changed", Permission, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_path);
        std::ofstream(m_path) << "a=0\n";
        const fs::path log = m_dir / "log";
        const int status = childtest::inChild(log, 1, [&] {
            if (c.how == Permission && geteuid() == 0) {
                // Root reads every file: the run is another user's, over a file that user owned until now.
                if (chown(m_dir.c_str(), childtest::kNobody, childtest::kNobody) != 0 ||
                    chown(m_path.c_str(), childtest::kNobody, childtest::kNobody) != 0 || !childtest::becomeNobody())
                    return 101;
            }
            auto k = keeper(m_path);
            if (get(*k, "a") != "0") return 102;
            switch (c.how) {
                case Pipe: fs::remove(m_path); mkfifo(m_path.c_str(), 0600); break;
                case Folder: fs::remove(m_path); fs::create_directory(m_path); break;
                case Permission: chmod(m_path.c_str(), 0); break;
            }
            set(*k, "a", "1");
            if (k->finish(milliseconds(2000))) return 103;
            set(*k, "b", "2");
            k->saveSoon();
            if (k->finish(milliseconds(300))) return 104;
            // The run goes on with what it set.
            return get(*k, "b") == "2" && k->held() ? 0 : 105;
        });
        EXPECT_EQ(status, 0);
        if (c.how == Pipe) {
            EXPECT_TRUE(fs::is_fifo(m_path));
        } else if (c.how == Folder) {
            EXPECT_TRUE(fs::is_directory(m_path) && fs::is_empty(m_path));
        } else {
            chmod(m_path.c_str(), 0644);
            EXPECT_EQ(readFile(m_path), "a=0\n");
        }
        const std::string said = readFile(log);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(m_path.string() + ": "), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(said.find("not saved"), std::string::npos) << said;
        chown(m_dir.c_str(), 0, 0);
        fs::permissions(m_dir, fs::perms::owner_all);
    }
}

// Links are followed once, each relative link from its own folder; the file they name is the one read, kept,
// locked and written (made, when it is not there yet), temporaries a killed save left beside it are swept, and
// the links stay as they were, with nothing made beside them.
TEST_F(Keeper, LinksAreFollowedOnceEachFromItsOwnFolder) {
    const struct {
        const char* name;
        bool twoHops;  // store -> ../../b/hop, b/hop -> sub/real.txt (from b, not the first link's folder)
        const char* before;  // the linked file's text; null when it is not there yet
        const char* after;
    } cases[] = {
        {"two relative links to a damaged file", true, "a=0\nbroken\n", "a=0\nb=1\n"},
        {"an absolute link to a file not made yet", false, nullptr, "b=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir / "a");
        fs::remove_all(m_dir / "b");
        fs::create_directories(m_dir / "a" / "x");
        fs::create_directories(m_dir / "b" / "sub");
        const fs::path path = m_dir / "a" / "x" / "store.txt";
        const fs::path real = m_dir / "b" / "sub" / "real.txt";
        const fs::path link = c.twoHops ? fs::path("../../b/hop") : real;
        fs::create_symlink(link, path);
        if (c.twoHops) fs::create_symlink("sub/real.txt", m_dir / "b" / "hop");
        if (c.before) std::ofstream(real) << c.before;
        const fs::path stale = real.parent_path() / ".real.txt.Ab12Cd";
        const fs::path fresh = real.parent_path() / ".real.txt.Zz99Zz";
        const fs::path other = real.parent_path() / ".other.txt.Ab12Cd";
        for (const fs::path& t : {stale, fresh, other}) std::ofstream(t) << "part of a file";
        const timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        utimensat(AT_FDCWD, stale.c_str(), old, 0);
        utimensat(AT_FDCWD, other.c_str(), old, 0);

        ::testing::internal::CaptureStdout();
        auto k = keeper(path);
        set(*k, "b", "1");
        const bool saved = k->finish(seconds(30));
        const std::string said = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(saved) << said;
        EXPECT_EQ(k->target(), c.twoHops ? (m_dir / "a" / "x" / "../../b/sub/real.txt").string() : real.string());
        EXPECT_EQ(readFile(real), c.after);
        if (c.before) {
            EXPECT_EQ(readFile(real.string() + ".corrupt"), c.before) << "kept beside the file the links name";
            EXPECT_NE(said.find("kept as " + k->target() + ".corrupt"), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
        EXPECT_TRUE(fs::exists(real.string() + ".lock")) << "locked beside the file the links name";
        EXPECT_EQ(fs::read_symlink(path), link);
        if (c.twoHops) {
            EXPECT_EQ(fs::read_symlink(m_dir / "b" / "hop"), "sub/real.txt");
        }
        EXPECT_FALSE(fs::exists(stale)) << "a killed save's temporary beside the linked file";
        EXPECT_TRUE(fs::exists(fresh)) << "perhaps still being written";
        EXPECT_TRUE(fs::exists(other)) << "another file's";
        EXPECT_EQ(childtest::namesIn(m_dir / "a" / "x"), std::vector<std::string>{"store.txt"});
        // A new run reads it back through the links.
        k = keeper(path);
        EXPECT_EQ(get(*k, "b"), "1");
    }
}

// However long another program holds the lock, trying again makes no new thread and no new descriptor.
TEST_F(Keeper, TryingABusyLockAgainMakesNoThreadOrDescriptor) {
    auto k = keeper(m_path);
    HeldLock holder(m_path);
    set(*k, "n", "0");
    EXPECT_FALSE(k->finish(milliseconds(150)));
    const size_t threads = countIn("/proc/self/task"), descriptors = countIn("/proc/self/fd");
    for (int i = 1; i <= 20; ++i) {
        set(*k, "n", std::to_string(i));
        EXPECT_FALSE(k->finish(milliseconds(120)));
    }
    EXPECT_EQ(countIn("/proc/self/task"), threads);
    EXPECT_EQ(countIn("/proc/self/fd"), descriptors);
    EXPECT_EQ(k->unsaved(), std::vector<std::string>{"n"});
    holder.release();
    EXPECT_TRUE(k->finish(seconds(30)));
    EXPECT_EQ(readFile(m_path), "n=20\n");
}

// A copy made by fork saves through a writer of its own, and its lock is its own: it does not share the
// parent's lock through the descriptor it was born with.
TEST_F(Keeper, AForkedCopySavesOnItsOwnAndLocksOnItsOwn) {
    auto k = keeper(m_path);
    set(*k, "parent", "1");
    ASSERT_TRUE(k->finish(seconds(30)));
    const fs::path log = m_dir / "log";
    EXPECT_EQ(childtest::inChild(log, 1, [&] {
                  set(*k, "child", "1");
                  return k->finish(seconds(30)) ? 0 : 1;
              }),
              0);
    EXPECT_TRUE(fileBecomes(m_path, "child=1\nparent=1\n", 0));
    HeldLock holder(m_path);
    EXPECT_EQ(childtest::inChild(log, 1, [&] {
                  set(*k, "child", "2");
                  return k->finish(milliseconds(300)) ? 1 : 0;
              }),
              0)
        << "the lock another program holds is busy for the child too";
    EXPECT_EQ(readFile(m_path), "child=1\nparent=1\n");
}

// A process that may start no more threads saves each change at once, on the thread that makes it, and says
// so once: nothing else would write it at the end of its window.
TEST_F(Keeper, WithNoThreadToBeHadTheChangingThreadSaves) {
    const fs::path log = m_dir / "log";
    if (geteuid() == 0) {
        ASSERT_EQ(chown(m_dir.c_str(), childtest::kNobody, childtest::kNobody), 0);
    }
    const int status = childtest::inChild(log, 1, [&] {
        // Root may start threads past any limit: the run is another user's.
        if (geteuid() == 0 && !childtest::becomeNobody()) return 101;
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) return 102;
        auto k = keeper(m_path);
        set(*k, "a", "1");
        if (readFile(m_path) != "a=1\n") return 103;
        set(*k, "b", "2");
        if (readFile(m_path) != "a=1\nb=2\n") return 104;
        return k->finish(seconds(30)) ? 0 : 105;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(m_path), "a=1\nb=2\n");
    const std::string said = readFile(log);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("cannot start the thread that saves files"), std::string::npos) << said;
}

// A removal drops what is pending and, once the lock is free, the file; nothing pending brings it back, and a
// change after it starts from no file.
TEST_F(Keeper, ARemovalDropsWhatIsPendingAndThenTheFile) {
    std::ofstream(m_path) << "a=0\n";
    auto k = keeper(m_path);
    HeldLock holder(m_path);
    set(*k, "a", "1");
    EXPECT_TRUE(k->remove());
    EXPECT_EQ(get(*k, "a"), "-");
    EXPECT_FALSE(k->finish(milliseconds(300))) << "the removal waits for the lock";
    EXPECT_EQ(readFile(m_path), "a=0\n");
    EXPECT_FALSE(k->refresh()) << "the file there is the one this run let go of";
    EXPECT_EQ(get(*k, "a"), "-");
    holder.release();
    EXPECT_TRUE(k->finish(seconds(30)));
    EXPECT_FALSE(fs::exists(m_path));
    set(*k, "b", "2");
    EXPECT_TRUE(k->finish(seconds(30)));
    EXPECT_EQ(readFile(m_path), "b=2\n");
}

// A file another copy (or the player) removed reads as none: what this run changes after starts from nothing.
TEST_F(Keeper, AFileRemovedElsewhereReadsAsNone) {
    std::ofstream(m_path) << "a=0\n";
    auto k = keeper(m_path);
    EXPECT_EQ(get(*k, "a"), "0");
    fs::remove(m_path);
    EXPECT_TRUE(k->refresh());
    EXPECT_EQ(get(*k, "a"), "-");
    set(*k, "b", "1");
    EXPECT_TRUE(k->finish(seconds(30)));
    EXPECT_EQ(readFile(m_path), "b=1\n");
}

// A save on the player's command that fails (here the file may not grow that large) is withdrawn: it does not
// land later behind their back.
TEST_F(Keeper, AFailedSaveNowIsWithdrawn) {
    SGFileKind kind;
    kind.what = "the layout";
    auto k = keeper(m_path, kind);
    const std::string large(100000, 'x');
    std::string error;
    signal(SIGXFSZ, SIG_IGN);
    rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limit = before;
    limit.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool saved = k->saveNow("layout", [&](Map& m) { m["x"] = large; return true; }, &error);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(saved);
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(get(*k, "x"), "-");
    EXPECT_TRUE(k->finish(seconds(30)));
    EXPECT_FALSE(fs::exists(m_path)) << "nothing tried again";
    EXPECT_TRUE(k->saveNow("layout", [](Map& m) { m["x"] = "2"; return true; }, &error)) << error;
    EXPECT_EQ(readFile(m_path), "x=2\n");
}

// A save keeps the mode of the file it replaces (a store its owner made private stays private), a copy of a
// damaged file has that file's mode, and a new file gets the usual one: 0666 less the umask.
TEST_F(Keeper, ASaveKeepsTheFilesModeAndANewFileTakesTheUmask) {
    const struct {
        const char* name;
        const char* before;  // null: no file yet
        mode_t mode, mask, after;
    } cases[] = {
        {"a private file", "a=0\n", 0600, 022, 0600},
        {"a damaged file, readable by its group", "a=0\nbroken\n", 0640, 022, 0640},
        {"a new file, umask 022", nullptr, 0, 022, 0644},
        {"a new file, umask 077", nullptr, 0, 077, 0600},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / std::to_string(n++) / "store.txt";
        fs::create_directories(path.parent_path());
        if (c.before) {
            std::ofstream(path) << c.before;
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        ::testing::internal::CaptureStdout();
        const mode_t was = umask(c.mask);
        auto k = keeper(path);
        set(*k, "a", "1");
        const bool saved = k->finish(seconds(30));
        umask(was);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(saved);
        EXPECT_EQ(readFile(path), "a=1\n");
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        if (c.before && std::string(c.before).find("broken") != std::string::npos) {
            ASSERT_EQ(stat((path.string() + ".corrupt").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode) << "the copy of the damaged file";
        }
    }
}
