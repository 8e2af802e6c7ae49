// A running level for the behaviour layer's tests with the game: the level
// of LevelTest plus the game's and the actors' state the layer reaches
// cleared (saves, the load screen, the player, characters, paths, items).
#pragma once

#include "LevelFixture.h"
#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "game/story/DialogueMgr.h"
#include "game/story/LoadScreen.h"
#include "game/ui/Panel.h"
#include "render/PostProcess.h"

class BehaviourTest : public LevelTest {
  protected:
    void SetUp() override {
        LevelTest::SetUp();
        ResetLayer();
    }
    void TearDown() override {
        ResetLayer();
        LevelTest::TearDown();
    }

    static void ResetLayer() {
        g_SaveMgr = CSaveMgr{};
        g_LoadScreen.m_bActive = false;
        // Alive, with what a death stops running again.
        PlayerDead = 0;
        PlayerHealth = 100.0f;
        UpdateModels = UpdateBezier = true;
        // The player as the program makes him, at the origin: an earlier
        // action's crouching teleport leaves him a forced crouch to count.
        g_Player = CPlayer();
        // No dialogue outlives the characters and objects it speaks with.
        g_DialogueMgr.StopAllAndFree();
        for (strpostac& p : g_PostacMgr.m_Postacie)
            p = strpostac{};
        g_PathMgr.FreePaths();
        g_ItemMgr.FreeDescriptions();
    }

    static void SetPlayer(const math::Vec3& p) {
        g_Player.m_vPosition.x = p.x;
        g_Player.m_vPosition.y = p.y;
        g_Player.m_vPosition.z = p.z;
    }
};
