// One bullet of the player's MP over the arena (no device): CWeaponMgr::FireShot
// from the start, the view swept across the first pillar and the far wall,
// with the spread, the kick, the muzzle effect, the noise for the characters
// and the hit handed on (impact, mark, ricochet). Reported in one run:
// - "shot_vs_segment": the shot over the bare segment test of the same ray;
// - "allocations": heap allocations per shot; good 0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "actors/weapons/WeaponMgr.h"
#include "app/Mouse.h"
#include "app/Records.h"
#include "bench/Allocations.h"
#include "physics/IntersectSegment.h"
#include "render/FxMgr.h"
#include "tests/support/EngineStart.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/Filters.h"

namespace shot_bench {

namespace {

const math::Vec3 kEye(0, 82.5f, -600);

void BM_ShotOverArena(benchmark::State& state) {
    support::DataCopy data("shot bench");
    support::EngineWithoutDevice engine;
    if (!g_Engine.StartWorld("worlds\\arena.w")) {
        state.SkipWithError("no arena");
        return;
    }
    CWeaponMgr& w = g_WeaponMgr;
    w.Update(); // the world's first update repeats the carry-over
    w.SelectWeaponNow(1);
    if (!w.m_pCurrentWeapon) {
        state.SkipWithError("no MP in the hands");
        return;
    }
    g_Camera.SetPosition(kEye);

    double shotSeconds = 0, segmentSeconds = 0;
    uint64_t allocations = 0, shots = 0, hits = 0;
    for (auto _ : state) {
        orientation view;
        view.InitYawPitchRoll(0.4f * std::sin(float(shots) * 0.05f), -0.05f, 0.0f);
        g_Camera.SetOrientation(view);
        g_Mouse.m_State.pitch = g_Mouse.m_State.yaw = 0;
        w.m_bFirstShot = 0;
        if (shots % 64 == 0) g_FxMgr.KillAll(); // the effects of a second's shots

        const uint64_t before = g_Allocations.load();
        const auto t0 = std::chrono::steady_clock::now();
        w.FireShot();
        const auto t1 = std::chrono::steady_clock::now();
        allocations += g_Allocations.load() - before;

        const math::Vec3 end = kEye + view.forward * CWeaponMgr::SHOT_RANGE;
        SegmentQuery q;
        q.pStart = &kEye;
        q.pEnd = &end;
        q.pFilter = ObjectFilter2;
        q.pFilterArgument = nullptr;
        SegmentHit hit;
        const auto t2 = std::chrono::steady_clock::now();
        hits += g_IntersectSegment.Test(q, &hit);
        const auto t3 = std::chrono::steady_clock::now();
        shotSeconds += std::chrono::duration<double>(t1 - t0).count();
        segmentSeconds += std::chrono::duration<double>(t3 - t2).count();
        ++shots;
    }
    state.counters["shot_vs_segment"] = shotSeconds / segmentSeconds;
    state.counters["shot_us"] = shotSeconds / double(shots) * 1e6;
    state.counters["segment_us"] = segmentSeconds / double(shots) * 1e6;
    state.counters["allocations"] = double(allocations) / double(shots);
    state.counters["hit_share"] = double(hits) / double(shots);
    g_Engine.DeleteWorldObjects(true);
}
BENCHMARK(BM_ShotOverArena)->Unit(benchmark::kMicrosecond)->Iterations(3000);

} // namespace

} // namespace shot_bench
