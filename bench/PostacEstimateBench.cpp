// The characters' AI in the arena, reported as ratios measured in one run:
// - BM_PostacAiFrame/N: N of the arena's bots ("arena_bot" in its phase
//   "estimate"; 240 is what the table holds beside the cast) chasing a
//   player who circles the arena's middle, on the program's own device
//   headless: the characters' frame (sight, hearing, estimates and path
//   searches; the walk's step as it stands; no drawing) per character over
//   one frame of the fastest pipeline (SimpleRender) of the same arena view
//   ("character_vs_fastest_frame"), the whole frame's share
//   ("update_vs_fastest_frame") and its heap allocations per frame
//   ("allocations", good 0).
//   Beside it, the chase's frames with the bots shooting (their tokens,
//   shots and bullet traces) over the frames between them with every
//   character holding its fire, in the same run ("shooting_vs_silent"),
//   and the shots per frame.
// - BM_PostacCoverFrame/N: N bots of the cover area's kind ("arena_cover_bot")
//   put in cover behind N markers of their own (stick updates, peeks,
//   leaving, the decisions of those that left), the same player and view,
//   the same counters, the level past the frame sight waits for; grenades
//   off, so that the allocations are the frame's own.
// - BM_LaunchEstimated/kind: one call for each kind of estimate the cast's
//   phases order, over the arena's path graph, per call over one engine
//   update of the arena ("call_vs_engine_update"), with its allocations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "app/FocusMgr.h"
#include "app/Options.h"
#include "bench/Allocations.h"
#include "bench/DemoWorldOnDevice.h"
#include "tests/support/EngineStart.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"

namespace postac_estimate_bench {

namespace {

const math::Vec3 kEye{0, 400, -1300}, kAt{0, 0, 0};

// The player's place on his circle round the arena's middle.
math::Vec3 Circling(uint64_t frame) {
    const float a = float(frame) * 0.02f;
    return {std::sin(a) * 700.0f, 37.0f, std::cos(a) * 700.0f - 200.0f};
}

class ArenaOnDevice : public bench::DemoWorldOnDevice {
  public:
    ArenaOnDevice() : DemoWorldOnDevice("postac ai bench", 320, 240) {
        g_PostacMgr.FreeDescriptions();
        g_PostacMgr.LoadPostacie();
        Start("worlds\\arena.w");
        // The level's start reads the path file; without it no character
        // has a node and the frame skips them all.
        if (!g_PathMgr.FirstPath()) {
            char name[256];
            CPathMgr::PathFileName(name, sizeof name);
            g_PathMgr.LoadPaths(name);
        }
    }
};

// The characters' frames of the benchmark's loop with the player circling,
// each timed alone, and the counters they give.
void MeasureCharacterFrames(benchmark::State& state, int count, double fastest) {
    double seconds = 0;
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        g_Player.m_vPosition = Circling(frames);
        ArenaOnDevice::Place(kEye, kAt);
        g_Engine.EngineFrameTiming();
        g_Engine.EngineFrame();
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        const auto t0 = std::chrono::steady_clock::now();
        g_PostacMgr.PostacMgrUpdate();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        allocations += g_Allocations.load(std::memory_order_relaxed) - before;
        ++frames;
    }
    const double perFrame = seconds / double(frames);
    state.counters["character_vs_fastest_frame"] = perFrame / double(count) / fastest;
    state.counters["update_vs_fastest_frame"] = perFrame / fastest;
    state.counters["fastest_frame_us"] = fastest * 1e6;
    state.counters["update_us"] = perFrame * 1e6;
    state.counters["allocations"] = double(allocations) / double(frames);
}

void BM_PostacAiFrame(benchmark::State& state) {
    const int count = int(state.range(0));
    ArenaOnDevice world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no arena");
        return;
    }
    SimpleRender = true;
    for (int i = 0; i < 260; ++i)
        ArenaOnDevice::FrameAt(kEye, kAt);
    const double fastest = bench::SecondsPerCall(30, [] { ArenaOnDevice::FrameAt(kEye, kAt); });

    int made = 0;
    for (int i = 0; i < count; ++i) {
        const math::Vec3 at{float(i % 16) * 80.0f - 600.0f, 0.0f, float(i / 16) * 80.0f + 300.0f};
        strpostac* p = g_PostacMgr.CreatePostac("arena_bot", at, orientation());
        if (!p) break;
        std::snprintf(p->szName, sizeof p->szName, "bench_bot_%d", i);
        g_PostacMgr.FirstUpdate(p, nullptr);
        g_PathMgr.FindNearestPlace(p);
        g_PostacMgr.SetFaza(p, "estimate");
        ++made;
    }
    if (made != count) {
        state.SkipWithError("the bots could not all be made");
        return;
    }
    // One frame of the chase; its update's time and allocations go to the
    // run (silent or shooting) it belongs to.
    struct Run {
        double seconds = 0;
        uint64_t allocations = 0, frames = 0;
    };
    uint64_t frames = 0;
    const auto frame = [&frames](Run& run) {
        g_Player.m_vPosition = Circling(frames++);
        ArenaOnDevice::Place(kEye, kAt);
        g_Engine.EngineFrameTiming();
        g_Engine.EngineFrame();
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        const auto t0 = std::chrono::steady_clock::now();
        g_PostacMgr.PostacMgrUpdate();
        run.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        run.allocations += g_Allocations.load(std::memory_order_relaxed) - before;
        ++run.frames;
    };
    // Every character (the cast's bot too) holds its fire or not by its
    // no-shoot byte. After the chase has started, the frames alternate: one
    // with every character holding its fire (silent), one shooting.
    const auto holdFire = [](uint8_t hold) {
        for (size_t i = 0; i < g_PostacMgr.m_Postacie.Mark(); ++i)
            g_PostacMgr.m_Postacie[i].bNoShoot = hold;
    };
    Run warm, silent, shooting;
    for (int i = 0; i < 120; ++i)
        frame(warm);
    uint32_t shots = 0;
    bool silentFired = false;
    for (auto _ : state) {
        holdFire(1);
        const uint32_t before = g_PostacMgr.m_dwShotsFired;
        frame(silent);
        silentFired |= g_PostacMgr.m_dwShotsFired != before;
        holdFire(0);
        const uint32_t beforeShooting = g_PostacMgr.m_dwShotsFired;
        frame(shooting);
        shots += g_PostacMgr.m_dwShotsFired - beforeShooting;
    }
    if (silentFired) state.SkipWithError("a character fired while holding its fire");
    const double seconds = shooting.seconds;
    const uint64_t allocations = shooting.allocations;
    frames = shooting.frames;
    state.counters["shots_per_frame"] = double(shots) / double(frames);
    state.counters["shooting_vs_silent"] = shooting.seconds / silent.seconds;
    state.counters["silent_update_us"] = silent.seconds / double(silent.frames) * 1e6;
    state.counters["silent_allocations"] = double(silent.allocations) / double(silent.frames);
    const double perFrame = seconds / double(frames);
    state.counters["character_vs_fastest_frame"] = perFrame / double(count) / fastest;
    state.counters["update_vs_fastest_frame"] = perFrame / fastest;
    state.counters["fastest_frame_us"] = fastest * 1e6;
    state.counters["update_us"] = perFrame * 1e6;
    state.counters["allocations"] = double(allocations) / double(frames);
    g_PostacMgr.DeleteAllCharacters();
}
BENCHMARK(BM_PostacAiFrame)->Arg(16)->Arg(64)->Arg(240)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_PostacCoverFrame(benchmark::State& state) {
    const int count = int(state.range(0));
    ArenaOnDevice world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no arena");
        return;
    }
    SimpleRender = true;
    for (int i = 0; i < 260; ++i)
        ArenaOnDevice::FrameAt(kEye, kAt);
    const double fastest = bench::SecondsPerCall(30, [] { ArenaOnDevice::FrameAt(kEye, kAt); });

    // Markers 96 wide facing south, 120 apart in rows 200 apart.
    orientation south;
    south.InitDirection(math::Vec3{0, 0, -1});
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const math::Vec3 at{float(i % 16) * 120.0f - 900.0f, 33.0f, float(i / 16) * 200.0f - 300.0f};
        ObjectRecord* marker =
            g_Engine.CreateObject(OT_MESH, "prefabs\\special\\hero_stick.x", 0x2001, 0, at.data());
        strpostac* p = marker ? g_PostacMgr.CreatePostac("arena_cover_bot", at, orientation()) : nullptr;
        if (!p) break;
        SetObjectScale(marker, {24, 1, 1});
        SetObjectOrientation(marker, south);
        std::snprintf(p->szName, sizeof p->szName, "bench_cover_%d", i);
        g_PostacMgr.FirstUpdate(p, nullptr);
        g_PathMgr.FindNearestPlace(p);
        g_PostacMgr.SetFaza(p, "bot_stoi");
        g_PostacMgr.AttachToStick(p, marker);
        p->bHasGrenades = 0;
        made += p->bStick;
    }
    if (made != count) {
        state.SkipWithError("the bots could not all be put in cover");
        return;
    }
    // A level well under way: sight waits for its 150th frame.
    const actorhooks::Hooks hooks = actorhooks::Installed();
    actorhooks::Hooks running = hooks;
    running.LevelFrame = [] { return int32_t(400); };
    actorhooks::Install(running);
    MeasureCharacterFrames(state, count, fastest);
    int inCover = 0;
    for (const strpostac& p : g_PostacMgr.m_Postacie)
        inCover += p.bUsed && p.bStick;
    state.counters["still_in_cover"] = inCover;
    g_PostacMgr.DeleteAllCharacters();
    actorhooks::Install(hooks);
}
BENCHMARK(BM_PostacCoverFrame)->Arg(16)->Arg(64)->Arg(240)->Iterations(300)->Unit(benchmark::kMicrosecond);

// The cast's description and phase of each kind, from where it starts.
struct Kind {
    const char* description;
    const char* phase;
    math::Vec3 from;
};
const Kind kKinds[] = {
    {"arena_bot", "estimate", {-400, 0, 300}},       // toward the player
    {"arena_bot", "bot_chowa_sie", {-400, 0, 300}},  // cover
    {"arena_bot", "bot_do_strzalu", {-400, 0, 300}}, // shooting point
    {"arena_bot", "bot_bok", {-400, 0, 300}},        // side run
    {"arena_bot", "bot_unik", {-400, 0, 300}},       // dodge
    {"arena_guard", "patrol_a", {600, 0, -1000}},    // to a mesh across the arena
};

void BM_LaunchEstimated(benchmark::State& state) {
    const Kind& kind = kKinds[state.range(0)];
    support::DataCopy data("estimate bench");
    g_PostacMgr.FreeDescriptions();
    g_PostacMgr.LoadPostacie();
    support::EngineWithoutDevice engine;
    if (!g_Engine.StartWorld("worlds\\arena.w")) {
        state.SkipWithError("no arena");
        return;
    }
    g_FocusMgr.m_bOnFocus = true;
    g_Engine.EngineFrameTiming();
    for (int i = 0; i < 240; ++i) {
        g_Engine.EngineFrameTiming();
        g_Engine.EngineFrame();
    }
    const double engineUpdate = bench::SecondsPerCall(30, [] {
        g_Engine.EngineFrameTiming();
        g_Engine.EngineFrame();
    });
    if (!g_PathMgr.FirstPath()) {
        char name[256];
        CPathMgr::PathFileName(name, sizeof name);
        g_PathMgr.LoadPaths(name);
    }
    strpostac* p = g_PostacMgr.CreatePostac(kind.description, kind.from, orientation());
    strFaza* f = p ? g_PostacMgr.FindFaza(p->pDsc, kind.phase) : nullptr;
    if (!f || !g_PathMgr.FirstPath()) {
        state.SkipWithError("no character, phase or path graph");
        return;
    }
    g_PostacMgr.FirstUpdate(p, nullptr);
    g_Player.m_vPosition = {100, 37, -500};
    p->hTarget = g_Player.m_hObject;
    p->vTargetPosition = g_Player.m_vPosition;
    p->vTargetEye = p->vAimPoint = g_Player.m_vPosition;
    p->pPath = nullptr;
    g_PathMgr.FindNearestPlace(p);
    strPlace* start = p->pPlace;
    uint64_t allocations = 0;
    double seconds = 0;
    for (auto _ : state) {
        p->vPosition = kind.from;
        p->pPlace = start;
        p->pFaza = f;
        p->dwFailedEstimates = 0;
        p->bSuspended = 0;
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        const auto t0 = std::chrono::steady_clock::now();
        g_PostacMgr.LaunchEstimated(p);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        allocations += g_Allocations.load(std::memory_order_relaxed) - before;
    }
    const double n = double(state.iterations());
    state.counters["call_vs_engine_update"] = seconds / n / engineUpdate;
    state.counters["call_us"] = seconds / n * 1e6;
    state.counters["route_nodes"] = double(p->dwNumPathPlaces);
    state.counters["allocations"] = double(allocations) / n;
    state.SetLabel(kind.phase);
    g_FocusMgr.m_bOnFocus = false;
    g_PostacMgr.DeleteAllCharacters();
    g_Engine.DeleteWorldObjects(true);
    g_PostacMgr.FreeDescriptions();
}
BENCHMARK(BM_LaunchEstimated)->DenseRange(0, 5)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace postac_estimate_bench
