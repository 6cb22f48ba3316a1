// Writes PVR texture files (container versions 2 and 3) and their ".ccz" and ".gz" wrappings, for fixtures.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace sg2d::test::pvr {

using Bytes = std::vector<std::uint8_t>;

// Writes v least significant byte first into out[at] to out[at + 3]; those bytes must already
// exist, as nothing is appended. 52 becomes 0x34, 0, 0, 0.
inline void putLE32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = std::uint8_t(v >> (8 * i));
}
// Same as putLE32 but most significant byte first, as the CCZ header needs.
inline void putBE32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = std::uint8_t(v >> (8 * (3 - i)));
}

struct V2 {
    std::uint32_t width = 0, height = 0;
    std::uint32_t formatCode = 0x12;  // RGBA 8888
    std::uint32_t alphaMask = 0xFF;
    Bytes pixels;                     // every level, level 0 first
    long long dataLengthOverride = -1;  // a header that lies about its data
};

// Lays out a 52-byte header whose first field is its own size, 52, then appends pixels unchanged.
// No level count is written, so the data length at offset 20 decides how many levels a reader
// finds.
inline Bytes write(const V2& v) {
    Bytes out(52, 0);
    putLE32(out, 0, 52);
    putLE32(out, 4, v.height);
    putLE32(out, 8, v.width);
    putLE32(out, 16, v.formatCode);
    putLE32(out, 20, v.dataLengthOverride >= 0 ? std::uint32_t(v.dataLengthOverride) : std::uint32_t(v.pixels.size()));
    putLE32(out, 24, 32);
    putLE32(out, 40, v.alphaMask);
    std::memcpy(&out[44], "PVR!", 4);
    putLE32(out, 48, 1);
    out.insert(out.end(), v.pixels.begin(), v.pixels.end());
    return out;
}

// metadataLengthOverride changes only the header field; metadataLength still decides how many
// filler bytes are written.
struct V3 {
    std::uint32_t width = 0, height = 0;
    std::array<std::uint8_t, 8> key{'r', 'g', 'b', 'a', 8, 8, 8, 8};
    std::uint32_t flags = 0;
    std::uint32_t mipmaps = 1;
    std::uint32_t metadataLength = 0;
    long long metadataLengthOverride = -1;
    Bytes pixels;
};

// Height goes before width here (offsets 24 and 28), the reverse of the v2 order.
inline Bytes write(const V3& v) {
    Bytes out(52, 0);
    out[0] = 0x50;
    out[1] = 0x56;
    out[2] = 0x52;
    out[3] = 0x03;
    putLE32(out, 4, v.flags);
    std::memcpy(&out[8], v.key.data(), 8);
    putLE32(out, 24, v.height);
    putLE32(out, 28, v.width);
    putLE32(out, 32, 1);
    putLE32(out, 36, 1);
    putLE32(out, 40, 1);
    putLE32(out, 44, v.mipmaps);
    putLE32(out, 48, v.metadataLengthOverride >= 0 ? std::uint32_t(v.metadataLengthOverride) : v.metadataLength);
    // Filler of 0xAB, so the metadata is never mistaken for zeroed pixel data.
    out.insert(out.end(), v.metadataLength, 0xAB);
    out.insert(out.end(), v.pixels.begin(), v.pixels.end());
    return out;
}

// Levels of an RGBA image halving down to 1 x 1, level i filled with colours[i].
inline Bytes rgbaLevels(std::uint32_t width, std::uint32_t height, const std::vector<std::array<std::uint8_t, 4>>& colours) {
    Bytes out;
    std::uint32_t w = width, h = height;
    for (const auto& c : colours) {
        for (std::uint32_t i = 0; i < w * h; ++i) out.insert(out.end(), c.begin(), c.end());
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return out;
}

// "CCZ!" container: big-endian header, one zlib stream.
inline Bytes ccz(const Bytes& plain) {
    // compressBound gives the worst-case size, so one compress call always has room; out is then
    // trimmed to the real length.
    uLongf size = compressBound(uLong(plain.size()));
    Bytes out(16 + size, 0);
    if (compress(&out[16], &size, plain.data(), uLong(plain.size())) != Z_OK) throw std::runtime_error("compress");
    out.resize(16 + size);
    std::memcpy(&out[0], "CCZ!", 4);
    out[4] = 0;  // zlib
    out[5] = 0;
    out[6] = 0;  // version 2
    out[7] = 2;
    // Bytes 8 to 11 stay zero; bytes 12 to 15 hold the uncompressed size, big-endian.
    putBE32(out, 12, std::uint32_t(plain.size()));
    return out;
}

inline Bytes gzip(const Bytes& plain) {
    z_stream s{};
    // windowBits of 15 + 16 asks zlib for a gzip wrapper rather than a zlib one.
    if (deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    Bytes out(deflateBound(&s, uLong(plain.size())) + 32);
    s.next_in = const_cast<Bytef*>(plain.data());
    s.avail_in = uInt(plain.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    // A single Z_FINISH call is enough because out was sized from deflateBound; anything other
    // than Z_STREAM_END throws after the stream is freed.
    const int rc = deflate(&s, Z_FINISH);
    deflateEnd(&s);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(s.total_out);
    return out;
}

}  // namespace sg2d::test::pvr
