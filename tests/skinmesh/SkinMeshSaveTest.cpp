// The save block of a skinned instance: every field at its offset and back,
// the size of a 40-node block, the blocks a load refuses (keeping the
// instance as it was), the ragdoll's block read whole by its counts and the
// zones a setter places on the loaded nodes; and through the engine's own
// save on the demo world, a walk and a cross-fade that go on after a load
// exactly as they went on before it, and a character whose ragdoll's block
// is refused while the next one loads.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/mesh/MeshHierarchy.h"
#include "platform/os/Os.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAllocateHierarchy.h"
#include "skinmesh/SkinMeshBase.h"
#include "tests/skinmesh/CharacterDir.h"
#include "tests/support/EngineStart.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"

namespace skin_mesh_save_test {

namespace {

using Bytes = std::vector<uint8_t>;

template <class T> Bytes Of(const T& v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

Bytes Of(const math::Vec3& v) {
    const float f[3] = {v.x, v.y, v.z};
    return Of(f);
}

// The instance's block as SaveGame writes it.
Bytes Saved(ESkinMesh& skin) {
    os::File file(std::tmpfile());
    std::FILE* f = file.get();
    skin.SaveGame(f);
    Bytes out(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    return out;
}

// Loads `block` (followed by `after`) with or without its length; gives
// whether it was applied and where the reading stopped.
struct LoadResult {
    bool applied;
    long position;
};
LoadResult Load(ESkinMesh& skin, const Bytes& block, std::optional<uint32_t> length,
                const Bytes& after = {}) {
    os::File file(std::tmpfile());
    std::FILE* f = file.get();
    std::fwrite(block.data(), 1, block.size(), f);
    if (!after.empty()) std::fwrite(after.data(), 1, after.size(), f);
    std::rewind(f);
    const bool applied = skin.LoadGame(f, length);
    return {applied, std::ftell(f)};
}

class SaveBlock : public CharacterDir {
  protected:
    // Every field of the block made distinct on the character.
    static void Distinguish(ESkinMesh& skin) {
        skin.m_fFrameTime = 0.125f;
        skin.m_AngleControllers[0] = {1.5, 2.5, 3.5};
        skin.m_AngleControllers[1] = {4.5, 5.5, 6.5};
        skin.m_dUnsetValues[0] = 7.25;
        skin.m_dUnsetValues[1] = 8.25;
        skin.m_dTimeSinceDeath = 9.5;
        skin.m_bRagDollPoseResetDone = 1;
        for (uint32_t i = 0; i < ESkinMesh::NUM_DEATH_VALUES; ++i)
            skin.m_dDeathValues[i] = 10.0 + i;
        skin.SetUpperAnimation("celuje", true, 0.5);
        AnimationChannel& c = skin.m_Channels[1];
        c.dTimeStep = 0.0625;
        c.dTime = 0.75;
        c.bFinished = true;
        c.dBlendTime = 0.5;
        c.dBlendTimeLeft = 0.375;
        c.dSpeed = 1.25;
        c.dwChannel = 1;
        c.dwLoopCount = 3;
        c.dwPrevLoopCount = 2;
        c.dLocalTime = 0.875;
        orientation o;
        o.SetYawPitchRoll(0.3f, 0.1f, -0.2f);
        skin.SetOrientation(o);
        skin.SetScale({1.5f, 1.25f, 1.75f});
        skin.SetPosition({11, 12, 13});
        skin.UpdateNodeMatrices();
        skin.m_fCameraDistance = 77.5f;
        skin.m_dwObjectFlags = 0x11223344;
        skin.m_dwObjectFlags2 = 0x55667788;
        const uint32_t states[4] = {4, 1, 0, 5};
        std::memcpy(skin.m_dwChannelState, states, sizeof states);
        skin.m_bDrawInReducedMode = 0;
        skin.m_bKeepAttachedObjects = 1;
        skin.SetLowPoly(true);
        skin.m_bTrunkControl = 1;
        skin.m_dAnimationSpeed = 1.75;
        skin.m_bHeldModel = 1;
        SkinMeshNode& n = skin.m_pNodes[3];
        n.vRagDollPosition = {1, 2, 3};
        n.vTargetPosition = {4, 5, 6};
        n.vUpOffset = {7, 8, 9};
        n.vUpReference = {10, 11, 12};
        n.dwUpAxis = 2;
        n.bKeepBindPose = 1;
        n.mBind = math::MatrixTranslation(13, 14, 15);
        n.mDeathLocal = math::MatrixTranslation(16, 17, 18);
        n.mDeathWorld = math::MatrixTranslation(19, 20, 21);
        n.BlendSource = {{22, 23, 24}, {0.1f, 0.2f, 0.3f, 0.9f}, {25, 26, 27}};
        n.BlendTarget = {{28, 29, 30}, {0.4f, 0.5f, 0.6f, 0.7f}, {31, 32, 33}};
        n.mLocal = math::MatrixTranslation(34, 35, 36);
        n.mWorld = math::MatrixTranslation(37, 38, 39);
        n.Current = {{40, 41, 42}, {0.8f, 0.7f, 0.6f, 0.5f}, {43, 44, 45}};
    }
};

TEST_F(SaveBlock, EveryFieldLiesAtItsOffsetAndComesBack) {
    ESkinMesh& a = Start();
    ESkinMesh& b = Character();
    Distinguish(a);
    const Bytes block = Saved(a);
    ASSERT_NE(a.m_pRagDoll, nullptr);
    const size_t instance = ESkinMesh::SAVE_INSTANCE_SIZE + ESkinMesh::SAVE_NODE_SIZE * a.m_iNumNodes + 4;
    EXPECT_EQ(a.SaveBlockSize(), instance);
    ASSERT_EQ(block.size(), instance + a.m_pRagDoll->SaveBlockSize());

    const size_t ch1 = 181 + 208, node3 = 1304 + 493 * 3;
    math::Vec3 lo, hi;
    a.GetWorldBox(&lo, &hi);
    char name[128] = "celuje";
    struct Field {
        const char* name;
        size_t offset;
        Bytes bytes;
    };
    const Field fields[] = {
        {"frame time", 0, Of(0.125f)},
        {"controller 0", 4, Of(std::array<double, 3>{1.5, 2.5, 3.5})},
        {"trunk controller", 28, Of(std::array<double, 3>{4.5, 5.5, 6.5})},
        {"unset values", 52, Of(std::array<double, 2>{7.25, 8.25})},
        {"time since death", 68, Of(9.5)},
        {"pose reset done", 76, {1}},
        {"first death value", 77, Of(10.0)},
        {"head pitch", 77 + 8 * 8, Of(18.0)},
        {"right-foot pitch", 173, Of(22.0)},
        {"channel 1 index", ch1 + 0, Of(a.m_Channels[1].iAnimation)},
        {"channel 1 loop", ch1 + 4, {1, 0, 0, 0}},
        {"channel 1 time step", ch1 + 8, Of(0.0625)},
        {"channel 1 time", ch1 + 16, Of(0.75)},
        {"channel 1 finished", ch1 + 24, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"channel 1 blend", ch1 + 32, Of(std::array<double, 3>{0.5, 0.375, 1.25})},
        {"channel 1 number and loops", ch1 + 56, Of(std::array<uint32_t, 4>{1, 3, 2, 0})},
        {"channel 1 local time", ch1 + 72, Of(0.875)},
        {"channel 1 name", ch1 + 80, Bytes(name, name + 128)},
        {"position", 1013, Of(math::Vec3{11, 12, 13})},
        {"orientation's quaternion", 1025, Of(a.GetOrientation().quaternion)},
        {"orientation's matrix", 1041, Of(a.GetOrientation().matrix)},
        {"orientation's forward", 1105, Of(a.GetOrientation().forward)},
        {"orientation's up", 1129, Of(a.GetOrientation().up)},
        {"scale", 1141, Of(math::Vec3{1.5f, 1.25f, 1.75f})},
        {"created", 1153, {1}},
        {"radius", 1154, Of(a.GetRadius())},
        {"camera distance", 1158, Of(77.5f)},
        {"spares", 1162, Bytes(16, 0)},
        {"bounds", 1178,
         [&] {
             Bytes v = Of(lo);
             const Bytes w = Of(hi);
             v.insert(v.end(), w.begin(), w.end());
             return v;
         }()},
        {"spare byte", 1202, {1}},
        {"object flags", 1203, Of(std::array<uint32_t, 2>{0x11223344, 0x55667788})},
        {"world matrix", 1211, Of(a.GetWorldMatrix())},
        {"channel states", 1275, Of(std::array<uint32_t, 4>{4, 1, 0, 5})},
        {"reduced mode, attached, low poly, trunk", 1291, {0, 1, 1, 1}},
        {"animation speed", 1295, Of(1.75)},
        {"held model", 1303, {1}},
        {"node 3 ragdoll, target, up offset, up reference", node3,
         Of(std::array<float, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
        {"node 3 up axis, keep bind pose", node3 + 48, {2, 0, 0, 0, 1}},
        {"node 3 bind", node3 + 53, Of(math::MatrixTranslation(13, 14, 15))},
        {"node 3 death local", node3 + 117, Of(math::MatrixTranslation(16, 17, 18))},
        {"node 3 death world", node3 + 181, Of(math::MatrixTranslation(19, 20, 21))},
        {"node 3 blend source", node3 + 245,
         Of(std::array<float, 10>{22, 23, 24, 0.1f, 0.2f, 0.3f, 0.9f, 25, 26, 27})},
        {"node 3 blend target", node3 + 285,
         Of(std::array<float, 10>{28, 29, 30, 0.4f, 0.5f, 0.6f, 0.7f, 31, 32, 33})},
        {"node 3 local", node3 + 325, Of(math::MatrixTranslation(34, 35, 36))},
        {"node 3 world", node3 + 389, Of(math::MatrixTranslation(37, 38, 39))},
        {"node 3 current pose", node3 + 453,
         Of(std::array<float, 10>{40, 41, 42, 0.8f, 0.7f, 0.6f, 0.5f, 43, 44, 45})},
        {"a ragdoll follows", instance - 4, {1, 0, 0, 0}},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        ASSERT_LE(f.offset + f.bytes.size(), block.size());
        EXPECT_EQ(Bytes(block.begin() + long(f.offset), block.begin() + long(f.offset + f.bytes.size())),
                  f.bytes);
    }

    // Loaded into another character, every field comes back: its own block
    // is the same. The animation is found again by name, whatever index the
    // block holds.
    Bytes moved = block;
    const int32_t wrong = 999;
    std::memcpy(moved.data() + ch1, &wrong, 4);
    EXPECT_TRUE(Load(b, moved, uint32_t(moved.size())).applied);
    EXPECT_EQ(b.m_Channels[1].iAnimation, b.FindAnimationAndLoadIfNotPresent("celuje"));
    EXPECT_TRUE(Saved(b) == block);
    EXPECT_TRUE(b.IsLowPoly());
    EXPECT_EQ(b.GetPosition().y, 12.0f);
}

TEST_F(SaveBlock, FortyNodesWithoutARagdollTake21028Bytes) {
    // A chain of 40 frames as a hand-made base.
    ESkinMeshAllocateHierarchy allocator;
    ESkinMeshBase base;
    mesh::Frame** link = &base.m_pFrameRoot;
    for (int i = 0; i < 40; ++i) {
        mesh::Frame* f = nullptr;
        allocator.CreateFrame(("chain_" + std::to_string(i)).c_str(), &f);
        *link = f;
        link = &f->frameFirstChild;
    }
    base.NumberFrames(base.m_pFrameRoot);
    ObjectRecord record;
    record.dwType = OT_SKINMESH;
    {
        ESkinMesh skin;
        skin.m_hObject = &record;
        skin.m_pSkinMeshBase = &base;
        skin.BuildFromBase();
        ASSERT_EQ(skin.m_iNumNodes, 40u);
        EXPECT_EQ(skin.SaveBlockSize(), 21028u);
        EXPECT_EQ(Saved(skin).size(), 21028u);
        skin.m_pSkinMeshBase = nullptr; // not the manager's
        skin.Release();
    }
    mesh::FrameDestroy(base.m_pFrameRoot, &allocator);
    base.m_pFrameRoot = nullptr;
}

// A block changed by the case, loaded into a character that walks, with or
// without a length.
// The block comes in two parts: the instance's (through the ragdoll word)
// and the ragdoll's.
struct RefusalCase {
    const char* name;
    std::function<void(Bytes& instance, Bytes& ragdoll, Bytes& after)> change;
    enum Length { NONE, EXACT, ONE_SHORT, FOUR_MORE } length;
    bool applied;
    const char* line;       // printed when refused
    bool ownRagdoll = true; // applied: the source's ragdoll part, not a hand-made one
};

class BlockLoad : public SaveBlock, public ::testing::WithParamInterface<RefusalCase> {};

// A ragdoll's block of two particles, one distance constraint and no
// self-collision constraint.
Bytes RagDollBlock() {
    Bytes r(293, 0x5A);
    const auto count = [&](uint32_t n, size_t record) {
        const Bytes c = Of(n);
        r.insert(r.end(), c.begin(), c.end());
        r.insert(r.end(), n * record, 0xA5);
    };
    count(2, 128);
    count(1, 136);
    count(0, 136);
    return r;
}

void SetWord(Bytes& block, uint32_t w) {
    std::memcpy(block.data() + block.size() - 4, &w, 4);
}

TEST_P(BlockLoad, AppliesOnlyAWholeBlock) {
    const RefusalCase& k = GetParam();
    UpdateModels = true;
    ESkinMesh& source = Start();
    ESkinMesh& target = Character();
    source.SetAnimation("idzie", true, 0.0, 1.0);
    target.SetAnimation("biegnie_2", true, 0.0, 1.0);
    for (int i = 0; i < 5; ++i) {
        Frame(source, 0.1f);
        Frame(target, 0.07f);
    }
    Bytes block = Saved(source), after = {0xEE, 0xEE};
    ASSERT_NE(source.m_pRagDoll, nullptr);
    Bytes instance(block.begin(), block.begin() + long(source.SaveBlockSize()));
    Bytes ragdoll(block.begin() + long(instance.size()), block.end());
    k.change(instance, ragdoll, after);
    block = instance;
    block.insert(block.end(), ragdoll.begin(), ragdoll.end());
    std::optional<uint32_t> length;
    if (k.length == RefusalCase::EXACT) length = uint32_t(block.size());
    if (k.length == RefusalCase::ONE_SHORT) length = uint32_t(block.size() - 1);
    if (k.length == RefusalCase::FOUR_MORE) length = uint32_t(block.size() + 4);
    const Bytes before = Saved(target);
    g_Console.Print(kMark);
    const LoadResult r = Load(target, block, length, after);
    EXPECT_EQ(r.applied, k.applied);
    if (k.applied) {
        EXPECT_EQ(r.position, long(block.size())) << "the whole block and nothing after it";
        EXPECT_STREQ(target.m_Channels[0].szAnimationName, "idzie");
        const Bytes now = Saved(target);
        if (k.ownRagdoll)
            EXPECT_TRUE(now == Saved(source));
        else
            EXPECT_TRUE(Bytes(now.begin(), now.begin() + long(instance.size())) == instance);
    } else {
        EXPECT_TRUE(Saved(target) == before) << "nothing of the block applied";
        EXPECT_TRUE(Printed(k.line)) << Printed();
    }
    if (length) {
        EXPECT_LE(r.position, long(*length)) << "read past the block";
    }
}

constexpr const char* kNotForIt = "was not written for its";

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockLoad,
    ::testing::Values(
        RefusalCase{"Whole", [](Bytes&, Bytes&, Bytes&) {}, RefusalCase::NONE, true, ""},
        RefusalCase{"WholeWithItsLength", [](Bytes&, Bytes&, Bytes&) {}, RefusalCase::EXACT, true, ""},
        // A ragdoll's block none of whose names the character's particles
        // and constraints bear: read whole by its counts, nothing of its
        // records taken.
        RefusalCase{"ARagdollsBlockOfUnknownNames", [](Bytes&, Bytes& r, Bytes&) { r = RagDollBlock(); },
                    RefusalCase::EXACT, true, "", false},
        RefusalCase{"ARagdollsBlockOfUnknownNamesWithoutALength",
                    [](Bytes&, Bytes& r, Bytes&) { r = RagDollBlock(); }, RefusalCase::NONE, true, "", false},
        RefusalCase{
            "EndsEarly",
            [](Bytes& b, Bytes& r, Bytes& after) { b.resize(b.size() - 10), r.clear(), after.clear(); },
            RefusalCase::NONE, false, "the block ends early"},
        RefusalCase{"ShorterThanTheSkeletonsBlock",
                    [](Bytes& b, Bytes& r, Bytes&) { b.resize(b.size() - 493), r.clear(); },
                    RefusalCase::EXACT, false, kNotForIt},
        // The last byte of the ragdoll's last record is beyond the length.
        RefusalCase{"ALengthOneShort", [](Bytes&, Bytes&, Bytes&) {}, RefusalCase::ONE_SHORT, false,
                    "the ragdoll's block ends early"},
        RefusalCase{"ALengthPastTheBlock", [](Bytes&, Bytes&, Bytes&) {}, RefusalCase::FOUR_MORE, false,
                    kNotForIt},
        RefusalCase{"ARagdollWordOf2", [](Bytes& b, Bytes& r, Bytes&) { SetWord(b, 2), r.clear(); },
                    RefusalCase::EXACT, false, "the ragdoll word is 2"},
        RefusalCase{"ARagdollAnnouncedButMissing",
                    [](Bytes&, Bytes& r, Bytes& after) { r.clear(), after.clear(); }, RefusalCase::NONE,
                    false, "the ragdoll's block ends early"},
        RefusalCase{"ARagdollsBlockCutInItsRecords",
                    [](Bytes&, Bytes& r, Bytes& after) { r.resize(r.size() - 100), after.clear(); },
                    RefusalCase::NONE, false, "the ragdoll's block ends early"},
        RefusalCase{"ARagdollsCountPastTheLength",
                    [](Bytes&, Bytes& r, Bytes&) {
                        r = RagDollBlock();
                        const uint32_t many = 3;
                        std::memcpy(r.data() + 293, &many, 4);
                    },
                    RefusalCase::EXACT, false, "the ragdoll's block ends early"},
        RefusalCase{"MoreParticlesThanARagdollHolds",
                    [](Bytes&, Bytes& r, Bytes&) {
                        const uint32_t many = 161;
                        std::memcpy(r.data() + 293, &many, 4);
                    },
                    RefusalCase::NONE, false, "counts more than 160 particles"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(SaveBlock, AnotherSkeletonsBlockIsRefused) {
    ESkinMesh& skin = Start();
    // The block of a character with one node more.
    Bytes block = Saved(skin);
    block.insert(block.begin() + long(skin.SaveBlockSize() - 4), ESkinMesh::SAVE_NODE_SIZE, 0x3C);
    const Bytes before = Saved(skin);
    EXPECT_FALSE(Load(skin, block, uint32_t(block.size())).applied);
    EXPECT_TRUE(Printed(kNotForIt));
    EXPECT_TRUE(Saved(skin) == before);
    // Without its length the same bytes are refused by the ragdoll word,
    // which lies in the extra node.
    EXPECT_FALSE(Load(skin, block, std::nullopt).applied);
    EXPECT_TRUE(Saved(skin) == before);
}

// A load moves the nodes outside the node pass: the next setter places the
// hit zones on the loaded nodes, not the box the instance's own nodes gave.
TEST_F(SaveBlock, ASetterAfterALoadPlacesTheZonesOnTheLoadedNodes) {
    ESkinMesh& a = Start();
    ESkinMesh& b = Character();
    const math::Vec3 place{300, 0, 40};
    a.SetPosition(place);
    a.UpdateNodeMatrices();
    math::Vec3 want[2];
    a.GetWorldBox(&want[0], &want[1]);
    b.UpdateNodeMatrices();
    math::Vec3 own[2];
    b.GetWorldBox(&own[0], &own[1]);
    ASSERT_FALSE(own[0] == want[0]) << "the two boxes must differ for the test to tell";
    ASSERT_TRUE(Load(b, Saved(a), std::nullopt).applied);
    b.SetPosition(place);
    math::Vec3 got[2];
    b.GetWorldBox(&got[0], &got[1]);
    EXPECT_EQ(got[0], want[0]);
    EXPECT_EQ(got[1], want[1]);
}

// ---- through the engine's save -------------------------------------------------------

class SkinMeshSaveWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.Started()) << engine_.Error();
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\test.w"));
        UpdateModels = true;
        for (const char* name : {"manekin_left", "manekin_right"}) {
            ObjectRecord* h = g_Engine.FindObjectByName(name);
            ASSERT_TRUE(h && h->SkinMesh()) << name;
            characters_.push_back(h);
        }
        // The left one cross-fades into aiming over its walk, the right one walks.
        characters_[0]->SkinMesh()->SetAnimation("idzie", true, 0.0, 1.0);
        characters_[0]->SkinMesh()->SetUpperAnimation("celuje", true, 3.0);
        characters_[1]->SkinMesh()->SetAnimation("idzie", true, 0.4, 1.0);
        Frames(12);
        ASSERT_EQ(characters_[0]->SkinMesh()->m_dwChannelState[1], ESkinMesh::CHANNEL_BLENDING);
    }

    // Frames of the characters' own step; gives every node's world matrix of
    // both, frame after frame.
    std::vector<math::Matrix> Frames(int n) {
        std::vector<math::Matrix> out;
        for (int i = 0; i < n; ++i)
            for (ObjectRecord* h : characters_) {
                g_Engine.m_fFrameTime = 1.0f / 30.0f;
                ESkinMesh* skin = h->SkinMesh();
                skin->Update();
                skin->UpdateNodeMatrices();
                for (uint32_t k = 0; k < skin->m_iNumNodes; ++k)
                    out.push_back(skin->m_pNodes[k].mWorld);
            }
        return out;
    }
    std::string SaveWorld() const {
        const std::string path = (data_.Dir() / "characters.sav").string();
        os::File f(std::fopen(path.c_str(), "wb"));
        EXPECT_TRUE(f);
        g_Engine.Save(f.get());
        return path;
    }
    static void LoadWorld(const std::string& path) {
        os::File f(std::fopen(path.c_str(), "rb"));
        ASSERT_TRUE(f);
        g_Engine.Load(f.get());
    }
    static bool Same(const std::vector<math::Matrix>& a, const std::vector<math::Matrix>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(math::Matrix)) == 0;
    }

    support::Restore<bool> updateModels_{UpdateModels};
    support::Restore<float> frameTime_{g_Engine.m_fFrameTime};
    support::DataCopy data_{"skinmesh_save_world"};
    support::EngineOnDevice engine_{"skinned save", 160, 120};
    std::vector<ObjectRecord*> characters_;
};

TEST_F(SkinMeshSaveWorld, AWalkAndACrossFadeGoOnAsIfNeverSaved) {
    const std::string save = SaveWorld();
    const std::vector<math::Matrix> unsaved = Frames(60);
    // Something else happens, then the save is loaded.
    characters_[0]->SkinMesh()->SetAnimation("biegnie_2", true, 0.0, 1.0);
    characters_[1]->SkinMesh()->SetAnimation("umiera", false, 0.2, 1.0);
    Frames(7);
    LoadWorld(save);
    EXPECT_TRUE(Same(Frames(60), unsaved));
}

TEST_F(SkinMeshSaveWorld, AnotherModelsBlockIsRefusedAndTheNextCharacterLoads) {
    const std::string save = SaveWorld();
    const std::vector<math::Matrix> unsaved = Frames(60);
    // The left character's model is now another one, with other nodes.
    ESkinMesh* left = characters_[0]->SkinMesh();
    const uint32_t nodes = left->m_iNumNodes;
    {
        std::ifstream in(data_.Dir() / "models" / "manekin" / "manekin.x", std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string nub = "Frame Bip01_L_Toe0Nub {\n";
        const size_t at = text.find(nub);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + nub.size(), "Frame Bip01_L_Toe0Tip {\n}\n");
        std::filesystem::create_directories(data_.Dir() / "models" / "other");
        std::ofstream(data_.Dir() / "models" / "other" / "other.x", std::ios::binary) << text;
    }
    left->Release();
    ASSERT_TRUE(left->Create("models\\other\\other.x"));
    ASSERT_EQ(left->m_iNumNodes, nodes + 1);
    characters_[1]->SkinMesh()->SetAnimation("umiera", false, 0.2, 1.0);
    Frames(7);
    g_Console.Print("--- another model mark ---");
    LoadWorld(save);
    EXPECT_TRUE(support::PrintedSomewhereSince("--- another model mark ---", "ESkinMesh::LoadGame()"));
    // The right character's nodes, frame after frame, are those of the run
    // that was not saved.
    const std::vector<math::Matrix> loaded = Frames(60);
    const size_t per = characters_[1]->SkinMesh()->m_iNumNodes;
    const size_t leftPer = left->m_iNumNodes;
    std::vector<math::Matrix> right, rightUnsaved;
    for (size_t frame = 0; frame < 60; ++frame) {
        const auto* l = loaded.data() + frame * (leftPer + per) + leftPer;
        right.insert(right.end(), l, l + per);
        const auto* u = unsaved.data() + frame * (nodes + per) + nodes;
        rightUnsaved.insert(rightUnsaved.end(), u, u + per);
    }
    EXPECT_TRUE(Same(right, rightUnsaved));
}

TEST_F(SkinMeshSaveWorld, ARagdollClaimingMoreThanItsBlockHoldsIsRefusedAndTheNextLoads) {
    ESkinMesh* left = characters_[0]->SkinMesh();
    ASSERT_NE(left->m_pRagDoll, nullptr);
    const std::string save = SaveWorld();
    const Bytes own = Saved(*left);
    const std::vector<math::Matrix> unsaved = Frames(60);
    // In the file, the left character's ragdoll claims one self-collision
    // constraint more than its block holds.
    std::string bytes;
    {
        std::ifstream in(save, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = bytes.find(std::string(own.begin(), own.end()));
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(std::string(own.begin(), own.end()), at + 1), std::string::npos);
    uint32_t selfs = 0;
    for (const strSelfCollisionConstraint* c = left->m_pRagDoll->m_pSelfCollisionConstraints; c; c = c->pNext)
        ++selfs;
    const size_t count = at + own.size() - 136 * selfs - 4;
    uint32_t stored = 0;
    std::memcpy(&stored, bytes.data() + count, 4);
    ASSERT_EQ(stored, selfs);
    ++stored;
    std::memcpy(bytes.data() + count, &stored, 4);
    std::ofstream(save, std::ios::binary) << bytes;

    characters_[1]->SkinMesh()->SetAnimation("umiera", false, 0.2, 1.0);
    Frames(7);
    const Bytes leftBefore = Saved(*left);
    g_Console.Print("--- cut ragdoll mark ---");
    LoadWorld(save);
    std::string printed; // long lines wrap
    for (const std::string& line : support::LinesSince("--- cut ragdoll mark ---"))
        printed += line;
    EXPECT_NE(printed.find("the ragdoll's block ends early"), std::string::npos) << printed;
    EXPECT_TRUE(Saved(*left) == leftBefore) << "nothing of the left character's block applied";
    // The right character's nodes, frame after frame, are those of the run
    // that was not saved.
    const std::vector<math::Matrix> loaded = Frames(60);
    const size_t per = characters_[1]->SkinMesh()->m_iNumNodes, leftPer = left->m_iNumNodes;
    for (size_t frame = 0; frame < 60; ++frame) {
        const size_t from = frame * (leftPer + per) + leftPer;
        ASSERT_EQ(std::memcmp(loaded.data() + from, unsaved.data() + from, per * sizeof(math::Matrix)), 0)
            << "frame " << frame;
    }
}

} // namespace

} // namespace skin_mesh_save_test
