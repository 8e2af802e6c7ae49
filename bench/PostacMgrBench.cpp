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

#include "actors/ActorHooks.h"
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

// A level well under way for the frames of a benchmark: sight and aim wait
// for the level's 150th frame, and a standing guard in a running level
// tests its lines to the target every frame.
class RunningLevel {
  public:
    RunningLevel() : saved_(actorhooks::Installed()) {
        actorhooks::Hooks running = saved_;
        running.LevelFrame = [] { return int32_t(400); };
        actorhooks::Install(running);
    }
    ~RunningLevel() { actorhooks::Install(saved_); }
    RunningLevel(const RunningLevel&) = delete;
    RunningLevel& operator=(const RunningLevel&) = delete;

  private:
    actorhooks::Hooks saved_;
};

// The circling target and `count` guards watching it; false when not all
// could be made.
bool MakeGuards(int count, ObjectRecord** target) {
    static const float centre[3] = {0, 0, -200};
    *target = g_Engine.CreateObject(OT_MESH, "prefabs\\special\\marker.x", 128, 0, centre);
    static strPlace place; // the path step is not part of this frame yet
    g_Camera.SetPosition({0, 300, -200});
    const int made = MakeCharacterGrid("bench_guard", count, "pilnuje", &place, [&](strpostac* p) {
        p->hTarget = *target;
        if (p->hObjects[0]) p->hObjects[0]->bAnimate = 1;
    });
    return made == count && *target;
}

void BM_PostacMgrUpdate(benchmark::State& state) {
    const int count = int(state.range(0));
    CharacterBenchArena arena("postac bench", kScript);
    if (!arena.started) {
        state.SkipWithError("no arena");
        return;
    }
    RunningLevel level;
    ObjectRecord* target = nullptr;
    if (!MakeGuards(count, &target)) {
        state.SkipWithError("the characters could not all be made");
        return;
    }

    TimeFramesAndClose(state, count, target);
}
BENCHMARK(BM_PostacMgrUpdate)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Arg(255)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// Seconds of the characters' frame per character over `frames` frames of
// `count` guards (after a few untimed ones), the guards then deleted.
double SecondsPerGuard(int count, int frames) {
    ObjectRecord* target = nullptr;
    if (!MakeGuards(count, &target)) return 0;
    double seconds = 0;
    for (int frame = -20; frame < frames; ++frame) {
        const float angle = float(frame) * 0.05f;
        SetObjectPosition(target, {std::sin(angle) * 900.0f, 0.0f, std::cos(angle) * 900.0f - 200.0f});
        g_Engine.EngineFrameTiming();
        g_Engine.EngineFrame();
        const auto t0 = std::chrono::steady_clock::now();
        g_PostacMgr.PostacMgrUpdate();
        if (frame >= 0)
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    g_PostacMgr.DeleteAllCharacters();
    g_Engine.DeleteObject(target);
    return seconds / double(frames) / double(count);
}

// The cost of a character per head as the crowd grows, in one run: the
// characters' frame per guard with 200 guards over that with 10, the two
// crowds taking turns every iteration ("per_head_200_over_10"; goal at
// most 1.2).
void BM_PostacPerHead(benchmark::State& state) {
    CharacterBenchArena arena("postac per head bench", kScript);
    if (!arena.started) {
        state.SkipWithError("no arena");
        return;
    }
    RunningLevel level;
    g_FocusMgr.m_bOnFocus = true;
    g_Engine.EngineFrameTiming();
    double few = 0, many = 0;
    for (auto _ : state) {
        const double a = SecondsPerGuard(10, 200), b = SecondsPerGuard(200, 100);
        if (a <= 0 || b <= 0) {
            state.SkipWithError("the guards could not all be made");
            break;
        }
        few += a;
        many += b;
    }
    g_FocusMgr.m_bOnFocus = false;
    if (few > 0) {
        const double n = double(state.iterations());
        state.counters["us_per_head_10"] = few / n * 1e6;
        state.counters["us_per_head_200"] = many / n * 1e6;
        state.counters["per_head_200_over_10"] = many / few;
    }
    g_Engine.DeleteWorldObjects(true);
    g_PostacMgr.FreeDescriptions();
}
BENCHMARK(BM_PostacPerHead)->Iterations(3)->Unit(benchmark::kMillisecond);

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
