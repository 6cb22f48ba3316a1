// Ease actions: the curves against the formulas evaluated in double, reverses and copies.
#include <cmath>

#include "SGActionEase.h"
#include "SGActionProperty.h"
#include "actions_test_support.h"

namespace sg2d::test {
namespace {

// Fixture for the ease tests; it adds nothing to ActionsTest, whose helpers such as child() and
// frame() the tests use.
class EaseTest : public ActionsTest {};

// The bounce curve in double, from its published thresholds and offsets.
double bounce(double x) {
    // Each branch shifts x and adds a larger offset, and the last branch ends the curve at exactly
    // 1: for x = 1, 1 − 2.625/2.75 ≈ 0.04545, squared ≈ 0.002066, times 7.5625 is 0.015625, plus
    // 0.984375 gives 1.
    if (x < 1 / 2.75) return 7.5625 * x * x;
    // Worked case for this branch: x = 0.5 is past 1/2.75 ≈ 0.364 but below 2/2.75 ≈ 0.727, so x
    // becomes 0.5 − 1.5/2.75 ≈ −0.0455, and 7.5625 · 0.002066 + 0.75 = 0.765625, the engine value
    // EndPointsAndExtremes expects at t = 0.5.
    if (x < 2 / 2.75) {
        x -= 1.5 / 2.75;
        return 7.5625 * x * x + 0.75;
    }
    if (x < 2.5 / 2.75) {
        x -= 2.25 / 2.75;
        return 7.5625 * x * x + 0.9375;
    }
    x -= 2.625 / 2.75;
    return 7.5625 * x * x + 0.984375;
}

// Reference elastic-in with pinned ends: t = 0 and t = 1 are returned as given, so the sine term
// never decides them; otherwise v = t − 1 ≤ 0 makes exp2(10v) shrink toward t = 0, and s =
// period/4 shifts the sine's phase. Callers pass the nonzero periods 0.3, 0.4 and 0.45000002.
double elasticIn(double t, double period) {
    if (t == 0 || t == 1) return t;
    const double s = period / 4, v = t - 1;
    return -std::exp2(10 * v) * std::sin((v - s) * 2 * M_PI / period);
}

// Mirror of elasticIn: the decay exp2(−10t) starts at 1 and falls, and the +1 makes the swing
// settle around 1; with period 0.4 at t = 0.5 it is exp2(−5) · sin(0.4 · 2π/0.4) + 1 = sin(2π)/32
// + 1 ≈ 1.
double elasticOut(double t, double period) {
    if (t == 0 || t == 1) return t;
    const double s = period / 4;
    return std::exp2(-10 * t) * std::sin((t - s) * 2 * M_PI / period) + 1;
}

// Time is mapped to v = 2t − 1 in [−1, 1]: the first half is the growing elastic-in shape halved,
// the second the decaying out shape halved and lifted by 1, so the curve ends near 1.
double elasticInOut(double t, double period) {
    if (t == 0 || t == 1) return t;
    const double s = period / 4, v = 2 * t - 1;
    if (v < 0) return -0.5 * std::exp2(10 * v) * std::sin((v - s) * 2 * M_PI / period);
    return std::exp2(-10 * v) * std::sin((v - s) * 2 * M_PI / period) * 0.5 + 1;
}

// One table row: a label for failure messages, a factory that wraps the given inner action in the
// ease under test, and the expected curve in double.
struct EaseCase {
    const char* name;
    std::function<SGActionInterval*(SGActionInterval*)> make;
    std::function<double(double)> f;
};

// Builds the 22 rows that the curve test counts and that the null-reverse test reuses; rows whose
// formula is plain t (the base ease, the rate action, Elastic and Bounce) expect the inner action
// to get the time unchanged.
std::vector<EaseCase> allEases() {
    // The back formulas capture these by value, which they need because the lambdas outlive this
    // call inside the returned vector; o2 is o scaled by 1.525 for back-in-out only.
    const double o = 1.70158, o2 = 1.70158 * 1.525;
    // Worked rows: "Out 2" expects t raised to 1/rate = 0.5, and "InOut 2" at t = 0.25 gives 0.5 ·
    // (0.5)² = 0.125, the value EndPointsAndExtremes also checks on the engine.
    return {
        {"ActionEase", [](SGActionInterval* a) { return SGActionEase::create(a); }, [](double t) { return t; }},
        {"RateAction", [](SGActionInterval* a) { return SGEaseRateAction::create(a, 3); }, [](double t) { return t; }},
        {"In 3", [](SGActionInterval* a) { return SGEaseIn::create(a, 3); }, [](double t) { return std::pow(t, 3); }},
        {"Out 2", [](SGActionInterval* a) { return SGEaseOut::create(a, 2); }, [](double t) { return std::pow(t, 0.5); }},
        {"InOut 2", [](SGActionInterval* a) { return SGEaseInOut::create(a, 2); },
         [](double t) { return 2 * t < 1 ? 0.5 * std::pow(2 * t, 2) : 1 - 0.5 * std::pow(2 - 2 * t, 2); }},
        {"ExponentialIn", [](SGActionInterval* a) { return SGEaseExponentialIn::create(a); },
         [](double t) { return t == 0 ? 0 : std::exp2(10 * (t - 1)) - 0.001; }},
        {"ExponentialOut", [](SGActionInterval* a) { return SGEaseExponentialOut::create(a); },
         [](double t) { return t == 1 ? 1 : 1 - std::exp2(-10 * t); }},
        {"ExponentialInOut", [](SGActionInterval* a) { return SGEaseExponentialInOut::create(a); },
         [](double t) {
             // Exponential in-out does not reach the ends exactly: at t = 0 this is 0.5 ·
             // exp2(−10) ≈ 0.00048828, and at t = 1 it is 0.5 · (2 − exp2(−10)) ≈ 0.99951172, the
             // values EndPointsAndExtremes pins.
             const double u = 2 * t;
             return u < 1 ? 0.5 * std::exp2(10 * (u - 1)) : 0.5 * (2 - std::exp2(-10 * (u - 1)));
         }},
        {"SineIn", [](SGActionInterval* a) { return SGEaseSineIn::create(a); },
         [](double t) { return 1 - std::cos(t * M_PI / 2); }},
        {"SineOut", [](SGActionInterval* a) { return SGEaseSineOut::create(a); },
         [](double t) { return std::sin(t * M_PI / 2); }},
        {"SineInOut", [](SGActionInterval* a) { return SGEaseSineInOut::create(a); },
         [](double t) { return -0.5 * (std::cos(t * M_PI) - 1); }},
        {"Elastic", [](SGActionInterval* a) { return SGEaseElastic::create(a); }, [](double t) { return t; }},
        {"ElasticIn", [](SGActionInterval* a) { return SGEaseElasticIn::create(a); },
         [](double t) { return elasticIn(t, 0.3); }},
        {"ElasticOut 0.4", [](SGActionInterval* a) { return SGEaseElasticOut::create(a, 0.4f); },
         [](double t) { return elasticOut(t, 0.4); }},
        {"ElasticInOut", [](SGActionInterval* a) { return SGEaseElasticInOut::create(a); },
         [](double t) { return elasticInOut(t, 0.3); }},
        {"Bounce", [](SGActionInterval* a) { return SGEaseBounce::create(a); }, [](double t) { return t; }},
        {"BounceIn", [](SGActionInterval* a) { return SGEaseBounceIn::create(a); },
         [](double t) { return 1 - bounce(1 - t); }},
        {"BounceOut", [](SGActionInterval* a) { return SGEaseBounceOut::create(a); },
         [](double t) { return bounce(t); }},
        {"BounceInOut", [](SGActionInterval* a) { return SGEaseBounceInOut::create(a); },
         [](double t) { return t < 0.5 ? (1 - bounce(1 - 2 * t)) * 0.5 : bounce(2 * t - 1) * 0.5 + 0.5; }},
        {"BackIn", [](SGActionInterval* a) { return SGEaseBackIn::create(a); },
         [o](double t) { return t * t * ((o + 1) * t - o); }},
        {"BackOut", [](SGActionInterval* a) { return SGEaseBackOut::create(a); },
         [o](double t) {
             // v = t − 1 runs from −1 to 0; at t = 0.7, v = −0.3 gives 0.09 · (2.70158 · −0.3 +
             // 1.70158) + 1 = 0.09 · 0.891106 + 1 ≈ 1.080, the overshoot above 1 that
             // EndPointsAndExtremes checks.
             const double v = t - 1;
             return v * v * ((o + 1) * v + o) + 1;
         }},
        {"BackInOut", [](SGActionInterval* a) { return SGEaseBackInOut::create(a); },
         [o2](double t) {
             // Each half applies the back curve to u = 2t with the larger constant o2 and is
             // halved; the second half uses v = u − 2 in [−1, 0] and adds 1, so the curve ends at
             // 1.
             const double u = 2 * t;
             if (u < 1) return u * u * ((o2 + 1) * u - o2) / 2;
             const double v = u - 2;
             return v * v * ((o2 + 1) * v + o2) / 2 + 1;
         }},
    };
}

// Every row is sampled at five times; the 1e-6 tolerance allows for the engine working in float
// while the reference uses double.
TEST_F(EaseTest, AllCurvesAgreeWithTheirFormulasInDouble) {
    const auto cases = allEases();
    // Pins the row count, so a row dropped from allEases fails here instead of passing unnoticed.
    ASSERT_EQ(cases.size(), 22u);
    SGNode* node = child();
    for (const EaseCase& c : cases) {
        // Probe of duration 2; the ease must report the inner action's duration as its own, which
        // the next check reads.
        ValueProbe* probe = ValueProbe::create(2);
        SGActionInterval* ease = c.make(probe);
        ASSERT_NE(ease, nullptr) << c.name;
        EXPECT_FLOAT_EQ(ease->getDuration(), 2) << c.name;
        // update is called directly after startWithTarget, bypassing step and elapsed time, so t
        // is the ease's input as written.
        ease->startWithTarget(node);
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            ease->update(static_cast<float>(t));
            // last() is read as the value the ease passed on to the probe, that is, the eased time
            // at t.
            EXPECT_NEAR(probe->last(), c.f(t), 1e-6) << c.name << " at t = " << t;
        }
        // Stops each ease before the next row, so no row leaves an action started on the shared
        // node.
        ease->stop();
    }
}

TEST_F(EaseTest, EndPointsAndExtremes) {
    SGNode* node = child();
    // Restarts the ease before every update, so the reused backIn begins afresh for each sample.
    auto at = [node](SGActionInterval* ease, ValueProbe* probe, float t) {
        ease->startWithTarget(node);
        ease->update(t);
        return probe->last();
    };
    // One probe serves every ease below; each call reads its last value straight after the update.
    ValueProbe* p = ValueProbe::create();
    // Exponential-in ends at exp2(0) − 0.001 = 0.999 rather than 1, while t = 0 is special-cased
    // to exactly 0.
    EXPECT_FLOAT_EQ(at(SGEaseExponentialIn::create(p), p, 1), 0.999f);
    EXPECT_EQ(at(SGEaseExponentialIn::create(p), p, 0), 0.f);
    EXPECT_NEAR(at(SGEaseExponentialInOut::create(p), p, 0), 0.00048828, 1e-8);
    EXPECT_NEAR(at(SGEaseExponentialInOut::create(p), p, 1), 0.99951172, 1e-7);
    EXPECT_NEAR(at(SGEaseBounceOut::create(p), p, 0.5f), 0.765625, 1e-6);
    EXPECT_NEAR(at(SGEaseBounceOut::create(p), p, 1), 1, 1e-6);
    // In-out with rate 2 meets 0.5 at the midpoint, and at t = 0.25 gives 0.5 · (2 · 0.25)² =
    // 0.125.
    EXPECT_FLOAT_EQ(at(SGEaseInOut::create(p, 2), p, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(at(SGEaseInOut::create(p, 2), p, 0.25f), 0.125f);
    // Back-in dips below 0 (about -0.1 near t = 0.42) and back-out overshoots 1.
    auto* backIn = SGEaseBackIn::create(p);
    // Starting at 1 lets any negative sample lower it; the 101 samples in steps of 0.01 include t
    // = 0.42.
    float lowest = 1;
    for (int i = 0; i <= 100; ++i) lowest = std::min(lowest, at(backIn, p, i / 100.f));
    EXPECT_NEAR(lowest, -0.1, 0.002);
    EXPECT_NEAR(at(backIn, p, 0.42f), lowest, 0.001);
    EXPECT_GT(at(SGEaseBackOut::create(p), p, 0.7f), 1.f);
}

// In and Out invert their rate, InOut keeps it, each in/out pair swaps, BounceInOut stays itself,
// and the plain Elastic has no reverse.
TEST_F(EaseTest, ReversesMapAsTheTableSaysAndReverseTheInnerAction) {
    ValueProbe* inner = ValueProbe::create();
    // Rate 2 reversed becomes 1/2 = 0.5, and the new inner action must be the probe's reverse,
    // whose reversed field points back at the original probe.
    auto* out = static_cast<SGEaseOut*>(SGEaseOut::create(inner, 2)->reverse());
    ASSERT_NE(out, nullptr);
    EXPECT_FLOAT_EQ(out->getRate(), 0.5f);
    EXPECT_EQ(static_cast<ValueProbe*>(out->getInnerAction())->reversed, inner);

    // Rate 4 becomes 0.25 under the same 1/rate rule.
    SGFiniteTimeAction* in = SGEaseIn::create(inner, 4)->reverse();
    EXPECT_FLOAT_EQ(static_cast<SGEaseIn*>(in)->getRate(), 0.25f);
    SGFiniteTimeAction* inOut = SGEaseInOut::create(inner, 3)->reverse();
    ASSERT_NE(dynamic_cast<SGEaseInOut*>(inOut), nullptr);
    EXPECT_FLOAT_EQ(static_cast<SGEaseInOut*>(inOut)->getRate(), 3.f) << "in-out keeps its rate";
    EXPECT_NE(dynamic_cast<SGEaseExponentialOut*>(SGEaseExponentialIn::create(inner)->reverse()), nullptr);
    EXPECT_NE(dynamic_cast<SGEaseSineIn*>(SGEaseSineOut::create(inner)->reverse()), nullptr);
    // The period 0.5 must carry over from elastic-in to its elastic-out reverse.
    SGFiniteTimeAction* elastic = SGEaseElasticIn::create(inner, 0.5f)->reverse();
    ASSERT_NE(dynamic_cast<SGEaseElasticOut*>(elastic), nullptr);
    EXPECT_FLOAT_EQ(static_cast<SGEaseElasticOut*>(elastic)->getPeriod(), 0.5f);
    EXPECT_NE(dynamic_cast<SGEaseBounceInOut*>(SGEaseBounceInOut::create(inner)->reverse()), nullptr);
    EXPECT_NE(dynamic_cast<SGEaseBackOut*>(SGEaseBackIn::create(inner)->reverse()), nullptr);
    EXPECT_EQ(SGEaseElastic::create(inner)->reverse(), nullptr);
}

// SGRotateTo serves as an inner action whose reverse is expected to be null; every ease row must
// then return null instead of an ease over nothing.
TEST_F(EaseTest, ReverseOverAnInnerActionWithoutReverseIsNull) {
    auto noReverse = [] { return SGRotateTo::create(1, 90); };
    for (const EaseCase& c : allEases()) {
        EXPECT_EQ(static_cast<SGFiniteTimeAction*>(c.make(noReverse()))->reverse(), nullptr) << c.name;
    }
}

// The base ease's copy keeps the tag, while a subclass copy starts with tag −1 but carries its
// rate, duration and its own inner action.
TEST_F(EaseTest, CopiesKeepTheTagOnlyInTheBaseAndCarryTheirParameter) {
    ValueProbe* inner = ValueProbe::create(3);
    auto* base = SGActionEase::create(inner);
    base->setTag(9);
    auto* in = SGEaseIn::create(inner, 2.5f);
    in->setTag(9);
    // The copies are owned by the test, which releases them at the end.
    auto* baseCopy = static_cast<SGActionEase*>(base->copy());
    auto* inCopy = static_cast<SGEaseIn*>(in->copy());
    EXPECT_EQ(baseCopy->getTag(), 9);
    EXPECT_EQ(inCopy->getTag(), -1);
    EXPECT_FLOAT_EQ(inCopy->getRate(), 2.5f);
    // Duration 3 comes from the inner probe created with 3.
    EXPECT_FLOAT_EQ(inCopy->getDuration(), 3);
    EXPECT_NE(inCopy->getInnerAction(), inner) << "the copy must drive a copy of the inner action";
    EXPECT_NE(dynamic_cast<ValueProbe*>(inCopy->getInnerAction()), nullptr);
    baseCopy->release();
    inCopy->release();
}

// Each ease created with period 0 must give finite values that match the reference formula at the
// period in substitute, and must report that period through getPeriod.
TEST_F(EaseTest, ElasticWithPeriodZeroNeverHandsNotANumber) {
    SGNode* node = child();
    struct Case {
        const char* name;
        std::function<SGEaseElastic*(SGActionInterval*)> make;
        float substitute;
        std::function<double(double, double)> f;
    };
    // The in-out row expects a different period from in and out; it is compared as float with
    // EXPECT_FLOAT_EQ and widened to double for the formula.
    const Case cases[] = {
        {"in", [](SGActionInterval* a) { return SGEaseElasticIn::create(a, 0); }, 0.3f, elasticIn},
        {"out", [](SGActionInterval* a) { return SGEaseElasticOut::create(a, 0); }, 0.3f, elasticOut},
        {"in-out", [](SGActionInterval* a) { return SGEaseElasticInOut::create(a, 0); }, 0.45000002f, elasticInOut},
    };
    for (const Case& c : cases) {
        ValueProbe* probe = ValueProbe::create();
        SGEaseElastic* ease = c.make(probe);
        ease->startWithTarget(node);
        for (double t : {0.1, 0.5, 0.9}) {
            ease->update(static_cast<float>(t));
            // ASSERT ends this case at the first NaN, before EXPECT_NEAR would compare it with a
            // number.
            ASSERT_FALSE(std::isnan(probe->last())) << c.name;
            EXPECT_NEAR(probe->last(), c.f(t, c.substitute), 1e-6) << c.name << " at " << t;
        }
        EXPECT_FLOAT_EQ(ease->getPeriod(), c.substitute) << c.name;
    }
    // Through to a node: a move eased with period 0 never writes NaN.
    node->setPosition(SGPointZero);
    // Twelve 0.1 s frames run past the 1-second move, so the final check sees the full 100 points.
    node->runAction(SGEaseElasticOut::create(SGMoveBy::create(1, SGPoint(100, 0)), 0));
    for (int i = 0; i < 12; ++i) {
        frame(0.1);
        ASSERT_FALSE(std::isnan(node->getPositionX())) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(node->getPositionX(), 100);
}

// With rate 2 the eased time is t², so half a second gives 0.5² · 100 = 25, and the next half
// reaches 1 · 100 = 100 and ends the action.
TEST_F(EaseTest, EasedActionRunsThroughTheManager) {
    SGNode* node = child();
    node->setPosition(SGPointZero);
    node->runAction(SGEaseIn::create(SGMoveBy::create(1, SGPoint(100, 0)), 2));
    // The first pass steps the action at 0, so the zero-length frame uses that step up, and the
    // two half-second frames land at t = 0.5 and t = 1.
    frame(0);
    frame(0.5);
    EXPECT_FLOAT_EQ(node->getPositionX(), 25);
    frame(0.5);
    EXPECT_FLOAT_EQ(node->getPositionX(), 100);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

}  // namespace
}  // namespace sg2d::test
