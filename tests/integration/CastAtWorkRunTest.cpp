// The real game headless on the arena with a script, its sound captured on
// the game's clock, watching two of the cast (tools/gen_arena.py) at work:
//   - the player goes round the sentry, put at the four places 220 from it
//     in turn, looking at it each time: on each screenshot it faces him, so
//     its right arm (red) shows left of its left arm (green); a sentry that
//     kept one facing would show its back or its side on at least two of
//     them;
//   - standing 300 from the metal strip, the player hears the runner that
//     runs to and fro on it: its steps come at the metal's pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/ArmedBots.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/CharacterColours.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScriptListening.h"
#include "tests/platform/AudioChild.h"

namespace cast_at_work_run_test {

namespace {

constexpr int kRate = 44100;

// At 30 frames a second (movement input counts from the level's 220th
// frame): round the sentry, a quarter turn left at each place (the view
// starts along +z, toward the sentry from the south), a screenshot (F8) a
// second and a quarter after each move. Then to the strip's listening place
// (a second to land and settle) and five seconds of its sound. The armed
// bots, which would shoot him there, are sent away at the start.
const std::string kScript =
    armedbots::OutLines() + std::string("222 console Teleport arena_sentry_south\n"
                                        "260 key 66 down\n"
                                        "261 key 66 up\n"
                                        "262 console Teleport arena_sentry_east\n"
                                        "263 mouse -524 0\n"
                                        "300 key 66 down\n"
                                        "301 key 66 up\n"
                                        "302 console Teleport arena_sentry_north\n"
                                        "303 mouse -524 0\n"
                                        "340 key 66 down\n"
                                        "341 key 66 up\n"
                                        "342 console Teleport arena_sentry_west\n"
                                        "343 mouse -524 0\n"
                                        "380 key 66 down\n"
                                        "381 key 66 up\n"
                                        "382 console Teleport arena_metal_strip_listen\n"
                                        "412 console Listen_runner\n"
                                        "562 console Listen_end\n");
constexpr const char* kSides[] = {"south", "east", "north", "west"};
constexpr const char* kMarks[] = {"Listen_runner", "Listen_end"};

// The steps' pitches (Hz) as tools/gen_sounds.sh makes them.
struct Pitch {
    const char* name;
    double hz;
};
constexpr Pitch kSteps[] = {
    {"concrete", 250}, {"metal", 1400}, {"wood", 450}, {"sand", 160}, {"glass", 2600}};

// The pictures are read for the sentry's arms by their leading channel,
// which the simple pipeline draws as the full one does (on its four
// pictures 577 to 626 red and 510 to 539 green pixels, the red ones' mean
// column 50 left of the green ones', as with the full pipeline), at a third
// less of the run's cost.
const gamerun::ListenedRun& PlayTheCast() {
    static const gamerun::ListenedRun run =
        gamerun::ListenToScript("zt_cast_at_work_", "Debug 3\r\nSimpleRender 1\r\n", kScript.c_str(),
                                {kMarks[0], kMarks[1]}, std::size(kSides), 0);
    return run;
}

class CastAtWorkRun : public ::testing::Test {};
GAMERUN_SHARED_SUITE(CastAtWorkRun);

// The sentry stands in the middle of the view: of the middle fifth of the
// picture's columns, where nothing else of the cast is within ten degrees,
// the mean column of its red arm's pixels and of its green arm's.
struct Arms {
    int red = 0, green = 0;
    double redX = 0, greenX = 0;
};

Arms ArmsOf(const Bmp& shot) {
    Arms a;
    const int from = shot.width * 2 / 5, to = shot.width * 3 / 5;
    for (int y = 0; y < shot.height; ++y)
        for (int x = from; x < to; ++x) {
            const charactercolours::Rgb c = charactercolours::Split(shot.At(x, y));
            if (charactercolours::kRed.is(c)) ++a.red, a.redX += x;
            if (charactercolours::kGreen.is(c)) ++a.green, a.greenX += x;
        }
    if (a.red) a.redX /= a.red;
    if (a.green) a.greenX /= a.green;
    return a;
}

TEST_F(CastAtWorkRun, TheSentryFacesThePlayerAsHeGoesRoundIt) {
    const gamerun::ListenedRun& run = PlayTheCast();
    ASSERT_EQ(run.shots.size(), std::size(kSides)) << run.log;
    EXPECT_NE(run.log.find("SetFaza: arena_cast_sentry pilnuje"), std::string::npos);
    for (size_t i = 0; i < run.shots.size(); ++i) {
        SCOPED_TRACE(kSides[i]);
        const Arms a = ArmsOf(run.shots[i]);
        ASSERT_GE(a.red, 20) << "its right arm in view";
        ASSERT_GE(a.green, 20) << "its left arm in view";
        EXPECT_LT(a.redX + 3, a.greenX) << "red at " << a.redX << ", green at " << a.greenX;
    }
}

// The onsets of sound in the listening window (a 10 ms block louder than 300
// after 50 ms quieter than 100), each told by the loudest step pitch over its
// first 60 ms standing 10 dB above the others ("?" when none does).
std::vector<std::string> StepsHeard(const audiotest::WaveOutput& out, size_t from, size_t to) {
    constexpr int kBlock = kRate / 100, kWindow = kRate * 6 / 100;
    constexpr int kLoud = 300, kQuiet = 100, kQuietBlocks = 5;
    std::vector<std::string> heard;
    int quiet = kQuietBlocks;
    for (size_t b = from / kBlock; (b + 1) * kBlock <= std::min(to, out.samples.size() / 2); ++b) {
        int peak = 0;
        for (size_t i = b * kBlock * 2; i < (b + 1) * kBlock * 2; ++i)
            peak = std::max(peak, std::abs(int(out.samples[i])));
        if (peak > kLoud && quiet >= kQuietBlocks) {
            std::vector<std::pair<double, std::string>> levels;
            for (const Pitch& p : kSteps)
                levels.emplace_back(audiotest::BlockLevel(out, b * kBlock, kWindow, p.hz, kRate), p.name);
            std::sort(levels.rbegin(), levels.rend());
            heard.push_back(levels[0].first > levels[1].first + 10.0 ? levels[0].second : "?");
        }
        quiet = peak < kQuiet ? quiet + 1 : 0;
    }
    return heard;
}

TEST_F(CastAtWorkRun, TheRunnersStepsOnTheStripAreHeardAtTheMetalsPitch) {
    const gamerun::ListenedRun& run = PlayTheCast();
    ASSERT_EQ(run.sound.channels, 2);
    ASSERT_GT(run.marks[1], run.marks[0]) << run.log;
    // The walk says at "Debug 3" each path point it passes; without a walk
    // the runner makes no steps.
    ASSERT_NE(run.log.find("arena_cast_metal_runner mija wezel sciezki"), std::string::npos)
        << "the metal runner never walked its path";
    // It turns at the walk's end, not at each stride.
    EXPECT_LT(gamerun::Count(run.log, "SetFaza: arena_cast_metal_runner biegnie"), 20) << run.log;
    const std::vector<std::string> heard = StepsHeard(run.sound, run.marks[0], run.marks[1]);
    std::ostringstream listing;
    for (const std::string& h : heard)
        listing << h << " ";
    const auto metal = std::count(heard.begin(), heard.end(), "metal");
    // A step at 0.3 s into each stride: the run's 0.6 s cycle (played at
    // 1.25) ends before the second step point, 0.77, comes. About two steps
    // a second.
    EXPECT_GE(metal, 6) << "about two steps a second for five seconds: " << listing.str();
    EXPECT_GE(metal * 10, std::ptrdiff_t(heard.size()) * 8) << listing.str();
}

} // namespace

} // namespace cast_at_work_run_test
