// Path generation on fixture floors: what stops the flood fill at one
// direction slot (walls, steps, holes, precipices, enemy-blocker floors, a
// post between two nodes), the radius and the node caps, the numbering of
// the depth-first fill, the links both ways, and the stick markers matched
// to the nodes at their ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "actors/paths/PathMgr.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "render/Mesh.h"
#include "tests/physics/CollisionFixture.h"
#include "tests/support/ObjectTablePages.h"
#include "world/ObjectApi.h"

namespace {

using math::Vec3;

// A closed box between two corners, two triangles a side.
coltest::Subset Cuboid(const Vec3& lo, const Vec3& hi) {
    Vec3 c[8];
    BoxCorners(lo, hi, c);
    const int sides[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                             {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    coltest::Subset s;
    for (const auto& q : sides) {
        s.push_back({c[q[0]], c[q[1]], c[q[2]]});
        s.push_back({c[q[0]], c[q[2]], c[q[3]]});
    }
    return s;
}

// A piece of the fixture: a box in world coordinates and its object flags
// (13: visible, collides with its faces).
struct Piece {
    Vec3 lo, hi;
    uint32_t flags = 13;
};

// A floor slab 16 thick whose top is at `top`, from x0 to x1 and across z.
Piece Slab(float x0, float x1, float top, uint32_t flags = 13) {
    return {{x0, top - 16, -1200}, {x1, top, 1200}, flags};
}

class PathGenerationTest : public CollisionTest {
  protected:
    void SetUp() override {
        CollisionTest::SetUp();
        // The probe body: 40 x 100 x 40 about its origin.
        Write("prefabs\\special\\postac.x", {Cuboid({-20, -50, -20}, {20, 50, 20})});
        Write("prefabs\\special\\hero_stick.x", {Cuboid({-2, 0, -2}, {2, 64, 2})});
        Write("models\\generator.x", {Cuboid({-8, -8, -8}, {8, 8, 8})});
        mgr_.Init();
        ASSERT_TRUE(mgr_.ProbeObject());
        savedDrawPaths_ = DrawPaths;
    }
    void TearDown() override {
        DrawPaths = savedDrawPaths_;
        mgr_.Destroy();
        CollisionTest::TearDown();
    }

    ObjectRecord* Add(const Piece& p) {
        char file[64];
        std::snprintf(file, sizeof file, "models\\piece%d.x", pieces_++);
        Write(file, {Cuboid(p.lo, p.hi)});
        ObjectRecord* h = MakeMesh(file, {0, 0, 0}, p.flags);
        EXPECT_TRUE(h) << file;
        return h;
    }
    void Add(const std::vector<Piece>& pieces) {
        for (const Piece& p : pieces)
            Add(p);
    }

    // A generator (shots pass it: its own floor ray must not stop on it)
    // and the path it floods; null when none was made.
    strPath* Generate(const Vec3& at, float radius, uint32_t limit = 2000) {
        PathGenerationParams params;
        params.dwOn = 1;
        params.fValue3 = radius;
        params.dwValue4 = limit;
        ObjectRecord* generator = MakeMesh("models\\generator.x", at, 0x80);
        EXPECT_TRUE(generator);
        strPath* before = mgr_.FirstPath();
        mgr_.GeneratePath(at, &params, generator);
        return mgr_.FirstPath() != before ? mgr_.FirstPath() : nullptr;
    }

    // The node standing over (x, z), null when none does.
    static strPlace* At(const strPath* path, float x, float z) {
        for (strPlace* q = path ? path->pFirst : nullptr; q; q = q->pNext)
            if (std::fabs(q->vPosition.x - x) < 0.5f && std::fabs(q->vPosition.z - z) < 0.5f) return q;
        return nullptr;
    }
    static int Count(const strPath* path) {
        int n = 0;
        for (const strPlace* q = path ? path->pFirst : nullptr; q; q = q->pNext)
            ++n;
        return n;
    }

    CPathMgr mgr_;
    int pieces_ = 0;
    bool savedDrawPaths_ = false;
};

// ---- The level start's path step ----------------------------------------------------------

// Level frame 60 of a world: without its path file every generator floods
// its path ("Nie ma sciezek!") and the file is written; with it the file is
// read and nothing floods. Either way every "generator_sciezek" object goes,
// flooding or not, and nothing else does.
TEST_F(PathGenerationTest, TheLevelStartReadsOrWritesThePathFileAndDeletesTheGenerators) {
    char world[sizeof g_Engine.m_szCurrentWorld];
    std::memcpy(world, g_Engine.m_szCurrentWorld, sizeof world);
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "gen.w");
    std::filesystem::remove(dir_ / "gen.w.pth");
    g_PathMgr.Init();
    ASSERT_TRUE(g_PathMgr.ProbeObject());
    ObjectRecord* floor = Add(Slab(-2000, 2000, 0));
    struct Case {
        const char* name;
        bool fileBefore;
    } cases[] = {{"NoPathFile", false}, {"PathFileRead", true}};
    uint32_t flooded = 0; // the flooding generator's id, carried by its path
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathGenerationParams params;
        params.dwOn = 1;
        params.fValue3 = 200;
        ObjectRecord* flooding = MakeMesh("models\\generator.x", {0, 100, 0}, 0x80);
        ObjectRecord* named = MakeMesh("models\\generator.x", {900, 100, 0}, 0x80);
        ASSERT_TRUE(flooding && named);
        SetObjectPathGenerationParams(flooding, params);
        std::snprintf(flooding->szName, sizeof flooding->szName, "generator_sciezek_1");
        std::snprintf(named->szName, sizeof named->szName, "Generator_Sciezek_2");
        if (!c.fileBefore) flooded = flooding->Pesel.dwRand;
        MarkConsole();
        g_MainGame.GeneratePaths();
        EXPECT_EQ(PrintedLine("Nie ma sciezek!"), !c.fileBefore);
        strPath* path = g_PathMgr.FirstPath();
        ASSERT_TRUE(path) << "made or read";
        EXPECT_GT(Count(path), 1);
        EXPECT_EQ(uint32_t(path->iId[1]), flooded) << "the first run's path";
        EXPECT_FALSE(path->pNext);
        EXPECT_FALSE(flooding->bUsed);
        EXPECT_FALSE(named->bUsed);
        EXPECT_TRUE(floor->bUsed);
        EXPECT_TRUE(std::filesystem::exists(dir_ / "gen.w.pth"));
        g_PathMgr.FreePaths();
    }
    g_PathMgr.Destroy();
    std::filesystem::remove(dir_ / "gen.w.pth");
    std::memcpy(g_Engine.m_szCurrentWorld, world, sizeof world);
}

// ---- One direction slot -------------------------------------------------------------------

// The first node stands at (96, 56, 0) over a floor at 0 that ends at
// x = 150 (or where the case says); the radius lets it alone be filled from,
// so its console lines are those of its own eight slots. The case is what
// lies to its +x: slot 2 leads to (192, ?, 0).
struct SlotCase {
    const char* name;
    std::vector<Piece> pieces;
    float nodeY;      // the node made at x = 192, NAN for none
    const char* line; // the fill's line that says why
};

class PathSlotTest : public PathGenerationTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(PathSlotTest, TheWayToTheNextPointIsTakenOrRefusedForItsReason) {
    const SlotCase& c = GetParam();
    Add(c.pieces);
    mgr_.m_bDebug = 1;
    MarkConsole();
    strPath* path = Generate({96, 100, 0}, 50);
    ASSERT_TRUE(path);
    strPlace* first = At(path, 96, 0);
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(first->vPosition.y, 56);
    EXPECT_FLOAT_EQ(first->vRealPosition.y, 0);
    strPlace* next = At(path, 192, 0);
    if (std::isnan(c.nodeY)) {
        EXPECT_FALSE(next);
        EXPECT_FALSE(first->pNeighbours[2]);
    } else {
        ASSERT_TRUE(next);
        EXPECT_FLOAT_EQ(next->vPosition.y, c.nodeY);
        EXPECT_NEAR(next->vRealPosition.y, c.nodeY - 56, 1e-3f);
        EXPECT_EQ(first->pNeighbours[2], next);
        EXPECT_EQ(next->pNeighbours[6], first);
    }
    EXPECT_TRUE(Printed(c.line)) << c.line;
    EXPECT_EQ(mgr_.m_bDebug, 0) << "each generation ends with path debugging off";
}

const float kNone = NAN;

INSTANTIATE_TEST_SUITE_P(
    Floors, PathSlotTest,
    ::testing::Values(
        SlotCase{"OpenFloor", {Slab(-1200, 1200, 0)}, 56, "dodajemy"},
        SlotCase{
            "Wall", {Slab(-1200, 1200, 0), {{140, 0, -1200}, {148, 200, 1200}}}, kNone, "JestCosPomiedzy 0"},
        SlotCase{"StepOf32IsClimbed",
                 {Slab(-1200, 170, 0), {{170, -16, -1200}, {1200, 32, 1200}}},
                 88,
                 "dodajemy"},
        SlotCase{"StepOf40IsNot",
                 {Slab(-1200, 170, 0), {{170, -16, -1200}, {1200, 40, 1200}}},
                 kNone,
                 "Wyzej tez jest kolizja, spadam!"},
        // The edge lies under neither the body at the first node nor the body
        // halfway down.
        SlotCase{"DownAStepOf32", {Slab(-1200, 120, 0), Slab(120, 1200, -32)}, 24, "Mozna w dol do"},
        SlotCase{"Precipice",
                 {Slab(-1200, 150, 0), Slab(150, 1200, -100)},
                 kNone,
                 "Mozna jeszcze bardziej w dol, przepasc, spadam!"},
        // A gap narrower than the body: the body stands over it, the floor
        // ray falls through.
        SlotCase{"Hole", {Slab(-1200, 177, 0), Slab(207, 1200, 0)}, kNone, "Jest dziura! spadam!"},
        SlotCase{"EnemyBlockerFloor",
                 {Slab(-1200, 150, 0), Slab(150, 1200, 0, 13 | 0x800)},
                 kNone,
                 "bEnemyBlocker"},
        // A post off the line between the two points but in the body's way
        // halfway.
        SlotCase{"PostBetweenNodes",
                 {Slab(-1200, 1200, 0), {{142, 0, 10}, {146, 200, 14}}},
                 kNone,
                 "Jest kolizja miedzy wezlami!"}),
    [](const auto& info) { return info.param.name; });

// ---- The whole fill -----------------------------------------------------------------------

TEST_F(PathGenerationTest, NodesAreNumberedDepthFirstInSlotOrder) {
    Add(Slab(-2000, 2000, 0));
    // Only the first node is filled from: its slots in order make nodes 1..8.
    strPath* alone = Generate({0, 100, 0}, 50);
    ASSERT_TRUE(alone);
    const float step[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    EXPECT_EQ(mgr_.FindPlace(alone, 0), At(alone, 0, 0));
    for (int s = 0; s < 8; ++s) {
        strPlace* q = mgr_.FindPlace(alone, s + 1);
        ASSERT_TRUE(q) << s;
        EXPECT_FLOAT_EQ(q->vPosition.x, 96 * step[s][0]) << s;
        EXPECT_FLOAT_EQ(q->vPosition.z, 96 * step[s][1]) << s;
    }
    EXPECT_EQ(Count(alone), 9);
    mgr_.FreePaths();
    // A radius that takes in the first ring: node 1, at +z, is filled from
    // before the first node's next slot, so node 2 lies beyond it.
    strPath* deeper = Generate({0, 100, 0}, 100);
    ASSERT_TRUE(deeper);
    EXPECT_EQ(mgr_.FindPlace(deeper, 1), At(deeper, 0, 96));
    EXPECT_EQ(mgr_.FindPlace(deeper, 2), At(deeper, 0, 192));
}

TEST_F(PathGenerationTest, TheRadiusBoundsTheNodesFilledFromAndLinksGoBothWays) {
    Add(Slab(-2000, 2000, 0));
    const float radius = 300;
    strPath* path = Generate({0, 100, 0}, radius);
    ASSERT_TRUE(path);
    EXPECT_FLOAT_EQ(path->fRadius, radius);
    EXPECT_EQ(path->vCenter, Vec3(0, 56, 0));
    // Every grid point within the radius is filled from, so it and its eight
    // neighbours are nodes; nothing else is.
    std::set<std::pair<int, int>> expected;
    for (int i = -5; i <= 5; ++i)
        for (int j = -5; j <= 5; ++j)
            if (std::hypot(96.0f * i, 96.0f * j) <= radius)
                for (int di = -1; di <= 1; ++di)
                    for (int dj = -1; dj <= 1; ++dj)
                        expected.insert({i + di, j + dj});
    std::set<std::pair<int, int>> made;
    std::set<uint32_t> numbers;
    const int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dz[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    for (const strPlace* q = path->pFirst; q; q = q->pNext) {
        made.insert({int(std::lround(q->vPosition.x / 96)), int(std::lround(q->vPosition.z / 96))});
        numbers.insert(q->dwIndex);
        EXPECT_FLOAT_EQ(q->vPosition.y, 56);
        EXPECT_EQ(q->bEnabled, 1);
        const bool inside = math::Vec3Length(q->vPosition - path->vCenter) <= radius;
        for (int s = 0; s < 8; ++s) {
            const strPlace* n = q->pNeighbours[s];
            if (inside) {
                EXPECT_TRUE(n) << "a node filled from links all its slots on an open floor";
            }
            if (!n) continue;
            EXPECT_EQ(n->pNeighbours[(s + 4) % 8], q) << s;
            EXPECT_EQ(q->dwNeighbourIdx[s], n->dwIndex);
            EXPECT_FLOAT_EQ(n->vPosition.x - q->vPosition.x, 96.0f * dx[s]) << s;
            EXPECT_FLOAT_EQ(n->vPosition.z - q->vPosition.z, 96.0f * dz[s]) << s;
        }
    }
    EXPECT_EQ(made, expected);
    EXPECT_EQ(numbers.size(), expected.size());
    EXPECT_EQ(*numbers.rbegin(), expected.size() - 1) << "numbers run from 0 without a gap";
    EXPECT_EQ(path->dwNumPlaces, expected.size());
}

TEST_F(PathGenerationTest, AWideFloorStopsAt3200NodesWhateverTheLimitAndAtASmallerLimit) {
    // 200 x 200 spacings.
    Add(Slab(-9600, 9600, 0));
    strPath* big = Generate({0, 100, 0}, 1e6f, 5000);
    ASSERT_TRUE(big);
    EXPECT_EQ(Count(big), 3200);
    mgr_.FreePaths();
    strPath* small = Generate({0, 100, 0}, 1e6f, 100);
    ASSERT_TRUE(small);
    EXPECT_EQ(Count(small), 100);
}

TEST_F(PathGenerationTest, AGeneratorInsideAPathMakesNoSecondOne) {
    Add(Slab(-2000, 2000, 0));
    strPath* first = Generate({0, 100, 0}, 200);
    ASSERT_TRUE(first);
    MarkConsole();
    // Over a node of the first path, a little off its point.
    EXPECT_FALSE(Generate({100, 120, -10}, 200));
    EXPECT_TRUE(PrintedLine("Juz jest sciezka z meshem!"));
    EXPECT_EQ(mgr_.FirstPath(), first);
    EXPECT_FALSE(first->pNext);
    // Between the nodes of the first path's rim, outside its radius: a path
    // of its own.
    MarkConsole();
    ASSERT_TRUE(Generate({900, 100, 0}, 200));
    EXPECT_TRUE(PrintedLine("Jeden wezel dodany"));
}

TEST_F(PathGenerationTest, ThePathTakesTheGeneratorsIdentifierAndItsFloor) {
    Add(Slab(-2000, 2000, 40));
    PathGenerationParams params;
    params.dwOn = 1;
    params.fValue3 = 50;
    ObjectRecord* generator = MakeMesh("models\\generator.x", {10.4f, 300, -20.6f}, 0x80);
    ASSERT_TRUE(generator);
    mgr_.GeneratePath(generator->vPosition, &params, generator);
    strPath* path = mgr_.FirstPath();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->iId[0], int32_t(generator->Pesel.dwTime));
    EXPECT_EQ(path->iId[1], int32_t(generator->Pesel.dwRand));
    EXPECT_EQ(path->iId[2], int32_t(generator->Pesel.dwSlot));
    // Whole numbers, 56 above the floor.
    EXPECT_EQ(path->vCenter, Vec3(10, 96, -21));
    const Vec3 real = mgr_.FindPlace(path, 0)->vRealPosition;
    EXPECT_FLOAT_EQ(real.x, 10);
    EXPECT_NEAR(real.y, 40, 1e-3f);
    EXPECT_FLOAT_EQ(real.z, -21);
}

TEST_F(PathGenerationTest, WithoutFloorOrProbeOrParameters) {
    PathGenerationParams params;
    params.dwOn = 1;
    params.fValue3 = 50;
    ObjectRecord* generator = MakeMesh("models\\generator.x", {0, 300, 0}, 0x80);
    MarkConsole();
    mgr_.GeneratePath(generator->vPosition, nullptr, generator);
    mgr_.GeneratePath(generator->vPosition, &params, nullptr);
    EXPECT_FALSE(mgr_.FirstPath());
    // No floor: the point is taken from the ray's lower end.
    mgr_.GeneratePath(generator->vPosition, &params, generator);
    EXPECT_TRUE(PrintedLine("Nie ma podlogi!"));
    ASSERT_TRUE(mgr_.FirstPath());
    EXPECT_EQ(mgr_.FirstPath()->vCenter, Vec3(0, 300 - 1280 + 56, 0));
    mgr_.FreePaths();
    // Without its probe the generator makes nothing.
    mgr_.DeleteProbeObjects();
    mgr_.GeneratePath(generator->vPosition, &params, generator);
    EXPECT_FALSE(mgr_.FirstPath());
}

TEST_F(PathGenerationTest, TheProbesGoAfterTheLevelStartUnlessPathsAreDrawn) {
    ObjectRecord* probe = mgr_.ProbeObject();
    EXPECT_EQ(probe->dwFlags, 128u);
    ObjectRecord* other = MakeMesh("prefabs\\special\\postac.x", {500, 50, 0}, 13);
    ObjectRecord* floor = Add(Slab(-200, 200, 0));
    DrawPaths = true;
    mgr_.DeleteProbeObjects();
    EXPECT_TRUE(probe->bUsed && other->bUsed);
    DrawPaths = false;
    MarkConsole();
    mgr_.DeleteProbeObjects();
    EXPECT_FALSE(probe->bUsed);
    EXPECT_FALSE(other->bUsed);
    EXPECT_TRUE(floor->bUsed);
    EXPECT_FALSE(mgr_.ProbeObject());
    int deleted = 0;
    for (const std::string& line : support::LinesSince(kMark))
        deleted += line == "postac.x deleted!";
    EXPECT_EQ(deleted, 2);
}

// Until the level start deletes it the probe stands at the origin of a
// running world: neither drawn, nor met by shots, sight or collision there,
// while a generator over it floods as before.
TEST_F(PathGenerationTest, TheProbeStandsInNoOneElsesWay) {
    ObjectRecord* probe = mgr_.ProbeObject();
    EXPECT_EQ(probe->vPosition, Vec3(0, 0, 0));
    EXPECT_EQ(probe->dwFlags & 1u, 0u) << "not drawn";
    ObjectRecord* floor = Add(Slab(-400, 400, 0));
    // Above the floor only the probe stands: no query gathers a face of it.
    const Vec3 lo(-30, 5, -30), hi(30, 60, 30);
    CollisionTriangle gathered[64];
    for (const int mode : {0, 1, 2}) {
        uint32_t n = 0;
        g_CollisionMgr.GetTrianglesInBox(&lo, &hi, gathered, &n, 64, mode);
        EXPECT_EQ(n, 0u) << mode;
    }
    const Vec3 from(0, 300, 0), to(0, -300, 0);
    for (const uint8_t sight : {0, 1}) {
        SegmentQuery q;
        q.pStart = &from;
        q.pEnd = &to;
        q.bSeeThrough = sight;
        SegmentHit hit;
        ASSERT_TRUE(g_IntersectSegment.Test(q, &hit)) << int(sight);
        EXPECT_EQ(hit.hObject, floor) << int(sight);
        EXPECT_NEAR(hit.vPoint.y, 0.0f, 1e-3f) << int(sight);
    }
    const strPath* path = Generate({0, 100, 0}, 50);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->vCenter, Vec3(0, 56, 0));
    EXPECT_EQ(Count(path), 9) << "the node over the probe and its eight neighbours";
}

// ---- Stick markers ------------------------------------------------------------------------

class StickMarkerTest : public PathGenerationTest {
  protected:
    // A marker post scaled to 96 wide along x, its foot at `foot`: its ends
    // are 48 either side of it.
    ObjectRecord* Marker(const Vec3& foot, const char* name) {
        ObjectRecord* h =
            MakeMesh("prefabs\\special\\hero_stick.x", foot + Vec3(0, 32, 0), 1 | paths::kStickMarkerFlag);
        EXPECT_TRUE(h);
        SetObjectScale(h, {24, 1, 1});
        SetObjectName(h, name);
        return h;
    }
    // The node at (x, z) of the path, which must be there.
    strPlace* Node(const strPath* path, float x, float z) {
        strPlace* q = At(path, x, z);
        EXPECT_TRUE(q) << x << " " << z;
        return q;
    }
    // Of two nodes both near an end, the one later in the list.
    static strPlace* Later(const strPath* path, strPlace* a, strPlace* b) {
        strPlace* later = nullptr;
        for (strPlace* q = path->pFirst; q; q = q->pNext)
            if (q == a || q == b) later = q;
        return later;
    }
};

TEST_F(StickMarkerTest, EachEndTakesTheLaterNodeNearItAndTheMarkerItsName) {
    Add(Slab(-2000, 2000, 0));
    ObjectRecord* h = Marker({48, 1, 150}, "low_wall_marker");
    strPath* path = Generate({0, 100, 0}, 400);
    ASSERT_TRUE(path);
    ASSERT_EQ(path->dwNumPathSM, 1u);
    const strPathStickMarker& m = path->StickMarkers[0];
    EXPECT_STREQ(m.szName, "low_wall_marker");
    EXPECT_EQ(m.pObject, h);
    // Left end (0, 150): the nodes at z 96 and 192 over x = 0 lie within
    // the spacing; right end (96, 150): those over x = 96.
    EXPECT_EQ(m.pLeft, Later(path, Node(path, 0, 96), Node(path, 0, 192)));
    EXPECT_EQ(m.pRight, Later(path, Node(path, 96, 96), Node(path, 96, 192)));
    EXPECT_EQ(m.dwLeft, m.pLeft->dwIndex);
    EXPECT_EQ(m.dwRight, m.pRight->dwIndex);
    for (uint32_t i = 1; i < paths::kMaxStickMarkers; ++i) {
        EXPECT_FALSE(path->StickMarkers[i].pObject);
        EXPECT_EQ(path->StickMarkers[i].dwLeft, paths::kNoNode);
    }
}

TEST_F(StickMarkerTest, ABlockedLineOrAFootAStepAwayMatchesNoNode) {
    Add(Slab(-2000, 2000, 0));
    // A wall between the left end and the nodes north of it.
    Add(Piece{{-50, 0, 168}, {50, 200, 176}});
    Marker({48, 1, 150}, "walled");
    // A marker whose foot is a step above the floor, far from the first.
    Marker({-240, 33, -240}, "high");
    strPath* path = Generate({0, 100, 0}, 400);
    ASSERT_TRUE(path);
    ASSERT_EQ(path->dwNumPathSM, 1u);
    const strPathStickMarker& m = path->StickMarkers[0];
    EXPECT_STREQ(m.szName, "walled");
    EXPECT_EQ(m.pLeft, Node(path, 0, 96));
}

// The walks for the markers and for the probes read no record past the
// highest slot taken (each record is more than a page: walking the whole
// table held 16 MB of it).
TEST_F(StickMarkerTest, MarkersAndProbesAreFoundWithoutTheUntakenRecords) {
    Add(Slab(-2000, 2000, 0));
    Marker({48, 1, 150}, "low_wall_marker");
    support::DropObjectPagesAboveHighWater(g_Engine);
    const size_t before = support::ObjectTablePages(g_Engine);
    ASSERT_NE(before, SIZE_MAX);
    strPath* path = Generate({0, 100, 0}, 400);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->dwNumPathSM, 1u);
    mgr_.DeleteProbeObjects();
    EXPECT_FALSE(mgr_.ProbeObject());
    EXPECT_LE(support::ObjectTablePages(g_Engine), before + 2);
}

TEST_F(StickMarkerTest, TheTableStopsAt128Markers) {
    Add(Slab(-2000, 2000, 0));
    for (int i = 0; i < 130; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "marker_%d", i);
        Marker({48, 1, 150}, name);
    }
    MarkConsole();
    strPath* path = Generate({0, 100, 0}, 200);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->dwNumPathSM, 128u);
    EXPECT_TRUE(PrintedLine("dwNumPathSM exceeded 128"));
    EXPECT_STREQ(path->StickMarkers[127].szName, "marker_127");
}

} // namespace
