// What the device keeps between draws for speed, checked to stay right on
// the real device headless:
// - the framebuffer of each render target and depth pair is built once and
//   bound again (no allocation when switching between targets drawn before);
//   a texture or depth surface made after one was released draws into
//   itself, though GL may give it the released one's name; more targets than
//   the kept framebuffers each keep their own pictures; discarding depth
//   surfaces share one renderbuffer as large as the largest;
// - vertices drawn from user memory go one after another into the stream
//   buffer: each draw lands where its own vertices say, after other draws,
//   again after the same vertices, and past the end of the buffer.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/Draw.h"
#include "platform/gfx/gl/GlDevice.h"
#include "tests/EffectDevice.h"
#include "tests/support/AllocationCount.h"

namespace {

using gfx::Rect;
using gfx::Result;

struct ColourVertex {
    float x, y, z, rhw;
    uint32_t argb;
};

class GfxTargetReuseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(d_.dev, nullptr);
        dev_ = d_.dev;
        dev_->GetRenderTarget(0, &backBuffer_);
        dev_->GetDepthStencilSurface(&backDepth_);
        dev_->SetRenderState(gfx::RenderState::CullMode, gfx::StateValue(gfx::Cull::None));
        dev_->SetRenderState(gfx::RenderState::ZEnable, 0);
    }
    void TearDown() override {
        if (backBuffer_) dev_->SetRenderTarget(0, backBuffer_);
        dev_->SetDepthStencilSurface(backDepth_);
        for (gfx::Resource* r : owned_)
            r->Release();
        if (backBuffer_) backBuffer_->Release();
        if (backDepth_) backDepth_->Release();
    }

    // A render-target texture of w x h; its level surface (both released
    // with the fixture unless the caller takes the texture).
    gfx::Surface* Target(uint32_t w, uint32_t h, gfx::Texture** texture = nullptr) {
        gfx::Texture* t = nullptr;
        gfx::Surface* s = d_.MakeTarget(w, h, &t);
        if (texture) {
            *texture = t;
        } else {
            owned_.push_back(t);
            owned_.push_back(s);
        }
        return s;
    }

    // The target's pixels as RGB, top row first.
    std::vector<uint32_t> Read(gfx::Surface* s) {
        std::vector<uint32_t> px = d_.ReadTarget(s);
        for (uint32_t& p : px)
            p &= 0xFFFFFF;
        return px;
    }

    // A pre-transformed rectangle of one colour, pixels [x0, x1) x [y0, y1).
    void DrawRect(float x0, float y0, float x1, float y1, uint32_t argb) {
        const ColourVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, argb},
                                   {x1 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, argb},
                                   {x0 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, argb},
                                   {x1 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, argb}};
        dev_->SetTexture(0, nullptr);
        dev_->SetFVF(gfx::fvf::XyzRhw | gfx::fvf::Diffuse);
        ASSERT_EQ(dev_->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v, sizeof(ColourVertex)),
                  Result::Ok);
    }

    const gfx::gl::GlTargetFramebuffers& Framebuffers() const {
        return static_cast<gfx::gl::GlDevice*>(dev_)->TargetFramebuffers();
    }

    EffectDevice d_;
    gfx::Device* dev_ = nullptr;
    gfx::Surface* backBuffer_ = nullptr;
    gfx::Surface* backDepth_ = nullptr;
    std::vector<gfx::Resource*> owned_;
};

TEST_F(GfxTargetReuseTest, SwitchingBetweenTargetsDrawnBeforeBuildsAndAllocatesNothing) {
    gfx::Surface* targets[3] = {Target(8, 8), Target(16, 8), Target(8, 16)};
    gfx::Surface* depth = nullptr;
    ASSERT_EQ(dev_->CreateDepthStencilSurface(16, 16, gfx::Format::D24S8, 0, 0, true, &depth), Result::Ok);
    owned_.push_back(depth);
    const uint32_t colours[3] = {0xFF112233, 0xFF445566, 0xFF778899};
    auto round = [&] {
        for (int i = 0; i < 3; ++i) {
            dev_->SetRenderTarget(0, targets[i]);
            dev_->SetDepthStencilSurface(i == 1 ? depth : backDepth_);
        }
        dev_->SetRenderTarget(0, backBuffer_);
        dev_->SetDepthStencilSurface(backDepth_);
    };
    round();
    const uint64_t built = Framebuffers().Builds();
    AllocationCount count;
    count.Start();
    for (int i = 0; i < 5; ++i)
        round();
    count.Stop();
    EXPECT_EQ(Framebuffers().Builds(), built) << "each pair was built in the first round";
    if (AllocationCount::Available()) {
        EXPECT_EQ(count.Ours() + count.Libraries(), 0u)
            << "the driver builds nothing for a bound framebuffer";
    }
    // And each draws into itself.
    for (int i = 0; i < 3; ++i) {
        dev_->SetRenderTarget(0, targets[i]);
        dev_->SetDepthStencilSurface(i == 1 ? depth : nullptr);
        dev_->Clear(0, nullptr, gfx::clear::Target, colours[i], 1.0f, 0);
    }
    dev_->SetRenderTarget(0, backBuffer_);
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint32_t> px = Read(targets[i]);
        EXPECT_EQ(px.front(), colours[i] & 0xFFFFFF) << "target " << i;
        EXPECT_EQ(px.back(), colours[i] & 0xFFFFFF) << "target " << i;
    }
}

// A kept framebuffer holds its attachments alive in GL: a released target
// or depth surface must take its framebuffers with it, or its memory stays.
TEST_F(GfxTargetReuseTest, AReleasedTargetOrDepthSurfaceTakesItsFramebuffersWithIt) {
    gfx::Surface* kept = Target(8, 8);
    gfx::Texture* texture = nullptr;
    gfx::Surface* released = Target(8, 8, &texture);
    gfx::Surface* depth = nullptr;
    ASSERT_EQ(dev_->CreateDepthStencilSurface(8, 8, gfx::Format::D24S8, 0, 0, true, &depth), Result::Ok);
    const int before = Framebuffers().Kept();
    // Four pairs: each target with the back buffer's depth surface and with
    // its own.
    for (gfx::Surface* s : {kept, released}) {
        dev_->SetRenderTarget(0, s);
        dev_->SetDepthStencilSurface(depth);
        dev_->SetDepthStencilSurface(backDepth_);
    }
    dev_->SetRenderTarget(0, backBuffer_);
    EXPECT_EQ(Framebuffers().Kept(), before + 4);
    released->Release();
    texture->Release();
    EXPECT_EQ(Framebuffers().Kept(), before + 2) << "the released target's two pairs went";
    depth->Release();
    EXPECT_EQ(Framebuffers().Kept(), before + 1) << "the depth surface's pair with the kept target went";
}

// A target made after another was released (with the same GL name, as GL
// hands names out again) must not be drawn through the released one's
// framebuffer: its clear would land in the dead texture.
TEST_F(GfxTargetReuseTest, ATargetMadeAfterOneWasReleasedDrawsIntoItself) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        gfx::Texture* texture = nullptr;
        gfx::Surface* s = Target(8, 8, &texture);
        ASSERT_NE(s, nullptr);
        const uint32_t colour = 0xFF000000u | (0x203040u * uint32_t(round + 1));
        dev_->SetRenderTarget(0, s);
        dev_->Clear(0, nullptr, gfx::clear::Target, colour, 1.0f, 0);
        dev_->SetRenderTarget(0, backBuffer_);
        EXPECT_EQ(Read(s)[27], colour & 0xFFFFFF);
        s->Release();
        texture->Release();
    }
}

// The same for a depth surface: the new one's cleared depth hides a draw
// behind it; the released one's would not.
TEST_F(GfxTargetReuseTest, ADepthSurfaceMadeAfterOneWasReleasedIsTheOneTested) {
    gfx::Surface* target = Target(8, 8);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        gfx::Surface* depth = nullptr;
        ASSERT_EQ(dev_->CreateDepthStencilSurface(8, 8, gfx::Format::D24S8, 0, 0, true, &depth), Result::Ok);
        dev_->SetRenderTarget(0, target);
        dev_->SetDepthStencilSurface(depth);
        // Depth 1 in the first round lets the draw through; 0 afterwards hides it.
        const float z = round == 0 ? 1.0f : 0.0f;
        dev_->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, 0xFF000000, z, 0);
        dev_->SetRenderState(gfx::RenderState::ZEnable, 1);
        DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
        dev_->SetRenderState(gfx::RenderState::ZEnable, 0);
        dev_->SetRenderTarget(0, backBuffer_);
        dev_->SetDepthStencilSurface(backDepth_);
        EXPECT_EQ(Read(target)[36], round == 0 ? 0xFFFFFFu : 0u);
        depth->Release();
    }
}

// Discarding depth surfaces of one format share one renderbuffer, which
// grows to the largest of them and shrinks again when it goes; a surface
// that keeps its depth, or one of another format, has its own. Through each
// size of target the shared one tests every pixel.
TEST_F(GfxTargetReuseTest, DiscardingDepthSurfacesShareOneAsLargeAsTheLargest) {
    auto make = [&](uint32_t w, uint32_t h, gfx::Format f, bool discard) {
        gfx::Surface* s = nullptr;
        EXPECT_EQ(dev_->CreateDepthStencilSurface(w, h, f, 0, 0, discard, &s), Result::Ok);
        return s;
    };
    auto name = [](gfx::Surface* s) {
        const auto* own = dynamic_cast<const gfx::gl::GlDepthSurface*>(s);
        return own ? own->Renderbuffer() : 0u;
    };
    gfx::Surface* small = make(8, 8, gfx::Format::D24S8, true);
    gfx::Surface* large = make(32, 16, gfx::Format::D24S8, true);
    gfx::Surface* kept = make(8, 8, gfx::Format::D24S8, false);
    gfx::Surface* other = make(8, 8, gfx::Format::D24X8, true);
    ASSERT_TRUE(small && large && kept && other);
    EXPECT_NE(name(small), 0u);
    EXPECT_EQ(name(large), name(small));
    EXPECT_NE(name(kept), name(small)) << "a surface that keeps its depth";
    EXPECT_NE(name(other), name(small)) << "another format";
    EXPECT_NE(name(other), name(kept));

    // Cleared to 1 the draw passes, to 0 it is hidden: at the far corner of
    // each target, so the depth covers it whole.
    auto depthTested = [&](gfx::Surface* target, gfx::Surface* depth, float z, uint32_t w, uint32_t h) {
        dev_->SetRenderTarget(0, target);
        dev_->SetDepthStencilSurface(depth);
        dev_->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, 0xFF000000, z, 0);
        dev_->SetRenderState(gfx::RenderState::ZEnable, 1);
        DrawRect(0, 0, float(w), float(h), 0xFFFFFFFF);
        dev_->SetRenderState(gfx::RenderState::ZEnable, 0);
        dev_->SetRenderTarget(0, backBuffer_);
        dev_->SetDepthStencilSurface(backDepth_);
        return Read(target)[size_t(w) * h - 1];
    };
    gfx::Surface* wide = Target(32, 16);
    gfx::Surface* square = Target(8, 8);
    struct Case {
        const char* name;
        gfx::Surface *target, *depth;
        uint32_t w, h;
    } cases[] = {{"the large one", wide, large, 32, 16},
                 {"the small one in the large storage", square, small, 8, 8},
                 {"the kept one", square, kept, 8, 8},
                 {"the other format", square, other, 8, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(depthTested(c.target, c.depth, 1.0f, c.w, c.h), 0xFFFFFFu) << c.name;
        EXPECT_EQ(depthTested(c.target, c.depth, 0.0f, c.w, c.h), 0u) << c.name;
    }
    // The small one alone again: the storage shrinks under the same name,
    // and the framebuffers that hold it still test.
    large->Release();
    EXPECT_NE(name(small), 0u);
    EXPECT_EQ(depthTested(square, small, 1.0f, 8, 8), 0xFFFFFFu);
    EXPECT_EQ(depthTested(square, small, 0.0f, 8, 8), 0u);
    for (gfx::Surface* s : {small, kept, other})
        s->Release();
}

TEST_F(GfxTargetReuseTest, MoreTargetsThanFramebuffersKeptEachKeepTheirOwnPicture) {
    constexpr int kTargets = gfx::gl::GlTargetFramebuffers::kPairs + 9;
    std::vector<gfx::Surface*> targets;
    for (int i = 0; i < kTargets; ++i)
        targets.push_back(Target(4, 4));
    auto colour = [](int i) { return 0xFF000000u | uint32_t(i * 0x050607 + 0x010101); };
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kTargets; ++i) {
            dev_->SetRenderTarget(0, targets[size_t(i)]);
            dev_->Clear(0, nullptr, gfx::clear::Target, pass ? colour(i) : 0xFF000000u, 1.0f, 0);
            // Half of each is drawn over, to a colour of the next.
            if (pass) DrawRect(0, 0, 4, 2, colour(i + 1));
        }
    }
    dev_->SetRenderTarget(0, backBuffer_);
    EXPECT_LE(Framebuffers().Kept(), gfx::gl::GlTargetFramebuffers::kPairs);
    for (int i = 0; i < kTargets; ++i) {
        const std::vector<uint32_t> px = Read(targets[size_t(i)]);
        EXPECT_EQ(px[1], colour(i + 1) & 0xFFFFFF) << "target " << i << ", top half";
        EXPECT_EQ(px[14], colour(i) & 0xFFFFFF) << "target " << i << ", bottom half";
    }
}

TEST_F(GfxTargetReuseTest, DrawsFromUserMemoryLandWhereTheirOwnVerticesSay) {
    gfx::Surface* target = Target(32, 32);
    dev_->SetRenderTarget(0, target);
    dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF000000, 1.0f, 0);
    // A, B, then A's vertices again and again (the last kept), then B's.
    DrawRect(0, 0, 8, 8, 0xFFFF0000);
    DrawRect(8, 0, 16, 8, 0xFF00FF00);
    DrawRect(0, 8, 8, 16, 0xFF0000FF);
    DrawRect(0, 8, 8, 16, 0xFF0000FF);
    DrawRect(8, 8, 16, 16, 0xFFFFFF00);
    dev_->SetRenderTarget(0, backBuffer_);
    const std::vector<uint32_t> px = Read(target);
    EXPECT_EQ(px[4 * 32 + 4], 0xFF0000u);
    EXPECT_EQ(px[4 * 32 + 12], 0x00FF00u);
    EXPECT_EQ(px[12 * 32 + 4], 0x0000FFu);
    EXPECT_EQ(px[12 * 32 + 12], 0xFFFF00u);
    EXPECT_EQ(px[20 * 32 + 20], 0u) << "nothing else drawn";
}

// 4096 quads of 80 bytes each pass the stream buffer's 64 KB several times:
// every pixel of the target gets its own quad, coloured by its place.
TEST_F(GfxTargetReuseTest, DrawsPastTheEndOfTheStreamBufferEachLandWhereTheirVerticesSay) {
    constexpr int kSide = 64;
    gfx::Surface* target = Target(kSide, kSide);
    dev_->SetRenderTarget(0, target);
    dev_->SetDepthStencilSurface(nullptr); // the back buffer's is smaller
    dev_->Clear(0, nullptr, gfx::clear::Target, 0xFF000000, 1.0f, 0);
    auto colour = [](int x, int y) {
        return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x80u;
    };
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            DrawRect(float(x), float(y), float(x + 1), float(y + 1), colour(x, y));
    dev_->SetRenderTarget(0, backBuffer_);
    const std::vector<uint32_t> px = Read(target);
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (px[size_t(y * kSide + x)] != (colour(x, y) & 0xFFFFFF) && wrong++ < 8)
                ADD_FAILURE() << x << "," << y << ": " << std::hex << px[size_t(y * kSide + x)] << " not "
                              << (colour(x, y) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0);
}

} // namespace
