// The registry of how every texture was made, so that all of them can be rebuilt in place after the GL
// context has been lost. GL thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SGGeometry.h"
#include "SGTexture2D.h"

namespace sg2d {

class SGImage;

class ReloadableTexture {
public:
    enum Kind : int { kKindNone = 0, kKindImageFile = 1, kKindData = 2, kKindString = 3, kKindImage = 4 };

    static ReloadableTexture* find(SGTexture2D* texture);
    static ReloadableTexture* findOrCreate(SGTexture2D* texture);
    static void addImageTexture(SGTexture2D* texture, const char* fullPath, int imageFormat);
    // The pixels are copied: the registrant may free or reuse its buffer at once.
    static void addDataTexture(SGTexture2D* texture, const void* data, TexturePixelFormat pixelFormat,
                               const SGSize& contentSize);
    static void addStringTexture(SGTexture2D* texture, const char* text, const SGSize& dimensions,
                                 TextAlignment alignment, VerticalTextAlignment vAlignment, const char* fontName,
                                 float fontSize);
    // `image` is an SGImage.
    static void addImageObject(SGTexture2D* texture, SGObject* image);
    // Records each non-zero value.
    static void setTexParameters(SGTexture2D* texture, const TextureParams& params);
    static void removeTexture(SGTexture2D* texture);
    static void reloadAllTextures();
    static bool isReloading();
    static std::size_t count();

    ~ReloadableTexture();
    ReloadableTexture(const ReloadableTexture&) = delete;
    ReloadableTexture& operator=(const ReloadableTexture&) = delete;

    SGTexture2D* texture = nullptr;
    SGObject* image = nullptr;  // an SGImage, retained
    int kind = kKindNone;
    std::vector<std::uint8_t> data;
    SGSize contentSize;
    TexturePixelFormat pixelFormat = kTexturePixelFormat_RGBA8888;
    std::string fileName;
    int imageFormat = 1;
    TextureParams texParams{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    SGSize dimensions;
    TextAlignment alignment = kTextAlignmentCenter;
    VerticalTextAlignment vAlignment = kVerticalTextAlignmentCenter;
    std::string fontName;
    std::string text;
    float fontSize = 0.f;

private:
    explicit ReloadableTexture(SGTexture2D* t) : texture(t) {}
    void reload();
};

}  // namespace sg2d
