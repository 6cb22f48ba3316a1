// Small value types shared by the whole engine: colours and the blend-factor pair.
#pragma once

#include <cstdint>

#include "SGGeometry.h"

namespace sg2d {

// GL-compatible scalar names without pulling in GL headers.
using SGenum = unsigned int;
using SGubyte = std::uint8_t;

// One byte per channel. A default-constructed value has every member zero (black), and the
// defaulted == compares member by member.
struct Color3B {
    SGubyte r = 0, g = 0, b = 0;
    constexpr Color3B() = default;
    constexpr Color3B(SGubyte r_, SGubyte g_, SGubyte b_) : r(r_), g(g_), b(b_) {}
    constexpr bool operator==(const Color3B&) const = default;
};

struct Color4B {
    SGubyte r = 0, g = 0, b = 0, a = 0;
    constexpr Color4B() = default;
    constexpr Color4B(SGubyte r_, SGubyte g_, SGubyte b_, SGubyte a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color4B&) const = default;
};

// Float channels; the conversion helpers below map bytes 0–255 onto 0.0–1.0.
struct Color4F {
    float r = 0, g = 0, b = 0, a = 0;
    constexpr Color4F() = default;
    constexpr Color4F(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color4F&) const = default;
};

// Source and destination blend factors (GL enum values).
struct BlendFunc {
    // Both factors are zero until they are set.
    SGenum src = 0;
    SGenum dst = 0;
    constexpr bool operator==(const BlendFunc&) const = default;
};

constexpr Color3B sgWHITE{255, 255, 255};
constexpr Color3B sgBLACK{0, 0, 0};

constexpr Color3B sgc3(SGubyte r, SGubyte g, SGubyte b) { return Color3B(r, g, b); }
constexpr Color4B sgc4(SGubyte r, SGubyte g, SGubyte b, SGubyte a) { return Color4B(r, g, b, a); }
// Color3B carries no alpha, so the result is fully opaque (a = 1).
constexpr Color4F sgc4FFromsgc3B(Color3B c) { return Color4F(c.r / 255.f, c.g / 255.f, c.b / 255.f, 1.f); }
constexpr Color4F sgc4FFromsgc4B(Color4B c) {
    return Color4F(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f);
}
// Scales each channel by 255 and truncates toward zero instead of rounding: 0.5 gives 127.5, which
// is stored as 127.
constexpr Color4B sgc4BFromsgc4F(Color4F c) {
    return Color4B(SGubyte(c.r * 255), SGubyte(c.g * 255), SGubyte(c.b * 255), SGubyte(c.a * 255));
}

}  // namespace sg2d
