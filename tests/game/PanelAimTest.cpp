// What the HUD's aim elements compute, without a device: the crosshair's
// spread by stance, its approach and shot kick, its alpha and colours and
// the gates that hide it; the game-over alphas; the hit indicator's fade.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "game/ui/Panel.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"
#include "world/ObeCamera.h"

namespace panel_aim_test {
namespace {

using Stance = CPanel::Stance;
// On the ground (the first flag) with every other stance flag clear.
constexpr Stance kStill{true, false, false, false};

struct SpreadCase {
    const char* label;
    bool aiming;
    Stance stance;
    float factor; // of the dispersion
};

class CrosshairSpread : public ::testing::TestWithParam<SpreadCase> {};

// With a dispersion of 0.5, the first flag false (in the air) gives × 2 whatever else is set.
// Crouched gives × 0.7 standing still and × 2 moving. Third and fourth together give × 6, the
// fourth alone gives × 3, and the third alone gives × 1. Aiming multiplies the result by 0.54; for
// example AimedRunning is 0.5 × 0.54 × 6 = 1.62.
TEST_P(CrosshairSpread, TheFirstStanceThatHoldsScalesTheDispersion) {
    const SpreadCase& c = GetParam();
    EXPECT_FLOAT_EQ(CPanel::CrosshairTargetSpread(0.5f, c.aiming, c.stance), 0.5f * c.factor);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrosshairSpread,
    ::testing::Values(SpreadCase{"Still", false, kStill, 1.0f}, SpreadCase{"Aimed", true, kStill, 0.54f},
                      SpreadCase{"InTheAir", false, {false, false, false, false}, 2.0f},
                      SpreadCase{"InTheAirCrouchedRunning", false, {false, true, true, true}, 2.0f},
                      SpreadCase{"CrouchedStill", false, {true, true, false, false}, 0.7f},
                      SpreadCase{"CrouchedMoving", false, {true, true, true, true}, 2.0f},
                      SpreadCase{"Running", false, {true, false, true, true}, 6.0f},
                      SpreadCase{"RunKeyStandingStill", false, {true, false, true, false}, 1.0f},
                      SpreadCase{"Walking", false, {true, false, false, true}, 3.0f},
                      SpreadCase{"AimedRunning", true, {true, false, true, true}, 0.54f * 6.0f}),
    [](const ::testing::TestParamInfo<SpreadCase>& info) { return info.param.label; });

struct ApproachCase {
    const char* label;
    float drawn, target, frameTime, expected;
};

class CrosshairApproach : public ::testing::TestWithParam<ApproachCase> {};

// Each call moves 22 × frameTime towards the target, for example 0.01 s giving ± 0.22. A step that
// would pass the target stops on it, and zero or negative time leaves the value as it is.
TEST_P(CrosshairApproach, MovesAt22ASecondWithoutPassing) {
    const ApproachCase& c = GetParam();
    EXPECT_FLOAT_EQ(CPanel::ApproachSpread(c.drawn, c.target, c.frameTime), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrosshairApproach,
                         ::testing::Values(ApproachCase{"Opening", 0.0f, 1.0f, 0.01f, 0.22f},
                                           ApproachCase{"Closing", 1.0f, 0.0f, 0.01f, 0.78f},
                                           ApproachCase{"StopsAtTheTargetOpening", 0.0f, 0.1f, 0.1f, 0.1f},
                                           ApproachCase{"StopsAtTheTargetClosing", 3.0f, 0.5f, 1.0f, 0.5f},
                                           ApproachCase{"NoTimeNoMove", 0.2f, 3.0f, 0.0f, 0.2f},
                                           ApproachCase{"BackwardTimeNoMove", 0.2f, 3.0f, -1.0f, 0.2f}),
                         [](const ::testing::TestParamInfo<ApproachCase>& info) { return info.param.label; });

TEST(CrosshairKick, AShotOpensItByThreeTimesTheTargetForTheRestOf02Seconds) {
    struct Case {
        float time, expected;
    };
    // The kick is 3 × target × (0.2 − time) while 0 ≤ time < 0.2, so 0.1 s gives 0.3 and 0.19 s
    // gives 0.03. From 0.2 on, for negative time and for NaN it is 0.
    for (const Case& c :
         {Case{0.0f, 0.6f}, Case{0.1f, 0.3f}, Case{0.19f, 0.03f}, Case{0.2f, 0.0f}, Case{5.0f, 0.0f},
          Case{-0.1f, 0.0f}, Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}})
        EXPECT_NEAR(CPanel::ShotKick(1.0f, c.time), c.expected, 1e-6f) << c.time;
    EXPECT_NEAR(CPanel::ShotKick(0.5f, 0.1f), 0.15f, 1e-6f) << "in proportion to the target";
}

TEST(CrosshairAlpha, FallsAsTheWeaponIsLowered) {
    struct Case {
        float lowering, alpha;
    };
    // The alpha is 1 − lowering, clamped to the range 0 to 1.
    for (const Case& c : {Case{-1.0f, 1.0f}, Case{0.0f, 1.0f}, Case{0.25f, 0.75f}, Case{0.999f, 0.001f},
                          Case{1.0f, 0.0f}, Case{3.0f, 0.0f}})
        EXPECT_NEAR(CPanel::CrosshairAlpha(c.lowering), c.alpha, 1e-6f) << c.lowering;
}

class PanelAim : public ::testing::Test {
  protected:
    // The aim flags, the aiming state and both cameras are cleared, and the slot is pointed at the
    // fresh description.
    void SetUp() override {
        g_Panel.m_bAimEnemy = g_Panel.m_bAimFriend[0] = g_Panel.m_bAimFriend[1] = false;
        description_ = {};
        slot_ = {};
        slot_.pDescription = &description_;
        g_WeaponMgr.m_bAiming = 0;
        g_WeaponMgr.m_fAimProgress = 0;
        g_Engine.m_bScriptedCamera = 0;
        g_ObeCamera.m_bRunning = 0;
    }
    void TearDown() override { g_Panel.Init(); }

    ItemDescription description_{};
    ItemSlot slot_{};
    support::Restore<bool, bool, bool, uint8_t, float, uint8_t, uint8_t> kept_{
        g_Panel.m_bAimEnemy,   g_Panel.m_bAimFriend[0],    g_Panel.m_bAimFriend[1],
        g_WeaponMgr.m_bAiming, g_WeaponMgr.m_fAimProgress, g_Engine.m_bScriptedCamera,
        g_ObeCamera.m_bRunning};
};

TEST_F(PanelAim, TheColourTellsAFriendOrAnEnemyAndTakesTheAlpha) {
    struct Case {
        bool enemy, friend0, friend1;
        float alpha;
        uint32_t color;
    };
    // The alpha is scaled to 255 and truncated into the top byte: 0.5 gives 0x7F and 0.25 gives
    // 0x3F. Either friend flag gives green.
    for (const Case& c :
         {Case{false, false, false, 1.0f, 0xFFB5B296}, Case{false, false, false, 0.5f, 0x7FB5B296},
          Case{true, false, false, 1.0f, 0xFFFF0000}, Case{true, false, false, 0.0f, 0x00FF0000},
          Case{false, true, false, 1.0f, 0xFF00FF00}, Case{false, false, true, 0.25f, 0x3F00FF00}}) {
        g_Panel.m_bAimEnemy = c.enemy;
        g_Panel.m_bAimFriend[0] = c.friend0;
        g_Panel.m_bAimFriend[1] = c.friend1;
        EXPECT_EQ(g_Panel.CrosshairColor(c.alpha), c.color)
            << c.enemy << c.friend0 << c.friend1 << " " << c.alpha;
    }
}

struct GateCase {
    const char* label;
    std::function<void(ItemDescription&)> setup;
    bool shown;
};

class CrosshairGate : public PanelAim, public ::testing::WithParamInterface<GateCase> {};

TEST_P(CrosshairGate, HidesTheCrosshairBehindItsGates) {
    const GateCase& c = GetParam();
    // The Hip case has no setup and keeps the fixture's defaults.
    if (c.setup) c.setup(description_);
    EXPECT_EQ(CPanel::CrosshairShown(&slot_), c.shown);
}

// A scope flag alone keeps the crosshair. Aiming hides it through a scope even at progress 0.1,
// and without a scope only once progress reaches 1. Either camera hides it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrosshairGate,
    ::testing::Values(GateCase{"Hip", nullptr, true},
                      GateCase{"AScopeNotAimed", [](ItemDescription& d) { d.bSnajperCelownik = 1; }, true},
                      GateCase{"AimingThroughAScope",
                               [](ItemDescription& d) {
                                   d.bMPCelownik = 1;
                                   g_WeaponMgr.m_bAiming = 1;
                                   g_WeaponMgr.m_fAimProgress = 0.1f;
                               },
                               false},
                      GateCase{"RaisingTheSights",
                               [](ItemDescription&) {
                                   g_WeaponMgr.m_bAiming = 1;
                                   g_WeaponMgr.m_fAimProgress = 0.9f;
                               },
                               true},
                      GateCase{"FullyAimed",
                               [](ItemDescription&) {
                                   g_WeaponMgr.m_bAiming = 1;
                                   g_WeaponMgr.m_fAimProgress = 1.0f;
                               },
                               false},
                      GateCase{"ACinematicCamera", [](ItemDescription&) { g_Engine.m_bScriptedCamera = 1; },
                               false},
                      GateCase{"TheObeCamera", [](ItemDescription&) { g_ObeCamera.m_bRunning = 1; }, false}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.label; });

TEST(CrosshairGate, NoWeaponNoCrosshair) {
    EXPECT_FALSE(CPanel::CrosshairShown(nullptr));
}

TEST(GameOverAlphas, ThePictureFromHalfASecondAndTheBlackAtItsRate) {
    struct Case {
        float t;
        bool quick;
        float picture, black;
    };
    // The picture's alpha is 0 until 0.5 s and then rises 0.6 a second: 0.6 gives 0.06 and 1.0
    // gives 0.3. The black rises 1.45 a second, or 0.35 a second when quick (2.0 gives 0.7). Both
    // stop at 1, and negative time gives 0.
    for (const Case& c :
         {Case{0.0f, false, 0.0f, 0.0f}, Case{0.5f, false, 0.0f, 0.725f}, Case{0.6f, false, 0.06f, 0.87f},
          Case{1.0f, false, 0.3f, 1.0f}, Case{2.0f, true, 0.9f, 0.7f}, Case{3.0f, true, 1.0f, 1.0f},
          Case{-1.0f, false, 0.0f, 0.0f}}) {
        EXPECT_NEAR(CPanel::GameOverPictureAlpha(c.t), c.picture, 1e-6f) << c.t;
        EXPECT_NEAR(CPanel::GameOverBlackAlpha(c.t, c.quick), c.black, 1e-6f) << c.t << c.quick;
    }
}

// The indicator's intensity falls at 0.7 a second as it is drawn and the
// hit ends at 0; the game-over time grows while drawn and is 0 alive.
TEST_F(PanelAim, HitAndGameOverTimersRunAsTheyAreDrawn) {
    support::Restore<float, uint8_t, int32_t, uint8_t, uint8_t, uint8_t> kept{
        g_Engine.m_fFrameTime, g_Engine.m_bWorldShown, g_MainGame.m_iLevelFrame, PlayerDead,
        MissionFailed,         WeaponsEnabled};
    g_Panel.Init();
    g_Engine.m_bWorldShown = 1;
    g_MainGame.m_iLevelFrame = 300;
    g_Engine.m_fFrameTime = 0.5f;
    PlayerDead = MissionFailed = 0;
    // At 0.5 s a frame, the 0.7 a second fall takes 0.35 per Render: 1 → 0.65 → 0.3. The third
    // Render stops the intensity at 0 and turns the hit off.
    g_Panel.ShowHitDirection({0, 0, 100});
    g_Panel.Update();
    g_Panel.Render();
    EXPECT_NEAR(g_Panel.m_fHitIntensity, 0.65f, 1e-6f);
    EXPECT_TRUE(g_Panel.m_bHitOn);
    g_Panel.Render();
    EXPECT_NEAR(g_Panel.m_fHitIntensity, 0.3f, 1e-6f);
    g_Panel.Render();
    EXPECT_EQ(g_Panel.m_fHitIntensity, 0.0f);
    EXPECT_FALSE(g_Panel.m_bHitOn);

    MissionFailed = 1;
    // Two Renders at 0.5 s each while the mission has failed bring the game-over time to 1.0.
    g_Panel.Render();
    g_Panel.Render();
    EXPECT_FLOAT_EQ(g_Panel.m_fGameOverTime, 1.0f);
    MissionFailed = 0;
    // An Update with neither death nor failure set resets the time to 0.
    g_Panel.Update();
    EXPECT_EQ(g_Panel.m_fGameOverTime, 0.0f);
}

} // namespace
} // namespace panel_aim_test
