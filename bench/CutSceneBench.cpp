// The cut-scene runner's frame (CCutScene::Update) with a full cast, 32 test
// characters walking on the gate guide's sockets, against one full frame of
// the demo world on the program's own device headless, in one run:
// - "of_full_frame": the runner's time over the full frame's; good at most
//   0.05;
// - "allocations": heap allocations per runner frame; good 0.
// BM_CutSceneEvents measures the same for a phase whose event lists are all
// full, falling due over its 2 s again and again (shots, blood, kills,
// effects, voices, subtitles): good at most 0.05, and no allocation outside
// the effect and sound managers' own tables.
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

void AddEventPhase(strscene* s, const strphase& cast);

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
        CopyCut(s->szActorWeapon[i], "Glock");
        CopyCut(p->szActorAnim[i], "idzie");
        CopyCut(p->szActorSocket[i], i % 2 ? "a1" : "a0");
    }
    AddEventPhase(s, *p);
}

// A copy of the cast phase whose lists are full, due spread over its 2 s,
// that follows itself.
void AddEventPhase(strscene* s, const strphase& cast) {
    strphase* p = cutscene::ScriptList::NewPhase(s);
    strphase* next = p->pNext;
    *p = cast;
    p->pNext = next;
    CopyCut(p->szName, "events");
    CopyCut(p->szNextPhase, "events");
    p->fDuration = 2.0f;
    auto due = [](int i, int n) { return 2.0f * float(i) / float(n); };
    p->iNumShots = cutscene::MAX_SHOTS - 1;
    for (int i = 0; i < p->iNumShots; ++i) {
        p->shots[i] = {false, "weapon", i % cutscene::MAX_ACTORS, due(i, p->iNumShots)};
    }
    p->iNumBlood = cutscene::MAX_BLOOD - 1;
    for (int i = 0; i < p->iNumBlood; ++i)
        p->blood[i] = {"hat", 16 + i, due(i, p->iNumBlood)};
    p->iNumKills = cutscene::MAX_KILLS - 1;
    for (int i = 0; i < p->iNumKills; ++i)
        p->kills[i] = {false, 16 + i, 0, due(i, p->iNumKills)};
    p->iNumGuideFx = cutscene::MAX_GUIDE_FX;
    for (int i = 0; i < p->iNumGuideFx; ++i)
        p->guideFx[i] = {false, "krew0", "a0", due(i, p->iNumGuideFx)};
    p->iNumActorFx = cutscene::MAX_ACTOR_FX - 1;
    for (int i = 0; i < p->iNumActorFx; ++i)
        p->actorFx[i] = {false, "hat", i % cutscene::MAX_ACTORS, due(i, p->iNumActorFx), "krew0"};
    p->iNumVoices = cutscene::MAX_VOICES - 1;
    for (int i = 0; i < p->iNumVoices; ++i)
        p->voices[i] = {"sounds\\explosion.wav", "a1", false, due(i, p->iNumVoices)};
    p->iNumSubtitles = cutscene::MAX_SUBTITLES - 1;
    for (int i = 0; i < p->iNumSubtitles; ++i)
        p->subtitles[i] = {"GameName", due(i, p->iNumSubtitles), false};
}

// The runner's frame in the phase against the full frame, both measured in
// this run.
void MeasurePhase(benchmark::State& state, const char* phase) {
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
    g_CutScene.SwitchPhase(phase);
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

void BM_CutSceneUpdate(benchmark::State& state) {
    MeasurePhase(state, "p");
}
BENCHMARK(BM_CutSceneUpdate)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CutSceneEvents(benchmark::State& state) {
    MeasurePhase(state, "events");
}
BENCHMARK(BM_CutSceneEvents)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
