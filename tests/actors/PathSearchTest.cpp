// The path search over hand-built graphs (the chain, the goal node, the
// depth limit, ties, closed branches, disabled nodes) and the path points
// made from hand-built chains (subdivision, corner rounding against values
// worked by hand, the goal at the end, the thinning), and the nearest-node
// search that keeps a character's node current; routes on the graphs
// tools/gen_pth.py writes (tests/actors/graphs).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "app/Console.h"
#include "tests/support/ConsoleLines.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace {

using math::Vec3;

constexpr float kS = 96.0f;
// The horizontal step of each direction slot, in spacings.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDz[8] = {1, 1, 0, -1, -1, -1, 0, 1};

class PathSearchTest : public ::testing::Test {
  protected:
    void TearDown() override { mgr_.FreePaths(); }

    // A node of the path at grid cell (x, z), its real position on the floor.
    strPlace* Node(strPath* path, int x, int z) {
        strPlace* q = mgr_.NewPlace(path);
        q->vRealPosition = Vec3(float(x) * kS, 0, float(z) * kS);
        q->vPosition = q->vRealPosition + Vec3(0, 56, 0);
        cells_[{x, z}] = q;
        return q;
    }
    strPlace* Cell(int x, int z) const {
        const auto it = cells_.find({x, z});
        return it == cells_.end() ? nullptr : it->second;
    }
    static void Link(strPlace* a, int slot, strPlace* b) {
        a->pNeighbours[slot] = b;
        b->pNeighbours[(slot + 4) % 8] = a;
    }
    // A w x h field of nodes, less the cells `hole` refuses, each linked to
    // its eight neighbours that exist.
    template <class Hole> strPath* Field(int w, int h, Hole hole) {
        strPath* path = mgr_.NewPath();
        for (int z = 0; z < h; ++z)
            for (int x = 0; x < w; ++x)
                if (!hole(x, z)) Node(path, x, z);
        for (auto& [cell, q] : cells_)
            for (int s = 0; s < 4; ++s)
                if (strPlace* n = Cell(cell.first + kDx[s], cell.second + kDz[s])) Link(q, s, n);
        return path;
    }
    strPath* Field(int w, int h) {
        return Field(w, h, [](int, int) { return false; });
    }
    // The chain as grid cells.
    std::vector<std::pair<int, int>> Chain() const {
        std::vector<std::pair<int, int>> out;
        for (uint32_t i = 0; i < who_.dwNumPathPlaces; ++i) {
            const Vec3 p = who_.pPathPlaces[i]->vRealPosition;
            out.emplace_back(int(std::lround(p.x / kS)), int(std::lround(p.z / kS)));
        }
        return out;
    }
    void Search(strPlace* start, const Vec3& goal, int depth = 128) {
        mgr_.FillPathTo(start, goal, &who_, depth);
    }

    CPathMgr mgr_;
    strpostac who_;
    std::map<std::pair<int, int>, strPlace*> cells_;
};

using Cells = std::vector<std::pair<int, int>>;

// ---- The search -------------------------------------------------------------------------------

TEST_F(PathSearchTest, TheStartAsGoalIsAChainOfOneWithPointsFromTheCharacterToIt) {
    Field(3, 3);
    who_.vPosition = Vec3(100, 0, 90);
    Search(Cell(1, 1), Vec3(96, 0, 96));
    EXPECT_EQ(Chain(), (Cells{{1, 1}}));
    EXPECT_EQ(who_.pGoalPlace, Cell(1, 1));
    // Two corners: three points of the one leg, the node, then the goal twice.
    ASSERT_EQ(who_.dwNumPathPoints, 5u);
    EXPECT_EQ(who_.vPathPoints[0], Vec3(100, 0, 90));
    EXPECT_NEAR(who_.vPathPoints[1].x, 100 - 4 * 0.33f, 1e-4f);
    EXPECT_NEAR(who_.vPathPoints[2].z, 90 + 6 * 0.67f, 1e-4f);
    EXPECT_EQ(who_.vPathPoints[3], Vec3(96, 0, 96));
    EXPECT_EQ(who_.vPathPoints[4], Vec3(96, 0, 96));
    EXPECT_EQ(who_.dwNextPathPoint, 0u);
}

// The greedy step takes the neighbour nearest the goal node; a straight
// route on an open field is the diagonal, then the straight.
TEST_F(PathSearchTest, EachStepTakesTheOpenNeighbourNearestTheGoal) {
    Field(6, 4);
    Search(Cell(0, 0), Vec3(5 * kS, 0, 2 * kS + 10));
    EXPECT_EQ(Chain(), (Cells{{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}));
}

// From (1, 0) with (1, 1) cut out, the goal (1, 2) is as near by slot 1
// (2, 1) as by slot 7 (0, 1): the lower slot is taken.
TEST_F(PathSearchTest, OfTwoNeighboursAtEqualDistanceTheLowerSlotIsTriedFirst) {
    Field(3, 3, [](int x, int z) { return x == 1 && z == 1; });
    Search(Cell(1, 0), Vec3(96, 0, 192));
    EXPECT_EQ(Chain(), (Cells{{1, 0}, {2, 1}, {1, 2}}));
}

// z = 2:  0 1 2 3 4
// z = 1:  0 . . . 4
// z = 0:  0 1 2 . 4      from (0, 0) to (4, 0)
// The greedy step runs into the dead end at (2, 0), which fails and stays
// closed; the search goes back to (1, 0) and round over the top row.
TEST_F(PathSearchTest, AFailedBranchStaysClosedAndTheSearchGoesRound) {
    Field(5, 3, [](int x, int z) { return (x == 3 && z <= 1) || (z == 1 && x >= 1 && x <= 2); });
    Search(Cell(0, 0), Vec3(4 * kS, 0, 0));
    EXPECT_EQ(Chain(), (Cells{{0, 0}, {1, 0}, {0, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 1}, {4, 0}}));
    EXPECT_EQ(Cell(2, 0)->bOpen, 0) << "entered once, failed";
    EXPECT_EQ(Cell(4, 2)->bOpen, 1) << "never entered";
}

// A goal on an island of its own: nothing reached, every node the start
// reaches closed (each entered once: on a 10 x 10 field, fewer nodes than
// the depth, a search that reopened failed branches would not end).
TEST_F(PathSearchTest, AnUnreachableGoalLeavesNoChainAndTheCharactersPositionAlone) {
    strPath* path = Field(10, 10);
    Node(path, 40, 40);
    who_.vPosition = Vec3(5, 0, 7);
    Search(Cell(0, 0), Vec3(40 * kS, 0, 40 * kS));
    EXPECT_EQ(who_.dwNumPathPlaces, 0u);
    EXPECT_EQ(who_.pGoalPlace, Cell(40, 40));
    ASSERT_EQ(who_.dwNumPathPoints, 1u);
    EXPECT_EQ(who_.vPathPoints[0], Vec3(5, 0, 7));
    for (int z = 0; z < 10; ++z)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(Cell(x, z)->bOpen, 0) << x << " " << z;
    EXPECT_EQ(Cell(40, 40)->bOpen, 1);
}

TEST_F(PathSearchTest, ADisabledNodeIsNeverEntered) {
    Field(5, 3);
    Cell(2, 1)->bEnabled = 0;
    Search(Cell(0, 1), Vec3(4 * kS, 0, kS));
    const Cells chain = Chain();
    ASSERT_FALSE(chain.empty());
    for (const auto& c : chain)
        EXPECT_NE(c, std::make_pair(2, 1));
    EXPECT_EQ(Cell(2, 1)->bOpen, 1);
}

// A corridor along x: 128 nodes fit the depth of 128, 129 do not.
struct DepthCase {
    int nodes;
    uint32_t chain, points;
};
class PathDepthTest : public PathSearchTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(PathDepthTest, TheChainNeverPasses128NodesNorThePoints386) {
    const DepthCase& c = GetParam();
    Field(c.nodes, 1);
    const Vec3 goal(float(c.nodes - 1) * kS, 0, 0);
    Search(Cell(0, 0), goal, 128);
    EXPECT_EQ(who_.dwNumPathPlaces, c.chain);
    // A straight corridor thins nothing: the count is the count made.
    EXPECT_EQ(who_.dwNumPathPoints, c.points);
}

INSTANTIATE_TEST_SUITE_P(Corridors, PathDepthTest,
                         ::testing::Values(DepthCase{2, 2, 3 * 3 - 1}, DepthCase{128, 128, 3 * 129 - 1},
                                           DepthCase{129, 0, 1}));

TEST_F(PathSearchTest, AStartOutsideEveryPathHasNoGoalNode) {
    strPlace loose;
    const char* mark = "--- path search mark ---";
    g_Console.Print(mark);
    Search(&loose, Vec3(1, 2, 3));
    EXPECT_TRUE(
        support::PrintedSince(mark, [](const std::string& l) { return l == "Nie ma docelowego wezla!"; }));
    EXPECT_EQ(who_.dwNumPathPlaces, 0u);
    EXPECT_EQ(who_.dwNumPathPoints, 0u);
}

// ---- Routes on the generated graphs ------------------------------------------------------------

// The graphs tools/gen_pth.py writes, read as the game reads a path file:
// an L-shaped corridor, a 3200-node field with walls, a maze whose far
// column has no door into it.
struct RouteCase {
    const char* file;
    std::pair<int, int> from, to;
    bool reached;
};
void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.file << " " << c.from.first << "," << c.from.second << " -> " << c.to.first << ","
        << c.to.second;
}

class PathRouteTest : public PathSearchTest, public ::testing::WithParamInterface<RouteCase> {
  protected:
    void SetUp() override {
        const std::string file = std::string(ZT_SOURCE_DIR) + "/tests/actors/graphs/" + GetParam().file;
        ASSERT_TRUE(mgr_.LoadPaths(file.c_str())) << file;
        ASSERT_NE(mgr_.FirstPath(), nullptr);
        for (strPlace* q = mgr_.FirstPath()->pFirst; q; q = q->pNext)
            cells_[{int(std::lround(q->vRealPosition.x / kS)), int(std::lround(q->vRealPosition.z / kS))}] =
                q;
    }
    static bool Linked(const strPlace* a, const strPlace* b) {
        for (const strPlace* n : a->pNeighbours)
            if (n == b) return true;
        return false;
    }
};

TEST_P(PathRouteTest, TheChainWalksTheGraphsLinksToTheGoalOrIsEmpty) {
    const RouteCase& c = GetParam();
    strPlace* start = Cell(c.from.first, c.from.second);
    strPlace* goal = Cell(c.to.first, c.to.second);
    ASSERT_TRUE(start && goal);
    who_.vPosition = start->vRealPosition + Vec3(3, 0, -2);
    Search(start, goal->vRealPosition);
    EXPECT_EQ(who_.pGoalPlace, goal);
    if (!c.reached) {
        EXPECT_EQ(who_.dwNumPathPlaces, 0u);
        EXPECT_EQ(goal->bOpen, 1) << "never entered";
        ASSERT_EQ(who_.dwNumPathPoints, 1u);
        EXPECT_EQ(who_.vPathPoints[0], who_.vPosition);
        return;
    }
    const uint32_t n = who_.dwNumPathPlaces;
    ASSERT_GE(n, 2u);
    ASSERT_LE(n, 128u);
    EXPECT_EQ(who_.pPathPlaces[0], start);
    EXPECT_EQ(who_.pPathPlaces[n - 1], goal);
    std::set<const strPlace*> seen;
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_TRUE(seen.insert(who_.pPathPlaces[i]).second) << "node " << i << " twice";
        if (i > 0) {
            EXPECT_TRUE(Linked(who_.pPathPlaces[i - 1], who_.pPathPlaces[i])) << "step " << i;
        }
    }
    EXPECT_EQ(who_.vPathPoints[0], who_.vPosition);
    EXPECT_EQ(who_.vPathPoints[who_.dwNumPathPoints - 1], goal->vRealPosition);
}

INSTANTIATE_TEST_SUITE_P(GeneratedGraphs, PathRouteTest,
                         ::testing::Values(
                             // Round the corner both ways.
                             RouteCase{"corridor_l.pth", {0, 1}, {10, 11}, true},
                             RouteCase{"corridor_l.pth", {11, 11}, {0, 0}, true},
                             // Round the end of the first wall (x 13-14, z 0-37).
                             RouteCase{"field3200.pth", {10, 30}, {17, 30}, true},
                             // Across all four walls the route is longer than the depth of 128.
                             RouteCase{"field3200.pth", {0, 0}, {69, 49}, false},
                             // Into the maze's depths, and into its closed far column.
                             RouteCase{"maze.pth", {1, 1}, {19, 23}, true},
                             RouteCase{"maze.pth", {1, 1}, {23, 12}, false}));

// ---- The points -------------------------------------------------------------------------------

class PathPointsTest : public PathSearchTest {
  protected:
    // The chain of the given floor points, the character at the first.
    void Chain(std::initializer_list<Vec3> at) {
        strPath* path = mgr_.NewPath();
        who_.dwNumPathPlaces = 0;
        bool first = true;
        for (const Vec3& p : at) {
            if (first) {
                who_.vPosition = p;
                first = false;
                continue;
            }
            strPlace* q = mgr_.NewPlace(path);
            q->vRealPosition = p;
            who_.pPathPlaces[who_.dwNumPathPlaces++] = q;
        }
    }
    static void ExpectNear(const Vec3& got, const Vec3& want, const char* what) {
        EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
        EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
        EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
    }
    std::vector<Vec3> Points() const { return {who_.vPathPoints, who_.vPathPoints + who_.dwNumPathPoints}; }

    // The thinning's line test: answers `clear_`, records its calls.
    static bool FakeLine(const Vec3& from, const Vec3& to, ObjectRecord* excluded) {
        calls_.push_back({from, to});
        (void)excluded;
        return clear_;
    }
    void SetUp() override {
        mgr_.m_pLineClear = FakeLine;
        calls_.clear();
        clear_ = false;
    }
    static inline std::vector<std::pair<Vec3, Vec3>> calls_;
    static inline bool clear_ = false;
};

// A straight route: each leg in thirds at 0.33 and 0.67; nothing rounded.
TEST_F(PathPointsTest, EachLegGivesItsStartAndThePointsAt033And067) {
    Chain({{0, 0, 0}, {96, 0, 0}, {192, 0, 0}});
    mgr_.CreatePathPoints(&who_);
    const std::vector<Vec3> p = Points();
    ASSERT_EQ(p.size(), 7u);
    const float x[7] = {0, 31.68f, 64.32f, 96, 127.68f, 160.32f, 192};
    for (int i = 0; i < 7; ++i)
        ExpectNear(p[size_t(i)], Vec3(x[i], 0, 0), "straight");
    EXPECT_TRUE(calls_.empty());
}

// The L: the corner at (96, 0, 0), M = (48, 0, 48), d = (-48, 0, 48); the
// corner point moves by 0.5 d, its neighbours by 0.28 d, the next by 0.11 d.
TEST_F(PathPointsTest, ACornerIsRoundedByHalfOfDAndItsNeighboursBy028And011) {
    Chain({{0, 0, 0}, {96, 0, 0}, {96, 0, 96}});
    mgr_.CreatePathPoints(&who_);
    const std::vector<Vec3> p = Points();
    ASSERT_EQ(p.size(), 7u);
    ExpectNear(p[0], {0, 0, 0}, "start");
    ExpectNear(p[1], {26.4f, 0, 5.28f}, "0.33 - 0.11 d");
    ExpectNear(p[2], {50.88f, 0, 13.44f}, "0.67 - 0.28 d");
    ExpectNear(p[3], {72, 0, 24}, "corner");
    ExpectNear(p[4], {82.56f, 0, 45.12f}, "0.33 + 0.28 d");
    ExpectNear(p[5], {90.72f, 0, 69.6f}, "0.67 + 0.11 d");
    ExpectNear(p[6], {96, 0, 96}, "end");
    EXPECT_EQ(who_.dwNextPathPoint, 0u);
}

// A goal farther than 4 from the origin ends the points twice: 3m - 1.
TEST_F(PathPointsTest, TheGoalEndsThePointsWhenItLiesFartherThan4FromTheOrigin) {
    const std::pair<Vec3, bool> goals[] = {
        {Vec3(2, 0, 3), false}, {Vec3(0, 4.01f, 0), true}, {Vec3(200, 0, 8), true}};
    for (const auto& [goal, far] : goals) {
        Chain({{0, 0, 0}, {96, 0, 0}, {192, 0, 0}});
        who_.vGoalPosition = goal;
        mgr_.CreatePathPoints(&who_);
        ASSERT_EQ(who_.dwNumPathPoints, far ? 8u : 7u);
        ExpectNear(who_.vPathPoints[6], far ? goal : Vec3(192, 0, 0), "last but one");
        if (far) ExpectNear(who_.vPathPoints[7], goal, "last");
    }
}

// A hairpin (a·b = -1 at the corner) loses its corner point without a line
// test; a turn of a·b 0.056 goes when the raised line is clear and stays
// when it is not; gentle turns (a·b > 0.1) are not looked at.
TEST_F(PathPointsTest, ThinningDropsSharpTurnsAndTurnsWhoseRaisedLineIsClear) {
    Chain({{0, 0, 0}, {96, 0, 0}, {0, 0, 0}});
    mgr_.CreatePathPoints(&who_);
    std::vector<Vec3> p = Points();
    ASSERT_EQ(p.size(), 6u);
    const float x[6] = {0, 21.12f, 37.44f, 37.44f, 21.12f, 0};
    for (int i = 0; i < 6; ++i)
        ExpectNear(p[size_t(i)], Vec3(x[i], 0, 0), "hairpin");
    EXPECT_TRUE(calls_.empty());

    // Corner (96, 0, 0) to (0, 0, 72): d = (-96, 0, 36). Points 2, 3, 4:
    // (37.44, 10.08), (48, 18), (37.44, 33.84): a·b = 0.0555 at point 3.
    for (const bool clear : {false, true}) {
        clear_ = clear;
        calls_.clear();
        Chain({{0, 0, 0}, {96, 0, 0}, {0, 0, 72}});
        mgr_.CreatePathPoints(&who_);
        ASSERT_EQ(calls_.size(), 1u);
        ExpectNear(calls_[0].first, {37.44f, 32, 10.08f}, "raised by 32");
        ExpectNear(calls_[0].second, {37.44f, 32, 33.84f}, "raised by 32");
        p = Points();
        ASSERT_EQ(p.size(), clear ? 6u : 7u);
        ExpectNear(p[3], clear ? Vec3(37.44f, 0, 33.84f) : Vec3(48, 0, 18), "after the turn");
    }
}

// ---- The nearest node -------------------------------------------------------------------------

TEST_F(PathSearchTest, TheNearestNodeIsSoughtOverAllPathsThenInTheCharactersOwn) {
    strPath* near = mgr_.NewPath();
    strPlace* a = Node(near, 0, 0);
    strPlace* b = Node(near, 5, 0);
    strPath* other = mgr_.NewPath();
    strPlace* c = Node(other, 3, 0);
    who_.vPosition = Vec3(3 * kS + 10, 0, 0);
    mgr_.FindNearestPlace(&who_);
    EXPECT_EQ(who_.pPath, other);
    EXPECT_EQ(who_.pPlace, c);
    EXPECT_EQ(who_.vPathPoints[0], who_.vPosition) << "the last search position";
    // With a path of its own, only that path's nodes count.
    who_.pPath = near;
    who_.vPosition = Vec3(3 * kS, 0, 0);
    mgr_.FindNearestPlace(&who_);
    EXPECT_EQ(who_.pPath, near);
    EXPECT_EQ(who_.pPlace, b);
    who_.vPosition = Vec3(2 * kS, 0, 0);
    mgr_.FindNearestPlace(&who_);
    EXPECT_EQ(who_.pPlace, a);
    // An empty path: no node.
    who_.pPath = mgr_.NewPath();
    mgr_.FindNearestPlace(&who_);
    EXPECT_EQ(who_.pPlace, nullptr);
}

// A character with a model is placed by its model, which walks ahead of
// the record's own position: both searches measure from the model, while
// the last search position stays the record's.
TEST_F(PathSearchTest, WithAModelTheNearestNodeIsMeasuredFromTheModel) {
    strPath* path = Field(6, 1);
    strPath* island = mgr_.NewPath();
    strPlace* far = Node(island, 0, 9);
    ObjectRecord* model = g_Engine.CreateObject(OT_LIGHT, "", 0, 0);
    ASSERT_NE(model, nullptr);
    struct Case {
        const char* what;
        strPath* own;      // the current path before the search
        Vec3 record, body; // the record's position, the model's
        strPlace* node;
        strPath* path;
    };
    const Case cases[] = {
        {"no path: over all paths", nullptr, {0, 0, 0}, {4 * kS + 20, 0, 10}, Cell(4, 0), path},
        {"no path: by another path", nullptr, {5 * kS, 0, 0}, {10, 0, 9 * kS - 30}, far, island},
        {"own path: its node nearest the model", path, {0, 0, 9 * kS}, {2 * kS - 30, 0, 0}, Cell(2, 0), path},
        {"own path: another path's nearer node left out", path, {0, 0, 0}, {0, 0, 8 * kS}, Cell(0, 0), path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        who_.pPath = c.own;
        who_.pPlace = nullptr;
        who_.vPosition = c.record;
        model->vPosition = c.body;
        who_.hObjects[0] = model;
        mgr_.FindNearestPlace(&who_);
        EXPECT_EQ(who_.pPlace, c.node);
        EXPECT_EQ(who_.pPath, c.path);
        EXPECT_EQ(who_.vPathPoints[0], c.record) << "the last search position is the record's";
    }
    who_.hObjects[0] = nullptr;
    g_Engine.DeleteObject(model);
}

TEST_F(PathSearchTest, WithoutPathsThereIsNoNearestNode) {
    who_.vPosition = Vec3(1, 2, 3);
    who_.pPlace = reinterpret_cast<strPlace*>(&who_);
    mgr_.FindNearestPlace(&who_);
    EXPECT_EQ(who_.pPath, nullptr);
    EXPECT_EQ(who_.pPlace, nullptr);
}

} // namespace
