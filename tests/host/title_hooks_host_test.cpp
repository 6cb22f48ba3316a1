// The title hooks bound to the emulation host, on the real machine: the intro and how-to-play
// demos end through the host's schedule and event queue, the session's events reach the
// registered handler, and the touch kind each player's input carries drives the ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EmuCommands.h"
#include "EmuEvents.h"
#include "GameManager.h"
#include "NetplaySession.h"
#include "title_hooks.h"
#include "vexa_emulator.h"

namespace {

struct Received : EmulatorHandler {
  std::vector<std::string> events;
  void emuEndIntro(int skipped) override { events.push_back("endIntro " + std::to_string(skipped)); }
  void emuEndHowToPlay(int skipped) override { events.push_back("endHowToPlay " + std::to_string(skipped)); }
  void emuGameOver() override { events.push_back("gameOver"); }
  void emuAchievement(int id) override { events.push_back("achievement " + std::to_string(id)); }
  void emuHighScore(int, int) override { events.push_back("highScore"); }
};

class HostTitleHooksTest : public ::testing::Test {
 protected:
  static VexaEmulator& emu() {
    static VexaEmulator e;
    return e;
  }
  static void SetUpTestSuite() {
    // The test steps the frames itself, as the emulation thread would: no thread of its own.
    GameManager::getInstance()->stopEmulationThread();
    GameManager::setEmulator(&emu());
    for (int i = 0; i < 2; ++i) ASSERT_EQ(emu().bootRomSet("corvane", 44100), 0) << vexaLastError();
  }
  void SetUp() override {
    gm_ = GameManager::getInstance();
    installGameManagerTitleHooks(*gm_);
    resetTitleHooks();
    discardEmulatorEvents();
    setEmulatorEventHandler(&handler_);
  }
  void TearDown() override {
    clearEmulatorEventHandler(&handler_);
    discardEmulatorEvents();
    // The commands the host queued for its thread: run them here, as that thread would.
    while (EmuCommand* c = tryPopEmuCommand()) {
      c->execute();
      delete c;
    }
  }
  // Steps frames (as the emulation thread does) until the handler got `event`; the frame count.
  // Notes the step in which the game last sent `command` (the game keeps it at 0x100006).
  int stepUntil(const std::string& event, int limit, int command = -1) {
    for (int f = 1; f <= limit; ++f) {
      gm_->stepFrame(false);
      if (command >= 0 && commandStep_ < 0 && vexaPeekWorkRam8(0x100006) == command) commandStep_ = f;
      pumpEmulatorEvents();
      if (std::find(handler_.events.begin(), handler_.events.end(), event) != handler_.events.end()) return f;
    }
    return -1;
  }
  bool overlayShown(const std::string& name) {
    bool shown = false;
    gm_->withOverlays([&](std::map<std::string, OverlayRecord>& overlays) {
      auto it = overlays.find(name);
      shown = it != overlays.end() && !it->second.hidden;
    });
    return shown;
  }
  void runQueuedCommands() {
    while (EmuCommand* c = tryPopEmuCommand()) {
      c->execute();
      delete c;
    }
  }
  GameManager* gm_ = nullptr;
  Received handler_;
  int commandStep_ = -1;
};

TEST_F(HostTitleHooksTest, IntroShowsItsOverlayAndEnds300FramesAfterCommand241) {
  gm_->startIntro();
  EXPECT_TRUE(overlayShown("intro_overlay.png"));
  // The hook schedules from the frame counter before its frame's own count: the end comes in
  // the 299th step after the one that sent the command.
  const int end = stepUntil("endIntro 0", 600, 241);
  ASSERT_GT(commandStep_, 60);
  EXPECT_EQ(end, commandStep_ + 299);
  EXPECT_FALSE(overlayShown("intro_overlay.png")) << "the title's tiles hide it";
}

TEST_F(HostTitleHooksTest, HowToPlayEnds60FramesAfterCommand209) {
  gm_->startHowToPlay();
  const int end = stepUntil("endHowToPlay 0", 400, 209);
  ASSERT_GT(commandStep_, 60);
  EXPECT_EQ(end, commandStep_ + 59);
}

TEST_F(HostTitleHooksTest, SessionEventsReachTheHandlerAndTheInputCarriesTheTouchKind) {
  gm_->getNetplay()->startSinglePlayer();
  gm_->startGame(6, 2, -1, 1, 0);
  EXPECT_GT(stepUntil("achievement 12", 60), 0) << "ship 3, when the banner goes";
  // Control is back after the ship choice: a record with the direct-touch flag moves the ship
  // by the whole speed word.
  uint8_t record[8] = {};
  const uint32_t buttons = GameManager::kDirectTouchBit;
  for (int i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(buttons >> (8 * i));
  vexaPokeWorkRam(0x10380C, 600, 1);
  vexaPokeWorkRam(0x103808, 600, 1);
  auto touch = [&](int x, int y) {
    record[4] = static_cast<uint8_t>(x);
    record[5] = static_cast<uint8_t>(x >> 8);
    record[6] = static_cast<uint8_t>(y);
    record[7] = static_cast<uint8_t>(y >> 8);
    gm_->applyPlayerInput(1, record);
  };
  touch(0, 0);
  touch(100, 100);
  touch(200, 100);
  EXPECT_TRUE(titleHooksDirectTouch(1));
  EXPECT_EQ(vexaPeekWorkRam16(0x10380C), 653);
  EXPECT_GT(stepUntil("achievement 22", 400), 0) << "stage 7 cleared";
  EXPECT_EQ(std::count(handler_.events.begin(), handler_.events.end(), "achievement 8"), 1);
  EXPECT_GT(stepUntil("gameOver", 300), 0);
}

// When a match ends, an event of a frame not yet confirmed may come from a mispredicted input.
// At a game over nothing runs on from that frame: such events are dropped. A game that goes on
// alone after losing its peer carries on from those very frames: they are its history.
TEST_F(HostTitleHooksTest, AnEndedMatchDropsEventsOfUnconfirmedFramesUnlessTheGameGoesOn) {
  const struct {
    const char* what;
    int mode;
    bool released;
  } cases[] = {
      {"the match is over", GameManager::kIdle, false},
      {"the game goes on alone", GameManager::kGame, true},
  };
  NetplaySession* session = gm_->getNetplay();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetTitleHooks();
    handler_.events.clear();
    gm_->setMode(GameManager::kIdle);
    session->startGuestMultiplayer();
    session->startSession("peer", 9, 5, true);
    ASSERT_TRUE(session->hasSession());
    runQueuedCommands();
    // No frame is confirmed yet: the ship's achievement of frame 5 is held back.
    titleHooksBeginFrame(5);
    hookSoundCommand(88);
    pumpEmulatorEvents();
    EXPECT_TRUE(handler_.events.empty());
    gm_->setMode(c.mode);
    session->endSession(false);
    runQueuedCommands();
    pumpEmulatorEvents();
    // The ship's achievement (its id follows the ship the machine holds).
    const bool released = std::any_of(handler_.events.begin(), handler_.events.end(),
                                      [](const std::string& e) { return e.rfind("achievement 1", 0) == 0; });
    EXPECT_EQ(released, c.released) << ::testing::PrintToString(handler_.events);
  }
  gm_->setMode(GameManager::kIdle);
  session->startSinglePlayer();
}

}  // namespace
