// Runs the real game headless with "runworld worlds\test.w" in its zt.cfg:
// the demo world is loaded at start-up, frames run, and the shuttle rides
// its Bezier loop, setting and clearing its script variable at the nodes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/integration/GameProcess.h"

namespace fs = std::filesystem;

namespace {

class WorldRun : public gamerun::FreshDataRun<> {
  protected:
    WorldRun() : FreshDataRun("zt_world_run_") {}

    void Start(const std::string& config, gamerun::Environment env = {}) {
        std::ofstream(dir_ / "zt.cfg") << config;
        env.emplace_back("SDL_VIDEODRIVER", "offscreen");
        pid_ = gamerun::StartGame(dir_, env);
    }

    // Waits for a text to be in the log `times` times; false when the game
    // ended or time ran out.
    bool WaitForLog(const std::string& text, int seconds, size_t times = 1) {
        return gamerun::WaitWhileRunning(
            pid_, [&] { return gamerun::Count(Log(), text) >= times; }, seconds);
    }

    int Stop(int seconds) {
        kill(pid_, SIGTERM);
        const int code = gamerun::WaitExit(pid_, seconds);
        if (code >= 0) pid_ = -1;
        return code;
    }
};

// The log is all it reads: the simple pipeline draws its frames, on a clock
// that goes by frames, as fast as they are drawn.
TEST_F(WorldRun, TheConfiguredWorldStartsAndItsShuttleRidesItsPath) {
    Start("screenwidth 64\r\nscreenheight 48\r\nDebug 1\r\nBackupConsole 0\r\nmucha 1\r\nSimpleRender "
          "1\r\nrunworld worlds\\test.w\r\n",
          {{"ZT_FRAME_TIME", "0.05"}});
    ASSERT_TRUE(WaitForLog("StartWorld worlds\\test.w", 120)) << Log();
    // Reaching the far node of its loop sets the variable; coming round to
    // the start clears it again.
    ASSERT_TRUE(WaitForLog("zmienna shuttle_far_side set by shuttle", 120)) << Log();
    ASSERT_TRUE(WaitForLog("zmienna shuttle_far_side unset by shuttle", 120, 2)) << Log();
    EXPECT_EQ(Stop(120), 0);
    const std::string log = Log();
    const size_t asked = log.find("Starting world worlds\\test.w");
    const size_t started = log.find("StartWorld worlds\\test.w");
    ASSERT_NE(asked, std::string::npos);
    EXPECT_LT(asked, started);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // Arrival at the start node at load, the far node, the start again.
    const size_t first = log.find("zmienna shuttle_far_side unset by shuttle");
    const size_t far = log.find("zmienna shuttle_far_side set by shuttle");
    const size_t again = log.find("zmienna shuttle_far_side unset by shuttle", far);
    EXPECT_LT(started, first);
    EXPECT_LT(first, far);
    EXPECT_NE(again, std::string::npos);
    EXPECT_NE(log.find("Tovan engine out, good bye!"), std::string::npos);
}

TEST_F(WorldRun, WithTheStartMenuNoWorldIsRequested) {
    Start("screenwidth 64\r\nscreenheight 48\r\nDebug 4\r\nBackupConsole 0\r\nStartMenu 1\r\n"
          "mucha 1\r\nrunworld worlds\\test.w\r\n");
    ASSERT_TRUE(WaitForLog("*** Klatka: 20", 120)) << Log();
    EXPECT_EQ(Stop(120), 0);
    EXPECT_EQ(Log().find("StartWorld"), std::string::npos);
}

// The allocation tracker's count of a tag in the dump that begins at `at`.
int DumpedCount(const std::string& log, size_t at, const std::string& tag) {
    const size_t end = log.find("............", at + 1);
    const size_t line = log.find("\n" + tag + ": ", at);
    if (line == std::string::npos || line > end) return 0;
    return std::stoi(log.substr(line + tag.size() + 3));
}

// Run with allocation tracking on: the characters' counts are dumped in both
// worlds, so the first world's close must have given back every character.
TEST_F(WorldRun, AnActionsWorldChangeStartsTheNamedWorldOnce) {
    // A trigger zone where the player stands (flying: the world has no
    // floor) names the demo world.
    std::ofstream(dir_ / "worlds" / "exit.w")
        << "light\n\tname exit_zone\n\txpos 0\n\typos 32\n\tzpos 0\n\trange 96\n\tflags 0\n"
           "\taction_general_opt 1 1\n\taction_general_2 1 1\n\taction_console_print Leaving the exit world\n"
           "\taction_start_world worlds\\test.w\n";
    std::ofstream(dir_ / "dump.txt")
        << "1 console DropDebug 1\n1 world worlds\\test.w\n30 console DropDebug 1\n";
    // The log is all it reads: the simple pipeline, on a clock that goes by
    // frames, as fast as they are drawn.
    std::ofstream(dir_ / "zt.cfg")
        << "screenwidth 64\r\nscreenheight 48\r\nDebug 1\r\nBackupConsole 0\r\n"
           "mucha 1\r\nSystemDebug 1\r\nSimpleRender 1\r\nrunworld worlds\\exit.w\r\n";
    pid_ = gamerun::StartGame(dir_, {{"SDL_VIDEODRIVER", "offscreen"},
                                     {"ZT_INPUT_SCRIPT", (dir_ / "dump.txt").string()},
                                     {"ZT_FRAME_TIME", "0.05"}});
    ASSERT_TRUE(WaitForLog("StartWorld worlds\\test.w", 120)) << Log();
    // The new world runs from its own first frame: its door's trigger zone
    // fires once its level has started.
    ASSERT_TRUE(WaitForLog("Door trigger entered", 120)) << Log();
    ASSERT_TRUE(WaitForLog("*** Current memory allocations:", 120, 2)) << Log();
    EXPECT_EQ(Stop(120), 0);
    const std::string log = Log();
    const size_t first = log.find("*** Current memory allocations:");
    const size_t second = log.find("*** Current memory allocations:", first + 1);
    ASSERT_LT(first, log.find("StartWorld worlds\\test.w"));
    ASSERT_GT(second, log.find("StartWorld worlds\\test.w"));
    // Each world holds its own fake hero and, in the demo world, one
    // character for each respawner that has brought one; the descriptions'
    // phases live from start-up to shutdown.
    EXPECT_EQ(DumpedCount(log, first, "strpostac"), 1) << log.substr(first, 400);
    const int respawned = int(gamerun::Count(log.substr(0, second), "EngineObject.RespawnCharacter "));
    EXPECT_EQ(DumpedCount(log, second, "strpostac"), 1 + respawned) << log.substr(second, 400);
    EXPECT_GT(DumpedCount(log, first, "strFaza"), 0);
    EXPECT_EQ(DumpedCount(log, second, "strFaza"), DumpedCount(log, first, "strFaza"));
    EXPECT_EQ(DumpedCount(log, first, "postacdsc->faza"), 0);
    EXPECT_EQ(DumpedCount(log, second, "postacdsc->faza"), 0);
    // Closing the worlds and shutting down give back only what was taken.
    for (const char* tag : {"strpostac", "strFaza", "postacdsc->faza"})
        EXPECT_EQ(log.find(std::string("Remove ") + tag + " nie ma odpowiednika!"), std::string::npos) << tag;
    EXPECT_NE(log.find("Tovan engine out, good bye!"), std::string::npos);
    const char* order[] = {"StartWorld worlds\\exit.w",
                           "Leaving the exit world",
                           "Dodaje Engine.m_WorldToStart worlds\\test.w",
                           "Starting world worlds\\test.w",
                           "StartWorld worlds\\test.w",
                           "Door trigger entered"};
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        at = found + 1;
    }
    EXPECT_EQ(gamerun::Count(log, "StartWorld worlds\\test.w"), 1u);
    EXPECT_EQ(gamerun::Count(log, "Leaving the exit world"), 1u);
}

// The performance display prints its shares on the console every frame: the
// update and the render share the frame, the game and the engine the update,
// and the objects, the renderer, the movers and the rest the engine's update.
TEST_F(WorldRun, ThePerformanceDisplayShowsSharesThatAddUp) {
    Start("screenwidth 64\r\nscreenheight 48\r\nBackupConsole 0\r\nDebugPerformance 1\r\n"
          "mucha 1\r\nrunworld worlds\\test.w\r\n");
    ASSERT_TRUE(WaitForLog("Debug performance", 120, 40)) << Log();
    EXPECT_EQ(Stop(120), 0);
    const std::string log = Log();

    const char* labels[] = {"Update: ",       "  MainGame: ",  "  Engine: ", "    EngineObject: ",
                            "    Renderer: ", "    Movable: ", "    ----: ", "Render: "};
    size_t blocks = 0;
    for (size_t p = log.find("\nDebug performance\n"); p != std::string::npos;
         p = log.find("\nDebug performance\n", p + 1)) {
        size_t line = p + 19;
        double share[8] = {};
        bool whole = true;
        for (int i = 0; i < 8 && whole; ++i) {
            const size_t end = log.find('\n', line);
            const std::string text =
                log.substr(line, end == std::string::npos ? std::string::npos : end - line);
            whole = end != std::string::npos && text.rfind(labels[i], 0) == 0;
            if (whole) share[i] = std::stod(text.substr(std::string(labels[i]).size()));
            line = end + 1;
        }
        if (!whole) continue; // the last block, cut by the end of the run
        ++blocks;
        for (double s : share) {
            EXPECT_GE(s, -1e-3) << log.substr(p, line - p);
            EXPECT_LE(s, 100.0 + 1e-3) << log.substr(p, line - p);
        }
        EXPECT_NEAR(share[0] + share[7], 100.0, 1e-3);
        EXPECT_NEAR(share[1] + share[2], 100.0, 1e-3);
        EXPECT_NEAR(share[3] + share[4] + share[5] + share[6], 100.0, 1e-3);
    }
    EXPECT_GE(blocks, 39u);
    // Only the first frame, before anything was rendered, has no figures.
    EXPECT_LE(gamerun::Count(log, "Szczatkowe == 0"), 2u);
    EXPECT_EQ(gamerun::Count(log, "fTotal==0"), 0u);
}

} // namespace
