// The path graph in the real game: on a copy of the demo data without the
// arena's path file, the game says so at level frame 60, floods the arena's
// two paths from their generators and writes the file, which is the
// committed one but for its first line (the byte sum of the world file as
// it is now); at frame 201 the level's start action runs and the probe goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/integration/GameProcess.h"

namespace fs = std::filesystem;

namespace {

// The file's lines after the first, and the first.
std::string AfterFirstLine(const std::string& text) {
    const size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST(PathGenerationRun, WithoutItsPathFileTheArenaFloodsAndWritesTheCommittedGraph) {
    const gamerun::SharedRun run = gamerun::RunShared(
        "zt_paths_", "arena",
        [](const fs::path& dir) {
            fs::remove(dir / "worlds" / "arena.w.pth");
            // A small window and a fixed clock: the riding platform, which the
            // fill meets, stands where it stood when the file was made.
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 64\nscreenheight 48\nrunworld worlds\\arena.w\n";
            return gamerun::Environment{{"ZT_FRAME_TIME", "0.033"}};
        },
        [](const std::string& log) { return log.find("postac.x deleted!") != std::string::npos; }, 300);
    ASSERT_TRUE(run.reached) << run.Log();
    const std::string log = run.Log();
    const size_t none = log.find("Nie ma sciezek!");
    ASSERT_NE(none, std::string::npos);
    EXPECT_EQ(gamerun::Count(log, "Jeden wezel dodany"), 2u) << "one path from each generator";
    EXPECT_LT(none, log.find("Arena level start"));
    EXPECT_LT(log.find("Arena level start"), log.find("postac.x deleted!"));
    EXPECT_EQ(gamerun::Count(log, "postac.x deleted!"), 1u);

    const std::string written = run.Read("worlds/arena.w.pth");
    const std::string committed =
        gamerun::ReadFile(fs::path(ZT_SOURCE_DIR) / "data" / "worlds" / "arena.w.pth");
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(AfterFirstLine(written) == AfterFirstLine(committed))
        << "the arena's graph changed: run tools/gen_arena_pth.sh and commit data/worlds/arena.w.pth";
    uint32_t sum = 0;
    for (unsigned char c : run.Read("worlds/arena.w"))
        sum += c;
    EXPECT_EQ(FirstLine(written), std::to_string(int32_t(sum)));
    fs::remove_all(run.dir);
}

} // namespace
