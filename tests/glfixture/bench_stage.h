// The GL benchmarks' common stage: the headless context, an offscreen target as the window, and the shared
// director on a stepped clock drawing in 2D into a fixture view of the target's size. Header-only, for the
// benchmark programs.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "SGActionManager.h"
#include "SGDirector.h"
#include "SGRenderHooks.h"
#include "fixture_view.h"
#include "gl_fixture.h"

namespace corvane::glfixture {

struct BenchStage {
    std::unique_ptr<OffscreenTarget> target;
    std::unique_ptr<FixtureView> view;
    sg2d::SGDirector* director = nullptr;
    double now = 10.0;

    // False, with the benchmark marked skipped, when there is no GL context.
    bool openDirector(benchmark::State& state, int width, int height) {
        std::string error;
        if (HeadlessContext::acquire(&error) == nullptr) {
            state.SkipWithError(("no headless GL context: " + error).c_str());
            return false;
        }
        target = std::make_unique<OffscreenTarget>(width, height);
        director = sg2d::SGDirector::sharedDirector();
        director->setClock([this](double* seconds) {
            *seconds = now;
            return true;
        });
        view = std::make_unique<FixtureView>(static_cast<float>(width), static_cast<float>(height));
        director->setOpenGLView(view.get());
        director->setProjection(sg2d::kSGDirectorProjection2D);
        return true;
    }
    void closeDirector() {
        director->end();
        director->mainLoop();
        target.reset();
    }
};

// main() of a GL benchmark program: the engine's render and action hooks, then every registered benchmark.
inline int runGLBenchmarks(int argc, char** argv) {
    sg2d::sgInstallRenderHooks();
    sg2d::sgRegisterActionManager();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace corvane::glfixture
