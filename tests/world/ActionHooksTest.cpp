// The action effects reach the actors and the game only through the hook
// tables: with the tables at their defaults an action runs in the world
// alone, its world effects apply, and nothing above the world changes.
#include <gtest/gtest.h>

#include "BehaviourFixture.h"
#include "game/scripts/GameAI.h"
#include "game/story/Objective.h"
#include "tests/support/Restore.h"
#include "world/ActionHooks.h"
#include "world/WorldHooks.h"

namespace {

// The game's tables put back when the test ends.
class WithoutTheGame {
  public:
    WithoutTheGame() : m_action(actionhooks::Installed()), m_world(worldhooks::Installed()) {
        actionhooks::Install({});
        worldhooks::Install({});
    }
    ~WithoutTheGame() {
        actionhooks::Install(m_action);
        worldhooks::Install(m_world);
    }

  private:
    actionhooks::Hooks m_action;
    worldhooks::Hooks m_world;
};

TEST_F(BehaviourTest, WithoutTheGameAnActionRunsInTheWorldAlone) {
    support::Restore restore(g_PostProcess.m_bMonochromatic);
    g_PostProcess.m_bMonochromatic = 0;
    ObjectRecord* target = Make(OT_LIGHT, {}, "lamp");
    target->bGreenPoint = 0;
    ObjectRecord* h = Make(OT_LIGHT, {10, 20, 30}, "everything");
    auto a = NewAction();
    std::strcpy(a->szDefaultSet, "ran");
    a->bCharacterForbidSprint = 1;
    a->bCharacterForbidJumping = 1;
    a->bPlayerMoveAndViewTurnOnPanoramicScreen = 1;
    a->bPlayerMoveAndViewTurnOnMonochromatic = 1;
    a->bCheckpointCheckpoint = 1;
    std::strcpy(a->szAddNewObjective, "task_key");
    std::strcpy(a->szStartDialogue0, "talk");
    std::strcpy(a->szStartDialogueActor0, "nobody");
    std::strcpy(a->szKillCharacter, "hero");
    std::strcpy(a->szActivateAiAction, "ai_action");
    std::strcpy(a->szSwitchGreenPointFor, "lamp");
    std::strcpy(a->szRespawnCharacterName, "guard");
    std::strcpy(a->szShootWeapon, "rifle");
    std::strcpy(a->szShootTarget, "hero");
    a->dwShootGeneral1 = 1;
    a->dwTeleportPlayerHere = 1;
    a->bCrouchingTeleportPlayerHere = 1;
    a->dwLadder = 1;
    SetObjectAction(h, *a);
    // Allowed before, whatever an earlier test left, so that a forbid shows.
    g_Player.m_bSprintAllowed = g_Player.m_bJumpAllowed = true;
    const math::Vec3 player = g_Player.m_vPosition;
    {
        WithoutTheGame hooks;
        g_EngineObject.RunAction(h, false);
        g_EngineObject.UpdateRespawn(h);
    }
    // The world's own effects.
    EXPECT_TRUE(h->bInMotion);
    EXPECT_EQ(g_PostProcess.m_bMonochromatic, 1);
    EXPECT_EQ(target->bGreenPoint, 1);
    EXPECT_EQ(h->iRespawnCount, 1);
    EXPECT_EQ(h->bShooting, 0); // no weapon to shoot with
    // Nothing of the actors or the game.
    EXPECT_FALSE(g_GameAI.IsSet("ran"));
    EXPECT_TRUE(g_Player.m_bSprintAllowed);
    EXPECT_TRUE(g_Player.m_bJumpAllowed);
    EXPECT_FALSE(g_Panel.m_bSoftLetterbox);
    EXPECT_EQ(g_SaveMgr.m_bCheckpointRequest, 0);
    EXPECT_STRNE(g_Objective.m_szPendingKey, "task_key");
    EXPECT_EQ(PlayerDead, 0);
    EXPECT_FLOAT_EQ(PlayerHealth, 100.0f);
    EXPECT_EQ(g_Player.m_vPosition, player);
    EXPECT_FALSE(g_Player.m_bMovedByWorld);
    EXPECT_NE(g_Player.m_iMode, 3);
}

} // namespace
