// Skeleton control on the test character: the trunk controllers and the
// bend of Spine1 about the instance's right axis (GLM), the death's bone
// check, the hand-over to the ragdoll with its random angles (a fixed seed
// against the generator's draws), the arms swinging out, and the inverse
// kinematics that keeps a skeleton whose targets are its bind positions.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Geometry.h"
#include "app/Options.h"
#include "physics/CollisionMgr.h"
#include "platform/os/Os.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "tests/skinmesh/CharacterDir.h"
#include "tests/support/Restore.h"

namespace skin_mesh_death_test {

namespace {

using math::Vec3;

Vec3 Translation(const math::Matrix& m) {
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

// Copies m[r][c] into GLM column r, so G(m) is the transpose of m. Row-vector products therefore
// come out reversed and read as written: G(local × parent) = G(parent) * G(local). Column 3 of
// G(m) is m's translation row.
glm::mat4 G(const math::Matrix& m) {
    glm::mat4 g;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            g[r][c] = m.m[r][c]; // rows as GLM's columns: row-vector maths as written
    return g;
}

// Each test builds the character through Start(). Standing() also loops the "stoi" animation from
// time 0 and runs one 0.05 s frame, so that world matrices and channels are live before any trunk
// or death call.
class SkinMeshDeath : public CharacterDir {
  protected:
    ESkinMesh& Standing() {
        ESkinMesh& skin = Start();
        skin.SetAnimation("stoi", true, 0.0, 1.0);
        Frame(skin, 0.05f);
        return skin;
    }
    // Restores the global SkinMeshSpeed after each test, since several tests set it to 1.0 so that
    // a frame's time is used unscaled.
    support::Restore<float> speed_{SkinMeshSpeed};
};

// ---- Trunk ----------------------------------------------------------------------------------

TEST_F(SkinMeshDeath, TrunkControllersApproachTheirTargetsAtTheirSpeeds) {
    ESkinMesh& skin = Standing();
    SkinMeshSpeed = 1.0f;
    skin.EnableTrunkAngles();
    skin.SetTrunkTargetAngle(1.0f);
    skin.SetTrunkAngleSpeed(2.8f);
    // The results show controller 0's current value starting at 0 and heading for -0.5.
    skin.m_AngleControllers[0] = {-0.5, 0.0, 1.0};
    g_Engine.m_fFrameTime = 0.25f;
    // Controller 1 moves 2.8 × 0.25 = 0.7 per step: 0.7 after the first step, then it is held at
    // the target 1.0 instead of reaching 1.4. Controller 0 moves 1.0 × 0.25 per step: -0.25, then
    // -0.5, and it stays there.
    const double want1[] = {0.7, 1.0, 1.0};
    const double want0[] = {-0.25, -0.5, -0.5};
    for (int i = 0; i < 3; ++i) {
        skin.UpdateTrunkAngles();
        EXPECT_NEAR(skin.m_AngleControllers[1].dCurrent, want1[i], 1e-6) << i;
        EXPECT_NEAR(skin.m_AngleControllers[0].dCurrent, want0[i], 1e-12) << i;
    }
}

TEST_F(SkinMeshDeath, Spine1BendsAboutTheInstancesRightAxis) {
    ESkinMesh& skin = Standing();
    SkinMeshSpeed = 1.0f;
    skin.EnableTrunkAngles();
    skin.SetTrunkTargetAngle(0.4f);
    skin.SetTrunkAngleSpeed(10.0f);
    g_Engine.m_fFrameTime = 0.1f;
    SkinMeshNode* spine1 = skin.FindNode("Bip01_Spine1");
    const SkinMeshNode* spine = skin.FindNode("Bip01_Spine");
    ASSERT_TRUE(spine1 && spine);
    // Spine1's local matrix is captured before the update, because the expected result is the
    // rotation applied on top of this same starting local.
    const glm::mat4 local = G(spine1->mLocal);
    skin.UpdateTrunkAngles();
    // The instance's right axis in Spine1's frame, turned by -0.4 there.
    const math::Matrix& o = skin.GetOrientation().matrix;
    // Spine1's world frame is rebuilt from its parent's world matrix and the captured local. The
    // instance's right axis (row 0 of the orientation) is then carried into that frame by the
    // inverse of its 3×3 part.
    const glm::mat4 world = G(spine->mWorld) * local; // row-vector local x parent as GLM columns
    const glm::vec3 right = glm::normalize(glm::vec3(o.m[0][0], o.m[0][1], o.m[0][2]));
    const glm::vec3 axis = glm::inverse(glm::mat3(world)) * right;
    // With a speed of 10 and 0.1 s, the controller covers 1.0, so it reaches the full 0.4 target
    // in one step. The bend is that angle, negated, about the mapped axis.
    const glm::mat4 want = glm::rotate(glm::mat4(1), -0.4f, glm::normalize(axis)) * local;
    const glm::mat4 got = G(spine1->mLocal);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[r][c], want[r][c], 1e-4f) << r << c;
}

TEST_F(SkinMeshDeath, WithoutSpineOrControlTheTrunkDoesNotTurn) {
    ESkinMesh& skin = Standing();
    SkinMeshNode* spine1 = skin.FindNode("Bip01_Spine1");
    const math::Matrix local = spine1->mLocal;
    skin.SetTrunkTargetAngle(1.0f);
    g_Engine.m_fFrameTime = 0.1f;
    // Trunk angles were never enabled, so the update must leave Spine1 untouched.
    skin.UpdateTrunkAngles(); // not enabled
    EXPECT_EQ(spine1->mLocal, local);
    skin.EnableTrunkAngles();
    // Even when enabled, a missing spine bone must stop both the bend and the controller's
    // advance: current stays exactly 0 rather than 0.1.
    skin.m_pBipedBones[ESkinMesh::BIPED_SPINE] = nullptr; // a model without "Bip01_Spine"
    skin.UpdateTrunkAngles();
    EXPECT_EQ(spine1->mLocal, local);
    EXPECT_EQ(skin.m_AngleControllers[1].dCurrent, 0.0);
}

TEST_F(SkinMeshDeath, ASingularSpineTurnsAboutUp) {
    ESkinMesh& skin = Standing();
    SkinMeshSpeed = 1.0f;
    skin.EnableTrunkAngles();
    skin.SetTrunkTargetAngle(0.3f);
    skin.SetTrunkAngleSpeed(10.0f);
    g_Engine.m_fFrameTime = 0.1f;
    SkinMeshNode* spine1 = skin.FindNode("Bip01_Spine1");
    // An all-zero world matrix for Spine has no inverse. The update must log that failure and
    // still turn Spine1 by -0.3 about plain up (0, 1, 0) instead of a mapped right axis.
    skin.FindNode("Bip01_Spine")->mWorld = math::Matrix{}; // identity...
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            skin.FindNode("Bip01_Spine")->mWorld.m[r][c] = 0; // ...and then nothing
    const glm::mat4 local = G(spine1->mLocal);
    skin.UpdateTrunkAngles();
    EXPECT_TRUE(Printed("FATAL INTERNAL ERROR in UpdateTrunkAngles(): D3DXMatrixInverse failed..."));
    const glm::mat4 want = glm::rotate(glm::mat4(1), -0.3f, glm::vec3(0, 1, 0)) * local;
    const glm::mat4 got = G(spine1->mLocal);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[r][c], want[r][c], 1e-4f) << r << c;
}

// ---- Up references --------------------------------------------------------------------------

TEST_F(SkinMeshDeath, UpReferencesFaceTheBodyAxisTheBoneLiesMostAcross) {
    ESkinMesh& skin = Start();
    // A node's world position is column 3 of G(mWorld).
    auto at = [&](const char* name) { return glm::vec3(G(skin.FindNode(name)->mWorld)[3]); };
    // The body axes come from the skeleton itself. X runs across the thighs and U runs from the
    // root to the neck. axes[0] = X × U, axes[1] = U, and axes[2] = U × (X × U), which is X with
    // its part along U removed.
    const glm::vec3 X = at("Bip01_R_Thigh") - at("Bip01_L_Thigh");
    const glm::vec3 U = at("Bip01_Neck") - at("Bip01");
    const glm::vec3 F = glm::cross(X, U);
    const glm::vec3 axes[3] = {glm::normalize(F), glm::normalize(U), glm::normalize(glm::cross(U, F))};
    int checked = 0, inherited = 0;
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
        const SkinMeshNode& n = skin.m_pNodes[i];
        // Leaf nodes have no bone direction to judge, so they are skipped.
        if (n.iFirstChildIdx < 0) continue;
        const SkinMeshNode* c = &skin.m_pNodes[size_t(n.iFirstChildIdx)];
        // The second child is used when there is one, otherwise the first child.
        if (c->iNextSiblingIdx >= 0) c = &skin.m_pNodes[size_t(c->iNextSiblingIdx)];
        SCOPED_TRACE(c->szName);
        const glm::vec3 T = glm::vec3(G(c->mBind)[3]);
        // A child sitting exactly on its parent has no direction. It must copy the parent's axis
        // index and up reference unchanged.
        if (glm::length(T) == 0) {
            EXPECT_EQ(c->dwUpAxis, n.dwUpAxis);
            EXPECT_EQ(c->vUpReference, n.vUpReference);
            ++inherited;
            continue;
        }
        const glm::vec3 P(G(n.mWorld)[3]), C(G(c->mWorld)[3]);
        const glm::vec3 D = glm::normalize(C - P);
        float d[3];
        for (int k = 0; k < 3; ++k)
            d[k] = std::fabs(glm::dot(D, axes[k]));
        // The chosen axis is the one the bone direction is least aligned with. Later checks win
        // ties, so ties go to the higher index: d = {0.5, 0.5, 0.9} picks 1, not 0.
        uint32_t index = 0;
        if (d[0] <= d[1] && d[0] <= d[2]) index = 0;
        if (d[1] <= d[0] && d[1] <= d[2]) index = 1;
        if (d[2] <= d[1] && d[2] <= d[0]) index = 2;
        EXPECT_EQ(c->dwUpAxis, index);
        // Every whole degree about the offset, by GLM: the smallest error.
        Vec3 b;
        PerpendicularVector(&b, {T.x, T.y, T.z});
        auto error = [&](const glm::vec3& q) {
            const glm::vec3 w = glm::vec3(G(n.mWorld) * glm::vec4(q, 1));
            return glm::length(glm::normalize(w - C) - axes[index]);
        };
        float best = 1e9f;
        for (int a = 0; a < 360; ++a) {
            const glm::vec3 q = glm::vec3(glm::rotate(glm::mat4(1), glm::radians(float(a)), T) *
                                          glm::vec4(b.x, b.y, b.z, 1)) +
                                T;
            best = std::min(best, error(q));
        }
        const glm::vec3 ours(c->vUpReference.x, c->vUpReference.y, c->vUpReference.z);
        EXPECT_NEAR(error(ours), best, 1e-4f);
        EXPECT_NEAR(glm::length(ours - T), glm::length(glm::vec3(b.x, b.y, b.z)), 1e-3f); // on the circle
        ++checked;
    }
    // More than 20 non-trivial bones must be checked, so that the test cannot pass vacuously on a
    // skeleton with few branches.
    EXPECT_GT(checked, 20);
}

// ---- Death ----------------------------------------------------------------------------------

TEST_F(SkinMeshDeath, AMissingDeathBoneRefusesTheDeathWithOneLine) {
    ESkinMesh& skin = Standing();
    // Renaming Finger0 leaves the ragdoll unable to find the bone it looks for by that name.
    std::snprintf(skin.FindNode("Bip01_L_Finger0")->szName, ESkinMesh::NODE_NAME_LEN, "%s",
                  "Bip01_L_Finger9");
    skin.StartPhysicsOLD(20.0f, 0.9f, 1, 1);
    EXPECT_NE(skin.m_dwChannelState[0], uint32_t(ESkinMesh::CHANNEL_RAGDOLL));
    EXPECT_FALSE(skin.m_pRagDoll->m_bActive);
    size_t lines = 0;
    // Only lines printed since kMark are counted. Exactly one must carry the node error, so the
    // failure is neither silent nor repeated.
    for (const std::string& line : support::LinesSince(kMark))
        lines += line == "ERROR in RagDoll: something wrong with node: Bip01_L_Finger0";
    EXPECT_EQ(lines, 1u);
}

TEST_F(SkinMeshDeath, DeathHandsTheSkeletonToTheRagdollWithSeededAngles) {
    ESkinMesh& skin = Standing();
    os::Srand(1234);
    skin.StartPhysicsOLD(20.0f, 0.9f, 1, 1);
    // Every channel, not just the first, is switched to the ragdoll.
    for (uint32_t state : skin.m_dwChannelState)
        EXPECT_EQ(state, uint32_t(ESkinMesh::CHANNEL_RAGDOLL));
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
        const SkinMeshNode& n = skin.m_pNodes[i];
        // At the hand-over, each node's ragdoll position and IK target start at its current world
        // translation. Its death matrices are snapshots of the live local and world matrices.
        EXPECT_EQ(n.vRagDollPosition, Translation(n.mWorld)) << n.szName;
        EXPECT_EQ(n.vTargetPosition, Translation(n.mWorld)) << n.szName;
        EXPECT_EQ(n.mDeathLocal, n.mLocal) << n.szName;
        EXPECT_EQ(n.mDeathWorld, n.mWorld) << n.szName;
    }
    EXPECT_TRUE(skin.m_pRagDoll->m_bActive);
    EXPECT_TRUE(skin.m_pRagDoll->m_bWorldCollision);
    EXPECT_FLOAT_EQ(skin.m_pRagDoll->m_fActivationParam, 0.9f);

    // The same draws by hand.
    os::Srand(1234);
    auto r = [] { return double(os::Rand()); };
    // An even draw negates; an odd one keeps the sign.
    auto sign = [](double v) { return os::Rand() % 2 == 0 ? -v : v; };
    double want[ESkinMesh::NUM_DEATH_VALUES] = {};
    want[4] = 1.50792 * (double(os::Rand() >> 1) / 32767.0 + 0.5);
    want[5] = 1.50792 * (double(os::Rand() >> 1) / 32767.0 + 0.5);
    want[6] = 0.56547 * (double(os::Rand() >> 1) / 32767.0 + 0.5);
    want[7] = 0.56547 * (double(os::Rand() >> 1) / 32767.0 + 0.5);
    want[5] = sign(want[5]);
    want[7] = sign(want[7]);
    for (int k : {8, 9, 10}) {
        // The argument's draw happens before sign()'s own draw, matching the order above.
        want[k] = sign(r() / 32767.0 * 0.86 + 0.5);
        if (os::Rand() % 9 == 0) want[k] = 0;
    }
    want[11] = sign(r() / 32767.0 * 0.78);
    want[12] = sign(r() / 32767.0 * 0.78);
    for (uint32_t k = 0; k < ESkinMesh::NUM_DEATH_VALUES; ++k)
        EXPECT_DOUBLE_EQ(skin.m_dDeathValues[k], want[k]) << k;
    // The death clock starts at zero.
    EXPECT_EQ(skin.m_dTimeSinceDeath, 0.0);
}

TEST_F(SkinMeshDeath, ArmsSwingOutOverAThirdOfASecond) {
    ESkinMesh& skin = Standing();
    skin.StartPhysicsOLD(20.0f, 0.9f, 1, 1);
    SkinMeshSpeed = 1.0f;
    // The left arm reaches its limit of 1.2 exactly at 0.3 s and holds it: 0.6 at 0.15 s. The
    // right arm follows -0.95 × t / 0.3: -0.475 at 0.15 s and -0.9817 at 0.31 s. At 0.32 s that
    // rate would give about -1.013, past its -1.0 limit, so it stops at -1.0.
    skin.m_dDeathValues[ESkinMesh::DEATH_LEFT_ARM_LIMIT] = 1.2;
    skin.m_dDeathValues[ESkinMesh::DEATH_RIGHT_ARM_LIMIT] = -1.0;
    struct Case {
        double t, left, right;
    };
    for (const Case& c : {Case{0.15, 0.6, -0.475}, Case{0.3, 1.2, -0.95}, Case{0.31, 1.2, -0.95 * 0.31 / 0.3},
                          Case{0.32, 1.2, -1.0}}) {
        skin.m_dTimeSinceDeath = c.t;
        skin.UpdateDeathArms();
        EXPECT_NEAR(skin.m_dDeathValues[ESkinMesh::DEATH_LEFT_ARM_ANGLE], c.left, 1e-12) << c.t;
        EXPECT_NEAR(skin.m_dDeathValues[ESkinMesh::DEATH_RIGHT_ARM_ANGLE], c.right, 1e-12) << c.t;
    }
}

glm::vec3 V(const Vec3& v) {
    return {v.x, v.y, v.z};
}

// A small triangle across the segment a-b at its middle, straight into the
// ragdoll's gathered set.
void Across(ECharacterRagDoll& rd, const Vec3& a, const Vec3& b) {
    // The triangle lies in the plane through the segment's midpoint, perpendicular to it. Its
    // corners are about 3 units out (1.5² + 2.6² ≈ 9). The helper axis is world up unless the
    // segment is nearly vertical, when x is used to keep the cross product from vanishing.
    const glm::vec3 m = (V(a) + V(b)) * 0.5f, d = glm::normalize(V(b) - V(a));
    const glm::vec3 s =
        glm::normalize(glm::cross(d, glm::abs(d.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0)));
    const glm::vec3 t = glm::cross(d, s);
    const glm::vec3 c[3] = {m + 3.0f * s, m - 1.5f * s + 2.6f * t, m - 1.5f * s - 2.6f * t};
    // The triangle is appended at the current count, and the count is advanced.
    CollisionTriangle& out = rd.m_pCharacterCollisionTrojkaty[rd.m_iNumCollisionTriangles++];
    out = {};
    for (int i = 0; i < 3; ++i)
        out.vVertices[i] = {c[i].x, c[i].y, c[i].z};
    // The normal is the segment's own direction, and the bounds are the corners' component-wise
    // minimum and maximum.
    out.vNormal = {d.x, d.y, d.z};
    const glm::vec3 lo = glm::min(glm::min(c[0], c[1]), c[2]), hi = glm::max(glm::max(c[0], c[1]), c[2]);
    out.vMin = {lo.x, lo.y, lo.z};
    out.vMax = {hi.x, hi.y, hi.z};
}

TEST_F(SkinMeshDeath, AnArmMeetingTheWorldPushesTheOtherOrBothStop) {
    struct Case {
        const char* name;
        bool left, right;
    };
    for (const Case& c : {Case{"left", true, false}, Case{"right", false, true}, Case{"both", true, true},
                          Case{"neither", false, false}}) {
        SCOPED_TRACE(c.name);
        ESkinMesh& skin = Standing();
        SkinMeshSpeed = 1.0f;
        g_Engine.m_fFrameTime = 0.1f;
        skin.StartPhysicsOLD(20.0f, 0.9f, 1, 1);
        skin.m_dDeathValues[ESkinMesh::DEATH_LEFT_ARM_LIMIT] = 1.0;
        skin.m_dDeathValues[ESkinMesh::DEATH_RIGHT_ARM_LIMIT] = 0.1;
        ECharacterRagDoll& rd = *skin.m_pRagDoll;
        // The gathered set is emptied first, so the only triangles present are those this case
        // adds.
        rd.m_iNumCollisionTriangles = 0;
        auto target = [&](const char* name) { return skin.FindNode(name)->vTargetPosition; };
        if (c.left) Across(rd, target("Bip01_L_UpperArm"), target("Bip01_L_Hand"));
        if (c.right) Across(rd, target("Bip01_R_UpperArm"), target("Bip01_R_Hand"));
        const Vec3 lBefore = rd.FindParticle("L_ramie1")->vPosition,
                   pBefore = rd.FindParticle("P_ramie1")->vPosition;
        // The body's side axis, as the arms see it.
        auto at = [&](const char* name) { return V(Translation(skin.FindNode(name)->mWorld)); };
        const glm::vec3 X = at("Bip01_R_UpperArm") - at("Bip01_L_UpperArm");
        const glm::vec3 U = (at("Bip01_R_UpperArm") + at("Bip01_L_UpperArm")) * 0.5f -
                            (at("Bip01_R_Thigh") + at("Bip01_L_Thigh")) * 0.5f;
        // side is the thigh-free shoulder axis X with its component along the shoulder-to-hip axis
        // U removed: U × (X × U) is parallel to that part of X.
        const glm::vec3 side = glm::normalize(glm::cross(U, glm::cross(X, U)));
        // At t = 0 the arms have not swung, so any particle motion comes only from the blocked-arm
        // handling.
        skin.m_dTimeSinceDeath = 0; // no swing yet
        skin.UpdateDeathArms();
        const glm::vec3 lMoved = V(rd.FindParticle("L_ramie1")->vPosition) - V(lBefore);
        const glm::vec3 pMoved = V(rd.FindParticle("P_ramie1")->vPosition) - V(pBefore);
        // When only one arm is blocked, the particle named for the other side is pushed one unit
        // along the side axis: "L_ramie1" toward -side, "P_ramie1" toward +side. With both
        // blocked, or neither, no particle moves.
        const glm::vec3 wantL = c.right && !c.left ? -side : glm::vec3(0);
        const glm::vec3 wantP = c.left && !c.right ? side : glm::vec3(0);
        EXPECT_NEAR(glm::length(lMoved - wantL), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::length(pMoved - wantP), 0.0f, 1e-4f);
        const bool both = c.left && c.right;
        // With both arms blocked, the left limit drops by twice the float frame time, 1.0 - 2 ×
        // 0.1f, and the right limit ends at 0. Otherwise both limits are left as set.
        EXPECT_DOUBLE_EQ(skin.m_dDeathValues[ESkinMesh::DEATH_LEFT_ARM_LIMIT],
                         both ? 1.0 - 2 * double(0.1f) : 1.0);
        EXPECT_DOUBLE_EQ(skin.m_dDeathValues[ESkinMesh::DEATH_RIGHT_ARM_LIMIT], both ? 0.0 : 0.1);
    }
}

TEST_F(SkinMeshDeath, ATwistedStartResetsTheSkeletonOncePerDeath) {
    ESkinMesh& skin = Standing();
    skin.StartPhysicsOLD(20.0f, 0.9f, 1, 1);
    ECharacterRagDoll& rd = *skin.m_pRagDoll;
    g_Engine.m_fFrameTime = 1.0f / 30;
    // Five steps of 1/30 s bring the ragdoll clock past 0.1 s before the rejection is raised.
    for (int i = 0; i < 5; ++i) {
        skin.Update();
        skin.UpdateNodeMatrices();
    }
    const double before = rd.m_dTimeSinceActivation;
    ASSERT_GT(before, 0.1);
    // A rejected start must trigger one pose reset and a fresh activation, seen as the flag being
    // set and the clock below one 1/30 s step.
    rd.m_bRejected = 1;
    skin.Update();
    EXPECT_EQ(skin.m_bRagDollPoseResetDone, 1);
    // Activated again and stepped once: its clock started over.
    EXPECT_LT(rd.m_dTimeSinceActivation, 0.05);
    skin.UpdateNodeMatrices();
    for (int i = 0; i < 3; ++i) {
        skin.Update();
        skin.UpdateNodeMatrices();
    }
    const double after = rd.m_dTimeSinceActivation;
    skin.Update();
    // Later updates must keep advancing the clock rather than restarting it, which shows the reset
    // happens only once per death.
    EXPECT_GT(rd.m_dTimeSinceActivation, after); // no second reset
}

// ---- Inverse kinematics ---------------------------------------------------------------------

TEST_F(SkinMeshDeath, TargetsAtTheBindPoseKeepTheBindPose) {
    ESkinMesh& skin = Start();
    // Locals are set to bind and propagated, so every target equals the bind-pose world position
    // and the solve has nothing to change.
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i)
        skin.m_pNodes[i].mLocal = skin.m_pNodes[i].mBind;
    skin.UpdateNodeMatrices();
    std::vector<Vec3> bind;
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
        SkinMeshNode& n = skin.m_pNodes[i];
        bind.push_back(Translation(n.mWorld));
        n.vTargetPosition = Translation(n.mWorld);
    }
    skin.InverseKinematics();
    // Below the first node every bone keeps its offset and turns not at all.
    for (uint32_t i = 1; i < skin.m_iNumNodes; ++i) {
        const SkinMeshNode& n = skin.m_pNodes[i];
        const Vec3 t = Translation(n.mLocal), b = Translation(n.mBind);
        EXPECT_NEAR(t.x, b.x, 1e-3f) << n.szName;
        EXPECT_NEAR(t.y, b.y, 1e-3f) << n.szName;
        EXPECT_NEAR(t.z, b.z, 1e-3f) << n.szName;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(n.mLocal.m[r][c], n.mBind.m[r][c], 1e-3f) << n.szName;
        const Vec3 p = Translation(n.mWorld);
        EXPECT_NEAR(p.x, bind[i].x, 1e-2f) << n.szName;
        EXPECT_NEAR(p.y, bind[i].y, 1e-2f) << n.szName;
        EXPECT_NEAR(p.z, bind[i].z, 1e-2f) << n.szName;
    }
}

TEST_F(SkinMeshDeath, ParticlesPlacedFromTheBindPoseGiveItBack) {
    ESkinMesh& skin = Start();
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i)
        skin.m_pNodes[i].mLocal = skin.m_pNodes[i].mBind;
    skin.UpdateNodeMatrices();
    std::vector<Vec3> bind;
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i)
        bind.push_back(Translation(skin.m_pNodes[i].mWorld));
    ECharacterRagDoll& rd = *skin.m_pRagDoll;
    // The ragdoll is activated over the bind pose, and its skeleton update fills each node's
    // ragdoll position. These become the IK targets.
    rd.Activate(0.9f, false);
    rd.UpdateSkeleton();
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i)
        skin.m_pNodes[i].vTargetPosition = skin.m_pNodes[i].vRagDollPosition;
    skin.InverseKinematics();
    const SkinMeshNode* headNub = skin.FindNode("Bip01_HeadNub");
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
        const SkinMeshNode& n = skin.m_pNodes[i];
        bool belowHead = false;
        // The walk goes from the node up to the root (parent -1) and includes the node itself, so
        // the head nub is also marked.
        for (int32_t a = int32_t(i); a != -1; a = skin.m_pNodes[size_t(a)].iParentIdx)
            belowHead |= a == int32_t(headNub->dwIdx);
        // The head's end is aimed at the head's centre, in front of the nub;
        // nodes that are not bones (the scene root, the body mesh) have no
        // place of their own.
        if (belowHead || std::string(n.szName).rfind("Bip01", 0) != 0) continue;
        // Particles are not the joints themselves, so each remaining bone need only land within
        // one unit of its bind position.
        EXPECT_LT(math::Vec3Distance(Translation(n.mWorld), bind[i]), 1.0f) << n.szName;
    }
}

TEST_F(SkinMeshDeath, KeptBonesTakeTheirBindMatrices) {
    ESkinMesh& skin = Standing();
    skin.StartPhysicsOLD(20.0f, 0.9f, 1, 1);
    g_Engine.m_fFrameTime = 1.0f / 30;
    // One update after death is enough to run the solve.
    skin.Update();
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
        const SkinMeshNode& n = skin.m_pNodes[i];
        if (!n.bKeepBindPose || n.szName == std::string("Bip01_L_Foot") ||
            n.szName == std::string("Bip01_R_Foot"))
            continue; // the feet are tilted after the solve
        EXPECT_EQ(n.mLocal, n.mBind) << n.szName;
    }
    // Renaming this finger made the death fail earlier, so it is checked to be one of the kept
    // bones.
    EXPECT_TRUE(skin.FindNode("Bip01_L_Finger0")->bKeepBindPose);
}

} // namespace

} // namespace skin_mesh_death_test
