// The player's view: the pitch's limit, the smoothing's pull, the kick's
// tilt, the lean, the head height, the weapon's sway against its table, and
// the view after death.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "platform/math/Math.h"
#include "tests/actors/PlayerCourse.h"
#include "world/Camera.h"

namespace {

// Clamping the dot product to [-1, 1] keeps acos from returning NaN when rounding pushes the dot
// of two unit vectors slightly past 1, as it can for nearly parallel vectors.
float Angle(const math::Vec3& a, const math::Vec3& b) {
    return std::acos(std::clamp(math::Vec3Dot(math::Vec3Normalize(a), math::Vec3Normalize(b)), -1.0f, 1.0f));
}

class PlayerView : public PlayerCourse {
  protected:
    // g_Player and g_WeaponMgr are globals shared by every test, so the kick, aim, sway, lean, bob
    // and movement flags are cleared here before each test reads them.
    void SetUp() override {
        PlayerCourse::SetUp();
        g_WeaponMgr.m_fKick = g_WeaponMgr.m_fAimProgress = 0;
        g_Player.m_fSwayStrength = g_Player.m_fSwayActiveTime = 0;
        g_Player.m_fHeadTilt = g_Player.m_fBobPhase = g_Player.m_fRunBobTimer = 0;
        g_Player.m_bRunning = g_Player.m_bMoving = false;
        g_Player.m_bStrafeLeft = g_Player.m_bStrafeRight = false;
    }
    // Puts back the sway table position, offsets, angles, killer flag and the UpdateModels and
    // UpdateBezier switches that the sway and death tests change, so later tests start from rest.
    void TearDown() override {
        g_WeaponMgr.m_fKick = g_WeaponMgr.m_fAimProgress = 0;
        g_Player.m_fSwayStrength = 0;
        g_Player.m_iSwayFrame = 0;
        g_Player.m_fSwayFraction = 0;
        g_Player.m_vSwayOffset = {};
        std::fill(std::begin(g_Player.m_fSwayAngles), std::end(g_Player.m_fSwayAngles), 0.0f);
        g_Player.m_bKillerKnown = false;
        UpdateModels = UpdateBezier = true;
        PlayerCourse::TearDown();
    }
    // The world's open as the game runs it on the course's bodies (its own
    // bodies made and deleted again around it).
    void OpenWorld() {
        // Init and then Destroy run the world's open and close on the player's own bodies; the
        // handles are then pointed at the course's stand_ and crouch_ bodies, and the head is
        // stood up, so later frames move those bodies.
        g_Player.Init();
        g_Player.Destroy();
        g_Player.m_hObjectStand = g_Player.m_hObject = stand_;
        g_Player.m_hObjectCrouch = crouch_;
        g_Player.m_fHeadHeight = CPlayer::STAND_HEAD;
    }
};

// ---- The look -------------------------------------------------------------------------------

TEST_F(PlayerView, PitchStopsAt88DegreesEachWay) {
    // 88 degrees in radians; pitches of 1.5 stay as they are, and pitches of 3 are cut to this
    // limit on both sides.
    const double limit = 1.5358899;
    for (double pitch : {3.0, -3.0, 1.5, -1.5}) {
        SCOPED_TRACE(pitch);
        g_Mouse.m_State.pitch = pitch;
        g_Player.PlaceView();
        // PlaceView writes the clamped pitch back into the mouse state, so both the stored pitch
        // and the camera's forward vector are checked against it.
        const double kept = std::clamp(pitch, -limit, limit);
        EXPECT_NEAR(g_Mouse.m_State.pitch, kept, 1e-6);
        // A positive pitch looks down.
        EXPECT_NEAR(g_Camera.Orientation().forward.y, -std::sin(kept), 1e-5);
    }
}

// Each case gives a smoothing factor and a frame time; pull is the fraction of the way to the
// target taken in one PlaceView.
struct SmoothingCase {
    const char* name;
    float factor, dt;
    float pull; // the fraction of the way to the target taken
};

class PlayerSmoothing : public PlayerView, public ::testing::WithParamInterface<SmoothingCase> {};

// From the look along +z toward a yaw of 1: the turn taken is the pull times 1.
TEST_P(PlayerSmoothing, TheViewIsPulledByOneMinusTheFactorTimesDtWithin0024And04) {
    // The first PlaceView, with smoothing 0, snaps the view to yaw 0; the second turns toward yaw
    // 1 by pull radians, because the target is exactly 1 radian away.
    const SmoothingCase& c = GetParam();
    g_Mouse.m_State.yaw = 0;
    g_Player.m_fViewSmoothing = 0;
    g_Player.PlaceView();
    g_Player.m_fViewSmoothing = c.factor;
    g_Player.m_fDt = c.dt;
    g_Mouse.m_State.yaw = 1.0;
    g_Player.PlaceView();
    EXPECT_NEAR(Angle(g_Player.m_ViewOrientation.forward, {0, 0, 1}), c.pull, 1e-4f);
}

// The cases trace the pull as (1 - factor) * dt kept within [0.024, 0.4]: 0.5 * 0.5 gives 0.25;
// 0.5 * 1 gives 0.5, which is capped to 0.4; 0.01 * (1/30) is raised to the floor of 0.024; a
// factor of 1 is treated as 0.99 and also lands on the floor; a factor below 0.001 turns smoothing
// off, so the pull is the whole turn, 1.
INSTANTIATE_TEST_SUITE_P(Player, PlayerSmoothing,
                         ::testing::Values(SmoothingCase{"OneActsAs099", 1.0f, 1.0f, 0.024f},
                                           SmoothingCase{"Slow", 0.99f, 1.0f / 30, 0.024f},
                                           SmoothingCase{"Between", 0.5f, 0.5f, 0.25f},
                                           SmoothingCase{"FastCapped", 0.5f, 1.0f, 0.4f},
                                           SmoothingCase{"OffBelow0001", 0.0005f, 0.02f, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// tilt is the radians the camera lifts per unit of kick for this aim progress and crouch.
struct KickCase {
    const char* name;
    float aim;
    bool crouched;
    float tilt; // per unit of kick
};

class PlayerKick : public PlayerView, public ::testing::WithParamInterface<KickCase> {};

TEST_P(PlayerKick, TheKickLiftsTheViewByItsConstants) {
    const KickCase& c = GetParam();
    g_Mouse.m_State.yaw = g_Mouse.m_State.pitch = 0;
    g_Player.m_bCrouched = c.crouched;
    g_WeaponMgr.m_fAimProgress = c.aim;
    // A kick of 0.5 with the hip-fire tilt of 0.08 should lift the camera by 0.04 radians.
    g_WeaponMgr.m_fKick = 0.5f;
    g_Player.PlaceView();
    const math::Vec3 forward = g_Camera.Orientation().forward;
    EXPECT_NEAR(Angle(forward, {0, 0, 1}), 0.5f * c.tilt, 1e-4f);
    EXPECT_GT(forward.y, 0.0f) << "lifted";
    // The kick changes only the camera's orientation; m_ViewOrientation, the smoothed look, stays
    // on +z.
    EXPECT_NEAR(Angle(g_Player.m_ViewOrientation.forward, {0, 0, 1}), 0.0f, 1e-4f) << "the look itself stays";
}

// Each case's tilt is the value the test expects from PlaceView for that aim and crouch: fully
// aimed gives 0.03, and aimed while crouched gives 0.01.
INSTANTIATE_TEST_SUITE_P(Player, PlayerKick,
                         ::testing::Values(KickCase{"HipFire", 0.0f, false, 0.08f},
                                           KickCase{"Raising", 0.5f, false, 0.5f * 0.06f + 0.08f},
                                           KickCase{"Aimed", 1.0f, false, 0.03f},
                                           KickCase{"AimedCrouched", 1.0f, true, 0.01f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TremorCase {
    const char* name;
    uint32_t weaponId;
    float aim;
    bool trembles;
};

class PlayerScopeTremor : public PlayerView, public ::testing::WithParamInterface<TremorCase> {};

// Only the scoped rifle, aimed past 0.8, shakes the view a little.
TEST_P(PlayerScopeTremor, ShakesOnlyTheAimedRifle) {
    const TremorCase& c = GetParam();
    // The slot lives on the stack, so the pointer to it is cleared again before the test ends,
    // leaving g_WeaponMgr with no pointer into this frame.
    ItemSlot rifle{};
    rifle.bUsed = 1;
    rifle.dwWeaponId = c.weaponId;
    g_WeaponMgr.m_pCurrentWeapon = &rifle;
    g_WeaponMgr.m_dwCurrentWeaponId = c.weaponId;
    g_WeaponMgr.m_fAimProgress = c.aim;
    g_Mouse.m_State.yaw = g_Mouse.m_State.pitch = 0;
    // With smoothing off and the look on +z, any angle between the camera and +z over the eight
    // frames comes from the tremor alone.
    g_Player.m_fViewSmoothing = 0;
    float largest = 0;
    for (int i = 0; i < 8; ++i) {
        g_Player.PlaceView();
        largest = std::max(largest, Angle(g_Camera.Orientation().forward, {0, 0, 1}));
    }
    g_WeaponMgr.m_pCurrentWeapon = nullptr;
    g_WeaponMgr.m_dwCurrentWeaponId = CWeaponMgr::NO_WEAPON_ID;
    if (c.trembles) {
        EXPECT_GT(largest, 0.0f);
        EXPECT_LE(largest, 0.0062f);
    } else {
        EXPECT_EQ(largest, 0.0f);
    }
}

// Only weapon id 4 with aim above 0.8 trembles: 0.8 exactly does not, and id 1 does not even when
// fully aimed.
INSTANTIATE_TEST_SUITE_P(Player, PlayerScopeTremor,
                         ::testing::Values(TremorCase{"AimedRifle", 4, 0.9f, true},
                                           TremorCase{"HalfAimedRifle", 4, 0.8f, false},
                                           TremorCase{"AimedMp", 1, 1.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Head and eye ---------------------------------------------------------------------------

TEST_F(PlayerView, TheLeanFollowsTheStrafeTo004AndReturnsAt02) {
    // With dt 0.1 the lean moves 0.025 per frame toward the strafe side, which is 0.25 per second;
    // a right strafe leans negative.
    g_Player.m_fDt = 0.1f;
    g_Player.m_bStrafeRight = true;
    g_Player.UpdateHeadBob();
    EXPECT_FLOAT_EQ(g_Player.m_fHeadTilt, -0.025f);
    g_Player.UpdateHeadBob();
    // A second frame would reach -0.05, but the lean stops at magnitude 0.04.
    EXPECT_FLOAT_EQ(g_Player.m_fHeadTilt, -0.04f) << "no further";
    g_Player.m_bStrafeRight = false;
    g_Player.UpdateHeadBob();
    // With no strafe the lean returns at 0.2 per second: -0.04 + 0.02 = -0.02 after 0.1 s.
    EXPECT_NEAR(g_Player.m_fHeadTilt, -0.02f, 1e-6f);
    g_Player.m_bStrafeLeft = true;
    // Steps of 0.025 from -0.02 reach 0.005, then 0.03, then would pass 0.04, so three frames hit
    // the cap.
    for (int i = 0; i < 3; ++i)
        g_Player.UpdateHeadBob();
    EXPECT_FLOAT_EQ(g_Player.m_fHeadTilt, 0.04f);
    // The lean rolls the look by 1.9 times itself.
    g_Mouse.m_State.yaw = g_Mouse.m_State.pitch = 0;
    g_Player.PlaceView();
    g_Player.UpdateHeadBob();
    g_Player.m_bStrafeLeft = false;
    // The roll is read as the asin of the camera right vector's vertical part; 1.9 * 0.04 = 0.076
    // radians.
    const float up = std::asin(std::clamp(-g_Camera.Orientation().right.y, -1.0f, 1.0f));
    EXPECT_NEAR(std::fabs(up), 1.9f * 0.04f, 1e-3f);
}

// The head moves at 250 units a second: crouched with dt 0.05 it drops 12.5, from 46 to 33.5 and
// then 21, and it stops at 20; standing with dt 0.1 it rises 25, from 20 to 45, and the next frame
// stops at 46.
TEST_F(PlayerView, TheHeadSinksTo20CrouchedAndRisesTo46At250) {
    g_Player.m_fHeadHeight = CPlayer::STAND_HEAD;
    g_Player.m_bCrouched = true;
    g_Player.m_fDt = 0.05f;
    g_Player.UpdateHeadBob();
    EXPECT_FLOAT_EQ(g_Player.m_fHeadHeight, 46.0f - 12.5f);
    g_Player.UpdateHeadBob();
    g_Player.UpdateHeadBob();
    EXPECT_FLOAT_EQ(g_Player.m_fHeadHeight, 20.0f);
    g_Player.m_bCrouched = false;
    g_Player.m_fDt = 0.1f;
    g_Player.UpdateHeadBob();
    EXPECT_FLOAT_EQ(g_Player.m_fHeadHeight, 45.0f);
    // UpdateHeadBob also places the camera, at the player's position plus the head height.
    EXPECT_NEAR(g_Camera.GetPosition().y, g_Player.m_vPosition.y + 45.0f, 1e-3f) << "the eye";
    g_Player.UpdateHeadBob();
    EXPECT_FLOAT_EQ(g_Player.m_fHeadHeight, 46.0f);
}

TEST_F(PlayerView, WalkingBobsTheEyeAndAStoppedStrideEndsAtItsMiddle) {
    g_Player.m_fHeadHeight = CPlayer::STAND_HEAD;
    g_Player.m_bMoving = true;
    g_Player.m_fDt = 0.05f;
    g_Mouse.m_State.yaw = g_Mouse.m_State.pitch = 0;
    float lowest = 0;
    for (int i = 0; i < 10; ++i) {
        // PlaceView runs before each bob, as in the game's frame, so the camera's height is
        // measured after the bob has been applied.
        g_Player.PlaceView(); // as each frame does before the bob
        g_Player.UpdateHeadBob();
        lowest = std::min(lowest, g_Camera.GetPosition().y - (g_Player.m_vPosition.y + 46.0f));
    }
    EXPECT_LT(lowest, -1.0f) << "the step's dip";
    // The dip must go past 1 unit below the standing eye, but not past 1.2 * 1.3 = 1.56.
    EXPECT_GT(lowest, -1.2f * 1.3f - 1e-3f);
    // Stopped within the first half of the stride: it runs on to 2 pi.
    g_Player.m_bMoving = false;
    // After ten frames the stride is still short of 2 pi, so once movement stops the phase should
    // run on to 2 pi rather than jump.
    ASSERT_LT(g_Player.m_fBobPhase, 2.0f * float(M_PI));
    for (int i = 0; i < 40; ++i)
        g_Player.UpdateHeadBob();
    EXPECT_GE(g_Player.m_fBobPhase, 2.0f * float(M_PI));
    // The phase can pass 2 pi by at most one frame's advance, 0.05 s at 11.5 radians a second.
    EXPECT_LT(g_Player.m_fBobPhase, 2.0f * float(M_PI) + 0.05f * 11.5f + 1e-4f);
}

// A world's start puts the head at rest: a stride the last world left half
// done (and a lean) neither bobs the player standing at the new start nor
// turns his first walk's look away from a fresh start's (the look drifts
// with the stride's sine).
TEST_F(PlayerView, AWorldsStartPutsTheHeadAtRest) {
    // The look's drift over a second's walk from the world's start.
    const auto walkDrift = [] {
        // The walk also drifts the mouse yaw with the stride's sine, so twenty frames of 0.05 s
        // give a yaw change that the fresh start and the restarted world can be compared on.
        g_Player.m_fDt = 0.05f;
        const double yaw = g_Mouse.m_State.yaw;
        g_Player.m_bMoving = true;
        for (int i = 0; i < 20; ++i)
            g_Player.UpdateHeadBob();
        g_Player.m_bMoving = false;
        return g_Mouse.m_State.yaw - yaw;
    };
    OpenWorld();
    const double fresh = walkDrift();
    ASSERT_GT(std::fabs(fresh), 1e-3) << "the walk drifts the look";

    // The last world closed on a walk into its exit, in the stride's first
    // half, leaning into a strafe.
    g_Player.m_fDt = 0.05f;
    g_Player.m_bMoving = true;
    for (int i = 0; i < 6; ++i)
        g_Player.UpdateHeadBob();
    g_Player.m_bMoving = false;
    // Six frames of walking leave the phase between pi/2 and 3 pi/2, where the stride's sine is
    // far from zero, which makes a leftover phase show up in the drift.
    ASSERT_GT(g_Player.m_fBobPhase, float(M_PI) / 2);
    ASSERT_LT(g_Player.m_fBobPhase, 3 * float(M_PI) / 2);
    g_Player.m_fHeadTilt = 0.04f;

    OpenWorld();
    // The first bob after the open may place the eye; the second must leave it where it is,
    // because a phase left over from the last world would still move it.
    g_Player.UpdateHeadBob();
    const float eye = g_Camera.GetPosition().y;
    g_Player.UpdateHeadBob();
    EXPECT_FLOAT_EQ(g_Camera.GetPosition().y, eye) << "standing at the start, the head stays";
    // A fresh start and a restart after a half-done stride must give the same drift, which holds
    // only if OpenWorld resets the phase and the lean.
    EXPECT_NEAR(walkDrift(), fresh, 1e-9);
}

// A world left on a run into its exit, strafing: the new world's first
// frames, before its movement input is read, neither bob the head nor
// drift the look as a walk would.
TEST_F(PlayerView, AWalkTheLastWorldEndedOnStopsAtTheNextStart) {
    OpenWorld();
    // All the movement and strafe flags are left set as the world opens again; the test then
    // checks that OpenWorld clears them, since no input is read in between.
    g_Player.m_bRunning = g_Player.m_bMoving = g_Player.m_bMovingBack = true;
    g_Player.m_bStrafeLeft = g_Player.m_bStrafeRight = true;
    OpenWorld();
    g_Player.m_fDt = 0.05f;
    g_Player.UpdateHeadBob();
    const double yaw = g_Mouse.m_State.yaw;
    const math::Vec3 eye = g_Camera.GetPosition();
    for (int i = 0; i < 20; ++i)
        g_Player.UpdateHeadBob();
    EXPECT_EQ(g_Mouse.m_State.yaw, yaw);
    EXPECT_FLOAT_EQ(g_Camera.GetPosition().x, eye.x);
    EXPECT_FLOAT_EQ(g_Camera.GetPosition().y, eye.y);
    EXPECT_FLOAT_EQ(g_Camera.GetPosition().z, eye.z);
    // The phase stays at exactly zero, so no stride ever started.
    EXPECT_EQ(g_Player.m_fBobPhase, 0.0f);
}

struct HeldBobCase {
    const char* name;
    bool moving, running, crouched;
    // most is the largest angle, in radians, allowed between the held model's place in the camera
    // frame and its carried rest point.
    float most; // radians the held model may swing about the eye
};

class PlayerHeldBob : public PlayerView, public ::testing::WithParamInterface<HeldBobCase> {};

// The held model follows the eye; the stride may move it against the view by
// a few percent of the view at most, and a crouch alone not at all.
TEST_P(PlayerHeldBob, SwingsTheWeaponByAFewPercentOfTheView) {
    const HeldBobCase& c = GetParam();
    ItemSlot mp{}; // the shipped MP's hip point and movement
    mp.bUsed = 1;
    mp.dwWeaponId = 1;
    // The carried position is the hip point in camera-local axes (right, up, forward), the same
    // axes into which the held position is projected below.
    mp.vCarriedPos[0] = 1.2f, mp.vCarriedPos[1] = -1.3f, mp.vCarriedPos[2] = 3.1f;
    mp.fMovement = 1.0f;
    g_WeaponMgr.m_pCurrentWeapon = &mp;
    g_WeaponMgr.m_fSwitchProgress = g_WeaponMgr.m_fLandingBlend = 0;
    g_Player.m_fAimTime = 0;
    g_Player.m_fHeadHeight = CPlayer::STAND_HEAD;
    g_Player.m_bMoving = c.moving;
    g_Player.m_bRunning = c.running;
    g_Player.m_bOnGround = true;
    g_Player.m_bCrouched = c.crouched;
    g_Player.m_fDt = 0.02f;
    g_Mouse.m_State.yaw = g_Mouse.m_State.pitch = 0;
    // The rest direction is compared by angle only, so how far the model sits from the eye does
    // not enter.
    const math::Vec3 rest{mp.vCarriedPos[0], mp.vCarriedPos[1], mp.vCarriedPos[2]};
    float largest = 0;
    // 120 frames of 0.02 s cover 2.4 seconds.
    for (int i = 0; i < 120; ++i) { // more than two strides
        g_Player.PlaceView();
        g_Player.UpdateHeadBob();
        const orientation& o = g_Camera.Orientation();
        const math::Vec3 d = g_WeaponMgr.m_vHeldPosition - g_Camera.GetPosition();
        // The held position relative to the camera is projected onto the camera's right, up and
        // forward axes, giving a point that can be compared directly with the carried rest point.
        const math::Vec3 local{math::Vec3Dot(d, o.right), math::Vec3Dot(d, o.up),
                               math::Vec3Dot(d, o.forward)};
        largest = std::max(largest, Angle(local, rest));
    }
    g_WeaponMgr.m_pCurrentWeapon = nullptr;
    g_Player.m_bCrouched = false;
    EXPECT_LE(largest, c.most);
}

// A crouch without movement must leave the model within 1e-4 radians of rest; every moving case is
// allowed 0.05 radians.
INSTANTIATE_TEST_SUITE_P(Player, PlayerHeldBob,
                         ::testing::Values(HeldBobCase{"Walking", true, false, false, 0.05f},
                                           HeldBobCase{"Running", true, true, false, 0.05f},
                                           HeldBobCase{"CrouchWalking", true, false, true, 0.05f},
                                           HeldBobCase{"CrouchingStill", false, false, true, 1e-4f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The weapon's sway ------------------------------------------------------------------------

// The table's keys 3, 4, 24 and 0 (offset, angles).
constexpr float kKey3[5] = {0.912f, 0.230f, -0.174f, 0.0396f, 0.0155f};
// Each key holds the offset x, y, z followed by the two sway angles, in the order the test
// compares them against m_vSwayOffset and m_fSwayAngles.
constexpr float kKey4[5] = {1.049f, 0.898f, -0.681f, 0.0867f, 0.0503f};
constexpr float kKey24[5] = {1.084f, -3.520f, 2.650f, -0.0157f, 0.0425f};
constexpr float kKey0[5] = {1.079f, -3.468f, 2.630f, -0.0149f, 0.0417f};

struct SwayCase {
    const char* name;
    int32_t frame;
    // The fraction is given in keys; the player stores it in seconds, at 1/30 s per key.
    float fraction; // of a key (1/30 of a second of half-speed time)
    const float* from;
    const float* to;
};

// The sway table runs only while the player is running on the ground upright, so these four flags
// are set together.
void Running() {
    g_Player.m_bRunning = g_Player.m_bMoving = g_Player.m_bOnGround = true;
    g_Player.m_bCrouched = false;
}

class PlayerSway : public PlayerView, public ::testing::WithParamInterface<SwayCase> {};

TEST_P(PlayerSway, RunningInterpolatesTheKeysAndConsumesThemAtHalfSpeed) {
    const SwayCase& c = GetParam();
    Running();
    g_Player.m_fSwayActiveTime = 0.5f;
    g_Player.m_iSwayFrame = c.frame;
    // Converts the case's key fraction to the seconds the player stores, for example 0.25 keys
    // becomes 0.25 / 30 s.
    g_Player.m_fSwayFraction = c.fraction / 30.0f;
    g_Player.m_fDt = 0.1f;
    g_Player.UpdateWeaponSway();
    const float t = c.fraction;
    const float offset[3] = {g_Player.m_vSwayOffset.x, g_Player.m_vSwayOffset.y, g_Player.m_vSwayOffset.z};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(offset[i], c.from[i] + (c.to[i] - c.from[i]) * t, 1e-4f) << i;
    EXPECT_NEAR(g_Player.m_fSwayAngles[0], c.from[3] + (c.to[3] - c.from[3]) * t, 1e-5f);
    // The second angle comes out at twice the interpolated table value.
    EXPECT_NEAR(g_Player.m_fSwayAngles[1], 2.0f * (c.from[4] + (c.to[4] - c.from[4]) * t), 1e-5f);
    // 0.05 s of key time is a key and a half.
    const float fraction = t + 1.5f;
    // A dt of 0.1 at half speed is 0.05 s, which is 1.5 keys. For WrapsAfter25, 0.75 + 1.5 = 2.25
    // moves key 24 on by 2, and (24 + 2) % 25 = 1, with a fraction of 0.25 left.
    EXPECT_EQ(g_Player.m_iSwayFrame, (c.frame + int32_t(fraction)) % 25);
    EXPECT_NEAR(g_Player.m_fSwayFraction * 30.0f, fraction - std::floor(fraction), 1e-3f);
}

// WrapsAfter25 interpolates from key 24 to key 0, which shows that the table has 25 keys and wraps
// around.
INSTANTIATE_TEST_SUITE_P(Player, PlayerSway,
                         ::testing::Values(SwayCase{"AtAKey", 3, 0.0f, kKey3, kKey4},
                                           SwayCase{"Between", 3, 0.25f, kKey3, kKey4},
                                           SwayCase{"WrapsAfter25", 24, 0.75f, kKey24, kKey0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StrengthCase {
    const char* name;
    float stamina;
    bool weapons;
    // cap is the strength the sway settles at for this stamina and weapon setting.
    float cap;
};

class PlayerSwayStrength : public PlayerView, public ::testing::WithParamInterface<StrengthCase> {};

TEST_P(PlayerSwayStrength, GrowsBy4ASecondToItsCap) {
    const StrengthCase& c = GetParam();
    Running();
    g_Player.m_fStamina = c.stamina;
    WeaponsEnabled = c.weapons;
    g_Player.m_fDt = 0.02f;
    // 19 frames of 0.02 s are 0.38 s, still inside the first 0.4 s, during which the strength
    // stays at zero.
    for (int i = 0; i < 19; ++i)
        g_Player.UpdateWeaponSway();
    EXPECT_FLOAT_EQ(g_Player.m_fSwayStrength, 0.0f) << "nothing in the first 0.4 s";
    // Up to two more frames are allowed for the strength to start, in case the summed frame times
    // land just short of 0.4 s.
    for (int i = 0; i < 2 && g_Player.m_fSwayStrength == 0.0f; ++i)
        g_Player.UpdateWeaponSway();
    // The first step is 4 per second times 0.02 s, which is 0.08, unless the cap is lower.
    EXPECT_NEAR(g_Player.m_fSwayStrength, std::min(0.08f, c.cap), 1e-6f) << "its first step";
    for (int i = 0; i < 10; ++i)
        g_Player.UpdateWeaponSway();
    // Ten more steps of 0.08 would go past every cap, so the strength must end exactly on its cap.
    EXPECT_NEAR(g_Player.m_fSwayStrength, c.cap, 1e-6f);
    // TearDown does not restore WeaponsEnabled, so the test puts it back to 1 itself.
    WeaponsEnabled = 1;
}

INSTANTIATE_TEST_SUITE_P(Player, PlayerSwayStrength,
                         ::testing::Values(StrengthCase{"Rested", 1.0f, true, 0.2f},
                                           StrengthCase{"Tired", 0.2f, true, 0.3f},
                                           StrengthCase{"NoWeapons", 1.0f, false, 0.12f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerView, StoppingTheRunReturnsTheSwayToRest) {
    g_Player.m_vSwayOffset = {3.0f, 0.0f, 4.0f};
    g_Player.m_fSwayAngles[0] = 0.1f;
    g_Player.m_fSwayStrength = 0.2f;
    g_Player.m_iSwayFrame = 7;
    g_Player.m_bRunning = false;
    g_Player.m_fDt = 0.1f;
    g_Player.UpdateWeaponSway();
    // Once the run stops, the offset shrinks toward rest by 16 units a second: its length of 5
    // drops by 1.6 in 0.1 s.
    EXPECT_NEAR(math::Vec3Length(g_Player.m_vSwayOffset), 5.0f - 1.6f, 1e-4f);
    // The angle is scaled by 0.4 over a 0.1 s frame.
    EXPECT_NEAR(g_Player.m_fSwayAngles[0], 0.1f * 0.4f, 1e-6f);
    EXPECT_EQ(g_Player.m_iSwayFrame, 0);
    EXPECT_EQ(g_Player.m_fSwayStrength, 0.0f);
    for (int i = 0; i < 2; ++i)
        g_Player.UpdateWeaponSway();
    // Two more frames take the length from 3.4 to 1.8 and then to 0.2.
    EXPECT_NEAR(math::Vec3Length(g_Player.m_vSwayOffset), 0.2f, 1e-4f);
    g_Player.UpdateWeaponSway();
    EXPECT_EQ(g_Player.m_vSwayOffset, math::Vec3()) << "below 0.1 it is gone";
}

TEST_F(PlayerView, TheSwayTurnsTheViewAndMovesTheEye) {
    g_Mouse.m_State.yaw = g_Mouse.m_State.pitch = 0;
    g_Player.m_fSwayStrength = 0.2f;
    g_Player.m_fSwayAngles[0] = 0.1f;
    g_Player.PlaceView();
    // The view turns by the angle times the strength times 0.7: 0.1 * 0.2 * 0.7 = 0.014 radians.
    EXPECT_NEAR(Angle(g_Camera.Orientation().forward, {0, 0, 1}), 0.1f * 0.2f * 0.7f, 1e-4f);
    g_Player.m_vSwayOffset = {1.0f, 2.0f, 3.0f};
    g_Player.m_fHeadHeight = CPlayer::STAND_HEAD;
    // With dt 0, UpdateHeadBob places the eye without moving the bob or the head, so only the sway
    // offset is added.
    g_Player.m_fDt = 0.0f;
    g_Player.UpdateHeadBob();
    // The eye is the position plus the head height of 46, plus the offset (1, 2, 3).
    const math::Vec3 eye = g_Player.m_vPosition + math::Vec3(1.0f, 48.0f, 3.0f);
    EXPECT_NEAR(math::Vec3Length(g_Camera.GetPosition() - eye), 0.0f, 1e-3f);
}

// ---- Death ----------------------------------------------------------------------------------

TEST_F(PlayerView, DeathDropsTheEyeTo24OverTheFloorAndTiltsTheViewUpTo1099) {
    Put(800, 0, 0);
    // The ground hit under the player is read before death, and the eye must come to rest 24 units
    // above it.
    const float floor = g_Player.m_vGroundHit.y;
    g_Player.UpdateHeadBob();
    g_Player.HandleDeath();
    EXPECT_EQ(PlayerDead, 1);
    EXPECT_FALSE(UpdateModels);
    EXPECT_FALSE(UpdateBezier);
    // HandleDeath prints a console line that names it, and turns off UpdateModels and
    // UpdateBezier; TearDown turns both back on.
    EXPECT_NE(LastLine().find("HandleDeath"), std::string::npos) << LastLine();
    // The death view's forward vector at the moment of death is the baseline for the final tilt.
    const math::Vec3 forward = g_Player.m_DeathViewOrientation.forward;
    float landed = -1.0f;
    for (int i = 0; i < 60 && landed < 0.0f; ++i) {
        Step();
        // Records the time of the first frame at which the eye reaches 24 above the floor, within
        // 1e-3.
        if (g_Camera.GetPosition().y <= floor + 24.0f + 1e-3f) landed = float(i + 1) * kFrame;
    }
    // The eye must take more than 0.3 s to land and land before 0.6 s.
    EXPECT_GT(landed, 0.3f);
    EXPECT_LT(landed, 0.6f) << "down within about 0.6 s";
    Run(3.0f);
    EXPECT_NEAR(g_Camera.GetPosition().y, floor + 24.0f, 1e-3f);
    // The tilt stops at 1.0995574: the look turned by 1.3 times it (the roll
    // about the look leaves it).
    EXPECT_NEAR(Angle(g_Camera.Orientation().forward, forward), 1.3f * 1.0995574f, 1e-3f);
}

// A quarter of a second into death the view has turned toward a known
// killer, against the same death without one.
TEST_F(PlayerView, AKnownKillerDrawsTheDeathView) {
    Put(800, 0, 0);
    g_Player.UpdateHeadBob();
    // The killer stands 400 units along +x from the eye, off to the side of a look along +z.
    const math::Vec3 killer = g_Camera.GetPosition() + math::Vec3(400.0f, 0.0f, 0.0f); // to his right
    float off[2];
    for (bool known : {false, true}) {
        // Each pass clears PlayerDead so that HandleDeath starts a new death from the same look.
        PlayerDead = 0;
        g_Mouse.m_State.yaw = g_Mouse.m_State.pitch = 0;
        g_Player.PlaceView();
        g_Player.UpdateHeadBob();
        g_Player.HandleDeath();
        g_Player.m_bKillerKnown = known;
        g_Player.m_vKillerPosition = killer;
        Run(0.1f);
        // off[0] is the death without a known killer and off[1] the one with a known killer;
        // indexing by the bool keeps the two apart.
        off[known] = Angle(g_Camera.Orientation().forward, killer - g_Camera.GetPosition());
    }
    // With the killer known, the view must end at least 0.1 radians closer to him.
    EXPECT_LT(off[1], off[0] - 0.1f);
}

} // namespace
