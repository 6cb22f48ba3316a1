// The switch drawn through its mask on the GL target, its taps, drags and tween; the potentiometer's turns.
#include <gtest/gtest.h>

#include <cmath>

#include "SGControlPotentiometer.h"
#include "SGControlSwitch.h"
#include "SGProgressTimer.h"
#include "control_test_support.h"

namespace sg2d::extension::test {
namespace {

using sg2d::test::Pixel;
using sg2d::test::pixelNear;

// The on strip is opaque green, the off strip opaque red and the thumb opaque blue, so each pixel
// check can tell which part is showing.
constexpr Pixel kOn{0, 255, 0, 255};
constexpr Pixel kOff{255, 0, 0, 255};
constexpr Pixel kThumb{0, 0, 255, 255};

class SwitchTest : public ControlTest {
protected:
    // Builds a sprite of one colour, w x h pixels, from a generated texture.
    SGSprite* filled(int w, int h, Pixel colour) {
        return SGSprite::createWithTexture(sg2d::test::makeTexture(w, h, [colour](int, int) { return colour; }));
    }
    // A 60 x 30 switch centred at (120, 80): x 90..150, y 65..95; the mask's 4 x 4 corners are clear.
    SGControlSwitch* makeSwitch() {
        // Every mask pixel is white and only its alpha changes: it is zero in the corners, so the
        // mask decides what is covered while the strip keeps its own colours.
        SGSprite* mask = SGSprite::createWithTexture(sg2d::test::makeTexture(60, 30, [](int x, int y) {
            const bool corner = (x < 4 || x >= 56) && (y < 4 || y >= 26);
            return corner ? Pixel{255, 255, 255, 0} : Pixel{255, 255, 255, 255};
        }));
        // The thumb is 10 wide and full height, which is what the pixel checks find at x 5 when
        // off and at x 57 when on.
        SGControlSwitch* s = SGControlSwitch::create(mask, filled(60, 30, kOn), filled(60, 30, kOff),
                                                     filled(10, 30, kThumb));
        EXPECT_NE(s, nullptr);
        if (s == nullptr) return nullptr;
        s->setPosition(SGPoint(120, 80));
        scene->addChild(s);
        s->addTargetAction(target("s"), sgcontrol_selector(EventLog::onEvent), 0x1FF);
        return s;
    }
    // Maps a switch-local pixel to a target pixel, with the origin at the switch's lower-left
    // corner (90, 65).
    Pixel local(int x, int y) { return at(90 + x, 65 + y); }
};

TEST_F(SwitchTest, TapTogglesAndTheStripSlidesToItsEnd) {
    SGControlSwitch* s = makeSwitch();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->isOn());
    frame(0.016);
    EXPECT_TRUE(pixelNear(local(30, 15), kOn, 1));
    // at(10, 10) lies outside the switch, so a transparent corner must match the background
    // whatever colour it has.
    EXPECT_TRUE(pixelNear(local(0, 0), at(10, 10), 1)) << "the mask's corners show what lies below";

    down(120, 80);
    up(120, 80);
    EXPECT_FALSE(s->isOn());
    EXPECT_EQ(joined(log), "s:256");
    frame(0);
    // After 0.1 s of the tween, the strip sits between its on position (0) and its off position.
    frame(0.1);
    const float half = s->getSwitchSprite()->getSliderXPosition();
    EXPECT_LT(half, 0.f);
    EXPECT_GT(half, s->getSwitchSprite()->getOffPosition());
    // Another 0.1 s brings the strip exactly to its off position, so the slide ends within 0.2 s.
    frame(0.1);
    EXPECT_FLOAT_EQ(s->getSwitchSprite()->getSliderXPosition(), s->getSwitchSprite()->getOffPosition());
    EXPECT_TRUE(pixelNear(local(40, 15), kOff, 1));
    EXPECT_TRUE(pixelNear(local(5, 15), kThumb, 1)) << "the thumb at the left end";
    // The opposite corner (59, 29) is also clear, so the mask is applied over the whole strip and
    // not only near the thumb.
    EXPECT_TRUE(pixelNear(local(59, 29), at(10, 10), 1));

    down(120, 80);
    up(120, 80);
    frame(0);
    // 0.2 s after the second tap, the strip is back at x 0, which is the on position, with the
    // thumb at the right end.
    frame(0.2);
    EXPECT_TRUE(s->isOn());
    EXPECT_FLOAT_EQ(s->getSwitchSprite()->getSliderXPosition(), 0.f);
    EXPECT_TRUE(pixelNear(local(30, 15), kOn, 1)) << "the on colour left of the thumb";
    EXPECT_TRUE(pixelNear(local(57, 15), kThumb, 1));
    EXPECT_TRUE(pixelNear(local(0, 29), at(10, 10), 1));
}

TEST_F(SwitchTest, DragsStopAtTheEndsAndTheReleaseSideDecides) {
    SGControlSwitch* s = makeSwitch();
    ASSERT_NE(s, nullptr);
    SGControlSwitchSprite* strip = s->getSwitchSprite();
    down(120, 80);
    // Moves far beyond either side clamp the strip at its on or off position rather than carrying
    // it past them.
    move(220, 80);
    EXPECT_FLOAT_EQ(strip->getSliderXPosition(), strip->getOnPosition());
    move(0, 80);
    EXPECT_FLOAT_EQ(strip->getSliderXPosition(), strip->getOffPosition());
    move(140, 80);  // right of the middle
    // The release at x 140 lies right of the centre at 120, so the switch ends on. The later
    // release at 100 lies left of it, so the switch ends off and sends one event.
    up(140, 80);
    EXPECT_TRUE(s->isOn());
    log.clear();
    down(120, 80);
    move(100, 80);
    up(100, 80);
    EXPECT_FALSE(s->isOn());
    EXPECT_EQ(joined(log), "s:256");

    log.clear();
    // Setting the state the switch already has still logs an event.
    s->setOn(false);
    EXPECT_EQ(joined(log), "s:256") << "the same state is sent again";
}

TEST_F(SwitchTest, DisabledSwitchDimsAndTakesNoTouchAndABadMaskMakesNoSwitch) {
    SGControlSwitch* s = makeSwitch();
    ASSERT_NE(s, nullptr);
    s->setEnabled(false);
    // Disabling halves the opacity to 128 and leaves the state normal. Taps then change nothing
    // and log nothing.
    EXPECT_EQ(s->getSwitchSprite()->getOpacity(), 128);
    EXPECT_EQ(s->getState(), kControlStateNormal);
    down(120, 80);
    up(120, 80);
    EXPECT_TRUE(s->isOn());
    EXPECT_EQ(joined(log), "");

    // The sprite has no texture, so create returns null. The autorelease leaves freeing the sprite
    // to the pool.
    auto* bare = new SGSprite();  // a mask without texture
    bare->autorelease();
    EXPECT_EQ(SGControlSwitch::create(bare, filled(4, 4, kOn), filled(4, 4, kOff), filled(2, 4, kThumb)), nullptr);
}

class KnobTest : public ControlTest {
protected:
    // A 100 x 100 knob centred at (120, 80).
    SGControlPotentiometer* knob() {
        // The knob is built and initialised directly with a progress timer. Until autorelease is
        // called it is owned here, so a failed init deletes it.
        auto* k = new SGControlPotentiometer();
        if (!k->initWithTrackProgressAndThumb(block(100, 100), SGProgressTimer::create(block(100, 100)),
                                              block(20, 20))) {
            delete k;
            ADD_FAILURE() << "no knob";
            return nullptr;
        }
        k->autorelease();
        k->setPosition(SGPoint(120, 80));
        scene->addChild(k);
        k->addTargetAction(target("k"), sgcontrol_selector(EventLog::onEvent), 0x1FF);
        return k;
    }
    // A point at `degrees` clockwise from 12 o'clock, 30 points from the centre.
    static SGPoint dial(float degrees) {
        // Clockwise from 12 o'clock, x uses sine and y uses cosine, so 90° gives (150, 80) and 0°
        // gives (120, 110).
        const float r = degrees * float(M_PI) / 180.f;
        return SGPoint(120 + 30 * std::sin(r), 80 + 30 * std::cos(r));
    }
    void drag(float from, float to) {
        down(dial(from).x, dial(from).y);
        move(dial(to).x, dial(to).y);
        up(dial(to).x, dial(to).y);
    }
};

TEST_F(KnobTest, TurnsChangeTheValue) {
    SGControlPotentiometer* k = knob();
    ASSERT_NE(k, nullptr);
    k->setValue(0.5f);
    // A quarter turn adds 90 / 360 = 0.25 to 0.5, giving 0.75. The progress is 75 percent and the
    // thumb rotation is 0.75 × 360 = 270.
    drag(0, 90);
    EXPECT_NEAR(k->getValue(), 0.75f, 1e-4);
    EXPECT_NEAR(k->getProgressTimer()->getPercentage(), 75.f, 1e-2);
    EXPECT_NEAR(k->getThumbSprite()->getRotation(), 270.f, 1e-2);
    // The turn from 350° to 10° is counted as +20°, not -340°.
    drag(350, 10);
    EXPECT_NEAR(k->getValue(), 0.75f + 20.f / 360.f, 1e-4) << "across 12 o'clock";
    // A further +0.25 would go past 1, so the value clamps at 1. Likewise 0.1 - 0.25 clamps at 0.
    drag(0, 90);
    EXPECT_FLOAT_EQ(k->getValue(), 1.f) << "clamped at the maximum";
    k->setValue(0.1f);
    drag(90, 0);
    EXPECT_FLOAT_EQ(k->getValue(), 0.f);

    k->setMinimumValue(0.2f);
    EXPECT_FLOAT_EQ(k->getValue(), 1.f);
    k->setMaximumValue(0.8f);
    EXPECT_FLOAT_EQ(k->getValue(), 0.2f);
}

// A short turn is a short change wherever it crosses the dial, in either direction.
TEST_F(KnobTest, ShortTurnsAcrossEveryHourChangeTheValueByTheirAngle) {
    SGControlPotentiometer* k = knob();
    ASSERT_NE(k, nullptr);
    struct Case {
        const char* name;
        float from, to, change;
    };
    // Each pair spans 20° across one hour mark in both directions, which checks that the angle
    // wraps correctly all round the dial.
    const Case cases[] = {
        {"clockwise across 12", 350, 10, 20},  {"counter-clockwise across 12", 10, 350, -20},
        {"clockwise across 3", 80, 100, 20},   {"counter-clockwise across 3", 100, 80, -20},
        {"clockwise across 6", 170, 190, 20},  {"counter-clockwise across 6", 190, 170, -20},
        {"clockwise across 9", 260, 280, 20},  {"counter-clockwise across 9", 280, 260, -20},
    };
    for (const Case& c : cases) {
        // Resetting to 0.5 before each case keeps every ±20/360 change clear of the clamps.
        k->setValue(0.5f);
        drag(c.from, c.to);
        EXPECT_NEAR(k->getValue(), 0.5f + c.change / 360.f, 1e-4) << c.name;
    }
}

TEST_F(KnobTest, FarTouchesAreFreeAndACancelEndsTheTurn) {
    SGControlPotentiometer* k = knob();
    ASSERT_NE(k, nullptr);
    log.clear();
    // The knob is 100 wide, so its radius is 50. A touch 51 points from the centre is ignored,
    // while one at 49 selects the knob and tints the thumb grey.
    down(120 + 51, 80);
    up(120 + 51, 80);
    EXPECT_EQ(joined(log), "");
    down(120 + 49, 80);
    EXPECT_TRUE(k->isSelected());
    EXPECT_TRUE(k->getThumbSprite()->getColor() == Color3B(166, 166, 166));
    cancel(120 + 49, 80);
    EXPECT_FALSE(k->isSelected());
    EXPECT_TRUE(k->getThumbSprite()->getColor() == sgWHITE);
    EXPECT_EQ(SGControlPotentiometer::create("missing.png", "missing.png", "missing.png"), nullptr);
}

}  // namespace
}  // namespace sg2d::extension::test
