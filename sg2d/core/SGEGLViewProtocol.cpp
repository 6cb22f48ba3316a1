#include "SGEGLViewProtocol.h"

#include <unordered_map>

#include "SGSet.h"
#include "SGTouch.h"

namespace sg2d {

namespace {
// Shared by every view: five slots, the used-slot mask, and platform identity -> slot.
SGTouch* s_touches[kSGMaxTouches] = {};
unsigned int s_indexBitsUsed = 0;
std::unordered_map<int, int> s_touchIdToSlot;

int takeFreeSlot() {
    for (int i = 0; i < kSGMaxTouches; ++i) {
        if ((s_indexBitsUsed & (1u << i)) == 0) {
            s_indexBitsUsed |= 1u << i;
            return i;
        }
    }
    return -1;
}
}  // namespace

SGTouch* SGEGLViewProtocol::touchInSlot(int slot) {
    return slot >= 0 && slot < kSGMaxTouches ? s_touches[slot] : nullptr;
}

unsigned int SGEGLViewProtocol::usedSlotMask() {
    return s_indexBitsUsed;
}

void SGEGLViewProtocol::resetTouches() {
    for (SGTouch*& touch : s_touches) {
        if (touch != nullptr) touch->release();
        touch = nullptr;
    }
    s_indexBitsUsed = 0;
    s_touchIdToSlot.clear();
}

SGPoint SGEGLViewProtocol::toDesign(float x, float y) const {
    return SGPoint((x - m_viewPortRect.origin.x) / m_scaleX, (y - m_viewPortRect.origin.y) / m_scaleY);
}

void SGEGLViewProtocol::handleTouchesBegin(int num, const int ids[], const float xs[], const float ys[]) {
    SGSet* set = new SGSet();
    for (int i = 0; i < num; ++i) {
        if (s_touchIdToSlot.count(ids[i]) != 0) continue;
        const int slot = takeFreeSlot();
        if (slot < 0) continue;  // a sixth finger is ignored for its whole life
        auto* touch = new SGTouch();
        s_touches[slot] = touch;
        const SGPoint p = toDesign(xs[i], ys[i]);
        touch->setTouchInfo(slot, p.x, p.y);
        s_touchIdToSlot[ids[i]] = slot;
        set->addObject(touch);
    }
    if (set->count() > 0 && m_delegate != nullptr) m_delegate->touchesBegan(set, nullptr);
    set->release();
}

void SGEGLViewProtocol::handleTouchesMove(int num, const int ids[], const float xs[], const float ys[]) {
    SGSet* set = new SGSet();
    for (int i = 0; i < num; ++i) {
        auto it = s_touchIdToSlot.find(ids[i]);
        if (it == s_touchIdToSlot.end()) continue;
        SGTouch* touch = s_touches[it->second];
        if (touch == nullptr) {
            set->release();
            return;
        }
        const SGPoint p = toDesign(xs[i], ys[i]);
        touch->setTouchInfo(it->second, p.x, p.y);
        set->addObject(touch);
    }
    if (set->count() > 0 && m_delegate != nullptr) m_delegate->touchesMoved(set, nullptr);
    set->release();
}

void SGEGLViewProtocol::collectEndedTouches(SGSet* set, int num, const int ids[], const float xs[],
                                            const float ys[]) {
    for (int i = 0; i < num; ++i) {
        auto it = s_touchIdToSlot.find(ids[i]);
        if (it == s_touchIdToSlot.end()) continue;
        const int slot = it->second;
        SGTouch* touch = s_touches[slot];
        if (touch == nullptr) return;
        const SGPoint p = toDesign(xs[i], ys[i]);
        touch->setTouchInfo(slot, p.x, p.y);
        set->addObject(touch);
        touch->release();  // the set keeps it alive for the dispatch
        s_touches[slot] = nullptr;
        s_indexBitsUsed &= ~(1u << slot);
        s_touchIdToSlot.erase(it);
    }
}

void SGEGLViewProtocol::handleTouchesEnd(int num, const int ids[], const float xs[], const float ys[]) {
    SGSet* set = new SGSet();
    collectEndedTouches(set, num, ids, xs, ys);
    if (m_delegate != nullptr) m_delegate->touchesEnded(set, nullptr);
    set->release();
}

void SGEGLViewProtocol::handleTouchesCancel(int num, const int ids[], const float xs[], const float ys[]) {
    SGSet* set = new SGSet();
    collectEndedTouches(set, num, ids, xs, ys);
    if (m_delegate != nullptr) m_delegate->touchesCancelled(set, nullptr);
    set->release();
}

}  // namespace sg2d
