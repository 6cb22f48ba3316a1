/*
 * A rotary knob control: a track sprite, a progress timer showing the value as a percentage, and a
 * thumb sprite rotated with the value. Dragging turns the angle swept around the progress timer's
 * position since the last touch into a change of value scaled by the range; setValue clamps it,
 * updates the progress and the thumb, and fires value changed. onTouchBegan records the first
 * location and marks the knob selected and grey, each move needs that previous location, and an
 * ended or cancelled touch restores white and deselects.
 */
#include "SGControlPotentiometer.h"

#include <algorithm>
#include <cmath>

#include "SGProgressTimer.h"
#include "SGSprite.h"

namespace sg2d::extension {

namespace {

// Thumb tint while a touch is held.
constexpr Color3B kPressed(166, 166, 166);

// Same retain-first setter as the colour picker uses.
template <class T>
void assign(T*& slot, T* value) {
    if (slot == value) return;
    if (value != nullptr) value->retain();
    if (slot != nullptr) slot->release();
    slot = value;
}

}  // namespace

// Drops the references taken by setThumbSprite and setProgressTimer.
SGControlPotentiometer::~SGControlPotentiometer() {
    if (m_thumbSprite != nullptr) m_thumbSprite->release();
    if (m_progressTimer != nullptr) m_progressTimer->release();
}

SGControlPotentiometer* SGControlPotentiometer::create(const char* trackFile, const char* progressFile,
                                                       const char* thumbFile) {
    SGSprite* track = SGSprite::create(trackFile);
    SGSprite* progressSprite = SGSprite::create(progressFile);
    SGSprite* thumb = SGSprite::create(thumbFile);
    // A missing progress image leaves the timer null, which init rejects like a missing track or
    // thumb.
    SGProgressTimer* progress = progressSprite != nullptr ? SGProgressTimer::create(progressSprite) : nullptr;
    auto* knob = new SGControlPotentiometer();
    if (!knob->initWithTrackProgressAndThumb(track, progress, thumb)) {
        delete knob;
        return nullptr;
    }
    knob->autorelease();
    return knob;
}

bool SGControlPotentiometer::initWithTrackProgressAndThumb(SGSprite* track, SGProgressTimer* progress,
                                                           SGSprite* thumb) {
    // Checked before any setter runs, so a rejected knob holds no references.
    if (track == nullptr || progress == nullptr || thumb == nullptr) return false;
    if (!SGControl::init()) return false;
    setTouchEnabled(true);
    setProgressTimer(progress);
    setThumbSprite(thumb);
    thumb->setPosition(progress->getPosition());
    // The thumb draws above the progress, and the progress above the track at the default z order.
    addChildWithZOrder(thumb, 2);
    addChildWithZOrder(progress, 1);
    addChild(track);
    // The content size comes from the track, and isTouchInside derives the touch radius from it.
    setContentSize(track->getContentSize());
    m_minimumValue = 0.f;
    m_maximumValue = 1.f;
    // Fires value changed once, before any target can be registered.
    setValue(0.f);
    return true;
}

void SGControlPotentiometer::setThumbSprite(SGSprite* sprite) { assign(m_thumbSprite, sprite); }
void SGControlPotentiometer::setProgressTimer(SGProgressTimer* timer) { assign(m_progressTimer, timer); }

void SGControlPotentiometer::setValue(float value) {
    value = std::max(value, m_minimumValue);
    value = std::min(value, m_maximumValue);
    m_value = value;
    const float range = m_maximumValue - m_minimumValue;
    const float percent = range != 0.f ? (value - m_minimumValue) / range : 0.f;
    if (m_progressTimer != nullptr) m_progressTimer->setPercentage(percent * 100.f);
    if (m_thumbSprite != nullptr) m_thumbSprite->setRotation(percent * 360.f);
    sendActionsForEvents(kControlEventValueChanged);
}

void SGControlPotentiometer::setMinimumValue(float value) {
    m_minimumValue = value;
    if (value >= m_maximumValue) m_maximumValue = value + 1.f;
    setValue(m_maximumValue);
}

void SGControlPotentiometer::setMaximumValue(float value) {
    m_maximumValue = value;
    if (value <= m_minimumValue) m_minimumValue = value - 1.f;
    setValue(m_minimumValue);
}

void SGControlPotentiometer::setEnabled(bool enabled) {
    SGControl::setEnabled(enabled);
    // A disabled knob shows its thumb at half opacity.
    if (m_thumbSprite != nullptr) m_thumbSprite->setOpacity(enabled ? 255 : 128);
}

bool SGControlPotentiometer::isTouchInside(SGTouch* touch) {
    // A circle around the progress timer with a radius of half the smaller content side; the timer
    // is always set once init has succeeded.
    const float distance = distanceBetweenPoints(m_progressTimer->getPosition(), getTouchLocation(touch));
    return distance < std::min(m_contentSize.width, m_contentSize.height) / 2;
}

float SGControlPotentiometer::distanceBetweenPoints(const SGPoint& a, const SGPoint& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

float SGControlPotentiometer::angleBetweenLines(const SGPoint& startA, const SGPoint& endA, const SGPoint& startB,
                                                const SGPoint& endB) {
    // atan2 takes x before y here, so each angle is measured clockwise from straight up, and a
    // clockwise drag gives a positive difference. Example: a previous touch straight above the
    // centre (0 degrees) and a new one straight right (90 degrees) give +90.
    const float a = std::atan2(endA.x - startA.x, endA.y - startA.y);
    const float b = std::atan2(endB.x - startB.x, endB.y - startB.y);
    return static_cast<float>(((a - b) * 180.f) / M_PI);
}

bool SGControlPotentiometer::onTouchBegan(SGTouch* touch, SGEvent*) {
    // The touch must fall inside the knob's circle, and the knob must be enabled and visible.
    if (!isTouchInside(touch) || !isEnabled() || !isVisible()) return false;
    m_previousLocation = getTouchLocation(touch);
    setSelected(true);
    m_thumbSprite->setColor(kPressed);
    return true;
}

void SGControlPotentiometer::onTouchMoved(SGTouch* touch, SGEvent*) {
    const SGPoint location = getTouchLocation(touch);
    const SGPoint centre = m_progressTimer->getPosition();
    float angle = angleBetweenLines(centre, location, centre, m_previousLocation);
    // Across 12 o'clock the difference is one small step, not most of a turn.
    if (angle > 180.f) angle -= 360.f;
    // Example: a = 179 and b = -179 degrees differ by 358, which the step above turns into -2.
    if (angle < -180.f) angle += 360.f;
    // A quarter turn changes the value by a quarter of the range: +90 degrees with min 0 and max 2
    // adds 0.5 before setValue clamps.
    setValue(m_value + angle / 360.f * (m_maximumValue - m_minimumValue));
    // Each move measures from the last one, so the value follows the drag step by step.
    m_previousLocation = location;
}

// Undoes onTouchBegan: white thumb and no selection.
void SGControlPotentiometer::endTouch() {
    m_thumbSprite->setColor(sgWHITE);
    setSelected(false);
}

void SGControlPotentiometer::onTouchEnded(SGTouch*, SGEvent*) { endTouch(); }

// A cancelled touch ends the turn like a lifted one, or the knob would stay selected and grey.
void SGControlPotentiometer::onTouchCancelled(SGTouch*, SGEvent*) { endTouch(); }

}  // namespace sg2d::extension
