// The level-10 finale's per-frame work during a burst, beside one full frame
// of the same run:
// - BM_StoryUpdateHeli: HeliFinale::Update (flight, sway, hover, a shot every
//   other frame at the fixed frame time, the ladder's grip refreshed) and
//   HeliFinale::Render (the health bar's ray test and drawing) in the demo
//   arena with the finale's objects and its general. Counters:
//   "heli_vs_full_frame" (the finale's update and bar over one full frame of
//   the main loop in the same arena; good at most 0.02), "allocations" (per
//   frame; good 0), "shots" (per frame; about 0.5 shows the burst ran).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "actors/characters/PostacMgr.h"
#include "actors/weapons/ItemMgr.h"
#include "bench/Allocations.h"
#include "bench/DemoWorldOnDevice.h"
#include "game/story/HeliFinale.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace heli_bench {
namespace {

constexpr float kDt = 0.05f;
const math::Vec3 kGeneralAt{0, 0, 0}, kHeliAt{0, 1240, 200};

ObjectRecord* Named(uint32_t type, const char* file, const char* name, const math::Vec3& at) {
    ObjectRecord* h = g_Engine.CreateObject(type, file, 0, 0, at.data());
    if (h) std::snprintf(h->szName, sizeof h->szName, "%s", name);
    return h;
}

void BM_StoryUpdateHeli(benchmark::State& state) {
    bench::DemoWorldOnDevice world("heli finale bench", 640, 480);
    if (!world.Start("worlds\\arena.w")) {
        state.SkipWithError("no device or no demo world");
        return;
    }
    for (int i = 0; i < 260; ++i)
        bench::DemoWorldOnDevice::FrameAt(kGeneralAt + math::Vec3{0, 100, -600}, kGeneralAt);
    constexpr int kCalls = 30;
    const double frame = bench::SecondsPerCall(kCalls, [] {
        bench::DemoWorldOnDevice::FrameAt(kGeneralAt + math::Vec3{0, 100, -600}, kGeneralAt);
    });

    const char* crate = "prefabs\\props\\crate_offset.x";
    Named(OT_MESH, crate, "heli", kHeliAt);
    Named(OT_SKINMESH, "models\\manekin\\manekin.x", "drabinka", kHeliAt);
    Named(OT_MESH, crate, "minigun", kHeliAt + math::Vec3{64, 0, 0});
    Named(OT_MESH, crate, "minigun_l", kHeliAt - math::Vec3{64, 0, 0});
    if (!g_ItemMgr.FindDescription(HeliFinale::GUN_DESCRIPTION))
        g_ItemMgr.NewDescription(HeliFinale::GUN_DESCRIPTION);
    strpostac* general = nullptr;
    for (strpostac& p : g_PostacMgr.m_Postacie)
        if (p.bUsed && !p.bFakeHero && !general) general = &p;
    if (!general) {
        g_PostacMgr.LoadPostacie();
        general = g_PostacMgr.CreatePostac("arena_bot", kGeneralAt, orientation());
    }
    if (!general) {
        state.SkipWithError("the demo world has no character to stand for the general");
        return;
    }
    std::snprintf(general->szName, sizeof general->szName, "%s", HeliFinale::GENERAL);
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "%s", HeliFinale::WORLD);
    g_HeliFinale.Init();
    if (!g_HeliFinale.m_bActive) {
        state.SkipWithError("the finale did not start");
        return;
    }
    g_Engine.m_fFrameTime = kDt;
    g_HeliFinale.Update();
    uint64_t shots = 0;
    const bench::PerCall per = bench::TimeIterations(state, [&] {
        g_HeliFinale.m_bBurst = true;
        g_HeliFinale.m_iBurstShots = 1 << 30;
        const int32_t before = g_HeliFinale.m_iBurstShots;
        g_Engine.m_fFrameTime = kDt;
        g_HeliFinale.Update();
        g_HeliFinale.Render();
        shots += uint64_t(before - g_HeliFinale.m_iBurstShots);
    });
    g_HeliFinale.Destroy();
    state.counters["heli_vs_full_frame"] = per.seconds / frame;
    state.counters["allocations"] = per.allocations;
    state.counters["shots"] = double(shots) / double(state.iterations());
}
BENCHMARK(BM_StoryUpdateHeli)->Iterations(400)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace heli_bench
