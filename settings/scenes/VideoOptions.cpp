/*
 * Runs the video options layer, which has three buttons for aspect ratio, texture filtering and
 * scanlines. init seeds each state from the stored, range-checked values so that the labels match
 * what is stored. Each press advances its state, writes it to user defaults with a flush, and uses
 * showState to update the menu description and the pressed button's label. goBack picks the
 * destination from a flag set by the game. Only after leaving does it hand all three values to the
 * host through applyVideoSettings.
 */
#include "VideoOptions.h"

#include "AppBridge.h"
#include "EmuScene.h"
#include "GameManager.h"
#include "KelMenu.h"
#include "SGArray.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SceneFactory.h"
#include "SettingsScenes.h"
#include "StringsLoader.h"
#include "settings_keys.h"

using namespace sg2d;

VideoOptions* VideoOptions::create() { return SettingsScenes::createLayer<VideoOptions>(); }

const char* VideoOptions::aspectRatioLabel(int state) {
  // State 3 shows the window label, 2 shows full screen, and any other value shows 4:3.
  return state == 3 ? "aspect_ratio_window" : state == 2 ? "aspect_ratio_fullscreen" : "aspect_ratio_4_3";
}

// Only state 1 reads as off; 2, or any other value, reads as on.
const char* VideoOptions::filteringLabel(int state) { return state == 1 ? "video_filtering_off" : "video_filtering_on"; }

const char* VideoOptions::scanlinesLabel(int mode) {
  // Any mode other than 1 or 2 shows the disabled label.
  return mode == 2 ? "scanlines_enabled_100" : mode == 1 ? "scanlines_enabled_50" : "scanlines_disabled";
}

bool VideoOptions::init() {
  if (!KelLayer::init()) return false;
  // The stored readers clamp their values: aspect 1..3, filtering 1 or 2, scanlines 0..2. This
  // keeps the descriptions index in cycleScanlines in range.
  aspectRatio_ = SettingsScenes::storedAspectRatio();
  filtering_ = SettingsScenes::storedFilteringState();
  scanlines_ = SettingsScenes::storedScanlineMode();
  setBackground("cn_bg_settings");
  if (getBackground() == nullptr) return false;
  const float w = getBackgroundWidth(), h = getBackgroundHeight();

  setLabelFont("Thonburi", toolkit().getMediumFontSize());
  description_ = createLabelAt("desc_video_options", w / 2, 0.7f * h / 6);
  addToBackgroundWithZOrder(description_, 2);

  setLabelFont(UiToolkit::getDefaultFontName(), toolkit().getSmallFontSize());
  backButton_ = createButtonAt(menu_selector(VideoOptions::goBack), "btn_back", w - w / 14.5f, h - h / 9.8f);
  SGMenu* backMenu = SGMenu::createWithItem(backButton_);
  backMenu->setPosition(SGPoint(0, 0));
  addToBackgroundWithZOrder(backMenu, 2);

  buttons_[0] = createLabelledButtonAt(this, menu_selector(VideoOptions::cycleAspectRatio), "button_settings",
                                       aspectRatioLabel(aspectRatio_), w / 2, h - h / 3.5f);
  buttons_[1] = createLabelledButtonAt(this, menu_selector(VideoOptions::toggleFiltering), "button_settings",
                                       filteringLabel(filtering_), w / 2, h - h / 2.5f);
  buttons_[2] = createLabelledButtonAt(this, menu_selector(VideoOptions::cycleScanlines), "button_settings",
                                       scanlinesLabel(scanlines_), w / 2, h / 2.08f);
  // The descriptions are empty at first; each press sets its own through showState.
  menu_ = KelMenu::createWithDescriptions(false, description_,
                                          {{buttons_[0], ""}, {buttons_[1], ""}, {buttons_[2], ""}});
  if (menu_ == nullptr) return false;
  addToBackgroundAt(menu_, 0, 0);
  return true;
}

void VideoOptions::onBackKey() { goBack(nullptr); }

// The description is set only when the sender's parent is the KelMenu. A null sender still reaches
// setItemLabel, which then does nothing.
void VideoOptions::showState(SGObject* sender, const char* descriptionKey, const char* labelKey) {
  auto* item = dynamic_cast<SGNode*>(sender);
  if (auto* menu = item ? dynamic_cast<KelMenu*>(item->getParent()) : nullptr) menu->setDescription(descriptionKey);
  SettingsScenes::setItemLabel(item, StringsLoader::getInstance().getString(labelKey));
}

void VideoOptions::cycleAspectRatio(SGObject* sender) {
  // Window mode is shown when stored, but the button only toggles 4:3 and full screen.
  aspectRatio_ = aspectRatio_ > 1 ? 1 : aspectRatio_ + 1;
  userDefaultsSetInt(settings::kAspectRatioState.name, aspectRatio_);
  userDefaultsFlush();
  // Only state 2 gets the 16:9 description; state 1 gets the 4:3 one.
  showState(sender, aspectRatio_ == 2 ? "desc_aspect_ratio_16_9" : "desc_aspect_ratio_4_3",
            aspectRatioLabel(aspectRatio_));
}

void VideoOptions::toggleFiltering(SGObject* sender) {
  filtering_ = filtering_ == 1 ? 2 : 1;
  userDefaultsSetInt(settings::kFilteringState.name, filtering_);
  // The boolean key is kept in step with the state: true only for 2.
  userDefaultsSetBool(settings::kEnableFiltering.name, filtering_ == 2);
  userDefaultsFlush();
  showState(sender, filtering_ == 2 ? "desc_video_filtering_enabled" : "desc_video_filtering_disabled",
            filteringLabel(filtering_));
}

void VideoOptions::cycleScanlines(SGObject* sender) {
  // The mode steps 0 → 1 → 2 → 0.
  scanlines_ = scanlines_ == 2 ? 0 : scanlines_ + 1;
  userDefaultsSetInt(settings::kScanlinesID.name, scanlines_);
  userDefaultsFlush();
  static const char* const descriptions[] = {"desc_scanlines_disabled", "desc_scanlines_enabled_50",
                                             "desc_scanlines_enabled_100"};
  // scanlines_ is in 0..2 here, so the index is always valid.
  showState(sender, descriptions[scanlines_], scanlinesLabel(scanlines_));
}

void VideoOptions::goBack(SGObject*) {
  // The game sets this flag before opening the screen, and it decides whether back returns to the
  // game or to the settings menu.
  const bool toGame = userDefaultsGetBool(settings::kComeFromEmuScene.name);
  // The pause flag is set before EmuScene::scene() builds the game scene.
  if (toGame) userDefaultsSetBool(settings::kPauseGame.name, true);
  SGScene* next = toGame ? EmuScene::scene() : SceneFactory::createScene(kSceneSettings);
  if (next == nullptr) {
    // No screen to go to: stay, and leave the flags as they were.
    if (toGame) userDefaultsSetBool(settings::kPauseGame.name, false);
    return;
  }
  // The callback runs after the children are removed, so the pointer fields are cleared first.
  SettingsScenes::leaveFor(this, next, [this, toGame] {
    menu_ = nullptr;
    description_ = nullptr;
    buttons_[0] = buttons_[1] = buttons_[2] = backButton_ = nullptr;
    SettingsScenes::playSound(SettingsScenes::kBackSound);
    userDefaultsSetBool(settings::kIsFirstLaunch.name, false);
    // This call also stores and flushes all three values.
    SettingsScenes::applyVideoSettings(aspectRatio_, filtering_, scanlines_);
    if (toGame) {
      // The come-from flag is cleared so the next visit does not return to the game unless the
      // game sets it again.
      userDefaultsSetBool(settings::kComeFromEmuScene.name, false);
      userDefaultsSetBool(settings::kComeFromVideoOptions.name, true);
    }
  });
}
