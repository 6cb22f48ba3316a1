/*
 * Implements the two key dispatchers on one shared template. Each registered delegate is wrapped
 * in a handler that retains it, and the handlers sit in an SGArray that is walked in insertion
 * order. While a dispatch runs, add and remove requests are queued instead of changing the array,
 * and an add and a remove of the same delegate cancel each other out. When the outermost dispatch
 * ends, queued removals are applied first, then queued additions. The keyboard dispatcher also
 * keeps a set of held keys to tell repeats from fresh presses, and it lets a modal delegate take
 * presses for itself.
 */
#include "SGKeyDispatchers.h"

#include <algorithm>

#include "SGArray.h"

namespace sg2d {

template <class Delegate>
SGKeyDispatcherT<Delegate>::SGKeyDispatcherT() : m_delegates(new SGArray()) {
    // With this capacity, the first eight queued changes during a dispatch cause no reallocation.
    m_handlersToAdd.reserve(8);
    m_handlersToRemove.reserve(8);
}

template <class Delegate>
SGKeyDispatcherT<Delegate>::~SGKeyDispatcherT() {
    m_delegates->release();
}

template <class Delegate>
void SGKeyDispatcherT<Delegate>::addDelegate(Delegate* delegate) {
    if (delegate == nullptr) return;
    if (!m_locked) {
        forceAddDelegate(delegate);
        return;
    }
    // A delegate removed and then re-added within one dispatch simply stays registered: the queued
    // removal is dropped and nothing is queued.
    auto it = std::find(m_handlersToRemove.begin(), m_handlersToRemove.end(), delegate);
    if (it != m_handlersToRemove.end()) {
        m_handlersToRemove.erase(it);
        return;
    }
    m_handlersToAdd.push_back(delegate);
    m_toAdd = true;
}

template <class Delegate>
void SGKeyDispatcherT<Delegate>::removeDelegate(Delegate* delegate) {
    if (delegate == nullptr) return;
    if (!m_locked) {
        forceRemoveDelegate(delegate);
        return;
    }
    // The mirror case: a delegate added and then removed within one dispatch is never registered.
    auto it = std::find(m_handlersToAdd.begin(), m_handlersToAdd.end(), delegate);
    if (it != m_handlersToAdd.end()) {
        m_handlersToAdd.erase(it);
        return;
    }
    m_handlersToRemove.push_back(delegate);
    m_toRemove = true;
}

template <class Delegate>
void SGKeyDispatcherT<Delegate>::forceAddDelegate(Delegate* delegate) {
    // If the handler cannot be created, nothing is added. Otherwise the array retains the
    // autoreleased handler, and the handler retains the delegate when the delegate is an SGObject.
    if (Handler* handler = Handler::handlerWithDelegate(delegate)) m_delegates->addObject(handler);
}

template <class Delegate>
void SGKeyDispatcherT<Delegate>::forceRemoveDelegate(Delegate* delegate) {
    // Stops at the first handler for the delegate, so only one entry is removed per call.
    for (unsigned int i = 0; i < m_delegates->count(); ++i) {
        auto* handler = static_cast<Handler*>(m_delegates->objectAtIndex(i));
        if (handler != nullptr && handler->getDelegate() == delegate) {
            m_delegates->removeObjectAtIndex(i);
            return;
        }
    }
}

template <class Delegate>
template <class Fn>
void SGKeyDispatcherT<Delegate>::dispatch(Fn&& deliver) {
    // Changes made by delegates are deferred, so the array stays put under the walk; a nested dispatch
    // leaves the pending work to the outermost one.
    ++m_dispatchDepth;
    m_locked = true;
    // A null slot ends the walk early.
    for (SGObject* object : *m_delegates) {
        auto* handler = static_cast<Handler*>(object);
        if (handler == nullptr) break;
        deliver(handler->getDelegate());
    }
    // Only the outermost call unlocks and flushes the queues; a nested dispatch returns while
    // still locked.
    if (--m_dispatchDepth > 0) return;
    m_locked = false;
    if (m_toRemove) {
        m_toRemove = false;
        for (Delegate* delegate : m_handlersToRemove) forceRemoveDelegate(delegate);
        m_handlersToRemove.clear();
    }
    if (m_toAdd) {
        m_toAdd = false;
        for (Delegate* delegate : m_handlersToAdd) forceAddDelegate(delegate);
        m_handlersToAdd.clear();
    }
}

template class SGKeyDispatcherT<SGKeyboardDelegate>;
template class SGKeyDispatcherT<SGKeypadDelegate>;

bool SGKeyboardDispatcher::dispatchKeyboardEvent(int keyCode, bool pressed, void* event) {
    bool repeat = false;
    if (pressed) {
        // insert fails when the key is already in the set, which is what marks this press as a
        // repeat.
        repeat = !m_held.insert(keyCode).second;
    } else {
        m_held.erase(keyCode);
    }
    // While a modal delegate is set, a repeat press reaches no one at all, yet the call still
    // returns true. Releases skip this branch and go to the registered delegates.
    if (pressed && m_modal != nullptr) {
        if (!repeat) m_modal->onKeyPressed(keyCode, event);
        return true;
    }
    dispatch([&](SGKeyboardDelegate* delegate) {
        if (pressed) {
            delegate->onKeyPressed(keyCode, event);
        } else {
            delegate->onKeyReleased(keyCode, event);
        }
    });
    return true;
}

bool SGKeyboardDispatcher::dispatchMomentaryPress(int keyCode, void* event) {
    // A device that presses a key again has let it go in between, whether or not that was reported.
    m_held.erase(keyCode);
    if (m_modal != nullptr) {
        m_modal->onKeyPressed(keyCode, event);
        return true;
    }
    dispatch([&](SGKeyboardDelegate* delegate) { delegate->onKeyPressed(keyCode, event); });
    return true;
}

namespace {
void deliverKeypad(SGKeypadDelegate* delegate, unsigned int message) {
    // Any other message value calls neither method.
    if (message == kTypeBackClicked) {
        delegate->onBackKey();
    } else if (message == kTypeMenuClicked) {
        delegate->onMenuKey();
    }
}
}  // namespace

bool SGKeypadDispatcher::dispatchKeypadEvent(unsigned int message) {
    if (m_modal != nullptr) {
        deliverKeypad(m_modal, message);
        return true;
    }
    dispatch([&](SGKeypadDelegate* delegate) { deliverKeypad(delegate, message); });
    return true;
}

}  // namespace sg2d
