// The weapon manager's shots on hand-made weapons without models or world:
// the spread's size by weapon and stance, the spread drawn around the view,
// the fire request's rules, recoil and the view's kick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "actors/ActorHooks.h"
#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Mouse.h"
#include "game/frame/MainGame.h"
#include "platform/os/Os.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace weapon_shots_test {

namespace {

using Spread = CWeaponMgr::SpreadInputs;

// One row of the spread table: name becomes the instance's suffix through the generator lambda
// below, in goes unchanged to the static ShotSpread, and s is the size it must return within 1e-6.
struct SpreadCase {
    const char* name;
    Spread in;
    float s;
};

// Inputs: id, shotgun, single shot, first shot, scope, aiming, crouched,
// path movement, aim progress. Expected sizes worked out by hand.
const SpreadCase kSpreadCases[] = {
    {"ShotgunAlways", {2, true, true, false, false, true, true, false, 0.9f}, 0.12f},
    {"ShotgunEvenOpeningABurst", {2, true, false, true, false, false, false, false, 0.0f}, 0.12f},
    {"MpOpeningABurstGoesStraight", {1, false, false, true, false, false, false, false, 0.0f}, 0.0f},
    {"SingleShotOpeningStillSpreads", {0, false, true, true, false, false, false, false, 0.0f}, 0.05f},
    {"MpAtTheHip", {1, false, false, false, false, false, false, false, 0.0f}, 0.05f},
    {"MpAimedPastHalf", {1, false, false, false, false, true, false, false, 0.6f}, 0.03f},
    {"MpAimedAtHalfIsNotPast", {1, false, false, false, false, true, false, false, 0.5f}, 0.05f},
    {"MpCrouched", {1, false, false, false, false, false, true, false, 0.0f}, 0.03f},
    {"MpAimedAndCrouched", {1, false, false, false, false, true, true, false, 1.0f}, 0.018f},
    {"MpScoped", {1, false, false, false, true, true, true, false, 1.0f}, 0.03f},
    {"ShotgunIdWithoutFlag", {2, false, false, false, false, false, false, false, 0.0f}, 0.08f},
    {"ShotgunIdCrouchedAimed", {2, false, false, false, false, true, true, false, 0.8f}, 0.0288f},
    {"SniperScoped", {4, false, true, false, true, true, false, false, 1.0f}, 0.0f},
    {"SniperUnscoped", {4, false, true, false, false, true, true, false, 1.0f}, 0.25f},
    {"PistolCrouched", {0, false, true, false, false, false, true, false, 0.0f}, 0.03f},
    {"LauncherIdOthers", {3, false, true, false, false, false, false, false, 0.0f}, 0.05f},
    {"MpOnAPath", {1, false, false, false, false, false, false, true, 0.0f}, 0.12f},
    {"ShotgunIdOnAPath", {2, false, false, false, false, false, false, true, 0.0f}, 0.16f},
    {"MpOnAPathAiming", {1, false, false, false, false, true, false, true, 0.3f}, 0.05f},
    {"MpOnAPathCrouched", {1, false, false, false, false, false, true, true, 0.0f}, 0.03f},
    {"PistolOnAPathKeepsItsOwn", {0, false, true, false, false, false, false, true, 0.0f}, 0.05f},
};

// An empty fixture is enough here, because ShotSpread is called as a static on the row's inputs
// alone, without any weapon manager state or SetUp.
class ShotSpreadTable : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(ShotSpreadTable, GivesTheSizeOfItsWeaponAndStance) {
    EXPECT_NEAR(CWeaponMgr::ShotSpread(GetParam().in), GetParam().s, 1e-6f);
}

// The generator returns the row's name, so every name in kSpreadCases must be unique and made only
// of letters, digits and underscores, as gtest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Shots, ShotSpreadTable, ::testing::ValuesIn(kSpreadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// These ids index dsc_, slot_, kKick and the manager's m_pCarried and m_dwAmmo arrays alike, so
// their order must match the names and delays in SetUp.
constexpr uint32_t kPistol = 0, kMp = 1, kShotgun = 2, kLauncher = 3, kSniper = 4;

// Resets the global game, engine, mouse, player and weapon manager before each case and builds
// five hand-made weapon descriptions, so that shots run without models or world.
class WeaponShotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_MainGame.m_iLevelFrame = 400;
        g_Engine.m_bWorldRunning = 0;
        g_Engine.m_bWeaponHalt = g_Engine.m_bScopeOverride = 0;
        g_Mouse.m_State = {};
        g_Player.m_bOnGround = true;
        g_Player.m_bCrouched = false;
        g_Player.m_bBezier = g_Player.m_bBezierFast = g_Player.m_bOnLadder = false;
        WeaponsEnabled = 1;
        // Keeps the installed hooks so TearDown can put them back. Only ClearWeaponsLevel is
        // replaced, with a stub returning true, and every other hook stays as it was.
        savedHooks_ = actorhooks::Installed();
        actorhooks::Hooks hooks = savedHooks_;
        hooks.ClearWeaponsLevel = [] { return true; };
        actorhooks::Install(hooks);
        CWeaponMgr& w = g_WeaponMgr;
        // The fields below are cleared after Init, because a knife, a cut scene or a pending
        // carry-over each keep Fire from shooting, as the fire table shows. A released trigger
        // lets single-shot weapons fire at once.
        w.Reset();
        w.Init();
        w.m_bCarryOverPending = 0;
        w.m_bHiddenForCutScene = 0;
        w.m_dwKnife = 0;
        w.m_bTriggerReleased = true;
        const char* names[] = {"Glock", "MP", "Shotgun", "rlauncher", "Sniper"};
        // The MP's 0.09 delay is the boundary the fire table probes: 0.08 since the last shot
        // waits, while 0.09 fires.
        const float kShootDelay[] = {0.25f, 0.09f, 0.8f, 1.5f, 1.2f};
        for (uint32_t id = 0; id < 5; ++id) {
            ItemDescription& d = dsc_[id];
            // Zeroing the whole description leaves every flag, fShootDelayLast and each animation
            // name empty, unless a line below sets it.
            std::memset(&d, 0, sizeof d);
            std::snprintf(d.szKeyName, sizeof d.szKeyName, "%s", names[id]);
            d.dwUniqueId = id;
            d.bWeapon = d.bCanAim = 1;
            d.dwAmmo = 10;
            d.dwMaxAmmoCarried = 100;
            d.fShootDelay = kShootDelay[id];
            // The kick case raises this to 1.7 to show that m_fHitBack is capped at 1.0.
            d.fHitBack = 0.3f;
            d.fReloadAnimCoef = 1.0f;
            // A non-empty shoot socket is needed to fire; the NoShootSocketNeverFires row clears
            // its first character.
            std::snprintf(d.szShootSocket, sizeof d.szShootSocket, "muzzle");
        }
        // The pistol, sniper and shotgun fire single shots, and the launcher is both a rocket
        // launcher and single shot. The MP alone is left automatic, which the burst and
        // held-trigger cases rely on.
        dsc_[kPistol].bSingleShot = dsc_[kSniper].bSingleShot = dsc_[kShotgun].bSingleShot = 1;
        dsc_[kLauncher].bRocketLauncher = dsc_[kLauncher].bSingleShot = 1;
        dsc_[kSniper].bSnajperCelownik = 1;
        dsc_[kShotgun].bShotgun = 1;
        // A fixed seed makes the spread draws of the burst case the same on every run, so its
        // range thresholds hold.
        os::Srand(7);
    }
    // The manager is put back first, while the stubbed hooks are still installed, and the saved
    // hooks are restored last. The crouch and mouse state that the kick cases change are cleared
    // too.
    void TearDown() override {
        g_WeaponMgr.Init();
        g_WeaponMgr.m_bCarryOverPending = 0;
        g_WeaponMgr.Reset();
        actorhooks::Install(savedHooks_);
        g_Mouse.m_State = {};
        g_Player.m_bCrouched = false;
    }
    // Builds the slot by hand and makes it the current weapon through SelectWeaponNow.
    // fTimeSinceShot is set to 10, above every delay (the longest is 1.5), so the first Fire is
    // never held back by timing. The returned pointer is into slot_ and stays valid for the whole
    // case.
    ItemSlot* Hold(uint32_t id, uint32_t magazine = 5, uint32_t reserve = 50) {
        ItemSlot& s = slot_[id];
        s.Clear();
        s.bUsed = s.bWeapon = s.bCanAim = 1;
        s.dwIndex = s.dwWeaponId = id;
        s.dwState = 1;
        s.pDescription = &dsc_[id];
        s.bShotgun = dsc_[id].bShotgun;
        s.dwMagazine = magazine;
        s.fReloadSpeed = 1.0f;
        s.fTimeSinceShot = 10.0f;
        // The manager keeps a raw pointer to the fixture's slot; TearDown's Init and Reset run
        // before the fixture goes away.
        g_WeaponMgr.m_pCarried[id] = &s;
        g_WeaponMgr.m_dwAmmo[id] = reserve;
        g_WeaponMgr.SelectWeaponNow(int32_t(id));
        return &s;
    }
    // The frame time is set before the loop, so each Update advances by dt. With the default of
    // 0.05, 20 frames are one second.
    static void Frames(int n, float dt = 0.05f) {
        g_Engine.m_fFrameTime = dt;
        for (int i = 0; i < n; ++i)
            g_WeaponMgr.Update();
    }

    // Fixture-owned storage for the weapon descriptions and slots that Hold hands to the manager;
    // a fresh fixture per case gives each case clean copies.
    ItemDescription dsc_[5] = {};
    ItemSlot slot_[5] = {};
    actorhooks::Hooks savedHooks_;
};

// Seeded: every component of every spread lies within half the size, and
// the draws reach out to that half.
TEST_F(WeaponShotTest, TheSpreadOfAnAutomaticBurstStaysWithinHalfItsSizeAfterAStraightFirstShot) {
    Hold(kMp, 10, 100);
    // The opening shot of an MP burst: the MpOpeningABurstGoesStraight row gives size 0, so every
    // component must be exactly zero.
    g_WeaponMgr.Fire();
    EXPECT_EQ(g_WeaponMgr.m_bFirstShot, 1);
    EXPECT_EQ(g_WeaponMgr.m_vLastSpread.x, 0.0f);
    EXPECT_EQ(g_WeaponMgr.m_vLastSpread.y, 0.0f);
    EXPECT_EQ(g_WeaponMgr.m_vLastSpread.z, 0.0f);
    float widest = 0, lowest = 0, highest = 0;
    // Before each shot the magazine is refilled and the slot's timer set to 1.0, above the MP's
    // 0.09 delay, so each of the 200 calls fires and none reloads.
    for (int shot = 0; shot < 200; ++shot) {
        g_WeaponMgr.m_pCurrentWeapon->dwMagazine = 10;
        g_WeaponMgr.m_pCurrentWeapon->fTimeSinceShot = 1.0f;
        g_WeaponMgr.Fire();
        ASSERT_EQ(g_WeaponMgr.m_bFirstShot, 0) << "the burst goes on while the trigger is held";
        const float c[3] = {g_WeaponMgr.m_vLastSpread.x, g_WeaponMgr.m_vLastSpread.y,
                            g_WeaponMgr.m_vLastSpread.z};
        for (float v : c) {
            // The MP at the hip has size 0.05 in the table, so half of it, 0.025, bounds each
            // component.
            ASSERT_LE(std::fabs(v), 0.025f);
            widest = std::max(widest, std::fabs(v));
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    }
    // With seed 7, the draws come within 0.001 of that half and pass 0.02 on both signs, so the
    // spread is neither one-sided nor shrunk.
    EXPECT_GT(widest, 0.024f);
    EXPECT_LT(lowest, -0.02f);
    EXPECT_GT(highest, 0.02f);
}

TEST_F(WeaponShotTest, TheScopedSniperShootsWithoutSpread) {
    Hold(kSniper);
    g_WeaponMgr.m_bScopeZoom = 1;
    g_WeaponMgr.m_bAiming = 1;
    g_WeaponMgr.m_fAimProgress = 1.0f;
    // Clearing the first-shot flag rules out the straight opening shot, so the zero spread must
    // come from the scope, as in the SniperScoped row.
    g_WeaponMgr.m_bFirstShot = 0;
    g_WeaponMgr.FireShot();
    EXPECT_EQ(g_WeaponMgr.m_vLastSpread.x, 0.0f);
    EXPECT_EQ(g_WeaponMgr.m_vLastSpread.y, 0.0f);
    EXPECT_EQ(g_WeaponMgr.m_vLastSpread.z, 0.0f);
}

// Recoil by weapon id; a launcher kicks 0.5; each shot sets the phase and
// speed and the capped hit-back, and starts the slot's shot timer again.
TEST_F(WeaponShotTest, EachWeaponKicksByItsIdAndTheLauncherByHalf) {
    // Expected kick per id, in the order of the id constants.
    const float kKick[] = {0.24f, 0.22f, 0.1f, 0.5f, 0.16f};
    for (uint32_t id : {kPistol, kMp, kShotgun, kLauncher, kSniper}) {
        SCOPED_TRACE(dsc_[id].szKeyName);
        dsc_[id].fHitBack = 1.7f;
        ItemSlot* s = Hold(id);
        // Zeroed so that the values read after Fire come from this one shot.
        g_WeaponMgr.m_fKick = g_WeaponMgr.m_fKickPhase = g_WeaponMgr.m_fKickSpeed = 0;
        g_WeaponMgr.m_dwWeaponState = CWeaponMgr::READY;
        g_WeaponMgr.m_bTriggerReleased = true;
        g_WeaponMgr.Fire();
        EXPECT_FLOAT_EQ(g_WeaponMgr.m_fKick, kKick[id]);
        EXPECT_EQ(g_WeaponMgr.m_fKickPhase, 1.0f);
        EXPECT_EQ(g_WeaponMgr.m_fKickSpeed, 2.0f);
        EXPECT_EQ(g_WeaponMgr.m_fHitBack, 1.0f);
        EXPECT_EQ(s->fTimeSinceShot, 0.0f);
        // Hold gave five rounds, so one shot leaves four.
        EXPECT_EQ(s->dwMagazine, 4u);
    }
}

// The view's kick lifts the pitch by less than 0.2 x (pitch + pi/2) x 0.01
// and turns the yaw a tenth as far; aimed it is 0.95 of that, scoped a
// fifth: the same draws give exactly those ratios.
TEST_F(WeaponShotTest, TheViewKicksUpLessAimedAndAFifthScoped) {
    Hold(kSniper);
    auto kick = [](bool aimed, bool scoped) {
        // Reseeding before each call gives every variant the same draws, so only the aim and scope
        // factors differ between the results.
        os::Srand(11);
        g_Mouse.m_State.pitch = 0.3;
        g_Mouse.m_State.yaw = 1.0;
        // 0.05 and 0.06 straddle the aim level at which the weaker kick applies; m_bAiming stays 0
        // throughout.
        g_WeaponMgr.m_fAimProgress = aimed ? 0.06f : 0.05f;
        g_WeaponMgr.m_bScopeZoom = scoped;
        g_WeaponMgr.m_bAiming = 0;
        g_WeaponMgr.FireShot();
        return std::pair<double, double>(0.3 - g_Mouse.m_State.pitch, g_Mouse.m_State.yaw - 1.0);
    };
    const auto [up, turn] = kick(false, false);
    EXPECT_GT(up, 0.0);
    // Worked bound: 0.2 x (0.3 + 1.5708) x 0.01 = 0.00374 radians of pitch at most.
    EXPECT_LT(up, 0.2 * (0.3 + M_PI / 2) * 0.01);
    EXPECT_NEAR(std::fabs(turn), up * 0.1, 1e-7);
    EXPECT_NEAR(kick(true, false).first, up * 0.95, 1e-7);
    // Aimed and scoped multiply: 0.95 x 0.2 = 0.19 of the hip kick.
    EXPECT_NEAR(kick(true, true).first, up * 0.95 * 0.2, 1e-7);
}

// The launcher's kick: 0.2 x (pitch + pi/2) x m x 0.04 at most, m halved
// aimed and 0.6 crouched, the yaw turned as far as the pitch.
TEST_F(WeaponShotTest, TheLauncherKicksFourTimesHarderAndTurnsTheYawAsFar) {
    Hold(kLauncher);
    auto kick = [](float aim, bool crouched) {
        os::Srand(5);
        // Starting from pitch 0, the bound is 0.2 x 1.5708 x 0.04 = 0.01257.
        g_Mouse.m_State.pitch = 0.0;
        g_Mouse.m_State.yaw = 0.0;
        g_WeaponMgr.m_fAimProgress = aim;
        // Sets the global player's crouch, which TearDown clears again.
        g_Player.m_bCrouched = crouched;
        g_WeaponMgr.FireLauncher();
        return std::pair<double, double>(-g_Mouse.m_State.pitch, g_Mouse.m_State.yaw);
    };
    const auto [up, turn] = kick(0.0f, false);
    EXPECT_GT(up, 0.0);
    EXPECT_LT(up, 0.2 * M_PI / 2 * 0.04);
    EXPECT_NEAR(std::fabs(turn), up, 1e-7);
    EXPECT_NEAR(kick(0.5f, false).first, up * 0.5, 1e-7);
    // Half for aiming, times 0.6 for crouching: 0.5 x 0.6 = 0.3.
    EXPECT_NEAR(kick(0.5f, true).first, up * 0.3, 1e-7);
}

// The fire request's rules, each from a ready MP with rounds unless the
// case changes it: whether a round left the magazine and the state after.
struct FireCase {
    const char* name;
    uint32_t weapon;
    // Runs after Hold, so it overrides Hold's defaults on the manager, the slot or the
    // description.
    void (*set)(CWeaponMgr&, ItemSlot&, ItemDescription&);
    // True when exactly one round must leave the magazine.
    bool fired;
    uint32_t state;
};

// Raw weapon states 1, 5, 8 and 9 are written in and expected to stay as they were.
const FireCase kFireCases[] = {
    {"ReadyFires", kMp, [](CWeaponMgr&, ItemSlot&, ItemDescription&) {}, true, CWeaponMgr::FIRING},
    {"ReloadingRefuses", kMp, [](CWeaponMgr& w, ItemSlot&, ItemDescription&) { w.m_dwWeaponState = 1; },
     false, 1},
    {"DrawingRefuses", kMp, [](CWeaponMgr& w, ItemSlot&, ItemDescription&) { w.m_dwWeaponState = 5; }, false,
     5},
    {"GrenadeRefuses", kMp, [](CWeaponMgr& w, ItemSlot&, ItemDescription&) { w.m_dwWeaponState = 8; }, false,
     8},
    {"SecondGrenadeRefuses", kMp, [](CWeaponMgr& w, ItemSlot&, ItemDescription&) { w.m_dwWeaponState = 9; },
     false, 9},
    {"LoweredRefuses", kMp, [](CWeaponMgr& w, ItemSlot&, ItemDescription&) { w.m_bLowered = 1; }, false,
     CWeaponMgr::READY},
    {"SwitchingRefuses", kMp, [](CWeaponMgr& w, ItemSlot&, ItemDescription&) { w.m_fSwitchDirection = 1.0f; },
     false, CWeaponMgr::READY},
    {"KnifeRefuses", kMp, [](CWeaponMgr& w, ItemSlot&, ItemDescription&) { w.m_dwKnife = 2; }, false,
     CWeaponMgr::READY},
    {"HiddenForACutSceneRefuses", kMp,
     [](CWeaponMgr& w, ItemSlot&, ItemDescription&) { w.m_bHiddenForCutScene = 1; }, false,
     CWeaponMgr::READY},
    {"NoShootSocketNeverFires", kMp,
     [](CWeaponMgr&, ItemSlot&, ItemDescription& d) { d.szShootSocket[0] = 0; }, false, CWeaponMgr::READY},
    {"SingleShotNeedsTheTriggerReleased", kPistol,
     [](CWeaponMgr& w, ItemSlot&, ItemDescription&) { w.m_bTriggerReleased = false; }, false,
     CWeaponMgr::READY},
    {"AutomaticFiresWithTheTriggerHeld", kMp,
     [](CWeaponMgr& w, ItemSlot&, ItemDescription&) { w.m_bTriggerReleased = false; }, true,
     CWeaponMgr::FIRING},
    {"EmptyMagazineReloads", kMp, [](CWeaponMgr&, ItemSlot& s, ItemDescription&) { s.dwMagazine = 0; }, false,
     CWeaponMgr::RELOADING},
    {"FiringWaitsForTheDelay", kMp,
     [](CWeaponMgr& w, ItemSlot& s, ItemDescription&) {
         // 0.08 is below the MP's 0.09 delay, so no round leaves and the state stays FIRING.
         w.m_dwWeaponState = CWeaponMgr::FIRING;
         s.fTimeSinceShot = 0.08f;
     },
     false, CWeaponMgr::FIRING},
    {"FiringAgainAfterTheDelay", kMp,
     [](CWeaponMgr& w, ItemSlot& s, ItemDescription&) {
         w.m_dwWeaponState = CWeaponMgr::FIRING;
         // Exactly the 0.09 delay counts as passed: the row fires.
         s.fTimeSinceShot = 0.09f;
     },
     true, CWeaponMgr::FIRING},
    // An empty magazine with a last delay above 0.1 waits that long before
    // its reload starts.
    {"EmptyWaitsForTheLastDelay", kMp,
     [](CWeaponMgr& w, ItemSlot& s, ItemDescription& d) {
         w.m_dwWeaponState = CWeaponMgr::FIRING;
         s.dwMagazine = 0;
         s.fTimeSinceShot = 0.15f;
         // 0.18 is above 0.1 and 0.15 has not reached it, so the empty weapon stays in FIRING
         // instead of reloading.
         d.fShootDelayLast = 0.18f;
     },
     false, CWeaponMgr::FIRING},
    {"ALastDelayOfATenthIsNotUsed", kMp,
     [](CWeaponMgr& w, ItemSlot& s, ItemDescription& d) {
         w.m_dwWeaponState = CWeaponMgr::FIRING;
         s.dwMagazine = 0;
         s.fTimeSinceShot = 0.095f;
         // 0.095 lies between the MP's 0.09 delay and 0.1; the row still expects no round and
         // FIRING kept.
         d.fShootDelayLast = 0.1f;
     },
     false, CWeaponMgr::FIRING},
};

// Inheriting the fixture gives every row the same SetUp and TearDown as the other shot cases.
class FireRequestTable : public WeaponShotTest, public ::testing::WithParamInterface<FireCase> {};

TEST_P(FireRequestTable, FiresOnlyWhenItsRulesAllow) {
    const FireCase& c = GetParam();
    ItemSlot* s = Hold(c.weapon);
    c.set(g_WeaponMgr, *s, dsc_[c.weapon]);
    const uint32_t before = s->dwMagazine;
    g_WeaponMgr.Fire();
    // The one round is added to the count after the shot, rather than subtracted from the count
    // before, so that no negative result can wrap in unsigned arithmetic.
    EXPECT_EQ(s->dwMagazine + (c.fired ? 1u : 0u), before);
    EXPECT_EQ(g_WeaponMgr.m_dwWeaponState, c.state);
}

INSTANTIATE_TEST_SUITE_P(Shots, FireRequestTable, ::testing::ValuesIn(kFireCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The shot animation: looped for an automatic weapon, once for a single
// shot and a rocket launcher, the last-bullet animation for the last round,
// none once aimed past 0.2.
TEST_F(WeaponShotTest, TheShotAnimationLoopsOnlyForAutomaticWeaponsAndMarksTheLastRound) {
    // Named animations are placed in the descriptions so that m_szAnim can be compared after each
    // shot.
    std::snprintf(dsc_[kMp].szAnims[ItemDescription::SHOOT], 32, "strzal");
    std::snprintf(dsc_[kMp].szAnims[ItemDescription::LAST_BULLET_SHOOT], 32, "ostatni");
    std::snprintf(dsc_[kPistol].szAnims[ItemDescription::SHOOT], 32, "strzal");
    std::snprintf(dsc_[kLauncher].szAnims[ItemDescription::SHOOT], 32, "strzal");
    Hold(kMp, 5);
    g_WeaponMgr.Fire();
    EXPECT_STREQ(g_WeaponMgr.m_szAnim, "strzal");
    EXPECT_EQ(g_WeaponMgr.m_bAnimLoop, 1);
    // With one round left, that shot is the last one and takes the last-bullet animation.
    Hold(kMp, 1);
    g_WeaponMgr.Fire();
    EXPECT_STREQ(g_WeaponMgr.m_szAnim, "ostatni");
    Hold(kPistol, 3);
    // Hold leaves the trigger flag as it was, so single-shot weapons need it released again before
    // they fire.
    g_WeaponMgr.m_bTriggerReleased = true;
    g_WeaponMgr.Fire();
    EXPECT_STREQ(g_WeaponMgr.m_szAnim, "strzal");
    EXPECT_EQ(g_WeaponMgr.m_bAnimLoop, 0);
    // For the launcher, only the loop flag is checked, not the animation name.
    Hold(kLauncher, 1);
    g_WeaponMgr.m_bTriggerReleased = true;
    g_WeaponMgr.Fire();
    EXPECT_EQ(g_WeaponMgr.m_bAnimLoop, 0);
    Hold(kMp, 5);
    // Cleared first, so that an empty name afterwards shows that no animation was set for the shot
    // aimed at 0.21.
    g_WeaponMgr.m_szAnim[0] = 0;
    g_WeaponMgr.m_fAimProgress = 0.21f;
    g_WeaponMgr.Fire();
    EXPECT_STREQ(g_WeaponMgr.m_szAnim, "");
}

// A single-shot weapon fires again only once the trigger was let go and
// its delay passed: the player's fire key held gives one shot.
TEST_F(WeaponShotTest, HoldingTheTriggerOfASingleShotWeaponFiresOnce) {
    ItemSlot* s = Hold(kPistol, 5);
    // 20 frames at 0.05 give one second, four times the pistol's 0.25 delay, so only the held
    // trigger can limit it to one shot.
    for (int frame = 0; frame < 20; ++frame) {
        g_WeaponMgr.Fire();
        Frames(1);
    }
    EXPECT_EQ(s->dwMagazine, 4u);
    // Releasing the trigger and running one frame lets the next Fire take a second round.
    g_WeaponMgr.m_bTriggerReleased = true;
    Frames(1);
    g_WeaponMgr.Fire();
    EXPECT_EQ(s->dwMagazine, 3u);
}

} // namespace

} // namespace weapon_shots_test
