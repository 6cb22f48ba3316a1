/*
 * Shows the director's statistics as three SGLabelAtlas labels drawn from one glyph texture.
 * create takes the glyph image bytes from SGDirector, decodes them and caches the texture under
 * kSGFPSImagesKey, with RGBA4444 as the default alpha format only for that time. It then builds
 * labels scaled by design height over 320 and stacks them up from the visible origin: frame rate
 * at the bottom, seconds per frame above it, draw calls on top. setTexts and draw do nothing until
 * create has succeeded. releaseLabels is shared by the destructor, a repeated create and a failed
 * create.
 */
#include "SGStatsDisplay.h"

#include "SGEGLViewProtocol.h"
#include "SGFileUtils.h"
#include "SGImage.h"
#include "SGLabelAtlas.h"
#include "SGTexture2D.h"
#include "SGTextureCache.h"
#include "sgLog.h"

namespace sg2d {

SGLabelAtlasStatsDisplay::~SGLabelAtlasStatsDisplay() { releaseLabels(); }

void SGLabelAtlasStatsDisplay::releaseLabels() {
    // Goes through the members' addresses so each label is released and also set to null, leaving
    // no dangling pointer for draw or a later create.
    for (SGLabelAtlas** label : {&m_fps, &m_spf, &m_draws}) {
        if (*label != nullptr) (*label)->release();
        *label = nullptr;
    }
}

bool SGLabelAtlasStatsDisplay::create() {
    // A second create drops the old labels and removes the texture stored under the key, so the
    // glyph texture is built again rather than left from the earlier call.
    if (m_fps != nullptr && m_spf != nullptr) {
        releaseLabels();
        SGTextureCache::sharedTextureCache()->removeTextureForKey(kSGFPSImagesKey);
        SGFileUtils::sharedFileUtils()->purgeCachedEntries();
    }
    // The default alpha format is process-wide state in SGTexture2D; it is saved here and restored
    // on both the failure path and the success path below.
    const TexturePixelFormat remembered = SGTexture2D::defaultAlphaPixelFormat();
    SGTexture2D::setDefaultAlphaPixelFormat(kTexturePixelFormat_RGBA4444);
    const unsigned char* data = nullptr;
    unsigned int length = 0;
    SGDirector::getFPSImageData(&data, &length);
    auto* image = new SGImage();
    const bool decoded = image->initWithImageData(const_cast<unsigned char*>(data), int(length),
                                                  SGImage::kImageFormatUnknown, 0, 0, 8);
    // The texture is cached only when decoding worked; the image is released right after in either
    // case.
    SGTexture2D* texture = decoded ? SGTextureCache::sharedTextureCache()->addUIImage(image, kSGFPSImagesKey) : nullptr;
    image->release();
    if (texture == nullptr) {
        SGTexture2D::setDefaultAlphaPixelFormat(remembered);
        sgLog("statistics: the glyph image cannot be decoded");
        return false;
    }
    SGDirector* director = SGDirector::sharedDirector();
    SGEGLViewProtocol* view = director->getOpenGLView();
    // Example: a design height of 640 gives a factor of 2, so labels draw at scale 2 and sit 34
    // and 68 points above the origin; with no view the factor is 1.
    const float factor = view != nullptr ? view->getDesignResolutionSize().height / 320.f : 1.f;
    const SGPoint origin = director->getVisibleOrigin();
    // Returns null after releasing a label whose init failed, so each of the three results is
    // checked below.
    auto make = [&](const char* text) {
        auto* label = new SGLabelAtlas();
        // The built-in image has one pixel a point: its 12 x 32 cells are measured in pixels, or at a content
        // scale of 2 they would not fit its 16-point height.
        label->setIgnoreContentScaleFactor(true);
        if (!label->initWithStringAndTexture(text, texture, 12, 32, '.')) {
            label->release();
            return static_cast<SGLabelAtlas*>(nullptr);
        }
        label->setScale(factor);
        return label;
    };
    m_fps = make("00.0");
    m_spf = make("0.000");
    m_draws = make("000");
    SGTexture2D::setDefaultAlphaPixelFormat(remembered);
    // releaseLabels skips null entries, so it also clears whichever labels did succeed.
    if (m_fps == nullptr || m_spf == nullptr || m_draws == nullptr) {
        releaseLabels();
        return false;
    }
    m_draws->setPosition(SGPoint(origin.x, 34.f * factor + origin.y));
    m_spf->setPosition(SGPoint(origin.x, 17.f * factor + origin.y));
    m_fps->setPosition(origin);
    return true;
}

void SGLabelAtlasStatsDisplay::setTexts(const char* fps, const char* spf, const char* draws) {
    // Checking m_fps alone is enough: create either sets all three labels or leaves all three
    // null.
    if (m_fps == nullptr) return;
    m_spf->setString(spf);
    m_fps->setString(fps);
    m_draws->setString(draws);
}

void SGLabelAtlasStatsDisplay::draw() {
    if (m_fps == nullptr) return;
    m_draws->visit();
    m_fps->visit();
    m_spf->visit();
}

}  // namespace sg2d
