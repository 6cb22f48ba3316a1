// Receivers of touches, and the interface through which the GL view hands touch sets to the dispatcher.
#pragma once

namespace sg2d {

class SGSet;
class SGTouch;
class SGEvent;  // always null on this platform

// Phases of a touch event.
enum SGTouchPhase : unsigned int {
    kSGTouchBegan = 0,
    kSGTouchMoved = 1,
    kSGTouchEnded = 2,
    kSGTouchCancelled = 3,
};

// A delegate must also be an SGObject: the handlers retain it through that base.
class SGTouchDelegate {
public:
    virtual ~SGTouchDelegate() = default;
    // Targeted delegates: claim a touch at began (true) to follow it until it ends.
    virtual bool onTouchBegan(SGTouch* touch, SGEvent* event) {
        (void)touch;
        (void)event;
        return false;
    }
    virtual void onTouchMoved(SGTouch* touch, SGEvent* event) {
        (void)touch;
        (void)event;
    }
    virtual void onTouchEnded(SGTouch* touch, SGEvent* event) {
        (void)touch;
        (void)event;
    }
    virtual void onTouchCancelled(SGTouch* touch, SGEvent* event) {
        (void)touch;
        (void)event;
    }
    // Standard delegates: the set of touches not swallowed by targeted delegates.
    virtual void onTouchesBegan(SGSet* touches, SGEvent* event) {
        (void)touches;
        (void)event;
    }
    virtual void onTouchesMoved(SGSet* touches, SGEvent* event) {
        (void)touches;
        (void)event;
    }
    virtual void onTouchesEnded(SGSet* touches, SGEvent* event) {
        (void)touches;
        (void)event;
    }
    virtual void onTouchesCancelled(SGSet* touches, SGEvent* event) {
        (void)touches;
        (void)event;
    }
};

class EGLTouchDelegate {
public:
    virtual void touchesBegan(SGSet* touches, SGEvent* event) = 0;
    virtual void touchesMoved(SGSet* touches, SGEvent* event) = 0;
    virtual void touchesEnded(SGSet* touches, SGEvent* event) = 0;
    virtual void touchesCancelled(SGSet* touches, SGEvent* event) = 0;
    virtual ~EGLTouchDelegate() = default;
};

}  // namespace sg2d
