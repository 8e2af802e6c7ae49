// The sky shadow maps: projector indices; the light matrices against GLM
// (the cut eye, the vertical and the zero direction); map 0 kept within
// 1024 units and rebuilt beyond, every frame on request or in a cut-scene;
// map 1's size and bias by shadow quality and free video memory, the bias
// factor on every update; and on the headless device: which objects each
// map holds (read back at the texel where GLM projects their top), the
// effect's parameters, RecalculateSkyShadow off, the creation failures and
// their retry, SetProjector and the device hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FocusMgr.h"
#include "app/GameFrame.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "platform/effect/Effect.h"
#include "platform/gfx/Draw.h"
#include "platform/mesh/Mesh.h"
#include "render/EffectMgr.h"
#include "render/EnvironmentSettings.h"
#include "render/Mesh.h"
#include "render/Renderer.h"
#include "render/SkyShadowMap.h"
#include "skinmesh/SkinMesh.h"
#include "tests/EffectDevice.h"
#include "tests/support/Restore.h"
#include "tests/world/LevelFixture.h"
#include "world/EngineObjectFlags.h"
#include "world/ObjectKeys.h"

namespace sky_shadow_map_test {

namespace {

// The sky light of most tests: down and toward +x, so that the eye's offset
// of half a map's depth is whole (3 : 4 : 5).
const math::Vec3 kLight{0.6f, -0.8f, 0.0f};
// With kLight and a map depth of 9000 (map 1's after an update), the light's eye is (0,100,0) -
// (0.6,-0.8,0) x 4500 = (-2700, 3700, 0), already whole, so the cut toward zero leaves it
// unchanged.
const math::Vec3 kCamera{0, 100, 0};

// Copies the three components into a GLM vector so that engine values and GLM's can be compared
// directly.
glm::vec3 G(const math::Vec3& v) {
    return {v.x, v.y, v.z};
}

// The engine matrix is indexed by row and GLM's by column (GLM's first index picks a column), so
// the two are compared in storage order. That is how a row-vector matrix lines up with GLM's
// column-vector matrix of the same transform. The ASSERT on a non-finite entry ends only this
// helper, not the calling test.
void ExpectMatrixNear(const math::Matrix& m, const glm::mat4& g, float eps, const std::string& what) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            ASSERT_TRUE(std::isfinite(m.m[r][c])) << what << " " << r << "," << c;
            EXPECT_NEAR(m.m[r][c], g[r][c], eps) << what << " " << r << "," << c;
        }
}

// The light of a map as SkyShadowMap builds it, computed with GLM.
struct Light {
    glm::vec3 eye, direction;
    glm::mat4 view, projection;
};

// The projection is square, half the map's width on each side of the axis, with near plane 1 and
// far plane the map's depth, in a left-handed zero-to-one depth range; the map's texel size plays
// no part. Example: (3,-4,0) normalises to (0.6,-0.8,0); camera (10.5, 20.25, -30.75) and depth
// 4096 give (-1218.3, 1658.65, -30.75), cut to (-1218, 1658, -30).
Light Expected(const math::Vec3& camera, const math::Vec3& direction, uint32_t width, uint32_t depth) {
    Light l;
    l.direction = glm::normalize(G(direction));
    l.eye = glm::trunc(G(camera) - l.direction * (float(depth) / 2.0f));
    // The light counts as vertical when the horizontal part of its unit direction is under 0.01.
    // (0.001,-1,0.002) gives about 0.0022 and takes up (0,0,1); (0.02,-1,0) gives about 0.02 and
    // keeps (0,1,0), which a vertical light would run parallel to.
    const bool vertical = std::hypot(l.direction.x, l.direction.z) < 0.01f;
    l.view = glm::lookAtLH(l.eye, G(camera), vertical ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0));
    const float h = float(width) / 2.0f;
    l.projection = glm::orthoLH_ZO(-h, h, -h, h, 1.0f, float(depth));
    return l;
}

// Base fixture for every test here. Each test starts from default-constructed maps, the sky light
// (0.6,-0.8,0) in use, the camera at (0,100,0), shadow quality 2 and 512 MiB of video memory. The
// maps, the light direction and the frame hooks are put back afterwards.
class SkyMapTest : public LevelTest {
  protected:
    void SetUp() override {
        LevelTest::SetUp();
        // EndWorld runs before the maps are copied, so the copies and the fresh maps below are
        // taken with no world open; TearDown ends the world again before putting the copies back.
        g_SkyShadowMap.EndWorld();
        savedMaps_[0] = g_SkyShadowMap.m_Maps[0];
        savedMaps_[1] = g_SkyShadowMap.m_Maps[1];
        for (SkyShadowMap::Map& m : g_SkyShadowMap.m_Maps)
            m = SkyShadowMap::Map{};
        const float* d = g_EnvironmentSettings.SkyLightDirection();
        std::memcpy(savedDirection_, d, sizeof savedDirection_);
        savedFrame_ = gameframe::Installed();
        DrawShadows = DrawAnimatedShadows = RecalculateSkyShadow = true;
        RecalculateSkyLightEveryFrame = false;
        ShadowMapLevel = 2;
        // 512 << 20 is 536870912 bytes, above the 280000000 where the near-map table switches.
        // With quality 2 this gives map 1 512 texels and bias 0.84 unless a test sets otherwise.
        g_Debug.m_dwVideoMemoryAtCreation = 512u << 20;
        g_EnvironmentSettings.m_bSkyLightInUse = true;
        SetDirection(kLight);
        g_Camera.SetPosition(kCamera);
        g_SkyShadowMap.Reset();
    }
    void TearDown() override {
        g_Renderer.StopPassRecording();
        g_SkyShadowMap.EndWorld();
        g_SkyShadowMap.m_Maps[0] = savedMaps_[0];
        g_SkyShadowMap.m_Maps[1] = savedMaps_[1];
        g_EnvironmentSettings.SetSkyLightDirection(savedDirection_);
        gameframe::Install(savedFrame_);
        LevelTest::TearDown();
    }

    // The engine takes the direction as three floats, not normalised here; a zero vector is passed
    // on as it is.
    static void SetDirection(const math::Vec3& d) {
        const float v[3] = {d.x, d.y, d.z};
        g_EnvironmentSettings.SetSkyLightDirection(v);
    }
    // The tests' cases call map 0 far and map 1 near; the reference lets a test change a map's
    // fields directly.
    static SkyShadowMap::Map& MapOf(int i) { return g_SkyShadowMap.m_Maps[i]; }

    SkyShadowMap::Map savedMaps_[2];
    // The seven globals the tests change, with the template types in the same order as the
    // arguments. Members are built before SetUp runs, so support::Restore receives them before
    // SetUp changes any of them.
    support::Restore<bool, bool, uint32_t, bool, bool, uint32_t, bool> saved_{
        DrawShadows,
        DrawAnimatedShadows,
        ShadowMapLevel,
        RecalculateSkyShadow,
        RecalculateSkyLightEveryFrame,
        g_Debug.m_dwVideoMemoryAtCreation,
        g_EnvironmentSettings.m_bSkyLightInUse};
    // Filled in SetUp from the three floats SkyLightDirection points to, and set back in TearDown.
    float savedDirection_[3] = {};
    // The frame hooks installed when the test began; FarMapMoves installs its own cut-scene hook,
    // and TearDown reinstalls these.
    gameframe::Hooks savedFrame_;
};

// ---- Projectors and matrices -----------------------------------------------------------------------

TEST_F(SkyMapTest, ProjectorIndicesOutsideZeroAndOneMeanMap1) {
    g_SkyShadowMap.EndWorld(); // only stored while no world is open
    // SetProjector takes (index, size, width, depth, bias); each case writes size, size + 1, size
    // + 2 and size / 1000, then checks the map it must land in. Indices 1, 2, -1 and 5 all land in
    // map 1, so after the loop map 1 holds the last case's 500, 501, 502 and 0.5.
    struct Case {
        int set;
        int size;
        int read; // the map whose values GetProjector(set) must give
    } cases[] = {{0, 100, 0}, {1, 200, 1}, {2, 300, 1}, {-1, 400, 1}, {5, 500, 1}};
    for (const Case& c : cases) {
        g_SkyShadowMap.SetProjector(c.set, c.size, c.size + 1, c.size + 2, float(c.size) / 1000.0f);
        EXPECT_EQ(int(MapOf(c.read).dwSize), c.size) << "SetProjector(" << c.set << ")";
        EXPECT_EQ(int(MapOf(c.read).dwDepth), c.size + 2) << "SetProjector(" << c.set << ")";
    }
    EXPECT_EQ(MapOf(0).dwSize, 100u) << "map 0 kept its own";
    int size = 0, width = 0, depth = 0;
    float bias = 0;
    g_SkyShadowMap.GetProjector(5, &size, &width, &depth, &bias);
    EXPECT_EQ(size, 500);
    EXPECT_EQ(width, 501);
    EXPECT_EQ(depth, 502);
    EXPECT_FLOAT_EQ(bias, 0.5f);
    // Only the size is asked for, with the other outputs null, and map 0 still gives the 100 of
    // the first case.
    g_SkyShadowMap.GetProjector(0, &size, nullptr, nullptr, nullptr);
    EXPECT_EQ(size, 100);
    // No world is open, so storing the projectors made no render targets for either map.
    EXPECT_FALSE(g_SkyShadowMap.HasTargets(0) || g_SkyShadowMap.HasTargets(1)) << "nothing made";
}

// A default Map is 2048 texels, 12000 wide, 9000 deep, with bias 0.76 and a centre at x = -1e8,
// far from any camera used here. One update gives map 1 width 4400 and depth 9200, while map 0
// keeps the projector it has.
TEST_F(SkyMapTest, ConstructorValuesAndTheNearMapsUpdate) {
    const SkyShadowMap::Map fresh;
    EXPECT_EQ(fresh.dwSize, 2048u);
    EXPECT_EQ(fresh.dwWidth, 12000u);
    EXPECT_EQ(fresh.dwDepth, 9000u);
    EXPECT_FLOAT_EQ(fresh.fBias, 0.76f);
    EXPECT_EQ(fresh.vCentre.x, -1e8f);
    g_SkyShadowMap.Update();
    EXPECT_EQ(MapOf(1).dwWidth, 4400u);
    EXPECT_EQ(MapOf(1).dwDepth, 9200u);
    EXPECT_EQ(MapOf(0).dwWidth, 12000u) << "map 0 keeps its projector";
    // Without "Draw shadows" nothing changes.
    MapOf(1).dwWidth = 7;
    DrawShadows = false;
    g_SkyShadowMap.Update();
    EXPECT_EQ(MapOf(1).dwWidth, 7u);
}

struct MatrixCase {
    const char* name;
    math::Vec3 direction;
    math::Vec3 camera;
};

class LightMatrices : public SkyMapTest, public ::testing::WithParamInterface<MatrixCase> {};

// Eye = camera - unit direction x depth / 2, each coordinate cut toward
// zero; an orthographic projection of the map's width and depth; a look at
// the (uncut) camera, up (0, 1, 0), or (0, 0, 1) for a vertical light.
TEST_P(LightMatrices, FollowTheCameraAsGlmBuildsThem) {
    // Map 0 gets a 2048 by 4096 projector so the two maps differ, and each map is checked against
    // GLM with its own width and depth. The cut eye must match exactly. The view is allowed 2e-3
    // because its translation terms run into the thousands; the projection only 1e-7 because its
    // terms are as small as 2 / 2048 and 1 / 4095.
    const MatrixCase& c = GetParam();
    SetDirection(c.direction);
    g_Camera.SetPosition(c.camera);
    g_SkyShadowMap.m_Maps[0].dwWidth = 2048;
    g_SkyShadowMap.m_Maps[0].dwDepth = 4096;
    g_SkyShadowMap.Update();
    for (int i = 0; i < 2; ++i) {
        const SkyShadowMap::Map& m = MapOf(i);
        const Light want = Expected(c.camera, c.direction, m.dwWidth, m.dwDepth);
        const std::string what = std::string(c.name) + " map " + std::to_string(i);
        EXPECT_EQ(G(m.vCentre), want.eye) << what;
        EXPECT_NEAR(glm::length(G(m.vDirection) - want.direction), 0.0f, 1e-6f) << what;
        ExpectMatrixNear(m.mView, want.view, 2e-3f, what + " view");
        ExpectMatrixNear(m.mProjection, want.projection, 1e-7f, what + " projection");
        // A newly built light leaves each map marked to be drawn.
        EXPECT_FALSE(m.bUpToDate) << what;
    }
}

// The vertical cases take up (0,0,1). StraightDownLong's (0,-7,0) normalises to StraightDown's
// direction, StraightUp puts the eye below the camera, and JustNotVertical sits just above the
// 0.01 limit.
INSTANTIATE_TEST_SUITE_P(
    Directions, LightMatrices,
    ::testing::Values(MatrixCase{"Slanted", kLight, kCamera},
                      MatrixCase{"NotOfUnitLength", {3, -4, 0}, {10.5f, 20.25f, -30.75f}},
                      MatrixCase{"TheDemoWorlds", {-0.5f, -0.70710677f, -0.5f}, {-417.3f, 96.8f, 233.1f}},
                      MatrixCase{"StraightDown", {0, -1, 0}, {0, 100, 0}},
                      MatrixCase{"StraightDownLong", {0, -7, 0}, {-12.5f, 60, 31.75f}},
                      MatrixCase{"StraightUp", {0, 1, 0}, {3, 4, 5}},
                      MatrixCase{"AlmostVertical", {0.001f, -1, 0.002f}, {250.5f, 80, -90.25f}},
                      MatrixCase{"JustNotVertical", {0.02f, -1, 0}, {0, 100, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A zero direction would put the eye on the look-at point: the matrices stay
// as they were, and the map is drawn empty once; with a direction again the
// maps are built at once, wherever the camera is.
TEST_F(SkyMapTest, AZeroDirectionLeavesTheMatricesAsTheyWere) {
    // The first update builds both maps' matrices from kLight. These are kept, and both maps are
    // marked drawn, so any later staleness comes from the zero direction.
    g_SkyShadowMap.Update();
    const SkyShadowMap::Map before[2] = {MapOf(0), MapOf(1)};
    for (SkyShadowMap::Map& m : g_SkyShadowMap.m_Maps)
        m.bUpToDate = 1;
    SetDirection({0, 0, 0});
    // A move of 3000 units, well beyond the 1024 that rebuilds map 0 in FarMapMoves, still changes
    // no matrix while there is no direction.
    g_Camera.SetPosition(kCamera + math::Vec3{3000, 0, 0});
    for (int frame = 0; frame < 2; ++frame) {
        g_SkyShadowMap.Update();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(MapOf(i).mView, before[i].mView) << i;
            EXPECT_EQ(MapOf(i).mProjection, before[i].mProjection) << i;
            EXPECT_TRUE(MapOf(i).bNoDirection) << i;
            EXPECT_EQ(MapOf(i).bUpToDate, frame == 0 ? 0 : 1) << "stale once, to be drawn empty: " << i;
            MapOf(i).bUpToDate = 1; // drawn
        }
    }
    SetDirection(kLight);
    g_Camera.SetPosition(kCamera);
    g_SkyShadowMap.Update();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(MapOf(i).bNoDirection) << i;
        EXPECT_FALSE(MapOf(i).bUpToDate) << "built again, though the camera is back where it was: " << i;
        // Same camera and same direction, so the rebuilt view equals the first one exactly.
        EXPECT_EQ(MapOf(i).mView, before[i].mView) << i;
    }
}

// ---- Map 1's size and bias -------------------------------------------------------------------------

struct QualityCase {
    // One row of the near map's table: the shadow quality, the free video memory in bytes, and the
    // size and bias map 1 must get.
    uint32_t quality;
    uint32_t freeVideoMemory;
    uint32_t size;
    float bias;
};

class NearMapQuality : public SkyMapTest, public ::testing::WithParamInterface<QualityCase> {};

// The quality factor is applied by every update (and by the creation, to the
// same value), so the bias does not depend on which ran last.
TEST_P(NearMapQuality, SizeAndBiasFollowTheShadowQualityAndTheFreeVideoMemory) {
    // Update and creation alternate three times, so a bias scaled twice, or one left from the
    // other path, would show. The shader's epsilon is the bias times 0.0037; at quality 2 with
    // ample memory that is 0.84 x 0.0037 = 0.003108.
    const QualityCase& c = GetParam();
    ShadowMapLevel = c.quality;
    g_Debug.m_dwVideoMemoryAtCreation = c.freeVideoMemory;
    for (int round = 0; round < 3; ++round) {
        g_SkyShadowMap.Update();
        EXPECT_FLOAT_EQ(MapOf(1).fBias, c.bias) << "update " << round;
        g_SkyShadowMap.CreateRenderTextures(1); // no device: only the values
        EXPECT_FLOAT_EQ(MapOf(1).fBias, c.bias) << "creation " << round;
        EXPECT_EQ(MapOf(1).dwSize, c.size);
    }
    EXPECT_FLOAT_EQ(g_SkyShadowMap.ShadowEpsilon(1), c.bias * 0.0037f);
    float bias = 0;
    g_SkyShadowMap.GetProjector(1, nullptr, nullptr, nullptr, &bias);
    EXPECT_FLOAT_EQ(bias, c.bias);
}

// Quality 0, 1 and 2 give sizes 2048, 1024 and 512, and quality 5 behaves like 2. Below 280000000
// bytes each bias is 4/3 of the one at or above it (0.4 against 0.3, 0.8 against 0.6, 1.12 against
// 0.84); 279999999 and 280000000 pin the boundary. No name generator is given, so the cases are
// numbered.
INSTANTIATE_TEST_SUITE_P(
    Options, NearMapQuality,
    ::testing::Values(QualityCase{0, 279999999, 2048, 0.4f}, QualityCase{0, 280000000, 2048, 0.3f},
                      QualityCase{1, 0, 1024, 0.8f}, QualityCase{1, 512u << 20, 1024, 0.6f},
                      QualityCase{2, 279999999, 512, 1.12f}, QualityCase{2, 280000000, 512, 0.84f},
                      QualityCase{5, 280000000, 512, 0.84f}));

// ---- On the device ----------------------------------------------------------------------------------

class SkyMapDeviceTest : public SkyMapTest {
  protected:
    // The EffectDevice member supplies the device that becomes the engine's global one. SetUp adds
    // a D24S8 depth format, the static and skinned vertex declarations in slots 0 and 1, and the
    // SkyDepth effect, so that RenderSkyDepth can draw both maps.
    void SetUp() override {
        SkyMapTest::SetUp();
        ASSERT_NE(d_.dev, nullptr);
        g_pD3DInterface = d_.dev;
        // An empty slot 0 means the skinned-texture list, which DrawFrame ends with a null, starts
        // empty.
        g_Renderer.m_pSkinMeshTextures[0] = nullptr;
        savedDepthFormat_ = g_DepthStencilFormat;
        g_DepthStencilFormat = gfx::Format::D24S8;
        d_.dev->CreateVertexDeclaration(mesh::kStaticMeshElements, &g_pVertexDeclarations[0]);
        d_.dev->CreateVertexDeclaration(mesh::kSkinnedMeshElements, &g_pVertexDeclarations[1]);
        const std::string path = std::string(ZT_SOURCE_DIR) + "/data/fx/SkyDepth.fxc";
        fx_ = g_EffectMgr.CreateEffect("SkyDepth", path.c_str());
        ASSERT_TRUE(fx_ && fx_->pEffect);
        // Map 0 becomes 512 texels over 4096 units, 8 units a texel, and 4000 deep; from (0,100,0)
        // its eye is (0,100,0) - (0.6,-0.8,0) x 2000 = (-1200, 1700, 0).
        SkyShadowMap::Map& far = MapOf(0);
        far.dwSize = 512;
        far.dwWidth = 4096;
        far.dwDepth = 4000;
        // A floor slab whose top is y = 0, 1024 units square.
        floor_ = Shown(Make(OT_MESH, {0, -16, 0}, "floor"));
        // The box model is 64 high, so a y scale of 0.25 makes the slab 16 high with its top at
        // -16 + 16 = 0.
        SetObjectScale(floor_, {16, 0.25f, 16});
    }
    // Undoes SetUp in reverse order. The declarations are released and the depth format restored
    // before the base teardown, and the global device pointer is cleared last because it points at
    // the EffectDevice member's device.
    void TearDown() override {
        g_Renderer.m_pSkinMeshTextures[0] = nullptr;
        g_Renderer.m_bNearMeshes = g_Renderer.m_bNearSkinMeshes = 0;
        g_SkyShadowMap.EndWorld();
        g_EffectMgr.Destroy();
        for (gfx::VertexDeclaration*& decl : g_pVertexDeclarations) {
            if (decl) decl->Release();
            decl = nullptr;
        }
        g_DepthStencilFormat = savedDepthFormat_;
        SkyMapTest::TearDown();
        g_Renderer.ReleaseTextures();
        g_Engine.m_bQuit = 0;
        g_pD3DInterface = nullptr;
    }

    // Sets the visible flag; a null record fails the check and is returned as null.
    static ObjectRecord* Shown(ObjectRecord* h) {
        EXPECT_TRUE(h);
        if (h) h->dwFlags |= objflags::kFlagVisible;
        return h;
    }

    // One frame: the object frame (casters), the maps' update, the skinned
    // list of the skinned meshes made so far, and both maps drawn.
    void DrawFrame() {
        // The object frame runs first, so the casters (and, on a first frame, the rigid bodies)
        // exist before the maps are updated and drawn.
        Frame(0.02f);
        g_SkyShadowMap.Update();
        uint32_t n = 0;
        // Each used skinned mesh from FIRST_SKINMESH up to the high-water slot adds its first
        // texture to the renderer's list. A texture already listed is skipped by a linear search,
        // and the list is ended with a null.
        for (int slot = EEngine::FIRST_SKINMESH; slot < g_Engine.m_iSkinMeshHighWater; ++slot) {
            const ObjectRecord* h = g_Engine.Object(slot);
            strtexture* t = h->bUsed && h->SkinMesh()
                                ? g_Renderer.GetTexture(h->SkinMesh()->FirstTextureIds()[0])
                                : nullptr;
            bool listed = false;
            for (uint32_t k = 0; k < n; ++k)
                listed = listed || g_Renderer.m_pSkinMeshTextures[k] == t;
            if (t && !listed) g_Renderer.m_pSkinMeshTextures[n++] = t;
        }
        g_Renderer.m_pSkinMeshTextures[n] = nullptr;
        // Both maps are asked for every frame; whether a map is really redrawn depends on its
        // state, as the recorded passes in later tests show.
        g_Renderer.RenderSkyDepth(0);
        g_Renderer.RenderSkyDepth(1);
    }

    // The map's texels, row after row.
    std::vector<float> ReadMap(int i) {
        // Gives an empty vector when the map has no surface, which the tests take as a map that
        // was not made.
        const SkyShadowMap::Map& m = MapOf(i);
        std::vector<float> out;
        if (!m.pSurface) return out;
        gfx::Surface* memory = nullptr;
        // The render target is copied into a system-memory R32F surface of the map's size, which
        // can be locked for reading.
        EXPECT_EQ(d_.dev->CreateOffscreenPlainSurface(m.dwSize, m.dwSize, gfx::Format::R32F,
                                                      gfx::Pool::SystemMem, &memory),
                  gfx::Result::Ok);
        EXPECT_EQ(d_.dev->GetRenderTargetData(m.pSurface, memory), gfx::Result::Ok);
        gfx::LockedRect r;
        EXPECT_EQ(memory->LockRect(&r, nullptr, gfx::lock::ReadOnly), gfx::Result::Ok);
        out.resize(size_t(m.dwSize) * m.dwSize);
        // Copied row by row, because the locked pitch may be wider than a row of dwSize floats.
        for (uint32_t y = 0; y < m.dwSize; ++y)
            std::memcpy(&out[size_t(y) * m.dwSize],
                        static_cast<const uint8_t*>(r.pBits) + size_t(y) * r.Pitch, m.dwSize * sizeof(float));
        memory->UnlockRect();
        memory->Release();
        return out;
    }

    // What map i holds where a world point projects (GLM, from the camera
    // and the light), and that point's own light depth.
    struct Probe {
        float held = -1.0f, depth = -1.0f;
    };
    // Projects with GLM's light, not the map's own matrices, so a wrongly built map shows as a
    // depth mismatch. The light is orthographic, so clip w is 1 and no divide is needed. Clip x
    // from -1 to 1 maps to columns 0 to size, and y is flipped because row 0 is the top. Example:
    // the camera (0,100,0) in map 0 lands at texel (256, 256), depth (2000 - 1) / 3999, about
    // 0.50.
    Probe At(int i, const std::vector<float>& texels, const math::Vec3& p) const {
        const SkyShadowMap::Map& m = MapOf(i);
        const Light l = Expected(g_Camera.GetPosition(), kLight, m.dwWidth, m.dwDepth);
        const glm::vec4 clip = l.projection * l.view * glm::vec4(G(p), 1.0f);
        const int x = int((clip.x + 1.0f) * 0.5f * float(m.dwSize));
        const int y = int((1.0f - clip.y) * 0.5f * float(m.dwSize));
        Probe out;
        out.depth = clip.z;
        // Off the map or without texels, held stays -1 while depth is still filled in; -1 passes
        // neither Holds nor Behind for a depth between 0 and 1.
        if (x < 0 || y < 0 || x >= int(m.dwSize) || y >= int(m.dwSize) || texels.empty()) return out;
        out.held = texels[size_t(y) * m.dwSize + size_t(x)];
        return out;
    }
    // Whether the map holds the point's surface (its depth within a texel's
    // slope) rather than something behind it.
    static bool Holds(const Probe& p) { return std::fabs(p.held - p.depth) < 2e-3f; }
    // Behind asks for twice Holds' margin. A top at y = 64 that a map leaves out shows the floor
    // 64 / 0.8 = 80 units further along the light: 80 / 3999, about 0.02, deeper in map 0, and 80
    // / 9199, about 0.0087, in map 1, both past 4e-3.
    static bool Behind(const Probe& p) { return p.held > p.depth + 4e-3f; }

    // Searches the renderer's pass records, which are filled only for frames drawn between
    // StartPassRecording and StopPassRecording.
    bool Recorded(const char* name) const {
        for (uint32_t k = 0; k < g_Renderer.PassRecordCount(); ++k)
            if (std::string(g_Renderer.GetPassRecord(k).szName) == name) return true;
        return false;
    }

    // The headless device the maps are drawn on; fx_ is the SkyDepth effect whose parameters are
    // read back, and floor_ the slab every caster stands on.
    EffectDevice d_;
    EffectRecord* fx_ = nullptr;
    ObjectRecord* floor_ = nullptr;
    gfx::Format savedDepthFormat_ = gfx::Format::D16;
};

// The centre of a box's top (the box model stands on its origin, 64 high).
math::Vec3 TopOf(const ObjectRecord* h) {
    // Only a mesh's y scale is applied; a skinned box's top is taken as 64 above its origin. For
    // the floor this gives -16 + 64 x 0.25 = 0.
    return h->vPosition + math::Vec3{0, 64.0f * (h->dwType == OT_SKINMESH ? 1.0f : h->vScale.y), 0};
}

// The parameters start from their reset values with shape 1; the body itself appears only after an
// object frame.
void RigidBody(ObjectRecord* h) {
    RigidBodyPhysicsParams p;
    p.Reset();
    p.iShape = 1;
    SetObjectRigidBodyPhysicsParams(h, p);
}

// A texture record of its own for the object's subset 0, described by `set`.
void OwnTexture(ObjectRecord* h, const char* name, std::function<void(strtexture*)> set) {
    // The record is made and described before subset 0 is pointed at it. The ASSERT ends only this
    // helper, so a failed record leaves the object's textures as they were.
    strtexture* t = g_Renderer.AddTextureRecord(name);
    ASSERT_TRUE(t);
    set(t);
    h->Mesh()->m_dwTextureId[0] = t->id;
}

// inFar and inNear say whether map 0 and map 1 must hold the caster's top.
struct CasterCase {
    const char* name;
    uint32_t type;
    std::function<void(ObjectRecord*)> prepare;
    math::Vec3 camera;
    bool inFar, inNear;
    // A rigid crate beside the camera (the near-meshes byte without a near
    // skinned mesh keeps the skinned meshes out of map 1).
    bool nearCrate = false;
};

class MapCasters : public SkyMapDeviceTest, public ::testing::WithParamInterface<CasterCase> {};

// The caster stands at the origin on the floor, with its top at y = 64. Where a map must hold it,
// the texel under the top has the top's light depth; otherwise that texel must hold something
// deeper, the floor beyond the top along the light.
TEST_P(MapCasters, EachMapHoldsItsCastersAtTheTexelsWhereTheirTopsProject) {
    const CasterCase& c = GetParam();
    g_Camera.SetPosition(c.camera);
    ObjectRecord* h = Shown(Make(c.type, {0, 0, 0}, "caster"));
    ASSERT_TRUE(h);
    if (c.prepare) c.prepare(h);
    if (c.nearCrate) {
        ObjectRecord* crate = Shown(Make(OT_MESH, c.camera + math::Vec3{0, -100, 300}, "near_crate"));
        SetObjectScale(crate, {0.25f, 0.25f, 0.25f});
        RigidBody(crate);
    }
    DrawFrame();
    DrawFrame(); // the rigid bodies are made by the first object frame
    for (int i = 0; i < 2; ++i) {
        const std::vector<float> texels = ReadMap(i);
        ASSERT_FALSE(texels.empty()) << "map " << i;
        const Probe top = At(i, texels, TopOf(h));
        const bool wanted = i == 0 ? c.inFar : c.inNear;
        if (wanted) {
            EXPECT_TRUE(Holds(top)) << "map " << i << " holds the top: " << top.held << " for " << top.depth;
        } else {
            EXPECT_TRUE(Behind(top)) << "map " << i << " sees past it: " << top.held << " for " << top.depth;
        }
    }
}

// 1700 units along -x from the casters at the origin; in the cases, this distance keeps a rigid
// body out of map 1 but not a skinned box drawn alone.
const math::Vec3 kFarCamera{-1700, 100, 0};

// Only a plain static mesh reaches map 0, and rigid bodies and skinned boxes reach only map 1. The
// no-shadow byte, the no-sky-shadow flag, a translucent, do-not-cast-shadow or transparent subset,
// and an unshown object each keep a caster out of both maps. A rigid body's transparent subset is
// still drawn solid in map 1.
INSTANTIATE_TEST_SUITE_P(
    Objects, MapCasters,
    ::testing::Values(
        CasterCase{"StaticMesh", OT_MESH, nullptr, kCamera, true, false},
        CasterCase{"NoShadowByte", OT_MESH, [](ObjectRecord* h) { h->bNoShadow = 1; }, kCamera, false, false},
        CasterCase{"CastsNoSkyShadow", OT_MESH,
                   [](ObjectRecord* h) { h->dwFlags2 |= objflags::kFlag2NoSkyShadow; }, kCamera, false,
                   false},
        CasterCase{"TranslucentSubset", OT_MESH,
                   [](ObjectRecord* h) {
                       OwnTexture(h, "glass_test.tga", [](strtexture* t) { t->desc.bTranslucent = 1; });
                   },
                   kCamera, false, false},
        CasterCase{"DoNotCastShadowSubset", OT_MESH,
                   [](ObjectRecord* h) {
                       OwnTexture(h, "leaves_test.tga", [](strtexture* t) { t->desc.bDoNotCastShadow = 1; });
                   },
                   kCamera, false, false},
        CasterCase{"TransparentSubset", OT_MESH,
                   [](ObjectRecord* h) {
                       OwnTexture(h, "grate_test.tga", [](strtexture* t) { t->desc.bTransparent = 1; });
                   },
                   kCamera, false, false},
        CasterCase{"TransparentSubsetOfARigidBodyIsSolidInTheNearMap", OT_MESH,
                   [](ObjectRecord* h) {
                       RigidBody(h);
                       OwnTexture(h, "grate_test.tga", [](strtexture* t) { t->desc.bTransparent = 1; });
                   },
                   kCamera, false, true},
        CasterCase{"RigidBody", OT_MESH, RigidBody, kCamera, false, true},
        CasterCase{"RigidBodyFarFromTheCamera", OT_MESH, RigidBody, kFarCamera, false, false},
        CasterCase{"RigidBodyWithTheNoShadowByte", OT_MESH,
                   [](ObjectRecord* h) {
                       RigidBody(h);
                       h->bNoShadow = 1;
                   },
                   kCamera, false, false},
        CasterCase{"SkinnedBox", OT_SKINMESH, nullptr, kCamera, false, true},
        CasterCase{"SkinnedBoxCastsNoSkyShadow", OT_SKINMESH,
                   [](ObjectRecord* h) { h->dwFlags2 |= objflags::kFlag2NoSkyShadow; }, kCamera, false,
                   false},
        CasterCase{"SkinnedBoxNotShown", OT_SKINMESH,
                   [](ObjectRecord* h) { h->dwFlags &= ~objflags::kFlagVisible; }, kCamera, false, false},
        CasterCase{"FarSkinnedBoxAlone", OT_SKINMESH, nullptr, kFarCamera, false, true},
        CasterCase{"FarSkinnedBoxBesideANearCrate", OT_SKINMESH, nullptr, kFarCamera, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The mend of the near bytes: a crate that came near and left does not keep
// the far skinned meshes out of map 1.
TEST_F(SkyMapDeviceTest, ACrateThatLeavesLetsTheSkinnedMeshesBackIntoTheNearMap) {
    // The crate starts 300 units from the far camera along z and 100 below it. Moved to z = -3000
    // it is 3000 away, so the next frame has no near meshes and draws the skinned ones into map 1
    // again.
    ObjectRecord* skinned = Shown(Make(OT_SKINMESH, {0, 0, 0}, "skinned"));
    ObjectRecord* crate = Shown(Make(OT_MESH, {-1700, 0, 300}, "crate"));
    SetObjectScale(crate, {0.25f, 0.25f, 0.25f});
    RigidBody(crate);
    g_Camera.SetPosition(kFarCamera);
    DrawFrame();
    DrawFrame();
    EXPECT_TRUE(Behind(At(1, ReadMap(1), TopOf(skinned)))) << "kept out beside the near crate";
    SetObjectPosition(crate, {-1700, 0, -3000});
    g_Renderer.StartPassRecording();
    DrawFrame();
    g_Renderer.StopPassRecording();
    EXPECT_TRUE(Recorded("ERenderer::RenderShadowSkinmeshes"));
    EXPECT_FALSE(Recorded("ERenderer::RenderShadowNearMeshes")) << "nothing near any more";
    EXPECT_TRUE(Holds(At(1, ReadMap(1), TopOf(skinned))));
}

// The floor beside a static crate lies deeper in map 0 than the crate's top,
// and the whole map beyond the floor keeps the clear value 1.0.
TEST_F(SkyMapDeviceTest, Map0HoldsTheCratesTopAboveTheFloorBesideIt) {
    ObjectRecord* crate = Shown(Make(OT_MESH, {100, 0, 0}, "crate"));
    // What the maps' drawing keeps and puts back: render target, depth
    // surface and a viewport of the caller's.
    gfx::Surface *target = nullptr, *depth = nullptr;
    d_.dev->GetRenderTarget(0, &target);
    d_.dev->GetDepthStencilSurface(&depth);
    // Afterwards only X, Height and MaxZ are checked, against 2, 10 and 0.75.
    const gfx::Viewport viewport{2, 3, 20, 10, 0.25f, 0.75f};
    d_.dev->SetViewport(viewport);
    DrawFrame();
    gfx::Surface *targetAfter = nullptr, *depthAfter = nullptr;
    d_.dev->GetRenderTarget(0, &targetAfter);
    d_.dev->GetDepthStencilSurface(&depthAfter);
    gfx::Viewport viewportAfter;
    d_.dev->GetViewport(&viewportAfter);
    EXPECT_EQ(targetAfter, target);
    EXPECT_EQ(depthAfter, depth);
    EXPECT_EQ(viewportAfter.X, 2u);
    EXPECT_EQ(viewportAfter.Height, 10u);
    EXPECT_EQ(viewportAfter.MaxZ, 0.75f);
    // Each surface got before and after the frame is released once.
    for (gfx::Surface* s : {target, depth, targetAfter, depthAfter})
        s->Release();
    const std::vector<float> texels = ReadMap(0);
    const Probe top = At(0, texels, TopOf(crate));
    // The floor point lies 100 units along -z from the crate's centre, off its top. Its dot
    // product with the light direction is 60, against 60 - 51.2 = 8.8 for the top (100,64,0), so
    // the top is 51.2 units, about 0.0128 of map 0's depth, nearer the light.
    const Probe floor = At(0, texels, {100, 0, -100});
    EXPECT_TRUE(Holds(top)) << top.held << " for " << top.depth;
    EXPECT_TRUE(Holds(floor)) << floor.held << " for " << floor.depth;
    EXPECT_LT(top.held, floor.held);
    // Texel 0 is the top-left corner, about 2048 units across the light from the camera, well
    // outside the 1024-square floor.
    EXPECT_EQ(texels[0], 1.0f) << "a corner far beyond the floor";
}

struct MoveCase {
    const char* name;
    math::Vec3 move;
    bool everyFrame, cutScene;
    bool redrawn;
};

class FarMapMoves : public SkyMapDeviceTest, public ::testing::WithParamInterface<MoveCase> {};

// Read by the cut-scene hook the test installs, so that each frame can be in or out of a cut
// scene.
bool g_bCutScene = false;

// The first frame draws map 0 with the crate at x = 100. Moving the crate to -200 changes the
// texels only if map 0 is redrawn. Whether rebuilt or not, the map ends the frame marked drawn.
TEST_P(FarMapMoves, Map0IsRedrawnOnlyWhenItsCentreMustMove) {
    const MoveCase& c = GetParam();
    gameframe::Hooks frame = gameframe::Installed();
    frame.CutSceneRunning = [] { return g_bCutScene; };
    gameframe::Install(frame);
    g_bCutScene = false;
    ObjectRecord* crate = Shown(Make(OT_MESH, {100, 0, 0}, "crate"));
    DrawFrame();
    const math::Matrix view = MapOf(0).mView;
    const std::vector<float> before = ReadMap(0);
    // Something moves that only a redraw shows.
    SetObjectPosition(crate, {-200, 0, 0});
    RecalculateSkyLightEveryFrame = c.everyFrame;
    g_bCutScene = c.cutScene;
    g_Camera.SetPosition(kCamera + c.move);
    g_Renderer.StartPassRecording();
    DrawFrame();
    g_Renderer.StopPassRecording();
    g_bCutScene = false;
    EXPECT_EQ(Recorded("ERenderer::RenderShadowMeshes"), c.redrawn);
    if (c.redrawn) {
        const Light l = Expected(g_Camera.GetPosition(), kLight, MapOf(0).dwWidth, MapOf(0).dwDepth);
        ExpectMatrixNear(MapOf(0).mView, l.view, 2e-3f, "rebuilt view");
        EXPECT_TRUE(Holds(At(0, ReadMap(0), TopOf(crate)))) << "drawn where the crate is now";
    } else {
        EXPECT_EQ(ReadMap(0), before) << "the texture is kept";
        EXPECT_EQ(MapOf(0).mView, view);
    }
    EXPECT_TRUE(MapOf(0).bUpToDate);
}

// Each move is along one axis. Moves of 1000 and 1023 keep map 0, while 1024 in either direction
// rebuilds it; at an unchanged position only the every-frame option or a cut scene rebuilds it.
INSTANTIATE_TEST_SUITE_P(Moves, FarMapMoves,
                         ::testing::Values(MoveCase{"Stays", {}, false, false, false},
                                           MoveCase{"Moves1000", {1000, 0, 0}, false, false, false},
                                           MoveCase{"Moves1023Up", {0, 1023, 0}, false, false, false},
                                           MoveCase{"Moves1024", {0, 0, 1024}, false, false, true},
                                           MoveCase{"Moves1024Back", {-1024, 0, 0}, false, false, true},
                                           MoveCase{"EveryFrameOn", {}, true, false, true},
                                           MoveCase{"InACutScene", {}, false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameter table of RenderSkyDepth, checked on the effect after each map
// is drawn, against GLM.
TEST_F(SkyMapDeviceTest, TheEffectParametersOfEachMap) {
    g_Camera.SetPosition({33.5f, 120.25f, -70.75f});
    ShadowMapLevel = 1;
    g_Debug.m_dwVideoMemoryAtCreation = 100000000;
    effect::Effect* e = fx_->pEffect;
    auto param = [&](const char* name) { return e->GetParameterByName(effect::Handle(), name); };
    for (int i = 0; i < 2; ++i) {
        g_SkyShadowMap.Update();
        MapOf(0).bUpToDate = MapOf(1).bUpToDate = 1;
        MapOf(i).bUpToDate = 0;
        g_Renderer.RenderSkyDepth(i);
        ASSERT_TRUE(MapOf(i).bUpToDate) << i;
        const SkyShadowMap::Map& m = MapOf(i);
        const Light l = Expected(g_Camera.GetPosition(), kLight, m.dwWidth, m.dwDepth);
        const std::string what = "map " + std::to_string(i);
        math::Matrix got;
        e->GetMatrix(param("g_mView"), &got);
        ExpectMatrixNear(got, l.view, 2e-3f, what + " g_mView");
        e->GetMatrix(param("g_mProj"), &got);
        ExpectMatrixNear(got, l.projection, 1e-7f, what + " g_mProj");
        math::Vec4 v;
        e->GetVector(param("g_vLightDir"), &v);
        // The light direction in the light's own view space, with w 0. The view looks along it, so
        // it comes out close to (0,0,1).
        const glm::vec3 dir = glm::normalize(glm::vec3(l.view * glm::vec4(l.direction, 0.0f)));
        EXPECT_NEAR(v.x, dir.x, 1e-5f) << what;
        EXPECT_NEAR(v.y, dir.y, 1e-5f) << what;
        EXPECT_NEAR(v.z, dir.z, 1e-5f) << what;
        EXPECT_EQ(v.w, 0.0f) << what;
        e->GetVector(param("g_vLightPos"), &v);
        // The eye in its own view space is close to the origin; 0.05 allows for rounding in the
        // view's large translation terms.
        const glm::vec4 pos = l.view * glm::vec4(l.eye, 1.0f);
        EXPECT_NEAR(v.x, pos.x, 0.05f) << what;
        EXPECT_NEAR(v.y, pos.y, 0.05f) << what;
        EXPECT_NEAR(v.z, pos.z, 0.05f) << what;
        EXPECT_NEAR(v.w, 1.0f, 1e-6f) << what;
        e->GetVector(param("g_LightPos"), &v);
        // The world-space eye, exact and with w 0. From (33.5, 120.25, -70.75) and map 0's depth
        // 4000 it is (-1166.5, 1720.25, -70.75), cut to (-1166, 1720, -70).
        EXPECT_EQ(glm::vec4(v.x, v.y, v.z, v.w), glm::vec4(l.eye, 0.0f)) << what;
        float f = 0;
        e->GetFloat(param("SMAP_SIZE"), &f);
        EXPECT_EQ(f, float(m.dwSize)) << what;
        e->GetFloat(param("SMAP_SIZE1"), &f);
        EXPECT_FLOAT_EQ(f, 1.0f / float(m.dwSize)) << what;
        e->GetFloat(param("SHADOW_EPSILON"), &f);
        EXPECT_FLOAT_EQ(f, m.fBias * 0.0037f) << what;
    }
    EXPECT_EQ(MapOf(1).dwSize, 1024u);
    EXPECT_FLOAT_EQ(MapOf(1).fBias, 0.8f);
    EXPECT_FLOAT_EQ(MapOf(0).fBias, 0.76f);
}

// The skinned box appears only in map 1. With RecalculateSkyShadow off, even MarkStale brings no
// caster pass, so both maps keep the first frame's texels. Turning the option on again redraws map
// 1 with the box at its new place.
TEST_F(SkyMapDeviceTest, WithRecalculateSkyShadowOffNeitherMapIsDrawnAgain) {
    ObjectRecord* crate = Shown(Make(OT_SKINMESH, {100, 0, 0}, "crate"));
    DrawFrame();
    const std::vector<float> before[2] = {ReadMap(0), ReadMap(1)};
    SetObjectPosition(crate, {-200, 0, 0});
    RecalculateSkyShadow = false;
    g_SkyShadowMap.MarkStale();
    g_Renderer.StartPassRecording();
    DrawFrame();
    g_Renderer.StopPassRecording();
    EXPECT_FALSE(Recorded("ERenderer::RenderShadowMeshes") || Recorded("ERenderer::RenderShadowSkinmeshes"));
    EXPECT_EQ(ReadMap(0), before[0]);
    EXPECT_EQ(ReadMap(1), before[1]) << "map 1 keeps the crate where it was";
    RecalculateSkyShadow = true;
    DrawFrame();
    EXPECT_NE(ReadMap(1), before[1]);
}

// With a zero light direction both maps are made and cleared but hold
// nothing: every texel is 1.0, the far plane.
TEST_F(SkyMapDeviceTest, AZeroDirectionDrawsBothMapsEmpty) {
    Shown(Make(OT_SKINMESH, {0, 0, 0}, "skinned"));
    SetDirection({0, 0, 0});
    g_Renderer.StartPassRecording();
    DrawFrame();
    g_Renderer.StopPassRecording();
    EXPECT_FALSE(Recorded("ERenderer::RenderShadowMeshes") || Recorded("ERenderer::RenderShadowSkinmeshes"));
    for (int i = 0; i < 2; ++i) {
        const std::vector<float> texels = ReadMap(i);
        ASSERT_FALSE(texels.empty()) << i;
        for (float v : texels)
            ASSERT_EQ(v, 1.0f) << "map " << i;
        EXPECT_TRUE(MapOf(i).bUpToDate) << i;
    }
}

// cause breaks one creation step and cure undoes it; printed lists the console lines the failure
// must print, and its first line must be printed again on each retry.
struct FailureCase {
    const char* name;
    std::function<void()> cause, cure;
    std::vector<const char*> printed;
};

class CreationFailures : public SkyMapDeviceTest, public ::testing::WithParamInterface<FailureCase> {};

// A failed creation prints its lines, leaves the map without targets and
// draws nothing (not into the back buffer either); the next frame tries
// again and, once the cause is gone, draws the map.
TEST_P(CreationFailures, PrintTheirLinesDrawNothingAndAreRetriedNextFrame) {
    const FailureCase& c = GetParam();
    Shown(Make(OT_MESH, {0, 0, 0}, "crate"));
    c.cause();
    // The back buffer is cleared to 0x102030 first, so any drawing that reached it would change
    // the pixel read below.
    d_.dev->Clear(0, nullptr, gfx::clear::Target, 0xFF102030, 1.0f, 0);
    MarkConsole();
    g_Renderer.StartPassRecording();
    DrawFrame();
    g_Renderer.StopPassRecording();
    for (const char* line : c.printed)
        EXPECT_TRUE(PrintedLine(line)) << line;
    EXPECT_FALSE(g_SkyShadowMap.HasTargets(0));
    EXPECT_EQ(MapOf(0).pTexture, nullptr) << "no texture is kept without its depth surface";
    EXPECT_FALSE(Recorded("ERenderer::RenderShadowMeshes"));
    EXPECT_FALSE(MapOf(0).bUpToDate);
    EXPECT_EQ(d_.Pixel(16, 16), 0x102030u) << "nothing reached the back buffer";
    gfx::Viewport vp;
    d_.dev->GetViewport(&vp);
    // The viewport is back at the device's full width, the one it had before the failed frame.
    EXPECT_EQ(vp.Width, EffectDevice::kW);

    MarkConsole();
    DrawFrame();
    EXPECT_TRUE(PrintedLine(c.printed[0])) << "tried again";
    c.cure();
    g_Renderer.StartPassRecording();
    DrawFrame();
    g_Renderer.StopPassRecording();
    EXPECT_TRUE(g_SkyShadowMap.HasTargets(0));
    EXPECT_TRUE(Recorded("ERenderer::RenderShadowMeshes"));
    // Once cured, map 0 is drawn and holds the crate's top at (0,64,0).
    EXPECT_TRUE(Holds(At(0, ReadMap(0), {0, 64, 0})));
}

// A 20000-texel map makes the texture creation fail; R32F, which is not a depth format, makes the
// depth surface fail.
INSTANTIATE_TEST_SUITE_P(
    Targets, CreationFailures,
    ::testing::Values(FailureCase{"Texture",
                                  [] { g_SkyShadowMap.m_Maps[0].dwSize = 20000; },
                                  [] { g_SkyShadowMap.m_Maps[0].dwSize = 512; },
                                  {"CreateRenderTextures 1 failed", "Shadow texture not created"}},
                      FailureCase{"DepthSurface",
                                  [] { g_DepthStencilFormat = gfx::Format::R32F; },
                                  [] { g_DepthStencilFormat = gfx::Format::D24S8; },
                                  {"Sky CreateRenderTextures 2 failed", "Sky Shadow depth not created"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The depth format without a stencil is cleared without asking for one (a
// clear that asks for a missing stencil clears nothing).
TEST_F(SkyMapDeviceTest, ADepthFormatWithoutStencilIsClearedToo) {
    // D16 has no stencil. With a zero direction the map is only cleared, so a middle texel of 1.0
    // shows that the clear went through with this depth format.
    g_DepthStencilFormat = gfx::Format::D16;
    SetDirection({0, 0, 0});
    DrawFrame();
    const std::vector<float> texels = ReadMap(0);
    ASSERT_FALSE(texels.empty());
    EXPECT_EQ(texels[texels.size() / 2], 1.0f);
}

// With a world open, SetProjector makes both maps again at once and marks them to be drawn. Index
// 3 goes to map 1, whose size stays at the 512 of quality 2 with 512 MiB free.
TEST_F(SkyMapDeviceTest, SetProjectorWhileAWorldIsOpenMakesBothMapsAgain) {
    DrawFrame();
    ASSERT_TRUE(g_SkyShadowMap.HasTargets(0) && g_SkyShadowMap.HasTargets(1));
    g_SkyShadowMap.SetProjector(0, 128, 4096, 4000, 0.5f);
    ASSERT_TRUE(g_SkyShadowMap.HasTargets(0) && g_SkyShadowMap.HasTargets(1));
    EXPECT_EQ(MapOf(0).pSurface->Width(), 128u);
    EXPECT_FALSE(MapOf(0).bUpToDate || MapOf(1).bUpToDate) << "drawn again next frame";
    g_Renderer.StartPassRecording();
    DrawFrame();
    g_Renderer.StopPassRecording();
    EXPECT_TRUE(Recorded("ERenderer::RenderShadowMeshes"));

    // Map 1's size is the shadow quality's, whatever the projector says.
    g_SkyShadowMap.SetProjector(3, 64, 4400, 9200, 0.6f);
    EXPECT_EQ(MapOf(1).pSurface->Width(), 512u);
    // Outside a world the values are only kept.
    g_SkyShadowMap.EndWorld();
    g_SkyShadowMap.SetProjector(0, 256, 4096, 4000, 0.5f);
    EXPECT_FALSE(g_SkyShadowMap.HasTargets(0) || g_SkyShadowMap.HasTargets(1));
}

// shadows, animated, skyLight and world are set before the re-create; map0 and map1 say which maps
// it must make.
struct ResetCase {
    const char* name;
    bool shadows, animated, skyLight, world;
    bool map0, map1;
};

class DeviceHooks : public SkyMapDeviceTest, public ::testing::WithParamInterface<ResetCase> {};

// The focus manager's slot: the release drops both maps (so that the reset
// can succeed), the re-create makes them under the options.
TEST_P(DeviceHooks, ReleaseBothMapsAndMakeThemAgainUnderTheOptions) {
    const ResetCase& c = GetParam();
    DrawFrame();
    ASSERT_TRUE(g_SkyShadowMap.HasTargets(0) && g_SkyShadowMap.HasTargets(1));
    DeviceHookFn release = nullptr, recreate = nullptr;
    // Fills the release and re-create functions registered in the SkyShadowMaps slot.
    GetDeviceHook(DeviceHook::SkyShadowMaps, &release, &recreate);
    ASSERT_TRUE(release && recreate);
    release();
    EXPECT_FALSE(g_SkyShadowMap.HasTargets(0) || g_SkyShadowMap.HasTargets(1));
    EXPECT_EQ(MapOf(0).pTexture, nullptr);
    EXPECT_EQ(MapOf(1).pDepth, nullptr);
    DrawShadows = c.shadows;
    DrawAnimatedShadows = c.animated;
    g_EnvironmentSettings.m_bSkyLightInUse = c.skyLight;
    g_SkyShadowMap.m_bActive = c.world;
    recreate();
    EXPECT_EQ(g_SkyShadowMap.HasTargets(0), c.map0);
    EXPECT_EQ(g_SkyShadowMap.HasTargets(1), c.map1);
    // A map made again is drawn again; one left released is made on first use.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(!g_SkyShadowMap.HasTargets(i) || !MapOf(i).bUpToDate) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Options, DeviceHooks,
                         ::testing::Values(ResetCase{"All", true, true, true, true, true, true},
                                           ResetCase{"StaticShadowsOnly", true, false, true, true, true,
                                                     false},
                                           ResetCase{"ShadowsOff", false, true, true, true, false, false},
                                           ResetCase{"NoSkyLight", true, true, false, true, false, false},
                                           ResetCase{"NoWorld", true, true, true, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace sky_shadow_map_test
