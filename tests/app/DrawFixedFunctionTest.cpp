// The graphics layer's fixed-function drawing, on the real device headless:
// where pre-transformed quads land, what the texture stages compute, alpha
// test, blending, lines, textures, vertex buffers and UpdateSurface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/Draw.h"
#include "platform/window/Window.h"
#include "tests/HeadlessGfx.h"

namespace {

using gfx::RenderState;
using gfx::Result;
using gfx::TextureOp;
using gfx::TextureStageState;

// A small back buffer keeps each whole-target read cheap. Read and Pixel index it as y * kW + x.
constexpr uint32_t kW = 64, kH = 48;
// Pre-transformed screen position, one diffuse colour and one texture coordinate pair: the layout
// of Vertex below.
constexpr uint32_t kScreenFvf = gfx::fvf::XyzRhw | gfx::fvf::Diffuse | gfx::fvf::Tex1;

struct Vertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
// The stride passed to DrawPrimitiveUP and SetStreamSource is sizeof(Vertex), so it must be
// exactly these seven four-byte fields with no padding.
static_assert(sizeof(Vertex) == 28);

class FixedFunction : public ::testing::Test {
  protected:
    // Runs once before any test. The last argument 0 keeps a value already set in the environment;
    // otherwise SDL uses its offscreen driver, so a window can be made without a display.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

    // Window, interface and device are made in that order because each needs the one before. A
    // failed ASSERT returns early, and TearDown copes with whatever was not made.
    void SetUp() override {
        window::CreateParams p;
        p.title = "fixed-function test";
        win_ = window::CreateWindow(p);
        ASSERT_NE(win_, nullptr) << window::LastError();
        d3d_ = gfx::CreateInterface();
        ASSERT_NE(d3d_, nullptr);
        pp_ = HeadlessPresentParams(kW, kH);
        ASSERT_EQ(d3d_->CreateDevice(0, gfx::DeviceType::Hal, win_.get(),
                                     gfx::create::HardwareVertexProcessing, &pp_, &dev_),
                  Result::Ok);
        // Black colour and depth 1.0, so every test starts from a known target.
        dev_->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, 0xFF000000, 1.0f, 0);
        // The 2D state: no depth, no culling.
        dev_->SetRenderState(RenderState::ZEnable, 0);
        dev_->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::None));
        // Lighting off, so the vertex diffuse colour reaches the texture stages unchanged.
        dev_->SetRenderState(RenderState::Lighting, 0);
        dev_->SetFVF(kScreenFvf);
    }
    // Releases in the reverse order of SetUp; the null checks cover a SetUp that stopped early.
    void TearDown() override {
        if (dev_) dev_->Release();
        if (d3d_) d3d_->Release();
        win_.reset();
    }

    // Copies the whole render target into a kW x kH array with a row pitch of kW pixels.
    // GetRenderTarget hands out a reference, which is released once the pixels are read.
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> px(kW * kH, 0);
        gfx::Surface* bb = nullptr;
        EXPECT_EQ(dev_->GetRenderTarget(0, &bb), Result::Ok);
        EXPECT_EQ(dev_->ReadPixels(bb, px.data(), kW), Result::Ok);
        bb->Release();
        return px;
    }
    // Reads the whole target for one pixel, so tests that look at many pixels call Read once
    // instead.
    uint32_t Pixel(int x, int y) { return Read()[size_t(y) * kW + x]; }

    // Two triangles covering left..right, top..bottom, texture 0..1.
    void Quad(float l, float t, float r, float b, uint32_t color) {
        // Left-top, left-bottom, right-bottom, then right-bottom, right-top, left-top. u runs 0 to
        // 1 from left to right and v 0 to 1 from top to bottom; z and rhw are 1.
        const Vertex v[6] = {{l, t, 1, 1, color, 0, 0}, {l, b, 1, 1, color, 0, 1}, {r, b, 1, 1, color, 1, 1},
                             {r, b, 1, 1, color, 1, 1}, {r, t, 1, 1, color, 1, 0}, {l, t, 1, 1, color, 0, 0}};
        ASSERT_EQ(dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 2, v, sizeof(Vertex)), Result::Ok);
    }

    // A texture of w x h texels, rows top-down.
    gfx::Texture* MakeTexture(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels) {
        // One level, managed pool, 32-bit ARGB. texels must hold w * h values, top row first.
        gfx::Texture* t = nullptr;
        EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t), Result::Ok);
        gfx::LockedRect lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), Result::Ok);
        for (uint32_t y = 0; y < h; ++y) {
            // Copied row by row because the lock's Pitch may be wider than w * 4 bytes.
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, texels.data() + y * w, w * 4);
        }
        EXPECT_EQ(t->UnlockRect(0), Result::Ok);
        return t;
    }

    // Destroyed last in TearDown, after the device made on it.
    std::unique_ptr<window::Window> win_;
    gfx::Interface* d3d_ = nullptr;
    gfx::Device* dev_ = nullptr;
    // Kept so a test can hand the same parameters back to Reset.
    gfx::PresentParameters pp_;
};

TEST_F(FixedFunction, PreTransformedQuadsCoverPixelsAsOnDirect3D9) {
    // Pixel centres lie on whole coordinates. Edges at 9.5 and 19.5 enclose centres 10..19. Edges
    // at 10 and 20 pass through centres, and only the left and top edges take them, again giving
    // 10..19. Edges at -0.5 and kW - 0.5 enclose every centre.
    struct Case {
        const char* name;
        float l, t, r, b;
        int inX0, inY0, inX1, inY1; // first and last covered pixel
    } cases[] = {
        {"shifted by half a pixel", 9.5f, 4.5f, 19.5f, 14.5f, 10, 5, 19, 14},
        {"whole numbers", 10.0f, 5.0f, 20.0f, 15.0f, 10, 5, 19, 14},
        {"full screen", -0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0, 0, int(kW) - 1, int(kH) - 1},
    };
    for (const Case& c : cases) {
        // Cleared before each case, so pixels from the previous quad cannot count as covered.
        dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF000000, 1.0f, 0);
        Quad(c.l, c.t, c.r, c.b, 0xFFFF0000);
        const std::vector<uint32_t> px = Read();
        auto at = [&](int x, int y) { return px[size_t(y) * kW + x]; };
        for (int y = 0; y < int(kH); ++y) {
            for (int x = 0; x < int(kW); ++x) {
                const bool inside = x >= c.inX0 && x <= c.inX1 && y >= c.inY0 && y <= c.inY1;
                // ASSERT stops at the first wrong pixel instead of reporting the whole grid.
                ASSERT_EQ(at(x, y), inside ? 0xFFFF0000u : 0xFF000000u) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(FixedFunction, ViewportDoesNotMoveScreenPixels) {
    // X 32, Y 8, width 32, height 40: the viewport spans pixels 32..63 across and 8..47 down, the
    // bottom-right part of the target.
    gfx::Viewport vp = {32, 8, 32, 40, 0.0f, 1.0f};
    ASSERT_EQ(dev_->SetViewport(vp), Result::Ok);
    // The quad fills the whole target in screen coordinates, so only the part inside the viewport
    // turns green. (31,20) is one pixel left of it and (40,7) one pixel above; (32,8) and (63,47)
    // are its corners.
    Quad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFF00FF00);
    EXPECT_EQ(Pixel(31, 20), 0xFF000000u); // outside the viewport
    EXPECT_EQ(Pixel(32, 8), 0xFF00FF00u);
    EXPECT_EQ(Pixel(63, 47), 0xFF00FF00u);
    EXPECT_EQ(Pixel(40, 7), 0xFF000000u);
}

TEST_F(FixedFunction, TextureStagesComputeColourAndAlpha) {
    // A single texel, so every texture read gives 0x808040 whatever the coordinates.
    gfx::Texture* tex = MakeTexture(1, 1, {0xFF808040});
    // Channels act as values from 0 to 1. Modulate gives 0x80*0xFF/255 = 0x80, 0x80*0x80/255 ≈
    // 0x40 and 0x40*0 = 0. Add gives 0x80+0x10, 0x80+0x20 and 0x40+0x30 = 0x90A070. The complement
    // is 0xFF minus each texture channel, 0x7F7FBF. With no texture bound the texture argument
    // reads as white, so modulate returns the diffuse colour.
    struct Case {
        const char* name;
        bool bind;
        TextureOp colorOp;
        uint32_t arg1, arg2;
        uint32_t diffuse;
        uint32_t expect;
    } cases[] = {
        {"modulate", true, TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Diffuse, 0xFFFF8000,
         0xFF804000},
        {"select texture", true, TextureOp::SelectArg1, gfx::texarg::Texture, gfx::texarg::Diffuse,
         0xFF00FF00, 0xFF808040},
        {"select diffuse", true, TextureOp::SelectArg2, gfx::texarg::Texture, gfx::texarg::Diffuse,
         0xFF00FF00, 0xFF00FF00},
        {"add", true, TextureOp::Add, gfx::texarg::Texture, gfx::texarg::Diffuse, 0xFF102030, 0xFF90A070},
        {"complement", true, TextureOp::SelectArg1, gfx::texarg::Texture | gfx::texarg::Complement,
         gfx::texarg::Diffuse, 0xFF000000, 0xFF7F7FBF},
        {"no texture reads white", false, TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Diffuse,
         0xFF336699, 0xFF336699},
    };
    for (const Case& c : cases) {
        dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF000000, 1.0f, 0);
        // The texture and all three stage settings are set anew each case because they stay on the
        // device between cases.
        dev_->SetTexture(0, c.bind ? tex : nullptr);
        dev_->SetTextureStageState(0, TextureStageState::ColorOp, gfx::StateValue(c.colorOp));
        dev_->SetTextureStageState(0, TextureStageState::ColorArg1, c.arg1);
        dev_->SetTextureStageState(0, TextureStageState::ColorArg2, c.arg2);
        Quad(-0.5f, -0.5f, 15.5f, 15.5f, c.diffuse);
        const uint32_t got = Pixel(8, 8);
        // Only blue, green and red are compared, each within 1 for rounding; alpha is not checked.
        for (int shift = 0; shift <= 16; shift += 8) {
            EXPECT_NEAR(double((got >> shift) & 0xFF), double((c.expect >> shift) & 0xFF), 1.0)
                << c.name << " channel " << shift;
        }
    }
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(FixedFunction, AlphaTestAndBlendModes) {
    // Colour and alpha both select the diffuse argument, so the vertex alpha alone reaches the
    // alpha test and the blend.
    dev_->SetTextureStageState(0, TextureStageState::ColorOp, gfx::StateValue(TextureOp::SelectArg2));
    dev_->SetTextureStageState(0, TextureStageState::AlphaOp, gfx::StateValue(TextureOp::SelectArg2));
    dev_->SetTextureStageState(0, TextureStageState::AlphaArg2, gfx::texarg::Diffuse);
    // The alpha test keeps a pixel when its alpha is at least 6: alpha 5 fails and the blue clear
    // stays, alpha 6 passes. Half alpha 0x80 mixes red 0xFF*128/255 ≈ 0x80 with blue 0xFF*127/255
    // ≈ 0x7F. Additive adds source colour times source colour to the destination: full red over
    // full blue gives magenta. Its alpha test is off because alpha 0 would fail it.
    struct Case {
        const char* name;
        bool blend;
        gfx::Blend src, dst;
        bool alphaTest;
        uint32_t color;
        uint32_t expect; // over blue 0xFF0000FF
    } cases[] = {
        {"alpha 5 fails reference 6", false, gfx::Blend::One, gfx::Blend::Zero, true, 0x05FF0000, 0xFF0000FF},
        {"alpha 6 passes reference 6", false, gfx::Blend::One, gfx::Blend::Zero, true, 0x06FF0000,
         0xFFFF0000},
        {"half alpha over", true, gfx::Blend::SrcAlpha, gfx::Blend::InvSrcAlpha, true, 0x80FF0000,
         0xFF80007F},
        {"additive", true, gfx::Blend::SrcColor, gfx::Blend::One, false, 0x00FF0000, 0xFFFF00FF},
    };
    for (const Case& c : cases) {
        // Blue background, so a failed alpha test or a blend shows up as a colour different from
        // the quad's.
        dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF0000FF, 1.0f, 0);
        // Every blend and alpha-test state is set each case, so no case inherits the previous
        // one's.
        dev_->SetRenderState(RenderState::AlphaBlendEnable, c.blend);
        dev_->SetRenderState(RenderState::SrcBlend, gfx::StateValue(c.src));
        dev_->SetRenderState(RenderState::DestBlend, gfx::StateValue(c.dst));
        dev_->SetRenderState(RenderState::AlphaTestEnable, c.alphaTest);
        dev_->SetRenderState(RenderState::AlphaRef, 6);
        dev_->SetRenderState(RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::GreaterEqual));
        Quad(-0.5f, -0.5f, 15.5f, 15.5f, c.color);
        const uint32_t got = Pixel(4, 4);
        for (int shift = 0; shift <= 16; shift += 8) {
            EXPECT_NEAR(double((got >> shift) & 0xFF), double((c.expect >> shift) & 0xFF), 1.0)
                << c.name << " channel " << shift;
        }
    }
}

TEST_F(FixedFunction, TextureRowsAreTopDownAndPointSampled) {
    // 2 x 2: red, green / blue, white, stretched over 16 x 16 pixels.
    gfx::Texture* tex = MakeTexture(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    dev_->SetTexture(0, tex);
    dev_->SetTextureStageState(0, TextureStageState::ColorOp, gfx::StateValue(TextureOp::SelectArg1));
    // Each texel covers 8 x 8 pixels and sampling is point by default, so pixels 2 and 13 lie well
    // inside a single texel.
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
    const std::vector<uint32_t> px = Read();
    // (2,2) is red and (13,2) green: the first row in memory is the top of the quad.
    EXPECT_EQ(px[2 * kW + 2], 0xFFFF0000u);
    EXPECT_EQ(px[2 * kW + 13], 0xFF00FF00u);
    EXPECT_EQ(px[13 * kW + 2], 0xFF0000FFu);
    EXPECT_EQ(px[13 * kW + 13], 0xFFFFFFFFu);
    // A locked sub-rectangle replaces only its texels.
    gfx::LockedRect lr;
    // Left 1, top 1, right 2, bottom 2: only the bottom-right texel, the white one, so pBits
    // points straight at it.
    gfx::Rect r = {1, 1, 2, 2};
    ASSERT_EQ(tex->LockRect(0, &lr, &r, 0), Result::Ok);
    *static_cast<uint32_t*>(lr.pBits) = 0xFF000000;
    ASSERT_EQ(tex->UnlockRect(0), Result::Ok);
    // Drawn over the previous quad without a clear; every pixel of the quad is written again.
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(13, 13), 0xFF000000u);
    EXPECT_EQ(Pixel(2, 13), 0xFF0000FFu);
    // Locks outside the level are refused.
    gfx::Rect outside = {1, 1, 3, 2};
    // A right edge of 3 lies past the 2-texel width.
    EXPECT_EQ(tex->LockRect(0, &lr, &outside, 0), Result::InvalidCall);
    // The texture has one level, so level 1 does not exist.
    EXPECT_EQ(tex->LockRect(1, &lr, nullptr, 0), Result::InvalidCall);
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(FixedFunction, LinesFromAVertexBuffer) {
    struct LineVertex {
        float x, y, z, rhw;
        uint32_t color;
    };
    // Room for exactly two vertices, one line.
    gfx::VertexBuffer* vb = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(2 * sizeof(LineVertex), gfx::usage::WriteOnly,
                                       gfx::fvf::XyzRhw | gfx::fvf::Diffuse, gfx::Pool::Managed, &vb),
              Result::Ok);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), Result::Ok);
    // From x 5 to x 30 on row 20, in yellow, with z 0.
    const LineVertex line[2] = {{5, 20, 0, 1, 0xFFFFFF00}, {30, 20, 0, 1, 0xFFFFFF00}};
    std::memcpy(data, line, sizeof line);
    ASSERT_EQ(vb->Unlock(), Result::Ok);
    // The line vertices carry no texture coordinate, so the format changes to match the 20-byte
    // stride.
    dev_->SetFVF(gfx::fvf::XyzRhw | gfx::fvf::Diffuse);
    dev_->SetStreamSource(0, vb, 0, sizeof(LineVertex));
    ASSERT_EQ(dev_->DrawPrimitive(gfx::PrimitiveType::LineList, 0, 1), Result::Ok);
    // Past the end of the buffer is refused.
    EXPECT_EQ(dev_->DrawPrimitive(gfx::PrimitiveType::LineList, 1, 1), Result::InvalidCall);
    const std::vector<uint32_t> px = Read();
    int lit = 0;
    // The line must be one pixel thick: rows 19 and 21 stay black, and row 20 lights about 30 - 5
    // = 25 pixels. One pixel either way is allowed for how the ends are drawn.
    for (int x = 0; x < int(kW); ++x) {
        if (px[20 * kW + x] == 0xFFFFFF00u) ++lit;
        EXPECT_EQ(px[19 * kW + x], 0xFF000000u) << x;
        EXPECT_EQ(px[21 * kW + x], 0xFF000000u) << x;
    }
    EXPECT_GE(lit, 24);
    EXPECT_LE(lit, 26);
    // The stream is unbound before its buffer is released.
    dev_->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
}

TEST_F(FixedFunction, DefaultPoolBuffersBlockAResetAndStatesReturnToDefaults) {
    gfx::VertexBuffer* vb = nullptr;
    // 168 bytes is six Vertex entries. While this default-pool buffer lives, Reset is refused.
    ASSERT_EQ(dev_->CreateVertexBuffer(168, 0, kScreenFvf, gfx::Pool::Default, &vb), Result::Ok);
    EXPECT_EQ(dev_->Reset(&pp_), Result::InvalidCall);
    vb->Release();
    // Non-default states that the successful Reset must undo.
    dev_->SetTextureStageState(2, TextureStageState::ColorOp, gfx::StateValue(TextureOp::Add));
    dev_->SetSamplerState(0, gfx::SamplerState::MinFilter, gfx::StateValue(gfx::TextureFilter::Linear));
    ASSERT_EQ(dev_->Reset(&pp_), Result::Ok);
    uint32_t v = 0;
    // After Reset, stage 2 reads back Disable, stage 0 Modulate and sampler 0's min filter Point.
    dev_->GetTextureStageState(2, TextureStageState::ColorOp, &v);
    EXPECT_EQ(v, gfx::StateValue(TextureOp::Disable));
    dev_->GetTextureStageState(0, TextureStageState::ColorOp, &v);
    EXPECT_EQ(v, gfx::StateValue(TextureOp::Modulate));
    dev_->GetSamplerState(0, gfx::SamplerState::MinFilter, &v);
    EXPECT_EQ(v, gfx::StateValue(gfx::TextureFilter::Point));
    // A managed buffer made and freed many times draws what it was last given.
    for (uint32_t color : {0xFF112233u, 0xFF445566u, 0xFF778899u}) {
        // Each round makes, fills, draws and frees a fresh buffer. If a buffer is reused from the
        // previous round, it must show the new colour, not the old one.
        gfx::VertexBuffer* b = nullptr;
        ASSERT_EQ(dev_->CreateVertexBuffer(6 * sizeof(Vertex), 0, kScreenFvf, gfx::Pool::Managed, &b),
                  Result::Ok);
        Vertex* q = nullptr;
        ASSERT_EQ(b->Lock(0, 0, reinterpret_cast<void**>(&q), 0), Result::Ok);
        const float l = -0.5f, t = -0.5f, r = 7.5f, bt = 7.5f;
        const Vertex quad[6] = {{l, t, 1, 1, color, 0, 0},  {l, bt, 1, 1, color, 0, 1},
                                {r, bt, 1, 1, color, 1, 1}, {r, bt, 1, 1, color, 1, 1},
                                {r, t, 1, 1, color, 1, 0},  {l, t, 1, 1, color, 0, 0}};
        std::memcpy(q, quad, sizeof quad);
        b->Unlock();
        // Reset dropped the fixture's 2D state, so depth, culling and the format are set again
        // before each draw.
        dev_->SetRenderState(RenderState::ZEnable, 0);
        dev_->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::None));
        dev_->SetFVF(kScreenFvf);
        dev_->SetStreamSource(0, b, 0, sizeof(Vertex));
        // Stage 0 is back at Modulate with no texture bound, so the quad shows its plain diffuse
        // colour.
        ASSERT_EQ(dev_->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 2), Result::Ok);
        dev_->SetStreamSource(0, nullptr, 0, 0);
        b->Release();
        // The pixel is read after the buffer is released, so the draw must already have taken its
        // data.
        EXPECT_EQ(Pixel(3, 3), color);
    }
}

TEST_F(FixedFunction, UpdateSurfaceCopiesARectangleUnscaled) {
    gfx::Surface* s = nullptr;
    // 8 x 6 in system memory, the source side of UpdateSurface.
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(8, 6, gfx::Format::X8R8G8B8, gfx::Pool::SystemMem, &s),
              Result::Ok);
    gfx::LockedRect lr;
    ASSERT_EQ(s->LockRect(&lr, nullptr, 0), Result::Ok);
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // Each texel holds its x from bit 20 and its y from bit 4, so each of the 48 texels
            // differs: texel (3,2) is 0xFF300020.
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                0xFF000000 | x << 20 | y << 4;
        }
    }
    ASSERT_EQ(s->UnlockRect(), Result::Ok);
    gfx::Surface* bb = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &bb), Result::Ok);
    // Left 2, top 1, right 6, bottom 5: a 4 x 4 block, copied with its top-left corner at (40,30).
    const gfx::Rect src = {2, 1, 6, 5};
    const gfx::Point at = {40, 30};
    ASSERT_EQ(dev_->UpdateSurface(s, &src, bb, &at), Result::Ok);
    const std::vector<uint32_t> px = Read();
    // No scaling: target pixel (40+x, 30+y) holds source texel (2+x, 1+y).
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(px[size_t(30 + y) * kW + 40 + x],
                      0xFF000000u | uint32_t(2 + x) << 20 | uint32_t(1 + y) << 4)
                << x << "," << y;
        }
    }
    // The pixel just left of the block and the one just below it stay black.
    EXPECT_EQ(px[30 * kW + 39], 0xFF000000u);
    EXPECT_EQ(px[34 * kW + 40], 0xFF000000u);
    // A destination that does not fit is refused.
    const gfx::Point late = {62, 0};
    // A 4-wide block at x 62 would end at 66, past the 64-pixel target.
    EXPECT_EQ(dev_->UpdateSurface(s, &src, bb, &late), Result::InvalidCall);
    bb->Release();
    s->Release();
}

// A surface copied every frame is sent to GL once; copies after its texels
// change (by a lock, or by a read-back into it) or from another rectangle
// show the texels as they are now.
TEST_F(FixedFunction, UpdateSurfaceCopiesTheTexelsAsTheyAreNow) {
    // None copies again without touching the surface, Lock rewrites every texel from a seed, and
    // ReadBack fills the surface from the cleared render target.
    enum class Change { None, Lock, ReadBack };
    struct Step {
        Change change;
        uint32_t seed; // a lock writes seed | x << 20 | y << 4; a read-back gives seed
        gfx::Rect src;
    };
    // Step two repeats step one unchanged. Step three changes the texels under an identical copy,
    // and steps four and five change only the rectangle. Step six fills the surface through
    // GetRenderTargetData, and the last locks again and copies a 2 x 2 block.
    const Step steps[] = {
        {Change::Lock, 0x01, {0, 0, 8, 6}}, {Change::None, 0x01, {0, 0, 8, 6}},
        {Change::Lock, 0x02, {0, 0, 8, 6}}, {Change::None, 0x02, {2, 1, 6, 5}},
        {Change::None, 0x02, {0, 0, 8, 6}}, {Change::ReadBack, 0xFF0000F0, {0, 0, 8, 6}},
        {Change::Lock, 0x03, {1, 1, 3, 3}},
    };
    gfx::Surface* s = nullptr;
    // As large as the target, so GetRenderTargetData fills it whole.
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kW, kH, gfx::Format::X8R8G8B8, gfx::Pool::SystemMem, &s),
              Result::Ok);
    gfx::Surface* bb = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &bb), Result::Ok);
    // What a lock writes at each position and what the copy is expected to show at the matching
    // target pixel.
    const auto texel = [](uint32_t seed, int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(x) << 20 | uint32_t(y) << 4 | seed;
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& st = steps[i];
        if (st.change == Change::Lock) {
            gfx::LockedRect lr;
            ASSERT_EQ(s->LockRect(&lr, nullptr, 0), Result::Ok);
            for (int32_t y = 0; y < int32_t(kH); ++y) {
                for (int32_t x = 0; x < int32_t(kW); ++x)
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                        texel(st.seed, x, y);
            }
            ASSERT_EQ(s->UnlockRect(), Result::Ok);
        } else if (st.change == Change::ReadBack) {
            // The target is cleared to the seed colour and then read back, so afterwards every
            // texel of the surface holds that colour.
            dev_->Clear(0, nullptr, gfx::clear::Target, st.seed, 1.0f, 0);
            ASSERT_EQ(dev_->GetRenderTargetData(bb, s), Result::Ok);
        }
        // Cleared to black after any read-back, so only this step's copy can put the expected
        // values on screen.
        dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF000000, 1.0f, 0);
        const gfx::Point at = {10, 10};
        ASSERT_EQ(dev_->UpdateSurface(s, &st.src, bb, &at), Result::Ok);
        const std::vector<uint32_t> px = Read();
        for (int32_t y = 0; y < st.src.bottom - st.src.top; ++y) {
            for (int32_t x = 0; x < st.src.right - st.src.left; ++x) {
                // After a read-back every pixel is the clear colour; otherwise it is the texel at
                // the source rectangle's corner offset by (x,y).
                const uint32_t want =
                    st.change == Change::ReadBack ? st.seed : texel(st.seed, st.src.left + x, st.src.top + y);
                ASSERT_EQ(px[size_t(10 + y) * kW + 10 + x], want) << "step " << i << " at " << x << "," << y;
            }
        }
    }
    bb->Release();
    s->Release();
}

} // namespace

TEST_F(FixedFunction, SixteenSamplersKeepTheirStates) {
    using gfx::SamplerState;
    struct Case {
        SamplerState state;
        uint32_t defaultValue, value;
    };
    // The lod bias is a float, passed as its bit pattern through FloatState.
    const Case cases[] = {
        {SamplerState::AddressU, gfx::StateValue(gfx::TextureAddress::Wrap),
         gfx::StateValue(gfx::TextureAddress::Clamp)},
        {SamplerState::AddressV, gfx::StateValue(gfx::TextureAddress::Wrap),
         gfx::StateValue(gfx::TextureAddress::Mirror)},
        {SamplerState::MagFilter, gfx::StateValue(gfx::TextureFilter::Point),
         gfx::StateValue(gfx::TextureFilter::Linear)},
        {SamplerState::MinFilter, gfx::StateValue(gfx::TextureFilter::Point),
         gfx::StateValue(gfx::TextureFilter::Anisotropic)},
        {SamplerState::MipFilter, gfx::StateValue(gfx::TextureFilter::None),
         gfx::StateValue(gfx::TextureFilter::Linear)},
        {SamplerState::MipMapLodBias, gfx::FloatState(0.0f), gfx::FloatState(-1.0f)},
        {SamplerState::MaxAnisotropy, 1, 4},
    };
    for (const Case& c : cases) {
        uint32_t v = 0;
        // Sampler 15 is the highest index accepted. Each state first reads back its default, then
        // the value just set, and index 16 is refused.
        ASSERT_EQ(dev_->GetSamplerState(15, c.state, &v), Result::Ok);
        EXPECT_EQ(v, c.defaultValue) << uint32_t(c.state);
        ASSERT_EQ(dev_->SetSamplerState(15, c.state, c.value), Result::Ok);
        ASSERT_EQ(dev_->GetSamplerState(15, c.state, &v), Result::Ok);
        EXPECT_EQ(v, c.value) << uint32_t(c.state);
        EXPECT_EQ(dev_->SetSamplerState(16, c.state, c.value), Result::InvalidCall);
    }
    // Texture slots follow the sixteen samplers: slot 15 takes a texture, slot 16 does not.
    gfx::Texture* tex = MakeTexture(1, 1, {0xFFFFFFFF});
    EXPECT_EQ(dev_->SetTexture(15, tex), Result::Ok);
    EXPECT_EQ(dev_->SetTexture(16, tex), Result::InvalidCall);
    dev_->SetTexture(15, nullptr);
    tex->Release();
    // The stage states stay those of the eight fixed-function stages.
    EXPECT_EQ(dev_->SetTextureStageState(8, TextureStageState::ColorOp, 1), Result::InvalidCall);
    gfx::Caps caps;
    ASSERT_EQ(dev_->GetDeviceCaps(&caps), Result::Ok);
    // The reported anisotropy limit is at least 1.
    EXPECT_GE(caps.MaxAnisotropy, 1u);
}

TEST_F(FixedFunction, SamplerFiltersAndLodBiasReachTheDraw) {
    using gfx::SamplerState;
    using gfx::TextureFilter;
    // Level 0 red, level 1 green: the bias picks the level a 1:1 draw reads.
    gfx::Texture* levels = nullptr;
    // Two levels: 4 x 4 filled red, then 2 x 2 filled green.
    ASSERT_EQ(dev_->CreateTexture(4, 4, 2, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &levels),
              Result::Ok);
    for (uint32_t l = 0; l < 2; ++l) {
        gfx::LockedRect lr;
        ASSERT_EQ(levels->LockRect(l, &lr, nullptr, 0), Result::Ok);
        for (uint32_t i = 0; i < levels->Width(l) * levels->Height(l); ++i)
            static_cast<uint32_t*>(lr.pBits)[i] = l == 0 ? 0xFFFF0000 : 0xFF00FF00;
        ASSERT_EQ(levels->UnlockRect(l), Result::Ok);
    }
    // Black and white side by side, stretched over 32 pixels.
    gfx::Texture* pair = MakeTexture(2, 1, {0xFF000000, 0xFFFFFFFF});
    struct Case {
        const char* name;
        gfx::Texture* texture;
        uint32_t filter, mip;
        float bias;
        float right;
        int x;
        uint32_t expected; // 0: a blend strictly between black and white
    };
    // A 4 x 4 pixel quad over the 4 x 4 level 0 is one texel a pixel, level of detail 0: red. A
    // bias of 1 moves it to level 1: green. The pair is 2 texels over 32 pixels. Pixel 15's centre
    // falls at texel coordinate 15.5/16 - 0.5 ≈ 0.47, so point sampling reads black, while linear
    // mixes in about 47% white, some 0x78 in blue.
    const Case cases[] = {
        {"point, no bias", levels, gfx::StateValue(TextureFilter::Point),
         gfx::StateValue(TextureFilter::Point), 0.0f, 3.5f, 1, 0xFFFF0000},
        {"point, bias one level", levels, gfx::StateValue(TextureFilter::Point),
         gfx::StateValue(TextureFilter::Point), 1.0f, 3.5f, 1, 0xFF00FF00},
        {"point magnification keeps the edge", pair, gfx::StateValue(TextureFilter::Point),
         gfx::StateValue(TextureFilter::None), 0.0f, 31.5f, 15, 0xFF000000},
        {"linear magnification blends", pair, gfx::StateValue(TextureFilter::Linear),
         gfx::StateValue(TextureFilter::None), 0.0f, 31.5f, 15, 0},
        {"anisotropic filters at least linearly", pair, gfx::StateValue(TextureFilter::Anisotropic),
         gfx::StateValue(TextureFilter::None), 0.0f, 31.5f, 15, 0},
    };
    // Stage 0 shows the texture alone, so the pixel is exactly the sampled value.
    dev_->SetTextureStageState(0, TextureStageState::ColorOp, gfx::StateValue(TextureOp::SelectArg1));
    for (const Case& c : cases) {
        dev_->SetTexture(0, c.texture);
        dev_->SetSamplerState(0, SamplerState::MinFilter, c.filter);
        dev_->SetSamplerState(0, SamplerState::MagFilter, c.filter);
        dev_->SetSamplerState(0, SamplerState::MipFilter, c.mip);
        // Anisotropy 4 is set for every case; only the anisotropic filter can use it.
        dev_->SetSamplerState(0, SamplerState::MaxAnisotropy, 4);
        dev_->SetSamplerState(0, SamplerState::MipMapLodBias, gfx::FloatState(c.bias));
        // Rows 0..3 and columns 0 up to c.right - 0.5: 4 pixels wide for the levels texture, 32
        // for the pair.
        Quad(-0.5f, -0.5f, c.right, 3.5f, 0xFFFFFFFF);
        const uint32_t got = Pixel(c.x, 1);
        if (c.expected) {
            EXPECT_EQ(got, c.expected) << c.name;
        } else {
            // The blue channel must lie strictly between near black and near white.
            EXPECT_GT(got & 0xFF, 0x20u) << c.name;
            EXPECT_LT(got & 0xFF, 0xE0u) << c.name;
        }
    }
    dev_->SetTexture(0, nullptr);
    levels->Release();
    pair->Release();
}

// llvmpipe's anisotropic filter walks every texel under a pixel's footprint
// however thin it is (a sliver of a body seen edge on took minutes a draw),
// so the device offers none there and an anisotropic stage reads what a
// trilinear one reads. A quad 64 pixels wide and 4 high over a 64 x 64
// texture takes one texel a pixel across and sixteen down; every level has
// its own colour: the long axis picks level 4 (yellow), four-fold
// anisotropy would read level 2 (blue).
TEST_F(FixedFunction, OnLlvmpipeAnAnisotropicStageReadsAsATrilinearOne) {
    using gfx::SamplerState;
    using gfx::TextureFilter;
    gfx::AdapterIdentifier id;
    ASSERT_EQ(d3d_->GetAdapterIdentifier(0, 0, &id), Result::Ok);
    // Runs only where the adapter description names llvmpipe, and expects that device to report no
    // anisotropy above 1.
    if (!std::strstr(id.Description, "llvmpipe")) GTEST_SKIP() << id.Description;
    gfx::Caps caps;
    ASSERT_EQ(dev_->GetDeviceCaps(&caps), Result::Ok);
    EXPECT_EQ(caps.MaxAnisotropy, 1u);

    constexpr uint32_t kLevelColours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                          0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    gfx::Texture* levels = nullptr;
    // Seven levels, 64 down to 1 texel square, each filled with its own colour from kLevelColours.
    ASSERT_EQ(dev_->CreateTexture(64, 64, 7, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &levels),
              Result::Ok);
    for (uint32_t l = 0; l < 7; ++l) {
        gfx::LockedRect lr;
        ASSERT_EQ(levels->LockRect(l, &lr, nullptr, 0), Result::Ok);
        // Written through Pitch, since a level's rows may be wider than its width in texels.
        for (uint32_t y = 0; y < levels->Height(l); ++y)
            for (uint32_t x = 0; x < levels->Width(l); ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                    kLevelColours[l];
        ASSERT_EQ(levels->UnlockRect(l), Result::Ok);
    }
    dev_->SetTextureStageState(0, TextureStageState::ColorOp, gfx::StateValue(TextureOp::SelectArg1));
    dev_->SetTexture(0, levels);
    // The linear mip filter, bias 0 and anisotropy 4 stay the same for both draws. Only the min
    // and mag filters change: linear first, which with the linear mip filter is trilinear, then
    // anisotropic.
    dev_->SetSamplerState(0, SamplerState::MipFilter, gfx::StateValue(TextureFilter::Linear));
    dev_->SetSamplerState(0, SamplerState::MaxAnisotropy, 4);
    dev_->SetSamplerState(0, SamplerState::MipMapLodBias, gfx::FloatState(0.0f));
    uint32_t read[2] = {};
    const TextureFilter filters[2] = {TextureFilter::Linear, TextureFilter::Anisotropic};
    for (int i = 0; i < 2; ++i) {
        dev_->SetSamplerState(0, SamplerState::MinFilter, gfx::StateValue(filters[i]));
        dev_->SetSamplerState(0, SamplerState::MagFilter, gfx::StateValue(filters[i]));
        Quad(-0.5f, -0.5f, 63.5f, 3.5f, 0xFFFFFFFF);
        // Pixel (32,1) is inside the 64 x 4 quad and away from its edges.
        read[i] = Pixel(32, 1);
    }
    EXPECT_EQ(read[1], read[0]) << std::hex << read[1] << " anisotropic, " << read[0] << " trilinear";
    // Level 4 is yellow: red and green full, blue none.
    EXPECT_GE(read[0] >> 16 & 0xFF, 0xF0u) << std::hex << read[0];
    EXPECT_GE(read[0] >> 8 & 0xFF, 0xF0u) << std::hex << read[0];
    EXPECT_LE(read[0] & 0xFF, 0x10u) << std::hex << read[0];
    dev_->SetTexture(0, nullptr);
    levels->Release();
}
