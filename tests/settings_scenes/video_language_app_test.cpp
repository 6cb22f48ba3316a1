// The video options and the language selection in the launched application: the three display settings, what
// the host receives, the ways back; the language pages, the focus keys, and the texts drawn in every script.
#include <algorithm>

#include "KelMenu.h"
#include "LanguageSetting.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "Settings.h"
#include "VideoOptions.h"
#include "settings_app_support.h"

namespace settings_test {
namespace {

// A null item hands a null label to labelOf instead of dereferencing the item here, so a missing
// button fails as a text mismatch in the calling check.
std::string buttonText(sg2d::SGMenuItemSprite* item) {
  return labelOf(item ? static_cast<sg2d::SGLabelTTF*>(item->getChildByTag(KelLayer::kButtonLabelTag)) : nullptr);
}

class VideoOptionsApp : public SettingsApp {};

TEST_F(VideoOptionsApp, StoredWindowModeShowsThenPressesAlternateFourThreeAndFullScreen) {
  // Stored state 3 is the window mode; the pressing steps below never lead back to it.
  START_ON(kSceneVideoOptions, {{"aspectRatioState", 3}});
  VideoOptions* layer = running<VideoOptions>();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(buttonText(layer->getButton(0)), text("aspect_ratio_window"));
  struct Step {
    int state;
    const char* label;
    const char* description;
  };
  // From state 3 the first press goes to 1 (4:3), and later presses alternate between 1 and 2.
  // Each press is checked three ways: the value written to user defaults, the button's label, and
  // the description under the buttons.
  const Step steps[] = {{1, "aspect_ratio_4_3", "desc_aspect_ratio_4_3"},
                        {2, "aspect_ratio_fullscreen", "desc_aspect_ratio_16_9"},
                        {1, "aspect_ratio_4_3", "desc_aspect_ratio_4_3"},
                        {2, "aspect_ratio_fullscreen", "desc_aspect_ratio_16_9"}};
  for (const Step& s : steps) {
    // Each press writes the new state to user defaults at once, before the screen is left.
    tap(layer->getButton(0));
    EXPECT_EQ(userDefaultsGetInt("aspectRatioState"), s.state);
    EXPECT_EQ(buttonText(layer->getButton(0)), text(s.label));
    EXPECT_EQ(labelOf(layer->getDescriptionLabel()), text(s.description));
  }
  // Leaving hands the state to the host.
  tap(layer->getBackButton());
  // Two frames let the return to the settings screen finish before the host and the running scene
  // are checked.
  harness.step(2);
  // The last of the four steps left state 2, so 2 is the value the host must have received.
  EXPECT_EQ(GameManager::getInstance()->getAspectRatioMode(), 2);
  EXPECT_NE(running<Settings>(), nullptr);
}

TEST_F(VideoOptionsApp, TwoFilteringPressesRestoreBothKeysAndScanlinesWrap) {
  // Both filtering states are tried as the starting value, so each press is seen going from 1 to 2
  // and from 2 to 1.
  for (const int start : {1, 2}) {
    SCOPED_TRACE(start);
    START_ON(kSceneVideoOptions, {{"filteringState", start}, {"scanlinesID", 0}});
    // enableFiltering is made to agree with the starting state, because the second press is
    // expected to restore both keys to these values.
    userDefaultsSetBool("enableFiltering", start == 2);
    VideoOptions* layer = running<VideoOptions>();
    ASSERT_NE(layer, nullptr);
    // Swaps 1 and 2: start 1 gives 2, and start 2 gives 1.
    const int other = 3 - start;
    tap(layer->getButton(1));
    EXPECT_EQ(userDefaultsGetInt("filteringState"), other);
    EXPECT_EQ(userDefaultsGetBool("enableFiltering"), other == 2);
    EXPECT_EQ(buttonText(layer->getButton(1)), text(VideoOptions::filteringLabel(other)));
    EXPECT_EQ(labelOf(layer->getDescriptionLabel()),
              text(other == 2 ? "desc_video_filtering_enabled" : "desc_video_filtering_disabled"));
    // A second press returns both keys to their starting values.
    tap(layer->getButton(1));
    EXPECT_EQ(userDefaultsGetInt("filteringState"), start);
    EXPECT_EQ(userDefaultsGetBool("enableFiltering"), start == 2);

    // From scanlinesID 0, presses give 1, 2, 0, 1: the mode wraps to 0 after 2. The description
    // afterwards is the one for the last mode, 1.
    const int modes[] = {1, 2, 0, 1};
    for (int mode : modes) {
      tap(layer->getButton(2));
      EXPECT_EQ(userDefaultsGetInt("scanlinesID"), mode);
      EXPECT_EQ(buttonText(layer->getButton(2)), text(VideoOptions::scanlinesLabel(mode)));
    }
    EXPECT_EQ(labelOf(layer->getDescriptionLabel()), text("desc_scanlines_enabled_50"));
    // Back by key: the host gets every value, read back from it.
    GameManager::getInstance()->setFilteringEnabled(start != 2);
    // Only the sound made by leaving should remain in the list.
    sounds.clear();
    press(KeyBindings::kD);
    harness.step(2);
    EXPECT_EQ(GameManager::getInstance()->isFilteringEnabled(), start == 2);
    EXPECT_EQ(GameManager::getInstance()->getScanlineMode(), 1);
    EXPECT_EQ(sounds, std::vector<std::string>{SettingsScenes::kBackSound});
    EXPECT_FALSE(userDefaultsGetBool("isFirstLaunch"));
    EXPECT_NE(running<Settings>(), nullptr);
    // Ends this pass's run so that the next START_ON begins a new application.
    harness.finish();
  }
}

TEST_F(VideoOptionsApp, StoredValuesOutOfRangeAreShownAndPassedOnClamped) {
  // All three stored values lie outside the ranges the buttons cycle through.
  START_ON(kSceneVideoOptions, {{"aspectRatioState", 0}, {"scanlinesID", 7}, {"filteringState", 9}});
  VideoOptions* layer = running<VideoOptions>();
  ASSERT_NE(layer, nullptr);
  // Aspect 0, below the range, is shown as 4:3. Filtering 9 is shown as on, and scanlines 7 is
  // shown with the 100 label.
  EXPECT_EQ(buttonText(layer->getButton(0)), text("aspect_ratio_4_3"));
  EXPECT_EQ(buttonText(layer->getButton(1)), text("video_filtering_on"));
  EXPECT_EQ(buttonText(layer->getButton(2)), text("scanlines_enabled_100"));
  // The scanline button wraps from the top mode instead of counting on.
  tap(layer->getButton(2));
  // The first press from 7 goes to 0, and two more presses reach 2.
  EXPECT_EQ(userDefaultsGetInt("scanlinesID"), 0);
  tap(layer->getButton(2));
  tap(layer->getButton(2));
  EXPECT_EQ(userDefaultsGetInt("scanlinesID"), 2);
  tap(layer->getBackButton());
  harness.step(2);
  GameManager* host = GameManager::getInstance();
  // The host receives the clamped values: aspect 1, scanlines 2 and filtering on.
  EXPECT_EQ(host->getAspectRatioMode(), 1);
  EXPECT_EQ(host->getScanlineMode(), 2);
  EXPECT_TRUE(host->isFilteringEnabled());
  // After leaving, the stored keys also hold the clamped values: aspectRatioState goes from 0 to
  // 1, and filteringState goes from 9 to 2.
  EXPECT_EQ(userDefaultsGetInt("aspectRatioState"), 1);
  EXPECT_EQ(userDefaultsGetInt("filteringState"), 2);
}

// ---- Language selection -----------------------------------------------------------------------------------

class LanguageApp : public SettingsApp {
 protected:
  // The page is static and outlives a scene, so every test starts on page 0 and puts it back to 0
  // afterwards. One test's page cannot leak into the next.
  void SetUp() override {
    SettingsApp::SetUp();
    LanguageSetting::setPage(0);
  }
  void TearDown() override {
    LanguageSetting::setPage(0);
    SettingsApp::TearDown();
  }
};

TEST_F(LanguageApp, KoreanOnPageOneStoresLoadsAndRedrawsThePageInKorean) {
  // The page is set before the scene starts, so the first screen built shows page 1.
  LanguageSetting::setPage(1);
  START_ON(kSceneLanguage, {{"language", 1}});
  LanguageSetting* layer = running<LanguageSetting>();
  ASSERT_NE(layer, nullptr);
  // The More label is recorded in language 1, so the redraw can be shown to change it.
  const std::string englishMore = labelOf(layer->getButtonLabel(4));
  sounds.clear();
  // Button 2 on page 1 is Korean, which has language number 11.
  tap(layer->getButton(2));
  EXPECT_EQ(userDefaultsGetInt("language"), 11);
  EXPECT_EQ(StringsLoader::getInstance().getLanguage(), 11);
  EXPECT_EQ(LanguageSetting::getPage(), 1);
  EXPECT_EQ(running<LanguageSetting>(), layer);  // rebuilt in place
  // One tap on a language button yields two select sounds.
  EXPECT_EQ(sounds, (std::vector<std::string>{SettingsScenes::kSelectSound, SettingsScenes::kSelectSound}));
  EXPECT_EQ(labelOf(layer->getButtonLabel(1)), text("chinese_button"));
  EXPECT_EQ(labelOf(layer->getButtonLabel(2)), text("korean_button"));
  EXPECT_EQ(labelOf(layer->getButtonLabel(3)), text("spanish_button"));
  EXPECT_EQ(labelOf(layer->getButtonLabel(4)), text("more_button"));
  EXPECT_NE(labelOf(layer->getButtonLabel(4)), englishMore);
  EXPECT_EQ(labelOf(layer->getDescriptionLabel()), text("desc_language_setting_inside"));
  // The literal Korean text is checked as well as text(), so the check does not rest only on
  // text() following the current language.
  EXPECT_EQ(labelOf(layer->getDescriptionLabel()), "이제 이 언어로 표시합니다.");
  // The page button turns to page 2 with its own description.
  tap(layer->getButton(4));
  EXPECT_EQ(LanguageSetting::getPage(), 2);
  EXPECT_EQ(labelOf(layer->getDescriptionLabel()), text("desc_more_button"));
}

// Each of the seven buttons sets its own language, from Polish, which none of them offers.
TEST_F(LanguageApp, EveryButtonSetsItsOwnLanguage) {
  struct Case {
    const char* name;
    int page;
    int button;
    int language;
  };
  // Pages 0 and 1 each offer three languages on buttons 1 to 3; page 2 offers only Italian on
  // button 1. Korean is number 11, Spanish 7 and Italian 6.
  const Case cases[] = {{"English", 0, 1, 1}, {"French", 0, 2, 2},  {"Japanese", 0, 3, 3}, {"Chinese", 1, 1, 4},
                        {"Korean", 1, 2, 11}, {"Spanish", 1, 3, 7}, {"Italian", 2, 1, 6}};
  START_ON(kSceneLanguage);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Polish (9) is loaded before each case, so every button must change the language. The assert
    // confirms that loadLanguage also writes the user-defaults key.
    StringsLoader::getInstance().loadLanguage(9);
    ASSERT_EQ(userDefaultsGetInt("language"), 9);
    LanguageSetting::setPage(c.page);
    // The scene is rebuilt on the wanted page, and three frames let it become the running scene.
    sg2d::SGDirector::sharedDirector()->replaceScene(LanguageSetting::scene());
    harness.step(3);
    LanguageSetting* layer = running<LanguageSetting>();
    ASSERT_NE(layer, nullptr);
    tap(layer->getButton(c.button));
    EXPECT_EQ(userDefaultsGetInt("language"), c.language);
    EXPECT_EQ(StringsLoader::getInstance().getLanguage(), c.language);
  }
}

TEST_F(LanguageApp, PageTwoShowsOnlyItalianAndItsEmptySlotsDoNothing) {
  LanguageSetting::setPage(2);
  START_ON(kSceneLanguage, {{"language", 2}});
  LanguageSetting* layer = running<LanguageSetting>();
  ASSERT_NE(layer, nullptr);
  // Only button 1 is visible on page 2.
  EXPECT_TRUE(layer->getButton(1)->isVisible());
  EXPECT_EQ(labelOf(layer->getButtonLabel(1)), text("italian_button"));
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(layer->getButton(n)->isVisible());
    EXPECT_EQ(labelOf(layer->getButtonLabel(n)), "");
    // A mark on the screen as it is: a rebuild would replace it.
    layer->getButtonLabel(1)->setString("mark");
    sounds.clear();
    // A tap on a hidden slot plays no sound, keeps the marked label and leaves the language
    // unchanged.
    tap(layer->getButton(n));
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(labelOf(layer->getButtonLabel(1)), "mark") << "a tap on an empty slot rebuilt the screen";
    EXPECT_EQ(userDefaultsGetInt("language"), 2);
  }
  // Key activation of an empty slot only rebuilds.
  press(KeyBindings::kDown);
  press(KeyBindings::kDown);
  ASSERT_EQ(layer->getFocus(), 2);
  sounds.clear();
  // Activating the empty slot by key plays the select sound and rebuilds the screen. The mark is
  // replaced by the Italian label, while the language and the page stay unchanged.
  press(KeyBindings::kA);
  EXPECT_EQ(labelOf(layer->getButtonLabel(1)), text("italian_button")) << "not rebuilt";
  EXPECT_EQ(sounds, std::vector<std::string>{SettingsScenes::kSelectSound});
  EXPECT_EQ(userDefaultsGetInt("language"), 2);
  EXPECT_EQ(StringsLoader::getInstance().getLanguage(), 2);
  EXPECT_EQ(LanguageSetting::getPage(), 2);
  // Italian is the first button.
  tap(layer->getButton(1));
  // Italian has language number 6.
  EXPECT_EQ(userDefaultsGetInt("language"), 6);
}

TEST_F(LanguageApp, UpAndDownWalkTheFourButtonsInTheirOrder) {
  struct Case {
    int bit;
    std::vector<int> focus;
  };
  // Focus 0 is outside the buttons' range 1 to 4. Down from 0 goes 1, 2, 3, 4 and wraps to 1; Up
  // from 0 goes 4, 3, 2, 1 and wraps to 4.
  const Case cases[] = {{KeyBindings::kDown, {1, 2, 3, 4, 1}}, {KeyBindings::kUp, {4, 3, 2, 1, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    START_ON(kSceneLanguage);
    LanguageSetting* layer = running<LanguageSetting>();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getFocus(), 0);
    for (int want : c.focus) {
      press(c.bit);
      EXPECT_EQ(layer->getFocus(), want);
      // Exactly one of the four buttons is selected: the one holding the focus.
      for (int n = 1; n <= 4; ++n) EXPECT_EQ(layer->getButton(n)->isSelected(), n == want) << n;
    }
    // Ends this run so that the next case starts a new application with focus 0.
    harness.finish();
  }
}

TEST_F(LanguageApp, ThePageSurvivesLeavingAndComingBackAndThreeTurnsComeRound) {
  START_ON(kSceneLanguage);
  LanguageSetting* layer = running<LanguageSetting>();
  ASSERT_NE(layer, nullptr);
  // From page 0, set in SetUp, four turns give 1, 2, 0, 1. Three turns bring the page back round.
  for (int want : {1, 2, 0, 1}) {
    tap(layer->getButton(4));
    EXPECT_EQ(LanguageSetting::getPage(), want);
  }
  EXPECT_EQ(labelOf(layer->getButtonLabel(1)), text("chinese_button"));
  sounds.clear();
  tap(layer->getBackButton());
  harness.step(2);
  Settings* settings = running<Settings>();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(sounds, std::vector<std::string>{SettingsScenes::kBackSound});
  // Reopens the language screen from the settings screen with a null sender.
  settings->openLanguage(nullptr);
  harness.step(2);
  LanguageSetting* again = running<LanguageSetting>();
  ASSERT_NE(again, nullptr);
  // The static page kept the value 1 across leaving and returning.
  EXPECT_EQ(LanguageSetting::getPage(), 1);
  EXPECT_EQ(labelOf(again->getButtonLabel(1)), text("chinese_button"));
  // The keypad's back key leaves too.
  ASSERT_TRUE(inject::pushKey(true, SDLK_ESCAPE));
  ASSERT_TRUE(inject::pushKey(false, SDLK_ESCAPE));
  harness.step(3);
  EXPECT_NE(running<Settings>(), nullptr);
}

TEST_F(LanguageApp, JapaneseChineseAndKoreanNamesDrawRealGlyphs) {
  struct Case {
    const char* name;
    int page;
    int button;
  };
  const Case cases[] = {{"Japanese", 0, 3}, {"Chinese", 1, 1}, {"Korean", 1, 2}};
  START_ON(kSceneLanguage);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanguageSetting::setPage(c.page);
    sg2d::SGDirector::sharedDirector()->replaceScene(LanguageSetting::scene());
    harness.step(3);
    LanguageSetting* layer = running<LanguageSetting>();
    ASSERT_NE(layer, nullptr);
    // The label of the button whose language name is written in that script.
    sg2d::SGLabelTTF* label = layer->getButtonLabel(c.button);
    const std::string name = labelOf(label);
    // The label's rectangle in window pixels.
    const sg2d::SGRect box = label->getBoundingBox();
    // The bounding box is in the parent's coordinates, so both corners are converted through the
    // parent into world space.
    const sg2d::SGPoint a = label->getParent()->convertToWorldSpace(box.origin);
    const sg2d::SGPoint b = label->getParent()->convertToWorldSpace(
        sg2d::SGPoint(box.origin.x + box.size.width, box.origin.y + box.size.height));
    // World points are multiplied by the content scale factor to get the window pixels that
    // readBack takes.
    const float scale = sg2d::SGEGLView::sharedOpenGLView()->getContentScaleFactor();
    const int x = int(a.x * scale), y = int(a.y * scale);
    // Width and height are kept at least 1, so a label that measures under a pixel still yields a
    // region to read.
    const int w = std::max(1, int((b.x - a.x) * scale)), h = std::max(1, int((b.y - a.y) * scale));
    const auto drawn = readBack(x, y, w, h);
    // The same number of characters no font has: the missing-glyph shapes.
    std::string missing;
    // The loop steps over the name by UTF-8 lead byte: 4 bytes from 0xF0, 3 from 0xE0, otherwise
    // 1. A name of three 3-byte characters (9 bytes) takes three steps and gets three replacement
    // characters.
    for (size_t i = 0, n = 0; i < name.size(); i += (static_cast<unsigned char>(name[i]) >= 0xF0 ? 4 : static_cast<unsigned char>(name[i]) >= 0xE0 ? 3 : 1), ++n)
      missing += "\U000F0001";
    label->setString(missing.c_str());
    harness.step(1);
    const auto boxes = readBack(x, y, w, h);
    // If the real name rendered as missing-glyph boxes, both pixel reads would match.
    EXPECT_NE(drawn, boxes) << name << " draws as missing-glyph boxes";
    // And there is ink: the label is not blank.
    label->setString("");
    harness.step(1);
    EXPECT_NE(drawn, readBack(x, y, w, h)) << name << " draws nothing";
  }
}

}  // namespace
}  // namespace settings_test
