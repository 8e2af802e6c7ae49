// The grenade key and the knife key on hand-made weapons without models or
// world: which states and counts refuse them, what an accepted request sets,
// the throw's release and the blends of its end, the knife's blends. The
// models, the thrown grenade, the stab and the sounds are the arena's runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "actors/ActorHooks.h"
#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "game/frame/MainGame.h"
#include "render/FxMgr.h"
#include "tests/support/ConsoleLines.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace weapon_grenades_test {

namespace {

constexpr const char* kMark = "-- grenade and knife test --";
constexpr uint32_t kMp = 1;

class GrenadeKnifeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_MainGame.m_iLevelFrame = 400;
        g_Engine.m_bWorldRunning = 0;
        g_Engine.m_bWeaponHalt = g_Engine.m_bScopeOverride = 0;
        g_Player.m_bOnGround = true;
        g_Player.m_bBezier = g_Player.m_bBezierFast = g_Player.m_bOnLadder = false;
        g_Camera.m_fFovFactor = CWeaponMgr::NORMAL_FOV_FACTOR;
        WeaponsEnabled = 1;
        savedHooks_ = actorhooks::Installed();
        actorhooks::Hooks hooks = savedHooks_;
        hooks.ClearWeaponsLevel = [] { return true; };
        actorhooks::Install(hooks);
        CWeaponMgr& w = g_WeaponMgr;
        w.Reset();
        w.Init();
        w.m_bCarryOverPending = 0;
        w.m_bHiddenForCutScene = 0;
        std::snprintf(dsc_.szKeyName, sizeof dsc_.szKeyName, "MP");
        dsc_.dwUniqueId = kMp;
        dsc_.bWeapon = dsc_.bCanAim = 1;
        dsc_.dwAmmo = 30;
        dsc_.dwMaxAmmoCarried = 100;
        std::snprintf(dsc_.szAnims[ItemDescription::IDLE], sizeof dsc_.szAnims[0], "stoi");
        std::snprintf(dsc_.szAnims[ItemDescription::RELOAD], sizeof dsc_.szAnims[0], "przeladuj");
        g_Console.Print(kMark);
    }
    void TearDown() override {
        g_WeaponMgr.Init();
        g_WeaponMgr.m_bCarryOverPending = 0;
        g_WeaponMgr.Reset();
        actorhooks::Install(savedHooks_);
        g_Camera.m_fFovFactor = CWeaponMgr::NORMAL_FOV_FACTOR;
    }
    void Hold() {
        slot_.Clear();
        slot_.bUsed = slot_.bWeapon = slot_.bCanAim = 1;
        slot_.dwIndex = slot_.dwWeaponId = kMp;
        slot_.dwState = 1;
        slot_.pDescription = &dsc_;
        slot_.dwMagazine = 10;
        slot_.fReloadSpeed = 1.0f;
        g_WeaponMgr.m_pCarried[kMp] = &slot_;
        g_WeaponMgr.m_dwAmmo[kMp] = 50;
        g_WeaponMgr.SelectWeaponNow(int32_t(kMp));
    }
    static void Frames(int n, float dt) {
        g_Engine.m_fFrameTime = dt;
        for (int i = 0; i < n; ++i)
            g_WeaponMgr.Update();
    }

    ItemDescription dsc_ = {};
    ItemSlot slot_ = {};
    actorhooks::Hooks savedHooks_;
};

// ---- The grenade key ------------------------------------------------------------------------

struct GrenadeCase {
    const char* name;
    bool inHand;
    uint32_t state;
    bool weaponsOn;
    uint32_t knife;
    uint32_t grenades;
    bool accepted;
};

const GrenadeCase kGrenadeCases[] = {
    {"Ready", true, CWeaponMgr::READY, true, CWeaponMgr::KNIFE_NONE, 3, true},
    {"TheLastOne", true, CWeaponMgr::READY, true, CWeaponMgr::KNIFE_NONE, 1, true},
    {"EmptyHands", false, CWeaponMgr::READY, true, CWeaponMgr::KNIFE_NONE, 2, true},
    {"ReloadingIsCancelled", true, CWeaponMgr::RELOADING, true, CWeaponMgr::KNIFE_NONE, 2, true},
    {"NoGrenades", true, CWeaponMgr::READY, true, CWeaponMgr::KNIFE_NONE, 0, false},
    {"Switching", true, CWeaponMgr::SWITCHING, true, CWeaponMgr::KNIFE_NONE, 2, false},
    {"Firing", true, CWeaponMgr::FIRING, true, CWeaponMgr::KNIFE_NONE, 2, false},
    {"Drawing", true, CWeaponMgr::DRAWING, true, CWeaponMgr::KNIFE_NONE, 2, false},
    {"Lowered", true, CWeaponMgr::LOWERED, true, CWeaponMgr::KNIFE_NONE, 2, false},
    {"WeaponsOff", true, CWeaponMgr::READY, false, CWeaponMgr::KNIFE_NONE, 2, false},
    {"KnifeOut", true, CWeaponMgr::READY, true, CWeaponMgr::KNIFE_STABBING, 2, false},
    {"AlreadyPulled", true, CWeaponMgr::GRENADE_1, true, CWeaponMgr::KNIFE_NONE, 2, false},
    {"StillLowering", true, CWeaponMgr::GRENADE_2, true, CWeaponMgr::KNIFE_NONE, 2, false},
};

class GrenadeRequestTable : public GrenadeKnifeTest, public ::testing::WithParamInterface<GrenadeCase> {};

TEST_P(GrenadeRequestTable, PullsThePinOnlyWhereItMay) {
    const GrenadeCase& c = GetParam();
    CWeaponMgr& w = g_WeaponMgr;
    if (c.inHand) Hold();
    w.m_dwWeaponState = c.state;
    w.m_dwKnife = c.knife;
    w.m_dwGrenades = c.grenades;
    WeaponsEnabled = c.weaponsOn ? 1 : 0;
    w.m_bAiming = 1;
    w.m_fAimProgress = 0.5f;
    w.m_fArmBlend = 0.7f;
    w.m_fGrenadeLowerBlend = 0.3f;
    w.m_fThrowTimer = 2.0f;
    w.m_bGrenadeThrown = 1;
    g_Camera.m_fFovFactor = 0.75f;

    w.ThrowGrenadeRequest();

    EXPECT_EQ(w.m_bAiming, 0) << "aiming goes off whatever follows";
    if (!c.accepted) {
        EXPECT_EQ(w.m_dwWeaponState, c.state);
        EXPECT_EQ(w.m_dwGrenades, c.grenades);
        EXPECT_EQ(w.m_bArmVisible, 0);
        EXPECT_FLOAT_EQ(w.m_fArmBlend, 0.7f);
        EXPECT_FLOAT_EQ(w.m_fGrenadeLowerBlend, 0.3f);
        EXPECT_FLOAT_EQ(g_Camera.m_fFovFactor, 0.75f);
        return;
    }
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::GRENADE_1));
    EXPECT_EQ(w.m_dwGrenades, c.grenades - 1);
    EXPECT_EQ(w.m_bArmVisible, 1);
    EXPECT_EQ(w.m_fArmBlend, 0.0f);
    EXPECT_EQ(w.m_fGrenadeLowerBlend, 1.0f);
    EXPECT_EQ(w.m_fThrowTimer, 0.0f);
    EXPECT_EQ(w.m_bGrenadeThrown, 0);
    EXPECT_EQ(w.m_fAimProgress, 0.0f);
    EXPECT_EQ(g_Camera.m_fFovFactor, CWeaponMgr::NORMAL_FOV_FACTOR);
    if (c.inHand) {
        EXPECT_STREQ(w.m_szAnim, "stoi");
        EXPECT_EQ(w.m_bAnimLoop, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Grenades, GrenadeRequestTable, ::testing::ValuesIn(kGrenadeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The grenade leaves the hand once, on the first frame at 0.39 s or later;
// without a grenade object in this world that is the line of the failed
// throw. The hand's swing (none here) has ended by then, so state 9 follows
// the release, not before it.
TEST_F(GrenadeKnifeTest, TheGrenadeLeavesOnceAtItsReleaseTime) {
    CWeaponMgr& w = g_WeaponMgr;
    Hold();
    w.m_dwGrenades = 2;
    w.ThrowGrenadeRequest();
    // 0.1 s frames: 0.1 .. 0.3 hold it, 0.4 lets it go.
    Frames(3, 0.1f);
    EXPECT_EQ(w.m_bGrenadeThrown, 0);
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::GRENADE_1));
    EXPECT_FALSE(support::PrintedStartSince(kMark, "Nie dodalem granatu!"));
    Frames(1, 0.1f);
    EXPECT_EQ(w.m_bGrenadeThrown, 1);
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::GRENADE_2));
    EXPECT_EQ(w.m_dwGrenades, 1u);
    const auto failed = [] {
        int n = 0;
        for (const std::string& line : support::LinesSince(kMark))
            n += line == "Nie dodalem granatu!";
        return n;
    };
    EXPECT_EQ(failed(), 1);
    Frames(20, 0.1f);
    EXPECT_EQ(failed(), 1) << "thrown once";
}

// State 9: the arm blend rises at 8 a second to 1, the hand goes, then the
// weapon comes back up at 8 a second and the weapon is ready; with empty
// hands the throw ends at once.
TEST_F(GrenadeKnifeTest, TheThrowsEndRaisesTheArmBlendThenTheWeapon) {
    CWeaponMgr& w = g_WeaponMgr;
    Hold();
    w.m_dwWeaponState = CWeaponMgr::GRENADE_2;
    w.m_bArmVisible = 1;
    w.m_fArmBlend = 0;
    w.m_fGrenadeLowerBlend = 1.0f;
    const float dt = 0.05f;
    // Blend after each frame: 0.4, 0.8, 1.0 (arm hidden next), lower 0.6,
    // 0.2, 0.0 (ready).
    const struct {
        float arm, lower;
        uint8_t visible;
        uint32_t state;
    } steps[] = {
        {0.4f, 1.0f, 1, CWeaponMgr::GRENADE_2}, {0.8f, 1.0f, 1, CWeaponMgr::GRENADE_2},
        {1.0f, 1.0f, 1, CWeaponMgr::GRENADE_2}, {1.0f, 0.6f, 0, CWeaponMgr::GRENADE_2},
        {1.0f, 0.2f, 0, CWeaponMgr::GRENADE_2}, {1.0f, 0.0f, 0, CWeaponMgr::READY},
    };
    int frame = 0;
    for (const auto& s : steps) {
        Frames(1, dt);
        SCOPED_TRACE(++frame);
        EXPECT_NEAR(w.m_fArmBlend, s.arm, 1e-5f);
        EXPECT_NEAR(w.m_fGrenadeLowerBlend, s.lower, 1e-5f);
        EXPECT_EQ(w.m_bArmVisible, s.visible);
        EXPECT_EQ(w.m_dwWeaponState, s.state);
    }

    w.PutAwayWeapon();
    w.m_dwWeaponState = CWeaponMgr::GRENADE_2;
    w.m_bArmVisible = 1;
    w.m_fArmBlend = 0;
    w.m_fGrenadeLowerBlend = 1.0f;
    Frames(1, dt);
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::READY));
    EXPECT_EQ(w.m_bArmVisible, 0);
    EXPECT_EQ(w.m_fGrenadeLowerBlend, 0.0f);
}

// With empty hands no weapon is drawn while the throw runs: the hand would
// stay up and the throw never end.
TEST_F(GrenadeKnifeTest, NoWeaponIsDrawnIntoTheThrowOfEmptyHands) {
    CWeaponMgr& w = g_WeaponMgr;
    Hold();
    w.PutAwayWeapon();
    w.m_dwGrenades = 1;
    w.ThrowGrenadeRequest();
    ASSERT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::GRENADE_1));
    w.SelectWeaponAnimated(int32_t(kMp));
    w.SelectNextWeapon();
    w.SelectPreviousWeapon();
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::GRENADE_1));
    EXPECT_EQ(w.m_fSwitchDirection, 0.0f);
    Frames(20, 0.05f);
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::READY));
    EXPECT_EQ(w.m_bArmVisible, 0);
    w.SelectWeaponAnimated(int32_t(kMp));
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::SWITCHING)) << "once it is over";
}

// A world closed mid-throw or mid-stab leaves nothing of them in the next.
TEST_F(GrenadeKnifeTest, TheNextWorldStartsWithoutAThrowOrAStab) {
    CWeaponMgr& w = g_WeaponMgr;
    Hold();
    w.m_dwGrenades = 2;
    w.ThrowGrenadeRequest();
    w.m_dwKnife = CWeaponMgr::KNIFE_LOWERING;
    w.m_fKnifeBlend = 0.5f;
    w.Destroy();
    w.Init();
    EXPECT_EQ(w.m_dwWeaponState, uint32_t(CWeaponMgr::READY));
    EXPECT_EQ(w.m_bArmVisible, 0);
    EXPECT_EQ(w.m_fGrenadeLowerBlend, 0.0f);
    EXPECT_EQ(w.m_dwKnife, uint32_t(CWeaponMgr::KNIFE_NONE));
    EXPECT_EQ(w.m_fKnifeBlend, 0.0f);
}

// Without the FX manager's descriptions neither projectile flies: the
// launcher grenade says so on the console. An earlier test of the same
// process may have loaded a world's effects, so they are forgotten first.
TEST_F(GrenadeKnifeTest, AMissingProjectileEffectLaunchesNothing) {
    g_FxMgr.ClearDescriptions();
    Hold();
    orientation o;
    g_WeaponMgr.LaunchGrenadeShell(&slot_, {0, 50, 0}, o, nullptr);
    EXPECT_TRUE(support::PrintedStartSince(kMark, "granat_pocisk nie dodany!"));
}

// ---- The knife key --------------------------------------------------------------------------

struct KnifeCase {
    const char* name;
    uint32_t state;
    bool weaponsOn;
    uint32_t knife;
    bool accepted;
};

const KnifeCase kKnifeCases[] = {
    {"Ready", CWeaponMgr::READY, true, CWeaponMgr::KNIFE_NONE, true},
    {"Firing", CWeaponMgr::FIRING, true, CWeaponMgr::KNIFE_NONE, true},
    {"ReloadingIsCancelled", CWeaponMgr::RELOADING, true, CWeaponMgr::KNIFE_NONE, true},
    {"Lowered", CWeaponMgr::LOWERED, true, CWeaponMgr::KNIFE_NONE, true},
    {"Switching", CWeaponMgr::SWITCHING, true, CWeaponMgr::KNIFE_NONE, false},
    {"Drawing", CWeaponMgr::DRAWING, true, CWeaponMgr::KNIFE_NONE, false},
    {"PinPulled", CWeaponMgr::GRENADE_1, true, CWeaponMgr::KNIFE_NONE, false},
    {"ThrowEnding", CWeaponMgr::GRENADE_2, true, CWeaponMgr::KNIFE_NONE, false},
    {"WeaponsOff", CWeaponMgr::READY, false, CWeaponMgr::KNIFE_NONE, false},
    {"AlreadyOut", CWeaponMgr::READY, true, CWeaponMgr::KNIFE_LOWERING, false},
};

class KnifeRequestTable : public GrenadeKnifeTest, public ::testing::WithParamInterface<KnifeCase> {};

TEST_P(KnifeRequestTable, RaisesTheKnifeOnlyWhereItMay) {
    const KnifeCase& c = GetParam();
    CWeaponMgr& w = g_WeaponMgr;
    Hold();
    w.m_dwWeaponState = c.state;
    w.m_dwKnife = c.knife;
    w.m_fKnifeBlend = 0.5f;
    WeaponsEnabled = c.weaponsOn ? 1 : 0;
    w.m_bAiming = 1;
    g_Camera.StopShakes();

    w.KnifeRequest();

    const ECamera::Shake& shake = g_Camera.TimedShake();
    if (!c.accepted) {
        EXPECT_EQ(w.m_dwKnife, c.knife);
        EXPECT_EQ(w.m_fKnifeBlend, 0.5f);
        EXPECT_EQ(w.m_dwWeaponState, c.state);
        EXPECT_EQ(w.m_bAiming, 1);
        EXPECT_EQ(shake.bOn, 0);
        return;
    }
    EXPECT_EQ(w.m_dwKnife, uint32_t(CWeaponMgr::KNIFE_RAISING));
    EXPECT_EQ(w.m_fKnifeBlend, 0.0f);
    EXPECT_EQ(w.m_bAiming, 0);
    EXPECT_EQ(w.m_dwWeaponState, c.state == CWeaponMgr::RELOADING ? uint32_t(CWeaponMgr::READY) : c.state);
    EXPECT_EQ(shake.bOn, 1);
    EXPECT_EQ(shake.Params.fAmplitude1, 8.0f);
    EXPECT_EQ(shake.Params.fPeriod1, 0.8f);
    EXPECT_EQ(shake.Params.fAmplitude2, 30.6f);
    EXPECT_EQ(shake.Params.fPeriod2, 3.5f);
    EXPECT_EQ(shake.Params.fDistance, 1000.0f);
    EXPECT_EQ(shake.Params.fDuration, 0.5f);
    // The third axis is not named: it stays still rather than taking the
    // record's defaults, which tilt the horizon.
    EXPECT_EQ(shake.Params.fAmplitude3, 0.0f);
    EXPECT_EQ(shake.Params.fPeriod3, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Knife, KnifeRequestTable, ::testing::ValuesIn(kKnifeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The knife's blend rises at 12 a second to 1 and the stab begins; without
// an arm its stab has nothing to read the tip from and ends at once; then
// the blend falls at 12 a second and the knife is put away. The weapon's own
// frame waits the while.
TEST_F(GrenadeKnifeTest, TheKnifeRisesStabsAndSinks) {
    CWeaponMgr& w = g_WeaponMgr;
    Hold();
    w.KnifeRequest();
    const float dt = 0.025f; // 0.3 of the blend a frame
    const struct {
        uint32_t knife;
        float blend;
    } steps[] = {
        {CWeaponMgr::KNIFE_RAISING, 0.3f},  {CWeaponMgr::KNIFE_RAISING, 0.6f},
        {CWeaponMgr::KNIFE_RAISING, 0.9f},  {CWeaponMgr::KNIFE_STABBING, 1.0f},
        {CWeaponMgr::KNIFE_LOWERING, 1.0f}, {CWeaponMgr::KNIFE_LOWERING, 0.7f},
        {CWeaponMgr::KNIFE_LOWERING, 0.4f}, {CWeaponMgr::KNIFE_LOWERING, 0.1f},
        {CWeaponMgr::KNIFE_NONE, 0.0f},
    };
    const float timeSinceShot = slot_.fTimeSinceShot;
    int frame = 0;
    for (const auto& s : steps) {
        Frames(1, dt);
        SCOPED_TRACE(++frame);
        EXPECT_EQ(w.m_dwKnife, s.knife);
        EXPECT_NEAR(w.m_fKnifeBlend, s.blend, 1e-5f);
    }
    EXPECT_EQ(slot_.fTimeSinceShot, timeSinceShot) << "the weapon's frame does not run";
    EXPECT_TRUE(support::PrintedStartSince(kMark, "Knife stab socket read failed"));
}

} // namespace

} // namespace weapon_grenades_test
