/*
 * Holds one target, member-function action and event bit; invoke calls the action on the target
 * with the sender and that stored event.
 */
#include "SGInvocation.h"

namespace sg2d::extension {

SGInvocation::SGInvocation(SGObject* target, ControlSelector action, ControlEvent controlEvent)
    : m_action(action), m_target(target), m_controlEvent(controlEvent) {}

SGInvocation* SGInvocation::create(SGObject* target, ControlSelector action, ControlEvent controlEvent) {
    auto* invocation = new SGInvocation(target, action, controlEvent);
    invocation->autorelease();
    return invocation;
}

void SGInvocation::invoke(SGObject* sender) {
    // Either one null makes the call a no-op.
    if (m_target != nullptr && m_action != nullptr) (m_target->*m_action)(sender, m_controlEvent);
}

}  // namespace sg2d::extension
