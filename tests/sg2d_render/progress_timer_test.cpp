// Progress timers drawn over a 32 x 32 green sprite centred at (64, 64), so the sprite covers 48..80 on both
// axes and a unit-square point (u, v) is the pixel (48 + 32u, 48 + 32v).
#include <cmath>
#include <limits>

#include "SGProgressTimer.h"
#include "SGSprite.h"
#include "director_gl_support.h"

namespace sg2d::test {
namespace {

class ProgressTimerTest : public DirectorGLTest {
protected:
    SGProgressTimer* makeTimer(SGProgressTimerType type) {
        // A flat green 32 x 32 texture, so only the green channel tells sprite from background.
        SGSprite* sprite = SGSprite::createWithTexture(makeTexture(32, 32, [](int, int) { return kGreen; }));
        SGProgressTimer* timer = keep(SGProgressTimer::create(sprite));
        timer->setType(type);
        timer->setPosition(SGPoint(64, 64));
        return timer;
    }
    // Whether the unit-square point shows the sprite.
    bool shown(double u, double v) { return at(int(48 + 32 * u), int(48 + 32 * v))[1] == 255; }
    // Checks every vertex's position and texture coordinates for NaN or infinity.
    static bool finite(const SGProgressTimer* timer) {
        for (int i = 0; i < timer->getVertexDataCount(); ++i) {
            const V2F_C4B_T2F& v = timer->getVertexData()[i];
            if (!std::isfinite(v.vertices.x) || !std::isfinite(v.vertices.y) || !std::isfinite(v.texCoords.u) ||
                !std::isfinite(v.texCoords.v)) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(ProgressTimerTest, RadialQuarterFillsTheTopRightAndFullFillsAll) {
    SGProgressTimer* timer = makeTimer(kSGProgressTimerTypeRadial);
    drawAlone(timer);
    // No vertex list exists until the percentage first changes.
    EXPECT_FALSE(shown(0.75, 0.75)) << "no geometry before the first change";

    timer->setPercentage(25);
    ASSERT_EQ(timer->getVertexDataCount(), 4);  // midpoint, top-mid, top-right corner, right-edge hit
    drawAlone(timer);
    // 25 % clockwise from top-mid covers the top-right quarter; (0.9, 0.55) is just above the
    // centre on the right edge.
    EXPECT_TRUE(shown(0.75, 0.75));
    EXPECT_TRUE(shown(0.9, 0.55));
    EXPECT_FALSE(shown(0.25, 0.75));
    EXPECT_FALSE(shown(0.25, 0.25));
    EXPECT_FALSE(shown(0.75, 0.25));

    timer->setPercentage(100);
    // Following the 25 % pattern, full progress holds the midpoint, top-mid, all four corners and
    // the end point.
    EXPECT_EQ(timer->getVertexDataCount(), 7);
    drawAlone(timer);
    // (0.45, 0.95) sits just left of top-mid, the last part swept.
    for (auto [u, v] : {std::pair{0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.9, 0.9}, {0.45, 0.95}}) {
        EXPECT_TRUE(shown(u, v)) << u << ", " << v;
    }

    // Counter-clockwise: a quarter is the top-left.
    timer->setReverseProgress(true);
    timer->setPercentage(25);
    drawAlone(timer);
    EXPECT_TRUE(shown(0.25, 0.75));
    EXPECT_FALSE(shown(0.75, 0.75));
}

TEST_F(ProgressTimerTest, RadialVertexCountIsAlwaysBuiltFromAHitOrTheStart) {
    struct Case {
        const char* name;
        SGPoint midpoint;
        float percentage;
        int count;
    };
    // NaN is expected to clamp to 0 %, like negative values.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"25 % around the centre", SGPoint(0.5f, 0.5f), 25.f, 4},
        {"60 % passes two corners", SGPoint(0.5f, 0.5f), 60.f, 5},
        {"80 % passes three corners", SGPoint(0.5f, 0.5f), 80.f, 6},
        {"150 % is 100 %", SGPoint(0.5f, 0.5f), 150.f, 7},
        {"-5 % is 0 %", SGPoint(0.5f, 0.5f), -5.f, 3},
        {"not a number is 0 %", SGPoint(0.5f, 0.5f), nan, 3},
        // The ray's start is top-mid itself: no edge is ever hit.
        {"midpoint on the top edge", SGPoint(0.5f, 1.f), 30.f, 3},
        {"midpoint in the top-right corner", SGPoint(1.f, 1.f), 30.f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SGProgressTimer* timer = makeTimer(kSGProgressTimerTypeRadial);
        timer->setMidpoint(c.midpoint);
        // Setting 50 first makes each case's percentage a change, so a list is always built before
        // the count is checked.
        timer->setPercentage(50);
        timer->setPercentage(c.percentage);
        EXPECT_EQ(timer->getVertexDataCount(), c.count);
        EXPECT_TRUE(finite(timer));
        // The stored percentage is clamped to 0..100.
        EXPECT_GE(timer->getPercentage(), 0.f);
        EXPECT_LE(timer->getPercentage(), 100.f);
    }
}

TEST_F(ProgressTimerTest, NewMidpointRebuildsTheWholeRadialList) {
    SGProgressTimer* timer = makeTimer(kSGProgressTimerTypeRadial);
    timer->setPercentage(25);
    ASSERT_EQ(timer->getVertexDataCount(), 4);
    // Still four vertices around (0.5, 0.25): the hit stays on the right edge.
    timer->setMidpoint(SGPoint(0.5f, 0.25f));
    ASSERT_EQ(timer->getVertexDataCount(), 4);
    // The list's first vertex is the new midpoint converted to sprite coordinates.
    const Vertex2F centre = timer->vertexFromAlphaPoint(SGPoint(0.5f, 0.25f));
    EXPECT_FLOAT_EQ(timer->getVertexData()[0].vertices.x, centre.x);
    EXPECT_FLOAT_EQ(timer->getVertexData()[0].vertices.y, centre.y);
    drawAlone(timer);
    // (0.75, 0.4) lies between the new centre's height 0.25 and the old one's 0.5; (0.75, 0.15) is
    // below the new centre and stays uncovered.
    EXPECT_TRUE(shown(0.75, 0.4)) << "between the old and the new centre's height";
    EXPECT_FALSE(shown(0.75, 0.15));

    EXPECT_EQ(timer->getMidpoint().x, 0.5f);
    // The midpoint is clamped into the unit square: (2, -1) becomes (1, 0).
    timer->setMidpoint(SGPoint(2, -1));
    EXPECT_EQ(timer->getMidpoint().x, 1.f);
    EXPECT_EQ(timer->getMidpoint().y, 0.f);
}

TEST_F(ProgressTimerTest, BarsGrowFromTheirMidpointAndReversedShowTheComplement) {
    struct Case {
        const char* name;
        SGPoint midpoint, rate;
        float percentage;
        bool reversed;
        std::vector<std::pair<double, double>> in, out;
    };
    // With rate (1, 0) a bar spans the full height and grows across from the midpoint: 50 % about
    // x 0 covers -0.25..0.25, shifted in to 0..0.5; the vertical case from y 0 with rate (0, 1)
    // fills 0..0.25 of the height, full width.
    const Case cases[] = {
        {"left half at full height", SGPoint(0, 0.5f), SGPoint(1, 0), 50, false, {{0.25, 0.05}, {0.45, 0.95}},
         {{0.55, 0.5}, {0.9, 0.5}}},
        // 0.85 .. 1.15 shifted back to 0.7 .. 1.0.
        {"right 30 percent", SGPoint(1, 0.5f), SGPoint(1, 0), 30, false, {{0.75, 0.05}, {0.95, 0.95}},
         {{0.65, 0.5}, {0.2, 0.5}}},
        {"reversed: the left 70 percent", SGPoint(1, 0.5f), SGPoint(1, 0), 30, true, {{0.65, 0.5}, {0.05, 0.95}},
         {{0.75, 0.5}, {0.95, 0.05}}},
        {"vertical from the bottom", SGPoint(0.5f, 0), SGPoint(0, 1), 25, false, {{0.5, 0.2}}, {{0.5, 0.3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SGProgressTimer* timer = makeTimer(kSGProgressTimerTypeBar);
        timer->setMidpoint(c.midpoint);
        timer->setBarChangeRate(c.rate);
        timer->setReverseProgress(c.reversed);
        timer->setPercentage(c.percentage);
        // A reversed bar shows the complement as two quads of four vertices, drawn in two calls.
        EXPECT_EQ(timer->getVertexDataCount(), c.reversed ? 8 : 4);
        const unsigned int before = sgDrawCallCount;
        drawAlone(timer);
        EXPECT_EQ(sgDrawCallCount - before, c.reversed ? 2u : 1u);
        for (auto [u, v] : c.in) EXPECT_TRUE(shown(u, v)) << u << ", " << v;
        for (auto [u, v] : c.out) EXPECT_FALSE(shown(u, v)) << u << ", " << v;
    }
}

TEST_F(ProgressTimerTest, ColourChangesRecolourTheListInPlace) {
    SGProgressTimer* timer = makeTimer(kSGProgressTimerTypeBar);
    timer->setPercentage(100);
    // The list's address is kept to show that colour changes reuse it.
    const V2F_C4B_T2F* list = timer->getVertexData();
    timer->setColor(Color3B{255, 0, 0});
    timer->setOpacity(128);
    EXPECT_EQ(timer->getVertexData(), list) << "recoloured, not rebuilt";
    for (int i = 0; i < timer->getVertexDataCount(); ++i) {
        // Every vertex carries the new colour with the opacity as alpha.
        EXPECT_EQ(list[i].colors, Color4B(255, 0, 0, 128));
    }
    EXPECT_EQ(timer->getColor(), (Color3B{255, 0, 0}));
    EXPECT_EQ(timer->getOpacity(), 128);
}

}  // namespace
}  // namespace sg2d::test
