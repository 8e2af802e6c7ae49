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
// BM_MenuFrame: the pause menu over the demo world on the load page, nine
// rows of ten saves listed and the first one's thumbnail shown, the
// decoration's disc and texts turning: one CMenu::Update and one frame
// driven (the menu drawn in place of the game), against the demo world's
// frame by the full pipeline (BM_FullFrame's) measured in the same run:
// - "menu_vs_world": good at most 0.1;
// - "allocations": heap allocations per menu frame; good 0 (the list, the
//   selection and the thumbnail are made only when the page is built).
//   llvmpipe's draw module allocates its vertex shader's outputs in every
//   draw and every blit, so on it about one a draw remains; what else is
//   counted is the layer's uploads (ERect's SetRect and SetColor) and the
//   surface copies of ImageSurface::Draw.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/D3DMain.h"
#include "app/Mouse.h"
#include "bench/DemoWorldOnDevice.h"
#include "game/save/SaveMgr.h"
#include "game/ui/Menu.h"
#include "platform/image/Image.h"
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

class MenuWorld : public bench::DemoWorldOnDevice {
  public:
    MenuWorld() : DemoWorldOnDevice("menu frame bench", 640, 480) {
        UpdateObjects = false;
        UpdateBezier = false;
        DrawShadows = DrawAnimatedShadows = true;
        UsePS20 = false;
        Start();
    }
};

// Ten saves of the running world, each with a 640 x 480 thumbnail.
bool WriteSaves() {
    image::Image picture;
    picture.width = 640;
    picture.height = 480;
    picture.pixels.resize(size_t(picture.width) * picture.height);
    for (uint32_t i = 0; i < 10; ++i) {
        char name[16], title[32];
        std::snprintf(name, sizeof name, "bench%02u", i);
        std::snprintf(title, sizeof title, "Bench save %u", i);
        for (size_t p = 0; p < picture.pixels.size(); ++p)
            picture.pixels[p] = 0xFF000000 | uint32_t(p * 2654435761u + i) >> 8;
        if (!g_SaveMgr.Save(name, false, title) ||
            !image::SaveBmp(std::string("save\\") + name + ".bmp", picture))
            return false;
    }
    return true;
}

void BM_MenuFrame(benchmark::State& state) {
    MenuWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no demo world");
        return;
    }
    for (int i = 0; i < 260; ++i)
        MenuWorld::OverviewFrame();
    const double frame = bench::SecondsPerCall(30, MenuWorld::OverviewFrame);
    if (!WriteSaves()) {
        state.SkipWithError("the saves could not be written");
        return;
    }
    g_Menu.Open(false, CMenu::PAGE_LOAD);
    g_Engine.m_fFrameTime = 0.016f;
    // The decoration at rest, the page built and faded in; the cursor off
    // the list.
    g_Mouse.m_State.yaw = g_Mouse.m_State.pitch = 0.3;
    for (int i = 0; i < 200; ++i)
        MenuFrame();
    if (g_Menu.m_iPage != CMenu::PAGE_LOAD || g_Menu.m_dwRowsDrawn != CMenu::VISIBLE_ROWS ||
        !g_Menu.ThumbnailShown()) {
        g_Menu.Close();
        state.SkipWithError("the load page does not show nine rows and a thumbnail");
        return;
    }
    const bench::PerCall menu = bench::TimeIterations(state, MenuFrame);
    g_Menu.Close();
    state.counters["menu_vs_world"] = menu.seconds / frame;
    state.counters["menu_us"] = menu.seconds * 1.0e6;
    state.counters["world_us"] = frame * 1.0e6;
    state.counters["allocations"] = menu.allocations;
}
BENCHMARK(BM_MenuFrame)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace menu_bench
