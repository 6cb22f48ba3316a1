/*
 * Builds the mission picker. init asks openStageCount how far the unlock flags reach and makes one
 * StageEntry per mission, locking those past that point. It stacks all their buttons at one spot,
 * with only the first opaque. The arrows and focus keys go through showStage, which wraps the
 * index and cross-fades the old and new buttons. startGame sends the chosen index to the emulator
 * and moves on. selected_ is the state these paths share.
 */
#include "HFMissionSelect.h"

#include <algorithm>
#include <cstdio>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "MusicTracks.h"
#include "SGActionProperty.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "StringsLoader.h"
#include "platform_profile.h"
#include "save_data.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

HFMissionSelect* HFMissionSelect::create() { return newInitialisedLayer<HFMissionSelect>(); }

SGScene* HFMissionSelect::scene() { return sceneHolding(create()); }

int HFMissionSelect::openStageCount(int count) {
  // Flag k opens missions 1 to k; the file's last flag is the last mission there can be.
  count = std::clamp(count, 1, kMaxMissionCount);
  // Example: count 5 with flags 2 and 4 set returns 4 at once. With none of flags 2..5 set it
  // falls through to 1, so mission 1 is never locked.
  for (int flag = count; flag >= 2; --flag)
    if (flagFileTestBit(flag, MissionSelect::kUnlockFile)) return flag;
  return 1;
}

std::string HFMissionSelect::missionImage(int index, int count) {
  // With count 4: index 0 gives "hf_mission1", index 2 gives "hf_mission3" and index 3 gives
  // "hf_missionfinal".
  if (index == count - 1) return "hf_missionfinal";
  return "hf_mission" + std::to_string(index + 1);
}

bool HFMissionSelect::init() {
  if (!KelLayer::init() || !GenericMPScene::init()) return false;
  const int open = openStageCount();
  stages_.clear();
  // Mission i is locked when i >= open. With open 2, only indexes 0 and 1 can start.
  for (int i = 0; i < kMissionCount; ++i) stages_.emplace_back(missionImage(i).c_str(), i >= open);
  selected_ = 0;

  // The frame lies over an empty backdrop; the screen is laid out in the frame's units.
  setBackground("hf_bg_select_mission");
  if (background_ == nullptr) return false;
  if (SGSprite* backdrop = toolkit_.createBackground("bg_empty")) addChildWithZOrder(backdrop, -1);
  const float W = backgroundWidth_, H = backgroundHeight_;
  const int appId = PlatformProfile::getInstance().getAppId();

  SGMenu* stageMenu = SGMenu::create();
  if (stageMenu == nullptr) return false;
  buttons_.assign(stages_.size(), nullptr);
  for (size_t i = 0; i < stages_.size(); ++i) {
    SGMenuItemImage* button = stages_[i].createButton(this, menu_selector(HFMissionSelect::startGame));
    if (button == nullptr) return false;
    button->setPosition(SGPoint(W / 2, H - H / 2.16f));
    // Placement by application id. Id 7 nudges every button right and scales it to 0.9, with its
    // own spot and height for unlocked buttons 1 and 3.
    if (appId == 7) {
      button->setPosition(SGPoint(W / 2 + W / 70, H - H / 2.16f));
      button->setScale(0.9f);
      if (!stages_[i].isLocked() && i == 3) {
        button->setPosition(SGPoint(W / 2 + W / 65, H - H / 2.2f));
        button->setScaleY(0.88f);
      } else if (!stages_[i].isLocked() && i == 1) {
        button->setPosition(SGPoint(W / 2 + W / 70, H - H / 2.2f));
        button->setScaleY(0.87f);
      }
    }
    // All buttons share one position. Only the selected one, index 0 here, is opaque, and
    // showStage fades the others in and out.
    button->setOpacity(i == 0 ? 255 : 0);
    stageMenu->addChildWithZOrder(button, 1);
    buttons_[i] = button;
  }
  stageMenu->setPosition(SGPoint(0, 0));
  addToBackgroundWithZOrder(stageMenu, 1);

  SGMenuItem* back = createButtonAt(menu_selector(HFMissionSelect::goBack), "hf_back", W - W / 14.5f, H - H / 9.8f);
  start_ = createButtonAt(menu_selector(HFMissionSelect::startGame), "hf_start", W - W / 9.9f, H / 10.7f);
  left_ = createButtonAt(menu_selector(HFMissionSelect::showPreviousStage), "hf_left", W / 14, H / 2);
  right_ = createButtonAt(menu_selector(HFMissionSelect::showNextStage), "hf_right", W - W / 14, H / 2);
  if (back == nullptr || start_ == nullptr || left_ == nullptr || right_ == nullptr) return false;
  SGMenu* controls = SGMenu::createWithItems(back, start_, left_, right_, nullptr);
  if (controls == nullptr) return false;
  controls->setPosition(SGPoint(0, 0));
  addToBackgroundWithZOrder(controls, 2);
  // The frame's rim again over the stage pictures.
  addToBackgroundAtWithZOrder(createSprite("hf_bg_select_mission"), 3, W / 2, H / 2);

  // HFPlayerSelect::goBack sets this flag. The track restarts only when arriving that way, and
  // clearing the flag keeps it to that one entry.
  if (userDefaultsGetBool(settings::kIsComingFromPlayerSelect.name)) {
    playMusicTrack("02 - GO AHEAD.mp3", true);
    userDefaultsSetBool(settings::kIsComingFromPlayerSelect.name, false);
  }
  setLabelFont("Thonburi", toolkit_.getMediumFontSize());
  description_ = createLabelAt("desc_mission_mode_inside", W / 2, H / 11);
  addToBackgroundWithZOrder(description_, 4);
  return GenericMPScene::init();
}

void HFMissionSelect::showStage(int step) {
  SoundHelper::playEffect("chooseDifficultyEffect.mp3");
  const int count = stageCount();
  const int old = selected_;
  // Wraps both ways. With 5 stages, selected 0 and step -1 give (-1 % 5 + 5) % 5 = 4; selected 4
  // and step 1 give 0.
  selected_ = ((selected_ + step) % count + count) % count;
  // With a single stage the index stays put and no fade runs.
  if (old != selected_) {
    buttons_[size_t(old)]->runAction(SGFadeOut::create(kFadeSeconds));
    buttons_[size_t(selected_)]->runAction(SGFadeIn::create(kFadeSeconds));
  }
  if (description_ != nullptr) {
    // The label swaps the mode description for the "desc_stage" text and a 1-based number, for
    // example 3 when index 2 is selected.
    char line[256];
    std::snprintf(line, sizeof line, "%s %d", StringsLoader::getInstance().getString("desc_stage").c_str(),
                  selected_ + 1);
    description_->setString(line);
  }
}

void HFMissionSelect::showNextStage(SGObject*) { showStage(1); }

void HFMissionSelect::showPreviousStage(SGObject*) { showStage(-1); }

void HFMissionSelect::startGame(SGObject*) {
  // Start and activate do nothing on a locked mission, though the arrows still show it.
  if (stages_[size_t(selected_)].isLocked()) return;
  const int appId = PlatformProfile::getInstance().getAppId();
  const bool straightToGame = appId == 3 || appId == 5;
  // App ids 3 and 5 go straight to the game with no transition. Every other id slides the player
  // selection in from the top.
  SGScene* next = SceneFactory::createScene(straightToGame ? kSceneGame : kScenePlayerSelect);
  // This check comes before any side effect, so a missing scene leaves the music, the flag and the
  // emulator untouched.
  if (next == nullptr) return;
  stopMusicTrack();
  userDefaultsSetBool(settings::kComeFromMissionSelect.name, true);
  // The emulator receives the 0-based index.
  postEmulatorStageSelectCmd(selected_);
  leaveFor(next, straightToGame ? Move::kNone : Move::kFromTop);
}

void HFMissionSelect::goBack(SGObject*) {
  // The family's mode selection has no scene id of its own in this build: the screen then stays.
  SGScene* next = SceneFactory::createScene(kSceneId10);
  if (next == nullptr) return;
  SoundHelper::playEffect("backButtonEffect.mp3");
  leaveFor(next, Move::kFromBottom);
}

void HFMissionSelect::onBackKey() {
  // The keypad is off while goBack runs, so a repeated key cannot start a second exit. It comes
  // back only while background_ is still set.
  setKeypadEnabled(false);
  goBack();
  if (background_ != nullptr) setKeypadEnabled(true);
}
