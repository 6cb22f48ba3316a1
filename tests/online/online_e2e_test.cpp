// From a real game over to the score screen: the application launched in-process through the harness, the real
// machine with the stand-in ROM set playing its last stage while the fire key scores, the game over, the
// high-score check, the achievements screen in its score mode, and the score kept by the local service.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "AchievementsScreen.h"
#include "AppBridge.h"
#include "EmuCommands.h"
#include "EmuScene.h"
#include "GameManager.h"
#include "HostLink.h"
#include "InGameScenes.h"
#include "KeyBindings.h"
#include "LocalGameService.h"
#include "OnlineScenes.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGFileKeeper.h"
#include "SGKeyDispatchers.h"
#include "SGLabelTTF.h"
#include "SGScene.h"
#include "SceneFactory.h"
#include "SocialManager.h"
#include "app_harness.h"
#include "match_bridge.h"
#include "title_hooks.h"

namespace {

using corvane::apptest::AppHarness;

template <class T>
T* runningLayer() {
  sg2d::SGScene* scene = sg2d::SGDirector::sharedDirector()->getRunningScene();
  if (scene == nullptr || scene->getChildren() == nullptr) return nullptr;
  for (unsigned i = 0; i < scene->getChildren()->count(); ++i)
    if (auto* layer = dynamic_cast<T*>(static_cast<sg2d::SGNode*>(scene->getChildren()->objectAtIndex(i))))
      return layer;
  return nullptr;
}

TEST(OnlineEndToEnd, ANewHighScoreAtTheGameOverOpensTheScoreScreenAndTheServiceKeepsIt) {
  AppHarness harness;
  installGameManagerHostLink();
  InGameScenes::install();
  OnlineScenes::install();
  AppHarness::Options options;
  options.firstScene = [] {
    installGameManagerTitleHooks(*GameManager::getInstance());
    if (!SceneFactory::bootTitleRomSet()) return static_cast<sg2d::SGScene*>(nullptr);
    // An arcade game on the last stage, so the game over comes after one stage.
    postEmulatorStartSinglePlayerCmd();
    userDefaultsSetBool("isHighScoreEnabled", true);
    postEmulatorStageSelectCmd(6);
    postEmulatorSetDifficultyCmd(1);
    postEmulatorCharacterSelectCmd(0, true, false, 1);
    return SceneFactory::createScene(kSceneGame);
  };
  CORVANE_START_APP(harness, options);
  harness.step(5);
  ASSERT_NE(runningLayer<EmuScene>(), nullptr);
  ASSERT_TRUE(GameManager::getInstance()->isBooted());

  // Play: the fire key now and then (each shot scores), until the score screen is up.
  auto* keys = sg2d::SGDirector::sharedDirector()->getKeyboardDispatcher();
  AchievementsScreen* screen = nullptr;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (int step = 0; screen == nullptr && std::chrono::steady_clock::now() < deadline; ++step) {
    if (step % 20 == 0 && runningLayer<EmuScene>() != nullptr) {
      const auto bindings = KeyBindings::getInstance().currentBindings(0, KeyBindings::kKindKeyboard);
      const auto fire = bindings.find(KeyBindings::kA);
      if (fire != bindings.end()) {
        keys->dispatchKeyboardEvent(fire->second, true, nullptr);
        harness.step();
        keys->dispatchKeyboardEvent(fire->second, false, nullptr);
      }
    }
    harness.step();
    runQueuedUiRequests();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    screen = runningLayer<AchievementsScreen>();
  }
  ASSERT_NE(screen, nullptr) << "no score screen after the game over";
  EXPECT_TRUE(screen->isHighScoreMode());
  const int score = userDefaultsGetInt("newHighScore");
  EXPECT_GT(score, 0);
  EXPECT_TRUE(userDefaultsGetBool("isNewHighScore"));
  EXPECT_NE(std::string(screen->scoreLabel()->getString()).find(std::to_string(score)), std::string::npos);

  // The report reaches the local service, which keeps it in Documents.
  const std::string board = SocialManager::leaderboardFor(2, 2, -1, false, getSessionDifficulty(), false).identifier;
  GameServiceStore store;
  const auto saveDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < saveDeadline) {
    harness.step();
    runQueuedUiRequests();
    // The report is saved on the file keeper's thread; the wait ends as soon as that is done.
    EXPECT_TRUE(sg2d::sgSaveEverything(corvane::apptest::kSaveWait));
    std::ifstream in(harness.documentsDir() / LocalGameService::kStoreFileName, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string s = bytes.str();
    std::string damage;
    if (GameServiceStore::salvage(reinterpret_cast<const uint8_t*>(s.data()), s.size(), store, damage) &&
        store.bestScores.count(board) != 0)
      break;
  }
  ASSERT_EQ(store.bestScores.count(board), 1u) << board;
  EXPECT_EQ(store.bestScores.at(board), score);
  EXPECT_EQ(harness.finish(), 0);
  installEmulationHostLink({});
}

}  // namespace
