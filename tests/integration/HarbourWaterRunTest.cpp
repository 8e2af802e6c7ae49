// The real game headless on level_02 (tools/gen_levels.py), whose level
// script sets "no_water_specular" (tools/gen_level_scripts.py), beside a
// run on a copy of the data with that line removed. The sky light is turned
// to shine from straight north, 10 degrees up, so that from "harbour_view"
// (south of the basin, looking north) its mirror image falls on the water
// 80 / tan(10 degrees) ahead; the same view is taken in both runs:
//   - with the line, no highlight shows there;
//   - without it the sun glitters there;
//   - the two pictures differ nowhere but on the basin.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScreenProbe.h"

namespace harbour_water_run_test {

namespace {

namespace fs = std::filesystem;

// Level frames at 0.033 s; F8 (66) takes the picture. Rotation 180 sends
// the light south, so that its source lies north.
constexpr const char* kScript = "205 console SkyLightRotation 180\n"
                                "205 console SkyLightPitch 10\n"
                                "206 console SkyLightDirection\n"
                                "210 console Teleport harbour_view\n"
                                "240 key 66 down\n241 key 66 up\n"
                                "250 console Water_done\n";

// The view and the basin, 768 wide about x -500, from z 116 north to 2804
// (the square "water" and the tiles north of it).
constexpr glm::vec3 kEye{-500.0f, 82.0f, -100.0f};
constexpr float kWater = 2.0f, kBasinNear = 500.0f - 384.0f, kBasinFar = 2804.0f;
constexpr float kPitch = 10.0f * 0.01745329f;
constexpr float kFov = 1.1f * 0.7853982f;

gamerun::SharedRun Run(bool keepRule) {
    return gamerun::RunShared(
        "zt_harbour_water_", keepRule ? "HarbourWaterRun_rule" : "HarbourWaterRun_norule",
        [keepRule](const fs::path& dir) {
            if (!keepRule) {
                const fs::path script = dir / "scripts" / "ai" / "level_02.txt";
                std::istringstream in(gamerun::ReadFile(script));
                std::string kept, line;
                while (std::getline(in, line))
                    if (line.rfind("no_water_specular", 0) != 0) kept += line + "\n";
                std::ofstream(script, std::ios::trunc) << kept;
            }
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 320\nscreenheight 240\nrunworld worlds\\level_02.w\n";
            std::ofstream(dir / "script.txt") << kScript;
            return gamerun::Environment{{"ZT_FRAME_TIME", "0.033"},
                                        {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}};
        },
        [](const std::string& log) { return log.find("Water_done") != std::string::npos; }, 200);
}

const gamerun::SharedRun& WithRule() {
    static const gamerun::SharedRun run = Run(true);
    return run;
}
const gamerun::SharedRun& WithoutRule() {
    static const gamerun::SharedRun run = Run(false);
    return run;
}

Bmp Picture(const gamerun::SharedRun& run) {
    Bmp b;
    EXPECT_TRUE(ReadBmp(run.dir / "zt_screen0000.bmp", &b)) << run.Log();
    return b;
}

int Lowest(uint32_t p) {
    return std::min({int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)});
}

const screenprobe::View kView{kEye, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, kFov};

class HarbourWaterRun : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        fs::remove_all(WithRule().dir);
        fs::remove_all(WithoutRule().dir);
    }
    void SetUp() override {
        ASSERT_TRUE(WithRule().reached) << WithRule().Log();
        ASSERT_TRUE(WithoutRule().reached) << WithoutRule().Log();
    }
};
GAMERUN_SHARED_SUITE(HarbourWaterRun);

TEST_F(HarbourWaterRun, TheSunsMirrorImageGlittersOnlyWithoutTheLevelsRule) {
    const Bmp with = Picture(WithRule()), without = Picture(WithoutRule());
    ASSERT_GT(with.width, 0);
    ASSERT_EQ(with.width, without.width);
    const float ahead = (kEye.y - kWater) / std::tan(kPitch);
    const glm::vec2 q = screenprobe::OnScreen(kView, with, {kEye.x, kWater, kEye.z + ahead});
    // The waves' normals scatter the image around its point.
    const int r = with.height / 24, x = int(q.x), y = int(q.y);
    // With the rule the water there mirrors the sky beyond the basin, bright
    // but not white.
    int glitter = 0, glitterWith = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            glitter += Lowest(without.At(x + dx, y + dy)) >= 200 ? 1 : 0;
            glitterWith += Lowest(with.At(x + dx, y + dy)) >= 200 ? 1 : 0;
        }
    EXPECT_GT(glitter, 0) << "around " << x << "," << y;
    EXPECT_EQ(glitterWith, 0) << "around " << x << "," << y;
}

TEST_F(HarbourWaterRun, TheTwoViewsDifferOnlyOnTheBasin) {
    const Bmp with = Picture(WithRule()), without = Picture(WithoutRule());
    ASSERT_GT(with.width, 0);
    ASSERT_EQ(with.px.size(), without.px.size());
    const float farRow = screenprobe::OnScreen(kView, with, {kEye.x, kWater, kBasinFar}).y;
    const float nearRow = screenprobe::OnScreen(kView, with, {kEye.x, kWater, kBasinNear}).y;
    int differing = 0;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x) {
            if (with.At(x, y) == without.At(x, y)) continue;
            ++differing;
            EXPECT_TRUE(y >= int(farRow) - 1 && y <= int(nearRow) + 1)
                << x << "," << y << " off the basin's rows " << farRow << ".." << nearRow;
            if (HasFailure()) return;
        }
    EXPECT_GT(differing, 0);
}

} // namespace

} // namespace harbour_water_run_test
