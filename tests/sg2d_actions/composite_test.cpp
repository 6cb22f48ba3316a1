// Composite and wrapper actions: the timelines their inner actions see.
#include "SGActionComposite.h"
#include "SGActionInstants.h"
#include "SGActionProperty.h"
#include "actions_test_support.h"

namespace sg2d::test {
namespace {

class CompositeTest : public ActionsTest {};

// Runs the composite on a node through the manager, one pass per delta; "|" marks the end of each pass.
Log runPasses(SGActionManager* manager, SGNode* node, SGAction* composite, Log& log,
              const std::vector<float>& deltas) {
    // manager->update is called directly with each delta, so no director frame or clock takes
    // part. Every pass is closed with a "|" in the log.
    node->runAction(composite);
    for (float dt : deltas) {
        manager->update(dt);
        log.push_back("|");
    }
    return log;
}

TEST_F(CompositeTest, TimelinesSeenByInnerActions) {
    struct Case {
        const char* name;
        std::function<SGAction*(Log*)> make;
        bool endless;
        std::vector<float> deltas;
        Log expected;
    };
    // Each expected log lists the inner actions' start, update times and stop between the pass
    // marks. For the spawn, at 0.5 s the long 2 s action gets 0.25 and the short one 0.5. For
    // repeat-forever, 0.6 + 0.6 = 1.2 s ends the first run with 1 and restarts it at 0, then 0.2.
    // For speed 2, two quarter-second passes give 0.5 and then 1.
    const Case cases[] = {
        {"sequence of two instants: both at the first step, done at the second",
         [](Log* l) { return SGSequence::create(ProbeInstant::create(l, "a"), ProbeInstant::create(l, "b"), nullptr); }, false,
         {0.1f, 0.1f},
         {"a:start", "a:1", "a:stop", "b:start", "b:0", "|", "b:stop", "|"}},
        {"delay 3 then a zero-length action: lasts exactly 3 s, the action gets 1 at the end",
         [](Log* l) { return SGSequence::create(SGDelayTime::create(3), ProbeInterval::create(l, "f", 0), nullptr); }, false,
         {0.f, 1.f, 1.f, 1.f},
         {"|", "|", "|", "f:start", "f:1", "f:stop", "|"}},
        {"instant then 1 s: split 0, both start at the first step",
         [](Log* l) { return SGSequence::create(ProbeInstant::create(l, "i"), ProbeInterval::create(l, "p", 1), nullptr); }, false,
         {0.f, 0.5f, 0.5f},
         {"i:start", "i:1", "i:stop", "p:start", "p:0", "|", "p:0.5", "|", "p:1", "p:stop", "|"}},
        {"1 s then instant: the instant waits for the end",
         [](Log* l) { return SGSequence::create(ProbeInterval::create(l, "p", 1), ProbeInstant::create(l, "i"), nullptr); }, false,
         {0.f, 0.5f, 0.5f},
         {"p:start", "p:0", "|", "p:0.5", "|", "p:1", "p:stop", "i:start", "i:1", "i:stop", "|"}},
        {"sequence of one action is padded and lasts as long as the action",
         [](Log* l) { return SGSequence::create(ProbeInterval::create(l, "p", 1), nullptr); }, false,
         {0.f, 1.f},
         {"p:start", "p:0", "|", "p:1", "p:stop", "|"}},
        {"spawn pads the shorter action with a delay; it ends at half time and waits",
         [](Log* l) { return SGSpawn::create(ProbeInterval::create(l, "long", 2), ProbeInterval::create(l, "short", 1), nullptr); }, false,
         {0.f, 0.5f, 0.5f, 0.5f, 0.5f},
         {"long:start", "long:0", "short:start", "short:0", "|", "long:0.25", "short:0.5", "|", "long:0.5", "short:1",
          "short:stop", "|", "long:0.75", "|", "long:1", "long:stop", "|"}},
        // Within a run after the first, the inner action gets the repeat's time since the run began; the
        // repeat's own stop stops the inner action once more.
        {"repeat x3 of 1 s: update(1) three times, at the end of each run",
         [](Log* l) { return SGRepeat::create(ProbeInterval::create(l, "p", 1), 3); }, false,
         {0.f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
         {"p:start", "p:0", "|", "p:0.5", "|", "p:0.333333", "|", "p:1", "p:stop", "p:start", "p:0.166667", "|",
          "p:0.333333", "|", "p:1", "p:stop", "p:start", "p:0.166667", "|", "p:1", "p:stop", "p:stop", "|"}},
        {"repeat-forever carries the overshoot into the next run",
         [](Log* l) { return SGRepeatForever::create(ProbeInterval::create(l, "p", 1)); }, true,
         {0.f, 0.6f, 0.6f},
         {"p:start", "p:0", "|", "p:0.6", "|", "p:1", "p:start", "p:0", "p:0.2", "|"}},
        {"speed 2 finishes a 1 s action after 0.5 s of frames",
         [](Log* l) { return SGSpeed::create(ProbeInterval::create(l, "p", 1), 2); }, false,
         {0.f, 0.25f, 0.25f},
         {"p:start", "p:0", "|", "p:0.5", "|", "p:1", "p:stop", "|"}},
        {"reverse time over a sequence stops the second action before restarting the first",
         [](Log* l) { return SGReverseTime::create(SGSequence::create(ProbeInterval::create(l, "a", 1), ProbeInterval::create(l, "b", 1), nullptr)); }, false,
         {0.f, 0.5f, 0.5f, 0.5f, 0.5f},
         {"a:start", "a:1", "a:stop", "b:start", "b:1", "|", "b:0.5", "|", "b:0", "|", "b:0", "b:stop", "a:start",
          "a:0.5", "|", "a:0", "a:stop", "|"}},
    };
    // Each case gets a new log and node. The endless case leaves its one action running, which
    // stopAllActions clears.
    for (const Case& c : cases) {
        Log log;
        SGNode* node = child();
        // make builds new probes writing to this case's log, so no action is shared between cases.
        EXPECT_EQ(runPasses(manager, node, c.make(&log), log, c.deltas), c.expected) << c.name;
        EXPECT_EQ(node->numberOfRunningActions(), c.endless ? 1u : 0u) << c.name;
        node->stopAllActions();
    }
}

// Stopping the repeat-forever does not stop its inner action: the inner action keeps its target,
// and the log has no p:stop.
TEST_F(CompositeTest, RemovingARepeatForeverLeavesItsInnerActionRunning) {
    Log log;
    SGNode* node = child();
    auto* inner = ProbeInterval::create(&log, "p", 1);
    node->runAction(SGRepeatForever::create(inner));
    manager->update(0.f);
    node->stopAllActions();
    EXPECT_EQ(inner->getTarget(), node) << "the inner action was stopped";
    EXPECT_EQ(log, (Log{"p:start", "p:0"}));
}

TEST_F(CompositeTest, TargetedActionRunsOnItsForcedNodeAndKeepsItsOwnTargetAfterStop) {
    Log log;
    SGNode* a = child();
    SGNode* b = child();
    auto* move = SGMoveBy::create(1, SGPoint(10, 0));
    // The action runs on a but moves b, the forced target.
    auto* targeted = SGTargetedAction::create(b, move);
    a->runAction(targeted);
    manager->update(0);
    // After one second the move is done: b is at 10, a is unchanged, and a has no running action.
    manager->update(1);
    EXPECT_FLOAT_EQ(b->getPositionX(), 10);
    EXPECT_FLOAT_EQ(a->getPositionX(), 0);
    EXPECT_EQ(a->numberOfRunningActions(), 0u);
    // Once stopped, the inner move has no target, while the targeted action keeps a.
    EXPECT_EQ(move->getTarget(), nullptr);
    EXPECT_EQ(targeted->getTarget(), a);
}

TEST_F(CompositeTest, TargetedActionRefusesANullForcedTarget) {
    SGNode* a = child();
    // A null forced target at creation yields no action. Setting one to null later is ignored, so
    // the move still runs on a.
    EXPECT_EQ(SGTargetedAction::create(nullptr, SGMoveBy::create(1, SGPoint(10, 0))), nullptr);
    auto* targeted = SGTargetedAction::create(a, SGMoveBy::create(1, SGPoint(10, 0)));
    ASSERT_NE(targeted, nullptr);
    targeted->setForcedTarget(nullptr);
    a->runAction(targeted);
    manager->update(0);
    manager->update(1);
    EXPECT_FLOAT_EQ(a->getPositionX(), 10) << "the forced target was kept";
}

TEST_F(CompositeTest, CopiesStartFromTheBeginningAndKeepTagAndStructure) {
    Log log;
    SGNode* node = child();
    auto* seq = SGSequence::create(ProbeInterval::create(&log, "a", 1), ProbeInterval::create(&log, "b", 1), nullptr);
    seq->setTag(5);
    node->runAction(seq);
    manager->update(0);
    // After 1.5 s the sequence is inside b. The copy must still start at the beginning: elapsed 0,
    // first tick, and a duration of 1 + 1 = 2.
    manager->update(1.5f);
    auto* copy = static_cast<SGSequence*>(seq->copy());
    EXPECT_EQ(copy->getTag(), 5);
    EXPECT_FLOAT_EQ(copy->getDuration(), 2);
    EXPECT_TRUE(copy->isFirstTick());
    EXPECT_EQ(copy->getElapsed(), 0);
    log.clear();
    copy->startWithTarget(node);
    copy->step(0);
    // The trailing ' comes from ProbeInterval's copy, which shows the copy runs copies of a and b
    // rather than the originals.
    EXPECT_EQ(log, (Log{"a':start", "a':0"})) << "the copy drives copies of the inner actions";
    // The copy is not autoreleased here, so it is released by hand.
    copy->release();
}

}  // namespace
}  // namespace sg2d::test
