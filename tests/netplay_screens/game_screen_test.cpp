// The two-player game screen in the application on the stand-in ROM set. The far side is a second transport
// on loopback whose rollback peer the test plays itself, so the test decides when it is ready and when it
// goes: the screen waits for the peer behind the wait dialog, a peer lost mid-game leaves "the connection was
// lost" to be answered by a key or a pad alone, the exit and lobby-error events take the player back to the
// main menu, and a player who leaves by their own choice goes there untold of any lost connection.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EmuCommands.h"
#include "EmuEvents.h"
#include "EmuScene.h"
#include "GameControllerManager.h"
#include "GameManager.h"
#include "InputDevices.h"
#include "MainMenu.h"
#include "NetplayDialogs.h"
#include "NetplaySession.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "emu_thread_call.h"
#include "../settings/input_test_util.h"
#include "match_peer.h"
#include "match_transport.h"
#include "menu_flow_support.h"
#include "netplay_screens_support.h"
#include "settings_keys.h"
#include "vexa_emulator.h"

namespace {

using match::AlertKind;
using menutest::runningLayer;

using nptest::lobbyMessage;

class GameScreen : public netplaytest::ScreensTest<match::NewMultiGameCenter> {
 protected:
  // This side's name decides its player number: "alice" is player 1 against "bob".
  bool start(const char* localName, const char* farName) {
    nameSides(localName, farName);
    const std::array<uint8_t, match::kDigestBytes> digest{};
    local_.setRomSet("corvane", digest);
    far_.setRomSet("corvane", digest);
    launchWith([] {
      if (!menutest::bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
      return netplaytest::Underneath::scene();
    });
    if (!started_) return false;
    std::string error;
    EXPECT_TRUE(local_.host("127.0.0.1", 0, &error)) << error;
    EXPECT_TRUE(far_.join("127.0.0.1:" + std::to_string(local_.listeningPort()), &error)) << error;
    return stepUntil([&] { return local_.isMatched() && far_.isMatched() && session()->hasSession(); });
  }
  void TearDown() override {
    peer_.reset();
    if (started_) {
      // The match ends while the application runs, and what that asks of the emulation thread is done before
      // the thread goes: nothing of it may reach the next test's machine.
      session()->endSession(false);
      hosttest::onThread([] {});
    }
    ScreensTest::TearDown();
    setMultiplayerGame(false);
  }
  static NetplaySession* session() { return NetplaySession::getInstance(); }

  // What the lobby and the selections do once matched: this side's choices, then the game screen.
  void openGameScreen() {
    pushEmuCommand(new EmulatorStartGuestMultiPlayerCmd);
    if (session()->getLocalPlayerNumber() == 1) {
      postEmulatorStageSelectCmd(0);
      postEmulatorSetDifficultyCmd(1);
    }
    postEmulatorCharacterSelectCmd(0, true, false, 1);
    sg2d::SGDirector::sharedDirector()->replaceScene(SceneFactory::createScene(kSceneGame));
  }
  // The far side comes to life: its rollback peer starts, and it sends its ship and its start.
  void farSideReady() {
    peer_ = std::make_unique<nptest::MatchPeer>(
        session()->getRemotePlayerNumber(), [this](const uint8_t* b, std::size_t n) { far_.sendUnreliableData(b, n); },
        [this] {
          std::size_t n = 0;
          const uint8_t* block = far_.fetchRollbackPackets(&n);
          return nptest::splitRecords(block, n);
        });
    const auto ship = lobbyMessage(kLobbyCharacter, {session()->getRemotePlayerNumber(), 1});
    far_.sendReliableData(ship.data(), ship.size());
    const auto ready = lobbyMessage(kLobbyPeerReady);
    far_.sendReliableData(ready.data(), ready.size());
  }
  // Frames with the far side heard (and, once it lives, playing along).
  bool play(const std::function<bool()>& condition, int frames = 1200) {
    return stepUntil([&] {
      if (peer_ != nullptr) peer_->step(true);
      return condition();
    }, frames);
  }
  std::vector<AlertKind> kinds() const {
    std::vector<AlertKind> out;
    for (const auto& s : dialogs_->shown()) out.push_back(s.kind);
    return out;
  }
  // The game runs: the machine has played frames of the match.
  bool playing() {
    return play([] { return GameManager::getInstance()->getMode() == GameManager::kGame &&
                            GameManager::getInstance()->getGameFrame() > 30; }, 3000);
  }
  void key(SDL_Keycode code) {
    sg2d::sg_event_injection::pushKey(true, code);
    harness_.step();
    sg2d::sg_event_injection::pushKey(false, code);
    harness_.step();
  }

  std::unique_ptr<nptest::MatchPeer> peer_;
};

// Until the peer's side is ready the screen shows the wait dialog and the machine does not start; once it is,
// the dialog goes and the match plays.
TEST_F(GameScreen, WaitsForThePeerBehindTheWaitDialog) {
  ASSERT_TRUE(start("alice", "bob"));
  ASSERT_EQ(session()->getLocalPlayerNumber(), 1);
  openGameScreen();
  ASSERT_TRUE(play([&] { return kinds() == std::vector<AlertKind>{AlertKind::kWait}; }));
  harness_.step(30);
  EXPECT_EQ(kinds(), std::vector<AlertKind>{AlertKind::kWait});
  EXPECT_NE(GameManager::getInstance()->getMode(), GameManager::kGame) << "started without the peer";
  EXPECT_NE(runningLayer<EmuScene>(), nullptr);
  farSideReady();
  ASSERT_TRUE(playing());
  EXPECT_TRUE(dialogs_->shown().empty());
  EXPECT_TRUE(session()->isReadyToRun());
}

// With a game controller plugged in.
class WithPad : public GameScreen {
 protected:
  void SetUp() override {
    // The offscreen window never has the keyboard focus, which SDL otherwise asks of controller input.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    installInputDevices();
    pad_ = inputtest::VirtualPad::attach("Desk Pad");
    ASSERT_TRUE(pad_.ok()) << SDL_GetError();
  }
  void TearDown() override {
    GameScreen::TearDown();
    pad_.detach();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    installInputDeviceLink({});
  }
  void press(SDL_GameControllerButton button) {
    pad_.button(button, true);
    harness_.step(2);
    pad_.button(button, false);
    harness_.step(2);
  }
  inputtest::VirtualPad pad_;
};

// The far side closes mid-game: "the connection was lost" pauses the game, and its one button, chosen by a key
// or a pad alone, leaves for the main menu, where the pad works the menus.
class LostPeer : public WithPad, public ::testing::WithParamInterface<const char*> {};

TEST_P(LostPeer, TheConnectionLostDialogIsLeftByOneKeyForTheMainMenu) {
  const std::string how = GetParam();
  ASSERT_TRUE(start("alice", "bob"));
  ASSERT_TRUE(play([] { return runningGameControllerManager()->controllerInSlot(0) >= 0; }, 10));
  openGameScreen();
  farSideReady();
  ASSERT_TRUE(playing());
  far_.disconnect(false);
  ASSERT_TRUE(play([&] { return kinds() == std::vector<AlertKind>{AlertKind::kDisconnect}; }));
  EXPECT_TRUE(GameManager::getInstance()->isPaused());
  EXPECT_FALSE(session()->hasSession());
  waitOutAnswerDelay();
  if (how == "Escape") {
    key(SDLK_ESCAPE);
  } else {
    press(SDL_CONTROLLER_BUTTON_A);
  }
  MainMenu* menu = nullptr;
  ASSERT_TRUE(play([&] { return (menu = runningLayer<MainMenu>()) != nullptr; }, 120));
  EXPECT_TRUE(dialogs_->shown().empty());
  EXPECT_EQ(runningLayer<EmuScene>(), nullptr);
  EXPECT_EQ(GameManager::getInstance()->getMode(), GameManager::kIdle) << "the menus' pads need the host out of play";
  // The pad works the menus again: its B goes back (on the main menu, to the exit question).
  harness_.step(30);
  pad_.button(SDL_CONTROLLER_BUTTON_B, true);
  harness_.step(2);
  pad_.button(SDL_CONTROLLER_BUTTON_B, false);
  EXPECT_TRUE(play([&] { return menu->isExitConfirmationShown(); }, 10));
}

INSTANTIATE_TEST_SUITE_P(ByKeyOrPad, LostPeer, ::testing::Values("Escape", "pad A"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "Escape" ? std::string("Escape") : std::string("PadA");
                         });

// This side's own choice ends the match, in play or before it began: the far side is told as ever, and this side
// sees no dialog of a lost connection but goes straight to the main menu, out of play.
enum class Leave {
  kWaitDialogInPlay,          // player 1 playing, the peer paused: the wait dialog's Disconnect by Enter
  kWaitDialogBeforeTheStart,  // player 2 waiting for the host: the wait dialog's Disconnect by the pad's B
  kInGameMenuBeforeThePeer,   // player 2 started, the host's ready not heard yet: pause, and the menu's quit
};
class Leaving : public WithPad, public ::testing::WithParamInterface<Leave> {
 protected:
  // The host's side as far as its ship and sync state: what player 2 needs to start, but not its ready.
  void farSideSendsItsChoices() {
    peer_ = std::make_unique<nptest::MatchPeer>(
        1, [this](const uint8_t* b, std::size_t n) { far_.sendUnreliableData(b, n); },
        [this] {
          std::size_t n = 0;
          const uint8_t* block = far_.fetchRollbackPackets(&n);
          return nptest::splitRecords(block, n);
        });
    const auto ship = lobbyMessage(kLobbyCharacter, {1, 1});
    far_.sendReliableData(ship.data(), ship.size());
    std::vector<uint8_t> blob(NetplaySession::kSyncBlobSize);
    hosttest::onThread([&] {
      uint8_t* cursor = blob.data();
      GameManager::getEmulator()->writeSyncBlob(&cursor);
    });
    auto sync = lobbyMessage(kLobbySyncState);
    sync.insert(sync.end(), blob.begin(), blob.end());
    far_.sendReliableData(sync.data(), sync.size());
  }
};

TEST_P(Leaving, GoesToTheMainMenuWithNoWordOfALostConnection) {
  const Leave leave = GetParam();
  const bool playerOne = leave == Leave::kWaitDialogInPlay;
  ASSERT_TRUE(playerOne ? start("alice", "bob") : start("bob", "alice"));
  ASSERT_EQ(session()->getLocalPlayerNumber(), playerOne ? 1 : 2);
  userDefaultsSetBool(settings::kShowAlertView.name, false);
  openGameScreen();
  switch (leave) {
    case Leave::kWaitDialogInPlay: {
      farSideReady();
      ASSERT_TRUE(playing());
      const auto paused = lobbyMessage(kLobbyPeerPaused);
      far_.sendReliableData(paused.data(), paused.size());
      ASSERT_TRUE(play([&] { return kinds() == std::vector<AlertKind>{AlertKind::kWait}; }));
      waitOutAnswerDelay();
      key(SDLK_RETURN);
      break;
    }
    case Leave::kWaitDialogBeforeTheStart:
      ASSERT_TRUE(play([&] { return kinds() == std::vector<AlertKind>{AlertKind::kWait}; }));
      waitOutAnswerDelay();
      press(SDL_CONTROLLER_BUTTON_B);
      break;
    case Leave::kInGameMenuBeforeThePeer: {
      farSideSendsItsChoices();
      EmuScene* game = nullptr;
      ASSERT_TRUE(play([&] {
        game = runningLayer<EmuScene>();
        return game != nullptr && game->isStarted() && GameManager::getInstance()->getMode() == GameManager::kGame &&
               dialogs_->shown().empty();
      }));
      ASSERT_FALSE(session()->isPeerReady());
      key(SDLK_RETURN);
      ASSERT_TRUE(play([&] { return game->isMenuOpen(); }, 120));
      key(SDLK_UP);  // round to the last item, quit
      key(SDLK_CAPSLOCK);
      break;
    }
  }
  ASSERT_TRUE(play([] { return runningLayer<MainMenu>() != nullptr; }, 300));
  // The far side is told: a "quit" from the dialog, the connection's end from the menu.
  if (leave == Leave::kInGameMenuBeforeThePeer) {
    EXPECT_TRUE(play([&] { return farSink_.endedWithDialog.load() == 1; }, 300));
  } else {
    EXPECT_TRUE(play([&] { return farSink_.endedWithoutDialog.load() == 1; }, 300));
  }
  EXPECT_TRUE(play([&] { return !session()->hasSession() && !local_.isHostingOrConnected(); }, 300));
  // A dialog stays up until answered: none came.
  harness_.step(30);
  EXPECT_EQ(kinds(), std::vector<AlertKind>{});
  EXPECT_FALSE(userDefaultsGetBool(settings::kShowAlertView.name)) << "the screen was told the match failed";
  EXPECT_NE(runningLayer<MainMenu>(), nullptr);
  EXPECT_EQ(runningLayer<EmuScene>(), nullptr);
  EXPECT_EQ(GameManager::getInstance()->getMode(), GameManager::kIdle);
}

INSTANTIATE_TEST_SUITE_P(OwnChoice, Leaving,
                         ::testing::Values(Leave::kWaitDialogInPlay, Leave::kWaitDialogBeforeTheStart,
                                           Leave::kInGameMenuBeforeThePeer),
                         [](const ::testing::TestParamInfo<Leave>& info) {
                           switch (info.param) {
                             case Leave::kWaitDialogInPlay: return std::string("WaitDialogInPlay");
                             case Leave::kWaitDialogBeforeTheStart: return std::string("WaitDialogBeforeTheStart");
                             case Leave::kInGameMenuBeforeThePeer: return std::string("InGameMenuBeforeThePeer");
                           }
                           return std::string();
                         });

// The exit event during the match: back to the main menu, the transport disconnected and the session ended;
// the far side hears its connection close as a lost peer (its player is told).
TEST_F(GameScreen, TheExitEventLeavesForTheMainMenuAndDisconnects) {
  ASSERT_TRUE(start("alice", "bob"));
  openGameScreen();
  farSideReady();
  ASSERT_TRUE(playing());
  session()->postExit();
  ASSERT_TRUE(play([] { return runningLayer<MainMenu>() != nullptr; }, 120));
  ASSERT_TRUE(play([&] { return !session()->hasSession() && !local_.isMatched(); }, 120));
  EXPECT_TRUE(play([&] { return farSink_.endedWithDialog.load() == 1; }, 120));
  EXPECT_EQ(farSink_.endedWithoutDialog.load(), 0);
  EXPECT_TRUE(GameManager::getInstance()->isPaused());
  EXPECT_EQ(GameManager::getInstance()->getMode(), GameManager::kIdle);
}

// Player 2 waiting at the game screen loses the host before the host was ready: the lobby error takes the
// screen back to the main menu with the alert flag set, and the disconnect dialog tells why.
TEST_F(GameScreen, ALobbyErrorWhileWaitingGoesBackToTheMainMenu) {
  ASSERT_TRUE(start("bob", "alice"));
  ASSERT_EQ(session()->getLocalPlayerNumber(), 2);
  userDefaultsSetBool(settings::kShowAlertView.name, false);
  openGameScreen();
  ASSERT_TRUE(play([&] { return kinds() == std::vector<AlertKind>{AlertKind::kWait}; }));
  far_.disconnect(false);
  ASSERT_TRUE(play([] { return runningLayer<MainMenu>() != nullptr; }, 600));
  EXPECT_TRUE(userDefaultsGetBool(settings::kShowAlertView.name));
  EXPECT_EQ(kinds(), std::vector<AlertKind>{AlertKind::kDisconnect});
  EXPECT_FALSE(local_.isMatched());
  waitOutAnswerDelay();
  key(SDLK_ESCAPE);
  EXPECT_TRUE(dialogs_->shown().empty());
  EXPECT_TRUE(play([] { return runningLayer<MainMenu>() != nullptr; }, 120));
}

}  // namespace
