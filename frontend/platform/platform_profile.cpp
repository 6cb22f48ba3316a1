/*
 * Holds the launch profile and device facts as process-wide singletons. Callers set the screen
 * pixels first; detect() then derives portrait and landscape sizes and looks up the kernel's
 * machine name for the model.
 */
#include "platform_profile.h"

#include <algorithm>
#include <sys/utsname.h>

PlatformProfile& PlatformProfile::getInstance() {
  static PlatformProfile instance;
  return instance;
}

DeviceInfo& DeviceInfo::getInstance() {
  static DeviceInfo instance;
  return instance;
}

void DeviceInfo::setScreenPixels(int32_t width, int32_t height) {
  screenWidth_ = width;
  screenHeight_ = height;
}

int32_t DeviceInfo::modelForMachineName(const std::string& machine) {
  struct Row {
    int32_t code;
    bool exact;
    const char* text;
  };
  // Rows are tried in order and the first match wins, so specific names come before bare prefixes:
  // "iPhone4,1" contains "iPhone4" and gets 5, not 13.
  static constexpr Row kRows[] = {
      {1, true, "iPhone1,1"}, {2, true, "iPhone1,2"}, {3, false, "iPhone2"}, {4, false, "iPhone3"},
      {5, false, "iPhone4"},  {6, false, "iPod1"},    {7, false, "iPod2"},   {8, false, "iPod3"},
      {9, false, "iPod4"},    {10, false, "iPad1"},   {11, false, "iPad2"},  {12, false, "iPad3"},
      {13, false, "iPhone"},  {14, false, "iPod"},    {15, false, "iPad"},
  };
  for (const Row& row : kRows) {
    if (row.exact ? machine == row.text : machine.find(row.text) != std::string::npos) return row.code;
  }
  return 0;
}

void DeviceInfo::detect() {
  systemVersion_ = kSystemVersion;
  // Sorting the sides makes 1136x640 and 640x1136 both give portrait 640x1136.
  const int32_t shortSide = std::min(screenWidth_, screenHeight_);
  const int32_t longSide = std::max(screenWidth_, screenHeight_);
  portraitWidth_ = shortSide;
  portraitHeight_ = longSide;
  landscapeWidth_ = longSide;
  landscapeHeight_ = shortSide;
  retina_ = false;
  struct utsname name;
  if (::uname(&name) == 0) {
    const int32_t model = modelForMachineName(name.machine);
    // An unknown name or a failed uname keeps the earlier model.
    if (model != 0) model_ = model;
  }
}

bool DeviceInfo::is640x1136Screen() const {
  return std::min(screenWidth_, screenHeight_) == 640 && std::max(screenWidth_, screenHeight_) == 1136;
}

bool DeviceInfo::isTabletScreen() const {
  const int32_t s = std::min(screenWidth_, screenHeight_);
  const int32_t l = std::max(screenWidth_, screenHeight_);
  return (s == 768 && l == 1024) || (s == 1536 && l == 2048);
}
