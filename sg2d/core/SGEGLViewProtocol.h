// The engine-side GL view: design resolution, viewport and scales, and the touch slots that turn platform
// touches into engine touches. The platform layer derives the concrete view and implements the pure
// operations; the touch path is complete here so that any platform (or a test) can inject touches.
#pragma once

#include "SGGeometry.h"
#include "SGTouchDelegate.h"

namespace sg2d {

class SGSet;
class SGTouch;

enum ResolutionPolicy {
    kResolutionExactFit = 0,
    kResolutionNoBorder = 1,
    kResolutionShowAll = 2,
    kResolutionFixedHeight = 3,
    kResolutionFixedWidth = 4,
    kResolutionUnKnown = 5,
};

constexpr int kSGMaxTouches = 5;

class SGEGLViewProtocol {
public:
    SGEGLViewProtocol() = default;
    // A destroyed view is forgotten by the director, which would otherwise keep drawing through it.
    virtual ~SGEGLViewProtocol();
    SGEGLViewProtocol(const SGEGLViewProtocol&) = delete;
    SGEGLViewProtocol& operator=(const SGEGLViewProtocol&) = delete;

    // Platform operations.
    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool open) = 0;
    // Where text is being edited, in frame pixels with y down: an input method places its candidate
    // window beside it.
    virtual void setIMERect(const SGRect& rect) { m_imeRect = rect; }
    const SGRect& getIMERect() const { return m_imeRect; }

    // Design resolution, visible area, viewport and scissor: the same on every platform.
    virtual const SGSize& getFrameSize() const;
    // Sets the frame size and the design size both.
    virtual void setFrameSize(float width, float height);
    virtual SGSize getVisibleSize() const;
    virtual SGPoint getVisibleOrigin() const;
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    virtual const SGSize& getDesignResolutionSize() const;
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    virtual SGRect getScissorRect();
    virtual void setViewName(const char* name);
    const char* getViewName() const { return m_viewName; }

    // The drawable changed size (a window resize): the frame follows and the design size and policy that
    // were asked for are applied again, so the design size survives the resize. A zero width or height (a
    // minimised window) is ignored: the last usable frame stays.
    void resizeFrame(float width, float height);

    virtual void setTouchDelegate(EGLTouchDelegate* delegate) { m_delegate = delegate; }
    EGLTouchDelegate* getTouchDelegate() const { return m_delegate; }

    // Touches of one platform event: identities and positions in pixels of the frame.
    virtual void handleTouchesBegin(int num, const int ids[], const float xs[], const float ys[]);
    virtual void handleTouchesMove(int num, const int ids[], const float xs[], const float ys[]);
    virtual void handleTouchesEnd(int num, const int ids[], const float xs[], const float ys[]);
    virtual void handleTouchesCancel(int num, const int ids[], const float xs[], const float ys[]);

    const SGRect& getViewPortRect() const { return m_viewPortRect; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    ResolutionPolicy getResolutionPolicy() const { return m_resolutionPolicy; }

    // The process-wide touch tables (tests read them).
    static SGTouch* touchInSlot(int slot);
    static unsigned int usedSlotMask();
    // Drops every active touch (for a platform that lost its window, and for tests).
    static void resetTouches();

protected:
    SGPoint toDesign(float x, float y) const;
    // Moves the touches of an ending event into the set and frees their slots.
    void collectEndedTouches(SGSet* set, int num, const int ids[], const float xs[], const float ys[]);

    EGLTouchDelegate* m_delegate = nullptr;
    SGSize m_screenSize;
    SGSize m_designResolutionSize;
    SGRect m_viewPortRect;
    SGRect m_imeRect;
    // What setDesignResolutionSize was asked for; fixed-width and fixed-height policies change the stored
    // design size, so a resize starts again from this one.
    SGSize m_requestedDesignSize;
    char m_viewName[51] = {};
    float m_scaleX = 1.f;
    float m_scaleY = 1.f;
    ResolutionPolicy m_resolutionPolicy = kResolutionUnKnown;
};

}  // namespace sg2d
