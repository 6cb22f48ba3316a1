// The front end's asset pack loaded one asset at a time (pictures decoded and uploaded as textures, sounds
// decoded to samples, string tables parsed), and one frame of a main-menu screen built from the base layer at
// 1280 x 720 on the headless GL context, with its draw calls.
#include <benchmark/benchmark.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "KelLayer.h"
#include "KelMenu.h"
#include "SGActionManager.h"
#include "SGAudioReaders.h"
#include "SGAutoreleasePool.h"
#include "SGDirector.h"
#include "SGGLStateCache.h"
#include "SGImage.h"
#include "SGLabelTTF.h"
#include "SGMenuItem.h"
#include "SGRenderHooks.h"
#include "SGScene.h"
#include "SGTexture2D.h"
#include "SGUserDefault.h"
#include "StringsLoader.h"
#include "fixture_view.h"
#include "frontend_assets.h"
#include "gl_fixture.h"
#include "platform_profile.h"

namespace {

using namespace sg2d;
namespace fa = frontend_assets;

// Size of the offscreen target and of the view the main-menu frame is drawn into.
constexpr int kWidth = 1280, kHeight = 720;

// Makes the headless context and the offscreen target on the first call and keeps them for the
// rest of the process; every call binds the target again, so each benchmark draws into it. Without
// a context the process exits with code 1, since no GL benchmark could run.
corvane::glfixture::OffscreenTarget& glTarget() {
  static std::unique_ptr<corvane::glfixture::OffscreenTarget> target;
  if (!target) {
    std::string error;
    if (corvane::glfixture::HeadlessContext::acquire(&error) == nullptr) {
      std::fprintf(stderr, "no headless GL context: %s\n", error.c_str());
      std::exit(1);
    }
    target = std::make_unique<corvane::glfixture::OffscreenTarget>(kWidth, kHeight);
    // Invalidated after the new context so the state cache does not skip GL calls for bindings it
    // believes are already set.
    glStateInvalidateCache();
  }
  target->bind();
  return *target;
}

// Joins CORVANE_BUNDLE_DIR, a slash and the name.
std::string bundleFile(const std::string& name) { return std::string(CORVANE_BUNDLE_DIR) + "/" + name; }

// Each iteration decodes the file, uploads it as a texture and waits with glFinish, so decoding
// and upload are both timed; both objects are released inside the iteration. A file that fails to
// decode skips the benchmark and leaves the loop.
void BM_LoadPicture(benchmark::State& state, std::string file) {
  glTarget();
  const std::string path = bundleFile(file);
  for (auto _ : state) {
    auto* image = new SGImage();
    if (!image->initWithFullPath(path.c_str())) {
      state.SkipWithError(("cannot decode " + file).c_str());
      image->release();
      break;
    }
    auto* texture = new SGTexture2D();
    texture->initWithImage(image);
    glFinish();
    texture->release();
    image->release();
  }
}

// Decoding only, no GL; DoNotOptimize keeps the decoded samples from being optimized away.
void BM_LoadSound(benchmark::State& state, std::string file) {
  const std::string path = bundleFile(file);
  for (auto _ : state) {
    auto pcm = SGAudio::cdLoadConvertedFileData(path);
    if (!pcm) {
      state.SkipWithError(("cannot decode " + file).c_str());
      break;
    }
    benchmark::DoNotOptimize(pcm->bytes.data());
  }
}

// The app id is set before the loop; every iteration parses the language's whole file again.
void BM_LoadStrings(benchmark::State& state, int language) {
  PlatformProfile::getInstance().setAppId(2);
  for (auto _ : state) {
    if (!StringsLoader::getInstance().parseFile(StringsLoader::fileNameForLanguage(language))) {
      state.SkipWithError("cannot parse");
      break;
    }
  }
}

// The main menu's elements at their places: background, three text entries, two picture buttons, the
// description line.
class MenuLayer : public KelLayer {
 public:
  // Every menu item needs a selector; this one does nothing, so no selection adds work.
  void noop(SGObject*) {}
  bool init() override {
    if (!KelLayer::init()) return false;
    setBackground("menu_ppal");
    // Places are fractions of the background's size; for a 1280 x 720 background the text entries
    // sit at x = 666.7 and y = 480, 360 and 240, and the settings button at (992.4, 576).
    const float W = getBackgroundWidth(), H = getBackgroundHeight();
    setLabelFont(UiToolkit::getDefaultFontName(), UiToolkit::getHugeFontSize() - 4);
    auto* mission = createLabelItemAt(menu_selector(MenuLayer::noop), "main_mission", W / 1.92f, 2 * H / 3);
    auto* multi = createLabelItemAt(menu_selector(MenuLayer::noop), "multiplayer", W / 1.92f, H / 2);
    auto* gc = createLabelItemAt(menu_selector(MenuLayer::noop), "gamecenter", W / 1.92f, H / 3);
    auto* settings = createButtonAt(menu_selector(MenuLayer::noop), "settings", W - W / 4.45f, 4 * H / 5);
    auto* social = createButtonAt(menu_selector(MenuLayer::noop), "facebook", W / 4.6f, H - H / 4.8f);
    // Only the three text entries get this colour; the two picture buttons keep theirs.
    for (SGMenuItem* item : {static_cast<SGMenuItem*>(mission), static_cast<SGMenuItem*>(multi),
                             static_cast<SGMenuItem*>(gc)})
      item->setColor(Color3B{0, 179, 255});
    // The nullptr ends the item list passed to create.
    KelMenu* menu = KelMenu::create(false, mission, multi, gc, settings, social, nullptr);
    menu->setPosition(SGPoint(0, 0));
    addToBackgroundWithZOrder(menu, 1);
    auto* description = SGLabelTTF::create(StringsLoader::getInstance().getString("desc_main_mission").c_str(),
                                           "Thonburi", float(toolkit().getMediumFontSize()));
    addToBackgroundAtWithZOrder(description, 1, W / 2, H / 8);
    return true;
  }
};

// Sets up the store in a fresh temporary folder, language 1 and the director on a hand-moved
// clock, draws one frame outside timing, then times one frame per iteration; the draw_calls
// counter is the count of the last timed frame.
void BM_MainMenuFrame(benchmark::State& state) {
  glTarget();
  char tmpl[] = "/tmp/frontend_bench_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::exit(1);
  SGUserDefault::setStoreFilePath(std::string(tmpl) + "/store.txt");
  PlatformProfile::getInstance().setAppId(2);
  StringsLoader::getInstance().loadLanguage(1);
  SGDirector* director = SGDirector::sharedDirector();
  corvane::glfixture::FixtureView view(kWidth, kHeight);
  double now = 0;
  // The clock returns now, so each frame's time is set by the benchmark and not by the wall clock.
  director->setClock([&now](double* seconds) {
    *seconds = now;
    return true;
  });
  director->setOpenGLView(&view);
  director->setProjection(kSGDirectorProjection2D);
  SGScene* scene = SGScene::create();
  auto* layer = new MenuLayer();
  layer->init();
  layer->autorelease();
  scene->addChild(layer);
  director->runWithScene(scene);
  now += 1.0 / 60;
  director->mainLoop();
  unsigned draws = 0;
  for (auto _ : state) {
    now += 1.0 / 60;
    // Zeroed before each frame so the value read after mainLoop holds only that frame's draw
    // calls.
    sgDrawCallCount = 0;
    director->mainLoop();
    draws = sgDrawCallCount;
    glFinish();
  }
  state.counters["draw_calls"] = draws;
  director->end();
  director->mainLoop();
  // The temporary folder and its store file are removed after the director's teardown.
  std::system((std::string("rm -rf ") + tmpl).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Render hooks and the action manager are installed before any benchmark is registered or run.
  sgInstallRenderHooks();
  sgRegisterActionManager();
  // One load benchmark per bundle file, chosen by extension; files that are neither .png nor .mp3
  // get none.
  for (const auto& file : fa::allFiles()) {
    if (file.ends_with(".png"))
      benchmark::RegisterBenchmark(("BM_LoadPicture/" + file).c_str(), BM_LoadPicture, file)
          ->Unit(benchmark::kMicrosecond);
    else if (file.ends_with(".mp3"))
      benchmark::RegisterBenchmark(("BM_LoadSound/" + file).c_str(), BM_LoadSound, file)
          ->Unit(benchmark::kMicrosecond);
  }
  // Languages are numbered from 1, so language 1 is named after kStringFiles[0].
  for (int language = 1; language <= StringsLoader::kLanguageCount; ++language)
    benchmark::RegisterBenchmark(("BM_LoadStrings/" + std::string(fa::kStringFiles[size_t(language - 1)])).c_str(),
                                 BM_LoadStrings, language)
        ->Unit(benchmark::kMicrosecond);
  // At least two seconds of frames are measured.
  benchmark::RegisterBenchmark("BM_MainMenuFrame", BM_MainMenuFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
