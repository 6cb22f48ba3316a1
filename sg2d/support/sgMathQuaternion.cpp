/*
 * Implements the quaternion part of the math library, storing x, y and z as the vector part and w
 * as the scalar. Each builder writes through fillQ and returns pOut. Where pOut may alias an
 * input, the inputs are copied or every value is computed before anything is written.
 * sgmQuaternionRotationMatrix reads the column-major 3x3 that sgmMat4ExtractRotation produces.
 * Normalize aborts on near-zero lengths, which Inverse instead maps to the zero quaternion.
 */
#include <cmath>

#include "sgMacros.h"
#include "sgMath.h"

namespace sg2d {

static sgmQuaternion* fillQ(sgmQuaternion* pOut, float x, float y, float z, float w) {
    pOut->x = x;
    pOut->y = y;
    pOut->z = z;
    pOut->w = w;
    return pOut;
}

sgmQuaternion* sgmQuaternionIdentity(sgmQuaternion* pOut) { return fillQ(pOut, 0, 0, 0, 1); }

bool sgmQuaternionIsIdentity(const sgmQuaternion* q) {
    return q->x == 0.0f && q->y == 0.0f && q->z == 0.0f && q->w == 1.0f;
}

sgmQuaternion* sgmQuaternionAssign(sgmQuaternion* pOut, const sgmQuaternion* pIn) {
    if (pOut != pIn) *pOut = *pIn;
    return pOut;
}

sgmQuaternion* sgmQuaternionAdd(sgmQuaternion* pOut, const sgmQuaternion* a, const sgmQuaternion* b) {
    return fillQ(pOut, a->x + b->x, a->y + b->y, a->z + b->z, a->w + b->w);
}

sgmQuaternion* sgmQuaternionScale(sgmQuaternion* pOut, const sgmQuaternion* q, float s) {
    return fillQ(pOut, q->x * s, q->y * s, q->z * s, q->w * s);
}

sgmQuaternion* sgmQuaternionConjugate(sgmQuaternion* pOut, const sgmQuaternion* q) {
    return fillQ(pOut, -q->x, -q->y, -q->z, q->w);
}

float sgmQuaternionScalarProduct(const sgmQuaternion* a, const sgmQuaternion* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

float sgmQuaternionLengthSq(const sgmQuaternion* q) { return sgmQuaternionScalarProduct(q, q); }

float sgmQuaternionLength(const sgmQuaternion* q) { return std::sqrt(sgmQuaternionLengthSq(q)); }

sgmQuaternion* sgmQuaternionNormalize(sgmQuaternion* pOut, const sgmQuaternion* q) {
    const float length = sgmQuaternionLength(q);
    SG_FATAL_ASSERT(std::fabs(length) > sgmEpsilon, "fabs(length) > sgmEpsilon");
    return sgmQuaternionScale(pOut, q, 1.0f / length);
}

sgmQuaternion* sgmQuaternionInverse(sgmQuaternion* pOut, const sgmQuaternion* q) {
    const float length = sgmQuaternionLength(q);
    if (std::fabs(length) <= sgmEpsilon) return fillQ(pOut, 0, 0, 0, 0);
    sgmQuaternion conjugate;
    sgmQuaternionConjugate(&conjugate, q);
    // The inverse divides the conjugate by the squared length, so q times its inverse is the identity
    // for quaternions of any length.
    return sgmQuaternionScale(pOut, &conjugate, 1.0f / (length * length));
}

sgmQuaternion* sgmQuaternionMultiply(sgmQuaternion* pOut, const sgmQuaternion* a, const sgmQuaternion* b) {
    const sgmQuaternion q1 = *a, q2 = *b;  // pOut may be a or b
    // This is the Hamilton product a·b. With unit quaternions, rotating by the result applies b's
    // rotation first.
    return fillQ(pOut, q1.w * q2.x + q1.x * q2.w + q1.y * q2.z - q1.z * q2.y,
                 q1.w * q2.y + q1.y * q2.w + q1.z * q2.x - q1.x * q2.z,
                 q1.w * q2.z + q1.z * q2.w + q1.x * q2.y - q1.y * q2.x,
                 q1.w * q2.w - q1.x * q2.x - q1.y * q2.y - q1.z * q2.z);
}

sgmQuaternion* sgmQuaternionRotationAxis(sgmQuaternion* pOut, const sgmVec3* v, float angle) {
    // Half the angle goes into the quaternion. Example: angle π with a unit axis gives w =
    // cos(π/2) ≈ 0 and the axis scaled by 1.
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    return fillQ(pOut, v->x * s, v->y * s, v->z * s, std::cos(half));
}

sgmQuaternion* sgmQuaternionRotationYawPitchRoll(sgmQuaternion* pOut, float yaw, float pitch, float roll) {
    // Each angle is halved after conversion to radians, since the quaternion holds the sin and cos
    // of half angles.
    const float hp = sgmDegreesToRadians(pitch) / 2.0f;
    const float hy = sgmDegreesToRadians(yaw) / 2.0f;
    const float hr = sgmDegreesToRadians(roll) / 2.0f;
    const float sp = std::sin(hp), cp = std::cos(hp);
    const float sy = std::sin(hy), cy = std::cos(hy);
    const float sr = std::sin(hr), cr = std::cos(hr);
    fillQ(pOut, sp * cy * cr - cp * sy * sr, cp * sy * cr + sp * cy * sr, cp * cy * sr - sp * sy * cr,
          cp * cy * cr + sp * sy * sr);
    return sgmQuaternionNormalize(pOut, pOut);
}

sgmQuaternion* sgmQuaternionRotationMatrix(sgmQuaternion* pOut, const sgmMat3* pIn) {
    if (!pIn) return nullptr;
    auto m = [pIn](int r, int c) { return pIn->mat[r + 3 * c]; };
    const float trace = m(0, 0) + m(1, 1) + m(2, 2);
    // Branches on the trace: when 1 + trace is above sgmEpsilon, s is safely above 0. Example: the
    // identity has trace 3, so s = 4, w = 1 and x = y = z = 0.
    if (1.0f + trace > sgmEpsilon) {
        const float s = std::sqrt(1.0f + trace) * 2.0f;
        return fillQ(pOut, (m(2, 1) - m(1, 2)) / s, (m(0, 2) - m(2, 0)) / s, (m(1, 0) - m(0, 1)) / s, 0.25f * s);
    }
    // Otherwise the largest diagonal element picks which of x, y or z gets the 0.25·s term, which
    // keeps s away from 0.
    if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
        const float s = std::sqrt(1.0f + m(0, 0) - m(1, 1) - m(2, 2)) * 2.0f;
        return fillQ(pOut, 0.25f * s, (m(0, 1) + m(1, 0)) / s, (m(0, 2) + m(2, 0)) / s, (m(2, 1) - m(1, 2)) / s);
    }
    if (m(1, 1) > m(2, 2)) {
        const float s = std::sqrt(1.0f + m(1, 1) - m(0, 0) - m(2, 2)) * 2.0f;
        return fillQ(pOut, (m(0, 1) + m(1, 0)) / s, 0.25f * s, (m(1, 2) + m(2, 1)) / s, (m(0, 2) - m(2, 0)) / s);
    }
    const float s = std::sqrt(1.0f + m(2, 2) - m(0, 0) - m(1, 1)) * 2.0f;
    return fillQ(pOut, (m(0, 2) + m(2, 0)) / s, (m(1, 2) + m(2, 1)) / s, 0.25f * s, (m(1, 0) - m(0, 1)) / s);
}

void sgmQuaternionToAxisAngle(const sgmQuaternion* pIn, sgmVec3* pAxis, float* pAngle) {
    const float s = std::sqrt(pIn->x * pIn->x + pIn->y * pIn->y + pIn->z * pIn->z);
    const float twoPi = 2.0f * sgmPI;
    // A vector part of near-zero length gives no usable axis, so a fixed z axis and angle 0 are
    // written instead.
    if ((s > -sgmEpsilon && s < sgmEpsilon) || (s > twoPi - sgmEpsilon && s < twoPi + sgmEpsilon)) {
        *pAngle = 0.0f;
        sgmVec3Fill(pAxis, 0, 0, 1);
        return;
    }
    *pAngle = 2.0f * std::acos(pIn->w);
    sgmVec3Fill(pAxis, pIn->x / s, pIn->y / s, pIn->z / s);
    sgmVec3Normalize(pAxis, pAxis);
}

sgmQuaternion* sgmQuaternionSlerp(sgmQuaternion* pOut, const sgmQuaternion* q1, const sgmQuaternion* q2, float t) {
    // Exact equality returns early for the case where theta and the divisor s below would both be
    // 0.
    if (q1->x == q2->x && q1->y == q2->y && q1->z == q2->z && q1->w == q2->w) return sgmQuaternionAssign(pOut, q1);
    const float c = sgmQuaternionScalarProduct(q1, q2);
    const float theta = std::acos(c);
    const float s = std::sqrt(1.0f - c * c);
    // The weights are sin((1−t)θ)/sinθ and sin(tθ)/sinθ, since s equals sinθ. Example: t = 0.5
    // with θ = 90° gives both ≈ 0.7071.
    const float k1 = std::sin((1.0f - t) * theta) / s;
    const float k2 = std::sin(t * theta) / s;
    sgmQuaternion a, b;
    sgmQuaternionScale(&a, q1, k1);
    sgmQuaternionScale(&b, q2, k2);
    return sgmQuaternionAdd(pOut, &a, &b);
}

sgmVec3* sgmQuaternionMultiplyVec3(sgmVec3* pOut, const sgmQuaternion* q, const sgmVec3* v) {
    // Rotates by v + 2w(u × v) + 2u × (u × v), where u is the vector part; this form assumes a
    // unit quaternion.
    const sgmVec3 u{q->x, q->y, q->z};
    const sgmVec3 in = *v;
    sgmVec3 uv, uuv;
    sgmVec3Cross(&uv, &u, &in);
    sgmVec3Cross(&uuv, &u, &uv);
    sgmVec3Scale(&uv, &uv, 2.0f * q->w);
    sgmVec3Scale(&uuv, &uuv, 2.0f);
    sgmVec3Add(pOut, &in, &uv);
    return sgmVec3Add(pOut, pOut, &uuv);
}

sgmQuaternion* sgmQuaternionRotationBetweenVec3(sgmQuaternion* pOut, const sgmVec3* vec1, const sgmVec3* vec2,
                                                const sgmVec3* fallback) {
    sgmVec3 v1, v2;
    sgmVec3Normalize(&v1, vec1);
    sgmVec3Normalize(&v2, vec2);
    const float d = sgmVec3ScalarProduct(&v1, &v2);
    // A d of 1 or more means the same direction, so no rotation is needed.
    if (d >= 1.0f) return sgmQuaternionIdentity(pOut);
    // Vectors within 1e-6 of opposite have no unique axis. fallback is used when its squared
    // length reaches sgmEpsilon. Otherwise the axis is the x axis crossed with vec1, or the y axis
    // crossed with vec1 if vec1 lies along x.
    if (d < 1e-6f - 1.0f) {
        sgmVec3 axis;
        if (fallback && sgmVec3LengthSq(fallback) >= sgmEpsilon) {
            axis = *fallback;
        } else {
            const sgmVec3 xAxis{1, 0, 0}, yAxis{0, 1, 0};
            sgmVec3Cross(&axis, &xAxis, &v1);
            if (sgmVec3LengthSq(&axis) < sgmEpsilon) sgmVec3Cross(&axis, &yAxis, &v1);
            sgmVec3Normalize(&axis, &axis);
        }
        // w = cos(π/2) ≈ 0 makes this a half turn about the axis.
        return fillQ(pOut, axis.x, axis.y, axis.z, std::cos(sgmPI / 2.0f));
    }
    // s = √(2(1 + d)) = 2cos(θ/2), and dividing the cross product (length sinθ) by it gives
    // sin(θ/2) times the axis. Example: x to y gives d = 0, s ≈ 1.414 and q ≈ (0, 0, 0.7071,
    // 0.7071), which is 90° about z.
    const float s = std::sqrt((1.0f + d) * 2.0f);
    sgmVec3 c;
    sgmVec3Cross(&c, &v1, &v2);
    fillQ(pOut, c.x / s, c.y / s, c.z / s, s * 0.5f);
    return sgmQuaternionNormalize(pOut, pOut);
}

}  // namespace sg2d
