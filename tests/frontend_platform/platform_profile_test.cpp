/*
 * Checks that the PlatformProfile singleton keeps its starting values, that machine names map to
 * fixed model codes, and that DeviceInfo::detect derives its screen facts from the pixels it was
 * given.
 */
#include "platform_profile.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformProfile, StartsAtTheInitialValues) {
  // Nothing in this test program sets the profile.
  const PlatformProfile& p = PlatformProfile::getInstance();
  EXPECT_EQ(p.getAppId(), 0);
  EXPECT_EQ(p.getAuxId(), 0);
  EXPECT_EQ(p.getTitleId(), 0);
  EXPECT_EQ(p.getPlatformKind(), 1);
  EXPECT_EQ(p.isLandscape(), 1);
  EXPECT_EQ(p.isViewLandscape(), 1);
}

// Names matching no row, such as Linux architecture names, give 0; the numbers after the family
// name count, so iPhone1,2 and iPhone1,3 give different codes while iPad1,1 and iPad13,4 share
// one.
TEST(DeviceInfo, ModelCodesByMachineName) {
  const struct {
    const char* machine;
    int32_t code;
  } cases[] = {
      {"x86_64", 0},     {"aarch64", 0},  {"iPhone1,1", 1}, {"iPhone1,2", 2}, {"iPhone1,3", 13},
      {"iPhone2,1", 3},  {"iPhone3,3", 4}, {"iPod4,1", 9},  {"iPad1,1", 10},   {"iPad13,4", 10},
      {"iPad7,1", 15},   {"iPod9,1", 14},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceInfo::modelForMachineName(c.machine), c.code) << c.machine;
}

TEST(DeviceInfo, DetectTakesTheScreenAndAFixedSystemVersion) {
  // A local DeviceInfo rather than the singleton, so nothing carries into other tests.
  DeviceInfo info;
  info.setScreenPixels(2048, 1536);
  info.detect();
  EXPECT_EQ(info.getModel(), 0);  // a Linux machine name matches no row
  EXPECT_FALSE(info.isRetina());
  // Portrait puts the shorter side first and landscape the longer.
  EXPECT_EQ(info.getPortraitScreenSize(), std::make_pair(1536, 2048));
  EXPECT_EQ(info.getLandscapeScreenSize(), std::make_pair(2048, 1536));
  EXPECT_TRUE(info.isTabletScreen());
  EXPECT_FALSE(info.is640x1136Screen());
  EXPECT_FLOAT_EQ(info.getSystemVersion(), 17.0f);
  // Without another detect(), the new pixels alone already change both screen checks.
  info.setScreenPixels(1136, 640);
  EXPECT_TRUE(info.is640x1136Screen());
  EXPECT_FALSE(info.isTabletScreen());
}

}  // namespace
