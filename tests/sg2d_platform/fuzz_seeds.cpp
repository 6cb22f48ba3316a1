// Writes seed corpora for the platform fuzz targets: sg2d_fuzz_seeds DIR makes DIR/<target>/ folders.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "SGImage.h"
#include "fixture_writers.h"

namespace {

// Creates the target folder first. The stream is a temporary that is closed at the end of the
// statement, and no write error is reported.
void put(const std::filesystem::path& dir, const std::string& name, const fixtures::Bytes& b) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}

// Builds a PngSpec with no palette, no tRNS and no interlacing.
fixtures::PngSpec spec(int w, int h, int depth, int type, fixtures::Bytes samples) {
    fixtures::PngSpec s;
    s.width = w;
    s.height = h;
    s.bitDepth = depth;
    s.colorType = type;
    s.samples = std::move(samples);
    return s;
}

}  // namespace

// Returns 2 without writing anything unless exactly one folder argument is given.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    using fixtures::Bytes;
    // PNG: every colour type.
    put(root / "png", "rgba", fixtures::writePng(spec(3, 2, 8, 6, fixtures::pattern(24, 1))));
    // Sample counts match the layout: 2 x 2 pixels of 16-bit RGB are 6 bytes each, 24 in all.
    put(root / "png", "rgb16", fixtures::writePng(spec(2, 2, 16, 2, fixtures::pattern(24, 2))));
    // 9 pixels at 1 bit round up to 2 bytes a row, so 2 rows take 4 bytes.
    put(root / "png", "grey1", fixtures::writePng(spec(9, 2, 1, 0, fixtures::pattern(4, 3))));
    put(root / "png", "ga", fixtures::writePng(spec(2, 2, 8, 4, fixtures::pattern(8, 4))));
    {
        // One byte holds four 2-bit indices, 0b00011011 giving 0, 1, 2, 3, which point into the
        // four palette entries; tRNS covers only the first two.
        auto s = spec(4, 1, 2, 3, {0x1B});
        s.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        s.trns = {0, 128};
        put(root / "png", "palette", fixtures::writePng(s));
        // 5 x 5 RGB takes 75 bytes, and the writer reorders them into Adam7 passes.
        auto i = spec(5, 5, 8, 2, fixtures::pattern(75, 5));
        i.interlaced = true;
        put(root / "png", "interlaced", fixtures::writePng(i));
    }
    // JPEG by our own saver, WebP by the encoder.
    {
        Bytes px = fixtures::pattern(16 * 16 * 4, 6);
        sg2d::SGImage img;
        // 16 x 16 raw RGBA is the 1024 pattern bytes.
        img.initWithImageData(px.data(), static_cast<int>(px.size()), sg2d::SGImage::kImageFormatRawData, 16, 16);
        const auto path = std::filesystem::temp_directory_path() / "sg2d-seed.jpg";
        // A path not ending in ".png" is saved as JPEG, and the bytes are read back and the
        // temporary deleted.
        img.saveToFile(path.c_str());
        std::ifstream f(path, std::ios::binary);
        put(root / "jpeg", "rgb", Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
        std::filesystem::remove(path);
        put(root / "webp", "lossless", fixtures::writeWebpLossless(px.data(), 16, 16));
    }
    // One document with string, integer, real, boolean, date and data values inside nested dict
    // and array elements.
    const std::string p = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b</string>"
                          "<key>n</key><integer>3</integer><key>r</key><real>1.5</real><key>t</key><true/>"
                          "<key>l</key><array><dict/><false/><date>2020-01-01T00:00:00Z</date><data>AA==</data>"
                          "</array></dict></plist>";
    put(root / "plist", "dict", Bytes(p.begin(), p.end()));
    const Bytes content = fixtures::pattern(3000, 7);
    put(root / "zip", "deflated", fixtures::zipArchive({{"a.txt", content}, {"img/b.png", {1, 2}}}));
    // Stored entries, including an empty one, give a second zip layout.
    put(root / "zip", "stored", fixtures::zipArchive({{"a.txt", content}, {"c", {}}}, true));
    put(root / "compressed", "gz", fixtures::gzipBytes(content));
    // The stored length 3000 equals the content size.
    put(root / "compressed", "ccz", fixtures::cczFile(content, "CCZ!", 2, 3000));
    put(root / "compressed", "cczp", fixtures::cczFile(content, "CCZp", 0, 3000));
    Bytes z = fixtures::zlibBytes(content);
    z.insert(z.begin(), 3);
    put(root / "inflate", "zlib", z);
    Bytes g = fixtures::gzipBytes(content);
    g.insert(g.begin(), 12);
    put(root / "inflate", "gzip", g);
    return 0;
}
