// Route estimates on tests/actors/graphs/estimates.pth (tools/gen_pth.py): a
// 5 x 12 field of nodes 96 apart from (1000, -1000) on the arena's open east
// floor, its cells x 3-4, z 4-6 left out where a test stands a 256-wide block
// (centre (1336, -520): x 1208..1464, z -648..-392, 192 high). Expected nodes
// come from the geometry worked by hand beside each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "app/Console.h"
#include "app/Options.h"
#include "platform/os/Os.h"
#include "tests/actors/PostacPlayerArena.h"
#include "tests/support/BuildPaths.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace postac_estimate_test {

namespace {

using support::GameAnswers;
using support::PostacPlayerArena;
using Cell = std::pair<int, int>;

// Node (i, j) of the field stands at x = 1000 + 96 i, z = -1000 + 96 j. For example, (2, 0) is
// (1192, -1000) and (1, 11) is (1096, 56). SetUp inverts this mapping to key each loaded node by
// its cell.
constexpr float kX0 = 1000.0f, kZ0 = -1000.0f, kS = 96.0f;
// The block's centre at floor height. Block() places the 256-wide block here, and the cover and
// shooting cases measure their sight lines against the faces it gives: x 1208..1464, z -648..-392.
const math::Vec3 kBlockAt{1336.0f, 0.0f, -520.0f};

constexpr const char* kScript = R"(postac szacuje
model models\manekin\manekin.x
default_faza stoi
faza stoi
animacja stoi
loop
faza drugi
animacja stoi
loop
faza do_gracza
animacja stoi
estimate_do_gracza
estimate_kryjowka
on_koniec drugi
faza kryjowka
animacja stoi
estimate_kryjowka
faza do_strzalu
animacja stoi
estimate_do_strzalu
faza do_strzalu_bot
bot
estimate_do_strzalu
faza w_prawo
animacja stoi
estimate_right
faza do_mesha
animacja stoi
force_estimate_do_mesha cel_szacunku
faza do_mesha_wprost
animacja stoi
estimate_do_mesha cel_szacunku
faza ucieka
animacja stoi
estimate_od_gracza
faza przod
animacja stoi
estimate_przod 300
faza przod_duzy
animacja stoi
estimate_przod 1e30
faza przod_ujemny
animacja stoi
estimate_przod -500
faza przod_nan
animacja stoi
estimate_przod nan
faza brak_mesha
animacja stoi
estimate_do_mesha nie_ma_takiego
faza brak_postaci
animacja stoi
estimate_do_postaci nikt
faza brak_sticka
animacja stoi
estimate_do_sticka brak
)";

// World point of cell (i, j) on the floor (y 0). For example, At(3, 3) = (1288, 0, -712).
math::Vec3 At(int i, int j) {
    return {kX0 + kS * float(i), 0.0f, kZ0 + kS * float(j)};
}

// Runs each test in the arena with the field's path loaded fresh. Characters are put on exact
// nodes and the player is described by hand, so an estimate can be called directly and its chain
// read back as cells.
class PostacRoutes : public PostacPlayerArena {
  protected:
    // Registers the script once for the whole suite, under the file name zz_szacuje.txt. Every
    // test can then make "szacuje" characters with the phases named in kScript.
    static void SetUpTestSuite() { SetUpWithScript("zz_szacuje.txt", kScript); }
    void SetUp() override {
        PostacPlayerArena::SetUp();
        // Freeing first leaves the field's path as the only one, so FirstPath below returns it and
        // not a path left over from the arena's world.
        g_PathMgr.FreePaths();
        const std::string file = std::string(ZT_SOURCE_DIR) + "/tests/actors/graphs/estimates.pth";
        ASSERT_TRUE(g_PathMgr.LoadPaths(file.c_str())) << file;
        path_ = g_PathMgr.FirstPath();
        ASSERT_NE(path_, nullptr);
        cells_.clear();
        // Rounding the offset from (1000, -1000) by 96 turns each node back into its cell. For
        // example, x 1192, z -808 gives (2, 2). Cells in the block's hole get no entry, so Node
        // returns nullptr for them.
        for (strPlace* q = path_->pFirst; q; q = q->pNext)
            cells_[{int(std::lround((q->vRealPosition.x - kX0) / kS)),
                    int(std::lround((q->vRealPosition.z - kZ0) / kS))}] = q;
        // The camera stands north (+z) of the stick markers at z -600. NearestMarker's
        // FacingAwayFromTheCamera case moves it south to z -2000, and the marker is then refused.
        g_Camera.SetPosition({1192, 64, 600});
        // Both frame times use the arena step, so timers in the engine and in the character
        // manager advance by the same amount.
        g_Engine.m_fFrameTime = support::kArenaDt;
        g_PostacMgr.m_fFrameTime = support::kArenaDt;
        // These globals may be left set by earlier tests. Debug 0 keeps the console quiet unless a
        // test raises it to look for a message.
        PlayerDead = 0;
        MissionFailed = 0;
        Debug = 0;
    }
    // Undoes SetUp in reverse. It deletes the objects this fixture made, runs the base teardown,
    // and reloads the game's own path file by the name PathFileName gives. It then puts the player
    // back at (0, 64, 0) for the next suite.
    void TearDown() override {
        // A slot is null when no object went into it, or when the test deleted the object itself
        // and cleared the slot, as the corridor test does with made_[0].
        for (ObjectRecord*& h : made_)
            if (h) g_Engine.DeleteObject(h);
        PostacPlayerArena::TearDown();
        g_PathMgr.FreePaths();
        char name[256];
        CPathMgr::PathFileName(name, sizeof name);
        g_PathMgr.LoadPaths(name);
        g_Player.m_vPosition = {0, 64, 0};
    }

    // Gives nullptr for cells without a node: the block's hole (x 3-4, z 4-6) and anything off the
    // 5 x 12 field.
    strPlace* Node(int i, int j) const {
        const auto it = cells_.find({i, j});
        return it == cells_.end() ? nullptr : it->second;
    }
    // Reverse lookup by a linear scan of the map. A null or foreign node gives {-1, -1}, so a
    // missing shooting place never equals an expected cell.
    Cell CellOf(const strPlace* q) const {
        for (const auto& [cell, node] : cells_)
            if (node == q) return cell;
        return {-1, -1};
    }
    // A character on node (i, j) of the field, in the phase, its target
    // the player.
    strpostac* On(int i, int j, const char* phase = "stoi") {
        // Make comes from PostacPlayerArena and uses "szacuje" as both description and name.
        strpostac* p = Make("szacuje", "szacuje", At(i, j));
        if (!p) return nullptr;
        // Position, path, node, target and phase are written directly rather than through SetFaza,
        // so none of the phase's estimate orders run before the test calls one.
        p->vPosition = At(i, j);
        p->pPath = path_;
        p->pPlace = Node(i, j);
        p->hTarget = g_Player.m_hObject;
        p->pFaza = g_PostacMgr.FindFaza(p->pDsc, phase);
        return p;
    }
    // The player at the point, as the character's sight and aim left him.
    static void Player(strpostac* p, const math::Vec3& at) {
        g_Player.m_vPosition = at;
        p->vTargetPosition = at;
        p->vTargetEye = at + math::Vec3{0, 32, 0};
        p->vAimPoint = at;
        p->fDistanceToPlayer = math::Vec3Distance(at, p->vPosition);
    }
    // Creates a mesh, optionally names it, and records it in the first free of made_'s eight slots
    // so TearDown deletes it. Only eight objects per test are tracked.
    ObjectRecord* Make(const char* file, const math::Vec3& at, uint32_t flags, const char* name = nullptr) {
        ObjectRecord* h = g_Engine.CreateObject(OT_MESH, file, flags, 0, at.data());
        if (h && name) SetObjectName(h, name);
        for (ObjectRecord*& slot : made_)
            if (!slot) {
                slot = h;
                break;
            }
        return h;
    }
    using PostacPlayerArena::Make;
    // The 256-wide block of the header, centred at kBlockAt.
    ObjectRecord* Block() { return Make("models\\arena_ledge_block.x", kBlockAt, 13); }
    // A stick marker of the arena's kind (4 wide, scaled to 96), facing +z,
    // in the path's marker table.
    ObjectRecord* Marker(const math::Vec3& at, const char* name) {
        ObjectRecord* h = Make("prefabs\\special\\hero_stick.x", at, 0x2001, name);
        if (!h) return nullptr;
        // The marker model is 4 wide, so a scale of 24 on x makes it 96 wide: its ends lie 48
        // either side of its middle.
        SetObjectScale(h, {24, 1, 1});
        // Appends to the path's own marker table, where the stick searches look. Each call takes
        // the next entry and raises the count.
        strPathStickMarker& m = path_->StickMarkers[path_->dwNumPathSM++];
        std::snprintf(m.szName, sizeof m.szName, "%s", name);
        m.pObject = h;
        return h;
    }
    // The chain as cells.
    std::vector<Cell> Chain(const strpostac* p) const {
        std::vector<Cell> out;
        // One cell per chain entry, in chain order. Nodes outside the field read as {-1, -1}.
        for (uint32_t i = 0; i < p->dwNumPathPlaces; ++i)
            out.push_back(CellOf(p->pPathPlaces[i]));
        return out;
    }

    strPath* path_ = nullptr;
    std::map<Cell, strPlace*> cells_;
    ObjectRecord* made_[8] = {};
};

// ---- Cover ---------------------------------------------------------------------------------------------

TEST_F(PostacRoutes, CoverTakesTheNearestEdgeNodeHiddenFromThePlayerTiesInListOrder) {
    ASSERT_NE(Block(), nullptr);
    strpostac* p = On(2, 0);
    ASSERT_NE(p, nullptr);
    // From (1, 0) and (3, 0), both 96 off, the lines to the player cross
    // the block at z -648 (x 1249 and 1344): both hidden, the lower number
    // first in the list.
    Player(p, {1400, 64, -300});
    // The chain is the character's own node (2, 0) followed by the chosen cover node.
    g_PostacMgr.EstimateKryjowka(p);
    EXPECT_EQ(p->pGoalPlace, Node(1, 0));
    EXPECT_EQ(Chain(p), (std::vector<Cell>{{2, 0}, {1, 0}}));
}

TEST_F(PostacRoutes, CoverWithNothingHiddenDodgesInstead) {
    // With no block standing, every node sees the player, so cover has no candidate.
    strpostac* p = On(2, 1);
    ASSERT_NE(p, nullptr);
    Player(p, {1400, 64, -300});
    g_PostacMgr.EstimateKryjowka(p);
    // Without a hidden node, the estimate falls back to the dodge: two hops, and the walk starts.
    ASSERT_EQ(p->dwNumPathPlaces, 2u) << "the dodge's two hops";
    EXPECT_EQ(p->bWalkingPath, 1);
}

TEST_F(PostacRoutes, CoverWithoutANodeSaysSo) {
    strpostac* p = On(2, 0);
    ASSERT_NE(p, nullptr);
    // With no current node, the estimate can only print the message checked below and leave the
    // chain empty.
    p->pPlace = nullptr;
    g_PostacMgr.EstimateKryjowka(p);
    EXPECT_EQ(p->dwNumPathPlaces, 0u);
    EXPECT_NE(Printed().find("EstimateKryjowka - nie ma pActPlace postaci szacuje"), std::string::npos);
}

// ---- Shooting points -----------------------------------------------------------------------------------

struct ShootCase {
    // The case name gtest prints and uses as the parameter name.
    const char* name;
    // Whether the block is placed before the estimate.
    bool block;
    // The player's position, passed to Player.
    math::Vec3 player;
    // The cell expected as the shooting place and the goal.
    Cell winner;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ShootCase& c, std::ostream* os) {
    *os << c.name;
}

class ShootingPoints : public PostacRoutes, public ::testing::WithParamInterface<ShootCase> {};

// From (2, 0): straight-run nodes by distance: (1,1) (3,1) 136, (2,2) 192,
// (1,2) (3,2) 215, (1,3) 297, (1,4) 393, (1,5) 489, (1,6) 584; (2,1) at 96 is
// too near.
TEST_P(ShootingPoints, TheNearestStraightRunNodeWithAFreeLineWins) {
    const ShootCase& c = GetParam();
    if (c.block) {
        ASSERT_NE(Block(), nullptr);
    }
    strpostac* p = On(2, 0);
    ASSERT_NE(p, nullptr);
    Player(p, c.player);
    // The path-graph search alone, without the corridor search EstimateDoStrzalu may choose.
    g_PostacMgr.EstimateDoStrzaluSciezkami(p);
    EXPECT_EQ(CellOf(p->pShootingPlace), c.winner);
    EXPECT_EQ(p->pGoalPlace, Node(c.winner.first, c.winner.second));
    // A shooting place that was found adds no failure. Compare the count of 1 when nothing is
    // found, in NoShootingPointCountsAFailureAndDodges.
    EXPECT_EQ(p->dwFailedEstimates, 0u);
}

// In the second case, (1, 1) is excluded for standing within 192 of the player. (3, 1) ties it at
// 136 from (2, 0) and is next in the list, so it wins.
const ShootCase kShoots[] = {
    {"OpenFloorNearestFirstTiesInListOrder", false, {1400, 64, -300}, {1, 1}},
    // (1, 1) is 68 from him.
    {"NotWithin192OfThePlayer", false, {1096, 64, -880}, {3, 1}},
    // Everything up to (1, 5) crosses the block; (1, 6) passes 14 north of it.
    {"BehindTheBlockTheFirstFreeLine", true, {1400, 64, -300}, {1, 6}},
};

// Names each instance after its case, so a failure shows which geometry broke.
INSTANTIATE_TEST_SUITE_P(Cases, ShootingPoints, ::testing::ValuesIn(kShoots),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacRoutes, NoShootingPointCountsAFailureAndDodges) {
    strpostac* p = On(2, 0);
    ASSERT_NE(p, nullptr);
    // Debug 1 is needed for the search to print its "nie ma kandydata" line.
    Player(p, {1192, 64, 4000}); // beyond the arena's north wall: no line reaches him
    Debug = 1;
    g_PostacMgr.EstimateDoStrzaluSciezkami(p);
    EXPECT_EQ(p->pShootingPlace, nullptr);
    // A failed search raises dwFailedEstimates by one and dodges instead, so the chain holds the
    // dodge's two hops.
    EXPECT_EQ(p->dwFailedEstimates, 1u);
    EXPECT_EQ(p->dwNumPathPlaces, 2u) << "the dodge";
    EXPECT_NE(Printed().find("EstimateDoStrzaluSciezkami nie ma kandydata"), std::string::npos);
}

// The corridor north from (1, 0): (1, 1) .. (1, 10) run straight, (1, 11) is
// the field's edge. With the player at (1450, 64, -250) the raised points up
// to (1, 5) see him through the block (z -369 at its west face for (1, 6)).
TEST_F(PostacRoutes, TheCorridorSearchTakesTheFirstNodeFromTheThirdThatSeesThePlayer) {
    for (const bool block : {true, false}) {
        SCOPED_TRACE(block ? "behind the block" : "in the open");
        ObjectRecord* wall = block ? Block() : nullptr;
        // The same winner is expected under four different random seeds, so the random part of the
        // corridor search must not change which node is chosen.
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            strpostac* p = On(1, 0);
            ASSERT_NE(p, nullptr);
            Player(p, {1450, 64, -250});
            p->fDistanceToPlayer = 5000; // far enough for the corridor, never the paths
            os::Srand(seed);
            g_PostacMgr.EstimateDoStrzalu(p);
            const Cell winner = block ? Cell{1, 6} : Cell{1, 3};
            EXPECT_EQ(CellOf(p->pShootingPlace), winner) << seed;
            // The corridor chain starts at (1, 1), not at the character's own node (1, 0). Its
            // length is the winner's row: (1, 6) gives six entries, (1, 1)..(1, 6).
            EXPECT_EQ(p->dwNumPathPlaces, uint32_t(winner.second)) << seed;
            EXPECT_EQ(CellOf(p->pPathPlaces[0]), (Cell{1, 1})) << seed;
            // Each seed gets a fresh character, so nothing from the previous estimate carries
            // over.
            g_PostacMgr.DeletePostac(p);
        }
        if (wall) {
            // The block is this test's first Make, so it sits in made_[0]. Clearing the slot keeps
            // TearDown from deleting it a second time.
            g_Engine.DeleteObject(wall);
            made_[0] = nullptr;
        }
    }
}

TEST_F(PostacRoutes, At300TheShootingEstimateAlwaysGoesOverThePaths) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        strpostac* p = On(2, 0);
        ASSERT_NE(p, nullptr);
        Player(p, {1192, 64, -700});
        // Worked in Player: sqrt(300² + 64²) ≈ 306.7, within 8 of 300.
        ASSERT_NEAR(p->fDistanceToPlayer, 300, 8);
        Debug = 2;
        // A fresh mark for each seed, so a message printed under an earlier seed cannot satisfy
        // the search below.
        g_Console.Print(support::kMark);
        os::Srand(seed);
        g_PostacMgr.EstimateDoStrzalu(p);
        const std::string out = Printed();
        EXPECT_NE(out.find("EstimateDoStrzaluSciezkami"), std::string::npos) << seed;
        // The corridor search's own trace ends its name with a newline.
        // "EstimateDoStrzaluSciezkami" does not match this pattern because an 'S' follows
        // "EstimateDoStrzalu".
        EXPECT_EQ(out.find("EstimateDoStrzalu\n"), std::string::npos) << "no corridor search; seed " << seed;
        g_PostacMgr.DeletePostac(p);
    }
}

// ---- Sideways: the side run, the step, the dodge ----------------------------------------------------

TEST_F(PostacRoutes, TheSideRunFollowsOneSlotUpToNNodesAndStopsAfterTheEdge) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        for (const int n : {26, 4}) {
            strpostac* p = On(1, 1);
            ASSERT_NE(p, nullptr);
            Player(p, {1400, 64, -904}); // due east: the run turns to +z either way
            os::Srand(seed);
            // The run goes north from (1, 1). With n 26 it takes all ten nodes (1, 2)..(1, 11) and
            // stops at the field's edge. With n 4 it takes (1, 2)..(1, 5).
            g_PostacMgr.EstimateBok(p, n);
            std::vector<Cell> expected;
            // Builds the expected run: rows 2 to 11 of column 1, cut at n entries.
            for (int j = 2; j <= 11 && int(expected.size()) < n; ++j)
                expected.push_back({1, j});
            EXPECT_EQ(Chain(p), expected) << seed << " " << n;
            g_PostacMgr.DeletePostac(p);
        }
    }
}

// The start cell, the side asked for (1 or -1), and the expected chain.
struct StepCase {
    const char* name;
    Cell from;
    int side;
    std::vector<Cell> route; // empty: the dodge's two hops
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class Steps : public PostacRoutes, public ::testing::WithParamInterface<StepCase> {};

TEST_P(Steps, AStepIsTheNeighbourTwoSlotsAsideOrTheDodge) {
    const StepCase& c = GetParam();
    strpostac* p = On(c.from.first, c.from.second);
    ASSERT_NE(p, nullptr);
    // With the player due east, facing east puts side 1 (right) to the south (-z) and side -1
    // (left) to the north.
    Player(p, p->vPosition + math::Vec3{300, 64, 0}); // due east
    g_PostacMgr.EstimateKroczek(p, c.side);
    if (c.route.empty())
        EXPECT_EQ(p->dwNumPathPlaces, 2u);
    else
        EXPECT_EQ(Chain(p), c.route);
}

// (1, 1) has (1, 0) south and (1, 2) north. (1, 0) is on the field's south edge, so a step to its
// right has no node and the dodge runs instead.
const StepCase kSteps[] = {
    {"RightOfEastIsSouth", {1, 1}, 1, {{1, 0}}},
    {"LeftOfEastIsNorth", {1, 1}, -1, {{1, 2}}},
    {"NoNodeSouthOfTheEdgeDodges", {1, 0}, 1, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Steps, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacRoutes, TheDodgeHopsTwiceAndNeverOntoTheCharactersOwnSpot) {
    bool overTheSpot = false;
    // Twelve seeds, so that at least one draw hops through (2, 2) toward the spot at (1288, -712).
    // From there, a second hop to (3, 3) would land on the character.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        strpostac* p = On(1, 1);
        ASSERT_NE(p, nullptr);
        p->vPosition = At(3, 3); // standing off its node, where one second hop would land
        Player(p, p->vPosition + math::Vec3{400, 64, 0});
        os::Srand(seed);
        ASSERT_TRUE(g_PostacMgr.EstimateKluczy(p)) << seed;
        ASSERT_EQ(p->dwNumPathPlaces, 2u);
        strPlace* first = p->pPathPlaces[0];
        strPlace* second = p->pPathPlaces[1];
        // Scans the neighbour slots of a for b.
        auto linked = [](const strPlace* a, const strPlace* b) {
            for (const strPlace* n : a->pNeighbours)
                if (n == b) return true;
            return false;
        };
        EXPECT_TRUE(linked(Node(1, 1), first)) << seed;
        EXPECT_TRUE(linked(first, second)) << seed;
        EXPECT_NE(second, Node(1, 1)) << seed;
        // The second hop must be at least 8 from where the character stands, so the node (3, 3)
        // under it is never taken.
        EXPECT_GE(math::Vec3Distance(second->vRealPosition, p->vPosition), 8.0f) << seed;
        overTheSpot = overTheSpot || first == Node(2, 2);
        EXPECT_EQ(p->bWalkingPath, 1);
        g_PostacMgr.DeletePostac(p);
    }
    // Without a draw that reached (2, 2), the loop would pass without ever testing the avoidance.
    EXPECT_TRUE(overTheSpot) << "some draw hopped toward the spot and had to pass it by";
}

// ---- Toward the player --------------------------------------------------------------------------------

TEST_F(PostacRoutes, TowardThePlayerTheGoalStops120Or216Or312ShortOfHim) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        strpostac* p = On(1, 1);
        ASSERT_NE(p, nullptr);
        Player(p, p->vPosition + math::Vec3{0, 0, 500});
        os::Srand(seed);
        // Replays the estimate's draw. Rand() % 3 chooses to stop 120, 216 or 312 short, so with
        // the player 500 north the goal lies 380, 284 or 188 north. The test relies on this being
        // the estimate's first draw after Srand.
        const float expected = 500.0f - (float(os::Rand() % 3) * 96.0f + 120.0f);
        os::Srand(seed);
        g_PostacMgr.EstimateDoGracza(p);
        const math::Vec3 goal = p->vGoalPosition;
        EXPECT_NEAR(goal.x, p->vPosition.x, 0.01f) << seed;
        EXPECT_NEAR(goal.z - p->vPosition.z, expected, 0.01f) << seed;
        EXPECT_GT(p->dwNumPathPlaces, 1u);
        g_PostacMgr.DeletePostac(p);
    }
}

TEST_F(PostacRoutes, APlayerBeyond18048LeavesNoRoute) {
    strpostac* p = On(1, 1);
    ASSERT_NE(p, nullptr);
    Player(p, p->vPosition + math::Vec3{0, 0, 500});
    // One past 18048. The chain count is set to 5 first, so the check shows the estimate cleared
    // it rather than just leaving it at zero.
    p->fDistanceToPlayer = 18049;
    p->dwNumPathPlaces = 5;
    g_PostacMgr.EstimateDoGracza(p);
    EXPECT_EQ(p->dwNumPathPlaces, 0u);
}

// ---- Launching
// -----------------------------------------------------------------------------------------------

TEST_F(PostacRoutes, TowardThePlayerWinsOverCoverAndTheWalkStarts) {
    // The block is placed so that a cover node exists for estimate_kryjowka, the phase's second
    // order.
    ASSERT_NE(Block(), nullptr);
    strpostac* p = On(1, 1, "do_gracza");
    ASSERT_NE(p, nullptr);
    Player(p, p->vPosition + math::Vec3{0, 0, 500});
    g_PostacMgr.LaunchEstimated(p);
    // A goal straight north of the character comes from the toward-player estimate. A cover node
    // behind the block would pull x off 1096.
    EXPECT_NEAR(p->vGoalPosition.x, p->vPosition.x, 0.01f) << "on the line to him, no cover node";
    EXPECT_EQ(p->bHeadingForPlayer, 1);
    EXPECT_EQ(p->bWalkingPath, 1);
    EXPECT_EQ(p->dwFailedEstimates, 0u);
    EXPECT_STREQ(p->pFaza->name, "do_gracza");
}

TEST_F(PostacRoutes, AFarPlayerLeavesNoRouteAndTheEndPhaseFollowsTheDefault) {
    strpostac* p = On(1, 1, "do_gracza");
    ASSERT_NE(p, nullptr);
    // 20000 is beyond the 18048 bound shown above, so no route comes out and one failure is
    // counted.
    Player(p, p->vPosition + math::Vec3{0, 0, 20000});
    g_PostacMgr.LaunchEstimated(p);
    EXPECT_EQ(p->dwFailedEstimates, 1u);
    EXPECT_EQ(p->bSuspended, 0);
    EXPECT_STREQ(p->pFaza->name, "drugi") << "no bot_stoi: the default phase, then the end phase";
}

TEST_F(PostacRoutes, AFourthFailureWithoutAScriptedCameraSuspends) {
    strpostac* p = On(1, 1, "do_gracza");
    ASSERT_NE(p, nullptr);
    Player(p, p->vPosition + math::Vec3{0, 0, 20000});
    // Three earlier failures, so this launch's failure is the fourth.
    p->dwFailedEstimates = 3;
    g_PostacMgr.LaunchEstimated(p);
    EXPECT_EQ(p->dwFailedEstimates, 4u);
    EXPECT_EQ(p->bSuspended, 1);
}

TEST_F(PostacRoutes, ABotWithoutAShootingRouteTakesTheEmergencyRouteToThePlayer) {
    strpostac* p = On(1, 1, "do_strzalu_bot");
    ASSERT_NE(p, nullptr);
    // Debug 1 is needed for the emergency line to be printed.
    Player(p, {1192, 64, 4000}); // beyond the north wall: no corridor node sees him
    Debug = 1;
    g_PostacMgr.LaunchEstimated(p);
    EXPECT_NE(Printed().find("Odpalam awaryjny EstimateDoGracza"), std::string::npos);
    EXPECT_GE(p->dwNumPathPlaces, 2u);
    // (2, 11) is (1192, 0, 56), the field's north edge on the player's line x 1192.
    EXPECT_EQ(p->pGoalPlace, Node(2, 11)) << "the node nearest the point short of him";
    EXPECT_EQ(p->bWalkingPath, 1);
}

TEST_F(PostacRoutes, AStepGoesOnWithWhateverCameOut) {
    strpostac* p = On(1, 1, "w_prawo");
    ASSERT_NE(p, nullptr);
    // The player due east, so estimate_right steps south to (1, 0), as in the Steps cases.
    Player(p, p->vPosition + math::Vec3{300, 64, 0});
    g_PostacMgr.LaunchEstimated(p);
    EXPECT_EQ(Chain(p), (std::vector<Cell>{{1, 0}})) << "one node is no route elsewhere";
    EXPECT_EQ(p->bWalkingPath, 1);
    EXPECT_EQ(p->dwFailedEstimates, 0u);
    EXPECT_STREQ(p->pFaza->name, "w_prawo");
}

// ---- Stick markers
// ------------------------------------------------------------------------------------------

const math::Vec3 kMarkerAt{1192, 33, -600};

TEST_F(PostacRoutes, AForcedMeshEstimateTakesAFreeStickMarkerNearTheMesh) {
    // The target mesh stands 40 east of where the stick marker goes.
    ASSERT_NE(Make("prefabs\\special\\marker.x", kMarkerAt + math::Vec3{40, 0, 0}, 128, "cel_szacunku"),
              nullptr);
    ObjectRecord* marker = Marker(kMarkerAt, "szacunek_stick");
    ASSERT_NE(marker, nullptr);
    strpostac* p = On(1, 1, "do_mesha");
    ASSERT_NE(p, nullptr);
    Player(p, {1192, 64, 300});
    g_PostacMgr.LaunchEstimated(p);
    EXPECT_NE(Printed().find("szacuje zamieniam mesh cel_szacunku na stick szacunek_stick"),
              std::string::npos);
    EXPECT_EQ(p->hStickMarker, marker);
    EXPECT_EQ(p->bRunningToStick, 1);
    EXPECT_EQ(p->bWalkingPath, 1);
    // The standing line: 96 behind the marker's foot (y 1), along its side
    // within 48 - 24 of its middle; the point of it nearest (1096, -904).
    EXPECT_NEAR(p->vStickStand.x, 1168.0f, 0.01f);
    EXPECT_NEAR(p->vStickStand.y, 1.0f, 0.01f);
    EXPECT_NEAR(p->vStickStand.z, -696.0f, 0.01f);
    // (2, 3) at (1192, -712) is about 29 from the standing point (1168, -696). (1, 3) is about 74
    // away.
    EXPECT_EQ(p->pGoalPlace, Node(2, 3));
}

TEST_F(PostacRoutes, WithoutForceTheMeshEstimateGoesStraightToTheMesh) {
    // The same mesh and marker as above. Only the phase differs: estimate_do_mesha without force.
    const math::Vec3 mesh = kMarkerAt + math::Vec3{40, 0, 0};
    ASSERT_NE(Make("prefabs\\special\\marker.x", mesh, 128, "cel_szacunku"), nullptr);
    ASSERT_NE(Marker(kMarkerAt, "szacunek_stick"), nullptr);
    strpostac* p = On(1, 1, "do_mesha_wprost");
    ASSERT_NE(p, nullptr);
    Player(p, {1192, 64, 300});
    g_PostacMgr.LaunchEstimated(p);
    EXPECT_EQ(p->hStickMarker, nullptr);
    EXPECT_EQ(p->vGoalPosition, mesh);
    EXPECT_EQ(p->bWalkingPath, 1);
}

struct MeshCase {
    const char* name;
    Cell from;
    // The mesh's offset from the character's feet.
    math::Vec3 offset; // of the mesh from the character's feet
    // True if the estimate builds the direct route.
    bool direct;
};

void PrintTo(const MeshCase& c, std::ostream* os) {
    *os << c.name;
}

class ToMesh : public PostacRoutes, public ::testing::WithParamInterface<MeshCase> {};

TEST_P(ToMesh, ANearMeshWithoutNodesBetweenIsReachedStraight) {
    const MeshCase& c = GetParam();
    strpostac* p = On(c.from.first, c.from.second, "do_mesha_wprost");
    ASSERT_NE(p, nullptr);
    // From (0, 5) at (1000, -520), the mesh stands off the field to the west.
    const math::Vec3 mesh = p->vPosition + c.offset;
    ASSERT_NE(Make("prefabs\\special\\marker.x", mesh, 128, "cel_szacunku"), nullptr);
    g_PostacMgr.EstimateDoMesha(p);
    if (c.direct) {
        // The direct route: two places, and four points, the first at the character's own position
        // and the other three at the mesh.
        EXPECT_EQ(p->dwNumPathPlaces, 2u);
        ASSERT_EQ(p->dwNumPathPoints, 4u);
        EXPECT_EQ(p->vPathPoints[0], p->vPosition);
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(p->vPathPoints[i], mesh) << i;
        EXPECT_EQ(p->pPathPlaces[0], p->pPlace);
    } else {
        // At 300 the direct route is not built, so the bound lies between 200 and 300.
        EXPECT_EQ(p->dwNumPathPlaces, 1u) << "the search's own answer stands";
        EXPECT_EQ(p->vPathPoints[0], p->vPosition);
    }
}

// Off the field to the west: the nearest node is the character's own.
const MeshCase kMeshes[] = {
    {"At200Straight", {0, 5}, {-200, 0, 0}, true},
    {"At300TheSearchStands", {0, 5}, {-300, 0, 0}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ToMesh, ::testing::ValuesIn(kMeshes),
                         [](const auto& info) { return std::string(info.param.name); });

struct NearestCase {
    const char* name;
    // Changes the character or the search point before the call. The cases' lambdas capture
    // nothing, so they reach the marker and camera through globals.
    std::function<void(strpostac*, math::Vec3*)> set;
    // Whether the marker is expected to be returned.
    bool found;
};

void PrintTo(const NearestCase& c, std::ostream* os) {
    *os << c.name;
}

class NearestMarker : public PostacRoutes, public ::testing::WithParamInterface<NearestCase> {};

TEST_P(NearestMarker, TheRulesOneByOne) {
    const NearestCase& c = GetParam();
    ObjectRecord* marker = Marker(kMarkerAt, "najblizszy");
    ASSERT_NE(marker, nullptr);
    strpostac* p = On(1, 1);
    ASSERT_NE(p, nullptr);
    // The search point (1192, 13, -900): 300 south of the marker, 20 below its height of 33.
    math::Vec3 point = kMarkerAt + math::Vec3{0, -20, -300};
    c.set(p, &point);
    EXPECT_EQ(g_PostacMgr.FindNearestStickMarker(p, point), c.found ? marker : nullptr);
}

strpostac* Holder() {
    // A second character of the same description at the field's corner, used to hold the marker.
    return g_PostacMgr.CreatePostac("szacuje", {1000, 0, -1000}, orientation());
}

// The height cases put the point at y 133 (accepted) and 134 (refused), so a height difference of
// exactly 100 still passes. The far case puts it at z -1300, 700 from the marker.
const NearestCase kNearest[] = {
    {"FreeAndNear", [](strpostac*, math::Vec3*) {}, true},
    {"HeightOff100", [](strpostac*, math::Vec3* at) { at->y = kMarkerAt.y + 100; }, true},
    {"HeightOffMoreThan100", [](strpostac*, math::Vec3* at) { at->y = kMarkerAt.y + 101; }, false},
    {"FacingAwayFromTheCamera",
     [](strpostac*, math::Vec3*) {
         g_Camera.SetPosition({1192, 64, -2000});
     },
     false},
    // 700 away: beyond 640 from the marker and from both its ends.
    {"FarFromThePoint", [](strpostac*, math::Vec3* at) { at->z = kMarkerAt.z - 700; }, false},
    {"HeldByAnother",
     [](strpostac*, math::Vec3*) {
         strpostac* other = Holder();
         // Another living character holding the marker takes it out of the search.
         other->hStickMarker = g_Engine.FindObjectByName("najblizszy");
     },
     false},
    {"HeldByADeadOneIsFree",
     [](strpostac*, math::Vec3*) {
         strpostac* other = Holder();
         other->hStickMarker = g_Engine.FindObjectByName("najblizszy");
         // The same hold by a dead character no longer counts.
         other->bDead = 1;
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, NearestMarker, ::testing::ValuesIn(kNearest),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacRoutes, ALaterMarkersSecondEndUnder640WinsOverANearerOne) {
    ObjectRecord* nearer = Marker(kMarkerAt, "blizszy");
    // Its ends at x 1192 +/- 48: the second, (1240, 33, -100), is 500 from
    // the point.
    ObjectRecord* later = Marker({1192, 33, -100}, "dalszy");
    ASSERT_TRUE(nearer && later);
    strpostac* p = On(1, 1);
    ASSERT_NE(p, nullptr);
    // The nearer marker's end at x 1240 touches this point, yet the later marker is expected:
    // within 640, the later one displaces the earlier one.
    const math::Vec3 point{1240, 33, -600};
    EXPECT_EQ(g_PostacMgr.FindNearestStickMarker(p, point), later);
}

struct ThreeCase {
    const char* name;
    // The character stands this far south of the marker.
    float distance; // of the character south of the marker
    // 1 asks for markers on the way toward the target, -1 for markers behind.
    int sign;
    math::Vec3 target;
    // Whether the marker fills slot 0.
    bool taken;
};

void PrintTo(const ThreeCase& c, std::ostream* os) {
    *os << c.name;
}

class ThreeMarkers : public PostacRoutes, public ::testing::WithParamInterface<ThreeCase> {};

TEST_P(ThreeMarkers, KeepsTheNearestFacingTheTargetOnTheWayAsked) {
    const ThreeCase& c = GetParam();
    ObjectRecord* marker = Marker(kMarkerAt, "jeden_z_trzech");
    ASSERT_NE(marker, nullptr);
    strpostac* p = On(1, 1);
    ASSERT_NE(p, nullptr);
    // Feet at y 0 and 33 below the marker, so the kept distance is hypot(distance, 33). For
    // example, 1000 gives about 1000.54.
    p->vPosition = kMarkerAt - math::Vec3{0, 33, c.distance};
    p->vTargetPosition = c.target;
    p->vTargetEye = c.target + math::Vec3{0, 32, 0};
    ObjectRecord* out[3] = {};
    // Each slot starts at 1500. A marker at about 1800.3 beats none of them and is not taken.
    float kept[3] = {1500, 1500, 1500};
    EXPECT_EQ(g_PostacMgr.FindStickMarkers(p, path_, c.sign, out, kept, nullptr), c.taken);
    EXPECT_EQ(out[0], c.taken ? marker : nullptr) << "ties give way in slot order";
    EXPECT_NEAR(kept[0], c.taken ? std::hypot(c.distance, 33.0f) : 1500.0f, 0.01f);
    EXPECT_EQ(out[1], nullptr);
}

// Each target is placed relative to the marker at z -600, which faces +z. The target 1000 north is
// ahead of it. At z -1500 the target lies on its back side. At x 2192 it is 1000 to the east.
const ThreeCase kThrees[] = {
    {"AdvancingTowardTheTarget", 1000, 1, {1192, 64, 1000}, true},
    {"BeyondAllThreeKept", 1800, 1, {1192, 64, 1000}, false},
    {"FallingBackOnlyTakesMarkersBehind", 1000, -1, {1192, 64, 1000}, false},
    {"TheTargetBehindTheMarker", 1000, 1, {1192, 64, -1500}, false},
    {"TheTargetTooFarAside", 1000, 1, {2192, 64, -400}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ThreeMarkers, ::testing::ValuesIn(kThrees),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacRoutes, TheSideProbesSeeAWallOnTheMinusSide) {
    ObjectRecord* marker = Marker(kMarkerAt, "sciana_obok");
    ASSERT_NE(marker, nullptr);
    strpostac* p = On(1, 1);
    ASSERT_NE(p, nullptr);
    p->hStickMarker = marker;
    p->vStickStand = {1192, 1, -696};
    // The block's east face at x 1192 - 52: the minus side's 72 reach ends in it.
    ASSERT_NE(Make("models\\arena_ledge_block.x", {1192 - 180, 0, -696}, 13), nullptr);
    EXPECT_TRUE(g_PostacMgr.ProbeStickSides(p));
    EXPECT_EQ(p->bStickSides[0], 0);
    EXPECT_EQ(p->bStickSides[1], 0);
    EXPECT_EQ(p->bStickSides[2], 1);
    EXPECT_EQ(p->bStickSides[3], 1);
    EXPECT_EQ(p->bOverTheTop, 1);
    // A block in front: nothing over the top.
    ASSERT_NE(Make("models\\arena_ledge_block.x", {1192, 0, -696 + 32 + 128}, 13), nullptr);
    EXPECT_FALSE(g_PostacMgr.ProbeStickSides(p));
    EXPECT_EQ(p->bOverTheTop, 0);
}

// ---- Away, forward, and orders that lead nowhere ---------------------------------------------

TEST_F(PostacRoutes, FleeingRunsTheDistanceClampedTo1024And2048AwayFromTheTarget) {
    for (const float d : {500.0f, 1500.0f, 3000.0f}) {
        strpostac* p = On(2, 5, "ucieka");
        ASSERT_NE(p, nullptr);
        // The player lies along (0.6, 0.8) at distance d, so the run must point along (-0.6,
        // -0.8). Its length clamps to 1024, 1500 and 2048 for d of 500, 1500 and 3000.
        Player(p, p->vPosition + math::Vec3{0.6f * d, 0, 0.8f * d});
        g_PostacMgr.EstimateOdGracza(p);
        const math::Vec3 run = p->vGoalPosition - p->vPosition;
        const float expected = std::clamp(d, 1024.0f, 2048.0f);
        EXPECT_NEAR(std::hypot(run.x, run.z), expected, 0.05f) << d;
        EXPECT_NEAR(run.x / expected, -0.6f, 1e-4f) << d;
        EXPECT_NEAR(run.z / expected, -0.8f, 1e-4f) << d;
        EXPECT_NEAR(run.y, 0.0f, 1e-4f) << d;
        g_PostacMgr.DeletePostac(p);
    }
}

TEST_F(PostacRoutes, ForwardGoesTheDistanceAlongTheFacing) {
    strpostac* p = On(1, 1, "przod");
    ASSERT_NE(p, nullptr);
    p->vFacing = {0, 0, 1};
    g_PostacMgr.EstimatePrzod(p);
    // 300 along +z from (1096, -904) gives (1096, -604). (1, 4) at z -616 is the nearest node, 12
    // away.
    EXPECT_EQ(p->vGoalPosition, p->vPosition + math::Vec3(0, 0, 300));
    EXPECT_EQ(p->pGoalPlace, Node(1, 4));
}

struct OrderCase {
    const char* name;
    // The phase switched to, whose single estimate order carries the odd argument or the missing
    // name.
    const char* phase;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class StrangeOrders : public PostacRoutes, public ::testing::WithParamInterface<OrderCase> {};

// Each is launched as a phase switch launches it: no crash, no route out of
// the field, and the character ends in a phase of its own.
TEST_P(StrangeOrders, LaunchWithoutHarm) {
    strpostac* p = On(1, 1);
    ASSERT_NE(p, nullptr);
    Player(p, p->vPosition + math::Vec3{0, 0, 500});
    const math::Vec3 before = p->vPosition;
    // SetFaza runs the phase's estimate order exactly as a phase change in play would.
    g_PostacMgr.SetFaza(p, GetParam().phase);
    ASSERT_NE(p->pFaza, nullptr);
    EXPECT_EQ(p->vPosition, before);
    // No chain longer than the character can hold, and no point made of infinite or NaN
    // coordinates.
    EXPECT_LE(p->dwNumPathPlaces, uint32_t(postac::kMaxPathPlaces));
    for (uint32_t i = 0; i < p->dwNumPathPoints; ++i) {
        EXPECT_TRUE(std::isfinite(p->vPathPoints[i].x) && std::isfinite(p->vPathPoints[i].z)) << i;
    }
    for (const strpostac& q : g_PostacMgr.m_Postacie)
        if (q.bUsed && &q != p && !q.bFakeHero) {
            // Only characters in use are checked. Their estimated positions start at zero, so any
            // write would show here.
            EXPECT_EQ(q.vEstimatedPosition, math::Vec3()) << "nobody else touched";
        }
}

const OrderCase kOrders[] = {
    {"ForwardHuge", "przod_duzy"},
    {"ForwardNegative", "przod_ujemny"},
    {"ForwardNaN", "przod_nan"},
    {"AMeshNobodyPlaced", "brak_mesha"},
    {"ACharacterNobodyIs", "brak_postaci"},
    {"AStickNobodyPlaced", "brak_sticka"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StrangeOrders, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostacRoutes, AnEstimateTowardACharacterNobodyHasChangesNothing) {
    strpostac* p = On(1, 1, "brak_postaci");
    ASSERT_NE(p, nullptr);
    // The counts are zeroed first, so any chain the estimate wrote would show up in the checks
    // below.
    p->dwNumPathPlaces = 0;
    p->dwNumPathPoints = 0;
    const math::Vec3 goal = p->vGoalPosition;
    g_PostacMgr.EstimateDoPostaci(p);
    EXPECT_EQ(p->dwNumPathPlaces, 0u);
    EXPECT_EQ(p->dwNumPathPoints, 0u);
    EXPECT_EQ(p->vGoalPosition, goal);
}

} // namespace

} // namespace postac_estimate_test
