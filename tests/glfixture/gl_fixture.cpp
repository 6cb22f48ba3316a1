#include "gl_fixture.h"

#ifndef CORVANE_GLFIXTURE_NO_EGL
#include <EGL/egl.h>
#include <EGL/eglext.h>
#endif

#include <cstdio>
#include <cstring>
#include <mutex>

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace corvane::glfixture {

#ifdef CORVANE_GLFIXTURE_NO_EGL

HeadlessContext* HeadlessContext::acquire(std::string* error) {
    if (error != nullptr) *error = "this build has no EGL (libegl-dev was not found)";
    return nullptr;
}

bool HeadlessContext::makeCurrent() {
    return false;
}

#else

namespace {

bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

std::string eglErrorText(const char* step) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04X)", step, static_cast<unsigned>(eglGetError()));
    return buf;
}

}  // namespace

HeadlessContext* HeadlessContext::acquire(std::string* error) {
    static std::once_flag once;
    static HeadlessContext* shared = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!hasExtension(clientExts, "EGL_EXT_platform_base") ||
            !hasExtension(clientExts, "EGL_MESA_platform_surfaceless")) {
            failure = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
            return;
        }
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr) {
            failure = "eglGetPlatformDisplayEXT is missing";
            return;
        }
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) {
            failure = eglErrorText("eglGetPlatformDisplayEXT(surfaceless)");
            return;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) {
            failure = eglErrorText("eglInitialize");
            return;
        }
        if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
            failure = "EGL display lacks EGL_KHR_surfaceless_context";
            eglTerminate(display);
            return;
        }
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            failure = eglErrorText("eglBindAPI(ES)");
            eglTerminate(display);
            return;
        }
        const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE,
                                        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
            failure = eglErrorText("eglChooseConfig(ES2)");
            eglTerminate(display);
            return;
        }
        const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
        if (context == EGL_NO_CONTEXT) {
            failure = eglErrorText("eglCreateContext(ES 2.0)");
            eglTerminate(display);
            return;
        }
        auto* made = new HeadlessContext();
        made->display_ = display;
        made->context_ = context;
        if (!made->makeCurrent()) {
            failure = eglErrorText("eglMakeCurrent(no surface)");
            delete made;
            eglDestroyContext(display, context);
            eglTerminate(display);
            return;
        }
        shared = made;
    });
    if (shared == nullptr) {
        if (error != nullptr) *error = failure;
        return nullptr;
    }
    if (!shared->makeCurrent()) {
        if (error != nullptr) *error = eglErrorText("eglMakeCurrent(no surface)");
        return nullptr;
    }
    return shared;
}

bool HeadlessContext::makeCurrent() {
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

#endif  // CORVANE_GLFIXTURE_NO_EGL

std::string HeadlessContext::renderer() const {
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return text != nullptr ? text : "";
}

OffscreenTarget::OffscreenTarget(int width, int height) : width_(width), height_(height) {
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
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
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glViewport(0, 0, width, height);
}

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
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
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
    context_ = HeadlessContext::acquire(&error);
    if (context_ == nullptr) {
        GTEST_SKIP() << "No headless OpenGL ES 2.0 context on this machine: " << error;
    }
    const auto [w, h] = targetSize();
    target_ = std::make_unique<OffscreenTarget>(w, h);
    ASSERT_TRUE(target_->complete()) << "offscreen framebuffer incomplete on " << context_->renderer();
}

void GLTest::TearDown() {
    target_.reset();
}

}  // namespace corvane::glfixture
