/*
 * Builds frame animations from sprite frames and keeps them in a process-wide cache keyed by name.
 * An SGAnimationFrame retains one sprite frame and an optional user-info dictionary, and carries a
 * delay in units. An SGAnimation retains an array of such frames and keeps a running sum of their
 * units, so its duration is total units times delay per unit. The cache reads plist dictionaries
 * in a fixed order: it first loads any listed sprite sheets into the sprite frame cache, and only
 * then resolves frame names against that cache. Format 1 lists frame names; format 2 lists one
 * dictionary per frame.
 */
#include "SGAnimation.h"

#include <string>

#include "SGArray.h"
#include "SGDictionary.h"
#include "SGFileUtils.h"
#include "SGSpriteFrame.h"
#include "SGString.h"
#include "SGTexture2D.h"
#include "SGTextureCache.h"

namespace sg2d {

// Drops the references that the setters took; a frame set up through initWithSpriteFrame holds one
// reference to each non-null object.
SGAnimationFrame::~SGAnimationFrame() {
    if (m_spriteFrame != nullptr) m_spriteFrame->release();
    if (m_userInfo != nullptr) m_userInfo->release();
}

bool SGAnimationFrame::initWithSpriteFrame(SGSpriteFrame* spriteFrame, float delayUnits, SGDictionary* userInfo) {
    setSpriteFrame(spriteFrame);
    setDelayUnits(delayUnits);
    setUserInfo(userInfo);
    return true;
}

// Retains the new frame before releasing the old one, so an object that only this frame still
// holds stays alive while it is swapped; null clears the frame.
void SGAnimationFrame::setSpriteFrame(SGSpriteFrame* frame) {
    if (frame == m_spriteFrame) return;
    if (frame != nullptr) frame->retain();
    if (m_spriteFrame != nullptr) m_spriteFrame->release();
    m_spriteFrame = frame;
}

// Same retain-then-release order as setSpriteFrame, here for the user-info dictionary.
void SGAnimationFrame::setUserInfo(SGDictionary* info) {
    if (info == m_userInfo) return;
    if (info != nullptr) info->retain();
    if (m_userInfo != nullptr) m_userInfo->release();
    m_userInfo = info;
}

// Fills the zone's object when it is an SGAnimationFrame, otherwise a new one. The sprite frame
// and user info are copied as well, not shared. The local references are released after
// initWithSpriteFrame has retained them.
SGObject* SGAnimationFrame::copyWithZone(SGZone* zone) {
    SGAnimationFrame* copy = nullptr;
    if (zone != nullptr && zone->m_pCopyObject != nullptr) {
        copy = dynamic_cast<SGAnimationFrame*>(zone->m_pCopyObject);
    }
    if (copy == nullptr) copy = new SGAnimationFrame();
    // A null sprite frame stays null in the copy; copy() is only called on a non-null object.
    SGSpriteFrame* frame = m_spriteFrame != nullptr ? static_cast<SGSpriteFrame*>(m_spriteFrame->copy()) : nullptr;
    SGDictionary* info = m_userInfo != nullptr ? static_cast<SGDictionary*>(m_userInfo->copy()) : nullptr;
    copy->initWithSpriteFrame(frame, m_delayUnits, info);
    if (frame != nullptr) frame->release();
    if (info != nullptr) info->release();
    return copy;
}

// ---- animation ----

SGAnimation::~SGAnimation() {
    if (m_frames != nullptr) m_frames->release();
}

SGAnimation* SGAnimation::create() {
    auto* animation = new SGAnimation();
    animation->init();
    animation->autorelease();
    return animation;
}

SGAnimation* SGAnimation::createWithSpriteFrames(SGArray* frames, float delay) {
    auto* animation = new SGAnimation();
    animation->initWithSpriteFrames(frames, delay);
    animation->autorelease();
    return animation;
}

SGAnimation* SGAnimation::createWithAnimationFrames(SGArray* frames, float delayPerUnit, unsigned int loops) {
    auto* animation = new SGAnimation();
    animation->initWithAnimationFrames(frames, delayPerUnit, loops);
    animation->autorelease();
    return animation;
}

// An empty animation that plays once; frames are added later through addSpriteFrame.
bool SGAnimation::init() {
    m_loops = 1;
    m_delayPerUnit = 0.f;
    setFrames(SGArray::create());
    return true;
}

// Each sprite frame becomes a one-unit animation frame via addSpriteFrame. For example, three
// frames with delay 0.1 add 3 units, which gives a duration of 0.3. Reading stops at the first
// entry that is not an SGSpriteFrame.
bool SGAnimation::initWithSpriteFrames(SGArray* frames, float delay) {
    m_loops = 1;
    m_delayPerUnit = delay;
    setFrames(SGArray::create());
    if (frames != nullptr) {
        for (unsigned int i = 0; i < frames->count(); ++i) {
            auto* frame = dynamic_cast<SGSpriteFrame*>(frames->objectAtIndex(i));
            if (frame == nullptr) break;
            addSpriteFrame(frame);
        }
    }
    return true;
}

// The given SGAnimationFrame objects go into a new array and are shared, not copied. Reading stops
// at the first entry of another type. Total units is the sum of each frame's units: frames of 1, 2
// and 1 units give 4, and the duration is 4 × delayPerUnit.
bool SGAnimation::initWithAnimationFrames(SGArray* frames, float delayPerUnit, unsigned int loops) {
    m_delayPerUnit = delayPerUnit;
    m_loops = loops;
    m_totalDelayUnits = 0.f;
    SGArray* own = SGArray::create();
    if (frames != nullptr) {
        for (unsigned int i = 0; i < frames->count(); ++i) {
            auto* frame = dynamic_cast<SGAnimationFrame*>(frames->objectAtIndex(i));
            if (frame == nullptr) break;
            own->addObject(frame);
            m_totalDelayUnits += frame->getDelayUnits();
        }
    }
    // The array from SGArray::create is autoreleased; setFrames retains it, which keeps it past
    // the pool.
    setFrames(own);
    return true;
}

// Retain before release, so passing the array already held is harmless. The total delay units are
// not recomputed here.
void SGAnimation::setFrames(SGArray* frames) {
    if (frames == m_frames) return;
    if (frames != nullptr) frames->retain();
    if (m_frames != nullptr) m_frames->release();
    m_frames = frames;
}

// A null frame is ignored. Each added frame counts as exactly one delay unit.
void SGAnimation::addSpriteFrame(SGSpriteFrame* frame) {
    if (frame == nullptr) return;
    // m_frames can be null after setFrames(nullptr), so an empty array is made on demand.
    if (m_frames == nullptr) setFrames(SGArray::create());
    auto* animationFrame = new SGAnimationFrame();
    animationFrame->initWithSpriteFrame(frame, 1.f, nullptr);
    m_frames->addObject(animationFrame);
    // Drops the reference from new; the frame now lives as long as the array keeps it.
    animationFrame->release();
    m_totalDelayUnits += 1.f;
}

// Uses the whole texture as one frame. A file that the texture cache cannot load adds nothing.
void SGAnimation::addSpriteFrameWithFileName(const char* fileName) {
    SGTexture2D* texture = SGTextureCache::sharedTextureCache()->addImage(fileName);
    if (texture == nullptr) return;
    const SGSize size = texture->getContentSize();
    addSpriteFrame(SGSpriteFrame::createWithTexture(texture, SGRect(0, 0, size.width, size.height)));
}

void SGAnimation::addSpriteFrameWithTexture(SGTexture2D* texture, const SGRect& rect) {
    addSpriteFrame(SGSpriteFrame::createWithTexture(texture, rect));
}

// The copy shares this animation's frame objects and recomputes its total units from them.
// restoreOriginalFrame is set separately because initWithAnimationFrames does not touch it.
SGObject* SGAnimation::copyWithZone(SGZone* zone) {
    SGAnimation* copy = nullptr;
    if (zone != nullptr && zone->m_pCopyObject != nullptr) copy = dynamic_cast<SGAnimation*>(zone->m_pCopyObject);
    if (copy == nullptr) copy = new SGAnimation();
    copy->initWithAnimationFrames(m_frames, m_delayPerUnit, m_loops);
    copy->setRestoreOriginalFrame(m_restoreOriginalFrame);
    return copy;
}

// ---- cache ----

namespace {
// The single cache instance. sharedAnimationCache creates it lazily and purgeSharedAnimationCache
// clears it.
SGAnimationCache* s_sharedAnimationCache = nullptr;
}

// The dictionary made with new belongs to the cache and is released in the destructor.
SGAnimationCache::SGAnimationCache() : m_animations(new SGDictionary()) {}

SGAnimationCache::~SGAnimationCache() {
    m_animations->release();
}

SGAnimationCache* SGAnimationCache::sharedAnimationCache() {
    // Created on first call; after a purge, the next call makes a fresh, empty cache.
    if (s_sharedAnimationCache == nullptr) s_sharedAnimationCache = new SGAnimationCache();
    return s_sharedAnimationCache;
}

void SGAnimationCache::purgeSharedAnimationCache() {
    // The pointer is reset so that later calls do not return the released cache.
    if (s_sharedAnimationCache != nullptr) s_sharedAnimationCache->release();
    s_sharedAnimationCache = nullptr;
}

unsigned int SGAnimationCache::count() const { return m_animations->count(); }

void SGAnimationCache::addAnimation(SGAnimation* animation, const char* name) {
    // A null animation or a null name is ignored.
    if (animation == nullptr || name == nullptr) return;
    m_animations->setObject(animation, name);
}

void SGAnimationCache::removeAnimationByName(const char* name) {
    if (name == nullptr) return;
    m_animations->removeObjectForKey(name);
}

SGAnimation* SGAnimationCache::animationByName(const char* name) {
    if (name == nullptr) return nullptr;
    // Null is returned both for a missing name and for a stored object that is not an SGAnimation.
    return dynamic_cast<SGAnimation*>(m_animations->objectForKey(name));
}

void SGAnimationCache::addAnimationsWithFile(const char* plist) {
    if (plist == nullptr) return;
    // Only the lookup uses the resolved path. The name as given is passed on, so that sprite
    // sheets are found relative to it.
    const std::string path = SGFileUtils::sharedFileUtils()->fullPathForFilename(plist);
    SGDictionary* dict = SGDictionary::createWithContentsOfFile(path.c_str());
    if (dict != nullptr) addAnimationsWithDictionary(dict, plist);
}

// Without a "properties" entry the format is 1. Only formats 1 and 2 produce animations; any other
// format still loads the listed sprite sheets but adds no animation.
void SGAnimationCache::addAnimationsWithDictionary(SGDictionary* dictionary, const char* plist) {
    if (dictionary == nullptr) return;
    auto* animations = dynamic_cast<SGDictionary*>(dictionary->objectForKey("animations"));
    if (animations == nullptr) return;
    int format = 1;
    if (SGObject* propertiesObject = dictionary->objectForKey("properties")) {
        auto* properties = dynamic_cast<SGDictionary*>(propertiesObject);
        // "properties" of another type is read as an empty one: no format, nothing parsed.
        format = properties != nullptr ? properties->valueForKey("format")->intValue() : 0;
        auto* sheets = properties != nullptr ? dynamic_cast<SGArray*>(properties->objectForKey("spritesheets")) : nullptr;
        if (sheets != nullptr) {
            // The sheet list ends at the first entry that is not a string. With a plist name, each
            // sheet is resolved beside that file; without one, the sheet name is used as it
            // stands.
            for (unsigned int i = 0; i < sheets->count(); ++i) {
                auto* sheet = dynamic_cast<SGString*>(sheets->objectAtIndex(i));
                if (sheet == nullptr) break;
                if (plist != nullptr) {
                    const std::string beside =
                        SGFileUtils::sharedFileUtils()->fullPathFromRelativeFile(sheet->getCString(), plist);
                    SGSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(beside.c_str());
                } else {
                    SGSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(sheet->getCString());
                }
            }
        }
    }
    if (format == 1) {
        parseVersion1(animations);
    } else if (format == 2) {
        parseVersion2(animations);
    }
}

// Each entry is a dictionary with a "frames" array of sprite frame names and a "delay". Names that
// are not in the sprite frame cache are skipped, and a non-string name ends the list. Each frame
// is one unit and loops is 1. For example, [a, missing, b] with delay 0.2 gives 2 frames, 2 units
// and a duration of 0.4.
void SGAnimationCache::parseVersion1(SGDictionary* animations) {
    SGSpriteFrameCache* frameCache = SGSpriteFrameCache::sharedSpriteFrameCache();
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(animations, element) {
        auto* animationDict = dynamic_cast<SGDictionary*>(element->getObject());
        if (animationDict == nullptr) continue;
        auto* names = dynamic_cast<SGArray*>(animationDict->objectForKey("frames"));
        if (names == nullptr) continue;
        const float delay = animationDict->valueForKey("delay")->floatValue();
        SGArray* frames = SGArray::createWithCapacity(names->count());
        for (unsigned int i = 0; i < names->count(); ++i) {
            auto* name = dynamic_cast<SGString*>(names->objectAtIndex(i));
            if (name == nullptr) break;
            SGSpriteFrame* spriteFrame = frameCache->spriteFrameByName(name->getCString());
            if (spriteFrame == nullptr) continue;
            auto* frame = new SGAnimationFrame();
            frame->initWithSpriteFrame(spriteFrame, 1.f, nullptr);
            frames->addObject(frame);
            frame->release();
        }
        // An animation with no resolved frame is not added.
        if (frames->count() == 0) continue;
        addAnimation(SGAnimation::createWithAnimationFrames(frames, delay, 1), element->getStrKey());
    }
}

// Each frame entry is a dictionary with "spriteframe", "delayUnits" and an optional "notification"
// dictionary, which is kept as user info. Non-dictionary entries and unknown sprite frames are
// skipped, not treated as the end of the list. An animation is added even when none of its frames
// resolved.
void SGAnimationCache::parseVersion2(SGDictionary* animations) {
    SGSpriteFrameCache* frameCache = SGSpriteFrameCache::sharedSpriteFrameCache();
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(animations, element) {
        auto* animationDict = dynamic_cast<SGDictionary*>(element->getObject());
        if (animationDict == nullptr) continue;
        auto* frameDicts = dynamic_cast<SGArray*>(animationDict->objectForKey("frames"));
        if (frameDicts == nullptr) continue;
        const SGString* loopsValue = animationDict->valueForKey("loops");
        // An empty "loops" value means 1. Any other value is read as an int and converted to
        // unsigned as it stands.
        const unsigned int loops = loopsValue->length() == 0 ? 1u : unsigned(loopsValue->intValue());
        const bool restore = animationDict->valueForKey("restoreOriginalFrame")->boolValue();
        const float delayPerUnit = animationDict->valueForKey("delayPerUnit")->floatValue();
        SGArray* frames = SGArray::createWithCapacity(frameDicts->count());
        for (unsigned int i = 0; i < frameDicts->count(); ++i) {
            auto* frameDict = dynamic_cast<SGDictionary*>(frameDicts->objectAtIndex(i));
            if (frameDict == nullptr) continue;
            SGSpriteFrame* spriteFrame =
                frameCache->spriteFrameByName(frameDict->valueForKey("spriteframe")->getCString());
            if (spriteFrame == nullptr) continue;
            auto* notification = dynamic_cast<SGDictionary*>(frameDict->objectForKey("notification"));
            auto* frame = new SGAnimationFrame();
            frame->initWithSpriteFrame(spriteFrame, frameDict->valueForKey("delayUnits")->floatValue(), notification);
            frames->addObject(frame);
            frame->release();
        }
        auto* animation = new SGAnimation();
        animation->initWithAnimationFrames(frames, delayPerUnit, loops);
        animation->setRestoreOriginalFrame(restore);
        addAnimation(animation, element->getStrKey());
        // Drops the reference from new after addAnimation has handed the animation to the cache
        // dictionary.
        animation->release();
    }
}

}  // namespace sg2d
