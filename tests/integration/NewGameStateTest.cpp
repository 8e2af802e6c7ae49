// Each test starts as the program's first world does (NewGameState.cpp).
// A world start keeps the player's stride, lean and sway and reads the frame
// time of the last frame run: a test that ends with the player mid-stride
// would start the next one's view already raised, and on the player's first
// update (after the loading screen) the stride would be finished with a
// sideways bob and a footstep that draws from the generator, so the next test's in-process run would part
// from the real program's. The two tests run in this order, in one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "actors/player/Player.h"
#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "tests/integration/ArmedBots.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/InProcessWorld.h"
#include "world/Camera.h"

namespace new_game_state_test {

namespace {

constexpr int32_t CMD_FORWARD = 3;

class NewGameStateRun : public ScriptedInProcessWorld {
  protected:
    void SetUp() override {
        StartInProcess();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
    }
};
GAMERUN_SHARED_SUITE(NewGameStateRun);

// Movement counts from the level's frame 220: a third of a second's walk,
// and the test ends with the stride under way.
TEST_F(NewGameStateRun, ATestEndsWithThePlayerMidStride) {
    RunFrames(225);
    armedbots::TakeOut();
    g_CommandMgr.m_KeyStates[g_CommandMgr.GetBinding(CMD_FORWARD, 0)] = 1;
    RunFrames(10);
    EXPECT_GT(g_Player.m_fBobPhase, 0.0f) << "mid-stride";
}

// The player is placed from frame 150, but his own update runs only once
// the loading screen has ended (at frame 200, unattended): until then the
// eye stands at his position; then it rises straight up at 250 a second to
// 46 over him, neither bobbing sideways nor raised before.
TEST_F(NewGameStateRun, TheNextTestsViewRisesStraightUpAtTheLevelStart) {
    constexpr int32_t kRisesAfter = CMainGame::LOADING_HOLD_FRAME;
    for (int32_t frame = 1; frame <= kRisesAfter + 10; ++frame) {
        RunFrames(1);
        ASSERT_EQ(g_MainGame.m_iLevelFrame, frame);
        SCOPED_TRACE(frame);
        const math::Vec3 eye = g_Camera.GetPosition(), at = g_Player.m_vPosition;
        EXPECT_NEAR(eye.x, at.x, 1e-3f);
        EXPECT_NEAR(eye.z, at.z, 1e-3f);
        const float head = std::min(250.0f / 30.0f * float(std::max(frame - kRisesAfter, 0)), 46.0f);
        EXPECT_NEAR(eye.y - at.y, head, 1e-2f);
    }
}

} // namespace

} // namespace new_game_state_test
