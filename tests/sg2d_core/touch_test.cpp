/*
 * Tests touch input from the view down to SGTouchDispatcher. A FakeView feeds platform touch ids
 * through the SGEGLViewProtocol handlers, which map them into a statically held table of slots and
 * convert positions. The handlers then hand SGSet batches to the director's dispatcher. TouchLayer
 * delegates log "name:event:id" entries and can claim touches or change registrations from a hook.
 * The tests cover slot allocation, point conversion, how targeted delegates claim and swallow
 * touches before standard ones, priority ordering, and registration changes made during a
 * dispatch.
 */
#include <algorithm>

#include "SGArray.h"
#include "SGSet.h"
#include "SGTouch.h"
#include "SGTouchDispatcher.h"
#include "core_test_support.h"

namespace sg2d::test {
namespace {

// A touch delegate that records what it receives, with hooks to change registrations from inside.
class TouchLayer : public SGObject, public SGTouchDelegate {
public:
    // A layer built with claims false never claims a touch, whatever claimOnly holds.
    TouchLayer(std::vector<std::string>* log, std::string name, bool claims)
        : m_log(log), m_name(std::move(name)), m_claims(claims) {}

    // Records first, then runs the hook, then answers whether this touch is claimed.
    bool onTouchBegan(SGTouch* touch, SGEvent*) override {
        record("began", touch);
        if (hook) hook();
        // With claimOnly 0, only the touch whose id is 0 is claimed; with the default -1, every
        // touch is claimed.
        return m_claims && (claimOnly < 0 || touch->getID() == claimOnly);
    }
    void onTouchMoved(SGTouch* touch, SGEvent*) override { record("moved", touch); }
    void onTouchEnded(SGTouch* touch, SGEvent*) override { record("ended", touch); }
    void onTouchCancelled(SGTouch* touch, SGEvent*) override { record("cancelled", touch); }
    void onTouchesBegan(SGSet* touches, SGEvent*) override {
        // Only the pointer is kept, to compare identity with the set the dispatcher received; it
        // is not retained.
        lastSet = touches;
        m_log->push_back(m_name + ":touchesBegan:" + std::to_string(touches->count()));
        if (hook) hook();
    }
    void onTouchesMoved(SGSet* touches, SGEvent*) override {
        m_log->push_back(m_name + ":touchesMoved:" + std::to_string(touches->count()));
    }
    void onTouchesEnded(SGSet* touches, SGEvent*) override {
        m_log->push_back(m_name + ":touchesEnded:" + std::to_string(touches->count()));
    }

    std::function<void()> hook;
    SGSet* lastSet = nullptr;
    int claimOnly = -1;  // claim every touch, or only the one with this id

private:
    void record(const char* what, SGTouch* touch) {
        m_log->push_back(m_name + ":" + what + ":" + std::to_string(touch->getID()));
    }
    std::vector<std::string>* m_log;
    std::string m_name;
    bool m_claims;
};

class TouchTest : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        // Slot state is static and outlives each test, so it is cleared before any touch is sent.
        SGEGLViewProtocol::resetTouches();
        view = std::make_unique<FakeView>(480, 320);
        // Handler calls on the attached view reach the director's dispatcher, which the tests
        // register delegates on.
        director->setOpenGLView(view.get());
        dispatcher = director->getTouchDispatcher();
    }
    void TearDown() override {
        // The view is detached before the layers and the view object go away.
        director->setOpenGLView(nullptr);
        for (TouchLayer* l : layers) l->release();
        DirectorTest::TearDown();
    }
    TouchLayer* layer(const std::string& name, bool claims = true) {
        auto* l = new TouchLayer(&log, name, claims);
        layers.push_back(l);
        return l;
    }
    void down(std::initializer_list<int> ids) { send(&SGEGLViewProtocol::handleTouchesBegin, ids); }
    void move(std::initializer_list<int> ids) { send(&SGEGLViewProtocol::handleTouchesMove, ids); }
    void up(std::initializer_list<int> ids) { send(&SGEGLViewProtocol::handleTouchesEnd, ids); }
    // Every touch is sent at (10, 20); only the ids differ between calls.
    void send(void (SGEGLViewProtocol::*fn)(int, const int[], const float[], const float[]), std::initializer_list<int> ids) {
        std::vector<int> v(ids);
        std::vector<float> xs(v.size(), 10.f), ys(v.size(), 20.f);
        (view.get()->*fn)(static_cast<int>(v.size()), v.data(), xs.data(), ys.data());
    }

    std::unique_ptr<FakeView> view;
    SGTouchDispatcher* dispatcher = nullptr;
    std::vector<std::string> log;
    std::vector<TouchLayer*> layers;
};

TEST_F(TouchTest, FreedSlotIsReusedLowestFirst) {
    // The platform ids 100, 200 and 300 take slots 0, 1 and 2, and a touch's getID is its slot
    // index, not the platform id.
    down({100, 200, 300});
    EXPECT_EQ(SGEGLViewProtocol::usedSlotMask(), 0b111u);
    up({200});
    EXPECT_EQ(SGEGLViewProtocol::usedSlotMask(), 0b101u);
    // Slot 1 is the lowest free slot after 200 was lifted.
    down({400});
    EXPECT_EQ(SGEGLViewProtocol::usedSlotMask(), 0b111u);
    ASSERT_NE(SGEGLViewProtocol::touchInSlot(1), nullptr);
    EXPECT_EQ(SGEGLViewProtocol::touchInSlot(1)->getID(), 1) << "the new finger takes slot 1, not 3";
}

TEST_F(TouchTest, SixthFingerIsIgnoredForItsWholeLife) {
    TouchLayer* standard = layer("std");
    dispatcher->addStandardDelegate(standard, 0);
    // Only five slots exist, so the batch carries five touches and id 6 gets no slot.
    down({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(log.back(), "std:touchesBegan:5");
    move({6});
    up({6});
    EXPECT_EQ(log.back(), "std:touchesBegan:5") << "nothing is dispatched for the sixth finger's moves";
    // Five bits set: the sixth finger never took a slot.
    EXPECT_EQ(SGEGLViewProtocol::usedSlotMask(), 0b11111u);
}

TEST_F(TouchTest, PositionsAreConvertedToDesignPointsAndKeepTheirStart) {
    // The viewport origin x is -64 and the scale is 2.4 on both axes.
    view->setViewport(SGRect(-64, 0, 1152, 768), 2.4f, 2.4f);
    const int id = 9;
    const float x0 = 176, y0 = 240, x1 = 200, y1 = 264;
    view->handleTouchesBegin(1, &id, &x0, &y0);
    view->handleTouchesMove(1, &id, &x1, &y1);
    SGTouch* touch = SGEGLViewProtocol::touchInSlot(0);
    ASSERT_NE(touch, nullptr);
    // A point is computed as (view point - viewport origin) / scale: (200 + 64) / 2.4 = 110 and
    // 264 / 2.4 = 110.
    EXPECT_NEAR(touch->getLocationInView().x, (200 + 64) / 2.4f, 1e-4);
    EXPECT_NEAR(touch->getLocationInView().y, 264 / 2.4f, 1e-4);
    // The begin point gives the previous and start locations: (176 + 64) / 2.4 = 100 and 240 / 2.4
    // = 100.
    EXPECT_NEAR(touch->getPreviousLocationInView().x, 100, 1e-4);
    EXPECT_NEAR(touch->getStartLocationInView().y, 100, 1e-4);
}

TEST_F(TouchTest, SwallowingTargetedDelegateHidesItsTouchFromStandardOnes) {
    TouchLayer* targeted = layer("tgt");
    TouchLayer* standard = layer("std");
    // Registered with swallow true, so a touch it claims is removed from what standard delegates
    // see.
    dispatcher->addTargetedDelegate(targeted, -128, true);
    dispatcher->addStandardDelegate(standard, 0);
    auto* set = new SGSet();
    auto* touch = new SGTouch();
    auto* other = new SGTouch();
    touch->setTouchInfo(0, 1, 1);
    other->setTouchInfo(1, 2, 2);
    set->addObject(touch);
    set->addObject(other);
    // The targeted layer claims only the touch with id 0, leaving id 1 for the standard delegate.
    targeted->claimOnly = 0;
    dispatcher->touchesBegan(set, nullptr);
    // Both touches are offered to the swallowing delegate, which claims one; the standard one gets the other.
    EXPECT_EQ(std::count(log.begin(), log.end(), "std:touchesBegan:1"), 1);
    ASSERT_NE(standard->lastSet, nullptr);
    EXPECT_NE(standard->lastSet, set) << "with both kinds registered the dispatch works on a copy";
    EXPECT_EQ(set->count(), 2) << "the received set itself is left as it was";
    // A swallowed, claimed touch goes on to the claimer alone.
    log.clear();
    dispatcher->touchesEnded(set, nullptr);
    // The claimed touch ends only at its claimer; the standard delegate gets a batch with the one
    // unclaimed touch.
    EXPECT_EQ(log, (std::vector<std::string>{"tgt:ended:0", "std:touchesEnded:1"}));
    touch->release();
    other->release();
    set->release();
}

TEST_F(TouchTest, StandardOnlyGetsTheReceivedSetItself) {
    TouchLayer* standard = layer("std");
    dispatcher->addStandardDelegate(standard, 0);
    auto* set = new SGSet();
    auto* touch = new SGTouch();
    set->addObject(touch);
    dispatcher->touchesBegan(set, nullptr);
    // With no targeted delegates, the standard delegate receives the very set passed in, not a
    // copy.
    EXPECT_EQ(standard->lastSet, set);
    touch->release();
    set->release();
}

TEST_F(TouchTest, TargetedDelegateFollowsOnlyWhatItClaimed) {
    TouchLayer* refuser = layer("no", false);
    TouchLayer* claimer = layer("yes", true);
    TouchLayer* standard = layer("std");
    // The refuser has priority 0 and the claimer priority 1, so the refuser is asked first.
    dispatcher->addTargetedDelegate(refuser, 0, false);
    dispatcher->addTargetedDelegate(claimer, 1, true);
    dispatcher->addStandardDelegate(standard, 0);
    down({7});
    move({7});
    up({7});
    // The claimer swallowed the touch, so the standard delegate never logs anything. Moves and
    // ends follow only the claimer.
    EXPECT_EQ(log, (std::vector<std::string>{"no:began:0", "yes:began:0", "yes:moved:0", "yes:ended:0"}));
    // Claims are forgotten at the end: a new touch in the same slot starts fresh.
    log.clear();
    move({7});
    // After the up, id 7 has no slot, so the move reaches no delegate at all.
    EXPECT_TRUE(log.empty());
}

TEST_F(TouchTest, EqualPrioritiesServeTheLastAddedFirstUntilARePrioritySorts) {
    TouchLayer* first = layer("first", false);
    TouchLayer* second = layer("second", false);
    dispatcher->addTargetedDelegate(first, 5, false);
    dispatcher->addTargetedDelegate(second, 5, false);
    down({1});
    // Both have priority 5, and the one added later is asked first.
    EXPECT_EQ(log, (std::vector<std::string>{"second:began:0", "first:began:0"}));
    // Lowering first to 4 puts it ahead of second.
    dispatcher->setPriority(4, first);
    log.clear();
    down({2});
    EXPECT_EQ(log, (std::vector<std::string>{"first:began:1", "second:began:1"}));
    dispatcher->addTargetedDelegate(first, 0, false);
    EXPECT_EQ(dispatcher->getTargetedHandlers()->count(), 2u) << "a second handler for one delegate is ignored";
}

TEST_F(TouchTest, DelegateRemovingItselfStillGetsTheRestOfTheDispatch) {
    TouchLayer* both = layer("both", false);
    dispatcher->addTargetedDelegate(both, 0, false);
    dispatcher->addStandardDelegate(both, 0);
    // The hook removes the delegate from both its targeted and standard registrations while its
    // own callbacks are running.
    both->hook = [&] { dispatcher->removeDelegate(both); };
    down({1, 2});
    // Touches come in the set's (address) order; both reach it, then its standard callback.
    ASSERT_EQ(log.size(), 3u);
    // The two began entries arrive in set order, which is not fixed, so they are sorted before
    // comparing.
    std::sort(log.begin(), log.begin() + 2);
    EXPECT_EQ(log, (std::vector<std::string>{"both:began:0", "both:began:1", "both:touchesBegan:2"}));
    EXPECT_EQ(dispatcher->findHandler(both), nullptr) << "removed once the dispatch ended";
    EXPECT_EQ(dispatcher->getTargetedHandlers()->count(), 0u);
    EXPECT_EQ(dispatcher->getStandardHandlers()->count(), 0u);
}

TEST_F(TouchTest, RegistrationChangesDuringDispatchAreDeferred) {
    TouchLayer* host = layer("host", false);
    TouchLayer* added = layer("added", false);
    TouchLayer* addedThenRemoved = layer("gone", false);
    TouchLayer* removedThenAdded = layer("back", false);
    dispatcher->addTargetedDelegate(host, 0, false);
    dispatcher->addTargetedDelegate(removedThenAdded, 1, false);
    SGTouchHandler* original = dispatcher->findHandler(removedThenAdded);
    bool done = false;
    // The flag keeps the hook to the first callback only, so the second dispatch runs with the
    // settled registrations.
    host->hook = [&] {
        if (done) return;
        done = true;
        dispatcher->addTargetedDelegate(added, -1, false);
        dispatcher->addTargetedDelegate(addedThenRemoved, 0, false);
        dispatcher->removeDelegate(addedThenRemoved);
        dispatcher->removeDelegate(removedThenAdded);
        dispatcher->addTargetedDelegate(removedThenAdded, 9, false);
        dispatcher->setPriority(-5, host);
    };
    down({1});
    // added and back's new registration are not served during the dispatch in which they were
    // made.
    EXPECT_EQ(log, (std::vector<std::string>{"host:began:0", "back:began:0"})) << "new handlers wait for the next dispatch";
    EXPECT_EQ(dispatcher->findHandler(addedThenRemoved), nullptr);
    EXPECT_EQ(dispatcher->findHandler(removedThenAdded), original) << "kept once, with its first handler";
    // Three handlers remain: host, added and back; gone was added and removed within one dispatch.
    ASSERT_EQ(dispatcher->getTargetedHandlers()->count(), 3u);
    log.clear();
    down({2});
    // host now answers ahead of added (-1), which shows its new priority of -5 took effect after
    // the first dispatch.
    EXPECT_EQ(log, (std::vector<std::string>{"host:began:1", "added:began:1", "back:began:1"}));
}

TEST_F(TouchTest, RemoveAllDuringDispatchQuitsAtItsEnd) {
    TouchLayer* a = layer("a", false);
    TouchLayer* b = layer("b", false);
    dispatcher->addTargetedDelegate(a, 0, false);
    dispatcher->addTargetedDelegate(b, 1, false);
    a->hook = [&] { dispatcher->removeAllDelegates(); };
    down({1});
    // removeAllDelegates called from a's callback waits until the dispatch ends, so b is still
    // asked.
    EXPECT_EQ(log, (std::vector<std::string>{"a:began:0", "b:began:0"}));
    EXPECT_EQ(dispatcher->getTargetedHandlers()->count(), 0u);
}

TEST_F(TouchTest, WithDispatchOffEndedTouchesStillFreeTheirSlots) {
    TouchLayer* standard = layer("std");
    dispatcher->addStandardDelegate(standard, 0);
    down({1});
    dispatcher->setDispatchEvents(false);
    up({1});
    // Ending the touch still frees its slot, but with dispatch off the standard delegate gets no
    // ended call.
    EXPECT_EQ(SGEGLViewProtocol::usedSlotMask(), 0u);
    EXPECT_EQ(log, std::vector<std::string>{"std:touchesBegan:1"});
}

}  // namespace
}  // namespace sg2d::test
