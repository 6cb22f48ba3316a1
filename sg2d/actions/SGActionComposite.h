// Actions that run other actions: in sequence, side by side, repeated, reversed, on another node, faster or
// slower; and the two fillers, a delay and the padding action.
#pragma once

#include <cstdarg>

#include "SGAction.h"

namespace sg2d {

// Only pointers to SGArray appear in this header, so a forward declaration is enough.
class SGArray;

// Pads a sequence or spawn made of one action: duration 0, does nothing.
class ExtraAction : public SGFiniteTimeAction {
public:
    static ExtraAction* create();
    SGObject* copyWithZone(SGZone* zone) override;
    SGFiniteTimeAction* reverse() override;
    void update(float t) override;
    void step(float dt) override;
};

// Holds exactly two finite-time actions in m_actions, so a run of any length is built as nested
// pairs.
class SGSequence : public SGActionInterval {
public:
    ~SGSequence() override;
    // Null-terminated; folded left into pairs. Null when the first action is null.
    static SGSequence* create(SGFiniteTimeAction* first, ...) __attribute__((sentinel));
    // Reads the remaining actions from args; the caller owns args and must va_start it before the
    // call and va_end it after.
    static SGSequence* createWithVariableList(SGFiniteTimeAction* first, va_list args);
    // Null for an empty array.
    static SGSequence* createWithArray(SGArray* actions);
    static SGSequence* createWithTwoActions(SGFiniteTimeAction* first, SGFiniteTimeAction* second);
    bool initWithTwoActions(SGFiniteTimeAction* first, SGFiniteTimeAction* second);

    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void stop() override;
    void update(float t) override;
    // Null when either half has no reverse.
    SGFiniteTimeAction* reverse() override;

private:
    // The first and second half in run order; both are null by default.
    SGFiniteTimeAction* m_actions[2] = {nullptr, nullptr};
    float m_split = 0.f;
    // Starts at −1, which names neither slot of m_actions.
    int m_last = -1;
};

// Runs m_one and m_two side by side. Its create forms mirror SGSequence's, including the
// null-terminated variadic list.
class SGSpawn : public SGActionInterval {
public:
    ~SGSpawn() override;
    // Also sentinel-checked: the variadic list must end with a null pointer.
    static SGSpawn* create(SGFiniteTimeAction* first, ...) __attribute__((sentinel));
    static SGSpawn* createWithVariableList(SGFiniteTimeAction* first, va_list args);
    static SGSpawn* createWithArray(SGArray* actions);
    static SGSpawn* createWithTwoActions(SGFiniteTimeAction* one, SGFiniteTimeAction* two);
    // The shorter half is padded with a delay so that both end together.
    bool initWithTwoActions(SGFiniteTimeAction* one, SGFiniteTimeAction* two);

    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void stop() override;
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;

private:
    // After initWithTwoActions, one of these halves may be the delay-padded form of what was
    // passed in.
    SGFiniteTimeAction* m_one = nullptr;
    SGFiniteTimeAction* m_two = nullptr;
};

// Runs its inner finite-time action a counted number of times within one interval; the inner
// action can be swapped through setInnerAction.
class SGRepeat : public SGActionInterval {
public:
    ~SGRepeat() override;
    static SGRepeat* create(SGFiniteTimeAction* action, unsigned int times);
    bool initWithAction(SGFiniteTimeAction* action, unsigned int times);

    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void stop() override;
    void update(float t) override;
    bool isDone() override;
    SGFiniteTimeAction* reverse() override;

    // Returns the held pointer without retaining it.
    SGFiniteTimeAction* getInnerAction() const { return m_innerAction; }
    void setInnerAction(SGFiniteTimeAction* action);
    unsigned int getTimes() const { return m_times; }

private:
    unsigned int m_times = 0;
    unsigned int m_total = 0;
    float m_nextDt = 0.f;
    bool m_actionInstant = false;
    SGFiniteTimeAction* m_innerAction = nullptr;
};

// Repeats an interval action with no end: isDone always returns false, so it never reports itself
// finished.
class SGRepeatForever : public SGActionInterval {
public:
    ~SGRepeatForever() override;
    // Accepts only an interval action, whereas SGRepeat accepts any finite-time action.
    static SGRepeatForever* create(SGActionInterval* action);
    bool initWithAction(SGActionInterval* action);

    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void step(float dt) override;
    // Inside a sequence or spawn it does nothing.
    void update(float) override {}
    bool isDone() override { return false; }
    SGFiniteTimeAction* reverse() override;

    SGActionInterval* getInnerAction() const { return m_innerAction; }
    void setInnerAction(SGActionInterval* action);

private:
    SGActionInterval* m_innerAction = nullptr;
};

// Wraps one finite-time action, m_other, and overrides start, stop, update and reverse to act
// through it.
class SGReverseTime : public SGActionInterval {
public:
    ~SGReverseTime() override;
    static SGReverseTime* create(SGFiniteTimeAction* action);
    bool initWithAction(SGFiniteTimeAction* action);

    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void stop() override;
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;

private:
    SGFiniteTimeAction* m_other = nullptr;
};

// Holds a node of its own in m_forcedTarget beside the wrapped action, apart from the node passed
// to startWithTarget; the accessors are virtual, so subclasses may change which node is held.
class SGTargetedAction : public SGActionInterval {
public:
    ~SGTargetedAction() override;
    static SGTargetedAction* create(SGNode* target, SGFiniteTimeAction* action);
    bool initWithTarget(SGNode* target, SGFiniteTimeAction* action);

    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void stop() override;
    void update(float t) override;

    virtual SGNode* getForcedTarget() { return m_forcedTarget; }
    virtual void setForcedTarget(SGNode* target);

private:
    SGNode* m_forcedTarget = nullptr;
    SGFiniteTimeAction* m_action = nullptr;
};

// Steps its inner action with frame time scaled by the speed; not a finite-time action.
class SGSpeed : public SGAction {
public:
    ~SGSpeed() override;
    static SGSpeed* create(SGActionInterval* action, float speed);
    bool initWithAction(SGActionInterval* action, float speed);

    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() override;
    // Not marked override, unlike the reverse of every other class here, and it returns SGSpeed*
    // rather than SGFiniteTimeAction*.
    virtual SGSpeed* reverse();

    float getSpeed() const { return m_speed; }
    // The value is stored as given, with no range check.
    void setSpeed(float speed) { m_speed = speed; }
    SGActionInterval* getInnerAction() const { return m_innerAction; }
    void setInnerAction(SGActionInterval* action);

private:
    float m_speed = 0.f;
    SGActionInterval* m_innerAction = nullptr;
};

// update is empty, so this action changes nothing on its target and only takes up its duration.
class SGDelayTime : public SGActionInterval {
public:
    static SGDelayTime* create(float duration);
    SGObject* copyWithZone(SGZone* zone) override;
    void update(float) override {}
    SGFiniteTimeAction* reverse() override;
};

}  // namespace sg2d
