// Points, sizes, rectangles and the free point functions.
#pragma once

namespace sg2d {

// 32-bit float epsilon used by the tolerant comparisons.
constexpr float kSGFloatEpsilon = 1.1920929e-7f;

struct SGSize;

struct SGPoint {
    float x = 0.f;
    float y = 0.f;

    constexpr SGPoint() = default;
    constexpr SGPoint(float x_, float y_) : x(x_), y(y_) {}
    constexpr SGPoint(const SGPoint&) = default;
    explicit SGPoint(const SGSize& size);
    SGPoint& operator=(const SGPoint&) = default;
    SGPoint& operator=(const SGSize& size);

    void setPoint(float x_, float y_) { x = x_; y = y_; }
    SGPoint operator+(const SGPoint& o) const { return SGPoint(x + o.x, y + o.y); }
    SGPoint operator-(const SGPoint& o) const { return SGPoint(x - o.x, y - o.y); }
    SGPoint operator-() const { return SGPoint(-x, -y); }
    SGPoint operator*(float f) const { return SGPoint(x * f, y * f); }
    SGPoint operator/(float f) const { return SGPoint(x / f, y / f); }

    // Each component within FLT_EPSILON (strict).
    bool equals(const SGPoint& o) const;
    // Each component within [value - variance, value + variance].
    bool fuzzyEquals(const SGPoint& o, float variance) const;
    // Signed angle in radians from this direction to the other, counter-clockwise positive.
    float getAngle(const SGPoint& other) const;
    // This point rotated counter-clockwise about the pivot.
    SGPoint rotateByAngle(const SGPoint& pivot, float angle) const;
};

struct SGSize {
    float width = 0.f;
    float height = 0.f;

    constexpr SGSize() = default;
    constexpr SGSize(float w, float h) : width(w), height(h) {}
    constexpr SGSize(const SGSize&) = default;
    explicit SGSize(const SGPoint& p) : width(p.x), height(p.y) {}
    SGSize& operator=(const SGSize&) = default;
    SGSize& operator=(const SGPoint& p) { width = p.x; height = p.y; return *this; }

    void setSize(float w, float h) { width = w; height = h; }
    SGSize operator+(const SGSize& o) const { return SGSize(width + o.width, height + o.height); }
    SGSize operator-(const SGSize& o) const { return SGSize(width - o.width, height - o.height); }
    SGSize operator*(float f) const { return SGSize(width * f, height * f); }
    SGSize operator/(float f) const { return SGSize(width / f, height / f); }
    bool equals(const SGSize& o) const;
};

inline SGPoint::SGPoint(const SGSize& size) : x(size.width), y(size.height) {}
inline SGPoint& SGPoint::operator=(const SGSize& size) {
    x = size.width;
    y = size.height;
    return *this;
}

struct SGRect {
    SGPoint origin;
    SGSize size;

    constexpr SGRect() = default;
    constexpr SGRect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr SGRect(const SGRect&) = default;
    SGRect& operator=(const SGRect&) = default;

    void setRect(float x, float y, float w, float h);
    bool equals(const SGRect& o) const;
    float getMinX() const { return origin.x; }
    float getMinY() const { return origin.y; }
    float getMaxX() const { return origin.x + size.width; }
    float getMaxY() const { return origin.y + size.height; }
    float getMidX() const;
    float getMidY() const;
    // All four edges belong to the rectangle.
    bool containsPoint(const SGPoint& p) const;
    // Rectangles that only touch along an edge or a corner intersect.
    bool intersectsRect(const SGRect& r) const;
};

inline constexpr SGPoint SGPointZero{0.f, 0.f};
inline constexpr SGSize SGSizeZero{0.f, 0.f};
inline constexpr SGRect SGRectZero{0.f, 0.f, 0.f, 0.f};

// Text parsers for "{x,y}", "{w,h}" and "{{x,y},{w,h}}"; zero values when the form does not match.
SGPoint sgPointFromString(const char* text);
SGSize sgSizeFromString(const char* text);
SGRect sgRectFromString(const char* text);

// Free point functions.
float sgPointLength(const SGPoint& v);
float sgPointDistance(const SGPoint& a, const SGPoint& b);
SGPoint sgPointNormalize(const SGPoint& v);
SGPoint sgPointForAngle(float angle);
float sgPointToAngle(const SGPoint& v);
SGPoint sgPointLerp(const SGPoint& a, const SGPoint& b, float alpha);
float sgClampFloat(float value, float bound1, float bound2);
SGPoint sgPointClamp(const SGPoint& p, const SGPoint& minInclusive, const SGPoint& maxInclusive);
SGPoint sgPointFromSize(const SGSize& size);
SGPoint sgPointComponentOp(const SGPoint& p, float (*op)(float));
bool sgPointFuzzyEqual(const SGPoint& a, const SGPoint& b, float variance);
SGPoint sgPointComponentMultiply(const SGPoint& a, const SGPoint& b);
float sgPointAngleSigned(const SGPoint& a, const SGPoint& b);
SGPoint sgPointRotateByAngle(const SGPoint& v, const SGPoint& pivot, float angle);
// True when the lines AB and CD meet or coincide; S and T are the hit parameters.
bool sgPointLineIntersect(const SGPoint& A, const SGPoint& B, const SGPoint& C, const SGPoint& D, float* S,
                          float* T);
bool sgPointSegmentIntersect(const SGPoint& A, const SGPoint& B, const SGPoint& C, const SGPoint& D);
SGPoint sgPointIntersectPoint(const SGPoint& A, const SGPoint& B, const SGPoint& C, const SGPoint& D);
float sgPointAngle(const SGPoint& a, const SGPoint& b);

}  // namespace sg2d
