// The real game headless on the arena with a script and OpenAL's wave
// back-end, watching the first cover bot (tools/gen_arena.py's cover area)
// at work: the other armed bots are taken out; the player, flying and
// unhurt, stands 546 south of the bot's end of its marker, in its view. The
// bot, respawned beside its marker, takes cover there at once and, seeing
// him, throws its grenade, which goes off on its fuse within the watch and
// is heard there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/integration/ArmedBots.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScriptListening.h"
#include "tests/platform/AudioChild.h"

namespace {

// At 30 frames a second (movement input counts from the level's 220th
// frame): the other armed bots out, then the watch from the view's place for
// eight seconds (the throw needs the bot to have seen him within 1.2 s;
// the grenade leaves the hand about 1.6 s into the throw and goes off 3.5 s
// later).
const std::string kScript = armedbots::OutLines(armedbots::kOutFrame, "arena_cover_bot_a") +
                            "222 console God 1\n"
                            "222 console mucha 1\n"
                            "223 console Teleport arena_cover_view\n"
                            "226 console Cover_watch\n"
                            "466 console Cover_end\n";

constexpr int kRate = 44100;

// The script's marks and the grenade's death between them.
enum Mark { kWatch, kDeath, kEnd, kMarkCount };
const std::vector<std::string> kMarks = {"Cover_watch", "EEngineObject::HandleDeath ", "Cover_end"};

const gamerun::ListenedRun& WatchTheCover() {
    static const gamerun::ListenedRun run =
        gamerun::ListenToScript("zt_cover_", "Debug 1\r\n", kScript.c_str(), kMarks, 0, kRate);
    return run;
}

class CoverProgram : public ::testing::Test {};
GAMERUN_SHARED_SUITE(CoverProgram);

TEST_F(CoverProgram, TheRespawnedBotTakesCoverAtItsMarker) {
    const gamerun::ListenedRun& run = WatchTheCover();
    ASSERT_EQ(run.marks.size(), kMarks.size()) << run.log;
    const std::string& log = run.log;
    const size_t glued = log.find("Przyklejam zrespawnowany arena_cover_bot_a do sticka arena_cover_stick_a");
    ASSERT_NE(glued, std::string::npos) << log;
    EXPECT_NE(log.find("arena_cover_bot_a - PostacMgr.SetFaza(_Stick)", glued), std::string::npos);
    EXPECT_EQ(log.find("arena_cover_bot_a - odklejam"), std::string::npos) << "it stays in cover";
}

// The grenade, a nameless object of the bot's, dies on its fuse: the blast.
TEST_F(CoverProgram, SeeingThePlayerItThrowsAGrenadeThatGoesOffOnItsFuse) {
    const gamerun::ListenedRun& run = WatchTheCover();
    ASSERT_EQ(run.marks.size(), kMarks.size()) << run.log;
    const std::string& log = run.log;
    const size_t watch = log.find("Cover_watch\n"), end = log.find("Cover_end\n");
    ASSERT_LT(watch, end);
    EXPECT_EQ(log.find("EEngineObject::HandleDeath \n"), log.find("EEngineObject::HandleDeath \n", watch))
        << "nothing went off before the watch";
    EXPECT_LT(log.find("EEngineObject::HandleDeath \n", watch), end) << log;
}

// The blast (tools/gen_sounds.sh: the grenade tables' near blasts, white or
// pink noise under 1800 to 3000 Hz) is a broad noise without a tone: in
// 50 ms blocks, seven of eight frequencies from 500 to 2250 Hz over
// -60 dB, with 320 Hz no more than 12 dB over their mean, for two blocks
// on end. The bot's Glock (noise under 3500 Hz over a 320 Hz tone) is as
// broad but carries its tone 25 dB and more over the noise; the barks,
// cries and the 1400 Hz chime are tones. One blast in the watch, none
// before it, and it starts by the frame that logs the grenade's death.
TEST_F(CoverProgram, TheGrenadesBlastIsHeardAsItGoesOff) {
    const gamerun::ListenedRun& run = WatchTheCover();
    ASSERT_EQ(run.marks.size(), kMarks.size()) << run.log;
    const audiotest::WaveOutput& out = run.sound;
    ASSERT_EQ(out.channels, 2);
    constexpr int kBlock = kRate / 20;
    auto broad = [&](size_t f) {
        int over = 0;
        double sum = 0;
        for (double hz : {500.0, 750.0, 1000.0, 1250.0, 1500.0, 1750.0, 2000.0, 2250.0}) {
            const double level = audiotest::BlockLevel(out, f, kBlock, hz, kRate);
            over += level > -60.0;
            sum += level;
        }
        return over >= 7 && audiotest::BlockLevel(out, f, kBlock, 320.0, kRate) < sum / 8 + 12.0;
    };
    // The capture frames where such sounds start.
    std::vector<size_t> blasts;
    int onEnd = 0;
    for (size_t f = 0; f + kBlock <= out.samples.size() / 2; f += kBlock) {
        onEnd = broad(f) ? onEnd + 1 : 0;
        if (onEnd == 2) blasts.push_back(f - kBlock);
    }
    ASSERT_EQ(blasts.size(), 1u) << "one broad noise without a tone";
    EXPECT_GT(blasts[0], run.marks[kWatch]) << "in the watch";
    // The death's frame starts the sound; the mark, read once the line is in
    // the log, falls at or after it. The slack covers the mixer's queued
    // periods, the 50 ms block the onset is found in and a slow frame on a
    // loaded machine (CI once heard it 105 ms after the mark); a blast from
    // anything but this grenade would come seconds off.
    EXPECT_LE(blasts[0], run.marks[kDeath] + kRate / 4);
    EXPECT_LT(blasts[0], run.marks[kEnd]);
}

} // namespace
