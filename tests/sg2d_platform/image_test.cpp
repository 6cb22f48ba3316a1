// Image decoding (PNG of every colour type, JPEG, WebP), raw pixels and saving.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SGFileUtils.h"
#include "SGImage.h"
#include "fixture_writers.h"

using namespace sg2d;
using fixtures::Bytes;

namespace {

fixtures::PngSpec spec(int w, int h, int depth, int type, Bytes samples) {
    fixtures::PngSpec s;
    s.width = w;
    s.height = h;
    s.bitDepth = depth;
    s.colorType = type;
    s.samples = std::move(samples);
    return s;
}

unsigned char premul(unsigned c, unsigned a) {
    return static_cast<unsigned char>((c * a + 127) / 255);
}

Bytes decode(const Bytes& file, bool* premultiplied = nullptr, int* w = nullptr, int* h = nullptr) {
    SGImage img;
    Bytes copy = file;
    if (!img.initWithImageData(copy.data(), static_cast<int>(copy.size()))) {
        ADD_FAILURE() << img.getLastError();
        return {};
    }
    EXPECT_EQ(img.getBitsPerComponent(), 8);
    EXPECT_TRUE(img.hasAlpha());
    if (premultiplied) *premultiplied = img.isPremultipliedAlpha();
    if (w) *w = img.getWidth();
    if (h) *h = img.getHeight();
    return Bytes(img.getData(), img.getData() + img.getDataLen());
}

struct PngCase {
    const char* name;
    fixtures::PngSpec spec;
    Bytes expected;  // RGBA as SGImage holds it
    bool premultiplied;
};

TEST(ImageDecode, PngOfEveryColourTypeGivesExpectedRgba) {
    using fixtures::PngSpec;
    std::vector<PngCase> cases;
    // RGBA 2x2 with partial alpha: colours premultiplied.
    cases.push_back({"rgba8", spec(2, 2, 8, 6, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 200, 100, 50, 51}),
                     {255, 0, 0, 255, 0, premul(255, 128), 0, 128, 0, 0, 0, 0, premul(200, 51), premul(100, 51),
                      premul(50, 51), 51},
                     true});
    cases.push_back({"rgb8", spec(2, 1, 8, 2, {10, 20, 30, 40, 50, 60}), {10, 20, 30, 255, 40, 50, 60, 255}, false});
    cases.push_back({"grey8", spec(2, 1, 8, 0, {7, 250}), {7, 7, 7, 255, 250, 250, 250, 255}, false});
    // 1-bit grey: 0 and 1 expand to 0 and 255.
    cases.push_back({"grey1", spec(3, 1, 1, 0, {0b10100000}), {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255},
                     false});
    // 4-bit grey: 0xA scales to 0xAA.
    cases.push_back({"grey4", spec(2, 1, 4, 0, {0xA3}), {0xAA, 0xAA, 0xAA, 255, 0x33, 0x33, 0x33, 255}, false});
    cases.push_back({"grey-alpha8", spec(2, 1, 8, 4, {100, 255, 200, 0}), {100, 100, 100, 255, 0, 0, 0, 0}, true});
    // Palette with tRNS: entry 1 half transparent, entry 2 has no alpha entry (opaque).
    {
        PngSpec s = spec(3, 1, 8, 3, {0, 1, 2});
        s.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
        s.trns = {255, 100};
        cases.push_back({"palette8+tRNS", s,
                         {255, 0, 0, 255, 0, premul(255, 100), 0, 100, 0, 0, 255, 255}, true});
    }
    {
        PngSpec s = spec(4, 1, 2, 3, {0b00011011});
        s.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        cases.push_back({"palette2", s, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}, false});
    }
    // 16-bit RGB with tRNS naming one colour as transparent; 16-bit samples scale to 8 bits.
    {
        PngSpec s = spec(2, 1, 16, 2, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80});
        s.trns = {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80};
        cases.push_back({"rgb16+tRNS", s, {0x12, 0x56, 0x9A, 255, 0, 0, 0, 0}, true});
    }
    {
        PngSpec s = spec(1, 1, 16, 6, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00});
        cases.push_back({"rgba16", s, {premul(255, 0x80), premul(0x80, 0x80), 0, 0x80}, true});
    }
    // Grey with tRNS: grey value 5 is transparent.
    {
        PngSpec s = spec(2, 1, 8, 0, {5, 6});
        s.trns = {0, 5};
        cases.push_back({"grey8+tRNS", s, {0, 0, 0, 0, 6, 6, 6, 255}, true});
    }
    // Interlaced 3x3 RGB: every pixel lands in place.
    {
        PngSpec s = spec(3, 3, 8, 2, {});
        Bytes expected;
        for (int i = 0; i < 9; ++i) {
            s.samples.insert(s.samples.end(), {static_cast<unsigned char>(i * 20), static_cast<unsigned char>(i), 9});
            expected.insert(expected.end(), {static_cast<unsigned char>(i * 20), static_cast<unsigned char>(i), 9, 255});
        }
        s.interlaced = true;
        cases.push_back({"rgb8 interlaced", s, expected, false});
    }
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool pm = !c.premultiplied;
        int w = 0, h = 0;
        EXPECT_EQ(decode(fixtures::writePng(c.spec), &pm, &w, &h), c.expected);
        EXPECT_EQ(pm, c.premultiplied);
        EXPECT_EQ(w, c.spec.width);
        EXPECT_EQ(h, c.spec.height);
    }
}

}  // namespace
