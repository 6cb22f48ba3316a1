#include "SGRenderHooks.h"

#include "SGApplication.h"
#include "SGDirector.h"
#include "SGFileUtils.h"
#include "SGGLStateCache.h"
#include "SGShaderCache.h"
#include "SGTexture2D.h"
#include "SGTextureCache.h"

namespace sg2d {

void sgInstallRenderHooks() {
    sgInstallPlatformHooks();
    SGDirector::installHooks([](SGDirectorHooks& hooks) {
        hooks.purgeTextureCache = [] { SGTextureCache::purgeSharedTextureCache(); };
        hooks.purgeShaderCache = [] { SGShaderCache::purgeSharedShaderCache(); };
        hooks.purgeFileUtils = [] { SGFileUtils::purgeFileUtils(); };
        hooks.invalidateGLStateCache = [] { glStateInvalidateCache(); };
        hooks.removeUnusedTextures = [] { SGTextureCache::sharedTextureCache()->removeUnusedTextures(); };
        hooks.setDefaultAlphaPixelFormat = [](int format) {
            SGTexture2D::setDefaultAlphaPixelFormat(static_cast<TexturePixelFormat>(format));
        };
        hooks.setPVRImagesHavePremultipliedAlpha = [](bool premultiplied) {
            SGTexture2D::setPVRImagesHavePremultipliedAlpha(premultiplied);
        };
        hooks.blendFunc = [](unsigned int src, unsigned int dst) { glStateBlendFunc(src, dst); };
    });
}

}  // namespace sg2d
