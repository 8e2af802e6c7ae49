// The demo world started in this process on the program's own headless
// device, with the frames of the engine, the game and the frame driver on a
// stepped clock: the loading bar of each loading frame shown, read from the
// presented picture, grows with the world's meshes, the inertia tensors it samples
// and the level's first frames, nine steps at once at its frame 151; the
// screen's resources go at frame 201; every frame presented before the world
// is shown at level frame 205 is the loading screen, never the world half drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/scripts/GameAI.h"
#include "game/story/LoadScreen.h"
#include "platform/gfx/Device.h"
#include "render/MeshMgr.h"
#include "sound/MusicDirector.h"
#include "tests/app/D3DMainFixture.h"
#include "tests/integration/StepClock.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"

namespace loading_bar_run_test {

namespace {

// A 512 x 384 screen: the bar runs from x 40 for 150 pixels, rows 364..367,
// inside an outline in its colour (columns 39 and 191, rows 363 and 370).
constexpr uint32_t kWidth = 512, kHeight = 384;
constexpr int kBarLeft = 40, kBarWidth = 150, kBarRow = 366;
constexpr uint32_t kBarColour = 0xFFA6A392;
// The rows between the briefing's lines and the caption, the bar and the
// start prompt: the loading picture alone.
constexpr uint32_t kBriefingRows = 64, kPictureRows = 300;

class LoadingBarRun : public D3DMainFixture {
  protected:
    void SetUp() override {
        D3DMainFixture::SetUp();
        std::filesystem::copy(std::filesystem::path(ZT_SOURCE_DIR) / "data", root_,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        screenwidth = kWidth;
        screenheight = kHeight;
        g_f2DScaleX = float(kWidth) / 1024.0f;
        g_f2DScaleY = float(kHeight) / 768.0f;
        CreateAndStart();
        stepclock::Install();
        g_Engine.m_fLastTime = DXUtilTimer(TIMER_GETABSOLUTETIME);
        g_MainGame.m_bGameStarted = true;
    }
    void TearDown() override {
        g_MainGame.m_bGameStarted = false;
        g_LoadScreen.m_bWaitKept = false;
        g_Engine.StartWorld("*");
        DXUtilTimerSetClock(nullptr);
        g_MeshMgr.ReleaseAll();
        D3DMainFixture::TearDown();
    }

    // The main loop's drawing: the frame driver's frame, then the loading
    // screen's own while it is up.
    static void MainLoopDraw() {
        g_D3DMain.RenderFrame();
        if (g_LoadScreen.IsActive()) g_LoadScreen.Render();
    }

    // The bar's filled share in the picture last drawn (the back buffer
    // keeps it after it was presented); -1 when it is no loading frame (no
    // outline around the bar).
    static double ShownBar() {
        static std::vector<uint32_t> px(size_t(kWidth) * kHeight);
        if (g_pD3DInterface->ReadPixels(g_pBackBufferSurface, px.data(), kWidth) != gfx::Result::Ok)
            return -1;
        const uint32_t w = kWidth;
        auto at = [&](int x, int y) { return px[size_t(y) * w + size_t(x)]; };
        if (at(kBarLeft - 1, kBarRow) != kBarColour || at(kBarLeft + kBarWidth + 1, kBarRow) != kBarColour ||
            at(100, kBarRow - 3) != kBarColour)
            return -1;
        int filled = 0;
        for (int x = kBarLeft; x < kBarLeft + kBarWidth; ++x) {
            const uint32_t p = at(x, kBarRow);
            if (((p >> 16) & 0xFF) > 110 && ((p >> 16) & 0xFF) >= (p & 0xFF) + 10) ++filled;
        }
        return double(filled) / kBarWidth;
    }

    // The picture last presented (the back buffer keeps it).
    static std::vector<uint32_t> Picture() {
        std::vector<uint32_t> px(size_t(kWidth) * kHeight);
        EXPECT_EQ(g_pD3DInterface->ReadPixels(g_pBackBufferSurface, px.data(), kWidth), gfx::Result::Ok);
        return px;
    }

    support::Restore<float, float> savedScale_{g_f2DScaleX, g_f2DScaleY};
};

TEST_F(LoadingBarRun, TheBarGrowsWithTheWorldsMeshesAndTheLevelsFirstFrames) {
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
    // The world start drew the first loading frame, before any mesh.
    EXPECT_NEAR(ShownBar(), 0.0, 1.0 / kBarWidth);
    const std::vector<uint32_t> first = Picture();
    const uint32_t meshes = g_Console.NumMeshes();
    ASSERT_GT(meshes, 20u);
    // Every mesh of the world file was a step.
    EXPECT_GE(g_Console.MeshesLoaded(), meshes);
    const double total = g_Console.TotalSteps();
    // The demo data holds no inertia tensors: the bodies made in the level's
    // first frame sample one for each mesh they use, a step each.
    const auto TensorFiles = [this] {
        const std::filesystem::path folder = root_ / "!opt" / "rigid_body_physics_parameters";
        if (!std::filesystem::is_directory(folder)) return std::ptrdiff_t(0);
        return std::distance(std::filesystem::directory_iterator(folder),
                             std::filesystem::directory_iterator());
    };
    std::ptrdiff_t tensors = -1;

    struct Shown {
        int levelFrame;
        double bar;
    };
    std::vector<Shown> shown;
    std::vector<int> drawn; // level frames whose loading draw made a frame of its own
    uint32_t animation = g_Console.AnimationFrame();
    int worldShownAt = -1;
    for (int i = 0; i < 240; ++i) {
        stepclock::StepFrame();
        ASSERT_TRUE(g_Engine.EngineFrameTiming());
        ASSERT_TRUE(g_Engine.EngineFrame());
        g_MainGame.Update();
        MainLoopDraw();
        if (i == 0) {
            tensors = TensorFiles();
            EXPECT_GT(tensors, 0);
        }
        if (g_Console.AnimationFrame() != animation) {
            animation = g_Console.AnimationFrame();
            drawn.push_back(g_MainGame.m_iLevelFrame);
        }
        const int level = g_MainGame.m_iLevelFrame;
        const double bar = ShownBar();
        if (bar >= 0) shown.push_back({level, bar});
        EXPECT_EQ(g_Console.LoadingShown(), level < 201) << level;
        // Until the world is shown every presented frame is the loading
        // screen: above the bar the loading picture as first drawn, never
        // the world's first frames (no sky yet, no post-processing).
        const std::vector<uint32_t> picture = Picture();
        const bool loadingPicture =
            std::equal(picture.begin() + kBriefingRows * kWidth, picture.begin() + kPictureRows * kWidth,
                       first.begin() + kBriefingRows * kWidth);
        // Once the loading screen has ended (and released the picture) the
        // frames stay black until the world is shown.
        const bool black =
            std::all_of(picture.begin() + kBriefingRows * kWidth, picture.begin() + kPictureRows * kWidth,
                        [](uint32_t p) { return (p & 0xFFFFFF) == 0; });
        if (!g_Engine.m_bWorldShown)
            EXPECT_TRUE(g_LoadScreen.IsActive() || level < 200 ? loadingPicture : black)
                << "level frame " << level;
        else if (worldShownAt < 0)
            worldShownAt = level;
    }
    EXPECT_EQ(worldShownAt, 205);
    // The loading draw makes its own frames at most twice a second (every
    // 16 frames of 1/30 s) up to level frame 199: at level frames 16, 32 ..
    // 192.
    ASSERT_EQ(drawn.size(), 12u);
    for (size_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(drawn[i], 16 * int(i + 1));
    // The loading screen is presented in between, the bar as the steps
    // stand, until the bar goes at level frame 201; at 199 the start prompt
    // stands in its place, and at 200 (the screen ended, nobody waited
    // for) the frame driver shows the bar once more.
    ASSERT_EQ(shown.size(), 199u);
    EXPECT_EQ(TensorFiles(), tensors) << "a tensor sampled after the first frame";
    // The meshes, the tensors and the game's world open.
    const double loaded = g_Console.MeshesLoaded() + double(tensors) + 7 + 8;
    for (size_t i = 0; i < shown.size(); ++i) {
        const Shown& s = shown[i];
        EXPECT_EQ(s.levelFrame, int(i < 198 ? i + 1 : i + 2));
        // Each of the level's frames so far is one step more, and frame 151
        // nine more.
        const double level = s.levelFrame + (s.levelFrame >= 151 ? 9 : 0);
        EXPECT_NEAR(s.bar, (loaded + level) / total, 1.5 / kBarWidth) << "level frame " << s.levelFrame;
        if (i > 0) {
            EXPECT_GE(s.bar, shown[i - 1].bar) << "level frame " << s.levelFrame;
        }
    }
}

// The level's picture with ">Cache" and the bar while the level is
// prepared; from level frame 199 the start prompt's bar lights the picture
// beneath it (additive) under its green text, and with the wait kept the
// level stands at frame 200 until a key is released.
TEST_F(LoadingBarRun, TheStartPromptWaitsOverTheLevelsPictureForARelease) {
    // Not by the environment: the engine's threads read it meanwhile.
    g_LoadScreen.m_bWaitKept = true;
    // The demo's level scripts (the level's picture) and text table (the
    // prompt's texts), as the program's start-up reads them; dropped again
    // after the test.
    struct ScriptsKept {
        std::filesystem::path root;
        ~ScriptsKept() {
            std::filesystem::remove_all(root / "scripts" / "ai");
            std::filesystem::remove(root / "scripts" / "text_keys.txt");
            g_GameAI.ReloadScripts();
            g_TextMgr.Load();
        }
    } scripts{root_};
    g_GameAI.ReloadScripts();
    g_TextMgr.Load();
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\level_02.w"));
    // The probe square of level_02's picture (800 x 512 shown at 600 x 384,
    // 44 pixels cropped on each side) and two points of its dark strip inside
    // the prompt's bar (146..366 x 354..369) beside the text.
    const auto At = [](const std::vector<uint32_t>& px, int x, int y) {
        return px[size_t(y) * kWidth + size_t(x)];
    };
    const auto Channel = [](uint32_t p, int shift) { return int((p >> shift) & 0xFF); };
    const int strip[2][2] = {{184, 358}, {325, 358}};
    std::vector<uint32_t> before, prompt;
    int endedOn = -1, startedOn = -1;
    for (int i = 0; i < 260; ++i) {
        stepclock::StepFrame();
        // A key pressed at frame 230 and released three frames later.
        g_CommandMgr.m_KeyStates[57] = i >= 230 && i < 233 ? 0x80 : 0;
        ASSERT_TRUE(g_Engine.EngineFrameTiming());
        ASSERT_TRUE(g_Engine.EngineFrame());
        const bool active = g_LoadScreen.IsActive();
        g_MainGame.Update();
        MainLoopDraw();
        const int level = g_MainGame.m_iLevelFrame;
        if (active && !g_LoadScreen.IsActive()) endedOn = i;
        if (level == 201 && startedOn < 0) startedOn = i;
        if (g_LoadScreen.IsActive()) {
            EXPECT_LE(level, 200) << i;
        }
        if (level == 190) {
            before = Picture();
            EXPECT_GE(ShownBar(), 0.0) << "no bar before frame 199";
            // ">Cache" over the picture's dark foot, left of the bar.
            int caption = 0;
            for (int y = 349; y < 359; ++y)
                for (int x = 40; x < 160; ++x)
                    caption += Channel(At(before, x, y), 16) > 150 && Channel(At(before, x, y), 8) > 150;
            EXPECT_GT(caption, 10);
        }
        if (level == 200 && prompt.empty()) prompt = Picture();
    }
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(prompt.empty());
    // The level's own picture: its probe square's green.
    const uint32_t probe = At(before, 256, 128);
    EXPECT_NEAR(Channel(probe, 16), 40, 8);
    EXPECT_NEAR(Channel(probe, 8), 160, 8);
    EXPECT_NEAR(Channel(probe, 0), 70, 8);
    for (const auto& p : strip) {
        const uint32_t under = At(before, p[0], p[1]), lit = At(prompt, p[0], p[1]);
        for (int shift : {16, 8, 0})
            EXPECT_GT(Channel(lit, shift), Channel(under, shift) + 30) << p[0] << "," << p[1];
    }
    int green = 0;
    for (int y = 355; y < 368; ++y)
        for (int x = 200; x < 312; ++x) {
            const uint32_t q = At(prompt, x, y);
            green += Channel(q, 8) > 150 && Channel(q, 8) > Channel(q, 16) + 60;
        }
    EXPECT_GT(green, 10);
    // The release ends the screen; the level starts on the next frame.
    EXPECT_EQ(endedOn, 233);
    EXPECT_EQ(startedOn, 234);
}

// A world whose load fails takes its screen down with it: nothing else would
// end it (its update waits for the load to finish), so the loading loop
// would play on and the level start would stand at frame 200 for good.
TEST_F(LoadingBarRun, AWorldThatFailsToLoadLeavesNoScreenWaiting) {
    EXPECT_FALSE(g_Engine.StartWorld("worlds\\missing.w"));
    EXPECT_FALSE(g_LoadScreen.IsActive());
    EXPECT_STREQ(g_MusicDirector.m_szCurrentFile, "");
    // Up to the level start's frame 201 (with no world the menu would open
    // at 202).
    for (int i = 0; i < 205 && g_MainGame.m_iLevelFrame <= CMainGame::LOADING_HOLD_FRAME; ++i) {
        stepclock::StepFrame();
        ASSERT_TRUE(g_Engine.EngineFrameTiming());
        ASSERT_TRUE(g_Engine.EngineFrame());
        g_MainGame.Update();
        MainLoopDraw();
    }
    EXPECT_EQ(g_MainGame.m_iLevelFrame, CMainGame::LEVEL_START_FRAME);
}

} // namespace

} // namespace loading_bar_run_test
