/*
 * Converts runs of 8-bit pixels into packed texture formats by keeping the top bits of each
 * channel. Each function reads pixels entries of 4 bytes (3 for RGB input) and writes pixels
 * output values.
 */
#include "SGPixelConversion.h"

namespace sg2d {

void sgConvertRGBA8888ToRGB565(const std::uint8_t* rgba, std::size_t pixels, std::uint16_t* out) {
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
        // Keeps the top 5, 6 and 5 bits of red, green and blue: (255, 128, 0) packs to 31<<11 |
        // 32<<5 | 0 = 0xFC00; alpha is dropped.
        out[i] = static_cast<std::uint16_t>(((rgba[0] >> 3) << 11) | ((rgba[1] >> 2) << 5) | (rgba[2] >> 3));
    }
}

void sgConvertRGB888ToRGB565(const std::uint8_t* rgb, std::size_t pixels, std::uint16_t* out) {
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
        out[i] = static_cast<std::uint16_t>(((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3));
    }
}

void sgConvertRGBA8888ToRGBA4444(const std::uint8_t* rgba, std::size_t pixels, std::uint16_t* out) {
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
        // Keeps the top 4 bits of each channel with red highest: (255, 128, 0, 255) gives 0xF80F.
        out[i] = static_cast<std::uint16_t>(((rgba[0] >> 4) << 12) | ((rgba[1] >> 4) << 8) | ((rgba[2] >> 4) << 4) |
                                            (rgba[3] >> 4));
    }
}

void sgConvertRGBA8888ToRGB5A1(const std::uint8_t* rgba, std::size_t pixels, std::uint16_t* out) {
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
        // Alpha keeps only its top bit, so any alpha of 128 or more becomes 1.
        out[i] = static_cast<std::uint16_t>(((rgba[0] >> 3) << 11) | ((rgba[1] >> 3) << 6) | ((rgba[2] >> 3) << 1) |
                                            (rgba[3] >> 7));
    }
}

void sgConvertRGBA8888ToA8(const std::uint8_t* rgba, std::size_t pixels, std::uint8_t* out) {
    // Only the fourth byte of each pixel, its alpha, is kept.
    for (std::size_t i = 0; i < pixels; ++i) out[i] = rgba[i * 4 + 3];
}

void sgConvertRGBA8888ToRGB888(const std::uint8_t* rgba, std::size_t pixels, std::uint8_t* out) {
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4, out += 3) {
        out[0] = rgba[0];
        out[1] = rgba[1];
        out[2] = rgba[2];
    }
}

}  // namespace sg2d
