// Drawing primitives in the 128 x 128 window, one point per pixel: outlines read back as lit pixels.
#include <cmath>

#include "SGActionCatmullRom.h"
#include "SGDrawingPrimitives.h"
#include "director_gl_support.h"

namespace sg2d::test {
namespace {

class PrimitivesTest : public DirectorGLTest {
protected:
    // Each test starts with white, one-pixel points and a cleared target in the 2D projection.
    void SetUp() override {
        DirectorGLTest::SetUp();
        // Nothing to prepare when the base setup skipped or failed.
        if (IsSkipped() || HasFatalFailure()) return;
        drawColor4F(1, 1, 1, 1);
        drawPointSize(1);
        clearTarget();
    }
    void clearTarget() {
        // Reapplied on every clear because a test may change the content scale between draws.
        director->setProjection(kSGDirectorProjection2D);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Some pixel of the 3 x 3 block around (x, y) has this colour (lines may fall on either side of a
    // pixel boundary).
    bool near(int x, int y, const Pixel& colour) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (pixelNear(at(x + dx, y + dy), colour)) return true;
            }
        }
        return false;
    }
    bool lit(int x, int y) { return near(x, y, Pixel{255, 255, 255, 255}); }
    int litInRow(int y) {
        int n = 0;
        // Counts pixels whose red is 255; red alone suffices because the drawing colour is white
        // on black.
        for (int x = 0; x < width(); ++x) n += at(x, y)[0] == 255 ? 1 : 0;
        return n;
    }
};

TEST_F(PrimitivesTest, FourSegmentCircleIsADiamondWithAnOptionalSpoke) {
    for (bool spoke : {false, true}) {
        SCOPED_TRACE(spoke ? "with the line to the centre" : "outline only");
        clearTarget();
        const unsigned int before = sgDrawCallCount;
        // Four segments from angle 0 put the vertices 20 pixels out at 0, 90, 180 and 270 degrees,
        // one draw call with or without the spoke.
        drawCircle(SGPoint(64, 64), 20, 0, 4, spoke);
        EXPECT_EQ(sgDrawCallCount - before, 1u);
        // (84, 64), (64, 84), (44, 64), (64, 44) and back: the edges' midpoints are lit.
        EXPECT_TRUE(lit(74, 74));
        EXPECT_TRUE(lit(54, 74));
        EXPECT_TRUE(lit(54, 54));
        EXPECT_TRUE(lit(74, 54));
        // (64, 70) lies inside the diamond, on no edge; (74, 64) is halfway along the spoke to
        // (84, 64), so it is lit only with the spoke.
        EXPECT_FALSE(lit(80, 80)) << "a circle of more segments would pass here";
        EXPECT_FALSE(lit(64, 70));
        EXPECT_EQ(lit(74, 64), spoke);
    }
    // Fewer than one segment has no step angle: nothing is drawn.
    const unsigned int before = sgDrawCallCount;
    // Zero and negative segment counts both draw nothing.
    drawCircle(SGPoint(64, 64), 20, 0, 0, false);
    drawCircle(SGPoint(64, 64), 20, 0, -3, true);
    EXPECT_EQ(sgDrawCallCount, before);
}

TEST_F(PrimitivesTest, SolidColourIsForOneCallOnly) {
    // The rectangle's red applies to its own call only; the line after it and the current colour
    // are still white.
    drawSolidRect(SGPoint(10, 10), SGPoint(30, 30), Color4F(1, 0, 0, 1));
    drawLine(SGPoint(40, 5), SGPoint(40, 60));
    EXPECT_TRUE(pixelNear(at(20, 20), kRed));
    EXPECT_TRUE(lit(40, 30)) << "the line is drawn in the drawing colour, not the rectangle's";
    EXPECT_EQ(drawCurrentColor(), Color4F(1, 1, 1, 1));

    drawColor4B(255, 0, 0, 128);
    // Bytes are divided by 255, so alpha 128 becomes 128 / 255.
    EXPECT_EQ(drawCurrentColor(), Color4F(1, 0, 0, 128 / 255.f));
}

TEST_F(PrimitivesTest, PointSizeIsInPointsAndScalesWithTheContent) {
    struct Case {
        float contentScale, size;
        int pixels;
    };
    // Point size is in points and scaled by the content factor: size 2 at scale 2 becomes 4
    // pixels, the count of lit pixels across row 64.
    for (const Case& c : {Case{1, 2, 2}, Case{2, 2, 4}, Case{1, 5, 5}}) {
        SCOPED_TRACE(c.contentScale);
        director->setContentScaleFactor(c.contentScale);
        clearTarget();
        drawPointSize(c.size);
        EXPECT_EQ(drawCurrentPointSize(), c.size * c.contentScale);
        drawPoint(SGPoint(64, 64));
        EXPECT_EQ(litInRow(64), c.pixels);
    }
    // Back to scale 1 for later tests.
    director->setContentScaleFactor(1);
}

TEST_F(PrimitivesTest, SplinesAndCurvesPassTheirPointsAndRefuseWhatHasNone) {
    SGPointArray* points = SGPointArray::create();
    for (SGPoint p : {SGPoint(20, 20), SGPoint(60, 100), SGPoint(100, 20)}) points->addControlPoint(p);
    drawCatmullRom(points, 60);
    EXPECT_TRUE(lit(60, 100));
    EXPECT_TRUE(lit(100, 20));

    clearTarget();
    drawQuadBezier(SGPoint(10, 10), SGPoint(64, 120), SGPoint(118, 10), 40);
    // At t = 0.5 the quadratic gives x = 64 and y = 0.25 * 10 + 0.5 * 120 + 0.25 * 10 = 65.
    EXPECT_TRUE(lit(64, 65)) << "the quadratic curve's top is halfway to its control point";
    drawCubicBezier(SGPoint(10, 100), SGPoint(10, 120), SGPoint(118, 120), SGPoint(118, 100), 40);
    // At t = 0.5 the cubic's weights are 1/8, 3/8, 3/8, 1/8: y = 12.5 + 45 + 45 + 12.5 = 115, x =
    // 64.
    EXPECT_TRUE(lit(64, 115));

    // Nothing to draw: no draw call, no read outside an array (AddressSanitizer watches the sanitizer run).
    SGPointArray* empty = SGPointArray::create();
    const unsigned int before = sgDrawCallCount;
    drawCardinalSpline(empty, 0.5f, 10);
    drawCatmullRom(nullptr, 10);
    // Negative segment counts, small and large, must draw nothing.
    drawCardinalSpline(points, 0.5f, -1);
    drawCardinalSpline(points, 0.5f, -1000);
    drawQuadBezier(SGPoint(0, 0), SGPoint(1, 1), SGPoint(2, 2), -5);
    drawCubicBezier(SGPoint(0, 0), SGPoint(1, 1), SGPoint(2, 2), SGPoint(3, 3), -5);
    EXPECT_EQ(sgDrawCallCount, before);
}

TEST_F(PrimitivesTest, FreeingTheProgramKeepsColourAndDrawsAgain) {
    drawColor4F(0, 1, 0, 1);
    // Freeing the shared program must keep the colour set before it, and the next line must still
    // draw, in green.
    drawPrimitivesFree();
    drawLine(SGPoint(10, 64), SGPoint(118, 64));
    EXPECT_TRUE(near(64, 64, kGreen));
}

}  // namespace
}  // namespace sg2d::test
