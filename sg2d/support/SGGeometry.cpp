/*
 * Implements the math for points, sizes and rectangles, the free point helpers and the text
 * parsers. Comparisons come in two forms: a strict one bounded by kSGFloatEpsilon and a tolerant
 * one that takes the caller's variance. The angle helpers normalize first, so a zero vector acts
 * as the unit x axis. The three string parsers share parsePair; the rectangle parser first cuts
 * its text into two pair strings. The line intersection routine feeds both the segment test and
 * the intersection point.
 */
#include "SGGeometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace sg2d {

bool SGPoint::equals(const SGPoint& o) const {
    // Both axes are strict: a difference of exactly kSGFloatEpsilon already counts as unequal.
    return std::fabs(x - o.x) < kSGFloatEpsilon && std::fabs(y - o.y) < kSGFloatEpsilon;
}

bool SGPoint::fuzzyEquals(const SGPoint& o, float variance) const {
    // The bounds are inclusive, so a variance of 0 passes only exact equality, and a negative
    // variance fails every comparison.
    return x - variance <= o.x && o.x <= x + variance && y - variance <= o.y && o.y <= y + variance;
}

float SGPoint::getAngle(const SGPoint& other) const {
    SGPoint a = sgPointNormalize(*this);
    SGPoint b = sgPointNormalize(other);
    // atan2 of the cross and dot products of the unit vectors gives the signed angle in [-pi, pi].
    // From (1,0) to (0,1) the cross product is 1 and the dot product is 0, giving pi/2; swapping
    // the vectors gives -pi/2.
    float angle = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    // Angles smaller than kSGFloatEpsilon snap to exactly zero, so nearly parallel directions
    // report 0.
    if (std::fabs(angle) < kSGFloatEpsilon) return 0.f;
    return angle;
}

SGPoint SGPoint::rotateByAngle(const SGPoint& pivot, float angle) const {
    // k holds the cosine. The offset from the pivot is turned by the usual rotation and added
    // back, so (2,0) rotated about (1,0) by pi/2 lands near (1,1).
    float s = std::sin(angle), k = std::cos(angle);
    float dx = x - pivot.x, dy = y - pivot.y;
    return SGPoint(pivot.x + k * dx - s * dy, pivot.y + s * dx + k * dy);
}

bool SGSize::equals(const SGSize& o) const {
    return std::fabs(width - o.width) < kSGFloatEpsilon && std::fabs(height - o.height) < kSGFloatEpsilon;
}

void SGRect::setRect(float x, float y, float w, float h) {
    origin.x = x;
    origin.y = y;
    size.width = w;
    size.height = h;
}

bool SGRect::equals(const SGRect& o) const {
    return origin.equals(o.origin) && size.equals(o.size);
}

float SGRect::getMidX() const {
    // The half size is added in double and rounded to float only once.
    return float(double(origin.x) + double(size.width) * 0.5);
}

float SGRect::getMidY() const {
    return float(double(origin.y) + double(size.height) * 0.5);
}

bool SGRect::containsPoint(const SGPoint& p) const {
    // With a negative width or height the max edge lies below the min edge, so no point is
    // contained.
    return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
}

bool SGRect::intersectsRect(const SGRect& r) const {
    // This negates the four ways two rectangles can lie apart; the strict comparisons are what let
    // shared edges count as intersecting.
    return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
             r.getMaxY() < getMinY());
}

namespace {

// Reads the "{a,b}" form; false when the text does not have it.
bool parsePair(const std::string& text, float& first, float& second) {
    // Only the first '{' and the first '}' count, and text outside them is ignored, so "x{1,2}y"
    // reads as (1,2).
    if (text.empty()) return false;
    size_t open = text.find('{');
    if (open == std::string::npos) return false;
    size_t close = text.find('}');
    if (close == std::string::npos || close < open) return false;
    std::string inner = text.substr(open + 1, close - open - 1);
    // A '{' inside rejects nested text, which is why the rectangle parser passes each pair in
    // separately.
    if (inner.empty() || inner.find('{') != std::string::npos) return false;
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t comma = inner.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(inner.substr(start));
            break;
        }
        pieces.push_back(inner.substr(start, comma - start));
        start = comma + 1;
    }
    // The inner text must split into exactly two non-empty pieces, so "{1,2,3}" and "{1,}" both
    // fail.
    if (pieces.size() != 2 || pieces[0].empty() || pieces[1].empty()) return false;
    // strtod without an end pointer skips leading spaces, reads a leading number and ignores the
    // rest. A piece with no number, as in "{a,b}", therefore still succeeds and gives 0.
    first = float(std::strtod(pieces[0].c_str(), nullptr));
    second = float(std::strtod(pieces[1].c_str(), nullptr));
    return true;
}

}  // namespace

SGPoint sgPointFromString(const char* text) {
    float x = 0, y = 0;
    // Null or mismatched text gives zero, which cannot be told apart from a parsed "{0,0}".
    if (!text || !parsePair(text, x, y)) return SGPointZero;
    return SGPoint(x, y);
}

SGSize sgSizeFromString(const char* text) {
    float w = 0, h = 0;
    if (!text || !parsePair(text, w, h)) return SGSizeZero;
    return SGSize(w, h);
}

SGRect sgRectFromString(const char* text) {
    if (!text) return SGRectZero;
    std::string s(text);
    size_t open = s.find('{');
    if (open == std::string::npos) return SGRectZero;
    size_t close = std::string::npos;
    size_t from = 0;
    // The closing brace of "{{x,y},{w,h}}" is the third '}'. For "{{1,2},{3,4}}" the braces close
    // at 5, 11 and 12, so inner becomes "{1,2},{3,4}".
    for (int i = 0; i < 3; ++i) {
        close = s.find('}', from);
        if (close == std::string::npos) return SGRectZero;
        from = close + 1;
    }
    if (close <= open) return SGRectZero;
    std::string inner = s.substr(open + 1, close - open - 1);
    size_t pointEnd = inner.find('}');
    if (pointEnd == std::string::npos) return SGRectZero;
    // Searching from the first pair's '}' (index 4 in that inner) skips the commas inside it and
    // finds the separator at 5.
    size_t comma = inner.find(',', pointEnd);
    if (comma == std::string::npos) return SGRectZero;
    float x = 0, y = 0, w = 0, h = 0;
    if (!parsePair(inner.substr(0, comma), x, y)) return SGRectZero;
    if (!parsePair(inner.substr(comma + 1), w, h)) return SGRectZero;
    return SGRect(x, y, w, h);
}

float sgPointLength(const SGPoint& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

float sgPointDistance(const SGPoint& a, const SGPoint& b) {
    return sgPointLength(a - b);
}

SGPoint sgPointNormalize(const SGPoint& v) {
    float length = sgPointLength(v);
    // A zero vector yields (1,0) instead of dividing by zero.
    if (length == 0.f) return SGPoint(1.f, 0.f);
    return v / length;
}

SGPoint sgPointForAngle(float angle) {
    return SGPoint(std::cos(angle), std::sin(angle));
}

float sgPointToAngle(const SGPoint& v) {
    return std::atan2(v.y, v.x);
}

SGPoint sgPointLerp(const SGPoint& a, const SGPoint& b, float alpha) {
    // alpha is not clamped: 0 gives a, 1 gives b, and values outside [0,1] extrapolate along the
    // line.
    return a * (1.f - alpha) + b * alpha;
}

float sgClampFloat(float value, float bound1, float bound2) {
    float low = bound1, high = bound2;
    // The bounds may come in either order. A NaN value fails both tests below and comes back as
    // the upper bound.
    if (low > high) {
        low = bound2;
        high = bound1;
    }
    if (value < low) return low;
    if (value < high) return value;
    return high;
}

SGPoint sgPointClamp(const SGPoint& p, const SGPoint& minInclusive, const SGPoint& maxInclusive) {
    return SGPoint(sgClampFloat(p.x, minInclusive.x, maxInclusive.x),
                   sgClampFloat(p.y, minInclusive.y, maxInclusive.y));
}

SGPoint sgPointFromSize(const SGSize& size) {
    return SGPoint(size.width, size.height);
}

SGPoint sgPointComponentOp(const SGPoint& p, float (*op)(float)) {
    return SGPoint(op(p.x), op(p.y));
}

bool sgPointFuzzyEqual(const SGPoint& a, const SGPoint& b, float variance) {
    return a.fuzzyEquals(b, variance);
}

SGPoint sgPointComponentMultiply(const SGPoint& a, const SGPoint& b) {
    return SGPoint(a.x * b.x, a.y * b.y);
}

float sgPointAngleSigned(const SGPoint& a, const SGPoint& b) {
    return a.getAngle(b);
}

SGPoint sgPointRotateByAngle(const SGPoint& v, const SGPoint& pivot, float angle) {
    return v.rotateByAngle(pivot, angle);
}

bool sgPointLineIntersect(const SGPoint& A, const SGPoint& B, const SGPoint& C, const SGPoint& D, float* S,
                          float* T) {
    // A line through two identical points has no direction, so the function returns false before S
    // or T is written.
    if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) return false;
    const SGPoint BA = B - A, DC = D - C, AC = A - C;
    // s is the parameter along AB and t the parameter along CD, each a cross product divided by
    // the denominator. For A(0,0), B(2,0), C(1,-1), D(1,1) both are 2/4, and the lines meet at
    // (1,0).
    float s = DC.x * AC.y - DC.y * AC.x;
    float t = BA.x * AC.y - BA.y * AC.x;
    const float denominator = DC.y * BA.x - DC.x * BA.y;
    bool hit;
    // Parallel lines count as a hit only when a cross product is zero, that is when they coincide.
    // S and T then receive the undivided cross products, which are 0 for exactly coincident lines.
    if (denominator == 0.f) {
        hit = (s == 0.f || t == 0.f);
    } else {
        s /= denominator;
        t /= denominator;
        hit = true;
    }
    if (S) *S = s;
    if (T) *T = t;
    return hit;
}

bool sgPointSegmentIntersect(const SGPoint& A, const SGPoint& B, const SGPoint& C, const SGPoint& D) {
    float s = 0, t = 0;
    // Both parameters must lie in [0,1], so touching at an endpoint counts.
    return sgPointLineIntersect(A, B, C, D, &s, &t) && s >= 0.f && s <= 1.f && t >= 0.f && t <= 1.f;
}

SGPoint sgPointIntersectPoint(const SGPoint& A, const SGPoint& B, const SGPoint& C, const SGPoint& D) {
    float s = 0, t = 0;
    // When the lines miss, the zero point is returned, which cannot be told apart from a real hit
    // at the origin. For coincident lines s is 0, so A is returned.
    if (sgPointLineIntersect(A, B, C, D, &s, &t)) return A + (B - A) * s;
    return SGPointZero;
}

// This gives the unsigned angle in [0, pi] between the directions, unlike getAngle.
float sgPointAngle(const SGPoint& a, const SGPoint& b) {
    SGPoint na = sgPointNormalize(a), nb = sgPointNormalize(b);
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN.
    float dot = sgClampFloat(na.x * nb.x + na.y * nb.y, -1.f, 1.f);
    float angle = std::acos(dot);
    if (std::fabs(angle) < kSGFloatEpsilon) return 0.f;
    return angle;
}

}  // namespace sg2d
