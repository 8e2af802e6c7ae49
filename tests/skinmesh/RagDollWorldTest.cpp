// The world around a falling body: which triangles the ragdoll gathers (its
// filter by edge sums, the box grown from the character's bounds, the one
// finder it moves, the 1000 cap, the player's body left out and its flags
// given back whole), and how a constraint segment is pushed out of a wall
// and backed off; what went through a crate's face during a sub-step set
// back in front of it; the ray test over what was gathered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/Geometry.h"
#include "physics/CollisionMgr.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "tests/physics/CollisionFixture.h"
#include "tests/support/Restore.h"
#include "world/ObjectApi.h"
#include "world/WorldHooks.h"

namespace {

using math::Vec3;

// ---- The filter --------------------------------------------------------------------------

struct EdgeCase {
    float l0, l1, l2;
    bool kept;
};

TEST(RagDollTriangleFilter, LeavesOutSmallTrianglesAndSlivers) {
    const EdgeCase cases[] = {
        {2, 45, 46, false}, // a sliver: one short edge between two long ones
        {2, 45, 30, true},  // one long edge is not enough
        {45, 2, 46, false}, // the short edge tested second
        {45, 46, 2, false}, // and third
        {2.9f, 40.1f, 40.1f, false},
        {3, 41, 41, true},            // not below 3
        {2, 40, 41, true},            // 40 does not exceed 40
        {14.9f, 14.9f, 14.9f, false}, // every edge below 15
        {14.9f, 14.9f, 15, true},
        {0, 0, 0, false},
    };
    for (const EdgeCase& c : cases)
        EXPECT_EQ(ragdoll::KeepsTriangle(c.l0, c.l1, c.l2), c.kept) << c.l0 << " " << c.l1 << " " << c.l2;
}

// ---- Gathering --------------------------------------------------------------------------

ObjectRecord* g_player = nullptr;

class RagDollGathering : public CollisionTest {
  protected:
    void SetUp() override {
        CollisionTest::SetUp();
        namespace fs = std::filesystem;
        const fs::path data = fs::path(ZT_SOURCE_DIR) / "data";
        fs::copy(data / "models" / "manekin", dir_ / "models" / "manekin", fs::copy_options::recursive);
        fs::copy(data / "models" / "common", dir_ / "models" / "common", fs::copy_options::recursive);
        hooks_ = worldhooks::Installed();
        worldhooks::Hooks h = hooks_;
        h.PlayerObject = [] { return g_player; };
        worldhooks::Install(h);
        g_player = nullptr;
    }
    void TearDown() override {
        worldhooks::Install(hooks_);
        g_player = nullptr;
        CollisionTest::TearDown();
    }

    // The test character standing at the origin, and its gathering box.
    ECharacterRagDoll& Character() {
        AddObjectParams p;
        p.dwType = OT_SKINMESH;
        std::snprintf(p.szFileName, sizeof p.szFileName, "%s", "models\\manekin\\manekin.x");
        p.dwFlags = 1 | 4;
        ObjectRecord* h = g_Engine.AddObject(p);
        EXPECT_NE(h, nullptr);
        skin_ = h ? h->SkinMesh() : nullptr;
        EXPECT_NE(skin_, nullptr);
        EXPECT_NE(skin_->m_pRagDoll, nullptr);
        return *skin_->m_pRagDoll;
    }
    void Box(Vec3* min, Vec3* max) const {
        Vec3 lo, hi;
        skin_->GetBoundingBox(&lo, &hi);
        const Vec3 c = (lo + hi) * 0.5f, e = (hi - lo) * 0.55f;
        *min = c - e;
        *max = c + e;
    }
    // A large triangle in the plane y = height, inside the box's x and z.
    coltest::Triangle Floor(float height, float inset = 1.0f) const {
        Vec3 min, max;
        Box(&min, &max);
        return {{min.x + inset, height, min.z + inset},
                {min.x + inset, height, max.z - inset},
                {max.x - inset, height, min.z + inset}};
    }

    worldhooks::Hooks hooks_;
    ESkinMesh* skin_ = nullptr;
};

TEST_F(RagDollGathering, KeepsWhatIsAroundTheBodyInTheGrownBounds) {
    ECharacterRagDoll& rd = Character();
    Vec3 min, max;
    Box(&min, &max);
    ASSERT_GT(max.y - min.y, 100.0f); // the standing character's height
    const float y = (min.y + max.y) * 0.5f;
    const Vec3 c = (min + max) * 0.5f;
    // Kept, a sliver (edge sums 2, 45, 46), a small one, and one far away.
    const coltest::Triangle floor = Floor(y);
    const coltest::Triangle sliver = {c, c + Vec3(2, 0, 0), c + Vec3(1.5f, 44.5f, 0)};
    const coltest::Triangle small = {c, c + Vec3(5, 0, 0), c + Vec3(0, 0, 5)};
    const coltest::Triangle far = {{5000, 0, 5000}, {5000, 0, 5100}, {5100, 0, 5000}};
    Write("models\\around.x", {{floor, sliver, small, far}});
    ASSERT_NE(MakeMesh("models\\around.x", {0, 0, 0}, 1 | 4), nullptr);

    rd.m_dwCollisionStamp = 7;
    rd.GatherWorldTriangles();
    ASSERT_EQ(rd.m_iNumCollisionTriangles, 1u);
    const CollisionTriangle& t = rd.m_pCharacterCollisionTrojkaty[0];
    EXPECT_EQ(t.vVertices[0], floor.a);
    EXPECT_EQ(t.vVertices[1], floor.b);
    EXPECT_EQ(t.vVertices[2], floor.c);
    EXPECT_EQ(t.dwSpare, 0xFFFFFFFFu);
    EXPECT_EQ(rd.m_dwCollisionStamp, 0u);
    // The finder spans the bounds grown by a tenth.
    ASSERT_NE(rd.m_pCollisionFinder, nullptr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(rd.m_pCollisionFinder->vMin.data()[k], min.data()[k], 1e-3f) << k;
        EXPECT_NEAR(rd.m_pCollisionFinder->vMax.data()[k], max.data()[k], 1e-3f) << k;
    }

    // The body moves: the same finder follows it and finds nothing there.
    const Finder* finder = rd.m_pCollisionFinder;
    const int finders = g_CollisionMgr.NumFinders();
    SetObjectPosition(skin_->m_hObject, {3000, 0, 0});
    skin_->UpdateNodeMatrices();
    rd.GatherWorldTriangles();
    EXPECT_EQ(rd.m_pCollisionFinder, finder);
    EXPECT_EQ(g_CollisionMgr.NumFinders(), finders);
    EXPECT_EQ(rd.m_iNumCollisionTriangles, 0u);
    EXPECT_GT(rd.m_pCollisionFinder->vMin.x, 2000.0f);
}

TEST_F(RagDollGathering, AfterALoadTheNextStepGathersThroughANewFinder) {
    ECharacterRagDoll& rd = Character();
    Vec3 min, max;
    Box(&min, &max);
    Write("models\\floor.x", {{Floor((min.y + max.y) * 0.5f)}});
    ASSERT_NE(MakeMesh("models\\floor.x", {0, 0, 0}, 1 | 4), nullptr);
    rd.GatherWorldTriangles();
    ASSERT_NE(rd.m_pCollisionFinder, nullptr);
    const int finders = g_CollisionMgr.NumFinders();

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    rd.SaveState(f);
    std::rewind(f);
    EXPECT_TRUE(rd.LoadState(f));
    std::fclose(f);
    EXPECT_EQ(rd.m_pCollisionFinder, nullptr);
    EXPECT_EQ(g_CollisionMgr.NumFinders(), finders - 1) << "the old finder given back";

    rd.m_iNumCollisionTriangles = 0;
    support::Restore<float> frameTime(g_Engine.m_fFrameTime);
    g_Engine.m_fFrameTime = 1.0f / 30.0f;
    rd.m_fStepTime = ECharacterRagDoll::STEP_TIME;
    rd.m_fTimeAccumulator = 0;
    rd.Step();
    ASSERT_NE(rd.m_pCollisionFinder, nullptr);
    EXPECT_EQ(g_CollisionMgr.NumFinders(), finders);
    EXPECT_EQ(rd.m_iNumCollisionTriangles, 1u);
}

TEST_F(RagDollGathering, KeepsAtMostAThousand) {
    ECharacterRagDoll& rd = Character();
    Vec3 min, max;
    Box(&min, &max);
    coltest::Subset many;
    for (int i = 0; i < 1100; ++i)
        many.push_back(Floor(min.y + 1 + i * 0.1f));
    Write("models\\many.x", {many});
    ASSERT_NE(MakeMesh("models\\many.x", {0, 0, 0}, 1 | 4), nullptr);
    rd.GatherWorldTriangles();
    EXPECT_EQ(rd.m_iNumCollisionTriangles, ECharacterRagDoll::MAX_COLLISION_TRIANGLES);
}

TEST_F(RagDollGathering, ThePlayersBodyIsLeftOutAndItsFlagsComeBackWhole) {
    ECharacterRagDoll& rd = Character();
    Vec3 min, max;
    Box(&min, &max);
    Write("models\\world.x", {{Floor(min.y + 10)}});
    Write("models\\player.x", {{Floor(min.y + 20)}});
    ASSERT_NE(MakeMesh("models\\world.x", {0, 0, 0}, 1 | 4), nullptr);
    ObjectRecord* player = MakeMesh("models\\player.x", {0, 0, 0}, 1 | 4 | 0x100);
    ASSERT_NE(player, nullptr);

    // Without a player object everything is gathered.
    rd.GatherWorldTriangles();
    EXPECT_EQ(rd.m_iNumCollisionTriangles, 2u);

    g_player = player;
    uint32_t before = 0;
    GetObjectFlags(player, &before);
    rd.GatherWorldTriangles();
    ASSERT_EQ(rd.m_iNumCollisionTriangles, 1u);
    EXPECT_FLOAT_EQ(rd.m_pCharacterCollisionTrojkaty[0].vVertices[0].y, min.y + 10);
    uint32_t after = 0;
    GetObjectFlags(player, &after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(player->bVisible, 1);
}

// ---- Collision ----------------------------------------------------------------------------

// A square wall of two triangles in the plane x = 0, facing +x.
// The quad's two halves (corners 0 1 2 and 0 2 3) into the ragdoll's
// gathered triangles, after those already there, unmarked.
void AddQuad(ECharacterRagDoll& rd, const Vec3 (&c)[4], const Vec3& normal) {
    const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : halves) {
        CollisionTriangle& out = rd.m_pCharacterCollisionTrojkaty[rd.m_iNumCollisionTriangles++];
        out = {};
        for (int v = 0; v < 3; ++v)
            out.vVertices[v] = c[t[v]];
        out.vNormal = normal;
        out.vMin =
            math::Vec3Minimize(math::Vec3Minimize(out.vVertices[0], out.vVertices[1]), out.vVertices[2]);
        out.vMax =
            math::Vec3Maximize(math::Vec3Maximize(out.vVertices[0], out.vVertices[1]), out.vVertices[2]);
        out.dwSpare = 0xFFFFFFFFu;
    }
}

void Wall(ECharacterRagDoll& rd) {
    rd.m_iNumCollisionTriangles = 0;
    AddQuad(rd, {{0, -50, -50}, {0, 50, -50}, {0, 50, 50}, {0, -50, 50}}, {1, 0, 0});
}

struct SegmentCase {
    const char* name;
    Vec3 a, b;
    bool hit;
    float maxA; // the end's x after the push stays within [0, maxA]
};

class RagDollCollision : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(RagDollCollision, ASegmentThroughAWallEndsOnItsNearSide) {
    const SegmentCase& c = GetParam();
    ECharacterRagDoll rd;
    ASSERT_TRUE(rd.CreateTriangleBuffer());
    ASSERT_TRUE(rd.AddParticle("a", nullptr, false, 0, nullptr));
    ASSERT_TRUE(rd.AddParticle("b", nullptr, false, 0, nullptr));
    ASSERT_TRUE(rd.AddParticle("c", nullptr, false, 0, nullptr));
    ASSERT_TRUE(rd.AddDistanceConstraint("a", "b", 0, 0, false, 0, 0, nullptr));
    ASSERT_TRUE(rd.AddDistanceConstraint("b", "c", 0, 0, false, 0, 0, nullptr)); // first in the list
    ZParticle* a = rd.FindParticle("a");
    ZParticle* b = rd.FindParticle("b");
    ZParticle* far = rd.FindParticle("c");
    a->vPosition = c.a;
    b->vPosition = c.b;
    far->vPosition = c.b + Vec3(0, 0, 200); // b-c lies past the wall's edge
    Wall(rd);
    rd.m_dwCollisionStamp = 0;

    rd.CollideWithTriangles();
    EXPECT_EQ(rd.m_dwCollisionStamp, 2u); // one a constraint, hit or not
    const Vec3 moved = a->vPosition - c.a;
    EXPECT_EQ(b->vPosition - c.b, moved); // the segment moves whole
    EXPECT_EQ(moved.y, 0.0f);
    EXPECT_EQ(moved.z, 0.0f);
    EXPECT_EQ(a->dwContactCount, c.hit ? 1u : 0u);
    EXPECT_EQ(b->dwContactCount, c.hit ? 1u : 0u);
    EXPECT_EQ(far->dwContactCount, 0u);
    if (!c.hit) {
        EXPECT_EQ(moved, Vec3());
        return;
    }
    // Out of the wall on the side its normal faces, backed off towards
    // where it came from, and the wall marked with the a-b constraint's
    // stamp (the second in the list).
    EXPECT_GE(a->vPosition.x, 0.0f);
    EXPECT_LE(a->vPosition.x, c.maxA);
    for (uint32_t i = 0; i < rd.m_iNumCollisionTriangles; ++i)
        EXPECT_FALSE(SegmentTriangleIntersectWithNormal(
            a->vPosition, b->vPosition, rd.m_pCharacterCollisionTrojkaty[i].vVertices[0],
            rd.m_pCharacterCollisionTrojkaty[i].vVertices[1],
            rd.m_pCharacterCollisionTrojkaty[i].vVertices[2], {1, 0, 0}));
    bool marked = false;
    for (uint32_t i = 0; i < rd.m_iNumCollisionTriangles; ++i)
        marked |= rd.m_pCharacterCollisionTrojkaty[i].dwSpare == 1u;
    EXPECT_TRUE(marked);
}

INSTANTIATE_TEST_SUITE_P(Segments, RagDollCollision,
                         ::testing::Values(
                             // Half a unit in: one push of a whole unit, then back by halves.
                             SegmentCase{"shallow", {-0.5f, 0, 0}, {3, 0, 0}, true, 0.5f},
                             // Ten units in: eleven passes, then back to within a unit.
                             SegmentCase{"deep", {-10.2f, 1, 2}, {3, 1, 2}, true, 1.0f},
                             SegmentCase{"beside_the_wall", {1, 0, 0}, {3, 0, 0}, false, 0},
                             SegmentCase{"past_its_edge", {-1, 80, 0}, {3, 80, 0}, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RagDollCollisionLimits, ThirtyPassesAtMost) {
    ECharacterRagDoll rd;
    ASSERT_TRUE(rd.CreateTriangleBuffer());
    rd.AddParticle("a", nullptr, false, 0, nullptr);
    rd.AddParticle("b", nullptr, false, 0, nullptr);
    rd.AddDistanceConstraint("a", "b", 0, 0, false, 0, 0, nullptr);
    // Off the wall's diagonal: one triangle a pass.
    rd.FindParticle("a")->vPosition = {-40.5f, 10, -20};
    rd.FindParticle("b")->vPosition = {3, 10, -20};
    Wall(rd);
    rd.CollideWithTriangles();
    // Thirty units out of forty; still crossing, so no back-off moves it.
    EXPECT_FLOAT_EQ(rd.FindParticle("a")->vPosition.x, -10.5f);
    EXPECT_EQ(rd.FindParticle("a")->dwContactCount, 1u);
}

// ---- What went through a surface during the sub-step ------------------------------------

// A crate 32 units a side standing on y = 0 around the origin, its ten
// faces (no bottom) facing out.
void Crate(ECharacterRagDoll& rd) {
    const Vec3 c[8] = {{-16, 0, -16},  {16, 0, -16},  {16, 0, 16},  {-16, 0, 16},
                       {-16, 32, -16}, {16, 32, -16}, {16, 32, 16}, {-16, 32, 16}};
    struct Face {
        int v[4];
        Vec3 normal;
    };
    const Face faces[5] = {{{4, 7, 6, 5}, {0, 1, 0}},
                           {{1, 5, 6, 2}, {1, 0, 0}},
                           {{0, 3, 7, 4}, {-1, 0, 0}},
                           {{2, 6, 7, 3}, {0, 0, 1}},
                           {{0, 4, 5, 1}, {0, 0, -1}}};
    rd.m_iNumCollisionTriangles = 0;
    for (const Face& f : faces)
        AddQuad(rd, {c[f.v[0]], c[f.v[1]], c[f.v[2]], c[f.v[3]]}, f.normal);
}

struct SweepCase {
    const char* name;
    Vec3 a0, b0; // where the link's ends stood when the sub-step began
    Vec3 a1, b1; // and stand now
    Vec3 a, b;   // where they are set back to (hand-computed)
    uint32_t contactA, contactB;
};

class RagDollSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(RagDollSweep, WhatCameThroughTheCratesFaceIsSetBackInFrontOfIt) {
    const SweepCase& c = GetParam();
    ECharacterRagDoll rd;
    ASSERT_TRUE(rd.CreateTriangleBuffer());
    ASSERT_TRUE(rd.AddParticle("a", nullptr, false, 0, nullptr));
    ASSERT_TRUE(rd.AddParticle("b", nullptr, false, 0, nullptr));
    ASSERT_TRUE(rd.AddDistanceConstraint("a", "b", 0, 0, false, 0, 0, nullptr));
    ZParticle* a = rd.FindParticle("a");
    ZParticle* b = rd.FindParticle("b");
    a->vImpulseStartPosition = c.a0;
    b->vImpulseStartPosition = c.b0;
    a->vPosition = c.a1;
    b->vPosition = c.b1;
    Crate(rd);

    rd.StopAtSurfaces();
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR((&a->vPosition.x)[axis], (&c.a.x)[axis], 1e-3f) << "a, axis " << axis;
        EXPECT_NEAR((&b->vPosition.x)[axis], (&c.b.x)[axis], 1e-3f) << "b, axis " << axis;
    }
    EXPECT_EQ(a->dwContactCount, c.contactA);
    EXPECT_EQ(b->dwContactCount, c.contactB);
    // The push out of the faces then finds nothing to do: the link crosses
    // no face where it now lies.
    const Vec3 a2 = a->vPosition, b2 = b->vPosition;
    rd.CollideWithTriangles();
    EXPECT_EQ(a->vPosition, a2);
    EXPECT_EQ(b->vPosition, b2);
}

// Hand-computed from the crate's faces (the top's two triangles meet on
// the diagonal x = z) and the 0.01 the stops leave off a surface.
const SweepCase kSweepCases[] = {
    // Both ends sink through the top: each stops on it.
    {"both_ends_onto_the_top",
     {0, 32.05f, -2},
     {0, 32.05f, 2},
     {0, 31.95f, -2},
     {0, 31.95f, 2},
     {0, 32.01f, -2},
     {0, 32.01f, 2},
     1,
     1},
    // Level across the whole top, both ends beside the crate: neither end
    // pierces anything. The edges it slipped under, in the order the top's
    // two triangles give them: x = -16 (a tenth along, 0.06 up there: 0.9
    // and 0.1 of 0.06 / 0.82), the diagonal at x = 0 (half-way, 0.0234 up),
    // x = 16 (nine tenths along, 0.0234 up).
    {"level_across_the_top",
     {-20, 32.05f, 0},
     {20, 32.05f, 0},
     {-20, 31.95f, 0},
     {20, 31.95f, 0},
     {-20, 32.0421f, 0},
     {20, 32.0064f, 0},
     1,
     1},
    // Sliding as it sinks, each end meets the top half-way; the rest of its
    // move from there (0.01 off the top) runs 2 along the top and 0.06 into
    // it, so it slides on by 2 less 0.06.
    {"sliding_onto_the_top",
     {0, 32.05f, -2},
     {0, 32.05f, 2},
     {4, 31.95f, -2},
     {4, 31.95f, 2},
     {3.94f, 32.01f, -2},
     {3.94f, 32.01f, 2},
     1,
     1},
    // Pressed in harder than pulled along (0.025 along, 0.06 in): each end
    // stays where it met the top.
    {"pressed_onto_the_top",
     {0, 32.05f, -2},
     {0, 32.05f, 2},
     {0.05f, 31.95f, -2},
     {0.05f, 31.95f, 2},
     {0.025f, 32.01f, -2},
     {0.025f, 32.01f, 2},
     1,
     1},
    // One end over the top, one hanging beside: the inner end stops on the
    // top (32.01). The link then lies 0.02 under the edge at x = 16, half-way
    // along it, and that point goes back to where it met the top plus 0.01,
    // 0.03 up: half of the ends' least move 0.06 each.
    {"one_end_over_the_edge",
     {10, 32.05f, 0},
     {22, 32.05f, 0},
     {10, 31.95f, 0},
     {22, 31.95f, 0},
     {10, 32.04f, 0},
     {22, 31.98f, 0},
     2,
     1},
    // The edge a quarter along: the point 0.005 under it goes up 0.015;
    // weights 0.75 and 0.25 over 0.75^2 + 0.25^2 give the near end 0.018 and
    // the far end 0.006.
    {"edge_a_quarter_along",
     {13, 32.05f, 0},
     {25, 32.05f, 0},
     {13, 31.95f, 0},
     {25, 31.95f, 0},
     {13, 32.028f, 0},
     {25, 31.956f, 0},
     2,
     1},
    // Into a side: the end that went in stops at its face.
    {"into_a_side",
     {20, 10, 0},
     {16.5f, 10, 0},
     {18, 10, 0},
     {14.5f, 10, 0},
     {18, 10, 0},
     {16.01f, 10, 0},
     0,
     1},
    // Beside the crate, and out through the top from inside: left alone.
    {"beside_the_crate",
     {20, 32.05f, 0},
     {24, 32.05f, 0},
     {20, 31.95f, 0},
     {24, 31.95f, 0},
     {20, 31.95f, 0},
     {24, 31.95f, 0},
     0,
     0},
    {"out_from_behind",
     {0, 31.95f, -2},
     {0, 31.95f, 2},
     {0, 32.05f, -2},
     {0, 32.05f, 2},
     {0, 32.05f, -2},
     {0, 32.05f, 2},
     0,
     0},
};

INSTANTIATE_TEST_SUITE_P(Links, RagDollSweep, ::testing::ValuesIn(kSweepCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RagDollSweepFault, ALevelLinkUnderTheTopIsNotSeenByThePushAlone) {
    // The fault the sweep mends: a level link sunk a sub-step's fall under
    // the top, its ends over the top, crosses no face, so the push leaves
    // it inside the crate.
    ECharacterRagDoll rd;
    ASSERT_TRUE(rd.CreateTriangleBuffer());
    rd.AddParticle("a", nullptr, false, 0, nullptr);
    rd.AddParticle("b", nullptr, false, 0, nullptr);
    rd.AddDistanceConstraint("a", "b", 0, 0, false, 0, 0, nullptr);
    ZParticle* a = rd.FindParticle("a");
    ZParticle* b = rd.FindParticle("b");
    a->vImpulseStartPosition = {-8, 32.05f, 0};
    b->vImpulseStartPosition = {8, 32.05f, 0};
    a->vPosition = {-8, 31.9f, 0};
    b->vPosition = {8, 31.9f, 0};
    Crate(rd);
    rd.CollideWithTriangles();
    EXPECT_FLOAT_EQ(a->vPosition.y, 31.9f);
    rd.StopAtSurfaces();
    EXPECT_NEAR(a->vPosition.y, 32.01f, 1e-3f);
    EXPECT_NEAR(b->vPosition.y, 32.01f, 1e-3f);
}

TEST(RagDollRayTest, CrossesOnlyWhatWasGathered) {
    ECharacterRagDoll rd;
    ASSERT_TRUE(rd.CreateTriangleBuffer());
    EXPECT_FALSE(rd.RayTest({-5, 0, 0}, {5, 0, 0})); // nothing gathered
    Wall(rd);
    EXPECT_TRUE(rd.RayTest({-5, 0, 0}, {5, 0, 0}));
    EXPECT_TRUE(rd.RayTest({5, 10, 10}, {-5, 10, 10})); // from either side
    EXPECT_FALSE(rd.RayTest({1, 0, 0}, {5, 0, 0}));
    EXPECT_FALSE(rd.RayTest({-5, 60, 0}, {5, 60, 0}));
}

} // namespace
