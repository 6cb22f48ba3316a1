/*
 * Keeps a process-wide list of text-input delegates, newest first, plus at most one attached
 * delegate that receives typed text, backspaces, composing text and editing keys; keyboard show
 * and hide notices go to every listed delegate instead. A delegate joins the list in its base
 * constructor and leaves in its destructor, and leaving also clears the attachment if it held it.
 * Attaching asks the current holder whether it may detach and the newcomer whether it may attach
 * before anything changes, and the base class answers no to both. Broadcasts walk a copy of the
 * list, so a delegate may leave or be destroyed while it handles a notice.
 */
#include "SGIMEDispatcher.h"

#include <algorithm>
#include <vector>

namespace sg2d {

class SGIMEDispatcher::Impl {
public:
    // Each pointer appears at most once, because addDelegate refuses one that is already listed.
    std::list<SGIMEDelegate*> delegates;  // newest first
    // Either null or a listed delegate: removeDelegate clears it when its delegate leaves.
    SGIMEDelegate* attached = nullptr;

    std::list<SGIMEDelegate*>::iterator find(SGIMEDelegate* delegate) {
        return std::find(delegates.begin(), delegates.end(), delegate);
    }
};

SGIMEDelegate::SGIMEDelegate() {
    // Runs in the base constructor, so every delegate is listed from the moment it is constructed.
    SGIMEDispatcher::sharedDispatcher()->addDelegate(this);
}

SGIMEDelegate::~SGIMEDelegate() {
    // Leaving clears the attachment too, so dispatches stop reaching a delegate once its
    // destructor runs.
    SGIMEDispatcher::sharedDispatcher()->removeDelegate(this);
}

bool SGIMEDelegate::attachToIME() {
    return SGIMEDispatcher::sharedDispatcher()->attachDelegateToIME(this);
}

bool SGIMEDelegate::detachFromIME() {
    return SGIMEDispatcher::sharedDispatcher()->detachDelegateFromIME(this);
}

SGIMEDispatcher::SGIMEDispatcher() : m_impl(std::make_unique<Impl>()) {}
SGIMEDispatcher::~SGIMEDispatcher() = default;

SGIMEDispatcher* SGIMEDispatcher::sharedDispatcher() {
    // Never destroyed: delegates with static storage may unregister during exit.
    static SGIMEDispatcher* instance = new SGIMEDispatcher();
    return instance;
}

void SGIMEDispatcher::addDelegate(SGIMEDelegate* delegate) {
    if (delegate == nullptr || m_impl->find(delegate) != m_impl->delegates.end()) return;
    m_impl->delegates.push_front(delegate);
}

void SGIMEDispatcher::removeDelegate(SGIMEDelegate* delegate) {
    if (delegate == nullptr) return;
    auto it = m_impl->find(delegate);
    if (it == m_impl->delegates.end()) return;
    m_impl->delegates.erase(it);
    if (m_impl->attached == delegate) m_impl->attached = nullptr;
}

bool SGIMEDispatcher::isListed(SGIMEDelegate* delegate) const {
    return m_impl->find(delegate) != m_impl->delegates.end();
}

SGIMEDelegate* SGIMEDispatcher::attachedDelegate() const {
    return m_impl->attached;
}

bool SGIMEDispatcher::attachDelegateToIME(SGIMEDelegate* delegate) {
    // An unlisted delegate cannot attach, even if its own canAttachToIME would agree.
    if (delegate == nullptr || !isListed(delegate)) return false;
    // Both vetoes are checked before any state changes, so a refusal keeps the current attachment.
    // attached is cleared before onDetachedFromIME, so the old delegate already sees itself
    // detached. Attaching the delegate that is already attached runs its onDetachedFromIME and
    // then its onAttachedToIME.
    if (SGIMEDelegate* current = m_impl->attached) {
        if (!current->canDetachFromIME()) return false;
        if (!delegate->canAttachToIME()) return false;
        m_impl->attached = nullptr;
        current->onDetachedFromIME();
    } else if (!delegate->canAttachToIME()) {
        return false;
    }
    m_impl->attached = delegate;
    delegate->onAttachedToIME();
    return true;
}

bool SGIMEDispatcher::detachDelegateFromIME(SGIMEDelegate* delegate) {
    // Only the attached delegate can detach; any other pointer returns false without being asked.
    if (delegate == nullptr || m_impl->attached != delegate) return false;
    if (!delegate->canDetachFromIME()) return false;
    m_impl->attached = nullptr;
    delegate->onDetachedFromIME();
    return true;
}

void SGIMEDispatcher::dispatchInsertText(const char* text, int length) {
    // Null text, an empty length or a negative length is dropped, as is any text while nothing is
    // attached.
    if (text == nullptr || length <= 0 || m_impl->attached == nullptr) return;
    m_impl->attached->insertText(text, length);
}

void SGIMEDispatcher::dispatchDeleteBackward() {
    if (m_impl->attached != nullptr) m_impl->attached->deleteBackward();
}

void SGIMEDispatcher::dispatchMarkedText(const char* text, int length) {
    if (m_impl->attached == nullptr) return;
    // Null text turns into an empty string of length 0, which the delegate reads as no composing
    // text. A negative length with real text is also cut to 0.
    if (text == nullptr || length < 0) length = 0;
    m_impl->attached->setMarkedText(text != nullptr ? text : "", length);
}

void SGIMEDispatcher::dispatchEditingKey(SGIMEEditingKey key) {
    if (m_impl->attached != nullptr) m_impl->attached->onEditingKey(key);
}

const char* SGIMEDispatcher::getContentText() {
    const char* text = m_impl->attached != nullptr ? m_impl->attached->getContentText() : nullptr;
    return text != nullptr ? text : "";
}

template <class Fn>
void SGIMEDispatcher::forEachListed(Fn&& fn) {
    // A delegate may leave (or be destroyed) inside its notice; walk a snapshot and skip those gone.
    const std::vector<SGIMEDelegate*> snapshot(m_impl->delegates.begin(), m_impl->delegates.end());
    for (SGIMEDelegate* delegate : snapshot) {
        // isListed searches the list, so a broadcast to n delegates does about n squared
        // comparisons.
        if (isListed(delegate)) fn(delegate);
    }
}

void SGIMEDispatcher::dispatchKeyboardWillShow(SGIMEKeyboardNotificationInfo& info) {
    forEachListed([&](SGIMEDelegate* d) { d->keyboardWillShow(info); });
}

void SGIMEDispatcher::dispatchKeyboardDidShow(SGIMEKeyboardNotificationInfo& info) {
    forEachListed([&](SGIMEDelegate* d) { d->keyboardDidShow(info); });
}

void SGIMEDispatcher::dispatchKeyboardWillHide(SGIMEKeyboardNotificationInfo& info) {
    forEachListed([&](SGIMEDelegate* d) { d->keyboardWillHide(info); });
}

void SGIMEDispatcher::dispatchKeyboardDidHide(SGIMEKeyboardNotificationInfo& info) {
    forEachListed([&](SGIMEDelegate* d) { d->keyboardDidHide(info); });
}

}  // namespace sg2d
