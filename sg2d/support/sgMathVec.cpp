/*
 * Scalar helpers and free-function 3- and 4-component vector arithmetic. Most vector routines
 * build their result in one call to sgmVec3Fill or sgmVec4Fill and return the caller's pOut, so
 * calls can be nested. Every argument of that Fill call is computed before anything is stored, so
 * in those routines pOut may point at an input. Matrix routines read sgmMat4::mat as 16 floats
 * stored column by column, with the translation in m[12..14]. The Inverse variants subtract that
 * translation and then apply the transposed 3x3 block.
 */
#include <cmath>

#include "sgMacros.h"
#include "sgMath.h"

namespace sg2d {

float sgmSQR(float s) { return s * s; }
float sgmDegreesToRadians(float degrees) { return degrees * sgmPIOver180; }
float sgmRadiansToDegrees(float radians) { return radians * sgmPIUnder180; }
float sgmMin(float lhs, float rhs) { return lhs < rhs ? lhs : rhs; }
float sgmMax(float lhs, float rhs) { return lhs > rhs ? lhs : rhs; }

// True when |lhs - rhs| < sgmEpsilon, with both bounds strict. The sums a ± e are formed in
// double, so they are not rounded to float precision.
bool sgmAlmostEqual(float lhs, float rhs) {
    const double a = lhs, b = rhs, e = sgmEpsilon;
    return a - e < b && b < a + e;
}

// ---- sgmVec3 ----

sgmVec3* sgmVec3Fill(sgmVec3* pOut, float x, float y, float z) {
    pOut->x = x;
    pOut->y = y;
    pOut->z = z;
    return pOut;
}

sgmVec3* sgmVec3Zero(sgmVec3* pOut) { return sgmVec3Fill(pOut, 0, 0, 0); }

float sgmVec3LengthSq(const sgmVec3* p) { return sgmSQR(p->x) + sgmSQR(p->y) + sgmSQR(p->z); }

float sgmVec3Length(const sgmVec3* p) { return std::sqrt(sgmVec3LengthSq(p)); }

sgmVec3* sgmVec3Normalize(sgmVec3* pOut, const sgmVec3* pIn) {
    const float l = 1.0f / sgmVec3Length(pIn);
    return sgmVec3Fill(pOut, pIn->x * l, pIn->y * l, pIn->z * l);
}

// Right-handed cross product. For example, (1,0,0) × (0,1,0) gives (0·0−0·1, 0·0−1·0, 1·1−0·0) =
// (0,0,1).
sgmVec3* sgmVec3Cross(sgmVec3* pOut, const sgmVec3* a, const sgmVec3* b) {
    return sgmVec3Fill(pOut, a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
}

float sgmVec3ScalarProduct(const sgmVec3* a, const sgmVec3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

sgmVec3* sgmVec3Add(sgmVec3* pOut, const sgmVec3* a, const sgmVec3* b) {
    return sgmVec3Fill(pOut, a->x + b->x, a->y + b->y, a->z + b->z);
}

sgmVec3* sgmVec3Subtract(sgmVec3* pOut, const sgmVec3* a, const sgmVec3* b) {
    return sgmVec3Fill(pOut, a->x - b->x, a->y - b->y, a->z - b->z);
}

sgmVec3* sgmVec3Scale(sgmVec3* pOut, const sgmVec3* pIn, float s) {
    return sgmVec3Fill(pOut, pIn->x * s, pIn->y * s, pIn->z * s);
}

// Treats v as a point with an implied w = 1: it applies the 3x3 block and adds the translation
// m[12..14]. The bottom row (m[3], m[7], m[11], m[15]) is ignored, so there is no perspective
// divide.
sgmVec3* sgmVec3Transform(sgmVec3* pOut, const sgmVec3* v, const sgmMat4* pM) {
    const float* m = pM->mat;
    return sgmVec3Fill(pOut, v->x * m[0] + v->y * m[4] + v->z * m[8] + m[12],
                       v->x * m[1] + v->y * m[5] + v->z * m[9] + m[13],
                       v->x * m[2] + v->y * m[6] + v->z * m[10] + m[14]);
}

// Treats v as a direction: this is sgmVec3Transform without the translation term, so (1,0,0) under
// a pure translation stays (1,0,0).
sgmVec3* sgmVec3TransformNormal(sgmVec3* pOut, const sgmVec3* v, const sgmMat4* pM) {
    const float* m = pM->mat;
    return sgmVec3Fill(pOut, v->x * m[0] + v->y * m[4] + v->z * m[8], v->x * m[1] + v->y * m[5] + v->z * m[9],
                       v->x * m[2] + v->y * m[6] + v->z * m[10]);
}

// Runs the full 4x4 product with w = 1 and divides every component by the resulting w. For affine
// matrices r.w comes out as 1.
sgmVec3* sgmVec3TransformCoord(sgmVec3* pOut, const sgmVec3* v, const sgmMat4* pM) {
    sgmVec4 in{v->x, v->y, v->z, 1.0f};
    sgmVec4 r;
    sgmVec4Transform(&r, &in, pM);
    return sgmVec3Fill(pOut, r.x / r.w, r.y / r.w, r.z / r.w);
}

// Multiplies by the transpose of the 3x3 block after removing the translation. This equals the
// true inverse only when that block is orthonormal (a pure rotation); with scale or shear the
// result differs.
sgmVec3* sgmVec3InverseTransform(sgmVec3* pOut, const sgmVec3* v, const sgmMat4* pM) {
    const float* m = pM->mat;
    const sgmVec3 d{v->x - m[12], v->y - m[13], v->z - m[14]};
    return sgmVec3Fill(pOut, d.x * m[0] + d.y * m[1] + d.z * m[2], d.x * m[4] + d.y * m[5] + d.z * m[6],
                       d.x * m[8] + d.y * m[9] + d.z * m[10]);
}

// The same transposed 3x3 product with no translation step, for directions.
sgmVec3* sgmVec3InverseTransformNormal(sgmVec3* pOut, const sgmVec3* v, const sgmMat4* pM) {
    const float* m = pM->mat;
    const sgmVec3 d = *v;
    return sgmVec3Fill(pOut, d.x * m[0] + d.y * m[1] + d.z * m[2], d.x * m[4] + d.y * m[5] + d.z * m[6],
                       d.x * m[8] + d.y * m[9] + d.z * m[10]);
}

bool sgmVec3AreEqual(const sgmVec3* p1, const sgmVec3* p2) {
    return sgmAlmostEqual(p1->x, p2->x) && sgmAlmostEqual(p1->y, p2->y) && sgmAlmostEqual(p1->z, p2->z);
}

// When pOut equals pIn, the copy is skipped and pOut is returned unchanged.
sgmVec3* sgmVec3Assign(sgmVec3* pOut, const sgmVec3* pIn) {
    if (pOut != pIn) *pOut = *pIn;
    return pOut;
}

// ---- sgmVec4 ----

sgmVec4* sgmVec4Fill(sgmVec4* pOut, float x, float y, float z, float w) {
    pOut->x = x;
    pOut->y = y;
    pOut->z = z;
    pOut->w = w;
    return pOut;
}

sgmVec4* sgmVec4Add(sgmVec4* pOut, const sgmVec4* a, const sgmVec4* b) {
    return sgmVec4Fill(pOut, a->x + b->x, a->y + b->y, a->z + b->z, a->w + b->w);
}

sgmVec4* sgmVec4Subtract(sgmVec4* pOut, const sgmVec4* a, const sgmVec4* b) {
    return sgmVec4Fill(pOut, a->x - b->x, a->y - b->y, a->z - b->z, a->w - b->w);
}

float sgmVec4ScalarProduct(const sgmVec4* a, const sgmVec4* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

float sgmVec4LengthSq(const sgmVec4* p) { return sgmSQR(p->x) + sgmSQR(p->y) + sgmSQR(p->z) + sgmSQR(p->w); }

float sgmVec4Length(const sgmVec4* p) { return std::sqrt(sgmVec4LengthSq(p)); }

sgmVec4* sgmVec4Normalize(sgmVec4* pOut, const sgmVec4* pIn) {
    const float l = sgmVec4Length(pIn);
    return sgmVec4Fill(pOut, pIn->x / l, pIn->y / l, pIn->z / l, pIn->w / l);
}

sgmVec4* sgmVec4Scale(sgmVec4* pOut, const sgmVec4* pIn, float s) {
    sgmVec4Normalize(pOut, pIn);
    return sgmVec4Fill(pOut, pOut->x * s, pOut->y * s, pOut->z * s, pOut->w * s);
}

sgmVec4* sgmVec4Transform(sgmVec4* pOut, const sgmVec4* v, const sgmMat4* pM) {
    const float* m = pM->mat;
    const sgmVec4 in = *v;  // pOut may be v
    return sgmVec4Fill(pOut, in.x * m[0] + in.y * m[4] + in.z * m[8] + in.w * m[12],
                       in.x * m[1] + in.y * m[5] + in.z * m[9] + in.w * m[13],
                       in.x * m[2] + in.y * m[6] + in.z * m[10] + in.w * m[14],
                       in.x * m[3] + in.y * m[7] + in.z * m[11] + in.w * m[15]);
}

// Strides count whole sgmVec4 elements, not bytes: an outStride of 2 writes elements 0, 2, 4, … of
// pOut. The return value is the first output element.
sgmVec4* sgmVec4TransformArray(sgmVec4* pOut, unsigned int outStride, const sgmVec4* pV, unsigned int vStride,
                               const sgmMat4* pM, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) sgmVec4Transform(pOut + i * outStride, pV + i * vStride, pM);
    return pOut;
}

bool sgmVec4AreEqual(const sgmVec4* p1, const sgmVec4* p2) {
    return sgmAlmostEqual(p1->x, p2->x) && sgmAlmostEqual(p1->y, p2->y) && sgmAlmostEqual(p1->z, p2->z) &&
           sgmAlmostEqual(p1->w, p2->w);
}

// pOut and pIn must be distinct pointers; passing the same one is a fatal assertion, unlike in
// sgmVec3Assign.
sgmVec4* sgmVec4Assign(sgmVec4* pOut, const sgmVec4* pIn) {
    SG_FATAL_ASSERT(pOut != pIn, "pOut != pIn");
    *pOut = *pIn;
    return pOut;
}

}  // namespace sg2d
