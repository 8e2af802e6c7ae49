// The skinned-mesh instance: its node table (order, links, the messages of a
// malformed hierarchy), body-part flags and biped bones on hand-built
// hierarchies; node world matrices and palettes against GLM, and a turned
// node moving only what its subtree carries (the converted character skinned
// on the CPU); texture ids with their variants; the gates of Render and
// Update.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/GameFrame.h"
#include "app/Options.h"
#include "platform/math/Math.h"
#include "platform/mesh/Mesh.h"
#include "platform/mesh/MeshHierarchy.h"
#include "platform/os/Os.h"
#include "render/EffectMgr.h"
#include "render/Renderer.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAllocateHierarchy.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshMgr.h"
#include "tests/TestDir.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace skin_mesh_instance_test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMark = "--- skinned instance test mark ---";

// Copies the 16 floats in memory order, so the engine's m[c][r] becomes GLM's column c, row r. A
// product the engine writes left to right for row vectors therefore reads right to left in GLM,
// the same transform.
glm::mat4 Glm(const math::Matrix& m) {
    return glm::make_mat4(&m.m[0][0]); // row vectors: the same memory is GLM's column form
}

// Compares entry by entry in the same layout Glm uses. It returns false at the first absolute
// difference above the tolerance. The tolerance is not scaled, so callers pick it for the sizes
// involved: 1e-4 for a world matrix with a translation of 120, 1e-3 for chains of node matrices.
bool Near(const math::Matrix& a, const glm::mat4& b, float tolerance) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::fabs(a.m[c][r] - b[c][r]) > tolerance) return false;
    return true;
}

// Whether the console printed `text` since the mark (long lines wrap, so
// the lines are searched joined).
bool PrintedSinceMark(const std::string& text) {
    // Lines are joined with no separator, so a message the console wrapped over two lines is found
    // whole.
    std::string joined;
    // Only lines printed after the mark count, so each check prints kMark just before the step
    // that should report.
    for (const std::string& line : support::LinesSince(kMark))
        joined += line;
    return joined.find(text) != std::string::npos;
}

// ---- hierarchies built by hand through the skinned allocator ----

// One frame: its name and the name of its parent ("" for a root after the
// first; the first entry is the root). Children and roots are linked in
// the order given.
struct FrameEntry {
    // An empty name makes CreateFrame get a null name, giving an unnamed frame.
    const char* name;
    // Ignored for the first entry, which always becomes the root. Otherwise it is matched against
    // frames listed earlier, so parents must come before their children.
    const char* parent;
};

// Builds a frame tree by hand through the skinned allocator and ties an ESkinMesh to a record of
// type OT_SKINMESH. Frames can be changed by name before Build points the mesh at the base and
// makes its node table. The destructor releases the mesh before it frees the frames the nodes
// point at.
class HandTree {
  public:
    explicit HandTree(const std::vector<FrameEntry>& frames) {
        std::vector<D3DXFRAME_DERIVED*> made;
        for (const FrameEntry& entry : frames) {
            mesh::Frame* f = nullptr;
            // Frames come from the skinned allocator, so the destructor must free them with
            // FrameDestroy through that same allocator.
            allocator_.CreateFrame(*entry.name ? entry.name : nullptr, &f);
            auto* d = static_cast<D3DXFRAME_DERIVED*>(f);
            mesh::Frame** link = nullptr;
            // The first entry is the root whatever parent it names. Later roots are chained as
            // siblings of the root. A child goes under the frame of its parent's name.
            if (made.empty()) {
                base_.m_pFrameRoot = d;
            } else if (!*entry.parent) {
                link = &base_.m_pFrameRoot->frameSibling;
            } else {
                for (D3DXFRAME_DERIVED* p : made)
                    if (p->name == entry.parent) link = &p->frameFirstChild;
            }
            // Walking to the chain's end keeps the list order. For example, {"A","R"} then
            // {"B","R"} makes A the first child of R and B the sibling of A.
            while (link && *link)
                link = &(*link)->frameSibling;
            if (link) *link = d;
            made.push_back(d);
        }
        // Frames are numbered here, before any build. FillNodesTable compares each frame's index
        // with its table cursor (see FrameIndexNotTheCursor).
        base_.NumberFrames(base_.m_pFrameRoot);
        record_.dwType = OT_SKINMESH;
        // The mesh points at record_, a member of the same object, so the record lives as long as
        // the mesh.
        skin_.m_hObject = &record_;
    }
    // Release comes first because the node table holds pointers into the frames. The root is
    // cleared after FrameDestroy so base_ keeps no pointer to the freed tree.
    ~HandTree() {
        skin_.Release();
        mesh::FrameDestroy(base_.m_pFrameRoot, &allocator_);
        base_.m_pFrameRoot = nullptr;
    }

    // Looks up a frame by name from the root. It is used to set local matrices before Build and to
    // check each node's pFrame.
    D3DXFRAME_DERIVED* Frame(const char* name) const {
        return static_cast<D3DXFRAME_DERIVED*>(mesh::FrameFind(base_.m_pFrameRoot, name));
    }
    // The base pointer must be set before BuildFromBase. Whatever the frames hold at this moment
    // (names, links, local matrices) is what the table is made from.
    ESkinMesh& Build() {
        skin_.m_pSkinMeshBase = &base_;
        skin_.BuildFromBase();
        return skin_;
    }
    // Gives the node's table index as a signed value, with -1 when FindNode finds no node of that
    // name.
    int32_t Index(const char* name) const {
        const SkinMeshNode* n = skin_.FindNode(name);
        return n ? int32_t(n->dwIdx) : -1;
    }

    ESkinMeshAllocateHierarchy allocator_;
    ESkinMeshBase base_;
    ObjectRecord record_;
    // Declared last, so it is destroyed before allocator_, base_ and the record it points at.
    ESkinMesh skin_;
};

// ---- the node table --------------------------------------------------------------------

struct NodeRow {
    const char* name;
    // Expected table indexes of the parent, the next sibling and the first child, with -1 where
    // there is none.
    int32_t parent, sibling, child;
    // Counts direct children only. Depth is 0 for every root and one more per level below.
    uint32_t children, depth;
};

struct TableCase {
    const char* name;
    std::vector<FrameEntry> frames;
    std::vector<NodeRow> nodes; // in table order
};

class NodeTable : public ::testing::TestWithParam<TableCase> {};

// For each table slot, checks the name, that dwIdx equals the slot, the three links, the child
// count, the depth, and that pFrame is the frame of that name.
TEST_P(NodeTable, FollowsSiblingsBeforeChildren) {
    const TableCase& k = GetParam();
    HandTree tree(k.frames);
    ESkinMesh& skin = tree.Build();
    ASSERT_EQ(skin.m_iNumNodes, k.nodes.size());
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
        const SkinMeshNode& n = skin.m_pNodes[i];
        const NodeRow& want = k.nodes[i];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(n.szName, want.name);
        EXPECT_EQ(n.dwIdx, i);
        EXPECT_EQ(n.iParentIdx, want.parent);
        EXPECT_EQ(n.iNextSiblingIdx, want.sibling);
        EXPECT_EQ(n.iFirstChildIdx, want.child);
        EXPECT_EQ(n.dwNumChildren, want.children);
        EXPECT_EQ(n.dwDepth, want.depth);
        EXPECT_EQ(n.pFrame, tree.Frame(want.name));
        // The fields every frame walks stay in the node's first four cache
        // lines, and every node of the table starts a line.
        const auto at = [&n](const void* field, size_t size) {
            // Gives the byte offset of the field's end inside the node, that is its start offset
            // plus its size. A result of at most 256 means the field lies within the first four
            // 64-byte lines.
            return size_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&n)) + size;
        };
        // Checked for every node, so the table's start and each node's size must both keep 64-byte
        // alignment.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&n) % 64, 0u);
        for (const size_t end : {at(&n.mLocal, sizeof n.mLocal), at(&n.mWorld, sizeof n.mWorld),
                                 at(&n.Current, sizeof n.Current), at(&n.pLinkField, sizeof n.pLinkField),
                                 at(&n.iParentIdx, sizeof n.iParentIdx), at(&n.bUpperBody, 1),
                                 at(&n.bLowerBody, 1), at(&n.bFace, 1), at(&n.mBind, sizeof n.mBind)})
            EXPECT_LE(end, 256u);
    }
}

// The tables show the order: a level's siblings take consecutive indexes, then their subtrees
// follow, the last sibling's subtree first. In the third case R is 0, A and B are 1 and 2, B's
// subtree D and E are 3 and 4, and A's child C is 5. So A's first child is 5 while its sibling is
// 2.
INSTANTIATE_TEST_SUITE_P(
    Trees, NodeTable,
    ::testing::Values(
        TableCase{
            "ChildWithASiblingAndAChild",
            {{"R", ""}, {"A", "R"}, {"B", "R"}, {"C", "A"}},
            {{"R", -1, -1, 1, 2, 0}, {"A", 0, 2, 3, 1, 1}, {"B", 0, -1, -1, 0, 1}, {"C", 1, -1, -1, 0, 2}}},
        TableCase{
            "SecondRoot",
            {{"R", ""}, {"A", "R"}, {"S", ""}, {"T", "S"}},
            {{"R", -1, 1, 3, 1, 0}, {"S", -1, -1, 2, 1, 0}, {"T", 1, -1, -1, 0, 1}, {"A", 0, -1, -1, 0, 1}}},
        TableCase{"SubtreeOfTheSiblingBeforeTheChild",
                  {{"R", ""}, {"A", "R"}, {"B", "R"}, {"C", "A"}, {"D", "B"}, {"E", "D"}},
                  {{"R", -1, -1, 1, 2, 0},
                   {"A", 0, 2, 5, 1, 1},
                   {"B", 0, -1, 3, 1, 1},
                   {"D", 2, -1, 4, 1, 2},
                   {"E", 3, -1, -1, 0, 3},
                   {"C", 1, -1, -1, 0, 2}}}),
    [](const auto& i) { return std::string(i.param.name); });

struct MalformedCase {
    const char* name;
    // Calls MakeNodeTable and FillNodesTable directly on the built tree, each time with one thing
    // set up wrong.
    std::function<void(HandTree&)> spoil; // after the build's table is made
    // Text expected in the console after the mark. Wrapped lines are searched joined.
    const char* line;
};

class MalformedHierarchy : public ::testing::TestWithParam<MalformedCase> {};

// The mark is printed after Build, so only messages from the spoiled fill can match, not those of
// the valid build.
TEST_P(MalformedHierarchy, IsReportedByTheFill) {
    const MalformedCase& k = GetParam();
    // Four frames. As the first NodeTable case shows, this gives the table R, A, B, C, with C at
    // index 3 and B at index 2.
    HandTree tree({{"R", ""}, {"A", "R"}, {"B", "R"}, {"C", "A"}});
    ESkinMesh& skin = tree.Build();
    g_Console.Print(kMark);
    k.spoil(tree);
    EXPECT_TRUE(PrintedSinceMark(k.line)) << k.line;
    (void)skin;
}

INSTANTIATE_TEST_SUITE_P(
    Hierarchies, MalformedHierarchy,
    ::testing::Values(
        MalformedCase{"CursorPastTheCount",
                      [](HandTree& t) {
                          // Room for two nodes while the tree has four, so the fill runs out of
                          // slots.
                          t.skin_.MakeNodeTable(2);
                          t.skin_.FillNodesTable(t.base_.m_pFrameRoot, nullptr, -1, 0);
                          // The cursor stops at the count and is not moved past it.
                          EXPECT_EQ(t.skin_.m_iAktNodeIdx, 2u);
                      },
                      "ERROR in ESkinMesh::FillNodesTable(): m_iAktNodeIdx>=m_iNumNodes"},
        MalformedCase{"FrameIndexNotTheCursor",
                      [](HandTree& t) {
                          // B's slot in the table is 2, so a frame index of 3 disagrees with the
                          // cursor when B is reached.
                          t.Frame("B")->iFrameIdx = 3;
                          t.skin_.MakeNodeTable(4);
                          t.skin_.FillNodesTable(t.base_.m_pFrameRoot, nullptr, -1, 0);
                      },
                      "ERROR in ESkinMesh::FillNodesTable(): pFrame->iFrameIdx!=m_iAktNodeIdx....."},
        MalformedCase{"SecondContainer",
                      [](HandTree& t) {
                          // Two containers chained on C, the frame that becomes node 3.
                          auto* first = new D3DXMESHCONTAINER_DERIVED;
                          first->nextMeshContainer = new D3DXMESHCONTAINER_DERIVED;
                          t.Frame("C")->meshContainer = first;
                          t.skin_.MakeNodeTable(4);
                          t.skin_.FillNodesTable(t.base_.m_pFrameRoot, nullptr, -1, 0);
                          // Node 3 keeps the first container. The message is expected from the
                          // second one being present.
                          EXPECT_EQ(t.skin_.m_pNodes[3].pMeshContainer, first) << "only the first is used";
                      },
                      "Dziwna sprawa w ESkinMesh::FillNodesTable(): pNextMeshContainer nie jest NULL..."},
        MalformedCase{"ParentAfterTheCursor",
                      [](HandTree& t) {
                          t.skin_.MakeNodeTable(4);
                          // Starting at C with a parent index of 2 while the fresh table's cursor
                          // is 0. A parent must already have a slot below the cursor, so the fill
                          // reports both values.
                          t.skin_.FillNodesTable(t.Frame("C"), nullptr, 2, 1);
                      },
                      "ERROR in ESkinMesh::FillNodesTable(): m_iAktNodeIdx=0 <= iParentNodeIdx=2"},
        MalformedCase{"NoFrame",
                      [](HandTree& t) {
                          t.skin_.MakeNodeTable(4);
                          // A null frame is reported, not dereferenced.
                          t.skin_.FillNodesTable(nullptr, nullptr, -1, 0);
                      },
                      "ERROR in ESkinMesh::FillNodesTable(): pFrame==NULL"}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- body-part flags and biped bones ----------------------------------------------

struct FlagsCase {
    const char* name;
    std::vector<FrameEntry> frames;
    // Per node in the frames' order: U upper, L lower, - neither; F face.
    std::vector<const char*> flags;
};

class BodyParts : public ::testing::TestWithParam<FlagsCase> {};

// Builds each skeleton and turns every node's flags into a short code in frame-list order. It also
// checks that no node is both upper and lower body.
TEST_P(BodyParts, FlagTheChannelsNodes) {
    const FlagsCase& k = GetParam();
    HandTree tree(k.frames);
    ESkinMesh& skin = tree.Build();
    ASSERT_EQ(k.flags.size(), k.frames.size());
    for (size_t i = 0; i < k.frames.size(); ++i) {
        const SkinMeshNode* n = skin.FindNode(k.frames[i].name);
        ASSERT_NE(n, nullptr) << k.frames[i].name;
        // Upper is tested first. The separate check below still catches a node with both flags
        // set.
        std::string got = n->bUpperBody ? "U" : n->bLowerBody ? "L" : "-";
        if (n->bFace) got += "F";
        EXPECT_EQ(got, k.flags[i]) << k.frames[i].name;
        EXPECT_FALSE(n->bUpperBody && n->bLowerBody) << k.frames[i].name;
    }
}

// A root named Bone over Bip01, a spine chain Spine, Spine1, Spine2 under Bip01, and a thigh
// beside the spine. The expected codes for these six are "-", "L", "L", "U", "L", "L" in every
// case that uses this list.
const std::vector<FrameEntry> kSpine = {{"Bone", ""},
                                        {"Bip01", "Bone"},
                                        {"Bip01_Spine", "Bip01"},
                                        {"Bip01_Spine1", "Bip01_Spine"},
                                        {"Bip01_Spine2", "Bip01_Spine1"},
                                        {"Bip01_L_Thigh", "Bip01"}};

// Takes the base list by value, so kSpine stays unchanged between cases.
std::vector<FrameEntry> With(std::vector<FrameEntry> frames, const std::vector<FrameEntry>& more) {
    frames.insert(frames.end(), more.begin(), more.end());
    return frames;
}

// Without a neck, the head under Spine2 is lower body. With no spine or neck, every node but the
// first root is lower body, the second root included, and the jaw still gets the face flag.
INSTANTIATE_TEST_SUITE_P(Skeletons, BodyParts,
                         ::testing::Values(
                             // The neck's earlier sibling stays lower body; the neck, its later
                             // sibling and everything below them are upper body.
                             FlagsCase{"NeckAndSpine",
                                       With(kSpine, {{"Before", "Bip01_Spine2"},
                                                     {"Bip01_Neck", "Bip01_Spine2"},
                                                     {"After", "Bip01_Spine2"},
                                                     {"Bip01_Head", "Bip01_Neck"},
                                                     {"Bone_jaw", "Bip01_Head"},
                                                     {"bone_brow", "Bip01_Head"},
                                                     {"Hand", "After"}}),
                                       {"-", "L", "L", "U", "L", "L", "L", "U", "U", "U", "UF", "U", "U"}},
                             FlagsCase{"SpineWithoutNeck",
                                       With(kSpine, {{"Bip01_Head", "Bip01_Spine2"}}),
                                       {"-", "L", "L", "U", "L", "L", "L"}},
                             FlagsCase{
                                 "NeitherSpineNorNeck",
                                 {{"Root", ""}, {"Bip01", "Root"}, {"Bone_jaw", "Bip01"}, {"Other", ""}},
                                 {"-", "L", "LF", "L"}}),
                         [](const auto& i) { return std::string(i.param.name); });

struct BipedCase {
    const char* name;
    std::vector<FrameEntry> frames;
    const char* head; // the node in the head slot, "" for none
};

class BipedBones : public ::testing::TestWithParam<BipedCase> {};

// Reads the head slot of the biped table. Every case also has a Bip01 node in slot 0 under some
// casing, and leaves slot 1 empty.
TEST_P(BipedBones, FillTheHeadSlot) {
    const BipedCase& k = GetParam();
    HandTree tree(k.frames);
    ESkinMesh& skin = tree.Build();
    const SkinMeshNode* head = skin.m_pBipedBones[ESkinMesh::BIPED_HEAD];
    if (!*k.head) {
        EXPECT_EQ(head, nullptr);
    } else {
        ASSERT_NE(head, nullptr);
        EXPECT_STREQ(head->szName, k.head);
    }
    // The model names it "bip01" or "Bip01", yet the upper-case lookup finds the same node.
    EXPECT_EQ(skin.m_pBipedBones[0], skin.FindNode("BIP01")) << "names ignore case";
    EXPECT_EQ(skin.m_pBipedBones[1], nullptr) << "a missing bone leaves its slot empty";
}

INSTANTIATE_TEST_SUITE_P(
    Heads, BipedBones,
    ::testing::Values(BipedCase{"HeadOnly", {{"bip01", ""}, {"Bip01_Head", "bip01"}}, "Bip01_Head"},
                      BipedCase{"HeadBeforeGlowa",
                                {{"Bip01", ""}, {"Bip01_glowa", "Bip01"}, {"Bip01_Head", "Bip01"}},
                                "Bip01_Head"},
                      BipedCase{"GlowaStandsIn", {{"Bip01", ""}, {"bip01_GLOWA", "Bip01"}}, "bip01_GLOWA"},
                      BipedCase{"Neither", {{"Bip01", ""}, {"Neck", "Bip01"}}, ""}),
    [](const auto& i) { return std::string(i.param.name); });

// Position lookups read the node's matrix by name, ignoring case. A missing name, a null name or a
// null output each give false, and FindNode gives null for an empty or null name.
TEST(SkinMeshNodes, LookupsIgnoreCaseAndRefuseNothing) {
    HandTree tree({{"Root", ""}, {"Bip01_Head", "Root"}});
    // Set on the frame before Build. The lookup below gives this translation with no
    // UpdateNodeMatrices call.
    tree.Frame("Bip01_Head")->transformationMatrix = math::MatrixTranslation(1, 2, 3);
    ESkinMesh& skin = tree.Build();
    // Filled with 9s so that a written value shows.
    math::Vec3 p{9, 9, 9};
    EXPECT_TRUE(skin.GetNodePosition("bip01_head", &p));
    EXPECT_EQ(p, math::Vec3(1, 2, 3));
    EXPECT_FALSE(skin.GetNodePosition("Bip01_Neck", &p));
    EXPECT_FALSE(skin.GetNodePosition(nullptr, &p));
    EXPECT_FALSE(skin.GetNodePosition("Root", nullptr));
    EXPECT_EQ(skin.FindNode(""), nullptr);
    EXPECT_EQ(skin.FindNode(nullptr), nullptr);
}

// ---- matrices -------------------------------------------------------------------------------

TEST(SkinMeshMatrices, WorldIsScaleTurnMoveAndEveryNodeFollowsItsParent) {
    // Two roots, R and S, so both the sibling chain of roots and nested children are walked.
    HandTree tree({{"R", ""}, {"A", "R"}, {"B", "R"}, {"C", "A"}, {"S", ""}, {"T", "S"}});
    // Local matrices with turns, moves and a scale, each its own.
    const char* names[] = {"R", "A", "B", "C", "S", "T"};
    // Each frame gets a different x scale, yaw, roll and translation, so a node given another
    // node's local or parent would fail to match.
    for (int i = 0; i < 6; ++i)
        tree.Frame(names[i])->transformationMatrix =
            math::MatrixScaling(1.0f + 0.1f * float(i), 1.0f, 1.0f) *
            math::MatrixRotationYawPitchRoll(0.3f * float(i), 0.2f, -0.1f * float(i)) *
            math::MatrixTranslation(float(i), 2.0f * float(i), -3.0f);
    ESkinMesh& skin = tree.Build();

    const math::Vec3 position{120, -4, 35}, scale{2, 0.5f, 1.5f};
    orientation o;
    o.SetYawPitchRoll(0.7f, -0.4f, 0.25f);
    // All three are set before the world matrix is read. The expected form is move times turn
    // times scale in GLM order, that is scale applied first, then the turn, then the move.
    skin.SetScale(scale);
    skin.SetOrientation(o);
    skin.SetPosition(position);
    // GLM's quaternion constructor takes w first.
    const glm::quat q(o.quaternion.w, o.quaternion.x, o.quaternion.y, o.quaternion.z);
    const glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(position.x, position.y, position.z)) *
                            glm::mat4_cast(q) *
                            glm::scale(glm::mat4(1.0f), glm::vec3(scale.x, scale.y, scale.z));
    EXPECT_TRUE(Near(skin.GetWorldMatrix(), world, 1e-4f));

    // Node world matrices are only read after this pass. Without it mWorld holds nothing of the
    // placement set above.
    skin.UpdateNodeMatrices();
    // GLM's own walk: every frame's chain of locals up to its root, then the world.
    std::function<glm::mat4(const char*)> expected = [&](const char* name) -> glm::mat4 {
        const SkinMeshNode* n = skin.FindNode(name);
        const glm::mat4 local = Glm(tree.Frame(name)->transformationMatrix);
        if (n->iParentIdx < 0) return world * local;
        return expected(skin.m_pNodes[n->iParentIdx].szName) * local;
    };
    // A looser tolerance than the world check, since each chain multiplies up to three locals with
    // the world.
    for (const char* name : names)
        EXPECT_TRUE(Near(skin.FindNode(name)->mWorld, expected(name), 1e-3f)) << name;
}

// The character of the demo data, loaded through the manager from a data
// directory of its own (model and textures), tracked allocations on.
class CharacterInstance : public ::testing::Test {
  protected:
    // Tracking is turned on and the counts cleared before anything is made, so TearDown's counts
    // cover this test alone. The model and its sockets file go under models/manekin and the
    // textures at the directory's top. The start directory is set before Init so that the manager
    // and Create resolve the backslash path under it.
    void SetUp() override {
        savedStart_ = os::StartDirectory();
        g_bTrackAllocations = true;
        g_SkinMeshMgr.ReleaseAll();
        g_Debug.ClearAllocations();
        dir_ = FreshTestDir("zt_skininstance_");
        const fs::path from = fs::path(ZT_SOURCE_DIR) / "data" / "models" / "manekin";
        fs::create_directories(dir_ / "models" / "manekin");
        for (const char* file : {"manekin.x", "sockets.txt"})
            fs::copy_file(from / file, dir_ / "models" / "manekin" / file);
        for (const char* file : {"manekin.tga", "manekin_glowa.tga"})
            fs::copy_file(from / file, dir_ / file);
        os::SetStartDirectory(dir_.string());
        g_SkinMeshMgr.Init();
        record_.dwType = OT_SKINMESH;
        skin_ = std::make_unique<ESkinMesh>();
        skin_->m_hObject = &record_;
        ASSERT_TRUE(skin_->Create("models\\manekin\\manekin.x"));
    }
    // The instance goes first, then the shared models and the renderer's textures and paths. After
    // that every tracked label must be back at zero, so a leaked node table, mesh table, palette,
    // texture id array or base shows up by its label.
    void TearDown() override {
        skin_.reset();
        g_SkinMeshMgr.ReleaseAll();
        g_Renderer.ReleaseTextures();
        g_Renderer.ReleaseTexturePaths();
        for (const char* label :
             {"m_pNodes", "m_pMeshes", "pBoneMatrices[iAttrib]", "pTextureIDs", "ESkinMeshBase"})
            EXPECT_EQ(g_Debug.GetAllocationCount(label), 0u) << label;
        os::SetStartDirectory(savedStart_);
        fs::remove_all(dir_);
    }

    // Every vertex of every container, skinned as the effects skin it (the
    // last influence takes what the others leave) with the instance's
    // palettes, in GLM.
    std::vector<glm::vec3> Skinned() const {
        std::vector<glm::vec3> out;
        for (uint32_t e = 0; e < skin_->m_iNumMeshes; ++e) {
            const SkinMeshMeshEntry& entry = skin_->m_pMeshes[e];
            const D3DXMESHCONTAINER_DERIVED* c = entry.pMeshContainer;
            const auto& vertices = c->pSkinnedMesh->Vertices();
            for (uint32_t g = 0; g < c->NumAttributeGroups; ++g) {
                const mesh::BoneCombination& group = c->pBoneCombinationBuf[g];
                for (uint32_t v = group.vertexStart; v < group.vertexStart + group.vertexCount; ++v) {
                    const mesh::SkinnedVertex& x = vertices[v];
                    glm::vec4 p(0.0f);
                    float rest = 1.0f;
                    for (uint32_t k = 0; k < c->NumInfl; ++k) {
                        const float w = k + 1 < c->NumInfl ? x.weights[k] : rest;
                        rest -= w;
                        // Vertex indices select slots in the palette of the vertex's group, not
                        // node indices.
                        p += w * (Glm(entry.pBoneMatrices[g][x.indices[k]]) *
                                  glm::vec4(x.position.x, x.position.y, x.position.z, 1.0f));
                    }
                    // The blended w component is dropped; only the position is kept.
                    out.push_back(glm::vec3(p));
                }
            }
        }
        return out;
    }

    // Per skinned vertex (Skinned() order): the nodes that move it.
    std::vector<std::set<uint32_t>> Movers() const {
        std::vector<std::set<uint32_t>> out;
        for (uint32_t e = 0; e < skin_->m_iNumMeshes; ++e) {
            const D3DXMESHCONTAINER_DERIVED* c = skin_->m_pMeshes[e].pMeshContainer;
            const auto& vertices = c->pSkinnedMesh->Vertices();
            for (uint32_t g = 0; g < c->NumAttributeGroups; ++g) {
                const mesh::BoneCombination& group = c->pBoneCombinationBuf[g];
                for (uint32_t v = group.vertexStart; v < group.vertexStart + group.vertexCount; ++v) {
                    std::set<uint32_t> nodes;
                    float rest = 1.0f;
                    for (uint32_t k = 0; k < c->NumInfl; ++k) {
                        const float w = k + 1 < c->NumInfl ? vertices[v].weights[k] : rest;
                        rest -= w;
                        // Influences of at most 1e-4 are left out, so a node that barely weighs on
                        // a vertex does not count as moving it.
                        if (w > 1e-4f) nodes.insert(c->tBonesIndexes[group.boneId[vertices[v].indices[k]]]);
                    }
                    out.push_back(nodes);
                }
            }
        }
        return out;
    }

    ObjectRecord record_;
    std::unique_ptr<ESkinMesh> skin_;
    fs::path dir_;
    std::string savedStart_;
    // As a member it is restored only after TearDown, so TearDown's allocation counts are still
    // tracked.
    support::Restore<bool> tracking_{g_bTrackAllocations};
};

// With no node moved from the loaded pose, every used palette slot should equal the instance's
// world matrix. A non-trivial yaw and position make a palette that ignored the world fail.
TEST_F(CharacterInstance, AtTheBindPoseEveryPaletteIsTheWorldMatrix) {
    ASSERT_GT(skin_->m_iNumMeshes, 0u);
    orientation o;
    o.SetYawPitchRoll(1.1f, 0.0f, 0.0f);
    skin_->SetOrientation(o);
    skin_->SetPosition({12, 3, -7});
    skin_->UpdateNodeMatrices();
    const glm::mat4 world = Glm(skin_->GetWorldMatrix());
    int checked = 0;
    for (uint32_t e = 0; e < skin_->m_iNumMeshes; ++e) {
        const SkinMeshMeshEntry& entry = skin_->m_pMeshes[e];
        // One palette per attribute group.
        ASSERT_EQ(entry.pBoneMatrices.size(), entry.pMeshContainer->NumAttributeGroups);
        for (uint32_t g = 0; g < entry.pBoneMatrices.size(); ++g)
            for (uint32_t s = 0; s < entry.pBoneMatrices[g].size(); ++s) {
                // Slots no bone fills are skipped.
                if (entry.pMeshContainer->pBoneCombinationBuf[g].boneId[s] == mesh::kUnusedBone) continue;
                EXPECT_TRUE(Near(entry.pBoneMatrices[g][s], world, 1e-5f)) << "group " << g << " slot " << s;
                ++checked;
            }
    }
    // Requires more than 20 checked slots, so a model with no palettes cannot pass.
    EXPECT_GT(checked, 20);
}

TEST_F(CharacterInstance, ATurnedNodeMovesOnlyWhatItsSubtreeCarries) {
    skin_->UpdateNodeMatrices();
    const std::vector<glm::vec3> before = Skinned();
    const std::vector<std::set<uint32_t>> movers = Movers();
    SkinMeshNode* forearm = skin_->FindNode("Bip01_L_Forearm");
    ASSERT_NE(forearm, nullptr);
    // One forward pass collects the subtree. This works because every node's parent has a lower
    // index, so a parent is in the set before its children are seen. A root's parent of -1 cast to
    // unsigned is never in the set.
    std::set<uint32_t> subtree{forearm->dwIdx};
    for (uint32_t i = forearm->dwIdx + 1; i < skin_->m_iNumNodes; ++i)
        if (subtree.count(uint32_t(skin_->m_pNodes[i].iParentIdx))) subtree.insert(i);
    // A quarter turn about z, multiplied in front of the local in row-vector form, so it turns the
    // node in its own frame. The parent's matrix is untouched.
    forearm->mLocal = math::MatrixRotationZ(1.5707964f) * forearm->mLocal;
    skin_->UpdateNodeMatrices();
    const std::vector<glm::vec3> after = Skinned();
    ASSERT_EQ(before.size(), after.size());
    int inside = 0, outside = 0;
    // Vertices moved by no subtree node must stay within 1e-4. Vertices moved only by subtree
    // nodes must move more than 0.01. Vertices weighted by both kinds of node are not checked.
    for (size_t v = 0; v < before.size(); ++v) {
        bool any = false, all = true;
        for (uint32_t n : movers[v]) {
            any = any || subtree.count(n);
            all = all && subtree.count(n);
        }
        const float moved = glm::length(after[v] - before[v]);
        if (!any) {
            EXPECT_LT(moved, 1e-4f) << "vertex " << v;
            ++outside;
        } else if (all) {
            EXPECT_GT(moved, 0.01f) << "vertex " << v;
            ++inside;
        }
    }
    // Both groups must be large, so the check cannot pass on a handful of vertices.
    EXPECT_GT(inside, 10);
    EXPECT_GT(outside, 100);
}

// ---- texture ids ----------------------------------------------------------------------------

// A skinned model of one triangle per material, each naming its texture.
std::string ModelOfMaterials(const std::vector<std::string>& textures) {
    const size_t n = textures.size();
    std::string x =
        "xof 0303txt 0032\nFrame Root {\n Frame Arm { }\n Mesh M {\n  " + std::to_string(3 * n) + ";\n";
    // The last vertex ends with ";;" and the others with ";,", as the .x text format separates
    // list items.
    for (size_t i = 0; i < n; ++i)
        for (int v = 0; v < 3; ++v)
            x += "  " + std::to_string(float(i) + (v == 1)) + ";" + std::to_string(v == 2) + ";0;" +
                 (i + 1 == n && v == 2 ? ";\n" : ",\n");
    x += "  " + std::to_string(n) + ";\n";
    for (size_t i = 0; i < n; ++i)
        x += "  3;" + std::to_string(3 * i) + "," + std::to_string(3 * i + 1) + "," +
             std::to_string(3 * i + 2) + (i + 1 == n ? ";;\n" : ";,\n");
    // The material count and the face count are both n, followed by one material index per face.
    x += "  MeshMaterialList {\n   " + std::to_string(n) + ";\n   " + std::to_string(n) + ";\n";
    for (size_t i = 0; i < n; ++i)
        x += "   " + std::to_string(i) + (i + 1 == n ? ";\n" : ",\n");
    for (const std::string& t : textures)
        x += "   Material { 1.0;1.0;1.0;1.0;; 8.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { \"maps\\\\" +
             t + "\"; } }\n";
    x += "  }\n  XSkinMeshHeader { 1; 1; 1; }\n  SkinWeights { \"Arm\"; " + std::to_string(3 * n) + "; ";
    for (size_t i = 0; i < 3 * n; ++i)
        x += std::to_string(i) + (i + 1 == 3 * n ? "; " : ",");
    for (size_t i = 0; i < 3 * n; ++i)
        x += std::string("1.0") + (i + 1 == 3 * n ? "; " : ",");
    // The offset matrix for Arm, identity.
    x += "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n }\n}\n";
    return x;
}

// A 1 x 1 TGA.
std::string Tga() {
    // An 18-byte TGA header followed by one 4-byte pixel.
    std::string b(18, '\0');
    b[2] = 2, b[12] = 1, b[14] = 1, b[16] = 32, b[17] = 0x28;
    return b + std::string("\x10\x20\x30\xFF", 4);
}

class InstanceTextures : public ::testing::Test {
  protected:
    // The manager is re-inited in a fresh start directory. m_bQuit is cleared because TearDown
    // reads it as the sign that some texture was not found.
    void SetUp() override {
        savedStart_ = os::StartDirectory();
        dir_ = FreshTestDir("zt_skintextures_");
        os::SetStartDirectory(dir_.string());
        g_SkinMeshMgr.ReleaseAll();
        g_SkinMeshMgr.Init();
        g_Engine.m_bQuit = 0;
    }
    void TearDown() override {
        // Instances go before the manager's models. records_ is declared first, so the records
        // they point at outlive them.
        instances_.clear();
        g_SkinMeshMgr.ReleaseAll();
        g_Renderer.ReleaseTextures();
        g_Renderer.ReleaseTexturePaths();
        // m_bQuit set during the test means a texture was not found.
        EXPECT_FALSE(g_Engine.m_bQuit) << "every texture was found";
        g_Engine.m_bQuit = 0;
        os::SetStartDirectory(savedStart_);
        fs::remove_all(dir_);
    }

    void Write(const std::string& relative, const std::string& bytes) {
        const fs::path p = dir_ / relative;
        fs::create_directories(p.parent_path());
        // Parent directories are made first. The bytes are written binary so the TGA's zero bytes
        // stay intact.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Textures at the data directory's top, where unregistered names are found.
    void WriteTextures(const std::vector<std::string>& names) {
        for (const std::string& n : names)
            Write(n, Tga());
    }
    // The renderer keeps what it read until the process ends: each test's
    // texture names are its own.
    void WriteSubstitutes(const std::string& lines) {
        // Written and loaded right away. A name used here stays in the renderer's list after the
        // test ends.
        Write("scripts/texture_substitutes.txt", lines);
        g_Renderer.LoadTextureSubstitutes();
    }
    // Each instance gets a record of its own. A failed Create is an EXPECT so later checks still
    // run. The reference stays valid as the vectors grow because each object lives behind its own
    // unique_ptr.
    ESkinMesh& Make(const char* model) {
        records_.push_back(std::make_unique<ObjectRecord>());
        records_.back()->dwType = OT_SKINMESH;
        instances_.push_back(std::make_unique<ESkinMesh>());
        ESkinMesh& skin = *instances_.back();
        skin.m_hObject = records_.back().get();
        EXPECT_TRUE(skin.Create(model));
        return skin;
    }
    // Gives "" for an id the renderer does not know.
    static std::string NameOf(uint32_t id) {
        const strtexture* t = g_Renderer.GetTexture(id);
        return t ? t->szName : "";
    }
    // Counts this instance's entries over every texture's list of skinned meshes: one per material
    // that uses the texture.
    static int UsersOf(const ESkinMesh& skin) {
        int n = 0;
        for (const strtexture* t = g_Renderer.FirstTexture(); t; t = t->next)
            for (const strlistaskinmeshy* u = t->pSkinMeshes; u; u = u->next)
                n += u->pSkinMesh == &skin;
        return n;
    }

    std::vector<std::unique_ptr<ObjectRecord>> records_;
    std::vector<std::unique_ptr<ESkinMesh>> instances_;
    fs::path dir_;
    std::string savedStart_;
};

// Four instances of the same model take the three variants in list order and wrap back to the
// first. Both materials naming the substituted texture share one variant id, and one substitution
// is recorded per texture, not per material.
TEST_F(InstanceTextures, SuccessiveInstancesWearTheVariantsInTurn) {
    // Two materials name the substituted texture, a third another one.
    Write("chars/guard.x", ModelOfMaterials({"uniform.tga", "plain.tga", "uniform.tga"}));
    WriteTextures({"plain.tga", "uniform_a.tga", "uniform_b.tga", "uniform_c.tga"});
    WriteSubstitutes("texture uniform.tga\nsubstitute uniform_a.tga\nsubstitute uniform_b.tga\n"
                     "substitute uniform_c.tga\n");
    const char* expected[] = {"uniform_a.tga", "uniform_b.tga", "uniform_c.tga", "uniform_a.tga"};
    for (const char* variant : expected) {
        ESkinMesh& skin = Make("chars\\guard.x");
        const std::span<const uint32_t> ids = skin.FirstTextureIds();
        ASSERT_EQ(ids.size(), 3u);
        EXPECT_EQ(NameOf(ids[0]), variant);
        EXPECT_EQ(ids[2], ids[0]) << "one variant for both materials";
        EXPECT_EQ(NameOf(ids[1]), "plain.tga");
        EXPECT_EQ(skin.m_dwNumTextureSubstitutions, 1u);
        EXPECT_STREQ(skin.m_szTextureVariants[0], variant);
        // Each material is registered as this instance's user of its texture.
        EXPECT_EQ(UsersOf(skin), 3);
    }
    ESkinMesh& first = *instances_.front();
    // Releasing one instance removes its three registrations and leaves the other instances'
    // entries alone.
    first.Release();
    EXPECT_EQ(UsersOf(first), 0);
    EXPECT_EQ(UsersOf(*instances_.back()), 3);
}

// A model made again (a saved character on loading) is handed the next
// variant in turn; given the pair it wore, it wears that one again on every
// material that names the texture, registered once per material, and the
// next model made still gets its variant in turn. A variant the substitutes
// do not list for the texture (a damaged file) changes nothing.
TEST_F(InstanceTextures, AModelMadeAgainWearsTheVariantItIsGiven) {
    Write("chars/rider.x", ModelOfMaterials({"coat.tga", "plain.tga", "coat.tga"}));
    WriteTextures({"plain.tga", "coat_a.tga", "coat_b.tga", "coat_c.tga"});
    WriteSubstitutes(
        "texture coat.tga\nsubstitute coat_a.tga\nsubstitute coat_b.tga\nsubstitute coat_c.tga\n");
    Make("chars\\rider.x"); // coat_a
    ESkinMesh& again = Make("chars\\rider.x");
    ASSERT_EQ(NameOf(again.FirstTextureIds()[0]), "coat_b.tga");
    // Pairs of texture name and variant. Coat to coat_a applies; coat to coat_z is ignored because
    // coat_z is not listed for coat; plain to coat_a is ignored because no variant is listed for
    // plain.
    const char names[][256] = {"coat.tga", "coat.tga", "plain.tga"};
    const char variants[][256] = {"coat_a.tga", "coat_z.tga", "coat_a.tga"};
    again.WearTextureVariants(names, variants, 3);
    const std::span<const uint32_t> ids = again.FirstTextureIds();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(NameOf(ids[0]), "coat_a.tga");
    EXPECT_EQ(ids[2], ids[0]);
    EXPECT_EQ(NameOf(ids[1]), "plain.tga") << "no variant is listed for it";
    EXPECT_EQ(again.m_dwNumTextureSubstitutions, 1u);
    EXPECT_EQ(UsersOf(again), 3) << "each material once";
    // Being given a pair does not take a turn, so the next instance gets coat_c after coat_a and
    // coat_b.
    EXPECT_EQ(NameOf(Make("chars\\rider.x").FirstTextureIds()[0]), "coat_c.tga") << "the turn goes on";
}

// 33 textures, each with one variant. The count stops at 31, the first 31 pairs keep slots 0 to
// 30, and slot 31 holds the last pair written. Every material still wears its variant.
TEST_F(InstanceTextures, ThePairsPastTheTableShareItsLastSlot) {
    std::vector<std::string> textures, variants;
    std::string lines;
    for (int i = 0; i < 33; ++i) {
        textures.push_back("t" + std::to_string(i) + ".tga");
        variants.push_back("v" + std::to_string(i) + ".tga");
        lines += "texture " + textures.back() + "\nsubstitute " + variants.back() + "\n";
    }
    Write("chars/crowd.x", ModelOfMaterials(textures));
    WriteTextures(variants);
    WriteSubstitutes(lines);
    ESkinMesh& skin = Make("chars\\crowd.x");
    EXPECT_EQ(skin.m_dwNumTextureSubstitutions, 31u);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(std::string(skin.m_szTextureNames[i]), textures[i]) << i;
    EXPECT_STREQ(skin.m_szTextureNames[31], "t32.tga") << "the 33rd pair overwrote the 32nd";
    EXPECT_STREQ(skin.m_szTextureVariants[31], "v32.tga");
    const std::span<const uint32_t> ids = skin.FirstTextureIds();
    ASSERT_EQ(ids.size(), 33u);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(NameOf(ids[i]), variants[i]) << i;
}

// A container of more groups than the effects were made for still gets a
// palette per group, each as long as its palette, and gives them all back.
TEST_F(InstanceTextures, EveryGroupHasItsPalettePastFiftyGroups) {
    // One material per texture gives 51 attribute groups in the one container.
    std::vector<std::string> textures;
    for (int i = 0; i < 51; ++i)
        textures.push_back("g" + std::to_string(i) + ".tga");
    Write("chars/many.x", ModelOfMaterials(textures));
    WriteTextures(textures);
    // Tracking is restored when the test ends, whatever it was before.
    const support::Restore<bool> tracking(g_bTrackAllocations);
    g_bTrackAllocations = true;
    const uint32_t before = g_Debug.GetAllocationCount("pBoneMatrices[iAttrib]");
    g_Console.Print(kMark);
    ESkinMesh& skin = Make("chars\\many.x");
    // The limit is reported, but as the checks below show, the container keeps all 51 groups.
    EXPECT_TRUE(PrintedSinceMark("ERROR in SkinMesh: MAX_NUM_ATTRIBUTE_GROUPS exceeded!"));
    ASSERT_EQ(skin.m_iNumMeshes, 1u);
    const SkinMeshMeshEntry& entry = skin.m_pMeshes[0];
    ASSERT_EQ(entry.pMeshContainer->NumAttributeGroups, 51u);
    ASSERT_EQ(entry.pBoneMatrices.size(), 51u);
    for (const std::vector<math::Matrix>& palette : entry.pBoneMatrices)
        EXPECT_EQ(palette.size(), entry.pMeshContainer->NumPaletteEntries);
    // One tracked palette allocation per group, and Release returns every one.
    EXPECT_EQ(g_Debug.GetAllocationCount("pBoneMatrices[iAttrib]"), before + 51);
    skin.Release();
    EXPECT_EQ(g_Debug.GetAllocationCount("pBoneMatrices[iAttrib]"), before);
}

// ---- the gates of Render and Update ---------------------------------------------------------

int32_t s_LevelFrame = 0;

// Adds a frame hook whose LevelFrame gives s_LevelFrame, so each case picks the level frame. It
// writes a one-material model and a model of frames only. The Restore members put back the globals
// the gate cases change after TearDown has run.
class InstanceGates : public InstanceTextures {
  protected:
    void SetUp() override {
        InstanceTextures::SetUp();
        savedFrame_ = gameframe::Installed();
        gameframe::Hooks f = savedFrame_;
        // A capture-free lambda, so it can read the static counter the cases set.
        f.LevelFrame = [] { return s_LevelFrame; };
        gameframe::Install(f);
        s_LevelFrame = 0;
        Write("chars/guard.x", ModelOfMaterials({"plain.tga"}));
        // No Mesh block, so the instance has no mesh table.
        Write("chars/bones.x", "xof 0303txt 0032\nFrame Root {\n Frame Arm { }\n}\n");
        WriteTextures({"plain.tga"});
    }
    void TearDown() override {
        gameframe::Install(savedFrame_);
        InstanceTextures::TearDown();
    }
    gameframe::Hooks savedFrame_;
    support::Restore<bool> drawModels_{DrawModels};
    support::Restore<bool> updateModels_{UpdateModels};
    support::Restore<uint8_t> reduced_{g_Engine.m_bReducedRenderMode};
    support::Restore<uint8_t> placed_{g_Engine.m_bCameraPlaced};
    support::Restore<uint8_t> scripted_{g_Engine.m_bScriptedCamera};
    support::Restore<float> frameTime_{g_Engine.m_fFrameTime};
};

struct RenderGate {
    const char* name;
    bool drawModels;
    uint8_t reducedMode, drawInReducedMode, cameraPlaced, scriptedCamera;
    // Written to the instance's record before Render.
    uint32_t state;
    // Whether the one container is reached, counted in m_dwDrawCalls.
    bool draws;
    const char* model = "chars\\guard.x";
};

class RenderGates : public InstanceGates, public ::testing::WithParamInterface<RenderGate> {};

// Render is called once with every gate set as the case gives. m_dwRenderCalls counts the call
// whatever happens. m_dwDrawCalls counts only a call that reaches a container.
TEST_P(RenderGates, DecideWhetherTheContainersAreReached) {
    const RenderGate& k = GetParam();
    ESkinMesh& skin = Make(k.model);
    DrawModels = k.drawModels;
    g_Engine.m_bReducedRenderMode = k.reducedMode;
    skin.m_bDrawInReducedMode = k.drawInReducedMode;
    g_Engine.m_bCameraPlaced = k.cameraPlaced;
    g_Engine.m_bScriptedCamera = k.scriptedCamera;
    skin.m_hObject->dwState = k.state;
    // The record has no effect, so reaching a container counts a draw and draws nothing.
    EffectRecord pass; // no effect: a reached container only reports it
    // The frames-only model has no texture ids, so 0 is passed.
    skin.Render(skin.FirstTextureIds().empty() ? 0 : skin.FirstTextureIds()[0], 0, &pass);
    EXPECT_EQ(skin.m_dwRenderCalls, 1u) << "every call is counted";
    EXPECT_EQ(skin.m_dwDrawCalls, k.draws ? 1u : 0u);
}

// A draw needs DrawModels and, in reduced mode, the instance's own flag. With a placed camera,
// states 32 and 256 are not drawn while 128 is. State 64 is skipped under a scripted camera and
// drawn without either view flag. State 1024 and a model without meshes are never drawn.
INSTANTIATE_TEST_SUITE_P(
    Gates, RenderGates,
    ::testing::Values(RenderGate{"Plain", true, 0, 1, 0, 0, 0, true},
                      RenderGate{"DrawModelsOff", false, 0, 1, 0, 0, 0, false},
                      RenderGate{"ReducedModeWithoutItsFlag", true, 1, 0, 0, 0, 0, false},
                      RenderGate{"ReducedModeWithItsFlag", true, 1, 1, 0, 0, 0, true},
                      RenderGate{"PlacedCameraState32", true, 0, 1, 1, 0, 32, false},
                      RenderGate{"ScriptedCameraState64", true, 0, 1, 0, 1, 64, false},
                      RenderGate{"PlacedCameraState256", true, 0, 1, 1, 0, 256, false},
                      RenderGate{"PlacedCameraOtherState", true, 0, 1, 1, 0, 128, true},
                      RenderGate{"State64WithoutViewFlags", true, 0, 1, 0, 0, 64, true},
                      RenderGate{"State1024", true, 0, 1, 0, 0, 1024, false},
                      RenderGate{"NoMeshTable", true, 0, 1, 0, 0, 0, false, "chars\\bones.x"}),
    [](const auto& i) { return std::string(i.param.name); });

struct UpdateGate {
    const char* name;
    bool updateModels;
    uint32_t state, flags;
    int32_t levelFrame;
    bool framed, animated; // frame time taken; the animation step reached
};

class UpdateGates : public InstanceGates, public ::testing::WithParamInterface<UpdateGate> {};

// The instance is at (30,40,0) and the camera at the origin, so a step that takes the frame gives
// a distance of 50, from the 3-4-5 triangle times ten. A gated step leaves frame time, distance
// and object flags at 0, and m_dwAnimationSteps counts reached animation steps.
TEST_P(UpdateGates, DecideHowFarTheStepGoes) {
    const UpdateGate& k = GetParam();
    ESkinMesh& skin = Make("chars\\guard.x");
    UpdateModels = k.updateModels;
    skin.m_hObject->dwState = k.state;
    skin.m_hObject->dwFlags = k.flags;
    skin.SetPosition({30, 40, 0});
    g_Camera.SetPosition({0, 0, 0});
    s_LevelFrame = k.levelFrame;
    // A non-zero frame time, so a taken frame is told apart from an untouched zero.
    g_Engine.m_fFrameTime = 0.25f;
    skin.Update();
    EXPECT_EQ(skin.m_fFrameTime, k.framed ? 0.25f : 0.0f);
    EXPECT_EQ(skin.m_fCameraDistance, k.framed ? 50.0f : 0.0f);
    EXPECT_EQ(skin.m_dwObjectFlags, k.framed ? k.flags : 0u);
    EXPECT_EQ(skin.m_dwAnimationSteps, k.animated ? 1u : 0u);
}

// UpdateModels off stops the whole step. State 1024 takes the frame but skips the animation.
// States 64 and 256 skip it only after level frame 350, at 351 but not at 350. Flag bit 0 lets
// state 64 animate at 351, and state 32 animates there too.
INSTANTIATE_TEST_SUITE_P(Gates, UpdateGates,
                         ::testing::Values(UpdateGate{"Plain", true, 0, 0, 0, true, true},
                                           UpdateGate{"UpdateModelsOff", false, 0, 0, 0, false, false},
                                           UpdateGate{"State1024", true, 1024, 0, 0, true, false},
                                           UpdateGate{"State64AfterFrame350", true, 64, 0, 351, true, false},
                                           UpdateGate{"State256AfterFrame350", true, 256, 0, 351, true,
                                                      false},
                                           UpdateGate{"State64AtFrame350", true, 64, 0, 350, true, true},
                                           UpdateGate{"State64WithFlagBit0", true, 64, 1, 351, true, true},
                                           UpdateGate{"State32AfterFrame350", true, 32, 0, 351, true, true}),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace

} // namespace skin_mesh_instance_test
