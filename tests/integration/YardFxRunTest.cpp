// The yard's effects drawn by the real frame driver on the program's own
// device. Each picture is drawn twice in the same state, with the effects'
// drawing on and off, so the second is the background the first was blended
// over; the colour expected where a sprite projects is computed from that
// background, the middle texel of the sprite's texture file and the
// instance's colour of the moment, by the factors of its blend.
//
// ZT_YARD_PICTURE=DIR saves the views as DIR/yard_*.bmp, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/VideoConfig.h"
#include "render/FxMgr.h"
#include "render/PostProcess.h"
#include "tests/integration/Blends.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/support/FxInstances.h"
#include "tests/support/Restore.h"
#include "tests/support/Rgb.h"

namespace yard_fx_run_test {

namespace {

using blends::Alpha;
using blends::Blend;
using blends::Blended;
using blends::Farthest;
using support::Channels;
using support::Rgb;

class YardFxRun : public DeviceWorldRun {
  protected:
    // The effects' objects start their effects from this level frame.
    static constexpr int32_t kEffectsFrame = 200;
    // The camera stays where the tests put it.
    void SetUp() override {
        OptionMV16 = postProcess_;
        OptionMV21 = OptionMV08 = false;
        DrawPostprocess = true;
        DeviceWorldRun::SetUp();
        UpdateBezier = false;
        // The chain runs only with the full pipeline.
        SimpleRender = !postProcess_;
    }
    // Opens the yard shown from near its start, with its effects started.
    static void StartYard() {
        const math::Vec3 eye{0, 100, -500}, at{0, 100, 100};
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\yard.w"));
        loadingscreen::ReleaseAKey();
        for (int i = 0; i < 400 && !g_Engine.m_bWorldShown; ++i)
            RunAt(eye, at, 1);
        ASSERT_TRUE(g_Engine.m_bWorldShown);
        g_MainGame.m_iLevelFrame = kEffectsFrame;
        RunAt(eye, at, 3);
    }
    static FxInstance* Live(const char* name) { return support::FirstLiveFx(name); }
    // The middle texel of a texture of the data directory.
    uint32_t MiddleTexel(const char* file) const { return blends::MiddleTexel(dir_, file); }
    static Pair DrawnWithAndWithout() { return DeviceWorldRun::DrawnWithAndWithout(DrawFX); }
    static void Save(const char* name) { SavePicture("ZT_YARD_PICTURE", std::string("yard_") + name); }
    // The camera's right and up axes, as camera-facing sprites take them.
    static math::Vec3 Right() { return g_Camera.Orientation().right; }
    static math::Vec3 Up() { return g_Camera.Orientation().up; }

    bool postProcess_ = false;
    support::Restore<bool, bool, bool, bool, bool, int32_t> saved_{
        DrawFX, OptionMV16, OptionMV21, OptionMV08, DrawPostprocess, g_MainGame.m_iLevelFrame};
};

// ---- The three blends ----------------------------------------------------------------------

struct BlendCase {
    const char* name; // the effect and its marker
    Blend blend;
};
std::ostream& operator<<(std::ostream& o, const BlendCase& c) {
    return o << c.name;
}

class YardBlendRun : public YardFxRun, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(YardBlendRun, TheSpriteBlendsOverTheBackgroundByItsFactors) {
    const BlendCase& c = GetParam();
    StartYard();
    const FxInstance* fx = Live(c.name);
    ASSERT_NE(fx, nullptr);
    const math::Vec3 at = fx->vRenderPosition, eye = at + math::Vec3{40, 10, -300};
    const FxDescription* d = g_FxMgr.FindDescription(c.name);
    ASSERT_NE(d, nullptr);
    const uint32_t texel = MiddleTexel(d->szFilenames[0]);

    RunAt(eye, at, 2);
    const Pair p = DrawnWithAndWithout();
    const Rgb background = At(p.without, fx->vRenderPosition);
    const Rgb expected = Blended(c.blend, background, texel, fx->dwColor);
    EXPECT_LE(Farthest(At(p.with, fx->vRenderPosition), expected), 4)
        << At(p.with, fx->vRenderPosition) << " over " << background << ", expected " << expected;
    // Not a picture the effect leaves as it was.
    switch (c.blend) {
    case Blend::Multiply:
        EXPECT_LT(expected.Sum(), background.Sum() - 40);
        break;
    case Blend::Additive:
        EXPECT_GT(expected.Sum(), background.Sum() + 40);
        break;
    case Blend::Alpha:
        EXPECT_GT(Farthest(expected, background), 30);
        break;
    }
    // Beyond the quad (half its side from the middle, on the side away from
    // the sparks) the picture is as it was.
    const math::Vec3 beside = fx->vRenderPosition - Right() * (fx->vSize.x * 0.5f + 20.0f);
    EXPECT_EQ(Farthest(At(p.with, beside), At(p.without, beside)), 0);
    Save(c.name);
}

INSTANTIATE_TEST_SUITE_P(Yard, YardBlendRun,
                         ::testing::Values(BlendCase{"yard_soot", Blend::Multiply},
                                           BlendCase{"yard_smoke", Blend::Alpha},
                                           BlendCase{"yard_glow", Blend::Additive}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Sparks ----------------------------------------------------------------------------------

TEST_F(YardFxRun, TheFountainsSparksBrightenThePictureAboveIt) {
    StartYard();
    const ObjectRecord* fountain = Find("yard_fountain");
    ASSERT_NE(fountain, nullptr);
    const math::Vec3 at = fountain->vPosition + math::Vec3{0, 60, 0}, eye = at + math::Vec3{0, 0, -400};
    RunAt(eye, at, 10);
    EXPECT_GT(g_FxMgr.SparkCount(), 0u);
    // Where they fly: 120 units to each side, 160 up (the glow to the left
    // stays out of it).
    uint32_t x0, y0, x1, y1;
    ASSERT_TRUE(Project(fountain->vPosition + math::Vec3{-120, 160, 0}, &x0, &y0));
    ASSERT_TRUE(Project(fountain->vPosition + math::Vec3{120, 0, 0}, &x1, &y1));
    // How many sparks fly in one frame follows the random sequence, which
    // any object made at the world's open moves on: the most of four
    // following frames counts.
    int brighter = 0, darker = 0;
    for (int frame = 0; frame < 4 && brighter <= 20; ++frame) {
        if (frame > 0) RunAt(eye, at, 1);
        const Pair p = DrawnWithAndWithout();
        brighter = 0;
        for (uint32_t y = y0; y <= y1; ++y) {
            for (uint32_t x = x0; x <= x1; ++x) {
                const int with = Channels(p.with[y * kW + x]).Sum(),
                          without = Channels(p.without[y * kW + x]).Sum();
                brighter += with > without + 20;
                darker += with < without;
            }
        }
    }
    EXPECT_GT(brighter, 20) << "sparks are drawn";
    EXPECT_EQ(darker, 0) << "they only add light";
    Save("sparks");
}

// ---- The lamp's glow and its wall ------------------------------------------------------------

// The lamp's glow, a light sprite, stands 16 units in front of its wall. Seen
// from the south at an angle its camera-facing quad dips into the wall and is
// drawn whole there (no depth test). Seen from the north the wall stands
// between them: the glow still shows through the wall until its next
// occlusion test, spaced by its distance at the last one (distance / 6048 s),
// and is gone from that frame on.
TEST_F(YardFxRun, TheLampGlowIsDrawnWholeWhileSeenAndGoesAtItsNextTestBehindItsWall) {
    StartYard();
    const FxInstance* glow = Live("yard_lamp_glow");
    ASSERT_NE(glow, nullptr);
    const ObjectRecord* wall = Find("yard_lamp_wall");
    ASSERT_NE(wall, nullptr);
    const float wallFront = wall->vPosition.z - 8.0f; // the wall is 16 thick
    const math::Vec3 lamp = glow->vRenderPosition;
    ASSERT_LT(lamp.z, wallFront);
    const uint32_t texel = MiddleTexel(g_FxMgr.FindDescription("yard_lamp_glow")->szFilenames[0]);

    const math::Vec3 south = lamp + math::Vec3{-300, -100, -300};
    RunAt(south, lamp, 3);
    ASSERT_TRUE(glow->bVisible) << "seen from the south";
    // Until a test has just been made: its timer starts again, longer.
    float before = 0.0f;
    for (int i = 0; i < 30; ++i) {
        before = g_FxMgr.Cold(*glow).fVisibilityTimer;
        RunAt(south, lamp, 1);
        if (g_FxMgr.Cold(*glow).fVisibilityTimer > before) break;
    }
    const float spacing = math::Vec3Distance(lamp, south) / 6048.0f;
    ASSERT_NEAR(g_FxMgr.Cold(*glow).fVisibilityTimer, spacing, 1e-4f);
    ASSERT_TRUE(glow->bVisible);

    // A point of the quad's flat middle that lies inside the wall: a light
    // sprite this far keeps its size on the screen (its half side grows as
    // the square root of the distance).
    const float half = glow->vSize.x * 0.05f * std::sqrt(glow->fCameraDistance);
    const math::Vec3 inWall = lamp - Right() * (0.3f * half);
    ASSERT_GT(inWall.z, wallFront);
    Pair p = DrawnWithAndWithout();
    Save("lamp_seen");
    for (const math::Vec3& point : {lamp, inWall}) {
        const Rgb expected = Blended(Blend::Additive, At(p.without, point), texel, glow->dwColor);
        EXPECT_LE(Farthest(At(p.with, point), expected), 4) << At(p.with, point) << ", expected " << expected;
        EXPECT_GT(expected.Sum(), At(p.without, point).Sum() + 40);
    }

    // Behind the wall.
    const math::Vec3 north = lamp + math::Vec3{0, -80, 400};
    const float frame = 1.0f / 30.0f;
    const int throughWall = int(std::ceil(spacing / frame)) - 1;
    ASSERT_GT(throughWall, 0);
    for (int i = 1; i <= throughWall + 3; ++i) {
        SCOPED_TRACE(i);
        RunAt(north, lamp, 1);
        EXPECT_EQ(glow->bVisible, i <= throughWall);
        p = DrawnWithAndWithout();
        if (i == 1) Save("lamp_through_wall");
        const Rgb without = At(p.without, lamp), with = At(p.with, lamp);
        if (i <= throughWall)
            EXPECT_LE(Farthest(with, Blended(Blend::Additive, without, texel, glow->dwColor)), 4)
                << with << " over the wall's " << without;
        else
            EXPECT_EQ(Farthest(with, without), 0) << "gone";
    }
    Save("lamp_hidden");
}

// ---- Distortion ---------------------------------------------------------------------------------

// The haze shares the smoke's texture and so its batch, and is batched first.
// Its distortion quad is drawn only by the post-processing chain; without it
// the record still starts empty every frame, so the haze never fills the batch
// for the smoke after it.
TEST_F(YardFxRun, AThousandFramesWithoutPostProcessingLeaveTheSmokeAfterTheHazeDrawn) {
    StartYard();
    ASSERT_FALSE(g_PostProcess.IsActive());
    const FxInstance* haze = Live("yard_haze");
    const FxInstance* smoke = Live("yard_smoke");
    ASSERT_NE(haze, nullptr);
    ASSERT_NE(smoke, nullptr);
    ASSERT_NE(haze->pDistortion, nullptr);
    ASSERT_EQ(haze->dwTextureId, smoke->dwTextureId);
    ASSERT_LT(haze->dwIndex, smoke->dwIndex);
    const uint32_t texel = MiddleTexel(g_FxMgr.FindDescription("yard_smoke")->szFilenames[0]);

    const math::Vec3 at = smoke->vRenderPosition, eye = at + math::Vec3{40, 10, -300};
    RunAt(eye, at, 1000);
    const Pair p = DrawnWithAndWithout();
    const Rgb background = At(p.without, at);
    const Rgb expected = Blended(Blend::Alpha, background, texel, smoke->dwColor);
    EXPECT_LE(Farthest(At(p.with, at), expected), 4) << At(p.with, at) << ", expected " << expected;
    EXPECT_GT(Farthest(expected, background), 30);
}

class YardDistortionRun : public YardFxRun {
  protected:
    YardDistortionRun() { postProcess_ = true; }
};

// With the chain on, the distortion target holds the haze's normal texels,
// blended by the haze's opacity over the flat normal, where its quad
// projects, and the flat normal everywhere else.
TEST_F(YardDistortionRun, TheDistortionTargetHoldsTheHazesNormalsWhereItProjects) {
    StartYard();
    ASSERT_TRUE(g_PostProcess.IsActive());
    const FxInstance* haze = Live("yard_haze");
    ASSERT_NE(haze, nullptr);
    ASSERT_NE(haze->pDistortion, nullptr);
    const uint32_t normal = MiddleTexel(haze->pDistortion->szName);
    const math::Vec3 at = haze->vRenderPosition, eye = at + math::Vec3{40, 10, -300};
    RunAt(eye, at, 3);
    Save("haze");

    const std::vector<uint32_t> target = ReadSurface(g_PostProcess.TargetSurface(EPostProcess::Distortion));
    ASSERT_EQ(target.size(), size_t(kW) * kH);
    constexpr uint32_t kFlat = 0xFF8080FF;
    const Rgb expected =
        Blended(Blend::Alpha, Channels(kFlat), normal, 0xFFFFFF | uint32_t(Alpha(haze->dwColor)) << 24);
    EXPECT_GT(Farthest(expected, Channels(kFlat)), 20);
    EXPECT_LE(Farthest(At(target, at), expected), 3) << At(target, at) << ", expected " << expected;

    // The quad's box on the screen, a pixel wider each way.
    const float h = haze->vSize.x * 0.5f;
    uint32_t x0 = kW, y0 = kH, x1 = 0, y1 = 0;
    for (const math::Vec3& corner : {at + (Up() - Right()) * h, at + (Up() + Right()) * h,
                                     at - (Up() - Right()) * h, at - (Up() + Right()) * h}) {
        uint32_t x, y;
        ASSERT_TRUE(Project(corner, &x, &y));
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    int elsewhere = 0, flat = 0;
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            if (x + 1 >= x0 && x <= x1 + 1 && y + 1 >= y0 && y <= y1 + 1) continue;
            ++elsewhere;
            flat += target[y * kW + x] == kFlat;
        }
    }
    EXPECT_EQ(flat, elsewhere);
    EXPECT_GT(elsewhere, int(kW * kH) / 2);
}

} // namespace

} // namespace yard_fx_run_test
