// The sky-light pass of static meshes over hand-made render lists, with the
// uploads it makes counted through the effect and its draws at the device;
// the sky-light parameter block against GLM; the sway formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Options.h"
#include "platform/math/Math.h"
#include "platform/mesh/Mesh.h"
#include "render/EffectMgr.h"
#include "render/EnvironmentSettings.h"
#include "render/LitPasses.h"
#include "render/Mesh.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "render/SkyShadowMap.h"
#include "tests/render/PassFixture.h"
#include "tests/support/Restore.h"
#include "world/EngineObject.h"
#include "world/EngineObjectFlags.h"

namespace {

// ---- The parameter block ---------------------------------------------------------------

// D3DX's row-vector matrix as GLM holds it: element [r][c] of the one is
// [r][c] of the other, so GLM's column-vector product of these is the
// transposed order (A x B in D3DX is B x A here).
glm::mat4 G(const math::Matrix& m) {
    // Rows and columns are copied one for one with no transpose; the comment above gives the
    // consequence for products.
    glm::mat4 g;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            g[r][c] = m.m[r][c];
    return g;
}

struct BlockCase {
    const char* name;
    float direction[3];
    uint32_t sizes[2];
    float biases[2];
    // k scales the sky colour, and the expected diffuse is the colour over 255 times k.
    float k;
    bool skyOn, animatedShadows, bothMaps;
};

class SkyLightBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(SkyLightBlockTest, TheBlockIsTheMapsTheLightAndTheViewToLightMatrices) {
    const BlockCase& c = GetParam();
    // The maps and settings are local objects handed to ComputeSkyLightBlock, not the globals the
    // pass uses.
    SkyShadowMap maps;
    EnvironmentSettings env;
    env.SetSkyLightDirection(c.direction);
    env.SetSkyLightColor(0x00FF8040);
    env.m_bSkyLightInUse = c.skyOn;
    for (int i = 0; i < 2; ++i) {
        maps.m_Maps[i].dwSize = c.sizes[i];
        maps.m_Maps[i].fBias = c.biases[i];
        // Each map gets a different eye and a different projection width, so an index mixed up
        // between the maps shows in the matrices.
        maps.m_Maps[i].mView =
            math::MatrixLookAtLH({100.0f * float(i + 1), 900, -300}, {0, 0, 50}, {0, 1, 0});
        maps.m_Maps[i].mProjection = math::MatrixOrthoLH(4000.0f * float(i + 1), 3000, 1, 9000);
    }
    const math::Matrix view = math::MatrixLookAtLH({-120, 180, -450}, {30, 10, 40}, {0, 1, 0});
    const litpass::SkyLightBlock b =
        litpass::ComputeSkyLightBlock(maps, env, view, c.k, c.animatedShadows, c.bothMaps);

    const glm::vec3 d(c.direction[0], c.direction[1], c.direction[2]);
    // A zero direction is expected to come out as zero rather than as the NaNs a normalize of zero
    // would give.
    const glm::vec3 unit = glm::length(d) == 0.0f ? glm::vec3(0.0f) : glm::normalize(d);
    const glm::vec3 colour = glm::vec3(255, 128, 64) / 255.0f * c.k;
    const int used = c.bothMaps ? 2 : 1;
    for (int i = 0; i < used; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(b.vDirection[i].x, unit.x);
        EXPECT_FLOAT_EQ(b.vDirection[i].y, unit.y);
        EXPECT_FLOAT_EQ(b.vDirection[i].z, unit.z);
        EXPECT_EQ(b.vDirection[i].w, 0.0f);
        EXPECT_FLOAT_EQ(b.vDiffuse[i].x, colour.x);
        EXPECT_FLOAT_EQ(b.vDiffuse[i].y, colour.y);
        EXPECT_FLOAT_EQ(b.vDiffuse[i].z, colour.z);
        EXPECT_EQ(b.vDiffuse[i].w, 1.0f);
        const glm::mat4 want =
            G(maps.m_Maps[i].mProjection) * G(maps.m_Maps[i].mView) * glm::inverse(G(view));
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(b.mViewToLightProj[i].m[r][k], want[r][k],
                            1e-4f * (1.0f + std::fabs(want[r][k])));
    }
    EXPECT_EQ(b.bUse[0], c.skyOn);
    // The second map is switched on only with sky light on, animated shadows on and both maps in
    // use.
    EXPECT_EQ(b.bUse[1], c.skyOn && c.animatedShadows && c.bothMaps);
    for (int i = 0; i < 2; ++i) {
        if (!c.bothMaps) {
            // In the shader-model-2 case the sizes, texel steps and epsilons are expected to stay
            // zero.
            EXPECT_EQ(b.fMapSize[i], 0.0f) << "not computed for shader model 2";
            continue;
        }
        EXPECT_EQ(b.fMapSize[i], float(c.sizes[i]));
        // A map of size 0 gets a texel step of 1 rather than a division by zero.
        EXPECT_FLOAT_EQ(b.fMapTexel[i], c.sizes[i] ? 1.0f / float(c.sizes[i]) : 1.0f);
        // For example, a bias of 0.76 gives 0.76 × 0.0037 = 0.002812.
        EXPECT_FLOAT_EQ(b.fShadowEpsilon[i], c.biases[i] * 0.0037f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LitPass, SkyLightBlockTest,
    ::testing::Values(
        BlockCase{"plain", {-1, -0.5f, 0.5f}, {2048, 1024}, {0.76f, 0.6f}, 1.2f, true, true, true},
        BlockCase{"zero direction", {0, 0, 0}, {2048, 1024}, {0.76f, 0.6f}, 1.0f, true, true, true},
        BlockCase{"a map of size 0", {0, -3, 4}, {0, 512}, {0.5f, 0.8f}, 1.0f, true, true, true},
        BlockCase{"no animated shadows", {1, -1, 0}, {1024, 1024}, {1, 1}, 2.0f, true, false, true},
        BlockCase{"sky light off", {1, -1, 0}, {1024, 1024}, {1, 1}, 2.0f, false, true, true},
        BlockCase{"shader model 2", {1, -2, 0}, {2048, 2048}, {0.7f, 0.6f}, 4.0f, true, true, false}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

// ---- Sway ---------------------------------------------------------------------------

TEST(LitPassSway, WireAndTreeSwayFollowTheClockAndThePhase) {
    struct Case {
        const char* name;
        litpass::Sway got;
        float przesX, przesY, wysY;
    } cases[] = {
        {"wire at phase 1", litpass::WireSway(10.0f, 100.0f, 1.0f), std::sin(1.0f) * 10.0f,
         -std::cos(0.5f) * std::sin(1.0f) * 10.0f * 0.4f, 100.0f},
        {"wire at phase 4 swings back", litpass::WireSway(10.0f, 50.0f, 4.0f), std::sin(4.0f) * 10.0f,
         -std::cos(2.0f) * std::sin(4.0f) * 10.0f * 0.4f, 50.0f},
        {"tree at 5 s", litpass::TreeSway(200.0f, 5.0f), std::sin(1.0f) * 12.0f, std::cos(1.0f) * 12.0f,
         200.0f},
        {"tree at 0 s", litpass::TreeSway(160.0f, 0.0f), 0.0f, 0.06f * 160.0f, 160.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.got.fPrzesX, c.przesX, 1e-5f);
        EXPECT_NEAR(c.got.fPrzesY, c.przesY, 1e-5f);
        EXPECT_FLOAT_EQ(c.got.fWysY, c.wysY);
        // fWysY5 is expected to be half of fWysY in every case.
        EXPECT_FLOAT_EQ(c.got.fWysY5, 0.5f * c.wysY);
    }
    // LeafWobble(2) is expected to be sin(1.4) × 0.05, an angle of 0.7 per unit of its argument.
    EXPECT_NEAR(litpass::LeafWobble(2.0f), std::sin(1.4f) * 0.05f, 1e-6f);
}

// ---- The pass ---------------------------------------------------------------------------

class SkyLightPassTest : public PassTest {
  protected:
    void SetUp() override {
        PassTest::SetUp();
        ASSERT_NE(d_.dev, nullptr);
        // The counting effect records the uploads and techniques of "skylight", and draws then go
        // through the counting device, whose records Run clears.
        skylight_ = AddEffect("skylight");
        DrawThroughCountingDevice();
        for (int i = 0; i < 3; ++i)
            meshes_.push_back(Ready(Make(OT_MESH, {float(100 * i), 0, 300})));
        DrawTransparent = DrawShadows = DrawAnimatedShadows = true;
        SkyLightPower = 1.0f;
        // Both map slots get a white one-texel texture, so the pass has real textures to bind and
        // tests can compare stage bindings against these pointers.
        for (int i = 0; i < 2; ++i)
            g_SkyShadowMap.m_Maps[i].pTexture = gfx::Ref<gfx::Texture>::Share(d_.Texture(0xFFFFFFFF));
        // The second-call flag is reset here and in TearDown, because the shader-model-2 variant
        // sets it and a leftover value would carry into the next test.
        g_Renderer.m_bSecondCallSkyLitMeshes = 0;
        // The render matrices are refreshed after the objects are placed.
        g_EngineObject.UpdateRenderMatrices();
    }
    void TearDown() override {
        // The map textures are dropped before the base teardown.
        for (SkyShadowMap::Map& m : g_SkyShadowMap.m_Maps)
            m.pTexture = nullptr;
        g_Renderer.m_bSecondCallSkyLitMeshes = 0;
        PassTest::TearDown();
    }

    static void List(const std::vector<strtexture*>& textures) {
        // The list is what the pass walks: g_Renderer.m_pMeshTextures, filled with the given
        // textures in order.
        PassTest::List(g_Renderer.m_pMeshTextures, textures);
    }
    // Runs a call of a variant; the draws' cull modes.
    size_t Run(bool full, bool secondCall) {
        // Clearing the effect's and the device's records means each return counts this one call
        // alone. full picks RenderSkyLightMeshes, otherwise RenderSkyLightMeshes20; one cull mode
        // is recorded per draw.
        if (skylight_) {
            skylight_->uploads.clear();
            skylight_->techniques.clear();
        }
        device_->Forget();
        if (full) {
            g_Renderer.RenderSkyLightMeshes(secondCall);
        } else {
            g_Renderer.RenderSkyLightMeshes20(secondCall);
        }
        return device_->drawCulls.size();
    }
    static int CountPrinted(const char* text) {
        // The count covers only lines printed after MarkConsole that equal text exactly.
        int n = 0;
        PrintedAfterMark([&](const char* line) {
            n += std::strcmp(line, text) == 0;
            return false;
        });
        return n;
    }

    CountingEffect* skylight_ = nullptr;
    std::vector<ObjectRecord*> meshes_;
    // These are the four globals the tests set, handed to support::Restore together.
    support::Restore<bool, bool, bool, float> saved_{DrawTransparent, DrawShadows, DrawAnimatedShadows,
                                                     SkyLightPower};
};

TEST_F(SkyLightPassTest, OnlySeenSubsetsOfSeenObjectsThatTheSkyReachesAreDrawn) {
    struct Case {
        const char* name;
        std::function<void(ObjectRecord*)> first; // applied to the first object
        size_t draws;                             // of three users
    } cases[] = {
        {"all seen", {}, 3},
        {"a subset the occlusion test did not see", [](ObjectRecord* h) { h->bSubsetDraw[0] = 0; }, 2},
        {"an object not seen", [](ObjectRecord* h) { h->bSeen = 0; }, 2},
        {"an object out of view", [](ObjectRecord* h) { h->bVisibleNow = 0; }, 2},
        {"an object inside", [](ObjectRecord* h) { h->dwFlags2 |= objflags::kFlag2NoSkyLight; }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every object is reset each case, so only the first object differs from the all-seen
        // baseline of three draws.
        for (ObjectRecord* h : meshes_) {
            Ready(h)->dwFlags2 = 0;
            // With subset 1 marked seen, the case that hides subset 0 tests a single subset being
            // dropped, not the whole object.
            h->bSubsetDraw[1] = 1; // another subset of the object is seen all the same
        }
        if (c.first) c.first(meshes_[0]);
        List({Texture(meshes_)});
        EXPECT_EQ(Run(true, false), c.draws);
    }
}

TEST_F(SkyLightPassTest, TheTechniqueFollowsShadowsAndCubeAndAnEqualNameIsNotBegunAgain) {
    struct Case {
        const char* name;
        bool shadows;
        std::vector<bool> cubes; // one texture each, in list order
        std::vector<std::string> begun;
    } cases[] = {
        {"shadows, no cube", true, {false, false}, {"RenderScene", "RenderScene10"}},
        {"shadows, then a cube",
         true,
         {false, true, true},
         {"RenderScene", "RenderScene10", "RenderScene11"}},
        {"no shadows", false, {false, true}, {"RenderScene", "RenderScene00", "RenderScene01"}},
    };
    // The texture has no users; only its pointer matters, as another texture's environment cube.
    strtexture* cube = Texture({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shadows pick the RenderScene1x techniques and no shadows RenderScene0x; a cube sets the
        // last digit to 1. RenderScene comes first in every expected list.
        DrawShadows = c.shadows;
        std::vector<strtexture*> list;
        for (bool withCube : c.cubes)
            list.push_back(
                Texture({meshes_[0]}, [&](strtexture* t) { t->pEnvironment = withCube ? cube : nullptr; }));
        List(list);
        // In "shadows, then a cube" two textures share RenderScene11, but it appears once in begun
        // because an equal name is not begun again.
        EXPECT_EQ(Run(true, false), c.cubes.size());
        EXPECT_EQ(skylight_->techniques, c.begun);
    }
    SCOPED_TRACE("shader model 2");
    // The shader-model-2 variant picks RenderScene20_0 or RenderScene20_1 by the cube alone.
    List({Texture({meshes_[0]}), Texture({meshes_[1]}, [&](strtexture* t) { t->pEnvironment = cube; })});
    EXPECT_EQ(Run(false, false), 2u);
    EXPECT_EQ(skylight_->techniques, (std::vector<std::string>{"RenderScene20_0", "RenderScene20_1"}));
}

// Every technique the meshes are drawn with has the vertex-ambient terms,
// also the shader-model-2 pass's first, begun before the walk.
TEST_F(SkyLightPassTest, TheVertexAmbientTermsReachEveryTechniqueTheMeshesAreDrawnWith) {
    strtexture* cube = Texture({});
    struct Case {
        const char* name;
        bool full, withCube;
    } cases[] = {
        {"full, no cube", true, false},
        {"full, a cube", true, true},
        {"shader model 2, no cube", false, false},
        {"shader model 2, a cube", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List({Texture({meshes_[0]}, [&](strtexture* t) { t->pEnvironment = c.withCube ? cube : nullptr; })});
        // Exactly one draw is asserted, so the uploads checked below come from a pass that drew.
        ASSERT_EQ(Run(c.full, false), 1u);
        EXPECT_FALSE(skylight_->Of("g_fVertexAmbientBrightness").empty());
        EXPECT_FALSE(skylight_->Of("g_fVertexAmbientContrast").empty());
        EXPECT_FALSE(skylight_->Of("g_fVertexAmbientColor").empty());
    }
}

TEST_F(SkyLightPassTest, AmbientAndFogAreSetOnIndexChangesAnimatedTexturesAndObjectsWithoutFog) {
    struct Case {
        const char* name;
        bool animated;
        std::vector<uint32_t> flags2; // per user
        size_t ambientUploads;
        std::vector<std::vector<float>> fogFar;
    } cases[] = {
        {"one index", false, {0, 0, 0}, 1, {{100}}},
        {"an animated texture", true, {0, 0, 0}, 3, {{100}}},
        {"no fog, then the same index", false, {objflags::kFlag2NoFog, 0, 0}, 1, {{80008}, {100}}},
        {"no fog in the middle", false, {0, objflags::kFlag2NoFog, 0}, 1, {{100}, {80008}, {100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < meshes_.size(); ++i) {
            // All three users share fog index 0 and ambient index 0, so only an animated texture
            // or a no-fog object makes an upload that a change of index otherwise would.
            meshes_[i]->dwFlags2 = c.flags2[i];
            meshes_[i]->iFogIdx = 0;
            meshes_[i]->iAmbientLightIdx = 0;
        }
        // A fog far of 100 at index 0 tells the normal value apart from the 80008 sent for objects
        // with kFlag2NoFog.
        g_EnvironmentSettings.SetFogFar(100.0f, 0);
        g_EngineObject.UpdateRenderMatrices();
        List({Texture(meshes_, [&](strtexture* t) { t->bAnimated = c.animated; })});
        EXPECT_EQ(Run(true, false), 3u);
        // The ambient is uploaded once for a shared index, but once per user (three) when the
        // texture is animated.
        EXPECT_EQ(skylight_->Of("g_AmbientLightDiffuse").size(), c.ambientUploads);
        // Equal values in a row are uploaded once. A no-fog object followed by two normal ones
        // gives 80008 then 100, and one in the middle gives 100, 80008, 100.
        EXPECT_EQ(skylight_->Of("g_FogFar"), c.fogFar);
        const auto nearUploads = skylight_->Of("g_FogNear");
        // This assumes the near and far uploads line up by index, so each no-fog far of 80008
        // pairs with a near of 80000.
        for (size_t i = 0; i < c.fogFar.size(); ++i)
            if (c.fogFar[i][0] == 80008.0f) {
                EXPECT_EQ(nearUploads.at(i), std::vector<float>{80000.0f});
            }
    }
}

TEST_F(SkyLightPassTest, TranslucentTexturesAreBlendedByTheFullVariantAndLeftToTheSecondCall) {
    auto translucent = [](strtexture* t) { t->desc.bTranslucent = 1; };
    struct Case {
        const char* name;
        bool full, secondCall;
        std::vector<uint32_t> blends; // AlphaBlendEnable at each draw: opaque user, then translucent user
        bool flagged;
    } cases[] = {
        {"full, first call: both, the translucent one blended", true, false, {0, 1}, false},
        {"full, second call: the translucent one only", true, true, {1}, false},
        {"shader model 2, first call: the opaque one, the rest flagged", false, false, {0}, true},
        {"shader model 2, second call: the translucent one only", false, true, {1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Renderer.m_bSecondCallSkyLitMeshes = 0;
        // The opaque user comes first and the translucent one second, so blends lists them in that
        // order.
        List({Texture({meshes_[0]}), Texture({meshes_[1]}, translucent)});
        Run(c.full, c.secondCall);
        // Only the full variant blends the translucent texture on its first call. The
        // shader-model-2 first call leaves it out and raises the flag, and both second calls draw
        // only that texture, blended.
        EXPECT_EQ(device_->drawBlends, c.blends);
        EXPECT_EQ(g_Renderer.m_bSecondCallSkyLitMeshes, c.flagged ? 1 : 0);
        // Both variants are expected to end blending and the technique before returning.
        EXPECT_FALSE(g_RenderStateCache.m_bTranslucentOn) << "ended after the pass";
        EXPECT_FALSE(g_RenderStateCache.m_bTechniqueBegun);
    }
}

TEST_F(SkyLightPassTest, TheSecondMapIsBoundOnlyWithAnimatedShadowsAndTheShaderModel2PowerIsCapped) {
    List({Texture({meshes_[0]})});
    using Maps = std::vector<gfx::BaseTexture*>;
    DrawAnimatedShadows = false;
    Run(true, false);
    // With animated shadows off, only map 0 is bound at the draw and the switches are uploaded as
    // {1, 0}.
    EXPECT_EQ(device_->drawMaps[0], Maps{g_SkyShadowMap.m_Maps[0].pTexture});
    EXPECT_EQ(device_->drawMaps[1], Maps{nullptr});
    EXPECT_EQ(skylight_->Of("g_bUseSkyLightX"), (std::vector<std::vector<float>>{{1, 0}}));
    DrawAnimatedShadows = true;
    Run(true, false);
    EXPECT_EQ(device_->drawMaps[1], Maps{g_SkyShadowMap.m_Maps[1].pTexture});
    // Stages 3 and 4 hold the maps during the draw but are expected to be empty after the pass.
    EXPECT_EQ(device_->stageTextures[3], nullptr) << "the device holds no map after the pass";
    EXPECT_EQ(device_->stageTextures[4], nullptr);

    // With a white sky colour, the uploaded red equals the power. The shader-model-2 variant caps
    // 6 at 4, while the full variant keeps 6.
    g_EnvironmentSettings.SetSkyLightColor(0x00FFFFFF);
    SkyLightPower = 6.0f;
    Run(false, false);
    ASSERT_EQ(skylight_->Of("g_SkyLightDiffuse").size(), 1u);
    EXPECT_EQ(skylight_->Of("g_SkyLightDiffuse")[0][0], 4.0f);
    EXPECT_EQ(device_->drawMaps[0], Maps{nullptr}) << "no maps for shader model 2";
    Run(true, false);
    EXPECT_EQ(skylight_->Of("g_SkyLightDiffuse")[0][0], 6.0f) << "the full variant keeps the power";
}

TEST_F(SkyLightPassTest, AMissingEffectOrSwitchPrintsOnceAndTheFrameGoesOn) {
    struct Case {
        const char* name;
        int effect; // 0 none, 1 a record without its effect, 2 an effect without g_bUseSkyLightX
        const char* printed;
        size_t draws;
    } cases[] = {
        {"no record", 0, "No skylight HEFFECT", 0},
        {"no effect", 1, "No skylight ID3DXEffect", 0},
        {"no switch", 2, "skylight: Set failed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroying the manager empties the effect list, so each case builds its own state;
        // skylight_ is cleared so Run does not touch the destroyed recorder.
        g_EffectMgr.Destroy();
        skylight_ = nullptr;
        if (c.effect == 1) {
            // A record named "skylight" with no effect behind it is the "no effect" case.
            auto* record = new EffectRecord;
            std::snprintf(record->name, sizeof record->name, "skylight");
            g_EffectMgr.m_pEffects = record;
        } else if (c.effect == 2) {
            // The global device is switched to the real one so the effect is created on it, then
            // switched back to the counting device so the pass's draws are still counted.
            g_pD3DInterface = d_.dev;
            skylight_ =
                AddEffect("skylight", std::string(ZT_SOURCE_DIR) + "/tests/render/fx/skylight_no_switch.fxc");
            g_pD3DInterface = device_;
        }
        List({Texture({meshes_[0]})});
        MarkConsole();
        // Without a record or an effect nothing is drawn. An effect lacking g_bUseSkyLightX still
        // draws once after printing that the set failed.
        EXPECT_EQ(Run(true, false), c.draws);
        // Each message is printed exactly once per run, and no technique is left begun.
        EXPECT_EQ(CountPrinted(c.printed), 1);
        EXPECT_FALSE(g_RenderStateCache.m_bTechniqueBegun);
    }
}

} // namespace
