// Walking in the running arena, in this process: the wander zone sets the
// civilian's patrol, which walks it from node to neighbouring node of the
// path graph, standing on each node's floor point at the end of each walk,
// and brings the two walking bots at their respawners; the run zone sends
// the runner over the path to the start of its curve, along the curve and
// on to its goal, where it stands in the order's phase.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "tests/integration/InProcessWorld.h"
#include "world/BezierMgr.h"
#include "world/Engine.h"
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

} // namespace
