// The demo world started in this process on the program's own headless
// device, with the frames of the engine, the game and the frame driver on a
// stepped clock: the loading bar of each loading frame shown, read from the
// presented picture, grows with the world's meshes, the inertia tensors it samples
// and the level's first frames, nine steps at once at its frame 151; the
// screen's resources go at frame 201; every frame presented before the world
// is shown at level frame 205 is the loading screen, never the world half drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <vector>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "platform/gfx/Device.h"
#include "render/MeshMgr.h"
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
// The rows above the caption and the bar: the loading picture alone.
constexpr uint32_t kPictureRows = 300;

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
        g_Engine.StartWorld("*");
        DXUtilTimerSetClock(nullptr);
        g_MeshMgr.ReleaseAll();
        D3DMainFixture::TearDown();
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
        g_D3DMain.RenderFrame();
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
            std::equal(picture.begin(), picture.begin() + kPictureRows * kWidth, first.begin());
        if (!g_Engine.m_bWorldShown)
            EXPECT_TRUE(loadingPicture) << "level frame " << level;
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
    // The frame driver presents the loading screen in between, the bar as the
    // steps stand, until the bar goes at level frame 201.
    ASSERT_EQ(shown.size(), 200u);
    EXPECT_EQ(TensorFiles(), tensors) << "a tensor sampled after the first frame";
    // The meshes, the tensors and the game's world open.
    const double loaded = g_Console.MeshesLoaded() + double(tensors) + 7 + 8;
    for (size_t i = 0; i < shown.size(); ++i) {
        const Shown& s = shown[i];
        EXPECT_EQ(s.levelFrame, int(i + 1));
        // Each of the level's frames so far is one step more, and frame 151
        // nine more.
        const double level = s.levelFrame + (s.levelFrame >= 151 ? 9 : 0);
        EXPECT_NEAR(s.bar, (loaded + level) / total, 1.5 / kBarWidth) << "level frame " << s.levelFrame;
        if (i > 0) {
            EXPECT_GE(s.bar, shown[i - 1].bar) << "level frame " << s.levelFrame;
        }
    }
}

} // namespace

} // namespace loading_bar_run_test
