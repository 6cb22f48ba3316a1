// The single-player path after a visit to the two-player lobby, through the real menus and the real match maker:
// main menu, lobby, matching, Cancel, back, single player. The mode screen and the session it is made with
// are single-player on the very first entry.
#include <gtest/gtest.h>

#include <memory>

#include "EmuCommands.h"
#include "MainMenu.h"
#include "MatchMakerScreen.h"
#include "MenuScenes.h"
#include "MultiplayerLobby.h"
#include "NetplayDialogs.h"
#include "NewSelectMode.h"
#include "SGLabelTTF.h"
#include "SGMenuItem.h"
#include "StringsLoader.h"
#include "fixed_id_transport.h"
#include "match_bridge.h"
#include "menu_flow_support.h"
#include "settings_keys.h"

namespace {

using menutest::runningLayer;
using menutest::stepUntil;
using menutest::tapNode;

class LobbyVisit : public menutest::AppTest {
 protected:
  void TearDown() override {
    if (started_) {
      dialogs_->clear();
      EXPECT_EQ(harness_.finish(), 0);
      started_ = false;
    }
    installMatchTransport(nullptr);
    transport_.setDialogs(nullptr);
    MenuScenes::setSelectModeScreen([] { return NewSelectMode::scene(); });
    installEmulationHostLink({});
  }

  // An entry of the main menu opened: its first tap selects it, the second opens it.
  void open(int entry) {
    MainMenu* menu = runningLayer<MainMenu>();
    ASSERT_NE(menu, nullptr);
    tapNode(harness_, menu->getEntry(entry));
    harness_.step(8);  // the entry's zoom
    ASSERT_EQ(runningLayer<MainMenu>(), menu);
    tapNode(harness_, menu->getEntry(entry));
  }

  FixedIdTransport transport_{1};
  std::unique_ptr<NetplayDialogs> dialogs_;
};

TEST_F(LobbyVisit, TheSinglePlayerPathIsSinglePlayerOnItsFirstEntry) {
  dialogs_ = std::make_unique<NetplayDialogs>(&transport_);
  transport_.setDialogs(dialogs_.get());
  installMatchTransport(&transport_);
  started_ = menutest::startApp(harness_, [] {
    if (!menutest::bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
    return SceneFactory::createScene(kSceneMainMenu);
  });
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_TRUE(stepUntil(harness_, [] { return runningLayer<MainMenu>() != nullptr; }, 60));
  // The mode as it stands when the main menu makes the mode screen.
  bool made = false, multiplayerAtMaking = true;
  MenuScenes::setSelectModeScreen([&] {
    made = true;
    multiplayerAtMaking = isMultiplayerGame();
    return NewSelectMode::scene();
  });

  // To the lobby; matching opens the match maker, whose Cancel ends it.
  open(MainMenu::kMultiplayer);
  MultiplayerLobby* lobby = nullptr;
  ASSERT_TRUE(stepUntil(harness_, [&] { return (lobby = runningLayer<MultiplayerLobby>()) != nullptr; }, 60));
  harness_.step(2);
  tapNode(harness_, lobby->matchingButton());
  ASSERT_TRUE(lobby->isMatching());
  ASSERT_TRUE(stepUntil(harness_, [&] { return dialogs_->matchMaker() != nullptr && isMultiplayerGame(); }, 600));
  harness_.step(2);
  tapNode(harness_, dialogs_->matchMaker()->cancelButton());
  ASSERT_TRUE(stepUntil(harness_, [&] { return !lobby->isMatching() && dialogs_->matchMaker() == nullptr; }, 600));
  menutest::tapPoint(harness_, menutest::backButtonPoint(lobby));
  ASSERT_TRUE(stepUntil(harness_, [] { return runningLayer<MainMenu>() != nullptr; }, 60));
  harness_.step(2);
  // What the visit left behind: the two-player mode, and no touch-control kind chosen yet.
  ASSERT_TRUE(isMultiplayerGame());
  ASSERT_EQ(userDefaultsGetIntOr(settings::kTouchControlState.name, -1), -1);

  open(MainMenu::kMainMission);
  NewSelectMode* mode = nullptr;
  ASSERT_TRUE(stepUntil(harness_, [&] { return (mode = runningLayer<NewSelectMode>()) != nullptr; }, 60));
  ASSERT_TRUE(made);
  EXPECT_FALSE(multiplayerAtMaking);
  EXPECT_FALSE(isMultiplayerGame());
  // Single-player play's touch kind when none is stored: fast touch.
  EXPECT_EQ(mode->getTouchControlKind(), 3);
  sg2d::SGLabelTTF* touch = NewSelectMode::labelOf(mode->element(NewSelectMode::kFocusTouch));
  ASSERT_NE(touch, nullptr);
  EXPECT_EQ(std::string(touch->getString()), StringsLoader::getInstance().getString("fast_touch"));
}

}  // namespace
