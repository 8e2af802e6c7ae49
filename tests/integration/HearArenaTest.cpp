// Runs the real game headless on the arena with a script, its sound captured
// on the game's clock, and listens to the hero's body. Each surface's steps
// keep to a pitch of their own (tools/gen_sounds.sh), so each step in the
// capture is told by its pitch:
//   - walking east across the five floor patches, the steps follow the
//     patches' pitches in the order walked: concrete, metal, wood, sand,
//     glass;
//   - walking back crouched from past the glass, nothing is heard; standing
//     up and walking on, the steps start on the sand, where the crouched walk
//     ended;
//   - at the ladder, its rungs sound as he climbs, and its slide loop as he
//     slides down;
//   - with his health set to 30, the heartbeat loops until regeneration
//     takes it past 40, and is not heard after.
// Under the loading screen before all this its loop plays, and stops with it.
// The script's console lines are printed to the log as they run: the
// capture's marks tell where each stands in the sound.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/story/LoadScreen.h"
#include "tests/integration/ArmedBots.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"

namespace hear_arena_test {

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int kEnvelopeBlock = kRate / 100;
constexpr int kHeartBlock = kRate / 10;

// The sounds' pitches (Hz), as the generator makes them.
struct Pitch {
    const char* name;
    double hz;
};
constexpr Pitch kSteps[] = {
    {"concrete", 250}, {"metal", 1400}, {"wood", 450}, {"sand", 160}, {"glass", 2600}};
// The ladder's rungs: 740..820 Hz for one hand, 840..920 for the other.
constexpr double kRungLow = 740, kRungHigh = 920;
constexpr double kSlideHz = 1600;
constexpr double kHeartHz = 55;
constexpr double kLoadingHz = 98; // the loading loop's root

// The script, at 10 frames a second of game time (movement input counts
// from the level's 220th frame). Each "Listen_" line is a mark in the log.
// East across the patches from the middle of the concrete one (3.4 s at 180
// a second ends past the glass); a half turn and back west crouched, 2.8 s at
// 80 (ending on the sand); up again and a second's walk on. Then to the foot
// of the ladder, a quarter turn toward it, 2.5 s of climbing, a slide down;
// then health 30, which standing still regenerates past 40 in 2.5 s.
// Nothing else may be heard or hurt him: before anything, the armed bots go
// (they would shoot him at the start: the heartbeat), and so do the cast's
// two runners, whose steps would mingle with his (the metal runner's strip
// lies within their reach of the patches, and the walk past the glass comes
// near enough to arena_run_zone to send the other along the patches).
const std::string kQuiet = armedbots::OutLines() +
                           armedbots::OutLine("arena_cast_runner", armedbots::kOutFrame) +
                           armedbots::OutLine("arena_cast_metal_runner", armedbots::kOutFrame);
const std::string kScript = kQuiet + std::string("222 console Teleport arena_patch_concrete\n"
                                                 "224 mouse 524 0\n"
                                                 "228 key W down\n"
                                                 "262 key W up\n"
                                                 "264 console Listen_crouched\n"
                                                 "265 mouse 1048 0\n"
                                                 "266 key C down\n"
                                                 "268 key W down\n"
                                                 "296 key W up\n"
                                                 "298 key C up\n"
                                                 "299 console Listen_standing\n"
                                                 "306 key W down\n"
                                                 "316 key W up\n"
                                                 "318 console Listen_ladder\n"
                                                 "319 console Teleport arena_ladder_foot\n"
                                                 "320 mouse 524 0\n"
                                                 "324 key W down\n"
                                                 "349 key W up\n"
                                                 "350 key S down\n"
                                                 "358 key S up\n"
                                                 "361 console Listen_heart\n"
                                                 "362 console Health 30\n"
                                                 "396 console Listen_healed\n"
                                                 "406 console Listen_end\n");
constexpr const char* kMarks[] = {"Listen_crouched", "Listen_standing", "Listen_ladder",
                                  "Listen_heart",    "Listen_healed",   "Listen_end"};
enum Mark { kCrouched, kStanding, kLadder, kHeart, kHealed, kEnd, kMarkCount };

double LevelAt(const audiotest::WaveOutput& out, size_t start, int frames, double hz) {
    return audiotest::BlockLevel(out, start, frames, hz, kRate);
}

// A sound that starts out of silence: its first frame, and what it is.
struct Onset {
    size_t frame;
    std::string what; // a surface's name, "rung", "slide", "heart", or "?" when no pitch stands out
    double level;     // of its pitch, dB
};

// Onsets: a 10 ms block louder than `loud` after 50 ms quieter than `quiet`.
// Each is told by the loudest of the candidate pitches over its first 60 ms,
// which must stand 10 dB above every other candidate.
std::vector<Onset> Onsets(const audiotest::WaveOutput& out) {
    const size_t frames = out.samples.size() / size_t(out.channels);
    constexpr int kLoud = 300, kQuiet = 100, kQuietBlocks = 5;
    constexpr int kWindow = kRate * 6 / 100;
    std::vector<Onset> onsets;
    int quietBlocks = kQuietBlocks;
    for (size_t b = 0; (b + 1) * kEnvelopeBlock <= frames; ++b) {
        int peak = 0;
        for (size_t i = b * kEnvelopeBlock * out.channels; i < (b + 1) * kEnvelopeBlock * out.channels; ++i)
            peak = std::max(peak, std::abs(int(out.samples[i])));
        if (peak > kLoud && quietBlocks >= kQuietBlocks) {
            std::vector<std::pair<double, std::string>> levels;
            for (const Pitch& p : kSteps)
                levels.emplace_back(LevelAt(out, b * kEnvelopeBlock, kWindow, p.hz), p.name);
            double rung = -200;
            for (double hz = kRungLow; hz <= kRungHigh; hz += 20)
                rung = std::max(rung, LevelAt(out, b * kEnvelopeBlock, kWindow, hz));
            levels.emplace_back(rung, "rung");
            levels.emplace_back(LevelAt(out, b * kEnvelopeBlock, kWindow, kSlideHz), "slide");
            levels.emplace_back(LevelAt(out, b * kEnvelopeBlock, kWindow, kHeartHz), "heart");
            std::sort(levels.rbegin(), levels.rend());
            const bool clear = levels[0].first > levels[1].first + 10.0;
            onsets.push_back({b * kEnvelopeBlock, clear ? levels[0].second : "?", levels[0].first});
        }
        quietBlocks = peak < kQuiet ? quietBlocks + 1 : 0;
    }
    return onsets;
}

// The onsets from frame `from` up to `to`, told apart, repeats of one kind in
// a row counted once.
std::vector<std::string> Heard(const std::vector<Onset>& onsets, size_t from, size_t to) {
    std::vector<std::string> kinds;
    for (const Onset& o : onsets) {
        if (o.frame < from || o.frame >= to) continue;
        if (kinds.empty() || kinds.back() != o.what) kinds.push_back(o.what);
    }
    return kinds;
}

std::string Listing(const std::vector<Onset>& onsets, const size_t marks[kMarkCount]) {
    std::ostringstream t;
    t.precision(2);
    t << std::fixed;
    for (int m = 0; m < kMarkCount; ++m)
        t << kMarks[m] << " at " << double(marks[m]) / kRate << " s\n";
    for (const Onset& o : onsets)
        t << double(o.frame) / kRate << " s: " << o.what << " " << o.level << " dB\n";
    return t.str();
}

class HearArena : public gamerun::ListeningRun {
  protected:
    HearArena() : ListeningRun("zt_hear_arena_") {}
};

TEST_F(HearArena, StepsFollowTheFloorsNoneCrouchedTheLadderSoundsAndTheHeartbeatLoopsWhileHealthIsLow) {
    // The fastest pipeline: only the sound is listened to.
    std::ofstream(dir_ / "zt.cfg")
        << "screenwidth 64\r\nscreenheight 48\r\nBackupConsole 0\r\nDifficulty 1\r\n"
           "SimpleRender 1\r\nDrawShadows 0\r\nDrawPostprocess 0\r\n"
           "runworld worlds\\arena.w\r\n";
    std::ofstream(dir_ / "play.txt") << kScript;
    pid_ = gamerun::StartGame(dir_, CaptureEnv({{"SDL_VIDEODRIVER", "offscreen"},
                                                {"ZT_INPUT_SCRIPT", (dir_ / "play.txt").string()},
                                                {"ZT_FRAME_TIME", "0.1"}}));
    for (int m = 0; m < kMarkCount; ++m) {
        const std::string line = std::string(kMarks[m]) + "\n";
        ASSERT_TRUE(gamerun::WaitWhileRunning(
            pid_, [&] { return Log().find(line) != std::string::npos; }, 300, [&] { return Log(); }))
            << kMarks[m] << " never came:\n"
            << Log();
    }
    // A second more of sound after the last mark.
    ASSERT_TRUE(gamerun::WaitWhileRunning(
        pid_,
        [&] {
            const size_t end = MarkFrame(Log(), std::string(kMarks[kEnd]) + "\n");
            return end != gamerun::CaptureMarks::kNever && gamerun::CapturedFrames(Capture()) >= end + kRate;
        },
        60));
    kill(pid_, SIGTERM);
    ASSERT_EQ(gamerun::WaitExit(pid_, 120), 0);
    pid_ = -1;

    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(Capture());
    ASSERT_EQ(out.channels, 2);
    const std::string log = Log();
    size_t marks[kMarkCount];
    for (int m = 0; m < kMarkCount; ++m) {
        marks[m] = MarkFrame(log, std::string(kMarks[m]) + "\n");
        ASSERT_NE(marks[m], gamerun::CaptureMarks::kNever) << kMarks[m];
    }
    const std::vector<Onset> onsets = Onsets(out);
    SCOPED_TRACE(Listing(onsets, marks));

    // The loading screen's loop plays until the screen ends (nobody waits
    // for the key), and is not heard after it.
    const size_t loaded = MarkFrame(log, std::string(LoadScreen::UNATTENDED_LINE) + "\n");
    ASSERT_NE(loaded, gamerun::CaptureMarks::kNever);
    ASSERT_GT(loaded, size_t(kRate));
    std::string loop;
    for (size_t f = 0; f + kRate / 2 <= loaded + kRate; f += kRate / 4)
        loop += std::to_string(double(f) / kRate) +
                " s: " + std::to_string(LevelAt(out, f, kRate / 2, kLoadingHz)) + " dB\n";
    EXPECT_GT(LevelAt(out, loaded - kRate, kRate / 2, kLoadingHz), -45.0)
        << "the loop, screen's end at " << double(loaded) / kRate << " s:\n"
        << loop;
    EXPECT_LT(LevelAt(out, loaded + kRate / 5, kRate / 2, kLoadingHz), -60.0);

    // Walking east, one surface after another, each heard; then nothing while
    // he walks back crouched; standing, he walks on from the sand.
    using Kinds = std::vector<std::string>;
    EXPECT_EQ(Heard(onsets, loaded, marks[kCrouched]), (Kinds{"concrete", "metal", "wood", "sand", "glass"}));
    EXPECT_EQ(Heard(onsets, marks[kCrouched], marks[kStanding]), Kinds{});
    EXPECT_EQ(Heard(onsets, marks[kStanding], marks[kLadder]), (Kinds{"sand", "wood"}));

    // At the ladder: the floor's steps up to it, its rungs, then the slide.
    const Kinds ladder = Heard(onsets, marks[kLadder], marks[kHeart]);
    EXPECT_EQ(ladder, (Kinds{"concrete", "rung", "slide"}));
    int rungs = 0;
    for (const Onset& o : onsets)
        rungs += o.frame >= marks[kLadder] && o.frame < marks[kHeart] && o.what == "rung";
    EXPECT_GE(rungs, 2) << "a rung every 0.8 s of the 2.5 s climb";
    // The slide's loop goes on for as long as he slides: more than one of its
    // half-second rounds would last, each 0.1 s block loud from its onset
    // until it stops, and never again after.
    const auto slide = std::find_if(onsets.begin(), onsets.end(), [&](const Onset& o) {
        return o.frame >= marks[kLadder] && o.what == "slide";
    });
    ASSERT_NE(slide, onsets.end());
    size_t slideEnd = slide->frame;
    while (slideEnd < marks[kHeart] && LevelAt(out, slideEnd, kHeartBlock, kSlideHz) > -45.0)
        slideEnd += kHeartBlock;
    EXPECT_LT(slideEnd, marks[kHeart]) << "the slide's loop stopped at the ladder's foot";
    for (size_t f = slideEnd + kHeartBlock; f + kHeartBlock <= out.samples.size() / 2; f += kHeartBlock)
        EXPECT_LT(LevelAt(out, f, kHeartBlock, kSlideHz), -60.0) << double(f) / kRate << " s";

    // The heartbeat: two beats a second in a loop. Not before the health
    // falls; then in every half second until regeneration passes 40 (2.5 s
    // of game time: at least as much of the capture); none after.
    auto beat = [&](size_t from) {
        double level = -200;
        for (size_t f = from; f < from + kRate / 2; f += kHeartBlock)
            level = std::max(level, LevelAt(out, f, kHeartBlock, kHeartHz));
        return level;
    };
    for (size_t f = 0; f + kRate / 2 <= marks[kHeart]; f += kRate / 2)
        EXPECT_LT(beat(f), -40.0) << double(f) / kRate << " s, before the health fell";
    for (size_t f = marks[kHeart] + kRate / 2; f + kRate / 2 <= marks[kHeart] + 5 * kRate / 2; f += kRate / 2)
        EXPECT_GT(beat(f), -30.0) << double(f) / kRate << " s, health at most 40";
    for (size_t f = marks[kHealed]; f + kRate / 2 <= out.samples.size() / 2; f += kRate / 2)
        EXPECT_LT(beat(f), -40.0) << double(f) / kRate << " s, health past 40";
}

} // namespace

} // namespace hear_arena_test
