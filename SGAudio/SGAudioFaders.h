/*
 * Declares the interpolator and the property modifiers built on it, plus the interrupt target
 * group. The base modifier owns an interpolator and also keeps its own copies of start and end.
 * Subclasses override three hooks to set, read and stop one target. Sound-source modifiers share
 * ownership of their source, while engine and long-source faders hold raw pointers. The group
 * implements the interrupt protocol itself, so a group can be a child of another group.
 */
#pragma once
// Faders, panners and pitch benders (one numeric property along a curve as a caller's fraction runs 0 to 1),
// and interrupt target groups passing mute and enable switches on.

#include <cstdint>
#include <memory>
#include <vector>

#include "SGAudioCommon.h"

namespace SGAudio {

class SGSoundSource;
class SGSoundEngine;
class SGLongAudioSource;

// The type is stored as a plain int, so other values are accepted and interpolate to 0.
enum SGInterpolationType : int { kIT_Linear = 0, kIT_SCurve = 1, kIT_Exponential = 2 };

class SGFloatInterpolator {
public:
    SGFloatInterpolator(int type, float startVal, float endVal) : m_start(startVal), m_end(endVal), m_type(type) {}
    float interpolate(float t) const;
    float start() const { return m_start; }
    void setStart(float v) { m_start = v; }
    float end() const { return m_end; }
    void setEnd(float v) { m_end = v; }
    int interpolationType() const { return m_type; }
    void setInterpolationType(int type) { m_type = type; }

private:
    float m_start;
    float m_end;
    // Holds one of the SGInterpolationType values or any other int.
    int m_type;
};

class SGPropertyModifier {
public:
    SGPropertyModifier(int interpolationType, float startVal, float endVal);
    virtual ~SGPropertyModifier() = default;

    void modify(float t);
    float startValue() const { return m_startValue; }
    void setStartValue(float v);
    float endValue() const { return m_endValue; }
    void setEndValue(float v);
    int interpolationType() const { return m_interpolator.interpolationType(); }
    void setInterpolationType(int type) { m_interpolator.setInterpolationType(type); }
    bool stopTargetWhenComplete() const { return m_stopTargetWhenComplete; }
    void setStopTargetWhenComplete(bool stop) { m_stopTargetWhenComplete = stop; }
    const SGFloatInterpolator& interpolator() const { return m_interpolator; }

    // The base hooks do nothing and read 0, so a plain SGPropertyModifier computes values without
    // changing anything. modify never calls _getTargetProperty.
    virtual void _setTargetProperty(float value) { (void)value; }
    virtual float _getTargetProperty() { return 0.f; }
    virtual void _stopTarget() {}

private:
    SGFloatInterpolator m_interpolator;
    // Duplicates of the interpolator's ends, and modify writes m_endValue for the final step.
    // Change them only through setStartValue and setEndValue so both copies agree.
    float m_startValue;
    float m_endValue;
    // False by default, so finishing a fade leaves the target playing unless this is set.
    bool m_stopTargetWhenComplete = false;
};

// Sound-source modifiers keep their source alive.
class SGSoundSourceFader : public SGPropertyModifier {
public:
    SGSoundSourceFader(std::shared_ptr<SGSoundSource> target, int type, float startVal, float endVal);
    void _setTargetProperty(float value) override;
    float _getTargetProperty() override;
    void _stopTarget() override;

private:
    std::shared_ptr<SGSoundSource> m_target;
};

class SGSoundSourcePanner : public SGPropertyModifier {
public:
    SGSoundSourcePanner(std::shared_ptr<SGSoundSource> target, int type, float startVal, float endVal);
    void _setTargetProperty(float value) override;
    float _getTargetProperty() override;
    void _stopTarget() override;

private:
    std::shared_ptr<SGSoundSource> m_target;
};

class SGSoundSourcePitchBender : public SGPropertyModifier {
public:
    SGSoundSourcePitchBender(std::shared_ptr<SGSoundSource> target, int type, float startVal, float endVal);
    void _setTargetProperty(float value) override;
    float _getTargetProperty() override;
    void _stopTarget() override;

private:
    std::shared_ptr<SGSoundSource> m_target;
};

// The engine and the channels belong to the audio manager; these modifiers must not outlive it.
class SGSoundEngineFader : public SGPropertyModifier {
public:
    SGSoundEngineFader(SGSoundEngine* target, int type, float startVal, float endVal);
    void _setTargetProperty(float value) override;
    float _getTargetProperty() override;
    void _stopTarget() override;

private:
    SGSoundEngine* m_target;
};

class SGLongAudioSourceFader : public SGPropertyModifier {
public:
    SGLongAudioSourceFader(SGLongAudioSource* target, int type, float startVal, float endVal);
    void _setTargetProperty(float value) override;
    float _getTargetProperty() override;
    void _stopTarget() override;

private:
    SGLongAudioSource* m_target;
};

// Targets are not owned: the caller keeps them alive while they are in the group.
class SGAudioInterruptTargetGroup : public SGAudioInterruptProtocol {
public:
    // The reserve only preallocates; more than 32 children can still be added.
    SGAudioInterruptTargetGroup() { m_children.reserve(32); }
    void addAudioInterruptTarget(SGAudioInterruptProtocol* target);
    void removeAudioInterruptTarget(SGAudioInterruptProtocol* target);
    bool mute() override { return m_mute; }
    void setMute(bool mute) override;
    bool enabled() override { return m_enabled; }
    void setEnabled(bool enabled) override;
    std::size_t childCount() const { return m_children.size(); }

private:
    // The group's own state. Each child is brought to it when added and on every later change.
    bool m_mute = false;
    bool m_enabled = true;
    // May hold the same pointer more than once, because adding does not check for duplicates.
    std::vector<SGAudioInterruptProtocol*> m_children;
};

}  // namespace SGAudio
