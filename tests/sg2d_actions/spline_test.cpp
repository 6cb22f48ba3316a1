// Point arrays and the cardinal-spline actions.
#include <cmath>

#include "SGActionCatmullRom.h"
#include "SGActionComposite.h"
#include "SGActionProperty.h"
#include "actions_test_support.h"

namespace sg2d::test {
namespace {

class SplineTest : public ActionsTest {};

// Builds an array holding the given points in list order; an empty list gives an empty array,
// which the cases further down use.
SGPointArray* points(std::initializer_list<SGPoint> list) {
    SGPointArray* array = SGPointArray::create();
    for (const SGPoint& p : list) array->addControlPoint(p);
    return array;
}

TEST_F(SplineTest, CardinalSplineWithTensionZeroThroughThreePoints) {
    SGNode* node = child();
    // Two seconds over three points gives two segments, so global time 0.25 times 2 segments falls
    // at local time 0.5 of segment 0.
    auto* spline = SGCardinalSplineTo::create(2, points({{0, 0}, {100, 0}, {100, 100}}), 0);
    node->setPosition(SGPointZero);
    spline->startWithTarget(node);
    // Segment 0 at local time 0.5 with the first point repeated before it: b = (-1/16, 9/16, 9/16, -1/16).
    spline->update(0.25f);
    // The weights apply to (0, 0), (0, 0), (100, 0) and (100, 100). That gives x = 9/16·100 −
    // 1/16·100 = 50 and y = −1/16·100 = −6.25, a dip below the line before the turn.
    EXPECT_FLOAT_EQ(node->getPositionX(), 50);
    EXPECT_FLOAT_EQ(node->getPositionY(), -6.25f);
    spline->update(1);
    EXPECT_FLOAT_EQ(node->getPositionX(), 100);
    EXPECT_FLOAT_EQ(node->getPositionY(), 100);
    // The free function passes through p1 at 0 and p2 at 1; tension 1 runs straight.
    const SGPoint a(1, 2), b(5, 6), c(9, 1), d(0, 0);
    // The arguments are the four points, the tension and the local time. At tension 1 and t = 0.5
    // the expected point is the midpoint of b and c: ((5 + 9)/2, (6 + 1)/2) = (7, 3.5).
    EXPECT_TRUE(sgCardinalSplineAt(a, b, c, d, 0.3f, 0).equals(b));
    EXPECT_TRUE(sgCardinalSplineAt(a, b, c, d, 0.3f, 1).equals(c));
    EXPECT_TRUE(sgCardinalSplineAt(a, b, c, d, 1, 0.5f).fuzzyEquals(SGPoint(7, 3.5f), 1e-5f));
}

TEST_F(SplineTest, CatmullRomByEndsRelativeToItsStartAndItsReverseReturns) {
    SGNode* node = child();
    node->setPosition(SGPoint(10, 10));
    auto* by = SGCatmullRomBy::create(1, points({{0, 0}, {50, 0}}));
    // The forward by ends at 10 + 50 = 60 in x, and its reverse, run next in the same sequence,
    // must bring the node back to (10, 10).
    node->runAction(SGSequence::create(by, by->reverse(), nullptr));
    frame(0);
    frame(1);
    EXPECT_FLOAT_EQ(node->getPositionX(), 60);
    EXPECT_FLOAT_EQ(node->getPositionY(), 10);
    frame(1);
    EXPECT_FLOAT_EQ(node->getPositionX(), 10);
    EXPECT_FLOAT_EQ(node->getPositionY(), 10);
}

TEST_F(SplineTest, ByReverseOfSeveralPointsRetracesThePath) {
    SGPointArray* path = points({{0, 0}, {30, 40}, {-20, 60}, {5, 5}});
    auto* by = SGCardinalSplineBy::create(1, path, 0.2f);
    auto* back = static_cast<SGCardinalSplineBy*>(by->reverse());
    ASSERT_NE(back, nullptr);
    // Relative to the forward path's end (5, 5): back through (-20, 60), (30, 40) to the start.
    const std::vector<SGPoint> expected = {{0, 0}, {-25, 55}, {25, 35}, {-5, -5}};
    ASSERT_EQ(back->getPoints()->count(), expected.size());
    for (unsigned int i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(back->getPoints()->getControlPointAtIndex(i).equals(expected[i])) << i;
    }
    auto* copy = static_cast<SGCardinalSplineBy*>(by->copy());
    EXPECT_NE(dynamic_cast<SGCardinalSplineBy*>(copy), nullptr);
    // This is pointer equality, so the copy holds the same array object as the original; the copy
    // itself is released by hand.
    EXPECT_EQ(copy->getPoints(), path) << "copies share the point array";
    copy->release();
}

TEST_F(SplineTest, PointArrayOwnsCopiesAndIndexesSafely) {
    SGPointArray* array = points({{1.5f, 2.5f}, {3, 4}});
    array->reverseInline();
    EXPECT_EQ(array->getControlPointAtIndex(0).x, 3.f);
    EXPECT_EQ(array->getControlPointAtIndex(0).y, 4.f);
    EXPECT_EQ(array->getControlPointAtIndex(1).x, 1.5f);
    EXPECT_EQ(array->getControlPointAtIndex(1).y, 2.5f);
    // Index 7 and static_cast<unsigned int>(-1), the largest unsigned value, both clamp to the
    // last point.
    EXPECT_EQ(array->getControlPointAtIndex(7).x, 1.5f) << "past the end gives the last point";
    EXPECT_EQ(array->getControlPointAtIndex(static_cast<unsigned int>(-1)).x, 1.5f);

    // With two points, replace and remove accept indices 0..1 and insert accepts 0..2, where index
    // 2 appends. The calls below leave (8, 8), (7, 7).
    EXPECT_FALSE(array->replaceControlPoint(SGPoint(9, 9), 2));
    EXPECT_FALSE(array->removeControlPointAtIndex(2));
    EXPECT_FALSE(array->insertControlPoint(SGPoint(9, 9), 3));
    EXPECT_EQ(array->count(), 2u);
    EXPECT_TRUE(array->insertControlPoint(SGPoint(7, 7), 2));
    EXPECT_TRUE(array->replaceControlPoint(SGPoint(8, 8), 0));
    EXPECT_TRUE(array->removeControlPointAtIndex(1));
    EXPECT_EQ(array->count(), 2u);
    EXPECT_EQ(array->getControlPointAtIndex(1).x, 7.f);

    auto* copy = static_cast<SGPointArray*>(array->copy());
    // Changing the source's first point after copying must leave the copy's (8, 8) alone.
    array->replaceControlPoint(SGPoint(0, 0), 0);
    EXPECT_EQ(copy->getControlPointAtIndex(0).x, 8.f) << "a copy shares no point with its source";
    copy->release();

    SGPointArray* empty = SGPointArray::create();
    EXPECT_TRUE(empty->getControlPointAtIndex(0).equals(SGPointZero));
    EXPECT_TRUE(empty->getControlPointAtIndex(static_cast<unsigned int>(-1)).equals(SGPointZero));
    EXPECT_FALSE(empty->removeControlPointAtIndex(0));
}

TEST_F(SplineTest, FewerThanTwoPointsNeverPutNotANumberIntoTheNode) {
    struct Case {
        const char* name;
        std::function<SGAction*()> make;
        SGPoint expectedEnd;
    };
    const Case cases[] = {
        {"empty to: stays", [] { return SGCardinalSplineTo::create(1, SGPointArray::create(), 0.5f); }, {3, 4}},
        {"empty by: stays", [] { return SGCatmullRomBy::create(1, SGPointArray::create()); }, {3, 4}},
        {"one point to: goes to it", [] { return SGCatmullRomTo::create(1, points({{20, 30}})); }, {20, 30}},
        {"one point by: goes by it", [] { return SGCardinalSplineBy::create(1, points({{20, 30}}), 0); }, {23, 34}},
    };
    for (const Case& c : cases) {
        SGNode* node = child();
        node->setPosition(SGPoint(3, 4));
        node->runAction(c.make());
        // Five 0.3 s passes, the first at time 0, cover 1.2 s, past the 1 s duration, so each
        // action has finished by the end check.
        for (int i = 0; i < 5; ++i) {
            frame(0.3);
            ASSERT_FALSE(std::isnan(node->getPositionX()) || std::isnan(node->getPositionY())) << c.name;
        }
        EXPECT_TRUE(node->getPosition().equals(c.expectedEnd)) << c.name;
        EXPECT_EQ(node->numberOfRunningActions(), 0u) << c.name;
    }
}

TEST_F(SplineTest, OtherMovesOfTheTargetStayInEffect) {
    SGNode* node = child();
    node->setPosition(SGPointZero);
    // Tension 1 moves straight from (0, 0) to (100, 0). Together with the upward move of 50, the
    // end (100, 50) requires the spline to keep the move's y offset rather than overwrite the
    // position.
    node->runAction(SGCardinalSplineTo::create(1, points({{0, 0}, {100, 0}}), 1));
    node->runAction(SGMoveBy::create(1, SGPoint(0, 50)));
    for (int i = 0; i < 5; ++i) frame(0.25);
    EXPECT_NEAR(node->getPositionX(), 100, 1e-4);
    EXPECT_NEAR(node->getPositionY(), 50, 1e-4);
}

}  // namespace
}  // namespace sg2d::test
