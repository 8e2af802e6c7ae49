// Bullets into the arena's cast (tools/gen_arena.py) in the running arena,
// in this process: the weapon manager's bullet from the player's eye at a
// node of a character's skeleton goes through the game's hit handler to the
// character. A pistol shot to the sentry's head kills it at once (Glock:
// Hit 20, head x 10, x 1.8: 360 against its 100), its death animation lays
// it on the floor and its weapon falls beside it; a belly shot from the
// front sets the bot's belly reaction going (not while it peeks low);
// shooting the civilian fails the mission and leaves no body. The blast
// barrel's weak blast kills the bot beside it and nobody else of the cast.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "game/InputFileRecord.h"
#include "game/frame/MainGame.h"
#include "platform/os/Os.h"
#include "tests/integration/ArmedBots.h"
#include "tests/integration/InProcessWorld.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

class CharacterHitRun : public InProcessWorld {
  protected:
    void SetUp() override {
        InProcessWorld::SetUp();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\arena.w")) << Log();
        // The armed bots come with the fight, started with the level.
        RunFrames(armedbots::kFightFrame);
        armedbots::StartFight();
        RunFrames(225 - armedbots::kFightFrame);
        glock_ = g_ItemMgr.FindDescription("Glock");
        ASSERT_NE(glock_, nullptr);
        ASSERT_NE(g_Player.m_hObject, nullptr);
    }
    void TearDown() override {
        MissionFailed = 0;
        InProcessWorld::TearDown();
    }
    static strpostac* Cast(const char* name) {
        strpostac* p = g_PostacMgr.FindByName(name, true);
        EXPECT_NE(p, nullptr) << name << " not brought";
        return p && p->hObjects[0] ? p : nullptr;
    }
    // The player 160 in front of the character, one bullet from the height
    // of the middle between the two nodes at that middle.
    void ShootAt(strpostac* p, const char* node, const char* node2) {
        const math::Vec3 front = p->vPosition + p->oBody.forward * 160.0f;
        g_Player.m_vPosition = front + math::Vec3{0, 37, 0};
        math::Vec3 a, b;
        ASSERT_TRUE(GetObjectNodePosition(p->hObjects[0], node, &a)) << node;
        ASSERT_TRUE(GetObjectNodePosition(p->hObjects[0], node2, &b)) << node2;
        const math::Vec3 at = (a + b) * 0.5f;
        // A level shot: nothing else of the body lies across its way.
        const math::Vec3 eye{front.x, at.y, front.z};
        orientation aim;
        aim.InitDirection(math::Vec3Normalize(at - eye));
        g_WeaponMgr.FireBullet(glock_, eye, aim, g_Player.m_hObject, 0, 1.0f);
    }
    const ItemDescription* glock_ = nullptr;
};

TEST_F(CharacterHitRun, OneHeadShotKillsTheSentryItFallsOnItsAnimationAndItsWeaponBesideIt) {
    // A cover bot's grenade thrown at the player would blow the dropped
    // weapon across the floor in the 8 s below.
    armedbots::TakeOut();
    strpostac* sentry = Cast("arena_cast_sentry");
    ASSERT_NE(sentry, nullptr);
    ItemSlot* weapon = sentry->pHeldItem;
    ASSERT_NE(weapon, nullptr);
    ShootAt(sentry, "Bip01_Head", "Bip01_HeadNub");
    ASSERT_TRUE(sentry->bDead) << "health " << sentry->fHealth << "\n" << Log();
    EXPECT_TRUE(sentry->bHeadShot);
    EXPECT_STREQ(sentry->szAnimOnDeath, "umiera");
    EXPECT_EQ(sentry->bDeathPhysics, 0);
    EXPECT_NE(Log().find("Arena switch used"), std::string::npos) << "its death opens the door";
    RunFrames(240); // 8 s
    math::Vec3 head;
    ASSERT_TRUE(GetObjectNodePosition(sentry->hObjects[0], "Bip01_Head", &head));
    EXPECT_LT(head.y - sentry->vPosition.y, 40.0f) << "lying on the floor";
    EXPECT_EQ(sentry->pHeldItem, nullptr) << "dropped";
    ASSERT_TRUE(weapon->bUsed);
    ASSERT_NE(weapon->hObject, nullptr);
    EXPECT_LT(math::Vec3Distance(weapon->hObject->vPosition, sentry->vPosition), 160.0f) << "beside the body";
    EXPECT_LT(weapon->hObject->vPosition.y - sentry->vPosition.y, 24.0f) << "on the floor";
}

// Nothing in the game gives a body time to fire while dying (it drops its
// weapon the frame after); given some here, the running frame fires its
// last shots through the weapon manager until the time passes.
TEST_F(CharacterHitRun, ABodyGivenDyingFireShootsInTheRunningFrameThenDropsItsWeapon) {
    strpostac* sentry = Cast("arena_cast_sentry");
    ASSERT_NE(sentry, nullptr);
    ShootAt(sentry, "Bip01_Head", "Bip01_HeadNub");
    ASSERT_TRUE(sentry->bDead) << Log();
    sentry->fDyingFireTime = 0.4f;
    // It saw the player where he stands (this run moved him there at once).
    sentry->bSeesTarget = 1;
    sentry->vLastSeenPoint = sentry->vTargetEye = g_Player.m_vPosition;
    sentry->bHasFired = 0;
    ItemSlot* weapon = sentry->pHeldItem;
    ASSERT_NE(weapon, nullptr);
    const uint32_t magazine = weapon->dwMagazine;
    ASSERT_GT(magazine, 3u);
    RunFrames(6); // 0.2 s
    EXPECT_EQ(sentry->pHeldItem, weapon) << "still held";
    EXPECT_EQ(sentry->bHasFired, 1) << Log();
    EXPECT_LT(weapon->dwMagazine, magazine);
    RunFrames(9); // 0.5 s
    EXPECT_EQ(sentry->pHeldItem, nullptr) << "dropped once the time passed";
}

// The bot shoots the player from a peek it keeps: the low one (7 in 8) or
// the upright one. A character whose animation is a low one ("dol") takes
// no hit reaction; the upright peek does.
struct PeekCase {
    const char* name;
    const char* peek;
    bool reacts;
};

class CharacterHitRunPeek : public CharacterHitRun, public ::testing::WithParamInterface<PeekCase> {};

TEST_P(CharacterHitRunPeek, ABellyShotFromTheFrontStartsTheBotsBellyReactionUnlessItPeeksLow) {
    strpostac* bot = Cast("arena_cast_bot");
    ASSERT_NE(bot, nullptr);
    ASSERT_TRUE(bot->pFaza && bot->pFaza->bot);
    ASSERT_FALSE(bot->bStick);
    // Its peek as its decision starts it; the shots below run no frame.
    const char* peek = g_PostacMgr.ResolveAnimationName(bot, GetParam().peek);
    SetObjectAnimation(bot->hObjects[0], peek, true, 1.0f, 0.2f);
    std::snprintf(bot->szAnimation, sizeof bot->szAnimation, "%s", peek);
    std::snprintf(bot->szPeekAnimation, sizeof bot->szPeekAnimation, "%s", peek);
    bot->bOneShot = 0;
    // Each shot draws whether the bot reacts (one in two): a few shots, its
    // health given back after each.
    os::Srand(87);
    int shots = 0;
    while (!bot->bHitPending && shots < 8) {
        bot->bSeesTarget = 1;
        bot->vTargetPosition = bot->vPosition + bot->oBody.forward * 160.0f;
        const float before = bot->fHealth;
        ShootAt(bot, "Bip01_Pelvis", "Bip01_Spine2");
        ++shots;
        ASSERT_LT(bot->fHealth, before) << "shot " << shots << " missed";
        ASSERT_FALSE(bot->bDead);
        if (!bot->bHitPending) bot->fHealth = 80.0f;
    }
    if (!GetParam().reacts) {
        EXPECT_FALSE(bot->bHitPending) << shots << " shots";
        EXPECT_STREQ(bot->szAnimation, peek);
        return;
    }
    ASSERT_TRUE(bot->bHitPending) << shots << " shots";
    EXPECT_TRUE(std::strcmp(bot->szAnimation, "postrzal_przod_brzuch_01") == 0 ||
                std::strcmp(bot->szAnimation, "postrzal_przod_brzuch_03") == 0)
        << bot->szAnimation;
}

INSTANTIATE_TEST_SUITE_P(Peeks, CharacterHitRunPeek,
                         ::testing::Values(PeekCase{"Upright", "strzela_wychyl_gora", true},
                                           PeekCase{"Low", "strzela_wychyl_dol", false}),
                         [](const ::testing::TestParamInfo<PeekCase>& info) { return info.param.name; });

TEST_F(CharacterHitRun, ShootingTheCivilianFailsTheMissionAndLeavesNoBody) {
    strpostac* civilian = Cast("arena_cast_civilian");
    ASSERT_NE(civilian, nullptr);
    const uint32_t kills = g_InputFileRecord.m_dwHits;
    ShootAt(civilian, "Bip01_Pelvis", "Bip01_Spine2");
    EXPECT_TRUE(civilian->bDead);
    EXPECT_EQ(MissionFailed, 1);
    EXPECT_EQ(MissionFailedReason, 1u);
    EXPECT_EQ(g_InputFileRecord.m_dwHits, kills + 1);
    RunFrames(1);
    EXPECT_EQ(g_PostacMgr.FindByName("arena_cast_civilian", false), nullptr) << "destroy_on_death";
}

// The characters of the cast that lived before the blast, by name.
std::vector<std::string> Living() {
    std::vector<std::string> names;
    for (const strpostac& p : g_PostacMgr.m_Postacie)
        if (p.bUsed && !p.bFakeHero && !p.bDead && !p.bRemoved) names.emplace_back(p.szName);
    return names;
}

TEST_F(CharacterHitRun, TheBarrelsBlastKillsTheBotBesideItAndNobodyElse) {
    strpostac* bot = Cast("arena_blast_bot");
    ASSERT_NE(bot, nullptr);
    ObjectRecord* barrel = g_Engine.FindObjectByName("arena_blast_barrel");
    ASSERT_NE(barrel, nullptr);
    ASSERT_LT(math::Vec3Distance(bot->vPosition, barrel->vPosition), 80.0f) << "the bot beside its barrel";
    ASSERT_NE(bot->pHeldItem, nullptr);
    std::vector<std::string> spared = Living();
    spared.erase(std::find(spared.begin(), spared.end(), "arena_blast_bot"));
    ASSERT_GE(spared.size(), 8u) << "the rest of the cast";

    g_Engine.FireAction("arena_blast_fuse", 0);
    RunFrames(2);
    EXPECT_NE(Log().find("Arena blast barrel"), std::string::npos) << Log();
    ASSERT_TRUE(bot->bDead) << "health " << bot->fHealth << "\n" << Log();
    EXPECT_EQ(bot->pHeldItem, nullptr) << "no dying fire: the weapon goes the frame after";
    for (const std::string& name : spared) {
        const strpostac* p = g_PostacMgr.FindByName(name.c_str(), false);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_FALSE(p->bDead) << name;
    }
}

} // namespace
