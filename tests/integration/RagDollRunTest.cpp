// A dead body in the demo world, through the engine's own frames: the test
// character dies standing 30 units above the floor, falls, lies on the
// floor (no particle sunk, the trunk flat, the pelvis resting on its own
// depth), switches its ragdoll off with no link stretched, and the
// skeleton lies as the particles do. Dropped standing onto a box's top, it
// topples off and ends beside it; dropped lying across the box, it drapes
// over its edges; neither ever enters the box. Shot dead on the open floor,
// it comes to rest where it landed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/Orientation.h"
#include "app/Records.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "platform/os/Os.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "tests/integration/InProcessWorld.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

using math::Vec3;

class RagDollRun : public InProcessWorld {
  protected:
    // The left test character standing at the place, facing as the world
    // turns it (or laid face down, head towards -z), killed after one frame
    // of "stoi"; the death's random draws from the seed.
    ESkinMesh* Kill(const Vec3& at, unsigned seed = 1, bool faceDown = false) {
        EXPECT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
        RunFrames(2);
        ObjectRecord* h = g_Engine.FindObjectByName("manekin_left");
        EXPECT_NE(h, nullptr);
        if (!h) return nullptr;
        ESkinMesh* skin = h->SkinMesh();
        EXPECT_NE(skin, nullptr);
        EXPECT_NE(skin->m_pRagDoll, nullptr);
        SetObjectPosition(h, at);
        if (faceDown) {
            orientation o;
            const Vec3 down(0, -1, 0), headward(0, 0, -1);
            o.SetDirectionAndUp(&down, &headward);
            SetObjectOrientation(h, o);
        }
        skin->SetAnimation("stoi", true, 0.0, 1.0);
        RunFrames(1);
        // The death's random arm, head and foot angles from a fixed seed:
        // how the body falls must not hang on what the world's start drew.
        os::Srand(seed);
        skin->StartPhysicsOLD(20.0f, 0.9f, 1, 1);
        EXPECT_EQ(skin->m_dwChannelState[0], uint32_t(ESkinMesh::CHANNEL_RAGDOLL));
        return skin;
    }
    // Frames until the ragdoll switches itself off (at most 9 s); the
    // check looks at the ragdoll before each frame.
    template <class Check = void (*)(const ECharacterRagDoll&, int)>
    static double Settle(
        const ECharacterRagDoll& rd, Check check = [](const ECharacterRagDoll&, int) {}) {
        for (int frame = 0; frame < 30 * 9; ++frame) {
            check(rd, frame);
            if (::testing::Test::HasFatalFailure()) return -1;
            if (!rd.m_bActive) return rd.m_dTimeSinceActivation;
            RunFrames(1);
        }
        return -1;
    }
    // The largest stretch of a link at least `longer` long at rest, as a
    // fraction of its rest length; and of any link, in units.
    static float WorstStretch(const ECharacterRagDoll& rd, float longer) {
        float worst = 0;
        for (const strDistanceConstraint* c = rd.m_pDistanceConstraints; c; c = c->pNext) {
            const float d = math::Vec3Distance(c->pA->vPosition, c->pB->vPosition);
            if (c->fRestLength >= longer) worst = std::max(worst, d / c->fRestLength - 1.0f);
        }
        return worst;
    }
    static float WorstStretchInUnits(const ECharacterRagDoll& rd) {
        float worst = 0;
        for (const strDistanceConstraint* c = rd.m_pDistanceConstraints; c; c = c->pNext)
            worst = std::max(worst, math::Vec3Distance(c->pA->vPosition, c->pB->vPosition) - c->fRestLength);
        return worst;
    }
};

TEST_F(RagDollRun, ABodyDroppedOnTheFloorLiesStillWithinEightSeconds) {
    // Open floor beside the characters (the floor's top is y = 0).
    ESkinMesh* skin = Kill({250, 30, 30});
    ASSERT_NE(skin, nullptr);
    const ECharacterRagDoll& rd = *skin->m_pRagDoll;
    EXPECT_EQ(rd.m_bRejected, 0);
    const double stopped = Settle(rd);
    EXPECT_GT(stopped, 0.0);
    EXPECT_LE(stopped, 8.1);
    float lowest = 1e9f;
    for (const ZParticle* p = rd.FirstParticle(); p; p = p->pNext)
        lowest = std::min(lowest, p->vPosition.y);
    EXPECT_GE(lowest, -1.0f);
    EXPECT_LT(lowest, 10.0f); // on the floor, not hanging above it
    EXPECT_TRUE(rd.IsLyingFlat());
    // The trunk and limbs keep their size: the hip limits hold straight
    // lying legs without snapping a thigh onto its buttock. Links of a unit
    // or two are held to the same absolute error only. The landing crushes
    // the two buttock boxes, which no volume limit keeps right-handed, and
    // turns them inside out (of the 15 tetrahedra of the right one's six
    // corners 12 end mirrored, of the left 7; pelvis, thighs and knees
    // none); mirrored, they no longer fit the links to thigh and pelvis,
    // and the hip's sub-unit links stay off by about a unit (a 0.41 buttock
    // link about 1.2 long) even after 200 more relaxation sweeps at rest.
    // Neither the legs' spread, the swept stop nor the coincidence guard
    // (which never fires at rest) is the cause: without each it is as bad.
    // The thigh's top has gone through the pelvis with the wedge, whose
    // links to both then fit it mirrored better than turned back. Volume
    // limits on the wedges turned them back here (dragging the thigh out),
    // but a body shot dead then never rested (RagDollRest): there the links
    // held the mirrored wedge and the limit fought them every iteration.
    EXPECT_LE(WorstStretch(rd, 20.0f), 0.05f);
    EXPECT_LE(WorstStretch(rd, 5.0f), 0.10f);
    EXPECT_LE(WorstStretchInUnits(rd), 1.5f);
    // Lying on its back or front the pelvis rests on its own depth: its six
    // particles lie half the depth of the pelvis box (the link between its
    // front and back middle, measured at death) before and behind its
    // middle, the lower three on the floor.
    const strDistanceConstraint* depth = rd.FindDistanceConstraint("miednica5", "miednica6");
    ASSERT_NE(depth, nullptr);
    float pelvisLowest = 1e9f, pelvisMean = 0;
    for (const char* name :
         {"P_miednica1", "P_miednica4", "miednica5", "miednica6", "L_miednica2", "L_miednica3"}) {
        const float y = rd.FindParticle(name)->vPosition.y;
        pelvisLowest = std::min(pelvisLowest, y);
        pelvisMean += y / 6;
    }
    EXPECT_NEAR(pelvisLowest, 0.0f, 0.5f);
    EXPECT_NEAR(pelvisMean, depth->fRestLength / 2, 0.5f);
    // The skeleton lies as the particles do: head and pelvis low.
    Vec3 head, pelvis;
    ASSERT_TRUE(skin->GetNodePosition("Bip01_Head", &head));
    ASSERT_TRUE(skin->GetNodePosition("Bip01_Pelvis", &pelvis));
    EXPECT_LT(head.y, 30.0f);
    EXPECT_LT(pelvis.y, 30.0f);
    // Asleep, the skeleton no longer changes.
    const math::Matrix before = skin->FindNode("Bip01_Spine1")->mWorld;
    RunFrames(5);
    EXPECT_EQ(skin->FindNode("Bip01_Spine1")->mWorld, before);
}

// The world's box "barrel": 32 x 32 x 32 on the floor around (-150, 150).
bool InsideTheBarrel(const Vec3& q) {
    return q.x > -165.5f && q.x < -134.5f && q.y > 0.5f && q.y < 31.5f && q.z > 134.5f && q.z < 165.5f;
}

TEST_F(RagDollRun, ABodyDroppedOntoABoxLandsOnItsTopAndEndsBesideIt) {
    // The body stands over the barrel, 4 units short of its middle and 30
    // above its top. Its feet land on the top, the body, about 150 tall,
    // topples over an edge and ends on the floor beside the box. Never is
    // a particle inside the box.
    ESkinMesh* skin = Kill({-150, 62, 146});
    ASSERT_NE(skin, nullptr);
    const ECharacterRagDoll& rd = *skin->m_pRagDoll;
    int onTop = 0;
    double stopped = -1;
    for (int frame = 0; frame < 30 * 9 && stopped < 0; ++frame) {
        if (!rd.m_bActive) stopped = rd.m_dTimeSinceActivation;
        for (const ZParticle* p = rd.FirstParticle(); p; p = p->pNext) {
            const Vec3& q = p->vPosition;
            ASSERT_FALSE(InsideTheBarrel(q))
                << p->szName << " " << q.x << " " << q.y << " " << q.z << " frame " << frame;
            onTop += q.x > -166 && q.x < -134 && q.z > 134 && q.z < 166 && q.y >= 31.5f && q.y < 33;
        }
        RunFrames(1);
    }
    EXPECT_GT(stopped, 0.0);
    EXPECT_GT(onTop, 0); // it stood on the top
    for (const ZParticle* p = rd.FirstParticle(); p; p = p->pNext)
        EXPECT_LT(p->vPosition.y, 31.0f) << p->szName;
}

// A body lying face down, 30 units above the barrel's top, its pelvis over
// the top's middle and its head and legs reaching far past the two edges
// across its way, falls across the barrel and drapes over those edges: the
// pelvis rests on the top, head and legs hang down beside the box, and no
// particle is ever inside it. Level links of the trunk and thighs sink a
// sub-step's fall under the top with neither end piercing it; the sweep of
// each sub-step's move holds them on it, and the drape, across seeds of the
// death's random draws.
class RagDollDrape : public RagDollRun, public ::testing::WithParamInterface<unsigned> {};

TEST_P(RagDollDrape, ABodyDroppedAcrossABoxsEdgesDrapesOverThem) {
    // The model's origin lies 90 units from its pelvis, towards the feet.
    ESkinMesh* skin = Kill({-150, 62, 240}, GetParam(), true);
    ASSERT_NE(skin, nullptr);
    const ECharacterRagDoll& rd = *skin->m_pRagDoll;
    const double stopped = Settle(rd, [](const ECharacterRagDoll& r, int frame) {
        for (const ZParticle* p = r.FirstParticle(); p; p = p->pNext) {
            const Vec3& q = p->vPosition;
            ASSERT_FALSE(InsideTheBarrel(q))
                << p->szName << " " << q.x << " " << q.y << " " << q.z << " frame " << frame;
        }
    });
    EXPECT_GT(stopped, 0.0);
    EXPECT_LE(stopped, 8.1);
    // The pelvis rests on the top (on it or on one of its edges), the head
    // hangs below the top before the near edge, and a calf below it past
    // the far one.
    float pelvisLowest = 1e9f;
    for (const char* name :
         {"P_miednica1", "P_miednica4", "miednica5", "miednica6", "L_miednica2", "L_miednica3"})
        pelvisLowest = std::min(pelvisLowest, rd.FindParticle(name)->vPosition.y);
    EXPECT_GE(pelvisLowest, 31.9f);
    EXPECT_LT(pelvisLowest, 40.0f);
    auto mean = [&](const char* prefix) {
        Vec3 m;
        for (int i = 1; i <= 8; ++i)
            m += rd.FindParticle((prefix + std::to_string(i)).c_str())->vPosition * 0.125f;
        return m;
    };
    const Vec3 head = mean("glowa"), left = mean("L_lydka"), right = mean("P_lydka");
    EXPECT_LT(head.y, 31.0f);
    EXPECT_LT(head.z, 134.0f);
    const Vec3& lower = left.y < right.y ? left : right;
    EXPECT_LT(lower.y, 31.0f);
    EXPECT_GT(lower.z, 166.0f);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RagDollDrape, ::testing::Values(1u, 2u, 7u));

TEST_F(RagDollRun, AShotThroughTheHeadThrowsTheWalkingBodyDown) {
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
    RunFrames(2);
    ObjectRecord* h = g_Engine.FindObjectByName("manekin_left");
    ASSERT_TRUE(h && h->SkinMesh());
    ESkinMesh* skin = h->SkinMesh();
    SetObjectPosition(h, {250, 0, 30});
    skin->SetAnimation("idzie", true, 0.0, 1.0);
    RunFrames(8);
    // A shot along +x through the head, as the kill will aim it.
    Vec3 head, nub;
    ASSERT_TRUE(skin->GetNodePosition("Bip01_Head", &head));
    ASSERT_TRUE(skin->GetNodePosition("Bip01_HeadNub", &nub));
    const Vec3 at = (head + nub) * 0.5f;
    const Vec3 start = at - Vec3(100, 0, 0), end = at + Vec3(100, 0, 0);
    SegmentQuery query;
    query.pStart = &start;
    query.pEnd = &end;
    SegmentHit hit;
    ASSERT_TRUE(g_IntersectSegment.Test(query, &hit));
    ASSERT_EQ(hit.hObject, h);
    EXPECT_STREQ(hit.Skinned.szHitZoneName, "glowa");
    skin->StartPhysicsOLD(20.0f, 0.9f, 1, 1);
    const Vec3 direction = Vec3(1, 0, 0) * 20.0f;
    skin->ApplyRagDollHit(&hit, &direction);
    const ECharacterRagDoll& rd = *skin->m_pRagDoll;
    EXPECT_GT(rd.m_fHitImpulseTime[ragdoll::HIT_HEAD], 0.0f);
    const float headStartX = rd.FindParticle("glowa1")->vPosition.x;
    RunFrames(6);
    EXPECT_GT(rd.FindParticle("glowa1")->vPosition.x, headStartX + 2.0f); // thrown along the shot
    EXPECT_GT(Settle(rd), 0.0);
    ASSERT_TRUE(skin->GetNodePosition("Bip01_Head", &head));
    Vec3 pelvis;
    ASSERT_TRUE(skin->GetNodePosition("Bip01_Pelvis", &pelvis));
    EXPECT_LT(head.y, 30.0f);
    EXPECT_LT(pelvis.y, 30.0f);
}

TEST_F(RagDollRun, AStruckCrateBesideASleepingBodyWakesIt) {
    // The crate "crate_physics" (32 units a side around (-200, 16, -100));
    // the body falls beside it.
    ESkinMesh* skin = Kill({-200, 30, -55});
    ASSERT_NE(skin, nullptr);
    const ECharacterRagDoll& rd = *skin->m_pRagDoll;
    ASSERT_GT(Settle(rd), 0.0);
    EXPECT_EQ(rd.m_bWoken, 0);
    ObjectRecord* crate = g_Engine.FindObjectByName("crate_physics");
    ASSERT_NE(crate, nullptr);
    const float point[3] = {-200, 16, -100}, J[3] = {0, 0, 500};
    g_RigidBodySimulation.AddImpulse(crate, point, J);
    EXPECT_EQ(rd.m_bWoken, 1);
    EXPECT_EQ(rd.m_bActive, 1);
    RunFrames(2);
    EXPECT_GT(rd.m_dTimeSinceActivation, 0.0);
    EXPECT_LT(rd.m_dTimeSinceActivation, 0.2); // its clock started over
}

// A character standing or walking on the open floor, shot dead on one zone
// from one side, with the death's random draws from a seed.
struct ShotDead {
    const char* animation;
    unsigned seed;
    const char* zone;
    Vec3 along; // the way the shot travels
};
void PrintTo(const ShotDead& c, std::ostream* os) {
    *os << c.animation << " seed " << c.seed << " " << c.zone << " along (" << c.along.x << ", " << c.along.z
        << ")";
}

class RagDollRest : public RagDollRun, public ::testing::WithParamInterface<ShotDead> {};

// Once it has landed a body lies where it fell: a second and a half after
// the shot it is down, and it switches itself off within a few units of
// there. Limits that fight the links (joint corrections are velocities)
// keep a lying body jittering, and its contacts with the floor turn the
// jitter into a crawl: each of these bodies slid 40 to 170 units across the
// floor before switching off when the buttocks' wedges had volume limits.
TEST_P(RagDollRest, ABodyShotDeadComesToRestWhereItLanded) {
    const ShotDead& c = GetParam();
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
    RunFrames(2);
    ObjectRecord* h = g_Engine.FindObjectByName("manekin_left");
    ASSERT_TRUE(h && h->SkinMesh());
    ESkinMesh* skin = h->SkinMesh();
    SetObjectPosition(h, {250, 0, 30}); // open floor beside the characters
    skin->SetAnimation(c.animation, true, 0.0, 1.0);
    RunFrames(8);
    os::Srand(c.seed);
    skin->StartPhysicsOLD(20.0f, 0.9f, 1, 1);
    const Vec3 shot = c.along * 20.0f;
    skin->m_pRagDoll->ApplyHit(c.zone, &shot);
    const ECharacterRagDoll& rd = *skin->m_pRagDoll;
    RunFrames(45);
    const Vec3 landed = rd.FindParticle("miednica5")->vPosition;
    EXPECT_LT(landed.y, 20.0f) << "down";
    EXPECT_GT(Settle(rd), 0.0);
    EXPECT_LT(math::Vec3Distance(rd.FindParticle("miednica5")->vPosition, landed), 5.0f);
}

INSTANTIATE_TEST_SUITE_P(Kills, RagDollRest,
                         ::testing::Values(ShotDead{"stoi", 2, "lewa_noga", {1, 0, 0}},
                                           ShotDead{"stoi", 3, "prawa_noga", {0, 0, 1}},
                                           ShotDead{"idzie", 1, "dolny_tulow", {0, 0, 1}},
                                           ShotDead{"idzie", 2, "gorny_tulow", {0, 0, -1}},
                                           ShotDead{"idzie", 3, "lewa_noga", {0, 0, -1}},
                                           ShotDead{"idzie", 3, "prawa_noga", {-1, 0, 0}}));

} // namespace
