/*
 * Creates one process-wide OpenGL ES 2.0 context on Mesa's surfaceless EGL platform, so rendering
 * can run with no window or display server. acquire does the setup once under std::call_once,
 * checking each extension and step in turn and terminating the display if any step fails; the
 * result, or the text of the failure, is kept for every later caller. Each successful acquire
 * makes the context current on the calling thread, which renderer depends on.
 */
#include "SGHeadlessEGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#ifndef EGL_PLATFORM_SURFACELESS_MESA
// Defined here only for EGL headers that lack the surfaceless platform token.
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace sg2d {

namespace {

bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t n = std::strlen(name);
    // Matches whole space-separated tokens: a longer name that merely begins with the wanted one
    // is skipped, and the search goes on past it.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

std::string eglErrorText(const char* step) {
    char buf[96];
    // eglGetError reports the calling thread's last EGL error, so this must run straight after the
    // failing call.
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04X)", step, static_cast<unsigned>(eglGetError()));
    return buf;
}

}  // namespace

SGHeadlessEGL* SGHeadlessEGL::acquire(std::string* error) {
    static std::once_flag once;
    static SGHeadlessEGL* shared = nullptr;
    static std::string failure;
    // Runs once per process; a failure is kept in failure and the setup is never retried, so every
    // later acquire returns the same text.
    std::call_once(once, [] {
        // Client extensions are queried on EGL_NO_DISPLAY, before any display exists.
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
        // The surface type is left open because the context is only ever bound with no surface.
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
        // After success the object is never deleted: shared lives for the rest of the process.
        auto* made = new SGHeadlessEGL();
        made->m_display = display;
        made->m_context = context;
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
    // A current context is per thread, so each caller binds it again; if that fails, the setup
    // stays cached and only this call fails.
    if (!shared->makeCurrent()) {
        if (error != nullptr) *error = eglErrorText("eglMakeCurrent(no surface)");
        return nullptr;
    }
    return shared;
}

bool SGHeadlessEGL::makeCurrent() {
    return eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(m_context)) == EGL_TRUE;
}

void SGHeadlessEGL::releaseCurrent() {
    eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

std::string SGHeadlessEGL::renderer() const {
    // A null from glGetString gives an empty string instead of building a std::string from null.
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return text != nullptr ? text : "";
}

}  // namespace sg2d
