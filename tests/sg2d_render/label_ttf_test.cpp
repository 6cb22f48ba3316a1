// System-font labels: the fill colour in the pixels, rendering only on change, scaled sizes, the box and its
// alignment, and empty texts.
#include <gtest/gtest.h>

#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "sprite_test_support.h"

namespace sg2d::test {
namespace {

using LabelTTFTest = SpriteGLTest;
constexpr const char* kFont = "DejaVu Sans";

// Columns of the target holding any opaque-ish pixel, as [first, last]; (-1, -1) when none.
std::pair<int, int> litColumns(const std::vector<std::uint8_t>& pixels, int width) {
    // Pixels are RGBA in rows, so pixel i / 4 modulo the width is the column: at width 128, byte
    // 1032 is pixel 258, column 2; pixels under alpha 128 are ignored.
    int first = -1, last = -1;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i + 3] < 128) continue;
        const int x = int((i / 4) % std::size_t(width));
        if (first < 0 || x < first) first = x;
        if (x > last) last = x;
    }
    return {first, last};
}

TEST_F(LabelTTFTest, FillColourShowsInThePixels) {
    SGLabelTTF* label = SGLabelTTF::create("HH", kFont, 24);
    ASSERT_NE(label, nullptr);
    label->setFontFillColor(Color3B{255, 0, 0}, true);
    label->setAnchorPoint(SGPoint(0, 0));
    label->setPosition(SGPoint(4, 4));
    label->visit();
    int red = 0, other = 0;
    const std::vector<std::uint8_t> pixels = frame();
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Only near-opaque pixels count, so antialiased edges neither help nor break the check;
        // any such pixel with green or blue above 60 counts as another colour.
        if (pixels[i + 3] < 200) continue;
        if (pixels[i] > 200 && pixels[i + 1] < 60 && pixels[i + 2] < 60) {
            ++red;
        } else if (pixels[i + 1] > 60 || pixels[i + 2] > 60) {
            ++other;
        }
    }
    EXPECT_GT(red, 20);
    EXPECT_EQ(other, 0);
}

TEST_F(LabelTTFTest, UnchangedSettingsRenderNothing) {
    SGLabelTTF* label = SGLabelTTF::create("", kFont, 20);
    ASSERT_NE(label, nullptr);
    // Empty text renders nothing and has a zero size.
    EXPECT_EQ(label->renderCount(), 0u);
    EXPECT_FLOAT_EQ(label->getContentSize().width, 0.f);
    EXPECT_FLOAT_EQ(label->getContentSize().height, 0.f);
    label->setFontSize(30);  // stored, not rendered while the text is empty
    EXPECT_EQ(label->renderCount(), 0u);
    label->setString("Score");
    // The first non-empty text renders once, at the size stored while empty.
    EXPECT_EQ(label->renderCount(), 1u);
    SGTexture2D* texture = label->getTexture();
    // Setting the same text, size, font and alignment again must not render, and the texture stays
    // the same object.
    label->setString("Score");
    label->setFontSize(30);
    label->setFontName(kFont);
    label->setHorizontalAlignment(kTextAlignmentCenter);
    EXPECT_EQ(label->renderCount(), 1u);
    EXPECT_EQ(label->getTexture(), texture);
    EXPECT_GT(label->getContentSize().height, 20.f) << "rendered at the size set while empty";
    label->setString("");
    EXPECT_FLOAT_EQ(label->getContentSize().width, 0.f);
}

TEST_F(LabelTTFTest, ContentScaleTwoRendersAtDoubleSize) {
    SGDirector* director = SGDirector::sharedDirector();
    const float before = director->getContentScaleFactor();
    director->setContentScaleFactor(2.f);
    SGLabelTTF* label = SGLabelTTF::create("Hi", kFont, 15.5f);
    // 15.5 points at content scale 2 asks for 31 pixels, while the stored definition keeps 15; at
    // scale 1 the same label asks for 15.
    EXPECT_EQ(label->prepareTextDefinition(true).m_fontSize, 31);
    EXPECT_EQ(label->getTextDefinition().m_fontSize, 15);
    const SGSize points = label->getContentSize();
    const SGSize pixels = label->getTexture()->getContentSizeInPixels();
    // Restored before the checks so a failure does not leave scale 2 for later tests.
    director->setContentScaleFactor(before);
    EXPECT_FLOAT_EQ(points.width * 2.f, pixels.width);
    EXPECT_EQ(SGLabelTTF::create("Hi", kFont, 15.5f)->prepareTextDefinition(true).m_fontSize, 15);
}

TEST_F(LabelTTFTest, DimensionsAndAlignmentPlaceTheText) {
    std::pair<int, int> columns[3];
    const TextAlignment alignments[3] = {kTextAlignmentLeft, kTextAlignmentCenter, kTextAlignmentRight};
    for (int i = 0; i < 3; ++i) {
        clear();
        // The box is 100 wide at x 10, so columns 10 to 110; left text must end before 30, centred
        // text lie within 45..75 around column 60, right text start after 90.
        SGLabelTTF* label = SGLabelTTF::createWithDimensions("I", kFont, SGSize(100, 40), alignments[i], 20);
        ASSERT_NE(label, nullptr);
        // The content width is the box width, whatever the text's own width.
        EXPECT_FLOAT_EQ(label->getContentSize().width, 100.f);
        label->setAnchorPoint(SGPoint(0, 0));
        label->setPosition(SGPoint(10, 10));
        label->visit();
        columns[i] = litColumns(frame(), target().width());
        ASSERT_GE(columns[i].first, 0);
    }
    EXPECT_LT(columns[0].second, 30);
    EXPECT_GT(columns[1].first, 45);
    EXPECT_LT(columns[1].second, 75);
    EXPECT_GT(columns[2].first, 90);
}

TEST_F(LabelTTFTest, ShadowSurvivesADefinitionWithoutOne) {
    SGLabelTTF* label = SGLabelTTF::create("A", kFont, 20);
    label->enableShadow(SGSize(2, -2), 0.5f, 1.f, true);
    FontDefinition definition = label->getTextDefinition();
    definition.m_shadow.m_shadowEnabled = false;
    // A definition with the shadow off is expected to leave the label's enabled shadow in place.
    label->setTextDefinition(&definition);
    EXPECT_TRUE(label->getTextDefinition().m_shadow.m_shadowEnabled);
    // createDefault aligns left, while create without dimensions is expected to centre.
    EXPECT_EQ(SGLabelTTF::createDefault()->getHorizontalAlignment(), kTextAlignmentLeft);
    EXPECT_EQ(label->getHorizontalAlignment(), kTextAlignmentCenter);
}

}  // namespace
}  // namespace sg2d::test
