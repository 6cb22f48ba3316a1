// Frame animations (sprite frames with delay units) and the process-wide cache of named animations.
#pragma once

#include "SGObject.h"

namespace sg2d {

class SGArray;
class SGDictionary;
class SGSpriteFrame;
class SGTexture2D;
struct SGRect;

// One step of an animation: a sprite frame shown for a number of delay units, with optional user
// info. The setters retain both pointers and the destructor releases them.
class SGAnimationFrame : public SGObject {
public:
    ~SGAnimationFrame() override;
    bool initWithSpriteFrame(SGSpriteFrame* spriteFrame, float delayUnits, SGDictionary* userInfo);
    SGObject* copyWithZone(SGZone* zone) override;

    virtual SGSpriteFrame* getSpriteFrame() { return m_spriteFrame; }
    virtual void setSpriteFrame(SGSpriteFrame* frame);
    virtual float getDelayUnits() { return m_delayUnits; }
    virtual void setDelayUnits(float units) { m_delayUnits = units; }
    virtual SGDictionary* getUserInfo() { return m_userInfo; }
    virtual void setUserInfo(SGDictionary* info);

private:
    SGSpriteFrame* m_spriteFrame = nullptr;
    // Measured in units; the owning animation multiplies it by its delay per unit.
    float m_delayUnits = 0.f;
    SGDictionary* m_userInfo = nullptr;
};

// An ordered, retained array of SGAnimationFrame objects with timing and a loop count.
class SGAnimation : public SGObject {
public:
    ~SGAnimation() override;
    static SGAnimation* create();
    static SGAnimation* createWithSpriteFrames(SGArray* frames, float delay);
    static SGAnimation* createWithAnimationFrames(SGArray* frames, float delayPerUnit, unsigned int loops);
    bool init();
    bool initWithSpriteFrames(SGArray* frames, float delay);
    bool initWithAnimationFrames(SGArray* frames, float delayPerUnit, unsigned int loops);

    void addSpriteFrame(SGSpriteFrame* frame);
    void addSpriteFrameWithFileName(const char* fileName);
    void addSpriteFrameWithTexture(SGTexture2D* texture, const SGRect& rect);
    SGObject* copyWithZone(SGZone* zone) override;

    virtual float getTotalDelayUnits() { return m_totalDelayUnits; }
    virtual float getDelayPerUnit() { return m_delayPerUnit; }
    virtual void setDelayPerUnit(float delay) { m_delayPerUnit = delay; }
    // For example, 4 total units at 0.25 per unit gives 1.
    virtual float getDuration() { return m_totalDelayUnits * m_delayPerUnit; }
    virtual SGArray* getFrames() { return m_frames; }
    virtual void setFrames(SGArray* frames);
    virtual bool getRestoreOriginalFrame() { return m_restoreOriginalFrame; }
    virtual void setRestoreOriginalFrame(bool restore) { m_restoreOriginalFrame = restore; }
    virtual unsigned int getLoops() { return m_loops; }
    virtual void setLoops(unsigned int loops) { m_loops = loops; }

private:
    // Kept up to date by the init methods and addSpriteFrame only. Replacing the array through
    // setFrames leaves this value unchanged.
    float m_totalDelayUnits = 0.f;
    float m_delayPerUnit = 0.f;
    SGArray* m_frames = nullptr;
    bool m_restoreOriginalFrame = false;
    // Is 0 until an init method runs; every init sets it, to 1 or to the given count.
    unsigned int m_loops = 0;
};

// A name-to-animation store. Its constructor is private, so instances come only from
// sharedAnimationCache.
class SGAnimationCache : public SGObject {
public:
    static SGAnimationCache* sharedAnimationCache();
    static void purgeSharedAnimationCache();
    ~SGAnimationCache() override;

    void addAnimation(SGAnimation* animation, const char* name);
    void removeAnimationByName(const char* name);
    SGAnimation* animationByName(const char* name);
    void addAnimationsWithFile(const char* plist);
    void addAnimationsWithDictionary(SGDictionary* dictionary, const char* plist);
    void parseVersion1(SGDictionary* animations);
    void parseVersion2(SGDictionary* animations);
    unsigned int count() const;

private:
    SGAnimationCache();
    // Maps each name to an SGAnimation; owned by the cache.
    SGDictionary* m_animations = nullptr;
};

}  // namespace sg2d
