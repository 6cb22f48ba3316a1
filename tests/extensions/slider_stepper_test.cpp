// Slider values from touches and bounds; the stepper's auto-repeat under director time, wrapping and
// cancelled touches.
#include <gtest/gtest.h>

#include <cmath>

#include "SGControlSlider.h"
#include "SGControlStepper.h"
#include "SGLabelTTF.h"
#include "control_test_support.h"

namespace sg2d::extension::test {
namespace {

// Fixture whose helper builds the slider each test drags, with touches given in world points
// through the shared control-test support.
class SliderTest : public ControlTest {
protected:
    // Track 200 wide centred at (120, 80): local x 0..200 is world x 20..220.
    SGControlSlider* slider() {
        // The two 200 x 10 blocks give the 200-point content width the first test checks, and the
        // 20 x 20 block is the thumb whose half-width of 10 widens the touch area.
        SGControlSlider* s = SGControlSlider::create(block(200, 10), block(200, 10), block(20, 20));
        EXPECT_NE(s, nullptr);
        // The helper cannot use ASSERT_* because it returns a pointer, so it records the failure
        // and returns null, and each test stops on its own ASSERT_NE.
        if (s == nullptr) return nullptr;
        s->setPosition(SGPoint(120, 80));
        scene->addChild(s);
        // Events reach the log as "s:" followed by the event's number, which is what joined(log)
        // is compared against.
        s->addTargetAction(target("s"), sgcontrol_selector(EventLog::onEvent), 0x1FF);
        return s;
    }
};

TEST_F(SliderTest, TouchPositionGivesTheValue) {
    SGControlSlider* s = slider();
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->getContentSize().width, 200.f);
    struct Case {
        float localX;
        float value;
    };
    // The value is localX / 200 clamped to 0..1, so 50 gives 0.25, -30 gives 0 and 260 gives 1.
    // The cases jump between the ends so that every move changes the value.
    const Case cases[] = {{50, 0.25f}, {-30, 0.f}, {260, 1.f}, {200, 1.f}, {100, 0.5f}, {0, 0.f}};
    // The touch begins at mid-track (local 100), so each following move is a drag of a slider that
    // is already selected.
    down(20 + 100, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localX);
        move(20 + c.localX, 80);
        EXPECT_FLOAT_EQ(s->getValue(), c.value);
        // Both the thumb x and the progress width are value × 200, so a value of 0.25 gives 50.
        EXPECT_FLOAT_EQ(s->getThumbSprite()->getPositionX(), c.value * 200.f);
        EXPECT_FLOAT_EQ(s->getProgressSprite()->getContentSize().width, c.value * 200.f);
    }
    up(20, 80);
    EXPECT_FALSE(s->isSelected());

    // The allowed bounds limit touches only.
    s->setMinimumAllowedValue(0.2f);
    s->setMaximumAllowedValue(0.7f);
    // Local 10 would give 0.05 and local 180 would give 0.9, so they clamp to 0.2 and 0.7.
    const Case allowed[] = {{10, 0.2f}, {100, 0.5f}, {180, 0.7f}, {260, 0.7f}, {-30, 0.2f}};
    down(20 + 100, 80);
    for (const Case& c : allowed) {
        SCOPED_TRACE(c.localX);
        move(20 + c.localX, 80);
        EXPECT_FLOAT_EQ(s->getValue(), c.value);
    }
    up(20 + 10, 80);
    // 0.1 lies below the allowed minimum of 0.2 and is still kept, because setValue does not apply
    // the allowed bounds.
    s->setValue(0.1f);
    EXPECT_FLOAT_EQ(s->getValue(), 0.1f);
    s->setValue(0.9f);
    EXPECT_FLOAT_EQ(s->getValue(), 0.9f);

    // A touch outside the track widened by half a thumb is not taken.
    log.clear();
    // Local x -11 is one point past the 10-point half-thumb margin, so neither the down nor the up
    // produces an event.
    down(20 - 11, 80);
    up(20 - 11, 80);
    EXPECT_EQ(joined(log), "");
}

TEST_F(SliderTest, BoundsMoveEachOtherAndTheValue) {
    SGControlSlider* s = slider();
    ASSERT_NE(s, nullptr);
    log.clear();
    // A minimum of 5 lies above the old maximum, so the maximum is pushed to 5 + 1 = 6 and the
    // value is lifted to 5, which logs one event.
    s->setMinimumValue(5);
    EXPECT_FLOAT_EQ(s->getMaximumValue(), 6.f);
    EXPECT_FLOAT_EQ(s->getValue(), 5.f);
    EXPECT_EQ(joined(log), "s:256");
    // A maximum of 2 lies below the minimum of 5, so the minimum is pulled to 2 - 1 = 1 and the
    // value of 5 is lowered to 2.
    s->setMaximumValue(2);
    EXPECT_FLOAT_EQ(s->getMinimumValue(), 1.f);
    EXPECT_FLOAT_EQ(s->getValue(), 2.f);
    log.clear();
    s->setValue(2);
    EXPECT_EQ(joined(log), "s:256") << "the same value is sent again";
}

TEST_F(SliderTest, CancelEndsTheDragAndFailedInitGivesNothing) {
    SGControlSlider* s = slider();
    ASSERT_NE(s, nullptr);
    down(120, 80);
    EXPECT_TRUE(s->isSelected());
    // While selected, the thumb is tinted grey (166, 166, 166). The cancel restores white and
    // keeps the value of 0.5 set by the down at local 100.
    EXPECT_TRUE(s->getThumbSprite()->getColor() == Color3B(166, 166, 166));
    cancel(120, 80);
    EXPECT_FALSE(s->isSelected());
    EXPECT_TRUE(s->getThumbSprite()->getColor() == sgWHITE);
    EXPECT_FLOAT_EQ(s->getValue(), 0.5f);
    s->setEnabled(false);
    EXPECT_EQ(s->getThumbSprite()->getOpacity(), 128);

    // A null first block makes create return null, and files that cannot be loaded do the same.
    EXPECT_EQ(SGControlSlider::create(nullptr, block(4, 4), block(4, 4)), nullptr);
    EXPECT_EQ(SGControlSlider::createFromFiles("missing.png", "missing.png", "missing.png"), nullptr);
}

class StepperTest : public ControlTest {
protected:
    // Minus at world x 100..140, plus at 140..180, y 60..90.
    SGControlStepper* stepper() {
        // The two 40 x 30 blocks sit side by side, which gives the 80-point width checked later.
        SGControlStepper* s = SGControlStepper::create(block(40, 30), block(40, 30));
        EXPECT_NE(s, nullptr);
        if (s == nullptr) return nullptr;
        // With a zero anchor, (100, 60) is the lower-left corner, and that yields the world ranges
        // stated above.
        s->setAnchorPoint(SGPointZero);
        s->setPosition(SGPoint(100, 60));
        scene->addChild(s);
        EventLog* t = target("v");
        // Each event records its time relative to start, so the tests can compare when events fire
        // against the repeat schedule.
        t->hook = [this](ControlEvent) { times.push_back(now - start); };
        s->addTargetAction(t, sgcontrol_selector(EventLog::onEvent), 0x1FF);
        return s;
    }
    // The clock advances in 25 ms frames until it reaches the end time. The 1e-9 slack absorbs
    // summing error, so a run of 2.3 s does not take an extra frame.
    void runFor(double seconds) {
        const double end = now + seconds;
        while (now < end - 1e-9) frame(0.025);
    }
    std::vector<double> times;
    double start = 0;
};

TEST_F(StepperTest, HeldPlusRepeatsOnTheSchedule) {
    SGControlStepper* s = stepper();
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->getContentSize().width, 80.f);
    start = now;
    down(160, 75);
    runFor(2.3);
    up(160, 75);
    // A press sends nothing. Steps repeat every 0.45 s while held (five of them by 2.25 s), and
    // the release at 2.3 s steps once more, giving six events and a value of 6. The tolerance of
    // 0.03 covers the 25 ms frame size.
    const double expected[] = {0.45, 0.9, 1.35, 1.8, 2.25, 2.3};
    ASSERT_EQ(times.size(), std::size(expected));
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected[i], 0.03) << i;
    EXPECT_EQ(s->getValue(), 6.0);
    // Held on, the repeat runs every tick; stopped, it stays stopped.
    runFor(1.0);
    EXPECT_EQ(times.size(), std::size(expected));
}

TEST_F(StepperTest, WrapsAndClampsAtTheEnds) {
    SGControlStepper* s = stepper();
    ASSERT_NE(s, nullptr);
    s->setValue(100);
    // At 100 the plus label shows its disabled colour, so a press there selects no part.
    EXPECT_TRUE(s->getPlusLabel()->getColor() == SGControlStepper::kLabelDisabled);
    down(160, 75);
    EXPECT_EQ(s->getTouchedPart(), SGControlStepper::kPartNone);
    times.clear();
    // The release still sends one event, even though the value stays at 100.
    up(160, 75);
    EXPECT_EQ(s->getValue(), 100.0);
    EXPECT_EQ(times.size(), 1u) << "the clamped release still sends";

    // With wrapping on, plus at 100 goes to 0, and minus at 0 (world x 120) goes back to 100.
    s->setWraps(true);
    down(160, 75);
    up(160, 75);
    EXPECT_EQ(s->getValue(), 0.0);
    down(120, 75);
    up(120, 75);
    EXPECT_EQ(s->getValue(), 100.0);
}

TEST_F(StepperTest, CancelledTouchStopsTheRepeat) {
    SGControlStepper* s = stepper();
    ASSERT_NE(s, nullptr);
    start = now;
    down(160, 75);
    runFor(0.5);
    // Half a second held allows only the first repeat at 0.45 s, so the value is 1.
    EXPECT_EQ(s->getValue(), 1.0);
    // A cancel, unlike a release, adds no step and no event, and it clears the touched part.
    cancel(160, 75);
    runFor(2.0);
    EXPECT_EQ(s->getValue(), 1.0) << "no step after the cancel, and none for it";
    EXPECT_EQ(times.size(), 1u);
    EXPECT_EQ(s->getTouchedPart(), SGControlStepper::kPartNone);
}

}  // namespace
}  // namespace sg2d::extension::test
