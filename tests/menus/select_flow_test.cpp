// The mode, ship and mission selections in the real application, in-process through the harness: the real
// host with the stand-in ROM set, taps pushed as mouse events, the choices read back from the session the
// emulation thread keeps.
#include <gtest/gtest.h>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "EmuScene.h"
#include "GameManager.h"
#include "HostLink.h"
#include "HowToPlay.h"
#include "InGameScenes.h"
#include "MainMenu.h"
#include "MenuScenes.h"
#include "MissionSelect.h"
#include "MultiplayerLobby.h"
#include "NetplaySession.h"
#include "NewSelectMode.h"
#include "PlayerSelect.h"
#include "KelMenu.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "SGTextureCache.h"
#include "SelectMode.h"
#include "app_paths.h"
#include "menu_flow_support.h"
#include "select_launch.h"
#include "settings_keys.h"
#include "title_hooks.h"

namespace {

using menutest::runningLayer;
using menutest::stepUntil;
using menutest::tapNode;

// The index-th child of the node, in the order added.
sg2d::SGNode* child(sg2d::SGNode* parent, unsigned index) {
  // Casts the stored object back to a node. Callers pick the index by the order the screen added
  // its items: in the ship menu, index 1 is left, 2 is right and 3 is start.
  return static_cast<sg2d::SGNode*>(parent->getChildren()->objectAtIndex(index));
}

class SelectFlow : public menutest::SelectLaunch {
 protected:
  // 1200 frames is how long waitFor waits when no count is given.
  SelectFlow() : SelectLaunch(1200) {}

  PlayerSelect* waitForLoadedShips() {
    PlayerSelect* ships = nullptr;
    // The predicate assigns as it checks, so the pointer returned is the PlayerSelect seen on the
    // last step. Loading is awaited for up to 3000 frames because callers read the buttons and
    // portraits straight away.
    stepUntil(harness_, [&] { return (ships = runningLayer<PlayerSelect>()) != nullptr && ships->isLoaded(); }, 3000);
    return ships;
  }
};

TEST_F(SelectFlow, ArcadeGoesThroughTheDemoAndTheShipsToTheGameWithTheChoices) {
  LAUNCH([] { return NewSelectMode::scene(); });
  NewSelectMode* mode = waitFor<NewSelectMode>();
  ASSERT_NE(mode, nullptr);
  // Each entry starts at 2. The tap on the difficulty element below raises it by one.
  EXPECT_EQ(mode->getDifficulty(), 2);  // always medium on entry
  tapNode(harness_, mode->element(NewSelectMode::kFocusDifficulty));
  EXPECT_EQ(mode->getDifficulty(), 3);
  // Two taps on the same element are needed: the screen must still be running after the first.
  tapNode(harness_, mode->element(NewSelectMode::kFocusArcade));  // the first tap describes it
  ASSERT_EQ(runningLayer<NewSelectMode>(), mode);
  tapNode(harness_, mode->element(NewSelectMode::kFocusArcade));
  // The setting keeps the screen's value, 3. The session later reports 2 for it, one less, as the
  // checks at the end show.
  EXPECT_EQ(userDefaultsGetInt(settings::kDifficulty.name), 3);
  EXPECT_TRUE(userDefaultsGetBool(settings::kIsHighScoreEnabled.name));
  ASSERT_NE(waitFor<HowToPlay>(), nullptr);

  PlayerSelect* ships = waitForLoadedShips();
  ASSERT_NE(ships, nullptr) << "the demonstration did not lead to the ship selection";
  // Right steps back one ship and wraps, so from ship 0 it lands on 5.
  tapNode(harness_, child(ships->buttonMenu(), 2));  // the right button: the previous ship
  EXPECT_EQ(ships->getSelectedIndex(), 5);
  // The start tap waits for the move to end because taps made while switching are ignored, as the
  // carousel test checks.
  ASSERT_TRUE(stepUntil(harness_, [&] { return !ships->isSwitching(); }, 120));
  tapNode(harness_, child(ships->buttonMenu(), 3));  // start
  ASSERT_NE(waitFor<EmuScene>(), nullptr);

  NetplaySession* session = NetplaySession::getInstance();
  // The session is filled in on the emulation thread, so the test polls for it rather than reading
  // it once.
  ASSERT_TRUE(stepUntil(harness_, [&] { return session->getCharacterChoice(1) == 5; }, 600));
  EXPECT_EQ(session->getStage(), 0);
  EXPECT_EQ(session->getDifficulty(), 2);  // hard: index 2
  EXPECT_EQ(GameManager::getInstance()->getStageIndex(), 0);
}

TEST_F(SelectFlow, MissionOpensOnlyUnlockedStagesAndTakesTheStageToTheGame) {
  // Bit 4: stages 1 to 4 are open.
  menutest::writeUnlockFlags(harness_.documentsDir(), {4});
  LAUNCH([] { return NewSelectMode::scene(); });
  NewSelectMode* mode = waitFor<NewSelectMode>();
  ASSERT_NE(mode, nullptr);
  tapNode(harness_, mode->element(NewSelectMode::kFocusMission));
  tapNode(harness_, mode->element(NewSelectMode::kFocusMission));
  MissionSelect* missions = waitFor<MissionSelect>();
  ASSERT_NE(missions, nullptr);
  // Mission play turns the high score flag off, where arcade turned it on.
  EXPECT_FALSE(userDefaultsGetBool(settings::kIsHighScoreEnabled.name));
  for (int i = 0; i < MissionSelect::kStageCount; ++i) EXPECT_EQ(missions->stage(i).isLocked(), i >= 4) << i;
  // A locked stage shows the locked picture.
  const std::string lockedPath = bundleFilePath("stage_locked") + ".png";
  // Textures are compared by pointer. This holds only if the cache returns the texture already
  // loaded for this path.
  sg2d::SGTexture2D* locked = sg2d::SGTextureCache::sharedTextureCache()->addImage(lockedPath.c_str());
  auto* fifth = dynamic_cast<sg2d::SGSprite*>(missions->stageButton(4)->getNormalImage());
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(fifth->getTexture(), locked);
  auto* first = dynamic_cast<sg2d::SGSprite*>(missions->stageButton(0)->getNormalImage());
  EXPECT_NE(first->getTexture(), locked);

  sg2d::SGNode* menu = missions->stageButton(0)->getParent();
  // Children of the stage menu: 1 is start, 2 is left, 3 is right.
  sg2d::SGNode* start = child(menu, 1);
  sg2d::SGNode* left = child(menu, 2);
  // Left from stage 1 wraps to 7, then back to 5: locked, start stays.
  tapNode(harness_, left);
  // Selected stages count from 0, so stage 7 is index 6. Two more lefts reach index 4, stage 5,
  // which is locked.
  EXPECT_EQ(missions->getSelectedStage(), 6);
  tapNode(harness_, left);
  tapNode(harness_, left);
  ASSERT_EQ(missions->getSelectedStage(), 4);
  tapNode(harness_, start);
  // Thirty frames give a scene change time to happen before the check that none did.
  harness_.step(30);
  ASSERT_EQ(runningLayer<MissionSelect>(), missions) << "a locked stage started";
  // Right to stage 4 (open): start goes to the ship selection with the stage posted.
  tapNode(harness_, child(menu, 3));
  tapNode(harness_, child(menu, 3));
  tapNode(harness_, child(menu, 3));
  tapNode(harness_, child(menu, 3));
  tapNode(harness_, child(menu, 3));
  tapNode(harness_, child(menu, 3));
  ASSERT_EQ(missions->getSelectedStage(), 3);
  tapNode(harness_, start);
  PlayerSelect* ships = waitForLoadedShips();
  ASSERT_NE(ships, nullptr);
  EXPECT_TRUE(userDefaultsGetBool(settings::kComeFromMissionSelect.name));
  tapNode(harness_, child(ships->buttonMenu(), 3));
  ASSERT_NE(waitFor<EmuScene>(), nullptr);
  NetplaySession* session = NetplaySession::getInstance();
  // No ship was moved, so the choice stays 0. The stage is the index 3 picked above.
  ASSERT_TRUE(stepUntil(harness_, [&] { return session->getCharacterChoice(1) == 0 && session->getStage() == 3; },
                        600));
  // The difficulty was left at its entry value of 2, and the session holds one less.
  EXPECT_EQ(session->getDifficulty(), 1);  // medium
}

TEST_F(SelectFlow, CarouselWrapsIgnoresTapsWhileMovingAndShowsEachSpeed) {
  LAUNCH([] { return PlayerSelect::scene(); });
  PlayerSelect* ships = waitForLoadedShips();
  ASSERT_NE(ships, nullptr);
  sg2d::SGNode* left = child(ships->buttonMenu(), 1);
  sg2d::SGNode* right = child(ships->buttonMenu(), 2);
  // The speed level shown for each ship index, 0 to 5. The level is the number in the speed
  // image's name.
  static const int kSpeeds[] = {2, 1, 3, 3, 2, 1};
  // Returns 0 when there is no speed sprite. Returns -1 when its texture matches none of the three
  // level images, so either case fails the comparisons.
  auto speedShown = [&] {
    auto* sprite = dynamic_cast<sg2d::SGSprite*>(ships->getBackground()->getChildByTag(PlayerSelect::kSpeedTag));
    if (sprite == nullptr) return 0;
    for (int level = 1; level <= 3; ++level) {
      const std::string path = bundleFilePath(PlayerSelect::speedImage(level)) + ".png";
      if (sprite->getTexture() == sg2d::SGTextureCache::sharedTextureCache()->addImage(path.c_str())) return level;
    }
    return -1;
  };
  EXPECT_EQ(speedShown(), kSpeeds[0]);
  struct Step {
    sg2d::SGNode* button;
    int index;
  };
  // Right goes to the previous ship and wraps from 0 to 5; left to the next and wraps from 5 to 0.
  const Step steps[] = {{right, 5}, {left, 0}, {left, 1}, {left, 2}, {left, 3}, {left, 4}, {left, 5}, {left, 0},
                        {right, 5}, {right, 4}};
  for (const Step& s : steps) {
    tapNode(harness_, s.button);
    EXPECT_EQ(ships->getSelectedIndex(), s.index);
    // The move starts on the tap itself, before any frame is stepped.
    EXPECT_TRUE(ships->isSwitching());
    // Taps during the move are ignored, on the buttons and on the screen's sides.
    tapNode(harness_, s.button);
    // x = 100 is on the left side of the screen. Outside a move, this tap would show the next
    // ship.
    menutest::tapPoint(harness_, sg2d::SGPoint(100, 360));
    EXPECT_EQ(ships->getSelectedIndex(), s.index);
    EXPECT_EQ(speedShown(), kSpeeds[s.index]) << s.index;
    ASSERT_TRUE(stepUntil(harness_, [&] { return !ships->isSwitching(); }, 60));
    const sg2d::SGPoint at = ships->portrait(s.index)->getPosition();
    // Once settled, the selected portrait sits at the background's horizontal centre.
    EXPECT_FLOAT_EQ(at.x, ships->getBackgroundWidth() / 2);
  }
  // A tap on the left third of the screen shows the next ship, on the right third the previous one.
  menutest::tapPoint(harness_, sg2d::SGPoint(200, 360));
  EXPECT_EQ(ships->getSelectedIndex(), 5);
  ASSERT_TRUE(stepUntil(harness_, [&] { return !ships->isSwitching(); }, 60));
  menutest::tapPoint(harness_, sg2d::SGPoint(1100, 360));
  EXPECT_EQ(ships->getSelectedIndex(), 4);
  // A level outside 1 to 3 still yields the first level's image name.
  EXPECT_EQ(PlayerSelect::speedImage(7), std::string("shipSpeed1"));
}

// Every back button, from each way in, against the screen it leads to.
TEST_F(SelectFlow, EveryBackButtonReturnsAlongThePath) {
  LAUNCH([] { return NewSelectMode::scene(); });
  ASSERT_NE(waitFor<NewSelectMode>(), nullptr);
  enum Screen { kMainMenu, kNewSelect, kSelect, kMissions, kShips, kLobby };
  struct Row {
    const char* name;
    Screen from;
    bool multiplayer;
    bool firstPlayer;
    bool fromMissions;
    Screen expected;
  };
  const Row rows[] = {
      {"mode (single) -> main menu", kNewSelect, false, true, false, kMainMenu},
      {"mode (two players) -> main menu", kSelect, true, true, false, kMainMenu},
      {"missions (single) -> mode", kMissions, false, true, true, kNewSelect},
      {"missions (two players) -> two-player mode", kMissions, true, true, true, kSelect},
      {"ships after missions -> missions", kShips, false, true, true, kMissions},
      {"ships (single arcade) -> mode", kShips, false, true, false, kNewSelect},
      {"ships (two players, host) -> two-player mode", kShips, true, true, false, kSelect},
      {"ships (two players, guest) -> main menu", kShips, true, false, false, kMainMenu},
      {"lobby -> main menu", kLobby, false, true, false, kMainMenu},
  };
  // kMainMenu is never a starting screen, so it falls to null.
  auto open = [](Screen s) -> sg2d::SGScene* {
    switch (s) {
      case kNewSelect: return NewSelectMode::scene();
      case kSelect: return SelectMode::scene();
      case kMissions: return SceneFactory::createScene(kSceneMissionSelect);
      case kShips: return SceneFactory::createScene(kScenePlayerSelect);
      case kLobby: return SceneFactory::createScene(kSceneMultiplayerLobby);
      default: return nullptr;
    }
  };
  auto showing = [](Screen s) -> bool {
    switch (s) {
      case kMainMenu: return runningLayer<MainMenu>() != nullptr;
      case kNewSelect: return runningLayer<NewSelectMode>() != nullptr;
      case kSelect: return runningLayer<SelectMode>() != nullptr;
      case kMissions: return runningLayer<MissionSelect>() != nullptr;
      // The ship screen counts only once it is loaded, because its back button is tapped next.
      case kShips: return runningLayer<PlayerSelect>() != nullptr && runningLayer<PlayerSelect>()->isLoaded();
      case kLobby: return runningLayer<MultiplayerLobby>() != nullptr;
    }
    return false;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // These are set before the screen opens. The rows show the back target depends on play, player
    // and the way in.
    setMultiplayerGame(row.multiplayer);
    userDefaultsSetBool(settings::kIsFirstPlayer.name, row.firstPlayer);
    userDefaultsSetBool(settings::kComeFromMissionSelect.name, row.fromMissions);
    // The running scene is recorded so the wait needs a new scene. Otherwise, consecutive rows
    // that open the same screen type, such as the four ship rows, would pass on the old one.
    sg2d::SGScene* before = sg2d::SGDirector::sharedDirector()->getRunningScene();
    sg2d::SGDirector::sharedDirector()->replaceScene(open(row.from));
    ASSERT_TRUE(stepUntil(harness_, [&] {
      return sg2d::SGDirector::sharedDirector()->getRunningScene() != before && showing(row.from);
    }, 600));
    // The layer is taken as the scene's first child. The back button's point is computed from it.
    auto* layer = dynamic_cast<KelLayer*>(child(sg2d::SGDirector::sharedDirector()->getRunningScene(), 0));
    ASSERT_NE(layer, nullptr);
    menutest::tapPoint(harness_, menutest::backButtonPoint(layer));
    harness_.step(40);
    EXPECT_TRUE(stepUntil(harness_, [&] { return showing(row.expected); }, 600));
  }
  // Restores single-player play, since the rows left the last value set.
  setMultiplayerGame(false);
}

TEST_F(SelectFlow, TwoPlayerModeArmsEachButtonBeforeOpeningIt) {
  LAUNCH([] { return SelectMode::scene(); });
  SelectMode* mode = waitFor<SelectMode>();
  ASSERT_NE(mode, nullptr);
  tapNode(harness_, mode->difficultyEntry(3));
  EXPECT_EQ(mode->getDifficultyIndex(), 3);
  // The chosen entry is fully opaque, and the others are drawn at 170.
  EXPECT_EQ(mode->difficultyEntry(3)->getOpacity(), 255);
  EXPECT_EQ(mode->difficultyEntry(1)->getOpacity(), 170);
  // From index 3, right wraps to 0, so the entries run 0 to 3. Left from 0 wraps back to 3.
  mode->moveFocusRight();  // wraps to easy
  EXPECT_EQ(mode->getDifficultyIndex(), 0);
  mode->moveFocusLeft();
  EXPECT_EQ(mode->getDifficultyIndex(), 3);
  // A single tap only arms a button. Arming arcade afterwards disarms mission, so only one is
  // armed at a time.
  tapNode(harness_, mode->missionButton());
  EXPECT_TRUE(mode->isMissionArmed());
  tapNode(harness_, mode->arcadeButton());  // arms arcade only
  EXPECT_TRUE(mode->isArcadeArmed());
  EXPECT_FALSE(mode->isMissionArmed());
  ASSERT_EQ(runningLayer<SelectMode>(), mode);
  // Two-player play is set before the opening tap so that arcade leads to the ships, not the
  // demonstration.
  setMultiplayerGame(true);
  tapNode(harness_, mode->arcadeButton());  // the second tap opens it: ships, in a two-player game
  EXPECT_NE(waitForLoadedShips(), nullptr);
  // The setting is stored as the index plus one, so index 3 becomes 4.
  EXPECT_EQ(userDefaultsGetInt(settings::kDifficulty.name), 4);
  setMultiplayerGame(false);
}

}  // namespace
