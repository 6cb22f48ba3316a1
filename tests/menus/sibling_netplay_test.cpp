// The sibling family's character selection in a two-player game against a netplay-peer process over loopback:
// the peer hosts as player 1 and takes a slot; this side, the guest, cannot take it, marks with one tap and
// confirms with the second, and its character's use counter grows once when the game starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "EmuEvents.h"
#include "EmuScene.h"
#include "HFPlayerSelect.h"
#include "NetplaySession.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "match_transport.h"
#include "menu_flow_support.h"
#include "peer_fixture.h"
#include "settings_keys.h"

namespace {

using menutest::runningLayer;
using menutest::stepUntil;
using menutest::tapNode;

// Takes the connection event while no screen is on stage: which player this side became.
struct ConnectWatch : EmulatorHandler {
  void emuConnect(const char*, int playerNumber) override { player = playerNumber; }
  const char* getHandlerName() override { return "ConnectWatch"; }
  int player = 0;
};

class SiblingNetplay : public menutest::PeerTest {
 protected:
  SiblingNetplay() : PeerTest("corvane_hfsel") {}

  void TearDown() override {
    clearEmulatorEventHandler(&watch_);
    PeerTest::TearDown();
    setMultiplayerGame(false);
  }

  ConnectWatch watch_;
};

TEST_F(SiblingNetplay, ThePeersSlotCannotBeTakenOneTapMarksTheSecondConfirms) {
  constexpr int kPeerSlot = 1, kOurSlot = 3;
  startHostPeer({"--ship", std::to_string(kPeerSlot), "--timeout", "90"});
  // The larger identifier of the two is player 2.
  transport_ = std::make_unique<FixedIdTransport>(0x7FFFFFFF);
  if (!launch(transport_.get(), [] { return sg2d::SGScene::create(); })) GTEST_SKIP() << "no window";
  ASSERT_TRUE(waitForHostPort()) << peer_->log();

  // Join as the guest, as the lobby does.
  setEmulatorEventHandler(&watch_);
  pushEmuCommand(new EmulatorStartGuestMultiPlayerCmd);
  std::string error;
  ASSERT_TRUE(transport_->join(hostAddress(), &error)) << error;
  NetplaySession* session = NetplaySession::getInstance();
  ASSERT_TRUE(stepUntil(harness_, [&] { return watch_.player == 2 && session->getCharacterChoice(1) == kPeerSlot; },
                        3000))
      << peer_->log();
  clearEmulatorEventHandler(&watch_);
  ASSERT_TRUE(isMultiplayerGame());
  userDefaultsSetBool(settings::kIsFirstPlayer.name, false);

  sg2d::SGDirector::sharedDirector()->replaceScene(HFPlayerSelect::scene());
  HFPlayerSelect* characters = nullptr;
  ASSERT_TRUE(stepUntil(harness_, [&] { return (characters = runningLayer<HFPlayerSelect>()) != nullptr; }, 300));
  const float H = characters->getBackgroundHeight();
  // The peer's character slides in over its slot and its marker (player 1's) shows there.
  ASSERT_TRUE(stepUntil(harness_, [&] { return characters->slide(kPeerSlot)->getPosition().y == H / 2.2f; }, 120));
  EXPECT_TRUE(characters->marker(1)->isVisible());
  EXPECT_FLOAT_EQ(characters->marker(1)->getPosition().x, characters->slotItem(kPeerSlot)->getPosition().x);
  EXPECT_EQ(characters->getStoredPeerChoice(), kPeerSlot);
  EXPECT_EQ(runningLayer<HFPlayerSelect>(), characters) << "the peer's choice alone started the game";

  // The peer's slot is not to be had, neither by a tap nor by a second one.
  tapNode(harness_, characters->slotItem(kPeerSlot));
  tapNode(harness_, characters->slotItem(kPeerSlot));
  EXPECT_FALSE(characters->isMarked(kPeerSlot));
  EXPECT_EQ(characters->getLocalChoice(), -1);
  EXPECT_FALSE(characters->marker(2)->isVisible());
  EXPECT_EQ(session->getCharacterChoice(2), -1);

  // One tap marks: player 2's marker moves there; the guest has no start button; nothing is sent yet.
  tapNode(harness_, characters->slotItem(kOurSlot));
  EXPECT_TRUE(characters->isMarked(kOurSlot));
  EXPECT_FALSE(characters->isConfirmed());
  EXPECT_TRUE(characters->marker(2)->isVisible());
  EXPECT_FLOAT_EQ(characters->marker(2)->getPosition().x, characters->slotItem(kOurSlot)->getPosition().x);
  EXPECT_FALSE(characters->startButton()->isVisible());
  harness_.step(40);
  EXPECT_EQ(session->getCharacterChoice(2), -1);
  ASSERT_EQ(runningLayer<HFPlayerSelect>(), characters);

  // The second tap confirms: the choice goes to the session, the character slides in and the game starts.
  const int before = userDefaultsGetInt(HFPlayerSelect::useCounterKey(kOurSlot));
  tapNode(harness_, characters->slotItem(kOurSlot));
  EXPECT_TRUE(characters->isConfirmed());
  EXPECT_EQ(session->getCharacterChoice(2), kOurSlot);
  ASSERT_TRUE(stepUntil(harness_, [] { return runningLayer<EmuScene>() != nullptr; }, 600)) << peer_->log();
  EXPECT_EQ(userDefaultsGetInt(HFPlayerSelect::useCounterKey(kOurSlot)), before + 1);
  EXPECT_EQ(userDefaultsGetInt(HFPlayerSelect::useCounterKey(kPeerSlot)), 0);
  harness_.step(30);
  EXPECT_EQ(userDefaultsGetInt(HFPlayerSelect::useCounterKey(kOurSlot)), before + 1);
}

}  // namespace
