// Grid actions: interval actions that give their target a grid at start and move its vertices or tiles on
// every update; the instant actions that switch a grid off or keep it for the next effect; and the wrappers
// that drive an effect's amplitude over time.
#pragma once

#include "SGAction.h"
#include "SGGrid.h"

namespace sg2d {

class SGGridAction : public SGActionInterval {
public:
    // Null when the grid size is not whole columns and rows of at least 1 (or is too large for the kind).
    static SGGridAction* create(float duration, const SGSize& gridSize);
    using SGActionInterval::initWithDuration;
    virtual bool initWithDuration(float duration, const SGSize& gridSize);
    // A new grid for the target; none for the bare action (which then runs without touching its target).
    virtual SGGridBase* getGrid();

    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    SGFiniteTimeAction* reverse() override;

    const SGSize& getGridSize() const { return m_gridSize; }

protected:
    // A grid this action may take over and write: its own kind and size (the bare action has no kind).
    virtual bool isOwnGrid(const SGGridBase* grid) const { return hasOwnSize(grid); }
    SGGridBase* targetGrid() const;
    bool hasOwnSize(const SGGridBase* grid) const;

    SGSize m_gridSize;
};

class SGGrid3DAction : public SGGridAction {
public:
    using SGGridAction::initWithDuration;
    bool initWithDuration(float duration, const SGSize& gridSize) override;
    SGGridBase* getGrid() override;
    SGObject* copyWithZone(SGZone* zone) override;

    // On the target's grid; nothing is read or written when it is not a SGGrid3D of this action's size.
    sgmVec3 vertex(const SGPoint& position) const;
    sgmVec3 restVertex(const SGPoint& position) const;
    void setVertex(const SGPoint& position, const sgmVec3& vertex);

protected:
    bool isOwnGrid(const SGGridBase* grid) const override;
    SGGrid3D* grid3D() const;
};

class SGTiledGrid3DAction : public SGGridAction {
public:
    using SGGridAction::initWithDuration;
    static SGTiledGrid3DAction* create(float duration, const SGSize& gridSize);
    bool initWithDuration(float duration, const SGSize& gridSize) override;
    SGGridBase* getGrid() override;
    SGObject* copyWithZone(SGZone* zone) override;

    // On the target's grid; nothing is read or written when it is not a SGTiledGrid3D of this action's size.
    sgQuad3 tile(const SGPoint& position) const;
    sgQuad3 restTile(const SGPoint& position) const;
    void setTile(const SGPoint& position, const sgQuad3& quad);

protected:
    bool isOwnGrid(const SGGridBase* grid) const override;
    SGTiledGrid3D* tiledGrid() const;
};

// Shared part of the amplitude wrappers: the wrapped action (retained) and the rate.
class SGAmplitudeAction : public SGActionInterval {
public:
    ~SGAmplitudeAction() override;
    bool initWithAction(SGAction* action, float duration);
    float getRate() const { return m_rate; }
    void setRate(float rate) { m_rate = rate; }
    SGActionInterval* getInnerAction() const { return m_other; }

    void startWithTarget(SGNode* target) override;

protected:
    // Fills a copy: the interval part, a copy of the wrapped action and the rate.
    void copyInto(SGAmplitudeAction* copy, SGZone* zone);

    float m_rate = 1.f;
    SGActionInterval* m_other = nullptr;
};

class SGAccelDeccelAmplitude : public SGAmplitudeAction {
public:
    static SGAccelDeccelAmplitude* create(SGAction* action, float duration);
    void update(float t) override;
    SGObject* copyWithZone(SGZone* zone) override;
    SGFiniteTimeAction* reverse() override;
};

class SGAccelAmplitude : public SGAmplitudeAction {
public:
    static SGAccelAmplitude* create(SGAction* action, float duration);
    void update(float t) override;
    SGObject* copyWithZone(SGZone* zone) override;
    SGFiniteTimeAction* reverse() override;
};

class SGDeccelAmplitude : public SGAmplitudeAction {
public:
    static SGDeccelAmplitude* create(SGAction* action, float duration);
    void update(float t) override;
    SGObject* copyWithZone(SGZone* zone) override;
    SGFiniteTimeAction* reverse() override;
};

// Switches the target's grid off (which puts the director's projection back).
class SGStopGrid : public SGActionInstant {
public:
    static SGStopGrid* create();
    void startWithTarget(SGNode* target) override;
    SGObject* copyWithZone(SGZone* zone) override;
};

// Lets the next `times` grid actions on the target keep its grid and start from its current vertices.
class SGReuseGrid : public SGActionInstant {
public:
    static SGReuseGrid* create(int times);
    bool initWithTimes(int times);
    void startWithTarget(SGNode* target) override;
    SGObject* copyWithZone(SGZone* zone) override;
    int getTimes() const { return m_times; }

private:
    int m_times = 0;
};

}  // namespace sg2d
