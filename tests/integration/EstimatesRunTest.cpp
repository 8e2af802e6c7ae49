// The cast's route estimates in the running arena, in this process: the
// guard's patrol phases plan routes to the marks "wp_a" and "wp_b", the
// bot's "estimate" phase plans one toward the player that stops 120, 216 or
// 312 short of him, and its cover phase ends at a node hidden from him; the
// guard walks to each mark before its phase ends, and the bot chases a
// hidden player up to him and a seen one only a way. Then the real program,
// headless on a script in one run, where the console's "Action" puts the bot
// and then the guard into those phases: the log shows the estimates and the
// bot's chase, the screenshots the guard at each mark when its walk ends.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "app/Console.h"
#include "app/Options.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "tests/integration/ArmedBots.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/CharacterColours.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/InProcessWorld.h"
#include "tests/integration/ScriptedShots.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace estimates_run_test {

namespace {

class EstimatesRun : public InProcessWorld {
  protected:
    void SetUp() override {
        InProcessWorld::SetUp();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
        // The armed bots come with the fight, started with the level.
        RunFrames(armedbots::kFightFrame);
        armedbots::StartFight();
        RunFrames(225 - armedbots::kFightFrame);
        ASSERT_NE(g_Player.m_hObject, nullptr);
    }
    static float Horizontal(const math::Vec3& a, const math::Vec3& b) {
        return std::hypot(a.x - b.x, a.z - b.z);
    }
    struct Chase {
        bool hidden;
        int frames;      // the walk's frames
        float run;       // the distance run
        float left;      // from where it stands to the player
        float routeLeft; // from the route's last point to the player
        bool seen;       // the player seen at any frame of the walk
        bool inPhase;    // in "estimate" at every frame of the walk
    };

    static Chase RunChase(bool hidden) {
        Chase c{hidden, 0, 0, 0, 0, false, true};
        strpostac* bot = g_PostacMgr.FindByName("arena_cast_bot", true);
        const ObjectRecord* spot = g_Engine.FindObjectByName("arena_chase_hide");
        if (!bot || !spot) return c;
        // As the console's teleport puts him: 64 above the spot.
        g_Player.m_vPosition = hidden ? spot->vPosition + math::Vec3{0, 64, 0} : math::Vec3{100, 37, -500};
        RunFrames(2);
        os::Srand(3);
        g_PostacMgr.SetFaza(bot, "estimate");
        if (!bot->bWalkingPath || bot->dwNumPathPoints < 2) return c;
        const math::Vec3 last = bot->vPathPoints[bot->dwNumPathPoints - 1];
        c.routeLeft = Horizontal(last, g_Player.m_vPosition);
        while (bot->bWalkingPath && c.frames < 900) {
            RunFrames(1);
            ++c.frames;
            c.seen = c.seen || bot->bSeesTarget;
            c.inPhase = c.inPhase && (std::strcmp(bot->szPhase, "estimate") == 0 || !bot->bWalkingPath);
            c.run = bot->fRunDistance;
        }
        c.left = Horizontal(bot->vPosition, g_Player.m_vPosition);
        return c;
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

// Watched from beyond its contact range, the guard walks its patrol: each
// phase's walk ends at its mark, and only there does the phase give way to
// the next. The armed bots are out: the bot's shots at the watching player
// are heard, and the guard would break off into its attack.
TEST_F(EstimatesRun, TheGuardWalksToEachMarkBeforeItsPhaseEnds) {
    strpostac* guard = g_PostacMgr.FindByName("arena_cast_guard", true);
    const ObjectRecord* view = g_Engine.FindObjectByName("arena_patrol_view");
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(view, nullptr);
    armedbots::TakeOut();
    g_Player.m_vPosition = view->vPosition + math::Vec3{0, 64, 0};
    RunFrames(2);
    g_PostacMgr.SetFaza(guard, "patrol_a");
    for (const auto& [phase, mark, next] :
         {std::tuple{"patrol_a", "wp_a", "patrol_b"}, std::tuple{"patrol_b", "wp_b", "stoi"}}) {
        SCOPED_TRACE(phase);
        ASSERT_STREQ(guard->szPhase, phase);
        ASSERT_GE(guard->dwNumPathPoints, 2u);
        const math::Vec3 end = guard->vPathPoints[guard->dwNumPathPoints - 1];
        int frames = 0;
        while (std::strcmp(guard->szPhase, phase) == 0 && frames < 1500) {
            RunFrames(1);
            ++frames;
        }
        EXPECT_STREQ(guard->szPhase, next);
        EXPECT_GT(frames, 60) << "a walk of some seconds, not one frame";
        EXPECT_LT(Horizontal(guard->vPosition, end), 1.0f) << "at its route's end";
        EXPECT_LT(Horizontal(guard->vPosition, g_Engine.FindObjectByName(mark)->vPosition), 64.0f);
    }
}

// The guard's plain patrol to its first mark, then, ordered by the world's
// hidden object, its walk to the second mark aiming: its model has no
// whole-body animation for that, so the phase plays the aim on the upper
// body and the walk on the lower. Over the aimed walk the right hand stays
// above where the plain walk ever swings it, and the feet stride as far.
TEST_F(EstimatesRun, TheGuardAimsWhileItWalksToItsSecondMark) {
    strpostac* guard = g_PostacMgr.FindByName("arena_cast_guard", true);
    const ObjectRecord* view = g_Engine.FindObjectByName("arena_patrol_view");
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(view, nullptr);
    ESkinMesh* skin = guard->hObjects[0] ? guard->hObjects[0]->SkinMesh() : nullptr;
    ASSERT_NE(skin, nullptr);
    armedbots::TakeOut();
    g_Player.m_vPosition = view->vPosition + math::Vec3{0, 64, 0};
    RunFrames(2);
    struct Walk {
        int frames = 0;
        float handLow = 1e9f, handHigh = -1e9f;    // the right hand over the feet
        float strideMin = 1e9f, strideMax = -1e9f; // the left foot along the facing
    };
    const auto walk = [&](const char* phase) {
        Walk w;
        while (std::strcmp(guard->szPhase, phase) == 0 && w.frames < 1500) {
            RunFrames(1);
            ++w.frames;
            math::Vec3 hand, foot;
            // From past the blend in to the frame before the phase ends.
            if (w.frames < 10 || std::strcmp(guard->szPhase, phase) != 0 ||
                !skin->GetNodePosition("Bip01_R_Hand", &hand) ||
                !skin->GetNodePosition("Bip01_L_Foot", &foot))
                continue;
            w.handLow = std::min(w.handLow, hand.y - guard->vPosition.y);
            w.handHigh = std::max(w.handHigh, hand.y - guard->vPosition.y);
            const math::Vec3 from = foot - guard->vPosition;
            const float along = from.x * guard->vFacing.x + from.z * guard->vFacing.z;
            w.strideMin = std::min(w.strideMin, along);
            w.strideMax = std::max(w.strideMax, along);
        }
        return w;
    };
    g_PostacMgr.SetFaza(guard, "patrol_a");
    const Walk plain = walk("patrol_a");
    ASSERT_STREQ(guard->szPhase, "patrol_b");
    g_PostacMgr.SetFaza(guard, "stoi");
    g_Console.ExecLine("Action arena_guard_aimed_patrol");
    RunFrames(1);
    ASSERT_STREQ(guard->szPhase, "patrol_celuje") << Log();
    EXPECT_STREQ(skin->m_Channels[1].szAnimationName, "celuje");
    EXPECT_STREQ(skin->m_Channels[2].szAnimationName, "idzie");
    const Walk aimed = walk("patrol_celuje");
    EXPECT_STREQ(guard->szPhase, "stoi") << "at its mark";
    EXPECT_GT(aimed.frames, 60) << "a walk of some seconds";
    EXPECT_LT(Horizontal(guard->vPosition, g_Engine.FindObjectByName("wp_b")->vPosition), 64.0f);
    EXPECT_GT(aimed.handLow, plain.handHigh) << "the arm held up in aim";
    EXPECT_GT(aimed.strideMax - aimed.strideMin, 0.75f * (plain.strideMax - plain.strideMin))
        << "the legs walk";
    EXPECT_NE(Log().find("arena_cast_guard nie ma animacji \"idzie_celujac"), std::string::npos);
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

// The bot's chase in the running arena, frame by frame. Hidden behind the
// corner's wall (40 behind it on the way from the bot), the player is never
// seen: the bot runs the estimate's route in its "estimate" phase until the
// first point from its fifth on where he is within 320 ahead, and stands
// there ("bot_stoi"), short of the route's end. Seen on open floor, the same
// chase breaks off once the bot has run 200 toward him.
TEST_F(EstimatesRun, TheBotChasesAHiddenPlayerUpToHim) {
    strpostac* bot = g_PostacMgr.FindByName("arena_cast_bot", true);
    ASSERT_NE(bot, nullptr);
    const Chase hidden = RunChase(true);
    ASSERT_GT(hidden.frames, 0) << Log();
    EXPECT_LT(hidden.frames, 900) << "the walk ends";
    EXPECT_FALSE(hidden.seen) << "the wall hides him all the way";
    EXPECT_TRUE(hidden.inPhase);
    EXPECT_STREQ(bot->szPhase, "bot_stoi");
    EXPECT_EQ(bot->bStopped, 1);
    EXPECT_LT(hidden.left, 320.0f) << "it stands once he is close ahead";
    EXPECT_GT(hidden.left, hidden.routeLeft) << "short of the route's end";
    EXPECT_GT(hidden.run, 1000.0f) << "most of the 1500 from its place";
}

TEST_F(EstimatesRun, TheBotChasingASeenPlayerBreaksOffAfterItsFirst200) {
    strpostac* bot = g_PostacMgr.FindByName("arena_cast_bot", true);
    ASSERT_NE(bot, nullptr);
    const Chase seen = RunChase(false);
    ASSERT_GT(seen.frames, 0) << Log();
    EXPECT_TRUE(seen.seen);
    EXPECT_STREQ(bot->szPhase, "bot_stoi");
    EXPECT_GT(seen.run, 200.0f);
    EXPECT_LT(seen.run, 300.0f);
    EXPECT_GT(seen.left, 320.0f) << "not the close-ahead stop";
}

// ---- The real program ---------------------------------------------------------------------

// One run of the real program that the three tests below share, on a script
// at 20 frames a second (the in-process runs' frame time, so that their frame
// counts size its windows: the hidden chase took 127 frames there, the
// patrol's legs 151 and 238). The player flies and is unhurt (no landing or
// wound alerts anyone), the armed bots but the chasing one are out, and he
// has turned a quarter west at "arena_patrol_view" (800 east of both marks,
// beyond the contact range) for a screenshot of the marks before anything
// was ordered. Then he hides at "arena_chase_hide" and orders the bot's
// chase; once it has stood, the bot is taken out too (its shots at him would
// be heard by the guard) and he watches the guard's patrol from the view
// again: a screenshot each half second, each marked in the log by a console
// line typed with it.
constexpr int kViewFrame = 223, kBeforeShot = 227, kHideFrame = 229, kChaseOrder = 232;
constexpr int kChaseOver = kChaseOrder + 170, kPatrolOrder = kChaseOver + 6, kFirstShot = kPatrolOrder + 2;
constexpr int kPatrolShots = 46, kShotEvery = 10;
constexpr const char* kChaser = "arena_cast_bot";

std::string ProgramScript() {
    std::string s = armedbots::FightLine();
    for (const char* bot : armedbots::kNames)
        if (std::strcmp(bot, kChaser) != 0) s += armedbots::OutLine(bot, armedbots::kOutFrame);
    const auto at = [&](int frame, const std::string& line) {
        s += std::to_string(frame) + " " + line + "\n";
    };
    const auto shot = [&](int frame, const std::string& mark) {
        at(frame, "key 66 down");
        at(frame, "console " + mark);
        at(frame + 1, "key 66 up");
    };
    at(222, "console mucha 1");
    at(222, "console God 1");
    at(222, "console Debug 3");
    at(kViewFrame, "console Teleport arena_patrol_view");
    at(kViewFrame + 1, "mouse -524 0");
    shot(kBeforeShot, "Patrol_before");
    at(kHideFrame, "console Teleport arena_chase_hide");
    at(kChaseOrder, "console Action arena_bot_chase");
    s += armedbots::OutLine(kChaser, kChaseOver);
    at(kChaseOver + 1, "console Teleport arena_patrol_view");
    at(kPatrolOrder, "console Action arena_guard_patrol");
    for (int k = 0; k < kPatrolShots; ++k) {
        char mark[24];
        std::snprintf(mark, sizeof mark, "Patrol_shot_%02d", k);
        shot(kFirstShot + k * kShotEvery, mark);
    }
    return s;
}

struct ProgramRun {
    std::string log;
    std::vector<Bmp> shots; // the one before the order, then the patrol's
};

const ProgramRun& RunTheProgram() {
    static const ProgramRun run = [] {
        namespace fs = std::filesystem;
        ProgramRun r;
        const fs::path dir = gamerun::CopyDemoData("zt_estimates_", "program");
        // The characters' colours are told apart by which channels lead,
        // which the simple pipeline's light keeps: it draws for far less.
        r.shots = gamerun::ScriptedShots(dir, "worlds\\arena.w", ProgramScript().c_str(), kPatrolShots + 1,
                                         "0.05", "SimpleRender 1\r\n");
        r.log = gamerun::ReadFile(dir / "!console.txt");
        fs::remove_all(dir);
        return r;
    }();
    return run;
}

class EstimatesProgram : public ::testing::Test {};
GAMERUN_SHARED_SUITE(EstimatesProgram);

// Each order's estimate is logged from its launch to its exit, and neither
// falls back to the emergency estimate.
TEST_F(EstimatesProgram, TheGuardsPatrolAndTheBotsChaseLaunchTheirEstimates) {
    const std::string& log = RunTheProgram().log;
    const size_t bot = log.find("Launch estimated arena_cast_bot");
    ASSERT_NE(bot, std::string::npos) << log;
    const size_t botOut = log.find("Wychodze z LaunchEstimated arena_cast_bot", bot);
    ASSERT_NE(botOut, std::string::npos);
    EXPECT_LT(log.find("EstimateDoGracza", bot), botOut);
    EXPECT_LT(log.find("Puszczam na sciezke", bot), botOut);
    const size_t guard = log.find("Launch estimated arena_cast_guard");
    ASSERT_NE(guard, std::string::npos);
    const size_t guardOut = log.find("Wychodze z LaunchEstimated arena_cast_guard", guard);
    ASSERT_NE(guardOut, std::string::npos) << "the guard's route came out";
    const size_t mesh = log.find("Estimate do mesha wp_a", guard);
    EXPECT_LT(mesh, guardOut);
    EXPECT_LT(log.find("Jest, odleglosc wynosi", mesh), guardOut);
    EXPECT_LT(log.find("Puszczam na sciezke", mesh), guardOut);
    for (const auto& [from, to] : {std::pair{bot, botOut}, std::pair{guard, guardOut}})
        EXPECT_GT(log.find("Odpalam awaryjny estimate postaci arena_cast", from), to) << "no fallback";
}

// Where a point falls on the picture seen from the view spot 64 up looking
// west: the lens spans the vertical angle of view up and down and that
// angle times the aspect across.
glm::vec2 OnScreen(const Bmp& shot, const math::Vec3& p) {
    const glm::vec3 eye(550, 64, 225);
    const glm::vec4 c =
        glm::lookAtLH(eye, eye + glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0)) * glm::vec4(p.x, p.y, p.z, 1);
    const float fov = CurrentFOV * 0.7853982f, aspect = float(shot.width) / float(shot.height);
    const glm::vec2 ndc(c.x / c.z / std::tan(0.5f * fov * aspect), c.y / c.z / std::tan(0.5f * fov));
    return {(ndc.x + 1.0f) * 0.5f * float(shot.width), (1.0f - ndc.y) * 0.5f * float(shot.height)};
}

// The test character's side toward the view in the box a body standing at
// the mark fills from 50 to 150 above the floor and 32 to either side: its
// green left arm or its purple right leg, so that whichever way it turns one
// shows (a guard that arrived heading north and turns south shows its
// right). The bot's laser beam and the floor's tiles are neither; the red
// arm is not counted, the tiles come too near it.
int BodyAt(const Bmp& shot, const math::Vec3& mark) {
    const glm::vec2 a = OnScreen(shot, mark + math::Vec3{0, 150, -32}),
                    b = OnScreen(shot, mark + math::Vec3{0, 50, 32});
    int n = 0;
    for (int y = std::max(0, int(a.y)); y <= std::min(shot.height - 1, int(b.y)); ++y)
        for (int x = std::max(0, int(a.x)); x <= std::min(shot.width - 1, int(b.x)); ++x) {
            const charactercolours::Rgb c = charactercolours::Split(shot.At(x, y));
            n += charactercolours::kGreen.is(c) || charactercolours::kPurple.is(c);
        }
    return n;
}

// The patrol's screenshot whose mark the log shows first after `line`,
// which is looked for from `from` on.
int ShotAfter(const std::string& log, size_t from, const std::string& line) {
    const size_t at = log.find(line, from);
    if (at == std::string::npos) return -1;
    for (int k = 0; k < kPatrolShots; ++k) {
        char mark[24];
        std::snprintf(mark, sizeof mark, "Patrol_shot_%02d", k);
        if (log.find(mark, at) != std::string::npos) return k;
    }
    return -1;
}

// The guard's passed points and switches between two places of the log.
std::string GuardsWalk(const std::string& log, size_t from, size_t to) {
    std::string lines;
    std::istringstream in(log.substr(from, to == std::string::npos ? to : to - from));
    bool point = false;
    for (std::string line; std::getline(in, line);) {
        const bool guard = line.find("arena_cast_guard") != std::string::npos;
        if (guard || line.rfind("Patrol_shot_", 0) == 0 || (point && line.rfind("pos == ", 0) == 0))
            lines += line + "\n";
        point = guard && line.find("mija wezel") != std::string::npos;
    }
    return lines;
}

// At the first screenshot after each walk's end the guard stands at the
// mark (where GLM projects it from the view); before the order nobody did.
TEST_F(EstimatesProgram, TheGuardIsSeenAtEachMarkWhenItsWalkEnds) {
    const ProgramRun& run = RunTheProgram();
    const std::string& log = run.log;
    ASSERT_EQ(run.shots.size(), size_t(kPatrolShots + 1)) << log;
    EXPECT_EQ(log.find("arena_cast_guard - PostacMgr.SetFaza(atak)"), std::string::npos)
        << "nothing alerted it";
    const size_t order = log.find("Launch estimated arena_cast_guard");
    ASSERT_NE(order, std::string::npos);
    struct Leg {
        const char* arrived; // the switch its walk's end makes
        math::Vec3 mark;
    };
    for (const Leg& leg : {Leg{"SetFaza: arena_cast_guard patrol_b", {-250, 0, 450}},
                           Leg{"SetFaza: arena_cast_guard stoi", {-250, 0, 0}}}) {
        SCOPED_TRACE(leg.arrived);
        const int k = ShotAfter(log, order, leg.arrived);
        ASSERT_GE(k, 0) << "the walk ended during the screenshots";
        EXPECT_GE(BodyAt(run.shots[size_t(k) + 1], leg.mark), 6)
            << "the guard at the mark in shot " << k << ", its walk:\n"
            << GuardsWalk(log, order, log.find(leg.arrived, order));
        EXPECT_LT(BodyAt(run.shots[0], leg.mark), 2) << "nobody there before the order";
    }
}

// The bot walks its route's points in its phase and then stands ("bot_stoi"),
// the last point it passed within 400 of the hidden player (it stands at the
// first within 320 ahead).
TEST_F(EstimatesProgram, TheBotChasesTheHiddenPlayerUpToHim) {
    const std::string& log = RunTheProgram().log;
    const size_t chase = log.find("Launch estimated arena_cast_bot");
    ASSERT_NE(chase, std::string::npos) << log;
    const size_t stand = log.find("arena_cast_bot - PostacMgr.SetFaza(", chase);
    ASSERT_NE(stand, std::string::npos);
    EXPECT_EQ(log.find("arena_cast_bot - PostacMgr.SetFaza(bot_stoi)", chase), stand)
        << "the first switch after it";
    int passed = 0;
    math::Vec3 last{};
    for (size_t at = log.find("arena_cast_bot mija wezel sciezki", chase); at < stand;
         at = log.find("arena_cast_bot mija wezel sciezki", at + 1)) {
        const size_t pos = log.find("pos == (", at);
        ASSERT_NE(pos, std::string::npos);
        ASSERT_EQ(std::sscanf(log.c_str() + pos, "pos == (%f, %f, %f)", &last.x, &last.y, &last.z), 3);
        ++passed;
    }
    EXPECT_GE(passed, 20) << "a run of many points";
    EXPECT_LT(std::hypot(last.x + 1040.0f, last.z + 390.0f), 400.0f);
}

} // namespace

} // namespace estimates_run_test
