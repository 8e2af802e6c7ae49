// The renderer's frame as its pass record shows it: the work before the
// scene and the scene's passes under combinations of the video options, the
// console variables, the presence and second-call flags and the game's
// frame count and hold byte, compared with the fixed order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/D3DMain.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "platform/mesh/Mesh.h"
#include "platform/mesh/MeshData.h"
#include "render/EffectMgr.h"
#include "render/EnvironmentSettings.h"
#include "render/Mesh.h"
#include "render/PostProcess.h"
#include "render/Renderer.h"
#include "tests/EffectDevice.h"
#include "world/Engine.h"
#include "world/EngineObjectFlags.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

namespace {

using Trace = std::vector<std::string>;

// One record as "Name" (call 0) or "Name(call)"; the renderer's own passes
// without their class.
Trace Recorded() {
    Trace out;
    // The renderer's own passes are recorded with their class prefix; stripping it lets the
    // expected traces name them bare, so "ERenderer::RenderLava" compares as "RenderLava" while
    // "PAutoMap::PreRender" keeps its class.
    const std::string own = "ERenderer::";
    for (uint32_t i = 0; i < g_Renderer.PassRecordCount(); ++i) {
        const ERenderer::PassRecord& r = g_Renderer.GetPassRecord(i);
        std::string name = r.szName;
        // A prefix test: the name is only shortened when it starts with the renderer's class name,
        // so other classes' records pass through unchanged.
        if (name.compare(0, own.size(), own) == 0) name.erase(0, own.size());
        // A first call (dwCall 0) stays a bare name; a second call of the same pass becomes, for
        // example, "RenderSkyDepth(1)", so two calls of one pass stay apart in the trace.
        if (r.dwCall) name += "(" + std::to_string(r.dwCall) + ")";
        out.push_back(name);
    }
    return out;
}

// Concatenates the parts in the order given; an empty part adds nothing, so Join({kPreFull,
// Scene({})}) is the six pre-scene names followed by the scene head, RenderBaseFull and the tail.
Trace Join(std::initializer_list<Trace> parts) {
    Trace out;
    for (const Trace& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The work before the scene with everything on: automap, both sky shadow
// maps, the point-light shadows, then the occlusion test and the culling.
const Trace kPreFull = {"PAutoMap::PreRender",     "RenderSkyDepth",
                        "RenderSkyDepth(1)",       "EDepthRender::RenderCubeShadows",
                        "ERenderOccluder::Render", "CullRenderLists"};
// The work before the scene with neither sky shadow map nor cube shadows; the shadows-off,
// simple-render and shader-model-2 cases all expect this shorter list.
const Trace kPreShort = {"PAutoMap::PreRender", "ERenderOccluder::Render", "CullRenderLists"};
// Every scene trace starts with these two, except the polygon-count cases, which put
// ResetPolygonCounts between and after them.
const Trace kSceneHead = {"RenderScene", "CPaneCrashMgr::Render"};
// The first three names are recorded by the debug hooks installed in SetUp, not by the renderer
// itself; the light marking closes every scene.
const Trace kSceneTail = {"CPathMgr::DrawDebug", "PostacMgr::DrawDebug", "CWeaponMgr::RenderLaserSight",
                          "EDepthRender::MarkVisibleLights"};

// What a case sets, before the work before the scene and again before the
// scene (the culling rebuilds the list flags from the lists, which are empty
// here).
struct Setting {
    // Ten frames is past the five-frame threshold, so a case only sees the empty trace when it
    // lowers this, as FourthGameFrame does with 4.
    uint32_t gameFrames = 10;
    // With hold set, the skinned lit passes are dropped while the game is at five frames or fewer:
    // five drops them, six keeps them.
    bool hold = false;
    bool simpleRender = false, shaderModel2 = false;
    bool postProcessing = false, depthOfField = false, blackAndWhite = false;
    // All drawing options default on, so a default Setting expects the full pre-scene work
    // (kPreFull).
    bool shadows = true, animatedShadows = true, skyLight = true, waterReflection = true;
    bool drawWater = true, drawSkyLit = true, drawAmbientLit = true, polygonCount = false;
    // Not touched by Apply; the test reads it and places the mesh with the transparent subset
    // before recording starts.
    bool transparentSubset = false;
    // Presence flags.
    bool anyWater = false, meshWater = false, lava = false, meshAdditive = false, skinAdditive = false;
    bool meshStain = false, skinStain = false, ray = false, flash = false;
    bool skyLitMeshes = false, skyLitSkinned = false, ambientLitMeshes = false, ambientLitSkinned = false;
    // Second-call flags.
    bool secondSkyLit = false, secondSkyLitSkinned = false, secondAmbient = false,
         secondAmbientSkinned = false;
};

// A case names its test, gives the Setting to apply and the whole trace, pre-scene work and scene,
// that the frame must record.
struct FrameCase {
    const char* name;
    Setting set;
    Trace expected;
};

// Takes and returns the Setting by value so it can be chained, as in AllSecondCalls(AllLit(s)), or
// assigned back over the lambda's argument.
Setting AllLit(Setting s) {
    s.skyLitMeshes = s.skyLitSkinned = s.ambientLitMeshes = s.ambientLitSkinned = true;
    return s;
}

// Sets only the second-call flags; the presence flags stay as they were, so SecondCalls expects
// the "(1)" passes without the first calls.
Setting AllSecondCalls(Setting s) {
    s.secondSkyLit = s.secondSkyLitSkinned = s.secondAmbient = s.secondAmbientSkinned = true;
    return s;
}

// Starts from the defaults and lets the lambda change them, so each case spells out only what
// differs from a default frame.
template <class F> Setting With(F change) {
    Setting s;
    change(s);
    return s;
}

// The game's frame count and hold byte, as the game's hooks answer them.
uint32_t g_GameFrames = 0;
// Plain globals because the hook lambdas installed in SetUp capture nothing; Apply writes them for
// each case.
bool g_HoldSkinMeshes = false;

class FrameTest : public ::testing::Test {
  protected:
    // Saves the options and the installed hooks before changing anything, so TearDown can put both
    // back; every hook not replaced here stays as it was installed.
    void SetUp() override {
        // Starts from no texture records, so the frame's lists are built only from what the test
        // itself adds.
        g_Renderer.ReleaseTextures();
        saved_ = Saved::Take();
        // A copy: the changed hooks are built from it and it is reinstalled unchanged in TearDown.
        savedHooks_ = worldhooks::Installed();
        worldhooks::Hooks hooks = savedHooks_;
        hooks.GameFramesSinceWorldOpen = [] { return g_GameFrames; };
        hooks.SkinMeshesHeld = [] { return g_HoldSkinMeshes; };
        // The game's debug drawing at the end of the scene, recorded under
        // its own names.
        hooks.DrawPathsDebug = [] { g_Renderer.RecordPass("CPathMgr::DrawDebug"); };
        // Each debug hook only records its pass name, so the scene tail shows the game's drawing
        // in place of any real drawing.
        hooks.DrawCharactersDebug = [] { g_Renderer.RecordPass("PostacMgr::DrawDebug"); };
        hooks.RenderLaserSight = [] { g_Renderer.RecordPass("CWeaponMgr::RenderLaserSight"); };
        worldhooks::Install(hooks);
    }
    // Recording is stopped first because an ASSERT failing mid-test returns early and can leave it
    // running; the effect manager is destroyed only when a device was made, and slot 0 is cleared
    // only when a mesh was placed there.
    void TearDown() override {
        g_Renderer.StopPassRecording();
        saved_.Restore();
        worldhooks::Install(savedHooks_);
        ClearFlags();
        if (effectDevice_) g_EffectMgr.Destroy();
        if (placed_) {
            // Empties the slot the transparent-subset mesh used and puts the mesh high-water mark
            // back to FIRST_MESH, undoing what PlaceTransparentSubset raised.
            g_Engine.Object(0)->Clear();
            g_Engine.m_iMeshHighWater = EEngine::FIRST_MESH;
        }
    }

    // Zeroes every presence and second-call flag that Apply can set, so no flag from one case
    // reaches the next.
    static void ClearFlags() {
        ERenderer& r = g_Renderer;
        r.m_bAnyWater = r.m_bMeshWater = r.m_bLava = r.m_bMeshAdditive = r.m_bSkinMeshAdditive = 0;
        r.m_bMeshStain = r.m_bSkinMeshStain = r.m_bRayOfLight = r.m_bAnyFlash = 0;
        r.m_bSkyLitMeshes = r.m_bSkyLitSkinMeshes = r.m_bAmbientLitMeshes = r.m_bAmbientLitSkinMeshes = 0;
        r.m_bSecondCallSkyLitMeshes = r.m_bSecondCallSkyLitSkinMeshes = 0;
        r.m_bSecondCallAmbientLitMeshes = r.m_bSecondCallAmbientLitSkinMeshes = 0;
    }

    // Writes the options and renderer flags of one Setting; RunsThePassesInTheirFixedOrder calls
    // it twice.
    void Apply(const Setting& s) {
        g_GameFrames = s.gameFrames;
        g_HoldSkinMeshes = s.hold;
        SimpleRender = s.simpleRender;
        UsePS20 = s.shaderModel2;
        OptionMV16 = s.postProcessing;
        OptionMV08 = s.depthOfField;
        // Black and white lives on the post-process object, not among the option globals, but is
        // saved and restored with them.
        g_PostProcess.m_bBWOn = s.blackAndWhite;
        DrawShadows = s.shadows;
        DrawAnimatedShadows = s.animatedShadows;
        g_EnvironmentSettings.m_bSkyLightInUse = s.skyLight;
        OptionMV05 = s.waterReflection;
        DrawWater = s.drawWater;
        DrawSkylightLitObjects = s.drawSkyLit;
        DrawAmbientLitObjects = s.drawAmbientLit;
        PrintPolygonCount = s.polygonCount;
        ERenderer& r = g_Renderer;
        r.m_bAnyWater = s.anyWater;
        r.m_bMeshWater = s.meshWater;
        r.m_bLava = s.lava;
        r.m_bMeshAdditive = s.meshAdditive;
        r.m_bSkinMeshAdditive = s.skinAdditive;
        r.m_bMeshStain = s.meshStain;
        r.m_bSkinMeshStain = s.skinStain;
        r.m_bRayOfLight = s.ray;
        r.m_bAnyFlash = s.flash;
        r.m_bSkyLitMeshes = s.skyLitMeshes;
        r.m_bSkyLitSkinMeshes = s.skyLitSkinned;
        r.m_bAmbientLitMeshes = s.ambientLitMeshes;
        r.m_bAmbientLitSkinMeshes = s.ambientLitSkinned;
        r.m_bSecondCallSkyLitMeshes = s.secondSkyLit;
        r.m_bSecondCallSkyLitSkinMeshes = s.secondSkyLitSkinned;
        r.m_bSecondCallAmbientLitMeshes = s.secondAmbient;
        r.m_bSecondCallAmbientLitSkinMeshes = s.secondAmbientSkinned;
    }

    // A shown static mesh in view at slot 0 whose second subset is
    // `transparent`, seen (the occlusion test without its target leaves the
    // marks as they are), and the effect of the ambient base pass that
    // meets it (made on a device of its own: the frame runs without one).
    void PlaceTransparentSubset() {
        // The device is set as the global interface only while the effect is created and cleared
        // straight after, so the frame itself runs without a device.
        effectDevice_ = std::make_unique<EffectDevice>();
        ASSERT_NE(effectDevice_->dev, nullptr);
        g_pD3DInterface = effectDevice_->dev;
        // ZT_SOURCE_DIR comes from the build, so the compiled effect is found from the source tree
        // wherever the test runs.
        const std::string path = std::string(ZT_SOURCE_DIR) + "/data/fx/ambient.fxc";
        EffectRecord* ambient = g_EffectMgr.CreateEffect("ambient", path.c_str());
        g_pD3DInterface = nullptr;
        ASSERT_TRUE(ambient && ambient->pEffect);
        mesh::MeshData d;
        // Three vertices at (0,0,0), (1,1,0) and (2,0,0): i % 2 alternates y between 0 and 1,
        // giving one non-degenerate triangle.
        for (int i = 0; i < 3; ++i) {
            mesh::Vertex v;
            v.position = {float(i), float(i % 2), 0.0f};
            d.vertices.push_back(v);
        }
        d.indices = {0, 1, 2};
        // The single face is given attribute 1, putting it in subset 1, the same index the EMesh
        // marks non-empty and transparent.
        d.attributes = {1};
        mesh::BuildAttributeTable(&d);
        std::string error;
        // Create reports failure by returning null and filling the error string, which the
        // assertion prints.
        drawable_ = mesh::Mesh::Create(d, nullptr, &error);
        ASSERT_TRUE(drawable_) << error;
        mesh_ = std::make_unique<EMesh>();
        // Two subsets, and only index 1 is marked; subset 0 keeps the EMesh defaults.
        mesh_->m_dwNumSubsets = 2;
        mesh_->m_bNonEmpty[1] = mesh_->m_bTransparent[1] = 1;
        // Slot 0 is filled by hand as a used, visible, seen static mesh with subset 1 drawn,
        // pointing at both the EMesh and the drawable.
        ObjectRecord* h = g_Engine.Object(0);
        h->bUsed = 1;
        h->dwType = OT_MESH;
        h->bVisibleNow = 1;
        h->bSeen = h->bSubsetDraw[1] = 1;
        h->dwFlags = objflags::kFlagVisible;
        h->pObject = mesh_.get();
        h->pD3DXMesh = drawable_.get();
        // Raised to 1 so the engine's mesh range covers slot 0; TearDown puts it back to
        // FIRST_MESH.
        g_Engine.m_iMeshHighWater = 1;
        // Tells TearDown to clear slot 0 and the high-water mark; set only after every step above
        // succeeded.
        placed_ = true;
    }

    // The options a case changes, as they were.
    struct Saved {
        // One field per option a case can change, kept in the order the aggregate initialiser
        // below fills them.
        bool simple, ps20, mv16, mv08, mv05, shadows, animated, water, skyLit, ambientLit, polygons, skyLight;
        // Black and white is kept as a byte and written back to the post-process object unchanged.
        uint8_t bw;
        static Saved Take() {
            // Aggregate initialisation follows the declaration order, so the eleven options come
            // first, then the sky-light setting, and black and white last.
            return Saved{SimpleRender,
                         UsePS20,
                         OptionMV16,
                         OptionMV08,
                         OptionMV05,
                         DrawShadows,
                         DrawAnimatedShadows,
                         DrawWater,
                         DrawSkylightLitObjects,
                         DrawAmbientLitObjects,
                         PrintPolygonCount,
                         g_EnvironmentSettings.m_bSkyLightInUse,
                         g_PostProcess.m_bBWOn};
        }
        void Restore() const {
            SimpleRender = simple;
            UsePS20 = ps20;
            OptionMV16 = mv16;
            OptionMV08 = mv08;
            OptionMV05 = mv05;
            DrawShadows = shadows;
            DrawAnimatedShadows = animated;
            DrawWater = water;
            DrawSkylightLitObjects = skyLit;
            DrawAmbientLitObjects = ambientLit;
            PrintPolygonCount = polygons;
            g_EnvironmentSettings.m_bSkyLightInUse = skyLight;
            g_PostProcess.m_bBWOn = bw;
        }
    };
    // Taken in SetUp and restored in TearDown, so options changed by Apply never reach the next
    // test.
    Saved saved_{};
    worldhooks::Hooks savedHooks_;
    bool placed_ = false;
    // Members are destroyed in reverse order, so mesh_ and drawable_ go before the effect device;
    // the effect manager itself is destroyed earlier, in TearDown.
    std::unique_ptr<EffectDevice> effectDevice_;
    std::unique_ptr<mesh::Mesh> drawable_;
    std::unique_ptr<EMesh> mesh_;
};

// The frame fixture given a FrameCase per instance; the cases below are listed in
// INSTANTIATE_TEST_SUITE_P.
class RenderFrame : public FrameTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(RenderFrame, RunsThePassesInTheirFixedOrder) {
    const FrameCase& c = GetParam();
    // The mesh is placed before recording starts, so only the frame's own passes appear in the
    // trace.
    if (c.set.transparentSubset) PlaceTransparentSubset();
    // Recording starts before PreRender so the work before the scene is part of the trace compared
    // below.
    g_Renderer.StartPassRecording();
    Apply(c.set);
    g_Renderer.PreRender();
    Apply(c.set);
    g_Renderer.Render();
    g_Renderer.StopPassRecording();
    EXPECT_EQ(Recorded(), c.expected);
    // No dropped records means the whole frame was recorded, so a match cannot hide passes cut off
    // at the end.
    EXPECT_EQ(g_Renderer.DroppedPassRecords(), 0u);
    // The second calls are made: nothing of them is left for the next frame.
    EXPECT_FALSE(g_Renderer.m_bSecondCallSkyLitMeshes || g_Renderer.m_bSecondCallSkyLitSkinMeshes ||
                 g_Renderer.m_bSecondCallAmbientLitMeshes || g_Renderer.m_bSecondCallAmbientLitSkinMeshes);
}

// The scene of the full pipeline around its passes.
Trace Scene(const Trace& passes) {
    // The full pipeline's scene always draws RenderBaseFull before the case's own passes;
    // simple-render and shader-model-2 cases build their scenes by hand because their base passes
    // differ.
    return Join({kSceneHead, {"RenderBaseFull"}, passes, kSceneTail});
}

// Each case's name becomes the suffix of its test name through the last argument.
INSTANTIATE_TEST_SUITE_P(
    Options, RenderFrame,
    ::testing::Values(
        // Nothing before the fifth game frame of a world, whatever is asked.
        FrameCase{"FourthGameFrame",
                  With([](Setting& s) {
                      // The comma operator runs the assignments left to right, so AllLit is
                      // applied first and the frame count then set to 4; water and flash are set
                      // too, yet the expected trace stays empty.
                      s = AllLit(s), s.gameFrames = 4, s.anyWater = s.meshWater = s.flash = true;
                  }),
                  {}},
        FrameCase{"FifthGameFrame", With([](Setting& s) { s.gameFrames = 5; }), Join({kPreFull, Scene({})})},
        FrameCase{"SkyLightNotInUse", With([](Setting& s) { s.skyLight = false; }),
                  Join({{"PAutoMap::PreRender", "EDepthRender::RenderCubeShadows", "ERenderOccluder::Render",
                         "CullRenderLists"},
                        Scene({})})},
        FrameCase{"AnimatedModelsCastNoShadows", With([](Setting& s) { s.animatedShadows = false; }),
                  Join({{"PAutoMap::PreRender", "RenderSkyDepth", "EDepthRender::RenderCubeShadows",
                         "ERenderOccluder::Render", "CullRenderLists"},
                        Scene({})})},
        FrameCase{"ShadowsOff", With([](Setting& s) { s.shadows = false; }), Join({kPreShort, Scene({})})},
        FrameCase{"Water", With([](Setting& s) { s.anyWater = s.meshWater = true; }),
                  Join({{"PAutoMap::PreRender", "RenderSkyDepth", "RenderSkyDepth(1)",
                         "EDepthRender::RenderCubeShadows", "EDepthRender::RenderWaterReflection",
                         "ERenderOccluder::Render", "CullRenderLists"},
                        Scene({"RenderWaterReflection"})})},
        FrameCase{"WaterOnlyOnSkinnedMeshes", With([](Setting& s) { s.anyWater = true; }),
                  Join({kPreFull, Scene({"RenderWaterReflection"})})},
        FrameCase{"WaterWithoutRealtimeReflection",
                  With([](Setting& s) { s.anyWater = s.meshWater = true, s.waterReflection = false; }),
                  Join({kPreFull, Scene({"RenderWaterReflection"})})},
        FrameCase{"WaterNotDrawn",
                  With([](Setting& s) { s.anyWater = s.meshWater = true, s.drawWater = false; }),
                  Join({kPreFull, Scene({})})},
        FrameCase{"Lava", With([](Setting& s) { s.lava = true; }), Join({kPreFull, Scene({"RenderLava"})})},
        FrameCase{"LitFamilies", With([](Setting& s) { s = AllLit(s); }),
                  Join({kPreFull, Scene({"RenderSkyLightMeshes", "RenderLightMeshes", "RenderLightSkinmeshes",
                                         "RenderSkyLightSkinmeshes"})})},
        FrameCase{"SkyLitObjectsNotDrawn", With([](Setting& s) { s = AllLit(s), s.drawSkyLit = false; }),
                  Join({kPreFull, Scene({"RenderLightMeshes", "RenderLightSkinmeshes"})})},
        FrameCase{"AmbientLitObjectsNotDrawn",
                  With([](Setting& s) { s = AllLit(s), s.drawAmbientLit = false; }),
                  Join({kPreFull, Scene({"RenderSkyLightMeshes", "RenderSkyLightSkinmeshes"})})},
        // The hold byte keeps skinned meshes out until more than five frames passed.
        FrameCase{"HeldAtTheFifthFrame",
                  With([](Setting& s) { s = AllLit(s), s.hold = true, s.gameFrames = 5; }),
                  Join({kPreFull, Scene({"RenderSkyLightMeshes", "RenderLightMeshes"})})},
        FrameCase{"HeldAtTheSixthFrame",
                  With([](Setting& s) { s = AllLit(s), s.hold = true, s.gameFrames = 6; }),
                  Join({kPreFull, Scene({"RenderSkyLightMeshes", "RenderLightMeshes", "RenderLightSkinmeshes",
                                         "RenderSkyLightSkinmeshes"})})},
        FrameCase{"HoldClearAtTheFifthFrame", With([](Setting& s) { s = AllLit(s), s.gameFrames = 5; }),
                  Join({kPreFull, Scene({"RenderSkyLightMeshes", "RenderLightMeshes", "RenderLightSkinmeshes",
                                         "RenderSkyLightSkinmeshes"})})},
        FrameCase{"SecondCalls", With([](Setting& s) { s = AllSecondCalls(s); }),
                  Join({kPreFull, Scene({"RenderSkyLightMeshes(1)", "RenderSkyLightSkinmeshes(1)",
                                         "RenderLightMeshes(1)", "RenderLightSkinmeshes(1)"})})},
        FrameCase{"SecondCallsNotDrawn",
                  With([](Setting& s) { s = AllSecondCalls(s), s.drawSkyLit = s.drawAmbientLit = false; }),
                  Join({kPreFull, Scene({})})},
        FrameCase{
            "AdditiveStainsFlashAndRays", With([](Setting& s) {
                // The second-call flags are set before the other flags; the expected trace puts
                // the additive, stain and flash passes before the second calls and the light rays
                // after them.
                s = AllSecondCalls(s);
                // Mesh and skinned flags are both set, so each family's pass appears once for
                // meshes and once for skinned meshes, flash only as RenderStroboMeshes.
                s.meshAdditive = s.skinAdditive = s.meshStain = s.skinStain = s.flash = s.ray = true;
            }),
            Join({kPreFull,
                  Scene({"RenderAdditive", "RenderSkinmeshesAdditive", "RenderStains", "RenderSkinmeshStains",
                         "RenderStroboMeshes", "RenderSkyLightMeshes(1)", "RenderSkyLightSkinmeshes(1)",
                         "RenderLightMeshes(1)", "RenderLightSkinmeshes(1)", "RenderRayOfLight"})})},
        FrameCase{"SkinnedStainOnly", With([](Setting& s) { s.skinStain = true; }),
                  Join({kPreFull, Scene({"RenderSkinmeshStains"})})},
        FrameCase{
            "PostProcessingWithDepthOfFieldAndBlackAndWhite", With([](Setting& s) {
                // Rays precede the post-processing passes; depth of field records its begin, scene
                // and end before black and white records its own three.
                s.postProcessing = s.depthOfField = s.blackAndWhite = true, s.ray = true;
            }),
            Join({kPreFull, Scene({"RenderRayOfLight", "EPostProcess::BeginDepthScene", "RenderSceneDepth",
                                   "EPostProcess::EndDepthScene", "EPostProcess::BeginBWScene",
                                   "RenderSceneBW", "EPostProcess::EndBWScene"})})},
        FrameCase{"PostProcessingBlackAndWhiteOnly",
                  With([](Setting& s) { s.postProcessing = s.blackAndWhite = true; }),
                  Join({kPreFull,
                        Scene({"EPostProcess::BeginBWScene", "RenderSceneBW", "EPostProcess::EndBWScene"})})},
        // A skinned mesh in view (inside, lit by the ambient pass) adds the
        // skinned half of the flash, depth and black-and-white passes.
        FrameCase{"FlashDepthAndBlackAndWhiteWithASkinnedMeshInView", With([](Setting& s) {
                      // The ambient-lit skinned family brings the skinned half of the flash, depth
                      // and black-and-white passes into the expected trace.
                      s.ambientLitSkinned = s.flash = true;
                      // All three post-processing options are on;
                      // DepthOfFieldAndBlackAndWhiteWithoutPostProcessing shows the last two do
                      // nothing without the first.
                      s.postProcessing = s.depthOfField = s.blackAndWhite = true;
                  }),
                  Join({kPreFull,
                        Scene({"RenderLightSkinmeshes", "RenderStroboMeshes", "RenderStroboSkinmeshes",
                               "EPostProcess::BeginDepthScene", "RenderSceneDepth", "RenderSkinmeshesDepth",
                               "EPostProcess::EndDepthScene", "EPostProcess::BeginBWScene", "RenderSceneBW",
                               "RenderSkinmeshesBW", "EPostProcess::EndBWScene"})})},
        FrameCase{"DepthOfFieldAndBlackAndWhiteWithoutPostProcessing",
                  With([](Setting& s) { s.depthOfField = s.blackAndWhite = true; }),
                  Join({kPreFull, Scene({})})},
        FrameCase{"PolygonCount", With([](Setting& s) { s.polygonCount = true; }),
                  Join({kPreFull,
                        {"RenderScene", "ResetPolygonCounts", "CPaneCrashMgr::Render", "ResetPolygonCounts",
                         "RenderBaseFull", "ResetPolygonCounts"},
                        kSceneTail})},
        // No sky maps and no reflection; water even with DrawWater off.
        FrameCase{"SimpleRender", With([](Setting& s) {
                      // Simple render expects kPreShort, RenderBaseFastest and the simple mesh and
                      // skinned passes in place of the lit families, then water and lava.
                      s = AllLit(s), s.simpleRender = true, s.anyWater = s.meshWater = s.lava = true;
                      // Water still appears with DrawWater off, unlike WaterNotDrawn in the full
                      // pipeline.
                      s.drawWater = false;
                  }),
                  Join({kPreShort,
                        kSceneHead,
                        {"RenderBaseFastest", "RenderSimpleMeshes", "RenderSimpleSkinmeshes", "RenderWater",
                         "RenderLava"},
                        kSceneTail})},
        FrameCase{"SimpleRenderWithoutSkinnedMeshes", With([](Setting& s) { s.simpleRender = true; }),
                  Join({kPreShort, kSceneHead, {"RenderBaseFastest", "RenderSimpleMeshes"}, kSceneTail})},
        FrameCase{"SimpleRenderAmbientLitSkinnedMeshes",
                  With([](Setting& s) { s.simpleRender = true, s.ambientLitSkinned = true; }),
                  Join({kPreShort,
                        kSceneHead,
                        {"RenderBaseFastest", "RenderSimpleMeshes", "RenderSimpleSkinmeshes"},
                        kSceneTail})},
        // The ambient base passes come first; then the variants ending in 20,
        // plain water, and the sky-light second calls in their full variant.
        FrameCase{
            "ShaderModel2", With([](Setting& s) {
                // All lit families with their second calls, plus a transparent subset; water is
                // added on the next line so RenderWater falls between the first calls and the
                // second.
                s = AllSecondCalls(AllLit(s)), s.shaderModel2 = true, s.transparentSubset = true;
                // Under shader model 2 only plain RenderWater appears: neither reflection pass is
                // in the expected trace.
                s.anyWater = s.meshWater = true;
            }),
            Join({kPreShort,
                  kSceneHead,
                  {"RenderAmbientBaseColor", "RenderAmbient", "RenderBaseFull", "RenderSkyLightMeshes20",
                   "RenderLightMeshes20", "RenderLightSkinmeshes20", "RenderSkyLightSkinmeshes20",
                   "RenderWater", "RenderSkyLightMeshes(1)", "RenderSkyLightSkinmeshes(1)",
                   "RenderLightMeshes20(1)", "RenderLightSkinmeshes20(1)"},
                  kSceneTail})},
        FrameCase{"ShaderModel2WithoutTransparentSubsets", With([](Setting& s) { s.shaderModel2 = true; }),
                  Join({kPreShort, kSceneHead, {"RenderAmbientBaseColor", "RenderBaseFull"}, kSceneTail})},
        FrameCase{
            "ShaderModel2PolygonCount",
            With([](Setting& s) { s.shaderModel2 = s.polygonCount = s.transparentSubset = true; }),
            Join({kPreShort,
                  {"RenderScene", "ResetPolygonCounts", "CPaneCrashMgr::Render", "RenderAmbientBaseColor",
                   "RenderAmbient", "ResetPolygonCounts", "RenderBaseFull", "ResetPolygonCounts"},
                  kSceneTail})}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- First calls leave translucent textures to the second ones ----------------------------------

struct TranslucentCase {
    // Name, pipeline choice, which texture lists hold the user and whether the texture is
    // additive, and the second-call passes the frame must record.
    const char* name;
    bool simpleRender, shaderModel2;
    bool inMeshList, inSkinnedList, additive;
    // Only passes recorded as second calls, those ending in "(1)", are compared; first calls are
    // ignored.
    Trace secondCalls;
};

// Releases the texture records after the base teardown, so the glass texture and its lists do not
// stay for the next test.
class LeftTranslucent : public FrameTest, public ::testing::WithParamInterface<TranslucentCase> {
  protected:
    void TearDown() override {
        FrameTest::TearDown();
        g_Renderer.ReleaseTextures();
    }
};

TEST_P(LeftTranslucent, TheFirstCallsOfEachFamilyLeaveTheirTranslucentTextures) {
    const TranslucentCase& c = GetParam();
    // The sky-light and ambient-lit passes walk their lists only with their
    // effects (made on a device of their own: the frame runs without one).
    effectDevice_ = std::make_unique<EffectDevice>();
    ASSERT_NE(effectDevice_->dev, nullptr);
    g_pD3DInterface = effectDevice_->dev;
    const std::string fx = std::string(ZT_SOURCE_DIR) + "/data/fx/";
    // Three effects are made on one device, and the global interface is cleared again before the
    // frame runs.
    EffectRecord* skylight = g_EffectMgr.CreateEffect("skylight", (fx + "skylight.fxc").c_str());
    EffectRecord* skinned =
        g_EffectMgr.CreateEffect("SkyLightSkinmesh", (fx + "SkyLightSkinmesh.fxc").c_str());
    EffectRecord* light = g_EffectMgr.CreateEffect("light", (fx + "light.fxc").c_str());
    g_pD3DInterface = nullptr;
    ASSERT_TRUE(skylight && skylight->pEffect);
    ASSERT_TRUE(skinned && skinned->pEffect);
    ASSERT_TRUE(light && light->pEffect);
    // A local record marked used, visible and seen, and listed under the translucent texture in
    // the lists the case picks.
    ObjectRecord user;
    user.bUsed = user.bVisibleNow = user.bSeen = 1;
    user.dwFlags = objflags::kFlagVisible;
    strtexture* t = g_Renderer.AddTextureRecord("glass.dds");
    ASSERT_NE(t, nullptr);
    // Every case makes the texture translucent; only the additive flag varies.
    t->desc.bTranslucent = 1;
    t->desc.bAdditive = c.additive;
    if (c.inMeshList) {
        t->pMeshes = new strlistameshy();
        t->pMeshes->m_hObject = &user;
    }
    if (c.inSkinnedList) {
        t->pSkinMeshes = new strlistaskinmeshy();
        t->pSkinMeshes->m_hObject = &user;
    }
    // All four lit families are present and every second-call flag is clear, so any "(1)" pass
    // comes from a first call leaving its translucent texture.
    Setting s = AllLit(Setting());
    s.simpleRender = c.simpleRender;
    s.shaderModel2 = c.shaderModel2;
    Apply(s);
    // Lists are built and the pre-scene work run before recording starts, so the trace holds only
    // Render's passes.
    g_Renderer.BuildRenderLists();
    g_Renderer.PreRender();
    g_Renderer.StartPassRecording();
    g_Renderer.Render();
    g_Renderer.StopPassRecording();
    Trace second;
    for (const std::string& pass : Recorded())
        if (pass.size() > 3 && pass.compare(pass.size() - 3, 3, "(1)") == 0) second.push_back(pass);
    EXPECT_EQ(second, c.secondCalls);
}

// Three pipelines are tried: full, shader model 2 and simple render, the last as the fastest pass.
INSTANTIATE_TEST_SUITE_P(
    Pipelines, LeftTranslucent,
    ::testing::Values(
        // The full sky-light pass draws its translucent textures itself.
        TranslucentCase{"FullMeshList", false, false, true, false, false, {"RenderLightMeshes(1)"}},
        // The sky-light skinned pass leaves a translucent
        // texture; the ambient-lit one only for a user it
        // would draw (a skinned mesh inside), which this
        // list has not.
        TranslucentCase{"FullSkinnedList", false, false, false, true, false, {"RenderSkyLightSkinmeshes(1)"}},
        TranslucentCase{"ShaderModel2MeshList",
                        false,
                        true,
                        true,
                        false,
                        false,
                        {"RenderSkyLightMeshes(1)", "RenderLightMeshes20(1)"}},
        // The fastest pass walks its lists only with its
        // effects (FastestPassTest shows what it leaves then):
        // without them nothing is left for a second call.
        TranslucentCase{"FastestWithoutItsEffects", true, false, true, true, false, {}},
        // Additive skinned textures are their own pass's.
        TranslucentCase{"FullSkinnedAdditive", false, false, false, true, true, {}},
        TranslucentCase{"NoTranslucentListed", false, false, false, false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The engine update's step ------------------------------------------------------------------

struct UpdateCase {
    // Post processing, shadows, point-light shadows and shadow quality in; the expected trace and
    // the projector setting after the update out.
    const char* name;
    bool postProcessing, shadows, pointLightShadows;
    uint32_t shadowQuality;
    Trace expected;
    // Expected DrawProjectors after Update: true only with shadows and point-light shadows on and
    // quality at most 2, so quality 3 gives false.
    bool projectors;
};

class RendererUpdate : public FrameTest, public ::testing::WithParamInterface<UpdateCase> {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Quality, point-light shadows and projectors are saved on top of the base fixture's
        // options, since these cases change them too.
        savedQuality_ = ShadowMapLevel;
        savedPointLights_ = OptionMV01;
        savedProjectors_ = DrawProjectors;
    }
    void TearDown() override {
        FrameTest::TearDown();
        ShadowMapLevel = savedQuality_;
        OptionMV01 = savedPointLights_;
        DrawProjectors = savedProjectors_;
        // The shared flag bytes are zeroed after the test, as they were before it, so no object
        // class leaks into later tests.
        std::memset(g_EngineSharedFlags.bBytes, 0, sizeof g_EngineSharedFlags.bBytes);
    }
    uint32_t savedQuality_ = 0;
    bool savedPointLights_ = false, savedProjectors_ = false;
};

TEST_P(RendererUpdate, FocusesProjectorsAndLitFamiliesBeforeTheLists) {
    const UpdateCase& c = GetParam();
    OptionMV16 = c.postProcessing;
    DrawShadows = c.shadows;
    OptionMV01 = c.pointLightShadows;
    ShadowMapLevel = c.shadowQuality;
    // The object frame classed objects in view: sky-lit meshes and
    // ambient-lit skinned meshes.
    std::memset(g_EngineSharedFlags.bBytes, 0, sizeof g_EngineSharedFlags.bBytes);
    // Per the assertions below, byte 0 turns on the sky-lit meshes and byte 3 the ambient-lit
    // skinned meshes, while the other two families stay off.
    g_EngineSharedFlags.bBytes[0] = g_EngineSharedFlags.bBytes[3] = 1;
    g_Renderer.StartPassRecording();
    // Update runs between start and stop of recording, so its passes alone are compared with the
    // case.
    g_Renderer.Update();
    g_Renderer.StopPassRecording();
    EXPECT_EQ(Recorded(), c.expected);
    // For example, shadows on, point-light shadows on and quality 2 leave projectors on; quality 3
    // turns them off.
    EXPECT_EQ(DrawProjectors, c.projectors);
    EXPECT_TRUE(g_Renderer.m_bSkyLitMeshes && g_Renderer.m_bAmbientLitSkinMeshes);
    EXPECT_FALSE(g_Renderer.m_bSkyLitSkinMeshes || g_Renderer.m_bAmbientLitMeshes);
}

// Every update records the sky shadow map then the render lists; post processing adds the focus
// update before them.
const Trace kUpdate = {"SkyShadowMap::Update", "BuildRenderLists"};

// Five cases vary one setting each from post processing and shadows on, point-light shadows on and
// quality 0.
INSTANTIATE_TEST_SUITE_P(
    Options, RendererUpdate,
    ::testing::Values(UpdateCase{"PostProcessing", true, true, true, 0,
                                 Join({{"EPostProcess::UpdateFocus"}, kUpdate}), true},
                      UpdateCase{"NoPostProcessing", false, true, true, 2, kUpdate, true},
                      UpdateCase{"ShadowsOff", false, false, true, 0, kUpdate, false},
                      UpdateCase{"PointLightShadowsOff", false, true, false, 0, kUpdate, false},
                      UpdateCase{"ShadowQualityBeyondTwo", false, true, true, 3, kUpdate, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
