// The control base: registration and delivery of target-action pairs, also while targets change them.
#include <gtest/gtest.h>

#include <functional>

#include "SGArray.h"
#include "SGControl.h"
#include "SGTouch.h"
#include "control_test_support.h"

namespace sg2d::extension::test {
namespace {

using ControlBaseTest = ControlTest;

unsigned int registrations(SGControl* control) {
    // Counts the pairs on each single event bit below kControlEventTotalNumber, so one pair
    // registered for two events counts twice.
    unsigned int total = 0;
    for (int i = 0; i < kControlEventTotalNumber; ++i) total += control->getEventInvocations(1u << i)->count();
    return total;
}

TEST_F(ControlBaseTest, RegistrationAndDeliveryFollowTheMask) {
    struct Case {
        const char* name;
        std::function<void(SGControl*, EventLog*, EventLog*)> setup;
        unsigned int registered;
        ControlEvent sent;
        const char* delivered;
    };
    const ControlSelector on = sgcontrol_selector(EventLog::onEvent);
    // The cases show that bits outside the event range are ignored, and that 33 is 1 plus 32,
    // which makes two pairs. Delivery runs by ascending event bit, not by order of registration.
    // Duplicates are kept and a removal drops every match. A null target or action in a removal
    // matches everything. A pair added with a null action is registered but calls nothing.
    const Case cases[] = {
        {"mask 0", [&](SGControl* c, EventLog* a, EventLog*) { c->addTargetAction(a, on, 0); }, 0, 0x1FF, ""},
        {"only bits above 256", [&](SGControl* c, EventLog* a, EventLog*) { c->addTargetAction(a, on, 0x200 | 0x400); },
         0, 0xFFFFFFFF, ""},
        {"33 is two pairs", [&](SGControl* c, EventLog* a, EventLog*) { c->addTargetAction(a, on, 33); }, 2, 0x1FF,
         "a:1,a:32"},
        {"257 in ascending order",
         [&](SGControl* c, EventLog* a, EventLog* b) {
             c->addTargetAction(b, on, 256);
             c->addTargetAction(a, on, 1);
         },
         2, 257, "a:1,b:256"},
        {"duplicates are called twice",
         [&](SGControl* c, EventLog* a, EventLog* b) {
             c->addTargetAction(a, on, 1);
             c->addTargetAction(a, on, 1);
             c->addTargetAction(b, on, 1);
         },
         3, 1, "a:1,a:1,b:1"},
        {"removing the pair removes both duplicates",
         [&](SGControl* c, EventLog* a, EventLog* b) {
             c->addTargetAction(a, on, 1);
             c->addTargetAction(a, on, 1);
             c->addTargetAction(b, on, 1);
             c->removeTargetAction(a, on, 1);
         },
         1, 1, "b:1"},
        {"removal by target only",
         [&](SGControl* c, EventLog* a, EventLog* b) {
             c->addTargetAction(a, on, 1 | 256);
             c->addTargetAction(b, on, 1 | 256);
             c->removeTargetAction(a, nullptr, 0x1FF);
         },
         2, 0x1FF, "b:1,b:256"},
        {"removal with neither target nor action empties the events",
         [&](SGControl* c, EventLog* a, EventLog* b) {
             c->addTargetAction(a, on, 1 | 2);
             c->addTargetAction(b, on, 2);
             c->removeTargetAction(nullptr, nullptr, 2);
         },
         1, 0x1FF, "a:1"},
        {"a null action does nothing", [&](SGControl* c, EventLog* a, EventLog*) { c->addTargetAction(a, nullptr, 1); },
         1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Each case starts from a new control, so registrations from one case cannot leak into the
        // next.
        SGControl* control = SGControl::create();
        ASSERT_NE(control, nullptr);
        c.setup(control, target("a"), target("b"));
        EXPECT_EQ(registrations(control), c.registered);
        control->sendActionsForEvents(c.sent);
        EXPECT_EQ(joined(log), c.delivered);
    }
}

// A control that notes its end.
class Watched : public SGControl {
public:
    explicit Watched(bool* gone) : m_gone(gone) {}
    // Setting the flag in the destructor lets the test see exactly when the control is destroyed.
    ~Watched() override { *m_gone = true; }

private:
    bool* m_gone;
};

TEST_F(ControlBaseTest, DeliverySurvivesTargetsChangingThePairs) {
    const ControlSelector on = sgcontrol_selector(EventLog::onEvent);
    SGControl* control = SGControl::create();
    ASSERT_NE(control, nullptr);
    EventLog* a = target("a");
    EventLog* b = target("b");
    EventLog* c = target("c");

    // a removes itself and c; everyone registered when the event fired is still called this once.
    a->hook = [&](ControlEvent) {
        control->removeTargetAction(a, on, 1);
        control->removeTargetAction(c, on, 1);
    };
    control->addTargetAction(a, on, 1);
    control->addTargetAction(b, on, 1);
    control->addTargetAction(c, on, 1);
    control->sendActionsForEvents(1);
    EXPECT_EQ(joined(log), "a:1,b:1,c:1");
    log.clear();
    control->sendActionsForEvents(1);
    EXPECT_EQ(joined(log), "b:1");

    // b adds a pair while called: it takes part from the next delivery on.
    log.clear();
    bool added = false;
    b->hook = [&](ControlEvent) {
        // The flag makes b add c only on its first call. Without it, each later delivery would add
        // one more pair for c.
        if (added) return;
        added = true;
        control->addTargetAction(c, on, 1);
    };
    control->sendActionsForEvents(1);
    EXPECT_EQ(joined(log), "b:1");
    log.clear();
    control->sendActionsForEvents(1);
    EXPECT_EQ(joined(log), "b:1,c:1");
}

TEST_F(ControlBaseTest, DeliverySurvivesTheLastReferenceGoing) {
    const ControlSelector on = sgcontrol_selector(EventLog::onEvent);
    bool gone = false;
    // The control is created with new so the test holds its only reference, which a's hook then
    // releases.
    auto* control = new Watched(&gone);
    ASSERT_TRUE(control->init());
    EventLog* a = target("a");
    EventLog* b = target("b");
    a->hook = [&](ControlEvent event) {
        if (event == 1) control->release();
    };
    control->addTargetAction(a, on, 1 | 256);
    control->addTargetAction(b, on, 1 | 256);
    // Releasing in the middle of event 1 must not stop delivery. b still gets 1, and both get 256,
    // before the control is destroyed.
    control->sendActionsForEvents(1 | 256);
    EXPECT_EQ(joined(log), "a:1,b:1,a:256,b:256");
    EXPECT_TRUE(gone) << "the control goes once delivery is over";
    EXPECT_EQ(b->lastSender, static_cast<SGObject*>(control));
}

TEST_F(ControlBaseTest, StateFollowsEnabledAndTouchInsideIncludesTheEdge) {
    SGControl* control = SGControl::create();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->getState(), kControlStateNormal);
    control->setHighlighted(true);
    // Disabled outranks highlighted, and enabling again gives Normal.
    control->setEnabled(false);
    EXPECT_EQ(control->getState(), kControlStateDisabled);
    control->setEnabled(true);
    EXPECT_EQ(control->getState(), kControlStateNormal);

    control->setIgnoreAnchorPointForPosition(false);
    // With a zero anchor at (10, 10) and size 40 x 20, the control covers x 10..50 and y 10..30.
    control->setAnchorPoint(SGPointZero);
    control->setContentSize(SGSize(40, 20));
    control->setPosition(SGPoint(10, 10));
    scene->addChild(control);
    auto* t = new SGTouch();
    // Touch coordinates count y from the top, so 160 - 30 maps to y 30 here. The corner at (50,
    // 30) counts as inside, while half a point to the right does not.
    t->setTouchInfo(1, 50, 160 - 30);  // (50, 30) in GL points: the top-right corner
    EXPECT_TRUE(control->isTouchInside(t));
    t->setTouchInfo(1, 50.5f, 160 - 30);
    EXPECT_FALSE(control->isTouchInside(t));
    t->release();
}

}  // namespace
}  // namespace sg2d::extension::test
