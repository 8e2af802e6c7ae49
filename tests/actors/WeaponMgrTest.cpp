// The weapon manager's state machine on hand-made weapons without models:
// switching and drawing, reloads, running dry, the rocket launcher's reload,
// the lowered pose, the wheel, aiming and its refusals, the field of view,
// the scope's zoom and the depth of field.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <cmath>
#include <cstring>
#include <string>

#include "actors/ActorHooks.h"
#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Mouse.h"
#include "game/frame/MainGame.h"
#include "game/story/CutScene.h"
#include "game/ui/Panel.h"
#include "render/PostProcess.h"
#include "tests/support/CutSceneFixture.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace weapon_mgr_test {

namespace {

// The HUD's views and scope flags off.
void ClearPanelViews() {
    for (bool& scope : g_Panel.m_bScope)
        scope = false;
    g_Panel.m_bSniperView = g_Panel.m_bBinocularView = false;
}

// Most rates in these cases are checked as multiples of this step. Aiming at 4 per second gains
// 0.2 a frame, a switch at 3 per second moves 0.15 a frame, and forty frames make two seconds.
constexpr float kDt = 0.05f;
// Each id is also the index into m_pCarried, m_dwAmmo, dsc_ and slot_. The cases treat slots 5 to
// 7 apart from the lower ones: taken at once they leave the hands empty, and chosen by a key they
// holster.
constexpr uint32_t kPistol = 0, kMp = 1, kShotgun = 2, kLauncher = 3, kSniper = 4, kGrenadeLauncher = 5;

class WeaponTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Level frame 400 is past the wheel's frame-150 gate, so wheel input acts unless a case
        // lowers it.
        g_MainGame.m_iLevelFrame = 400;
        // The projection case turns this on to watch the camera's projection being rebuilt; the
        // other cases run with it off.
        g_Engine.m_bWorldRunning = 0;
        // Either flag left on would freeze the aim, as in TheHaltHoldsTheState, or keep the field
        // of view normal, as in the override case.
        g_Engine.m_bWeaponHalt = g_Engine.m_bScopeOverride = 0;
        g_Mouse.m_bScopeOverride = false;
        g_Mouse.m_State.wheel = g_Mouse.m_State.yaw = 0;
        // Off the ground, an airborne timer lowers the weapon after 1.5 s. Starting on the ground
        // keeps the pose up unless a case asks otherwise.
        g_Player.m_bOnGround = true;
        g_Player.m_bBezier = g_Player.m_bBezierFast = g_Player.m_bOnLadder = false;
        ClearPanelViews(); // no scope flags of an earlier case's zoom
        // A running cut-scene zeroes the aim each update, so one left over from an earlier case
        // would spoil the aim and FOV checks.
        support::FixtureScene::Stop();
        g_Camera.m_fFovFactor = CWeaponMgr::NORMAL_FOV_FACTOR;
        WeaponsEnabled = 1;
        // Hand-made weapons only: no carry-over, no start kit.
        savedHooks_ = actorhooks::Installed();
        actorhooks::Hooks hooks = savedHooks_;
        hooks.ClearWeaponsLevel = [] { return true; };
        actorhooks::Install(hooks);
        CWeaponMgr& w = g_WeaponMgr;
        // Reset, then Init, then the fields below are cleared by hand so every case starts READY
        // with empty hands.
        w.Reset();
        w.Init();
        w.m_bCarryOverPending = 0;
        // These timers drive the lowered pose and the landing dip. Zeroing them stops leftover air
        // time or landing from moving the model.
        w.m_fGroundTimer = w.m_fAirTimer = w.m_fLandingBlend = 0;
        w.m_bHiddenForCutScene = 0;
        // With the knife out, ToggleAim refuses, as the KnifeOut case shows.
        w.m_dwKnife = 0;
        w.m_bLaserOn = 0;
        // Carry sets only its own id's reserve, so every other reserve must start at zero.
        // FullAmmoFillsEveryCarriedReserve relies on this for the weapon it leaves uncarried.
        for (uint32_t& a : w.m_dwAmmo)
            a = 0;
        const char* names[] = {"Glock", "MP", "Shotgun", "rlauncher", "Sniper", "GLauncher"};
        for (uint32_t id = 0; id < 6; ++id) {
            ItemDescription& d = dsc_[id];
            std::snprintf(d.szKeyName, sizeof d.szKeyName, "%s", names[id]);
            d.dwUniqueId = id;
            d.bWeapon = 1;
            d.bCanAim = 1;
            // This is the full magazine: 10 + id, so 11 for the MP. The reload cases top up to it,
            // e.g. 3 rounds plus 8 from a reserve of 50 leaves 42.
            d.dwAmmo = 10 + id;
            // FullAmmo fills each carried reserve to this cap.
            d.dwMaxAmmoCarried = 100;
            // Firing cases override this delay where they time the shot cycle.
            d.fShootDelay = 0.1f;
            d.fReloadAnimCoef = 1.0f;
            // The cases match m_szAnim against these names. The third is the idle pose after a
            // draw or an aim, the sixth the reload, the seventh the aim and the eighth the lowered
            // pose.
            static const char* anims[ItemDescription::NUM_ANIMS] = {
                "strzal", "ostatni", "stoi", "hit", "hit2", "przeladuj", "celuj", "biegnie", "wybiera"};
            for (int a = 0; a < ItemDescription::NUM_ANIMS; ++a)
                std::snprintf(d.szAnims[a], sizeof d.szAnims[a], "%s", anims[a]);
        }
        // The rocket launcher reloads by drawing itself again and lowers at 1 per second instead
        // of 3 when switched away from.
        dsc_[kLauncher].bRocketLauncher = 1;
        // The sniper's flag gives the scoped zoom, a FOV of 0.14 fully aimed. It also makes aiming
        // refused in the HUD's sniper and binocular views.
        dsc_[kSniper].bSnajperCelownik = 1;
        // This is the baseline for checking that a raise adds exactly one to the weapon bars.
        bars_ = g_Panel.m_dwWeaponBars;
    }
    // m_pCarried and m_pCurrentWeapon were set to this fixture's slot_ entries. The global manager
    // is re-initialised and reset, and the saved hooks reinstalled, before the next case builds
    // its own.
    void TearDown() override {
        g_WeaponMgr.Init();
        g_WeaponMgr.m_bCarryOverPending = 0;
        g_WeaponMgr.Reset();
        actorhooks::Install(savedHooks_);
        support::FixtureScene::Stop();
        g_Camera.m_fFovFactor = CWeaponMgr::NORMAL_FOV_FACTOR;
        ClearPanelViews();
    }

    // A weapon carried under its id with its magazine and reserve.
    ItemSlot* Carry(uint32_t id, uint32_t magazine, uint32_t reserve) {
        ItemSlot& s = slot_[id];
        // Clear comes first, so state from an earlier Carry of the same slot, such as bFullAmmo,
        // does not survive.
        s.Clear();
        s.bUsed = s.bWeapon = 1;
        s.bCanAim = 1;
        s.dwIndex = s.dwWeaponId = id;
        s.dwState = 1;
        s.pDescription = &dsc_[id];
        s.dwMagazine = magazine;
        s.fReloadSpeed = 1.0f;
        // Ten seconds is far past any shoot delay here, so a carried weapon never starts mid-shot.
        s.fTimeSinceShot = 10.0f;
        // The slot counts as carried only through m_pCarried. Its reserve lives in the manager,
        // not in the slot.
        g_WeaponMgr.m_pCarried[id] = &s;
        g_WeaponMgr.m_dwAmmo[id] = reserve;
        return &s;
    }
    ItemSlot* Hold(uint32_t id, uint32_t magazine = 5, uint32_t reserve = 50) {
        ItemSlot* s = Carry(id, magazine, reserve);
        // SelectWeaponNow puts the weapon in hand with no lowering or raising, so a held case
        // starts READY.
        g_WeaponMgr.SelectWeaponNow(int32_t(id));
        return s;
    }
    // Frames writes the engine's frame time before updating, so every Update in the loop sees the
    // same step.
    static void Frames(int n, float dt = kDt) {
        g_Engine.m_fFrameTime = dt;
        for (int i = 0; i < n; ++i)
            g_WeaponMgr.Update();
    }
    // Updates until the switch ends (at most two seconds).
    static void FinishSwitch() {
        // The loop stops once the switch direction returns to 0 or after 40 × 0.05 = 2 s, so a
        // stuck switch cannot hang the test.
        for (int i = 0; i < 40 && g_WeaponMgr.m_fSwitchDirection != 0.0f; ++i)
            Frames(1);
    }
    static uint32_t State() { return g_WeaponMgr.m_dwWeaponState; }

    ItemDescription dsc_[8] = {};
    ItemSlot slot_[8] = {};
    uint32_t bars_ = 0;
    actorhooks::Hooks savedHooks_;
    // These four globals are put back when the fixture ends. The depth-of-field case changes
    // m_fMaxCoC, and the projection case turns m_bWorldRunning on.
    support::Restore<int32_t, uint8_t, float, float> saved_{
        g_MainGame.m_iLevelFrame, g_Engine.m_bWorldRunning, g_Engine.m_fFrameTime, g_PostProcess.m_fMaxCoC};
};

// ---- Switching ----------------------------------------------------------------------------------

TEST_F(WeaponTest, AKeyForTheWeaponInHandChangesNothing) {
    ItemSlot* mp = Hold(kMp);
    // Asking for the MP while it is already in hand must start no switch at all.
    g_WeaponMgr.SelectWeaponAnimated(int32_t(kMp));
    EXPECT_EQ(g_WeaponMgr.m_fSwitchDirection, 0.0f);
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::READY));
    Frames(3);
    EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, mp);
    EXPECT_EQ(g_WeaponMgr.m_dwCurrentWeaponId, kMp);
}

TEST_F(WeaponTest, WithEmptyHandsTheWeaponIsRaisedAtOnce) {
    ItemSlot* mp = Carry(kMp, 5, 50);
    g_WeaponMgr.SelectWeaponAnimated(int32_t(kMp));
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::SWITCHING));
    // With nothing in hand, the switch begins already fully lowered at progress 1. The first
    // update puts the MP in hand and starts raising, shown by direction −1.
    EXPECT_EQ(g_WeaponMgr.m_fSwitchProgress, 1.0f);
    EXPECT_EQ(g_WeaponMgr.m_dwCurrentWeaponId, CWeaponMgr::NO_WEAPON_ID);
    Frames(1);
    EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, mp);
    EXPECT_EQ(g_WeaponMgr.m_dwCurrentWeaponId, kMp);
    EXPECT_EQ(g_WeaponMgr.m_fSwitchDirection, -1.0f) << "now raised";
    // Raising a weapon adds exactly one to the panel's weapon bars.
    EXPECT_EQ(g_Panel.m_dwWeaponBars, bars_ + 1);
    EXPECT_STREQ(g_WeaponMgr.m_szAnim, "stoi") << "without a model the draw has ended: idle";
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::READY));
}

TEST_F(WeaponTest, AnEmptySlotBelowFiveIsNoChoiceButFiveToSevenHolster) {
    Hold(kMp);
    // The shotgun is not carried, and below slot 5 an empty choice is refused outright.
    g_WeaponMgr.SelectWeaponAnimated(int32_t(kShotgun));
    EXPECT_EQ(g_WeaponMgr.m_fSwitchDirection, 0.0f);
    // Slot 5 is not carried either, yet the request lowers the MP, and the hands end empty at
    // progress 0.
    g_WeaponMgr.SelectWeaponAnimated(int32_t(kGrenadeLauncher));
    EXPECT_EQ(g_WeaponMgr.m_fSwitchDirection, 1.0f);
    FinishSwitch();
    EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, nullptr);
    EXPECT_EQ(g_WeaponMgr.m_fSwitchProgress, 0.0f);
}

TEST_F(WeaponTest, TakenAtOnceFromFiveOnTheHandsAreEmpty) {
    Hold(kMp);
    Carry(kGrenadeLauncher, 1, 1);
    // Even a carried weapon in slot 5, taken at once, leaves the hands empty, as does −1.
    g_WeaponMgr.SelectWeaponNow(int32_t(kGrenadeLauncher));
    EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, nullptr);
    g_WeaponMgr.SelectWeaponNow(-1);
    EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, nullptr);
}

struct SwitchCase {
    const char* name;
    uint32_t from;
    float lowerSpeed;
};

class WeaponSwitch : public WeaponTest, public ::testing::WithParamInterface<SwitchCase> {};

// Lowering runs at the old weapon's speed, raising at 3 per second.
TEST_P(WeaponSwitch, LowersAtTheOldWeaponsSpeedAndRaisesAtThree) {
    const SwitchCase& c = GetParam();
    // Any magazine and reserve would do here; only the lowering speed depends on which weapon is
    // held.
    Hold(c.from, 1, 10);
    ItemSlot* pistol = Carry(kPistol, 5, 5);
    g_WeaponMgr.SelectWeaponAnimated(int32_t(kPistol));
    Frames(2);
    // After two frames the old weapon has lowered by 2 × 0.05 × speed: 0.3 for the MP and 0.1 for
    // the rocket launcher.
    EXPECT_NEAR(g_WeaponMgr.m_fSwitchProgress, 2 * kDt * c.lowerSpeed, 1e-5f);
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::SWITCHING));
    // Lowering continues while the direction is positive. When progress reaches 1, the pistol goes
    // in hand at full depth.
    while (g_WeaponMgr.m_fSwitchDirection > 0.0f)
        Frames(1);
    EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, pistol);
    EXPECT_EQ(g_WeaponMgr.m_fSwitchProgress, 1.0f);
    Frames(2);
    // Raising runs at 3 per second whatever the new weapon, so two frames give 1 − 0.3 = 0.7.
    EXPECT_NEAR(g_WeaponMgr.m_fSwitchProgress, 1.0f - 2 * kDt * 3.0f, 1e-5f);
    FinishSwitch();
    EXPECT_EQ(g_WeaponMgr.m_fSwitchProgress, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Weapons, WeaponSwitch,
                         ::testing::Values(SwitchCase{"FromTheMp", kMp, 3.0f},
                                           SwitchCase{"FromTheRocketLauncher", kLauncher, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Next from the sniper (4) finds 5 to 7 empty and wraps to the pistol (0), which is skipped with
// no rounds at all. It then takes the MP (1), which counts because its reserve has 3.
TEST_F(WeaponTest, NextAndPreviousSkipEmptyWeaponsAndWrap) {
    Hold(kSniper, 5, 5);
    Carry(kPistol, 0, 0);
    ItemSlot* mp = Carry(kMp, 0, 3);
    g_WeaponMgr.SelectNextWeapon();
    EXPECT_EQ(g_WeaponMgr.m_pPending, mp) << "5-7 empty, 0 dry, 1 has rounds";
    FinishSwitch();
    ItemSlot* shotgun = Carry(kShotgun, 2, 0);
    // Previous from the MP skips the dry pistol, wraps down through the empty 7 to 5 and reaches
    // the sniper.
    g_WeaponMgr.SelectPreviousWeapon();
    EXPECT_EQ(g_WeaponMgr.m_pPending, g_WeaponMgr.m_pCarried[kSniper]) << "0 dry, wraps to 7 down to 4";
    FinishSwitch();
    // From the sniper, slot 3 holds nothing, so the shotgun (2), with 2 rounds and no reserve, is
    // chosen.
    g_WeaponMgr.SelectPreviousWeapon();
    EXPECT_EQ(g_WeaponMgr.m_pPending, shotgun);
}

// ---- Reloading ----------------------------------------------------------------------------------

struct ReloadCase {
    const char* name;
    uint32_t magazine, reserve;
    bool fullAmmo;
    uint32_t state;         // right after the request
    uint32_t magazineAfter; // after the reload's end
    uint32_t reserveAfter;
};

class WeaponReload : public WeaponTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(WeaponReload, MovesWhatTheMagazineLacksFromTheReserve) {
    const ReloadCase& c = GetParam();
    ItemSlot* mp = Hold(kMp, c.magazine, c.reserve); // a full magazine is 11
    mp->bFullAmmo = c.fullAmmo;
    // Aiming is set first so that an accepted reload can be seen to drop it.
    g_WeaponMgr.m_bAiming = 1;
    g_WeaponMgr.Reload();
    EXPECT_EQ(State(), c.state);
    if (c.state == CWeaponMgr::RELOADING) {
        EXPECT_EQ(g_WeaponMgr.m_bAiming, 0) << "aim goes off";
        EXPECT_STREQ(g_WeaponMgr.m_szAnim, "przeladuj");
    }
    // Without a model the reload's end comes on the next update, when the rounds are moved.
    Frames(1);
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::READY));
    EXPECT_EQ(mp->dwMagazine, c.magazineAfter);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[kMp], c.reserveAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Weapons, WeaponReload,
    ::testing::Values(ReloadCase{"FullMagazineRefused", 11, 50, false, CWeaponMgr::READY, 11, 50},
                      ReloadCase{"NoReserveWithRoundsLeftRefused", 3, 0, false, CWeaponMgr::READY, 3, 0},
                      ReloadCase{"TopsUpTheMagazine", 3, 50, false, CWeaponMgr::RELOADING, 11, 42},
                      ReloadCase{"TakesWhatTheReserveHas", 3, 5, false, CWeaponMgr::RELOADING, 8, 0},
                      ReloadCase{"FullAmmoTakesNothing", 3, 50, true, CWeaponMgr::RELOADING, 11, 50}),
    [](const auto& info) { return std::string(info.param.name); });

struct DryCase {
    const char* name;
    uint32_t inHand;
    uint32_t expected;
};

class WeaponDry : public WeaponTest, public ::testing::WithParamInterface<DryCase> {};

// An empty magazine with no reserve switches forward, or backward for the
// shotgun.
TEST_P(WeaponDry, ReloadingWithNothingToLoadSwitches) {
    const DryCase& c = GetParam();
    Carry(kPistol, 5, 5);
    Carry(kMp, 5, 5);
    Carry(kShotgun, 5, 5);
    // The launcher is carried with rounds so that the shotgun's forward neighbour would also be
    // valid. A pick of the MP therefore proves the shotgun goes backward.
    Carry(kLauncher, 1, 1);
    Hold(c.inHand, 0, 0);
    g_WeaponMgr.Reload();
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::SWITCHING));
    EXPECT_EQ(g_WeaponMgr.m_pPending, g_WeaponMgr.m_pCarried[c.expected]);
}

INSTANTIATE_TEST_SUITE_P(Weapons, WeaponDry,
                         ::testing::Values(DryCase{"MpForward", kMp, kShotgun},
                                           DryCase{"ShotgunBackward", kShotgun, kMp},
                                           DryCase{"PistolForward", kPistol, kMp}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeaponTest, ARocketLauncherReloadsByDrawingItselfAgain) {
    // The launcher is held empty with 2 in reserve. One FIRING update moves one rocket in, leaving
    // 1 and 1, drops the aim and starts a switch to the launcher itself.
    ItemSlot* launcher = Hold(kLauncher, 0, 2);
    g_WeaponMgr.m_dwWeaponState = CWeaponMgr::FIRING;
    g_WeaponMgr.m_bAiming = 1;
    Frames(1);
    EXPECT_EQ(g_WeaponMgr.m_bAiming, 0);
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::SWITCHING));
    EXPECT_EQ(g_WeaponMgr.m_pPending, launcher);
    EXPECT_EQ(launcher->dwMagazine, 1u);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[kLauncher], 1u);
    FinishSwitch();
    EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, launcher);
    // No further rocket is taken by this redraw, since the magazine is already loaded.
    EXPECT_EQ(g_WeaponMgr.m_fSwitchProgress, 0.0f) << "the launcher's draw ends the switch at once";
    EXPECT_EQ(launcher->dwMagazine, 1u) << "loaded already";
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[kLauncher], 1u);

    // The last rocket gone: back to the previous weapon with rounds.
    ItemSlot* mp = Carry(kMp, 5, 5);
    g_WeaponMgr.m_dwAmmo[kLauncher] = 0;
    g_WeaponMgr.m_dwWeaponState = CWeaponMgr::FIRING;
    Frames(1);
    EXPECT_EQ(g_WeaponMgr.m_pPending, mp);
}

// An ordinary switch to an emptied launcher loads one rocket while drawing: a reserve of 3 becomes
// a magazine of 1 and a reserve of 2.
TEST_F(WeaponTest, AnEmptiedLauncherDrawnLoadsOneRocketFromTheReserve) {
    Hold(kMp);
    ItemSlot* launcher = Carry(kLauncher, 0, 3);
    g_WeaponMgr.SelectWeaponAnimated(int32_t(kLauncher));
    FinishSwitch();
    EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, launcher);
    EXPECT_EQ(launcher->dwMagazine, 1u);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[kLauncher], 2u);
}

// A shot's cycle ends once the trigger is up and the delay has passed; an
// emptied magazine then reloads.
TEST_F(WeaponTest, TheShotCycleEndsAfterTheDelayAndAnEmptyMagazineReloads) {
    dsc_[kMp].fShootDelay = 0.075f;
    ItemSlot* mp = Hold(kMp, 0, 20);
    g_WeaponMgr.m_dwWeaponState = CWeaponMgr::FIRING;
    mp->fTimeSinceShot = 0;
    g_WeaponMgr.m_bTriggerReleased = false;
    // While the trigger is held, the cycle stays FIRING however much time passes.
    Frames(3);
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::FIRING)) << "trigger still held";
    g_WeaponMgr.m_bTriggerReleased = true;
    mp->fTimeSinceShot = 0;
    // One frame after the release, 0.05 s has passed against a 0.075 s delay. The second frame
    // reaches 0.10 s, ends the cycle and, with an empty magazine and 20 in reserve, starts a
    // reload.
    Frames(1);
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::FIRING)) << "0.05 s of a 0.075 s delay";
    Frames(1);
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::RELOADING));
}

// ---- The lowered pose ---------------------------------------------------------------------------

TEST_F(WeaponTest, OneAndAHalfSecondsAirborneLowerTheWeaponAndTakeTheAim) {
    Hold(kMp);
    g_WeaponMgr.m_bAiming = 1;
    g_Player.m_bOnGround = false;
    // The airborne time must exceed 1.5 s; the seventh quarter-second frame brings it to 1.75 s,
    // which lowers the weapon and takes the aim.
    Frames(6, 0.25f); // exactly 1.5 s: not yet
    EXPECT_EQ(g_WeaponMgr.m_bLowered, 0);
    EXPECT_EQ(g_WeaponMgr.m_bAiming, 1);
    Frames(1, 0.25f);
    EXPECT_EQ(g_WeaponMgr.m_bLowered, 1);
    EXPECT_EQ(g_WeaponMgr.m_bAiming, 0);
    // The LOWERED state follows m_bLowered a few frames later, with the lowered animation. One
    // frame on the ground returns to READY with the idle animation looping.
    Frames(3, 0.25f);
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::LOWERED));
    EXPECT_STREQ(g_WeaponMgr.m_szAnim, "biegnie");
    g_Player.m_bOnGround = true;
    Frames(1);
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::READY));
    EXPECT_STREQ(g_WeaponMgr.m_szAnim, "stoi");
    EXPECT_EQ(g_WeaponMgr.m_bAnimLoop, 1);
}

TEST_F(WeaponTest, ALadderKeepsTheWeaponUp) {
    Hold(kMp);
    g_Player.m_bOnGround = false;
    g_Player.m_bOnLadder = true;
    // Forty frames make two seconds airborne, past the 1.5 s limit, yet on a ladder the weapon
    // stays up.
    Frames(40);
    EXPECT_EQ(g_WeaponMgr.m_bLowered, 0);
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::READY));
}

// ---- The wheel ----------------------------------------------------------------------------------

TEST_F(WeaponTest, TheWheelSwitchesNothingBeforeFrame150ThenBeyondAnEighthOfPi) {
    // A notch (1.2) far beyond the step: the eighth of pi holds.
    support::Restore<float> sensitivity{MouseSensitivity};
    MouseSensitivity = 1.0f;
    Hold(kMp);
    ItemSlot* shotgun = Carry(kShotgun, 5, 5);
    ItemSlot* pistol = Carry(kPistol, 5, 5);
    // At frame 150 or earlier, wheel movement switches nothing, but the reference keeps following
    // the wheel. At frame 151 a change is then measured from −5.
    g_MainGame.m_iLevelFrame = 150;
    g_Mouse.m_State.wheel = -5.0;
    Frames(1);
    EXPECT_EQ(g_WeaponMgr.m_fSwitchDirection, 0.0f);
    EXPECT_FLOAT_EQ(g_WeaponMgr.m_fWheelReference, -5.0f) << "the reference follows";
    g_MainGame.m_iLevelFrame = 151;
    // A move of 0.39 stays under π/8 (about 0.3927), while 0.4 goes past it.
    g_Mouse.m_State.wheel = -5.0 - 0.39;
    Frames(1);
    EXPECT_EQ(g_WeaponMgr.m_fSwitchDirection, 0.0f) << "within pi/8";
    g_Mouse.m_State.wheel = -5.0 - 0.4;
    Frames(1);
    EXPECT_EQ(g_WeaponMgr.m_pPending, shotgun) << "down: next";
    FinishSwitch();
    // Turning the wheel back up by 0.4 from the shotgun goes to the previous weapon, the MP, and
    // not on to the pistol.
    g_Mouse.m_State.wheel += 0.4;
    Frames(1);
    EXPECT_EQ(g_WeaponMgr.m_pPending, g_WeaponMgr.m_pCarried[kMp]) << "up: previous";
    FinishSwitch();
    (void)pistol;
}

class WeaponWheelNotch : public WeaponTest, public ::testing::WithParamInterface<float> {};

// Each notch of the wheel, as the mouse reads it, switches exactly one
// weapon, however low or high the sensitivity.
TEST_P(WeaponWheelNotch, SwitchesOneWeapon) {
    support::Restore<float> sensitivity{MouseSensitivity};
    MouseSensitivity = GetParam();
    Hold(kMp);
    ItemSlot* shotgun = Carry(kShotgun, 5, 5);
    // The launcher is carried so that a notch that switched two weapons would land on it instead
    // of the shotgun.
    Carry(kLauncher, 5, 5);
    g_Mouse.m_State.wheel = 0;
    g_MainGame.m_iLevelFrame = 400;
    Frames(1);
    // One mouse update carrying one notch, as the timer's would.
    auto notch = [](int32_t sign) {
        MouseFrame frame;
        frame.iLevelFrame = 400;
        frame.fSensitivity = GetParam();
        const input::MouseEvent e{input::mouseofs::Z, sign * input::WheelDelta};
        g_Mouse.m_State.weightedX = g_Mouse.m_State.weightedY = g_Mouse.m_State.weightedWheel = 0;
        g_Mouse.ApplyEvents(&e, 1, frame);
    };
    notch(-1);
    Frames(1);
    EXPECT_EQ(g_WeaponMgr.m_pPending, shotgun) << "one notch down: the next";
    FinishSwitch();
    ASSERT_EQ(g_WeaponMgr.m_pCurrentWeapon, shotgun) << "and no further";
    notch(1);
    Frames(1);
    EXPECT_EQ(g_WeaponMgr.m_pPending, g_WeaponMgr.m_pCarried[kMp]) << "one notch up: the previous";
    FinishSwitch();
    EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, g_WeaponMgr.m_pCarried[kMp]);
}

INSTANTIATE_TEST_SUITE_P(Sensitivities, WeaponWheelNotch, ::testing::Values(0.01f, 0.1f, 0.3f, 1.0f, 100.0f),
                         [](const auto& info) {
                             // Each name is the sensitivity times 100, truncated to an integer, so
                             // the five values give five different names.
                             return "Sensitivity" + std::to_string(int(info.param * 100));
                         });

// ---- Aiming -------------------------------------------------------------------------------------

struct AimCase {
    const char* name;
    uint32_t state;
    bool knife, sniperView, binocularView;
    uint32_t weapon;
    bool allowed;
};

class WeaponAim : public WeaponTest, public ::testing::WithParamInterface<AimCase> {};

TEST_P(WeaponAim, IsRefusedWhileBusyWithTheKnifeOrForAScopeInTheHudsViews) {
    const AimCase& c = GetParam();
    Hold(c.weapon);
    g_WeaponMgr.m_dwWeaponState = c.state;
    // The aim is set partway. That is why FIRING is allowed here, while starting from the hip at 0
    // requires READY, as the next case shows.
    g_WeaponMgr.m_fAimProgress = 0.5f;
    g_WeaponMgr.m_dwKnife = c.knife;
    g_Panel.m_bSniperView = c.sniperView;
    g_Panel.m_bBinocularView = c.binocularView;
    g_WeaponMgr.ToggleAim();
    // Refused are RELOADING, SWITCHING, both grenade stages, the knife out, and a scoped weapon in
    // either HUD view. A weapon without a scope may still aim in the sniper view.
    EXPECT_EQ(g_WeaponMgr.m_bAiming != 0, c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Weapons, WeaponAim,
    ::testing::Values(AimCase{"Ready", CWeaponMgr::READY, false, false, false, kMp, true},
                      AimCase{"Firing", CWeaponMgr::FIRING, false, false, false, kMp, true},
                      AimCase{"Reloading", CWeaponMgr::RELOADING, false, false, false, kMp, false},
                      AimCase{"Switching", CWeaponMgr::SWITCHING, false, false, false, kMp, false},
                      AimCase{"GrenadeFirstStage", CWeaponMgr::GRENADE_1, false, false, false, kMp, false},
                      AimCase{"GrenadeSecondStage", CWeaponMgr::GRENADE_2, false, false, false, kMp, false},
                      AimCase{"KnifeOut", CWeaponMgr::READY, true, false, false, kMp, false},
                      AimCase{"ScopeInSniperView", CWeaponMgr::READY, false, true, false, kSniper, false},
                      AimCase{"ScopeInBinocularView", CWeaponMgr::READY, false, false, true, kSniper, false},
                      AimCase{"NoScopeInSniperView", CWeaponMgr::READY, false, true, false, kMp, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeaponTest, AimFromTheHipIsRefusedOutsideTheReadyState) {
    Hold(kMp);
    g_WeaponMgr.m_dwWeaponState = CWeaponMgr::FIRING;
    g_WeaponMgr.ToggleAim();
    EXPECT_EQ(g_WeaponMgr.m_bAiming, 0);
    g_WeaponMgr.m_dwWeaponState = CWeaponMgr::READY;
    g_WeaponMgr.ToggleAim();
    EXPECT_EQ(g_WeaponMgr.m_bAiming, 1);
    EXPECT_STREQ(g_WeaponMgr.m_szAnim, "celuj");
}

TEST_F(WeaponTest, ACutSceneZeroesTheAim) {
    Hold(kMp);
    g_WeaponMgr.ToggleAim();
    // Three frames at 4 per second give 0.6 of the aim and a narrowed field of view. One update
    // with a cut-scene running returns progress and FOV to 0 and 1.
    Frames(3);
    ASSERT_GT(g_WeaponMgr.m_fAimProgress, 0.5f);
    ASSERT_LT(g_Camera.m_fFovFactor, 1.0f);
    support::FixtureScene scene;
    scene.Run();
    Frames(1);
    EXPECT_EQ(g_WeaponMgr.m_fAimProgress, 0.0f);
    EXPECT_EQ(g_WeaponMgr.m_bAiming, 0);
    EXPECT_EQ(g_Camera.m_fFovFactor, 1.0f);
}

TEST_F(WeaponTest, AimProgressRisesAtFourAndFallsAtThreeToIdle) {
    Hold(kMp);
    g_WeaponMgr.ToggleAim();
    // Two frames give 2 × 0.2 = 0.4. Five more would make 1.4, which is clamped to 1.
    Frames(2);
    EXPECT_NEAR(g_WeaponMgr.m_fAimProgress, 0.4f, 1e-5f);
    Frames(5);
    EXPECT_EQ(g_WeaponMgr.m_fAimProgress, 1.0f);
    g_WeaponMgr.ToggleAim();
    // Falling at 3 per second, two frames give 0.7. At 0 the weapon is READY again, in its idle
    // animation.
    Frames(2);
    EXPECT_NEAR(g_WeaponMgr.m_fAimProgress, 0.7f, 1e-5f);
    Frames(5);
    EXPECT_EQ(g_WeaponMgr.m_fAimProgress, 0.0f);
    EXPECT_STREQ(g_WeaponMgr.m_szAnim, "stoi");
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::READY));
}

// ---- Field of view, scope and depth of field ----------------------------------------------------

struct FovCase {
    const char* name;
    bool scope, mpSight, launcherSight;
    // The aim progress is 0.2 per frame, and the FOV without a scope is 1 − 0.5 × progress. So 1,
    // 2 and 5 frames give 0.9, 0.8 and 0.5. At 0.8 progress a scope still gives 0.6; only full aim
    // gives 0.14, or 0.65 with the MP or launcher sight.
    int aimFrames; // at 4 per second, 0.05 s each
    float fov;
    bool zoom;
};

class WeaponFov : public WeaponTest, public ::testing::WithParamInterface<FovCase> {};

TEST_P(WeaponFov, FollowsTheAimAndTheScope) {
    const FovCase& c = GetParam();
    dsc_[kMp].bSnajperCelownik = c.scope;
    dsc_[kMp].bMPCelownik = c.mpSight;
    dsc_[kMp].bGLauncherCelownik = c.launcherSight;
    Hold(kMp);
    g_WeaponMgr.ToggleAim();
    Frames(c.aimFrames);
    EXPECT_NEAR(g_Camera.m_fFovFactor, c.fov, 1e-5f);
    EXPECT_EQ(g_WeaponMgr.ZoomDoubled(), c.zoom);
    EXPECT_EQ(g_Panel.m_bScope[0], c.zoom);
    EXPECT_EQ(g_Panel.m_bScope[1], c.zoom && c.mpSight);
    EXPECT_EQ(g_Panel.m_bScope[2], c.zoom && c.launcherSight);
    // Zoom() reports the aim progress itself: 0.2 a frame, clamped at 1.
    EXPECT_FLOAT_EQ(g_WeaponMgr.Zoom(), std::min(1.0f, 0.2f * float(c.aimFrames)));
}

INSTANTIATE_TEST_SUITE_P(Weapons, WeaponFov,
                         ::testing::Values(FovCase{"NotYetMoved", false, false, false, 0, 1.0f, false},
                                           FovCase{"AQuarter", false, false, false, 1, 0.9f, false},
                                           FovCase{"Half", false, false, false, 2, 0.8f, false},
                                           FovCase{"Full", false, false, false, 5, 0.5f, false},
                                           FovCase{"ScopeNotYetFull", true, false, false, 4, 0.6f, false},
                                           FovCase{"ScopeFull", true, false, false, 5, 0.14f, true},
                                           FovCase{"ScopeWithMpSight", true, true, false, 5, 0.65f, true},
                                           FovCase{"ScopeWithLauncherSight", true, false, true, 5, 0.65f,
                                                   true},
                                           FovCase{"SightWithoutScope", false, true, false, 5, 0.5f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeaponTest, HalfAimedTheFovFactorLosesAQuarter) {
    Hold(kMp);
    // The progress advances before the FOV is computed in the same update. So 0.3 becomes 0.5, and
    // the FOV is 1 − 0.5 × 0.5 = 0.75.
    g_WeaponMgr.m_fAimProgress = 0.3f;
    g_WeaponMgr.m_bAiming = 1;
    Frames(1, 0.05f);
    EXPECT_NEAR(g_WeaponMgr.m_fAimProgress, 0.5f, 1e-6f);
    EXPECT_NEAR(g_Camera.m_fFovFactor, 0.75f, 1e-6f);
}

TEST_F(WeaponTest, TheProjectionIsRebuiltOnlyWhenTheAimChangesOrIsAskedFor) {
    Hold(kMp);
    g_Engine.m_bWorldRunning = 1;
    Frames(1);
    const float sentinel = 123.0f;
    // A sentinel is written into the cached projection. Only a rebuild would overwrite it.
    auto mark = [&] { const_cast<math::Matrix&>(g_Camera.Projection()).m[0][0] = sentinel; };
    mark();
    Frames(2);
    EXPECT_EQ(g_Camera.Projection().m[0][0], sentinel) << "nothing changed";
    g_WeaponMgr.ToggleAim();
    Frames(1);
    EXPECT_NE(g_Camera.Projection().m[0][0], sentinel);
    // Six more frames take the aim past 1. It is clamped there, so later updates leave the
    // projection alone.
    Frames(6);
    mark();
    Frames(1);
    EXPECT_EQ(g_Camera.Projection().m[0][0], sentinel) << "fully aimed, still";
}

TEST_F(WeaponTest, TheDepthOfFieldIsStrongerAimed) {
    Hold(kMp, 3, 50);
    Frames(1);
    EXPECT_EQ(g_PostProcess.m_fMaxCoC, 2.0f);
    g_WeaponMgr.ToggleAim();
    Frames(1);
    // The depth of field is set from the progress before that frame's step. The first frame after
    // the toggle still sees 0; the next sees 0.2, above 0.1, and gives 5.
    EXPECT_EQ(g_PostProcess.m_fMaxCoC, 2.0f) << "set before the aim moves";
    Frames(1);
    EXPECT_EQ(g_PostProcess.m_fMaxCoC, 5.0f) << "progress 0.2";
    g_WeaponMgr.m_fAimProgress = 0.1f;
    g_WeaponMgr.m_bAiming = 0;
    // A zero frame time keeps the forced 0.1 from moving. This shows that a progress of exactly
    // 0.1 counts as unaimed.
    g_Engine.m_fFrameTime = 0;
    g_WeaponMgr.Update();
    EXPECT_EQ(g_PostProcess.m_fMaxCoC, 2.0f) << "0.1 is not above 0.1";
}

TEST_F(WeaponTest, AnOverrideKeepsTheScopeOffAndTheFovNormal) {
    Hold(kSniper);
    g_WeaponMgr.ToggleAim();
    // Six frames take the sniper to full aim, where the scope narrows the FOV to 0.14.
    Frames(6);
    ASSERT_NEAR(g_Camera.m_fFovFactor, 0.14f, 1e-6f);
    g_Mouse.m_bScopeOverride = true;
    Frames(1);
    EXPECT_EQ(g_Camera.m_fFovFactor, 1.0f);
    EXPECT_FALSE(g_WeaponMgr.ZoomDoubled());
    EXPECT_FALSE(g_Panel.m_bScope[0]);
    // The override is cleared here as well as in SetUp, so a failed assertion above cannot leave
    // it on.
    g_Mouse.m_bScopeOverride = false;
}

// ---- Entry points without a weapon, the halt and the cut-scene ----------------------------------

TEST_F(WeaponTest, WithoutAWeaponNothingAnswers) {
    g_WeaponMgr.Reload();
    g_WeaponMgr.ToggleAim();
    g_WeaponMgr.SelectNextWeapon();
    g_WeaponMgr.SelectPreviousWeapon();
    // With nothing in hand, no command and no update changes the state, the aim or the hands.
    Frames(3);
    EXPECT_EQ(g_WeaponMgr.m_bAiming, 0);
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::READY));
    EXPECT_EQ(g_WeaponMgr.m_pCurrentWeapon, nullptr);
}

TEST_F(WeaponTest, HiddenForACutSceneNoCommandActs) {
    Hold(kMp, 3, 50);
    Carry(kPistol, 5, 5);
    // While hidden, reload, aim and switch requests are all dropped. Once shown again, the same
    // reload of a magazine of 3 with 50 in reserve is accepted.
    g_WeaponMgr.HideForCutScene();
    g_WeaponMgr.Reload();
    g_WeaponMgr.ToggleAim();
    g_WeaponMgr.SelectWeaponAnimated(int32_t(kPistol));
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::READY));
    EXPECT_EQ(g_WeaponMgr.m_bAiming, 0);
    EXPECT_EQ(g_WeaponMgr.m_fSwitchDirection, 0.0f);
    g_WeaponMgr.ShowAfterCutScene();
    g_WeaponMgr.Reload();
    EXPECT_EQ(State(), uint32_t(CWeaponMgr::RELOADING));
}

TEST_F(WeaponTest, TheHaltHoldsTheState) {
    Hold(kMp);
    g_WeaponMgr.ToggleAim();
    g_Engine.m_bWeaponHalt = 1;
    // The halt freezes the update, so three frames leave the toggled aim at 0. The first frame
    // after the halt starts it rising.
    Frames(3);
    EXPECT_EQ(g_WeaponMgr.m_fAimProgress, 0.0f);
    g_Engine.m_bWeaponHalt = 0;
    Frames(1);
    EXPECT_GT(g_WeaponMgr.m_fAimProgress, 0.0f);
}

TEST_F(WeaponTest, FullAmmoFillsEveryCarriedReserve) {
    Carry(kPistol, 0, 3);
    // Even a weapon carried with nothing left is filled to its cap. A weapon not carried keeps its
    // zero reserve.
    Carry(kSniper, 0, 0);
    g_WeaponMgr.FullAmmo();
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[kPistol], 100u);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[kSniper], 100u);
    EXPECT_EQ(g_WeaponMgr.m_dwAmmo[kMp], 0u) << "not carried";
}

// A new game: the grenade hand goes out of sight with its arm all the way
// down and the weapon it lowered all the way up.
TEST_F(WeaponTest, ANewGameHidesTheGrenadeHandArmDownWeaponUp) {
    CWeaponMgr& w = g_WeaponMgr;
    w.m_bArmVisible = 1;
    w.m_fArmBlend = 0.25f;
    w.m_fGrenadeLowerBlend = 0.75f;
    // Reset is called alone here to show it sets the grenade hand's fields without Init.
    w.Reset();
    EXPECT_EQ(w.m_bArmVisible, 0);
    EXPECT_EQ(w.m_fArmBlend, 1.0f);
    EXPECT_EQ(w.m_fGrenadeLowerBlend, 0.0f);
}

// ---- Held-model placement ----------------------------------------------------------------------

glm::vec3 G(const math::Vec3& v) {
    return {v.x, v.y, v.z};
}

struct PlaceCase {
    const char* name;
    // These fields are the aim progress, switch progress, landing blend, kick and the two bob
    // offsets fed to PlaceHeldModel.
    float progress, switchProgress, landing, kick, bobSide, bobUp;
};

class WeaponPlace : public WeaponTest, public ::testing::WithParamInterface<PlaceCase> {};

// The hip and aim points with the bob and "Movement", blended by the aim,
// sunk by the switch and the landing, pushed back by the kick.
TEST_P(WeaponPlace, PutsTheModelBetweenHipAndAimPoints) {
    const PlaceCase& c = GetParam();
    ItemSlot* mp = Hold(kMp);
    const glm::vec3 carried(6.0f, -8.0f, 12.0f), aimedAt(0.5f, -5.0f, 9.0f);
    for (int i = 0; i < 3; ++i) {
        mp->vCarriedPos[i] = carried[i];
        mp->vAimPos[i] = aimedAt[i];
    }
    mp->fMovement = 0.3f;
    CWeaponMgr& w = g_WeaponMgr;
    w.m_fAimProgress = c.progress;
    w.m_fSwitchProgress = c.switchProgress;
    w.m_fLandingBlend = c.landing;
    w.m_fKick = c.kick;
    w.m_fKickSpeed = 2.0f;
    // The kick wanes by its speed times the manager's frame time: 2 × 0.05 = 0.1 per placement.
    w.m_fFrameTime = 0.05f;
    // A zero aim time keeps the tremor out of the expected positions.
    g_Player.m_fAimTime = 0;
    orientation view;
    // A turned and pitched view keeps right, up and forward off the world axes, so a swapped axis
    // would be caught.
    view.InitYawPitchRoll(0.7f, -0.3f, 0.0f);
    const math::Vec3 eye(100.0f, 50.0f, -20.0f);
    w.PlaceHeldModel(eye, view, c.bobSide, c.bobUp);

    const glm::vec3 f = G(view.forward), r = G(view.right), u = G(view.up), e = G(eye);
    // The landing sinks only the hip point, and only by the amount over 0.1. So 0.75 dips 0.65,
    // and 0.08 dips nothing.
    const float dip = std::max(0.0f, c.landing - 0.1f);
    const glm::vec3 hip =
        e + r * (carried.x + c.bobSide * 0.3f) + u * (carried.y + c.bobUp * 0.3f - dip) + f * carried.z;
    const glm::vec3 aim =
        e + r * (aimedAt.x + c.bobSide * 0.05f) + u * (aimedAt.y + c.bobUp * 0.05f) + f * aimedAt.z;
    // The blend is linear in the aim progress. The switch then sinks the model 5 units per unit of
    // progress along the view's up, and 0.6 sinks it 3.
    glm::vec3 expected = glm::mix(hip, aim, c.progress) - u * (5.0f * c.switchProgress);
    // Above half aim the kick pushes back only half as far. A kick of 1.5 moves the model back 1.5
    // at 0.3 aim but 0.75 at 0.8.
    if (c.kick > 0.0f) expected -= f * (c.progress > 0.5f ? c.kick * 0.5f : c.kick);
    const glm::vec3 got = G(w.m_vHeldPosition);
    EXPECT_NEAR(glm::distance(got, expected), 0.0f, 1e-4f)
        << got.x << " " << got.y << " " << got.z << " vs " << expected.x << " " << expected.y << " "
        << expected.z;
    // For KickEnding, 0.05 − 0.1 would be negative, so the kick stops at 0.
    EXPECT_NEAR(w.m_fKick, std::max(0.0f, c.kick - 0.1f), 1e-6f) << "the kick wanes at its speed";
}

INSTANTIATE_TEST_SUITE_P(Weapons, WeaponPlace,
                         ::testing::Values(PlaceCase{"Hip", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                                           PlaceCase{"HipWithBob", 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, -1.5f},
                                           PlaceCase{"Aimed", 1.0f, 0.0f, 0.0f, 0.0f, 2.0f, -1.5f},
                                           PlaceCase{"Between", 0.35f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},
                                           PlaceCase{"Switching", 0.0f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f},
                                           PlaceCase{"Landing", 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, 0.0f},
                                           PlaceCase{"LandingBelowADip", 0.0f, 0.0f, 0.08f, 0.0f, 0.0f, 0.0f},
                                           PlaceCase{"KickAtTheHip", 0.3f, 0.0f, 0.0f, 1.5f, 0.0f, 0.0f},
                                           PlaceCase{"KickHalvedAimed", 0.8f, 0.0f, 0.0f, 1.5f, 0.0f, 0.0f},
                                           PlaceCase{"KickEnding", 0.8f, 0.0f, 0.0f, 0.05f, 0.0f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tremor of a long aim moves the model by -h up, 3h aside, -h forward.
TEST_F(WeaponTest, TheAimsTremorShakesTheModel) {
    Hold(kMp);
    orientation view;
    const math::Vec3 eye(0, 0, 0);
    g_Player.m_fAimTime = 0;
    g_WeaponMgr.PlaceHeldModel(eye, view, 0, 0);
    const glm::vec3 still = G(g_WeaponMgr.m_vHeldPosition);
    // With the default orientation, aside, up and forward fall on x, y and z. So h = 0.3 moves the
    // model by (0.9, −0.3, −0.3).
    g_Player.m_fAimTime = 15.0f; // h = 0.3
    g_WeaponMgr.PlaceHeldModel(eye, view, 0, 0);
    const glm::vec3 moved = G(g_WeaponMgr.m_vHeldPosition) - still;
    EXPECT_NEAR(glm::distance(moved, glm::vec3(0.9f, -0.3f, -0.3f)), 0.0f, 1e-5f);
    g_Player.m_fAimTime = 0;
}

// The model turns about the view's up axis by the lag (less as the aim
// grows) and the sway of a fast turn; the held rotations add theirs.
TEST_F(WeaponTest, TheLagAndTheHeldRotationsTurnTheModel) {
    Hold(kMp);
    orientation view;
    view.InitYawPitchRoll(0.2f, 0.1f, 0.0f);
    // Each call places the model again and returns its signed angle from the view's forward,
    // measured about the view's up. The check inside confirms that the model's forward has not
    // tilted out of the view's horizontal plane.
    auto angleToView = [&] {
        g_WeaponMgr.PlaceHeldModel(math::Vec3(0, 0, 0), view, 0, 0);
        const glm::vec3 f = G(g_WeaponMgr.m_HeldOrientation.forward), vf = G(view.forward), vu = G(view.up);
        EXPECT_NEAR(glm::dot(f, vu), 0.0f, 1e-5f) << "turned about the up axis only";
        const float sine = glm::dot(glm::cross(vf, f), vu);
        return std::atan2(sine, glm::dot(vf, f));
    };
    CWeaponMgr& w = g_WeaponMgr;
    w.m_fLag = 0.06f;
    w.m_fAimProgress = 0.0f;
    const float full = angleToView();
    EXPECT_NEAR(std::fabs(full), 0.06f, 1e-5f);
    w.m_fAimProgress = 0.5f;
    // At half aim the lag's turn is halved: 0.06 gives 0.03.
    EXPECT_NEAR(angleToView(), full * 0.5f, 1e-5f);
    w.m_fLag = 0;
    w.m_fAimProgress = 0;
    w.m_fFastTurnTimer = 0.2f;
    // A fast-turn timer of 0.2 with no lag gives a sway of sin(1.2) × 0.01.
    EXPECT_NEAR(std::fabs(angleToView()), std::sin(1.2f) * 0.01f, 1e-5f);
    w.m_fFastTurnTimer = 0;
    w.m_fHeldRotY = 0.3f;
    EXPECT_NEAR(std::fabs(angleToView()), 0.3f, 1e-5f);
    EXPECT_GT(angleToView() * full, 0.0f) << "the same sense as a positive lag";
}

TEST_F(WeaponTest, TheHeldRotationEasesAtTwoPiPerSecondAndStopsOnTarget) {
    dsc_[kMp].fRotateY = 0.5f;
    dsc_[kMp].fRotateX = -0.2f;
    dsc_[kMp].fRotateYAim = 0.1f;
    Hold(kMp);
    Frames(1);
    // The rotations move at 2π per second, about 0.314 per 0.05 s frame. Y reaches 0.314 of its
    // 0.5 target, while X, only 0.2 away, lands exactly on it.
    EXPECT_NEAR(g_WeaponMgr.m_fHeldRotY, 2.0f * 3.14159265f * kDt, 1e-5f);
    EXPECT_EQ(g_WeaponMgr.m_fHeldRotX, -0.2f) << "within one step: on target";
    Frames(1);
    // The remaining 0.186 is less than one step, so Y stops on its target instead of passing it.
    EXPECT_EQ(g_WeaponMgr.m_fHeldRotY, 0.5f);
    g_WeaponMgr.ToggleAim();
    Frames(1);
    // When aimed, the target becomes fRotateYAim. Y falls one step to about 0.186, then stops at
    // 0.1.
    EXPECT_NEAR(g_WeaponMgr.m_fHeldRotY, 0.5f - 2.0f * 3.14159265f * kDt, 1e-5f);
    Frames(1);
    EXPECT_EQ(g_WeaponMgr.m_fHeldRotY, 0.1f);
}

TEST_F(WeaponTest, TheLagFollowsTheTurnWithinItsLimitAndReturnsWhenTheTurnSlows) {
    Hold(kMp);
    Frames(1);
    // The lag moves against the turn by yaw × frame time and also starts the fast-turn timer.
    g_Mouse.m_State.yaw = 0.5; // a fast turn: 0.5 x 0.05 = 0.025
    Frames(1);
    EXPECT_NEAR(g_WeaponMgr.m_fLag, -0.025f, 1e-6f);
    EXPECT_NEAR(g_WeaponMgr.m_fFastTurnTimer, kDt, 1e-6f);
    g_Mouse.m_State.yaw = 3.5;
    Frames(1);
    // The lag cannot pass 0.07 in either sense.
    EXPECT_FLOAT_EQ(g_WeaponMgr.m_fLag, -0.07f) << "clamped";
    // A slow frame resets the fast-turn timer, and the lag holds for that frame. It then returns
    // at 0.2 per second, giving −0.07 + 0.02 = −0.05 after 0.1 s.
    Frames(1, 0.1f); // slow for 0.1 s: not yet back
    EXPECT_FLOAT_EQ(g_WeaponMgr.m_fLag, -0.07f);
    EXPECT_EQ(g_WeaponMgr.m_fFastTurnTimer, 0.0f);
    Frames(1, 0.1f);
    EXPECT_NEAR(g_WeaponMgr.m_fLag, -0.07f + 0.2f * 0.1f, 1e-6f);
}

TEST_F(WeaponTest, TheLandingBlendEasesOutAfterAQuarterSecondOnTheGround) {
    Hold(kMp);
    g_WeaponMgr.m_fLandingBlend = 1.0f;
    // The blend holds for the first quarter second on the ground. At 0.30 s it eases at 3 per
    // second, losing 0.15 in that frame.
    Frames(5); // 0.25 s
    EXPECT_EQ(g_WeaponMgr.m_fLandingBlend, 1.0f);
    Frames(1); // 0.30 s
    EXPECT_NEAR(g_WeaponMgr.m_fLandingBlend, 1.0f - 3.0f * kDt, 1e-6f);
}

} // namespace

} // namespace weapon_mgr_test
