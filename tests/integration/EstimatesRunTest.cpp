// The cast's route estimates in the running arena, in this process: the
// guard's patrol phases plan routes to the marks "wp_a" and "wp_b", the
// bot's "estimate" phase plans one toward the player that stops 120, 216 or
// 312 short of him, and its cover phase ends at a node hidden from him. Then
// the real program, headless on a script, where the console's "Action" puts
// the guard and the bot into those phases and the log shows the estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "platform/os/Os.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/InProcessWorld.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace {

class EstimatesRun : public InProcessWorld {
  protected:
    void SetUp() override {
        InProcessWorld::SetUp();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
        RunFrames(225);
        ASSERT_NE(g_Player.m_hObject, nullptr);
    }
    static float Horizontal(const math::Vec3& a, const math::Vec3& b) {
        return std::hypot(a.x - b.x, a.z - b.z);
    }
};

TEST_F(EstimatesRun, TheGuardsPatrolPhasesPlanRoutesToTheirMarks) {
    strpostac* guard = g_PostacMgr.FindByName("arena_cast_guard", true);
    ASSERT_NE(guard, nullptr);
    Debug = 2;
    for (const char* phase : {"patrol_a", "patrol_b"}) {
        SCOPED_TRACE(phase);
        const char* mark = phase[7] == 'a' ? "wp_a" : "wp_b";
        const ObjectRecord* h = g_Engine.FindObjectByName(mark);
        ASSERT_NE(h, nullptr) << "the arena has the mark";
        g_PostacMgr.SetFaza(guard, phase);
        ASSERT_STREQ(guard->pFaza->name, phase);
        EXPECT_EQ(guard->vGoalPosition, h->vPosition);
        EXPECT_EQ(guard->pGoalPlace, CPathMgr::NearestPlaceInPath(guard->pPath, h->vPosition));
        EXPECT_GE(guard->dwNumPathPlaces, 2u);
        EXPECT_EQ(guard->bWalkingPath, 1);
        EXPECT_NE(Log().find(std::string("Estimate do mesha ") + mark), std::string::npos);
    }
}

TEST_F(EstimatesRun, TheBotsEstimateStopsShortOfThePlayerOnTheWayToHim) {
    strpostac* bot = g_PostacMgr.FindByName("arena_cast_bot", true);
    ASSERT_NE(bot, nullptr);
    g_Player.m_vPosition = {100, 37, -500};
    bool seen[3] = {};
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        os::Srand(seed);
        g_PostacMgr.SetFaza(bot, "estimate");
        ASSERT_STREQ(bot->pFaza->name, "estimate");
        const float shortBy = Horizontal(bot->vGoalPosition, g_Player.m_vPosition);
        int which = -1;
        for (int k = 0; k < 3; ++k)
            if (std::fabs(shortBy - (120.0f + 96.0f * float(k))) < 1.0f) which = k;
        ASSERT_GE(which, 0) << "short by " << shortBy << ", seed " << seed;
        seen[which] = true;
        // On the straight line from the bot to him.
        const math::Vec3 to = g_Player.m_vPosition - bot->vPosition;
        const math::Vec3 goal = bot->vGoalPosition - bot->vPosition;
        EXPECT_NEAR(to.x * goal.z - to.z * goal.x, 0.0f, 1.0f * std::hypot(to.x, to.z));
        EXPECT_EQ(bot->pGoalPlace, CPathMgr::NearestPlaceInPath(bot->pPath, bot->vGoalPosition));
        EXPECT_EQ(bot->bHeadingForPlayer, 1);
        EXPECT_EQ(bot->bWalkingPath, 1);
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]) << "each of the three distances drawn";
}

TEST_F(EstimatesRun, TheBotsCoverPhaseEndsAtANodeHiddenFromThePlayer) {
    strpostac* bot = g_PostacMgr.FindByName("arena_cast_bot", true);
    ASSERT_NE(bot, nullptr);
    g_Player.m_vPosition = {100, 37, -500};
    bot->fBotTimer = 10; // long enough standing for a bot phase to be taken
    g_PostacMgr.SetFaza(bot, "bot_chowa_sie");
    ASSERT_STREQ(bot->pFaza->name, "bot_chowa_sie");
    ASSERT_NE(bot->pGoalPlace, nullptr);
    const math::Vec3 raised = bot->pGoalPlace->vRealPosition + math::Vec3{0, 96, 0};
    EXPECT_TRUE(g_PostacMgr.SegmentTestToObject(bot, raised, g_Player.m_hObject, g_Player.m_vPosition));
    EXPECT_EQ(bot->bWalkingPath, 1);
}

// ---- The real program ---------------------------------------------------------------------

TEST(EstimatesProgram, TheGuardsPatrolAndTheBotsChaseLaunchTheirEstimates) {
    namespace fs = std::filesystem;
    const gamerun::SharedRun run = gamerun::RunShared(
        "zt_estimates_", "arena",
        [](const fs::path& dir) {
            std::ofstream(dir / "zt.cfg", std::ios::app) << "screenwidth 320\nscreenheight 240\n";
            std::ofstream(dir / "play.txt") << "300 console Debug 2\n"
                                               "310 console Action arena_guard_patrol\n"
                                               "330 console Action arena_bot_chase\n";
            return gamerun::Environment{{"ZT_FRAME_TIME", "0.033"},
                                        {"ZT_INPUT_SCRIPT", (dir / "play.txt").string()}};
        },
        [](const std::string& log) {
            return log.find("Wychodze z LaunchEstimated arena_cast_bot") != std::string::npos;
        },
        300);
    ASSERT_TRUE(run.reached) << run.Log();
    const std::string log = run.Log();
    const size_t guard = log.find("Launch estimated arena_cast_guard");
    ASSERT_NE(guard, std::string::npos);
    const size_t mesh = log.find("Estimate do mesha wp_a", guard);
    ASSERT_NE(mesh, std::string::npos);
    EXPECT_NE(log.find("Jest, odleglosc wynosi", mesh), std::string::npos);
    const size_t out = log.find("Wychodze z LaunchEstimated arena_cast_guard", mesh);
    EXPECT_NE(out, std::string::npos) << "the guard's route came out";
    EXPECT_LT(log.find("Puszczam na sciezke", mesh), out);
    const size_t bot = log.find("Launch estimated arena_cast_bot");
    ASSERT_NE(bot, std::string::npos);
    EXPECT_NE(log.find("EstimateDoGracza", bot), std::string::npos);
    EXPECT_EQ(log.find("Odpalam awaryjny estimate postaci arena_cast"), std::string::npos) << "no fallback";
    fs::remove_all(run.dir);
}

} // namespace
