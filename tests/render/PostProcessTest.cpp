// The post-processing's decisions and state without a device: the
// black-and-white switches and their list, the motion-blur decision of each
// cause, the focus that follows the segment test (200 when nothing is hit,
// the speed, reloading, the ranges), the focus parameters, the target
// luminance, the exposure and the adaptation steps, the measurement of a
// read-back image (the 8 x 8 block from texel 11, 11 through the pitch), and
// the save block at its byte offsets with a count beyond the list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/packing.hpp>

#include "app/CommandMgr.h"
#include "app/FileHelpers.h"
#include "app/VideoConfig.h"
#include "platform/os/Os.h"
#include "render/EnvironmentSettings.h"
#include "render/PostProcess.h"
#include "tests/EffectDevice.h"
#include "tests/physics/CollisionFixture.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/EngineObject.h"
#include "world/ObeCamera.h"
#include "world/ObjectApi.h"
#include "world/WorldHooks.h"

namespace post_process_test {

using math::Vec3;

namespace {

// What the game hook answers in these tests.
PostProcessGameState g_game;

// Fixture shared by the tests. SetUp copies the global chain, the hooks, the camera, the frame
// time and the environment settings, and TearDown puts them back, so a test may change any of them
// freely. The installed hooks answer from g_game and g_player, so a test steers what the game
// reports just by assigning those two.
class PostProcessTest : public CollisionTest {
  protected:
    void SetUp() override {
        CollisionTest::SetUp();
        // A copy of the whole chain object, assigned back in TearDown, so the list, flags and
        // timers one test leaves behind never reach the next.
        saved_ = g_PostProcess;
        savedHooks_ = worldhooks::Installed();
        // Starts from the installed hook set, so hooks other than these two keep their current
        // behaviour.
        worldhooks::Hooks h = savedHooks_;
        // The lambdas capture nothing and read the variables on every call, so later assignments
        // take effect without installing the hooks again.
        h.PostProcessGame = [] { return g_game; };
        h.PlayerObject = [] { return g_player; };
        worldhooks::Install(h);
        // g_game lives at namespace scope and would otherwise still hold the previous test's
        // values.
        g_game = PostProcessGameState();
        g_player = nullptr;
        savedCamera_ = g_Camera;
        savedFrameTime_ = g_Engine.m_fFrameTime;
        savedSky_ = g_EnvironmentSettings;
        // An inactive chain leaves motion blur, luminance and focus untouched (see
        // AnInactiveChainDecidesNothing), so every other test needs it switched on.
        g_PostProcess.m_bActive = 1;
    }
    void TearDown() override {
        g_PostProcess = saved_;
        worldhooks::Install(savedHooks_);
        g_Camera = savedCamera_;
        g_Engine.m_fFrameTime = savedFrameTime_;
        g_EnvironmentSettings = savedSky_;
        // SetUp does not save the camera-positioning state or the Obe camera, so they are reset to
        // their defaults here instead.
        g_EngineObject.m_bCameraPositioning = false;
        g_EngineObject.m_CameraPositioning = CameraPositioningParams();
        g_ObeCamera.m_bRunning = 0;
        // The base fixture is torn down last, after the globals it may depend on have been
        // restored.
        CollisionTest::TearDown();
    }

    // The camera at the origin looking along +z with this far distance.
    static void LookAlongZ(float farZ) {
        // The far distance also bounds the focus segment: at far 2000 a wall at 3000 is out of
        // reach.
        orientation o;
        o.SetDirection(Vec3(0, 0, 1));
        g_Camera.SetPosition(Vec3(0, 0, 0));
        g_Camera.SetOrientation(o);
        g_Camera.SetFarZ(farZ);
    }

    // Static so the captureless PlayerObject hook can read it without a fixture instance.
    static inline ObjectRecord* g_player = nullptr;
    EPostProcess saved_;
    worldhooks::Hooks savedHooks_;
    // The three options are handed to a Restore member rather than copied in SetUp; it is built
    // with the fixture, before SetUp runs.
    support::Restore<bool, bool, float> savedOptions_{OptionMV16, OptionMV21, MotionBlurOption};
    ECamera savedCamera_;
    float savedFrameTime_ = 0;
    EnvironmentSettings savedSky_;
};

// An upright quad in the plane z = 0, x and y from -100 to 100.
coltest::Subset Wall() {
    // Two triangles that share the diagonal from (-100, -100) to (100, 100) and together cover the
    // square, so a segment along +z from the origin hits it at whatever z the mesh is placed.
    return {{{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}},
            {{-100, -100, 0}, {100, 100, 0}, {-100, 100, 0}}};
}

// ---- Black and white ------------------------------------------------------------------------------

TEST_F(PostProcessTest, BlackAndWhiteHeldStaysOnUntilForcedOff) {
    // Each case turns the effect on with or without hold, then off with or without force. Only
    // "held, not forced" leaves it on, and in every case m_bBWHold ends up equal to m_bBWOn.
    struct Case {
        const char* name;
        bool hold, force;
        bool onAfter;
    } cases[] = {
        {"held, not forced: stays on", true, false, true},
        {"held, forced: off", true, true, false},
        {"not held, not forced: off", false, false, false},
        {"not held, forced: off", false, true, false},
    };
    for (const Case& c : cases) {
        g_PostProcess.TurnOnBW(c.hold);
        EXPECT_EQ(g_PostProcess.m_bBWOn, 1) << c.name;
        EXPECT_EQ(g_PostProcess.m_bBWHold, c.hold ? 1 : 0) << c.name;
        g_PostProcess.TurnOffBW(c.force);
        EXPECT_EQ(g_PostProcess.m_bBWOn, c.onAfter ? 1 : 0) << c.name;
        EXPECT_EQ(g_PostProcess.m_bBWHold, c.onAfter ? 1 : 0) << c.name;
        // Forcing it off puts the chain back in the off state, whatever the case left, before the
        // next case runs.
        g_PostProcess.TurnOffBW(true);
    }
}

// The list holds at most eight objects. Null, deleted and excess handles leave the count
// unchanged.
TEST_F(PostProcessTest, TheColourListTakesEightLiveObjectsAndIgnoresTheNinth) {
    g_PostProcess.ClearBWObjects();
    std::vector<ObjectRecord*> objects;
    for (int i = 0; i < 9; ++i)
        objects.push_back(Make(OT_MESH));
    // An object made and then deleted gives a handle whose slot is no longer in use.
    ObjectRecord* gone = Make(OT_MESH);
    g_Engine.DeleteObject(gone);
    g_PostProcess.AddObjectToBW(nullptr);
    g_PostProcess.AddObjectToBW(gone);
    EXPECT_EQ(g_PostProcess.m_dwNumBWObjects, 0u) << "null and unused handles are refused";
    for (ObjectRecord* h : objects)
        g_PostProcess.AddObjectToBW(h);
    EXPECT_EQ(g_PostProcess.m_dwNumBWObjects, 8u);
    // objects[7] is the eighth added, the last one that fits.
    EXPECT_TRUE(g_PostProcess.IsObjectInBW(objects[7]));
    EXPECT_FALSE(g_PostProcess.IsObjectInBW(objects[8])) << "the ninth is ignored";
    EXPECT_FALSE(g_PostProcess.IsObjectInBW(nullptr));
    // After the delete IsObjectInBW answers false; the count is not checked at this point.
    g_Engine.DeleteObject(objects[0]);
    EXPECT_FALSE(g_PostProcess.IsObjectInBW(objects[0])) << "a slot no longer in use";
    g_PostProcess.ClearBWObjects();
    EXPECT_FALSE(g_PostProcess.IsObjectInBW(objects[1]));
}

// ---- Motion blur ---------------------------------------------------------------------------------

struct BlurCase {
    const char* name;
    // Setting the option to 0.1 turns off every cause except the remaining motion-blur time; 0.15
    // still lets a dead player blur.
    float option; // MotionBlurOption
    float time;   // motion-blur time
    PostProcessGameState game;
    // forced sets m_bForcedMotionBlur, cameraBlur sets both camera-positioning flags, obe runs the
    // Obe camera; blur is the expected decision.
    bool forced, cameraBlur, obe;
    bool blur;
};

// Builds a game state from the seconds since the last explosion and bullet hit and the two
// end-of-play flags.
PostProcessGameState Game(float explosion, float hit, bool dead, bool failed) {
    PostProcessGameState s;
    s.fSecondsSinceExplosion = explosion;
    s.fSecondsSinceBulletHit = hit;
    s.bPlayerDead = dead;
    s.bMissionFailed = failed;
    return s;
}

class MotionBlurDecision : public PostProcessTest, public ::testing::WithParamInterface<BlurCase> {};

TEST_P(MotionBlurDecision, BlursForItsCause) {
    const BlurCase& c = GetParam();
    MotionBlurOption = c.option;
    g_PostProcess.m_fMotionBlurTime = c.time;
    g_game = c.game;
    g_PostProcess.m_bForcedMotionBlur = c.forced ? 1 : 0;
    g_EngineObject.m_bCameraPositioning = c.cameraBlur;
    g_EngineObject.m_CameraPositioning.bMotionBlur = c.cameraBlur ? 1 : 0;
    g_ObeCamera.m_bRunning = c.obe ? 1 : 0;
    // Starting from the opposite of the expected value means a PreparePostProcess that never
    // writes the flag fails the case instead of passing on a stale value.
    g_PostProcess.m_bMotionBlurThisFrame = c.blur ? 0 : 1;
    PreparePostProcess();
    EXPECT_EQ(g_PostProcess.m_bMotionBlurThisFrame, c.blur ? 1 : 0);
}

// Far enough past both events to blur for neither: explosions blur below 4 seconds and hits below
// 0.15.
const PostProcessGameState kCalm = Game(5.0f, 1.0f, false, false);

// The edges come in pairs, for example an explosion 3.99 s ago blurs and 4.0 s does not. With the
// option at 0.1 even every cause at once gives no blur, while 0.3 s of blur time left still blurs.
INSTANTIATE_TEST_SUITE_P(
    Causes, MotionBlurDecision,
    ::testing::Values(
        BlurCase{"Calm", 1.0f, 0.0f, kCalm, false, false, false, false},
        BlurCase{"TimeLeft", 1.0f, 0.2f, kCalm, false, false, false, true},
        BlurCase{"ExplosionJustUnderFour", 1.0f, 0, Game(3.99f, 1, false, false), false, false, false, true},
        BlurCase{"ExplosionAtFour", 1.0f, 0, Game(4.0f, 1, false, false), false, false, false, false},
        BlurCase{"HitJustNow", 1.0f, 0, Game(5, 0.1f, false, false), false, false, false, true},
        BlurCase{"HitAtFifteenHundredths", 1.0f, 0, Game(5, 0.15f, false, false), false, false, false, false},
        BlurCase{"Forced", 1.0f, 0, kCalm, true, false, false, true},
        BlurCase{"PlayerDead", 1.0f, 0, Game(5, 1, true, false), false, false, false, true},
        BlurCase{"MissionFailed", 1.0f, 0, Game(5, 1, false, true), false, false, false, true},
        BlurCase{"BlurringCameraPositioning", 1.0f, 0, kCalm, false, true, false, true},
        BlurCase{"ObeCamera", 1.0f, 0, kCalm, false, false, true, true},
        BlurCase{"OptionAtFifteenHundredths", 0.15f, 0, Game(5, 1, true, false), false, false, false, true},
        BlurCase{"OptionLowDeadPlayerNoTime", 0.1f, 0, Game(5, 1, true, false), false, false, false, false},
        BlurCase{"OptionLowDeadPlayerTimeLeft", 0.1f, 0.3f, Game(5, 1, true, false), false, false, false,
                 true},
        BlurCase{"OptionLowEveryCause", 0.1f, 0, Game(0, 0, true, true), true, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostProcessTest, AnInactiveChainDecidesNothing) {
    // Every input below would change something on an active chain: blur time left, HDR on in this
    // world and a focus far from 200.
    g_PostProcess.m_bActive = 0;
    g_PostProcess.m_fMotionBlurTime = 1.0f;
    g_PostProcess.m_bMotionBlurThisFrame = 0;
    g_PostProcess.m_fTargetLuminance = 0.35f;
    OptionMV21 = true;
    g_PostProcess.m_bHDRThisWorld = 1;
    PreparePostProcess();
    EXPECT_EQ(g_PostProcess.m_bMotionBlurThisFrame, 0);
    EXPECT_FLOAT_EQ(g_PostProcess.m_fTargetLuminance, 0.35f);
    g_PostProcess.m_fFocus = 123.0f;
    g_PostProcess.UpdateFocus();
    EXPECT_FLOAT_EQ(g_PostProcess.m_fFocus, 123.0f);
}

// ---- Target luminance ------------------------------------------------------------------------------

TEST_F(PostProcessTest, TheTargetLuminanceIsWrittenOnlyWhileHDRRuns) {
    // The target is written only when both the option and the world allow HDR. It is 0.16 in the
    // intro's first scene and 0.2 otherwise. When it is not written it keeps the 0.35 set before
    // the call.
    struct Case {
        const char* name;
        bool option, world, intro;
        int scene;
        float want;
    } cases[] = {
        {"HDR runs", true, true, false, 0, 0.2f},
        {"the intro's first scene", true, true, true, 1, 0.16f},
        {"the intro's second scene", true, true, true, 2, 0.2f},
        {"scene 1 outside the intro", true, true, false, 1, 0.2f},
        {"HDR not in this world: the console's value stays", true, false, false, 0, 0.35f},
        {"HDR option off: the console's value stays", false, true, true, 1, 0.35f},
    };
    for (const Case& c : cases) {
        // Reset before each case, so an unwritten target shows up as 0.35 rather than the previous
        // case's value.
        g_PostProcess.m_fTargetLuminance = 0.35f;
        OptionMV21 = c.option;
        g_PostProcess.m_bHDRThisWorld = c.world ? 1 : 0;
        g_game.bIntroRunning = c.intro;
        g_game.iIntroScene = c.scene;
        PreparePostProcess();
        EXPECT_FLOAT_EQ(g_PostProcess.m_fTargetLuminance, c.want) << c.name;
    }
}

// ---- Focus -----------------------------------------------------------------------------------------

TEST_F(PostProcessTest, WithNothingHitTheFocusReaches200WithinAFrame) {
    // No mesh exists, so the segment hits nothing and the target falls back to 200.
    LookAlongZ(10240.0f);
    g_Engine.m_fFrameTime = 1.0f / 30.0f;
    // The rate is at least 10000 a second, about 333 in a 1/30 s frame, so every start up to 500
    // (300 away from 200) lands on 200 in a single call. The range stays at its normal 8000.
    for (float from : {0.0f, 150.0f, 400.0f, 500.0f}) {
        g_PostProcess.m_fFocus = from;
        g_PostProcess.UpdateFocus();
        EXPECT_FLOAT_EQ(g_PostProcess.m_fTargetFocus, 200.0f) << from;
        EXPECT_FLOAT_EQ(g_PostProcess.m_fFocus, 200.0f) << "from " << from;
        EXPECT_FLOAT_EQ(g_PostProcess.m_fFocusRange, 8000.0f);
    }
}

TEST_F(PostProcessTest, TheFocusMovesTowardTheHitAtTheLargerOfFarAnd10000PerSecond) {
    // The wall placed at z = 3000 crosses the camera's +z segment at distance 3000.
    Write("models\\wall.x", {Wall()});
    ASSERT_NE(MakeMesh("models\\wall.x", {0, 0, 3000}, 1), nullptr);
    struct Case {
        const char* name;
        float farZ, from, frame;
        // The rate is the larger of far and 10000 per second. Far 5000 gives 10000, so 0.1 s moves
        // 1000 and 1000 becomes 2000. Far 20000 gives 2000 per 0.1 s, and 0.05 s moves 4500 to
        // 3500. Steps that would pass 3000 (2900 + 2000, or 3100 - 1000) stop at it.
        float want;
    } cases[] = {
        {"far below 10000: 10000 a second", 5000.0f, 1000.0f, 0.1f, 2000.0f},
        {"far above 10000: far a second", 20000.0f, 0.0f, 0.1f, 2000.0f},
        {"shrinking toward the hit", 20000.0f, 4500.0f, 0.05f, 3500.0f},
        {"stops at the hit", 20000.0f, 2900.0f, 0.1f, 3000.0f},
        {"stops at the hit from beyond", 5000.0f, 3100.0f, 0.1f, 3000.0f},
    };
    for (const Case& c : cases) {
        LookAlongZ(c.farZ);
        g_Engine.m_fFrameTime = c.frame;
        g_PostProcess.m_fFocus = c.from;
        g_PostProcess.UpdateFocus();
        EXPECT_NEAR(g_PostProcess.m_fTargetFocus, 3000.0f, 0.01f) << c.name;
        EXPECT_NEAR(g_PostProcess.m_fFocus, c.want, 0.01f) << c.name;
    }
    // The segment reaches only as far as the camera sees.
    LookAlongZ(2000.0f);
    // Far 2000 ends the segment before the wall at 3000, so nothing is hit.
    g_PostProcess.UpdateFocus();
    EXPECT_FLOAT_EQ(g_PostProcess.m_fTargetFocus, 200.0f);
}

TEST_F(PostProcessTest, ThePlayersOwnObjectIsNotFocusedOn) {
    Write("models\\wall.x", {Wall()});
    // Two walls on the same line of sight: the near one at 500 is made the player's object and is
    // skipped, so the first hit is the far one.
    ObjectRecord* near = MakeMesh("models\\wall.x", {0, 0, 500}, 1);
    ObjectRecord* far = MakeMesh("models\\wall.x", {0, 0, 3000}, 1);
    g_player = near;
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    LookAlongZ(10240.0f);
    g_PostProcess.UpdateFocus();
    EXPECT_NEAR(g_PostProcess.m_fTargetFocus, 3000.0f, 0.01f);
    // Once it is not the player's any more it is focused on; hidden objects
    // (flags 0x2000) are passed over.
    g_player = nullptr;
    // The far wall now carries the 0x2000 flag. With the player cleared, the near wall at 500 is
    // the first hit either way.
    SetObjectFlags(far, 0x2001, 0xFFFFFFFF);
    g_PostProcess.UpdateFocus();
    EXPECT_NEAR(g_PostProcess.m_fTargetFocus, 500.0f, 0.01f);
    // With the near wall the player's again and the far one hidden, the segment hits nothing and
    // the target returns to 200.
    g_player = near;
    g_PostProcess.UpdateFocus();
    EXPECT_FLOAT_EQ(g_PostProcess.m_fTargetFocus, 200.0f);
}

TEST_F(PostProcessTest, TheFocusRangeFollowsTheIntroAndTheAimAndReloadingHoldsItClose) {
    LookAlongZ(10240.0f);
    struct Case {
        const char* name;
        bool intro;
        float aim;
        bool reloading;
        float range, focus;
    } cases[] = {
        {"normally", false, 0.0f, false, 8000.0f, 200.0f},
        {"aim at 0.1", false, 0.1f, false, 8000.0f, 200.0f},
        {"aiming", false, 0.5f, false, 2000.0f, 200.0f},
        {"in the intro", true, 0.0f, false, 18000.0f, 200.0f},
        {"aiming in the intro", true, 0.5f, false, 18000.0f, 200.0f},
        {"reloading", false, 0.5f, true, 4000.0f, 16.0f},
    };
    for (const Case& c : cases) {
        g_game.bIntroRunning = c.intro;
        g_game.fAimProgress = c.aim;
        g_game.bReloading = c.reloading;
        // A one-second frame moves the focus at least 10000, more than the 684 from 700 to 16, so
        // focus and target end up equal in each case.
        g_Engine.m_fFrameTime = 1.0f;
        g_PostProcess.m_fFocus = 700.0f;
        g_PostProcess.UpdateFocus();
        EXPECT_FLOAT_EQ(g_PostProcess.m_fFocusRange, c.range) << c.name;
        EXPECT_FLOAT_EQ(g_PostProcess.m_fFocus, c.focus) << c.name;
        EXPECT_FLOAT_EQ(g_PostProcess.m_fTargetFocus, c.focus) << c.name;
    }
}

// SetFocusParams writes 1 / range and the focus into the effect's named parameters. A range of 0
// is replaced by 1, both in the effect and in the chain itself.
TEST_F(PostProcessTest, FocusParamsGiveTheInverseRangeAndARangeOfZeroCountsAsOne) {
    EffectDevice d;
    ASSERT_NE(d.dev, nullptr);
    // Both parameters start at -1 in the effect, so a value never written would show up as -1.
    effect::Effect* e = d.Make(R"(
parameter float g_FocalRange = -1.0;
parameter float g_FocalDist = -1.0;
input float3 aPos : POSITION;
glsl vertex vs { void main() { gl_Position = vec4(aPos, 1.0); } }
glsl fragment fs { void main() { FragColor = vec4(g_FocalRange, g_FocalDist, 0.0, 1.0); } }
technique T { pass { vertex vs; fragment fs; } }
)");
    ASSERT_NE(e, nullptr);
    // Reads a float parameter back from the effect by its name.
    auto value = [e](const char* name) {
        float v = 0;
        e->GetFloat(e->GetParameterByName(effect::Handle(), name), &v);
        return v;
    };
    g_PostProcess.m_fFocus = 640.0f;
    g_PostProcess.m_fFocusRange = 8000.0f;
    g_PostProcess.SetFocusParams(e);
    EXPECT_FLOAT_EQ(value("g_FocalRange"), 1.0f / 8000.0f);
    EXPECT_FLOAT_EQ(value("g_FocalDist"), 640.0f);
    g_PostProcess.m_fFocusRange = 0.0f;
    g_PostProcess.SetFocusParams(e);
    EXPECT_FLOAT_EQ(value("g_FocalRange"), 1.0f);
    EXPECT_FLOAT_EQ(g_PostProcess.m_fFocusRange, 1.0f) << "the range is stored as 1.0";
    // An inactive chain and a null effect set nothing.
    g_PostProcess.m_bActive = 0;
    g_PostProcess.m_fFocus = 5.0f;
    g_PostProcess.SetFocusParams(e);
    g_PostProcess.SetFocusParams(nullptr);
    EXPECT_FLOAT_EQ(value("g_FocalDist"), 640.0f);
    // Releases the effect built by d.Make.
    e->Release();
}

// ---- Adaptation and exposure ---------------------------------------------------------------------

TEST_F(PostProcessTest, TheAdaptedLuminanceStepsTowardTheMeasuredOneAndStops) {
    // From 0.1 to 0.5 in steps of 0.02: frame 1 gives 0.12 and frame 19 gives 0.48. Frame 20 lands
    // on 0.5, and frames 21 to 25 leave it there.
    g_PostProcess.m_fMeasuredLuminance = 0.5f;
    g_PostProcess.m_fAdaptedLuminance = 0.1f;
    g_PostProcess.m_bEyeSet = 1;
    for (int frame = 1; frame <= 25; ++frame) {
        g_PostProcess.AdaptLuminance(0.5f, false);
        const float want = frame >= 20 ? 0.5f : 0.1f + 0.02f * float(frame);
        EXPECT_NEAR(g_PostProcess.m_fAdaptedLuminance, want, 1e-5f) << "frame " << frame;
    }
    // Exact equality: the last step lands on the measured value itself, so no rounding from twenty
    // additions remains.
    EXPECT_EQ(g_PostProcess.m_fAdaptedLuminance, 0.5f) << "exactly the measured value";
    // Downward, half as fast in the intro, landing on the measured value.
    g_PostProcess.m_fMeasuredLuminance = 0.45f;
    // A time of 1.0 in the intro gives the same 0.02 step as 0.5 outside it, so 0.5 becomes 0.48.
    g_PostProcess.AdaptLuminance(1.0f, true);
    EXPECT_NEAR(g_PostProcess.m_fAdaptedLuminance, 0.48f, 1e-6f);
    g_PostProcess.AdaptLuminance(1.0f, true);
    // 0.48 becomes 0.46; the next step of 0.02 would pass 0.45, so it stops on it.
    g_PostProcess.AdaptLuminance(1.0f, true);
    EXPECT_EQ(g_PostProcess.m_fAdaptedLuminance, 0.45f);
    // Less than one step away: there after one frame.
    g_PostProcess.m_fMeasuredLuminance = 0.4501f;
    g_PostProcess.AdaptLuminance(0.5f, false);
    EXPECT_EQ(g_PostProcess.m_fAdaptedLuminance, 0.4501f);
}

// Iloraz divides the target by the adapted luminance, so 0.2 / 0.1 gives 2 and 0.2 / 0.8 gives
// 0.25. If either is 0 the result is 1.
TEST_F(PostProcessTest, TheExposureIsTargetOverAdaptedAndOneWithoutEither) {
    struct Case {
        float target, adapted, want;
    } cases[] = {
        {0.2f, 0.1f, 2.0f}, {0.2f, 0.8f, 0.25f}, {0.0f, 0.5f, 1.0f}, {0.2f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        g_PostProcess.m_fTargetLuminance = c.target;
        g_PostProcess.m_fAdaptedLuminance = c.adapted;
        EXPECT_FLOAT_EQ(g_PostProcess.Iloraz(), c.want) << c.target << " / " << c.adapted;
    }
}

// ---- Measurement -----------------------------------------------------------------------------------

// A 32 x 32 half-float image with rows `pitch` bytes apart: `outside`
// everywhere (the row padding too), `inside` on the 8 x 8 block from
// texel (11, 11).
std::vector<uint8_t> Image(uint32_t pitch, const float outside[3], const float inside[3]) {
    // Each texel is four half floats, 8 bytes, so a row holds pitch / 8 texels. A pitch of 256 is
    // exactly 32 texels; 296 adds five padding texels in the outside colour.
    std::vector<uint8_t> image(size_t(pitch) * 32);
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < pitch / 8; ++x) {
            // Texels 11 to 18 in both directions, the 8 x 8 block.
            const bool in = x >= 11 && x < 19 && y >= 11 && y < 19;
            const float* c = in ? inside : outside;
            // Alpha is always 1.0; only the colour channels differ between block and surroundings.
            const uint16_t texel[4] = {glm::packHalf1x16(c[0]), glm::packHalf1x16(c[1]),
                                       glm::packHalf1x16(c[2]), glm::packHalf1x16(1.0f)};
            std::memcpy(&image[size_t(y) * pitch + size_t(x) * 8], texel, sizeof texel);
        }
    }
    return image;
}

TEST_F(PostProcessTest, TheMeasurementReadsTheBlockFromTexel11ThroughTheLocksPitch) {
    g_EnvironmentSettings.SetSkyLightColor(0x00C8B4A0u); // 200, 180, 160
    const float bright[3] = {9.0f, 7.0f, 5.0f};
    struct Case {
        const char* name;
        float inside[3];
        float luminance;
        // The colour is the block's colour scaled to unit length, so grey 0.5 gives 1 / sqrt(3) ≈
        // 0.577 in each channel. The measured value moves 60 % of the way to the sky colour: x =
        // 0.577 + (200 - 0.577) * 0.6 ≈ 120.23.
        Vec3 colour; // before the mix toward the sky
    } cases[] = {
        {"a grey block", {0.5f, 0.5f, 0.5f}, 0.5f, Vec3(1, 1, 1) / std::sqrt(3.0f)},
        {"a coloured block",
         {0.5f, 1.5f, 0.25f},
         0.2126f * 0.5f + 0.7152f * 1.5f + 0.0722f * 0.25f,
         Vec3(0.5f, 1.5f, 0.25f) / std::sqrt(0.25f + 2.25f + 0.0625f)},
        {"a black block: the colour stays 0", {0, 0, 0}, 0.0f, Vec3(0, 0, 0)},
    };
    // Rows of exactly 32 texels, and rows padded with the bright colour:
    // a reader that ignores the pitch would meet it.
    for (uint32_t pitch : {256u, 256u + 40u}) {
        for (const Case& c : cases) {
            const std::vector<uint8_t> image = Image(pitch, bright, c.inside);
            // The pitch is passed with the data; with 296 the block's rows begin 296 bytes apart,
            // not 256.
            g_PostProcess.MeasureImage(image.data(), int32_t(pitch));
            EXPECT_NEAR(g_PostProcess.m_fMeasuredLuminance, c.luminance, 1e-5f)
                << c.name << ", pitch " << pitch;
            const math::Vec4 s = g_PostProcess.m_vSceneColor;
            EXPECT_NEAR(s.x, c.colour.x + (200.0f - c.colour.x) * 0.6f, 1e-4f) << c.name;
            EXPECT_NEAR(s.y, c.colour.y + (180.0f - c.colour.y) * 0.6f, 1e-4f) << c.name;
            EXPECT_NEAR(s.z, c.colour.z + (160.0f - c.colour.z) * 0.6f, 1e-4f) << c.name;
            // The fourth component is left at 0 in every case.
            EXPECT_EQ(s.w, 0.0f);
        }
    }
    // The texels around the block are not read.
    const float black[3] = {0, 0, 0};
    // The bright texels around a black block would give a non-zero luminance if any of them were
    // read.
    g_PostProcess.MeasureImage(Image(256, bright, black).data(), 256);
    EXPECT_EQ(g_PostProcess.m_fMeasuredLuminance, 0.0f);
}

TEST(PostProcessLuminance, ATexelsLuminanceTakesTheBT709Weights) {
    // 0x3C00 is 1.0 as a half float. Alpha is 1.0 for red and 0 for the others, and none of the
    // results change with it.
    const uint16_t red[4] = {0x3C00, 0, 0, 0x3C00}, green[4] = {0, 0x3C00, 0, 0}, blue[4] = {0, 0, 0x3C00, 0};
    EXPECT_FLOAT_EQ(EPostProcess::PixelLuminance(red), 0.2126f);
    EXPECT_FLOAT_EQ(EPostProcess::PixelLuminance(green), 0.7152f);
    EXPECT_FLOAT_EQ(EPostProcess::PixelLuminance(blue), 0.0722f);
    const uint16_t bright[4] = {0x4400, 0x4400, 0x4400, 0}; // 4.0 each
    // The three weights add up to 1, so a grey texel's luminance is its channel value.
    EXPECT_FLOAT_EQ(EPostProcess::PixelLuminance(bright), 4.0f);
}

// ---- The save block --------------------------------------------------------------------------------

std::vector<uint8_t> FileBytes(std::FILE* f) {
    // The size is taken from the current position, so this must run right after writing, with the
    // position at the end of the file; it then rewinds and reads everything back.
    std::vector<uint8_t> bytes(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    return bytes;
}
template <typename T> T At(const std::vector<uint8_t>& b, size_t offset) {
    T v{};
    // memcpy reads at any offset regardless of alignment, in the host's byte order.
    std::memcpy(&v, &b[offset], sizeof v);
    return v;
}

// The block holds five flag bytes (forced blur, hold, on, monochromatic, blur this frame), the
// count at 5 and floats at 9, 13, 17 and 21. Then come 12-byte references from 25 on, so two
// objects make 25 + 2 * 12 = 49 bytes.
TEST_F(PostProcessTest, TheSaveBlockLiesAtItsByteOffsetsAndComesBack) {
    ObjectRecord* a = Make(OT_MESH);
    ObjectRecord* b = Make(OT_MESH);
    EPostProcess& pp = g_PostProcess;
    pp.m_bForcedMotionBlur = 1;
    pp.m_bBWHold = 0;
    pp.m_bBWOn = 1;
    pp.m_bMonochromatic = 1;
    pp.m_bMotionBlurThisFrame = 0;
    pp.ClearBWObjects();
    pp.AddObjectToBW(a);
    pp.AddObjectToBW(b);
    pp.m_fRedTintTime = 0.75f;
    pp.m_fMotionBlurTime = 0.5f;
    pp.SetAODepth(48.0f);
    // SetAOIntensity(0.5) leads to 500.0 at offset 21 and in m_fAOIntensity after Load.
    pp.SetAOIntensity(0.5f);

    // The File owns the temporary stream, and Close ends it before the null-stream checks.
    os::File fOwner(std::tmpfile());
    std::FILE* f = fOwner.get();
    // Reset so the counter afterwards holds exactly what Save wrote.
    g_BytesWritten = 0;
    pp.Save(f);
    EXPECT_EQ(g_BytesWritten, EPostProcess::SaveBlockBytes(2));
    const std::vector<uint8_t> bytes = FileBytes(f);
    ASSERT_EQ(bytes.size(), 49u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5), (std::vector<uint8_t>{1, 0, 1, 1, 0}));
    EXPECT_EQ(At<uint32_t>(bytes, 5), 2u);
    EXPECT_EQ(At<float>(bytes, 9), 0.75f);
    EXPECT_EQ(At<float>(bytes, 13), 0.5f);
    EXPECT_EQ(At<float>(bytes, 17), 48.0f);
    EXPECT_EQ(At<float>(bytes, 21), 500.0f);
    // Each reference is the 12 bytes of the object's Pesel field.
    EXPECT_EQ(std::memcmp(&bytes[25], &a->Pesel, 12), 0);
    EXPECT_EQ(std::memcmp(&bytes[37], &b->Pesel, 12), 0);

    // Every saved field is set to a different value, so Load must write each one for the checks
    // below to pass.
    pp.m_bForcedMotionBlur = pp.m_bBWOn = pp.m_bMonochromatic = 0;
    pp.m_bBWHold = pp.m_bMotionBlurThisFrame = 1;
    pp.ClearBWObjects();
    pp.m_fRedTintTime = pp.m_fMotionBlurTime = pp.m_fAODepth = pp.m_fAOIntensity = 0;
    std::rewind(f);
    g_BytesRead = 0;
    pp.Load(f);
    EXPECT_EQ(g_BytesRead, 49u);
    EXPECT_EQ(pp.m_bForcedMotionBlur, 1);
    EXPECT_EQ(pp.m_bBWHold, 0);
    EXPECT_EQ(pp.m_bBWOn, 1);
    EXPECT_EQ(pp.m_bMonochromatic, 1);
    EXPECT_EQ(pp.m_bMotionBlurThisFrame, 0);
    EXPECT_EQ(pp.m_dwNumBWObjects, 2u);
    EXPECT_TRUE(pp.IsObjectInBW(a));
    EXPECT_TRUE(pp.IsObjectInBW(b));
    EXPECT_EQ(pp.m_fRedTintTime, 0.75f);
    EXPECT_EQ(pp.m_fMotionBlurTime, 0.5f);
    EXPECT_EQ(pp.m_fAODepth, 48.0f);
    EXPECT_EQ(pp.m_fAOIntensity, 500.0f);
    fOwner.Close();

    // A null stream does nothing.
    pp.Save(nullptr);
    pp.Load(nullptr);
    EXPECT_EQ(pp.m_dwNumBWObjects, 2u);
}

// A count of 9 keeps the first eight objects, yet all nine references are consumed, so the bytes
// read equal SaveBlockBytes(9) and the following word is read from where it was written.
TEST_F(PostProcessTest, ACountOfNineKeepsEightAndTheNextBlockStillReads) {
    std::vector<ObjectRecord*> objects;
    for (int i = 0; i < 9; ++i)
        objects.push_back(Make(OT_MESH));
    // A block written by hand: flags, count 9, the four floats, nine
    // references; then the next block's first word.
    os::File fOwner(std::tmpfile());
    std::FILE* f = fOwner.get();
    for (int i = 0; i < 5; ++i)
        FileWriteBool(f, false);
    FileWrite32(f, uint32_t(9));
    // The fourth float becomes m_fAOIntensity, the same order as offsets 9 to 21 in a saved block.
    for (float v : {0.1f, 0.2f, 0.3f, 0.4f})
        FileWrite32(f, v);
    for (ObjectRecord* h : objects)
        FileWritePesel(f, h);
    FileWrite32(f, uint32_t(0xC0FFEE));
    std::rewind(f);
    g_BytesRead = 0;
    g_PostProcess.Load(f);
    EXPECT_EQ(g_BytesRead, EPostProcess::SaveBlockBytes(9));
    EXPECT_EQ(g_PostProcess.m_dwNumBWObjects, 8u);
    // The kept handles are the first eight in file order.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(g_PostProcess.m_hBWObjects[i], objects[size_t(i)]) << i;
    EXPECT_FALSE(g_PostProcess.IsObjectInBW(objects[8]));
    EXPECT_FLOAT_EQ(g_PostProcess.m_fAOIntensity, 0.4f);
    uint32_t next = 0;
    FileRead32(f, &next);
    EXPECT_EQ(next, 0xC0FFEEu) << "the next block starts where it was written";
    // A count far beyond the file stops at its end.
    std::rewind(f);
    for (int i = 0; i < 5; ++i)
        FileWriteBool(f, false);
    FileWrite32(f, uint32_t(0xFFFFFFFF));
    std::rewind(f);
    g_PostProcess.Load(f);
    // The count stays 8 and the stream ends at end-of-file.
    EXPECT_EQ(g_PostProcess.m_dwNumBWObjects, 8u);
    EXPECT_TRUE(std::feof(f));
    fOwner.Close();
}

} // namespace

} // namespace post_process_test
