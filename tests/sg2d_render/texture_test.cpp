/*
 * Checks that RGBA8888 bytes are converted into each texture pixel format, uploaded with a fitting
 * unpack alignment, and drawn and read back with the expected colours. The conversion and
 * format-table tests use no GL. The TextureTest fixture renders into a 160 x 96 target, samples
 * pixels with `at` and compares them within a tolerance through `pixelNear`. `widen` models how a
 * truncated channel reads back at 8 bits. `textureFromRGBA` builds a texture from raw bytes,
 * converting them first when the format needs it, and every texture or image made with new is
 * released before its case ends.
 */
#include <GLES2/gl2.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SGConfiguration.h"
#include "SGImage.h"
#include "SGPixelConversion.h"
#include "SGTexture2D.h"
#include "render_test_support.h"

namespace sg2d::test {
namespace {

// A channel of `bits` bits as GL widens it to 8.
int widen(int value, int bits) {
    const int max = (1 << bits) - 1;
    // Rounds to the nearest 8-bit value: a 5-bit 25 gives 25 * 255 / 31 = 205.6, so 206; a full
    // channel such as 31 gives exactly 255.
    return static_cast<int>(std::lround(value * 255.0 / max));
}

SGTexture2D* textureFromRGBA(const std::vector<std::uint8_t>& rgba, unsigned int w, unsigned int h,
                             TexturePixelFormat format) {
    const std::vector<std::uint8_t> converted = sgConvertImagePixels(rgba.data(), true, std::size_t(w) * h, format);
    auto* texture = new SGTexture2D();
    // Content size equals the pixel size, so the whole image is drawn.
    texture->initWithData(converted.empty() ? rgba.data() : converted.data(), format, w, h,
                          SGSize(float(w), float(h)));
    texture->setAliasTexParameters();
    return texture;
}

TEST(PixelConversionTest, PacksChannelsByTheFormatsShifts) {
    const std::uint8_t rgba[4] = {255, 128, 0, 255};
    struct Case {
        const char* name;
        void (*convert)(const std::uint8_t*, std::size_t, std::uint16_t*);
        std::uint16_t expected;
    };
    // Each expected word keeps the top bits of every channel: 128 becomes 32 in six bits, 16 in
    // five and 8 in four, and alpha 255 becomes 15 in four bits or 1 in one.
    const Case cases[] = {
        {"RGB565", &sgConvertRGBA8888ToRGB565, static_cast<std::uint16_t>((31 << 11) | (32 << 5) | 0)},
        {"RGBA4444", &sgConvertRGBA8888ToRGBA4444, static_cast<std::uint16_t>((15 << 12) | (8 << 8) | (0 << 4) | 15)},
        {"RGB5A1", &sgConvertRGBA8888ToRGB5A1, static_cast<std::uint16_t>((31 << 11) | (16 << 6) | (0 << 1) | 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint16_t out = 0;
        c.convert(rgba, 1, &out);
        EXPECT_EQ(out, c.expected);
    }
    std::uint16_t fromRGB = 0;
    sgConvertRGB888ToRGB565(rgba, 1, &fromRGB);  // three bytes a pixel: the same fields
    EXPECT_EQ(fromRGB, cases[0].expected);

    // An image with alpha bound for RGB888 loses its alpha byte; A8 keeps only alpha.
    const std::uint8_t two[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(sgConvertImagePixels(two, true, 2, kTexturePixelFormat_RGB888),
              (std::vector<std::uint8_t>{1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(sgConvertImagePixels(two, true, 2, kTexturePixelFormat_A8), (std::vector<std::uint8_t>{4, 8}));
    // RGBA8888 needs no conversion, which is the empty result that textureFromRGBA falls back on.
    EXPECT_TRUE(sgConvertImagePixels(two, true, 2, kTexturePixelFormat_RGBA8888).empty());
}

TEST(TextureFormatTest, UnpackAlignmentAndReportedBits) {
    struct Case {
        TexturePixelFormat format;
        unsigned int width;
        GLint alignment;
    };
    // 400-byte rows take 8, 9-byte rows 1, 12-byte rows 4, 6-byte rows 2.
    for (const Case& c : {Case{kTexturePixelFormat_RGBA8888, 100, 8}, Case{kTexturePixelFormat_RGB888, 3, 1},
                          Case{kTexturePixelFormat_RGB565, 6, 4}, Case{kTexturePixelFormat_RGB565, 3, 2}}) {
        SCOPED_TRACE(SGTexture2D::stringForFormat(c.format));
        // The row length is multiplied in 64 bits, so very wide rows cannot overflow before the
        // alignment is chosen.
        EXPECT_EQ(sgUnpackAlignmentForRowBits(std::uint64_t(SGTexture2D::unpackBitsPerPixelOfFormat(c.format)) * c.width),
                  c.alignment);
    }
    // RGB888 reports 32 bits a pixel but unpacks 24, and only the unpacked size sets the
    // alignment.
    EXPECT_EQ(SGTexture2D::bitsPerPixelOfFormat(kTexturePixelFormat_RGB888), 32);
    EXPECT_EQ(SGTexture2D::unpackBitsPerPixelOfFormat(kTexturePixelFormat_RGB888), 24);
    // A value that is not one of the formats gives -1 bits and no name.
    EXPECT_EQ(SGTexture2D::bitsPerPixelOfFormat(static_cast<TexturePixelFormat>(10)), -1);
    EXPECT_EQ(SGTexture2D::stringForFormat(static_cast<TexturePixelFormat>(10)), nullptr);
    EXPECT_STREQ(SGTexture2D::stringForFormat(kTexturePixelFormat_RGB5A1), "RGB5A1");
}

class TextureTest : public RenderGLTest {
protected:
    // The target is wide enough for the 100 x 50 quad drawn at (10, 20), which reaches (110, 70).
    std::pair<int, int> targetSize() const override { return {160, 96}; }
};

// One colour through every format an image can be converted to: a decoded image goes up in the default
// alpha pixel format, converted, and is drawn and read back.
TEST_F(TextureTest, OneColourInEachTargetFormat) {
    const int r = 200, g = 120, b = 40, a = 160;
    std::vector<std::uint8_t> rgba;
    // Sixteen identical pixels make the 4 x 4 image loaded below, with 8 bits a component.
    for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a)});
    auto* image = new SGImage();
    ASSERT_TRUE(image->initWithImageData(rgba.data(), int(rgba.size()), SGImage::kImageFormatRawData, 4, 4, 8));
    struct Case {
        TexturePixelFormat format;
        Pixel expected;
    };
    const Case cases[] = {
        {kTexturePixelFormat_RGBA8888, {r, g, b, a}},
        {kTexturePixelFormat_RGB888, {r, g, b, 255}},  // an image with alpha loses it in RGB888
        {kTexturePixelFormat_RGB565,
         {std::uint8_t(widen(r >> 3, 5)), std::uint8_t(widen(g >> 2, 6)), std::uint8_t(widen(b >> 3, 5)), 255}},
        {kTexturePixelFormat_A8, {0, 0, 0, a}},
        {kTexturePixelFormat_RGBA4444,
         {std::uint8_t(widen(r >> 4, 4)), std::uint8_t(widen(g >> 4, 4)), std::uint8_t(widen(b >> 4, 4)),
          std::uint8_t(widen(a >> 4, 4))}},
        {kTexturePixelFormat_RGB5A1,
         {std::uint8_t(widen(r >> 3, 5)), std::uint8_t(widen(g >> 3, 5)), std::uint8_t(widen(b >> 3, 5)), 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SGTexture2D::stringForFormat(c.format));
        glClear(GL_COLOR_BUFFER_BIT);
        // The default alpha format is set only around initWithImage and put back to RGBA8888 at
        // once, so later cases and tests start from the usual default.
        SGTexture2D::setDefaultAlphaPixelFormat(c.format);
        auto* texture = new SGTexture2D();
        EXPECT_TRUE(texture->initWithImage(image));
        SGTexture2D::setDefaultAlphaPixelFormat(kTexturePixelFormat_RGBA8888);
        EXPECT_EQ(texture->getPixelFormat(), c.format);
        texture->setAliasTexParameters();
        texture->drawAtPoint(SGPoint(0, 0));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // (1, 1) lies inside the 4 x 4 quad drawn at the origin and (5, 5) outside it, where the
        // clear left transparent black; the tolerance of 1 absorbs rounding.
        EXPECT_TRUE(pixelNear(at(1, 1), c.expected, 1));
        EXPECT_TRUE(pixelNear(at(5, 5), {0, 0, 0, 0}));
        texture->release();
    }
    image->release();
}

// An image exactly as wide (or high) as the GPU's largest texture loads; one pixel more is refused.
TEST_F(TextureTest, ImagesUpToTheMaximumTextureSizeLoad) {
    const int limit = SGConfiguration::sharedConfiguration()->getMaxTextureSize();
    ASSERT_GT(limit, 0);
    // The limit must stay below the image's own maximum, so the image one pixel larger is still
    // accepted by SGImage and any refusal comes from the texture.
    ASSERT_LT(limit, SGImage::kMaxDimension);
    struct Case {
        int w, h;
        bool loads;
    };
    for (const Case& c : {Case{limit, 1, true}, Case{limit + 1, 1, false}, Case{1, limit, true}, Case{1, limit + 1, false}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        std::vector<std::uint8_t> rgba(std::size_t(c.w) * std::size_t(c.h) * 4, 0x7F);
        auto* image = new SGImage();
        ASSERT_TRUE(image->initWithImageData(rgba.data(), int(rgba.size()), SGImage::kImageFormatRawData, c.w, c.h, 8));
        auto* texture = new SGTexture2D();
        EXPECT_EQ(texture->initWithImage(image), c.loads);
        // A GL name exists only for a texture that loaded, and a refused load must leave no GL
        // error behind.
        EXPECT_EQ(texture->getGLName() != 0, c.loads);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        texture->release();
        image->release();
    }
}

// Rows whose byte length is not a multiple of 4 (GL's default unpack alignment) arrive unsheared.
TEST_F(TextureTest, OddRowWidthsUploadEveryPixelInPlace) {
    struct Case {
        TexturePixelFormat format;
        unsigned int w, h;
    };
    // Row lengths are 9, 10, 7 and 6 bytes, none of them a multiple of 4.
    for (const Case& c : {Case{kTexturePixelFormat_RGB888, 3, 3}, Case{kTexturePixelFormat_RGB565, 5, 3},
                          Case{kTexturePixelFormat_A8, 7, 2}, Case{kTexturePixelFormat_RGBA4444, 3, 3}}) {
        SCOPED_TRACE(SGTexture2D::stringForFormat(c.format));
        std::vector<std::uint8_t> rgba;
        std::vector<Pixel> expected;
        for (unsigned int y = 0; y < c.h; ++y) {
            for (unsigned int x = 0; x < c.w; ++x) {
                // Values that survive every format's truncation unchanged.
                const std::uint8_t v = std::uint8_t(((x + y * c.w) * 0x11 + 0x11) & 0xFF);
                const std::uint8_t pixel[4] = {v, std::uint8_t(0xFF - v), std::uint8_t(v ^ 0x88), v};
                rgba.insert(rgba.end(), pixel, pixel + 4);
            }
        }
        glClear(GL_COLOR_BUFFER_BIT);
        SGTexture2D* texture = textureFromRGBA(rgba, c.w, c.h, c.format);
        texture->drawAtPoint(SGPoint(0, 0));
        // The first image row is the top one: target row h - 1 - y.
        const std::vector<std::uint8_t> converted = sgConvertImagePixels(rgba.data(), true, c.w * c.h, c.format);
        for (unsigned int y = 0; y < c.h; ++y) {
            for (unsigned int x = 0; x < c.w; ++x) {
                const std::uint8_t* src = &rgba[(y * c.w + x) * 4];
                Pixel want{};
                switch (c.format) {
                    case kTexturePixelFormat_RGB888: want = {src[0], src[1], src[2], 255}; break;
                    case kTexturePixelFormat_A8: want = {0, 0, 0, src[3]}; break;
                    case kTexturePixelFormat_RGB565: {
                        std::uint16_t w16;
                        // The 16-bit word is copied out in host byte order, as the converter
                        // stores it, without assuming the vector's alignment.
                        std::memcpy(&w16, &converted[(y * c.w + x) * 2], 2);
                        want = {std::uint8_t(widen(w16 >> 11, 5)), std::uint8_t(widen((w16 >> 5) & 63, 6)),
                                std::uint8_t(widen(w16 & 31, 5)), 255};
                        break;
                    }
                    default: want = {src[0], src[1], src[2], src[3]}; break;  // 0x11 multiples survive 4 bits
                }
                EXPECT_TRUE(pixelNear(at(int(x), int(c.h - 1 - y)), want, 1)) << "x " << x << " y " << y;
            }
        }
        texture->release();
    }
}

// Content of 100 x 50 in the corner of a 128 x 64 image: only the content is drawn, at its own size.
TEST_F(TextureTest, ContentSmallerThanTheImageDrawsOnlyTheContent) {
    const unsigned int W = 128, H = 64, CW = 100, CH = 50;
    std::vector<std::uint8_t> rgba(W * H * 4);
    for (unsigned int y = 0; y < H; ++y) {
        for (unsigned int x = 0; x < W; ++x) {
            std::uint8_t* p = &rgba[(y * W + x) * 4];
            // Content is green and the padding outside it red, so any padding that is sampled
            // shows up as red.
            const bool content = x < CW && y < CH;
            p[0] = content ? 0 : 255;
            p[1] = content ? 255 : 0;
            p[2] = 0;
            p[3] = 255;
        }
    }
    auto* texture = new SGTexture2D();
    ASSERT_TRUE(texture->initWithData(rgba.data(), kTexturePixelFormat_RGBA8888, W, H, SGSize(float(CW), float(CH))));
    texture->setAliasTexParameters();
    // S stops at 100 / 128 = 0.78125 and T at 50 / 64 = 0.78125, the content's share of the image.
    EXPECT_FLOAT_EQ(texture->getMaxS(), 100.f / 128.f);
    EXPECT_FLOAT_EQ(texture->getMaxT(), 50.f / 64.f);
    texture->drawAtPoint(SGPoint(10, 20));

    const auto pixels = target().readPixels(0, 0, 160, 96);
    int green = 0, red = 0, outside = 0;
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 160; ++x) {
            const std::uint8_t* p = &pixels[(y * 160 + x) * 4];
            const bool inQuad = x >= 10 && x < 110 && y >= 20 && y < 70;
            // Red is counted over the whole target: any red at all means padding texels were
            // drawn.
            if (p[0] == 255) ++red;
            if (p[1] == 255 && inQuad) ++green;
            if (!inQuad && p[3] != 0) ++outside;
        }
    }
    // Exactly 100 * 50 = 5000 green pixels, all of them inside the quad placed at (10, 20).
    EXPECT_EQ(green, int(CW * CH));
    EXPECT_EQ(red, 0);
    EXPECT_EQ(outside, 0);
    texture->release();
}

TEST_F(TextureTest, DrawInRectStretchesTheImageTopRowUp) {
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255,       // first row: red, green
                                            0, 0, 255, 255, 255, 255, 255, 255};  // second row: blue, white
    SGTexture2D* texture = textureFromRGBA(rgba, 2, 2, kTexturePixelFormat_RGBA8888);
    // The first draw sets up all GL state, so the counts are reset only after it.
    texture->drawInRect(SGRect(8, 8, 32, 32));
    // Drawn again with nothing changed, no state call reaches GL.
    glStateResetCallCounts();
    texture->drawInRect(SGRect(8, 8, 32, 32));
    EXPECT_EQ(glStateCallCounts().total(), 0u);
    // The rect covers 8 to 39 on each axis; the first image row, red and green, lands at the top,
    // y 39, and the second at the bottom, y 8.
    EXPECT_TRUE(pixelNear(at(8, 39), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(at(39, 39), {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(at(8, 8), {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(at(39, 8), {255, 255, 255, 255}));
    // Pixels just past the left and top-right edges stay clear, so the stretch does not spill.
    EXPECT_TRUE(pixelNear(at(7, 8), {0, 0, 0, 0}));
    EXPECT_TRUE(pixelNear(at(40, 40), {0, 0, 0, 0}));
    texture->release();
}

}  // namespace
}  // namespace sg2d::test
