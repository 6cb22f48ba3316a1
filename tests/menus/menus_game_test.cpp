// A real game on the stand-in ROM set after the splash built the achievement list: clearing the first stage
// unlocks an achievement (the flag file's bit, the local service's report), the shots make a high score, and
// the game's end leads to the main menu (this build installs no achievements screen).
#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Achievement.h"
#include "EmuCommands.h"
#include "EmuScene.h"
#include "GameCenter.h"
#include "LocalGameService.h"
#include "MainMenu.h"
#include "SplashScreen.h"
#include "menus_test_support.h"
#include "save_data.h"

namespace menus_test {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MenusGame, AGameKeepsItsAchievementAndHighScore) {
  AppHarness h;
  CORVANE_START_APP(h, launchOptions());
  GameCenter::sharedInstance();  // as main makes it
  h.step(2);
  ASSERT_NE(onStage<SplashScreen>(), nullptr);
  ASSERT_EQ(Achievement::count(), Achievement::kCount) << "the splash builds the list";
  ASSERT_FALSE(flagFileTestBit(1, Achievement::kFlagFile));

  // The game with the session choices the arcade start makes (first stage, stored difficulty, first ship).
  sg2d::SGScene* game = InGameScenes::startSinglePlayerArcade();
  ASSERT_NE(game, nullptr);
  sg2d::SGDirector::sharedDirector()->replaceScene(game);
  // Fire in bursts (each shot scores) until the first stage is cleared: "stage 1 cleared" is entry 1.
  int frame = 0;
  auto fire = [&] {
    if (frame % 8 == 0) sg2d::sg_event_injection::pushKey(true, SDLK_CAPSLOCK);
    if (frame % 8 == 4) sg2d::sg_event_injection::pushKey(false, SDLK_CAPSLOCK);
    ++frame;
  };
  const std::string service = LocalGameService::defaultStorePath();
  ASSERT_TRUE(stepUntil(h,
                        [&] {
                          fire();
                          return flagFileTestBit(1, Achievement::kFlagFile) &&
                                 readFile(service).find("achievement CORVANE_002 100") != std::string::npos;
                        },
                        20000, 60, 4))
      << readFile(service);
  EXPECT_TRUE(Achievement::at(1)->isUnlocked());
  EXPECT_TRUE(Achievement::anyNew());
  ASSERT_NE(onStage<EmuScene>(), nullptr);
  // Play on to the end of the seventh stage: the game's end leads to the main menu with the new high score.
  ASSERT_TRUE(stepUntil(h,
                        [&] {
                          fire();
                          return onStage<MainMenu>() != nullptr;
                        },
                        40000, 120, 4));
  sg2d::sg_event_injection::pushKey(false, SDLK_CAPSLOCK);
  const int score = userDefaultsGetInt("player1Score");
  EXPECT_GT(score, 0);
  EXPECT_TRUE(userDefaultsGetBool("isNewHighScore"));
  EXPECT_EQ(userDefaultsGetInt("newHighScore"), score);
  const int difficulty = getSessionDifficulty();
  EXPECT_EQ(scoreFileGet(difficulty, EmuScene::highScoreFile()), score);
  EXPECT_TRUE(userDefaultsGetBool("isFirstLaunch"));
  EXPECT_EQ(h.finish(), 0);
}

}  // namespace
}  // namespace menus_test
