// A 16 x 12 tiled effect over a 1280 x 720 window, headless: each frame grabs the node into the grid's
// texture, updates the tiles and draws the mesh (glFinish included, so the software rasteriser's work counts).
#include "fixture_view.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "SGActionManager.h"
#include "SGDirector.h"
#include "SGEGLViewProtocol.h"
#include "SGScene.h"
#include "SGRenderHooks.h"
#include "SGTiledGridActions.h"
#include "bench_stage.h"
#include "gl_fixture.h"
#include "quadrant_node.h"

namespace {

using namespace sg2d;

// One director over a 1280 x 720 offscreen target with the quadrant node as its scene.
struct Stage : corvane::glfixture::BenchStage {
    sg2d::test::QuadrantNode* node = nullptr;

    bool open(benchmark::State& state) {
        if (!openDirector(state, 1280, 720)) return false;
        SGScene* scene = SGScene::create();
        node = sg2d::test::QuadrantNode::create(SGSize(1280, 720));
        scene->addChild(node);
        director->runWithScene(scene);
        director->mainLoop();
        return node != nullptr;
    }
    void close() { closeDirector(); }
};

void BM_TiledEffectFrame(benchmark::State& state) {
    Stage stage;
    if (!stage.open(state)) return;
    SGFadeOutTRTiles* effect = SGFadeOutTRTiles::create(1, SGSize(16, 12));
    effect->retain();
    effect->startWithTarget(stage.node);
    float t = 0.f;
    for (auto _ : state) {
        t += 1.f / 64.f;
        if (t > 1.f) t = 0.f;
        effect->update(t);
        stage.director->mainLoop();
        glFinish();
    }
    state.counters["draws_per_frame"] = static_cast<double>(stage.node->draws) / static_cast<double>(state.iterations());
    effect->release();
    stage.close();
}
BENCHMARK(BM_TiledEffectFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same frame with the node drawn directly, for comparison.
void BM_PlainFrame(benchmark::State& state) {
    Stage stage;
    if (!stage.open(state)) return;
    for (auto _ : state) {
        stage.director->mainLoop();
        glFinish();
    }
    stage.close();
}
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The tile update alone (CPU): a 16 x 12 shuffle placing every tile.
void BM_ShuffleUpdate(benchmark::State& state) {
    Stage stage;
    if (!stage.open(state)) return;
    SGShuffleTiles* effect = SGShuffleTiles::create(1, SGSize(16, 12), 5);
    effect->retain();
    effect->startWithTarget(stage.node);
    float t = 0.f;
    for (auto _ : state) {
        t = t >= 1.f ? 0.f : t + 1.f / 64.f;
        effect->update(t);
        benchmark::ClobberMemory();
    }
    effect->release();
    stage.close();
}
BENCHMARK(BM_ShuffleUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return corvane::glfixture::runGLBenchmarks(argc, argv); }
