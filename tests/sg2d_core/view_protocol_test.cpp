// The engine view's own logic, without a window: design resolution per policy (numbers and the GL viewport
// it gives), visible area, resizes, a frame without area, and a destroyed view.
#include <GLES2/gl2.h>

#include <array>
#include <cmath>

#include "SGDirector.h"
#include "SGEGLViewProtocol.h"
#include "SGTouch.h"
#include "core_test_support.h"
#include "gl_fixture.h"

namespace sg2d::test {
namespace {

// The protocol with its platform operations stubbed: everything measured here is the protocol's.
class BareView : public SGEGLViewProtocol {
public:
    // Every view gets its frame at construction, so until a design resolution is asked for its
    // policy is the unknown one and its design size follows the frame, as the free view below
    // shows.
    BareView(float width, float height) { setFrameSize(width, height); }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
};

// One row per policy: the frame and the design size asked for, then what the protocol must report
// for them.
struct PolicyCase {
    const char* name;
    float frameW, frameH, designW, designH;
    ResolutionPolicy policy;
    float scaleX, scaleY;
    std::array<float, 4> viewport;  // pixels
    // The design size after the policy has adjusted it, e.g. fixed height widens 480 to 568.
    float finalDesignW, finalDesignH;
    // Visible area in design points and where it starts inside the design area.
    float visibleW, visibleH, originX, originY;
    // GL takes integers, so fractions are cut toward zero: 42.6667 gives 42, -0.68333 gives 0.
    std::array<GLint, 4> glViewport;  // what the director's full-window viewport gives GL
};

// No border takes the larger ratio, max(1024/480, 768/320) = 2.4, so 480 x 2.4 = 1152 overhangs by
// 64 each side and 1024 / 2.4 = 426.67 points show, from (480 - 426.67) / 2 = 26.67. Show all
// takes the smaller, 2.1333, leaving (768 - 682.67) / 2 = 42.67 above and below. Fixed width gives
// 1136 / 480 = 2.36667, 640 / 2.36667 = 270.4 rounded up to 271, and 271 x 2.36667 = 641.37 tall.
const PolicyCase kPolicyCases[] = {
    {"no border", 1024, 768, 480, 320, kResolutionNoBorder, 2.4f, 2.4f, {-64, 0, 1152, 768}, 480, 320,
     426.6667f, 320, 26.6667f, 0, {-64, 0, 1152, 768}},
    {"show all", 1024, 768, 480, 320, kResolutionShowAll, 2.13333f, 2.13333f, {0, 42.6667f, 1024, 682.6667f}, 480,
     320, 480, 320, 0, 0, {0, 42, 1024, 682}},
    {"fixed height", 1136, 640, 480, 320, kResolutionFixedHeight, 2, 2, {0, 0, 1136, 640}, 568, 320, 568, 320, 0, 0,
     {0, 0, 1136, 640}},
    {"fixed width", 1136, 640, 480, 320, kResolutionFixedWidth, 2.36667f, 2.36667f, {0, -0.68333f, 1136, 641.3667f},
     480, 271, 480, 271, 0, 0, {0, 0, 1136, 641}},
    {"exact fit", 1024, 768, 480, 320, kResolutionExactFit, 2.13333f, 2.4f, {0, 0, 1024, 768}, 480, 320, 480, 320,
     0, 0, {0, 0, 1024, 768}},
    {"unknown acts as exact fit", 960, 640, 480, 320, kResolutionUnKnown, 2, 2, {0, 0, 960, 640}, 480, 320, 480,
     320, 0, 0, {0, 0, 960, 640}},
};

// Ending the shared director and running one pass of its loop removes it, as the destroyed-view
// test checks, so the next test starts with no director before the GL context goes.
class ViewProtocolGLTest : public corvane::glfixture::GLTest {
protected:
    void TearDown() override {
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();
        }
        GLTest::TearDown();
    }
};

TEST_F(ViewProtocolGLTest, DesignResolutionPerPolicy) {
    // Each case builds its own view and attaches it, so no scale or design size carries over from
    // the previous policy.
    for (const PolicyCase& c : kPolicyCases) {
        SCOPED_TRACE(c.name);
        BareView view(c.frameW, c.frameH);
        SGDirector* director = SGDirector::sharedDirector();
        // Attached before the design resolution is set, so the director's window size and GL
        // viewport checked below come from this case.
        director->setOpenGLView(&view);
        view.setDesignResolutionSize(c.designW, c.designH, c.policy);
        EXPECT_NEAR(view.getScaleX(), c.scaleX, 1e-4);
        EXPECT_NEAR(view.getScaleY(), c.scaleY, 1e-4);
        const SGRect& vp = view.getViewPortRect();
        EXPECT_NEAR(vp.origin.x, c.viewport[0], 1e-3);
        EXPECT_NEAR(vp.origin.y, c.viewport[1], 1e-3);
        EXPECT_NEAR(vp.size.width, c.viewport[2], 1e-3);
        EXPECT_NEAR(vp.size.height, c.viewport[3], 1e-3);
        EXPECT_EQ(view.getDesignResolutionSize().width, c.finalDesignW);
        EXPECT_EQ(view.getDesignResolutionSize().height, c.finalDesignH);
        EXPECT_NEAR(view.getVisibleSize().width, c.visibleW, 1e-3);
        EXPECT_NEAR(view.getVisibleSize().height, c.visibleH, 1e-3);
        EXPECT_NEAR(view.getVisibleOrigin().x, c.originX, 1e-3);
        EXPECT_NEAR(view.getVisibleOrigin().y, c.originY, 1e-3);
        EXPECT_EQ(view.getResolutionPolicy(), c.policy);
        EXPECT_EQ(director->getWinSize().width, c.finalDesignW) << "the director's window is the design size";
        std::array<GLint, 4> gl{};
        glGetIntegerv(GL_VIEWPORT, gl.data());
        EXPECT_EQ(gl, c.glViewport);
        // Detached before the local view is destroyed at the end of the iteration.
        director->setOpenGLView(nullptr);
    }
}

// Show all from 480 x 320 to 1024 x 768 gives 2.1333 pixels per point and a 42.67 pixel bar below.
// So x 15 gives 32, y 30 gives 64 + 42.67 = 106.67 cut to 106, and 150 x 75 gives 320 x 160.
// Reading back divides again, so only half a point of error is allowed.
TEST_F(ViewProtocolGLTest, ScissorInPointsRoundTrips) {
    BareView view(1024, 768);
    view.setDesignResolutionSize(480, 320, kResolutionShowAll);
    glEnable(GL_SCISSOR_TEST);
    // The view reports GL's own scissor switch, set here straight through GL.
    EXPECT_TRUE(view.isScissorEnabled());
    view.setScissorInPoints(15, 30, 150, 75);  // 2.1333 pixels per point, 42.67 up
    std::array<GLint, 4> box{};
    glGetIntegerv(GL_SCISSOR_BOX, box.data());
    EXPECT_EQ(box, (std::array<GLint, 4>{32, 106, 320, 160}));
    const SGRect back = view.getScissorRect();
    EXPECT_NEAR(back.origin.x, 15, 0.5);
    EXPECT_NEAR(back.origin.y, 30, 0.5);
    EXPECT_NEAR(back.size.width, 150, 0.5);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_FALSE(view.isScissorEnabled());
}

// Each pair has one zero side; either way the call is dropped whole, keeping show all, width 480
// and scale 2.1333.
TEST(ViewProtocol, ZeroDesignSizeChangesNothingNotEvenThePolicy) {
    BareView view(1024, 768);
    view.setDesignResolutionSize(480, 320, kResolutionShowAll);
    for (auto [w, h] : {std::pair{0.f, 320.f}, std::pair{480.f, 0.f}}) {
        view.setDesignResolutionSize(w, h, kResolutionNoBorder);
        EXPECT_EQ(view.getResolutionPolicy(), kResolutionShowAll);
        EXPECT_EQ(view.getDesignResolutionSize().width, 480);
        EXPECT_NEAR(view.getScaleX(), 2.13333f, 1e-4);
    }
}

// Each resize works from the 480 x 320 asked for: 1136 x 640 at fixed height gives scale 2 and
// width 568, 960 x 640 gives 480, and 2272 x 1280 gives scale 1280 / 320 = 4 and width 2272 / 4 =
// 568 again.
TEST(ViewProtocol, ResizeStartsAgainFromTheDesignSizeAskedFor) {
    BareView view(1136, 640);
    view.setDesignResolutionSize(480, 320, kResolutionFixedHeight);
    EXPECT_EQ(view.getDesignResolutionSize().width, 568);
    view.resizeFrame(960, 640);
    EXPECT_EQ(view.getDesignResolutionSize().width, 480);
    view.resizeFrame(1136, 640);
    EXPECT_EQ(view.getDesignResolutionSize().width, 568) << "not the 480 of the last resize";
    view.resizeFrame(2272, 1280);
    EXPECT_EQ(view.getDesignResolutionSize().width, 568);
    EXPECT_EQ(view.getScaleX(), 4.f);
    EXPECT_EQ(view.getResolutionPolicy(), kResolutionFixedHeight);

    BareView free(800, 600);  // no policy yet: the design follows the frame
    free.resizeFrame(1024, 768);
    EXPECT_EQ(free.getDesignResolutionSize().width, 1024);
    EXPECT_EQ(free.getResolutionPolicy(), kResolutionUnKnown);
}

// Counts every touch callback it gets.
class RecordingDelegate : public EGLTouchDelegate {
public:
    void touchesBegan(SGSet* touches, SGEvent*) override { record(touches); }
    void touchesMoved(SGSet* touches, SGEvent*) override { record(touches); }
    void touchesEnded(SGSet* touches, SGEvent*) override { record(touches); }
    void touchesCancelled(SGSet* touches, SGEvent*) override { record(touches); }
    void record(SGSet*) { calls += 1; }
    int calls = 0;
};

// With no frame the scale stays 1 and only the policy is stored, so a touch converted through the
// view still gets finite coordinates.
TEST(ViewProtocol, AFrameWithoutAreaNeverDividesByZero) {
    // A window minimised before the design resolution was set: the request waits for a real frame.
    BareView view(0, 0);
    view.setDesignResolutionSize(480, 320, kResolutionShowAll);
    EXPECT_EQ(view.getScaleX(), 1.f);
    EXPECT_EQ(view.getResolutionPolicy(), kResolutionShowAll);
    RecordingDelegate delegate;
    view.setTouchDelegate(&delegate);
    int id = 1;
    float x = 10, y = 20;
    view.handleTouchesBegin(1, &id, &x, &y);
    // Touch slots are static, shared by all views; the touch begun above sits in the first.
    SGTouch* touch = SGEGLViewProtocol::touchInSlot(0);
    ASSERT_NE(touch, nullptr);
    EXPECT_TRUE(std::isfinite(touch->getLocationInView().x));
    EXPECT_TRUE(std::isfinite(touch->getLocationInView().y));
    view.handleTouchesEnd(1, &id, &x, &y);

    view.resizeFrame(1024, 768);  // restored: the waiting request applies
    EXPECT_NEAR(view.getScaleX(), 2.13333f, 1e-4);
    view.resizeFrame(0, 0);  // minimised again: the last usable frame stays
    EXPECT_EQ(view.getFrameSize().width, 1024);
    EXPECT_NEAR(view.getScaleX(), 2.13333f, 1e-4);
    EXPECT_TRUE(std::isfinite(view.getVisibleSize().width));
    // Clears the shared slots so later tests start with no touches.
    SGEGLViewProtocol::resetTouches();
}

// Deleting an attached view clears the director's pointer to it.
TEST(ViewProtocol, ADestroyedViewIsForgottenByTheDirector) {
    SGDirector* director = SGDirector::sharedDirector();
    auto* view = new FakeView(480, 320);
    director->setOpenGLView(view);
    delete view;
    EXPECT_EQ(director->getOpenGLView(), nullptr);
    director->end();
    director->mainLoop();  // the end must not reach the freed view (ASan would say so)
    EXPECT_FALSE(SGDirector::hasSharedDirector());
}

}  // namespace
}  // namespace sg2d::test

namespace sg2d::test {
namespace {

// Frame changes made through the director reach the view like resizeFrame does: 960 then 1136 wide
// brings fixed height back to 568, and a 0 x 0 frame keeps 1136.
TEST(ViewProtocol, DirectorFrameChangesKeepTheFixedPolicysDesignSize) {
    SGDirector* director = SGDirector::sharedDirector();
    auto* view = new BareView(1136, 640);
    director->setOpenGLView(view);
    view->setDesignResolutionSize(480, 320, kResolutionFixedHeight);
    director->setViewFrameSize(960, 640);
    director->setViewFrameSize(1136, 640);
    EXPECT_EQ(view->getDesignResolutionSize().width, 568);
    EXPECT_EQ(director->getWinSize().width, 568);
    director->setViewFrameSize(0, 0);  // a minimised window
    EXPECT_EQ(view->getFrameSize().width, 1136);
    // The director is ended while the view still exists; the view is deleted last.
    director->end();
    director->mainLoop();
    delete view;
}

}  // namespace
}  // namespace sg2d::test
