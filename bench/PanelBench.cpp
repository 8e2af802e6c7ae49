// The HUD frame on level_01 past frame 300 with three subtitle lines, ten
// speech bubbles and both letterboxes raised: one CPanel::Update and one
// CPanel::Render inside a scene, reported against one whole frame of the
// same world with the HUD off ("mucha 1"), measured in the same run:
// - "hud_vs_frame": the HUD's update and drawing over that frame; good
//   below 0.05;
// - "draws": GL draw calls per HUD frame;
// - "allocations": heap allocations per HUD frame; good 0 (llvmpipe
//   allocates inside the device: counted too).
// BM_PanelElementsFrame: the same world frame with every element of the HUD
// on (a weapon with the weapon list full, the minimap with 64 shot markers,
// the waypoint, ammunition, the countdown, three subtitle lines, ten
// bubbles, the objectives list and the typed caption) against that frame
// with the HUD off:
// - "with_hud_vs_without": good below 1.15;
// - "hud_draws", "hud_binds": GL draw calls and texture binds the HUD adds
//   to a frame;
// - "hud_allocations": heap allocations of one HUD update and drawing; good 0.
#include <benchmark/benchmark.h>

#include <cstring>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Options.h"
#include "bench/DemoWorldOnDevice.h"
#include "game/story/Objective.h"
#include "game/ui/Panel.h"
#include "platform/gfx/gl/GlCallCounter.h"
#include "world/Engine.h"
#include "world/EngineObject.h"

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

uint64_t Calls(const gfx::gl::GlCallCounts& counts, const char* prefix) {
    uint64_t calls = 0;
    for (const gfx::gl::GlCallCount& c : counts.byName)
        if (std::strncmp(c.name, prefix, std::strlen(prefix)) == 0) calls += c.calls;
    return calls;
}

uint64_t DrawCalls(const gfx::gl::GlCallCounts& counts) {
    return Calls(counts, "glDraw");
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

// Every element of the HUD on; what runs out with time is set again before
// each frame (nothing of it allocates).
void KeepEveryElementOn() {
    for (uint32_t i = 0; i < CPanel::NUM_SHOT_MARKERS; ++i)
        g_Panel.AddShotMarker({float(i) * 40.0f - 1280.0f, 0.0f, 900.0f});
    if (!g_Panel.m_szTypedCaption[0]) g_Panel.SetTypedCaption("Brakmoor island, the yard by the shore");
    if (!g_Panel.m_szSubtitle[0][0])
        g_Panel.SetSubtitle("The first line", "the second line", "and the third");
    g_Player.m_bCountdown = true;
    g_Player.m_fCountdownTime = 70.0f;
}

void HudOnFrame() {
    KeepEveryElementOn();
    LevelWorld::OverviewFrame();
}

void BM_PanelElementsFrame(benchmark::State& state) {
    LevelWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no level_01");
        return;
    }
    for (const char* weapon : {"Glock", "MP", "Shotgun", "rlauncher", "Sniper", "GLauncher"})
        g_ItemMgr.GiveItem(weapon, 30);
    for (int i = 0; i < 300; ++i)
        LevelWorld::OverviewFrame();
    if (!g_WeaponMgr.m_pCurrentWeapon) g_WeaponMgr.m_pCurrentWeapon = g_WeaponMgr.m_pCarried[0];
    g_EngineObject.SetDirectionPointer("gate");
    g_Objective.AddText("L1O1");
    g_Objective.m_bListShown = true;
    static strpostac speakers[CPanel::NUM_BUBBLES] = {};
    for (strpostac& s : speakers)
        g_Panel.SetSpeechBubble(&s, "A line long enough to wrap over two of the bubble's lines.");
    g_Player.m_hCountdownObject = g_Engine.FindObjectByName("level_01_countdown_over");

    mucha = true;
    gfx::gl::TakeGlCallCounts();
    constexpr int kCounted = 20;
    for (int i = 0; i < kCounted; ++i)
        HudOnFrame();
    const gfx::gl::GlCallCounts off = gfx::gl::TakeGlCallCounts();
    const double without = bench::SecondsPerCall(30, HudOnFrame);
    mucha = false;
    gfx::gl::TakeGlCallCounts();
    for (int i = 0; i < kCounted; ++i)
        HudOnFrame();
    const gfx::gl::GlCallCounts on = gfx::gl::TakeGlCallCounts();
    uint64_t hudAllocations = 0;
    for (int i = 0; i < kCounted; ++i) {
        KeepEveryElementOn();
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        HudFrame();
        hudAllocations += g_Allocations.load(std::memory_order_relaxed) - before;
    }
    const bench::PerCall with = bench::TimeIterations(state, HudOnFrame);
    gfx::gl::CountGlCalls(false);
    g_Player.m_bCountdown = false;
    state.counters["with_hud_vs_without"] = with.seconds / without;
    state.counters["with_hud_us"] = with.seconds * 1.0e6;
    state.counters["without_us"] = without * 1.0e6;
    state.counters["hud_draws"] = (double(DrawCalls(on)) - double(DrawCalls(off))) / kCounted;
    state.counters["hud_binds"] =
        (double(Calls(on, "glBindTexture")) - double(Calls(off, "glBindTexture"))) / kCounted;
    state.counters["hud_allocations"] = double(hudAllocations) / kCounted;
}
BENCHMARK(BM_PanelElementsFrame)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace panel_bench
