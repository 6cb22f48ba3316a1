// The interval step and the manager's place in the frame, driven by the real director and a test clock.
#include <climits>
#include <cmath>

#include "SGActionComposite.h"
#include "SGActionInstants.h"
#include "SGScheduler.h"
#include "actions_test_support.h"

namespace sg2d::test {
namespace {

class TimingTest : public ActionsTest {};

TEST_F(TimingTest, FirstStepIgnoresItsDeltaSoOneSecondAtHalfSecondFramesTakesThreeSteps) {
    Log log;
    SGNode* node = child();
    // With 0.5 s frames the log shows updates at 0, 0.5 and 1. The first pass reports 0 whatever
    // its delta, so the 1 s action needs a third frame.
    node->runAction(ProbeInterval::create(&log, "p", 1.f));
    frame(0.5);
    frame(0.5);
    EXPECT_EQ(node->numberOfRunningActions(), 1u) << "done after two steps: the first delta was counted";
    frame(0.5);
    EXPECT_EQ(log, (Log{"p:start", "p:0", "p:0.5", "p:1", "p:stop"}));
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(TimingTest, ZeroDurationGetsUpdateZeroThenOneAtTheSecondStep) {
    Log log;
    SGNode* node = child();
    auto* probe = ProbeInterval::create(&log, "p", 0.f);
    // A zero duration is replaced by kSGActionMinDuration. The first step still reports 0, and the
    // second, already past that minimum, reports 1.
    EXPECT_FLOAT_EQ(probe->getDuration(), kSGActionMinDuration);
    node->runAction(probe);
    frame(1.0 / 60);
    EXPECT_EQ(log, (Log{"p:start", "p:0"}));
    frame(1.0 / 60);
    EXPECT_EQ(log, (Log{"p:start", "p:0", "p:1", "p:stop"}));
}

// Direct steps of a bare interval: the normalised time handed to update for each delta.
TEST(IntervalStep, ClampsToTheUnitRangeAndTreatsNotANumberAsTheEnd) {
    struct Case {
        const char* name;
        float duration;
        std::vector<float> deltas;
        Log expected;
    };
    // In the first case elapsed goes 0, 0.75, 1.5, 6.5 and is clamped to 1 from 1.5 on. In the
    // third, the 100 s first delta is dropped, and the next 1 s of a 2 s action gives 0.5.
    const Case cases[] = {
        {"past the end stays at 1", 1.f, {0.f, 0.75f, 0.75f, 5.f}, {"p:start", "p:0", "p:0.75", "p:1", "p:1"}},
        {"negative elapsed stays at 0", 1.f, {0.f, -0.5f}, {"p:start", "p:0", "p:0"}},
        {"the first delta is ignored however big", 2.f, {100.f, 1.f}, {"p:start", "p:0", "p:0.5"}},
        {"a not-a-number duration ends at once", NAN, {0.f}, {"p:start", "p:1"}},
        {"a not-a-number delta ends the action", 1.f, {0.f, NAN}, {"p:start", "p:0", "p:1"}},
    };
    // One retained node serves every case; it never joins a scene, because step is called
    // directly.
    SGNode* node = SGNode::create();
    node->retain();
    for (const Case& c : cases) {
        Log log;
        auto* probe = ProbeInterval::create(&log, "p", c.duration);
        probe->startWithTarget(node);
        for (float dt : c.deltas) probe->step(dt);
        EXPECT_EQ(log, c.expected) << c.name;
    }
    node->release();
    // A plain TEST gets no fixture TearDown, so it ends any shared director itself, the same way
    // OrbitGLTest::TearDown does.
    if (SGDirector::hasSharedDirector()) {
        SGDirector::sharedDirector()->end();
        SGDirector::sharedDirector()->mainLoop();
    }
}

TEST_F(TimingTest, InstantRunsAtTheNextPassNotInRunActionAndIsRemovedInThatPass) {
    Log log;
    SGNode* node = child();
    auto* instant = ProbeInstant::create(&log, "i");
    node->runAction(instant);
    EXPECT_EQ(log, (Log{"i:start"})) << "runAction starts the instant but must not perform it";
    frame(1.0 / 60);
    EXPECT_EQ(log, (Log{"i:start", "i:1", "i:stop"}));
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    EXPECT_EQ(manager->targetCount(), 0u) << "an element without actions outlived its pass";
}

TEST_F(TimingTest, NodeThatIsNotRunningResumesItsActionsWhenItEnters) {
    Log log;
    SGNode* node = SGNode::create();
    node->retain();
    node->runAction(ProbeInterval::create(&log, "a", 1.f));
    node->runAction(ProbeInterval::create(&log, "b", 1.f));
    // Two passes while the node is outside the scene leave both actions started but not stepped.
    frame(0.25);
    frame(0.25);
    EXPECT_EQ(log, (Log{"a:start", "b:start"})) << "a node outside the running scene was stepped";
    scene->addChild(node);
    frame(0.25);
    frame(0.25);
    // After the node joins, the first pass reports 0 and the next 0.25, each pass stepping a
    // before b in the order they were run.
    EXPECT_EQ(log, (Log{"a:start", "b:start", "a:0", "b:0", "a:0.25", "b:0.25"}));
    node->removeFromParentWithCleanup(false);
    frame(0.25);
    EXPECT_EQ(log.size(), 6u) << "a node that left the scene was stepped";
    // Removed without clean-up, the node keeps its paused actions until it is cleaned up.
    EXPECT_EQ(node->numberOfRunningActions(), 2u);
    // cleanup drops the paused actions before the test's retain is released.
    node->cleanup();
    node->release();
}

TEST_F(TimingTest, ActionsAdvanceBeforeEveryOtherScheduledUpdate) {
    Log log;
    SGNode* node = child();
    struct Watcher : SGObject {
        Log* log = nullptr;
        void update(float) override { log->push_back("scheduled"); }
    };
    auto* earliest = new Watcher();
    earliest->log = &log;
    // kSGPriorityNonSystemMin schedules the watcher as early as a non-system update can run, yet
    // the log must still show the action step first in each pass.
    director->getScheduler()->scheduleUpdateForTarget(earliest, kSGPriorityNonSystemMin, false);
    node->runAction(ProbeInterval::create(&log, "p", 10.f));
    // Clearing drops p:start, so the log holds only what the two passes do.
    log.clear();
    frame(0.1);
    frame(0.1);
    // After a first step at 0, one 0.1 s step of a 10 s action gives 0.1/10 = 0.01.
    EXPECT_EQ(log, (Log{"p:0", "scheduled", "p:0.01", "scheduled"}));
    director->getScheduler()->unscheduleUpdateForTarget(earliest);
    earliest->release();
}

}  // namespace
}  // namespace sg2d::test
