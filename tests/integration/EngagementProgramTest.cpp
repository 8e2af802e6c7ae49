// The real game headless on the arena with a script and OpenAL's wave
// back-end, the characters fighting and speaking (tools/gen_arena.py,
// scripts\postacie\arena.txt, tools/gen_sounds.sh):
//   - the player walks up to the lookout, which notices him, and stands in
//     its view: once its first 10 s are out it fires the MP at him; each
//     shot is logged (" oddal strzal." at Debug 4) and heard (the MP's shot
//     keeps to 420 Hz), as many in the capture as in the log (two that
//     fall within 0.1 s of each other counted as one);
//   - put out of its sight, then before the sentry, he kills the sentry
//     with the MP: its death cry (an armed character's, 800 Hz) is heard,
//     its file named in the log;
//   - the cast's bot, which sees him from across the arena, shouts as it
//     opens fire (an armed character's bark, 540 Hz);
//   - the cast's civilian, sent on its walk, says its line: the variant of
//     its slot (the third character brought, after the fake hero and the
//     guard: slot 2, "b"), at that variant's pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/integration/GameProcess.h"
#include "tests/integration/ScriptListening.h"
#include "tests/platform/AudioChild.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = kRate / 100;

// At 30 frames a second (movement input counts from the level's 220th
// frame): the walk north from the approach up to its side (into its sight
// at 128; it stops him), then in
// its view 340 south of it, God mode on; Debug 4 from before its first shot;
// three single MP shots into it; the civilian's order.
constexpr const char* kScript = "222 console Teleport arena_lookout_approach\n"
                                "223 console God 1\n"
                                "230 key W down\n"
                                "305 key W up\n"
                                "310 console Teleport arena_lookout_view\n"
                                "480 console Debug 4\n"
                                "481 console Listen_shots\n"
                                "598 console Listen_away\n"
                                "600 console Teleport arena_ladder_foot\n"
                                "640 console Debug 1\n"
                                "641 console Listen_quiet\n"
                                "642 console Action arena_civilian_talk\n"
                                "700 console Listen_sentry\n"
                                "702 console Teleport arena_sentry_south\n"
                                "742 button 0 down\n"
                                "743 button 0 up\n"
                                "757 button 0 down\n"
                                "758 button 0 up\n"
                                "772 button 0 down\n"
                                "773 button 0 up\n"
                                "787 button 0 down\n"
                                "788 button 0 up\n"
                                "802 button 0 down\n"
                                "803 button 0 up\n"
                                "880 console Listen_end\n";
constexpr const char* kMarks[] = {"Listen_shots", "Listen_away", "Listen_quiet", "Listen_sentry",
                                  "Listen_end"};

const gamerun::ListenedRun& PlayTheFight() {
    static const gamerun::ListenedRun run =
        gamerun::ListenToScript("zt_fight_", "Debug 1\r\n", kScript,
                                {kMarks[0], kMarks[1], kMarks[2], kMarks[3], kMarks[4]}, 0, kRate);
    return run;
}

class EngagementProgramTest : public ::testing::Test {};
GAMERUN_SHARED_SUITE(EngagementProgramTest);

// A tone (with its octave, as the voices are made) over 0.1 s against its
// neighbours 60 Hz either side: one of the voice tables' pitches.
bool VoiceAt(const audiotest::WaveOutput& out, size_t frame, double hz) {
    const double level = audiotest::BlockLevel(out, frame, 10 * kBlock, hz, kRate);
    const double beside = std::max(audiotest::BlockLevel(out, frame, 10 * kBlock, hz - 60, kRate),
                                   audiotest::BlockLevel(out, frame, 10 * kBlock, hz + 60, kRate));
    const double octave = audiotest::BlockLevel(out, frame, 10 * kBlock, 2 * hz, kRate);
    return level > -45.0 && level > beside + 12.0 && octave > -60.0;
}

// Whether the voice is heard anywhere from `from` to `to` (capture frames).
bool Heard(const audiotest::WaveOutput& out, size_t from, size_t to, double hz) {
    for (size_t f = from; f + 10 * kBlock <= to; f += 5 * kBlock)
        if (VoiceAt(out, f, hz)) return true;
    return false;
}

// The MP's shots from `from` to `to`: the 420 Hz of its shot over 40 ms
// steps of 10 ms, 8 dB above its neighbours 80 Hz either side (the pistol's
// 320 Hz stays below); a shot is a run of such steps, apart from the next
// by more than 0.1 s.
int MpShots(const audiotest::WaveOutput& out, size_t from, size_t to) {
    int shots = 0;
    size_t last = 0;
    bool any = false;
    for (size_t f = from; f + 4 * kBlock <= to; f += kBlock) {
        const double level = audiotest::BlockLevel(out, f, 4 * kBlock, 420, kRate);
        const double beside = std::max(audiotest::BlockLevel(out, f, 4 * kBlock, 340, kRate),
                                       audiotest::BlockLevel(out, f, 4 * kBlock, 500, kRate));
        if (level <= -45.0 || level <= beside + 8.0) continue;
        if (!any || f - last > 10 * size_t(kBlock)) ++shots;
        any = true;
        last = f;
    }
    return shots;
}

TEST_F(EngagementProgramTest, TheLookoutsShotsAreHeardAsOftenAsTheyAreLogged) {
    const gamerun::ListenedRun& run = PlayTheFight();
    ASSERT_EQ(run.marks.size(), 5u);
    const size_t from = run.log.find("Listen_shots"), to = run.log.find("Listen_away");
    ASSERT_LT(from, to) << run.log;
    const std::string window = run.log.substr(from, to - from);
    const int logged = int(gamerun::Count(window, "arena_lookout_post oddal strzal."));
    EXPECT_GE(logged, 10) << "3 s of its cadence after its first 10 s";
    // Every logged shot is heard, none more; two shots that a fast run puts
    // within the detector's 0.1 s of each other are heard as one (one of
    // three runs on a loaded machine).
    const int heard = MpShots(run.sound, run.marks[0], run.marks[1]);
    EXPECT_LE(heard, logged);
    EXPECT_GE(heard, logged - 1);
}

// Killed (five MP shots; each hit before the last sends it into its on-hit
// phase or past its threshold, which take the place of a pain shout), the
// sentry cries out: an armed character's death cry, named in the log and
// heard at its pitch after the shots only.
TEST_F(EngagementProgramTest, TheKilledSentrysDeathCryIsHeard) {
    const gamerun::ListenedRun& run = PlayTheFight();
    ASSERT_EQ(run.marks.size(), 5u);
    const size_t shots = run.log.find("Listen_sentry");
    ASSERT_NE(shots, std::string::npos) << run.log;
    const size_t dies = run.log.find("arena_cast_sentry umiera!", shots);
    ASSERT_NE(dies, std::string::npos) << run.log;
    const size_t cry = run.log.rfind("voices\\other\\EG", dies);
    ASSERT_NE(cry, std::string::npos);
    EXPECT_GT(cry, shots) << "an armed character's death cry, named";
    EXPECT_FALSE(Heard(run.sound, 0, run.marks[3], 800)) << "no cry before it dies";
    EXPECT_TRUE(Heard(run.sound, run.marks[3], run.marks[4], 800)) << "its death cry";
}

TEST_F(EngagementProgramTest, TheBotBarksAtItsPitchAndTheCivilianSaysItsSlotsLine) {
    const gamerun::ListenedRun& run = PlayTheFight();
    ASSERT_EQ(run.marks.size(), 5u);
    EXPECT_TRUE(Heard(run.sound, 0, run.marks[4], 540)) << "the bot's bark";
    EXPECT_FALSE(Heard(run.sound, 0, run.marks[2], 1500)) << "no line before its order";
    EXPECT_TRUE(Heard(run.sound, run.marks[2], run.marks[4] + kRate, 1500))
        << "the civilian's line, variant b";
    for (const double other : {1300.0, 1400.0})
        EXPECT_FALSE(Heard(run.sound, 0, run.marks[4] + kRate, other)) << other << " Hz: another slot's line";
}

} // namespace
