// The characters' frame (PostacMgr::PostacMgrUpdate) over 16, 64 and 255
// characters of the test character standing in the arena without drawing
// (every slot but the hero double's), each turning to face a target that
// circles them and animating its looped idle, all near enough to refresh
// their skeletons every frame. Each iteration is one engine frame (its
// update timed as the reference: it steps the characters' animations) and
// then the characters' frame, timed apart. Reported in one run:
// - "character_vs_engine": the characters' frame per character over the
//   engine's update of the same frame;
// - "update_vs_engine": the whole characters' frame over the engine's update;
// - "allocations": heap allocations of the characters' frame per frame; good 0;
// - "walking": characters still walking their points at the end.
// BM_PostacMgrUpdateWalking: the same frame with 255 bots walking their path
// points instead (lanes 120 apart, all zig-zagging in step along x on
// segments of 24, so that each passes a point every few frames and runs the
// bots' checks, the blocking test over the whole table among them), reported
// with the same counters beside the standing run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "app/FocusMgr.h"
#include "bench/Allocations.h"
#include "bench/PostacGrid.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace postac_mgr_bench {

namespace {

constexpr const char* kScript = R"(postac bench_guard
model models\manekin\manekin.x
weapon Glock
default_faza pilnuje
faza pilnuje
animacja stoi
loop
obrot_do_gracza
)";

// The timed frames (the target, when given, circling the characters) and
// their counters, then the world closed. Each iteration is one engine frame
// (timed as the reference) and then the characters' frame, timed apart.
void TimeFramesAndClose(benchmark::State& state, int count, ObjectRecord* circling) {
    g_FocusMgr.m_bOnFocus = true; // the engine's frame runs only in focus
    g_Engine.EngineFrameTiming();
    double engineSeconds = 0, updateSeconds = 0;
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        const float angle = float(frames) * 0.05f;
        if (circling)
            SetObjectPosition(circling, {std::sin(angle) * 900.0f, 0.0f, std::cos(angle) * 900.0f - 200.0f});
        g_Engine.EngineFrameTiming();
        const auto t0 = std::chrono::steady_clock::now();
        g_Engine.EngineFrame();
        const auto t1 = std::chrono::steady_clock::now();
        const uint64_t before = g_Allocations.load();
        g_PostacMgr.PostacMgrUpdate();
        const auto t2 = std::chrono::steady_clock::now();
        allocations += g_Allocations.load() - before;
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        updateSeconds += std::chrono::duration<double>(t2 - t1).count();
        ++frames;
    }
    int walking = 0;
    for (const strpostac& p : g_PostacMgr.m_Postacie)
        walking += p.bUsed && p.bWalkingPath;
    state.counters["character_vs_engine"] = updateSeconds / double(count) / engineSeconds;
    state.counters["update_vs_engine"] = updateSeconds / engineSeconds;
    state.counters["update_us"] = updateSeconds / double(frames) * 1e6;
    state.counters["engine_us"] = engineSeconds / double(frames) * 1e6;
    state.counters["allocations"] = double(allocations) / double(frames);
    state.counters["walking"] = walking;
    g_FocusMgr.m_bOnFocus = false;
    g_PostacMgr.DeleteAllCharacters();
    g_Engine.DeleteWorldObjects(true);
    g_PostacMgr.FreeDescriptions();
}

void BM_PostacMgrUpdate(benchmark::State& state) {
    const int count = int(state.range(0));
    CharacterBenchArena arena("postac bench", kScript);
    if (!arena.started) {
        state.SkipWithError("no arena");
        return;
    }
    const float centre[3] = {0, 0, -200};
    ObjectRecord* target = g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 128, 0, centre);
    static strPlace place; // the path step is not part of this frame yet
    g_Camera.SetPosition({0, 300, -200});
    const int made = MakeCharacterGrid("bench_guard", count, "pilnuje", &place, [&](strpostac* p) {
        p->hTarget = target;
        if (p->hObjects[0]) p->hObjects[0]->bAnimate = 1;
    });
    if (made != count || !target) {
        state.SkipWithError("the characters could not all be made");
        return;
    }

    TimeFramesAndClose(state, count, target);
}
BENCHMARK(BM_PostacMgrUpdate)->Arg(16)->Arg(64)->Arg(255)->Iterations(300)->Unit(benchmark::kMicrosecond);

constexpr const char* kWalkScript = R"(postac bench_walker
model models\manekin\manekin.x
weapon Glock
default_faza biegnie
faza biegnie
bot
loop
)";

void BM_PostacMgrUpdateWalking(benchmark::State& state) {
    const int count = int(state.range(0));
    support::DataCopy data("postac walk bench");
    std::ofstream(data.Dir() / "scripts" / "postacie" / "zz_walk_bench.txt", std::ios::binary) << kWalkScript;
    g_PostacMgr.FreeDescriptions();
    g_PostacMgr.LoadPostacie();
    support::EngineWithoutDevice engine;
    if (!g_Engine.StartWorld("worlds\\arena.w")) {
        state.SkipWithError("no arena");
        return;
    }
    const float centre[3] = {0, 0, -200};
    ObjectRecord* target = g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 128, 0, centre);
    static strPlace place;
    place.vRealPosition = {0, 0, -200};
    g_Camera.SetPosition({0, 300, -200});
    // The player far away: none of them stops because he is close ahead.
    g_Player.m_vPosition = {0, 0, -20000};
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const math::Vec3 at{float(i % 16) * 120.0f - 900.0f, 0.0f, float(i / 16) * 120.0f - 1000.0f};
        strpostac* p = g_PostacMgr.CreatePostac("bench_walker", at, orientation());
        if (!p) break;
        std::snprintf(p->szName, sizeof p->szName, "walker_%d", i);
        g_PostacMgr.FirstUpdate(p, nullptr);
        p->fBotTimer = 5.0f; // a bot that has stood takes its walking phase
        g_PostacMgr.SetFaza(p, "biegnie");
        p->pPlace = &place;
        p->hTarget = target;
        // Back and forth along x, 10 segments of 24 each way.
        p->pPathPlaces[0] = &place;
        p->dwNumPathPlaces = 1;
        p->dwNumPathPoints = postac::kMaxPathPoints;
        for (uint32_t k = 0; k < postac::kMaxPathPoints; ++k) {
            const uint32_t phase = k % 20;
            const float x = float(phase < 10 ? phase : 20 - phase) * 24.0f;
            p->vPathPoints[k] = at + math::Vec3{x, 0.0f, 0.0f};
        }
        g_PostacMgr.StartPathSegment(p, false);
        p->fBotRunSpeed = 240.0f;
        p->iRunStyle = 2;
        if (p->hObjects[0]) p->hObjects[0]->bAnimate = 1;
        if (p->bWalkingPath) ++made;
    }
    if (made != count || !target) {
        state.SkipWithError("the walkers could not all be made");
        return;
    }

    TimeFramesAndClose(state, count, nullptr);
}
BENCHMARK(BM_PostacMgrUpdateWalking)->Arg(255)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace postac_mgr_bench
