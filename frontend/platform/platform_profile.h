// The integers, fixed at launch, that tell the shared code which product and game it runs and how
// the screen is oriented; and what is known of the device.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

class PlatformProfile {
 public:
  static PlatformProfile& getInstance();

  void setAppId(int32_t v) { appId_ = v; }
  int32_t getAppId() const { return appId_; }
  void setAuxId(int32_t v) { auxId_ = v; }
  int32_t getAuxId() const { return auxId_; }
  void setTitleId(int32_t v) { titleId_ = v; }
  int32_t getTitleId() const { return titleId_; }
  void setPlatformKind(int32_t v) { platformKind_ = v; }
  int32_t getPlatformKind() const { return platformKind_; }
  void setLandscape(int32_t v) { landscape_ = v; }
  int32_t isLandscape() const { return landscape_; }
  void setViewLandscape(int32_t v) { viewLandscape_ = v; }
  int32_t isViewLandscape() const { return viewLandscape_; }

 private:
  int32_t appId_ = 0;
  int32_t auxId_ = 0;
  int32_t titleId_ = 0;
  int32_t platformKind_ = 1;
  int32_t landscape_ = 1;
  int32_t viewLandscape_ = 1;
};

class DeviceInfo {
 public:
  static DeviceInfo& getInstance();

  // The screen in pixels as the platform layer sees it (the window's drawable size at launch, or
  // what a headless caller sets). detect() reads it.
  void setScreenPixels(int32_t width, int32_t height);
  // Fills every field: the system version (fixed, so that every "newer system" path is taken),
  // the screen sides from setScreenPixels, and the model from the kernel's machine name.
  void detect();

  // The model code a machine name gives by the device table; 0 when no row matches.
  static int32_t modelForMachineName(const std::string& machine);

  bool isRetina() const { return retina_; }
  std::pair<int32_t, int32_t> getPortraitScreenSize() const { return {portraitWidth_, portraitHeight_}; }
  std::pair<int32_t, int32_t> getLandscapeScreenSize() const { return {landscapeWidth_, landscapeHeight_}; }
  float getSystemVersion() const { return systemVersion_; }
  int32_t getModel() const { return model_; }
  bool is640x1136Screen() const;
  bool isTabletScreen() const;
  static bool alwaysTrue() { return true; }
  static bool alwaysFalse() { return false; }

  static constexpr float kSystemVersion = 17.0f;

 private:
  int32_t model_ = 0;
  bool retina_ = false;
  int32_t portraitWidth_ = 0;
  int32_t portraitHeight_ = 0;
  int32_t landscapeWidth_ = 0;
  int32_t landscapeHeight_ = 0;
  float systemVersion_ = 0;
  int32_t screenWidth_ = 0;
  int32_t screenHeight_ = 0;
};
