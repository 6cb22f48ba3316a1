/*
 * Tests the user-default store: typed reads with defaults, conversions between stored types, round
 * trips through the store file, recovery from hand-edited or broken files, concurrent use, safety
 * against a killed writer, and merging with writes from another process. UserDefaultTest points
 * the store at a fresh temporary directory whose nested subdirectories do not exist yet.
 * relaunch() saves and resets the store path so the next read loads the file as a new start would.
 * otherCopy() runs work in a separate process that reads the store, changes it and saves, so a
 * test can check how this process's later saves combine with it. parse is the strict reader and
 * salvage the lenient one, and several tests compare the two.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../child_process.h"
#include "support_test_util.h"
#include "SGFileKeeper.h"
#include "SGUserDefault.h"

using namespace sg2d;
namespace fs = std::filesystem;
using sg2d::test::readFile;

namespace {

class UserDefaultTest : public ::testing::Test {
protected:
    // mkdtemp replaces the six X characters in place, so tmpl then names the created directory;
    // the two subdirectories below it are left for the store to create when it writes.
    void SetUp() override {
        char tmpl[] = "/tmp/sguserdefaultXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_path = m_dir / "nested" / "corvane" / "UserDefault.txt";
        SGUserDefault::setStoreFilePath(m_path.string());
    }
    void TearDown() override {
        // Switches the store path before removing the directory that held it.
        SGUserDefault::setStoreFilePath((m_dir / "unused.txt").string());
        fs::remove_all(m_dir);
    }
    // Drops everything held in memory and reads the store file again, as a new launch would after an end that
    // saved everything (the store that goes waits two seconds at most, which a loaded disk may take).
    void relaunch() {
        // The long limit lets a loaded disk finish the save; setting the same path again makes the
        // store read the file on its next use.
        sgSaveEverything(std::chrono::seconds(30));
        SGUserDefault::setStoreFilePath(m_path.string());
    }
    SGUserDefault* ud() { return SGUserDefault::sharedUserDefault(); }
    // Every change so far is in the file.
    static void saved() { ASSERT_TRUE(sgSaveEverything(std::chrono::seconds(30))); }
    // Another copy of the program, started after this one's changes so far were saved: a process of its own
    // reads the store afresh, does `work`, saves and ends; what it says goes to m_dir/log. Its exit status.
    int otherCopy(const std::function<void()>& work) {
        // Saving first means the child, which reads the file afresh, sees every change made here
        // so far.
        saved();
        return childtest::inChild(m_dir / "log", 1, [&] {
            relaunch();
            work();
            // 99 marks a failed save, distinct from 0, so the caller's ASSERT_EQ against 0 catches
            // it.
            return sgSaveEverything(std::chrono::seconds(30)) ? 0 : 99;
        });
    }

    fs::path m_dir;
    fs::path m_path;
};

}  // namespace

TEST_F(UserDefaultTest, MissingKeysGiveDefaults) {
    EXPECT_EQ(ud()->getIntegerForKey("volume", 100), 100);
    // Without a default argument a missing int reads as 0, a missing bool as false and a missing
    // string as empty.
    EXPECT_EQ(ud()->getIntegerForKey("volume"), 0);
    EXPECT_FALSE(ud()->getBoolForKey("isFirstLaunch"));
    EXPECT_TRUE(ud()->getBoolForKey("isFirstLaunch", true));
    EXPECT_EQ(ud()->getFloatForKey("f"), 0.0f);
    EXPECT_EQ(ud()->getDoubleForKey("d", 2.5), 2.5);
    EXPECT_EQ(ud()->getStringForKey("s"), "");
    EXPECT_EQ(ud()->getStringForKey("s", "def"), "def");
    // A null key returns the given default.
    EXPECT_EQ(ud()->getIntegerForKey(nullptr, 5), 5);
    // A stored 0 must win over the default 100: the store tells an absent key from a zero.
    ud()->setIntegerForKey("volume", 0);
    EXPECT_EQ(ud()->getIntegerForKey("volume", 100), 0);
    EXPECT_EQ(ud()->getIntegerForKeyWithDefault("volume", 100), 0);
}

TEST_F(UserDefaultTest, ConversionsBetweenTypes) {
    enum Kind { B, I, F, D, S };
    struct Write {
        Kind kind;
        bool b;
        int i;
        float f;
        double d;
        const char* s;
    };
    struct Case {
        Write w;
        Kind read;
        bool b;
        int i;
        float f;
        double d;
        const char* s;
    };
    // Expected value of the read kind only; the other columns are unused.
    const Case cases[] = {
        {{I, false, 2, 0, 0, ""}, B, true, 0, 0, 0, ""},
        {{I, false, 0, 0, 0, ""}, B, false, 0, 0, 0, ""},
        {{I, false, 7, 0, 0, ""}, S, false, 0, 0, 0, "7"},
        {{I, false, 3, 0, 0, ""}, D, false, 0, 0, 3.0, ""},
        {{F, false, 0, 0.5f, 0, ""}, F, false, 0, 0.5f, 0, ""},
        {{F, false, 0, -2.7f, 0, ""}, I, false, -2, 0, 0, ""},
        {{F, false, 0, 0.25f, 0, ""}, B, true, 0, 0, 0, ""},
        {{F, false, 0, 1e10f, 0, ""}, I, false, INT_MAX, 0, 0, ""},
        {{F, false, 0, 0.1f, 0, ""}, S, false, 0, 0, 0, "0.1"},
        {{D, false, 0, 0, 0.1, ""}, S, false, 0, 0, 0, "0.1"},
        {{D, false, 0, 0, 2.75, ""}, F, false, 0, 2.75f, 0, ""},
        {{B, true, 0, 0, 0, ""}, I, false, 1, 0, 0, ""},
        {{B, true, 0, 0, 0, ""}, F, false, 0, 1.0f, 0, ""},
        {{B, false, 0, 0, 0, ""}, S, false, 0, 0, 0, "0"},
        {{B, true, 0, 0, 0, ""}, S, false, 0, 0, 0, "1"},
        {{S, false, 0, 0, 0, "12"}, I, false, 12, 0, 0, ""},
        {{S, false, 0, 0, 0, "  -34xyz"}, I, false, -34, 0, 0, ""},
        {{S, false, 0, 0, 0, "99999999999"}, I, false, INT_MAX, 0, 0, ""},
        {{S, false, 0, 0, 0, " 3.5abc"}, D, false, 0, 0, 3.5, ""},
        {{S, false, 0, 0, 0, "1e3"}, F, false, 0, 1000.f, 0, ""},
        {{S, false, 0, 0, 0, "abc"}, F, false, 0, 0.f, 0, ""},
        {{S, false, 0, 0, 0, "yes"}, B, true, 0, 0, 0, ""},
        {{S, false, 0, 0, 0, "true"}, B, true, 0, 0, 0, ""},
        {{S, false, 0, 0, 0, "no"}, B, false, 0, 0, 0, ""},
        {{S, false, 0, 0, 0, "007"}, B, true, 0, 0, 0, ""},
        {{S, false, 0, 0, 0, "0"}, B, false, 0, 0, 0, ""},
    };
    int n = 0;
    // Each case writes one typed value under its own key. For example case 5 stores the float -2.7
    // and expects the int -2, case 7 stores 1e10 and expects INT_MAX, "  -34xyz" reads as -34,
    // "yes" and "007" read as true, and "0" reads as false.
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string key = "key" + std::to_string(n++);
        switch (c.w.kind) {
            case B: ud()->setBoolForKey(key.c_str(), c.w.b); break;
            case I: ud()->setIntegerForKey(key.c_str(), c.w.i); break;
            case F: ud()->setFloatForKey(key.c_str(), c.w.f); break;
            case D: ud()->setDoubleForKey(key.c_str(), c.w.d); break;
            case S: ud()->setStringForKey(key.c_str(), c.w.s); break;
        }
        // Same answer before and after a reload from the file.
        for (int pass = 0; pass < 2; ++pass) {
            switch (c.read) {
                case B: EXPECT_EQ(ud()->getBoolForKey(key.c_str()), c.b); break;
                case I: EXPECT_EQ(ud()->getIntegerForKey(key.c_str()), c.i); break;
                case F: EXPECT_EQ(ud()->getFloatForKey(key.c_str()), c.f); break;
                case D: EXPECT_EQ(ud()->getDoubleForKey(key.c_str()), c.d); break;
                case S: EXPECT_EQ(ud()->getStringForKey(key.c_str()), c.s); break;
            }
            // Relaunching after each pass makes the second pass read from the file, and the
            // relaunch after it saves before the next key.
            relaunch();
        }
    }
}

// Setting a key with a new type replaces the old value: the int 5 reads as "5", and false reads as
// int 0 rather than the default 9.
TEST_F(UserDefaultTest, SetReplacesWhateverTypeTheKeyHeld) {
    ud()->setStringForKey("k", "text");
    ud()->setIntegerForKey("k", 5);
    EXPECT_EQ(ud()->getStringForKey("k"), "5");
    ud()->setBoolForKey("k", false);
    EXPECT_EQ(ud()->getIntegerForKey("k", 9), 0);
}

TEST_F(UserDefaultTest, ValuesSurviveARelaunchExactly) {
    // The key and value hold tab, backslash, newline, carriage return, an embedded NUL and
    // non-ASCII bytes, all of which the file must carry and give back unchanged.
    const std::string awkwardKey = "p1_btn\ta\\b\nc";
    // The NUL is appended as a char so it stays inside the string instead of ending a C string.
    const std::string awkwardValue = std::string("line1\nline2\t\\end\r") + '\0' + "tail \xC3\xA9";
    ud()->setStringForKey(awkwardKey.c_str(), awkwardValue);
    ud()->setFloatForKey("f", 0.1f);
    ud()->setDoubleForKey("d", 1.0 / 3.0);
    ud()->setIntegerForKey("i", INT_MIN);
    ud()->setBoolForKey("b", true);
    ud()->setStringForKey("empty", "");
    SGUserDefault::purgeSharedUserDefault();
    EXPECT_EQ(ud()->getIntegerForKey("i"), INT_MIN);  // purge keeps values
    relaunch();
    EXPECT_EQ(ud()->getStringForKey(awkwardKey.c_str()), awkwardValue);
    EXPECT_EQ(ud()->getFloatForKey("f"), 0.1f);
    EXPECT_EQ(ud()->getDoubleForKey("d"), 1.0 / 3.0);
    EXPECT_EQ(ud()->getIntegerForKey("i"), INT_MIN);
    EXPECT_TRUE(ud()->getBoolForKey("b"));
    EXPECT_EQ(ud()->getStringForKey("empty", "x"), "");
    std::map<std::string, SGUserDefault::Value> parsed;
    // Six keys were set, so a strict parse of the file finds six entries.
    EXPECT_TRUE(SGUserDefault::parse(readFile(m_path), parsed));
    EXPECT_EQ(parsed.size(), 6u);
    for (const auto& e : fs::directory_iterator(m_path.parent_path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << "temporary file left: " << e.path();
}

// flush with nothing set still creates the file, including its missing directories, and the file
// parses as an empty store.
TEST_F(UserDefaultTest, FlushWritesEvenAnEmptyStore) {
    EXPECT_FALSE(fs::exists(m_path));
    ud()->flush();
    saved();
    std::map<std::string, SGUserDefault::Value> parsed;
    ASSERT_TRUE(fs::exists(m_path));
    EXPECT_TRUE(SGUserDefault::parse(readFile(m_path), parsed));
    EXPECT_TRUE(parsed.empty());
}

// The store is the user's to edit: one broken line costs that line only, never the other settings.
TEST_F(UserDefaultTest, AHandEditedStoreLosesOnlyItsBrokenLines) {
    const std::string header = "corvane-user-defaults 1\n";
    const std::string settings = "i\tControlsSizePercent\t70\ni\tlanguage\t4\ni\ttouchControlState\t1\n";
    struct Case {
        const char* name;
        std::string text;
        int volume;            // -1: dropped
        const char* warning;   // what the log line says
    };
    // Each case keeps the three settings lines and breaks something around volume. An unreadable
    // value drops volume (-1), a wrong count keeps 5, text cut short keeps 4, and a repeated key
    // keeps the later 6.
    const Case cases[] = {
        {"unreadable value", header + settings + "i\tvolume\tloud\nend\t4\n", -1, "did not read (volume)"},
        {"line the count does not know", header + settings + "i\tvolume\t5\nend\t3\n", 5, "count"},
        {"cut short", header + settings + "i\tvolume\t4", 4, "line end"},
        {"carriage returns", "corvane-user-defaults 1\r\ni\tControlsSizePercent\t70\r\ni\tlanguage\t4\r\n"
                             "i\ttouchControlState\t1\r\ni\tvolume\t2\r\nend\t4\r\n", 2, "carriage"},
        {"no header", settings + "i\tvolume\t1\nend\t4\n", 1, "header"},
        {"repeated key", header + "i\tvolume\t2\n" + settings + "i\tvolume\t6\nend\t5\n", 6,
         "did not read (volume (repeated))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty directory so no kept file from the previous case is
        // found.
        fs::remove_all(m_path.parent_path());
        fs::create_directories(m_path.parent_path());
        // Binary mode writes the text byte for byte, so the carriage-return case keeps its \r
        // characters.
        std::ofstream(m_path, std::ios::binary) << c.text;
        relaunch();
        ::testing::internal::CaptureStdout();
        // Capture runs from the first read, which loads and salvages the file, to after the save
        // that rewrites it, so the warning lands in log.
        const int size = ud()->getIntegerForKey("ControlsSizePercent", 100);
        saved();
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(size, 70);
        EXPECT_EQ(ud()->getIntegerForKey("language", 1), 4);
        EXPECT_EQ(ud()->getIntegerForKey("touchControlState", 3), 1);
        EXPECT_EQ(ud()->getIntegerForKey("volume", -1), c.volume);
        // Exactly one output line per broken store, whatever went wrong.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        // The text as the user left it stays beside the store, which is whole again.
        const fs::path kept = m_path.string() + ".corrupt";
        // The broken text is kept unchanged under the .corrupt suffix, and the warning names that
        // path.
        EXPECT_EQ(readFile(kept), c.text);
        EXPECT_NE(log.find(kept.string()), std::string::npos) << log;
        std::map<std::string, SGUserDefault::Value> repaired;
        ASSERT_TRUE(SGUserDefault::parse(readFile(m_path), repaired));
        // The rewritten store parses strictly and holds the three settings, plus volume when
        // volume was readable.
        EXPECT_EQ(repaired.size(), c.volume == -1 ? 3u : 4u);
        // The next start finds nothing to say.
        relaunch();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(ud()->getIntegerForKey("language", 1), 4);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
}

// A kept original is never replaced: not by the repaired store, not by a later broken edit.
TEST_F(UserDefaultTest, EveryBrokenEditKeepsItsOwnOriginal) {
    fs::create_directories(m_path.parent_path());
    const std::string first = "corvane-user-defaults 1\ni\tvolume\tloud\ni\tlanguage\t2\nend\t2\n";
    const std::string second = "corvane-user-defaults 1\ni\tlanguage\tthree\ni\tvolume\t4\nend\t2\n";
    const fs::path kept1 = m_path.string() + ".corrupt", kept2 = m_path.string() + ".corrupt.2";
    // Writes text over the store unless it is empty, relaunches, reads once so the file is loaded,
    // saves, and returns what was printed.
    auto start = [this](const std::string& text) {
        if (!text.empty()) std::ofstream(m_path, std::ios::binary) << text;
        relaunch();
        ::testing::internal::CaptureStdout();
        (void)ud()->getIntegerForKey("volume");
        saved();
        return ::testing::internal::GetCapturedStdout();
    };
    start(first);
    EXPECT_EQ(readFile(kept1), first);
    // An empty text leaves the repaired file in place, and loading it prints nothing.
    EXPECT_EQ(start(""), "") << "the repaired store starts quietly";
    EXPECT_EQ(readFile(kept1), first);
    EXPECT_FALSE(fs::exists(kept2));
    // A different broken text goes to the next free name, .corrupt.2, and leaves the first kept
    // file alone.
    const std::string log = start(second);
    EXPECT_EQ(readFile(kept1), first);
    EXPECT_EQ(readFile(kept2), second);
    EXPECT_NE(log.find("(language)"), std::string::npos) << log;
    EXPECT_NE(log.find(kept2.string()), std::string::npos) << log;
    EXPECT_EQ(ud()->getIntegerForKey("volume"), 4);
    // The language line did not read, so its default -1 comes back, while volume from the same
    // edit is taken.
    EXPECT_EQ(ud()->getIntegerForKey("language", -1), -1);
    // The same broken text again is already kept.
    start(second);
    // Writing second again finds the same text already kept, so no .corrupt.3 appears.
    EXPECT_FALSE(fs::exists(m_path.string() + ".corrupt.3"));
    for (const auto& e : fs::directory_iterator(m_path.parent_path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << "temporary file left: " << e.path();
}

// As many broken lines as a store within its size limit holds.
TEST_F(UserDefaultTest, HundredsOfThousandsOfBrokenLinesGiveOneShortWarning) {
    fs::create_directories(m_path.parent_path());
    std::string text = "corvane-user-defaults 1\n";
    // Each "x" line is unreadable; 500000 of them follow the header, then one volume line and a
    // trailer that counts one entry.
    for (int i = 0; i < 500000; ++i) text += "x\n";
    text += "i\tvolume\t2\nend\t1\n";
    std::ofstream(m_path, std::ios::binary) << text;
    relaunch();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ud()->getIntegerForKey("volume"), 2);
    saved();
    const std::string log = ::testing::internal::GetCapturedStdout();
    // The warning stays under 600 bytes: it names the first few dropped lines and sums up the
    // rest.
    EXPECT_LT(log.size(), 600u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("dropped 500000 lines"), std::string::npos) << log;
    EXPECT_NE(log.find("(line 2, line 3,"), std::string::npos) << log;
    // 500000 dropped minus the 8 named ones gives 499992 in the summary.
    EXPECT_NE(log.find("and 499992 more"), std::string::npos) << log;
}

TEST(UserDefaultSalvageTest, KeepsWhatReadsAndNamesWhatDoesNot) {
    using Values = std::map<std::string, SGUserDefault::Value>;
    // 100 characters, long enough that the report shortens it.
    const std::string longKey(100, 'k');
    struct Case {
        std::string text;
        std::vector<std::string> keys;   // kept
        std::vector<std::string> named;  // dropped
        bool clean;
    };
    // A bool written as 2 or an unknown type q drops the line and names its key. A line without
    // the tab layout is named by line number, a 100-character key by its first 40 and "...", and a
    // control byte in a key shows as "?". Text after the trailer or a blank line keeps the values
    // but is not clean.
    const Case cases[] = {
        {"corvane-user-defaults 1\ni\ta\t1\ns\tb\tx\nend\t2\n", {"a", "b"}, {}, true},
        {"", {}, {}, false},
        {"corvane-user-defaults 1\nb\ta\t2\nq\tb\t1\ni\tc\t3\nend\t3\n", {"c"}, {"a", "b"}, false},
        {"corvane-user-defaults 1\ni volume 5\n\ti\nend\t2\n", {}, {"line 2", "line 3"}, false},
        {"corvane-user-defaults 1\ns\tbad\\q\t1\ns\tok\tbad\\q\nend\t2\n", {}, {"line 2", "ok"}, false},
        {"corvane-user-defaults 1\ni\t" + longKey + "\tx\nend\t1\n", {}, {std::string(40, 'k') + "..."}, false},
        {"corvane-user-defaults 1\ni\tk\x01\tx\nend\t1\n", {}, {"k?"}, false},
        {"corvane-user-defaults 1\ni\ta\t1\nend\t1\ni\tb\t2\n", {"a", "b"}, {}, false},
        {"corvane-user-defaults 1\n\ni\ta\t1\nend\t1\n", {"a"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        Values values;
        SGUserDefault::SalvageReport report;
        SGUserDefault::salvage(c.text, values, report);
        std::vector<std::string> keys;
        for (const auto& [k, v] : values) keys.push_back(k);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(report.named, c.named);
        // The dropped count equals the number of names, so no dropped line goes unnamed;
        // out-of-place text makes a store unclean without counting as dropped.
        EXPECT_EQ(report.droppedLines, c.named.size());
        EXPECT_EQ(report.clean(), c.clean);
        Values strict;
        // The strict parse succeeds exactly when salvage calls the text clean.
        EXPECT_EQ(SGUserDefault::parse(c.text, strict), c.clean);
    }
}

TEST(UserDefaultParseTest, RejectsAnythingButACompleteStore) {
    const std::string good = "corvane-user-defaults 1\ni\ta\t1\ns\tb\tx\\ty\nend\t2\n";
    std::map<std::string, SGUserDefault::Value> values;
    ASSERT_TRUE(SGUserDefault::parse(good, values));
    // The escape \t in the file reads back as a real tab.
    EXPECT_EQ(values.at("b").s, "x\ty");
    const char* bad[] = {
        "",
        "corvane-user-defaults 1\n",                              // no trailer
        "corvane-user-defaults 1\ni\ta\t1\nend\t2\n",             // wrong count
        "corvane-user-defaults 1\ni\ta\t1\nend\t1",               // no final newline
        "corvane-user-defaults 2\nend\t0\n",                      // unknown version
        "corvane-user-defaults 1\ni\ta\t1x\nend\t1\n",            // bad number
        "corvane-user-defaults 1\nq\ta\t1\nend\t1\n",             // unknown type
        "corvane-user-defaults 1\nb\ta\t2\nend\t1\n",             // bad bool
        "corvane-user-defaults 1\ni\ta\t1\ni\ta\t2\nend\t2\n",    // duplicate key
        "corvane-user-defaults 1\ns\ta\tbad\\q\nend\t1\n",        // bad escape
        "corvane-user-defaults 1\ni\ta\t1\nend\t1\nextra\n",      // text after the trailer
    };
    for (const char* text : bad) {
        std::map<std::string, SGUserDefault::Value> out;
        EXPECT_FALSE(SGUserDefault::parse(text, out)) << text;
    }
    std::map<std::string, SGUserDefault::Value> round;
    // serialize's output parses back with both keys, closing the round trip.
    ASSERT_TRUE(SGUserDefault::parse(SGUserDefault::serialize(values), round));
    EXPECT_EQ(round.size(), 2u);
}

// The emulation thread and the UI thread use the store at the same time.
TEST_F(UserDefaultTest, ConcurrentWritersAndReaders) {
    constexpr int kThreads = 6;
    constexpr int kWrites = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            SGUserDefault* store = SGUserDefault::sharedUserDefault();
            for (int i = 0; i < kWrites; ++i) {
                // Each thread cycles through ten keys of its own with i modulo 10, so key k last
                // gets i = 140 + k.
                const std::string key = "t" + std::to_string(t) + "_" + std::to_string(i % 10);
                store->setIntegerForKey(key.c_str(), i);
                // One string key per thread, rewritten each iteration with a length of i % 40.
                store->setStringForKey(("s" + std::to_string(t)).c_str(), std::string(size_t(i % 40), 'a' + t));
                (void)store->getIntegerForKey(("t" + std::to_string((t + 1) % kThreads) + "_0").c_str());
            }
        });
    }
    for (auto& th : threads) th.join();
    relaunch();
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < 10; ++k) {
            const std::string key = "t" + std::to_string(t) + "_" + std::to_string(k);
            // With 150 writes, key t_3 ends at 150 - 10 + 3 = 143.
            EXPECT_EQ(ud()->getIntegerForKey(key.c_str(), -1), kWrites - 10 + k) << key;
        }
        // (150 - 1) % 40 = 29 copies of the thread's letter from the final iteration.
        EXPECT_EQ(ud()->getStringForKey(("s" + std::to_string(t)).c_str()), std::string((kWrites - 1) % 40, 'a' + t));
    }
}

// A process killed between (or during) writes leaves either the earlier or the later complete store.
TEST_F(UserDefaultTest, KilledWriterNeverLeavesADamagedStore) {
    constexpr int kKeys = 5;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        // The pipe tells the parent when round 1 is on disk.
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child loops until it is killed and never returns into the test.
        if (child == 0) {
            close(ready[0]);
            SGUserDefault* store = SGUserDefault::sharedUserDefault();
            for (int i = 1;; ++i) {
                for (int k = 0; k < kKeys; ++k) {
                    store->setIntegerForKey(("k" + std::to_string(k)).c_str(), i);
                    // Padding lengths run from 200 to 3199 bytes, so saves differ in size and the
                    // kill can land at many points in a write.
                    store->setStringForKey("padding", std::string(size_t(200 + (i * 37 + k) % 3000), 'p'));
                }
                // Only after round 1 is saved does the parent start its timer, so the file exists
                // and holds at least round 1.
                if (i == 1) {
                    sgSaveEverything(std::chrono::seconds(30));
                    const char c = 1;
                    (void)!write(ready[1], &c, 1);
                }
            }
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // The delay grows by 2.5 ms a round, from 1 ms to 28.5 ms, to kill the child at different
        // moments of its writing.
        usleep(useconds_t(1000 + round * 2500));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // SIGKILL gives the child no chance to finish a write.
        ASSERT_TRUE(WIFSIGNALED(status));

        std::map<std::string, SGUserDefault::Value> values;
        ASSERT_TRUE(SGUserDefault::parse(readFile(m_path), values)) << "store damaged after kill";
        // Keys are written in order each round: a prefix holds round i, the rest round i - 1.
        std::vector<int> v;
        for (int k = 0; k < kKeys; ++k) v.push_back(values.at("k" + std::to_string(k)).i);
        // Neighbouring keys differ by 0 or 1, with an earlier key never older than a later one.
        for (int k = 1; k < kKeys; ++k) EXPECT_TRUE(v[k] == v[k - 1] || v[k] == v[k - 1] - 1) << v[k - 1] << " " << v[k];
        EXPECT_LE(v.front() - v.back(), 1);
        // At least round 1, which was saved before the parent was told.
        EXPECT_GE(v.back(), 1);
        relaunch();  // and the store loads as a whole
        EXPECT_EQ(ud()->getIntegerForKey("k0"), v[0]);
    }
}

using childtest::becomeNobody;
using childtest::kNobody;
using childtest::namesIn;

// Runs `body` in a child process with its standard output (where the store's warnings go) in `log`.
int inChild(const fs::path& log, const std::function<int()>& body) { return childtest::inChild(log, 1, body); }

// Another copy of the program (or a hand edit) writes the store while this one runs: a save here writes only
// the keys set here since the last save over what the file says then.
TEST_F(UserDefaultTest, ASaveKeepsWhatAnotherProcessWroteMeanwhile) {
    ud()->setIntegerForKey("volume", 3);
    ud()->setIntegerForKey("language", 1);
    const fs::path log = m_dir / "log";
    // The child starts from this copy's saved values, changes language and adds a string key.
    ASSERT_EQ(otherCopy([&] {
                  ud()->setIntegerForKey("language", 4);
                  ud()->setStringForKey("playerName", "Ada");
              }),
              0);
    // Only volume is marked as changed by this copy since its last save.
    ud()->setIntegerForKey("volume", 0);
    EXPECT_EQ(ud()->getIntegerForKey("language"), 4) << "a save reads what the other copy wrote";
    ud()->flush();
    relaunch();
    // After flush and relaunch the file holds both copies' work: volume from here, language and
    // the string key from the child.
    EXPECT_EQ(ud()->getIntegerForKey("volume", -1), 0);
    EXPECT_EQ(ud()->getIntegerForKey("language", -1), 4);
    EXPECT_EQ(ud()->getStringForKey("playerName"), "Ada");

    // Choosing here what this copy already holds still wins over what the other copy wrote since.
    ASSERT_EQ(otherCopy([&] { ud()->setIntegerForKey("volume", 5); }), 0);
    // Setting 0, the value this copy already held, still counts as a change and overrides the
    // child's 5.
    ud()->setIntegerForKey("volume", 0);
    relaunch();
    EXPECT_EQ(ud()->getIntegerForKey("volume", -1), 0);

    // A flush at the end of a run that changed nothing keeps a key written meanwhile.
    ASSERT_EQ(otherCopy([&] { ud()->setBoolForKey("EnableAutofire", true); }), 0);
    ud()->flush();
    relaunch();
    EXPECT_TRUE(ud()->getBoolForKey("EnableAutofire"));
    // The child printed nothing, so its load and save gave no warning.
    EXPECT_EQ(readFile(log), "");
}

// A value read after another copy saved is that copy's: a screen that shows a setting and stores it back as it
// leaves keeps the other copy's choice, and a copy that changed nothing else leaves it at its end.
TEST_F(UserDefaultTest, AReadAfterAnotherProcessSavedSeesWhatItWrote) {
    ud()->setIntegerForKey("volume", 5);
    ud()->setIntegerForKey("language", 1);
    const fs::path log = m_dir / "log";
    ASSERT_EQ(otherCopy([&] { ud()->setIntegerForKey("volume", 0); }), 0);
    // The read returns the child's 0, not this copy's earlier 5.
    const int shown = ud()->getIntegerForKey("volume", -1);
    EXPECT_EQ(shown, 0);
    // Storing the shown value back keeps 0; language 2 is this copy's own change.
    ud()->setIntegerForKey("volume", shown);
    ud()->setIntegerForKey("language", 2);
    ud()->flush();
    relaunch();
    EXPECT_EQ(ud()->getIntegerForKey("volume", -1), 0);
    EXPECT_EQ(ud()->getIntegerForKey("language", -1), 2);

    // A hand edit that does not read whole is not taken in: what was read stays, and storing it again writes
    // it (the save mends the file and keeps the edit beside it).
    fs::create_directories(m_path.parent_path());
    const std::string broken = "corvane-user-defaults 1\ni\tlanguage\tthree\ni\tvolume\t4\nend\t2\n";
    // Overwrites the store with a version whose language line cannot be read.
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << broken;
    ::testing::internal::CaptureStdout();
    // The values already held stay: volume 0 and language 2, although the edit says volume 4.
    EXPECT_EQ(ud()->getIntegerForKey("volume", -1), 0);
    EXPECT_EQ(ud()->getIntegerForKey("language", -1), 2);
    ud()->setIntegerForKey("language", 2);
    saved();
    const std::string said = ::testing::internal::GetCapturedStdout();
    // The save reads the edited file, drops its one broken line and warns once.
    EXPECT_NE(said.find("dropped 1 line that did not read (language)"), std::string::npos) << said;
    EXPECT_EQ(readFile(m_path.string() + ".corrupt"), broken);
    relaunch();
    EXPECT_EQ(ud()->getIntegerForKey("language", -1), 2);
    // Volume comes from the salvaged edit, since this copy had not set it since its last save;
    // language comes from this copy.
    EXPECT_EQ(ud()->getIntegerForKey("volume", -1), 4);
    EXPECT_EQ(readFile(log), "");
}

TEST(UserDefaultPathTest, DefaultLivesUnderXdgConfigHome) {
    const std::string saved = SGUserDefault::getStoreFilePath();
    const char* oldXdg = getenv("XDG_CONFIG_HOME");
    const std::string keep = oldXdg ? oldXdg : "";
    const char* oldHome = getenv("HOME");
    const std::string keepHome = oldHome ? oldHome : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-sg2d-test", 1);
    // An empty path selects the default location built from the environment.
    SGUserDefault::setStoreFilePath("");
    EXPECT_EQ(SGUserDefault::getStoreFilePath(), "/tmp/xdg-sg2d-test/corvane/UserDefault.txt");
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
    setenv("HOME", "/tmp/home-sg2d-test", 1);
    // With XDG_CONFIG_HOME rejected, the default falls back under HOME's .config; the getter
    // builds the path from the current environment.
    EXPECT_EQ(SGUserDefault::getStoreFilePath(), "/tmp/home-sg2d-test/.config/corvane/UserDefault.txt");
    // Restore both variables, or unset them if they were absent, so later tests see the original
    // environment.
    if (oldXdg) setenv("XDG_CONFIG_HOME", keep.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    if (oldHome) setenv("HOME", keepHome.c_str(), 1); else unsetenv("HOME");
    SGUserDefault::setStoreFilePath(saved);
    // The XML-file calls report no path and no file, and creating one fails.
    EXPECT_EQ(SGUserDefault::getXMLFilePath(), "");
    EXPECT_FALSE(SGUserDefault::isXMLFileExist());
    EXPECT_FALSE(SGUserDefault::createXMLFile());
}
