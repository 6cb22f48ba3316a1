// The nine-slice sprite drawn on a headless GL target: corners keep their size and colour, edges and centre
// stretch, one draw call in all; rotated sources, re-slicing and insets that do not fit.
#include <gtest/gtest.h>

#include <cmath>

#include "SGDirector.h"
#include "SGScale9Sprite.h"
#include "SGSprite.h"
#include "SGSpriteBatchNode.h"
#include "sprite_test_support.h"

namespace sg2d::extension {
namespace {

using sg2d::test::Pixel;
using sg2d::test::pixelNear;

// The 3 x 3 blocks of the 30 x 30 source, as seen upright (row 0 on top).
constexpr Pixel kBlocks[3][3] = {
    {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
    {{255, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 255, 255}},
    {{128, 0, 0, 255}, {0, 128, 0, 255}, {0, 0, 128, 255}},
};

// Integer division by 10 maps each pixel to its block, so every block is 10 x 10 and y 0 is the
// top row.
Pixel upright(int x, int y) { return kBlocks[y / 10][x / 10]; }

class Scale9Test : public sg2d::test::SpriteGLTest {
protected:
    SGTexture2D* uprightTexture() { return sg2d::test::makeTexture(30, 30, upright); }

    // A 40 x 40 sheet holding the source turned a quarter clockwise at (6, 4): the source's top-left lies at
    // the region's top-right.
    SGSpriteFrame* rotatedFrame() {
        // Sheet pixels outside the 30 x 30 region are dark grey, so sampling past the region would
        // show in the checks.
        SGTexture2D* sheet = sg2d::test::makeTexture(40, 40, [](int tx, int ty) {
            const int lx = tx - 6, ly = ty - 4;
            if (lx < 0 || ly < 0 || lx >= 30 || ly >= 30) return Pixel{40, 40, 40, 255};
            // Turns the source a quarter clockwise. For example, sheet pixel (35, 4) has lx 29 and
            // ly 0 and takes upright(0, 0), the source's top-left.
            return upright(ly, 29 - lx);
        });
        // The frame is marked rotated, with no offset and an original size of 30 x 30.
        return SGSpriteFrame::createWithTextureInPixels(sheet, SGRect(6, 4, 30, 30), true, SGPointZero,
                                                        SGSize(30, 30));
    }

    // Draws the sprite with its bottom-left at (4, 4) and returns the draw calls it took.
    unsigned int draw(SGScale9Sprite* sprite, const SGSize& size) {
        // A zero anchor at (4, 4) puts the sprite's bottom-left on pixel (4, 4), which the checks
        // in expectStretched rely on.
        sprite->setAnchorPoint(SGPointZero);
        sprite->setPosition(SGPoint(4, 4));
        sprite->setContentSize(size);
        clear();
        // The counter is reset right before visit, so only this sprite's draw calls are counted.
        sgDrawCallCount = 0;
        sprite->visit();
        return sgDrawCallCount;
    }

    // A 100 x 40 frame at (4, 4) with 10-point borders: where each block must show.
    void expectStretched(const char* what) {
        // The frame covers x 4..103 and y 4..43 with y up. Corners cover 4..13 and 94..103 across,
        // 4..13 and 34..43 up; the bottom row shows kBlocks[2], the top kBlocks[0].
        SCOPED_TRACE(what);
        // Corners: exactly 10 x 10, the next pixel inward already belongs to an edge or the centre.
        EXPECT_TRUE(pixelNear(at(4, 4), kBlocks[2][0]));
        EXPECT_TRUE(pixelNear(at(13, 13), kBlocks[2][0]));
        EXPECT_TRUE(pixelNear(at(14, 13), kBlocks[2][1]));
        EXPECT_TRUE(pixelNear(at(13, 14), kBlocks[1][0]));
        EXPECT_TRUE(pixelNear(at(103, 4), kBlocks[2][2]));
        EXPECT_TRUE(pixelNear(at(94, 13), kBlocks[2][2]));
        EXPECT_TRUE(pixelNear(at(93, 13), kBlocks[2][1]));
        EXPECT_TRUE(pixelNear(at(4, 43), kBlocks[0][0]));
        EXPECT_TRUE(pixelNear(at(13, 34), kBlocks[0][0]));
        EXPECT_TRUE(pixelNear(at(13, 33), kBlocks[1][0]));
        EXPECT_TRUE(pixelNear(at(103, 43), kBlocks[0][2]));
        EXPECT_TRUE(pixelNear(at(94, 34), kBlocks[0][2]));
        // Edges and centre stretched over the rest.
        EXPECT_TRUE(pixelNear(at(54, 40), kBlocks[0][1]));
        EXPECT_TRUE(pixelNear(at(54, 8), kBlocks[2][1]));
        EXPECT_TRUE(pixelNear(at(8, 24), kBlocks[1][0]));
        EXPECT_TRUE(pixelNear(at(100, 24), kBlocks[1][2]));
        EXPECT_TRUE(pixelNear(at(15, 15), kBlocks[1][1]));
        EXPECT_TRUE(pixelNear(at(92, 32), kBlocks[1][1]));
        // Nothing outside.
        EXPECT_TRUE(pixelNear(at(104, 24), sg2d::test::kClear));
        EXPECT_TRUE(pixelNear(at(54, 44), sg2d::test::kClear));
    }
};

TEST_F(Scale9Test, StretchesAnUprightSourceInOneDrawCall) {
    // The batch node draws all nine parts, which is where the single draw call comes from.
    SGSpriteBatchNode* batch = SGSpriteBatchNode::createWithTexture(uprightTexture(), 9);
    auto* sprite = new SGScale9Sprite();
    ASSERT_TRUE(sprite->initWithBatchNode(batch, SGRectZero, SGRectZero));
    sprite->autorelease();
    // A zero rectangle takes the whole 30 x 30 texture, and zero insets cut it in thirds.
    EXPECT_TRUE(sprite->getSourceRect().equals(SGRect(0, 0, 30, 30))) << "a zero rectangle takes the whole image";
    EXPECT_TRUE(sprite->getUsedInsets().equals(SGRect(10, 10, 10, 10))) << "zero insets cut in thirds";
    EXPECT_EQ(draw(sprite, SGSize(100, 40)), 1u);
    expectStretched("upright");
    // The centre's 10 x 10 source fills 100 - 20 = 80 by 40 - 20 = 20, so it scales 8 by 2.
    EXPECT_FLOAT_EQ(sprite->getPart(SGScale9Sprite::kCentre)->getScaleX(), 8.f);
    EXPECT_FLOAT_EQ(sprite->getPart(SGScale9Sprite::kCentre)->getScaleY(), 2.f);
}

TEST_F(Scale9Test, RotatedFrameShowsUpright) {
    SGScale9Sprite* sprite = SGScale9Sprite::createWithSpriteFrame(rotatedFrame());
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isSourceRotated());
    // The top-left region (0, 0, 10, 10) of a source at (6, 4) lands at (6 + 30 - 10, 4) in the sheet.
    const SGRect topLeft = sprite->getPart(SGScale9Sprite::kTopLeft)->getTextureRect();
    // Rotation puts the upright top-left block at the sheet region's right side: 6 + 30 - 10 = 26
    // across, 4 down.
    EXPECT_NEAR(topLeft.origin.x, 26.f, 1e-4);
    EXPECT_NEAR(topLeft.origin.y, 4.f, 1e-4);
    EXPECT_FLOAT_EQ(topLeft.size.width, 10.f);
    EXPECT_FLOAT_EQ(topLeft.size.height, 10.f);
    EXPECT_EQ(draw(sprite, SGSize(100, 40)), 1u);
    expectStretched("rotated");

    // A copy with other insets cuts the same (rotated) region of the sheet.
    SGScale9Sprite* copy = sprite->resizableCopyWithInsets(SGRect(10, 10, 10, 10));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isSourceRotated());
    EXPECT_EQ(draw(copy, SGSize(100, 40)), 1u);
    expectStretched("rotated copy");
}

TEST_F(Scale9Test, PerSideInsetsOfARotatedSourceMeanTheUprightSides) {
    SGScale9Sprite* sprite = SGScale9Sprite::createWithSpriteFrame(rotatedFrame());
    ASSERT_NE(sprite, nullptr);
    sprite->setInsetLeft(10);
    sprite->setInsetTop(10);
    sprite->setInsetRight(10);
    sprite->setInsetBottom(10);
    // Cap insets keep the left and top as the origin and the centre's width and height as the
    // size.
    EXPECT_TRUE(sprite->getCapInsets().equals(SGRect(10, 10, 10, 10)));
    sprite->setInsetLeft(4);
    sprite->setInsetBottom(2);
    // Left 4 gives a centre 30 - 4 - 10 = 16 wide, and bottom 2 gives one 30 - 10 - 2 = 18 tall.
    EXPECT_TRUE(sprite->getCapInsets().equals(SGRect(4, 10, 16, 18)));
    EXPECT_FLOAT_EQ(sprite->getPart(SGScale9Sprite::kTopLeft)->getContentSize().width, 4.f);
    EXPECT_FLOAT_EQ(sprite->getPart(SGScale9Sprite::kBottomLeft)->getContentSize().height, 2.f);
    // All four back to 0: the default thirds again.
    for (auto set : {&SGScale9Sprite::setInsetLeft, &SGScale9Sprite::setInsetTop, &SGScale9Sprite::setInsetRight,
                     &SGScale9Sprite::setInsetBottom}) {
        (sprite->*set)(0);
    }
    // With all four back at 0, the cap insets read zero while the used insets fall back to thirds.
    EXPECT_TRUE(sprite->getCapInsets().equals(SGRectZero));
    EXPECT_TRUE(sprite->getUsedInsets().equals(SGRect(10, 10, 10, 10)));
}

TEST_F(Scale9Test, InsetsOutsideTheSourceAreClampedAndAZeroCentreScalesByZero) {
    struct Case {
        const char* name;
        SGRect insets;
        SGRect used;
    };
    // Trace: width 40 from x 10 is clamped to 30 - 10 = 20. Origin 45 is clamped to 30 with width
    // 0, and y -5 to 0. A zero-width centre is kept as given.
    const Case cases[] = {
        {"wider than the source", SGRect(10, 10, 40, 40), SGRect(10, 10, 20, 20)},
        {"origin past the source", SGRect(45, -5, 10, 10), SGRect(30, 0, 0, 10)},
        {"zero-width centre", SGRect(15, 10, 0, 10), SGRect(15, 10, 0, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SGScale9Sprite* sprite = SGScale9Sprite::createWithSpriteFrameInsets(
            SGSpriteFrame::createWithTexture(uprightTexture(), SGRect(0, 0, 30, 30)), c.insets);
        ASSERT_NE(sprite, nullptr);
        EXPECT_TRUE(sprite->getUsedInsets().equals(c.used));
        for (int tag = 0; tag < 9; ++tag) {
            const SGSize size = sprite->getPart(SGScale9Sprite::PartTag(tag))->getContentSize();
            EXPECT_GE(size.width, 0.f) << tag;
            EXPECT_GE(size.height, 0.f) << tag;
        }
        EXPECT_EQ(draw(sprite, SGSize(100, 40)), 1u);
        for (int tag = 0; tag < 9; ++tag) {
            SGSprite* part = sprite->getPart(SGScale9Sprite::PartTag(tag));
            // A zero-width centre must scale by zero rather than produce an infinite or NaN scale
            // or position for any part.
            EXPECT_TRUE(std::isfinite(part->getScaleX()) && std::isfinite(part->getScaleY())) << tag;
            EXPECT_TRUE(std::isfinite(part->getPositionX()) && std::isfinite(part->getPositionY())) << tag;
        }
    }
    // Drawn with a zero-width centre: the left corner keeps its colour, nothing turns up past the right one.
    SGScale9Sprite* sprite = SGScale9Sprite::createWithSpriteFrameInsets(
        SGSpriteFrame::createWithTexture(uprightTexture(), SGRect(0, 0, 30, 30)), SGRect(15, 10, 0, 10));
    draw(sprite, SGSize(100, 40));
    // The left corner is 15 wide, so (6, 6) shows the bottom-left block.
    EXPECT_TRUE(pixelNear(at(6, 6), kBlocks[2][0]));
    // (60, 24) falls in the zero-width centre's column, between the 15-wide corners, so it stays
    // clear.
    EXPECT_TRUE(pixelNear(at(60, 24), sg2d::test::kClear));
}

TEST_F(Scale9Test, ColourAndOpacityReachThePartsAndSurviveReslicing) {
    SGScale9Sprite* empty = SGScale9Sprite::createEmpty();
    ASSERT_NE(empty, nullptr);
    empty->setOpacity(100);
    empty->setColor(Color3B(1, 2, 3));
    // Before the first slicing there are no parts, so colour and opacity set then are not kept.
    EXPECT_EQ(empty->getOpacity(), 255) << "nothing to colour before the first slicing";
    EXPECT_TRUE(empty->getColor() == sgWHITE);

    SGScale9Sprite* sprite = SGScale9Sprite::createWithSpriteFrame(
        SGSpriteFrame::createWithTexture(uprightTexture(), SGRect(0, 0, 30, 30)));
    // Colour and opacity set before resizing and re-slicing still reach all nine parts afterwards.
    sprite->setColor(Color3B(10, 20, 30));
    sprite->setOpacity(77);
    sprite->setContentSize(SGSize(60, 50));
    sprite->setCapInsets(SGRect(5, 5, 20, 20));
    EXPECT_EQ(sprite->getContentSize().width, 60.f) << "re-slicing keeps the size";
    EXPECT_EQ(sprite->getContentSize().height, 50.f);
    for (int tag = 0; tag < 9; ++tag) {
        SGSprite* part = sprite->getPart(SGScale9Sprite::PartTag(tag));
        EXPECT_TRUE(part->getColor() == Color3B(10, 20, 30)) << tag;
        EXPECT_EQ(part->getOpacity(), 77) << tag;
    }
    // The new left inset of 5 sets the top-left corner's width.
    EXPECT_FLOAT_EQ(sprite->getPart(SGScale9Sprite::kTopLeft)->getContentSize().width, 5.f);
}

TEST_F(Scale9Test, UnknownFrameNameMakesNothing) {
    // Both factories return nullptr for a frame name with no cached frame.
    EXPECT_EQ(SGScale9Sprite::createWithSpriteFrameName("no such frame"), nullptr);
    EXPECT_EQ(SGScale9Sprite::createWithSpriteFrameNameInsets("no such frame", SGRect(1, 1, 1, 1)), nullptr);
}

}  // namespace
}  // namespace sg2d::extension
