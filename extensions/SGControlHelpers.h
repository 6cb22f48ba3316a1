// Helpers shared by the controls: rectangle union, RGB <-> HSV, and a sprite placed from a sprite frame.
#pragma once

#include "SGGeometry.h"

namespace sg2d {
class SGNode;
class SGSprite;
}  // namespace sg2d

namespace sg2d::extension {

// Components in 0..1.
struct RgbaColour {
    double r = 0, g = 0, b = 0, a = 0;
};

// Hue in degrees (0 to below 360, -1 or NaN when undefined), saturation and value in 0..1.
struct HsvColour {
    double h = 0, s = 0, v = 0;
};

class SGControlHelpers {
public:
    // The smallest rectangle holding both.
    static SGRect rectUnion(const SGRect& a, const SGRect& b);
    static HsvColour hsvFromRgb(const RgbaColour& in);
    static RgbaColour rgbFromHsv(const HsvColour& in);
    // A sprite of the named frame of the shared frame cache, placed and added to the target; null (and
    // nothing added) when the frame is unknown.
    static SGSprite* addSpriteToTarget(const char* frameName, SGNode* target, const SGPoint& position,
                                       const SGPoint& anchor);
};

}  // namespace sg2d::extension
