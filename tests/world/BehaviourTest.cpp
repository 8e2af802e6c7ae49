// The behaviour layer's per-object update: trigger zones and when they may
// fire, two-state movement, rotation, doors, death countdowns, delayed
// pass-ons, unimportant objects and the use hint.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "BehaviourFixture.h"
#include "game/frame/MainGame.h"
#include "platform/math/Math.h"
#include "render/EnvironmentSettings.h"
#include "render/MeshSocketsMgr.h"

namespace {

// ---- Trigger zones ---------------------------------------------------------------------

struct TriggerCase {
    // One trigger case: the zone type, the player's segment of travel, and the level-frame, save
    // and load-screen state that may block firing.
    const char* name;
    uint32_t type;
    math::Vec3 previous; // the player's position in the frame before
    math::Vec3 now;      // and in this frame
    int32_t levelFrame;
    uint8_t saving;
    uint32_t saveStep;
    bool loading;
    bool fires;
};

class TriggerZoneTest : public BehaviourTest, public ::testing::WithParamInterface<TriggerCase> {};

// A case fires when both bHasRun and bInMotion are set after one frame. The cases show the gates:
// a level frame of 202 blocks and 203 allows. Just after a load, frame counters 4 and 5 block and
// 6 allows. An active load screen blocks.
TEST_P(TriggerZoneTest, FiresOnlyWhereAndWhenItMay) {
    const TriggerCase& c = GetParam();
    ObjectRecord* h = Make(c.type, {}, "zone");
    ASSERT_TRUE(h);
    // Only a light's zone depends on iRange; the mesh cases use the box model's extent instead.
    if (c.type == OT_LIGHT) h->iRange = 100;
    SetObjectAction(h, *NewAction(true));
    g_MainGame.m_iLevelFrame = c.levelFrame;
    g_SaveMgr.m_bJustLoaded = c.saving;
    g_SaveMgr.m_dwFrameCounter = c.saveStep;
    g_LoadScreen.m_bActive = c.loading;
    g_EngineObject.m_vPreviousPlayerPosition = c.previous;
    SetPlayer(c.now);
    // The previous position is set before this frame, so the zone test sees the segment from
    // previous to now.
    Frame(0.02f);
    EXPECT_EQ(h->bHasRun != 0, c.fires);
    EXPECT_EQ(h->bInMotion != 0, c.fires);
}

// The box model spans x and z -32..32 and y 0..64 (its position is the
// bottom's centre); a light's zone is its range (100 here), then up to 320
// units from its position.
INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerZoneTest,
    ::testing::Values(
        TriggerCase{"LightInsideItsRange", OT_LIGHT, {50, 0, 0}, {50, 0, 0}, 203, 0, 0, false, true},
        TriggerCase{"LightAt319", OT_LIGHT, {319, 0, 0}, {319, 0, 0}, 203, 0, 0, false, true},
        TriggerCase{"LightAt320", OT_LIGHT, {320, 0, 0}, {320, 0, 0}, 203, 0, 0, false, false},
        TriggerCase{"MeshCrossedEndingAt319", OT_MESH, {-319, 0, 0}, {319, 0, 0}, 203, 0, 0, false, true},
        TriggerCase{"MeshCrossedEndingAt320", OT_MESH, {-320, 0, 0}, {320, 0, 0}, 203, 0, 0, false, false},
        TriggerCase{"MeshNearButNotCrossed", OT_MESH, {100, 32, 0}, {60, 32, 0}, 203, 0, 0, false, false},
        TriggerCase{"MeshEntered", OT_MESH, {60, 32, 0}, {10, 32, 0}, 203, 0, 0, false, true},
        TriggerCase{"LevelFrame202", OT_LIGHT, {0, 0, 0}, {0, 0, 0}, 202, 0, 0, false, false},
        TriggerCase{"LevelFrame203", OT_LIGHT, {0, 0, 0}, {0, 0, 0}, 203, 0, 0, false, true},
        TriggerCase{"SaveStep4", OT_LIGHT, {0, 0, 0}, {0, 0, 0}, 203, 1, 4, false, false},
        TriggerCase{"SaveStep5", OT_LIGHT, {0, 0, 0}, {0, 0, 0}, 203, 1, 5, false, false},
        TriggerCase{"SaveStep6", OT_LIGHT, {0, 0, 0}, {0, 0, 0}, 203, 1, 6, false, true},
        TriggerCase{"LoadingScreen", OT_LIGHT, {0, 0, 0}, {0, 0, 0}, 203, 0, 0, true, false}),
    [](const ::testing::TestParamInfo<TriggerCase>& info) { return info.param.name; });

// ---- Miniguns ----------------------------------------------------------------------------

// Objects named like the helicopter's guns, in any letter case, turn to face
// the eye every frame; no other name does.
TEST_F(BehaviourTest, OnlyTheMinigunsTurnToTheEye) {
    // The camera is 100 above the ground. The eight objects sit in a row at z 400, x from -350 to
    // 350, so each one needs its own direction to face the eye.
    g_Camera.SetPosition({0, 100, 0});
    const struct {
        const char* name;
        bool turns;
    } cases[] = {{"minigun", true},    {"MiniGun_L", true}, {"MINIGUN", true},   {"minigunx", false},
                 {"minigun_r", false}, {"mini", false},     {"Nminigun", false}, {"", false}};
    std::vector<ObjectRecord*> made;
    for (size_t i = 0; i < std::size(cases); ++i) {
        ObjectRecord* h = Make(OT_MESH, {float(i) * 100.0f - 350.0f, 0.0f, 400.0f}, cases[i].name);
        ASSERT_TRUE(h) << cases[i].name;
        made.push_back(h);
    }
    Frame(0.02f);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ObjectRecord* h = made[i];
        const math::Vec3 toEye = math::Vec3Normalize(g_Camera.GetPosition() - h->vPosition);
        // Facing means the forward axis is within 1e-5 of the unit vector to the eye.
        const bool facing = math::Vec3Length(h->Orientation.forward - toEye) < 1e-5f;
        EXPECT_EQ(facing, cases[i].turns) << '"' << cases[i].name << '"';
    }
}

// Three frames, each with one gate changed. dwGeneral21 at zero blocks the zone, a dead player
// blocks it, and only with both gates open does it fire.
TEST_F(BehaviourTest, AZoneNeedsBothGeneralSwitchesAndALivingPlayer) {
    ObjectRecord* h = Make(OT_LIGHT, {}, "zone");
    h->iRange = 100;
    auto a = NewAction(true);
    a->dwGeneral21 = 0;
    SetObjectAction(h, *a);
    Frame(0.02f);
    EXPECT_FALSE(h->bHasRun);

    a->dwGeneral21 = 1;
    SetObjectAction(h, *a);
    PlayerDead = 1;
    Frame(0.02f);
    EXPECT_FALSE(h->bHasRun);

    PlayerDead = 0;
    Frame(0.02f);
    EXPECT_TRUE(h->bHasRun);
}

// dwGeneral22 set makes the zone one-shot. The tested-trigger count goes from 1 in the firing
// frame to 0 once it is used up. The actions-run count, zeroed here, stays at 1.
TEST_F(BehaviourTest, AUsedUpOneShotZoneDoesNotFireAgain) {
    ObjectRecord* h = Make(OT_LIGHT, {}, "zone");
    h->iRange = 100;
    auto a = NewAction(true);
    a->dwGeneral22 = 1;
    SetObjectAction(h, *a);
    g_EngineObject.m_iActionsRun = 0;
    Frame(0.02f);
    ASSERT_TRUE(h->bHasRun);
    EXPECT_EQ(g_EngineObject.m_dwTriggersTested, 1u);
    Frame(0.02f); // no movement: the run ends at once
    ASSERT_FALSE(h->bInMotion);
    Frame(0.02f);
    EXPECT_EQ(g_EngineObject.m_dwTriggersTested, 0u);
    EXPECT_EQ(g_EngineObject.m_iActionsRun, 1u);
}

// ---- Two-state movement ------------------------------------------------------------------------

TEST_F(BehaviourTest, ATwoStateLiftGoesOutOnTheFirstTriggerAndBackOnTheSecond) {
    // The lift starts at y 10 with a range of 50. The direction (0, 2, 0) is taken as straight up,
    // and the speed of 100 units a second over 0.5 s frames gives 50 units a frame.
    ObjectRecord* lift = Make(OT_LIGHT, {0, 10, 0}, "lift");
    lift->iRange = 50;
    auto a = NewAction(true);
    a->fMoving1 = 0;
    a->fMoving2 = 2; // any length: only the direction counts
    a->fMoving3 = 0;
    a->fMoving4 = 100; // units per second
    a->fMoving5 = 200; // distance
    SetObjectAction(lift, *a);

    // The firing frame only starts the run; movement begins in the next frame.
    Frame(0.5f); // fires: the run starts, nothing moved yet
    ASSERT_TRUE(lift->bInMotion);
    EXPECT_FALSE(lift->bAtDestination);
    SetPlayer({1000, 0, 0}); // away, so it does not fire again on arrival
    // 10 + 50 per frame gives 60, 110, 160 and 210. The 200-unit distance is reached exactly, so
    // the last frame stays at 210 and the run ends.
    const float expectedY[] = {60, 110, 160, 210, 210};
    for (float y : expectedY) {
        Frame(0.5f);
        EXPECT_FLOAT_EQ(lift->vPosition.y, y);
    }
    EXPECT_FALSE(lift->bInMotion);
    EXPECT_TRUE(lift->bAtDestination);
    EXPECT_FLOAT_EQ(lift->vStartPosition.y, 10.0f); // the start stays where it was

    SetPlayer({0, 0, 0});
    Frame(0.5f); // the second trigger: the destination side runs
    ASSERT_TRUE(lift->bInMotion);
    SetPlayer({1000, 0, 0});
    // The way back takes the same 50-unit steps down to the start at 10, then stops with
    // bAtDestination cleared.
    const float back[] = {160, 110, 60, 10, 10};
    for (float y : back) {
        Frame(0.5f);
        EXPECT_FLOAT_EQ(lift->vPosition.y, y);
    }
    EXPECT_FALSE(lift->bInMotion);
    EXPECT_FALSE(lift->bAtDestination);
}

// Each distance runs the action afresh from the start side and moves it by one 0.1 s step. The
// player counts as moved by the world only when iPlayerDistance is below 512: 511 does, 512 does
// not.
TEST_F(BehaviourTest, MovingTheLiftMarksThePlayerMovedWhenHeIsNear) {
    ObjectRecord* lift = Make(OT_LIGHT, {}, "lift");
    auto a = NewAction();
    a->fMoving2 = 1;
    a->fMoving4 = 10;
    a->fMoving5 = 100;
    SetObjectAction(lift, *a);
    for (int32_t distance : {511, 512}) {
        lift->iPlayerDistance = distance;
        lift->bInMotion = 0;
        lift->bAtDestination = 0;
        g_EngineObject.RunAction(lift, false);
        g_Player.m_bMovedByWorld = false;
        g_EngineObject.m_fFrameTime = 0.1f;
        g_EngineObject.UpdateActionMotion(lift);
        EXPECT_EQ(g_Player.m_bMovedByWorld, distance < 512) << distance;
    }
}

// ---- Rotation --------------------------------------------------------------------------------------

TEST_F(BehaviourTest, RotationStopsExactlyAtItsTargetsAndTurnsBackToZero) {
    // Two angles with different targets share one speed. The third angle is left alone with a
    // target of 0. The speed grows with the time since the action fired.
    ObjectRecord* h = Make(OT_LIGHT, {}, "gate");
    auto a = NewAction();
    a->fRotation1 = 1.0f; // first angle
    a->fRotation3 = 0.5f; // second angle
    a->fRotation2 = 0.0f; // third angle: left alone
    a->fRotation4 = 0.3f; // per second
    a->fRotationAcceleration = 0.1f;
    SetObjectAction(h, *a);
    g_EngineObject.RunAction(h, false);

    float* first = &h->fRun1264[ObjectRecord::RUN_ROTATION1];
    float* second = &h->fRun1264[ObjectRecord::RUN_ROTATION2];
    // Step k turns by (0.3 + 0.1 x time since fired) x 0.7.
    float expectFirst = 0, expectSecond = 0, fired = 0;
    // Worked with 0.7 s frames. The first step is (0.3 + 0.07) × 0.7 = 0.259. The second is 0.308,
    // which clamps the second angle to 0.5 while the first is at 0.567. The first reaches 0.924,
    // then clamps to 1.0 in the fourth frame. The run ends only when both angles are at their
    // targets, and the bound of 20 stops a run that never ends.
    for (int k = 0; k < 20 && h->bInMotion; ++k) {
        fired += 0.7f;
        const float step = (0.3f + 0.1f * fired) * 0.7f;
        expectFirst = std::min(1.0f, expectFirst + step);
        expectSecond = std::min(0.5f, expectSecond + step);
        Frame(0.7f);
        EXPECT_NEAR(*first, expectFirst, 1e-5f);
        EXPECT_NEAR(*second, expectSecond, 1e-5f);
    }
    // Exact equality: the last step is clamped to the target, not overshot.
    EXPECT_EQ(*first, 1.0f);
    EXPECT_EQ(*second, 0.5f);
    EXPECT_EQ(h->fRotationAngle3, 0.0f);
    EXPECT_FALSE(h->bInMotion);
    EXPECT_TRUE(h->bAtDestination);

    // Running again from the destination turns both angles back to 0. Thirty frames are far more
    // than that needs.
    g_EngineObject.RunAction(h, false);
    Frames(30, 0.7f);
    EXPECT_EQ(*first, 0.0f);
    EXPECT_EQ(*second, 0.0f);
    EXPECT_FALSE(h->bInMotion);
    EXPECT_FALSE(h->bAtDestination);
}

// ---- Doors ---------------------------------------------------------------------------------------------

struct DoorCase {
    const char* name;
    float playerX; // the door faces +z; the player stands left (-) or right (+)... of its front
    float playerZ;
    float expected; // the angle it opens to
};

class DoorTest : public BehaviourTest, public ::testing::WithParamInterface<DoorCase> {};

// The door is asked to open 80 degrees at 70 degrees a second (dwDoor2 set). The player's side of
// its front picks the sign: behind (z -100) gives -80, in front (z 100) gives 80. Forty frames of
// 0.1 s give it 4 s, so it finishes.
TEST_P(DoorTest, OpensAwayFromThePlayerAndStopsExactly) {
    const DoorCase& c = GetParam();
    ObjectRecord* door = Make(OT_LIGHT, {}, "door");
    auto a = NewAction();
    a->dwDoor1 = 1;
    a->dwDoor2 = 1;
    a->fDoor3 = 80.0f;
    a->fDoor4 = 70.0f;
    SetObjectAction(door, *a);
    SetPlayer({c.playerX, 0, c.playerZ});
    g_EngineObject.RunAction(door, false);
    EXPECT_FLOAT_EQ(door->fDoorTarget, c.expected);
    SetPlayer({5000, 0, 0});
    Frames(40, 0.1f);
    EXPECT_EQ(door->fRun1264[ObjectRecord::RUN_DOOR_ANGLE], c.expected);
    EXPECT_FALSE(door->bInMotion);
    EXPECT_TRUE(door->bAtDestination);
    orientation expected;
    // 0.017453292 turns degrees into radians. The door turns about -y, so a positive angle turns
    // clockwise seen from above.
    expected.Rotate(math::Vec3{0, -1, 0}, c.expected * 0.017453292f);
    EXPECT_NEAR(door->Orientation.quaternion.y, expected.quaternion.y, 1e-5f);
    EXPECT_NEAR(door->Orientation.quaternion.w, expected.quaternion.w, 1e-5f);

    // Running again from the open side closes the door to exactly 0.
    g_EngineObject.RunAction(door, false);
    Frames(40, 0.1f);
    EXPECT_EQ(door->fRun1264[ObjectRecord::RUN_DOOR_ANGLE], 0.0f);
    EXPECT_FALSE(door->bInMotion);
    EXPECT_FALSE(door->bAtDestination);
}

INSTANTIATE_TEST_SUITE_P(Cases, DoorTest,
                         ::testing::Values(DoorCase{"PlayerBehind", 0, -100, -80},
                                           DoorCase{"PlayerInFront", 0, 100, 80}),
                         [](const ::testing::TestParamInfo<DoorCase>& info) { return info.param.name; });

// The knob turns first: 0.5 s brings it to 15 degrees and the next 0.5 s to 30, ending the knob
// phase. The door then opens toward 60 at a base speed of 10, times a factor k = angle / 60 + 0.5.
// The first door step is 10 × 0.5 × 0.5 = 2.5. The second is 10 × (2.5 / 60 + 0.5) × 0.5 ≈ 2.708,
// for about 5.208 in all.
TEST_F(BehaviourTest, ADoorWithAKnobTurnsTheKnobFirstAndLastAndItsSpeedFollowsTheAngle) {
    ObjectRecord* door = Make(OT_LIGHT, {}, "door");
    auto a = NewAction();
    a->dwDoor1 = 1;
    a->dwDoor2 = 0;
    a->fDoor3 = 60.0f;
    a->fDoor4 = 10.0f;
    a->dwKnobGeneral1 = 1;
    a->fKnobGeneral2 = 30.0f;
    a->fKnobGeneral3 = 30.0f;
    SetObjectAction(door, *a);
    g_EngineObject.RunAction(door, false);
    ASSERT_TRUE(door->bKnobPhase);

    float& angle = door->fRun1264[ObjectRecord::RUN_DOOR_ANGLE];
    Frame(0.5f); // the knob turns 15 degrees, the door waits
    EXPECT_FLOAT_EQ(door->fKnobAngle, 15.0f);
    EXPECT_EQ(angle, 0.0f);
    Frame(0.5f); // the knob reaches 30: the door swings next
    EXPECT_FLOAT_EQ(door->fKnobAngle, 30.0f);
    EXPECT_FALSE(door->bKnobPhase);
    Frame(0.5f); // k = 0 / 60 + 0.5: 10 x 0.5 x 0.5
    EXPECT_FLOAT_EQ(angle, 2.5f);
    Frame(0.5f); // k = 2.5 / 60 + 0.5
    EXPECT_FLOAT_EQ(angle, 2.5f + 10.0f * (2.5f / 60.0f + 0.5f) * 0.5f);
}

// ---- Death countdowns and delayed pass-ons ---------------------------------------------------------------

struct TimingCase {
    const char* name;
    float wait; // the countdown or the pass-on delay
    float dt;
    int frame; // the frame in which it happens
};

class CountdownTest : public BehaviourTest, public ::testing::WithParamInterface<TimingCase> {};

// Placed at 5000, away from the player. The countdown drops by each frame's time and kills in the
// first frame where the total reaches the wait. Examples: 0.099 leaves 0.001 after frame 1, so it
// dies in frame 2. 0.04 gives 0.04, 0.08 and 0.12, so it dies in frame 3.
TEST_P(CountdownTest, KillsInTheFirstFrameThatReachesIt) {
    const TimingCase& c = GetParam();
    ObjectRecord* h = Make(OT_LIGHT, {5000, 0, 0}, "bomb");
    SetObjectDeathParams(h, *NewDeath());
    h->fDeathCountdown = c.wait;
    for (int frame = 1; frame <= c.frame; ++frame) {
        Frame(c.dt);
        EXPECT_EQ(h->bDying != 0, frame == c.frame) << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CountdownTest,
                         ::testing::Values(TimingCase{"OneFrameOfTheWholeTime", 0.1f, 0.1f, 1},
                                           TimingCase{"JustShortOfIt", 0.1f, 0.099f, 2},
                                           TimingCase{"TwoHalves", 0.1f, 0.05f, 2},
                                           TimingCase{"ThreeFrames", 0.1f, 0.04f, 3}),
                         [](const ::testing::TestParamInfo<TimingCase>& info) { return info.param.name; });

class PassOnTest : public BehaviourTest, public ::testing::WithParamInterface<TimingCase> {};

// A frame of 0 means the pass-on fires inside RunAction itself. Examples: 0.25 × 4 reaches 1.0 in
// frame 4. 0.4 steps give 0.8 and then 1.2, so it fires in frame 3. A delay of -1 is not
// immediate: it fires in the first frame.
TEST_P(PassOnTest, FiresInTheFirstFrameWhoseTotalReachesTheDelay) {
    const TimingCase& c = GetParam();
    ObjectRecord* from = Make(OT_LIGHT, {5000, 0, 0}, "switch");
    ObjectRecord* to = Make(OT_LIGHT, {5000, 0, 0}, "alarm");
    auto a = NewAction();
    std::strcpy(a->szGiveActionToMesh, "alarm");
    a->fGiveActionToDelay = c.wait;
    SetObjectAction(from, *a);
    SetObjectAction(to, *NewAction());
    g_EngineObject.RunAction(from, false);
    EXPECT_EQ(to->bHasRun != 0, c.frame == 0);
    for (int frame = 1; frame <= c.frame; ++frame) {
        Frame(c.dt);
        EXPECT_EQ(to->bHasRun != 0, frame == c.frame) << frame;
    }
    // Once the action is passed on, nothing stays pending.
    EXPECT_FALSE(from->bPassOnPending);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassOnTest,
                         ::testing::Values(TimingCase{"QuartersReachOne", 1.0f, 0.25f, 4},
                                           TimingCase{"ThirdsPassOne", 1.0f, 0.4f, 3},
                                           TimingCase{"DelayZeroIsImmediate", 0.0f, 0.1f, 0},
                                           TimingCase{"DelayMinusOneWaitsOneFrame", -1.0f, 0.1f, 1}),
                         [](const ::testing::TestParamInfo<TimingCase>& info) { return info.param.name; });

// One frame short of the settle count, five frames run neither the pass-on nor its timer. The
// timer still reads 0.
TEST_F(BehaviourTest, NoMotionOrPassOnRunsWhileASaveOrLoadIsInProgress) {
    ObjectRecord* from = Make(OT_LIGHT, {5000, 0, 0}, "switch");
    ObjectRecord* to = Make(OT_LIGHT, {5000, 0, 0}, "alarm");
    auto a = NewAction();
    std::strcpy(a->szGiveActionToMesh, "alarm");
    a->fGiveActionToDelay = 0.1f;
    SetObjectAction(from, *a);
    SetObjectAction(to, *NewAction());
    g_EngineObject.RunAction(from, false);
    g_SaveMgr.m_bJustLoaded = true;
    g_SaveMgr.m_dwFrameCounter = CSaveMgr::SETTLE_FRAMES - 1;
    Frames(5, 0.1f);
    EXPECT_FALSE(to->bHasRun);
    EXPECT_FLOAT_EQ(from->fPassOnTimer, 0.0f);
    // At the settle count, a single 0.1 s frame reaches the 0.1 s delay.
    g_SaveMgr.m_dwFrameCounter = CSaveMgr::SETTLE_FRAMES;
    Frame(0.1f);
    EXPECT_TRUE(to->bHasRun);
}

// Behind a load's black screen no time passes for the objects: a death
// countdown takes up where it stood once the wait for continue ends.
TEST_F(BehaviourTest, ACountdownStandsWhileALoadWaitsForContinue) {
    // With a load waiting for continue, ten frames leave the countdown at exactly 0.15. Once the
    // wait ends, the first frame leaves 0.05 and the second kills.
    ObjectRecord* h = Make(OT_LIGHT, {5000, 0, 0}, "bomb");
    SetObjectDeathParams(h, *NewDeath());
    h->fDeathCountdown = 0.15f;
    g_SaveMgr.m_bJustLoaded = true;
    g_SaveMgr.m_bWaitForContinue = true;
    Frames(10, 0.1f);
    EXPECT_FALSE(h->bDying);
    EXPECT_FLOAT_EQ(h->fDeathCountdown, 0.15f);
    g_SaveMgr.m_bWaitForContinue = false;
    Frame(0.1f);
    EXPECT_FALSE(h->bDying);
    Frame(0.1f);
    EXPECT_TRUE(h->bDying);
}

// ---- Unimportant objects, the use hint -------------------------------------------------------------------

TEST_F(BehaviourTest, UnimportantObjectsParkTheirFlagsWhileHiddenAndGetThemBack) {
    // Flags 64 | 5 and flags2 0x30 are the object's own values, and the countdown of 0.05 would
    // end within one 0.1 s frame.
    ObjectRecord* h = Make(OT_LIGHT, {5000, 0, 0}, "debris");
    SetObjectDeathParams(h, *NewDeath());
    SetObjectFlags(h, 64 | 5, 0xFFFFFFFF);
    SetObjectFlags2(h, 0x30, 0xFFFFFFFF);
    h->fDeathCountdown = 0.05f;
    DrawNotImportant = false;
    // With unimportant objects hidden, the flags are replaced by the values checked below and the
    // object's update is skipped.
    Frame(0.1f);
    EXPECT_EQ(h->dwFlags, 192u);
    EXPECT_EQ(h->dwFlags2, 0x18011000u);
    EXPECT_FALSE(h->bDying); // its update was skipped
    Frame(0.1f);
    EXPECT_EQ(h->dwFlags, 192u); // parked once, not parked over
    DrawNotImportant = true;
    // Once shown again, the object gets its own flags back and its countdown runs: 0.05 is within
    // this frame, so it dies, and the death adds 128.
    Frame(0.1f);
    EXPECT_TRUE(h->bDying);
    EXPECT_EQ(h->dwFlags, 64u | 5u | 128u); // its own flags, and the death's
    EXPECT_EQ(h->dwFlags2, 0x30u);
}

struct UseHintCase {
    const char* name;
    float countdown;
    int32_t cameraDistance;
    bool shown;
};

class UseHintTest : public BehaviourTest, public ::testing::WithParamInterface<UseHintCase> {};

// Flag 0x1000 makes the lever usable. Frames of zero length leave the countdown where the case put
// it. The cases bound the hint: a camera distance of 639 shows it and 640 does not, and a
// countdown of 2.5 shows it and 2.6 does not.
TEST_P(UseHintTest, ShowsNearAUsableObject) {
    const UseHintCase& c = GetParam();
    ObjectRecord* h = Make(OT_LIGHT, {7, 8, 9}, "lever");
    SetObjectFlags(h, 0x1000, 0x1000);
    h->fDeathCountdown = c.countdown;
    g_Camera.SetPosition({7, 8, 9 + float(c.cameraDistance)});
    g_EngineObject.m_fVisibilityTimer = 0.0f; // distances are taken this frame
    Frame(0.0f);
    // The distance is refreshed by the visibility pass after the object pass:
    // a second frame sees it.
    Frame(0.0f);
    EXPECT_EQ(g_Panel.m_bUsableObject, c.shown);
    if (c.shown) {
        EXPECT_EQ(g_Panel.m_vUsableObjectPosition, math::Vec3(7, 8, 9));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UseHintTest,
                         ::testing::Values(UseHintCase{"Near", 0.0f, 639, true},
                                           UseHintCase{"Far", 0.0f, 640, false},
                                           UseHintCase{"CountdownAt2_5", 2.5f, 100, true},
                                           UseHintCase{"CountdownAbove", 2.6f, 100, false}),
                         [](const ::testing::TestParamInfo<UseHintCase>& info) { return info.param.name; });

// With UpdateObjects off, neither the trigger zone nor the 0.01 s countdown runs, though the
// player stands inside the zone.
TEST_F(BehaviourTest, NothingUpdatesWhileUpdateObjectsIsOff) {
    ObjectRecord* h = Make(OT_LIGHT, {}, "zone");
    h->iRange = 100;
    SetObjectAction(h, *NewAction(true));
    SetObjectDeathParams(h, *NewDeath());
    h->fDeathCountdown = 0.01f;
    UpdateObjects = false;
    Frame(0.1f);
    EXPECT_FALSE(h->bHasRun);
    EXPECT_FALSE(h->bDying);
}

// ---- Ties to sockets -----------------------------------------------------------------------------------

class TieTest : public BehaviourTest {
  protected:
    // The socket file is given z up. Loaded, socket top (0, 10, 64) becomes (0, 64, 10) with y up,
    // and side (32, 0, 16) becomes (32, 16, 0). LoadAll reports the one file it read.
    void SetUp() override {
        BehaviourTest::SetUp();
        std::filesystem::create_directories(dir_ / "scripts" / "mesh_sockets");
        // z up in the file: the socket "top" is 64 above the box's base.
        std::ofstream(dir_ / "scripts" / "mesh_sockets" / "box.txt")
            << "mesh_filename MODELS\\BOX.X\nsocket top 0 10 64\nsocket side 32 0 16\n";
        ASSERT_EQ(g_MeshSocketsMgr.LoadAll(), 1u);
        g_Engine.m_bWorldLoaded = 1;
    }
    void TearDown() override {
        // Reloading after removing the file leaves the socket manager without this suite's
        // sockets.
        std::filesystem::remove_all(dir_ / "scripts");
        g_MeshSocketsMgr.LoadAll();
        BehaviourTest::TearDown();
    }
};

// The hook ends up at the crane's position, plus the top socket, plus its own offset: (100, 0, 0)
// + (0, 64, 10) + (0, -5, 0) = (100, 59, 10).
TEST_F(TieTest, ATiedObjectFollowsTheSocketPlusItsOffset) {
    ObjectRecord* base = Make(OT_MESH, {100, 0, 0}, "crane");
    SetObjectFlags(base, 1, 1);
    ObjectRecord* hook = Make(OT_LIGHT, {}, "hook");
    g_Engine.TieObject(hook, true, "crane", "top");
    ASSERT_TRUE(hook->bTied);
    hook->vTieOffset = {0, -5, 0};
    Frame(0.1f);
    EXPECT_EQ(hook->vPosition, math::Vec3(100, 59, 10));

    SetObjectPosition(base, {300, 0, 0});
    Frame(0.1f);
    EXPECT_EQ(hook->vPosition, math::Vec3(300, 59, 10));

    // Bit 0 is the visible bit, as the visibility cases show. With it clear on both ends, the tie
    // is not updated and the hook stays at 300.
    SetObjectFlags(base, 0, 1); // neither end visible: the tie rests
    SetObjectFlags(hook, 0, 1);
    SetObjectPosition(base, {500, 0, 0});
    Frame(0.1f);
    EXPECT_EQ(hook->vPosition, math::Vec3(300, 59, 10));
}

// The crane is turned by a yaw of 0.4. After one 0.1 s frame, the hook has the crane's orientation
// turned a further 0.5 about the crane's forward axis. Only the first speed is non-zero, so only
// that turn is applied.
TEST_F(TieTest, TakingTheSocketsRotationTurnsByEachNonZeroSpeed) {
    ObjectRecord* base = Make(OT_MESH, {}, "crane");
    SetObjectFlags(base, 1, 1);
    orientation turned;
    turned.SetYawPitchRoll(0.4f, 0.0f, 0.0f);
    SetObjectOrientation(base, turned);
    ObjectRecord* hook = Make(OT_LIGHT, {}, "hook");
    g_Engine.TieObject(hook, true, "crane", "side");
    hook->bTieTakesSocketRotation = 1;
    hook->fTieRotationSpeed[0] = 0.5f;
    Frame(0.1f);
    orientation expected = turned;
    expected.Rotate(turned.forward, 0.5f);
    EXPECT_NEAR(hook->Orientation.quaternion.x, expected.quaternion.x, 1e-5f);
    EXPECT_NEAR(hook->Orientation.quaternion.y, expected.quaternion.y, 1e-5f);
    EXPECT_NEAR(hook->Orientation.quaternion.z, expected.quaternion.z, 1e-5f);
}

// Every way an object comes to follow another: deleting the target unties
// exactly its followers, whatever tied them and whatever happened since.
TEST_F(TieTest, DeletingATargetUntiesExactlyTheObjectsTiedToIt) {
    // Tied by name before the target exists: the frame's tie pass finds it.
    ObjectRecord* gun = Make(OT_MESH, {}, "gun");
    // The crane does not exist yet, so the tie holds only the name. The frame after the crane is
    // made resolves it to a pointer.
    g_Engine.TieObject(gun, true, "crane", "top");
    ObjectRecord* crane = Make(OT_MESH, {}, "crane");
    ObjectRecord* tower = Make(OT_MESH, {}, "tower");
    SetObjectFlags(crane, 1, 1);
    Frame(0.1f);
    ASSERT_EQ(gun->pTiedTo, crane);
    // A copy follows what the original follows.
    ObjectRecord* copy = g_EngineObject.CopyObject(gun);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->pTiedTo, crane);
    ObjectRecord* hook = Make(OT_LIGHT, {}, "hook");
    g_Engine.TieObject(hook, true, "crane", "side");
    // Tied again to another object: the first no longer holds it.
    ObjectRecord* moved = Make(OT_MESH, {}, "moved");
    // Tying again to the tower replaces the tie to the crane.
    g_Engine.TieObject(moved, true, "crane", "top");
    g_Engine.TieObject(moved, true, "tower", "top");
    // Untied, then tied by name to nothing yet.
    ObjectRecord* waiting = Make(OT_MESH, {}, "waiting");
    g_Engine.TieObject(waiting, true, "crane", "top");
    // Untying and then tying to an unknown name leaves "waiting" holding only the name "nobody".
    g_Engine.TieObject(waiting, false, nullptr, nullptr);
    g_Engine.TieObject(waiting, true, "nobody", "top");
    // A follower deleted: the object taking its slot follows nothing.
    ObjectRecord* gone = Make(OT_MESH, {}, "gone");
    g_Engine.TieObject(gone, true, "crane", "top");
    // The deleted follower's record is reused by the next Make. The check below shows the reused
    // record is not untied or pushed when the crane goes.
    g_Engine.DeleteObject(gone);
    ObjectRecord* reborn = Make(OT_MESH, {}, "reborn");
    ASSERT_EQ(reborn, gone);
    // The searches never reach sprites: a sprite keeps its tie.
    ObjectRecord* flare = Make(OT_SPRITE);
    g_Engine.TieObject(flare, true, "crane", "top");
    ASSERT_EQ(flare->pTiedTo, crane);

    // Deleting the crane unties gun, copy and hook, the three objects still tied to it. Every
    // other tie set up above must survive.
    g_Engine.DeleteObject(crane);
    for (ObjectRecord* h : {gun, copy, hook}) {
        EXPECT_EQ(h->bTied, 0) << h->szName;
        EXPECT_EQ(h->pTiedTo, nullptr) << h->szName;
    }
    // The untied gun is a mesh, and untying gives it a zero push, which creates its rigid body.
    EXPECT_NE(gun->dwRigidBody, 0u); // a mesh is woken by a zero push
    EXPECT_EQ(moved->bTied, 1);
    EXPECT_EQ(moved->pTiedTo, tower);
    EXPECT_EQ(waiting->bTied, 1);
    EXPECT_STREQ(waiting->szTieObject, "nobody");
    EXPECT_EQ(reborn->dwRigidBody, 0u); // never pushed
    EXPECT_EQ(flare->bTied, 1);

    // The second target's follower goes with it.
    g_Engine.DeleteObject(tower);
    EXPECT_EQ(moved->bTied, 0);
    EXPECT_EQ(moved->pTiedTo, nullptr);
}

// The hook is visible (bit 0), so the tie pass reaches it each frame.
TEST_F(TieTest, AMissingTargetOrSocketIsReported) {
    ObjectRecord* hook = Make(OT_LIGHT, {7, 7, 7}, "hook");
    SetObjectFlags(hook, 1, 1);
    g_Engine.TieObject(hook, true, "nothing", "top");
    ASSERT_TRUE(hook->bTied);
    MarkConsole();
    Frame(0.1f);
    EXPECT_TRUE(Printed("hook - niby przywiazany, ale nie ma obiektu do przywiazania!"));

    // The tie keeps the name, so it finds a target made after the first report.
    Make(OT_MESH, {}, "nothing"); // appears later: looked up again by name
    std::strcpy(hook->szTieSocket, "missing");
    Frame(0.1f);
    EXPECT_TRUE(Printed("No socket to tie object: missing"));
    // With the socket missing, the hook keeps its position.
    EXPECT_EQ(hook->vPosition, math::Vec3(7, 7, 7));
    std::strcpy(hook->szTieSocket, "top");
    Frame(0.1f);
    // Top on a crane at the origin puts the hook at (0, 64, 10).
    EXPECT_EQ(hook->vPosition, math::Vec3(0, 64, 10));
}

// ---- Visibility ------------------------------------------------------------------------------------------

struct VisibilityCase {
    const char* name;
    uint32_t type;
    math::Vec3 position; // the camera is at the origin looking along +z
    uint32_t flags;
    uint32_t flags2;
    int32_t disappearRange;
    bool drawShadows;
    bool visible;
};

class VisibilityTest : public BehaviourTest, public ::testing::WithParamInterface<VisibilityCase> {};

// The camera sits at the origin looking along +z, with the far distance at 10000 and the player at
// (0, 0, -100). iCameraDistance is the straight-line distance truncated to an integer, and every
// case must end up prepared. The last two lines restore the shadow switch and the far distance for
// later tests.
TEST_P(VisibilityTest, DistancesAndTheVisibleMark) {
    const VisibilityCase& c = GetParam();
    g_Camera.SetPosition({0, 0, 0});
    g_Camera.SetOrientation(orientation{});
    g_Camera.SetFarZ(10000.0f);
    DrawShadows = c.drawShadows;
    ObjectRecord* h = Make(c.type, c.position, "thing");
    if (c.type == OT_LIGHT) h->iRange = 200;
    SetObjectFlags(h, c.flags, 0xFFFFFFFF);
    SetObjectFlags2(h, c.flags2, 0xFFFFFFFF);
    h->iDisappearRange = c.disappearRange;
    SetPlayer({0, 0, -100});
    g_EngineObject.m_fVisibilityTimer = 0.0f;
    Frame(0.01f);
    EXPECT_EQ(h->bVisibleNow != 0, c.visible);
    const float d =
        std::sqrt(c.position.x * c.position.x + c.position.y * c.position.y + c.position.z * c.position.z);
    EXPECT_EQ(h->iCameraDistance, int32_t(d));
    EXPECT_TRUE(h->bPrepared);
    DrawShadows = true;
    g_Camera.SetFarZ(10240.0f);
}

// A light whose range of 200 holds the camera is visible even behind it at -150. A disappear range
// of 800 hides a light at 900. Flags2 bit 30 needs shadows on. A mesh at 12000, past the far
// distance, is visible only with flag 32.
INSTANTIATE_TEST_SUITE_P(
    Cases, VisibilityTest,
    ::testing::Values(
        VisibilityCase{"LightAroundTheCamera", OT_LIGHT, {0, 0, -150}, 1, 0, 0, true, true},
        VisibilityCase{"LightAhead", OT_LIGHT, {0, 0, 900}, 1, 0, 0, true, true},
        VisibilityCase{"LightBehind", OT_LIGHT, {0, 0, -900}, 1, 0, 0, true, false},
        VisibilityCase{"LightPastItsDisappearRange", OT_LIGHT, {0, 0, 900}, 1, 0, 800, true, false},
        VisibilityCase{"ShadowLightWithoutShadows", OT_LIGHT, {0, 0, 900}, 1, 1u << 30, 0, false, false},
        VisibilityCase{"ShadowLightWithShadows", OT_LIGHT, {0, 0, 900}, 1, 1u << 30, 0, true, true},
        VisibilityCase{"MeshAhead", OT_MESH, {0, 0, 900}, 1, 0, 0, true, true},
        VisibilityCase{"MeshBehind", OT_MESH, {0, 0, -900}, 1, 0, 0, true, false},
        VisibilityCase{"MeshWithoutItsVisibleBit", OT_MESH, {0, 0, 900}, 0, 0, 0, true, false},
        VisibilityCase{"MeshBeyondTheFarDistance", OT_MESH, {0, 0, 12000}, 1, 0, 0, true, false},
        VisibilityCase{"VeryFarMeshBeyondIt", OT_MESH, {0, 0, 12000}, 1, 32, 0, true, true}),
    [](const ::testing::TestParamInfo<VisibilityCase>& info) { return info.param.name; });

// ---- Flag bits -------------------------------------------------------------------------------------------

struct NearCameraCase {
    const char* name;
    uint32_t flags;
    float scale;
    float cameraY;
    bool near;
};

class NearCameraTest : public BehaviourTest, public ::testing::WithParamInterface<NearCameraCase> {};

// Bit 0x80 is a mask, "bit 20" the index 20 (value 0x100000).
TEST_P(NearCameraTest, LargeMeshesAtTheCamerasHeight) {
    // A scale of 4 makes the hall's range large enough, and the camera at y 0 is at its height.
    // The iRange in the failure message shows what the range came to.
    const NearCameraCase& c = GetParam();
    ObjectRecord* h = Make(OT_MESH, {0, 0, 0}, "hall");
    SetObjectScale(h, {c.scale, c.scale, c.scale});
    SetObjectFlags(h, c.flags, 0xFFFFFFFF);
    g_Camera.SetPosition({0, c.cameraY, -500});
    g_EngineObject.m_fVisibilityTimer = 0.0f;
    Frame(0.01f); // distances
    Frame(0.01f);
    EXPECT_EQ(h->bNearCamera != 0, c.near) << h->iRange;
}

// The value 20 is 0x14 and sets no bit that blocks. Bit index 20 (0x100000) blocks. A camera 2000
// below the hall is not at its height.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearCameraTest,
    ::testing::Values(NearCameraCase{"Large", 0x81, 4.0f, 0.0f, true},
                      NearCameraCase{"SmallRange", 0x81, 1.0f, 0.0f, false},
                      NearCameraCase{"WithoutMask80", 0x01, 4.0f, 0.0f, false},
                      NearCameraCase{"WithBitIndex20", 0x81 | (1u << 20), 4.0f, 0.0f, false},
                      NearCameraCase{"WithValue20", 0x81 | 20u, 4.0f, 0.0f, true},
                      NearCameraCase{"FarAboveTheCamera", 0x81, 4.0f, -2000.0f, false}),
    [](const ::testing::TestParamInfo<NearCameraCase>& info) { return info.param.name; });

struct FlagCase {
    const char* name;
    uint32_t flags;
    bool updated;
};

class FrozenFlagTest : public BehaviourTest, public ::testing::WithParamInterface<FlagCase> {};

// 0x400 is a mask: such objects are left out of the update.
TEST_P(FrozenFlagTest, FrozenObjectsAreNotUpdated) {
    // Decimal 400 is 0x190 and value 10 is 0xA. Neither has the 0x400 bit, so both are updated and
    // die from the 0.05 countdown within the 0.1 s frame.
    const FlagCase& c = GetParam();
    ObjectRecord* h = Make(OT_LIGHT, {5000, 0, 0}, "statue");
    SetObjectDeathParams(h, *NewDeath());
    SetObjectFlags(h, c.flags, 0xFFFFFFFF);
    h->fDeathCountdown = 0.05f;
    Frame(0.1f);
    EXPECT_EQ(h->bDying != 0, c.updated);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrozenFlagTest,
                         ::testing::Values(FlagCase{"Plain", 0x1, true}, FlagCase{"Mask400", 0x401, false},
                                           FlagCase{"Decimal400", 0x1 | 400u, true},
                                           FlagCase{"Value10", 0x1 | 10u, true}),
                         [](const ::testing::TestParamInfo<FlagCase>& info) { return info.param.name; });

// ---- Render preparation ----------------------------------------------------------------------------------

TEST_F(BehaviourTest, RenderValuesOfVisibleObjectsComeFromTheCameraAndTheEnvironment) {
    g_Camera.SetPosition({0, 0, 0});
    g_Camera.SetOrientation(orientation{});
    g_Camera.UpdateViewMatrix();
    // The environment's values for ambient slot 2 and fog slot 1 are saved here and put back at
    // the end, so later tests see the environment unchanged.
    const uint32_t ambient = g_EnvironmentSettings.GetAmbientColor(2);
    uint32_t fog = 0;
    g_EnvironmentSettings.GetFogColor(&fog, 1);
    float near = 0, far = 0;
    g_EnvironmentSettings.GetFogNear(&near, 1);
    g_EnvironmentSettings.GetFogFar(&far, 1);
    g_EnvironmentSettings.SetAmbientColor(0x336699, 2);
    g_EnvironmentSettings.SetFogColor(0xFF8000, 1);
    g_EnvironmentSettings.SetFogNear(100.0f, 1);
    g_EnvironmentSettings.SetFogFar(900.0f, 1);

    // The lamp is scaled 2 at x 100 and uses the changed slots. Only the lamp is marked visible;
    // "hidden" is not.
    ObjectRecord* h = Make(OT_LIGHT, {100, 0, 0}, "lamp");
    SetObjectScale(h, {2, 2, 2});
    h->vScale = {2, 2, 2};
    h->iAmbientLightIdx = 2;
    h->iFogIdx = 1;
    h->bVisibleNow = 1;
    ObjectRecord* hidden = Make(OT_LIGHT, {5, 0, 0}, "hidden");
    g_EngineObject.UpdateRenderMatrices();

    const ObjectRenderValues& v = g_EngineObject.RenderValues(h->iIndex);
    // The eye at the world origin lies 100 to the lamp's -x, and the scale of 2 halves that: -100
    // / 2 = -50 in object space.
    EXPECT_NEAR(v.vEyeInObject.x, -50.0f, 1e-4f);
    EXPECT_NEAR(v.vEyeInObject.y, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(v.vEyeInObject.w, 1.0f);
    // 0x336699 splits into its red, green and blue bytes, each divided by 255.
    EXPECT_FLOAT_EQ(v.vAmbient.x, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(v.vAmbient.y, 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(v.vAmbient.z, 0x99 / 255.0f);
    // Fog 0xFF8000 gives a red of 0xFF / 255 = 1 and a green of 0x80 / 255.
    EXPECT_FLOAT_EQ(v.vFog.x, 1.0f);
    EXPECT_FLOAT_EQ(v.vFog.y, 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(v.fFogNear, 100.0f);
    EXPECT_FLOAT_EQ(v.fFogFar, 900.0f);
    // The world-view matrix takes the object's origin to its place in view space.
    const math::Vec3 origin = math::Vec3TransformCoord({0, 0, 0}, v.mWorldView);
    const math::Vec3 expected = math::Vec3TransformCoord({100, 0, 0}, g_Camera.View());
    EXPECT_NEAR(origin.x, expected.x, 1e-3f);
    EXPECT_NEAR(origin.z, expected.z, 1e-3f);
    // An object that is not visible keeps what it had.
    EXPECT_EQ(g_EngineObject.RenderValues(hidden->iIndex).fFogFar, 0.0f);

    g_EnvironmentSettings.SetAmbientColor(ambient, 2);
    g_EnvironmentSettings.SetFogColor(fog, 1);
    g_EnvironmentSettings.SetFogNear(near, 1);
    g_EnvironmentSettings.SetFogFar(far, 1);
}

} // namespace
