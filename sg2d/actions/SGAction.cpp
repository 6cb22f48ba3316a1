/*
 * Implements the action base classes and two numeric helpers. An action is bound to a node by
 * startWithTarget and advanced by step. step turns elapsed time into a normalised t in 0..1 and
 * passes it to update, and isDone says when to stop. An interval action ignores the time of its
 * first tick and treats a zero duration as the minimum duration. An instant action calls update(1)
 * on every step. Copies go through SGCopyInto, so a subclass fills one object and hands the same
 * zone on to its base class.
 */
#include "SGAction.h"

#include <algorithm>
#include <cmath>
#include <climits>

#include "SGString.h"

namespace sg2d {

// Examples: 3.9 gives 3, -3.9 gives -3, 3e9 gives INT_MAX, and NaN gives 0.
int sgTruncToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.f) return INT_MAX;
    if (value <= -2147483648.f) return INT_MIN;
    return static_cast<int>(value);
}

SGubyte sgLowByte(float value) {
    // The value goes through unsigned, so negatives wrap: -1 gives 255, and 300 gives 300 & 255 =
    // 44.
    return static_cast<SGubyte>(static_cast<unsigned int>(sgTruncToInt(value)) & 0xFFu);
}

// ---------------------------------------------------------------------------------------------------------
// SGAction

SGAction::SGAction() = default;
SGAction::~SGAction() = default;

SGAction* SGAction::create() {
    // The initialiser cannot fail, so the result is never null.
    return sgCreateAction<SGAction>([](SGAction*) { return true; });
}

const char* SGAction::description() {
    return SGString::createWithFormat("<SGAction | Tag = %d>", m_tag)->getCString();
}

SGObject* SGAction::copyWithZone(SGZone* zone) {
    SGCopyInto<SGAction> copy(zone);
    // Only the tag is copied; targets and the managed flag start fresh on the copy.
    copy.object()->m_tag = m_tag;
    return copy.object();
}

void SGAction::update(float) {}
bool SGAction::isDone() { return true; }

void SGAction::startWithTarget(SGNode* target) {
    // stop clears only m_target, so m_originalTarget still names the node after the action stops.
    m_originalTarget = m_target = target;
}

void SGAction::stop() {
    m_target = nullptr;
}

void SGAction::step(float) {}

SGFiniteTimeAction* SGFiniteTimeAction::reverse() {
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// SGActionInterval

SGActionInterval* SGActionInterval::create(float duration) {
    // Capturing by reference is sound because the initialiser runs before create returns.
    return sgCreateAction<SGActionInterval>([&](SGActionInterval* a) { return a->initWithDuration(duration); });
}

bool SGActionInterval::initWithDuration(float duration) {
    m_duration = duration == 0.f ? kSGActionMinDuration : duration;
    m_elapsed = 0.f;
    m_firstTick = true;
    return true;
}

SGObject* SGActionInterval::copyWithZone(SGZone* zone) {
    SGCopyInto<SGActionInterval> copy(zone);
    // The base copies the tag into the same object through the zone that names it.
    SGAction::copyWithZone(copy.zone());
    // This also resets the elapsed time and the first-tick flag on the copy.
    copy.object()->initWithDuration(m_duration);
    return copy.object();
}

bool SGActionInterval::isDone() {
    return m_elapsed >= m_duration;
}

void SGActionInterval::step(float dt) {
    if (m_firstTick) {
        // The frame that started the action is not part of its time.
        m_firstTick = false;
        m_elapsed = 0.f;
    } else {
        m_elapsed += dt;
    }
    // The max keeps a duration of zero or below, set through setDuration, from dividing by zero.
    // With a duration of 2 and 0.5 elapsed, t is 0.25.
    float t = m_elapsed / std::max(m_duration, kSGActionMinDuration);
    // Overshoot and NaN both end at 1, so update always sees the final state.
    if (t >= 1.f || std::isnan(t)) {
        t = 1.f;
    } else if (t <= 0.f) {
        t = 0.f;
    }
    update(t);
}

void SGActionInterval::startWithTarget(SGNode* target) {
    SGAction::startWithTarget(target);
    m_elapsed = 0.f;
    // A restart discards any elapsed time left from an earlier run.
    m_firstTick = true;
}

SGFiniteTimeAction* SGActionInterval::reverse() {
    return nullptr;
}

void SGActionInterval::setAmplitudeRate(float) {}
float SGActionInterval::getAmplitudeRate() { return 0.f; }

// ---------------------------------------------------------------------------------------------------------
// SGActionInstant

SGObject* SGActionInstant::copyWithZone(SGZone* zone) {
    SGCopyInto<SGActionInstant> copy(zone);
    SGAction::copyWithZone(copy.zone());
    return copy.object();
}

bool SGActionInstant::isDone() { return true; }

void SGActionInstant::step(float) {
    // This runs on every call, and isDone is always true, so a manager needs only one step.
    update(1.f);
}

void SGActionInstant::update(float) {}

SGFiniteTimeAction* SGActionInstant::reverse() {
    auto* copy = static_cast<SGFiniteTimeAction*>(this->copy());
    // The copy is autoreleased, so the caller does not own it.
    copy->autorelease();
    return copy;
}

}  // namespace sg2d
