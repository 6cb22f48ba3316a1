// The selection screens against unusual files: a bundle missing ship pictures, the progress file's unlock
// rule, a touch kind read back from the store, and a way back to a screen this build does not have.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppBridge.h"
#include "GameManager.h"
#include "HostLink.h"
#include "InGameScenes.h"
#include "MenuScenes.h"
#include "MissionSelect.h"
#include "NewSelectMode.h"
#include "PlayerSelect.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "StringsLoader.h"
#include "app_paths.h"
#include "menu_flow_support.h"
#include "SDL_keycode.h"
#include "settings_keys.h"

namespace {

using menutest::runningLayer;
using menutest::stepUntil;
using menutest::tapNode;
namespace fs = std::filesystem;

class SelectFixtures : public menutest::AppTest {
 protected:
  void TearDown() override {
    AppTest::TearDown();
    std::error_code ec;
    if (!bundle_.empty()) fs::remove_all(bundle_, ec);
  }

  bool launch(std::function<sg2d::SGScene*()> first, const std::string& bundle = {}, int width = 1280,
              int height = 720) {
    started_ = menutest::startApp(harness_, std::move(first), width, height, bundle);
    return started_;
  }

  // A copy of the built bundle without the named pictures.
  std::string bundleWithout(const std::vector<std::string>& pictures) {
    bundle_ = fs::temp_directory_path() / ("corvane_bundle_" + std::to_string(getpid()));
    fs::remove_all(bundle_);
    fs::copy(CORVANE_BUNDLE_DIR, bundle_, fs::copy_options::recursive);
    for (const std::string& p : pictures) EXPECT_TRUE(fs::remove(bundle_ / (p + ".png"))) << p;
    return bundle_.string();
  }

  fs::path bundle_;
};

TEST_F(SelectFixtures, MissingShipFramesAreLeftOutAndAShipWithoutFramesStaysStill) {
  std::vector<std::string> missing;
  for (int frame = 1; frame <= 31; frame += 3) missing.push_back("ship1_" + std::to_string(frame) + "_iphone");
  missing.push_back("ship2_4_iphone");
  missing.push_back("ship2_7_iphone");
  missing.push_back("ship3_1_iphone");  // the third ship's own picture as well
  missing.push_back("bg_perso3");       // and its portrait
  const std::string bundle = bundleWithout(missing);
  if (!launch([] { return PlayerSelect::scene(); }, bundle)) GTEST_SKIP() << "no window";
  PlayerSelect* ships = nullptr;
  ASSERT_TRUE(stepUntil(harness_, [&] { return (ships = runningLayer<PlayerSelect>()) && ships->isLoaded(); }, 300));
  EXPECT_EQ(ships->shipSprite(0)->numberOfRunningActions(), 0u);
  EXPECT_EQ(ships->shipSprite(1)->numberOfRunningActions(), 1u);
  EXPECT_EQ(ships->shipSprite(2)->numberOfRunningActions(), 1u);
  auto* probe = sg2d::SGSprite::createDefault();
  EXPECT_EQ(PlayerSelect::startShipAnimation(1, probe), 0);
  EXPECT_EQ(PlayerSelect::startShipAnimation(2, probe), 9);
  EXPECT_EQ(PlayerSelect::startShipAnimation(3, probe), 10);
  EXPECT_EQ(PlayerSelect::startShipAnimation(4, probe), 11);
  probe->stopAllActions();  // never on stage: nothing else ends its actions
  // The carousel goes past the ship without a picture and its missing portrait.
  for (int i = 0; i < 3; ++i) {
    tapNode(harness_, static_cast<sg2d::SGNode*>(ships->buttonMenu()->getChildren()->objectAtIndex(1)));
    ASSERT_TRUE(stepUntil(harness_, [&] { return !ships->isSwitching(); }, 60));
  }
  EXPECT_EQ(ships->getSelectedIndex(), 3);
  harness_.step(20);  // the animations run a while
}

TEST_F(SelectFixtures, TheHighestUnlockBitOpensTheStagesUpToIt) {
  if (!launch([] { return sg2d::SGScene::create(); })) GTEST_SKIP() << "no window";
  struct Case {
    std::uint32_t bits;
    int open;
  };
  const Case cases[] = {{0, 1}, {1u << 0 | 1u << 1, 1}, {1u << 2, 2}, {1u << 4, 4}, {1u << 2 | 1u << 6, 6},
                        {1u << 7, 7}, {0xFFu, 7}, {1u << 8, 1}};
  for (const Case& c : cases) {
    {
      // Replaced whole, as another copy of the game saves it: a rewrite in place within one tick of the file
      // system's clock looks like the file read before.
      const fs::path edit = harness_.documentsDir() / "edit";
      std::ofstream out(edit, std::ios::binary | std::ios::trunc);
      unsigned char bytes[16] = {};
      for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(c.bits >> (8 * i));
      out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
      out.close();
      fs::rename(edit, harness_.documentsDir() / MissionSelect::kUnlockFile);
    }
    EXPECT_EQ(MissionSelect::openStageCount(), c.open) << std::hex << c.bits;
  }
  // A file too short or absent: only the first stage.
  fs::resize_file(harness_.documentsDir() / MissionSelect::kUnlockFile, 3);
  EXPECT_EQ(MissionSelect::openStageCount(), 1);
  fs::remove(harness_.documentsDir() / MissionSelect::kUnlockFile);
  EXPECT_EQ(MissionSelect::openStageCount(), 1);
  EXPECT_EQ(StageEntry::lockedImage(2, "stage3"), "stage_locked");
  EXPECT_EQ(StageEntry::lockedImage(5, "stage3"), "stage3_locked");
  EXPECT_EQ(StageEntry::lockedImage(11, "stage3"), "stage3");
}

std::string labelText(sg2d::SGNode* item) { return NewSelectMode::labelOf(item)->getString(); }

TEST_F(SelectFixtures, TheStoredTouchKindIsShownAndEachTapStoresTheNext) {
  if (!launch([] {
        userDefaultsSetInt(settings::kTouchControlState.name, 1);
        userDefaultsSetBool(settings::kCheatedLeaderBoards.name, false);
        return NewSelectMode::scene();
      }))
    GTEST_SKIP() << "no window";
  NewSelectMode* mode = nullptr;
  ASSERT_TRUE(stepUntil(harness_, [&] { return (mode = runningLayer<NewSelectMode>()) != nullptr; }, 60));
  auto text = [](const char* key) { return StringsLoader::getInstance().getString(key); };
  sg2d::SGMenuItemSprite* box = mode->element(NewSelectMode::kFocusTouch);
  EXPECT_EQ(labelText(box), text("pad_control"));
  struct Step {
    int kind;
    const char* label;
    bool cheated;
    int gameMode;
  };
  const Step steps[] = {{2, "arcade_touch", false, 1}, {3, "fast_touch", true, 1}, {1, "pad_control", false, 2}};
  for (const Step& s : steps) {
    tapNode(harness_, box);
    EXPECT_EQ(userDefaultsGetInt(settings::kTouchControlState.name), s.kind);
    EXPECT_EQ(labelText(box), text(s.label));
    EXPECT_EQ(userDefaultsGetBool(settings::kCheatedLeaderBoards.name), s.cheated) << s.kind;
    EXPECT_EQ(GameManager::getInstance()->getTouchControlMode(), s.gameMode) << s.kind;
  }
  // A value out of range in the store reads as fast touch.
  userDefaultsSetInt(settings::kTouchControlState.name, 9);
  NewSelectMode* fresh = NewSelectMode::create();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->getTouchControlKind(), 3);
}

// When the picture is shown at another scale than 1, the screen's thirds and its back corner are those of the
// picture as shown, not of the window's points.
TEST_F(SelectFixtures, ShipTapsAreMeasuredInThePicturesUnits) {
  if (!launch([] { return PlayerSelect::scene(); }, {}, 960, 540)) GTEST_SKIP() << "no window";
  PlayerSelect* ships = nullptr;
  ASSERT_TRUE(stepUntil(harness_, [&] { return (ships = runningLayer<PlayerSelect>()) && ships->isLoaded(); }, 300));
  sg2d::SGSprite* picture = ships->getBackground();
  const float W = ships->getBackgroundWidth(), H = ships->getBackgroundHeight();
  // This window takes the bundle's smaller variant, drawn enlarged.
  ASSERT_GT(picture->getScale(), 1.f);
  // Between W / 3 window points and the picture's third as shown: inside the picture's first third only.
  const float third = picture->convertToWorldSpace(sg2d::SGPoint(W / 3, 0)).x;
  const float middle = picture->convertToWorldSpace(sg2d::SGPoint(0, H / 2)).y;
  menutest::tapPoint(harness_, sg2d::SGPoint((third + W / 3) / 2, middle));
  EXPECT_EQ(ships->getSelectedIndex(), 1);
  ASSERT_TRUE(stepUntil(harness_, [&] { return !ships->isSwitching(); }, 60));
  // The back corner: the picture's top seventh on the right (an eighth down is past H / 7 window points).
  userDefaultsSetBool(settings::kComeFromMissionSelect.name, false);
  menutest::tapPoint(harness_, picture->convertToWorldSpace(sg2d::SGPoint(W - 1, H - H / 8)));
  EXPECT_TRUE(stepUntil(harness_, [] { return runningLayer<NewSelectMode>() != nullptr; }, 120));
}

// Without a main menu in the build, back from the mode selection stays where it is and keeps working.
TEST_F(SelectFixtures, BackToAScreenThisBuildLacksStays) {
  if (!launch([] { return NewSelectMode::scene(); })) GTEST_SKIP() << "no window";
  SceneFactory::installScene(kSceneMainMenu, nullptr);
  NewSelectMode* mode = nullptr;
  ASSERT_TRUE(stepUntil(harness_, [&] { return (mode = runningLayer<NewSelectMode>()) != nullptr; }, 60));
  for (int i = 0; i < 2; ++i) {
    sg2d::sg_event_injection::pushKey(true, SDLK_ESCAPE);
    sg2d::sg_event_injection::pushKey(false, SDLK_ESCAPE);
    harness_.step(5);
    ASSERT_EQ(runningLayer<NewSelectMode>(), mode);
    EXPECT_NE(mode->getBackground(), nullptr);
    EXPECT_TRUE(mode->isKeypadEnabled());
  }
  // Its own entries still answer.
  tapNode(harness_, mode->element(NewSelectMode::kFocusDifficulty));
  EXPECT_EQ(mode->getDifficulty(), 3);
}

}  // namespace
