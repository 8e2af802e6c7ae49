// The leaves of the yard on the program's own device headless (llvmpipe):
// one DustMgr::Update with its 24 leaves walking the grid measured over the
// yard's grass (legs, deaths and spawns as they come, at 60 frames a second,
// and the vertex buffer's fill), reported as a ratio to one frame of the
// fastest pipeline (SimpleRender) from the same place:
// - "update_vs_fastest": the update over that frame;
// - "alive": leaves alive after the last update (of 24);
// - "allocations": heap allocations per update; good 0.
#include <benchmark/benchmark.h>

#include "app/Options.h"
#include "bench/DemoWorldOnDevice.h"
#include "render/DustMgr.h"

namespace dust_bench {

namespace {

// Over the lawn looking south, upwind, at the leaves coming.
const math::Vec3 kEye{-300, 150, 1900}, kAt{-300, 0, 700};

class YardWorld : public bench::DemoWorldOnDevice {
  public:
    YardWorld() : DemoWorldOnDevice("dust bench", 640, 480) {
        SimpleRender = true;
        UpdateBezier = false;
        OptionMV22 = true;
        Start("worlds\\yard.w");
    }
    static void Frame() { FrameAt(kEye, kAt); }
};

void BM_DustUpdate(benchmark::State& state) {
    YardWorld world;
    if (!world.Ready() || !g_DustMgr.enabled || !g_DustMgr.m_pDustVB) {
        state.SkipWithError("no device, no yard or no dust in it");
        return;
    }
    for (int i = 0; i < 260; ++i)
        YardWorld::Frame();
    constexpr int kCalls = 30;
    const double fastest = bench::SecondsPerCall(kCalls, YardWorld::Frame);
    // The leaves run only off the fastest path.
    SimpleRender = false;
    YardWorld::Place(kEye, kAt);
    g_Engine.m_fFrameTime = 1.0f / 60.0f;
    for (int i = 0; i < 60; ++i)
        g_DustMgr.Update();
    const bench::PerCall update = bench::TimeIterations(state, [] { g_DustMgr.Update(); });
    state.counters["update_vs_fastest"] = update.seconds / fastest;
    state.counters["update_us"] = update.seconds * 1.0e6;
    state.counters["fastest_ms"] = fastest * 1000.0;
    state.counters["alive"] = g_DustMgr.CountAlive();
    state.counters["allocations"] = update.allocations;
    SimpleRender = true;
}
BENCHMARK(BM_DustUpdate)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace dust_bench
