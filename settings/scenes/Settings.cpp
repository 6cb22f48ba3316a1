/*
 * Builds the settings menu layer and handles its presses. init reads the stored volume, lays out a
 * description label, a back button and five labelled buttons on the background, and hands them to
 * a KelMenu. The volume button changes, stores and applies the level in place. Every other press
 * goes through leaveFor, which swaps in another scene and clears the layer's node pointers once
 * its children are gone. A reset writes default values and then replaces the scene with a fresh
 * Settings, so that every label is rebuilt from the store.
 */
#include "Settings.h"

#include "AppBridge.h"
#include "EmuCommands.h"
#include "GameManager.h"
#include "KelMenu.h"
#include "MusicTracks.h"
#include "SGArray.h"
#include "SGDirector.h"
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

// Null when init fails, for example when the background sprite cannot be made.
Settings* Settings::create() { return SettingsScenes::createLayer<Settings>(); }

std::string Settings::volumeText(int level) {
  const std::string base = StringsLoader::getInstance().getString("sound_volume");
  // Level 0 gives the base text plus "OFF ", and level 3 gives the base text plus "3 ".
  return base + (level == 0 ? std::string("OFF ") : std::to_string(level) + " ");
}

bool Settings::init() {
  if (!KelLayer::init()) return false;
  setKeypadEnabled(false);
  // This is the menu's own count: 0 is off and 1..5 are the steps.
  volume_ = SettingsScenes::storedVolumeLevel();
  setBackground("cn_bg_settings");
  if (getBackground() == nullptr) return false;
  const float w = getBackgroundWidth(), h = getBackgroundHeight();

  setLabelFont("Thonburi", toolkit().getMediumFontSize());
  description_ = createLabelAt("desc_settings", w / 2, 0.7f * h / 6);
  addToBackgroundWithZOrder(description_, 2);

  backButton_ = createButtonAt(menu_selector(Settings::goBack), "btn_back", w - w / 14.5f, h - h / 9.8f);
  SGMenu* backMenu = SGMenu::createWithItem(backButton_);
  backMenu->setPosition(SGPoint(0, 0));
  addToBackgroundWithZOrder(backMenu, 2);

  setLabelFont(UiToolkit::getDefaultFontName(), toolkit().getLargeFontSize() - 4);
  // The button is created with the plain "sound_volume" text, and the next line overwrites that
  // text with the current level.
  volumeButton_ = createLabelledButtonAt(this, menu_selector(Settings::cycleVolume), "button_settings", "sound_volume",
                                         w / 2, h - h / 5.9f);
  SettingsScenes::setItemLabel(volumeButton_, volumeText(volume_));
  auto* keys = createLabelledButtonAt(this, menu_selector(Settings::openKeyConfiguration), "button_settings",
                                      "key_configuration", w / 2, h - h / 3.5f);
  auto* language = createLabelledButtonAt(this, menu_selector(Settings::openLanguage), "button_settings",
                                          "language_setting", w / 2, h - h / 2.5f);
  auto* video = createLabelledButtonAt(this, menu_selector(Settings::openVideoOptions), "button_settings",
                                       "video_options", w / 2, h / 2.07f);
  auto* reset = createLabelledButtonAt(this, menu_selector(Settings::resetToDefaults), "button_settings",
                                       "reset_default", w / 2, h / 2.75f);
  // The volume entry has an empty description because cycleVolume sets "desc_sound_volume" itself
  // when it is pressed.
  menu_ = KelMenu::createWithDescriptions(false, description_,
                                          {{volumeButton_, ""},
                                           {keys, "desc_key_configuration"},
                                           {language, "desc_language_setting"},
                                           {video, "desc_video_options"},
                                           {reset, "desc_reset_default"}});
  if (menu_ == nullptr) return false;
  addToBackgroundAt(menu_, 0, 0);
  return true;
}

void Settings::onBackKey() { goBack(nullptr); }

void Settings::cycleVolume(SGObject* sender) {
  auto* item = dynamic_cast<SGNode*>(sender);
  // The description is set only when the sender is a node whose parent is the KelMenu. A null
  // sender skips this, and setItemLabel then does nothing.
  if (auto* menu = item ? dynamic_cast<KelMenu*>(item->getParent()) : nullptr) menu->setDescription("desc_sound_volume");
  // The level wraps within 0..5: 3 becomes 4, and 5 becomes 0 (OFF).
  volume_ = (volume_ + 1) % 6;
  userDefaultsSetInt(settings::kVolume.name, volume_);
  SettingsScenes::applyVolume(volume_);
  SettingsScenes::setItemLabel(item, volumeText(volume_));
}

void Settings::leaveFor(int sceneId, const char* sound, bool leavingSettings) {
  // When the factory has no scene for the id, the callback never runs, so nothing is stored and
  // the pointers stay valid.
  SettingsScenes::leaveFor(this, SceneFactory::createScene(sceneId), [=, this] {
    // By the time the callback runs, every child has been removed, so these pointers would
    // otherwise refer to detached nodes.
    menu_ = nullptr;
    description_ = nullptr;
    volumeButton_ = backButton_ = nullptr;
    if (sound != nullptr) SettingsScenes::playSound(sound);
    userDefaultsSetInt(settings::kVolume.name, volume_);
    // Only goBack passes true, so only leaving for the main menu clears the first-launch flag.
    if (leavingSettings) userDefaultsSetBool(settings::kIsFirstLaunch.name, false);
  });
}

// This is the only way out that plays a sound.
void Settings::goBack(SGObject*) { leaveFor(kSceneMainMenu, SettingsScenes::kBackSound, true); }

void Settings::openKeyConfiguration(SGObject*) { leaveFor(kSceneControls, nullptr, false); }

void Settings::openLanguage(SGObject*) { leaveFor(kSceneLanguage, nullptr, false); }

void Settings::openVideoOptions(SGObject*) { leaveFor(kSceneVideoOptions, nullptr, false); }

void Settings::resetToDefaults(SGObject*) {
  // volume_ is not updated here; the fresh Settings built at the end reads the stored 3 back
  // through storedVolumeLevel.
  SettingsScenes::playSound(SettingsScenes::kSelectSound);
  userDefaultsSetInt(settings::kVolume.name, 3);
  setMusicTrackVolume(0.6f);
  SoundHelper::setEffectsVolume(0.6f);
  const int appId = PlatformProfile::getInstance().getAppId();
  setEmulatorVolume(appId == 18 || appId == 19 ? 15 : 60);
  // These three values equal the fallbacks that SettingsScenes uses when the keys are absent.
  userDefaultsSetInt(settings::kAspectRatioState.name, 1);
  userDefaultsSetInt(settings::kFilteringState.name, 2);
  userDefaultsSetInt(settings::kScanlinesID.name, 0);
  GameManager::getInstance()->resetCustomLayout();
  userDefaultsSetBool(settings::kEnableAutofire.name, false);
  // The references are absent until the layout editor has run once, and may be edited by hand: read as the
  // editor reads them, so that the controls stay visible.
  SettingsScenes::resetControlsLook();

  // Replacing the scene rebuilds every label from the values just stored.
  replaceScene(SettingsScenes::sceneHolding<Settings>());
}
