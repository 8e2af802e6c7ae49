// The helipad's fight played to the end, under the label "chain": the real
// game headless on worlds\level_10.w from its start at 320 x 240 on fast
// 0.05 s frames, its sound captured on the game's clock, the music held
// off, the player unhurt (God) but aiming and firing himself:
//   - after the general's jump the player looks up at him on the ladder and
//     fires the Glock until two hits shake him off; he falls onto the pad;
//   - the player walks to the pad's south rim and back out of the
//     helicopter's downwash, crouches, aims and taps head shots at him where
//     he stands under the helicopter, pulling the view down against the
//     kick, until he dies (HelipadFight.h: the stages play the same);
//   - his death starts the final cut: black 1.0 s on; 4.0 s on the closing
//     actions, once each, and the outro over the empty pad, the helicopter
//     gone from its sky;
//   - the outro: the cut-scene's voices "C1001" and "C1002" heard on time;
//   - the credits roll their lines over the world darkened by half;
//   - the menu command opens the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/Envelope.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/HelipadFight.h"
#include "tests/integration/LandmarkProbes.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"

namespace chain_finale_test {

namespace {

namespace fs = std::filesystem;

constexpr double kFrame = 0.05;

// ---- The fight's script (level frames) ----------------------------------------------------------
//
// The fight as every run of it plays it (HelipadFight.h), the pictures and
// the menu command added.
constexpr int kQuietFrame = helipadfight::kQuietFrame;

std::string FightScript(const std::vector<int>& shots, int menuKey) {
    stageplay::Script s(0);
    helipadfight::Arm(s);
    helipadfight::Fight(s, stageplay::kNormal);
    for (int f : shots)
        s.At(f).Picture();
    s.At(menuKey).Tap(1);
    return s.Text();
}

using helipadfight::kDenseFrom;
using helipadfight::kDenseTo;
using helipadfight::kMenuKey;
using helipadfight::kSparseTo;
using helipadfight::Pictures;

std::string Script() {
    return FightScript(Pictures(), kMenuKey);
}

fs::path Capture(const fs::path& dir) {
    return dir / "out.wav";
}

const gamerun::SharedRun& FinaleRun() {
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_chain_finale_", "ChainFinale",
        [](const fs::path& dir) {
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 320\nscreenheight 240\nSimpleRender 1\nDrawShadows 0\n"
                   "DrawPostprocess 0\nGod 1\nDebug 1\nrunworld worlds\\level_10.w\n";
            std::ofstream(dir / "script.txt") << Script();
            return gamerun::CaptureEnvironment(dir, Capture(dir),
                                               {{"ZT_FRAME_TIME", "0.05"},
                                                {"ZT_FAST_FRAMES", "1"},
                                                {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}});
        },
        [](const std::string& log) { return log.find("Odpalam menu") != std::string::npos; }, 1500);
    return run;
}

class ChainFinale : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        gamerun::RemoveRunDirectory(FinaleRun().dir, suite && suite->Failed());
    }
    void SetUp() override { ASSERT_TRUE(FinaleRun().reached) << FinaleRun().Log(); }

    // The level frame in whose course the log's first line holding `text`
    // was printed: the capture counts the main loop's frames, which run
    // ahead of the level's by what the script's first console line shows.
    static int FrameOf(const std::string& text) {
        const int at = MainFrameOf(text), quiet = MainFrameOf("Action level_10_quiet");
        return at < 0 || quiet < 0 ? -1 : at - quiet + kQuietFrame;
    }
    static int MainFrameOf(const std::string& text) {
        const std::string log = FinaleRun().Log();
        const size_t at = gamerun::CaptureMarks(Capture(FinaleRun().dir)).FrameOf(log, log.find(text));
        if (at == gamerun::CaptureMarks::kNever) return -1;
        return int(std::lround(double(at) / 44100.0 / kFrame));
    }
    // The picture taken nearest after level frame `frame`.
    static Bmp PictureAt(int frame, int* taken = nullptr) {
        const std::vector<int> at = Pictures();
        const auto it = std::lower_bound(at.begin(), at.end(), frame);
        Bmp b;
        if (it == at.end()) {
            ADD_FAILURE() << "no picture after frame " << frame;
            return b;
        }
        if (taken) *taken = *it;
        EXPECT_TRUE(ReadScreenshot(FinaleRun().dir, int(it - at.begin()), &b)) << "picture of frame " << *it;
        return b;
    }
    static const audiotest::WaveOutput& Sound() {
        static const audiotest::WaveOutput sound = audiotest::ReadWaveOutput(Capture(FinaleRun().dir));
        return sound;
    }
};

using landmarks::Brightness;

// ---- The fight and the final cut ------------------------------------------------------------

TEST_F(ChainFinale, TheGeneralShotOffTheLadderDiesAndTheFinalCutFadesToBlackInOneSecond) {
    const std::string log = FinaleRun().Log();
    // Shot off: his landing sets him standing again before the run to the pad.
    EXPECT_EQ(gamerun::Count(log, "generalspawn - PostacMgr.SetFaza(bot_stoi)"), 2u) << log;
    const int death = FrameOf("generalspawn umiera!");
    ASSERT_GT(death, 0) << log;
    ASSERT_GE(death, kDenseFrom) << "the fight ended before the pictures";
    ASSERT_LT(death + 24, kDenseTo) << "the fight ended after the pictures";
    int taken = 0;
    const Bmp before = PictureAt(death - 2, &taken);
    EXPECT_GT(Brightness(before), 40.0) << "frame " << taken;
    const Bmp half = PictureAt(death + 10, &taken);
    EXPECT_GT(Brightness(half), 4.0) << "frame " << taken << ": half way, not yet black";
    const Bmp black = PictureAt(death + 21, &taken);
    // The subtitle's letters stand on it.
    EXPECT_LT(Brightness(black), 2.0) << "frame " << taken;
}

TEST_F(ChainFinale, TheCutRemovesTheGeneralSendsTheHelicopterOffAndFiresTheClosingActionsOnce) {
    const std::string log = FinaleRun().Log();
    for (const char* once :
         {"generalspawn umiera!", "level_10 tp_hero", "level_10 finale done", "level_10 credits"})
        EXPECT_EQ(gamerun::Count(log, once), 1u) << once << "\n" << log;
    EXPECT_TRUE(gamerun::Before(log, "generalspawn umiera!", "level_10 tp_hero"));
    EXPECT_TRUE(gamerun::Before(log, "level_10 tp_hero", "level_10 finale done"));
    EXPECT_TRUE(gamerun::Before(log, "level_10 finale done", "level_10 credits"));
    // The closing actions 4.0 s into the cut.
    EXPECT_NEAR(FrameOf("level_10 tp_hero") - FrameOf("generalspawn umiera!"), 80, 2);
    // The outro's camera rises over the empty pad: the sky above the
    // parapet holds nothing of the helicopter's olive paint (the hero
    // walking onto the pad stands below it).
    const int outro = FrameOf("level_10 finale done");
    for (int after : {60, 120}) {
        int taken = 0;
        const Bmp shot = PictureAt(outro + after, &taken);
        // The HUD's corner label has a few of that hue.
        EXPECT_LT(landmarks::OliveInTheSky(shot), 5) << "frame " << taken;
        EXPECT_GT(Brightness(shot), 40.0) << "frame " << taken;
    }
}

// ---- The outro ------------------------------------------------------------------------------

TEST_F(ChainFinale, TheOutrosTwoVoicesAreHeardOnTime) {
    const std::string log = FinaleRun().Log();
    const size_t start =
        gamerun::CaptureMarks(Capture(FinaleRun().dir)).FrameOf(log, log.find("level_10 finale done"));
    ASSERT_NE(start, gamerun::CaptureMarks::kNever) << log;
    const std::vector<double> heard = envelope::Envelope(Sound(), start, 9.0);
    struct Voice {
        const char* wave;
        double due;
    };
    for (const Voice& v :
         {Voice{"voices/Dialogues/C1001.wav", 0.5}, Voice{"voices/Dialogues/C1002.wav", 4.5}}) {
        const audiotest::WaveOutput wave = audiotest::ReadWaveOutput(FinaleRun().dir / v.wave);
        ASSERT_GT(wave.rate, 0) << v.wave;
        const envelope::Fit fit = envelope::BestFit(heard, wave, v.due - 0.3, v.due + 0.5);
        EXPECT_GE(fit.seconds, v.due - kFrame) << v.wave << " r " << fit.r;
        EXPECT_LE(fit.seconds, v.due + 3 * kFrame) << v.wave << " r " << fit.r;
        EXPECT_GT(fit.r, 0.7) << v.wave << " at " << fit.seconds;
    }
}

// ---- The credits and the menu ---------------------------------------------------------------

TEST_F(ChainFinale, TheRollsLinesStandOverTheWorldDarkenedByHalfAndTheMenuCommandOpensTheMenu) {
    const std::string log = FinaleRun().Log();
    const int credits = FrameOf("level_10 credits");
    ASSERT_GT(credits, 0) << log;
    ASSERT_LT(credits + 200, kSparseTo) << "the credits came after the pictures";
    // Ten seconds on, the roll's first lines stand in the screen's lower
    // half, in the middle column; the screen's sides show the world through
    // the half-dark quad, not black.
    int taken = 0;
    const Bmp roll = PictureAt(credits + 200, &taken);
    ASSERT_FALSE(roll.px.empty());
    EXPECT_GT(landmarks::RollPixels(roll), 30) << "frame " << taken;
    const double side = landmarks::BesideTheRoll(roll);
    EXPECT_GT(side, 20.0) << "frame " << taken << ": the world shows beside the roll";
    EXPECT_LT(side, 140.0) << "frame " << taken << ": darkened";
    EXPECT_TRUE(gamerun::Before(log, "level_10 credits", "Odpalam menu"));
    EXPECT_EQ(gamerun::Count(log, "Odpalam menu"), 1u) << log;
}

} // namespace

} // namespace chain_finale_test
