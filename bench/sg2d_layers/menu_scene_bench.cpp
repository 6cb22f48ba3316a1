// A typical menu screen drawn per frame on the headless GL context at 1024 x 768: a full-window background
// sprite, a translucent colour layer, 12 image items in a 4 x 3 grid menu and 4 system-font labels
// (glFinish included, so the software rasteriser's work counts).
#include "fixture_view.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SGActionManager.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGImage.h"
#include "SGLabelTTF.h"
#include "SGLayer.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGRenderHooks.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SGTexture2D.h"
#include "bench_stage.h"
#include "gl_fixture.h"

namespace {

using namespace sg2d;

// The window size; the background texture and the label positions are derived from it.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Generated item images (normal and selected) in a temporary folder.
struct Images {
    // The temporary folder; the destructor removes it with everything in it, and errors are
    // ignored.
    std::string folder;
    std::string normal, selected;

    bool make() {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/sg2d_menu_bench_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) return false;
        folder = made;
        normal = write("item.png", 160, 64, 40);
        selected = write("item_roll.png", 160, 64, 200);
        return !normal.empty() && !selected.empty();
    }
    // Writes a w x h RGBA image: red is the shade, green and blue are x and y, alpha is 255 on a
    // 3-pixel border and 220 inside. A 160 x 64 item makes 40960 bytes. Returns an empty path if
    // init or save fails.
    std::string write(const char* name, int w, int h, unsigned char shade) {
        std::vector<unsigned char> pixels;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool edge = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
                pixels.insert(pixels.end(), {shade, static_cast<unsigned char>(x), static_cast<unsigned char>(y),
                                             static_cast<unsigned char>(edge ? 255 : 220)});
            }
        }
        auto* image = new SGImage();
        const std::string path = folder + "/" + name;
        bool ok = image->initWithImageData(pixels.data(), int(pixels.size()), SGImage::kImageFormatRawData, w, h, 8);
        ok = ok && image->saveToFile(path.c_str(), false);
        // Released once saved, whether or not the save worked.
        image->release();
        return ok ? path : std::string();
    }
    ~Images() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

SGSprite* background() {
    std::vector<unsigned char> pixels;
    pixels.reserve(std::size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Red x/4 and green y/3 stay within a byte: 1023/4 = 255 and 767/3 = 255.
            pixels.insert(pixels.end(), {static_cast<unsigned char>(x / 4), static_cast<unsigned char>(y / 3), 90, 255});
        }
    }
    auto* texture = new SGTexture2D();
    texture->initWithData(pixels.data(), kTexturePixelFormat_RGBA8888, kWidth, kHeight, SGSize(kWidth, kHeight));
    texture->autorelease();
    SGSprite* sprite = SGSprite::createWithTexture(texture);
    // Anchored at its lower-left corner, so the texture extends from the sprite's position.
    sprite->setAnchorPoint(SGPoint(0, 0));
    return sprite;
}

struct Stage : corvane::glfixture::BenchStage {
    Images images;

    bool open(benchmark::State& state) {
        // The images must exist before the menu items load them from their paths.
        if (!images.make()) {
            state.SkipWithError("cannot write the item images");
            return false;
        }
        if (!openDirector(state, kWidth, kHeight)) return false;

        SGScene* scene = SGScene::create();
        scene->addChild(background());
        scene->addChild(SGLayerColor::createWithColor(Color4B(0, 0, 40, 96)));
        SGArray* items = SGArray::create();
        for (int i = 0; i < 12; ++i) {
            items->addObject(SGMenuItemImage::createWithImages(images.normal.c_str(), images.selected.c_str()));
        }
        SGMenu* menu = SGMenu::createWithArray(items);
        // Three rows of four items; the trailing 0 ends the list of row counts.
        menu->alignItemsInColumns(4, 4, 4, 0);
        scene->addChild(menu);
        const char* texts[4] = {"Arcade", "Missions", "Replays", "Settings"};
        for (int i = 0; i < 4; ++i) {
            SGLabelTTF* label = SGLabelTTF::create(texts[i], "DejaVu Sans", 28);
            // x is 128, 384, 640, 896: the centres of four 256-pixel columns across 1024, near the
            // top of the 768-pixel window.
            label->setPosition(SGPoint(128.f + 256.f * float(i), 720.f));
            scene->addChild(label);
        }
        director->runWithScene(scene);
        // One untimed frame before measuring.
        director->mainLoop();
        return true;
    }
    void close() { closeDirector(); }
};

void BM_MenuSceneFrame(benchmark::State& state) {
    Stage stage;
    if (!stage.open(state)) return;
    double draws = 0;
    for (auto _ : state) {
        // Moves the stage's time on by one 60 Hz frame.
        stage.now += 1.0 / 60.0;
        // Reset each frame so that the sum divided by the iteration count gives draws per frame.
        sgDrawCallCount = 0;
        stage.director->mainLoop();
        glFinish();
        draws += sgDrawCallCount;
    }
    state.counters["draws_per_frame"] = draws / static_cast<double>(state.iterations());
    stage.close();
}
BENCHMARK(BM_MenuSceneFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return corvane::glfixture::runGLBenchmarks(argc, argv); }
