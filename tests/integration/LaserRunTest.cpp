// The laser beams in the demo world on the real frame driver: opened with
// the world (textures and buffers), a red beam across the view adds red
// along its projection and nothing else, and once removed the picture is as
// it was.
#include <gtest/gtest.h>

#include "actors/weapons/LaserMgr.h"
#include "app/D3DMain.h"
#include "tests/integration/DeviceWorldRun.h"

namespace laser_run_test {

namespace {

using math::Vec3;
using support::Rgb;

class LaserRun : public DeviceWorldRun {
  protected:
    void SetUp() override {
        DeviceWorldRun::SetUp();
        HoldStill(true);
        ASSERT_TRUE(StartShown(2));
        LeaveOutTheCharacters();
    }
    void TearDown() override {
        g_LaserMgr.ClearBeams();
        DeviceWorldRun::TearDown();
    }
};

// A red beam 20 units ahead of the eye, across the hall: 0.8 units tall,
// some 6 pixels of the picture.
TEST_F(LaserRun, ARedBeamAddsRedAlongItsProjectionAndGoesWhenRemoved) {
    ASSERT_TRUE(g_LaserMgr.m_pBeamVB) << "made at world open";
    ASSERT_TRUE(g_LaserMgr.m_pSpeckVB);
    ASSERT_NE(g_LaserMgr.m_dwBeamTexture, 0u) << LaserMgr::BEAM_TEXTURE;
    ASSERT_NE(g_LaserMgr.m_dwSpeckTexture, 0u) << LaserMgr::SPECK_TEXTURE;
    const Vec3 eye{0, 120, -100}, at{0, 120, 600};
    const uint32_t slot = g_LaserMgr.AddBeam({-30, 120, -80}, {30, 120, -80}, 0xFF0000, 0);
    ASSERT_EQ(slot, 0u);
    RunAt(eye, at, 3);
    EXPECT_EQ(g_LaserMgr.m_dwNumBeams, 1u);
    EXPECT_EQ(g_LaserMgr.m_dwNumSpecks, 9u);
    g_D3DMain.RenderFrame();
    const std::vector<uint32_t> with = ReadBack();
    g_LaserMgr.RemoveBeam(slot);
    g_LaserMgr.Update();
    g_D3DMain.RenderFrame();
    const std::vector<uint32_t> without = ReadBack();

    for (float x : {-8.0f, -4.0f, 0.0f, 4.0f, 8.0f}) {
        SCOPED_TRACE(x);
        const Vec3 on{x, 120.05f, -80};
        const Rgb a = At(with, on), b = At(without, on);
        EXPECT_GE(a.r, std::min(255, b.r + 60)) << "red added";
        EXPECT_NEAR(a.g, b.g, 2) << "and nothing else";
        EXPECT_NEAR(a.b, b.b, 2);
        // Well above and below the beam and its specks nothing changed.
        for (float dy : {-3.0f, 3.0f}) {
            const Vec3 off{x, 120.0f + dy, -80};
            EXPECT_EQ(At(with, off).Sum(), At(without, off).Sum()) << dy;
        }
    }
    RunAt(eye, at, 2);
    EXPECT_EQ(g_LaserMgr.m_dwNumBeams, 0u);
    EXPECT_EQ(g_LaserMgr.m_dwNumSpecks, 0u);
}

} // namespace

} // namespace laser_run_test
