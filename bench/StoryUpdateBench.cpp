// The level sequences' per-frame updates, one case each in the family
// BM_StoryUpdate, against the demo world's frame by the full pipeline
// (BM_FullFrame's) measured in the same run:
// - BM_StoryUpdate/Submarine: SubmarineLevel::Update with the harbour's hull
//   and cannon (their sockets read every wave and shot) and ten marker pairs
//   added to the demo world, the cannon allowed to fire, 15 s of frames
//   so that shots fall among them. Counters: "update_vs_frame" (good at
//   most 0.01), "shots" and "allocations" (per update). A frame without a
//   shot allocates nothing; a shot's rocket is a mesh effect, whose world
//   object the engine makes with its mesh (EEngine::AddObject), as every
//   launcher's rocket is made: those few allocations, once in 5 to 13 s,
//   are what the counter shows.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/Options.h"
#include "bench/DemoWorldOnDevice.h"
#include "game/scripts/GameAI.h"
#include "game/story/SubmarineLevel.h"
#include "platform/os/Os.h"
#include "world/ObjectApi.h"

namespace story_update_bench {

namespace {

class StoryWorld : public bench::DemoWorldOnDevice {
  public:
    StoryWorld() : DemoWorldOnDevice("story update bench", 640, 480) {
        UpdateObjects = false;
        UpdateBezier = false;
        DrawShadows = DrawAnimatedShadows = true;
        UsePS20 = false;
        Start();
    }
};

ObjectRecord* Add(const char* name, const char* mesh, const math::Vec3& at) {
    AddObjectParams p;
    p.dwType = OT_MESH;
    std::snprintf(p.szFileName, sizeof p.szFileName, "%s", mesh);
    p.vPosition = at;
    p.dwFlags = 1;
    ObjectRecord* h = g_Engine.AddObject(p);
    if (h) SetObjectName(h, name);
    return h;
}

// The hull west of the room, its cannon on it and ten marker pairs along
// the room's west side; false when a mesh could not be made.
bool AddHarbour() {
    const math::Vec3 hull{-300, 0, -200};
    if (!Add("l8_Submarine", "models\\level_02_submarine.x", hull) ||
        !Add("l8_dzialko", "models\\level_02_cannon.x", hull + math::Vec3{0, 30, 80}))
        return false;
    char name[32];
    for (int i = 0; i < SubmarineLevel::MARKERS; ++i) {
        std::snprintf(name, sizeof name, "l8_MarkerGracza%i", i);
        if (!Add(name, "prefabs\\special\\marker.x", {-100, 8, -400.0f + 90.0f * float(i)})) return false;
        std::snprintf(name, sizeof name, "l8_MarkerSubmarine%i", i);
        if (!Add(name, "prefabs\\special\\marker.x", {-300, 0, -400.0f + 90.0f * float(i)})) return false;
    }
    return true;
}

void BM_StoryUpdateSubmarine(benchmark::State& state) {
    StoryWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no demo world");
        return;
    }
    for (int i = 0; i < 260; ++i)
        StoryWorld::OverviewFrame();
    const double frame = bench::SecondsPerCall(30, StoryWorld::OverviewFrame);
    if (!AddHarbour()) {
        state.SkipWithError("the harbour's objects were not made");
        return;
    }
    g_SubmarineLevel.Init();
    g_GameAI.SetVariable(SubmarineLevel::VARIABLE, nullptr);
    // Frames of 0.05 s: the 300 timed updates span 15 s, so at least one
    // shot (every 5 to 13 s) falls among them.
    g_Engine.m_fFrameTime = 0.05f;
    os::Srand(1);
    // The first shot and the first waves (the effects' first spawns) behind.
    for (int i = 0; i < 60; ++i)
        g_SubmarineLevel.Update();
    // A shot sets the timer up again.
    static int shots;
    static float timer;
    shots = 0;
    timer = g_SubmarineLevel.m_fShotTimer;
    const bench::PerCall update = bench::TimeIterations(state, [] {
        g_SubmarineLevel.Update();
        shots += g_SubmarineLevel.m_fShotTimer > timer;
        timer = g_SubmarineLevel.m_fShotTimer;
    });
    g_SubmarineLevel.Destroy();
    state.counters["update_vs_frame"] = update.seconds / frame;
    state.counters["update_us"] = update.seconds * 1.0e6;
    state.counters["frame_us"] = frame * 1.0e6;
    state.counters["allocations"] = update.allocations;
    state.counters["shots"] = shots;
}
BENCHMARK(BM_StoryUpdateSubmarine)
    ->Name("BM_StoryUpdate/Submarine")
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace story_update_bench
