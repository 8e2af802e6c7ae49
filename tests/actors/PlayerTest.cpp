// The player on the demo world's movement course: his two bodies as the
// player makes them, the keys held through the command manager's key states,
// and his update run frame by frame at a fixed frame time from level frame
// 400 (movement input counts from 220).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "render/PostProcess.h"
#include "tests/actors/PlayerCourse.h"
#include "tests/physics/SlideCourse.h"
#include "tests/support/Restore.h"
#include "world/BezierMgr.h"
#include "world/Camera.h"
#include "world/ObjectAction.h"

namespace {

// ---- Walking, running, crouching and friction ------------------------------------------

struct SpeedCase {
    const char* name;
    int32_t extraKey; // held with forward (0: none)
    // The horizontal distance expected after one second of forward, within 5%.
    float speed;
    bool dazed = false; // the view smoothed and both daze switches of the picture on
};

class PlayerSpeed : public PlayerCourse, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(PlayerSpeed, OneSecondForwardCoversTheSpeedAndFrictionStopsHim) {
    const SpeedCase& c = GetParam();
    Put(800, 0, 0);
    g_PostProcess.m_bDaze1 = g_PostProcess.m_bDaze2 = c.dazed;
    g_Player.m_fViewSmoothing = c.dazed ? 0.5f : 0.0f;
    // The extra key is pressed one frame before forward. Crouch is let go after that one frame, so
    // it acts as a toggling press. A hold would stand him up again once released after more than
    // 0.4 s.
    if (c.extraKey) {
        Press(c.extraKey);
        Step();
        if (c.extraKey == CMD_CROUCH) Press(c.extraKey, false);
    }
    const math::Vec3 start = g_Player.m_vPosition;
    Press(CMD_FORWARD);
    Run(1.0f);
    // Only horizontal distance is measured, so settling onto the floor does not count toward the
    // speed.
    const float covered = HorizontalDistance(g_Player.m_vPosition, start);
    EXPECT_NEAR(covered, c.speed, c.speed * 0.05f);
    // The stride's yaw drift (0.03 a second walking, 0.06 running, times its
    // sine) swings him by a few units at most.
    EXPECT_NEAR(g_Player.m_vPosition.x, start.x, c.speed * 0.015f) << "straight ahead along +z";
    ReleaseKeys();
    const math::Vec3 released = g_Player.m_vPosition;
    Run(0.5f);
    // Each frame on ground without input keeps (0.95 - dt) x 0.45 of the speed.
    EXPECT_LT(HorizontalDistance(g_Player.m_vPosition, released), c.speed * kFrame * 1.0f);
    EXPECT_FLOAT_EQ(std::hypot(g_Player.m_vVelocity.x, g_Player.m_vVelocity.z), 0.0f);
    EXPECT_EQ(g_Player.m_bDazed, c.dazed);
    // The daze switches and smoothing are globals, so they are set back here for the next case.
    g_PostProcess.m_bDaze1 = g_PostProcess.m_bDaze2 = 0;
    g_Player.m_fViewSmoothing = 0;
}

INSTANTIATE_TEST_SUITE_P(Player, PlayerSpeed,
                         ::testing::Values(SpeedCase{"Walk", 0, 180.0f}, SpeedCase{"Run", CMD_RUN, 420.0f},
                                           SpeedCase{"Crouched", CMD_CROUCH, 80.0f},
                                           SpeedCase{"Dazed", 0, 180.0f * 0.67f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StairsCase {
    const char* name;
    // The lane of the course to walk: one lane's steps rise by 16 each, the other's by 20.
    float x;
    bool climbed;
};

class PlayerStairs : public PlayerCourse, public ::testing::WithParamInterface<StairsCase> {};

TEST_P(PlayerStairs, SixteenUnitStepsAreClimbedTwentyAreNot) {
    const StairsCase& c = GetParam();
    Put(c.x, 0, -280);
    Press(CMD_FORWARD);
    // Five steps of 32 from z = -200: on the top step after 1.4 s.
    Run(1.4f);
    if (c.climbed) {
        // Five steps of 16 make 80.
        EXPECT_NEAR(PlayerFeet(), 80.0f, 3.0f) << "on the top step";
        EXPECT_GT(g_Player.m_vPosition.z, -120.0f);
    } else {
        EXPECT_LT(PlayerFeet(), 4.0f) << "still on the floor";
        // Twenty-unit steps stop him at the first step, before z = -200.
        EXPECT_LT(g_Player.m_vPosition.z, -200.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Player, PlayerStairs,
                         ::testing::Values(StairsCase{"Sixteen", 700, true},
                                           StairsCase{"Twenty", 830, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Crouching ---------------------------------------------------------------------------

TEST_F(PlayerCourse, APressTogglesTheCrouchAndAHoldStandsUpOnRelease) {
    Put(800, 0, 0);
    Press(CMD_CROUCH);
    Step();
    // The key is let go after one frame, so this is a press, which toggles, rather than a hold.
    Press(CMD_CROUCH, false);
    Step();
    EXPECT_TRUE(g_Player.m_bCrouched);
    EXPECT_EQ(g_Player.m_hObject, crouch_);
    // The active body carries the name hero. The standing body is renamed while he is crouched.
    EXPECT_STREQ(crouch_->szName, "hero");
    EXPECT_STREQ(stand_->szName, "___zz");
    Run(0.5f); // the toggle interval
    Press(CMD_CROUCH);
    Step();
    Press(CMD_CROUCH, false);
    Step();
    EXPECT_FALSE(g_Player.m_bCrouched) << "a second press stands up";
    EXPECT_EQ(g_Player.m_hObject, stand_);
    Run(0.5f);
    // Hold to crouch: down while held, up on release after more than 0.4 s.
    Press(CMD_CROUCH);
    // Held for 0.6 s, beyond the 0.4 s after which a release stands him up.
    Run(0.6f);
    EXPECT_TRUE(g_Player.m_bCrouched);
    Press(CMD_CROUCH, false);
    Step();
    EXPECT_FALSE(g_Player.m_bCrouched);
    Run(0.5f);
    EXPECT_NEAR(PlayerFeet(), 0.0f, 3.0f) << "standing on the floor again";
}

TEST_F(PlayerCourse, NoRoomAboveKeepsHimCrouched) {
    Put(800, 0, 0);
    Press(CMD_CROUCH);
    Step();
    Press(CMD_CROUCH, false);
    // The crouch key is already released, so a press is what crouched him here.
    ASSERT_TRUE(g_Player.m_bCrouched);
    EXPECT_TRUE(g_Player.CanStandUp());
    // A low beam over his head.
    const math::Vec3 p = g_Player.m_vPosition;
    // The beam sits 30 over his position, too low for the standing body.
    ObjectRecord* beam = MakeMesh("models\\course_ledge.x", {p.x, p.y + 30.0f, p.z}, 13);
    ASSERT_TRUE(beam);
    EXPECT_FALSE(g_Player.CanStandUp());
    Run(0.5f);
    // The toggle interval has passed, so this press would normally stand him up. The beam refuses
    // it.
    Press(CMD_CROUCH);
    Step();
    EXPECT_TRUE(g_Player.m_bCrouched);
    g_Engine.DeleteObject(beam);
}

// ---- Jumping and falling -----------------------------------------------------------------

struct JumpCase {
    const char* name;
    // Run after he is placed, to close one of the jump's gates.
    void (*prepare)();
    bool jumps;
};

class PlayerJump : public PlayerCourse, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(PlayerJump, TheGatesDecideAndAJumpCostsStamina) {
    const JumpCase& c = GetParam();
    Put(800, 0, 0);
    c.prepare();
    const float stamina = g_Player.m_fStamina;
    Press(CMD_JUMP);
    Step();
    EXPECT_EQ(g_Player.m_bJumping, c.jumps);
    if (c.jumps) {
        // A jump costs 0.2 stamina.
        EXPECT_NEAR(g_Player.m_fStamina, stamina - 0.2f, 0.01f);
        EXPECT_GT(PlayerFeet(), 4.0f) << "lifted by at least 5 on the first frame";
        // A jump resets the fall's start, so the take-off itself is not counted as a fall.
        EXPECT_EQ(g_Player.m_fHighestPoint, CPlayer::NO_FALL);
    } else {
        EXPECT_LT(PlayerFeet(), 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Player, PlayerJump,
    ::testing::Values(JumpCase{"Allowed", [] {}, true},
                      JumpCase{"Forbidden", [] { g_Player.m_bJumpAllowed = false; }, false},
                      JumpCase{"Tired", [] { g_Player.m_fStamina = 0.05f; }, false},
                      JumpCase{"JustStoodUp", [] { g_Player.m_fStandingTimer = 0.3f; }, false},
                      JumpCase{"KeyNotReleased", [] { g_Player.m_bJumpHeld = true; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerCourse, AJumpRisesToTheJumpSpeedsApexAndLandsAgain) {
    Put(800, 0, 0);
    Press(CMD_JUMP);
    float highest = PlayerFeet();
    // 100 frames of 0.02 s make 2 s, long enough to rise, fall and land.
    for (int i = 0; i < 100; ++i) {
        Step();
        highest = std::max(highest, PlayerFeet());
    }
    // v^2 / 2g = 42.25 units, the lift of 5 besides.
    EXPECT_NEAR(highest, 260.0f * 260.0f / (2 * 800.0f), 8.0f);
    EXPECT_NEAR(PlayerFeet(), 0.0f, 3.0f);
    EXPECT_FALSE(g_Player.m_bJumping);
    Step();
    EXPECT_FALSE(g_Player.m_bJumping) << "the key held on does not jump again";
    g_Player.m_bJumpAllowed = true;
}

struct FallCase {
    float height;
    float damage;
};

class PlayerFall : public PlayerCourse, public ::testing::WithParamInterface<FallCase> {};

TEST_P(PlayerFall, ALandingBelowTheFallStartHurtsBeyond256) {
    const FallCase& c = GetParam();
    Put(800, 0, 0);
    const float h = g_Player.m_vPosition.y;
    // Marks the highest point of the fall above where he now stands.
    g_Player.m_fHighestPoint = h + c.height;
    // On ground this frame but not the last one counts as a landing, so FallDamage judges the
    // drop.
    g_Player.m_bOnGroundLastFrame = false;
    g_Player.m_bOnGround = true;
    g_Player.m_fDt = kFrame;
    g_Player.FallDamage();
    // Standing still he regains 4 a second in the same step.
    EXPECT_NEAR(PlayerHealth, std::min(100.0f, 100.0f - c.damage + 4.0f * kFrame), 1e-3f);
}

// 200 and exactly 256 do no harm. 356 is 100 beyond 256 and costs 65. The expected health is then
// 100 − 65 + 0.08 = 35.08.
INSTANTIATE_TEST_SUITE_P(Player, PlayerFall,
                         ::testing::Values(FallCase{200.0f, 0.0f}, FallCase{256.0f, 0.0f},
                                           FallCase{356.0f, 65.0f}));

// ---- The slide step's limits ------------------------------------------------------------

struct StepCapCase {
    const char* name;
    math::Vec3 velocity;
    bool flying;
    math::Vec3 expected; // the move of one step of 0.02 s in the open air
};

class PlayerStepCap : public PlayerCourse, public ::testing::WithParamInterface<StepCapCase> {};

TEST_P(PlayerStepCap, OneStepMovesAtMost18UpOrDownAnd22Across) {
    const StepCapCase& c = GetParam();
    // Placed at 200 so that the floor is out of reach within one step.
    Put(800, 200, 0);
    // mucha switches on flying, which lifts the vertical cap of 18.
    mucha = c.flying;
    g_Player.m_vVelocity = c.velocity;
    const math::Vec3 before = g_Player.m_vPosition;
    g_Player.m_fDt = kFrame;
    g_Player.SlideStep();
    const math::Vec3 moved = g_Player.m_vPosition - before;
    EXPECT_NEAR(moved.x, c.expected.x, 0.05f);
    EXPECT_NEAR(moved.y, c.expected.y, 0.05f);
    EXPECT_NEAR(moved.z, c.expected.z, 0.05f);
}

// Down wants 100, capped to 18. Up wants 40, capped to 18. Across wants (60, 80), length 100, and
// is cut to 22 in the same direction: 22 × 0.6 = 13.2 and 22 × 0.8 = 17.6. Small moves (2, -1)
// within the caps. Flying down moves the full 40.
INSTANTIATE_TEST_SUITE_P(Player, PlayerStepCap,
                         ::testing::Values(StepCapCase{"Down", {0, -5000, 0}, false, {0, -18, 0}},
                                           StepCapCase{"Up", {0, 2000, 0}, false, {0, 18, 0}},
                                           StepCapCase{"Across", {3000, 0, 4000}, false, {13.2f, 0, 17.6f}},
                                           StepCapCase{"Small", {100, -50, 0}, false, {2, -1, 0}},
                                           StepCapCase{"FlyingDown", {0, -2000, 0}, true, {0, -40, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerCourse, AFrameOverHalfASecondOnlyPlacesTheBody) {
    Put(800, 0, 0);
    const math::Vec3 before = g_Player.m_vPosition;
    g_Player.m_vVelocity = {100, 0, 0};
    // 0.6 s is over the half-second limit, so the step only places the body and does not move it.
    g_Player.m_fDt = 0.6f;
    g_Player.SlideStep();
    EXPECT_EQ(g_Player.m_vPosition, before);
    EXPECT_TRUE(g_Player.m_bJustPlaced);
    g_Player.m_fDt = kFrame;
    // Even at a normal frame time, the step after a placing step moves nothing. It also clears the
    // flag.
    g_Player.SlideStep();
    EXPECT_EQ(g_Player.m_vPosition, before) << "the next step only places the body";
    EXPECT_FALSE(g_Player.m_bJustPlaced);
}

TEST_F(PlayerCourse, APushOfTheWorldJoinsTheVelocityOnce) {
    Put(800, 200, 0);
    g_Player.m_vPush = {500, 0, 0};
    g_Player.m_fDt = kFrame;
    g_Player.SlideStep();
    // The push is added to the velocity, which was zero here.
    EXPECT_FLOAT_EQ(g_Player.m_vVelocity.x, 500.0f);
    // Cleared after use, so the push joins the velocity on this step only.
    EXPECT_EQ(g_Player.m_vPush, math::Vec3());
}

// ---- Restriction ---------------------------------------------------------------------------

TEST_F(PlayerCourse, ARadiusOf200SlowsFrom100StopsAt200AndLetsHimBackFreely) {
    Put(800, 0, -20);
    // RestrictToRadius takes his current position as the centre.
    const math::Vec3 centre = g_Player.m_vPosition;
    g_Player.RestrictToRadius(200.0f);
    Press(CMD_FORWARD);
    float at100 = 0, farthest = 0;
    for (int i = 0; i < 200; ++i) {
        const math::Vec3 before = g_Player.m_vPosition;
        Step();
        const float d = HorizontalDistance(g_Player.m_vPosition, centre);
        const float step = HorizontalDistance(g_Player.m_vPosition, before);
        // Within 90 of the centre he walks at the full 180 × 0.02 = 3.6 a frame.
        if (d < 90.0f) {
            EXPECT_NEAR(step, 180.0f * kFrame, 0.2f) << "full speed inside half the radius, at " << d;
        }
        // at100 keeps the step of the first frame beyond 150 from the centre. It must be under 80%
        // of 3.6, that is 2.88.
        if (at100 == 0 && d > 150.0f) at100 = step;
        farthest = std::max(farthest, d);
    }
    EXPECT_LT(at100, 180.0f * kFrame * 0.8f) << "slower beyond half the radius";
    EXPECT_LE(farthest, 200.0f);
    EXPECT_GT(farthest, 190.0f);
    ReleaseKeys();
    Press(CMD_BACK);
    // The first 0.1 s turns the velocity round, so it is not measured.
    Run(0.1f); // turning the velocity round
    const math::Vec3 before = g_Player.m_vPosition;
    Run(0.2f);
    // Walking back toward the centre is not slowed: 0.2 s covers 36, within 3.6.
    EXPECT_NEAR(HorizontalDistance(g_Player.m_vPosition, before), 180.0f * 0.2f, 180.0f * 0.2f * 0.1f)
        << "walking back at full speed";
}

TEST_F(PlayerCourse, ARadiusBelowOnePinsHim) {
    Put(800, 0, 0);
    const math::Vec3 centre = g_Player.m_vPosition;
    // Below one, the radius pins him where he stands.
    g_Player.RestrictToRadius(0.5f);
    Press(CMD_FORWARD);
    Run(0.5f);
    EXPECT_LT(HorizontalDistance(g_Player.m_vPosition, centre), 0.01f);
}

// ---- Stamina -------------------------------------------------------------------------------

TEST_F(PlayerSounds, RunningExhaustsAt01AndRunningWaitsUntilAbove02) {
    Put(800, 0, -500);
    // 10 is only a large starting value for the breath timer, set before the exhausted breath is
    // checked.
    g_Player.m_fBreathTimer = 10.0f;
    g_Player.m_fStamina = 0.15f;
    Press(CMD_FORWARD);
    Press(CMD_RUN);
    // Running, 0.15 falls to 0.1 in half a second, so he is exhausted before 0.6 s ends.
    Run(0.6f); // drains 0.1 a second
    EXPECT_TRUE(g_Player.m_bExhausted);
    ASSERT_NE(g_Player.m_pBreath, nullptr) << "the exhausted breath";
    EXPECT_STREQ(g_Player.m_pBreath->szName, "voices\\Hero\\hero0breath2.wav");
    // Running is refused while exhausted, so from here he only walks.
    EXPECT_FALSE(g_Player.m_bRunning) << "running refused while exhausted";
    // Walking regains 1/15 a second: above 0.2 after three seconds.
    Run(2.9f);
    EXPECT_TRUE(g_Player.m_bExhausted);
    Run(0.3f);
    EXPECT_FALSE(g_Player.m_bExhausted);
}

struct StaminaCase {
    const char* name;
    bool run, move;
    float perSecond;
};

class PlayerStamina : public PlayerCourse, public ::testing::WithParamInterface<StaminaCase> {};

TEST_P(PlayerStamina, TheRates) {
    const StaminaCase& c = GetParam();
    g_Player.m_fStamina = 0.6f;
    g_Player.m_bRunning = c.run;
    g_Player.m_bMoving = c.move;
    g_Player.m_bOnGround = true;
    // Half a second in one call, so each case's change is perSecond × 0.5.
    g_Player.m_fDt = 0.5f;
    g_Player.UpdateStamina();
    EXPECT_NEAR(g_Player.m_fStamina, 0.6f + c.perSecond * 0.5f, 1e-5f);
}

// Running: 0.6 − 0.05 = 0.55. Still: 0.6 + 0.0625. Walking: 0.6 + 1/30.
INSTANTIATE_TEST_SUITE_P(Player, PlayerStamina,
                         ::testing::Values(StaminaCase{"Running", true, true, -0.1f},
                                           StaminaCase{"Still", false, false, 0.125f},
                                           StaminaCase{"Walking", false, true, 1.0f / 15.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Countdown, Bezier drive, death --------------------------------------------------------

TEST_F(PlayerCourse, ACountdownWithoutItsTargetIsNamedAndStaysOff) {
    // The caller is placed far below the course, at y = -500, out of the player's way.
    ObjectRecord* caller = MakeMesh("models\\course_slab.x", {0, -500, 0}, 0);
    ObjectAction a;
    a.dwGeneralOpt1 = 1;
    std::snprintf(a.szCountdownActionOnFinish, sizeof a.szCountdownActionOnFinish, "%s", "no_such_object");
    a.fCountdownTimeInSeconds = 3.0f;
    SetObjectAction(caller, a);
    const std::string line = "Can't find Countdown target action object \"no_such_object\"";
    // The target name matches no object. The countdown does not start, and the missing name goes
    // to the console.
    g_Player.StartCountdown(caller);
    EXPECT_FALSE(g_Player.m_bCountdown);
    EXPECT_NE(LastLine().find(line), std::string::npos) << LastLine();
    // With its target: the action runs once 1.0 s is left, then the countdown ends.
    SetObjectName(caller, "countdown_target");
    std::snprintf(a.szCountdownActionOnFinish, sizeof a.szCountdownActionOnFinish, "%s", "countdown_target");
    SetObjectAction(caller, a);
    g_Player.StartCountdown(caller);
    ASSERT_TRUE(g_Player.m_bCountdown);
    EXPECT_FLOAT_EQ(g_Player.m_fCountdownTime, 3.0f);
    g_Player.m_fDt = 1.9f;
    // 3.0 − 1.9 leaves 1.1 s, which is still above 1.0, so the countdown runs on.
    g_Player.UpdateCountdown();
    EXPECT_TRUE(g_Player.m_bCountdown);
    g_Player.m_fDt = 0.2f;
    // Another 0.2 s leaves 0.9, which is below 1.0, so the action runs and the countdown ends.
    g_Player.UpdateCountdown();
    EXPECT_FALSE(g_Player.m_bCountdown);
    g_Engine.DeleteObject(caller);
}

TEST_F(PlayerCourse, ABezierPathThatDoesNotExistIsNamedAndChangesNothing) {
    // A path that does not exist leaves the drive off and names the path in the console.
    g_Player.StartBezier("no_such_path", true);
    EXPECT_FALSE(g_Player.m_bBezier);
    EXPECT_NE(LastLine().find("Player Bezier no_such_path too short or not existing!"), std::string::npos)
        << LastLine();
}

// The death time runs twice a dead frame: with the update's timers and in the
// death view's step. Two seconds of it pass in one second of frames.
TEST_F(PlayerCourse, DeadFireAfterTwoSecondsAndTheLoadKeyLoadTheCheckpoint) {
    Put(800, 0, 0);
    const uint32_t loads = g_SaveMgr.m_dwCheckpointLoads;
    PlayerDead = 1;
    g_Player.m_fDeathTime = 0;
    Press(CMD_FIRE);
    // 0.9 s of frames counts 1.8 s of death time, short of two seconds.
    Run(0.9f);
    EXPECT_EQ(g_SaveMgr.m_dwCheckpointLoads, loads) << "not before two seconds";
    // By 1.1 s of frames, 2.2 s of death time has passed, so fire loads the checkpoint.
    Run(0.2f);
    EXPECT_GT(g_SaveMgr.m_dwCheckpointLoads, loads);
    ReleaseKeys();
    const uint32_t afterFire = g_SaveMgr.m_dwCheckpointLoads;
    Press(CMD_LOAD);
    Run(0.2f);
    // Held for ten frames, the load key still loads only once.
    EXPECT_EQ(g_SaveMgr.m_dwCheckpointLoads, afterFire + 1) << "once per press";
}

TEST_F(PlayerCourse, FlyModeMovesAtMuchaSpeedWithoutCollision) {
    Put(800, 0, 0);
    mucha = true;
    // MuchaSpeed is a global, saved here and set back at the end.
    const float savedSpeed = MuchaSpeed;
    MuchaSpeed = 500.0f;
    Look(float(M_PI) / 2); // along +x
    const math::Vec3 start = g_Player.m_vPosition;
    Press(CMD_FORWARD);
    Run(1.0f);
    // One second at 500 a second along +x. No collision applies in this mode.
    EXPECT_NEAR(g_Player.m_vPosition.x - start.x, 500.0f, 1.0f);
    EXPECT_NEAR(g_Camera.GetPosition().x, g_Player.m_vPosition.x, 1e-3f) << "the camera flies with him";
    MuchaSpeed = savedSpeed;
}

TEST_F(PlayerCourse, ANoClipLevelFliesHimOncePastLevelFrame262) {
    Put(800, 0, 0);
    const actorhooks::Hooks saved = actorhooks::Installed();
    actorhooks::Hooks noClip = saved;
    noClip.NoClipLevel = [] { return true; };
    actorhooks::Install(noClip);
    // At level frame 262 the flag does not yet start flying. From 263 on, it does.
    g_MainGame.m_iLevelFrame = 262;
    Step();
    EXPECT_FALSE(mucha);
    g_MainGame.m_iLevelFrame = 263;
    Step();
    EXPECT_TRUE(mucha);
    actorhooks::Install(saved);

    // With the saved hooks back and flying switched off, a level without the flag does not turn it
    // on again.
    mucha = false;
    Step();
    EXPECT_FALSE(mucha) << "a level without the flag";
}

// ---- The look-at mode ------------------------------------------------------------------------

TEST_F(PlayerCourse, TheLookAtModeDrawsTheViewToItsObjectAndHoldsItWithinItsAngle) {
    Put(800, 0, 0);
    const math::Vec3 eye = g_Camera.GetPosition();
    // A mark 200 to his right (+x) at eye height; he looks along +z.
    ObjectRecord* mark = MakeMesh("models\\course_slab.x", {eye.x + 200, eye.y, eye.z}, 0);
    ASSERT_TRUE(mark);
    // 30 degrees is pi/6 radians.
    g_Camera.SetLookAt(mark, 30.0f);
    Step();
    // The first step brings the yaw at once to the edge of the allowed angle: pi/2 − pi/6.
    EXPECT_NEAR(g_Mouse.m_State.yaw, M_PI / 2 - M_PI / 6, 1e-3) << "at once within 30 degrees of it";
    Run(3.0f);
    EXPECT_NEAR(g_Mouse.m_State.yaw, M_PI / 2, 0.01) << "drawn to it by 2 x dt a frame";
    EXPECT_NEAR(g_Mouse.m_State.pitch, 0.0, 0.01);
    EXPECT_GT(g_Camera.Orientation().forward.x, 0.99f);
    g_Mouse.m_State.yaw += 1.0; // the mouse turns him away
    Step();
    // Turned 1 radian past the mark, the yaw is clamped back to pi/2 + pi/6.
    EXPECT_NEAR(g_Mouse.m_State.yaw, M_PI / 2 + M_PI / 6, 1e-3) << "held within the angle";
    g_Engine.DeleteObject(mark);
    // Deleting the mark clears the look-at target.
    EXPECT_EQ(g_Camera.LookAtTarget(), nullptr) << "the mode ends with its object";
    const double yaw = g_Mouse.m_State.yaw + 1.0;
    g_Mouse.m_State.yaw = yaw;
    Step();
    // The mode has ended, so the mouse's yaw is kept exactly as set.
    EXPECT_EQ(g_Mouse.m_State.yaw, yaw) << "the mouse free again";
}

// ---- Speed caps, dropped slides, feet, carrying ---------------------------------------------

struct CapCase {
    const char* name;
    bool onGround;
    float moveSpeed, speed, expected;
};

class PlayerSpeedCap : public PlayerCourse, public ::testing::WithParamInterface<CapCase> {};

TEST_P(PlayerSpeedCap, TheMoveSpeedOnGroundAnd418InTheAirRescaleToTheMoveSpeed) {
    const CapCase& c = GetParam();
    Put(800, 200, 0);
    g_Player.m_bOnGround = g_Player.m_bOnGroundLastFrame = c.onGround;
    g_Player.m_fMoveSpeed = c.moveSpeed;
    // The factors 0.6 and 0.8 give a horizontal speed of c.speed in the ratio 0.75.
    g_Player.m_vVelocity = {c.speed * 0.6f, 0, c.speed * 0.8f};
    g_Player.m_bInputVelocity = true; // no friction this frame
    g_Player.m_fDt = kFrame;
    // FallDamage also applies the speed caps. Here it runs on a plain frame, not a landing.
    g_Player.FallDamage();
    const math::Vec3 v = g_Player.m_vVelocity;
    EXPECT_NEAR(std::hypot(v.x, v.z), c.expected, 0.01f);
    EXPECT_NEAR(v.x / v.z, 0.75f, 1e-4f) << "the direction is kept";
}

// On ground, any speed above the move speed is cut to it. In the air, speeds up to 418 are kept.
// Above 418 the speed is cut to the move speed: 419 becomes 180.
INSTANTIATE_TEST_SUITE_P(Player, PlayerSpeedCap,
                         ::testing::Values(CapCase{"GroundBelow", true, 180, 170, 170},
                                           CapCase{"GroundAbove", true, 180, 250, 180},
                                           CapCase{"RunningGround", true, 420, 500, 420},
                                           CapCase{"AirBelow418", false, 180, 418, 418},
                                           CapCase{"AirAbove418", false, 180, 419, 180},
                                           CapCase{"AirRunning", false, 420, 600, 420}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DroppedSlideCase {
    const char* name;
    float step;    // wanted along +z in one frame, no caps (flying)
    float expectZ; // where he ends, from z = 0 (a wall's face at 102, his body 16 wide)
};

class PlayerDroppedSlide : public PlayerCourse, public ::testing::WithParamInterface<DroppedSlideCase> {};

TEST_P(PlayerDroppedSlide, ASlideEndingMoreThan64FromItsTargetIsDropped) {
    const DroppedSlideCase& c = GetParam();
    Put(800, 0, 0);
    // The wall's face is at z = 102, so a body 16 wide stops near z = 86.
    ObjectRecord* wall = MakeMesh("models\\course_ledge.x", {800, 0, 150}, 13);
    ASSERT_TRUE(wall);
    mucha = true;
    // The velocity is set so that one frame of 0.02 s wants exactly c.step.
    g_Player.m_vVelocity = {0, 0, c.step / kFrame};
    g_Player.m_fDt = kFrame;
    g_Player.SlideStep();
    EXPECT_NEAR(g_Player.m_vPosition.z, c.expectZ, 3.0f);
    g_Engine.DeleteObject(wall);
}

// Free: the target of 60 is reached. A target of 140 stops near 84, which is 56 short, so the
// slide is kept. A target of 160 stops 76 short, beyond 64, so the slide is dropped and he stays
// at 0.
INSTANTIATE_TEST_SUITE_P(Player, PlayerDroppedSlide,
                         ::testing::Values(DroppedSlideCase{"Free", 60, 60},
                                           DroppedSlideCase{"StoppedWithin64", 140, 84},
                                           DroppedSlideCase{"StoppedBeyond64", 160, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerCourse, FeetAreOverTheGroundHitElseBelowThePositionByTheBodysHeight) {
    Put(800, 0, 0);
    // On the floor the ground hit is at 0, and the feet are set 4 above it.
    g_Player.ProbeGround();
    EXPECT_NEAR(g_Player.m_fFeetHeight, 4.0f, 0.01f) << "the floor's hit at 0, plus 4";
    EXPECT_NEAR(g_Player.m_vGroundHit.y, 0.0f, 0.01f);
    struct Case {
        bool crouched;
        float below;
    } cases[] = {{false, 46.0f}, {true, 20.0f}};
    for (const Case& c : cases) {
        // At 500 no ground lies within 72 below, so the feet fall back to the body's height: 46
        // standing, 20 crouched.
        g_Player.m_vPosition = {800, 500, 0};
        g_Player.m_bCrouched = c.crouched;
        g_Player.ProbeGround();
        EXPECT_NEAR(g_Player.m_fFeetHeight, 500.0f - c.below, 0.01f) << "nothing within 72 below";
        EXPECT_EQ(g_Player.m_hGroundObject, nullptr);
    }
    // m_bCrouched is set directly in the loop, so it is cleared here for later tests.
    g_Player.m_bCrouched = false;
}

struct CarryCase {
    const char* name;
    float move; // of the ground object in one frame
    bool loading;
    bool carried;
};

class PlayerCarry : public PlayerCourse, public ::testing::WithParamInterface<CarryCase> {};

TEST_P(PlayerCarry, MovesOf0001To48CarryHimButNotEarlyInALoad) {
    const CarryCase& c = GetParam();
    // The slab sits far below the course, away from the player's own collision.
    ObjectRecord* ground = MakeMesh("models\\course_slab.x", {4, -800, 4}, 13);
    ASSERT_TRUE(ground);
    const actorhooks::Hooks saved = actorhooks::Installed();
    actorhooks::Hooks hooks = saved;
    // The loading hook reports steps 3 and below as early in a load, and no carry is made then.
    if (c.loading) hooks.LoadingBeforeStep = [](uint32_t step) { return step <= 3; };
    actorhooks::Install(hooks);
    g_Player.m_hGroundObject = ground;
    // The remembered place of the ground object before its move. The carry is the difference from
    // it.
    g_Player.m_vGroundObjectPosition = {4, -800, 4};
    // Moves the slab along x only, so the carry shows in x alone.
    SetObjectPosition(ground, {4 + c.move, -800, 4});
    EXPECT_EQ(g_Player.FollowGroundObject(), c.carried);
    EXPECT_NEAR(g_Player.m_vCarry.x, c.carried ? c.move : 0.0f, 1e-5f);
    EXPECT_NEAR(g_Player.m_vGroundObjectPosition.x, c.carried ? 4 + c.move : 4.0f, 1e-5f)
        << "the remembered place follows only a carry";
    actorhooks::Install(saved);
    g_Player.m_hGroundObject = nullptr;
    g_Engine.DeleteObject(ground);
}

// 0.0009 is below the least move of 0.001, and 0.0011 is above it. 47.99 is still carried. 48.5 is
// too far and counts as a jump of the object, not a carry.
INSTANTIATE_TEST_SUITE_P(Player, PlayerCarry,
                         ::testing::Values(CarryCase{"Still", 0.0f, false, false},
                                           CarryCase{"BelowTheLeast", 0.0009f, false, false},
                                           CarryCase{"TheLeast", 0.0011f, false, true},
                                           CarryCase{"Lift", 6.0f, false, true},
                                           CarryCase{"TheMost", 47.99f, false, true},
                                           CarryCase{"ATeleport", 48.5f, false, false},
                                           CarryCase{"EarlyInALoad", 6.0f, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The use target -------------------------------------------------------------------------

struct UseCase {
    const char* name;
    float faceDistance; // of a usable block straight ahead
    bool target;
};

class PlayerUseTarget : public PlayerCourse, public ::testing::WithParamInterface<UseCase> {};

TEST_P(PlayerUseTarget, ALookedAtObjectWhoseActionCanRunIsTheTargetWithin128) {
    const UseCase& c = GetParam();
    Put(800, 0, 0);
    const math::Vec3 eye = g_Camera.GetPosition();
    // The block is 96 deep: its near face 48 before its centre, at eye height.
    ObjectRecord* block =
        MakeMesh("models\\course_ledge.x", {800, eye.y - 32, eye.z + c.faceDistance + 48}, 13);
    ASSERT_TRUE(block);
    ObjectAction a;
    // Both options are set so that the block's action can run and the block can be a target.
    a.dwGeneralOpt1 = a.dwGeneralOpt2 = 1;
    SetObjectAction(block, a);
    g_Player.FindUseTarget();
    EXPECT_NEAR(g_Player.m_fLookDistance, c.faceDistance, 1.0f);
    // 100 is within 128 and 160 is not, though the look distance is measured in both cases.
    EXPECT_EQ(g_Player.m_hUseTarget, c.target ? block : nullptr);
    g_Engine.DeleteObject(block);
}

INSTANTIATE_TEST_SUITE_P(Player, PlayerUseTarget,
                         ::testing::Values(UseCase{"Near", 100, true}, UseCase{"Far", 160, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the look ray tells the crosshair: a character under it is a friend
// when a civilian, an enemy otherwise; an object or nothing tells nothing,
// and each probe first clears what the last one told.
struct AimCase {
    const char* name;
    bool block;     // something straight ahead
    uint32_t kind;  // its kind flags
    bool character; // it is a character's model
    bool civilian;
    int expected; // -1 nothing told, 0 an enemy, 1 a friend
};

class PlayerAimTarget : public PlayerCourse, public ::testing::WithParamInterface<AimCase> {};

// Written by the hooks below. Those lambdas capture nothing, so they record into these file-scope
// variables.
int g_AimTold = -1;
int g_AimCleared = 0;

TEST_P(PlayerAimTarget, ACharacterUnderTheCrosshairIsAFriendOrAnEnemy) {
    const AimCase& c = GetParam();
    const actorhooks::Hooks saved = actorhooks::Installed();
    actorhooks::Hooks hooks = saved;
    hooks.ClearHints = [] {
        g_AimTold = -1;
        ++g_AimCleared;
    };
    hooks.ShowAimTarget = [](bool friendly) { g_AimTold = friendly ? 1 : 0; };
    actorhooks::Install(hooks);
    // Starts at 1, not -1, so that a case expecting nothing told also shows that the clear ran.
    g_AimTold = 1;
    g_AimCleared = 0;

    Put(800, 0, 0);
    const math::Vec3 eye = g_Camera.GetPosition();
    ObjectRecord* block = nullptr;
    strpostac* p = nullptr;
    strPostacDsc dsc{};
    dsc.used = true;
    dsc.civilian = c.civilian;
    if (c.block) {
        // 148 ahead puts the block's near face 100 ahead, within reach of the look ray.
        block = MakeMesh("models\\course_ledge.x", {800, eye.y - 32, eye.z + 148}, 13);
        ASSERT_TRUE(block);
        block->dwKindFlags = c.kind;
        if (c.character) {
            p = g_PostacMgr.AllocPostac(&dsc);
            ASSERT_TRUE(p);
            // Making the block the character's first object makes the block count as that
            // character.
            p->hObjects[0] = block;
        }
    }
    // Reset after the setup, so only the clears made by FindUseTarget are counted, and there must
    // be exactly one.
    g_AimCleared = 0;
    g_Player.FindUseTarget();
    EXPECT_EQ(g_AimCleared, 1);
    EXPECT_EQ(g_AimTold, c.expected);

    actorhooks::Install(saved);
    if (p) {
        // The block is unlinked from the character before either is deleted.
        p->hObjects[0] = nullptr;
        g_PostacMgr.DeletePostac(p);
    }
    if (block) g_Engine.DeleteObject(block);
}

// A character needs both a non-zero kind and a character model: kind 0 with a character tells
// nothing, and kind 2 without one tells nothing.
INSTANTIATE_TEST_SUITE_P(
    Player, PlayerAimTarget,
    ::testing::Values(AimCase{"Friend", true, 2, true, true, 1}, AimCase{"Enemy", true, 2, true, false, 0},
                      AimCase{"EnemyOfKind32", true, 32, true, false, 0},
                      AimCase{"CharacterKindWithoutACharacter", true, 2, false, false, -1},
                      AimCase{"AnObject", true, 0, true, true, -1},
                      AimCase{"Nothing", false, 0, false, false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The Bezier drive -----------------------------------------------------------------------

TEST_F(PlayerCourse, TheBezierDriveWalksToThePathArrivesWithin8AndEndsWhereItStops) {
    // The test needs the patrol_0 path from the demo world, at least 1 long.
    ASSERT_GE(g_BezierMgr.GetPathLength("patrol_0"), 1.0);
    math::Vec3 start, direction;
    g_BezierMgr.GetPointOnPath("patrol_0", 0.0, &start, &direction);
    // 100 along +x from the path's start and 50 up, so the drive must first walk him to the start.
    g_Player.m_vPosition = {start.x + 100.0f, 50.0f, start.z};
    g_Player.StartBezier("patrol_0", false);
    ASSERT_TRUE(g_Player.m_bBezier);
    g_Player.m_fDt = kFrame;
    g_Player.UpdateBezier();
    EXPECT_EQ(g_Player.m_iBezierArrived, 0);
    // He walks 110 a second toward the start: 100 − 2.2.
    EXPECT_NEAR(g_Player.m_vBezierTarget.x, start.x + 100.0f - 110.0f * kFrame, 1e-3f)
        << "walking to the start";
    // He is pressed down 140 a second: 50 − 2.8.
    EXPECT_NEAR(g_Player.m_vBezierTarget.y, 50.0f - 140.0f * kFrame, 1e-3f) << "pressed to the ground";
    EXPECT_TRUE(g_Player.m_bMoving);
    EXPECT_FALSE(g_Player.m_bRunning);

    // 7.5 from the start is within 8, so he counts as arrived.
    g_Player.m_vPosition = {start.x + 7.5f, 50.0f, start.z};
    g_Player.UpdateBezier();
    EXPECT_EQ(g_Player.m_iBezierArrived, 1) << "within 8 of the start";

    // The end of the path: the drive stops and the restriction's centre moves
    // to where he stands.
    g_Player.RestrictToRadius(300.0f);
    g_Player.m_vRestrictCentre = {0, 0, 0};
    g_Player.m_vPosition = {start.x, 50.0f, start.z};
    // Within 1.5 of the path's end, so this update finishes the drive.
    g_Player.m_dBezierDistance = g_Player.m_dBezierLength - 1.5;
    g_Player.UpdateBezier();
    EXPECT_FALSE(g_Player.m_bBezier);
    EXPECT_EQ(g_Player.m_vRestrictCentre, g_Player.m_vPosition);
    // g_Player is global, so the restriction set here is cleared for the tests after it.
    g_Player.m_bRestricted = false;
}

} // namespace
