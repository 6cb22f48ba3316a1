// Every screen the menus reach, opened in the launched application at the two window sizes and in languages
// with short, long and CJK texts, checked as a player looks at it: buttons and texts do not overlap, a text on a
// button stays within it, nothing runs out of the window, and each text stands out from what is drawn around it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AchievementsScreen.h"
#include "AppBridge.h"
#include "EmuEvents.h"
#include "EmuScene.h"
#include "GameManager.h"
#include "HostLink.h"
#include "InGameScenes.h"
#include "MainMenu.h"
#include "MenuScenes.h"
#include "OnlineScenes.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGEGLView.h"
#include "SGEventPump.h"
#include "SGLabelTTF.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGTransition.h"
#include "SceneFactory.h"
#include "SelectMode.h"
#include "SettingsScenes.h"
#include "StringsLoader.h"
#include "TapToStart.h"
#include "app_harness.h"
#include "look_checks.h"
#include "settings_keys.h"
#include "title_hooks.h"

namespace {

using corvane::apptest::AppHarness;
using namespace look;

struct Screen {
  const char* name;
  std::function<sg2d::SGScene*()> make;
  bool game = false;  // the paused game: the ROM set boots first
  SDL_Keycode key = SDLK_UNKNOWN;  // pressed once the screen is up (a dialog it opens)
  std::function<bool()> ready = {};  // what must then be on the screen
  const char* storedFlag = nullptr;  // a stored flag set before the screen is made
};

bool exitConfirmationShown() {
  auto* menu = dynamic_cast<MainMenu*>(runningLayer());
  return menu != nullptr && menu->isExitConfirmationShown();
}
bool pressStartAsks() {
  auto* screen = dynamic_cast<TapToStart*>(runningLayer());
  return screen != nullptr && screen->isExitConfirmationOpen();
}

const Screen kScreens[] = {
    {"MainMenu", [] { return SceneFactory::createScene(kSceneMainMenu); }},
    {"ExitConfirmation", [] { return SceneFactory::createScene(kSceneMainMenu); }, false, SDLK_ESCAPE,
     exitConfirmationShown},
    {"PressStartExitConfirmation", [] { return TapToStart::scene(); }, false, SDLK_ESCAPE, pressStartAsks},
    {"ModeSelection", [] { return MenuScenes::createSelectModeScreen(); }},
    {"TwoPlayerModeSelection", [] { return SelectMode::scene(); }},
    {"ShipSelection", [] { return SceneFactory::createScene(kScenePlayerSelect); }},
    {"MissionSelection", [] { return SceneFactory::createScene(kSceneMissionSelect); }},
    {"Settings", [] { return SceneFactory::createScene(kSceneSettings); }},
    {"Language", [] { return SceneFactory::createScene(kSceneLanguage); }},
    {"Video", [] { return SceneFactory::createScene(kSceneVideoOptions); }},
    {"KeyConfiguration", [] { return SceneFactory::createScene(kSceneControls); }},
    {"Online", [] { return SceneFactory::createScene(kSceneGameCenter); }},
    {"NewHighScore", [] { return AchievementsScreen::scene(); }, false, SDLK_UNKNOWN, {},
     settings::kIsNewHighScore.name},
    {"Lobby", [] { return SceneFactory::createScene(kSceneMultiplayerLobby); }},
    {"InGameMenu", [] { return InGameScenes::startSinglePlayerArcade(); }, true},
};

struct Size {
  int width, height;
};
const Size kSizes[] = {{960, 540}, {1280, 720}};
// English, German, Russian, Japanese.
const int kLanguages[] = {1, 5, 10, 3};

using Param = std::tuple<int, int, int>;  // screen, size, language

class ScreenLook : public ::testing::TestWithParam<Param> {
 protected:
  void TearDown() override {
    harness_.finish();
    installEmulationHostLink({});
  }
  AppHarness harness_;
};

TEST_P(ScreenLook, NothingOverlapsOrRunsOutAndEveryTextReads) {
  const Screen& screen = kScreens[std::get<0>(GetParam())];
  const Size size = kSizes[std::get<1>(GetParam())];
  const int language = kLanguages[std::get<2>(GetParam())];
  installGameManagerHostLink();
  InGameScenes::install();
  MenuScenes::install();
  OnlineScenes::install();
  SettingsScenes::install();
  AppHarness::Options options;
  options.width = size.width;
  options.height = size.height;
  options.firstScene = [&screen, language] {
    installGameManagerTitleHooks(*GameManager::getInstance());
    userDefaultsSetInt("language", language);
    StringsLoader::getInstance().loadLanguage(language);
    if (screen.storedFlag != nullptr) userDefaultsSetBool(screen.storedFlag, true);
    if (screen.game && !SceneFactory::bootTitleRomSet()) return static_cast<sg2d::SGScene*>(nullptr);
    return screen.make();
  };
  CORVANE_START_APP(harness_, options);
  harness_.step(10);
  if (screen.game) {
    postEmulatorPauseEvent();
    // The pause goes through the emulation thread: waited for in frames and real time, never a fixed count.
    auto* game = dynamic_cast<EmuScene*>(runningLayer());
    ASSERT_NE(game, nullptr);
    for (int i = 0; i < 1200 && !game->isMenuOpen(); ++i) {
      harness_.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(game->isMenuOpen());
  }
  if (screen.key != SDLK_UNKNOWN) {
    sg2d::sg_event_injection::pushKey(true, screen.key);
    sg2d::sg_event_injection::pushKey(false, screen.key);
  }
  // Entrance moves and fades (all timed) have ended: 1.5 s in passes of 1/12 s, as drawing dominates this suite.
  harness_.step(18, 1.0 / 12.0);
  if (screen.ready) {
    ASSERT_TRUE(screen.ready());
  }
  const std::vector<Drawn> drawn = collect(runningSceneNode());
  ASSERT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const Drawn& d) { return d.kind == Drawn::kText; }))
      << "no text on the screen";
  expectLaidOut(drawn);
  expectReadable(drawn);
}

std::string caseName(const ::testing::TestParamInfo<Param>& info) {
  static const char* const languages[] = {"en", "de", "ru", "jp"};
  const Size size = kSizes[std::get<1>(info.param)];
  return std::string(kScreens[std::get<0>(info.param)].name) + "_" + std::to_string(size.width) + "x" +
         std::to_string(size.height) + "_" + languages[std::get<2>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(AllScreens, ScreenLook,
                         ::testing::Combine(::testing::Range(0, int(std::size(kScreens))), ::testing::Range(0, 2),
                                            ::testing::Range(0, 4)),
                         caseName);

}  // namespace
