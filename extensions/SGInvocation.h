// Control events, states and the target-action pair a control calls when one of its events fires.
#pragma once

#include "SGObject.h"

namespace sg2d::extension {

// A mask of the nine control events; only bits 1 to 256 mean anything.
using ControlEvent = unsigned int;
enum : ControlEvent {
    kControlEventTouchDown = 1 << 0,
    kControlEventTouchDragInside = 1 << 1,
    kControlEventTouchDragOutside = 1 << 2,
    kControlEventTouchDragEnter = 1 << 3,
    kControlEventTouchDragExit = 1 << 4,
    kControlEventTouchUpInside = 1 << 5,
    kControlEventTouchUpOutside = 1 << 6,
    kControlEventTouchCancel = 1 << 7,
    kControlEventValueChanged = 1 << 8,
};
constexpr int kControlEventTotalNumber = 9;

using ControlState = unsigned int;
enum : ControlState {
    kControlStateNormal = 1,
    kControlStateHighlighted = 2,
    kControlStateDisabled = 4,
    kControlStateSelected = 8,
};

// A member function of the target: (the sending control, the one event bit that fired).
using ControlSelector = void (SGObject::*)(SGObject*, ControlEvent);
#define sgcontrol_selector(_SELECTOR) static_cast<::sg2d::extension::ControlSelector>(&_SELECTOR)

class SGInvocation : public SGObject {
public:
    SGInvocation(SGObject* target, ControlSelector action, ControlEvent controlEvent);
    static SGInvocation* create(SGObject* target, ControlSelector action, ControlEvent controlEvent);

    virtual ControlSelector getAction() const { return m_action; }
    // Not retained: whoever registers a target removes it before the target goes.
    virtual SGObject* getTarget() const { return m_target; }
    virtual ControlEvent getControlEvent() const { return m_controlEvent; }

    void invoke(SGObject* sender);

private:
    ControlSelector m_action;
    SGObject* m_target;
    ControlEvent m_controlEvent;
};

}  // namespace sg2d::extension
