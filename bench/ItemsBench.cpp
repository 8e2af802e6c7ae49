// ItemMgr::Update over all 512 slots used, on the arena (no device): 128
// items falling onto the floor (each re-armed 36 above it before every
// update, so that each update's fall step hits it), 128 MP pickups around the
// player that he cannot take (his MP is at its carried limit: each makes the
// world ray test and the visibility segment test and is refused), 256
// items lying out of his reach (the pickup box test only). Reported in one
// run:
// - "update_vs_segments": the update over the same 384 segment tests made
//   directly (the falls' 128, the ray tests' 128 and the visibility tests'
//   128, with their filters); the rest of the update is the manager's own;
// - "allocations": heap allocations per update; good 0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Records.h"
#include "bench/Allocations.h"
#include "physics/IntersectSegment.h"
#include "render/RayTest.h"
#include "tests/support/EngineStart.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/Filters.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace items_bench {

namespace {

constexpr int kFalling = 128, kRefused = 128;
const math::Vec3 kPlayer(0, 36.5f, -600);
const math::Vec3 kEye(0, 82.5f, -600);

// The falling items back 36 above the floor, about to fall 40.
void ReArm(const std::vector<ItemSlot*>& falling) {
    for (ItemSlot* s : falling) {
        math::Vec3 p = s->hObject->vPosition;
        p.y = 36.0f;
        SetObjectPosition(s->hObject, p);
        s->bFalling = 1;
        s->vFallStep[0] = s->vFallStep[2] = 0.0f;
        s->vFallStep[1] = -40.0f;
    }
}

void BM_ItemUpdate(benchmark::State& state) {
    support::DataCopy data("items bench");
    support::EngineWithoutDevice engine;
    if (!g_Engine.StartWorld("worlds\\arena.w") || !g_ItemMgr.FindDescription("MP")) {
        state.SkipWithError("no arena or no item descriptions");
        return;
    }
    g_ItemMgr.RemoveAllItems();
    g_Player.TeleportTo(kPlayer);
    g_Camera.SetPosition(kEye);
    g_ItemMgr.GiveItem("MP", 1000); // carried at its limit: the pickups around are refused
    std::vector<ItemSlot*> falling, refused;
    for (int i = 0; i < kFalling; ++i) {
        const math::Vec3 p(-1200.0f + float(i % 16) * 150.0f, 36.0f, 200.0f + float(i / 16) * 150.0f);
        falling.push_back(g_ItemMgr.AddItemByName("ammo_box", &p, nullptr));
    }
    for (int i = 0; i < kRefused; ++i) {
        const math::Vec3 p(-30.0f + float(i % 8) * 8.0f, 2.0f, -630.0f + float(i / 8) * 4.0f);
        refused.push_back(g_ItemMgr.AddItemByName("MP", &p, nullptr));
    }
    // The rest lie over the arena's west half, away from him.
    int lying = 0;
    for (;; ++lying) {
        const math::Vec3 p(-1400.0f + float(lying % 20) * 60.0f, 0.0f, -1400.0f + float(lying / 20) * 60.0f);
        if (!g_ItemMgr.AddItemByName("ammo_box", &p, nullptr)) break;
    }
    for (const ItemSlot& s : g_ItemMgr.m_Items) {
        if (!s.bUsed) {
            state.SkipWithError("a slot is free");
            return;
        }
    }
    g_Engine.m_fFrameTime = 1.0f / 60.0f;
    ReArm(falling);
    g_ItemMgr.Update();

    // The segment tests the update makes, made directly.
    auto segments = [&] {
        for (ItemSlot* s : falling) {
            const math::Vec3 from = s->hObject->vPosition, to = from + math::Vec3(0, -40.0f, 0);
            SegmentQuery q;
            q.pStart = &from;
            q.pEnd = &to;
            q.pFilter = ObjectFilter10;
            q.pFilterArgument = s->hObject;
            SegmentHit hit;
            benchmark::DoNotOptimize(g_IntersectSegment.Test(q, &hit));
        }
        for (ItemSlot* s : refused) {
            math::Vec3 eye = kEye, player = kPlayer;
            benchmark::DoNotOptimize(RayTestWorld(&eye, &player, g_Player.m_hObject, 0, s->hObject, 0, 0, 0));
            const math::Vec3 from = kEye, to = s->hObject->vPosition + math::Vec3(0, 4.0f, 0);
            SegmentQuery q;
            q.pStart = &from;
            q.pEnd = &to;
            q.pFilter = ObjectFilter5;
            q.pFilterArgument = s->hObject;
            SegmentHit hit;
            benchmark::DoNotOptimize(g_IntersectSegment.Test(q, &hit));
        }
    };

    double updateSeconds = 0, segmentSeconds = 0;
    uint64_t allocations = 0, updates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ReArm(falling);
        state.ResumeTiming();
        const uint64_t before = g_Allocations.load();
        auto t0 = std::chrono::steady_clock::now();
        g_ItemMgr.Update();
        auto t1 = std::chrono::steady_clock::now();
        allocations += g_Allocations.load() - before;
        ++updates;
        state.PauseTiming();
        ReArm(falling);
        auto t2 = std::chrono::steady_clock::now();
        segments();
        auto t3 = std::chrono::steady_clock::now();
        state.ResumeTiming();
        updateSeconds += std::chrono::duration<double>(t1 - t0).count();
        segmentSeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    // One more update from the re-armed places: every fall ends on what is below.
    g_ItemMgr.Update();
    int landed = 0, stillLying = 0;
    for (ItemSlot* s : falling)
        landed += !s->bFalling;
    for (ItemSlot* s : refused)
        stillLying += s->bUsed && s->dwState == 0;
    state.counters["update_vs_segments"] = updateSeconds / segmentSeconds;
    state.counters["update_us"] = updateSeconds / double(updates) * 1e6;
    state.counters["segments_us"] = segmentSeconds / double(updates) * 1e6;
    state.counters["allocations"] = double(allocations) / double(updates);
    state.counters["landed"] = landed;
    state.counters["refused_lying"] = stillLying;
    state.counters["lying_out_of_reach"] = lying;
    g_ItemMgr.Destroy();
    g_Engine.DeleteWorldObjects(true);
}
BENCHMARK(BM_ItemUpdate)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace

} // namespace items_bench
