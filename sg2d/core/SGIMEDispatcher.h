// Text input: a process-wide list of text-input delegates, at most one attached. Typed text and backspaces
// go to the attached delegate; keyboard show and hide notices go to every listed delegate. The platform
// layer feeds it.
#pragma once

#include <list>
#include <memory>

#include "SGGeometry.h"

namespace sg2d {

// Keyboard frames before and after the animation, in design points with the origin at the bottom left.
struct SGIMEKeyboardNotificationInfo {
    SGRect begin;
    SGRect end;
    float duration = 0.f;
};

// Editing keys the text-input side handles besides Backspace (deleteBackward) and Return ("\n" typed).
enum SGIMEEditingKey : int {
    kSGIMEKeyDelete = 0,
    kSGIMEKeyLeft = 1,
    kSGIMEKeyRight = 2,
    kSGIMEKeyHome = 3,
    kSGIMEKeyEnd = 4,
};

class SGIMEDelegate {
public:
    virtual ~SGIMEDelegate();

    virtual bool attachToIME();
    virtual bool detachFromIME();

    virtual bool canAttachToIME() { return false; }
    virtual void onAttachedToIME() {}
    virtual bool canDetachFromIME() { return false; }
    virtual void onDetachedFromIME() {}
    virtual void insertText(const char* text, int length) {
        (void)text;
        (void)length;
    }
    virtual void deleteBackward() {}
    // A composing input method's provisional text (empty: none); not part of the text until it is typed.
    virtual void setMarkedText(const char* text, int length) {
        (void)text;
        (void)length;
    }
    virtual void onEditingKey(SGIMEEditingKey key) { (void)key; }
    virtual const char* getContentText() { return nullptr; }
    virtual void keyboardWillShow(SGIMEKeyboardNotificationInfo& info) { (void)info; }
    virtual void keyboardDidShow(SGIMEKeyboardNotificationInfo& info) { (void)info; }
    virtual void keyboardWillHide(SGIMEKeyboardNotificationInfo& info) { (void)info; }
    virtual void keyboardDidHide(SGIMEKeyboardNotificationInfo& info) { (void)info; }

protected:
    // Joins the dispatcher's list; the destructor leaves it.
    SGIMEDelegate();
};

class SGIMEDispatcher {
public:
    static SGIMEDispatcher* sharedDispatcher();
    ~SGIMEDispatcher();

    void dispatchInsertText(const char* text, int length);
    void dispatchDeleteBackward();
    void dispatchMarkedText(const char* text, int length);
    void dispatchEditingKey(SGIMEEditingKey key);
    // The attached delegate's text, or "" (never null).
    const char* getContentText();

    void dispatchKeyboardWillShow(SGIMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(SGIMEKeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(SGIMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(SGIMEKeyboardNotificationInfo& info);

    void addDelegate(SGIMEDelegate* delegate);
    void removeDelegate(SGIMEDelegate* delegate);
    bool attachDelegateToIME(SGIMEDelegate* delegate);
    bool detachDelegateFromIME(SGIMEDelegate* delegate);

    SGIMEDelegate* attachedDelegate() const;
    bool isListed(SGIMEDelegate* delegate) const;

private:
    SGIMEDispatcher();
    class Impl;
    template <class Fn>
    void forEachListed(Fn&& fn);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace sg2d
