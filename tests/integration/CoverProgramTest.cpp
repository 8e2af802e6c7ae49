// The real game headless on the arena with a script, watching the first
// cover bot (tools/gen_arena.py's cover area) at work: the other armed bots
// are taken out; the player, flying and unhurt, stands 546 south of the
// bot's end of its marker, in its view. The bot, respawned beside its
// marker, takes cover there at once and, seeing him, throws its grenade,
// which goes off on its fuse within the watch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/integration/GameProcess.h"

namespace {

namespace fs = std::filesystem;

// At 30 frames a second (movement input counts from the level's 220th
// frame): the other armed bots out, then the watch from the view's place for
// eight seconds (the throw needs the bot to have seen him within 1.2 s;
// the grenade leaves the hand about 1.6 s into the throw and goes off 3.5 s
// later).
constexpr const char* kScript = "221 console Action arena_cast_bot_out\n"
                                "221 console Action arena_blast_bot_out\n"
                                "221 console Action arena_cover_bot_b_out\n"
                                "222 console God 1\n"
                                "222 console mucha 1\n"
                                "223 console Teleport arena_cover_view\n"
                                "226 console Cover_watch\n"
                                "466 console Cover_end\n";

const gamerun::SharedRun& WatchTheCover() {
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_cover_", "program",
        [](const fs::path& dir) {
            std::ofstream(dir / "zt.cfg", std::ios::app) << "screenwidth 320\nscreenheight 240\nDebug 1\n";
            std::ofstream(dir / "play.txt") << kScript;
            return gamerun::Environment{{"ZT_FRAME_TIME", "0.033333"},
                                        {"ZT_INPUT_SCRIPT", (dir / "play.txt").string()}};
        },
        [](const std::string& log) { return log.find("Cover_end\n") != std::string::npos; }, 600);
    return run;
}

class CoverProgram : public ::testing::Test {
  protected:
    static void TearDownTestSuite() { fs::remove_all(WatchTheCover().dir); }
};
GAMERUN_SHARED_SUITE(CoverProgram);

TEST_F(CoverProgram, TheRespawnedBotTakesCoverAtItsMarker) {
    const gamerun::SharedRun& run = WatchTheCover();
    ASSERT_TRUE(run.reached) << run.Log();
    const std::string log = run.Log();
    const size_t glued = log.find("Przyklejam zrespawnowany arena_cover_bot_a do sticka arena_cover_stick_a");
    ASSERT_NE(glued, std::string::npos) << log;
    EXPECT_NE(log.find("arena_cover_bot_a - PostacMgr.SetFaza(_Stick)", glued), std::string::npos);
    EXPECT_EQ(log.find("arena_cover_bot_a - odklejam"), std::string::npos) << "it stays in cover";
}

// The grenade, a nameless object of the bot's, dies on its fuse: the blast.
TEST_F(CoverProgram, SeeingThePlayerItThrowsAGrenadeThatGoesOffOnItsFuse) {
    const gamerun::SharedRun& run = WatchTheCover();
    ASSERT_TRUE(run.reached) << run.Log();
    const std::string log = run.Log();
    const size_t watch = log.find("Cover_watch\n"), end = log.find("Cover_end\n");
    ASSERT_LT(watch, end);
    EXPECT_EQ(log.find("EEngineObject::HandleDeath \n"), log.find("EEngineObject::HandleDeath \n", watch))
        << "nothing went off before the watch";
    EXPECT_LT(log.find("EEngineObject::HandleDeath \n", watch), end) << log;
}

} // namespace
