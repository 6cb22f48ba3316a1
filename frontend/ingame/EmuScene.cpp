/*
 * The title's in-game layer. buildMenu lays out the five pause-menu rows and a back button on the
 * settings background, and the high-score and achievement hooks turn emulator events into saved
 * progress. Each hook only records its value and schedules a one-shot step, which writes the
 * settings and unlocks achievements on a later frame. Achievement ids queue in a deque, so every
 * event before a step is handled; a score keeps only the latest value.
 */
#include "EmuScene.h"

#include "Achievement.h"
#include "AppBridge.h"
#include "EmuCommands.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "StringsLoader.h"
#include "UiToolkit.h"
#include "save_data.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

namespace {
std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }
}  // namespace

EmuScene* EmuScene::create() {
  auto* layer = new EmuScene();
  // On failure the layer is deleted; on success it goes to autorelease, so a parent must take it.
  if (!layer->init()) {
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

SGScene* EmuScene::scene() {
  SGScene* scene = SGScene::create();
  EmuScene* layer = scene != nullptr ? create() : nullptr;
  if (layer == nullptr) return nullptr;
  scene->addChild(layer);
  return scene;
}

void EmuScene::buildMenu() {
  // Read before the rows are built, because the volume row's caption shows it.
  volume_ = storedVolume();
  setBackground("cn_bg_settings");
  const float W = getBackgroundWidth();
  const float H = getBackgroundHeight();
  const std::string font = UiToolkit::getDefaultFontName();
  // Four points below the toolkit's large font size.
  const float size = float(toolkit().getLargeFontSize() - 4);

  struct Row {
    const char* key;  // null: the volume label
    MenuSelector action;
    SGPoint item, label;
  };
  // Row i becomes item i + 1, in Item enum order. Positions are fractions of the background's
  // width and height.
  const Row rows[kItemCount] = {
      {"resume_game_button", menu_selector(CommonEmuScene::menuResume), {W / 2, H - H / 5.9f}, {W / 2, H - H / 5.85f}},
      {nullptr, menu_selector(CommonEmuScene::menuSoundVolume), {W / 2, H - H / 3.5f}, {W / 2, H - H / 3.47f}},
      // Its label sits on its button (lower down it would cover the next one).
      {"key_configuration", menu_selector(CommonEmuScene::menuKeyConfiguration), {W / 2, H - H / 2.5f},
       {W / 2, H - H / 2.5f}},
      {"video_options", menu_selector(CommonEmuScene::menuVideoOptions), {W / 2, H / 2.07f}, {W / 2, H / 2.08f}},
      {"quit_game_button", menu_selector(CommonEmuScene::menuQuit), {W / 2, H / 2.75f}, {W / 2, H / 2.76f}},
  };
  // Kept in volumeText_ so that menuSoundVolume can rebuild the caption with the new level.
  volumeText_ = text("sound_volume");
  menu_ = SGMenu::create();
  menu_->setPosition(SGPoint(0, 0));
  for (int i = 0; i < kItemCount; ++i) {
    SGMenuItem* item = UiToolkit::createMenuItem("button_settings", this, rows[i].action);
    item->setPosition(rows[i].item);
    menu_->addChild(item);
    menuItems_[i] = item;
    const std::string caption =
        rows[i].key != nullptr ? text(rows[i].key) : volumeText_ + (volume_ == kVolumeOff ? "OFF " : std::to_string(volume_) + " ");
    SGLabelTTF* label = SGLabelTTF::create(caption.c_str(), font.c_str(), size);
    if (label != nullptr) {
      label->setColor(kItemColour);
      UiToolkit::outlineOnPlate(label, "button_settings");
      // Labels sit at z 5, above the menu at z 4. They are separate nodes from the items, so
      // setFocus colours them apart from selecting the items.
      addToBackgroundAtWithZOrder(label, 5, rows[i].label.x, rows[i].label.y);
    }
    // Stored even when null; getItemLabel then gives null and setFocus skips that label.
    itemLabels_[i] = label;
    if (rows[i].key == nullptr) volumeLabel_ = label;
  }
  // The back button is not in menuItems_, so key focus never reaches it. A tap on it resumes the
  // game like the first row.
  SGMenuItem* back = UiToolkit::createMenuItem("btn_back", this, menu_selector(CommonEmuScene::menuResume));
  back->setPosition(SGPoint(W - W / 14.5f, H - H / 9.8f));
  menu_->addChild(back);
  addToBackgroundWithZOrder(menu_, 4);
  descriptionLabel_ = SGLabelTTF::create(text("desc_in_game_menu").c_str(), "Thonburi",
                                         float(toolkit().getMediumFontSize()));
  if (descriptionLabel_ != nullptr) addToBackgroundAtWithZOrder(descriptionLabel_, 5, W / 2, H / 8);
}

void EmuScene::onMultiplayerStarted() { Achievement::unlockByIndex(kMultiplayerAchievement); }

void EmuScene::onEmuHighScore(int score, int) {
  // A second score before the step runs replaces the first.
  pendingScore_ = score;
  scheduleOnce(schedule_selector(EmuScene::handleHighScore), 0);
}

void EmuScene::handleHighScore(float) {
  sgLogDebug("CV EMUSCENE HIGH SCORE");
  userDefaultsSetInt(settings::kPlayer1Score.name, pendingScore_);
  applyScore(pendingScore_, isMultiplayerGame());
}

void EmuScene::applyScore(int score, bool multiplayer) {
  // The thresholds are strict: 100000 unlocks index 9 and 99999 does not. A score of 500000
  // unlocks all three single-player ones.
  if (score > 99999) Achievement::unlockByIndex(9);
  if (score > 199999) Achievement::unlockByIndex(10);
  if (score > 499999) Achievement::unlockByIndex(11);
  if (multiplayer && score > 999999) Achievement::unlockByIndex(13);
}

void EmuScene::onEmuAchievement(int id) {
  sgLogDebug("CV EMUSCENE EMU ACHIEVEMENT");
  pendingAchievements_.push_back(id);
  scheduleOnce(schedule_selector(EmuScene::handleAchievements), 0);
}

void EmuScene::handleAchievements(float) {
  // Every id that arrived since the last run, in order.
  while (!pendingAchievements_.empty()) {
    const int id = pendingAchievements_.front();
    pendingAchievements_.pop_front();
    applyAchievement(id);
  }
}

void EmuScene::applyAchievement(int id) {
  // Id ranges: 2 to 8 set that bit in the mission file; 9 unlocks index 8; 10 to 15 mark ship id -
  // 9 as chosen (for example, id 12 marks ship 3); 16 to 22 unlock index id - 15, from 1 to 7. Any
  // other id is ignored.
  if (id >= 2 && id <= 8) {
    flagFileSetBit(id, kMissionUnlockFile);
  } else if (id == 9) {
    Achievement::unlockByIndex(8);
  } else if (id >= 10 && id <= 15) {
    userDefaultsSetBool(settings::shipSelectedKey(id - 9).c_str(), true);
    bool all = true;
    // Checked on every ship event, so whichever ship completes the six unlocks the achievement.
    for (int ship = 1; ship <= 6; ++ship) all = all && userDefaultsGetBool(settings::shipSelectedKey(ship).c_str());
    if (all) Achievement::unlockByIndex(kAllShipsAchievement);
  } else if (id >= 16 && id <= 22) {
    Achievement::unlockByIndex(id - 15);
  }
}
