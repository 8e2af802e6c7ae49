// The game frame's own work per frame on level_01 past frame 300: its gates,
// the level start and the dispatch of its step tables, with every module
// swapped for an empty step recorder, reported against the whole update of
// the same frames (the engine's update and the game's with its modules):
// - "frame_share": the game frame's own work over the whole update; good
//   below 0.01;
// - "allocations": heap allocations per game frame; good 0.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/DemoWorldOnDevice.h"
#include "game/frame/MainGame.h"
#include "world/Engine.h"

namespace game_frame_bench {

namespace {

class LevelWorld : public bench::DemoWorldOnDevice {
  public:
    LevelWorld() : DemoWorldOnDevice("game frame bench", 320, 240) { Start("worlds\\level_01.w"); }
};

// The engine's update and the game's, as the main loop runs them.
void WholeUpdate() {
    g_Engine.EngineFrameTiming();
    g_Engine.EngineFrame();
    g_MainGame.Update();
}

void BM_GameFrameDispatch(benchmark::State& state) {
    LevelWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no level_01");
        return;
    }
    for (int i = 0; i < 310; ++i)
        LevelWorld::Frame();
    if (g_MainGame.m_iLevelFrame <= 300) {
        state.SkipWithError("level_01 did not reach frame 300");
        return;
    }
    constexpr int kCalls = 50;
    const double whole = bench::SecondsPerCall(kCalls, WholeUpdate);
    g_MainGame.m_pfnStepRecorder = [](const char*) {};
    const bench::PerCall frame = bench::TimeIterations(state, [] { g_MainGame.Update(); });
    g_MainGame.m_pfnStepRecorder = nullptr;
    state.counters["frame_share"] = frame.seconds / whole;
    state.counters["frame_ns"] = frame.seconds * 1.0e9;
    state.counters["whole_update_us"] = whole * 1.0e6;
    state.counters["allocations"] = frame.allocations;
}
BENCHMARK(BM_GameFrameDispatch)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace game_frame_bench
