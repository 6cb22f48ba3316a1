/*
 * Keeps touch delegates in two handler arrays, targeted and standard, each held in ascending
 * priority so that lower numbers are served first. touches() walks the targeted array once per
 * touch, then hands the remaining set to every standard handler in a single call per phase. While
 * a walk runs, m_locked is set, and add, remove, remove-all and priority requests are only
 * recorded. The outermost touches() then replays them in a fixed order: removals, additions,
 * remove-all, re-sort. Each targeted handler remembers the touches it claimed on began, and only
 * those touches reach it in later phases.
 */
#include "SGTouchDispatcher.h"

#include <algorithm>

#include "SGArray.h"
#include "SGSet.h"
#include "SGTouch.h"

namespace sg2d {

namespace {
// Delegates are retained through their SGObject base; a delegate that is not an SGObject is held unretained.
SGObject* asObject(SGTouchDelegate* delegate) {
    // A null delegate, or one whose dynamic type has no SGObject base, yields nullptr, so every
    // caller skips retain and release for it.
    return dynamic_cast<SGObject*>(delegate);
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Handlers

SGTouchHandler::~SGTouchHandler() {
    if (SGObject* object = asObject(m_delegate)) object->release();
}

bool SGTouchHandler::initWithDelegate(SGTouchDelegate* delegate, int priority) {
    setDelegate(delegate);
    m_priority = priority;
    m_enabledSelectors = 0;
    return true;
}

void SGTouchHandler::setDelegate(SGTouchDelegate* delegate) {
    // Retaining the new delegate before releasing the old one keeps a delegate alive when it is
    // set again on the same handler.
    if (SGObject* object = asObject(delegate)) object->retain();
    if (SGObject* object = asObject(m_delegate)) object->release();
    m_delegate = delegate;
}

SGStandardTouchHandler* SGStandardTouchHandler::handlerWithDelegate(SGTouchDelegate* delegate, int priority) {
    auto* handler = new SGStandardTouchHandler();
    handler->initWithDelegate(delegate, priority);
    // The handler is returned autoreleased, so whatever stores it (an array or the pending list)
    // must keep its own reference.
    handler->autorelease();
    return handler;
}

// The claimed-touch set is created here for every targeted handler and released only by the
// destructor, so getClaimedTouches() is never null.
SGTargetedTouchHandler::SGTargetedTouchHandler() : m_claimedTouches(new SGSet()) {}

SGTargetedTouchHandler::~SGTargetedTouchHandler() {
    m_claimedTouches->release();
}

SGTargetedTouchHandler* SGTargetedTouchHandler::handlerWithDelegate(SGTouchDelegate* delegate, int priority,
                                                                    bool swallowsTouches) {
    auto* handler = new SGTargetedTouchHandler();
    handler->initWithDelegate(delegate, priority);
    // Set after initWithDelegate, which does not touch this flag; a handler built another way
    // keeps the default of false.
    handler->m_swallowsTouches = swallowsTouches;
    handler->autorelease();
    return handler;
}

// ---------------------------------------------------------------------------------------------------------
// Dispatcher

SGTouchDispatcher::SGTouchDispatcher()
    : m_targetedHandlers(new SGArray(8)), m_standardHandlers(new SGArray(4)), m_handlersToAdd(new SGArray(8)) {
    // The starting capacities (8, 4, 8 and 8) only pre-size storage and limit nothing.
    m_handlersToRemove.reserve(8);
}

SGTouchDispatcher::~SGTouchDispatcher() {
    m_targetedHandlers->release();
    m_standardHandlers->release();
    m_handlersToAdd->release();
}

bool SGTouchDispatcher::init() {
    m_dispatchEvents = true;
    // m_toRearrange and m_dispatchDepth are left at their member defaults here.
    m_locked = m_toAdd = m_toRemove = m_toQuit = false;
    return true;
}

// Inserts the handler at the end of the run of lower priorities, so it lands ahead of existing
// handlers of equal priority. For example, with priorities [0, 5, 5], adding 5 counts one lower
// entry and inserts at index 1. The index is only meaningful while the array is sorted.
void SGTouchDispatcher::forceAddHandler(SGTouchHandler* handler, SGArray* array) {
    unsigned int index = 0;
    for (SGObject* object : *array) {
        auto* existing = static_cast<SGTouchHandler*>(object);
        // A null slot ends the scan, so entries after it are neither checked for a duplicate
        // delegate nor counted.
        if (existing == nullptr) break;
        // A delegate already registered in this array is not added twice, and its existing handler
        // and priority are kept.
        if (existing->getDelegate() == handler->getDelegate()) return;
        if (existing->getPriority() < handler->getPriority()) ++index;
    }
    array->insertObject(handler, index);
}

bool SGTouchDispatcher::addPending(SGTouchHandler* handler, SGTouchDelegate* delegate) {
    // Only a pending removal is looked for here. A delegate that is already pending for addition
    // is queued a second time; forceAddHandler then drops the duplicate when the queue is
    // replayed.
    auto it = std::find(m_handlersToRemove.begin(), m_handlersToRemove.end(), delegate);
    if (it != m_handlersToRemove.end()) {
        // Re-adding what was removed in the same dispatch: the removal is cancelled, the old handler stays.
        m_handlersToRemove.erase(it);
        return false;
    }
    // The handler is replayed into the array matching its dynamic type when the outermost dispatch
    // ends.
    m_handlersToAdd->addObject(handler);
    m_toAdd = true;
    return true;
}

void SGTouchDispatcher::addStandardDelegate(SGTouchDelegate* delegate, int priority) {
    if (delegate == nullptr) return;
    // A new handler is built even when the delegate is already registered; forceAddHandler then
    // discards it, and so does addPending when it cancels a removal.
    SGTouchHandler* handler = SGStandardTouchHandler::handlerWithDelegate(delegate, priority);
    // Outside a dispatch the arrays may change at once; inside one, the change waits for touches()
    // to finish.
    if (!m_locked) {
        forceAddHandler(handler, m_standardHandlers);
    } else {
        addPending(handler, delegate);
    }
}

void SGTouchDispatcher::addTargetedDelegate(SGTouchDelegate* delegate, int priority, bool swallowsTouches) {
    if (delegate == nullptr) return;
    SGTouchHandler* handler = SGTargetedTouchHandler::handlerWithDelegate(delegate, priority, swallowsTouches);
    if (!m_locked) {
        forceAddHandler(handler, m_targetedHandlers);
    } else {
        addPending(handler, delegate);
    }
}

// Both arrays are searched, and at most one handler is removed from each, the first whose delegate
// matches. The other handlers keep their indices apart from the shift after the removed one.
void SGTouchDispatcher::forceRemoveDelegate(SGTouchDelegate* delegate) {
    for (SGArray* array : {m_standardHandlers, m_targetedHandlers}) {
        for (unsigned int i = 0; i < array->count(); ++i) {
            auto* handler = static_cast<SGTouchHandler*>(array->objectAtIndex(i));
            if (handler != nullptr && handler->getDelegate() == delegate) {
                array->removeObjectAtIndex(i);
                break;
            }
        }
    }
}

// During a dispatch, a delegate still waiting to be added is simply dropped from the add queue,
// and no removal is recorded for it.
void SGTouchDispatcher::removeDelegate(SGTouchDelegate* delegate) {
    if (delegate == nullptr) return;
    if (!m_locked) {
        forceRemoveDelegate(delegate);
        return;
    }
    for (unsigned int i = 0; i < m_handlersToAdd->count(); ++i) {
        auto* handler = static_cast<SGTouchHandler*>(m_handlersToAdd->objectAtIndex(i));
        if (handler->getDelegate() == delegate) {
            m_handlersToAdd->removeObjectAtIndex(i);
            return;
        }
    }
    // Queued as a raw pointer without a retain; queuing the same delegate twice is harmless
    // because forceRemoveDelegate does nothing once the handler is gone.
    m_handlersToRemove.push_back(delegate);
    m_toRemove = true;
}

// Pending queues are left untouched; touches() clears them itself.
void SGTouchDispatcher::forceRemoveAllDelegates() {
    m_standardHandlers->removeAllObjects();
    m_targetedHandlers->removeAllObjects();
}

void SGTouchDispatcher::removeAllDelegates() {
    if (m_locked) {
        // The remove-all is applied after that dispatch's queued additions, so handlers added
        // during the same dispatch are also gone once it ends.
        m_toQuit = true;
    } else {
        forceRemoveAllDelegates();
    }
}

// Only registered handlers are searched, targeted first; a handler still waiting in
// m_handlersToAdd is not found, so setPriority cannot reach it.
SGTouchHandler* SGTouchDispatcher::findHandler(SGTouchDelegate* delegate) {
    for (SGArray* array : {m_targetedHandlers, m_standardHandlers}) {
        for (SGObject* object : *array) {
            auto* handler = static_cast<SGTouchHandler*>(object);
            if (handler != nullptr && handler->getDelegate() == delegate) return handler;
        }
    }
    return nullptr;
}

void SGTouchDispatcher::rearrangeHandlers(SGArray* array) {
    // std::sort does not keep the relative order of handlers with equal priority, so a re-sort may
    // reorder them.
    std::sort(array->begin(), array->end(), [](SGObject* a, SGObject* b) {
        return static_cast<SGTouchHandler*>(a)->getPriority() < static_cast<SGTouchHandler*>(b)->getPriority();
    });
}

void SGTouchDispatcher::setPriority(int priority, SGTouchDelegate* delegate) {
    SGTouchHandler* handler = findHandler(delegate);
    // An unknown delegate or an unchanged priority returns without sorting or flagging anything.
    if (handler == nullptr || handler->getPriority() == priority) return;
    handler->setPriority(priority);
    // Sorting during a dispatch would move handlers under the walk; the arrays are re-sorted at its end.
    if (m_locked) {
        m_toRearrange = true;
        return;
    }
    rearrangeHandlers(m_targetedHandlers);
    rearrangeHandlers(m_standardHandlers);
}

void SGTouchDispatcher::touches(SGSet* touchSet, SGEvent* event, unsigned int phase) {
    // Phases above kSGTouchCancelled are dropped. Within range, any phase other than began, moved
    // or ended is treated as cancelled.
    if (touchSet == nullptr || phase > kSGTouchCancelled) return;
    // Every change requested during a dispatch is deferred to its end, so the handler arrays stay put under
    // the walk; a nested dispatch (a delegate dispatching) leaves the pending work to the outermost one.
    ++m_dispatchDepth;
    m_locked = true;
    SGArray* targeted = m_targetedHandlers;
    SGArray* standard = m_standardHandlers;

    // A copy is needed only when both kinds of handler exist, since only then does swallowing have
    // to hide touches from the standard handlers. With a single kind, working is the caller's own
    // set.
    const bool needsCopy = targeted->count() > 0 && standard->count() > 0;
    SGSet* working = needsCopy ? touchSet->mutableCopy() : touchSet;
    // The received set is walked on a copy of its members: a delegate may change the set it was given.
    std::vector<SGObject*> received(touchSet->begin(), touchSet->end());
    // The retains keep each touch alive for the whole walk even if a delegate empties the set it
    // received.
    for (SGObject* o : received) o->retain();

    if (targeted->count() > 0) {
        for (SGObject* object : received) {
            auto* touch = static_cast<SGTouch*>(object);
            // Handlers are tried in priority order for each touch, and a swallowing claim ends the
            // loop for that touch.
            for (SGObject* h : *targeted) {
                auto* handler = static_cast<SGTargetedTouchHandler*>(h);
                if (handler == nullptr) break;
                SGTouchDelegate* delegate = handler->getDelegate();
                bool claimed = false;
                // On began, the delegate's return value alone decides the claim. In later phases,
                // only handlers that claimed the touch on began hear of it.
                if (phase == kSGTouchBegan) {
                    claimed = delegate->onTouchBegan(touch, event);
                    if (claimed) handler->getClaimedTouches()->addObject(touch);
                } else if (handler->getClaimedTouches()->containsObject(touch)) {
                    claimed = true;
                    if (phase == kSGTouchMoved) {
                        delegate->onTouchMoved(touch, event);
                    } else if (phase == kSGTouchEnded) {
                        delegate->onTouchEnded(touch, event);
                        // Ended and cancelled both drop the claim, so the same touch object could
                        // be claimed again on a later began.
                        handler->getClaimedTouches()->removeObject(touch);
                    } else {
                        delegate->onTouchCancelled(touch, event);
                        handler->getClaimedTouches()->removeObject(touch);
                    }
                }
                // A swallowing handler stops the search for this touch in every phase it holds the
                // claim, not only on began. With touches A and B, if such a handler claims A, the
                // standard handlers receive only {B}.
                if (claimed && handler->isSwallowsTouches()) {
                    if (needsCopy) working->removeObject(touch);
                    break;
                }
            }
        }
    }

    // When every touch was swallowed, no standard delegate is called at all.
    if (standard->count() > 0 && working->count() > 0) {
        for (SGObject* h : *standard) {
            auto* handler = static_cast<SGTouchHandler*>(h);
            if (handler == nullptr) break;
            SGTouchDelegate* delegate = handler->getDelegate();
            switch (phase) {
                case kSGTouchBegan: delegate->onTouchesBegan(working, event); break;
                case kSGTouchMoved: delegate->onTouchesMoved(working, event); break;
                case kSGTouchEnded: delegate->onTouchesEnded(working, event); break;
                default: delegate->onTouchesCancelled(working, event); break;
            }
        }
    }

    for (SGObject* o : received) o->release();
    if (needsCopy) working->release();
    // A nested call returns here still locked and leaves all queued changes to the outermost call.
    if (--m_dispatchDepth > 0) return;
    // Unlocked before replaying, so forceAddHandler and the other direct paths run against the
    // live arrays.
    m_locked = false;

    // Removals go first, so a delegate removed and then re-added during the dispatch is handled by
    // addPending's cancellation rather than here.
    if (m_toRemove) {
        m_toRemove = false;
        for (SGTouchDelegate* delegate : m_handlersToRemove) forceRemoveDelegate(delegate);
        m_handlersToRemove.clear();
    }
    if (m_toAdd) {
        m_toAdd = false;
        for (SGObject* object : *m_handlersToAdd) {
            auto* handler = static_cast<SGTouchHandler*>(object);
            if (handler == nullptr) break;
            // Targeted handlers are told apart by their dynamic type. Every other handler,
            // standard or not, goes into the standard array.
            if (dynamic_cast<SGTargetedTouchHandler*>(handler) != nullptr) {
                forceAddHandler(handler, m_targetedHandlers);
            } else {
                forceAddHandler(handler, m_standardHandlers);
            }
        }
        // The queue is emptied after the walk rather than during it, so the iteration above is not
        // disturbed.
        m_handlersToAdd->removeAllObjects();
    }
    if (m_toQuit) {
        m_toQuit = false;
        forceRemoveAllDelegates();
    }
    // The re-sort runs last so that it also orders handlers added during the dispatch.
    if (m_toRearrange) {
        m_toRearrange = false;
        rearrangeHandlers(m_targetedHandlers);
        rearrangeHandlers(m_standardHandlers);
    }
}

void SGTouchDispatcher::touchesBegan(SGSet* set, SGEvent* event) {
    // Setting dispatch events off silences the four entry points only; a direct call to touches()
    // still dispatches.
    if (m_dispatchEvents) touches(set, event, kSGTouchBegan);
}

void SGTouchDispatcher::touchesMoved(SGSet* set, SGEvent* event) {
    if (m_dispatchEvents) touches(set, event, kSGTouchMoved);
}

void SGTouchDispatcher::touchesEnded(SGSet* set, SGEvent* event) {
    if (m_dispatchEvents) touches(set, event, kSGTouchEnded);
}

void SGTouchDispatcher::touchesCancelled(SGSet* set, SGEvent* event) {
    if (m_dispatchEvents) touches(set, event, kSGTouchCancelled);
}

}  // namespace sg2d
