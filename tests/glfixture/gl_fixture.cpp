/*
 * Implements the headless GL test fixture. glRequired reads the CI variable.
 * HeadlessContext::acquire wraps SGHeadlessEGL in one process-wide object. OffscreenTarget builds
 * a framebuffer from a colour texture and a depth renderbuffer and reads pixels back from it.
 * GLTest::SetUp ties these together: it gets a context, fails or skips when there is none, then
 * creates a target of targetSize and asserts that it is complete.
 */
#include "gl_fixture.h"

#include <cstdlib>
#include <cstring>

#include "SGHeadlessEGL.h"

namespace corvane::glfixture {

bool glRequired() {
    const char* ci = std::getenv("CI");
    // Only the exact values "true" and "1" count. An unset variable, "false" or an empty string
    // all let the GL tests skip.
    return ci != nullptr && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

HeadlessContext* HeadlessContext::acquire(std::string* error) {
    // Created on the first successful call and never deleted, so it lives until the process exits.
    static HeadlessContext* shared = nullptr;
    // EGL is asked on every call, so a later EGL failure returns null even when the shared wrapper
    // already exists. Only the first egl pointer is stored.
    sg2d::SGHeadlessEGL* egl = sg2d::SGHeadlessEGL::acquire(error);
    if (egl == nullptr) return nullptr;
    if (shared == nullptr) shared = new HeadlessContext(egl);
    return shared;
}

bool HeadlessContext::makeCurrent() {
    return egl_->makeCurrent();
}

std::string HeadlessContext::renderer() const {
    return egl_->renderer();
}

OffscreenTarget::OffscreenTarget(int width, int height) : width_(width), height_(height) {
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    // Nearest filtering, so the values read back are exactly the values written.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A null data pointer only allocates storage; the contents stay undefined until the test
    // clears or draws.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // SetUp asserts on this flag.
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glViewport(0, 0, width, height);
}

// Binds the default framebuffer first, so the framebuffer being deleted is no longer the current
// one.
OffscreenTarget::~OffscreenTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &depth_);
    glDeleteTextures(1, &colour_);
}

void OffscreenTarget::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

std::vector<std::uint8_t> OffscreenTarget::readPixels(int x, int y, int w, int h) const {
    // The size is computed in size_t, so a large w*h*4 does not overflow int.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
    // Reads from this target even if the test bound another framebuffer.
    bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

std::array<std::uint8_t, 4> OffscreenTarget::pixel(int x, int y) const {
    const auto bytes = readPixels(x, y, 1, 1);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

void GLTest::SetUp() {
    std::string error;
    context_ = acquireContext(&error);
    if (context_ == nullptr) {
        // In CI a missing context is a failure: a green run must mean the GL tests ran.
        if (glRequired()) FAIL() << "No headless OpenGL ES 2.0 context (required when CI=true): " << error;
        // FAIL returns from SetUp, so this skip is reached only when CI does not require GL.
        GTEST_SKIP() << "No headless OpenGL ES 2.0 context on this machine: " << error;
    }
    const auto [w, h] = targetSize();
    target_ = std::make_unique<OffscreenTarget>(w, h);
    // A fatal failure here stops the test body from running on an unusable target.
    ASSERT_TRUE(target_->complete()) << "offscreen framebuffer incomplete on " << context_->renderer();
}

void GLTest::TearDown() {
    // The GL objects are deleted here, while the shared context, which is never released, is still
    // present.
    target_.reset();
}

}  // namespace corvane::glfixture
