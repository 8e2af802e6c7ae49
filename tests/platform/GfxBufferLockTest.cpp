// Vertex buffer locks on the real device headless, in the orders the game
// makes them: a buffer filled whole and then partly again, with and without
// Discard (which writes into the mapped GL buffer), draws what was written
// last in each byte, keeps the bytes outside a partial lock, and a read-only
// lock afterwards reads exactly those bytes; a draw from a buffer still
// locked with Discard is refused and changes no pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gfx/Draw.h"
#include "tests/support/HeadlessDevice.h"

namespace {

using gfx::RenderState;
using gfx::Result;

constexpr uint32_t kW = 64, kH = 64;
constexpr uint32_t kFvf = gfx::fvf::XyzRhw | gfx::fvf::Diffuse;
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kClear = 0xFF000000;

struct Vertex {
    float x, y, z, rhw;
    uint32_t color;
};
constexpr uint32_t kQuadVertices = 6;
constexpr uint32_t kQuadBytes = kQuadVertices * sizeof(Vertex);
constexpr uint32_t kBytes = 2 * kQuadBytes;

// The left or right half of the target as two triangles.
void WriteQuad(Vertex* v, bool right, uint32_t color) {
    const float x0 = right ? 32.0f : 0.0f, x1 = x0 + 32.0f;
    const float xs[6] = {x0, x1, x0, x1, x1, x0}, ys[6] = {0, 0, 64, 0, 64, 64};
    for (uint32_t i = 0; i < kQuadVertices; ++i)
        v[i] = {xs[i], ys[i], 0.5f, 1.0f, color};
}

std::vector<Vertex> Quads(uint32_t left, uint32_t right) {
    std::vector<Vertex> v(2 * kQuadVertices);
    WriteQuad(v.data(), false, left);
    WriteQuad(v.data() + kQuadVertices, true, right);
    return v;
}

class GfxBufferLock : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(d_.dev, nullptr);
        dev_ = d_.dev;
        dev_->SetRenderState(RenderState::ZEnable, 0);
        dev_->SetRenderState(RenderState::Lighting, 0);
        dev_->SetRenderState(RenderState::AlphaBlendEnable, 0);
        dev_->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::None));
        dev_->SetFVF(kFvf);
        ASSERT_EQ(dev_->CreateVertexBuffer(kBytes, gfx::usage::WriteOnly, kFvf, gfx::Pool::Managed, &vb_),
                  Result::Ok);
    }
    void TearDown() override {
        if (!dev_) return;
        dev_->SetStreamSource(0, nullptr, 0, 0);
        if (vb_) vb_->Release();
    }
    // Draws both quads over the clear colour; the pixels in the middle of
    // the left and the right half.
    Result Draw(uint32_t* left, uint32_t* right) {
        dev_->Clear(0, nullptr, gfx::clear::Target, kClear, 1.0f, 0);
        dev_->SetStreamSource(0, vb_, 0, sizeof(Vertex));
        dev_->BeginScene();
        const Result r = dev_->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 4);
        dev_->EndScene();
        std::vector<uint32_t> px(kW * kH, 0);
        gfx::Surface* bb = nullptr;
        dev_->GetRenderTarget(0, &bb);
        dev_->ReadPixels(bb, px.data(), kW);
        bb->Release();
        *left = px[32 * kW + 16] | 0xFF000000u;
        *right = px[32 * kW + 48] | 0xFF000000u;
        return r;
    }
    // The bytes a read-only lock of [offset, offset + size) hands out.
    std::vector<uint8_t> ReadBack(uint32_t offset, uint32_t size) {
        void* data = nullptr;
        EXPECT_EQ(vb_->Lock(offset, size, &data, gfx::lock::ReadOnly), Result::Ok);
        if (!data) return {};
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        EXPECT_EQ(vb_->Unlock(), Result::Ok);
        return bytes;
    }

    support::HeadlessDevice d_{"buffer lock test", kW, kH};
    gfx::Device* dev_ = nullptr;
    gfx::VertexBuffer* vb_ = nullptr;
};

// How the second lock rewrites the right quad: its own range written whole,
// or the whole buffer locked and only the right quad's colours written.
enum class Rewrite { RightRange, RightColoursInWholeLock };

struct LockCase {
    const char* name;
    uint32_t first, second;
    Rewrite rewrite;
};
void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

class GfxBufferLockOrders : public GfxBufferLock, public ::testing::WithParamInterface<LockCase> {};

TEST_P(GfxBufferLockOrders, DrawAndReadBackWhatWasWrittenLast) {
    const LockCase& c = GetParam();
    void* data = nullptr;
    ASSERT_EQ(vb_->Lock(0, 0, &data, c.first), Result::Ok);
    ASSERT_NE(data, nullptr);
    const std::vector<Vertex> first = Quads(kRed, kGreen);
    std::memcpy(data, first.data(), kBytes);
    ASSERT_EQ(vb_->Unlock(), Result::Ok);
    uint32_t left = 0, right = 0;
    ASSERT_EQ(Draw(&left, &right), Result::Ok);
    EXPECT_EQ(left, kRed);
    EXPECT_EQ(right, kGreen);

    if (c.rewrite == Rewrite::RightRange) {
        ASSERT_EQ(vb_->Lock(kQuadBytes, kQuadBytes, &data, c.second), Result::Ok);
        ASSERT_NE(data, nullptr);
        WriteQuad(static_cast<Vertex*>(data), true, kBlue);
    } else {
        ASSERT_EQ(vb_->Lock(0, 0, &data, c.second), Result::Ok);
        ASSERT_NE(data, nullptr);
        auto* v = static_cast<Vertex*>(data) + kQuadVertices;
        for (uint32_t i = 0; i < kQuadVertices; ++i)
            v[i].color = kBlue;
    }
    ASSERT_EQ(vb_->Unlock(), Result::Ok);
    ASSERT_EQ(Draw(&left, &right), Result::Ok);
    EXPECT_EQ(left, kRed);
    EXPECT_EQ(right, kBlue);

    // The right half first, then the whole: each read sees the last bytes.
    const std::vector<Vertex> last = Quads(kRed, kBlue);
    const auto* lastBytes = reinterpret_cast<const uint8_t*>(last.data());
    const std::vector<uint8_t> rightHalf = ReadBack(kQuadBytes, kQuadBytes);
    EXPECT_EQ(rightHalf, std::vector<uint8_t>(lastBytes + kQuadBytes, lastBytes + kBytes));
    const std::vector<uint8_t> whole = ReadBack(0, kBytes);
    EXPECT_EQ(whole, std::vector<uint8_t>(lastBytes, lastBytes + kBytes));
}

constexpr uint32_t kDiscard = gfx::lock::Discard, kNoOverwrite = gfx::lock::NoOverwrite;

INSTANTIATE_TEST_SUITE_P(
    Orders, GfxBufferLockOrders,
    ::testing::Values(LockCase{"PlainThenPlainRange", 0, 0, Rewrite::RightRange},
                      LockCase{"DiscardThenDiscardRange", kDiscard, kDiscard, Rewrite::RightRange},
                      LockCase{"DiscardThenPlainRange", kDiscard, 0, Rewrite::RightRange},
                      LockCase{"PlainThenDiscardRange", 0, kDiscard, Rewrite::RightRange},
                      LockCase{"DiscardThenPlainColours", kDiscard, 0, Rewrite::RightColoursInWholeLock},
                      LockCase{"DiscardThenNoOverwriteColours", kDiscard, kNoOverwrite,
                               Rewrite::RightColoursInWholeLock},
                      LockCase{"DiscardNoOverwriteThenPlainColours", kDiscard | kNoOverwrite, 0,
                               Rewrite::RightColoursInWholeLock}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

TEST_F(GfxBufferLock, ADrawFromABufferLockedWithDiscardIsRefusedUntilUnlocked) {
    void* data = nullptr;
    ASSERT_EQ(vb_->Lock(0, 0, &data, gfx::lock::Discard), Result::Ok);
    ASSERT_NE(data, nullptr);
    const std::vector<Vertex> quads = Quads(kRed, kGreen);
    std::memcpy(data, quads.data(), kBytes);
    uint32_t left = 0, right = 0;
    EXPECT_EQ(Draw(&left, &right), Result::InvalidCall);
    EXPECT_EQ(left, kClear);
    EXPECT_EQ(right, kClear);
    ASSERT_EQ(vb_->Unlock(), Result::Ok);
    EXPECT_EQ(Draw(&left, &right), Result::Ok);
    EXPECT_EQ(left, kRed);
    EXPECT_EQ(right, kGreen);
}

} // namespace
