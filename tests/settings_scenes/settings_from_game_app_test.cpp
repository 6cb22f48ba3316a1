// The video options opened from the paused game on the real machine with the stand-in ROM set: the way back
// is a new game scene, paused, with the settings handed to the host (a program of its own: one boot per process).
#include "EmuEvents.h"
#include "EmuScene.h"
#include "InGameScenes.h"
#include "SGMenuItem.h"
#include "VideoOptions.h"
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

}  // namespace
}  // namespace settings_test
