// Writers for the test fixtures of the file and image tests: PNG of every colour type (our own encoder
// over zlib), WebP, zip, gzip, CCZ and files on disk. Everything is made here, in the test.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

using Bytes = std::vector<unsigned char>;

struct PngSpec {
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colorType = 6;         // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    Bytes samples;             // packed rows without filter bytes, as the PNG stores them
    Bytes palette;             // RGB triples (colour type 3)
    Bytes trns;                // tRNS chunk body
    bool interlaced = false;   // Adam7 (samples given as the plain image; the writer reorders them)
};
Bytes writePng(const PngSpec& spec);

// Lossless WebP of RGBA pixels.
Bytes writeWebpLossless(const unsigned char* rgba, int width, int height);

// gzip member (deflate), zlib stream.
Bytes gzipBytes(const Bytes& data);
Bytes zlibBytes(const Bytes& data);

// A CCZ file: "CCZ!" or "CCZp" (scrambled with the current key), given version and stored length.
Bytes cczFile(const Bytes& data, const char signature[4], unsigned version, uint32_t storedLength);

// A zip archive of named entries (deflated, or stored when `stored`).
Bytes zipArchive(const std::vector<std::pair<std::string, Bytes>>& entries, bool stored = false);

Bytes pattern(size_t length, uint32_t seed);

// A fresh temporary folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes the file (making folders) and returns its full path.
    std::string write(const std::string& relative, const Bytes& data) const;
    std::string write(const std::string& relative, const std::string& text) const;

private:
    std::string path_;
};

Bytes readFile(const std::string& path);

}  // namespace fixtures
