// The front end's scene switches (move in from the top, from the bottom, fade through black) on a real SDL
// window through SDL's offscreen video driver: a director on the platform's GL view runs each transition on
// a stepped clock, and the frame read back just before each presentation shows the switch.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>

#include "SGDirector.h"
#include "SGEGLView.h"
#include "SGTouchDispatcher.h"
#include "SGTransition.h"
#include "gl_fixture.h"
#include "transition_test_support.h"

namespace sg2d::test {
namespace {

// Reads the window's pixels while the frame is still in the back buffer.
class FrameGrabber : public SGDirectorDelegate {
public:
    void updateProjection() override {}
    void beforePresent() override {
        if (view != nullptr) {
            top = view->readPixels(240, 240, 1, 1);
            bottom = view->readPixels(240, 80, 1, 1);
        }
    }
    SGEGLView* view = nullptr;
    std::vector<std::uint8_t> top, bottom;
};

struct Switch {
    const char* name;
    std::function<SGTransitionScene*(float, SGScene*)> make;
    // Expected at a quarter of the time: top and bottom as 'R' red, 'B' blue, 'K' black, '?' other.
    const char* quarter;
    const char* middle;
};

void PrintTo(const Switch& s, std::ostream* os) {
    *os << s.name;
}

char colourName(const std::vector<std::uint8_t>& p) {
    if (p.size() < 4) return '?';
    auto is = [&](int r, int g, int b) {
        return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
    };
    if (is(255, 0, 0)) return 'R';
    if (is(0, 0, 255)) return 'B';
    if (is(0, 0, 0)) return 'K';
    return '?';
}

class WindowTransitionTest : public ::testing::TestWithParam<Switch> {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SGViewOptions options;
        options.width = 480;
        options.height = 320;
        options.depthBits = 24;
        std::string error;
        view = SGEGLView::createWindowed(options, &error);
        if (view == nullptr) {
            if (corvane::glfixture::glRequired()) FAIL() << "no window (required when CI=true): " << error;
            GTEST_SKIP() << "no window on this machine: " << error;
        }
        ASSERT_TRUE(view->makeCurrent());
        ASSERT_FALSE(SGDirector::hasSharedDirector());
        director = SGDirector::sharedDirector();
        director->setClock([this](double* seconds) {
            *seconds = now;
            return true;
        });
        director->setOpenGLView(view);
        view->setDesignResolutionSize(480, 320, kResolutionNoBorder);
        grabber.view = view;
        director->setDelegate(&grabber);
    }
    void TearDown() override {
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->setDelegate(nullptr);
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();
        }
        delete SGEGLView::sharedOpenGLView();
    }
    std::string frame(double dt) {
        now += dt;
        director->mainLoop();
        return std::string() + colourName(grabber.top) + colourName(grabber.bottom);
    }

    SGEGLView* view = nullptr;
    SGDirector* director = nullptr;
    FrameGrabber grabber;
    double now = 10.0;
    Log log;
};

TEST_P(WindowTransitionTest, SwitchesScenesOnTheWindow) {
    const Switch& s = GetParam();
    RecordingScene* a = RecordingScene::create("A", kRedF, &log);
    director->runWithScene(a);
    EXPECT_EQ(frame(0), "RR");
    // Made after the frame: the frame empties the autorelease pool.
    RecordingScene* b = RecordingScene::create("B", kBlueF, &log);
    director->replaceScene(s.make(1.f, b));
    frame(0.0625);  // enters the transition
    frame(0.0625);  // the actions' first step, which counts no time
    std::string seen;
    for (int k = 1; k <= 4; ++k) seen = frame(0.0625);
    EXPECT_EQ(seen, s.quarter) << "a quarter of the way";
    for (int k = 5; k <= 8; ++k) seen = frame(0.0625);
    EXPECT_EQ(seen, s.middle) << "half way";
    for (int k = 9; k <= 16 + 2 && director->getRunningScene() != b; ++k) frame(0.0625);
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_EQ(frame(0.0625), "BB");
    EXPECT_TRUE(director->getTouchDispatcher()->isDispatchEvents());
}

INSTANTIATE_TEST_SUITE_P(
    FrontEndSwitches, WindowTransitionTest,
    ::testing::Values(
        // Ease-out: half the height after a quarter of the time, seven tenths after half.
        Switch{"MoveInT", [](float d, SGScene* s) -> SGTransitionScene* { return SGTransitionMoveInT::create(d, s); },
               "BR", "BR"},
        Switch{"MoveInB", [](float d, SGScene* s) -> SGTransitionScene* { return SGTransitionMoveInB::create(d, s); },
               "RB", "RB"},
        Switch{"Fade", [](float d, SGScene* s) -> SGTransitionScene* { return SGTransitionFade::create(d, s); }, "??",
               "KK"}),
    [](const ::testing::TestParamInfo<Switch>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sg2d::test
