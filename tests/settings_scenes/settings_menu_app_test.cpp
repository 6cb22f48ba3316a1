// The settings menu in the launched application: the volume steps and what they hand to the music, the effects
// and the emulator; the reset and the keys it writes; the ways out; and stored values out of range.
#include <algorithm>
#include <cmath>

#include "AudioEngine.h"
#include "EmuCommands.h"
#include "HFSettings.h"
#include "KelMenu.h"
#include "LanguageSetting.h"
#include "SGMenuItem.h"
#include "Settings.h"
#include "VideoOptions.h"
#include "settings_app_support.h"

namespace settings_test {
namespace {

// Reads the music volume from the audio engine itself, so the tests check what the settings screen
// handed to the music and not only the stored key.
float musicVolume() { return SGAudio::AudioEngine::sharedEngine()->getBackgroundMusicVolume(); }

// Builds the volume button's label as the tests expect it: the translated "sound_volume" text
// followed by "OFF " at level 0, or else the level and a space; level 3 gives the text plus "3 ".
std::string expectedVolumeText(int level) {
  return text("sound_volume") + (level == 0 ? std::string("OFF ") : std::to_string(level) + " ");
}

// From a stored 2, six taps go 3, 4, 5, wrap to 0 and climb back to 2. Each step must be shown and
// stored, and passed on as level times 20 to the emulator and level times 0.2 to music and
// effects; level 4 gives 80 and 0.8.
TEST_F(SettingsApp, SixVolumePressesComeBackAndOffSilencesMusicEffectsAndEmulator) {
  START_ON(kSceneSettings, {{"volume", 2}});
  Settings* layer = running<Settings>();
  ASSERT_NE(layer, nullptr);
  // Before any tap the description shows the screen's own text. From the first tap on it shows the
  // volume description.
  EXPECT_EQ(labelOf(layer->getDescriptionLabel()), "Sound, language, video and controls.");
  const int expected[] = {3, 4, 5, 0, 1, 2};
  for (int level : expected) {
    SCOPED_TRACE(level);
    tap(layer->getVolumeButton());
    // A volume tap must leave the same layer running, without rebuilding the screen.
    ASSERT_EQ(running<Settings>(), layer);
    EXPECT_EQ(layer->getVolumeLevel(), level);
    EXPECT_EQ(userDefaultsGetInt("volume"), level);
    const std::string shown = labelOf(static_cast<sg2d::SGLabelTTF*>(
        layer->getVolumeButton()->getChildByTag(KelLayer::kButtonLabelTag)));
    EXPECT_EQ(shown, expectedVolumeText(level));
    EXPECT_EQ(getEmulatorVolume(), level * 20);
    EXPECT_NEAR(musicVolume(), level * 0.2f, 1e-4);
    EXPECT_NEAR(SoundHelper::getEffectsVolume(), level * 0.2f, 1e-4);
    EXPECT_EQ(labelOf(layer->getDescriptionLabel()), text("desc_sound_volume"));
  }
  // Checks the helper itself: level 0 must give the "OFF " suffix that the wrap to 0 relies on.
  EXPECT_TRUE(endsWith(expectedVolumeText(0), "OFF "));
}

TEST_F(SettingsApp, KeysWalkTheMenuAndActivateTheSelectedButton) {
  START_ON(kSceneSettings, {{"volume", 4}});
  Settings* layer = running<Settings>();
  ASSERT_NE(layer, nullptr);
  KelMenu* menu = layer->getMenu();
  ASSERT_NE(menu, nullptr);
  press(KeyBindings::kDown);  // nothing selected yet: the first button
  EXPECT_EQ(menu->getSelectedItem(), layer->getVolumeButton());
  press(KeyBindings::kA);
  // Activating the selected first button acts like a tap, so the stored 4 steps to 5.
  EXPECT_EQ(layer->getVolumeLevel(), 5);
  press(KeyBindings::kUp);  // wraps to the reset button, whose description shows
  EXPECT_EQ(labelOf(layer->getDescriptionLabel()), text("desc_reset_default"));
  press(KeyBindings::kUp);
  EXPECT_EQ(labelOf(layer->getDescriptionLabel()), text("desc_video_options"));
  // Activating the video options entry reaches the video options scene two frames later, and the
  // level set by the key press stays stored.
  press(KeyBindings::kA);
  harness.step(2);
  EXPECT_NE(running<VideoOptions>(), nullptr);
  EXPECT_EQ(userDefaultsGetInt("volume"), 5);
}

// For each title id the reset writes only its seven keys, sets music and effects to 0.6, and hands
// the emulator 60 for title 2 but 15 for titles 18 and 19. It also copies the default layout into
// the custom one and rebuilds the screen at level 3.
TEST_F(SettingsApp, ResetWritesItsKeysOnlyRebuildsAtThreeAndQuietensTwoTitles) {
  START_ON(kSceneSettings, {{"volume", 5},
                            {"aspectRatioState", 3},
                            {"filteringState", 1},
                            {"scanlinesID", 2},
                            {"ControlsSizePercent", 140},
                            {"OriginalSizePercent", 90},
                            {"touchControlState", 2},
                            {"MinSizePercent", 50},
                            {"MaxSizePercent", 150},
                            {"language", 1}});
  struct Case {
    int appId;
    int emulatorLevel;
  };
  // Each case pairs a title id with the emulator level the reset must hand over. The loop seeds
  // the same values again each time, so every title starts from the same state.
  const Case cases[] = {{2, 60}, {18, 15}, {19, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appId);
    userDefaultsSetBool("EnableAutofire", true);
    userDefaultsSetBool("enableFiltering", false);
    userDefaultsSetBool("EnableSmalljump", true);
    userDefaultsSetFloat("OriginalOpacity", 0.75f);
    userDefaultsSetFloat("Opacity", 0.2f);
    userDefaultsSetInt("volume", 5);
    userDefaultsSetInt("ControlsSizePercent", 140);
    userDefaultsSetInt("aspectRatioState", 3);
    userDefaultsSetInt("filteringState", 1);
    userDefaultsSetInt("scanlinesID", 2);
    // The title id is set while the screen is already running, so the reset reads it at the moment
    // of the tap.
    PlatformProfile::getInstance().setAppId(c.appId);
    Settings* layer = running<Settings>();
    ASSERT_NE(layer, nullptr);
    // Whatever the screen size gave, the default layout has an item the custom one lacks.
    GameManager::getInstance()->getDefaultLayout().getItems()["fire"].dstRect = LayoutRect{10, 20, 30, 40};
    // With the custom layout empty, the serialize comparison after the reset can only pass if the
    // reset copied the default layout in.
    GameManager::getInstance()->getCustomLayout().getItems().clear();
    // This snapshot is compared with the one taken after the reset. changedKeys then lists every
    // key the reset touched, so an extra key written shows up as well as a missing one.
    const Store before = flushedStore();
    // After clearing, the last recorded sound comes from the reset itself.
    sounds.clear();

    // The reset button: the first tap describes it, the second resets.
    sg2d::SGMenuItem* reset = static_cast<sg2d::SGMenuItem*>(layer->getMenu()->getChildren()->objectAtIndex(4));
    tap(reset);
    EXPECT_EQ(labelOf(layer->getDescriptionLabel()), text("desc_reset_default"));
    EXPECT_EQ(running<Settings>(), layer);
    tap(reset);
    EXPECT_EQ(getEmulatorVolume(), c.emulatorLevel);
    EXPECT_NEAR(musicVolume(), 0.6f, 1e-4);
    EXPECT_NEAR(SoundHelper::getEffectsVolume(), 0.6f, 1e-4);
    // The host's opacity comes from "OriginalOpacity" (0.75), not from the 0.2 stored under
    // "Opacity".
    EXPECT_NEAR(GameManager::getInstance()->getControlsOpacity(), 0.75f, 1e-5);
    EXPECT_EQ(GameManager::getInstance()->getCustomLayout().serialize(),
              GameManager::getInstance()->getDefaultLayout().serialize());
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back(), SettingsScenes::kSelectSound);

    const Store after = flushedStore();
    std::vector<std::string> changed = changedKeys(before, after);
    std::sort(changed.begin(), changed.end());
    // The expected keys are listed in sorted order to match the sorted result. "enableFiltering",
    // "EnableSmalljump" and "OriginalOpacity" were seeded too but are absent here, so the reset
    // must leave them as they were.
    const std::vector<std::string> listed{"ControlsSizePercent", "EnableAutofire", "Opacity",
                                          "aspectRatioState",    "filteringState", "scanlinesID", "volume"};
    EXPECT_EQ(changed, listed);
    EXPECT_EQ(after.at("volume").i, 3);
    EXPECT_EQ(after.at("aspectRatioState").i, 1);
    EXPECT_EQ(after.at("filteringState").i, 2);
    EXPECT_EQ(after.at("scanlinesID").i, 0);
    EXPECT_FALSE(after.at("EnableAutofire").b);
    // The controls size comes back as the stored "OriginalSizePercent" of 90, not the 140 written
    // before.
    EXPECT_EQ(after.at("ControlsSizePercent").i, 90);
    EXPECT_FLOAT_EQ(after.at("Opacity").f, 0.75f);

    // A new screen, at level 3, with its own description.
    harness.step(2);
    // The rebuilt screen exists only after frames have run, so it is looked up again and layer is
    // not reused.
    Settings* rebuilt = running<Settings>();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->getVolumeLevel(), 3);
    EXPECT_EQ(labelOf(static_cast<sg2d::SGLabelTTF*>(
                  rebuilt->getVolumeButton()->getChildByTag(KelLayer::kButtonLabelTag))),
              expectedVolumeText(3));
    EXPECT_EQ(labelOf(rebuilt->getDescriptionLabel()), text("desc_settings"));
    // The next press counts from 3, whatever the emulator level was.
    tap(rebuilt->getVolumeButton());
    // One press from level 3 gives level 4, which is 80 on the emulator, even for the titles whose
    // reset handed it 15.
    EXPECT_EQ(getEmulatorVolume(), 80);
  }
}

// With only "ControlsSizePercent" and "Opacity" stored, the reset falls back to the class's
// default size and opacity, both in the stored keys and in the host.
TEST_F(SettingsApp, ResetWithoutReferenceValuesKeepsTheControlsVisible) {
  START_ON(kSceneSettings, {{"ControlsSizePercent", 120}});
  userDefaultsSetFloat("Opacity", 0.3f);
  Settings* layer = running<Settings>();
  ASSERT_NE(layer, nullptr);
  // The reset is called directly with a null sender, as a menu callback would be called with its
  // item, so no describing first tap is needed.
  layer->resetToDefaults(nullptr);
  EXPECT_EQ(userDefaultsGetInt("ControlsSizePercent"), Settings::kDefaultSizePercent);
  EXPECT_FLOAT_EQ(userDefaultsGetFloat("Opacity"), Settings::kDefaultOpacity);
  EXPECT_FLOAT_EQ(GameManager::getInstance()->getControlsOpacity(), Settings::kDefaultOpacity);
}

// The references may be edited by hand: both menus' resets read them as the layout editor does (size 10..100,
// opacity above 0 and at most 1; outside, 100 and 0.5), so that the touch controls never vanish.
TEST_F(SettingsApp, ResetsReadTheControlReferencesWithinTheEditorsRanges) {
  START_ON(kSceneSettings);
  struct Case {
    float opacity;
    int size;
    float wantOpacity;
    int wantSize;
  };
  // Each case stores a reference opacity and size and names what the reset must write. -5 and 0, 0
  // and 9, NaN and 101, 1.01 and -40 are out of range and give 0.5 and 100. 0.8 and 40 are kept,
  // and so are the edges 1 and 10.
  const Case cases[] = {{-5.f, 0, 0.5f, 100},  {0.f, 9, 0.5f, 100},  {std::nanf(""), 101, 0.5f, 100},
                        {1.01f, -40, 0.5f, 100}, {0.8f, 40, 0.8f, 40}, {1.f, 10, 1.f, 10}};
  // Every case runs first through this title's Settings and then through the sibling HFSettings,
  // so both resets are held to the same ranges.
  for (const bool sibling : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(sibling ? "HFSettings " : "Settings ") + std::to_string(c.opacity) + " " +
                   std::to_string(c.size));
      userDefaultsSetFloat("OriginalOpacity", c.opacity);
      userDefaultsSetInt("OriginalSizePercent", c.size);
      // The current values are set to 0.3 and 70 before each case, so a reset that writes nothing
      // fails the checks.
      userDefaultsSetFloat("Opacity", 0.3f);
      userDefaultsSetInt("ControlsSizePercent", 70);
      GameManager::getInstance()->setControlsOpacity(0.3f);
      if (sibling) {
        PlatformProfile::getInstance().setAppId(17);  // the sibling title whose reset covers the controls
        sg2d::SGDirector::sharedDirector()->replaceScene(HFSettings::scene());
        harness.step(2);
        HFSettings* hf = running<HFSettings>();
        ASSERT_NE(hf, nullptr);
        tap(hf->getEntry(HFSettings::kReset));  // armed
        tap(hf->getEntry(HFSettings::kReset));  // reset
      } else {
        Settings* layer = running<Settings>();
        ASSERT_NE(layer, nullptr);
        layer->resetToDefaults(nullptr);
        // Stepping frames lets any rebuild that the reset schedules happen before the checks.
        harness.step(2);
      }
      EXPECT_EQ(userDefaultsGetInt("ControlsSizePercent"), c.wantSize);
      EXPECT_FLOAT_EQ(userDefaultsGetFloat("Opacity"), c.wantOpacity);
      EXPECT_FLOAT_EQ(GameManager::getInstance()->getControlsOpacity(), c.wantOpacity);
    }
  }
}

// Leaving by the back button or by the D key must land on the main menu, clear "isFirstLaunch" and
// play only the back sound. It must also store the screen's level 2 over the 4 written meanwhile.
TEST_F(SettingsApp, BackByButtonOrKeyStoresTheVolumeAndLandsOnTheMainMenu) {
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "key" : "button");
    START_ON(kSceneSettings, {{"volume", 1}});
    userDefaultsSetBool("isFirstLaunch", true);
    Settings* layer = running<Settings>();
    ASSERT_NE(layer, nullptr);
    tap(layer->getVolumeButton());  // level 2, stored at once
    userDefaultsSetInt("volume", 4);  // something else wrote meanwhile: leaving stores the screen's level again
    sounds.clear();
    if (byKey)
      press(KeyBindings::kD);
    else
      tap(layer->getBackButton());
    harness.step(2);
    ASSERT_NE(mainMenu, nullptr);
    EXPECT_EQ(runningScene(), mainMenu);
    EXPECT_EQ(userDefaultsGetInt("volume"), 2);
    EXPECT_FALSE(userDefaultsGetBool("isFirstLaunch"));
    EXPECT_EQ(sounds, std::vector<std::string>{SettingsScenes::kBackSound});
    // Each pass starts its own app, so the harness is finished and the main menu pointer cleared
    // before the next pass.
    harness.finish();
    mainMenu = nullptr;
  }
}

// Sub-screens are made through the scene factory. With no controls scene installed, the menu stays
// whole and navigable; with one installed it opens. The language and video options screens open,
// and the screen's volume is stored on the way out.
TEST_F(SettingsApp, SubScreensOpenThroughTheFactoryAndAMissingOneLeavesTheMenuWhole) {
  START_ON(kSceneSettings);
  Settings* layer = running<Settings>();
  ASSERT_NE(layer, nullptr);
  // Without a key configuration screen the press changes nothing.
  SceneFactory::installScene(kSceneControls, nullptr);
  layer->openKeyConfiguration(nullptr);
  harness.step(2);
  EXPECT_EQ(running<Settings>(), layer);
  EXPECT_NE(layer->getMenu(), nullptr);
  EXPECT_TRUE(layer->isNavigationEnabled());
  // With one installed it opens (the layout editor while no external controller is reported).
  sg2d::SGScene* editor = nullptr;
  SceneFactory::installScene(kSceneControls, [&editor] { return editor = SolidColourScene::create(1, 2, 3); });
  layer->openKeyConfiguration(nullptr);
  harness.step(2);
  EXPECT_EQ(runningScene(), editor);
  // Clearing the entry again removes the lambda that holds editor by reference.
  SceneFactory::installScene(kSceneControls, nullptr);

  struct Case {
    int sceneId;
    bool (*isThere)();
  };
  const Case cases[] = {{kSceneLanguage, [] { return running<LanguageSetting>() != nullptr; }},
                        {kSceneVideoOptions, [] { return running<VideoOptions>() != nullptr; }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sceneId);
    userDefaultsSetInt("volume", 0);
    // A fresh Settings screen for each case, so the tap starts from the stored 0 and reaches 1.
    sg2d::SGDirector::sharedDirector()->replaceScene(SceneFactory::createScene(kSceneSettings));
    harness.step(2);
    Settings* settings = running<Settings>();
    ASSERT_NE(settings, nullptr);
    tap(settings->getVolumeButton());  // 1
    // The stored 5 is written behind the screen's back. Opening a sub-screen must store the
    // screen's level 1 over it.
    userDefaultsSetInt("volume", 5);
    if (c.sceneId == kSceneLanguage)
      settings->openLanguage(nullptr);
    else
      settings->openVideoOptions(nullptr);
    harness.step(2);
    EXPECT_TRUE(c.isThere());
    EXPECT_EQ(userDefaultsGetInt("volume"), 1);
  }
}

// The largest int behaves like 9: it is shown as 5 and wraps to 0. A stored -4 shows the default 3
// and steps to 4. Both 6 and 0 show as off and step to 1.
TEST_F(SettingsApp, StoredVolumeOutOfRangeIsShownAndPassedOnClamped) {
  struct Case {
    int stored;
    int shown;  // level on the label
    int next;   // after one press
  };
  // Above the loudest step is the loudest, below 0 the default, and only the off values are off.
  const Case cases[] = {{9, 5, 0}, {2147483647, 5, 0}, {-4, 3, 4}, {6, 0, 1}, {0, 0, 1}, {5, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    START_ON(kSceneSettings, {{"volume", c.stored}});
    Settings* layer = running<Settings>();
    ASSERT_NE(layer, nullptr);
    auto label = [&] {
      return labelOf(static_cast<sg2d::SGLabelTTF*>(layer->getVolumeButton()->getChildByTag(KelLayer::kButtonLabelTag)));
    };
    EXPECT_EQ(layer->getVolumeLevel(), c.shown);
    EXPECT_EQ(label(), expectedVolumeText(c.shown));
    tap(layer->getVolumeButton());
    EXPECT_EQ(layer->getVolumeLevel(), c.next);
    EXPECT_EQ(label(), expectedVolumeText(c.next));
    EXPECT_EQ(userDefaultsGetInt("volume"), c.next);
    EXPECT_EQ(getEmulatorVolume(), c.next * 20);
    // Whatever was stored, the music volume handed on is never below zero.
    EXPECT_GE(musicVolume(), 0.f);
    EXPECT_NEAR(musicVolume(), c.next * 0.2f, 1e-4);
    harness.finish();
  }
}

// Each of the 42 keys the settings screens use must give, in every language, a non-empty text that
// differs from the key. Past the first language, more than 20 of them must also differ from the
// English text.
TEST_F(SettingsApp, EveryTextTheScreensShowIsInEveryTable) {
  START_ON(kSceneSettings);
  const char* const keys[] = {
      "desc_settings", "sound_volume", "desc_sound_volume", "key_configuration", "desc_key_configuration",
      "language_setting", "desc_language_setting", "video_options", "desc_video_options", "reset_default",
      "desc_reset_default", "settings_title", "aspect_ratio", "video_filtering", "scanlines", "aspect_ratio_4_3",
      "aspect_ratio_fullscreen", "aspect_ratio_window", "desc_aspect_ratio_4_3", "desc_aspect_ratio_16_9",
      "desc_aspect_ratio_window", "video_filtering_on", "video_filtering_off", "desc_video_filtering_enabled",
      "desc_video_filtering_disabled", "scanlines_disabled", "scanlines_enabled_50", "scanlines_enabled_100",
      "desc_scanlines_disabled", "desc_scanlines_enabled", "desc_scanlines_enabled_50",
      "desc_scanlines_enabled_100", "english_button", "french_button", "japanese_button", "chinese_button",
      "korean_button", "spanish_button", "italian_button", "more_button", "desc_language_setting_inside",
      "desc_more_button"};
  std::map<std::string, std::string> english;
  for (int language = 1; language <= StringsLoader::kLanguageCount; ++language) {
    SCOPED_TRACE(language);
    StringsLoader::getInstance().loadLanguage(language);
    ASSERT_EQ(StringsLoader::getInstance().getLanguage(), language);
    int translated = 0;
    for (const char* key : keys) {
      const std::string shown = text(key);
      EXPECT_FALSE(shown.empty()) << key;
      // A key returned as its own text is taken as missing from the table.
      EXPECT_NE(shown, key) << key << " is missing";
      // Language 1 is loaded first, so the English texts are collected before any other language
      // is compared with them.
      if (language == 1) english[key] = shown;
      if (shown != english[key]) ++translated;
    }
    // Names and figures stay alike in every language, the rest is translated.
    if (language != 1) {
      EXPECT_GT(translated, 20);
    }
  }
}

}  // namespace
}  // namespace settings_test
