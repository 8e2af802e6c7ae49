// The cube shadow maps of the depth render on the real device headless: the
// slot count a world start fixes, slots handed out and given back, their
// ageing and renewal, which slots the frame renders, the sizes by the shadow
// quality, the face views against GLM, the faces read back after a render,
// the failures of the targets and of the effect, and a device reset.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "app/D3DMain.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "platform/effect/Effect.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "render/DepthRender.h"
#include "render/EffectMgr.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "tests/EffectDevice.h"
#include "tests/render/CountingDevice.h"
#include "tests/support/Restore.h"
#include "tests/world/WorldFixture.h"
#include "world/Camera.h"
#include "world/EngineObjectFlags.h"

namespace {

using objflags::kFlagCubeShadow;

// glm indexes a column first, so g[r][c] is column r, row c; each row of m is thus held against
// one column of g, which matches when m is glm's matrix in the row-vector layout.
void ExpectMatrixNear(const math::Matrix& m, const glm::mat4& g, float eps) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], g[r][c], eps) << r << "," << c;
}

// Each test draws through a CountingDevice that wraps the headless device, with the CubeDepth
// effect loaded; saved_ puts back the five options the fixture and tests change.
class DepthRenderTest : public WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_NE(d_.dev, nullptr);
        // With OptionMV01 on, Init makes cube targets; the test that turns it off shows no cube is
        // made without it.
        OptionMV01 = true;
        ShadowMapLevel = 2; // small cubes
        WaterTextureLevel = 2;
        DrawAnimatedShadows = true;
        // The water target takes this format, as its test checks.
        g_d3dpp.BackBufferFormat = gfx::Format::X8R8G8B8;
        // The global device points at this wrapper from here on; TearDown releases it last, after
        // the global no longer names it.
        device_ = new CountingDevice(d_.dev);
        g_pD3DInterface = device_;
        // A fresh render state cache, so state recorded in another test does not carry over.
        g_RenderStateCache = ERenderStateCache();
        // Loaded after the device globals are set, because UseEffect swaps g_pD3DInterface and
        // puts the wrapper back.
        UseEffect(true);
    }
    void TearDown() override {
        // Recording is stopped and the depth render destroyed before the effect and the world go,
        // since its targets and slots refer to both.
        g_Renderer.StopPassRecording();
        g_DepthRender.Destroy();
        // A fresh object, so slot lights, the slot count and any force flag do not reach the next
        // test.
        g_DepthRender = EDepthRender();
        g_EffectMgr.Destroy();
        WorldTest::TearDown();
        g_RenderStateCache = ERenderStateCache();
        g_pD3DInterface = nullptr;
        // Last, once nothing global points at the wrapper.
        device_->Release();
    }

    // The "CubeDepth" effect of the data directory, or none.
    void UseEffect(bool present) {
        // Any earlier effect goes first, so with present false none is left and Init prints "No
        // CubeDepth effect".
        g_EffectMgr.Destroy();
        if (!present) return;
        // Made on the device itself, drawn through the counting one.
        g_pD3DInterface = d_.dev;
        const std::string path = std::string(ZT_SOURCE_DIR) + "/data/fx/CubeDepth.fxc";
        EffectRecord* record = g_EffectMgr.CreateEffect("CubeDepth", path.c_str());
        g_pD3DInterface = device_;
        // A missing file or a failed compile stops the test here, with the path in the message.
        ASSERT_TRUE(record && record->pEffect) << path;
        // Kept so tests can read back the values a face render set on the effect.
        effect_ = record->pEffect;
    }

    // A shown light at x, casting cube shadows unless told otherwise, in
    // view, near the camera.
    static ObjectRecord* Light(float x, bool casts = true) {
        ObjectRecord* h = Make(OT_LIGHT, {x, 64, 0});
        EXPECT_TRUE(h && h->bIsLight);
        // Only the flag decides whether the light counts at a world start; the rest of the record
        // is set the same either way.
        if (casts) h->dwFlags |= kFlagCubeShadow;
        h->iRange = 300;
        // Range 300 and distance 100 keep the light well within the render distance limits tested
        // below (2048 for range 100).
        h->iCameraDistance = 100;
        h->bVisible = 1;
        h->bVisibleNow = 1;
        return h;
    }
    static std::vector<ObjectRecord*> Lights(int n) {
        std::vector<ObjectRecord*> lights;
        // Lights at x = 0, 100, 200 and so on, in the order slots will be assigned.
        for (int i = 0; i < n; ++i)
            lights.push_back(Light(100.0f * float(i)));
        return lights;
    }

    static int SlotsHeld() {
        int held = 0;
        // A slot counts as held when it names a light record.
        for (int slot = 0; slot < EDepthRender::MAX_CUBE_SLOTS; ++slot)
            if (g_DepthRender.CubeSlotLight(slot)) ++held;
        return held;
    }
    // Counts only the pass records made since the last StartPassRecording, so each test starts
    // recording before the frame it checks.
    static uint32_t CubeRenders() {
        uint32_t n = 0;
        for (uint32_t i = 0; i < g_Renderer.PassRecordCount(); ++i)
            if (std::strcmp(g_Renderer.GetPassRecord(i).szName, "EDepthRender::RenderCubeShadowMap") == 0)
                ++n;
        return n;
    }
    float EffectFloat(const char* name) const {
        // Starts at -1 so a read that writes nothing gives a value no epsilon has.
        float v = -1.0f;
        effect_->GetFloat(effect_->GetParameterByName(effect::Handle(), name), &v);
        return v;
    }

    // The values of one face of a slot's cube, level 0.
    std::vector<float> ReadFace(int slot, uint32_t face) {
        gfx::CubeTexture* cube = g_DepthRender.CubeTexture(slot);
        EXPECT_TRUE(cube);
        if (!cube) return {};
        // Render targets cannot be locked, so the face is first copied into a locked-readable R32F
        // system-memory surface of the same size.
        const uint32_t side = cube->Size(0);
        // Filled with -1 so values not copied are told apart from a cleared 0.
        std::vector<float> out(size_t(side) * side, -1.0f);
        gfx::Surface* s = nullptr;
        gfx::Surface* memory = nullptr;
        cube->GetCubeMapSurface(gfx::CubeFace(face), 0, &s);
        d_.dev->CreateOffscreenPlainSurface(side, side, gfx::Format::R32F, gfx::Pool::SystemMem, &memory);
        EXPECT_EQ(d_.dev->GetRenderTargetData(s, memory), gfx::Result::Ok);
        gfx::LockedRect r;
        memory->LockRect(&r, nullptr, gfx::lock::ReadOnly);
        for (uint32_t y = 0; y < side; ++y)
            std::memcpy(&out[y * side], static_cast<const uint8_t*>(r.pBits) + size_t(y) * r.Pitch, side * 4);
        memory->UnlockRect();
        memory->Release();
        s->Release();
        return out;
    }
    // Every face of a slot's cube set to `value`.
    void FillFaces(int slot, float value) {
        // The device's current target is saved and restored, so filling the faces leaves the
        // tests' view of the device unchanged.
        gfx::Surface* back = nullptr;
        d_.dev->GetRenderTarget(0, &back);
        for (uint32_t face = 0; face < gfx::CubeFaceCount; ++face) {
            gfx::Surface* s = nullptr;
            g_DepthRender.CubeTexture(slot)->GetCubeMapSurface(gfx::CubeFace(face), 0, &s);
            d_.dev->SetRenderTarget(0, s);
            // R32F has one channel, so only the colour's x lands in the face.
            d_.dev->ClearFloat(0, nullptr, gfx::clear::Target, math::Vec4{value, 0, 0, 0}, 1.0f, 0);
            s->Release();
        }
        d_.dev->SetRenderTarget(0, back);
        back->Release();
    }

    EffectDevice d_;
    CountingDevice* device_ = nullptr;
    effect::Effect* effect_ = nullptr;
    // Saved at construction and written back when the fixture ends, so option changes made in a
    // test reach no other test.
    support::Restore<bool, uint32_t, uint32_t, bool, gfx::Format> saved_{
        OptionMV01, ShadowMapLevel, WaterTextureLevel, DrawAnimatedShadows, g_d3dpp.BackBufferFormat};
};

// ---- Slots -------------------------------------------------------------------------------------

TEST_F(DepthRenderTest, AWorldStartCountsItsShadowCastingLightsUpToSix) {
    const struct Case {
        const char* name;
        // casting and plain are how many lights do and do not carry the cube shadow flag; count is
        // the slot count expected.
        int casting, plain;
        uint32_t count;
    } cases[] = {
        {"no light", 0, 0, 0},
        {"lights that cast no cube shadow", 0, 3, 0},
        {"three of five cast", 3, 2, 3},
        {"seven cast", 7, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty world, since Init counts the lights present at that
        // moment.
        Reset();
        for (int i = 0; i < c.casting; ++i)
            Light(float(i));
        for (int i = 0; i < c.plain; ++i)
            Light(float(i), false);
        g_DepthRender.Init();
        EXPECT_EQ(g_DepthRender.SlotCount(), c.count);
        // Only the first count slots get a cube texture: with seven casting lights, slots 0 to 5
        // have one and none is beyond.
        for (int slot = 0; slot < EDepthRender::MAX_CUBE_SLOTS; ++slot)
            EXPECT_EQ(g_DepthRender.CubeTexture(slot) != nullptr, slot < int(c.count)) << slot;
        // Init fixes how many slots there are but gives none to a light.
        EXPECT_EQ(SlotsHeld(), 0);
        g_DepthRender.Destroy();
    }
}

TEST_F(DepthRenderTest, SevenLightsGetSixSlotsAndTheSeventhWaitsForOneToBeGivenBack) {
    const std::vector<ObjectRecord*> lights = Lights(7);
    g_DepthRender.Init();
    // Slots are filled in call order, so light i takes slot i and the seventh finds every slot
    // full.
    for (ObjectRecord* h : lights)
        g_DepthRender.AssignCubeSlot(h);
    for (int slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(g_DepthRender.CubeSlotLight(slot), lights[slot]);
        EXPECT_EQ(lights[slot]->bHasCubeShadow, 1);
        // Assigning a slot clears the rendered mark, so the light's cube is drawn in a later
        // frame.
        EXPECT_EQ(lights[slot]->bCubeMapRendered, 0);
    }
    EXPECT_EQ(lights[6]->bHasCubeShadow, 0) << "every slot is taken";

    g_DepthRender.ReleaseCubeSlot(lights[2]);
    EXPECT_EQ(lights[2]->bHasCubeShadow, 0);
    EXPECT_EQ(g_DepthRender.CubeSlotLight(2), nullptr);
    // The slot freed at 2 is the one the waiting light takes.
    g_DepthRender.AssignCubeSlot(lights[6]);
    EXPECT_EQ(g_DepthRender.CubeSlotLight(2), lights[6]);
    EXPECT_EQ(lights[6]->bHasCubeShadow, 1);

    // A lit record of another type is only marked; a record that is no
    // light, or no longer in use, takes nothing.
    ObjectRecord* mesh = Make(OT_MESH);
    mesh->bIsLight = 1;
    mesh->bCubeMapRendered = 1;
    // A record of another type with bIsLight set is marked as shadowed and its rendered mark
    // cleared; the test does not check which slot, if any, it holds.
    g_DepthRender.AssignCubeSlot(mesh);
    EXPECT_EQ(mesh->bHasCubeShadow, 1);
    EXPECT_EQ(mesh->bCubeMapRendered, 0);
    // Slot 0 is freed before the dark mesh is offered, so an empty slot 0 afterwards shows the
    // mesh took nothing.
    g_DepthRender.ReleaseCubeSlot(lights[0]);
    ObjectRecord* dark = Make(OT_MESH);
    g_DepthRender.AssignCubeSlot(dark);
    EXPECT_EQ(dark->bHasCubeShadow, 0);
    EXPECT_EQ(g_DepthRender.CubeSlotLight(0), nullptr);
    // Null must be ignored by both calls, with no crash.
    g_DepthRender.AssignCubeSlot(nullptr);
    g_DepthRender.ReleaseCubeSlot(nullptr);
}

TEST_F(DepthRenderTest, ASlotIsGivenBackOnlyAfterMoreThanASecondWithoutItsLightDrawn) {
    // Each step ages the slots by a frame time, or marks the lights drawn
    // (the scene's end) with the light in view or not.
    struct Step {
        float frameTime;
        bool mark, inView;
    };
    // Four ages of 0.25 make exactly 1.0 s, which still keeps the slot; a fifth of 0.0001 makes
    // 1.0001 and gives it back.
    const Step age = {0.25f, false, false};
    const Step markSeen = {0.0f, true, true}, markUnseen = {0.0f, true, false};
    const struct Case {
        const char* name;
        std::vector<Step> steps;
        bool option;
        bool held;
    } cases[] = {
        {"exactly one second", {age, age, age, age}, true, true},
        {"just over a second", {age, age, age, age, {0.0001f, false, false}}, true, false},
        {"drawn on the way", {age, age, age, markSeen, age, age, age}, true, true},
        {"out of view when the scene ends", {age, age, age, markUnseen, age, age}, true, false},
        {"without point-light shadows nothing is renewed", {age, age, age, markSeen, age, age}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // The option is on for Init and the assignment, so the slot exists and is held; only then
        // does each case set its own value.
        OptionMV01 = true;
        ObjectRecord* light = Light(0);
        g_DepthRender.Init();
        g_DepthRender.AssignCubeSlot(light);
        OptionMV01 = c.option;
        for (const Step& s : c.steps) {
            if (s.mark) {
                light->bVisibleNow = s.inView ? 1 : 0;
                g_DepthRender.MarkVisibleLights();
            } else {
                // The frame time is how much one Update ages each slot.
                g_Engine.m_fFrameTime = s.frameTime;
                g_DepthRender.Update();
            }
        }
        EXPECT_EQ(g_DepthRender.CubeSlotLight(0) == light, c.held);
        EXPECT_EQ(light->bHasCubeShadow, c.held ? 1 : 0);
        g_DepthRender.Destroy();
    }
    // Set back for the rest of this test; saved_ restores it too at the fixture's end.
    OptionMV01 = true;
}

// ---- Which slots render -----------------------------------------------------------------

TEST_F(DepthRenderTest, TheFrameRendersTheSlotsOfVisibleNearLightsNotYetRendered) {
    const struct Case {
        const char* name;
        // The distance and range pairs sit on each side of the render limit: 2048 for range 100
        // and 3000 for range 1000.
        int distance, range;
        // Applied after the slot is assigned, so it changes a light that already holds one.
        std::function<void(ObjectRecord*)> change; // after the slot was taken
        bool force;
        bool rendersNow;
        uint8_t rendered; // after the frame's step
        bool keepsSlot;
    } cases[] = {
        {"distance 2047, range 100: below 2048", 2047, 100, {}, false, true, 1, true},
        {"distance 2048, range 100", 2048, 100, {}, false, false, 0, true},
        {"distance 2999, range 1000: below 3000", 2999, 1000, {}, false, true, 1, true},
        {"distance 3000, range 1000", 3000, 1000, {}, false, false, 0, true},
        {"already rendered", 100, 300, [](ObjectRecord* h) { h->bCubeMapRendered = 1; }, false, false, 1,
         true},
        {"already rendered, forced", 100, 300, [](ObjectRecord* h) { h->bCubeMapRendered = 1; }, true, true,
         1, true},
        {"not visible", 100, 300,
         [](ObjectRecord* h) {
             h->bVisible = 0;
             h->bCubeMapRendered = 1;
         },
         true, false, 0, true},
        {"no longer in use", 100, 300, [](ObjectRecord* h) { h->bUsed = 0; }, false, false, 0, false},
        {"no longer a light", 100, 300, [](ObjectRecord* h) { h->bIsLight = 0; }, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        ObjectRecord* light = Light(0);
        light->iCameraDistance = c.distance;
        light->iRange = c.range;
        g_DepthRender.Init();
        g_DepthRender.AssignCubeSlot(light);
        // Copied before the change and the frame, to show the frame writes no flag bits on the
        // record.
        const uint32_t flags = light->dwFlags;
        if (c.change) c.change(light);
        if (c.force) g_DepthRender.ForceRender();
        // Starts an empty record list, so CubeRenders counts this frame only.
        g_Renderer.StartPassRecording();
        g_DepthRender.RenderCubeShadows();
        EXPECT_EQ(CubeRenders(), c.rendersNow ? 1u : 0u);
        EXPECT_EQ(light->bCubeMapRendered, c.rendered);
        EXPECT_EQ(g_DepthRender.CubeSlotLight(0) == light, c.keepsSlot);
        EXPECT_EQ(light->dwFlags, flags) << "the record's flags are left as they are";
        // The force flag lasts one frame: a rendered light is not rendered again.
        g_Renderer.StartPassRecording();
        g_DepthRender.RenderCubeShadows();
        EXPECT_EQ(CubeRenders(), 0u);
        light->bUsed = 1; // the table's own deletion comes with the reset
        g_DepthRender.Destroy();
    }
}

TEST_F(DepthRenderTest, WithoutPointLightShadowsNoCubeIsMadeAndTheFrameOnlyDropsTheForceFlag) {
    OptionMV01 = false;
    ObjectRecord* light = Light(0);
    g_DepthRender.Init();
    // The slot count still comes from the casting lights; only the targets are left out.
    EXPECT_EQ(g_DepthRender.SlotCount(), 1u);
    EXPECT_EQ(g_DepthRender.CubeTexture(0), nullptr);
    EXPECT_EQ(g_DepthRender.CubeDepth(0), nullptr);
    EXPECT_NE(g_DepthRender.WaterTexture(), nullptr) << "the water target does not depend on the option";
    g_DepthRender.AssignCubeSlot(light);
    // Marked rendered and forced, so the frame's only effect is to drop the force flag.
    light->bCubeMapRendered = 1;
    g_DepthRender.ForceRender();
    g_Renderer.StartPassRecording();
    g_DepthRender.RenderCubeShadows();
    EXPECT_EQ(CubeRenders(), 0u);
    EXPECT_EQ(light->bCubeMapRendered, 1);

    // With the option back and the targets made after a reset, the dropped
    // force flag does not render the light again.
    OptionMV01 = true;
    // With the option back on, the reset makes the cube targets that Init left out.
    g_DepthRender.OnResetDevice();
    ASSERT_NE(g_DepthRender.CubeTexture(0), nullptr);
    // No new recording was started, so the count still covers everything since 743.
    g_DepthRender.RenderCubeShadows();
    EXPECT_EQ(CubeRenders(), 0u);
}

// ---- Sizes -------------------------------------------------------------------------------

TEST_F(DepthRenderTest, TheShadowQualityGivesTheCubeSizeItsViewportsAndTheEpsilons) {
    const struct Case {
        uint32_t level;
        uint32_t size, levels;
        float fixed, moving;
    } cases[] = {
        {0, 512, 10, 4.2f, 26.0f},
        {1, 128, 8, 6.0f, 32.0f},
        {2, 32, 6, 32.0f, 40.0f},
        {7, 32, 6, 32.0f, 40.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Reset();
        ShadowMapLevel = c.level;
        Light(0);
        g_DepthRender.Init();
        EXPECT_EQ(g_DepthRender.CubeSize(), c.size);
        const gfx::CubeTexture* cube = g_DepthRender.CubeTexture(0);
        ASSERT_NE(cube, nullptr);
        // The cube's top level is CubeSize wide, with a full mip chain of R32F.
        EXPECT_EQ(cube->Size(0), c.size);
        EXPECT_EQ(cube->LevelCount(), c.levels) << "the full chain";
        EXPECT_EQ(cube->GetFormat(), gfx::Format::R32F);
        ASSERT_NE(g_DepthRender.CubeDepth(0), nullptr);
        EXPECT_EQ(g_DepthRender.CubeDepth(0)->GetFormat(), gfx::Format::D24X8);
        EXPECT_EQ(g_DepthRender.CubeDepth(0)->Width(), c.size);
        for (uint32_t l = 0; l < c.levels; ++l) {
            const gfx::Viewport& vp = g_DepthRender.LevelViewport(l);
            // Level l is size >> l wide: for 32, level 3 is 4 wide and level 5 is 1.
            EXPECT_EQ(vp.Width, c.size >> l) << l;
            EXPECT_EQ(vp.Height, c.size >> l) << l;
            EXPECT_EQ(vp.X, 0u);
            EXPECT_EQ(vp.MinZ, 0.0f);
            EXPECT_EQ(vp.MaxZ, 1.0f);
        }
        EXPECT_EQ(g_DepthRender.LevelViewport(c.levels - 1).Width, 1u);
        // x holds the size and y its reciprocal: for 32, 1/32 = 0.03125, which a float holds
        // exactly, so exact equality is used.
        const math::Vec4 r = g_DepthRender.ShadowResolution();
        EXPECT_EQ(r.x, float(c.size));
        EXPECT_EQ(r.y, 1.0f / float(c.size));
        EXPECT_EQ(r.z, 0.0f);
        EXPECT_EQ(r.w, 0.0f);
        // The two epsilons the quality level sets on the effect, read back by their parameter
        // names.
        EXPECT_EQ(EffectFloat("g_fEpsilonStaly"), c.fixed);
        EXPECT_EQ(EffectFloat("g_fEpsilonZmienny"), c.moving);
        g_DepthRender.Destroy();
    }
}

TEST_F(DepthRenderTest, TheWaterTargetHasOneLevelOfTheBackBuffersFormatByItsQuality) {
    // 512, 256 and 128 for levels 0 to 2; level 5 gets 128 as level 2 does.
    for (const auto& [level, size] : {std::pair{0u, 512u}, {1u, 256u}, {2u, 128u}, {5u, 128u}}) {
        SCOPED_TRACE(level);
        WaterTextureLevel = level;
        g_DepthRender.Init();
        const gfx::Texture* t = g_DepthRender.WaterTexture();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Width(0), size);
        EXPECT_EQ(t->LevelCount(), 1u) << "only level 0 is drawn and read";
        // The format set on g_d3dpp in SetUp.
        EXPECT_EQ(t->GetFormat(), gfx::Format::X8R8G8B8);
        ASSERT_NE(g_DepthRender.WaterDepth(), nullptr);
        EXPECT_EQ(g_DepthRender.WaterDepth()->Width(), size);
        EXPECT_EQ(g_DepthRender.WaterViewport().Width, size);
        g_DepthRender.Destroy();
        // Destroy drops the water target and its depth surface.
        EXPECT_EQ(g_DepthRender.WaterTexture(), nullptr);
        EXPECT_EQ(g_DepthRender.WaterDepth(), nullptr);
    }
}

// ---- The face render ----------------------------------------------------------------------

TEST_F(DepthRenderTest, TheFaceViewsLookAlongDirect3DsCubeFacesAsGlmBuildsThem) {
    // Look direction and up vector for each face in Direct3D's cube face order +X, -X, +Y, -Y, +Z,
    // -Z; the two Y faces need a different up vector because their look runs along Y.
    const glm::vec3 faces[6][2] = {
        {{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
        {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}},
    };
    for (uint32_t face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        math::Matrix view;
        ASSERT_TRUE(EDepthRender::GetCubeFaceView(face, &view));
        // The eye is at the origin, so each view only turns space; the light's place is passed to
        // the effect on its own.
        ExpectMatrixNear(view, glm::lookAtLH(glm::vec3(0), faces[face][0], faces[face][1]), 1e-6f);
    }
    math::Matrix view;
    // 6 is past the last face, so the call reports failure.
    EXPECT_FALSE(EDepthRender::GetCubeFaceView(6, &view));
}

TEST_F(DepthRenderTest, AFaceRenderClearsEveryFaceSetsTheLightsValuesAndPutsTheTargetsBack) {
    ObjectRecord* light = Light(40);
    light->vPosition = {40, 64, -20};
    // This range becomes the far plane of the face projection checked below.
    light->iRange = 350;
    g_DepthRender.Init();
    g_DepthRender.AssignCubeSlot(light);
    // Filled with 5 so that reading 0 after the render proves every face was cleared.
    FillFaces(0, 5.0f);
    gfx::Surface* target = nullptr;
    gfx::Surface* depth = nullptr;
    d_.dev->GetRenderTarget(0, &target);
    d_.dev->GetDepthStencilSurface(&depth);
    const gfx::Viewport viewport{2, 3, 20, 10, 0.0f, 1.0f};
    // An odd viewport, so its being put back after the render can be told apart from a default.
    d_.dev->SetViewport(viewport);

    MarkConsole();
    g_DepthRender.RenderCubeShadows();
    EXPECT_EQ(light->bCubeMapRendered, 1);
    for (uint32_t face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        const std::vector<float> values = ReadFace(0, face);
        // Nothing is drawn in this world, so every value is the clear colour 0.
        EXPECT_EQ(values, std::vector<float>(values.size(), 0.0f)) << "the clear colour";
    }
    EXPECT_FALSE(Printed("SetShadowPass failed"));

    gfx::Surface* after = nullptr;
    gfx::Surface* afterDepth = nullptr;
    d_.dev->GetRenderTarget(0, &after);
    d_.dev->GetDepthStencilSurface(&afterDepth);
    EXPECT_EQ(after, target);
    EXPECT_EQ(afterDepth, depth);
    gfx::Viewport vp;
    d_.dev->GetViewport(&vp);
    EXPECT_EQ(vp.X, viewport.X);
    EXPECT_EQ(vp.Width, viewport.Width);
    // Each Get above added a reference, given back here.
    for (gfx::Surface* s : {target, depth, after, afterDepth})
        s->Release();

    // The last face's values: the -Z view with a quarter-turn projection
    // out to the light's range, the light's place and the bias.
    math::Matrix m;
    // The last face rendered is -Z (face 5), so its values are the ones still on the effect.
    effect_->GetMatrix(effect_->GetParameterByName(effect::Handle(), "cCubemapViewProjection"), &m);
    // glm multiplies column vectors, so projection * view here matches the row-vector view *
    // projection that Direct3D matrices use.
    const glm::mat4 expected =
        glm::perspectiveLH_ZO(std::numbers::pi_v<float> / 2, 1.0f, EDepthRender::NEAR_PLANE, 350.0f) *
        glm::lookAtLH(glm::vec3(0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    ExpectMatrixNear(m, expected, 1e-5f);
    math::Vec4 p;
    effect_->GetVector(effect_->GetParameterByName(effect::Handle(), "cLightPositionWorld"), &p);
    EXPECT_EQ(p.x, 40.0f);
    EXPECT_EQ(p.y, 64.0f);
    EXPECT_EQ(p.z, -20.0f);
    EXPECT_EQ(p.w, 0.0f);
    // Compared exactly: the bias is copied into the effect unchanged.
    EXPECT_EQ(EffectFloat("cZBias"), EDepthRender::Z_BIAS);
    effect_->GetMatrix(effect_->GetParameterByName(effect::Handle(), "cScreenViewProjection"), &m);
    const math::Matrix camera = g_Camera.View() * g_Camera.Projection();
    // Compared byte for byte: the camera's matrix is passed through with no rounding.
    EXPECT_EQ(std::memcmp(&m, &camera, sizeof m), 0);
}

TEST_F(DepthRenderTest, ACubeThatCannotBeMadeIsPrintedAndItsSlotFailsItsFirstFace) {
    // The wrapper fails every cube texture creation, so Init cannot make any slot's cube.
    device_->failCubeTextures = true;
    ObjectRecord* light = Light(0);
    MarkConsole();
    g_DepthRender.Init();
    EXPECT_TRUE(PrintedLine("Unable to create R32F cubemap"));
    EXPECT_EQ(g_DepthRender.CubeTexture(0), nullptr);
    // The depth surface is skipped once the cube fails, so the slot has neither.
    EXPECT_EQ(g_DepthRender.CubeDepth(0), nullptr) << "the depth surface is not made without its cube";
    // A slot is still given without targets.
    g_DepthRender.AssignCubeSlot(light);
    gfx::Surface* target = nullptr;
    d_.dev->GetRenderTarget(0, &target);
    MarkConsole();
    g_DepthRender.RenderCubeShadows();
    // Only face 0's failure is printed; no face 1 line means the slot's render stops at its first
    // failed face.
    EXPECT_TRUE(PrintedLine("SetShadowPass failed: 0"));
    EXPECT_FALSE(Printed("SetShadowPass failed: 1"));
    // A failed render leaves the light unmarked, so a later frame tries again.
    EXPECT_EQ(light->bCubeMapRendered, 0);
    gfx::Surface* after = nullptr;
    d_.dev->GetRenderTarget(0, &after);
    EXPECT_EQ(after, target) << "the targets are put back";
    target->Release();
    after->Release();
}

TEST_F(DepthRenderTest, WithoutTheEffectAWorldStartStillEmptiesTheSlotsOfTheWorldBefore) {
    ObjectRecord* old = Light(0);
    g_DepthRender.Init();
    g_DepthRender.AssignCubeSlot(old);
    ASSERT_EQ(g_DepthRender.CubeSlotLight(0), old);

    // The world ends (its targets go, the slot keeps its record) and the
    // next one starts without the effect: the slot no longer names the old
    // record, which ageing and giving back then leave alone.
    g_DepthRender.Destroy();
    ASSERT_EQ(g_DepthRender.CubeSlotLight(0), old);
    UseEffect(false);
    MarkConsole();
    // Init without the effect still empties every slot before it reports the missing effect.
    g_DepthRender.Init();
    EXPECT_TRUE(PrintedLine("No CubeDepth effect"));
    EXPECT_EQ(SlotsHeld(), 0);
    EXPECT_EQ(g_DepthRender.CubeTexture(0), nullptr);
    EXPECT_EQ(g_DepthRender.WaterTexture(), nullptr) << "no water target either";
    // Two seconds would give back any held slot; with none held, the old record is left as it was.
    g_Engine.m_fFrameTime = 2.0f;
    g_DepthRender.Update();
    ObjectRecord* other = Light(100);
    // Slot 0, emptied by Init, is the one the new light takes.
    g_DepthRender.AssignCubeSlot(other);
    EXPECT_EQ(g_DepthRender.CubeSlotLight(0), other);
    g_DepthRender.ReleaseCubeSlot(other);
    EXPECT_EQ(old->bHasCubeShadow, 1) << "nothing wrote into the old record";

    // The slots still work, but no face is rendered without the effect; a
    // reset makes the targets.
    g_DepthRender.AssignCubeSlot(other);
    // A fresh recording, so the count shows the frame rendered nothing without the effect.
    g_Renderer.StartPassRecording();
    g_DepthRender.RenderCubeShadows();
    EXPECT_EQ(CubeRenders(), 0u);
    EXPECT_EQ(other->bCubeMapRendered, 0);
    g_DepthRender.OnLostDevice();
    // The reset makes the cube and water targets even though the world started without the effect.
    g_DepthRender.OnResetDevice();
    EXPECT_NE(g_DepthRender.CubeTexture(0), nullptr);
    EXPECT_NE(g_DepthRender.WaterTexture(), nullptr);
}

TEST_F(DepthRenderTest, ADeviceResetRemakesTheTargetsAndKeepsSlotsAndRenderedMarks) {
    ObjectRecord* light = Light(0);
    g_DepthRender.Init();
    g_DepthRender.AssignCubeSlot(light);
    // A render first, so the reset can be shown to keep the rendered mark.
    g_DepthRender.RenderCubeShadows();
    ASSERT_EQ(light->bCubeMapRendered, 1);
    // Losing the device frees both cube and both water resources.
    g_DepthRender.OnLostDevice();
    EXPECT_EQ(g_DepthRender.CubeTexture(0), nullptr);
    EXPECT_EQ(g_DepthRender.CubeDepth(0), nullptr);
    EXPECT_EQ(g_DepthRender.WaterTexture(), nullptr);
    EXPECT_EQ(g_DepthRender.WaterDepth(), nullptr);
    g_DepthRender.OnResetDevice();
    EXPECT_NE(g_DepthRender.CubeTexture(0), nullptr);
    EXPECT_NE(g_DepthRender.CubeDepth(0), nullptr);
    EXPECT_NE(g_DepthRender.WaterTexture(), nullptr);
    EXPECT_NE(g_DepthRender.WaterDepth(), nullptr);
    // The slot and the mark survive the reset, so the light is not rendered again just for it; the
    // size still comes from level 2.
    EXPECT_EQ(g_DepthRender.CubeSlotLight(0), light);
    EXPECT_EQ(light->bCubeMapRendered, 1);
    EXPECT_EQ(g_DepthRender.CubeSize(), 32u);
}

} // namespace
