#include "save_data.h"
#include "app_paths.h"
#include "SGAtomicFile.h"
#include "SGFileKeeper.h"
#include "../child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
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

// A new file in the name's place, as another copy of the game saves one.
void putBytes(const char* name, const std::vector<uint8_t>& bytes) {
  const std::string path = saveFilePath(name), next = path + ".next";
  {
    std::ofstream out(next, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::rename(next.c_str(), path.c_str());
}

// Waits for every change to be written; false when one could not be.
bool saved() { return sg2d::sgSaveEverything(std::chrono::seconds(30)); }

// One process tells another that something happened; a wait is bounded, so that a fault shows as a failure
// and not as a test that never ends.
class Signal {
 public:
  Signal() {
    if (::pipe(fd_) != 0) fd_[0] = fd_[1] = -1;
  }
  ~Signal() {
    for (int fd : fd_)
      if (fd >= 0) ::close(fd);
  }
  void tell() { (void)!::write(fd_[1], "!", 1); }
  bool await(std::chrono::milliseconds limit) {
    pollfd p{fd_[0], POLLIN, 0};
    char c;
    return ::poll(&p, 1, static_cast<int>(limit.count())) == 1 && ::read(fd_[0], &c, 1) == 1;
  }

 private:
  int fd_[2];
};

int exitStatus(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
using childtest::namesIn;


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
    // Nothing may still be on its way into the folder that goes.
    sg2d::sgSaveEverything(std::chrono::seconds(30));
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    setDocumentsDir(nullptr);
  }
  std::string root_;
};

TEST_F(SaveData, FlagFilesHaveTheirExactBytes) {
  ASSERT_TRUE(flagFileSetBit(5, "missionunlock"));
  ASSERT_TRUE(saved());
  // Set again (an unlock that fires twice), it stays set.
  ASSERT_TRUE(flagFileSetBit(5, "missionunlock"));
  ASSERT_TRUE(saved());
  EXPECT_TRUE(flagFileTestBit(5, "missionunlock"));
  const auto bytes = fileBytes("missionunlock");
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes[0], 0x20);
  for (size_t k = 1; k < 16; ++k) EXPECT_EQ(bytes[k], 0) << k;

  for (int flag : {31, 63, 95, 127}) {
    EXPECT_FALSE(flagFileTestBit(flag, "achievements")) << flag;
    ASSERT_TRUE(flagFileSetBit(flag, "achievements"));
    EXPECT_TRUE(flagFileTestBit(flag, "achievements")) << flag;
  }
  ASSERT_TRUE(saved());
  EXPECT_EQ(fileBytes("achievements"), le32({int32_t(0x80000000), int32_t(0x80000000), int32_t(0x80000000),
                                             int32_t(0x80000000)}));
  ASSERT_TRUE(flagFileClearBit(63, "achievements"));
  EXPECT_FALSE(flagFileTestBit(63, "achievements"));
  EXPECT_TRUE(flagFileTestBit(95, "achievements"));
  ASSERT_TRUE(saved());
  EXPECT_EQ(fileBytes("achievements"), le32({int32_t(0x80000000), 0, int32_t(0x80000000), int32_t(0x80000000)}));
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
  ASSERT_TRUE(saved());
  struct stat st;
  for (const char* name : {"f", "c", "s", "t"}) EXPECT_NE(::stat(saveFilePath(name).c_str(), &st), 0) << name;
}

TEST_F(SaveData, CounterFileIsCountThenFortyCounters) {
  ASSERT_TRUE(counterFileSet(3, 7, "KRB_PROGRESS"));
  ASSERT_TRUE(saved());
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
  putBytes("short", le32({1, 2, 3}));
  EXPECT_EQ(scoreFileGet(0, "short"), 0);  // all zero, not a partial value
  putBytes("highscores", le32({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(scoreFileGet(7, "highscores"), 8);
  ASSERT_TRUE(scoreFileSet(99, 2, "highscores"));
  ASSERT_TRUE(saved());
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
      {100, {900, 800, 600, 400, 100}, false},  // equal to the last: no room after it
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
    ASSERT_TRUE(saved());
    struct stat after;
    ASSERT_EQ(::stat(saveFilePath("table").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino != before.st_ino, c.written) << c.score;
    const auto table = scoreTableGet(1, "table");
    EXPECT_EQ(std::vector<int32_t>(table.begin(), table.end()), c.after) << c.score;
    EXPECT_EQ(scoreTableGet(0, "table")[0], 0);
  }
}

TEST_F(SaveData, CreateTruncateDeleteAndTheCounterCache) {
  // A create goes through the keeper as every write does: under the file's lock, and the file there left alone.
  putBytes("keep", {1, 2, 3});
  ASSERT_TRUE(saveFileCreate("keep"));
  ASSERT_TRUE(saveFileCreate("fresh"));
  ASSERT_TRUE(saved());
  EXPECT_EQ(fileBytes("keep").size(), 3u);
  EXPECT_EQ(::access(saveFilePath("fresh").c_str(), F_OK), 0);
  EXPECT_EQ(fileBytes("fresh").size(), 0u);
  EXPECT_EQ(::access((saveFilePath("fresh") + ".lock").c_str(), F_OK), 0) << "made under its lock";
  ASSERT_TRUE(saveFileTruncate("keep"));
  ASSERT_TRUE(saved());
  EXPECT_EQ(fileBytes("keep").size(), 0u);
  ASSERT_TRUE(saveFileTruncate("made"));
  ASSERT_TRUE(saved());
  EXPECT_EQ(textOf(saveFilePath("made")), "") << "a missing file is made empty";
  EXPECT_EQ(::access(saveFilePath("made").c_str(), F_OK), 0);

  // Truncating the cached counter file drops the cache: a later add does not write old counters back.
  ASSERT_TRUE(counterFileSet(1, 5, "progress"));
  ASSERT_TRUE(saveFileTruncate("progress"));
  ASSERT_TRUE(counterFileAdd(2, 1, "progress"));
  EXPECT_EQ(counterFileGet(1, "progress"), 0);
  ASSERT_TRUE(counterFileSet(1, 5, "progress"));
  EXPECT_TRUE(saveFileDelete("progress"));
  EXPECT_EQ(counterFileGet(1, "progress"), 0);
  ASSERT_TRUE(saved());
  EXPECT_NE(::access(saveFilePath("progress").c_str(), F_OK), 0);

  EXPECT_FALSE(saveFileDelete("missing"));
  ASSERT_EQ(::mkdir(saveFilePath("folder").c_str(), 0755), 0);
  EXPECT_FALSE(saveFileDelete("folder"));
}

// A delete wins over changes not written yet: none of them brings the file back, and a later change makes it
// anew from nothing.
TEST_F(SaveData, ADeleteWinsOverPendingChanges) {
  const char* names[] = {"unlock.dat", "table", "KRB_PROGRESS"};
  ASSERT_TRUE(flagFileSetBit(3, "unlock.dat"));
  ASSERT_TRUE(scoreTableInsert(70, 2, "table"));
  ASSERT_TRUE(counterFileSet(4, 9, "KRB_PROGRESS"));
  for (const char* name : names) EXPECT_TRUE(saveFileDelete(name)) << name;
  ASSERT_TRUE(saved());
  for (const char* name : names) EXPECT_NE(::access(saveFilePath(name).c_str(), F_OK), 0) << name;
  EXPECT_FALSE(flagFileTestBit(3, "unlock.dat"));
  EXPECT_EQ(counterFileGet(4, "KRB_PROGRESS"), 0);
  ASSERT_TRUE(flagFileSetBit(4, "unlock.dat"));
  ASSERT_TRUE(saved());
  EXPECT_EQ(fileBytes("unlock.dat"), le32({0x10, 0, 0, 0}));
}

// A file another copy deleted (or the player, by hand) reads as none here too, and is not brought back.
TEST_F(SaveData, AFileDeletedElsewhereReadsAsNone) {
  ASSERT_TRUE(flagFileSetBit(3, "unlock.dat"));
  ASSERT_TRUE(saved());
  ASSERT_EQ(std::remove(saveFilePath("unlock.dat").c_str()), 0);
  EXPECT_FALSE(flagFileTestBit(3, "unlock.dat"));
  ASSERT_TRUE(flagFileSetBit(4, "unlock.dat"));
  ASSERT_TRUE(saved());
  EXPECT_EQ(fileBytes("unlock.dat"), le32({0x10, 0, 0, 0}));
}

// A write that cannot be saved (a folder the run may not write) is taken, said once and tried again; the file
// stays as it was until the write goes through.
TEST_F(SaveData, AWriteThatFailsIsTriedAgainAndTheOldFileStays) {
  const std::string docs = root_ + "/docs";
  ASSERT_EQ(::mkdir(docs.c_str(), 0755), 0);
  setDocumentsDir(docs.c_str());
  ASSERT_TRUE(flagFileSetBit(1, "flags"));
  ASSERT_TRUE(saved());
  const auto before = fileBytes("flags");
  // Root writes every folder: the run is then another user's, in a folder it may read but not write.
  const bool dropRoot = geteuid() == 0;
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(docs.c_str(), 0555), 0);
  Signal failing, writable;
  const std::string log = root_ + "/log";
  std::fflush(stdout);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(100);
    if (dropRoot && !becomeNobody()) _exit(101);
    if (!flagFileSetBit(2, "flags")) _exit(102);
    if (!flagFileTestBit(2, "flags")) _exit(103);
    if (sg2d::sgSaveEverything(std::chrono::milliseconds(300))) _exit(104);
    failing.tell();
    if (!writable.await(std::chrono::seconds(60))) _exit(105);
    const bool done = saved();
    std::fflush(stdout);
    _exit(done ? 0 : 106);
  }
  if (failing.await(std::chrono::seconds(60))) {
    EXPECT_EQ(fileBytes("flags"), before) << "the old file stays";
    EXPECT_EQ(::chmod(docs.c_str(), 0777), 0);
    writable.tell();
  }
  EXPECT_EQ(exitStatus(child), 0);
  EXPECT_EQ(fileBytes("flags"), le32({6, 0, 0, 0}));
  const std::string said = textOf(log);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find(saveFilePath("flags") + ": cannot save"), std::string::npos) << said;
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
  ASSERT_TRUE(saved());
  EXPECT_EQ(fileBytes("achievements"), le32({-1, -1, -1, -1}));
}

// Two copies of the game setting different flags of one file at once keep all of them: each write reads the
// file again under its lock and sets its flags over what the other saved.
TEST_F(SaveData, TwoCopiesSettingFlagsOfOneFileKeepAllOfThem) {
  // This copy read the file before the others saved: it shows their flags after.
  ASSERT_FALSE(flagFileTestBit(0, "achievements"));
  Signal go;
  std::vector<pid_t> copies;
  for (int first : {0, 1}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (!go.await(std::chrono::seconds(60))) _exit(101);
      // Each flag written on its own, so that the two copies' writes cross many times.
      for (int flag = first; flag < 128; flag += 2)
        if (!flagFileSetBit(flag, "achievements") || !saved()) _exit(102);
      _exit(0);
    }
    copies.push_back(pid);
  }
  go.tell();
  go.tell();
  for (pid_t pid : copies) EXPECT_EQ(exitStatus(pid), 0);
  EXPECT_EQ(fileBytes("achievements"), le32({-1, -1, -1, -1}));
  int shown = 0;
  for (int flag = 0; flag < 128; ++flag) shown += flagFileTestBit(flag, "achievements");
  EXPECT_EQ(shown, 128);
}

// A writer killed at any point leaves the old or the new contents, never a short file.
TEST_F(SaveData, KilledWriterLeavesACompleteFile) {
  ASSERT_TRUE(counterFileSet(0, 1, "KRB_PROGRESS"));
  ASSERT_TRUE(saved());
  std::mt19937 random(12345);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Every change written before the next, so that the kill finds a write under way.
      for (int32_t v = 0;; ++v) {
        counterFileSet(v % 40, v, "KRB_PROGRESS");
        saved();
      }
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
    // A folder of its own: the file's lock stays beside it.
    const std::string docs = root_ + "/docs" + std::to_string(n++);
    ASSERT_EQ(::mkdir(docs.c_str(), 0755), 0);
    setDocumentsDir(docs.c_str());
    const std::string name = "save";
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
    ASSERT_TRUE(saved());
    EXPECT_NE(textOf(saveFilePath(file)), original) << "replaced";
    const std::string copy = name + ".corrupt", lock = name + ".lock";
    if (c.kept) {
      EXPECT_EQ(namesIn(docs), (std::vector<std::string>{name, copy, lock}));
      EXPECT_TRUE(textOf(saveFilePath(copy.c_str())) == original);
    } else {
      EXPECT_EQ(namesIn(docs), (std::vector<std::string>{name, lock}));
    }
    EXPECT_TRUE(change()) << "a second change, on a sound file now";
    ASSERT_TRUE(saved());
    EXPECT_EQ(namesIn(docs).size(), c.kept ? 3u : 2u) << "keeps nothing more";
  }
}

