// Actions: objects that change one node over time, bound to it while they run and stepped once per frame.
#pragma once

#include "SGNode.h"
#include "SGObject.h"

namespace sg2d {

// Shortest stored duration: an interval action of duration 0 still completes, in one step after its first.
constexpr float kSGActionMinDuration = 1.1920929e-7f;
constexpr int kSGActionTagInvalid = -1;

// Writes a copy into the zone's object, or into a new T (reference count 1) when the zone holds none.
// The zone handed on to the base class's copyWithZone always names the object being filled.
template <class T>
class SGCopyInto {
public:
    explicit SGCopyInto(SGZone* zone)
        : m_object(zone != nullptr && zone->m_pCopyObject != nullptr ? static_cast<T*>(zone->m_pCopyObject)
                                                                       : new T()),
          m_zone(m_object) {}
    T* object() const { return m_object; }
    SGZone* zone() { return &m_zone; }

private:
    T* m_object;
    SGZone m_zone;
};

// Creates, initialises and autoreleases; null (the half-made object deleted) when the initialiser fails.
template <class T, class Init>
T* sgCreateAction(Init&& init) {
    T* action = new T();
    if (!init(action)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

class SGAction : public SGObject {
public:
    SGAction();
    ~SGAction() override;

    // A base action: does nothing and is always done.
    static SGAction* create();
    // "<SGAction | Tag = n>".
    const char* description();

    SGObject* copyWithZone(SGZone* zone) override;
    // t: normalised time, 0 at the start and 1 at the end.
    void update(float t) override;
    virtual bool isDone();
    virtual void startWithTarget(SGNode* target);
    virtual void stop();
    virtual void step(float dt);

    SGNode* getOriginalTarget() const { return m_originalTarget; }
    void setOriginalTarget(SGNode* target) { m_originalTarget = target; }
    SGNode* getTarget() const { return m_target; }
    void setTarget(SGNode* target) { m_target = target; }
    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Set while an action manager lists this action; the manager refuses to run it a second time meanwhile.
    bool isManaged() const { return m_managed; }
    void setManaged(bool managed) { m_managed = managed; }

protected:
    SGNode* m_originalTarget = nullptr;
    SGNode* m_target = nullptr;
    int m_tag = kSGActionTagInvalid;
    bool m_managed = false;
};

class SGFiniteTimeAction : public SGAction {
public:
    float getDuration() const { return m_duration; }
    void setDuration(float duration) { m_duration = duration; }
    // A new autoreleased action that runs this one backwards, or null when there is none.
    virtual SGFiniteTimeAction* reverse();

protected:
    float m_duration = 0.f;
};

class SGActionInterval : public SGFiniteTimeAction {
public:
    // A bare timer of the given duration.
    static SGActionInterval* create(float duration);
    // A duration of exactly 0 is stored as kSGActionMinDuration.
    bool initWithDuration(float duration);

    SGObject* copyWithZone(SGZone* zone) override;
    bool isDone() override;
    void step(float dt) override;
    void startWithTarget(SGNode* target) override;
    SGFiniteTimeAction* reverse() override;

    float getElapsed() const { return m_elapsed; }
    bool isFirstTick() const { return m_firstTick; }

    void setAmplitudeRate(float rate);
    float getAmplitudeRate();

protected:
    float m_elapsed = 0.f;
    bool m_firstTick = true;
};

class SGActionInstant : public SGFiniteTimeAction {
public:
    SGObject* copyWithZone(SGZone* zone) override;
    bool isDone() override;
    // Performs the action: update(1).
    void step(float dt) override;
    void update(float t) override;
    // An autoreleased copy of itself.
    SGFiniteTimeAction* reverse() override;
};

// Retained-pointer assignment: nothing when the pointer is already held.
template <class T>
void sgAssignRetained(T*& field, T* value) {
    if (field == value) return;
    if (value != nullptr) value->retain();
    if (field != nullptr) field->release();
    field = value;
}

// Float to int without undefined behaviour: NaN gives 0, values beyond the int range the nearest end.
int sgTruncToInt(float value);
// The low byte of the truncated value, as colour and opacity channels store it.
SGubyte sgLowByte(float value);

}  // namespace sg2d
