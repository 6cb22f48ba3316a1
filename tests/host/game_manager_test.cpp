// The emulation host on the real machine with the stand-in ROM set: boot, the frame step against
// the machine run directly, replays through the host, the schedule, the queues and the frame
// store across threads, and the end of the thread. The test thread plays the UI thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "EmuCommands.h"
#include "EmuEvents.h"
#include "GameManager.h"
#include "NetplaySession.h"
#include "ReplayRecord.h"
#include "SGUserDefault.h"
#include "emu_thread_call.h"
#include "host_test_util.h"
#include "platform_profile.h"

namespace {

using hosttest::DocumentsTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The real machine; counts the machine calls that arrive off the emulation thread.
class CheckedEmulator : public VexaEmulator {
 public:
  // Each override records whether it was called off the emulation thread before doing the base
  // work; onPause and onResume only record.
  void onPause() override { check(); }
  void onResume() override { check(); }
  void clearInputs() override {
    check();
    VexaEmulator::clearInputs();
  }
  void flushAudio() override {
    check();
    VexaEmulator::flushAudio();
  }
  std::atomic<int> offThread{0};

 private:
  void check() {
    // offThread counts calls made where isEmulationThread() is false; Host::TearDown expects zero.
    if (!isEmulationThread()) ++offThread;
  }
};

// A function-local static, so every test in this process shares one machine, and each Host::SetUp
// boots it again.
CheckedEmulator& machine() {
  static CheckedEmulator emu;
  return emu;
}

using hosttest::FnCmd;
using hosttest::onThread;

struct Seen {
  std::string kind;
  int value = 0;
};

// Records every delivered event in arrival order. For a high score only the score is kept.
class Recorder : public EmulatorHandler {
 public:
  void emuGameOver() override { seen.push_back({"gameover", 0}); }
  void emuExit() override { seen.push_back({"exit", 0}); }
  void emuPause() override { seen.push_back({"pause", 0}); }
  void emuAchievement(int id) override { seen.push_back({"achievement", id}); }
  void emuEndIntro(int skipped) override { seen.push_back({"endintro", skipped}); }
  void emuHighScore(int score, int) override { seen.push_back({"highscore", score}); }
  void emuNotify(int value) override {
    seen.push_back({"notify", value});
    // notifyThread lets a test check which thread delivered the notification.
    notifyThread = std::this_thread::get_id();
  }
  bool has(const std::string& kind) const {
    for (const auto& s : seen)
      if (s.kind == kind) return true;
    return false;
  }
  std::vector<Seen> seen;
  std::thread::id notifyThread;
};

// The buffer starts at kVexaStateBufferSize. saveState runs on the emulation thread and writes the
// size it used back into n, and the vector is shrunk to that size.
std::vector<uint8_t> saveStateNow() {
  std::vector<uint8_t> s(kVexaStateBufferSize);
  onThread([&] {
    int n = static_cast<int>(s.size());
    EXPECT_TRUE(machine().saveState(s.data(), &n, false));
    s.resize(static_cast<size_t>(n));
  });
  return s;
}

// The checksum is taken on the emulation thread so that the machine is read where it runs.
uint32_t checksumNow() {
  uint32_t sum = 0;
  onThread([&] { sum = hosttest::stateChecksum(machine()); });
  return sum;
}

class Host : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // The user-defaults store goes under root_, so settings written during a test stay out of
    // other runs.
    sg2d::SGUserDefault::setStoreFilePath((root_ / "UserDefault.txt").string());
    PlatformProfile::getInstance().setAppId(2);
    PlatformProfile::getInstance().setTitleId(2);
    setBundleRomDir(nullptr);
    gm_ = GameManager::getInstance();
    // Boot comes before the GameManager settings below are reset, and the boot error is shown if
    // it fails.
    ASSERT_TRUE(postEmulatorBootCmd(&machine(), "corvane")) << gm_->getLastBootError();
    gm_->setAutofire(0, false);
    gm_->setDirectTouchControl(false);
    gm_->setRecordingAppId(0);
    gm_->clearTouches();
    gm_->resetPendingButtons(-1);
    // Events left over from an earlier test are discarded before this test's recorder is
    // registered, so none of them reach it.
    discardEmulatorEvents();
    setEmulatorEventHandler(&recorder_);
    // Reset last, so only calls made by the test body and TearDown are counted.
    machine().offThread = 0;
  }
  void TearDown() override {
    // The emulation is stopped on its own thread before the handler is cleared and leftover events
    // are discarded.
    onThread([this] { gm_->stopEmulation(true); });
    clearEmulatorEventHandler(&recorder_);
    discardEmulatorEvents();
    setLeaveGameScreenCallback(nullptr);
    // Every machine call during the test must have come from the emulation thread.
    EXPECT_EQ(machine().offThread.load(), 0) << "machine calls made off the emulation thread";
    DocumentsTest::TearDown();
  }
  // Starts a one-player game as the scenes do: single player, the layer's first draw, the
  // start command.
  void startGame() {
    postEmulatorStartSinglePlayerCmd();
    onThread([] {});
    // startWhenReady must succeed between the single-player command and the start-level command.
    ASSERT_TRUE(gm_->startWhenReady());
    postEmulatorStartLevelCmd();
  }
  bool waitFrames(int frames, std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Polls every 2 ms and gives up after limit, so a stalled thread fails the test instead of
    // hanging it.
    while (gm_->getFrameCounter() < frames) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  // Pumps events (the UI thread's part) until one of the kind arrives.
  bool pumpUntil(const std::string& kind, std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!recorder_.has(kind)) {
      if (std::chrono::steady_clock::now() > end) return false;
      // Events reach recorder_ only inside pumpEmulatorEvents on this thread, so without this call
      // they would stay queued.
      pumpEmulatorEvents();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  GameManager* gm_ = nullptr;
  Recorder recorder_;
};

TEST_F(Host, BootReportsSuccessAndAMissingSetIsNotBooted) {
  EXPECT_TRUE(gm_->isBooted());
  EXPECT_TRUE(isRomSetBooted());
  EXPECT_EQ(gm_->getLastBootError(), "");
  // A set that does not exist makes the boot fail and leaves the machine unbooted, even though a
  // set was booted before.
  EXPECT_FALSE(postEmulatorBootCmd(&machine(), "nosuchset"));
  EXPECT_FALSE(gm_->isBooted());
  EXPECT_FALSE(isRomSetBooted());
  // The boot error names the set that was asked for.
  EXPECT_NE(gm_->getLastBootError().find("nosuchset"), std::string::npos) << gm_->getLastBootError();
  // Nothing runs on an unbooted machine: resume stays refused.
  gm_->resumeEmulation();
  EXPECT_TRUE(gm_->isPaused());
  // Booting the real set again restores the booted state for TearDown.
  EXPECT_TRUE(postEmulatorBootCmd(&machine(), "corvane"));
  EXPECT_TRUE(gm_->isBooted());
}

TEST_F(Host, GameFramesAreTheMachinesFramesFromTheSameStartAndInput) {
  constexpr uint32_t kHeld = 0x100 | 0x8;  // A and right, held throughout
  // A snapshot taken before the game starts, so the same start can be run again directly later.
  const std::vector<uint8_t> start = saveStateNow();
  // The buttons are pending before start, so they are held from the first frame.
  gm_->setPendingButtons(kHeld, 0);
  startGame();
  ASSERT_TRUE(waitFrames(45));
  // Pausing on the emulation thread freezes the frame counter and the latest frame before both are
  // read.
  onThread([this] { gm_->pauseEmulation(); });
  const int frames = gm_->getFrameCounter();
  std::vector<uint16_t> hosted(kVexaFrameWidth * kVexaFrameHeight);
  const unsigned short* p = gm_->lockLatestFrame();
  ASSERT_NE(p, nullptr);
  // Pixels are two bytes each, hence the factor of 2.
  std::memcpy(hosted.data(), p, hosted.size() * 2);
  gm_->unlockFrame();
  EXPECT_EQ(gm_->lockLatestFrame(), nullptr) << "a frame is handed out once";

  std::vector<uint16_t> direct(hosted.size()), earlier(hosted.size());
  onThread([&] {
    VexaEmulator& emu = machine();
    // The machine is restored to the snapshot and run frames times with the same buttons, calling
    // the base class directly rather than going through the host.
    ASSERT_TRUE(emu.loadState(start.data(), static_cast<int>(start.size()), false));
    for (int i = 0; i < frames; ++i) {
      emu.VexaEmulator::setPlayerButtons(1, kHeld);
      emu.VexaEmulator::setPlayerButtons(2, 0);
      emu.runFrame(true, true, false);
      // After the loop body with i = frames - 6, frames - 5 frames have run, so earlier is the
      // picture 5 frames before the end.
      if (i == frames - 6) emu.copyFrame(earlier.data(), kVexaFrameWidth);
    }
    emu.copyFrame(direct.data(), kVexaFrameWidth);
  });
  // The hosted frame must match the directly run one pixel for pixel.
  EXPECT_EQ(hosted, direct);
  EXPECT_NE(direct, earlier) << "the picture moves, so the frame number matters";
}

TEST_F(Host, ReplayIsRecordedSavedAndPlayedBackFrameForFrame) {
  gm_->setRecordingAppId(3);
  gm_->setPendingButtons(0x100, 0);
  startGame();
  ASSERT_TRUE(waitFrames(40));
  // The input changes part-way through, so the replay must record more than one button state.
  gm_->setPendingButtons(0x4, 0);  // a change of input half-way
  ASSERT_TRUE(waitFrames(130));
  onThread([this] { gm_->pauseEmulation(); });
  const int frames = gm_->getFrameCounter();
  // The machine's checksum at the end of recording, which playback must reproduce.
  const uint32_t endState = checksumNow();
  std::string name, error;
  bool saved = false;
  onThread([&] { saved = gm_->saveReplay(&name, &error); });
  ASSERT_TRUE(saved) << error;
  ASSERT_NE(gm_->getReplay(), nullptr);
  // The saved replay holds exactly as many frames as were run.
  EXPECT_EQ(gm_->getReplay()->getFrameCount(), frames);
  EXPECT_TRUE(fs::exists(docs_ / name));

  onThread([this] { gm_->stopEmulation(true); });
  // Running one more frame moves the machine away from endState, so a matching checksum after
  // playback comes from the replay itself.
  onThread([] { machine().runFrame(true, true, false); });  // the machine moves on
  ASSERT_TRUE(gm_->startWhenReady());
  postEmulatorStartReplayCmd(name);
  // postEmulatorStartReplayCmd switches the mode to kReplay by the time it returns.
  EXPECT_EQ(gm_->getMode(), GameManager::kReplay);
  EXPECT_EQ(gm_->getTouchControlMode(), 3);
  ASSERT_TRUE(pumpUntil("exit"));
  // Playback exits at the same frame count and machine state that recording ended with.
  EXPECT_EQ(gm_->getFrameCounter(), frames);
  EXPECT_EQ(checksumNow(), endState);
  // A finished replay reports "exit", not "gameover".
  EXPECT_FALSE(recorder_.has("gameover"));
}

TEST_F(Host, ReplayThatCannotBeReadExits) {
  // A file whose content is not a replay must end with an "exit" event and a stopped host.
  hosttest::writeText(docs_ / "broken.rec", "not a replay");
  postEmulatorStartReplayCmd("broken.rec");
  ASSERT_TRUE(pumpUntil("exit"));
  EXPECT_TRUE(gm_->isStopped());
}

TEST_F(Host, GameOverNowAndAfterTwoHundredFrames) {
  startGame();
  // A delay of 0 acts before the call returns: the host is stopped and idle, and the event arrives
  // within 2 s.
  onThread([this] { gm_->scheduleGameOver(0); });
  EXPECT_TRUE(gm_->isStopped());
  EXPECT_EQ(gm_->getMode(), GameManager::kIdle);
  ASSERT_TRUE(pumpUntil("gameover", 2s));

  recorder_.seen.clear();
  startGame();
  int scheduledAt = 0;
  onThread([&] {
    scheduledAt = gm_->getFrameCounter();
    // Scheduled on the emulation thread, so scheduledAt is read in the same frame as the
    // scheduling.
    gm_->scheduleGameOver(200);
  });
  ASSERT_TRUE(pumpUntil("gameover"));
  // The game over fires exactly 200 frames after scheduling, and the host ends idle.
  EXPECT_EQ(gm_->getFrameCounter(), scheduledAt + 200);
  EXPECT_EQ(gm_->getMode(), GameManager::kIdle);
}

TEST_F(Host, GameOverInPlaybackExitsAfterHalfTheFrames) {
  gm_->setRecordingAppId(3);
  startGame();
  ASSERT_TRUE(waitFrames(160));
  onThread([this] { gm_->pauseEmulation(); });
  std::string name;
  // A recording of at least 160 frames gives the replay room to run the 100 frames checked below.
  onThread([&] { EXPECT_TRUE(gm_->saveReplay(&name)); });
  onThread([this] { gm_->stopEmulation(true); });
  ASSERT_TRUE(gm_->startWhenReady());
  int scheduledAt = 0;
  pushEmuCommand(new EmulatorStartReplayCmd(name));
  onThread([&] {
    scheduledAt = gm_->getFrameCounter();
    gm_->scheduleGameOver(200);
  });
  ASSERT_TRUE(pumpUntil("exit"));
  // During playback, a game over scheduled 200 frames ahead ends the replay after 100 frames, with
  // "exit" instead of "gameover".
  EXPECT_EQ(gm_->getFrameCounter(), scheduledAt + 100);
  EXPECT_FALSE(recorder_.has("gameover"));
}

TEST_F(Host, CallbackForAPastFrameNeverFiresAndResumeWhileStoppedDoesNothing) {
  startGame();
  ASSERT_TRUE(waitFrames(5));
  // -2 names a frame before the current one, so the callback never fires, even after 30 more
  // frames and a pump.
  onThread([this] { gm_->scheduleGameOver(-2); });
  const int from = gm_->getFrameCounter();
  ASSERT_TRUE(waitFrames(from + 30));
  pumpEmulatorEvents();
  EXPECT_FALSE(recorder_.has("gameover"));

  onThread([this] { gm_->stopEmulation(true); });
  const int stoppedAt = gm_->getFrameCounter();
  // Resume while stopped leaves the host paused, and the frame counter does not move for the next
  // 150 ms.
  gm_->resumeEmulation();
  EXPECT_TRUE(gm_->isPaused());
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(gm_->getFrameCounter(), stoppedAt);
}

TEST_F(Host, NotificationAndLeavingTheScreenRunOnTheUiThreadAtDelivery) {
  std::vector<std::pair<std::thread::id, bool>> leaves;
  setLeaveGameScreenCallback([&](bool offer) { leaves.emplace_back(std::this_thread::get_id(), offer); });
  startGame();
  onThread([this] { gm_->scheduleNotify(3, 77); });
  ASSERT_TRUE(pumpUntil("notify"));
  // The notification is delivered on the thread that pumps, the test thread here, not the
  // emulation thread.
  EXPECT_EQ(recorder_.notifyThread, std::this_thread::get_id());
  // Delivering the notification also pauses the game and leaves the screen once.
  EXPECT_TRUE(gm_->isPaused());
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0].first, std::this_thread::get_id());

  // The game-over prompt offers to save a replay below 20 files.
  leaves.clear();
  // 19 .rec files, one below the 20 at which the prompt stops offering to save.
  for (int i = 0; i < 19; ++i) hosttest::writeText(docs_ / ("2026010100" + std::to_string(10 + i) + ".rec"), "x");
  onThread([] { postEmulatorGameOverEvent(); });
  // The game-over event is only queued; leaving the screen waits for the pump.
  EXPECT_TRUE(leaves.empty()) << "nothing leaves the screen before delivery";
  pumpEmulatorEvents();
  // The 20th file makes the second game over offer no save (false).
  hosttest::writeText(docs_ / "202601010099.rec", "x");
  onThread([] { postEmulatorGameOverEvent(); });
  pumpEmulatorEvents();
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0], std::make_pair(std::this_thread::get_id(), true));
  EXPECT_EQ(leaves[1], std::make_pair(std::this_thread::get_id(), false));
}

TEST_F(Host, StartDelayHoldsTheMachineForSteppedAndResimulatedFramesAlike) {
  postEmulatorStartSinglePlayerCmd();
  onThread([this] {
    // The game is started and paused directly on the emulation thread, so each frame below is run
    // by hand.
    gm_->startGame(-1, -1, -1, -1, -1);
    gm_->pauseEmulation();  // frames are stepped by hand below
  });
  onThread([this] {
    gm_->mapTouchInput();  // nothing held
    // A delay of 2 is used up by the resimulated frame and then the stepped frame; neither changes
    // the machine's checksum.
    gm_->setStartDelayFrames(2);
    const uint32_t held = hosttest::stateChecksum(machine());
    gm_->resimulateFrame();
    EXPECT_EQ(hosttest::stateChecksum(machine()), held) << "a re-simulated frame inside the delay runs nothing";
    EXPECT_TRUE(gm_->stepFrame(true));
    EXPECT_EQ(hosttest::stateChecksum(machine()), held) << "a stepped frame inside the delay runs nothing";
    const unsigned short* p = gm_->lockLatestFrame();
    ASSERT_NE(p, nullptr);
    bool black = true;
    for (int i = 0; i < kVexaFrameWidth * kVexaFrameHeight; ++i) black = black && p[i] == 0;
    gm_->unlockFrame();
    // A stepped frame inside the delay publishes an all-black picture.
    EXPECT_TRUE(black);
    // Both delayed frames have now been used, so the next two frames change the machine.
    EXPECT_EQ(gm_->getStartDelayFrames(), 0);
    gm_->resimulateFrame();
    const uint32_t moved = hosttest::stateChecksum(machine());
    EXPECT_NE(moved, held);
    EXPECT_TRUE(gm_->stepFrame(true));
    EXPECT_NE(hosttest::stateChecksum(machine()), moved);
  });
}

// ---- Queues ------------------------------------------------------------------------------------

TEST_F(Host, SynchronousPostsFromSeveralThreadsReturnAfterExecution) {
  // 4 threads post 25 commands each, and all 100 must run.
  constexpr int kThreads = 4, kPosts = 25;
  std::atomic<int> executed{0};
  std::atomic<int> early{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < kPosts; ++i) {
        // The flag is shared by value with the command, so it stays valid for both sides however
        // long either one keeps it.
        auto done = std::make_shared<std::atomic<bool>>(false);
        pushEmuCommandAndWait(new FnCmd([&executed, done] {
          std::this_thread::sleep_for(100us);
          ++executed;
          done->store(true);
        }));
        // If the call returned before the command ran, the flag is still false and the post counts
        // as early.
        if (!done->load()) ++early;
      }
    });
  }
  for (auto& t : posters) t.join();
  EXPECT_EQ(executed.load(), kThreads * kPosts);
  EXPECT_EQ(early.load(), 0);
}

TEST_F(Host, EventsWaitForAHandlerAndKeepTheirOrder) {
  clearEmulatorEventHandler(&recorder_);
  Recorder other;
  clearEmulatorEventHandler(&other);  // not the registered one: no change
  onThread([] {
    // onThread returns only after these 20 are posted, so they are queued ahead of the 10 posted
    // below from this thread.
    for (int i = 0; i < 20; ++i) postEmulatorAchievementEvent(i);
  });
  for (int i = 20; i < 30; ++i) postEmulatorAchievementEvent(i);
  // With no handler, pumping delivers nothing and keeps the events queued.
  pumpEmulatorEvents();
  EXPECT_TRUE(recorder_.seen.empty());
  setEmulatorEventHandler(&recorder_);
  clearEmulatorEventHandler(&other);
  EXPECT_EQ(getEmulatorEventHandler(), &recorder_);
  pumpEmulatorEvents();
  ASSERT_EQ(recorder_.seen.size(), 30u);
  // All 30 arrive in posting order, 0 through 29.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(recorder_.seen[i].value, i);
}

TEST_F(Host, AReaderNeverGetsAFreedOrTornFrameAcrossRunPauseUnloadReboot) {
  std::atomic<bool> stop{false};
  std::atomic<long> framesRead{0};
  std::thread reader([&] {
    while (!stop.load()) {
      // Each frame is held for 200 µs while the emulation runs, pauses, unloads and reboots, so a
      // frame freed or rewritten while held would show up under a memory checker.
      if (const unsigned short* p = gm_->lockLatestFrame()) {
        uint32_t sum = 0;
        for (int i = 0; i < kVexaFrameWidth * kVexaFrameHeight; ++i) sum += p[i];
        std::this_thread::sleep_for(200us);  // hold it while the writer goes on
        if (sum != 0xFFFFFFFFu) ++framesRead;
        gm_->unlockFrame();
      }
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 3; ++round) {
    startGame();
    std::this_thread::sleep_for(150ms);
    gm_->pauseEmulation();
    std::this_thread::sleep_for(30ms);
    // The ROM set is unloaded on the emulation thread while the reader may still hold a frame.
    onThread([this] { gm_->unloadRomSet(); });
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(postEmulatorBootCmd(&machine(), "corvane"));
  }
  stop = true;
  reader.join();
  // The reader must have taken more than 10 frames across the three rounds.
  EXPECT_GT(framesRead.load(), 10);
}

// ---- The end of the thread (each in a process of its own) ------------------------------------

class HostQuitDeathTest : public Host {};

// Each EXPECT_EXIT block runs in a child process and exits with 3 if the thread is still running.
// The first block stops an idle thread, the second stops one after at least 5 frames, and the
// third calls std::exit so that the instance's own teardown must join the running thread.
TEST_F(HostQuitDeathTest, QuitJoinsTheThreadIdleOrRunning) {
  // The "threadsafe" style runs each death test in a freshly started process, since this process
  // already runs the emulation thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Idle: the thread notices quit without any command.
  EXPECT_EXIT(
      {
        GameManager* gm = GameManager::getInstance();
        gm->stopEmulationThread();
        std::_Exit(gm->isThreadRunning() ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  // Running: it stops after the frame.
  EXPECT_EXIT(
      {
        GameManager* gm = GameManager::getInstance();
        postEmulatorBootCmd(&machine(), "corvane");
        postEmulatorStartSinglePlayerCmd();
        onThread([] {});
        gm->startWhenReady();
        postEmulatorStartLevelCmd();
        while (gm->getFrameCounter() < 5) std::this_thread::sleep_for(1ms);
        gm->stopEmulationThread();
        std::_Exit(gm->isThreadRunning() ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  // At exit the instance joins its running thread before it goes.
  EXPECT_EXIT(
      {
        GameManager* gm = GameManager::getInstance();
        postEmulatorBootCmd(&machine(), "corvane");
        postEmulatorStartSinglePlayerCmd();
        onThread([] {});
        gm->startWhenReady();
        postEmulatorStartLevelCmd();
        while (gm->getFrameCounter() < 5) std::this_thread::sleep_for(1ms);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
