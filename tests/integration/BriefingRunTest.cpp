// The real game headless on the harbour level (worlds\level_02.w), its sound
// captured on the game's clock, with the loading screen's wait kept
// (ZT_LOADING_WAIT) as a player has it:
//   - the loading loop plays from the start and under the briefing;
//   - the briefing speaks its eight lines "L2T01" .. "L2T08" in order, each
//     once the one before has ended;
//   - the level stands at its frame 200 until a key, pressed and released
//     by main-loop ("@") lines long after the last line, ends the screen:
//     the loop stops, and the lamp that "level_start" lights is lit then,
//     never before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/Envelope.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"

namespace briefing_run_test {

namespace {

constexpr double kFrame = 0.05;
constexpr int kRate = 44100;
constexpr int kLines = 8;
// The loading loop's triad (tools/gen_music.sh): none of the level's own
// action loop's tones.
constexpr double kLoop[] = {98.0, 147.0, 196.0};
constexpr const char* kLamp = "level_02 lamp lit";

std::string VoiceFile(int line) {
    char name[64];
    std::snprintf(name, sizeof name, "voices/Dialogues/L2T%02d.wav", line + 1);
    return name;
}

class BriefingRun : public gamerun::ListeningRun {
  protected:
    BriefingRun() : ListeningRun("zt_briefing_") {}
};

// Whether the loop's three tones stand out over the 0.2 s from `frame`.
bool LoopAt(const audiotest::WaveOutput& out, size_t frame) {
    for (const double hz : kLoop) {
        const double level = audiotest::BlockLevel(out, frame, kRate / 5, hz, kRate);
        const double beside = std::max(audiotest::BlockLevel(out, frame, kRate / 5, hz - 20, kRate),
                                       audiotest::BlockLevel(out, frame, kRate / 5, hz + 20, kRate));
        if (level < -70.0 || level < beside + 10.0) return false;
    }
    return true;
}

TEST_F(BriefingRun, TheBriefingSpeaksItsLinesInTurnAndTheLevelStartsOnARelease) {
    // The lines' length decides when the key comes: a second after the last
    // could have ended, the load and the briefing's choice counted in.
    std::vector<audiotest::WaveOutput> voices;
    double spoken = 0;
    for (int i = 0; i < kLines; ++i) {
        voices.push_back(audiotest::ReadWaveOutput(dir_ / VoiceFile(i)));
        ASSERT_GT(voices.back().rate, 0) << VoiceFile(i);
        spoken += envelope::Seconds(voices.back());
    }
    const int press = int((spoken + 4.0) / kFrame) + 20;
    std::ofstream(dir_ / "zt.cfg")
        << "StartMenu 0\r\nscreenwidth 320\r\nscreenheight 240\r\nBackupConsole 0\r\n"
           "SimpleRender 1\r\nrunworld worlds\\level_02.w\r\n";
    std::ofstream(dir_ / "play.txt") << "@" << press << " key 57 down\n@" << press + 1 << " key 57 up\n";
    pid_ = gamerun::StartGame(dir_, CaptureEnv({{"SDL_VIDEODRIVER", "offscreen"},
                                                {"ZT_INPUT_SCRIPT", (dir_ / "play.txt").string()},
                                                {"ZT_FRAME_TIME", "0.05"},
                                                {"ZT_LOADING_WAIT", "1"}}));
    ASSERT_TRUE(CaptureUntilAfter(kLamp, 300)) << Log();
    const std::string log = Log();
    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(Capture());
    ASSERT_EQ(out.rate, kRate);
    const size_t lamp = MarkFrame(log, kLamp);
    ASSERT_NE(lamp, gamerun::CaptureMarks::kNever) << log;
    EXPECT_EQ(gamerun::Count(log, kLamp), 1u) << log;

    // Each line where its envelope fits best, searched from the end of the one before.
    const std::vector<double> heard = envelope::Envelope(out, 0, double(lamp) / kRate);
    double from = 0, lastEnd = 0;
    for (int i = 0; i < kLines; ++i) {
        const double length = envelope::Seconds(voices[i]);
        const envelope::Fit fit = envelope::BestFit(heard, voices[i], from, from + (i == 0 ? 20.0 : 8.0));
        EXPECT_GT(fit.r, 0.8) << VoiceFile(i) << " at " << fit.seconds;
        EXPECT_GE(fit.seconds, from - 0.011) << VoiceFile(i) << ": before the line before ended";
        if (i > 0) {
            EXPECT_LE(fit.seconds, from + 3 * kFrame) << VoiceFile(i) << ": late after the one before";
        }
        from = fit.seconds + length;
        lastEnd = from;
    }
    // The loop from the first mixed step (the load itself passes between
    // steps), under the whole briefing.
    EXPECT_TRUE(LoopAt(out, 0)) << "the loading loop from the start";
    EXPECT_TRUE(LoopAt(out, size_t(lastEnd * kRate))) << "the loop as the briefing ends";

    // The key came a second and more after the last line: the lamp waited
    // for it, and the loop ended with the screen, in the lamp's frame.
    const double lit = double(lamp) / kRate;
    EXPECT_GT(lit, lastEnd + 0.5) << "lit before the key";
    EXPECT_TRUE(LoopAt(out, size_t((lit - 0.3) * kRate))) << "the screen waited";
    EXPECT_FALSE(LoopAt(out, lamp + size_t(0.1 * kRate))) << "the loop stopped with the screen";
}

} // namespace
} // namespace briefing_run_test
