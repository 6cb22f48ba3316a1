// Control-point arrays and the actions that move a node along a cardinal spline through them.
#pragma once

#include <vector>

#include "SGAction.h"

namespace sg2d {

// Owns copies of its points: points are copied in and out, never shared.
class SGPointArray : public SGObject {
public:
    static SGPointArray* create(unsigned int capacity = 0);
    bool initWithCapacity(unsigned int capacity);

    void addControlPoint(const SGPoint& point);
    // Before the index; index = count appends. False (nothing inserted) past the end.
    bool insertControlPoint(const SGPoint& point, unsigned int index);
    // False (nothing changed) for an index outside the array.
    bool replaceControlPoint(const SGPoint& point, unsigned int index);
    bool removeControlPointAtIndex(unsigned int index);
    // The point at min(index, count - 1): past the end (also -1 as unsigned) the last; the zero point when empty.
    SGPoint getControlPointAtIndex(unsigned int index) const;
    unsigned int count() const { return static_cast<unsigned int>(m_points.size()); }

    // A new autoreleased array with the points in reverse order.
    SGPointArray* reverse() const;
    void reverseInline();

    const std::vector<SGPoint>& getControlPoints() const { return m_points; }
    void setControlPoints(std::vector<SGPoint> points) { m_points = std::move(points); }

    SGObject* copyWithZone(SGZone* zone) override;

private:
    std::vector<SGPoint> m_points;
};

// The cardinal spline segment from p1 to p2 (neighbours p0 and p3) at local time t in 0..1.
SGPoint sgCardinalSplineAt(const SGPoint& p0, const SGPoint& p1, const SGPoint& p2, const SGPoint& p3,
                           float tension, float t);

// Moves the target through absolute points. With one point the target goes to it; with none it stays.
class SGCardinalSplineTo : public SGActionInterval {
public:
    ~SGCardinalSplineTo() override;
    static SGCardinalSplineTo* create(float duration, SGPointArray* points, float tension);
    bool initWithDuration(float duration, SGPointArray* points, float tension);

    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;
    virtual void updatePosition(const SGPoint& newPosition);

    SGPointArray* getPoints() const { return m_points; }
    void setPoints(SGPointArray* points) { sgAssignRetained(m_points, points); }

protected:
    SGPointArray* m_points = nullptr;
    float m_deltaT = 0.f;
    float m_tension = 0.f;
    SGPoint m_previousPosition;
    SGPoint m_accumulatedDiff;
};

// The points are relative to the target's position at start.
class SGCardinalSplineBy : public SGCardinalSplineTo {
public:
    static SGCardinalSplineBy* create(float duration, SGPointArray* points, float tension);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    SGFiniteTimeAction* reverse() override;
    void updatePosition(const SGPoint& newPosition) override;

protected:
    SGPoint m_startPosition;
};

class SGCatmullRomTo : public SGCardinalSplineTo {
public:
    static SGCatmullRomTo* create(float duration, SGPointArray* points);
    bool initWithDuration(float duration, SGPointArray* points);
    SGObject* copyWithZone(SGZone* zone) override;
};

class SGCatmullRomBy : public SGCardinalSplineBy {
public:
    static SGCatmullRomBy* create(float duration, SGPointArray* points);
    bool initWithDuration(float duration, SGPointArray* points);
    SGObject* copyWithZone(SGZone* zone) override;
};

}  // namespace sg2d
