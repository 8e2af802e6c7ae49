// Each test starts as a new game does. The player's death freezes the models
// and the Bezier cameras until a saved game is loaded, so a death in one test
// of the process (a run that failed midway, a stray shot) would otherwise
// leave every later test's characters standing still. The player is the one
// the program makes at its start: a world start keeps his stride, lean and
// sway and the last frame's time, so a test ending mid-stride would bob the
// next one's view at the level start and draw a footstep from the generator,
// parting its in-process run from the real program's (NewGameStateTest.cpp).
#include <gtest/gtest.h>

#include "actors/player/Player.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"

namespace {

class NewGameState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        g_Player = CPlayer();
        PlayerDead = 0;
        MissionFailed = 0;
        MissionFailedReason = 0;
        PlayerHealth = PlayerMaxHealth;
        UpdateModels = UpdateBezier = true;
        g_MainGame.m_fLastExplosionPower = 0; // runs wait for their own blast by it
    }
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new NewGameState);
    return true;
}();

} // namespace
