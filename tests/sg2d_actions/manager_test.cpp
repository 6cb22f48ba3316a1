// The action manager: removal and addition from inside a step, tags, pausing, and refused runs.
#include <algorithm>

#include "SGActionComposite.h"
#include "SGActionInstants.h"
#include "SGActionProperty.h"
#include "SGSet.h"
#include "actions_test_support.h"

namespace sg2d::test {
namespace {

class ManagerTest : public ActionsTest {
protected:
    // A long probe that runs `hook` at its first update only.
    ProbeInterval* hooked(Log* log, const char* name, std::function<void()> hook) {
        // 100-second duration, so the probe keeps running across the few frames of each test.
        auto* probe = ProbeInterval::create(log, name, 100.f);
        // done is the lambda's own mutable copy, so each probe fires its hook only once even
        // though onUpdate runs on every step.
        probe->onUpdate = [hook, done = false](ProbeInterval*, float) mutable {
            if (!done) {
                done = true;
                hook();
            }
        };
        return probe;
    }
};

TEST_F(ManagerTest, StoppingAllActionsOfItsNodeFromAStepKeepsTheStepperAliveAndStopsNothing) {
    Log log;
    SGNode* node = child();
    SGNode* later = child();
    node->runAction(ProbeInterval::create(&log, "x", 100.f));
    ProbeInterval* killer = hooked(&log, "k", [&] { node->stopAllActions(); });
    node->runAction(killer);
    node->runAction(ProbeInterval::create(&log, "y", 100.f));
    later->runAction(ProbeInterval::create(&log, "z", 100.f));
    // The killer's own step continues after the removal: with the manager's extra reference it is still alive.
    killer->onUpdate = [&, first = true](ProbeInterval* self, float) mutable {
        if (!first) return;
        first = false;
        node->stopAllActions();
        log.push_back(std::string("after removal, target ") + (self->getTarget() == node ? "kept" : "lost"));
    };
    log.clear();
    frame(0.1);
    EXPECT_EQ(log, (Log{"x:0", "k:0", "after removal, target kept", "z:0"}))
        << "y was removed before its turn; z belongs to the next element and must still run";
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    // Only the element of later remains; node's element, emptied during the pass, is gone once the
    // pass is over.
    EXPECT_EQ(manager->targetCount(), 1u) << "the emptied element outlived its pass";
    frame(0.1);
    // z's elapsed is 0.1 of 100 s, logged as 0.001.
    EXPECT_EQ(log.back(), "z:0.001");
}

TEST_F(ManagerTest, RemovingAnEarlierSiblingSkipsNoAction) {
    Log log;
    SGNode* node = child();
    auto* first = ProbeInterval::create(&log, "a", 100.f);
    node->runAction(first);
    // b removes a, which was already stepped before b in this pass; c and d must still follow in
    // the same pass.
    node->runAction(hooked(&log, "b", [&] { node->stopAction(first); }));
    node->runAction(ProbeInterval::create(&log, "c", 100.f));
    node->runAction(ProbeInterval::create(&log, "d", 100.f));
    log.clear();
    frame(0.1);
    EXPECT_EQ(log, (Log{"a:0", "b:0", "c:0", "d:0"}));
    EXPECT_EQ(node->numberOfRunningActions(), 3u);
    log.clear();
    frame(0.1);
    // a no longer runs; the other three advance to 0.1/100 = 0.001.
    EXPECT_EQ(log, (Log{"b:0.001", "c:0.001", "d:0.001"}));
}

TEST_F(ManagerTest, ActionsAddedDuringAPassRunInThatPassWhenTheirElementIsStillAhead) {
    Log log;
    SGNode* node = child();
    SGNode* other = child();
    SGNode* fresh = child();
    // The hook adds to the element being stepped, to a later element that already exists, and to a
    // new one.
    node->runAction(hooked(&log, "a", [&] {
        node->runAction(ProbeInterval::create(&log, "own", 100.f));
        other->runAction(ProbeInterval::create(&log, "other", 100.f));
        fresh->runAction(ProbeInterval::create(&log, "fresh", 100.f));
    }));
    other->runAction(ProbeInterval::create(&log, "o", 100.f));
    log.clear();
    frame(0.1);
    // Each added action logs start at runAction, and all three are stepped in the same pass: own
    // after a, other after o, fresh last.
    EXPECT_EQ(log, (Log{"a:0", "own:start", "other:start", "fresh:start", "own:0", "o:0", "other:0", "fresh:0"}));
}

TEST_F(ManagerTest, RemovalsDuringAPassStopNothingTwiceAndLeaveNoElementBehind) {
    Log log;
    SGNode* node = child();
    SGNode* next = child();
    // The extra reference lets the cut hook release next right after removing it, so next goes
    // away during the pass while its element is still ahead.
    next->retain();
    // Finishing actions of the same pass, a self-removal, and the removal of the next element together with
    // the release of its node.
    node->runAction(ProbeInterval::create(&log, "short", 0.f));
    ProbeInterval* self = nullptr;
    self = hooked(&log, "self", [&] { node->stopAction(self); });
    node->runAction(self);
    node->runAction(hooked(&log, "cut", [&] {
        next->removeFromParentWithCleanup(true);
        next->release();
    }));
    next->runAction(ProbeInterval::create(&log, "n", 100.f));
    log.clear();
    frame(0.1);
    frame(0.1);
    // n never logs because its element was removed before its turn, self steps only once, and cut
    // advances to 0.001.
    EXPECT_EQ(log, (Log{"short:0", "self:0", "cut:0", "short:1", "short:stop", "cut:0.001"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "short:stop"), 1);
    // Only node's element remains, holding cut; stopping all actions empties the manager.
    EXPECT_EQ(manager->targetCount(), 1u);
    node->stopAllActions();
    EXPECT_EQ(manager->targetCount(), 0u);
}

TEST_F(ManagerTest, TagsFindTheFirstMatchAndRemoveOnlyActionsStartedOnTheTarget) {
    Log log;
    SGNode* node = child();
    SGNode* elsewhere = child();
    auto* a = ProbeInterval::create(&log, "a", 10.f);
    auto* b = ProbeInterval::create(&log, "b", 10.f);
    auto* c = ProbeInterval::create(&log, "c", 10.f);
    a->setTag(7);
    b->setTag(7);
    c->setTag(8);
    node->runAction(a);
    node->runAction(b);
    node->runAction(c);
    // getActionByTag returns the first added action with a matching tag.
    EXPECT_EQ(node->getActionByTag(7), a);
    EXPECT_EQ(node->getActionByTag(9), nullptr);
    EXPECT_EQ(elsewhere->getActionByTag(7), nullptr);
    // Removing by tag through another node must remove nothing.
    manager->removeActionByTag(7, elsewhere);
    EXPECT_EQ(node->numberOfRunningActions(), 3u);
    // An action whose original target is another node is not removed by tag through this one.
    a->setOriginalTarget(elsewhere);
    // a is skipped because its original target is now elsewhere, so b is the one removed.
    node->stopActionByTag(7);
    EXPECT_EQ(node->numberOfRunningActions(), 2u);
    EXPECT_EQ(node->getActionByTag(7), a) << "b, the first match started on the node, is the one removed";
    // Restores a's original target before the test ends.
    a->setOriginalTarget(node);
}

TEST_F(ManagerTest, PauseAllReturnsOnlyRunningTargetsAndResumeRestoresExactlyThose) {
    Log log;
    SGNode* running = child();
    SGNode* paused = child();
    running->runAction(ProbeInterval::create(&log, "r", 10.f));
    paused->runAction(ProbeInterval::create(&log, "p", 10.f));
    // Paused before p2 is added; the new action must join the paused element and not resume it.
    manager->pauseTarget(paused);
    paused->runAction(ProbeInterval::create(&log, "p2", 10.f));
    // The returned set lists only the targets that were running, so paused is absent.
    SGSet* set = manager->pauseAllRunningActions();
    EXPECT_EQ(set->count(), 1);
    EXPECT_TRUE(set->containsObject(running));
    // Retained so the set outlives the frame and reaches resumeTargets.
    set->retain();
    log.clear();
    frame(0.1);
    // With every target paused, nothing is stepped.
    EXPECT_TRUE(log.empty());
    manager->resumeTargets(set);
    set->release();
    frame(0.1);
    // Only running is resumed; its first step reports 0.
    EXPECT_EQ(log, (Log{"r:0"})) << "the paused node's element must stay paused after a second action";
}

TEST_F(ManagerTest, AnActionThatIsAlreadyRunningIsRefusedWithALogLine) {
    Log log;
    SGNode* node = child();
    SGNode* other = child();
    auto* probe = ProbeInterval::create(&log, "p", 0.2f);
    // Retained so the probe outlives its removal and can be run again at the end.
    probe->retain();
    node->runAction(probe);
    // Stdout is captured so the refusal message can be searched.
    testing::internal::CaptureStdout();
    node->runAction(probe);
    // A run on another node is refused too: while running, one object runs on one target only.
    other->runAction(probe);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("already running"), std::string::npos) << out;
    EXPECT_EQ(node->numberOfRunningActions(), 1u);
    EXPECT_EQ(other->numberOfRunningActions(), 0u);
    for (int i = 0; i < 4; ++i) frame(0.1);
    // With duration 0.2 s, the first pass steps at 0, the second at 0.1/0.2 = 0.5, the third at 1
    // and stops; the fourth frame has nothing to step.
    EXPECT_EQ(log, (Log{"p:start", "p:0", "p:0.5", "p:1", "p:stop"})) << "stepped once per pass, stopped once";
    // Finished and removed, the same object may run again.
    other->runAction(probe);
    EXPECT_EQ(other->numberOfRunningActions(), 1u);
    probe->release();
}

TEST_F(ManagerTest, NullActionsAndTargetsDoNothing) {
    // Captured and discarded, so any log lines from the null additions stay out of the test
    // output.
    testing::internal::CaptureStdout();
    manager->addAction(nullptr, scene, false);
    manager->addAction(SGDelayTime::create(1), nullptr, false);
    testing::internal::GetCapturedStdout();
    manager->removeAction(nullptr);
    manager->removeAllActionsFromTarget(nullptr);
    EXPECT_EQ(manager->targetCount(), 0u);
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(scene), 0u);
}

TEST_F(ManagerTest, DeletingTheManagerReleasesItsTargets) {
    // A separate manager, apart from the one the fixture uses.
    auto* own = new SGActionManager();
    SGNode* node = SGNode::create();
    node->retain();
    const unsigned int before = node->retainCount();
    own->addAction(SGDelayTime::create(1), node, false);
    own->addAction(SGDelayTime::create(1), node, false);
    // Two actions on one node add a single reference: the node is retained once for both.
    EXPECT_EQ(node->retainCount(), before + 1);
    // Dropping the manager's creation reference deletes it, and with it the node's extra
    // reference.
    own->release();
    EXPECT_EQ(node->retainCount(), before);
    node->release();
}

// A node that reports its own deletion.
class WatchedNode : public SGNode {
public:
    explicit WatchedNode(bool* gone) : m_gone(gone) {}
    // Sets the flag from the destructor, so the test can see when the node is freed.
    ~WatchedNode() override { *m_gone = true; }

private:
    bool* m_gone;
};

TEST_F(ManagerTest, TheDirectorsEndReleasesANodeRemovedWithoutCleanupWhileItsActionsRun) {
    bool gone = false;
    auto* node = new WatchedNode(&gone);
    node->init();
    scene->addChild(node);
    // Drops the creation reference, leaving the scene to hold the node.
    node->release();
    // RemoveSelf(false) removes the node without cleanup, so the 10-second delay keeps running and
    // holds it.
    node->runAction(SGSequence::create(SGRemoveSelf::create(false), SGDelayTime::create(10), nullptr));
    frame(0.1);
    frame(0.1);
    ASSERT_EQ(node->getParent(), nullptr) << "removed by its own action";
    ASSERT_FALSE(gone) << "its delay still runs and holds it";
    // Retained so the manager's count can be checked after the director ends.
    manager->retain();
    SGDirector::sharedDirector()->end();
    // end() followed by one main-loop pass shuts the director down; afterwards the node must have
    // been freed.
    SGDirector::sharedDirector()->mainLoop();
    EXPECT_TRUE(gone);
    EXPECT_EQ(manager->retainCount(), 1u) << "only this test still holds the manager";
    manager->release();
}

}  // namespace
}  // namespace sg2d::test
