// The one EGL bring-up of the program for drawing without a window: an OpenGL ES 2.0 context on Mesa's
// surfaceless platform. The headless GL view and the GL test fixture both use it.
#pragma once

#include <string>

namespace sg2d {

class SGHeadlessEGL {
public:
    // The process-wide display and context, made current; null with `error` set when EGL cannot give one.
    // Made on first use and kept until exit: bringing Mesa up is slow, and one context serves everything.
    static SGHeadlessEGL* acquire(std::string* error);

    bool makeCurrent();
    // Leaves no context current on this thread.
    void releaseCurrent();
    // The GL_RENDERER string (for messages), with the context current.
    std::string renderer() const;

private:
    SGHeadlessEGL() = default;
    void* m_display = nullptr;
    void* m_context = nullptr;
};

}  // namespace sg2d
