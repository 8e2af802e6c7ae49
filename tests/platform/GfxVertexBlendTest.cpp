// Fixed-function vertex blending and the states the grass pass draws with,
// on the real device headless: a blended triangle lands where GLM puts
// w1 W0 + w2 W1 + (1 - w1 - w2) W2 (then view and projection) for given
// weights and world matrices; with blending off world matrix 0 alone moves
// it; the alpha test at 0x77 greater-or-equal; the sampler's LOD bias picks
// a sharper mip level; a buffer of 18 MB locked whole draws its last vertices.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gfx/Draw.h"
#include "platform/math/Types.h"
#include "tests/support/HeadlessDevice.h"

namespace gfx_vertex_blend_test {

namespace {

using gfx::RenderState;
using gfx::Result;

constexpr uint32_t kW = 64, kH = 64;
constexpr uint32_t kFvfBlend2 = gfx::fvf::Xyzb2 | gfx::fvf::Diffuse; // 0x48
constexpr uint32_t kFvfBlend1 = gfx::fvf::Xyzb1 | gfx::fvf::Diffuse;
constexpr uint32_t kTriangle = 0xFF20C040, kClear = 0xFF000000;

struct BlendVertex {
    float x, y, z, w1, w2;
    uint32_t color;
};
struct BlendVertex1 {
    float x, y, z, w1;
    uint32_t color;
};

// GLM's column-vector matrix as the device takes it (row vectors): the
// transpose, which is GLM's memory order read row by row.
math::Matrix ToDevice(const glm::mat4& g) {
    math::Matrix m;
    std::memcpy(m.m, &g[0][0], sizeof m.m);
    return m;
}

class GfxVertexBlend : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(d_.dev, nullptr);
        dev_ = d_.dev;
        view_ = glm::lookAtLH(glm::vec3(0, 0, -10), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
        proj_ = glm::perspectiveLH_ZO(glm::radians(60.0f), 1.0f, 1.0f, 100.0f);
        dev_->SetTransform(gfx::TransformState::View, ToDevice(view_));
        dev_->SetTransform(gfx::TransformState::Projection, ToDevice(proj_));
        dev_->SetRenderState(RenderState::ZEnable, 0);
        dev_->SetRenderState(RenderState::Lighting, 0);
        dev_->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::None));
        dev_->Clear(0, nullptr, gfx::clear::Target, kClear, 1.0f, 0);
    }
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> px(kW * kH, 0);
        gfx::Surface* bb = nullptr;
        dev_->GetRenderTarget(0, &bb);
        dev_->ReadPixels(bb, px.data(), kW);
        bb->Release();
        return px;
    }
    // The pixel GLM puts a world point in.
    glm::ivec2 Pixel(const glm::vec3& p) const {
        const glm::vec4 c = proj_ * view_ * glm::vec4(p, 1.0f);
        return {int((c.x / c.w + 1.0f) * 0.5f * kW), int((1.0f - c.y / c.w) * 0.5f * kH)};
    }
    uint32_t At(const std::vector<uint32_t>& px, glm::ivec2 p) const {
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < int(kW) && p.y < int(kH)) << p.x << ", " << p.y;
        if (p.x < 0 || p.y < 0 || p.x >= int(kW) || p.y >= int(kH)) return 0;
        return px[size_t(p.y) * kW + size_t(p.x)] | 0xFF000000u;
    }

    support::HeadlessDevice d_{"vertex blend test", kW, kH};
    gfx::Device* dev_ = nullptr;
    glm::mat4 view_, proj_;
};

// A small triangle around `centre` (its centroid), in the plane z = 0.
std::vector<glm::vec3> Around(glm::vec3 centre) {
    return {centre + glm::vec3(-0.4f, -0.3f, 0), centre + glm::vec3(0, 0.6f, 0),
            centre + glm::vec3(0.4f, -0.3f, 0)};
}

struct BlendCase {
    const char* name;
    uint32_t state;      // the vertex-blend state
    uint32_t fvfWeights; // 1 or 2 weights in the vertices
    float w1, w2;
    glm::vec3 t0, t1, t2; // world matrices 0, 1, 2: translations
    float s2;             // and a scale on matrix 2
};
std::ostream& operator<<(std::ostream& o, const BlendCase& c) {
    return o << c.name;
}

class GfxVertexBlendCases : public GfxVertexBlend, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(GfxVertexBlendCases, TheTriangleLandsWhereGlmBlendsIt) {
    const BlendCase& c = GetParam();
    const glm::mat4 W[3] = {glm::translate(glm::mat4(1), c.t0), glm::translate(glm::mat4(1), c.t1),
                            glm::scale(glm::translate(glm::mat4(1), c.t2), glm::vec3(c.s2))};
    dev_->SetTransform(gfx::TransformState::World, ToDevice(W[0]));
    dev_->SetTransform(gfx::TransformState::World1, ToDevice(W[1]));
    dev_->SetTransform(gfx::TransformState::World2, ToDevice(W[2]));
    dev_->SetRenderState(RenderState::VertexBlend, c.state);
    const std::vector<glm::vec3> tri = Around(glm::vec3(0.3f, -0.2f, 0));
    dev_->BeginScene();
    if (c.fvfWeights == 2) {
        BlendVertex v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = {tri[i].x, tri[i].y, tri[i].z, c.w1, c.w2, kTriangle};
        dev_->SetFVF(kFvfBlend2);
        ASSERT_EQ(dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 1, v, sizeof v[0]), Result::Ok);
    } else {
        BlendVertex1 v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = {tri[i].x, tri[i].y, tri[i].z, c.w1, kTriangle};
        dev_->SetFVF(kFvfBlend1);
        ASSERT_EQ(dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 1, v, sizeof v[0]), Result::Ok);
    }
    dev_->EndScene();
    const std::vector<uint32_t> px = Read();

    // GLM's answer for the centroid: the weights the state takes from the
    // format, the last matrix the rest.
    const uint32_t n = std::min(c.state, c.fvfWeights);
    glm::vec4 p(0.3f, -0.2f, 0, 1);
    glm::vec4 blended = W[0] * p;
    if (n == 1) blended = c.w1 * (W[0] * p) + (1 - c.w1) * (W[1] * p);
    if (n == 2) blended = c.w1 * (W[0] * p) + c.w2 * (W[1] * p) + (1 - c.w1 - c.w2) * (W[2] * p);
    const glm::ivec2 expected = Pixel(glm::vec3(blended));
    EXPECT_EQ(At(px, expected), kTriangle) << "at " << expected.x << ", " << expected.y;
    // Where world matrix 0 alone would put it lies outside it, unless that
    // is the answer.
    const glm::ivec2 alone = Pixel(glm::vec3(W[0] * p));
    if (glm::length(glm::vec2(alone - expected)) > 6.0f) {
        EXPECT_EQ(At(px, alone), kClear);
    }
    int lit = 0;
    for (uint32_t q : px)
        lit += (q | 0xFF000000u) == kTriangle;
    EXPECT_GT(lit, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Weights, GfxVertexBlendCases,
    ::testing::Values(
        BlendCase{"TwoWeights", 2, 2, 0.25f, 0.5f, {2, 0, 0}, {0, 2, 0}, {-2, -1, 0}, 1.0f},
        BlendCase{"AllOnTheFirst", 2, 2, 1.0f, 0.0f, {-2, 1, 0}, {2, 2, 0}, {0, -2, 0}, 1.0f},
        BlendCase{"NoneOnTheFirstTwo", 2, 2, 0.0f, 0.0f, {-2, 1, 0}, {2, 2, 0}, {1, -2, 0}, 1.5f},
        BlendCase{
            "RootAndTipOfABlade", 2, 2, 0.67f * 0.3f, 0.67f * 0.7f, {3, 0, -4}, {-3, 0, 4}, {0, 0, 0}, 1.0f},
        BlendCase{
            "BlendingOffTakesWorldZeroAlone", 0, 2, 0.25f, 0.5f, {2, -1, 0}, {0, 2, 0}, {-2, -1, 0}, 1.0f},
        BlendCase{"OneWeightMixesTheFirstTwo", 1, 2, 0.25f, 0.5f, {2, 0, 0}, {-2, 1, 0}, {0, -2, 0}, 1.0f},
        BlendCase{"OneWeightInTheFormat", 1, 1, 0.75f, 0.0f, {2, 0, 0}, {-2, 1, 0}, {0, -2, 0}, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// Alpha 0x77 passes the test "greater or equal 0x77", 0x76 does not.
TEST_F(GfxVertexBlend, TheAlphaTestAt0x77KeepsEqualAndDropsBelow) {
    dev_->SetRenderState(RenderState::AlphaTestEnable, 1);
    dev_->SetRenderState(RenderState::AlphaRef, 0x77);
    dev_->SetRenderState(RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::GreaterEqual));
    dev_->SetTextureStageState(0, gfx::TextureStageState::AlphaOp,
                               gfx::StateValue(gfx::TextureOp::SelectArg2));
    dev_->SetTextureStageState(0, gfx::TextureStageState::AlphaArg2, gfx::texarg::Diffuse);
    dev_->SetRenderState(RenderState::VertexBlend, 0);
    dev_->SetTransform(gfx::TransformState::World, math::Matrix());
    const glm::vec3 left(-1.5f, 0, 0), right(1.5f, 0, 0);
    dev_->BeginScene();
    dev_->SetFVF(kFvfBlend2);
    for (const auto& [centre, alpha] : {std::pair{left, 0x77u}, std::pair{right, 0x76u}}) {
        const std::vector<glm::vec3> t = Around(centre);
        BlendVertex v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = {t[i].x, t[i].y, t[i].z, 0, 0, (alpha << 24) | (kTriangle & 0xFFFFFFu)};
        dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 1, v, sizeof v[0]);
    }
    dev_->EndScene();
    const std::vector<uint32_t> px = Read();
    EXPECT_EQ(At(px, Pixel(left)), kTriangle);
    EXPECT_EQ(At(px, Pixel(right)), kClear);
}

// A texture whose level 0 is red and level 1 green, drawn at half its size:
// the plain draw samples level 1, a bias of -5 brings level 0 back.
TEST_F(GfxVertexBlend, TheLodBiasOfSamplerZeroPicksTheSharperLevel) {
    gfx::Texture* tex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(64, 64, 2, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &tex), Result::Ok);
    for (uint32_t level = 0; level < 2; ++level) {
        gfx::LockedRect r;
        ASSERT_EQ(tex->LockRect(level, &r, nullptr, 0), Result::Ok);
        for (uint32_t y = 0; y < tex->Height(level); ++y)
            for (uint32_t x = 0; x < tex->Width(level); ++x)
                static_cast<uint32_t*>(r.pBits)[y * (r.Pitch / 4) + x] =
                    level == 0 ? 0xFFFF0000u : 0xFF00FF00u;
        tex->UnlockRect(level);
    }
    dev_->SetTexture(0, tex);
    dev_->SetTextureStageState(0, gfx::TextureStageState::ColorOp,
                               gfx::StateValue(gfx::TextureOp::SelectArg1));
    dev_->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::texarg::Texture);
    dev_->SetSamplerState(0, gfx::SamplerState::MipFilter, gfx::StateValue(gfx::TextureFilter::Point));
    // A pre-transformed quad of 32 x 32 pixels over the whole texture.
    struct Screen {
        float x, y, z, rhw;
        float u, v;
    };
    const Screen quad[6] = {{16, 16, 0.5f, 1, 0, 0}, {48, 16, 0.5f, 1, 1, 0}, {48, 48, 0.5f, 1, 1, 1},
                            {16, 16, 0.5f, 1, 0, 0}, {48, 48, 0.5f, 1, 1, 1}, {16, 48, 0.5f, 1, 0, 1}};
    dev_->SetFVF(gfx::fvf::XyzRhw | gfx::fvf::Tex1);
    auto middle = [&](float bias) {
        dev_->SetSamplerState(0, gfx::SamplerState::MipMapLodBias, gfx::FloatState(bias));
        dev_->BeginScene();
        dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 2, quad, sizeof quad[0]);
        dev_->EndScene();
        return Read()[32 * kW + 32] | 0xFF000000u;
    };
    EXPECT_EQ(middle(0.0f), 0xFF00FF00u);
    EXPECT_EQ(middle(-5.0f), 0xFFFF0000u);
    EXPECT_EQ(middle(-1.0f), 0xFFFF0000u);
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

// The grass buffer's size: managed, write-only, locked whole; what the lock
// wrote at its end reaches the draw.
TEST_F(GfxVertexBlend, AnEighteenMegabyteBufferLockedWholeDrawsItsLastVertices) {
    constexpr uint32_t kBytes = 128 * 128 * 36 * 32;
    gfx::VertexBuffer* vb = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(kBytes, gfx::usage::WriteOnly, kFvfBlend2 | gfx::fvf::Tex1,
                                       gfx::Pool::Managed, &vb),
              Result::Ok);
    ASSERT_EQ(vb->Length(), kBytes);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), Result::Ok);
    struct GrassVertex {
        float x, y, z, w1, w2;
        uint32_t color;
        float u, v;
    };
    static_assert(sizeof(GrassVertex) == 32);
    const uint32_t count = kBytes / 32;
    auto* v = static_cast<GrassVertex*>(data);
    const std::vector<glm::vec3> t = Around(glm::vec3(0, 0, 0));
    for (int i = 0; i < 3; ++i)
        v[count - 3 + i] = {t[i].x, t[i].y, t[i].z, 0, 0, kTriangle, 0, 0};
    ASSERT_EQ(vb->Unlock(), Result::Ok);
    dev_->SetRenderState(RenderState::VertexBlend, 2);
    dev_->SetTransform(gfx::TransformState::World, math::Matrix());
    dev_->SetTransform(gfx::TransformState::World1, math::Matrix());
    dev_->SetTransform(gfx::TransformState::World2, math::Matrix());
    dev_->SetFVF(kFvfBlend2 | gfx::fvf::Tex1);
    dev_->SetStreamSource(0, vb, 0, 32);
    dev_->BeginScene();
    EXPECT_EQ(dev_->DrawPrimitive(gfx::PrimitiveType::TriangleList, count - 3, 1), Result::Ok);
    dev_->EndScene();
    EXPECT_EQ(At(Read(), Pixel(glm::vec3(0))), kTriangle);
    dev_->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
}

} // namespace

} // namespace gfx_vertex_blend_test
