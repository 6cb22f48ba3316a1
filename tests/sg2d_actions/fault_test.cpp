// Faults mended in the actions: reverses without a reverse, repeats of instants, double runs.
#include "SGActionComposite.h"
#include "SGActionInstants.h"
#include "SGActionProperty.h"
#include "actions_test_support.h"

namespace sg2d::test {
namespace {

// Fixture for these tests; it adds nothing to ActionsTest.
class FaultTest : public ActionsTest {};

// Each composite built around a rotate-to, whose reverse the cases treat as absent, must itself
// reverse to null, whether that part comes first, second, nested, repeated, sped up or beside a
// targeted action.
TEST_F(FaultTest, ReverseOverAnActionWithoutReverseIsNull) {
    SGNode* other = child();
    struct Case {
        const char* name;
        std::function<SGAction*()> make;
    };
    // Both helpers build fresh actions on every call, so no action object is shared between two
    // composites.
    auto noReverse = [] { return SGRotateTo::create(1, 90); };
    auto move = [] { return SGMoveBy::create(1, SGPoint(1, 1)); };
    const Case cases[] = {
        {"sequence, first half", [&] { return SGSequence::create(noReverse(), move(), nullptr); }},
        {"sequence, second half", [&] { return SGSequence::create(move(), noReverse(), nullptr); }},
        {"nested sequence", [&] { return SGSequence::create(SGSequence::create(move(), noReverse(), nullptr), move(), nullptr); }},
        {"spawn", [&] { return SGSpawn::create(move(), noReverse(), nullptr); }},
        {"repeat", [&] { return SGRepeat::create(noReverse(), 2); }},
        {"repeat forever", [&] { return SGRepeatForever::create(noReverse()); }},
        {"speed", [&] { return SGSpeed::create(noReverse(), 2); }},
        {"targeted action in a sequence", [&] { return SGSequence::create(SGTargetedAction::create(other, move()), move(), nullptr); }},
    };
    for (const Case& c : cases) {
        SGAction* action = c.make();
        SGAction* reversed = nullptr;
        // SGSpeed is reversed through its own reverse(); every other case is cast to
        // SGFiniteTimeAction to reach its reverse().
        if (auto* speed = dynamic_cast<SGSpeed*>(action)) {
            reversed = speed->reverse();
        } else {
            reversed = static_cast<SGFiniteTimeAction*>(action)->reverse();
        }
        EXPECT_EQ(reversed, nullptr) << c.name;
    }
    // With a reverse everywhere, the composites still reverse.
    EXPECT_NE(SGSequence::create(move(), SGSpawn::create(move(), SGRepeat::create(move(), 2), nullptr), nullptr)->reverse(),
              nullptr);
}

// For 0, 1 and 3 repetitions, the repeat, its copy, its reverse and a copy of the copy must each
// fire the instant exactly that many times and then leave the node with no running action.
TEST_F(FaultTest, RepeatOfAnInstantPerformsItExactlyAsOftenAsGivenAlsoInCopiesAndReverses) {
    for (unsigned int given : {0u, 1u, 3u}) {
        Log log;
        SGNode* node = child();
        auto* instant = ProbeInstant::create(&log, "i");
        auto* repeat = SGRepeat::create(instant, given);
        EXPECT_EQ(repeat->getTimes(), given);
        // copy() returns an object the caller owns, so each copy goes to autorelease.
        auto* copy = static_cast<SGRepeat*>(repeat->copy());
        copy->autorelease();
        auto* reversed = static_cast<SGRepeat*>(repeat->reverse());
        auto* copyOfCopy = static_cast<SGRepeat*>(copy->copy());
        copyOfCopy->autorelease();
        for (SGRepeat* r : {repeat, copy, reversed, copyOfCopy}) {
            ASSERT_NE(r, nullptr);
            auto* inner = static_cast<ProbeInstant*>(r->getInnerAction());
            // The counter is reset before each run, so counts from an earlier run in this loop do
            // not add up.
            inner->performed = 0;
            node->runAction(r);
            // Three 0.1 s manager updates; with given 0 the repeat must still finish without
            // firing.
            for (int i = 0; i < 3; ++i) manager->update(0.1f);
            EXPECT_EQ(inner->performed, static_cast<int>(given)) << "given " << given;
            EXPECT_EQ(node->numberOfRunningActions(), 0u) << "given " << given;
        }
    }
}

TEST_F(FaultTest, RepeatOfAnInstantInsideASequenceKeepsItsCount) {
    Log log;
    SGNode* node = child();
    auto* instant = ProbeInstant::create(&log, "i");
    // Retained so the count can still be read after the finished sequence lets go of the instant;
    // five 0.1 s frames run past the 0.2 s delay.
    instant->retain();
    node->runAction(SGSequence::create(SGDelayTime::create(0.2f), SGRepeat::create(instant, 2), nullptr));
    for (int i = 0; i < 5; ++i) frame(0.1);
    EXPECT_EQ(instant->performed, 2);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    instant->release();
}

}  // namespace
}  // namespace sg2d::test
