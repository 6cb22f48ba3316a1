// The sibling family's forms of the settings screens, built through their scene functions in the launched
// application (nothing in this title opens them): volume levels and off, two-tap arming, the three aspect
// modes, and the page rule of the language screen.
#include "AudioEngine.h"
#include "EmuCommands.h"
#include "HFLanguageSettings.h"
#include "HFSettings.h"
#include "HFVideoOptions.h"
#include "KelMenu.h"
#include "LanguageSetting.h"
#include "SGMenuItem.h"
#include "Settings.h"
#include "VideoOptions.h"
#include "settings_app_support.h"

namespace settings_test {
namespace {

// True only when the node takes a colour and that colour matches in red, green and blue. A node
// without the colour protocol counts as a mismatch.
bool isColour(sg2d::SGNode* node, const sg2d::Color3B& want) {
  auto* rgba = dynamic_cast<sg2d::SGRGBAProtocol*>(node);
  if (rgba == nullptr) return false;
  const sg2d::Color3B c = rgba->getColor();
  return c.r == want.r && c.g == want.g && c.b == want.b;
}
std::string entryText(sg2d::SGMenuItemLabel* item) {
  return item ? labelOf(dynamic_cast<sg2d::SGLabelTTF*>(item->getLabel())) : std::string("<none>");
}

// The sibling language screen's page is static and outlives its scene. Each test therefore sets it
// back to 0 in teardown, before the base teardown runs.
class SiblingApp : public SettingsApp {
 protected:
  void TearDown() override {
    HFLanguageSettings::setPage(0);
    SettingsApp::TearDown();
  }
};

TEST_F(SiblingApp, SettingsVolumeLevelsOffAndTwoTapEntries) {
  START_WITH(HFSettings::scene, {{"volume", 0}});
  HFSettings* layer = running<HFSettings>();
  ASSERT_NE(layer, nullptr);
  // A stored 0 is off, and off is stored as 6.
  EXPECT_EQ(entryText(layer->getEntry(HFSettings::kVolume)), text("sound_volume") + " OFF ");
  EXPECT_EQ(userDefaultsGetInt("volume"), 6);
  struct Level {
    int level;
    const char* shown;
    int emulator;
    float mixer;
  };
  // From off, levels 1 to 5 give 20 per level to the emulator and 0.2 per level to the mixer. The
  // sixth tap returns to off, stored as 6, with both at 0.
  const Level levels[] = {{1, " 1 ", 20, 0.2f},  {2, " 2 ", 40, 0.4f},  {3, " 3 ", 60, 0.6f},
                          {4, " 4 ", 80, 0.8f},  {5, " 5 ", 100, 1.0f}, {6, " OFF ", 0, 0.f}};
  for (const Level& l : levels) {
    SCOPED_TRACE(l.level);
    sounds.clear();
    tap(layer->getEntry(HFSettings::kVolume));
    EXPECT_EQ(layer->getVolumeLevel(), l.level);
    EXPECT_EQ(userDefaultsGetInt("volume"), l.level);
    EXPECT_EQ(entryText(layer->getEntry(HFSettings::kVolume)), text("sound_volume") + l.shown);
    EXPECT_EQ(getEmulatorVolume(), l.emulator);
    EXPECT_NEAR(SoundHelper::getEffectsVolume(), l.mixer, 1e-4);
    EXPECT_NEAR(SGAudio::AudioEngine::sharedEngine()->getBackgroundMusicVolume(), l.mixer, 1e-4);
    // Each volume tap plays only the pre-select sound and leaves the volume entry armed.
    EXPECT_EQ(sounds, std::vector<std::string>{SettingsScenes::kPreSelectSound});
    EXPECT_TRUE(layer->isArmed(HFSettings::kVolume));
    EXPECT_EQ(labelOf(layer->getDescriptionLabel()), text("desc_sound_volume"));
  }

  // Two taps: the first arms (white, described, the others disarmed and orange), the second opens.
  struct Entry {
    int entry;
    const char* description;
    bool (*opened)();
  };
  // An entry opens only on a second tap. The first tap, after the volume tap, moves the arming
  // onto it.
  const Entry entries[] = {
      {HFSettings::kLanguage, "desc_language_setting", [] { return running<LanguageSetting>() != nullptr; }},
      {HFSettings::kVideoOptions, "desc_video_options", [] { return running<VideoOptions>() != nullptr; }},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.entry);
    // A fresh screen for each entry, because the previous one was left for the scene it opened.
    sg2d::SGDirector::sharedDirector()->replaceScene(HFSettings::scene());
    harness.step(2);
    HFSettings* hf = running<HFSettings>();
    ASSERT_NE(hf, nullptr);
    tap(hf->getEntry(HFSettings::kVolume));
    tap(hf->getEntry(e.entry));
    ASSERT_EQ(running<HFSettings>(), hf);
    // Only the armed entry is drawn in the armed colour. Every other entry must be disarmed and
    // drawn in the entry colour.
    for (int i = 0; i < HFSettings::kEntryCount; ++i) {
      EXPECT_EQ(hf->isArmed(i), i == e.entry) << i;
      EXPECT_TRUE(isColour(hf->getEntry(i), i == e.entry ? HFSettings::kArmedColour : HFSettings::kEntryColour)) << i;
    }
    EXPECT_EQ(labelOf(hf->getDescriptionLabel()), text(e.description));
    tap(hf->getEntry(e.entry));
    harness.step(2);
    EXPECT_TRUE(e.opened());
  }

  // The reset: armed, then applied on the same screen, which stays armed.
  sg2d::SGDirector::sharedDirector()->replaceScene(HFSettings::scene());
  harness.step(2);
  HFSettings* hf = running<HFSettings>();
  ASSERT_NE(hf, nullptr);
  userDefaultsSetInt("aspectRatioState", 3);
  userDefaultsSetBool("EnableAutofire", false);
  // The first reset tap only arms the entry, so the aspect ratio is still 3.
  tap(hf->getEntry(HFSettings::kReset));
  EXPECT_EQ(userDefaultsGetInt("aspectRatioState"), 3);
  EXPECT_FALSE(hf->getEntry(HFSettings::kReset)->isSelected()) << "the reset entry is only coloured";
  sounds.clear();
  // The second tap applies the reset without leaving the screen: aspect ratio 1, volume 3 and
  // autofire on. This tap alone plays the pre-select sound twice.
  tap(hf->getEntry(HFSettings::kReset));
  EXPECT_EQ(running<HFSettings>(), hf);
  EXPECT_TRUE(hf->isArmed(HFSettings::kReset));
  EXPECT_EQ(userDefaultsGetInt("aspectRatioState"), 1);
  EXPECT_EQ(userDefaultsGetInt("volume"), 3);
  EXPECT_TRUE(userDefaultsGetBool("EnableAutofire"));
  EXPECT_EQ(sounds, (std::vector<std::string>{SettingsScenes::kPreSelectSound, SettingsScenes::kPreSelectSound}));

  // Keys: down walks 1..5 and wraps, arming without opening; back leaves for the main menu.
  for (int want : {1, 2, 3, 4, 5, 1}) {
    press(KeyBindings::kDown);
    // Focus runs from 1 to 5 while the arming indices run from 0 to 4, so focus n arms entry n -
    // 1.
    EXPECT_EQ(hf->getFocus(), want);
    EXPECT_TRUE(hf->isArmed(want - 1));
  }
  EXPECT_EQ(running<HFSettings>(), hf);
  // A move onto an entry that a tap armed meanwhile arms it again; it does not open it.
  press(KeyBindings::kDown);  // focus 2, the key configuration
  // A tap arms the language entry while the focus is still on the key configuration.
  tap(hf->getEntry(HFSettings::kLanguage));
  ASSERT_TRUE(hf->isArmed(HFSettings::kLanguage));
  press(KeyBindings::kDown);  // focus 3, the language entry
  harness.step(2);
  // Moving the focus onto the entry that is already armed must not open it: the same layer still
  // runs.
  EXPECT_EQ(running<HFSettings>(), hf);
  EXPECT_TRUE(hf->isArmed(HFSettings::kLanguage));
  // The D key leaves for the main menu and clears "isFirstLaunch".
  press(KeyBindings::kD);
  harness.step(2);
  EXPECT_EQ(runningScene(), mainMenu);
  EXPECT_FALSE(userDefaultsGetBool("isFirstLaunch"));
}

TEST_F(SiblingApp, VideoOptionsCycleAllThreeAspectModesAndReturnToTheGame) {
  START_WITH(HFVideoOptions::scene, {{"aspectRatioState", 1}, {"filteringState", 2}, {"scanlinesID", 7}});
  HFVideoOptions* layer = running<HFVideoOptions>();
  ASSERT_NE(layer, nullptr);
  // The out-of-range stored scanlines value 7 is shown as the 100% setting.
  EXPECT_EQ(entryText(layer->getEntry(HFVideoOptions::kScanlines)), text("scanlines_enabled_100"));
  struct Step {
    int state;
    const char* label;
    const char* description;
  };
  // From aspect state 1, taps go 2, 3, 1, 2, each with its label and description. This reaches all
  // three modes and shows the wrap from 3 to 1.
  const Step steps[] = {{2, "aspect_ratio_fullscreen", "desc_aspect_ratio_16_9"},
                        {3, "aspect_ratio_window", "desc_aspect_ratio_window"},
                        {1, "aspect_ratio_4_3", "desc_aspect_ratio_4_3"},
                        {2, "aspect_ratio_fullscreen", "desc_aspect_ratio_16_9"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.state);
    tap(layer->getEntry(HFVideoOptions::kAspectRatio));
    EXPECT_EQ(userDefaultsGetInt("aspectRatioState"), s.state);
    EXPECT_EQ(entryText(layer->getEntry(HFVideoOptions::kAspectRatio)), text(s.label));
    EXPECT_EQ(labelOf(layer->getDescriptionLabel()), text(s.description));
    EXPECT_TRUE(isColour(layer->getEntry(HFVideoOptions::kAspectRatio), HFSettings::kArmedColour));
    EXPECT_TRUE(isColour(layer->getEntry(HFVideoOptions::kFiltering), HFSettings::kEntryColour));
  }
  tap(layer->getEntry(HFVideoOptions::kScanlines));  // 2 wraps to 0
  EXPECT_EQ(userDefaultsGetInt("scanlinesID"), 0);
  tap(layer->getEntry(HFVideoOptions::kScanlines));
  // At scanlines 1 the generic enabled description is shown with "50% " in front.
  EXPECT_EQ(labelOf(layer->getDescriptionLabel()), "50% " + text("desc_scanlines_enabled"));
  tap(layer->getEntry(HFVideoOptions::kFiltering));
  // Filtering stored as 2 steps to 1, and "enableFiltering" is stored as false along with it.
  EXPECT_EQ(userDefaultsGetInt("filteringState"), 1);
  EXPECT_FALSE(userDefaultsGetBool("enableFiltering"));
  // Keys: up from the focused filtering row goes to the aspect ratio; activate runs it.
  press(KeyBindings::kUp);
  EXPECT_EQ(layer->getRow(), HFVideoOptions::kAspectRatio);
  press(KeyBindings::kA);
  EXPECT_EQ(userDefaultsGetInt("aspectRatioState"), 3);

  // Opened from the game: back to the game through the factory, paused.
  sg2d::SGScene* game = nullptr;
  // The game entry keeps the scene it made, so the test can check that the back button lands on
  // it.
  SceneFactory::installScene(kSceneGame, [&game] { return game = SolidColourScene::create(5, 5, 5); });
  // These flags mark the screen as opened from the game. Back must then open the game scene, set
  // "pauseGame", clear both flags and hand the chosen modes to the host.
  userDefaultsSetBool("comeFromEmuScene", true);
  userDefaultsSetBool("comeFromVideoOptions", false);
  tap(layer->getBackButton());
  harness.step(2);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(runningScene(), game);
  EXPECT_TRUE(userDefaultsGetBool("pauseGame"));
  EXPECT_FALSE(userDefaultsGetBool("comeFromEmuScene"));
  EXPECT_FALSE(userDefaultsGetBool("comeFromVideoOptions"));
  GameManager* host = GameManager::getInstance();
  EXPECT_EQ(host->getAspectRatioMode(), 3);
  EXPECT_FALSE(host->isFilteringEnabled());
  EXPECT_EQ(host->getScanlineMode(), 1);
}

TEST_F(SiblingApp, LanguagePageFollowsTheStoredLanguageOnlyAfterTheBackButton) {
  struct Case {
    bool backButton;
    int language;
    int pageBefore;
    int page;
    int focus;  // the stored language's entry, white
  };
  // With "back_button" true, the page follows the stored language: 11 gives page 1, 6 gives page
  // 2, and 3 and 9 give page 0. With it false, the page set before is kept. Language 9 gives focus
  // 0, which leaves entries 1 to 3 in the entry colour.
  const Case cases[] = {{true, 11, 0, 1, 2}, {true, 6, 0, 2, 1}, {true, 3, 2, 0, 3}, {true, 9, 1, 0, 0},
                        {false, 11, 2, 2, 2}, {false, 6, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.backButton) + " " + std::to_string(c.language));
    HFLanguageSettings::setPage(c.pageBefore);
    START_WITH(HFLanguageSettings::scene, {{"language", c.language}, {"back_button", c.backButton ? 1 : 0}});
    HFLanguageSettings* layer = running<HFLanguageSettings>();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(HFLanguageSettings::getPage(), c.page);
    EXPECT_EQ(layer->getFocus(), c.focus);
    for (int n = 1; n <= 3; ++n)
      EXPECT_TRUE(isColour(layer->getEntry(n), n == c.focus ? HFSettings::kArmedColour : HFSettings::kEntryColour))
          << n;
    harness.finish();
  }

  // The page entry stores false, so a rebuild keeps the new page; back stores true.
  HFLanguageSettings::setPage(0);
  START_WITH(HFLanguageSettings::scene, {{"language", 1}, {"back_button", 1}});
  HFLanguageSettings* layer = running<HFLanguageSettings>();
  ASSERT_NE(layer, nullptr);
  // The fourth entry turns the page and stores "back_button" as false, so a rebuild keeps the new
  // page.
  tap(layer->getEntry(4));
  EXPECT_EQ(HFLanguageSettings::getPage(), 1);
  EXPECT_FALSE(userDefaultsGetBool("back_button"));
  EXPECT_EQ(labelOf(layer->getDescriptionLabel()), text("desc_more_button"));
  EXPECT_TRUE(isColour(layer->getEntry(4), HFSettings::kArmedColour));
  EXPECT_EQ(entryText(layer->getEntry(2)), text("korean_button"));
  tap(layer->getEntry(2));  // Korean
  EXPECT_EQ(userDefaultsGetInt("language"), 11);
  EXPECT_EQ(HFLanguageSettings::getPage(), 1);
  EXPECT_EQ(layer->getFocus(), 2);
  EXPECT_EQ(labelOf(layer->getDescriptionLabel()), text("desc_language_setting_inside"));
  EXPECT_EQ(LanguageSetting::getPage(), 0) << "the sibling screen keeps a page of its own";
  tap(layer->getEntry(4));
  EXPECT_EQ(HFLanguageSettings::getPage(), 2);
  // On page 2, entry 2 has a blank label but stays visible.
  EXPECT_EQ(entryText(layer->getEntry(2)), " ");
  EXPECT_TRUE(layer->getEntry(2)->isVisible());
  // Keys: down walks the four entries from the focused one.
  for (int want : {1, 2, 3, 4, 1}) {
    press(KeyBindings::kDown);
    EXPECT_EQ(layer->getFocus(), want);
  }
  // Back stores "back_button" as true and returns to Settings, so the next opening computes the
  // page again from the stored language.
  tap(layer->getBackButton());
  harness.step(2);
  EXPECT_TRUE(userDefaultsGetBool("back_button"));
  EXPECT_NE(running<Settings>(), nullptr);
}

}  // namespace
}  // namespace settings_test
