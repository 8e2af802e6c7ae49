// Hit zones of skinned models: the readers of collisions.txt and physics.txt
// (keywords, kinds, cut names, the element limit, the fallback from one file
// to the other), binding to an instance's nodes (missing nodes reported and
// inert), the bounds and radius the elements give the instance, and the
// segment test over spheres, capsules and triangles on a small model whose
// nodes stand at hand-picked places.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshCollisions.h"
#include "skinmesh/SkinMeshMgr.h"
#include "tests/TestDir.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/Restore.h"
#include "world/ObjectRecord.h"

namespace skin_mesh_collisions_test {

namespace fs = std::filesystem;

namespace {

// Each test prints this line before the step whose console output it checks. PrintedSinceMark
// searches only the lines after it, so messages left by earlier steps or earlier tests do not
// count.
constexpr const char* kMark = "--- hit zones test mark ---";

// Whether the console printed `text` since the mark (long lines wrap, so
// the lines are searched joined).
bool PrintedSinceMark(const std::string& text) {
    // Lines are joined with nothing between them, so a message the console wrapped is found whole.
    // As a side effect, text spanning two separate messages can also match.
    std::string joined;
    for (const std::string& line : support::LinesSince(kMark))
        joined += line;
    return joined.find(text) != std::string::npos;
}

// Builds one child frame of the .x text with no turn and the translation in the fourth row. For
// example, Frame("Ball", 0, 0, 48) ends its matrix with "0.000000,0.000000,48.000000,1;;", since
// std::to_string writes six decimals.
std::string Frame(const char* name, float x, float y, float z) {
    return std::string(" Frame ") + name + " { FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0," +
           std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ",1;; } }\n";
}

// Nodes at chosen places under a root at the origin, and one skinned
// triangle so that the model loads as a character.
std::string ZoneModel() {
    // Every node is a direct child of Root, which carries no transform of its own, so each node
    // stands at its own translation; kNodes below repeats these places for the GLM checks. The
    // mesh's three vertices and single face are weighted wholly to Near with an identity offset.
    return "xof 0303txt 0032\nFrame Root {\n" + Frame("Near", 0, 0, 8) + Frame("Ball", 0, 0, 48) +
           Frame("Cap0", 0, 0, 32) + Frame("Cap1", 0, 16, 32) + Frame("Tie", 0, 0, 96) +
           " Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
           "  XSkinMeshHeader { 1; 1; 1; }\n"
           "  SkinWeights { \"Near\"; 3; 0,1,2; 1.0,1.0,1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n }\n}\n";
}

// A data directory with the zone model in models\z\ and the model's text
// files as the test writes them.
class ZoneFolder : public ::testing::Test {
  protected:
    // The start directory is saved for TearDown, and ReleaseAll first drops models kept from an
    // earlier test. The start directory is then pointed at the fresh directory before Init, so the
    // relative paths "models\z\..." used by ReadFolder and Create name the files written here.
    void SetUp() override {
        savedStart_ = os::StartDirectory();
        g_SkinMeshMgr.ReleaseAll();
        dir_ = FreshTestDir("zt_hitzones_");
        fs::create_directories(dir_ / "models" / "z");
        std::ofstream(dir_ / "models" / "z" / "z.x", std::ios::binary) << ZoneModel();
        os::SetStartDirectory(dir_.string());
        g_SkinMeshMgr.Init();
        // The instance's m_hObject points at this record, and the binding and segment tests expect
        // the same address back in the collision state and in the hit.
        record_.dwType = OT_SKINMESH;
        std::snprintf(record_.szName, sizeof record_.szName, "%s", "zone_model");
    }
    void TearDown() override {
        // The instance goes first because it refers to the manager's shared model data through
        // m_pSkinMeshBase. The start directory is restored before the directory it pointed at is
        // removed.
        skin_.reset();
        g_SkinMeshMgr.ReleaseAll();
        os::SetStartDirectory(savedStart_);
        fs::remove_all(dir_);
    }
    void Write(const char* name, const std::string& text) const {
        // Binary mode keeps each "\n" as written, and writing the same name again replaces the
        // file.
        std::ofstream(dir_ / "models" / "z" / name, std::ios::binary) << text;
    }
    // The set as the base reads it from the folder.
    std::unique_ptr<ESkinMeshBase> ReadFolder() const {
        // The base is built alone, outside the manager, so only LoadCollisionElements runs. The
        // folder and file name are set before it, and that file name is what the set records as
        // szSkinMeshName.
        auto base = std::make_unique<ESkinMeshBase>();
        std::snprintf(base->m_szFolder, sizeof base->m_szFolder, "%s", "models\\z");
        std::snprintf(base->m_szFileName, sizeof base->m_szFileName, "%s", "z.x");
        base->LoadCollisionElements();
        return base;
    }
    // The instance of the model with the folder's elements bound.
    ESkinMesh& Create() {
        // The mark goes before Create because binding to the nodes happens inside Create, and its
        // missing-node lines must fall after the mark.
        g_Console.Print(kMark);
        skin_ = std::make_unique<ESkinMesh>();
        // Set before Create, since the binding copies it into m_CollisionState.hObject.
        skin_->m_hObject = &record_;
        EXPECT_TRUE(skin_->Create("models\\z\\z.x"));
        return *skin_;
    }

    fs::path dir_;
    std::string savedStart_;
    ObjectRecord record_;
    std::unique_ptr<ESkinMesh> skin_;
};

// ---- reading ---------------------------------------------------------------------

const CollisionElement& Element(const ESkinMeshBase& base, uint32_t i) {
    // There is no bounds check here; every caller asserts iNumCollisionElements before reading an
    // index.
    return base.m_CollisionSet.Elements[i];
}

TEST_F(ZoneFolder, KeywordsSetOnlyTheElementOpenedLastAndOfTheirKind) {
    // Each line tries one rule. Lines before the first element, keywords of another kind
    // (thickness on a sphere, radius on a capsule, node_name on a mesh) and words after a value
    // leave the checked fields alone. Keyword case and leading blanks or tabs do not matter.
    Write("collisions.txt",
          "radius 5\n" // before any element
          "hit_zone_name nowhere\n"
          "  SPHERE\tglowa\n" // leading blanks, a tab, any case
          "Node_Name Bip01_Head\n"
          "radius 0.12\n"
          "thickness 9\n"       // a capsule's
          "tie_node_name Tie\n" // a mesh's
          "start_node_name Cap0\n"
          "hit_zone_name head\n"
          "cylinder udo\n"
          "radius 5\n" // a sphere's, after a capsule
          "node_name Ball\n"
          "start_node_name Bip01_L_Thigh\n"
          "finish_node_name Bip01_L_Calf extra words\n"
          "thickness 0.09\n"
          "translation 1 2 3\n"
          "hit_zone_name leg\n"
          "mesh tin\n"
          "node_name Ball\n"
          "radius 4\n"
          "tie_node_name Tie\n"
          "prefab_filename prefabs\\none.x\n"
          "translation 1 -2 3.5\n"
          "rotation 0 90 0\n"
          "hit_zone_name menazka\n"
          "spheres are not a keyword\n"
          "radiusx 7\n");
    // The mark goes before reading so that the prefab error lines printed while the mesh element
    // loads are found.
    g_Console.Print(kMark);
    const auto base = ReadFolder();
    // Three elements, not four, because neither of the last two lines opens an element.
    ASSERT_EQ(base->m_CollisionSet.iNumCollisionElements, 3u);

    const CollisionElement& a = Element(*base, 0);
    ASSERT_EQ(a.dwKind, CollisionElement::KIND_SPHERE);
    EXPECT_STREQ(a.pSphere->szName, "glowa");
    EXPECT_STREQ(a.pSphere->szNodeName, "Bip01_Head");
    EXPECT_DOUBLE_EQ(a.pSphere->dRadius, 0.12);
    // The zone given before the sphere opened, "nowhere", was dropped; the sphere takes the
    // hit_zone_name that follows its own keywords.
    EXPECT_STREQ(a.pSphere->szHitZoneName, "head");

    const CollisionElement& b = Element(*base, 1);
    ASSERT_EQ(b.dwKind, CollisionElement::KIND_CYLINDER);
    EXPECT_STREQ(b.pCylinder->szName, "udo");
    EXPECT_STREQ(b.pCylinder->szStartNodeName, "Bip01_L_Thigh");
    // Only the first word of the value is kept, so "extra words" is dropped.
    EXPECT_STREQ(b.pCylinder->szFinishNodeName, "Bip01_L_Calf");
    EXPECT_DOUBLE_EQ(b.pCylinder->dThickness, 0.09);
    EXPECT_STREQ(b.pCylinder->szHitZoneName, "leg");

    const CollisionElement& c = Element(*base, 2);
    ASSERT_EQ(c.dwKind, CollisionElement::KIND_MESH);
    const CollisionMesh& m = *c.pMesh;
    EXPECT_STREQ(m.szName, "tin");
    EXPECT_STREQ(m.szTieNodeName, "Tie");
    EXPECT_STREQ(m.szPrefabFileName, "prefabs\\none.x");
    EXPECT_EQ(m.vTranslation, math::Vec3(1, -2, 3.5f));
    EXPECT_EQ(m.vRotation, math::Vec3(0, 90, 0));
    // A quarter turn about y: x goes to -z, z to x (row vectors).
    const math::Vec3 x = math::Vec3TransformCoord({1, 0, 0}, m.mMatrix);
    const math::Vec3 z = math::Vec3TransformCoord({0, 0, 1}, m.mMatrix);
    EXPECT_NEAR(x.z, -1.0f, 1e-6f);
    EXPECT_NEAR(z.x, 1.0f, 1e-6f);
    EXPECT_STREQ(m.szHitZoneName, "menazka");
    // Its prefab does not load: the lines, and no vertices.
    EXPECT_EQ(m.dwNumVertices, 0u);
    EXPECT_EQ(m.pVertices, nullptr);
    EXPECT_TRUE(PrintedSinceMark("ERROR in SkinMeshCollisions: SkinMesh=z.x"));
    EXPECT_TRUE(PrintedSinceMark("Collision Element Prefab Not Found: prefabs\\none.x"));
}

TEST_F(ZoneFolder, NamesAreCutToTheirFields) {
    // Every value is longer than its field. The name of 80 and the zone of 70 are cut to 63
    // characters, and the node names of 150 to 127.
    const std::string name(80, 'n'), node(150, 'd'), zone(70, 'z');
    Write("collisions.txt", "cylinder " + name + "\nstart_node_name " + node + "\nfinish_node_name " + node +
                                "\nhit_zone_name " + zone + "\nsphere s\nnode_name " + node + "\n");
    const auto base = ReadFolder();
    ASSERT_EQ(base->m_CollisionSet.iNumCollisionElements, 2u);
    const CollisionCylinder& c = *Element(*base, 0).pCylinder;
    EXPECT_EQ(std::string(c.szName), name.substr(0, 63));
    EXPECT_EQ(std::string(c.szStartNodeName), node.substr(0, 127));
    EXPECT_EQ(std::string(c.szFinishNodeName), node.substr(0, 127));
    EXPECT_EQ(std::string(c.szHitZoneName), zone.substr(0, 63));
    EXPECT_EQ(std::string(Element(*base, 1).pSphere->szNodeName), node.substr(0, 127));
}

TEST_F(ZoneFolder, TheHundredAndFirstElementEndsTheReading) {
    std::string text;
    // Even i open cylinders and odd i open spheres. Elements 0 to 99 fill the set with s99 last,
    // and the 101st pair, cylinder c100, hits the limit.
    for (int i = 0; i < 101; ++i)
        text += (i % 2 ? "sphere s" : "cylinder c") + std::to_string(i) + "\nhit_zone_name z\n";
    // If reading went on past the limit, this radius would land on the last open element. The zero
    // radius of s99 shows that reading stopped at c100.
    text += "radius 3\n";
    Write("collisions.txt", text);
    g_Console.Print(kMark);
    const auto base = ReadFolder();
    ASSERT_EQ(base->m_CollisionSet.iNumCollisionElements, 100u);
    EXPECT_STREQ(Element(*base, 99).pSphere->szName, "s99");
    EXPECT_DOUBLE_EQ(Element(*base, 99).pSphere->dRadius, 0.0) << "nothing read past the limit";
    EXPECT_TRUE(PrintedSinceMark(
        "ERROR in ESkinMeshCollision: iNumCollisionElements>=MAX_SKINMESH_COLLISIONS_ELEMENTS"));
    EXPECT_TRUE(PrintedSinceMark("filename: models\\z\\collisions.txt"));
}

TEST_F(ZoneFolder, PhysicsLinesWithACountAboveZeroMakeSpheres) {
    // Each line gives node, count, radius and zone. The lines with count 0 or -2 and the blank
    // line make no element, and a tab works as a separator. Two spheres come out, each named
    // "sphere_" plus its node.
    Write("physics.txt", "Bip01_Head 1 0.15 head\n"
                         "Bip01_Head 0 0.15 head\n"
                         "Bip01_Neck -2 0.1 szyja\n"
                         "\n"
                         "Bip01_Pelvis\t3 7.5 tulow\n");
    const auto base = ReadFolder();
    ASSERT_EQ(base->m_CollisionSet.iNumCollisionElements, 2u);
    const CollisionSphere& head = *Element(*base, 0).pSphere;
    EXPECT_STREQ(head.szName, "sphere_Bip01_Head");
    EXPECT_STREQ(head.szNodeName, "Bip01_Head");
    EXPECT_DOUBLE_EQ(head.dRadius, 0.15);
    EXPECT_STREQ(head.szHitZoneName, "head");
    EXPECT_STREQ(Element(*base, 1).pSphere->szName, "sphere_Bip01_Pelvis");
    EXPECT_DOUBLE_EQ(Element(*base, 1).pSphere->dRadius, 7.5);
}

TEST_F(ZoneFolder, PhysicsStopsAtAHundredElementsWithTheLimitsLines) {
    std::string text;
    // There are 120 lines, each with count 1. The first 100 become spheres, and the limit error
    // names physics.txt as the file.
    for (int i = 0; i < 120; ++i)
        text += "N" + std::to_string(i) + " 1 2 z\n";
    Write("physics.txt", text);
    g_Console.Print(kMark);
    const auto base = ReadFolder();
    EXPECT_EQ(base->m_CollisionSet.iNumCollisionElements, 100u);
    EXPECT_TRUE(PrintedSinceMark("filename: models\\z\\physics.txt"));
}

// Which file the base reads: collisions.txt whenever it opens, physics.txt
// only when it does not.
struct FallbackCase {
    // The case name, also used as the instance name by the last argument of
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // Changes the folder after physics.txt is written; it receives the fixture and the models\z
    // path.
    std::function<void(const ZoneFolder&, const fs::path&)> prepare;
    uint32_t elements;
    const char* first; // the first element's name, when there is one
};

class ZoneFiles : public ZoneFolder, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(ZoneFiles, PhysicsIsReadOnlyWhenCollisionsDoesNotOpen) {
    const FallbackCase& k = GetParam();
    // Every case starts from this two-line physics.txt. Two elements therefore mean physics.txt
    // was read, and any other count came from collisions.txt or from no file at all.
    Write("physics.txt", "Bip01_Head 1 0.15 head\nBip01_Neck 1 0.1 szyja\n");
    k.prepare(*this, dir_ / "models" / "z");
    const auto base = ReadFolder();
    EXPECT_EQ(base->m_CollisionSet.iNumCollisionElements, k.elements);
    if (k.first) {
        EXPECT_STREQ(Element(*base, 0).pSphere->szName, k.first);
    }
    // The skin mesh name comes from the base's file name in every case, even when neither file is
    // read.
    EXPECT_STREQ(base->m_CollisionSet.szSkinMeshName, "z.x");
}

// With collisions.txt holding one sphere, that file wins and physics.txt is not read. Without it,
// physics.txt gives two elements. An empty collisions.txt still opens, so physics.txt is skipped
// and the set stays empty. A directory named collisions.txt does not open as a file, so
// physics.txt is read. With neither file, the set is empty.
INSTANTIATE_TEST_SUITE_P(
    Folders, ZoneFiles,
    ::testing::Values(
        FallbackCase{"BothFiles",
                     [](const ZoneFolder&, const fs::path& d) {
                         std::ofstream(d / "collisions.txt") << "sphere own\nnode_name Ball\n";
                     },
                     1, "own"},
        FallbackCase{"OnlyPhysics", [](const ZoneFolder&, const fs::path&) {}, 2, "sphere_Bip01_Head"},
        FallbackCase{"EmptyCollisions",
                     [](const ZoneFolder&, const fs::path& d) { std::ofstream(d / "collisions.txt") << ""; },
                     0, nullptr},
        FallbackCase{
            "CollisionsIsAFolder",
            [](const ZoneFolder&, const fs::path& d) { fs::create_directories(d / "collisions.txt"); }, 2,
            "sphere_Bip01_Head"},
        FallbackCase{"NeitherFile",
                     [](const ZoneFolder&, const fs::path& d) { fs::remove(d / "physics.txt"); }, 0,
                     nullptr}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(ZoneFolder, TheBaseFreesItsSetWhenDestroyed) {
    Write("collisions.txt", "sphere a\nnode_name Ball\ncylinder b\nmesh c\n");
    auto base = ReadFolder();
    // Three elements, one of each kind, even though the cylinder and the mesh have no lines of
    // their own.
    ASSERT_EQ(base->m_CollisionSet.iNumCollisionElements, 3u);
    // ReleaseSet sets the count to zero and returns every slot of Elements, used or not, to
    // KIND_NONE with all three pointers empty.
    g_SkinMeshCollision.ReleaseSet(&base->m_CollisionSet);
    EXPECT_EQ(base->m_CollisionSet.iNumCollisionElements, 0u);
    for (const CollisionElement& e : base->m_CollisionSet.Elements) {
        EXPECT_EQ(e.dwKind, CollisionElement::KIND_NONE);
        EXPECT_FALSE(e.pSphere || e.pCylinder || e.pMesh);
    }
}

// ---- binding and bounds ----------------------------------------------------------------

TEST_F(ZoneFolder, NodesMissingFromTheModelAreReportedAndLeaveTheirElementsInert) {
    // The names Nowhere, Gone and Away are nodes the model lacks, while cap0 and BALL differ from
    // Cap0 and Ball only in case.
    Write("collisions.txt", "sphere lost\nnode_name Nowhere\nradius 16\nhit_zone_name z\n"
                            "cylinder half\nstart_node_name cap0\nfinish_node_name Gone\nthickness 4\n"
                            "mesh loose\ntie_node_name Away\n"
                            "sphere found\nnode_name BALL\nradius 2\n");
    ESkinMesh& skin = Create();
    EXPECT_TRUE(PrintedSinceMark("ERROR in SkinMeshCollisions: Node not found!"));
    EXPECT_TRUE(PrintedSinceMark("skin mesh: models\\z\\z.x"));
    for (const char* node : {"bad node name: Nowhere", "bad node name: Gone", "bad node name: Away"})
        EXPECT_TRUE(PrintedSinceMark(node)) << node;
    EXPECT_FALSE(PrintedSinceMark("bad node name: cap0")) << "node names ignore case";
    EXPECT_FALSE(PrintedSinceMark("bad node name: BALL"));
    const SkinMeshCollisionState& state = skin.m_CollisionState;
    // Missing nodes do not drop elements. Both spheres, the capsule and the mesh keep their slots
    // in the state, with a null node pointer wherever the name was not found.
    ASSERT_EQ(state.dwNumSpheres, 2u);
    ASSERT_EQ(state.dwNumCylinders, 1u);
    ASSERT_EQ(state.dwNumMeshes, 1u);
    EXPECT_EQ(state.pSpheres[0].pNode, nullptr);
    EXPECT_EQ(state.pSpheres[1].pNode, skin.FindNode("Ball"));
    EXPECT_EQ(state.pCylinders[0].pStartNode, skin.FindNode("Cap0"));
    EXPECT_EQ(state.pCylinders[0].pFinishNode, nullptr);
    EXPECT_EQ(state.hObject, &record_);
    // The bounds hold the found sphere and the capsule's end with its node.
    math::Vec3 lo, hi;
    // Worked: Ball at z 48 with radius 2 gives x and y -2..2 and z 46..50. Cap0 at z 32 with
    // thickness 4 gives -4..4 and z 28..36. The lost sphere, the capsule's missing end and the
    // vertex-less mesh add nothing, so the box is (-4,-4,28) to (4,4,50).
    skin.GetWorldBox(&lo, &hi);
    EXPECT_EQ(lo, math::Vec3(-4, -4, 28));
    EXPECT_EQ(hi, math::Vec3(4, 4, 50));
}

// The nodes' places in the model, as GLM walks the frames (all under the root).
const std::vector<std::pair<const char*, glm::vec3>> kNodes = {{"Near", {0, 0, 8}},
                                                               {"Ball", {0, 0, 48}},
                                                               {"Cap0", {0, 0, 32}},
                                                               {"Cap1", {0, 16, 32}},
                                                               {"Tie", {0, 0, 96}}};

// One element of each kind: a sphere of radius 16 on Ball, a capsule of thickness 4 from Cap0 to
// Cap1, and a mesh on Tie moved by (2, 0, 8) and turned a quarter about y.
constexpr const char* kAllKinds = "sphere ball\nnode_name Ball\nradius 16\nhit_zone_name ball\n"
                                  "cylinder cap\nstart_node_name Cap0\nfinish_node_name Cap1\nthickness 4\n"
                                  "hit_zone_name cap\n"
                                  "mesh tin\ntie_node_name Tie\ntranslation 2 0 8\nrotation 0 90 0\n"
                                  "hit_zone_name tin\n";

// One triangle for every mesh element of the instance's set, bound anew.
void GiveTheMeshesATriangle(ESkinMesh& skin, const std::vector<math::Vec3>& triangle) {
    // The vertices go into the base's shared set, not the instance's state. The state was bound at
    // Create while the prefab-less meshes had no vertices, so Bind runs again to take them up, and
    // the node update follows so the bounds include the triangle.
    SkinMeshCollisionSet& set = skin.m_pSkinMeshBase->m_CollisionSet;
    for (uint32_t i = 0; i < set.iNumCollisionElements; ++i) {
        CollisionMesh* m = set.Elements[i].pMesh.get();
        // Only mesh elements carry pMesh, so spheres and capsules are skipped.
        if (!m) continue;
        m->dwNumVertices = uint32_t(triangle.size());
        m->pVertices = std::make_unique<math::Vec3[]>(triangle.size());
        std::copy(triangle.begin(), triangle.end(), m->pVertices.get());
    }
    g_SkinMeshCollision.Bind(skin.m_hObject, &skin, &skin.m_CollisionState, &set);
    skin.UpdateNodeMatrices();
}

TEST_F(ZoneFolder, BoundsHoldEveryBoundElementAndFollowTheNodes) {
    Write("collisions.txt", kAllKinds);
    ESkinMesh& skin = Create();
    // At the origin the expected box is (-16,-16,28) to (16,20,104). The ball gives x and y of ±16
    // and z 32..64, Cap1 at y 16 reaches y 20, and Cap0 takes z down to 28. The triangle's corners
    // land at (2,0,104), (2,0,88) and (2,16,104).
    const std::vector<math::Vec3> triangle = {{0, 0, 0}, {16, 0, 0}, {0, 16, 0}};
    GiveTheMeshesATriangle(skin, triangle);
    const struct {
        const char* name;
        math::Vec3 position;
        float yaw;
    } places[] = {
        {"at the origin", {0, 0, 0}, 0.0f}, {"moved", {100, -3, 40}, 0.0f}, {"turned", {10, 0, 0}, 0.7f}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        orientation o;
        // Only yaw is set. The "turned" place checks that this yaw about y agrees with glm::rotate
        // by the same angle about (0, 1, 0).
        o.SetYawPitchRoll(place.yaw, 0, 0);
        skin.SetOrientation(o);
        skin.SetPosition(place.position);
        skin.UpdateNodeMatrices();
        // GLM: the instance's world, each node's place, the boxes around them.
        const glm::mat4 world =
            glm::translate(glm::mat4(1.0f), glm::vec3(place.position.x, place.position.y, place.position.z)) *
            glm::rotate(glm::mat4(1.0f), place.yaw, glm::vec3(0, 1, 0));
        // Unknown names fall back to the origin; every name used here is in kNodes.
        auto at = [&](const char* node) {
            for (const auto& [name, p] : kNodes)
                if (std::string(name) == node) return glm::vec3(world * glm::vec4(p, 1.0f));
            return glm::vec3(0.0f);
        };
        glm::vec3 lo = at("Ball") - 16.0f, hi = at("Ball") + 16.0f;
        for (const char* end : {"Cap0", "Cap1"}) {
            lo = glm::min(lo, at(end) - 4.0f);
            hi = glm::max(hi, at(end) + 4.0f);
        }
        // The triangle: turned a quarter about y, moved by (2, 0, 8), then the node's world.
        const glm::mat4 element = glm::translate(glm::mat4(1.0f), glm::vec3(2, 0, 8)) *
                                  glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0, 1, 0));
        const glm::mat4 tie = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 96));
        for (const math::Vec3& v : triangle) {
            const glm::vec3 p = glm::vec3(world * tie * element * glm::vec4(v.x, v.y, v.z, 1.0f));
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        math::Vec3 bmin, bmax;
        skin.GetWorldBox(&bmin, &bmax);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR((&bmin.x)[a], lo[a], 1e-3f) << "axis " << a;
            EXPECT_NEAR((&bmax.x)[a], hi[a], 1e-3f) << "axis " << a;
        }
        math::Vec3 same[2];
        // GetBoundingBox must return exactly the corners GetWorldBox gives.
        skin.GetBoundingBox(&same[0], &same[1]);
        EXPECT_EQ(same[0], bmin);
        EXPECT_EQ(same[1], bmax);
        // The radius reaches the farther corner, not the nearer.
        const glm::vec3 pos(place.position.x, place.position.y, place.position.z);
        // At the origin the far corner (16,20,104) is about 107.1 away and the near corner
        // (-16,-16,28) exactly 36, so a radius measured to the near corner would fail. The
        // EXPECT_GT confirms each place tells the two apart.
        const float far = std::max(glm::length(lo - pos), glm::length(hi - pos));
        EXPECT_NEAR(skin.GetRadius(), far, 1e-3f);
        EXPECT_GT(far, std::min(glm::length(lo - pos), glm::length(hi - pos)));
        math::Vec3 centre;
        float radius = 0;
        // The segment sphere is centred on the instance's position, not on the box centre, and has
        // the same radius as GetRadius.
        skin.GetSegmentSphere(&centre, &radius);
        EXPECT_EQ(centre, place.position);
        EXPECT_EQ(radius, skin.GetRadius());
    }
}

TEST_F(ZoneFolder, ASetterMovesTheWorldMatrixAndTheNodesWaitForTheirUpdate) {
    Write("collisions.txt", kAllKinds);
    ESkinMesh& skin = Create();
    // The nodes are first brought up to date at the origin, so the box read next is the reference.
    skin.UpdateNodeMatrices();
    math::Vec3 lo, hi;
    skin.GetWorldBox(&lo, &hi);
    // SetPosition moves only the world matrix. The box still comes from the node matrices of the
    // last update, so it stays where it was.
    skin.SetPosition({500, 0, 0});
    math::Vec3 lo2, hi2;
    skin.GetWorldBox(&lo2, &hi2);
    EXPECT_EQ(lo2, lo);
    EXPECT_EQ(hi2, hi);
    // The radius is measured from the new position to the old bounds.
    EXPECT_FLOAT_EQ(skin.GetRadius(),
                    std::max(math::Vec3Distance({500, 0, 0}, lo), math::Vec3Distance({500, 0, 0}, hi)));
    // After the update, the box moves by exactly 500 along x, since there is no turn.
    skin.UpdateNodeMatrices();
    skin.GetWorldBox(&lo2, &hi2);
    EXPECT_EQ(lo2, lo + math::Vec3(500, 0, 0));
    EXPECT_EQ(hi2, hi + math::Vec3(500, 0, 0));
}

// Placing at once leaves what the two setters leave: the world matrix of
// the new place and turn, the old nodes' bounds and the radius from the new
// place.
TEST_F(ZoneFolder, PositionAndOrientationAtOnceLeaveWhatTheTwoSettersLeave) {
    Write("collisions.txt", kAllKinds);
    ESkinMesh& skin = Create();
    const math::Vec3 start{-30, 2, 7};
    skin.SetPosition(start);
    // The nodes are updated only here, at start, so every box read below is the one from start.
    skin.UpdateNodeMatrices();
    orientation o;
    o.SetYawPitchRoll(0.9f, -0.2f, 0.1f);
    const math::Vec3 place{250, -12, 64};
    // The reference values come from the two setters called one after the other.
    skin.SetPosition(place);
    skin.SetOrientation(o);
    const math::Matrix world = skin.GetWorldMatrix();
    math::Vec3 lo, hi;
    skin.GetWorldBox(&lo, &hi);
    const float radius = skin.GetRadius();

    // Back at start with no turn, the radius differs. The ASSERT_NE makes the final radius check
    // pass only if SetPositionAndOrientation measures the radius again.
    skin.SetPosition(start);
    skin.SetOrientation(orientation{});
    ASSERT_NE(skin.GetRadius(), radius);
    skin.SetPositionAndOrientation(place, o);
    // Exact comparison: the combined call must build the same world matrix as the two setters did.
    EXPECT_TRUE(skin.GetWorldMatrix() == world);
    EXPECT_EQ(skin.GetPosition(), place);
    EXPECT_EQ(skin.GetOrientation().quaternion, o.quaternion);
    math::Vec3 lo2, hi2;
    skin.GetWorldBox(&lo2, &hi2);
    EXPECT_EQ(lo2, lo);
    EXPECT_EQ(hi2, hi);
    EXPECT_EQ(skin.GetRadius(), radius);
}

TEST_F(ZoneFolder, AModelWithoutElementsIsAPointAtItsPosition) {
    // No collisions.txt is written and there is no physics.txt either, so both the set and the
    // state are empty.
    ESkinMesh& skin = Create();
    EXPECT_EQ(skin.m_CollisionState.dwNumSpheres + skin.m_CollisionState.dwNumCylinders +
                  skin.m_CollisionState.dwNumMeshes,
              0u);
    for (const math::Vec3& p : {math::Vec3(0, 0, 0), math::Vec3(7, -8, 9)}) {
        skin.SetPosition(p);
        skin.UpdateNodeMatrices();
        math::Vec3 lo, hi;
        // With no elements, the box collapses onto the position after the update and the radius is
        // zero.
        skin.GetWorldBox(&lo, &hi);
        EXPECT_EQ(lo, p);
        EXPECT_EQ(hi, p);
        EXPECT_EQ(skin.GetRadius(), 0.0f);
    }
}

TEST_F(ZoneFolder, ReleaseFreesTheState) {
    Write("collisions.txt", kAllKinds);
    ESkinMesh& skin = Create();
    ASSERT_EQ(skin.m_CollisionState.dwNumSpheres, 1u);
    // Release empties the state: the counts drop to zero, the arrays are freed and the object
    // pointer is cleared.
    skin.Release();
    const SkinMeshCollisionState& s = skin.m_CollisionState;
    EXPECT_EQ(s.dwNumSpheres + s.dwNumCylinders + s.dwNumMeshes, 0u);
    EXPECT_FALSE(s.pSpheres || s.pCylinders || s.pMeshes);
    EXPECT_EQ(s.hObject, nullptr);
}

// ---- the segment test ------------------------------------------------------------------

struct SegmentCase {
    const char* name;
    const char* collisions;
    math::Vec3 from, to;
    // When zone is null no hit is expected, and node and point are not read.
    const char* zone; // null: no hit
    const char* node;
    math::Vec3 point;
};

class ZoneSegments : public ZoneFolder, public ::testing::WithParamInterface<SegmentCase> {};

TEST_P(ZoneSegments, ReportTheNearestElement) {
    const SegmentCase& k = GetParam();
    Write("collisions.txt", k.collisions);
    ESkinMesh& skin = Create();
    // A triangle of the mesh elements: legs of 16 along x and y.
    GiveTheMeshesATriangle(skin, {{0, 0, 0}, {16, 0, 0}, {0, 16, 0}});
    // Between builds the segment from `from` to `to`; its fLength is used below for the expected
    // direction.
    const SegmentTestSegment s = SegmentTestSegment::Between(k.from, k.to);
    SegmentHit hit;
    // The state is tested directly rather than through the instance, and the result lands in
    // hit.Skinned.
    g_SkinMeshCollision.TestSegmentAgainst(skin.m_CollisionState, s, &hit);
    const SegmentSkinnedResult& r = hit.Skinned;
    if (!k.zone) {
        EXPECT_FALSE(r.bHit) << r.szHitZoneName;
        return;
    }
    ASSERT_TRUE(r.bHit);
    EXPECT_STREQ(r.szHitZoneName, k.zone);
    EXPECT_STREQ(r.szNodeName, k.node);
    EXPECT_EQ(r.hObject, &record_);
    EXPECT_NEAR(math::Vec3Distance(r.vPoint, k.point), 0.0f, 1e-3f);
    // fDistance runs from the segment's start to the reported point. For example, the near sphere
    // hit at z 4 from z -128 gives 132.
    EXPECT_NEAR(r.fDistance, math::Vec3Distance(k.point, k.from), 1e-3f);
    // Not a surface normal: from the end back toward the start.
    const math::Vec3 back = s.fLength > 0 ? (k.from - k.to) / s.fLength : math::Vec3(0, 0, 0);
    EXPECT_NEAR(math::Vec3Distance(r.vNormal, back), 0.0f, 1e-6f);
}

constexpr const char* kCapsule =
    "cylinder cap\nstart_node_name Cap0\nfinish_node_name Cap1\nthickness 4\nhit_zone_name cap\n";

// Distances: the near sphere at 132 beats the capsule at 160. From above, the capsule at 96 beats
// the sphere's surface at 116. The ball and the capsule tie at 160, and the one tested first
// stays. A zero segment on the axis hits at its own point with distance 0. The moved triangle
// spans (2,0,104), (18,0,104) and (2,16,104), so x 4, y 4 falls inside it. The ball is entered at
// 48 + sqrt(256 - 16) = 63.4919334, because the path runs 4 off its centre. The last path crosses
// the origin, where the node-less elements would stand.
INSTANTIATE_TEST_SUITE_P(
    Elements, ZoneSegments,
    ::testing::Values(
        // Along the z axis: the near sphere's surface at z = 4, the capsule's
        // axis at z = 32.
        SegmentCase{
            "ASphereBeforeAFartherCapsule",
            "cylinder cap\nstart_node_name Cap0\nfinish_node_name Cap1\nthickness 4\nhit_zone_name cap\n"
            "sphere near\nnode_name Near\nradius 4\nhit_zone_name near\n",
            {0, 0, -128},
            {0, 0, 128},
            "near",
            "Near",
            {0, 0, 4}},
        // The other way along z the capsule's axis (z = 32) comes before the
        // sphere's far surface (z = 12): the element tested later is nearer
        // and its names are the ones kept.
        SegmentCase{
            "ACapsuleNearerThanTheSphereTestedBeforeIt",
            "cylinder cap\nstart_node_name Cap0\nfinish_node_name Cap1\nthickness 4\nhit_zone_name cap\n"
            "sphere near\nnode_name Near\nradius 4\nhit_zone_name near\n",
            {0, 0, 128},
            {0, 0, -128},
            "cap",
            "Cap0",
            {0, 0, 32}},
        // The ball's surface at z = 32 too: the sphere, tested first, stays.
        SegmentCase{
            "AtEqualDistanceTheSphereStays",
            "cylinder cap\nstart_node_name Cap0\nfinish_node_name Cap1\nthickness 4\nhit_zone_name cap\n"
            "sphere ball\nnode_name Ball\nradius 16\nhit_zone_name ball\n",
            {0, 0, -128},
            {0, 0, 128},
            "ball",
            "Ball",
            {0, 0, 32}},
        SegmentCase{"ACapsuleGivesTheClosestPointOnTheSegment",
                    kCapsule,
                    {-64, 8, 35.5f},
                    {64, 8, 35.5f},
                    "cap",
                    "Cap0",
                    {0, 8, 35.5f}},
        SegmentCase{
            "ACapsulePassedAtItsThicknessIsNoHit", kCapsule, {-64, 8, 36}, {64, 8, 36}, nullptr, "", {}},
        SegmentCase{"AZeroSegmentOnTheAxis", kCapsule, {0, 8, 32}, {0, 8, 32}, "cap", "Cap0", {0, 8, 32}},
        SegmentCase{"ASegmentEndingBeforeTheSphere",
                    "sphere ball\nnode_name Ball\nradius 16\n",
                    {0, 0, -128},
                    {0, 0, 31},
                    nullptr,
                    "",
                    {}},
        // The triangle at the tie node (z = 96), moved by (2, 0, 8).
        SegmentCase{"AMeshTriangleGivesItsPoint",
                    "mesh tin\ntie_node_name Tie\ntranslation 2 0 8\nhit_zone_name tin\n",
                    {4, 4, -128},
                    {4, 4, 128},
                    "tin",
                    "Tie",
                    {4, 4, 104}},
        // Through the triangle's corner: its box and the segment's touch.
        SegmentCase{"BoxesTouchingOnAnEdgeStillCount",
                    "mesh tin\ntie_node_name Tie\nhit_zone_name tin\n",
                    {16, 0, 128},
                    {16, 0, -128},
                    "tin",
                    "Tie",
                    {16, 0, 96}},
        // The tin turned edge-on beside the path (x = 2); the ball's surface
        // before the capsule's axis.
        SegmentCase{"TheNearestOfEveryKind",
                    kAllKinds,
                    {0, 4, 200},
                    {0, 4, -200},
                    "ball",
                    "Ball",
                    {0, 4, 63.4919334f}},
        // Each element that lacks a node would otherwise stand at the origin.
        SegmentCase{"ElementsWithoutTheirNodesAreNeverHit",
                    "sphere lost\nnode_name Nowhere\nradius 16\nhit_zone_name lost\n"
                    "cylinder half\nstart_node_name Nowhere\nfinish_node_name Cap0\nthickness 8\n"
                    "mesh loose\ntie_node_name Nowhere\nhit_zone_name loose\n",
                    {1, 1, -128},
                    {1, 1, 10},
                    nullptr,
                    "",
                    {}}),
    [](const auto& i) { return std::string(i.param.name); });

} // namespace

} // namespace skin_mesh_collisions_test
