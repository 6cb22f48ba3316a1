/*
 * Builds compound actions out of others: sequences, parallel runs, repeats, time reversal, a fixed
 * target, speed scaling and delays. SGSequence and SGSpawn each hold two actions, so a list of n ≥
 * 2 actions folds into n - 1 nested pairs. Each wrapper retains its inner actions and starts and
 * stops them around its own run. It maps its own normalised time onto them, or in SGRepeatForever
 * and SGSpeed its frame step. Copies copy the inner actions too, except SGTargetedAction's forced
 * target, which is shared.
 */
#include "SGActionComposite.h"

#include <cmath>

#include "SGArray.h"

namespace sg2d {

namespace {

template <class T>
T* autoreleasedCopy(T* action) {
    // copy() returns an object the caller owns. Autoreleasing it lets it be handed straight to an
    // init that retains it, as each copyWithZone below does.
    auto* copy = static_cast<T*>(action->copy());
    copy->autorelease();
    return copy;
}

// Left fold of a null-terminated list into pairs; one action is paired with an ExtraAction.
template <class Pair>
Pair* foldList(SGFiniteTimeAction* first, va_list args) {
    if (first == nullptr) return nullptr;
    SGFiniteTimeAction* previous = first;
    bool paired = false;
    // create(a, b, c, nullptr) yields Pair(Pair(a, b), c). The list must end with a null pointer,
    // which stops the read.
    while (auto* next = va_arg(args, SGFiniteTimeAction*)) {
        previous = Pair::createWithTwoActions(previous, next);
        paired = true;
    }
    // A single action is still wrapped, so the cast below is to a real Pair.
    if (!paired) previous = Pair::createWithTwoActions(first, ExtraAction::create());
    return static_cast<Pair*>(previous);
}

template <class Pair>
Pair* foldArray(SGArray* actions) {
    if (actions == nullptr || actions->count() == 0) return nullptr;
    // Entries are cast without a check, so the array must hold only finite-time actions.
    auto* previous = static_cast<SGFiniteTimeAction*>(actions->objectAtIndex(0));
    // A single element is paired with an ExtraAction, as in foldList.
    if (actions->count() == 1) return Pair::createWithTwoActions(previous, ExtraAction::create());
    for (unsigned int i = 1; i < actions->count(); ++i) {
        previous = Pair::createWithTwoActions(previous, static_cast<SGFiniteTimeAction*>(actions->objectAtIndex(i)));
    }
    return static_cast<Pair*>(previous);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// ExtraAction

ExtraAction* ExtraAction::create() {
    // An action with no effect, used to fill the second slot when only one action is given.
    return sgCreateAction<ExtraAction>([](ExtraAction*) { return true; });
}
SGObject* ExtraAction::copyWithZone(SGZone*) { return new ExtraAction(); }
SGFiniteTimeAction* ExtraAction::reverse() { return ExtraAction::create(); }
void ExtraAction::update(float) {}
void ExtraAction::step(float) {}

// ---------------------------------------------------------------------------------------------------------
// SGSequence

SGSequence::~SGSequence() {
    SG_SAFE_RELEASE(m_actions[0]);
    SG_SAFE_RELEASE(m_actions[1]);
}

SGSequence* SGSequence::create(SGFiniteTimeAction* first, ...) {
    va_list args;
    va_start(args, first);
    SGSequence* sequence = createWithVariableList(first, args);
    va_end(args);
    return sequence;
}

SGSequence* SGSequence::createWithVariableList(SGFiniteTimeAction* first, va_list args) {
    return foldList<SGSequence>(first, args);
}

SGSequence* SGSequence::createWithArray(SGArray* actions) {
    return foldArray<SGSequence>(actions);
}

SGSequence* SGSequence::createWithTwoActions(SGFiniteTimeAction* first, SGFiniteTimeAction* second) {
    return sgCreateAction<SGSequence>([&](SGSequence* s) { return s->initWithTwoActions(first, second); });
}

bool SGSequence::initWithTwoActions(SGFiniteTimeAction* first, SGFiniteTimeAction* second) {
    if (first == nullptr || second == nullptr) return false;
    // A sequence lasts as long as its two parts together: 1 s and 3 s give 4 s.
    initWithDuration(first->getDuration() + second->getDuration());
    sgAssignRetained(m_actions[0], first);
    sgAssignRetained(m_actions[1], second);
    return true;
}

SGObject* SGSequence::copyWithZone(SGZone* zone) {
    SGCopyInto<SGSequence> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    // Both parts are copied, so the copy shares no running state with this sequence.
    copy.object()->initWithTwoActions(autoreleasedCopy(m_actions[0]), autoreleasedCopy(m_actions[1]));
    return copy.object();
}

void SGSequence::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    // The fraction of the total at which the second action takes over: 1 s then 3 s gives 0.25.
    m_split = m_actions[0]->getDuration() / m_duration;
    // -1 means neither part has started yet.
    m_last = -1;
}

void SGSequence::stop() {
    // Only the part running now is stopped; the other has already been stopped or never started.
    if (m_last != -1) m_actions[m_last]->stop();
    SGActionInterval::stop();
}

void SGSequence::update(float t) {
    int found = 0;
    float newTime = 0.f;
    // With split 0.25, t = 0.1 gives the first action time 0.4.
    if (t < m_split) {
        found = 0;
        newTime = m_split != 0.f ? t / m_split : 1.f;
        if (m_last == 1) {
            // Time went back into the first action (run backwards).
            m_actions[1]->update(0.f);
            m_actions[1]->stop();
        }
    } else {
        found = 1;
        // With split 0.25, t = 0.5 gives the second action (0.5 - 0.25) / 0.75 = 1/3. A split of 1
        // sends it straight to 1.
        newTime = m_split == 1.f ? 1.f : (t - m_split) / (1.f - m_split);
        if (m_last == -1) {
            // The first action was skipped over: run it through at once.
            m_actions[0]->startWithTarget(m_target);
            m_actions[0]->update(1.f);
            m_actions[0]->stop();
        } else if (m_last == 0) {
            m_actions[0]->update(1.f);
            m_actions[0]->stop();
        }
    }
    // A part that has finished is not updated again while it stays current.
    if (found == m_last && m_actions[found]->isDone()) return;
    // A part is started only when control moves into it, so the second action sees the target as
    // the first one left it.
    if (found != m_last) m_actions[found]->startWithTarget(m_target);
    m_actions[found]->update(newTime);
    m_last = found;
}

SGFiniteTimeAction* SGSequence::reverse() {
    // Each part is reversed and the order swapped: the reverse of A then B is reverse(B) then
    // reverse(A).
    SGFiniteTimeAction* second = m_actions[1]->reverse();
    SGFiniteTimeAction* first = m_actions[0]->reverse();
    if (first == nullptr || second == nullptr) return nullptr;
    return createWithTwoActions(second, first);
}

// ---------------------------------------------------------------------------------------------------------
// SGSpawn

SGSpawn::~SGSpawn() {
    SG_SAFE_RELEASE(m_one);
    SG_SAFE_RELEASE(m_two);
}

SGSpawn* SGSpawn::create(SGFiniteTimeAction* first, ...) {
    va_list args;
    va_start(args, first);
    SGSpawn* spawn = createWithVariableList(first, args);
    va_end(args);
    return spawn;
}

SGSpawn* SGSpawn::createWithVariableList(SGFiniteTimeAction* first, va_list args) {
    return foldList<SGSpawn>(first, args);
}

SGSpawn* SGSpawn::createWithArray(SGArray* actions) {
    return foldArray<SGSpawn>(actions);
}

SGSpawn* SGSpawn::createWithTwoActions(SGFiniteTimeAction* one, SGFiniteTimeAction* two) {
    return sgCreateAction<SGSpawn>([&](SGSpawn* s) { return s->initWithTwoActions(one, two); });
}

bool SGSpawn::initWithTwoActions(SGFiniteTimeAction* one, SGFiniteTimeAction* two) {
    if (one == nullptr || two == nullptr) return false;
    const float d1 = one->getDuration();
    const float d2 = two->getDuration();
    // The spawn lasts as long as its longer part.
    initWithDuration(std::fmax(d1, d2));
    // The shorter part is padded with a delay: for 2 s and 0.5 s, the second becomes a sequence of
    // itself and 1.5 s of waiting. Both parts then see the same t in update.
    if (d1 > d2) {
        two = SGSequence::createWithTwoActions(two, SGDelayTime::create(d1 - d2));
    } else if (d1 < d2) {
        one = SGSequence::createWithTwoActions(one, SGDelayTime::create(d2 - d1));
    }
    sgAssignRetained(m_one, one);
    sgAssignRetained(m_two, two);
    return true;
}

SGObject* SGSpawn::copyWithZone(SGZone* zone) {
    SGCopyInto<SGSpawn> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithTwoActions(autoreleasedCopy(m_one), autoreleasedCopy(m_two));
    return copy.object();
}

void SGSpawn::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    // Both parts start together on the same target.
    m_one->startWithTarget(target);
    m_two->startWithTarget(target);
}

void SGSpawn::stop() {
    m_one->stop();
    m_two->stop();
    SGActionInterval::stop();
}

void SGSpawn::update(float t) {
    // Both parts get the same t, which the padding from init makes the right time for each.
    if (m_one != nullptr) m_one->update(t);
    if (m_two != nullptr) m_two->update(t);
}

SGFiniteTimeAction* SGSpawn::reverse() {
    // The reversed parts are paired again, and init rebuilds any padding from their durations.
    SGFiniteTimeAction* one = m_one->reverse();
    SGFiniteTimeAction* two = m_two->reverse();
    if (one == nullptr || two == nullptr) return nullptr;
    return createWithTwoActions(one, two);
}

// ---------------------------------------------------------------------------------------------------------
// SGRepeat

SGRepeat::~SGRepeat() {
    SG_SAFE_RELEASE(m_innerAction);
}

SGRepeat* SGRepeat::create(SGFiniteTimeAction* action, unsigned int times) {
    return sgCreateAction<SGRepeat>([&](SGRepeat* r) { return r->initWithAction(action, times); });
}

bool SGRepeat::initWithAction(SGFiniteTimeAction* action, unsigned int times) {
    if (action == nullptr) return false;
    // The total duration is the inner one times the count: 0.5 s three times lasts 1.5 s.
    initWithDuration(action->getDuration() * static_cast<float>(times));
    // The count is kept as given: an instant inner action is performed exactly that often.
    m_times = times;
    setInnerAction(action);
    // Recorded so update can return after counting runs when the inner action is instant.
    m_actionInstant = dynamic_cast<SGActionInstant*>(action) != nullptr;
    m_total = 0;
    return true;
}

void SGRepeat::setInnerAction(SGFiniteTimeAction* action) {
    sgAssignRetained(m_innerAction, action);
}

SGObject* SGRepeat::copyWithZone(SGZone* zone) {
    SGCopyInto<SGRepeat> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithAction(autoreleasedCopy(m_innerAction), m_times);
    return copy.object();
}

void SGRepeat::startWithTarget(SGNode* target) {
    m_total = 0;
    // The first run ends at one run's share of the total: 3 runs end at 1/3, then 2/3, then 1.
    m_nextDt = m_innerAction->getDuration() / m_duration;
    SGActionInterval::startWithTarget(target);
    m_innerAction->startWithTarget(target);
}

void SGRepeat::stop() {
    m_innerAction->stop();
    SGActionInterval::stop();
}

void SGRepeat::update(float t) {
    const float share = m_innerAction->getDuration() / m_duration;
    // When t passes the end of the current run, each run passed is finished with update(1),
    // stopped, restarted and counted. A large step can pass several runs in one call.
    if (t >= m_nextDt) {
        while (t > m_nextDt && m_total < m_times) {
            m_innerAction->update(1.f);
            m_total += 1;
            m_innerAction->stop();
            m_innerAction->startWithTarget(m_target);
            m_nextDt += share;
        }
        // The loop compares strictly, so the run ending at exactly t = 1 is counted here.
        if (t >= 1.f && m_total < m_times) m_total += 1;
        // An instant inner action has already acted in the loop, and updating it again would
        // repeat it.
        if (m_actionInstant) return;
        if (m_total == m_times) {
            // Once every run is counted, the last one is taken to its end and stopped.
            m_innerAction->update(1.f);
            m_innerAction->stop();
        } else {
            // Progress within the current run.
            m_innerAction->update(t - (m_nextDt - share));
        }
    } else {
        // Still inside the first run: t scaled by the count gives its local time, so 3 runs at t =
        // 0.2 give 0.6.
        m_innerAction->update(std::fmod(t * static_cast<float>(m_times), 1.f));
    }
}

bool SGRepeat::isDone() {
    // A count of 0 makes the action done before any run.
    return m_total == m_times;
}

SGFiniteTimeAction* SGRepeat::reverse() {
    SGFiniteTimeAction* inner = m_innerAction->reverse();
    // The reversed inner action is repeated the same number of times.
    return inner != nullptr ? create(inner, m_times) : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// SGRepeatForever

SGRepeatForever::~SGRepeatForever() {
    SG_SAFE_RELEASE(m_innerAction);
}

SGRepeatForever* SGRepeatForever::create(SGActionInterval* action) {
    return sgCreateAction<SGRepeatForever>([&](SGRepeatForever* r) { return r->initWithAction(action); });
}

bool SGRepeatForever::initWithAction(SGActionInterval* action) {
    if (action == nullptr) return false;
    setInnerAction(action);
    return true;
}

void SGRepeatForever::setInnerAction(SGActionInterval* action) {
    sgAssignRetained(m_innerAction, action);
}

SGObject* SGRepeatForever::copyWithZone(SGZone* zone) {
    SGCopyInto<SGRepeatForever> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithAction(autoreleasedCopy(m_innerAction));
    return copy.object();
}

void SGRepeatForever::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    m_innerAction->startWithTarget(target);
}

void SGRepeatForever::step(float dt) {
    m_innerAction->step(dt);
    if (m_innerAction->isDone()) {
        // The overshoot carries into the next run, so no time is lost between runs.
        const float diff = m_innerAction->getElapsed() - m_innerAction->getDuration();
        // With an inner duration of 2 s and 2.05 s elapsed, 0.05 s is carried over. The restarted
        // run gets a zero step first and then that 0.05 s.
        m_innerAction->startWithTarget(m_target);
        m_innerAction->step(0.f);
        m_innerAction->step(diff);
    }
}

SGFiniteTimeAction* SGRepeatForever::reverse() {
    // The reverse must still be an interval action; otherwise there is no reverse.
    auto* inner = dynamic_cast<SGActionInterval*>(m_innerAction->reverse());
    return inner != nullptr ? create(inner) : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// SGReverseTime

SGReverseTime::~SGReverseTime() {
    SG_SAFE_RELEASE(m_other);
}

SGReverseTime* SGReverseTime::create(SGFiniteTimeAction* action) {
    return sgCreateAction<SGReverseTime>([&](SGReverseTime* r) { return r->initWithAction(action); });
}

bool SGReverseTime::initWithAction(SGFiniteTimeAction* action) {
    if (action == nullptr) return false;
    // Same duration as the wrapped action; only the direction of time changes.
    initWithDuration(action->getDuration());
    sgAssignRetained(m_other, action);
    return true;
}

SGObject* SGReverseTime::copyWithZone(SGZone* zone) {
    SGCopyInto<SGReverseTime> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithAction(autoreleasedCopy(m_other));
    return copy.object();
}

void SGReverseTime::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    m_other->startWithTarget(target);
}

void SGReverseTime::stop() {
    m_other->stop();
    SGActionInterval::stop();
}

void SGReverseTime::update(float t) {
    // t = 0.25 plays the wrapped action at 0.75, so it runs from its end to its start.
    if (m_other != nullptr) m_other->update(1.f - t);
}

SGFiniteTimeAction* SGReverseTime::reverse() {
    // Reversing the reversal gives back a copy of the wrapped action, not a new time reversal.
    return autoreleasedCopy(m_other);
}

// ---------------------------------------------------------------------------------------------------------
// SGTargetedAction

SGTargetedAction::~SGTargetedAction() {
    SG_SAFE_RELEASE(m_forcedTarget);
    SG_SAFE_RELEASE(m_action);
}

SGTargetedAction* SGTargetedAction::create(SGNode* target, SGFiniteTimeAction* action) {
    return sgCreateAction<SGTargetedAction>([&](SGTargetedAction* a) { return a->initWithTarget(target, action); });
}

bool SGTargetedAction::initWithTarget(SGNode* target, SGFiniteTimeAction* action) {
    // The inner action runs on the forced target alone: without one it has nothing to run on.
    if (action == nullptr || target == nullptr) return false;
    // The duration comes from the inner action. The node given to startWithTarget only reaches the
    // base class.
    initWithDuration(action->getDuration());
    sgAssignRetained(m_forcedTarget, target);
    sgAssignRetained(m_action, action);
    return true;
}

void SGTargetedAction::setForcedTarget(SGNode* target) {
    // Null is ignored, so the forced target set at init is never cleared.
    if (target == nullptr) return;
    sgAssignRetained(m_forcedTarget, target);
}

SGObject* SGTargetedAction::copyWithZone(SGZone* zone) {
    SGCopyInto<SGTargetedAction> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    // The copy shares the forced target node but gets its own copy of the action.
    copy.object()->initWithTarget(m_forcedTarget, autoreleasedCopy(m_action));
    return copy.object();
}

void SGTargetedAction::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    // The inner action runs on the forced target, whatever node this action was run on.
    m_action->startWithTarget(m_forcedTarget);
}

void SGTargetedAction::stop() {
    m_action->stop();
}

void SGTargetedAction::update(float t) {
    // Time passes through unchanged.
    m_action->update(t);
}

// ---------------------------------------------------------------------------------------------------------
// SGSpeed

SGSpeed::~SGSpeed() {
    SG_SAFE_RELEASE(m_innerAction);
}

SGSpeed* SGSpeed::create(SGActionInterval* action, float speed) {
    return sgCreateAction<SGSpeed>([&](SGSpeed* s) { return s->initWithAction(action, speed); });
}

bool SGSpeed::initWithAction(SGActionInterval* action, float speed) {
    // The speed is not checked: 0 holds the inner action still, and 2 runs it twice as fast.
    if (action == nullptr) return false;
    setInnerAction(action);
    m_speed = speed;
    return true;
}

void SGSpeed::setInnerAction(SGActionInterval* action) {
    sgAssignRetained(m_innerAction, action);
}

SGObject* SGSpeed::copyWithZone(SGZone* zone) {
    SGCopyInto<SGSpeed> copy(zone);
    // The base calls go to SGAction rather than an interval, since this action drives its inner
    // action through step, not update.
    SGAction::copyWithZone(copy.zone());
    copy.object()->initWithAction(autoreleasedCopy(m_innerAction), m_speed);
    return copy.object();
}

void SGSpeed::startWithTarget(SGNode* target) {
    SGAction::startWithTarget(target);
    m_innerAction->startWithTarget(target);
}

void SGSpeed::stop() {
    m_innerAction->stop();
    SGAction::stop();
}

void SGSpeed::step(float dt) {
    // Frame time is scaled: speed 2 with a 0.016 s frame advances the inner action by 0.032 s.
    m_innerAction->step(dt * m_speed);
}

bool SGSpeed::isDone() {
    // Done exactly when the inner action is done.
    return m_innerAction->isDone();
}

SGSpeed* SGSpeed::reverse() {
    auto* inner = dynamic_cast<SGActionInterval*>(m_innerAction->reverse());
    return inner != nullptr ? create(inner, m_speed) : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// SGDelayTime

SGDelayTime* SGDelayTime::create(float duration) {
    // Defines no update here, so it only takes up time, which is how SGSpawn uses it as padding.
    return sgCreateAction<SGDelayTime>([&](SGDelayTime* d) { return d->initWithDuration(duration); });
}

SGObject* SGDelayTime::copyWithZone(SGZone* zone) {
    SGCopyInto<SGDelayTime> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    return copy.object();
}

SGFiniteTimeAction* SGDelayTime::reverse() {
    // A delay reverses to a delay of the same length.
    return create(m_duration);
}

}  // namespace sg2d
