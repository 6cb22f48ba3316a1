// The sibling family's mode, mission and character selections in the real application: constructed directly
// (no scene id opens them), driven by taps pushed as mouse events, with the real host and the stand-in set.
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "EmuScene.h"
#include "HFMissionSelect.h"
#include "HFPlayerSelect.h"
#include "HFSelectMode.h"
#include "HowToPlay.h"
#include "KelMenu.h"
#include "MainMenu.h"
#include "MissionSelect.h"
#include "NetplaySession.h"
#include "PlayerSelect.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "StringsLoader.h"
#include "menu_flow_support.h"
#include "menus_test_support.h"
#include "platform_profile.h"
#include "select_launch.h"
#include "settings_keys.h"

namespace {

using menutest::runningLayer;
using menutest::stepUntil;
using menutest::tapNode;
using menutest::writeUnlockFlags;

// The layer of type T directly in the scene, or null.
template <class T>
T* layerIn(sg2d::SGScene* scene) {
  if (scene == nullptr || scene->getChildren() == nullptr) return nullptr;
  for (unsigned i = 0; i < scene->getChildren()->count(); ++i)
    if (auto* layer = dynamic_cast<T*>(static_cast<sg2d::SGNode*>(scene->getChildren()->objectAtIndex(i))))
      return layer;
  return nullptr;
}

class SiblingSelect : public menutest::SelectLaunch {
 protected:
  SiblingSelect() : SelectLaunch(600) {}

  void TearDown() override {
    PlatformProfile::getInstance().setTitleId(2);
    PlatformProfile::getInstance().setAppId(2);
    setMultiplayerGame(false);
    SelectLaunch::TearDown();
  }

  // Shows the scene in place of the running one and waits for its layer.
  template <class T>
  T* show(sg2d::SGScene* scene) {
    T* layer = layerIn<T>(scene);
    if (layer == nullptr) return nullptr;
    sg2d::SGDirector::sharedDirector()->replaceScene(scene);
    if (!stepUntil(harness_, [&] { return runningLayer<T>() == layer && layer->isRunning(); }, 120)) return nullptr;
    harness_.step(2);
    return layer;
  }
};

// Where each screen leads, by title (or application) id, play and player: the scene that comes next and the
// transition it comes in with; "stays" where the scene id has no screen in this build.
TEST_F(SiblingSelect, PerTitleBranchesLeadToTheirSceneWithTheirTransition) {
  writeUnlockFlags(harness_.documentsDir(), {});
  LAUNCH([] { return HFSelectMode::scene(); });
  ASSERT_NE(waitFor<HFSelectMode>(), nullptr);
  enum Screen { kMode, kMissions, kCharacters };
  enum Action { kArcade, kMission, kStart, kBack };
  enum Where { kStays, kGame, kHowToPlay, kShips, kTitleMissions, kMainMenu };
  using Move = GenericMPScene::Move;
  struct Row {
    const char* name;
    Screen screen;
    Action action;
    int titleId, appId;
    bool multiplayer, firstPlayer;
    Where where;
    Move move;
  };
  const Row rows[] = {
      {"mode, arcade, one player, title 2: the demonstration", kMode, kArcade, 2, 2, false, true, kHowToPlay, Move::kNone},
      {"mode, arcade, one player, title 5: the game", kMode, kArcade, 5, 2, false, true, kGame, Move::kNone},
      {"mode, arcade, one player, title 15: the game", kMode, kArcade, 15, 2, false, true, kGame, Move::kNone},
      {"mode, arcade, one player, title 3: the demonstration", kMode, kArcade, 3, 2, false, true, kHowToPlay,
       Move::kNone},
      {"mode, arcade, two players, title 2: the ships", kMode, kArcade, 2, 2, true, true, kShips, Move::kFromTop},
      {"mode, arcade, two players, title 3: the game", kMode, kArcade, 3, 2, true, true, kGame, Move::kNone},
      {"mode, arcade, two players, title 5: the game", kMode, kArcade, 5, 2, true, true, kGame, Move::kNone},
      {"mode, arcade, two players, title 15: the game", kMode, kArcade, 15, 2, true, true, kGame, Move::kNone},
      {"mode, mission: the missions", kMode, kMission, 2, 2, false, true, kTitleMissions, Move::kFromTop},
      {"mode, back: the main menu", kMode, kBack, 2, 2, false, true, kMainMenu, Move::kFromBottom},
      {"missions, start, app 2: the ships", kMissions, kStart, 2, 2, false, true, kShips, Move::kFromTop},
      {"missions, start, app 3: the game", kMissions, kStart, 2, 3, false, true, kGame, Move::kNone},
      {"missions, start, app 5: the game", kMissions, kStart, 2, 5, false, true, kGame, Move::kNone},
      {"missions, start, app 7: the ships", kMissions, kStart, 2, 7, false, true, kShips, Move::kFromTop},
      {"missions, back: no family mode screen, stays", kMissions, kBack, 2, 2, false, true, kStays, Move::kNone},
      {"characters, start: the game", kCharacters, kStart, 2, 2, false, true, kGame, Move::kNone},
      {"characters, back, one player: stays", kCharacters, kBack, 2, 2, false, true, kStays, Move::kNone},
      {"characters, back, two players, host: stays", kCharacters, kBack, 2, 2, true, true, kStays, Move::kNone},
      {"characters, back, two players, guest: the main menu", kCharacters, kBack, 2, 2, true, false, kMainMenu,
       Move::kNone},
  };
  auto holds = [](sg2d::SGScene* scene, Where where) {
    switch (where) {
      case kGame: return layerIn<EmuScene>(scene) != nullptr;
      case kHowToPlay: return layerIn<HowToPlay>(scene) != nullptr;
      case kShips: return layerIn<PlayerSelect>(scene) != nullptr;
      case kTitleMissions: return layerIn<MissionSelect>(scene) != nullptr;
      case kMainMenu: return layerIn<MainMenu>(scene) != nullptr;
      case kStays: break;
    }
    return false;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PlatformProfile::getInstance().setTitleId(row.titleId);
    PlatformProfile::getInstance().setAppId(row.appId);
    setMultiplayerGame(row.multiplayer);
    userDefaultsSetBool(settings::kIsFirstPlayer.name, row.firstPlayer);
    KelLayer* layer = nullptr;
    switch (row.screen) {
      case kMode: layer = show<HFSelectMode>(HFSelectMode::scene()); break;
      case kMissions: layer = show<HFMissionSelect>(HFMissionSelect::scene()); break;
      case kCharacters: layer = show<HFPlayerSelect>(HFPlayerSelect::scene()); break;
    }
    ASSERT_NE(layer, nullptr);
    sg2d::SGScene* own = sg2d::SGDirector::sharedDirector()->getRunningScene();
    switch (row.action) {
      case kArcade:
      case kMission: {
        auto* mode = static_cast<HFSelectMode*>(layer);
        sg2d::SGMenuItem* plate = row.action == kArcade ? mode->arcadePlate() : mode->missionPlate();
        tapNode(harness_, plate);  // the first tap arms it only
        ASSERT_EQ(sg2d::SGDirector::sharedDirector()->getRunningScene(), own);
        tapNode(harness_, plate);
        break;
      }
      case kStart:
        if (row.screen == kMissions) {
          tapNode(harness_, static_cast<HFMissionSelect*>(layer)->startButton());
        } else {
          auto* characters = static_cast<HFPlayerSelect*>(layer);
          tapNode(harness_, characters->slotItem(0));
          tapNode(harness_, characters->slotItem(0));
        }
        break;
      case kBack: menutest::tapPoint(harness_, menutest::backButtonPoint(layer)); break;
    }
    sg2d::SGScene* next = nullptr;
    stepUntil(harness_, [&] {
      next = sg2d::SGDirector::sharedDirector()->getRunningScene();
      return next != own;
    }, row.where == kStays ? 30 : 120);
    if (row.where == kStays) {
      EXPECT_EQ(next, own);
      EXPECT_TRUE(layer->isRunning());
      continue;
    }
    ASSERT_NE(next, own);
    auto* moveInT = dynamic_cast<sg2d::SGTransitionMoveInT*>(next);
    auto* moveInB = dynamic_cast<sg2d::SGTransitionMoveInB*>(next);
    switch (row.move) {
      case Move::kNone: EXPECT_EQ(dynamic_cast<sg2d::SGTransitionScene*>(next), nullptr); break;
      case Move::kFromTop: ASSERT_NE(moveInT, nullptr); break;
      case Move::kFromBottom: ASSERT_NE(moveInB, nullptr); break;
    }
    if (auto* transition = dynamic_cast<sg2d::SGTransitionScene*>(next)) {
      EXPECT_FLOAT_EQ(transition->getDuration(), 0.3f);
      next = transition->getInScene();
    }
    EXPECT_TRUE(holds(next, row.where));
  }
}

// The bound of the build's mission count: only the flags the file holds are asked, and a count outside 1..127
// is taken as the nearest bound.
TEST_F(SiblingSelect, MissionsOpenByTheHighestFlagWithinTheCount) {
  LAUNCH([] { return HFMissionSelect::scene(); });
  ASSERT_NE(waitFor<HFMissionSelect>(), nullptr);
  struct Row {
    std::initializer_list<int> flags;
    int count;
    int open;
  };
  const Row rows[] = {
      {{}, 7, 1},         {{1}, 7, 1},      {{3}, 7, 3},      {{2, 5}, 7, 5},   {{7}, 7, 7},
      {{9}, 7, 1},        {{3}, 1, 1},      {{3}, 0, 1},      {{3}, -4, 1},     {{127}, 128, 127},
      {{126}, 127, 126},  {{127}, 127, 127}, {{127}, 2989, 127}, {{100}, 2989, 100}, {{2, 127}, 50, 2},
  };
  for (const Row& row : rows) {
    writeUnlockFlags(harness_.documentsDir(), row.flags);
    EXPECT_EQ(HFMissionSelect::openStageCount(row.count), row.open) << "count " << row.count;
  }
}

TEST_F(SiblingSelect, MissionsOfTheBuildAreLockedByTheFlagsAndBrowsedWithWrapping) {
  writeUnlockFlags(harness_.documentsDir(), {3});
  LAUNCH([] { return HFMissionSelect::scene(); });
  HFMissionSelect* missions = waitFor<HFMissionSelect>();
  ASSERT_NE(missions, nullptr);
  const int count = HFMissionSelect::kMissionCount;
  ASSERT_EQ(missions->stageCount(), count);
  EXPECT_EQ(missions->stage(count - 1).getImage(), "hf_missionfinal");
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(missions->stage(i).isLocked(), i >= 3) << i;
    if (i < count - 1) {
      EXPECT_EQ(missions->stage(i).getImage(), "hf_mission" + std::to_string(i + 1));
    }
    EXPECT_EQ(missions->stageButton(i)->getOpacity(), i == 0 ? 255 : 0) << i;
  }
  // The frame's floor is this screen's.
  harness_.step(2);
  EXPECT_TRUE(menus_test::countColour(menus_test::signatureArea(), frontend_assets::backgroundTint(179)) > 0);

  // Left from the first wraps to the last, which is locked: start stays.
  tapNode(harness_, missions->leftButton());
  ASSERT_EQ(missions->getSelectedStage(), count - 1);
  const std::string line = StringsLoader::getInstance().getString("desc_stage") + " " + std::to_string(count);
  EXPECT_EQ(std::string(missions->descriptionLabel()->getString()), line);
  harness_.step(40);  // the cross-fade is over
  EXPECT_EQ(missions->stageButton(count - 1)->getOpacity(), 255);
  EXPECT_EQ(missions->stageButton(0)->getOpacity(), 0);
  tapNode(harness_, missions->startButton());
  harness_.step(20);
  ASSERT_EQ(runningLayer<HFMissionSelect>(), missions) << "a locked mission started";
  // Right wraps back to the first; on to the third, open: its index goes to the host and the ships follow.
  for (int i = 0; i < 3; ++i) tapNode(harness_, missions->rightButton());
  ASSERT_EQ(missions->getSelectedStage(), 2);
  tapNode(harness_, missions->startButton());
  ASSERT_NE(waitFor<PlayerSelect>(), nullptr);
  EXPECT_TRUE(userDefaultsGetBool(settings::kComeFromMissionSelect.name));
  EXPECT_TRUE(stepUntil(harness_, [] { return NetplaySession::getInstance()->getStage() == 2; }, 300));
}

TEST_F(SiblingSelect, ModeArmsEachPlateBeforeOpeningItAndKeepsTheDifficulty) {
  LAUNCH([] { return HFSelectMode::scene(); });
  HFSelectMode* mode = waitFor<HFSelectMode>();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->getDifficulty(), 2);
  EXPECT_EQ(mode->difficultyEntry(1)->getColor(), (sg2d::Color3B{255, 0, 0}));
  tapNode(harness_, mode->difficultyEntry(3));
  EXPECT_EQ(mode->getDifficultyIndex(), 3);
  EXPECT_EQ(mode->difficultyEntry(3)->getOpacity(), 255);
  EXPECT_EQ(mode->difficultyEntry(1)->getOpacity(), 170);
  mode->moveFocusRight();  // wraps to easy
  EXPECT_EQ(mode->getDifficultyIndex(), 0);
  mode->moveFocusLeft();
  EXPECT_EQ(mode->getDifficultyIndex(), 3);

  tapNode(harness_, mode->missionPlate());
  EXPECT_TRUE(mode->isMissionArmed());
  EXPECT_EQ(mode->missionLabel()->getColor(), (sg2d::Color3B{255, 255, 255}));
  EXPECT_EQ(std::string(mode->descriptionLabel()->getString()),
            StringsLoader::getInstance().getString("desc_mission_mode"));
  tapNode(harness_, mode->arcadePlate());  // arms arcade, disarms mission
  EXPECT_TRUE(mode->isArcadeArmed());
  EXPECT_FALSE(mode->isMissionArmed());
  EXPECT_EQ(mode->missionLabel()->getColor(), (sg2d::Color3B{220, 130, 0}));
  ASSERT_EQ(runningLayer<HFSelectMode>(), mode);
  tapNode(harness_, mode->arcadePlate());
  ASSERT_NE(waitFor<HowToPlay>(), nullptr);
  EXPECT_EQ(userDefaultsGetInt(settings::kDifficulty.name), 4);
  EXPECT_TRUE(userDefaultsGetBool(settings::kIsHighScoreEnabled.name));
  EXPECT_TRUE(stepUntil(harness_, [] { return NetplaySession::getInstance()->getDifficulty() == 3; }, 300));
}

// One player: a first tap marks a slot, the second starts the game; each game started counts once for its
// character and for no other.
TEST_F(SiblingSelect, OneTapMarksTheSecondStartsAndEachGameCountsOnce) {
  LAUNCH([] { return HFPlayerSelect::scene(); });
  HFPlayerSelect* characters = waitFor<HFPlayerSelect>();
  ASSERT_NE(characters, nullptr);
  menus_test::SoundLog sounds;
  const char* const counters[] = {settings::kBrannUsed.name, settings::kLiseUsed.name, settings::kOdrikUsed.name,
                                  settings::kWennaUsed.name};
  userDefaultsSetInt(counters[2], 5);  // an earlier count goes on from where it was

  tapNode(harness_, characters->slotItem(3));
  tapNode(harness_, characters->slotItem(2));  // a first tap elsewhere moves the mark
  EXPECT_FALSE(characters->isMarked(3));
  EXPECT_TRUE(characters->isMarked(2));
  EXPECT_EQ(sounds.count("hfen_odrik.mp3"), 1);
  EXPECT_EQ(characters->slotItem(2)->getOpacity(), 255);
  EXPECT_EQ(characters->slotItem(3)->getOpacity(), HFPlayerSelect::kSlotOpacity);
  EXPECT_TRUE(characters->marker(1)->isVisible());
  EXPECT_FLOAT_EQ(characters->marker(1)->getPosition().x, characters->slotItem(2)->getPosition().x);
  EXPECT_TRUE(characters->startButton()->isVisible());
  harness_.step(40);
  ASSERT_EQ(runningLayer<HFPlayerSelect>(), characters) << "a single tap started the game";
  EXPECT_EQ(NetplaySession::getInstance()->getCharacterChoice(1), -1);

  tapNode(harness_, characters->slotItem(2));
  EXPECT_TRUE(characters->isConfirmed());
  EXPECT_EQ(NetplaySession::getInstance()->getCharacterChoice(1), 2);
  ASSERT_NE(waitFor<EmuScene>(), nullptr);
  EXPECT_EQ(userDefaultsGetInt(counters[2]), 6);

  // A second game with the keys and the start button: right from nothing is the first slot, left wraps.
  characters = show<HFPlayerSelect>(HFPlayerSelect::scene());
  ASSERT_NE(characters, nullptr);
  characters->moveFocusLeft();
  EXPECT_EQ(characters->getCursor(), 3);
  characters->moveFocusRight();
  EXPECT_EQ(characters->getCursor(), 0);
  characters->moveFocusRight();
  characters->moveFocusRight();
  ASSERT_TRUE(characters->isMarked(2));
  tapNode(harness_, characters->startButton());
  ASSERT_NE(waitFor<EmuScene>(), nullptr);
  EXPECT_EQ(userDefaultsGetInt(counters[2]), 7);
  for (int other : {0, 1, 3}) EXPECT_EQ(userDefaultsGetInt(counters[other]), 0) << other;
}

// The counter is the user's stored value: one already at the top stays there instead of wrapping negative.
TEST_F(SiblingSelect, AUseCounterAtTheTopStaysThere) {
  LAUNCH([] { return HFPlayerSelect::scene(); });
  HFPlayerSelect* characters = waitFor<HFPlayerSelect>();
  ASSERT_NE(characters, nullptr);
  userDefaultsSetInt(settings::kLiseUsed.name, INT_MAX);
  tapNode(harness_, characters->slotItem(1));
  tapNode(harness_, characters->slotItem(1));
  ASSERT_NE(waitFor<EmuScene>(), nullptr);
  EXPECT_EQ(userDefaultsGetInt(settings::kLiseUsed.name), INT_MAX);
}

// Two players, this side the host: the peer's choices arrive in the session (as its lobby message puts them).
// A slot this side has only marked is no choice: the peer's slide ends without a game. When the peer takes the
// marked slot, the mark, the choice and this side's marker go; the game starts on this side's confirmed choice.
TEST_F(SiblingSelect, ThePeersChoiceWithdrawsAMarkAndTheGameWaitsForBothChoices) {
  LAUNCH([] { return HFPlayerSelect::scene(); });
  ASSERT_NE(waitFor<HFPlayerSelect>(), nullptr);
  setMultiplayerGame(true);
  userDefaultsSetBool(settings::kIsFirstPlayer.name, true);
  NetplaySession* session = NetplaySession::getInstance();
  HFPlayerSelect* characters = show<HFPlayerSelect>(HFPlayerSelect::scene());
  ASSERT_NE(characters, nullptr);
  ASSERT_NE(characters->marker(2), nullptr);
  EXPECT_FALSE(characters->marker(2)->isVisible());

  // The peer takes another slot while this side has one marked only: its character slides in, no game starts.
  tapNode(harness_, characters->slotItem(3));
  ASSERT_TRUE(characters->isMarked(3));
  EXPECT_TRUE(characters->startButton()->isVisible());  // the first player has the start button
  session->setCharacterChoice(2, 1);
  harness_.step(60);
  EXPECT_FLOAT_EQ(characters->slide(1)->getPosition().y, characters->getBackgroundHeight() / 2.2f);
  EXPECT_TRUE(characters->marker(2)->isVisible());
  EXPECT_FLOAT_EQ(characters->marker(2)->getPosition().x, characters->slotItem(1)->getPosition().x);
  EXPECT_TRUE(characters->isMarked(3));
  ASSERT_EQ(runningLayer<HFPlayerSelect>(), characters) << "a marked slot counted as a choice";

  // The peer changes to the slot this side had marked: the mark, the choice and this side's marker go.
  session->setCharacterChoice(2, 3);
  harness_.step(2);
  EXPECT_FALSE(characters->isMarked(3));
  EXPECT_EQ(characters->getLocalChoice(), -1);
  EXPECT_FALSE(characters->marker(1)->isVisible());
  EXPECT_FALSE(characters->startButton()->isVisible());
  EXPECT_FLOAT_EQ(characters->marker(2)->getPosition().x, characters->slotItem(3)->getPosition().x);
  harness_.step(60);
  ASSERT_EQ(runningLayer<HFPlayerSelect>(), characters);
  tapNode(harness_, characters->slotItem(3));
  EXPECT_FALSE(characters->isMarked(3));

  tapNode(harness_, characters->slotItem(0));
  tapNode(harness_, characters->slotItem(0));
  EXPECT_EQ(session->getCharacterChoice(1), 0);
  ASSERT_NE(waitFor<EmuScene>(), nullptr);
  EXPECT_EQ(userDefaultsGetInt(settings::kBrannUsed.name), 1);
  EXPECT_EQ(userDefaultsGetInt(settings::kLiseUsed.name), 0);
  session->setCharacterChoice(2, -1);
}

}  // namespace
