// The path graph's debug lines on the headless device: one line list a
// path, its links once each and a tick over each node, at most 6400
// vertices a path, lighting off while it draws and given back after, the
// buffers counted under "PathVB" and released, and nothing at all when the
// device refuses a buffer or DrawPaths is off.
#include <gtest/gtest.h>

#include "actors/paths/PathMgr.h"
#include "app/Debug.h"
#include "app/Options.h"
#include "tests/render/PassFixture.h"
#include "tests/support/Restore.h"

namespace {

using math::Vec3;

class PathDrawTest : public PassTest {
  protected:
    void SetUp() override {
        PassTest::SetUp();
        ASSERT_NE(d_.dev, nullptr);
        DrawThroughCountingDevice();
        DrawPaths = true;
        g_bTrackAllocations = true;
        g_Debug.ClearAllocations();
    }
    void TearDown() override {
        mgr_.FreePaths();
        g_Renderer.StopPassRecording();
        g_Debug.ClearAllocations();
        PassTest::TearDown();
    }
    // A w x h field of linked nodes, spacing 96, on the floor at y.
    strPath* Field(int w, int h, float y) {
        strPath* path = mgr_.NewPath();
        std::vector<strPlace*> at(size_t(w * h));
        for (int z = 0; z < h; ++z)
            for (int x = 0; x < w; ++x) {
                strPlace* q = mgr_.NewPlace(path);
                q->vRealPosition = Vec3(float(x) * 96, y, float(z) * 96);
                at[size_t(z * w + x)] = q;
            }
        const int dx[4] = {0, 1, 1, 1}, dz[4] = {1, 1, 0, -1};
        for (int z = 0; z < h; ++z)
            for (int x = 0; x < w; ++x)
                for (int s = 0; s < 4; ++s) {
                    const int nx = x + dx[s], nz = z + dz[s];
                    if (nx < 0 || nz < 0 || nx >= w || nz >= h) continue;
                    strPlace* a = at[size_t(z * w + x)];
                    strPlace* b = at[size_t(nz * w + nx)];
                    a->pNeighbours[s] = b;
                    b->pNeighbours[s + 4] = a;
                }
        return path;
    }
    // The vertex counts of the line lists drawn.
    static std::vector<uint32_t> Draws() {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < g_Renderer.PassRecordCount(); ++i)
            if (std::string(g_Renderer.GetPassRecord(i).szName) == "PathVB")
                out.push_back(g_Renderer.GetPassRecord(i).dwCall);
        return out;
    }
    uint32_t Lighting() const {
        uint32_t v = 0;
        d_.dev->GetRenderState(gfx::RenderState::Lighting, &v);
        return v;
    }

    CPathMgr mgr_;
    support::Restore<bool, bool> options_{DrawPaths, g_bTrackAllocations};
};

TEST_F(PathDrawTest, EachPathIsOneLineListOfItsLinksOnceAndATickOverEachNode) {
    // The newest path first: a 40 x 40 field (1600 ticks and 4 x 1600 -
    // 2 x 40 - 2 x 39 - 1 links would pass 6400), then a corridor of three:
    // two links and three ticks, ten vertices.
    Field(3, 1, 0);
    Field(40, 40, 500);
    g_pD3DInterface->SetRenderState(gfx::RenderState::Lighting, 1);
    // A pass before left stage 0 selecting its texture.
    g_pD3DInterface->SetTextureStageState(0, gfx::TextureStageState::ColorOp,
                                          uint32_t(gfx::TextureOp::SelectArg1));
    g_pD3DInterface->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::texarg::Texture);
    device_->Forget();
    g_Renderer.StartPassRecording();
    mgr_.DrawDebug();
    EXPECT_EQ(Draws(), (std::vector<uint32_t>{6400, 10}));
    ASSERT_EQ(device_->plainDraws.size(), 2u);
    EXPECT_EQ(device_->plainDraws[0].primitives, 3200u);
    EXPECT_EQ(device_->plainDraws[1].primitives, 5u);
    EXPECT_EQ(device_->plainDraws[1].stage0, nullptr);
    // Lighting off for the draws and then back as it was.
    ASSERT_GE(device_->states.size(), 2u);
    EXPECT_EQ(device_->states.front().state, gfx::RenderState::Lighting);
    EXPECT_EQ(device_->states.front().value, 0u);
    EXPECT_EQ(device_->states.back().state, gfx::RenderState::Lighting);
    EXPECT_EQ(device_->states.back().value, 1u);
    EXPECT_EQ(Lighting(), 1u);
    uint32_t arg = 0;
    d_.dev->GetTextureStageState(0, gfx::TextureStageState::ColorArg1, &arg);
    EXPECT_EQ(arg, gfx::texarg::Texture) << "stage 0 given back";
    EXPECT_EQ(g_Debug.GetAllocationCount("PathVB"), 0u) << "each buffer released";
}

TEST_F(PathDrawTest, ARefusedBufferOrDrawPathsOffDrawsNothing) {
    Field(3, 1, 0);
    Field(3, 1, 100);
    g_pD3DInterface->SetRenderState(gfx::RenderState::Lighting, 0);
    device_->Forget();
    g_Renderer.StartPassRecording();
    device_->failVertexBuffers = true;
    mgr_.DrawDebug();
    EXPECT_TRUE(Draws().empty());
    EXPECT_TRUE(device_->plainDraws.empty());
    EXPECT_EQ(Lighting(), 0u);
    EXPECT_EQ(g_Debug.GetAllocationCount("PathVB"), 0u);

    device_->failVertexBuffers = false;
    DrawPaths = false;
    device_->Forget();
    mgr_.DrawDebug();
    EXPECT_TRUE(device_->plainDraws.empty());
    EXPECT_TRUE(device_->states.empty());
}

} // namespace
