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
// - "allocations": heap allocations of the characters' frame per frame; good 0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "app/FocusMgr.h"
#include "bench/Allocations.h"
#include "bench/PostacGrid.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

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

    g_FocusMgr.m_bOnFocus = true; // the engine's frame runs only in focus
    g_Engine.EngineFrameTiming();
    double engineSeconds = 0, updateSeconds = 0;
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        const float angle = float(frames) * 0.05f;
        SetObjectPosition(target, {std::sin(angle) * 900.0f, 0.0f, std::cos(angle) * 900.0f - 200.0f});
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
    state.counters["character_vs_engine"] = updateSeconds / double(count) / engineSeconds;
    state.counters["update_vs_engine"] = updateSeconds / engineSeconds;
    state.counters["update_us"] = updateSeconds / double(frames) * 1e6;
    state.counters["engine_us"] = engineSeconds / double(frames) * 1e6;
    state.counters["allocations"] = double(allocations) / double(frames);
    g_FocusMgr.m_bOnFocus = false;
    g_PostacMgr.DeleteAllCharacters();
    g_Engine.DeleteWorldObjects(true);
    g_PostacMgr.FreeDescriptions();
}
BENCHMARK(BM_PostacMgrUpdate)->Arg(16)->Arg(64)->Arg(255)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace
