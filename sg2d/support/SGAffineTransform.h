// 2D affine transforms: (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty).
#pragma once

#include "SGGeometry.h"

namespace sg2d {

struct SGAffineTransform {
    float a, b, c, d;
    float tx, ty;
};

inline constexpr SGAffineTransform SGAffineTransformIdentity{1.f, 0.f, 0.f, 1.f, 0.f, 0.f};

SGAffineTransform sgAffineTransformMake(float a, float b, float c, float d, float tx, float ty);
SGAffineTransform sgAffineTransformMakeIdentity();
SGPoint sgPointApplyAffineTransform(const SGPoint& point, const SGAffineTransform& t);
SGSize sgSizeApplyAffineTransform(const SGSize& size, const SGAffineTransform& t);
// Axis-aligned bounding rectangle of the four transformed corners.
SGRect sgRectApplyAffineTransform(const SGRect& rect, const SGAffineTransform& t);
// The translation is applied in the transform's own space, before t.
SGAffineTransform sgAffineTransformTranslate(const SGAffineTransform& t, float dx, float dy);
SGAffineTransform sgAffineTransformScale(const SGAffineTransform& t, float sx, float sy);
SGAffineTransform sgAffineTransformRotate(const SGAffineTransform& t, float angle);
// t1 followed by t2.
SGAffineTransform sgAffineTransformConcat(const SGAffineTransform& t1, const SGAffineTransform& t2);
// Exact comparison of all six values.
bool sgAffineTransformEqual(const SGAffineTransform& t1, const SGAffineTransform& t2);
// A singular transform yields infinities or NaN.
SGAffineTransform sgAffineTransformInvert(const SGAffineTransform& t);

}  // namespace sg2d
