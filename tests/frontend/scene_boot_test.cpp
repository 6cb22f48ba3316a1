// Scene 1 boots the title's ROM set on the emulation thread before its screen: the real machine with the
// stand-in ROM set of the bundle. A program of its own, because it starts the emulation thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "EmuCommands.h"
#include "GameManager.h"
#include "SGFileKeeper.h"
#include "SGScene.h"
#include "SGUserDefault.h"
#include "SceneFactory.h"
#include "platform_profile.h"
#include "rom_path.h"

namespace {

class SceneBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/scene_boot_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    sg2d::SGUserDefault::setStoreFilePath(root_ + "/store.txt");
    PlatformProfile::getInstance().setAppId(2);
    PlatformProfile::getInstance().setTitleId(2);
    setBundleRomDir(nullptr);
  }
  void TearDown() override {
    SceneFactory::installScene(kSceneIntro, nullptr);
    setBundleRomDir(nullptr);
    sg2d::sgSaveEverything(std::chrono::seconds(30));  // a save in flight would put a file back as the folder goes
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::string root_;
};

TEST_F(SceneBoot, SceneOneBootsTheRomSetFirst) {
  // No intro screen installed: the set still boots, and the caller gets null and stays where it is.
  EXPECT_EQ(SceneFactory::createScene(kSceneIntro), nullptr);
  EXPECT_TRUE(GameManager::getInstance()->isBooted()) << GameManager::getInstance()->getLastBootError();
  EXPECT_TRUE(isRomSetBooted());

  // With the intro installed, its scene comes back once the boot has finished.
  bool bootedWhenMade = false;
  SceneFactory::installScene(kSceneIntro, [&] {
    bootedWhenMade = GameManager::getInstance()->isBooted();
    return sg2d::SGScene::create();
  });
  sg2d::SGScene* intro = SceneFactory::createScene(kSceneIntro);
  EXPECT_NE(intro, nullptr);
  EXPECT_TRUE(bootedWhenMade);
}

TEST_F(SceneBoot, ASetThatDoesNotBootGivesNoScene) {
  setBundleRomDir(root_.c_str());  // an empty folder: no ROM files
  bool made = false;
  SceneFactory::installScene(kSceneIntro, [&] {
    made = true;
    return sg2d::SGScene::create();
  });
  EXPECT_EQ(SceneFactory::createScene(kSceneIntro), nullptr);
  EXPECT_FALSE(made);
  EXPECT_FALSE(GameManager::getInstance()->isBooted());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  GameManager::getInstance()->stopEmulationThread();
  return result;
}
