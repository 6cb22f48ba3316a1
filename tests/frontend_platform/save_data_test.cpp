#include "save_data.h"
#include "app_paths.h"
#include "../child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> fileBytes(const char* name) {
  std::ifstream in(saveFilePath(name), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void putBytes(const char* name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(saveFilePath(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> le32(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> out;
  for (int32_t w : words)
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * b)));
  return out;
}

// A regular file's bytes; empty for anything else (a pipe would hold the open).
std::string textOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using childtest::becomeNobody;
using childtest::kNobody;
using childtest::namesIn;

// The child's standard error goes to `log`.
int inChild(const std::string& log, const std::function<int()>& body) { return childtest::inChild(log, 2, body); }

class SaveData : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-saves-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    setDocumentsDir(root_.c_str());
    // A name never used by another test, so the counter cache never carries over.
    saveFileDelete("missionunlock");
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    setDocumentsDir(nullptr);
  }
  std::string root_;
};

TEST_F(SaveData, FlagFilesHaveTheirExactBytes) {
  ASSERT_TRUE(flagFileSetBit(5, "missionunlock"));
  const auto bytes = fileBytes("missionunlock");
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes[0], 0x20);
  for (size_t k = 1; k < 16; ++k) EXPECT_EQ(bytes[k], 0) << k;

  for (int flag : {31, 63, 95, 127}) {
    EXPECT_FALSE(flagFileTestBit(flag, "achievements")) << flag;
    ASSERT_TRUE(flagFileSetBit(flag, "achievements"));
    EXPECT_TRUE(flagFileTestBit(flag, "achievements")) << flag;
  }
  EXPECT_EQ(fileBytes("achievements"), le32({int32_t(0x80000000), int32_t(0x80000000), int32_t(0x80000000),
                                             int32_t(0x80000000)}));
  ASSERT_TRUE(flagFileClearBit(63, "achievements"));
  EXPECT_FALSE(flagFileTestBit(63, "achievements"));
  EXPECT_TRUE(flagFileTestBit(95, "achievements"));
}

TEST_F(SaveData, OutOfRangeIndexesAreRefusedAndWriteNothing) {
  EXPECT_FALSE(flagFileSetBit(128, "f"));
  EXPECT_FALSE(flagFileSetBit(-1, "f"));
  EXPECT_FALSE(flagFileTestBit(2989, "f"));
  EXPECT_FALSE(counterFileSet(40, 1, "c"));
  EXPECT_FALSE(counterFileAdd(-1, 1, "c"));
  EXPECT_EQ(counterFileGet(40, "c"), 0);
  EXPECT_FALSE(scoreFileSet(1, 8, "s"));
  EXPECT_EQ(scoreFileGet(-1, "s"), 0);
  EXPECT_FALSE(scoreTableInsert(1, 8, "t"));
  struct stat st;
  for (const char* name : {"f", "c", "s", "t"}) EXPECT_NE(::stat(saveFilePath(name).c_str(), &st), 0) << name;
}

TEST_F(SaveData, CounterFileIsCountThenFortyCounters) {
  ASSERT_TRUE(counterFileSet(3, 7, "KRB_PROGRESS"));
  const auto bytes = fileBytes("KRB_PROGRESS");
  ASSERT_EQ(bytes.size(), 164u);
  std::vector<uint8_t> expected = le32({40});
  for (int k = 0; k < 40; ++k) {
    const auto w = le32({k == 3 ? 7 : 0});
    expected.insert(expected.end(), w.begin(), w.end());
  }
  EXPECT_EQ(bytes, expected);
  ASSERT_TRUE(counterFileAdd(3, -10, "KRB_PROGRESS"));
  EXPECT_EQ(counterFileGet(3, "KRB_PROGRESS"), -3);
}

TEST_F(SaveData, HostileCounterFilesReadSafely) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t counter0;
    int32_t counter39;
  };
  std::vector<int32_t> many(1000, 9);
  std::vector<uint8_t> huge = le32({1000});
  for (int32_t v : many) {
    const auto w = le32({v});
    huge.insert(huge.end(), w.begin(), w.end());
  }
  const std::vector<Case> cases = {
      {"claims 1000 counters", huge, 9, 9},
      {"claims -5 counters", le32({-5, 1, 2, 3}), 0, 0},
      {"count only", le32({40}), 0, 0},
      {"short counters", le32({40, 1, 2}), 0, 0},
      {"two bytes", {1, 2}, 0, 0},
      {"two counters", le32({2, 11, 12}), 11, 0},
      {"empty", {}, 0, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new name each time: the cache holds the last file by name.
    const std::string name = "counters" + std::to_string(n++);
    putBytes(name.c_str(), c.bytes);
    EXPECT_EQ(counterFileGet(0, name.c_str()), c.counter0) << c.what;
    EXPECT_EQ(counterFileGet(39, name.c_str()), c.counter39) << c.what;
  }
}

TEST_F(SaveData, ShortOrLongIntegerAndFlagFiles) {
  putBytes("highscores", le32({1, 2, 3}));
  EXPECT_EQ(scoreFileGet(0, "highscores"), 0);  // short: all zero, not a partial value
  putBytes("highscores", le32({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(scoreFileGet(7, "highscores"), 8);
  ASSERT_TRUE(scoreFileSet(99, 2, "highscores"));
  EXPECT_EQ(fileBytes("highscores"), le32({1, 2, 99, 4, 5, 6, 7, 8}));
  // Three whole words of set bits, one short of a flag file: a partial read would show them.
  putBytes("flags", std::vector<uint8_t>(12, 0xFF));
  EXPECT_FALSE(flagFileTestBit(0, "flags"));
  EXPECT_FALSE(flagFileTestBit(95, "flags"));
}

TEST_F(SaveData, ScoreTableInsertion) {
  struct Case {
    int32_t score;
    std::vector<int32_t> after;
    bool written;
  };
  const std::vector<Case> cases = {
      {500, {900, 800, 600, 500, 400}, true},
      {50, {900, 800, 600, 400, 100}, false},
      {100, {900, 800, 600, 400, 100}, true},
      {800, {900, 800, 800, 600, 400}, true},  // an equal score goes after the existing one
      {1000, {1000, 900, 800, 600, 400}, true},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> all(40, 0);
    const int32_t start[5] = {900, 800, 600, 400, 100};
    for (int k = 0; k < 5; ++k) all[5 + k] = start[k];  // table 1
    std::vector<uint8_t> bytes;
    for (int32_t v : all) {
      const auto w = le32({v});
      bytes.insert(bytes.end(), w.begin(), w.end());
    }
    putBytes("table", bytes);
    struct stat before;
    ASSERT_EQ(::stat(saveFilePath("table").c_str(), &before), 0);
    // A replaced file gets a new inode; an untouched one keeps its own.
    ASSERT_TRUE(scoreTableInsert(c.score, 1, "table"));
    struct stat after;
    ASSERT_EQ(::stat(saveFilePath("table").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino != before.st_ino, c.written) << c.score;
    const auto table = scoreTableGet(1, "table");
    EXPECT_EQ(std::vector<int32_t>(table.begin(), table.end()), c.after) << c.score;
    EXPECT_EQ(scoreTableGet(0, "table")[0], 0);
  }
}

TEST_F(SaveData, CreateTruncateDeleteAndTheCounterCache) {
  putBytes("keep", {1, 2, 3});
  ASSERT_TRUE(saveFileCreate("keep"));
  EXPECT_EQ(fileBytes("keep").size(), 3u);
  ASSERT_TRUE(saveFileCreate("fresh"));
  EXPECT_EQ(fileBytes("fresh").size(), 0u);
  ASSERT_TRUE(saveFileTruncate("keep"));
  EXPECT_EQ(fileBytes("keep").size(), 0u);

  // Truncating the cached counter file drops the cache: a later add does not write old counters back.
  ASSERT_TRUE(counterFileSet(1, 5, "progress"));
  ASSERT_TRUE(saveFileTruncate("progress"));
  ASSERT_TRUE(counterFileAdd(2, 1, "progress"));
  EXPECT_EQ(counterFileGet(1, "progress"), 0);
  ASSERT_TRUE(counterFileSet(1, 5, "progress"));
  EXPECT_TRUE(saveFileDelete("progress"));
  EXPECT_EQ(counterFileGet(1, "progress"), 0);

  EXPECT_FALSE(saveFileDelete("missing"));
  ASSERT_EQ(::mkdir(saveFilePath("folder").c_str(), 0755), 0);
  EXPECT_FALSE(saveFileDelete("folder"));
}

TEST_F(SaveData, AFailedWriteIsReportedAndTheOldFileStays) {
  ASSERT_TRUE(flagFileSetBit(1, "flags"));
  ASSERT_EQ(::chmod(root_.c_str(), 0555), 0);
  if (::access(root_.c_str(), W_OK) == 0) {  // root ignores permissions: make the folder a file instead
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    setDocumentsDir((root_ + "/flags").c_str());
    EXPECT_FALSE(flagFileSetBit(2, "x"));
    setDocumentsDir(root_.c_str());
  } else {
    EXPECT_FALSE(flagFileSetBit(2, "flags"));
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  }
  EXPECT_TRUE(flagFileTestBit(1, "flags"));
  EXPECT_FALSE(flagFileTestBit(2, "flags"));
}

TEST_F(SaveData, ScrambleIsRc4KeystreamAndUndoesItself) {
  // RC4 with the key "Key" starts EB 9F 77 81 B7 34 CA 72 (the published test vector).
  Rc4State state;
  rc4Init(state, reinterpret_cast<const uint8_t*>("Key"), 3);
  uint8_t out[8];
  rc4Output(state, out, 8);
  const uint8_t expected[8] = {0xEB, 0x9F, 0x77, 0x81, 0xB7, 0x34, 0xCA, 0x72};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(expected, expected + 8));

  EXPECT_EQ(saveScrambleKey().size(), 18u);
  std::vector<uint8_t> data(40);
  for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(k);
  auto scrambled = data;
  saveScramble(scrambled.data(), scrambled.size());
  EXPECT_NE(scrambled, data);
  for (size_t k = 16; k < data.size(); ++k) EXPECT_EQ(scrambled[k] ^ data[k], scrambled[k % 16] ^ data[k % 16]);
  saveScramble(scrambled.data(), scrambled.size());
  EXPECT_EQ(scrambled, data);
}

// Two threads setting different bits of one file lose none of them.
TEST_F(SaveData, ConcurrentFlagWritesLoseNothing) {
  auto setter = [](int first) {
    for (int flag = first; flag < 128; flag += 2) flagFileSetBit(flag, "achievements");
  };
  std::thread a(setter, 0), b(setter, 1);
  a.join();
  b.join();
  EXPECT_EQ(fileBytes("achievements"), le32({-1, -1, -1, -1}));
}

// A writer killed at any point leaves the old or the new contents, never a short file.
TEST_F(SaveData, KilledWriterLeavesACompleteFile) {
  ASSERT_TRUE(counterFileSet(0, 1, "KRB_PROGRESS"));
  std::mt19937 random(12345);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int32_t v = 0;; ++v) counterFileSet(v % 40, v, "KRB_PROGRESS");
    }
    usleep(1000 + random() % 20000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const auto bytes = fileBytes("KRB_PROGRESS");
    ASSERT_EQ(bytes.size(), 164u) << "round " << round;
    EXPECT_EQ(bytes[0], 40);
  }
}

}  // namespace

namespace {

// One of each kind of progress file, changed as the game changes it; `check` reads the change back. The
// names end in `tag`: the counter cache holds the last counter file by name alone.
struct Kind {
  std::string name;
  std::vector<uint8_t> bytes;  // what the player had
  std::function<bool()> change;
  std::function<bool()> check;
  std::function<bool()> write;  // what is in memory, with no read before it
};

std::vector<Kind> progressFiles(const std::string& tag) {
  std::vector<uint8_t> counters = le32({40});
  for (int k = 0; k < 40; ++k) {
    const auto w = le32({k + 100});
    counters.insert(counters.end(), w.begin(), w.end());
  }
  std::vector<uint8_t> table;
  for (int k = 0; k < 40; ++k) {
    const auto w = le32({k < 5 ? 900 - 100 * k : 0});
    table.insert(table.end(), w.begin(), w.end());
  }
  const std::string flags = "achievements" + tag, progress = "KRB_PROGRESS" + tag, scores = "highscores" + tag,
                    tables = "table" + tag;
  return {
      {flags, le32({0x7F, 1, 2, 3}), [=] { return flagFileSetBit(40, flags.c_str()); },
       [=] { return flagFileTestBit(40, flags.c_str()); }, [=] { return flagFileWrite(flags.c_str()); }},
      {progress, counters, [=] { return counterFileSet(2, 7, progress.c_str()); },
       [=] { return counterFileGet(2, progress.c_str()) == 7; }, [=] { return counterFileWrite(progress.c_str()); }},
      {scores, le32({10, 20, 30, 40, 50, 60, 70, 80}), [=] { return scoreFileSet(99, 1, scores.c_str()); },
       [=] { return scoreFileGet(1, scores.c_str()) == 99; }, [=] { return scoreFileWrite(scores.c_str()); }},
      {tables, table, [=] { return scoreTableInsert(950, 0, tables.c_str()); },
       [=] { return scoreTableGet(0, tables.c_str())[0] == 950; }, [=] { return scoreTableWrite(tables.c_str()); }},
  };
}

}  // namespace

// A progress file that is there but cannot be read is never replaced, renamed or copied: the run keeps its
// changes in memory, saves nothing to it and says once why. The start's create leaves it unopened.
TEST_F(SaveData, AFileThatCannotBeReadIsNeverReplaced) {
  enum How { Permission, Pipe, Folder, TooLarge, NoHandles };
  const struct {
    const char* name;
    How how;
    bool readFirst;
    const char* says;
  } cases[] = {
      {"no permission", Permission, true, "Permission denied"},
      {"no permission, written unread", Permission, false, "Permission denied"},
      {"a pipe", Pipe, true, "not a regular file"},
      {"a pipe, written unread", Pipe, false, "not a regular file"},
      {"a folder", Folder, true, "not a regular file"},
      {"too large", TooLarge, true, "is larger than"},
      {"no file handles left", NoHandles, true, "Too many open files"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = "_" + std::to_string(n++);
    const std::string docs = root_ + "/docs" + tag;
    ASSERT_EQ(::mkdir(docs.c_str(), 0755), 0);
    setDocumentsDir(docs.c_str());
    const std::vector<Kind> kinds = progressFiles(tag);
    const bool dropRoot = c.how == Permission && geteuid() == 0;
    std::vector<std::string> names;
    for (const Kind& k : kinds) {
      names.push_back(k.name);
      const std::string path = saveFilePath(k.name.c_str());
      switch (c.how) {
        case Pipe: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        case Folder: ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); break;
        case TooLarge: {
          std::vector<uint8_t> big = k.bytes;
          big.resize(2u << 20, 0);
          putBytes(k.name.c_str(), big);
          break;
        }
        case Permission:
          putBytes(k.name.c_str(), k.bytes);
          // Root reads every file: the run is another user's, in a folder it may write, over files it does
          // not own (as after a run under sudo).
          ASSERT_EQ(::chmod(path.c_str(), dropRoot ? 0600 : 0), 0);
          break;
        case NoHandles: putBytes(k.name.c_str(), k.bytes); break;
      }
    }
    std::sort(names.begin(), names.end());
    std::string before;
    for (const Kind& k : kinds) before += textOf(saveFilePath(k.name.c_str()));
    if (dropRoot) {
      ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
      ASSERT_EQ(::chown(docs.c_str(), kNobody, kNobody), 0);
    }
    const std::string log = root_ + "/log";
    const int status = inChild(log, [&] {
      if (dropRoot && !becomeNobody()) return 101;
      for (const Kind& k : kinds)
        if (!saveFileCreate(k.name.c_str())) return 102;
      if (!c.readFirst) {
        for (const Kind& k : kinds)
          if (k.write()) return 105;
        return 0;
      }
      std::vector<int> taken;
      if (c.how == NoHandles)
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
      // The first read finds the file unreadable; every later one (handles free again) still leaves it.
      for (const Kind& k : kinds) k.check();
      for (int fd : taken) ::close(fd);
      for (const Kind& k : kinds) {
        if (k.change()) return 103;  // nothing was saved
        if (!k.check()) return 104;  // the run goes on with what it did
      }
      return 0;
    });
    EXPECT_EQ(status, 0);
    std::string after;
    for (const Kind& k : kinds) {
      const std::string path = saveFilePath(k.name.c_str());
      struct stat st;
      ASSERT_EQ(::lstat(path.c_str(), &st), 0) << k.name;
      if (c.how == Pipe) {
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << k.name;
      } else if (c.how == Folder) {
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << k.name;
      }
      after += textOf(path);
    }
    EXPECT_TRUE(after == before) << "a file was replaced";
    EXPECT_EQ(namesIn(docs), names) << "nothing beside them";
    const std::string said = textOf(log);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 4) << said;
    for (const Kind& k : kinds) EXPECT_NE(said.find(saveFilePath(k.name.c_str())), std::string::npos) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_NE(said.find("not saved"), std::string::npos) << said;
  }
}

// A file its reader does not take whole is kept beside it before it is replaced; one it takes whole (an
// empty one as the start makes, a shorter table or counter file) is replaced with nothing kept.
TEST_F(SaveData, AFileThatDoesNotReadWholeIsKeptBeforeItIsReplaced) {
  enum What { Flags, Scores, Table, Counters };
  const struct {
    const char* what;
    What kind;
    std::vector<uint8_t> bytes;
    bool kept;
  } cases[] = {
      {"flags, short", Flags, {1, 2, 3, 4, 5, 6, 7}, true},
      {"flags, long", Flags, le32({1, 2, 3, 4, 5}), true},
      {"flags, empty", Flags, {}, false},
      {"flags, exact", Flags, le32({1, 2, 3, 4}), false},
      {"scores, short", Scores, le32({1, 2, 3}), true},
      {"scores, long", Scores, le32({1, 2, 3, 4, 5, 6, 7, 8, 9}), true},
      {"table, long", Table, std::vector<uint8_t>(164, 1), true},
      {"table, part of a word", Table, {9, 9, 9, 9, 9, 9}, true},
      {"table, two whole tables", Table, le32({9, 8, 7, 6, 5, 4, 3, 2, 1, 1}), false},
      {"counters, short", Counters, le32({40, 1, 2}), true},
      {"counters, count past 40", Counters, le32({41, 1}), true},
      {"counters, negative count", Counters, le32({-1}), true},
      {"counters, two bytes", Counters, {1, 2}, true},
      {"counters, two of them", Counters, le32({2, 11, 12}), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "save" + std::to_string(n++);
    const char* file = name.c_str();
    auto change = [&] {
      switch (c.kind) {
        case Flags: return flagFileSetBit(1, file);
        case Scores: return scoreFileSet(5, 0, file);
        case Table: return scoreTableInsert(1 << 30, 0, file);  // above any table here
        case Counters: return counterFileSet(0, 5, file);
      }
      return false;
    };
    putBytes(file, c.bytes);
    const std::string original = textOf(saveFilePath(file));
    EXPECT_TRUE(change());
    EXPECT_NE(textOf(saveFilePath(file)), original) << "replaced";
    const std::string copy = name + ".corrupt";
    if (c.kept) {
      EXPECT_EQ(namesIn(root_), (std::vector<std::string>{name, copy}));
      EXPECT_TRUE(textOf(saveFilePath(copy.c_str())) == original);
    } else {
      EXPECT_EQ(namesIn(root_), std::vector<std::string>{name});
    }
    EXPECT_TRUE(change()) << "a second change, on a sound file now";
    EXPECT_EQ(namesIn(root_).size(), c.kept ? 2u : 1u) << "keeps nothing more";
    saveFileDelete(file);
    saveFileDelete(copy.c_str());
  }
}

// A damaged file whose original cannot be kept beside it (the copy is larger than a file may grow) is left
// as it is: the run goes on in memory.
TEST_F(SaveData, ADamagedFileThatCannotBeKeptIsLeftUntouched) {
  constexpr rlim_t kLargestFile = 1024;  // room for the log line, not for the copy
  const std::vector<uint8_t> damaged(2 * kLargestFile, 0xFF);
  putBytes("flags", damaged);
  const std::string log = root_ + "/log";
  const int status = inChild(log, [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLargestFile, kLargestFile};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 101;
    if (flagFileSetBit(3, "flags")) return 102;
    return flagFileTestBit(3, "flags") ? 0 : 103;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fileBytes("flags"), damaged);
  EXPECT_EQ(namesIn(root_), (std::vector<std::string>{"flags", "log"}));
  const std::string said = textOf(log);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("cannot be kept aside"), std::string::npos) << said;
}
