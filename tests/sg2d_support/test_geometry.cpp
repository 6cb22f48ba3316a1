/*
 * Tests the sg2d point, size, rect and affine-transform helpers with GoogleTest, each case
 * building small values, calling one group of helpers and comparing results either exactly or
 * within a tolerance. Table-driven cases for containment, string parsing and clamping loop over
 * arrays of inputs paired with expected outputs, and stream the inputs into the failure message so
 * the failing row can be identified. No test shares state with another, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "SGAffineTransform.h"
#include "SGGeometry.h"

using namespace sg2d;

namespace {
// Float approximation of pi for quarter- and half-turn angles; the 1e-6 tolerances in the angle
// tests absorb its rounding.
constexpr float kPi = 3.14159265358979f;

// Checks each of the four rect components against one tolerance, so a failure names the component
// that drifted; the 1e-5 default suits results that went through float trigonometry.
void expectRectNear(const SGRect& r, float x, float y, float w, float h, float tol = 1e-5f) {
    EXPECT_NEAR(r.origin.x, x, tol);
    EXPECT_NEAR(r.origin.y, y, tol);
    EXPECT_NEAR(r.size.width, w, tol);
    EXPECT_NEAR(r.size.height, h, tol);
}
}  // namespace

// Containment is closed on all four sides: {0,0,10,20} holds its far corner (10,20) but not
// (10.001,5). A zero-size rect holds only its origin. With origin x 5 and width -4, neither x 3
// nor x 5 counts as inside, so a negative size is not normalised into the range 1..5.
TEST(SGRectTest, ContainsPointIncludesEveryEdge) {
    struct Case {
        SGRect rect;
        SGPoint point;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0, 10, 20}, {0, 0}, true},
        {{0, 0, 10, 20}, {10, 20}, true},      // far corner
        {{0, 0, 10, 20}, {10, 5}, true},       // right edge
        {{0, 0, 10, 20}, {5, 20}, true},       // top edge
        {{0, 0, 10, 20}, {10.001f, 5}, false},
        {{0, 0, 10, 20}, {5, -0.001f}, false},
        {{3, 4, 0, 0}, {3, 4}, true},          // zero size holds only its origin
        {{3, 4, 0, 0}, {3, 4.001f}, false},
        {{5, 0, -4, 10}, {3, 5}, false},       // negative width contains nothing
        {{5, 0, -4, 10}, {5, 5}, false},
    };
    for (const Case& c : cases) {
        // The loop reports only this line on failure, so the rect and point are streamed to show
        // which row failed.
        EXPECT_EQ(c.rect.containsPoint(c.point), c.inside)
            << "rect (" << c.rect.origin.x << "," << c.rect.origin.y << "," << c.rect.size.width << ","
            << c.rect.size.height << ") point (" << c.point.x << "," << c.point.y << ")";
    }
}

// Rects that share only an edge or a single corner count as intersecting, and a 0.001 gap does
// not. The rect at y -5.5 with height 5 ends at -0.5, below the base rect.
TEST(SGRectTest, IntersectsWhenTouching) {
    const SGRect base(0, 0, 10, 10);
    EXPECT_TRUE(base.intersectsRect(SGRect(10, 0, 5, 5)));
    EXPECT_TRUE(base.intersectsRect(SGRect(10, 10, 5, 5)));  // corner
    EXPECT_FALSE(base.intersectsRect(SGRect(10.001f, 0, 5, 5)));
    EXPECT_FALSE(base.intersectsRect(SGRect(0, -5.5f, 5, 5)));
    EXPECT_TRUE(SGRect(2, 2, 1, 1).intersectsRect(base));  // fully inside
}

// Max is origin plus size (1+3=4, 2+5=7) and mid is origin plus half the size (1+1.5=2.5). A width
// difference of 0.001 is enough to make equals fail.
TEST(SGRectTest, MinMaxMid) {
    const SGRect r(1, 2, 3, 5);
    EXPECT_EQ(r.getMaxX(), 4.f);
    EXPECT_EQ(r.getMaxY(), 7.f);
    EXPECT_EQ(r.getMidX(), 2.5f);
    EXPECT_EQ(r.getMidY(), 4.5f);
    EXPECT_TRUE(r.equals(SGRect(1, 2, 3, 5.0000001f)));
    EXPECT_FALSE(r.equals(SGRect(1, 2, 3.001f, 5)));
}

TEST(SGPointTest, EqualityTolerances) {
    EXPECT_TRUE(SGPoint(0, 0).equals(SGPoint(1e-7f, 0)));
    EXPECT_FALSE(SGPoint(0, 0).equals(SGPoint(2e-7f, 0)));
    EXPECT_TRUE(SGPoint(1, 2).fuzzyEquals(SGPoint(1, 2), 0));
    EXPECT_FALSE(SGPoint(1, 2).fuzzyEquals(SGPoint(1, 2.0000002f), 0));
    EXPECT_TRUE(SGPoint(1, 2).fuzzyEquals(SGPoint(1.5f, 1.5f), 0.5f));  // bounds included
    EXPECT_FALSE(SGPoint(1, 2).fuzzyEquals(SGPoint(1.5f, 1.4f), 0.5f));
    EXPECT_TRUE(SGSize(0, 1).equals(SGSize(1e-7f, 1)));
    EXPECT_FALSE(SGSize(1, 1).equals(SGSize(1.0000001f, 1)));  // exactly one epsilon apart
}

// Negating zero gives -0.0 in both components, yet equals still treats it as equal to +0.
TEST(SGPointTest, UnaryMinusFlipsSignBits) {
    const SGPoint n = -SGPoint(0, 0);
    EXPECT_TRUE(std::signbit(n.x));
    EXPECT_TRUE(std::signbit(n.y));
    EXPECT_TRUE(n.equals(SGPoint(0, 0)));
    const SGPoint m = -SGPoint(1, -2);
    EXPECT_EQ(m.x, -1.f);
    EXPECT_EQ(m.y, 2.f);
}

// Normalising the zero vector gives (1,0) rather than NaN. getAngle is signed, +pi/2 from (1,0) to
// (0,1) and -pi/2 back, while sgPointAngle returns the unsigned angle, pi for opposite vectors.
TEST(SGPointTest, AnglesAndNormalize) {
    const SGPoint n = sgPointNormalize(SGPoint(0, 0));
    EXPECT_EQ(n.x, 1.f);
    EXPECT_EQ(n.y, 0.f);
    EXPECT_NEAR(SGPoint(1, 0).getAngle(SGPoint(0, 1)), kPi / 2, 1e-6);
    EXPECT_NEAR(SGPoint(0, 1).getAngle(SGPoint(1, 0)), -kPi / 2, 1e-6);
    EXPECT_EQ(SGPoint(1, 0).getAngle(SGPoint(2, 0)), 0.f);
    EXPECT_EQ(sgPointAngle(SGPoint(3, 4), SGPoint(6, 8)), 0.f);
    EXPECT_NEAR(sgPointAngle(SGPoint(1, 0), SGPoint(-1, 0)), kPi, 1e-6);
}

// Rounding of two unit vectors can give a scalar product a hair above 1; the angle must stay a number.
TEST(SGPointTest, AngleOfParallelVectorsIsNeverNaN) {
    // 1999 vectors of varied direction are each compared with three times themselves. ASSERT stops
    // at the first NaN so one bad input does not flood the output.
    for (int i = 1; i < 2000; ++i) {
        const SGPoint v(float(i) * 0.37f, float(i % 17) + 0.1f);
        const float angle = sgPointAngle(v, v * 3.f);
        ASSERT_FALSE(std::isnan(angle)) << "vector " << v.x << "," << v.y;
        EXPECT_LT(angle, 1e-3f);
    }
}

TEST(SGPointTest, RotateLerpClamp) {
    // Rotating about the pivot (1,1): the offset (1,0) turns a quarter to (0,1), and adding the
    // pivot back gives (1,2).
    const SGPoint r = SGPoint(2, 1).rotateByAngle(SGPoint(1, 1), kPi / 2);
    EXPECT_NEAR(r.x, 1.f, 1e-6);
    EXPECT_NEAR(r.y, 2.f, 1e-6);
    // Lerp at 0.25 moves a quarter of the way: x 0+2.5, y 10+2.5.
    const SGPoint l = sgPointLerp(SGPoint(0, 10), SGPoint(10, 20), 0.25f);
    EXPECT_FLOAT_EQ(l.x, 2.5f);
    EXPECT_FLOAT_EQ(l.y, 12.5f);
    // sgClampFloat accepts its bounds in either order: with bounds 10 and 0, -1 becomes 0 and 11
    // becomes 10.
    struct {
        float value, b1, b2, expected;
    } clamps[] = {{5, 10, 0, 5}, {-1, 10, 0, 0}, {11, 10, 0, 10}, {10, 0, 10, 10}, {0, 0, 10, 0}};
    for (auto& c : clamps) EXPECT_EQ(sgClampFloat(c.value, c.b1, c.b2), c.expected) << c.value;
    const SGPoint p = sgPointClamp(SGPoint(-5, 50), SGPoint(0, 0), SGPoint(10, 10));
    EXPECT_EQ(p.x, 0.f);
    EXPECT_EQ(p.y, 10.f);
    // A 3-4-5 triangle, so the distance is exactly 5.
    EXPECT_FLOAT_EQ(sgPointDistance(SGPoint(1, 1), SGPoint(4, 5)), 5.f);
}

// s and t are seeded with 42 and 43 so the test can see whether a failed call writes them. A
// degenerate first segment (both ends at (1,1)) returns false.
TEST(SGPointTest, LineIntersection) {
    float s = 42, t = 43;
    EXPECT_FALSE(sgPointLineIntersect(SGPoint(1, 1), SGPoint(1, 1), SGPoint(0, 0), SGPoint(1, 0), &s, &t));
    EXPECT_EQ(s, 42.f);  // left unwritten
    EXPECT_EQ(t, 43.f);

    // The diagonals of the 2x2 square cross halfway along each, so both parameters are 0.5.
    EXPECT_TRUE(sgPointLineIntersect(SGPoint(0, 0), SGPoint(2, 2), SGPoint(0, 2), SGPoint(2, 0), &s, &t));
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_TRUE(sgPointSegmentIntersect(SGPoint(0, 0), SGPoint(2, 2), SGPoint(0, 2), SGPoint(2, 0)));

    // Collinear overlap: true with undivided parameters (both 0 here).
    EXPECT_TRUE(sgPointLineIntersect(SGPoint(0, 0), SGPoint(2, 0), SGPoint(1, 0), SGPoint(3, 0), &s, &t));
    EXPECT_EQ(s, 0.f);
    EXPECT_EQ(t, 0.f);
    // Parallel, apart.
    EXPECT_FALSE(sgPointLineIntersect(SGPoint(0, 0), SGPoint(2, 0), SGPoint(0, 1), SGPoint(2, 1), &s, &t));
    // Lines meet but outside the segments.
    EXPECT_FALSE(sgPointSegmentIntersect(SGPoint(0, 0), SGPoint(1, 1), SGPoint(3, 0), SGPoint(2, 1)));

    // Diagonals of the 4x4 square meet at (2,2).
    const SGPoint hit = sgPointIntersectPoint(SGPoint(0, 0), SGPoint(4, 4), SGPoint(0, 4), SGPoint(4, 0));
    EXPECT_FLOAT_EQ(hit.x, 2.f);
    EXPECT_FLOAT_EQ(hit.y, 2.f);
    // Parallel lines give the zero point, which cannot be told apart from a real hit at the
    // origin.
    const SGPoint miss = sgPointIntersectPoint(SGPoint(0, 0), SGPoint(1, 0), SGPoint(0, 1), SGPoint(1, 1));
    EXPECT_EQ(miss.x, 0.f);
    EXPECT_EQ(miss.y, 0.f);
}

// One table drives both the point and the size parser, so they must accept exactly the same forms.
// A single {x,y} pair is found even with text or spaces around it. Any other shape (extra value,
// empty part, nested or reversed braces, missing comma) yields zero, as does nullptr.
TEST(SGParserTest, PointAndSizeForms) {
    struct Case {
        const char* text;
        float x, y;
    } cases[] = {
        {"{1,2}", 1, 2},   {"{12.5,-3}", 12.5f, -3}, {"xx{3,4}yy", 3, 4}, {"{ 5 , 6 }", 5, 6},
        {"{a,b}", 0, 0},   {"{1,2,3}", 0, 0},         {"{1,}", 0, 0},      {"{,2}", 0, 0},
        {"{}", 0, 0},      {"{{1,2}}", 0, 0},         {"1,2", 0, 0},       {"", 0, 0},
        {"}1,2{", 0, 0},   {"{1 2}", 0, 0},
    };
    for (const Case& c : cases) {
        const SGPoint p = sgPointFromString(c.text);
        EXPECT_EQ(p.x, c.x) << c.text;
        EXPECT_EQ(p.y, c.y) << c.text;
        const SGSize s = sgSizeFromString(c.text);
        EXPECT_EQ(s.width, c.x) << c.text;
        EXPECT_EQ(s.height, c.y) << c.text;
    }
    EXPECT_EQ(sgPointFromString(nullptr).x, 0.f);
}

// The rect form is a pair of pairs, {{x,y},{w,h}}. Each malformed variant yields the zero rect,
// and nullptr matches SGRectZero.
TEST(SGParserTest, RectForm) {
    struct Case {
        const char* text;
        float x, y, w, h;
    } cases[] = {
        {"{{1,2},{3,4}}", 1, 2, 3, 4},
        {"{{0,0},{64,32}}", 0, 0, 64, 32},
        {"{{-1.5, 2}, {3, 4.25}}", -1.5f, 2, 3, 4.25f},
        {"{{1,2},{3,4}", 0, 0, 0, 0},  // only two closing braces
        {"{{1,2,3},{3,4}}", 0, 0, 0, 0},
        {"{{1,2}{3,4}}", 0, 0, 0, 0},  // no comma after the point
        {"", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const SGRect r = sgRectFromString(c.text);
        EXPECT_EQ(r.origin.x, c.x) << c.text;
        EXPECT_EQ(r.origin.y, c.y) << c.text;
        EXPECT_EQ(r.size.width, c.w) << c.text;
        EXPECT_EQ(r.size.height, c.h) << c.text;
    }
    const SGRect none = sgRectFromString(nullptr);
    EXPECT_TRUE(none.equals(SGRectZero));
}

// memcmp compares raw bytes, so the identity must return each float bit for bit, including values
// as extreme as 1e30 and -1e-30, with no tolerance to hide a change.
TEST(SGAffineTransformTest, IdentityLeavesPointBitForBit) {
    const SGPoint points[] = {{0.1f, -0.3f}, {1e30f, -1e-30f}, {123.456f, 789.012f}};
    for (const SGPoint& p : points) {
        const SGPoint q = sgPointApplyAffineTransform(p, SGAffineTransformIdentity);
        EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
    }
}

// A quarter turn maps (x,y) to (-y,x): corners (10,0)→(0,10) and (0,20)→(-20,0), so the bounding
// box spans x -20..0 and y 0..10.
TEST(SGAffineTransformTest, RotatedRectBounds) {
    const SGAffineTransform rot = sgAffineTransformRotate(sgAffineTransformMakeIdentity(), kPi / 2);
    expectRectNear(sgRectApplyAffineTransform(SGRect(0, 0, 10, 20), rot), -20, 0, 20, 10);
}

// The inputs cover shear, rotation after a translation, and scale after a translation. The
// translation terms get a looser 1e-4 tolerance than the linear part.
TEST(SGAffineTransformTest, InvertThenConcatIsIdentity) {
    const SGAffineTransform transforms[] = {
        sgAffineTransformMake(2, 0.5f, -1, 3, 10, -7),
        sgAffineTransformRotate(sgAffineTransformMake(1, 0, 0, 1, 100, 50), 0.7f),
        sgAffineTransformScale(sgAffineTransformTranslate(SGAffineTransformIdentity, 3, 4), 0.5f, 4),
    };
    for (const SGAffineTransform& t : transforms) {
        const SGAffineTransform r = sgAffineTransformConcat(t, sgAffineTransformInvert(t));
        EXPECT_NEAR(r.a, 1, 1e-5);
        EXPECT_NEAR(r.b, 0, 1e-5);
        EXPECT_NEAR(r.c, 0, 1e-5);
        EXPECT_NEAR(r.d, 1, 1e-5);
        EXPECT_NEAR(r.tx, 0, 1e-4);
        EXPECT_NEAR(r.ty, 0, 1e-4);
    }
}

// The scale is 2,3 and the translation is applied inside it: (1,1)+(1,1)=(2,2) scaled gives (4,6).
// For the concat, (1,1) is first moved 5 to (6,1), then doubled to (12,2).
TEST(SGAffineTransformTest, ComposeOrder) {
    // Translate then scale: the translation acts in the transform's own space, before the scale.
    const SGAffineTransform t = sgAffineTransformTranslate(sgAffineTransformScale(SGAffineTransformIdentity, 2, 3), 1, 1);
    const SGPoint p = sgPointApplyAffineTransform(SGPoint(1, 1), t);
    EXPECT_FLOAT_EQ(p.x, 4.f);
    EXPECT_FLOAT_EQ(p.y, 6.f);
    // Concat: t1 first, then t2.
    const SGAffineTransform move = sgAffineTransformMake(1, 0, 0, 1, 5, 0);
    const SGAffineTransform dbl = sgAffineTransformMake(2, 0, 0, 2, 0, 0);
    const SGPoint q = sgPointApplyAffineTransform(SGPoint(1, 1), sgAffineTransformConcat(move, dbl));
    EXPECT_FLOAT_EQ(q.x, 12.f);
    EXPECT_FLOAT_EQ(q.y, 2.f);
    const SGSize s = sgSizeApplyAffineTransform(SGSize(1, 1), sgAffineTransformConcat(move, dbl));
    EXPECT_FLOAT_EQ(s.width, 2.f);  // no translation for sizes
    // A change of 1e-4 in tx is enough to make the transforms unequal.
    EXPECT_TRUE(sgAffineTransformEqual(move, sgAffineTransformMake(1, 0, 0, 1, 5, 0)));
    EXPECT_FALSE(sgAffineTransformEqual(move, sgAffineTransformMake(1, 0, 0, 1, 5.0001f, 0)));
}

// The determinant is 1*4-2*2=0. Invert reports no failure and instead returns non-finite entries,
// so this is the only sign that the input was singular.
TEST(SGAffineTransformTest, SingularInverseIsNotFinite) {
    const SGAffineTransform inv = sgAffineTransformInvert(sgAffineTransformMake(1, 2, 2, 4, 0, 0));
    EXPECT_FALSE(std::isfinite(inv.a));
}
