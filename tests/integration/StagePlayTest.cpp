// The landing (worlds\level_01.w) played from its start to its exit by a
// player's input (StagePlay.h: headless, 0.05 s frames, the loading
// screen's wait kept), the way the README tells it: walk west to the
// contact and hear him out, crawl into the low passage in the south-west
// and back, go round north of the start (out of the pier guard's sight) to
// the place south of the gate's switch and shoot it, wait out the gate
// scene, walk round the alarm's trip line to the gap, through it and over
// the bridge to the exit marker. Its landmarks come in that order, the exit
// fades into level_02, the contact's voice is heard, and no line tells of a
// missing part. The run draws the world simply (no shadows, no post
// process), as it reads no picture: some 1350 frames, under a minute of CPU
// in the sanitized build. At ">MS3" per submission, at ">MS2" and ">MS5"
// under the chain's label (suites named Chain*): the way never meets a shot
// nor turns the view up or down, so one script serves all three.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/integration/Envelope.h"
#include "tests/integration/MissingParts.h"
#include "tests/integration/StagePlay.h"
#include "tests/platform/AudioChild.h"

namespace stage_play_test {

namespace {

using stageplay::Script;
namespace key = stageplay::key;

// Level frames at 0.05 s: the player moves from 222 on, 9 units a frame
// walking, 21 running, 4 crouched; he starts at (0, -400) looking north
// and keeps that look throughout, moving by strafing. The exit zone behind
// the start reaches 320 round (0, -850); the pier's guard at (-150, 800)
// sees 600 far: the way keeps clear of both.
constexpr int kMoves = 222;
constexpr int kAfterTalk = 680;   // the contact's talk is over by about 620
constexpr int kAfterScene = 1260; // the gate scene (some 150 frames) is over by then

Script ContactLeg() {
    Script s(kMoves);
    // The level's music held off (a marker of the level's own, run by name),
    // so that the capture holds the voices over the world's sounds alone.
    s.At(205).Mark("Action level_01_quiet").At(kMoves);
    s.Mark("Stage_contact").Hold(key::A, 22).Hold(key::W, 28); // to (-198, -148), 160 from him
    return s;
}

// From the contact's talk on: west at his height, south clear of the exit
// zone to below the passage's mouth, west before it, then north into it
// (the mouth's trip line crouches the player) to its end wall and back out.
void PassageLeg(Script& s) {
    s.At(kAfterTalk).Mark("Stage_passage");
    s.Hold(key::A, 51).Hold(key::S, 55).Hold(key::A, 16);    // (-660, -148), (-660, -640), (-800, -640)
    s.Hold(key::W, 80).Hold(key::S, 75).Wait(2).Tap(key::C); // to the end wall, out, standing up
}

// East of the passage, north at a run to z 95, east at a run to x 356 and
// up to 300 south of the switch; a shot into it, and two more.
void SwitchLeg(Script& s) {
    s.Mark("Stage_switch").Wait(5).Hold(key::D, 11);
    s.Hold2(key::W, key::Shift, 34).Hold2(key::D, key::Shift, 50).Hold(key::W, 21);
    s.Wait(4).Fire(3, 5);
}

// After the scene: north past the trip line (z 392 .. 408, x 380 .. 620),
// east to the gap's middle and north through it and over the bridge; W is
// still down when the exit starts its fade, and comes up in level_02.
void ExitLeg(Script& s) {
    s.At(kAfterScene).Mark("Stage_exit").Hold(key::W, 19).Hold(key::D, 16).Down(key::W);
}

std::string Level01Script() {
    Script s = ContactLeg();
    PassageLeg(s);
    SwitchLeg(s);
    ExitLeg(s);
    return s.Text() + "0 world worlds\\level_02.w\n0 key 17 up\n199 key 57 down\n200 key 57 up\n210 console "
                      "Stage_harbour\n";
}

// The landmarks of the whole play, in order.
const std::vector<std::string> kLandmarks = {"level_01 lamp lit",
                                             "Stage_contact",
                                             "level_01 contact speaks",
                                             "level_01 contact done",
                                             "Stage_passage",
                                             "level_01 crouch",
                                             "Stage_switch",
                                             "level_01_gate_checkpoint checkpoint",
                                             "level_01 gate opens",
                                             "level_01 after gate",
                                             "Stage_exit",
                                             "level_01_exit_checkpoint checkpoint",
                                             "level_02 lamp lit"};

const stageplay::StageRun& WholeLevel01(int difficulty) {
    static stageplay::StageRuns runs([](int d) {
        return stageplay::PlayStage(std::string("StageLevel01") + stageplay::DifficultyName(d),
                                    "worlds\\level_01.w", Level01Script(), "Stage_harbour", 1500, d);
    });
    return runs.At(difficulty);
}

class StageLevel01 : public stageplay::StageAt<WholeLevel01> {};
GAMERUN_SHARED_SUITE(StageLevel01);

TEST_P(StageLevel01, ThePlayReachesEachLandmarkInTurnAndTheExitLeadsToTheHarbour) {
    const std::string log = Run().Log();
    EXPECT_TRUE(stageplay::InOrder(log, kLandmarks)) << log;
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
    const audiotest::WaveOutput sound = audiotest::ReadWaveOutput(Run().Capture());
    ASSERT_GT(sound.rate, 0);
    const int speaks = Run().FrameOf("level_01 contact speaks");
    const int done = Run().FrameOf("level_01 contact done");
    ASSERT_GE(speaks, 0);
    ASSERT_GT(done, speaks);
    const double from = speaks * stageplay::kFrame - 2.0, to = done * stageplay::kFrame;
    const std::vector<double> heard = envelope::Envelope(sound, size_t(from * sound.rate), to - from);
    double after = 0;
    for (int line = 2; line <= 6; ++line) {
        char name[64];
        std::snprintf(name, sizeof name, "voices/Dialogues/L1D%02d.wav", line);
        const audiotest::WaveOutput voice = audiotest::ReadWaveOutput(Run().run.dir / name);
        ASSERT_GT(voice.rate, 0) << name;
        const envelope::Fit fit =
            envelope::BestFit(heard, voice, after, to - from - envelope::Seconds(voice));
        EXPECT_GT(fit.r, 0.7) << name << " at " << fit.seconds + from << " s";
        after = fit.seconds + envelope::Seconds(voice) * 0.9;
    }
}

INSTANTIATE_TEST_SUITE_P(Normal, StageLevel01, ::testing::Values(stageplay::kNormal),
                         stageplay::DifficultyParamName);
INSTANTIATE_TEST_SUITE_P(ChainEasy, StageLevel01, ::testing::Values(stageplay::kEasy),
                         stageplay::DifficultyParamName);
INSTANTIATE_TEST_SUITE_P(ChainVeryHard, StageLevel01, ::testing::Values(stageplay::kVeryHard),
                         stageplay::DifficultyParamName);

} // namespace

} // namespace stage_play_test
