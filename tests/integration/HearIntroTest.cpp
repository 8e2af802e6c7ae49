// The real game headless on the intro's world (worlds\intro.w), its sound
// captured on the game's clock: the first scene's clock starts at level
// frame 250, marked in the log by a console line, and its first four
// narration lines "IT01" .. "IT04" are heard 6.0, 7.5, 9.5 and 12.0 s after
// it, each at most a frame off.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/Envelope.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"

namespace hear_intro_test {

namespace {

constexpr double kFrame = 0.05;
constexpr int kRate = 44100;
constexpr int kSceneStart = 250; // the level frame the first scene's clock starts on
constexpr const char* kStart = "IntroHeardFrom 1";
constexpr const char* kEnd = "IntroHeardTo 1";
// After the fourth line's start, long enough for the whole of it.
constexpr double kHeard = 18.0;

struct Line {
    const char* key;
    double at; // seconds on the scene's clock
};
constexpr Line kLines[] = {{"IT01", 6.0}, {"IT02", 7.5}, {"IT03", 9.5}, {"IT04", 12.0}};

class HearIntro : public gamerun::ListeningRun {
  protected:
    HearIntro() : ListeningRun("zt_hear_intro_") {}
};

TEST_F(HearIntro, TheFirstSceneSpeaksItsFirstFourLinesAtTheirTimes) {
    std::ofstream(dir_ / "zt.cfg")
        << "StartMenu 0\r\nscreenwidth 64\r\nscreenheight 48\r\nBackupConsole 0\r\n"
           "SimpleRender 1\r\nrunworld worlds\\intro.w\r\n";
    std::ofstream(dir_ / "play.txt") << "0 world worlds\\intro.w\n"
                                     << kSceneStart << " console " << kStart << "\n"
                                     << kSceneStart + int(kHeard / kFrame) << " console " << kEnd << "\n";
    pid_ = gamerun::StartGame(dir_, CaptureEnv({{"SDL_VIDEODRIVER", "offscreen"},
                                                {"ZT_INPUT_SCRIPT", (dir_ / "play.txt").string()},
                                                {"ZT_FRAME_TIME", "0.05"}}));
    ASSERT_TRUE(CaptureUntilAfter(kEnd, 600)) << Log();
    const std::string log = Log();
    EXPECT_EQ(log.find("Intro: no "), std::string::npos)
        << "the intro world lacks an object or a file: " << log;
    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(Capture());
    ASSERT_EQ(out.rate, kRate);
    const size_t start = MarkFrame(log, std::string(kStart) + "\n");
    ASSERT_NE(start, gamerun::CaptureMarks::kNever) << log;

    const std::vector<double> heard = envelope::Envelope(out, start, kHeard);
    for (const Line& line : kLines) {
        char file[64];
        std::snprintf(file, sizeof file, "voices/Dialogues/%s.wav", line.key);
        const audiotest::WaveOutput voice = audiotest::ReadWaveOutput(dir_ / file);
        ASSERT_GT(voice.rate, 0) << file;
        const envelope::Fit fit = envelope::BestFit(heard, voice, line.at - 1.0, line.at + 1.0);
        EXPECT_GT(fit.r, 0.8) << line.key << " at " << fit.seconds;
        // A frame either way, and a block of the envelope.
        EXPECT_NEAR(fit.seconds, line.at, kFrame + 1.0 / envelope::kBlocksPerSecond) << line.key;
    }
}

} // namespace
} // namespace hear_intro_test
