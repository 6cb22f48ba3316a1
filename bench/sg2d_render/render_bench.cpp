// Rendering benchmarks: a 1024 x 1024 PNG to a texture, RGBA8888 to RGBA4444 conversion, and 10,000
// drawInRect calls of one texture with the GL calls the state cache let through counted.
#include <benchmark/benchmark.h>
#include <GLES2/gl2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SGGLStateCache.h"
#include "SGImage.h"
#include "SGPixelConversion.h"
#include "SGRenderHooks.h"
#include "SGTexture2D.h"
#include "gl_fixture.h"
#include "sgGLMatrix.h"
#include "sgMath.h"

namespace {

using namespace sg2d;

// Creates the headless context and a 256 x 256 offscreen target once per process. Without a
// context none of these benchmarks can run, so the process exits.
corvane::glfixture::OffscreenTarget* glTarget() {
    static std::unique_ptr<corvane::glfixture::OffscreenTarget> target;
    if (!target) {
        std::string error;
        if (corvane::glfixture::HeadlessContext::acquire(&error) == nullptr) {
            std::fprintf(stderr, "no headless GL context: %s\n", error.c_str());
            std::exit(1);
        }
        target = std::make_unique<corvane::glfixture::OffscreenTarget>(256, 256);
        // A fresh context starts from default GL state, so the cache must not keep values it
        // believes are already set.
        glStateInvalidateCache();
    }
    // Binds on every call, so each benchmark draws into the target whatever ran before it.
    target->bind();
    return target.get();
}

// A 1024 x 1024 RGBA PNG with smooth gradients and some noise, written once through our own saver.
const std::string& bigPNG() {
    // An empty path means the file is not written yet; it is written only once per process.
    static std::string path;
    if (path.empty()) {
        // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array and
        // not a string literal.
        char pattern[] = "/tmp/sg2d_render_bench_XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (dir == nullptr) std::exit(1);
        path = std::string(dir) + "/big.png";
        const int n = 1024;
        std::vector<std::uint8_t> rgba(std::size_t(n) * n * 4);
        std::mt19937 random(7);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                std::uint8_t* p = &rgba[(std::size_t(y) * n + x) * 4];
                // The seed 7 fixes the noise. Noise of 0..15 is added to red and taken from alpha,
                // so alpha stays within 240..255.
                const int noise = int(random() % 16);
                p[0] = std::uint8_t(x / 4 + noise);
                p[1] = std::uint8_t(y / 4);
                p[2] = std::uint8_t((x + y) / 8);
                p[3] = std::uint8_t(255 - noise);
            }
        }
        auto* image = new SGImage();
        if (!image->initWithImageData(rgba.data(), int(rgba.size()), SGImage::kImageFormatRawData, n, n, 8) ||
            !image->saveToFile(path.c_str(), false)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        // The image came from new and is handed back through release once the file is written.
        image->release();
        // The lambda captures nothing and reads the static path. It was registered after path was
        // constructed, so it runs before path is destroyed and removes the whole temporary folder.
        std::atexit([] { std::filesystem::remove_all(std::filesystem::path(path).parent_path()); });
    }
    return path;
}

void BM_PNG1024ToTexture(benchmark::State& state) {
    glTarget();
    const std::string& path = bigPNG();
    for (auto _ : state) {
        auto* image = new SGImage();
        // The file is read and decoded inside the loop, so each iteration counts reading, decoding
        // and the texture upload.
        if (!image->initWithImageFile(path.c_str(), SGImage::kImageFormatPng)) state.SkipWithError("decode failed");
        auto* texture = new SGTexture2D();
        texture->initWithImage(image);
        // Waits for the driver to finish the upload, so its cost lands in this iteration.
        glFinish();
        texture->release();
        image->release();
    }
}
BENCHMARK(BM_PNG1024ToTexture)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_ConvertRGBA8888ToRGBA4444(benchmark::State& state) {
    // That is 1,048,576 pixels: 4 MiB of random source bytes from seed 3, and 2 bytes out per
    // pixel.
    const std::size_t pixels = 1024 * 1024;
    std::vector<std::uint8_t> source(pixels * 4);
    std::mt19937 random(3);
    for (auto& byte : source) byte = std::uint8_t(random());
    std::vector<std::uint16_t> out(pixels);
    for (auto _ : state) {
        sgConvertRGBA8888ToRGBA4444(source.data(), pixels, out.data());
        benchmark::DoNotOptimize(out.data());
        // Makes the writes to out count as done, so the conversion cannot be elided.
        benchmark::ClobberMemory();
    }
    // Reported as items per second, meaning pixels converted per second.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(pixels));
}
BENCHMARK(BM_ConvertRGBA8888ToRGBA4444)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_DrawInRect10000(benchmark::State& state) {
    auto* target = glTarget();
    // A 64 x 64 texture whose every channel is 0x80.
    std::vector<std::uint8_t> rgba(64 * 64 * 4, 0x80);
    auto* texture = new SGTexture2D();
    texture->initWithData(rgba.data(), kTexturePixelFormat_RGBA8888, 64, 64, SGSize(64, 64));
    sgmMat4 ortho;
    // Projection is set to the target's size and modelview to identity once, so every draw below
    // sees the same matrices.
    sgmMat4OrthographicProjection(&ortho, 0.f, float(target->width()), 0.f, float(target->height()), -1.f, 1.f);
    sgmGLMatrixMode(SGM_GL_PROJECTION);
    sgmGLLoadMatrix(&ortho);
    sgmGLMatrixMode(SGM_GL_MODELVIEW);
    sgmGLLoadIdentity();
    const SGRect rect(16, 16, 32, 32);
    texture->drawInRect(rect);  // the first draw sets program, texture, attributes and uniforms
    std::uint64_t calls = 0;
    for (auto _ : state) {
        // Reset per iteration, so calls ends as the count for one batch of 10,000 draws, the last
        // one.
        glStateResetCallCounts();
        for (int i = 0; i < 10000; ++i) texture->drawInRect(rect);
        // Without glFinish, queued draws could spill their cost into the next iteration.
        glFinish();
        calls = glStateCallCounts().total();
    }
    // Every state call after the first draw would be redundant: same program, texture, attributes, matrices.
    state.counters["state_calls_per_10k_draws"] = double(calls);
    texture->release();
}
BENCHMARK(BM_DrawInRect10000)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // Installed before Initialize, so the hooks are in place for every benchmark.
    sg2d::sgInstallRenderHooks();
    benchmark::Initialize(&argc, argv);
    // An unknown flag ends the run with status 1 instead of silently running everything.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
