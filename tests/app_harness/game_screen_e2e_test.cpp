// The game screen end to end: an SDL window (offscreen video driver, dummy audio), the real machine
// booted with the stand-in ROM set on the emulation thread, the game layer added to the running scene
// by the application bridge, frames on screen, the pause key, and an orderly end.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "GameManager.h"
#include "HostLink.h"
#include "KeyBindings.h"
#include "SGDirector.h"
#include "SGGameLayer.h"
#include "SGKeyDispatchers.h"
#include "SGScene.h"
#include "SceneFactory.h"
#include "app_harness.h"
#include "platform_profile.h"

namespace corvane::apptest {
namespace {

TEST(GameScreenEndToEnd, TheMachinesFramesShowAndClosingJoinsTheThread) {
  PlatformProfile::getInstance().setAppId(2);
  PlatformProfile::getInstance().setTitleId(2);
  installGameManagerHostLink();
  AppHarness harness;
  AppHarness::Options options;
  options.width = 480;
  options.height = 320;
  options.firstScene = [] { return sg2d::SGScene::create(); };
  CORVANE_START_APP(harness, options);
  harness.step(2);  // the first scene runs
  ASSERT_TRUE(SceneFactory::bootTitleRomSet()) << GameManager::getInstance()->getLastBootError();
  GameManager* gm = GameManager::getInstance();
  postEmulatorStartSinglePlayerCmd();
  postEmulatorStartLevelCmd();

  AppBridge::enterGameScreen();
  sg2d::SGScene* scene = sg2d::SGDirector::sharedDirector()->getRunningScene();
  ASSERT_NE(scene, nullptr);
  auto* layer = dynamic_cast<SGGameLayer*>(scene->getChildByTag(AppBridge::kGameLayerTag));
  ASSERT_NE(layer, nullptr);

  // Frames come from the emulation thread, paced by the audio ring.
  for (int i = 0; i < 200 && layer->getUploadCount() < 30; ++i) {
    harness.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(layer->getUploadCount(), 30);
  EXPECT_FALSE(gm->isPaused());
  // The picture holds what the machine drew: not all of it is black.
  int lit = 0;
  for (int y = 10; y < 320; y += 20)
    for (int x = 10; x < 480; x += 20) {
      const auto p = harness.pixel(x, y);
      if (p[0] + p[1] + p[2] > 30) ++lit;
    }
  EXPECT_GT(lit, 0);

  // The pause key: its release does nothing, its press pauses the game.
  const int pause = KeyBindings::getInstance().currentBindings(0, KeyBindings::kKindKeyboard).at(KeyBindings::kPause);
  auto* keys = sg2d::SGDirector::sharedDirector()->getKeyboardDispatcher();
  keys->dispatchKeyboardEvent(pause, false, nullptr);
  EXPECT_FALSE(gm->isPaused());
  keys->dispatchKeyboardEvent(pause, true, nullptr);
  EXPECT_TRUE(gm->isPaused());
  keys->dispatchKeyboardEvent(pause, false, nullptr);

  EXPECT_EQ(harness.finish(), 0);
  EXPECT_FALSE(gm->isThreadRunning());
  installEmulationHostLink({});
}

}  // namespace
}  // namespace corvane::apptest
