// Minus and plus buttons that step a value, repeating while held.
#pragma once

#include "SGControl.h"

namespace sg2d {
class SGSprite;
class SGLabelTTF;
}  // namespace sg2d

namespace sg2d::extension {

// Holds the value as a double with a settable range and step; the two label colours below mark
// whether each button can still step.
class SGControlStepper : public SGControl {
public:
    // kPartNone is used when the touch is outside or the held side is at its limit.
    enum Part { kPartMinus = 0, kPartPlus = 1, kPartNone = 2 };
    // Dark grey marks a side that can still step, light grey a side at its limit; labels only
    // change while wrapping is off.
    static constexpr Color3B kLabelEnabled{55, 55, 55};
    static constexpr Color3B kLabelDisabled{147, 147, 147};

    SGControlStepper();
    ~SGControlStepper() override;
    static SGControlStepper* create(SGSprite* minus, SGSprite* plus);

    // The auto-repeat tick.
    void update(float dt) override;
    bool onTouchBegan(SGTouch* touch, SGEvent* event) override;
    void onTouchMoved(SGTouch* touch, SGEvent* event) override;
    void onTouchEnded(SGTouch* touch, SGEvent* event) override;
    void onTouchCancelled(SGTouch* touch, SGEvent* event) override;

    virtual void setWraps(bool wraps);
    virtual void setMinimumValue(double value);
    virtual void setMaximumValue(double value);
    virtual void setValue(double value);
    virtual double getValue() const { return m_value; }
    // Changes only the step; the current value is not clamped again.
    virtual void setStepValue(double value) { m_stepValue = value; }
    // With send false, the value and labels update without a value-changed event; update passes
    // m_continuous here.
    virtual void setValueWithSendingEvent(double value, bool send);
    virtual bool isContinuous() const { return m_continuous; }
    virtual SGSprite* getMinusSprite() const { return m_minusSprite; }
    virtual void setMinusSprite(SGSprite* sprite);
    virtual SGSprite* getPlusSprite() const { return m_plusSprite; }
    virtual void setPlusSprite(SGSprite* sprite);
    virtual SGLabelTTF* getMinusLabel() const { return m_minusLabel; }
    virtual void setMinusLabel(SGLabelTTF* label);
    virtual SGLabelTTF* getPlusLabel() const { return m_plusLabel; }
    virtual void setPlusLabel(SGLabelTTF* label);
    virtual bool initWithMinusAndPlusSprites(SGSprite* minus, SGSprite* plus);

    // With continuous off, repeat steps are silent, but the step on release still sends an event.
    void setContinuous(bool continuous) { m_continuous = continuous; }
    void setAutorepeat(bool autorepeat) { m_autorepeat = autorepeat; }
    bool getWraps() const { return m_wraps; }
    Part getTouchedPart() const { return m_touchedPart; }
    // Resets the tick count, so calling it again restarts the slow phase.
    void startAutorepeat();
    void stopAutorepeat();

protected:
    void updateTouchedPart(const SGPoint& location);
    void repeatTick(float dt);

    SGSprite* m_minusSprite = nullptr;
    SGSprite* m_plusSprite = nullptr;
    SGLabelTTF* m_minusLabel = nullptr;
    SGLabelTTF* m_plusLabel = nullptr;
    double m_value = 0;
    // Both flags stay false until initWithMinusAndPlusSprites turns them on.
    bool m_continuous = false;
    bool m_autorepeat = false;
    bool m_wraps = false;
    double m_minimumValue = 0;
    double m_maximumValue = 0;
    double m_stepValue = 0;
    bool m_touchInside = false;
    Part m_touchedPart = kPartNone;
    // Set to -1 by startAutorepeat; only update advances it.
    int m_autorepeatCount = 0;
};

}  // namespace sg2d::extension
