// The rain of worlds\yard_rain.w in the real game, headless on a script at 30
// frames a second, with "Debug 1" and without post-processing (the eye's
// adaptation would change the picture by itself). He flies: turned a quarter
// west he watches the open yard, a screenshot every other frame; then he is
// put inside the hut's ground storey ("Teleport yard_rain_hut_view", the eye
// 150 up under the ceiling at 304) and, turned to face east, watches its east
// wall the same way. The same script on worlds\yard.w, the same yard without
// the "Rain" object, gives the open view's pictures without the rain: the
// rain's pixels are those brighter in the wet picture than in the dry one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Options.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/RainShare.h"
#include "tests/integration/ScriptedShots.h"
#include "tests/support/Rgb.h"
#include "tests/support/WorldPlaces.h"

namespace rain_program_test {

namespace {

constexpr int kOpenShots = 150, kHutShots = 30, kFirstShot = 240, kShotEvery = 2;
constexpr int kHutFrame = kFirstShot + kShotEvery * kOpenShots + 10, kFirstHutShot = kHutFrame + 20;
// A pixel the rain brightens by more than this (the sum of its channels)
// counts as rain: faint streaks far off count too, or the few near ones
// would decide the share.
constexpr int kSlack = 3;

std::string Shots(int first, int count) {
    std::string s;
    for (int k = 0; k < count; ++k) {
        const int frame = first + k * kShotEvery;
        s += std::to_string(frame) + " key 66 down\n" + std::to_string(frame + 1) + " key 66 up\n";
    }
    return s;
}

std::string Script() {
    return "222 console mucha 1\n"
           "223 mouse -524 0\n" +
           Shots(kFirstShot, kOpenShots) + std::to_string(kHutFrame) +
           " console Teleport yard_rain_hut_view\n" + std::to_string(kHutFrame + 1) + " mouse 1048 0\n" +
           Shots(kFirstHutShot, kHutShots);
}

struct Runs {
    std::vector<Bmp> wet, dry; // the wet run's open and hut pictures; the dry run's open ones
    std::string wetLog;
};

const Runs& TheRuns() {
    static const Runs runs = [] {
        Runs r;
        const std::string script = Script();
        for (const bool wet : {true, false}) {
            const std::filesystem::path dir = gamerun::CopyDemoData("zt_rain_program_", wet ? "wet" : "dry");
            // At 160 x 120: the streaks' share of the picture stays as
            // steady as at twice the size, and a streak under the sky still
            // shows in the hut's view.
            std::vector<Bmp> shots = gamerun::ScriptedShots(
                dir, wet ? "worlds\\yard_rain.w" : "worlds\\yard.w", script.c_str(),
                wet ? kOpenShots + kHutShots : kOpenShots, "0.033333",
                "DrawPostprocess 0\r\nDebug 1\r\nscreenwidth 160\r\nscreenheight 120\r\n");
            if (wet) r.wetLog = gamerun::ReadFile(dir / "!console.txt");
            (wet ? r.wet : r.dry) = std::move(shots);
            std::filesystem::remove_all(dir);
        }
        return r;
    }();
    return runs;
}

int Sum(uint32_t pixel) {
    return support::Channels(pixel).Sum();
}

class RainProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(TheRuns().wet.size(), size_t(kOpenShots + kHutShots)) << TheRuns().wetLog;
        ASSERT_EQ(TheRuns().dry.size(), size_t(kOpenShots));
    }
    // The rain's pixels of an open-view picture; `darker` counts those the
    // wet picture has darker than the dry one.
    static int RainPixels(size_t k, int* darker) {
        const Bmp &wet = TheRuns().wet[k], &dry = TheRuns().dry[k];
        int rain = 0;
        *darker = 0;
        for (size_t i = 0; i < wet.px.size(); ++i) {
            rain += Sum(wet.px[i]) > Sum(dry.px[i]) + kSlack;
            *darker += Sum(wet.px[i]) < Sum(dry.px[i]) - kSlack;
        }
        return rain;
    }
};
GAMERUN_SHARED_SUITE(RainProgram);

// Under the ceiling nothing else moves: the rain's pixels would be those
// brighter than the darkest each pixel is over the pictures, as the streaks
// fall through. Right of where the east wall's inner face meets the
// stairwell's south edge (z = -950; the stairwell beyond, to the left, is
// open to the sky) all lies under the ceiling: ceiling, wall, floor and the
// crate show no rain pixel in any picture, where out in the open every
// picture shows the rain.
TEST_F(RainProgram, NoRainShowsUnderTheHutsCeiling) {
    const Runs& runs = TheRuns();
    ASSERT_NE(runs.wetLog.find("CPlayer::TeleportTo (800.000000, 150.000000, -1200.000000)"),
              std::string::npos)
        << runs.wetLog;
    const std::vector<Bmp> hut(runs.wet.begin() + kOpenShots, runs.wet.end());
    const int width = hut[0].width, height = hut[0].height;
    const glm::dvec3 eye(800, 150, -1200);
    const glm::dvec3 edge = support::ViewNdc(eye, eye + glm::dvec3(1, 0, 0), CurrentFOV,
                                             double(width) / height, glm::dvec3(1467, 150, -950));
    const int from = int(std::ceil((edge.x + 1.0) * 0.5 * width));
    ASSERT_GT(from, 0);
    ASSERT_LT(from, width / 3) << "most of the picture under the ceiling";
    std::vector<int> darkest(hut[0].px.size(), 3 * 255);
    for (const Bmp& shot : hut)
        for (size_t i = 0; i < shot.px.size(); ++i)
            darkest[i] = std::min(darkest[i], Sum(shot.px[i]));
    std::string rainy;
    for (size_t k = 0; k < hut.size(); ++k) {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = from; x < width; ++x)
                n += Sum(hut[k].At(x, y)) > darkest[size_t(y * width + x)] + kSlack;
        if (n) rainy += " " + std::to_string(k) + ": " + std::to_string(n);
    }
    EXPECT_EQ(rainy, "") << "pictures with rain pixels under the ceiling, right of column " << from;
    for (size_t k = 0; k < size_t(kOpenShots); k += 10) {
        int darker = 0;
        EXPECT_GT(RainPixels(k, &darker), 0) << "open picture " << k;
    }
}

// Out in the open the rain covers about the same part of the picture in
// every one of the pictures, over 300 frames, without pulses: the wet
// pictures are the dry ones with the rain added on, never darker. The count
// of the sheets in view (some 15 of the 119 spread around the eye) still
// makes the share vary: within a third and two and a half times its mean.
TEST_F(RainProgram, TheRainsShareOfThePictureStaysSteady) {
    std::vector<double> shares;
    for (size_t k = 0; k < size_t(kOpenShots); ++k) {
        int darker = 0;
        const int rain = RainPixels(k, &darker);
        EXPECT_EQ(darker, 0) << k;
        shares.push_back(double(rain) / double(TheRuns().wet[k].px.size()));
    }
    EXPECT_TRUE(rainshare::StaysWithin(shares, 0.005, 1.0 / 3.0, 2.5));
}

} // namespace

} // namespace rain_program_test
