/*
 * Helpers for the controls: the bounding rectangle of two rectangles, conversion between RGB and
 * HSV in doubles, and a sprite made from a named frame of the shared cache. rgbFromHsv maps the
 * output of hsvFromRgb back to the same colour, with the hue in degrees and the other components
 * in 0..1.
 */
#include "SGControlHelpers.h"

#include <algorithm>
#include <cmath>

#include "SGSprite.h"

namespace sg2d::extension {

// Example: (0, 0, 10, 10) and (5, 5, 10, 10) give (0, 0, 15, 15).
SGRect SGControlHelpers::rectUnion(const SGRect& a, const SGRect& b) {
    const float x = std::min(a.getMinX(), b.getMinX());
    const float y = std::min(a.getMinY(), b.getMinY());
    const float right = std::max(a.getMaxX(), b.getMaxX());
    const float top = std::max(a.getMaxY(), b.getMaxY());
    return SGRect(x, y, right - x, top - y);
}

HsvColour SGControlHelpers::hsvFromRgb(const RgbaColour& in) {
    HsvColour out;
    const double max = std::max({in.r, in.g, in.b});
    const double min = std::min({in.r, in.g, in.b});
    const double delta = max - min;
    out.v = max;
    // Covers black and a NaN maximum, giving saturation 0 and hue -1.
    if (!(max > 0.0)) {
        out.s = 0.0;
        out.h = -1.0;
        return out;
    }
    out.s = delta / max;
    // A grey has no hue: 0 / 0 here, which rgbFromHsv turns back into the same grey.
    if (in.r >= max) {
        // The largest component picks the sector: red gives -1..1, green 1..3 and blue 3..5,
        // scaled by 60 into degrees. Example: (1, 0.5, 0) gives 0.5, which is 30 degrees; (1, 0,
        // 0.5) gives -30, wrapped to 330.
        out.h = (in.g - in.b) / delta;
    } else if (in.g >= max) {
        out.h = 2.0 + (in.b - in.r) / delta;
    } else {
        out.h = 4.0 + (in.r - in.g) / delta;
    }
    out.h *= 60.0;
    if (out.h < 0.0) out.h += 360.0;
    return out;
}

RgbaColour SGControlHelpers::rgbFromHsv(const HsvColour& in) {
    RgbaColour out;
    out.a = 1.0;
    const double s = std::clamp(in.s, 0.0, 1.0);
    // A NaN value gives black, and saturation and value are clamped into 0..1.
    const double v = std::isnan(in.v) ? 0.0 : std::clamp(in.v, 0.0, 1.0);
    if (!(in.s > 0.0)) {
        // Grey: kept when the hue is undefined (NaN), as hsvFromRgb hands it over.
        const double grey = std::isnan(in.h) ? v : 0.0;
        out.r = out.g = out.b = grey;
        return out;
    }
    // An undefined hue (NaN, -1) or one outside the circle counts as red; converting NaN to an integer
    // below would be undefined.
    double hh = (std::isnan(in.h) || in.h < 0.0 || in.h >= 360.0) ? 0.0 : in.h;
    hh /= 60.0;
    // Truncation picks the sector 0..5 and ff the position inside it. Example: hue 30 with s = 1
    // and v = 1 gives i = 0, ff = 0.5, p = 0 and t = 0.5, so (1, 0.5, 0).
    const int i = static_cast<int>(hh);
    const double ff = hh - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * ff);
    const double t = v * (1.0 - s * (1.0 - ff));
    switch (i) {
        case 0: out.r = v, out.g = t, out.b = p; break;
        case 1: out.r = q, out.g = v, out.b = p; break;
        case 2: out.r = p, out.g = v, out.b = t; break;
        case 3: out.r = p, out.g = q, out.b = v; break;
        case 4: out.r = t, out.g = p, out.b = v; break;
        // Sector 5; hh stays below 6 because the hue is below 360.
        default: out.r = v, out.g = p, out.b = q; break;
    }
    out.r = std::clamp(out.r, 0.0, 1.0);
    out.g = std::clamp(out.g, 0.0, 1.0);
    out.b = std::clamp(out.b, 0.0, 1.0);
    return out;
}

SGSprite* SGControlHelpers::addSpriteToTarget(const char* frameName, SGNode* target, const SGPoint& position,
                                              const SGPoint& anchor) {
    SGSprite* sprite = SGSprite::createWithSpriteFrameName(frameName);
    if (sprite == nullptr) return nullptr;
    sprite->setPosition(position);
    sprite->setAnchorPoint(anchor);
    // With a null target the sprite is only created and placed.
    if (target != nullptr) target->addChild(sprite);
    return sprite;
}

}  // namespace sg2d::extension
