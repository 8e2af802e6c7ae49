// The HUD frame on level_01 past frame 300 with three subtitle lines, ten
// speech bubbles and both letterboxes raised: one CPanel::Update and one
// CPanel::Render inside a scene, reported against one whole frame of the
// same world with the HUD off ("mucha 1"), measured in the same run:
// - "hud_vs_frame": the HUD's update and drawing over that frame; good
//   below 0.05;
// - "draws": GL draw calls per HUD frame;
// - "allocations": heap allocations per HUD frame; good 0 (llvmpipe and
//   the font's per-print buffers allocate inside the device: counted too).
#include <benchmark/benchmark.h>

#include <cstring>

#include "actors/characters/PostacMgr.h"
#include "app/D3DMain.h"
#include "app/Options.h"
#include "bench/DemoWorldOnDevice.h"
#include "game/ui/Panel.h"
#include "platform/gfx/gl/GlCallCounter.h"
#include "world/Engine.h"

namespace panel_bench {

namespace {

class LevelWorld : public bench::DemoWorldOnDevice {
  public:
    LevelWorld() : DemoWorldOnDevice(Counting("panel bench"), 320, 240) { Start("worlds\\level_01.w"); }

  private:
    // Draw calls are counted on the device made after this.
    static const char* Counting(const char* name) {
        gfx::gl::CountGlCalls(true);
        return name;
    }
};

uint64_t DrawCalls(const gfx::gl::GlCallCounts& counts) {
    uint64_t draws = 0;
    for (const gfx::gl::GlCallCount& c : counts.byName)
        if (std::strncmp(c.name, "glDraw", 6) == 0) draws += c.calls;
    return draws;
}

void HudFrame() {
    g_Panel.Update();
    g_pD3DInterface->BeginScene();
    g_Panel.Render();
    g_pD3DInterface->EndScene();
}

void BM_PanelFrame(benchmark::State& state) {
    LevelWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no level_01");
        return;
    }
    for (int i = 0; i < 300; ++i)
        LevelWorld::OverviewFrame();
    mucha = true;
    const double frame = bench::SecondsPerCall(30, LevelWorld::OverviewFrame);
    mucha = false;

    static strpostac speakers[CPanel::NUM_BUBBLES] = {};
    for (strpostac& s : speakers)
        g_Panel.SetSpeechBubble(&s, "A line long enough to wrap over two of the bubble's lines.");
    WideScreen = true;
    g_Panel.m_bSoftLetterbox = true;
    g_Panel.m_fWideScreenFade = 1.0f;
    g_Panel.SetSubtitle("The first line", "the second line", "and the third");
    // No timer runs out while measured: every frame draws the same.
    g_Engine.m_fFrameTime = 0.0f;
    gfx::gl::TakeGlCallCounts();
    constexpr int kCounted = 20;
    for (int i = 0; i < kCounted; ++i)
        HudFrame();
    const uint64_t draws = DrawCalls(gfx::gl::TakeGlCallCounts());
    const bench::PerCall hud = bench::TimeIterations(state, HudFrame);
    WideScreen = false;
    gfx::gl::CountGlCalls(false);
    state.counters["hud_vs_frame"] = hud.seconds / frame;
    state.counters["hud_us"] = hud.seconds * 1.0e6;
    state.counters["frame_us"] = frame * 1.0e6;
    state.counters["draws"] = double(draws) / kCounted;
    state.counters["allocations"] = hud.allocations;
}
BENCHMARK(BM_PanelFrame)->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace panel_bench
