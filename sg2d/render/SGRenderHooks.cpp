/*
 * Installs the director's hooks in a single call: the platform hooks first, then a set of
 * callbacks that route the director's cache purges, GL state invalidation, texture defaults,
 * blending and stats display into the rendering libraries.
 */
#include "SGRenderHooks.h"

#include "SGApplication.h"
#include "SGDirector.h"
#include "SGFileUtils.h"
#include "SGAnimation.h"
#include "SGDrawingPrimitives.h"
#include "SGGLStateCache.h"
#include "SGLabelBMFont.h"
#include "SGShaderCache.h"
#include "SGSpriteFrame.h"
#include "SGStatsDisplay.h"
#include "SGTexture2D.h"
#include "SGTextureCache.h"

namespace sg2d {

void sgInstallRenderHooks() {
    // The platform hooks go in before the director's own hook table is filled.
    sgInstallPlatformHooks();
    SGDirector::installHooks([](SGDirectorHooks& hooks) {
        hooks.purgeLabelBMFontCache = [] { SGLabelBMFont::purgeCachedData(); };
        hooks.freeDrawPrimitives = [] { drawPrimitivesFree(); };
        hooks.purgeAnimationCache = [] { SGAnimationCache::purgeSharedAnimationCache(); };
        hooks.purgeSpriteFrameCache = [] { SGSpriteFrameCache::purgeSharedSpriteFrameCache(); };
        // Each call builds a new stats display and hands ownership to the caller through the
        // unique_ptr.
        hooks.makeStatsDisplay = [] { return std::unique_ptr<SGDirectorStatsDisplay>(new SGLabelAtlasStatsDisplay()); };
        hooks.purgeTextureCache = [] { SGTextureCache::purgeSharedTextureCache(); };
        hooks.purgeShaderCache = [] { SGShaderCache::purgeSharedShaderCache(); };
        // Only the lookup cache: the search paths the launch set (Documents before the bundle) must survive.
        hooks.purgeFileUtils = [] { SGFileUtils::sharedFileUtils()->purgeCachedEntries(); };
        // Forgets the cached GL state, so the next state calls are issued to GL again.
        hooks.invalidateGLStateCache = [] { glStateInvalidateCache(); };
        hooks.removeUnusedTextures = [] { SGTextureCache::sharedTextureCache()->removeUnusedTextures(); };
        hooks.setDefaultAlphaPixelFormat = [](int format) {
            // The director passes the format as a plain int, and it is cast here to the texture's
            // enum.
            SGTexture2D::setDefaultAlphaPixelFormat(static_cast<TexturePixelFormat>(format));
        };
        hooks.setPVRImagesHavePremultipliedAlpha = [](bool premultiplied) {
            SGTexture2D::setPVRImagesHavePremultipliedAlpha(premultiplied);
        };
        // Blending goes through the state cache, so it stays in step with what the cache believes
        // is bound.
        hooks.blendFunc = [](unsigned int src, unsigned int dst) { glStateBlendFunc(src, dst); };
    });
}

}  // namespace sg2d
