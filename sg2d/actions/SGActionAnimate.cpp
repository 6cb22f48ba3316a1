/*
 * Plays a frame animation on a sprite target and sets a sprite's horizontal or vertical flip.
 * SGAnimate turns the animation's per-frame delay units into split times once at init. Each split
 * time is a frame's start as a fraction of one loop. update scales the overall progress by the
 * loop count and walks frames forward from m_nextFrame while their split time has been reached.
 * startWithTarget saves the sprite's current frame when the animation asks for it to be restored,
 * and stop puts that frame back. The flip actions are instant: update ignores its time and writes
 * the stored flag.
 */
#include "SGActionAnimate.h"

#include <cmath>

#include "SGAnimation.h"
#include "SGArray.h"
#include "SGSprite.h"
#include "SGSpriteFrame.h"

namespace sg2d {

SGAnimate::~SGAnimate() {
    // Drops the references taken in setAnimation and startWithTarget.
    if (m_animation != nullptr) m_animation->release();
    if (m_origFrame != nullptr) m_origFrame->release();
}

SGAnimate* SGAnimate::create(SGAnimation* animation) {
    return sgCreateAction<SGAnimate>([&](SGAnimate* a) { return a->initWithAnimation(animation); });
}

bool SGAnimate::initWithAnimation(SGAnimation* animation) {
    if (animation == nullptr) return false;
    const float singleDuration = animation->getDuration();
    // The action covers every loop: a 0.5 s animation with 3 loops runs for 1.5 s, while the split
    // times below cover a single loop.
    if (!SGActionInterval::initWithDuration(singleDuration * float(animation->getLoops()))) return false;
    m_nextFrame = 0;
    setAnimation(animation);
    // Re-initialising drops any frame saved by an earlier start.
    if (m_origFrame != nullptr) m_origFrame->release();
    m_origFrame = nullptr;
    m_executedLoops = 0;
    m_splitTimes.clear();
    SGArray* frames = animation->getFrames();
    if (frames == nullptr) return true;
    m_splitTimes.reserve(frames->count());
    const float totalUnits = animation->getTotalDelayUnits();
    // Seconds per delay unit. Zero total units give 0, so every split time becomes 0 instead of a
    // division by zero.
    const float unit = totalUnits != 0.f ? singleDuration / totalUnits : 0.f;
    float accumulated = 0.f;
    for (unsigned int i = 0; i < frames->count(); ++i) {
        auto* frame = dynamic_cast<SGAnimationFrame*>(frames->objectAtIndex(i));
        if (frame == nullptr) break;
        // Each split is the units before this frame over all units: delays 1, 2, 1 give splits 0,
        // 0.25 and 0.75. An entry that is not an SGAnimationFrame ends the list, so later frames
        // get no split time.
        const float split = singleDuration != 0.f ? (accumulated * unit) / singleDuration : 0.f;
        accumulated += frame->getDelayUnits();
        m_splitTimes.push_back(split);
    }
    return true;
}

void SGAnimate::setAnimation(SGAnimation* animation) {
    // Equal pointers return early, so the held animation is never released and then kept.
    if (animation == m_animation) return;
    if (animation != nullptr) animation->retain();
    if (m_animation != nullptr) m_animation->release();
    m_animation = animation;
}

SGObject* SGAnimate::copyWithZone(SGZone* zone) {
    SGCopyInto<SGAnimate> copy(zone);
    SGActionInterval::copyWithZone(copy.zone());
    // The copy gets its own copy of the animation. copy() returns an object this method owns, so
    // it is released once initWithAnimation has taken it through setAnimation.
    auto* animation = static_cast<SGAnimation*>(m_animation->copy());
    copy.object()->initWithAnimation(animation);
    animation->release();
    return copy.object();
}

void SGAnimate::startWithTarget(SGNode* target) {
    SGActionInterval::startWithTarget(target);
    if (m_origFrame != nullptr) m_origFrame->release();
    m_origFrame = nullptr;
    // Only sprites have a display frame to save; for any other target m_origFrame stays null.
    auto* sprite = dynamic_cast<SGSprite*>(target);
    if (sprite != nullptr && m_animation != nullptr && m_animation->getRestoreOriginalFrame()) {
        m_origFrame = sprite->getDisplayFrame();
        if (m_origFrame != nullptr) m_origFrame->retain();
    }
    // Restarting resets the frame walk and the loop count, so a reused action plays from its first
    // frame.
    m_nextFrame = 0;
    m_executedLoops = 0;
}

void SGAnimate::stop() {
    // Only a frame saved at the start goes back: the flag may have been set later, or the animation swapped.
    auto* sprite = dynamic_cast<SGSprite*>(m_target);
    if (sprite != nullptr && m_animation != nullptr && m_animation->getRestoreOriginalFrame() &&
        m_origFrame != nullptr) {
        sprite->setDisplayFrame(m_origFrame);
    }
    SGActionInterval::stop();
}

void SGAnimate::update(float t) {
    auto* sprite = dynamic_cast<SGSprite*>(m_target);
    if (sprite == nullptr || m_animation == nullptr) return;
    // Before the end, progress is mapped into one loop: with 3 loops, t = 0.5 becomes 1.5, which
    // is loop 1 at local time 0.5. At t = 1 the time stays 1, so every remaining frame with a
    // split time is shown.
    if (t < 1.f) {
        t *= float(m_animation->getLoops());
        const auto loopNumber = static_cast<unsigned int>(t);
        // Entering a later loop restarts the frame walk. The count rises by one per update,
        // however many loops were passed.
        if (loopNumber > m_executedLoops) {
            m_nextFrame = 0;
            ++m_executedLoops;
        }
        t = std::fmod(t, 1.f);
    }
    SGArray* frames = m_animation->getFrames();
    if (frames == nullptr) return;
    // The walk is bounded by the split times made at init: frames after a null entry have none.
    const auto count = static_cast<int>(std::min<std::size_t>(m_splitTimes.size(), frames->count()));
    // Several frames may be passed in one update. Each is set in turn, and the last one reached
    // stays displayed. m_nextFrame keeps frames from being set again within the same loop.
    for (int i = m_nextFrame; i < count; ++i) {
        if (m_splitTimes[std::size_t(i)] > t) break;
        auto* frame = dynamic_cast<SGAnimationFrame*>(frames->objectAtIndex(unsigned(i)));
        if (frame == nullptr) break;
        sprite->setDisplayFrame(frame->getSpriteFrame());
        m_nextFrame = i + 1;
    }
}

SGFiniteTimeAction* SGAnimate::reverse() {
    // Frames are copied from the last one back. An entry that is not an animation frame ends the
    // copy, so only the frames after it are kept. The new animation keeps the delay per unit, the
    // loop count and the restore flag. m_animation is read without a check, so an animation must
    // be set.
    SGArray* frames = m_animation->getFrames();
    SGArray* reversed = SGArray::createWithCapacity(frames != nullptr ? frames->count() : 0);
    if (frames != nullptr) {
        for (unsigned int i = frames->count(); i-- > 0;) {
            auto* frame = dynamic_cast<SGAnimationFrame*>(frames->objectAtIndex(i));
            if (frame == nullptr) break;
            SGObject* copy = frame->copy();
            reversed->addObject(copy);
            // The copy is released after adding it, in the same way copyWithZone releases the
            // reference copy() returned.
            copy->release();
        }
    }
    SGAnimation* animation =
        SGAnimation::createWithAnimationFrames(reversed, m_animation->getDelayPerUnit(), m_animation->getLoops());
    animation->setRestoreOriginalFrame(m_animation->getRestoreOriginalFrame());
    return SGAnimate::create(animation);
}

// ---- flips ----

SGFlipX* SGFlipX::create(bool flip) {
    return sgCreateAction<SGFlipX>([&](SGFlipX* a) { return a->initWithFlipX(flip); });
}
bool SGFlipX::initWithFlipX(bool flip) {
    m_flipX = flip;
    return true;
}
void SGFlipX::update(float) {
    // A target that is not a sprite is left untouched. The time is unused because the flip is a
    // single write.
    if (auto* sprite = dynamic_cast<SGSprite*>(m_target)) sprite->setFlipX(m_flipX);
}
// The reverse sets the opposite flag, not the state the sprite had before the flip.
SGFiniteTimeAction* SGFlipX::reverse() { return SGFlipX::create(!m_flipX); }
SGObject* SGFlipX::copyWithZone(SGZone* zone) {
    SGCopyInto<SGFlipX> copy(zone);
    SGActionInstant::copyWithZone(copy.zone());
    copy.object()->initWithFlipX(m_flipX);
    return copy.object();
}

SGFlipY* SGFlipY::create(bool flip) {
    return sgCreateAction<SGFlipY>([&](SGFlipY* a) { return a->initWithFlipY(flip); });
}
bool SGFlipY::initWithFlipY(bool flip) {
    m_flipY = flip;
    return true;
}
void SGFlipY::update(float) {
    if (auto* sprite = dynamic_cast<SGSprite*>(m_target)) sprite->setFlipY(m_flipY);
}
SGFiniteTimeAction* SGFlipY::reverse() { return SGFlipY::create(!m_flipY); }
SGObject* SGFlipY::copyWithZone(SGZone* zone) {
    SGCopyInto<SGFlipY> copy(zone);
    SGActionInstant::copyWithZone(copy.zone());
    copy.object()->initWithFlipY(m_flipY);
    return copy.object();
}

}  // namespace sg2d
