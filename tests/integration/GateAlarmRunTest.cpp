// The real game headless on level_01 (tools/gen_levels.py) at 320 x 240 on
// fast frames, with the script variables reported:
//   - put before the gate, the player walks north across the gate's trigger
//     box: it sets "Gate_Alarm", and the warning lamp, whose gate tests the
//     variable as "gate_alarm", lights; put back at the same place, its glow
//     shows where the lamp projects, and did not before;
//   - "!variables.txt" names the zone that set the variable;
//   - put before the crawl passage, the player walks north across the box at
//     its mouth, which crouches him, and on into the passage: the white
//     stripe on its end wall, level with the crouched eye and on the
//     passage's axis, shows in the middle of the view.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScreenProbe.h"

namespace gate_alarm_run_test {

namespace {

namespace fs = std::filesystem;

// Level frames. W (17) walks, F8 (66) takes a picture.
constexpr const char* kScript = "210 console Teleport gate_view\n"
                                "240 key 66 down\n241 key 66 up\n"
                                "245 key 17 down\n345 key 17 up\n"
                                "350 console Teleport gate_view\n"
                                "380 key 66 down\n381 key 66 up\n"
                                "390 console Teleport passage_view\n"
                                "420 key 17 down\n500 key 17 up\n"
                                "530 key 66 down\n531 key 66 up\n"
                                "540 console Teleport game_start_point\n";

// tools/gen_levels.py's places: the view before the gate and the lamp.
constexpr glm::vec3 kGateView{500.0f, 0.0f, -100.0f};
constexpr glm::vec3 kWarningLamp{640.0f, 250.0f, 572.0f};
// The standing eye over the ground: the standing body's middle (36) and
// the head height over it (46).
constexpr float kStandingEye = 82.0f;
// The game's default view: 1.1 times 45 degrees, vertically.
constexpr float kFov = 1.1f * 0.7853982f;

const gamerun::SharedRun& Level01() {
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_gate_alarm_", "GateAlarmRun",
        [](const fs::path& dir) {
            // The channel's water and the grass lie behind the compound's
            // wall or outside every view the pictures take (they come out
            // the same without them), and cost a third of each frame.
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 320\nscreenheight 240\nrunworld "
                   "worlds\\level_01.w\nRaportVariables 1\nDrawWater 0\nDrawGrass 0\n";
            std::ofstream(dir / "script.txt") << kScript;
            return gamerun::Environment{{"ZT_FRAME_TIME", "0.033"},
                                        {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}};
        },
        [](const std::string& log) { return log.find("Teleport game_start_point") != std::string::npos; },
        300);
    return run;
}

Bmp Shot(int n) {
    Bmp b;
    EXPECT_TRUE(ReadScreenshot(Level01().dir, n, &b)) << "screenshot " << n;
    return b;
}

struct Rgb {
    int r, g, b;
};
Rgb At(const Bmp& b, int x, int y) {
    const uint32_t p = b.At(x, y);
    return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
}

// The lamp's warm glow; the grey cloud and the wall's top there are not.
bool Glow(Rgb c) {
    return c.r > 220 && c.g > 190;
}

// The white stripe in the passage's shade: a light neutral grey, unlike the
// brick's red and its darker mortar.
bool Stripe(Rgb c) {
    return c.r > 62 && std::abs(c.r - c.g) < 8 && std::abs(c.r - c.b) < 10;
}

std::string Describe(Rgb c) {
    std::ostringstream s;
    s << "(" << c.r << "," << c.g << "," << c.b << ")";
    return s.str();
}

class GateAlarmRun : public ::testing::Test {
  protected:
    static void TearDownTestSuite() { fs::remove_all(Level01().dir); }
};
GAMERUN_SHARED_SUITE(GateAlarmRun);

TEST_F(GateAlarmRun, TheGateZoneLightsTheLampGatedOnTheVariableInAnotherCase) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    EXPECT_EQ(gamerun::Count(Level01().Log(), "level_01 gate alarm"), 1u) << Level01().Log();
    EXPECT_EQ(gamerun::Count(Level01().Log(), "level_01 warning lamp lit"), 1u) << Level01().Log();
    const Bmp before = Shot(0), after = Shot(1);
    ASSERT_GT(after.width, 0);
    const screenprobe::View view{
        kGateView + glm::vec3(0.0f, kStandingEye, 0.0f), {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, kFov};
    const glm::vec2 lamp = screenprobe::OnScreen(view, after, kWarningLamp);
    const int x = int(lamp.x), y = int(lamp.y);
    ASSERT_TRUE(x > 2 && y > 2 && x + 2 < after.width && y + 2 < after.height) << lamp.x << "," << lamp.y;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            EXPECT_TRUE(Glow(At(after, x + dx, y + dy)))
                << x + dx << "," << y + dy << " lit " << Describe(At(after, x + dx, y + dy));
            EXPECT_FALSE(Glow(At(before, x + dx, y + dy)))
                << x + dx << "," << y + dy << " before " << Describe(At(before, x + dx, y + dy));
        }
}

TEST_F(GateAlarmRun, TheVariablesReportNamesTheZoneThatSetTheAlarm) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    const std::string report = Level01().Read("!variables.txt");
    EXPECT_EQ(gamerun::Count(report, "zmienna Gate_Alarm set by gate_alarm_zone"), 1u) << report;
}

TEST_F(GateAlarmRun, ThePassageZoneCrouchesThePlayerToTheStripesHeight) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    EXPECT_EQ(gamerun::Count(Level01().Log(), "level_01 crouch"), 1u) << Level01().Log();
    const Bmp b = Shot(2);
    ASSERT_GT(b.width, 0);
    // The stripe stands on the passage's axis at the crouched eye's height,
    // so it projects to the middle of the view wherever along the passage
    // the walk ended; from a standing eye, 42 higher, it would show far
    // below the middle, and a player not crouched would not get under the
    // roof.
    // Beside the crosshair's bars, which lie on the middle.
    const int cx = b.width / 2, cy = b.height / 2;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx : {-16, -12, 12, 16})
            EXPECT_TRUE(Stripe(At(b, cx + dx, cy + dy)))
                << cx + dx << "," << cy + dy << " " << Describe(At(b, cx + dx, cy + dy));
    // Well below the middle the wall, not the stripe.
    EXPECT_FALSE(Stripe(At(b, cx, cy + b.height / 8))) << Describe(At(b, cx, cy + b.height / 8));
}

} // namespace

} // namespace gate_alarm_run_test
