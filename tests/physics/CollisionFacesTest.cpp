// Collision copies of mesh objects: face groups per subset, normals, world
// faces following moves under the gathering and no-collision flags, subset
// boxes, deletion and the oriented box of the trigger test.
#include <gtest/gtest.h>

#include <random>

#include "CollisionFixture.h"
#include "render/Mesh.h"
#include "render/MeshMgr.h"
#include "world/ObjectApi.h"

using coltest::Strip;
using coltest::Subset;
using coltest::Triangle;
using math::Vec3;

namespace {

// One case: the first subset's face count and the face counts expected in each group the entry
// cuts it into, in order; 250 faces gives 100, 100 and 50.
struct GroupCase {
    const char* name;
    int faces; // of the first subset; a second subset of 3 faces follows
    // Only the first subset's groups; the second subset's 3 faces add one more box after them.
    std::vector<uint32_t> groups;
};

class FaceGroups : public CollisionTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(FaceGroups, EachSubsetIsCutIntoRunsOfAtMostHundredFacesWithItsSkipByte) {
    const GroupCase& c = GetParam();
    // Each strip triangle takes one unit along x, as the group boxes below expect; the second
    // subset's strip starts at z 5.
    Write("models\\groups.x", {Strip(c.faces), Strip(3, 5.0f)});
    ObjectRecord* h = MakeMesh("models\\groups.x", {}, 5);
    ASSERT_TRUE(h);
    // The segment test leaves out the first subset: rebuild the entry with its
    // no-intersect byte set.
    h->Mesh()->m_bNoIntersect[0] = 1;
    // Removing and adding again rebuilds the entry so it reads the byte set above; the entry made
    // with the object kept the byte at 0.
    g_CollisionMgr.DeleteObject(h);
    g_CollisionMgr.AddObject(h);
    const CollisionMeshEntry* e = g_CollisionMgr.GetEntry(h);
    ASSERT_TRUE(e);
    // Both subsets share one entry: the faces of the first, then the 3 of the second.
    ASSERT_EQ(e->dwNumFaces, uint32_t(c.faces + 3));
    // The first subset's groups plus one box, because the second subset's 3 faces fit a single
    // group.
    ASSERT_EQ(e->dwNumBoxes, c.groups.size() + 1);
    uint32_t first = 0;
    for (size_t g = 0; g < c.groups.size(); ++g) {
        SCOPED_TRACE(g);
        // Groups are contiguous: each starts where the one before ended.
        EXPECT_EQ(e->pBoxes[g].dwFirstFace, first);
        EXPECT_EQ(e->pBoxes[g].dwNumFaces, c.groups[g]);
        EXPECT_EQ(e->pBoxes[g].dwAttribId, 0u);
        // Every group of subset 0 carries the skip byte copied from m_bNoIntersect[0].
        EXPECT_EQ(e->pBoxes[g].bSkip, 1);
        // The group's box holds exactly its faces: x from its first to its last strip triangle.
        EXPECT_FLOAT_EQ(e->pBoxes[g].vLocalMin.x, float(first));
        EXPECT_FLOAT_EQ(e->pBoxes[g].vLocalMax.x, float(first + c.groups[g]));
        first += c.groups[g];
    }
    // The box after the first subset's groups belongs to the second subset, whose byte was left at
    // 0.
    const CollisionBox& last = e->pBoxes[c.groups.size()];
    EXPECT_EQ(last.dwFirstFace, uint32_t(c.faces));
    EXPECT_EQ(last.dwNumFaces, 3u);
    EXPECT_EQ(last.dwAttribId, 1u);
    EXPECT_EQ(last.bSkip, 0);
    EXPECT_EQ(last.vLocalMin, Vec3(0, 0, 5));
    EXPECT_EQ(last.vLocalMax, Vec3(3, 0, 6));
}

// The cases sit at the limit: 100 faces still fit one group, and 101 spills one face into a
// second.
INSTANTIATE_TEST_SUITE_P(Ranges, FaceGroups,
                         ::testing::Values(GroupCase{"one", 1, {1}}, GroupCase{"hundred", 100, {100}},
                                           GroupCase{"hundredAndOne", 101, {100, 1}},
                                           GroupCase{"twoHundredFifty", 250, {100, 100, 50}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollisionTest, TheEntryCopiesTheMeshAndADegenerateFaceGetsAZeroNormal) {
    Write("models\\faces.x", {{{{0, 0, 0}, {0, 0, 2}, {2, 0, 0}},    // up: (B - A) x (C - A) = (0, 4, 0)
                               {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}}}); // on a line
    ObjectRecord* h = MakeMesh("models\\faces.x", {10, 20, 30}, 5);
    const CollisionMeshEntry* e = g_CollisionMgr.GetEntry(h);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->hObject, h);
    // The two faces share no corner, so the entry keeps all 6 vertices.
    EXPECT_EQ(e->dwNumVertices, 6u);
    EXPECT_EQ(e->vLocalMin, Vec3(0, 0, 0));
    EXPECT_EQ(e->vLocalMax, Vec3(3, 3, 3));
    // Three indices per face, so this points at the second face.
    const uint16_t* f = &e->CM_dwFaces[3];
    EXPECT_EQ(e->CM_vVerticesLocal[f[2]], Vec3(3, 3, 3));
    // (0, 4, 0) normalised.
    EXPECT_EQ(e->CM_vFaceLocalNormal[0], Vec3(0, 1, 0));
    EXPECT_EQ(e->CM_vFaceNormal[0], Vec3(0, 1, 0));
    // Three corners on a line have a zero cross product, and the normal stays zero.
    EXPECT_EQ(e->CM_vFaceLocalNormal[1], Vec3(0, 0, 0));
    EXPECT_EQ(e->CM_vFaceNormal[1], Vec3(0, 0, 0));
    EXPECT_EQ(e->CM_vFacesDimMin[1], Vec3(1, 1, 1));
    EXPECT_EQ(e->CM_vFacesDimMax[1], Vec3(3, 3, 3));
    // World data moved by the position.
    EXPECT_EQ(e->CM_vVerticesWorld[f[2]], Vec3(13, 23, 33));
    // The second face's local minimum (1, 1, 1) moved by (10, 20, 30).
    EXPECT_EQ(e->CM_vFacesAABB_Min[1], Vec3(11, 21, 31));
    EXPECT_EQ(e->vWorldMin, Vec3(10, 20, 30));
    EXPECT_EQ(e->vWorldMax, Vec3(13, 23, 33));
}

TEST_F(CollisionTest, SubsetBoxesAreStoredPerAttributeRange) {
    Write("models\\subsets.x", {Strip(4), Strip(2, 7.0f), {{{-1, -2, -3}, {0, 5, 0}, {1, 0, 0}}}});
    ObjectRecord* h = MakeMesh("models\\subsets.x", {100, 0, 0}, 5);
    // Per-subset boxes are kept on the mesh manager's entry, one for each attribute range.
    const EMeshMgr::strmesh* m = g_MeshMgr.GetEntry(h->Mesh()->m_iMeshId);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->pMesh->AttributeTable().size(), 3u);
    EXPECT_EQ(m->vSubsetMin[0], Vec3(0, 0, 0));
    // Four strip triangles span 4 along x and 1 along z.
    EXPECT_EQ(m->vSubsetMax[0], Vec3(4, 0, 1));
    EXPECT_EQ(m->vSubsetMin[1], Vec3(0, 0, 7));
    EXPECT_EQ(m->vSubsetMax[1], Vec3(2, 0, 8));
    // A lone triangle's box takes the smallest and largest corner on each axis separately.
    EXPECT_EQ(m->vSubsetMin[2], Vec3(-1, -2, -3));
    EXPECT_EQ(m->vSubsetMax[2], Vec3(1, 5, 0));
}

// Flags written to the object before the move, and whether its world faces should follow that
// move.
struct FollowCase {
    const char* name;
    uint32_t flags, flags2;
    bool follows;
};

class WorldFaces : public CollisionTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(WorldFaces, FollowAMoveOnlyWhileGatheringAndNotExcluded) {
    const FollowCase& c = GetParam();
    Write("models\\tri.x", {{{{0, 0, 0}, {0, 0, 2}, {2, 0, 0}}}});
    ObjectRecord* h = MakeMesh("models\\tri.x", {}, 5);
    const CollisionMeshEntry* e = g_CollisionMgr.GetEntry(h);
    ASSERT_TRUE(e);
    // The last refresh with the faces following: lying on y = 0.
    SetObjectPosition(h, {0, 0, 0}, false);
    // Written after the refresh at the origin, so that refresh ran with the flags the object was
    // made with.
    h->dwFlags = c.flags;
    h->dwFlags2 = c.flags2;
    // Moved and turned upside down.
    orientation turned;
    turned.SetYawPitchRoll(0, 0, math::kPi);
    SetObjectPositionAndOrientation(h, {50, 60, 70}, turned, false);
    e = g_CollisionMgr.GetEntry(h);
    ASSERT_TRUE(e);
    // Box, corners and group boxes always follow.
    EXPECT_NEAR(e->vWorldMin.y, 60, 1e-3);
    // A roll of pi about z maps the triangle's x from 0..2 to -2..0, and +50 gives 48.
    EXPECT_NEAR(e->pBoxes[0].vWorldMin.x, 48, 1e-3);
    // z is unchanged by the roll: 2 + 70.
    EXPECT_NEAR(e->vWorldCorners[6].z, 72, 1e-3);
    if (c.follows) {
        EXPECT_NEAR(e->CM_vFacesAABB_Min[0].x, 48, 1e-3);
        EXPECT_NEAR(e->CM_vFacesAABB_Min[0].y, 60, 1e-3);
        // Upside down, the up normal points down.
        EXPECT_NEAR(e->CM_vFaceNormal[0].y, -1, 1e-5);
    } else {
        // Not followed: the faces still hold the pose at the origin.
        EXPECT_EQ(e->CM_vFacesAABB_Min[0], Vec3(0, 0, 0));
        EXPECT_EQ(e->CM_vFacesAABB_Max[0], Vec3(2, 0, 2));
        EXPECT_EQ(e->CM_vFaceNormal[0], Vec3(0, 1, 0));
        EXPECT_EQ(e->CM_vVerticesWorld[e->CM_dwFaces[1]], Vec3(0, 0, 2));
    }
}

// Only the 4 bit of the flags and the 0x10000 bit of flags2 matter: every other bit is set in the
// second case and it still follows.
INSTANTIATE_TEST_SUITE_P(Flags, WorldFaces,
                         ::testing::Values(FollowCase{"gathering", 4, 0, true},
                                           FollowCase{"gatheringWithOtherBits", 0xFFFF, 0xFFFEFFFF, true},
                                           FollowCase{"noGathering", 1 | 8, 0, false},
                                           FollowCase{"noCollision", 4, 0x10000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// World faces are made when something reads them: a gathering after several
// moves hands out the faces of the last move whose faces followed.
TEST_F(CollisionTest, AGatheringAfterMovesTakesTheFacesOfTheLastFollowingMove) {
    Write("models\\tri.x", {{{{0, 0, 0}, {0, 0, 2}, {2, 0, 0}}}});
    ObjectRecord* h = MakeMesh("models\\tri.x", {}, 4 | 8); // gathering, faces in mode 0
    ASSERT_TRUE(h);
    // Gathers within 5 of a point and returns the corners only when exactly one triangle is found,
    // else nothing.
    auto gather = [](const Vec3& at) {
        CollisionTriangle t[4];
        uint32_t n = 0;
        const Vec3 lo = at - Vec3(5, 5, 5), hi = at + Vec3(5, 5, 5);
        g_CollisionMgr.GetTrianglesInBox(&lo, &hi, t, &n, 4, 0);
        return n == 1 ? std::vector<Vec3>{t[0].vVertices[0], t[0].vVertices[1], t[0].vVertices[2]}
                      : std::vector<Vec3>{};
    };
    orientation turned;
    turned.SetYawPitchRoll(0.3f, 0, 0);
    // Three moves in a row; only the last pose should come back from the gathering.
    for (const Vec3& at : {Vec3(10, 0, 0), Vec3(20, 5, 0), Vec3(30, 5, 7)})
        SetObjectPositionAndOrientation(h, at, turned, false);
    const std::vector<Vec3> faces = gather({31, 5, 8});
    ASSERT_EQ(faces.size(), 3u);
    const math::Matrix& world = h->Mesh()->m_mWorld;
    const Vec3 local[3] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(faces[size_t(k)], math::Vec3TransformCoord(local[k], world)) << k;
    // Moved on without its faces following: they stay where they were.
    h->dwFlags2 |= ECollisionMgr::FLAG2_NO_COLLISION;
    // The flag is cleared again before gathering, so an empty result shows the faces stayed
    // behind, not that the gathering was refused.
    SetObjectPosition(h, {200, 0, 0}, false);
    h->dwFlags2 &= ~ECollisionMgr::FLAG2_NO_COLLISION;
    EXPECT_TRUE(gather({201, 0, 1}).empty());
    const CollisionMeshEntry* e = g_CollisionMgr.GetEntry(h);
    ASSERT_TRUE(e);
    // The world vertices still hold the pose of the last move whose faces followed.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(e->CM_vVerticesWorld[e->CM_dwFaces[k]], faces[size_t(k)]) << k;
}

struct BoxCase {
    const char* name;
    std::vector<Subset> subsets;
    // Expected true for the cases that leave the mesh a single group, false for two subsets or 101
    // faces.
    bool groupIsEntryBox;
};

class WorldBoxes : public CollisionTest, public ::testing::WithParamInterface<BoxCase> {};

// However they are worked out, the entry's box and corners and every group's
// box are their local boxes through the object's world matrix, exactly.
TEST_P(WorldBoxes, AreTheLocalBoxesThroughTheWorldMatrixAtEveryPose) {
    const BoxCase& c = GetParam();
    Write("models\\boxes.x", c.subsets);
    ObjectRecord* h = MakeMesh("models\\boxes.x", {}, 5);
    ASSERT_TRUE(h);
    const CollisionMeshEntry* e = g_CollisionMgr.GetEntry(h);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->bGroupIsEntryBox, c.groupIsEntryBox);
    const EMesh* mesh = h->Mesh();
    // Transforms the eight local corners and takes their per-axis extremes; equality is exact, and
    // corners are compared only when given.
    auto expectThrough = [&](const Vec3& min, const Vec3& max, const Vec3& worldMin, const Vec3& worldMax,
                             const Vec3* worldCorners, int pose) {
        Vec3 corners[8];
        BoxCorners(min, max, corners);
        Vec3 lo, hi;
        for (int i = 0; i < 8; ++i) {
            const Vec3 p = math::Vec3TransformCoord(corners[i], mesh->m_mWorld);
            // The first corner seeds both extremes.
            lo = i ? math::Vec3Minimize(lo, p) : p;
            hi = i ? math::Vec3Maximize(hi, p) : p;
            if (worldCorners) {
                EXPECT_EQ(worldCorners[i], p) << pose << " corner " << i;
            }
        }
        EXPECT_EQ(worldMin, lo) << pose;
        EXPECT_EQ(worldMax, hi) << pose;
    };
    // A fixed seed, so every run tries the same 40 poses.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int pose = 0; pose < 40; ++pose) {
        orientation o;
        o.SetYawPitchRoll(3 * u(rng), 3 * u(rng), 3 * u(rng));
        // Scale and rotation angles are never reset, so later poses keep the last ones set.
        if (pose % 4 == 1) SetObjectScale(h, {2 + u(rng), 1.5f + u(rng), 3 + 2 * u(rng)});
        if (pose % 4 == 2) h->vRotationAngles = {90 * u(rng), 0, 45 * u(rng)};
        SetObjectPositionAndOrientation(h, {500 * u(rng), 100 * u(rng), 500 * u(rng)}, o, false);
        expectThrough(e->vLocalMin, e->vLocalMax, e->vWorldMin, e->vWorldMax, e->vWorldCorners, pose);
        for (uint32_t g = 0; g < e->dwNumBoxes; ++g)
            expectThrough(e->pBoxes[g].vLocalMin, e->pBoxes[g].vLocalMax, e->pBoxes[g].vWorldMin,
                          e->pBoxes[g].vWorldMax, nullptr, pose);
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, WorldBoxes,
                         ::testing::Values(BoxCase{"oneGroup", {coltest::SubdividedBox(6)}, true},
                                           BoxCase{"oneGroupOfAHundredFaces", {Strip(100)}, true},
                                           BoxCase{"twoSubsets", {Strip(4), Strip(2, 7.0f)}, false},
                                           BoxCase{"twoGroupsOfOneSubset", {Strip(101)}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollisionTest, MeshesWithoutFacesOrTooManyVerticesGetNoEntry) {
    ObjectRecord* skin = MakeSkin({}, 5);
    ObjectRecord* light = Make(OT_LIGHT);
    ASSERT_TRUE(skin && light);
    // A skinned object and a light get no collision entry, number 0.
    EXPECT_EQ(skin->iCollisionNumber, 0);
    EXPECT_EQ(light->iCollisionNumber, 0);
    // 22,000 triangles sharing no corner: 66,000 vertices do not fit 16-bit
    // indices, so the mesh does not load and the engine refuses the object.
    coltest::Subset apart;
    for (int i = 0; i < 22000; ++i)
        apart.push_back({{float(i), 0, 0}, {float(i), 0, 1}, {float(i) + 0.5f, 0, 0}});
    Write("models\\huge.x", {apart});
    EXPECT_EQ(MakeMesh("models\\huge.x", {}, 5), nullptr);
    // The mesh failed to load, so the manager holds no id for the file.
    EXPECT_EQ(g_MeshMgr.GetMesh("models\\huge.x"), -1);
}

TEST_F(CollisionTest, DeletingAnObjectWithoutAnEntryOnlyClearsTheTouchLists) {
    ObjectRecord* skin = MakeSkin({0, 0, 0}, 5);
    ObjectRecord* mesh = MakeMesh("models\\box.x", {100, 0, 0}, 5);
    // The finder box spans both objects, at x 0 and x 100.
    Finder* f = BoxFinder({-10, 0, -10}, {110, 10, 10});
    ASSERT_TRUE(f);
    ASSERT_TRUE(InList(f, skin) && InList(f, mesh));
    const int entries = g_CollisionMgr.NumEntries();
    const int nodes = g_CollisionMgr.NumTouchNodes();
    g_Engine.DeleteObject(skin);
    EXPECT_FALSE(InList(f, skin));
    EXPECT_TRUE(InList(f, mesh));
    // The skin had no entry, so the count of entries stays the same and only its touch node goes.
    EXPECT_EQ(g_CollisionMgr.NumEntries(), entries);
    EXPECT_EQ(g_CollisionMgr.NumTouchNodes(), nodes - 1);
    g_Engine.DeleteObject(mesh);
    // Deleting the mesh removes both its entry and its last touch node.
    EXPECT_EQ(g_CollisionMgr.GetTouchCount(f), 0u);
    EXPECT_EQ(g_CollisionMgr.NumEntries(), entries - 1);
}

TEST_F(CollisionTest, TheTriggerTestCrossesTheTurnedBoxTheManagerKeeps) {
    // The 64-unit crate turned 45 degrees about y: its corner reaches 45.25 along x.
    ObjectRecord* h = MakeMesh("models\\box.x", {}, 5);
    orientation turned;
    turned.SetYawPitchRoll(math::kPi / 4, 0, 0);
    SetObjectOrientation(h, turned);
    const Vec3 inside[2] = {{44, 32, -1}, {44, 32, 1}};
    const Vec3 outside[2] = {{30, 32, 30}, {31, 32, 29}}; // within the unturned box, outside the turned one
    // A short segment across x 44, inside the turned corner's reach of 45.25.
    EXPECT_TRUE(h->Mesh()->IntersectSegmentBox(&inside[0], &inside[1]));
    EXPECT_FALSE(h->Mesh()->IntersectSegmentBox(&outside[0], &outside[1]));
    // A null end point gives no hit.
    EXPECT_FALSE(h->Mesh()->IntersectSegmentBox(nullptr, &inside[1]));
}

} // namespace
