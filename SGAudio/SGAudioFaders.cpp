/*
 * Computes interpolation curves and applies them. A caller feeds modify() a fraction t, the base
 * class turns it into a value through its interpolator, and a subclass hook writes that value to
 * one property of a source, the engine or a long source. Once t reaches 1, the exact end value is
 * written and, if asked, the target is stopped (a long source is paused instead). Interrupt target
 * groups keep a mute and enable state and push each change to their children.
 */
#include "SGAudioFaders.h"

#include <algorithm>
#include <cmath>

#include "SGLongAudioSource.h"
#include "SGSoundEngine.h"

namespace SGAudio {

float SGFloatInterpolator::interpolate(float t) const {
    // At t of 1 or more, or NaN, the result is the end value. Negative t is not clamped. Linear
    // from 0 to 10 at t 0.25 gives 2.5.
    if (t >= 1.f || std::isnan(t)) return m_end;
    const float d = m_end - m_start;
    switch (m_type) {
        case kIT_Linear:
            return m_start + d * t;
        case kIT_SCurve: {
            const double td = t;
            // Computes 3t^2 - 2t^3 in double. For t 0.25 the factor is 0.15625, so a 0..10 range
            // gives 1.5625.
            return m_start + d * static_cast<float>(td * td * (3.0 - 2.0 * td));
        }
        case kIT_Exponential:
            if (m_end > m_start) {
                // Rising curve is 2^(10(t-1)) - 0.001, so t 0.5 gives 0.03025. At t 0 the formula
                // would give about 0.0000234, so it is forced to 0 to land exactly on start.
                const float f = t == 0.f ? 0.f : std::pow(2.f, 10.f * (t - 1.f)) - 0.001f;
                return m_start + d * f;
            }
            // Falling or equal ends use 1 - 2^(-10t), so t 0.5 gives 0.96875. When start equals
            // end, d is 0 and the result stays at start.
            return m_start + d * (1.f - std::pow(2.f, -10.f * t));
        default:
            // Any unlisted type yields 0, whatever the start and end.
            return 0.f;
    }
}

SGPropertyModifier::SGPropertyModifier(int interpolationType, float startVal, float endVal)
    : m_interpolator(interpolationType, startVal, endVal), m_startValue(startVal), m_endValue(endVal) {}

void SGPropertyModifier::modify(float t) {
    // NaN fails this test and takes the final branch, writing the end value and possibly stopping
    // the target.
    if (t < 1.f) {
        _setTargetProperty(m_interpolator.interpolate(t));
    } else {
        // The modifier's own end value is written here, not the interpolator's. The setters keep
        // both copies equal.
        _setTargetProperty(m_endValue);
        if (m_stopTargetWhenComplete) _stopTarget();
    }
}

void SGPropertyModifier::setStartValue(float v) {
    m_startValue = v;
    m_interpolator.setStart(v);
}

void SGPropertyModifier::setEndValue(float v) {
    m_endValue = v;
    m_interpolator.setEnd(v);
}

SGSoundSourceFader::SGSoundSourceFader(std::shared_ptr<SGSoundSource> target, int type, float s, float e)
    : SGPropertyModifier(type, s, e), m_target(std::move(target)) {}
void SGSoundSourceFader::_setTargetProperty(float v) { m_target->setGain(v); }
float SGSoundSourceFader::_getTargetProperty() { return m_target->gain(); }
void SGSoundSourceFader::_stopTarget() { m_target->stop(); }

SGSoundSourcePanner::SGSoundSourcePanner(std::shared_ptr<SGSoundSource> target, int type, float s, float e)
    : SGPropertyModifier(type, s, e), m_target(std::move(target)) {}
void SGSoundSourcePanner::_setTargetProperty(float v) { m_target->setPan(v); }
float SGSoundSourcePanner::_getTargetProperty() { return m_target->pan(); }
void SGSoundSourcePanner::_stopTarget() { m_target->stop(); }

SGSoundSourcePitchBender::SGSoundSourcePitchBender(std::shared_ptr<SGSoundSource> target, int type, float s, float e)
    : SGPropertyModifier(type, s, e), m_target(std::move(target)) {}
void SGSoundSourcePitchBender::_setTargetProperty(float v) { m_target->setPitch(v); }
float SGSoundSourcePitchBender::_getTargetProperty() { return m_target->pitch(); }
void SGSoundSourcePitchBender::_stopTarget() { m_target->stop(); }

SGSoundEngineFader::SGSoundEngineFader(SGSoundEngine* target, int type, float s, float e)
    : SGPropertyModifier(type, s, e), m_target(target) {}
void SGSoundEngineFader::_setTargetProperty(float v) { m_target->setMasterGain(v); }
float SGSoundEngineFader::_getTargetProperty() { return m_target->masterGain(); }
void SGSoundEngineFader::_stopTarget() { m_target->stopAllSounds(); }

SGLongAudioSourceFader::SGLongAudioSourceFader(SGLongAudioSource* target, int type, float s, float e)
    : SGPropertyModifier(type, s, e), m_target(target) {}
void SGLongAudioSourceFader::_setTargetProperty(float v) { m_target->setVolume(v); }
float SGLongAudioSourceFader::_getTargetProperty() { return m_target->volume(); }
// A long source is paused rather than stopped when the fade completes.
void SGLongAudioSourceFader::_stopTarget() { m_target->pause(); }

void SGAudioInterruptTargetGroup::addAudioInterruptTarget(SGAudioInterruptProtocol* target) {
    // A null target is ignored. A new target is first set to the group's current mute and enable
    // state. Duplicates are not checked.
    if (target == nullptr) return;
    target->setMute(m_mute);
    target->setEnabled(m_enabled);
    m_children.push_back(target);
}

void SGAudioInterruptTargetGroup::removeAudioInterruptTarget(SGAudioInterruptProtocol* target) {
    // Removes every copy of the pointer. A pointer not in the group is a no-op, and a removed
    // target keeps its last state.
    m_children.erase(std::remove(m_children.begin(), m_children.end(), target), m_children.end());
}

void SGAudioInterruptTargetGroup::setMute(bool mute) {
    // Children are told only on a real change. A child switched directly in the meantime is not
    // reset by repeating the group's current value.
    if (mute == m_mute) return;
    m_mute = mute;
    for (auto* c : m_children) c->setMute(mute);
}

void SGAudioInterruptTargetGroup::setEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    for (auto* c : m_children) c->setEnabled(enabled);
}

}  // namespace SGAudio
