/*
 * Implements a horizontal slider. It keeps three retained sprites, sizes its content box to the
 * union of the track and the thumb, and maps a touch's x on the track to a value. Each touch
 * callback clamps the touch with clampedTouchLocation, turns it into a value with valueForLocation
 * and passes that to setValue. setValue clamps to min..max, moves the thumb and trims the progress
 * texture in updateLayout, then sends a value-changed event. The minimum and maximum setters also
 * overwrite the allowed range, so calling them undoes any earlier setMinimumAllowedValue or
 * setMaximumAllowedValue.
 */
#include "SGControlSlider.h"

#include <algorithm>

#include "SGControlHelpers.h"
#include "SGSprite.h"
#include "SGTouch.h"

namespace sg2d::extension {

namespace {

// Tint of the thumb while it is held; endTouch sets it back to white.
constexpr Color3B kPressed(166, 166, 166);

// Passing the same pointer returns early, so its retain count is unchanged; passing null releases
// the old sprite and clears the slot.
void assign(SGSprite*& slot, SGSprite* value) {
    if (slot == value) return;
    if (value != nullptr) value->retain();
    if (slot != nullptr) slot->release();
    slot = value;
}

}  // namespace

SGControlSlider::SGControlSlider() = default;

// Balances the one retain that each setter took through assign.
SGControlSlider::~SGControlSlider() {
    for (SGSprite* sprite : {m_thumbSprite, m_progressSprite, m_backgroundSprite}) {
        if (sprite != nullptr) sprite->release();
    }
}

SGControlSlider* SGControlSlider::create(SGSprite* background, SGSprite* progress, SGSprite* thumb) {
    auto* slider = new SGControlSlider();
    // A failed init deletes the slider directly, as it has not been autoreleased yet.
    if (!slider->initWithSprites(background, progress, thumb)) {
        delete slider;
        return nullptr;
    }
    slider->autorelease();
    return slider;
}

SGControlSlider* SGControlSlider::createFromFiles(const char* background, const char* progress, const char* thumb) {
    // A sprite that fails to load arrives as null, which initWithSprites rejects, so the result is
    // then null.
    return create(SGSprite::create(background), SGSprite::create(progress), SGSprite::create(thumb));
}

bool SGControlSlider::initWithSprites(SGSprite* background, SGSprite* progress, SGSprite* thumb) {
    // Null inputs are refused before SGControl::init, so nothing is retained or added as a child
    // on that path.
    if (background == nullptr || progress == nullptr || thumb == nullptr) return false;
    if (!SGControl::init()) return false;
    setIgnoreAnchorPointForPosition(false);
    setTouchEnabled(true);
    setBackgroundSprite(background);
    setProgressSprite(progress);
    setThumbSprite(thumb);
    // The content box covers both the track and the thumb, so a thumb taller than the track makes
    // the control taller.
    const SGRect box = SGControlHelpers::rectUnion(background->getBoundingBox(), thumb->getBoundingBox());
    setContentSize(box.size);
    background->setAnchorPoint(SGPoint(0.5f, 0.5f));
    background->setPosition(SGPoint(m_contentSize.width / 2, m_contentSize.height / 2));
    addChild(background);
    // The progress bar is anchored at its left edge at x 0, so cutting its texture width in
    // updateLayout shortens it from the right.
    progress->setAnchorPoint(SGPoint(0.f, 0.5f));
    progress->setPosition(SGPoint(0.f, m_contentSize.height / 2));
    addChild(progress);
    // The thumb keeps its own anchor; updateLayout changes only its x and keeps this y.
    thumb->setPosition(SGPoint(0.f, m_contentSize.height / 2));
    addChild(thumb);
    // Through the setters, so that the allowed range becomes 0..1 too (touches are held to it).
    setMinimumValue(0.f);
    setMaximumValue(1.f);
    // This first setValue runs updateLayout and already sends a value-changed event during init.
    setValue(0.f);
    return true;
}

void SGControlSlider::setThumbSprite(SGSprite* sprite) { assign(m_thumbSprite, sprite); }
void SGControlSlider::setProgressSprite(SGSprite* sprite) { assign(m_progressSprite, sprite); }
void SGControlSlider::setBackgroundSprite(SGSprite* sprite) { assign(m_backgroundSprite, sprite); }

void SGControlSlider::setValue(float value) {
    // Clamps to min..max, not to the allowed range; for example, with 0..1 a value of 1.5 becomes
    // 1.
    value = std::max(value, m_minimumValue);
    value = std::min(value, m_maximumValue);
    m_value = value;
    updateLayout();
    sendActionsForEvents(kControlEventValueChanged);
}

void SGControlSlider::setMinimumValue(float value) {
    m_minimumValue = m_minimumAllowedValue = value;
    // Keeps min below max by pushing max up by one: with max 1, setMinimumValue(3) makes max 4.
    // The allowed minimum follows the new minimum; the allowed maximum does not.
    if (value >= m_maximumValue) m_maximumValue = value + 1.f;
    setValue(m_value);
}

void SGControlSlider::setMaximumValue(float value) {
    m_maximumValue = m_maximumAllowedValue = value;
    // The mirror case: with min 0, setMaximumValue(-2) makes min -3.
    if (value <= m_minimumValue) m_minimumValue = value - 1.f;
    setValue(m_value);
}

void SGControlSlider::setEnabled(bool enabled) {
    SGControl::setEnabled(enabled);
    // Only the thumb fades to half opacity; the track and the progress bar keep theirs.
    if (m_thumbSprite != nullptr) m_thumbSprite->setOpacity(enabled ? 255 : 128);
}

bool SGControlSlider::isTouchInside(SGTouch* touch) {
    SGPoint location = touch->getLocation();
    // The touch is converted into the parent's space so that it is compared in the same space that
    // getBoundingBox uses.
    if (m_parent != nullptr) location = m_parent->convertToNodeSpace(location);
    SGRect box = getBoundingBox();
    if (m_thumbSprite != nullptr) {
        const float thumbWidth = m_thumbSprite->getContentSize().width;
        // Widened by half a thumb on each side, since the thumb's x can sit at either end of the
        // track. A box from x 0 to 200 with a 30-wide thumb accepts -15 to 215.
        box.origin.x -= thumbWidth / 2;
        box.size.width += thumbWidth;
    }
    return box.containsPoint(location);
}

SGPoint SGControlSlider::clampedTouchLocation(SGTouch* touch) {
    SGPoint location = getTouchLocation(touch);
    const float width = m_backgroundSprite != nullptr ? m_backgroundSprite->getContentSize().width : 0.f;
    // Clamped to 0..track width; the max with 0 keeps the upper bound from falling below the lower
    // one.
    location.x = std::clamp(location.x, 0.f, std::max(width, 0.f));
    return location;
}

float SGControlSlider::valueForLocation(const SGPoint& location) const {
    const float width = m_backgroundSprite != nullptr ? m_backgroundSprite->getContentSize().width : 0.f;
    // Takes the fraction of the track width: x 50 on a 200-wide track with range 0..10 gives 2.5.
    // A zero width yields the minimum.
    const float fraction = width > 0.f ? location.x / width : 0.f;
    float value = m_minimumValue + fraction * (m_maximumValue - m_minimumValue);
    // The mapped value is then held to the allowed range, which can be narrower than min..max.
    value = std::min(value, m_maximumAllowedValue);
    value = std::max(value, m_minimumAllowedValue);
    return value;
}

bool SGControlSlider::onTouchBegan(SGTouch* touch, SGEvent*) {
    if (!isTouchInside(touch) || !isEnabled() || !isVisible()) return false;
    setSelected(true);
    m_thumbSprite->setColor(kPressed);
    setValue(valueForLocation(clampedTouchLocation(touch)));
    return true;
}

void SGControlSlider::onTouchMoved(SGTouch* touch, SGEvent*) { setValue(valueForLocation(clampedTouchLocation(touch))); }

void SGControlSlider::endTouch() {
    // Only when the touch had selected the control is the value re-derived from the thumb's
    // current position.
    if (isSelected()) setValue(valueForLocation(m_thumbSprite->getPosition()));
    m_thumbSprite->setColor(sgWHITE);
    setSelected(false);
}

void SGControlSlider::onTouchEnded(SGTouch*, SGEvent*) { endTouch(); }

// A cancelled touch ends the drag like a lifted one: otherwise the slider stays selected and grey.
void SGControlSlider::onTouchCancelled(SGTouch*, SGEvent*) { endTouch(); }

void SGControlSlider::updateLayout() {
    if (m_backgroundSprite == nullptr || m_progressSprite == nullptr || m_thumbSprite == nullptr) return;
    const float range = m_maximumValue - m_minimumValue;
    // A zero range keeps the thumb at the left end instead of dividing by zero.
    const float percent = range != 0.f ? (m_value - m_minimumValue) / range : 0.f;
    SGPoint position = m_thumbSprite->getPosition();
    position.x = percent * m_backgroundSprite->getContentSize().width;
    m_thumbSprite->setPosition(position);
    SGRect rect = m_progressSprite->getTextureRect();
    // The progress width equals the thumb's x, so the bar ends at the thumb's position.
    rect.size.width = position.x;
    m_progressSprite->setTextureRectRotated(rect, m_progressSprite->isTextureRectRotated(), rect.size);
}

}  // namespace sg2d::extension
