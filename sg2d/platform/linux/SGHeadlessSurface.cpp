// The headless back end: the shared EGL surfaceless context drawing into a framebuffer object that stands
// for the screen.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstring>

#include "SGEGLView.h"
#include "SGHeadlessEGL.h"

namespace sg2d {

namespace {

// A fixed-size framebuffer object stands in for a window. The window size equals the drawable
// size, and the window id is 0.
class HeadlessSurface : public SGGLSurface {
public:
    HeadlessSurface(SGHeadlessEGL* egl, const SGViewOptions& options) : m_egl(egl), m_options(options) {}
    // Deleting GL objects needs the shared context current, so release runs only when the context
    // can be made current.
    ~HeadlessSurface() override {
        if (m_egl->makeCurrent()) release();
    }

    // Allocates colour, depth and stencil storage of the given size; false when the framebuffer is
    // incomplete.
    bool allocate(int width, int height, std::string* error) {
        // Releasing first lets a second allocate replace the old objects instead of adding to
        // them.
        release();
        m_width = width;
        m_height = height;
        const char* exts = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // A packed depth-stencil buffer is needed for stencil. Without the extension, only 16-bit
        // depth is attached, even when stencil was asked for.
        const bool packed = exts != nullptr && std::strstr(exts, "GL_OES_packed_depth_stencil") != nullptr;
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glGenRenderbuffers(1, &m_colour);
        glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
        // RGBA8 where the driver has it (Mesa does); 5-6-5 when asked for.
        glRenderbufferStorage(GL_RENDERBUFFER, m_options.rgb565 ? GL_RGB565 : GL_RGBA8_OES, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
        // A depth renderbuffer is made only when depth bits or stencil are requested; otherwise
        // only colour is attached.
        if (m_options.depthBits > 0 || m_options.stencil) {
            glGenRenderbuffers(1, &m_depth);
            glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
            if (m_options.stencil && packed) {
                glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
                // The one packed renderbuffer serves as both the depth and the stencil attachment.
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
            } else {
                glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
            }
        }
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            if (error != nullptr) {
                char buf[80];
                // The status is shown in hex, as GL status values usually are.
                std::snprintf(buf, sizeof buf, "Failed to make complete framebuffer object 0x%X", status);
                *error = buf;
            }
            return false;
        }
        // The viewport follows the new size, so drawing covers the whole buffer.
        glViewport(0, 0, width, height);
        return true;
    }

    bool makeCurrent() override {
        if (!m_egl->makeCurrent()) return false;
        // Binding here sends all drawing in the shared context into this object until something
        // else is bound.
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        return true;
    }
    // There is nothing to swap. Flushing just hands the queued commands to the driver.
    void present() override { glFlush(); }
    void drawableSize(int* width, int* height) override {
        *width = m_width;
        *height = m_height;
    }
    void windowSize(int* width, int* height) override { drawableSize(width, height); }
    // The same size is a no-op. Otherwise the buffers are rebuilt, and any allocation error text
    // is dropped.
    void requestSize(int width, int height) override {
        if (width == m_width && height == m_height) return;
        makeCurrent();
        allocate(width, height, nullptr);
    }
    unsigned int framebuffer() const override { return m_framebuffer; }
    std::uint32_t windowId() const override { return 0; }

private:
    // Unbinds before deleting and zeroes every handle, so a second call does nothing.
    void release() {
        if (m_framebuffer != 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &m_framebuffer);
        }
        if (m_colour != 0) glDeleteRenderbuffers(1, &m_colour);
        if (m_depth != 0) glDeleteRenderbuffers(1, &m_depth);
        m_framebuffer = m_colour = m_depth = 0;
    }

    SGHeadlessEGL* m_egl;
    SGViewOptions m_options;
    int m_width = 0;
    int m_height = 0;
    GLuint m_framebuffer = 0;
    GLuint m_colour = 0;
    GLuint m_depth = 0;
};

}  // namespace

// Needs a positive size before it acquires the shared EGL context. Every failure returns null,
// with the reason in error when error is given.
std::unique_ptr<SGGLSurface> sgMakeHeadlessSurface(const SGViewOptions& options, std::string* error) {
    if (options.width <= 0 || options.height <= 0) {
        if (error != nullptr) *error = "a headless view needs a size";
        return nullptr;
    }
    SGHeadlessEGL* egl = SGHeadlessEGL::acquire(error);
    if (egl == nullptr) return nullptr;
    auto surface = std::make_unique<HeadlessSurface>(egl, options);
    if (!surface->allocate(options.width, options.height, error)) return nullptr;
    return surface;
}

}  // namespace sg2d
