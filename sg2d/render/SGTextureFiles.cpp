// The parts of the texture classes that read files or decode images through the platform layer.
#include <algorithm>
#include <cctype>
#include <string>

#include "SGConfiguration.h"
#include "SGGLProgram.h"
#include "SGGLStateCache.h"
#include "SGFileUtils.h"
#include "SGImage.h"
#include "SGReloadableTexture.h"
#include "SGShaderCache.h"
#include "SGTexture2D.h"
#include "SGTexturePVR.h"
#include "SGZipUtils.h"
#include "sgLog.h"

namespace sg2d {

namespace {

// Gives an empty string for null. Each char goes through unsigned char because std::tolower on a
// negative char value is undefined. Used so extension checks ignore case.
std::string lowerCase(const char* text) {
    std::string out = text != nullptr ? text : "";
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The configuration reports 0 until GPU info has been gathered, so the first call gathers it and
// later calls read the stored value.
int maxTextureSize() {
    SGConfiguration* conf = SGConfiguration::sharedConfiguration();
    if (conf->getMaxTextureSize() == 0) conf->gatherGPUInfo();
    return conf->getMaxTextureSize();
}

}  // namespace

// The limit is clamped at 0, so a negative report refuses every image instead of wrapping to a
// huge unsigned limit. Example: a 4096 x 1024 image against a limit of 2048 fails on its width,
// and nothing is uploaded.
bool SGTexture2D::initWithImage(SGImage* image) {
    if (image == nullptr || image->getData() == nullptr) return false;
    const unsigned int width = image->getWidth();
    const unsigned int height = image->getHeight();
    const auto limit = static_cast<unsigned int>(std::max(maxTextureSize(), 0));
    if (width > limit || height > limit) {
        sgLog("image of %u x %u is larger than the GPU's %u x %u textures", width, height, limit, limit);
        return false;
    }
    return convertAndUploadImage(image, width, height);
}

// Without alpha, more than 7 bits per component picks RGB888 and fewer picks RGB565. With alpha,
// the class default alpha format is used, which ReloadableTexture::reload changes for the length
// of one reload. The pixel count is multiplied in size_t so 65536 x 65536 cannot wrap. An empty
// conversion result means the image's own bytes are uploaded unchanged. Once the size check has
// passed, this always reports success.
bool SGTexture2D::convertAndUploadImage(SGImage* image, unsigned int width, unsigned int height) {
    const bool hasAlpha = image->hasAlpha();
    TexturePixelFormat format;
    if (hasAlpha) {
        format = defaultAlphaPixelFormat();
    } else {
        format = image->getBitsPerComponent() > 7 ? kTexturePixelFormat_RGB888 : kTexturePixelFormat_RGB565;
    }
    const SGSize contentSize(static_cast<float>(width), static_cast<float>(height));
    const std::vector<std::uint8_t> converted =
        sgConvertImagePixels(image->getData(), hasAlpha, static_cast<std::size_t>(width) * height, format);
    initWithData(converted.empty() ? image->getData() : converted.data(), format, width, height, contentSize);
    m_bHasPremultipliedAlpha = image->isPremultipliedAlpha();
    return true;
}

// Zero dimensions are passed through to the image renderer with centred, top-aligned text.
bool SGTexture2D::initWithString(const char* text, const char* fontName, float fontSize) {
    return initWithStringAndDimensions(text, fontName, fontSize, SGSize(0, 0), kTextAlignmentCenter,
                                       kVerticalTextAlignmentTop);
}

// The font size is truncated, so 12.7 becomes 12. A null font name becomes empty, and the fill
// colour is white.
bool SGTexture2D::initWithStringAndDimensions(const char* text, const char* fontName, float fontSize,
                                              const SGSize& dimensions, TextAlignment hAlignment,
                                              VerticalTextAlignment vAlignment) {
    FontDefinition definition;
    definition.m_fontName = fontName != nullptr ? fontName : "";
    definition.m_fontSize = static_cast<int>(fontSize);
    definition.m_alignment = hAlignment;
    definition.m_vertAlignment = vAlignment;
    definition.m_dimensions = dimensions;
    definition.m_fontFillColor = Color3B(255, 255, 255);
    return initWithStringFontDefinition(text, definition);
}

// Registers with ReloadableTexture before any check, so the texture can be rebuilt by reload.
bool SGTexture2D::initWithStringFontDefinition(const char* text, const FontDefinition& definition) {
    ReloadableTexture::addStringTexture(this, text, definition.m_dimensions, definition.m_alignment,
                                        definition.m_vertAlignment, definition.m_fontName.c_str(),
                                        static_cast<float>(definition.m_fontSize));
    int vertical;
    switch (definition.m_vertAlignment) {
        case kVerticalTextAlignmentTop: vertical = 0x10; break;
        case kVerticalTextAlignmentCenter: vertical = 0x30; break;
        case kVerticalTextAlignmentBottom: vertical = 0x20; break;
        default: return false;
    }
    int horizontal;
    switch (definition.m_alignment) {
        case kTextAlignmentLeft: horizontal = 0x01; break;
        case kTextAlignmentCenter: horizontal = 0x03; break;
        default: horizontal = 0x02; break;
    }
    // The two codes are ORed. Centre and centre give 0x33, and top and left give 0x11. An unknown
    // vertical alignment has already returned false.
    const auto align = static_cast<SGImage::ImageTextAlign>(vertical | horizontal);

    const FontShadow& shadow = definition.m_shadow;
    const bool shadowOn = shadow.m_shadowEnabled;
    const FontStroke& stroke = definition.m_stroke;
    const bool strokeOn = stroke.m_strokeEnabled;
    // Colour channels are scaled from 0..255 to 0..1, so 255 becomes 1.0. Shadow and stroke values
    // are passed as zero when their feature is off.
    auto* image = new SGImage();
    const bool rendered = image->initWithStringShadowStroke(
        text, static_cast<int>(definition.m_dimensions.width), static_cast<int>(definition.m_dimensions.height),
        align, definition.m_fontName.c_str(), definition.m_fontSize, definition.m_fontFillColor.r / 255.f,
        definition.m_fontFillColor.g / 255.f, definition.m_fontFillColor.b / 255.f, shadowOn,
        shadowOn ? shadow.m_shadowOffset.width : 0.f, shadowOn ? shadow.m_shadowOffset.height : 0.f,
        shadowOn ? shadow.m_shadowOpacity : 0.f, shadowOn ? shadow.m_shadowBlur : 0.f, strokeOn,
        strokeOn ? stroke.m_strokeColor.r / 255.f : 0.f, strokeOn ? stroke.m_strokeColor.g / 255.f : 0.f,
        strokeOn ? stroke.m_strokeColor.b / 255.f : 0.f, strokeOn ? stroke.m_strokeSize : 0.f);
    const bool ok = rendered && initWithImage(image);
    // The texture has been uploaded from the image by now, so the image is released whether
    // rendering succeeded or not.
    image->release();
    return ok;
}

// On success the texture takes over the PVR object's GL name. Retain-name keeps the PVR object's
// release from deleting it. The old name is deleted unless it is the same one. S and T reach 1
// because the level-0 texture has exactly the file's size.
bool SGTexture2D::initWithPVRFile(const char* path) {
    auto* pvr = new SGTexturePVR();
    const bool ok = pvr->initWithContentsOfFile(path);
    if (ok) {
        pvr->setRetainName(true);
        if (m_uName != 0 && m_uName != pvr->getName()) glStateDeleteTexture(m_uName);
        m_uName = pvr->getName();
        m_uPixelsWide = pvr->getWidth();
        m_uPixelsHigh = pvr->getHeight();
        m_fMaxS = 1.f;
        m_fMaxT = 1.f;
        m_tContentSize = SGSize(static_cast<float>(m_uPixelsWide), static_cast<float>(m_uPixelsHigh));
        m_bHasPremultipliedAlpha = PVRImagesHavePremultipliedAlpha();
        m_ePixelFormat = pvr->getFormat();
        m_bHasMipmaps = pvr->getNumberOfMipmaps() > 1;
        // Drawn on its own like any other texture.
        setShaderProgram(SGShaderCache::sharedShaderCache()->programForKey(kShader_PositionTexture));
    }
    pvr->release();
    return ok;
}

// Resets first so a failed read leaves an empty object. Extensions match anywhere in the
// lowercased path, and ".ccz" is tested before ".gz". A length below zero or a null buffer means
// the read failed. SGFreeBuffer frees the bytes on every return.
bool SGTexturePVR::initWithContentsOfFile(const char* path) {
    resetState();
    if (path == nullptr) return false;
    const std::string lower = lowerCase(path);
    unsigned char* raw = nullptr;
    long long length = -1;
    if (lower.find(".ccz") != std::string::npos) {
        length = sgInflateCCZFile(path, &raw);
    } else if (lower.find(".gz") != std::string::npos) {
        length = sgInflateGZipFile(path, &raw);
    } else {
        unsigned long size = 0;
        raw = SGFileUtils::sharedFileUtils()->getFileData(path, "rb", &size);
        length = raw != nullptr ? static_cast<long long>(size) : -1;
    }
    SGFreeBuffer bytes(raw);
    if (length < 0 || raw == nullptr) {
        sgLog("PVR: cannot read %s", path);
        return false;
    }
    return initWithData(raw, static_cast<std::size_t>(length));
}

void ReloadableTexture::reload() {
    switch (kind) {
        case kKindImageFile: {
            // The recorded pixel format becomes the default alpha format only while this texture
            // is rebuilt. It is restored afterwards so later textures keep the caller's default.
            const TexturePixelFormat saved = SGTexture2D::defaultAlphaPixelFormat();
            SGTexture2D::setDefaultAlphaPixelFormat(pixelFormat);
            if (lowerCase(fileName.c_str()).find(".pvr") != std::string::npos) {
                texture->initWithPVRFile(fileName.c_str());
            } else {
                unsigned long size = 0;
                SGFreeBuffer bytes(SGFileUtils::sharedFileUtils()->getFileData(fileName.c_str(), "rb", &size));
                auto* decoded = new SGImage();
                // The size must fit an int before it is passed to the decoder. A zero-length or
                // unreadable file leaves the texture unchanged.
                if (bytes && size > 0 && size <= 0x7FFFFFFFul &&
                    decoded->initWithImageData(bytes.get(), static_cast<int>(size),
                                               static_cast<SGImage::ImageFormat>(imageFormat), 0, 0, 8)) {
                    texture->initWithImage(decoded);
                }
                decoded->release();
            }
            SGTexture2D::setDefaultAlphaPixelFormat(saved);
            break;
        }
        case kKindData:
            texture->initWithData(data.empty() ? nullptr : data.data(), pixelFormat,
                                  static_cast<unsigned int>(contentSize.width),
                                  static_cast<unsigned int>(contentSize.height), contentSize);
            break;
        case kKindString:
            texture->initWithStringAndDimensions(text.c_str(), fontName.c_str(), fontSize, dimensions, alignment,
                                                 vAlignment);
            break;
        case kKindImage:
            texture->initWithImage(static_cast<SGImage*>(image));
            break;
        default:
            break;
    }
}

namespace {

// The whole file as text; false when it cannot be read.
bool readShaderSource(const char* name, std::string* text) {
    // The name is resolved to a full path first. The text is assigned with its explicit size, so
    // the buffer needs no terminator.
    if (name == nullptr) return false;
    SGFileUtils* files = SGFileUtils::sharedFileUtils();
    const std::string path = files->fullPathForFilename(name);
    unsigned long size = 0;
    SGFreeBuffer bytes(files->getFileData(path.c_str(), "rb", &size));
    if (!bytes) {
        sgLog("shader source %s cannot be read", name);
        return false;
    }
    text->assign(reinterpret_cast<const char*>(bytes.get()), size);
    return true;
}

}  // namespace

bool SGGLProgram::initWithVertexShaderFilename(const char* vShaderFilename, const char* fShaderFilename) {
    // A source that cannot be read fails the init: an empty stage would only fail later, less clearly.
    std::string vertex, fragment;
    // The fragment file is read only when the vertex file was read.
    if (!readShaderSource(vShaderFilename, &vertex) || !readShaderSource(fShaderFilename, &fragment)) return false;
    return initWithVertexShaderByteArray(vertex.c_str(), fragment.c_str());
}

}  // namespace sg2d
