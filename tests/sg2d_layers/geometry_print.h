// Exact comparisons and readable failures for the geometry and colour values the layer and menu tests check.
#pragma once

#include <ostream>

#include "SGGeometry.h"
#include "sgTypes.h"

namespace sg2d {
inline bool operator==(const SGPoint& a, const SGPoint& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const SGSize& a, const SGSize& b) { return a.width == b.width && a.height == b.height; }
inline void PrintTo(const SGPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const SGSize& s, std::ostream* os) { *os << s.width << " x " << s.height; }
inline void PrintTo(const Color4F& c, std::ostream* os) { *os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")"; }
inline void PrintTo(const Color3B& c, std::ostream* os) { *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")"; }
}  // namespace sg2d
