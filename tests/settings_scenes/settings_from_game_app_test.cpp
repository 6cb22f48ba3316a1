// The settings on the real machine with the stand-in ROM set (a program of its own: one boot per process): the
// video options opened from the paused game come back to a new game scene, paused, with the settings handed to
// the host; a reset of the settings leaves the touch controls on screen in the game.
#include <chrono>
#include <filesystem>
#include <thread>

#include "EmuCommands.h"
#include "EmuEvents.h"
#include "EmuScene.h"
#include "ControlsLayout.h"
#include "InGameScenes.h"
#include "KeyConfiguration.h"
#include "KelMenu.h"
#include "SGMenuItem.h"
#include "SGGameLayer.h"
#include "SGImage.h"
#include "Settings.h"
#include "VideoOptions.h"
#include "keyconfig_pictures.h"
#include "settings_app_support.h"
#include "title_hooks.h"

namespace settings_test {
namespace {

TEST_F(SettingsApp, VideoOptionsFromThePausedGameReturnToANewPausedGame) {
  InGameScenes::install();
  AppHarness::Options options;
  options.firstScene = [] {
    installGameManagerTitleHooks(*GameManager::getInstance());
    userDefaultsSetInt("filteringState", 2);
    userDefaultsSetInt("scanlinesID", 0);
    userDefaultsSetInt("aspectRatioState", 1);
    StringsLoader::getInstance().loadLanguage(1);
    return InGameScenes::startSinglePlayerArcade();
  };
  CORVANE_START_APP(harness, options);
  harness.step(5);
  EmuScene* game = running<EmuScene>();
  ASSERT_NE(game, nullptr);
  postEmulatorPauseEvent();
  harness.step(30);
  ASSERT_TRUE(game->isMenuOpen());
  // The pause menu's fourth item is the video options.
  for (int i = 0; i < 4; ++i) press(KeyBindings::kDown);
  ASSERT_EQ(game->getFocusIndex(), CommonEmuScene::kVideoOptions);
  press(KeyBindings::kA);
  harness.step(3);
  VideoOptions* video = running<VideoOptions>();
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(userDefaultsGetBool("comeFromEmuScene"));

  tap(video->getButton(0));  // full screen
  tap(video->getButton(1));  // filtering off
  tap(video->getButton(2));  // scanlines at 50 %
  tap(video->getBackButton());
  harness.step(3);
  EmuScene* again = running<EmuScene>();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isMenuOpen()) << "the game comes back paused, on its menu";
  EXPECT_FALSE(userDefaultsGetBool("comeFromEmuScene"));
  EXPECT_TRUE(userDefaultsGetBool("comeFromVideoOptions"));
  EXPECT_FALSE(userDefaultsGetBool("pauseGame")) << "the game scene consumes the flag";
  GameManager* host = GameManager::getInstance();
  EXPECT_EQ(host->getAspectRatioMode(), 2);
  EXPECT_FALSE(host->isFilteringEnabled());
  EXPECT_EQ(host->getScanlineMode(), 1);
  EXPECT_EQ(harness.finish(), 0);
  installEmulationHostLink({});
}

// A two-player game keeps its mode through the pause menu's layout editor: switching to the pad view there is
// the game's touch-control choice (stored, and handed to the host), and the game comes back two-player.
TEST_F(SettingsApp, TheLayoutEditorFromAPausedTwoPlayerGameKeepsTheMode) {
  InGameScenes::install();
  START_WITH(
      [] {
        installGameManagerTitleHooks(*GameManager::getInstance());
        sg2d::SGScene* game = InGameScenes::startSinglePlayerArcade();
        setMultiplayerGame(true);  // the game as a match plays it
        return game;
      },
      {{"touchControlState", 2}});
  EmuScene* game = running<EmuScene>();
  ASSERT_NE(game, nullptr);
  postEmulatorPauseEvent();
  harness.step(30);
  ASSERT_TRUE(game->isMenuOpen());
  for (int i = 0; i < 3; ++i) press(KeyBindings::kDown);
  ASSERT_EQ(game->getFocusIndex(), CommonEmuScene::kKeyConfiguration);
  press(KeyBindings::kA);
  harness.step(3);
  KeyConfiguration* editor = running<KeyConfiguration>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(isMultiplayerGame());
  ASSERT_TRUE(editor->isModeButtonShown()) << "a two-player game";
  ASSERT_TRUE(editor->isTouchView());
  tap(editor->getModeButton());
  EXPECT_FALSE(editor->isTouchView());
  EXPECT_EQ(userDefaultsGetInt("touchControlState"), 1) << "pad control";
  EXPECT_EQ(GameManager::getInstance()->getTouchControlMode(), 2);
  tap(editor->getBackButton());
  harness.step(3);
  EXPECT_NE(running<EmuScene>(), nullptr);
  EXPECT_TRUE(isMultiplayerGame());
  setMultiplayerGame(false);
  EXPECT_EQ(harness.finish(), 0);
  installEmulationHostLink({});
}

// References edited out of range ("OriginalOpacity" -5, "OriginalSizePercent" 0): after the settings menu's
// reset a game in pad mode still draws its controls.
TEST_F(SettingsApp, AfterAResetWithReferencesOutOfRangeTheGameShowsItsControls) {
  InGameScenes::install();
  // A bundle of the test's own (the build's files linked) with one control, "a": white and black stripes, 8 texels
  // each, in its default cell. The reset copies the default layout into the one the game draws.
  namespace fs = std::filesystem;
  const fs::path bundle = harness.root() / "bundle";
  fs::create_directories(bundle);
  for (const auto& entry : fs::directory_iterator(CORVANE_BUNDLE_DIR))
    fs::create_symlink(entry.path(), bundle / entry.path().filename());
  std::vector<std::uint8_t> rgba(64 * 32 * 4);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const std::uint8_t v = (x / 8) % 2 == 0 ? 255 : 0;
      std::uint8_t* p = &rgba[(y * 64 + x) * 4];
      p[0] = p[1] = p[2] = v, p[3] = 255;
    }
  sg2d::SGImage* image = new sg2d::SGImage();
  ASSERT_TRUE(image->initWithImageData(rgba.data(), int(rgba.size()), sg2d::SGImage::kImageFormatRawData, 64, 32));
  ASSERT_TRUE(image->saveToFile((bundle / "stripes.png").c_str(), false));
  image->release();
  const LayoutRect a{200, 120, 80, 80};
  ControlsLayout layout;
  ControlsLayoutItem item;
  item.name = "a";
  item.dstRect = item.maxRect = a;
  item.states["default"] = ControlsLayoutState{"stripes.png", LayoutRect{0, 0, 32, 32}};
  layout.getItems()["a"] = item;

  AppHarness::Options options;
  options.bundleDir = bundle.string();
  options.firstScene = [layout] {
    installGameManagerTitleHooks(*GameManager::getInstance());
    userDefaultsSetInt("touchControlState", 1);  // the pad
    userDefaultsSetFloat("OriginalOpacity", -5.f);
    userDefaultsSetInt("OriginalSizePercent", 0);
    StringsLoader::getInstance().loadLanguage(1);
    GameManager::getInstance()->getDefaultLayout() = layout;
    return SceneFactory::createScene(kSceneSettings);
  };
  CORVANE_START_APP(harness, options);
  harness.step(3);
  Settings* settings = running<Settings>();
  ASSERT_NE(settings, nullptr);
  // The reset button: the first tap describes it, the second resets.
  auto* reset = static_cast<sg2d::SGMenuItem*>(settings->getMenu()->getChildren()->objectAtIndex(4));
  tap(reset);
  tap(reset);
  harness.step(2);
  GameManager* host = GameManager::getInstance();
  ASSERT_EQ(host->getCustomLayout().getItems(), layout.getItems());
  EXPECT_EQ(userDefaultsGetInt("ControlsSizePercent"), 100);

  sg2d::SGDirector::sharedDirector()->replaceScene(InGameScenes::startSinglePlayerArcade());
  SGGameLayer* game = nullptr;
  for (int i = 0; i < 300 && (game == nullptr || game->getUploadCount() < 30); ++i) {
    harness.step();
    sg2d::SGScene* scene = runningScene();
    game = scene ? dynamic_cast<SGGameLayer*>(scene->getChildByTag(AppBridge::kGameLayerTag)) : nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(game, nullptr);
  ASSERT_GE(game->getUploadCount(), 30) << "the machine's frames are coming";
  ASSERT_EQ(host->getTouchControlMode(), 2);
  ASSERT_FALSE(host->isKeysInUse());
  keepPicture("game_after_reset");
  // Over whatever the game shows, the white stripes at half opacity are light and the black ones dark: the
  // middle of each 20-pixel stripe, a little inside the control's top and bottom.
  const int winH = int(sg2d::SGDirector::sharedDirector()->getWinSize().height);
  const std::vector<std::uint8_t> px = readBack(a.x, winH - (a.y + a.h), a.w, a.h);
  ASSERT_EQ(px.size(), size_t(a.w) * a.h * 4);
  int wrong = 0;
  for (int y = 6; y < a.h - 6; ++y)
    for (int x = 0; x < a.w; ++x) {
      if (x % 20 < 5 || x % 20 > 14) continue;
      const bool white = (x / 20) % 2 == 0;
      for (int c = 0; c < 3; ++c) {
        const int v = px[(size_t(y) * a.w + x) * 4 + c];
        wrong += white ? v < 120 : v > 135;
      }
    }
  EXPECT_EQ(wrong, 0) << "the control is not drawn at half opacity";
  EXPECT_FLOAT_EQ(host->getControlsOpacity(), 0.5f);
  EXPECT_EQ(harness.finish(), 0);
  installEmulationHostLink({});
}

}  // namespace
}  // namespace settings_test
