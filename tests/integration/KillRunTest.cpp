// The real game headless on the arena with a script and OpenAL's wave
// back-end: put in front of the arena's sentry (tools/gen_arena.py), the
// player shoots it with the start kit's MP (20 a hit, x 1.8: three hits
// kill its 100). Its hit phases and its death are logged in turn; its body
// falls by its death animation: on the screenshot after, its arms (red and
// green) lie well below where they stood on the one before; and the body's
// fall is heard at its pitch (90 Hz, tools/gen_sounds.sh) after the shots
// and never before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/CharacterColours.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScriptListening.h"
#include "tests/platform/AudioChild.h"

namespace {

constexpr int kRate = 44100;
constexpr double kFallHz = 90;

// At 30 frames a second: in front of the sentry (the view starts along +z,
// toward it), a screenshot (F8), five single shots half a second apart, a
// screenshot 2.5 s after the last.
constexpr const char* kScript = "222 console Teleport arena_sentry_south\n"
                                "258 key 66 down\n"
                                "259 key 66 up\n"
                                "260 console Listen_kill\n"
                                "262 button 0 down\n"
                                "263 button 0 up\n"
                                "277 button 0 down\n"
                                "278 button 0 up\n"
                                "292 button 0 down\n"
                                "293 button 0 up\n"
                                "307 button 0 down\n"
                                "308 button 0 up\n"
                                "322 button 0 down\n"
                                "323 button 0 up\n"
                                "400 key 66 down\n"
                                "401 key 66 up\n"
                                "410 console Listen_end\n";
constexpr const char* kMarks[] = {"Listen_kill", "Listen_end"};

const gamerun::ListenedRun& PlayTheKill() {
    static const gamerun::ListenedRun run =
        gamerun::ListenToScript("zt_kill_", "Debug 1\r\n", kScript, {kMarks[0], kMarks[1]}, 2, kRate / 2);
    return run;
}

class KillRunTest : public ::testing::Test {};
GAMERUN_SHARED_SUITE(KillRunTest);

// The first hit sends it into its on-hit phase, the second takes it past
// its description's threshold of 30 (64 -> 28) into fleeing, the third kills
// it, each logged in turn.
TEST_F(KillRunTest, TheSentryGoesThroughItsHitPhasesToItsDeath) {
    const gamerun::ListenedRun& run = PlayTheKill();
    size_t at = run.log.find("Listen_kill");
    ASSERT_NE(at, std::string::npos) << run.log;
    for (const char* line : {"arena_cast_sentry - PostacMgr.SetFaza(pilnuje_trafiony)",
                             "arena_cast_sentry - PostacMgr.SetFaza(ucieka)", "arena_cast_sentry umiera!"}) {
        at = run.log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " after the lines before it\n" << run.log;
    }
}

// The mean row of the arms' pixels (red or green) over the picture, and
// how many there are.
struct Arms {
    int count = 0;
    double row = 0;
};

Arms ArmsOf(const Bmp& shot) {
    Arms a;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const charactercolours::Rgb c = charactercolours::Split(shot.At(x, y));
            if (charactercolours::kRed.is(c) || charactercolours::kGreen.is(c)) {
                ++a.count;
                a.row += y;
            }
        }
    if (a.count) a.row /= a.count;
    return a;
}

TEST_F(KillRunTest, TheBodyLiesWhereItStood) {
    const gamerun::ListenedRun& run = PlayTheKill();
    ASSERT_EQ(run.shots.size(), 2u) << run.log;
    const Arms standing = ArmsOf(run.shots[0]), lying = ArmsOf(run.shots[1]);
    ASSERT_GE(standing.count, 40);
    ASSERT_GE(lying.count, 10) << "the body in view";
    EXPECT_GT(lying.row, standing.row + 0.15 * run.shots[1].height)
        << "arms at row " << standing.row << " standing, " << lying.row << " after";
}

// The 90 Hz level over tenths of a second, against its neighbours 40 Hz
// either side: the thud's tone.
bool FallAt(const audiotest::WaveOutput& out, size_t frame) {
    constexpr int kBlock = kRate / 10;
    const double level = audiotest::BlockLevel(out, frame, kBlock, kFallHz, kRate);
    const double beside = std::max(audiotest::BlockLevel(out, frame, kBlock, kFallHz - 40, kRate),
                                   audiotest::BlockLevel(out, frame, kBlock, kFallHz + 40, kRate));
    return level > -50.0 && level > beside + 10.0;
}

TEST_F(KillRunTest, TheBodysFallIsHeardAfterTheShotsOnly) {
    const gamerun::ListenedRun& run = PlayTheKill();
    ASSERT_EQ(run.sound.channels, 2);
    ASSERT_GT(run.marks[1], run.marks[0]);
    constexpr size_t kStep = kRate / 20;
    int before = 0, after = 0;
    for (size_t f = 0; f + kRate / 10 <= run.marks[0]; f += kStep)
        before += FallAt(run.sound, f);
    for (size_t f = run.marks[0]; f + kRate / 10 <= run.marks[1]; f += kStep)
        after += FallAt(run.sound, f);
    EXPECT_EQ(before, 0);
    EXPECT_GE(after, 1);
}

} // namespace
