// The automap drawn by the real frame driver over the yard's hut, on the
// program's own device, its target read back. The hut's textures are made
// one flat colour each (floor tiles, wood planks, concrete, metal plates),
// so a texel's expected colour follows from the scene alone: the colour of
// the surface that lies there, scaled by the band of its height against the
// floor levels of the player's feet, at full alpha near the camera and
// transparent black beyond half the map.
//
// ZT_AUTOMAP_PICTURE=DIR saves the maps as DIR/automap_*.bmp, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/Bmp.h"
#include "platform/os/Os.h"
#include "render/AutoMap.h"
#include "render/Mesh.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/FlatDds.h"
#include "tests/support/Restore.h"
#include "tests/support/Rgb.h"
#include "world/WorldHooks.h"

namespace auto_map_run_test {

namespace {

using support::Rgb;

constexpr uint32_t kFloorTiles = 0xFF40A0E0, kWoodPlanks = 0xFFE0A040, kConcrete = 0xFF30E060,
                   kMetalPlates = 0xFFE02090;
constexpr int kMap = int(PAutoMap::TARGET_SIZE);
// The map's span, its bands' shades and where its edge starts to fade (the
// effect's design).
constexpr float kSpan = 3000.0f;
constexpr float kAbove = 1.0f, kStorey = 0.6f, kBeneath = 0.3f;
constexpr float kFadeFrom = 0.75f * kSpan / 2;
// The hut's walls are this thick (tools/gen_yard.py).
constexpr float kWall = 16.0f;

class AutoMapRun : public DeviceWorldRun {
  protected:
    void SetUp() override {
        DeviceWorldRun::SetUp();
        for (const auto& [file, colour] : {std::pair{"floor_tiles.dds", kFloorTiles},
                                           {"wood_planks.dds", kWoodPlanks},
                                           {"concrete.dds", kConcrete},
                                           {"metal_plates.dds", kMetalPlates}})
            support::WriteFlatDds(dir_ / "textures" / file, colour);
        UpdateBezier = false;
        SimpleRender = true;
        hooks_ = worldhooks::Installed();
    }
    void TearDown() override {
        worldhooks::Install(hooks_);
        DeviceWorldRun::TearDown();
    }

    void StartYard() {
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\yard.w"));
        for (int i = 0; i < 400 && !g_Engine.m_bWorldShown; ++i)
            RunAt({0, 100, -500}, {0, 100, 100}, 1);
        ASSERT_TRUE(g_Engine.m_bWorldShown);
        hut_ = Find("yard_hut_floor");
        ASSERT_TRUE(hut_ && hut_->Mesh());
    }

    // Frames with the player standing (flying) with his eye at `eye`,
    // looking along +z, his feet 46 below; then the map read back.
    std::vector<uint32_t> MapFrom(const math::Vec3& eye, const char* picture) {
        for (int i = 0; i < 3; ++i) {
            g_Player.m_fFeetHeight = eye.y - 46.0f;
            Place(eye, eye + math::Vec3{0, 0, 100});
            Frame();
        }
        eye_ = eye;
        feet_ = eye.y - 46.0f;
        std::vector<uint32_t> map = ReadSurface(g_AutoMap.Surface());
        if (const char* dir = std::getenv("ZT_AUTOMAP_PICTURE")) {
            const std::string file = std::string(dir) + "/automap_" + picture + ".bmp";
            if (const os::File f{std::fopen(file.c_str(), "wb")}) {
                gfx::WriteBmp(f.get(), kMap, kMap, map.data(), kMap);
            }
        }
        return map;
    }

    // The texel a world point lies in, on the map drawn from eye_ looking
    // along +z: right is +x, up is +z.
    static void TexelOf(const math::Vec3& eye, const math::Vec3& p, int* x, int* y) {
        *x = int(std::floor(kMap / 2 + (p.x - eye.x) * kMap / kSpan));
        *y = int(std::floor(kMap / 2 - (p.z - eye.z) * kMap / kSpan));
    }
    uint32_t At(const std::vector<uint32_t>& map, const math::Vec3& p) const {
        int x = 0, y = 0;
        TexelOf(eye_, p, &x, &y);
        EXPECT_TRUE(x >= 0 && y >= 0 && x < kMap && y < kMap) << x << " " << y;
        return map[size_t(y) * kMap + x];
    }
    // A surface of that colour and height seen near the camera.
    Rgb Expected(uint32_t colour, float height) const {
        const float poziom0 = float((int(feet_) + 64) / 64 * 64);
        const float band = height >= poziom0 ? kAbove : height >= poziom0 - 320.0f ? kStorey : kBeneath;
        const Rgb c = support::Channels(colour);
        return {int(std::lround(c.r * band)), int(std::lround(c.g * band)), int(std::lround(c.b * band))};
    }
    static void ExpectColour(uint32_t texel, const Rgb& want, const char* what) {
        const Rgb got = support::Channels(texel);
        EXPECT_NEAR(got.r, want.r, 2) << what << ": " << got << " for " << want;
        EXPECT_NEAR(got.g, want.g, 2) << what << ": " << got << " for " << want;
        EXPECT_NEAR(got.b, want.b, 2) << what << ": " << got << " for " << want;
        EXPECT_EQ(texel >> 24, 0xFFu) << what << ": fully covered";
    }
    // The far plane of the last map's projection.
    static float Far() {
        const math::Matrix& p = g_AutoMap.Projection();
        return PAutoMap::NEAR_PLANE + 1.0f / p.m[2][2];
    }

    const math::Vec3& HutMin() const { return hut_->Mesh()->m_vWorldMin; }
    const math::Vec3& HutMax() const { return hut_->Mesh()->m_vWorldMax; }
    // A point on the hut's floor south of its middle, clear of the stairs
    // and 128 units around clear of the walls.
    math::Vec3 GroundEye() const {
        return {(HutMin().x + HutMax().x) / 2, HutMax().y + 46.0f, (HutMin().z + HutMax().z) / 2 - 100.0f};
    }

    ObjectRecord* hut_ = nullptr;
    math::Vec3 eye_;
    float feet_ = 0;
    worldhooks::Hooks hooks_;
};

TEST_F(AutoMapRun, OnTheGroundFloorTheMapShowsItsStoreyAndTheWallsAboveFadingToTheEdge) {
    StartYard();
    const math::Vec3 eye = GroundEye();
    const std::vector<uint32_t> map = MapFrom(eye, "ground_floor");

    ExpectColour(At(map, eye), Expected(kFloorTiles, HutMax().y), "the floor under the camera");
    const ObjectRecord* walls = Find("yard_hut_walls");
    ASSERT_TRUE(walls && walls->Mesh());
    const float wallTop = walls->Mesh()->m_vWorldMax.y;
    ExpectColour(At(map, {HutMin().x + kWall / 2, wallTop, eye.z}), Expected(kConcrete, wallTop),
                 "the west wall");
    ExpectColour(At(map, {HutMax().x - kWall / 2, wallTop, eye.z}), Expected(kConcrete, wallTop),
                 "the east wall");
    for (const auto& [x, y] : {std::pair{0, 0}, {kMap - 1, 0}, {0, kMap - 1}, {kMap - 1, kMap - 1}})
        EXPECT_EQ(map[size_t(y) * kMap + x], 0u) << "corner " << x << " " << y << ": transparent black";

    // The crate stands on this floor, too small for the map: the floor shows
    // through where it stands.
    const ObjectRecord* crate = Find("yard_hut_crate");
    ASSERT_TRUE(crate && crate->Mesh());
    EXPECT_LT(crate->iRange, PAutoMap::MIN_RADIUS);
    ExpectColour(At(map, crate->vPosition), Expected(kFloorTiles, HutMax().y), "where the crate stands");

    // Under the upper floor the eye rose to just under it.
    const ObjectRecord* upper = Find("yard_hut_upper");
    ASSERT_TRUE(upper && upper->Mesh());
    EXPECT_NEAR(Far(), upper->Mesh()->m_vWorldMin.y + 8.0f - (eye.y - 512.0f), 0.5f);
}

TEST_F(AutoMapRun, TheEdgeFadesByTheDistanceFromTheCameraAcrossTheGround) {
    StartYard();
    const math::Vec3 eye = GroundEye();
    const std::vector<uint32_t> map = MapFrom(eye, "edge");
    // Along the row of the camera, out to the west over the yard's concrete
    // ground (beyond the hut, where nothing else stands).
    for (const float across : {900.0f, 1200.0f, 1350.0f, 1450.0f}) {
        SCOPED_TRACE(across);
        int x = 0, y = 0;
        TexelOf(eye, {eye.x - across, 0, eye.z}, &x, &y);
        // The texel's middle, where it was shaded.
        const float dx = (x + 0.5f - kMap / 2) * kSpan / kMap, dz = (kMap / 2 - y - 0.5f) * kSpan / kMap;
        const float distance = std::sqrt(dx * dx + dz * dz);
        const float alpha = std::clamp((kSpan / 2 - distance) / (kSpan / 2 - kFadeFrom), 0.0f, 1.0f);
        const Rgb c = Expected(kConcrete, 0.0f);
        const uint32_t texel = map[size_t(y) * kMap + x];
        const Rgb got = support::Channels(texel);
        EXPECT_NEAR(got.r, c.r * alpha, 2.5) << got;
        EXPECT_NEAR(got.g, c.g * alpha, 2.5) << got;
        EXPECT_NEAR(got.b, c.b * alpha, 2.5) << got;
        EXPECT_NEAR(double(texel >> 24), 255.0 * alpha, 2.5);
    }
}

TEST_F(AutoMapRun, UpstairsTheMapShowsTheUpperFloorAndNotTheOneBeneath) {
    StartYard();
    const ObjectRecord* upper = Find("yard_hut_upper");
    const ObjectRecord* walls = Find("yard_hut_upper_walls");
    ASSERT_TRUE(upper && upper->Mesh() && walls && walls->Mesh());
    math::Vec3 eye = GroundEye();
    eye.y = upper->Mesh()->m_vWorldMax.y + 46.0f;
    const std::vector<uint32_t> map = MapFrom(eye, "upstairs");

    const uint32_t under = At(map, eye);
    ExpectColour(under, Expected(kWoodPlanks, upper->Mesh()->m_vWorldMax.y), "the upper floor");
    for (const float band : {kAbove, kStorey, kBeneath}) {
        const Rgb tiles = support::Channels(kFloorTiles);
        EXPECT_GT(std::abs(support::Channels(under).b - int(tiles.b * band)), 10) << "no floor tiles below";
    }
    const float wallTop = walls->Mesh()->m_vWorldMax.y;
    ExpectColour(At(map, {HutMin().x + kWall / 2, wallTop, eye.z}), Expected(kConcrete, wallTop),
                 "the upper west wall");

    // No roof: the eye rose by the whole probe, and the far plane with it.
    EXPECT_NEAR(Far(), PAutoMap::CEILING_PROBE + PAutoMap::VIEW_DEPTH, 0.5f);
    worldhooks::Hooks h = worldhooks::Installed();
    h.HighAutoMap = [] { return true; };
    worldhooks::Install(h);
    MapFrom(eye, "upstairs_high");
    EXPECT_NEAR(Far(), PAutoMap::HIGH_CEILING_PROBE + PAutoMap::VIEW_DEPTH, 0.5f);
}

TEST_F(AutoMapRun, ADeviceResetMakesTheTargetAgainAndTheNextFrameDrawsIntoIt) {
    StartYard();
    const math::Vec3 eye = GroundEye();
    MapFrom(eye, "before_reset");
    ASSERT_TRUE(g_AutoMap.IsCreated());
    const uint32_t resets = g_pD3DInterface->ResetCount();

    // The device resets only once every default-pool resource is gone, the
    // map's target among them.
    g_pD3DInterface->SimulateDeviceLoss(1);
    EXPECT_FALSE(g_FocusMgr.CheckFocus()); // lost
    EXPECT_FALSE(g_FocusMgr.CheckFocus()); // reset
    ASSERT_TRUE(g_FocusMgr.CheckFocus());
    EXPECT_EQ(g_pD3DInterface->ResetCount(), resets + 1);
    ASSERT_TRUE(g_AutoMap.IsCreated());

    const std::vector<uint32_t> map = MapFrom(eye, "after_reset");
    ExpectColour(At(map, eye), Expected(kFloorTiles, HutMax().y), "the floor under the camera");
}

} // namespace

} // namespace auto_map_run_test
