// One GL ES 2.0 two-dimensional texture and what drawing from it needs. GL thread only.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SGGeometry.h"
#include "SGObject.h"
#include "sgTypes.h"

namespace sg2d {

class SGGLProgram;
class SGImage;

enum TexturePixelFormat : int {
    kTexturePixelFormat_RGBA8888 = 0,
    kTexturePixelFormat_RGB888 = 1,
    kTexturePixelFormat_RGB565 = 2,
    kTexturePixelFormat_A8 = 3,
    kTexturePixelFormat_I8 = 4,
    kTexturePixelFormat_AI88 = 5,
    kTexturePixelFormat_RGBA4444 = 6,
    kTexturePixelFormat_RGB5A1 = 7,
    kTexturePixelFormat_PVRTC4 = 8,
    kTexturePixelFormat_PVRTC2 = 9,
    kTexturePixelFormat_Default = kTexturePixelFormat_RGBA8888,
};

struct TextureParams {
    GLuint minFilter;
    GLuint magFilter;
    GLuint wrapS;
    GLuint wrapT;
};

enum TextAlignment : int { kTextAlignmentLeft = 0, kTextAlignmentCenter = 1, kTextAlignmentRight = 2 };
enum VerticalTextAlignment : int {
    kVerticalTextAlignmentTop = 0,
    kVerticalTextAlignmentCenter = 1,
    kVerticalTextAlignmentBottom = 2,
};

struct FontShadow {
    bool m_shadowEnabled = false;
    SGSize m_shadowOffset;
    float m_shadowBlur = 0.f;
    float m_shadowOpacity = 0.f;
};

struct FontStroke {
    bool m_strokeEnabled = false;
    Color3B m_strokeColor{0, 0, 0};
    float m_strokeSize = 0.f;
};

struct FontDefinition {
    std::string m_fontName;
    int m_fontSize = 0;
    TextAlignment m_alignment = kTextAlignmentCenter;
    VerticalTextAlignment m_vertAlignment = kVerticalTextAlignmentTop;
    SGSize m_dimensions;
    Color3B m_fontFillColor{255, 255, 255};
    FontShadow m_shadow;
    FontStroke m_stroke;
};

// The pixels of an 8-bit RGBA (or RGB, hasAlpha false) image in the layout a format uploads: converted for
// RGB565, RGBA4444, RGB5A1, A8 and (from RGBA) RGB888; empty when the source goes up unchanged.
std::vector<std::uint8_t> sgConvertImagePixels(const std::uint8_t* pixels, bool hasAlpha, std::size_t count,
                                               TexturePixelFormat format);
// GL_UNPACK_ALIGNMENT for rows of this many bits: the largest of 8, 4, 2, 1 that divides the row bytes.
GLint sgUnpackAlignmentForRowBits(std::uint64_t bitsPerRow);

class SGTexture2D : public SGObject {
public:
    SGTexture2D() = default;
    ~SGTexture2D() override;

    virtual TexturePixelFormat getPixelFormat() { return m_ePixelFormat; }
    virtual unsigned int getPixelsWide() { return m_uPixelsWide; }
    virtual unsigned int getPixelsHigh() { return m_uPixelsHigh; }
    virtual GLuint getGLName() { return m_uName; }
    virtual GLfloat getMaxS() { return m_fMaxS; }
    virtual void setMaxS(GLfloat maxS) { m_fMaxS = maxS; }
    virtual GLfloat getMaxT() { return m_fMaxT; }
    virtual void setMaxT(GLfloat maxT) { m_fMaxT = maxT; }
    // In points.
    virtual SGSize getContentSize();
    virtual SGGLProgram* getShaderProgram() { return m_pShaderProgram; }
    virtual void setShaderProgram(SGGLProgram* program);

    bool initWithData(const void* data, TexturePixelFormat pixelFormat, unsigned int pixelsWide,
                      unsigned int pixelsHigh, const SGSize& contentSize);
    bool initWithImage(SGImage* image);
    bool convertAndUploadImage(SGImage* image, unsigned int width, unsigned int height);
    bool initWithString(const char* text, const char* fontName, float fontSize);
    bool initWithStringAndDimensions(const char* text, const char* fontName, float fontSize,
                                     const SGSize& dimensions, TextAlignment hAlignment,
                                     VerticalTextAlignment vAlignment);
    bool initWithStringFontDefinition(const char* text, const FontDefinition& definition);
    bool initWithPVRFile(const char* path);
    bool initWithETCFile(const char* path);

    void drawAtPoint(const SGPoint& point);
    void drawInRect(const SGRect& rect);

    void setTexParameters(const TextureParams& params);
    void setAntiAliasTexParameters();
    void setAliasTexParameters();
    void generateMipmap();
    bool hasMipmaps() const { return m_bHasMipmaps; }
    bool hasPremultipliedAlpha() const { return m_bHasPremultipliedAlpha; }
    SGSize getContentSizeInPixels() const { return m_tContentSize; }

    int bitsPerPixelForFormat() const { return bitsPerPixelOfFormat(m_ePixelFormat); }
    static int bitsPerPixelOfFormat(TexturePixelFormat format);
    // Bits per pixel of the upload (RGB888 is 24 here, 32 in the reported figure).
    static int unpackBitsPerPixelOfFormat(TexturePixelFormat format);
    const char* stringForFormat() const { return stringForFormat(m_ePixelFormat); }
    static const char* stringForFormat(TexturePixelFormat format);

    static void setDefaultAlphaPixelFormat(TexturePixelFormat format);
    static TexturePixelFormat defaultAlphaPixelFormat();
    static void setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);
    static bool PVRImagesHavePremultipliedAlpha();

    void releasePixelData(void* data) { std::free(data); }
    void* keepPixelData(void* data) { return data; }

    std::string description() const;

protected:
    // One textured strip of four vertices (two floats each); with its own program made current first, or
    // with whatever program the caller made current.
    void drawQuad(const GLfloat* vertices, const GLfloat* coordinates, bool withOwnProgram);

private:
    void setTexParametersNoRecord(GLuint minFilter, GLuint magFilter);

    TexturePixelFormat m_ePixelFormat = kTexturePixelFormat_RGBA8888;
    unsigned int m_uPixelsWide = 0;
    unsigned int m_uPixelsHigh = 0;
    GLuint m_uName = 0;
    GLfloat m_fMaxS = 0.f;
    GLfloat m_fMaxT = 0.f;
    SGSize m_tContentSize;
    bool m_bHasPremultipliedAlpha = false;
    bool m_bHasMipmaps = false;
    SGGLProgram* m_pShaderProgram = nullptr;
};

}  // namespace sg2d
