// An on/off switch: the on and off halves slide side by side under a mask, are drawn into one render
// texture and shown through a two-texture mask shader, with a thumb on top.
#pragma once

#include "SGActionTween.h"
#include "SGControl.h"
#include "SGSprite.h"

namespace sg2d {
// Only declared here; the header uses these types through pointers.
class SGLabelTTF;
class SGRenderTexture;
}  // namespace sg2d

namespace sg2d::extension {

// Is both an SGSprite, drawn through its draw override, and an SGActionTweenDelegate, so a tween
// can call updateTweenAction with each value and a key string.
class SGControlSwitchSprite : public SGSprite, public SGActionTweenDelegate {
public:
    ~SGControlSwitchSprite() override;
    // False when the mask has no texture or the strip's render texture cannot be made.
    bool initWithMaskSprite(SGSprite* mask, SGSprite* on, SGSprite* off, SGSprite* thumb, SGLabelTTF* onLabel,
                            SGLabelTTF* offLabel);

    void draw() override;
    void updateTweenAction(float value, const char* key) override;

    float getSliderXPosition() const { return m_sliderXPosition; }
    // The slider position, mask texture, sprites and labels have setters defined out of line. The
    // on and off positions and the two locations only store the value they are given.
    void setSliderXPosition(float x);
    virtual float getOnPosition() const { return m_onPosition; }
    virtual void setOnPosition(float x) { m_onPosition = x; }
    virtual float getOffPosition() const { return m_offPosition; }
    virtual void setOffPosition(float x) { m_offPosition = x; }
    virtual SGTexture2D* getMaskTexture() const { return m_maskTexture; }
    virtual void setMaskTexture(SGTexture2D* texture);
    // Plain unsigned values kept as given, with no checks.
    virtual unsigned int getTextureLocation() const { return m_textureLocation; }
    virtual void setTextureLocation(unsigned int location) { m_textureLocation = location; }
    virtual unsigned int getMaskLocation() const { return m_maskLocation; }
    virtual void setMaskLocation(unsigned int location) { m_maskLocation = location; }
    virtual SGSprite* getOnSprite() const { return m_onSprite; }
    virtual void setOnSprite(SGSprite* sprite);
    virtual SGSprite* getOffSprite() const { return m_offSprite; }
    virtual void setOffSprite(SGSprite* sprite);
    virtual SGSprite* getThumbSprite() const { return m_thumbSprite; }
    virtual void setThumbSprite(SGSprite* sprite);
    virtual SGLabelTTF* getOnLabel() const { return m_onLabel; }
    virtual void setOnLabel(SGLabelTTF* label);
    virtual SGLabelTTF* getOffLabel() const { return m_offLabel; }
    virtual void setOffLabel(SGLabelTTF* label);

    // getOnSpriteWidth and getOffSpriteHeight are computed out of line instead of being read from
    // a field.
    float getOnSpriteWidth() const;
    float getOffSpriteHeight() const;
    void updateLayout();
    SGRenderTexture* getRenderTexture() const { return m_renderTexture; }

private:
    float m_sliderXPosition = 0.f;
    float m_onPosition = 0.f;
    float m_offPosition = 0.f;
    SGTexture2D* m_maskTexture = nullptr;
    unsigned int m_textureLocation = 0;
    unsigned int m_maskLocation = 0;
    SGSprite* m_onSprite = nullptr;
    SGSprite* m_offSprite = nullptr;
    SGSprite* m_thumbSprite = nullptr;
    SGLabelTTF* m_onLabel = nullptr;
    SGLabelTTF* m_offLabel = nullptr;
    // One target of the mask's size, drawn into again at every move.
    SGRenderTexture* m_renderTexture = nullptr;
};

// A control that holds its face as one SGControlSwitchSprite in m_switchSprite and tracks touch
// state in the fields below.
class SGControlSwitch : public SGControl {
public:
    ~SGControlSwitch() override;
    // create takes no labels, while createWithLabels takes both; the six arguments match
    // initWithMaskSprite.
    static SGControlSwitch* create(SGSprite* mask, SGSprite* on, SGSprite* off, SGSprite* thumb);
    static SGControlSwitch* createWithLabels(SGSprite* mask, SGSprite* on, SGSprite* off, SGSprite* thumb,
                                             SGLabelTTF* onLabel, SGLabelTTF* offLabel);
    bool initWithMaskSprite(SGSprite* mask, SGSprite* on, SGSprite* off, SGSprite* thumb, SGLabelTTF* onLabel,
                            SGLabelTTF* offLabel);

    // The four touch handlers override SGControl; only onTouchBegan returns a value.
    bool onTouchBegan(SGTouch* touch, SGEvent* event) override;
    void onTouchMoved(SGTouch* touch, SGEvent* event) override;
    void onTouchEnded(SGTouch* touch, SGEvent* event) override;
    void onTouchCancelled(SGTouch* touch, SGEvent* event) override;
    // setEnabled overrides the SGControl version.
    void setEnabled(bool enabled) override;

    void setOn(bool on);
    void setOnAnimated(bool on, bool animated);
    // isOn and hasMoved are inline reads of m_on and m_moved, and both start false.
    bool isOn() const { return m_on; }
    bool hasMoved() const { return m_moved; }
    // Not const, and it takes the touch itself rather than a point.
    SGPoint touchLocation(SGTouch* touch);
    SGControlSwitchSprite* getSwitchSprite() const { return m_switchSprite; }

private:
    // A private helper that takes the same touch as the public handlers.
    void endTouch(SGTouch* touch);

    SGControlSwitchSprite* m_switchSprite = nullptr;
    // Starts at 0 and is read by no inline accessor.
    float m_initialTouchXPosition = 0.f;
    bool m_moved = false;
    bool m_on = false;
};

}  // namespace sg2d::extension
