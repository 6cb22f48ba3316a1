// The colour picker over the generated sheet: markers for a colour, touches on the ring and the square, and
// a picker without its sheet.
#include <gtest/gtest.h>

#include <cmath>

#include "SGControlColourPicker.h"
#include "SGFileUtils.h"
#include "SGSprite.h"
#include "SGSpriteFrame.h"
#include "control_test_support.h"

namespace sg2d::extension::test {
namespace {

class ColourPickerTest : public ControlTest {
protected:
    // The file lookups are reset and pointed at the bundle directory before the base set-up, so
    // the picker's sheet is found there during every test.
    void SetUp() override {
        SGFileUtils::purgeFileUtils();
        SGFileUtilsLinux::setBundlePath(CORVANE_BUNDLE_DIR);
        ControlTest::SetUp();
    }
    // The picker's node space starts at (120, 80) of the scene.
    SGControlColourPicker* picker() {
        SGControlColourPicker* p = SGControlColourPicker::create();
        EXPECT_NE(p, nullptr);
        if (p == nullptr) return nullptr;
        p->setPosition(SGPoint(120, 80));
        scene->addChild(p);
        // The picker itself, its hue ring and its saturation and brightness square each log under
        // their own name for all nine event bits.
        p->addTargetAction(target("picker"), sgcontrol_selector(EventLog::onEvent), 0x1FF);
        p->getHuePicker()->addTargetAction(target("hue"), sgcontrol_selector(EventLog::onEvent), 0x1FF);
        p->getSaturationBrightnessPicker()->addTargetAction(target("square"), sgcontrol_selector(EventLog::onEvent),
                                                            0x1FF);
        return p;
    }
};

TEST_F(ColourPickerTest, GeneratedSheetHasEveryFrame) {
    SGSpriteFrameCache* cache = SGSpriteFrameCache::sharedSpriteFrameCache();
    // Loading the sheet list must register all six frames the pickers need, each with a real size
    // and a texture.
    cache->addSpriteFramesWithFile(kColourPickerSheetList);
    for (const char* name : {"menuColourPanelBackground.png", "huePickerBackground.png", "colourPicker.png",
                             "colourPickerBackground.png", "colourPickerOverlay.png", "colourPickerShadow.png"}) {
        SCOPED_TRACE(name);
        SGSpriteFrame* frame = cache->spriteFrameByName(name);
        ASSERT_NE(frame, nullptr);
        EXPECT_GT(frame->getRect().size.width, 0.f);
        EXPECT_NE(frame->getTexture(), nullptr);
    }
}

TEST_F(ColourPickerTest, SetColourPlacesTheMarkersAndSendsNothing) {
    SGControlColourPicker* p = picker();
    ASSERT_NE(p, nullptr);
    // setColor moves the markers without sending any event, so the log stays empty.
    p->setColor(Color3B(255, 0, 0));
    EXPECT_EQ(joined(log), "");
    SGControlHuePicker* hue = p->getHuePicker();
    EXPECT_FLOAT_EQ(hue->getHue(), 0.f);
    const SGSize ring = hue->getBackground()->getBoundingBox().size;
    const SGPoint centre(hue->getStartPos().x + ring.width / 2, hue->getStartPos().y + ring.height / 2);
    // Hue 0 puts the ring's marker on the left, 15 units inside the ring's outer edge and level
    // with its centre.
    EXPECT_NEAR(hue->getSlider()->getPositionX(), centre.x - (ring.width / 2 - 15), 1e-3);
    EXPECT_NEAR(hue->getSlider()->getPositionY(), centre.y, 1e-3);

    SGControlSaturationBrightnessPicker* square = p->getSaturationBrightnessPicker();
    const SGPoint start = square->getStartPos();
    // Pure red has saturation and brightness 1. That puts the square's marker at the box's left
    // edge and top, and the square takes the hue's own colour.
    EXPECT_NEAR(square->getSlider()->getPositionX(), start.x + square->getBoxPos(), 1e-3);
    EXPECT_NEAR(square->getSlider()->getPositionY(), start.y + square->getBoxPos() + square->getBoxSize(), 1e-3);
    EXPECT_TRUE(square->getBackground()->getColor() == Color3B(255, 0, 0));

    // A grey has no hue: the marker goes to hue 0, nothing becomes NaN.
    p->setColor(Color3B(128, 128, 128));
    // A grey has no saturation, so its hue comes out as 0 and the square keeps red. The picker
    // still reports the grey it was given.
    EXPECT_FLOAT_EQ(hue->getHue(), 0.f);
    EXPECT_TRUE(std::isfinite(hue->getSlider()->getPositionX()) && std::isfinite(hue->getSlider()->getPositionY()));
    EXPECT_TRUE(square->getBackground()->getColor() == Color3B(255, 0, 0));
    EXPECT_TRUE(p->getColor() == Color3B(128, 128, 128));
}

TEST_F(ColourPickerTest, RingTouchesAreClaimedBetweenTheRadii) {
    SGControlColourPicker* p = picker();
    ASSERT_NE(p, nullptr);
    // Distances from the ring's touch centre (-10, 0) of the picker's space.
    struct Case {
        float distance;
        bool claimed;
    };
    // Each touch lies on the horizontal line through the ring's touch centre, at the given
    // distance to the right. The ring claims a distance from 60 up to but not including 80,
    // sending 256 to both the picker and the ring.
    for (const Case& c : {Case{59, false}, Case{60, true}, Case{79, true}, Case{80, false}}) {
        SCOPED_TRACE(c.distance);
        log.clear();
        down(120 - 10 + c.distance, 80);
        up(120 - 10 + c.distance, 80);
        EXPECT_EQ(joined(log), c.claimed ? "picker:256,hue:256" : "");
    }
    // A touch to the right of the ring's centre is hue 180 (hue 0 sits at the left).
    EXPECT_NEAR(p->getHuePicker()->getHue(), 180.f, 1.f);
    EXPECT_TRUE(p->getColor() == Color3B(0, 0, 0)) << "saturation and value are still 0";
}

TEST_F(ColourPickerTest, SquareMarkerStaysOnItsCircle) {
    SGControlColourPicker* p = picker();
    ASSERT_NE(p, nullptr);
    SGControlSaturationBrightnessPicker* square = p->getSaturationBrightnessPicker();
    const float radius = square->getBackground()->getBoundingBox().size.width / 2;
    const SGPoint centre(square->getStartPos().x + radius, square->getStartPos().y + radius);
    // A touch at the square's centre is claimed and sends 256 to the picker and the square.
    down(120 + centre.x, 80 + centre.y);
    EXPECT_EQ(joined(log), "picker:256,square:256");
    // The moves go inside, far above, and far to the lower left. Each time the marker must stay
    // within the circle's radius of its centre, with saturation and brightness between 0 and 1.
    for (const SGPoint& to : {SGPoint(radius - 1, 0), SGPoint(0, radius + 30), SGPoint(-3 * radius, -radius)}) {
        move(120 + centre.x + to.x, 80 + centre.y + to.y);
        const SGPoint marker = square->getSlider()->getPosition();
        EXPECT_LE(std::hypot(marker.x - centre.x, marker.y - centre.y), radius + 1e-3);
        EXPECT_GE(square->getSaturation(), 0.f);
        EXPECT_LE(square->getSaturation(), 1.f);
        EXPECT_GE(square->getBrightness(), 0.f);
        EXPECT_LE(square->getBrightness(), 1.f);
    }
    up(120 + centre.x, 80 + centre.y);
    // Right of the box: saturation at its edge.
    EXPECT_NEAR(square->getSaturation(), 1.f / square->getBoxSize(), 1e-4);

    // The square keeps its sprites after the picker is gone.
    square->retain();
    p->removeFromParent();
    frame(0);
    EXPECT_TRUE(square->checkSliderPosition(centre));
    EXPECT_NEAR(square->getSlider()->getPositionX(), centre.x, 1e-4);
    square->release();
}

TEST_F(ColourPickerTest, MissingSheetMakesNoPicker) {
    SGFileUtils::purgeFileUtils();
    SGFileUtilsLinux::setBundlePath("/nonexistent-bundle");
    // Purging the frame cache removes the frames loaded by earlier tests, so only the missing
    // bundle decides the result.
    SGSpriteFrameCache::purgeSharedSpriteFrameCache();
    EXPECT_EQ(SGControlColourPicker::create(), nullptr);
    SGFileUtils::purgeFileUtils();
    SGFileUtilsLinux::setBundlePath(CORVANE_BUNDLE_DIR);
    // The sheet without one of its frames: the pickers' init fails too.
    SGSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kColourPickerSheetList);
    // With one frame gone from an otherwise loaded sheet, the saturation and brightness picker
    // refuses to build.
    SGSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrameByName("colourPickerShadow.png");
    EXPECT_EQ(SGControlSaturationBrightnessPicker::create(SGNode::create(), SGPointZero), nullptr);
}

}  // namespace
}  // namespace sg2d::extension::test
