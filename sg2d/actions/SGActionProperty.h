// Interval actions that move one property of their node from a start value to an end value: rotation,
// position (straight, jumping, along a cubic Bezier curve), skew, scale, blinking, opacity and colour.
#pragma once

#include "SGAction.h"
#include "sgTypes.h"

namespace sg2d {

// SGRotateTo and SGRotateBy are separate classes, and neither derives from the other. SGRotateTo
// declares no reverse, so calling reverse on it resolves to the inherited one.
class SGRotateTo : public SGActionInterval {
public:
    static SGRotateTo* create(float duration, float angle);
    static SGRotateTo* create(float duration, float angleX, float angleY);
    // This is virtual, so a subclass may replace how the two angles are taken in.
    virtual bool initWithDuration(float duration, float angleX, float angleY);
    SGObject* copyWithZone(SGZone* zone) override;
    // Turns the shorter way: by at most 180 degrees.
    void startWithTarget(SGNode* target) override;
    void update(float t) override;

protected:
    // Each axis keeps its own goal, start and difference, so x and y may turn by different amounts
    // in the same run.
    float m_dstAngleX = 0.f, m_startAngleX = 0.f, m_diffAngleX = 0.f;
    float m_dstAngleY = 0.f, m_startAngleY = 0.f, m_diffAngleY = 0.f;
};

class SGRotateBy : public SGActionInterval {
public:
    static SGRotateBy* create(float duration, float angle);
    static SGRotateBy* create(float duration, float angleX, float angleY);
    bool initWithDuration(float duration, float angleX, float angleY);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;

protected:
    float m_angleX = 0.f, m_startAngleX = 0.f;
    float m_angleY = 0.f, m_startAngleY = 0.f;
};

// Moves made meanwhile by other actions or code stay in effect: two moves on one node add up.
class SGMoveBy : public SGActionInterval {
public:
    static SGMoveBy* create(float duration, const SGPoint& delta);
    bool initWithDuration(float duration, const SGPoint& delta);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;

protected:
    SGPoint m_positionDelta;
    SGPoint m_startPosition;
    SGPoint m_previousPosition;
};

// It declares neither update nor reverse, so it moves through SGMoveBy's update and reverses
// through SGMoveBy's reverse. Only creation, copying and start are its own.
class SGMoveTo : public SGMoveBy {
public:
    static SGMoveTo* create(float duration, const SGPoint& position);
    // It has the same name as SGMoveBy::initWithDuration, and neither is virtual. Through an
    // SGMoveTo pointer the point is an end position; through an SGMoveBy pointer the same object
    // takes it as a delta.
    bool initWithDuration(float duration, const SGPoint& position);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;

protected:
    // The absolute goal is kept apart from the inherited delta.
    SGPoint m_endPosition;
};

class SGSkewTo : public SGActionInterval {
public:
    static SGSkewTo* create(float duration, float skewX, float skewY);
    // SGSkewBy overrides this. A call through an SGSkewTo pointer that reaches an SGSkewBy
    // therefore still takes the arguments as amounts to add.
    virtual bool initWithDuration(float duration, float skewX, float skewY);
    SGObject* copyWithZone(SGZone* zone) override;
    // Skew x is reduced modulo 180, skew y modulo 360; the difference is wrapped into -180..180.
    void startWithTarget(SGNode* target) override;
    // This is also the update of SGSkewBy, which declares none, so both forms step through the
    // same fields.
    void update(float t) override;

protected:
    float m_skewX = 0.f, m_skewY = 0.f;  // relative amounts of the by form
    float m_startSkewX = 0.f, m_startSkewY = 0.f;
    float m_endSkewX = 0.f, m_endSkewY = 0.f;
    float m_deltaX = 0.f, m_deltaY = 0.f;
};

class SGSkewBy : public SGSkewTo {
public:
    static SGSkewBy* create(float duration, float deltaSkewX, float deltaSkewY);
    bool initWithDuration(float duration, float deltaSkewX, float deltaSkewY) override;
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    SGFiniteTimeAction* reverse() override;
};

class SGJumpBy : public SGActionInterval {
public:
    // The jump count is unsigned, so a negative int passed here converts to a very large count.
    static SGJumpBy* create(float duration, const SGPoint& delta, float height, unsigned int jumps);
    bool initWithDuration(float duration, const SGPoint& delta, float height, unsigned int jumps);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;

protected:
    SGPoint m_startPosition;
    SGPoint m_delta;
    float m_height = 0.f;
    unsigned int m_jumps = 0;
    SGPoint m_previousPosition;
};

class SGJumpTo : public SGJumpBy {
public:
    static SGJumpTo* create(float duration, const SGPoint& position, float height, unsigned int jumps);
    // Like SGMoveTo, this hides SGJumpBy's initWithDuration. Through an SGJumpTo pointer the point
    // is an end position, not a delta.
    bool initWithDuration(float duration, const SGPoint& position, float height, unsigned int jumps);
    SGObject* copyWithZone(SGZone* zone) override;
    // The delta is taken from the position given at creation on every start.
    void startWithTarget(SGNode* target) override;

protected:
    SGPoint m_endPosition;
};

struct BezierConfig {
    SGPoint endPosition;
    SGPoint controlPoint_1;
    SGPoint controlPoint_2;
};

class SGBezierBy : public SGActionInterval {
public:
    static SGBezierBy* create(float duration, const BezierConfig& config);
    bool initWithDuration(float duration, const BezierConfig& config);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;

protected:
    BezierConfig m_config;
    SGPoint m_startPosition;
    SGPoint m_previousPosition;
};

// It keeps SGBezierBy's update and reverse. Only start, copy and creation are its own.
class SGBezierTo : public SGBezierBy {
public:
    static SGBezierTo* create(float duration, const BezierConfig& config);
    bool initWithDuration(float duration, const BezierConfig& config);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;

protected:
    BezierConfig m_toConfig;
};

class SGScaleTo : public SGActionInterval {
public:
    static SGScaleTo* create(float duration, float scale);
    static SGScaleTo* create(float duration, float scaleX, float scaleY);
    bool initWithDuration(float duration, float scaleX, float scaleY);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;

protected:
    float m_startScaleX = 0.f, m_startScaleY = 0.f;
    float m_endScaleX = 0.f, m_endScaleY = 0.f;
    float m_deltaX = 0.f, m_deltaY = 0.f;
};

// It declares no initWithDuration and no update. On it, SGScaleTo's initWithDuration and update
// are the reachable ones, so only start and reverse differ from the to form.
class SGScaleBy : public SGScaleTo {
public:
    static SGScaleBy* create(float duration, float scale);
    static SGScaleBy* create(float duration, float scaleX, float scaleY);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    SGFiniteTimeAction* reverse() override;
};

class SGBlink : public SGActionInterval {
public:
    static SGBlink* create(float duration, unsigned int blinks);
    bool initWithDuration(float duration, unsigned int blinks);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;
    // Puts back the visibility the node had at the start.
    void stop() override;
    SGFiniteTimeAction* reverse() override;

protected:
    unsigned int m_times = 0;
    bool m_originalState = false;
};

// Base of the opacity and colour actions: the node's colour interface, found when the action starts.
class SGActionRGBA : public SGActionInterval {
public:
    void startWithTarget(SGNode* target) override;
    void stop() override;

protected:
    // This returns nullptr once m_target is null, even while m_rgba still holds an earlier
    // interface. Derived updates therefore get nullptr rather than a pointer left from a previous
    // target.
    SGRGBAProtocol* rgba() const { return m_target != nullptr ? m_rgba : nullptr; }
    SGRGBAProtocol* m_rgba = nullptr;
};

// It declares no startWithTarget, so SGActionRGBA's lookup of the colour interface is its whole
// start. The same holds for SGFadeOut.
class SGFadeIn : public SGActionRGBA {
public:
    static SGFadeIn* create(float duration);
    SGObject* copyWithZone(SGZone* zone) override;
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;
};

class SGFadeOut : public SGActionRGBA {
public:
    static SGFadeOut* create(float duration);
    SGObject* copyWithZone(SGZone* zone) override;
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;
};

class SGFadeTo : public SGActionRGBA {
public:
    // Opacity is a single SGubyte, so the goal lies in 0..255.
    static SGFadeTo* create(float duration, SGubyte opacity);
    bool initWithDuration(float duration, SGubyte opacity);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;

protected:
    SGubyte m_toOpacity = 0;
    SGubyte m_fromOpacity = 0;
};

// Like SGFadeTo, it declares no reverse, so calling reverse on it resolves to the inherited one.
class SGTintTo : public SGActionRGBA {
public:
    static SGTintTo* create(float duration, SGubyte red, SGubyte green, SGubyte blue);
    bool initWithDuration(float duration, SGubyte red, SGubyte green, SGubyte blue);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;

protected:
    Color3B m_to;
    Color3B m_from;
};

// Channels wrap (low 8 bits), they are not clamped.
class SGTintBy : public SGActionRGBA {
public:
    // Signed 16-bit deltas allow steps below -255 or above 255. Because channels wrap to their low
    // 8 bits, a delta of 256 ends on the starting colour.
    static SGTintBy* create(float duration, std::int16_t deltaRed, std::int16_t deltaGreen, std::int16_t deltaBlue);
    bool initWithDuration(float duration, std::int16_t deltaRed, std::int16_t deltaGreen, std::int16_t deltaBlue);
    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;

protected:
    std::int16_t m_deltaR = 0, m_deltaG = 0, m_deltaB = 0;
    std::int16_t m_fromR = 0, m_fromG = 0, m_fromB = 0;
};

}  // namespace sg2d
