/*
 * Implements the 4x4 matrix part of the math library on column-major float[16] arrays, where
 * element (r, c) sits at r + 4c. Builders such as the rotation, scaling, translation and
 * projection functions overwrite all sixteen elements of pOut. Multiply, Transpose and Inverse
 * compute into a local matrix first, so pOut may alias an input. The X, Y and Z rotations share
 * planeRotation, and the axis getters share columnDirection. sgmMat4RotationToAxisAngle hands off
 * to the quaternion functions.
 */
#include <cmath>
#include <cstring>
#include <utility>

#include "sgMacros.h"
#include "sgMath.h"

namespace sg2d {

namespace {
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Rotation by radians in the plane of axes a and b, turning a toward b.
sgmMat4* planeRotation(sgmMat4* pOut, int a, int b, float radians) {
    // Starting from identity leaves the third axis and the translation untouched.
    sgmMat4Identity(pOut);
    const float c = std::cos(radians), s = std::sin(radians);
    // mat[a*5] is (a, a), and mat[a*4 + b] is row b of column a. Example: Z uses a = 0 and b = 1,
    // so column 0 becomes (c, s, 0, 0) and the x axis turns toward y.
    pOut->mat[a * 5] = c;
    pOut->mat[a * 4 + b] = s;
    pOut->mat[b * 4 + a] = -s;
    pOut->mat[b * 5] = c;
    return pOut;
}

// Axis column of the matrix, normalised.
sgmVec3* columnDirection(sgmVec3* pOut, const sgmMat4* pIn, int column) {
    const float* m = pIn->mat + 4 * column;
    sgmVec3Fill(pOut, m[0], m[1], m[2]);
    // Normalising drops any scale, so a matrix scaled by 3 still gives a unit vector.
    return sgmVec3Normalize(pOut, pOut);
}
}

sgmMat4* sgmMat4Fill(sgmMat4* pOut, const float* pMat) {
    std::memcpy(pOut->mat, pMat, sizeof(pOut->mat));
    return pOut;
}

sgmMat4* sgmMat4Identity(sgmMat4* pOut) {
    return sgmMat4Fill(pOut, kIdentity);
}

sgmMat4* sgmMat4Assign(sgmMat4* pOut, const sgmMat4* pIn) {
    SG_FATAL_ASSERT(pOut != pIn, "You have tried to self-assign!!");
    std::memcpy(pOut->mat, pIn->mat, sizeof(pOut->mat));
    return pOut;
}

bool sgmMat4IsIdentity(const sgmMat4* pIn) {
    return std::memcmp(kIdentity, pIn->mat, sizeof(kIdentity)) == 0;
}

sgmMat4* sgmMat4Transpose(sgmMat4* pOut, const sgmMat4* pIn) {
    sgmMat4 tmp;  // in-place transposition stays correct
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) tmp.mat[r + 4 * c] = pIn->mat[c + 4 * r];
    *pOut = tmp;
    return pOut;
}

sgmMat4* sgmMat4Multiply(sgmMat4* pOut, const sgmMat4* pM1, const sgmMat4* pM2) {
    const float* m1 = pM1->mat;
    const float* m2 = pM2->mat;
    sgmMat4 product;
    for (int j = 0; j < 4; ++j)
        for (int r = 0; r < 4; ++r)
            product.mat[r + 4 * j] = m1[r] * m2[4 * j] + m1[r + 4] * m2[1 + 4 * j] + m1[r + 8] * m2[2 + 4 * j] +
                                     m1[r + 12] * m2[3 + 4 * j];
    *pOut = product;
    return pOut;
}

// Gauss-Jordan elimination with full pivoting.
sgmMat4* sgmMat4Inverse(sgmMat4* pOut, const sgmMat4* pM) {
    // Works on a copy, so pOut may be pM, and pM itself is never changed, even when null is
    // returned.
    sgmMat4 work = *pM;
    auto at = [&work](int r, int c) -> float& { return work.mat[r + 4 * c]; };
    int pivotCount[4] = {0, 0, 0, 0};
    int rows[4], cols[4];
    for (int i = 0; i < 4; ++i) {
        float best = 0.0f;
        int prow = 0, pcol = 0;
        for (int r = 0; r < 4; ++r) {
            if (pivotCount[r] == 1) continue;
            for (int c = 0; c < 4; ++c) {
                if (pivotCount[c] != 0) continue;
                // The >= lets a candidate be chosen even when every remaining entry is 0, so the
                // zero check below reports the singular matrix.
                if (std::fabs(at(r, c)) >= best) {
                    best = std::fabs(at(r, c));
                    prow = r;
                    pcol = c;
                }
            }
        }
        ++pivotCount[pcol];
        // Moving the pivot row to row pcol puts the pivot on the diagonal. The swap is recorded so
        // it can be undone later.
        if (prow != pcol)
            for (int c = 0; c < 4; ++c) std::swap(at(prow, c), at(pcol, c));
        rows[i] = prow;
        cols[i] = pcol;
        // Only an exact zero pivot counts as singular; tiny pivots are still divided by.
        if (at(pcol, pcol) == 0.0f) return nullptr;
        const float inv = 1.0f / at(pcol, pcol);
        // The matrix is inverted in place. The pivot slot takes the identity's 1 before the row is
        // scaled, so it ends up holding inv, the matching entry of the inverse.
        at(pcol, pcol) = 1.0f;
        for (int c = 0; c < 4; ++c) at(pcol, c) *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == pcol) continue;
            const float factor = at(r, pcol);
            // Likewise, this slot takes the identity's 0 before the subtraction, which leaves
            // -factor × inv there.
            at(r, pcol) = 0.0f;
            for (int c = 0; c < 4; ++c) at(r, c) -= at(pcol, c) * factor;
        }
    }
    // Row swaps made during elimination show up as column swaps of the inverse, and they are
    // undone in reverse order.
    for (int i = 3; i >= 0; --i)
        if (rows[i] != cols[i])
            for (int r = 0; r < 4; ++r) std::swap(at(r, rows[i]), at(r, cols[i]));
    return sgmMat4Assign(pOut, &work);
}

bool sgmMat4AreEqual(const sgmMat4* pM1, const sgmMat4* pM2) {
    SG_FATAL_ASSERT(pM1 != pM2, "You are comparing the same thing!");
    for (int i = 0; i < 16; ++i) {
        // The bounds are strict, so a difference of exactly 1/64 counts as unequal.
        const double a = pM1->mat[i], b = pM2->mat[i], e = sgmEpsilon;
        if (!(a - e < b && b < a + e)) return false;
    }
    return true;
}

sgmMat4* sgmMat4RotationX(sgmMat4* pOut, float radians) {
    return planeRotation(pOut, 1, 2, radians);
}

sgmMat4* sgmMat4RotationY(sgmMat4* pOut, float radians) {
    return planeRotation(pOut, 2, 0, radians);
}

sgmMat4* sgmMat4RotationZ(sgmMat4* pOut, float radians) {
    return planeRotation(pOut, 0, 1, radians);
}

sgmMat4* sgmMat4RotationAxisAngle(sgmMat4* pOut, const sgmVec3* axis, float radians) {
    sgmVec3 n;
    sgmVec3Normalize(&n, axis);
    const float c = std::cos(radians), s = std::sin(radians), t = 1.0f - c;
    float* m = pOut->mat;
    // Rodrigues' form with t = 1 − cos. Example: axis (0, 0, 2) normalises to z, and 90 degrees
    // gives m[0] = 0, m[1] = 1 and m[4] = −1, turning x toward y.
    m[0] = c + n.x * n.x * t;
    m[1] = n.y * n.x * t + n.z * s;
    m[2] = n.z * n.x * t - n.y * s;
    m[3] = 0;
    m[4] = n.x * n.y * t - n.z * s;
    m[5] = c + n.y * n.y * t;
    m[6] = n.z * n.y * t + n.x * s;
    m[7] = 0;
    m[8] = n.x * n.z * t + n.y * s;
    m[9] = n.y * n.z * t - n.x * s;
    m[10] = c + n.z * n.z * t;
    m[11] = 0;
    m[12] = m[13] = m[14] = 0;
    m[15] = 1;
    return pOut;
}

sgmMat4* sgmMat4RotationPitchYawRoll(sgmMat4* pOut, float pitch, float yaw, float roll) {
    const double cp = std::cos(double(pitch)), sp = std::sin(double(pitch));
    const double cy = std::cos(double(yaw)), sy = std::sin(double(yaw));
    const double cr = std::cos(double(roll)), sr = std::sin(double(roll));
    float* m = pOut->mat;
    m[0] = float(cy * cr);
    m[4] = float(cy * sr);
    m[8] = float(-sy);
    m[1] = float(sp * sy * cr - cp * sr);
    m[5] = float(sp * sy * sr + cp * cr);
    m[9] = float(sp * cy);
    m[2] = float(cp * sy * cr + sp * sr);
    m[6] = float(cp * sy * sr - sp * cr);
    m[10] = float(cp * cy);
    m[3] = m[7] = m[11] = 0;
    m[12] = m[13] = m[14] = 0;
    m[15] = 1;
    return pOut;
}

sgmMat4* sgmMat4RotationQuaternion(sgmMat4* pOut, const sgmQuaternion* q) {
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    float* m = pOut->mat;
    // The diagonal uses 1 − 2(...) forms, which match a rotation only for a unit quaternion.
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + z * w);
    m[2] = 2.0f * (x * z - y * w);
    m[3] = 0;
    m[4] = 2.0f * (x * y - z * w);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (z * y + x * w);
    m[7] = 0;
    m[8] = 2.0f * (x * z + y * w);
    m[9] = 2.0f * (y * z - x * w);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[11] = 0;
    m[12] = m[13] = m[14] = 0;
    m[15] = 1;
    return pOut;
}

sgmMat4* sgmMat4RotationTranslation(sgmMat4* pOut, const sgmMat3* rotation, const sgmVec3* translation) {
    float* m = pOut->mat;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) m[r + 4 * c] = rotation->mat[r + 3 * c];
        m[3 + 4 * c] = 0;
    }
    m[12] = translation->x;
    m[13] = translation->y;
    m[14] = translation->z;
    m[15] = 1;
    return pOut;
}

sgmMat4* sgmMat4Scaling(sgmMat4* pOut, float x, float y, float z) {
    std::memset(pOut->mat, 0, sizeof(pOut->mat));
    pOut->mat[0] = x;
    pOut->mat[5] = y;
    pOut->mat[10] = z;
    pOut->mat[15] = 1;
    return pOut;
}

sgmMat4* sgmMat4Translation(sgmMat4* pOut, float x, float y, float z) {
    sgmMat4Identity(pOut);
    pOut->mat[12] = x;
    pOut->mat[13] = y;
    pOut->mat[14] = z;
    return pOut;
}

sgmVec3* sgmMat4GetUpVec3(sgmVec3* pOut, const sgmMat4* pIn) {
    return columnDirection(pOut, pIn, 1);
}

sgmVec3* sgmMat4GetRightVec3(sgmVec3* pOut, const sgmMat4* pIn) {
    return columnDirection(pOut, pIn, 0);
}

sgmVec3* sgmMat4GetForwardVec3(sgmVec3* pOut, const sgmMat4* pIn) {
    return columnDirection(pOut, pIn, 2);
}

sgmMat4* sgmMat4PerspectiveProjection(sgmMat4* pOut, float fovY, float aspect, float zNear, float zFar) {
    // r is half the field of view in radians. Example: fovY 90 gives r = 45°, cotangent 1, and
    // with aspect 2, mat[0] = 0.5.
    const float r = sgmDegreesToRadians(fovY / 2);
    const float deltaZ = zFar - zNear;
    const double s = std::sin(double(r));
    // This is checked before anything is written, so pOut is untouched on failure.
    if (deltaZ == 0 || s == 0 || aspect == 0) return nullptr;
    const float cotangent = float(std::cos(double(r)) / s);
    std::memset(pOut->mat, 0, sizeof(pOut->mat));
    pOut->mat[0] = cotangent / aspect;
    pOut->mat[5] = cotangent;
    pOut->mat[10] = -(zFar + zNear) / deltaZ;
    // Row 3 of column 2 copies −z into w for the perspective divide.
    pOut->mat[11] = -1;
    pOut->mat[14] = -2 * zNear * zFar / deltaZ;
    return pOut;
}

sgmMat4* sgmMat4OrthographicProjection(sgmMat4* pOut, float left, float right, float bottom, float top,
                                       float nearVal, float farVal) {
    std::memset(pOut->mat, 0, sizeof(pOut->mat));
    // Example: left 0 and right 100 give mat[0] = 0.02 and mat[12] = −1, mapping x = 0 to −1 and x
    // = 100 to 1.
    pOut->mat[0] = 2 / (right - left);
    pOut->mat[5] = 2 / (top - bottom);
    pOut->mat[10] = -2 / (farVal - nearVal);
    pOut->mat[12] = -((right + left) / (right - left));
    pOut->mat[13] = -((top + bottom) / (top - bottom));
    pOut->mat[14] = -((farVal + nearVal) / (farVal - nearVal));
    pOut->mat[15] = 1;
    return pOut;
}

sgmMat4* sgmMat4LookAt(sgmMat4* pOut, const sgmVec3* pEye, const sgmVec3* pCenter, const sgmVec3* pUp) {
    sgmVec3 f, up, s, u;
    sgmVec3Subtract(&f, pCenter, pEye);
    sgmVec3Normalize(&f, &f);
    sgmVec3Assign(&up, pUp);
    sgmVec3Normalize(&up, &up);
    // s = f × up is the side axis, and u = s × f rebuilds up perpendicular to both, so pUp need
    // not be exactly perpendicular to the view direction.
    sgmVec3Cross(&s, &f, &up);
    sgmVec3Normalize(&s, &s);
    sgmVec3Cross(&u, &s, &f);
    sgmMat4 view;
    sgmMat4Identity(&view);
    // s, u and −f become rows 0, 1 and 2 (indices 0/4/8, 1/5/9 and 2/6/10), which is the transpose
    // of the camera basis.
    view.mat[0] = s.x;
    view.mat[4] = s.y;
    view.mat[8] = s.z;
    view.mat[1] = u.x;
    view.mat[5] = u.y;
    view.mat[9] = u.z;
    view.mat[2] = -f.x;
    view.mat[6] = -f.y;
    view.mat[10] = -f.z;
    sgmMat4 translate;
    sgmMat4Translation(&translate, -pEye->x, -pEye->y, -pEye->z);
    // view × translate moves the eye to the origin before the basis is applied.
    return sgmMat4Multiply(pOut, &view, &translate);
}

sgmMat3* sgmMat4ExtractRotation(sgmMat3* pOut, const sgmMat4* pIn) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) pOut->mat[r + 3 * c] = pIn->mat[r + 4 * c];
    return pOut;
}

sgmVec3* sgmMat4RotationToAxisAngle(sgmVec3* pAxis, float* radians, const sgmMat4* pIn) {
    sgmMat3 rotation;
    sgmQuaternion q;
    sgmMat4ExtractRotation(&rotation, pIn);
    sgmQuaternionRotationMatrix(&q, &rotation);
    sgmQuaternionToAxisAngle(&q, pAxis, radians);
    return pAxis;
}

sgmPlane* sgmMat4ExtractPlane(sgmPlane* pOut, const sgmMat4* pIn, int index) {
    SG_FATAL_ASSERT(index >= 0 && index <= 5, "Invalid plane index");
    const float* m = pIn->mat;
    const int row = index / 2;  // 0 = x row, 1 = y row, 2 = z row
    const float sign = (index % 2 == 0) ? 1.0f : -1.0f;
    // Each plane is row 3 plus or minus the chosen row, where m[3], m[7], m[11] and m[15] form row
    // 3. Index 0 (left) adds row 0, and index 5 (far) subtracts row 2.
    pOut->a = m[3] + sign * m[row];
    pOut->b = m[7] + sign * m[4 + row];
    pOut->c = m[11] + sign * m[8 + row];
    pOut->d = m[15] + sign * m[12 + row];
    // After dividing all four by the normal's length, a*x + b*y + c*z + d is the signed distance
    // of a point from the plane.
    const float t = std::sqrt(pOut->a * pOut->a + pOut->b * pOut->b + pOut->c * pOut->c);
    pOut->a /= t;
    pOut->b /= t;
    pOut->c /= t;
    pOut->d /= t;
    return pOut;
}

}  // namespace sg2d
