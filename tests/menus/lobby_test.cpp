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
#include "SGSprite.h"
#include "SelectMode.h"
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

}  // namespace
