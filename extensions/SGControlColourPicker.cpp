/*
 * Builds an HSV colour picker from three controls: a hue ring and a saturation-brightness square,
 * each placing its sprites into a target node and turning touches into slider positions, and a
 * composite picker that owns both. The composite loads the sprite sheet, creates one batch node,
 * adds its background and both sub-pickers' sprites to it, and listens to their value-changed
 * events. m_hsv is the shared state: a touch on a sub-picker updates part of it, and the composite
 * recomputes its RGB colour and fires its own value changed; setColor goes the other way and
 * repositions both sub-pickers. Each control retains the sprites it placed and releases them in
 * its destructor.
 */
#include "SGControlColourPicker.h"

#include <algorithm>
#include <cmath>

#include "SGSprite.h"
#include "SGSpriteBatchNode.h"
#include "SGSpriteFrame.h"

namespace sg2d::extension {

namespace {

// Retaining the new object before releasing the old keeps it alive even if the old one held its
// last reference; equal pointers return early, so a self-assignment never drops the count.
template <class T>
void assign(T*& slot, T* value) {
    if (slot == value) return;
    if (value != nullptr) value->retain();
    if (slot != nullptr) slot->release();
    slot = value;
}

// Clamps to 0..1 before scaling, so out-of-range components give 0 or 255; the cast truncates,
// e.g. 0.5 gives 127.
SGubyte toByte(double v) { return static_cast<SGubyte>(std::clamp(v, 0.0, 1.0) * 255.0); }

Color3B bytes(const RgbaColour& c) { return Color3B(toByte(c.r), toByte(c.g), toByte(c.b)); }

// A hue that is undefined (a grey gives NaN, black -1) places and converts as 0.
double definedHue(double h) { return std::isnan(h) || h < 0.0 ? 0.0 : h; }

// Centre of the background's bounding box when its bottom-left sits at start; both sub-pickers
// place their background with anchor zero at start, so this is the point their sliders are placed
// around.
SGPoint centreOf(const SGPoint& start, SGSprite* background) {
    const SGSize size = background->getBoundingBox().size;
    return SGPoint(start.x + size.width * 0.5f, start.y + size.height * 0.5f);
}

}  // namespace

// ---- hue picker ----

SGControlHuePicker::~SGControlHuePicker() {
    // The background and slider were added to the target node, so only the references taken by
    // setBackground and setSlider are dropped here.
    removeAllChildrenWithCleanup(true);
    if (m_background != nullptr) m_background->release();
    if (m_slider != nullptr) m_slider->release();
}

// A failed init deletes the object at once; a successful one is autoreleased before it is
// returned.
SGControlHuePicker* SGControlHuePicker::create(SGNode* target, const SGPoint& position) {
    auto* picker = new SGControlHuePicker();
    if (!picker->initWithTargetAndPos(target, position)) {
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

bool SGControlHuePicker::initWithTargetAndPos(SGNode* target, const SGPoint& position) {
    if (!SGControl::init()) return false;
    setTouchEnabled(true);
    SGSprite* background =
        SGControlHelpers::addSpriteToTarget("huePickerBackground.png", target, position, SGPointZero);
    SGSprite* slider =
        SGControlHelpers::addSpriteToTarget("colourPicker.png", target, position, SGPoint(0.5f, 0.5f));
    // Either frame may be missing from the cache; the one that was found is taken out of the
    // target again, so a failed picker leaves nothing behind.
    if (background == nullptr || slider == nullptr) {
        if (background != nullptr) background->removeFromParentWithCleanup(true);
        if (slider != nullptr) slider->removeFromParentWithCleanup(true);
        return false;
    }
    setBackground(background);
    setSlider(slider);
    // Initial slider spot: at the start x and half the background height up, the middle of the
    // background's left edge.
    slider->setPosition(SGPoint(position.x, position.y + background->getBoundingBox().size.height * 0.5f));
    m_startPos = position;
    m_hue = 0.f;
    m_huePercentage = 0.f;
    return true;
}

void SGControlHuePicker::setBackground(SGSprite* sprite) { assign(m_background, sprite); }
void SGControlHuePicker::setSlider(SGSprite* sprite) { assign(m_slider, sprite); }

// Routes through setHuePercentage, which recomputes m_hue from the fraction and moves the slider,
// so both fields stay in step.
void SGControlHuePicker::setHue(float degrees) {
    m_hue = degrees;
    setHuePercentage(degrees / 360.f);
}

// The slider sits on a circle of radius half the background width minus 15 around the background
// centre, at hue minus 180 degrees converted to radians. Example: hue 90 gives percentage 0.25 and
// angle -90 degrees, so the slider lands straight below the centre; hue 0 puts it to the left.
void SGControlHuePicker::setHuePercentage(float percentage) {
    m_huePercentage = percentage;
    m_hue = percentage * 360.f;
    // Before init has set both sprites, only the two numbers change.
    if (m_background == nullptr || m_slider == nullptr) return;
    const SGPoint centre = centreOf(m_startPos, m_background);
    const float limit = m_background->getBoundingBox().size.width * 0.5f - 15.f;
    const float angle = (percentage * 360.f - 180.f) * 0.017453292f;
    m_slider->setPosition(SGPoint(centre.x + limit * std::cos(angle), centre.y + limit * std::sin(angle)));
}

void SGControlHuePicker::setEnabled(bool enabled) {
    SGControl::setEnabled(enabled);
    // A disabled picker shows its slider at half opacity, and onTouchBegan refuses its touches.
    if (m_slider != nullptr) m_slider->setOpacity(enabled ? 255 : 128);
}

// Inverse of setHuePercentage: atan2 gives -180..180 degrees around the centre, and adding 180
// maps that into 0..360. Example: a touch straight above the centre is at 90 degrees and gives hue
// 270. Value changed fires on every accepted touch.
void SGControlHuePicker::updateSliderPosition(const SGPoint& location) {
    const SGPoint centre = centreOf(m_startPos, m_background);
    const double angle = std::atan2(double(location.y - centre.y), double(location.x - centre.x));
    setHue(float(angle * 57.29578 + 180.0));
    sendActionsForEvents(kControlEventValueChanged);
}

// Accepts only touches whose distance from the point (-10, 0) of the touch location's space is
// strictly between 59 and 80; any other touch is ignored and returns false, which makes
// onTouchBegan decline it.
bool SGControlHuePicker::checkSliderPosition(const SGPoint& location) {
    const double dx = double(location.x) + 10.0, dy = double(location.y);
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (distance > 59.0 && distance < 80.0) {
        updateSliderPosition(location);
        return true;
    }
    return false;
}

bool SGControlHuePicker::onTouchBegan(SGTouch* touch, SGEvent*) {
    // Without a background, centreOf would have nothing to measure, so the touch is declined.
    if (!isEnabled() || !isVisible() || m_background == nullptr) return false;
    return checkSliderPosition(getTouchLocation(touch));
}

// Moves outside the band are dropped and the slider stays where it was.
void SGControlHuePicker::onTouchMoved(SGTouch* touch, SGEvent*) { checkSliderPosition(getTouchLocation(touch)); }

// ---- saturation and brightness picker ----

SGControlSaturationBrightnessPicker::~SGControlSaturationBrightnessPicker() {
    removeAllChildrenWithCleanup(true);
    for (SGSprite* sprite : {m_background, m_overlay, m_shadow, m_slider}) {
        if (sprite != nullptr) sprite->release();
    }
}

SGControlSaturationBrightnessPicker* SGControlSaturationBrightnessPicker::create(SGNode* target,
                                                                                const SGPoint& position) {
    auto* picker = new SGControlSaturationBrightnessPicker();
    if (!picker->initWithTargetAndPos(target, position)) {
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

bool SGControlSaturationBrightnessPicker::initWithTargetAndPos(SGNode* target, const SGPoint& position) {
    if (!SGControl::init()) return false;
    setTouchEnabled(true);
    SGSprite* parts[4] = {
        SGControlHelpers::addSpriteToTarget("colourPickerBackground.png", target, position, SGPointZero),
        SGControlHelpers::addSpriteToTarget("colourPickerOverlay.png", target, position, SGPointZero),
        SGControlHelpers::addSpriteToTarget("colourPickerShadow.png", target, position, SGPointZero),
        SGControlHelpers::addSpriteToTarget("colourPicker.png", target, position, SGPoint(0.5f, 0.5f)),
    };
    // All four frames must exist; on any miss the ones found are removed from the target and
    // nothing is retained.
    if (std::any_of(std::begin(parts), std::end(parts), [](SGSprite* s) { return s == nullptr; })) {
        for (SGSprite* s : parts) {
            if (s != nullptr) s->removeFromParentWithCleanup(true);
        }
        return false;
    }
    // References are taken only after every part is known to exist, so the failure path above has
    // nothing to release.
    for (SGSprite* s : parts) s->retain();
    m_background = parts[0];
    m_overlay = parts[1];
    m_shadow = parts[2];
    m_slider = parts[3];
    m_startPos = position;
    // The square starts 35 units in from the start point on both axes, and each side is half the
    // background's content width.
    m_boxPos = 35;
    m_boxSize = static_cast<int>(m_background->getContentSize().width / 2);
    return true;
}

void SGControlSaturationBrightnessPicker::updateWithHSV(const HsvColour& hsv) {
    if (m_background == nullptr) return;
    // Tints the background with the pure colour of the hue (saturation and value 1); an undefined
    // hue becomes 0, which gives (1, 0, 0), red.
    m_background->setColor(bytes(SGControlHelpers::rgbFromHsv({definedHue(hsv.h), 1.0, 1.0})));
}

void SGControlSaturationBrightnessPicker::updateDraggerWithHSV(const HsvColour& hsv) {
    // A NaN saturation or value is placed as 0.
    const float s = std::isnan(hsv.s) ? 0.f : float(hsv.s);
    const float v = std::isnan(hsv.v) ? 0.f : float(hsv.v);
    // Saturation runs right to left and value bottom to top: s = 1, v = 1 targets the box's
    // top-left corner (left, bottom + boxSize), and updateSliderPosition then derives m_saturation
    // and m_brightness back from that point.
    updateSliderPosition(SGPoint(m_startPos.x + m_boxPos + m_boxSize * (1.f - s), m_startPos.y + m_boxPos + m_boxSize * v));
}

void SGControlSaturationBrightnessPicker::updateSliderPosition(SGPoint point) {
    // A zero box size, as before init, would divide by zero below, so nothing happens.
    if (m_background == nullptr || m_slider == nullptr || m_boxSize <= 0) return;
    const SGPoint centre = centreOf(m_startPos, m_background);
    const float dx = point.x - centre.x, dy = point.y - centre.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float angle = std::atan2(dy, dx);
    const float limit = m_background->getBoundingBox().size.width * 0.5f;
    // Points beyond the background's circle are pulled onto its rim along the same angle, and the
    // slider shows this rim point.
    if (distance > limit) point = SGPoint(centre.x + limit * std::cos(angle), centre.y + limit * std::sin(angle));
    m_slider->setPosition(point);
    const float left = m_startPos.x + m_boxPos, bottom = m_startPos.y + m_boxPos;
    // The values come from the point clamped into the box, not from the slider spot. x stops at
    // left + boxSize - 1, so saturation never drops below 1 / boxSize. Example: boxSize 100, x =
    // left + 25 and y = bottom + 40 give saturation 0.75 and brightness 0.4.
    point.x = std::clamp(point.x, left, left + m_boxSize - 1);
    point.y = std::clamp(point.y, bottom, bottom + m_boxSize);
    m_saturation = 1.f - std::fabs((left - point.x) / float(m_boxSize));
    m_brightness = std::fabs((bottom - point.y) / float(m_boxSize));
}

// Any touch within the background's circle counts. Value changed fires only after m_saturation and
// m_brightness are updated, and saturationBrightnessChanged reads them.
bool SGControlSaturationBrightnessPicker::checkSliderPosition(const SGPoint& location) {
    if (m_background == nullptr) return false;
    const SGPoint centre = centreOf(m_startPos, m_background);
    const float dx = location.x - centre.x, dy = location.y - centre.y;
    if (std::sqrt(dx * dx + dy * dy) <= m_background->getBoundingBox().size.width * 0.5f) {
        updateSliderPosition(location);
        sendActionsForEvents(kControlEventValueChanged);
        return true;
    }
    return false;
}

void SGControlSaturationBrightnessPicker::setEnabled(bool enabled) {
    SGControl::setEnabled(enabled);
    if (m_slider != nullptr) m_slider->setOpacity(enabled ? 255 : 128);
}

bool SGControlSaturationBrightnessPicker::onTouchBegan(SGTouch* touch, SGEvent*) {
    if (!isEnabled() || !isVisible()) return false;
    return checkSliderPosition(getTouchLocation(touch));
}

void SGControlSaturationBrightnessPicker::onTouchMoved(SGTouch* touch, SGEvent*) {
    checkSliderPosition(getTouchLocation(touch));
}

// ---- colour picker ----

SGControlColourPicker::~SGControlColourPicker() {
    // The sub-pickers may outlive this picker (someone else holds them): they must not call it any more.
    if (m_huePicker != nullptr) m_huePicker->removeTargetAction(this, nullptr, kControlEventValueChanged);
    if (m_colourPicker != nullptr) m_colourPicker->removeTargetAction(this, nullptr, kControlEventValueChanged);
    // Each part is detached from its parent (the batch or this picker) before the reference taken
    // by its setter is dropped.
    for (SGNode* node : {static_cast<SGNode*>(m_background), static_cast<SGNode*>(m_huePicker),
                         static_cast<SGNode*>(m_colourPicker)}) {
        if (node != nullptr) {
            node->removeFromParentWithCleanup(true);
            node->release();
        }
    }
}

SGControlColourPicker* SGControlColourPicker::create() {
    auto* picker = new SGControlColourPicker();
    if (!picker->init()) {
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

bool SGControlColourPicker::init() {
    if (!SGControl::init()) return false;
    setTouchEnabled(true);
    // The sheet's frames must be in the shared cache before any addSpriteToTarget call looks them
    // up by name.
    SGSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kColourPickerSheetList);
    SGSpriteBatchNode* batch = SGSpriteBatchNode::create(kColourPickerSheetImage, 29);
    if (batch == nullptr) return false;
    addChild(batch);
    // Starts black, with hue, saturation and value all 0.
    m_hsv = HsvColour{0, 0, 0};
    SGSprite* background = SGControlHelpers::addSpriteToTarget("menuColourPanelBackground.png", batch, SGPointZero,
                                                               SGPoint(0.5f, 0.5f));
    if (background == nullptr) return false;
    setBackground(background);
    const SGSize half(background->getContentSize().width / 2, background->getContentSize().height / 2);
    // Bottom-left corner of the background, which is anchored at its centre; the ring is placed 8
    // units in from it and the square 28.
    const SGPoint zero(background->getPositionX() - half.width, background->getPositionY() - half.height);
    SGControlHuePicker* hue = SGControlHuePicker::create(batch, SGPoint(zero.x + 8, zero.y + 8));
    SGControlSaturationBrightnessPicker* square =
        SGControlSaturationBrightnessPicker::create(batch, SGPoint(zero.x + 28, zero.y + 28));
    // Returning false here leaves the batch and background attached, and create then deletes the
    // picker.
    if (hue == nullptr || square == nullptr) return false;
    setHuePicker(hue);
    setSaturationBrightnessPicker(square);
    // Both sub-pickers report to this object, and the destructor removes these registrations
    // again.
    hue->addTargetAction(this, sgcontrol_selector(SGControlColourPicker::hueChanged), kControlEventValueChanged);
    square->addTargetAction(this, sgcontrol_selector(SGControlColourPicker::saturationBrightnessChanged),
                            kControlEventValueChanged);
    // Pushes the initial black HSV into both sub-pickers before they are added as children.
    updatePickers();
    addChild(hue);
    addChild(square);
    setContentSize(background->getContentSize());
    return true;
}

void SGControlColourPicker::setSaturationBrightnessPicker(SGControlSaturationBrightnessPicker* picker) {
    assign(m_colourPicker, picker);
}
void SGControlColourPicker::setHuePicker(SGControlHuePicker* picker) { assign(m_huePicker, picker); }
void SGControlColourPicker::setBackground(SGSprite* sprite) { assign(m_background, sprite); }

void SGControlColourPicker::setColor(const Color3B& colour) {
    SGLayerRGBA::setColor(colour);
    // Colour bytes are scaled to 0..1 before conversion. Example: grey (128, 128, 128) has delta
    // 0, so the hue comes back NaN and is replaced by 0; saturation is 0 and value about 0.5.
    m_hsv = SGControlHelpers::hsvFromRgb({colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, 1.0});
    m_hsv.h = definedHue(m_hsv.h);
    updatePickers();
}

void SGControlColourPicker::setEnabled(bool enabled) {
    SGControl::setEnabled(enabled);
    if (m_huePicker != nullptr) m_huePicker->setEnabled(enabled);
    if (m_colourPicker != nullptr) m_colourPicker->setEnabled(enabled);
}

void SGControlColourPicker::updatePickers() {
    // Does nothing until both sub-pickers are set.
    if (m_huePicker == nullptr || m_colourPicker == nullptr) return;
    m_huePicker->setHue(float(m_hsv.h));
    m_colourPicker->updateWithHSV(m_hsv);
    // Unlike updateHuePicker, this also moves the square's dragger.
    m_colourPicker->updateDraggerWithHSV(m_hsv);
}

void SGControlColourPicker::updateHuePicker() {
    if (m_huePicker == nullptr || m_colourPicker == nullptr) return;
    m_huePicker->setHue(float(m_hsv.h));
    m_colourPicker->updateWithHSV(m_hsv);
}

void SGControlColourPicker::hueChanged(SGObject*, ControlEvent) {
    // The base class setColor stores the RGB without this class's setColor, which would rebuild
    // m_hsv from the rounded bytes and move both sub-pickers.
    m_hsv.h = m_huePicker->getHue();
    SGLayerRGBA::setColor(bytes(SGControlHelpers::rgbFromHsv(m_hsv)));
    sendActionsForEvents(kControlEventValueChanged);
    // Only the ring and the square's tint are refreshed; the dragger stays put because saturation
    // and value did not change.
    updateHuePicker();
}

void SGControlColourPicker::saturationBrightnessChanged(SGObject* sender, ControlEvent) {
    // The sender is the square that init registered this callback on.
    auto* square = static_cast<SGControlSaturationBrightnessPicker*>(sender);
    m_hsv.s = square->getSaturation();
    m_hsv.v = square->getBrightness();
    // Nothing is refreshed here, because the square has already placed its own slider.
    SGLayerRGBA::setColor(bytes(SGControlHelpers::rgbFromHsv(m_hsv)));
    sendActionsForEvents(kControlEventValueChanged);
}

}  // namespace sg2d::extension
