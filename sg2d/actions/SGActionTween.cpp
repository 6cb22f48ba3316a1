/*
 * Carries a named float tween. startWithTarget caches the target's delegate and the from-to
 * difference, and update turns these into each value it hands on with the key. reverse builds a
 * fresh tween with the ends swapped.
 */
#include "SGActionTween.h"

namespace sg2d {

SGActionTween* SGActionTween::create(float duration, const char* key, float from, float to) {
    return sgCreateAction<SGActionTween>([&](SGActionTween* a) { return a->initWithDuration(duration, key, from, to); });
}

bool SGActionTween::initWithDuration(float duration, const char* key, float from, float to) {
    if (!SGActionInterval::initWithDuration(duration)) return false;
    // A null key is stored as empty, since a std::string cannot be built from nullptr.
    m_key = key != nullptr ? key : "";
    m_from = from;
    m_to = to;
    return true;
}

SGObject* SGActionTween::copyWithZone(SGZone* zone) {
    SGCopyInto<SGActionTween> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_key.c_str(), m_from, m_to);
    return copy.object();
}

void SGActionTween::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    m_delegate = dynamic_cast<SGActionTweenDelegate*>(target);
    m_delta = m_to - m_from;
}

// For a tween from 10 to 30 at t = 0.25, delta is 20 and the value is 30 - 20 * 0.75 = 15.
void SGActionTween::update(float t) {
    if (m_target == nullptr || m_delegate == nullptr) return;
    // Computed from the end, so that t = 1 hands exactly `to`.
    m_delegate->updateTweenAction(m_to - m_delta * (1.f - t), m_key.c_str());
}

SGFiniteTimeAction* SGActionTween::reverse() {
    return create(m_duration, m_key.c_str(), m_to, m_from);
}

}  // namespace sg2d
