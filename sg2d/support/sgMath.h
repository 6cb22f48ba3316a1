// Matrix library: 3- and 4-component vectors, 3x3 and 4x4 column-major matrices, quaternions.
// Every function writing a result takes the output first and returns it.
#pragma once

namespace sg2d {

// Tolerance of every approximate comparison and guard.
constexpr float sgmEpsilon = 1.0f / 64.0f;
constexpr float sgmPI = 3.141592f;
// Multiplying degrees by this gives radians: 90 × 0.017453 = 1.57077.
constexpr float sgmPIOver180 = 0.017453f;
// Multiplying radians by this gives degrees: 1.5708 × 57.29578 ≈ 90.0.
constexpr float sgmPIUnder180 = 57.29578f;

struct sgmVec3 {
    float x, y, z;
};

struct sgmVec4 {
    float x, y, z, w;
};

// w is the scalar part.
struct sgmQuaternion {
    float x, y, z, w;
};

// The plane a*x + b*y + c*z + d = 0.
struct sgmPlane {
    float a, b, c, d;
};

// Element (row r, column c) at r + 3c.
struct sgmMat3 {
    float mat[9];
};

// Element (row r, column c) at r + 4c; translation at 12, 13, 14.
struct sgmMat4 {
    float mat[16];
};

// ---- utility ----
float sgmSQR(float s);
float sgmDegreesToRadians(float degrees);
float sgmRadiansToDegrees(float radians);
float sgmMin(float lhs, float rhs);
float sgmMax(float lhs, float rhs);
bool sgmAlmostEqual(float lhs, float rhs);

// ---- 3-component vectors ----
sgmVec3* sgmVec3Fill(sgmVec3* pOut, float x, float y, float z);
sgmVec3* sgmVec3Zero(sgmVec3* pOut);
float sgmVec3Length(const sgmVec3* pIn);
float sgmVec3LengthSq(const sgmVec3* pIn);
sgmVec3* sgmVec3Normalize(sgmVec3* pOut, const sgmVec3* pIn);
sgmVec3* sgmVec3Cross(sgmVec3* pOut, const sgmVec3* pV1, const sgmVec3* pV2);
float sgmVec3ScalarProduct(const sgmVec3* pV1, const sgmVec3* pV2);
sgmVec3* sgmVec3Add(sgmVec3* pOut, const sgmVec3* pV1, const sgmVec3* pV2);
sgmVec3* sgmVec3Subtract(sgmVec3* pOut, const sgmVec3* pV1, const sgmVec3* pV2);
sgmVec3* sgmVec3Scale(sgmVec3* pOut, const sgmVec3* pIn, float s);
sgmVec3* sgmVec3Transform(sgmVec3* pOut, const sgmVec3* pV, const sgmMat4* pM);
sgmVec3* sgmVec3TransformNormal(sgmVec3* pOut, const sgmVec3* pV, const sgmMat4* pM);
sgmVec3* sgmVec3TransformCoord(sgmVec3* pOut, const sgmVec3* pV, const sgmMat4* pM);
sgmVec3* sgmVec3InverseTransform(sgmVec3* pOut, const sgmVec3* pV, const sgmMat4* pM);
sgmVec3* sgmVec3InverseTransformNormal(sgmVec3* pOut, const sgmVec3* pV, const sgmMat4* pM);
bool sgmVec3AreEqual(const sgmVec3* p1, const sgmVec3* p2);
sgmVec3* sgmVec3Assign(sgmVec3* pOut, const sgmVec3* pIn);

// ---- 4-component vectors ----
sgmVec4* sgmVec4Fill(sgmVec4* pOut, float x, float y, float z, float w);
sgmVec4* sgmVec4Add(sgmVec4* pOut, const sgmVec4* pV1, const sgmVec4* pV2);
sgmVec4* sgmVec4Subtract(sgmVec4* pOut, const sgmVec4* pV1, const sgmVec4* pV2);
float sgmVec4ScalarProduct(const sgmVec4* pV1, const sgmVec4* pV2);
float sgmVec4Length(const sgmVec4* pIn);
float sgmVec4LengthSq(const sgmVec4* pIn);
sgmVec4* sgmVec4Normalize(sgmVec4* pOut, const sgmVec4* pIn);
// A vector of length s in the direction of pIn.
sgmVec4* sgmVec4Scale(sgmVec4* pOut, const sgmVec4* pIn, float s);
sgmVec4* sgmVec4Transform(sgmVec4* pOut, const sgmVec4* pV, const sgmMat4* pM);
sgmVec4* sgmVec4TransformArray(sgmVec4* pOut, unsigned int outStride, const sgmVec4* pV, unsigned int vStride,
                               const sgmMat4* pM, unsigned int count);
bool sgmVec4AreEqual(const sgmVec4* p1, const sgmVec4* p2);
sgmVec4* sgmVec4Assign(sgmVec4* pOut, const sgmVec4* pIn);

// ---- 4x4 matrices ----
sgmMat4* sgmMat4Fill(sgmMat4* pOut, const float* pMat);
sgmMat4* sgmMat4Identity(sgmMat4* pOut);
// Aborts the process when pOut and pIn are the same matrix.
sgmMat4* sgmMat4Assign(sgmMat4* pOut, const sgmMat4* pIn);
// Compares bytes exactly against the identity with no tolerance, so a value off by any rounding
// fails.
bool sgmMat4IsIdentity(const sgmMat4* pIn);
sgmMat4* sgmMat4Transpose(sgmMat4* pOut, const sgmMat4* pIn);
// pOut may be pM1 or pM2.
sgmMat4* sgmMat4Multiply(sgmMat4* pOut, const sgmMat4* pM1, const sgmMat4* pM2);
// Null, pOut untouched, when pM is singular.
sgmMat4* sgmMat4Inverse(sgmMat4* pOut, const sgmMat4* pM);
// True when every element pair differs by less than sgmEpsilon (1/64). Passing the same pointer
// twice aborts.
bool sgmMat4AreEqual(const sgmMat4* pM1, const sgmMat4* pM2);
// Each of these turns one axis toward the next: X turns y toward z, Y turns z toward x, and Z
// turns x toward y.
sgmMat4* sgmMat4RotationX(sgmMat4* pOut, float radians);
sgmMat4* sgmMat4RotationY(sgmMat4* pOut, float radians);
sgmMat4* sgmMat4RotationZ(sgmMat4* pOut, float radians);
// The axis is normalised first, so any non-zero length gives the same matrix. The angle is in
// radians.
sgmMat4* sgmMat4RotationAxisAngle(sgmMat4* pOut, const sgmVec3* axis, float radians);
// Angles are in radians, and the translation part is zero.
sgmMat4* sgmMat4RotationPitchYawRoll(sgmMat4* pOut, float pitch, float yaw, float roll);
// The formula assumes a unit quaternion; other lengths give a matrix that is not a pure rotation.
sgmMat4* sgmMat4RotationQuaternion(sgmMat4* pOut, const sgmQuaternion* pQ);
// Copies the 3x3 into the upper-left block, zeroes the first three entries of the bottom row and
// puts the translation in column 3.
sgmMat4* sgmMat4RotationTranslation(sgmMat4* pOut, const sgmMat3* rotation, const sgmVec3* translation);
sgmMat4* sgmMat4Scaling(sgmMat4* pOut, float x, float y, float z);
sgmMat4* sgmMat4Translation(sgmMat4* pOut, float x, float y, float z);
// Each of these returns a normalised column: up is column 1, right is column 0 and forward is
// column 2.
sgmVec3* sgmMat4GetUpVec3(sgmVec3* pOut, const sgmMat4* pIn);
sgmVec3* sgmMat4GetRightVec3(sgmVec3* pOut, const sgmMat4* pIn);
sgmVec3* sgmMat4GetForwardVec3(sgmVec3* pOut, const sgmMat4* pIn);
// Null, pOut untouched, when far == near, the half angle's sine is 0 or aspect is 0.
sgmMat4* sgmMat4PerspectiveProjection(sgmMat4* pOut, float fovY, float aspect, float zNear, float zFar);
// Maps left..right and bottom..top to -1..1, and maps z = -nearVal to -1 and z = -farVal to 1.
sgmMat4* sgmMat4OrthographicProjection(sgmMat4* pOut, float left, float right, float bottom, float top,
                                       float nearVal, float farVal);
sgmMat4* sgmMat4LookAt(sgmMat4* pOut, const sgmVec3* pEye, const sgmVec3* pCenter, const sgmVec3* pUp);
// Copies the upper-left 3x3, any scale included.
sgmMat3* sgmMat4ExtractRotation(sgmMat3* pOut, const sgmMat4* pIn);
// Goes through a quaternion of the extracted 3x3. The angle written is in radians.
sgmVec3* sgmMat4RotationToAxisAngle(sgmVec3* pAxis, float* radians, const sgmMat4* pIn);
// index 0..5: left, right, bottom, top, near, far.
sgmPlane* sgmMat4ExtractPlane(sgmPlane* pOut, const sgmMat4* pIn, int index);

// ---- quaternions ----
sgmQuaternion* sgmQuaternionIdentity(sgmQuaternion* pOut);
// Exact comparison with no tolerance.
bool sgmQuaternionIsIdentity(const sgmQuaternion* pIn);
sgmQuaternion* sgmQuaternionAssign(sgmQuaternion* pOut, const sgmQuaternion* pIn);
sgmQuaternion* sgmQuaternionAdd(sgmQuaternion* pOut, const sgmQuaternion* pQ1, const sgmQuaternion* pQ2);
sgmQuaternion* sgmQuaternionScale(sgmQuaternion* pOut, const sgmQuaternion* pIn, float s);
sgmQuaternion* sgmQuaternionConjugate(sgmQuaternion* pOut, const sgmQuaternion* pIn);
float sgmQuaternionScalarProduct(const sgmQuaternion* pQ1, const sgmQuaternion* pQ2);
float sgmQuaternionLength(const sgmQuaternion* pIn);
float sgmQuaternionLengthSq(const sgmQuaternion* pIn);
// Aborts when the length is within sgmEpsilon of 0.
sgmQuaternion* sgmQuaternionNormalize(sgmQuaternion* pOut, const sgmQuaternion* pIn);
// All four components 0 when the length is within sgmEpsilon of 0.
sgmQuaternion* sgmQuaternionInverse(sgmQuaternion* pOut, const sgmQuaternion* pIn);
sgmQuaternion* sgmQuaternionMultiply(sgmQuaternion* pOut, const sgmQuaternion* pQ1, const sgmQuaternion* pQ2);
// The axis is used as given, so only a unit axis gives a unit quaternion. The angle is in radians.
sgmQuaternion* sgmQuaternionRotationAxis(sgmQuaternion* pOut, const sgmVec3* pV, float angle);
// Angles in degrees.
sgmQuaternion* sgmQuaternionRotationYawPitchRoll(sgmQuaternion* pOut, float yaw, float pitch, float roll);
// Null for a null pIn. Otherwise it picks the trace branch or the branch of the largest diagonal
// element, so it never divides by a small number.
sgmQuaternion* sgmQuaternionRotationMatrix(sgmQuaternion* pOut, const sgmMat3* pIn);
// Writes axis (0, 0, 1) and angle 0 when the length of the vector part is within sgmEpsilon of 0.
void sgmQuaternionToAxisAngle(const sgmQuaternion* pIn, sgmVec3* pVector, float* pAngle);
// Identical inputs return a copy of q1.
sgmQuaternion* sgmQuaternionSlerp(sgmQuaternion* pOut, const sgmQuaternion* q1, const sgmQuaternion* q2, float t);
// pOut may be v, because the input is copied first.
sgmVec3* sgmQuaternionMultiplyVec3(sgmVec3* pOut, const sgmQuaternion* q, const sgmVec3* v);
// fallback is the axis used when the two vectors are opposite.
sgmQuaternion* sgmQuaternionRotationBetweenVec3(sgmQuaternion* pOut, const sgmVec3* vec1, const sgmVec3* vec2,
                                                const sgmVec3* fallback);

}  // namespace sg2d
