// A dead body in the demo world on the program's own device, through the
// real frame: the test character dies standing on the open floor and comes
// to rest; drawn by the fastest pipeline, its chest and head show the torso's
// and the head's colours where GLM projects the resting bones, while the
// place of its standing head and the floor beside it show what the world
// without characters shows there. Through the engine's own save and load
// between frames, a body saved half a second into its fall and one saved at
// rest go on, frame by frame, with the node matrices of the runs that were
// not saved; a game saved while it walked and loaded after its death gives
// the walk back; and the body loaded back to where it lay is drawn there.
//
// ZT_RAGDOLL_PICTURE=DIR saves the pictures as DIR/ragdoll_*.bmp, to be
// looked at.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "tests/integration/CharacterColours.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/Restore.h"
#include "world/ObjectApi.h"

namespace {

using math::Vec3;
using namespace charactercolours;

// The torso's colour in each body texture a character may wear (the cell
// gen_character.py paints): lit, the picture's colour is a scaling of it.
struct TorsoColour {
    const char* texture;
    glm::vec3 rgb;
};
const TorsoColour kTorsoColours[] = {{"manekin.tga", {40, 80, 200}},
                                     {"manekin_a.tga", {230, 120, 20}},
                                     {"manekin_b.tga", {20, 160, 160}},
                                     {"manekin_c.tga", {90, 90, 90}}};

// The torso of this character: the body texture it was given.
Region TorsoOf(const ESkinMesh& skin) {
    std::string worn = "manekin.tga";
    for (uint32_t s = 0; s < skin.m_dwNumTextureSubstitutions; ++s)
        if (std::string(skin.m_szTextureNames[s]) == "manekin.tga") worn = skin.m_szTextureVariants[s];
    for (const TorsoColour& t : kTorsoColours)
        if (worn == t.texture) {
            const glm::vec3 want = glm::normalize(t.rgb);
            return {t.texture, [want](Rgb c) {
                        const glm::vec3 v(float(c.r), float(c.g), float(c.b));
                        return glm::length(v) > 30.0f && glm::dot(glm::normalize(v), want) > 0.99f;
                    }};
        }
    ADD_FAILURE() << "the character wears " << worn;
    return {"?", [](Rgb) { return false; }};
}

// Open floor beside the hall (the floor's top is y = 0).
const Vec3 kDeathPlace{250, 0, 30};

Vec3 Translation(const math::Matrix& m) {
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

class RagDollSaveRun : public DeviceWorldRun {
  protected:
    void SetUp() override {
        DeviceWorldRun::SetUp();
        UpdateBezier = false;
        UpdateModels = true;
        ASSERT_TRUE(StartShown());
        // No camera ride: the camera stays where the test puts it.
        g_Engine.DeleteObject(Find("ride_start"));
        body_ = Find("manekin_right");
        ASSERT_TRUE(body_ && body_->SkinMesh() && body_->SkinMesh()->m_pRagDoll);
        skin_ = body_->SkinMesh();
        SetObjectPosition(body_, kDeathPlace);
    }

    // Frames of the engine and the game, not drawn.
    static void Step(int n) {
        for (int i = 0; i < n; ++i) {
            stepclock::StepFrame();
            ASSERT_TRUE(g_Engine.EngineFrameTiming());
            ASSERT_TRUE(g_Engine.EngineFrame());
            g_MainGame.Update();
        }
    }
    // The character's nodes' world matrices over n frames.
    std::vector<math::Matrix> Matrices(int n) const {
        std::vector<math::Matrix> out;
        for (int i = 0; i < n; ++i) {
            Step(1);
            for (uint32_t k = 0; k < skin_->m_iNumNodes; ++k)
                out.push_back(skin_->m_pNodes[k].mWorld);
        }
        return out;
    }
    std::vector<Vec3> Particles() const {
        std::vector<Vec3> out;
        for (const ZParticle* p = skin_->m_pRagDoll->FirstParticle(); p; p = p->pNext)
            out.push_back(p->vPosition);
        return out;
    }
    static bool Same(const std::vector<math::Matrix>& a, const std::vector<math::Matrix>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(math::Matrix)) == 0;
    }

    // Killed standing ("stoi"), as the behaviour layer's kill will do it.
    void Kill() {
        skin_->StartPhysicsOLD(20.0f, 0.9f, 1, 1);
        ASSERT_EQ(skin_->m_dwChannelState[0], uint32_t(ESkinMesh::CHANNEL_RAGDOLL));
        ASSERT_TRUE(skin_->m_pRagDoll->m_bActive);
    }
    void Stand() {
        skin_->SetAnimation("stoi", true, 0.0, 1.0);
        Step(2);
    }
    // Frames until the ragdoll switches itself off (at most 9 s).
    void Settle() {
        for (int frame = 0; frame < 30 * 9 && skin_->m_pRagDoll->m_bActive; ++frame)
            Step(1);
        ASSERT_FALSE(skin_->m_pRagDoll->m_bActive);
    }

    std::string SaveGame(const char* name) const {
        const std::string path = (dir_ / name).string();
        os::File f(std::fopen(path.c_str(), "wb"));
        EXPECT_TRUE(f);
        g_Engine.Save(f.get());
        return path;
    }
    static void LoadGame(const std::string& path) {
        os::File f(std::fopen(path.c_str(), "rb"));
        ASSERT_TRUE(f);
        g_Engine.Load(f.get());
    }

    Vec3 Node(const char* name) const {
        const SkinMeshNode* n = skin_->FindNode(name);
        EXPECT_NE(n, nullptr) << name;
        return n ? Translation(n->mWorld) : Vec3{};
    }

    // The lying body seen from its side and above, drawn by the fastest
    // pipeline with the characters and without them (what lies behind).
    struct Pictures {
        std::vector<uint32_t> with, without;
        glm::mat4 viewProjection;
    };
    Pictures Look(const char* name) {
        const Vec3 chest = (Node("Bip01_Spine1") + Node("Bip01_Neck")) * 0.5f;
        const Vec3 eye = chest + Vec3(0, 110, -320), at = chest + Vec3(0, 50, 0);
        SimpleRender = true;
        RunAt(eye, at, 3);
        Pictures p;
        p.with = ReadBack();
        if (const char* dir = std::getenv("ZT_RAGDOLL_PICTURE"))
            g_pD3DInterface->SaveSurfaceToFile((std::string(dir) + "/ragdoll_" + name + ".bmp").c_str(),
                                               g_pBackBufferSurface);
        support::Restore<bool> models(DrawModels);
        DrawModels = false;
        RunAt(eye, at, 2);
        p.without = ReadBack();
        p.viewProjection =
            glm::make_mat4(&g_Camera.Projection().m[0][0]) * glm::make_mat4(&g_Camera.View().m[0][0]);
        return p;
    }
    // Where a world point lands in the picture (GLM); false off it.
    static bool OnPicture(const glm::mat4& viewProjection, const Vec3& p, int* x, int* y) {
        const glm::vec4 clip = viewProjection * glm::vec4(p.x, p.y, p.z, 1.0f);
        if (clip.w <= 0.0f) return false;
        *x = int((clip.x / clip.w + 1.0f) * 0.5f * float(kW));
        *y = int((1.0f - clip.y / clip.w) * 0.5f * float(kH));
        return *x >= 1 && *y >= 1 && *x + 1 < int(kW) && *y + 1 < int(kH);
    }
    // The region's colour drawn over what lies behind at the point's pixel
    // or one of its four neighbours.
    static testing::AssertionResult Shows(const Pictures& p, const Vec3& point, const Region& region) {
        int x = 0, y = 0;
        if (!OnPicture(p.viewProjection, point, &x, &y))
            return testing::AssertionFailure() << "off the picture";
        std::ostringstream seen;
        for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const size_t i = size_t(y + dy) * kW + size_t(x + dx);
            const Rgb c = Split(p.with[i]);
            if (region.is(c) && Difference(c, Split(p.without[i])) > 12) return testing::AssertionSuccess();
            seen << " (" << c.r << "," << c.g << "," << c.b << ")";
        }
        return testing::AssertionFailure()
               << "no " << region.name << " at " << x << "," << y << ":" << seen.str();
    }
    // What lies behind, and nothing of the body, at the point's pixel.
    static testing::AssertionResult ShowsWhatLiesBehind(const Pictures& p, const Vec3& point) {
        int x = 0, y = 0;
        if (!OnPicture(p.viewProjection, point, &x, &y))
            return testing::AssertionFailure() << "off the picture";
        const size_t i = size_t(y) * kW + size_t(x);
        const Rgb c = Split(p.with[i]), behind = Split(p.without[i]);
        if (Difference(c, behind) <= 2) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "at " << x << "," << y << " (" << c.r << "," << c.g << "," << c.b << ") over (" << behind.r
               << "," << behind.g << "," << behind.b << ")";
    }

    support::Restore<bool> drawModels_{DrawModels};
    support::Restore<bool> updateModels_{UpdateModels};
    ObjectRecord* body_ = nullptr;
    ESkinMesh* skin_ = nullptr;
};

TEST_F(RagDollSaveRun, TheLyingBodyIsDrawnWhereItsBonesLie) {
    Stand();
    const Vec3 standingHead = Node("Bip01_Head");
    ASSERT_GT(standingHead.y, 120.0f);
    Kill();
    Settle();
    const Vec3 chest = (Node("Bip01_Spine1") + Node("Bip01_Neck")) * 0.5f;
    const Vec3 head = (Node("Bip01_Head") + Node("Bip01_HeadNub")) * 0.5f;
    ASSERT_LT(chest.y, 30.0f);
    const Pictures p = Look("lying");
    EXPECT_TRUE(Shows(p, chest, TorsoOf(*skin_)));
    EXPECT_TRUE(Shows(p, head, kSkin));
    EXPECT_TRUE(ShowsWhatLiesBehind(p, standingHead));
    // The floor clear of the body: beyond the ends of its particles, on
    // either side, level with its chest.
    float lowX = chest.x, highX = chest.x;
    for (const Vec3& q : Particles()) {
        lowX = std::min(lowX, q.x);
        highX = std::max(highX, q.x);
    }
    EXPECT_TRUE(ShowsWhatLiesBehind(p, {lowX - 30, 0, chest.z}));
    EXPECT_TRUE(ShowsWhatLiesBehind(p, {highX + 30, 0, chest.z}));
}

TEST_F(RagDollSaveRun, ABodySavedInItsFallGoesOnAsIfNeverSaved) {
    Stand();
    Kill();
    Step(15); // half a second: the arms swing, the body falls
    ASSERT_TRUE(skin_->m_pRagDoll->m_bActive);
    const std::string save = SaveGame("falling.sav");
    const std::vector<math::Matrix> unsaved = Matrices(120);
    LoadGame(save);
    EXPECT_TRUE(Same(Matrices(120), unsaved));
}

TEST_F(RagDollSaveRun, ABodySavedAtRestIsLoadedBackWhereItLay) {
    // A game saved while the character walks.
    skin_->SetAnimation("idzie", true, 0.0, 1.0);
    Step(5);
    const std::string walkSave = SaveGame("walking.sav");
    const std::vector<math::Matrix> walk = Matrices(20);
    Kill();
    Settle();
    const Vec3 chest = (Node("Bip01_Spine1") + Node("Bip01_Neck")) * 0.5f;
    const std::vector<Vec3> lying = Particles();
    const std::string restSave = SaveGame("resting.sav");
    const std::vector<math::Matrix> resting = Matrices(120);

    // The walk's save, loaded over the dead body, walks on.
    LoadGame(walkSave);
    EXPECT_NE(skin_->m_dwChannelState[0], uint32_t(ESkinMesh::CHANNEL_RAGDOLL));
    EXPECT_FALSE(skin_->m_pRagDoll->m_bActive);
    EXPECT_TRUE(Same(Matrices(20), walk));

    // Killed again and falling, then the resting body's save: it lies where
    // it lay, asleep, and is drawn there.
    Kill();
    Step(10);
    ASSERT_FALSE(Particles() == lying);
    LoadGame(restSave);
    EXPECT_TRUE(Particles() == lying);
    EXPECT_TRUE(Same(Matrices(120), resting));
    EXPECT_FALSE(skin_->m_pRagDoll->m_bActive);
    const Pictures p = Look("loaded");
    EXPECT_TRUE(Shows(p, chest, TorsoOf(*skin_)));
}

} // namespace
