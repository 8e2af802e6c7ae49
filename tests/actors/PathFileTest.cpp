// The path file: what reading makes of small files (the edge byte, marker
// limits, numbers out of range, lines out of order) and that a saved graph
// reads back as the same graph.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "actors/paths/PathMgr.h"
#include "app/Console.h"
#include "platform/os/Os.h"
#include "tests/FileSizeLimit.h"
#include "tests/TestDir.h"
#include "tests/actors/PathGraphs.h"
#include "tests/support/ConsoleLines.h"
#include "world/Engine.h"

namespace {

// Each test runs with the start directory pointed at a fresh scratch directory, and TearDown puts
// the old one back; ErrorLogText looks for "!error.txt" in dir_, so it relies on that redirection.
class PathFileTest : public ::testing::Test {
  protected:
    // The old start directory is saved before it is replaced, so TearDown can restore it even
    // though dir_ is removed there.
    void SetUp() override {
        dir_ = FreshTestDir("zt_paths_");
        oldStart_ = os::StartDirectory();
        os::SetStartDirectory(dir_.string());
    }
    void TearDown() override {
        // Paths are freed before the directory is deleted and the start directory restored; the
        // cases in the loops also free them between loads, so each load starts from an empty
        // manager.
        mgr_.FreePaths();
        os::SetStartDirectory(oldStart_);
        std::filesystem::remove_all(dir_);
    }
    // The text is written in binary mode so its line ends reach the loader exactly as given, which
    // the cut-within-a-line case depends on. The temporary stream is destroyed at the end of its
    // statement, so the file is flushed and closed before LoadPaths opens it.
    bool Load(const std::string& text) {
        std::ofstream(dir_ / "w.pth", std::ios::binary) << text;
        return mgr_.LoadPaths((dir_ / "w.pth").string().c_str());
    }
    // If no error log was written, the stream reads nothing and the result is an empty string, so
    // a find on it fails instead of throwing.
    std::string ErrorLogText() const {
        std::ifstream in(dir_ / "!error.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Counts the paths by following pNext from FirstPath.
    int Paths() const {
        int n = 0;
        for (const strPath* p = mgr_.FirstPath(); p; p = p->pNext)
            ++n;
        return n;
    }
    // A null path counts as zero nodes, so a failed FindPath can be passed straight in.
    static int Places(const strPath* p) {
        int n = 0;
        for (const strPlace* q = p ? p->pFirst : nullptr; q; q = q->pNext)
            ++n;
        return n;
    }

    std::filesystem::path dir_;
    std::string oldStart_;
    CPathMgr mgr_;
};

// A node at the centre of a 3 x 3 block and its 8 neighbours, each numbered
// by its place in the block; the centre is node 4.
std::string Block(bool withAllNeighbours) {
    // Gives the (x, z) offset for each neighbour slot, used to turn a slot into a node number in
    // the block. For example, slot 2 is (1, 0), the +x neighbour, and slot 5 is (-1, -1), which
    // lands on node 0.
    static const int kSlotOffset[8][2] = {{0, 1},  {1, 1},   {1, 0},  {1, -1},
                                          {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    // Writes a header line and a blank line, then one path with identifier 1 2 3 and radius 1536,
    // followed by nine nodes.
    std::string s = "12345\n\nm_pPath 1 2 3\nCenterPos 0 0 0\nRadius 1536\n";
    for (int n = 0; n < 9; ++n) {
        // Node n sits at column n % 3 and row n / 3, shifted so that the centre is at 0. For
        // example, node 8 gets x = 1 and z = 1, so posx 96 and posz 96.
        const int x = n % 3 - 1, z = n / 3 - 1;
        s += "\nplace " + std::to_string(n) + "\nposx " + std::to_string(96 * x) + "\nposy 56\nposz " +
             std::to_string(96 * z) + "\nrealposx 0\nrealposy 0\nrealposz 0\n";
        // Only the centre gets idx lines, so each outer node is left with no neighbours at all.
        if (n != 4) continue;
        for (int slot = 0; slot < 8; ++slot) {
            // Dropping slot 5 leaves the centre with seven neighbours, which is the case where its
            // edge byte must be set.
            if (!withAllNeighbours && slot == 5) continue;
            // Slot 1 has offset (1, 1), which gives nx = 2 and nz = 2, so the line written is
            // "idx1 8".
            const int nx = kSlotOffset[slot][0] + 1, nz = kSlotOffset[slot][1] + 1;
            s += "idx" + std::to_string(slot) + " " + std::to_string(nz * 3 + nx) + "\n";
        }
    }
    return s;
}

// Marker lines "stick i m<i>" for i below n.
std::string Markers(int n) {
    std::string s;
    // For example, Markers(2) produces "stick 0 m0" and "stick 1 m1", each on its own line.
    for (int i = 0; i < n; ++i)
        s += "stick " + std::to_string(i) + " m" + std::to_string(i) + "\n";
    return s;
}

TEST_F(PathFileTest, TheEdgeByteIsClearOnlyWithAllEightNeighbours) {
    for (bool all : {true, false}) {
        SCOPED_TRACE(all);
        // The same manager loads both variants, so it is cleared before each one.
        mgr_.FreePaths();
        ASSERT_TRUE(Load(Block(all)));
        strPath* p = mgr_.FindPath(1, 2, 3);
        ASSERT_TRUE(p);
        EXPECT_EQ(Places(p), 9);
        strPlace* centre = mgr_.FindPlace(p, 4);
        ASSERT_TRUE(centre);
        EXPECT_EQ(centre->bEdge, all ? 0 : 1);
        EXPECT_EQ(centre->pNeighbours[2], mgr_.FindPlace(p, 5)); // +x
        EXPECT_EQ(centre->pNeighbours[5], all ? mgr_.FindPlace(p, 0) : nullptr);
        // Node 0 has no idx lines, so the loader marks it as an edge.
        EXPECT_EQ(mgr_.FindPlace(p, 0)->bEdge, 1);
        EXPECT_EQ(centre->vPosition.x, 0.0f);
        EXPECT_EQ(mgr_.FindPlace(p, 8)->vPosition.z, 96.0f);
        // The file has no line about enabling, yet the loaded node still comes out enabled.
        EXPECT_EQ(centre->bEnabled, 1);
    }
}

// Each line of the file that cannot be taken as it stands is ignored with
// its error-log line; the rest of the file still loads.
TEST_F(PathFileTest, LinesThatCannotBeTakenAreIgnoredWithAnErrorLogLine) {
    struct Case {
        const char* name;
        std::string text;
        int places; // nodes of path 1 2 3 after loading
        const char* logged;
    };
    // The head holds one valid path with node 0 at posx 5, and most cases append one bad line
    // after it. posx 5 is the value that lets the check below see whether a later ignored line
    // overwrote node 0.
    const std::string head = "7\n\nm_pPath 1 2 3\nCenterPos 1 2 3\nRadius 10\n\nplace 0\nposx 5\n";
    const std::vector<Case> cases = {
        {"node number 4096", head + "place 4096\nposx 9\n", 1, "4096 is out of range"},
        {"negative node number", head + "place -1\n", 1, "-1 is out of range"},
        {"node number met twice", head + "place 0\nposx 9\n", 1, "node 0 given twice"},
        {"neighbour number 4096", head + "idx3 4096\n", 1, "4096 is out of range"},
        {"negative neighbour", head + "idx3 -5\n", 1, "-5 is out of range"},
        {"node line before a path", "7\nplace 0\n" + head, 1, "\"place\" before any path"},
        {"centre before a path", "7\nCenterPos 1 1 1\n" + head, 1, "\"CenterPos\" before any path"},
        {"coordinate before a node", "7\nm_pPath 1 2 3\nposx 4\n\nplace 0\nposx 5\n", 1,
         "\"posx\" before any node"},
        {"neighbour before a node", "7\nm_pPath 1 2 3\nidx0 1\n", 0, "\"idx0\" before any node"},
        {"marker before a path", "7\nstick 0 a\n" + head, 1, "\"stick\" before any path"},
        {"marker index 128", head + "stick_markers 1\nstick 0 w\nstick 128 wall\n", 1, "128 is out of range"},
        {"negative marker index", head + "stick_markers 1\nstick 0 w\nstick_left -1 0\n", 1,
         "-1 is out of range"},
        {"marker count 129", head + "stick_markers 129\n" + Markers(128), 1, "marker count 129 out of range"},
        {"missing marker object", head + "stick_markers 1\nstick 0 no_such_wall\n", 1,
         "Path marker no_such_wall doesn't exist! Recalculate paths!"},
    };
    // The error log is deleted before each case, so the search below finds only what this case
    // wrote.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mgr_.FreePaths();
        std::filesystem::remove(dir_ / "!error.txt");
        ASSERT_TRUE(Load(c.text));
        strPath* p = mgr_.FindPath(1, 2, 3);
        ASSERT_TRUE(p);
        EXPECT_EQ(Places(p), c.places);
        // When no node was loaded (the neighbour-before-a-node case) there is no node 0 to check.
        if (c.places) {
            ASSERT_TRUE(mgr_.FindPlace(p, 0));
            EXPECT_EQ(mgr_.FindPlace(p, 0)->vPosition.x, 5.0f); // no ignored line reached it
        }
        EXPECT_NE(ErrorLogText().find(c.logged), std::string::npos) << ErrorLogText();
    }
}

// A file whose counts or links disagree with what it holds, as a cut one
// does, is refused whole with a console line naming it and the fault: none
// of its paths is kept, the graph there was before stays, and the caller
// generates the paths again.
TEST_F(PathFileTest, AFileThatDisagreesWithItselfIsRefusedWhole) {
    // The head uses path 4 5 6 while the block uses 1 2 3, so a refused file shows up as the
    // absence of 4 5 6 alongside an intact 1 2 3.
    const std::string head = "7\n\nm_pPath 4 5 6\nCenterPos 1 2 3\nRadius 10\n\nplace 0\nposx 5\n";
    // The cut cases slice this text. Cutting it before "place 5" keeps the centre's idx lines,
    // which point at nodes 5 to 8, but removes those nodes. Dropping its last three characters
    // leaves "realposz" with no line end.
    const std::string block = Block(true);
    const struct {
        const char* name;
        std::string text;
        const char* why;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"cut within a line", block.substr(0, block.size() - 3), "its last line has no line end"},
        {"cut before a linked node", block.substr(0, block.find("place 5")), "a node links to a node"},
        {"link to a missing node", head + "idx3 7\n", "a node links to a node the path does not have"},
        {"fewer markers than the count", head + "stick_markers 2\nstick 0 w\n",
         "a path names fewer markers than its count"},
        {"marker with a missing left node", head + "stick_markers 1\nstick 0 w\nstick_left 0 9\n",
         "a marker names a node the path does not have"},
        {"marker with a missing right node", head + "stick_markers 1\nstick 0 w\nstick_right 0 4095\n",
         "a marker names a node the path does not have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mgr_.FreePaths();
        // A valid graph is loaded first so the test can check that a refused file leaves it in
        // place.
        ASSERT_TRUE(Load(block));
        // The marker line bounds the console text that TextSince returns to this case only.
        g_Console.Print("-- path file --");
        EXPECT_FALSE(Load(c.text));
        EXPECT_EQ(Paths(), 1);
        EXPECT_NE(mgr_.FindPath(1, 2, 3), nullptr);
        const std::string text = support::TextSince("-- path file --");
        // The message must give the file path, then ": ", then the reason, with the note that the
        // paths are generated again coming after it.
        const size_t at = text.find((dir_ / "w.pth").string() + ": " + c.why);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_NE(text.find("; the paths are generated again", at), std::string::npos) << text;
    }
}

TEST_F(PathFileTest, MarkersAreCappedAtTheirTableAndUnknownLinesSkipped) {
    std::string text =
        "99\nnonsense here\n\nm_pPath 4 5 6\nRadius 2\n\nplace 0\nIDX0 0\nwhatever 3\nidx8 0\n";
    // The count of 500 and the 130 stick lines both go past the table. The expected result is 128
    // markers, so sticks 128 and 129 are dropped.
    text += "stick_markers 500\n";
    for (int i = 0; i < 130; ++i)
        text += "stick " + std::to_string(i) + " m" + std::to_string(i) + "\n";
    ASSERT_TRUE(Load(text));
    strPath* p = mgr_.FindPath(4, 5, 6);
    ASSERT_TRUE(p);
    EXPECT_EQ(Paths(), 1); // the first line is no path
    EXPECT_EQ(p->fRadius, 2.0f);
    EXPECT_EQ(p->dwNumPathSM, 128u);
    EXPECT_STREQ(p->StickMarkers[127].szName, "m127");
    strPlace* q = mgr_.FindPlace(p, 0);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->pNeighbours[0], q); // keywords in any case
    for (int s = 1; s < 8; ++s)
        EXPECT_EQ(q->pNeighbours[s], nullptr);
}

// A missing file returns false. A directory with the path-file name is also tried; its return
// value is not checked, only that it adds no paths.
TEST_F(PathFileTest, AMissingFileLoadsNothing) {
    EXPECT_FALSE(mgr_.LoadPaths((dir_ / "none.pth").string().c_str()));
    EXPECT_EQ(mgr_.FirstPath(), nullptr);
    std::filesystem::create_directories(dir_ / "adir.pth");
    mgr_.LoadPaths((dir_ / "adir.pth").string().c_str());
    EXPECT_EQ(mgr_.FirstPath(), nullptr);
}

// A graph as a set: each path's identifier, centre and radius with its
// nodes, each node's points and its neighbours' numbers by slot.
using NodeKey = std::tuple<uint32_t, float, float, float, float, float, float, std::vector<int64_t>>;
// Paths and nodes are collected into sets, so their order in the linked lists does not affect the
// comparison. Neighbours are recorded by dwIndex, with -1 for an empty slot; of the centre, only x
// is included.
std::set<std::tuple<int, int, int, float, float, std::set<NodeKey>>> AsSets(const CPathMgr& mgr) {
    std::set<std::tuple<int, int, int, float, float, std::set<NodeKey>>> out;
    for (const strPath* p = mgr.FirstPath(); p; p = p->pNext) {
        std::set<NodeKey> nodes;
        for (const strPlace* q = p->pFirst; q; q = q->pNext) {
            std::vector<int64_t> n;
            for (const strPlace* r : q->pNeighbours)
                n.push_back(r ? int64_t(r->dwIndex) : -1);
            nodes.insert({q->dwIndex, q->vPosition.x, q->vPosition.y, q->vPosition.z, q->vRealPosition.x,
                          q->vRealPosition.y, q->vRealPosition.z, n});
        }
        out.insert({p->iId[0], p->iId[1], p->iId[2], p->vCenter.x, p->fRadius, nodes});
    }
    return out;
}

TEST_F(PathFileTest, ASavedGraphLoadsAsTheSameGraph) {
    CPathMgr made;
    strPath& a = pathtest::AddPath(made, 1, 2, 3, {{0, {0, 56, 0}}, {1, {96, 56, 0}}, {2, {96, 88, 96}}});
    a.vCenter = {0, 56, 0};
    a.fRadius = 1536;
    strPlace* n0 = made.FindPlace(&a, 0);
    strPlace* n1 = made.FindPlace(&a, 1);
    strPlace* n2 = made.FindPlace(&a, 2);
    // Each link is set from both ends, with slot s on one node and s + 4 on the other (2 and 6 for
    // x, 0 and 4 for z), matching how Field in the draw test links nodes.
    n0->pNeighbours[2] = n1, n1->pNeighbours[6] = n0;
    n1->pNeighbours[0] = n2, n2->pNeighbours[4] = n1;
    // The fractional values 96.5 and 32.25 check that non-integer real positions survive being
    // written to and read back from the file.
    n2->vRealPosition = {96.5f, 32.25f, 96};
    a.dwNumPathSM = 1;
    std::snprintf(a.StickMarkers[0].szName, 64, "%s", "low_wall");
    // Only the right node of the marker is set, so after the round trip pLeft must still be null.
    a.StickMarkers[0].pRight = n2;
    pathtest::AddPath(made, 7, 8, 9, {{0, {40000, 0, 0}}}).fRadius = 96;
    const std::string file = (dir_ / "w.pth").string();
    // The number passed here is written as the file's first line, and that line is checked below.
    ASSERT_TRUE(made.SavePaths(file.c_str(), 4242));
    ASSERT_TRUE(mgr_.LoadPaths(file.c_str()));
    EXPECT_EQ(AsSets(mgr_), AsSets(made));
    strPath* b = mgr_.FindPath(1, 2, 3);
    ASSERT_TRUE(b);
    EXPECT_STREQ(b->StickMarkers[0].szName, "low_wall");
    EXPECT_EQ(b->StickMarkers[0].pRight, mgr_.FindPlace(b, 2));
    EXPECT_EQ(b->StickMarkers[0].pLeft, nullptr);
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "4242");
    // The fixture only frees mgr_, so this local manager has to be freed by hand.
    made.FreePaths();
}

TEST_F(PathFileTest, WithThePathFileSwitchOffNothingIsReadOrWritten) {
    CPathMgr made;
    pathtest::AddPath(made, 1, 2, 3, {{0, {0, 56, 0}}});
    const std::string file = (dir_ / "w.pth").string();
    // With the switch off, saving fails without creating a file, and loading an existing valid
    // file fails and adds no paths; turning it back on makes the same file load.
    g_Engine.m_bPathFiles = 0;
    EXPECT_FALSE(made.SavePaths(file.c_str(), 1));
    EXPECT_FALSE(std::filesystem::exists(file));
    std::ofstream(file) << "0\n\nm_pPath 1 2 3\n\nplace 0\n";
    EXPECT_FALSE(mgr_.LoadPaths(file.c_str()));
    EXPECT_EQ(mgr_.FirstPath(), nullptr);
    g_Engine.m_bPathFiles = 1;
    EXPECT_TRUE(mgr_.LoadPaths(file.c_str()));
    EXPECT_NE(mgr_.FirstPath(), nullptr);
    // A file that cannot be made is reported.
    EXPECT_FALSE(made.SavePaths((dir_ / "none" / "w.pth").string().c_str(), 1));
    made.FreePaths();
}

constexpr const char* kFullDiskMark = "-- path file on a full disk --";

// A full disk leaves the file of the last start and names the error; the
// graph in memory still serves the world.
TEST_F(PathFileTest, AFullDiskLeavesTheOldFileAndNamesTheError) {
    CPathMgr made;
    pathtest::AddPath(made, 1, 2, 3, {{0, {0, 56, 0}}});
    const std::string file = (dir_ / "w.pth").string();
    ASSERT_TRUE(made.SavePaths(file.c_str(), 1));
    std::ifstream in(file);
    const std::string old{std::istreambuf_iterator<char>(in), {}};
    // Adding a second path makes the new file larger than the old one, so it cannot fit under a
    // size limit set to the old size.
    pathtest::AddPath(made, 4, 5, 6, {{0, {0, 56, 0}}, {1, {96, 56, 0}}, {2, {96, 88, 96}}});
    g_Console.Print(kFullDiskMark);
    {
        // The limit lasts only for this block, so the file is read back below with no limit in
        // force.
        testfs::FileSizeLimit full(old.size());
        EXPECT_FALSE(made.SavePaths(file.c_str(), 2));
    }
    std::ifstream again(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), old);
    const std::string printed = support::TextSince(kFullDiskMark);
    EXPECT_NE(printed.find("w.pth: the path file cannot be written"), std::string::npos) << printed;
    // The console text must include the system's message for EFBIG, the error for writing past the
    // file size limit.
    EXPECT_NE(printed.find(std::strerror(EFBIG)), std::string::npos) << printed;
    made.FreePaths();
}

TEST_F(PathFileTest, TheNearestNodeOverAllPathsAndTheLookUps) {
    strPath* none = nullptr;
    strPlace* nowhere = nullptr;
    // With no paths loaded, both outputs are left null.
    mgr_.FindNearestPlaceInAllPaths({0, 0, 0}, &none, &nowhere, 1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(nowhere, nullptr);
    strPath& a = pathtest::AddPath(mgr_, 1, 2, 3, {{0, {0, 0, 0}}, {7, {100, 0, 0}}});
    strPath& b = pathtest::AddPath(mgr_, 4, 5, 6, {{2, {1000, 0, 1000}}});
    // The distance from (900, 0, 900) to b's node at (1000, 0, 1000) is about 141, while to a's
    // node 7 at (100, 0, 0) it is about 1204, so b wins.
    mgr_.FindNearestPlaceInAllPaths({900, 0, 900}, &none, &nowhere, 1);
    EXPECT_EQ(none, &b);
    EXPECT_EQ(nowhere, mgr_.FindPlace(&b, 2));
    // The distance from (80, 50, 0) to node 7 is sqrt(400 + 2500), about 54, while to node 0 it is
    // sqrt(6400 + 2500), about 94.
    mgr_.FindNearestPlaceInAllPaths({80, 50, 0}, &none, &nowhere, 1);
    EXPECT_EQ(nowhere, mgr_.FindPlace(&a, 7));
    // The lookup needs all three identifiers to match, so 1 2 4 finds nothing even though path 1 2
    // 3 exists.
    EXPECT_EQ(mgr_.FindPath(1, 2, 4), nullptr);
    EXPECT_EQ(mgr_.FindPlace(&a, 2), nullptr);
    EXPECT_EQ(mgr_.FindPlace(nullptr, 0), nullptr);
}

TEST_F(PathFileTest, TheChecksumSumsTheWorldFilesBytes) {
    std::ofstream(dir_ / "w.w", std::ios::binary) << std::string("\x01\xff\x80", 3);
    // The bytes are summed as unsigned values, so 0xff counts as 255 and 0x80 as 128, giving a
    // total of 384. A missing file gives 0.
    EXPECT_EQ(CPathMgr::LevelChecksum((dir_ / "w.w").string().c_str()), 1u + 255u + 128u);
    EXPECT_EQ(CPathMgr::LevelChecksum((dir_ / "none.w").string().c_str()), 0u);
}

} // namespace
