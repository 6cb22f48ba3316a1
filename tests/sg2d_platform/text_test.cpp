// Text rendered to images: sizes, paddings, where the ink lands, and real glyphs in every script we ship.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SGFileUtils.h"
#include "SGImage.h"

using namespace sg2d;

namespace {

struct Ink {
    int left = -1, top = -1, right = -1, bottom = -1;  // inclusive bounds of alpha > 0; -1 when empty
    long count = 0;
    bool empty() const { return count == 0; }
};

Ink inkOf(SGImage& img) {
    Ink ink;
    const unsigned char* d = img.getData();
    for (int y = 0; y < img.getHeight(); ++y) {
        for (int x = 0; x < img.getWidth(); ++x) {
            if (d[(static_cast<size_t>(y) * img.getWidth() + x) * 4 + 3] == 0) continue;
            if (ink.count++ == 0) {
                ink.left = ink.right = x;
                ink.top = ink.bottom = y;
            }
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

struct Rendered {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
};

Rendered render(const char* text, int w = 0, int h = 0, SGImage::ImageTextAlign align = SGImage::kAlignCenter,
                const char* font = "Helvetica", int size = 24) {
    SGImage img;
    EXPECT_TRUE(img.initWithString(text, w, h, align, font, size)) << img.getLastError();
    Rendered r{img.getWidth(), img.getHeight(), {}};
    if (img.getData()) r.rgba.assign(img.getData(), img.getData() + img.getDataLen());
    return r;
}

class TextImage : public ::testing::Test {
protected:
    void SetUp() override { SGFileUtilsLinux::setBundlePath(CORVANE_BUNDLE_DIR); }
};

TEST_F(TextImage, TwoLinesMeasureWidestLineAndSumOfHeights) {
    const Rendered a = render("A");
    const Rendered bc = render("BC");
    const Rendered both = render("A\nBC");
    ASSERT_GT(a.w, 0);
    EXPECT_GT(bc.w, a.w);
    EXPECT_EQ(both.w, bc.w);
    EXPECT_EQ(both.h, a.h + bc.h);
    EXPECT_EQ(a.h, bc.h);
    // The line height follows the font size.
    EXPECT_GT(render("A", 0, 0, SGImage::kAlignCenter, "Helvetica", 48).h, a.h * 3 / 2);
}

TEST_F(TextImage, ImageSizesAndPaddings) {
    const Rendered plain = render("Hi");
    struct Case {
        const char* name;
        bool shadow;
        float sx, sy;
        bool stroke;
        float strokeSize;
        int extraW, extraH;
    };
    const Case cases[] = {
        {"shadow (3,-5)", true, 3, -5, false, 1, 3, 5},
        {"shadow (-4,2)", true, -4, 2, false, 1, 4, 2},
        {"stroke 6.5 beats the shadow", true, 3, -5, true, 6.5f, 7, 7},
        {"stroke 2 alone", false, 0, 0, true, 2, 2, 2},
        {"shadow larger than stroke", true, 9, 1, true, 2, 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SGImage img;
        ASSERT_TRUE(img.initWithStringShadowStroke("Hi", 0, 0, SGImage::kAlignCenter, "Helvetica", 24, 1, 1, 1, c.shadow,
                                                   c.sx, c.sy, 1, 0, c.stroke, 0, 0, 0, c.strokeSize));
        EXPECT_EQ(img.getWidth(), plain.w + c.extraW);
        EXPECT_EQ(img.getHeight(), plain.h + c.extraH);
        EXPECT_TRUE(img.isPremultipliedAlpha());
    }
    // A box larger than the text sets the size; a smaller one does not shrink below the text.
    SGImage boxed;
    ASSERT_TRUE(boxed.initWithString("Hi", 200, 90, SGImage::kAlignCenter, "Helvetica", 24));
    EXPECT_EQ(boxed.getWidth(), 200);
    EXPECT_EQ(boxed.getHeight(), 90);
}

TEST_F(TextImage, InkFollowsTheAlignment) {
    struct Case {
        SGImage::ImageTextAlign align;
        int h;  // -1 left, 0 centre, 1 right
        int v;  // -1 top, 0 centre, 1 bottom
    };
    const Case cases[] = {
        {SGImage::kAlignTopLeft, -1, -1},   {SGImage::kAlignTop, 0, -1},    {SGImage::kAlignTopRight, 1, -1},
        {SGImage::kAlignLeft, -1, 0},       {SGImage::kAlignCenter, 0, 0},  {SGImage::kAlignRight, 1, 0},
        {SGImage::kAlignBottomLeft, -1, 1}, {SGImage::kAlignBottom, 0, 1},  {SGImage::kAlignBottomRight, 1, 1},
    };
    constexpr int W = 200, H = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "align 0x" << std::hex << c.align);
        SGImage img;
        ASSERT_TRUE(img.initWithString("Mx", W, H, c.align, "Helvetica", 24));
        ASSERT_EQ(img.getWidth(), W);
        ASSERT_EQ(img.getHeight(), H);
        const Ink ink = inkOf(img);
        ASSERT_FALSE(ink.empty());
        const int leftGap = ink.left, rightGap = W - 1 - ink.right;
        const int topGap = ink.top, bottomGap = H - 1 - ink.bottom;
        if (c.h < 0) {
            EXPECT_LT(leftGap, 5);
        }
        if (c.h > 0) {
            EXPECT_LT(rightGap, 5);
        }
        if (c.h == 0) {
            EXPECT_NEAR(leftGap, rightGap, 4);
        }
        // Line boxes leave room above and below the ink: compare against a third of the free space.
        if (c.v < 0) {
            EXPECT_LT(topGap, 20);
        }
        if (c.v > 0) {
            EXPECT_LT(bottomGap, 20);
        }
        if (c.v == 0) {
            EXPECT_NEAR(topGap, bottomGap, 12);
        }
        EXPECT_GT(std::max(leftGap, rightGap), 40);
        EXPECT_GT(std::max(topGap, bottomGap), 40);
    }
}

TEST_F(TextImage, WrapsWordsToTheWidth) {
    const Rendered one = render("alpha");
    const Rendered wrapped = render("alpha beta gamma delta", 100, 0, SGImage::kAlignLeft);
    EXPECT_EQ(wrapped.w, 100);
    EXPECT_GE(wrapped.h, 3 * one.h);
    EXPECT_EQ(wrapped.h % one.h, 0);
    // A word longer than the width breaks inside the word rather than overflowing.
    const Rendered longWord = render("abcdefghijklmnopqrstuvwxyz", 60, 0, SGImage::kAlignLeft);
    EXPECT_EQ(longWord.w, 60);
    EXPECT_GE(longWord.h, 3 * one.h);
    // CJK text breaks between characters.
    const Rendered cjk = render("日本語の文章を折り返す", 60, 0, SGImage::kAlignLeft);
    EXPECT_EQ(cjk.w, 60);
    EXPECT_GE(cjk.h, 3 * one.h);
}

TEST_F(TextImage, EveryScriptDrawsRealGlyphs) {
    // No face has these private-use characters: they draw the missing-glyph shape, all alike.
    const Rendered missing = render("\U000F0001");
    ASSERT_EQ(missing.rgba, render("\U000F0002").rgba);
    ASSERT_FALSE(missing.rgba.empty());
    struct Case {
        const char* script;
        std::vector<const char*> characters;
    };
    const Case cases[] = {
        {"Latin", {"A", "g"}},      {"Cyrillic", {"Ж", "д"}}, {"Japanese", {"日", "本"}},
        {"Kana", {"あ", "ア"}},     {"Korean", {"한", "국"}},  {"Chinese", {"中", "文"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<Rendered> shapes;
        for (const char* character : c.characters) {
            SCOPED_TRACE(character);
            SGImage img;
            ASSERT_TRUE(img.initWithString(character, 0, 0, SGImage::kAlignCenter, "Helvetica", 24));
            EXPECT_GT(inkOf(img).count, 10);
            shapes.push_back(render(character));
            // Each character alone is not the missing-glyph shape ...
            EXPECT_NE(shapes.back().rgba, missing.rgba);
        }
        // ... and the two draw distinct shapes.
        EXPECT_NE(shapes[0].rgba, shapes[1].rgba);
    }
}

TEST_F(TextImage, FontNamesResolveThroughTheBundleAliases) {
    // Every name the game asks for gives a face; bold aliases draw heavier strokes than the plain face.
    for (const char* name : {"SF Automaton Extended", "Thonburi", "Thonburi-Bold", "Helvetica", "Arial", "Marker Felt",
                             "CourierNewPSMT", "fonts/Thonburi.ttf", "", "No Such Family"}) {
        SCOPED_TRACE(name);
        SGImage img;
        ASSERT_TRUE(img.initWithString("Wx", 0, 0, SGImage::kAlignCenter, name, 24)) << img.getLastError();
        EXPECT_GT(inkOf(img).count, 20);
    }
    SGImage regular, bold;
    ASSERT_TRUE(regular.initWithString("IIII", 0, 0, SGImage::kAlignCenter, "Thonburi", 24));
    ASSERT_TRUE(bold.initWithString("IIII", 0, 0, SGImage::kAlignCenter, "Thonburi-Bold", 24));
    EXPECT_GT(inkOf(bold).count, inkOf(regular).count * 5 / 4);
}

TEST_F(TextImage, FillStrokeAndShadowColours) {
    SGImage img;
    // Red fill, blue stroke of 4, large glyph: the stroke band is blue, the inside red.
    ASSERT_TRUE(img.initWithStringShadowStroke("O", 0, 0, SGImage::kAlignCenter, "Helvetica", 64, 1, 0, 0, false, 0, 0,
                                               0, 0, true, 0, 0, 1, 4));
    long red = 0, blue = 0;
    const unsigned char* d = img.getData();
    for (int i = 0; i < img.getWidth() * img.getHeight(); ++i) {
        const unsigned char* p = d + i * 4;
        if (p[3] == 255 && p[0] == 255 && p[2] == 0) ++red;
        if (p[3] == 255 && p[2] == 255 && p[0] == 0) ++blue;
        EXPECT_LE(p[0], p[3]);  // premultiplied
        EXPECT_LE(p[2], p[3]);
    }
    EXPECT_GT(red, 20);
    EXPECT_GT(blue, 20);

    // A shadow offset (6,-6) with blur falls right of and below the text, black, at a third of the alpha.
    SGImage shadowed;
    ASSERT_TRUE(shadowed.initWithStringShadowStroke("I", 0, 0, SGImage::kAlignCenter, "Helvetica", 48, 1, 1, 1, true,
                                                    6, -6, 1, 2, false, 1, 1, 1, 1));
    SGImage plainImg;
    ASSERT_TRUE(plainImg.initWithString("I", 0, 0, SGImage::kAlignCenter, "Helvetica", 48));
    const Ink text = inkOf(plainImg);
    const Ink all = inkOf(shadowed);
    EXPECT_GT(all.right, text.right + 3);
    EXPECT_GT(all.bottom, text.bottom + 3);
    const unsigned char* sp =
        shadowed.getData() + (static_cast<size_t>(all.bottom - 3) * shadowed.getWidth() + all.right - 3) * 4;
    EXPECT_EQ(sp[0], 0);
    EXPECT_GT(sp[3], 0);
    EXPECT_LE(sp[3], 86);
}

TEST_F(TextImage, BadArgumentsFailCleanly) {
    SGImage img;
    EXPECT_FALSE(img.initWithString(nullptr));
    EXPECT_EQ(img.getData(), nullptr);
    EXPECT_FALSE(img.initWithString("x", 70000, 0));
    EXPECT_FALSE(img.initWithString("x", 0, 0, SGImage::kAlignCenter, "Helvetica", 100000));
    // Offsets, strokes and blurs wider than any image cannot be drawn: refused, not cast out of range.
    struct Effect {
        const char* name;
        bool shadow;
        float offsetX, offsetY, blur;
        bool stroke;
        float strokeSize;
        bool drawn;
    };
    const Effect effects[] = {
        {"shadow x 1e30", true, 1e30f, 0, 0, false, 0, false},
        {"shadow y -1e30", true, 0, -1e30f, 0, false, 0, false},
        {"shadow blur 1e30", true, 2, 2, 1e30f, false, 0, false},
        {"stroke 1e30", false, 0, 0, 0, true, 1e30f, false},
        {"stroke -1e30", false, 0, 0, 0, true, -1e30f, false},
        {"huge offsets of a shadow that is off", false, 1e30f, 1e30f, 1e30f, false, 0, true},
        {"huge size of a stroke that is off", false, 0, 0, 0, false, 1e30f, true},
        {"shadow and stroke of ordinary sizes", true, 3, -3, 1, true, 2, true},
    };
    for (const Effect& e : effects) {
        EXPECT_EQ(img.initWithStringShadowStroke("x", 0, 0, SGImage::kAlignCenter, "Helvetica", 24, 1, 1, 1, e.shadow,
                                                 e.offsetX, e.offsetY, 1, e.blur, e.stroke, 1, 1, 1, e.strokeSize),
                  e.drawn)
            << e.name;
    }
    // Invalid UTF-8 draws replacement characters instead of reading past the end.
    EXPECT_TRUE(img.initWithString("a\xC3", 0, 0));
    EXPECT_TRUE(img.initWithString("\xF4\x90\x80\x80 \xED\xA0\x80", 0, 0));
    // An empty string still makes an image one line high.
    EXPECT_TRUE(img.initWithString("", 10, 0));
    EXPECT_EQ(img.getWidth(), 10);
    EXPECT_GT(img.getHeight(), 0);
}

}  // namespace
