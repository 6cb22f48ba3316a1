// The sibling family's settings menu: text entries that a first tap arms and a second opens, the volume in
// levels 1 to 5 and off, and a reset that keeps the screen. Nothing in this title opens it.
#pragma once

#include <array>
#include <string>

#include "KelLayerEventHandler.h"
#include "sgTypes.h"

namespace sg2d {
class SGMenu;
}
class KelMenuItemLabel;

class HFSettings : public KelLayerEventHandler {
 public:
  enum Entry { kVolume = 0, kKeyConfiguration, kLanguage, kVideoOptions, kReset, kEntryCount };
  static constexpr int kOff = 6;
  static const sg2d::Color3B kEntryColour;
  static const sg2d::Color3B kArmedColour;

  static sg2d::SGScene* scene();
  static HFSettings* create();
  bool init() override;
  void onBackKey() override;
  void moveFocusDown() override;
  void moveFocusUp() override;
  void activateFocused() override;
  virtual void goBack();

  // Entry actions.
  void volumeTapped(sg2d::SGObject* sender);
  void keyConfigurationTapped(sg2d::SGObject* sender);
  void languageTapped(sg2d::SGObject* sender);
  void videoOptionsTapped(sg2d::SGObject* sender);
  void resetTapped(sg2d::SGObject* sender);
  void backPressed(sg2d::SGObject*) { goBack(); }

  // Stores the level at once (off as 6) and hands it to the music, the effects and the emulator.
  void applyVolumeLevel(int level);
  // " 1 " .. " 5 ", or " OFF " for 0 and 6.
  static std::string levelText(int level);

  // What tests read.
  int getVolumeLevel() const { return volume_; }
  int getFocus() const { return focus_; }
  bool isArmed(int entry) const { return armed_[entry]; }
  KelMenuItemLabel* getEntry(int entry) const { return entries_[entry]; }
  sg2d::SGMenuItemSprite* getBackButton() const { return back_; }
  sg2d::SGLabelTTF* getDescriptionLabel() const { return description_; }

 private:
  // The tap behaviour of an entry other than the volume: arm it, or open it when armed.
  void tapEntry(int entry);
  void arm(int entry, const char* descriptionKey);
  void focusEntry(int entry);
  // Leaves for the screen; stays when this build has none.
  bool leaveFor(int sceneId, bool storeVolumeFirst);
  void resetToDefaults();
  void forgetChildren();

  float width_ = 0, height_ = 0;
  int volume_ = 3;
  std::array<bool, kEntryCount> armed_{};
  std::string volumeText_;
  std::array<KelMenuItemLabel*, kEntryCount> entries_{};
  sg2d::SGMenuItemSprite* back_ = nullptr;
  sg2d::SGMenu* menu_ = nullptr;
  sg2d::SGLabelTTF* description_ = nullptr;
  int focus_ = 0;
};
