// PVR texture files (container versions 2 and 3, plain, ".ccz" or ".gz") and the ETC loader, which this
// platform does not support. GL thread only, except the parsing, which touches no GL.
#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "SGObject.h"
#include "SGTexture2D.h"

namespace sg2d {

// What the GPU offers that PVR files may need.
struct SGPVRCapabilities {
    bool npot = false;
    bool pvrtc = false;
    bool bgra8888 = false;
};

struct SGPVRMipmap {
    const std::uint8_t* address = nullptr;
    std::uint32_t length = 0;
};

struct SGPVRPixelFormatInfo {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    std::uint32_t bpp;
    bool compressed;
    bool alpha;
    TexturePixelFormat texturePixelFormat;
};

class SGTexturePVR : public SGObject {
public:
    static constexpr unsigned int kMaxMipmaps = 16;
    // Sides beyond any GL's texture limit are refused before any size is computed from them.
    static constexpr std::uint32_t kMaxSide = 1u << 16;

    SGTexturePVR() = default;
    ~SGTexturePVR() override;

    static SGTexturePVR* create(const char* path);
    bool initWithContentsOfFile(const char* path);
    // Parses and uploads a file already in memory (the bytes are needed only during the call).
    bool initWithData(const std::uint8_t* data, std::size_t length);

    // Recognise a header and fill the mipmap table; false for data of another kind and for a file whose
    // header describes more than it holds.
    bool unpackV2Data(const std::uint8_t* data, std::size_t length);
    bool unpackV3Data(const std::uint8_t* data, std::size_t length);
    bool createGLTexture();

    // Taken from the current GL configuration unless set (tests and the fuzz target set them).
    void setCapabilities(const SGPVRCapabilities& caps) { m_caps = caps; }

    GLuint getName() const { return m_uName; }
    unsigned int getWidth() const { return m_uWidth; }
    unsigned int getHeight() const { return m_uHeight; }
    unsigned int getNumberOfMipmaps() const { return m_uNumberOfMipmaps; }
    const SGPVRMipmap& getMipmap(unsigned int level) const { return m_asMipmaps[level]; }
    bool hasAlpha() const { return m_bHasAlpha; }
    bool hasPremultipliedAlpha() const { return m_bHasPremultipliedAlpha; }
    bool isForcePremultipliedAlpha() const { return m_bForcePremultipliedAlpha; }
    TexturePixelFormat getFormat() const { return m_eFormat; }
    const SGPVRPixelFormatInfo* getFormatInfo() const { return m_pPixelFormatInfo; }
    bool isRetainName() const { return m_bRetainName; }
    void setRetainName(bool retainName) { m_bRetainName = retainName; }

private:
    SGPVRCapabilities capabilities() const;
    void resetState();
    // Fills the table from level 0 at `offset`; false when a level would run past `end`, be shorter than its
    // pixels, or the table would overflow.
    bool walkLevels(const std::uint8_t* data, std::uint64_t offset, std::uint64_t end, std::uint32_t levels,
                    bool untilEnd, int blockKind);

    SGPVRMipmap m_asMipmaps[kMaxMipmaps] = {};
    unsigned int m_uNumberOfMipmaps = 0;
    unsigned int m_uWidth = 0;
    unsigned int m_uHeight = 0;
    GLuint m_uName = 0;
    bool m_bHasAlpha = false;
    bool m_bHasPremultipliedAlpha = false;
    bool m_bForcePremultipliedAlpha = false;
    bool m_bRetainName = false;
    TexturePixelFormat m_eFormat = kTexturePixelFormat_RGBA8888;
    const SGPVRPixelFormatInfo* m_pPixelFormatInfo = nullptr;
    std::optional<SGPVRCapabilities> m_caps;
};

// ETC ".pkm" files: GL ES 2.0 on this platform is not asked to take them, so loading always fails.
class SGTextureETC {
public:
    bool initWithFile(const char* path);
    bool loadTexture(const char* path);
    GLuint getName() const { return m_uName; }
    unsigned int getWidth() const { return m_uWidth; }
    unsigned int getHeight() const { return m_uHeight; }

private:
    GLuint m_uName = 0;
    unsigned int m_uWidth = 0;
    unsigned int m_uHeight = 0;
};

}  // namespace sg2d
