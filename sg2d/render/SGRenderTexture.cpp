/*
 * A scene node that draws into an off-screen texture through its own framebuffer and shows that
 * texture through a child sprite. Initialisation sizes the texture in pixels, optionally adds a
 * depth or stencil renderbuffer, and keeps the object only if the framebuffer is complete. begin
 * saves the matrices and the bound framebuffer and binds this one; end restores both, so the two
 * calls must pair up. The texture can be read back as an image or file. Background and foreground
 * notifications save the pixels for reloading and later rebuild the framebuffer.
 */
#include "SGRenderTexture.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SGArray.h"
#include "SGConfiguration.h"
#include "SGDirector.h"
#include "SGFileUtils.h"
#include "SGGLStateCache.h"
#include "SGImage.h"
#include "SGNotificationCenter.h"
#include "SGReloadableTexture.h"
#include "SGSprite.h"
#include "sgArray.h"
#include "sgGLMatrix.h"
#include "sgLog.h"
#include "sgMacros.h"

namespace sg2d {

namespace {

// Notification names observed from the constructor and removed in the destructor.
constexpr const char* kComeToBackground = "event_come_to_background";
constexpr const char* kComeToForeground = "event_come_to_foreground";

// Shared by every render texture, raised by each begin, and never reset here.
unsigned long long s_beginCount = 0;

// When this is true, initialisation also makes m_textureCopy, which flushTileMemory attaches and
// clears on every bind.
bool hasTileMemoryQuirk() {
    return SGConfiguration::sharedConfiguration()->checkForGLExtension("GL_QCOM");
}

// A failed object was never autoreleased, so it is deleted outright; a successful one is handed
// back autoreleased.
SGRenderTexture* finishCreate(SGRenderTexture* texture, bool ok) {
    if (!ok) {
        delete texture;
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

}  // namespace

unsigned long long SGRenderTexture::beginCount() {
    return s_beginCount;
}

SGRenderTexture::SGRenderTexture() {
    SGNotificationCenter* centre = SGNotificationCenter::sharedNotificationCenter();
    centre->addObserver(this, notification_selector(SGRenderTexture::onComeToBackground), kComeToBackground,
                        nullptr);
    centre->addObserver(this, notification_selector(SGRenderTexture::onComeToForeground), kComeToForeground,
                        nullptr);
}

// The GL objects are deleted after the sprite and the copy are released, and the observers are
// removed last.
SGRenderTexture::~SGRenderTexture() {
    SG_SAFE_RELEASE(m_sprite);
    SG_SAFE_RELEASE(m_textureCopy);
    releaseGLObjects();
    if (m_savedImage != nullptr) m_savedImage->release();
    SGNotificationCenter* centre = SGNotificationCenter::sharedNotificationCenter();
    centre->removeObserver(this, kComeToBackground);
    centre->removeObserver(this, kComeToForeground);
}

// Both names are zeroed, so a second call deletes nothing; the textures themselves are not touched
// here.
void SGRenderTexture::releaseGLObjects() {
    if (m_framebuffer != 0) glDeleteFramebuffers(1, &m_framebuffer);
    if (m_depthRenderBuffer != 0) glDeleteRenderbuffers(1, &m_depthRenderBuffer);
    m_framebuffer = 0;
    m_depthRenderBuffer = 0;
}

SGRenderTexture* SGRenderTexture::create(int width, int height) {
    return createWithDepthStencil(width, height, kTexturePixelFormat_RGBA8888, 0);
}

SGRenderTexture* SGRenderTexture::createWithFormat(int width, int height, TexturePixelFormat format) {
    return createWithDepthStencil(width, height, format, 0);
}

SGRenderTexture* SGRenderTexture::createWithDepthStencil(int width, int height, TexturePixelFormat format,
                                                         GLuint depthStencilFormat) {
    auto* texture = new SGRenderTexture();
    return finishCreate(texture, texture->initWithSizeFormatDepthStencil(width, height, format, depthStencilFormat));
}

bool SGRenderTexture::initWithSizeAndFormat(int width, int height, TexturePixelFormat format) {
    return initWithSizeFormatDepthStencil(width, height, format, 0);
}

bool SGRenderTexture::initWithSizeFormatDepthStencil(int width, int height, TexturePixelFormat format,
                                                     GLuint depthStencilFormat) {
    // m_texture is set only at the very end of a successful init, so a failed init may be tried
    // again, while a second init after success returns false.
    if (m_texture != nullptr) return false;  // initialised once
    // Without a director the scale is 1 and points equal pixels.
    const float scale = SGDirector::hasSharedDirector() ? SGDirector::sharedDirector()->getContentScaleFactor() : 1.f;
    // Sizes are checked before anything is multiplied or allocated: a target without area cannot be drawn
    // into, and one larger than GL allows would overflow the buffer size below.
    const double wPixels = std::floor(double(width) * double(scale));
    const double hPixels = std::floor(double(height) * double(scale));
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Example: 100 x 50 points at scale 2 gives 200 x 100 pixels; width 0 gives 0 pixels and
    // fails, and 5000 pixels fails against a GL limit of 4096.
    if (!(wPixels >= 1.0 && hPixels >= 1.0) || maxSize <= 0 || wPixels > maxSize || hPixels > maxSize) {
        sgLog("SGRenderTexture: cannot make a %d x %d target (scale %g, GL limit %d)", width, height, double(scale),
              int(maxSize));
        return false;
    }
    const auto w = static_cast<unsigned int>(wPixels);
    const auto h = static_cast<unsigned int>(hPixels);
    unsigned int textureW = w;
    unsigned int textureH = h;
    // Without non-power-of-two support the storage is rounded up (200 x 100 becomes 256 x 128)
    // while the content size stays 200 x 100.
    if (!SGConfiguration::sharedConfiguration()->supportsNPOT()) {
        textureW = static_cast<unsigned int>(sgNextPowerOfTwo(w));
        textureH = static_cast<unsigned int>(sgNextPowerOfTwo(h));
        if (textureW > unsigned(maxSize) || textureH > unsigned(maxSize)) {
            sgLog("SGRenderTexture: a %u x %u power-of-two texture exceeds the GL limit %d", textureW, textureH,
                  int(maxSize));
            return false;
        }
    }

    // Both bindings are put back before init returns, on success and on failure alike.
    GLint previousFramebuffer = 0;
    GLint previousRenderbuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);

    // Four bytes per pixel whatever the format, e.g. 256 x 128 x 4 = 131072 bytes; if the
    // allocation fails, no GL object has been made yet.
    std::vector<std::uint8_t> zeros;
    try {
        zeros.assign(std::size_t(textureW) * std::size_t(textureH) * 4u, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const SGSize contentPixels(static_cast<float>(w), static_cast<float>(h));
    m_pixelFormat = format;
    auto* texture = new SGTexture2D();
    texture->initWithData(zeros.data(), format, textureW, textureH, contentPixels);
    if (hasTileMemoryQuirk()) {
        m_textureCopy = new SGTexture2D();
        m_textureCopy->initWithData(zeros.data(), format, textureW, textureH, contentPixels);
    }

    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getGLName(), 0);
    // The renderbuffer takes the storage size, not the content size, so it matches the colour
    // attachment.
    if (depthStencilFormat != 0) {
        glGenRenderbuffers(1, &m_depthRenderBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depthRenderBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, depthStencilFormat, GLsizei(textureW), GLsizei(textureH));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderBuffer);
        constexpr GLuint kDepth24Stencil8 = 0x88F0;  // GL_DEPTH24_STENCIL8_OES
        // A packed depth-stencil buffer is attached a second time as the stencil attachment.
        if (depthStencilFormat == kDepth24Stencil8) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderBuffer);
        }
    }
    // A format GL cannot draw into (alpha or luminance only) leaves the framebuffer incomplete: a target that
    // would silently draw nothing is refused.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The old bindings are restored before the status is acted on, so both outcomes leave GL bound
    // as it was found.
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previousRenderbuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        sgLog("SGRenderTexture: framebuffer incomplete (0x%04X) for format %s", unsigned(status),
              SGTexture2D::stringForFormat(format));
        releaseGLObjects();
        texture->release();
        SG_SAFE_RELEASE_NULL(m_textureCopy);
        return false;
    }

    texture->setAliasTexParameters();
    SGSprite* sprite = SGSprite::createWithTexture(texture);
    // From here on, m_texture holds no reference of its own.
    texture->release();  // the sprite keeps it
    if (sprite == nullptr) {
        releaseGLObjects();
        SG_SAFE_RELEASE_NULL(m_textureCopy);
        return false;
    }
    m_texture = texture;
    setSprite(sprite);
    // GL stores rows bottom first, so the sprite is flipped to show the texture upright.
    m_sprite->setScaleY(-1.f);
    // One and one-minus-source-alpha is premultiplied-alpha blending.
    m_sprite->setBlendFunc(BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
    // With autoDraw off, draw does nothing and children are drawn only by explicit begin and end
    // calls.
    m_autoDraw = false;
    addChild(m_sprite);
    return true;
}

// The new sprite is retained before the old one is released, so handing in the current sprite
// again is safe.
void SGRenderTexture::setSprite(SGSprite* sprite) {
    if (sprite == m_sprite) return;
    SG_SAFE_RETAIN(sprite);
    SG_SAFE_RELEASE(m_sprite);
    m_sprite = sprite;
}

std::size_t SGRenderTexture::pixelBytes() const {
    if (m_texture == nullptr) return 0;
    const SGSize size = m_texture->getContentSizeInPixels();
    // Uses the content size, not the power-of-two storage: 200 x 100 content needs 80000 bytes,
    // the size readPixels writes.
    return std::size_t(size.width) * std::size_t(size.height) * 4u;
}

// ---------------------------------------------------------------------------------------------------------
// Drawing into the texture

void SGRenderTexture::flushTileMemory() {
    // Must run with m_framebuffer bound: it swaps the copy in, clears it, and reattaches the real
    // texture, and begin and readPixels call it only after binding.
    if (m_textureCopy == nullptr || m_texture == nullptr) return;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_textureCopy->getGLName(), 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getGLName(), 0);
}

void SGRenderTexture::begin() {
    ++s_beginCount;
    // Both matrix stacks are pushed here, and end pops each of them once.
    sgmGLMatrixMode(SGM_GL_PROJECTION);
    sgmGLPushMatrix();
    sgmGLMatrixMode(SGM_GL_MODELVIEW);
    sgmGLPushMatrix();

    SGDirector* director = SGDirector::sharedDirector();
    // Setting the director's projection again resets the projection matrix to the director's own.
    director->setProjection(director->getProjection());
    sgmGLMatrixMode(SGM_GL_MODELVIEW);

    if (m_texture != nullptr) {
        const SGSize window = director->getWinSizeInPixels();
        const SGSize texture = m_texture->getContentSizeInPixels();
        glViewport(0, 0, GLsizei(texture.width), GLsizei(texture.height));
        // Example: a 1024 x 768 window over a 256 x 256 texture gives ratios 4 and 3, so the ortho
        // spans -0.25 to 0.25 by -0.333 to 0.333; a zero-sized window skips the ortho.
        if (window.width > 0.f && window.height > 0.f) {
            // Maps the window onto the texture: what lands at a window pixel lands at the same texture pixel.
            const float widthRatio = window.width / texture.width;
            const float heightRatio = window.height / texture.height;
            sgmMat4 ortho;
            sgmMat4OrthographicProjection(&ortho, -1.f / widthRatio, 1.f / widthRatio, -1.f / heightRatio,
                                          1.f / heightRatio, -1.f, 1.f);
            sgmGLMultMatrix(&ortho);
        }
    }

    // A second begin on the same target before end would overwrite this saved binding, so begin
    // and end calls must pair up.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_previousFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    flushTileMemory();
}

void SGRenderTexture::end() {
    // The director restores its own viewport in place of the texture-sized one.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(m_previousFramebuffer));
    SGDirector::sharedDirector()->setViewport();
    sgmGLMatrixMode(SGM_GL_PROJECTION);
    sgmGLPopMatrix();
    sgmGLMatrixMode(SGM_GL_MODELVIEW);
    sgmGLPopMatrix();
}

void SGRenderTexture::clearBuffers(float r, float g, float b, float a, float depth, int stencil, GLbitfield flags) {
    GLfloat oldColour[4] = {0.f, 0.f, 0.f, 0.f};
    GLfloat oldDepth = 0.f;
    GLint oldStencil = 0;
    // Only the clear values for the buffers named in flags are saved and set, then put back after
    // the clear, so the caller's clear state is unchanged.
    if (flags & GL_COLOR_BUFFER_BIT) {
        glGetFloatv(GL_COLOR_CLEAR_VALUE, oldColour);
        glClearColor(r, g, b, a);
    }
    if (flags & GL_DEPTH_BUFFER_BIT) {
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepth);
        glClearDepthf(depth);
    }
    if (flags & GL_STENCIL_BUFFER_BIT) {
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &oldStencil);
        glClearStencil(stencil);
    }
    glClear(flags);
    if (flags & GL_COLOR_BUFFER_BIT) glClearColor(oldColour[0], oldColour[1], oldColour[2], oldColour[3]);
    if (flags & GL_DEPTH_BUFFER_BIT) glClearDepthf(oldDepth);
    if (flags & GL_STENCIL_BUFFER_BIT) glClearStencil(oldStencil);
}

void SGRenderTexture::beginWithClear(float r, float g, float b, float a) {
    beginWithClearFlags(r, g, b, a, 0.f, 0, GL_COLOR_BUFFER_BIT);
}

void SGRenderTexture::beginWithClearDepth(float r, float g, float b, float a, float depth) {
    beginWithClearFlags(r, g, b, a, depth, 0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SGRenderTexture::beginWithClearDepthStencil(float r, float g, float b, float a, float depth, int stencil) {
    beginWithClearFlags(r, g, b, a, depth, stencil, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void SGRenderTexture::beginWithClearFlags(float r, float g, float b, float a, float depth, int stencil,
                                          GLbitfield flags) {
    begin();
    clearBuffers(r, g, b, a, depth, stencil, flags);
}

void SGRenderTexture::clear(float r, float g, float b, float a) {
    beginWithClear(r, g, b, a);
    end();
}

void SGRenderTexture::clearDepth(float depth) {
    begin();
    clearBuffers(0.f, 0.f, 0.f, 0.f, depth, 0, GL_DEPTH_BUFFER_BIT);
    end();
}

void SGRenderTexture::clearStencil(int stencil) {
    clearBuffers(0.f, 0.f, 0.f, 0.f, 0.f, stencil, GL_STENCIL_BUFFER_BIT);
}

void SGRenderTexture::draw() {
    if (!m_autoDraw) return;
    begin();
    // Zero clear flags mean no clear happens and earlier contents are kept.
    if (m_clearFlags != 0) {
        clearBuffers(m_clearColor.r, m_clearColor.g, m_clearColor.b, m_clearColor.a, m_clearDepth, m_clearStencil,
                     m_clearFlags);
    }
    sortAllChildren();
    if (m_children != nullptr) {
        // A child may leave the tree while it is drawn; the walk holds each one until its visit returns.
        for (unsigned int i = 0; i < m_children->count(); ++i) {
            auto* child = static_cast<SGNode*>(m_children->objectAtIndex(i));
            // The target's own sprite is skipped, since drawing it here would draw the texture
            // into itself.
            if (child == nullptr || child == m_sprite) continue;
            child->retain();
            child->visit();
            child->release();
        }
    }
    end();
}

// Children are not visited directly: the sprite shows the texture's current contents, and then
// draw renders the children into the texture when autoDraw is on.
void SGRenderTexture::visit() {
    if (!m_visible) return;
    sgmGLPushMatrix();
    const bool gridActive = m_grid != nullptr && m_grid->isActive();
    if (gridActive) m_grid->beforeDraw();
    transform();
    if (m_sprite != nullptr) m_sprite->visit();
    draw();
    // The grid is checked again, so a grid deactivated during the draw gets no afterDraw call.
    if (m_grid != nullptr && m_grid->isActive()) m_grid->afterDraw(this);
    sgmGLPopMatrix();
    m_orderOfArrival = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Reading back

SGImage* SGRenderTexture::newImage(bool flip) {
    // The framebuffer is 0 while the app is in the background, so no image can be read then.
    if (m_texture == nullptr || m_framebuffer == 0) return nullptr;
    const SGSize size = m_texture->getContentSizeInPixels();
    const int w = int(size.width);
    const int h = int(size.height);
    // For example, a 200-pixel-wide target has rows of 800 bytes.
    const std::size_t row = std::size_t(w) * 4u;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> flipped;
    try {
        // Both buffers are allocated before anything is bound, so an allocation failure leaves GL
        // untouched.
        pixels.resize(row * std::size_t(h));
        if (flip) flipped.resize(pixels.size());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // begin binds this framebuffer, flushes the copy and also raises beginCount.
    begin();
    // A pack alignment of 1 keeps the rows tightly packed for any width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    end();
    if (flip) {
        // GL's first row is the bottom one; images keep the top row first.
        for (int y = 0; y < h; ++y) {
            std::memcpy(flipped.data() + std::size_t(h - 1 - y) * row, pixels.data() + std::size_t(y) * row, row);
        }
        pixels.swap(flipped);
    }
    auto* image = new SGImage();
    // The image is raw RGBA at 8 bits per component, sized from the content size.
    if (!image->initWithImageData(pixels.data(), int(pixels.size()), SGImage::kImageFormatRawData, w, h, 8)) {
        image->release();
        return nullptr;
    }
    return image;
}

void SGRenderTexture::readPixels(void* buffer) {
    if (m_texture == nullptr || buffer == nullptr || m_framebuffer == 0) return;
    const SGSize size = m_texture->getContentSizeInPixels();
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    flushTileMemory();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(size.width), GLsizei(size.height), GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
}

bool SGRenderTexture::saveToFile(const char* fullPath) {
    if (fullPath == nullptr) return false;
    SGImage* image = newImage(true);
    if (image == nullptr) return false;
    const bool saved = image->saveToFile(fullPath, false);
    image->release();
    return saved;
}

bool SGRenderTexture::saveToWritableFile(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') return false;
    // A name only: anything that would leave the writable folder is refused.
    const std::string name(fileName);
    // Rejects any name containing a slash, as well as "." and "..".
    if (name.find('/') != std::string::npos || name == "." || name == "..") return false;
    SGImage* image = newImage(true);
    if (image == nullptr) return false;
    const std::string path = SGFileUtils::sharedFileUtils()->getWritablePath() + name;
    const bool saved = image->saveToFile(path.c_str(), true);
    image->release();
    return saved;
}

// ---------------------------------------------------------------------------------------------------------
// Application life cycle

void SGRenderTexture::onComeToBackground(SGObject*) {
    // An image kept from an earlier background is released before it is replaced.
    if (m_savedImage != nullptr) m_savedImage->release();
    // Unflipped, so the rows stay in the bottom-first order the texture is uploaded in.
    m_savedImage = newImage(false);
    if (m_savedImage != nullptr && m_texture != nullptr) {
        const SGSize size = m_texture->getContentSizeInPixels();
        // addDataTexture copies the pixels, so both textures are recorded with their own copies of
        // the saved data.
        ReloadableTexture::addDataTexture(m_texture, m_savedImage->getData(), kTexturePixelFormat_RGBA8888, size);
        if (m_textureCopy != nullptr) {
            ReloadableTexture::addDataTexture(m_textureCopy, m_savedImage->getData(), kTexturePixelFormat_RGBA8888,
                                              size);
        }
    }
    // With the framebuffer name zeroed, newImage and readPixels return early until
    // onComeToForeground makes a new one.
    if (m_framebuffer != 0) glDeleteFramebuffers(1, &m_framebuffer);
    m_framebuffer = 0;
}

void SGRenderTexture::onComeToForeground(SGObject*) {
    if (m_texture == nullptr) return;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // An existing framebuffer name is reused; a new one is generated only after a background
    // event.
    if (m_framebuffer == 0) glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    m_texture->setAliasTexParameters();
    if (m_textureCopy != nullptr) m_textureCopy->setAliasTexParameters();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getGLName(), 0);
    // The framebuffer bound before the call is restored.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
}

}  // namespace sg2d
