// Tweening any float property a node exposes by name.
#pragma once

#include <string>

#include "SGAction.h"

namespace sg2d {

// Implemented (as a second base) by node classes that take tweened values.
class SGActionTweenDelegate {
public:
    virtual ~SGActionTweenDelegate() = default;
    virtual void updateTweenAction(float value, const char* key) = 0;
};

// Hands its target's delegate interface a value going from `from` to `to`, with the key; a target without the
// interface is left alone.
class SGActionTween : public SGActionInterval {
public:
    static SGActionTween* create(float duration, const char* key, float from, float to);
    bool initWithDuration(float duration, const char* key, float from, float to);

    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;

protected:
    std::string m_key;
    float m_from = 0.f;
    float m_to = 0.f;
    float m_delta = 0.f;
    SGActionTweenDelegate* m_delegate = nullptr;
};

}  // namespace sg2d
