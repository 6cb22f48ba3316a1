// A temporary folder on the file utilities' search path, with PNG files written through our own image saver.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SGFileUtils.h"
#include "SGImage.h"

namespace sg2d::test {

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/sg2d_render_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made != nullptr) path = made;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }

    void writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A w x h PNG of one opaque colour.
    bool writePNG(const std::string& name, int w, int h, std::array<std::uint8_t, 3> rgb) const {
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {rgb[0], rgb[1], rgb[2], 255});
        auto* image = new SGImage();
        bool ok = image->initWithImageData(pixels.data(), int(pixels.size()), SGImage::kImageFormatRawData, w, h, 8);
        // A temporary name without ".png" would be saved as JPEG: write beside and rename.
        const std::string temp = file("tmp_" + std::to_string(++m_serial) + ".png");
        ok = ok && image->saveToFile(temp.c_str(), false);
        image->release();
        std::error_code error;
        if (ok) std::filesystem::rename(temp, file(name), error);
        return ok && !error;
    }

    std::string path;

private:
    mutable int m_serial = 0;
};

}  // namespace sg2d::test
