// The start of the program: the splash with its first-run values and its logos timed by frames, the boot,
// the intro, the press-start screen, and the ways on from there.
#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Achievement.h"
#include "EmuCommands.h"
#include "IntroScene.h"
#include "MainMenu.h"
#include "MusicTracks.h"
#include "SGFileKeeper.h"
#include "SGSprite.h"
#include "SGUserDefault.h"
#include "SceneFactory.h"
#include "SplashScreen.h"
#include "TapToStart.h"
#include "AudioEngine.h"
#include "menus_test_support.h"
#include "rom_path.h"
#include "save_data.h"
#include "settings_keys.h"

namespace menus_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSaveFiles[] = {"achievements", "highscores", "missionunlock", "highscores_fast"};

// A player's file of its kind's size (flag files hold 16 bytes, score files 32), naming itself.
std::string savedText(const std::string& file) {
  const size_t size = file.rfind("highscores", 0) == 0 ? 32 : 16;
  return ("kept " + file + std::string(size, '.')).substr(0, size);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void expectFirstRunValues() {
  EXPECT_EQ(userDefaultsGetInt("volume"), 3);
  EXPECT_EQ(userDefaultsGetInt("ControlsSizePercent"), 100);
  EXPECT_FLOAT_EQ(userDefaultsGetFloat("Opacity"), 0.5f);
  EXPECT_EQ(userDefaultsGetInt("aspectRatioState"), 1);
  EXPECT_EQ(userDefaultsGetInt("filteringState"), 2);
  EXPECT_TRUE(userDefaultsGetBoolOr("enableFiltering", false));
  EXPECT_EQ(userDefaultsGetIntOr("nbGamesPlayed", -1), 0);
  EXPECT_TRUE(userDefaultsGetBool("isFirstLaunch"));
  for (int step = 1; step <= 9; ++step) EXPECT_TRUE(userDefaultsGetBool(settings::splashStepKey(step).c_str())) << step;
}

TEST(StartFlow, FirstStartRunsSplashBootIntroAndPressStart) {
  AppHarness h;
  CORVANE_START_APP(h, launchOptions());
  h.step();
  ASSERT_NE(onStage<SplashScreen>(), nullptr);
  // The first-run values are stored (and on disk, once the keeper's thread wrote them: the splash flushes), the
  // save files exist empty, and the achievement list is built.
  expectFirstRunValues();
  EXPECT_TRUE(sg2d::sgSaveEverything(kSaveWait));
  const std::string store = readFile(h.storeFile());
  EXPECT_NE(store.find("Splash9"), std::string::npos) << h.storeFile();
  for (const char* file : kSaveFiles) {
    const fs::path path = h.documentsDir() / file;
    EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(fs::exists(path) ? fs::file_size(path) : 1u, 0u) << path;
  }
  EXPECT_EQ(Achievement::count(), Achievement::kCount);
  EXPECT_EQ(getEmulatorVolume(), 60);

  // The logos, by frames of 1/60 s: "splash_vel" over the white background for 3 s, then "splash_kel" fades
  // in over 1 s, stays to 7 s and fades out by 8 s, when the intro takes over.
  const int vel = backgroundIndex("splash_vel"), kel = backgroundIndex("splash_kel");
  h.step(170);  // 2.85 s
  EXPECT_TRUE(showsBackground(vel));
  h.step(20);  // 3.18 s: the second logo is on its way in
  EXPECT_FALSE(showsBackground(vel));
  EXPECT_FALSE(showsBackground(kel));
  h.step(60);  // 4.18 s
  EXPECT_TRUE(showsBackground(kel));
  h.step(170);  // 7.02 s
  EXPECT_TRUE(showsBackground(kel));
  EXPECT_NE(onStage<SplashScreen>(), nullptr);
  h.step(40);  // 7.68 s: fading out
  EXPECT_FALSE(showsBackground(kel));
  EXPECT_NE(onStage<SplashScreen>(), nullptr) << "the splash lasts 8 s";
  // 8 s: the ROM set boots (the splash's last frame stays meanwhile) and the intro scene follows.
  ASSERT_TRUE(stepUntil(h, [] { return onStage<IntroScene>() != nullptr; }, 30));
  EXPECT_TRUE(GameManager::getInstance()->isBooted());
  ASSERT_TRUE(stepUntil(h, [] { return onStage<IntroScene>() && onStage<IntroScene>()->isIntroStarted(); }, 3000,
                        30, 5));
  EXPECT_EQ(GameManager::getInstance()->getMode(), GameManager::kIntro);
  // The intro plays to its end, then the press-start screen.
  ASSERT_TRUE(stepUntil(h, [] { return onStage<TapToStart>() != nullptr; }, 6000, 60, 5));
  h.step(5);
  EXPECT_TRUE(showsBackground(backgroundIndex("cn_taptostart")));
  EXPECT_TRUE(userDefaultsGetBool("arrivedInTTS"));
  EXPECT_EQ(h.finish(), 0);
}

// A ROM set that does not boot: the splash does not stay frozen on its last frame; the program ends in order
// and says why (main turns this into status 1 and a message).
TEST(StartFlow, ASetThatDoesNotBootEndsTheProgramInOrder) {
  AppHarness h;
  CORVANE_START_APP(h, launchOptions());
  const fs::path empty = h.root() / "no-roms";
  fs::create_directories(empty);
  setBundleRomDir(empty.c_str());
  h.step();
  SplashScreen* splash = onStage<SplashScreen>();
  ASSERT_NE(splash, nullptr);
  ExitGuard guard;
  ASSERT_TRUE(stepUntil(h, [&] { return !h.running(); }, 600)) << "the splash's end leads somewhere";
  EXPECT_TRUE(MenuScenes::startFailed());
  EXPECT_FALSE(GameManager::getInstance()->isBooted());
  EXPECT_FALSE(GameManager::getInstance()->getLastBootError().empty());
  EXPECT_EQ(h.finish(), 0);
  EXPECT_FALSE(GameManager::getInstance()->isThreadRunning());
  setBundleRomDir(nullptr);
}

// A later start: what the store and Documents hold is kept; a level above the loudest is stored as the
// loudest, one below 0 as the default, and only "off" silences.
TEST(StartFlow, LaterStartKeepsStoredValuesAndSaveFiles) {
  struct Case {
    int stored;
    int kept;
    int emulator;
    float mixer;
  };
  const Case cases[] = {{5, 5, 100, 1.0f}, {1, 1, 20, 0.2f},          {6, 6, 0, 0.f},
                        {0, 0, 0, 0.f},     {9, 5, 100, 1.0f},         {2147483647, 5, 100, 1.0f},
                        {-7, 3, 60, 0.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    AppHarness h;
    fs::create_directories(h.documentsDir());
    for (const char* file : kSaveFiles) std::ofstream(h.documentsDir() / file, std::ios::binary) << savedText(file);
    sg2d::SGUserDefault* store = sg2d::SGUserDefault::sharedUserDefault();
    store->setIntegerForKey("volume", c.stored);
    store->setIntegerForKey("aspectRatioState", 3);
    store->setIntegerForKey("filteringState", 1);
    store->setIntegerForKey("ControlsSizePercent", 80);
    store->setFloatForKey("Opacity", 0.25f);
    store->setIntegerForKey("nbGamesPlayed", 12);
    store->flush();
    // On the disk before the store goes: its own end waits two seconds at most.
    ASSERT_TRUE(sg2d::sgSaveEverything(kSaveWait));
    sg2d::SGUserDefault::setStoreFilePath("");  // read back from the file, as a new process would
    CORVANE_START_APP(h, launchOptions());
    h.step();
    ASSERT_NE(onStage<SplashScreen>(), nullptr);
    EXPECT_EQ(userDefaultsGetInt("volume"), c.kept);
    EXPECT_EQ(getEmulatorVolume(), c.emulator);
    EXPECT_NEAR(SGAudio::AudioEngine::sharedEngine()->getBackgroundMusicVolume(), c.mixer, 1e-4);
    EXPECT_NEAR(SoundHelper::getEffectsVolume(), c.mixer, 1e-4);
    EXPECT_EQ(userDefaultsGetInt("aspectRatioState"), 3);
    EXPECT_EQ(GameManager::getInstance()->getAspectRatioMode(), 3);
    EXPECT_EQ(userDefaultsGetInt("filteringState"), 1);
    EXPECT_FALSE(userDefaultsGetBoolOr("enableFiltering", true));
    EXPECT_EQ(userDefaultsGetInt("ControlsSizePercent"), 80);
    EXPECT_FLOAT_EQ(userDefaultsGetFloat("Opacity"), 0.25f);
    EXPECT_EQ(userDefaultsGetInt("nbGamesPlayed"), 12);
    for (const char* file : kSaveFiles)
      EXPECT_EQ(readFile(h.documentsDir() / file), savedText(file)) << file;
    h.finish();
  }
}

// The flags one scene leaves for the next do not outlive the program: every start puts back their first-run
// values, whatever the last run left.
TEST(StartFlow, EveryStartPutsBackTheNavigationFlags) {
  AppHarness h;
  sg2d::SGUserDefault* store = sg2d::SGUserDefault::sharedUserDefault();
  for (const settings::FirstRunValue& flag : settings::kFirstRunFlags) store->setBoolForKey(flag.key.name, !flag.b);
  store->flush();
  ASSERT_TRUE(sg2d::sgSaveEverything(kSaveWait));  // on the disk before the store goes
  sg2d::SGUserDefault::setStoreFilePath("");  // read back from the file, as a new process would
  for (const settings::FirstRunValue& flag : settings::kFirstRunFlags)
    ASSERT_EQ(userDefaultsGetBoolOr(flag.key.name, flag.b), !flag.b) << flag.key.name;
  CORVANE_START_APP(h, launchOptions());
  h.step();
  ASSERT_NE(onStage<SplashScreen>(), nullptr);
  for (const settings::FirstRunValue& flag : settings::kFirstRunFlags)
    EXPECT_EQ(userDefaultsGetBoolOr(flag.key.name, !flag.b), flag.b) << flag.key.name;
  h.finish();
}

// Stored values out of their ranges: the aspect ratio and the filtering choice fall back to first-run values.
TEST(StartFlow, OutOfRangeVideoChoicesFallBack) {
  const int cases[][4] = {// aspect stored, aspect kept, filtering stored, filtering kept
                          {0, 1, 0, 2},
                          {9, 1, 7, 2},
                          {-2, 1, 2, 2}};
  for (const auto& c : cases) {
    AppHarness h;
    sg2d::SGUserDefault* store = sg2d::SGUserDefault::sharedUserDefault();
    store->setIntegerForKey("aspectRatioState", c[0]);
    store->setIntegerForKey("filteringState", c[2]);
    store->flush();
    CORVANE_START_APP(h, launchOptions());
    h.step();
    EXPECT_EQ(userDefaultsGetInt("aspectRatioState"), c[1]) << c[0];
    EXPECT_EQ(userDefaultsGetInt("filteringState"), c[3]) << c[2];
    EXPECT_TRUE(userDefaultsGetBool("enableFiltering"));
    h.finish();
  }
}

// The intro scene straight after the boot, as the factory gives it.
sg2d::SGScene* introFirst() {
  // The splash's start-up without its logos: the first-run values and the achievement list.
  SplashScreen::create();
  return SceneFactory::createScene(kSceneIntro);
}

// Cut short by a tap or by the window losing focus: straight to the main menu, no press-start screen.
TEST(StartFlow, AnIntroCutShortGoesStraightToTheMainMenu) {
  AppHarness h;
  CORVANE_START_APP(h, launchOptions(introFirst));
  for (const bool byTap : {true, false}) {
    SCOPED_TRACE(byTap ? "tap" : "focus lost");
    if (!byTap) {
      // The same emulation thread boots the set again for the second intro.
      sg2d::SGDirector::sharedDirector()->replaceScene(SceneFactory::createScene(kSceneIntro));
    }
    ASSERT_TRUE(stepUntil(h, [] { return onStage<IntroScene>() && onStage<IntroScene>()->isIntroStarted(); },
                          3000, 30, 5));
    h.step(30);
    userDefaultsSetBool("isFirstLaunch", false);
    if (byTap) {
      tapAt(480, 270);
      h.step();
    } else {
      sg2d::sg_event_injection::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
      h.step();
      sg2d::sg_event_injection::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    }
    bool sawPressStart = false;
    ASSERT_TRUE(stepUntil(h,
                          [&] {
                            sawPressStart = sawPressStart || onStage<TapToStart>() != nullptr;
                            return onStage<MainMenu>() != nullptr;
                          },
                          600, 20, 5));
    EXPECT_FALSE(sawPressStart);
    EXPECT_TRUE(userDefaultsGetBool("isFirstLaunch"));
    h.step(3);
    EXPECT_TRUE(showsBackground(backgroundIndex("menu_ppal")));
  }
  EXPECT_EQ(h.finish(), 0);
}

// Press-start: a double tap (or tap and activate key in one frame) starts one transition and plays one
// sound; the new screen is the main menu.
TEST(StartFlow, PressStartTakesOneTapToTheMainMenu) {
  enum Second { kTap, kActivateKey };
  for (const Second second : {kTap, kActivateKey}) {
    SCOPED_TRACE(second == kTap ? "double tap" : "tap and key");
    AppHarness h;
    CORVANE_START_APP(h, launchOptions([] { return TapToStart::scene(); }));
    int menusMade = 0;
    SceneFactory::installScene(kSceneMainMenu, [&] {
      ++menusMade;
      return MainMenu::scene();
    });
    SoundLog sounds;
    h.step(3);
    tapAt(480, 270);
    if (second == kTap) {
      tapAt(480, 270);
    } else {
      pressKey(SDLK_CAPSLOCK);
    }
    h.step();
    tapAt(100, 100);  // during the transition
    int transitions = 0;
    sg2d::SGScene* last = nullptr;
    for (int i = 0; i < 40; ++i) {
      h.step();
      sg2d::SGScene* running = sg2d::SGDirector::sharedDirector()->getRunningScene();
      if (running != last && dynamic_cast<sg2d::SGTransitionMoveInT*>(running) != nullptr) ++transitions;
      last = running;
    }
    EXPECT_EQ(transitions, 1);
    EXPECT_EQ(menusMade, 1);
    EXPECT_EQ(sounds.count("selectEffect.mp3"), 1);
    EXPECT_NE(onStage<MainMenu>(), nullptr);
    EXPECT_EQ(h.finish(), 0);
    SceneFactory::installScene(kSceneMainMenu, [] { return MainMenu::scene(); });
  }
}

// No key sequence on the press-start screen ends the program by itself: Enter and Escape are back keys, and
// back asks first, with the focus on "no"; a held key is one press; back during the way to the main menu is
// not taken. Each sequence is sent within one frame.
TEST(StartFlow, NoKeysOnPressStartEndTheProgramWithoutAYes) {
  struct Case {
    const char* name;
    std::vector<KeyEvent> keys;
    bool asking;    // the exit confirmation is open, "no" focused
    bool leaving;   // on the way to the main menu
  };
  const Case cases[] = {
      {"Enter", keyPress(SDLK_RETURN), true, false},
      {"Enter held", keyPress(SDLK_RETURN, 5), true, false},
      {"Escape held", keyPress(SDLK_ESCAPE, 5), true, false},
      {"Enter twice", keyPress(SDLK_RETURN) + keyPress(SDLK_RETURN), false, false},
      {"Enter, then activate on no", keyPress(SDLK_RETURN) + keyPress(SDLK_CAPSLOCK), false, false},
      {"Enter, activate held on no", keyPress(SDLK_RETURN) + keyPress(SDLK_CAPSLOCK, 4), false, false},
      {"Enter, left, Enter: back never says yes",
       keyPress(SDLK_RETURN) + keyPress(SDLK_LEFT) + keyPress(SDLK_RETURN), false, false},
      {"activate, then Enter on the way", keyPress(SDLK_CAPSLOCK) + keyPress(SDLK_RETURN, 3), false, true},
      {"activate, then Escape on the way", keyPress(SDLK_CAPSLOCK) + keyPress(SDLK_ESCAPE), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    CORVANE_START_APP(h, launchOptions([] { return TapToStart::scene(); }));
    h.step(3);
    TapToStart* screen = onStage<TapToStart>();
    ASSERT_NE(screen, nullptr);
    screen->retain();  // read after its scene has gone
    ExitGuard guard;
    pushKeys(c.keys);
    h.step(40);  // the way to the main menu takes 0.3 s
    ASSERT_TRUE(h.running());
    if (c.leaving) {
      EXPECT_FALSE(screen->isExitConfirmationOpen());
      EXPECT_NE(onStage<MainMenu>(), nullptr);
      // Escape reaches the main menu as it arrives: its own question, "no" focused.
      EXPECT_FALSE(onStage<MainMenu>() && onStage<MainMenu>()->isYesFocused());
    } else {
      ASSERT_EQ(onStage<TapToStart>(), screen);
      EXPECT_FALSE(screen->isLeaving());
      EXPECT_EQ(screen->isExitConfirmationOpen(), c.asking);
      EXPECT_FALSE(screen->isYesFocused());
      sg2d::SGSprite* background = screen->getBackground();
      EXPECT_EQ(background->getChildByTag(TapToStart::kConfirmMenuTag) != nullptr, c.asking);
      EXPECT_EQ(background->getOpacity(), c.asking ? 50 : 255);
    }
    screen->release();
    EXPECT_EQ(h.finish(), 0);
  }
}

// The quit is a choice of its own: "yes" by the keys (left, then activate) or by a tap; then the program ends
// in order: the main loop stops, the emulation thread is joined and the store written, and the status is 0.
// A tap on "no" closes the question and stays.
TEST(StartFlow, OnPressStartOnlyYesEndsTheProgramInOrder) {
  enum Way { kKeys, kTaps };
  for (const Way way : {kKeys, kTaps}) {
    SCOPED_TRACE(way == kKeys ? "keys" : "taps");
    AppHarness h;
    CORVANE_START_APP(h, launchOptions([] { return TapToStart::scene(); }));
    h.step(3);
    TapToStart* screen = onStage<TapToStart>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(GameManager::getInstance()->isThreadRunning());
    userDefaultsSetString("lastWords", "kept on quit");
    auto answer = [&](int tag) {
      sg2d::SGNode* confirm = screen->getBackground()->getChildByTag(TapToStart::kConfirmMenuTag);
      ASSERT_NE(confirm, nullptr);
      const sg2d::SGPoint p = centreOf(confirm->getChildByTag(tag));
      tapAt(p.x, p.y);
      h.step(2);
    };
    pressKey(SDLK_ESCAPE);
    h.step(2);
    ASSERT_TRUE(screen->isExitConfirmationOpen());
    EXPECT_TRUE(showsBackground(backgroundIndex("cn_bg_settings")));
    if (way == kTaps) {
      answer(TapToStart::kNoTag);
      EXPECT_FALSE(screen->isExitConfirmationOpen());
      EXPECT_FALSE(screen->isLeaving()) << "the tap on no is not a tap on the screen";
      pressKey(SDLK_ESCAPE);
      h.step(2);
    }
    ExitGuard guard;
    if (way == kKeys) {
      pressKey(SDLK_LEFT);
      h.step(2);
      EXPECT_TRUE(screen->isYesFocused());
      pressKey(SDLK_CAPSLOCK);
    } else {
      answer(TapToStart::kYesTag);
    }
    ASSERT_TRUE(stepUntil(h, [&] { return !h.running(); }, 10));
    EXPECT_EQ(h.finish(), 0);
    EXPECT_FALSE(GameManager::getInstance()->isThreadRunning());
    // The end waits two seconds at most for the keeper's thread; a loaded machine may take longer.
    EXPECT_TRUE(sg2d::sgSaveEverything(kSaveWait));
    EXPECT_NE(readFile(h.storeFile()).find("kept on quit"), std::string::npos);
  }
}

}  // namespace
}  // namespace menus_test
