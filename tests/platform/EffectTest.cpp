// Effects on the real device, headless: what the parameters, inputs,
// samplers and pass states of an effect file do to the pixels.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/effect/Effect.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "tests/EffectDevice.h"
#include "tests/TestDir.h"

namespace {

using effect::Handle;
using gfx::RenderState;
using gfx::Result;

// Position and colour: the smallest declaration an effect draws with.
struct ColorVertex {
    // Each vertex is 16 bytes: x, y and z take offsets 0 to 11 and the colour sits at 12, the
    // offsets kColorElements names, and DrawQuad passes sizeof(ColorVertex) as the stride.
    float x, y, z;
    // One packed colour. The alpha-test cases read it as ARGB: 0x8000FF00 is alpha 128 with full
    // green, and 0x7F00FF00 is alpha 127.
    uint32_t color;
};
// The offsets 0 and 12 must follow ColorVertex's layout. DeclEnd closes the list, as it closes
// every element array in these tests.
const gfx::VertexElement kColorElements[] = {
    {0, 0, gfx::elemtype::Float3, 0, gfx::elemusage::Position, 0},
    {0, 12, gfx::elemtype::Color, 0, gfx::elemusage::Color, 0},
    gfx::DeclEnd,
};

// A flat colour over what the world-view-projection matrix places.
const char* const kFlat = R"(
parameter float4x4 g_mWorldViewProjection;
parameter float4 g_Color = {1, 0, 0, 1};
parameter float g_Scale : SCALE < string UIName = "scale"; float Step = 0.5; > = 1.0;
input float3 aPos : POSITION;
input float4 aColor : COLOR0;
glsl common { vec4 scaled(vec4 c) { return vec4(c.rgb * g_Scale, c.a); } }
glsl vertex vs { out vec4 vColor; void main() { gl_Position = g_mWorldViewProjection * vec4(aPos, 1.0); vColor = aColor; } }
glsl fragment param { void main() { FragColor = scaled(g_Color); } }
glsl fragment vertexColor { in vec4 vColor; void main() { FragColor = vColor; } }
technique Flat { pass { vertex vs; fragment param; } }
technique Other { pass { vertex vs; fragment param; } }
technique FromVertices { pass { vertex vs; fragment vertexColor; } }
technique States { pass p0 { vertex vs; fragment param; CullMode = None; SrcBlend = SrcColor; DepthBias = -0.5; } }
technique Twice { pass { vertex vs; fragment param; } pass { vertex vs; fragment param; ZWriteEnable = false; } }
)";

// Each test gets its own headless EffectDevice. SetUp leaves the colour declaration bound with
// depth testing and culling off, and TearDown releases whatever effect a test stored in e_.
class EffectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(d_.dev, nullptr);
        dev_ = d_.dev;
        ASSERT_EQ(dev_->CreateVertexDeclaration(kColorElements, &decl_), Result::Ok);
        dev_->SetVertexDeclaration(decl_);
        dev_->SetFVF(0);
        // With depth off and no culling, DrawQuad's two triangles cover their pixels whatever
        // their winding and whatever depth an earlier draw left behind.
        dev_->SetRenderState(RenderState::ZEnable, 0);
        dev_->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::None));
    }
    // Tests that swap declarations bind decl_ again before releasing their own, so the fixture's
    // declaration stays alive until here.
    void TearDown() override {
        if (e_) e_->Release();
        if (decl_) decl_->Release();
    }

    // Clears to opaque black. Pixels no draw touches then compare equal to 0 once Pixel or a
    // 0xFFFFFF mask drops the alpha.
    void Clear() { dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF000000, 1.0f, 0); }

    // A quad over the whole target in clip space (identity matrix).
    void DrawQuad(uint32_t color = 0xFFFFFFFF) {
        // Two triangles share the diagonal from (-1,-1) to (1,1) at depth 0.5, inside both clip
        // planes. kFlat's shader multiplies these positions by g_mWorldViewProjection, so the quad
        // covers the whole target only once that matrix is the identity.
        const ColorVertex v[6] = {{-1, -1, 0.5f, color}, {-1, 1, 0.5f, color}, {1, 1, 0.5f, color},
                                  {-1, -1, 0.5f, color}, {1, 1, 0.5f, color},  {1, -1, 0.5f, color}};
        dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 2, v, sizeof(ColorVertex));
    }

    // Begins the technique, draws the quad in every pass, ends.
    void DrawWith(const char* technique, uint32_t color = 0xFFFFFFFF) {
        // An ASSERT inside this void helper ends only the helper, not the calling test.
        ASSERT_EQ(e_->SetTechnique(e_->GetTechniqueByName(technique)), Result::Ok);
        uint32_t passes = 0;
        // Begin reports the technique's pass count, and the loop runs BeginPass, draw, EndPass
        // once per pass: two times for "Twice".
        ASSERT_EQ(e_->Begin(&passes, 0), Result::Ok);
        for (uint32_t p = 0; p < passes; ++p) {
            ASSERT_EQ(e_->BeginPass(p), Result::Ok);
            DrawQuad(color);
            e_->EndPass();
        }
        e_->End();
    }

    // A null parent handle looks the name up among top-level parameters. An undeclared name gives
    // a null handle, which the Set calls refuse with InvalidCall.
    Handle P(const char* name) { return e_->GetParameterByName(Handle(), name); }

    // d_ owns the device, and dev_ only borrows its pointer. decl_ is the declaration bound for
    // every test unless a test swaps it.
    EffectDevice d_;
    gfx::Device* dev_ = nullptr;
    gfx::VertexDeclaration* decl_ = nullptr;
    effect::Effect* e_ = nullptr;
};

TEST_F(EffectTest, ValuesReachThePixelsAndPersistAcrossTechniques) {
    e_ = d_.Make(kFlat);
    ASSERT_NE(e_, nullptr);
    // With the identity matrix, the vertex shader passes the quad's clip-space positions through
    // unchanged.
    e_->SetMatrix(P("g_mWorldViewProjection"), math::MatrixIdentity());
    Clear();
    DrawWith("Flat");
    // No value has been set yet, so the file's defaults apply: g_Color {1,0,0,1} scaled by g_Scale
    // 1.0 gives full red.
    EXPECT_EQ(d_.Pixel(16, 16), 0xFF0000u) << "initial value";

    e_->SetVector(P("g_Color"), {0, 1, 0, 1});
    e_->SetFloat(P("g_Scale"), 0.5f);
    // There is no Clear before this draw; the quad simply overwrites the red. Green 1 times scale
    // 0.5 is 127.5 of 255, and the target stores it as 0x80.
    DrawWith("Flat");
    EXPECT_EQ(d_.Pixel(16, 16), 0x008000u);

    // Another technique, another program: the values are the effect's.
    Clear();
    // "Other" uses the same stages as "Flat", so only values held by the effect, not by Flat's
    // program, can still give 0x008000 here.
    DrawWith("Other");
    EXPECT_EQ(d_.Pixel(16, 16), 0x008000u);
    float scale = 0;
    // The effect reads back the value last set, independent of which technique drew.
    e_->GetFloat(P("g_Scale"), &scale);
    EXPECT_EQ(scale, 0.5f);
}

TEST_F(EffectTest, ValuesSetInsideAPassArriveAtCommit) {
    e_ = d_.Make(kFlat);
    ASSERT_NE(e_, nullptr);
    e_->SetMatrix(P("g_mWorldViewProjection"), math::MatrixIdentity());
    Clear();
    e_->SetTechnique(e_->GetTechniqueByName("Flat"));
    uint32_t passes = 0;
    e_->Begin(&passes, 0);
    e_->BeginPass(0);
    e_->SetVector(P("g_Color"), {0, 0, 1, 1});
    // g_Color changes after BeginPass has already started the pass. CommitChanges is the step the
    // test puts between the change and the draw, and blue shows it arrived.
    e_->CommitChanges();
    DrawQuad();
    e_->EndPass();
    e_->End();
    // Pixel (3,3) lies near a corner, still inside the full-target quad.
    EXPECT_EQ(d_.Pixel(3, 3), 0x0000FFu);
}

TEST_F(EffectTest, NullHandlesAndUnknownNamesChangeNothing) {
    e_ = d_.Make(kFlat);
    ASSERT_NE(e_, nullptr);
    e_->SetMatrix(P("g_mWorldViewProjection"), math::MatrixIdentity());
    // An undeclared name yields a handle that tests false, and every call below must refuse it or
    // a plain Handle().
    const Handle none = P("g_NotDeclared");
    EXPECT_FALSE(none);
    EXPECT_EQ(e_->SetVector(none, {0, 1, 0, 1}), Result::InvalidCall);
    EXPECT_EQ(e_->SetFloat(Handle(), 0.0f), Result::InvalidCall);
    EXPECT_EQ(e_->SetMatrix(Handle(), math::Matrix{}), Result::InvalidCall);
    EXPECT_EQ(e_->SetTexture(Handle(), nullptr), Result::InvalidCall);
    EXPECT_EQ(e_->SetTechnique(Handle()), Result::InvalidCall);
    EXPECT_FALSE(e_->GetTechniqueByName("NoSuchTechnique"));
    // A technique handle is no parameter.
    EXPECT_EQ(e_->SetFloat(e_->GetTechniqueByName("Flat"), 0.0f), Result::InvalidCall);
    Clear();
    DrawWith("Flat");
    // None of the refused calls changed anything: g_Color still holds its default red.
    EXPECT_EQ(d_.Pixel(16, 16), 0xFF0000u);
}

TEST_F(EffectTest, WorldViewProjectionPutsAVertexOnItsPixel) {
    e_ = d_.Make(kFlat);
    ASSERT_NE(e_, nullptr);
    // The eye sits 10 units in front of the origin, looking along +z. A 90-degree field of view
    // means tan(45°) = 1, so at distance 10 a point's clip x and y equal its offset divided by 10.
    const math::Matrix view = math::MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    const math::Matrix proj = math::MatrixPerspectiveFovLH(math::ToRadian(90.0f), 1.0f, 1.0f, 100.0f);
    const math::Matrix world = math::MatrixTranslation(2.0f, 3.0f, 0.0f);
    // The order world, then view, then projection matches the row-vector convention
    // Vec3TransformCoord uses below.
    const math::Matrix wvp = math::MatrixMultiply(math::MatrixMultiply(world, view), proj);
    e_->SetMatrix(P("g_mWorldViewProjection"), wvp);
    // The model's origin: x = 2/10, y = 3/10 in clip space; pixel (19.2, 11.2).
    const math::Vec3 p = math::Vec3TransformCoord({0, 0, 0}, wvp);
    // (0.2 + 1) * 0.5 * 32 = 19.2 truncates to column 19. Clip y points up while rows count down,
    // hence 1 - p.y: (1 - 0.3) * 0.5 * 32 = 11.2, so row 11.
    const uint32_t px = uint32_t((p.x + 1) * 0.5f * EffectDevice::kW);
    const uint32_t py = uint32_t((1 - p.y) * 0.5f * EffectDevice::kH);
    ASSERT_EQ(px, 19u);
    ASSERT_EQ(py, 11u);
    Clear();
    // A point at the model's origin.
    const ColorVertex v = {0, 0, 0, 0xFFFFFFFF};
    e_->SetTechnique(e_->GetTechniqueByName("Flat"));
    // A null count is passed because the caller does not need the number of passes here.
    e_->Begin(nullptr, 0);
    e_->BeginPass(0);
    dev_->DrawPrimitiveUP(gfx::PrimitiveType::PointList, 1, &v, sizeof v);
    e_->EndPass();
    e_->End();
    // Every pixel is checked, not just the target. Exactly one pixel, the one holding the
    // transformed origin, may be red; all others stay black. The mask drops alpha.
    const std::vector<uint32_t> px32 = d_.Read();
    for (uint32_t y = 0; y < EffectDevice::kH; ++y) {
        for (uint32_t x = 0; x < EffectDevice::kW; ++x) {
            EXPECT_EQ(px32[y * EffectDevice::kW + x] & 0xFFFFFF, x == px && y == py ? 0xFF0000u : 0u)
                << x << ", " << y;
        }
    }
}

TEST_F(EffectTest, TwoPassTechniqueReportsTwoAndPassStatesAreRestoredAtEnd) {
    e_ = d_.Make(kFlat);
    ASSERT_NE(e_, nullptr);
    uint32_t passes = 0;
    e_->SetTechnique(e_->GetTechniqueByName("Twice"));
    ASSERT_EQ(e_->Begin(&passes, 0), Result::Ok);
    // The pass count from Begin and the one in the technique's description must agree at two.
    EXPECT_EQ(passes, 2u);
    // Begin followed by End with no pass in between is allowed by this code.
    e_->End();
    effect::TechniqueDesc td;
    ASSERT_EQ(e_->GetTechniqueDesc(e_->GetTechniqueByName("Twice"), &td), Result::Ok);
    EXPECT_EQ(td.Passes, 2u);

    auto get = [&](RenderState s) {
        uint32_t v = 0;
        dev_->GetRenderState(s, &v);
        return v;
    };
    // The caller's own states before Begin are Cw culling and One blending. The pass overrides
    // both, and End must bring both back.
    dev_->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::Cw));
    dev_->SetRenderState(RenderState::SrcBlend, gfx::StateValue(gfx::Blend::One));
    // The program bound before Begin; after End the device must hold the same one again.
    gfx::Program* before = dev_->GetProgram();
    e_->SetTechnique(e_->GetTechniqueByName("States"));
    e_->Begin(&passes, 0);
    e_->BeginPass(0);
    EXPECT_EQ(get(RenderState::CullMode), gfx::StateValue(gfx::Cull::None));
    EXPECT_EQ(get(RenderState::SrcBlend), gfx::StateValue(gfx::Blend::SrcColor));
    // DepthBias is stored as the bits of a float, so StateFloat turns the raw value back into
    // -0.5.
    EXPECT_EQ(gfx::StateFloat(get(RenderState::DepthBias)), -0.5f);
    EXPECT_NE(dev_->GetProgram(), nullptr);
    // Set by the caller and named by no pass: stays.
    dev_->SetRenderState(RenderState::AlphaRef, 77);
    e_->EndPass();
    e_->End();
    EXPECT_EQ(get(RenderState::CullMode), gfx::StateValue(gfx::Cull::Cw));
    EXPECT_EQ(get(RenderState::SrcBlend), gfx::StateValue(gfx::Blend::One));
    // The test never set DepthBias, so 0.0 is the value it held before Begin.
    EXPECT_EQ(gfx::StateFloat(get(RenderState::DepthBias)), 0.0f);
    EXPECT_EQ(get(RenderState::AlphaRef), 77u);
    EXPECT_EQ(dev_->GetProgram(), before);
}

// Every pass draws with its own program and states: the first writes red,
// the second adds green over it; a value changed between draws reaches both.
TEST_F(EffectTest, EveryPassOfAMultiPassTechniqueDraws) {
    e_ = d_.Make(R"(
parameter float4 g_Color;
input float3 aPos : POSITION;
glsl vertex vs { void main() { gl_Position = vec4(aPos, 1.0); } }
glsl fragment red { void main() { FragColor = vec4(g_Color.r, 0.0, 0.0, 1.0); } }
glsl fragment green { void main() { FragColor = vec4(0.0, g_Color.g, 0.0, 1.0); } }
technique T {
    pass { vertex vs; fragment red; AlphaBlendEnable = false; }
    pass { vertex vs; fragment green; AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; }
}
)");
    ASSERT_NE(e_, nullptr);
    // The cases cover red only, green only, and both. The red pass writes (r,0,0) without
    // blending, then the green pass adds (0,g,0) with One/One, so {1,1} ends as 0xFFFF00. {0,1}
    // shows the first pass writing black before green is added.
    struct Case {
        math::Vec4 color;
        uint32_t expected;
    } cases[] = {
        {{1.0f, 0.0f, 0, 1}, 0xFF0000u}, {{0.0f, 1.0f, 0, 1}, 0x00FF00u}, {{1.0f, 1.0f, 0, 1}, 0xFFFF00u}};
    for (const Case& c : cases) {
        // Each new g_Color is set between draws and must reach both passes' programs.
        e_->SetVector(P("g_Color"), c.color);
        Clear();
        DrawWith("T");
        EXPECT_EQ(d_.Pixel(16, 16), c.expected);
    }
    // blend starts at 1, so the check fails unless GetRenderState actually writes 0. After End,
    // the second pass's blending must be off.
    uint32_t blend = 1;
    dev_->GetRenderState(RenderState::AlphaBlendEnable, &blend);
    EXPECT_EQ(blend, 0u) << "the second pass's blending ends with the technique";
}

// A quad of 24-byte vertices (a float4 position, a texture coordinate)
// drawn from memory through an effect: all four position components and the
// coordinate arrive, so w divides the position and the corners are coloured
// by their coordinates.
TEST_F(EffectTest, AQuadOfFloat4PositionsDrawsFromMemory) {
    e_ = d_.Make(R"(
input float4 aPos : POSITION;
input float2 aTex : TEXCOORD0;
glsl vertex vs { out vec2 vTex; void main() { gl_Position = aPos; vTex = aTex; } }
glsl fragment fs { in vec2 vTex; void main() { FragColor = vec4(vTex, 0.0, 1.0); } }
technique T { pass { vertex vs; fragment fs; CullMode = None; ZEnable = false; } }
)");
    ASSERT_NE(e_, nullptr);
    struct QuadVertex {
        float x, y, z, w, u, v;
    };
    // Six floats: a 16-byte float4 position followed by the texture coordinate at offset 16,
    // matching the elements below.
    static_assert(sizeof(QuadVertex) == 24);
    const gfx::VertexElement elements[] = {
        {0, 0, gfx::elemtype::Float4, 0, gfx::elemusage::Position, 0},
        {0, 16, gfx::elemtype::Float2, 0, gfx::elemusage::TexCoord, 0},
        gfx::DeclEnd,
    };
    gfx::VertexDeclaration* quadDecl = nullptr;
    ASSERT_EQ(dev_->CreateVertexDeclaration(elements, &quadDecl), Result::Ok);
    dev_->SetVertexDeclaration(quadDecl);
    // The left half of the target in clip space, every coordinate times w = 2.
    const QuadVertex quad[4] = {
        {-2, -2, 1, 2, 0, 1}, {0, -2, 1, 2, 1, 1}, {-2, 2, 1, 2, 0, 0}, {0, 2, 1, 2, 1, 0}};
    Clear();
    e_->SetTechnique(e_->GetTechniqueByName("T"));
    uint32_t passes = 0;
    ASSERT_EQ(e_->Begin(&passes, 0), Result::Ok);
    e_->BeginPass(0);
    EXPECT_EQ(dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, sizeof(QuadVertex)),
              Result::Ok);
    e_->EndPass();
    e_->End();
    // The fixture's declaration is bound again before quadDecl is released, so the device does not
    // keep a released declaration bound.
    dev_->SetVertexDeclaration(decl_);
    quadDecl->Release();
    // The fragment writes (u, v) into red and green. Pixel (0,0) sits near u = 0, v = 0, so it is
    // dark. Pixel (15,31) sits at the far corner of the left half, near 1, 1, so about 0xF7 in
    // each channel.
    const uint32_t topLeft = d_.Pixel(0, 0), bottomRight = d_.Pixel(15, 31);
    EXPECT_LT(topLeft >> 16, 0x10u);
    EXPECT_LT((topLeft >> 8) & 0xFF, 0x10u);
    EXPECT_GT(bottomRight >> 16, 0xE0u);
    EXPECT_GT((bottomRight >> 8) & 0xFF, 0xE0u);
    EXPECT_EQ(d_.Pixel(16, 16), 0u) << "the right half is left as cleared";
    EXPECT_EQ(d_.Pixel(31, 0), 0u);
}

TEST_F(EffectTest, AlphaTestDiscardsBelowTheReference) {
    e_ = d_.Make(kFlat);
    ASSERT_NE(e_, nullptr);
    e_->SetMatrix(P("g_mWorldViewProjection"), math::MatrixIdentity());
    // AlphaRef 128 with GreaterEqual keeps fragments whose alpha, as 0..255, is 128 or more.
    dev_->SetRenderState(RenderState::AlphaTestEnable, 1);
    dev_->SetRenderState(RenderState::AlphaRef, 128);
    dev_->SetRenderState(RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::GreaterEqual));
    struct Case {
        uint32_t color;
        uint32_t expected;
    } cases[] = {{0x7F00FF00, 0x000000}, {0x8000FF00, 0x00FF00}, {0xFF0000FF, 0x0000FF}};
    for (const Case& c : cases) {
        Clear();
        DrawWith("FromVertices", c.color);
        EXPECT_EQ(d_.Pixel(8, 8), c.expected) << std::hex << c.color;
    }
}

// Inputs arrive by usage whatever the layout: the static 60-byte one and the
// skinned 76-byte one, colours as 0..1 and blend indices as 0..255.
struct LayoutCase {
    // Used only to name each instantiation of the test.
    const char* name;
    // The element list without its DeclEnd, which the test appends.
    std::vector<gfx::VertexElement> elements;
    // The vertex size in bytes; each case's stride is the colour's offset plus its 4 bytes.
    uint32_t stride;
    // Byte offsets into one vertex. indicesAt 0 marks a layout without blend indices, since
    // position already holds offset 0 in both cases.
    uint32_t posAt, colorAt, indicesAt, texAt;
};

class EffectLayoutTest : public EffectTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(EffectLayoutTest, InputsArriveByUsage) {
    const LayoutCase& c = GetParam();
    const bool skinned = c.indicesAt != 0;
    // The palette entry that the blend index picks moves the quad right by
    // half the screen; a float4x3 palette is a mat3x4 used as v * m.
    const std::string text =
        std::string(R"(
parameter float4x3 mWorldMatrixArray[64];
input float3 aPos : POSITION;
input float4 aColor : COLOR0;
input float2 aTex : TEXCOORD0;
)") + (skinned ? "input float4 aIndices : BLENDINDICES;\n" : "") +
        R"(
glsl vertex vs {
    out vec4 vColor; out vec2 vTex; out vec4 vIdx;
    void main() {
)" +
        (skinned ? "vec3 p = vec4(aPos, 1.0) * mWorldMatrixArray[int(aIndices.y)]; vIdx = aIndices;\n"
                 : "vec3 p = aPos; vIdx = vec4(0.0);\n") +
        R"(
        gl_Position = vec4(p, 1.0); vColor = aColor; vTex = aTex;
    }
}
glsl fragment fs { in vec4 vColor; in vec2 vTex; in vec4 vIdx;
    void main() { FragColor = vec4(vColor.r, vTex.x, vIdx.x / 255.0, 1.0); } }
technique T { pass { vertex vs; fragment fs; } }
)";
    e_ = d_.Make(text);
    ASSERT_NE(e_, nullptr);
    // Only entry 5 matters, because that is the one the blend index picks. Sixty-four matrices are
    // set, matching the declared array.
    math::Matrix palette[64];
    palette[5] = math::MatrixTranslation(1.0f, 0.0f, 0.0f);
    e_->SetMatrixArray(P("mWorldMatrixArray"), palette, 64);

    std::vector<gfx::VertexElement> elements = c.elements;
    // The copy gets the terminator the case's list leaves out.
    elements.push_back(gfx::DeclEnd);
    gfx::VertexDeclaration* decl = nullptr;
    ASSERT_EQ(dev_->CreateVertexDeclaration(elements.data(), &decl), Result::Ok);
    dev_->SetVertexDeclaration(decl);
    // A quad over the left half of the screen.
    const float corners[6][2] = {{-1, -1}, {-1, 1}, {0, 1}, {-1, -1}, {0, 1}, {0, -1}};
    // Zero-filled, so the elements the shader never reads (normals, tangents, weights) hold zeros.
    std::vector<uint8_t> vertices(6 * c.stride, 0);
    for (int i = 0; i < 6; ++i) {
        uint8_t* v = vertices.data() + i * c.stride;
        const float pos[3] = {corners[i][0], corners[i][1], 0.5f};
        std::memcpy(v + c.posAt, pos, 12);
        // 0xFF800000 is red 128. Arriving as 128/255 and written back out, it reads as 128 again.
        const uint32_t color = 0xFF800000; // red 128
        std::memcpy(v + c.colorAt, &color, 4);
        // u = 0.25 lands in green as 0.25 * 255 = 63.75, hence the tolerance of 1 around 64.
        const float tex[2] = {0.25f, 0};
        std::memcpy(v + c.texAt, tex, 8);
        if (skinned) {
            // x = 64 comes back in blue as 64/255 only if indices arrive as 0..255. y = 5 picks
            // palette[5], which shifts the quad by 1 into the right half.
            const uint8_t indices[4] = {64, 5, 0, 0};
            std::memcpy(v + c.indicesAt, indices, 4);
        }
    }
    Clear();
    e_->SetTechnique(e_->GetTechnique(0));
    e_->Begin(nullptr, 0);
    e_->BeginPass(0);
    dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 2, vertices.data(), c.stride);
    e_->EndPass();
    e_->End();
    dev_->SetVertexDeclaration(decl_);
    decl->Release();
    // (8,16) is in the left half and (24,16) in the right. The skinned layout draws on the right,
    // the static one on the left, and the other half must stay black.
    const uint32_t left = d_.Pixel(8, 16), right = d_.Pixel(24, 16);
    const uint32_t drawn = skinned ? right : left, empty = skinned ? left : right;
    EXPECT_EQ(empty, 0u);
    EXPECT_EQ(drawn >> 16, 128u) << "colour";
    EXPECT_NEAR(double((drawn >> 8) & 0xFF), 64.0, 1.0) << "texture coordinate";
    EXPECT_EQ(drawn & 0xFF, skinned ? 64u : 0u) << "blend index";
}

using namespace gfx::elemtype;
using namespace gfx::elemusage;
// The last four numbers are posAt, colorAt, indicesAt and texAt. The static layout has no blend
// indices, so its indicesAt is 0; the skinned one keeps them as UByte4 at 24. Strides are 56 + 4 =
// 60 and 72 + 4 = 76.
const LayoutCase kLayouts[] = {
    {"static60",
     {{0, 0, Float3, 0, Position, 0},
      {0, 12, Float3, 0, Normal, 0},
      {0, 24, Float2, 0, TexCoord, 0},
      {0, 32, Float3, 0, Tangent, 0},
      {0, 44, Float3, 0, Binormal, 0},
      {0, 56, gfx::elemtype::Color, 0, gfx::elemusage::Color, 0}},
     60,
     0,
     56,
     0,
     24},
    {"skinned76",
     {{0, 0, Float3, 0, Position, 0},
      {0, 12, Float3, 0, BlendWeight, 0},
      {0, 24, UByte4, 0, BlendIndices, 0},
      {0, 28, Float3, 0, Normal, 0},
      {0, 40, Float2, 0, TexCoord, 0},
      {0, 48, Float3, 0, Tangent, 0},
      {0, 60, Float3, 0, Binormal, 0},
      {0, 72, gfx::elemtype::Color, 0, gfx::elemusage::Color, 0}},
     76,
     0,
     72,
     24,
     40},
};
// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Layouts, EffectLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffectTest, StageSamplerAndParameterSamplerReadTheirTextures) {
    e_ = d_.Make(R"(
parameter texture g_Texture;
sampler2D sStage : stage 0;
sampler2D sParam : stage 1 = g_Texture { MinFilter = Point; MagFilter = Point; AddressU = Clamp; };
input float3 aPos : POSITION;
glsl vertex vs { void main() { gl_Position = vec4(aPos, 1.0); } }
glsl fragment fs { void main() {
    FragColor = vec4(texture(sStage, vec2(0.5)).r, texture(sParam, vec2(0.5)).g, 0.0, 1.0); } }
technique T { pass { vertex vs; fragment fs; } }
)");
    ASSERT_NE(e_, nullptr);
    // Stage 0 gets a red texture through the device, which sStage reads. g_Texture gets a green
    // one, which sParam reads on stage 1.
    dev_->SetTexture(0, d_.Texture(0xFFFF0000));
    ASSERT_EQ(e_->SetTexture(P("g_Texture"), d_.Texture(0xFF00FF00)), Result::Ok);
    Clear();
    DrawWith("T");
    // Red comes from stage 0 and green from the parameter's texture; both at 1 give 0xFFFF00.
    EXPECT_EQ(d_.Pixel(16, 16), 0xFFFF00u);
    uint32_t address = 0;
    // Read after End, stage 1's address mode is the Clamp that sParam's block names.
    dev_->GetSamplerState(1, gfx::SamplerState::AddressU, &address);
    EXPECT_EQ(address, gfx::StateValue(gfx::TextureAddress::Clamp)) << "sampler states set at BeginPass";
    dev_->SetTexture(0, nullptr);
    dev_->SetTexture(1, nullptr);
    e_->SetTexture(P("g_Texture"), nullptr);
}

TEST_F(EffectTest, ReflectionGivesDescriptionsAnnotationsAndElements) {
    e_ = d_.Make(std::string(kFlat) + R"(
parameter float3 g_Taps[5] < string Convert = "g_Scale"; >;
parameter bool g_Flags[2] = {true, false};
parameter float4x3 g_Bones[4];
)");
    ASSERT_NE(e_, nullptr);
    struct Case {
        const char* name;
        effect::ParameterClass cls;
        uint32_t rows, columns, elements, bytes, annotations;
    } cases[] = {
        {"g_Scale", effect::ParameterClass::Scalar, 1, 1, 0, 4, 2},
        {"g_Color", effect::ParameterClass::Vector, 1, 4, 0, 16, 0},
        {"g_Taps", effect::ParameterClass::Vector, 1, 3, 5, 60, 1},
        {"g_Flags", effect::ParameterClass::Scalar, 1, 1, 2, 8, 0},
        {"g_Bones", effect::ParameterClass::MatrixRows, 4, 3, 4, 192, 0},
        {"g_mWorldViewProjection", effect::ParameterClass::MatrixRows, 4, 4, 0, 64, 0},
    };
    for (const Case& c : cases) {
        effect::ParameterDesc d;
        ASSERT_EQ(e_->GetParameterDesc(P(c.name), &d), Result::Ok) << c.name;
        EXPECT_STREQ(d.Name, c.name);
        EXPECT_EQ(d.Class, c.cls) << c.name;
        EXPECT_EQ(d.Rows, c.rows) << c.name;
        EXPECT_EQ(d.Columns, c.columns) << c.name;
        EXPECT_EQ(d.Elements, c.elements) << c.name;
        EXPECT_EQ(d.Bytes, c.bytes) << c.name;
        EXPECT_EQ(d.Annotations, c.annotations) << c.name;
    }
    effect::ParameterDesc d;
    e_->GetParameterDesc(P("g_Scale"), &d);
    EXPECT_STREQ(d.Semantic, "SCALE");

    // Walking by index until no parameter comes.
    effect::EffectDesc ed;
    e_->GetDesc(&ed);
    uint32_t n = 0;
    // Counts parameters by index until a null handle comes back; the count must equal the
    // description's.
    while (e_->GetParameter(Handle(), n))
        ++n;
    EXPECT_EQ(n, ed.Parameters);

    const char* text = nullptr;
    ASSERT_EQ(e_->GetString(e_->GetAnnotationByName(P("g_Taps"), "Convert"), &text), Result::Ok);
    EXPECT_STREQ(text, "g_Scale");
    // Step is a float annotation, so asking for it as a string is refused.
    EXPECT_EQ(e_->GetString(e_->GetAnnotationByName(P("g_Scale"), "Step"), &text), Result::InvalidCall);

    // 60 bytes of float3[5]; more is cut at the size.
    float taps[16];
    for (int i = 0; i < 16; ++i)
        taps[i] = float(i);
    // 64 bytes are offered but only 60 are taken: floats 0 to 14, three per element.
    ASSERT_EQ(e_->SetValue(P("g_Taps"), taps, sizeof taps), Result::Ok);
    math::Vec4 v[5];
    e_->GetVectorArray(P("g_Taps"), v, 5);
    // Element 4 holds floats 12, 13 and 14, and the vector read fills w with 0.
    EXPECT_EQ(v[4], (math::Vec4{12, 13, 14, 0}));
    // One element by its handle.
    e_->SetVector(e_->GetParameterElement(P("g_Taps"), 1), {7, 8, 9, 10});
    e_->GetVectorArray(P("g_Taps"), v, 5);
    EXPECT_EQ(v[1], (math::Vec4{7, 8, 9, 0}));
    EXPECT_EQ(v[2], (math::Vec4{6, 7, 8, 0}));

    bool flags[2] = {};
    e_->GetBoolArray(P("g_Flags"), flags, 2);
    EXPECT_TRUE(flags[0]);
    EXPECT_FALSE(flags[1]);

    // A 4 x 4 matrix into float4x3: the last column is dropped.
    math::Matrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = float(r * 4 + c);
    // Row r of m holds 4r to 4r+3. A float4x3 keeps each row's first three values, giving the 12
    // expected numbers below.
    e_->SetMatrix(e_->GetParameterElement(P("g_Bones"), 2), m);
    float bone[12];
    ASSERT_EQ(e_->GetValue(e_->GetParameterElement(P("g_Bones"), 2), bone, sizeof bone), Result::Ok);
    const float expected[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    EXPECT_EQ(std::memcmp(bone, expected, sizeof bone), 0);
}

TEST_F(EffectTest, CompileErrorsFailTheCreationAndLinkErrorsInvalidateTheTechnique) {
    effect::Effect* e = nullptr;
    std::string errors;
    // The missing semicolon sits on the text's third line, inside the stage that starts on the
    // second.
    const char* bad = "input float3 aPos : POSITION;\n"
                      "glsl vertex vs {\n void main() { gl_Position = vec4(aPos, 1.0) }\n}\n"
                      "glsl fragment fs { void main() { } }\n"
                      "technique T { pass { vertex vs; fragment fs; } }\n";
    EXPECT_EQ(effect::CreateEffect(dev_, bad, "fx\\bad.glfx", 0, &e, &errors), Result::InvalidData);
    EXPECT_EQ(e, nullptr);
    EXPECT_NE(errors.find("fx\\bad.glfx:2: vertex stage 'vs' does not compile"), std::string::npos) << errors;
    EXPECT_NE(errors.find("fx\\bad.glfx:3"), std::string::npos)
        << "the compiler's line is the file's: " << errors;

    // A function declared and called but defined nowhere compiles and does
    // not link.
    e_ = d_.Make("glsl vertex vs { out float v; float missing(float x);\n"
                 "  void main() { v = missing(1.0); gl_Position = vec4(0.0); } }\n"
                 "glsl vertex vs2 { out float v; void main() { v = 1.0; gl_Position = vec4(0.0); } }\n"
                 "glsl fragment fs { in float v; void main() { FragColor = vec4(v); } }\n"
                 "technique Broken { pass { vertex vs; fragment fs; } }\n"
                 "technique Good { pass { vertex vs2; fragment fs; } }\n");
    ASSERT_NE(e_, nullptr);
    Handle next;
    // Starting from a null handle, the search skips Broken, whose program does not link, and stops
    // at Good.
    ASSERT_EQ(e_->FindNextValidTechnique(Handle(), &next), Result::Ok);
    EXPECT_EQ(next, e_->GetTechniqueByName("Good"));
    // No valid technique follows Good, so the search reports InvalidCall.
    EXPECT_EQ(e_->FindNextValidTechnique(next, &next), Result::InvalidCall);
    e_->SetTechnique(e_->GetTechniqueByName("Broken"));
    // A technique that does not link cannot begin, even when set directly.
    EXPECT_EQ(e_->Begin(nullptr, 0), Result::InvalidCall);
}

// Nothing could be drawn with an effect without a technique: it is refused
// at creation, naming its file.
TEST_F(EffectTest, AnEffectWithoutATechniqueIsRefused) {
    // Each text is refused with the same message: an empty file, one with only a parameter, and
    // one with only a stage.
    for (const char* text : {"", "parameter float4 g_Colour;\n",
                             "glsl vertex vs { void main() { gl_Position = vec4(0.0); } }\n"}) {
        effect::Effect* e = nullptr;
        std::string errors;
        EXPECT_EQ(effect::CreateEffect(dev_, text, "fx\\empty.glfx", 0, &e, &errors), Result::InvalidData)
            << text;
        EXPECT_EQ(e, nullptr);
        EXPECT_EQ(errors, "fx\\empty.glfx: no technique");
    }
}

// A compiler's log that would run to thousands of lines keeps its first
// twenty and counts the rest.
TEST_F(EffectTest, ACompilerLogIsCutAtTwentyLines) {
    std::string body;
    for (int i = 0; i < 200; ++i)
        body += " undefined_" + std::to_string(i) + " = 1.0;\n";
    const std::string bad = "glsl vertex vs {\n void main() {\n" + body +
                            " }\n}\n"
                            "glsl fragment fs { void main() { } }\n"
                            "technique T { pass { vertex vs; fragment fs; } }\n";
    effect::Effect* e = nullptr;
    std::string errors;
    ASSERT_EQ(effect::CreateEffect(dev_, bad, "fx\\bad.glfx", 0, &e, &errors), Result::InvalidData);
    // At most 22 newlines: the twenty kept log lines plus the lines around them, including the
    // count of the rest.
    EXPECT_LE(std::count(errors.begin(), errors.end(), '\n'), 22) << errors;
    EXPECT_NE(errors.find(" more lines)"), std::string::npos) << errors;
}

TEST_F(EffectTest, FilesResolveFromTheFxcNameAndIncludeSharedCode) {
    const std::filesystem::path dir = FreshTestDir("zt_effect_");
    const std::string old = os::StartDirectory();
    os::SetStartDirectory(dir.string());
    std::filesystem::create_directories(dir / "fx");
    // Written with capitals but asked for in lower case: "fx\\shaded.fxc" must find Shaded.glfx,
    // and its include must find Lib.glsl.
    std::ofstream(dir / "fx" / "Lib.glsl") << "vec4 libColor() { return vec4(0.0, 0.0, 1.0, 1.0); }\n";
    std::ofstream(dir / "fx" / "Shaded.glfx")
        << "include \"lib.glsl\"\ninput float3 aPos : POSITION;\n"
           "glsl vertex vs { void main() { gl_Position = vec4(aPos, 1.0); } }\n"
           "glsl fragment fs { void main() { FragColor = libColor(); } }\n"
           "technique T { pass { vertex vs; fragment fs; } }\n";
    std::string errors;
    // Stored in e_, so TearDown releases it.
    ASSERT_EQ(effect::CreateEffectFromFile(dev_, "fx\\shaded.fxc", 0, &e_, &errors), Result::Ok) << errors;
    Clear();
    DrawWith("T");
    // Blue can only come from the included libColor.
    EXPECT_EQ(d_.Pixel(16, 16), 0x0000FFu);

    effect::Effect* e = nullptr;
    // A fault in an included file is named by that file and its line; a
    // missing include by the including file and line.
    std::ofstream(dir / "fx" / "broken.glsl") << "float ok() { return 1.0; }\nfloat bad() { return 1.0 }\n";
    std::ofstream(dir / "fx" / "UsesBroken.glfx")
        << "include \"lib.glsl\"\ninclude \"broken.glsl\"\n"
           "glsl vertex vs { void main() { gl_Position = vec4(0.0); } }\n"
           "glsl fragment fs { void main() { FragColor = libColor(); } }\n"
           "technique T { pass { vertex vs; fragment fs; } }\n";
    EXPECT_EQ(effect::CreateEffectFromFile(dev_, "fx\\usesbroken.fxc", 0, &e, &errors), Result::InvalidData);
    EXPECT_EQ(e, nullptr);
    EXPECT_NE(errors.find("\nfx\\broken.glsl:2"), std::string::npos) << errors;
    std::ofstream(dir / "fx" / "UsesMissing.glfx") << "\ninclude \"nothere.glsl\"\n";
    EXPECT_EQ(effect::CreateEffectFromFile(dev_, "fx\\usesmissing.fxc", 0, &e, &errors), Result::InvalidData);
    EXPECT_EQ(errors, "fx\\usesmissing.glfx:2: cannot read the include \"nothere.glsl\"");
    EXPECT_EQ(effect::CreateEffectFromFile(dev_, "fx\\missing.fxc", 0, &e, &errors), Result::InvalidData);
    EXPECT_EQ(errors, "fx\\missing.glfx: cannot be read");
    // A directory named like an effect file cannot be read as one and is refused.
    std::filesystem::create_directories(dir / "fx" / "dir.glfx");
    EXPECT_EQ(effect::CreateEffectFromFile(dev_, "fx\\dir.fxc", 0, &e, &errors), Result::InvalidData);
    // The start directory goes back before the fixture folder is removed.
    os::SetStartDirectory(old);
    std::filesystem::remove_all(dir);
}

} // namespace
