#include "save_data.h"
#include "app_paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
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
