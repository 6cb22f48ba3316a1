// A GL view over a test's offscreen target: design size = frame size, scale 1, and the viewport handed
// straight to GL, less an optional inset on every side (so a test can tell it from another viewport).
#pragma once

#include <GLES2/gl2.h>

#include "SGEGLViewProtocol.h"

namespace corvane::glfixture {

class FixtureView : public sg2d::SGEGLViewProtocol {
public:
    FixtureView(float width, float height) {
        SGEGLViewProtocol::setFrameSize(width, height);
        m_viewPortRect = sg2d::SGRect(0, 0, width, height);
    }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    void setViewPortInPoints(float x, float y, float w, float h) override {
        glViewport(static_cast<GLint>(x + inset), static_cast<GLint>(y + inset), static_cast<GLsizei>(w - 2 * inset),
                   static_cast<GLsizei>(h - 2 * inset));
    }

    float inset = 0;
};

}  // namespace corvane::glfixture
