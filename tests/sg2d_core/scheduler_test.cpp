/*
 * Exercises SGScheduler through a fixture that creates a new scheduler for each test and uses
 * Recorder targets whose callbacks append "name:event" strings to a shared log, as the expected
 * logs show. Most tests call update(dt) directly. They check the order of update entries by
 * priority, timer elapsed values through a parameterised table, time scale, and pause and resume.
 * They also check how unschedule and reschedule calls made from inside callbacks are deferred. The
 * remaining tests cover the director's own scheduler, script-function entries run through a
 * recording script engine, and UI work posted from another thread and drained by runPendingUiWork.
 */
#include <algorithm>
#include <climits>
#include <thread>

#include "SGScheduler.h"
#include "SGSet.h"
#include "core_test_support.h"

namespace sg2d::test {
namespace {

class SchedulerTest : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        // Each test gets its own scheduler; only tests that call director->getScheduler() or
        // frame() touch the director's scheduler.
        scheduler = new SGScheduler();
    }
    void TearDown() override {
        // The retainCount checks below show the scheduler holds a reference to each scheduled
        // target. It is released first, and then the creation reference that make() gave each
        // recorder is dropped.
        scheduler->release();
        for (Recorder* r : recorders) r->release();
        DirectorTest::TearDown();
    }
    // Every recorder created here shares the fixture's log and is released in TearDown, so tests
    // never release recorders themselves.
    Recorder* make(const std::string& name) {
        auto* r = new Recorder(&log, name);
        recorders.push_back(r);
        return r;
    }

    SGScheduler* scheduler = nullptr;
    std::vector<std::string> log;
    std::vector<Recorder*> recorders;
};

// Lower priority values run first, and ties keep scheduling order: INT_MIN, then -5, then the two
// -1 entries (m1 before m1b), then 0 (p0a before p0b), 1 and 3. Unlike timers, update entries are
// called on the very first step.
TEST_F(SchedulerTest, UpdatesRunByPriorityThenInSchedulingOrder) {
    scheduler->scheduleUpdateForTarget(make("p0a"), 0, false);
    scheduler->scheduleUpdateForTarget(make("m5"), -5, false);
    scheduler->scheduleUpdateForTarget(make("m1"), -1, false);
    scheduler->scheduleUpdateForTarget(make("p3"), 3, false);
    scheduler->scheduleUpdateForTarget(make("p0b"), 0, false);
    scheduler->scheduleUpdateForTarget(make("p1"), 1, false);
    scheduler->scheduleUpdateForTarget(make("m1b"), -1, false);
    // INT_MIN sorts ahead of every other priority, including -5.
    scheduler->scheduleUpdateForTarget(make("sys"), INT_MIN, false);
    scheduler->update(0.1f);
    const std::vector<std::string> expected = {"sys:update", "m5:update",  "m1:update", "m1b:update",
                                               "p0a:update", "p0b:update", "p1:update", "p3:update"};
    EXPECT_EQ(log, expected);
}

TEST_F(SchedulerTest, DirectorsActionManagerRunsBeforeEveryOtherUpdate) {
    // The director steps its scheduler; the action manager (when one is installed) must run before any node.
    auto* manager = new FakeActionManager();
    Recorder* early = make("early");
    director->getScheduler()->scheduleUpdateForTarget(early, INT_MIN + 1, false);
    director->getScheduler()->scheduleUpdateForTarget(manager, INT_MIN, false);
    // The counts match inside early's update only if the manager, at INT_MIN, already stepped in
    // the same frame.
    early->onUpdate = [&](float) {
        EXPECT_EQ(manager->steps.size(), early->updates.size()) << "action manager must run first";
    };
    frame(0.0);
    frame(0.25);
    // Two frames give two calls, because update entries run on every step, including the first.
    EXPECT_EQ(early->updates.size(), 2u);
    // The manager is unscheduled before its release so the scheduler drops its own reference
    // first.
    director->getScheduler()->unscheduleUpdateForTarget(manager);
    manager->release();
}

// Describes one timer scenario: scheduling arguments, the dt values fed to update, and the
// expected elapsed argument of each call.
struct TimerCase {
    const char* name;
    float interval;
    // Extra calls after the first. DelayThenRepeat uses repeat 2 and expects 3 calls; repeat 0
    // gives a single call. kSGRepeatForever never removes the timer.
    unsigned int repeat;
    float delay;
    std::vector<float> dts;
    std::vector<float> expectedElapsed;  // the elapsed value of each call, in order
    // Whether isScheduled still reports the timer after the last dt.
    bool stillScheduled;
};

class TimerTable : public SchedulerTest, public ::testing::WithParamInterface<TimerCase> {};

// Interval trace: dt 0 starts the clock, then 0.6, 1.2 (fire, reset to 0), 0.6, 1.2 (fire), 0.6,
// giving two calls of 1.2. ForeverAfterDelay: 0 starts the clock and 0.5 reaches the 0.5 delay
// (call with 0.5, reduced to 0). Then 0.5 and 1.0 reach the 1.0 interval (call with 1.0).
TEST_P(TimerTable, FiresWithTheElapsedTimesGiven) {
    const TimerCase& c = GetParam();
    Recorder* r = make("t");
    // Arguments are selector, target, interval, repeat, delay and the initial paused flag.
    scheduler->scheduleSelector(schedule_selector(Recorder::tick), r, c.interval, c.repeat, c.delay, false);
    for (float dt : c.dts) scheduler->update(dt);
    ASSERT_EQ(r->ticks.size(), c.expectedElapsed.size());
    // The tolerance absorbs float rounding from summing dt values such as 0.6 + 0.6.
    for (size_t i = 0; i < r->ticks.size(); ++i) EXPECT_NEAR(r->ticks[i], c.expectedElapsed[i], 1e-5) << "call " << i;
    EXPECT_EQ(scheduler->isScheduled(schedule_selector(Recorder::tick), r), c.stillScheduled);
}

// DelayThenRepeat trace: 0 starts the clock; 1.5 then 2.5 passes the 2.0 delay (call with 2.5,
// then 2.5 - 2 = 0.5). Adding 0.25 gives 0.75, which passes the 0.5 interval (call, reset to 0).
// Then 0.25 and 0.75 give the second repeat call, after which the timer is gone.
INSTANTIATE_TEST_SUITE_P(
    Timers, TimerTable,
    ::testing::Values(
        // The first step only starts the clock; then every frame with that frame's dt.
        TimerCase{"EveryFrame", 0.f, kSGRepeatForever, 0.f, {0.5f, 0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, true},
        // Restarts at 0 after firing, not at elapsed - interval.
        TimerCase{"Interval", 1.f, kSGRepeatForever, 0.f, {0.f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f}, {1.2f, 1.2f}, true},
        // Delay first (elapsed reduced by the delay), then repeat 2 more at the interval, then gone.
        TimerCase{"DelayThenRepeat", 0.5f, 2, 2.f, {0.f, 1.5f, 1.f, 0.25f, 0.25f, 0.5f, 0.5f}, {2.5f, 0.75f, 0.75f},
                  false},
        // scheduleOnce: fires once after the delay and disappears.
        TimerCase{"Once", 0.f, 0, 1.f, {0.f, 0.5f, 0.6f, 0.6f}, {1.1f}, false},
        // Repeat forever with a delay: the delay first, then the interval.
        TimerCase{"ForeverAfterDelay", 1.f, kSGRepeatForever, 0.5f, {0.f, 0.5f, 0.5f, 0.5f}, {0.5f, 1.0f}, true}),
    [](const ::testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

// With time scale 0.5, each 0.2 step becomes 0.1. The update entry sees 0.1 on both steps, while
// the timer's first step only starts its clock, so it fires once with 0.1.
TEST_F(SchedulerTest, TimeScaleScalesUpdatesAndTimers) {
    Recorder* r = make("r");
    scheduler->scheduleUpdateForTarget(r, 0, false);
    scheduler->scheduleSelector(schedule_selector(Recorder::tick), r, 0.f, kSGRepeatForever, 0.f, false);
    scheduler->setTimeScale(0.5f);
    scheduler->update(0.2f);
    scheduler->update(0.2f);
    ASSERT_EQ(r->updates.size(), 2u);
    EXPECT_FLOAT_EQ(r->updates[0], 0.1f);
    ASSERT_EQ(r->ticks.size(), 1u);
    EXPECT_FLOAT_EQ(r->ticks[0], 0.1f);
}

TEST_F(SchedulerTest, SelectorUnschedulingItselfLeavesTheTargetsOtherTimersAlone) {
    Recorder* r = make("r");
    scheduler->scheduleSelector(schedule_selector(Recorder::tick), r, 0.f, kSGRepeatForever, 0.f, false);
    scheduler->scheduleSelector(schedule_selector(Recorder::tock), r, 0.f, kSGRepeatForever, 0.f, false);
    // The tick hook removes only the tick selector of the same target, while tock is scheduled on
    // that target as well.
    r->onTick = [&](float) { scheduler->unscheduleSelector(schedule_selector(Recorder::tick), r); };
    scheduler->update(0.1f);
    scheduler->update(0.1f);  // tick unschedules itself; tock must still run in this same frame
    scheduler->update(0.1f);
    EXPECT_EQ(r->ticks.size(), 1u);
    EXPECT_EQ(r->tocks.size(), 2u);
    // Only tock remains after tick removed itself.
    EXPECT_EQ(scheduler->timerCount(r), 1u);
}

TEST_F(SchedulerTest, UnschedulingEverythingFromInsideACallbackIsSafe) {
    Recorder* a = make("a");
    Recorder* b = make("b");
    scheduler->scheduleSelector(schedule_selector(Recorder::tick), a, 0.f, kSGRepeatForever, 0.f, false);
    scheduler->scheduleSelector(schedule_selector(Recorder::tock), a, 0.f, kSGRepeatForever, 0.f, false);
    scheduler->scheduleSelector(schedule_selector(Recorder::tick), b, 0.f, kSGRepeatForever, 0.f, false);
    scheduler->scheduleUpdateForTarget(b, 0, false);
    // Calling unscheduleAll from a:tick on the second step stops a:tock and b's timer in that same
    // step.
    a->onTick = [&](float) { scheduler->unscheduleAll(); };
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    // a:tick ran and removed everything: a:tock and b's timer do not run, b's update already ran this frame.
    EXPECT_EQ(a->ticks.size(), 1u);
    EXPECT_TRUE(a->tocks.empty());
    EXPECT_TRUE(b->ticks.empty());
    EXPECT_EQ(b->updates.size(), 2u);
    scheduler->update(0.1f);
    // The third step calls nothing, so b's update entry was removed along with the timers.
    EXPECT_EQ(b->updates.size(), 2u);
    EXPECT_FALSE(scheduler->hasUpdateEntry(b));
    EXPECT_EQ(scheduler->timerCount(a), 0u);
    // The targets are no longer held by the scheduler.
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(b->retainCount(), 1u);
}

TEST_F(SchedulerTest, UnscheduleUpdateInsideUpdateIsDeferredToTheEndOfTheStep) {
    Recorder* a = make("a");
    Recorder* b = make("b");
    scheduler->scheduleUpdateForTarget(a, 0, false);
    scheduler->scheduleUpdateForTarget(b, 0, false);
    // a and b share priority 0 and a was scheduled first, so a runs first and b is marked before
    // its turn.
    a->onUpdate = [&](float) { scheduler->unscheduleUpdateForTarget(b); };
    scheduler->update(0.1f);
    EXPECT_TRUE(b->updates.empty()) << "marked entries are not called again in the same step";
    EXPECT_FALSE(scheduler->hasUpdateEntry(b));
    EXPECT_EQ(b->retainCount(), 1u) << "removed (and released) at the end of the step";
}

// b (priority 0) runs before a (priority 5), marks a, and then schedules it again at -10, paused,
// within the same step.
TEST_F(SchedulerTest, ReschedulingAMarkedUpdateRevivesItWithItsOldPriority) {
    Recorder* a = make("a");
    Recorder* b = make("b");
    scheduler->scheduleUpdateForTarget(a, 5, false);
    scheduler->scheduleUpdateForTarget(b, 0, false);
    b->onUpdate = [&](float) {
        scheduler->unscheduleUpdateForTarget(a);
        // The revived entry takes the paused flag from this call but keeps priority 5, as the log
        // after resuming shows.
        scheduler->scheduleUpdateForTarget(a, -10, true);
    };
    scheduler->update(0.1f);
    ASSERT_TRUE(scheduler->hasUpdateEntry(a));
    EXPECT_TRUE(scheduler->isTargetPaused(a));
    scheduler->resumeTarget(a);
    b->onUpdate = nullptr;
    log.clear();
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"b:update", "a:update"})) << "priority 5 kept, not -10";
}

// Trace: 0 starts the clock, and 0.7 accumulates. The paused 5.0 step is ignored, and then 0.7 +
// 0.4 = 1.1 passes the 1.0 interval. So the single call sees 1.1, not 0.4 or 6.1.
TEST_F(SchedulerTest, PauseKeepsElapsedTime) {
    Recorder* r = make("r");
    scheduler->scheduleSelector(schedule_selector(Recorder::tick), r, 1.f, kSGRepeatForever, 0.f, false);
    scheduler->update(0.f);
    scheduler->update(0.7f);
    scheduler->pauseTarget(r);
    EXPECT_TRUE(scheduler->isTargetPaused(r));
    scheduler->update(5.f);
    scheduler->resumeTarget(r);
    scheduler->update(0.4f);
    ASSERT_EQ(r->ticks.size(), 1u);
    EXPECT_NEAR(r->ticks[0], 1.1f, 1e-5);
}

TEST_F(SchedulerTest, ReschedulingASelectorOnlyChangesItsInterval) {
    Recorder* r = make("r");
    scheduler->scheduleSelector(schedule_selector(Recorder::tick), r, 1.f, 0, 0.f, false);
    // A second scheduleSelector for the same selector and target updates the existing timer rather
    // than adding one. Per the checks below, only the interval (0.25) changes, while repeat 0 and
    // the unpaused state stay.
    scheduler->scheduleSelector(schedule_selector(Recorder::tick), r, 0.25f, kSGRepeatForever, 0.f, true);
    EXPECT_EQ(scheduler->timerCount(r), 1u);
    EXPECT_FALSE(scheduler->isTargetPaused(r)) << "an existing entry keeps its paused flag";
    scheduler->update(0.f);
    // 0.25 reaches the new 0.25 interval; with repeat 0 this single call removes the timer, so the
    // next 0.25 step calls nothing.
    scheduler->update(0.25f);
    scheduler->update(0.25f);
    EXPECT_EQ(r->ticks.size(), 1u) << "repeat 0 kept: one call, then removed";
}

TEST_F(SchedulerTest, TimerAddedFromACallbackStartsOnItsFirstStep) {
    Recorder* a = make("a");
    Recorder* b = make("b");
    scheduler->scheduleSelector(schedule_selector(Recorder::tick), a, 0.f, kSGRepeatForever, 0.f, false);
    a->onTick = [&](float) {
        if (scheduler->timerCount(b) == 0) {
            scheduler->scheduleSelector(schedule_selector(Recorder::tick), b, 0.f, kSGRepeatForever, 0.f, false);
        }
    };
    scheduler->update(0.1f);
    scheduler->update(0.1f);  // b is added here and its clock starts in this same walk
    scheduler->update(0.1f);
    EXPECT_EQ(a->ticks.size(), 2u);
    // a fires on steps 2 and 3. b's clock starts on step 2, when it is added, so b fires once on
    // step 3.
    ASSERT_EQ(b->ticks.size(), 1u);
}

TEST_F(SchedulerTest, RepeatLimitRemovesTheTimerFromItsOwnScheduler) {
    // A node may run on a scheduler other than the director's; its exhausted timer must leave that one.
    Recorder* r = make("r");
    scheduler->scheduleSelector(schedule_selector(Recorder::tick), r, 0.f, 1, 0.f, false);
    // Step 1 starts the clock, and steps 2 and 3 fire (repeat 1 means two calls). Then the timer
    // leaves this scheduler, so steps 4 and 5 call nothing.
    for (int i = 0; i < 5; ++i) scheduler->update(0.1f);
    EXPECT_EQ(r->ticks.size(), 2u);
    EXPECT_FALSE(scheduler->isScheduled(schedule_selector(Recorder::tick), r));
    // The exhausted timer also dropped the scheduler's reference to r.
    EXPECT_EQ(r->retainCount(), 1u);
}

TEST_F(SchedulerTest, PauseAllAboveAPriorityAndResumeTheReturnedSet) {
    Recorder* sys = make("sys");
    Recorder* neg = make("neg");
    Recorder* zero = make("zero");
    Recorder* pos = make("pos");
    scheduler->scheduleUpdateForTarget(sys, INT_MIN, false);
    scheduler->scheduleUpdateForTarget(neg, -3, false);
    scheduler->scheduleUpdateForTarget(zero, 0, false);
    scheduler->scheduleUpdateForTarget(pos, 2, false);
    scheduler->scheduleSelector(schedule_selector(Recorder::tick), pos, 0.f, kSGRepeatForever, 0.f, false);
    // Pauses every target whose priority is at least -3 (neg, zero and pos, but not sys at
    // INT_MIN) and returns the set, which is later handed to resumeTargets.
    SGSet* paused = scheduler->pauseAllTargetsWithMinPriority(-3);
    EXPECT_EQ(paused->count(), 3) << "pos is a member once although it has timers and an update";
    EXPECT_FALSE(paused->containsObject(sys));
    scheduler->update(0.1f);
    EXPECT_EQ(log, std::vector<std::string>{"sys:update"});
    scheduler->resumeTargets(paused);
    log.clear();
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    // After resuming, the first step restarts pos's timer clock and the second fires it once.
    // neg's update entry runs on both steps.
    EXPECT_EQ(std::count(log.begin(), log.end(), "pos:tick"), 1) << "pos's timer runs again (its clock starts first)";
    EXPECT_EQ(std::count(log.begin(), log.end(), "neg:update"), 2);
}

TEST_F(SchedulerTest, ScriptFunctionsRunThroughTheInstalledEngineUntilUnscheduled) {
    SGScriptEngineManager::sharedManager()->setScriptEngine(new RecordingScriptEngine(&log));
    // The returned id is what unscheduleScriptEntry takes; handler 5 is what the recording engine
    // logs.
    const unsigned int id = scheduler->scheduleScriptFunc(5, 0.f, false);
    // This entry is scheduled paused, so handler 6 is never called and never appears in the log.
    scheduler->scheduleScriptFunc(6, 0.f, true);
    scheduler->update(0.1f);  // starts the clocks
    scheduler->update(0.1f);
    scheduler->unscheduleScriptEntry(id);
    scheduler->update(0.1f);  // the marked entry is removed instead of stepped
    frame(0.0);               // its creation reference left with the frame's pool
    scheduler->update(0.1f);
    SGScriptEngineManager::sharedManager()->removeScriptEngine();
    // Only one step called handler 5 (the second). "drop:5" appears only after the pool released
    // the removed entry.
    EXPECT_EQ(log, (std::vector<std::string>{"schedule:5", "drop:5"}));
}

TEST_F(SchedulerTest, UiWorkPostedFromAnotherThreadRunsOnceInOrderOnTheDrainingThread) {
    std::vector<int> order;
    std::vector<std::thread::id> ranOn;
    // The closures capture i by value, so each one records the index it was posted with.
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            scheduler->performInUiThread([&order, &ranOn, i] { order.push_back(i); ranOn.push_back(std::this_thread::get_id()); });
    });
    poster.join();
    // Posting only queues work; nothing runs until runPendingUiWork drains it.
    EXPECT_TRUE(order.empty());
    // Work posted while draining waits for the next frame.
    scheduler->performInUiThread([&] { scheduler->performInUiThread([&] { order.push_back(99); }); });
    // The count is 4: the three posted closures plus the outer one. The inner closure posted
    // during the drain is left for the next call.
    EXPECT_EQ(scheduler->runPendingUiWork(), 4u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // Work posted from the other thread runs on the thread that drains it.
    for (auto id : ranOn) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(scheduler->runPendingUiWork(), 1u);
    EXPECT_EQ(order.back(), 99);
    // An empty queue runs nothing and returns 0.
    EXPECT_EQ(scheduler->runPendingUiWork(), 0u);
}

}  // namespace
}  // namespace sg2d::test
