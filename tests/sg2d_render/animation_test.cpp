// Animations and their cache (files of both formats, sheets beside the file, wrongly typed entries), frames
// by animation name, and the animate and flip actions drawn on a sprite.
#include <gtest/gtest.h>

#include "SGActionAnimate.h"
#include "SGAnimation.h"
#include "SGSprite.h"
#include "sprite_test_support.h"

namespace sg2d::test {
namespace {

// Each test starts with an 80 x 16 strip texture of five flat 16-pixel cells and one sprite frame
// per cell, registered in the shared sprite frame cache under names[i]. Frames can then be reached
// by index through frames or by name through the cache and the animation files.
class AnimationTest : public SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        // Returns before building anything when the base setup skipped the test or failed fatally,
        // so no texture is made on top of a failed base.
        if (IsSkipped() || HasFatalFailure()) return;
        // Five flat 16 x 16 cells: red, green, blue, yellow, white.
        strip = makeTexture(80, 16, [](int x, int) {
            const Pixel colours[5] = {kRed, kGreen, kBlue, kYellow, Pixel{255, 255, 255, 255}};
            // x / 16 picks the cell: x from 0 to 15 gives red, x from 64 to 79 gives white. The y
            // argument is ignored, so each cell is one flat colour.
            return colours[x / 16];
        });
        for (int i = 0; i < 5; ++i) {
            // Frame i covers texture columns [16 i, 16 i + 16). For example, i = 2 covers 32 to
            // 47, the blue cell.
            frames[i] = SGSpriteFrame::createWithTexture(strip, SGRect(float(16 * i), 0, 16, 16));
            SGSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(frames[i], names[i]);
        }
    }
    // Frame i of the result is frames[i] with the i-th entry of units as its delay units, so units
    // may hold at most five entries. One loop lasts the sum of units times delay.
    SGAnimation* animation(std::initializer_list<float> units, float delay, unsigned int loops) {
        SGArray* list = SGArray::create();
        int i = 0;
        for (float u : units) {
            auto* frame = new SGAnimationFrame();
            frame->initWithSpriteFrame(frames[i++], u, nullptr);
            list->addObject(frame);
            frame->release();
        }
        return SGAnimation::createWithAnimationFrames(list, delay, loops);
    }
    // Draws the sprite alone on a cleared target and returns the pixel at (64, 64), where the
    // tests place their sprites. The colour therefore names the frame being shown.
    Pixel shown(SGSprite* sprite) {
        clear();
        sprite->visit();
        return at(64, 64);
    }
    SGTexture2D* strip = nullptr;
    // Indexed in strip order: 0 red, 1 green, 2 blue, 3 yellow, 4 white.
    SGSpriteFrame* frames[5] = {};
    // names[i] is the cache name of frames[i].
    const char* names[5] = {"red", "green", "blue", "yellow", "white"};
};

TEST_F(AnimationTest, AnimateShowsTheDueFrameAtEachStepAndRestoresWhenAsked) {
    for (bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restoring" : "keeping the last frame");
        // Units 1, 1, 2 and 1 at 0.1 s per unit give a 0.5 s loop, so two loops last 1.0 s. The
        // split times are the cumulative start fractions of the frames, 0/5, 1/5, 2/5 and 4/5,
        // which gives 0, 0.2, 0.4 and 0.8.
        SGAnimation* anim = animation({1, 1, 2, 1}, 0.1f, 2);
        anim->setRestoreOriginalFrame(restore);
        // The sprite starts on the white frame, which no animation frame uses, so a restored
        // original can be told apart from the last animation frame, yellow.
        SGSprite* sprite = SGSprite::createWithSpriteFrame(frames[4]);
        sprite->setPosition(SGPoint(64, 64));
        SGAnimate* animate = SGAnimate::create(anim);
        ASSERT_NE(animate, nullptr);
        EXPECT_FLOAT_EQ(animate->getDuration(), 1.f);
        ASSERT_EQ(animate->getSplitTimes().size(), 4u);
        EXPECT_FLOAT_EQ(animate->getSplitTimes()[1], 0.2f);
        EXPECT_FLOAT_EQ(animate->getSplitTimes()[3], 0.8f);

        animate->startWithTarget(sprite);
        animate->step(0.f);  // the first step is not part of the action's time
        EXPECT_TRUE(pixelNear(shown(sprite), kRed));
        // Sampled mid-frame: loop fraction 0.1, 0.3, 0.5, 0.7, 0.9 in each of the two loops.
        const Pixel due[10] = {kRed, kGreen, kBlue, kBlue, kYellow, kRed, kGreen, kBlue, kBlue, kYellow};
        // After 0.05 s the loop fraction is 0.1, in the middle of red. Each further 0.1 s step
        // adds 0.2 to the fraction: 0.3 is green, 0.5 and 0.7 are both blue because the two-unit
        // frame spans 0.4 to 0.8, and 0.9 is yellow. The second loop then repeats the same
        // pattern.
        animate->step(0.05f);
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE("sample " + std::to_string(i));
            EXPECT_TRUE(pixelNear(shown(sprite), due[i]));
            // The last step is 0.05 s, so the elapsed time is 0.05 + 9 × 0.1 + 0.05 = 1.0 s,
            // exactly the duration.
            animate->step(i == 9 ? 0.05f : 0.1f);
        }
        EXPECT_TRUE(animate->isDone());
        EXPECT_TRUE(pixelNear(shown(sprite), kYellow)) << "the last loop ends on its last frame";
        animate->stop();
        // With restore set, stopping brings back the white original. Without it, the yellow last
        // frame stays.
        EXPECT_TRUE(pixelNear(shown(sprite), restore ? Pixel{255, 255, 255, 255} : kYellow));
    }
}

TEST_F(AnimationTest, StopRestoresOnlyAFrameSavedAtTheStart) {
    SGAnimation* anim = animation({1, 1}, 0.1f, 1);
    SGSprite* sprite = SGSprite::createWithSpriteFrame(frames[4]);
    sprite->setPosition(SGPoint(64, 64));
    SGAnimate* animate = SGAnimate::create(anim);
    animate->startWithTarget(sprite);
    animate->step(0.f);
    anim->setRestoreOriginalFrame(true);  // asked for only after the start: nothing was saved
    animate->stop();
    // Red is what the first step showed. Stop leaves it in place because no original frame was
    // saved when the action started.
    EXPECT_TRUE(pixelNear(shown(sprite), kRed));
    EXPECT_EQ(sprite->getTexture(), strip);
}

// A plain node is run through animate, flip X and flip Y. For it, the test only checks that start,
// step and stop complete. The flips are then checked on a real sprite.
TEST_F(AnimationTest, SpriteActionsLeaveOtherNodesAlone) {
    SGNode* node = SGNode::create();
    SGAnimation* anim = animation({1, 1}, 0.1f, 1);
    anim->setRestoreOriginalFrame(true);
    SGAnimate* animate = SGAnimate::create(anim);
    animate->startWithTarget(node);
    animate->step(0.f);
    animate->step(0.5f);
    animate->stop();
    for (SGActionInstant* flip : std::initializer_list<SGActionInstant*>{SGFlipX::create(true), SGFlipY::create(true)}) {
        flip->startWithTarget(node);
        flip->step(0.f);
        flip->stop();
    }
    SGSprite* sprite = SGSprite::createWithSpriteFrame(frames[0]);
    SGFlipX* flipX = SGFlipX::create(true);
    flipX->startWithTarget(sprite);
    flipX->step(0.f);
    EXPECT_TRUE(sprite->isFlipX());
    // The reverse of flipping X to true is expected to set flip X back to false when stepped.
    SGFiniteTimeAction* back = flipX->reverse();
    back->startWithTarget(sprite);
    back->step(0.f);
    EXPECT_FALSE(sprite->isFlipX());
    SGFlipY* flipY = SGFlipY::create(true);
    flipY->startWithTarget(sprite);
    flipY->step(0.f);
    EXPECT_TRUE(sprite->isFlipY());
}

TEST_F(AnimationTest, ReverseAndCopyKeepTheTimeline) {
    SGAnimation* anim = animation({1, 3}, 0.1f, 1);
    SGAnimate* animate = SGAnimate::create(anim);
    auto* reversed = static_cast<SGAnimate*>(animate->reverse());
    ASSERT_NE(reversed, nullptr);
    // The forward units 1 and 3 give a second split of 1/4 = 0.25. Reversed, the order is 3 and 1,
    // so the second split is 3/4 = 0.75.
    EXPECT_FLOAT_EQ(reversed->getSplitTimes()[1], 0.75f);
    auto* copy = static_cast<SGAnimate*>(animate->copy());
    EXPECT_FLOAT_EQ(copy->getSplitTimes()[1], 0.25f);
    // The copy holds its own animation object while keeping the same split times.
    EXPECT_NE(copy->getAnimation(), anim);
    copy->release();
}

TEST_F(AnimationTest, TotalsAndCopiesShareFrames) {
    SGArray* list = SGArray::create();
    for (int i = 0; i < 3; ++i) list->addObject(frames[i]);
    SGAnimation* anim = SGAnimation::createWithSpriteFrames(list, 0.1f);
    // createWithSpriteFrames gives each frame one unit, so three frames make 3 units and 3 × 0.1 =
    // 0.3 s.
    EXPECT_FLOAT_EQ(anim->getTotalDelayUnits(), 3.f);
    EXPECT_FLOAT_EQ(anim->getDuration(), 0.3f);
    auto* copy = static_cast<SGAnimation*>(anim->copy());
    EXPECT_EQ(copy->getFrames()->objectAtIndex(0), anim->getFrames()->objectAtIndex(0));
    static_cast<SGAnimationFrame*>(anim->getFrames()->objectAtIndex(0))->setDelayUnits(5.f);
    // The copy holds the same frame objects, so a delay change made through the original shows in
    // the copy.
    EXPECT_FLOAT_EQ(static_cast<SGAnimationFrame*>(copy->getFrames()->objectAtIndex(0))->getDelayUnits(), 5.f);
    // The copy's total still reads 3 after the shared frame's units changed to 5. The cached total
    // is not recomputed from the frames.
    EXPECT_FLOAT_EQ(copy->getTotalDelayUnits(), 3.f);
    copy->addSpriteFrame(frames[3]);
    // Adding a frame to the copy gives that frame one unit, which raises the total from 3 to 4.
    EXPECT_FLOAT_EQ(copy->getTotalDelayUnits(), 4.f);
    copy->release();
}

TEST_F(AnimationTest, CacheReadsBothFormatsAndSkipsWhatIsMissingOrMistyped) {
    SGAnimationCache* cache = SGAnimationCache::sharedAnimationCache();
    // Builds one format-2 frame entry: a sprite frame name and its delay units, both stored as
    // strings.
    auto frameDict = [](const char* name, const char* units) {
        return dict({{"spriteframe", str(name)}, {"delayUnits", str(units)}});
    };
    auto framesOf = [](std::initializer_list<SGObject*> items) {
        SGArray* a = SGArray::create();
        for (SGObject* o : items) a->addObject(o);
        return a;
    };
    // Format 1 (no properties): a missing frame is skipped; an animation with none left is dropped.
    cache->addAnimationsWithDictionary(
        dict({{"animations", dict({{"walk", dict({{"frames", strings({"red", "nothing", "blue"})}, {"delay", str("0.2")}})},
                                   {"ghost", dict({{"frames", strings({"nothing"})}})},
                                   {"untyped", dict({{"frames", str("red")}})},
                                   {"string", str("x")}})}}),
        nullptr);
    ASSERT_NE(cache->animationByName("walk"), nullptr);
    // Walk keeps red and blue because "nothing" is not in the sprite frame cache. That leaves 2
    // frames and 2 units, at 0.2 s per unit taken from "delay".
    EXPECT_EQ(cache->animationByName("walk")->getFrames()->count(), 2u);
    EXPECT_FLOAT_EQ(cache->animationByName("walk")->getTotalDelayUnits(), 2.f);
    EXPECT_FLOAT_EQ(cache->animationByName("walk")->getDelayPerUnit(), 0.2f);
    EXPECT_EQ(cache->animationByName("ghost"), nullptr);
    // The frames of "untyped" are a string rather than an array, so the animation is not added,
    // just as "ghost" with no frames left is not. The top-level "string" entry is not a dictionary
    // and adds nothing either.
    EXPECT_EQ(cache->animationByName("untyped"), nullptr);
    EXPECT_EQ(cache->count(), 1u);

    // Format 2: loops default to 1, 0 stays 0, an animation of missing frames is kept empty.
    SGDictionary* notification = dict({{"event", str("step")}});
    // The notification dictionary attached to green is expected back as that frame's user info,
    // compared by identity.
    SGDictionary* withNote = frameDict("green", "2");
    withNote->setObject(notification, "notification");
    cache->addAnimationsWithDictionary(
        dict({{"properties", dict({{"format", str("2")}})},
              {"animations",
               dict({{"run", dict({{"frames", framesOf({frameDict("red", "1"), withNote, str("junk")})},
                                   {"delayPerUnit", str("0.1")}, {"restoreOriginalFrame", str("true")}})},
                     {"still", dict({{"frames", framesOf({frameDict("red", "1")})}, {"loops", str("0")}})},
                     {"empty", dict({{"frames", framesOf({frameDict("nothing", "1")})}})}})}}),
        nullptr);
    SGAnimation* run = cache->animationByName("run");
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->getLoops(), 1u);
    EXPECT_TRUE(run->getRestoreOriginalFrame());
    // The string "junk" in the frame list is skipped, leaving red with 1 unit and green with 2, a
    // total of 3.
    EXPECT_FLOAT_EQ(run->getTotalDelayUnits(), 3.f);
    EXPECT_EQ(static_cast<SGAnimationFrame*>(run->getFrames()->objectAtIndex(1))->getUserInfo(), notification);
    EXPECT_EQ(cache->animationByName("still")->getLoops(), 0u);
    ASSERT_NE(cache->animationByName("empty"), nullptr);
    EXPECT_EQ(cache->animationByName("empty")->getFrames()->count(), 0u);

    // Properties without a format, or mistyped top-level entries: nothing.
    const unsigned int before = cache->count();
    cache->addAnimationsWithDictionary(
        dict({{"properties", dict({})}, {"animations", dict({{"new", dict({{"frames", strings({"red"})}})}})}}), nullptr);
    cache->addAnimationsWithDictionary(dict({{"animations", strings({"red"})}}), nullptr);
    cache->addAnimationsWithDictionary(
        dict({{"properties", str("2")}, {"animations", dict({{"new2", dict({{"frames", strings({"red"})}})}})}}), nullptr);
    cache->addAnimationsWithFile("/nonexistent/animations.plist");
    // Four inputs add nothing: properties without a format, animations given as an array,
    // properties given as a string, and a file that does not exist.
    EXPECT_EQ(cache->count(), before);
    // Removing with a null name leaves the count unchanged.
    cache->removeAnimationByName(nullptr);
    EXPECT_EQ(cache->count(), before);
}

TEST_F(AnimationTest, FileLoadsItsSheetsBesideIt) {
    TempFolder folder;
    // The image is 32 × 16, red in columns 0 to 15 and blue in columns 16 to 31. The sheet below
    // cuts it into the frames "left" and "right".
    ASSERT_TRUE(writeImage(folder, "cells.png", 32, 16, [](int x, int) { return x < 16 ? kRed : kBlue; }));
    SGDictionary* sheet = dict(
        {{"frames", dict({{"left", dict({{"frame", str("{{0,0},{16,16}}")}, {"offset", str("{0,0}")},
                                           {"sourceSize", str("{16,16}")}})},
                          {"right", dict({{"frame", str("{{16,0},{16,16}}")}, {"offset", str("{0,0}")},
                                            {"sourceSize", str("{16,16}")}})}})},
         {"metadata", dict({{"format", str("1")}, {"textureFileName", str("cells.png")}})}});
    ASSERT_TRUE(sheet->writeToFile(folder.file("cells.plist").c_str()));
    SGArray* frameList = SGArray::create();
    frameList->addObject(dict({{"spriteframe", str("left")}, {"delayUnits", str("1")}}));
    frameList->addObject(dict({{"spriteframe", str("right")}, {"delayUnits", str("1")}}));
    // The sheet is listed by bare file name. Loading anims.plist is expected to find cells.plist
    // in the same folder and register "left" and "right" as sprite frames.
    SGDictionary* file = dict({{"properties", dict({{"format", str("2")}, {"spritesheets", strings({"cells.plist"})}})},
                               {"animations", dict({{"flash", dict({{"frames", frameList}})}})}});
    ASSERT_TRUE(file->writeToFile(folder.file("anims.plist").c_str()));
    SGAnimationCache::sharedAnimationCache()->addAnimationsWithFile(folder.file("anims.plist").c_str());
    SGAnimation* flash = SGAnimationCache::sharedAnimationCache()->animationByName("flash");
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->getFrames()->count(), 2u);

    SGSprite* sprite = SGSprite::createWithSpriteFrameName("left");
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(SGPoint(64, 64));
    // Index 1 of "flash" is the "right" frame, which is blue.
    sprite->setDisplayFrameWithAnimationName("flash", 1);
    EXPECT_TRUE(pixelNear(shown(sprite), kBlue));
    // Unknown names and indices past the frames change nothing.
    sprite->setDisplayFrameWithAnimationName("nothing", 0);
    sprite->setDisplayFrameWithAnimationName("flash", 2);
    sprite->setDisplayFrameWithAnimationName("flash", -1);
    // An empty animation has no index 0, so naming it leaves the sprite on blue as well.
    SGAnimationCache::sharedAnimationCache()->addAnimation(SGAnimation::create(), "none");
    sprite->setDisplayFrameWithAnimationName("none", 0);
    EXPECT_TRUE(pixelNear(shown(sprite), kBlue));
}

}  // namespace
}  // namespace sg2d::test
