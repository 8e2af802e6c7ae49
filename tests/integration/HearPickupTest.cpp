// Runs the real game headless on the arena with a script, its sound captured
// on the game's clock: the player walks from the start over the shotgun lying on his way
// (past level frame 252, so its pickup is heard) and back. The pickup's
// chime (tools/gen_sounds.sh: 1400 Hz, then 2100 Hz) is heard exactly once,
// after the walk starts; a screenshot before the walk shows the pickup
// where GLM projects it from the start's eye, one after the walk back shows
// the floor there.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/integration/ArmedBots.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/SoundCapture.h"
#include "tests/platform/AudioChild.h"
#include "tests/support/Rgb.h"

namespace hear_pickup_test {

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = kRate / 50;
constexpr double kChimeHz = 2100, kAsideHz = 1700;

// 20 frames a second of game time. A screenshot (F8) at the start, the walk
// over the shotgun from frame 260 (reached after about 0.8 s), back again, a
// screenshot from about where he started. The armed bots are sent away
// first: their shots, ricochets and cries would be heard.
const std::string kScript = armedbots::OutLines() + "240 key 66 down\n"
                                                    "241 key 66 up\n"
                                                    "258 console Listen_walk\n"
                                                    "260 key W down\n"
                                                    "290 key W up\n"
                                                    "292 key S down\n"
                                                    "322 key S up\n"
                                                    "330 key 66 down\n"
                                                    "331 key 66 up\n"
                                                    "340 console Listen_end\n";

// The start's view: the eye 46 above the body's position (feet on the floor
// at 36 below it), looking along +z; the lens spans 1.1 x 45 degrees
// vertically.
const glm::vec3 kEye(0.0f, 82.5f, -600.0f);
constexpr float kFov = 1.1f * 0.7853982f;
// The shotgun's model: 22 x 10 x 44, lying on the floor around (0, 0, -400).
constexpr float kHalfX = 11.0f, kHeight = 10.0f, kHalfZ = 22.0f, kZ = -400.0f;

glm::vec2 OnScreen(const Bmp& shot, const glm::vec3& p) {
    const glm::vec4 c =
        glm::lookAtLH(kEye, kEye + glm::vec3(0, 0, 1), glm::vec3(0, 1, 0)) * glm::vec4(p, 1.0f);
    const float aspect = float(shot.width) / float(shot.height);
    const glm::vec2 ndc(c.x / c.z / std::tan(0.5f * kFov * aspect), c.y / c.z / std::tan(0.5f * kFov));
    return {(ndc.x + 1.0f) * 0.5f * float(shot.width), (1.0f - ndc.y) * 0.5f * float(shot.height)};
}

// The mean colour of the pixels inside a rectangle.
support::Rgb Mean(const Bmp& bmp, int x0, int y0, int x1, int y1) {
    int r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x, ++n) {
            const support::Rgb p = support::Channels(bmp.At(x, y));
            r += p.r, g += p.g, b += p.b;
        }
    return {r / n, g / n, b / n};
}

int Distance(const support::Rgb& a, const support::Rgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

class HearPickup : public gamerun::ListeningRun {
  protected:
    HearPickup() : ListeningRun("zt_hear_pickup_") {}
};

TEST_F(HearPickup, WalkingOverTheShotgunChimesOnceAndTakesItFromTheFloor) {
    // At 640 x 480: the shotgun on the floor is a few pixels high.
    std::ofstream(dir_ / "zt.cfg") << "screenwidth 640\r\nscreenheight 480\r\nBackupConsole 0\r\n"
                                      "numconsolelines 0\r\nDifficulty 1\r\nrunworld worlds\\arena.w\r\n";
    std::ofstream(dir_ / "play.txt") << kScript;
    pid_ = gamerun::StartGame(dir_, CaptureEnv({{"SDL_VIDEODRIVER", "offscreen"},
                                                {"ZT_INPUT_SCRIPT", (dir_ / "play.txt").string()},
                                                {"ZT_FRAME_TIME", "0.05"}}));
    ASSERT_TRUE(gamerun::WaitWhileRunning(
        pid_, [&] { return Log().find("Listen_end\n") != std::string::npos; }, 300, [&] { return Log(); }))
        << Log();
    kill(pid_, SIGTERM);
    ASSERT_EQ(gamerun::WaitExit(pid_, 120), 0);
    pid_ = -1;

    // The chime: 20 ms blocks whose 2100 Hz stands out, runs of them closer
    // than 0.1 s together counted as one.
    const audiotest::WaveOutput out = audiotest::ReadWaveOutput(Capture());
    ASSERT_EQ(out.channels, 2);
    const std::string log = Log();
    const size_t walk = MarkFrame(log, "Listen_walk\n"), end = MarkFrame(log, "Listen_end\n");
    ASSERT_NE(end, gamerun::CaptureMarks::kNever) << log;
    int chimes = 0;
    size_t first = 0, last = 0;
    for (size_t f = 0; f + kBlock <= out.samples.size() / 2; f += kBlock) {
        const double level = audiotest::BlockLevel(out, f, kBlock, kChimeHz, kRate);
        if (level < -40.0 || level < audiotest::BlockLevel(out, f, kBlock, kAsideHz, kRate) + 10.0) continue;
        if (chimes == 0 || f > last + kRate / 10) {
            ++chimes;
            if (chimes == 1) first = f;
        }
        last = f;
    }
    EXPECT_EQ(chimes, 1);
    EXPECT_GE(first, walk) << "not before the walk";
    EXPECT_LT(first, end);

    Bmp before, after;
    ASSERT_TRUE(ReadBmp(dir_ / "zt_screen0000.bmp", &before));
    ASSERT_TRUE(ReadBmp(dir_ / "zt_screen0001.bmp", &after));
    // The model's box on the picture, and inside it the middle of its near
    // face and top.
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 p(corner & 1 ? kHalfX : -kHalfX, corner & 2 ? kHeight : 0.0f,
                          kZ + (corner & 4 ? kHalfZ : -kHalfZ));
        const glm::vec2 q = OnScreen(before, p);
        left = std::min(left, q.x), right = std::max(right, q.x);
        top = std::min(top, q.y), bottom = std::max(bottom, q.y);
    }
    ASSERT_GT(right - left, 8.0f) << "the pickup is in the start's view";
    const int x0 = int(left) + 3, x1 = int(right) - 3, y0 = int(top) + 3, y1 = int(bottom) - 3;
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);
    // The floor beside it, both times: left and right of the box.
    const int w = x1 - x0;
    const support::Rgb floorBefore = Mean(before, x0 - w - 8, y0, x0 - 8, y1);
    const support::Rgb floorAfter = Mean(after, x0 - w - 8, y0, x0 - 8, y1);
    const support::Rgb there = Mean(before, x0, y0, x1, y1);
    const support::Rgb gone = Mean(after, x0, y0, x1, y1);
    // The shotgun's blue (gen_weapons.py's tint of the metal plates): blue
    // over green over red, far from the floor's colour.
    EXPECT_TRUE(there.b > there.g && there.g > there.r) << there.r << " " << there.g << " " << there.b;
    EXPECT_GT(Distance(there, floorBefore), 60);
    EXPECT_LT(Distance(gone, floorAfter), 40) << "floor where the pickup lay";
    EXPECT_GT(Distance(there, gone), 60);
}

} // namespace

} // namespace hear_pickup_test
