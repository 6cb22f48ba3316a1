/*
 * Implements the interval actions that change one node property over time: rotation, position
 * (moves, jumps and Bézier curves), skew, scale, blinking, opacity and tint. Each class records
 * the node's starting value in startWithTarget, and update sets the property from that start and a
 * progress t; the formulas reach their end values at t = 1. The To variants turn their absolute
 * goals into deltas at start and then reuse the By logic. Position actions go through
 * stackPosition, so several of them running on one node add up instead of overwriting each other.
 * Colour actions reach the node only through SGRGBAProtocol, which is taken at start and dropped
 * at stop.
 */
#include "SGActionProperty.h"

#include <cmath>

namespace sg2d {

namespace {

// The node's value reduced into one turn (m = 360, or 180 for skew x), keeping its sign.
float reduceAngle(float angle, float m) {
    // fmod keeps the sign of its first argument, so with m = 360 an angle of 370 gives 10 and -370
    // gives -10.
    return angle > 0.f ? std::fmod(angle, m) : std::fmod(angle, -m);
}

// Difference wrapped so that the node turns the shorter way.
float wrapDifference(float d) {
    // Example: a start of 350 and a goal of 10 give d = -340, wrapped to 20, so the node turns 20
    // degrees forward to 370 rather than 340 degrees back; only one 360 is ever added or removed.
    if (d > 180.f) d -= 360.f;
    if (d < -180.f) d += 360.f;
    return d;
}

// The stacking position rule: moves made by others since the last update shift the start.
void stackPosition(SGNode* target, SGPoint& start, SGPoint& previous, const SGPoint& offset) {
    // Example: start (0, 0), last set (10, 0), and another action has since moved the node to (15,
    // 0). The start becomes (5, 0) and this action's offset is added to it, so the other move is
    // kept.
    const SGPoint current = target->getPosition();
    start = start + (current - previous);
    const SGPoint next = start + offset;
    target->setPosition(next);
    previous = next;
}

float bezierAt(float c1, float c2, float end, float t) {
    const float u = 1.f - t;
    // A cubic Bézier whose first point is the origin, so that term drops out; t = 0 gives 0, t = 1
    // gives end, and c1 and c2 are the control points.
    return 3.f * t * u * u * c1 + 3.f * t * t * u * c2 + t * t * t * end;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Rotation

SGRotateTo* SGRotateTo::create(float duration, float angle) {
    // Both axes get the same goal angle.
    return create(duration, angle, angle);
}
SGRotateTo* SGRotateTo::create(float duration, float angleX, float angleY) {
    return sgCreateAction<SGRotateTo>([&](SGRotateTo* a) { return a->initWithDuration(duration, angleX, angleY); });
}
bool SGRotateTo::initWithDuration(float duration, float angleX, float angleY) {
    SGActionInterval::initWithDuration(duration);
    m_dstAngleX = angleX;
    m_dstAngleY = angleY;
    return true;
}
SGObject* SGRotateTo::copyWithZone(SGZone* zone) {
    SGCopyInto<SGRotateTo> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_dstAngleX, m_dstAngleY);
    return copy.object();
}
void SGRotateTo::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    // The start is reduced and the difference wrapped on each axis, so the node turns at most 180
    // degrees; the resulting angle can lie outside 0 to 360, e.g. 370 after turning from 350 to
    // 10.
    m_startAngleX = reduceAngle(target->getRotationX(), 360.f);
    m_diffAngleX = wrapDifference(m_dstAngleX - m_startAngleX);
    m_startAngleY = reduceAngle(target->getRotationY(), 360.f);
    m_diffAngleY = wrapDifference(m_dstAngleY - m_startAngleY);
}
void SGRotateTo::update(float t) {
    if (m_target == nullptr) return;
    m_target->setRotationX(m_startAngleX + m_diffAngleX * t);
    m_target->setRotationY(m_startAngleY + m_diffAngleY * t);
}

SGRotateBy* SGRotateBy::create(float duration, float angle) {
    return create(duration, angle, angle);
}
SGRotateBy* SGRotateBy::create(float duration, float angleX, float angleY) {
    return sgCreateAction<SGRotateBy>([&](SGRotateBy* a) { return a->initWithDuration(duration, angleX, angleY); });
}
bool SGRotateBy::initWithDuration(float duration, float angleX, float angleY) {
    SGActionInterval::initWithDuration(duration);
    m_angleX = angleX;
    m_angleY = angleY;
    return true;
}
SGObject* SGRotateBy::copyWithZone(SGZone* zone) {
    SGCopyInto<SGRotateBy> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_angleX, m_angleY);
    return copy.object();
}
void SGRotateBy::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    // Unlike SGRotateTo, the start is taken unreduced and the angles are added as given, so an
    // angle of 720 turns the node twice.
    m_startAngleX = target->getRotationX();
    m_startAngleY = target->getRotationY();
}
void SGRotateBy::update(float t) {
    if (m_target == nullptr) return;
    m_target->setRotationX(m_startAngleX + m_angleX * t);
    m_target->setRotationY(m_startAngleY + m_angleY * t);
}
SGFiniteTimeAction* SGRotateBy::reverse() {
    // Both angles are negated, applied from wherever the node is when the reverse starts.
    return create(m_duration, -m_angleX, -m_angleY);
}

// ---------------------------------------------------------------------------------------------------------
// Moves

SGMoveBy* SGMoveBy::create(float duration, const SGPoint& delta) {
    return sgCreateAction<SGMoveBy>([&](SGMoveBy* a) { return a->initWithDuration(duration, delta); });
}
bool SGMoveBy::initWithDuration(float duration, const SGPoint& delta) {
    SGActionInterval::initWithDuration(duration);
    m_positionDelta = delta;
    return true;
}
SGObject* SGMoveBy::copyWithZone(SGZone* zone) {
    SGCopyInto<SGMoveBy> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_positionDelta);
    return copy.object();
}
void SGMoveBy::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    // Start and previous both begin at the current position; stackPosition keeps them in step
    // after that.
    m_previousPosition = m_startPosition = target->getPosition();
}
void SGMoveBy::update(float t) {
    if (m_target == nullptr) return;
    // The offset grows linearly: at t = 0.5 a delta of (100, 40) adds (50, 20) to the start, which
    // other moves may have shifted.
    stackPosition(m_target, m_startPosition, m_previousPosition, m_positionDelta * t);
}
SGFiniteTimeAction* SGMoveBy::reverse() {
    return create(m_duration, -m_positionDelta);
}

SGMoveTo* SGMoveTo::create(float duration, const SGPoint& position) {
    return sgCreateAction<SGMoveTo>([&](SGMoveTo* a) { return a->initWithDuration(duration, position); });
}
bool SGMoveTo::initWithDuration(float duration, const SGPoint& position) {
    // The delta stays (0, 0) until the first start, so an early reverse is a move by nothing.
    SGActionInterval::initWithDuration(duration);
    m_endPosition = position;
    return true;
}
SGObject* SGMoveTo::copyWithZone(SGZone* zone) {
    SGCopyInto<SGMoveTo> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_endPosition);
    return copy.object();
}
void SGMoveTo::startWithTarget(SGNode* target) {
    SGMoveBy::startWithTarget(target);
    // SGMoveBy's start runs first, then the delta becomes the distance still to go, and
    // SGMoveBy::update does the rest; e.g. a goal of (100, 0) from (30, 0) gives a delta of (70,
    // 0).
    m_positionDelta = m_endPosition - target->getPosition();
}

// ---------------------------------------------------------------------------------------------------------
// Skews

SGSkewTo* SGSkewTo::create(float duration, float skewX, float skewY) {
    return sgCreateAction<SGSkewTo>([&](SGSkewTo* a) { return a->initWithDuration(duration, skewX, skewY); });
}
bool SGSkewTo::initWithDuration(float duration, float skewX, float skewY) {
    SGActionInterval::initWithDuration(duration);
    m_endSkewX = skewX;
    m_endSkewY = skewY;
    return true;
}
SGObject* SGSkewTo::copyWithZone(SGZone* zone) {
    SGCopyInto<SGSkewTo> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_endSkewX, m_endSkewY);
    return copy.object();
}
void SGSkewTo::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    m_startSkewX = reduceAngle(target->getSkewX(), 180.f);
    m_deltaX = wrapDifference(m_endSkewX - m_startSkewX);
    // X is reduced by 180 and Y by 360, and each difference is then wrapped the shorter way.
    m_startSkewY = reduceAngle(target->getSkewY(), 360.f);
    m_deltaY = wrapDifference(m_endSkewY - m_startSkewY);
}
void SGSkewTo::update(float t) {
    if (m_target == nullptr) return;
    m_target->setSkewX(m_startSkewX + m_deltaX * t);
    m_target->setSkewY(m_startSkewY + m_deltaY * t);
}

SGSkewBy* SGSkewBy::create(float duration, float deltaSkewX, float deltaSkewY) {
    return sgCreateAction<SGSkewBy>(
        [&](SGSkewBy* a) { return a->initWithDuration(duration, deltaSkewX, deltaSkewY); });
}
bool SGSkewBy::initWithDuration(float duration, float deltaSkewX, float deltaSkewY) {
    // The deltas fill SGSkewTo's end values only; startWithTarget replaces them.
    SGSkewTo::initWithDuration(duration, deltaSkewX, deltaSkewY);
    m_skewX = deltaSkewX;
    m_skewY = deltaSkewY;
    return true;
}
SGObject* SGSkewBy::copyWithZone(SGZone* zone) {
    SGCopyInto<SGSkewBy> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_skewX, m_skewY);
    return copy.object();
}
void SGSkewBy::startWithTarget(SGNode* target) {
    SGSkewTo::startWithTarget(target);
    // Replaces the wrapped differences SGSkewTo just computed with the raw deltas, so a skew by
    // 270 is not shortened to -90, and sets the end values to start plus delta.
    m_deltaX = m_skewX;
    m_deltaY = m_skewY;
    m_endSkewX = m_startSkewX + m_deltaX;
    m_endSkewY = m_startSkewY + m_deltaY;
}
SGFiniteTimeAction* SGSkewBy::reverse() {
    return create(m_duration, -m_skewX, -m_skewY);
}

// ---------------------------------------------------------------------------------------------------------
// Jumps

SGJumpBy* SGJumpBy::create(float duration, const SGPoint& delta, float height, unsigned int jumps) {
    return sgCreateAction<SGJumpBy>([&](SGJumpBy* a) { return a->initWithDuration(duration, delta, height, jumps); });
}
bool SGJumpBy::initWithDuration(float duration, const SGPoint& delta, float height, unsigned int jumps) {
    SGActionInterval::initWithDuration(duration);
    m_delta = delta;
    m_height = height;
    m_jumps = jumps;
    return true;
}
SGObject* SGJumpBy::copyWithZone(SGZone* zone) {
    SGCopyInto<SGJumpBy> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_delta, m_height, m_jumps);
    return copy.object();
}
void SGJumpBy::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    m_previousPosition = m_startPosition = target->getPosition();
}
void SGJumpBy::update(float t) {
    if (m_target == nullptr) return;
    // f is the fraction of the current hop: with 2 jumps, t = 0.25 gives f = 0.5, the top of the
    // first hop, and t = 1 gives f = 0, so the node lands exactly on the delta.
    const float f = std::fmod(t * static_cast<float>(m_jumps), 1.f);
    // 4 f (1 - f) is 0 at both ends of a hop and 1 in its middle, so height is the peak above the
    // straight path to delta.y * t; with zero jumps f stays 0 and the path is a straight line.
    const float y = m_height * 4.f * f * (1.f - f) + m_delta.y * t;
    stackPosition(m_target, m_startPosition, m_previousPosition, SGPoint(m_delta.x * t, y));
}
SGFiniteTimeAction* SGJumpBy::reverse() {
    // Same height and jump count, in the opposite direction.
    return create(m_duration, -m_delta, m_height, m_jumps);
}

SGJumpTo* SGJumpTo::create(float duration, const SGPoint& position, float height, unsigned int jumps) {
    return sgCreateAction<SGJumpTo>([&](SGJumpTo* a) { return a->initWithDuration(duration, position, height, jumps); });
}
bool SGJumpTo::initWithDuration(float duration, const SGPoint& position, float height, unsigned int jumps) {
    // The absolute position sits in m_delta until startWithTarget replaces it with the distance
    // from the start.
    SGJumpBy::initWithDuration(duration, position, height, jumps);
    m_endPosition = position;
    return true;
}
SGObject* SGJumpTo::copyWithZone(SGZone* zone) {
    SGCopyInto<SGJumpTo> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_endPosition, m_height, m_jumps);
    return copy.object();
}
void SGJumpTo::startWithTarget(SGNode* target) {
    SGJumpBy::startWithTarget(target);
    // Uses m_startPosition, just set by SGJumpBy::startWithTarget, so the jump lands on the goal.
    m_delta = m_endPosition - m_startPosition;
}

// ---------------------------------------------------------------------------------------------------------
// Bezier curves

SGBezierBy* SGBezierBy::create(float duration, const BezierConfig& config) {
    return sgCreateAction<SGBezierBy>([&](SGBezierBy* a) { return a->initWithDuration(duration, config); });
}
bool SGBezierBy::initWithDuration(float duration, const BezierConfig& config) {
    SGActionInterval::initWithDuration(duration);
    m_config = config;
    return true;
}
SGObject* SGBezierBy::copyWithZone(SGZone* zone) {
    SGCopyInto<SGBezierBy> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_config);
    return copy.object();
}
void SGBezierBy::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    m_previousPosition = m_startPosition = target->getPosition();
}
void SGBezierBy::update(float t) {
    if (m_target == nullptr) return;
    const SGPoint offset(bezierAt(m_config.controlPoint_1.x, m_config.controlPoint_2.x, m_config.endPosition.x, t),
                         bezierAt(m_config.controlPoint_1.y, m_config.controlPoint_2.y, m_config.endPosition.y, t));
    // The offsets are relative to the start, so stackPosition lets other moves shift the whole
    // curve.
    stackPosition(m_target, m_startPosition, m_previousPosition, offset);
}
SGFiniteTimeAction* SGBezierBy::reverse() {
    BezierConfig r;
    // The reversed curve begins where this one ends: its end is the way back, and the control
    // points, measured from the old end and swapped, trace the same curve backwards. Example: end
    // (100, 0) with controls (0, 50) and (100, 50) gives end (-100, 0) with controls (0, 50) and
    // (-100, 50).
    r.endPosition = -m_config.endPosition;
    r.controlPoint_1 = m_config.controlPoint_2 - m_config.endPosition;
    r.controlPoint_2 = m_config.controlPoint_1 - m_config.endPosition;
    return SGBezierBy::create(m_duration, r);
}

SGBezierTo* SGBezierTo::create(float duration, const BezierConfig& config) {
    return sgCreateAction<SGBezierTo>([&](SGBezierTo* a) { return a->initWithDuration(duration, config); });
}
bool SGBezierTo::initWithDuration(float duration, const BezierConfig& config) {
    // The relative configuration stays zero until the first start (an early reverse moves nothing).
    SGActionInterval::initWithDuration(duration);
    m_toConfig = config;
    return true;
}
SGObject* SGBezierTo::copyWithZone(SGZone* zone) {
    SGCopyInto<SGBezierTo> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_toConfig);
    return copy.object();
}
void SGBezierTo::startWithTarget(SGNode* target) {
    SGBezierBy::startWithTarget(target);
    // Absolute points become offsets from the node's position at start, so SGBezierBy::update
    // works unchanged; e.g. a goal of (100, 0) from (20, 0) gives an end offset of (80, 0).
    m_config.endPosition = m_toConfig.endPosition - m_startPosition;
    m_config.controlPoint_1 = m_toConfig.controlPoint_1 - m_startPosition;
    m_config.controlPoint_2 = m_toConfig.controlPoint_2 - m_startPosition;
}

// ---------------------------------------------------------------------------------------------------------
// Scales

SGScaleTo* SGScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}
SGScaleTo* SGScaleTo::create(float duration, float scaleX, float scaleY) {
    return sgCreateAction<SGScaleTo>([&](SGScaleTo* a) { return a->initWithDuration(duration, scaleX, scaleY); });
}
bool SGScaleTo::initWithDuration(float duration, float scaleX, float scaleY) {
    SGActionInterval::initWithDuration(duration);
    m_endScaleX = scaleX;
    m_endScaleY = scaleY;
    return true;
}
SGObject* SGScaleTo::copyWithZone(SGZone* zone) {
    SGCopyInto<SGScaleTo> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_endScaleX, m_endScaleY);
    return copy.object();
}
void SGScaleTo::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    // The deltas are plain differences, so the node reaches the goal scales exactly at t = 1.
    m_startScaleX = target->getScaleX();
    m_startScaleY = target->getScaleY();
    m_deltaX = m_endScaleX - m_startScaleX;
    m_deltaY = m_endScaleY - m_startScaleY;
}
void SGScaleTo::update(float t) {
    if (m_target == nullptr) return;
    m_target->setScaleX(m_startScaleX + m_deltaX * t);
    m_target->setScaleY(m_startScaleY + m_deltaY * t);
}

SGScaleBy* SGScaleBy::create(float duration, float scale) {
    return create(duration, scale, scale);
}
SGScaleBy* SGScaleBy::create(float duration, float scaleX, float scaleY) {
    return sgCreateAction<SGScaleBy>([&](SGScaleBy* a) { return a->initWithDuration(duration, scaleX, scaleY); });
}
SGObject* SGScaleBy::copyWithZone(SGZone* zone) {
    SGCopyInto<SGScaleBy> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    // Here m_endScaleX and m_endScaleY hold factors, not goal scales, so re-initialising with them
    // copies the factors.
    copy.object()->initWithDuration(m_duration, m_endScaleX, m_endScaleY);
    return copy.object();
}
void SGScaleBy::startWithTarget(SGNode* target) {
    SGScaleTo::startWithTarget(target);
    // Replaces SGScaleTo's difference with the change the factor causes: a start of 2 and a factor
    // of 1.5 give a delta of 1, so the node ends at 3.
    m_deltaX = m_startScaleX * m_endScaleX - m_startScaleX;
    m_deltaY = m_startScaleY * m_endScaleY - m_startScaleY;
}
SGFiniteTimeAction* SGScaleBy::reverse() {
    // A factor of 0 (or one whose reciprocal overflows) cannot be undone: its reverse leaves that axis as it
    // is rather than push inf, then NaN, into the node.
    auto undo = [](float factor) {
        // Example: a factor of 2 gives 0.5, while a factor of 0 gives inf, which is replaced by 1.
        const float inverse = 1.f / factor;
        return std::isfinite(inverse) ? inverse : 1.f;
    };
    return create(m_duration, undo(m_endScaleX), undo(m_endScaleY));
}

// ---------------------------------------------------------------------------------------------------------
// Blink

SGBlink* SGBlink::create(float duration, unsigned int blinks) {
    return sgCreateAction<SGBlink>([&](SGBlink* a) { return a->initWithDuration(duration, blinks); });
}
bool SGBlink::initWithDuration(float duration, unsigned int blinks) {
    SGActionInterval::initWithDuration(duration);
    m_times = blinks;
    return true;
}
SGObject* SGBlink::copyWithZone(SGZone* zone) {
    SGCopyInto<SGBlink> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_times);
    return copy.object();
}
void SGBlink::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    // The visibility at start is saved so that stop can restore it.
    m_originalState = target->isVisible();
}
void SGBlink::update(float t) {
    // The step that ends the blink leaves the visibility alone; stop puts the original back.
    if (m_target == nullptr || isDone()) return;
    // Each blink takes 1 / m_times of the progress, hidden in its first half and shown in its
    // second; with 2 blinks, t = 0.1 is hidden and t = 0.3 is shown.
    const float slice = 1.f / static_cast<float>(m_times);
    m_target->setVisible(std::fmod(t, slice) > slice / 2.f);
}
void SGBlink::stop() {
    // The original visibility comes back before the base stop runs, also when the blink is stopped
    // early.
    if (m_target != nullptr) m_target->setVisible(m_originalState);
    SGActionInterval::stop();
}
SGFiniteTimeAction* SGBlink::reverse() {
    // A fresh blink with the same duration and count.
    return create(m_duration, m_times);
}

// ---------------------------------------------------------------------------------------------------------
// Opacity and colour

void SGActionRGBA::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    // Null when the node does not implement SGRGBAProtocol; the colour actions then skip reading
    // start values.
    m_rgba = dynamic_cast<SGRGBAProtocol*>(target);
}
void SGActionRGBA::stop() {
    // Cleared so that a stopped action holds no pointer into the node.
    m_rgba = nullptr;
    SGActionInterval::stop();
}

SGFadeIn* SGFadeIn::create(float duration) {
    return sgCreateAction<SGFadeIn>([&](SGFadeIn* a) { return a->initWithDuration(duration); });
}
SGObject* SGFadeIn::copyWithZone(SGZone* zone) {
    SGCopyInto<SGFadeIn> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    return copy.object();
}
void SGFadeIn::update(float t) {
    // Opacity rises from 0 to 255 at t = 1, whatever the node's opacity was at start.
    if (SGRGBAProtocol* node = rgba()) node->setOpacity(sgLowByte(255.f * t));
}
SGFiniteTimeAction* SGFadeIn::reverse() {
    return SGFadeOut::create(m_duration);
}

SGFadeOut* SGFadeOut::create(float duration) {
    return sgCreateAction<SGFadeOut>([&](SGFadeOut* a) { return a->initWithDuration(duration); });
}
SGObject* SGFadeOut::copyWithZone(SGZone* zone) {
    SGCopyInto<SGFadeOut> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    return copy.object();
}
void SGFadeOut::update(float t) {
    // Falls from 255 to 0, the mirror of SGFadeIn.
    if (SGRGBAProtocol* node = rgba()) node->setOpacity(sgLowByte(255.f * (1.f - t)));
}
SGFiniteTimeAction* SGFadeOut::reverse() {
    return SGFadeIn::create(m_duration);
}

SGFadeTo* SGFadeTo::create(float duration, SGubyte opacity) {
    return sgCreateAction<SGFadeTo>([&](SGFadeTo* a) { return a->initWithDuration(duration, opacity); });
}
bool SGFadeTo::initWithDuration(float duration, SGubyte opacity) {
    SGActionInterval::initWithDuration(duration);
    m_toOpacity = opacity;
    return true;
}
SGObject* SGFadeTo::copyWithZone(SGZone* zone) {
    SGCopyInto<SGFadeTo> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_toOpacity);
    return copy.object();
}
void SGFadeTo::startWithTarget(SGNode* target) {
    SGActionRGBA::startWithTarget(target);
    // Without the RGBA protocol, m_fromOpacity is not read from the node.
    if (m_rgba != nullptr) m_fromOpacity = m_rgba->getOpacity();
}
void SGFadeTo::update(float t) {
    if (SGRGBAProtocol* node = rgba()) {
        // Interpolated in float, e.g. from 100 to 200 at t = 0.25 gives 125 before sgLowByte.
        node->setOpacity(sgLowByte(m_fromOpacity + (static_cast<float>(m_toOpacity) - m_fromOpacity) * t));
    }
}

SGTintTo* SGTintTo::create(float duration, SGubyte red, SGubyte green, SGubyte blue) {
    return sgCreateAction<SGTintTo>([&](SGTintTo* a) { return a->initWithDuration(duration, red, green, blue); });
}
bool SGTintTo::initWithDuration(float duration, SGubyte red, SGubyte green, SGubyte blue) {
    SGActionInterval::initWithDuration(duration);
    m_to = Color3B(red, green, blue);
    return true;
}
SGObject* SGTintTo::copyWithZone(SGZone* zone) {
    SGCopyInto<SGTintTo> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_to.r, m_to.g, m_to.b);
    return copy.object();
}
void SGTintTo::startWithTarget(SGNode* target) {
    SGActionRGBA::startWithTarget(target);
    if (m_rgba != nullptr) m_from = m_rgba->getColor();
}
void SGTintTo::update(float t) {
    SGRGBAProtocol* node = rgba();
    if (node == nullptr) return;
    auto channel = [t](SGubyte from, SGubyte to) {
        // Each channel moves linearly on its own, e.g. red from 0 to 255 at t = 0.5 gives 127.5
        // before sgLowByte.
        return sgLowByte(from + (static_cast<float>(to) - from) * t);
    };
    node->setColor(Color3B(channel(m_from.r, m_to.r), channel(m_from.g, m_to.g), channel(m_from.b, m_to.b)));
}

SGTintBy* SGTintBy::create(float duration, std::int16_t deltaRed, std::int16_t deltaGreen, std::int16_t deltaBlue) {
    return sgCreateAction<SGTintBy>(
        [&](SGTintBy* a) { return a->initWithDuration(duration, deltaRed, deltaGreen, deltaBlue); });
}
bool SGTintBy::initWithDuration(float duration, std::int16_t deltaRed, std::int16_t deltaGreen,
                                std::int16_t deltaBlue) {
    SGActionInterval::initWithDuration(duration);
    m_deltaR = deltaRed;
    m_deltaG = deltaGreen;
    m_deltaB = deltaBlue;
    return true;
}
SGObject* SGTintBy::copyWithZone(SGZone* zone) {
    SGCopyInto<SGTintBy> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    copy.object()->initWithDuration(m_duration, m_deltaR, m_deltaG, m_deltaB);
    return copy.object();
}
void SGTintBy::startWithTarget(SGNode* target) {
    SGActionRGBA::startWithTarget(target);
    if (m_rgba != nullptr) {
        const Color3B& c = m_rgba->getColor();
        m_fromR = c.r;
        m_fromG = c.g;
        m_fromB = c.b;
    }
}
void SGTintBy::update(float t) {
    SGRGBAProtocol* node = rgba();
    if (node == nullptr) return;
    // The deltas are signed, so a channel can fall: a start of 200 with a delta of -100 gives 150
    // at t = 0.5.
    node->setColor(Color3B(sgLowByte(m_fromR + m_deltaR * t), sgLowByte(m_fromG + m_deltaG * t),
                           sgLowByte(m_fromB + m_deltaB * t)));
}
SGFiniteTimeAction* SGTintBy::reverse() {
    // Negating an int16_t promotes it to int, so each value is cast back to match the create
    // signature.
    return create(m_duration, static_cast<std::int16_t>(-m_deltaR), static_cast<std::int16_t>(-m_deltaG),
                  static_cast<std::int16_t>(-m_deltaB));
}

}  // namespace sg2d
