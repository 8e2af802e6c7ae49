// The menu's frame on the program's device headless at 640 x 480, without a
// world: one CMenu::Update and one drawn frame with the menu open (the frame
// driver draws the menu in place of the game), on the main page and on the
// key page (sixteen rows of key names), against an empty frame of the same
// size (the same frame driver, the menu closed, nothing loaded) measured in
// the same run:
// - "menu_vs_empty": the menu frame over the empty one (the background
//   picture's copy, the entries' text and the cursor over a cleared
//   screen; the key page draws 48 texts more);
// - "allocations": heap allocations per menu frame; good 0 (the page's
//   entries are made only when the page changes).
#include <benchmark/benchmark.h>

#include "app/D3DMain.h"
#include "app/Mouse.h"
#include "bench/DemoWorldOnDevice.h"
#include "game/ui/Menu.h"
#include "tests/support/EngineStart.h"
#include "world/Engine.h"

namespace menu_bench {

namespace {

void EmptyFrame() {
    g_D3DMain.RenderFrame();
}

void MenuFrame() {
    g_Menu.Update();
    g_D3DMain.RenderFrame();
}

void MenuPage(benchmark::State& state, int32_t page) {
    support::DataCopy data("menu bench");
    support::EngineOnDevice engine("menu bench", 640, 480);
    if (!engine.Started()) {
        state.SkipWithError(engine.Error().c_str());
        return;
    }
    g_Engine.m_fFrameTime = 0.016f;
    for (int i = 0; i < 10; ++i)
        EmptyFrame();
    const double empty = bench::SecondsPerCall(60, EmptyFrame);

    g_Menu.Open(true, page);
    // The cursor over the page's middle; the page built and faded in.
    g_Mouse.m_State.yaw = g_Mouse.m_State.pitch = 1.5;
    for (int i = 0; i < 60; ++i)
        MenuFrame();
    const bench::PerCall menu = bench::TimeIterations(state, MenuFrame);
    g_Menu.Close();
    state.counters["menu_vs_empty"] = menu.seconds / empty;
    state.counters["menu_us"] = menu.seconds * 1.0e6;
    state.counters["empty_us"] = empty * 1.0e6;
    state.counters["allocations"] = menu.allocations;
}

void BM_MenuMainPage(benchmark::State& state) {
    MenuPage(state, CMenu::PAGE_MAIN);
}
BENCHMARK(BM_MenuMainPage)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_MenuKeyPage(benchmark::State& state) {
    MenuPage(state, CMenu::PAGE_KEYS);
}
BENCHMARK(BM_MenuKeyPage)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace menu_bench
