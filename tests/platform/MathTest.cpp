// The maths library against two independent oracles: GLM (column vectors,
// right-handed by default, so its LH functions are used, and its column-major
// storage of the transposed matrix is byte for byte the row-major layout used
// here), and values worked out by hand from the Direct3D formulas.
#include "platform/math/Math.h"

#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/packing.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/euler_angles.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace math;

namespace {

// Absolute tolerance for vectors and quaternions; the matrix overload of Near scales it by 1 +
// |expected|.
constexpr float kEps = 1e-5f;

// Copies a Vec3 into GLM so that both libraries are handed the same inputs.
glm::vec3 G(const Vec3& v) {
    return {v.x, v.y, v.z};
}
// GLM's quaternion constructor takes w first while Quat keeps w last, so the components are
// reordered here; the Quat overload of FromGlm reverses this.
glm::quat G(const Quat& q) {
    return glm::quat(q.w, q.x, q.y, q.z);
}

// A GLM matrix holds the transpose of our matrix column-major: the same bytes.
Matrix FromGlm(const glm::mat4& g) {
    Matrix m;
    // Copies all 16 floats in one go, which needs Matrix::m to be a plain 4 by 4 float array.
    std::memcpy(m.m, glm::value_ptr(g), sizeof m.m);
    return m;
}

// Fills a matrix row by row from a flat list, the order in which the hand-worked matrices below
// are written.
Matrix Rows(std::initializer_list<float> values) {
    Matrix m;
    int i = 0;
    // Value i goes to row i / 4, column i % 4: the seventh value (i = 6) lands in m[1][2], the
    // thirteenth (i = 12) in the translation row at m[3][0].
    for (float v : values)
        m.m[i / 4][i % 4] = v, ++i;
    return m;
}

::testing::AssertionResult Near(const Matrix& a, const Matrix& b, float eps = kEps) {
    // The allowed difference grows with the expected element, eps * (1 + |b|): for a far-plane
    // entry near 5000 with eps 1e-5 it is about 0.05, while near zero it stays about 1e-5. Only
    // the first element out of tolerance is reported.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(a.m[i][j] - b.m[i][j]) > eps * (1.0f + std::fabs(b.m[i][j])))
                return ::testing::AssertionFailure()
                       << "element [" << i << "][" << j << "] is " << a.m[i][j] << ", expected " << b.m[i][j];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Near(const Vec3& a, const Vec3& b, float eps = kEps) {
    // Each component is checked against the plain absolute tolerance, with no scaling by
    // magnitude.
    if (std::fabs(a.x - b.x) > eps || std::fabs(a.y - b.y) > eps || std::fabs(a.z - b.z) > eps)
        return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") != (" << b.x
                                             << ", " << b.y << ", " << b.z << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Near(const Quat& a, const Quat& b, float eps = kEps) {
    // Compared component by component, so q and -q count as different here; SameRotation accepts
    // either sign.
    if (std::fabs(a.x - b.x) > eps || std::fabs(a.y - b.y) > eps || std::fabs(a.z - b.z) > eps ||
        std::fabs(a.w - b.w) > eps)
        return ::testing::AssertionFailure()
               << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") != (" << b.x << ", " << b.y
               << ", " << b.z << ", " << b.w << ")";
    return ::testing::AssertionSuccess();
}

// q and -q are the same rotation.
::testing::AssertionResult SameRotation(const Quat& a, const Quat& b, float eps = kEps) {
    if (Near(a, b, eps)) return ::testing::AssertionSuccess();
    // Falls back to the negated quaternion, so a failure reports the result of that second
    // comparison.
    return Near(a, Quat{-b.x, -b.y, -b.z, -b.w}, eps);
}

// Reads GLM's named components into Quat's x, y, z, w order.
Quat FromGlm(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}

// Eye and target differ in all three coordinates, so the look-at basis built from them is aligned
// with no axis.
const Vec3 kEye(3, 4, -10), kAt(1, -2, 5), kUp(0, 1, 0);
// Both are normalised up front so they are unit quaternions, pure rotations, with no component
// zero.
const Quat kQ1 = QuatNormalize({0.2f, -0.5f, 0.3f, 0.8f});
const Quat kQ2 = QuatNormalize({-0.6f, 0.1f, 0.4f, 0.5f});

// One named comparison; the name is streamed into the failure message of the loop that checks it.
struct MatrixCase {
    std::string name;
    Matrix ours;
    Matrix expected;
};

} // namespace

TEST(MathMatrix, BuildersMatchGlm) {
    // GLM is handed the axis already normalised, so the unnormalised-axis case shows that
    // MatrixRotationAxis normalises {1, 2, 3} itself.
    const glm::vec3 axis = glm::normalize(glm::vec3(1, 2, 3));
    const glm::mat4 id(1.0f);
    // The GLM LH_ZO functions are the left-handed ones with depth 0 to 1, the Direct3D convention.
    // MatrixPerspectiveLH takes the view width and height at the near plane, so 4 by 3 is the
    // frustum -2..2, -1.5..1.5; MatrixOrthoLH centres its width and height on the origin, so 800
    // by 600 is -400..400, -300..300.
    const MatrixCase cases[] = {
        {"rotation x", MatrixRotationX(0.7f), FromGlm(glm::rotate(id, 0.7f, glm::vec3(1, 0, 0)))},
        {"rotation y", MatrixRotationY(-1.2f), FromGlm(glm::rotate(id, -1.2f, glm::vec3(0, 1, 0)))},
        {"rotation z", MatrixRotationZ(2.5f), FromGlm(glm::rotate(id, 2.5f, glm::vec3(0, 0, 1)))},
        {"rotation about an unnormalised axis", MatrixRotationAxis({1, 2, 3}, 0.9f),
         FromGlm(glm::rotate(id, 0.9f, axis))},
        {"rotation of a quaternion", MatrixRotationQuaternion(kQ1), FromGlm(glm::mat4_cast(G(kQ1)))},
        {"yaw pitch roll", MatrixRotationYawPitchRoll(0.3f, -0.5f, 1.1f),
         FromGlm(glm::yawPitchRoll(0.3f, -0.5f, 1.1f))},
        {"translation", MatrixTranslation(1, -2, 3), FromGlm(glm::translate(id, {1, -2, 3}))},
        {"scaling", MatrixScaling(2, 3, -4), FromGlm(glm::scale(id, {2, 3, -4}))},
        {"look-at", MatrixLookAtLH(kEye, kAt, kUp), FromGlm(glm::lookAtLH(G(kEye), G(kAt), G(kUp)))},
        {"perspective fov", MatrixPerspectiveFovLH(1.0f, 4.0f / 3.0f, 2.0f, 5000.0f),
         FromGlm(glm::perspectiveLH_ZO(1.0f, 4.0f / 3.0f, 2.0f, 5000.0f))},
        {"perspective width height", MatrixPerspectiveLH(4.0f, 3.0f, 2.0f, 100.0f),
         FromGlm(glm::frustumLH_ZO(-2.0f, 2.0f, -1.5f, 1.5f, 2.0f, 100.0f))},
        {"orthographic", MatrixOrthoLH(800, 600, 1, 100),
         FromGlm(glm::orthoLH_ZO(-400.f, 400.f, -300.f, 300.f, 1.f, 100.f))},
        {"orthographic off-centre", MatrixOrthoOffCenterLH(-10, 30, 5, 25, -3, 70),
         FromGlm(glm::orthoLH_ZO(-10.f, 30.f, 5.f, 25.f, -3.f, 70.f))},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Near(c.ours, c.expected)) << c.name;
}

// Each expected matrix is written row by row from the Direct3D formulas for these inputs, for row
// vectors, so translations sit in the last row.
TEST(MathMatrix, ProjectionsAndViewByHand) {
    // For near 1 and far 100 the depth scale zf / (zf - zn) is 100 / 99, and the depth offset -zn
    // * zf / (zf - zn) is -q.
    const float q = 100.0f / 99.0f;
    // Fov 90 degrees gives a y scale of cot(45 degrees) = 1 and an x scale of 1 / aspect, so 0.5
    // for aspect 2. Orthographic depth scales by 1 / 99 with offset -1 / 99. With top 0 and bottom
    // 600 the y scale 2 / (0 - 600) is negative and the translation row is (-1, 1, 0), so y 0..600
    // maps to 1..-1. The reflection plane normalises to y = 2, so y goes to 4 - y.
    const MatrixCase cases[] = {
        {"perspective fov 90 degrees, square, 1..100", MatrixPerspectiveFovLH(kPi / 2, 1, 1, 100),
         Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q, 0})},
        {"perspective fov, aspect 2 halves x", MatrixPerspectiveFovLH(kPi / 2, 2, 1, 100),
         Rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q, 0})},
        {"orthographic 800 x 600, 1..100", MatrixOrthoLH(800, 600, 1, 100),
         Rows({2.0f / 800, 0, 0, 0, 0, 2.0f / 600, 0, 0, 0, 0, 1.0f / 99, 0, 0, 0, -1.0f / 99, 1})},
        {"screen-style off-centre, y down", MatrixOrthoOffCenterLH(0, 800, 600, 0, 0, 1),
         Rows({2.0f / 800, 0, 0, 0, 0, -2.0f / 600, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1})},
        {"look along +z from (0, 0, -5)", MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0}),
         Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1})},
        {"look along +x from the origin: x to -z in view", MatrixLookAtLH({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
         Rows({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1})},
        {"rotation y quarter turn takes +z to +x", MatrixRotationY(kPi / 2),
         Rows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1})},
        {"mirror in y = 2 (plane not normalised)", MatrixReflect({0, 2, 0, -4}),
         Rows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 4, 0, 1})},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Near(c.ours, c.expected)) << c.name;
}

TEST(MathMatrix, ProductInverseTransposeDeterminantMatchGlm) {
    // A rotation followed by a translation is a rigid motion, so its determinant must be 1.
    const Matrix a =
        MatrixMultiply(MatrixRotationYawPitchRoll(0.4f, 1.0f, -0.2f), MatrixTranslation(5, -7, 2));
    const Matrix b =
        Rows({2, 0.5f, 1, 0.2f, -1, 3, 0.25f, 0.1f, 0.3f, -2, 1.5f, -0.4f, 4, 1, -3, 1.5f}); // no zeros
    glm::mat4 ga, gb;
    // Copying our bytes straight into GLM makes ga hold the transpose of a; gb * ga is then the
    // transpose of a b, which FromGlm reads back as a b.
    std::memcpy(glm::value_ptr(ga), a.m, 64);
    std::memcpy(glm::value_ptr(gb), b.m, 64);

    // Row vectors: v (a b) is v a, then b; GLM applies the right factor first.
    EXPECT_TRUE(Near(MatrixMultiply(a, b), FromGlm(gb * ga)));
    EXPECT_TRUE(Near(a * b, FromGlm(gb * ga)));
    // Transposing on both sides keeps the byte correspondence, so the two transposes compare
    // directly.
    EXPECT_TRUE(Near(MatrixTranspose(b), FromGlm(glm::transpose(gb))));
    // Transposition leaves the determinant unchanged, so GLM's value for gb is that of b; 1e-4
    // allows for rounding over the larger products.
    EXPECT_NEAR(MatrixDeterminant(b), glm::determinant(gb), 1e-4f);
    EXPECT_NEAR(MatrixDeterminant(a), 1.0f, 1e-5f);

    // Each inverse is checked three ways: the determinant it reports, GLM's inverse, and that m
    // times its inverse gives Matrix(), the identity.
    for (const Matrix* m : {&a, &b}) {
        Matrix inv;
        float det = 0;
        glm::mat4 g;
        std::memcpy(glm::value_ptr(g), m->m, 64);
        ASSERT_TRUE(MatrixInverse(*m, &inv, &det));
        EXPECT_NEAR(det, glm::determinant(g), 1e-4f);
        EXPECT_TRUE(Near(inv, FromGlm(glm::inverse(g)), 1e-4f));
        EXPECT_TRUE(Near(MatrixMultiply(*m, inv), Matrix(), 1e-5f));
    }
}

// Scaling y by 0 makes the determinant 0.
TEST(MathMatrix, SingularInverseFailsAndLeavesOutput) {
    const Matrix flat = MatrixScaling(1, 0, 1); // flattens y
    const Matrix marker = MatrixTranslation(9, 9, 9);
    Matrix out = marker;
    // Starting det and out at values the call would not produce shows that det is written even on
    // failure while out is left as it was.
    float det = 5;
    EXPECT_FALSE(MatrixInverse(flat, &out, &det));
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(out, marker);
}

TEST(MathMatrix, TransformationMatchesComposedSteps) {
    const Vec3 scale(2, 0.5f, 3), sc(1, 2, 3), rc(-4, 0, 2), trans(10, -20, 30);
    // The scaling runs along axes turned by kQ2 about the centre sc: move sc to the origin, turn
    // by the inverse of kQ2, scale, turn back, move back.
    const glm::mat4 id(1.0f);
    // GLM composes column-wise: the step applied first stands rightmost.
    const glm::mat4 scaleSteps = glm::translate(id, G(sc)) * glm::mat4_cast(G(kQ2)) *
                                 glm::scale(id, G(scale)) * glm::mat4_cast(glm::inverse(G(kQ2))) *
                                 glm::translate(id, -G(sc));
    // Rotation by kQ1 about the centre rc: move rc to the origin, rotate, move back.
    const glm::mat4 rotSteps =
        glm::translate(id, G(rc)) * glm::mat4_cast(G(kQ1)) * glm::translate(id, -G(rc));
    // The full order is scaling, then rotation, then translation; MatrixTransformation takes
    // scaling centre, scaling rotation, scaling, rotation centre, rotation and translation in that
    // order.
    const glm::mat4 full = glm::translate(id, G(trans)) * rotSteps * scaleSteps;
    EXPECT_TRUE(Near(MatrixTransformation(&sc, &kQ2, &scale, &rc, &kQ1, &trans), FromGlm(full), 1e-4f));

    const glm::mat4 simple = glm::translate(id, G(trans)) * glm::mat4_cast(G(kQ1)) * glm::scale(id, G(scale));
    // The three-argument form, and the pointer form with null centres and a null scaling rotation,
    // both reduce to scale, rotate, translate.
    EXPECT_TRUE(Near(MatrixTransformation(scale, kQ1, trans), FromGlm(simple), 1e-4f));
    EXPECT_TRUE(
        Near(MatrixTransformation(nullptr, nullptr, &scale, nullptr, &kQ1, &trans), FromGlm(simple), 1e-4f));
    // With every pointer null each step is skipped and the identity comes out.
    EXPECT_EQ(MatrixTransformation(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), Matrix());
}

TEST(MathVector, TransformsWithAndWithoutDivide) {
    const Matrix proj = MatrixPerspectiveFovLH(kPi / 2, 1, 1, 100);
    const float q = 100.0f / 99.0f;
    // The row vector (2, -3, 50, 1) times the projection keeps x and y at scale 1, makes z 50q -
    // q, and copies the view z, 50, into w through the 1 in row 2, column 3.
    const Vec4 clip = Vec3Transform({2, -3, 50}, proj);
    EXPECT_TRUE(Near(Vec3(clip.x, clip.y, clip.z), Vec3(2, -3, 50 * q - q)));
    EXPECT_FLOAT_EQ(clip.w, 50);
    // TransformCoord divides x, y and z by w = 50.
    EXPECT_TRUE(Near(Vec3TransformCoord({2, -3, 50}, proj), Vec3(2.0f / 50, -3.0f / 50, (50 * q - q) / 50)));
    // Near plane maps to depth 0, far plane to 1.
    EXPECT_NEAR(Vec3TransformCoord({0, 0, 1}, proj).z, 0.0f, kEps);
    // At z = 1 depth is (q - q) / 1 = 0; at z = 100 it is (100q - q) / 100 = 99q / 100 = 1.
    EXPECT_NEAR(Vec3TransformCoord({0, 0, 100}, proj).z, 1.0f, kEps);

    // Rotate first, then translate: (1, 0, 0) turns to (0, 1, 0) and then moves to (10, 21, 30).
    const Matrix m = MatrixMultiply(MatrixRotationZ(kPi / 2), MatrixTranslation(10, 20, 30));
    EXPECT_TRUE(Near(Vec3TransformCoord({1, 0, 0}, m), Vec3(10, 21, 30)));
    // The normal transform leaves out the translation row, so only the turn remains.
    EXPECT_TRUE(Near(Vec3TransformNormal({1, 0, 0}, m), Vec3(0, 1, 0)));

    glm::mat4 g;
    std::memcpy(glm::value_ptr(g), m.m, 64);
    // g holds the transpose of m, so the column product g * v equals the row product v * m; w =
    // 0.25 scales the translation row by a quarter.
    const glm::vec4 gv = g * glm::vec4(0.5f, -2, 4, 0.25f);
    const Vec4 v = Vec4Transform({0.5f, -2, 4, 0.25f}, m);
    EXPECT_TRUE(Near(Vec3(v.x, v.y, v.z), Vec3(gv.x, gv.y, gv.z)));
    EXPECT_FLOAT_EQ(v.w, gv.w);
}

TEST(MathVector, StridedArrayTransformTouchesOnlyPositions) {
    // Position 12 bytes, colour 4 and 11 floats make 60 bytes, a stride unlike sizeof(Vec3).
    struct Vertex { // position first, as in a 60-byte static-mesh vertex
        Vec3 position;
        uint32_t colour;
        float rest[11];
    };
    static_assert(sizeof(Vertex) == 60);
    std::vector<Vertex> v(5);
    for (int i = 0; i < 5; ++i) {
        v[i].position = {float(i), float(2 * i), 1};
        // Marker values in the other fields; the loop below checks that they are left as written.
        v[i].colour = 0xAABBCC00u + i;
        for (float& r : v[i].rest)
            r = -1;
    }
    const Matrix m = MatrixMultiply(MatrixScaling(2, 2, 2), MatrixTranslation(0, 0, 5));
    // Input and output are the same array, so the positions change in place: each (i, 2i, 1)
    // becomes (2i, 4i, 2 + 5) = (2i, 4i, 7).
    Vec3TransformCoordArray(&v[0].position, sizeof(Vertex), &v[0].position, sizeof(Vertex), m, v.size());
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(Near(v[i].position, Vec3(2.0f * i, 4.0f * i, 7))) << i;
        EXPECT_EQ(v[i].colour, 0xAABBCC00u + i);
        // The last float of each vertex is still -1, so no write went past the position.
        EXPECT_EQ(v[i].rest[10], -1);
    }
    Vec3 normals[2];
    const Vec3 in[2] = {{1, 0, 0}, {0, 0, 1}};
    // A quarter turn about y takes (1, 0, 0) to (0, 0, -1) and (0, 0, 1) to (1, 0, 0), as in the
    // hand-worked rotation matrix.
    Vec3TransformNormalArray(normals, sizeof(Vec3), in, sizeof(Vec3), MatrixRotationY(kPi / 2), 2);
    EXPECT_TRUE(Near(normals[0], Vec3(0, 0, -1)));
    EXPECT_TRUE(Near(normals[1], Vec3(1, 0, 0)));
}

// Normalising a zero vector returns zero rather than dividing by a zero length; for the plane even
// d = 7 is cleared because the normal is zero.
TEST(MathVector, ZeroNormalisesToZero) {
    EXPECT_EQ(Vec3Normalize({0, 0, 0}), Vec3(0, 0, 0));
    EXPECT_EQ(Vec2Normalize({0, 0}), Vec2{});
    EXPECT_EQ(Vec4Normalize({0, 0, 0, 0}), Vec4{});
    EXPECT_EQ(QuatNormalize({0, 0, 0, 0}), (Quat{0, 0, 0, 0}));
    EXPECT_EQ(PlaneNormalize({0, 0, 0, 7}), Plane{});
    // (0, 3, 4) has length 5.
    EXPECT_TRUE(Near(Vec3Normalize({0, 3, 4}), Vec3(0, 0.6f, 0.8f)));
    EXPECT_TRUE(Near(Vec3Cross({1, 0, 0}, {0, 1, 0}), Vec3(0, 0, 1)));
    // At t = 0.25 each component moves a quarter of the way: 10 * 0.25 = 2.5, 10 + 2.5 = 12.5, -4
    // + 8 * 0.25 = -2.
    EXPECT_TRUE(Near(Vec3Lerp({0, 10, -4}, {10, 20, 4}, 0.25f), Vec3(2.5f, 12.5f, -2)));
    EXPECT_EQ(Vec3Minimize({1, 5, -2}, {3, 0, -1}), Vec3(1, 0, -2));
    EXPECT_EQ(Vec3Maximize({1, 5, -2}, {3, 0, -1}), Vec3(3, 5, -1));
}

TEST(MathVector, FlatNormaliseDropsTheHeightAndGivesZeroForAVerticalVector) {
    // The height is dropped before normalising: (3, 0, -4) has length 5, and the 100 plays no
    // part.
    EXPECT_TRUE(Near(Vec3FlatNormalize({3, 100, -4}), Vec3(0.6f, 0, -0.8f)));
    // Once y is dropped a vertical vector has nothing left, so it gives zero whatever its sign.
    EXPECT_EQ(Vec3FlatNormalize({0, 7, 0}), Vec3(0, 0, 0));
    EXPECT_EQ(Vec3FlatNormalize({0, -7, 0}), Vec3(0, 0, 0));
    EXPECT_EQ(Vec3FlatNormalize({0, 0, 0}), Vec3(0, 0, 0));
}

TEST(MathQuat, AxisMultiplyAndAnglesMatchGlmAndMatrices) {
    // GLM's angleAxis takes the angle first and a unit axis; ours normalises (1, 2, 3) itself.
    EXPECT_TRUE(Near(QuatRotationAxis({1, 2, 3}, 0.9f),
                     FromGlm(glm::angleAxis(0.9f, glm::normalize(glm::vec3(1, 2, 3))))));
    // The product applies the first factor first.
    EXPECT_TRUE(Near(QuatMultiply(kQ1, kQ2), FromGlm(G(kQ2) * G(kQ1))));
    // The same rule in matrix form: the rotation of the product is that of kQ1 followed by that of
    // kQ2, in row-vector order.
    EXPECT_TRUE(Near(MatrixRotationQuaternion(QuatMultiply(kQ1, kQ2)),
                     MatrixMultiply(MatrixRotationQuaternion(kQ1), MatrixRotationQuaternion(kQ2))));

    struct Angles {
        float yaw, pitch, roll;
    };
    // The table includes a yaw of pi, a pitch of 1.5 close to a quarter turn and a roll past a
    // half turn; matrices are compared, so the quaternion's sign does not matter.
    const Angles table[] = {{0, 0, 0}, {0.3f, -0.5f, 1.1f}, {kPi, 0.2f, -2.9f}, {-1.7f, 1.5f, 0.4f}};
    for (const auto& a : table) {
        EXPECT_TRUE(Near(MatrixRotationQuaternion(QuatRotationYawPitchRoll(a.yaw, a.pitch, a.roll)),
                         MatrixRotationYawPitchRoll(a.yaw, a.pitch, a.roll)))
            << a.yaw << " " << a.pitch << " " << a.roll;
    }
    // Yaw alone turns about y, pitch about x, roll about z.
    EXPECT_TRUE(Near(QuatRotationYawPitchRoll(0.5f, 0, 0), QuatRotationAxis({0, 1, 0}, 0.5f)));
    EXPECT_TRUE(Near(QuatRotationYawPitchRoll(0, 0.5f, 0), QuatRotationAxis({1, 0, 0}, 0.5f)));
    EXPECT_TRUE(Near(QuatRotationYawPitchRoll(0, 0, 0.5f), QuatRotationAxis({0, 0, 1}, 0.5f)));

    // The inverse is the conjugate over the squared length: (0, 0, -2, 0) / 4.
    const Quat inv = QuatInverse({0, 0, 2, 0}); // a non-unit quaternion
    EXPECT_TRUE(Near(inv, Quat{0, 0, -0.5f, 0}));
    EXPECT_TRUE(Near(QuatConjugate(kQ1), Quat{-kQ1.x, -kQ1.y, -kQ1.z, kQ1.w}));
    Vec3 axis;
    float angle = 0;
    // The axis returned is the vector part, sin(angle / 2) times the unit axis, and is not
    // normalised: sin(0.6) for an angle of 1.2.
    QuatToAxisAngle(QuatRotationAxis({0, 1, 0}, 1.2f), &axis, &angle);
    EXPECT_NEAR(angle, 1.2f, kEps);
    EXPECT_TRUE(Near(axis, Vec3(0, std::sin(0.6f), 0)));
}

// Covers the trace branch and each branch picked by the largest diagonal element; every result
// must have unit length, rebuild its matrix, and equal GLM's quaternion up to sign.
TEST(MathQuat, FromRotationMatrixEveryBranchAndBack) {
    struct Case {
        const char* name;
        Matrix m;
    };
    const Case cases[] = {
        {"identity (trace branch)", Matrix()},
        {"small turn (trace branch)", MatrixRotationAxis({1, 1, 0}, 0.3f)},
        {"half turn about x (x largest)", MatrixRotationX(kPi)},
        {"half turn about y (y largest)", MatrixRotationY(kPi)},
        {"half turn about z (z largest)", MatrixRotationZ(kPi)},
        {"large turn near x", MatrixRotationAxis({1, 0.2f, -0.1f}, 2.8f)},
        {"large turn near y", MatrixRotationAxis({0.1f, -1, 0.3f}, 3.0f)},
        {"large turn near z", MatrixRotationAxis({-0.2f, 0.1f, 1}, -2.7f)},
        {"yaw pitch roll", MatrixRotationYawPitchRoll(2.0f, -1.0f, 2.5f)},
    };
    for (const auto& c : cases) {
        const Quat q = QuatRotationMatrix(c.m);
        EXPECT_NEAR(QuatLength(q), 1.0f, kEps) << c.name;
        EXPECT_TRUE(Near(MatrixRotationQuaternion(q), c.m)) << c.name;
        glm::mat4 g;
        std::memcpy(glm::value_ptr(g), c.m.m, 64);
        // The GLM quaternion is accepted with either sign.
        EXPECT_TRUE(SameRotation(q, FromGlm(glm::quat_cast(g)))) << c.name;
    }
    // By hand: a quarter turn about y, and the translation row is ignored.
    const float h = std::sqrt(0.5f);
    // A quarter turn about y is (0, sin 45 degrees, 0, cos 45 degrees) = (0, h, 0, h).
    Matrix m = MatrixRotationY(kPi / 2);
    // A translation and a zero m[3][3] change nothing, so only the upper 3 by 3 block is read.
    m.m[3][0] = 50;
    m.m[3][3] = 0;
    EXPECT_TRUE(Near(QuatRotationMatrix(m), Quat{0, h, 0, h}));
    // Here the sign is fixed: a half turn about x must give +1 in x, not -1.
    EXPECT_TRUE(Near(QuatRotationMatrix(MatrixRotationX(kPi)), Quat{1, 0, 0, 0}));
}

TEST(MathQuat, SlerpEndsMidpointAndShorterArc) {
    const Quat a = QuatIdentity();
    const Quat b = QuatRotationAxis({0, 1, 0}, kPi / 2);
    struct Case {
        const char* name;
        Quat from, to;
        float t;
        Quat expected;
    };
    // negB is the same rotation as b with every sign flipped; slerp towards it must still take the
    // short arc and reach the same midpoint.
    const Quat negB{-b.x, -b.y, -b.z, -b.w};
    const Case cases[] = {
        {"t = 0 gives the start", a, b, 0.0f, a},
        {"t = 1 gives the end", a, b, 1.0f, b},
        {"midpoint is the half angle", a, b, 0.5f, QuatRotationAxis({0, 1, 0}, kPi / 4)},
        {"quarter point", a, b, 0.25f, QuatRotationAxis({0, 1, 0}, kPi / 8)},
        {"a small angle is still spherical", a, QuatRotationAxis({1, 0, 0}, 0.5f), 0.5f,
         QuatRotationAxis({1, 0, 0}, 0.25f)},
        {"negated target goes the short way", a, negB, 0.5f, QuatRotationAxis({0, 1, 0}, kPi / 4)},
        {"general pair like GLM", kQ1, kQ2, 0.3f, FromGlm(glm::slerp(G(kQ1), G(kQ2), 0.3f))},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Near(QuatSlerp(c.from, c.to, c.t), c.expected)) << c.name;

    // Nearly equal quaternions blend linearly (no division by a vanishing sine).
    const Quat c = QuatRotationAxis({0, 1, 0}, 0.01f);
    // The angle between a and c is only 0.01, and the expected value is a plain linear blend: half
    // of the identity (0, 0, 0, 1) plus half of c.
    const Quat s = QuatSlerp(a, c, 0.5f);
    EXPECT_TRUE(Near(s, Quat{0.5f * c.x, 0.5f * c.y, 0.5f * c.z, 0.5f + 0.5f * c.w}));
    // Identical inputs mean a zero angle; w must still come out as a number.
    EXPECT_FALSE(std::isnan(QuatSlerp(a, a, 0.7f).w));
}

TEST(MathPlane, FromPointsNormaliseDotAndIntersect) {
    // The water plane through P spanned by +x and +z: normal down, y = P.y.
    const Vec3 p(5, 7, -3);
    // The edges (64, 0, 0) and (0, 0, 64) have the cross product (0, -4096, 0), normalised to (0,
    // -1, 0); d = -(normal . P) = 7.
    const Plane water = PlaneFromPoints(p, p + Vec3(64, 0, 0), p + Vec3(0, 0, 64));
    EXPECT_TRUE(Near(Vec3(water.a, water.b, water.c), Vec3(0, -1, 0)));
    EXPECT_FLOAT_EQ(water.d, 7);
    EXPECT_FLOAT_EQ(PlaneDotCoord(water, {100, 7, 100}), 0);
    // A point 3 above the water gives -10 + 7 = -3, negative because the normal points down.
    EXPECT_FLOAT_EQ(PlaneDotCoord(water, {0, 10, 0}), -3);

    // (0, 3, 4) has length 5, and d is divided by it too: 10 / 5 = 2.
    const Plane n = PlaneNormalize({0, 3, 4, 10});
    EXPECT_NEAR(n.b, 0.6f, kEps);
    EXPECT_NEAR(n.c, 0.8f, kEps);
    EXPECT_NEAR(n.d, 2.0f, kEps);
    // d = -(n . p) = -3.
    EXPECT_EQ(PlaneFromPointNormal({1, 2, 3}, {0, 0, 1}), (Plane{0, 0, 1, -3}));
    // DotNormal leaves out d: 1 + 2 + 3 = 6. PlaneDot weights d by w: 6 + 100 * 0.5 = 56.
    EXPECT_FLOAT_EQ(PlaneDotNormal({1, 2, 3, 100}, {1, 1, 1}), 6);
    EXPECT_FLOAT_EQ(PlaneDot({1, 2, 3, 100}, {1, 1, 1, 0.5f}), 56);

    // The line, not only the segment, meets the plane.
    Vec3 hit(-1, -1, -1);
    // The plane y = 2 lies past the segment, which runs from y 0 to y 1; the line reaches y = 2 at
    // parameter 2, giving (3, 2, 1).
    ASSERT_TRUE(PlaneIntersectLine({0, 1, 0, -2}, {3, 0, 1}, {3, 1, 1}, &hit));
    EXPECT_TRUE(Near(hit, Vec3(3, 2, 1)));
    const Vec3 before = hit;
    // This line keeps y = 0, parallel to the plane, so there is no hit and hit is left unchanged.
    EXPECT_FALSE(PlaneIntersectLine({0, 1, 0, -2}, {0, 0, 0}, {1, 0, 5}, &hit));
    EXPECT_EQ(hit, before);

    // Moving a plane with a point transform takes the inverse transpose.
    Matrix inv;
    ASSERT_TRUE(MatrixInverse(MatrixTranslation(0, 5, 0), &inv));
    // Inverting and transposing a move up by 5 carries the plane y = 0 to y = 5, which is (0, 1,
    // 0, -5).
    const Plane moved = PlaneTransform({0, 1, 0, 0}, MatrixTranspose(inv));
    EXPECT_TRUE(Near(Vec3(moved.a, moved.b, moved.c), Vec3(0, 1, 0)));
    EXPECT_FLOAT_EQ(moved.d, -5);

    // Mirroring in the water plane flips heights about it.
    EXPECT_TRUE(Near(Vec3TransformCoord({1, 10, 2}, MatrixReflect(water)), Vec3(1, 4, 2)));
}

// Half floats as the 16-bit float targets store them: hand-known patterns
// (each class of the format), then every one of the 65536 patterns against
// GLM's unpacking.
TEST(MathHalf, KnownPatternsGiveTheirExactValues) {
    struct Case {
        uint16_t bits;
        float value;
    };
    // Every half value is exact in a float, so plain equality is used; the cases span normals, the
    // largest finite value and both ends of the subnormal range.
    const Case cases[] = {
        {0x0000, 0.0f},
        {0x3C00, 1.0f},
        {0xC000, -2.0f},
        {0x3800, 0.5f},
        {0x3E00, 1.5f},
        {0x3555, 0.333251953125f},
        {0x7BFF, 65504.0f},                   // the largest finite
        {0x0400, 6.103515625e-05f},           // the smallest normal, 2^-14
        {0x0001, 5.9604644775390625e-08f},    // the smallest subnormal, 2^-24
        {0x03FF, 6.0975551605224609375e-05f}, // the largest subnormal
        {0x8001, -5.9604644775390625e-08f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HalfToFloat(c.bits), c.value) << std::hex << c.bits;
    // Negative zero compares equal to zero, so its sign bit is checked on its own.
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    EXPECT_EQ(HalfToFloat(0x8000), 0.0f);
    EXPECT_EQ(HalfToFloat(0x7C00), INFINITY);
    EXPECT_EQ(HalfToFloat(0xFC00), -INFINITY);
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
    EXPECT_TRUE(std::isnan(HalfToFloat(0xFC01)));
}

TEST(MathHalf, EveryPatternMatchesGlm) {
    // The counter is 32 bits wide because a uint16_t would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
        const float want = glm::unpackHalf1x16(uint16_t(bits));
        const float got = HalfToFloat(uint16_t(bits));
        // NaN never equals NaN, so only the class is compared, not the payload.
        if (std::isnan(want)) {
            ASSERT_TRUE(std::isnan(got)) << std::hex << bits;
        } else {
            // ASSERT stops at the first bad pattern instead of reporting thousands; the sign bit
            // is checked apart because -0 and +0 compare equal.
            ASSERT_EQ(got, want) << std::hex << bits;
            ASSERT_EQ(std::signbit(got), std::signbit(want)) << std::hex << bits;
        }
    }
}
