// Draws the colour picker's sprite sheet (panel, hue ring, saturation square with its white overlay and
// black shadow, round marker) into one RGBA PNG and writes the frame list beside it.
// Usage: make_colour_picker_sheet OUTPUT_DIR
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "SGAtomicFile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Image {
    int width, height;
    std::vector<std::uint8_t> rgba;
    // Pixels are stored row by row, four bytes each (R, G, B, A), all zero at first, so any pixel
    // no drawer writes stays fully transparent.
    Image(int w, int h) : width(w), height(h), rgba(std::size_t(w * h * 4), 0) {}
    // Each channel is a 0..1 value, clamped and rounded to 0..255; for example 0.5 becomes
    // lround(127.5) = 128. There is no bounds check, so x and y must lie inside the image.
    void set(int x, int y, double r, double g, double b, double a) {
        std::uint8_t* p = &rgba[std::size_t((y * width + x) * 4)];
        p[0] = std::uint8_t(std::lround(std::clamp(r, 0.0, 1.0) * 255));
        p[1] = std::uint8_t(std::lround(std::clamp(g, 0.0, 1.0) * 255));
        p[2] = std::uint8_t(std::lround(std::clamp(b, 0.0, 1.0) * 255));
        p[3] = std::uint8_t(std::lround(std::clamp(a, 0.0, 1.0) * 255));
    }
};

// A sub-rectangle of the sheet in pixels. The drawers use it as an offset and size, and the frame
// list writes it out unchanged.
struct Frame {
    const char* name;
    int x, y, w, h;
};

// Hue h in degrees to RGB at full saturation and value.
void hueColour(double h, double* r, double* g, double* b) {
    // hh runs over [0, 6): one unit per 60-degree sector. x rises and falls linearly inside each
    // sector. For example h = 90 gives hh = 1.5, x = 1 - |1.5 - 1| = 0.5, sector 1, so the colour
    // is (0.5, 1, 0). The input must not be negative, or sector indexes below the table.
    const double hh = std::fmod(h, 360.0) / 60.0;
    const double x = 1.0 - std::fabs(std::fmod(hh, 2.0) - 1.0);
    const int sector = int(hh);
    const double table[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    *r = table[sector % 6][0];
    *g = table[sector % 6][1];
    *b = table[sector % 6][2];
}

// Coverage of a pixel by a disc edge: 1 inside, 0 outside, a one-pixel ramp between.
double edge(double distance, double radius) { return std::clamp(radius - distance + 0.5, 0.0, 1.0); }

// Fills the whole frame opaque. A three-pixel light border surrounds a dark body that brightens
// slightly from top to bottom.
void drawPanel(Image& img, const Frame& f) {
    for (int y = 0; y < f.h; ++y) {
        for (int x = 0; x < f.w; ++x) {
            const bool border = x < 3 || y < 3 || x >= f.w - 3 || y >= f.h - 3;
            // Inside the border, the grey goes from 0.22 on the top row to just under 0.28 on the
            // bottom one. Blue is always 0.03 higher, which gives a faint cool tint.
            const double shade = border ? 0.55 : 0.22 + 0.06 * y / f.h;
            img.set(f.x + x, f.y + y, shade, shade, shade + 0.03, 1.0);
        }
    }
}

// A ring of hues: angle 0 (pointing right, image y down) is red and hue grows counter-clockwise on screen.
void drawHueRing(Image& img, const Frame& f) {
    // For the 144-pixel frame, the centre is 72, the outer radius is 71 and the inner radius is
    // 51. That gives a 20-pixel band with one pixel of anti-aliasing on each side.
    const double c = f.w / 2.0, outer = f.w / 2.0 - 1, inner = outer - 20;
    for (int y = 0; y < f.h; ++y) {
        for (int x = 0; x < f.w; ++x) {
            // Distances are taken from pixel centres. The y axis is flipped so that dy grows
            // upward, as in ordinary maths angles.
            const double dx = x + 0.5 - c, dy = c - (y + 0.5);
            const double d = std::sqrt(dx * dx + dy * dy);
            // Opacity is the smaller of "inside the outer circle" and "outside the inner circle".
            // Only the band between the two circles shows, and the hole in the middle stays
            // transparent.
            const double a = std::min(edge(d, outer), 1.0 - edge(d, inner));
            double hue = std::atan2(dy, dx) * 180.0 / kPi + 180.0;  // the picker puts hue 0 at 180 degrees
            double r, g, b;
            hueColour(hue, &r, &g, &b);
            img.set(f.x + x, f.y + y, r, g, b, a);
        }
    }
}

void drawSquare(Image& img, const Frame& f) {  // white, tinted with the hue by the picker
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) img.set(f.x + x, f.y + y, 1, 1, 1, 1);
}

void drawOverlay(Image& img, const Frame& f) {  // saturation: full colour on the left, white on the right
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) img.set(f.x + x, f.y + y, 1, 1, 1, double(x) / (f.w - 1));
}

void drawShadow(Image& img, const Frame& f) {  // brightness: clear at the top, black at the bottom
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) img.set(f.x + x, f.y + y, 0, 0, 0, double(y) / (f.h - 1));
}

void drawMarker(Image& img, const Frame& f) {
    const double c = f.w / 2.0;
    for (int y = 0; y < f.h; ++y) {
        for (int x = 0; x < f.w; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            const double d = std::sqrt(dx * dx + dy * dy);
            // For the 12-pixel frame, c = 6. The marker is opaque between radius 3 and 5.5 and
            // transparent in the centre. It is white out to radius 4 and black beyond that, which
            // gives a white ring with a dark outer rim.
            const double outer = edge(d, c - 0.5), ring = 1.0 - edge(d, c - 3.0);
            const double white = edge(d, c - 2.0);
            img.set(f.x + x, f.y + y, white, white, white, std::min(outer, std::max(ring, 0.0)));
        }
    }
}

// A chunk is laid out as: big-endian length of the data alone, then the four-letter type, then the
// data, then a CRC-32 over the type and data together.
void appendChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    const auto length = std::uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(length >> shift));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    const auto crc = std::uint32_t(crc32(0, body.data(), uInt(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(crc >> shift));
}

std::vector<std::uint8_t> encodePng(const Image& img) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < img.height; ++y) {
        // Each scanline starts with filter byte 0, so the row's bytes are stored unfiltered ahead
        // of compression.
        raw.push_back(0);
        raw.insert(raw.end(), img.rgba.begin() + std::ptrdiff_t(y * img.width * 4),
                   img.rgba.begin() + std::ptrdiff_t((y + 1) * img.width * 4));
    }
    // compressBound gives the worst-case output size. The buffer is then shrunk to the size
    // compress2 actually reports.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    // An empty result means compression failed; main treats that as a write failure.
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return {};
    packed.resize(packedSize);
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    for (std::uint32_t v : {std::uint32_t(img.width), std::uint32_t(img.height)})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(std::uint8_t(v >> shift));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", packed);
    appendChunk(out, "IEND", {});
    return out;
}

// Builds a property list with one entry per frame: its rectangle, zero offset, not rotated, with
// the source size equal to the frame size. The metadata gives the sheet's size and the texture
// file name.
std::string plist(const std::vector<Frame>& frames, const Image& img, const char* imageName) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n<key>frames</key>\n<dict>\n";
    // One fixed buffer is reused for each formatted entry. snprintf truncates rather than
    // overflowing, so the names and numbers must fit in 512 bytes.
    char line[512];
    for (const Frame& f : frames) {
        std::snprintf(line, sizeof line,
                      "<key>%s</key>\n<dict>\n<key>frame</key><string>{{%d,%d},{%d,%d}}</string>\n"
                      "<key>offset</key><string>{0,0}</string>\n<key>rotated</key><false/>\n"
                      "<key>sourceColorRect</key><string>{{0,0},{%d,%d}}</string>\n"
                      "<key>sourceSize</key><string>{%d,%d}</string>\n</dict>\n",
                      f.name, f.x, f.y, f.w, f.h, f.w, f.h, f.w, f.h);
        out += line;
    }
    std::snprintf(line, sizeof line,
                  "</dict>\n<key>metadata</key>\n<dict>\n<key>format</key><integer>2</integer>\n"
                  "<key>size</key><string>{%d,%d}</string>\n<key>textureFileName</key><string>%s</string>\n"
                  "</dict>\n</dict>\n</plist>\n",
                  img.width, img.height, imageName);
    out += line;
    return out;
}

bool writeFile(const std::string& path, const void* data, std::size_t size) {
    // Through a temporary file of its own: a build stopped half way leaves no torn sheet behind.
    return sg2d::sgWriteFileAtomically(path, data, size, nullptr, false);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // One row, one pixel apart so that filtering never bleeds between frames.
    const std::vector<Frame> frames = {
        {"menuColourPanelBackground.png", 0, 0, 160, 160},
        {"huePickerBackground.png", 161, 0, 144, 144},
        {"colourPickerBackground.png", 306, 0, 100, 100},
        {"colourPickerOverlay.png", 407, 0, 100, 100},
        {"colourPickerShadow.png", 508, 0, 100, 100},
        {"colourPicker.png", 609, 0, 12, 12},
    };
    // The sheet is 624 pixels wide: the last frame ends at 609 + 12 = 621. It is 160 pixels high,
    // the height of the tallest frame, the panel.
    Image img(624, 160);
    drawPanel(img, frames[0]);
    drawHueRing(img, frames[1]);
    drawSquare(img, frames[2]);
    drawOverlay(img, frames[3]);
    drawShadow(img, frames[4]);
    drawMarker(img, frames[5]);
    // Both files are built fully in memory before either is written.
    const std::vector<std::uint8_t> png = encodePng(img);
    const std::string list = plist(frames, img, "SGControlColourPickerSpriteSheet.png");
    // A failed encoding stops before any write. The short-circuit order means the frame list is
    // only written once the PNG has been written successfully.
    if (png.empty() || !writeFile(dir + "/SGControlColourPickerSpriteSheet.png", png.data(), png.size()) ||
        !writeFile(dir + "/SGControlColourPickerSpriteSheet.plist", list.data(), list.size())) {
        std::fprintf(stderr, "cannot write the colour picker sheet into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
