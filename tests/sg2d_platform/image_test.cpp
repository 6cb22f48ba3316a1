// Image decoding (PNG of every colour type, JPEG, WebP), raw pixels and saving.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include <zlib.h>
#include <string>
#include <vector>

#include "SGFileUtils.h"
#include "SGImage.h"
#include "fixture_writers.h"

using namespace sg2d;
using fixtures::Bytes;

namespace {

fixtures::PngSpec spec(int w, int h, int depth, int type, Bytes samples) {
    fixtures::PngSpec s;
    s.width = w;
    s.height = h;
    s.bitDepth = depth;
    s.colorType = type;
    s.samples = std::move(samples);
    return s;
}

// Rounded c * a / 255; e.g. premul(255, 128) = (32640 + 127) / 255 = 128 and premul(200, 51) =
// 10327 / 255 = 40.
unsigned char premul(unsigned c, unsigned a) {
    return static_cast<unsigned char>((c * a + 127) / 255);
}

// Decodes a copy of the file and expects 8-bit RGBA with alpha whatever the source type. The
// optional outputs are written only on success; a failed decode adds a test failure and returns
// empty bytes.
Bytes decode(const Bytes& file, bool* premultiplied = nullptr, int* w = nullptr, int* h = nullptr) {
    SGImage img;
    Bytes copy = file;
    if (!img.initWithImageData(copy.data(), static_cast<int>(copy.size()))) {
        ADD_FAILURE() << img.getLastError();
        return {};
    }
    EXPECT_EQ(img.getBitsPerComponent(), 8);
    EXPECT_TRUE(img.hasAlpha());
    if (premultiplied) *premultiplied = img.isPremultipliedAlpha();
    if (w) *w = img.getWidth();
    if (h) *h = img.getHeight();
    return Bytes(img.getData(), img.getData() + img.getDataLen());
}

// One PNG decode case: the spec written, the RGBA bytes expected back and the expected
// premultiplied flag.
struct PngCase {
    const char* name;
    fixtures::PngSpec spec;
    Bytes expected;  // RGBA as SGImage holds it
    bool premultiplied;
};

TEST(ImageDecode, PngOfEveryColourTypeGivesExpectedRgba) {
    using fixtures::PngSpec;
    std::vector<PngCase> cases;
    // RGBA 2x2 with partial alpha: colours premultiplied.
    cases.push_back({"rgba8", spec(2, 2, 8, 6, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 200, 100, 50, 51}),
                     {255, 0, 0, 255, 0, premul(255, 128), 0, 128, 0, 0, 0, 0, premul(200, 51), premul(100, 51),
                      premul(50, 51), 51},
                     true});
    // Colour types without alpha gain alpha 255, and grey is copied into R, G and B.
    cases.push_back({"rgb8", spec(2, 1, 8, 2, {10, 20, 30, 40, 50, 60}), {10, 20, 30, 255, 40, 50, 60, 255}, false});
    cases.push_back({"grey8", spec(2, 1, 8, 0, {7, 250}), {7, 7, 7, 255, 250, 250, 250, 255}, false});
    // 1-bit grey: 0 and 1 expand to 0 and 255.
    cases.push_back({"grey1", spec(3, 1, 1, 0, {0b10100000}), {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255},
                     false});
    // 4-bit grey: 0xA scales to 0xAA.
    cases.push_back({"grey4", spec(2, 1, 4, 0, {0xA3}), {0xAA, 0xAA, 0xAA, 255, 0x33, 0x33, 0x33, 255}, false});
    // Alpha 255 leaves grey 100 as it is; alpha 0 zeroes grey 200 under premultiplication.
    cases.push_back({"grey-alpha8", spec(2, 1, 8, 4, {100, 255, 200, 0}), {100, 100, 100, 255, 0, 0, 0, 0}, true});
    // Palette with tRNS: entry 1 half transparent, entry 2 has no alpha entry (opaque).
    {
        // tRNS has two entries for three palette entries, so entry 2 stays opaque.
        PngSpec s = spec(3, 1, 8, 3, {0, 1, 2});
        s.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
        s.trns = {255, 100};
        cases.push_back({"palette8+tRNS", s,
                         {255, 0, 0, 255, 0, premul(255, 100), 0, 100, 0, 0, 255, 255}, true});
    }
    {
        // Indices 0, 1, 2, 3 are read from the byte most significant bits first, one palette entry
        // each.
        PngSpec s = spec(4, 1, 2, 3, {0b00011011});
        s.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        cases.push_back({"palette2", s, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}, false});
    }
    // 16-bit RGB with tRNS naming one colour as transparent; 16-bit samples scale to 8 bits.
    {
        // The first pixel 0x1234, 0x5678, 0x9ABC keeps its high bytes 0x12, 0x56, 0x9A. The second
        // exactly matches the tRNS colour 0xFFFF, 0x0000, 0x8080, so all four channels become 0.
        PngSpec s = spec(2, 1, 16, 2, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80});
        s.trns = {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80};
        cases.push_back({"rgb16+tRNS", s, {0x12, 0x56, 0x9A, 255, 0, 0, 0, 0}, true});
    }
    {
        // The 16-bit alpha 0x8000 becomes 0x80, and green 0x80 premultiplies to premul(128, 128) =
        // 16511 / 255 = 64.
        PngSpec s = spec(1, 1, 16, 6, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00});
        cases.push_back({"rgba16", s, {premul(255, 0x80), premul(0x80, 0x80), 0, 0x80}, true});
    }
    // Grey with tRNS: grey value 5 is transparent.
    {
        PngSpec s = spec(2, 1, 8, 0, {5, 6});
        // Grey tRNS is one 16-bit value, here 5.
        s.trns = {0, 5};
        cases.push_back({"grey8+tRNS", s, {0, 0, 0, 0, 6, 6, 6, 255}, true});
    }
    // Interlaced 3x3 RGB: every pixel lands in place.
    {
        // Each pixel has distinct values i * 20 and i, so a pixel placed in the wrong pass or
        // position would change the output.
        PngSpec s = spec(3, 3, 8, 2, {});
        Bytes expected;
        for (int i = 0; i < 9; ++i) {
            s.samples.insert(s.samples.end(), {static_cast<unsigned char>(i * 20), static_cast<unsigned char>(i), 9});
            expected.insert(expected.end(), {static_cast<unsigned char>(i * 20), static_cast<unsigned char>(i), 9, 255});
        }
        s.interlaced = true;
        cases.push_back({"rgb8 interlaced", s, expected, false});
    }
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        // pm starts opposite to the expected value, so the check fails if decode never writes it.
        bool pm = !c.premultiplied;
        int w = 0, h = 0;
        EXPECT_EQ(decode(fixtures::writePng(c.spec), &pm, &w, &h), c.expected);
        EXPECT_EQ(pm, c.premultiplied);
        EXPECT_EQ(w, c.spec.width);
        EXPECT_EQ(h, c.spec.height);
    }
}

// w * h copies of one RGBA pixel.
Bytes solid(int w, int h, std::initializer_list<unsigned char> rgba) {
    Bytes out;
    for (int i = 0; i < w * h; ++i) out.insert(out.end(), rgba);
    return out;
}

// A JPEG written by our own saver from raw pixels.
Bytes jpegOf(const Bytes& rgba, int w, int h, const fixtures::TempDir& dir) {
    SGImage raw;
    Bytes copy = rgba;
    EXPECT_TRUE(raw.initWithImageData(copy.data(), static_cast<int>(copy.size()), SGImage::kImageFormatRawData, w, h));
    const std::string path = dir.path() + "/fixture.jpg";
    EXPECT_TRUE(raw.saveToFile(path.c_str()));
    return fixtures::readFile(path);
}

TEST(ImageDecode, JpegAndWebpDecodeToExpectedPixels) {
    fixtures::TempDir dir;
    // JPEG is lossy, so colours are checked within 3; alpha must still be exactly 255 and the
    // image not premultiplied.
    const Bytes jpeg = jpegOf(solid(16, 8, {200, 100, 50, 255}), 16, 8, dir);
    ASSERT_GE(jpeg.size(), 3u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    bool pm = true;
    int w = 0, h = 0;
    const Bytes px = decode(jpeg, &pm, &w, &h);
    EXPECT_FALSE(pm);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    ASSERT_EQ(px.size(), 16u * 8 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        EXPECT_NEAR(px[i], 200, 3);
        EXPECT_NEAR(px[i + 1], 100, 3);
        EXPECT_NEAR(px[i + 2], 50, 3);
        EXPECT_EQ(px[i + 3], 255);
    }

    // WebP keeps straight alpha: not premultiplied.
    const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 5, 6, 7, 8, 90, 80, 70, 60};
    pm = true;
    EXPECT_EQ(decode(fixtures::writeWebpLossless(rgba.data(), 3, 2), &pm, &w, &h), rgba);
    EXPECT_FALSE(pm);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
}

// Every format hint, unknown included, decodes the PNG, so the file's signature rather than the
// hint picks the decoder.
TEST(ImageDecode, SignatureChoosesTheDecoder) {
    const Bytes png = fixtures::writePng(spec(1, 1, 8, 2, {1, 2, 3}));
    for (auto fmt : {SGImage::kImageFormatJpg, SGImage::kImageFormatPng, SGImage::kImageFormatTiff,
                     SGImage::kImageFormatWebp, SGImage::kImageFormatUnknown}) {
        SCOPED_TRACE(fmt);
        SGImage img;
        Bytes copy = png;
        ASSERT_TRUE(img.initWithImageData(copy.data(), static_cast<int>(copy.size()), fmt));
        EXPECT_EQ(Bytes(img.getData(), img.getData() + 4), Bytes({1, 2, 3, 255}));
    }
    for (const char* tiff : {"II*\0rest-of-file", "MM\0*rest-of-file"}) {
        SGImage img;
        // 17 bytes takes in the literal's terminating nul. Both TIFF byte orders must fail with an
        // error mentioning TIFF.
        Bytes bytes(tiff, tiff + 17);
        EXPECT_FALSE(img.initWithImageData(bytes.data(), 17, SGImage::kImageFormatTiff));
        EXPECT_NE(img.getLastError().find("TIFF"), std::string::npos) << img.getLastError();
    }
}

TEST(ImageDecode, TruncatedAndCorruptFilesFailCleanly) {
    fixtures::TempDir dir;
    const Bytes png = fixtures::writePng(spec(8, 8, 8, 6, Bytes(8 * 8 * 4, 0x7F)));
    Bytes badCrc = png;
    // The last 12 bytes are the empty IEND chunk and the 4 before them are the IDAT CRC, so size -
    // 20 lies in the IDAT data.
    badCrc[png.size() - 20] ^= 0xFF;  // inside IDAT: its CRC no longer matches
    Bytes zeroWidth = fixtures::writePng(spec(1, 1, 8, 0, {0}));
    // The IHDR data starts at byte 16 and holds the width big-endian, so byte 19 is its low byte.
    zeroWidth[16 + 3] = 0;  // IHDR width 1 -> 0 (CRC now wrong too)
    // 70000 pixels at 1 bit give 8750 bytes a row, a well-formed file that is only too wide.
    const Bytes wide = fixtures::writePng(spec(70000, 1, 1, 0, Bytes(8750, 0)));
    // 40000 x 40000 passes the per-side limit but not the pixel limit; its data is never read.
    Bytes huge = fixtures::writePng(spec(1, 1, 8, 0, {0}));
    {
        fixtures::PngSpec big = spec(1, 1, 8, 0, {0});
        Bytes ihdr = fixtures::writePng(big);
        // Rewrite IHDR width/height and its CRC by hand.
        const unsigned char dims[8] = {0, 0, 0x9C, 0x40, 0, 0, 0x9C, 0x40};
        // Offsets follow the chunk layout: 8 signature bytes, then length, then type at 12, 13
        // data bytes at 16 to 28 and the CRC at 29 to 32. The CRC covers the 17 bytes of type and
        // data.
        std::memcpy(&ihdr[16], dims, 8);
        const uint32_t crc = crc32(0, &ihdr[12], 17);
        ihdr[29] = crc >> 24;
        ihdr[30] = crc >> 16;
        ihdr[31] = crc >> 8;
        ihdr[32] = crc;
        huge = ihdr;
    }
    // Noise, so that most of the file is entropy-coded data; scramble a stretch of it.
    Bytes noise = fixtures::pattern(64 * 64 * 4, 11);
    // Scaling by 16 spreads the small pattern values over the byte range, wrapping above 255.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>(noise[i] * 16 + (i % 4 == 3 ? 255 : 0));
    const Bytes jpeg = jpegOf(noise, 64, 64, dir);
    Bytes jpegCorrupt = jpeg;
    // XORs 64 bytes starting three quarters into the file, inside the scan data rather than the
    // headers.
    for (size_t i = jpeg.size() * 3 / 4; i < jpeg.size() * 3 / 4 + 64; ++i) jpegCorrupt[i] ^= static_cast<unsigned char>(i * 37);
    const Bytes rgba = solid(4, 4, {1, 2, 3, 4});
    const Bytes webp = fixtures::writeWebpLossless(rgba.data(), 4, 4);
    Bytes webpBadSize = webp;
    webpBadSize[4] = 0xFF;  // RIFF size beyond the data

    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8)},
        {"PNG cut in IHDR", Bytes(png.begin(), png.begin() + 20)},
        {"PNG cut in IDAT", Bytes(png.begin(), png.end() - 30)},
        {"PNG without IEND", Bytes(png.begin(), png.end() - 12)},
        {"PNG IDAT CRC wrong", badCrc},
        {"PNG zero width", zeroWidth},
        {"PNG wider than 65535", wide},
        {"PNG over the pixel limit", huge},
        {"JPEG SOI only", Bytes{0xFF, 0xD8, 0xFF}},
        {"JPEG cut in half", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2))},
        {"JPEG scan data corrupt", jpegCorrupt},
        {"WebP header only", Bytes(webp.begin(), webp.begin() + 16)},
        {"WebP cut", Bytes(webp.begin(), webp.end() - 5)},
        {"WebP RIFF size past the end", webpBadSize},
        {"unknown bytes", Bytes(64, 0x42)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        SGImage img;
        // A previous image must not survive a failed init.
        Bytes good = solid(2, 2, {1, 1, 1, 1});
        ASSERT_TRUE(img.initWithImageData(good.data(), 16, SGImage::kImageFormatRawData, 2, 2));
        Bytes copy = bytes;
        // After the failure the earlier image must be gone: no data, zero size and a non-empty
        // error.
        EXPECT_FALSE(img.initWithImageData(copy.data(), static_cast<int>(copy.size())));
        EXPECT_EQ(img.getData(), nullptr);
        EXPECT_EQ(img.getWidth(), 0);
        EXPECT_EQ(img.getHeight(), 0);
        EXPECT_FALSE(img.getLastError().empty());
    }
}

TEST(ImageDecode, RawPixelsAreCheckedAgainstTheirLength) {
    Bytes px = solid(3, 2, {10, 20, 30, 40});
    struct Case {
        const char* name;
        int len, w, h;
        bool ok;
    };
    // len is the byte count passed in. A longer input is accepted and only its first w * h * 4
    // bytes are kept, while 3 x 2 needs 24, so 23 fails. 65535 * 65535 * 4 does not fit in an int.
    const Case cases[] = {
        {"exact", 24, 3, 2, true},
        {"longer input", 24, 2, 2, true},
        {"width 0", 24, 0, 2, false},
        {"negative height", 24, 3, -2, false},
        {"input shorter than w*h*4", 23, 3, 2, false},
        {"width over 65535", 24, 70000, 1, false},
        {"product overflows int", 24, 65535, 65535, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SGImage img;
        EXPECT_EQ(img.initWithImageData(px.data(), c.len, SGImage::kImageFormatRawData, c.w, c.h, 8), c.ok);
        if (c.ok) {
            EXPECT_EQ(img.getWidth(), c.w);
            EXPECT_EQ(img.getHeight(), c.h);
            EXPECT_FALSE(img.isPremultipliedAlpha());
            EXPECT_EQ(Bytes(img.getData(), img.getData() + img.getDataLen()), Bytes(px.begin(), px.begin() + c.w * c.h * 4));
        } else {
            EXPECT_EQ(img.getData(), nullptr);
        }
    }
    SGImage img;
    // Null data and zero length are both rejected.
    EXPECT_FALSE(img.initWithImageData(nullptr, 10, SGImage::kImageFormatRawData, 1, 1));
    EXPECT_FALSE(img.initWithImageData(px.data(), 0, SGImage::kImageFormatPng));
}

TEST(ImageFiles, ReadThroughTheFileUtilities) {
    fixtures::TempDir bundle;
    // Purging and setting the bundle path makes relative names resolve under the temporary bundle.
    // Only EXPECT checks follow, so the restore at the end always runs.
    SGFileUtils::purgeFileUtils();
    SGFileUtilsLinux::setBundlePath(bundle.path());
    bundle.write("img/p.png", fixtures::writePng(spec(1, 1, 8, 0, {77})));
    bundle.write("img/empty.png", Bytes{});
    SGImage img;
    EXPECT_TRUE(img.initWithImageFile("img/p.png"));
    EXPECT_EQ(Bytes(img.getData(), img.getData() + 4), Bytes({77, 77, 77, 255}));
    EXPECT_TRUE(img.initWithFullPath((bundle.path() + "/img/p.png").c_str()));
    EXPECT_FALSE(img.initWithImageFile("img/missing.png"));
    EXPECT_FALSE(img.initWithImageFile("img/empty.png"));
    // "img" names a folder, not a file, and must fail.
    EXPECT_FALSE(img.initWithImageFile("img"));
    SGFileUtils::purgeFileUtils();
    SGFileUtilsLinux::setBundlePath(CORVANE_BUNDLE_DIR);
}

// Saving with false keeps alpha and stores straight colours, so decoding again premultiplies them
// back within 1 for rounding. Saving with true drops alpha and writes the premultiplied colours as
// they are, with alpha 255.
TEST(ImageSave, PngAndJpegWritesRoundTripAndReportFailures) {
    fixtures::TempDir dir;
    // A premultiplied image (decoded from an RGBA PNG) saved with alpha stores straight alpha.
    const Bytes straight = {200, 100, 50, 128, 255, 255, 255, 255, 0, 0, 0, 0, 30, 60, 90, 10};
    SGImage img;
    Bytes png = fixtures::writePng(spec(2, 2, 8, 6, straight));
    ASSERT_TRUE(img.initWithImageData(png.data(), static_cast<int>(png.size())));
    ASSERT_TRUE(img.isPremultipliedAlpha());
    const Bytes premultiplied(img.getData(), img.getData() + 16);

    const std::string withAlpha = dir.path() + "/a.png";
    ASSERT_TRUE(img.saveToFile(withAlpha.c_str(), false));
    SGImage back;
    ASSERT_TRUE(back.initWithFullPath(withAlpha.c_str()));
    EXPECT_TRUE(back.isPremultipliedAlpha());
    const Bytes again(back.getData(), back.getData() + 16);
    for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(again[i], premultiplied[i], 1) << i;

    const std::string rgbOnly = dir.path() + "/b.png";
    ASSERT_TRUE(img.saveToFile(rgbOnly.c_str(), true));
    ASSERT_TRUE(back.initWithFullPath(rgbOnly.c_str()));
    EXPECT_FALSE(back.isPremultipliedAlpha());
    EXPECT_EQ(Bytes(back.getData(), back.getData() + 8), Bytes({premultiplied[0], premultiplied[1], premultiplied[2], 255,
                                                                255, 255, 255, 255}));

    // ".PNG" is not ".png": JPEG data.
    const std::string upper = dir.path() + "/c.PNG";
    ASSERT_TRUE(img.saveToFile(upper.c_str()));
    const Bytes written = fixtures::readFile(upper);
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written[0], 0xFF);
    EXPECT_EQ(written[1], 0xD8);

    // A missing folder, an empty path and an image with no data each make saving fail.
    EXPECT_FALSE(img.saveToFile((dir.path() + "/no/such/dir/x.png").c_str()));
    EXPECT_FALSE(img.getLastError().empty());
    EXPECT_FALSE(img.saveToFile(""));
    SGImage empty;
    EXPECT_FALSE(empty.saveToFile((dir.path() + "/e.png").c_str()));
}

}  // namespace
