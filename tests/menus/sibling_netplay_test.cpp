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
#include "peer_process.h"
#include "settings_keys.h"

namespace {

using corvane::apptest::AppHarness;
using menutest::runningLayer;
using menutest::stepUntil;
using menutest::tapNode;
using netplay_peer::Peer;
namespace fs = std::filesystem;

// The real transport with a chosen identifier: the larger one of the two is player 2.
class FixedIdTransport : public match::NewMultiGameCenter {
 public:
  explicit FixedIdTransport(uint32_t id) { peerId_ = id; }
};

// Takes the connection event while no screen is on stage: which player this side became.
struct ConnectWatch : EmulatorHandler {
  void emuConnect(const char*, int playerNumber) override { player = playerNumber; }
  const char* getHandlerName() override { return "ConnectWatch"; }
  int player = 0;
};

class SiblingNetplay : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("corvane_hfsel_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    clearEmulatorEventHandler(&watch_);
    peer_.reset();
    if (started_) {
      EXPECT_EQ(harness_.finish(), 0);
    }
    installMatchTransport(nullptr);
    installEmulationHostLink({});
    setMultiplayerGame(false);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path dir_;
  AppHarness harness_;
  bool started_ = false;
  std::unique_ptr<Peer> peer_;
  FixedIdTransport transport_{0x7FFFFFFF};  // outlives the application
  ConnectWatch watch_;
};

TEST_F(SiblingNetplay, ThePeersSlotCannotBeTakenOneTapMarksTheSecondConfirms) {
  constexpr int kPeerSlot = 1, kOurSlot = 3;
  const fs::path portFile = dir_ / "port";
  peer_ = std::make_unique<Peer>(dir_, "host",
                                 std::vector<std::string>{"--host", "0", "--port-file", portFile.string(), "--ship",
                                                          std::to_string(kPeerSlot), "--timeout", "90"});
  installMatchTransport(&transport_);
  started_ = menutest::startApp(harness_, [] {
    if (!menutest::bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
    return sg2d::SGScene::create();
  });
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_TRUE(stepUntil(harness_, [&] { return !netplay_peer::readText(portFile).empty(); }, 3000)) << peer_->log();

  // Join as the guest, as the lobby does.
  setEmulatorEventHandler(&watch_);
  pushEmuCommand(new EmulatorStartGuestMultiPlayerCmd);
  std::string error;
  ASSERT_TRUE(transport_.join("127.0.0.1:" + std::to_string(std::stoi(netplay_peer::readText(portFile))), &error))
      << error;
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
