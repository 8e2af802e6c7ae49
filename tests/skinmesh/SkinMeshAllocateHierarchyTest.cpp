// The skinning set-up of a loading model: the hierarchy allocator (frames,
// containers, materials, the own-frame skin, every failure path with its
// line and no tracked block left), the conversion chain (palettes of 64,
// four weights summing to one, positions skinned by the effects' rule
// against GLM from the file's weights), frame numbering and bone binding.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "platform/mesh/Mesh.h"
#include "platform/mesh/MeshData.h"
#include "platform/mesh/MeshOps.h"
#include "platform/mesh/SkinInfo.h"
#include "skinmesh/SkinMeshAllocateHierarchy.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshMgr.h"
#include "tests/GridText.h"
#include "tests/SkinOracle.h"
#include "tests/skinmesh/SkinModel.h"

namespace skin_mesh_allocate_hierarchy_test {

namespace {

using mesh::HResult;
using Alloc = ESkinMeshAllocateHierarchy;

const char* const kLabels[] = {Alloc::kName,        Alloc::kFrame,       Alloc::kContainer,
                               Alloc::kMaterials,   Alloc::kAdjacency,   Alloc::kTextureNames,
                               Alloc::kBoneOffsets, Alloc::kBoneIndexes, Alloc::kCleanAdjacency};

// Tracks allocations and collects the console lines printed during a test.
class SkinSetUp : public ::testing::Test {
  protected:
    // The saved flag lets TearDown restore tracking as it was. Clearing the counts means each test
    // sees only its own blocks. The mark lets Lines drop every console line printed before this
    // test.
    void SetUp() override {
        savedTracking_ = g_bTrackAllocations;
        g_bTrackAllocations = true;
        g_Debug.ClearAllocations();
        g_Console.Print(kMark);
    }
    void TearDown() override {
        // A refusal hook or a pointer to this fixture's base_ and owner_ left set would reach into
        // the next test after these members are gone.
        Alloc::s_RefuseAllocation = nullptr;
        g_SkinMeshMgr.m_pLoadingBase = nullptr;
        g_SkinMeshMgr.m_pLoadingOwner = nullptr;
        g_bTrackAllocations = savedTracking_;
    }

    // Console lines printed since the test began.
    static std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        char line[EConsole::LINE_LEN + 1] = {};
        for (int i = 0; i < EConsole::NUM_LINES; ++i) {
            g_Console.CopyLine(i, line);
            if (std::strcmp(line, kMark) == 0) {
                lines.clear();
                continue;
            }
            lines.push_back(line);
        }
        return lines;
    }
    // Whole-line equality, not a substring search, so an expected line must match a printed line
    // exactly.
    static bool Printed(const std::string& text) {
        for (const std::string& l : Lines())
            if (l == text) return true;
        return false;
    }
    // Each label is streamed with its failure, so a leak names the kind of block left over.
    static void ExpectNoTrackedBlock() {
        for (const char* label : kLabels)
            EXPECT_EQ(g_Debug.GetAllocationCount(label), 0u) << label;
    }

    // A quad in memory: four vertices, two faces of material 0.
    static std::shared_ptr<mesh::Mesh> Quad(std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3}) {
        // The default indices make the two triangles 0,1,2 and 0,2,3 over four corners on the y =
        // 0 plane, each with an up normal and a uv equal to its x and z.
        mesh::MeshData d;
        const math::Vec3 corners[] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
        for (const math::Vec3& p : corners) {
            mesh::Vertex v;
            v.position = p;
            v.normal = {0, 1, 0};
            v.uv = {p.x, p.z};
            d.vertices.push_back(v);
        }
        d.indices = std::move(indices);
        // One attribute per face, all material 0: six indices give two faces. The attribute table
        // is built from these before the mesh is created.
        d.attributes.assign(d.indices.size() / 3, 0);
        mesh::BuildAttributeTable(&d);
        std::string error;
        // On failure the error text is reported and a null mesh is still returned, so the caller's
        // own checks see the failure too.
        std::shared_ptr<mesh::Mesh> m = mesh::Mesh::Create(d, nullptr, &error);
        EXPECT_TRUE(m) << error;
        return m;
    }
    // Every vertex of a quad on bone 0, or per vertex the given (bone,
    // weight) lists.
    static std::shared_ptr<mesh::SkinInfo>
    Skin(uint32_t vertices, uint32_t bones, const std::vector<std::vector<std::pair<uint32_t, float>>>& of) {
        std::shared_ptr<mesh::SkinInfo> skin = mesh::SkinInfo::Create(vertices, bones);
        // Turns per-vertex lists into per-bone lists: for each bone, every vertex whose list names
        // it, with that weight. For example, {{0,1.0}},{{0,0.5},{1,0.5}} gives bone 0 vertices 0,1
        // with weights 1.0,0.5, and bone 1 vertex 1 with 0.5. A bone named by no vertex gets zero
        // influences.
        for (uint32_t b = 0; b < bones; ++b) {
            std::vector<uint32_t> v;
            std::vector<float> w;
            for (uint32_t i = 0; i < of.size(); ++i)
                for (auto [bone, weight] : of[i])
                    if (bone == b) {
                        v.push_back(i);
                        w.push_back(weight);
                    }
            skin->SetBoneInfluence(b, uint32_t(v.size()), v.data(), w.data());
            skin->SetBoneName(b, "Bone" + std::to_string(b));
        }
        return skin;
    }

    // Registers a base and an owner as being loaded.
    void Register() {
        // CreateMeshContainer refuses unless both of these are set, as ContainerRegistration
        // checks.
        g_SkinMeshMgr.m_pLoadingBase = &base_;
        g_SkinMeshMgr.m_pLoadingOwner = &owner_;
    }

    static constexpr const char* kMark = "--- skin set-up test ---";
    ESkinMeshBase base_;
    ESkinMesh owner_;
    Alloc allocator_;
    bool savedTracking_ = false;
};

// ---- frames ----

TEST_F(SkinSetUp, AFrameIsMadeWithItsNameIdentityMatricesAndNoLinks) {
    mesh::Frame* frame = nullptr;
    // A named frame takes one frame block and one name block.
    ASSERT_EQ(allocator_.CreateFrame("Bip01", &frame), HResult::Ok);
    auto* f = static_cast<D3DXFRAME_DERIVED*>(frame);
    EXPECT_EQ(f->name, "Bip01");
    EXPECT_EQ(f->transformationMatrix, math::Matrix());
    EXPECT_EQ(f->CombinedTransformationMatrix, math::Matrix());
    // The combined matrix must sit on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&f->CombinedTransformationMatrix) % 16, 0u);
    EXPECT_FALSE(f->meshContainer || f->frameSibling || f->frameFirstChild);
    EXPECT_EQ(g_Debug.GetAllocationCount(Alloc::kFrame), 1u);
    EXPECT_EQ(g_Debug.GetAllocationCount(Alloc::kName), 1u);
    mesh::Frame* unnamed = nullptr;
    // A null name gives an empty name and takes no name block, so the name count stays at one.
    ASSERT_EQ(allocator_.CreateFrame(nullptr, &unnamed), HResult::Ok);
    EXPECT_TRUE(unnamed->name.empty());
    EXPECT_EQ(g_Debug.GetAllocationCount(Alloc::kName), 1u);
    // Both frames are destroyed here, so the block check that follows covers every allocation the
    // frames made.
    EXPECT_EQ(allocator_.DestroyFrame(frame), HResult::Ok);
    EXPECT_EQ(allocator_.DestroyFrame(unnamed), HResult::Ok);
    ExpectNoTrackedBlock();
}

TEST_F(SkinSetUp, AFrameWithoutMemoryIsNotMade) {
    for (const char* label : {Alloc::kFrame, Alloc::kName}) {
        SCOPED_TRACE(label);
        // Only the allocation with this label is refused, so each pass fails CreateFrame at a
        // different step.
        Alloc::s_RefuseAllocation = [label](const char* l) { return std::strcmp(l, label) == 0; };
        // The out pointer starts non-null so the check below proves CreateFrame writes null when
        // it fails.
        mesh::Frame* frame = reinterpret_cast<mesh::Frame*>(1);
        EXPECT_EQ(allocator_.CreateFrame("Bip01", &frame), HResult::OutOfMemory);
        EXPECT_EQ(frame, nullptr);
        // Whichever allocation is refused, none of the blocks taken before it may remain.
        ExpectNoTrackedBlock();
    }
}

// ---- containers: refusals and failures ----

struct RegistrationCase {
    const char* name;
    bool base, owner;
};

class ContainerRegistration : public SkinSetUp, public ::testing::WithParamInterface<RegistrationCase> {};

// Each case leaves the base, the owner or both unregistered; the call must be refused before any
// block is taken.
TEST_P(ContainerRegistration, IsNeededBeforeAnythingIsMade) {
    g_SkinMeshMgr.m_pLoadingBase = GetParam().base ? &base_ : nullptr;
    g_SkinMeshMgr.m_pLoadingOwner = GetParam().owner ? &owner_ : nullptr;
    mesh::MeshContainer* out = nullptr;
    // Three neighbour entries per face for the quad's two faces, none of them shared.
    const std::vector<uint32_t> adjacency(6, mesh::kNoFace);
    EXPECT_EQ(allocator_.CreateMeshContainer("Body", mesh::MeshDataType::Mesh, Quad(), nullptr, 0,
                                             adjacency.data(), nullptr, &out),
              HResult::Refused);
    EXPECT_EQ(out, nullptr);
    ExpectNoTrackedBlock();
}

// The case with both set is not listed: that is the success path the later tests take through
// Register.
INSTANTIATE_TEST_SUITE_P(Cases, ContainerRegistration,
                         ::testing::Values(RegistrationCase{"Neither", false, false},
                                           RegistrationCase{"NoOwner", true, false},
                                           RegistrationCase{"NoBase", false, true}),
                         [](const auto& i) { return std::string(i.param.name); });

struct FailCase {
    const char* name;
    const char* refuse; // the tracked allocation refused, or null
    mesh::MeshDataType type;
    int mesh;     // 0 none, 1 the quad, 2 a quad whose faces are one point
    bool skinned; // 1 bone on every vertex; false: the allocator makes the skin
    // Vertex count given to the skin. The quad has four vertices, so five makes a skin that does
    // not fit the mesh.
    uint32_t skinVertices;
    HResult result;
    const char* line; // printed, or null
};

class ContainerFailure : public SkinSetUp, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ContainerFailure, ReturnsItsResultAndLeavesNothing) {
    const FailCase& c = GetParam();
    Register();
    // The lambda holds c by reference. GetParam's value outlives the test body, and TearDown
    // clears the hook.
    if (c.refuse) Alloc::s_RefuseAllocation = [&c](const char* l) { return std::strcmp(l, c.refuse) == 0; };
    std::shared_ptr<mesh::Mesh> m;
    if (c.mesh == 1) m = Quad();
    // Each face repeats one vertex three times, so both faces collapse to a point.
    if (c.mesh == 2) m = Quad({0, 0, 0, 1, 1, 1});
    std::shared_ptr<mesh::SkinInfo> skin;
    if (c.skinned)
        skin = Skin(c.skinVertices, 1,
                    std::vector<std::vector<std::pair<uint32_t, float>>>(c.skinVertices, {{0, 1.0f}}));
    mesh::XMaterial material;
    // A texture path with a directory, so the texture-name copy runs before any later step fails.
    material.textureFile = "maps\\skin.tga";
    const std::vector<uint32_t> adjacency(6, mesh::kNoFace);
    mesh::MeshContainer* out = nullptr;
    EXPECT_EQ(allocator_.CreateMeshContainer("Body", c.type, m, &material, 1, adjacency.data(), skin, &out),
              c.result);
    // Every failure, refused or not, must leave the out pointer null.
    EXPECT_EQ(out, nullptr);
    if (c.line) {
        EXPECT_TRUE(Printed(c.line)) << c.line;
    }
    ExpectNoTrackedBlock();
}

constexpr auto kMesh = mesh::MeshDataType::Mesh;
// Each refusal case fails one tracked allocation. NoOwnSkin passes no skin so the allocator must
// make one, and ConversionFails gives a five-vertex skin to the four-vertex quad. Every case must
// return its result and print its line where one is given.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerFailure,
    ::testing::Values(
        FailCase{"WrongMeshType", nullptr, mesh::MeshDataType::PatchMesh, 1, true, 4, HResult::Fail,
                 "pMeshData->Type != D3DXMESHTYPE_MESH"},
        FailCase{"NullMesh", nullptr, kMesh, 0, true, 4, HResult::Fail,
                 "ERROR in SkinMeshAllocateHierarchy: pMesh is NULL!"},
        FailCase{"NoContainer", Alloc::kContainer, kMesh, 1, true, 4, HResult::OutOfMemory, nullptr},
        FailCase{"NoName", Alloc::kName, kMesh, 1, true, 4, HResult::OutOfMemory, nullptr},
        FailCase{"NoMaterials", Alloc::kMaterials, kMesh, 1, true, 4, HResult::OutOfMemory, nullptr},
        FailCase{"NoAdjacency", Alloc::kAdjacency, kMesh, 1, true, 4, HResult::OutOfMemory, nullptr},
        FailCase{"NoTextureNames", Alloc::kTextureNames, kMesh, 1, true, 4, HResult::OutOfMemory, nullptr},
        FailCase{"NoBoneOffsets", Alloc::kBoneOffsets, kMesh, 1, true, 4, HResult::OutOfMemory,
                 "pMeshContainer->pBoneOffsetMatrices == NULL"},
        // The own skin cannot be made: the container is given up.
        FailCase{"NoOwnSkin", Alloc::kOwnSkin, kMesh, 1, false, 0, HResult::Fail,
                 "ERROR in SkinMeshAllocateHierarchy: pLinkedSkinInfo is NULL!"},
        FailCase{"ConversionFails", nullptr, kMesh, 1, true, 5, HResult::Fail, "GenerateSkinnedMesh failed"},
        FailCase{"NoDrawableMesh", nullptr, kMesh, 2, true, 4, HResult::Fail,
                 "SkinMesh vertex declaration FAILED!"}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- containers: materials and the own-frame skin ----

struct MaterialCase {
    const char* name;
    std::vector<std::string> textures; // one material each; none: no materials
    // The name expected in pTextureNames for each material, after the directory is dropped and the
    // length is cut.
    std::vector<std::string> stored;
};

class ContainerMaterials : public SkinSetUp, public ::testing::WithParamInterface<MaterialCase> {};

TEST_P(ContainerMaterials, KeepColoursAndTheTextureFileNames) {
    const MaterialCase& c = GetParam();
    Register();
    std::vector<mesh::XMaterial> materials(c.textures.size());
    for (size_t i = 0; i < materials.size(); ++i) {
        materials[i].textureFile = c.textures[i];
        // The third diffuse channel holds the material index, so materials stored out of order
        // fail the colour check.
        materials[i].diffuse = {0.25f, 0.5f, float(i), 1.0f};
        materials[i].power = 8;
    }
    const std::vector<uint32_t> adjacency(6, mesh::kNoFace);
    mesh::MeshContainer* out = nullptr;
    // No materials is passed as a null pointer with a count of 0, the path that makes one grey
    // default.
    ASSERT_EQ(allocator_.CreateMeshContainer("Body", kMesh, Quad(),
                                             materials.empty() ? nullptr : materials.data(),
                                             uint32_t(materials.size()), adjacency.data(), nullptr, &out),
              HResult::Ok);
    auto* d = static_cast<D3DXMESHCONTAINER_DERIVED*>(out);
    // The default material is grey 0.5 with alpha 0 for diffuse and ambient, black specular and
    // emissive, power 0, and no texture names.
    if (materials.empty()) {
        ASSERT_EQ(d->NumMaterials(), 1u);
        const SkinMeshMaterial& grey = d->pMaterials[0];
        EXPECT_EQ(grey.Diffuse, (math::Vec4{0.5f, 0.5f, 0.5f, 0.0f}));
        EXPECT_EQ(grey.Ambient, grey.Diffuse);
        EXPECT_EQ(grey.Specular, math::Vec4{});
        EXPECT_EQ(grey.Emissive, math::Vec4{});
        EXPECT_EQ(grey.Power, 0.0f);
        EXPECT_EQ(d->NumTextureNames, 0u);
        EXPECT_TRUE(d->pTextureNames.empty());
    } else {
        ASSERT_EQ(d->NumMaterials(), materials.size());
        ASSERT_EQ(d->NumTextureNames, materials.size());
        for (size_t i = 0; i < materials.size(); ++i) {
            EXPECT_EQ(d->pMaterials[i].Diffuse, materials[i].diffuse);
            EXPECT_EQ(d->pMaterials[i].Power, 8.0f);
            // Each stored name is read as a zero-terminated string from its buffer.
            EXPECT_EQ(std::string(d->pTextureNames[i].data()), c.stored[i]) << i;
        }
    }
    allocator_.DestroyMeshContainer(out);
    ExpectNoTrackedBlock();
}

// The directory part is dropped at the last backslash. An empty file name stays empty, and the
// 300-character name keeps 255 characters.
INSTANTIATE_TEST_SUITE_P(Cases, ContainerMaterials,
                         ::testing::Values(MaterialCase{"NoneGiveOneGrey", {}, {}},
                                           MaterialCase{"DirectoryDropped", {"maps\\skin.tga"}, {"skin.tga"}},
                                           MaterialCase{"DeepPath", {"a\\b\\c\\skin.tga"}, {"skin.tga"}},
                                           MaterialCase{"PlainName", {"skin.tga"}, {"skin.tga"}},
                                           MaterialCase{"NoTexture", {"", "maps\\b.tga"}, {"", "b.tga"}},
                                           MaterialCase{"LongNameCut",
                                                        {"maps\\" + std::string(300, 'x')},
                                                        {std::string(255, 'x')}}),
                         [](const auto& i) { return std::string(i.param.name); });

// A static mesh under a translated frame and one beside it.
const std::string kRigid = "xof 0303txt 0032\n"
                           "Frame Other { }\n"
                           "Frame Holder {\n"
                           " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,5,0,1;; }\n"
                           " Mesh Box { 4; 0;0;0;, 0;0;1;, 1;0;1;, 1;0;0;; 2; 3;0,1,2;, 3;0,2,3;; }\n"
                           "}\n";

TEST_F(SkinSetUp, AMeshWithoutSkinFollowsItsOwnFrame) {
    {
        // The model lives in this inner scope, so it and every container it made are destroyed
        // before the block check below.
        SkinModel model(kRigid, "rigid.x");
        ASSERT_EQ(model.loaded, HResult::Ok) << model.error;
        ASSERT_EQ(model.bound, HResult::Ok);
        const auto containers = model.Containers();
        ASSERT_EQ(containers.size(), 1u);
        auto [frame, c] = containers[0];
        EXPECT_EQ(frame->name, "Holder");
        // A mesh with no skin weights gets a skin of its own with one bone named after the mesh,
        // bound to the frame that holds it.
        EXPECT_EQ(c->bOwnFrame, 1);
        ASSERT_EQ(c->skinInfo->GetNumBones(), 1u);
        EXPECT_STREQ(c->skinInfo->GetBoneName(0), "Box");
        EXPECT_EQ(c->skinInfo->GetMinBoneInfluence(), 0.0001f);
        EXPECT_EQ(c->pBoneOffsetMatrices, std::vector<math::Matrix>{math::Matrix()});
        EXPECT_EQ(c->NumBones, 1u);
        // That single bone's index is the holding frame's number, so the mesh moves with the
        // frame.
        EXPECT_EQ(c->tBonesIndexes, std::vector<uint32_t>{frame->iFrameIdx});
        EXPECT_EQ(c->NumPaletteEntries, 1u);
        EXPECT_EQ(c->NumInfl, 1u);
        ASSERT_TRUE(c->pSkinnedMesh);
        EXPECT_FALSE(c->mesh) << "the loaded mesh is kept only as the source";
        EXPECT_TRUE(c->pOrigMesh);
        // Every converted vertex carries all its weight on palette slot 0.
        for (const mesh::SkinnedVertex& v : c->pSkinnedMesh->Vertices()) {
            EXPECT_EQ((std::array<float, 4>{v.weights[0], v.weights[1], v.weights[2], v.weights[3]}),
                      (std::array<float, 4>{1, 0, 0, 0}));
            EXPECT_EQ(v.indices[0], 0);
        }
    }
    ExpectNoTrackedBlock();
}

// ---- frame numbering and bone binding ----

struct NumberCase {
    const char* name;
    std::string frames; // .x frames
    // Expected frame names by frame number, first to last.
    std::vector<std::string> order;
};

class FrameNumbers : public SkinSetUp, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(FrameNumbers, FollowTheNodeTableOrder) {
    // Frames() is indexed by frame number; a null entry appears as "(none)" so a gap shows up in
    // the comparison.
    SkinModel model("xof 0303txt 0032\n" + GetParam().frames, "frames.x");
    ASSERT_EQ(model.loaded, HResult::Ok) << model.error;
    EXPECT_EQ(model.base.m_iNumFrames, int32_t(GetParam().order.size()));
    std::vector<std::string> names;
    for (D3DXFRAME_DERIVED* f : model.Frames())
        names.push_back(f ? f->name : "(none)");
    EXPECT_EQ(names, GetParam().order);
}

// The expected orders follow one rule: a frame takes its number, then its next sibling is numbered
// the same way with everything below it, then its first child. In the second case, A is numbered,
// then sibling E with its child F, then A's child B with sibling C, then B's child D.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameNumbers,
    ::testing::Values(NumberCase{"ChildrenInOrder",
                                 "Frame A { Frame B { Frame D { } } Frame C { } }\n",
                                 {"A", "B", "C", "D"}},
                      // A run of siblings with all below them comes before the first child.
                      NumberCase{"TopLevelSiblingsFirst",
                                 "Frame A { Frame B { Frame D { } } Frame C { } }\nFrame E { Frame F { } }\n",
                                 {"A", "E", "F", "B", "C", "D"}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(SkinSetUp, EveryBoneIsBoundToTheFrameOfItsName) {
    // Each container's bone b points, through tBonesIndexes, at the frame whose name equals the
    // skin's name for that bone.
    SkinModel model(std::string(ZT_SOURCE_DIR) + "/data/models/manekin/manekin.x");
    ASSERT_EQ(model.loaded, HResult::Ok) << model.error;
    ASSERT_EQ(model.bound, HResult::Ok);
    const std::vector<D3DXFRAME_DERIVED*> frames = model.Frames();
    const auto containers = model.Containers();
    ASSERT_FALSE(containers.empty());
    for (auto [frame, c] : containers) {
        // The index list must hold one entry per bone of the skin before the loop reads NumBones
        // entries from it.
        ASSERT_EQ(c->tBonesIndexes.size(), c->skinInfo->GetNumBones());
        for (uint32_t b = 0; b < c->NumBones; ++b) {
            ASSERT_LT(c->tBonesIndexes[b], frames.size());
            EXPECT_EQ(frames[c->tBonesIndexes[b]]->name, c->skinInfo->GetBoneName(b));
        }
    }
}

TEST_F(SkinSetUp, ABoneWithoutAFrameFailsTheBinding) {
    // Bone "Nowhere" names no frame: the file loads, but binding the bones must fail.
    const std::string text =
        "xof 0303txt 0032\nFrame Root {\n Frame Arm { }\n"
        " Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
        "  XSkinMeshHeader { 1; 1; 2; }\n"
        "  SkinWeights { \"Arm\"; 1; 0; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
        "  SkinWeights { \"Nowhere\"; 2; 1,2; 1.0,1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
        " }\n}\n";
    SkinModel model(text, "bad.x");
    ASSERT_EQ(model.loaded, HResult::Ok) << model.error;
    EXPECT_EQ(model.bound, HResult::Fail);
    const std::vector<std::string> lines = Lines();
    const std::vector<std::string> expected = {
        " ", "ERROR in SkinMeshBase: Frame Not Found! Bad Bone Name:", "Nowhere"};
    ASSERT_GE(lines.size(), expected.size());
    // The last three console lines must be a blank line, the error and the bad name, in that
    // order.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), expected);
    // Null arguments also give a failure.
    EXPECT_EQ(model.base.SetupBoneMatrixPointersOnMesh(nullptr, nullptr), HResult::Fail);
}

// ---- the conversion chain against GLM ----

// Checks a converted container: groups within their palettes, faces only
// on their group's slots, weights summing to one, and every corner skinned
// by the effects' rule (the first NumInfl - 1 weights, the rest on the next
// index) with random bone matrices where the source vertex at that
// position goes with all the file's weights.
void CheckSkinnedLikeTheFile(const D3DXMESHCONTAINER_DERIVED& c) {
    const mesh::SkinnedMesh& m = *c.pSkinnedMesh;
    const mesh::SkinInfo& skin = *c.skinInfo;
    // The palette is the bone count capped at 64: 80 bones give 64 slots, 20 bones give 20.
    ASSERT_EQ(c.NumPaletteEntries, std::min(skin.GetNumBones(), 64u));
    ASSERT_GE(c.NumInfl, 1u);
    ASSERT_LE(c.NumInfl, 4u);
    ASSERT_EQ(c.NumAttributeGroups, c.pBoneCombinationBuf.size());

    const std::vector<glm::mat4> bone = RandomBoneMatrices(skin.GetNumBones(), 11);
    // The file's influences at each source position.
    const std::vector<mesh::Vertex>& source = c.pOrigMesh->Vertices();
    const auto file = FileInfluences(skin);
    // Maps an exact position to its source vertex, so a converted vertex is matched only if
    // conversion kept its position bit for bit. For a repeated position, emplace keeps the first
    // index.
    std::map<std::tuple<float, float, float>, uint32_t> at;
    for (uint32_t i = 0; i < source.size(); ++i)
        at.emplace(std::make_tuple(source[i].position.x, source[i].position.y, source[i].position.z), i);

    const std::vector<mesh::SkinnedVertex>& vertices = m.Vertices();
    const std::vector<uint16_t>& indices = m.Indices();
    // Each attribute range must be the face run of the bone group with the same id.
    for (const mesh::AttributeRange& range : m.AttributeTable()) {
        ASSERT_LT(range.attribId, c.NumAttributeGroups);
        const mesh::BoneCombination& group = c.pBoneCombinationBuf[range.attribId];
        EXPECT_EQ(group.faceStart, range.faceStart);
        EXPECT_EQ(group.faceCount, range.faceCount);
        ASSERT_EQ(group.boneId.size(), c.NumPaletteEntries);
        for (uint32_t f = range.faceStart; f < range.faceStart + range.faceCount; ++f)
            for (int k = 0; k < 3; ++k) {
                const mesh::SkinnedVertex& v = vertices[indices[3 * f + k]];
                EXPECT_NEAR(v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3], 1.0f, 1e-5f);
                const auto found = at.find(std::make_tuple(v.position.x, v.position.y, v.position.z));
                ASSERT_NE(found, at.end()) << "a vertex at no source position";
                const glm::vec4 p(v.position.x, v.position.y, v.position.z, 1.0f);
                // Weights 0 to own - 1 are read; the last weight used is rebuilt as 1 minus their
                // sum. With NumInfl 3 and weights 0.5 and 0.3, the third counts as 0.2, whatever
                // is stored there.
                const int own = int(c.NumInfl) - 1;
                glm::vec3 skinned(0.0f);
                float sum = 0;
                for (int i = 0; i <= own; ++i) {
                    // The sum is taken after the weight is chosen, so at i == own it holds exactly
                    // the weights before it.
                    const float w = i < own ? v.weights[i] : 1.0f - sum;
                    sum += v.weights[i];
                    ASSERT_LT(v.indices[i], c.NumPaletteEntries);
                    const uint32_t b = group.boneId[v.indices[i]];
                    // A zero weight on an unused slot adds nothing and is skipped. A non-zero
                    // weight must reach a real bone through the group's palette.
                    if (w == 0.0f && b == mesh::kUnusedBone) continue;
                    ASSERT_NE(b, mesh::kUnusedBone) << "a corner on a slot its group does not use";
                    skinned += w * glm::vec3(bone[b] * p);
                }
                glm::vec3 expected(0.0f);
                // The reference position blends the same bone matrices with the file's own
                // influences for the matching source vertex.
                for (auto [b, w] : file[found->second])
                    expected += w * glm::vec3(bone[b] * p);
                for (int a = 0; a < 3; ++a)
                    ASSERT_NEAR(skinned[a], expected[a], 1e-4f) << "face " << f << " corner " << k;
            }
    }
}

TEST_F(SkinSetUp, TheTestCharacterIsSkinnedAsItsFileSaysAndLeavesNothingBehind) {
    {
        SkinModel model(std::string(ZT_SOURCE_DIR) + "/data/models/manekin/manekin.x");
        ASSERT_EQ(model.loaded, HResult::Ok) << model.error;
        for (auto [frame, c] : model.Containers()) {
            SCOPED_TRACE(c->name);
            ASSERT_TRUE(c->pSkinnedMesh);
            // The test character has real skin weights, so no container follows its own frame.
            EXPECT_EQ(c->bOwnFrame, 0);
            CheckSkinnedLikeTheFile(*c);
        }
        // Containers exist while the model is alive; the check after the scope shows they are all
        // freed with it.
        EXPECT_GT(g_Debug.GetAllocationCount(Alloc::kContainer), 0u);
    }
    ExpectNoTrackedBlock();
}

TEST_F(SkinSetUp, EightyBonesSplitIntoPalettesOf64) {
    // A grid skinned to 80 bones, more than one palette of 64 can hold.
    SkinModel model(SkinnedGridText(20, 160, 80), "grid80.x");
    ASSERT_EQ(model.loaded, HResult::Ok) << model.error;
    ASSERT_EQ(model.bound, HResult::Ok);
    const std::vector<std::string> attention = {"ATTENTION in GenerateSkinnedMesh()", "skinmesh: grid80.x",
                                                "NumBones=80 > MaxMatrices=64"};
    const std::vector<std::string> lines = Lines();
    // The three notice lines must appear one after another.
    EXPECT_NE(std::search(lines.begin(), lines.end(), attention.begin(), attention.end()), lines.end());
    const auto containers = model.Containers();
    ASSERT_EQ(containers.size(), 1u);
    const D3DXMESHCONTAINER_DERIVED& c = *containers[0].second;
    EXPECT_EQ(c.NumPaletteEntries, 64u);
    // 80 bones over palettes of 64 need at least two bone groups.
    EXPECT_GE(c.NumAttributeGroups, 2u);
    for (const mesh::BoneCombination& group : c.pBoneCombinationBuf)
        EXPECT_LE(std::count_if(group.boneId.begin(), group.boneId.end(),
                                [](uint32_t b) { return b != mesh::kUnusedBone; }),
                  64);
    CheckSkinnedLikeTheFile(c);
}

TEST_F(SkinSetUp, AVertexWithFiveInfluencesKeepsFourAndItIsSaidOnce) {
    Register();
    std::snprintf(base_.m_szFileName, sizeof base_.m_szFileName, "five.x");
    // The vertex at the origin has five influences; the other three vertices each sit wholly on
    // one bone.
    const std::vector<std::vector<std::pair<uint32_t, float>>> of = {
        {{0, 0.3f}, {1, 0.25f}, {2, 0.2f}, {3, 0.15f}, {4, 0.1f}}, {{0, 1.0f}}, {{1, 1.0f}}, {{2, 1.0f}}};
    const std::vector<uint32_t> adjacency(6, mesh::kNoFace);
    // Two containers are made from the same input, to show the warning is printed once and not
    // once per creation.
    mesh::MeshContainer* out[2] = {};
    for (mesh::MeshContainer*& o : out)
        ASSERT_EQ(allocator_.CreateMeshContainer("Body", kMesh, Quad(), nullptr, 0, adjacency.data(),
                                                 Skin(4, 5, of), &o),
                  HResult::Ok);
    auto* c = static_cast<D3DXMESHCONTAINER_DERIVED*>(out[0]);
    EXPECT_EQ(c->NumInfl, 4u);
    bool seen = false;
    for (const mesh::SkinnedVertex& v : c->pSkinnedMesh->Vertices()) {
        if (!(v.position == math::Vec3{0, 0, 0})) continue;
        seen = true;
        // The smallest weight, 0.1, is dropped and the four kept are divided by their sum 0.9: 0.3
        // becomes about 0.333.
        const float kept[] = {0.3f / 0.9f, 0.25f / 0.9f, 0.2f / 0.9f, 0.15f / 0.9f};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(v.weights[i], kept[i], 1e-6f) << i;
        // Slot 0 leads to bone 0, the largest weight, and slot 3 leads to bone 3, the fourth
        // largest; the palette order follows the weight order.
        EXPECT_EQ(c->pBoneCombinationBuf[0].boneId[v.indices[0]], 0u);
        EXPECT_EQ(c->pBoneCombinationBuf[0].boneId[v.indices[3]], 3u);
    }
    EXPECT_TRUE(seen);
    const std::vector<std::string> lines = Lines();
    // Exactly one such line over both creations.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "skinmesh five.x: 1 vertices over 4 influences, 4 kept"),
              1);
    for (mesh::MeshContainer* o : out)
        allocator_.DestroyMeshContainer(o);
    ExpectNoTrackedBlock();
}

// ---- blend weights ----

struct FixCase {
    const char* name;
    uint32_t influences;
    std::array<float, 4> before;
    std::array<float, 4> after;
};

class BlendWeightFix : public ::testing::TestWithParam<FixCase> {};

TEST_P(BlendWeightFix, GivesTheLastWeightWhatTheOthersLeave) {
    const FixCase& c = GetParam();
    mesh::SkinnedMeshData d;
    // Two vertices, so every vertex must be fixed and not only the first.
    d.vertices.resize(2);
    for (mesh::SkinnedVertex& v : d.vertices) {
        std::copy(c.before.begin(), c.before.end(), v.weights);
        // Index values are set so the check below can show the fix moves no index.
        v.indices[0] = 3;
        v.indices[3] = 9;
    }
    FixBlendWeights(&d, c.influences);
    for (const mesh::SkinnedVertex& v : d.vertices) {
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(v.weights[i], c.after[size_t(i)]) << i;
        // Indices stay with their vertex.
        EXPECT_EQ(v.indices[0], 3);
        EXPECT_EQ(v.indices[3], 9);
    }
}

// With two or more influences, the fourth weight becomes 1 minus the first three, clamped to the
// range 0 to 1: a sum of 1.2 gives 0, 0.4 gives 0.6, and -0.5 gives 1. With one influence or none,
// the vertex goes wholly on its first weight.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlendWeightFix,
    ::testing::Values(
        FixCase{"OverOneClampsToZero", 4, {0.7f, 0.5f, 0.0f, 0.3f}, {0.7f, 0.5f, 0.0f, 0.0f}},
        FixCase{"RestGoesToTheFourth", 4, {0.2f, 0.1f, 0.1f, 0.0f}, {0.2f, 0.1f, 0.1f, 0.6f}},
        FixCase{"TwoInfluencesStillFixTheFourth", 2, {0.75f, 0.25f, 0.0f, 0.5f}, {0.75f, 0.25f, 0.0f, 0.0f}},
        FixCase{"NegativeSumClampsToOne", 3, {-0.5f, 0.0f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f, 1.0f}},
        FixCase{"OneInfluenceIsWhole", 1, {0.4f, 0.3f, 0.2f, 0.1f}, {1.0f, 0.0f, 0.0f, 0.0f}},
        FixCase{"NoInfluenceIsWhole", 0, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}}),
    [](const ::testing::TestParamInfo<FixCase>& i) { return std::string(i.param.name); });

} // namespace

} // namespace skin_mesh_allocate_hierarchy_test
