// A GL view of either back end for the platform tests: a window through SDL's offscreen video driver, or the
// headless EGL view. Without GL the tests skip, except in CI where they fail.
#pragma once

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SGDirector.h"
#include "SGEGLView.h"
#include "gl_fixture.h"

namespace sg2d::test {

enum class Backend { Window, Headless };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Window ? "Window" : "Headless";
}

class PlatformViewTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // Every run alike, whatever display the machine has.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        openView(480, 320);
    }

    void TearDown() override {
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();  // ends the view too
        }
        delete SGEGLView::sharedOpenGLView();
        SGEGLViewProtocol::resetTouches();
    }

    void openView(int width, int height) {
        SGViewOptions options;
        options.width = width;
        options.height = height;
        options.depthBits = 16;
        std::string error;
        view = GetParam() == Backend::Window ? SGEGLView::createWindowed(options, &error)
                                             : SGEGLView::createHeadless(options, &error);
        if (view == nullptr) {
            if (corvane::glfixture::glRequired()) FAIL() << "no GL view (required when CI=true): " << error;
            GTEST_SKIP() << "no GL view on this machine: " << error;
        }
        ASSERT_TRUE(view->makeCurrent());
    }

    // The view's pixel (x, y counted from the bottom) as r, g, b, a.
    std::array<std::uint8_t, 4> pixel(int x, int y) {
        const auto bytes = view->readPixels(x, y, 1, 1);
        return {bytes[0], bytes[1], bytes[2], bytes[3]};
    }

    std::array<GLint, 4> glViewportNow() {
        std::array<GLint, 4> v{};
        glGetIntegerv(GL_VIEWPORT, v.data());
        return v;
    }

    SGEGLView* view = nullptr;
};

}  // namespace sg2d::test
