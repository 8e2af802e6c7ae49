// The real game headless on level_01, its sound captured on the game's clock
// (fixed 0.1 s frames, 64 x 48, the fastest pipeline), listening to the
// story: the level's first task is announced by its chime (a 7300 Hz tone,
// tools/gen_sounds.sh) once; put between the two guards by the fire
// ("fire_view"), the player hears them talk one line after another, so that
// the voice moves between the left and the right channel; after
// "WideScreen 1" nothing is heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/GameProcess.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"

namespace story_run_test {

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = kRate / 4; // the side of the voice, a quarter second at a time
constexpr int kChimeBlock = kRate / 100;
constexpr double kChimeHz = 7300;

// The level starts at level frame 202; its start zone fires a few frames
// later. From 240 nine seconds between the guards, then the wide-screen mode
// for four.
// The action music would play over the voices: it is held off.
const std::string kScript = "100 console Action level_01_quiet\n"
                            "140 console Listen_start\n"
                            "240 console Teleport fire_view\n"
                            "241 console Listen_fire\n"
                            "330 console Listen_wide\n"
                            "330 console WideScreen 1\n"
                            "370 console Listen_end\n";
constexpr const char* kMarks[] = {"Listen_start", "Listen_fire", "Listen_wide", "Listen_end"};
enum Mark { kStart, kFire, kWide, kEnd, kMarkCount };

double Rms(const audiotest::WaveOutput& out, size_t from, int frames, int channel) {
    double sum = 0;
    const size_t end = std::min(out.samples.size() / 2, from + size_t(frames));
    for (size_t f = from; f < end; ++f) {
        const double s = out.samples[f * 2 + size_t(channel)] / 32768.0;
        sum += s * s;
    }
    return end > from ? std::sqrt(sum / double(end - from)) : 0;
}

// Each quarter second of `out` from `from` to `to`: "L" or "R" when that
// channel is loud and at least twice the other, "=" loud on both, "." quiet.
std::string Sides(const audiotest::WaveOutput& out, size_t from, size_t to) {
    std::string sides;
    for (size_t f = from; f + kBlock <= to; f += kBlock) {
        const double l = Rms(out, f, kBlock, 0), r = Rms(out, f, kBlock, 1);
        sides += std::max(l, r) < 0.003 ? '.' : l > 2 * r ? 'L' : r > 2 * l ? 'R' : '=';
    }
    return sides;
}

// The chime's onsets: 10 ms blocks where its pitch rises past -40 dB.
std::vector<size_t> Chimes(const audiotest::WaveOutput& out) {
    std::vector<size_t> onsets;
    bool on = false;
    for (size_t f = 0; f + kChimeBlock <= out.samples.size() / 2; f += kChimeBlock) {
        const bool loud = audiotest::BlockLevel(out, f, kChimeBlock * 4, kChimeHz, kRate) > -40.0;
        if (loud && !on) onsets.push_back(f);
        on = loud;
    }
    return onsets;
}

class StoryRun : public gamerun::ListeningRun {
  protected:
    StoryRun() : ListeningRun("zt_story_run_") {}
};

TEST_F(StoryRun, TheTaskChimesOnceAndTheGuardsTalkLeftAndRightUntilWideScreen) {
    std::ofstream(dir_ / "zt.cfg") << "screenwidth 64\r\nscreenheight 48\r\nBackupConsole 0\r\n"
                                      "SimpleRender 1\r\nDrawShadows 0\r\nDrawPostprocess 0\r\n"
                                      "runworld worlds\\level_01.w\r\n";
    std::ofstream(dir_ / "play.txt") << kScript;
    pid_ = gamerun::StartGame(dir_, CaptureEnv({{"SDL_VIDEODRIVER", "offscreen"},
                                                {"ZT_NO_CHATTER", "0"},
                                                {"ZT_INPUT_SCRIPT", (dir_ / "play.txt").string()},
                                                {"ZT_FRAME_TIME", "0.1"}}));
    ASSERT_TRUE(CaptureUntilAfter(kMarks[kEnd], 300)) << Log();

    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(Capture());
    ASSERT_EQ(out.channels, 2);
    const std::string log = Log();
    size_t marks[kMarkCount];
    for (int m = 0; m < kMarkCount; ++m) {
        marks[m] = MarkFrame(log, std::string(kMarks[m]) + "\n");
        ASSERT_NE(marks[m], gamerun::CaptureMarks::kNever) << kMarks[m];
    }
    const std::string sides = Sides(out, marks[kStart], marks[kEnd] + kRate);
    SCOPED_TRACE("quarter seconds from Listen_start: " + sides);

    // One announcement, after the level's start and before the wide screen.
    const std::vector<size_t> chimes = Chimes(out);
    ASSERT_EQ(chimes.size(), 1u);
    EXPECT_GT(chimes[0], marks[kStart]);
    EXPECT_LT(chimes[0], marks[kWide]);

    // Between the guards up to the wide screen the voice is heard, and moves
    // between the ears as the speakers take turns: several runs of each side.
    const std::string talk = Sides(out, marks[kFire] + kRate / 5, marks[kWide]);
    int turns = 0;
    char side = 0;
    for (char c : talk)
        if ((c == 'L' || c == 'R') && c != side) {
            turns += side != 0;
            side = c;
        }
    EXPECT_GE(turns, 3) << talk;
    EXPECT_LE(std::count(talk.begin(), talk.end(), '.'), std::ptrdiff_t(talk.size() / 4))
        << "lines follow at once";

    // A frame after "WideScreen 1" the voice has stopped, and none starts.
    const std::string after = Sides(out, marks[kWide] + kRate / 5, marks[kEnd] + kRate);
    EXPECT_EQ(after, std::string(after.size(), '.'));
}

} // namespace

} // namespace story_run_test
