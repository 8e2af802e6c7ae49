// The rain of worlds\yard_rain.w in this process on the real frame driver:
// past level frame 201 its picture is the yard's picture from the same view
// (worlds\yard.w, the same world without the "Rain" object) with the rain
// added on, never darker anywhere and brighter where the streaks fall, and
// it moves from one frame to the next.
//
// ZT_RAIN_PICTURE=DIR saves the views as DIR/rain_*.bmp, to be looked at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/Opady.h"
#include "tests/integration/DeviceWorldRun.h"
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
    EXPECT_EQ(g_Opady.m_dwSecondQuads, COpady::MAX_MARKED);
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

} // namespace

} // namespace rain_run_test
