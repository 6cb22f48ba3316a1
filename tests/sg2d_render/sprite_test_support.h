// Fixtures of the sprite, batch and label tests: textures and PNG sheets from literal colours, property lists
// written from engine containers, and a larger pixel target.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "SGAnimation.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGDictionary.h"
#include "SGImage.h"
#include "SGSpriteFrame.h"
#include "SGString.h"
#include "SGTexture2D.h"
#include "SGTextureCache.h"
#include "file_fixture.h"
#include "render_test_support.h"

namespace sg2d::test {

constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kYellow{255, 255, 0, 255};
constexpr Pixel kClear{0, 0, 0, 0};

// Pixels of a w x h image, row 0 at the top (the first row uploaded, texture coordinate t = 0).
inline std::vector<std::uint8_t> imagePixels(int w, int h, const std::function<Pixel(int x, int y)>& colour) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(std::size_t(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Pixel p = colour(x, y);
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
    }
    return pixels;
}

// A texture (reference held by the autorelease pool) of literal pixels.
inline SGTexture2D* makeTexture(int w, int h, const std::function<Pixel(int x, int y)>& colour) {
    const std::vector<std::uint8_t> pixels = imagePixels(w, h, colour);
    auto* texture = new SGTexture2D();
    texture->initWithData(pixels.data(), kTexturePixelFormat_RGBA8888, unsigned(w), unsigned(h),
                          SGSize(float(w), float(h)));
    texture->setAliasTexParameters();
    texture->autorelease();
    return texture;
}

// Quadrants as seen on screen: top-left red, top-right green, bottom-left blue, bottom-right yellow.
inline Pixel quadrant(int x, int y, int w, int h) {
    const bool right = x >= w / 2;
    const bool top = y < h / 2;
    if (top) return right ? kGreen : kRed;
    return right ? kYellow : kBlue;
}

inline SGTexture2D* quadrantTexture(int size = 16) {
    return makeTexture(size, size, [size](int x, int y) { return quadrant(x, y, size, size); });
}

inline bool writeImage(const TempFolder& folder, const std::string& name, int w, int h,
                       const std::function<Pixel(int x, int y)>& colour) {
    std::vector<std::uint8_t> pixels = imagePixels(w, h, colour);
    auto* image = new SGImage();
    bool ok = image->initWithImageData(pixels.data(), int(pixels.size()), SGImage::kImageFormatRawData, w, h, 8);
    ok = ok && image->saveToFile(folder.file(name).c_str(), false);
    image->release();
    return ok;
}

inline SGString* str(const std::string& text) { return SGString::create(text); }

inline SGDictionary* dict(std::initializer_list<std::pair<std::string, SGObject*>> entries) {
    SGDictionary* d = SGDictionary::create();
    for (const auto& [key, value] : entries) d->setObject(value, key);
    return d;
}

inline SGArray* strings(std::initializer_list<std::string> items) {
    SGArray* a = SGArray::create();
    for (const std::string& item : items) a->addObject(str(item));
    return a;
}

// A render test on a 128 x 128 target.
class SpriteGLTest : public RenderGLTest {
protected:
    std::pair<int, int> targetSize() const override { return {128, 128}; }
    void SetUp() override {
        RenderGLTest::SetUp();
        // Property lists are written through the file utilities; make sure they exist.
        SGFileUtils::sharedFileUtils();
        glEnable(GL_BLEND);
    }
    void TearDown() override {
        // A content-scale change makes the director's statistics labels, whose texture would outlive the test.
        if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->setStatsDisplay(nullptr);
        SGSpriteFrameCache::purgeSharedSpriteFrameCache();
        SGAnimationCache::purgeSharedAnimationCache();
        RenderGLTest::TearDown();
        // Textures the tests loaded leave with the cache, so that every test starts from an empty one.
        SGTextureCache::purgeSharedTextureCache();
    }
    void clear() {
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    std::vector<std::uint8_t> frame() { return target().readPixels(0, 0, target().width(), target().height()); }
};

}  // namespace sg2d::test
