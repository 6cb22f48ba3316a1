/*
 * Implements the shared part of the engine GL view. A requested design resolution and policy are
 * fitted onto the frame to give scales and a centred viewport, which turn design points into GL
 * pixels for the viewport and scissor and back. Touch state is process-wide and shared by every
 * view: five slots, a mask of the used ones, and a map from platform identity to slot. A begin
 * claims a slot and makes a touch, a move updates it, and an end or cancel hands it to the
 * delegate and frees the slot. Design-size changes reach the director only when this view is the
 * director's view.
 */
#include "SGEGLViewProtocol.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "SGDirector.h"
#include "SGSet.h"
#include "SGTouch.h"

namespace sg2d {

namespace {
// Shared by every view: five slots, the used-slot mask, and platform identity -> slot.
SGTouch* s_touches[kSGMaxTouches] = {};
// Bit i is set while slot i holds a touch.
unsigned int s_indexBitsUsed = 0;
// An identity stays here from its begin until its end or cancel, or until a reset.
std::unordered_map<int, int> s_touchIdToSlot;

// Takes the lowest free slot: with mask 0b01011 it returns 2 and the mask becomes 0b01111. It
// returns -1 when all five are used.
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

SGEGLViewProtocol::~SGEGLViewProtocol() {
    // Checked first because sharedDirector makes a director on first use, and a view destroyed
    // after the director's end must not create a new one.
    if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->forgetOpenGLView(this);
}

SGTouch* SGEGLViewProtocol::touchInSlot(int slot) {
    return slot >= 0 && slot < kSGMaxTouches ? s_touches[slot] : nullptr;
}

unsigned int SGEGLViewProtocol::usedSlotMask() {
    return s_indexBitsUsed;
}

void SGEGLViewProtocol::resetTouches() {
    // Releases the reference each slot owns since its begin. The mask and the map are cleared as
    // well, so the next begin starts again from slot 0.
    for (SGTouch*& touch : s_touches) {
        if (touch != nullptr) touch->release();
        touch = nullptr;
    }
    s_indexBitsUsed = 0;
    s_touchIdToSlot.clear();
}

SGPoint SGEGLViewProtocol::toDesign(float x, float y) const {
    // Scales are never zero once a frame was set; a view that never had one maps pixels one to one.
    const float sx = m_scaleX != 0.f ? m_scaleX : 1.f;
    const float sy = m_scaleY != 0.f ? m_scaleY : 1.f;
    // With viewport origin (0, 60) and scale 2, pixel (100, 160) becomes design point (50, 50).
    return SGPoint((x - m_viewPortRect.origin.x) / sx, (y - m_viewPortRect.origin.y) / sy);
}

// ---------------------------------------------------------------------------------------------------------
// Design resolution

const SGSize& SGEGLViewProtocol::getFrameSize() const {
    return m_screenSize;
}

void SGEGLViewProtocol::setFrameSize(float width, float height) {
    m_screenSize = SGSize(width, height);
    m_designResolutionSize = m_screenSize;
    m_requestedDesignSize = m_screenSize;
}

const SGSize& SGEGLViewProtocol::getDesignResolutionSize() const {
    return m_designResolutionSize;
}

SGSize SGEGLViewProtocol::getVisibleSize() const {
    if (m_resolutionPolicy == kResolutionNoBorder) {
        // NoBorder crops, so the visible area is the frame in design units. Frame 1024x768 with
        // design 480x320 gives scale max(2.13, 2.4) = 2.4 and a visible size of 426.7x320.
        return SGSize(m_screenSize.width / m_scaleX, m_screenSize.height / m_scaleY);
    }
    return m_designResolutionSize;
}

SGPoint SGEGLViewProtocol::getVisibleOrigin() const {
    if (m_resolutionPolicy == kResolutionNoBorder) {
        // The visible part is centred in the design: with the numbers above, x = (480 - 426.7) / 2
        // = 26.7 and y = 0.
        return SGPoint((m_designResolutionSize.width - m_screenSize.width / m_scaleX) / 2,
                       (m_designResolutionSize.height - m_screenSize.height / m_scaleY) / 2);
    }
    return SGPointZero;
}

void SGEGLViewProtocol::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    // A zero side would make the scales infinite, so the call is ignored and the previous design
    // size and policy stay.
    if (width == 0.f || height == 0.f) return;
    m_requestedDesignSize = SGSize(width, height);
    m_designResolutionSize = m_requestedDesignSize;
    m_resolutionPolicy = policy;
    if (!(m_screenSize.width > 0.f) || !(m_screenSize.height > 0.f)) {
        // No usable frame yet (or a minimised window): the request is kept and applied with the next frame
        // size; scales of zero would make every later conversion divide by zero.
        return;
    }
    float scaleX = m_screenSize.width / width;
    float scaleY = m_screenSize.height / height;
    switch (policy) {
        case kResolutionNoBorder:
            // NoBorder takes the larger scale, filling the frame and cropping the overflow.
            // ShowAll takes the smaller one and shows the whole design with borders.
            scaleX = scaleY = std::max(scaleX, scaleY);
            break;
        case kResolutionShowAll:
            scaleX = scaleY = std::min(scaleX, scaleY);
            break;
        case kResolutionFixedHeight:
            scaleX = scaleY;
            // The design width is widened to fill the frame. Frame 1024x768 with design 480x320
            // gives scale 2.4 and width ceil(426.67) = 427.
            m_designResolutionSize.width = std::ceil(m_screenSize.width / scaleX);
            break;
        case kResolutionFixedWidth:
            scaleY = scaleX;
            m_designResolutionSize.height = std::ceil(m_screenSize.height / scaleY);
            break;
        default:
            break;
    }
    // ExactFit and any other value keep the two scales apart, which stretches the design.
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    const float viewW = m_designResolutionSize.width * m_scaleX;
    const float viewH = m_designResolutionSize.height * m_scaleY;
    // Centres the viewport. ShowAll with 1024x768 and 480x320 gives scale 2.133, a view of
    // 1024x682.7 and origin (0, 42.7).
    m_viewPortRect = SGRect((m_screenSize.width - viewW) / 2, (m_screenSize.height - viewH) / 2, viewW, viewH);

    if (SGDirector::hasSharedDirector()) {
        SGDirector* director = SGDirector::sharedDirector();
        // Only this view's director gets the new window size, the rebuilt statistics labels and
        // the GL defaults that depend on it.
        if (director->getOpenGLView() == this) {
            director->setWinSizeInPoints(m_designResolutionSize);
            director->createStatsLabel();
            director->setGLDefaultValues();
        }
    }
}

void SGEGLViewProtocol::resizeFrame(float width, float height) {
    if (!(width > 0.f) || !(height > 0.f)) return;
    // With no policy yet, the frame and the design size follow the drawable one to one.
    if (m_resolutionPolicy == kResolutionUnKnown) {
        setFrameSize(width, height);
        if (SGDirector::hasSharedDirector() && SGDirector::sharedDirector()->getOpenGLView() == this) {
            SGDirector* director = SGDirector::sharedDirector();
            director->setWinSizeInPoints(m_designResolutionSize);
            director->setGLDefaultValues();
        }
        return;
    }
    // Reapplies the requested size, not the stored one: a fixed-width or fixed-height policy has
    // widened the stored size, and starting from it would drift.
    m_screenSize = SGSize(width, height);
    setDesignResolutionSize(m_requestedDesignSize.width, m_requestedDesignSize.height, m_resolutionPolicy);
}

void SGEGLViewProtocol::setViewPortInPoints(float x, float y, float w, float h) {
    // Design points to pixels: scale, then offset by the viewport origin. The casts truncate
    // toward zero.
    glViewport(static_cast<GLint>(x * m_scaleX + m_viewPortRect.origin.x),
               static_cast<GLint>(y * m_scaleY + m_viewPortRect.origin.y), static_cast<GLsizei>(w * m_scaleX),
               static_cast<GLsizei>(h * m_scaleY));
}

void SGEGLViewProtocol::setScissorInPoints(float x, float y, float w, float h) {
    glScissor(static_cast<GLint>(x * m_scaleX + m_viewPortRect.origin.x),
              static_cast<GLint>(y * m_scaleY + m_viewPortRect.origin.y), static_cast<GLsizei>(w * m_scaleX),
              static_cast<GLsizei>(h * m_scaleY));
}

bool SGEGLViewProtocol::isScissorEnabled() {
    return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
}

SGRect SGEGLViewProtocol::getScissorRect() {
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // Inverse of setScissorInPoints, with the same guard against zero scales as toDesign.
    const float sx = m_scaleX != 0.f ? m_scaleX : 1.f;
    const float sy = m_scaleY != 0.f ? m_scaleY : 1.f;
    return SGRect((box[0] - m_viewPortRect.origin.x) / sx, (box[1] - m_viewPortRect.origin.y) / sy, box[2] / sx,
                  box[3] / sy);
}

void SGEGLViewProtocol::setViewName(const char* name) {
    // Truncates to 50 characters, always terminates, and turns a null name into an empty one.
    std::snprintf(m_viewName, sizeof m_viewName, "%s", name != nullptr ? name : "");
}

void SGEGLViewProtocol::handleTouchesBegin(int num, const int ids[], const float xs[], const float ys[]) {
    SGSet* set = new SGSet();
    for (int i = 0; i < num; ++i) {
        // An identity that is already active is skipped, so a repeated begin does not make a
        // second touch.
        if (s_touchIdToSlot.count(ids[i]) != 0) continue;
        const int slot = takeFreeSlot();
        if (slot < 0) continue;  // a sixth finger is ignored for its whole life
        auto* touch = new SGTouch();
        s_touches[slot] = touch;
        const SGPoint p = toDesign(xs[i], ys[i]);
        // The engine touch's id is its slot, not the platform identity.
        touch->setTouchInfo(slot, p.x, p.y);
        s_touchIdToSlot[ids[i]] = slot;
        set->addObject(touch);
    }
    // The set holds its own references. The slot table keeps the creation reference until the
    // touch ends.
    if (set->count() > 0 && m_delegate != nullptr) m_delegate->touchesBegan(set, nullptr);
    set->release();
}

void SGEGLViewProtocol::handleTouchesMove(int num, const int ids[], const float xs[], const float ys[]) {
    SGSet* set = new SGSet();
    for (int i = 0; i < num; ++i) {
        auto it = s_touchIdToSlot.find(ids[i]);
        // Identities without a slot, such as an ignored sixth finger, are skipped.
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
        // The freed slot can be taken by the next begin straight away.
        s_indexBitsUsed &= ~(1u << slot);
        s_touchIdToSlot.erase(it);
    }
}

void SGEGLViewProtocol::handleTouchesEnd(int num, const int ids[], const float xs[], const float ys[]) {
    SGSet* set = new SGSet();
    collectEndedTouches(set, num, ids, xs, ys);
    // Unlike begin and move, an end is dispatched even when the set is empty.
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
