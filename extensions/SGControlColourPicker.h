// A colour picker in HSV form: a hue ring and a saturation-brightness square, both drawn from one sprite
// sheet in one batch node; the picker turns their changes into its colour and its own value changed.
#pragma once

#include "SGControl.h"
#include "SGControlHelpers.h"

namespace sg2d {
class SGSprite;
class SGSpriteBatchNode;
}  // namespace sg2d

namespace sg2d::extension {

// init loads this list into the shared frame cache, so every frame name the three pickers use must
// be listed in it.
inline constexpr const char* kColourPickerSheetList = "extensions/SGControlColourPickerSpriteSheet.plist";
// Image of the single batch node that draws all the pickers' sprites.
inline constexpr const char* kColourPickerSheetImage = "extensions/SGControlColourPickerSpriteSheet.png";

// A ring control whose hue in degrees (0..360) and its fraction of a turn are kept in step, with
// the slider placed on a circle around the background centre.
class SGControlHuePicker : public SGControl {
public:
    ~SGControlHuePicker() override;
    static SGControlHuePicker* create(SGNode* target, const SGPoint& position);

    bool onTouchBegan(SGTouch* touch, SGEvent* event) override;
    void onTouchMoved(SGTouch* touch, SGEvent* event) override;
    void setEnabled(bool enabled) override;

    virtual float getHue() const { return m_hue; }
    virtual void setHue(float degrees);
    virtual float getHuePercentage() const { return m_huePercentage; }
    virtual void setHuePercentage(float percentage);
    virtual SGSprite* getBackground() const { return m_background; }
    virtual void setBackground(SGSprite* sprite);
    virtual SGSprite* getSlider() const { return m_slider; }
    virtual void setSlider(SGSprite* sprite);
    // The bottom-left corner of the background, as passed to init, since the background is
    // anchored at zero.
    virtual SGPoint getStartPos() const { return m_startPos; }
    // False when a frame of the sheet is missing.
    virtual bool initWithTargetAndPos(SGNode* target, const SGPoint& position);

    // Moves the slider and fires value changed only for a touch in the accepted band, and returns
    // whether it did.
    bool checkSliderPosition(const SGPoint& location);

protected:
    void updateSliderPosition(const SGPoint& location);

    float m_hue = 0.f;
    float m_huePercentage = 0.f;
    SGSprite* m_background = nullptr;
    SGSprite* m_slider = nullptr;
    SGPoint m_startPos;
};

// A control that turns a slider position inside its box into saturation (right to left) and
// brightness (bottom to top).
class SGControlSaturationBrightnessPicker : public SGControl {
public:
    ~SGControlSaturationBrightnessPicker() override;
    static SGControlSaturationBrightnessPicker* create(SGNode* target, const SGPoint& position);

    bool onTouchBegan(SGTouch* touch, SGEvent* event) override;
    void onTouchMoved(SGTouch* touch, SGEvent* event) override;
    void setEnabled(bool enabled) override;

    virtual float getSaturation() const { return m_saturation; }
    virtual float getBrightness() const { return m_brightness; }
    virtual SGSprite* getBackground() const { return m_background; }
    virtual SGSprite* getOverlay() const { return m_overlay; }
    virtual SGSprite* getShadow() const { return m_shadow; }
    virtual SGSprite* getSlider() const { return m_slider; }
    virtual SGPoint getStartPos() const { return m_startPos; }
    virtual bool initWithTargetAndPos(SGNode* target, const SGPoint& position);
    virtual void updateWithHSV(const HsvColour& hsv);
    virtual void updateDraggerWithHSV(const HsvColour& hsv);

    // Updates the values and fires value changed only for a touch inside the background's circle,
    // and returns whether it did.
    bool checkSliderPosition(const SGPoint& location);
    // Offset from the start point to the box corner, and the box side set by init; a box size of 0
    // makes slider updates do nothing.
    int getBoxPos() const { return m_boxPos; }
    int getBoxSize() const { return m_boxSize; }

protected:
    void updateSliderPosition(SGPoint point);

    // Both are in 0..1 and are derived only from the slider position in updateSliderPosition.
    float m_saturation = 0.f;
    float m_brightness = 0.f;
    // Held with a reference of their own: they live in the picker's batch node, which may outlive a
    // touch delivered to this control.
    SGSprite* m_background = nullptr;
    SGSprite* m_overlay = nullptr;
    SGSprite* m_shadow = nullptr;
    SGSprite* m_slider = nullptr;
    SGPoint m_startPos;
    int m_boxPos = 35;
    int m_boxSize = 0;
};

// A composite whose m_hsv is the colour's state, mirrored into RGB through the base class colour.
class SGControlColourPicker : public SGControl {
public:
    ~SGControlColourPicker() override;
    // Null when the sheet or one of its frames is missing.
    static SGControlColourPicker* create();

    bool init() override;
    // Always declines, so the picker itself never claims a touch and the sub-pickers take them.
    bool onTouchBegan(SGTouch*, SGEvent*) override { return false; }
    void setColor(const Color3B& colour) override;
    void setEnabled(bool enabled) override;

    // The member m_colourPicker holds the saturation-brightness square.
    virtual SGControlSaturationBrightnessPicker* getSaturationBrightnessPicker() const { return m_colourPicker; }
    virtual void setSaturationBrightnessPicker(SGControlSaturationBrightnessPicker* picker);
    virtual SGControlHuePicker* getHuePicker() const { return m_huePicker; }
    virtual void setHuePicker(SGControlHuePicker* picker);
    virtual SGSprite* getBackground() const { return m_background; }
    virtual void setBackground(SGSprite* sprite);

    HsvColour getHSV() const { return m_hsv; }
    // init registers these two as the value-changed callbacks of the ring and of the square.
    void hueChanged(SGObject* sender, ControlEvent event);
    void saturationBrightnessChanged(SGObject* sender, ControlEvent event);

protected:
    void updatePickers();
    void updateHuePicker();

    // Kept as doubles, so the value survives a round trip that the RGB bytes would round.
    HsvColour m_hsv;
    SGControlSaturationBrightnessPicker* m_colourPicker = nullptr;
    SGControlHuePicker* m_huePicker = nullptr;
    SGSprite* m_background = nullptr;
};

}  // namespace sg2d::extension
