// Save-state files on the real machine: the round trip, the log line, refused files, and a
// failed save that keeps the previous file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "SaveStateFiles.h"
#include "host_test_util.h"
#include "sgLog.h"

namespace {

using hosttest::bootedMachine;
using hosttest::stateChecksum;

class StateFiles : public hosttest::DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    emu_ = &bootedMachine();
    run(40, 0x108);
  }
  void TearDown() override {
    useBuildBundle();
    DocumentsTest::TearDown();
  }
  void run(int frames, uint32_t buttons) {
    emu_->setPlayerButtons(1, buttons);
    for (int i = 0; i < frames; ++i) ASSERT_EQ(emu_->runFrame(false, false, false), 0);
  }
  VexaEmulator* emu_ = nullptr;
};

TEST_F(StateFiles, SaveThenLoadRestoresTheMachine) {
  const uint32_t saved = stateChecksum(*emu_);
  std::string error;
  ASSERT_TRUE(saveStateToFile(*emu_, "slot1.sav", true, &error)) << error;
  run(50, 0x104);
  ASSERT_NE(stateChecksum(*emu_), saved);
  EXPECT_TRUE(loadStateFromFile(*emu_, "slot1.sav", true));
  EXPECT_EQ(stateChecksum(*emu_), saved);

  run(10, 0);
  EXPECT_TRUE(loadStateFromDocuments(*emu_, "slot1.sav"));
  EXPECT_EQ(stateChecksum(*emu_), saved);
  EXPECT_EQ(documents(), std::vector<std::string>{"slot1.sav"});
}

// Bundle states are read from the bundle folder, and each load from a file is logged with the
// full path.
TEST_F(StateFiles, BundleLoadIsLogged) {
  useTestBundle();
  const uint32_t saved = stateChecksum(*emu_);
  ASSERT_TRUE(saveStateToFile(*emu_, "corvane_intro", false));
  EXPECT_TRUE(std::filesystem::exists(bundle_ / "corvane_intro"));
  run(20, 0x101);
  // A trace line: written with --verbose only.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(loadStateFromFile(*emu_, "corvane_intro", false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  sg2d::sgSetVerboseLogging(true);
  testing::internal::CaptureStdout();
  const bool loaded = loadStateFromFile(*emu_, "corvane_intro", false);
  const bool fromDocuments = loadStateFromDocuments(*emu_, "corvane_intro");  // not there: no log line
  const std::string out = testing::internal::GetCapturedStdout();
  sg2d::sgSetVerboseLogging(false);
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(fromDocuments);
  EXPECT_EQ(out, "Sg2d: ReadSaveState[" + (bundle_ / "corvane_intro").string() + "]\n");
  EXPECT_EQ(stateChecksum(*emu_), saved);
}

struct BadStateFile {
  const char* label;
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>& good)> make;
  bool create;  // false: no file at all
};

TEST_F(StateFiles, BadFilesAreRefusedAndTheMachineKeepsItsState) {
  ASSERT_TRUE(saveStateToFile(*emu_, "good.sav", true));
  const std::vector<uint8_t> good = hosttest::readBytes(docs_ / "good.sav");
  const size_t bound = compressBound(static_cast<uLong>(emu_->getStateSize()));
  const std::vector<BadStateFile> cases = {
      {"missing", [](const auto&) { return std::vector<uint8_t>{}; }, false},
      {"empty", [](const auto&) { return std::vector<uint8_t>{}; }, true},
      {"cut short", [](const auto& g) { return std::vector<uint8_t>(g.begin(), g.end() - 16); }, true},
      {"bytes flipped", [](const auto& g) {
         auto d = g;
         for (size_t i = 100; i < d.size(); i += 301) d[i] ^= 0xA5;
         return d;
       }, true},
      {"not compressed", [](const auto&) { return std::vector<uint8_t>(5000, 0x42); }, true},
      {"larger than any compressed state", [=](const auto& g) {
         auto d = g;
         d.resize(bound + 1, 0);
         return d;
       }, true},
  };
  run(30, 0x102);
  const uint32_t before = stateChecksum(*emu_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(docs_ / "bad.sav");
    if (c.create) {
      const auto bytes = c.make(good);
      hosttest::writeBytes(docs_ / "bad.sav", bytes.data(), bytes.size());
    }
    EXPECT_FALSE(loadStateFromFile(*emu_, "bad.sav", true));
    EXPECT_EQ(stateChecksum(*emu_), before);
  }
  // A file of exactly the bound is still read: a good state padded up to it loads.
  auto padded = good;
  padded.resize(bound, 0);
  hosttest::writeBytes(docs_ / "padded.sav", padded.data(), padded.size());
  EXPECT_TRUE(loadStateFromFile(*emu_, "padded.sav", true));
}

// A save that fails part-way (the file size limit hit in a child process) returns false and
// leaves the previous file exactly as it was, with no temporary file beside it.
TEST_F(StateFiles, FailedSaveKeepsThePreviousFile) {
  ASSERT_TRUE(saveStateToFile(*emu_, "slot.sav", true));
  const auto before = hosttest::readBytes(docs_ / "slot.sav");
  run(25, 0x108);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool ok = saveStateToFile(*emu_, "slot.sav", true, &error);
    _exit(!ok && !error.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-short save reported success";
  EXPECT_EQ(hosttest::readBytes(docs_ / "slot.sav"), before);
  EXPECT_EQ(documents(), std::vector<std::string>{"slot.sav"});
}

}  // namespace
