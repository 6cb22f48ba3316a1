// The main menu's other ways after a visit to the two-player lobby, through the real menus and the real match
// maker: main menu, lobby, matching, Cancel, back, then single player or the settings. The mode screen and the
// session it is made with are single-player on the very first entry, and so is the layout editor.
#include <gtest/gtest.h>

#include <memory>

#include "EmuCommands.h"
#include "GameManager.h"
#include "KelMenu.h"
#include "KeyConfiguration.h"
#include "MainMenu.h"
#include "MatchMakerScreen.h"
#include "MenuScenes.h"
#include "MultiplayerLobby.h"
#include "NetplayDialogs.h"
#include "NewSelectMode.h"
#include "SGLabelTTF.h"
#include "SGMenuItem.h"
#include "Settings.h"
#include "SettingsScenes.h"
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

  // Launched on the main menu, to the lobby; matching opens the match maker, whose Cancel ends it; back to
  // the main menu with what the visit left behind: the two-player mode, and no touch-control kind chosen yet.
  void visitLobby() {
    dialogs_ = std::make_unique<NetplayDialogs>(&transport_);
    transport_.setDialogs(dialogs_.get());
    installMatchTransport(&transport_);
    started_ = menutest::startApp(harness_, [] {
      if (!menutest::bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
      SettingsScenes::install();
      return SceneFactory::createScene(kSceneMainMenu);
    });
    if (!started_) GTEST_SKIP() << "no window";
    ASSERT_TRUE(stepUntil(harness_, [] { return runningLayer<MainMenu>() != nullptr; }, 60));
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
    ASSERT_TRUE(isMultiplayerGame());
    ASSERT_EQ(userDefaultsGetIntOr(settings::kTouchControlState.name, -1), -1);
  }

  FixedIdTransport transport_{1};
  std::unique_ptr<NetplayDialogs> dialogs_;
};

TEST_F(LobbyVisit, TheSinglePlayerPathIsSinglePlayerOnItsFirstEntry) {
  visitLobby();
  if (!started_ || HasFatalFailure()) return;
  // The mode as it stands when the main menu makes the mode screen.
  bool made = false, multiplayerAtMaking = true;
  MenuScenes::setSelectModeScreen([&] {
    made = true;
    multiplayerAtMaking = isMultiplayerGame();
    return NewSelectMode::scene();
  });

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

// The layout editor opened from the main menu after the visit: single-player play, so switching between the
// touch and the pad view changes neither the stored touch-control kind (whose default decides the next game's
// touch controls) nor the host's touch mode.
TEST_F(LobbyVisit, TheLayoutEditorFromTheSettingsIsSinglePlayer) {
  visitLobby();
  if (!started_ || HasFatalFailure()) return;
  const int hostTouchMode = GameManager::getInstance()->getTouchControlMode();

  open(MainMenu::kSettings);
  Settings* settings = nullptr;
  ASSERT_TRUE(stepUntil(harness_, [&] { return (settings = runningLayer<Settings>()) != nullptr; }, 60));
  EXPECT_FALSE(isMultiplayerGame());
  harness_.step(2);
  // The key configuration entry: the first tap describes it, the second opens it.
  auto* keys = static_cast<sg2d::SGNode*>(settings->getMenu()->getChildren()->objectAtIndex(1));
  tapNode(harness_, keys);
  tapNode(harness_, keys);
  KeyConfiguration* editor = nullptr;
  ASSERT_TRUE(stepUntil(harness_, [&] { return (editor = runningLayer<KeyConfiguration>()) != nullptr; }, 60));
  EXPECT_FALSE(isMultiplayerGame());
  ASSERT_TRUE(editor->isModeButtonShown());
  ASSERT_TRUE(editor->isTouchView());
  harness_.step(2);
  tapNode(harness_, editor->getModeButton());
  ASSERT_FALSE(editor->isTouchView()) << "the pad view";
  EXPECT_EQ(userDefaultsGetIntOr(settings::kTouchControlState.name, -1), -1);
  EXPECT_EQ(GameManager::getInstance()->getTouchControlMode(), hostTouchMode);
  EXPECT_FALSE(isMultiplayerGame());
}

}  // namespace
