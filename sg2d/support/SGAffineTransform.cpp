/*
 * Applies and builds 2D affine transforms in the (a, b, c, d, tx, ty) layout, where a point maps
 * to (a*x + c*y + tx, b*x + d*y + ty). Point, size and rectangle mapping all go through the same
 * linear part. The translate, scale and rotate helpers put their operation before the given
 * transform, and concat chains two transforms in the order they are given. Inversion divides by
 * the determinant and does not check it.
 */
#include "SGAffineTransform.h"

#include <algorithm>
#include <cmath>

namespace sg2d {

SGAffineTransform sgAffineTransformMake(float a, float b, float c, float d, float tx, float ty) {
    return SGAffineTransform{a, b, c, d, tx, ty};
}

SGAffineTransform sgAffineTransformMakeIdentity() {
    return SGAffineTransformIdentity;
}

SGPoint sgPointApplyAffineTransform(const SGPoint& p, const SGAffineTransform& t) {
    const double x = p.x, y = p.y;
    // Each product and sum is taken in double and rounded to float once, so a large translation
    // loses less precision than float arithmetic would.
    return SGPoint(float(double(t.a) * x + double(t.c) * y + double(t.tx)),
                   float(double(t.b) * x + double(t.d) * y + double(t.ty)));
}

SGSize sgSizeApplyAffineTransform(const SGSize& s, const SGAffineTransform& t) {
    const double w = s.width, h = s.height;
    // A size is treated as a vector, so tx and ty are left out.
    return SGSize(float(double(t.a) * w + double(t.c) * h), float(double(t.b) * w + double(t.d) * h));
}

SGRect sgRectApplyAffineTransform(const SGRect& rect, const SGAffineTransform& t) {
    const float top = rect.getMinY(), left = rect.getMinX();
    const float right = rect.getMaxX(), bottom = rect.getMaxY();
    // All four corners are mapped because a rotation or shear can move any of them to an extreme;
    // for example, (0,0,2,1) under a 90-degree rotation (a=0, b=1, c=-1, d=0) gives the corners
    // (0,0), (0,2), (-1,0) and (-1,2), and so the rectangle (-1,0,1,2).
    const SGPoint corners[4] = {
        sgPointApplyAffineTransform(SGPoint(left, top), t),
        sgPointApplyAffineTransform(SGPoint(right, top), t),
        sgPointApplyAffineTransform(SGPoint(left, bottom), t),
        sgPointApplyAffineTransform(SGPoint(right, bottom), t),
    };
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const SGPoint& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return SGRect(minX, minY, maxX - minX, maxY - minY);
}

SGAffineTransform sgAffineTransformTranslate(const SGAffineTransform& t, float dx, float dy) {
    // The offset goes through the linear part first; for example, with a=d=2 and dx=3, tx grows by
    // 6.
    return SGAffineTransform{t.a, t.b, t.c, t.d, t.tx + t.a * dx + t.c * dy, t.ty + t.b * dx + t.d * dy};
}

SGAffineTransform sgAffineTransformScale(const SGAffineTransform& t, float sx, float sy) {
    // Only the columns are scaled and the translation is kept, so the scale acts before t.
    return SGAffineTransform{t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty};
}

SGAffineTransform sgAffineTransformRotate(const SGAffineTransform& t, float angle) {
    const float s = std::sin(angle), k = std::cos(angle);
    // For the identity this gives a=cos, b=sin, c=-sin, d=cos, so (1,0) maps to (cos, sin).
    return SGAffineTransform{t.a * k + t.c * s, t.b * k + t.d * s, t.c * k - t.a * s,
                             t.d * k - t.b * s, t.tx, t.ty};
}

SGAffineTransform sgAffineTransformConcat(const SGAffineTransform& t1, const SGAffineTransform& t2) {
    // For example, translating by tx=1 and then scaling by 2 gives a=2 and tx=2, so the origin
    // lands on 2.
    return SGAffineTransform{t1.a * t2.a + t1.b * t2.c,
                             t1.a * t2.b + t1.b * t2.d,
                             t1.c * t2.a + t1.d * t2.c,
                             t1.c * t2.b + t1.d * t2.d,
                             t1.tx * t2.a + t1.ty * t2.c + t2.tx,
                             t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

bool sgAffineTransformEqual(const SGAffineTransform& t1, const SGAffineTransform& t2) {
    // Uses float ==, so a transform that holds NaN never equals anything, not even itself.
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

SGAffineTransform sgAffineTransformInvert(const SGAffineTransform& t) {
    // For a=d=2 and tx=4 the determinant is 4, which gives k=0.25, a'=0.5 and tx'=-2; this undoes
    // x to 2x+4.
    const float k = 1.f / (t.a * t.d - t.b * t.c);
    return SGAffineTransform{t.d * k, -t.b * k, -t.c * k, t.a * k, k * (t.c * t.ty - t.d * t.tx),
                             k * (t.b * t.tx - t.a * t.ty)};
}

}  // namespace sg2d
