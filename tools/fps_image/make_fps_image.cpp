// Draws the statistics glyphs (".", "/", "0"-"9", 12 x 32 pixels each, left to right from x = 0) into a
// 256 x 32 RGBA image, encodes it as PNG and writes it as a C++ source the engine embeds.
// Usage: make_fps_image OUTPUT.cpp [OUTPUT.png]
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The 12 glyph cells of 12 pixels cover x 0 to 143. The rest of the row stays transparent.
constexpr int kWidth = 256;
constexpr int kHeight = 32;
constexpr int kCell = 12;

struct Canvas {
    // Every pixel starts as transparent black (all four bytes 0), and fill turns a pixel opaque
    // white.
    std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(std::size_t(kWidth * kHeight * 4), 0);
    void fill(int x0, int y0, int x1, int y1) {  // inclusive box, y down
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                // Pixels outside the image are skipped, so a box may overhang the edge.
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
                std::uint8_t* p = &rgba[std::size_t((y * kWidth + x) * 4)];
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        }
    }
};

// Seven segments inside the cell: a top, b upper right, c lower right, d bottom, e lower left, f upper left,
// g middle.
void digit(Canvas& c, int cell, int value) {
    // The string for digit n lists its lit segments, so value must be 0 to 9.
    static const char* segments[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};
    // Strokes span columns 2 to 9 of the cell. For example, cell 2, which holds digit 0, covers x
    // 26 to 33, and each stroke is two pixels thick.
    const int x0 = cell * kCell + 2, x1 = cell * kCell + 9;
    const int top = 5, middle = 15, bottom = 25;
    for (const char* s = segments[value]; *s != 0; ++s) {
        switch (*s) {
            case 'a': c.fill(x0, top, x1, top + 1); break;
            case 'b': c.fill(x1 - 1, top, x1, middle); break;
            case 'c': c.fill(x1 - 1, middle, x1, bottom + 1); break;
            case 'd': c.fill(x0, bottom, x1, bottom + 1); break;
            case 'e': c.fill(x0, middle, x0 + 1, bottom + 1); break;
            case 'f': c.fill(x0, top, x0 + 1, middle); break;
            case 'g': c.fill(x0, middle, x1, middle + 1); break;
            default: break;
        }
    }
}

// A PNG chunk is a 4-byte big-endian data length, the 4-byte type, the data, then a big-endian
// CRC-32 over type and data. type must point to at least 4 characters.
void appendChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    const auto length = std::uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(length >> shift));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    const auto crc = std::uint32_t(crc32(0, body.data(), uInt(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(crc >> shift));
}

std::vector<std::uint8_t> encodePNG(const Canvas& canvas) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < kHeight; ++y) {
        // Each scanline starts with filter type 0, so the rows are stored unfiltered.
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), canvas.rgba.begin() + y * kWidth * 4, canvas.rgba.begin() + (y + 1) * kWidth * 4);
    }
    // compressBound gives the worst-case size. compress2 yields the zlib stream that IDAT holds,
    // and on failure the empty result makes main exit 1.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return {};
    packed.resize(packedSize);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width 256, height 32, bit depth 8, colour type 6 (RGBA), then compression, filter and
    // interlace set to 0.
    const std::vector<std::uint8_t> header = {0, 0, 1, 0, 0, 0, 0, 32, 8, 6, 0, 0, 0};  // 256 x 32, 8-bit RGBA
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp [OUTPUT.png]\n", argv[0]);
        return 2;
    }
    Canvas canvas;
    // The dot is a 4 x 4 box in cell 0.
    canvas.fill(4, 24, 7, 27);                                // "."
    for (int y = 4; y <= 27; ++y) {                           // "/"
        // The stroke slants from x = 21 at y = 4 to x = 13 at y = 27, since (27 - 4) * 8 / 23 = 8,
        // and stays inside cell 1 (x 12 to 23).
        const int x = kCell + 9 - (y - 4) * 8 / 23;
        canvas.fill(x - 1, y, x, y);
    }
    // Digit d goes in cell d + 2, after the dot and slash.
    for (int d = 0; d <= 9; ++d) digit(canvas, 2 + d, d);
    const std::vector<std::uint8_t> png = encodePNG(canvas);
    if (png.empty()) return 1;

    // Declaring each array extern before defining it gives the const definitions external linkage,
    // so the engine can link against them.
    std::string source =
        "// Generated at build time by tools/fps_image: the statistics glyphs as a PNG.\n"
        "namespace sg2d {\nextern const unsigned char kSGFPSImageData[];\nextern const unsigned int kSGFPSImageLength;\n"
        "const unsigned char kSGFPSImageData[] = {";
    for (std::size_t i = 0; i < png.size(); ++i) {
        // 16 bytes are written per line.
        if (i % 16 == 0) source += "\n   ";
        source += " " + std::to_string(int(png[i])) + ",";
    }
    source += "\n};\nconst unsigned int kSGFPSImageLength = " + std::to_string(png.size()) + ";\n}  // namespace sg2d\n";
    std::ofstream(argv[1], std::ios::binary | std::ios::trunc) << source;
    if (argc > 2) std::ofstream(argv[2], std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return 0;
}
