// Frames of a menu scene (a background picture, a menu of 12 image items, 4 system-font labels and a colour
// layer) at 1024 x 768, headless on the software rasteriser: the scene standing still, the same scene while
// a move-in from the top brings a second one over it, and a cross-fade (which freezes both scenes into
// textures once). The transitions are measured at their middle, with the clock held there, so both scenes are
// on screen in every measured frame. glFinish is inside each frame, so the rasteriser's work counts.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SGActionManager.h"
#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "SGLayer.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGRenderHooks.h"
#include "SGRenderTexture.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SGTexture2D.h"
#include "SGTransition.h"
#include "fixture_view.h"
#include "gl_fixture.h"

namespace {

using namespace sg2d;

constexpr float kWidth = 1024.f;
constexpr float kHeight = 768.f;

SGTexture2D* gradientTexture(int w, int h, std::uint8_t tint) {
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            p[0] = std::uint8_t(x * 255 / w);
            p[1] = std::uint8_t(y * 255 / h);
            p[2] = tint;
            p[3] = 255;
        }
    }
    auto* texture = new SGTexture2D();
    texture->initWithData(pixels.data(), kTexturePixelFormat_RGBA8888, unsigned(w), unsigned(h),
                          SGSize(float(w), float(h)));
    texture->autorelease();
    return texture;
}

SGScene* menuScene(std::uint8_t tint) {
    SGScene* scene = SGScene::create();
    SGSprite* background = SGSprite::createWithTexture(gradientTexture(256, 192, tint));
    background->setScaleXY(kWidth / 256.f, kHeight / 192.f);
    background->setPosition(SGPoint(kWidth / 2, kHeight / 2));
    scene->addChild(background);
    SGTexture2D* normal = gradientTexture(200, 60, 255 - tint);
    SGTexture2D* selected = gradientTexture(200, 60, tint);
    SGMenu* menu = SGMenu::create();
    for (int i = 0; i < 12; ++i) {
        SGMenuItemSprite* item = SGMenuItemSprite::createWithThreeImages(
            SGSprite::createWithTexture(normal), SGSprite::createWithTexture(selected),
            SGSprite::createWithTexture(normal));
        item->setPosition(SGPoint(kWidth * (0.25f + 0.5f * float(i % 2)), kHeight * (0.1f + 0.07f * float(i))));
        menu->addChild(item);
    }
    menu->setPosition(SGPoint(0, 0));
    scene->addChild(menu);
    for (int i = 0; i < 4; ++i) {
        SGLabelTTF* label = SGLabelTTF::create(("Menu line " + std::to_string(i)).c_str(), "DejaVu Sans", 32);
        if (label == nullptr) continue;
        label->setPosition(SGPoint(kWidth / 2, kHeight * (0.6f + 0.08f * float(i))));
        scene->addChild(label);
    }
    scene->addChild(SGLayerColor::createWithColorAndSize(Color4B(0, 0, 0, 96), kWidth, kHeight / 6));
    return scene;
}

struct Stage {
    std::unique_ptr<corvane::glfixture::OffscreenTarget> target;
    std::unique_ptr<corvane::glfixture::FixtureView> view;
    SGDirector* director = nullptr;
    double now = 10.0;

    bool open(benchmark::State& state) {
        std::string error;
        if (corvane::glfixture::HeadlessContext::acquire(&error) == nullptr) {
            state.SkipWithError(("no headless GL context: " + error).c_str());
            return false;
        }
        target = std::make_unique<corvane::glfixture::OffscreenTarget>(int(kWidth), int(kHeight));
        director = SGDirector::sharedDirector();
        director->setClock([this](double* seconds) {
            *seconds = now;
            return true;
        });
        view = std::make_unique<corvane::glfixture::FixtureView>(kWidth, kHeight);
        director->setOpenGLView(view.get());
        director->setProjection(kSGDirectorProjection2D);
        director->runWithScene(menuScene(40));
        frame();
        return true;
    }
    void frame(double dt = 1.0 / 60.0) {
        now += dt;
        director->mainLoop();
        glFinish();
    }
    // Shows a one-second transition and runs it to its middle.
    void toMiddleOf(SGTransitionScene* transition) {
        director->replaceScene(transition);
        frame();  // enters it
        frame();  // first step, no time
        for (int i = 0; i < 8; ++i) frame(0.0625);
    }
    void close() {
        director->end();
        director->mainLoop();
        target.reset();
    }
};

void BM_StillMenuFrame(benchmark::State& state) {
    Stage stage;
    if (!stage.open(state)) return;
    for (auto _ : state) stage.frame();
    stage.close();
}
BENCHMARK(BM_StillMenuFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Half way in: the incoming scene covers the top 70 percent (ease-out), the still one shows below it.
void BM_MoveInTMenuFrame(benchmark::State& state) {
    Stage stage;
    if (!stage.open(state)) return;
    stage.toMiddleOf(SGTransitionMoveInT::create(1.f, menuScene(200)));
    for (auto _ : state) stage.frame(0.0);
    stage.close();
}
BENCHMARK(BM_MoveInTMenuFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Render-texture begins per frame after the cross-fade's first frame: 0 when the scenes are frozen once.
void BM_CrossFadeMenuFrame(benchmark::State& state) {
    Stage stage;
    if (!stage.open(state)) return;
    const unsigned long long atStart = SGRenderTexture::beginCount();
    stage.toMiddleOf(SGTransitionCrossFade::create(1.f, menuScene(200)));
    const unsigned long long afterFirst = SGRenderTexture::beginCount();
    for (auto _ : state) stage.frame(0.0);
    state.counters["textures_at_start"] = double(afterFirst - atStart);
    state.counters["texture_renders_per_frame"] =
        double(SGRenderTexture::beginCount() - afterFirst) / double(state.iterations());
    stage.close();
}
BENCHMARK(BM_CrossFadeMenuFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    sg2d::sgInstallRenderHooks();
    sg2d::sgRegisterActionManager();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
