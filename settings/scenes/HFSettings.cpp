/*
 * Runs a five-entry settings menu — volume, key configuration, language, video options and reset —
 * with a back button and a description line. Taps go through tapEntry: a first tap arms an entry
 * (white colour and its description), and only a second tap opens the matching screen or resets
 * the defaults. The volume entry instead steps its level on every tap. Keyboard focus is 1-based
 * in focus_, while arm, armed_ and entries_ use the 0-based Entry index. Each volume change is
 * stored to user defaults, and the volume is stored again when the screen is left.
 */
#include "HFSettings.h"

#include "AppBridge.h"
#include "GameManager.h"
#include "KelMenu.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "SettingsScenes.h"
#include "StringsLoader.h"
#include "platform_profile.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

// Shared with the other HF screens: kEntryColour for idle entries, kArmedColour for the armed or
// focused one.
const Color3B HFSettings::kEntryColour{220, 130, 0};
const Color3B HFSettings::kArmedColour{255, 255, 255};

namespace {
std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }
// Indexed by Entry, so the order must match the enum.
const char* const kDescriptions[HFSettings::kEntryCount] = {"desc_sound_volume", "desc_key_configuration",
                                                           "desc_language_setting", "desc_video_options",
                                                           "desc_reset_default"};
}  // namespace

SGScene* HFSettings::scene() { return SettingsScenes::sceneHolding<HFSettings>(); }

HFSettings* HFSettings::create() { return SettingsScenes::createLayer<HFSettings>(); }

// For example, 3 gives " 3 "; 0, 6 or any value outside 1..5 gives " OFF ".
std::string HFSettings::levelText(int level) {
  return level >= 1 && level <= 5 ? " " + std::to_string(level) + " " : std::string(" OFF ");
}

bool HFSettings::init() {
  if (!KelLayerEventHandler::init()) return false;
  SGSprite* background = toolkit().createFittedBackground("hf_bg_settings", this);
  if (!SettingsScenes::addBackground(this, background, &width_, &height_)) return false;
  const float w = width_, h = height_;
  const std::string font = UiToolkit::getDefaultFontName();
  SettingsScenes::addSiblingTitle(background, "settings_title", w, h);

  volumeText_ = text("sound_volume");
  volume_ = SettingsScenes::storedSiblingVolumeLevel();
  const int size = toolkit().getLargeFontSize() - 6;
  static const MenuSelector actions[kEntryCount] = {
      menu_selector(HFSettings::volumeTapped), menu_selector(HFSettings::keyConfigurationTapped),
      menu_selector(HFSettings::languageTapped), menu_selector(HFSettings::videoOptionsTapped),
      menu_selector(HFSettings::resetTapped)};
  // nullptr marks the volume row, whose label is volumeText_ followed by levelText of the level.
  const char* const keys[kEntryCount] = {nullptr, "key_configuration", "language_setting", "video_options",
                                         "reset_default"};
  // y positions run top to bottom in Entry order.
  const float y[kEntryCount] = {h - h / 3.8f, h - h / 2.6f, h / 2, h / 2.5f, h / 3.8f};
  for (int i = 0; i < kEntryCount; ++i) {
    const std::string label = keys[i] ? text(keys[i]) : volumeText_ + levelText(volume_);
    entries_[i] = KelMenuItemLabel::create(SGLabelTTF::create(label.c_str(), font.c_str(), float(size)), this,
                                           actions[i]);
    entries_[i]->setPosition(SGPoint(w / 2, y[i]));
    entries_[i]->setColor(kEntryColour);
  }
  back_ = UiToolkit::createMenuItem("hf_back", this, menu_selector(HFSettings::backPressed));
  back_->setPosition(SGPoint(w - w / 14.5f, h - h / 9.8f));
  menu_ = SGMenu::createWithItem(back_);
  for (auto* entry : entries_) menu_->addChild(entry);
  menu_->setPosition(SGPoint(0, 0));
  background->addChild(menu_);

  description_ = SGLabelTTF::create(text("desc_settings").c_str(), "Thonburi", float(toolkit().getMediumFontSize()));
  description_->setPosition(SGPoint(w / 2, h / 11));
  background->addChildWithZOrder(description_, 1);
  // Runs once the entries exist so it can write the volume label; it also normalises the level,
  // stores it and applies it.
  applyVolumeLevel(volume_);
  return true;
}

void HFSettings::applyVolumeLevel(int level) {
  // Any level outside 1..5 becomes kOff: 0 or 7 both become 6.
  volume_ = level >= 1 && level <= 5 ? level : kOff;
  userDefaultsSetInt(settings::kVolume.name, volume_);
  SettingsScenes::applyVolume(volume_);
  // Skipped before init builds the entries or after forgetChildren; the dynamic_cast skips a label
  // that is not a TTF label.
  if (entries_[kVolume] != nullptr)
    if (auto* label = dynamic_cast<SGLabelTTF*>(entries_[kVolume]->getLabel()))
      label->setString((volumeText_ + levelText(volume_)).c_str());
}

// Afterwards only armed_[entry] is true. An armed volume or reset entry is coloured but neither
// selected nor unselected, so it keeps whatever pressed state it had.
void HFSettings::arm(int entry, const char* descriptionKey) {
  if (description_ != nullptr) description_->setString(text(descriptionKey).c_str());
  for (int i = 0; i < kEntryCount; ++i) {
    armed_[i] = i == entry;
    if (entries_[i] == nullptr) continue;
    entries_[i]->setColor(i == entry ? kArmedColour : kEntryColour);
    // The reset entry is only coloured, never selected.
    if (i == entry && entry != kReset && entry != kVolume)
      entries_[i]->select();
    else if (i != entry)
      entries_[i]->unselect();
  }
}

// entry is the 0-based Entry index.
void HFSettings::focusEntry(int entry) {
  // A move arms the entry it lands on; it never opens one, even one a tap had armed meanwhile.
  SettingsScenes::playSound(SettingsScenes::kPreSelectSound);
  arm(entry, kDescriptions[entry]);
}

// The first tap both steps the level and arms the entry; later taps only step it.
void HFSettings::volumeTapped(SGObject*) {
  const bool first = !armed_[kVolume];
  SettingsScenes::playSound(SettingsScenes::kPreSelectSound);
  // The cycle is 1, 2, 3, 4, 5, then 6 (off), then back to 1: 5 + 1 = 6 = kOff, and kOff steps to
  // 1.
  applyVolumeLevel(volume_ >= kOff ? 1 : volume_ + 1);
  if (first)
    arm(kVolume, "desc_sound_volume");
  else
    armed_[kVolume] = true;
}

// A tap on an entry that is not armed only arms it and returns; a tap on an armed entry acts on
// it.
void HFSettings::tapEntry(int entry) {
  SettingsScenes::playSound(SettingsScenes::kPreSelectSound);
  if (!armed_[entry]) {
    arm(entry, kDescriptions[entry]);
    return;
  }
  switch (entry) {
    case kKeyConfiguration: leaveFor(kSceneControls, false); break;
    case kLanguage: leaveFor(kSceneLanguage, false); break;
    case kVideoOptions: leaveFor(kSceneVideoOptions, false); break;
    case kReset:
      SettingsScenes::playSound(SettingsScenes::kPreSelectSound);
      resetToDefaults();
      break;
    default: break;
  }
}

void HFSettings::keyConfigurationTapped(SGObject*) { tapEntry(kKeyConfiguration); }
void HFSettings::languageTapped(SGObject*) { tapEntry(kLanguage); }
void HFSettings::videoOptionsTapped(SGObject*) { tapEntry(kVideoOptions); }
void HFSettings::resetTapped(SGObject*) { tapEntry(kReset); }

// Writes the default values directly and stays on this screen. The volume goes through
// applyVolumeLevel so the label and audio follow; the small-jump and controls-look resets depend
// on the app id.
void HFSettings::resetToDefaults() {
  applyVolumeLevel(3);
  userDefaultsSetInt(settings::kAspectRatioState.name, 1);
  userDefaultsSetInt(settings::kFilteringState.name, 2);
  userDefaultsSetInt(settings::kScanlinesID.name, 0);
  GameManager::getInstance()->resetCustomLayout();
  userDefaultsSetBool(settings::kEnableAutofire.name, true);
  const int appId = PlatformProfile::getInstance().getAppId();
  if (appId == 3 || appId == 5) userDefaultsSetBool(settings::kEnableSmalljump.name, true);
  if (appId == 17) SettingsScenes::resetControlsLook();
}

// Returns SettingsScenes::leaveFor's result. When it is true, the volume is written once more
// after the call.
bool HFSettings::leaveFor(int sceneId, bool storeVolumeFirst) {
  const bool left = SettingsScenes::leaveFor(this, SceneFactory::createScene(sceneId), [this, storeVolumeFirst] {
    forgetChildren();
    if (storeVolumeFirst) userDefaultsSetInt(settings::kVolume.name, volume_);
  });
  if (left) userDefaultsSetInt(settings::kVolume.name, volume_);
  return left;
}

// Clears the pointers to the departing children, so the nullptr checks in arm and applyVolumeLevel
// skip them.
void HFSettings::forgetChildren() {
  entries_.fill(nullptr);
  back_ = nullptr;
  menu_ = nullptr;
  description_ = nullptr;
}

void HFSettings::onBackKey() { goBack(); }

// Goes to the main menu; the callback stores the volume and clears the first-launch flag.
void HFSettings::goBack() {
  SettingsScenes::leaveFor(this, SceneFactory::createScene(kSceneMainMenu), [this] {
    forgetChildren();
    SettingsScenes::playSound(SettingsScenes::kBackSound);
    userDefaultsSetInt(settings::kVolume.name, volume_);
    userDefaultsSetBool(settings::kIsFirstLaunch.name, false);
  });
}

void HFSettings::moveFocusDown() {
  // From 5, or from 0 when nothing is focused, focus goes to 1; focusEntry receives the 0-based
  // index.
  focus_ = focus_ >= 1 && focus_ < kEntryCount ? focus_ + 1 : 1;
  sgLogDebug("position : %d", focus_);
  focusEntry(focus_ - 1);
}

void HFSettings::moveFocusUp() {
  // From 1, or from 0, focus wraps to kEntryCount (5).
  focus_ = focus_ > 1 ? focus_ - 1 : kEntryCount;
  focusEntry(focus_ - 1);
}

// The volume and the three screen entries act at once, without the arm-then-open step; only the
// video options case (4) stores the volume before leaving. Case 5 goes through tapEntry, but a
// focus move has already armed reset, so it resets at once.
void HFSettings::activateFocused() {
  switch (focus_) {
    case 1:
      SettingsScenes::playSound(SettingsScenes::kPreSelectSound);
      applyVolumeLevel(volume_ >= kOff ? 1 : volume_ + 1);
      break;
    case 2:
    case 3:
    case 4:
      SettingsScenes::playSound(SettingsScenes::kPreSelectSound);
      leaveFor(focus_ == 2 ? kSceneControls : focus_ == 3 ? kSceneLanguage : kSceneVideoOptions, focus_ == 4);
      break;
    case 5: tapEntry(kReset); break;
    default: break;
  }
}
