// The player's save block: its fields at their fixed offsets (expected
// values worked out by hand), the countdown tail, and a load that brings the
// bodies, the countdown and the slide mover back to the saved state or,
// for a cut block, leaves the player as he was.
#include <gtest/gtest.h>

#include "actors/player/Player.h"
#include "physics/MovePlayerSlide.h"
#include "tests/game/SaveFiles.h"
#include "tests/world/WorldFixture.h"

namespace {

using savefiles::Bytes;
using savefiles::F32At;
using savefiles::TextAt;
using savefiles::U32At;

// Saves the player and the globals the block touches, then gives him two mesh bodies parked at y
// -9999, the standing one named "hero" and active. TearDown puts every saved value back, so each
// test may change g_Player freely.
class PlayerSave : public WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        saved_ = g_Player;
        globals_[0] = WeaponsEnabled;
        globals_[1] = PlayerDead;
        globals_[2] = MissionFailed;
        reason_ = MissionFailedReason;
        health_[0] = PlayerHealth;
        health_[1] = PlayerMaxHealth;
        // The names matter: a crouched load swaps them, so the active crouching body ends up as
        // "hero" and the standing one as "___zz".
        stand_ = Make(OT_MESH, {0, -9999, 0}, "hero");
        crouch_ = Make(OT_MESH, {0, -9999, 0}, "___zz");
        ASSERT_TRUE(stand_ && crouch_);
        g_Player.m_hObjectStand = g_Player.m_hObject = stand_;
        g_Player.m_hObjectCrouch = crouch_;
        // With the countdown off, Save writes no tail; only the countdown tests turn it on.
        g_Player.m_bCountdown = false;
        g_Player.m_hCountdownObject = nullptr;
    }
    void TearDown() override {
        g_Player = saved_;
        WeaponsEnabled = globals_[0];
        PlayerDead = globals_[1];
        MissionFailed = globals_[2];
        MissionFailedReason = reason_;
        PlayerHealth = health_[0];
        PlayerMaxHealth = health_[1];
        // Drops any finder a test left gathered, such as the one the crouched load test makes with
        // GatherAround.
        g_MovePlayerSlide.ReleaseFinder(true);
        WorldTest::TearDown();
    }

    // A player of distinct values in the fields the tests look at.
    static void Distinct() {
        // Every flag is false except crouched, on ladder and slot held, so each one set shows up
        // as a single 1 among the 24 flag bytes.
        CPlayer& p = g_Player;
        WeaponsEnabled = 1;
        p.m_fPulseCountdown = 0.5f;
        p.m_fViewSmoothing = 0.25f;
        p.m_bRestricted = true;
        p.m_fRestrictRadius = 300.0f;
        p.m_vRestrictCentre = {1, 2, 3};
        p.m_bBezier = true;
        p.m_iBezierArrived = 7;
        std::snprintf(p.m_szBezierNode, sizeof p.m_szBezierNode, "node_a");
        p.m_dBezierLength = 1000.5;
        p.m_dBezierDistance = 20.25;
        p.m_bUseHeld = p.m_bAimHeld = p.m_bRunning = p.m_bFirstUpdate = p.m_bEarlyFrames = false;
        p.m_bStrafeLeft = p.m_bMoving = p.m_bStrafeRight = p.m_bMovingBack = p.m_bJumping = false;
        p.m_bLaserHeld = p.m_bInputVelocity = p.m_bOnGround = p.m_bRightFootNext = false;
        p.m_bOnGroundLastFrame = p.m_bLoadHeld = p.m_bLadderSaveHeld = p.m_bJustPlaced = false;
        p.m_bCrouched = true;
        p.m_bOnLadder = true;
        p.m_bSlotHeld = true;
        p.m_fTotalTime = 12.5;
        p.m_fBobPhase = 1.5f;
        p.m_fTimeSinceHit = 0.75f;
        // Written as a 32-bit value, -1 reads back as 0xFFFFFFFF at at + 108.
        p.m_iLadderState = -1;
        p.m_iMaterial = 3;
        // A half turn of sin 0.6, cos 0.8 about y: cos 0.28 and sin 0.96 of the whole turn.
        p.m_ViewOrientation.SetQuaternion(math::Quat{0.0f, 0.6f, 0.0f, 0.8f});
        p.m_vPosition = {100, 200, 300};
        p.m_vVelocity = {-4, 5, -6};
        p.m_bSprintAllowed = true;
        p.m_bJumpAllowed = false;
        p.m_bHighJump = true;
        p.m_fTimeSinceWorldStart = 42.0f;
        PlayerDead = 0;
        MissionFailed = 1;
        // The reason is written as a u32 at g + 8, right after the eight flag bytes of the
        // globals' image.
        MissionFailedReason = 1;
        PlayerHealth = 55.0f;
        PlayerMaxHealth = 120.0f;
    }

    static Bytes Block() {
        // Returns exactly the bytes Save wrote to the stream, so the tests can check sizes and
        // offsets.
        return savefiles::Written([](std::FILE* f) { g_Player.Save(f); });
    }

    CPlayer saved_;
    uint8_t globals_[3] = {};
    uint32_t reason_ = 0;
    float health_[2] = {};
    ObjectRecord* stand_ = nullptr;
    ObjectRecord* crouch_ = nullptr;
};

TEST_F(PlayerSave, TheBlockHoldsEachFieldAtItsOffset) {
    Distinct();
    const Bytes b = Block();
    savefiles::Seed("player_block", "crouched_on_ladder.bin", b);
    // 31 bytes, the name "node_a" (4 + 6), then 773 to the countdown flag.
    ASSERT_EQ(b.size(), 41u + 773u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(F32At(b, 1), 0.5f);
    EXPECT_EQ(F32At(b, 5), 0.25f);
    EXPECT_EQ(b[9], 1);
    EXPECT_EQ(F32At(b, 10), 300.0f);
    EXPECT_EQ(F32At(b, 14), 1.0f);
    EXPECT_EQ(F32At(b, 22), 3.0f);
    EXPECT_EQ(b[26], 1);
    EXPECT_EQ(U32At(b, 27), 7u);
    // The path name is a u32 length and then its text without a terminator, so the fields that
    // follow move with its length: 35 + 6 = 41.
    EXPECT_EQ(U32At(b, 31), 6u);
    EXPECT_EQ(TextAt(b, 35, 6), "node_a");
    // With an empty name these same fields start at 35, as the countdown test shows.
    const size_t at = 41;
    EXPECT_EQ(F32At(b, at + 0), 1000.5f);
    EXPECT_EQ(F32At(b, at + 4), 20.25f);
    // The 24 flags: crouched is the 13th, on ladder the 17th, slot key the last.
    for (size_t i = 0; i < 24; ++i)
        EXPECT_EQ(b[at + 8 + i], (i == 12 || i == 16 || i == 23) ? 1 : 0) << "flag " << i;
    EXPECT_EQ(F32At(b, at + 32), 12.5f);
    EXPECT_EQ(F32At(b, at + 36), 0.0f); // reserved
    EXPECT_EQ(F32At(b, at + 40), 1.5f); // head-bob phase
    EXPECT_EQ(F32At(b, at + 104), 0.75f);
    EXPECT_EQ(U32At(b, at + 108), 0xFFFFFFFFu);
    EXPECT_EQ(U32At(b, at + 112), 3u);
    // The view orientation: quaternion, row-major matrix, then its axes.
    EXPECT_EQ(F32At(b, at + 464 + 4), 0.6f);
    EXPECT_EQ(F32At(b, at + 464 + 12), 0.8f);
    // The matrix starts 16 bytes after the quaternion as 4x4 floats: m[0][2] sits at +8 and
    // m[2][0] at +32 (row 2 times 16 bytes).
    EXPECT_NEAR(F32At(b, at + 464 + 16), 0.28f, 1e-6f);      // m[0][0]
    EXPECT_NEAR(F32At(b, at + 464 + 16 + 8), -0.96f, 1e-6f); // m[0][2]
    EXPECT_NEAR(F32At(b, at + 464 + 16 + 32), 0.96f, 1e-6f); // m[2][0]
    // At +80, after the 64-byte matrix, forward matches the matrix's third row: 0.96 across and
    // 0.28 along z.
    EXPECT_NEAR(F32At(b, at + 464 + 80), 0.96f, 1e-6f);      // forward.x
    EXPECT_NEAR(F32At(b, at + 464 + 80 + 8), 0.28f, 1e-6f);  // forward.z
    // Position is the tenth vector, velocity the last.
    EXPECT_EQ(F32At(b, at + 580 + 9 * 12), 100.0f);
    EXPECT_EQ(F32At(b, at + 580 + 9 * 12 + 8), 300.0f);
    EXPECT_EQ(F32At(b, at + 580 + 12 * 12 + 4), 5.0f);
    // The globals' image with its zeros.
    const size_t g = at + 736;
    const uint8_t flags[8] = {1, 1, 0, 1, 0, 1, 0, 0};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(b[g + i], flags[i]) << "globals byte " << i;
    EXPECT_EQ(U32At(b, g + 8), 1u);
    EXPECT_EQ(F32At(b, g + 12), 55.0f);
    EXPECT_EQ(F32At(b, g + 16), 120.0f);
    for (size_t i = 20; i < 32; ++i)
        EXPECT_EQ(b[g + i], 0) << "globals byte " << i;
    // 32 + 4 brings the globals to at + 772, the countdown flag, which is the block's last byte
    // (index 813).
    EXPECT_EQ(F32At(b, g + 32), 42.0f);
    EXPECT_EQ(b[at + 772], 0); // no countdown: nothing follows
}

TEST_F(PlayerSave, ARunningCountdownAddsItsTargetAndTimeAndAnEmptyPathNameIsALengthOfZero) {
    Distinct();
    g_Player.m_szBezierNode[0] = 0;
    ObjectRecord* clock = Make(OT_MESH, {}, "doom_clock");
    g_Player.m_bCountdown = true;
    g_Player.m_hCountdownObject = clock;
    g_Player.m_fCountdownTime = 9.5f;
    const Bytes b = Block();
    savefiles::Seed("player_block", "countdown.bin", b);
    // 777 is the 772 field bytes, the flag and the target name's u32 length; then come
    // "doom_clock" (10) and the float time (4), for 826 in all.
    ASSERT_EQ(b.size(), 35u + 777u + 10u + 4u);
    EXPECT_EQ(U32At(b, 31), 0u);
    EXPECT_EQ(F32At(b, 35), 1000.5f);
    EXPECT_EQ(b[35 + 772], 1);
    EXPECT_EQ(U32At(b, 35 + 773), 10u);
    EXPECT_EQ(TextAt(b, 35 + 777, 10), "doom_clock");
    EXPECT_EQ(F32At(b, 35 + 787), 9.5f);
}

TEST_F(PlayerSave, ACrouchedSaveLoadsWithTheCrouchingBodyActiveAndTheFinderReleased) {
    Distinct();
    const Bytes b = Block();
    // The world went on: he stood up, moved and healed.
    g_Player.m_bCrouched = false;
    g_Player.m_hObject = stand_;
    g_Player.m_vPosition = {0, 0, 0};
    PlayerHealth = 100.0f;
    MissionFailed = 0;
    g_Player.m_bKillerKnown = true;
    // Leaves a finder gathered so the load can be seen to release it.
    g_MovePlayerSlide.GatherAround({0, 0, 0}, {10, 10, 10});
    ASSERT_NE(g_MovePlayerSlide.m_pFinder, nullptr);

    os::File in = savefiles::Stream(b);
    bool loaded = false;
    ASSERT_TRUE(g_Player.Load(in.get(), &loaded));
    EXPECT_TRUE(loaded);
    // The load reads exactly the block and not a byte past it.
    EXPECT_EQ(std::ftell(in.get()), long(b.size()));
    EXPECT_TRUE(g_Player.m_bCrouched);
    EXPECT_EQ(g_Player.m_hObject, crouch_);
    EXPECT_STREQ(crouch_->szName, "hero");
    EXPECT_STREQ(stand_->szName, "___zz");
    EXPECT_EQ(crouch_->dwFlags, 0u);
    // The standing body, now inactive, takes these flag values while the active crouching one has
    // none.
    EXPECT_EQ(stand_->dwFlags, 0x480u);
    EXPECT_EQ(stand_->dwFlags2, 0x38001040u);
    EXPECT_EQ(crouch_->vPosition, math::Vec3(100, 200, 300));
    EXPECT_EQ(g_Player.m_vPositionCopy, math::Vec3(100, 200, 300));
    EXPECT_EQ(g_MovePlayerSlide.m_pFinder, nullptr);
    // Not in the block, yet the load clears it.
    EXPECT_FALSE(g_Player.m_bKillerKnown);
    EXPECT_EQ(PlayerHealth, 55.0f);
    EXPECT_EQ(MissionFailed, 1);
    EXPECT_EQ(MissionFailedReason, 1u);
    EXPECT_EQ(g_Player.m_fTimeSinceWorldStart, 42.0f);
    EXPECT_EQ(g_Player.m_dBezierLength, 1000.5);
    EXPECT_STREQ(g_Player.m_szBezierNode, "node_a");
    // SIZE_MAX means no difference: saving the loaded player gives the same bytes again.
    EXPECT_EQ(savefiles::FirstDifference(Block(), b), SIZE_MAX);
}

TEST_F(PlayerSave, ACountdownWhoseTargetIsGoneLoadsAsNone) {
    Distinct();
    ObjectRecord* clock = Make(OT_MESH, {}, "doom_clock");
    g_Player.m_bCountdown = true;
    g_Player.m_hCountdownObject = clock;
    g_Player.m_fCountdownTime = 9.5f;
    const Bytes b = Block();
    // The target is deleted before loading, so its name cannot be found.
    g_Engine.DeleteObject(clock);
    os::File in = savefiles::Stream(b);
    ASSERT_TRUE(g_Player.Load(in.get(), nullptr));
    // Even with the target gone, the tail's name and time are still read, so the stream ends where
    // the block does.
    EXPECT_EQ(std::ftell(in.get()), long(b.size()));
    EXPECT_FALSE(g_Player.m_bCountdown);
    EXPECT_EQ(g_Player.m_hCountdownObject, nullptr);

    // With the target there the countdown runs on.
    clock = Make(OT_MESH, {}, "doom_clock");
    // Reads the same bytes again, this time with a new object of the same name present.
    os::File again = savefiles::Stream(b);
    ASSERT_TRUE(g_Player.Load(again.get(), nullptr));
    EXPECT_TRUE(g_Player.m_bCountdown);
    EXPECT_EQ(g_Player.m_hCountdownObject, clock);
    EXPECT_EQ(g_Player.m_fCountdownTime, 9.5f);
}

TEST_F(PlayerSave, ACutBlockLeavesThePlayerAsHeWas) {
    Distinct();
    const Bytes b = Block();
    g_Player.m_vPosition = {7, 8, 9};
    g_Player.m_bCrouched = false;
    PlayerHealth = 99.0f;
    // The cuts fall at the start, inside the name's length (31..34), in mid-fields and just before
    // the countdown flag.
    for (size_t n : {size_t(0), size_t(1), size_t(33), size_t(500), b.size() - 1}) {
        os::File in = savefiles::Stream(savefiles::Cut(b, n));
        bool loaded = false;
        // For each cut, the load fails, changes nothing it would have restored and keeps the
        // standing body active.
        EXPECT_FALSE(g_Player.Load(in.get(), &loaded)) << n;
        EXPECT_FALSE(loaded) << n;
        EXPECT_EQ(g_Player.m_vPosition, math::Vec3(7, 8, 9)) << n;
        EXPECT_FALSE(g_Player.m_bCrouched) << n;
        EXPECT_EQ(PlayerHealth, 99.0f) << n;
        EXPECT_EQ(g_Player.m_hObject, stand_) << n;
    }
}

} // namespace
