// The real game headless on level_01, its sound captured on the game's
// clock (fixed 0.1 s frames, 64 x 48, the fastest pipeline): put on the
// lookout zone, the player gets the soft letterbox's bars and the guard,
// 1300 away, calls out (his call: tones of 180 and 270 Hz,
// tools/gen_sounds.sh); under the bars a voice is held at nearly full
// volume whatever its distance. The bars taken away, put back on the same
// spot, the same call run by name is heard as the distance leaves it:
// quieter, yet still above the quiet between.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/integration/GameProcess.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"

namespace voice_under_bars_run_test {

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr double kCallHz = 270;

// The action music would play over the voices: it is held off. The zone
// runs once: the second visit to its spot brings nothing.
const std::string kScript = "100 console Action level_01_quiet\n"
                            "225 console Listen_quiet\n"
                            "230 console Listen_bars\n"
                            "230 console Teleport lookout_on\n"
                            "270 console Teleport lookout_off\n"
                            "300 console Teleport lookout_on\n"
                            "320 console Listen_plain\n"
                            "320 console Action guard_call\n"
                            "340 console Listen_end\n";

class VoiceUnderBarsRun : public gamerun::ListeningRun {
  protected:
    VoiceUnderBarsRun() : ListeningRun("zt_voice_bars_") {}
};

TEST_F(VoiceUnderBarsRun, TheGuardsCallIsLouderUnderTheLookoutsBars) {
    std::ofstream(dir_ / "zt.cfg") << "screenwidth 64\r\nscreenheight 48\r\nBackupConsole 0\r\n"
                                      "SimpleRender 1\r\nDrawShadows 0\r\nDrawPostprocess 0\r\n"
                                      "runworld worlds\\level_01.w\r\n";
    std::ofstream(dir_ / "play.txt") << kScript;
    pid_ = gamerun::StartGame(dir_, CaptureEnv({{"SDL_VIDEODRIVER", "offscreen"},
                                                {"ZT_INPUT_SCRIPT", (dir_ / "play.txt").string()},
                                                {"ZT_FRAME_TIME", "0.1"}}));
    ASSERT_TRUE(CaptureUntilAfter("Listen_end", 300)) << Log();
    const std::string log = Log();
    EXPECT_EQ(gamerun::Count(log, "level_01 lookout on"), 1u) << log;
    EXPECT_EQ(gamerun::Count(log, "level_01 lookout off"), 1u) << log;

    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(Capture());
    const size_t quiet = MarkFrame(log, "Listen_quiet\n"), bars = MarkFrame(log, "Listen_bars\n"),
                 plain = MarkFrame(log, "Listen_plain\n");
    ASSERT_NE(quiet, gamerun::CaptureMarks::kNever);
    ASSERT_NE(bars, gamerun::CaptureMarks::kNever);
    ASSERT_NE(plain, gamerun::CaptureMarks::kNever);
    // The call lasts 1.1 s; its middle second from a tenth after the mark.
    const int second = kRate;
    const double underBars = audiotest::BlockLevel(out, bars + kRate / 10, second, kCallHz, kRate);
    const double inTheOpen = audiotest::BlockLevel(out, plain + kRate / 10, second, kCallHz, kRate);
    const double between = audiotest::BlockLevel(out, quiet, kRate / 2, kCallHz, kRate);
    EXPECT_GT(underBars, inTheOpen + 6.0)
        << "under the bars " << underBars << " dB, in the open " << inTheOpen;
    EXPECT_GT(inTheOpen, between + 6.0) << "in the open " << inTheOpen << " dB, before " << between;
}

} // namespace

} // namespace voice_under_bars_run_test
