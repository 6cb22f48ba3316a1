/*
 * Implements the ease actions. Each one wraps an interval action in m_inner, takes that action's
 * duration, and in update hands it a reshaped time f(t) in place of the fraction t. All creation
 * goes through createEase, which rejects a null inner action before sgCreateAction calls
 * initWithAction with any rate or period. A copy wraps a fresh autoreleased copy of the inner
 * action, and reverse wraps the inner action's reverse, choosing the mirror curve where one
 * exists. startWithTarget, stop and update forward to the inner action, so it must be set before
 * any of them runs.
 */
#include "SGActionEase.h"

#include <cmath>

namespace sg2d {

namespace {

// Float forms of π/2 and π for the sine and elastic curves; the elastic forms multiply by kPi × 2
// for one full turn.
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kDefaultPeriod = 0.3f;
constexpr float kInOutPeriod = 0.45000002f;  // 0.3 x 1.5
// Each PlusOne constant is its partner plus 1; the back curves use each pair as (k + 1)·t − k.
constexpr float kOvershoot = 1.70158f;
constexpr float kOvershootPlusOne = 2.70158f;
constexpr float kInOutOvershoot = 2.5949094f;  // 1.70158 x 1.525
constexpr float kInOutOvershootPlusOne = 3.5949094f;

// Copies the action and autoreleases the copy, so its lifetime passes to whoever retains it next,
// which here is the new ease's initWithAction.
SGActionInterval* copied(SGActionInterval* action) {
    auto* copy = static_cast<SGActionInterval*>(action->copy());
    copy->autorelease();
    return copy;
}

template <class T, class... Args>
T* createEase(SGActionInterval* action, Args... args) {
    // A null inner action yields null before any ease object is made; otherwise the lambda runs
    // initWithAction, passing the extra rate or period along if there is one.
    if (action == nullptr) return nullptr;
    return sgCreateAction<T>([&](T* e) { return e->initWithAction(action, args...); });
}

// Creates the ease over the reversed inner action; null when there is no reverse.
template <class T, class... Args>
T* reversedEase(SGActionInterval* reversedInner, Args... args) {
    return reversedInner != nullptr ? createEase<T>(reversedInner, args...) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// SGActionEase

SGActionEase::~SGActionEase() {
    // The ease holds a reference to its inner action and gives it up here.
    SG_SAFE_RELEASE(m_inner);
}

SGActionEase* SGActionEase::create(SGActionInterval* action) {
    return createEase<SGActionEase>(action);
}

bool SGActionEase::initWithAction(SGActionInterval* action) {
    if (action == nullptr) return false;
    // The ease takes the inner action's duration, so both share one timeline and the t passed to
    // update is the same fraction for both.
    initWithDuration(action->getDuration());
    sgAssignRetained(m_inner, action);
    return true;
}

SGObject* SGActionEase::copyWithZone(SGZone* zone) {
    SGCopyInto<SGActionEase> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithAction(copied(m_inner));
    return copy.object();
}

void SGActionEase::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    // The base starts first, then the inner action, both on the same target; stop below undoes
    // them in the opposite order.
    m_inner->startWithTarget(target);
}

void SGActionEase::stop() {
    m_inner->stop();
    SGActionInterval::stop();
}

void SGActionEase::update(float t) {
    // The plain ease passes t unchanged, so it runs the inner action linearly.
    m_inner->update(t);
}

SGActionInterval* SGActionEase::reversedInner() {
    // dynamic_cast yields null when the reverse is null or is a finite-time action that is not an
    // interval action; every reverse in this family then returns null.
    return dynamic_cast<SGActionInterval*>(m_inner->reverse());
}

SGFiniteTimeAction* SGActionEase::reverse() {
    return reversedEase<SGActionEase>(reversedInner());
}

// ---------------------------------------------------------------------------------------------------------
// Rate eases

SGEaseRateAction* SGEaseRateAction::create(SGActionInterval* action, float rate) {
    return createEase<SGEaseRateAction>(action, rate);
}

bool SGEaseRateAction::initWithAction(SGActionInterval* action, float rate) {
    if (!SGActionEase::initWithAction(action)) return false;
    m_rate = rate;
    return true;
}

SGObject* SGEaseRateAction::copyWithZone(SGZone* zone) {
    SGCopyInto<SGEaseRateAction> copy(zone);
    // Unlike SGActionEase::copyWithZone, this skips the base interval copy and rebuilds the ease
    // from the inner copy and the rate alone.
    copy.object()->initWithAction(copied(m_inner), m_rate);
    return copy.object();
}

SGFiniteTimeAction* SGEaseRateAction::reverse() {
    // The reverse uses the reciprocal rate, so 2 becomes 0.5; a rate of 0 gives 1/0 = +inf.
    return reversedEase<SGEaseRateAction>(reversedInner(), 1.f / m_rate);
}

#define SG_EASE_RATE_COMMON(Name, ReverseRate)                                 \
    Name* Name::create(SGActionInterval* action, float rate) {                 \
        return createEase<Name>(action, rate);                                 \
    }                                                                          \
    SGObject* Name::copyWithZone(SGZone* zone) {                               \
        SGCopyInto<Name> copy(zone);                                           \
        copy.object()->initWithAction(copied(m_inner), m_rate);                \
        return copy.object();                                                  \
    }                                                                          \
    SGFiniteTimeAction* Name::reverse() {                                      \
        return reversedEase<Name>(reversedInner(), ReverseRate);               \
    }
// In and Out reverse to the same class with the reciprocal rate: SGEaseIn at 3 (t³) reverses to
// SGEaseIn at 1/3 (t^(1/3)). InOut keeps its rate.
SG_EASE_RATE_COMMON(SGEaseIn, 1.f / m_rate)
SG_EASE_RATE_COMMON(SGEaseOut, 1.f / m_rate)
SG_EASE_RATE_COMMON(SGEaseInOut, m_rate)
#undef SG_EASE_RATE_COMMON

void SGEaseIn::update(float t) {
    // A rate of 2 at t = 0.5 hands the inner action 0.25, a slow start; t = 0 and t = 1 map to
    // themselves.
    m_inner->update(std::pow(t, m_rate));
}

void SGEaseOut::update(float t) {
    // This takes the rate's root of t: a rate of 2 at t = 0.25 gives 0.5, a fast start.
    m_inner->update(std::pow(t, 1.f / m_rate));
}

void SGEaseInOut::update(float t) {
    // u is t scaled to 0..2, and each half is a rate curve squeezed into half the output range.
    // With rate 2, t = 0.25 gives 0.5 × 0.5² = 0.125 and t = 0.75 gives 1 − 0.5 × 0.5² = 0.875;
    // both halves give 0.5 at u = 1.
    const float u = t * 2.f;
    m_inner->update(u < 1.f ? 0.5f * std::pow(u, m_rate) : 1.f - 0.5f * std::pow(2.f - u, m_rate));
}

// ---------------------------------------------------------------------------------------------------------
// Eases without a parameter

#define SG_EASE_COMMON(Name, Reverse)                                          \
    Name* Name::create(SGActionInterval* action) {                             \
        return createEase<Name>(action);                                       \
    }                                                                          \
    SGObject* Name::copyWithZone(SGZone* zone) {                               \
        SGCopyInto<Name> copy(zone);                                           \
        copy.object()->initWithAction(copied(m_inner));                        \
        return copy.object();                                                  \
    }                                                                          \
    SGFiniteTimeAction* Name::reverse() {                                      \
        return reversedEase<Reverse>(reversedInner());                         \
    }
// Reverse pairs: each In form reverses to its Out form and back, while the InOut forms and
// SGEaseBounce reverse to their own class.
SG_EASE_COMMON(SGEaseExponentialIn, SGEaseExponentialOut)
SG_EASE_COMMON(SGEaseExponentialOut, SGEaseExponentialIn)
SG_EASE_COMMON(SGEaseExponentialInOut, SGEaseExponentialInOut)
SG_EASE_COMMON(SGEaseSineIn, SGEaseSineOut)
SG_EASE_COMMON(SGEaseSineOut, SGEaseSineIn)
SG_EASE_COMMON(SGEaseSineInOut, SGEaseSineInOut)
SG_EASE_COMMON(SGEaseBackIn, SGEaseBackOut)
SG_EASE_COMMON(SGEaseBackOut, SGEaseBackIn)
SG_EASE_COMMON(SGEaseBackInOut, SGEaseBackInOut)
SG_EASE_COMMON(SGEaseBounce, SGEaseBounce)
SG_EASE_COMMON(SGEaseBounceIn, SGEaseBounceOut)
SG_EASE_COMMON(SGEaseBounceOut, SGEaseBounceIn)
SG_EASE_COMMON(SGEaseBounceInOut, SGEaseBounceInOut)
#undef SG_EASE_COMMON

void SGEaseExponentialIn::update(float t) {
    // At t = 0 the formula would give 2^−10 − 0.001 ≈ −0.0000234, so 0 is special-cased and the
    // inner action starts exactly at 0.
    m_inner->update(t == 0.f ? 0.f : std::exp2(10.f * (t - 1.f)) - 0.001f);
}

void SGEaseExponentialOut::update(float t) {
    // The formula would end at 1 − 2^−10 ≈ 0.99902, so t = 1 is mapped to exactly 1.
    m_inner->update(t == 1.f ? 1.f : 1.f - std::exp2(-10.f * t));
}

void SGEaseExponentialInOut::update(float t) {
    const float u = t * 2.f;
    // At t = 0.5, u = 1 and the second branch gives 0.5 × (2 − 1) = 0.5, where the two halves
    // meet.
    m_inner->update(u < 1.f ? 0.5f * std::exp2(10.f * (u - 1.f)) : 0.5f * (2.f - std::exp2(-10.f * (u - 1.f))));
}

void SGEaseSineIn::update(float t) {
    m_inner->update(1.f - std::cos(t * kHalfPi));
}

void SGEaseSineOut::update(float t) {
    m_inner->update(std::sin(t * kHalfPi));
}

void SGEaseSineInOut::update(float t) {
    // t = 0.5 gives −0.5 × (cos(π/2) − 1) = 0.5, the midpoint of a curve running 0 to 1.
    m_inner->update(-0.5f * (std::cos(t * kPi) - 1.f));
}

void SGEaseBackIn::update(float t) {
    // The result dips below 0 early, so the inner action first moves backward: t = 0.5 gives 0.25
    // × (1.35079 − 1.70158) ≈ −0.0877. At t = 1 the result is exactly 1.
    m_inner->update(t * t * (kOvershootPlusOne * t - kOvershoot));
}

void SGEaseBackOut::update(float t) {
    const float v = t - 1.f;
    // Mirror image with v = t − 1: t = 0.5 gives 0.25 × (−1.35079 + 1.70158) + 1 ≈ 1.0877, which
    // passes the end before settling at 1.
    m_inner->update(v * v * (kOvershootPlusOne * v + kOvershoot) + 1.f);
}

void SGEaseBackInOut::update(float t) {
    const float u = t * 2.f;
    // Halved back curves with the stronger constants; at t = 0.5 the second branch gives (−3.5949
    // + 2.5949)/2 + 1 = 0.5, matching the first branch.
    if (u < 1.f) {
        m_inner->update(u * u * (kInOutOvershootPlusOne * u - kInOutOvershoot) / 2.f);
    } else {
        const float v = u - 2.f;
        m_inner->update(v * v * (kInOutOvershootPlusOne * v + kInOutOvershoot) / 2.f + 1.f);
    }
}

float SGEaseBounce::bounceTime(float time) {
    const double x = time;
    if (x < 1 / 2.75) return 7.5625f * time * time;
    if (x < 2 / 2.75) {
        time -= 0.54545456f;
        return 7.5625f * time * time + 0.75f;
    }
    if (x < 2.5 / 2.75) {
        time -= 0.8181818f;
        return 7.5625f * time * time + 0.9375f;
    }
    time -= 0.95454544f;
    return 7.5625f * time * time + 0.984375f;
}

void SGEaseBounceIn::update(float t) {
    // Mirrors the bounce in both time and value, so the bounces come at the start; t = 0 gives 1 −
    // bounceTime(1) = 0.
    m_inner->update(1.f - bounceTime(1.f - t));
}

void SGEaseBounceOut::update(float t) {
    m_inner->update(bounceTime(t));
}

void SGEaseBounceInOut::update(float t) {
    // Each half is a bounce compressed into half the time and half the range; t = 0.5 takes the
    // second branch and gives bounceTime(0) × 0.5 + 0.5 = 0.5.
    m_inner->update(t < 0.5f ? (1.f - bounceTime(1.f - t * 2.f)) * 0.5f : bounceTime(t * 2.f - 1.f) * 0.5f + 0.5f);
}

// ---------------------------------------------------------------------------------------------------------
// Elastic eases

SGEaseElastic* SGEaseElastic::create(SGActionInterval* action) {
    // Without a period the ease uses kDefaultPeriod, the same value as the default of
    // initWithAction's period parameter.
    return createEase<SGEaseElastic>(action, kDefaultPeriod);
}

SGEaseElastic* SGEaseElastic::create(SGActionInterval* action, float period) {
    return createEase<SGEaseElastic>(action, period);
}

bool SGEaseElastic::initWithAction(SGActionInterval* action, float period) {
    if (!SGActionEase::initWithAction(action)) return false;
    m_period = period;
    return true;
}

SGObject* SGEaseElastic::copyWithZone(SGZone* zone) {
    SGCopyInto<SGEaseElastic> copy(zone);
    copy.object()->initWithAction(copied(m_inner), m_period);
    return copy.object();
}

SGFiniteTimeAction* SGEaseElastic::reverse() {
    return nullptr;
}

// The elastic forms keep their period when reversed; In and Out swap, and InOut reverses to
// itself.
#define SG_EASE_ELASTIC_COMMON(Name, Reverse)                                  \
    Name* Name::create(SGActionInterval* action) {                             \
        return createEase<Name>(action, kDefaultPeriod);                       \
    }                                                                          \
    Name* Name::create(SGActionInterval* action, float period) {               \
        return createEase<Name>(action, period);                               \
    }                                                                          \
    SGObject* Name::copyWithZone(SGZone* zone) {                               \
        SGCopyInto<Name> copy(zone);                                           \
        copy.object()->initWithAction(copied(m_inner), m_period);              \
        return copy.object();                                                  \
    }                                                                          \
    SGFiniteTimeAction* Name::reverse() {                                      \
        return reversedEase<Reverse>(reversedInner(), m_period);               \
    }
SG_EASE_ELASTIC_COMMON(SGEaseElasticIn, SGEaseElasticOut)
SG_EASE_ELASTIC_COMMON(SGEaseElasticOut, SGEaseElasticIn)
SG_EASE_ELASTIC_COMMON(SGEaseElasticInOut, SGEaseElasticInOut)
#undef SG_EASE_ELASTIC_COMMON

void SGEaseElasticIn::update(float t) {
    // At t = 0 the formula leaves a small term of size up to 2^−10, so both endpoints are passed
    // through exactly.
    if (t == 0.f || t == 1.f) {
        m_inner->update(t);
        return;
    }
    // The zero period is replaced for good: m_period itself is written, so getPeriod reports 0.3
    // afterwards.
    if (m_period == 0.f) m_period = kDefaultPeriod;
    const float s = m_period / 4.f;
    const float v = t - 1.f;
    // With s = period/4 the sine's phase at v = 0 is −π/2, so the value is −1 × sin(−π/2) = 1 as t
    // nears 1, and the swings grow toward the end.
    m_inner->update(-std::exp2(10.f * v) * std::sin((v - s) * kPi * 2.f / m_period));
}

void SGEaseElasticOut::update(float t) {
    if (t == 0.f || t == 1.f) {
        m_inner->update(t);
        return;
    }
    if (m_period == 0.f) m_period = kDefaultPeriod;
    const float s = m_period / 4.f;
    // Here the phase at t = 0 is −π/2, giving 1 × (−1) + 1 = 0 at the start; the swings die away
    // as 2^(−10t) shrinks.
    m_inner->update(std::exp2(-10.f * t) * std::sin((t - s) * kPi * 2.f / m_period) + 1.f);
}

void SGEaseElasticInOut::update(float t) {
    if (t == 0.f || t == 1.f) {
        m_inner->update(t);
        return;
    }
    // The in-out form substitutes its own, longer period of 0.45 and, like the other forms, keeps
    // it in m_period.
    if (m_period == 0.f) m_period = kInOutPeriod;
    const float s = m_period / 4.f;
    const float v = t * 2.f - 1.f;
    // v runs from −1 to 1. At v = 0 the first branch gives −0.5 × sin(−π/2) = 0.5 and the second
    // gives −1 × 0.5 + 1 = 0.5, so the halves meet.
    if (v < 0.f) {
        m_inner->update(-0.5f * std::exp2(10.f * v) * std::sin((v - s) * kPi * 2.f / m_period));
    } else {
        m_inner->update(std::exp2(-10.f * v) * std::sin((v - s) * kPi * 2.f / m_period) * 0.5f + 1.f);
    }
}

}  // namespace sg2d
