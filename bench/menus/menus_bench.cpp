// The way from a start to the press-start screen's first interactive frame, and one frame of the main menu at
// 1280 x 720, both in the application's real launch (SDL offscreen window, llvmpipe without a GPU).
//
// The start: the splash's start-up work (first-run values, save files, string table, achievement list) and
// its first frame, the boot of the stand-in set, the intro scene until the host runs the intro, then the
// press-start screen until it takes input. Excluded: the splash's 8 s of logos and the intro's own playing
// time (both fixed by design, not work), which the benchmark skips by ending each at once.
#include <benchmark/benchmark.h>
#include <GLES2/gl2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "EmuEvents.h"
#include "GameManager.h"
#include "HostLink.h"
#include "InGameScenes.h"
#include "IntroScene.h"
#include "MainMenu.h"
#include "MenuScenes.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGScene.h"
#include "SGTransition.h"
#include "SplashScreen.h"
#include "TapToStart.h"
#include "app_harness.h"
#include "title_hooks.h"

namespace {

using corvane::apptest::AppHarness;

AppHarness* g_app = nullptr;

template <class T>
T* onStage() {
  sg2d::SGScene* scene = sg2d::SGDirector::sharedDirector()->getRunningScene();
  if (auto* transition = dynamic_cast<sg2d::SGTransitionScene*>(scene)) return nullptr;
  if (scene == nullptr || scene->getChildren() == nullptr) return nullptr;
  for (unsigned i = 0; i < scene->getChildren()->count(); ++i)
    if (auto* layer = dynamic_cast<T*>(static_cast<sg2d::SGNode*>(scene->getChildren()->objectAtIndex(i))))
      return layer;
  return nullptr;
}

bool stepUntil(const std::function<bool()>& done, int frames) {
  for (int i = 0; i < frames; ++i) {
    if (done()) return true;
    g_app->step();
    std::this_thread::yield();
  }
  return done();
}

void BM_StartToPressStart(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = clock::now();
    sg2d::SGScene* splash = MenuScenes::firstScene();
    sg2d::SGDirector::sharedDirector()->replaceScene(splash);
    g_app->step();
    SplashScreen* layer = onStage<SplashScreen>();
    if (layer == nullptr) {
      state.SkipWithError("no splash");
      break;
    }
    layer->goToNextScene();  // the logos' end: the boot and the intro scene
    if (!stepUntil([] { return onStage<IntroScene>() && onStage<IntroScene>()->isIntroStarted(); }, 100000)) {
      state.SkipWithError("no intro");
      break;
    }
    postEmulatorEndIntroEvent(0);  // the intro's natural end
    if (!stepUntil(
            [] {
              TapToStart* tts = onStage<TapToStart>();
              return tts != nullptr && tts->isNavigationEnabled() && tts->isTouchEnabled();
            },
            100000)) {
      state.SkipWithError("no press-start screen");
      break;
    }
    g_app->step();  // its first interactive frame
    glFinish();
    state.SetIterationTime(std::chrono::duration<double>(clock::now() - t0).count());
  }
}

void BM_MainMenuFrame(benchmark::State& state) {
  sg2d::SGDirector::sharedDirector()->replaceScene(MainMenu::scene());
  g_app->step(30);  // past any zoom
  MainMenu* menu = onStage<MainMenu>();
  if (menu == nullptr) {
    state.SkipWithError("no main menu");
    return;
  }
  menu->selectMainMission(nullptr);  // a selected entry and its description, as a player sees it
  g_app->step(10);
  for (auto _ : state) {
    g_app->step();
    glFinish();
  }
}

}  // namespace

int main(int argc, char** argv) {
  installGameManagerHostLink();
  InGameScenes::install();
  MenuScenes::install();
  AppHarness app;
  AppHarness::Options options;
  options.width = 1280;
  options.height = 720;
  options.firstScene = [] {
    installGameManagerTitleHooks(*GameManager::getInstance());
    return sg2d::SGScene::create();
  };
  std::string error;
  if (!app.start(options, &error)) {
    std::fprintf(stderr, "menus_bench: no window: %s\n", error.c_str());
    return 1;
  }
  g_app = &app;
  app.step(2);
  benchmark::RegisterBenchmark("BM_StartToPressStart", BM_StartToPressStart)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("BM_MainMenuFrame", BM_MainMenuFrame)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(1.0)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_app = nullptr;
  app.finish();
  return 0;
}
