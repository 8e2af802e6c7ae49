// Baselines for the maths on per-frame and per-triangle paths: matrix
// products, transforming a vertex buffer, quaternion interpolation and the
// segment tests of collision and shots.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/Geometry.h"
#include "platform/math/Math.h"

namespace math_bench {

using math::Matrix;
using math::Vec3;

namespace {

struct Sequence {
    uint32_t state = 2024;
    float Next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state fit a float's significand exactly, so the fraction lies in
        // [0, 1) before it is scaled to [lo, hi); for example, a shifted state of 2^23 gives the
        // midpoint of the range.
        return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
    }
    // The three coordinates are drawn in x, y, z order, so two Sequences with the same seed yield
    // the same vectors.
    Vec3 NextVec(float range) { return {Next(-range, range), Next(-range, range), Next(-range, range)}; }
};

void BM_MatrixMultiply(benchmark::State& state) {
    Matrix a = math::MatrixRotationYawPitchRoll(0.3f, 0.2f, 0.1f);
    const Matrix b = math::MatrixTranslation(1, 2, 3);
    for (auto _ : state) {
        // The result is fed back into a, so each product depends on the one before and the loop
        // cannot be reduced to a single multiply.
        a = math::MatrixMultiply(a, b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInverse(benchmark::State& state) {
    const Matrix m = math::MatrixMultiply(math::MatrixRotationYawPitchRoll(0.3f, 0.2f, 0.1f),
                                          math::MatrixTranslation(1, 2, 3));
    Matrix inv;
    for (auto _ : state) {
        // Both the return value and the inverse written through the pointer are kept alive, so
        // neither the call nor its output can be optimised away.
        benchmark::DoNotOptimize(math::MatrixInverse(m, &inv));
        benchmark::DoNotOptimize(inv);
    }
}
BENCHMARK(BM_MatrixInverse);

// A static-mesh vertex buffer of 60-byte vertices, positions transformed in place.
void BM_TransformVertexArray(benchmark::State& state) {
    struct Vertex {
        Vec3 position;
        uint32_t colour;
        float rest[11];
    };
    // range(0) is the vertex count, 1024 or 65536 as registered below.
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<Vertex> vertices(count);
    Sequence seq;
    for (auto& v : vertices)
        v.position = seq.NextVec(100);
    const Matrix m = math::MatrixMultiply(math::MatrixRotationY(0.001f), math::MatrixTranslation(0, 0, 0));
    for (auto _ : state) {
        // The source and destination are the same positions with the same stride, so only the
        // position of each 60-byte vertex is read and rewritten.
        math::Vec3TransformCoordArray(&vertices[0].position, sizeof(Vertex), &vertices[0].position,
                                      sizeof(Vertex), m, count);
        // ClobberMemory makes the in-place writes count as observed.
        benchmark::ClobberMemory();
    }
    // This counts vertices, not calls: for example, 1000 iterations at 65536 report 65,536,000
    // items.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(BM_TransformVertexArray)->Arg(1024)->Arg(65536);

void BM_QuatSlerp(benchmark::State& state) {
    const math::Quat a = math::QuatRotationYawPitchRoll(0.3f, 0.2f, 0.1f);
    const math::Quat b = math::QuatRotationYawPitchRoll(-1.0f, 0.5f, 0.4f);
    float t = 0;
    for (auto _ : state) {
        // t climbs by 0.001 and drops back to 0 once it reaches 1, so the interpolation parameter
        // keeps changing and the call cannot be folded.
        t = t < 1 ? t + 0.001f : 0;
        benchmark::DoNotOptimize(math::QuatSlerp(a, b, t));
    }
}
BENCHMARK(BM_QuatSlerp);

// Random segments against random triangles: a mix of hits and early misses.
void BM_SegmentTriangle(benchmark::State& state) {
    Sequence seq;
    constexpr int kCases = 1024;
    // Each case is five consecutive points, passed in order to the test.
    std::vector<Vec3> points(kCases * 5);
    for (auto& p : points)
        p = seq.NextVec(10);
    int i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const Vec3* p = &points[std::size_t(i) * 5];
        hits += SegmentTriangleIntersect(p[0], p[1], p[2], p[3], p[4]);
        // The index wraps after kCases, so the same 1024 cases repeat.
        i = (i + 1) % kCases;
    }
    // The summed results are kept so that the tests cannot be discarded.
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SegmentTriangle);

void BM_SegmentTriangleDouble(benchmark::State& state) {
    // The seed and draw order match BM_SegmentTriangle, so this benchmark tests the same geometry
    // in double precision.
    Sequence seq;
    constexpr int kCases = 1024;
    std::vector<math::Vec3d> points(kCases * 5);
    for (auto& p : points) {
        const Vec3 v = seq.NextVec(10);
        p = {v.x, v.y, v.z};
    }
    int i = 0;
    // q and t are output parameters that are overwritten on each call.
    math::Vec3d q;
    double t = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const math::Vec3d* p = &points[std::size_t(i) * 5];
        hits += SegmentTriangleIntersectDouble(p[0], p[1], p[2], p[3], p[4], &q, &t);
        i = (i + 1) % kCases;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SegmentTriangleDouble);

void BM_SegmentAABB(benchmark::State& state) {
    Sequence seq;
    constexpr int kCases = 1024;
    std::vector<Vec3> points(kCases * 2);
    for (auto& p : points)
        p = seq.NextVec(20);
    // The box spans ±5 while the endpoints span ±20, which gives a mix of hits and misses.
    const Vec3 min(-5, -5, -5), max(5, 5, 5);
    int i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        hits += SegmentAABBIntersect(points[std::size_t(i) * 2], points[std::size_t(i) * 2 + 1], min, max);
        i = (i + 1) % kCases;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SegmentAABB);

void BM_SegmentBoxCorners(benchmark::State& state) {
    Sequence seq;
    constexpr int kCases = 1024;
    std::vector<Vec3> points(kCases * 2);
    for (auto& p : points)
        p = seq.NextVec(20);
    Vec3 corners[8];
    // These are the corners of the same box, rotated, so the corner test sees an oriented box
    // instead of the axis-aligned one above.
    BoxCorners({-5, -5, -5}, {5, 5, 5}, corners);
    const Matrix r = math::MatrixRotationYawPitchRoll(0.4f, 0.3f, 0.2f);
    for (Vec3& c : corners)
        c = math::Vec3TransformCoord(c, r);
    int i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        hits +=
            SegmentBoxCornersIntersect(points[std::size_t(i) * 2], points[std::size_t(i) * 2 + 1], corners);
        i = (i + 1) % kCases;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SegmentBoxCorners);

void BM_SqrDistSegmentSegment(benchmark::State& state) {
    Sequence seq;
    constexpr int kCases = 1024;
    std::vector<Vec3> points(kCases * 4);
    for (auto& p : points)
        p = seq.NextVec(10);
    int i = 0;
    // s and t receive the segment parameters written by each call.
    float s = 0, t = 0;
    for (auto _ : state) {
        const Vec3* p = &points[std::size_t(i) * 4];
        benchmark::DoNotOptimize(SqrDistSegmentSegment(p[0], p[1], p[2], p[3], &s, &t));
        i = (i + 1) % kCases;
    }
}
BENCHMARK(BM_SqrDistSegmentSegment);

} // namespace

} // namespace math_bench
