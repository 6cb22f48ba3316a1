// Following a node with the screen, and moving a node's camera.
#pragma once

#include "SGAction.h"

namespace sg2d {

// Moves its target (typically a layer holding the followed node) so that the followed node stays in the middle
// of the screen, within the world rectangle when one is given. Runs until the followed node stops running.
class SGFollow : public SGAction {
public:
    ~SGFollow() override;
    // The zero rectangle means no boundary.
    static SGFollow* create(SGNode* followedNode, const SGRect& world = SGRectZero);
    bool initWithTarget(SGNode* followedNode, const SGRect& world = SGRectZero);

    SGObject* copyWithZone(SGZone* zone) override;
    void step(float dt) override;
    bool isDone() override;
    void stop() override;

    bool isBoundarySet() const { return m_boundarySet; }
    void setBoundarySet(bool set) { m_boundarySet = set; }

protected:
    SGNode* m_followedNode = nullptr;
    bool m_boundarySet = false;
    bool m_boundaryFullyCovered = false;
    SGPoint m_halfScreenSize;
    SGPoint m_fullScreenSize;
    float m_leftBoundary = 0.f, m_rightBoundary = 0.f, m_topBoundary = 0.f, m_bottomBoundary = 0.f;
};

// Base of the camera actions: reads the target's camera at start.
class SGActionCamera : public SGActionInterval {
public:
    void startWithTarget(SGNode* target) override;
    // A reverse-time action over this one.
    SGFiniteTimeAction* reverse() override;

protected:
    float m_centerXOrig = 0.f, m_centerYOrig = 0.f, m_centerZOrig = 0.f;
    float m_eyeXOrig = 0.f, m_eyeYOrig = 0.f, m_eyeZOrig = 0.f;
    float m_upXOrig = 0.f, m_upYOrig = 0.f, m_upZOrig = 0.f;
};

// Moves the camera's eye on a sphere: radius, polar angle z and azimuth x (degrees) change linearly with time.
// A start value that is not a number is taken from the camera at the first start.
class SGOrbitCamera : public SGActionCamera {
public:
    static SGOrbitCamera* create(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                 float angleX, float deltaAngleX);
    bool initWithDuration(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                          float angleX, float deltaAngleX);

    SGObject* copyWithZone(SGZone* zone) override;
    // The orbit is around the origin: the camera's centre is not read.
    void startWithTarget(SGNode* target) override;
    void update(float t) override;
    // Radius (in units of the default eye distance), zenith and azimuth (radians) of the target's camera.
    void sphericalRadius(float* radius, float* zenith, float* azimuth);

protected:
    float m_radius = 0.f, m_deltaRadius = 0.f;
    float m_angleZ = 0.f, m_deltaAngleZ = 0.f;
    float m_angleX = 0.f, m_deltaAngleX = 0.f;
    float m_radZ = 0.f, m_radDeltaZ = 0.f;
    float m_radX = 0.f, m_radDeltaX = 0.f;
};

}  // namespace sg2d
