// The yard's leaves: in this process on the real frame driver, they blow
// across the grass (their projected pixels move from frame to frame) and
// show where they are drawn; the real game binary on the yard measures the
// ground once and writes "worlds\yard.w.dst", and a second run reads it and
// leaves it untouched.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/VideoConfig.h"
#include "render/DustMgr.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/integration/GameProcess.h"
#include "tests/support/Restore.h"

namespace {

using math::Vec3;
namespace fs = std::filesystem;

class DustRun : public DeviceWorldRun {
  protected:
    // Over the lawn looking south, upwind: the leaves appear ahead over the
    // first rows of the grass and blow towards the eye.
    static constexpr Vec3 kEye{-300, 150, 1900};
    static constexpr Vec3 kAt{-300, 0, 700};

    void SetUp() override {
        DeviceWorldRun::SetUp();
        UpdateBezier = false;
        OptionMV22 = true;
    }
    static void StartYard() {
        SimpleRender = true; // the level start's frames, quickly
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\yard.w"));
        for (int i = 0; i < 400 && !g_Engine.m_bWorldShown; ++i)
            RunAt(kEye, kAt, 1);
        ASSERT_TRUE(g_Engine.m_bWorldShown);
        SimpleRender = false;
    }
    // Each slot's projected pixel, or (-1, -1) for a dead or unseen leaf.
    static std::vector<std::pair<int, int>> Projected() {
        std::vector<std::pair<int, int>> out;
        for (const DustMgr::Leaf& leaf : g_DustMgr.m_Leaves) {
            uint32_t x = 0, y = 0;
            if (leaf.bAlive && Project(leaf.vPosition, &x, &y))
                out.emplace_back(int(x), int(y));
            else
                out.emplace_back(-1, -1);
        }
        return out;
    }

    support::Restore<bool, bool> saved_{OptionMV22, SimpleRender};
};

TEST_F(DustRun, LeavesDriftAcrossTheGrassAndShowWhereTheyAreDrawn) {
    StartYard();
    ASSERT_TRUE(g_DustMgr.enabled) << "the yard's grass gives a grid";
    ASSERT_TRUE(g_DustMgr.m_pDustVB);
    ASSERT_NE(g_DustMgr.m_dwTextureId, 0u) << DustMgr::TEXTURE;
    RunAt(kEye, kAt, 10);
    EXPECT_GT(g_DustMgr.CountAlive(), 12);

    int seen = 0, moved = 0;
    for (int frame = 0; frame < 10; ++frame) {
        const auto before = Projected();
        RunAt(kEye, kAt, 1);
        const auto after = Projected();
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i].first < 0 || after[i].first < 0) continue;
            ++seen;
            moved += before[i] != after[i];
        }
    }
    ASSERT_GT(seen, 20) << "leaves in view over the frames";
    EXPECT_GT(moved, seen * 3 / 4) << "most leaves seen in two frames moved between them";

    // Each leaf in view above the ground shows in the picture: drawn with and
    // without the leaves, the pixel at its middle differs.
    SavePicture("ZT_DUST_PICTURE", "dust_yard");
    const Pair p = DrawnWithAndWithout(OptionMV22);
    int above = 0, shown = 0;
    for (const DustMgr::Leaf& leaf : g_DustMgr.m_Leaves) {
        uint32_t x = 0, y = 0;
        if (!leaf.bAlive || leaf.vPosition.y < 16.0f || !Project(leaf.vPosition, &x, &y)) continue;
        ++above;
        shown += p.with[y * kW + x] != p.without[y * kW + x];
    }
    ASSERT_GT(above, 0);
    EXPECT_GE(shown * 2, above) << "walls or the hut may hide a few";
}

// ---- The real program ------------------------------------------------------------------------

struct CacheState {
    bool exists = false;
    std::string bytes;
    fs::file_time_type written;
};

CacheState Cache(const fs::path& dir) {
    CacheState c;
    const fs::path file = dir / "worlds" / "yard.w.dst";
    std::error_code e;
    c.exists = fs::is_regular_file(file, e);
    if (c.exists) {
        c.bytes = gamerun::ReadFile(file);
        c.written = fs::last_write_time(file, e);
    }
    return c;
}

TEST(DustProgram, TheYardsGroundIsMeasuredOnceAndTheCacheLeftAsItIs) {
    const fs::path dir = gamerun::CopyDemoData("zt_dust_program_");
    ASSERT_FALSE(Cache(dir).exists) << "the demo data holds no cache";
    std::ofstream(dir / "zt.cfg") << "screenwidth 64\r\nscreenheight 48\r\nDebug 1\r\nBackupConsole 0\r\n"
                                     "runworld worlds\\yard.w\r\n";
    const auto log = [&] { return gamerun::ReadFile(dir / "!console.txt"); };
    // Runs the game until the yard is shown (its level start's frames run
    // after the world open that reads or measures the grid), then ends it.
    const fs::path times = dir / "start_times.txt";
    const auto run = [&](const char* what) {
        SCOPED_TRACE(what);
        fs::remove(dir / "!console.txt");
        fs::remove(times);
        pid_t pid =
            gamerun::StartGame(dir, {{"SDL_VIDEODRIVER", "offscreen"}, {"ZT_START_TIMES", times.string()}});
        EXPECT_TRUE(gamerun::WaitWhileRunning(
            pid, [&] { return gamerun::ReadFile(times).find("world_shown") != std::string::npos; }, 180, log))
            << log();
        if (pid > 0) {
            kill(pid, SIGTERM);
            EXPECT_EQ(gamerun::WaitExit(pid, 120), 0);
        }
    };
    run("first run");
    const CacheState first = Cache(dir);
    ASSERT_TRUE(first.exists) << log();
    // 6 x 6 cells of the 3072-unit grass: two counts and 36 points.
    EXPECT_EQ(first.bytes.size(), 8u + 12u * 36u);
    EXPECT_EQ(log().find("Nie moge otworzyc pliku do zapisu"), std::string::npos);

    run("second run");
    const CacheState second = Cache(dir);
    ASSERT_TRUE(second.exists);
    EXPECT_EQ(second.bytes, first.bytes);
    EXPECT_EQ(second.written, first.written);
    EXPECT_EQ(log().find("measured again"), std::string::npos) << log();
    fs::remove_all(dir);
}

} // namespace
