// The automap of the yard on the program's own device headless (llvmpipe),
// from the hut's ground floor looking north: one PAutoMap::RenderMap (the
// ceiling probe, the map's target cleared and every large static mesh near
// the camera drawn into it) reported as a ratio to one frame of the fastest
// pipeline (SimpleRender, which draws the map too) from the same place:
// - "map_vs_fastest": the map over that frame;
// - "allocations": heap allocations per map; good 0 (llvmpipe allocates
//   inside its draw calls, about 3 a draw: those are counted too).
// A map is timed until its texels can be read: the target is read back into
// system memory after it, and a read-back alone is subtracted.
#include <benchmark/benchmark.h>

#include "bench/DemoWorldOnDevice.h"
#include "platform/gfx/Draw.h"
#include "render/AutoMap.h"

namespace auto_map_bench {

namespace {

// On the hut's floor (its top at 8), south of its middle, looking north.
const math::Vec3 kEye{1100, 54, -1200}, kAt{1100, 54, -1000};

class YardWorld : public bench::DemoWorldOnDevice {
  public:
    YardWorld() : DemoWorldOnDevice("automap bench", 640, 480) {
        SimpleRender = true;
        UpdateObjects = false;
        UpdateBezier = false;
        Start("worlds\\yard.w");
    }
    ~YardWorld() override {
        if (m_memory) m_memory->Release();
    }

    static void Frame() { FrameAt(kEye, kAt); }

    bool MakeReadBack() {
        gfx::Surface* map = g_AutoMap.Surface();
        if (!map) return false;
        g_pD3DInterface->CreateOffscreenPlainSurface(map->Width(), map->Height(), map->GetFormat(),
                                                     gfx::Pool::SystemMem, &m_memory);
        return m_memory != nullptr;
    }
    void ReadBack() { g_pD3DInterface->GetRenderTargetData(g_AutoMap.Surface(), m_memory); }
    void Draw() {
        g_AutoMap.RenderMap();
        ReadBack();
    }

  private:
    gfx::Surface* m_memory = nullptr;
};

using bench::SecondsPerCall;

void BM_AutoMap(benchmark::State& state) {
    YardWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no yard");
        return;
    }
    // Past the level start's one-time steps: the steady fastest frame.
    for (int i = 0; i < 260; ++i)
        YardWorld::Frame();
    constexpr int kCalls = 30;
    const double fastest = SecondsPerCall(kCalls, YardWorld::Frame);
    if (!world.MakeReadBack()) {
        state.SkipWithError("no map target");
        return;
    }
    world.Draw();
    const double readBack = SecondsPerCall(kCalls, [&] { world.ReadBack(); });
    const bench::PerCall map = bench::TimeIterations(state, [&] { world.Draw(); });
    state.counters["map_vs_fastest"] = (map.seconds - readBack) / fastest;
    state.counters["fastest_ms"] = fastest * 1000.0;
    state.counters["map_ms"] = (map.seconds - readBack) * 1000.0;
    state.counters["allocations"] = map.allocations;
}
BENCHMARK(BM_AutoMap)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

} // namespace auto_map_bench
