/*
 * Checks the free geometry functions against hand-worked tables and independent computations:
 * coordinate transforms, perpendicular vectors, rotations between directions, point and segment
 * distances, sphere, triangle and box tests, box corners and transformed boxes, and
 * matrix-to-angle extraction. Randomised checks draw from a fixed-seed linear congruential
 * Sequence, so every run sees the same values. Segment-to-segment distance is compared with an
 * exact double-precision oracle. Transformed boxes are compared bit for bit, using memcmp, against
 * their eight corners put one by one through the math library. Table rows carry a name or inputs
 * that label each failure.
 */
#include "app/Geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/math/Math.h"

using math::Matrix;
using math::Vec3;
using math::Vec3d;

namespace {

constexpr float kEps = 1e-5f;
using math::kPi;

::testing::AssertionResult Near(const Vec3& a, const Vec3& b, float eps = kEps) {
    // Tests each axis separately against eps, so this is a per-component bound rather than a
    // distance.
    if (std::fabs(a.x - b.x) > eps || std::fabs(a.y - b.y) > eps || std::fabs(a.z - b.z) > eps)
        return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") != (" << b.x
                                             << ", " << b.y << ", " << b.z << ")";
    return ::testing::AssertionSuccess();
}

// Widens each component to double for the oracle and the double-precision triangle variant.
Vec3d D(const Vec3& v) {
    return {v.x, v.y, v.z};
}

// A fixed sequence of pseudo-random floats for the oracle comparisons.
struct Sequence {
    // Every Sequence starts from this seed, so each test that makes one replays the same values.
    uint32_t state = 12345;
    float Next(float lo, float hi) {
        // One linear congruential step, taken modulo 2^32 by unsigned wrap-around.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of state, divided by 2^24, give a fraction in [0, 1); both the value and
        // the power-of-two divide are exact in a float, and the fraction then scales into the
        // range from lo to hi.
        return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
    }
    Vec3 NextVec(float range) { return {Next(-range, range), Next(-range, range), Next(-range, range)}; }
};

// The exact minimum of |P(s) - Q(t)|^2 over the unit square, in doubles: the
// interior critical point when there is one, else the best of the four edges.
double SegmentDistanceOracle(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1) {
    // e0 and e1 are the segment directions and r runs from q0 to p0, so P(s) - Q(t) = r + e0 s -
    // e1 t.
    const Vec3d e0 = D(p1) - D(p0), e1 = D(q1) - D(q0), r = D(p0) - D(q0);
    const double a = math::Vec3dDot(e0, e0), b = math::Vec3dDot(e0, e1), c = math::Vec3dDot(e1, e1);
    const double d = math::Vec3dDot(e0, r), e = math::Vec3dDot(e1, r);
    auto f = [&](double s, double t) {
        const Vec3d v = r + e0 * s - e1 * t;
        return math::Vec3dDot(v, v);
    };
    auto clamp01 = [](double x) { return std::clamp(x, 0.0, 1.0); };
    double best = 1e300;
    // Setting both partial derivatives of f to zero gives a s - b t = -d and b s - c t = -e. Here
    // det is that system's determinant up to sign, and the relative test treats nearly parallel
    // segments as having no interior point.
    const double det = a * c - b * b;
    if (det > 1e-9 * a * c) {
        // Cramer's rule on that system; the point only counts when it lies inside the unit square.
        const double s = (b * e - c * d) / det, t = (a * e - b * d) / det;
        if (s >= 0 && s <= 1 && t >= 0 && t <= 1) best = f(s, t);
    }
    // f is a convex quadratic, so on each edge of the square its minimum is the one-dimensional
    // minimum clamped to [0, 1], and a zero-length segment uses parameter 0. For the end-to-end
    // row: a = 1, b = 2, c = 4, d = -3, e = -6 and det = 0; at s = 1, t = (-6 + 2) / 4 = -1 clamps
    // to 0, and f(1, 0) = 4.
    for (double s : {0.0, 1.0})
        best = std::min(best, f(s, c > 0 ? clamp01((e + b * s) / c) : 0.0));
    for (double t : {0.0, 1.0})
        best = std::min(best, f(a > 0 ? clamp01((b * t - d) / a) : 0.0, t));
    return best;
}

} // namespace

// ---- Transforms and frames ------------------------------------------------------

TEST(GeometryTransform, NoDivideByWAndOutputMayAliasInput) {
    const Matrix proj = math::MatrixPerspectiveFovLH(kPi / 2, 1, 1, 100);
    // With a 90-degree field of view and aspect 1, the x and y scales are 1, so x and y pass
    // through. z becomes z q - q with q = far / (far - near) = 100 / 99: about 49.49 for z = 50,
    // where dividing by w = 50 would give about 0.99.
    const float q = 100.0f / 99.0f;
    Vec3 out;
    TransformCoord(&out, Vec3(2, -3, 50), proj);
    EXPECT_TRUE(Near(out, Vec3(2, -3, 50 * q - q), 1e-4f)); // the fourth column is ignored

    // Output and input are the same object, so the point has to be read in full before any
    // component is written. A quarter turn about z takes (1, 0, 0) to (0, 1, 0), then the move
    // adds (10, 20, 30).
    Vec3 p(1, 0, 0);
    TransformCoord(&p, p,
                   math::MatrixMultiply(math::MatrixRotationZ(kPi / 2), math::MatrixTranslation(10, 20, 30)));
    EXPECT_TRUE(Near(p, Vec3(10, 21, 30)));
}

TEST(GeometryPerpendicular, AlwaysPerpendicularAndFinite) {
    struct Case {
        Vec3 v, expected;
    };
    // The expected vectors set the two smaller-magnitude components to |v| and solve the largest
    // for a zero dot product. For (3, -4, 5), |v| = sqrt(50) and z = -(3 - 4) sqrt(50) / 5; with a
    // three-way tie, y is the one solved.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 1}},
        {{-1, 0, 0}, {0, 1, 1}}, // the signed-comparison rule would divide by z = 0 here
        {{0, 2, 0}, {2, 0, 2}},
        {{0, 0, -3}, {3, 3, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{3, -4, 5}, {std::sqrt(50.0f), std::sqrt(50.0f), (-3 + 4) * std::sqrt(50.0f) / 5}},
        {{1, 1, 1}, {std::sqrt(3.0f), -2 * std::sqrt(3.0f), std::sqrt(3.0f)}}, // tie: y solved
    };
    for (const auto& c : cases) {
        // Preset to 9s so the zero-vector row shows that every component is written.
        Vec3 out(9, 9, 9);
        PerpendicularVector(&out, c.v);
        EXPECT_TRUE(Near(out, c.expected, 1e-4f)) << c.v.x << " " << c.v.y << " " << c.v.z;
        EXPECT_NEAR(math::Vec3Dot(out, c.v), 0.0f, 1e-4f);
    }
    Sequence seq;
    for (int i = 0; i < 200; ++i) {
        const Vec3 v = seq.NextVec(10);
        Vec3 out;
        PerpendicularVector(&out, v);
        ASSERT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z));
        // Dividing by |v|^2 + 1 turns the dot product into a relative error for random vectors up
        // to 10 per component.
        EXPECT_NEAR(math::Vec3Dot(out, v) / (math::Vec3LengthSq(v) + 1.0f), 0.0f, 1e-4f);
        EXPECT_GT(math::Vec3Length(out), 0.0f);
    }
}

TEST(GeometryRotationBetween, TurnsOneDirectionOntoTheOther) {
    struct Case {
        std::string name;
        Vec3 a, b;
        float angle;
        bool perpendicularAxis; // the axis came from PerpendicularVector
    };
    // Rows flagged perpendicularAxis (equal, opposite, nearly equal and zero a) expect the axis
    // from PerpendicularVector of the normalised a. The others expect the raw cross product a x b.
    const Case cases[] = {
        {"quarter turn", {1, 0, 0}, {0, 1, 0}, kPi / 2, false},
        {"general",
         {1, 2, 3},
         {-2, 0.5f, 1},
         std::acos(math::Vec3Dot(math::Vec3Normalize({1, 2, 3}), math::Vec3Normalize({-2, 0.5f, 1}))),
         false},
        {"equal", {2, 0, 0}, {2, 0, 0}, 0, true},
        {"opposite", {0, 0, 3}, {0, 0, -1}, kPi, true},
        {"nearly equal", {1, 0, 0}, {1, 0.05f, 0}, std::atan(0.05f), true},
        {"zero a counts as +x", {0, 0, 0}, {0, 1, 0}, kPi / 2, true},
    };
    for (const auto& c : cases) {
        Matrix m;
        Vec3 axis;
        // Preset to -1 so a missing write shows.
        float angle = -1;
        RotationBetweenVectors(c.a, c.b, &m, &axis, &angle);
        EXPECT_NEAR(angle, c.angle, 1e-4f) << c.name;
        // Mirrors the rule the table assumes: an a no longer than 0.001 is taken as +x.
        const Vec3 an = math::Vec3Length(c.a) > 0.001f ? math::Vec3Normalize(c.a) : Vec3(1, 0, 0);
        if (c.perpendicularAxis) {
            Vec3 expected;
            PerpendicularVector(&expected, an);
            EXPECT_TRUE(Near(axis, expected)) << c.name;
        } else {
            EXPECT_TRUE(Near(axis, math::Vec3Cross(c.a, c.b))) << c.name; // not normalised
            // Only the cross-product rows check here that the matrix turns a onto b; the opposite
            // row is checked after the loop.
            EXPECT_TRUE(Near(math::Vec3TransformNormal(an, m), math::Vec3Normalize(c.b), 1e-4f)) << c.name;
        }
        EXPECT_NEAR(math::Vec3Dot(axis, an), 0.0f, 1e-4f) << c.name;
        const Matrix expectedMatrix = math::MatrixRotationAxis(axis, angle);
        // The matrix has to equal MatrixRotationAxis of the reported axis and angle bit for bit,
        // not merely close.
        EXPECT_EQ(std::memcmp(&m, &expectedMatrix, sizeof m), 0) << c.name;
    }
    // The opposite case really turns a onto b.
    Matrix m;
    RotationBetweenVectors({0, 0, 3}, {0, 0, -1}, &m, nullptr, nullptr);
    EXPECT_TRUE(Near(math::Vec3TransformNormal({0, 0, 1}, m), Vec3(0, 0, -1), 1e-4f));
    float angle = 0;
    // Matrix and axis outputs are null here, and the angle is still written.
    RotationBetweenVectors({1, 0, 0}, {0, 0, 1}, nullptr, nullptr, &angle); // null outputs are skipped
    EXPECT_NEAR(angle, kPi / 2, 1e-5f);
}

// ---- Distances ------------------------------------------------------------------

TEST(GeometryDistance, PointToSegment) {
    struct Case {
        const char* name;
        Vec3 p, a, b, closest;
    };
    // The degenerate row expects a itself as the closest point, not (0.01, 0, 0), which is nearer
    // to (3, 4, 0).
    const Case cases[] = {
        {"beside the middle", {5, 3, 0}, {0, 0, 0}, {10, 0, 0}, {5, 0, 0}},
        {"before the start", {-4, 3, 0}, {0, 0, 0}, {10, 0, 0}, {0, 0, 0}},
        {"past the end", {14, 0, 3}, {0, 0, 0}, {10, 0, 0}, {10, 0, 0}},
        {"degenerate segment measures from a", {3, 4, 0}, {0, 0, 0}, {0.01f, 0, 0}, {0, 0, 0}},
        {"a equals b", {3, 4, 7}, {3, 4, 2}, {3, 4, 2}, {3, 4, 2}},
    };
    for (const auto& c : cases) {
        // Preset away from every expected answer so the closest point has to be written.
        Vec3 closest(-9, -9, -9);
        const float d = DistancePointSegment(c.p, c.a, c.b, &closest);
        EXPECT_TRUE(Near(closest, c.closest)) << c.name;
        EXPECT_NEAR(d, math::Vec3Length(c.p - c.closest), kEps) << c.name;
        // The overload without a closest point must return the identical distance, with tolerance
        // 0.
        EXPECT_NEAR(DistancePointSegment(c.p, c.a, c.b), d, 0) << c.name;
    }
}

TEST(GeometryDistance, SegmentToSegmentByHand) {
    struct Case {
        const char* name;
        Vec3 p0, p1, q0, q1;
        float sqr, s, t;
    };
    // Rows with s = -1 are parallel overlaps where any pair along the overlap is closest, so only
    // the distance and the consistency check below apply. In the opposite-direction row the
    // closest ends are p1 = (1, 0, 0) and q1 = (3, 2, 0): 2^2 + 2^2 = 8, at s = 1, t = 1.
    const Case cases[] = {
        {"crossing at both middles", {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, 0, 0.5f, 0.5f},
        {"skew, 3 apart", {-1, 0, 0}, {1, 0, 0}, {0, -1, 3}, {0, 1, 3}, 9, 0.5f, 0.5f},
        {"end to end", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {5, 0, 0}, 4, 1, 0},
        {"perpendicular, 2 apart", {0, 0, 0}, {0, 0, 2}, {-1, 2, 1}, {1, 2, 1}, 4, 0.5f, 0.5f},
        {"parallel, overlapping", {0, 0, 0}, {4, 0, 0}, {2, 1, 0}, {6, 1, 0}, 1, -1, -1},
        {"parallel, opposite, apart", {0, 0, 0}, {1, 0, 0}, {5, 2, 0}, {3, 2, 0}, 8, 1, 1},
    };
    for (const auto& c : cases) {
        float s = -9, t = -9;
        const float sqr = SqrDistSegmentSegment(c.p0, c.p1, c.q0, c.q1, &s, &t);
        EXPECT_NEAR(sqr, c.sqr, 1e-4f) << c.name;
        if (c.s >= 0) {
            EXPECT_NEAR(s, c.s, 1e-5f) << c.name;
            EXPECT_NEAR(t, c.t, 1e-5f) << c.name;
        }
        // Whatever parameters are reported, they are the closest points.
        const Vec3 ps = c.p0 + (c.p1 - c.p0) * s, qt = c.q0 + (c.q1 - c.q0) * t;
        EXPECT_NEAR(math::Vec3LengthSq(ps - qt), sqr, 1e-4f) << c.name;
        // The overload without parameter outputs returns the same float exactly.
        EXPECT_EQ(SqrDistSegmentSegment(c.p0, c.p1, c.q0, c.q1), sqr) << c.name;
    }
}

TEST(GeometryDistance, SegmentToSegmentMatchesAnExactOracle) {
    Sequence seq;
    for (int i = 0; i < 2000; ++i) {
        Vec3 p0 = seq.NextVec(10), p1 = seq.NextVec(10), q0 = seq.NextVec(10), q1 = seq.NextVec(10);
        // Every fourth case makes q parallel to p, scaled by a factor in [-2, 2] that may reverse
        // it or be near zero. The i % 8 == 3 cases, which never share an i with these, put q0 on
        // p's line at a parameter from -0.5 to 1.5, so the segments touch or nearly touch.
        if (i % 4 == 1) q1 = q0 + (p1 - p0) * seq.Next(-2, 2);       // parallel pairs
        if (i % 8 == 3) q0 = p0 + (p1 - p0) * seq.Next(-0.5f, 1.5f); // touching pairs
        float s = -1, t = -1;
        const float sqr = SqrDistSegmentSegment(p0, p1, q0, q1, &s, &t);
        const double expected = SegmentDistanceOracle(p0, p1, q0, q1);
        // The tolerance is 0.002 absolute plus 0.002 relative to the distance, allowing float
        // rounding against the double oracle.
        ASSERT_NEAR(sqr, expected, 2e-3 * (1 + expected)) << "case " << i;
        ASSERT_TRUE(s >= 0 && s <= 1 && t >= 0 && t <= 1) << "case " << i;
        const Vec3 ps = p0 + (p1 - p0) * s, qt = q0 + (q1 - q0) * t;
        // The reported s and t must themselves reproduce the minimum, not only the returned value.
        ASSERT_NEAR(math::Vec3LengthSq(ps - qt), expected, 2e-3 * (1 + expected)) << "case " << i;
    }
}

// ---- Spheres --------------------------------------------------------------------

TEST(GeometrySphere, Overlap) {
    const Vec3 centre(0, 0, 0);
    struct Case {
        const char* name;
        Vec3 a, b;
        float radius;
        bool expected;
    };
    const Case cases[] = {
        {"through the centre", {-10, 0, 0}, {10, 0, 0}, 1, true},
        {"passes beside", {-10, 2, 0}, {10, 2, 0}, 1.9f, false},
        {"touching counts", {-10, 2, 0}, {10, 2, 0}, 2, true},
        {"closest point is the start", {3, 0, 0}, {10, 0, 0}, 2.9f, false},
        {"start within", {2, 0, 0}, {10, 0, 0}, 2.5f, true},
        {"closest point is the end", {-10, 0, 0}, {-3, 0, 0}, 3, true},
        {"ends short of the sphere", {-10, 0, 0}, {-3.1f, 0, 0}, 3, false},
        {"near-zero segment measures from its start only", {1.01f, 0, 0}, {0.99f, 0, 0}, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SegmentSphereOverlap(c.a, c.b, centre, c.radius), c.expected) << c.name;
}

TEST(GeometrySphere, IntersectEntryExitAndGraze) {
    const Vec3 centre(1, 2, 3);
    struct Case {
        const char* name;
        Vec3 a, b;
        bool expected;
        float t;
    };
    // Radius 5 about (1, 2, 3); t is the fraction from a to b where the surface is crossed.
    // Entering from x = -9, the surface is at x = -4, 5 of 20 units, so t = 0.25; starting at the
    // centre, the exit at x = 6 is 5 of 10 units, so t = 0.5. A tangent line, no crossing, or zero
    // length is a miss.
    const Case cases[] = {
        {"enters", {-9, 2, 3}, {11, 2, 3}, true, 0.25f},
        {"enters going back", {11, 2, 3}, {-9, 2, 3}, true, 0.25f},
        {"starts inside: exit", {1, 2, 3}, {11, 2, 3}, true, 0.5f},
        {"grazes (tangent)", {-9, 7, 3}, {11, 7, 3}, false, 0},
        {"ends before the sphere", {-19, 2, 3}, {-9, 2, 3}, false, 0},
        {"wholly inside", {0, 2, 3}, {2, 2, 3}, false, 0},
        {"zero length", {1, 2, 3}, {1, 2, 3}, false, 0},
        {"ends exactly on the surface", {-9, 2, 3}, {-4, 2, 3}, true, 1},
    };
    for (const auto& c : cases) {
        // Preset to -7: a miss must leave t unwritten.
        float t = -7;
        EXPECT_EQ(SegmentSphereIntersect(c.a, c.b, centre, 5, &t), c.expected) << c.name;
        EXPECT_NEAR(t, c.expected ? c.t : -7, 1e-5f) << c.name;
    }
}

// ---- Segment and triangle -----------------------------------------------------------

namespace {

// One row of the table shared by every triangle variant.
struct TriangleCase {
    const char* name;
    Vec3 a, b;
    bool hit;
    float t; // written by the point variants; < 0: not written
};

// A right triangle with legs of 10; (kT1 - kT0) x (kT2 - kT0) is (0, 0, 100).
const Vec3 kT0(0, 0, 0), kT1(10, 0, 0), kT2(0, 10, 0); // in the plane z = 0

// An endpoint lying exactly on the plane does not count, while edges and corners do. With normal
// (0, 0, 100), normal . (b - a) is 8e-5 in the nearly parallel row and 2e-4 in the next, either
// side of the 0.0001 their names give. Rows that cross the plane outside the triangle still carry
// t = 0.5, because the point variant writes that crossing even when it reports a miss.
const TriangleCase kTriangleCases[] = {
    {"through the inside", {2, 2, -5}, {2, 2, 5}, true, 0.5f},
    {"from the other side", {2, 3, 6}, {2, 3, -2}, true, 0.75f},
    {"end exactly on the plane", {2, 2, -5}, {2, 2, 0}, false, -1},
    {"the same segment lengthened", {2, 2, -5}, {2, 2, 1}, true, 5.0f / 6},
    {"start exactly on the plane", {2, 2, 0}, {2, 2, 4}, false, -1},
    {"both ends on one side", {2, 2, 1}, {2, 2, 4}, false, -1},
    {"crosses the plane outside", {8, 8, -1}, {8, 8, 1}, false, 0.5f},
    {"crosses beside the first edge", {5, -0.01f, -1}, {5, -0.01f, 1}, false, 0.5f},
    {"on the first edge", {5, 0, -1}, {5, 0, 1}, true, 0.5f},
    {"on the long edge", {5, 5, -1}, {5, 5, 1}, true, 0.5f},
    {"on a corner", {10, 0, -1}, {10, 0, 3}, true, 0.25f},
    {"slanted", {-2, 0, -4}, {6, 8, 4}, true, 0.5f},
    {"nearly parallel: denominator below 0.0001", {2, 2, -4e-7f}, {2, 2, 4e-7f}, false, -1},
    {"denominator just above 0.0001", {2, 2, -1e-6f}, {2, 2, 1e-6f}, true, 0.5f},
};

// Rows with t < 0 expect both outputs still at their preset -3. Other rows expect t and the point
// at that fraction along the segment.
void ExpectPoint(const TriangleCase& c, const Vec3& point, float t) {
    if (c.t < 0) {
        EXPECT_EQ(t, -3) << c.name;
        EXPECT_EQ(point, Vec3(-3, -3, -3)) << c.name;
    } else {
        EXPECT_NEAR(t, c.t, 1e-5f) << c.name;
        EXPECT_TRUE(Near(point, c.a + (c.b - c.a) * c.t, 1e-4f)) << c.name;
    }
}

} // namespace

TEST(GeometryTriangle, EveryVariantAgreesOnTheTable) {
    const Vec3 normal = math::Vec3Cross(kT1 - kT0, kT2 - kT0);
    for (const auto& c : kTriangleCases) {
        EXPECT_EQ(SegmentTriangleIntersect(c.a, c.b, kT0, kT1, kT2), c.hit) << c.name;
        // Swapping two vertices reverses the winding, and the result must not change.
        EXPECT_EQ(SegmentTriangleIntersect(c.a, c.b, kT0, kT2, kT1), c.hit) << c.name << " (other winding)";
        EXPECT_EQ(SegmentTriangleIntersectWithNormal(c.a, c.b, kT0, kT1, kT2, normal), c.hit) << c.name;

        Vec3 point(-3, -3, -3);
        float t = -3;
        EXPECT_EQ(SegmentTriangleIntersectPoint(c.a, c.b, kT0, kT1, kT2, &point, &t), c.hit) << c.name;
        ExpectPoint(c, point, t);
    }
}

TEST(GeometryTriangle, DoublePrecisionVariant) {
    for (const auto& c : kTriangleCases) {
        // The tighter parallel threshold lets the nearly parallel row hit.
        const bool hit = c.hit || std::string(c.name).starts_with("nearly parallel");
        Vec3d point(-3, -3, -3);
        double t = -3;
        EXPECT_EQ(SegmentTriangleIntersectDouble(D(c.a), D(c.b), D(kT0), D(kT1), D(kT2), &point, &t), hit)
            << c.name;
        if (hit) {
            // The nearly parallel row has t = -1 in the table; its crossing is at the midpoint,
            // 0.5.
            EXPECT_NEAR(t, c.t < 0 ? 0.5 : c.t, 1e-5) << c.name;
            const Vec3d expected = D(c.a) + (D(c.b) - D(c.a)) * t;
            EXPECT_NEAR(point.x, expected.x, 1e-9) << c.name;
            EXPECT_NEAR(point.z, expected.z, 1e-9) << c.name;
        }
    }
    // Denominators below 1e-8 still miss in doubles.
    Vec3d point;
    // Here normal . (b - a) = 100 * 8e-11 = 8e-9.
    double t = 0;
    EXPECT_FALSE(
        SegmentTriangleIntersectDouble({2, 2, -4e-11}, {2, 2, 4e-11}, D(kT0), D(kT1), D(kT2), &point, &t));
}

TEST(GeometryTriangle, TinyTrianglesAreDegenerateUnlessTheNormalIsSupplied) {
    const Vec3 s0(0, 0, 0), s1(0.09f, 0, 0), s2(0, 0.09f, 0); // normal (0, 0, 0.0081)
    const Vec3 a(0.01f, 0.01f, -1), b(0.01f, 0.01f, 1);
    Vec3 point(-3, -3, -3);
    float t = -3;
    // Every variant that computes the normal from the vertices misses and leaves t at -3; only a
    // supplied normal lets the same segment hit.
    EXPECT_FALSE(SegmentTriangleIntersect(a, b, s0, s1, s2));
    EXPECT_FALSE(SegmentTriangleIntersectPoint(a, b, s0, s1, s2, &point, &t));
    EXPECT_EQ(t, -3);
    Vec3d pd;
    double td = -3;
    EXPECT_FALSE(SegmentTriangleIntersectDouble(D(a), D(b), D(s0), D(s1), D(s2), &pd, &td));
    EXPECT_TRUE(SegmentTriangleIntersectWithNormal(a, b, s0, s1, s2, {0, 0, 1}));
    // Slightly larger: 0.11 x 0.11 = 0.0121 passes.
    EXPECT_TRUE(SegmentTriangleIntersect(a, b, s0, {0.11f, 0, 0}, {0, 0.11f, 0}));
}

// ---- Boxes --------------------------------------------------------------------------

TEST(GeometryBox, SegmentAgainstAxisAlignedBox) {
    const Vec3 min(0, 0, 0), max(10, 10, 10);
    struct Case {
        const char* name;
        Vec3 a, b;
        bool expected;
    };
    // Box faces count as inside: a start on the corner, a segment lying in the face plane y = 0,
    // and one crossing only the edge x = y = 0 all hit. The segment beside the edge runs along x +
    // y = -1 and never reaches the box.
    const Case cases[] = {
        {"start inside", {5, 5, 5}, {50, 50, 50}, true},
        {"end inside", {50, 50, 50}, {5, 5, 5}, true},
        {"start on a corner", {10, 10, 10}, {20, 20, 20}, true},
        {"passes through", {-5, 5, 5}, {15, 5, 5}, true},
        {"diagonal through", {-1, -1, -1}, {11, 11, 11}, true},
        {"in a face plane, crossing", {-5, 0, 5}, {15, 0, 5}, true},
        {"through an edge only", {-5, -5, 5}, {5, 5, 5}, true},
        {"stops short", {-10, 5, 5}, {-1, 5, 5}, false},
        {"parallel outside", {-1, 5, -5}, {-1, 5, 15}, false},
        {"passes beside an edge", {-5, 4, 5}, {4, -5, 5}, false},
        {"zero length outside", {11, 5, 5}, {11, 5, 5}, false},
        {"zero length inside", {1, 1, 1}, {1, 1, 1}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SegmentAABBIntersect(c.a, c.b, min, max), c.expected) << c.name;
}

TEST(GeometryBox, CornerOrderAndTrianglesCoverTheFaces) {
    Vec3 c[8];
    // Expected order: the four corners at min z, in the order min, +x, +x+y, +y, then the same
    // four at max z.
    BoxCorners({-1, -2, -3}, {4, 5, 6}, c);
    const Vec3 expected[8] = {{-1, -2, -3}, {4, -2, -3}, {4, 5, -3}, {-1, 5, -3},
                              {-1, -2, 6},  {4, -2, 6},  {4, 5, 6},  {-1, 5, 6}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c[i], expected[i]) << "corner " << i;

    // Two triangles on each of the six faces, covering it, all wound alike
    // (normals towards the box's inside).
    const Vec3 centre(1.5f, 1.5f, 1.5f);
    // Faces are indexed by inward normal: 0 and 1 along z, 2 and 3 along x, 4 and 5 along y. The
    // box is 5 by 7 by 9, so each face's two triangles must sum to 35, 63 or 45.
    float area[6] = {};
    for (int i = 0; i < 36; i += 3) {
        const Vec3 &p = c[BoxTriangleIndices[i]], &q = c[BoxTriangleIndices[i + 1]],
                   &r = c[BoxTriangleIndices[i + 2]];
        const Vec3 n = math::Vec3Cross(q - p, r - p);
        const Vec3 mid = (p + q + r) / 3.0f;
        // A negative dot product with the direction from the centre means the normal points
        // inward.
        EXPECT_LT(math::Vec3Dot(n, mid - centre), 0) << "triangle " << i / 3;
        const Vec3 u = math::Vec3Normalize(n);
        const int face = std::fabs(u.x) > 0.5f   ? (u.x < 0 ? 3 : 2)
                         : std::fabs(u.y) > 0.5f ? (u.y < 0 ? 5 : 4)
                                                 : (u.z < 0 ? 1 : 0);
        area[face] += 0.5f * math::Vec3Length(n);
    }
    const float faceArea[6] = {5 * 7, 5 * 7, 7 * 9, 7 * 9, 5 * 9, 5 * 9};
    for (int f = 0; f < 6; ++f)
        EXPECT_NEAR(area[f], faceArea[f], 1e-3f) << "face " << f;
}

// A box through a matrix is its eight corners each through
// Vec3TransformCoord, bit for bit, with their box: placed objects (scale,
// turn, move), projections, and boxes with signed zeros or unbounded sides.
TEST(GeometryBox, TransformedBoxIsItsCornersThroughTheMatrix) {
    Sequence r;
    // Identity, one projection, and 200 random matrices with scales from 0.01 to 40, any turn, and
    // moves up to 5000 per axis.
    std::vector<Matrix> matrices{math::MatrixIdentity(),
                                 math::MatrixPerspectiveFovLH(1.0f, 1.3f, 1.0f, 500.0f)};
    for (int i = 0; i < 200; ++i)
        matrices.push_back(math::MatrixTransformation(
            {r.Next(0.01f, 40), r.Next(0.01f, 40), r.Next(0.01f, 40)},
            math::QuatRotationYawPitchRoll(r.Next(-kPi, kPi), r.Next(-kPi, kPi), r.Next(-kPi, kPi)),
            r.NextVec(5000)));
    // Signed zeros, an unbounded side and a NaN side, alongside 20 random boxes; memcmp compares
    // bits, so -0 and NaN have to come out exactly as the corner path produces them.
    std::vector<std::pair<Vec3, Vec3>> boxes{
        {{-0.0f, -1, -0.0f}, {0.0f, 1, 0.0f}}, {{-INFINITY, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, NAN, 1}}};
    for (int i = 0; i < 20; ++i) {
        const Vec3 a = r.NextVec(100), b = r.NextVec(100);
        boxes.push_back({math::Vec3Minimize(a, b), math::Vec3Maximize(a, b)});
    }
    auto same = [](const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (size_t m = 0; m < matrices.size(); ++m)
        for (size_t k = 0; k < boxes.size(); ++k) {
            const auto& [min, max] = boxes[k];
            Vec3 corners[8], expected[8], outMin, outMax;
            TransformBox(min, max, matrices[m], corners, &outMin, &outMax);
            BoxCorners(min, max, expected);
            Vec3 expectedMin, expectedMax;
            for (int i = 0; i < 8; ++i) {
                expected[i] = math::Vec3TransformCoord(expected[i], matrices[m]);
                // The min and max folds start from corner 0 rather than from a sentinel, so the
                // expected box is built only from transformed corners.
                expectedMin = i ? math::Vec3Minimize(expectedMin, expected[i]) : expected[i];
                expectedMax = i ? math::Vec3Maximize(expectedMax, expected[i]) : expected[i];
                EXPECT_TRUE(same(corners[i], expected[i]))
                    << "matrix " << m << ", box " << k << ", corner " << i;
            }
            EXPECT_TRUE(same(outMin, expectedMin)) << "matrix " << m << ", box " << k;
            EXPECT_TRUE(same(outMax, expectedMax)) << "matrix " << m << ", box " << k;
        }
}

// A box turned once and placed by matrices that share the turn but not the
// move is, at each place, its corners through that matrix, bit for bit; a
// projection or a box with an unbounded or NaN side is not turned.
TEST(GeometryBox, ATurnedBoxPlacedIsItsCornersThroughEachMatrix) {
    Sequence r;
    auto same = [](const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // The scale and turn are fixed per box: TransformBox records them in turned. Then three
    // matrices sharing that scale and turn, with new moves, are applied by PlaceTurnedBox.
    for (int i = 0; i < 40; ++i) {
        const Vec3 scale{r.Next(0.01f, 40), r.Next(0.01f, 40), r.Next(0.01f, 40)};
        const math::Quat q =
            math::QuatRotationYawPitchRoll(r.Next(-kPi, kPi), r.Next(-kPi, kPi), r.Next(-kPi, kPi));
        const Vec3 a = r.NextVec(100), b = r.NextVec(100);
        const Vec3 min = math::Vec3Minimize(a, b), max = math::Vec3Maximize(a, b);
        TurnedBox turned;
        Vec3 first[8], firstMin, firstMax;
        ASSERT_TRUE(TransformBox(min, max, math::MatrixTransformation(scale, q, r.NextVec(5000)), first,
                                 &firstMin, &firstMax, &turned));
        for (int move = 0; move < 3; ++move) {
            const Matrix m = math::MatrixTransformation(scale, q, r.NextVec(5000));
            Vec3 corners[8], expected[8], outMin, outMax, expectedMin, expectedMax;
            PlaceTurnedBox(turned, m, corners, &outMin, &outMax);
            BoxCorners(min, max, expected);
            for (int k = 0; k < 8; ++k) {
                expected[k] = math::Vec3TransformCoord(expected[k], m);
                expectedMin = k ? math::Vec3Minimize(expectedMin, expected[k]) : expected[k];
                expectedMax = k ? math::Vec3Maximize(expectedMax, expected[k]) : expected[k];
                EXPECT_TRUE(same(corners[k], expected[k]))
                    << "box " << i << ", move " << move << ", corner " << k;
            }
            EXPECT_TRUE(same(outMin, expectedMin)) << "box " << i << ", move " << move;
            EXPECT_TRUE(same(outMax, expectedMax)) << "box " << i << ", move " << move;
        }
    }
    const Matrix projection = math::MatrixPerspectiveFovLH(1.0f, 1.3f, 1.0f, 500.0f);
    TurnedBox turned;
    Vec3 corners[8], outMin, outMax;
    // TransformBox reports false with a TurnedBox output for a projection, an unbounded side or a
    // NaN side.
    EXPECT_FALSE(TransformBox({0, 0, 0}, {1, 1, 1}, projection, corners, &outMin, &outMax, &turned));
    EXPECT_FALSE(TransformBox({-INFINITY, 0, 0}, {1, 1, 1}, math::MatrixIdentity(), corners, &outMin, &outMax,
                              &turned));
    EXPECT_FALSE(
        TransformBox({0, 0, 0}, {1, NAN, 1}, math::MatrixIdentity(), corners, &outMin, &outMax, &turned));
}

TEST(GeometryBox, TriangleAgainstBox) {
    const Vec3 min(0, 0, 0), max(10, 10, 10);
    struct Case {
        const char* name;
        Vec3 t0, t1, t2;
        bool expected;
    };
    // The corner (10, 10, 10) has x + y + z = 30. The corner rows lie on x + y + z = 29, which
    // cuts that corner off, and on x + y + z = 31, which passes just beyond it.
    const Case cases[] = {
        {"wholly inside", {1, 1, 1}, {2, 1, 1}, {1, 2, 1}, true},
        {"an edge crosses the box", {-5, 5, 5}, {15, 5, 5}, {5, 20, 20}, true},
        {"large, slicing through, edges outside", {-100, -100, 5}, {100, -100, 5}, {-100, 100, 5}, true},
        {"across a corner", {29, 0, 0}, {0, 29, 0}, {0, 0, 29}, true},
        {"just past a corner", {31, 0, 0}, {0, 31, 0}, {0, 0, 31}, false},
        {"far away", {20, 20, 20}, {30, 20, 20}, {20, 30, 20}, false},
        {"touching a face", {10, 2, 2}, {20, 2, 2}, {15, 5, 2}, true},
    };
    Vec3 corners[8];
    BoxCorners(min, max, corners);
    for (const auto& c : cases) {
        EXPECT_EQ(TriBoxOverlap(c.t0, c.t1, c.t2, min, max), c.expected) << c.name;
        // The variant taking precomputed corners must give the same answer.
        EXPECT_EQ(TriBoxCornersOverlap(c.t0, c.t1, c.t2, min, max, corners), c.expected) << c.name;
    }
}

TEST(GeometryBox, SegmentAgainstCornersOfAxisAlignedAndRotatedBoxes) {
    Vec3 box[8];
    BoxCorners({0, 0, 0}, {10, 10, 10}, box);
    // The unit cube turned 45 degrees about y reaches x = +-sqrt(2) at z = 0.
    Vec3 turned[8];
    BoxCorners({-1, -1, -1}, {1, 1, 1}, turned);
    const Matrix r = math::MatrixRotationY(kPi / 4);
    for (Vec3& v : turned)
        v = math::Vec3TransformCoord(v, r);

    struct Case {
        const char* name;
        const Vec3* corners;
        Vec3 a, b;
        bool expected;
    };
    // On z = 5, the crossing row runs along x + y = 3 and passes inside near the x = y = 0 edge,
    // while the missing row runs along y = x + 11 and is already at y = 11 at x = 0. The diamond
    // rows straddle sqrt(2), about 1.414: 1.3 is inside and 1.5 outside.
    const Case cases[] = {
        {"through", box, {-5, 5, 5}, {15, 5, 5}, true},
        {"both beyond one face", box, {-5, 1, 1}, {-1, 9, 9}, false},
        {"start inside", box, {5, 5, 5}, {50, 5, 5}, true},
        {"end on the surface", box, {20, 5, 5}, {10, 5, 5}, true},
        {"outside on two faces, missing", box, {-3, 8, 5}, {8, 19, 5}, false},
        {"outside on two faces, crossing a corner region", box, {-3, 6, 5}, {6, -3, 5}, true},
        {"turned box: inside its diamond", turned, {1.3f, 0, -5}, {1.3f, 0, 5}, true},
        {"turned box: beyond its diamond", turned, {1.5f, 0, -5}, {1.5f, 0, 5}, false},
        {"turned box: through the centre", turned, {-5, 0.5f, 0}, {5, 0.5f, 0}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SegmentBoxCornersIntersect(c.a, c.b, c.corners), c.expected) << c.name;
}

// ---- Angles ---------------------------------------------------------------------------

TEST(GeometryAngles, MatrixToAnglesRecoversYawPitchRoll) {
    struct Case {
        float yaw, pitch, roll;
    };
    const Case cases[] = {
        {0, 0, 0}, {0.3f, 0.2f, 0.1f}, {-0.5f, -1.0f, 2.5f}, {3.0f, 0.4f, -3.0f}, {2.0f, 1.2f, 0}};
    // Negative angles are expected back plus 2 pi, so roll -3.0 expects 2 pi - 3.
    auto wrap = [](float a) { return a < 0 ? a + 2 * kPi : a; };
    for (const auto& c : cases) {
        float pitch = -1, yaw = -1, roll = -1;
        // The output order is pitch, yaw, roll, unlike the construction order yaw, pitch, roll.
        MatrixToAngles(math::MatrixRotationYawPitchRoll(c.yaw, c.pitch, c.roll), &pitch, &yaw, &roll);
        EXPECT_NEAR(yaw, wrap(c.yaw), 1e-4f) << c.yaw << " " << c.pitch << " " << c.roll;
        EXPECT_NEAR(pitch, wrap(c.pitch), 1e-4f) << c.yaw << " " << c.pitch << " " << c.roll;
        EXPECT_NEAR(roll, wrap(c.roll), 1e-4f) << c.yaw << " " << c.pitch << " " << c.roll;
    }
}

TEST(GeometryAngles, ExactQuarterTurnsAreNotZero) {
    // Fills only the upper-left 3x3 of the matrix, one row per vector.
    auto rows = [](Vec3 r0, Vec3 r1, Vec3 r2) {
        Matrix m;
        const Vec3* r[3] = {&r0, &r1, &r2};
        for (int i = 0; i < 3; ++i)
            m.m[i][0] = r[i]->x, m.m[i][1] = r[i]->y, m.m[i][2] = r[i]->z;
        return m;
    };
    struct Case {
        const char* name;
        Matrix m;
        float pitch, yaw, roll;
    };
    // Exact axis-aligned rows where pi/2, pi or 3 pi/2 has to come back rather than 0. The
    // three-quarter yaw expects 3 pi/2, not -pi/2, with a tolerance of 1e-6.
    const Case cases[] = {
        {"yaw a quarter turn", rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0}), 0, kPi / 2, 0},
        {"yaw three quarters", rows({0, 0, 1}, {0, 1, 0}, {-1, 0, 0}), 0, 3 * kPi / 2, 0},
        {"yaw a half turn", rows({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}), 0, kPi, 0},
        {"roll a quarter turn", rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}), 0, 0, kPi / 2},
        {"pitch a quarter turn (looking down)", rows({1, 0, 0}, {0, 0, 1}, {0, -1, 0}), kPi / 2, 0, 0},
    };
    for (const auto& c : cases) {
        float pitch = -1, yaw = -1, roll = -1;
        MatrixToAngles(c.m, &pitch, &yaw, &roll);
        EXPECT_NEAR(pitch, c.pitch, 1e-6f) << c.name;
        EXPECT_NEAR(yaw, c.yaw, 1e-6f) << c.name;
        EXPECT_NEAR(roll, c.roll, 1e-6f) << c.name;
    }
}
