// Conversions of 8-bit RGBA (or RGB) pixels into the packed formats textures are uploaded in. 16-bit results
// are native 16-bit words, as GL's packed types expect.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sg2d {

void sgConvertRGBA8888ToRGB565(const std::uint8_t* rgba, std::size_t pixels, std::uint16_t* out);
void sgConvertRGB888ToRGB565(const std::uint8_t* rgb, std::size_t pixels, std::uint16_t* out);
void sgConvertRGBA8888ToRGBA4444(const std::uint8_t* rgba, std::size_t pixels, std::uint16_t* out);
void sgConvertRGBA8888ToRGB5A1(const std::uint8_t* rgba, std::size_t pixels, std::uint16_t* out);
void sgConvertRGBA8888ToA8(const std::uint8_t* rgba, std::size_t pixels, std::uint8_t* out);
void sgConvertRGBA8888ToRGB888(const std::uint8_t* rgba, std::size_t pixels, std::uint8_t* out);

}  // namespace sg2d
