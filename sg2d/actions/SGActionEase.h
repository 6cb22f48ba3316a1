// Ease actions: wrap an interval action and hand it a reshaped time f(t) instead of t.
#pragma once

#include "SGAction.h"

namespace sg2d {

// Base ease that holds one interval action in m_inner and, through update, decides which time that
// action sees; derived eases change only that mapping plus their create, copy and reverse.
class SGActionEase : public SGActionInterval {
public:
    ~SGActionEase() override;
    static SGActionEase* create(SGActionInterval* action);
    // Returns false on a null action; otherwise takes the action's duration and a reference to it.
    bool initWithAction(SGActionInterval* action);

    // Keeps the tag (the family's other copies do not).
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void stop() override;
    void update(float t) override;
    // Null when the inner action has no reverse.
    SGFiniteTimeAction* reverse() override;
    // Returns m_inner without retaining it.
    virtual SGActionInterval* getInnerAction() { return m_inner; }

protected:
    // The inner action's reverse as an interval action, or null.
    SGActionInterval* reversedInner();

    // startWithTarget, stop, update and reverse dereference this without a null check, so a
    // successful initWithAction must come first; the destructor releases it.
    SGActionInterval* m_inner = nullptr;
};

// An ease with one rate parameter; its reverse, and those of SGEaseIn and SGEaseOut, use 1/m_rate.
class SGEaseRateAction : public SGActionEase {
public:
    static SGEaseRateAction* create(SGActionInterval* action, float rate);
    bool initWithAction(SGActionInterval* action, float rate);
    SGObject* copyWithZone(SGZone* zone) override;
    SGFiniteTimeAction* reverse() override;
    float getRate() const { return m_rate; }
    // There is no range check: a rate of 0 makes reverse compute 1/0 = +inf, and SGEaseOut's
    // update raises t to that power.
    void setRate(float rate) { m_rate = rate; }

protected:
    float m_rate = 0.f;
};

// Each generated class supplies its curve in update plus create, copy and reverse; initWithAction
// and m_rate come from SGEaseRateAction.
#define SG_EASE_RATE_CLASS(Name)                                           \
    class Name : public SGEaseRateAction {                                 \
    public:                                                                \
        static Name* create(SGActionInterval* action, float rate);         \
        SGObject* copyWithZone(SGZone* zone) override;                     \
        void update(float t) override;                                     \
        SGFiniteTimeAction* reverse() override;                            \
    };
SG_EASE_RATE_CLASS(SGEaseIn)
SG_EASE_RATE_CLASS(SGEaseOut)
SG_EASE_RATE_CLASS(SGEaseInOut)
#undef SG_EASE_RATE_CLASS

#define SG_EASE_CLASS(Name, Base)                                          \
    class Name : public Base {                                             \
    public:                                                                \
        static Name* create(SGActionInterval* action);                     \
        SGObject* copyWithZone(SGZone* zone) override;                     \
        void update(float t) override;                                     \
        SGFiniteTimeAction* reverse() override;                            \
    };
SG_EASE_CLASS(SGEaseExponentialIn, SGActionEase)
SG_EASE_CLASS(SGEaseExponentialOut, SGActionEase)
SG_EASE_CLASS(SGEaseExponentialInOut, SGActionEase)
SG_EASE_CLASS(SGEaseSineIn, SGActionEase)
SG_EASE_CLASS(SGEaseSineOut, SGActionEase)
SG_EASE_CLASS(SGEaseSineInOut, SGActionEase)
SG_EASE_CLASS(SGEaseBackIn, SGActionEase)
SG_EASE_CLASS(SGEaseBackOut, SGActionEase)
SG_EASE_CLASS(SGEaseBackInOut, SGActionEase)

class SGEaseBounce : public SGActionEase {
public:
    static SGEaseBounce* create(SGActionInterval* action);
    SGObject* copyWithZone(SGZone* zone) override;
    SGFiniteTimeAction* reverse() override;
    // The bounce curve; thresholds compared in double precision.
    float bounceTime(float time);
};

// These forms derive from SGEaseBounce to share bounceTime. SGEaseBounce itself has no update of
// its own, so it runs the inner action unchanged.
SG_EASE_CLASS(SGEaseBounceIn, SGEaseBounce)
SG_EASE_CLASS(SGEaseBounceOut, SGEaseBounce)
SG_EASE_CLASS(SGEaseBounceInOut, SGEaseBounce)
#undef SG_EASE_CLASS

class SGEaseElastic : public SGActionEase {
public:
    static SGEaseElastic* create(SGActionInterval* action);
    static SGEaseElastic* create(SGActionInterval* action, float period);
    // The default of 0.3 equals the kDefaultPeriod used by the one-argument create.
    bool initWithAction(SGActionInterval* action, float period = 0.3f);
    SGObject* copyWithZone(SGZone* zone) override;
    // Null: the plain elastic ease has no reverse.
    SGFiniteTimeAction* reverse() override;
    float getPeriod() const { return m_period; }
    // There is no range check; a value set here is used from the next update on.
    void setPeriod(float period) { m_period = period; }

protected:
    float m_period = 0.3f;
};

// Each generated class gets two create forms, the one-argument form using kDefaultPeriod;
// initWithAction and m_period come from SGEaseElastic.
#define SG_EASE_ELASTIC_CLASS(Name)                                        \
    class Name : public SGEaseElastic {                                    \
    public:                                                                \
        static Name* create(SGActionInterval* action);                     \
        static Name* create(SGActionInterval* action, float period);       \
        SGObject* copyWithZone(SGZone* zone) override;                     \
        void update(float t) override;                                     \
        SGFiniteTimeAction* reverse() override;                            \
    };
// A period of 0 would hand the inner action sin(+-inf) = NaN; the forms substitute their own value then.
SG_EASE_ELASTIC_CLASS(SGEaseElasticIn)
SG_EASE_ELASTIC_CLASS(SGEaseElasticOut)
SG_EASE_ELASTIC_CLASS(SGEaseElasticInOut)
#undef SG_EASE_ELASTIC_CLASS

}  // namespace sg2d
