// The fixed-function program's variants on the real device headless: for
// every stage set-up a variant is chosen for, the same quad (a texture of
// varied colours and alphas, a diffuse gradient, blended over a coloured
// background, with and without the alpha test) reads back the same pixels
// as through the general program, and the set-ups no variant covers keep
// the general program (a stage 0 that takes the diffuse colour alone has
// one, with or without a texture bound). Draws from user memory past the end of the stream
// buffer (it wraps) still draw their own vertices.
#include <gtest/gtest.h>

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <cstring>
#include <vector>

#include "platform/gfx/Draw.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlDraw.h"
#include "tests/support/HeadlessDevice.h"

namespace gfx_fixed_variant_test {

namespace {

using gfx::RenderState;
using gfx::Result;
using gfx::TextureOp;
using gfx::TextureStageState;

// The target is 64 by 48 pixels, and every read-back is indexed as y * kW + x, so pixel (30, 20)
// sits at index 1310.
constexpr uint32_t kW = 64, kH = 48;
// Pretransformed screen positions with rhw, a packed diffuse colour and one coordinate pair, in
// the order Vertex lays them out; SetUp sets it once, so every DrawPrimitiveUP here reads Vertex
// with a stride of sizeof(Vertex).
constexpr uint32_t kScreenFvf = gfx::fvf::XyzRhw | gfx::fvf::Diffuse | gfx::fvf::Tex1;

struct Vertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

class FixedVariant : public ::testing::Test {
  protected:
    // The cast to GlDevice must succeed because ForceGeneral reaches the GL draw services. Depth
    // is off, so every draw at z 1 lands. Culling is off, so triangle winding does not matter.
    // Lighting is off, so the diffuse colours pass as written.
    void SetUp() override {
        ASSERT_NE(device_.dev, nullptr);
        dev_ = device_.dev;
        gl_ = dynamic_cast<gfx::gl::GlDevice*>(dev_);
        ASSERT_NE(gl_, nullptr);
        dev_->SetRenderState(RenderState::ZEnable, 0);
        dev_->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::None));
        dev_->SetRenderState(RenderState::Lighting, 0);
        dev_->SetFVF(kScreenFvf);
    }
    // gl_ is null only when SetUp failed. Otherwise the general-program switch is turned off and
    // the texture unbound while the device member still exists.
    void TearDown() override {
        if (!gl_) return;
        ForceGeneral(false);
        dev_->SetTexture(0, nullptr);
    }

    // 16 x 16 texels of every alpha step of 1 from 0 and colours that differ
    // in each channel.
    gfx::Texture* MakeTexture() {
        // Returns the texture holding the reference CreateTexture gave it; each caller releases
        // it.
        gfx::Texture* t = nullptr;
        EXPECT_EQ(dev_->CreateTexture(16, 16, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t),
                  Result::Ok);
        gfx::LockedRect lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), Result::Ok);
        for (uint32_t y = 0; y < 16; ++y) {
            // Rows are stepped by Pitch, not by 16 * 4, since the locked rows may be wider than
            // the texels.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
            for (uint32_t x = 0; x < 16; ++x) {
                const uint32_t i = y * 16 + x;
                // i runs over 0..255, so alpha takes each value once. For i = 3 the texel has
                // alpha 3, red 111, green (273 + 17) & 0xFF = 34 and blue 252; alpha 3 is below
                // the AlphaRef of 6 that the tests set.
                row[x] = i << 24 | ((i * 37) & 0xFF) << 16 | ((i * 91 + 17) & 0xFF) << 8 | ((255 - i) & 0xFF);
            }
        }
        EXPECT_EQ(t->UnlockRect(0), Result::Ok);
        return t;
    }

    // A quad over most of the screen, each corner a different diffuse colour.
    std::vector<uint32_t> DrawQuad() {
        // The background 0xFF3060A0 is the colour the tests check the quad has covered.
        dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF3060A0, 1.0f, 0);
        // The quad spans x 1.5 to 61.5 and y 1.5 to 45.5, so a border of background stays around
        // it and the probe pixel (30, 20) is inside.
        const float l = 1.5f, t = 1.5f, r = 61.5f, b = 45.5f;
        // Two triangles share the diagonal from (l, t) to (r, b). The coordinates run 0 to 1 over
        // the whole texture, and the corner alphas differ (0xFF, 0x80, 0x20, 0xC0), so blending
        // and the alpha test meet varied values.
        const Vertex v[6] = {{l, t, 1, 1, 0xFFFFFFFF, 0, 0}, {l, b, 1, 1, 0x80FF8040, 0, 1},
                             {r, b, 1, 1, 0x20408020, 1, 1}, {r, b, 1, 1, 0x20408020, 1, 1},
                             {r, t, 1, 1, 0xC0C0E0FF, 1, 0}, {l, t, 1, 1, 0xFFFFFFFF, 0, 0}};
        EXPECT_EQ(dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 2, v, sizeof(Vertex)), Result::Ok);
        std::vector<uint32_t> px(kW * kH, 0);
        gfx::Surface* bb = nullptr;
        // GetRenderTarget adds a reference to the surface, which the Release below drops after the
        // read-back with a pitch of kW pixels.
        EXPECT_EQ(dev_->GetRenderTarget(0, &bb), Result::Ok);
        EXPECT_EQ(dev_->ReadPixels(bb, px.data(), kW), Result::Ok);
        bb->Release();
        return px;
    }

    // While on, draws take the general program whatever the stage states are; DrawBoth and
    // TearDown toggle it.
    void ForceGeneral(bool on) { gl_->DrawServices().ForceGeneralProgram(on); }

    // The device API has no query for the bound program, so GL is asked directly through SDL's
    // loader. Read right after a draw, this is the program that draw left in use.
    static GLint CurrentProgram() {
        auto getInt = reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"));
        GLint program = 0;
        getInt(GL_CURRENT_PROGRAM, &program);
        return program;
    }

    // The six stage-0 states that pick a variant.
    struct Stage {
        TextureOp colorOp;
        uint32_t colorArg1, colorArg2;
        TextureOp alphaOp;
        uint32_t alphaArg1, alphaArg2;
    };
    // Only these six stage-0 states are set. TexCoordIndex and stage 1 keep whatever was set
    // before.
    void SetStage0(const Stage& s) {
        dev_->SetTextureStageState(0, TextureStageState::ColorOp, gfx::StateValue(s.colorOp));
        dev_->SetTextureStageState(0, TextureStageState::ColorArg1, s.colorArg1);
        dev_->SetTextureStageState(0, TextureStageState::ColorArg2, s.colorArg2);
        dev_->SetTextureStageState(0, TextureStageState::AlphaOp, gfx::StateValue(s.alphaOp));
        dev_->SetTextureStageState(0, TextureStageState::AlphaArg1, s.alphaArg1);
        dev_->SetTextureStageState(0, TextureStageState::AlphaArg2, s.alphaArg2);
    }

    // The pixels and the program of a draw through the general program, then
    // through the one the states choose.
    struct Both {
        std::vector<uint32_t> general, chosen;
        GLint generalProgram, chosenProgram;
    };
    // The general draw comes first, with forcing on. Each program is read before the next draw can
    // change it, and forcing is left off.
    Both DrawBoth() {
        Both b;
        ForceGeneral(true);
        b.general = DrawQuad();
        b.generalProgram = CurrentProgram();
        ForceGeneral(false);
        b.chosen = DrawQuad();
        b.chosenProgram = CurrentProgram();
        return b;
    }

    // The device is made with the fixture, before SetUp. dev_ and gl_ only borrow it and are never
    // released here.
    support::HeadlessDevice device_{"fixed variant test", kW, kH};
    gfx::Device* dev_ = nullptr;
    gfx::gl::GlDevice* gl_ = nullptr;
};

using gfx::texarg::Current;
using gfx::texarg::Diffuse;
using gfx::texarg::Texture;

// Two raster set-ups times seven stage set-ups make fourteen compared draws.
TEST_F(FixedVariant, EachVariantDrawsTheGeneralProgramsPixels) {
    struct Case {
        const char* name;
        Stage stage;
    } stages[] = {
        {"modulate diffuse", {TextureOp::Modulate, Texture, Diffuse, TextureOp::Modulate, Texture, Diffuse}},
        {"modulate current", {TextureOp::Modulate, Texture, Current, TextureOp::Modulate, Texture, Diffuse}},
        {"modulate current alpha",
         {TextureOp::Modulate, Texture, Diffuse, TextureOp::Modulate, Texture, Current}},
        {"texture", {TextureOp::SelectArg1, Texture, Diffuse, TextureOp::SelectArg1, Texture, Diffuse}},
        {"texture colour, diffuse alpha",
         {TextureOp::SelectArg1, Texture, Current, TextureOp::Disable, Texture, Diffuse}},
        {"diffuse", {TextureOp::SelectArg1, Diffuse, Texture, TextureOp::SelectArg1, Diffuse, Texture}},
        {"current colour, no alpha operation",
         {TextureOp::SelectArg1, Current, Texture, TextureOp::Disable, Texture, Texture}},
    };
    struct Raster {
        const char* name;
        bool alphaTest;
        gfx::Blend dst;
        gfx::TextureFilter filter;
    } rasters[] = {
        {"alpha over, alpha test, linear", true, gfx::Blend::InvSrcAlpha, gfx::TextureFilter::Linear},
        {"additive, no alpha test, point", false, gfx::Blend::One, gfx::TextureFilter::Point},
    };
    // One texture stays bound through every case, including "diffuse", which does not read it.
    gfx::Texture* tex = MakeTexture();
    dev_->SetTexture(0, tex);
    // Source alpha blending with an alpha test that passes alpha >= 6. Only DestBlend, the test's
    // switch and the filters change per raster case.
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev_->SetRenderState(RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcAlpha));
    dev_->SetRenderState(RenderState::AlphaRef, 6);
    dev_->SetRenderState(RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::GreaterEqual));
    for (const Raster& r : rasters) {
        dev_->SetRenderState(RenderState::AlphaTestEnable, r.alphaTest);
        dev_->SetRenderState(RenderState::DestBlend, gfx::StateValue(r.dst));
        dev_->SetSamplerState(0, gfx::SamplerState::MinFilter, gfx::StateValue(r.filter));
        dev_->SetSamplerState(0, gfx::SamplerState::MagFilter, gfx::StateValue(r.filter));
        for (const Case& c : stages) {
            SetStage0(c.stage);
            const Both b = DrawBoth();
            // A different program from the forced one shows that a variant was chosen.
            EXPECT_NE(b.chosenProgram, b.generalProgram) << c.name << ", " << r.name << ": no variant";
            // If pixel (30, 20) still holds the background, the quad did not draw, and the
            // equality below would prove nothing.
            EXPECT_NE(b.general[size_t(20) * kW + 30], 0xFF3060A0u)
                << c.name << ", " << r.name << ": no quad";
            // The comparison is exact and stops at the first mismatch. It prints i % kW and i /
            // kW, so index 1310 reports 30,20.
            for (size_t i = 0; i < b.general.size(); ++i) {
                ASSERT_EQ(b.chosen[i], b.general[i])
                    << c.name << ", " << r.name << " at " << i % kW << "," << i / kW;
            }
        }
    }
    tex->Release();
}

// A draw with the alpha test off takes a variant built without the test's
// discard (llvmpipe shades it on faster paths), one with the test on the
// variant that has it; the pixels of both are the general program's (above).
TEST_F(FixedVariant, TheAlphaTestChoosesAVariantWithOrWithoutItsDiscard) {
    // The states match the first raster case, but the alpha test is left to the loop.
    gfx::Texture* tex = MakeTexture();
    dev_->SetTexture(0, tex);
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev_->SetRenderState(RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcAlpha));
    dev_->SetRenderState(RenderState::DestBlend, gfx::StateValue(gfx::Blend::InvSrcAlpha));
    dev_->SetRenderState(RenderState::AlphaRef, 6);
    dev_->SetRenderState(RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::GreaterEqual));
    const Stage stages[] = {
        {TextureOp::Modulate, Texture, Diffuse, TextureOp::Modulate, Texture, Diffuse},
        {TextureOp::SelectArg1, Texture, Diffuse, TextureOp::SelectArg1, Texture, Diffuse},
        {TextureOp::SelectArg1, Texture, Current, TextureOp::Disable, Texture, Diffuse},
        {TextureOp::SelectArg1, Diffuse, Texture, TextureOp::SelectArg1, Diffuse, Texture},
    };
    for (const Stage& stage : stages) {
        SetStage0(stage);
        GLint programs[2] = {};
        // test is passed straight as the AlphaTestEnable value: 0 off, 1 on.
        for (uint32_t test = 0; test < 2; ++test) {
            dev_->SetRenderState(RenderState::AlphaTestEnable, test);
            const Both b = DrawBoth();
            EXPECT_EQ(b.chosen, b.general) << int(stage.colorOp) << " test " << test;
            EXPECT_NE(b.chosenProgram, b.generalProgram);
            programs[test] = b.chosenProgram;
        }
        // The same stage set-up must get a different program with the test on than with it off.
        EXPECT_NE(programs[0], programs[1]) << int(stage.colorOp);
    }
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

// Both operations select the diffuse colour, and no texture is bound, yet a variant must still be
// chosen.
TEST_F(FixedVariant, TheDiffuseVariantDrawsWithNoTextureBound) {
    SetStage0({TextureOp::SelectArg1, Diffuse, Texture, TextureOp::SelectArg1, Diffuse, Texture});
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev_->SetRenderState(RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcAlpha));
    dev_->SetRenderState(RenderState::DestBlend, gfx::StateValue(gfx::Blend::InvSrcAlpha));
    dev_->SetTexture(0, nullptr);
    const Both b = DrawBoth();
    EXPECT_NE(b.chosenProgram, b.generalProgram);
    EXPECT_EQ(b.chosen, b.general);
    // Half-opaque black over the background: half of it.
    const Vertex half[3] = {
        {0, 0, 1, 1, 0x80000000, 0, 0}, {64, 0, 1, 1, 0x80000000, 0, 0}, {0, 48, 1, 1, 0x80000000, 0, 0}};
    // The clear wipes the quad DrawBoth left, so the half-opaque triangle blends over the plain
    // background.
    dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF3060A0, 1.0f, 0);
    // The one triangle covers the top-left half of the target. With SrcAlpha and InvSrcAlpha and
    // alpha 0x80, each channel becomes background * 127 / 255, so red 0x30 = 48 gives about 23.9,
    // within 1 of 24.
    ASSERT_EQ(dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 1, half, sizeof(Vertex)), Result::Ok);
    std::vector<uint32_t> px(kW * kH, 0);
    gfx::Surface* bb = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &bb), Result::Ok);
    ASSERT_EQ(dev_->ReadPixels(bb, px.data(), kW), Result::Ok);
    bb->Release();
    // Pixel (4, 4) lies inside the triangle from (0,0), (64,0) and (0,48).
    const uint32_t p = px[size_t(4) * kW + 4];
    EXPECT_NEAR(int(p >> 16 & 0xFF), 0x30 / 2, 1);
    EXPECT_NEAR(int(p >> 8 & 0xFF), 0x60 / 2, 1);
    EXPECT_NEAR(int(p & 0xFF), 0xA0 / 2, 1);
}

TEST_F(FixedVariant, SetUpsNoVariantCoversKeepTheGeneralProgram) {
    gfx::Texture* tex = MakeTexture();
    // This is the set-up that gets a variant in the first test; most cases below change one thing
    // from it.
    const Stage modulate = {TextureOp::Modulate, Texture, Diffuse, TextureOp::Modulate, Texture, Diffuse};
    struct Case {
        const char* name;
        Stage stage;
        bool bind;
        uint32_t texCoordIndex;
        TextureOp stage1;
    } cases[] = {
        {"no texture", modulate, false, 0, TextureOp::Disable},
        {"second stage on", modulate, true, 0, TextureOp::SelectArg1},
        {"texture coordinates 1", modulate, true, 1, TextureOp::Disable},
        {"diffuse first",
         {TextureOp::Modulate, Diffuse, Texture, TextureOp::Modulate, Texture, Diffuse},
         true,
         0,
         TextureOp::Disable},
        {"complemented texture",
         {TextureOp::SelectArg1, Texture | gfx::texarg::Complement, Diffuse, TextureOp::SelectArg1, Texture,
          Diffuse},
         true,
         0,
         TextureOp::Disable},
        {"alpha from the diffuse colour",
         {TextureOp::SelectArg1, Texture, Diffuse, TextureOp::SelectArg2, Texture, Diffuse},
         true,
         0,
         TextureOp::Disable},
        {"diffuse colour, texture alpha",
         {TextureOp::SelectArg1, Diffuse, Texture, TextureOp::SelectArg1, Texture, Diffuse},
         true,
         0,
         TextureOp::Disable},
        {"complemented diffuse",
         {TextureOp::SelectArg1, Diffuse | gfx::texarg::Complement, Texture, TextureOp::SelectArg1, Diffuse,
          Texture},
         false,
         0,
         TextureOp::Disable},
        {"modulate 2x",
         {TextureOp::Modulate2x, Texture, Diffuse, TextureOp::Modulate, Texture, Diffuse},
         true,
         0,
         TextureOp::Disable},
    };
    // Each case sets all four of stage, binding, coordinate index and stage-1 operation, so
    // nothing carries from one case to the next.
    for (const Case& c : cases) {
        SetStage0(c.stage);
        dev_->SetTexture(0, c.bind ? tex : nullptr);
        dev_->SetTextureStageState(0, TextureStageState::TexCoordIndex, c.texCoordIndex);
        // Stage 1's colour operation is Disable except in "second stage on".
        dev_->SetTextureStageState(1, TextureStageState::ColorOp, gfx::StateValue(c.stage1));
        const Both b = DrawBoth();
        // The same program as the forced draw means the general program was kept, and its pixels
        // must still match.
        EXPECT_EQ(b.chosenProgram, b.generalProgram) << c.name;
        EXPECT_EQ(b.chosen, b.general) << c.name;
    }
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(FixedVariant, DrawsFromUserMemoryPastTheStreamBuffersEndDrawTheirOwnVertices) {
    // Each draw: one triangle over its own pixel, then degenerate ones, 126
    // KB a draw; 48 of them write 6 MB, past the end of the stream buffer.
    constexpr uint32_t kTriangles = 1500, kDraws = 48;
    // 4500 vertices of 28 bytes are 126000 bytes a draw; 48 draws are 6048000 bytes.
    std::vector<Vertex> v(kTriangles * 3);
    // Blending is off and both operations take the second argument, with no texture set in this
    // test; the check below expects each pixel to be exactly colourOf(i).
    dev_->SetTextureStageState(0, TextureStageState::ColorOp, gfx::StateValue(TextureOp::SelectArg2));
    dev_->SetTextureStageState(0, TextureStageState::AlphaOp, gfx::StateValue(TextureOp::SelectArg2));
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 0);
    dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF000000, 1.0f, 0);
    // Each draw gets its own colour. Draw 0 is 0xFF03FF00; draw 47 has red 238, green 208 and blue
    // 47. With i at most 47, every channel stays within 8 bits.
    auto colourOf = [](uint32_t i) { return 0xFF000000u | (i * 5 + 3) << 16 | (255 - i) << 8 | i; };
    for (uint32_t i = 0; i < kDraws; ++i) {
        // Draw i owns the pixel at ((i % 16) * 4, (i / 16) * 4), sixteen to a row over three rows;
        // draw 17 owns (4, 4).
        const float x = float(i % 16) * 4, y = float(i / 16) * 4;
        // Setting every vertex to one point makes all triangles degenerate, so they draw nothing.
        // The next lines turn only the first triangle into a 2-pixel right triangle over (x, y).
        for (Vertex& e : v)
            e = {x, y, 1, 1, colourOf(i), 0, 0};
        v[1].x = x + 2;
        v[2].y = y + 2;
        v[2].x = x;
        // ASSERT stops the loop at the first refused draw.
        ASSERT_EQ(
            dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, kTriangles, v.data(), sizeof(Vertex)),
            Result::Ok);
    }
    std::vector<uint32_t> px(kW * kH, 0);
    gfx::Surface* bb = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &bb), Result::Ok);
    ASSERT_EQ(dev_->ReadPixels(bb, px.data(), kW), Result::Ok);
    bb->Release();
    // A draw that read another draw's vertices after the wrap would leave its pixel black or in
    // another colour.
    for (uint32_t i = 0; i < kDraws; ++i) {
        const uint32_t x = (i % 16) * 4, y = (i / 16) * 4;
        EXPECT_EQ(px[size_t(y) * kW + x], colourOf(i)) << "draw " << i;
    }
}

} // namespace

} // namespace gfx_fixed_variant_test
