// The GL view of the desktop build. Two back ends behind one class: an SDL2 window with an OpenGL ES 2.0
// context, and a headless one drawing into a framebuffer object on an EGL surfaceless context (tests, the
// headless runner). Design resolution, viewport and scissor are the engine view's own (SGEGLViewProtocol).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SGEGLViewProtocol.h"

namespace sg2d {

struct SGViewOptions {
    const char* title = "corvane";
    int width = 480;   // window size in points (headless: the framebuffer's size in pixels)
    int height = 320;
    bool rgb565 = false;  // colour format: 8 bits per channel with alpha unless asked for 5-6-5
    int depthBits = 0;    // 0, 16 or 24
    bool stencil = false;
    int samples = 0;      // multisampling: 0 off, else samples per pixel
    bool resizable = true;
};

// The drawing surface under a view (window or framebuffer object).
class SGGLSurface {
public:
    virtual ~SGGLSurface() = default;
    virtual bool makeCurrent() = 0;
    virtual void present() = 0;
    // Pixels that GL draws into.
    virtual void drawableSize(int* width, int* height) = 0;
    // The window's size in points (headless: the drawable's).
    virtual void windowSize(int* width, int* height) = 0;
    // Asks for a new size (window: in points); the view then reads the drawable size back.
    virtual void requestSize(int width, int height) = 0;
    // The framebuffer that stands for the screen (0 for a window).
    virtual unsigned int framebuffer() const = 0;
    // SDL window id, 0 headless.
    virtual std::uint32_t windowId() const = 0;
    virtual void startTextInput() {}
    virtual void stopTextInput() {}
    // Where text is edited, in window points with y down.
    virtual void setTextInputRect(int x, int y, int width, int height) {
        (void)x, (void)y, (void)width, (void)height;
    }
};

class SGEGLView : public SGEGLViewProtocol {
public:
    // Opens a window and becomes the shared view; null with `error` set when no window or context can be
    // had (no display, no GL ES 2.0).
    static SGEGLView* createWindowed(const SGViewOptions& options, std::string* error);
    // A view on the headless context, drawing into a framebuffer object of width x height pixels.
    static SGEGLView* createHeadless(const SGViewOptions& options, std::string* error);
    // The most recently made view that still exists, or null.
    static SGEGLView* sharedOpenGLView();

    ~SGEGLView() override;

    // Stops the main loop and closes the view (it is destroyed).
    void end() override;
    bool isOpenGLReady() override;
    void swapBuffers() override;
    // Starts or stops text input (typed text goes to the IME dispatcher).
    void setIMEKeyboardState(bool open) override;
    bool isIMEKeyboardOpen() const { return m_imeOpen; }
    // The rectangle (frame pixels, y down) goes to SDL in window points.
    void setIMERect(const SGRect& rect) override;
    // Only before a resolution policy is set: both scales become `factor`.
    virtual bool setContentScaleFactor(float factor);

    bool makeCurrent();
    bool isHeadless() const { return m_headless; }
    std::uint32_t windowId() const { return m_surface->windowId(); }
    unsigned int framebuffer() const { return m_surface->framebuffer(); }
    // Drawable pixels per window point (a high-density display gives 2).
    float getContentScaleFactor() const;

    // Resizes the window (points) or the headless framebuffer (pixels), then follows the new size.
    void setSurfaceSize(int width, int height);
    // The drawable may have changed size: the frame follows, keeping the design size and policy.
    void handleResize();

    // RGBA bytes of a rectangle of what was drawn (rows bottom-up), from the view's framebuffer.
    std::vector<std::uint8_t> readPixels(int x, int y, int width, int height);

private:
    SGEGLView(std::unique_ptr<SGGLSurface> surface, bool headless);

    std::unique_ptr<SGGLSurface> m_surface;
    bool m_headless;
    bool m_imeOpen = false;
};

// Surfaces (one file each).
std::unique_ptr<SGGLSurface> sgMakeWindowSurface(const SGViewOptions& options, std::string* error);
std::unique_ptr<SGGLSurface> sgMakeHeadlessSurface(const SGViewOptions& options, std::string* error);

}  // namespace sg2d
