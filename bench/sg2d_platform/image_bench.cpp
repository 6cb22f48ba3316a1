// Decoding 1024x1024 images and rendering a 32-character text image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "SGFileUtils.h"
#include "SGImage.h"

using namespace sg2d;

namespace {

// A 1024x1024 picture with smooth areas and some noise, encoded by our own saver.
std::vector<unsigned char> encoded(const char* ext, bool alpha) {
    constexpr int N = 1024;
    std::vector<unsigned char> px(static_cast<size_t>(N) * N * 4);
    uint32_t x = 12345;
    for (int y = 0; y < N; ++y) {
        for (int i = 0; i < N; ++i) {
            // The xorshift step uses shifts 13, 17 and 5 from a fixed seed, so every run encodes
            // the same picture. Only its low three bits (0..7) jitter the red gradient. At i =
            // 1020, red is 255 + 7 = 262, which wraps to 6 in the unsigned char cast.
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            unsigned char* p = &px[(static_cast<size_t>(y) * N + i) * 4];
            p[0] = static_cast<unsigned char>(i / 4 + (x & 7));
            p[1] = static_cast<unsigned char>(y / 4);
            p[2] = static_cast<unsigned char>((i + y) / 8);
            // With alpha, the value falls from 255 on the top row to 128 at y = 1023 (255 - 1023/8
            // = 255 - 127); without it, every pixel is opaque.
            p[3] = alpha ? static_cast<unsigned char>(255 - (y / 8)) : 255;
        }
    }
    SGImage img;
    // The raw RGBA buffer needs an explicit width and height; its length, 1024 * 1024 * 4 =
    // 4,194,304 bytes, fits in an int.
    img.initWithImageData(px.data(), static_cast<int>(px.size()), SGImage::kImageFormatRawData, N, N);
    const std::string path = std::string("/tmp/sg2d_bench_1024") + ext;
    // The saver's second argument is the inverse of alpha. A failed save aborts the whole process
    // because every decode benchmark depends on these bytes.
    if (!img.saveToFile(path.c_str(), !alpha)) std::abort();
    unsigned long size = 0;
    // The saved file is read back whole, with its length returned through size. It is then
    // deleted, so only the encoded bytes in memory remain.
    SGFreeBuffer data(SGFileUtils::sharedFileUtils()->getFileData(path.c_str(), "rb", &size));
    std::remove(path.c_str());
    return std::vector<unsigned char>(data.get(), data.get() + size);
}

void decode(benchmark::State& state, const std::vector<unsigned char>& file) {
    // Copied once before the timed loop, so the copy is not counted in any iteration.
    std::vector<unsigned char> copy = file;
    for (auto _ : state) {
        SGImage img;
        // No format is passed, unlike in encoded.
        if (!img.initWithImageData(copy.data(), static_cast<int>(copy.size()))) state.SkipWithError("decode failed");
        // Keeps the decoded pixels observable so the decode cannot be dropped.
        benchmark::DoNotOptimize(img.getData());
    }
    // The encoded size lets the speed of each format be read against how much it compressed.
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_DecodePng1024Rgba(benchmark::State& state) {
    // A function-local static, so the picture is encoded once on the first run, outside the
    // timing, and reused by every repetition.
    static const auto file = encoded(".png", true);
    decode(state, file);
}
BENCHMARK(BM_DecodePng1024Rgba)->Unit(benchmark::kMillisecond);

void BM_DecodePng1024Rgb(benchmark::State& state) {
    static const auto file = encoded(".png", false);
    decode(state, file);
}
BENCHMARK(BM_DecodePng1024Rgb)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg1024(benchmark::State& state) {
    static const auto file = encoded(".jpg", false);
    decode(state, file);
}
BENCHMARK(BM_DecodeJpeg1024)->Unit(benchmark::kMillisecond);

// 32 characters, 24 points, the font the menus use.
void BM_TextImage32Chars(benchmark::State& state) {
    SGFileUtilsLinux::setBundlePath(CORVANE_BUNDLE_DIR);
    const char* text = "Press START to join the game 1P!";
    // 32 visible characters plus the terminating NUL make 33, so this check holds the text to the
    // length the benchmark name promises.
    static_assert(sizeof("Press START to join the game 1P!") == 33);
    // Arg(0) and Arg(1) give one run without and one with the flag, which is passed in two places
    // in the call below.
    const bool stroke = state.range(0) != 0;
    for (auto _ : state) {
        SGImage img;
        if (!img.initWithStringShadowStroke(text, 0, 0, SGImage::kAlignCenter, "Helvetica", 24, 1, 1, 1, stroke, 2, -2,
                                            1, 2, stroke, 0, 0, 0, 2)) {
            state.SkipWithError("text failed");
        }
        benchmark::DoNotOptimize(img.getData());
    }
}
BENCHMARK(BM_TextImage32Chars)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
