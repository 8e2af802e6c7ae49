// The cockroaches of the yard on the program's own device headless
// (llvmpipe): one DeeDee::Update with all 96 running on the open ground
// around the camera (96 ground probes and placements), reported as a ratio to one frame of
// the fastest pipeline (SimpleRender) from the same place:
// - "update_vs_fastest": the update over that frame;
// - "allocations": heap allocations per update; good 0.
#include <benchmark/benchmark.h>

#include "app/Options.h"
#include "bench/DemoWorldOnDevice.h"
#include "render/DeeDee.h"

namespace dee_dee_bench {

namespace {

// Over the open concrete west of the start, looking north.
const math::Vec3 kEye{-300, 150, -300}, kAt{-300, 0, 0};

class YardWorld : public bench::DemoWorldOnDevice {
  public:
    YardWorld() : DemoWorldOnDevice("cockroach bench", 640, 480) {
        SimpleRender = true;
        UpdateBezier = false;
        DrawNotImportant = true;
        Start("worlds\\yard.w");
    }
    static void Frame() { FrameAt(kEye, kAt); }
};

void BM_DeeDeeUpdate(benchmark::State& state) {
    YardWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no yard");
        return;
    }
    for (int i = 0; i < 260; ++i)
        YardWorld::Frame();
    constexpr int kCalls = 30;
    const double fastest = bench::SecondsPerCall(kCalls, YardWorld::Frame);
    g_DeeDee.SpawnGroup({-300, 0, -100}, DeeDee::MAX_COCKROACHES);
    if (g_DeeDee.CountInUse() != DeeDee::MAX_COCKROACHES) {
        state.SkipWithError("the cockroaches were not made");
        return;
    }
    // Every one on a long run, so that each update probes the ground 96 times
    // and places its object; standing still (no frame time), none wanders
    // out of view over the iterations.
    g_Engine.m_fFrameTime = 0.0f;
    const bench::PerCall update = bench::TimeIterations(state, [] {
        for (DeeDee::Slot& s : g_DeeDee.m_Slots) {
            s.bRunning = true;
            s.fRemaining = 1.0e6f;
        }
        g_DeeDee.Update();
    });
    state.counters["update_vs_fastest"] = update.seconds / fastest;
    state.counters["update_us"] = update.seconds * 1.0e6;
    state.counters["fastest_ms"] = fastest * 1000.0;
    state.counters["allocations"] = update.allocations;
    g_DeeDee.Destroy();
}
BENCHMARK(BM_DeeDeeUpdate)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace dee_dee_bench
