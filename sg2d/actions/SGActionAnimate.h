// Actions on sprites: frame animation and the two flips. On a target that is not a sprite they do nothing.
#pragma once

#include <vector>

#include "SGAction.h"
#include "SGActionInstants.h"

namespace sg2d {

class SGAnimation;
class SGSpriteFrame;

// Frame animation over a sprite. Its duration is one loop's duration times the loop count.
class SGAnimate : public SGActionInterval {
public:
    ~SGAnimate() override;
    static SGAnimate* create(SGAnimation* animation);
    bool initWithAnimation(SGAnimation* animation);

    SGObject* copyWithZone(SGZone* zone) override;
    void startWithTarget(SGNode* target) override;
    void stop() override;
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;

    virtual SGAnimation* getAnimation() { return m_animation; }
    virtual void setAnimation(SGAnimation* animation);

    const std::vector<float>& getSplitTimes() const { return m_splitTimes; }

private:
    SGAnimation* m_animation = nullptr;
    // Start of each frame as a fraction of one loop, in frame order and beginning at 0. Filled by
    // initWithAnimation.
    std::vector<float> m_splitTimes;
    // Index of the next frame to show in the current loop. Reset at start and on each new loop.
    int m_nextFrame = 0;
    // Frame the sprite showed at start, retained, when the animation's restore flag was set;
    // otherwise null. stop shows it again.
    SGSpriteFrame* m_origFrame = nullptr;
    // Loops begun since start, compared with the loop number derived from t in update.
    unsigned int m_executedLoops = 0;
};

class SGFlipX : public SGActionInstant {
public:
    static SGFlipX* create(bool flip);
    bool initWithFlipX(bool flip);
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;
    SGObject* copyWithZone(SGZone* zone) override;

private:
    bool m_flipX = false;
};

class SGFlipY : public SGActionInstant {
public:
    static SGFlipY* create(bool flip);
    bool initWithFlipY(bool flip);
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;
    SGObject* copyWithZone(SGZone* zone) override;

private:
    bool m_flipY = false;
};

}  // namespace sg2d
