// Walking in the running arena, in this process: the wander zone sets the
// civilian's patrol, which walks it from node to neighbouring node of the
// path graph, standing on each node's floor point at the end of each walk,
// and brings the two walking bots at their respawners; the run zone sends
// the runner over the path to the start of its curve, along the curve and
// on to its goal, where it stands in the order's phase. Then the real
// program, headless with a script, does the same: the runner logs the end
// of its curve and ends in its phase; the civilian's route, drawn with
// DrawCharacterPaths, changes between screenshots as it walks from node to
// node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "physics/IntersectSegment.h"
#include "tests/integration/ArmedBots.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/InProcessWorld.h"
#include "tests/integration/ScreenProbe.h"
#include "tests/integration/ScriptedShots.h"
#include "world/BezierMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

using math::Vec3;

class WalkRun : public InProcessWorld {
  protected:
    void SetUp() override {
        InProcessWorld::SetUp();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
        RunFrames(225);
        ASSERT_NE(g_Player.m_hObject, nullptr);
        // Their shots at the player in the zones hit the barrel, whose blast
        // kills the cast (the civilian vanishes).
        armedbots::TakeOut();
    }
    // The player put into a zone, which fires as he stands in it.
    static void StepInto(const char* zone) {
        const ObjectRecord* h = g_Engine.FindObjectByName(zone);
        ASSERT_NE(h, nullptr) << zone;
        g_Player.m_vPosition = h->vPosition;
        RunFrames(2);
    }
};

TEST_F(WalkRun, TheCivilianWandersFromNodeToNeighbouringNodeAndTheBotsCome) {
    strpostac* civilian = g_PostacMgr.FindByName("arena_cast_civilian", true);
    ASSERT_NE(civilian, nullptr);
    StepInto("arena_wander_zone");
    EXPECT_NE(Log().find("Arena wander starts"), std::string::npos);
    ASSERT_STREQ(civilian->szPhase, "chodzi");
    EXPECT_NE(g_PostacMgr.FindByName("arena_walk_bot_a", true), nullptr);
    EXPECT_NE(g_PostacMgr.FindByName("arena_walk_bot_b", true), nullptr);
    // Ten walks: each ends on the node it headed for, a neighbour of the
    // node it started from.
    std::vector<const strPlace*> arrived;
    const strPlace* from = civilian->pPlace;
    const strPlace* heading = civilian->bWalkingPath ? civilian->pNextPlace : nullptr;
    for (int frame = 0; frame < 3000 && arrived.size() < 10; ++frame) {
        const bool walking = civilian->bWalkingPath;
        RunFrames(1);
        if (walking && civilian->pNextPlace != heading) {
            // The walk ended and the next began within the frame.
            ASSERT_NE(heading, nullptr);
            bool neighbour = false;
            for (const strPlace* n : from->pNeighbours)
                neighbour = neighbour || n == heading;
            EXPECT_TRUE(neighbour) << "walk " << arrived.size();
            ASSERT_NE(civilian->pPlace, nullptr)
                << "walk " << arrived.size() << " ended off the graph in " << civilian->szPhase << Log();
            EXPECT_EQ(civilian->pPlace, heading)
                << "it stands at the node it walked to: " << civilian->vPosition.x << " "
                << civilian->vPosition.z << " heading " << heading->vRealPosition.x << " "
                << heading->vRealPosition.z << " place " << civilian->pPlace->vRealPosition.x << " "
                << civilian->pPlace->vRealPosition.z;
            arrived.push_back(heading);
            from = heading;
        }
        heading = civilian->bWalkingPath ? civilian->pNextPlace : nullptr;
    }
    ASSERT_EQ(arrived.size(), 10u) << Log();
    EXPECT_STREQ(civilian->szPhase, "chodzi");
}

TEST_F(WalkRun, TheRunOrderSendsTheRunnerAlongItsCurveToItsGoal) {
    strpostac* runner = g_PostacMgr.FindByName("arena_cast_runner", true);
    ASSERT_NE(runner, nullptr);
    const ObjectRecord* goal = g_Engine.FindObjectByName("arena_run_goal");
    ASSERT_NE(goal, nullptr);
    StepInto("arena_run_zone");
    ASSERT_EQ(runner->bPartnerRun, 1) << Log();
    EXPECT_EQ(runner->dwRunMode, 0u);
    // Onto the curve: each frame of the curve stretch places it on the curve.
    int frames = 0;
    while (runner->dwRunMode == 0 && frames++ < 600)
        RunFrames(1);
    ASSERT_EQ(runner->dwRunMode, 1u);
    RunFrames(1);
    Vec3 onCurve;
    g_BezierMgr.GetPointOnPath("arena_run_curve", runner->fBezierDistance, &onCurve, nullptr);
    EXPECT_LT(math::Vec3Distance(runner->vPosition, onCurve), 0.01f);
    frames = 0;
    while (runner->bPartnerRun && frames++ < 1200)
        RunFrames(1);
    EXPECT_NE(Log().find("arena_cast_runner koniec ruchu po bezierze"), std::string::npos);
    EXPECT_EQ(runner->bPartnerRun, 0);
    EXPECT_STREQ(runner->szPhase, "stoi");
    EXPECT_LT(std::hypot(runner->vPosition.x - goal->vPosition.x, runner->vPosition.z - goal->vPosition.z),
              2.0f);
}

// ---- The real program ----------------------------------------------------------------

// After the cast's arrival: the run zone, the wander zone, then the view
// from above the civilian's spot, turned down toward its corner, with the
// routes drawn (seen from the spot itself, a route leading away was hidden
// behind the civilian). The walkers the wander zone brings are sent away as
// they come: from there they see the player and their shots would kill him
// before the third screenshot.
const std::string kWalkScript = armedbots::OutLines() +
                                "240 console mucha 1\n"
                                "242 console Teleport arena_run_zone\n"
                                "250 console Teleport arena_wander_zone\n" +
                                armedbots::WalkerOutLines(251) +
                                std::string("256 console Teleport arena_walk_view\n"
                                            "258 mouse 0 90\n"
                                            "260 console DrawCharacterPaths 1\n");

// Four screenshots about four seconds apart: each in its window of level
// frames, at the first frame the script played in this process shows the
// civilian whole from the eye (no crate pillar, no other character and
// none of its own limbs in front of the parts the pictures are probed at),
// tried every few frames.
constexpr int32_t kWalkWindows[] = {300, 420, 540, 660};
constexpr int32_t kWindowLength = 100, kCandidateStep = 5;

// The script with the screenshot key pressed at each frame.
std::string WithShots(const std::vector<int32_t>& frames) {
    std::string script = kWalkScript;
    for (int32_t f : frames)
        script += std::to_string(f) + " key 66 down\n" + std::to_string(f + 1) + " key 66 up\n";
    return script;
}

// The route's colour (0xFF0000FF) after the post-processing: blue far over
// red and green, which nothing else in the arena is.
std::vector<size_t> RoutePixels(const Bmp& shot) {
    std::vector<size_t> out;
    for (size_t i = 0; i < shot.px.size(); ++i) {
        const int r = int((shot.px[i] >> 16) & 0xFF), g = int((shot.px[i] >> 8) & 0xFF),
                  b = int(shot.px[i] & 0xFF);
        if (b > 150 && r < 70 && g < 70) out.push_back(i);
    }
    return out;
}

// The civilian as the same script played in this process leaves it where a
// screenshot stands: its joints (the probes'), the node it last reached and
// whether the one it walks to is a neighbour of it.
struct CivilianSeen {
    Vec3 at;
    std::map<std::string, Vec3> joints;
    bool onGraph = false;
    Vec3 node; // the node last reached
    bool towardNeighbour = true;
    std::string phase;
    bool whole = false; // every probed part in sight of the eye
};

// Whether nothing stands between the eye and a probed part of the civilian:
// no mesh, no other character (the player's own model aside), and of the
// civilian only the part's own bone, where the segment enters it.
bool InSight(const Vec3& eye, const Vec3& point, const probes::Probe& probe, ObjectRecord* civilian) {
    SegmentQuery query;
    query.pStart = &eye;
    query.pEnd = &point;
    query.bSeeThrough = 1;
    query.pFilterArgument = civilian;
    query.pFilter = [](ObjectRecord* c, ObjectRecord*) { return c != g_Player.m_hObject; };
    SegmentHit hit;
    if (!g_IntersectSegment.Test(query, &hit)) return true;
    return hit.hObject == civilian && hit.bSkinned && std::string(hit.szNodeName) == probe.from;
}

// The walk script played by the real program ("Debug 1": its screenshots
// and log) and in this process (the camera's view and the civilian at each
// screenshot). The world, the script and the frame clock are the same, so
// the civilian's wander draws the same nodes in both.
struct WalkPlayed {
    std::vector<int32_t> shotFrames;
    std::vector<Bmp> shots;
    std::string log;
    std::vector<screenprobe::View> views;
    std::vector<CivilianSeen> civilian;
};

class WalkProgram : public ScriptedInProcessWorld {
  protected:
    const WalkPlayed& Played() {
        static WalkPlayed run;
        static bool played = false;
        if (played) return run;
        played = true;
        // This process first, at every candidate frame of the windows.
        std::vector<int32_t> candidates;
        for (int32_t window : kWalkWindows)
            for (int32_t f = window; f < window + kWindowLength; f += kCandidateStep)
                candidates.push_back(f);
        std::vector<screenprobe::View> views;
        std::vector<CivilianSeen> seen;
        StartInProcess();
        PlayScript(kWalkScript.c_str(), "worlds\\arena.w", candidates, [&](size_t) {
            views.push_back(screenprobe::CameraView());
            seen.push_back(Civilian());
        });
        if (seen.size() != candidates.size()) return run;
        for (int32_t window : kWalkWindows) {
            size_t chosen = candidates.size();
            for (size_t i = 0; i < candidates.size() && chosen == candidates.size(); ++i)
                if (candidates[i] >= window && candidates[i] < window + kWindowLength && seen[i].whole)
                    chosen = i;
            // None in sight: the window's first, for the test to show why.
            if (chosen == candidates.size())
                chosen = size_t(std::find(candidates.begin(), candidates.end(), window) - candidates.begin());
            run.shotFrames.push_back(candidates[chosen]);
            run.views.push_back(views[chosen]);
            run.civilian.push_back(seen[chosen]);
        }
        // Then the real program, its screenshots at the frames chosen.
        const std::filesystem::path dir = gamerun::CopyDemoData("zt_walk_run_");
        run.shots = gamerun::ScriptedShots(dir, "worlds\\arena.w", WithShots(run.shotFrames).c_str(),
                                           run.shotFrames.size(), "0.033333", "Debug 1\r\n");
        run.log = gamerun::ReadFile(dir / "!console.txt");
        std::filesystem::remove_all(dir);
        return run;
    }

  private:
    // The civilian as this process leaves it where a screenshot stands.
    static CivilianSeen Civilian() {
        CivilianSeen c;
        strpostac* p = g_PostacMgr.FindByName("arena_cast_civilian", false);
        if (!p || !p->hObjects[0]) return c;
        c.at = p->vPosition;
        c.phase = p->szPhase;
        c.onGraph = p->pPlace != nullptr;
        if (c.onGraph) {
            c.node = p->pPlace->vRealPosition;
            if (p->bWalkingPath && p->pNextPlace)
                c.towardNeighbour = std::count(std::begin(p->pPlace->pNeighbours),
                                               std::end(p->pPlace->pNeighbours), p->pNextPlace) > 0;
        }
        for (const probes::Probe& probe : probes::kProbes)
            for (const char* node : {probe.from, probe.to})
                GetObjectNodePosition(p->hObjects[0], node, &c.joints[node]);
        const Vec3 eye = g_Camera.GetPosition();
        c.whole = true;
        for (const probes::Probe& probe : probes::kProbes)
            c.whole = c.whole &&
                      InSight(eye, (c.joints[probe.from] + c.joints[probe.to]) * 0.5f, probe, p->hObjects[0]);
        return c;
    }
};
GAMERUN_SHARED_SUITE(WalkProgram);

TEST_F(WalkProgram, TheRunnerRunsItsCurveToItsPhaseAndTheCiviliansRouteMovesOn) {
    const WalkPlayed& run = Played();
    const std::vector<Bmp>& shots = run.shots;
    const std::string& log = run.log;
    ASSERT_EQ(shots.size(), 4u) << log;
    EXPECT_NE(log.find("Arena runner sent"), std::string::npos) << log;
    for (const char* walker : armedbots::kWalkers)
        EXPECT_NE(log.find(std::string("Postac ") + walker + " znaleziona, teleportuje!"), std::string::npos)
            << walker << " sent away";
    EXPECT_EQ(log.find("HandleDeath"), std::string::npos) << "the player lived through the run";
    const size_t curveEnd = log.find("arena_cast_runner koniec ruchu po bezierze");
    ASSERT_NE(curveEnd, std::string::npos) << log;
    EXPECT_NE(log.find("arena_cast_runner - Odpalam dobieganie do docelowego mesha", curveEnd),
              std::string::npos);
    EXPECT_NE(log.find("arena_cast_runner - PostacMgr.SetFaza(stoi)", curveEnd), std::string::npos)
        << "the run ends in the order's phase";
    // Every walk's end sets the wander again.
    EXPECT_GE(gamerun::Count(log, "arena_cast_civilian - PostacMgr.SetFaza(chodzi)"), 4u) << log;
    std::vector<std::vector<size_t>> routes;
    for (const Bmp& shot : shots)
        routes.push_back(RoutePixels(shot));
    // The civilian may wander behind another character now and then.
    int drawn = 0, changes = 0;
    for (size_t i = 0; i < routes.size(); ++i) {
        drawn += routes[i].size() > 8;
        if (i > 0 && routes[i] != routes[i - 1]) ++changes;
    }
    EXPECT_GE(drawn, 3);
    EXPECT_GE(changes, 2) << "the route moves on between the shots";
}

// Between screenshots the civilian walks on from node to node of its
// wander: the same script in this process puts it at a node further on for
// each picture, and the real program's picture shows its head, hands,
// calves and feet in their colours where GLM projects them from there; at
// the place it left, its colours are gone.
TEST_F(WalkProgram, EachScreenshotShowsTheCivilianWhereTheSeedsWanderPutsIt) {
    const WalkPlayed& run = Played();
    ASSERT_EQ(run.civilian.size(), std::size(kWalkWindows));
    ASSERT_EQ(run.shots.size(), std::size(kWalkWindows)) << run.log;
    for (size_t i = 0; i < std::size(kWalkWindows); ++i) {
        SCOPED_TRACE(run.shotFrames[i]);
        const CivilianSeen& c = run.civilian[i];
        EXPECT_TRUE(c.whole) << "a frame of the window shows it whole";
        ASSERT_FALSE(c.joints.empty()) << "the civilian is in the world";
        EXPECT_EQ(c.phase, "chodzi");
        ASSERT_TRUE(c.onGraph);
        EXPECT_TRUE(c.towardNeighbour) << "on its way from the node it reached to a neighbour of it";
        if (i > 0) {
            EXPECT_NE(c.node, run.civilian[i - 1].node) << "it reached another node since the last picture";
        }
        EXPECT_EQ(screenprobe::ProbeMisses(run.views[i], run.shots[i], "civilian", c.joints), "");
    }
    // The probes of each picture's place on the next picture, when the
    // civilian has gone more than a body's width from it: most show
    // something else.
    for (size_t i = 0; i + 1 < std::size(kWalkWindows); ++i) {
        SCOPED_TRACE(i);
        if (math::Vec3Distance(run.civilian[i].at, run.civilian[i + 1].at) < 64.0f) continue;
        const std::string left =
            screenprobe::ProbeMisses(run.views[i + 1], run.shots[i + 1], "civilian", run.civilian[i].joints);
        EXPECT_GE(gamerun::Count(left, "\n"), std::size(probes::kProbes) - 2) << left;
    }
}

} // namespace
