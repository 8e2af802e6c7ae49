// The real game headless on the harbour (worlds\level_02.w, tools/
// gen_levels.py) at a fixed frame time, its sound captured, the player put
// on the quay's player markers in turn, looking north along the quay, the
// way the start looks:
//   - the hull's magenta patch shows where the partner of the nearest
//     player marker puts it, as this process projects it;
//   - the level script sets "submarine_strzela" once the camera passed the
//     first crane and unsets it inside the warehouse (the console's Debug
//     lines); the rockets' roar (their loop's 4700 Hz whine, tools/
//     gen_sounds.sh) is heard only in between, never two within 5 s. A
//     rocket that hits near the hull flies too briefly to be heard, so the
//     whines are some of the shots, not all;
//   - no line tells of a missing object, socket or effect.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScreenProbe.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"

namespace submarine_run_test {

namespace {

constexpr double kFrame = 0.05;
constexpr int kRate = 44100;
constexpr double kWhine = 4700.0;
// Level frames at 0.05 s. Markers 0 and 1 lie south of the first crane's
// reach, marker 2 within it; each picture after the hull had 3 s to reach
// its goal. F8 (66) takes the pictures. 30 s by marker 2, then 20 s
// inside the warehouse.
constexpr const char* kScript = "210 console Teleport l8_MarkerGracza0\n"
                                "260 key 66 down\n261 key 66 up\n"
                                "270 console Teleport l8_MarkerGracza1\n"
                                "330 key 66 down\n331 key 66 up\n"
                                "332 console Sub_crane\n"
                                "340 console Teleport l8_MarkerGracza2\n"
                                "940 console Sub_warehouse\n"
                                "950 console Teleport level_02_warehouse_inside\n"
                                "1350 console Sub_done\n";
// The tools' layout: player marker (x, z), its partner's (x, z); the patch
// on the hull's tower faces the quay, 12.5 east of the hull's middle and
// 10 south of it.
struct Pair {
    glm::vec2 player, submarine;
};
constexpr Pair kPairs[] = {{{-40, -400}, {-250, 270}}, {{-40, -100}, {-250, 340}}};
constexpr glm::vec2 kPatchOffset{12.5f, -10.0f};
constexpr float kFov = 1.1f * 0.7853982f;

// The patch's flat magenta as the light leaves it: no green, red and blue alike.
bool Magenta(uint32_t px) {
    const int r = int(px >> 16 & 0xFF), g = int(px >> 8 & 0xFF), b = int(px & 0xFF);
    return r > 30 && b > 30 && g < 8 && std::abs(r - b) < 8;
}

class SubmarineRun : public gamerun::ListeningRun {
  protected:
    SubmarineRun() : ListeningRun("zt_submarine_") {}
};

TEST_F(SubmarineRun, TheHullShadowsThePlayerAndItsCannonFiresPastTheCrane) {
    std::ofstream(dir_ / "zt.cfg")
        << "StartMenu 0\r\nscreenwidth 320\r\nscreenheight 240\r\nBackupConsole 0\r\n"
           "God 1\r\nDebug 1\r\nrunworld worlds\\level_02.w\r\n";
    std::ofstream(dir_ / "play.txt") << kScript;
    pid_ = gamerun::StartGame(dir_, CaptureEnv({{"SDL_VIDEODRIVER", "offscreen"},
                                                {"ZT_INPUT_SCRIPT", (dir_ / "play.txt").string()},
                                                {"ZT_FRAME_TIME", "0.05"}}));
    ASSERT_TRUE(CaptureUntilAfter("Sub_done", 900)) << Log();
    const std::string log = Log();

    for (const char* lack :
         {"SubmarineLevel:", "rakieta nie dodana!", "niby przywiazany", "No socket to tie"})
        EXPECT_EQ(gamerun::Count(log, lack), 0u) << lack << "\n" << log;

    // The patch where the partner puts it: across the picture the place
    // seen from the marker (the height of the eye and the bob move it only
    // up and down).
    for (int i = 0; i < 2; ++i) {
        Bmp shot;
        ASSERT_TRUE(ReadScreenshot(dir_, i, &shot)) << i;
        const Pair& p = kPairs[i];
        const glm::vec3 patch{p.submarine.x + kPatchOffset.x, 60.0f, p.submarine.y + kPatchOffset.y};
        const screenprobe::View view{{p.player.x, 60.0f, p.player.y}, {0, 0, 1}, {0, 1, 0}, kFov};
        const float expected = screenprobe::OnScreen(view, shot, patch).x;
        // Searched an eighth of the width either side: the bots' own
        // colours stay out of it.
        const int reach = shot.width / 8;
        double sum = 0;
        int count = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = std::max(0, int(expected) - reach); x < std::min(shot.width, int(expected) + reach);
                 ++x)
                if (Magenta(shot.At(x, y))) {
                    sum += x;
                    ++count;
                }
        ASSERT_GT(count, 0) << "no patch in picture " << i;
        // 8 units of slack in the arrival and the patch's own width.
        EXPECT_NEAR(sum / count, expected, 0.03 * shot.width) << "picture " << i;
    }

    // The rockets' roar: 50 ms blocks where the whine stands over its
    // neighbourhood, gathered into shots.
    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(Capture());
    ASSERT_EQ(out.rate, kRate);
    // From the level's first teleport on: the loading screen's music before
    // it is no business of the cannon's.
    const size_t start = MarkFrame(log, "Teleport l8_MarkerGracza0"), crane = MarkFrame(log, "Sub_crane"),
                 warehouse = MarkFrame(log, "Sub_warehouse"), done = MarkFrame(log, "Sub_done");
    ASSERT_NE(done, gamerun::CaptureMarks::kNever) << log;
    const int block = int(kFrame * kRate);
    std::vector<double> shots;
    bool inShot = false;
    for (size_t at = start; at + block < done; at += block) {
        const double level = audiotest::BlockLevel(out, at, block, kWhine, kRate);
        const double beside = std::max(audiotest::BlockLevel(out, at, block, kWhine - 300, kRate),
                                       audiotest::BlockLevel(out, at, block, kWhine + 300, kRate));
        const bool whine = level > -70.0 && level > beside + 10.0;
        if (whine && !inShot) shots.push_back(double(at) / kRate);
        inShot = whine;
    }
    const double craneAt = double(crane) / kRate, warehouseAt = double(warehouse) / kRate;
    ASSERT_GE(shots.size(), 1u) << "no rocket heard";
    EXPECT_GE(shots.front(), craneAt) << "a rocket before the crane";
    for (size_t i = 1; i < shots.size(); ++i)
        EXPECT_GE(shots[i] - shots[i - 1], 5.0 - 2 * kFrame) << "rocket " << i << " at " << shots[i];
    // Inside the warehouse (a second after the teleport) none.
    for (const double s : shots)
        EXPECT_LT(s, warehouseAt + 1.5) << "a rocket inside the warehouse at " << s;

    // The script's gate: set past the crane, unset in the warehouse.
    const size_t set = log.find("zmienna submarine_strzela set!"), passed = log.find("Sub_crane");
    ASSERT_NE(set, std::string::npos) << log;
    EXPECT_GT(set, passed);
    EXPECT_LT(set, log.find("Sub_warehouse"));
    EXPECT_NE(log.find("zmienna submarine_strzela unset!", log.find("Sub_warehouse")), std::string::npos);
}

} // namespace
} // namespace submarine_run_test
