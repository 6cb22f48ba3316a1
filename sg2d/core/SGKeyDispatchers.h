// Key events to registered delegates in registration order: the keyboard dispatcher (key codes with a
// pressed or released state) and the keypad dispatcher (back and menu). Registrations changed during a
// dispatch apply when it ends, removals first. A modal delegate (a dialog above every screen) takes the
// presses for itself while it is set.
#pragma once

#include <set>
#include <vector>

#include "SGObject.h"

namespace sg2d {

class SGArray;

// A delegate must also be an SGObject: the handler retains it through that base.
class SGKeyboardDelegate {
public:
    virtual void onKeyPressed(int keyCode, void* event) = 0;
    virtual void onKeyReleased(int keyCode, void* event) = 0;

protected:
    virtual ~SGKeyboardDelegate() = default;
};

class SGKeypadDelegate {
public:
    virtual void onBackKey() {}
    virtual void onMenuKey() {}

protected:
    virtual ~SGKeypadDelegate() = default;
};

enum SGKeypadMessage : unsigned int {
    kTypeBackClicked = 1,
    kTypeMenuClicked = 2,
};

template <class Delegate>
class SGKeyHandlerT : public SGObject {
public:
    ~SGKeyHandlerT() override { setDelegate(nullptr); }
    static SGKeyHandlerT* handlerWithDelegate(Delegate* delegate) {
        auto* handler = new SGKeyHandlerT();
        if (!handler->initWithDelegate(delegate)) {
            delete handler;
            return nullptr;
        }
        handler->autorelease();
        return handler;
    }
    virtual bool initWithDelegate(Delegate* delegate) {
        setDelegate(delegate);
        return true;
    }
    Delegate* getDelegate() const { return m_delegate; }
    void setDelegate(Delegate* delegate) {
        if (auto* object = dynamic_cast<SGObject*>(delegate)) object->retain();
        if (auto* object = dynamic_cast<SGObject*>(m_delegate)) object->release();
        m_delegate = delegate;
    }

private:
    Delegate* m_delegate = nullptr;
};

using SGKeyboardHandler = SGKeyHandlerT<SGKeyboardDelegate>;
using SGKeypadHandler = SGKeyHandlerT<SGKeypadDelegate>;

// The structure both dispatchers share.
template <class Delegate>
class SGKeyDispatcherT : public SGObject {
public:
    using Handler = SGKeyHandlerT<Delegate>;

    SGKeyDispatcherT();
    ~SGKeyDispatcherT() override;

    void addDelegate(Delegate* delegate);
    void removeDelegate(Delegate* delegate);
    void forceAddDelegate(Delegate* delegate);
    void forceRemoveDelegate(Delegate* delegate);

    // While set, the modal delegate alone hears key presses and keypad messages; key releases still reach
    // the registered delegates, so nothing underneath stays held. Not retained: its owner clears it before
    // it goes. Null: none.
    void setModalDelegate(Delegate* delegate) { m_modal = delegate; }
    Delegate* getModalDelegate() const { return m_modal; }

    // Registered handlers in calling order, and the pending lists (tests read them).
    SGArray* getDelegates() const { return m_delegates; }
    const std::vector<Delegate*>& pendingAdds() const { return m_handlersToAdd; }
    const std::vector<Delegate*>& pendingRemoves() const { return m_handlersToRemove; }
    bool isLocked() const { return m_locked; }

protected:
    // Calls `deliver` with each registered delegate, then applies the pending work.
    template <class Fn>
    void dispatch(Fn&& deliver);

    SGArray* m_delegates;
    bool m_locked = false;
    bool m_toAdd = false;
    bool m_toRemove = false;
    std::vector<Delegate*> m_handlersToAdd;
    std::vector<Delegate*> m_handlersToRemove;
    int m_dispatchDepth = 0;
    Delegate* m_modal = nullptr;
};

class SGKeyboardDispatcher : public SGKeyDispatcherT<SGKeyboardDelegate> {
public:
    // Every caller passes a null event. Returns true. A key is held from its press to its release; another
    // press of a held key is a repeat (a pad sends its held directions again when one of them changes): the
    // registered delegates hear it as a press, the modal delegate does not, so a key already down when a
    // dialog came up, or kept down, never answers it.
    bool dispatchKeyboardEvent(int keyCode, bool pressed, void* event);
    // A press that no release follows (a pad's press in the menus, its pause button): heard as a fresh press
    // and the key is not held afterwards.
    bool dispatchMomentaryPress(int keyCode, void* event);
    bool isKeyHeld(int keyCode) const { return m_held.count(keyCode) != 0; }

private:
    std::set<int> m_held;
};

class SGKeypadDispatcher : public SGKeyDispatcherT<SGKeypadDelegate> {
public:
    // 1 back, 2 menu; any other message calls nothing (pending work is still applied). Returns true.
    bool dispatchKeypadEvent(unsigned int message);
};

extern template class SGKeyDispatcherT<SGKeyboardDelegate>;
extern template class SGKeyDispatcherT<SGKeypadDelegate>;

}  // namespace sg2d
