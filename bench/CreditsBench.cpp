// The credits roll over the demo world's frame, on the program's device
// headless at 640 x 480: a full roll of 199 lines, the screen filled with
// them (the offset held where the first 24 stand on it, the rest below),
// against the full frame of the demo world measured in the same run:
// - "credits_vs_full_frame": one roll's draw (the dimming quad and the
//   lines on the screen) over one full frame; good at most 0.05. The lines
//   below the screen end the walk, so the 175 of them cost no font call;
// - "allocations": heap allocations per roll's draw; good 0.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/D3DMain.h"
#include "bench/DemoWorldOnDevice.h"
#include "game/story/Credits.h"
#include "world/Engine.h"

namespace credits_bench {

namespace {

class CreditsWorld : public bench::DemoWorldOnDevice {
  public:
    CreditsWorld() : DemoWorldOnDevice("credits bench", 640, 480) {
        UpdateObjects = false;
        UpdateBezier = false;
        Start();
    }
};

void RollFrame() {
    gfx::Device* d = g_pD3DInterface;
    // Held in place: the roll neither rises off the screen nor opens the menu.
    g_Credits.m_fOffset = 0;
    g_Credits.m_fTime = 0;
    d->BeginScene();
    g_Credits.Render();
    d->EndScene();
}

void BM_CreditsRender(benchmark::State& state) {
    CreditsWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no demo world");
        return;
    }
    for (int i = 0; i < 260; ++i)
        CreditsWorld::OverviewFrame();
    const double full = bench::SecondsPerCall(30, CreditsWorld::OverviewFrame);

    std::vector<std::string> lines;
    for (int i = 0; i < 250; ++i)
        lines.push_back("Credits line " + std::to_string(i) + ": made with free tools");
    std::vector<const char*> rows;
    for (const std::string& line : lines)
        rows.push_back(line.c_str());
    g_Credits.FillFrom(rows.data(), rows.size());
    g_Engine.m_fFrameTime = 0.016f;
    for (int i = 0; i < 10; ++i)
        RollFrame();
    const bench::PerCall roll = bench::TimeIterations(state, RollFrame);
    g_Credits.Init();
    state.counters["credits_vs_full_frame"] = roll.seconds / full;
    state.counters["credits_us"] = roll.seconds * 1.0e6;
    state.counters["full_frame_ms"] = full * 1.0e3;
    state.counters["lines"] = double(g_Credits.m_dwLines);
    state.counters["allocations"] = roll.allocations;
}
BENCHMARK(BM_CreditsRender)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace credits_bench
