// Sprite and label benchmarks on the headless GL context at 1024 x 768: 5,000 moving sprites batched (quad
// updates, upload and one draw) against self-rendered, and the text changes of both label kinds.
// The moving-sprite frames count the CPU of the whole process, so the GL driver's worker threads (which stand in
// for a GPU's rasteriser on llvmpipe) are in the figure; the counter gl_thread_ms is the part spent on the
// thread that makes the GL calls (the engine and the driver's vertex work and triangle setup). Quote medians.
#include <benchmark/benchmark.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SGAutoreleasePool.h"
#include "SGDirector.h"
#include "SGGLStateCache.h"
#include "SGImage.h"
#include "SGLabelBMFont.h"
#include "SGLabelTTF.h"
#include "SGRenderHooks.h"
#include "SGSprite.h"
#include "SGSpriteBatchNode.h"
#include "SGTexture2D.h"
#include "gl_fixture.h"
#include "sgGLMatrix.h"
#include "sgMath.h"

namespace {

using namespace sg2d;

// Also passed as the batch node's capacity.
constexpr int kSprites = 5000;

// Unlike the 256 x 256 target in render_bench, this one is 1024 x 768, and the projection,
// modelview and viewport are set only when the target is first made. Later calls just bind it.
void glTarget() {
    static std::unique_ptr<corvane::glfixture::OffscreenTarget> target;
    if (!target) {
        std::string error;
        if (corvane::glfixture::HeadlessContext::acquire(&error) == nullptr) {
            std::fprintf(stderr, "no headless GL context: %s\n", error.c_str());
            std::exit(1);
        }
        target = std::make_unique<corvane::glfixture::OffscreenTarget>(1024, 768);
        glStateInvalidateCache();
        sgmMat4 ortho;
        sgmMat4OrthographicProjection(&ortho, 0.f, 1024.f, 0.f, 768.f, -1.f, 1.f);
        sgmGLMatrixMode(SGM_GL_PROJECTION);
        sgmGLLoadIdentity();
        sgmGLLoadMatrix(&ortho);
        sgmGLMatrixMode(SGM_GL_MODELVIEW);
        sgmGLLoadIdentity();
        glViewport(0, 0, 1024, 768);
    }
    target->bind();
}

SGTexture2D* spriteTexture() {
    // Made once and never released; every sprite in both moving-sprite benchmarks shares it.
    static SGTexture2D* texture = nullptr;
    if (texture == nullptr) {
        std::vector<unsigned char> pixels(16 * 16 * 4, 200);
        texture = new SGTexture2D();
        texture->initWithData(pixels.data(), kTexturePixelFormat_RGBA8888, 16, 16, SGSize(16, 16));
    }
    return texture;
}

// Counts only the calling thread's CPU time, in milliseconds. For example, 2 s plus 500,000,000 ns
// gives 2000 + 500 = 2500 ms.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Per frame: CPU of the calling thread, as a counter averaged over the iterations.
void reportGLThread(benchmark::State& state, double startMs) {
    // The guard avoids dividing by zero when no iteration ran.
    if (state.iterations() > 0)
        state.counters["gl_thread_ms"] = (threadCpuMs() - startMs) / double(state.iterations());
}

// The size_t arithmetic keeps x in 0..1023 and y in 0..767. Each frame shifts x by 3 and y by 1.
// For example, i = 1 at frame 2 gives x = (37 + 6) % 1024 = 43 and y = (91 + 2) % 768 = 93.
void moveAll(std::vector<SGSprite*>& sprites, int frame) {
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        sprites[i]->setPosition(SGPoint(float((i * 37 + std::size_t(frame) * 3) % 1024), float((i * 91 + std::size_t(frame)) % 768)));
    }
}

void BM_BatchedMovingSprites(benchmark::State& state) {
    glTarget();
    // Autoreleased sprites and the batch node stay alive until the matching pop at the end.
    SGPoolManager::sharedPoolManager()->push();
    SGSpriteBatchNode* batch = SGSpriteBatchNode::createWithTexture(spriteTexture(), kSprites);
    std::vector<SGSprite*> sprites;
    for (int i = 0; i < kSprites; ++i) {
        SGSprite* s = SGSprite::createWithTexture(spriteTexture());
        batch->addChild(s);
        sprites.push_back(s);
    }
    // One visit before timing, so the first frame's setup is not measured.
    batch->visit();
    int frame = 0;
    unsigned int draws = 0;
    const double startMs = threadCpuMs();
    for (auto _ : state) {
        moveAll(sprites, ++frame);
        // Reset each frame, so draws holds the last frame's count.
        sgDrawCallCount = 0;
        batch->visit();
        draws = sgDrawCallCount;
        glFinish();
    }
    // startMs is taken just before the loop, so the average covers every measured frame.
    reportGLThread(state, startMs);
    state.counters["draw_calls"] = draws;
    SGPoolManager::sharedPoolManager()->pop();
}
// Process CPU time takes in the driver's worker threads; MinTime of one second gives the
// 5,000-sprite frames enough iterations.
BENCHMARK(BM_BatchedMovingSprites)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SelfRenderedMovingSprites(benchmark::State& state) {
    glTarget();
    SGPoolManager::sharedPoolManager()->push();
    // Here the sprites are children of a plain node with no batch, and no warm-up visit precedes
    // the loop.
    SGNode* root = SGNode::create();
    std::vector<SGSprite*> sprites;
    for (int i = 0; i < kSprites; ++i) {
        SGSprite* s = SGSprite::createWithTexture(spriteTexture());
        root->addChild(s);
        sprites.push_back(s);
    }
    int frame = 0;
    unsigned int draws = 0;
    const double startMs = threadCpuMs();
    for (auto _ : state) {
        moveAll(sprites, ++frame);
        sgDrawCallCount = 0;
        root->visit();
        draws = sgDrawCallCount;
        glFinish();
    }
    reportGLThread(state, startMs);
    state.counters["draw_calls"] = draws;
    SGPoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_SelfRenderedMovingSprites)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A font of 95 printable glyphs in boxes of 10 x 20 on a 1024 x 32 page.
std::string boxFont() {
    static std::string path;
    // Built once; later calls return the cached path.
    if (!path.empty()) return path;
    char pattern[] = "/tmp/sg2d_sprites_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) std::exit(1);
    // An all-white 1024 x 32 page, so every glyph box is filled.
    std::vector<unsigned char> pixels(1024 * 32 * 4, 255);
    auto* image = new SGImage();
    image->initWithImageData(pixels.data(), int(pixels.size()), SGImage::kImageFormatRawData, 1024, 32, 8);
    image->saveToFile((std::string(dir) + "/page.png").c_str(), false);
    image->release();
    // The page file name is relative, so it is looked up beside box.fnt in the same folder.
    std::string fnt = "info face=\"b\" padding=0,0,0,0\ncommon lineHeight=24 pages=1\npage id=0 file=\"page.png\"\n";
    // Codes 32..126 give 95 glyphs, each 10 wide at x = (c - 32) * 10. The last starts at 940 and
    // ends at 950, inside the 1024-wide page.
    for (int c = 32; c < 127; ++c) {
        fnt += "char id=" + std::to_string(c) + " x=" + std::to_string((c - 32) * 10) +
               " y=0 width=10 height=20 xoffset=0 yoffset=2 xadvance=11\n";
    }
    path = std::string(dir) + "/box.fnt";
    // The temporary stream flushes and closes at the end of this statement, before the path is
    // returned.
    std::ofstream(path) << fnt;
    return path;
}

std::string text64(int variant) {
    std::string s;
    // Each variant shifts every letter by one. Variant 0 starts A, H (1 * 7 = 7); variant 1 starts
    // B, I.
    for (int i = 0; i < 64; ++i) s += char('A' + (i * 7 + variant) % 26);
    return s;
}

void BM_BMFontSetString64(benchmark::State& state) {
    glTarget();
    SGPoolManager::sharedPoolManager()->push();
    SGLabelBMFont* label = SGLabelBMFont::create(text64(0).c_str(), boxFont().c_str());
    const std::string texts[2] = {text64(1), text64(2)};
    int i = 0;
    const unsigned int childrenBefore = label->getChildrenCount();
    // ++i & 1 alternates between the two texts, so every call changes the string.
    for (auto _ : state) label->setString(texts[++i & 1].c_str());
    // Counts the children that setString added over all iterations beyond those of the first text.
    state.counters["new_sprites"] = double(label->getChildrenCount() - childrenBefore);
    SGPoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_BMFontSetString64)->Unit(benchmark::kMicrosecond);

void BM_TTFSetString20(benchmark::State& state) {
    glTarget();
    SGPoolManager::sharedPoolManager()->push();
    // Starts empty, so the first timed setString is also the first with text.
    SGLabelTTF* label = SGLabelTTF::create("", "DejaVu Sans", 20);
    const char* texts[2] = {"Score 00012345 Lives", "Score 00012346 Lives"};
    int i = 0;
    // The two strings differ in a single digit.
    for (auto _ : state) label->setString(texts[++i & 1]);
    SGPoolManager::sharedPoolManager()->pop();
}
BENCHMARK(BM_TTFSetString20)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    sgInstallRenderHooks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
