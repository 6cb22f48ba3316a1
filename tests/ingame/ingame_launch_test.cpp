// The application's launch into a single-player arcade game, in-process through the harness: the real
// machine with the stand-in ROM set, the game scene on screen, and an orderly end.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AppBridge.h"
#include "EmuEvents.h"
#include "EmuScene.h"
#include "GameManager.h"
#include "HostLink.h"
#include "InGameScenes.h"
#include "NetplaySession.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGScene.h"
#include "app_harness.h"
#include "title_hooks.h"

namespace {

using corvane::apptest::AppHarness;

EmuScene* runningEmuScene() {
  sg2d::SGScene* scene = sg2d::SGDirector::sharedDirector()->getRunningScene();
  if (scene == nullptr || scene->getChildren() == nullptr) return nullptr;
  for (unsigned i = 0; i < scene->getChildren()->count(); ++i)
    if (auto* layer = dynamic_cast<EmuScene*>(static_cast<sg2d::SGNode*>(scene->getChildren()->objectAtIndex(i))))
      return layer;
  return nullptr;
}

TEST(InGameLaunch, TheApplicationOpensASinglePlayerArcadeGame) {
  AppHarness harness;
  installGameManagerHostLink();
  InGameScenes::install();
  AppHarness::Options options;
  options.firstScene = [] {
    installGameManagerTitleHooks(*GameManager::getInstance());
    return InGameScenes::startSinglePlayerArcade();
  };
  CORVANE_START_APP(harness, options);
  harness.step(5);
  EmuScene* layer = runningEmuScene();
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(GameManager::getInstance()->isBooted());
  EXPECT_TRUE(userDefaultsGetBool("isHighScoreEnabled"));
  EXPECT_EQ(getEmulatorEventHandler(), static_cast<EventHandler*>(layer));
  // The session holds the arcade game's choices: the first stage, the first ship, a difficulty.
  NetplaySession* session = NetplaySession::getInstance();
  EXPECT_EQ(session->getStage(), 0);
  EXPECT_EQ(session->getCharacterChoice(1), 0);
  EXPECT_EQ(session->getDifficulty(), 1);
  EXPECT_FALSE(session->hasSession());
  EXPECT_EQ(harness.finish(), 0);
  installEmulationHostLink({});
}

}  // namespace
