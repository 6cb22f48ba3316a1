// The atlas node and the character-atlas label: cells picked by the map, tint through the colour uniform,
// refused tile sizes and unreadable character maps.
#include <gtest/gtest.h>

#include "SGAtlasNode.h"
#include "SGDirector.h"
#include "SGLabelAtlas.h"
#include "SGTextureAtlas.h"
#include "sprite_test_support.h"

namespace sg2d::test {
namespace {

using LabelAtlasTest = SpriteGLTest;

// 256 x 64 map of 16 x 16 cells; cell (column, row) has red 10 + 15 * column, green 40 + 60 * row.
Pixel cellColour(int column, int row) { return Pixel{std::uint8_t(10 + 15 * column), std::uint8_t(40 + 60 * row), 255, 255}; }
// Builds the 256 x 64 map as 16 columns by 4 rows of 16-pixel cells, each pixel coloured by its
// cell, so any sample inside a drawn character names the cell it came from.
SGTexture2D* charMap() {
    return makeTexture(256, 64, [](int x, int y) { return cellColour(x / 16, y / 16); });
}

TEST_F(LabelAtlasTest, MapPicksTheCellsOfEachCharacter) {
    SGLabelAtlas* label = new SGLabelAtlas();
    // With '0' as the first character a cell index is the code minus 48: '1' is 1, '9' is 9 and
    // '@' (64) is 16, which at 16 cells per row is column 0 of row 1.
    ASSERT_TRUE(label->initWithStringAndTexture("19@", charMap(), 16, 16, '0'));
    label->autorelease();
    // 256 / 16 cells across the map.
    EXPECT_EQ(label->getItemsPerRow(), 16u);
    // Three characters of 16 points each give 48.
    EXPECT_FLOAT_EQ(label->getContentSize().width, 48.f);
    EXPECT_FLOAT_EQ(label->getContentSize().height, 16.f);
    label->visit();
    // Samples sit at the centres of the three 16-wide character slots, x 8, 24 and 40; x 56 lies
    // past the 48-point text.
    EXPECT_TRUE(pixelNear(at(8, 8), cellColour(1, 0), 1));
    EXPECT_TRUE(pixelNear(at(24, 8), cellColour(9, 0), 1));
    EXPECT_TRUE(pixelNear(at(40, 8), cellColour(0, 1), 1));  // 16 after the start: next row
    EXPECT_TRUE(pixelNear(at(56, 8), kClear));
}

TEST_F(LabelAtlasTest, LengthChangesGrowTheAtlasAndDrawOnlyTheText) {
    SGLabelAtlas* label = new SGLabelAtlas();
    ASSERT_TRUE(label->initWithStringAndTexture("123", charMap(), 16, 16, '0'));
    label->autorelease();
    // Growing to five characters raises the atlas capacity to 5; shrinking afterwards keeps that
    // capacity and draws only the quads of the current text.
    label->setString("12345");
    EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 5u);
    EXPECT_EQ(label->getQuadsToDraw(), 5u);
    label->setString("12");
    EXPECT_EQ(label->getQuadsToDraw(), 2u);
    EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 5u);
    EXPECT_STREQ(label->getString(), "12");
    label->visit();
    // x 24 is the second slot, '2', so cell 2; the third slot at x 40 now stays clear.
    EXPECT_TRUE(pixelNear(at(24, 8), cellColour(2, 0), 1));
    EXPECT_TRUE(pixelNear(at(40, 8), kClear));
    label->setString("");
    // Empty text has zero width but keeps the 16-point tile height.
    EXPECT_FLOAT_EQ(label->getContentSize().width, 0.f);
    EXPECT_FLOAT_EQ(label->getContentSize().height, 16.f);
    // An empty label must issue no draw call.
    const unsigned int draws = sgDrawCallCount;
    label->visit();
    EXPECT_EQ(sgDrawCallCount, draws);
}

TEST_F(LabelAtlasTest, ColourAndOpacityActThroughTheUniform) {
    SGLabelAtlas* label = new SGLabelAtlas();
    ASSERT_TRUE(label->initWithStringAndTexture("0", charMap(), 16, 16, '0'));
    label->autorelease();
    // Not premultiplied: straight alpha blending, the colour as set.
    label->setColor(Color3B{0, 255, 255});
    label->setOpacity(128);
    EXPECT_EQ(label->getColor(), (Color3B{0, 255, 255}));
    label->visit();
    // Cell 0 is (10, 40, 255, 255); the tint zeroes red and keeps green and blue, and blending at
    // alpha 128/255 onto the clear target scales green to about 20 and blue to about 128.
    const Pixel p = at(8, 8);
    EXPECT_EQ(p[0], 0);
    EXPECT_NEAR(p[1], 40 * 128 / 255, 2);
    EXPECT_NEAR(p[2], 128, 2);
}

TEST_F(LabelAtlasTest, PremultipliedTextureStoresTheScaledColour) {
    TempFolder folder;
    ASSERT_TRUE(writeImage(folder, "map.png", 32, 16, [](int, int) { return Pixel{255, 255, 255, 255}; }));
    SGAtlasNode* node = SGAtlasNode::create(folder.file("map.png").c_str(), 16, 16, 1);
    ASSERT_NE(node, nullptr);
    // The displayed-colour check only holds for premultiplied textures, so the test skips when the
    // loader does not premultiply.
    if (!node->getTexture()->hasPremultipliedAlpha()) GTEST_SKIP() << "PNG textures here are not premultiplied";
    node->setOpacity(128);
    node->setColor(Color3B{200, 100, 50});
    EXPECT_EQ(node->getColor(), (Color3B{200, 100, 50}));
    // Each channel is scaled by opacity: 200 * 128 / 255 is about 100, 100 gives 50 and 50 gives
    // 25, while getColor keeps what was set.
    EXPECT_EQ(node->getDisplayedColor(), (Color3B{100, 50, 25}));
}

TEST_F(LabelAtlasTest, TileSizesThatGiveNoCellFailTheInit) {
    SGTexture2D* texture = makeTexture(16, 16, [](int, int) { return kRed; });
    struct Case {
        unsigned int w, h;
    };
    // Zero width, zero height, a tile wider than the 16-pixel texture and one taller than it: none
    // leaves a whole cell.
    for (const Case c : {Case{0, 16}, Case{16, 0}, Case{32, 16}, Case{16, 17}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        auto* node = new SGAtlasNode();
        EXPECT_FALSE(node->initWithTexture(texture, c.w, c.h, 1));
        node->release();
        auto* label = new SGLabelAtlas();
        EXPECT_FALSE(label->initWithStringAndTexture("00", texture, c.w, c.h, '0'));
        label->release();
    }
    // The file-path form returns null when the image cannot be loaded.
    EXPECT_EQ(SGLabelAtlas::create("0", "/nonexistent/map.png", 16, 16, '0'), nullptr);
    // 256 x 64 with 20 x 32 tiles: the remainder is ignored.
    auto* node = new SGAtlasNode();
    ASSERT_TRUE(node->initWithTexture(charMap(), 20, 32, 1));
    // 256 / 20 is 12 with 16 pixels left over, and 64 / 32 is 2.
    EXPECT_EQ(node->getItemsPerRow(), 12u);
    EXPECT_EQ(node->getItemsPerColumn(), 2u);
    node->release();
}

TEST_F(LabelAtlasTest, CharacterMapPlistReadsBesideItsImage) {
    TempFolder folder;
    ASSERT_TRUE(writeImage(folder, "digits.png", 256, 64, [](int x, int y) { return cellColour(x / 16, y / 16); }));
    // firstChar 48 is the code of '0'; all values are written as strings.
    SGDictionary* map = dict({{"version", str("1")}, {"textureFilename", str("digits.png")},
                              {"itemWidth", str("16")}, {"itemHeight", str("16")}, {"firstChar", str("48")}});
    ASSERT_TRUE(map->writeToFile(folder.file("digits.plist").c_str()));
    // '2' takes cell 2 at x 8 and '1' cell 1 at x 24.
    SGLabelAtlas* label = SGLabelAtlas::createWithPlist("21", folder.file("digits.plist").c_str());
    ASSERT_NE(label, nullptr);
    label->visit();
    EXPECT_TRUE(pixelNear(at(8, 8), cellColour(2, 0), 1));
    EXPECT_TRUE(pixelNear(at(24, 8), cellColour(1, 0), 1));

    // Missing file, missing value, wrong type, missing image: a label that draws nothing.
    SGDictionary* noHeight = dict({{"textureFilename", str("digits.png")}, {"itemWidth", str("16")},
                                   {"firstChar", str("48")}});
    ASSERT_TRUE(noHeight->writeToFile(folder.file("noheight.plist").c_str()));
    SGDictionary* wrongType = dict({{"textureFilename", strings({"digits.png"})}, {"itemWidth", str("16")},
                                    {"itemHeight", str("16")}, {"firstChar", str("48")}});
    ASSERT_TRUE(wrongType->writeToFile(folder.file("wrongtype.plist").c_str()));
    SGDictionary* noImage = dict({{"textureFilename", str("none.png")}, {"itemWidth", str("16")},
                                  {"itemHeight", str("16")}, {"firstChar", str("48")}});
    ASSERT_TRUE(noImage->writeToFile(folder.file("noimage.plist").c_str()));
    for (const char* name : {"/nonexistent/map.plist", "noheight.plist", "wrongtype.plist", "noimage.plist"}) {
        SCOPED_TRACE(name);
        // The absolute path is used as written; the other names live in the temporary folder.
        const std::string path = name[0] == '/' ? std::string(name) : folder.file(name);
        SGLabelAtlas* empty = SGLabelAtlas::createWithPlist("12", path.c_str());
        // Unlike the image-path form, the plist form still returns a label for every failure, one
        // that draws nothing even after a new string.
        ASSERT_NE(empty, nullptr);
        // Wipes the previous label's pixels so the clear check at (8, 8) tests only this one.
        clear();
        const unsigned int draws = sgDrawCallCount;
        empty->visit();
        empty->setString("345");
        empty->visit();
        EXPECT_EQ(sgDrawCallCount, draws);
        EXPECT_TRUE(pixelNear(at(8, 8), kClear));
    }
}

}  // namespace
}  // namespace sg2d::test
