// A horizontal slider of three sprites (track, progress bar, thumb) whose value follows the touch.
#pragma once

#include "SGControl.h"

namespace sg2d {
class SGSprite;
}

namespace sg2d::extension {

// Keeps two ranges: min..max, which setValue enforces and which maps the track, and an allowed
// range that only touch input is held to.
class SGControlSlider : public SGControl {
public:
    SGControlSlider();
    ~SGControlSlider() override;

    static SGControlSlider* create(SGSprite* background, SGSprite* progress, SGSprite* thumb);
    static SGControlSlider* createFromFiles(const char* background, const char* progress, const char* thumb);

    bool onTouchBegan(SGTouch* touch, SGEvent* event) override;
    void onTouchMoved(SGTouch* touch, SGEvent* event) override;
    void onTouchEnded(SGTouch* touch, SGEvent* event) override;
    void onTouchCancelled(SGTouch* touch, SGEvent* event) override;
    void setEnabled(bool enabled) override;
    void updateLayout() override;
    bool isTouchInside(SGTouch* touch) override;

    virtual float getValue() const { return m_value; }
    virtual void setValue(float value);
    virtual float getMinimumValue() const { return m_minimumValue; }
    virtual void setMinimumValue(float value);
    virtual float getMaximumValue() const { return m_maximumValue; }
    virtual void setMaximumValue(float value);
    virtual float getMinimumAllowedValue() const { return m_minimumAllowedValue; }
    // Sets only the allowed bound; the next setMinimumValue call overwrites it, and the same holds
    // for the maximum.
    virtual void setMinimumAllowedValue(float value) { m_minimumAllowedValue = value; }
    virtual float getMaximumAllowedValue() const { return m_maximumAllowedValue; }
    virtual void setMaximumAllowedValue(float value) { m_maximumAllowedValue = value; }
    virtual SGSprite* getThumbSprite() const { return m_thumbSprite; }
    virtual void setThumbSprite(SGSprite* sprite);
    virtual SGSprite* getProgressSprite() const { return m_progressSprite; }
    virtual void setProgressSprite(SGSprite* sprite);
    virtual SGSprite* getBackgroundSprite() const { return m_backgroundSprite; }
    virtual void setBackgroundSprite(SGSprite* sprite);
    // Returns false if any sprite is null; create then deletes the slider.
    virtual bool initWithSprites(SGSprite* background, SGSprite* progress, SGSprite* thumb);

    // The touch in the slider's space, x kept on the track.
    SGPoint clampedTouchLocation(SGTouch* touch);
    // Maps an x on the track linearly into min..max, then clamps the result to the allowed range.
    float valueForLocation(const SGPoint& location) const;

protected:
    // Shared by the ended and cancelled callbacks; it restores the white thumb and clears the
    // selection.
    void endTouch();

    float m_value = 0.f;
    float m_minimumValue = 0.f;
    float m_maximumValue = 0.f;
    // Zero like the range fields until initWithSprites sets 0 and 1 through the range setters.
    float m_minimumAllowedValue = 0.f;
    float m_maximumAllowedValue = 0.f;
    SGSprite* m_thumbSprite = nullptr;
    SGSprite* m_progressSprite = nullptr;
    SGSprite* m_backgroundSprite = nullptr;
};

}  // namespace sg2d::extension
