// The real game headless on the arena with a script and OpenAL's wave
// back-end: put in front of the arena's sentry (tools/gen_arena.py), the
// player shoots it with the start kit's MP (20 a hit, x 1.8: three hits
// kill its 100). Its hit phases and its death are logged in turn; its death
// cry (the armed set's, 800 Hz, tools/gen_sounds.sh) starts as it dies; its
// body falls by its death animation: on the screenshot after, its arms (red
// and green) lie well below where they stood on the one before; and the
// body's fall is heard at its pitch (90 Hz) after the shots and never before
// them. Then the blast barrel far off in the corner is set off: its blast
// kills the bot beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/integration/ArmedBots.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/CharacterColours.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScriptListening.h"
#include "tests/platform/AudioChild.h"

namespace {

constexpr int kRate = 44100;
constexpr double kFallHz = 90;

// At 30 frames a second: the armed bots but the blast barrel's taken out
// (a cover bot's grenade would kill the whole cast); in front of the sentry
// (the view starts along +z, toward it), a screenshot (F8), a single shot,
// then half a second later the trigger held for 0.4 s: its first hit takes
// the sentry past its threshold and it turns to run, the next one follows
// before it is away. A screenshot 3.5 s after; the blast barrel's fuse, and
// a mark a second later.
const std::string kScript = armedbots::OutLines(221, "arena_blast_bot") +
                            "222 console Teleport arena_sentry_south\n"
                            "258 key 66 down\n"
                            "259 key 66 up\n"
                            "260 console Listen_kill\n"
                            "262 button 0 down\n"
                            "263 button 0 up\n"
                            "277 button 0 down\n"
                            "289 button 0 up\n"
                            "400 key 66 down\n"
                            "401 key 66 up\n"
                            "410 console Listen_end\n"
                            "420 console Action arena_blast_fuse\n"
                            "450 console Listen_blast\n";
// The marks, in the order they are logged: the first shot, the sentry's
// death, the end of the listening, the blast's.
enum Mark { kShots, kDeath, kEnd, kBlast };
constexpr const char* kMarks[] = {"Listen_kill", "arena_cast_sentry umiera!", "Listen_end", "Listen_blast"};

const gamerun::ListenedRun& PlayTheKill() {
    static const gamerun::ListenedRun run =
        gamerun::ListenToScript("zt_kill_", "Debug 1\r\n", kScript.c_str(),
                                {kMarks[kShots], kMarks[kDeath], kMarks[kEnd], kMarks[kBlast]}, 2, kRate / 2);
    return run;
}

class KillRunTest : public ::testing::Test {};
GAMERUN_SHARED_SUITE(KillRunTest);

// The first hit sends it into its on-hit phase, the second takes it past
// its description's threshold of 30 (64 -> 28) into fleeing, the third kills
// it, each logged in turn; nothing else died or blew up meanwhile.
TEST_F(KillRunTest, TheSentryGoesThroughItsHitPhasesToItsDeath) {
    const gamerun::ListenedRun& run = PlayTheKill();
    const size_t shots = run.log.find(kMarks[kShots]);
    ASSERT_NE(shots, std::string::npos) << run.log;
    size_t at = shots;
    for (const char* line : {"arena_cast_sentry - PostacMgr.SetFaza(pilnuje_trafiony)",
                             "arena_cast_sentry - PostacMgr.SetFaza(ucieka)", "arena_cast_sentry umiera!"}) {
        at = run.log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " after the lines before it\n" << run.log;
    }
    const std::string meanwhile = run.log.substr(shots, at - shots);
    EXPECT_EQ(meanwhile.find(" umiera!"), std::string::npos) << meanwhile;
    EXPECT_EQ(meanwhile.find("HandleDeath"), std::string::npos) << meanwhile;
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
    ASSERT_EQ(run.marks.size(), 4u);
    ASSERT_GT(run.marks[kEnd], run.marks[kShots]);
    constexpr size_t kStep = kRate / 20;
    int before = 0, after = 0;
    for (size_t f = 0; f + kRate / 10 <= run.marks[kShots]; f += kStep)
        before += FallAt(run.sound, f);
    for (size_t f = run.marks[kShots]; f + kRate / 10 <= run.marks[kEnd]; f += kStep)
        after += FallAt(run.sound, f);
    EXPECT_EQ(before, 0);
    EXPECT_GE(after, 1);
}

// The death cry the log names (the console shows the file chosen, the line
// before the death's), and its pitch by its set (tools/gen_sounds.sh): the
// armed set's EG15..EG20 800 Hz, the others' 900.
double CryPitch(const std::string& log, std::string* file) {
    const size_t death = log.find(kMarks[kDeath]);
    if (death == std::string::npos || death < 2) return 0;
    const size_t start = log.rfind('\n', death - 2);
    *file = log.substr(start == std::string::npos ? 0 : start + 1, death - 1 - (start + 1));
    if (!file->empty() && file->back() == '\r') file->pop_back();
    for (int n = 15; n <= 20; ++n)
        if (*file == "voices\\other\\EG" + std::to_string(n) + ".wav") return 800;
    if (file->rfind("voices\\Deaths\\0", 0) == 0) return 900;
    return 0;
}

// The cry's onsets from the first shot to the end of the listening: 40 ms
// blocks every 10 ms whose level at the cry's pitch is heard and stands 10
// dB over 120 Hz either side (the shots' noise is even there), a new one
// after a fifth of a second without.
TEST_F(KillRunTest, TheDeathCryStartsAsTheSentryDies) {
    const gamerun::ListenedRun& run = PlayTheKill();
    ASSERT_EQ(run.marks.size(), 4u);
    std::string file;
    const double hz = CryPitch(run.log, &file);
    ASSERT_GT(hz, 0) << "a death cry named before the death: \"" << file << "\"\n" << run.log;
    constexpr int kBlock = kRate / 25, kStep = kRate / 100;
    std::vector<size_t> onsets;
    size_t last = 0;
    for (size_t f = run.marks[kShots]; f + kBlock <= run.marks[kEnd]; f += kStep) {
        const double level = audiotest::BlockLevel(run.sound, f, kBlock, hz, kRate);
        const double beside = std::max(audiotest::BlockLevel(run.sound, f, kBlock, hz - 120, kRate),
                                       audiotest::BlockLevel(run.sound, f, kBlock, hz + 120, kRate));
        if (level < -50.0 || level < beside + 10.0) continue;
        if (onsets.empty() || f > last + kRate / 5) onsets.push_back(f);
        last = f;
    }
    ASSERT_EQ(onsets.size(), 1u) << file;
    // The mark is where the capture stood when the death was read in the log
    // (read every 20 ms); the cry's first block may start before it, and it
    // sounds one mixing period after.
    const double fromDeath = (double(onsets[0]) - double(run.marks[kDeath])) / kRate;
    EXPECT_GT(fromDeath, -0.25) << file;
    EXPECT_LT(fromDeath, 0.35) << file;
}

// The blast barrel set off in the corner: its bot's death comes after the
// fuse, and the blast takes nobody else.
TEST_F(KillRunTest, TheBarrelsBlastKillsTheBotBesideIt) {
    const gamerun::ListenedRun& run = PlayTheKill();
    const size_t fuse = run.log.find("Arena blast barrel");
    ASSERT_NE(fuse, std::string::npos) << run.log;
    const size_t death = run.log.find("arena_blast_bot umiera!", fuse);
    EXPECT_NE(death, std::string::npos) << run.log.substr(fuse);
    const size_t any = run.log.find(" umiera!", fuse);
    EXPECT_EQ(any, death + std::string("arena_blast_bot").size()) << run.log.substr(fuse);
    EXPECT_EQ(run.log.find(" umiera!", any + 1), std::string::npos) << run.log.substr(fuse);
}

} // namespace
