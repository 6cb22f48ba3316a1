// The button: touches through the real dispatcher, the zoom under director time, layout and the per-state
// tables.
#include <gtest/gtest.h>

#include "SGControlButton.h"
#include "SGLabelTTF.h"
#include "SGScale9Sprite.h"
#include "SGString.h"
#include "SGTouch.h"
#include "control_test_support.h"

namespace sg2d::extension::test {
namespace {

// A title whose box is exactly 50 x 20.
SGLabelTTF* title50x20(const char* text = "OK") {
    // The fixed 50 x 20 box makes the button's size depend only on this box and the margins, not
    // on how the text measures.
    return SGLabelTTF::createWithDimensions(text, "Helvetica", SGSize(50, 20), kTextAlignmentCenter, 12);
}

class ButtonTest : public ControlTest {
protected:
    // A 66 x 24 button centred at (120, 80): x 87..153, y 68..92.
    SGControlButton* button(SGNode* parent = nullptr) {
        // A 9 x 9 grey texture serves as the whole frame of the background sprite.
        SGScale9Sprite* background = SGScale9Sprite::createWithSpriteFrame(SGSpriteFrame::createWithTexture(
            sg2d::test::makeTexture(9, 9, [](int, int) { return sg2d::test::Pixel{90, 90, 90, 255}; }),
            SGRect(0, 0, 9, 9)));
        // 66 x 24 is the 50 x 20 title plus 8 on each side across and 2 on each side down. The
        // later setMargins(10, 5) giving 70 x 30 shows that margins apply per side.
        SGControlButton* b = SGControlButton::create(title50x20(), background);
        EXPECT_NE(b, nullptr);
        if (b == nullptr) return nullptr;
        b->setPosition(SGPoint(120, 80));
        (parent != nullptr ? parent : scene)->addChild(b);
        // Mask 0x1FF registers target "b" for all nine event bits, from 1 to 256, so every event
        // the button sends appears in the log as "b:<event>".
        b->addTargetAction(target("b"), sgcontrol_selector(EventLog::onEvent), 0x1FF);
        return b;
    }
};

// Records the touches that reach a layer below the button.
class LowerLayer : public SGLayer {
public:
    // Only began is counted, which is enough to tell whether the dispatcher passed a touch down to
    // this layer.
    void onTouchesBegan(SGSet*, SGEvent*) override { began += 1; }
    int began = 0;
};

TEST_F(ButtonTest, TouchesSendTheButtonEvents) {
    SGControlButton* b = button();
    ASSERT_NE(b, nullptr);
    down(120, 80);
    EXPECT_TRUE(b->isHighlighted());
    EXPECT_EQ(b->getState(), kControlStateHighlighted);
    // (121, 81) is still inside x 87..153 and y 68..92, so the release reads as inside (32).
    up(121, 81);
    EXPECT_EQ(joined(log), "b:1,b:32");
    EXPECT_EQ(b->getState(), kControlStateNormal);

    log.clear();
    down(120, 80);
    move(125, 80);
    move(200, 80);
    move(210, 100);
    move(140, 80);
    move(141, 80);
    move(220, 20);
    up(220, 20);
    // The log reads: 1 on the press, 2 for a move that stays inside, 16 on leaving, 4 for a move
    // outside, 8 on coming back, 2 again, 16 on leaving at (220, 20), and 64 for the release
    // outside.
    EXPECT_EQ(joined(log), "b:1,b:2,b:16,b:4,b:8,b:2,b:16,b:64");

    log.clear();
    down(120, 80);
    cancel(120, 80);
    // A cancel sends 128 instead of a release event, and the button is no longer pushed.
    EXPECT_EQ(joined(log), "b:1,b:128");
    EXPECT_FALSE(b->isPushed());
}

TEST_F(ButtonTest, HiddenAncestorLetsTheTouchThrough) {
    auto* lower = new LowerLayer();
    lower->init();
    lower->autorelease();
    lower->setTouchEnabled(true);
    // Z-order -1 puts the lower layer below the button, so it only sees touches the button does
    // not claim.
    scene->addChildWithZOrder(lower, -1);
    SGNode* parent = SGNode::create();
    scene->addChild(parent);
    SGControlButton* b = button(parent);
    ASSERT_NE(b, nullptr);
    // With its parent hidden, the button claims no touch even though the point lies inside it; the
    // lower layer's count rising to 1 shows the touch went on.
    parent->setVisible(false);
    down(120, 80);
    up(120, 80);
    EXPECT_EQ(joined(log), "");
    EXPECT_EQ(lower->began, 1);
    parent->setVisible(true);
    down(120, 80);
    up(120, 80);
    EXPECT_EQ(joined(log), "b:1,b:32");
    EXPECT_EQ(lower->began, 1) << "a claimed touch is swallowed";
}

TEST_F(ButtonTest, ZoomsWhileHeldUnlessSelected) {
    SGControlButton* b = button();
    ASSERT_NE(b, nullptr);
    down(120, 80);
    // The zoom is driven by director time. The first frame starts it, and the two 0.025 s steps
    // together reach the full 1.1 after 0.05 s.
    frame(0);  // the zoom's first step
    frame(0.025);
    EXPECT_GT(b->getScale(), 1.0f);
    EXPECT_LT(b->getScale(), 1.1f);
    frame(0.025);
    EXPECT_NEAR(b->getScale(), 1.1f, 1e-5);
    up(120, 80);
    // The release runs the zoom back to 1.0 over the same 0.05 s.
    frame(0);
    frame(0.05);
    EXPECT_NEAR(b->getScale(), 1.0f, 1e-5);

    // A selected button keeps scale 1.0 while held.
    b->setSelected(true);
    down(120, 80);
    frame(0);
    frame(0.05);
    EXPECT_NEAR(b->getScale(), 1.0f, 1e-5);
    up(120, 80);
}

TEST_F(ButtonTest, LayoutFitsTheTitleAndFallsBackToNormal) {
    SGControlButton* b = button();
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->getContentSize().width, 66.f);
    EXPECT_FLOAT_EQ(b->getContentSize().height, 24.f);
    EXPECT_FLOAT_EQ(b->getBackgroundSprite()->getContentSize().width, 66.f);

    b->setMargins(10, 5);
    EXPECT_FLOAT_EQ(b->getContentSize().width, 70.f);
    EXPECT_FLOAT_EQ(b->getContentSize().height, 30.f);
    // A preferred size switches off the automatic fit of the background; setting the size back to
    // zero switches it on again.
    b->setPreferredSize(SGSize(120, 40));
    EXPECT_FALSE(b->getAdjustBackground());
    EXPECT_FLOAT_EQ(b->getContentSize().width, 120.f);
    b->setPreferredSize(SGSizeZero);
    EXPECT_TRUE(b->getAdjustBackground());

    // Only a normal title: every state shows it.
    b->setHighlighted(true);
    EXPECT_STREQ(b->getCurrentTitle()->getCString(), "OK");
    // A title set for the highlighted state replaces the fallback both in getCurrentTitle and in
    // the label that is shown.
    b->setTitleForState(SGString::create("Hold"), kControlStateHighlighted);
    EXPECT_STREQ(b->getCurrentTitle()->getCString(), "Hold");
    EXPECT_STREQ(static_cast<SGLabelTTF*>(b->getTitleLabel())->getString(), "Hold");
    b->setTitleColorForState(Color3B(255, 0, 0), kControlStateHighlighted);
    EXPECT_TRUE(b->getCurrentTitleColor() == Color3B(255, 0, 0));
    // Leaving the highlight brings back the normal title and the normal colour, which is white by
    // default.
    b->setHighlighted(false);
    EXPECT_STREQ(b->getCurrentTitle()->getCString(), "OK");
    EXPECT_TRUE(b->getCurrentTitleColor() == sgWHITE);
}

TEST_F(ButtonTest, ResettingAStatesOwnLabelOrBackgroundKeepsIt) {
    SGControlButton* b = button();
    ASSERT_NE(b, nullptr);
    SGNode* label = b->getTitleLabelForState(kControlStateNormal);
    SGScale9Sprite* background = b->getBackgroundSpriteForState(kControlStateNormal);
    ASSERT_NE(label, nullptr);
    // Passing back the label and background a state already owns must not detach or hide them;
    // each stays a child of the button, and the size stays 66.
    b->setTitleLabelForState(label, kControlStateNormal);
    b->setBackgroundSpriteForState(background, kControlStateNormal);
    EXPECT_EQ(b->getTitleLabelForState(kControlStateNormal), label);
    EXPECT_EQ(label->getParent(), b);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(background->getParent(), b);
    EXPECT_FLOAT_EQ(b->getContentSize().width, 66.f);
    frame(0);  // drawn without trouble
}

TEST_F(ButtonTest, DisabledButtonStaysDisabledAndFailedInitsGiveNothing) {
    SGControlButton* b = button();
    ASSERT_NE(b, nullptr);
    b->setEnabled(false);
    // setHighlighted must not lift the disabled state.
    b->setHighlighted(false);
    EXPECT_EQ(b->getState(), kControlStateDisabled);
    down(120, 80);
    up(120, 80);
    EXPECT_EQ(joined(log), "") << "a disabled button takes no touch";

    // A null background or a title that is a plain node instead of a label both make create return
    // null.
    EXPECT_EQ(SGControlButton::createWithBackgroundSprite(nullptr), nullptr);
    EXPECT_EQ(SGControlButton::create(SGNode::create(), SGScale9Sprite::createEmpty()), nullptr)
        << "a title must be a label";
    SGControlButton* empty = SGControlButton::createEmpty();
    ASSERT_NE(empty, nullptr);
    // An empty button still has a default normal font, "Helvetica".
    EXPECT_EQ(empty->getTitleTTFForState(kControlStateNormal), "Helvetica");
}

}  // namespace
}  // namespace sg2d::extension::test
