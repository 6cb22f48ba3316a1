/*
 * Implements a two-button stepper: minus and plus sprites side by side, each with a text label
 * child, stepping a double value by a fixed step. A touch records which half is held and schedules
 * a repeat tick, and update steps that side, slowly at first and then steadily. A release inside
 * the control applies one more step. setValueWithSendingEvent is the single place that clamps or
 * wraps the value and greys a label at its limit, and the range and wraps setters rerun it on the
 * current value.
 */
#include "SGControlStepper.h"

#include "SGControlHelpers.h"
#include "SGLabelTTF.h"
#include "SGScheduler.h"
#include "SGSprite.h"

namespace sg2d::extension {

namespace {

constexpr Color3B kPressed(166, 166, 166);
// Repeating starts 0.45 s after the press and then ticks every 0.15 s.
constexpr float kRepeatDelay = 0.45f;
constexpr float kRepeatInterval = 0.15f;
// Below this many ticks only every third one steps.
constexpr int kSlowTicks = 12;

// Retains the new object before releasing the old one; a repeated pointer returns early and null
// clears the slot.
template <class T>
void assign(T*& slot, T* value) {
    if (slot == value) return;
    if (value != nullptr) value->retain();
    if (slot != nullptr) slot->release();
    slot = value;
}

}  // namespace

SGControlStepper::SGControlStepper() = default;

SGControlStepper::~SGControlStepper() {
    // Unschedules first so that the repeat selector cannot fire once destruction has begun.
    unscheduleAllSelectors();
    if (m_minusSprite != nullptr) m_minusSprite->release();
    if (m_plusSprite != nullptr) m_plusSprite->release();
    if (m_minusLabel != nullptr) m_minusLabel->release();
    if (m_plusLabel != nullptr) m_plusLabel->release();
}

SGControlStepper* SGControlStepper::create(SGSprite* minus, SGSprite* plus) {
    auto* stepper = new SGControlStepper();
    if (!stepper->initWithMinusAndPlusSprites(minus, plus)) {
        delete stepper;
        return nullptr;
    }
    stepper->autorelease();
    return stepper;
}

bool SGControlStepper::initWithMinusAndPlusSprites(SGSprite* minus, SGSprite* plus) {
    if (minus == nullptr || plus == nullptr) return false;
    if (!SGControl::init()) return false;
    setTouchEnabled(true);
    // Defaults: autorepeat and continuous on, range 0..100, step 1, no wrapping.
    m_autorepeat = true;
    m_continuous = true;
    m_minimumValue = 0;
    m_maximumValue = 100;
    m_value = 0;
    m_stepValue = 1;
    m_wraps = false;
    setIgnoreAnchorPointForPosition(false);

    const SGSize minusSize = minus->getContentSize();
    const SGSize plusSize = plus->getContentSize();
    setMinusSprite(minus);
    // Minus takes the left part; plus is placed right after it at minusSize.width, and both are
    // centred on the minus sprite's height.
    minus->setPosition(SGPoint(minusSize.width / 2, minusSize.height / 2));
    addChild(minus);
    SGLabelTTF* minusLabel = SGLabelTTF::create("-", "CourierNewPSMT", 40);
    // A label failure returns false with minus already retained; the destructor releases it when
    // create deletes the stepper.
    if (minusLabel == nullptr) return false;
    setMinusLabel(minusLabel);
    // Minus starts grey because the start value 0 equals the minimum; plus starts dark.
    minusLabel->setColor(kLabelDisabled);
    minusLabel->setPosition(SGPoint(minusSize.width / 2, minusSize.height / 2));
    minus->addChild(minusLabel);

    setPlusSprite(plus);
    plus->setPosition(SGPoint(minusSize.width + plusSize.width / 2, minusSize.height / 2));
    addChild(plus);
    SGLabelTTF* plusLabel = SGLabelTTF::create("+", "CourierNewPSMT", 40);
    if (plusLabel == nullptr) return false;
    setPlusLabel(plusLabel);
    plusLabel->setColor(kLabelEnabled);
    plusLabel->setPosition(SGPoint(plusSize.width / 2, plusSize.height / 2));
    plus->addChild(plusLabel);

    const SGRect both = SGControlHelpers::rectUnion(minus->getBoundingBox(), plus->getBoundingBox());
    // The width is the sum of the two sprite widths; the height comes from the union of both
    // boxes.
    setContentSize(SGSize(minusSize.width + plusSize.width, both.size.height));
    return true;
}

void SGControlStepper::setMinusSprite(SGSprite* sprite) { assign(m_minusSprite, sprite); }
void SGControlStepper::setPlusSprite(SGSprite* sprite) { assign(m_plusSprite, sprite); }
void SGControlStepper::setMinusLabel(SGLabelTTF* label) { assign(m_minusLabel, label); }
void SGControlStepper::setPlusLabel(SGLabelTTF* label) { assign(m_plusLabel, label); }

void SGControlStepper::setWraps(bool wraps) {
    m_wraps = wraps;
    if (wraps) {
        if (m_minusLabel != nullptr) m_minusLabel->setColor(kLabelEnabled);
        if (m_plusLabel != nullptr) m_plusLabel->setColor(kLabelEnabled);
    }
    // Rerun so the labels match the new mode. Turning wraps off greys a label at its limit again,
    // and a value-changed event is sent either way.
    setValue(m_value);
}

void SGControlStepper::setMinimumValue(double value) {
    m_minimumValue = value;
    setValue(m_value);
}

void SGControlStepper::setMaximumValue(double value) {
    m_maximumValue = value;
    setValue(m_value);
}

void SGControlStepper::setValue(double value) { setValueWithSendingEvent(value, true); }

void SGControlStepper::setValueWithSendingEvent(double value, bool send) {
    // Out-of-range values clamp, or with wraps on jump to the other end: with 0..100 and wrapping,
    // 101 becomes 0 and -1 becomes 100.
    if (value < m_minimumValue) {
        value = m_wraps ? m_maximumValue : m_minimumValue;
    } else if (value > m_maximumValue) {
        value = m_wraps ? m_minimumValue : m_maximumValue;
    }
    m_value = value;
    if (!m_wraps) {
        // A label greys only when wrapping is off, and only when the value equals its bound
        // exactly.
        if (m_minusLabel != nullptr) m_minusLabel->setColor(value == m_minimumValue ? kLabelDisabled : kLabelEnabled);
        if (m_plusLabel != nullptr) m_plusLabel->setColor(value == m_maximumValue ? kLabelDisabled : kLabelEnabled);
    }
    if (send) sendActionsForEvents(kControlEventValueChanged);
}

void SGControlStepper::startAutorepeat() {
    // Starts at -1 so that the first tick makes the count 0, which steps because 0 % 3 is 0.
    m_autorepeatCount = -1;
    scheduleWithRepeat(schedule_selector(SGControlStepper::repeatTick), kRepeatInterval, kSGRepeatForever,
                       kRepeatDelay);
}

void SGControlStepper::stopAutorepeat() { unschedule(schedule_selector(SGControlStepper::repeatTick)); }

void SGControlStepper::repeatTick(float dt) { update(dt); }

void SGControlStepper::update(float) {
    m_autorepeatCount += 1;
    // Ticks 0, 3, 6 and 9 step, then every tick from 12 on. At 0.15 s per tick that is one step
    // per 0.45 s, then one per 0.15 s.
    if (m_autorepeatCount < kSlowTicks && m_autorepeatCount % 3 != 0) return;
    if (m_touchedPart == kPartMinus) {
        setValueWithSendingEvent(m_value - m_stepValue, m_continuous);
    } else if (m_touchedPart == kPartPlus) {
        setValueWithSendingEvent(m_value + m_stepValue, m_continuous);
    }
}

void SGControlStepper::updateTouchedPart(const SGPoint& location) {
    // A touch left of the minus sprite's width is the minus side. A side already at its limit
    // counts as no part, even with wraps on, so the repeat does nothing there.
    const bool minusSide = location.x < m_minusSprite->getContentSize().width;
    if (minusSide && m_value > m_minimumValue) {
        m_touchedPart = kPartMinus;
        m_minusSprite->setColor(kPressed);
        m_plusSprite->setColor(sgWHITE);
    } else if (!minusSide && m_value < m_maximumValue) {
        m_touchedPart = kPartPlus;
        m_minusSprite->setColor(sgWHITE);
        m_plusSprite->setColor(kPressed);
    } else {
        m_touchedPart = kPartNone;
        m_minusSprite->setColor(sgWHITE);
        m_plusSprite->setColor(sgWHITE);
    }
}

bool SGControlStepper::onTouchBegan(SGTouch* touch, SGEvent*) {
    if (!isTouchInside(touch) || !isEnabled() || !isVisible()) return false;
    updateTouchedPart(getTouchLocation(touch));
    m_touchInside = true;
    if (m_autorepeat) startAutorepeat();
    return true;
}

void SGControlStepper::onTouchMoved(SGTouch* touch, SGEvent*) {
    if (isTouchInside(touch)) {
        updateTouchedPart(getTouchLocation(touch));
        // The repeat restarts only on re-entering, so moving within the control does not reset the
        // tick count.
        if (!m_touchInside) {
            m_touchInside = true;
            if (m_autorepeat) startAutorepeat();
        }
    } else {
        m_touchInside = false;
        m_touchedPart = kPartNone;
        m_minusSprite->setColor(sgWHITE);
        m_plusSprite->setColor(sgWHITE);
        // Leaving the control stops the repeat and clears the held part, so no further steps
        // happen until the touch comes back.
        if (m_autorepeat) stopAutorepeat();
    }
}

void SGControlStepper::onTouchEnded(SGTouch* touch, SGEvent*) {
    m_minusSprite->setColor(sgWHITE);
    m_plusSprite->setColor(sgWHITE);
    // The release step uses only the minus-side test, not the limit check in updateTouchedPart,
    // and setValue clamps it. It always sends an event, even when continuous is off.
    if (m_autorepeat) stopAutorepeat();
    if (isTouchInside(touch)) {
        const SGPoint location = getTouchLocation(touch);
        const bool minusSide = location.x < m_minusSprite->getContentSize().width;
        setValue(m_value + (minusSide ? -m_stepValue : m_stepValue));
    }
}

// A cancelled touch stops the repeat like a lifted one, without the final step.
void SGControlStepper::onTouchCancelled(SGTouch*, SGEvent*) {
    m_minusSprite->setColor(sgWHITE);
    m_plusSprite->setColor(sgWHITE);
    m_touchInside = false;
    m_touchedPart = kPartNone;
    // Stopped even when autorepeat is off, unlike the other paths.
    stopAutorepeat();
}

}  // namespace sg2d::extension
