// The landing's stage (LandingRoad.h) played twice by the same script at
// 320 x 240 with the whole pipeline (shadows, post-processing): headless on
// the offscreen driver, and in a window (ZT_WINDOWED=1) on a virtual X
// display of its own (Xvfb). Both reach the same landmarks in the same
// order, and the pictures taken along the way (on the walks, at the
// contact, in the passage, in the gate scene, at the gap) agree within a
// small tolerance. Under the chain's label: two plays of some 1350 frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/integration/BmpFile.h"
#include "tests/integration/LandingRoad.h"
#include "tests/integration/StagePlay.h"
#include "tests/integration/Xvfb.h"

namespace chain_windowed_test {

namespace {

// Level frames of the pictures: west to the contact, at his talk, south
// to the passage, in it, the run to the switch, the gate scene, the walk
// through the gap.
constexpr int kPictures[] = {250, 600, 800, 900, 1050, 1180, 1290};
constexpr int kCount = int(sizeof kPictures / sizeof kPictures[0]);
constexpr const char* kFullPipeline =
    "screenwidth 320\nscreenheight 240\nSimpleRender 0\nDrawShadows 1\nDrawPostprocess 1\n";

stageplay::StageRun Play(const std::string& suite, const gamerun::Environment& more) {
    stageplay::Script s = landingroad::Play();
    for (int frame : kPictures)
        s.At(frame).Picture();
    return stageplay::PlayStage(suite, "worlds\\level_01.w", landingroad::Text(s), landingroad::kEnd, 1800,
                                stageplay::kDifficulty, kFullPipeline, nullptr, more);
}

struct Plays {
    bool display = false; // Xvfb started
    stageplay::StageRun headless, windowed;
};

const Plays& Both() {
    static const Plays plays = [] {
        Plays p;
        p.headless = Play("ChainWindowedHeadless", {});
        xvfb::Server x;
        p.display = x.Start("640x480x24");
        if (p.display)
            p.windowed = Play("ChainWindowedX11",
                              {{"DISPLAY", x.Display()}, {"SDL_VIDEODRIVER", "x11"}, {"ZT_WINDOWED", "1"}});
        return p;
    }();
    return plays;
}

// The share of a picture's pixels darker than 8 in every channel.
double BlackShare(const Bmp& b) {
    size_t n = 0;
    for (uint32_t p : b.px)
        n += (p >> 16 & 0xFF) < 8 && (p >> 8 & 0xFF) < 8 && (p & 0xFF) < 8;
    return b.px.empty() ? 1.0 : double(n) / double(b.px.size());
}

class ChainWindowed : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        const bool failed = suite && suite->Failed();
        gamerun::RemoveRunDirectory(Both().headless.run.dir, failed);
        if (Both().display) gamerun::RemoveRunDirectory(Both().windowed.run.dir, failed);
    }
    void SetUp() override {
        if (!xvfb::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is needed (deps.sh installs it)";
        ASSERT_TRUE(Both().headless.run.reached) << Both().headless.Log();
        ASSERT_TRUE(Both().display) << "Xvfb did not start";
        ASSERT_TRUE(Both().windowed.run.reached) << Both().windowed.Log();
    }
};
GAMERUN_SHARED_SUITE(ChainWindowed);

TEST_F(ChainWindowed, TheWindowedPlayReachesTheLandmarksOfTheHeadlessOne) {
    for (const stageplay::StageRun* run : {&Both().headless, &Both().windowed})
        EXPECT_TRUE(stageplay::InOrder(run->Log(), landingroad::kLandmarks)) << run->Log();
    // On the same frames: the contact speaks and the gate opens when the
    // play brings them, not when the drawing lets them.
    for (const char* mark : {"level_01 contact speaks", "level_01 gate opens", "level_01_exit_checkpoint"}) {
        const int headless = Both().headless.FrameOf(mark), windowed = Both().windowed.FrameOf(mark);
        EXPECT_GE(headless, 0) << mark;
        EXPECT_NEAR(windowed, headless, 1) << mark;
    }
}

TEST_F(ChainWindowed, ThePicturesAlongTheWayAgree) {
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(testing::Message() << "picture at level frame " << kPictures[i]);
        Bmp headless, windowed;
        ASSERT_TRUE(ReadScreenshot(Both().headless.run.dir, i, &headless));
        ASSERT_TRUE(ReadScreenshot(Both().windowed.run.dir, i, &windowed));
        ASSERT_EQ(headless.width, 320);
        ASSERT_EQ(headless.height, 240);
        ASSERT_EQ(windowed.width, headless.width);
        ASSERT_EQ(windowed.height, headless.height);
        // The world shows (the gate scene's letterbox takes a third).
        EXPECT_LT(BlackShare(headless), 0.4);
        EXPECT_LT(Differing(headless, windowed, 16), 0.005);
    }
}

} // namespace

} // namespace chain_windowed_test
