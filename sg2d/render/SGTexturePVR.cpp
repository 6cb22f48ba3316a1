/*
 * Parses PVR version 2 and 3 texture containers held in memory and uploads them to GL.
 * initWithData resets the object, tries the v2 header, then falls back to v3. Each parser picks a
 * row of the format table, checks sizes against the buffer and lets walkLevels record a pointer
 * and length for each mipmap level inside the caller's bytes. createGLTexture uploads those
 * levels, and the pointers are then cleared because the bytes are not kept. GPU capabilities, set
 * explicitly or read from the shared configuration, decide which rows may match and whether PVRTC
 * and BGRA data are taken.
 */
#include "SGTexturePVR.h"

#include <algorithm>
#include <cstring>

#include "SGConfiguration.h"
#include "SGGLStateCache.h"
#include "sgLog.h"

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG
#define GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG 0x8C00
#define GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG 0x8C01
#define GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG 0x8C02
#define GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG 0x8C03
#endif

namespace sg2d {

namespace {

// Chooses the block geometry used by walkLevels.
enum BlockKind { kBlockPlain = 0, kBlockPVRTC2 = 1, kBlockPVRTC4 = 2 };

// v2Code is compared with the low byte of the v2 flags word. v3Key is compared with the eight
// bytes at offset 8 of a v3 header.
struct FormatRow {
    int v2Code;  // -1: none
    std::uint8_t v3Key[8];
    BlockKind block;
    SGPVRPixelFormatInfo info;
};

// Table order is lookup order; the first nine rows are the uncompressed ones.
const FormatRow kRows[] = {
    {0x1A, {'b', 'g', 'r', 'a', 8, 8, 8, 8}, kBlockPlain,
     {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 32, false, true, kTexturePixelFormat_RGBA8888}},
    {0x12, {'r', 'g', 'b', 'a', 8, 8, 8, 8}, kBlockPlain,
     {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true, kTexturePixelFormat_RGBA8888}},
    {0x10, {'r', 'g', 'b', 'a', 4, 4, 4, 4}, kBlockPlain,
     {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true, kTexturePixelFormat_RGBA4444}},
    {0x11, {'r', 'g', 'b', 'a', 5, 5, 5, 1}, kBlockPlain,
     {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true, kTexturePixelFormat_RGB5A1}},
    {0x13, {'r', 'g', 'b', 0, 5, 6, 5, 0}, kBlockPlain,
     {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false, kTexturePixelFormat_RGB565}},
    {0x15, {'r', 'g', 'b', 0, 8, 8, 8, 0}, kBlockPlain,
     {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false, kTexturePixelFormat_RGB888}},
    {0x1B, {'a', 0, 0, 0, 8, 0, 0, 0}, kBlockPlain,
     {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false, kTexturePixelFormat_A8}},
    {0x16, {'l', 0, 0, 0, 8, 0, 0, 0}, kBlockPlain,
     {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false, kTexturePixelFormat_I8}},
    {0x17, {'l', 'a', 0, 0, 8, 8, 0, 0}, kBlockPlain,
     {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true, kTexturePixelFormat_AI88}},
    {-1, {0, 0, 0, 0, 0, 0, 0, 0}, kBlockPVRTC2,
     {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, 2, true, false, kTexturePixelFormat_PVRTC2}},
    {0x18, {1, 0, 0, 0, 0, 0, 0, 0}, kBlockPVRTC2,
     {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, 2, true, true, kTexturePixelFormat_PVRTC2}},
    {-1, {2, 0, 0, 0, 0, 0, 0, 0}, kBlockPVRTC4,
     {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, 4, true, false, kTexturePixelFormat_PVRTC4}},
    {0x19, {3, 0, 0, 0, 0, 0, 0, 0}, kBlockPVRTC4,
     {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, 4, true, true, kTexturePixelFormat_PVRTC4}},
};
// rowsToSearch limits lookups to these rows when the GPU lacks PVRTC, so compressed files then
// count as unsupported formats.
constexpr std::size_t kUncompressedRows = 9;
constexpr std::size_t kAllRows = sizeof kRows / sizeof kRows[0];
// Both parsers require at least this many bytes. v2 pixels start right after it, and v3 metadata
// follows it.
constexpr std::size_t kHeaderLength = 52;

// Reads little-endian whatever the host byte order is, so headers parse the same everywhere.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Clearing the lowest set bit leaves zero only for powers of two. 64 & 63 is 0, and 96 & 95 is 64.
// Zero is excluded explicitly.
bool isPowerOfTwo(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

std::size_t rowsToSearch(const SGPVRCapabilities& caps) {
    return caps.pvrtc ? kAllRows : kUncompressedRows;
}

}  // namespace

SGTexturePVR::~SGTexturePVR() {
    // A retained name belongs to whoever took it, so only names this object still owns are
    // deleted.
    if (m_uName != 0 && !m_bRetainName) glStateDeleteTexture(m_uName);
}

SGPVRCapabilities SGTexturePVR::capabilities() const {
    // Capabilities given through setCapabilities win over the live GL configuration.
    if (m_caps) return *m_caps;
    SGConfiguration* conf = SGConfiguration::sharedConfiguration();
    return SGPVRCapabilities{conf->supportsNPOT(), conf->supportsPVRTC(), conf->supportsBGRA8888()};
}

void SGTexturePVR::resetState() {
    // Deletes the owned name before clearing the fields, then drops retain-name, so each parse
    // starts as a fresh object.
    if (m_uName != 0 && !m_bRetainName) glStateDeleteTexture(m_uName);
    m_uNumberOfMipmaps = 0;
    m_uWidth = 0;
    m_uHeight = 0;
    m_uName = 0;
    m_pPixelFormatInfo = nullptr;
    m_bHasAlpha = false;
    m_bHasPremultipliedAlpha = false;
    m_bForcePremultipliedAlpha = false;
    m_bRetainName = false;
    for (SGPVRMipmap& level : m_asMipmaps) level = SGPVRMipmap{};
}

bool SGTexturePVR::walkLevels(const std::uint8_t* data, std::uint64_t offset, std::uint64_t end,
                              std::uint32_t levels, bool untilEnd, int blockKind) {
    const std::uint64_t bpp = m_pPixelFormatInfo->bpp;
    std::uint64_t w = m_uWidth;
    std::uint64_t h = m_uHeight;
    // v2 walks until the offset reaches the end of its data length. v3 walks exactly the header's
    // level count, so zero levels leave an empty table and success.
    for (std::uint32_t i = 0; untilEnd ? offset < end : i < levels; ++i) {
        if (m_uNumberOfMipmaps >= kMaxMipmaps) {
            sgLog("PVR: more than %u mipmap levels", kMaxMipmaps);
            return false;
        }
        std::uint64_t blockSize = 1, blocksAcross = w, blocksDown = h;
        if (blockKind == kBlockPVRTC4) {
            blockSize = 16;
            blocksAcross = w / 4;
            blocksDown = h / 4;
        } else if (blockKind == kBlockPVRTC2) {
            blockSize = 32;
            blocksAcross = w / 8;
            blocksDown = h / 4;
        }
        // Each level counts at least 2 blocks per side. A 128 x 128 PVRTC4 level is 32 x 32 blocks
        // of 8 bytes, which is 8192 bytes. Its 4 x 4 level is 2 x 2 blocks, which is 32 bytes.
        blocksAcross = std::max<std::uint64_t>(blocksAcross, 2);
        blocksDown = std::max<std::uint64_t>(blocksDown, 2);
        const std::uint64_t computed = blocksAcross * blocksDown * (blockSize * bpp / 8);
        // What the upload reads: whole blocks for compressed data, exactly the pixels otherwise.
        const std::uint64_t needed = m_pPixelFormatInfo->compressed ? computed : (w * h * bpp + 7) / 8;
        const std::uint64_t remaining = offset < end ? end - offset : 0;
        // The minimum of 2 makes computed larger than the pixels for small uncompressed levels: a
        // 1 x 1 A8 level computes 4 bytes but needs 1. Only what remains is taken, and the check
        // is against the real need.
        const std::uint64_t size = std::min(computed, remaining);
        if (size < needed) {
            sgLog("PVR: level %u holds %llu of its %llu bytes", m_uNumberOfMipmaps,
                  static_cast<unsigned long long>(size), static_cast<unsigned long long>(needed));
            return false;
        }
        m_asMipmaps[m_uNumberOfMipmaps].address = data + offset;
        m_asMipmaps[m_uNumberOfMipmaps].length = static_cast<std::uint32_t>(size);
        ++m_uNumberOfMipmaps;
        offset += size;
        // Each side halves per level but never below 1, so 8 x 2 goes to 4 x 1, then 2 x 1.
        w = std::max<std::uint64_t>(w / 2, 1);
        h = std::max<std::uint64_t>(h / 2, 1);
    }
    return true;
}

bool SGTexturePVR::unpackV2Data(const std::uint8_t* data, std::size_t length) {
    // The tag sits at offset 44, so a v3 file or any other data is refused here without logging.
    if (data == nullptr || length < kHeaderLength || std::memcmp(data + 44, "PVR!", 4) != 0) return false;
    const SGPVRCapabilities caps = capabilities();
    const std::uint32_t height = le32(data + 4);
    const std::uint32_t width = le32(data + 8);
    const std::uint32_t flags = le32(data + 16);
    const std::uint32_t dataLength = le32(data + 20);
    const std::uint32_t alphaMask = le32(data + 40);
    // Without NPOT support, both sides must be powers of two. This is checked before the format
    // lookup.
    if (!caps.npot && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) {
        sgLog("PVR: %ux%u is not a power of two", width, height);
        return false;
    }
    const std::uint32_t code = flags & 0xFF;
    const FormatRow* row = nullptr;
    for (std::size_t i = 0; i < rowsToSearch(caps); ++i) {
        if (kRows[i].v2Code == static_cast<int>(code)) {
            row = &kRows[i];
            break;
        }
    }
    if (row == nullptr) {
        sgLog("PVR: unsupported v2 pixel format 0x%02X", code);
        return false;
    }
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        sgLog("PVR: bad size %ux%u", width, height);
        return false;
    }
    // The header's data length must be backed by the file.
    if (dataLength > length - kHeaderLength) {
        sgLog("PVR: header claims %u bytes of pixels, the file holds %zu", dataLength, length - kHeaderLength);
        return false;
    }
    m_pPixelFormatInfo = &row->info;
    m_eFormat = row->info.texturePixelFormat;
    m_uWidth = width;
    m_uHeight = height;
    m_bHasAlpha = alphaMask != 0;
    m_uNumberOfMipmaps = 0;
    // A header with no pixel data succeeds with no levels and skips the BGRA check.
    // createGLTexture then uploads nothing.
    if (dataLength == 0) return true;
    if (row->info.format == GL_BGRA && !caps.bgra8888) {
        sgLog("PVR: BGRA8888 data needs a GPU that takes BGRA uploads");
        return false;
    }
    return walkLevels(data, kHeaderLength, kHeaderLength + static_cast<std::uint64_t>(dataLength), 0, true,
                      row->block);
}

bool SGTexturePVR::unpackV3Data(const std::uint8_t* data, std::size_t length) {
    static const std::uint8_t kVersion[4] = {0x50, 0x56, 0x52, 0x03};
    // The file must start with the four-byte v3 version tag.
    if (data == nullptr || length < kHeaderLength || std::memcmp(data, kVersion, 4) != 0) return false;
    const SGPVRCapabilities caps = capabilities();
    const FormatRow* row = nullptr;
    for (std::size_t i = 0; i < rowsToSearch(caps); ++i) {
        if (std::memcmp(kRows[i].v3Key, data + 8, 8) == 0) {
            row = &kRows[i];
            break;
        }
    }
    if (row == nullptr) {
        sgLog("PVR: unsupported v3 pixel format");
        return false;
    }
    const std::uint32_t flags = le32(data + 4);
    const std::uint32_t height = le32(data + 24);
    const std::uint32_t width = le32(data + 28);
    const std::uint32_t levels = le32(data + 44);
    const std::uint32_t metadataLength = le32(data + 48);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        sgLog("PVR: bad size %ux%u", width, height);
        return false;
    }
    if (levels > kMaxMipmaps) {
        sgLog("PVR: %u mipmap levels, at most %u are taken", levels, kMaxMipmaps);
        return false;
    }
    // 64-bit sum: a metadata length near 4 GiB must not wrap round to a small offset.
    const std::uint64_t start = kHeaderLength + static_cast<std::uint64_t>(metadataLength);
    if (start > length) {
        sgLog("PVR: metadata of %u bytes runs past the end of the file", metadataLength);
        return false;
    }
    if (row->info.format == GL_BGRA && !caps.bgra8888) {
        sgLog("PVR: BGRA8888 data needs a GPU that takes BGRA uploads");
        return false;
    }
    m_pPixelFormatInfo = &row->info;
    m_eFormat = row->info.texturePixelFormat;
    // Alpha comes from the format row, not from the header. Bit 2u of the flags marks
    // premultiplied data.
    m_bHasAlpha = row->info.alpha;
    m_bForcePremultipliedAlpha = true;
    m_bHasPremultipliedAlpha = (flags & 2u) != 0;
    m_uWidth = width;
    m_uHeight = height;
    m_uNumberOfMipmaps = 0;
    // Levels are read to the end of the whole buffer, starting after the metadata.
    return walkLevels(data, start, length, levels, false, row->block);
}

bool SGTexturePVR::createGLTexture() {
    // With no levels there is nothing to upload, no name is created, and this counts as success.
    if (m_uNumberOfMipmaps == 0) return true;
    if (m_uName != 0) glStateDeleteTexture(m_uName);
    m_uName = 0;
    // Byte alignment lets rows whose size is not a multiple of 4 be read, such as 3-pixel RGB888
    // rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &m_uName);
    glStateBindTexture2D(m_uName);
    // A single level would be incomplete with a mipmap filter, so it gets plain linear filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_uNumberOfMipmaps == 1 ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Drains earlier GL errors so the check after each upload reports only that upload.
    while (glGetError() != GL_NO_ERROR) {
    }

    const SGPVRCapabilities caps = capabilities();
    GLsizei w = static_cast<GLsizei>(m_uWidth);
    GLsizei h = static_cast<GLsizei>(m_uHeight);
    for (unsigned int i = 0; i < m_uNumberOfMipmaps; ++i) {
        const SGPVRMipmap& level = m_asMipmaps[i];
        if (m_pPixelFormatInfo->compressed) {
            if (!caps.pvrtc) {
                sgLog("PVR: this GPU has no PVRTC");
                return false;
            }
            glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), m_pPixelFormatInfo->internalFormat, w, h, 0,
                                   static_cast<GLsizei>(level.length), level.address);
        } else {
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(m_pPixelFormatInfo->internalFormat), w,
                         h, 0, m_pPixelFormatInfo->format, m_pPixelFormatInfo->type, level.address);
        }
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            sgLog("PVR: GL error 0x%04X uploading level %u (%dx%d)", error, i, w, h);
            return false;
        }
        // Level sizes halve with a minimum of 1, matching the sizes walkLevels used.
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    return true;
}

bool SGTexturePVR::initWithData(const std::uint8_t* data, std::size_t length) {
    resetState();
    // On a v2 failure the level table and format are cleared before v3 is tried. Any v2 data
    // refused above was not a v3 file either.
    bool parsed = unpackV2Data(data, length);
    if (!parsed) {
        // A header of the other version is not a v2 file; a v2 file refused above is not a v3 one either.
        m_uNumberOfMipmaps = 0;
        m_pPixelFormatInfo = nullptr;
        parsed = unpackV3Data(data, length);
    }
    const bool ok = parsed && createGLTexture();
    // The level pointers point into the caller's bytes, which are not kept.
    for (SGPVRMipmap& level : m_asMipmaps) level.address = nullptr;
    // A partial upload deletes the name it created, so failure leaves no GL texture.
    if (!ok && m_uName != 0) {
        glStateDeleteTexture(m_uName);
        m_uName = 0;
    }
    return ok;
}

SGTexturePVR* SGTexturePVR::create(const char* path) {
    auto* pvr = new SGTexturePVR();
    // Success hands the object to the autorelease pool. Failure releases it at once and returns
    // null.
    if (pvr->initWithContentsOfFile(path)) {
        pvr->autorelease();
        return pvr;
    }
    pvr->release();
    return nullptr;
}

bool SGTextureETC::initWithFile(const char* path) {
    // Forwards to loadTexture.
    return loadTexture(path);
}

bool SGTextureETC::loadTexture(const char* /*path*/) {
    return false;
}

}  // namespace sg2d
