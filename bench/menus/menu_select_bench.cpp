// The ship selection on the headless GL context at 1280 x 720: its loading phase (the 66 animation frames and
// the 6 portraits decoded and uploaded, from a texture cache emptied before each round) up to its first
// interactive frame, and one frame of the carousel while it moves.
#include <benchmark/benchmark.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "PlayerSelect.h"
#include "SGActionManager.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGGLStateCache.h"
#include "SGRenderHooks.h"
#include "SGScene.h"
#include "SGTextureCache.h"
#include "SGUserDefault.h"
#include "StringsLoader.h"
#include "app_paths.h"
#include "fixture_view.h"
#include "gl_fixture.h"
#include "platform_profile.h"

namespace {

using namespace sg2d;

constexpr int kWidth = 1280, kHeight = 720;

// The director on an offscreen target with a clock moved by hand, for the whole program.
class Stage {
 public:
  Stage() {
    std::string error;
    if (corvane::glfixture::HeadlessContext::acquire(&error) == nullptr) {
      std::fprintf(stderr, "no headless GL context: %s\n", error.c_str());
      std::exit(1);
    }
    target_ = std::make_unique<corvane::glfixture::OffscreenTarget>(kWidth, kHeight);
    glStateInvalidateCache();
    target_->bind();
    char tmpl[] = "/tmp/menus_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::exit(1);
    dir_ = tmpl;
    SGUserDefault::setStoreFilePath(dir_ + "/store.txt");
    setBundleDir(CORVANE_BUNDLE_DIR);
    PlatformProfile::getInstance().setAppId(2);
    StringsLoader::getInstance().loadLanguage(1);
    view_ = std::make_unique<corvane::glfixture::FixtureView>(kWidth, kHeight);
    SGDirector* director = SGDirector::sharedDirector();
    director->setClock([this](double* seconds) {
      *seconds = now_;
      return true;
    });
    director->setOpenGLView(view_.get());
    director->setProjection(kSGDirectorProjection2D);
    director->runWithScene(SGScene::create());
    frame();
  }
  ~Stage() {
    SGDirector::sharedDirector()->end();
    frame();
    std::system(("rm -rf " + dir_).c_str());
  }
  void frame() {
    now_ += 1.0 / 60;
    SGDirector::sharedDirector()->mainLoop();
  }
  // An empty scene, and every texture the ship selection left dropped.
  void clear() {
    SGDirector::sharedDirector()->replaceScene(SGScene::create());
    frame();
    frame();
    SGTextureCache::sharedTextureCache()->removeUnusedTextures();
  }

 private:
  std::unique_ptr<corvane::glfixture::OffscreenTarget> target_;
  std::unique_ptr<corvane::glfixture::FixtureView> view_;
  std::string dir_;
  double now_ = 0;
};

Stage& stage() {
  static Stage s;
  return s;
}

PlayerSelect* shown() {
  SGScene* scene = SGDirector::sharedDirector()->getRunningScene();
  if (scene == nullptr || scene->getChildren() == nullptr || scene->getChildren()->count() == 0) return nullptr;
  return dynamic_cast<PlayerSelect*>(static_cast<SGNode*>(scene->getChildren()->objectAtIndex(0)));
}

void BM_ShipSelectionLoading(benchmark::State& state) {
  Stage& s = stage();
  for (auto _ : state) {
    state.PauseTiming();
    s.clear();
    state.ResumeTiming();
    SGDirector::sharedDirector()->replaceScene(PlayerSelect::scene());
    s.frame();  // enters, loads, and draws its first interactive frame
    glFinish();
    state.PauseTiming();
    if (shown() == nullptr || !shown()->isLoaded()) state.SkipWithError("the ship selection did not load");
    state.ResumeTiming();
  }
}

void BM_CarouselFrame(benchmark::State& state) {
  Stage& s = stage();
  s.clear();
  SGDirector::sharedDirector()->replaceScene(PlayerSelect::scene());
  s.frame();
  PlayerSelect* ships = shown();
  if (ships == nullptr || !ships->isLoaded()) {
    state.SkipWithError("the ship selection did not load");
    return;
  }
  for (auto _ : state) {
    // Always moving: the next move starts as soon as the last has ended.
    if (!ships->isSwitching()) ships->showNextShip();
    s.frame();
    glFinish();
  }
}

}  // namespace

int main(int argc, char** argv) {
  sgInstallRenderHooks();
  sgRegisterActionManager();
  benchmark::RegisterBenchmark("BM_ShipSelectionLoading", BM_ShipSelectionLoading)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_CarouselFrame", BM_CarouselFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
