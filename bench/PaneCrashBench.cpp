// The breaking panes and the rain of the yard on the program's own device
// headless (llvmpipe):
// - BM_PaneCrashStep: one engine-frame step of a crash of 2999 shards (the
//   yard's pane cut six times) over 500 gathered triangles (a floor of 25 x
//   10 cells under it), its buffer refill included, beside Bullet's rayTest
//   of the same 2999 shard segments into one btBvhTriangleMeshShape of the
//   same triangles. Both sides on thread CPU time, taken in turns from the
//   same shard state, 0.6 s into the fall:
//   "step_vs_bullet" (good below 1), "allocations" per step (good 0).
// - BM_RainUpdate: COpady::Update of the 640 drops of worlds\yard_rain.w
//   beside one frame of the fastest pipeline (SimpleRender) from the same
//   place: "update_vs_fastest", "allocations" per update (good 0).
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "app/Options.h"
#include "bench/DemoWorldOnDevice.h"
#include "bench/Fastest.h"
#include "physics/CollisionMgr.h"
#include "platform/math/Math.h"
#include "render/Opady.h"
#include "render/PaneCrashMgr.h"
#include "world/DeathParams.h"
#include "world/ObjectApi.h"

namespace pane_crash_bench {

namespace {

using math::Vec3;

constexpr float kDt = 1.0f / 30.0f;

btVector3 Bt(const Vec3& v) {
    return {v.x, v.y, v.z};
}

// A floor of 2 x cx x cz triangles facing up at height y over the box.
void Floor(CPaneCrash* crash, const Vec3& lo, const Vec3& hi, float y, int cx, int cz) {
    crash->m_pTriangles = std::make_unique<CollisionTriangle[]>(CPaneCrash::MAX_TRIANGLES);
    uint32_t n = 0;
    const float sx = (hi.x - lo.x) / float(cx), sz = (hi.z - lo.z) / float(cz);
    for (int i = 0; i < cx; ++i)
        for (int k = 0; k < cz; ++k) {
            const Vec3 a{lo.x + sx * float(i), y, lo.z + sz * float(k)},
                b = a + Vec3{0, 0, sz}, c = a + Vec3{sx, 0, sz}, d = a + Vec3{sx, 0, 0};
            for (const auto& t : {std::array<Vec3, 3>{a, b, c}, std::array<Vec3, 3>{a, c, d}}) {
                if (n >= CPaneCrash::MAX_TRIANGLES) break;
                CollisionTriangle& out = crash->m_pTriangles[n++];
                for (int j = 0; j < 3; ++j)
                    out.vVertices[j] = t[size_t(j)];
                out.vNormal = math::Vec3Normalize(math::Vec3Cross(t[1] - t[0], t[2] - t[0]));
                out.vMin = math::Vec3Minimize(math::Vec3Minimize(t[0], t[1]), t[2]);
                out.vMax = math::Vec3Maximize(math::Vec3Maximize(t[0], t[1]), t[2]);
            }
        }
    crash->m_dwNumTriangles = n;
}

// The crash's triangles in one Bullet mesh shape.
struct BulletFloor {
    explicit BulletFloor(const CPaneCrash& crash) {
        for (uint32_t i = 0; i < crash.m_dwNumTriangles; ++i) {
            const CollisionTriangle& t = crash.m_pTriangles[i];
            mesh.addTriangle(Bt(t.vVertices[0]), Bt(t.vVertices[1]), Bt(t.vVertices[2]), false);
        }
        shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        object.setCollisionShape(shape.get());
        world.addCollisionObject(&object);
    }
    ~BulletFloor() { world.removeCollisionObject(&object); }
    int Cast(const std::vector<std::pair<Vec3, Vec3>>& segments) {
        int hits = 0;
        for (const auto& [a, b] : segments) {
            btCollisionWorld::ClosestRayResultCallback cb(Bt(a), Bt(b));
            world.rayTest(Bt(a), Bt(b), cb);
            hits += cb.hasHit() ? 1 : 0;
        }
        return hits;
    }

    btTriangleMesh mesh{true, false};
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btCollisionObject object;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
};

class Yard : public bench::DemoWorldOnDevice {
  public:
    explicit Yard(const char* world) : DemoWorldOnDevice("pane crash bench", 640, 480) {
        SimpleRender = true;
        UpdateBezier = false;
        Start(world);
    }
};

void BM_PaneCrashStep(benchmark::State& state) {
    Yard yard("worlds\\yard.w");
    ObjectRecord* pane = yard.Ready() ? g_Engine.FindObjectByName("yard_pane_a") : nullptr;
    if (!pane) {
        state.SkipWithError("no device or no pane");
        return;
    }
    DeathParams dp;
    GetObjectDeathParams(pane, &dp);
    dp.iPaneCrashParams1 = 6;
    dp.bPaneCrashParams3 = 0;
    SetObjectDeathParams(pane, dp);
    CPaneCrash crash;
    if (!crash.Init(pane) || crash.m_Shards.size() != CPaneCrash::MAX_SHARDS) {
        state.SkipWithError("the crash was not made");
        return;
    }
    Floor(&crash, crash.m_vBoxMin, crash.m_vBoxMax, 0.0f, 25, 10);
    crash.IndexTriangles();
    crash.m_bRunning = 1;
    crash.m_Params.fDuration = 1e9f;
    for (int i = 0; i < 18; ++i)
        crash.Step(kDt);
    const std::vector<PaneShard> start = crash.m_Shards;
    // The segments the step tests, as it makes them.
    std::vector<std::pair<Vec3, Vec3>> segments;
    for (const PaneShard& s : start) {
        const Vec3 motion = s.vMotion + Vec3{0, -CPaneCrash::GRAVITY * kDt, 0};
        const Vec3 next = s.vPosition + motion * kDt;
        const Vec3 along = math::Vec3Normalize(motion) * CPaneCrash::SEGMENT_MARGIN;
        segments.emplace_back(s.vPosition - along, next + along);
    }
    BulletFloor bullet(crash);

    // The step's parts, for the record: the motion with its bounce search,
    // and the vertices written (into memory, not the device's buffer).
    std::vector<PaneVertex> scratch(size_t(PaneShard::TRIANGLES) * 3);
    double motion = 1e30, vertices = 0;
    for (int round = 0; round < 20; ++round) {
        std::vector<PaneShard> shards = start;
        double t0 = ThreadCpuNanos();
        for (PaneShard& s : shards)
            if (s.bAlive) crash.MoveShard(s, kDt);
        motion = std::min(motion, ThreadCpuNanos() - t0);
        t0 = ThreadCpuNanos();
        for (const PaneShard& s : shards)
            s.WriteVertices(scratch.data());
        vertices = ThreadCpuNanos() - t0;
    }
    benchmark::DoNotOptimize(scratch.data());

    double ours = 1e30, theirs = 1e30, allocations = 0;
    int hits = 0;
    for (auto _ : state) {
        crash.m_Shards = start;
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        double t0 = ThreadCpuNanos();
        crash.Step(kDt);
        ours = std::min(ours, ThreadCpuNanos() - t0);
        allocations = double(g_Allocations.load(std::memory_order_relaxed) - before);
        t0 = ThreadCpuNanos();
        hits = bullet.Cast(segments);
        theirs = std::min(theirs, ThreadCpuNanos() - t0);
    }
    int stopped = 0;
    for (const PaneShard& s : crash.m_Shards)
        stopped += s.bAlive ? 0 : 1;
    state.counters["step_vs_bullet"] = ours / theirs;
    state.counters["step_us"] = ours / 1e3;
    state.counters["motion_us"] = motion / 1e3;
    state.counters["vertices_us"] = vertices / 1e3;
    state.counters["bullet_us"] = theirs / 1e3;
    state.counters["bullet_hits"] = hits;
    state.counters["stopped"] = stopped;
    state.counters["allocations"] = allocations;
    crash.Release();
}
BENCHMARK(BM_PaneCrashStep)->Iterations(60)->Unit(benchmark::kMicrosecond);

void BM_RainUpdate(benchmark::State& state) {
    Yard yard("worlds\\yard_rain.w");
    if (!yard.Ready()) {
        state.SkipWithError("no device or no rainy yard");
        return;
    }
    const Vec3 eye{200, 120, -600}, at{1000, 60, -500};
    for (int i = 0; i < 260; ++i)
        bench::DemoWorldOnDevice::FrameAt(eye, at);
    if (!g_Opady.m_bReady) {
        state.SkipWithError("the rain did not start");
        return;
    }
    constexpr int kCalls = 30;
    const double fastest = bench::SecondsPerCall(kCalls, [&] { bench::DemoWorldOnDevice::FrameAt(eye, at); });
    g_Engine.m_fFrameTime = kDt;
    const bench::PerCall update = bench::TimeIterations(state, [] { g_Opady.Update(); });
    state.counters["update_vs_fastest"] = update.seconds / fastest;
    state.counters["update_us"] = update.seconds * 1e6;
    state.counters["fastest_ms"] = fastest * 1e3;
    state.counters["allocations"] = update.allocations;
}
BENCHMARK(BM_RainUpdate)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace pane_crash_bench
