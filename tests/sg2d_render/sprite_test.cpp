// Sprites read back as pixels: placement, flips, sheet frames of every format, the white texture and colour.
#include <gtest/gtest.h>

#include <cstring>

#include "SGDirector.h"
#include "SGSprite.h"
#include "SGSpriteFrame.h"
#include "sprite_test_support.h"

namespace sg2d::test {
namespace {

using SpriteTest = SpriteGLTest;

// One drawing case: the transform to apply and the colour expected in each quadrant afterwards.
// The quadrant texture itself is red, green, blue and yellow from top-left to bottom-right.
struct Placement {
    const char* name;
    float scale;
    float rotation;
    bool flipX;
    bool flipY;
    // Colours seen at the top-left, top-right, bottom-left and bottom-right of the sprite's centre.
    Pixel tl, tr, bl, br;
};

// A 16 x 16 quadrant texture is drawn centred at (64, 64) under each transform, then sampled at
// the middle of each quadrant and just outside the sprite.
TEST_F(SpriteTest, QuadrantImageShowsEachColourWherePlaced) {
    const Placement cases[] = {
        {"plain", 1.f, 0.f, false, false, kRed, kGreen, kBlue, kYellow},
        {"scaled", 2.f, 0.f, false, false, kRed, kGreen, kBlue, kYellow},
        {"flip x", 1.f, 0.f, true, false, kGreen, kRed, kYellow, kBlue},
        {"flip y", 1.f, 0.f, false, true, kBlue, kYellow, kRed, kGreen},
        {"both flips", 2.f, 0.f, true, true, kYellow, kBlue, kGreen, kRed},
        {"quarter turn clockwise", 2.f, 90.f, false, false, kBlue, kRed, kYellow, kGreen},
    };
    // One texture serves all cases, because each case builds its own sprite from it.
    SGTexture2D* texture = quadrantTexture(16);
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing to transparent keeps the previous case's pixels out of the samples taken here
        // and out of the "nothing outside" checks.
        clear();
        SGSprite* sprite = SGSprite::createWithTexture(texture);
        ASSERT_NE(sprite, nullptr);
        sprite->setPosition(SGPoint(64, 64));
        sprite->setScale(c.scale);
        sprite->setRotation(c.rotation);
        sprite->setFlipX(c.flipX);
        sprite->setFlipY(c.flipY);
        sprite->visit();
        // Each quadrant spans 8 * scale pixels, so its middle lies 4 * scale from the centre. At
        // scale 2, d = 8 and the samples fall at 56 and 72.
        const int d = int(4 * c.scale);
        // The expected colours put "top" at 64 + d, so a larger y reads higher on screen.
        EXPECT_TRUE(pixelNear(at(64 - d, 64 + d), c.tl));
        EXPECT_TRUE(pixelNear(at(64 + d, 64 + d), c.tr));
        EXPECT_TRUE(pixelNear(at(64 - d, 64 - d), c.bl));
        EXPECT_TRUE(pixelNear(at(64 + d, 64 - d), c.br));
        // Nothing outside the scaled square.
        const int outside = int(8 * c.scale) + 2;
        EXPECT_TRUE(pixelNear(at(64 - outside, 64), kClear));
        EXPECT_TRUE(pixelNear(at(64 + outside, 64), kClear));
    }
}

// The rect covers x 64 to 96 and y 0 to 32 of a 128 x 64 texture. That gives u = 64/128 = 0.5 to
// 96/128 = 0.75, and v = 0 (row 0, top) to 32/64 = 0.5.
TEST_F(SpriteTest, TextureCoordinatesOfARectAndFlipRoundTrip) {
    SGTexture2D* texture = makeTexture(128, 64, [](int, int) { return kRed; });
    SGSprite* sprite = SGSprite::createWithTextureRect(texture, SGRect(64, 0, 32, 32));
    const V3F_C4B_T2F_Quad before = sprite->getQuad();
    EXPECT_FLOAT_EQ(before.bl.texCoords.u, 0.5f);
    EXPECT_FLOAT_EQ(before.br.texCoords.u, 0.75f);
    EXPECT_FLOAT_EQ(before.tl.texCoords.v, 0.f);
    EXPECT_FLOAT_EQ(before.bl.texCoords.v, 0.5f);
    // Flipping in x swaps the u values of the left and right corners and leaves v alone.
    sprite->setFlipX(true);
    EXPECT_FLOAT_EQ(sprite->getQuad().bl.texCoords.u, 0.75f);
    EXPECT_FLOAT_EQ(sprite->getQuad().br.texCoords.u, 0.5f);
    sprite->setFlipX(false);
    // A byte-for-byte comparison of the whole quad (positions, colours and coordinates) shows that
    // flipping back restores every value exactly.
    EXPECT_EQ(0, std::memcmp(&before, &sprite->getQuad(), sizeof before));
}

// The offset position is the frame offset plus half of the trimmed-away size. For x, 5 + (100 -
// 60) / 2 = 25, and for y, -3 + (100 - 40) / 2 = 27. Flipping x negates only the frame offset,
// giving -5 + 20 = 15.
TEST_F(SpriteTest, TrimmedFrameOffsetFollowsFlips) {
    SGTexture2D* texture = quadrantTexture(128);
    SGSpriteFrame* frame = SGSpriteFrame::createWithTextureInPixels(texture, SGRect(0, 0, 60, 40), false,
                                                                    SGPoint(5, -3), SGSize(100, 100));
    SGSprite* sprite = SGSprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_FLOAT_EQ(sprite->getOffsetPosition().x, 25.f);
    EXPECT_FLOAT_EQ(sprite->getOffsetPosition().y, 27.f);
    sprite->setFlipX(true);
    EXPECT_FLOAT_EQ(sprite->getOffsetPosition().x, 15.f);
    EXPECT_FLOAT_EQ(sprite->getOffsetPosition().y, 27.f);
    // The flipped sprite must still report the frame it was built from as displayed.
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
}

// The white texture is removed from the cache first, so createDefault() has to make it. The second
// sprite then shows that it is made only once and shared.
TEST_F(SpriteTest, DefaultSpriteShowsTheWhiteTextureMadeOnce) {
    SGTextureCache::sharedTextureCache()->removeTextureForKey(kSGWhiteTextureKey);
    SGSprite* sprite = SGSprite::createDefault();
    ASSERT_NE(sprite, nullptr);
    EXPECT_FLOAT_EQ(sprite->getContentSize().width, 0.f);
    EXPECT_FLOAT_EQ(sprite->getAnchorPoint().x, 0.5f);
    SGTexture2D* white = SGTextureCache::sharedTextureCache()->textureForKey(kSGWhiteTextureKey);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(sprite->getTexture(), white);
    EXPECT_EQ(white->getPixelsWide(), 2u);
    SGSprite* second = SGSprite::createDefault();
    EXPECT_EQ(second->getTexture(), white);

    // A rect on the white texture paints the tint.
    sprite->setTextureRect(SGRect(0, 0, 2, 2));
    // A 2 x 2 rect scaled by 8 covers 16 x 16 pixels around (32, 32). White multiplied by the blue
    // tint paints blue.
    sprite->setScale(8.f);
    sprite->setPosition(SGPoint(32, 32));
    sprite->setColor(Color3B{0, 0, 255});
    sprite->visit();
    EXPECT_TRUE(pixelNear(at(32, 32), kBlue));
}

// With premultiplication, each colour channel is scaled by opacity / 255. That gives 255 * 128 /
// 255 = 128 and 128 * 128 / 255 ≈ 64 (expected as 64), with 0 staying 0 and alpha 128.
TEST_F(SpriteTest, OpacityPremultipliesTheVertexColourWhenAsked) {
    SGSprite* sprite = SGSprite::createDefault();
    sprite->setOpacityModifiesColor(true);
    sprite->setColor(Color3B{255, 128, 0});
    sprite->setOpacity(128);
    const Color4B c = sprite->getQuad().bl.colors;
    EXPECT_EQ(c, Color4B(128, 64, 0, 128));
}

// Each creator returns nullptr, rather than an empty sprite, when its source is missing.
TEST_F(SpriteTest, CreatorsFailOnMissingSources) {
    EXPECT_EQ(SGSprite::create("/nonexistent/none.png"), nullptr);
    EXPECT_EQ(SGSprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(SGSprite::createWithSpriteFrameName("no such frame"), nullptr);
}

// ---- sheets ----

constexpr int kSheet = 64;
// Frame A: a 16 x 16 quadrant image stored upright at (8, 8); frame B: the same stored turned at (32, 8).
Pixel sheetPixel(int x, int y) {
    // Frame A copies the quadrant image one to one into sheet pixels 8 to 23 in both x and y.
    if (x >= 8 && x < 24 && y >= 8 && y < 24) return quadrant(x - 8, y - 8, 16, 16);
    if (x >= 32 && x < 48 && y >= 8 && y < 24) {
        // Frame B stores the image turned: sheet pixel (sx, sy) takes image pixel (sy, 15 - sx).
        // For example, sheet (32, 8) takes image (0, 15), which is bottom-left and blue.
        const int sx = x - 32, sy = y - 8;
        return quadrant(sy, 15 - sx, 16, 16);
    }
    // Everything outside both frames is transparent.
    return kClear;
}

// One frame entry per format, for the upright frame A (trimmed: 16 x 16 inside 32 x 32, offset (4, -2)) and,
// where the format can say so, the turned frame B.
SGDictionary* sheetFrames(int format) {
    SGDictionary* frames = SGDictionary::create();
    switch (format) {
        // Format 0 gives each field as a separate number. The test expects an original width of
        // 32, so the negative -32 must come out positive.
        case 0:
            frames->setObject(dict({{"x", str("8")}, {"y", str("8")}, {"width", str("16")}, {"height", str("16")},
                                    {"offsetX", str("4")}, {"offsetY", str("-2")}, {"originalWidth", str("-32")},
                                    {"originalHeight", str("32")}}),
                              "a");
            break;
        // The test expects frame "a" not to be rotated even though "rotated" is true here.
        case 1:
            // "rotated" means nothing in format 1.
            frames->setObject(dict({{"frame", str("{{8,8},{16,16}}")}, {"offset", str("{4,-2}")},
                                    {"sourceSize", str("{32,32}")}, {"rotated", str("true")}}),
                              "a");
            break;
        // Only format 2 pairs frame "a" with the turned, untrimmed frame "b".
        case 2:
            frames->setObject(dict({{"frame", str("{{8,8},{16,16}}")}, {"offset", str("{4,-2}")},
                                    {"sourceSize", str("{32,32}")}, {"rotated", str("false")}}),
                              "a");
            frames->setObject(dict({{"frame", str("{{32,8},{16,16}}")}, {"offset", str("{0,0}")},
                                    {"sourceSize", str("{16,16}")}, {"rotated", str("true")}}),
                              "b");
            break;
        // The 100 x 100 size in textureRect disagrees with spriteSize. The test expects a 16 x 16
        // rect at (8, 8), so the size must come from spriteSize and only the origin from
        // textureRect.
        case 3:
            frames->setObject(dict({{"spriteSize", str("{16,16}")}, {"spriteOffset", str("{4,-2}")},
                                    {"spriteSourceSize", str("{32,32}")}, {"textureRect", str("{{8,8},{100,100}}")},
                                    {"textureRotated", str("false")}, {"aliases", strings({"alpha", "first"})}}),
                              "a");
            frames->setObject(dict({{"spriteSize", str("{16,16}")}, {"spriteOffset", str("{0,0}")},
                                    {"spriteSourceSize", str("{16,16}")}, {"textureRect", str("{{32,8},{16,16}}")},
                                    {"textureRotated", str("true")}}),
                              "b");
            break;
        // Any other format yields an empty frames dictionary.
        default:
            break;
    }
    return frames;
}

class SheetTest : public SpriteGLTest {
protected:
    // Writes the sheet PNG and the plist side by side in the temporary folder and returns the
    // plist path. Without metadata naming a texture, the loader has to find the PNG named after
    // the plist.
    std::string writeSheet(int format, const std::string& name, bool withMetadataTexture) {
        EXPECT_TRUE(writeImage(folder, name + ".png", kSheet, kSheet, sheetPixel));
        SGDictionary* metadata = dict({{"format", str(std::to_string(format))}});
        if (withMetadataTexture) metadata->setObject(str(name + ".png"), "textureFileName");
        SGDictionary* root = dict({{"frames", sheetFrames(format)}, {"metadata", metadata}});
        const std::string path = folder.file(name + ".plist");
        EXPECT_TRUE(root->writeToFile(path.c_str()));
        return path;
    }
    // Draws a frame's sprite centred at (64, 64) and checks the quadrant colours around the image centre.
    void expectQuadrantAt(SGSpriteFrame* frame, float cx, float cy) {
        clear();
        SGSprite* sprite = SGSprite::createWithSpriteFrame(frame);
        ASSERT_NE(sprite, nullptr);
        sprite->setPosition(SGPoint(64, 64));
        sprite->visit();
        // The centre is truncated to whole pixels. The samples sit 4 pixels from it, inside each
        // 8-pixel quadrant of the 16 x 16 image.
        const int x = int(cx), y = int(cy);
        EXPECT_TRUE(pixelNear(at(x - 4, y + 4), kRed));
        EXPECT_TRUE(pixelNear(at(x + 4, y + 4), kGreen));
        EXPECT_TRUE(pixelNear(at(x - 4, y - 4), kBlue));
        EXPECT_TRUE(pixelNear(at(x + 4, y - 4), kYellow));
    }
    // Holds the written PNGs and plists for the whole test.
    TempFolder folder;
};

// Formats 0 and 2 name their texture in the metadata. Formats 1 and 3 rely on the PNG having the
// same name as the plist.
TEST_F(SheetTest, EveryFormatShowsUprightTrimmedAndTurnedFrames) {
    for (int format = 0; format <= 3; ++format) {
        SCOPED_TRACE("format " + std::to_string(format));
        // Purging before each format stops a frame "a" left by an earlier format from passing the
        // look-ups.
        SGSpriteFrameCache::purgeSharedSpriteFrameCache();
        SGSpriteFrameCache* cache = SGSpriteFrameCache::sharedSpriteFrameCache();
        const std::string plist = writeSheet(format, "sheet" + std::to_string(format), format % 2 == 0);
        cache->addSpriteFramesWithFile(plist.c_str());
        SGSpriteFrame* a = cache->spriteFrameByName("a");
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->isRotated());
        EXPECT_FLOAT_EQ(a->getOriginalSize().width, 32.f);
        EXPECT_TRUE(a->getRect().equals(SGRect(8, 8, 16, 16)));
        // Content 32 x 32 centred at 64: the trimmed image's centre sits at 64 + offset.
        expectQuadrantAt(a, 68.f, 62.f);
        // Only formats 2 and 3 describe the turned frame "b".
        if (format >= 2) {
            SGSpriteFrame* b = cache->spriteFrameByName("b");
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->isRotated());
            // Frame "b" has no trim, so it must appear upright and centred at 64.
            expectQuadrantAt(b, 64.f, 64.f);
            // Flips of a turned frame act on the image as shown.
            clear();
            SGSprite* flipped = SGSprite::createWithSpriteFrame(b);
            flipped->setPosition(SGPoint(64, 64));
            flipped->setFlipX(true);
            flipped->visit();
            // Flipping swaps left and right, so the top-left now shows green and the bottom-right
            // shows blue.
            EXPECT_TRUE(pixelNear(at(60, 68), kGreen));
            EXPECT_TRUE(pixelNear(at(68, 60), kBlue));
        }
    }
}

// Two frames are counted for the sheet; the aliases "alpha" and "first" add no frames of their
// own.
TEST_F(SheetTest, CacheLoadsOnceResolvesAliasesAndRemoves) {
    SGSpriteFrameCache* cache = SGSpriteFrameCache::sharedSpriteFrameCache();
    const std::string plist = writeSheet(3, "aliased", false);
    cache->addSpriteFramesWithFile(plist.c_str());
    EXPECT_TRUE(cache->isFileLoaded(plist));
    EXPECT_EQ(cache->frameCount(), 2u);
    SGSpriteFrame* a = cache->spriteFrameByName("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache->spriteFrameByName("alpha"), a);
    EXPECT_EQ(cache->spriteFrameByName("first"), a);

    // Loaded names are not parsed again: a frame replaced by code stays.
    SGSpriteFrame* replacement = SGSpriteFrame::createWithTexture(a->getTexture(), SGRect(0, 0, 1, 1));
    cache->addSpriteFrame(replacement, "b");
    // The file is already recorded as loaded, so this call must not replace "b".
    cache->addSpriteFramesWithFile(plist.c_str());
    EXPECT_EQ(cache->spriteFrameByName("b"), replacement);

    // Removing through an alias drops the frame; the alias then resolves to nothing and the file set empties.
    cache->removeSpriteFrameByName("alpha");
    EXPECT_EQ(cache->spriteFrameByName("a"), nullptr);
    EXPECT_EQ(cache->spriteFrameByName("alpha"), nullptr);
    EXPECT_FALSE(cache->isFileLoaded(plist));
    // A second load restores the missing frame and keeps the present one.
    cache->addSpriteFramesWithFile(plist.c_str());
    EXPECT_NE(cache->spriteFrameByName("a"), nullptr);
    EXPECT_EQ(cache->spriteFrameByName("b"), replacement);

    // Removal goes by the names listed in the file, so it also removes the replacement stored
    // under "b", leaving no frames.
    cache->removeSpriteFramesFromFile(plist.c_str());
    EXPECT_EQ(cache->frameCount(), 0u);
    EXPECT_FALSE(cache->isFileLoaded(plist));
}

// Frame "a" is referenced only by the cache, while "b" is retained here.
TEST_F(SheetTest, UnusedFramesGoWhileHeldOnesStay) {
    SGSpriteFrameCache* cache = SGSpriteFrameCache::sharedSpriteFrameCache();
    cache->addSpriteFramesWithFile(writeSheet(2, "held", true).c_str());
    SGSprite* sprite = SGSprite::createWithSpriteFrameName("a");
    ASSERT_NE(sprite, nullptr);
    SGSpriteFrame* b = cache->spriteFrameByName("b");
    b->retain();
    SGPoolManager::sharedPoolManager()->pop();  // drop the autoreleased references of the look-ups
    cache->removeUnusedSpriteFrames();
    EXPECT_EQ(cache->spriteFrameByName("a"), nullptr);  // the sprite keeps no frame, only its rect
    EXPECT_EQ(cache->spriteFrameByName("b"), b);
    // Balances the retain above.
    b->release();
}

TEST_F(SheetTest, TextureNamedAfterThePlistWithoutMetadata) {
    SGSpriteFrameCache* cache = SGSpriteFrameCache::sharedSpriteFrameCache();
    ASSERT_TRUE(writeImage(folder, "icons.png", kSheet, kSheet, sheetPixel));
    SGDictionary* root = dict({{"frames", sheetFrames(0)}});
    const std::string plist = folder.file("icons.plist");
    ASSERT_TRUE(root->writeToFile(plist.c_str()));
    cache->addSpriteFramesWithFile(plist.c_str());
    ASSERT_NE(cache->spriteFrameByName("a"), nullptr);
    // addImage() returns the cached texture for a path it already holds. The equality therefore
    // shows the frame uses the PNG named after the plist.
    EXPECT_EQ(cache->spriteFrameByName("a")->getTexture(),
              SGTextureCache::sharedTextureCache()->addImage(folder.file("icons.png").c_str()));
}

// Each case passes a texture directly, so only the dictionary's shape is being tested, and the
// frame count must stay 0 after every case.
TEST_F(SheetTest, WronglyTypedOrMissingEntriesAddNothing) {
    SGSpriteFrameCache* cache = SGSpriteFrameCache::sharedSpriteFrameCache();
    SGTexture2D* texture = quadrantTexture(16);
    struct Case {
        const char* name;
        SGDictionary* sheet;
    };
    const Case cases[] = {
        {"no frames", dict({{"metadata", dict({{"format", str("2")}})}})},
        {"frames a string", dict({{"frames", str("x")}, {"metadata", dict({{"format", str("2")}})}})},
        {"frames an array", dict({{"frames", strings({"a"})}})},
        {"frame entry a string", dict({{"frames", dict({{"a", str("{{0,0},{1,1}}")}})}})},
        {"metadata a string", dict({{"frames", dict({{"a", str("q")}})}, {"metadata", str("3")}})},
        {"format 4", dict({{"frames", sheetFrames(2)}, {"metadata", dict({{"format", str("4")}})}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cache->addSpriteFramesWithDictionary(c.sheet, texture);
        EXPECT_EQ(cache->frameCount(), 0u);
    }
    // Aliases of the wrong type are skipped, the frame itself is kept.
    SGDictionary* frames = sheetFrames(3);
    // Replaces the alias array with a plain string.
    static_cast<SGDictionary*>(frames->objectForKey("a"))->setObject(str("alpha"), "aliases");
    cache->addSpriteFramesWithDictionary(dict({{"frames", frames}, {"metadata", dict({{"format", str("3")}})}}),
                                         texture);
    EXPECT_NE(cache->spriteFrameByName("a"), nullptr);
    EXPECT_EQ(cache->spriteFrameByName("alpha"), nullptr);
    // Unreadable files and missing textures are not recorded as loaded.
    cache->addSpriteFramesWithFile("/nonexistent/sheet.plist");
    EXPECT_FALSE(cache->isFileLoaded("/nonexistent/sheet.plist"));
}

// At content scale 2, a rect given in pixels becomes points: (10, 20, 30, 40) becomes (5, 10, 15,
// 20). A null texture is accepted here.
TEST_F(SheetTest, ContentScaleTwoHalvesFrameRects) {
    SGDirector* director = SGDirector::sharedDirector();
    const float before = director->getContentScaleFactor();
    director->setContentScaleFactor(2.f);
    SGSpriteFrame* frame = SGSpriteFrame::createWithTextureInPixels(nullptr, SGRect(10, 20, 30, 40), false,
                                                                    SGPoint(0, 0), SGSize(30, 40));
    EXPECT_TRUE(frame->getRect().equals(SGRect(5, 10, 15, 20)));
    // Restores the factor so later tests draw at the scale they expect.
    director->setContentScaleFactor(before);
}

}  // namespace
}  // namespace sg2d::test
