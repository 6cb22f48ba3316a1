// A node that owns an off-screen target: a framebuffer object drawing into a texture, shown through a child
// sprite. Between begin and end everything drawn goes into the texture. GL thread only.
#pragma once

#include <GLES2/gl2.h>

#include <cstddef>

#include "SGNode.h"
#include "SGTexture2D.h"
#include "sgTypes.h"

namespace sg2d {

class SGImage;
class SGSprite;

class SGRenderTexture : public SGNode {
public:
    SGRenderTexture();
    ~SGRenderTexture() override;

    // Width and height in points. Null when the target cannot be made (no area, too large for GL, or a
    // format GL cannot draw into).
    static SGRenderTexture* create(int width, int height);
    static SGRenderTexture* createWithFormat(int width, int height, TexturePixelFormat format);
    // depthStencilFormat: a GL renderbuffer format, 0 for none.
    static SGRenderTexture* createWithDepthStencil(int width, int height, TexturePixelFormat format,
                                                   GLuint depthStencilFormat);

    bool initWithSizeAndFormat(int width, int height, TexturePixelFormat format);
    // False, with every GL object it made deleted and the bindings as they were, when the sizes are unusable
    // or the framebuffer is not complete.
    bool initWithSizeFormatDepthStencil(int width, int height, TexturePixelFormat format, GLuint depthStencilFormat);

    virtual SGSprite* getSprite() { return m_sprite; }
    virtual void setSprite(SGSprite* sprite);

    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void beginWithClearDepth(float r, float g, float b, float a, float depth);
    void beginWithClearDepthStencil(float r, float g, float b, float a, float depth, int stencil);
    void beginWithClearFlags(float r, float g, float b, float a, float depth, int stencil, GLbitfield flags);
    void end();
    void clear(float r, float g, float b, float a);
    void clearDepth(float depth);
    // On the framebuffer bound now: call it between begin and end.
    void clearStencil(int stencil);

    // The pixels as an image the caller owns (rows top first when flipped, as GL gives them otherwise).
    SGImage* newImage(bool flip = true);
    // Content width x content height x 4 bytes, rows bottom first (see pixelBytes()).
    void readPixels(void* buffer);
    std::size_t pixelBytes() const;
    // PNG with alpha when the path contains ".png", else JPEG.
    bool saveToFile(const char* fullPath);
    // The same into the writable folder, without alpha.
    bool saveToWritableFile(const char* fileName);

    unsigned int getClearFlags() const { return m_clearFlags; }
    void setClearFlags(unsigned int flags) { m_clearFlags = flags; }
    const Color4F& getClearColor() const { return m_clearColor; }
    void setClearColor(const Color4F& colour) { m_clearColor = colour; }
    float getClearDepth() const { return m_clearDepth; }
    void setClearDepth(float depth) { m_clearDepth = depth; }
    int getClearStencil() const { return m_clearStencil; }
    void setClearStencil(float stencil) { m_clearStencil = static_cast<int>(stencil); }
    bool isAutoDraw() const { return m_autoDraw; }
    void setAutoDraw(bool autoDraw) { m_autoDraw = autoDraw; }

    void draw() override;
    void visit() override;

    // Application life cycle: keep the pixels while the context may go, make a new framebuffer after.
    void onComeToBackground(SGObject* object);
    void onComeToForeground(SGObject* object);

    SGTexture2D* getTexture() const { return m_texture; }
    GLuint getFramebuffer() const { return m_framebuffer; }
    TexturePixelFormat getPixelFormat() const { return m_pixelFormat; }

    // How often a render texture has been begun (benchmarks and tests show who draws into textures).
    static unsigned long long beginCount();

private:
    void clearBuffers(float r, float g, float b, float a, float depth, int stencil, GLbitfield flags);
    void flushTileMemory();
    void releaseGLObjects();

    SGSprite* m_sprite = nullptr;
    GLuint m_framebuffer = 0;
    GLuint m_depthRenderBuffer = 0;
    GLint m_previousFramebuffer = 0;
    SGTexture2D* m_texture = nullptr;
    SGTexture2D* m_textureCopy = nullptr;
    SGImage* m_savedImage = nullptr;
    TexturePixelFormat m_pixelFormat = kTexturePixelFormat_RGBA8888;
    unsigned int m_clearFlags = 0;
    Color4F m_clearColor;
    float m_clearDepth = 0.f;
    int m_clearStencil = 0;
    bool m_autoDraw = false;
};

}  // namespace sg2d
