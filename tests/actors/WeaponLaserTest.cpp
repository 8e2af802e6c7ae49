// The weapon's laser sight over written meshes: the strip from the held
// model's light socket along the view, cut by a wall or running its full
// reach; the 32 dust sprites made on first use, each in its own step, the
// ones past the end hidden and the large one at the end; a missing socket;
// the objects released when the laser goes off or the weapon goes; and on a
// real device the strip added by its alpha where GLM projects it, facing
// the camera, writing no depth, its states given back, not drawn during a
// cut-scene.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "actors/ActorHooks.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Orientation.h"
#include "game/story/CutScene.h"
#include "render/MeshSocketsMgr.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "render/SpriteMgr.h"
#include "tests/physics/CollisionFixture.h"
#include "tests/render/GlmView.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/CutSceneFixture.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace weapon_laser_test {

namespace {

namespace fs = std::filesystem;
using coltest::Subset;
using math::Vec3;

// An upright square across z = at, `half` wide each way, facing both ways.
Subset WallAcross(float at, float half) {
    const Vec3 a{-half, -half, at}, b{half, -half, at}, c{half, half, at}, d{-half, half, at};
    return {{a, b, c}, {a, c, d}, {a, c, b}, {a, d, c}};
}

glm::vec3 G(const Vec3& v) {
    return {v.x, v.y, v.z};
}

class LaserSightTest : public CollisionTest {
  protected:
    void SetUp() override {
        CollisionTest::SetUp();
        fs::create_directories(dir_ / "textures");
        for (const char* t : {CWeaponMgr::LASER_TEXTURE, CWeaponMgr::LASER_SPECK_TEXTURE})
            fs::copy_file(fs::path(ZT_SOURCE_DIR) / "data" / "textures" / t, dir_ / "textures" / t);
        g_Renderer.ReleaseTextures();
        g_Renderer.ReleaseTexturePaths();
        g_Renderer.Init();
        // The held model's light socket (z up in the file): half a unit
        // right, 0.4 down and 1.5 ahead of its origin.
        fs::create_directories(dir_ / "scripts" / "mesh_sockets");
        std::ofstream(dir_ / "scripts" / "mesh_sockets" / "box.txt")
            << "mesh_filename MODELS\\BOX.X\nsocket laser 0.5 1.5 -0.4\n";
        ASSERT_EQ(g_MeshSocketsMgr.LoadAll(), 1u);
        Write("models\\wall.x", {WallAcross(100.0f, 400.0f)});
        ASSERT_NE(MakeMesh("models\\wall.x", {0, 0, 0}, 0), nullptr);
        Look({0, 0, 0});
        os::Srand(3);

        held_ = MakeMesh("models\\box.x", {0, 0, 0}, ItemMgr::HELD_FLAGS, ItemMgr::HELD_FLAGS2);
        ASSERT_NE(held_, nullptr);
        dsc_.bWeapon = dsc_.bLaser = 1;
        std::snprintf(dsc_.szLightSocket, sizeof dsc_.szLightSocket, "laser");
        slot_.bUsed = slot_.bWeapon = 1;
        slot_.pDescription = &dsc_;
        slot_.hHeldModel = held_;
        CWeaponMgr& w = g_WeaponMgr;
        w.ReleaseLaserObjects();
        w.m_dwLaserTexture = g_Renderer.GetTextureIdByName(CWeaponMgr::LASER_TEXTURE, 0, 0, 0);
        w.m_pCurrentWeapon = &slot_;
        w.m_bLaserOn = 1;
        w.m_bCarryOverPending = 0;
        g_Console.Print(kMark);
    }
    void TearDown() override {
        CWeaponMgr& w = g_WeaponMgr;
        w.ReleaseLaserObjects();
        w.m_pCurrentWeapon = nullptr;
        w.m_bLaserOn = 0;
        support::FixtureScene::Stop();
        g_Renderer.ReleaseTextures();
        g_Renderer.ReleaseTexturePaths();
        fs::remove_all(dir_ / "scripts");
        g_MeshSocketsMgr.LoadAll();
        g_Engine.m_bQuit = 0;
        CollisionTest::TearDown();
    }
    static void Look(const Vec3& eye) {
        orientation o;
        o.SetDirection(Vec3{0, 0, 1});
        g_Camera.SetPosition(eye);
        g_Camera.SetOrientation(o);
    }
    Vec3 Socket() const {
        Vec3 at;
        orientation o;
        EXPECT_TRUE(ReadObjectSocket(held_, "laser", &at, &o));
        return at;
    }
    static bool Shown(const ObjectRecord* h) { return h && (h->dwFlags & spriteflags::kShown); }

    static constexpr const char* kMark = "--- laser sight test ---";
    ItemDescription dsc_ = {};
    ItemSlot slot_ = {};
    ObjectRecord* held_ = nullptr;
};

TEST_F(LaserSightTest, TheStripRunsFromTheSocketAlongTheViewToTheWall) {
    const Vec3 socket = Socket();
    g_WeaponMgr.UpdateLaserSight();
    ASSERT_TRUE(g_WeaponMgr.m_hLaserSprites[0]) << "the dust is made on first use";
    EXPECT_FALSE(g_WeaponMgr.m_bLaserBeam) << "without a device no strip is written";
    const glm::vec3 start = G(socket), end(socket.x, socket.y, 100.0f);
    EXPECT_NEAR(glm::distance(G(g_WeaponMgr.m_vLaserStart), start), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(G(g_WeaponMgr.m_vLaserEnd), end), 0.0f, 1e-3f);

    // Turned away from the wall it runs its whole reach.
    orientation o;
    o.SetDirection(Vec3{0, 0, -1});
    g_Camera.SetOrientation(o);
    g_WeaponMgr.UpdateLaserSight();
    const glm::vec3 far = start + glm::vec3(0, 0, -CWeaponMgr::LASER_REACH);
    EXPECT_NEAR(glm::distance(G(g_WeaponMgr.m_vLaserEnd), far), 0.0f, 1e-2f);
}

TEST_F(LaserSightTest, TheDustLiesInItsStepsAndPastTheEndIsHidden) {
    const Vec3 socket = Socket();
    const float length = 100.0f - socket.z;
    for (int frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE(frame);
        g_WeaponMgr.UpdateLaserSight();
        const ObjectRecord* const* s = g_WeaponMgr.m_hLaserSprites;
        // The end speck: 1 short of the wall, grown with the length.
        ASSERT_TRUE(Shown(s[0]));
        EXPECT_NEAR(glm::distance(G(s[0]->vPosition), glm::vec3(socket.x, socket.y, 99.0f)), 0.0f, 1e-3f);
        EXPECT_NEAR(s[0]->vScale.x, 0.01f * length + 2.0f, 1e-4f);
        float stepStart = 0;
        int shown = 0;
        for (uint32_t i = 1; i < CWeaponMgr::LASER_SPECKS; ++i) {
            SCOPED_TRACE(i);
            const float step = i == 1 ? 4.0f : float(i) * 1.02f * 4.0f;
            EXPECT_NEAR(s[i]->vScale.x, 0.01f + 0.0425f * float(i), 1e-5f);
            if (stepStart >= length) {
                EXPECT_FALSE(Shown(s[i])) << "a step beyond the end";
            } else if (Shown(s[i])) {
                ++shown;
                const glm::vec3 off = G(s[i]->vPosition) - G(socket);
                EXPECT_NEAR(off.x, 0.0f, 1e-4f) << "on the beam";
                EXPECT_NEAR(off.y, 0.0f, 1e-4f);
                EXPECT_GE(off.z, stepStart - 1e-4f);
                EXPECT_LT(off.z, std::min(stepStart + step, length));
            }
            stepStart += step;
        }
        // Steps 1..6 end at 4 + 4.08 x (2 + ... + 6) = 85.6 < 98: always shown.
        EXPECT_GE(shown, 6);
    }
}

TEST_F(LaserSightTest, AMissingSocketIsNamedAndShowsNothing) {
    std::snprintf(dsc_.szLightSocket, sizeof dsc_.szLightSocket, "celownik");
    g_WeaponMgr.UpdateLaserSight();
    EXPECT_TRUE(support::PrintedStartSince(kMark, "No laser socket celownik"));
    EXPECT_EQ(g_WeaponMgr.m_hLaserSprites[0], nullptr);
    slot_.hHeldModel = nullptr; // the held model not loaded yet
    g_WeaponMgr.UpdateLaserSight();
    EXPECT_EQ(g_WeaponMgr.m_hLaserSprites[0], nullptr);
}

// What releases the dust sprites at the next update.
struct ReleaseCase {
    const char* name;
    bool laserOn, weapon, laserWeapon;
};

class LaserSightRelease : public LaserSightTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(LaserSightRelease, TheObjectsGoWithTheLaserOrTheWeapon) {
    const ReleaseCase& c = GetParam();
    g_WeaponMgr.UpdateLaserSight();
    ObjectRecord* first = g_WeaponMgr.m_hLaserSprites[0];
    ASSERT_TRUE(first && first->bUsed);
    const int before = g_SpriteMgr.NumSprites();
    g_WeaponMgr.m_bLaserOn = c.laserOn;
    dsc_.bLaser = c.laserWeapon;
    if (!c.weapon) g_WeaponMgr.m_pCurrentWeapon = nullptr;
    g_Engine.m_fFrameTime = 0.02f;
    g_WeaponMgr.Update();
    if (!c.laserOn || !c.weapon) {
        for (ObjectRecord* h : g_WeaponMgr.m_hLaserSprites)
            EXPECT_EQ(h, nullptr);
        EXPECT_EQ(g_SpriteMgr.NumSprites(), before - int(CWeaponMgr::LASER_SPECKS));
    } else {
        EXPECT_EQ(g_WeaponMgr.m_hLaserSprites[0], first) << "kept, merely not placed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LaserSightRelease,
                         ::testing::Values(ReleaseCase{"LaserOff", false, true, true},
                                           ReleaseCase{"NoWeapon", true, false, true},
                                           ReleaseCase{"AWeaponWithoutALaser", true, true, false}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) { return info.param.name; });

TEST_F(LaserSightTest, TheLaserCommandTogglesAndWorldCloseReleases) {
    g_WeaponMgr.m_bLaserOn = 0;
    g_WeaponMgr.ToggleLaser();
    EXPECT_EQ(g_WeaponMgr.m_bLaserOn, 1);
    g_WeaponMgr.UpdateLaserSight();
    ASSERT_TRUE(g_WeaponMgr.m_hLaserSprites[0]);
    g_WeaponMgr.Destroy();
    EXPECT_EQ(g_WeaponMgr.m_hLaserSprites[0], nullptr);
    EXPECT_FALSE(g_WeaponMgr.m_pLaserVB);
    g_WeaponMgr.ToggleLaser();
    EXPECT_EQ(g_WeaponMgr.m_bLaserOn, 0);
}

// The strip faces the eye: its width runs across the plane of the beam and
// the eye, 0.3 wide, u along and v across.
struct QuadCase {
    const char* name;
    Vec3 start, end, eye;
};

class LaserSightQuad : public ::testing::TestWithParam<QuadCase> {};

TEST_P(LaserSightQuad, FacesTheEyeAcrossTheBeam) {
    const QuadCase& c = GetParam();
    CWeaponMgr::LaserVertex v[CWeaponMgr::LASER_VERTICES];
    CWeaponMgr::WriteLaserQuad(v, c.start, c.end, c.eye, {1, 0, 0});
    const glm::vec3 s = G(c.start), e = G(c.end), eye = G(c.eye);
    const glm::vec3 w = glm::normalize(glm::cross(e - s, s - eye)) * 0.15f;
    const glm::vec3 want[6] = {s + w, e + w, e - w, e - w, s - w, s + w};
    const float u[6] = {0, 1, 1, 1, 0, 0}, t[6] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(glm::distance(G(v[i].p), want[i]), 0.0f, 1e-4f);
        EXPECT_EQ(v[i].u, u[i]);
        EXPECT_EQ(v[i].v, t[i]);
        EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
    }
    // Seen from the eye the strip is face-on: its plane's normal lies in
    // the plane of the beam and the eye.
    const glm::vec3 n = glm::normalize(glm::cross(G(v[1].p) - G(v[0].p), G(v[4].p) - G(v[0].p)));
    EXPECT_NEAR(glm::dot(n, w), 0.0f, 1e-4f);
    EXPECT_GT(std::fabs(glm::dot(n, glm::normalize(s - eye))), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Views, LaserSightQuad,
                         ::testing::Values(QuadCase{"FromBelowRight", {3, -2, 1}, {3, -2, 400}, {0, 0, 0}},
                                           QuadCase{"Oblique", {10, 5, -4}, {-200, 80, 900}, {12, 9, -10}},
                                           QuadCase{"Downward", {0, 50, 0}, {30, -100, 20}, {-2, 52, 1}}),
                         [](const ::testing::TestParamInfo<QuadCase>& info) { return info.param.name; });

TEST(LaserSightQuadLine, AnEyeOnTheBeamsLineTakesTheViewsRightAxis) {
    CWeaponMgr::LaserVertex v[CWeaponMgr::LASER_VERTICES];
    CWeaponMgr::WriteLaserQuad(v, {0, 0, 5}, {0, 0, 50}, {0, 0, 0}, {0, 1, 0});
    EXPECT_NEAR(v[0].p.y, 0.15f, 1e-6f);
    EXPECT_NEAR(v[4].p.y, -0.15f, 1e-6f);
}

// ---- On the device -----------------------------------------------------------------------

// The red texture replaced by one flat texel, (200, 100, 0) at alpha 128,
// so that every covered pixel reads one colour.
class LaserSightOnDevice : public LaserSightTest {
  protected:
    void SetUp() override {
        ASSERT_NE(d_.dev, nullptr);
        g_pD3DInterface = d_.dev;
        LaserSightTest::SetUp();
        std::string tga(18, '\0');
        tga[2] = 2, tga[12] = 4, tga[14] = 4, tga[16] = 32, tga[17] = 0x28;
        for (int i = 0; i < 16; ++i)
            tga += std::string{char(0), char(100), char(200), char(128)};
        std::ofstream(dir_ / "textures" / CWeaponMgr::LASER_TEXTURE, std::ios::binary | std::ios::trunc)
            << tga;
        g_Renderer.ReleaseTextures();
        g_Renderer.ReleaseTexturePaths();
        g_Renderer.Init();
        g_WeaponMgr.m_dwLaserTexture = g_Renderer.GetTextureIdByName(CWeaponMgr::LASER_TEXTURE, 0, 0, 0);
    }
    void TearDown() override {
        LaserSightTest::TearDown();
        g_pD3DInterface = nullptr;
    }
    EffectDevice d_;
};

class LaserSightDraw : public SeenThroughGlm<LaserSightOnDevice> {
  protected:
    void Frame(float depth = 1.0f) {
        g_WeaponMgr.UpdateLaserSight();
        Clear(depth);
        g_WeaponMgr.RenderLaserSight();
    }
    // The texel times its alpha (the vertex colour is white) added on.
    static uint32_t Lit(uint32_t under) {
        const uint32_t texel[3] = {0, 100, 200}, alpha = 128;
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c)
            out |= std::min(255u, (texel[c] * alpha + 127) / 255 + (under >> (8 * c) & 0xFF)) << (8 * c);
        return out;
    }
};

TEST_F(LaserSightDraw, RedIsAddedAlongTheProjectedStripFacingTheCamera) {
    const Vec3 socket = Socket();
    Frame();
    ASSERT_TRUE(g_WeaponMgr.m_bLaserBeam);
    // Along the beam, where GLM projects it, the middle of the strip.
    for (float z : {2.0f, 2.4f, 2.8f}) {
        SCOPED_TRACE(z);
        ExpectNearColour(PixelAt({socket.x, socket.y, z}), Lit(kBackground), 3);
    }
    // Beside it, off the strip.
    EXPECT_EQ(PixelAt({socket.x - 1.0f, socket.y + 1.0f, 2.4f}), kBackground);
}

TEST_F(LaserSightDraw, TheStripWritesNoDepthAndGivesTheStatesBack) {
    gfx::Device* d = d_.dev;
    const std::pair<gfx::RenderState, uint32_t> before[] = {
        {gfx::RenderState::AlphaBlendEnable, 0},
        {gfx::RenderState::SrcBlend, gfx::StateValue(gfx::Blend::One)},
        {gfx::RenderState::DestBlend, gfx::StateValue(gfx::Blend::Zero)},
        {gfx::RenderState::BlendOp, gfx::StateValue(gfx::BlendOp::Subtract)},
        {gfx::RenderState::AlphaTestEnable, 1},
        {gfx::RenderState::AlphaRef, 200},
        {gfx::RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::Less)},
        {gfx::RenderState::ZEnable, 0},
        {gfx::RenderState::ZWriteEnable, 1},
    };
    for (const auto& [state, value] : before)
        d->SetRenderState(state, value);
    g_RenderStateCache.SetCullMode(false);
    const Vec3 socket = Socket();
    Frame();
    for (const auto& [state, value] : before) {
        uint32_t now = 0;
        d->GetRenderState(state, &now);
        EXPECT_EQ(now, value) << int(state);
    }
    EXPECT_TRUE(g_RenderStateCache.m_bCullOn);
    // Drawn twice over a cleared picture: had the first written depth, the
    // second would be refused where they overlap.
    d->SetRenderState(gfx::RenderState::ZEnable, 1);
    Clear(1.0f);
    g_WeaponMgr.RenderLaserSight();
    g_WeaponMgr.RenderLaserSight();
    ExpectNearColour(PixelAt({socket.x, socket.y, 2.4f}), Lit(Lit(kBackground)), 3);
    // Behind what is drawn it is hidden.
    Frame(0.0f);
    EXPECT_EQ(PixelAt({socket.x, socket.y, 2.4f}), kBackground);
}

TEST_F(LaserSightDraw, NothingIsDrawnDuringACutSceneOrWithTheLaserOff) {
    const Vec3 socket = Socket();
    support::FixtureScene scene;
    scene.Run();
    Frame();
    EXPECT_EQ(PixelAt({socket.x, socket.y, 2.4f}), kBackground);
    scene.Stop();
    Frame();
    EXPECT_NE(PixelAt({socket.x, socket.y, 2.4f}), kBackground);
    g_WeaponMgr.m_bLaserOn = 0;
    Clear(1.0f);
    g_WeaponMgr.RenderLaserSight();
    EXPECT_EQ(PixelAt({socket.x, socket.y, 2.4f}), kBackground);
}

} // namespace

} // namespace weapon_laser_test
