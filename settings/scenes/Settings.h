// The settings menu: the sound volume in six steps, the key configuration, the language and the video
// options, a reset to the defaults, and the way back to the main menu.
#pragma once

#include <string>

#include "KelLayer.h"
#include "settings_keys.h"

class KelMenu;

class Settings : public KelLayer {
 public:
  static constexpr int kDefaultSizePercent = settings::kControlsSizeMax;
  static constexpr float kDefaultOpacity = settings::kControlsOpacityDefault;

  static Settings* create();
  bool init() override;
  void onBackKey() override;

  void goBack(sg2d::SGObject* sender);
  void cycleVolume(sg2d::SGObject* sender);
  void openKeyConfiguration(sg2d::SGObject* sender);
  void openLanguage(sg2d::SGObject* sender);
  void openVideoOptions(sg2d::SGObject* sender);
  void resetToDefaults(sg2d::SGObject* sender);

  // The sound-volume text followed by "OFF " or the level and a blank.
  static std::string volumeText(int level);

  // What tests read.
  int getVolumeLevel() const { return volume_; }
  KelMenu* getMenu() const { return menu_; }
  sg2d::SGLabelTTF* getDescriptionLabel() const { return description_; }
  sg2d::SGMenuItemSprite* getVolumeButton() const { return volumeButton_; }
  sg2d::SGMenuItemSprite* getBackButton() const { return backButton_; }

 private:
  // Leaves for another screen; stays (and keeps everything) when this build has no screen for the id.
  void leaveFor(int sceneId, const char* sound, bool leavingSettings);

  int volume_ = 3;
  KelMenu* menu_ = nullptr;
  sg2d::SGLabelTTF* description_ = nullptr;
  sg2d::SGMenuItemSprite* volumeButton_ = nullptr;
  sg2d::SGMenuItemSprite* backButton_ = nullptr;
};
