// The cut-scene runner's frame (CCutScene::Update) with a full cast, 32 test
// characters walking on the gate guide's sockets, against one full frame of
// the demo world on the program's own device headless, in one run:
// - "of_full_frame": the runner's time over the full frame's; good at most
//   0.05;
// - "allocations": heap allocations per runner frame; good 0.
#include <benchmark/benchmark.h>

#include "app/FileHelpers.h"
#include "bench/DemoWorldOnDevice.h"
#include "game/story/CutScene.h"
#include "world/Engine.h"

namespace {

class CutWorld : public bench::DemoWorldOnDevice {
  public:
    CutWorld() : DemoWorldOnDevice("cut-scene bench", 640, 480) {
        UpdateObjects = false;
        UpdateBezier = false;
        DrawShadows = DrawAnimatedShadows = true;
        UsePS20 = false;
        Start();
    }
};

// One scene of one endless phase: the camera on "cam", the cast on "a0"
// and "a1" by turns, every actor walking.
void AddCastScene() {
    strscene* s = g_CutScene.m_Scripts.NewScene();
    CopyCut(s->szName, "bench_cast");
    CopyCut(s->szModel, "models\\cut\\gate_guide\\gate_guide.x");
    CopyCut(s->szFirstPhase, "p");
    strphase* p = cutscene::ScriptList::NewPhase(s);
    CopyCut(p->szName, "p");
    CopyCut(p->szCameraSocket, "cam");
    CopyCut(p->szGuideAnim, "gate_cam");
    p->fDuration = 1.0e9f;
    for (int i = 0; i < cutscene::MAX_ACTORS; ++i) {
        CopyCut(s->szActor[i], "models\\manekin\\manekin.x");
        CopyCut(p->szActorAnim[i], "idzie");
        CopyCut(p->szActorSocket[i], i % 2 ? "a1" : "a0");
    }
}

void BM_CutSceneUpdate(benchmark::State& state) {
    CutWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no demo world");
        return;
    }
    // Past the level start's one-time steps.
    for (int i = 0; i < 260; ++i)
        CutWorld::OverviewFrame();
    const double fullFrame = bench::SecondsPerCall(30, CutWorld::OverviewFrame);
    AddCastScene();
    g_CutScene.StartScene("bench_cast");
    if (!g_CutScene.IsRunning() || !g_CutScene.m_hGuide) {
        state.SkipWithError("the cast scene did not start");
        g_CutScene.FreeRecords();
        return;
    }
    g_Engine.m_fFrameTime = 0.033f;
    for (int i = 0; i < 10; ++i)
        g_CutScene.Update();
    const bench::PerCall update = bench::TimeIterations(state, [] { g_CutScene.Update(); });
    state.counters["of_full_frame"] = update.seconds / fullFrame;
    state.counters["full_frame_ms"] = fullFrame * 1000.0;
    state.counters["allocations"] = update.allocations;
    g_CutScene.EndScene(true);
    g_CutScene.FreeRecords();
}
BENCHMARK(BM_CutSceneUpdate)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
