// Both GL views: exact pixels read back, the design resolution mapped onto GL's viewport and scissor, the
// design size kept through resizes, and a view that ends or is destroyed leaving nothing behind.
#include <SDL.h>

#include "SGDevice.h"
#include "SGEventPump.h"
#include "platform_fixture.h"

namespace sg2d::test {
namespace {

using Rgba = std::array<std::uint8_t, 4>;
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};

class ViewTest : public PlatformViewTest {};

TEST_P(ViewTest, DrawsAndReadsBackExactPixels) {
    EXPECT_EQ(view->getFrameSize().width, 480);
    EXPECT_EQ(view->getFrameSize().height, 320);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.f, 0.f, 1.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(10, 5, 20, 10);
    glClearColor(1.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const auto bytes = view->readPixels(0, 0, 40, 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 5 && y < 15;
            const std::uint8_t* p = &bytes[(static_cast<size_t>(y) * 40 + x) * 4];
            const Rgba want = inside ? kRed : kBlue;
            ASSERT_EQ((Rgba{p[0], p[1], p[2], p[3]}), want) << "at " << x << "," << y;
        }
    }
    EXPECT_EQ(pixel(479, 319), kBlue) << "the far corner belongs to the surface too";
    view->swapBuffers();
}

TEST_P(ViewTest, DesignResolutionReachesGLViewportAndScissor) {
    // 480 x 320 frame, 160 x 160 design shown whole: scale 2, a 320 x 320 area centred.
    SGDirector* director = SGDirector::sharedDirector();
    director->setOpenGLView(view);
    view->setDesignResolutionSize(160, 160, kResolutionShowAll);
    EXPECT_EQ(glViewportNow(), (std::array<GLint, 4>{80, 0, 320, 320}));
    EXPECT_EQ(director->getWinSize().width, 160);

    glClearColor(0.f, 0.f, 1.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    view->setScissorInPoints(10, 20, 30, 40);  // pixels (100, 40) to (160, 120)
    EXPECT_TRUE(view->isScissorEnabled());
    const SGRect back = view->getScissorRect();
    EXPECT_EQ(back.origin.x, 10);
    EXPECT_EQ(back.origin.y, 20);
    EXPECT_EQ(back.size.width, 30);
    EXPECT_EQ(back.size.height, 40);
    glClearColor(0.f, 1.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(pixel(100, 40), kGreen);
    EXPECT_EQ(pixel(159, 119), kGreen);
    EXPECT_EQ(pixel(99, 40), kBlue);
    EXPECT_EQ(pixel(160, 119), kBlue);
    EXPECT_EQ(pixel(100, 120), kBlue);
}

TEST_P(ViewTest, ResizeKeepsTheDesignSize) {
    SGDirector* director = SGDirector::sharedDirector();
    director->setOpenGLView(view);
    view->setDesignResolutionSize(240, 160, kResolutionFixedHeight);
    EXPECT_EQ(view->getDesignResolutionSize().width, 240);

    const struct {
        int width, height;
        float designWidth;
        std::array<GLint, 4> viewport;
    } steps[] = {
        {568, 320, 284, {0, 0, 568, 320}},  // wider: the fixed height shows more width
        {480, 320, 240, {0, 0, 480, 320}},  // back: the width asked for, not the last one
        {480, 640, 120, {0, 0, 480, 640}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.width);
        if (GetParam() == Backend::Window) {
            // As a user's drag would: the window changes and the pump hears of it.
            SDL_SetWindowSize(SDL_GetWindowFromID(view->windowId()), s.width, s.height);
            SGEventPump::pumpEvents();
        } else {
            view->setSurfaceSize(s.width, s.height);
        }
        EXPECT_EQ(view->getFrameSize().width, s.width);
        EXPECT_EQ(view->getFrameSize().height, s.height);
        EXPECT_EQ(view->getDesignResolutionSize().width, s.designWidth);
        EXPECT_EQ(view->getDesignResolutionSize().height, 160);
        EXPECT_EQ(view->getResolutionPolicy(), kResolutionFixedHeight);
        EXPECT_EQ(director->getWinSize().width, s.designWidth);
        view->makeCurrent();
        EXPECT_EQ(glViewportNow(), s.viewport);
        // The whole new surface is drawable. (SDL's offscreen driver keeps the window's first GL surface
        // size, so only the framebuffer object can show it here.)
        if (view->isHeadless()) {
            glClearColor(1.f, 0.f, 0.f, 1.f);
            glClear(GL_COLOR_BUFFER_BIT);
            EXPECT_EQ(pixel(s.width - 1, s.height - 1), kRed);
        }
    }
}

TEST_P(ViewTest, AMinimisedWindowKeepsItsLastFrame) {
    view->setDesignResolutionSize(240, 160, kResolutionShowAll);
    view->setSurfaceSize(0, 0);
    view->resizeFrame(0, 0);
    EXPECT_EQ(view->getFrameSize().width, 480);
    EXPECT_EQ(view->getScaleX(), 2.f);
}

TEST_P(ViewTest, AnEndedOrDestroyedViewIsNoLongerShared) {
    SGDirector* director = SGDirector::sharedDirector();
    director->setOpenGLView(view);
    director->end();
    director->mainLoop();  // the director's end ends its view
    EXPECT_EQ(SGEGLView::sharedOpenGLView(), nullptr);
    EXPECT_FALSE(SGDirector::hasSharedDirector());

    openView(100, 80);
    director = SGDirector::sharedDirector();
    director->setOpenGLView(view);
    delete view;
    EXPECT_EQ(SGEGLView::sharedOpenGLView(), nullptr);
    EXPECT_EQ(director->getOpenGLView(), nullptr) << "the director must not draw through a destroyed view";
    director->mainLoop();  // a frame without a view is harmless
}

TEST_P(ViewTest, ContentScaleOnlyBeforeAPolicy) {
    EXPECT_EQ(view->getContentScaleFactor(), 1.f) << "offscreen and headless surfaces have one pixel per point";
    EXPECT_TRUE(view->setContentScaleFactor(2.f));
    EXPECT_EQ(view->getScaleX(), 2.f);
    view->setDesignResolutionSize(480, 320, kResolutionExactFit);
    EXPECT_FALSE(view->setContentScaleFactor(3.f));
    EXPECT_EQ(view->getScaleX(), 1.f);
}

TEST_P(ViewTest, MessageBoxWithoutAScreenIsLoggedNotShown) {
    ::testing::internal::CaptureStdout();
    sgMessageBox("the save file could not be written", "Corvane");
    sgMessageBox(nullptr, nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Corvane: the save file could not be written"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Backends, ViewTest, ::testing::Values(Backend::Window, Backend::Headless), backendName);

}  // namespace
}  // namespace sg2d::test
