// The real game twice on one fresh copy of the demo data, on the yard: the
// first run builds the grass grid at the level start and writes it beside
// the world as "worlds\yard.w.grs"; the second reads it and leaves the file
// as it was, bytes and modification time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/integration/GameProcess.h"

namespace fs = std::filesystem;

namespace {

class GrassCacheRun : public gamerun::FreshDataRun<> {
  protected:
    GrassCacheRun() : FreshDataRun("zt_grass_cache_") {}
    void SetUp() override {
        FreshDataRun::SetUp();
        std::ofstream(dir_ / "zt.cfg")
            << "screenwidth 64\r\nscreenheight 48\r\nBackupConsole 0\r\nmucha 1\r\n"
               "runworld worlds\\yard.w\r\n";
    }
    // Runs the game until its world is shown (after the level start has set
    // up the grass), then ends it.
    void RunOnce() {
        const fs::path times = dir_ / "times.txt";
        fs::remove(times);
        pid_ =
            gamerun::StartGame(dir_, {{"SDL_VIDEODRIVER", "offscreen"}, {"ZT_START_TIMES", times.string()}});
        ASSERT_TRUE(gamerun::WaitWhileRunning(
            pid_, [&] { return gamerun::ReadFile(times).find("world_shown") != std::string::npos; }, 300,
            [&] { return gamerun::ReadFile(dir_ / "!console.txt"); }));
        kill(pid_, SIGTERM);
        EXPECT_EQ(gamerun::WaitExit(pid_, 120), 0);
        pid_ = -1;
    }
};

uint32_t U32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST_F(GrassCacheRun, TheFirstRunWritesTheGridAndTheSecondLeavesItUntouched) {
    const fs::path grs = dir_ / "worlds" / "yard.w.grs";
    ASSERT_FALSE(fs::exists(grs)) << "no grid is shipped";
    RunOnce();
    ASSERT_TRUE(fs::exists(grs));
    const std::string first = gamerun::ReadFile(grs);
    // The yard's box: 3072 x 3072 in cells of 64.
    ASSERT_EQ(first.size(), 36u + 48u * 48u * 540u);
    EXPECT_EQ(U32(first, 0), 17u);
    EXPECT_EQ(U32(first, 28), 48u);
    EXPECT_EQ(U32(first, 32), 48u);
    const fs::file_time_type written = fs::last_write_time(grs);

    RunOnce();
    EXPECT_EQ(gamerun::ReadFile(grs), first);
    EXPECT_EQ(fs::last_write_time(grs), written);
}

} // namespace
