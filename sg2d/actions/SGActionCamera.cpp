/*
 * Keeps a followed node centred on screen by moving the action's target, and swings a node's
 * camera eye around a sphere. SGFollow can clamp that movement so a world rectangle keeps covering
 * the screen. It computes the clamp range once at init from the director's window size and applies
 * it on every step until the followed node stops running. SGOrbitCamera reads the camera's eye at
 * start to fill any start value passed as NaN. In update it then sets the eye from a radius and
 * two angles that change linearly with time.
 */
#include "SGActionCamera.h"

#include <cmath>

#include "SGActionComposite.h"
#include "SGCamera.h"
#include "SGDirector.h"

namespace sg2d {

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kPi = 3.1415927f;
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// SGFollow

SGFollow::~SGFollow() {
    SG_SAFE_RELEASE(m_followedNode);
}

SGFollow* SGFollow::create(SGNode* followedNode, const SGRect& world) {
    return sgCreateAction<SGFollow>([&](SGFollow* f) { return f->initWithTarget(followedNode, world); });
}

bool SGFollow::initWithTarget(SGNode* followedNode, const SGRect& world) {
    sgAssignRetained(m_followedNode, followedNode);
    // The zero rectangle turns clamping off. The screen size is read here once and stored for
    // every later step.
    m_boundarySet = !world.equals(SGRectZero);
    m_boundaryFullyCovered = false;
    const SGSize win = SGDirector::sharedDirector()->getWinSize();
    m_fullScreenSize = SGPoint(win.width, win.height);
    m_halfScreenSize = m_fullScreenSize * 0.5f;
    if (m_boundarySet) {
        // The bounds are the target positions that put the world's edges on the screen's edges. A
        // world at origin (0,0) of size 2000x1000 on a 480x320 screen gives x in -1520..0 and y in
        // -680..0.
        m_leftBoundary = -((world.origin.x + world.size.width) - m_fullScreenSize.x);
        m_rightBoundary = -world.origin.x;
        m_topBoundary = -world.origin.y;
        m_bottomBoundary = -((world.origin.y + world.size.height) - m_fullScreenSize.y);
        // A world narrower (or lower) than the screen: centre it.
        if (m_rightBoundary < m_leftBoundary) m_rightBoundary = m_leftBoundary = (m_leftBoundary + m_rightBoundary) / 2;
        // A world 200 high on a 320 screen gives bottom 120 and top 0. Both become 60, so the
        // world sits centred vertically.
        if (m_topBoundary < m_bottomBoundary) m_topBoundary = m_bottomBoundary = (m_topBoundary + m_bottomBoundary) / 2;
        // With both axes collapsed, step returns at once and leaves the target where it is.
        if (m_topBoundary == m_bottomBoundary && m_leftBoundary == m_rightBoundary) m_boundaryFullyCovered = true;
    }
    return true;
}

SGObject* SGFollow::copyWithZone(SGZone* zone) {
    SGCopyInto<SGFollow> copy(zone);
    SGAction::copyWithZone(copy.zone());
    SGFollow* c = copy.object();
    // The copy follows the same node and keeps the stored screen size and bounds instead of
    // recomputing them.
    sgAssignRetained(c->m_followedNode, m_followedNode);
    c->m_boundarySet = m_boundarySet;
    c->m_boundaryFullyCovered = m_boundaryFullyCovered;
    c->m_halfScreenSize = m_halfScreenSize;
    c->m_fullScreenSize = m_fullScreenSize;
    c->m_leftBoundary = m_leftBoundary;
    c->m_rightBoundary = m_rightBoundary;
    c->m_topBoundary = m_topBoundary;
    c->m_bottomBoundary = m_bottomBoundary;
    return c;
}

void SGFollow::step(float) {
    if (m_target == nullptr || m_followedNode == nullptr) return;
    if (m_boundarySet) {
        if (m_boundaryFullyCovered) return;
        // Puts the followed node at the screen's centre: half screen (240,160) with the node at
        // (1000,500) gives (-760,-340) before clamping.
        const SGPoint p = m_halfScreenSize - m_followedNode->getPosition();
        m_target->setPosition(SGPoint(sgClampFloat(p.x, m_leftBoundary, m_rightBoundary),
                                      sgClampFloat(p.y, m_bottomBoundary, m_topBoundary)));
    } else {
        m_target->setPosition(m_halfScreenSize - m_followedNode->getPosition());
    }
}

bool SGFollow::isDone() {
    // Ends once the followed node is no longer running, or when there is none.
    return m_followedNode == nullptr || !m_followedNode->isRunning();
}

void SGFollow::stop() {
    m_target = nullptr;
    SGAction::stop();
}

// ---------------------------------------------------------------------------------------------------------
// SGActionCamera

void SGActionCamera::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    // Needs a non-null target with a camera. Its eye, centre and up vectors are saved for
    // subclasses.
    SGCamera* camera = target->getCamera();
    camera->getCenter(&m_centerXOrig, &m_centerYOrig, &m_centerZOrig);
    camera->getEye(&m_eyeXOrig, &m_eyeYOrig, &m_eyeZOrig);
    camera->getUp(&m_upXOrig, &m_upYOrig, &m_upZOrig);
}

SGFiniteTimeAction* SGActionCamera::reverse() {
    // The reverse wraps this very action rather than a copy, so it plays the same state with time
    // running from 1 to 0.
    return SGReverseTime::create(this);
}

// ---------------------------------------------------------------------------------------------------------
// SGOrbitCamera

SGOrbitCamera* SGOrbitCamera::create(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                     float angleX, float deltaAngleX) {
    return sgCreateAction<SGOrbitCamera>([&](SGOrbitCamera* o) {
        return o->initWithDuration(duration, radius, deltaRadius, angleZ, deltaAngleZ, angleX, deltaAngleX);
    });
}

bool SGOrbitCamera::initWithDuration(float duration, float radius, float deltaRadius, float angleZ,
                                     float deltaAngleZ, float angleX, float deltaAngleX) {
    SGActionInterval::initWithDuration(duration);
    m_radius = radius;
    m_deltaRadius = deltaRadius;
    m_angleZ = angleZ;
    m_deltaAngleZ = deltaAngleZ;
    m_angleX = angleX;
    m_deltaAngleX = deltaAngleX;
    // The deltas are converted once here. The start angles stay in degrees until start, because
    // they may be NaN and get filled from the camera.
    m_radDeltaZ = deltaAngleZ * kDegreesToRadians;
    m_radDeltaX = deltaAngleX * kDegreesToRadians;
    return true;
}

SGObject* SGOrbitCamera::copyWithZone(SGZone* zone) {
    SGCopyInto<SGOrbitCamera> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    // Copies the current start values. If this action has already started, its NaN values were
    // replaced from its camera by then.
    copy.object()->initWithDuration(m_duration, m_radius, m_deltaRadius, m_angleZ, m_deltaAngleZ, m_angleX,
                                    m_deltaAngleX);
    return copy.object();
}

void SGOrbitCamera::startWithTarget(SGNode* target) {
    // Calls SGActionInterval directly, not SGActionCamera, so the saved centre fields stay at
    // their zero defaults and update orbits around them.
    SGActionInterval::startWithTarget(target);
    float radius = 0.f, zenith = 0.f, azimuth = 0.f;
    sphericalRadius(&radius, &zenith, &azimuth);
    // NaN marks a start value to take from the camera. Any other value is used as given, even if
    // it differs from the camera.
    if (std::isnan(m_radius)) m_radius = radius;
    if (std::isnan(m_angleZ)) m_angleZ = zenith * kRadiansToDegrees;
    if (std::isnan(m_angleX)) m_angleX = azimuth * kRadiansToDegrees;
    m_radZ = m_angleZ * kDegreesToRadians;
    m_radX = m_angleX * kDegreesToRadians;
}

void SGOrbitCamera::update(float t) {
    if (m_target == nullptr) return;
    // The radius is in units of the default eye distance: radius 1 with delta 1 at t = 0.5 puts
    // the eye 1.5 default distances out.
    const float r = (m_radius + m_deltaRadius * t) * SGCamera::getDefaultEyeZ();
    const float za = m_radZ + m_radDeltaZ * t;
    const float xa = m_radX + m_radDeltaX * t;
    // Spherical to Cartesian coordinates: za is the angle from +z, and xa is the angle in the x-y
    // plane measured from +x.
    const float i = std::sin(za) * std::cos(xa) * r + m_centerXOrig;
    const float j = std::sin(za) * std::sin(xa) * r + m_centerYOrig;
    const float k = std::cos(za) * r + m_centerZOrig;
    m_target->getCamera()->setEye(i, j, k);
}

void SGOrbitCamera::sphericalRadius(float* radius, float* zenith, float* azimuth) {
    float ex = 0.f, ey = 0.f, ez = 0.f, cx = 0.f, cy = 0.f, cz = 0.f;
    // Reads m_target's camera, so it needs a target, as set by startWithTarget.
    SGCamera* camera = m_target->getCamera();
    camera->getEye(&ex, &ey, &ez);
    camera->getCenter(&cx, &cy, &cz);
    const float x = ex - cx, y = ey - cy, z = ez - cz;
    // The distance is divided by the default eye distance at the end, so that update's
    // multiplication gives it back.
    float r = std::sqrt(x * x + y * y + z * z);
    float s = std::sqrt(x * x + y * y);
    if (s == 0.f) s = kSGFloatEpsilon;
    // Zero lengths would divide by zero below; epsilon gives azimuth 0 for an eye on the z axis
    // instead. asin only covers -90..90 degrees, so a negative x mirrors the azimuth to pi minus
    // it: x = -1, y = 0 gives pi.
    if (r == 0.f) r = kSGFloatEpsilon;
    *zenith = std::acos(z / r);
    *azimuth = x < 0.f ? kPi - std::asin(y / s) : std::asin(y / s);
    *radius = r / SGCamera::getDefaultEyeZ();
}

}  // namespace sg2d
