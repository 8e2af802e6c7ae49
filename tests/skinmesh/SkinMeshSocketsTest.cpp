// The sockets of a skinned instance and its low-poly twin, on the test
// character: socket places against GLM (the offset through the node's world
// matrix, the node's turn after the socket's own yaw-pitch-roll), lookups,
// lazy binding, removal and release; the twin bound to the node table, its
// palettes, and the messages of twins that do not match the model.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "platform/math/Math.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAllocateHierarchy.h"
#include "skinmesh/SkinMeshBase.h"
#include "tests/skinmesh/CharacterDir.h"
#include "tests/skinmesh/KeyPoses.h"

namespace skin_mesh_sockets_test {

namespace {

using keyposes::G;
using keyposes::Near;
using keyposes::NearRotation;

constexpr const char* kSocketLabel = "ESkinMesh___strSkinMeshSocket";

// The turn of the yaw-pitch-roll angles (degrees): roll first, then pitch,
// then yaw, each about its own axis of the model.
glm::mat4 YawPitchRoll(const math::Vec3& degrees) {
    const glm::mat4 I(1.0f);
    return glm::rotate(I, glm::radians(degrees.y), glm::vec3(0, 1, 0)) *
           glm::rotate(I, glm::radians(degrees.x), glm::vec3(1, 0, 0)) *
           glm::rotate(I, glm::radians(degrees.z), glm::vec3(0, 0, 1));
}

// The rotation of a world matrix, its axes made unit length.
glm::mat4 Turn(const math::Matrix& m) {
    glm::mat4 t = G(m);
    for (int c = 0; c < 3; ++c)
        t[c] = glm::vec4(glm::normalize(glm::vec3(t[c])), 0.0f);
    t[3] = glm::vec4(0, 0, 0, 1);
    return t;
}

strSkinMeshSocket Template(const char* name, const char* node, math::Vec3 offset, math::Vec3 angles) {
    strSkinMeshSocket s;
    std::snprintf(s.szName, sizeof s.szName, "%s", name);
    std::snprintf(s.szNodeName, sizeof s.szNodeName, "%s", node);
    s.vOffset = offset;
    s.vAngles = angles;
    return s;
}

class Sockets : public CharacterDir {};

TEST_F(Sockets, AQuarterTurnAboutYOnANodeAtTheOrigin) {
    ESkinMesh& skin = Start();
    const strSkinMeshSocket t = Template("probe", "Bip01_R_Hand", {1, 2, 3}, {0, 90, 0});
    ASSERT_NE(skin.AddSocket(&t), nullptr);
    skin.FindNode("Bip01_R_Hand")->mWorld = math::Matrix();
    math::Vec3 at;
    orientation o;
    ASSERT_TRUE(skin.ReadSocket("probe", &at, &o));
    EXPECT_TRUE(Near(G(at), {1, 2, 3}, 1e-6f));
    EXPECT_TRUE(
        NearRotation(G(o.matrix), glm::rotate(glm::mat4(1), glm::radians(90.0f), glm::vec3(0, 1, 0)), 1e-6f));
    EXPECT_TRUE(Near(G(o.forward), {1, 0, 0}, 1e-6f)) << "the forward axis turned to +x";
    EXPECT_TRUE(Near(G(o.up), {0, 1, 0}, 1e-6f));
}

TEST_F(Sockets, FollowTheirNodesThroughAWalk) {
    UpdateModels = true;
    ESkinMesh& skin = Start();
    orientation facing;
    facing.SetYawPitchRoll(0.7f, 0.0f, 0.0f);
    skin.SetOrientation(facing);
    skin.SetPosition({40, 0, -25});
    skin.PlayAnimationImmediately("idzie", true);
    const strSkinMeshSocket tilted = Template("tilted", "Bip01_L_Forearm", {3, -2, 5}, {30, 45, 60});
    skin.AddSocket(&tilted);
    struct Expect {
        const char* socket;
        const char* node;
    };
    const Expect sockets[] = {
        {"weapon", "Bip01_R_Hand"}, {"hat", "Bip01_HeadNub"}, {"tilted", "Bip01_L_Forearm"}};
    for (int frame = 1; frame <= 4; ++frame) {
        Frame(skin, 0.21f);
        for (const Expect& e : sockets) {
            SCOPED_TRACE(std::string(e.socket) + " at frame " + std::to_string(frame));
            const strSkinMeshSocket* s = skin.m_pSockets;
            while (s && std::strcmp(s->szName, e.socket) != 0)
                s = s->pNext;
            ASSERT_NE(s, nullptr);
            const math::Matrix& world = skin.FindNode(e.node)->mWorld;
            math::Vec3 at;
            orientation o;
            ASSERT_TRUE(skin.ReadSocket(e.socket, &at, &o));
            EXPECT_TRUE(Near(G(at), glm::vec3(G(world) * glm::vec4(G(s->vOffset), 1.0f)), 1e-4f));
            EXPECT_TRUE(NearRotation(G(o.matrix), Turn(world) * YawPitchRoll(s->vAngles), 1e-5f));
        }
    }
}

TEST_F(Sockets, LookUpByNameAndBindTheirNodesWhenRead) {
    ESkinMesh& skin = Start();
    ASSERT_NE(skin.m_pSockets, nullptr);
    strSkinMeshSocket* weapon = skin.m_pSockets;
    ASSERT_STREQ(weapon->szName, "weapon") << "the copies keep the file's order";
    ASSERT_NE(weapon->pNext, nullptr);
    EXPECT_STREQ(weapon->pNext->szName, "hat");
    const strSkinMeshSocket loose = Template("loose", "Bip01_No_Such_Bone", {0, 0, 0}, {0, 0, 0});
    skin.AddSocket(&loose);
    math::Vec3 at{7, 7, 7};
    struct Case {
        const char* name;
        bool found;
    };
    for (const Case& c : {Case{"weapon", true}, Case{"WEAPON", true}, Case{"Hat", true}, Case{"glove", false},
                          Case{"", false}, Case{"loose", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(skin.ReadSocket(c.name, &at, nullptr), c.found);
    }
    EXPECT_FALSE(skin.ReadSocket(nullptr, &at, nullptr));

    // A socket whose node was not bound yet is bound by its name when read.
    ASSERT_EQ(weapon->pNode, skin.FindNode("Bip01_R_Hand"));
    weapon->pNode = nullptr;
    std::snprintf(weapon->szNodeName, sizeof weapon->szNodeName, "bip01_head");
    ASSERT_TRUE(skin.ReadSocket("weapon", &at, nullptr));
    EXPECT_EQ(weapon->pNode, skin.FindNode("Bip01_Head"));
}

TEST_F(Sockets, AreRemovedByNameAndFreedWithTheInstance) {
    ESkinMesh& skin = Start();
    EXPECT_EQ(g_Debug.GetAllocationCount(kSocketLabel), 4u) << "weapon, hat, oczy and granat";
    const strSkinMeshSocket older = Template("twice", "Bip01_L_Hand", {1, 0, 0}, {0, 0, 0});
    const strSkinMeshSocket newer = Template("twice", "Bip01_R_Hand", {2, 0, 0}, {0, 0, 0});
    skin.AddSocket(&older);
    skin.AddSocket(&newer);
    EXPECT_EQ(skin.AddSocket(nullptr), nullptr);
    EXPECT_EQ(g_Debug.GetAllocationCount(kSocketLabel), 6u);

    skin.RemoveSocket("TWICE"); // the first of the name: the newer
    math::Vec3 at, hand;
    ASSERT_TRUE(skin.ReadSocket("twice", &at, nullptr));
    ASSERT_TRUE(skin.GetNodePosition("Bip01_L_Hand", &hand));
    EXPECT_TRUE(Near(G(at), G(hand) + glm::vec3(1, 0, 0), 1e-4f)) << "the older one is left";
    skin.RemoveSocket("no such socket");
    skin.RemoveSocket(nullptr);
    skin.RemoveSocket("hat");
    EXPECT_FALSE(skin.ReadSocket("hat", &at, nullptr));
    EXPECT_EQ(g_Debug.GetAllocationCount(kSocketLabel), 4u);

    skin.Release();
    EXPECT_EQ(g_Debug.GetAllocationCount(kSocketLabel), 0u);
    EXPECT_EQ(skin.m_pSockets, nullptr);
    EXPECT_FALSE(skin.ReadSocket("weapon", &at, nullptr));
}

// ---- the low-poly twin ----

// The ties read their targets' sockets within one pass of the objects, in
// which the poses stay: a target's node matrices are worked out once there,
// again only when a tie of its own moved it, and in every new pass. A node's
// pose changed by hand (which a pass never does) shows whether a call
// worked anything out; the full update on the same state is the oracle.
TEST_F(Sockets, InOnePassTheNodesAreWorkedOutOnceAndAgainWhereTheTargetMoved) {
    ESkinMesh& skin = Start();
    Frame(skin, 0.25f);
    SkinMeshNode& root = skin.m_pNodes[0];
    const auto same = [](const math::Matrix& a, const math::Matrix& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    const auto fullUpdate = [&] {
        const math::Matrix mine = root.mWorld;
        skin.UpdateNodeMatrices();
        return same(mine, root.mWorld);
    };

    skin.UpdateNodeMatricesInPass(7);
    const math::Matrix first = root.mWorld;
    EXPECT_TRUE(fullUpdate());
    root.mLocal.m[3][1] += 5.0f;
    skin.UpdateNodeMatricesInPass(7);
    EXPECT_TRUE(same(root.mWorld, first)) << "the same pass, the same place: nothing worked out";

    skin.SetPosition(skin.GetPosition() + math::Vec3(30, 0, 0));
    skin.UpdateNodeMatricesInPass(7);
    EXPECT_FALSE(same(root.mWorld, first));
    EXPECT_TRUE(fullUpdate()) << "moved within the pass: worked out again";

    root.mLocal.m[3][1] += 5.0f;
    const math::Matrix moved = root.mWorld;
    skin.UpdateNodeMatricesInPass(8);
    EXPECT_FALSE(same(root.mWorld, moved));
    EXPECT_TRUE(fullUpdate()) << "a new pass";
}

class LowPolyTwin : public CharacterDir {
  protected:
    static uint32_t Faces(const D3DXMESHCONTAINER_DERIVED* c) {
        uint32_t n = 0;
        for (uint32_t g = 0; g < c->NumAttributeGroups; ++g)
            n += c->pBoneCombinationBuf[g].faceCount;
        return n;
    }
};

TEST_F(LowPolyTwin, BindsEveryNodeAndMeshEntryAndSkinsWithItsOwnBones) {
    ESkinMesh& skin = Start();
    ASSERT_TRUE(skin.m_bHasLowPoly);
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i) {
        const SkinMeshNode& n = skin.m_pNodes[i];
        ASSERT_NE(n.pFrameLowPoly, nullptr) << n.szName;
        EXPECT_EQ(StrCmpNoCase(n.pFrameLowPoly->name.c_str(), n.szName), 0);
        EXPECT_EQ(n.pFrameLowPoly->iFrameIdx, i);
    }
    ASSERT_GT(skin.m_iNumMeshes, 0u);
    for (uint32_t e = 0; e < skin.m_iNumMeshes; ++e) {
        const SkinMeshMeshEntry& entry = skin.m_pMeshes[e];
        ASSERT_NE(entry.pMeshContainerLowPoly, nullptr);
        EXPECT_EQ(entry.pMeshContainerLowPoly, skin.m_pNodes[entry.dwNodeIdx].pMeshContainerLowPoly);
        EXPECT_LT(Faces(entry.pMeshContainerLowPoly), Faces(entry.pMeshContainer)) << "the twin is coarser";
    }
    EXPECT_FALSE(Printed("LowPoly")) << "no warning";
    EXPECT_FALSE(Printed("ERROR"));

    // In low-poly mode the palettes follow the twin's bone combinations.
    skin.FindNode("Bip01_L_Forearm")->mLocal =
        math::MatrixRotationZ(0.8f) * skin.FindNode("Bip01_L_Forearm")->mLocal;
    skin.SetLowPoly(true);
    EXPECT_TRUE(skin.IsLowPoly());
    for (uint32_t e = 0; e < skin.m_iNumMeshes; ++e) {
        const SkinMeshMeshEntry& entry = skin.m_pMeshes[e];
        const D3DXMESHCONTAINER_DERIVED* c = entry.pMeshContainerLowPoly;
        ASSERT_GE(entry.pBoneMatrices.size(), c->NumAttributeGroups);
        for (uint32_t g = 0; g < c->NumAttributeGroups; ++g) {
            ASSERT_GE(entry.pBoneMatrices[g].size(), c->NumPaletteEntries);
            for (uint32_t s = 0; s < c->NumPaletteEntries; ++s) {
                const uint32_t bone = c->pBoneCombinationBuf[g].boneId[s];
                if (bone == mesh::kUnusedBone) continue;
                const glm::mat4 want =
                    G(skin.m_pNodes[c->tBonesIndexes[bone]].mWorld) * G(c->pBoneOffsetMatrices[bone]);
                const glm::mat4 got = G(entry.pBoneMatrices[g][s]);
                for (int k = 0; k < 4; ++k)
                    EXPECT_TRUE(Near(glm::vec3(got[k]), glm::vec3(want[k]), 1e-4f)) << g << " " << s;
            }
        }
    }
    skin.SetLowPoly(false);
    EXPECT_FALSE(skin.IsLowPoly());
}

// A twin made from the model's own text, changed by the case.
struct TwinCase {
    const char* name;
    std::function<void(std::string&)> change; // of the model's text; null: no twin at all
    std::vector<const char*> lines;           // printed at creation, in order (none: no twin's line)
    bool bound;                               // every entry has the twin's container
};

class TwinMismatch : public LowPolyTwin, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(TwinMismatch, IsReportedAndLeavesTheEntriesWithTheModel) {
    const TwinCase& k = GetParam();
    std::filesystem::remove(dir_ / "models" / "manekin" / "manekin_lowpoly.x");
    if (k.change) {
        std::string text = Read("models/manekin/manekin.x");
        k.change(text);
        Write("models/manekin/manekin_lowpoly.x", text);
    }
    ESkinMesh& skin = Start();
    ASSERT_TRUE(skin.IsLoaded());
    const std::string printed = Printed();
    size_t from = 0;
    for (const char* want : k.lines) {
        from = printed.find(want, from);
        EXPECT_NE(from, std::string::npos) << "missing or out of order: " << want << "\n" << printed;
        if (from == std::string::npos) break;
    }
    if (k.lines.empty()) {
        for (const char* quiet : {"ESkinMesh", "WARNING", "LOW POLY"})
            EXPECT_EQ(printed.find(quiet), std::string::npos) << printed;
    }
    for (uint32_t e = 0; e < skin.m_iNumMeshes; ++e)
        EXPECT_EQ(skin.m_pMeshes[e].pMeshContainerLowPoly != nullptr, k.bound);

    // Without a twin the switch stays off and nothing is recomputed.
    skin.UpdateNodeMatrices();
    SkinMeshNode& hand = *skin.FindNode("Bip01_R_Hand");
    hand.mWorld.m[3][0] = 12345.0f;
    skin.SetLowPoly(true);
    EXPECT_EQ(skin.IsLowPoly(), k.change != nullptr);
    if (!k.change) {
        EXPECT_EQ(hand.mWorld.m[3][0], 12345.0f);
    }
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The body's mesh once more, as a second mesh of the twin in a frame that
// has none.
void AddSecondMesh(std::string& text) {
    const size_t begin = text.find("  Mesh Body_mesh {");
    const size_t end = text.rfind("\n }\n}");
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos);
    std::string mesh = text.substr(begin, end - begin) + "\n";
    Replace(mesh, "Mesh Body_mesh {", "Mesh Second_mesh {");
    Replace(text, "Frame Bip01_L_Toe0Nub {\n", "Frame Bip01_L_Toe0Nub {\n" + mesh);
}

constexpr const char* kMismatch = "Niezgodnosc szkieletow pomiedzy wersja high i low poly !!!";
constexpr const char* kRepair = "Sprobuje to naprawic, ale skutek nieznany!";
constexpr const char* kCount = "ERROR in ESkinMesh::Create(): num_meshes_low_poly!=m_iNumMeshes, skinmesh: "
                               "models\\manekin\\manekin.x";

INSTANTIATE_TEST_SUITE_P(
    Twins, TwinMismatch,
    ::testing::Values(
        TwinCase{"AFrameBeforeTheMeshRenamed",
                 [](std::string& t) { Replace(t, "Frame Scene_Root {", "Frame Scene_Rot {"); },
                 {"WARNING #1 in ESkinMesh::FillNodesTableLowPoly():", kMismatch, kRepair, kCount},
                 false},
        TwinCase{"AnUnnamedFrameForANamedNode",
                 [](std::string& t) { Replace(t, "Frame Scene_Root {", "Frame {"); },
                 {"WARNING #2 in ESkinMesh::FillNodesTableLowPoly():", kMismatch, kRepair, kCount},
                 false},
        TwinCase{"ASecondMeshFrame", AddSecondMesh, {kCount}, false},
        TwinCase{"NamesThatDifferOnlyInCase",
                 [](std::string& t) { Replace(t, "Frame Scene_Root {", "Frame SCENE_ROOT {"); },
                 {},
                 true},
        TwinCase{"NoTwin", nullptr, {}, false}),
    [](const auto& i) { return std::string(i.param.name); });

} // namespace

} // namespace skin_mesh_sockets_test
