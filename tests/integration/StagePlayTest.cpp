// The landing (worlds\level_01.w) played from its start to its exit by a
// player's input (StagePlay.h: headless, 0.05 s frames, the loading
// screen's wait kept) along LandingRoad.h's way. Its landmarks come in
// order, the exit fades into level_02, the contact's voice is heard, and no
// line tells of a missing part. The run draws the world simply (no shadows,
// no post process), as it reads no picture: some 1350 frames, under a
// minute of CPU in the sanitized build. At ">MS3" per submission, at ">MS2"
// and ">MS5" under the chain's label (suites named Chain*): the way never
// meets a shot nor turns the view up or down, so one script serves all
// three.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/integration/LandingRoad.h"
#include "tests/integration/MissingParts.h"
#include "tests/integration/StagePlay.h"

namespace stage_play_test {

namespace {

const stageplay::StageRun& WholeLevel01(int difficulty) {
    static stageplay::StageRuns runs([](int d) {
        return stageplay::PlayStage(std::string("StageLevel01") + stageplay::DifficultyName(d),
                                    "worlds\\level_01.w", landingroad::Text(landingroad::Play()),
                                    landingroad::kEnd, 1500, d);
    });
    return runs.At(difficulty);
}

class StageLevel01 : public stageplay::StageAt<WholeLevel01> {};
GAMERUN_SHARED_SUITE(StageLevel01);

TEST_P(StageLevel01, ThePlayReachesEachLandmarkInTurnAndTheExitLeadsToTheHarbour) {
    const std::string log = Run().Log();
    EXPECT_TRUE(stageplay::InOrder(log, landingroad::kLandmarks)) << log;
    for (const char* once : {"level_01 gate opens", "level_01 after gate", "level_01 contact done"})
        EXPECT_EQ(gamerun::Count(log, once), 1u) << once << "\n" << log;
    // The pier's guard was never fought: the way kept out of his sight.
    EXPECT_EQ(gamerun::Count(log, "The guard is down"), 0u) << log;
}

// The exit's second of fade lies between the last step over the bridge and
// the next world's start: from the exit checkpoint (84 short of the
// reach) to the harbour's world start at least the fade's 20 frames.
TEST_P(StageLevel01, TheExitFadesForASecondBeforeTheHarbourOpens) {
    const int checkpoint = Run().FrameOf("level_01_exit_checkpoint checkpoint");
    const int harbour = Run().FrameOf("level_02 lamp lit");
    ASSERT_GE(checkpoint, 0);
    ASSERT_GE(harbour, 0);
    EXPECT_GE(harbour - checkpoint, 20);
}

TEST_P(StageLevel01, NoLineTellsOfAMissingPart) {
    EXPECT_EQ(gamerun::MissingPartsIn(Run().run.dir), std::vector<std::string>{});
}

// The contact's talk is heard: the shape of each of its voices after the
// first ("L1D02" .. "L1D06", the hero's double's lines and his in turn)
// stands in the capture between his first words and the talk's end, each
// after the one before. The player stands still by then (his last steps
// blur the first line's shape).
TEST_P(StageLevel01, TheContactsTalkIsHeardLineAfterLine) {
    const int speaks = Run().FrameOf("level_01 contact speaks");
    const int done = Run().FrameOf("level_01 contact done");
    ASSERT_GE(speaks, 0);
    ASSERT_GT(done, speaks);
    stageplay::ExpectHeardInTurn(Run().Capture(), landingroad::TalkVoices(Run().run.dir),
                                 speaks * stageplay::kFrame - 2.0, done * stageplay::kFrame);
}

INSTANTIATE_TEST_SUITE_P(Normal, StageLevel01, ::testing::Values(stageplay::kNormal),
                         stageplay::DifficultyParamName);
INSTANTIATE_TEST_SUITE_P(ChainEasy, StageLevel01, ::testing::Values(stageplay::kEasy),
                         stageplay::DifficultyParamName);
INSTANTIATE_TEST_SUITE_P(ChainVeryHard, StageLevel01, ::testing::Values(stageplay::kVeryHard),
                         stageplay::DifficultyParamName);

} // namespace

} // namespace stage_play_test
