// A 100-move drag of the switch through the real touch dispatcher on the headless GL context: every move
// redraws the strip into the switch's render texture; the frame is drawn once at the end (glFinish
// included). Time per iteration / 100 is the cost of one move.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "SGActionManager.h"
#include "SGControlSwitch.h"
#include "SGDirector.h"
#include "SGEGLViewProtocol.h"
#include "SGRenderHooks.h"
#include "SGScene.h"
#include "SGTexture2D.h"
#include "fixture_view.h"
#include "bench_stage.h"
#include "gl_fixture.h"

namespace {

using namespace sg2d;
using namespace sg2d::extension;

// The offscreen view and the director are this size, so (240, 160), where the switch is placed and
// the drag begins, is the centre of the screen.
constexpr int kWidth = 480;
constexpr int kHeight = 320;

// Fills an RGBA8888 buffer row by row, four bytes per pixel, and wraps it in a texture and a
// sprite; with roundCorners each 6 x 6 corner square gets alpha 0, so for 120 x 60 the pixels with
// x < 6 or x >= 114 and y < 6 or y >= 54 are transparent. The texture is put in the autorelease
// pool before the sprite is made from it.
SGSprite* filled(int w, int h, unsigned char r, unsigned char g, unsigned char b, bool roundCorners = false) {
    std::vector<unsigned char> pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool corner = roundCorners && (x < 6 || x >= w - 6) && (y < 6 || y >= h - 6);
            pixels.insert(pixels.end(), {r, g, b, static_cast<unsigned char>(corner ? 0 : 255)});
        }
    }
    auto* texture = new SGTexture2D();
    texture->initWithData(pixels.data(), kTexturePixelFormat_RGBA8888, unsigned(w), unsigned(h),
                          SGSize(float(w), float(h)));
    texture->autorelease();
    return SGSprite::createWithTexture(texture);
}

void BM_SwitchDrag100Moves(benchmark::State& state) {
    corvane::glfixture::BenchStage stage;
    if (!stage.openDirector(state, kWidth, kHeight)) return;
    SGDirector* director = stage.director;
    double& now = stage.now;
    auto& view = stage.view;
    SGScene* scene = SGScene::create();
    // Three 120 x 60 sprites (white with clear corners, green, red) and one narrower 40 x 60 light
    // grey one; only the first has rounded corners.
    SGControlSwitch* control = SGControlSwitch::create(filled(120, 60, 255, 255, 255, true), filled(120, 60, 0, 200, 0),
                                                       filled(120, 60, 200, 0, 0), filled(40, 60, 240, 240, 240));
    // A switch that fails to build ends the benchmark with an error before any timed iteration
    // runs.
    if (control == nullptr) {
        state.SkipWithError("no switch");
        return;
    }
    control->setPosition(SGPoint(240, 160));
    scene->addChild(control);
    director->runWithScene(scene);
    // One frame is drawn before timing, so entering the scene is not part of the measurement.
    director->mainLoop();

    // The same touch id goes to begin, every move and end, so the dispatcher sees one continuous
    // drag.
    int id = 1;
    for (auto _ : state) {
        float x = 240, y = 160;
        view->handleTouchesBegin(1, &id, &x, &y);
        for (int i = 0; i < 100; ++i) {
            // x runs over 240 + 6 * ((i % 20) - 10): i = 0 gives 180, i = 10 gives 240, i = 19
            // gives 294, so each iteration sweeps 180..294 five times at y = 160.
            x = 240.f + 60.f * float((i % 20) - 10) / 10.f;
            view->handleTouchesMove(1, &id, &x, &y);
        }
        view->handleTouchesEnd(1, &id, &x, &y);
        // The director's clock reads stage.now, so one 60 Hz frame of time passes before the
        // single draw of each iteration.
        now += 1.0 / 60.0;
        director->mainLoop();
        // Waiting for GL inside the loop puts the GPU work of the redraws and the frame into the
        // timed iteration.
        glFinish();
    }
    // Items are counted as moves, 100 per iteration, so the items rate is moves per second.
    state.SetItemsProcessed(state.iterations() * 100);
    // end() is followed by one more mainLoop before the touch state is reset.
    director->end();
    director->mainLoop();
    SGEGLViewProtocol::resetTouches();
}
// Only the aggregates of the five repetitions are reported, in milliseconds per 100-move
// iteration.
BENCHMARK(BM_SwitchDrag100Moves)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

// Running and setting up the benchmarks is left to the GL fixture's runner.
int main(int argc, char** argv) { return corvane::glfixture::runGLBenchmarks(argc, argv); }
