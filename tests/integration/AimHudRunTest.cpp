// The real game headless on level_01 on fast frames, with the
// start kit's weapon in hand, whose dispersion this run's data raises to 2
// degrees so that the crosshair's gap shows at this size:
//   - put before the contact, a civilian, the crosshair's bars are green;
//     put before the guard, they are red;
//   - standing, the top bar lies 16 units (the dispersion x 8) over the
//     centre; running, six times the spread puts it 96 units over;
//   - killed, the screen turns black and the death line shows in red about
//     the centre.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"

namespace aim_hud_run_test {

namespace {

namespace fs = std::filesystem;

// Level frames. W (17) walks, left shift (42) runs, F8 (66) takes a picture.
constexpr const char* kScript = "210 console Teleport contact_view\n"
                                "250 key 66 down\n251 key 66 up\n"
                                "260 console Teleport guard_view\n"
                                "300 key 66 down\n301 key 66 up\n"
                                "310 console Teleport game_start_point\n"
                                "340 key 66 down\n341 key 66 up\n"
                                "345 key 42 down\n346 key 17 down\n"
                                "375 key 66 down\n376 key 66 up\n"
                                "380 key 17 up\n381 key 42 up\n"
                                "385 console Health -1\n"
                                "440 key 66 down\n441 key 66 up\n"
                                "450 console Teleport game_start_point\n";

constexpr float kDispersion = 2.0f;

const gamerun::SharedRun& Level01() {
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_aim_hud_", "AimHudRun",
        [](const fs::path& dir) {
            // The HUD is all it reads: the simple pipeline draws the world
            // behind it for far less.
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 320\nscreenheight 240\nSimpleRender 1\nrunworld "
                   "worlds\\level_01.w\n";
            std::ifstream in(dir / "scripts" / "items.txt", std::ios::binary);
            std::stringstream items;
            items << in.rdbuf();
            in.close();
            std::ofstream(dir / "scripts" / "items.txt", std::ios::binary) << std::regex_replace(
                items.str(), std::regex("dispersion [0-9.]+"), "dispersion " + std::to_string(kDispersion));
            std::ofstream(dir / "script.txt") << kScript;
            return gamerun::Environment{{"ZT_FRAME_TIME", "0.033"},
                                        {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}};
        },
        [](const std::string& log) {
            return log.find("Teleport game_start_point") != log.rfind("Teleport game_start_point");
        },
        300);
    return run;
}

Bmp Shot(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "zt_screen%04d.bmp", n);
    Bmp b;
    EXPECT_TRUE(ReadBmp(Level01().dir / name, &b)) << name;
    return b;
}

struct Rgb {
    int r, g, b;
};
Rgb At(const Bmp& b, int x, int y) {
    const uint32_t p = b.At(x, y);
    return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
}
std::string Describe(Rgb c) {
    std::ostringstream s;
    s << "(" << c.r << "," << c.g << "," << c.b << ")";
    return s.str();
}

// The middle row of the crosshair's top bar, which runs from 12 + gap units
// over the centre to gap units over it.
int TopBarRow(const Bmp& b, float gap) {
    return int(b.height / 2 - (6 + gap) * b.height / 768.0f);
}

bool Plain(Rgb c) {
    return std::abs(c.r - 0xB5) < 16 && std::abs(c.g - 0xB2) < 16 && std::abs(c.b - 0x96) < 16;
}

class AimHudRun : public ::testing::Test {
  protected:
    static void TearDownTestSuite() { fs::remove_all(Level01().dir); }
};
GAMERUN_SHARED_SUITE(AimHudRun);

TEST_F(AimHudRun, TheCrosshairIsGreenOverTheContactAndRedOverTheGuard) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    const Bmp contactShot = Shot(0), guardShot = Shot(1);
    ASSERT_GT(contactShot.width, 0);
    const int row = TopBarRow(contactShot, kDispersion * 8), x = contactShot.width / 2;
    const Rgb contact = At(contactShot, x, row), guard = At(guardShot, x, row);
    // The screen's own tints (a hit's pulse) may dim them.
    EXPECT_TRUE(contact.g > 120 && contact.g > contact.r + 60 && contact.g > contact.b + 60)
        << Describe(contact);
    EXPECT_TRUE(guard.r > 120 && guard.r > guard.g + 60 && guard.r > guard.b + 60) << Describe(guard);
}

TEST_F(AimHudRun, RunningOpensTheBarsSixTimesAsWideAsStanding) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    const Bmp standing = Shot(2), running = Shot(3);
    ASSERT_GT(standing.width, 0);
    const int near = TopBarRow(standing, kDispersion * 8), far = TopBarRow(standing, kDispersion * 8 * 6);
    const int x = standing.width / 2;
    EXPECT_TRUE(Plain(At(standing, x, near))) << Describe(At(standing, x, near));
    EXPECT_FALSE(Plain(At(standing, x, far))) << Describe(At(standing, x, far));
    EXPECT_TRUE(Plain(At(running, x, far))) << Describe(At(running, x, far));
    EXPECT_FALSE(Plain(At(running, x, near))) << Describe(At(running, x, near));
}

TEST_F(AimHudRun, DeathBlacksTheScreenUnderTheDeathLine) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    const Bmp dead = Shot(4);
    const int w = dead.width, h = dead.height;
    const float sy = h / 768.0f;
    ASSERT_GT(w, 0);
    for (const auto& [x, y] :
         {std::pair{4, 4}, std::pair{w - 4, 4}, std::pair{4, h - 4}, std::pair{w - 4, h - 4}})
        EXPECT_EQ(dead.At(x, y) & 0xFFFFFF, 0u) << x << "," << y;
    // The line, centred 2 units right of the centre and 360 units down.
    int red = 0, left = w, right = 0;
    for (int y = int(340 * sy); y < int(390 * sy); ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c = At(dead, x, y);
            if (c.r > 90 && c.r > 2 * c.g && c.r > 2 * c.b) {
                ++red;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    EXPECT_GT(red, 10);
    EXPECT_NEAR((left + right) / 2.0, w / 2.0 + 2 * w / 1024.0, 6.0);
}

} // namespace
} // namespace aim_hud_run_test
