// Fonts, sizes and the intro flag of the UI toolkit, per app id and language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "SGFileKeeper.h"
#include "SGUserDefault.h"
#include "UiToolkit.h"
#include "platform_profile.h"

namespace {

// Each test writes its settings to its own temporary store file, so the language values set here
// stay out of other tests.
class UiToolkitFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/uitoolkit_fonts_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    sg2d::SGUserDefault::setStoreFilePath(root_ + "/store.txt");
  }
  void TearDown() override {
    // The app id lives in the PlatformProfile singleton and outlives the test, so it is put back
    // to 2 for the tests that follow.
    PlatformProfile::getInstance().setAppId(2);
    sg2d::sgSaveEverything(std::chrono::seconds(30));  // a save in flight would put a file back as the folder goes
    ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
  }
  // The toolkit reads this stored key on each query, so the next font call sees a new value with
  // no reload.
  static void setLanguage(int language) {
    sg2d::SGUserDefault::sharedUserDefault()->setIntegerForKey("language", language);
  }
  std::string root_;
};

TEST_F(UiToolkitFonts, FontNameFollowsTitleAndLanguage) {
  struct Case {
    int appId, language;
    const char* font;
    const char* languageScreenFont;
  };
  // App 2 switches to Thonburi-Bold only for languages 3, 4, 10 and 11. Apps 17, 20 and 22 show
  // that the language screen falls back to Soopafresh when it has no entry of its own.
  const Case cases[] = {
      {2, 1, "SF Automaton Extended", "SF Automaton Extended"},
      {2, 3, "Thonburi-Bold", "Thonburi-Bold"},  // Japanese
      {2, 4, "Thonburi-Bold", "Thonburi-Bold"},  // Chinese
      {2, 10, "Thonburi-Bold", "Thonburi-Bold"},  // Russian
      {2, 11, "Thonburi-Bold", "Thonburi-Bold"},  // Korean
      {2, 9, "SF Automaton Extended", "SF Automaton Extended"},  // Polish keeps the title font
      {2, 12, "SF Automaton Extended", "SF Automaton Extended"},  // out of range counts as not needing it
      {1, 2, "ressources/fonts/Pixel Arial 11.ttf", "ressources/fonts/Pixel Arial 11.ttf"},
      {14, 1, "Electrofied", "Electrofied"},
      {17, 1, "Chinese Rocks", "Soopafresh"},  // the language screen has no row for 17
      {20, 1, "Thonburi-Bold", "Soopafresh"},
      {22, 1, "Karen Stencil", "Soopafresh"},
      {40, 1, "Soopafresh", "Soopafresh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("app " + std::to_string(c.appId) + " language " + std::to_string(c.language));
    PlatformProfile::getInstance().setAppId(c.appId);
    setLanguage(c.language);
    EXPECT_EQ(UiToolkit::getFontName(), c.font);
    EXPECT_EQ(UiToolkit::getDefaultFontName(), c.font);
    EXPECT_EQ(UiToolkit::getLanguageScreenFontName(), c.languageScreenFont);
  }
  // A stored 12 is outside the range and reads as 1, while 7 is returned unchanged.
  setLanguage(12);
  EXPECT_EQ(UiToolkit::getLanguage(), 1);
  setLanguage(7);
  EXPECT_EQ(UiToolkit::getLanguage(), 7);
}

TEST_F(UiToolkitFonts, SizesPerTitleAndTheOnesThatAreRemembered) {
  struct Case {
    int appId, large, medium, small, huge;
  };
  // Each instance getter records its size in lastFontSize, but the static huge getter does not. A
  // fresh toolkit per case keeps an earlier size out.
  for (const Case& c : {Case{2, 20, 16, 14, 24}, Case{14, 15, 11, 9, 19}, Case{19, 20, 14, 14, 24}}) {
    SCOPED_TRACE(c.appId);
    PlatformProfile::getInstance().setAppId(c.appId);
    UiToolkit toolkit;
    EXPECT_EQ(toolkit.getLargeFontSize(), c.large);
    EXPECT_EQ(toolkit.lastFontSize(), c.large);
    EXPECT_EQ(toolkit.getMediumFontSize(), c.medium);
    EXPECT_EQ(toolkit.lastFontSize(), c.medium);
    EXPECT_EQ(toolkit.getSmallFontSize(), c.small);
    EXPECT_EQ(UiToolkit::getHugeFontSize(), c.huge);
    EXPECT_EQ(toolkit.lastFontSize(), c.small);  // the huge size is not remembered
  }
}

TEST_F(UiToolkitFonts, IntroByAppId) {
  // The loop runs one id beyond each end of 1 to 17, and the expected result is true for those
  // out-of-range ids as well as the listed ones.
  for (int id = -1; id <= 19; ++id) {
    PlatformProfile::getInstance().setAppId(id);
    const bool expected = id < 1 || id > 17 || id == 2 || id == 3 || id == 4 || id == 5 || id == 11 || id == 12 ||
                          id == 13 || id == 16;
    EXPECT_EQ(UiToolkit::hasIntro(), expected) << id;
  }
}

}  // namespace
