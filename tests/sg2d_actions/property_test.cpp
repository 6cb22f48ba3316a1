// Property actions against known values: angles, skews, stacking moves, jumps, scales, fades, tints, blinks.
#include <cmath>

#include "SGActionComposite.h"
#include "SGActionEase.h"
#include "SGActionProperty.h"
#include "actions_test_support.h"

namespace sg2d::test {
namespace {

// Adds nothing to ActionsTest; the tests below rely on its scene, child() and frame() members as
// they come.
class PropertyTest : public ActionsTest {};

// Starts the action on a fresh colour node and compares one node property at chosen normalised times.
TEST_F(PropertyTest, ValuesAtNormalisedTimes) {
    using Read = std::function<float(SGNodeRGBA*)>;
    const Read rotation = [](SGNodeRGBA* n) { return n->getRotationX(); };
    const Read skewX = [](SGNodeRGBA* n) { return n->getSkewX(); };
    const Read skewY = [](SGNodeRGBA* n) { return n->getSkewY(); };
    const Read x = [](SGNodeRGBA* n) { return n->getPositionX(); };
    const Read y = [](SGNodeRGBA* n) { return n->getPositionY(); };
    const Read scale = [](SGNodeRGBA* n) { return n->getScaleX(); };
    // Opacity and the red channel are bytes, so they are widened to float. Every case can then
    // share one EXPECT_NEAR with a 1e-3 tolerance, which still catches a truncation such as 127
    // against 127.5.
    const Read opacity = [](SGNodeRGBA* n) { return static_cast<float>(n->getOpacity()); };
    const Read red = [](SGNodeRGBA* n) { return static_cast<float>(n->getColor().r); };
    // setup may be null, and the fade-in and fade-out cases leave the node as created. make builds
    // a fresh action for each case. The expected pairs are applied in order to one started action,
    // so a later pair sees the node as the earlier updates left it.
    struct Case {
        const char* name;
        std::function<void(SGNodeRGBA*)> setup;
        std::function<SGFiniteTimeAction*()> make;
        Read read;
        // Values between the ends are linear in t. Scale by 2 from 1.5 gives 1.5 + 1.5·0.5 = 2.25
        // at 0.5, and fade to 255 from 55 gives 155. Tint by +100 on red 200 gives 250 at 0.5 and
        // 300 at the end, held in a byte as 300 − 256 = 44. Fade in driven to t = 2 or t = −1
        // expects the low bytes of 510 and −255, which are 254 and 1.
        std::vector<std::pair<float, float>> expected;  // (t, value)
    };
    // Rotate to 10 from 350 expects the 10 − 350 = −340 difference taken as +20, so 360 at 0.5 and
    // 370 at the end. Skew x 200 starts at 200 − 180 = 20, while skew y keeps 200 and expects its
    // −200 difference as +160, giving 280 at 0.5. Skew by from 190 starts at 10 and adds 30. Three
    // jumps in one second take a third each: the node is on the ground at thirds and 50 above y 7
    // at 1/6, 1/2 and 5/6, while x runs 5 + 300·t.
    const Case cases[] = {
        {"rotate to 10 from 350 turns +20 and ends at 370", [](SGNodeRGBA* n) { n->setRotation(350); },
         [] { return SGRotateTo::create(1, 10); }, rotation, {{0, 350}, {0.5f, 360}, {1, 370}}},
        {"rotate to 10 from -350 does not turn", [](SGNodeRGBA* n) { n->setRotation(-350); },
         [] { return SGRotateTo::create(1, 10); }, rotation, {{0.5f, -350}, {1, -350}}},
        {"rotate to from 720 starts at the reduced 0", [](SGNodeRGBA* n) { n->setRotation(720); },
         [] { return SGRotateTo::create(1, 90); }, rotation, {{0, 0}, {1, 90}}},
        {"skew x 200 is reduced modulo 180", [](SGNodeRGBA* n) { n->setSkewX(200); },
         [] { return SGSkewTo::create(1, 0, 0); }, skewX, {{0, 20}, {1, 0}}},
        {"skew y 200 stays and its difference wraps", [](SGNodeRGBA* n) { n->setSkewY(200); },
         [] { return SGSkewTo::create(1, 0, 0); }, skewY, {{0, 200}, {0.5f, 280}, {1, 360}}},
        {"skew by adds to the reduced start", [](SGNodeRGBA* n) { n->setSkewX(190); },
         [] { return SGSkewBy::create(1, 30, 0); }, skewX, {{0, 10}, {1, 40}}},
        {"jump by: on the ground at thirds", [](SGNodeRGBA* n) { n->setPosition(SGPoint(5, 7)); },
         [] { return SGJumpBy::create(1, SGPoint(300, 0), 50, 3); }, y,
         {{0, 7}, {1.f / 3, 7}, {2.f / 3, 7}, {1, 7}}},
        {"jump by: peaks half-way through each jump", [](SGNodeRGBA* n) { n->setPosition(SGPoint(5, 7)); },
         [] { return SGJumpBy::create(1, SGPoint(300, 0), 50, 3); }, y, {{1.f / 6, 57}, {0.5f, 57}, {5.f / 6, 57}}},
        {"jump by moves linearly in x", [](SGNodeRGBA* n) { n->setPosition(SGPoint(5, 7)); },
         [] { return SGJumpBy::create(1, SGPoint(300, 0), 50, 3); }, x, {{0.5f, 155}, {1, 305}}},
        {"scale by 2 from 1.5 ends at 3", [](SGNodeRGBA* n) { n->setScale(1.5f); },
         [] { return SGScaleBy::create(1, 2); }, scale, {{0.5f, 2.25f}, {1, 3}}},
        {"scale by reversed halves", [](SGNodeRGBA* n) { n->setScale(3); },
         [] { return SGScaleBy::create(1, 2)->reverse(); }, scale, {{1, 1.5f}}},
        {"scale to", [](SGNodeRGBA* n) { n->setScale(1); }, [] { return SGScaleTo::create(1, 3); }, scale,
         {{0.25f, 1.5f}, {1, 3}}},
        {"fade in truncates 127.5", nullptr, [] { return SGFadeIn::create(1); }, opacity,
         {{0, 0}, {0.5f, 127}, {1, 255}}},
        {"fade out", nullptr, [] { return SGFadeOut::create(1); }, opacity, {{0, 255}, {0.5f, 127}, {1, 0}}},
        {"fade to from 55", [](SGNodeRGBA* n) { n->setOpacity(55); }, [] { return SGFadeTo::create(1, 255); },
         opacity, {{0, 55}, {0.5f, 155}, {1, 255}}},
        {"fade in driven past the end keeps the low byte", nullptr, [] { return SGFadeIn::create(1); }, opacity,
         {{2, static_cast<float>(510 & 0xFF)}, {-1, static_cast<float>(-255 & 0xFF)}}},
        {"tint by +100 on 200 wraps to 44", [](SGNodeRGBA* n) { n->setColor(Color3B(200, 0, 0)); },
         [] { return SGTintBy::create(1, 100, 0, 0); }, red, {{0.5f, 250}, {1, 44}}},
        {"tint to", [](SGNodeRGBA* n) { n->setColor(Color3B(200, 0, 0)); },
         [] { return SGTintTo::create(1, 100, 0, 0); }, red, {{0.5f, 150}, {1, 100}}},
        {"move to reversed before it ever started moves by nothing",
         [](SGNodeRGBA* n) { n->setPosition(SGPoint(5, 7)); },
         [] { return SGMoveTo::create(1, SGPoint(100, 100))->reverse(); }, x, {{0.5f, 5}, {1, 5}}},
        {"bezier to reversed before it ever started moves by nothing",
         [](SGNodeRGBA* n) { n->setPosition(SGPoint(5, 7)); },
         [] {
             BezierConfig c{SGPoint(100, 0), SGPoint(20, 80), SGPoint(80, 80)};
             return SGBezierTo::create(1, c)->reverse();
         },
         y, {{0.5f, 7}, {1, 7}}},
        {"bezier by follows the cubic from the start", [](SGNodeRGBA* n) { n->setPosition(SGPoint(5, 7)); },
         [] {
             // Relative to the start, the cubic at t = 0.5 weighs each control by 3/8 and the end
             // by 1/8: 3/8·80 + 3/8·80 + 1/8·0 = 60. That value only fits if (100, 0) is the end
             // point, whose y of 0 brings the node back to 7 at t = 1.
             BezierConfig c{SGPoint(100, 0), SGPoint(20, 80), SGPoint(80, 80)};
             return SGBezierBy::create(1, c);
         },
         y, {{0.5f, 7 + 60}, {1, 7}}},
    };
    // Each case gets a new colour node in the scene and drives its action by calling update
    // directly. The times therefore need not be in order or inside 0..1, and no frame timing
    // enters. stop ends the action before the next case.
    for (const Case& c : cases) {
        SGNodeRGBA* node = SGNodeRGBA::create();
        scene->addChild(node);
        if (c.setup) c.setup(node);
        SGFiniteTimeAction* action = c.make();
        ASSERT_NE(action, nullptr) << c.name;
        action->startWithTarget(node);
        for (auto [t, value] : c.expected) {
            action->update(t);
            EXPECT_NEAR(c.read(node), value, 1e-3) << c.name << " at t = " << t;
        }
        action->stop();
    }
}

// Both move-bys run at once, and the expected sum (110, 70) requires each to add its own progress
// to wherever the other left the node, rather than set a position from its own start.
TEST_F(PropertyTest, TwoMovesOnOneNodeAddUp) {
    SGNode* node = child();
    node->setPosition(SGPoint(10, 20));
    node->runAction(SGMoveBy::create(1, SGPoint(100, 0)));
    node->runAction(SGMoveBy::create(1, SGPoint(0, 50)));
    // The first pass steps the moves at time 0 and the next four 0.25 s passes bring them to 1 s;
    // the sixth finds nothing left to do.
    for (int i = 0; i < 6; ++i) frame(0.25);
    EXPECT_FLOAT_EQ(node->getPositionX(), 110);
    EXPECT_FLOAT_EQ(node->getPositionY(), 70);
}

TEST_F(PropertyTest, ToActionsReachTheirValueOnEveryRun) {
    SGNode* node = child();
    auto* jump = SGJumpTo::create(1, SGPoint(50, 0), 10, 1);
    // The same action object runs twice, so it is retained to stay alive between runs and released
    // at the end. The second run starts from x 7 instead of 0, so reaching 50 again means the
    // distance comes from each run's own start.
    jump->retain();
    for (int run = 0; run < 2; ++run) {
        node->setPosition(SGPoint(run * 7.f, 0));
        node->runAction(jump);
        frame(0);
        frame(1);
        EXPECT_FLOAT_EQ(node->getPositionX(), 50) << "run " << run;
    }
    jump->release();
}

TEST_F(PropertyTest, BlinkTogglesEveryTenthStartingInvisibleAndRestoresVisibilityAtTheEnd) {
    SGNode* node = child();
    node->runAction(SGBlink::create(1, 5));
    // Five blinks in one second give 0.2 s slices. frame(0) takes the first step at time 0, and
    // this delta puts the first sample in the middle of the first 0.05 s window.
    frame(0);
    frame(0.025);
    std::string seen(1, node->isVisible() ? 'V' : '-');
    // Samples in the middle of each 0.05 s: invisible in the first half of every 0.2 s slice.
    for (int i = 1; i < 20; ++i) {
        frame(0.05);
        seen += node->isVisible() ? 'V' : '-';
    }
    // Each 0.2 s slice holds four samples, the first two in its invisible half, so the pattern is
    // --VV five times.
    EXPECT_EQ(seen, "--VV--VV--VV--VV--VV");
    // This pass takes elapsed time from 0.975 to 1.025, which ends the blink.
    frame(0.05);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    EXPECT_TRUE(node->isVisible());

    node->setVisible(false);
    // One blink of 0.2 s on a hidden node. At 0.15 s it is in the visible second half of its only
    // slice, and another 0.15 s ends it.
    node->runAction(SGBlink::create(0.2f, 1));
    frame(0);
    frame(0.15);
    EXPECT_TRUE(node->isVisible()) << "the blink should show the hidden node in the second half of its slice";
    frame(0.15);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    EXPECT_FALSE(node->isVisible()) << "the visibility at start is back after the stop";
}

TEST_F(PropertyTest, OpacityActionsLeaveNodesWithoutColourAlone) {
    SGNode* plain = child();
    // Unlike the SGNodeRGBA nodes used elsewhere, this is a plain SGNode. The sequence lasts 0.2
    // s, and four 0.1 s passes, the first at time 0, are enough for it to finish and leave the
    // node.
    plain->runAction(SGSequence::create(SGFadeOut::create(0.1f), SGTintBy::create(0.1f, 10, 10, 10), nullptr));
    for (int i = 0; i < 4; ++i) frame(0.1);
    EXPECT_EQ(plain->numberOfRunningActions(), 0u);
}

TEST_F(PropertyTest, ReversesAndCopiesKeepTheirArguments) {
    SGNode* node = child();
    node->setPosition(SGPoint(0, 0));
    auto* move = SGMoveBy::create(2, SGPoint(30, -40));
    move->setTag(3);
    // The test owns what copy() returns, so it autoreleases it; the copy must keep its source's
    // tag and duration.
    auto* copy = static_cast<SGMoveBy*>(move->copy());
    copy->autorelease();
    EXPECT_EQ(copy->getTag(), 3);
    EXPECT_FLOAT_EQ(copy->getDuration(), 2);
    // The sequence runs the copy forward for 2 s and then the original's reverse for 2 s. The node
    // goes out to (30, −40) and comes back to the origin, checked after each half.
    auto* back = move->reverse();
    node->runAction(SGSequence::create(copy, back, nullptr));
    frame(0);
    frame(2);
    EXPECT_FLOAT_EQ(node->getPositionX(), 30);
    EXPECT_FLOAT_EQ(node->getPositionY(), -40);
    frame(2);
    EXPECT_NEAR(node->getPositionX(), 0, 1e-4);
    EXPECT_NEAR(node->getPositionY(), 0, 1e-4);
    // These to-actions have no reverse and return null.
    EXPECT_EQ(SGRotateTo::create(1, 5)->reverse(), nullptr);
    EXPECT_EQ(SGFadeTo::create(1, 5)->reverse(), nullptr);
}

// What a node shows of the by-actions: position, skews, rotation and scales.
std::vector<float> pose(SGNode* n) {
    // This index order is the property number k printed by the retrace test: 0 and 1 are position,
    // 2 and 3 skew, 4 and 5 rotation, 6 and 7 scale.
    return {n->getPositionX(), n->getPositionY(), n->getSkewX(), n->getSkewY(), n->getRotationX(),
            n->getRotationY(), n->getScaleX(), n->getScaleY()};
}

// A reverse run from where its forward run ended retraces the forward path backwards: at time t it shows
// what the forward run showed at 1 - t, in every property.
TEST_F(PropertyTest, ReversesRetraceTheForwardPath) {
    // The two controls lie on opposite sides of the chord, at y 90 and −30, so the retraced path
    // bends both ways.
    const BezierConfig curve{SGPoint(100, 40), SGPoint(10, 90), SGPoint(120, -30)};
    const std::vector<std::pair<const char*, std::function<SGFiniteTimeAction*()>>> cases = {
        {"move by", [] { return SGMoveBy::create(1, SGPoint(30, -40)); }},
        {"rotate by", [] { return SGRotateBy::create(1, 30, -70); }},
        {"skew by, both axes", [] { return SGSkewBy::create(1, 30, -20); }},
        {"scale by", [] { return SGScaleBy::create(1, 2, 0.5f); }},
        {"bezier by, controls of different sides", [curve] { return SGBezierBy::create(1, curve); }},
        {"jump by, three jumps", [] { return SGJumpBy::create(1, SGPoint(90, 30), 50, 3); }},
        {"sequence of two moves", [] {
             return SGSequence::create(SGMoveBy::create(0.5f, SGPoint(100, 0)), SGMoveBy::create(0.5f, SGPoint(0, 60)),
                                       nullptr);
         }},
        {"sequence of three (nested pairs)", [] {
             return SGSequence::create(SGMoveBy::create(0.25f, SGPoint(100, 0)), SGSkewBy::create(0.5f, 0, 40),
                                       SGMoveBy::create(0.25f, SGPoint(0, 60)), nullptr);
         }},
        {"spawn of move and skew", [] {
             return SGSpawn::create(SGMoveBy::create(1, SGPoint(100, 0)), SGSkewBy::create(0.5f, 20, 0), nullptr);
         }},
        {"bounce in", [] { return SGEaseBounceIn::create(SGMoveBy::create(1, SGPoint(100, 50))); }},
        {"bounce out", [] { return SGEaseBounceOut::create(SGMoveBy::create(1, SGPoint(100, 50))); }},
        {"sine in", [] { return SGEaseSineIn::create(SGMoveBy::create(1, SGPoint(100, 50))); }},
        {"back in", [] { return SGEaseBackIn::create(SGMoveBy::create(1, SGPoint(100, 50))); }},
    };
    // Twelve steps give 13 samples at i/12. The backward sample at i/12 is compared with forward
    // sample 12 − i.
    constexpr int kSteps = 12;
    for (const auto& [name, make] : cases) {
        SGNodeRGBA* node = SGNodeRGBA::create();
        scene->addChild(node);
        // A non-zero start and a scale of 1.5 let by-actions show errors that an origin or a unit
        // scale would hide, such as adding where they should multiply.
        node->setPosition(SGPoint(5, 7));
        node->setScale(1.5f);
        SGFiniteTimeAction* forward = make();
        ASSERT_NE(forward, nullptr) << name;
        // The reverse is built before the forward run starts, so it can depend only on the
        // action's arguments.
        SGFiniteTimeAction* backward = forward->reverse();
        ASSERT_NE(backward, nullptr) << name;
        std::vector<std::vector<float>> path;
        forward->startWithTarget(node);
        for (int i = 0; i <= kSteps; ++i) {
            forward->update(float(i) / kSteps);
            path.push_back(pose(node));
        }
        forward->stop();
        // The backward run starts where the forward run left the node at t = 1, so its t = 0 must
        // match path[12].
        backward->startWithTarget(node);
        for (int i = 0; i <= kSteps; ++i) {
            backward->update(float(i) / kSteps);
            const std::vector<float> seen = pose(node);
            const std::vector<float>& expected = path[std::size_t(kSteps - i)];
            for (std::size_t k = 0; k < seen.size(); ++k) {
                EXPECT_NEAR(seen[k], expected[k], 1e-3) << name << ", property " << k << " at t = " << i << "/" << kSteps;
            }
        }
        backward->stop();
    }
}

// Reverses whose factor is a reciprocal: a factor that cannot be undone must not make a node non-finite.
TEST_F(PropertyTest, ReversesOfUndoableFactorsKeepTheNodeFinite) {
    // None of these factors has a finite reciprocal. 0 means dividing by zero, and 1e-40f lies
    // below the smallest normal float, so its reciprocal, about 1e40, is past the float maximum of
    // about 3.4e38.
    const std::vector<std::pair<const char*, std::function<SGFiniteTimeAction*()>>> cases = {
        {"scale by 0", [] { return SGScaleBy::create(1, 0); }},
        {"scale by 0 on x only", [] { return SGScaleBy::create(1, 0, 2); }},
        {"scale by a denormal", [] { return SGScaleBy::create(1, 1e-40f); }},
        {"ease in of rate 0", [] { return SGEaseIn::create(SGMoveBy::create(1, SGPoint(10, 10)), 0); }},
        {"ease out of rate 0", [] { return SGEaseOut::create(SGMoveBy::create(1, SGPoint(10, 10)), 0); }},
        {"ease rate of rate 0", [] { return SGEaseRateAction::create(SGMoveBy::create(1, SGPoint(10, 10)), 0); }},
    };
    for (const auto& [name, make] : cases) {
        // The two passes differ only in the node's scale before the forward run, 0 or 1.
        for (bool started : {false, true}) {
            SGNodeRGBA* node = SGNodeRGBA::create();
            scene->addChild(node);
            node->setScale(started ? 1.f : 0.f);
            SGFiniteTimeAction* forward = make();
            ASSERT_NE(forward, nullptr) << name;
            forward->startWithTarget(node);
            forward->update(1);
            forward->stop();
            // Unlike the retrace test, the reverse is taken after the forward run has ended.
            SGFiniteTimeAction* backward = forward->reverse();
            ASSERT_NE(backward, nullptr) << name;
            backward->startWithTarget(node);
            for (float t : {0.f, 0.5f, 1.f}) {
                backward->update(t);
                // Only finiteness is checked, at 0, 0.5 and 1; no particular value is required.
                for (float v : pose(node)) EXPECT_TRUE(std::isfinite(v)) << name << " at t = " << t;
            }
            backward->stop();
        }
    }
}

}  // namespace
}  // namespace sg2d::test
