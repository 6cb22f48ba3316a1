// Draws the game screen's pictures: the touch controls of the bundle layouts (one square cell per
// state, side by side, as the layouts' source rectangles expect) and the overlays the title shows
// over the game.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "SGImage.h"

namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, Rgba{0, 0, 0, 0}) {}
  void set(int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<size_t>(y) * w_ + x] = c;
  }
  // A disc of radius r centred in the cell at (cx, cy), edge softened over one pixel.
  void disc(float cx, float cy, float r, Rgba c) {
    for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y) {
      for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x) {
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
        const float cover = std::fmin(1.0f, std::fmax(0.0f, r - d + 0.5f));
        if (cover > 0) set(x, y, Rgba{c.r, c.g, c.b, static_cast<std::uint8_t>(c.a * cover)});
      }
    }
  }
  // A triangle pointing in direction (dx, dy) from the centre.
  void arrow(float cx, float cy, float size, float dx, float dy, Rgba c) {
    const float len = std::hypot(dx, dy);
    dx /= len;
    dy /= len;
    const float tipX = cx + dx * size, tipY = cy + dy * size;
    const float baseX = cx - dx * size * 0.3f, baseY = cy - dy * size * 0.3f;
    const float px = -dy * size * 0.6f, py = dx * size * 0.6f;
    const float ax = baseX + px, ay = baseY + py, bx = baseX - px, by = baseY - py;
    auto edge = [](float x0, float y0, float x1, float y1, float x, float y) {
      return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    };
    for (int y = static_cast<int>(cy - size - 1); y <= static_cast<int>(cy + size + 1); ++y) {
      for (int x = static_cast<int>(cx - size - 1); x <= static_cast<int>(cx + size + 1); ++x) {
        const float fx = x + 0.5f, fy = y + 0.5f;
        const float e0 = edge(tipX, tipY, ax, ay, fx, fy), e1 = edge(ax, ay, bx, by, fx, fy),
                    e2 = edge(bx, by, tipX, tipY, fx, fy);
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) set(x, y, c);
      }
    }
  }
  void fill(int x0, int y0, int w, int h, Rgba c) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) set(x, y, c);
  }
  bool save(const std::string& path) const {
    std::vector<std::uint8_t> bytes(px_.size() * 4);
    for (size_t i = 0; i < px_.size(); ++i) {
      bytes[4 * i] = px_[i].r;
      bytes[4 * i + 1] = px_[i].g;
      bytes[4 * i + 2] = px_[i].b;
      bytes[4 * i + 3] = px_[i].a;
    }
    auto* image = new sg2d::SGImage();
    bool ok = image->initWithImageData(bytes.data(), static_cast<int>(bytes.size()),
                                       sg2d::SGImage::kImageFormatRawData, w_, h_, 8);
    ok = ok && image->saveToFile(path.c_str(), false);
    if (!ok) std::fprintf(stderr, "mkgamescreen: cannot write %s\n", path.c_str());
    image->release();
    return ok;
  }

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

// A round button: "default" dim, "pressed" bright.
bool button(const std::string& dir, const char* name, Rgba colour) {
  const int cell = 128;
  Canvas c(cell * 2, cell);
  for (int state = 0; state < 2; ++state) {
    const float cx = state * cell + cell / 2.0f, cy = cell / 2.0f;
    const float k = state == 0 ? 0.6f : 1.0f;
    c.disc(cx, cy, 60, Rgba{40, 40, 40, 200});
    c.disc(cx, cy, 52, Rgba{static_cast<std::uint8_t>(colour.r * k), static_cast<std::uint8_t>(colour.g * k),
                            static_cast<std::uint8_t>(colour.b * k), 255});
  }
  return c.save(dir + "/touch_" + name + ".png");
}

// The stick: a ring with four arrows; the cell of a direction lights the arrows it holds.
bool dpad(const std::string& dir) {
  const int cell = 256;
  // In the layouts' order: default, pressed, up, down, left, right, up-left, up-right, down-left, down-right.
  static const int kLit[10] = {0, 0xF, 1, 2, 4, 8, 1 | 4, 1 | 8, 2 | 4, 2 | 8};
  Canvas c(cell * 10, cell);
  for (int i = 0; i < 10; ++i) {
    const float cx = i * cell + cell / 2.0f, cy = cell / 2.0f;
    c.disc(cx, cy, 120, Rgba{40, 40, 40, 180});
    c.disc(cx, cy, 100, Rgba{90, 90, 90, 220});
    const struct {
      int bit;
      float dx, dy;
    } arrows[] = {{1, 0, -1}, {2, 0, 1}, {4, -1, 0}, {8, 1, 0}};
    for (const auto& a : arrows) {
      const Rgba colour = (kLit[i] & a.bit) ? Rgba{255, 230, 80, 255} : Rgba{200, 200, 200, 255};
      c.arrow(cx + a.dx * 60, cy + a.dy * 60, 30, a.dx, a.dy, colour);
    }
  }
  return c.save(dir + "/touch_dpad.png");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkgamescreen BUNDLE_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = dpad(dir);
  ok = button(dir, "a", Rgba{220, 60, 60, 255}) && ok;
  ok = button(dir, "b", Rgba{240, 200, 60, 255}) && ok;
  ok = button(dir, "c", Rgba{60, 180, 80, 255}) && ok;
  ok = button(dir, "d", Rgba{60, 120, 230, 255}) && ok;
  ok = button(dir, "start", Rgba{230, 230, 230, 255}) && ok;
  ok = button(dir, "coin", Rgba{200, 160, 60, 255}) && ok;
  ok = button(dir, "load", Rgba{160, 100, 220, 255}) && ok;

  // The intro's hint: a dark band across the lower part of the screen with a light bar in it.
  Canvas intro(256, 128);
  intro.fill(0, 96, 256, 24, Rgba{0, 0, 0, 160});
  intro.fill(64, 104, 128, 8, Rgba{255, 255, 255, 255});
  ok = intro.save(dir + "/intro_overlay.png") && ok;

  // Arrows at the screen's left and right edges, mid-height.
  Canvas left(256, 128), right(256, 128);
  left.arrow(20, 64, 14, -1, 0, Rgba{255, 255, 255, 230});
  right.arrow(236, 64, 14, 1, 0, Rgba{255, 255, 255, 230});
  ok = left.save(dir + "/left_arrow.png") && ok;
  ok = right.save(dir + "/right_arrow.png") && ok;
  return ok ? 0 : 1;
}
