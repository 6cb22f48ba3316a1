// The two-player lobby in the application against a netplay-peer process over loopback: back is refused
// while matching and works again after a lobby error; once connected, player 1 goes to the mode selection
// and player 2 to the ship selection. The match-maker screen that asks to host or join is not part of the
// lobby: the tests ask the transport directly, as that screen will.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <SDL_keycode.h>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "EmuEvents.h"
#include "GameManager.h"
#include "HostLink.h"
#include "InGameScenes.h"
#include "MainMenu.h"
#include "MenuScenes.h"
#include "MultiplayerLobby.h"
#include "NetplaySession.h"
#include "PlayerSelect.h"
#include "SGMenuItem.h"
#include "SGLabelTTF.h"
#include "SGSprite.h"
#include "SelectMode.h"
#include "StringsLoader.h"
#include "match_transport.h"
#include "menu_flow_support.h"
#include "peer_fixture.h"
#include "peer_process.h"
#include "settings_keys.h"
#include "title_hooks.h"

namespace {

using menutest::runningLayer;
using menutest::stepUntil;
using menutest::tapNode;
using netplay_peer::Peer;

class Lobby : public menutest::PeerTest {
 protected:
  Lobby() : PeerTest("corvane_lobby") {}

  MultiplayerLobby* launch(match::NewMultiGameCenter* transport) {
    if (!PeerTest::launch(transport, [] { return SceneFactory::createScene(kSceneMultiplayerLobby); }))
      return nullptr;
    MultiplayerLobby* lobby = nullptr;
    stepUntil(harness_, [&] { return (lobby = runningLayer<MultiplayerLobby>()) != nullptr; }, 60);
    harness_.step(2);
    return lobby;
  }

  void tapBack(MultiplayerLobby* lobby) {
    menutest::tapPoint(harness_, menutest::backButtonPoint(lobby));
  }

  void escape() {
    sg2d::sg_event_injection::pushKey(true, SDLK_ESCAPE);
    sg2d::sg_event_injection::pushKey(false, SDLK_ESCAPE);
    harness_.step(2);
  }

  // Matching, with the lobby as the handler of the emulator's events.
  void startMatching(MultiplayerLobby* lobby) {
    tapNode(harness_, lobby->matchingButton());
    ASSERT_TRUE(lobby->isMatching());
    EXPECT_EQ(getEmulatorEventHandler(), static_cast<EventHandler*>(lobby));
  }
};

TEST_F(Lobby, BackIsRefusedWhileMatchingAndWorksAgainAfterALobbyError) {
  match::NewMultiGameCenter* transport = match::NewMultiGameCenter::sharedInstance();
  MultiplayerLobby* lobby = launch(transport);
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(lobby, nullptr);
  startMatching(lobby);
  tapBack(lobby);
  escape();
  harness_.step(10);
  EXPECT_EQ(runningLayer<MultiplayerLobby>(), lobby);
  EXPECT_TRUE(lobby->isMatching());
  // Joining where nobody listens fails: the lobby error ends matching.
  ASSERT_TRUE(transport->join("127.0.0.1:" + std::to_string(netplay_peer::closedLoopbackPort())));
  ASSERT_TRUE(stepUntil(harness_, [&] { return !lobby->isMatching(); }, 600));
  escape();
  EXPECT_TRUE(stepUntil(harness_, [] { return runningLayer<MainMenu>() != nullptr; }, 60));
  EXPECT_FALSE(userDefaultsGetBool(settings::kIsFirstLaunch.name));
}

// Keys: activate starts matching only once down has put the focus on the matching button; up takes it off.
TEST_F(Lobby, KeysStartMatchingOnlyFromTheFocusedButton) {
  MultiplayerLobby* lobby = launch(match::NewMultiGameCenter::sharedInstance());
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(lobby, nullptr);
  struct Step {
    SDL_Keycode key;
    int focus;
    bool matching;
  };
  const Step steps[] = {{SDLK_CAPSLOCK, 0, false}, {SDLK_DOWN, 1, false}, {SDLK_UP, 0, false},
                        {SDLK_CAPSLOCK, 0, false}, {SDLK_DOWN, 1, false}, {SDLK_CAPSLOCK, 1, true}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    sg2d::sg_event_injection::pushKey(true, steps[i].key);
    sg2d::sg_event_injection::pushKey(false, steps[i].key);
    harness_.step(2);
    EXPECT_EQ(lobby->getKeyFocus(), steps[i].focus);
    EXPECT_EQ(lobby->matchingButton()->isSelected(), steps[i].focus == 1);
    EXPECT_EQ(lobby->isMatching(), steps[i].matching);
    EXPECT_EQ(getEmulatorEventHandler() == static_cast<EventHandler*>(lobby), steps[i].matching);
  }
}

// The warning over the lobby says what matching does, in every language: a sentence about the network.
TEST_F(Lobby, TheWarningSaysMatchingLooksOverTheNetworkInEveryLanguage) {
  MultiplayerLobby* lobby = launch(match::NewMultiGameCenter::sharedInstance());
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(lobby, nullptr);
  const struct {
    int language;
    const char* network;
  } cases[] = {{1, "network"}, {2, "réseau"},   {3, "ネットワーク"}, {4, "网络"}, {5, "Netzwerk"},   {6, "rete"},
               {7, "red"},     {8, "rede"},     {9, "sieci"},       {10, "сети"}, {11, "네트워크"}};
  StringsLoader& strings = StringsLoader::getInstance();
  std::string english;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    strings.loadLanguage(c.language);
    ASSERT_EQ(strings.getLanguage(), c.language);
    // A new lobby, built in the language.
    MultiplayerLobby* before = lobby;
    sg2d::SGDirector::sharedDirector()->replaceScene(MultiplayerLobby::scene());
    ASSERT_TRUE(stepUntil(harness_, [&] {
      lobby = runningLayer<MultiplayerLobby>();
      return lobby != nullptr && lobby != before;
    }, 60));
    ASSERT_NE(lobby->warningLabel(), nullptr);
    const std::string shown = lobby->warningLabel()->getString();
    EXPECT_EQ(shown, strings.getString("warning_text"));
    EXPECT_NE(shown.find(c.network), std::string::npos) << shown;
    const bool sentence = shown.size() > 3 && (shown.back() == '.' || shown.compare(shown.size() - 3, 3, "。") == 0);
    EXPECT_TRUE(sentence) << shown;
    if (c.language == 1)
      english = shown;
    else
      EXPECT_NE(shown, english) << "not translated";
  }
}

TEST_F(Lobby, TheHostAsPlayerOneGoesToTheModeSelection) {
  transport_ = std::make_unique<FixedIdTransport>(1);
  FixedIdTransport& transport = *transport_;
  MultiplayerLobby* lobby = launch(&transport);
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(lobby, nullptr);
  startMatching(lobby);
  std::string error;
  ASSERT_TRUE(transport.host("127.0.0.1", 0, &error)) << error;
  peer_ = std::make_unique<Peer>(dir_, "guest",
                                 std::vector<std::string>{"--join", "127.0.0.1:" + std::to_string(transport.listeningPort()),
                                                          "--timeout", "60"});
  ASSERT_TRUE(stepUntil(harness_, [] { return runningLayer<SelectMode>() != nullptr; }, 3000)) << peer_->log();
  EXPECT_EQ(NetplaySession::getInstance()->getLocalPlayerNumber(), 1);
  EXPECT_TRUE(userDefaultsGetBool(settings::kIsFirstPlayer.name));
  EXPECT_TRUE(isMultiplayerGame());
}

TEST_F(Lobby, TheGuestAsPlayerTwoGoesToTheShipSelection) {
  transport_ = std::make_unique<FixedIdTransport>(0x7FFFFFFF);
  FixedIdTransport& transport = *transport_;
  MultiplayerLobby* lobby = launch(&transport);
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(lobby, nullptr);
  startHostPeer({"--timeout", "60"});
  ASSERT_TRUE(waitForHostPort()) << peer_->log();
  startMatching(lobby);
  std::string error;
  ASSERT_TRUE(transport.join(hostAddress(), &error)) << error;
  ASSERT_TRUE(stepUntil(harness_, [] { return runningLayer<PlayerSelect>() != nullptr; }, 3000)) << peer_->log();
  EXPECT_EQ(NetplaySession::getInstance()->getLocalPlayerNumber(), 2);
  EXPECT_FALSE(userDefaultsGetBool(settings::kIsFirstPlayer.name));
}

// The guest going back from the ship selection leaves the match by its own choice: straight to the main menu,
// with no dialog of a lost connection; the host is told the connection was lost.
TEST_F(Lobby, TheGuestLeavingTheShipSelectionGoesToTheMainMenuAndTheHostIsTold) {
  // Static: the transport outlives the test's body.
  static struct Alerts : match::MatchDialogs {
    void showAlert(match::AlertKind, const std::string&, const std::string& message, const std::string&) override {
      shown.push_back(message);
    }
    std::vector<std::string> shown;
  } alerts;
  transport_ = std::make_unique<FixedIdTransport>(0x7FFFFFFF);
  FixedIdTransport& transport = *transport_;
  transport.setDialogs(&alerts);
  MultiplayerLobby* lobby = launch(&transport);
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(lobby, nullptr);
  startHostPeer({"--timeout", "60"});
  ASSERT_TRUE(waitForHostPort()) << peer_->log();
  startMatching(lobby);
  std::string error;
  ASSERT_TRUE(transport.join(hostAddress(), &error)) << error;
  PlayerSelect* ships = nullptr;
  ASSERT_TRUE(stepUntil(harness_, [&] { return (ships = runningLayer<PlayerSelect>()) != nullptr && ships->isLoaded(); },
                        3000))
      << peer_->log();
  ASSERT_TRUE(NetplaySession::getInstance()->hasSession());
  menutest::tapPoint(harness_, menutest::backButtonPoint(ships));
  ASSERT_TRUE(stepUntil(harness_, [] { return runningLayer<MainMenu>() != nullptr; }, 600));
  EXPECT_TRUE(stepUntil(harness_, [&] { return peer_->logHas("title_disconnected"); }, 3000)) << peer_->log();
  EXPECT_FALSE(NetplaySession::getInstance()->hasSession());
  EXPECT_FALSE(transport.isHostingOrConnected());
  harness_.step(30);
  EXPECT_EQ(alerts.shown, std::vector<std::string>{});
  EXPECT_NE(runningLayer<MainMenu>(), nullptr);
  // Nothing is left waiting for the next screen that takes the emulator's events: no lobby error, no exit.
  struct NextScreen : EmulatorHandler {
    void emuExit() override { ++heard; }
    void emuLobbyError() override { ++heard; }
    int heard = 0;
  } next;
  setEmulatorEventHandler(&next);
  harness_.step(3);
  clearEmulatorEventHandler(&next);
  EXPECT_EQ(next.heard, 0);
}

}  // namespace
