// One game-screen frame at 1280 x 720: the emulated frame uploaded, drawn through the scanline filter,
// and the HUD's touch controls drawn on top; the director's whole frame, finished by GL.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "AppBridge.h"
#include "GameManager.h"
#include "NetplaySession.h"
#include "SGActionManager.h"
#include "SGDirector.h"
#include "SGGameLayer.h"
#include "SGRenderHooks.h"
#include "SGScene.h"
#include "SGUserDefault.h"
#include "app_paths.h"
#include "fixture_view.h"
#include "gl_fixture.h"
#include "platform_profile.h"
#include "settings_keys.h"
#include "vexa_emulator.h"

namespace {

// Size of the offscreen target, the view and the device screen; the emulated frame itself is 304 x
// 224.
constexpr int kW = 1280, kH = 720;

// Builds the game screen once per argument pair: the store, bundle, device and display settings,
// the default layout, the emulator and game mode, the director on a hand-moved clock, and the game
// layer. Each iteration writes a new emulated frame, publishes it, draws one director frame and
// waits for GL.
void BM_GameScreenFrame1280x720(benchmark::State& state) {
  std::string error;
  if (corvane::glfixture::HeadlessContext::acquire(&error) == nullptr) {
    state.SkipWithError(("no GL context: " + error).c_str());
    return;
  }
  corvane::glfixture::OffscreenTarget target(kW, kH);
  char dir[] = "/tmp/game_screen_bench_XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  sg2d::SGUserDefault::setStoreFilePath(std::string(dir) + "/store.txt");
  setBundleDir(CORVANE_BUNDLE_DIR);
  PlatformProfile::getInstance().setAppId(2);
  DeviceInfo::getInstance().setScreenPixels(kW, kH);
  DeviceInfo::getInstance().detect();
  // Written to the store before the layouts, the emulator and the game layer are set up.
  userDefaultsSetInt(settings::kAspectRatioState.name, 1);
  userDefaultsSetBool(settings::kEnableFiltering.name, true);

  GameManager* gm = GameManager::getInstance();
  gm->loadLayouts();  // the 1280 x 720 layout of the bundle
  gm->setActiveLayout(&gm->getDefaultLayout());
  // Static so the emulator outlives this function; GameManager holds its pointer until
  // setEmulator(nullptr) at the end.
  static VexaEmulator machine;
  GameManager::setEmulator(&machine);
  NetplaySession::getInstance()->setReadyFlags(true, true, true);
  // Arguments: scanline mode, touch-control mode (2 draws the stick and buttons, 0 no HUD).
  gm->setScanlineMode(static_cast<int>(state.range(0)));
  gm->setTouchControlMode(static_cast<int>(state.range(1)));
  gm->setMode(GameManager::kGame);
  // Allocated 304 x 224 to match the 304 * 224 pixels the timed loop writes.
  gm->getFrameBuffer().allocate(304, 224);

  sg2d::SGDirector* director = sg2d::SGDirector::sharedDirector();
  double now = 0;
  director->setClock([&now](double* seconds) {
    *seconds = now;
    return true;
  });
  corvane::glfixture::FixtureView view(kW, kH);
  director->setOpenGLView(&view);
  director->setProjection(sg2d::kSGDirectorProjection2D);
  sg2d::SGScene* scene = sg2d::SGScene::create();
  director->runWithScene(scene);
  SGGameLayer* layer = SGGameLayer::create();
  if (layer == nullptr) {
    state.SkipWithError("no game layer");
    return;
  }
  // Added after runWithScene, under the game layer's z order and tag.
  scene->addChildWithZOrderAndTag(layer, AppBridge::kGameLayerZ, AppBridge::kGameLayerTag);
  uint16_t shade = 0;
  // The first frames make the programs' and the controls' textures.
  for (int i = 0; i < 5; ++i) {
    now += 1.0 / 60;
    director->mainLoop();
  }
  glFinish();
  // Uploads made while warming up, kept as the baseline for the check after the loop.
  const int warm = layer->getUploadCount();
  for (auto _ : state) {
    uint16_t* out = gm->getFrameBuffer().beginWrite();
    // Pixel i gets i * 37 + shade in 16 bits, and shade grows each iteration, so every frame
    // differs: pixel 2 is 74 in the first iteration and 75 in the second.
    for (int i = 0; i < 304 * 224; ++i) out[i] = static_cast<uint16_t>(i * 37 + shade);
    gm->getFrameBuffer().publish();
    ++shade;
    now += 1.0 / 60;
    director->mainLoop();
    glFinish();
  }
  // Every timed frame must add at least one upload; fewer uploads than iterations marks the run as
  // failed.
  if (layer->getUploadCount() - warm < static_cast<int>(state.iterations()))
    state.SkipWithError("frames were not uploaded");
  // The layer and its graphics go before the director ends; the frame buffer is released only
  // after the last mainLoop.
  layer->removeFromParentWithCleanup(true);
  gm->releaseGraphics();
  director->end();
  director->mainLoop();
  gm->getFrameBuffer().release();
  GameManager::setEmulator(nullptr);
}
// Two cases: scanline mode 1 with the full HUD, and mode 0 without HUD; wall-clock time is used so
// time spent waiting in glFinish counts.
BENCHMARK(BM_GameScreenFrame1280x720)->Args({1, 2})->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  sg2d::sgInstallRenderHooks();
  sg2d::sgRegisterActionManager();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The emulation thread is stopped only after every benchmark has run.
  GameManager::getInstance()->stopEmulationThread();
  return 0;
}
