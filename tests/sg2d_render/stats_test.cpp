// The director's statistics: the built-in glyph image, and three character-atlas labels at the corner whose
// texts follow the director's counters.
#include <gtest/gtest.h>

#include <memory>

#include "SGDirector.h"
#include "SGImage.h"
#include "SGLabelAtlas.h"
#include "SGStatsDisplay.h"
#include "sprite_test_support.h"

namespace sg2d::test {
namespace {

using StatsTest = SpriteGLTest;

TEST_F(StatsTest, GlyphImageIsA256By32PngWithTwelvePixelCells) {
    const unsigned char* data = nullptr;
    unsigned int length = 0;
    SGDirector::getFPSImageData(&data, &length);
    ASSERT_NE(data, nullptr);
    ASSERT_GT(length, 8u);
    auto* image = new SGImage();
    ASSERT_TRUE(image->initWithImageData(const_cast<unsigned char*>(data), int(length)));
    EXPECT_EQ(image->getWidth(), 256);
    EXPECT_EQ(image->getHeight(), 32);
    // Every one of the twelve cells holds ink, and nothing lies past them.
    const unsigned char* pixels = image->getData();
    std::vector<int> ink(22, 0);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 256; ++x) {
            if (pixels[(y * 256 + x) * 4 + 3] != 0) ++ink[std::size_t(x / 12)];
        }
    }
    for (int cell = 0; cell < 12; ++cell) EXPECT_GT(ink[std::size_t(cell)], 6) << "cell " << cell;
    for (int cell = 12; cell < 22; ++cell) EXPECT_EQ(ink[std::size_t(cell)], 0) << "cell " << cell;
    image->release();
}

TEST_F(StatsTest, DirectorShowsItsCountersInThreeLabelsAtTheCorner) {
    SGDirector* director = SGDirector::sharedDirector();
    double now = 100.0;
    director->setClock([&now](double* seconds) {
        *seconds = now;
        return true;
    });
    director->setDisplayStats(true);
    director->createStatsLabel();
    director->calculateDeltaTime();
    for (int frame = 0; frame < 3; ++frame) {
        clear();
        now += 0.2;
        director->calculateDeltaTime();
        director->showStats();
    }
    // Three frames in 0.6 s: 5 frames a second; no frame time measured; no draw call since the last reset.
    const std::vector<std::uint8_t> shown = frame();
    director->setDisplayStats(false);
    director->setClock(&SGDirector::monotonicSeconds);
    // A fresh display: the labels (and the glyph texture they hold) leave with this test.
    director->setStatsDisplay(std::make_unique<SGLabelAtlasStatsDisplay>());

    SGLabelAtlasStatsDisplay expected;
    ASSERT_TRUE(expected.create());
    expected.setTexts("5.0", "0.000", "   0");
    EXPECT_STREQ(expected.fpsLabel()->getString(), "5.0");
    EXPECT_FLOAT_EQ(expected.spfLabel()->getPosition().y, 17.f);
    EXPECT_FLOAT_EQ(expected.drawsLabel()->getPosition().y, 34.f);
    clear();
    expected.draw();
    const std::vector<std::uint8_t> reference = frame();
    EXPECT_TRUE(shown == reference) << "the director's labels show other texts";
    // Ink in each label's row at the left edge, none far right.
    auto inkIn = [&](const std::vector<std::uint8_t>& pixels, int y0, int y1, int x0, int x1) {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) count += pixels[std::size_t((y * 128 + x) * 4 + 3)] != 0;
        }
        return count;
    };
    EXPECT_GT(inkIn(shown, 0, 17, 0, 40), 0);
    EXPECT_GT(inkIn(shown, 17, 34, 0, 60), 0);
    EXPECT_EQ(inkIn(shown, 0, 128, 70, 128), 0);
}

// The glyph image is made for one pixel a point: at content scale 2 its 12 x 32 cells still fit (the labels
// measure it in pixels) and the figures draw the same glyphs as at scale 1.
TEST_F(StatsTest, FiguresDrawAtContentScaleOneAndTwo) {
    SGDirector* director = SGDirector::sharedDirector();
    std::vector<std::vector<std::uint8_t>> frames;
    for (float scale : {1.f, 2.f}) {
        SCOPED_TRACE(scale);
        director->setContentScaleFactor(scale);
        SGLabelAtlasStatsDisplay display;
        ASSERT_TRUE(display.create()) << "the glyph tiles must fit the texture";
        display.setTexts("59.9", "0.016", "123");
        ASSERT_NE(display.fpsLabel(), nullptr);
        EXPECT_FLOAT_EQ(display.fpsLabel()->getContentSize().height, 32.f);
        clear();
        display.draw();
        frames.push_back(frame());
    }
    director->setContentScaleFactor(1.f);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0] == frames[1]) << "the same glyphs at both scales";
    int ink = 0;
    for (std::size_t i = 3; i < frames[1].size(); i += 4) ink += frames[1][i] != 0;
    EXPECT_GT(ink, 100);
}

}  // namespace
}  // namespace sg2d::test
