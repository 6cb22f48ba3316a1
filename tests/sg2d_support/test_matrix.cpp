/*
 * Tests the sgm 4x4 matrix, vector and quaternion functions, the growable matrix stack, and the
 * GL-style matrix-mode layer built on those stacks. Most functions write through an out-pointer
 * and return it, or nullptr on failure, and the tests pre-fill outputs with 42, 7 or 9 to prove
 * failed calls write nothing. Matrices are column-major in mat[16], with translation at indices
 * 12..14 and the right-hand factor of a multiply acting on the vertex first. Death tests match the
 * text of fatal assertions. The sgmGLTest fixture frees the process-wide GL stacks before and
 * after every test, because they persist between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sgGLMatrix.h"
#include "sgMath.h"

using namespace sg2d;

namespace {

// Identity matrix by value, using the convention that Identity returns its out-pointer.
sgmMat4 identity() {
    sgmMat4 m;
    return *sgmMat4Identity(&m);
}

// Compares element by element and tags each failure with its index in the column-major array.
void expectMatNear(const sgmMat4& a, const sgmMat4& b, float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.mat[i], b.mat[i], tol) << "index " << i;
}

// Builds a distinct non-trivial matrix T*R*S for each k: a rotation about a k-dependent axis by
// 0.3(k+1) radians, then a translation, then a non-uniform scale with y scale 0.5+k. The last
// multiply writes into one of its own inputs, which MultiplyInPlaceAndOrder checks is allowed.
sgmMat4 sample(int k) {
    sgmMat4 m, r, t, s;
    const sgmVec3 axis{1.f + k, 2.f, -0.5f * k};
    sgmMat4RotationAxisAngle(&r, &axis, 0.3f * (k + 1));
    sgmMat4Translation(&t, 3.f * k, -2.f, 7.f);
    sgmMat4Scaling(&s, 1.5f, 0.5f + k, 2.f);
    sgmMat4Multiply(&m, &t, &r);
    return *sgmMat4Multiply(&m, &m, &s);
}

}  // namespace

// The cases cover projections, a look-at view, sampled transforms and the identity. inv*m is
// checked with sgmMat4AreEqual's built-in tolerance, and m*inv with a 1e-3 per-element tolerance.
TEST(sgmMat4Test, InverseTimesMatrixIsIdentity) {
    sgmMat4 ortho;
    sgmMat4OrthographicProjection(&ortho, 0, 480, 0, 320, -1024, 1024);
    sgmMat4 persp;
    ASSERT_NE(sgmMat4PerspectiveProjection(&persp, 60, 1.5f, 0.5f, 1500), nullptr);
    sgmMat4 look;
    const sgmVec3 eye{240, 160, 277}, center{240, 160, 0}, up{0, 1, 0};
    sgmMat4LookAt(&look, &eye, &center, &up);
    const sgmMat4 cases[] = {ortho, persp, look, sample(0), sample(1), sample(2), identity()};
    const sgmMat4 id = identity();
    for (const sgmMat4& m : cases) {
        sgmMat4 inv, product;
        ASSERT_NE(sgmMat4Inverse(&inv, &m), nullptr);
        sgmMat4Multiply(&product, &inv, &m);
        EXPECT_TRUE(sgmMat4AreEqual(&product, &id));
        sgmMat4Multiply(&product, &m, &inv);
        expectMatNear(product, id, 1e-3f);
    }
}

// Three singular inputs: all zeros, the identity with its z scale (mat[10]) zeroed, and a sample
// whose row 1 is a copy of row 0. In column-major order, index 1+4c is row 1 of column c. Inverse
// must return nullptr and leave the 42s untouched.
TEST(sgmMat4Test, InverseOfSingularIsNullAndLeavesOutput) {
    sgmMat4 zero{};
    sgmMat4 rankTwo = identity();
    rankTwo.mat[10] = 0;  // z collapses
    sgmMat4 dupRows = sample(1);
    for (int c = 0; c < 4; ++c) dupRows.mat[1 + 4 * c] = dupRows.mat[0 + 4 * c];
    for (const sgmMat4& m : {zero, rankTwo, dupRows}) {
        sgmMat4 out;
        for (float& f : out.mat) f = 42.f;
        EXPECT_EQ(sgmMat4Inverse(&out, &m), nullptr);
        for (float f : out.mat) EXPECT_EQ(f, 42.f);
    }
}

// mat[0] is 0, so elimination that takes diagonal pivots in order would divide by zero.
TEST(sgmMat4Test, InverseNeedsPivoting) {
    // A zero on the diagonal: only a pivoting elimination gets through.
    const float permuted[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 4, 0};
    sgmMat4 m, inv, product;
    sgmMat4Fill(&m, permuted);
    ASSERT_NE(sgmMat4Inverse(&inv, &m), nullptr);
    sgmMat4Multiply(&product, &m, &inv);
    expectMatNear(product, identity());
}

// A tolerance of 0 requires aliased calls, with the output the same as either input, to give the
// bit-identical product.
TEST(sgmMat4Test, MultiplyInPlaceAndOrder) {
    const sgmMat4 a = sample(1), b = sample(2);
    sgmMat4 expected;
    sgmMat4Multiply(&expected, &a, &b);
    sgmMat4 m = a;
    sgmMat4Multiply(&m, &m, &b);
    expectMatNear(m, expected, 0);
    sgmMat4 n = b;
    sgmMat4Multiply(&n, &a, &n);
    expectMatNear(n, expected, 0);
    // Translation then scale: the scale acts on the vertex first.
    sgmMat4 t, s, ts;
    sgmMat4Translation(&t, 10, 0, 0);
    sgmMat4Scaling(&s, 2, 2, 2);
    // ts = t*s: v=(1,1,1) is first scaled to (2,2,2), then moved 10 in x, giving (12,2,2).
    sgmMat4Multiply(&ts, &t, &s);
    sgmVec3 v{1, 1, 1}, out;
    sgmVec3Transform(&out, &v, &ts);
    EXPECT_FLOAT_EQ(out.x, 12.f);
    EXPECT_FLOAT_EQ(out.y, 2.f);
}

// mat[5] is the vertical focal factor, and mat[0] is that factor divided by the aspect ratio. The
// 2e-6 tolerance is tighter than the gap to sqrt(3), so the exact value is pinned. mat[11]=-1 and
// mat[15]=0 copy -z into w for the perspective divide. Near equal to far, zero aspect and zero
// field of view all return nullptr without writing.
TEST(sgmMat4Test, PerspectiveUsesTheShortDegreeFactor) {
    sgmMat4 m;
    ASSERT_NE(sgmMat4PerspectiveProjection(&m, 60, 1.5f, 1, 100), nullptr);
    EXPECT_NEAR(m.mat[5], 1.7320861f, 2e-6f);
    EXPECT_FLOAT_EQ(m.mat[0], m.mat[5] / 1.5f);
    EXPECT_EQ(m.mat[11], -1.f);
    EXPECT_EQ(m.mat[15], 0.f);
    sgmMat4 untouched;
    for (float& f : untouched.mat) f = 7.f;
    EXPECT_EQ(sgmMat4PerspectiveProjection(&untouched, 60, 1.5f, 10, 10), nullptr);
    EXPECT_EQ(sgmMat4PerspectiveProjection(&untouched, 60, 0, 1, 10), nullptr);
    EXPECT_EQ(sgmMat4PerspectiveProjection(&untouched, 0, 1, 1, 10), nullptr);
    for (float f : untouched.mat) EXPECT_EQ(f, 7.f);
}

// The ortho box 0..480 by 0..320 maps its far corner to (1,1) and its origin to (-1,-1) in clip
// space.
TEST(sgmMat4Test, OrthographicMapsCornersToClipSpace) {
    sgmMat4 m;
    sgmMat4OrthographicProjection(&m, 0, 480, 0, 320, -1024, 1024);
    sgmVec3 out;
    const sgmVec3 corner{480, 320, 0}, origin{0, 0, 0};
    sgmVec3Transform(&out, &corner, &m);
    EXPECT_FLOAT_EQ(out.x, 1.f);
    EXPECT_FLOAT_EQ(out.y, 1.f);
    sgmVec3Transform(&out, &origin, &m);
    EXPECT_FLOAT_EQ(out.x, -1.f);
    EXPECT_FLOAT_EQ(out.y, -1.f);
}

// The eye maps to the origin, and a point 10 units ahead of it lands at z=-10.
TEST(sgmMat4Test, LookAtMovesEyeToOriginLookingDownMinusZ) {
    const sgmVec3 eye{1, 2, 10}, center{1, 2, 0}, up{0, 1, 0};
    sgmMat4 m;
    sgmMat4LookAt(&m, &eye, &center, &up);
    sgmVec3 out;
    sgmVec3Transform(&out, &eye, &m);
    EXPECT_NEAR(out.x, 0, 1e-6);
    EXPECT_NEAR(out.y, 0, 1e-6);
    EXPECT_NEAR(out.z, 0, 1e-6);
    sgmVec3Transform(&out, &center, &m);
    EXPECT_NEAR(out.z, -10, 1e-5);
}

// Each single-axis rotation must match AxisAngle about that axis. The z case passes (0,0,5), so
// AxisAngle matches RotationZ even with a non-unit axis. The quaternion path is given the
// normalised axis. RotationToAxisAngle must recover 0.8 and the unit axis.
TEST(sgmMat4Test, RotationsAgree) {
    const struct {
        sgmVec3 axis;
        sgmMat4* (*fn)(sgmMat4*, float);
    } cases[] = {{{1, 0, 0}, sgmMat4RotationX}, {{0, 1, 0}, sgmMat4RotationY}, {{0, 0, 5}, sgmMat4RotationZ}};
    for (const auto& c : cases) {
        sgmMat4 a, b;
        sgmMat4RotationAxisAngle(&a, &c.axis, 0.8f);
        c.fn(&b, 0.8f);
        expectMatNear(a, b, 1e-6f);
        // The quaternion of the same rotation gives the same matrix.
        sgmVec3 unit;
        sgmVec3Normalize(&unit, &c.axis);
        sgmQuaternion q;
        sgmQuaternionRotationAxis(&q, &unit, 0.8f);
        sgmMat4RotationQuaternion(&b, &q);
        expectMatNear(a, b, 1e-6f);
        // And back to axis and angle.
        sgmVec3 axis;
        float angle = 0;
        sgmMat4RotationToAxisAngle(&axis, &angle, &a);
        EXPECT_NEAR(angle, 0.8f, 1e-5);
        EXPECT_NEAR(axis.x, unit.x, 1e-5);
        EXPECT_NEAR(axis.y, unit.y, 1e-5);
        EXPECT_NEAR(axis.z, unit.z, 1e-5);
    }
    sgmMat4 rx;
    sgmMat4RotationX(&rx, 0.5f);
    // Pins the sign layout of the x rotation: +sin at index 6 (column 1, row 2) and -sin at index
    // 9.
    EXPECT_FLOAT_EQ(rx.mat[6], std::sin(0.5f));
    EXPECT_FLOAT_EQ(rx.mat[9], -std::sin(0.5f));
}

// IsIdentity compares bits, so -0.0 off the diagonal fails although it equals 0 numerically.
// AreEqual uses a tolerance that accepts 0.015 and rejects 0.015625.
TEST(sgmMat4Test, IdentityChecksAreBitwise) {
    sgmMat4 m = identity();
    EXPECT_TRUE(sgmMat4IsIdentity(&m));
    m.mat[1] = -0.0f;
    EXPECT_FALSE(sgmMat4IsIdentity(&m));
    const sgmMat4 a = identity();
    sgmMat4 b = identity();
    b.mat[3] = 0.015f;
    EXPECT_TRUE(sgmMat4AreEqual(&a, &b));
    b.mat[3] = 0.015625f;
    EXPECT_FALSE(sgmMat4AreEqual(&a, &b));
}

// Transposing swaps row and column, moving index 4 to index 1, and transposing twice gives back
// exactly the original.
TEST(sgmMat4Test, TransposeAndPlanes) {
    const sgmMat4 a = sample(2);
    sgmMat4 t, tt;
    sgmMat4Transpose(&t, &a);
    EXPECT_EQ(t.mat[1], a.mat[4]);
    sgmMat4Transpose(&tt, &t);
    expectMatNear(tt, a, 0);
    sgmMat4 ortho;
    // From an ortho box of -1..1, plane 0 is x+1=0 (a=1, d=1, so x=-1), and plane 3 is -y+1=0
    // (y=1).
    sgmMat4OrthographicProjection(&ortho, -1, 1, -1, 1, -1, 1);  // identity but z flipped
    sgmPlane left;
    sgmMat4ExtractPlane(&left, &ortho, 0);
    EXPECT_FLOAT_EQ(left.a, 1.f);
    EXPECT_FLOAT_EQ(left.d, 1.f);  // x = -1
    sgmPlane top;
    sgmMat4ExtractPlane(&top, &ortho, 3);
    EXPECT_FLOAT_EQ(top.b, -1.f);
    EXPECT_FLOAT_EQ(top.d, 1.f);  // y = 1
}

// Each call breaks a precondition: output aliasing input, comparing a matrix with itself, a plane
// index above the valid range, or normalising a quaternion of length 0.01, below sgmEpsilon. The
// messages are regexes, so parentheses are escaped.
TEST(sgmMat4DeathTest, FatalContracts) {
    sgmMat4 m = identity();
    EXPECT_DEATH(sgmMat4Assign(&m, &m), "You have tried to self-assign!!");
    EXPECT_DEATH(sgmMat4AreEqual(&m, &m), "You are comparing the same thing!");
    sgmPlane p;
    EXPECT_DEATH(sgmMat4ExtractPlane(&p, &m, 6), "Invalid plane index");
    sgmVec4 v{1, 2, 3, 4};
    EXPECT_DEATH(sgmVec4Assign(&v, &v), "pOut != pIn");
    sgmQuaternion q{0, 0, 0, 0.01f};
    EXPECT_DEATH(sgmQuaternionNormalize(&q, &q), "fabs\\(length\\) > sgmEpsilon");
}

// (3,0,4,0) has length 5, so it normalises to (0.6,0,0.8,0) and the input stays unchanged.
TEST(sgmVecTest, Vectors) {
    const sgmVec4 in{3, 0, 4, 0};
    sgmVec4 out;
    sgmVec4Normalize(&out, &in);
    EXPECT_EQ(in.x, 3.f);  // input unchanged
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.z, 0.8f);
    // Scaling the length-5 input by 10 gives length 10, not 50, so sgmVec4Scale sets the length to
    // the factor rather than multiplying by it.
    sgmVec4Scale(&out, &in, 10);
    EXPECT_FLOAT_EQ(sgmVec4Length(&out), 10.f);
    sgmVec3 a{1, 0, 0}, b{0, 1, 0}, c;
    sgmVec3Cross(&c, &a, &b);
    EXPECT_EQ(c.z, 1.f);
    sgmVec3Scale(&c, &c, 3);
    EXPECT_EQ(c.z, 3.f);
    const sgmMat4 m = sample(1);
    sgmMat4 inv;
    ASSERT_NE(sgmMat4Inverse(&inv, &m), nullptr);
    const sgmVec3 p{1, -2, 3};
    sgmVec3 q, back;
    // A sample transform and then its inverse bring p back within sgmVec3AreEqual's tolerance.
    sgmVec3TransformCoord(&q, &p, &m);
    sgmVec3TransformCoord(&back, &q, &inv);
    EXPECT_TRUE(sgmVec3AreEqual(&p, &back));
    // Inverse transform undoes a rigid transform.
    sgmMat4 r, t, rigid;
    const sgmVec3 axis{0, 0, 1};
    sgmMat4RotationAxisAngle(&r, &axis, 1.1f);
    sgmMat4Translation(&t, 5, 6, 7);
    sgmMat4Multiply(&rigid, &t, &r);
    sgmVec3Transform(&q, &p, &rigid);
    sgmVec3InverseTransform(&back, &q, &rigid);
    EXPECT_TRUE(sgmVec3AreEqual(&p, &back));
    sgmVec4 arr[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}, res[3];
    // Translation (5,6,7) added to the unit rows: z 1+7=8 and x 1+5=6.
    sgmVec4TransformArray(res, 1, arr, 1, &t, 3);
    EXPECT_EQ(res[2].z, 8.f);
    EXPECT_EQ(res[0].x, 6.f);
}

// The inverse of the identity is the identity. A quaternion of length 0.01 gives all zeros instead
// of a huge inverse.
TEST(sgmQuaternionTest, InverseAndAxisAngle) {
    const sgmQuaternion id{0, 0, 0, 1};
    sgmQuaternion out;
    sgmQuaternionInverse(&out, &id);
    EXPECT_TRUE(sgmQuaternionIsIdentity(&out));
    const sgmQuaternion tiny{0, 0, 0, 0.01f};
    sgmQuaternionInverse(&out, &tiny);
    EXPECT_EQ(out.x, 0.f);
    EXPECT_EQ(out.w, 0.f);
    // q times its inverse is the identity, also for a quaternion that is not of unit length.
    const sgmQuaternion q{0.5f, -1.f, 2.f, 3.f};
    sgmQuaternion inv, prod;
    sgmQuaternionInverse(&inv, &q);
    // The product is the identity only if the conjugate is divided by the squared length, here
    // 0.25+1+4+9=14.25.
    sgmQuaternionMultiply(&prod, &q, &inv);
    EXPECT_NEAR(prod.x, 0, 1e-6);
    EXPECT_NEAR(prod.y, 0, 1e-6);
    EXPECT_NEAR(prod.z, 0, 1e-6);
    EXPECT_NEAR(prod.w, 1, 1e-6);

    sgmVec3 axis{9, 9, 9};
    float angle = 5;
    // For the identity, ToAxisAngle writes angle 0 and axis (0,0,1), overwriting the 9s and the 5.
    sgmQuaternionToAxisAngle(&id, &axis, &angle);
    EXPECT_EQ(angle, 0.f);
    EXPECT_EQ(axis.z, 1.f);
    EXPECT_EQ(axis.x, 0.f);
}

// A quarter turn about z maps x onto y. Slerp at 0.5 gives an eighth turn, (√0.5,√0.5). Slerp
// between equal quaternions returns w unchanged.
TEST(sgmQuaternionTest, RotateVectorAndSlerp) {
    const sgmVec3 z{0, 0, 1};
    sgmQuaternion q;
    sgmQuaternionRotationAxis(&q, &z, sgmPI / 2);
    const sgmVec3 x{1, 0, 0};
    sgmVec3 r;
    sgmQuaternionMultiplyVec3(&r, &q, &x);
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);
    sgmQuaternion id, half;
    sgmQuaternionIdentity(&id);
    sgmQuaternionSlerp(&half, &id, &q, 0.5f);
    sgmQuaternionMultiplyVec3(&r, &half, &x);
    EXPECT_NEAR(r.x, std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(r.y, std::sqrt(0.5f), 1e-5);
    sgmQuaternionSlerp(&half, &q, &q, 0.3f);
    EXPECT_EQ(half.w, q.w);
}

// Non-unit inputs of lengths 2 and 3 still give a pure rotation that maps unit x to unit y, and
// equal inputs give the identity.
TEST(sgmQuaternionTest, RotationBetweenVectors) {
    const sgmVec3 x{2, 0, 0}, y{0, 3, 0}, minusX{-1, 0, 0};
    sgmQuaternion q;
    sgmQuaternionRotationBetweenVec3(&q, &x, &y, nullptr);
    sgmVec3 r;
    const sgmVec3 unitX{1, 0, 0};
    sgmQuaternionMultiplyVec3(&r, &q, &unitX);
    EXPECT_NEAR(r.x, 0, 1e-5);
    EXPECT_NEAR(r.y, 1, 1e-5);
    sgmQuaternionRotationBetweenVec3(&q, &x, &x, nullptr);
    EXPECT_TRUE(sgmQuaternionIsIdentity(&q));
    // Opposite vectors: a half turn about an axis perpendicular to them.
    const sgmVec3 noFallback{0, 0, 0};
    // A zero fallback makes the function pick its own perpendicular axis: w=cos(pi/2), and the
    // axis lies in the yz plane with unit length.
    sgmQuaternionRotationBetweenVec3(&q, &x, &minusX, &noFallback);
    EXPECT_FLOAT_EQ(q.w, std::cos(3.141592f / 2));
    EXPECT_NEAR(q.x * 1.f, 0.f, 1e-6);
    EXPECT_NEAR(std::sqrt(q.y * q.y + q.z * q.z), 1.f, 1e-6);
    const sgmVec3 fallback{0, 0, 2};
    sgmQuaternionRotationBetweenVec3(&q, &x, &minusX, &fallback);
    // A given fallback axis is used as is, without normalising.
    EXPECT_EQ(q.z, 2.f);  // the fallback axis unchanged
}

TEST(sgmQuaternionTest, YawPitchRollIsNormalised) {
    sgmQuaternion q;
    // Whatever the angles, the result has unit length, and all zeros give the identity.
    sgmQuaternionRotationYawPitchRoll(&q, 30, 45, 60);
    EXPECT_NEAR(sgmQuaternionLength(&q), 1.f, 1e-6);
    sgmQuaternionRotationYawPitchRoll(&q, 0, 0, 0);
    EXPECT_TRUE(sgmQuaternionIsIdentity(&q));
}

// ---- stacks ----

TEST(sgmStackTest, GrowsByFiftyAndKeepsTheTop) {
    // The stack starts with capacity 30 and grows by 50 as soon as a push makes the item count
    // reach capacity: the 30th item gives capacity 80, the 80th gives 130, and the 130th gives
    // 180. top always points at stack[item_count-1].
    sgm_mat4_stack s;
    sgm_mat4_stack_initialize(&s);
    EXPECT_EQ(s.capacity, 30);
    sgmMat4 m = identity();
    sgm_mat4_stack_push(&s, &m);  // base matrix
    for (int i = 1; i <= 28; ++i) {
        m.mat[12] = float(i);
        sgm_mat4_stack_push(&s, &m);
    }
    EXPECT_EQ(s.capacity, 30);
    m.mat[12] = 29.f;
    sgm_mat4_stack_push(&s, &m);  // 29th push stores the 30th matrix
    EXPECT_EQ(s.item_count, 30);
    EXPECT_EQ(s.capacity, 80);
    EXPECT_EQ(s.top->mat[12], 29.f);
    EXPECT_EQ(s.top, &s.stack[29]);
    for (int i = 30; i <= 78; ++i) sgm_mat4_stack_push(&s, &m);
    EXPECT_EQ(s.capacity, 80);
    sgm_mat4_stack_push(&s, &m);  // 79th push
    EXPECT_EQ(s.capacity, 130);
    // Passing nullptr to pop discards the top matrix without copying it anywhere.
    sgm_mat4_stack_pop(&s, nullptr);
    EXPECT_EQ(s.item_count, 79);
    // Pushing the top itself survives the storage move.
    while (s.item_count < 129) sgm_mat4_stack_push(&s, s.top);
    m.mat[12] = 5.f;
    sgm_mat4_stack_push(&s, &m);
    sgm_mat4_stack_push(&s, s.top);
    EXPECT_EQ(s.capacity, 180);
    EXPECT_EQ(s.top->mat[12], 5.f);
    sgm_mat4_stack_release(&s);
    EXPECT_EQ(s.capacity, 0);
    EXPECT_EQ(s.top, nullptr);
}

// Clears the global GL stacks around each test so that no earlier test's pushes or mode change
// leaks in.
class sgmGLTest : public ::testing::Test {
protected:
    void SetUp() override { sgmGLFreeAll(); }
    void TearDown() override { sgmGLFreeAll(); }
};

// Reading a stack that does not exist yet gives the identity, and Scalef changes only the stack of
// the current mode. Reading with a mode value that MatrixMode would reject leaves the output
// untouched and does not abort.
TEST_F(sgmGLTest, LazyCreationAndModes) {
    sgmGLMatrixMode(SGM_GL_PROJECTION);
    sgmMat4 out;
    sgmGLGetMatrix(SGM_GL_MODELVIEW, &out);
    EXPECT_TRUE(sgmMat4IsIdentity(&out));
    sgmGLScalef(2, 3, 4);  // acts on the projection stack
    sgmGLGetMatrix(SGM_GL_PROJECTION, &out);
    EXPECT_EQ(out.mat[5], 3.f);
    sgmGLGetMatrix(SGM_GL_MODELVIEW, &out);
    EXPECT_TRUE(sgmMat4IsIdentity(&out));
    sgmMat4 untouched;
    for (float& f : untouched.mat) f = 9.f;
    sgmGLGetMatrix(0x1703, &untouched);
    for (float f : untouched.mat) EXPECT_EQ(f, 9.f);
}

// Translate and Rotate right-multiply the top matrix, so (1,0,0) is first turned to (0,1,0) and
// then moved to (10,1,0). The depth of 2 counts the base plus the pushed copy.
TEST_F(sgmGLTest, PushPopRestoresAndOrderIsLikeFixedFunction) {
    sgmGLMatrixMode(SGM_GL_MODELVIEW);
    sgmGLLoadIdentity();
    sgmGLPushMatrix();
    sgmGLTranslatef(10, 0, 0);
    sgmGLRotatef(90, 0, 0, 1);
    sgmMat4 top;
    sgmGLGetMatrix(SGM_GL_MODELVIEW, &top);
    // The rotation acts on the vertex first, then the translation.
    const sgmVec3 v{1, 0, 0};
    sgmVec3 out;
    sgmVec3Transform(&out, &v, &top);
    EXPECT_NEAR(out.x, 10, 1e-3);
    EXPECT_NEAR(out.y, 1, 1e-3);
    EXPECT_EQ(sgmGLStackDepth(SGM_GL_MODELVIEW), 2);
    sgmGLPopMatrix();
    sgmGLGetMatrix(SGM_GL_MODELVIEW, &top);
    EXPECT_TRUE(sgmMat4IsIdentity(&top));
    // LoadMatrix replaces the top and MultMatrix multiplies by it again, so the z translation
    // becomes 3+3=6.
    sgmMat4 load;
    sgmMat4Translation(&load, 1, 2, 3);
    sgmGLLoadMatrix(&load);
    sgmGLMultMatrix(&load);
    sgmGLGetMatrix(SGM_GL_MODELVIEW, &top);
    EXPECT_EQ(top.mat[14], 6.f);
}

// When only the base matrix remains, pop is refused silently: the translation of 4 survives and
// the depth stays 1.
TEST_F(sgmGLTest, PoppingTheBaseMatrixIsRefused) {
    sgmGLMatrixMode(SGM_GL_MODELVIEW);
    sgmGLTranslatef(4, 5, 6);
    sgmGLPopMatrix();  // unbalanced: refused
    EXPECT_EQ(sgmGLStackDepth(SGM_GL_MODELVIEW), 1);
    sgmMat4 top;
    sgmGLGetMatrix(SGM_GL_MODELVIEW, &top);
    EXPECT_EQ(top.mat[12], 4.f);
    sgmGLLoadIdentity();  // the top still exists
    sgmGLGetMatrix(SGM_GL_MODELVIEW, &top);
    EXPECT_TRUE(sgmMat4IsIdentity(&top));
}

// FreeAll drops every stack to depth 0 and makes model-view current again. The next push rebuilds
// every mode with an identity base, not only the current one, so texture reads depth 1 and
// identity.
TEST_F(sgmGLTest, FreeAllRebuildsFreshStacks) {
    sgmGLMatrixMode(SGM_GL_TEXTURE);
    sgmGLPushMatrix();
    sgmGLScalef(3, 3, 3);
    sgmGLFreeAll();
    EXPECT_EQ(sgmGLStackDepth(SGM_GL_TEXTURE), 0);
    sgmGLPushMatrix();  // lazily rebuilt, model-view current
    EXPECT_EQ(sgmGLStackDepth(SGM_GL_MODELVIEW), 2);
    EXPECT_EQ(sgmGLStackDepth(SGM_GL_TEXTURE), 1);
    sgmMat4 top;
    sgmGLGetMatrix(SGM_GL_TEXTURE, &top);
    EXPECT_TRUE(sgmMat4IsIdentity(&top));
}

// With no stack created, GL pop aborts, unlike the refused pop of a lone base. MatrixMode aborts
// on a bad mode, and a raw stack aborts on popping empty.
TEST_F(sgmGLTest, FatalContracts) {
    EXPECT_DEATH(sgmGLPopMatrix(), "Cannot Pop empty matrix stack");
    EXPECT_DEATH(sgmGLMatrixMode(0x1703), "Invalid matrix mode specified");
    sgm_mat4_stack s;
    sgm_mat4_stack_initialize(&s);
    EXPECT_DEATH(sgm_mat4_stack_pop(&s, nullptr), "Cannot pop an empty stack");
    sgm_mat4_stack_release(&s);
}
