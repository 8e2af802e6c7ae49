// The ragdoll's frame: how frame times become fixed sub-steps, the impulse
// pass with its leg spread and move cut, the posture roll of a body on its
// side, the start-pose checks, the rest test, and the bone write-back on a
// hand-placed particle cloud (anchors, blends, up offsets by axis, rigid
// ends, models lacking optional bones).
#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "tests/skinmesh/BoundRagDoll.h"
#include "tests/skinmesh/CharacterDir.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"

namespace rag_doll_step_test {

namespace {

using math::Vec3;

// Copies a math::Vec3 into a glm::vec3 field by field, so expected values can be worked out with
// GLM while the code under test keeps its own vector type.
glm::vec3 G(const Vec3& v) {
    return {v.x, v.y, v.z};
}

// Compares axis by axis rather than by distance, so a failure names the axis that is off; a
// tolerance of 0 demands the exact value.
void ExpectNear(const Vec3& got, const glm::vec3& want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// A skeleton of named nodes at given world positions (no parents unless
// linked), bound as the biped bones.
struct Skeleton {
    // The mesh whose node table the skeleton fills; tests point rd->m_pSkinMesh at it, so the
    // Skeleton has to live as long as rd reads from it.
    ESkinMesh skin;

    // Every name is written, and every dwIdx set to its own slot, before BindBipedNodes runs, so
    // the binding sees the whole table; snprintf cuts a name longer than szName and terminates it.
    explicit Skeleton(const std::vector<std::string>& names) {
        EXPECT_TRUE(skin.MakeNodeTable(uint32_t(names.size())));
        for (uint32_t i = 0; i < names.size(); ++i) {
            SkinMeshNode& n = skin.m_pNodes[i];
            std::snprintf(n.szName, sizeof n.szName, "%s", names[i].c_str());
            n.dwIdx = i;
        }
        skin.BindBipedNodes();
    }
    // Looks a node up by name; a name that is not in the table is reported as a failure that
    // carries the name.
    SkinMeshNode& Node(const char* name) {
        SkinMeshNode* n = skin.FindNode(name);
        EXPECT_NE(n, nullptr) << name;
        return *n;
    }
    // Only the translation row of the world matrix (m[3][0..2]) is written; the rest of the matrix
    // is left as the node table made it.
    void At(const char* name, const glm::vec3& p) {
        math::Matrix& m = Node(name).mWorld;
        m.m[3][0] = p.x;
        m.m[3][1] = p.y;
        m.m[3][2] = p.z;
    }
    // Makes child the first child of parent.
    void Link(const char* parent, const char* child) {
        // Only the two indices are set: any earlier first child of parent is replaced and no
        // sibling link is touched, which is enough for a parent with one child.
        SkinMeshNode& p = Node(parent);
        SkinMeshNode& c = Node(child);
        p.iFirstChildIdx = int32_t(c.dwIdx);
        c.iParentIdx = int32_t(p.dwIdx);
    }
};

// Scene_Root takes slot 0, so each biped bone sits one slot after its place in kBipedBoneNames.
std::vector<std::string> AllBipedBones() {
    std::vector<std::string> names = {"Scene_Root"};
    for (const char* name : ESkinMesh::kBipedBoneNames)
        names.push_back(name);
    return names;
}

// A standing body facing +z: right is -x (the character's right hand
// side when it faces +z with y up is -x).
void Stand(Skeleton& s) {
    // Left-hand bones lie at +x and right-hand ones at -x, the clavicles above the thighs, the
    // calves below them and HeadNub above Head; the start-pose cases break this order by swapping
    // pairs.
    s.At("Bip01", {0, 100, 0});
    s.At("Bip01_L_Thigh", {10, 95, 0});
    s.At("Bip01_R_Thigh", {-10, 95, 0});
    s.At("Bip01_L_Calf", {10, 50, 0});
    s.At("Bip01_R_Calf", {-10, 50, 0});
    s.At("Bip01_L_Clavicle", {5, 150, 0});
    s.At("Bip01_R_Clavicle", {-5, 150, 0});
    s.At("Bip01_L_UpperArm", {18, 148, 0});
    s.At("Bip01_R_UpperArm", {-18, 148, 0});
    s.At("Bip01_Neck", {0, 152, 0});
    s.At("Bip01_Head", {0, 160, 0});
    s.At("Bip01_HeadNub", {0, 178, 0});
}

// Each test gets a ragdoll from Build that steps at STEP_TIME, with world collision off and the
// body active, so only the code under test and gravity move particles.
class RagDollStep : public BoundRagDoll {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Build());
        rd->m_fStepTime = ECharacterRagDoll::STEP_TIME;
        // With world collision off, nothing but gravity, impulses and the body's own constraints
        // can move a particle, which keeps the expected positions computable.
        rd->m_bWorldCollision = 0;
        rd->m_bActive = 1;
        // Particles apart from each other, at rest.
        int k = 0;
        // The index k drives sin and cos and z grows by 0.7 per particle, so no two particles
        // share a place; setting the previous position equal to the current one gives every
        // particle zero velocity.
        for (ZParticle* p = rd->FirstParticle(); p; p = p->pNext, ++k)
            p->vPosition =
                p->vPrevPosition = {std::sin(k * 1.7f) * 40, 100 + std::cos(k * 1.3f) * 50, k * 0.7f};
    }
    // Returns a reference, so tests both read and overwrite a particle's position through it.
    Vec3& At(const char* name) { return rd->FindParticle(name)->vPosition; }

    // Ties the engine's global frame time to the fixture, since most tests here overwrite it.
    support::Restore<float> frameTime{g_Engine.m_fFrameTime};
};

// ---- Frame time into sub-steps ----------------------------------------------------------

struct AccumulatorCase {
    const char* name;
    // Written to g_Engine.m_fFrameTime before both Step calls, so each round adds the same time.
    float frameTime;
    // Placed in m_fTimeAccumulator before the first round; a negative value is time already owed.
    float accumulatorBefore;
    // Sub-steps expected in the first and in the second Step call, read back from the growth of
    // m_fSimulatedTime in units of STEP_TIME.
    int subStepsFirst, subStepsSecond;
    float accumulatorAfter;
    // Whether UpdateSleep adds the frame time to m_dTimeSinceActivation; the cases expect this
    // only when the second round took a sub-step.
    bool timeAdvances;
};

// Lets gtest name a failing case by its name field instead of dumping the struct's bytes.
void PrintTo(const AccumulatorCase& c, std::ostream* os) {
    *os << c.name;
}

class RagDollAccumulator : public RagDollStep, public ::testing::WithParamInterface<AccumulatorCase> {};

// The cases expect Step to add the frame time to the accumulator and take sub-steps of STEP_TIME
// while it is above zero, at most two, then drop any time still left; a sub-step can take the
// accumulator below zero, and that debt carries into the next frame.
TEST_P(RagDollAccumulator, RunsTwoRoundsOfAtMostTwoSubSteps) {
    const AccumulatorCase& c = GetParam();
    g_Engine.m_fFrameTime = c.frameTime;
    rd->m_fTimeAccumulator = c.accumulatorBefore;
    const std::vector<Vec3> before = Positions();

    // Both correction counters start at zero, so no earlier count carries into these rounds.
    rd->m_dwTorsoCorrected = rd->m_dwHeadCorrected = 0;
    rd->Step();
    // m_fSimulatedTime counts sub-steps in units of STEP_TIME, so after the first call it shows
    // that round's sub-steps and after the second their sum.
    EXPECT_FLOAT_EQ(rd->m_fSimulatedTime, c.subStepsFirst * ECharacterRagDoll::STEP_TIME);
    rd->Step();
    EXPECT_FLOAT_EQ(rd->m_fSimulatedTime,
                    (c.subStepsFirst + c.subStepsSecond) * ECharacterRagDoll::STEP_TIME);
    EXPECT_NEAR(rd->m_fTimeAccumulator, c.accumulatorAfter, 1e-6f);
    // The flag reflects the last call only: set when the second round took a sub-step, whatever
    // the first did.
    EXPECT_EQ(rd->m_bSteppedThisFrame, c.subStepsSecond > 0);
    // A body this young is not switched off, so UpdateSleep reports it still running.
    EXPECT_TRUE(rd->UpdateSleep());
    // The activation clock moves by the whole frame time, not by the time stepped, and only on a
    // frame whose round stepped.
    EXPECT_EQ(rd->m_dTimeSinceActivation, c.timeAdvances ? double(c.frameTime) : 0.0);
    // Gravity moved the body only when something stepped.
    EXPECT_EQ(Positions() != before, c.subStepsFirst + c.subStepsSecond > 0);
}

// Worked with STEP_TIME read as 0.0215, as the frame_of_one_step case takes it: the debt case goes
// -0.03 + 0.01 = -0.02, then -0.01, never above zero, so neither round steps; the one-step case
// adds 0.0215, steps once to exactly 0, and does the same again.
INSTANTIATE_TEST_SUITE_P(Frames, RagDollAccumulator,
                         ::testing::Values(
                             // 0.05: 0.0285, 0.007 left over and dropped, twice.
                             AccumulatorCase{"long_frame_drops_the_rest", 0.05f, 0.0f, 2, 2, 0.0f, true},
                             // 0.01: one sub-step leaves -0.0115; 0.01 more is still no time owed.
                             AccumulatorCase{"short_frame_second_round_idle", 0.01f, 0.0f, 1, 0, -0.0015f,
                                             false},
                             AccumulatorCase{"debt_delays_both_rounds", 0.01f, -0.03f, 0, 0, -0.01f, false},
                             AccumulatorCase{"frame_of_one_step", 0.0215f, 0.0f, 1, 1, 0.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// While inactive, Update returns false and neither moves a particle nor counts simulated time,
// even with a 0.05 frame pending.
TEST_F(RagDollStep, UpdateDoesNothingWhileInactive) {
    rd->m_bActive = 0;
    g_Engine.m_fFrameTime = 0.05f;
    const std::vector<Vec3> before = Positions();
    EXPECT_FALSE(rd->Update());
    EXPECT_EQ(Positions(), before);
    EXPECT_EQ(rd->m_fSimulatedTime, 0.0f);
}

// ---- Impulses ----------------------------------------------------------------------------

TEST_F(RagDollStep, WithoutHitsTheLegsSpreadBy007ASubStep) {
    // The torso corners set the sideways axis, from P_tulow1 at -x to L_tulow1 at +x, so the left
    // thigh particles are expected to move 0.07 toward +x and the right ones 0.07 toward -x.
    At("L_tulow1") = {10, 120, 0};
    At("P_tulow1") = {-10, 120, 0}; // right is -x
    // Copies taken before the pass, since At returns a reference that the pass writes through.
    const Vec3 lUdo = At("L_udo1"), pUdo = At("P_udo1"), glowa = At("glowa1"), lydka = At("L_lydka5");
    // No hit impulse is set, so the leg spread is the only motion expected from this pass.
    rd->ApplyHitImpulses();
    ExpectNear(At("P_udo1"), G(pUdo) + glm::vec3(-0.07f, 0, 0), 1e-5f);
    ExpectNear(At("L_udo1"), G(lUdo) + glm::vec3(0.07f, 0, 0), 1e-5f);
    // Not in a leg region: the head and the ankle's lower ring.
    ExpectNear(At("glowa1"), G(glowa), 0);
    ExpectNear(At("L_lydka5"), G(lydka), 0);
    // Every particle's start of the pass was kept.
    EXPECT_EQ(rd->FindParticle("L_udo1")->vImpulseStartPosition, lUdo);
}

// Each case resets the head timer to 0.5, so one pass is expected to move glowa3 along the push,
// cut to a length of 0.8, and take one STEP_TIME off the timer.
TEST_F(RagDollStep, ATimedImpulseMovesAtMost08AndCountsItsTimeDown) {
    struct Case {
        Vec3 push;
        float moved;
    };
    // Pushes of length 5, 5 and 0.5: the first two are cut to 0.8 and keep their direction, the
    // last is applied whole.
    for (const Case& c : {Case{{5, 0, 0}, 0.8f}, Case{{0, -3, 4}, 0.8f}, Case{{0.5f, 0, 0}, 0.5f}}) {
        const Vec3 start = At("glowa3");
        rd->m_vHitImpulse[ragdoll::HIT_HEAD] = c.push;
        rd->m_fHitImpulseTime[ragdoll::HIT_HEAD] = 0.5f;
        rd->ApplyHitImpulses();
        const glm::vec3 move = G(At("glowa3")) - G(start);
        EXPECT_NEAR(glm::length(move), c.moved, 1e-5f);
        const glm::vec3 dir = glm::normalize(G(c.push));
        // A dot product of 1 between the unit move and the unit push means the cut changed only
        // the length.
        EXPECT_NEAR(glm::dot(glm::normalize(move), dir), 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(rd->m_fHitImpulseTime[ragdoll::HIT_HEAD], 0.5f - ECharacterRagDoll::STEP_TIME);
    }
    // A spent timer pushes no more.
    rd->m_fHitImpulseTime[ragdoll::HIT_HEAD] = 0;
    const Vec3 start = At("glowa3");
    rd->ApplyHitImpulses();
    EXPECT_EQ(At("glowa3"), start);
}

// ---- Posture ----------------------------------------------------------------------------

struct PostureCase {
    const char* name;
    // Written to m_dTimeSinceActivation before CheckPosture.
    double time;
    // World positions of the four nodes that define the trunk: both shoulders and both hips.
    glm::vec3 lClavicle, rClavicle, lThigh, rThigh;
    // onSide and side are the expected m_bOnSide and m_bSide; rolls says whether the particles are
    // expected to move.
    bool onSide, side, rolls;
};

void PrintTo(const PostureCase& c, std::ostream* os) {
    *os << c.name;
}

class RagDollPosture : public RagDollStep, public ::testing::WithParamInterface<PostureCase> {};

// The expected motion is a turn of 0.0012 about the hip-to-shoulder axis through the trunk's
// middle, negative when m_bSide is set, followed by a lift of 0.005 in y, applied to every
// particle.
TEST_P(RagDollPosture, RollsABodyOnItsSideAboutItsTrunk) {
    const PostureCase& c = GetParam();
    Skeleton s(AllBipedBones());
    s.At("Bip01_L_Clavicle", c.lClavicle);
    s.At("Bip01_R_Clavicle", c.rClavicle);
    s.At("Bip01_L_Thigh", c.lThigh);
    s.At("Bip01_R_Thigh", c.rThigh);
    // CheckPosture reads the nodes of this skin; s lives until the test ends.
    rd->m_pSkinMesh = &s.skin;
    rd->m_dTimeSinceActivation = c.time;
    const std::vector<Vec3> before = Positions();
    rd->CheckPosture();
    EXPECT_EQ(rd->m_bOnSide, c.onSide);
    if (c.onSide) {
        // m_bSide is checked only for a body on its side; off its side the cases leave its value
        // open.
        EXPECT_EQ(rd->m_bSide, c.side);
    }
    const std::vector<Vec3> after = Positions();
    if (!c.rolls) {
        EXPECT_EQ(after, before);
        return;
    }
    // The oracle: GLM's turn about the trunk axis through the trunk's middle.
    const glm::vec3 S = (c.lClavicle + c.rClavicle) * 0.5f, H = (c.lThigh + c.rThigh) * 0.5f;
    const glm::vec3 pivot = (S + H) * 0.5f;
    // glm::rotate takes radians; the axis runs from the hips' middle H to the shoulders' middle S.
    const glm::mat4 turn = glm::rotate(glm::mat4(1), c.side ? -0.0012f : 0.0012f, glm::normalize(S - H));
    for (size_t i = 0; i < before.size(); ++i) {
        const glm::vec3 want =
            glm::vec3(turn * glm::vec4(G(before[i]) - pivot, 1)) + pivot + glm::vec3(0, 0.005f, 0);
        // 2e-4 leaves room for the code's own rotation to round differently from GLM's.
        ExpectNear(after[i], want, 2e-4f);
    }
}

// The left- and right-side cases mirror each other's bone heights; too_early is on_left_side at
// 0.29 s and expects no side, so the posture is judged only later; on the back the shoulders are
// level; and when the hips tilt against the shoulders the side is still seen but nothing rolls.
INSTANTIATE_TEST_SUITE_P(
    Poses, RagDollPosture,
    ::testing::Values(
        // Lying on the left side: the right shoulder above the left.
        PostureCase{
            "on_left_side", 0.5, {0, 10, -5}, {0, 30, -5}, {0, 10, -55}, {0, 26, -55}, true, true, true},
        PostureCase{
            "on_right_side", 0.5, {0, 30, -5}, {0, 10, -5}, {0, 26, -55}, {0, 10, -55}, true, false, true},
        PostureCase{
            "too_early", 0.29, {0, 10, -5}, {0, 30, -5}, {0, 10, -55}, {0, 26, -55}, false, false, false},
        // Shoulders tilted 30 degrees: c.y = 0.5 is not on side.
        PostureCase{"tilt_of_thirty_degrees",
                    0.5,
                    {0, 0, 0},
                    {17.320508f, 10, 0},
                    {0, 0, -50},
                    {17.3f, 10, -50},
                    false,
                    false,
                    false},
        PostureCase{"lying_on_the_back",
                    3.0,
                    {-10, 5, 0},
                    {10, 5, 0},
                    {-8, 5, -50},
                    {8, 5, -50},
                    false,
                    false,
                    false},
        // On its side but the hips face the other way: no roll.
        PostureCase{"hips_twisted_apart",
                    0.5,
                    {0, 10, -5},
                    {0, 30, -5},
                    {0, 26, -55},
                    {0, 10, -55},
                    true,
                    true,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// This test gives rd no skin mesh, and with a time past every case's threshold CheckPosture still
// leaves all particles in place.
TEST_F(RagDollStep, PostureWithoutAnOwnerDoesNothing) {
    rd->m_dTimeSinceActivation = 1.0;
    const std::vector<Vec3> before = Positions();
    rd->CheckPosture();
    EXPECT_EQ(Positions(), before);
}

// ---- Start pose ----------------------------------------------------------------------------

struct StartPoseCase {
    const char* name;
    const char* swapA; // two nodes whose positions are swapped, or null
    const char* swapB;
    // Written to m_bWoken; the woken case expects no rejection even from a twisted start.
    bool woken;
    // Written to m_dTimeSinceActivation; the cases expect a start to be judged up to 0.4 s and not
    // at 0.41 s.
    double time;
    bool rejected;
};

void PrintTo(const StartPoseCase& c, std::ostream* os) {
    *os << c.name;
}

class RagDollStartPose : public RagDollStep, public ::testing::WithParamInterface<StartPoseCase> {};

// The standing pose is made first and then broken by exchanging two nodes, so each twisted case
// differs from the standing one in one pair only.
TEST_P(RagDollStartPose, ATwistedStartIsRejected) {
    const StartPoseCase& c = GetParam();
    Skeleton s(AllBipedBones());
    Stand(s);
    // The whole world matrices are exchanged; Stand set only translations, so in effect the two
    // positions swap.
    if (c.swapA) std::swap(s.Node(c.swapA).mWorld, s.Node(c.swapB).mWorld);
    rd->m_pSkinMesh = &s.skin;
    rd->m_bWoken = c.woken;
    rd->m_dTimeSinceActivation = c.time;
    rd->CheckStartPose();
    EXPECT_EQ(rd->m_bRejected, c.rejected);
}

// Each twist flips a pair along its own axis: thighs, clavicles and calves across x, the head
// below its nub along y.
INSTANTIATE_TEST_SUITE_P(
    Poses, RagDollStartPose,
    ::testing::Values(
        StartPoseCase{"standing", nullptr, nullptr, false, 0.0, false},
        StartPoseCase{"thighs_swapped", "Bip01_L_Thigh", "Bip01_R_Thigh", false, 0.2, true},
        StartPoseCase{"clavicles_swapped", "Bip01_L_Clavicle", "Bip01_R_Clavicle", false, 0.0, true},
        StartPoseCase{"calves_swapped", "Bip01_L_Calf", "Bip01_R_Calf", false, 0.4, true},
        StartPoseCase{"head_upside_down", "Bip01_Head", "Bip01_HeadNub", false, 0.0, true},
        StartPoseCase{"woken_never_rejects", "Bip01_L_Thigh", "Bip01_R_Thigh", true, 0.0, false},
        StartPoseCase{"judged_only_early", "Bip01_L_Thigh", "Bip01_R_Thigh", false, 0.41, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Rest ------------------------------------------------------------------------------------

struct SleepCase {
    const char* name;
    // False removes the node Bip01 from the table altogether.
    bool hasRoot;
    // Written to m_bOnSide, which the on-side case expects to hold the switch-off back until the
    // later test.
    bool onSide;
    float movePerFrame;         // of the root, along x
    double stopsAfter, stopsBy; // the time at which it switched off lies in (after, by]
};

void PrintTo(const SleepCase& c, std::ostream* os) {
    *os << c.name;
}

class RagDollSleep : public RagDollStep, public ::testing::WithParamInterface<SleepCase> {};

// Each frame places the root, marks a sub-step and calls UpdateSleep at 1/60 s a frame, for up to
// ten seconds; the loop ends at the first call that returns false.
TEST_P(RagDollSleep, SwitchesOffAtRestOrAfterEightSeconds) {
    const SleepCase& c = GetParam();
    std::vector<std::string> names = AllBipedBones();
    // std::erase removes every matching name, here the single root.
    if (!c.hasRoot) std::erase(names, std::string("Bip01"));
    Skeleton s(names);
    rd->m_pSkinMesh = &s.skin;
    rd->m_bOnSide = c.onSide;
    // At 60 frames a second each frame is about 0.0167 s, so the expected windows of 0.02 s hold
    // about one frame.
    g_Engine.m_fFrameTime = 1.0f / 60;
    // As activation leaves it: the root's start in every sample.
    for (Vec3& sample : rd->m_vRestHistory)
        sample = {0, 5, 0};
    // The root's x this frame; the history was filled with (0, 5, 0), the root's first place.
    float x = 0;
    double stoppedAt = -1;
    for (int frame = 0; frame < 60 * 10 && stoppedAt < 0; ++frame) {
        // Without the root there is nothing to place, and the case expects the eight-second limit
        // to decide.
        if (c.hasRoot) s.At("Bip01", {x, 5, 0});
        x += c.movePerFrame;
        // Read before UpdateSleep advances the clock, so stoppedAt is the start of the frame that
        // switched off.
        const double t = rd->m_dTimeSinceActivation;
        // Set every frame because UpdateSleep counts only stepped frames, as
        // NoSubStepNoSleepAndNoTime shows.
        rd->m_bSteppedThisFrame = 1;
        if (!rd->UpdateSleep()) stoppedAt = t;
    }
    EXPECT_GT(stoppedAt, c.stopsAfter);
    EXPECT_LE(stoppedAt, c.stopsBy);
}

// In root movement per second: 0 and 3.6 count as rest by 2 s, 6 is held only by the test that
// ends after 4 s, and 60 runs to the 8 s limit, as does a body with no root.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RagDollSleep,
    ::testing::Values(SleepCase{"still_stops_after_two_seconds", true, false, 0.0f, 2.0, 2.02},
                      SleepCase{"slow_creep_counts_as_rest", true, false, 0.06f, 2.0, 2.04},
                      SleepCase{"moving_stops_at_eight", true, false, 1.0f, 8.0, 8.02},
                      // Between the two thresholds: only the later test holds it.
                      SleepCase{"creep_between_thresholds_stops_after_four", true, false, 0.1f, 4.0, 4.04},
                      SleepCase{"on_side_waits_for_the_second_test", true, true, 0.0f, 4.0, 4.02},
                      SleepCase{"without_root_stops_at_eight", false, false, 0.0f, 8.0, 8.02}),
    [](const auto& info) { return std::string(info.param.name); });

// Even at 9 s, past the 8 s limit, a frame with no sub-step neither switches the body off nor
// moves its clock.
TEST_F(RagDollStep, NoSubStepNoSleepAndNoTime) {
    rd->m_bSteppedThisFrame = 0;
    rd->m_dTimeSinceActivation = 9.0;
    g_Engine.m_fFrameTime = 0.05f;
    EXPECT_TRUE(rd->UpdateSleep());
    EXPECT_EQ(rd->m_dTimeSinceActivation, 9.0);
}

// ---- Bone write-back ------------------------------------------------------------------------

class RagDollWriteBack : public RagDollStep {
  protected:
    // The named particle's position as a glm vector, for building expected values.
    glm::vec3 P(const char* name) { return G(At(name)); }
    // Arithmetic mean of the named particles; every call here passes four names, so the division
    // is never by zero.
    glm::vec3 Mean(std::initializer_list<const char*> names) {
        glm::vec3 sum(0);
        for (const char* n : names)
            sum += P(n);
        return sum / float(names.size());
    }
    // Every node its own up axis, so that each index is exercised.
    void Axes(Skeleton& s) {
        // dwUpAxis takes 0, 1, 2 in turn across the table.
        for (uint32_t i = 0; i < s.skin.m_iNumNodes; ++i)
            s.skin.m_pNodes[i].dwUpAxis = i % 3;
    }
};

// Expected places and up offsets are worked out from the fixture's particle cloud and compared
// node by node after one UpdateSkeleton.
TEST_F(RagDollWriteBack, AnchorsBlendsAndUpOffsetsFollowTheParticles) {
    Skeleton s(AllBipedBones());
    Axes(s);
    // Gives Bip01_L_Hand a child, Bip01_L_Finger0, which is expected to keep its bind pose with
    // the hand.
    s.Link("Bip01_L_Hand", "Bip01_L_Finger0");
    s.Node("Bip01_Spine").bKeepBindPose = 1; // cleared by the write-back
    rd->m_pSkinMesh = &s.skin;
    rd->UpdateSkeleton();

    // Means of two rings of four torso particles; the neck is expected 73% of the way from T1 to
    // T2.
    const glm::vec3 T1 = Mean({"L_tulow1", "L_tulow4", "P_tulow1", "P_tulow4"});
    const glm::vec3 T2 = Mean({"L_tulow2", "L_tulow3", "P_tulow2", "P_tulow3"});
    // The head's centre, the mean of four head particles; HeadNub is expected there.
    const glm::vec3 C = Mean({"glowa5", "glowa6", "glowa7", "glowa8"});
    // LU and RU are the left and right torso sides; LT and RT below are the pelvis sides, which
    // share miednica5 and miednica6.
    const glm::vec3 LU = Mean({"L_tulow1", "L_tulow2", "L_tulow3", "L_tulow4"});
    const glm::vec3 RU = Mean({"P_tulow1", "P_tulow2", "P_tulow3", "P_tulow4"});
    const glm::vec3 LT = Mean({"L_miednica2", "L_miednica3", "miednica5", "miednica6"});
    const glm::vec3 RT = Mean({"P_miednica1", "P_miednica4", "miednica5", "miednica6"});
    const glm::vec3 neck = T1 + 0.73f * (T2 - T1);
    // B is the hips' middle, V runs from it to the shoulders' middle, X from the left to the right
    // shoulder side and Xh from the left to the right hip side.
    const glm::vec3 B = (LT + RT) * 0.5f, V = (LU + RU) * 0.5f - B, X = RU - LU, Xh = RT - LT;
    // The upper frame: the normal to the shoulder line and V, V itself, and a third axis
    // perpendicular to both, each of unit length.
    const glm::vec3 upper[3] = {glm::normalize(glm::cross(X, V)), glm::normalize(V),
                                glm::normalize(glm::cross(V, glm::cross(X, V)))};
    // The lower frame takes Xh as its third axis as it stands, not made perpendicular to V.
    const glm::vec3 lower[3] = {glm::normalize(glm::cross(Xh, V)), glm::normalize(V), glm::normalize(Xh)};
    // The head's axes are differences of head particles, not normalized, so they keep their
    // lengths.
    const glm::vec3 head[3] = {P("glowa5") - P("glowa8"), P("glowa8") - P("glowa4"),
                               P("glowa8") - P("glowa7")};
    // Each elbow and wrist is the mean of four arm particles.
    const glm::vec3 lElbow = Mean({"L_ramie2", "L_ramie3", "L_ramie6", "L_ramie7"});
    const glm::vec3 rElbow = Mean({"P_ramie2", "P_ramie3", "P_ramie6", "P_ramie7"});
    const glm::vec3 lWrist = Mean({"L_przedramie1", "L_przedramie2", "L_przedramie3", "L_przedramie4"});
    const glm::vec3 rWrist = Mean({"P_przedramie1", "P_przedramie2", "P_przedramie3", "P_przedramie4"});

    // One expected node: its place, and the three candidate up offsets indexed by its dwUpAxis.
    struct Row {
        const char* node;
        glm::vec3 position;
        const glm::vec3* candidates; // null: no up offset written
    };
    // The spine sits at 15%, 31% and 62% of V above B, the clavicles at 42% and 58% of the way
    // from LU to RU, the head at 21% from the neck to C, and the twist bones at 90/10 and 20/80
    // blends of elbow and wrist.
    const Row rows[] = {
        {"Scene_Root", B, upper},
        {"Bip01", B, upper},
        {"Bip01_Pelvis", B, upper},
        {"Bip01_Spine", B + 0.15f * V, upper},
        {"Bip01_Spine1", B + 0.31f * V, upper},
        {"Bip01_Spine2", B + 0.62f * V, upper},
        {"Bip01_Neck", neck, upper},
        {"Bip01_L_Clavicle", LU + 0.42f * (RU - LU), upper},
        {"Bip01_R_Clavicle", LU + 0.58f * (RU - LU), upper},
        {"Bip01_L_UpperArm", LU, nullptr},
        {"Bip01_R_UpperArm", RU, nullptr},
        {"Bip01_L_Thigh", LT, lower},
        {"Bip01_R_Thigh", RT, lower},
        {"Bip01_L_Calf", Mean({"L_udo1", "L_udo2", "L_udo3", "L_udo4"}), lower},
        {"Bip01_R_Calf", Mean({"P_udo1", "P_udo2", "P_udo3", "P_udo4"}), lower},
        {"Bip01_L_Foot", Mean({"L_lydka3", "L_lydka4", "L_lydka5", "L_lydka6"}), lower},
        {"Bip01_R_Foot", Mean({"P_lydka3", "P_lydka4", "P_lydka5", "P_lydka6"}), lower},
        {"Bip01_Head", neck + 0.21f * (C - neck), head},
        {"Bip01_HeadNub", C, head},
        {"Bip01_L_Forearm", lElbow, nullptr},
        {"Bip01_L_Hand", lWrist, nullptr},
        {"Bip01_R_Forearm", rElbow, nullptr},
        {"Bip01_R_Hand", rWrist, nullptr},
        {"Bip01_L_ForeTwist", 0.9f * lElbow + 0.1f * lWrist, nullptr},
        {"Bip01_L_ForeTwist1", 0.2f * lElbow + 0.8f * lWrist, nullptr},
        {"Bip01_R_ForeTwist", 0.9f * rElbow + 0.1f * rWrist, nullptr},
        {"Bip01_R_ForeTwist1", 0.2f * rElbow + 0.8f * rWrist, nullptr},
        // No place of its own: the trunk's centre.
        {"Bip01_R_Toe0", (LU + RU + LT + RT) * 0.25f, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.node);
        const SkinMeshNode& n = s.Node(r.node);
        ExpectNear(n.vRagDollPosition, r.position);
        // The candidate is picked by the node's own up axis, so across the table all three indices
        // are compared.
        if (r.candidates) ExpectNear(n.vUpOffset, r.candidates[n.dwUpAxis]);
        EXPECT_EQ(n.vUpReference, Vec3(0, 1, 0)); // never written here
    }
    // The arms' up offsets come from their frames, read from the elbows and
    // wrists placed this time: the upper arm's first axis runs along it.
    s.Node("Bip01_R_UpperArm").dwUpAxis = 0;
    s.Node("Bip01_L_UpperArm").dwUpAxis = 0;
    // UpdateSkeleton runs again so the up offsets are worked with the new axis.
    rd->UpdateSkeleton();
    // The two sides point opposite ways: the right toward its elbow, the left from its elbow back
    // to the shoulder.
    ExpectNear(s.Node("Bip01_R_UpperArm").vUpOffset, glm::normalize(rElbow - RU), 1e-4f);
    ExpectNear(s.Node("Bip01_L_UpperArm").vUpOffset, glm::normalize(LU - lElbow), 1e-4f);

    // The ends and what hangs below them keep their bind pose, nothing else.
    std::set<std::string> kept;
    // Collects every node flagged to keep its bind pose, which would include Bip01_Spine had the
    // write-back left the flag it was given.
    for (uint32_t i = 0; i < s.skin.m_iNumNodes; ++i)
        if (s.skin.m_pNodes[i].bKeepBindPose) kept.insert(s.skin.m_pNodes[i].szName);
    EXPECT_EQ(kept, (std::set<std::string>{"Bip01_L_Hand", "Bip01_L_Finger0", "Bip01_R_Hand", "Bip01_HeadNub",
                                           "Bip01_L_Foot", "Bip01_R_Foot"}));
}

// Five optional bones are left out of the table: Spine2 and the four twist bones.
TEST_F(RagDollWriteBack, AModelWithoutOptionalBonesIsWrittenAroundThem) {
    std::vector<std::string> names = AllBipedBones();
    for (const char* missing : {"Bip01_Spine2", "Bip01_L_ForeTwist", "Bip01_L_ForeTwist1",
                                "Bip01_R_ForeTwist", "Bip01_R_ForeTwist1"})
        std::erase(names, std::string(missing));
    Skeleton s(names);
    rd->m_pSkinMesh = &s.skin;
    rd->UpdateSkeleton();
    // The neck is expected at the same 73% point as with every bone present, so its place does not
    // depend on Spine2.
    ExpectNear(s.Node("Bip01_Neck").vRagDollPosition,
               Mean({"L_tulow1", "L_tulow4", "P_tulow1", "P_tulow4"}) +
                   0.73f * (Mean({"L_tulow2", "L_tulow3", "P_tulow2", "P_tulow3"}) -
                            Mean({"L_tulow1", "L_tulow4", "P_tulow1", "P_tulow4"})));
    // The hand is expected at the wrist mean though the twist bones between elbow and wrist are
    // missing.
    ExpectNear(s.Node("Bip01_L_Hand").vRagDollPosition,
               Mean({"L_przedramie1", "L_przedramie2", "L_przedramie3", "L_przedramie4"}));
}

// ---- On the test character ----------------------------------------------------------------

class RagDollStepCharacter : public CharacterDir {};

struct EarlyCorrectionCase {
    const char* name;
    bool mirrorTorso; // the trunk's box turned inside out after activation
    // Written to m_bWoken after Activate; the woken case expects no rejection.
    bool woken;
    // Written to m_dTimeSinceActivation after Activate; at 0.5 s the mirrored trunk is expected to
    // pass.
    double time;
    bool rejected;
};

// Runs on the loaded test character: after one animated frame, each case reactivates the ragdoll,
// may turn the torso inside out, and runs one Update.
TEST_F(RagDollStepCharacter, TorsoCorrectionsRightAfterActivationRejectTheStart) {
    ESkinMesh& skin = Start();
    ASSERT_NE(skin.m_pRagDoll, nullptr);
    // Plays "stoi" in a loop so the body has a pose when the ragdoll starts.
    skin.SetAnimation("stoi", true, 0.0, 1.0);
    Frame(skin, 0.05f);
    ECharacterRagDoll& rd = *skin.m_pRagDoll;
    for (const EarlyCorrectionCase& c : {EarlyCorrectionCase{"standing", false, false, 0.0, false},
                                         EarlyCorrectionCase{"inside_out", true, false, 0.0, true},
                                         EarlyCorrectionCase{"inside_out_woken", true, true, 0.0, false},
                                         EarlyCorrectionCase{"inside_out_late", true, false, 0.5, false}}) {
        SCOPED_TRACE(c.name);
        // Both flags are cleared before each case so nothing from the last case reaches Activate.
        rd.m_bRejected = 0;
        rd.m_bWoken = 0;
        rd.Activate(0.9f, false);
        // Set after Activate, so the case's value is the one Update sees.
        rd.m_bWoken = c.woken;
        rd.m_dTimeSinceActivation = c.time;
        if (c.mirrorTorso)
            for (int k = 1; k <= 4; ++k) {
                // Swaps each left torso particle with its right mate, mirroring the trunk's box.
                ZParticle* l = rd.FindParticle(("L_tulow" + std::to_string(k)).c_str());
                ZParticle* p = rd.FindParticle(("P_tulow" + std::to_string(k)).c_str());
                std::swap(l->vPosition, p->vPosition);
                // The previous positions swap too, so the mirror adds no velocity to the step.
                std::swap(l->vPrevPosition, p->vPrevPosition);
            }
        g_Engine.m_fFrameTime = 1.0f / 60;
        // Update is expected to return true whether or not the start is rejected.
        EXPECT_TRUE(rd.Update());
        EXPECT_EQ(rd.m_bRejected, c.rejected);
    }
}

} // namespace

} // namespace rag_doll_step_test
