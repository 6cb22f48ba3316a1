/*
 * Drives the director's main loop with the test clock. It checks presentation, frame-rate defaults
 * read from the configuration, pausing, delta time, the scene stack and its enter, exit and
 * cleanup calls, statistics, touch and coordinate conversion, and the class type id. SceneNode
 * logs each lifecycle call and each draw into the fixture's log, so a test compares the log after
 * a frame with the exact expected order. TransitionNode adds the transition protocol so the
 * director treats it as a transition. Scene changes show up after the next frame, and the director
 * ends itself one loop after its stack empties.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <typeinfo>

#include "SGConfiguration.h"
#include "SGDirector.h"
#include "SGScene.h"
#include "SGScheduler.h"
#include "SGString.h"
#include "SGTouch.h"
#include "SGValues.h"
#include "core_test_support.h"

namespace sg2d::test {
namespace {

class SceneNode : public SGScene {
public:
    static SceneNode* make(std::vector<std::string>* log, const std::string& name) {
        auto* node = new SceneNode();
        node->m_log = log;
        node->m_name = name;
        node->autorelease();
        return node;
    }
    void onEnter() override {
        m_log->push_back(m_name + ":enter");
        SGScene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        m_log->push_back(m_name + ":enterDone");
        SGNode::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        m_log->push_back(m_name + ":exitStart");
        SGNode::onExitTransitionDidStart();
    }
    void onExit() override {
        m_log->push_back(m_name + ":exit");
        SGNode::onExit();
    }
    void cleanup() override {
        m_log->push_back(m_name + ":cleanup");
        SGNode::cleanup();
    }
    // Draw only logs, which makes the order of draws among scenes and nodes visible.
    void draw() override { m_log->push_back(m_name + ":draw"); }

protected:
    std::vector<std::string>* m_log = nullptr;
    std::string m_name;
};

// Adds no behaviour of its own; deriving from SGTransitionSceneProtocol is what changes how the
// director replaces scenes around it.
class TransitionNode : public SceneNode, public SGTransitionSceneProtocol {
public:
    static TransitionNode* make(std::vector<std::string>* log, const std::string& name) {
        auto* node = new TransitionNode();
        node->m_log = log;
        node->m_name = name;
        node->autorelease();
        return node;
    }
};

class DirectorLoopTest : public DirectorTest {
protected:
    std::vector<std::string> log;
};

// ---- present flag and presentation time

struct PresentStep {
    int hostWrites;  // how many times the host writes 0 before this frame (-1: the host writes 1)
    bool swapped;
};

TEST_F(DirectorLoopTest, PresentFlagSkipsExactlyOneSwapPerUnrenderedFrame) {
    FakeView view(480, 320);
    director->setOpenGLView(&view);
    const std::vector<PresentStep> steps = {
        {0, true},   // fresh director: flag 1, the first frame is presented
        {1, false},  // one unrendered emulated frame: one skipped swap
        {0, true},   // the flag was set again by the skip
        {2, false},  // two writes of 0 between frames still skip only one
        {0, true},
        {-1, true},  // a rendered frame (1) presents
    };
    int expectedSwaps = 0;
    // Each step lets the host write the flag, runs one frame, then compares the swaps, the
    // presentation time and the flag.
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].hostWrites < 0) director->setPresentFlag(1);
        for (int w = 0; w < steps[i].hostWrites; ++w) director->setPresentFlag(0);
        // Read before the frame so a skipped swap can be shown to leave the presentation time
        // unchanged.
        const double before = director->getPresentationTime();
        frame(0.016);
        if (steps[i].swapped) ++expectedSwaps;
        EXPECT_EQ(view.swaps, expectedSwaps) << "step " << i;
        if (steps[i].swapped) {
            EXPECT_DOUBLE_EQ(director->getPresentationTime(), now) << "step " << i;
        } else {
            EXPECT_DOUBLE_EQ(director->getPresentationTime(), before) << "step " << i;
        }
        // The flag reads 1 after every frame, whether that frame swapped or the skip set it again.
        EXPECT_EQ(director->getPresentFlag(), 1) << "step " << i;
    }
    EXPECT_EQ(director->getTotalFrames(), steps.size()) << "the scene is drawn whether presented or not";
    // The view is a local, so it is detached before it goes out of scope.
    director->setOpenGLView(nullptr);
}

TEST_F(DirectorLoopTest, WithoutAViewNothingIsPresented) {
    frame(0.016);
    // No view means no swap, so the presentation time stays 0 although the frame is still counted.
    EXPECT_EQ(director->getPresentationTime(), 0.0);
    EXPECT_EQ(director->getTotalFrames(), 1u);
}

// ---- defaults from the configuration

struct FpsCase {
    const char* name;
    SGObject* (*value)();
    double expectedInterval;
};

TEST_F(DirectorLoopTest, DefaultsWithoutConfiguration) {
    EXPECT_EQ(director->getProjection(), kSGDirectorProjection3D);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);
    EXPECT_FALSE(director->isDisplayStats());
}

TEST_F(DirectorLoopTest, ConfiguredFrameRateGivesTheIntervalAndIsClampedWhenItWouldBeZero) {
    const FpsCase cases[] = {
        {"30 as text", [] { return static_cast<SGObject*>(SGString::create("30")); }, 1.0 / 30.0},
        {"20 as integer", [] { return static_cast<SGObject*>(SGInteger::create(20)); }, 1.0 / 20.0},
        {"60", [] { return static_cast<SGObject*>(SGDouble::create(60.0)); }, 1.0 / 60.0},
        {"0 (infinite interval)", [] { return static_cast<SGObject*>(SGDouble::create(0.0)); }, 1.0 / 60.0},
        {"negative", [] { return static_cast<SGObject*>(SGDouble::create(-5.0)); }, 1.0 / 60.0},
        {"120 (zero refreshes)", [] { return static_cast<SGObject*>(SGInteger::create(120)); }, 1.0 / 60.0},
        {"huge", [] { return static_cast<SGObject*>(SGDouble::create(1e300)); }, 1.0 / 60.0},
        {"not a number", [] { return static_cast<SGObject*>(SGString::create("fast")); }, 1.0 / 60.0},
    };
    // Each case sets sg2d.fps and re-reads defaults: 30 and 20 give 1/30 and 1/20. Zero, negative
    // values and text that does not parse fall back to 1/60. So do rates too high for one 60 Hz
    // refresh per frame: 120 gives 0.5, which truncates to 0, and 1e300 gives far less.
    for (const auto& c : cases) {
        SGConfiguration::sharedConfiguration()->setObject("sg2d.fps", c.value());
        director->setDefaultValues();
        EXPECT_DOUBLE_EQ(director->getAnimationInterval(), c.expectedInterval) << c.name;
        // The interval times 60, truncated, must be at least 1, meaning each frame spans at least
        // one refresh.
        EXPECT_GE(static_cast<int>(director->getAnimationInterval() * 60.0), 1) << c.name;
    }
}

TEST_F(DirectorLoopTest, ProjectionKeyTable) {
    const std::pair<const char*, SGDirectorProjection> cases[] = {
        {"2d", kSGDirectorProjection2D}, {"custom", kSGDirectorProjectionCustom},
        {"sideways", kSGDirectorProjectionCustom},  // unknown text leaves it unchanged
        {"3d", kSGDirectorProjection3D}};
    for (const auto& [text, expected] : cases) {
        SGConfiguration::sharedConfiguration()->setObject("sg2d.gl.projection", SGString::create(text));
        director->setDefaultValues();
        EXPECT_EQ(director->getProjection(), expected) << text;
    }
}

TEST_F(DirectorLoopTest, DirectAnimationIntervalBelowOneRefreshIsClamped) {
    std::vector<double> applied;
    director->hooks().setApplicationAnimationInterval = [&](double s) { applied.push_back(s); };
    // An interval of 0 is clamped to 1/60, and the hook receives that clamped value rather than 0.
    director->setAnimationInterval(0.0);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);
    director->setAnimationInterval(1.0 / 30.0);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 30.0);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_DOUBLE_EQ(applied[0], 1.0 / 60.0);
}

// ---- pause

TEST_F(DirectorLoopTest, PauseTwiceResumeOnceRestoresTheFirstInterval) {
    // Created with one reference; it is unscheduled before release so the scheduler no longer
    // calls it.
    auto* r = new Recorder(nullptr, "r");
    // Priority 0 and not paused, so r's update runs on every unpaused frame.
    director->getScheduler()->scheduleUpdateForTarget(r, 0, false);
    director->setAnimationInterval(1.0 / 30.0);
    director->pause();
    // Pausing switches to an interval of 0.25 s.
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 0.25);
    // The second pause must not save 0.25 as the interval to return to.
    director->pause();
    frame(0.25);
    frame(0.25);
    EXPECT_TRUE(r->updates.empty()) << "no timers or actions while paused";
    EXPECT_EQ(director->getTotalFrames(), 2u) << "frames are still drawn";
    director->resume();
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 30.0);
    // resume zeroes the next delta, so the 0.5 s spent paused never reaches the updates.
    EXPECT_EQ(director->getDeltaTime(), 0.f);
    frame(0.02);
    ASSERT_EQ(r->updates.size(), 1u);
    EXPECT_NEAR(r->updates[0], 0.02f, 1e-6) << "resume restarts the clock: the paused time is not a frame";
    director->getScheduler()->unscheduleUpdateForTarget(r);
    r->release();
}

// ---- delta time

TEST_F(DirectorLoopTest, DeltaTimeTable) {
    frame(5.0);
    EXPECT_EQ(director->getDeltaTime(), 0.f) << "the first frame has no previous frame";
    frame(0.02);
    EXPECT_NEAR(director->getDeltaTime(), 0.02f, 1e-6);
    // This affects only the next frame; the frame after it measures normally again.
    director->setNextDeltaTimeZero(true);
    frame(0.03);
    EXPECT_EQ(director->getDeltaTime(), 0.f);
    frame(0.04);
    EXPECT_NEAR(director->getDeltaTime(), 0.04f, 1e-6);
    now -= 1.0;  // a clock that goes back gives 0, not a negative step
    director->mainLoop();
    EXPECT_EQ(director->getDeltaTime(), 0.f);
    clockWorks = false;
    frame(0.5);
    EXPECT_EQ(director->getDeltaTime(), 0.f) << "a failing clock read gives 0";
}

// ---- scene stack

TEST_F(DirectorLoopTest, PushAndPopSendEnterExitAndCleanupInOrder) {
    SceneNode* a = SceneNode::make(&log, "A");
    director->runWithScene(a);
    frame(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"A:enter", "A:enterDone", "A:draw"}));
    log.clear();
    // Pushing keeps A on the stack, so A exits but is not cleaned up.
    director->pushScene(SceneNode::make(&log, "B"));
    frame(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"A:exitStart", "A:exit", "B:enter", "B:enterDone", "B:draw"}));
    log.clear();
    // Popping B cleans B up and sends A enter again.
    director->popScene();
    frame(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"B:exitStart", "B:exit", "B:cleanup", "A:enter", "A:enterDone", "A:draw"}));
    // A, made at the start, is the running scene once more.
    EXPECT_EQ(director->getRunningScene(), a);
}

TEST_F(DirectorLoopTest, ReplaceWithATransitionLeavesTheExitToTheTransition) {
    SceneNode* a = SceneNode::make(&log, "A");
    director->runWithScene(a);
    frame(0.016);
    log.clear();
    // The log shows the director sends A no exit when a transition replaces it.
    director->replaceScene(TransitionNode::make(&log, "T"));
    frame(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"T:enter", "T:enterDone", "T:draw"}));
    log.clear();
    // Leaving a transition: the new scene gets no enter from the director either.
    director->replaceScene(SceneNode::make(&log, "B"));
    frame(0.016);
    // B is drawn but receives no enter or enterDone from the director.
    EXPECT_EQ(log, (std::vector<std::string>{"T:exitStart", "T:exit", "T:cleanup", "B:draw"}));
}

TEST_F(DirectorLoopTest, PopOfTheLastSceneEndsTheDirectorAtTheNextLoop) {
    FakeView view(480, 320);
    director->setOpenGLView(&view);
    SceneNode* a = SceneNode::make(&log, "A");
    director->runWithScene(a);
    frame(0.016);
    // Emptying the stack only marks the end; the director lives on until the next loop.
    director->popScene();
    EXPECT_EQ(director->getSceneStackCount(), 0u);
    EXPECT_TRUE(SGDirector::hasSharedDirector());
    log.clear();
    frame(0.016);
    EXPECT_FALSE(SGDirector::hasSharedDirector());
    EXPECT_EQ(log, (std::vector<std::string>{"A:exitStart", "A:exit", "A:cleanup"}));
    // The view's end is called once, during that loop.
    EXPECT_EQ(view.ended, 1);
}

TEST_F(DirectorLoopTest, PoppingAPendingSceneNeverRunsIt) {
    SceneNode* a = SceneNode::make(&log, "A");
    // The stack was empty, so a becomes the pending first scene.
    director->pushScene(a);
    director->popScene();  // a was pending, never running; it must not be run after its release
    frame(0.016);
    EXPECT_FALSE(SGDirector::hasSharedDirector());
    // a never entered, so nothing was logged for it.
    EXPECT_TRUE(log.empty());
}

TEST_F(DirectorLoopTest, PopToSceneStackLevel) {
    SceneNode* a = SceneNode::make(&log, "A");
    SceneNode* b = SceneNode::make(&log, "B");
    SceneNode* c = SceneNode::make(&log, "C");
    director->runWithScene(a);
    director->pushScene(b);
    director->pushScene(c);
    frame(0.016);
    // The stack holds three scenes: level 3 equals the count and 7 exceeds it, so both calls are
    // no-ops.
    director->popToSceneStackLevel(3);
    director->popToSceneStackLevel(7);
    EXPECT_EQ(director->getSceneStackCount(), 3u) << "a level at or above the count does nothing";
    log.clear();
    // Back to level 1: C and B are cleaned up, and A runs again after the next frame.
    director->popToRootScene();
    EXPECT_EQ(director->getSceneStackCount(), 1u);
    frame(0.016);
    EXPECT_EQ(director->getRunningScene(), a);
    EXPECT_TRUE(std::find(log.begin(), log.end(), "C:cleanup") != log.end());
    EXPECT_TRUE(std::find(log.begin(), log.end(), "B:cleanup") != log.end());
    EXPECT_EQ(log.back(), "A:draw");
    // Level 0 empties the stack, which ends the director on the next loop, just as popping the
    // last scene does.
    director->popToSceneStackLevel(0);
    frame(0.016);
    EXPECT_FALSE(SGDirector::hasSharedDirector());
}

TEST_F(DirectorLoopTest, ReplaceSceneOnAnEmptyStackRunsTheScene) {
    SceneNode* a = SceneNode::make(&log, "A");
    // With no running scene, replaceScene behaves like runWithScene.
    director->replaceScene(a);
    frame(0.016);
    EXPECT_EQ(director->getRunningScene(), a);
    EXPECT_EQ(director->getSceneStackCount(), 1u);
}

TEST_F(DirectorLoopTest, NotificationNodeIsVisitedAfterTheScene) {
    director->runWithScene(SceneNode::make(&log, "scene"));
    director->setNotificationNode(SceneNode::make(&log, "note"));
    frame(0.016);
    // The notification node's draw is the last log entry, coming after the scene's.
    EXPECT_EQ(log.back(), "note:draw");
}

// ---- statistics

class CountingStats : public SGDirectorStatsDisplay {
public:
    explicit CountingStats(int* creates) : m_creates(creates) {}
    // Counts label builds; returning true reports that the build succeeded.
    bool create() override {
        ++*m_creates;
        return true;
    }
    void setTexts(const char* fps, const char* spf, const char* draws) override {
        texts.push_back(std::string(fps) + "|" + spf + "|" + draws);
    }
    void draw() override { draws += 1; }
    std::vector<std::string> texts;
    int draws = 0;

private:
    int* m_creates;
};

TEST_F(DirectorLoopTest, StatisticsUpdateTwiceASecondAndResetTheDrawCounter) {
    int creates = 0;
    auto stats = std::make_unique<CountingStats>(&creates);
    CountingStats* display = stats.get();
    // The director takes ownership of the display; display keeps a raw pointer for the checks.
    director->setStatsDisplay(std::move(stats));
    // createStatsLabel builds the labels once, so creates becomes 1.
    director->createStatsLabel();
    director->setDisplayStats(true);
    // 1 is already the current factor, so nothing is rebuilt; 2 triggers a second build.
    director->setContentScaleFactor(1.f);
    EXPECT_EQ(creates, 1) << "the same content scale does not rebuild the labels";
    director->setContentScaleFactor(2.f);
    EXPECT_EQ(creates, 2);
    frame(0.2);  // first frame: delta 0
    // The next frame zeroes whatever draw count it finds. With only 0.2 s accumulated, below the
    // half-second update period, no text has been set yet.
    sgDrawCallCount = 17;
    frame(0.2);
    EXPECT_EQ(sgDrawCallCount, 0u);
    EXPECT_TRUE(display->texts.empty());
    sgDrawCallCount = 1234567;  // wider than the text buffer: cut, never written past it
    frame(0.4);
    ASSERT_EQ(display->texts.size(), 1u);
    EXPECT_EQ(display->texts[0].substr(0, 4), "5.0|");  // 3 frames in 0.6 s
    EXPECT_EQ(display->texts[0].substr(display->texts[0].rfind('|') + 1), "1234567");
    // The stats are drawn on each of the three frames while display is on.
    EXPECT_EQ(display->draws, 3);
}

// ---- touches in GL coordinates

TEST_F(DirectorLoopTest, TouchDeltaIsFlippedToGLCoordinatesUnderTheDefaultProjection) {
    // 3D projection for a 480 by 320 window; touches arrive in view coordinates with y growing
    // downwards.
    director->setWinSizeInPoints(SGSize(480, 320));
    director->setProjection(kSGDirectorProjection3D);
    auto* touch = new SGTouch();
    touch->setTouchInfo(0, 100, 100);
    touch->setTouchInfo(0, 110, 105);  // 10 right, 5 down on screen
    // The 3D eye distance (height / 1.1566, a little off 2 tan 30 degrees) scales the z = 0 plane by ~0.2%.
    const SGPoint delta = touch->getDelta();
    EXPECT_NEAR(delta.x, 10, 0.05);
    // Moving 5 down on screen becomes −5 in GL, where y grows upwards.
    EXPECT_NEAR(delta.y, -5, 0.05);
    const SGPoint start = touch->getStartLocation();
    EXPECT_NEAR(start.x, 100, 0.5);
    // Start y is 320 − 100 = 220 in GL coordinates.
    EXPECT_NEAR(start.y, 220, 0.5);
    touch->release();
}

TEST_F(DirectorLoopTest, ConvertRoundTripsUnderBothProjections) {
    director->setWinSizeInPoints(SGSize(480, 320));
    // 2D maps the view exactly; 3D within the eye-distance constant's ~0.2% at the corners.
    const std::pair<SGDirectorProjection, float> cases[] = {{kSGDirectorProjection2D, 1e-3f},
                                                            {kSGDirectorProjection3D, 0.5f}};
    for (const auto& [projection, tolerance] : cases) {
        director->setProjection(projection);
        for (SGPoint p : {SGPoint(0, 0), SGPoint(240, 160), SGPoint(13.5f, 301.f)}) {
            // The round trip must recover each point within 0.05 under both projections.
            const SGPoint back = director->convertToUI(director->convertToGL(p));
            EXPECT_NEAR(back.x, p.x, 0.05) << projection;
            EXPECT_NEAR(back.y, p.y, 0.05) << projection;
        }
        // The view's top-left corner maps to GL (0, 320): x is kept and y is flipped against the
        // height.
        const SGPoint gl = director->convertToGL(SGPoint(0, 0));
        EXPECT_NEAR(gl.x, 0, tolerance) << projection;
        EXPECT_NEAR(gl.y, 320, tolerance) << "view y grows downwards, GL y upwards";
        // The centre maps to itself under both projections, within 0.05.
        const SGPoint centre = director->convertToGL(SGPoint(240, 160));
        EXPECT_NEAR(centre.x, 240, 0.05) << projection;
        EXPECT_NEAR(centre.y, 160, 0.05) << projection;
    }
}

TEST_F(DirectorLoopTest, ClassTypeInfoIsStable) {
    const unsigned int id = director->getClassTypeInfo();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(director->getClassTypeInfo(), id);
    // The hash of the class's type name, upper-cased byte by byte.
    const std::string name = typeid(SGDirector).name();
    // Pins the Itanium C++ ABI mangled name, so the hash below is computed from known bytes; under
    // another naming scheme the test stops here.
    ASSERT_EQ(name, "N4sg2d10SGDirectorE");
    std::uint32_t expected = 0;
    // Starting from 0, each byte of the upper-cased name is folded in by multiplying by 16777619
    // and then xoring the byte, with 32-bit unsigned wraparound.
    for (const char c : std::string("N4SG2D10SGDIRECTORE")) expected = (expected * 16777619u) ^ std::uint32_t(c);
    EXPECT_EQ(id, expected);
}

}  // namespace
}  // namespace sg2d::test
