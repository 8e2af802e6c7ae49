// The menu's decoration without a device: its phases and the strips'
// rectangles over time, the disc's turn and the scrolling texts' steps.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/Options.h"
#include "game/ui/MenuOverlay.h"
#include "tests/support/Restore.h"

namespace menu_overlay_test {
namespace {

// A binary fraction: the steps add up without rounding.
constexpr float kStep = 1.0f / 64.0f;

struct Box {
    float left, top, right, bottom;
};

struct PhaseCase {
    const char* name;
    int frames; // updates after the start, at kStep each
    uint32_t phase;
    Box left, right; // in 1024 x 768 units
    Box lower;       // from phase 1
    Box upper;       // from phase 2
    uint32_t upperColour;
};

class OverlayPhases : public ::testing::TestWithParam<std::tuple<PhaseCase, float>> {
  protected:
    support::Restore<float, float> scale_{g_f2DScaleX, g_f2DScaleY};
};

void ExpectBox(const MenuOverlay::Box& got, const Box& want, float scale) {
    EXPECT_NEAR(got.left, want.left * scale, 1e-3f);
    EXPECT_NEAR(got.top, want.top * scale, 1e-3f);
    EXPECT_NEAR(got.right, want.right * scale, 1e-3f);
    EXPECT_NEAR(got.bottom, want.bottom * scale, 1e-3f);
}

TEST_P(OverlayPhases, PlaceTheStripsOverTime) {
    const auto& [c, scale] = GetParam();
    g_f2DScaleX = g_f2DScaleY = scale;
    MenuOverlay o;
    o.Start();
    for (int i = 0; i < c.frames; ++i)
        o.Update(kStep);
    EXPECT_EQ(o.m_dwPhase, c.phase);
    ExpectBox(o.LeftStrip(), c.left, scale);
    ExpectBox(o.RightStrip(), c.right, scale);
    if (c.phase >= 1) ExpectBox(o.LowerStrip(), c.lower, scale);
    if (c.phase >= 2) {
        ExpectBox(o.UpperStrip(), c.upper, scale);
        EXPECT_EQ(o.m_dwUpperColour, c.upperColour);
    }
    EXPECT_EQ(o.IsStill(), c.phase == 3);
}

// The edge strips meet after 1024/960 s (69 steps), the lower strip stops
// 140/320 s later (28 steps), the upper strip is opaque 0.5 s after that
// (32 steps).
constexpr Box kLeftRest = {674 - 832, -32, 674, 800};
constexpr Box kRightRest = {510, -32, 510 + 832, 800};
constexpr Box kLowerRest = {102.4f, 640, 921.6f, 742.4f};
constexpr Box kUpper = {153.6f, 48, 870.4f, 92.8f};
const PhaseCase kPhaseCases[] = {
    {"Start",
     0,
     0,
     {674 - 1024 - 832, -32, 674 - 1024, 800},
     {510 + 1024, -32, 510 + 1024 + 832, 800},
     {},
     {},
     0},
    {"HalfSecondIn", 32, 0, {130 - 832, -32, 130, 800}, {1054, -32, 1054 + 832, 800}, {}, {}, 0},
    {"JustBeforeMeeting", 68, 0, {674 - 4 - 832, -32, 674 - 4, 800}, {514, -32, 514 + 832, 800}, {}, {}, 0},
    {"StripsMet", 69, 1, kLeftRest, kRightRest, {102.4f, 780, 921.6f, 882.4f}, {}, 0},
    {"LowerHalfway", 83, 1, kLeftRest, kRightRest, {102.4f, 710, 921.6f, 812.4f}, {}, 0},
    {"LowerRisen", 97, 2, kLeftRest, kRightRest, kLowerRest, kUpper, 0x00FFFFFF},
    {"UpperHalf", 113, 2, kLeftRest, kRightRest, kLowerRest, kUpper, 0x7FFFFFFF},
    {"JustBeforeRest", 128, 2, kLeftRest, kRightRest, kLowerRest, kUpper, 0xF7FFFFFF},
    {"AtRest", 129, 3, kLeftRest, kRightRest, kLowerRest, kUpper, 0xFFFFFFFF},
    {"StaysAtRest", 400, 3, kLeftRest, kRightRest, kLowerRest, kUpper, 0xFFFFFFFF},
};

INSTANTIATE_TEST_SUITE_P(Menu, OverlayPhases,
                         ::testing::Combine(::testing::ValuesIn(kPhaseCases),
                                            ::testing::Values(1.0f, 0.78125f)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == 1.0f ? "_1024" : "_800");
                         });

class OverlayMotion : public ::testing::Test {
  protected:
    void SetUp() override {
        g_f2DScaleX = g_f2DScaleY = 1.0f;
        o_.Start();
        while (!o_.IsStill())
            o_.Update(kStep);
    }
    // `n` drawings of the decoration (no device: only the motion).
    void Draw(int n) {
        for (int i = 0; i < n; ++i)
            o_.Render();
    }
    support::Restore<float, float> scale_{g_f2DScaleX, g_f2DScaleY};
    MenuOverlay o_;
};

TEST_F(OverlayMotion, DiscTurnsClockwiseOneRadianASecondAndWraps) {
    Draw(64);
    EXPECT_NEAR(o_.m_fDiscAngle, 1.0f, 1e-4f);
    // 6 s: still below 2 pi; 7 s: past it, so 2 pi is taken off.
    Draw(5 * 64);
    EXPECT_NEAR(o_.m_fDiscAngle, 6.0f, 1e-3f);
    Draw(64);
    EXPECT_NEAR(o_.m_fDiscAngle, 7.0f - 2.0f * std::numbers::pi_v<float>, 1e-3f);

    // A quarter turn takes the top left corner to the top right: clockwise
    // with y downwards.
    o_.m_fDiscAngle = std::numbers::pi_v<float> / 2;
    float p[4][2];
    o_.DiscCorners(p);
    const float want[4][2] = {{852, 128}, {852, 192}, {788, 192}, {788, 128}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p[i][0], want[i][0], 1e-3f) << i;
        EXPECT_NEAR(p[i][1], want[i][1], 1e-3f) << i;
    }
}

TEST_F(OverlayMotion, TextsScrollAtTheirOwnPace) {
    // Text 1 steps by 1/128 once its timer passes one second, then restarts.
    Draw(64);
    EXPECT_FLOAT_EQ(o_.m_fText1Offset, 0.0f);
    EXPECT_FLOAT_EQ(o_.m_fText1Timer, 1.0f);
    Draw(1);
    EXPECT_FLOAT_EQ(o_.m_fText1Offset, 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(o_.m_fText1Timer, 0.0f);
    // Text 2 moves 0.01 a second, continuously.
    EXPECT_NEAR(o_.m_fText2Offset, 0.01f * 65.0f / 64.0f, 1e-6f);
    // Both lose 1.0 once past it.
    o_.m_fText1Offset = 1.0f - 1.0f / 256.0f;
    o_.m_fText1Timer = 1.0f;
    o_.m_fText2Offset = 0.9999f;
    Draw(1);
    EXPECT_NEAR(o_.m_fText1Offset, 1.0f / 256.0f, 1e-6f);
    EXPECT_NEAR(o_.m_fText2Offset, 0.9999f + 0.01f / 64.0f - 1.0f, 1e-5f);
}

TEST_F(OverlayMotion, StartPutsEverythingBack) {
    Draw(200);
    o_.Start();
    EXPECT_EQ(o_.m_dwPhase, 0u);
    EXPECT_EQ(o_.m_fDiscAngle, 0.0f);
    EXPECT_EQ(o_.m_fText1Offset, 0.0f);
    EXPECT_EQ(o_.m_fText1Timer, 0.0f);
    EXPECT_EQ(o_.m_fText2Offset, 0.0f);
    EXPECT_FLOAT_EQ(o_.m_fSlide, 1024.0f);
}

} // namespace
} // namespace menu_overlay_test
