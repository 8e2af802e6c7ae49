// The player on a ladder on the movement course: the arena's ladder against
// its ledge block (192 high), the ladder facing -z into the block's north
// face, its origin on the face 120 up: top 240, bottom 64 over the floor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "actors/player/Player.h"
#include "app/Options.h"
#include "game/save/SaveMgr.h"
#include "game/ui/Panel.h"
#include "tests/actors/PlayerCourse.h"
#include "world/Camera.h"
#include "world/ObjectApi.h"

namespace {

// kX is the x shared by the block, the ladder and the player's start. kFace is the z of the
// block's north face, where the ladder's origin sits.
constexpr float kX = 800.0f, kFace = -272.0f;

// Builds on PlayerSounds so that the step and slide checks can read the sounds played, through
// ClearSounds and Sounds.
class PlayerLadder : public PlayerSounds {
  protected:
    void SetUp() override {
        PlayerSounds::SetUp();
        // The block's centre lies 128 behind the face, at z = -400, so its north face is at kFace.
        block_ = MakeMesh("models\\arena_ledge_block.x", {kX, 0, kFace - 128.0f}, 13);
        ladder_ = MakeLadder(120.0f);
        ASSERT_TRUE(block_ && ladder_);
        // He starts 100 in front of the face, at z = -172. Attaching then has him approach 68
        // along z to the grip at z = -240.
        Put(kX, 0, kFace + 100.0f);
        // Clears the sounds made while building the course, so that the step counts start from
        // zero.
        ClearSounds();
        // g_Player is one global shared by every test, so the ladder state a test leaves behind is
        // reset here before each test.
        g_Player.m_bOnLadder = false;
        g_Player.m_fLadderStepTimer = 0;
        // A test before may leave a letterbox up, which refuses the ladder.
        g_Panel.m_bSoftLetterbox = false;
        WideScreen = false;
    }
    void TearDown() override {
        // Detaches him before the base teardown, so that the next test does not begin on this
        // ladder or keep its handle.
        g_Player.m_bOnLadder = false;
        g_Player.m_hLadder = nullptr;
        PlayerSounds::TearDown();
    }
    // The ladder on the face, turned to face -z, its middle at y; as in the
    // arena, nothing to collide with.
    static ObjectRecord* MakeLadder(float y) {
        ObjectRecord* h = MakeMesh("models\\arena_ladder.x", {kX, y, kFace}, 1);
        if (!h) return nullptr;
        orientation o;
        // A yaw of pi turns the ladder round. With its middle at 120, the ladder's top is 120 +
        // 120 = 240, as the attach test expects.
        o.InitYawPitchRoll(float(M_PI), 0.0f, 0.0f);
        SetObjectOrientation(h, o);
        return h;
    }
    // On the ladder, holding it at the grip height.
    void Hold() {
        // Attaching puts him in state -1, the approach. Each step moves him toward the grip until
        // the state becomes 0.
        g_Player.AttachToLadder(ladder_);
        ASSERT_TRUE(g_Player.m_bOnLadder);
        // The 100-frame cap keeps a stuck approach from looping forever. The assert below then
        // fails the test instead.
        for (int i = 0; i < 100 && g_Player.m_iLadderState != 0; ++i)
            Step();
        ASSERT_EQ(g_Player.m_iLadderState, 0);
    }
    // The grip is 32 in front of the face: -272 + 32 = -240.
    static float GripZ() { return kFace + 32.0f; }

    ObjectRecord* block_ = nullptr;
    ObjectRecord* ladder_ = nullptr;
};

TEST_F(PlayerLadder, AttachesOnlyToAMeshWithAModelWhenNotOnOneAndNoLetterboxShows) {
    // Neither a null handle nor a light, which has no mesh model, is taken as a ladder.
    ObjectRecord* light = g_Engine.CreateObject(OT_LIGHT, "", 0, 0);
    g_Player.AttachToLadder(nullptr);
    g_Player.AttachToLadder(light);
    EXPECT_FALSE(g_Player.m_bOnLadder);
    g_Panel.m_bSoftLetterbox = true;
    g_Player.AttachToLadder(ladder_);
    // The letterbox is cleared again straight after the refused attach, so that the next attach
    // can succeed.
    g_Panel.m_bSoftLetterbox = false;
    EXPECT_FALSE(g_Player.m_bOnLadder) << "under the letterbox";
    g_Player.AttachToLadder(ladder_);
    EXPECT_TRUE(g_Player.m_bOnLadder);
    EXPECT_EQ(g_Player.m_iLadderState, -1);
    EXPECT_NEAR(g_Player.m_vLadderPosition.z, GripZ(), 1e-3f) << "32 in front of it";
    EXPECT_FLOAT_EQ(g_Player.m_fLadderTop, 240.0f);
    // A second ladder higher up: attaching to it while already on a ladder must leave m_hLadder
    // unchanged.
    ObjectRecord* other = MakeLadder(400.0f);
    g_Player.AttachToLadder(other);
    EXPECT_EQ(g_Player.m_hLadder, ladder_) << "already on one";
    g_Engine.DeleteObject(light);
}

struct BottomCase {
    const char* name;
    float middle; // the ladder's middle height
    float bottom;
};

class PlayerLadderBottom : public PlayerLadder, public ::testing::WithParamInterface<BottomCase> {};

// The probe reaches 64 below the ladder's foot: a floor within it gives its
// height + 64, else the foot is the bottom.
TEST_P(PlayerLadderBottom, IsTheFloorHitPlus64ElseTheFoot) {
    const BottomCase& c = GetParam();
    // Each case replaces the fixture's ladder, so the fixture's ladder_ handle points at the new
    // one for teardown.
    g_Engine.DeleteObject(ladder_);
    ladder_ = MakeLadder(c.middle);
    g_Player.AttachToLadder(ladder_);
    EXPECT_FLOAT_EQ(g_Player.m_fLadderBottom, c.bottom);
    EXPECT_FLOAT_EQ(g_Player.m_fLadderTop, c.middle + 120.0f);
}

// Middle 120 puts the foot at 0, and the floor at 0 gives 0 + 64. Middle 180 puts the foot at 60,
// and the probe reaches -4, so the floor still gives 64. Middle 220 puts the foot at 100, and the
// probe ends at 36, above the floor, so the foot at 100 is the bottom.
INSTANTIATE_TEST_SUITE_P(Player, PlayerLadderBottom,
                         ::testing::Values(BottomCase{"OnTheFloor", 120.0f, 64.0f},
                                           BottomCase{"Foot60Up", 180.0f, 64.0f},
                                           BottomCase{"Foot100Up", 220.0f, 100.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerLadder, HeApproachesAt128AndIsHeldWithin8) {
    const math::Vec3 start = g_Player.m_vPosition;
    g_Player.AttachToLadder(ladder_);
    // The grip height is read right after attaching, because it is the height the approach ends
    // at.
    const float grip = g_Player.m_fGripHeight;
    const math::Vec3 target(kX, grip, GripZ());
    Step();
    // After one frame he has moved exactly one frame's worth of the approach speed of 128 a
    // second.
    EXPECT_NEAR(math::Vec3Length(g_Player.m_vPosition - start), 128.0f * kFrame, 1e-3f);
    Hold();
    EXPECT_NEAR(math::Vec3Length(g_Player.m_vPosition - target), 0.0f, 1e-3f);
    // The view turns to the ladder.
    Run(2.0f);
    // Facing the ladder means looking along -z, into the face.
    EXPECT_LT(g_Camera.Orientation().forward.z, -0.99f);
}

TEST_F(PlayerLadder, ClimbingPastTheTopStepsOntoTheLedgeWithStepsEvery08s) {
    Hold();
    const float from = g_Player.m_vPosition.y;
    Press(CMD_FORWARD);
    Run(1.0f);
    EXPECT_NEAR(g_Player.m_vPosition.y - from, 64.0f, 1.5f) << "64 a second";
    const auto steps = Sounds();
    ASSERT_EQ(steps.size(), 1u) << "one step in the first second";
    // rfind(prefix, 0) == 0 is a starts-with check, so any suffix after the foot's name passes.
    EXPECT_EQ(steps[0].name.rfind("sounds\\hero\\drabinaR", 0), 0u) << steps[0].name;
    Run(0.8f);
    ASSERT_EQ(Sounds().size(), 2u);
    EXPECT_EQ(Sounds()[1].name.rfind("sounds\\hero\\drabinaL", 0), 0u) << "the other foot";
    // Climbs on until the state becomes 1, leaving the ladder at the top. This runs at most 200
    // frames at 64 a second.
    for (int i = 0; i < 200 && g_Player.m_iLadderState == 0; ++i)
        Step();
    ASSERT_EQ(g_Player.m_iLadderState, 1) << "leaving at the top";
    // GripZ - 48 = -288 lies 16 behind the face, over the block's top.
    EXPECT_NEAR(g_Player.m_vJumpOffTarget.z, GripZ() - 48.0f, 1e-3f) << "48 forward";
    // The top is 240, so the target height is 240 + 16.
    EXPECT_FLOAT_EQ(g_Player.m_vJumpOffTarget.y, 256.0f) << "16 over the top";
    ReleaseKeys();
    for (int i = 0; i < 100 && g_Player.m_bOnLadder; ++i)
        Step();
    EXPECT_FALSE(g_Player.m_bOnLadder);
    Run(1.0f);
    // 192 is the ledge block's height, so his feet rest on its top.
    EXPECT_NEAR(PlayerFeet(), 192.0f, 4.0f) << "on the ledge";
}

TEST_F(PlayerLadder, SlidingToTheBottomLoopsItsSoundThenStopsItAndSteps32Back) {
    // Starting at 200 puts him high on the ladder, leaving room for the slide to run before
    // reaching the bottom.
    g_Player.m_vPosition.y = 200.0f;
    Hold();
    Press(CMD_BACK);
    Step();
    ASSERT_NE(g_Player.m_pLadderSlide, nullptr);
    EXPECT_STREQ(g_Player.m_pLadderSlide->szName, "sounds\\hero\\drabina_zjazd.wav");
    EXPECT_TRUE(g_Player.m_pLadderSlide->bLoop);
    // The slide moves him down 256 a second, four times the climbing speed.
    EXPECT_NEAR(g_Player.m_vPosition.y, 200.0f - 256.0f * kFrame, 1e-3f);
    for (int i = 0; i < 100 && g_Player.m_iLadderState == 0; ++i)
        Step();
    EXPECT_EQ(g_Player.m_pLadderSlide, nullptr) << "stopped at the bottom";
    EXPECT_EQ(g_Player.m_iLadderState, 1);
    // This ladder's bottom is 64, since its foot is on the floor. The target is 1 above it: 65.
    EXPECT_FLOAT_EQ(g_Player.m_vJumpOffTarget.y, 65.0f);
    // Leaving at the bottom steps back away from the face: -240 + 32 = -208.
    EXPECT_NEAR(g_Player.m_vJumpOffTarget.z, GripZ() + 32.0f, 1e-3f) << "32 back";
}

TEST_F(PlayerLadder, ReleasingBackStopsTheSlideAndJumpLeaves) {
    g_Player.m_vPosition.y = 200.0f;
    Hold();
    Press(CMD_BACK);
    Step();
    ASSERT_NE(g_Player.m_pLadderSlide, nullptr);
    ReleaseKeys();
    // Letting go of the back key stops the looping slide sound within one frame.
    Step();
    EXPECT_EQ(g_Player.m_pLadderSlide, nullptr);
    const math::Vec3 at = g_Player.m_vPosition;
    Press(CMD_JUMP);
    Step();
    EXPECT_EQ(g_Player.m_iLadderState, 1);
    // A jump off the ladder aims 32 back from where he hangs, away from the face.
    EXPECT_NEAR(g_Player.m_vJumpOffTarget.z, at.z + 32.0f, 1e-3f);
}

TEST_F(PlayerLadder, TheLoadAndQuickSaveKeysWorkOnIt) {
    Hold();
    // Both counters are read before the keys are pressed, so each must rise by exactly one within
    // 0.2 s while he holds the ladder.
    const uint32_t loads = g_SaveMgr.m_dwCheckpointLoads, saves = g_SaveMgr.m_dwQuickSaves;
    Press(CMD_LOAD);
    Press(66);
    Run(0.2f);
    EXPECT_EQ(g_SaveMgr.m_dwCheckpointLoads, loads + 1);
    EXPECT_EQ(g_SaveMgr.m_dwQuickSaves, saves + 1);
}

} // namespace
