/*
 * Builds the mission screen as a carousel: one button per stage, all stacked at the centre, with
 * only the selected one opaque. Locks are read from the unlock flag file when init runs. showStage
 * fades between buttons and updates the description. startGame, reached from the start button or a
 * stage button, sends the chosen stage to the emulator and opens the player selection. StageEntry
 * picks each button's picture from the app id and the lock state.
 */
#include "MissionSelect.h"

#include <cstdio>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "MusicTracks.h"
#include "NewSelectMode.h"
#include "SGActionProperty.h"
#include "SGImage.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "SelectMode.h"
#include "StringsLoader.h"
#include "platform_profile.h"
#include "save_data.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

namespace {
const Color3B kHighlight{0, 179, 255};
std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }
}  // namespace

std::string StageEntry::lockedImage(int appId, const std::string& stageImage) {
  // App 2 uses one shared locked picture. Apps 1, 3 to 10 and 17 add "_locked" to the stage's
  // picture, so "stage3" becomes "stage3_locked". App 14 uses a fixed picture, and any other app
  // keeps the stage's own picture.
  if (appId == 2) return "stage_locked";
  if (appId == 1 || (appId >= 3 && appId <= 10) || appId == 17) return stageImage + "_locked";
  if (appId == 14) return "vignette_arbo_lock";
  return stageImage;
}

SGMenuItemImage* StageEntry::createButton(SGObject* target, MenuSelector selector) {
  const int appId = PlatformProfile::getInstance().getAppId();
  if (!isLocked()) {
    // Apps 14 and 17 use the toolkit's standard item for unlocked stages; the others use a
    // single-image item.
    if (appId == 14 || appId == 17) return UiToolkit::createMenuItem(image_, target, selector);
    return UiToolkit::createSingleImageMenuItem(image_, target, selector);
  }
  std::string image = lockedImage(appId, image_);
  // A locked picture this build lacks: the stage's own picture.
  if (loader_.loadDeviceImage(image) == nullptr) image = image_;
  // Only app 14 under title 12, with a locked picture that loaded, uses the standard item.
  if (appId == 14 && PlatformProfile::getInstance().getTitleId() == 12 && image != image_)
    return UiToolkit::createMenuItem(image, target, selector);
  return UiToolkit::createSingleImageMenuItem(image, target, selector);
}

MissionSelect* MissionSelect::create() { return newInitialisedLayer<MissionSelect>(); }

SGScene* MissionSelect::scene() { return sceneHolding(create()); }

// Returns at least 1. For example, if bit 3 is the highest set it returns 3, and if no bit from 2
// up is set it returns 1.
int MissionSelect::openStageCount() {
  // The highest bit set counts: bit k opens stages 1 to k.
  for (int bit = kStageCount; bit >= 2; --bit)
    if (flagFileTestBit(bit, kUnlockFile)) return bit;
  return 1;
}

bool MissionSelect::init() {
  if (!KelLayer::init()) return false;
  const int open = openStageCount();
  // Stage index i is locked when i >= open, so open = 3 leaves indices 0 to 2 playable.
  for (int i = 0; i < kStageCount; ++i) stages_[i].setLocked(i >= open);
  selected_ = 0;

  setBackground("bg_mission_mode");
  if (background_ == nullptr) return false;
  const float W = backgroundWidth_, H = backgroundHeight_;
  setLabelFont(UiToolkit::getDefaultFontName(), UiToolkit::getHugeFontSize());
  if (SGLabelTTF* title = createLabelAt("title_mission_mode", W / 3.5f, H - H / 9.8f)) {
    title->setColor(kHighlight);
    addToBackground(title);
  }
  SGMenu* menu = SGMenu::createWithItems(
      createButtonAt(menu_selector(MissionSelect::goBack), "btn_back", W - W / 14.5f, H - H / 9.8f),
      createButtonAt(menu_selector(MissionSelect::startGame), "btn_start", W - W / 9.9f, H / 10.7f),
      createButtonAt(menu_selector(MissionSelect::showPreviousStage), "btn_left", W / 14, H / 2),
      createButtonAt(menu_selector(MissionSelect::showNextStage), "btn_right", W - W / 14, H / 2), nullptr);
  if (menu == nullptr) return false;
  for (int i = 0; i < kStageCount; ++i) {
    buttons_[i] = stages_[i].createButton(this, menu_selector(MissionSelect::startGame));
    buttons_[i]->setPosition(SGPoint(W / 2, H / 2));
    buttons_[i]->setOpacity(i == 0 ? 255 : 0);
    // After the four buttons in the menu's order, which is also the order touches are tested in.
    menu->addChildWithZOrder(buttons_[i], 4 + i);
  }
  menu->setPosition(SGPoint(0, 0));
  addToBackground(menu);
  addToBackgroundAtWithZOrder(createSprite("difficulty_slide"), 1, W / 2, H - H / 1.08f);
  setLabelFont("Thonburi", toolkit_.getMediumFontSize());
  description_ = createLabelAt("desc_mission_mode_inside", W / 2, H - H / 1.08f);
  addToBackgroundWithZOrder(description_, 1);

  if (userDefaultsGetBool(settings::kIsComingFromPlayerSelect.name)) {
    playMusicTrack("02 - GO AHEAD.mp3", true);
    // Cleared once used, so a later return to this screen does not restart the track.
    userDefaultsSetBool(settings::kIsComingFromPlayerSelect.name, false);
  }
  return GenericMPScene::init();
}

void MissionSelect::showStage(int step) {
  SoundHelper::playEffect("chooseDifficultyEffect.mp3");
  const int old = selected_;
  // Adding kStageCount keeps the left side non-negative. With N stages, a step back from 0 gives
  // (0 - 1 + N) % N = N - 1, the last stage.
  selected_ = (selected_ + step + kStageCount) % kStageCount;
  buttons_[old]->runAction(SGFadeOut::create(kFadeSeconds));
  buttons_[selected_]->runAction(SGFadeIn::create(kFadeSeconds));
  if (description_ != nullptr) {
    char line[256];
    // The line is the localized stage text followed by the 1-based stage number; snprintf cuts it
    // at 255 characters.
    std::snprintf(line, sizeof line, "%s %d", text("desc_stage").c_str(), selected_ + 1);
    description_->setString(line);
  }
}

void MissionSelect::showNextStage(SGObject*) { showStage(1); }

void MissionSelect::showPreviousStage(SGObject*) { showStage(-1); }

void MissionSelect::startGame(SGObject*) {
  sgLogDebug("MissionSelect::startGame");
  // A locked stage ignores the tap: no sound and no scene change.
  if (stages_[selected_].isLocked()) return;
  SGScene* next = SceneFactory::createScene(kScenePlayerSelect);
  if (next == nullptr) return;
  SoundHelper::playEffect("selectEffect.mp3");
  stopMusicTrack();
  userDefaultsSetBool(settings::kComeFromMissionSelect.name, true);
  postEmulatorStageSelectCmd(selected_);
  leaveFor(next, Move::kFromTop);
}

void MissionSelect::goBack(SGObject*) {
  // Two-player games go back to SelectMode, and single-player games go back to NewSelectMode.
  SGScene* next = isMultiplayerGame() ? SelectMode::scene() : NewSelectMode::scene();
  if (next == nullptr) return;
  SoundHelper::playEffect("backButtonEffect.mp3");
  leaveFor(next, Move::kFromBottom);
}

void MissionSelect::onBackKey() {
  setKeypadEnabled(false);
  goBack();
}
