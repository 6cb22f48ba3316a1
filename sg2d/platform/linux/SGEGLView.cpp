/*
 * Implements the desktop view on top of an SGGLSurface. The factories build a window or headless
 * surface and wrap it, and the constructor sizes the frame and viewport from the surface's
 * drawable pixels and registers the view as the shared one. Later calls forward to the surface for
 * the context, presentation, text input and resizing. getContentScaleFactor reads both sizes back
 * from the surface on each call. The destructor clears the shared pointer only if it still points
 * at this view.
 */
#include "SGEGLView.h"

#include <GLES2/gl2.h>

#include "SGDirector.h"
#include "SGDirectorCaller.h"
#include "sgLog.h"

namespace sg2d {

namespace {
SGEGLView* s_sharedView = nullptr;
}

SGEGLView* SGEGLView::createWindowed(const SGViewOptions& options, std::string* error) {
    std::unique_ptr<SGGLSurface> surface = sgMakeWindowSurface(options, error);
    // On failure the surface factory's error text is left in error, and no view is created or made
    // shared.
    if (!surface) return nullptr;
    return new SGEGLView(std::move(surface), false);
}

SGEGLView* SGEGLView::createHeadless(const SGViewOptions& options, std::string* error) {
    std::unique_ptr<SGGLSurface> surface = sgMakeHeadlessSurface(options, error);
    if (!surface) return nullptr;
    return new SGEGLView(std::move(surface), true);
}

SGEGLView* SGEGLView::sharedOpenGLView() {
    return s_sharedView;
}

SGEGLView::SGEGLView(std::unique_ptr<SGGLSurface> surface, bool headless)
    : m_surface(std::move(surface)), m_headless(headless) {
    int w = 0, h = 0;
    m_surface->drawableSize(&w, &h);
    setFrameSize(static_cast<float>(w), static_cast<float>(h));
    m_viewPortRect = SGRect(0, 0, static_cast<float>(w), static_cast<float>(h));
    // The newest view replaces any earlier one as the shared view.
    s_sharedView = this;
}

SGEGLView::~SGEGLView() {
    if (m_imeOpen) m_surface->stopTextInput();
    if (s_sharedView == this) s_sharedView = nullptr;
}

// Called from inside a tick, destroy only flags the caller to stop and free itself when its loop
// returns; delete this comes last because nothing of the view may be touched afterwards.
void SGEGLView::end() {
    SGDirectorCaller::destroy();
    delete this;
}

bool SGEGLView::isOpenGLReady() {
    return true;
}

bool SGEGLView::makeCurrent() {
    return m_surface->makeCurrent();
}

void SGEGLView::swapBuffers() {
    m_surface->present();
}

void SGEGLView::setIMEKeyboardState(bool open) {
    if (open == m_imeOpen) return;
    m_imeOpen = open;
    if (open) {
        m_surface->startTextInput();
    } else {
        m_surface->stopTextInput();
    }
}

void SGEGLView::setIMERect(const SGRect& rect) {
    SGEGLViewProtocol::setIMERect(rect);
    // The rect is in drawable pixels and SDL wants window points: with a 1920-pixel drawable in a
    // 960-point window the scale is 2, so a rect at x 400 reaches SDL at 200.
    const float scale = getContentScaleFactor();
    const float s = scale > 0.f ? scale : 1.f;
    m_surface->setTextInputRect(static_cast<int>(rect.origin.x / s), static_cast<int>(rect.origin.y / s),
                                static_cast<int>(rect.size.width / s), static_cast<int>(rect.size.height / s));
}

bool SGEGLView::setContentScaleFactor(float factor) {
    if (m_resolutionPolicy != kResolutionUnKnown) {
        sgLog("view: the content scale can only be set before a design resolution policy");
        return false;
    }
    // The negated test also rejects NaN, which fails every comparison.
    if (!(factor > 0.f)) return false;
    m_scaleX = m_scaleY = factor;
    return true;
}

float SGEGLView::getContentScaleFactor() const {
    int dw = 0, dh = 0, ww = 0, wh = 0;
    m_surface->drawableSize(&dw, &dh);
    m_surface->windowSize(&ww, &wh);
    // A window of zero width gives 1 instead of dividing by zero.
    return ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.f;
}

void SGEGLView::setSurfaceSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    m_surface->requestSize(width, height);
    handleResize();
}

void SGEGLView::handleResize() {
    int w = 0, h = 0;
    m_surface->drawableSize(&w, &h);
    if (w <= 0 || h <= 0) return;  // minimised: keep the last frame
    // An unchanged size skips the context switch and resizeFrame, so repeated size events cost
    // nothing.
    if (static_cast<float>(w) == m_screenSize.width && static_cast<float>(h) == m_screenSize.height) return;
    makeCurrent();
    resizeFrame(static_cast<float>(w), static_cast<float>(h));
}

std::vector<std::uint8_t> SGEGLView::readPixels(int x, int y, int width, int height) {
    std::vector<std::uint8_t> out;
    if (width <= 0 || height <= 0) return out;
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    makeCurrent();
    // Alignment 1 keeps the rows contiguous, so the width*height*4 buffer holds exactly what
    // glReadPixels writes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

}  // namespace sg2d
