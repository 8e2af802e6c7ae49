// The real game headless on the harbour level (worlds\level_02.w), its sound
// captured on the game's clock, with the loading screen's wait kept
// (ZT_LOADING_WAIT) as a player has it:
//   - the loading loop ("music\action-Loop.ogg") plays from the start and
//     under the briefing;
//   - the briefing speaks its eight lines "L2T01" .. "L2T08" in order, each
//     once the one before has ended;
//   - the level stands at its frame 200 until a key, pressed and released
//     by main-loop ("@") lines in the middle of the last line, ends the
//     screen: the loop and the voice stop in that frame, and the lamp that
//     "level_start" lights is lit in the frame after the release, never
//     before.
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
// What the console's "VersionFor" prints.
constexpr const char* kReleaseMark = "Final release.";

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

// The loudness of the capture's frames [from, to), both channels.
double Rms(const audiotest::WaveOutput& out, size_t from, size_t to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from * out.channels; i < to * out.channels && i < out.samples.size(); ++i, ++n)
        sum += double(out.samples[i]) * out.samples[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// The first `seconds` of a wave.
audiotest::WaveOutput Head(audiotest::WaveOutput w, double seconds) {
    w.samples.resize(std::min(w.samples.size(), size_t(seconds * w.rate) * size_t(w.channels)));
    return w;
}

// Under speech the loop's tones stand out less from their neighbours: it
// plays on while each tone is within 6 dB of its level at the start.
bool LoopGoesOn(const audiotest::WaveOutput& out, size_t frame) {
    for (const double hz : kLoop)
        if (audiotest::BlockLevel(out, frame, kRate / 5, hz, kRate) <
            audiotest::BlockLevel(out, 0, kRate / 5, hz, kRate) - 6.0)
            return false;
    return true;
}

TEST_F(BriefingRun, TheBriefingSpeaksItsLinesInTurnAndAReleaseStartsTheLevelAFrameLater) {
    // The lines' length decides when the key comes: the release three
    // quarters of a second into the last line, the briefing starting some
    // tenths of a second into the capture, each line a frame or two after
    // the one before.
    std::vector<audiotest::WaveOutput> voices;
    double beforeLast = 0;
    for (int i = 0; i < kLines; ++i) {
        voices.push_back(audiotest::ReadWaveOutput(dir_ / VoiceFile(i)));
        ASSERT_GT(voices.back().rate, 0) << VoiceFile(i);
        if (i < kLines - 1) beforeLast += envelope::Seconds(voices.back());
    }
    const int release = int((beforeLast + 0.3 + 0.75) / kFrame);
    std::ofstream(dir_ / "zt.cfg")
        << "StartMenu 0\r\nscreenwidth 64\r\nscreenheight 48\r\nBackupConsole 0\r\n"
           "SimpleRender 1\r\nrunworld worlds\\level_02.w\r\n";
    // The console line marks where the release's frame begins in the sound:
    // it runs as the frame before ends, the key comes up as the frame begins.
    std::ofstream(dir_ / "play.txt") << "@" << release - 2 << " key 57 down\n@" << release << " key 57 up\n@"
                                     << release << " console VersionFor\n";
    pid_ = gamerun::StartGame(dir_, CaptureEnv({{"SDL_VIDEODRIVER", "offscreen"},
                                                {"ZT_INPUT_SCRIPT", (dir_ / "play.txt").string()},
                                                {"ZT_FRAME_TIME", "0.05"},
                                                {"ZT_LOADING_WAIT", "1"}}));
    ASSERT_TRUE(CaptureUntilAfter(kLamp, 300)) << Log();
    const std::string log = Log();
    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(Capture());
    ASSERT_EQ(out.rate, kRate);
    const size_t lamp = MarkFrame(log, kLamp), released = MarkFrame(log, kReleaseMark);
    ASSERT_NE(lamp, gamerun::CaptureMarks::kNever) << log;
    ASSERT_NE(released, gamerun::CaptureMarks::kNever) << log;
    EXPECT_EQ(gamerun::Count(log, kLamp), 1u) << log;
    const size_t frame = size_t(kFrame * kRate);

    // Lit in the frame after the release's: its line stands where that
    // frame's sound is mixed, after the release's frame.
    EXPECT_EQ(lamp, released + 2 * frame) << "the lamp " << (double(lamp) - double(released)) / double(frame)
                                          << " frames after the release's mark";

    // Each line where its envelope fits best, searched from the end of the
    // one before; of the last, what was spoken before the release.
    const std::vector<double> heard = envelope::Envelope(out, 0, double(lamp) / kRate + 1.0);
    const double releasedAt = double(released + frame) / kRate;
    double from = 0, lastStart = 0, lineSevenEnd = 0;
    for (int i = 0; i < kLines; ++i) {
        const bool last = i == kLines - 1;
        const double length = envelope::Seconds(voices[i]);
        const double spoken = last ? releasedAt - from - 0.1 : length;
        ASSERT_GT(spoken, 0.3) << VoiceFile(i) << ": the key came too early to hear the line";
        const envelope::Fit fit = envelope::BestFit(heard, last ? Head(voices[i], spoken) : voices[i], from,
                                                    from + (i == 0 ? 20.0 : 8.0));
        EXPECT_GT(fit.r, 0.8) << VoiceFile(i) << " at " << fit.seconds;
        EXPECT_GE(fit.seconds, from - 0.011) << VoiceFile(i) << ": before the line before ended";
        if (i > 0) {
            EXPECT_LE(fit.seconds, from + 3 * kFrame) << VoiceFile(i) << ": late after the one before";
        }
        if (last) lastStart = fit.seconds;
        from = fit.seconds + length;
        if (i == kLines - 2) lineSevenEnd = from;
    }
    ASSERT_GT(releasedAt, lastStart + 0.3) << "the key came before the last line";
    ASSERT_LT(releasedAt, lastStart + envelope::Seconds(voices[kLines - 1]) - 0.3)
        << "the key came after the last line";

    // The loop from the first mixed step (the load itself passes between
    // steps), under the briefing, and until the key.
    EXPECT_TRUE(LoopAt(out, 0)) << "the loading loop from the start";
    EXPECT_TRUE(LoopGoesOn(out, size_t(lineSevenEnd * kRate))) << "the loop under the last line";
    EXPECT_TRUE(LoopGoesOn(out, released - size_t(0.2 * kRate))) << "the screen waited for the key";
    EXPECT_FALSE(LoopGoesOn(out, lamp + size_t(0.1 * kRate))) << "the loop stopped with the screen";

    // The frame the screen ended in is silent: the loop and the voice
    // stopped together, before the level's own sounds begin with its start;
    // nor is the rest of the last line heard after.
    EXPECT_LT(Rms(out, released + frame, lamp), 20.0) << "the loop or the voice went on after the release";
    const audiotest::WaveOutput& lastLine = voices[kLines - 1];
    const std::vector<double> whole = envelope::Envelope(lastLine, 0, 60.0);
    const size_t cut = size_t((releasedAt - lastStart) * envelope::kBlocksPerSecond);
    ASSERT_LT(cut + 20, whole.size());
    const std::vector<double> rest(whole.begin() + std::ptrdiff_t(cut), whole.end());
    EXPECT_LT(envelope::Correlation(rest, heard, size_t(releasedAt * envelope::kBlocksPerSecond)), 0.5)
        << "the rest of the last line after the release";
}

} // namespace
} // namespace briefing_run_test
