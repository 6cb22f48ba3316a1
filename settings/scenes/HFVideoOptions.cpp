/*
 * Shows three video settings rows — aspect ratio, filtering and scanlines — each a tappable text
 * label on a bar, with a back button and a description line. init reads the stored states and
 * labels each row with its state. Each row action focuses its row, advances the state, rewrites
 * the row and description through show, and writes the value to user defaults at once. goBack
 * returns to the paused game when the screen was opened from it, otherwise to the settings scene,
 * and hands all three values to applyVideoSettings only as the screen is left.
 */
#include "HFVideoOptions.h"

#include "AppBridge.h"
#include "GameManager.h"
#include "HFSettings.h"
#include "KelMenu.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "SettingsScenes.h"
#include "StringsLoader.h"
#include "VideoOptions.h"
#include "settings_keys.h"

using namespace sg2d;

namespace {
std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }
}  // namespace

SGScene* HFVideoOptions::scene() { return SettingsScenes::sceneHolding<HFVideoOptions>(); }

HFVideoOptions* HFVideoOptions::create() { return SettingsScenes::createLayer<HFVideoOptions>(); }

bool HFVideoOptions::init() {
  if (!KelLayer::init()) return false;
  aspectRatio_ = SettingsScenes::storedAspectRatio();
  filtering_ = SettingsScenes::storedFilteringState();
  scanlines_ = SettingsScenes::storedScanlineMode();
  SGSprite* background = toolkit().createFittedBackground("hf_bg_settings_empty", this);
  float w = 0, h = 0;
  if (!SettingsScenes::addBackground(this, background, &w, &h)) return false;
  const std::string font = UiToolkit::getDefaultFontName();
  SettingsScenes::addSiblingTitle(background, "video_options", w, h);

  // y positions in Row order, top to bottom.
  const float y[kRowCount] = {h - h / 2.97f, h - h / 2.09f, h / 2.58f};
  static const MenuSelector actions[kRowCount] = {menu_selector(HFVideoOptions::cycleAspectRatio),
                                                  menu_selector(HFVideoOptions::toggleFiltering),
                                                  menu_selector(HFVideoOptions::cycleScanlines)};
  // The label is created with the row's name and then immediately given the state's text, so the
  // row shows its current state.
  const char* const initial[kRowCount] = {"aspect_ratio", "video_filtering", "scanlines"};
  const char* const state[kRowCount] = {VideoOptions::aspectRatioLabel(aspectRatio_),
                                        VideoOptions::filteringLabel(filtering_),
                                        VideoOptions::scanlinesLabel(scanlines_)};
  const int small = toolkit().getSmallFontSize();
  for (int i = 0; i < kRowCount; ++i) {
    // The bar is a plain sprite under the menu; only the label is a menu item.
    if (SGSprite* bar = createSpriteAt("hf_barre_long", w / 2, y[i])) background->addChild(bar);
    // The aspect-ratio row is one point smaller than the other two.
    const int size = i == kAspectRatio ? small - 3 : small - 2;
    auto* label = SGLabelTTF::create(text(initial[i]).c_str(), font.c_str(), float(size));
    label->setString(text(state[i]).c_str());
    entries_[i] = KelMenuItemLabel::create(label, this, actions[i]);
    entries_[i]->setPosition(SGPoint(w / 2, y[i]));
    entries_[i]->setColor(HFSettings::kEntryColour);
  }
  back_ = UiToolkit::createMenuItem("hf_back", this, menu_selector(HFVideoOptions::backPressed));
  back_->setPosition(SGPoint(w - w / 14.5f, h - h / 9.8f));
  menu_ = SGMenu::createWithItem(back_);
  for (auto* entry : entries_) menu_->addChild(entry);
  menu_->setPosition(SGPoint(0, 0));
  background->addChild(menu_);

  description_ = SGLabelTTF::create(text("desc_video_options").c_str(), "Thonburi", float(toolkit().getMediumFontSize()));
  description_->setPosition(SGPoint(w / 2, h / 10));
  background->addChildWithZOrder(description_, 1);
  return true;
}

// Plays the move sound, makes one row white and selected and the others orange and unselected;
// entries cleared by forgetChildren are skipped.
void HFVideoOptions::focusRow(int row) {
  SettingsScenes::playSound(SettingsScenes::kPreSelectSound);
  row_ = row;
  for (int i = 0; i < kRowCount; ++i) {
    if (entries_[i] == nullptr) continue;
    entries_[i]->setColor(i == row ? HFSettings::kArmedColour : HFSettings::kEntryColour);
    if (i == row)
      entries_[i]->select();
    else
      entries_[i]->unselect();
  }
}

// description is used as given (already localised), while labelKey is looked up before it is set
// on the row.
void HFVideoOptions::show(int row, const std::string& description, const char* labelKey) {
  if (description_ != nullptr) description_->setString(description.c_str());
  if (entries_[row] != nullptr)
    if (auto* label = dynamic_cast<SGLabelTTF*>(entries_[row]->getLabel())) label->setString(text(labelKey).c_str());
}

void HFVideoOptions::cycleAspectRatio(SGObject*) {
  focusRow(kAspectRatio);
  // Cycles 1 → 2 → 3 → 1; the description array is indexed by state − 1, so state 3 wrapping to 1
  // uses descriptions[0].
  aspectRatio_ = aspectRatio_ >= 3 ? 1 : aspectRatio_ + 1;
  static const char* const descriptions[] = {"desc_aspect_ratio_4_3", "desc_aspect_ratio_16_9",
                                             "desc_aspect_ratio_window"};
  show(kAspectRatio, text(descriptions[aspectRatio_ - 1]), VideoOptions::aspectRatioLabel(aspectRatio_));
  userDefaultsSetInt(settings::kAspectRatioState.name, aspectRatio_);
  userDefaultsFlush();
}

void HFVideoOptions::toggleFiltering(SGObject*) {
  focusRow(kFiltering);
  // XOR with 3 swaps the two states: 2 ^ 3 = 1 and 1 ^ 3 = 2. The separate enabled flag mirrors
  // state 2.
  filtering_ ^= 3;
  show(kFiltering, text(filtering_ == 2 ? "desc_video_filtering_enabled" : "desc_video_filtering_disabled"),
       filtering_ == 2 ? "video_filtering_on" : "video_filtering_off");
  userDefaultsSetInt(settings::kFilteringState.name, filtering_);
  userDefaultsSetBool(settings::kEnableFiltering.name, filtering_ == 2);
  userDefaultsFlush();
}

void HFVideoOptions::cycleScanlines(SGObject*) {
  focusRow(kScanlines);
  // Cycles 0 → 1 → 2 → 0; state 1 prefixes the enabled text with "50% " and state 2 with "100% ".
  scanlines_ = scanlines_ >= 2 ? 0 : scanlines_ + 1;
  userDefaultsSetInt(settings::kScanlinesID.name, scanlines_);
  userDefaultsFlush();
  const std::string description = scanlines_ == 0 ? text("desc_scanlines_disabled")
                                  : (scanlines_ == 1 ? "50% " : "100% ") + text("desc_scanlines_enabled");
  show(kScanlines, description, VideoOptions::scanlinesLabel(scanlines_));
}

// From row_ −1 (nothing focused) or the last row, focus goes to row 0; moving up from −1 or 0 goes
// to the last row.
void HFVideoOptions::moveFocusDown() { focusRow(row_ >= 0 && row_ < kRowCount - 1 ? row_ + 1 : 0); }

void HFVideoOptions::moveFocusUp() { focusRow(row_ > 0 ? row_ - 1 : kRowCount - 1); }

void HFVideoOptions::activateFocused() {
  // row_ −1 activates nothing.
  switch (row_) {
    case kAspectRatio: cycleAspectRatio(nullptr); break;
    case kFiltering: toggleFiltering(nullptr); break;
    case kScanlines: cycleScanlines(nullptr); break;
    default: break;
  }
}

void HFVideoOptions::forgetChildren() {
  entries_.fill(nullptr);
  back_ = nullptr;
  menu_ = nullptr;
  description_ = nullptr;
}

void HFVideoOptions::onBackKey() { goBack(); }

void HFVideoOptions::goBack() {
  // Reads the flag set when the game opened this screen.
  const bool toGame = userDefaultsGetBool(settings::kComeFromEmuScene.name);
  // The pause flag is set before the game scene is created and cleared again if no scene comes
  // back, so a failed return leaves it as it was.
  if (toGame) userDefaultsSetBool(settings::kPauseGame.name, true);
  SGScene* next = SceneFactory::createScene(toGame ? kSceneGame : kSceneSettings);
  if (next == nullptr) {
    if (toGame) userDefaultsSetBool(settings::kPauseGame.name, false);
    return;
  }
  // The callback applies the three values and clears the come-from-game flag only when the screen
  // is actually left.
  SettingsScenes::leaveFor(this, next, [this, toGame] {
    forgetChildren();
    SettingsScenes::playSound(SettingsScenes::kBackSound);
    userDefaultsSetBool(settings::kIsFirstLaunch.name, false);
    // The filtering state is always 1 or 2 here, so the host always gets it.
    SettingsScenes::applyVideoSettings(aspectRatio_, filtering_, scanlines_);
    if (toGame) userDefaultsSetBool(settings::kComeFromEmuScene.name, false);
  });
}
