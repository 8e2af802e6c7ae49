// The intro's frame (Intro::Update) in scene 2, four skinned characters
// given random idles and the dolly moving the camera each frame, against one
// full frame of the demo world on the program's own device headless, in one
// run:
// - "of_full_frame": the intro's time over the full frame's; good at most
//   0.01;
// - "allocations": heap allocations per intro frame; good 0.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/DemoWorldOnDevice.h"
#include "game/story/Intro.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

class IntroWorld : public bench::DemoWorldOnDevice {
  public:
    IntroWorld() : DemoWorldOnDevice("intro bench", 640, 480) { Start(); }
};

// The demo world's objects renamed to those scene 2 names: the first four
// skinned ones become the idling characters, three meshes the dolly's.
bool NameSceneTwoObjects() {
    std::vector<ObjectRecord*> skinned, meshes;
    for (int slot : g_Engine.SlotsBelowHighWater()) {
        ObjectRecord* h = g_Engine.Object(slot);
        if (!h || !h->bUsed) continue;
        if (h->dwType == OT_SKINMESH && h->SkinMesh())
            skinned.push_back(h);
        else if (h->dwType == OT_MESH)
            meshes.push_back(h);
    }
    if (skinned.size() < 4 || meshes.size() < 3) return false;
    const char* const idlers[] = {"t01", "t02", "t06", "p104"};
    for (int i = 0; i < 4; ++i)
        SetObjectName(skinned[i], idlers[i]);
    const char* const dolly[] = {"Cam0_0", "Cam0_1", "target0"};
    for (int i = 0; i < 3; ++i)
        SetObjectName(meshes[i], dolly[i]);
    return true;
}

void BM_IntroUpdate(benchmark::State& state) {
    IntroWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no demo world");
        return;
    }
    // Past the level start's one-time steps.
    for (int i = 0; i < 260; ++i)
        IntroWorld::OverviewFrame();
    const double fullFrame = bench::SecondsPerCall(30, IntroWorld::OverviewFrame);
    if (!NameSceneTwoObjects()) {
        state.SkipWithError("the demo world has too few objects");
        return;
    }
    g_Intro.StartScene(2);
    g_Engine.m_fFrameTime = 0.033f;
    g_Intro.Update(); // stage 0's starts, once
    // Stage 1 held: the idles and the dolly are the whole frame.
    const bench::PerCall update = bench::TimeIterations(state, [] {
        g_Intro.m_fStageTime = 0;
        g_Intro.Update();
    });
    state.counters["of_full_frame"] = update.seconds / fullFrame;
    state.counters["full_frame_ms"] = fullFrame * 1000.0;
    state.counters["allocations"] = update.allocations;
    g_Intro.m_bActive = false;
}

} // namespace

BENCHMARK(BM_IntroUpdate)->UseRealTime()->Unit(benchmark::kMicrosecond);
