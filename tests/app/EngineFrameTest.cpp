// The application core drives the engine and the game only through their
// hook tables: with recording tables in place of both, the device's life and
// one frame run without any engine, and the calls come in the order the
// frame needs (the game's work before the engine's camera, the engine's scene
// under the game's, the screenshot after the picture is presented).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/D3DMain.h"
#include "app/EngineFrame.h"
#include "app/Font.h"
#include "app/GameFrame.h"
#include "app/TTFont.h"
#include "tests/app/D3DMainFixture.h"

namespace {

struct EngineFrameScene {
    bool menuOpen = false;
    bool worldLoaded = false;
    bool screenshot = false;
    uint32_t background = 0;
    bool menuCovers = false;  // the open menu draws over every pixel
    bool worldHidden = false; // loaded, still under the loading screen
};

std::vector<std::string> g_EngineFrameCalls;
EngineFrameScene g_EngineFrameScene;

void Called(const std::string& call) {
    g_EngineFrameCalls.push_back(call);
}

engineframe::Hooks RecordingEngine() {
    engineframe::Hooks h;
    h.PrepareEffects = [] { Called("engine.PrepareEffects"); };
    h.Init = [](window::Window*) { Called("engine.Init"); };
    h.ResetCullMode = [] { Called("engine.ResetCullMode"); };
    h.SetFogColor = [](uint32_t color) { Called("engine.SetFogColor " + std::to_string(color)); };
    h.SetFogRange = [](float n, float f) {
        Called("engine.SetFogRange " + std::to_string(int(n)) + " " + std::to_string(int(f)));
    };
    h.EndWorld = [] { Called("engine.EndWorld"); };
    h.Release = [] { Called("engine.Release"); };
    h.PreRender = [](bool drawsWorld) {
        Called(drawsWorld ? "engine.PreRender" : "engine.PreRender hidden");
    };
    h.Render = [] { Called("engine.Render"); };
    h.SaveScreenshot = [] { Called("engine.SaveScreenshot"); };
    h.WorldLoaded = [] { return g_EngineFrameScene.worldLoaded; };
    h.WorldShown = [] { return g_EngineFrameScene.worldLoaded && !g_EngineFrameScene.worldHidden; };
    h.ScreenshotRequested = [] { return g_EngineFrameScene.screenshot; };
    h.BackgroundColor = [] { return g_EngineFrameScene.background; };
    return h;
}

gameframe::Hooks RecordingGame() {
    gameframe::Hooks h;
    h.PreRender = [] { Called("game.PreRender"); };
    h.Render = [] { Called("game.Render"); };
    h.Shutdown = [] { Called("game.Shutdown"); };
    h.MenuOpen = [] { return g_EngineFrameScene.menuOpen; };
    h.MenuCoversScreen = [] { return g_EngineFrameScene.menuCovers; };
    h.LevelFrame = [] { return int32_t(g_EngineFrameScene.worldHidden ? 150 : 0); };
    return h;
}

class EngineFrameTest : public D3DMainFixture {
  protected:
    void SetUp() override {
        D3DMainFixture::SetUp();
        savedEngine_ = engineframe::Installed();
        savedGame_ = gameframe::Installed();
        engineframe::Install(RecordingEngine());
        gameframe::Install(RecordingGame());
        g_EngineFrameCalls.clear();
        g_EngineFrameScene = {};
    }
    void TearDown() override {
        D3DMainFixture::TearDown(); // releases the device through the recording hooks
        // The logo built the fonts on this device; the engine's release,
        // recorded here, is what lets them go.
        g_Font.Release();
        g_TTFont.Release();
        engineframe::Install(savedEngine_);
        gameframe::Install(savedGame_);
    }

    engineframe::Hooks savedEngine_;
    gameframe::Hooks savedGame_;
};

using Calls = std::vector<std::string>;

TEST_F(EngineFrameTest, DeviceStartsTheEngineAndReleasesItAroundTheGame) {
    CreateAndStart();
    EXPECT_EQ(g_EngineFrameCalls, (Calls{"engine.PrepareEffects", "engine.Init", "engine.ResetCullMode",
                                         "engine.SetFogColor 0", "engine.SetFogRange 0 10000"}));
    g_EngineFrameCalls.clear();
    g_D3DMain.Release();
    EXPECT_EQ(g_EngineFrameCalls, (Calls{"engine.EndWorld", "game.Shutdown", "engine.Release"}));
}

TEST_F(EngineFrameTest, FrameRunsTheEngineAndTheGameInOrder) {
    struct Case {
        const char* name;
        EngineFrameScene scene;
        Calls calls;
        uint32_t cleared;
    } cases[] = {
        {"world",
         {false, true, false, 0xFF336699},
         {"game.PreRender", "engine.PreRender", "engine.Render", "game.Render"},
         0xFF336699},
        // Only the loading screen shows: the renderer draws nothing for it.
        {"world under the loading screen",
         {false, true, false, 0xFF336699, false, true},
         {"game.PreRender", "engine.PreRender hidden", "game.Render"},
         0xFF000000},
        {"no world yet",
         {false, false, false, 0xFF336699},
         {"game.PreRender", "engine.PreRender"},
         0xFF000000},
        {"menu without a world",
         {true, false, false, 0xFF336699},
         {"engine.Render", "game.Render"},
         0xFF000000},
        // Nothing of the world would be seen under it.
        {"menu over the world, covering the screen",
         {true, true, false, 0xFF336699, true},
         {"game.Render"},
         0xFF336699},
        {"menu over the world, some of it bare",
         {true, true, false, 0xFF336699, false},
         {"engine.Render", "game.Render"},
         0xFF336699},
        {"screenshot asked",
         {false, true, true, 0xFF102030},
         {"game.PreRender", "engine.PreRender", "engine.Render", "game.Render", "engine.SaveScreenshot"},
         0xFF102030},
    };
    CreateAndStart();
    for (const Case& c : cases) {
        g_EngineFrameScene = c.scene;
        g_EngineFrameCalls.clear();
        g_D3DMain.RenderFrame();
        EXPECT_EQ(g_EngineFrameCalls, c.calls) << c.name;
        EXPECT_EQ(ReadBack()[kW * kH - 1], c.cleared) << c.name;
    }
}

} // namespace
