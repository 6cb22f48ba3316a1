// The video options: aspect ratio, texture filtering and scanlines of the in-game picture. Each press stores
// its value; leaving hands all three to the emulation host and returns to the settings menu, or to the paused
// game when the screen was opened from it.
#pragma once

#include "KelLayer.h"

class KelMenu;

class VideoOptions : public KelLayer {
 public:
  static VideoOptions* create();
  bool init() override;
  void onBackKey() override;

  void cycleAspectRatio(sg2d::SGObject* sender);
  void toggleFiltering(sg2d::SGObject* sender);
  void cycleScanlines(sg2d::SGObject* sender);
  void goBack(sg2d::SGObject* sender);

  // The label keys of each state.
  static const char* aspectRatioLabel(int state);
  static const char* filteringLabel(int state);
  static const char* scanlinesLabel(int mode);

  // What tests read.
  int getAspectRatioState() const { return aspectRatio_; }
  int getFilteringState() const { return filtering_; }
  int getScanlineMode() const { return scanlines_; }
  KelMenu* getMenu() const { return menu_; }
  sg2d::SGLabelTTF* getDescriptionLabel() const { return description_; }
  sg2d::SGMenuItemSprite* getButton(int index) const { return buttons_[index]; }
  sg2d::SGMenuItemSprite* getBackButton() const { return backButton_; }

 private:
  void showState(sg2d::SGObject* sender, const char* descriptionKey, const char* labelKey);

  int aspectRatio_ = 1;
  int filtering_ = 2;
  int scanlines_ = 0;
  KelMenu* menu_ = nullptr;
  sg2d::SGLabelTTF* description_ = nullptr;
  sg2d::SGMenuItemSprite* buttons_[3] = {};
  sg2d::SGMenuItemSprite* backButton_ = nullptr;
};
