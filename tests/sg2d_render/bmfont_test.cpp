// Bitmap-font labels, from sprite positions and pixels: layout, kerning, missing glyphs, line breaking,
// alignment, colour, and the .fnt reader on well-formed and malformed lines.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "SGAutoreleasePool.h"
#include "SGDirector.h"
#include "SGLabelBMFont.h"
#include "SGSprite.h"
#include "sprite_test_support.h"

namespace sg2d::test {
namespace {

// A font of flat boxes: glyph k of "ABCV " sits at x = 16k in a 96 x 32 page, 10 x 20 pixels, offsets
// (1, 2), advance 12; each glyph has its own colour; line height 32; kerning A then V is -3.
constexpr const char* kGlyphs = "ABCV ";
// Maps a glyph index k of kGlyphs to its box colour, so k must lie in 0..4; the fifth entry,
// magenta, is the space's box.
Pixel glyphColour(int k) {
    const Pixel colours[5] = {kRed, kGreen, kBlue, kYellow, Pixel{255, 0, 255, 255}};
    return colours[k];
}

// Builds a five-glyph font in a fresh temporary folder before each test; label() anchors at (0,
// 0), so every sprite position below is measured from the label's bottom-left corner.
class BMFontTest : public SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Each 16-pixel column k of the page holds glyph k's colour where x % 16 < 10 and y < 20,
        // giving a 10 x 20 box per glyph with 6 clear pixels between boxes.
        ASSERT_TRUE(writeImage(folder, "page.png", 96, 32, [](int x, int y) {
            const int k = x / 16;
            return (k < 5 && x % 16 < 10 && y < 20) ? glyphColour(k) : kClear;
        }));
        // The padding list is read as top, right, bottom, left:
        // ConfigurationsAreCachedAndUnreadableFontsFail expects top 1 and left 4 from "1,2,3,4".
        std::string fnt = "info face=\"Boxes\" size=20 padding=1,2,3,4 spacing=0,0\n"
                          "common lineHeight=32 base=26 scaleW=96 scaleH=32 pages=1 packed=0\n"
                          "page id=0 file=\"page.png\"\n"
                          "chars count=5\n";
        for (int k = 0; k < 5; ++k) {
            // Ids are the ASCII codes of "ABCV " (65, 66, 67, 86, 32); these char lines end in
            // CRLF while the rest end in LF, and the config test still expects all five glyphs to
            // be read.
            fnt += "char id=" + std::to_string(int(kGlyphs[k])) + " x=" + std::to_string(16 * k) +
                   " y=0 width=10 height=20 xoffset=1 yoffset=2 xadvance=12 page=0 chnl=0\r\n";
        }
        // Only the pair A then V is kerned, pulling V 3 pixels towards A.
        fnt += "kernings count=1\nkerning first=65 second=86 amount=-3\n";
        writeText("boxes.fnt", fnt);
        fntPath = folder.file("boxes.fnt");
    }
    // Cached configurations are dropped before the base fixture tears down, so no test finds a
    // font left by an earlier test.
    void TearDown() override {
        sgPurgeFontConfigurationCache();
        SpriteGLTest::TearDown();
    }
    void writeText(const std::string& name, const std::string& text) {
        std::ofstream(folder.file(name), std::ios::binary) << text;
    }
    // A failed create records a non-fatal failure and returns nullptr, so callers that go on to
    // use the label assert on it first.
    SGLabelBMFont* label(const char* text, float width = -1.f, TextAlignment alignment = kTextAlignmentLeft) {
        SGLabelBMFont* l = SGLabelBMFont::createWithWidthAndAlignment(text, fntPath.c_str(), width, alignment);
        EXPECT_NE(l, nullptr);
        if (l != nullptr) l->setAnchorPoint(SGPoint(0, 0));
        return l;
    }
    // Tags are indices into the label's text, so a tag whose character has no sprite (a line feed,
    // a missing glyph) gives nullptr; the cast is not checked.
    SGSprite* glyph(SGLabelBMFont* l, int tag) { return static_cast<SGSprite*>(l->getChildByTag(tag)); }
    // Narrows each UTF-16 unit to a char, which holds for the ASCII-only texts used here.
    std::string displayed(SGLabelBMFont* l) {
        std::string out;
        for (unsigned short c : l->getDisplayedText()) out += char(c);
        return out;
    }
    TempFolder folder;
    std::string fntPath;
};

TEST_F(BMFontTest, LinesStackByTheLineHeightAndDraw) {
    SGLabelBMFont* l = label("AB\nC");
    ASSERT_NE(l, nullptr);
    // Two lines of line height 32 give 64.
    EXPECT_FLOAT_EQ(l->getContentSize().height, 64.f);
    // Pen 24 after "AB"; glyph wider (10) than its advance? no: width is the pen's end.
    EXPECT_FLOAT_EQ(l->getContentSize().width, 24.f);
    ASSERT_NE(glyph(l, 0), nullptr);
    EXPECT_EQ(glyph(l, 2), nullptr) << "a line feed has no sprite";
    EXPECT_FLOAT_EQ(glyph(l, 3)->getPosition().y, glyph(l, 0)->getPosition().y - 32.f);
    EXPECT_FLOAT_EQ(glyph(l, 3)->getPosition().x, glyph(l, 0)->getPosition().x);
    EXPECT_FLOAT_EQ(glyph(l, 1)->getPosition().x - glyph(l, 0)->getPosition().x, 12.f);
    // A's box: x 1..11, y from the top of line one (64 - 2 - 20 .. 64 - 2).
    EXPECT_FLOAT_EQ(glyph(l, 0)->getPosition().x, 6.f);
    EXPECT_FLOAT_EQ(glyph(l, 0)->getPosition().y, 52.f);
    l->setPosition(SGPoint(10, 10));
    sgDrawCallCount = 0;
    l->visit();
    // All glyphs of the label go through its batch, so the whole label is one draw call.
    EXPECT_EQ(sgDrawCallCount, 1u);
    EXPECT_TRUE(pixelNear(at(10 + 6, 10 + 52), kRed));
    EXPECT_TRUE(pixelNear(at(10 + 18, 10 + 52), kGreen));
    // C starts line two at the pen's left edge, one line height (32) below A: centre (6, 20).
    EXPECT_TRUE(pixelNear(at(10 + 6, 10 + 20), kBlue));
    // Line two holds only C, so where B would stand there is nothing.
    EXPECT_TRUE(pixelNear(at(10 + 18, 10 + 20), kClear));
}

TEST_F(BMFontTest, KerningMissingGlyphsAndSurplusSprites) {
    SGLabelBMFont* l = label("AV");
    // The advance of 12 plus the A-V kerning of -3 leaves 9 between centres.
    EXPECT_FLOAT_EQ(glyph(l, 1)->getPosition().x - glyph(l, 0)->getPosition().x, 9.f) << "AV moves 3 pixels";
    l->visit();
    // With one line of height 32, V's centre is at y = 32 - 2 - 10 = 20; 4 pixels left of it is
    // still inside its 10-wide yellow box.
    EXPECT_TRUE(pixelNear(at(int(glyph(l, 1)->getPosition().x) - 4, 20), kYellow));

    // 'z' is not in the font, so index 1 gets no visible sprite and the pen does not move: B lands
    // 12 after A.
    l->setString("AzB");
    EXPECT_TRUE(glyph(l, 1) == nullptr || !glyph(l, 1)->isVisible()) << "no glyph, no visible sprite, no space";
    EXPECT_FLOAT_EQ(glyph(l, 2)->getPosition().x - glyph(l, 0)->getPosition().x, 12.f);

    // Ten characters need ten sprites; the shorter text then reuses the first three and hides the
    // other seven instead of removing them.
    l->setString("ABCABCABCA");
    const unsigned int children = l->getChildrenCount();
    EXPECT_EQ(children, 10u);
    l->setString("ABC");
    EXPECT_EQ(l->getChildrenCount(), children);
    int hidden = 0;
    for (int tag = 0; tag < 10; ++tag) hidden += glyph(l, tag)->isVisible() ? 0 : 1;
    EXPECT_EQ(hidden, 7);
    EXPECT_STREQ(l->getString(), "ABC");
}

TEST_F(BMFontTest, ALetterKeptAfterItsLabelGoesDrawsOnItsOwn) {
    SGPoolManager::sharedPoolManager()->push();
    SGLabelBMFont* l = label("AB");
    ASSERT_NE(l, nullptr);
    // Sprite B, tag 1, is kept past the pool pop that releases the label.
    SGSprite* letter = glyph(l, 1);
    ASSERT_NE(letter, nullptr);
    letter->retain();
    SGPoolManager::sharedPoolManager()->pop();
    // Once the label is gone the letter no longer belongs to a batch, so its visit draws it
    // directly.
    EXPECT_EQ(letter->getBatchNode(), nullptr);
    letter->setColor(Color3B{0, 255, 0});
    letter->setOpacity(255);
    letter->setPosition(SGPoint(30, 30));
    letter->visit();
    // B's box is green, so under a green tint its centre at (30, 30) shows green.
    EXPECT_TRUE(pixelNear(at(30, 30), kGreen)) << "the letter B drew itself";
    letter->release();
}

TEST_F(BMFontTest, BreakModesAndWidths) {
    struct Case {
        const char* name;
        const char* text;
        float width;
        bool withoutSpace;
        const char* expected;
    };
    // "AB AB" at 30: "AB " ends at 36, so the second word moves whole; "ABAB" breaking inside the
    // word: A and B end at 24, and the next box would reach 35, past 30.
    const Case cases[] = {
        {"word moves whole", "AB AB", 30.f, false, "AB\nAB"},
        {"break inside the word", "ABAB", 30.f, true, "AB\nAB"},
        {"no width", "AB AB AB AB AB", -1.f, false, "AB AB AB AB AB"},
        {"zero width", "AB AB AB AB AB", 0.f, true, "AB AB AB AB AB"},
        {"narrower than a glyph", "ABC", 5.f, true, "A\nB\nC"},
        {"narrower than a glyph, by words", "AB C", 5.f, false, nullptr},
        {"explicit line feed kept", "AB\nAB", 100.f, false, "AB\nAB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SGLabelBMFont* l = label(c.text);
        // The break mode is set before the width, so the relayout that setWidth triggers already
        // uses it.
        l->setLineBreakWithoutSpace(c.withoutSpace);
        l->setWidth(c.width);
        if (c.expected != nullptr) {
            // A null expectation skips the layout check; that case only checks the returned string
            // and the width bound.
            EXPECT_EQ(displayed(l), c.expected);
        }
        EXPECT_STREQ(l->getString(), c.text) << "the caller's text is returned unchanged";
        // Every visible glyph stays inside the width when a glyph fits it at all.
        if (c.width >= 12.f) {
            for (SGObject* o : *l->getChildren()) {
                auto* s = static_cast<SGSprite*>(o);
                if (s->isVisible()) {
                    EXPECT_LE(l->getLetterPosXRight(s), c.width + 1.f);
                }
            }
        }
    }
}

TEST_F(BMFontTest, CentreAndRightAlignmentShiftShortLines) {
    SGLabelBMFont* l = label("AB\nABCABC", -1.f, kTextAlignmentCenter);
    // Lines end at 23 and 71 (last glyph centre + half width); content width 72.
    const float width = l->getContentSize().width;
    EXPECT_FLOAT_EQ(width, 72.f);
    // Line one's right edge is B's centre 18 plus half its width 5, giving 23.
    const float lineWidth = 18.f + 5.f;
    // Centred lines shift by half the spare width: 36 - 11.5 = 24.5, so A sits at 30.5.
    EXPECT_FLOAT_EQ(glyph(l, 0)->getPosition().x, 6.f + (width / 2 - lineWidth / 2));
    // Line two ends at 71: its sixth glyph's centre 66 plus 5; the shift is 36 - 35.5 = 0.5, so A
    // sits at 6.5.
    EXPECT_FLOAT_EQ(glyph(l, 3)->getPosition().x, 6.f + (width / 2 - 71.f / 2));
    l->setAlignment(kTextAlignmentRight);
    // Right alignment shifts by the whole spare width: B at 18 + (72 - 23) = 67.
    EXPECT_FLOAT_EQ(glyph(l, 1)->getPosition().x, 18.f + (width - lineWidth));
    l->setAlignment(kTextAlignmentLeft);
    // Switching back to left alignment restores the unshifted position, so alignment changes do
    // not accumulate.
    EXPECT_FLOAT_EQ(glyph(l, 0)->getPosition().x, 6.f);
}

TEST_F(BMFontTest, ColourReachesEveryGlyphAndCascadeReportsOff) {
    SGLabelBMFont* l = label("AB");
    l->setColor(Color3B{0, 255, 0});
    l->setOpacity(255);
    // The label's colour shows on each glyph's displayed colour.
    EXPECT_EQ(glyph(l, 0)->getDisplayedColor(), (Color3B{0, 255, 0}));
    l->setCascadeColorEnabled(true);
    // The label reports cascading off even after being asked to turn it on.
    EXPECT_FALSE(l->isCascadeColorEnabled());
    l->setColor(Color3B{0, 0, 255});
    l->visit();
    // Red glyph under a blue tint: black where the glyph is, since the tint multiplies.
    const Pixel p = at(6, 20);
    // The red channel is 0 because the red texel is multiplied by the blue tint's zero red; alpha
    // stays 255.
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[3], 255);
}

TEST_F(BMFontTest, ConfigurationsAreCachedAndUnreadableFontsFail) {
    // A second load of the same path returns the same cached object.
    EXPECT_EQ(sgLoadFontConfiguration(fntPath.c_str()), sgLoadFontConfiguration(fntPath.c_str()));
    SGBMFontConfiguration* config = sgLoadFontConfiguration(fntPath.c_str());
    EXPECT_EQ(config->m_commonHeight, 32);
    EXPECT_EQ(config->m_padding.top, 1);
    EXPECT_EQ(config->m_padding.left, 4);
    EXPECT_EQ(config->getCharacterSet().size(), 5u);
    // The page file name is resolved against the folder of the .fnt file.
    EXPECT_EQ(config->m_atlasName, folder.file("page.png"));
    // A missing font makes both the label and the configuration factory return nullptr.
    EXPECT_EQ(SGLabelBMFont::create("A", "/nonexistent/font.fnt"), nullptr);
    EXPECT_EQ(SGBMFontConfiguration::create("/nonexistent/font.fnt"), nullptr);
}

TEST_F(BMFontTest, MalformedLinesGiveDefinedResults) {
    writeText("odd.fnt",
              "info face=\"x\" padding=\n"
              "common lineHeight scaleW=1\n"
              "page id=0 file=page.png\n"
              "char x=3 y=4\n"
              "char id=70\n"
              "char id=71 x=1 width=-5 height=nan xadvance=99999\n"
              "kerning first=65\n"
              "kerning first=65 second=66\n"
              "char id=72 x=\n"
              "char id=70 x=16 width=10 height=20 xadvance=12\n");
    SGBMFontConfiguration* config = SGBMFontConfiguration::create(folder.file("odd.fnt").c_str());
    ASSERT_NE(config, nullptr);
    // "lineHeight" without a value leaves the common height at 0.
    EXPECT_EQ(config->m_commonHeight, 0);
    EXPECT_EQ(config->m_atlasName, folder.file("page.png")) << "an unquoted page name is read to the blank";
    // The char line without an id is dropped; ids 70, 71 and 72 remain.
    EXPECT_EQ(config->getCharacterSet(), (std::set<unsigned int>{70, 71, 72}));
    ASSERT_NE(config->definitionFor(70), nullptr);
    EXPECT_FLOAT_EQ(config->definitionFor(70)->rect.origin.x, 16.f) << "the later definition wins";
    // The negative width -5 becomes 0.
    EXPECT_FLOAT_EQ(config->definitionFor(71)->rect.size.width, 0.f);
    // "x=" with nothing after it reads as 0.
    EXPECT_FLOAT_EQ(config->definitionFor(72)->rect.origin.x, 0.f);
    // Of the two incomplete kerning lines one makes an entry, and A then B still reads 0.
    EXPECT_EQ(config->kerningAmount((65u << 16) | 66u), 0);
    EXPECT_EQ(config->m_kerning.size(), 1u);
    // A label over it lays out without trouble.
    SGLabelBMFont* l = SGLabelBMFont::createWithWidth("FGH FGH", folder.file("odd.fnt").c_str(), 5.f);
    ASSERT_NE(l, nullptr);
    l->visit();
}

// Line heights and kerning amounts past 16 bits are held to that range; a long text over them still lays
// out with defined (finite, ordered) sizes and positions.
TEST_F(BMFontTest, HugeLineHeightsAndKerningsAreBounded) {
    writeText("huge.fnt",
              "common lineHeight=99999999999 base=26 scaleW=96 scaleH=32 pages=1\n"
              "page id=0 file=\"page.png\"\n"
              "char id=65 x=0 y=0 width=10 height=20 xoffset=0 yoffset=0 xadvance=12 page=0\n"
              "char id=66 x=16 y=0 width=10 height=20 xoffset=0 yoffset=0 xadvance=12 page=0\n"
              "kerning first=65 second=66 amount=2147483647\n"
              "kerning first=66 second=65 amount=-99999999999\n");
    SGBMFontConfiguration* config = SGBMFontConfiguration::create(folder.file("huge.fnt").c_str());
    ASSERT_NE(config, nullptr);
    // 99999999999 is held to 32767, the largest signed 16-bit value.
    EXPECT_EQ(config->m_commonHeight, 32767);
    EXPECT_EQ(config->kerningAmount((65u << 16) | 66u), 32767);
    // Kerning is held to signed 16 bits on both sides: 2147483647 becomes 32767 and -99999999999
    // becomes -32768.
    EXPECT_EQ(config->kerningAmount((66u << 16) | 65u), -32768);
    // 70,001 lines of 32,767: past 32 bits.
    const std::string text = "AB" + std::string(70000, '\n') + "AB";
    // Tags run A 0, B 1, line feeds 2..70001, A 70002, B 70003.
    SGLabelBMFont* l = SGLabelBMFont::create(text.c_str(), folder.file("huge.fnt").c_str());
    ASSERT_NE(l, nullptr);
    // 70001 x 32767 is about 2.29e9, beyond a signed 32-bit integer.
    EXPECT_FLOAT_EQ(l->getContentSize().height, 70001.f * 32767.f);
    EXPECT_GT(glyph(l, 1)->getPosition().y, glyph(l, 70003)->getPosition().y) << "later lines lie lower";
    // B follows A by its advance 12 plus the kerning 32767.
    EXPECT_GT(glyph(l, 1)->getPosition().x, glyph(l, 0)->getPosition().x + 30000.f) << "A then B kerned apart";
}

// More characters than a batch's 16-bit indices reach: the label shows what fits instead of touching the
// sprite the batch refused (and freed).
TEST_F(BMFontTest, TextPastTheAtlasRangeShowsWhatFits) {
    // 20000 characters are more than kSGTextureAtlasMaxQuads, so the batch cannot take them all.
    const std::string text(20000, 'A');
    SGLabelBMFont* l = label(text.c_str());
    ASSERT_NE(l, nullptr);
    // The label holds exactly as many sprites as the atlas takes.
    EXPECT_EQ(l->getChildrenCount(), kSGTextureAtlasMaxQuads);
    // The content width still covers at least all the sprites that were placed.
    EXPECT_GT(l->getContentSize().width, 12.f * (kSGTextureAtlasMaxQuads - 1));
}

}  // namespace
}  // namespace sg2d::test
