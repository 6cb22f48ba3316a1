/*
 * Builds test inputs in memory: a small PNG encoder, plus thin wrappers over libwebp, zlib and
 * minizip for WebP, gzip, zlib, CCZ and zip data. The PNG encoder lays out packed sample rows,
 * optionally reordered into Adam7 passes, and puts a zero filter byte before each row. It then
 * wraps the rows in length-prefixed, CRC-checked chunks. PNG IDAT bodies and CCZ payloads both go
 * through the same deflate helper. The zip writer goes through a temporary file because minizip
 * writes to a path. TempDir owns a scratch folder for files that tests read back from disk, and
 * pattern gives seeded, compressible filler bytes.
 */
#include "fixture_writers.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <webp/encode.h>
#include <zip.h>
#include <zlib.h>

#include "SGZipUtils.h"

namespace fixtures {

namespace {

// Appends v big-endian, the byte order of PNG fields and the CCZ header; for example 13 becomes 00
// 00 00 0D.
void put32(Bytes& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

// The length counts only the body, while the CRC covers the type and the body but not the length,
// so type and body are joined into `typed` first and checksummed together.
void chunk(Bytes& out, const char type[4], const Bytes& body) {
    put32(out, static_cast<uint32_t>(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// Samples per pixel for a PNG colour type; colour type 6 and any value not listed give 4.
int channels(int colorType) {
    switch (colorType) {
        case 0: case 3: return 1;
        case 2: return 3;
        case 4: return 2;
        default: return 4;
    }
}

// Bits of one pixel, and a reader of pixel x of a packed row (as a byte string of its bits).
size_t rowBytes(int width, int bits) {
    // Rounds up to whole bytes, e.g. 9 pixels at 1 bit give (9 + 7) / 8 = 2 bytes.
    return (static_cast<size_t>(width) * bits + 7) / 8;
}

// At 8 bits or more, whole bytes are copied (two per sample at 16 bits); below 8, pixels are
// packed most significant bits first, e.g. bits 2, x 1 of 0b00011011 shifts right by 8 - 2 - 2 = 4
// and masks with 3, giving 1.
Bytes pixelBits(const Bytes& row, int x, int bits) {
    Bytes out;
    if (bits >= 8) {
        out.assign(row.begin() + x * (bits / 8), row.begin() + (x + 1) * (bits / 8));
    } else {
        const int bit = x * bits;
        const unsigned v = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

// Sub-byte pixels are ORed in, so the row must start zeroed, as appendPass makes it.
void setPixelBits(Bytes& row, int x, int bits, const Bytes& v) {
    if (bits >= 8) {
        std::copy(v.begin(), v.end(), row.begin() + x * (bits / 8));
    } else {
        const int bit = x * bits;
        row[bit / 8] |= static_cast<unsigned char>(v[0] << (8 - bits - bit % 8));
    }
}

}  // namespace

Bytes writePng(const PngSpec& spec) {
    const int bits = spec.bitDepth * channels(spec.colorType);
    const size_t rb = rowBytes(spec.width, bits);
    Bytes raw;
    // pw and ph are the pixel counts of the pass. A pass with no pixels adds no rows and no filter
    // bytes; e.g. width 3 with x0 4 gives (3 - 4 + 7) / 8 = 0.
    auto appendPass = [&](int x0, int y0, int dx, int dy) {
        const int pw = (spec.width - x0 + dx - 1) / dx;
        const int ph = (spec.height - y0 + dy - 1) / dy;
        if (pw <= 0 || ph <= 0) return;
        for (int y = y0; y < spec.height; y += dy) {
            // Row y is sliced out at y * rb, so samples must hold height * rb bytes.
            Bytes src(spec.samples.begin() + static_cast<long>(y * rb), spec.samples.begin() + static_cast<long>((y + 1) * rb));
            Bytes row(rowBytes(pw, bits), 0);
            int i = 0;
            for (int x = x0; x < spec.width; x += dx) setPixelBits(row, i++, bits, pixelBits(src, x, bits));
            raw.push_back(0);  // filter: none
            raw.insert(raw.end(), row.begin(), row.end());
        }
    };
    if (spec.interlaced) {
        // The seven Adam7 passes as origin x, origin y, step x, step y, in the order a decoder
        // expects them.
        appendPass(0, 0, 8, 8);
        appendPass(4, 0, 8, 8);
        appendPass(0, 4, 4, 8);
        appendPass(2, 0, 4, 4);
        appendPass(0, 2, 2, 4);
        appendPass(1, 0, 2, 2);
        appendPass(0, 1, 1, 2);
    } else {
        // A single pass with step 1 copies every row unchanged.
        appendPass(0, 0, 1, 1);
    }
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    put32(ihdr, static_cast<uint32_t>(spec.width));
    put32(ihdr, static_cast<uint32_t>(spec.height));
    ihdr.push_back(static_cast<unsigned char>(spec.bitDepth));
    ihdr.push_back(static_cast<unsigned char>(spec.colorType));
    // Compression method and filter method are both 0.
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(spec.interlaced ? 1 : 0);
    chunk(out, "IHDR", ihdr);
    // Chunk order is IHDR, PLTE, tRNS, IDAT, IEND; PLTE and tRNS are written only when the spec
    // gives them.
    if (!spec.palette.empty()) chunk(out, "PLTE", spec.palette);
    if (!spec.trns.empty()) chunk(out, "tRNS", spec.trns);
    chunk(out, "IDAT", zlibBytes(raw));
    chunk(out, "IEND", {});
    return out;
}

Bytes writeWebpLossless(const unsigned char* rgba, int width, int height) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) throw std::runtime_error("WebP init");
    config.lossless = 1;
    config.exact = 1;  // keep the colour under zero alpha
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    // Input rows are tightly packed RGBA, so the stride is width * 4.
    const bool ok = WebPPictureImportRGBA(&picture, rgba, width * 4) && WebPEncode(&config, &picture);
    // The picture is freed and the output copied and cleared before the failure check, so the
    // throw leaks neither.
    WebPPictureFree(&picture);
    Bytes result(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    if (!ok) throw std::runtime_error("WebP encoding failed");
    return result;
}

// Compresses at level 9. Per the zlib docs, windowBits 15 gives a zlib header and 15 + 16 gives a
// gzip wrapper.
static Bytes deflateWith(const Bytes& data, int windowBits) {
    z_stream s{};
    if (deflateInit2(&s, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    // The output buffer is deflateBound plus a margin, so one Z_FINISH call must finish the
    // stream; any other result throws.
    Bytes out(deflateBound(&s, data.size()) + 32);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    // Trims the buffer to the bytes actually produced.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

Bytes gzipBytes(const Bytes& data) {
    return deflateWith(data, 15 + 16);
}

Bytes zlibBytes(const Bytes& data) {
    return deflateWith(data, 15);
}

// The header is the signature, two zero compression bytes, the version big-endian in two bytes,
// four zero bytes and storedLength, then the zlib stream. storedLength is taken apart from
// data.size(), so a test can declare a wrong length.
Bytes cczFile(const Bytes& data, const char signature[4], unsigned version, uint32_t storedLength) {
    Bytes out(signature, signature + 4);
    out.push_back(0);  // compression: zlib
    out.push_back(0);
    out.push_back(static_cast<unsigned char>(version >> 8));
    out.push_back(static_cast<unsigned char>(version));
    put32(out, 0);
    put32(out, storedLength);
    Bytes z = zlibBytes(data);
    out.insert(out.end(), z.begin(), z.end());
    // The scramble runs last, over the whole finished buffer with its header.
    if (std::memcmp(signature, "CCZp", 4) == 0) sg2d::sgScrambleCCZWords(out.data(), out.size());
    return out;
}

Bytes zipArchive(const std::vector<std::pair<std::string, Bytes>>& entries, bool stored) {
    char name[] = "/tmp/sgzipXXXXXX";
    // mkstemp creates the file. It is closed again because minizip reopens it by name, and
    // APPEND_STATUS_CREATE writes a new archive over it.
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp");
    close(fd);
    zipFile zf = zipOpen64(name, APPEND_STATUS_CREATE);
    if (!zf) throw std::runtime_error("zipOpen64");
    for (const auto& [entry, bytes] : entries) {
        zip_fileinfo info{};
        // Stored entries use method 0 and level 0. The zero-filled zip_fileinfo gives each entry
        // no time or attributes.
        if (zipOpenNewFileInZip64(zf, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                                  stored ? 0 : Z_DEFAULT_COMPRESSION, 0) != ZIP_OK ||
            zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK ||
            zipCloseFileInZip(zf) != ZIP_OK) {
            throw std::runtime_error("zip entry");
        }
    }
    zipClose(zf, nullptr);
    // The archive is read back into memory and the temporary file deleted.
    Bytes out = readFile(name);
    std::remove(name);
    return out;
}

Bytes pattern(size_t length, uint32_t seed) {
    Bytes out(length);
    // The + 1 makes seed 0 start from state 1 rather than 0.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Mostly small values, so the data compresses but is not trivial.
        out[i] = static_cast<unsigned char>((x & 0x0F) + (i % 7));
    }
    return out;
}

// mkdtemp fills in the XXXXXX of name in place, so path_ takes the created folder's name.
TempDir::TempDir() {
    char name[] = "/tmp/sgfilesXXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
    path_ = name;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& relative, const Bytes& data) const {
    const std::filesystem::path full = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream f(full, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Checked after the write, so a failed open and a failed write both throw.
    if (!f) throw std::runtime_error("write " + full.string());
    return full.string();
}

std::string TempDir::write(const std::string& relative, const std::string& text) const {
    return write(relative, Bytes(text.begin(), text.end()));
}

Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened yields an empty result rather than an error.
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace fixtures
