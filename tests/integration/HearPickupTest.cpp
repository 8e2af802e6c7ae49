// Runs the real game headless on the arena with a script, its sound captured
// on the game's clock: the player walks from the start over the shotgun lying on his way
// (past level frame 252, so its pickup is heard) and back. The pickup's
// chime (tools/gen_sounds.sh: 1400 Hz, then 2100 Hz) is heard exactly once,
// after the walk starts; a screenshot before the walk shows the pickup
// where GLM projects it from the start's eye (its blue steel along it), one
// after the walk back shows the floor there.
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
// The shotgun's pickup (tools/gun_shapes.py's shape, 69 from butt to
// muzzle, made 44 long: x 44/69) lying along +z on the floor around
// (0, 0, -400): 2.42 wide and 5.49 high. Its blued steel, seen from above,
// runs from the receiver's rear 8.61 behind its middle to the muzzle 22
// ahead, at most 5.49 up; the wooden fore-end, 4.91 high, lies over it from
// 1.59 to 7.97 ahead.
constexpr float kHalfX = 1.21f, kHeight = 5.49f, kHalfZ = 22.0f, kZ = -400.0f;
constexpr float kSteelRear = -8.61f, kSteelFront = 22.0f;
constexpr float kForeEndRear = 1.59f, kForeEndFront = 7.97f, kForeEndTop = 4.91f;

bool Blue(const support::Rgb& c) {
    return c.b >= c.r + 50 && c.b >= c.g + 40;
}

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
    // The model's box on the picture.
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 p(corner & 1 ? kHalfX : -kHalfX, corner & 2 ? kHeight : 0.0f,
                          kZ + (corner & 4 ? kHalfZ : -kHalfZ));
        const glm::vec2 q = OnScreen(before, p);
        left = std::min(left, q.x), right = std::max(right, q.x);
        top = std::min(top, q.y), bottom = std::max(bottom, q.y);
    }
    const int x0 = int(left), x1 = int(right), y0 = int(top),
              y1 = std::min(int(bottom), int(before.height) - 1);
    ASSERT_GT(y1 - y0, 8) << "the pickup is in the start's view";
    // Its blued steel shows in the rows it covers on the picture, but where
    // the fore-end lies over it: a row is blue where one pixel of the box's
    // width is.
    const int steelTop = int(OnScreen(before, {0.0f, kHeight, kZ + kSteelFront}).y);
    const int steelBottom = std::min(int(OnScreen(before, {0.0f, kHeight, kZ + kSteelRear}).y), y1);
    ASSERT_GT(steelBottom - steelTop, 4);
    auto blueRows = [&](const Bmp& shot) {
        int rows = 0;
        for (int y = steelTop; y <= steelBottom; ++y) {
            bool found = false;
            for (int x = x0; x <= x1 && !found; ++x)
                found = Blue(support::Channels(shot.At(x, y)));
            rows += found;
        }
        return rows;
    };
    // The fore-end's rows, and one row at either end of the steel that
    // may fall half on the floor.
    const int foreEnd = int(OnScreen(before, {0.0f, kForeEndTop, kZ + kForeEndRear}).y) -
                        int(OnScreen(before, {0.0f, kForeEndTop, kZ + kForeEndFront}).y) + 1;
    EXPECT_GE(blueRows(before), steelBottom - steelTop + 1 - foreEnd - 2)
        << "the shotgun's blue where GLM puts it";
    EXPECT_EQ(blueRows(after), 0) << "gone from the floor";
    // Back where he started, the floor beside it on either side looks as
    // it did (the gun lies along a seam between two tiles, so that only
    // the floor beside it tells the view came back).
    const int w = std::max(x1 - x0, 4);
    for (const int left : {x0 - w - 8, x1 + 8}) {
        const int right = left + w;
        EXPECT_LT(Distance(Mean(before, left, y0, right, y1), Mean(after, left, y0, right, y1)), 30)
            << "the floor from " << left << " to " << right;
    }
}

} // namespace

} // namespace hear_pickup_test
