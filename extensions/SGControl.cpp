/*
 * Holds a control's enabled, selected and highlighted flags with the state derived from them, plus
 * a dictionary that maps each single event bit to an array of invocations. Adding and removing
 * split an event mask into its bits and act on each bit's list, while sending walks the set bits
 * from low to high and calls a copy of each list. Every state setter ends in the virtual
 * updateLayout, which subclasses override to redraw. Touches arrive through the targeted
 * dispatcher, which swallows the touches this control claims.
 */
#include "SGControl.h"

#include "SGArray.h"
#include "SGDictionary.h"
#include "SGDirector.h"
#include "SGScriptSupport.h"
#include "SGString.h"
#include "SGTouch.h"
#include "SGTouchDispatcher.h"
#include "SGValues.h"

namespace sg2d::extension {

SGControl::SGControl() = default;

SGControl::~SGControl() {
    // The table was made with new in init or getEventInvocations, so the control holds its one
    // reference and drops it here.
    if (m_dispatchTable != nullptr) m_dispatchTable->release();
}

SGControl* SGControl::create() {
    auto* control = new SGControl();
    // The object is not autoreleased yet, so a failed init deletes it directly.
    if (!control->init()) {
        delete control;
        return nullptr;
    }
    control->autorelease();
    return control;
}

bool SGControl::init() {
    // Running init again keeps the existing table and only empties it. Each setter call below goes
    // through updateLayout.
    if (!SGLayerRGBA::init()) return false;
    m_state = kControlStateNormal;
    setEnabled(true);
    setSelected(false);
    setHighlighted(false);
    setTouchPriority(1);
    if (m_dispatchTable == nullptr) {
        m_dispatchTable = new SGDictionary();
    } else {
        m_dispatchTable->removeAllObjects();
    }
    m_scriptHandlers.clear();
    return true;
}

void SGControl::onEnter() { SGLayerRGBA::onEnter(); }
void SGControl::onExit() { SGLayerRGBA::onExit(); }

void SGControl::registerWithTouchDispatcher() {
    // With no director nothing is registered and the control gets no touches. The last argument
    // asks the dispatcher to swallow claimed touches, and the priority is the one init set.
    if (!SGDirector::hasSharedDirector()) return;
    if (SGTouchDispatcher* dispatcher = SGDirector::sharedDirector()->getTouchDispatcher()) {
        dispatcher->addTargetedDelegate(this, getTouchPriority(), true);
    }
}

void SGControl::setOpacityModifiesColor(bool modify) {
    m_opacityModifiesColour = modify;
    SGObject* child = nullptr;
    // Only direct children that implement the RGBA protocol are updated, and other children are
    // skipped.
    SGARRAY_FOREACH(m_children, child) {
        if (auto* rgba = dynamic_cast<SGRGBAProtocol*>(child)) rgba->setOpacityModifiesColor(modify);
    }
}

void SGControl::setEnabled(bool enabled) {
    m_enabled = enabled;
    // Re-enabling always returns to Normal, whatever the highlight or selection was.
    m_state = enabled ? kControlStateNormal : kControlStateDisabled;
    updateLayout();
}

void SGControl::setSelected(bool selected) {
    m_selected = selected;
    updateLayout();
}

void SGControl::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    updateLayout();
}

void SGControl::sendActionsForEvents(ControlEvent events) {
    // A target may add or remove pairs, or drop the last reference to this control, while it is called:
    // the control stays alive until delivery ends, and each list is walked as it was when its event fired.
    retain();
    // For example, events 0b101 calls bit 0's list and then bit 2's list. Bits above
    // kControlEventTotalNumber are ignored.
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        const ControlEvent event = 1u << i;
        if ((events & event) == 0) continue;
        SGArray* snapshot = new SGArray();
        snapshot->initWithArray(getEventInvocations(event));
        SGObject* object = nullptr;
        SGARRAY_FOREACH(snapshot, object) { static_cast<SGInvocation*>(object)->invoke(this); }
        snapshot->release();
        // The script engine is reached only for a control with a script type, a registered handler
        // and an existing engine.
        if (m_scriptType != 0) {
            const int handler = getScriptHandlerForEvent(static_cast<int>(events));
            SGScriptEngineProtocol* engine = SGScriptEngineManager::sharedManager()->getScriptEngine();
            if (handler != -1 && engine != nullptr) {
                SGArray* args = SGArray::create();
                args->addObject(SGString::create(""));
                args->addObject(this);
                args->addObject(SGInteger::create(static_cast<int>(event)));
                engine->executeEventWithArgs(handler, args);
            }
        }
    }
    release();
}

void SGControl::addTargetAction(SGObject* target, ControlSelector action, ControlEvent events) {
    // Each bit gets its own invocation. Duplicates are not checked, so adding the same pair twice
    // makes it run twice per event.
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        const ControlEvent event = 1u << i;
        if ((events & event) != 0) addTargetActionForEvent(target, action, event);
    }
}

void SGControl::addTargetActionForEvent(SGObject* target, ControlSelector action, ControlEvent event) {
    // The event is used as the key as given. A multi-bit value would get a list that
    // sendActionsForEvents, which looks up single bits, never reads.
    getEventInvocations(event)->addObject(SGInvocation::create(target, action, event));
}

void SGControl::removeTargetAction(SGObject* target, ControlSelector action, ControlEvent events) {
    for (int i = 0; i < kControlEventTotalNumber; ++i) {
        const ControlEvent event = 1u << i;
        if ((events & event) != 0) removeTargetActionForEvent(target, action, event);
    }
}

void SGControl::removeTargetActionForEvent(SGObject* target, ControlSelector action, ControlEvent event) {
    SGArray* list = getEventInvocations(event);
    if (target == nullptr && action == nullptr) {
        list->removeAllObjects();
        return;
    }
    // The walk runs backwards so a removal never shifts an entry not yet visited. For example,
    // [A,B,A] with target A: index 2 goes, then index 0, leaving [B].
    for (unsigned int i = list->count(); i > 0; --i) {
        auto* invocation = static_cast<SGInvocation*>(list->objectAtIndex(i - 1));
        const bool targetMatches = target == nullptr || invocation->getTarget() == target;
        const bool actionMatches = action == nullptr || invocation->getAction() == action;
        if (targetMatches && actionMatches) list->removeObjectAtIndex(i - 1);
    }
}

SGArray* SGControl::getEventInvocations(ControlEvent event) {
    // This creates the table lazily when init has not run, and creates each event's list on its
    // first lookup.
    if (m_dispatchTable == nullptr) m_dispatchTable = new SGDictionary();
    auto* list = static_cast<SGArray*>(m_dispatchTable->objectForIntKey(static_cast<std::intptr_t>(event)));
    if (list == nullptr) {
        list = SGArray::createWithCapacity(1);
        m_dispatchTable->setObjectForIntKey(list, static_cast<std::intptr_t>(event));
    }
    return list;
}

SGPoint SGControl::getTouchLocation(SGTouch* touch) { return convertToNodeSpace(touch->getLocation()); }

bool SGControl::isTouchInside(SGTouch* touch) {
    SGPoint location = touch->getLocation();
    // The bounding box is in the parent's coordinates, so the point is converted there. Without a
    // parent the raw location is compared.
    if (m_parent != nullptr) location = m_parent->convertToNodeSpace(location);
    return getBoundingBox().containsPoint(location);
}

bool SGControl::parentsAreVisible() {
    // The walk starts at the parent, so the control's own visibility is left to the caller.
    for (SGNode* node = m_parent; node != nullptr; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

int SGControl::getScriptHandlerForEvent(int event) const {
    const auto found = m_scriptHandlers.find(event);
    return found == m_scriptHandlers.end() ? -1 : found->second;
}

}  // namespace sg2d::extension
