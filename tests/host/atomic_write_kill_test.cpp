// A writer killed with SIGKILL at random points while it writes a replay, a state file or the
// custom layout never damages what was there before.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ControlsLayout.h"
#include "ReplayRecord.h"
#include "SaveStateFiles.h"
#include "host_test_util.h"

namespace {

using hosttest::bootedMachine;

// Each round forks a writer and kills it, using the documents directory of DocumentsTest and a
// booted emulator. Any entry in that directory whose name starts with a dot counts as a temporary
// file.
class KilledWriters : public hosttest::DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    emu_ = &bootedMachine();
  }

  bool temporaryFilePresent() const {
    for (const auto& e : std::filesystem::directory_iterator(docs_)) {
      if (e.path().filename().string()[0] == '.') return true;
    }
    return false;
  }

  // Starts `writeForever` in a child and kills it: in even rounds after a random time of up to
  // three of its writes (`writeOnce` is timed here first), in odd rounds a random 0-2 ms after a
  // temporary file shows up, which lands most kills inside a write or just after it. Then runs
  // `check`. Returns how many rounds left a temporary file behind, i.e. were killed in mid-write.
  int killRounds(int rounds, const std::function<void()>& writeOnce, const std::function<void()>& writeForever,
                 const std::function<void(int)>& check) {
    const auto t0 = std::chrono::steady_clock::now();
    writeOnce();
    const auto oneWrite = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    // A fixed seed gives the same sequence of delays on every run.
    std::mt19937 rng(20261214);
    // For example, a 5 ms write gives delays of 0 to 17000 µs, and the extra 2000 µs keeps the
    // range nonzero for very fast writes.
    std::uniform_int_distribution<int> delayUs(0, static_cast<int>(3 * oneWrite.count()) + 2000);
    std::uniform_int_distribution<int> shortDelayUs(0, 2000);
    int midWrite = 0;
    for (int round = 0; round < rounds; ++round) {
      const pid_t pid = fork();
      if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return midWrite;
      }
      if (pid == 0) {
        // The writer loops forever. _exit only guards the case where it returns, and skips
        // GoogleTest's exit handling in the child.
        writeForever();
        _exit(0);
      }
      if (round % 2 == 0) {
        usleep(static_cast<useconds_t>(delayUs(rng)));
      } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Busy-waits for up to 10 s. If no temporary file appears in that time, the round falls
        // through and kills the writer anyway.
        while (!temporaryFilePresent() && std::chrono::steady_clock::now() < deadline) {
        }
        usleep(static_cast<useconds_t>(shortDelayUs(rng)));
      }
      // SIGKILL cannot be caught, so the child gets no chance to finish or clean up its write.
      kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;
      check(round);
      bool leftover = false;
      // Leftover dot files are removed so the next round's temporaryFilePresent does not see a
      // stale file from this round.
      for (const auto& e : std::filesystem::directory_iterator(docs_)) {
        if (e.path().filename().string()[0] == '.') {
          leftover = true;
          std::filesystem::remove(e.path());
        }
      }
      midWrite += leftover;
    }
    RecordProperty("killed_mid_write", midWrite);
    std::printf("killed in mid-write in %d of %d rounds\n", midWrite, rounds);
    return midWrite;
  }

  VexaEmulator* emu_ = nullptr;
};

// 600 items make a save long enough to interrupt. The variant changes each item's y position and
// image name, so layouts a and b compare unequal.
ControlsLayout bigLayout(int variant) {
  ControlsLayout layout;
  for (int i = 0; i < 600; ++i) {
    ControlsLayoutItem item;
    item.name = "item" + std::to_string(i);
    item.dstRect = LayoutRect{static_cast<int16_t>(i), static_cast<int16_t>(variant), 10, 10};
    item.states["default"] = {"image_" + std::to_string(variant) + ".png", LayoutRect{1, 2, 3, 4}};
    layout.getItems()[item.name] = item;
  }
  return layout;
}

TEST_F(KilledWriters, CustomLayoutIsOldOrNewNeverTorn) {
  const ControlsLayout a = bigLayout(1), b = bigLayout(2);
  // Saving a first guarantees a complete file exists before the first kill.
  ASSERT_TRUE(a.save(kCustomLayoutFile));
  const int midWrite = killRounds(
      30, [&] { a.save(kCustomLayoutFile); },
      [&] {
        // The writer alternates b, a, b, ..., so after any kill the file must equal one of the two
        // layouts.
        for (int i = 0;; ++i) (i % 2 ? a : b).save(kCustomLayoutFile);
      },
      [&](int round) {
        ControlsLayout back;
        ASSERT_TRUE(back.load(kCustomLayoutFile, true)) << "round " << round;
        EXPECT_TRUE(back.getItems() == a.getItems() || back.getItems() == b.getItems()) << "round " << round;
      });
  EXPECT_GT(midWrite, 0) << "no kill landed inside a write: the test showed nothing";
}

TEST_F(KilledWriters, StateFileIsOldOrNewNeverTorn) {
  ASSERT_TRUE(saveStateToFile(*emu_, "slot.sav", true));
  const int midWrite = killRounds(
      30, [&] { saveStateToFile(*emu_, "slot.sav", true); },
      [&] {
        for (;;) {
          // Running a frame between saves changes the state, so successive saves differ.
          emu_->runFrame(false, false, false);
          saveStateToFile(*emu_, "slot.sav", true);
        }
      },
      [&](int round) {
        const auto bytes = hosttest::readBytes(docs_ / "slot.sav");
        ASSERT_FALSE(bytes.empty()) << "round " << round;
        EXPECT_TRUE(loadStateFromDocuments(*emu_, "slot.sav")) << "round " << round;
      });
  EXPECT_GT(midWrite, 0) << "no kill landed inside a write: the test showed nothing";
}

TEST_F(KilledWriters, ReplaysAlreadyWrittenStayAndNewOnesAreWhole) {
  ReplayRecord first(*emu_, 16, 1, 0, false, 0);
  std::vector<uint8_t> frame(16, 0x11);
  // A file of 2000 frames is written before any kills. It must stay byte-identical and keep its
  // frame count through every round.
  for (int i = 0; i < 2000; ++i) first.storeFrame(i, frame.data());
  std::string firstName;
  ASSERT_TRUE(first.writeFile(&firstName)) << first.lastError();
  const auto firstBytes = hosttest::readBytes(docs_ / firstName);
  auto writeReplay = [&] {
    ReplayRecord rec(*emu_, 16, 2, 0, false, 0);
    for (int i = 0; i < 5000; ++i) rec.storeFrame(i, frame.data());
    // Each call writes a new replay file, so 5000 frames distinguish files from the killed writer
    // from the first file.
    rec.writeFile();
  };
  const int midWrite = killRounds(
      30, writeReplay,
      [&] {
        for (;;) writeReplay();
      },
      [&](int round) {
        EXPECT_EQ(hosttest::readBytes(docs_ / firstName), firstBytes) << "round " << round;
        // Every listed replay, including ones finished just before a kill, must read fully. A torn
        // new file would fail here.
        for (const auto& name : listReplayFiles()) {
          ReplayRecord check(*emu_, 16, 0, 0, false, 0);
          ASSERT_TRUE(check.readFile(name, false)) << name << ": " << check.lastError();
          EXPECT_EQ(check.getFrameCount(), name == firstName ? 2000 : 5000);
        }
      });
  // Requiring at least one mid-write kill ensures the checks above actually saw an interrupted
  // write.
  EXPECT_GT(midWrite, 0) << "no kill landed inside a write: the test showed nothing";
}

}  // namespace
