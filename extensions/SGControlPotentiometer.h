// A knob: a progress timer over a sprite shows the value, a thumb turns with it, and circular drags around
// the centre change it.
#pragma once

#include "SGControl.h"

namespace sg2d {
class SGProgressTimer;
class SGSprite;
}  // namespace sg2d

namespace sg2d::extension {

// The control overrides all four touch callbacks, setEnabled and isTouchInside, so hit testing and
// the disabled look are its own.
class SGControlPotentiometer : public SGControl {
public:
    ~SGControlPotentiometer() override;
    // Takes image file names, whereas initWithTrackProgressAndThumb takes nodes that are already
    // built.
    static SGControlPotentiometer* create(const char* trackFile, const char* progressFile, const char* thumbFile);
    bool initWithTrackProgressAndThumb(SGSprite* track, SGProgressTimer* progress, SGSprite* thumb);

    bool onTouchBegan(SGTouch* touch, SGEvent* event) override;
    void onTouchMoved(SGTouch* touch, SGEvent* event) override;
    void onTouchEnded(SGTouch* touch, SGEvent* event) override;
    void onTouchCancelled(SGTouch* touch, SGEvent* event) override;
    void setEnabled(bool enabled) override;
    bool isTouchInside(SGTouch* touch) override;

    virtual SGSprite* getThumbSprite() const { return m_thumbSprite; }
    virtual void setThumbSprite(SGSprite* sprite);
    virtual SGProgressTimer* getProgressTimer() const { return m_progressTimer; }
    virtual void setProgressTimer(SGProgressTimer* timer);
    // The location kept between touch callbacks can be read and reset from outside through this
    // pair.
    virtual SGPoint getPreviousLocation() const { return m_previousLocation; }
    virtual void setPreviousLocation(const SGPoint& location) { m_previousLocation = location; }

    float getValue() const { return m_value; }
    void setValue(float value);
    float getMinimumValue() const { return m_minimumValue; }
    void setMinimumValue(float value);
    float getMaximumValue() const { return m_maximumValue; }
    void setMaximumValue(float value);

    // Static and tied to no instance, like angleBetweenLines, so both work as plain geometry
    // helpers.
    static float distanceBetweenPoints(const SGPoint& a, const SGPoint& b);
    // Degrees, clockwise from 12 o'clock, from line B to line A.
    static float angleBetweenLines(const SGPoint& startA, const SGPoint& endA, const SGPoint& startB,
                                   const SGPoint& endB);

protected:
    void endTouch();

    SGSprite* m_thumbSprite = nullptr;
    SGProgressTimer* m_progressTimer = nullptr;
    SGPoint m_previousLocation;
    // All three numbers start at zero, so minimum and maximum are equal until the range is set.
    float m_value = 0.f;
    float m_minimumValue = 0.f;
    float m_maximumValue = 0.f;
};

}  // namespace sg2d::extension
