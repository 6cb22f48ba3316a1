/*
 * Stores control points and moves a node along a cardinal spline through them. SGPointArray is a
 * growable point list whose reads clamp the index. sgCardinalSplineAt evaluates one segment
 * between two points using their two neighbours. SGCardinalSplineTo works out the segment and the
 * local time from the overall time in update and hands the point to updatePosition.
 * SGCardinalSplineBy overrides updatePosition to add the start position, which makes its points
 * relative. The Catmull-Rom classes are the same actions with tension fixed at 0.5.
 */
#include "SGActionCatmullRom.h"

#include <algorithm>

namespace sg2d {

// ---------------------------------------------------------------------------------------------------------
// SGPointArray

SGPointArray* SGPointArray::create(unsigned int capacity) {
    return sgCreateAction<SGPointArray>([&](SGPointArray* a) { return a->initWithCapacity(capacity); });
}

// The capacity is ignored; the vector grows as points are added.
bool SGPointArray::initWithCapacity(unsigned int) {
    return true;
}

void SGPointArray::addControlPoint(const SGPoint& point) {
    m_points.push_back(point);
}

bool SGPointArray::insertControlPoint(const SGPoint& point, unsigned int index) {
    if (index > m_points.size()) return false;
    m_points.insert(m_points.begin() + index, point);
    return true;
}

bool SGPointArray::replaceControlPoint(const SGPoint& point, unsigned int index) {
    if (index >= m_points.size()) return false;
    m_points[index] = point;
    return true;
}

bool SGPointArray::removeControlPointAtIndex(unsigned int index) {
    if (index >= m_points.size()) return false;
    m_points.erase(m_points.begin() + index);
    return true;
}

SGPoint SGPointArray::getControlPointAtIndex(unsigned int index) const {
    if (m_points.empty()) return SGPointZero;
    return m_points[std::min<std::size_t>(index, m_points.size() - 1)];
}

SGPointArray* SGPointArray::reverse() const {
    SGPointArray* reversed = create();
    // Builds the reversed list in one pass from reverse iterators and leaves the source unchanged.
    reversed->m_points.assign(m_points.rbegin(), m_points.rend());
    return reversed;
}

void SGPointArray::reverseInline() {
    const std::size_t n = m_points.size();
    // Swaps pairs from both ends, so an odd count leaves the middle point in place. Five points
    // swap 0 with 4 and 1 with 3.
    for (std::size_t i = 0; i < n / 2; ++i) std::swap(m_points[i], m_points[n - 1 - i]);
}

SGObject* SGPointArray::copyWithZone(SGZone*) {
    // The zone is ignored and the copy is built directly with its own vector of points.
    auto* copy = new SGPointArray();
    copy->m_points = m_points;
    return copy;
}

// ---------------------------------------------------------------------------------------------------------
// Spline function

SGPoint sgCardinalSplineAt(const SGPoint& p0, const SGPoint& p1, const SGPoint& p2, const SGPoint& p3,
                           float tension, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    // s scales the tangents: tension 0.5 gives 0.25, and tension 1 gives 0, a curve with flat
    // tangents at both ends.
    const float s = (1 - tension) / 2;
    // At t = 0 the weights are 0, 1, 0, 0 and at t = 1 they are 0, 0, 1, 0. So every segment
    // starts on p1 and ends on p2 whatever the tension.
    const float b1 = s * ((-t3 + (2 * t2)) - t);
    const float b2 = s * (-t3 + t2) + (2 * t3 - 3 * t2 + 1);
    const float b3 = s * (t3 - 2 * t2 + t) + (-2 * t3 + 3 * t2);
    const float b4 = s * (t3 - t2);
    return SGPoint(p0.x * b1 + p1.x * b2 + p2.x * b3 + p3.x * b4, p0.y * b1 + p1.y * b2 + p2.y * b3 + p3.y * b4);
}

// ---------------------------------------------------------------------------------------------------------
// SGCardinalSplineTo

SGCardinalSplineTo::~SGCardinalSplineTo() {
    SG_SAFE_RELEASE(m_points);
}

SGCardinalSplineTo* SGCardinalSplineTo::create(float duration, SGPointArray* points, float tension) {
    return sgCreateAction<SGCardinalSplineTo>(
        [&](SGCardinalSplineTo* a) { return a->initWithDuration(duration, points, tension); });
}

bool SGCardinalSplineTo::initWithDuration(float duration, SGPointArray* points, float tension) {
    // A null array fails init. The array is retained, not copied, so later edits to it change the
    // path.
    if (points == nullptr) return false;
    SGActionInterval::initWithDuration(duration);
    setPoints(points);
    m_tension = tension;
    return true;
}

SGObject* SGCardinalSplineTo::copyWithZone(SGZone* zone) {
    SGCopyInto<SGCardinalSplineTo> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    // The copy is given the same point array, not a duplicate of it.
    copy.object()->initWithDuration(m_duration, m_points, m_tension);
    return copy.object();
}

void SGCardinalSplineTo::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    // With fewer than two points there is no segment; update handles those arrays on its own.
    const unsigned int segments = m_points->count() - 1;
    // One segment lies between each pair of neighbouring points: five points give four segments
    // and an m_deltaT of 0.25.
    m_deltaT = m_points->count() >= 2 ? 1.f / static_cast<float>(segments) : 1.f;
    // The starting position is remembered so update can tell when other code has moved the target.
    m_previousPosition = target->getPosition();
    m_accumulatedDiff = SGPointZero;
}

void SGCardinalSplineTo::update(float t) {
    if (m_target == nullptr) return;
    const unsigned int count = m_points->count();
    // With no points the target is left where it is.
    if (count == 0) return;
    SGPoint newPosition;
    if (count == 1) {
        newPosition = m_points->getControlPointAtIndex(0);
    } else {
        long p = 0;
        float lt = 0.f;
        // The end is handled on its own so that it lands on the last point rather than depending
        // on float division.
        if (t == 1.f) {
            p = static_cast<long>(count) - 1;
            lt = 1.f;
        } else {
            // Eases may hand times below 0: those extrapolate the first segment.
            p = std::max(0, sgTruncToInt(t / m_deltaT));
            lt = (t - m_deltaT * static_cast<float>(p)) / m_deltaT;
        }
        // Neighbours outside the array repeat its first or last point.
        auto at = [&](long index) {
            return m_points->getControlPointAtIndex(
                static_cast<unsigned int>(std::clamp<long>(index, 0, static_cast<long>(count) - 1)));
        };
        const long i = p;
        // At t = 1, p is the last index. Its next neighbour clamps to the last point, which lt = 1
        // returns.
        newPosition = sgCardinalSplineAt(at(i - 1), at(i), at(i + 1), at(i + 2), m_tension, lt);
    }
    // Moves made by others since the last update stay in effect.
    const SGPoint diff = m_target->getPosition() - m_previousPosition;
    if (diff.x != 0.f || diff.y != 0.f) {
        m_accumulatedDiff = m_accumulatedDiff + diff;
        newPosition = newPosition + m_accumulatedDiff;
    }
    // updatePosition is virtual, and SGCardinalSplineBy adds its start position there.
    updatePosition(newPosition);
}

void SGCardinalSplineTo::updatePosition(const SGPoint& newPosition) {
    // m_previousPosition records what was set, so the next update's difference holds only moves
    // made by other code.
    m_target->setPosition(newPosition);
    m_previousPosition = newPosition;
}

SGFiniteTimeAction* SGCardinalSplineTo::reverse() {
    // The new action runs the same points backwards. reverse() builds a fresh array, so this
    // action's points stay as they are.
    return SGCardinalSplineTo::create(m_duration, m_points->reverse(), m_tension);
}

// ---------------------------------------------------------------------------------------------------------
// SGCardinalSplineBy

SGCardinalSplineBy* SGCardinalSplineBy::create(float duration, SGPointArray* points, float tension) {
    return sgCreateAction<SGCardinalSplineBy>(
        [&](SGCardinalSplineBy* a) { return a->initWithDuration(duration, points, tension); });
}

SGObject* SGCardinalSplineBy::copyWithZone(SGZone* zone) {
    SGCopyInto<SGCardinalSplineBy> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_points, m_tension);
    return copy.object();
}

void SGCardinalSplineBy::startWithTarget(SGNode* target) {
    SGCardinalSplineTo::startWithTarget(target);
    // Read after the base start, which has already saved the same position as m_previousPosition.
    m_startPosition = target->getPosition();
}

void SGCardinalSplineBy::updatePosition(const SGPoint& newPosition) {
    // Points are offsets from the start: a start of (100,50) with the spline point (10,0) puts the
    // target at (110,50). m_previousPosition keeps this absolute result for the outside-move
    // check.
    const SGPoint p = newPosition + m_startPosition;
    m_target->setPosition(p);
    m_previousPosition = p;
}

SGFiniteTimeAction* SGCardinalSplineBy::reverse() {
    // Works on a copy of the points, so this action's array is untouched.
    std::vector<SGPoint> points = m_points->getControlPoints();
    // With no points, the reverse is an empty By action too.
    if (points.empty()) return SGCardinalSplineBy::create(m_duration, SGPointArray::create(), m_tension);
    // Absolute points to differences from the previous point.
    for (std::size_t i = points.size() - 1; i >= 1; --i) points[i] = points[i] - points[i - 1];
    std::reverse(points.begin(), points.end());
    // The last difference, negated, becomes the first point.
    const SGPoint last = points.back();
    points.pop_back();
    points.insert(points.begin(), -last);
    // Back to absolute points: a running sum from the new first point.
    for (std::size_t i = 1; i < points.size(); ++i) points[i] = -points[i] + points[i - 1];
    // Traced for (0,0), (10,0), (10,10), the points become (0,0), (0,-10), (-10,-10). Taken from
    // (10,10), where the forward run ends, they pass (10,0) and return to the start.
    SGPointArray* reversed = SGPointArray::create();
    reversed->setControlPoints(std::move(points));
    return SGCardinalSplineBy::create(m_duration, reversed, m_tension);
}

// ---------------------------------------------------------------------------------------------------------
// Catmull-Rom forms (tension 0.5)

SGCatmullRomTo* SGCatmullRomTo::create(float duration, SGPointArray* points) {
    return sgCreateAction<SGCatmullRomTo>([&](SGCatmullRomTo* a) { return a->initWithDuration(duration, points); });
}

bool SGCatmullRomTo::initWithDuration(float duration, SGPointArray* points) {
    // Catmull-Rom here is the cardinal spline with tension fixed at 0.5.
    return SGCardinalSplineTo::initWithDuration(duration, points, 0.5f);
}

SGObject* SGCatmullRomTo::copyWithZone(SGZone* zone) {
    SGCopyInto<SGCatmullRomTo> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    // Copies go through this class's initialiser, so the tension is set to 0.5 again rather than
    // copied.
    copy.object()->initWithDuration(m_duration, m_points);
    return copy.object();
}

SGCatmullRomBy* SGCatmullRomBy::create(float duration, SGPointArray* points) {
    return sgCreateAction<SGCatmullRomBy>([&](SGCatmullRomBy* a) { return a->initWithDuration(duration, points); });
}

bool SGCatmullRomBy::initWithDuration(float duration, SGPointArray* points) {
    // Uses the To initialiser, since the By form's only extra state, m_startPosition, is set at
    // start.
    return SGCardinalSplineTo::initWithDuration(duration, points, 0.5f);
}

SGObject* SGCatmullRomBy::copyWithZone(SGZone* zone) {
    SGCopyInto<SGCatmullRomBy> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_points);
    return copy.object();
}

}  // namespace sg2d
