// Draws and writes the front end's asset pack into the bundle: backgrounds, buttons in three states, sprites,
// ship frames and stage pictures (PNG), the menu sounds and two looping tunes (MP3), and the string tables of
// the eleven languages from the texts files.
// Usage: mkfrontend BUNDLE_DIR STRINGS_TXT... (each family of screens keeps its texts in a file of its own)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SGAtomicFile.h"
#include "SGAudioWriter.h"
#include "SGImage.h"
#include "frontend_assets.h"
#include "hf_mission_count.h"

namespace {

using frontend_assets::Rgb;

struct Rgba {
  std::uint8_t r, g, b, a;
};
// Lifts an opaque colour to RGBA with alpha 255.
Rgba opaque(Rgb c) { return {c.r, c.g, c.b, 255}; }
// Linear interpolation of every channel, alpha included, with t clamped to 0..1. For example x =
// 100, y = 200, t = 0.25 gives lround(125) = 125. The difference y - x is computed as int, so it
// may be negative.
Rgba mix(Rgba a, Rgba b, float t) {
  auto m = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * std::clamp(t, 0.f, 1.f)));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}
// Scales red, green and blue by f, truncating, and keeps alpha. For example 0.55 turns 200 into
// 110.
Rgba darker(Rgba c, float f) {
  return {static_cast<std::uint8_t>(c.r * f), static_cast<std::uint8_t>(c.g * f), static_cast<std::uint8_t>(c.b * f),
          c.a};
}

// A small deterministic generator, so the pack is the same on every build.
struct Lcg {
  std::uint32_t state;
  // A linear congruential step. The arithmetic wraps modulo 2^32 through the unsigned type, so a
  // given seed always yields the same sequence.
  std::uint32_t next() { return state = state * 1664525u + 1013904223u; }
  // Keeps the top 24 bits and divides by 2^24, which gives a float in [0, 1) that never reaches 1.
  float unit() { return static_cast<float>(next() >> 8) / 16777216.f; }
};

// Straight (not premultiplied) RGBA, row 0 at the top.
class Canvas {
 public:
  // The canvas starts fully transparent. Later drawing relies on this, because blend() copies a
  // colour unchanged onto a pixel whose alpha is still zero.
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, Rgba{0, 0, 0, 0}) {}
  int width() const { return w_; }
  int height() const { return h_; }

  // Silently ignores coordinates off the canvas, so shapes may run past its edges.
  void set(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    px_[static_cast<size_t>(y) * w_ + x] = c;
  }
  // On a transparent pixel the colour is copied as is, keeping its own alpha. Otherwise the RGB
  // moves toward c by c's alpha, and the result keeps the larger of the two alphas. For example,
  // white at alpha 18 over an opaque pixel shifts it about 7% toward white and stays opaque.
  void blend(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    Rgba& d = px_[static_cast<size_t>(y) * w_ + x];
    if (d.a == 0) {
      d = c;
      return;
    }
    const Rgba m = mix(d, c, c.a / 255.f);
    d = Rgba{m.r, m.g, m.b, std::max(d.a, c.a)};
  }
  void verticalGradient(Rgba top, Rgba bottom) {
    for (int y = 0; y < h_; ++y) {
      const Rgba c = mix(top, bottom, h_ > 1 ? float(y) / float(h_ - 1) : 0.f);
      for (int x = 0; x < w_; ++x) set(x, y, c);
    }
  }
  // Opaque colours overwrite the pixels. Translucent ones are blended over what is already there.
  void rect(int x0, int y0, int w, int h, Rgba c) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) c.a == 255 ? set(x, y, c) : blend(x, y, c);
  }
  // Scans the bounding box with a one-pixel margin and blends every pixel whose centre lies within
  // r of the centre.
  void disc(float cx, float cy, float r, Rgba c) {
    for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
      for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x)
        if ((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy) <= r * r) blend(x, y, c);
  }
  void ring(float cx, float cy, float r, float thickness, Rgba c) {
    for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
      for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
        const float d = std::sqrt((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy));
        // Keeps pixels whose centre distance lies in [r - thickness, r], so the ring grows inward
        // from radius r.
        if (d <= r && d >= r - thickness) blend(x, y, c);
      }
  }
  // Even-odd fill of a closed polygon, sampled at pixel centres.
  void polygon(const std::vector<std::pair<float, float>>& pts, Rgba c) {
    if (pts.size() < 3) return;
    float minY = pts[0].second, maxY = pts[0].second;
    for (const auto& p : pts) minY = std::min(minY, p.second), maxY = std::max(maxY, p.second);
    // Rows run from int(minY) to int(maxY) + 1, clipped to the canvas; each row is sampled at its
    // centre.
    for (int y = std::max(0, int(minY)); y <= std::min(h_ - 1, int(maxY) + 1); ++y) {
      const float sy = y + 0.5f;
      std::vector<float> xs;
      for (size_t i = 0; i < pts.size(); ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % pts.size()];
        // The half-open test counts an edge only when exactly one end lies at or above the sample
        // line. A vertex shared by two edges therefore adds one crossing, not two, and horizontal
        // edges add none.
        if ((a.second <= sy) != (b.second <= sy)) xs.push_back(a.first + (sy - a.second) / (b.second - a.second) * (b.first - a.first));
      }
      std::sort(xs.begin(), xs.end());
      // Fills between successive pairs of sorted crossings, taking pixels whose centres fall
      // inside. For example, crossings 10.2 and 13.7 give x = ceil(9.7) = 10 through floor(13.2) =
      // 13.
      for (size_t i = 0; i + 1 < xs.size(); i += 2)
        for (int x = int(std::ceil(xs[i] - 0.5f)); x <= int(std::floor(xs[i + 1] - 0.5f)); ++x) blend(x, y, c);
    }
  }
  // Transparent outside a rounded rectangle covering the whole canvas.
  void roundCorners(float radius) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        // Clamps the pixel centre into the inner rectangle inset by radius. Only corner pixels end
        // up farther than radius from their clamped point, so edges and the middle are untouched.
        // The radius must not exceed half the width or height.
        const float cx = std::clamp(x + 0.5f, radius, w_ - radius);
        const float cy = std::clamp(y + 0.5f, radius, h_ - radius);
        if ((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy) > radius * radius)
          px_[static_cast<size_t>(y) * w_ + x] = Rgba{0, 0, 0, 0};
      }
  }

  bool save(const std::string& path) const {
    std::vector<std::uint8_t> bytes(px_.size() * 4);
    for (size_t i = 0; i < px_.size(); ++i) {
      bytes[4 * i] = px_[i].r;
      bytes[4 * i + 1] = px_[i].g;
      bytes[4 * i + 2] = px_[i].b;
      bytes[4 * i + 3] = px_[i].a;
    }
    // The pixel bytes are handed over as raw RGBA at eight bits per channel. If initialisation
    // fails, the short-circuit skips saving. Either way the image is released before returning,
    // and the error is printed.
    auto* image = new sg2d::SGImage();
    bool ok = image->initWithImageData(bytes.data(), int(bytes.size()), sg2d::SGImage::kImageFormatRawData, w_, h_, 8);
    ok = ok && image->saveToFile(path.c_str(), false);
    if (!ok) std::fprintf(stderr, "mkfrontend: %s: %s\n", path.c_str(), image->getLastError().c_str());
    image->release();
    return ok;
  }

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

// ---- Pictures ---------------------------------------------------------------------------------------------

// A ship seen from above, nose up, centred in a box of side s; `bank` -1..1 narrows one wing. Six designs.
std::vector<std::pair<float, float>> shipOutline(int design, float cx, float cy, float s, float bank) {
  // The design number varies the outline. design % 3 widens the span, design % 2 deepens the
  // sweep, design / 2 lengthens the tail, and design itself thickens the body.
  const float span = s * (0.34f + 0.03f * float(design % 3));
  const float sweep = s * (0.08f + 0.04f * float(design % 2));
  // A positive bank narrows the left wing and a negative one the right. For example, bank 1 leaves
  // the left wing 0.45 of the span and the right wing whole.
  const float left = span * (1.f - 0.55f * std::max(0.f, bank));
  const float right = span * (1.f - 0.55f * std::max(0.f, -bank));
  const float nose = s * 0.44f, tail = s * (0.30f + 0.03f * float(design / 2));
  const float body = s * (0.07f + 0.01f * float(design));
  // The thirteen points run clockwise on screen from the nose down the right side and back up the
  // left. The outline is symmetric when bank is 0.
  return {{cx, cy - nose},
          {cx + body, cy - nose * 0.4f},
          {cx + body, cy - sweep},
          {cx + right, cy + sweep},
          {cx + right, cy + sweep + s * 0.08f},
          {cx + body, cy + s * 0.12f},
          {cx + body * 1.8f, cy + tail},
          {cx - body * 1.8f, cy + tail},
          {cx - body, cy + s * 0.12f},
          {cx - left, cy + sweep + s * 0.08f},
          {cx - left, cy + sweep},
          {cx - body, cy - sweep},
          {cx - body, cy - nose * 0.4f}};
}
Rgba shipColour(int design) {
  static const Rgba colours[] = {{214, 62, 52, 255},  {52, 140, 220, 255}, {236, 196, 48, 255},
                                 {82, 184, 92, 255},  {168, 86, 208, 255}, {236, 132, 40, 255}};
  // Designs wrap every six.
  return colours[design % 6];
}

// The sky fades from `top` into the floor's tint, which then runs flat to the bottom edge.
void skyAndFloor(Canvas& c, Rgba top, Rgba floor, int floorHeight) {
  // For a 1280 x 720 picture, floorHeight is 120, so the horizon is row 600.
  const int horizon = c.height() - floorHeight;
  for (int y = 0; y < c.height(); ++y) {
    // The gradient reaches the floor colour on row horizon - 1, so no seam shows at the horizon. A
    // horizon of 0 or 1 gives floor everywhere.
    const Rgba colour = y >= horizon ? floor : mix(top, floor, horizon > 1 ? float(y) / float(horizon - 1) : 1.f);
    for (int x = 0; x < c.width(); ++x) c.set(x, y, colour);
  }
}

void drawBackground(Canvas& c, int index, const frontend_assets::Picture& p) {
  const std::string name = p.name;
  // The seed depends only on the index, so the stars and bands of each background repeat on every
  // build.
  Lcg rng{0x5eedu + 977u * unsigned(index)};
  const int floorHeight = frontend_assets::backgroundPatchSide(p.width, p.height);
  const int horizon = c.height() - floorHeight;
  // The floor tint comes from the same index and base the tests compute. For the online and
  // sibling pictures, the index passed in is their signature colour.
  const Rgba floor = opaque(frontend_assets::backgroundTint(index, frontend_assets::backgroundBase(name)));
  if (name == "fond_blanc") {
    skyAndFloor(c, {250, 250, 250, 255}, floor, floorHeight);
  } else if (name == "splash_vel" || name == "splash_kel") {
    const bool vel = name == "splash_vel";
    skyAndFloor(c, vel ? Rgba{16, 20, 40, 255} : Rgba{40, 12, 24, 255}, floor, floorHeight);
    const float cx = c.width() / 2.f, cy = c.height() / 2.f, r = c.height() * 0.28f;
    c.disc(cx, cy, r, vel ? Rgba{40, 96, 200, 255} : Rgba{200, 48, 64, 255});
    c.ring(cx, cy, r * 1.15f, r * 0.06f, {240, 240, 240, 255});
    c.polygon(shipOutline(vel ? 1 : 4, cx, cy, r * 1.6f, 0.f), {250, 250, 250, 255});
  } else {
    // The % binds after the product. For example, index 3 gives red 20 + 51, green 24 + 33 and
    // blue 70 + 69, so the sky top is (71, 57, 139).
    const Rgba top{static_cast<std::uint8_t>(20 + 17 * index % 60), static_cast<std::uint8_t>(24 + 11 * index % 50),
                   static_cast<std::uint8_t>(70 + 23 * index % 120), 255};
    skyAndFloor(c, top, floor, floorHeight);
    // Stars and bands stay in the sky, a little clear of the horizon.
    const int skyHeight = horizon - floorHeight / 4;
    for (int i = 0; i < 220; ++i) {  // stars
      const int x = int(rng.unit() * c.width()), y = int(rng.unit() * skyHeight);
      const std::uint8_t v = static_cast<std::uint8_t>(140 + rng.next() % 115);
      c.set(x, y, {v, v, v, 255});
    }
    for (int i = 0; i < 5; ++i) {  // translucent bands across the sky
      const int h = 6 + int(rng.next() % 18);
      const int y = int(rng.unit() * (skyHeight - h));
      c.rect(0, y, c.width(), h, {255, 255, 255, 18});
    }
    // A faint translucent ring high on the right. For a 720-high picture, its lowest point is near
    // row 346, well above the floor.
    c.ring(c.width() * 0.78f, c.height() * 0.3f, c.height() * 0.18f, 6.f, {255, 255, 255, 60});
  }
}

void drawButton(Canvas& c, const std::string& name, Rgb colour) {
  const Rgba body = opaque(colour);
  // The whole canvas starts in the darkened body colour. The inner body rectangle below leaves a
  // border of that colour.
  c.rect(0, 0, c.width(), c.height(), darker(body, 0.55f));
  // The border is at least three pixels; for example a 96-high button gets max(3, 4) = 4.
  const int border = std::max(3, c.height() / 20);
  c.rect(border, border, c.width() - 2 * border, c.height() - 2 * border, body);
  // Decorations stay inside the middle third so the body colour shows at (w / 6, h / 2).
  const float cx = c.width() / 2.f, cy = c.height() / 2.f, m = std::min(c.width() / 3.f, float(c.height())) * 0.38f;
  const Rgba ink{250, 250, 250, 255};
  // A 96 x 96 button has m = 32 * 0.38 = 12.16, so its symbols span 48 ± 12.2, clear of the sample
  // at x = 16. A 384 x 72 button has m = 27.4 around 192, clear of x = 64.
  if (name == "btn_left" || name == "btn_back" || name == "hf_back") {
    c.polygon({{cx - m, cy}, {cx + m * 0.7f, cy - m}, {cx + m * 0.7f, cy + m}}, ink);
  } else if (name == "btn_right" || name == "btn_start") {
    c.polygon({{cx + m, cy}, {cx - m * 0.7f, cy - m}, {cx - m * 0.7f, cy + m}}, ink);
  } else if (name == "settings") {
    c.ring(cx, cy, m, m * 0.35f, ink);
  } else if (name == "facebook") {
    // An ink disc with a body-coloured disc in its middle, which leaves a ring of ink.
    c.disc(cx, cy, m * 0.9f, ink);
    c.disc(cx, cy, m * 0.45f, body);
  }
  // The corner radius is 12% of the shorter side, about 11.5 pixels for 96 pixels. The middle row,
  // where the sample is taken, is never cut.
  c.roundCorners(std::min(c.width(), c.height()) * 0.12f);
}

void drawSprite(Canvas& c, const std::string& name) {
  const float w = c.width(), h = c.height();
  if (name == "difficulty_slide") {
    // A plain dark strip: the screens lay a row of texts (the difficulties, a description) on it, so nothing
    // may be drawn where the letters go.
    c.rect(0, 0, c.width(), c.height(), {10, 10, 26, 160});
    c.roundCorners(h * 0.5f);
  } else if (name.rfind("shipSpeed", 0) == 0) {
    // The trailing digit of the name gives how many of the three segments are lit.
    const int level = name.back() - '0';
    for (int k = 0; k < 3; ++k)
      c.rect(2 + k * c.width() / 3, 2, c.width() / 3 - 4, c.height() - 4,
             k < level ? Rgba{240, 200, 40, 255} : Rgba{70, 70, 80, 200});
  } else if (name.rfind("bg_perso", 0) == 0) {
    // The trailing digit 1 to 6 selects ship design 0 to 5 and its colour.
    const int design = name.back() - '1';
    const Rgba tint = shipColour(design);
    c.verticalGradient(darker(tint, 0.5f), {12, 12, 20, 255});
    c.ring(w / 2, h * 0.42f, w * 0.4f, 5.f, {255, 255, 255, 90});
    c.polygon(shipOutline(design, w / 2, h * 0.42f, w * 0.75f, 0.f), tint);
    c.rect(0, int(h * 0.82f), c.width(), int(h * 0.18f) + 1, {0, 0, 0, 160});
    c.roundCorners(12.f);
  } else if (name.rfind("stage", 0) == 0 && name != "stage_locked") {
    // The trailing digit n picks the sky colour signature 100 + 5n. Stages 1 to 7 therefore use
    // 105 to 135, and stages 4 to 7 take 120, 125, 130 and 135.
    const int n = name.back() - '0';
    Lcg rng{1234u + 7u * unsigned(n)};
    const Rgba sky = opaque(frontend_assets::signatureColour(100 + 5 * n));
    c.verticalGradient(sky, darker(sky, 0.35f));
    // The hill outline starts and ends at the bottom corners, with nine random heights between 55%
    // and 80% of the height. This closes the shape along the bottom edge.
    std::vector<std::pair<float, float>> hills{{0, h}};
    for (int k = 0; k <= 8; ++k) hills.push_back({w * k / 8.f, h * (0.55f + 0.25f * rng.unit())});
    hills.push_back({w, h});
    c.polygon(hills, darker(sky, 0.2f));
    c.disc(w * (0.2f + 0.08f * n), h * 0.28f, h * 0.1f, {255, 240, 200, 230});
    c.roundCorners(10.f);
  } else if (name == "stage_locked") {
    c.verticalGradient({90, 90, 96, 255}, {40, 40, 44, 255});
    c.rect(int(w * 0.4f), int(h * 0.45f), int(w * 0.2f), int(h * 0.32f), {200, 200, 200, 255});
    c.ring(w / 2, h * 0.45f, w * 0.075f, w * 0.025f, {200, 200, 200, 255});
    c.disc(w / 2, h * 0.6f, h * 0.04f, {40, 40, 44, 255});
    c.roundCorners(10.f);
  }
}

// The online screens: backgrounds and buttons as the others; bars, boxes and edit fields flat in their colour
// with a darker rim, so a read-back in the middle finds the signature colour.
template <size_t N>
bool writeFlatPictures(const std::string& dir, const std::array<frontend_assets::OnlinePicture, N>& pictures) {
  bool ok = true;
  for (const auto& p : pictures) {
    const frontend_assets::Picture picture{p.name, p.width, p.height};
    switch (p.kind) {
      case frontend_assets::OnlineKind::kBackground: {
        Canvas c(p.width, p.height);
        drawBackground(c, p.colour, picture);
        // save() is called before the && with ok, so one failed picture does not stop the rest
        // from being written. Every writer here follows the same pattern.
        ok = c.save(dir + "/" + p.name + ".png") && ok;
        break;
      }
      case frontend_assets::OnlineKind::kButton:
        for (size_t s = 0; s < frontend_assets::kButtonStates.size(); ++s) {
          Canvas c(p.width, p.height);
          // A button takes three signature colours in a row, one per state: plain, selected and
          // disabled.
          drawButton(c, p.name, frontend_assets::signatureColour(p.colour + int(s)));
          ok = c.save(dir + "/" + p.name + frontend_assets::kButtonStates[s] + ".png") && ok;
        }
        break;
      case frontend_assets::OnlineKind::kSprite: {
        Canvas c(p.width, p.height);
        const Rgba body = opaque(frontend_assets::signatureColour(p.colour));
        c.rect(0, 0, p.width, p.height, darker(body, 0.5f));
        // The rim is at least two pixels, or a sixteenth of the height.
        const int rim = std::max(2, p.height / 16);
        c.rect(rim, rim, p.width - 2 * rim, p.height - 2 * rim, body);
        c.roundCorners(std::min(p.width, p.height) * 0.2f);
        ok = c.save(dir + "/" + p.name + ".png") && ok;
        break;
      }
    }
  }
  return ok;
}

bool writePictures(const std::string& dir) {
  bool ok = true;
  for (size_t i = 0; i < frontend_assets::kBackgrounds.size(); ++i) {
    const auto& p = frontend_assets::kBackgrounds[i];
    Canvas c(p.width, p.height);
    // A background's position in the list is both its random seed and its signature colour.
    drawBackground(c, int(i), p);
    ok = c.save(dir + "/" + p.name + ".png") && ok;
  }
  for (size_t k = 0; k < frontend_assets::kButtons.size(); ++k) {
    const auto& p = frontend_assets::kButtons[k];
    for (size_t s = 0; s < frontend_assets::kButtonStates.size(); ++s) {
      Canvas c(p.width, p.height);
      drawButton(c, p.name, frontend_assets::buttonColour(int(k), int(s)));
      ok = c.save(dir + "/" + p.name + frontend_assets::kButtonStates[s] + ".png") && ok;
    }
  }
  for (const auto& p : frontend_assets::sprites()) {
    Canvas c(p.width, p.height);
    drawSprite(c, p.name);
    ok = c.save(dir + "/" + p.name + ".png") && ok;
  }
  // The sibling family's settings screens.
  for (size_t i = 0; i < frontend_assets::kSettingsBackgrounds.size(); ++i) {
    const auto& p = frontend_assets::kSettingsBackgrounds[i];
    Canvas c(p.width, p.height);
    drawBackground(c, frontend_assets::kSettingsColourBase + int(i), p);
    ok = c.save(dir + "/" + p.name + ".png") && ok;
  }
  for (size_t k = 0; k < frontend_assets::kSettingsButtons.size(); ++k) {
    const auto& p = frontend_assets::kSettingsButtons[k];
    for (size_t st = 0; st < frontend_assets::kButtonStates.size(); ++st) {
      Canvas c(p.width, p.height);
      drawButton(c, p.name, frontend_assets::settingsButtonColour(int(k), int(st)));
      ok = c.save(dir + "/" + p.name + frontend_assets::kButtonStates[st] + ".png") && ok;
    }
  }
  // The control layout editor and the remapping screen.
  for (size_t i = 0; i < frontend_assets::kKeyConfigBackgrounds.size(); ++i) {
    const auto& p = frontend_assets::kKeyConfigBackgrounds[i];
    Canvas c(p.width, p.height);
    drawBackground(c, frontend_assets::kKeyConfigColourBase + int(i), p);
    ok = c.save(dir + "/" + p.name + ".png") && ok;
  }
  for (size_t i = 0; i < frontend_assets::kKeyConfigSprites.size(); ++i) {
    const auto& p = frontend_assets::kKeyConfigSprites[i];
    Canvas c(p.width, p.height);
    const Rgba body = opaque(frontend_assets::keyConfigSpriteColour(int(i)));
    if (std::string(p.name) == "hf_slider_thumb") {
      // The thumb is a filled disc as wide as its square, with transparent corners. The other
      // key-config sprites are flat rectangles with a two-pixel darker rim, so their centre shows
      // the signature colour.
      c.disc(p.width / 2.f, p.height / 2.f, p.width / 2.f, body);
    } else {
      c.rect(0, 0, p.width, p.height, darker(body, 0.6f));
      c.rect(2, 2, p.width - 4, p.height - 4, body);
    }
    ok = c.save(dir + "/" + p.name + ".png") && ok;
  }
  const int s = frontend_assets::kShipSize;
  for (int ship = 1; ship <= frontend_assets::kShipCount; ++ship) {
    for (int frame = 1; frame <= frontend_assets::kShipLastFrame; frame += frontend_assets::kShipFrameStep) {
      Canvas c(s, s);
      const float bank = (frame - 16) / 15.f;  // frame 1 banks left, 16 flies level, 31 banks right
      c.disc(s / 2.f, s * 0.9f, s * 0.06f, {120, 200, 255, 200});  // exhaust
      c.polygon(shipOutline(ship - 1, s / 2.f, s / 2.f, float(s), bank), shipColour(ship - 1));
      c.disc(s / 2.f, s * 0.32f, s * 0.05f, {230, 250, 255, 255});  // canopy
      ok = c.save(dir + "/" + frontend_assets::shipFrameName(ship, frame) + ".png") && ok;
    }
  }
  return ok;
}

// ---- Sounds -----------------------------------------------------------------------------------------------

constexpr float kPi = 3.14159265f;
// Equal temperament from A4 = 440 Hz; for example, 12 semitones gives 880 Hz and 7 gives about 659
// Hz.
float noteHz(int semitonesFromA4) { return 440.f * std::pow(2.f, semitonesFromA4 / 12.f); }

// One voice: a tone of `partials` odd harmonics with a short attack and an exponential release.
void addTone(std::vector<float>& out, int channels, int channel, double start, double length, float hz, float gain,
             int partials = 1) {
  const int rate = frontend_assets::kSampleRate;
  // Samples are interleaved, so frame first + i of channel ch sits at index (first + i) * channels
  // + ch. The loop stops at the buffer's last frame, so a tone running past the end is cut off.
  const size_t first = size_t(start * rate), count = size_t(length * rate);
  for (size_t i = 0; i < count && first + i < out.size() / channels; ++i) {
    const float t = float(i) / rate;
    const float attack = std::min(1.f, t / 0.005f);
    // The exponential decay falls to e^-3 at the nominal end. A final four-millisecond ramp (176
    // samples at 44100 Hz) brings it to zero, so the note ends without a click.
    const float release = std::exp(-3.f * t / float(length)) * std::min(1.f, float(count - i) / (0.004f * rate));
    float v = 0;
    // Odd harmonics at amplitude 1 / (2k + 1) approach a square wave as more partials are added.
    // One partial is a plain sine.
    for (int k = 0; k < partials; ++k) v += std::sin(2 * kPi * hz * (2 * k + 1) * t) / float(2 * k + 1);
    // Tones add to what is already in the buffer, so voices mix.
    out[(first + i) * channels + channel] += gain * attack * release * v;
  }
}
void addNoise(std::vector<float>& out, int channels, double start, double length, float gain, Lcg& rng) {
  const int rate = frontend_assets::kSampleRate;
  const size_t first = size_t(start * rate), count = size_t(length * rate);
  for (size_t i = 0; i < count && first + i < out.size() / channels; ++i) {
    // Decays to e^-12 of its start over the burst. The same value goes to every channel.
    const float env = std::exp(-12.f * float(i) / float(count));
    const float v = gain * env * (rng.unit() * 2.f - 1.f);
    for (int ch = 0; ch < channels; ++ch) out[(first + i) * channels + ch] += v;
  }
}

bool writeSound(const std::string& path, const std::vector<float>& mixed, int channels) {
  // The tiny starting peak keeps an all-silent buffer from dividing by zero.
  float peak = 1e-6f;
  for (float v : mixed) peak = std::max(peak, std::fabs(v));
  // Only loud mixes are scaled down: the loudest sample maps to 0.8 of full scale. Quieter mixes
  // are not boosted. For example, peak 2.0 gives scale 0.4 * 32767, so the peak sample becomes
  // 13107.
  const float scale = std::min(1.f, 0.8f / peak) * 32767.f;
  std::vector<std::int16_t> pcm(mixed.size());
  for (size_t i = 0; i < mixed.size(); ++i) pcm[i] = static_cast<std::int16_t>(std::lround(mixed[i] * scale));
  std::string error;
  // The frame count is the sample count divided by the channel count.
  if (!SGAudio::writeSoundFile(path, pcm.data(), pcm.size() / channels, channels, frontend_assets::kSampleRate,
                               &error)) {
    std::fprintf(stderr, "mkfrontend: %s\n", error.c_str());
    return false;
  }
  return true;
}

std::vector<float> silence(double seconds, int channels) {
  // The buffer holds seconds * rate frames of interleaved zeros, for example 0.12 s mono = 5292
  // samples.
  return std::vector<float>(size_t(seconds * frontend_assets::kSampleRate) * channels, 0.f);
}

// A looping tune: 16 beats of melody over a bass line and a light beat; the loop ends where it starts.
std::vector<float> tune(const std::vector<int>& melody, const std::vector<int>& bass, float bpm, std::uint32_t seed) {
  // At 132 bpm a beat is about 0.4545 s, so the loop lasts about 7.27 s. At 112 bpm it lasts about
  // 8.57 s.
  const double beat = 60.0 / bpm;
  // The buffer is exactly sixteen beats long. Notes that would ring past the end are cut there, so
  // nothing spills beyond the loop point.
  std::vector<float> out = silence(beat * 16, 2);
  Lcg rng{seed};
  for (int b = 0; b < 16; ++b) {
    const double t = b * beat;
    const int m = melody[size_t(b) % melody.size()];
    if (m > -100) {
      // The right channel plays the same note 12 ms later and a little quieter, which gives a
      // slight stereo spread.
      addTone(out, 2, 0, t, beat * 0.9, noteHz(m), 0.35f, 3);
      addTone(out, 2, 1, t + 0.012, beat * 0.9, noteHz(m), 0.28f, 3);
    }
    // b / 2 holds each bass note for two beats, so eight bass notes cover the sixteen beats.
    const int low = bass[size_t(b / 2) % bass.size()];
    for (int ch = 0; ch < 2; ++ch) addTone(out, 2, ch, t, beat * 0.95, noteHz(low), 0.4f, 2);
    // Even beats get a longer, louder noise hit than odd beats, giving a strong-weak pulse.
    addNoise(out, 2, t, b % 2 == 0 ? 0.09 : 0.05, b % 2 == 0 ? 0.25f : 0.12f, rng);
  }
  return out;
}

bool writeSounds(const std::string& dir) {
  bool ok = true;
  {  // an entry is selected: one short blip
    auto s = silence(0.12, 1);
    addTone(s, 1, 0, 0, 0.12, noteHz(12), 1.f, 2);
    ok = writeSound(dir + "/preSelectEffect.mp3", s, 1) && ok;
  }
  {  // an entry is opened: two rising notes
    auto s = silence(0.24, 1);
    addTone(s, 1, 0, 0, 0.1, noteHz(7), 1.f, 2);
    addTone(s, 1, 0, 0.1, 0.14, noteHz(14), 1.f, 2);
    ok = writeSound(dir + "/selectEffect.mp3", s, 1) && ok;
  }
  {  // back: two falling notes
    auto s = silence(0.24, 1);
    addTone(s, 1, 0, 0, 0.1, noteHz(10), 1.f, 2);
    addTone(s, 1, 0, 0.1, 0.14, noteHz(3), 1.f, 2);
    ok = writeSound(dir + "/backButtonEffect.mp3", s, 1) && ok;
  }
  {  // a value is changed: a short tick
    auto s = silence(0.08, 1);
    addTone(s, 1, 0, 0, 0.08, noteHz(19), 1.f, 1);
    ok = writeSound(dir + "/chooseDifficultyEffect.mp3", s, 1) && ok;
  }
  // Semitones from A4; -100 is a rest.
  ok = writeSound(dir + "/02 - GO AHEAD.mp3",
                  tune({3, 7, 10, 15, 14, 10, 7, 10, 5, 8, 12, 17, 15, 12, 8, -100}, {-21, -21, -16, -16, -18, -18, -14, -14},
                       132.f, 77u),
                  2) && ok;
  ok = writeSound(dir + "/03 - RETURN.mp3",
                  tune({0, -100, 3, 5, 7, 5, 3, 0, -2, -100, 2, 3, 5, 3, 2, -2}, {-24, -24, -19, -19, -26, -26, -21, -21},
                       112.f, 91u),
                  2) && ok;
  return ok;
}

// ---- String tables ----------------------------------------------------------------------------------------

std::string escapeXml(const std::string& s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += ch;
    }
  }
  return out;
}

// std::getline drops a trailing empty field, so one is added back when the line ends with the
// separator. For example "key|a|" yields "key", "a" and "".
std::vector<std::string> splitCells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '|')) cells.push_back(cell);
  if (!line.empty() && line.back() == '|') cells.push_back("");
  return cells;
}

bool readStrings(const std::string& source, std::vector<std::string>& files, std::vector<std::string>& seen) {
  std::ifstream in(source);
  if (!in) {
    std::fprintf(stderr, "mkfrontend: cannot read %s\n", source.c_str());
    return false;
  }
  const size_t languages = frontend_assets::kStringFiles.size();
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Empty lines and lines starting with # are skipped; their line numbers still count for error
    // messages.
    if (line.empty() || line[0] == '#') continue;
    const auto cells = splitCells(line);
    // A valid line is a key followed by exactly one text per language file: eleven texts, twelve
    // cells. The key and the English text must not be empty.
    if (cells.size() != languages + 1 || cells[0].empty() || cells[1].empty()) {
      std::fprintf(stderr, "mkfrontend: %s:%d: want a key and %zu texts, English not empty\n", source.c_str(), lineNo,
                   languages);
      return false;
    }
    // seen is shared across all source files, so a key may appear only once in the whole set. The
    // search is linear.
    if (std::find(seen.begin(), seen.end(), cells[0]) != seen.end()) {
      std::fprintf(stderr, "mkfrontend: %s:%d: key %s twice\n", source.c_str(), lineNo, cells[0].c_str());
      return false;
    }
    seen.push_back(cells[0]);
    for (size_t l = 0; l < languages; ++l) {
      // An empty text would leave its name unpaired in the loader: fall back to English instead.
      const std::string& text = cells[l + 1].empty() ? cells[1] : cells[l + 1];
      // Each language file gets one entry per key, in source order, with both key and text
      // escaped.
      files[l] += "  <string name=\"" + escapeXml(cells[0]) + "\">" + escapeXml(text) + "</string>\n";
    }
  }
  return true;
}

bool writeStrings(const std::string& dir, const std::vector<std::string>& sources) {
  const size_t languages = frontend_assets::kStringFiles.size();
  std::vector<std::string> files(languages, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n");
  std::vector<std::string> seen;
  // Every source is read before anything is written. A bad line in any file leaves every existing
  // string table untouched.
  for (const std::string& source : sources)
    if (!readStrings(source, files, seen)) return false;
  bool ok = true;
  for (size_t l = 0; l < languages; ++l) {
    files[l] += "</resources>\n";
    const std::string path = dir + "/" + frontend_assets::kStringFiles[l];
    // Each table is written through its own temporary file. The first failure stops and returns,
    // leaving any later tables unwritten.
    if (!sg2d::sgWriteFileAtomically(path, files[l].data(), files[l].size(), nullptr, false)) {
      std::fprintf(stderr, "mkfrontend: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return ok;
}

// The sibling selection screens: backgrounds as the others; a frame is its rim and its floor over a
// clear inside; sprites flat in their colour with a darker rim.
bool writeSiblingSelectPictures(const std::string& dir) {
  bool ok = true;
  // Missions 1 to count - 1 are numbered and the last one is hf_missionfinal, so the count must be
  // at least 1.
  for (const auto& p : frontend_assets::siblingSelectPictures(kHFMissionCount)) {
    Canvas c(p.width, p.height);
    const Rgba body = opaque(frontend_assets::signatureColour(p.colour));
    switch (p.kind) {
      case frontend_assets::SelectKind::kBackground:
        drawBackground(c, p.colour, frontend_assets::Picture{p.name.c_str(), p.width, p.height});
        break;
      case frontend_assets::SelectKind::kFrame: {
        // For a 720-high frame the rim is max(4, 10) = 10 pixels. Everything between the rim and
        // the floor is never drawn and stays transparent.
        const int rim = std::max(4, p.height / 72);
        const Rgba edge = darker(body, 0.6f);
        c.rect(0, 0, p.width, rim, edge);
        c.rect(0, p.height - rim, p.width, rim, edge);
        c.rect(0, 0, rim, p.height, edge);
        c.rect(p.width - rim, 0, rim, p.height, edge);
        // The frame's floor, as the backgrounds' floors: tells this screen from the one beneath it.
        const int side = frontend_assets::backgroundPatchSide(p.width, p.height);
        // The floor is 120 rows for 1280 x 720, tinted from the frame's own colour over the dark
        // base.
        c.rect(0, p.height - side, p.width, side, opaque(frontend_assets::backgroundTint(p.colour)));
        break;
      }
      case frontend_assets::SelectKind::kSprite: {
        c.rect(0, 0, p.width, p.height, darker(body, 0.5f));
        const int rim = std::max(2, std::min(p.width, p.height) / 16);
        c.rect(rim, rim, p.width - 2 * rim, p.height - 2 * rim, body);
        c.roundCorners(std::min(p.width, p.height) * 0.15f);
        break;
      }
    }
    ok = c.save(dir + "/" + p.name + ".png") && ok;
  }
  // The characters' voices: a short call each, pitched apart.
  const int pitch[] = {-5, 4, -9, 9};
  for (size_t i = 0; i < frontend_assets::kSiblingVoices.size(); ++i) {
    auto s = silence(0.3, 1);
    addTone(s, 1, 0, 0, 0.12, noteHz(pitch[i]), 0.9f, 3);
    // The second tone is five semitones higher, starts after a 10 ms gap and ends exactly at the
    // 0.3 s buffer end.
    addTone(s, 1, 0, 0.13, 0.17, noteHz(pitch[i] + 5), 0.9f, 3);
    ok = writeSound(dir + "/" + frontend_assets::kSiblingVoices[i], s, 1) && ok;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // At least one strings file is required besides the bundle directory.
  if (argc < 3) {
    std::fprintf(stderr, "usage: mkfrontend BUNDLE_DIR STRINGS_TXT...\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Every writer runs even after an earlier one fails, because each call comes before the && ok.
  // The exit code is 1 if any of them failed.
  bool ok = writePictures(dir);
  ok = writeFlatPictures(dir, frontend_assets::kOnlinePictures) && ok;
  ok = writeFlatPictures(dir, frontend_assets::kSiblingPictures) && ok;
  ok = writeSiblingSelectPictures(dir) && ok;
  ok = writeSounds(dir) && ok;
  ok = writeStrings(dir, std::vector<std::string>(argv + 2, argv + argc)) && ok;
  ok = writeFlatPictures(dir, frontend_assets::kSiblingLobbyPictures) && ok;
  return ok ? 0 : 1;
}
