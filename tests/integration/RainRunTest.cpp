// The rain of worlds\yard_rain.w in this process on the real frame driver:
// past level frame 201 its picture is the yard's picture from the same view
// (worlds\yard.w, the same world without the "Rain" object) with the rain
// added on, never darker anywhere and brighter where the streaks fall, and
// it moves from one frame to the next. No rain shows under the hut's
// ceiling, and the rain's share of the picture stays steady.
//
// ZT_RAIN_PICTURE=DIR saves the views as DIR/rain_*.bmp, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/Opady.h"
#include "tests/integration/DeviceWorldRun.h"
#include "tests/integration/RainShare.h"
#include "tests/support/Restore.h"
#include "tests/support/Rgb.h"

namespace rain_run_test {

namespace {

using math::Vec3;
using support::Channels;
using support::Rgb;

class RainRun : public DeviceWorldRun {
  protected:
    void SetUp() override {
        DeviceWorldRun::SetUp();
        DrawPostprocess = false;
        // Nothing in the view moves by itself: the yard's effects stand
        // behind the camera.
        HoldStill(true);
    }
    // The world shown and run past the rain's start, then drawn from the
    // view held still; the picture.
    static std::vector<uint32_t> PastLevelStart(const char* world) {
        EXPECT_TRUE(g_Engine.StartWorld(world));
        for (int i = 0; i < 400 && g_MainGame.m_iLevelFrame <= 210; ++i)
            RunAt(kEye, kAt, 1);
        EXPECT_GT(g_MainGame.m_iLevelFrame, 201);
        RunAt(kEye, kAt, 2);
        return ReadBack();
    }

    // The rain's own pixels of the frame now: the frame drawn with the
    // rain and again without it (the batches stay as the last update wrote
    // them).
    static std::vector<bool> RainPixels(int slack = 12) {
        const std::vector<uint32_t> wet = ReadBack();
        g_Opady.m_bReady = 0;
        g_D3DMain.RenderFrame();
        const std::vector<uint32_t> dry = ReadBack();
        g_Opady.m_bReady = 1;
        std::vector<bool> rain(wet.size());
        for (size_t i = 0; i < wet.size(); ++i)
            rain[i] = Channels(wet[i]).Sum() > Channels(dry[i]).Sum() + slack;
        return rain;
    }

    // South of the hut, looking at its south wall, which fills the view
    // above the ground (no sky, whose clouds drift, in view).
    static constexpr Vec3 kEye{1000, 100, -1750};
    static constexpr Vec3 kAt{1000, 160, -1484};
    support::Restore<bool> post_{DrawPostprocess};
};

TEST_F(RainRun, RainIsAddedOntoTheYardAndMovesFromFrameToFrame) {
    const std::vector<uint32_t> dry = PastLevelStart("worlds\\yard.w");
    EXPECT_FALSE(g_Opady.m_bReady) << "no rain without a Rain object";
    SavePicture("ZT_RAIN_PICTURE", "rain_dry");
    RunAt(kEye, kAt, 1);
    EXPECT_EQ(ReadBack(), dry) << "nothing else in view moves";

    const std::vector<uint32_t> wet = PastLevelStart("worlds\\yard_rain.w");
    ASSERT_TRUE(g_Opady.m_bReady);
    EXPECT_GT(g_Opady.m_dwDropQuads, 0u);
    EXPECT_GT(g_Opady.m_dwSecondQuads, COpady::MAX_MARKED / 2) << "all but those beside the camera";
    SavePicture("ZT_RAIN_PICTURE", "rain_wet");
    ASSERT_EQ(dry.size(), wet.size());
    int darker = 0, brighter = 0;
    for (size_t i = 0; i < dry.size(); ++i) {
        const Rgb a = Channels(dry[i]), b = Channels(wet[i]);
        if (b.r < a.r - 2 || b.g < a.g - 2 || b.b < a.b - 2) ++darker;
        if (b.Sum() > a.Sum() + 12) ++brighter;
    }
    EXPECT_EQ(darker, 0) << "added on, never darker";
    EXPECT_GT(brighter, int(dry.size() / 50)) << "the streaks show";

    // The next frame's drops have fallen on.
    RunAt(kEye, kAt, 1);
    const std::vector<uint32_t> next = ReadBack();
    int moved = 0;
    for (size_t i = 0; i < next.size(); ++i)
        moved += next[i] != wet[i] ? 1 : 0;
    EXPECT_GT(moved, int(next.size() / 100));

    // The world's end takes the rain away.
    g_Engine.StartWorld("*");
    EXPECT_FALSE(g_Opady.m_bReady);
}

// Inside the hut's ground storey, under its ceiling (the stairwell behind
// and to the left, out of sight): its east wall holds no rain while the
// rain falls on the storey above for a second and a half.
TEST_F(RainRun, NoRainFallsBelowTheHutsCeiling) {
    PastLevelStart("worlds\\yard_rain.w");
    ASSERT_TRUE(g_Opady.m_bReady);
    const Vec3 eye{800, 150, -1200}, at{1468, 150, -1200};
    // The east wall's inner face south of the stairwell, floor to ceiling.
    uint32_t xa, ya, xb, yb;
    RunAt(eye, at, 1);
    ASSERT_TRUE(Project({1467, 300, -1450}, &xa, &ya));
    ASSERT_TRUE(Project({1467, 10, -950}, &xb, &yb));
    const uint32_t x0 = std::min(xa, xb), x1 = std::max(xa, xb), y0 = std::min(ya, yb), y1 = std::max(ya, yb);
    ASSERT_GT(x1 - x0, kW / 4);
    ASSERT_GT(y1 - y0, kH / 4);
    int rainy = 0;
    for (int frame = 0; frame < 45; ++frame) {
        RunAt(eye, at, 1);
        if (frame == 0) SavePicture("ZT_RAIN_PICTURE", "rain_hut");
        const std::vector<bool> rain = RainPixels();
        for (uint32_t y = y0; y <= y1; ++y)
            for (uint32_t x = x0; x <= x1; ++x)
                rainy += rain[y * kW + x] ? 1 : 0;
    }
    EXPECT_EQ(rainy, 0) << "rain pixels under the ceiling over 45 frames";
    EXPECT_GT(g_Opady.m_dwSecondQuads, 0u) << "the sheets are drawn above";
}

// Out in the open, looking west across the yard: the rain covers about the
// same part of the picture in every frame, without pulses (the drops
// placed all at once fell and came back as one: from next to nothing to
// half the view). The few drops and sheets nearest the camera still make
// it vary: within a third and two and a half times its mean.
TEST_F(RainRun, TheRainsShareOfThePictureStaysSteady) {
    // Faint streaks far off count too: without them the few near ones
    // decide the share.
    constexpr int kFaint = 3;
    PastLevelStart("worlds\\yard_rain.w");
    ASSERT_TRUE(g_Opady.m_bReady);
    const Vec3 eye{0, 60, -1000}, at{-1000, 120, -1000};
    // Every drop has come down and been placed again around the camera.
    RunAt(eye, at, 45);
    std::vector<double> shares;
    for (int frame = 0; frame < 150; ++frame) {
        RunAt(eye, at, 1);
        if (frame == 0) SavePicture("ZT_RAIN_PICTURE", "rain_open");
        const std::vector<bool> rain = RainPixels(kFaint);
        shares.push_back(double(std::count(rain.begin(), rain.end(), true)) / double(rain.size()));
    }
    EXPECT_TRUE(rainshare::StaysWithin(shares, 0.005, 1.0 / 3.0, 2.5));
}

} // namespace

} // namespace rain_run_test
