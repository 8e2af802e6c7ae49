// The player's health on the movement course: damage by difficulty and its
// gates, bullets, blasts, regeneration, the low-health pulse, "God", a death
// the level takes over, and the hero's sounds (footsteps by surface, voices,
// the heartbeat).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Options.h"
#include "app/Records.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "game/ui/Panel.h"
#include "render/PostProcess.h"
#include "tests/actors/PlayerCourse.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace {

// Tests health, damage and the hero's sounds from a fixed start on the course: standing still on
// open floor at x 800, full health, difficulty 0, no God mode.
class PlayerHealthTest : public PlayerSounds {
  protected:
    // Runs after the course's own set-up, so the player, his bodies and the sound manager already
    // exist when he is placed here.
    void SetUp() override {
        PlayerSounds::SetUp();
        // Put steps five frames to settle him, and those frames may play sounds, so ClearSounds
        // must come after it for each test to start with an empty list.
        Put(800, 0, 0);
        ClearSounds();
        // Ten seconds in, past the five-second window in which damage only reaches the hit
        // indicator.
        g_Player.m_fTimeSinceWorldStart = 10.0f;
        // A long-expired ouch timer, so the first hit in a test may say its ouch.
        g_Player.m_fOuchTimer = 10.0f;
        g_Player.m_fPulseCountdown = 0;
        g_Player.m_bMoving = g_Player.m_bRunning = g_Player.m_bCrouched = g_Player.m_bDazed = false;
        g_Player.m_fDt = 0; // no regeneration unless a test asks for it
        g_PostProcess.m_fRedTintTime = g_PostProcess.m_fMotionBlurTime = 0;
        g_SaveMgr.m_bJustLoaded = false;
        g_Panel.m_bSoftLetterbox = WideScreen = false;
        // Difficulty 0 scales damage by 0.9, which the expected values below build on.
        Difficulty = 0;
        God = false;
    }
    void TearDown() override {
        // Clears level variables a test sets, such as HandlePlayerDeath, before the base tear-down
        // stops the sounds.
        g_GameAI.ResetVariables();
        UpdateModels = UpdateBezier = true;
        PlayerSounds::TearDown();
    }
    // The sounds whose file starts so.
    static std::vector<Played> SoundsOf(const std::string& prefix) {
        // Keeps the order of Sounds(), oldest first.
        std::vector<Played> found;
        for (const Played& p : Sounds())
            if (p.name.rfind(prefix, 0) == 0) found.push_back(p);
        return found;
    }

    // The three options these tests change, held alongside the globals the course already holds.
    support::Restore<int32_t, bool, float> options_{Difficulty, God, g_SaveMgr.m_fSecondsSinceLoad};
};

// ---- Damage --------------------------------------------------------------------------------

TEST_F(PlayerHealthTest, DamageInTheFirstFiveSecondsIsOnlyShownOnTheIndicator) {
    // Just under five seconds: the hit counts on the indicator and takes no health.
    g_Player.m_fTimeSinceWorldStart = 4.9f;
    const uint32_t shown = g_Panel.m_dwHitDirections;
    g_Player.TakeDamage(30.0f, {100, 0, 0});
    EXPECT_FLOAT_EQ(PlayerHealth, 100.0f);
    // The hit-direction value grows by one for each hit, starting from whatever it held.
    EXPECT_EQ(g_Panel.m_dwHitDirections, shown + 1);
    EXPECT_EQ(g_Panel.m_vHitSource, math::Vec3(100, 0, 0));
    g_Player.m_fTimeSinceWorldStart = 5.1f;
    g_Player.TakeDamage(30.0f, {100, 0, 0});
    // Past the window a 30 hit takes 30 × 0.9 = 27 at difficulty 0.
    EXPECT_FLOAT_EQ(PlayerHealth, 100.0f - 27.0f);
}

// One difficulty level and the damage factor expected for it.
struct DifficultyCase {
    int32_t difficulty;
    float factor;
};

class PlayerDamage : public PlayerHealthTest, public ::testing::WithParamInterface<DifficultyCase> {};

TEST_P(PlayerDamage, IsScaledByDifficultyAndSoftenedJustAfterALoad) {
    // Each case runs three hits on a fresh 100 health: normal, at 3.9 s after a load, and at 4.1
    // s. Only the middle one takes a fifth.
    const DifficultyCase& c = GetParam();
    Difficulty = c.difficulty;
    g_Player.TakeDamage(10.0f, {});
    EXPECT_NEAR(PlayerHealth, 100.0f - 10.0f * c.factor, 1e-4f);
    g_Player.SetHealth(100.0f);
    g_SaveMgr.m_bJustLoaded = true;
    g_SaveMgr.m_fSecondsSinceLoad = 3.9f;
    g_Player.TakeDamage(10.0f, {});
    // At difficulty 2, for example, 10 × 0.2 × 1.65 = 3.3 leaves 96.7.
    EXPECT_NEAR(PlayerHealth, 100.0f - 2.0f * c.factor, 1e-4f) << "x 0.2 within 4 s of a load";
    g_Player.SetHealth(100.0f);
    g_SaveMgr.m_fSecondsSinceLoad = 4.1f;
    g_Player.TakeDamage(10.0f, {});
    EXPECT_NEAR(PlayerHealth, 100.0f - 10.0f * c.factor, 1e-4f);
}

// Factors from easiest to hardest; difficulty 3 more than doubles a hit.
INSTANTIATE_TEST_SUITE_P(Player, PlayerDamage,
                         ::testing::Values(DifficultyCase{0, 0.9f}, DifficultyCase{1, 1.25f},
                                           DifficultyCase{2, 1.65f}, DifficultyCase{3, 2.4f}));

// Each gate is switched on around a single −50 change and off again, so the next gate also starts
// at 100 health.
TEST_F(PlayerHealthTest, NothingHappensUnderTheLetterboxPausedDeadOrEarly) {
    const struct {
        const char* name;
        void (*set)(bool);
    } gates[] = {
        {"letterbox", [](bool on) { g_Panel.m_bSoftLetterbox = on; }},
        {"paused", [](bool on) { g_Engine.m_bWorldPaused = on; }},
        {"dead", [](bool on) { PlayerDead = on; }},
        {"failed", [](bool on) { MissionFailed = on; }},
        {"level frame 59", [](bool on) { g_MainGame.m_iLevelFrame = on ? 59 : 400; }},
    };
    // Health never changes here, so one check after each gate shows that gate alone blocked the
    // change.
    for (const auto& g : gates) {
        SCOPED_TRACE(g.name);
        g.set(true);
        g_Player.ChangeHealth(-50.0f);
        g.set(false);
        EXPECT_FLOAT_EQ(PlayerHealth, 100.0f);
    }
}

// ---- Bullets -------------------------------------------------------------------------------

class PlayerBullet : public PlayerHealthTest {
  protected:
    void SetUp() override {
        PlayerHealthTest::SetUp();
        // Twenty per hit. The tests below predict the loss from it at each difficulty and ground.
        weapon_.fEnemyHit = 20.0f;
        // The shooter stands 600 ahead of him along +z on the same floor.
        shooter_ = MakeMesh("models\\box.x", {800, 0, 600}, 1);
        ASSERT_NE(shooter_, nullptr);
        // The hit lands on his current body at his own position. Changing hObject is how a test
        // aims it elsewhere.
        shot_.hObject = g_Player.m_hObject;
        shot_.vPoint = g_Player.m_vPosition;
    }
    ItemDescription weapon_;
    ObjectRecord* shooter_ = nullptr;
    SegmentHit shot_;
};

// At difficulty 3 one 20 hit takes 30.6. The body sound is placed in the world with range 1024,
// and the camera shakes over distance 240.
TEST_F(PlayerBullet, Removes306AtDifficulty3WithTheSoundTheOuchAndTheShake) {
    Difficulty = 3;
    // Set away from zero so that the check below shows the hit reset it.
    g_Player.m_fTimeSinceHit = 3.0f;
    g_Player.OnBulletHit(&weapon_, &shot_, shooter_, 0, 1.0f);
    EXPECT_NEAR(PlayerHealth, 100.0f - 30.6f, 1e-3f);
    EXPECT_EQ(g_Player.m_fTimeSinceHit, 0.0f);
    const auto body = SoundsOf("sounds\\hero\\wcialo");
    ASSERT_EQ(body.size(), 1u);
    EXPECT_TRUE(body[0].placed);
    EXPECT_EQ(body[0].range, 1024.0f);
    EXPECT_EQ(SoundsOf("voices\\Hero\\hero0ouch").size(), 1u);
    EXPECT_TRUE(g_Camera.TimedShake().bOn);
    EXPECT_EQ(g_Camera.TimedShake().Params.fDistance, 240.0f);
    // He survives, so no killer is recorded.
    EXPECT_FALSE(g_Player.m_bKillerKnown);
    // A second hit within 3 s says no ouch.
    g_Player.OnBulletHit(&weapon_, &shot_, shooter_, 0, 1.0f);
    EXPECT_EQ(SoundsOf("voices\\Hero\\hero0ouch").size(), 1u);
}

// Each ground name gets a fresh box at full health. The box is deleted after its hit so the next
// name starts clean.
TEST_F(PlayerBullet, StandingOnACartOrInACageSoftensIt) {
    for (const char* ground : {"WOZEK", "klatka"}) {
        SCOPED_TRACE(ground);
        ObjectRecord* cart = MakeMesh("models\\box.x", {0, 0, 900}, 1);
        SetObjectName(cart, ground);
        g_Player.SetHealth(100.0f);
        g_Player.m_hGroundObject = cart;
        g_Player.OnBulletHit(&weapon_, &shot_, shooter_, 0, 1.0f);
        // 20 × 1.5 × 0.5 × 0.7 × 0.85 × 0.9 ≈ 8.03 taken. The last 0.9 matches difficulty 0's
        // factor.
        EXPECT_NEAR(PlayerHealth, 100.0f - 20.0f * 1.5f * 0.5f * 0.7f * 0.85f * 0.9f, 1e-3f);
        g_Player.m_hGroundObject = nullptr;
        g_Engine.DeleteObject(cart);
    }
}

// Four rejected calls: no shooter, the shooter is his own body, no hit record, and a hit on the
// shooter's box instead of him.
TEST_F(PlayerBullet, IsIgnoredWithoutAShooterFromHimselfOrAtAnotherObject) {
    SegmentHit elsewhere = shot_;
    elsewhere.hObject = shooter_;
    g_Player.OnBulletHit(&weapon_, &shot_, nullptr, 0, 1.0f);
    g_Player.OnBulletHit(&weapon_, &shot_, g_Player.m_hObject, 0, 1.0f);
    g_Player.OnBulletHit(&weapon_, nullptr, shooter_, 0, 1.0f);
    g_Player.OnBulletHit(&weapon_, &elsewhere, shooter_, 0, 1.0f);
    // A fifth case: just after a load, with health below 25, a hit is dropped too.
    g_SaveMgr.m_bJustLoaded = true;
    g_SaveMgr.m_fSecondsSinceLoad = 1.0f;
    PlayerHealth = 24.0f;
    g_Player.OnBulletHit(&weapon_, &shot_, shooter_, 0, 1.0f);
    EXPECT_FLOAT_EQ(PlayerHealth, 24.0f) << "below 25 just after a load";
    // No sound from any of the five calls shows each was dropped before the hit sound.
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(PlayerBullet, AKillingShotMakesTheKillerKnown) {
    // Five health cannot survive a 20 hit at difficulty 0, so this shot kills.
    PlayerHealth = 5.0f;
    g_Player.OnBulletHit(&weapon_, &shot_, shooter_, 0, 1.0f);
    EXPECT_EQ(PlayerDead, 1);
    EXPECT_TRUE(g_Player.m_bKillerKnown);
    // The recorded point is 64 above the base of the shooter's box at (800, 0, 600).
    EXPECT_EQ(g_Player.m_vKillerPosition, math::Vec3(800, 64, 600));
}

// ---- Blasts --------------------------------------------------------------------------------

struct BlastCase {
    const char* name;
    // The blast is placed straight behind his eye by this amount.
    float distance; // from his eye, along -z on the open floor
    float power;
    int32_t difficulty;
    const char* world;
    // Health expected to be lost, and whether the camera gets a blast shake.
    float damage;
    bool shakes;
};

class PlayerBlast : public PlayerHealthTest, public ::testing::WithParamInterface<BlastCase> {};

TEST_P(PlayerBlast, TakesWhatTheDistanceLeavesOfTheRadius) {
    // The world name is set per case and put back right after the blast, so later tests see the
    // world they expect.
    const BlastCase& c = GetParam();
    Difficulty = c.difficulty;
    const std::string world = g_Engine.m_szCurrentWorld;
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "%s", c.world);
    g_Player.m_vEye = g_Player.m_vPosition + math::Vec3(0, 46, 0);
    // A shake with zero amplitudes replaces any earlier one, so a duration of 2.2 can only come
    // from this blast.
    ShakeScreenParams still;
    still.fAmplitude1 = still.fAmplitude2 = still.fAmplitude3 = 0;
    g_Camera.ShakeScreen(still, {});
    // Nonzero first, so a zero afterwards proves the blast registered.
    g_Player.m_fTimeSinceExplosion = 5.0f;
    g_Player.OnExplosion(g_Player.m_vEye - math::Vec3(0, 0, c.distance), c.power);
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "%s", world.c_str());
    EXPECT_NEAR(PlayerHealth, 100.0f - c.damage, 1e-3f);
    EXPECT_EQ(g_Camera.TimedShake().Params.fDuration == 2.2f, c.shakes);
    if (c.shakes) {
        // The shake reaches 6 × 480 times the power, and never less than power 1: 2880 for power
        // 0.5.
        EXPECT_EQ(g_Camera.TimedShake().Params.fDistance, 6.0f * 480.0f * std::max(c.power, 1.0f));
    }
    EXPECT_EQ(g_Player.m_fTimeSinceExplosion == 0.0f, c.shakes);
}

// Each case is named by its name field, which shows in the test output.
INSTANTIATE_TEST_SUITE_P(
    Player, PlayerBlast,
    ::testing::Values(BlastCase{"HalfTheRadius", 240.0f, 1.0f, 0, "worlds\\test.w", 35.0f, true},
                      BlastCase{"Level08", 240.0f, 1.0f, 0, "worlds\\LEVEL_08.w", 19.25f, true},
                      BlastCase{"Difficulty3", 420.0f, 0.5f, 3, "worlds\\test.w", 35.0f, true},
                      BlastCase{"PowerWidens", 480.0f, 2.0f, 1, "worlds\\test.w", 35.0f * 1.6f, true},
                      BlastCase{"BeyondTheRadiusOnlyShakes", 500.0f, 1.0f, 0, "worlds\\test.w", 0.0f, true},
                      BlastCase{"Beyond8RNothing", 3850.0f, 1.0f, 0, "worlds\\test.w", 0.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Within the radius, behind a block: the shake, no damage.
TEST_F(PlayerHealthTest, ABlastBehindAWallDoesNoDamage) {
    g_Player.m_vEye = g_Player.m_vPosition + math::Vec3(0, 46, 0);
    const math::Vec3 at = g_Player.m_vPosition;
    // A block 200 ahead of him along −z stands between him and the blast 400 away.
    ObjectRecord* wall = MakeMesh("models\\arena_ledge_block.x", {at.x, 0, at.z - 200}, 13);
    ASSERT_NE(wall, nullptr);
    g_Player.OnExplosion(g_Player.m_vEye - math::Vec3(0, 0, 400), 1.0f);
    EXPECT_FLOAT_EQ(PlayerHealth, 100.0f);
    // The blast still registers, even though it did no damage.
    EXPECT_EQ(g_Player.m_fTimeSinceExplosion, 0.0f);
    g_Engine.DeleteObject(wall);
    g_Player.OnExplosion(g_Player.m_vEye - math::Vec3(0, 0, 400), 1.0f);
    // With the block gone, 70 × (1 − 400/480) = 70/6 ≈ 11.67 is taken.
    EXPECT_NEAR(PlayerHealth, 100.0f - 70.0f / 6.0f, 1e-3f) << "in the open";
}

// ---- Regeneration, the pulse, "God" and a handled death -----------------------------------

struct RegenerationCase {
    const char* name;
    bool moving, running, crouched;
    int32_t difficulty;
    float perSecond;
};

class PlayerRegeneration : public PlayerHealthTest, public ::testing::WithParamInterface<RegenerationCase> {};

// A zero change with a half-second step adds only regeneration. Still at difficulty 1 regains 4
// per second, so 50 becomes 52.
TEST_P(PlayerRegeneration, ByStanceAndDifficulty) {
    const RegenerationCase& c = GetParam();
    g_Player.m_bMoving = c.moving;
    g_Player.m_bRunning = c.running;
    g_Player.m_bCrouched = c.crouched;
    Difficulty = c.difficulty;
    PlayerHealth = 50.0f;
    g_Player.m_fDt = 0.5f;
    g_Player.ChangeHealth(0.0f);
    EXPECT_NEAR(PlayerHealth, 50.0f + c.perSecond * 0.5f, 1e-4f);
    // One tenth below the maximum, so half a second of regeneration must be clamped to 100.
    PlayerHealth = 99.9f;
    g_Player.ChangeHealth(0.0f);
    EXPECT_FLOAT_EQ(PlayerHealth, 100.0f) << "up to the maximum";
}

// Crouching doubles the still rate at difficulty 1, and difficulty 0 lifts the still rate from 4
// to 4.8.
INSTANTIATE_TEST_SUITE_P(Player, PlayerRegeneration,
                         ::testing::Values(RegenerationCase{"Running", true, true, false, 1, 1.1f},
                                           RegenerationCase{"Walking", true, false, false, 1, 2.0f},
                                           RegenerationCase{"Still", false, false, false, 1, 4.0f},
                                           RegenerationCase{"CrouchedStill", false, false, true, 1, 8.0f},
                                           RegenerationCase{"EasyStill", false, false, false, 0, 4.8f},
                                           RegenerationCase{"HardCrouched", false, false, true, 3, 5.6f}),
                         [](const auto& info) { return std::string(info.param.name); });

// 55 − 10 = 45 crosses under 50 and starts both the red tint and the motion blur at one second.
TEST_F(PlayerHealthTest, ThePulseComesOnceOnFallingUnder50AndEvery45sUnder20) {
    g_Player.m_fDt = 0.02f;
    PlayerHealth = 55.0f;
    g_Player.ChangeHealth(-10.0f);
    EXPECT_FLOAT_EQ(g_PostProcess.m_fRedTintTime, 1.0f);
    EXPECT_FLOAT_EQ(g_PostProcess.m_fMotionBlurTime, 1.0f);
    g_PostProcess.m_fRedTintTime = g_PostProcess.m_fMotionBlurTime = 0;
    g_Player.m_fDt = 5.0f;
    // The maximum is set to the current health so a five-second step cannot raise him back over
    // 50.
    PlayerMaxHealth = 45.0f; // no regeneration meanwhile
    g_Player.ChangeHealth(-5.0f);
    EXPECT_EQ(g_PostProcess.m_fRedTintTime, 0.0f) << "at 40: not again";
    // Held at 19 with the maximum also 19, so regeneration cannot lift him out of the under-20
    // range.
    PlayerMaxHealth = 19.0f;
    PlayerHealth = 19.0f;
    g_Player.m_fDt = 0.5f;
    std::vector<float> pulses;
    // Frames fall at 0, 0.5, ... 9.5 s. The pulse fires at 0, and 4.5 s is not yet past, so the
    // next comes at 5.0.
    for (int i = 0; i < 20; ++i) { // ten seconds
        g_Player.ChangeHealth(0.0f);
        if (g_PostProcess.m_fRedTintTime == 1.0f) pulses.push_back(float(i) * 0.5f);
        g_PostProcess.m_fRedTintTime = 0;
    }
    PlayerMaxHealth = 100.0f;
    // The first frame past 4.5 s each time.
    EXPECT_EQ(pulses, (std::vector<float>{0.0f, 5.0f}));
}

// With God on, even a −500 change leaves 1.01 health and no death.
TEST_F(PlayerHealthTest, GodLeaves101) {
    God = true;
    g_Player.ChangeHealth(-500.0f);
    EXPECT_FLOAT_EQ(PlayerHealth, 1.01f);
    EXPECT_EQ(PlayerDead, 0);
}

TEST_F(PlayerHealthTest, ALevelThatHandlesTheDeathGetsItOnceAtFullHealth) {
    // The level marks the variable. The first lethal change restores full health and clears the
    // mark, so only the second kills.
    g_GameAI.SetVariable("HandlePlayerDeath", nullptr);
    g_Player.ChangeHealth(-500.0f);
    EXPECT_EQ(PlayerDead, 0);
    EXPECT_FLOAT_EQ(PlayerHealth, 100.0f);
    EXPECT_FALSE(g_GameAI.IsSet("HandlePlayerDeath"));
    g_Player.ChangeHealth(-500.0f);
    EXPECT_EQ(PlayerDead, 1) << "the second death is his";
}

// ---- Sounds --------------------------------------------------------------------------------

TEST_F(PlayerHealthTest, TheHeartbeatLoopsWhileHealthIsAtMost40) {
    // 41 − 1 = 40 reaches the limit and starts the looping heartbeat sound.
    PlayerHealth = 41.0f;
    g_Player.ChangeHealth(-1.0f);
    ASSERT_NE(g_Player.m_pHeartbeat, nullptr);
    EXPECT_STREQ(g_Player.m_pHeartbeat->szName, "sounds\\hero\\serducho.wav");
    EXPECT_TRUE(g_Player.m_pHeartbeat->bLoop);
    strSound* const beat = g_Player.m_pHeartbeat;
    g_Player.ChangeHealth(-1.0f);
    EXPECT_EQ(g_Player.m_pHeartbeat, beat) << "made once";
    // 38 + 5 = 43, over 40, so the beat stops and its pointer is cleared.
    g_Player.ChangeHealth(5.0f);
    EXPECT_EQ(g_Player.m_pHeartbeat, nullptr);
    // 43 − 10 = 33 is under the limit again. Under WideScreen, UpdateHeartbeat must still leave no
    // beat.
    g_Player.ChangeHealth(-10.0f);
    WideScreen = true;
    g_Player.UpdateHeartbeat();
    WideScreen = false;
    EXPECT_EQ(g_Player.m_pHeartbeat, nullptr) << "not under the letterbox";
}

// A death stops the beat for good: neither the killing blow nor what follows
// it (further hits, a daze) starts it again.
TEST_F(PlayerHealthTest, NoHeartbeatOnceDead) {
    // Starts the beat at 29 first, so the killing blow is seen to stop a beat that was playing.
    PlayerHealth = 30.0f;
    g_Player.ChangeHealth(-1.0f);
    ASSERT_NE(g_Player.m_pHeartbeat, nullptr);
    g_Player.ChangeHealth(-500.0f);
    ASSERT_EQ(PlayerDead, 1);
    EXPECT_EQ(g_Player.m_pHeartbeat, nullptr) << "the killing blow";
    g_Player.ChangeHealth(-5.0f);
    g_Player.m_bDazed = true;
    g_Player.UpdateHeartbeat();
    EXPECT_EQ(g_Player.m_pHeartbeat, nullptr) << "after the death";
}

// A surface material number and the file prefix expected for its steps.
struct StepCase {
    int32_t material;
    const char* prefix;
};

class PlayerFootstep : public PlayerHealthTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(PlayerFootstep, TheSurfaceNamesTheStepsRightFootFirst) {
    const StepCase& c = GetParam();
    g_Player.m_iMaterial = c.material;
    // The first step is forced to the right foot; the second must then be the left, played while
    // running.
    g_Player.m_bRightFootNext = true;
    g_Player.Footstep();
    g_Player.m_bRunning = true;
    g_Player.Footstep();
    const auto steps = Sounds();
    ASSERT_EQ(steps.size(), 2u);
    const std::string prefix = c.prefix;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Each name is the prefix plus six characters: a foot letter R or L, a digit from 1 to 5,
        // then four more.
        ASSERT_EQ(steps[i].name.size(), prefix.size() + 6);
        EXPECT_EQ(steps[i].name.substr(0, prefix.size()), prefix);
        EXPECT_EQ(steps[i].name[prefix.size()], i == 0 ? 'R' : 'L');
        EXPECT_GE(steps[i].name[prefix.size() + 1], '1');
        EXPECT_LE(steps[i].name[prefix.size() + 1], '5');
        EXPECT_TRUE(steps[i].placed);
    }
    // A walking step carries to 160, a running one to 1024.
    EXPECT_EQ(steps[0].range, 160.0f) << "walking";
    EXPECT_EQ(steps[1].range, 1024.0f) << "running";
}

INSTANTIATE_TEST_SUITE_P(
    Player, PlayerFootstep,
    ::testing::Values(StepCase{0, "sounds\\steps\\concrete"}, StepCase{1, "sounds\\steps\\metal"},
                      StepCase{2, "sounds\\steps\\wood"}, StepCase{3, "sounds\\steps\\sand"},
                      StepCase{7, "sounds\\steps\\glass"}, StepCase{5, "sounds\\steps\\concrete"}));

// Each state is cleared before the next call, so each call is tested on its own.
TEST_F(PlayerHealthTest, NoStepsCrouchedOrDazed) {
    g_Player.m_bCrouched = true;
    g_Player.Footstep();
    g_Player.m_bCrouched = false;
    g_Player.m_bDazed = true;
    g_Player.Footstep();
    g_Player.m_bDazed = false;
    EXPECT_TRUE(Sounds().empty());
}

// Fall voice, then jump voice, in that order. Neither is placed in the world.
TEST_F(PlayerHealthTest, AHardLandingSaysAFallVoiceAndAJumpAJumpVoice) {
    g_Player.PlayFallVoice();
    g_Player.PlayJumpVoice();
    const auto voices = Sounds();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].name.rfind("voices\\Hero\\hero0fall", 0), 0u) << voices[0].name;
    EXPECT_EQ(voices[1].name.rfind("voices\\Hero\\hero0jump", 0), 0u) << voices[1].name;
    for (const Played& v : voices)
        EXPECT_FALSE(v.placed) << v.name;
}

} // namespace
