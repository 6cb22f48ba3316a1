// The main loop on a clock the test drives: tick spacing per animation interval, late frames, interval
// changes, and an end that destroys the caller from inside its own tick.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "SGApplication.h"
#include "SGDirectorCaller.h"
#include "SGEventPump.h"

namespace sg2d {
namespace {

// Time moves only when the loop waits (to the deadline) or a tick takes time (workPerTick).
class SteppedClock : public SGLoopClock {
public:
    double now() override { return t; }
    void waitUntil(double deadline, const std::function<void()>& pump) override {
        waits += 1;
        if (pump) pump();
        if (deadline > t) t = deadline;
    }
    double t = 100.0;
    int waits = 0;
};

class DirectorCallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        caller = SGDirectorCaller::sharedDirectorCaller();
        auto owned = std::make_unique<SteppedClock>();
        clock = owned.get();
        caller->setClock(std::move(owned));
        caller->setPump([this] { pumps += 1; });
    }
    void TearDown() override { SGDirectorCaller::destroy(); }

    // Runs the loop until `ticks` ticks happened; each tick may take `work` seconds of clock time.
    std::vector<double> run(int ticks, double work = 0.0) {
        std::vector<double> at;
        caller->setTick([&] {
            at.push_back(clock->t);
            clock->t += work;
            if (static_cast<int>(at.size()) == ticks) caller->stop();
        });
        caller->startMainLoop();
        return at;
    }

    // Spacing of consecutive ticks in 60 Hz refreshes.
    static std::vector<double> refreshesBetween(const std::vector<double>& at) {
        std::vector<double> out;
        for (size_t i = 1; i < at.size(); ++i) out.push_back(std::round((at[i] - at[i - 1]) * 60.0 * 1000.0) / 1000.0);
        return out;
    }

    SGDirectorCaller* caller = nullptr;
    SteppedClock* clock = nullptr;
    int pumps = 0;
};

TEST_F(DirectorCallerTest, TicksEveryIntervalOfRefreshes) {
    const struct {
        double seconds;
        int interval;
    } cases[] = {{1.0 / 60.0, 1}, {1.0 / 30.0, 2}, {1.0 / 45.0, 1}, {1.0 / 20.0, 3}, {0.001, 1}, {0.0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        caller->setAnimationInterval(c.seconds);
        EXPECT_EQ(caller->getInterval(), c.interval);
        const double start = clock->t;
        const auto at = run(6);
        ASSERT_EQ(at.size(), 6u);
        EXPECT_NEAR(at[0] - start, c.interval / 60.0, 1e-9) << "the first tick comes one period after the start";
        EXPECT_EQ(refreshesBetween(at), std::vector<double>(5, c.interval));
    }
}

TEST_F(DirectorCallerTest, WaitsOncePerTickAndPumpsEventsWhileWaiting) {
    caller->setAnimationInterval(1.0 / 30.0);
    run(10);
    EXPECT_EQ(clock->waits, 10) << "one wait per tick: no spinning between ticks";
    EXPECT_GE(pumps, 10);
}

TEST_F(DirectorCallerTest, ALateTickSkipsTheRefreshesItMissed) {
    caller->setAnimationInterval(1.0 / 60.0);
    // Each tick takes 2.5 refreshes: the next one is the first grid refresh after it, never a burst.
    const auto at = run(5, 2.5 / 60.0);
    EXPECT_EQ(refreshesBetween(at), std::vector<double>(4, 3.0));
}

TEST_F(DirectorCallerTest, ANewIntervalDuringATickStartsANewGrid) {
    caller->setAnimationInterval(1.0 / 60.0);
    std::vector<double> at;
    caller->setTick([&] {
        at.push_back(clock->t);
        if (at.size() == 2) caller->setAnimationInterval(1.0 / 15.0);  // the director pausing, say
        if (at.size() == 4) caller->stop();
    });
    caller->startMainLoop();
    EXPECT_EQ(refreshesBetween(at), (std::vector<double>{1, 4, 4}));
}

TEST_F(DirectorCallerTest, DestroyFromInsideATickEndsTheLoopFirst) {
    int ticks = 0;
    caller->setTick([&] {
        ticks += 1;
        SGDirectorCaller::destroy();  // what the director's end does through the view
    });
    caller->startMainLoop();  // must return, and the caller is gone only now
    EXPECT_EQ(ticks, 1);
    // A fresh caller for TearDown: the old one was freed by its loop.
    SGDirectorCaller* again = SGDirectorCaller::sharedDirectorCaller();
    EXPECT_FALSE(again->isLooping());
    EXPECT_EQ(again->getInterval(), 1);
}

TEST(MonotonicLoopClock, NeverWakesBeforeTheDeadline) {
    auto clock = sgMakeMonotonicLoopClock();
    for (double wait : {0.0, 0.0004, 0.003, 0.012}) {
        const double deadline = clock->now() + wait;
        int pumps = 0;
        clock->waitUntil(deadline, [&] { pumps += 1; });
        EXPECT_GE(clock->now(), deadline);
        EXPECT_GE(pumps, 1);
    }
}

TEST(DirectorCallerRealClock, AQuitEventEndsTheLoop) {
    // The real clock and the real pump: a quit pushed into SDL's queue during a tick ends the loop at its
    // next wait, and the application's observers hear that it terminates.
    SGDirectorCaller* caller = SGDirectorCaller::sharedDirectorCaller();
    caller->setInterval(1);
    std::vector<SGAppEvent> seen;
    const int id = SGApplication::addEventObserver([&](SGAppEvent e) { seen.push_back(e); });
    int ticks = 0;
    caller->setTick([&] {
        ticks += 1;
        if (ticks == 2) {
            ASSERT_TRUE(sg_event_injection::pushQuit());
        }
        if (ticks > 10) caller->stop();  // only if the quit went missing
    });
    caller->startMainLoop();
    SGApplication::removeEventObserver(id);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(seen, std::vector<SGAppEvent>{SGAppEvent::WillTerminate});
    SGDirectorCaller::destroy();
}

}  // namespace
}  // namespace sg2d
