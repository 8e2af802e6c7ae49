// Pure 3D geometry shared by collision, the renderer's mesh and box tests,
// rigid bodies, rag-dolls, skinned-mesh hit tests, characters and visibility
// blockers. No state, no allocation; results through return values and
// optional out pointers (a null optional output is simply not written).
//
// Conventions: row vectors, p' = p x M with the translation in the fourth row.
// A segment runs from a (t = 0) to b (t = 1). A triangle's normal is
// (T1 - T0) x (T2 - T0); every test treats both sides alike. Box corners are
// numbered as BoxCorners writes them, and the corner-based routines accept a
// rotated box as long as the eight points keep those roles.
//
// The tolerances are part of the contract (callers depend on what counts as a
// hit at the edges): a triangle whose normal has every component within 0.01
// of zero is degenerate; a segment must have its ends strictly on opposite
// sides of a triangle's plane; edges and corners of a triangle count as
// inside; box bounds are inclusive.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/math/Types.h"

// out = (x, y, z, 1) x M, first three components, without the divide by w.
// out may be the same vector as p.
void TransformCoord(math::Vec3* out, const math::Vec3& p, const math::Matrix& m);

// A vector perpendicular to v: two components |v|, the third solved so that
// the dot product with v is 0. The solved component is the one of largest
// magnitude, so nothing is divided by 0; the zero vector gives zero.
void PerpendicularVector(math::Vec3* out, const math::Vec3& v);

// The rotation turning the direction of a onto the direction of b: axis
// a x b (not normalised; PerpendicularVector of a's direction when a and b are
// parallel, opposite or nearly equal), angle acos of the directions' dot
// product, and the matrix of that rotation.
void RotationBetweenVectors(const math::Vec3& a, const math::Vec3& b, math::Matrix* outMatrix,
                            math::Vec3* outAxis, float* outAngle);

// Distance from p to the segment; the closest point is written when asked.
float DistancePointSegment(const math::Vec3& p, const math::Vec3& a, const math::Vec3& b,
                           math::Vec3* closest = nullptr);

// Squared distance between segments p0-p1 and q0-q1; s and t are the
// parameters (0..1) of the closest points on each.
float SqrDistSegmentSegment(const math::Vec3& p0, const math::Vec3& p1, const math::Vec3& q0,
                            const math::Vec3& q1, float* s = nullptr, float* t = nullptr);

// True when the segment comes within the radius of the centre (touching counts).
bool SegmentSphereOverlap(const math::Vec3& a, const math::Vec3& b, const math::Vec3& centre, float radius);
// True with t (0..1) of the entry point when the segment crosses the sphere's
// surface; a segment starting inside reports its exit; a graze does not count.
bool SegmentSphereIntersect(const math::Vec3& a, const math::Vec3& b, const math::Vec3& centre, float radius,
                            float* t);

bool SegmentTriangleIntersect(const math::Vec3& a, const math::Vec3& b, const math::Vec3& t0,
                              const math::Vec3& t1, const math::Vec3& t2);
// The same test with the caller's plane normal (no degenerate-triangle check).
bool SegmentTriangleIntersectWithNormal(const math::Vec3& a, const math::Vec3& b, const math::Vec3& t0,
                                        const math::Vec3& t1, const math::Vec3& t2, const math::Vec3& normal);
// The same test; once the crossing of the plane is found, t and the point are
// written even when the point then lies outside the triangle.
bool SegmentTriangleIntersectPoint(const math::Vec3& a, const math::Vec3& b, const math::Vec3& t0,
                                   const math::Vec3& t1, const math::Vec3& t2, math::Vec3* point, float* t);
// The same test in double precision, with the tighter parallel threshold 1e-8.
bool SegmentTriangleIntersectDouble(const math::Vec3d& a, const math::Vec3d& b, const math::Vec3d& t0,
                                    const math::Vec3d& t1, const math::Vec3d& t2, math::Vec3d* point,
                                    double* t);

// SegmentTriangleIntersectDouble in its parts, with its arithmetic, for
// callers that test many segments against one triangle: the normal it takes,
// its degenerate check, the side of each end, and the rest of the test.
// Sides against one plane can then be worked out once per point, and a
// triangle left out once every point of a set is on one side, with the
// answers the whole test gives.
namespace segtri {

inline math::Vec3d Normal(const math::Vec3d& t0, const math::Vec3d& t1, const math::Vec3d& t2) {
    const math::Vec3d a = t1 - t0, b = t2 - t0;
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline bool IsDegenerate(const math::Vec3d& n) {
    auto small = [](double v) { return (v < 0 ? -v : v) < 0.01; };
    return small(n.x) && small(n.y) && small(n.z);
}

// Positive on the side the normal points to.
inline double Side(const math::Vec3d& p, const math::Vec3d& t0, const math::Vec3d& n) {
    const math::Vec3d d = p - t0;
    return d.x * n.x + d.y * n.y + d.z * n.z;
}

// Strictly on opposite sides (what a crossing needs first).
inline bool Opposite(double sideA, double sideB) {
    return -sideA * sideB > 0;
}

// The test of a..b against a non-degenerate triangle given its normal and
// both ends' sides.
inline bool CrossFromSides(const math::Vec3d& a, const math::Vec3d& b, const math::Vec3d& t0,
                           const math::Vec3d& t1, const math::Vec3d& t2, const math::Vec3d& n, double sideA,
                           double sideB, math::Vec3d* outPoint, double* outT) {
    auto dot = [](const math::Vec3d& u, const math::Vec3d& v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
    const double da = -sideA;
    const double db = sideB;
    if (!(da * db > 0)) return false;
    const math::Vec3d ab = b - a;
    const double denom = dot(ab, n);
    if ((denom < 0 ? -denom : denom) < 1e-8) return false;
    const double t = da / denom;
    if (t < 0 || t > 1) return false;
    if (outT) *outT = t;
    const math::Vec3d p = a + ab * t;
    if (outPoint) *outPoint = p;
    const math::Vec3d rel = p - t0;
    const math::Vec3d e1 = t1 - t0;
    const math::Vec3d e2 = t2 - t0;
    const double e12 = dot(e1, e2);
    const double e11 = dot(e1, e1);
    const double e22 = dot(e2, e2);
    const double pe1 = dot(rel, e1);
    const double pe2 = dot(rel, e2);
    const double den = e12 * e12 - e11 * e22;
    const double u = (pe2 * e12 - pe1 * e22) / den;
    const double v = (pe1 * e12 - pe2 * e11) / den;
    return u >= 0 && u <= 1 && v >= 0 && u + v <= 1;
}

inline bool Cross(const math::Vec3d& a, const math::Vec3d& b, const math::Vec3d& t0, const math::Vec3d& t1,
                  const math::Vec3d& t2, math::Vec3d* point, double* t) {
    const math::Vec3d n = Normal(t0, t1, t2);
    if (IsDegenerate(n)) return false;
    return CrossFromSides(a, b, t0, t1, t2, n, Side(a, t0, n), Side(b, t0, n), point, t);
}

} // namespace segtri

// The segment a + t ab set up for many box tests: whether its part from 0 to
// `limit` meets a box grown by `grow` on every side. A cheap cull that never
// drops a box the exact tests meet: the margin covers the rounding of
// multiplying by the inverse instead of dividing. Without branches: an axis
// the segment runs along has an infinite inverse, and the NaN of a start
// exactly in a plane leaves the bounds as they are (inside).
struct SlabSegment {
    SlabSegment(const math::Vec3& a, const math::Vec3& ab, float margin) : grow(margin) {
        for (int axis = 0; axis < 3; ++axis) {
            const float d = ab.data()[axis];
            origin[axis] = a.data()[axis];
            inverse[axis] = d != 0.0f ? 1.0f / d : std::numeric_limits<float>::infinity();
        }
    }
    // The margin that covers the rounding of the exact tests along ab.
    static float RoundingMargin(const math::Vec3& ab) {
        return 1e-3f * (std::fabs(ab.x) + std::fabs(ab.y) + std::fabs(ab.z) + 1.0f);
    }
    bool Meets(const math::Vec3& min, const math::Vec3& max, float limit) const {
        const float *lo3 = min.data(), *hi3 = max.data();
        float lo = 0.0f, hi = limit;
        for (int axis = 0; axis < 3; ++axis) {
            const float t0 = (lo3[axis] - grow - origin[axis]) * inverse[axis];
            const float t1 = (hi3[axis] + grow - origin[axis]) * inverse[axis];
            lo = std::max(lo, std::min(t0, t1));
            hi = std::min(hi, std::max(t0, t1));
        }
        return lo <= hi;
    }
    float origin[3], inverse[3];
    float grow;
};

// True when the segment touches the axis-aligned box (an end inside, or a
// crossing of a face within its extent; bounds inclusive).
bool SegmentAABBIntersect(const math::Vec3& a, const math::Vec3& b, const math::Vec3& min,
                          const math::Vec3& max);

// Corners 0 (min x, min y, min z), 1 (max x, min y, min z), 2 (max x, max y, min z),
// 3 (min x, max y, min z), 4..7 the same at max z.
void BoxCorners(const math::Vec3& min, const math::Vec3& max, math::Vec3 corners[8]);
// The twelve triangles of a box over corners in BoxCorners order.
extern const uint16_t BoxTriangleIndices[36];
// The corners of the box between the min and max corners, taken through a
// matrix's rotation rows only: kept by a box that moves without turning.
struct TurnedBox {
    alignas(16) float fCorners[8][4];
};
// The box's corners through the matrix (coordinates divided by w) and their
// axis-aligned box. True where an affine matrix and a finite box let the
// corners be summed without w (which the translation row does not decide):
// then *turned, if given, keeps the corners before the translation row.
bool TransformBox(const math::Vec3& min, const math::Vec3& max, const math::Matrix& m, math::Vec3 corners[8],
                  math::Vec3* outMin, math::Vec3* outMax, TurnedBox* turned = nullptr);
// TransformBox's corners and box, bit for bit, for a matrix with the rotation
// rows of the one that turned the box (and any translation row).
void PlaceTurnedBox(const TurnedBox& turned, const math::Matrix& m, math::Vec3 corners[8], math::Vec3* outMin,
                    math::Vec3* outMax);

// True when the triangle and the axis-aligned box touch.
bool TriBoxOverlap(const math::Vec3& t0, const math::Vec3& t1, const math::Vec3& t2, const math::Vec3& min,
                   const math::Vec3& max);
// The same with the box's corners supplied (kept by the caller per box).
bool TriBoxCornersOverlap(const math::Vec3& t0, const math::Vec3& t1, const math::Vec3& t2,
                          const math::Vec3& min, const math::Vec3& max, const math::Vec3 corners[8]);
// True when the segment touches the (possibly rotated) box of eight corners.
bool SegmentBoxCornersIntersect(const math::Vec3& a, const math::Vec3& b, const math::Vec3 corners[8]);

// Three angles of a rotation matrix in radians, each in 0..2 pi. An exact
// quarter turn gives pi/2 or 3 pi/2.
void MatrixToAngles(const math::Matrix& m, float* pitch, float* yaw, float* roll);
