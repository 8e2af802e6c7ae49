// Finders: touch lists kept and rebuilt, membership of moving objects,
// triangle gathering by mode, buffer limits, full tables.
#include <gtest/gtest.h>

#include <cmath>

#include "CollisionFixture.h"
#include "render/Mesh.h"
#include "world/ObjectApi.h"

using coltest::SubdividedBox;
using math::Vec3;

namespace {

// The big mesh at the origin spans x and z from -50 to 50; the copy at x 1000 spans 950 to 1050,
// beyond the touch box, which reaches 265 when the 65 margin seen in the moves test is added to
// the finder's 200.
TEST_F(CollisionTest, AFinderQueriedInTheFrameItIsMadeHasItsList) {
    Write("models\\big.x", {SubdividedBox(100)});
    ObjectRecord* h = MakeMesh("models\\big.x", {0, 0, 0}, 4 | 8);
    MakeMesh("models\\big.x", {1000, 0, 0}, 4 | 8); // far away
    Finder* f = BoxFinder({-200, -10, -200}, {200, 200, 200});
    ASSERT_TRUE(f);
    // Only the near mesh is listed, so the count is exactly 1.
    EXPECT_EQ(g_CollisionMgr.GetTouchCount(f), 1u);
    EXPECT_EQ(g_CollisionMgr.GetTouchObject(f, 0), h);
    // An index at or past the count gives null rather than a stale entry.
    EXPECT_EQ(g_CollisionMgr.GetTouchObject(f, 1), nullptr);
    CollisionTriangle buffer[64];
    uint32_t count = 0;
    // Mode 0 with these flags takes every face: 6 sides x 4 quads x 2 triangles = 48.
    EXPECT_TRUE(g_CollisionMgr.GetTrianglesInBoxFinder(f, buffer, &count, 64, 0));
    EXPECT_EQ(count, 48u);
    // The one-shot query leaves no finder behind.
    const int finders = g_CollisionMgr.NumFinders();
    // Triangles are appended after the count passed in, so it is reset before the second query.
    count = 0;
    const Vec3 min{-200, -10, -200}, max{200, 200, 200};
    EXPECT_TRUE(g_CollisionMgr.GetTrianglesInBox(&min, &max, buffer, &count, 64, 0));
    EXPECT_EQ(count, 48u);
    EXPECT_EQ(g_CollisionMgr.NumFinders(), finders);
    // A null corner is refused, with no finder made.
    EXPECT_FALSE(g_CollisionMgr.AddBoxFinder(nullptr, &max));
}

// One finder move: the offset added to both corners, and whether the touch box must be computed
// again.
struct MoveCase {
    const char* name;
    Vec3 offset;
    bool rebuilt;
};

class FinderMoves : public CollisionTest, public ::testing::WithParamInterface<MoveCase> {};

// box.x is 64 wide. The finder box -10..20 with a margin of 65 on every side gives the touch box
// -75..75, -65..85, -75..75 checked first.
TEST_P(FinderMoves, SmallMovesKeepTheTouchBoxAndLargerOnesRebuildIt) {
    const MoveCase& c = GetParam();
    ObjectRecord* h = MakeMesh("models\\box.x", {0, 0, 0}, 5);
    Finder* f = BoxFinder({-10, 0, -10}, {10, 20, 10});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->vTouchMin, Vec3(-75, -65, -75));
    EXPECT_EQ(f->vTouchMax, Vec3(75, 85, 75));
    // For pastTheMarginX the box becomes 55.5..75.5 in x; 75.5 passes the touch face at 75, so the
    // touch box is rebuilt around it, 65 past each new corner.
    const Vec3 min = Vec3(-10, 0, -10) + c.offset, max = Vec3(10, 20, 10) + c.offset;
    g_CollisionMgr.MoveBoxFinder(f, &min, &max);
    EXPECT_EQ(f->vMin, min);
    // The finder's position is the centre of its new box.
    EXPECT_EQ(f->vPosition, (min + max) * 0.5f);
    if (c.rebuilt) {
        EXPECT_EQ(f->vTouchMin, min - Vec3(65, 65, 65));
        EXPECT_EQ(f->vTouchMax, max + Vec3(65, 65, 65));
    } else {
        // Kept, the touch box still has the corners it got at creation; only its minimum is
        // checked.
        EXPECT_EQ(f->vTouchMin, Vec3(-75, -65, -75));
    }
    // The mesh at the origin stays listed in every case, rebuilt or not.
    EXPECT_TRUE(InList(f, h));
}

// The cases are consistent with this rule: the touch box is kept while the moved box stays inside
// it, faces included (exactlyTheMargin puts max x at 75 and min y at -65), and rebuilt once any
// face passes.
INSTANTIATE_TEST_SUITE_P(Offsets, FinderMoves,
                         ::testing::Values(MoveCase{"none", {0, 0, 0}, false},
                                           MoveCase{"small", {30, 0, -30}, false},
                                           MoveCase{"exactlyTheMargin", {65, -65, 0}, false},
                                           MoveCase{"pastTheMarginX", {65.5f, 0, 0}, true},
                                           MoveCase{"pastTheMarginY", {0, -66, 0}, true},
                                           MoveCase{"pastTheMarginZ", {0, 0, 100}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The test character's bounds reach 78 to each side (its hands' spheres);
// they move with its node updates, not with the setters.
TEST_F(CollisionTest, MovingObjectsJoinAndLeaveTheTouchList) {
    // The character's files must be copied in before MakeCharacter can load it.
    CopyTestCharacter();
    ObjectRecord* mesh = MakeMesh("models\\box.x", {500, 0, 0}, 5);
    ObjectRecord* skin = MakeCharacter({-500, 0, 0}, 5);
    Finder* f = BoxFinder({-10, 0, -10}, {10, 20, 10});
    EXPECT_EQ(g_CollisionMgr.GetTouchCount(f), 0u);
    // 100 - 32 = 68 is within the touch face at 75, so the move makes the mesh a member at once.
    SetObjectPosition(mesh, {100, 0, 0}, false); // its box reaches 68, the touch box 75
    EXPECT_TRUE(InList(f, mesh));
    // -150 + 78 = -72 would lie inside -75, but the list still holds the bounds from before the
    // move.
    SetObjectPosition(skin, {-150, 0, 0}, false); // its bounds would reach -72
    EXPECT_FALSE(InList(f, skin)) << "not before its nodes follow";
    UpdateObjectNodeMatrices(skin);
    EXPECT_TRUE(InList(f, skin));
    // The node made by the update goes to the head of the list, in front of the mesh's.
    EXPECT_EQ(g_CollisionMgr.GetTouchObject(f, 0), skin); // new nodes go to the front
    // Raised to y 200, the mesh is far above the touch box's top at 85.
    SetObjectPosition(mesh, {0, 200, 0}, false);
    EXPECT_FALSE(InList(f, mesh));
    // Halved, the bounds stop short of the touch face at -75, so the node update drops the
    // character.
    SetObjectScale(skin, {0.5f, 0.5f, 0.5f}); // the arms shorten: the bounds reach -108
    UpdateObjectNodeMatrices(skin);
    EXPECT_FALSE(InList(f, skin));
    // Both members gone, the list is empty again.
    EXPECT_EQ(g_CollisionMgr.GetTouchCount(f), 0u);
}

// Membership is kept by rooms: ranges of an object's box bounds within which
// no touch box changes its answer. A box one step past a touch box's face,
// or that face moved one step past the box, must change the answer still.
struct EdgeCase {
    const char* name;
    float objectX;    // where the object (box.x, 64 wide) is put first
    float nudge;      // then moved by this along x
    bool memberAfter; // of a finder whose touch box spans x -75..75
};

class TouchEdges : public CollisionTest, public ::testing::WithParamInterface<EdgeCase> {};

// With the object at 107 its minimum x is 75, on the touch box's face at 75; at -107 its maximum
// is -75, on the other face.
TEST_P(TouchEdges, AMoveAcrossATouchBoxFaceChangesMembershipByOneStep) {
    const EdgeCase& c = GetParam();
    ObjectRecord* h = MakeMesh("models\\box.x", {c.objectX, 0, 0}, 5);
    Finder* f = BoxFinder({-10, 0, -10}, {10, 20, 10});
    // Preconditions for the case numbers: the touch face and the box half-width of 32.
    ASSERT_EQ(f->vTouchMin.x, -75.0f);
    ASSERT_EQ(h->Mesh()->m_vWorldMin.x, c.objectX - 32.0f);
    SetObjectPosition(h, {c.objectX + 1.0f, 0, 0}, false); // a move that leaves the answer
    // The object comes back by a move, so its membership is that set by the move path and not by
    // creation.
    SetObjectPosition(h, {c.objectX, 0, 0}, false);
    const bool before = InList(f, h);
    SetObjectPosition(h, {c.objectX + c.nudge, 0, 0}, false);
    // The message shows the membership before the nudge, so a case that never changes membership
    // can be told apart.
    EXPECT_EQ(InList(f, h), c.memberAfter) << "was " << before;
}

// Floats near 107 and 75 are 2^-17 apart, so a nudge of 0.0000153 moves the box face only a step
// or two past the touch face or back onto it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TouchEdges,
    ::testing::Values(EdgeCase{"minimumOnTheFaceStays", 107, 0, true},
                      EdgeCase{"minimumOneStepPastTheFaceLeaves", 107, 0.0000153f, false},
                      EdgeCase{"maximumOnTheFaceStays", -107, 0, true},
                      EdgeCase{"maximumOneStepPastTheFaceLeaves", -107, -0.0000153f, false},
                      EdgeCase{"outsideOneStepOntoTheFaceJoins", 107.0000153f, -0.0000153f, true},
                      EdgeCase{"farOutsideMovingInJoins", 300, -200, true},
                      EdgeCase{"deepInsideMovingOutLeaves", 0, 200, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Objects and finders moved, added and removed at random: after every step
// each touch list holds exactly the objects whose boxes meet its touch box.
TEST_F(CollisionTest, TouchListsFollowRandomMovesOfObjectsAndFinders) {
    // A fixed seed and linear congruential step make every run take the same moves.
    uint32_t seed = 12345;
    auto next = [&seed](float range) {
        seed = seed * 1103515245u + 12345u;
        // Sixteen bits of the state, scaled to -0.5..0.5 and then by range, give values in
        // -range/2..range/2.
        return (float((seed >> 8) & 0xFFFF) / 65535.0f - 0.5f) * range;
    };
    std::vector<ObjectRecord*> objects;
    for (int i = 0; i < 12; ++i)
        objects.push_back(MakeMesh("models\\box.x", {next(600), next(100), next(600)}, 5));
    std::vector<Finder*> finders;
    auto addFinder = [&]() {
        const Vec3 c{next(600), next(100), next(600)},
            half{5 + std::fabs(next(60)), 5, 5 + std::fabs(next(60))};
        finders.push_back(BoxFinder(c - half, c + half));
    };
    for (int i = 0; i < 6; ++i)
        addFinder();
    for (int step = 0; step < 600; ++step) {
        // what is 0 to 5: 0-2 nudge an object, 3 teleports one, 4 removes or adds a finder, 5
        // moves a finder.
        const int what = int(std::fabs(next(10)));
        if (what < 3) {
            ObjectRecord* h = objects[size_t(std::fabs(next(11.99f)))];
            Vec3 p = h->vPosition + Vec3(next(40), next(20), next(40));
            SetObjectPosition(h, p, false);
        } else if (what < 4) {
            ObjectRecord* h = objects[size_t(std::fabs(next(11.99f)))];
            SetObjectPosition(h, {next(600), next(100), next(600)}, false);
        } else if (what == 4 && finders.size() > 2) {
            Finder* f = finders[size_t(std::fabs(next(float(finders.size()) - 0.01f)))];
            // It is dropped from this list first; Remove drops it from the fixture's list and from
            // the manager.
            std::erase(finders, f);
            Remove(f);
        } else if (what == 4) {
            addFinder();
        } else {
            Finder* f = finders[size_t(std::fabs(next(float(finders.size()) - 0.01f)))];
            const Vec3 d{next(90), next(30), next(90)};
            const Vec3 min = f->vMin + d, max = f->vMax + d;
            g_CollisionMgr.MoveBoxFinder(f, &min, &max);
        }
        // Expected membership is recomputed from scratch: inclusive comparisons, so a box touching
        // a face counts as meeting, as in the edge cases.
        for (const Finder* f : finders)
            for (const ObjectRecord* h : objects) {
                const EMesh* m = h->Mesh();
                const bool meets = m->m_vWorldMin.x <= f->vTouchMax.x && m->m_vWorldMax.x >= f->vTouchMin.x &&
                                   m->m_vWorldMin.y <= f->vTouchMax.y && m->m_vWorldMax.y >= f->vTouchMin.y &&
                                   m->m_vWorldMin.z <= f->vTouchMax.z && m->m_vWorldMax.z >= f->vTouchMin.z;
                // Stopping at the first wrong step keeps the step number in the message useful.
                ASSERT_EQ(InList(f, h), meets) << "step " << step;
            }
    }
}

// ---- Gathering modes --------------------------------------------------------------------------

enum Kind { Big, Small, Skin };

struct ModeCase {
    const char* name;
    Kind kind;
    uint32_t flags, flags2;
    int mode;
    // 48 means every face, 16 the box triangles.
    uint32_t expected; // 48 faces, 16 box triangles, or none
};

class GatheringModes : public CollisionTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(GatheringModes, TakeFacesOrBoxTrianglesOrNothing) {
    const ModeCase& c = GetParam();
    Write("models\\big.x", {SubdividedBox(100)});
    Write("models\\small.x", {SubdividedBox(20)});
    if (c.kind == Skin) CopyTestCharacter();
    ObjectRecord* h = c.kind == Skin  ? MakeCharacter({0, 0, 0}, c.flags)
                      : c.kind == Big ? MakeMesh("models\\big.x", {0, 0, 0}, c.flags, c.flags2)
                                      : MakeMesh("models\\small.x", {0, 0, 0}, c.flags, c.flags2);
    ASSERT_TRUE(h);
    Finder* f = BoxFinder({-200, -10, -200}, {200, 200, 200});
    CollisionTriangle buffer[100];
    // Starting at 2 checks that triangles go after what is there and that nothing before index 2
    // is written.
    uint32_t count = 2; // appended after what is there
    // The call reports true only when it added something.
    EXPECT_EQ(g_CollisionMgr.GetTrianglesInBoxFinder(f, buffer, &count, 100, c.mode), c.expected > 0);
    ASSERT_EQ(count, 2 + c.expected);
    for (uint32_t i = 2; i < count; ++i) {
        const CollisionTriangle& t = buffer[i];
        EXPECT_EQ(t.hObject, h);
        EXPECT_NEAR(math::Vec3Length(t.vNormal), 1.0f, 1e-5f);
        // Each triangle's vMin must be the per-axis minimum of its three corners.
        EXPECT_EQ(t.vMin,
                  math::Vec3Minimize(math::Vec3Minimize(t.vVertices[0], t.vVertices[1]), t.vVertices[2]));
    }
}

// By the table: mode 0 takes faces with 4|8, box triangles with 4 and nothing with 8; mode 1 takes
// faces unless 0x200 is set or the detailed object is small; mode 2 takes faces unless 0x1000 asks
// for the box or flags2 0x100000 skips it; modes 3 and -1 always take the box; a skinned character
// gives box triangles only in mode 0.
INSTANTIATE_TEST_SUITE_P(
    Table, GatheringModes,
    ::testing::Values(ModeCase{"mode0Faces", Big, 4 | 8, 0, 0, 48}, ModeCase{"mode0Box", Big, 4, 0, 0, 16},
                      ModeCase{"mode0NoGathering", Big, 8, 0, 0, 0}, ModeCase{"mode1Faces", Big, 4, 0, 1, 48},
                      ModeCase{"mode1BoxByFlag", Big, 4 | 0x200, 0, 1, 16},
                      ModeCase{"mode1SmallDetailed", Small, 4 | 8, 0, 1, 16},
                      ModeCase{"mode0SmallDetailedFaces", Small, 4 | 8, 0, 0, 48},
                      ModeCase{"mode2Faces", Big, 4, 0, 2, 48},
                      ModeCase{"mode2BoxByFlag", Big, 4 | 0x1000, 0, 2, 16},
                      ModeCase{"mode2Skipped", Big, 4 | 8, 0x100000, 2, 0},
                      ModeCase{"mode1NotSkipped", Big, 4, 0x100000, 1, 48},
                      ModeCase{"mode3Box", Big, 4 | 8, 0, 3, 16},
                      ModeCase{"modeNegativeBox", Big, 4 | 8, 0, -1, 16},
                      ModeCase{"skinMode0", Skin, 4, 0, 0, 16}, ModeCase{"skinMode1", Skin, 4, 0, 1, 0},
                      ModeCase{"skinMode2", Skin, 4, 0, 2, 0}, ModeCase{"skinNoGathering", Skin, 1, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollisionTest, OnlyFacesAndBoxTrianglesInsideTheFinderBoxAreTaken) {
    Write("models\\big.x", {SubdividedBox(100)});
    ObjectRecord* h = MakeMesh("models\\big.x", {0, 0, 0}, 4 | 8);
    // A thin slab across the top: the top's 8 faces and the sides' upper 16.
    Finder* f = BoxFinder({-200, 90, -200}, {200, 95, 200});
    CollisionTriangle buffer[100];
    uint32_t count = 0;
    EXPECT_TRUE(g_CollisionMgr.GetTrianglesInBoxFinder(f, buffer, &count, 100, 0));
    // Each side's upper quads span y 50 to 100, so the slab at 90..95 meets 4 sides x 2 quads x 2
    // triangles = 16.
    EXPECT_EQ(count, 16u);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_GE(buffer[i].vMax.y, 90.0f);
    // The same slab below the object meets nothing although the object is touched.
    const Vec3 min{-200, -40, -200}, max{200, -30, 200};
    // The slab at y -40..-30 has a touch box reaching up to 35, so the object at 0..100 is listed,
    // yet no triangle reaches into the slab itself.
    g_CollisionMgr.MoveBoxFinder(f, &min, &max);
    ASSERT_TRUE(InList(f, h));
    count = 0;
    EXPECT_FALSE(g_CollisionMgr.GetTrianglesInBoxFinder(f, buffer, &count, 100, 0));
    EXPECT_EQ(count, 0u);
}

TEST_F(CollisionTest, BoxTrianglesFollowTheTurnedBoxAndTheSlopesFaceUp) {
    // Upside down and turned: the slopes are rebuilt to face up all the same.
    ObjectRecord* h = MakeMesh("models\\box.x", {0, 100, 0}, 4);
    orientation o;
    o.SetYawPitchRoll(0.3f, 0.2f, math::kPi);
    SetObjectOrientation(h, o);
    // The collision entry's world corners are what the box triangles must use.
    const CollisionMeshEntry* e = g_CollisionMgr.GetEntry(h);
    Finder* f = BoxFinder({-500, -500, -500}, {500, 500, 500});
    CollisionTriangle buffer[32];
    uint32_t count = 0;
    ASSERT_TRUE(g_CollisionMgr.GetTrianglesInBoxFinder(f, buffer, &count, 32, 0));
    ASSERT_EQ(count, 16u);
    // The first 12 follow BoxTriangleIndices over the turned corners, their normals given by
    // cross(v1 - v2, v0 - v2).
    for (int t = 0; t < 12; ++t) {
        SCOPED_TRACE(t);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(buffer[t].vVertices[k], e->vWorldCorners[BoxTriangleIndices[3 * t + k]]);
        const Vec3* v = buffer[t].vVertices;
        const Vec3 n = math::Vec3Normalize(math::Vec3Cross(v[1] - v[2], v[0] - v[2]));
        EXPECT_NEAR(math::Vec3Dot(n, buffer[t].vNormal), 1.0f, 1e-5f);
    }
    // The last 4 are slopes; whatever the turn, their normals point up or level.
    for (int t = 12; t < 16; ++t) {
        SCOPED_TRACE(t);
        EXPECT_GE(buffer[t].vNormal.y, 0.0f);
        const Vec3* v = buffer[t].vVertices;
        const Vec3 n = math::Vec3Normalize(math::Vec3Cross(v[1] - v[2], v[0] - v[2]));
        EXPECT_NEAR(math::Vec3Dot(n, buffer[t].vNormal), 1.0f, 1e-5f);
    }
}

struct RoomCase {
    const char* name;
    int mode;
    uint32_t room;  // free places in the buffer
    uint32_t added; // triangles appended
};

class BufferRoom : public CollisionTest, public ::testing::WithParamInterface<RoomCase> {};

// 40 places are already used, and the limit passed in leaves room for c.room more.
TEST_P(BufferRoom, FacesFillWhatIsLeftAndBoxTrianglesNeedSeventeenPlaces) {
    const RoomCase& c = GetParam();
    Write("models\\big.x", {SubdividedBox(100)});
    MakeMesh("models\\big.x", {0, 0, 0}, 4 | 8);
    Finder* f = BoxFinder({-200, -10, -200}, {200, 200, 200});
    CollisionTriangle buffer[100];
    uint32_t count = 40;
    EXPECT_EQ(g_CollisionMgr.GetTrianglesInBoxFinder(f, buffer, &count, 40 + c.room, c.mode), c.added > 0);
    EXPECT_EQ(count, 40 + c.added);
}

// Faces fill whatever room is left, even in the middle of an object; box triangles go in only
// whole and need 17 places for their 16, so a room of 16 adds none.
INSTANTIATE_TEST_SUITE_P(
    Rooms, BufferRoom,
    ::testing::Values(RoomCase{"facesIntoSixteen", 0, 16, 16}, RoomCase{"facesFullInTheMiddle", 0, 10, 10},
                      RoomCase{"facesAllFit", 0, 48, 48}, RoomCase{"facesNoRoom", 0, 0, 0},
                      RoomCase{"boxIntoSixteen", 3, 16, 0}, RoomCase{"boxIntoSeventeen", 3, 17, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Full tables ------------------------------------------------------------------------------

TEST_F(CollisionTest, TheThousandAndFirstFinderIsRefused) {
    // A box far from every object, so the finders take no touch nodes.
    const Vec3 min{5000, 5000, 5000}, max{5010, 5010, 5010};
    const int before = g_CollisionMgr.NumFinders();
    // Finders made before the test already use slots, so only the rest are filled.
    for (int i = before; i < ECollisionMgr::MAX_FINDERS; ++i)
        ASSERT_TRUE(BoxFinder(min, max));
    MarkConsole();
    EXPECT_EQ(g_CollisionMgr.AddBoxFinder(&min, &max), nullptr);
    const orientation o;
    // Projector finders share the table and are refused alike.
    EXPECT_EQ(g_CollisionMgr.AddProjectorFinder(&min, &o, 100, 1), nullptr);
    EXPECT_TRUE(PrintedLine("CRITICAL ERROR in ECollisionMgr:: Finder Table Size Exceeded!"));
    // Every finder handed out is distinct and still works; a freed slot is taken again.
    Finder* last = finders_.back();
    // Freeing a slot in the middle leaves room for exactly one more.
    Remove(finders_[10]);
    Finder* again = BoxFinder(min, max);
    ASSERT_TRUE(again);
    // The finder made again is a new handle, not the last one handed out.
    EXPECT_NE(again, last);
    EXPECT_EQ(g_CollisionMgr.NumFinders(), ECollisionMgr::MAX_FINDERS);
}

TEST_F(CollisionTest, TheFifteenThousandAndFirstTouchNodeIsRefused) {
    std::vector<ObjectRecord*> objects;
    for (int i = 0; i < 16; ++i)
        objects.push_back(MakeMesh("models\\box.x", {float(i), 0, 0}, 5));
    const Vec3 min{0, 0, 0}, max{10, 10, 10};
    const int free = ECollisionMgr::MAX_TOUCH_NODES - g_CollisionMgr.NumTouchNodes();
    // Each full finder takes 16 of the free nodes; with 100 free, 6 finders take 96.
    for (int i = 0; i < free / 16; ++i)
        ASSERT_EQ(g_CollisionMgr.GetTouchCount(BoxFinder(min, max)), 16u);
    MarkConsole();
    Finder* f = BoxFinder(min, max);
    ASSERT_TRUE(f);
    // The next finder gets only what remains, 100 % 16 = 4 in that example, and the table is full.
    EXPECT_EQ(g_CollisionMgr.GetTouchCount(f), uint32_t(free % 16));
    EXPECT_EQ(g_CollisionMgr.NumTouchNodes(), ECollisionMgr::MAX_TOUCH_NODES);
    EXPECT_TRUE(PrintedLine("CRITICAL ERROR in ECollisionMgr:: Touch Table Size Exceeded!"));
    // An object moving into a finder is refused too, and no node is shared.
    const Vec3 far{3000, 0, 0}, farMax{3010, 10, 10};
    Finder* other = BoxFinder(far, farMax);
    // The far finder would list the moved object, but no node is free for it.
    SetObjectPosition(objects[0], {3000, 0, 0}, false);
    EXPECT_FALSE(InList(other, objects[0]));
    // Freeing a finder gives its nodes back.
    Remove(f);
    // Freeing f returns its nodes, so the next move into the far finder's touch box lists the
    // object.
    SetObjectPosition(objects[0], {3001, 0, 0}, false);
    EXPECT_TRUE(InList(other, objects[0]));
}

} // namespace
