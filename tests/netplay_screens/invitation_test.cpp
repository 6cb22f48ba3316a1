// Invitations reaching the application while a game runs on the stand-in ROM set: ignored until the player
// came through the start screen; then the game pauses and the match-maker screen's entry is called.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AppBridge.h"
#include "GameManager.h"
#include "InGameScenes.h"
#include "NetplayDialogs.h"
#include "SGSprite.h"
#include "emu_thread_call.h"
#include "match_transport.h"
#include "menu_flow_support.h"
#include "settings_keys.h"

namespace {

// The match-maker screen is another screen's business: here only whether its entry is called.
class LobbyCounting : public NetplayDialogs {
 public:
  using NetplayDialogs::NetplayDialogs;
  void showLobby() override { ++lobbies; }
  std::atomic<int> lobbies{0};
};

class Invitation : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_ = std::make_unique<LobbyCounting>(&transport_);
    transport_.setDialogs(dialogs_.get());
    transport_.setPlayerAuthenticated([] { return true; });
    installMatchTransport(&transport_);
    started_ = menutest::startApp(harness_, [] {
      if (!menutest::bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
      return InGameScenes::startSinglePlayerArcade();
    });
  }
  void TearDown() override {
    if (started_) {
      dialogs_->clear();
      EXPECT_EQ(harness_.finish(), 0);
    }
    installMatchTransport(nullptr);
    transport_.setDialogs(nullptr);
  }

  // An invitation accepted, delivered on another thread as a service would.
  void invite() {
    std::thread service([this] { transport_.playerDidAcceptInvite("carol"); });
    service.join();
  }

  corvane::apptest::AppHarness harness_;
  bool started_ = false;
  match::NewMultiGameCenter transport_;
  std::unique_ptr<LobbyCounting> dialogs_;
};

TEST_F(Invitation, PausesTheRunningGameAndOpensTheMatchMakerOnlyAfterTheStartScreen) {
  if (!started_) GTEST_SKIP() << "no window";
  GameManager* game = GameManager::getInstance();
  ASSERT_TRUE(menutest::stepUntil(harness_, [&] {
    return game->getMode() == GameManager::kGame && game->getFrameCounter() > 30;
  }, 3000));
  // The signed-in player's listener, registered the way the achievements service asks for it.
  MultiGameCenterBridge().initListener();
  harness_.step(2);
  ASSERT_TRUE(transport_.isListening());

  userDefaultsSetBool(settings::kArrivedInTTS.name, false);
  invite();
  harness_.step(10);
  EXPECT_FALSE(game->isPaused());
  EXPECT_EQ(game->getMode(), GameManager::kGame);
  EXPECT_EQ(dialogs_->lobbies.load(), 0);

  userDefaultsSetBool(settings::kArrivedInTTS.name, true);
  invite();
  EXPECT_EQ(dialogs_->lobbies.load(), 0) << "handled on the UI thread, at the next frame";
  ASSERT_TRUE(menutest::stepUntil(harness_, [&] { return dialogs_->lobbies.load() == 1; }, 10));
  EXPECT_TRUE(game->isPaused());
  // The pause takes hold at the end of a frame: once the emulation thread has answered, any frame it was
  // running when asked has ended. From then on the machine stands still while the invitation is answered.
  hosttest::onThread([] {});
  const int frame = game->getFrameCounter();
  harness_.step(20);
  EXPECT_EQ(game->getFrameCounter(), frame);
}

}  // namespace
