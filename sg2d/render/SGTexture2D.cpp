/*
 * Carries out SGTexture2D's work. A format table, indexed by the TexturePixelFormat value, gives
 * each format's name, its upload and reported bit counts, and its GL format and type. initWithData
 * sets the unpack alignment from the row size, creates the GL texture, uploads it and records the
 * sizes and the content-to-allocation ratios (max S and T); the draw methods turn these into one
 * four-vertex strip through drawQuad. Filter and wrap changes are also passed to ReloadableTexture
 * so they can be applied again. The default alpha format and the PVR premultiplied flag are
 * file-level statics shared by every texture.
 */
#include "SGTexture2D.h"

#include <cstdio>

#include "SGDirector.h"
#include "SGGLProgram.h"
#include "SGGLStateCache.h"
#include "SGPixelConversion.h"
#include "SGReloadableTexture.h"
#include "SGShaderCache.h"
#include "SGTexturePVR.h"

namespace sg2d {

namespace {

// Process-wide, read and written only through the static accessors below.
TexturePixelFormat s_defaultAlphaPixelFormat = kTexturePixelFormat_Default;
bool s_PVRHaveAlphaPremultiplied = false;

// unpackBits sizes the rows for the unpack alignment, and reportedBits is what
// bitsPerPixelOfFormat returns; a format of 0 means initWithData does no glTexImage2D call.
struct FormatInfo {
    const char* name;
    int unpackBits;
    int reportedBits;
    GLenum format;
    GLenum type;
};

// Rows must stay in enum order 0 to 9, because formatInfo indexes by the enum value; Default
// shares row 0 with RGBA8888.
const FormatInfo kFormats[] = {
    {"RGBA8888", 32, 32, GL_RGBA, GL_UNSIGNED_BYTE},
    {"RGB888", 24, 32, GL_RGB, GL_UNSIGNED_BYTE},
    {"RGB565", 16, 16, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {"A8", 8, 8, GL_ALPHA, GL_UNSIGNED_BYTE},
    {"I8", 8, 8, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {"AI88", 16, 16, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    {"RGBA4444", 16, 16, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {"RGB5A1", 16, 16, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {"PVRTC4", 4, 4, 0, 0},
    {"PVRTC2", 2, 2, 0, 0},
};

// Values outside the table give null, which the callers turn into -1, no name, or no upload.
const FormatInfo* formatInfo(TexturePixelFormat format) {
    const int index = static_cast<int>(format);
    if (index < 0 || index >= static_cast<int>(sizeof kFormats / sizeof kFormats[0])) return nullptr;
    return &kFormats[index];
}

}  // namespace

// Tests byte bits 3 to 5 of the row size. Example: 10 RGBA8888 pixels are 320 bits (0x140), which
// clears 0x38, so 8; 3 RGB565 pixels are 48 bits (0x30), which clears only 0x08, so 2 (6 bytes); 3
// RGB888 pixels are 72 bits, which is 9 bytes, so 1.
GLint sgUnpackAlignmentForRowBits(std::uint64_t bitsPerRow) {
    if ((bitsPerRow & 0x38) == 0) return 8;
    if ((bitsPerRow & 0x18) == 0) return 4;
    if ((bitsPerRow & 0x08) == 0) return 2;
    return 1;
}

std::vector<std::uint8_t> sgConvertImagePixels(const std::uint8_t* pixels, bool hasAlpha, std::size_t count,
                                               TexturePixelFormat format) {
    std::vector<std::uint8_t> out;
    // Sizes the output at two bytes a pixel and hands it out as 16-bit words, for the three packed
    // 16-bit formats.
    auto words = [&out, count]() {
        out.resize(count * 2);
        return reinterpret_cast<std::uint16_t*>(out.data());
    };
    // Only RGB565 converts from both RGB and RGBA; the other cases convert only from RGBA. Any
    // other case returns the empty vector, so the caller uploads the source as it is.
    switch (format) {
        case kTexturePixelFormat_RGB565:
            if (hasAlpha) {
                sgConvertRGBA8888ToRGB565(pixels, count, words());
            } else {
                sgConvertRGB888ToRGB565(pixels, count, words());
            }
            break;
        case kTexturePixelFormat_RGBA4444:
            if (hasAlpha) sgConvertRGBA8888ToRGBA4444(pixels, count, words());
            break;
        case kTexturePixelFormat_RGB5A1:
            if (hasAlpha) sgConvertRGBA8888ToRGB5A1(pixels, count, words());
            break;
        case kTexturePixelFormat_A8:
            if (hasAlpha) {
                out.resize(count);
                sgConvertRGBA8888ToA8(pixels, count, out.data());
            }
            break;
        case kTexturePixelFormat_RGB888:
            if (hasAlpha) {
                out.resize(count * 3);
                sgConvertRGBA8888ToRGB888(pixels, count, out.data());
            }
            break;
        default:
            break;
    }
    return out;
}

// Unregisters from ReloadableTexture first, then drops the program, and deletes the GL name only
// if one was generated.
SGTexture2D::~SGTexture2D() {
    ReloadableTexture::removeTexture(this);
    SG_SAFE_RELEASE(m_pShaderProgram);
    if (m_uName != 0) glStateDeleteTexture(m_uName);
}

SGSize SGTexture2D::getContentSize() {
    float scale = 1.f;
    if (SGDirector::hasSharedDirector()) scale = SGDirector::sharedDirector()->getContentScaleFactor();
    // The negated test also catches NaN, not only zero and negatives. Example: 128 x 64 content
    // pixels at scale 2 give 64 x 32 points.
    if (!(scale > 0.f)) scale = 1.f;
    return SGSize(m_tContentSize.width / scale, m_tContentSize.height / scale);
}

void SGTexture2D::setShaderProgram(SGGLProgram* program) {
    // Retaining before releasing keeps a program alive when the same one is set again.
    SG_SAFE_RETAIN(program);
    SG_SAFE_RELEASE(m_pShaderProgram);
    m_pShaderProgram = program;
}

bool SGTexture2D::initWithData(const void* data, TexturePixelFormat pixelFormat, unsigned int pixelsWide,
                               unsigned int pixelsHigh, const SGSize& contentSize) {
    const FormatInfo* info = formatInfo(pixelFormat);
    // An unknown format gives 0 bits, which means an alignment of 8 and, with info null, no
    // upload.
    const std::uint64_t bitsPerRow =
        static_cast<std::uint64_t>(info != nullptr ? info->unpackBits : 0) * static_cast<std::uint64_t>(pixelsWide);
    glPixelStorei(GL_UNPACK_ALIGNMENT, sgUnpackAlignmentForRowBits(bitsPerRow));

    // A reload re-runs the init on a live texture: its old GL object goes first.
    if (m_uName != 0) glStateDeleteTexture(m_uName);
    // Cleared so glGenTextures writes into a zeroed name.
    m_uName = 0;
    glGenTextures(1, &m_uName);
    glStateBindTexture2D(m_uName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // PVRTC rows have format 0, so they get a bound texture object with no storage here. The
    // internal format is passed equal to the format, as GL ES 2.0 expects.
    if (info != nullptr && info->format != 0) {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info->format), static_cast<GLsizei>(pixelsWide),
                     static_cast<GLsizei>(pixelsHigh), 0, info->format, info->type, data);
    }

    m_tContentSize = contentSize;
    m_uPixelsWide = pixelsWide;
    m_uPixelsHigh = pixelsHigh;
    m_ePixelFormat = pixelFormat;
    // Example: content 100 pixels wide in a 128-pixel allocation gives maxS 0.78125; a zero
    // dimension gives 0 instead of dividing by zero.
    m_fMaxS = pixelsWide != 0 ? contentSize.width / static_cast<float>(pixelsWide) : 0.f;
    m_fMaxT = pixelsHigh != 0 ? contentSize.height / static_cast<float>(pixelsHigh) : 0.f;
    m_bHasPremultipliedAlpha = false;
    m_bHasMipmaps = false;
    // Every init by data resets the program to the position-texture shader, replacing any program
    // set before.
    setShaderProgram(SGShaderCache::sharedShaderCache()->programForKey(kShader_PositionTexture));
    return true;
}

bool SGTexture2D::initWithETCFile(const char* path) {
    SGTextureETC etc;
    if (!etc.initWithFile(path)) return false;
    m_uName = etc.getName();
    m_uPixelsWide = etc.getWidth();
    m_uPixelsHigh = etc.getHeight();
    // An ETC file's content fills its whole size, so the S and T limits are 1.
    m_fMaxS = 1.f;
    m_fMaxT = 1.f;
    m_tContentSize = SGSize(static_cast<float>(m_uPixelsWide), static_cast<float>(m_uPixelsHigh));
    m_bHasPremultipliedAlpha = true;
    return true;
}

void SGTexture2D::drawQuad(const GLfloat* vertices, const GLfloat* coordinates, bool withOwnProgram) {
    // Enables the position and texture-coordinate attributes, makes the own program current if
    // asked, binds, then draws.
    glStateEnableVertexAttribs(kVertexAttribFlag_Position | kVertexAttribFlag_TexCoords);
    if (withOwnProgram && m_pShaderProgram != nullptr) {
        m_pShaderProgram->use();
        m_pShaderProgram->setUniformsForBuiltins();
    }
    glStateBindTexture2D(m_uName);
    glVertexAttribPointer(kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Counts one draw call for each quad.
    ++sgDrawCallCount;
}

void SGTexture2D::drawAtPoint(const SGPoint& point) {
    // Vertex order is bottom-left, bottom-right, top-left, top-right, as a triangle strip needs. T
    // runs from maxT at the bottom to 0 at the top.
    const GLfloat coordinates[] = {0.f, m_fMaxT, m_fMaxS, m_fMaxT, 0.f, 0.f, m_fMaxS, 0.f};
    // pixelsWide times maxS gives back the content width in pixels: 128 times 0.78125 is 100.
    const GLfloat width = static_cast<GLfloat>(m_uPixelsWide) * m_fMaxS;
    const GLfloat height = static_cast<GLfloat>(m_uPixelsHigh) * m_fMaxT;
    const GLfloat vertices[] = {point.x,         point.y,          width + point.x, point.y,
                                point.x,         height + point.y, width + point.x, height + point.y};
    drawQuad(vertices, coordinates, true);
}

void SGTexture2D::drawInRect(const SGRect& rect) {
    const GLfloat coordinates[] = {0.f, m_fMaxT, m_fMaxS, m_fMaxT, 0.f, 0.f, m_fMaxS, 0.f};
    const float x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    // Same corner order as the texture coordinates, so the rectangle is stretched over the content
    // area.
    const GLfloat vertices[] = {x, y, x + w, y, x, y + h, x + w, y + h};
    drawQuad(vertices, coordinates, true);
}

void SGTexture2D::setTexParameters(const TextureParams& params) {
    glStateBindTexture2D(m_uName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(params.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(params.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(params.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(params.wrapT));
    // Recorded so ReloadableTexture can apply the same parameters when it rebuilds this texture.
    ReloadableTexture::setTexParameters(this, params);
}

void SGTexture2D::setTexParametersNoRecord(GLuint minFilter, GLuint magFilter) {
    glStateBindTexture2D(m_uName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    // Zero wrap modes keep the recorded ones.
    ReloadableTexture::setTexParameters(this, TextureParams{minFilter, magFilter, 0, 0});
}

void SGTexture2D::setAntiAliasTexParameters() {
    // The mipmap minifying filter is chosen only after generateMipmap has set the flag;
    // initWithData clears it again.
    setTexParametersNoRecord(m_bHasMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR, GL_LINEAR);
}

void SGTexture2D::setAliasTexParameters() {
    setTexParametersNoRecord(m_bHasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST, GL_NEAREST);
}

void SGTexture2D::generateMipmap() {
    glStateBindTexture2D(m_uName);
    // Covers only the levels of the image as uploaded now; a later initWithData clears the flag.
    glGenerateMipmap(GL_TEXTURE_2D);
    m_bHasMipmaps = true;
}

int SGTexture2D::bitsPerPixelOfFormat(TexturePixelFormat format) {
    const FormatInfo* info = formatInfo(format);
    // The reported figure, so RGB888 gives 32, while its upload figure is 24.
    return info != nullptr ? info->reportedBits : -1;
}

int SGTexture2D::unpackBitsPerPixelOfFormat(TexturePixelFormat format) {
    const FormatInfo* info = formatInfo(format);
    return info != nullptr ? info->unpackBits : -1;
}

const char* SGTexture2D::stringForFormat(TexturePixelFormat format) {
    const FormatInfo* info = formatInfo(format);
    return info != nullptr ? info->name : nullptr;
}

void SGTexture2D::setDefaultAlphaPixelFormat(TexturePixelFormat format) {
    s_defaultAlphaPixelFormat = format;
}

TexturePixelFormat SGTexture2D::defaultAlphaPixelFormat() {
    return s_defaultAlphaPixelFormat;
}

void SGTexture2D::setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied) {
    s_PVRHaveAlphaPremultiplied = haveAlphaPremultiplied;
}

bool SGTexture2D::PVRImagesHavePremultipliedAlpha() {
    return s_PVRHaveAlphaPremultiplied;
}

std::string SGTexture2D::description() const {
    char text[160];
    // snprintf cuts the text to fit the 160-byte buffer, so the result never runs past it.
    std::snprintf(text, sizeof text, "<SGTexture2D | Name = %u | Dimensions = %u x %u | Coordinates = (%.2f, %.2f)>",
                  m_uName, m_uPixelsWide, m_uPixelsHigh, static_cast<double>(m_fMaxS), static_cast<double>(m_fMaxT));
    return text;
}

}  // namespace sg2d
