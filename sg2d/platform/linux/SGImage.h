// The engine's in-memory bitmap: 8-bit RGBA rows, top to bottom, decoded from PNG, JPEG or WebP bytes
// (chosen by signature), copied from raw pixels, or rendered from text.
#pragma once

#include <string>

#include "SGObject.h"

namespace sg2d {

class SGImage : public SGObject {
public:
    enum ImageFormat {
        kImageFormatJpg = 0,
        kImageFormatPng = 1,
        kImageFormatTiff = 2,
        kImageFormatWebp = 3,
        kImageFormatRawData = 4,
        kImageFormatUnknown = 5,
    };

    // High nibble vertical (1 top, 2 bottom, 3 centre), low nibble horizontal (1 left, 2 right, 3 centre).
    enum ImageTextAlign {
        kAlignCenter = 0x33,
        kAlignTop = 0x13,
        kAlignTopRight = 0x12,
        kAlignRight = 0x32,
        kAlignBottomRight = 0x22,
        kAlignBottom = 0x23,
        kAlignBottomLeft = 0x21,
        kAlignLeft = 0x31,
        kAlignTopLeft = 0x11,
    };

    // Largest width or height, and largest pixel count, an image may have.
    static constexpr int kMaxDimension = 65535;
    static constexpr long long kMaxPixels = 1ll << 26;

    SGImage();
    ~SGImage() override;

    // Resolves the path through the file utilities and decodes the file.
    bool initWithImageFile(const char* path, ImageFormat imageType = kImageFormatPng);
    // The same without resolution (used by the texture loader thread).
    bool initWithFullPath(const char* fullPath, ImageFormat imageType = kImageFormatPng);
    // Encoded bytes (the format is taken from the signature; TIFF is refused), or for kImageFormatRawData
    // width x height RGBA pixels, which dataLen must cover.
    bool initWithImageData(void* data, int dataLen, ImageFormat fmt = kImageFormatUnknown, int width = 0,
                           int height = 0, int bitsPerComponent = 8);
    // White text, no shadow, no stroke.
    bool initWithString(const char* text, int width = 0, int height = 0, ImageTextAlign alignMask = kAlignCenter,
                        const char* fontName = nullptr, int size = 0);
    bool initWithStringShadowStroke(const char* text, int width, int height, ImageTextAlign alignMask,
                                    const char* fontName, int size, float textTintR = 1, float textTintG = 1,
                                    float textTintB = 1, bool shadow = false, float shadowOffsetX = 0,
                                    float shadowOffsetY = 0, float shadowOpacity = 0, float shadowBlur = 0,
                                    bool stroke = false, float strokeR = 1, float strokeG = 1, float strokeB = 1,
                                    float strokeSize = 1);

    unsigned char* getData() { return m_pData; }
    int getDataLen() const { return m_nWidth * m_nHeight * 4; }
    bool hasAlpha() const { return m_bHasAlpha; }
    bool isPremultipliedAlpha() const { return m_bPreMulti; }

    // PNG when the path contains ".png", else JPEG (quality 100); written atomically. False when the
    // image is empty or the file cannot be written.
    bool saveToFile(const char* filePath, bool isToRGB = true);

    virtual unsigned short getWidth() const { return m_nWidth; }
    virtual unsigned short getHeight() const { return m_nHeight; }
    virtual int getBitsPerComponent() const { return m_nBitsPerComponent; }

    // Why the last init or save failed (empty after a success).
    const std::string& getLastError() const { return m_lastError; }

private:
    bool fail(const std::string& why);
    void clear();
    bool adopt(unsigned char* rgba, int width, int height, bool premultiplied);
    bool initWithPngData(const unsigned char* data, int dataLen);
    bool initWithJpgData(const unsigned char* data, int dataLen);
    bool initWithWebpData(const unsigned char* data, int dataLen);

    unsigned short m_nWidth = 0;
    unsigned short m_nHeight = 0;
    int m_nBitsPerComponent = 0;
    unsigned char* m_pData = nullptr;  // new[]
    bool m_bHasAlpha = false;
    bool m_bPreMulti = false;
    std::string m_lastError;
};

}  // namespace sg2d
