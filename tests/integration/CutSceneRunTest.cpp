// The real game headless on level_01 at 320 x 240 on fast frames of 0.033 s,
// playing the gate scene (scripts\cutscenes\level_01.txt, its guide from
// tools/gen_guides.py):
//   - a shot at the gate's switch (level frame 430) starts it: its first
//     phase fades in over a second, its camera rides the guide's "cam"
//     socket (the red marker before the gate where GLM puts it from that
//     socket's pose), the second phase is grey and the third black; then
//     the scene's end runs "after_gate" and the player's view is back;
//   - started from the console, the use key before 5 s of the scene changes
//     nothing and after them ends it, as does the menu key.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScreenProbe.h"

namespace cut_scene_run_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfig =
    "StartMenu 0\nscreenwidth 320\nscreenheight 240\nSimpleRender 0\nDrawShadows 0\n"
    "DrawPostprocess 1\nrunworld worlds\\level_01.w\n";

// F8 (66) takes a picture; the left button fires. The scene starts in the
// frame of the shot (430): its phases last 3 s, 2 s at half speed (4 s)
// and 0.5 s, so the second runs over frames 521..643 and the third over
// 644..659.
constexpr const char* kSwitchScript = "400 console Teleport switch_view\n"
                                      "430 button 0 down\n431 button 0 up\n"
                                      "445 key 66 down\n446 key 66 up\n"
                                      "475 key 66 down\n476 key 66 up\n"
                                      "530 key 66 down\n531 key 66 up\n"
                                      "635 key 66 down\n636 key 66 up\n"
                                      "652 key 66 down\n653 key 66 up\n"
                                      "700 key 66 down\n701 key 66 up\n"
                                      "710 console Run_done\n";
constexpr int kStart = 430;
constexpr float kFrame = 0.033f;

// tools/gen_guides.py's camera: from (500, 150, 250) to (500, 330, 420) over
// 6 s, looking north; tools/gen_levels.py's marker, 40 wide, before the gate.
constexpr glm::vec3 kCamFrom{500.0f, 150.0f, 250.0f}, kCamTo{500.0f, 330.0f, 420.0f};
constexpr glm::vec3 kMarker{540.0f, 170.0f, 608.0f};
constexpr float kFov = 1.1f * 0.7853982f;

const gamerun::SharedRun& SwitchRun() {
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_cut_scene_", "CutSceneRun",
        [](const fs::path& dir) {
            std::ofstream(dir / "zt.cfg", std::ios::app) << kConfig;
            std::ofstream(dir / "script.txt") << kSwitchScript;
            return gamerun::Environment{{"ZT_FRAME_TIME", "0.033"},
                                        {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}};
        },
        [](const std::string& log) { return log.find("Run_done") != std::string::npos; }, 300);
    return run;
}

// The scene started by the console at frame 250 (its third phase over
// frames 464..479, the first past 5 s of the scene), a key held at `early`
// (3 s in) and at 466, and marks printed after each.
gamerun::SharedRun KeyRun(const char* key) {
    const std::string script = std::string("250 console CutScene gate_scene\n") + "341 key " + key +
                               " down\n343 key " + key + " up\n345 console Mark_early\n466 key " + key +
                               " down\n468 key " + key + " up\n470 console Mark_late\n500 console Run_done\n";
    return gamerun::RunShared(
        "zt_cut_scene_key_", "CutSceneSkipRun",
        [&](const fs::path& dir) {
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 160\nscreenheight 120\nSimpleRender 1\nDrawShadows "
                   "0\nDrawPostprocess 0\n"
                   "runworld worlds\\level_01.w\n";
            std::ofstream(dir / "script.txt") << script;
            return gamerun::Environment{{"ZT_FRAME_TIME", "0.033"},
                                        {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}};
        },
        [](const std::string& log) { return log.find("Run_done") != std::string::npos; }, 300);
}

Bmp Shot(int n) {
    Bmp b;
    EXPECT_TRUE(ReadScreenshot(SwitchRun().dir, n, &b)) << "screenshot " << n;
    return b;
}

double Brightness(const Bmp& b) {
    double sum = 0;
    for (uint32_t p : b.px)
        sum += double((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
    return b.px.empty() ? 0.0 : sum / double(b.px.size());
}

// The largest difference between a pixel's channels over the picture.
int MostColour(const Bmp& b) {
    int most = 0;
    for (uint32_t p : b.px) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), bl = int(p & 0xFF);
        most = std::max({most, std::abs(r - g), std::abs(r - bl), std::abs(g - bl)});
    }
    return most;
}

class CutSceneRun : public ::testing::Test {
  protected:
    static void TearDownTestSuite() { fs::remove_all(SwitchRun().dir); }
};
GAMERUN_SHARED_SUITE(CutSceneRun);

TEST_F(CutSceneRun, TheFirstPhaseFadesInOnTheGuidesCamera) {
    ASSERT_TRUE(SwitchRun().reached) << SwitchRun().Log();
    const Bmp half = Shot(0), full = Shot(1);
    ASSERT_GT(full.width, 0);
    const double dark = Brightness(half), bright = Brightness(full);
    EXPECT_GT(dark, bright * 0.2) << dark << " " << bright;
    EXPECT_LT(dark, bright * 0.7) << dark << " " << bright;
    // The camera on the "cam" socket at 1.5 s of the scene.
    const float s = float(475 - kStart) * kFrame / 6.0f;
    const screenprobe::View view{kCamFrom + (kCamTo - kCamFrom) * s, {0, 0, 1}, {0, 1, 0}, kFov};
    const glm::vec2 q = screenprobe::OnScreen(view, full, kMarker);
    const int x = int(q.x), y = int(q.y);
    ASSERT_TRUE(x > 2 && y > 2 && x + 2 < full.width && y + 2 < full.height) << q.x << "," << q.y;
    const uint32_t p = full.At(x, y);
    EXPECT_GT(int(p >> 16 & 0xFF) - int(p & 0xFF), 80) << x << "," << y << " " << std::hex << p;
}

TEST_F(CutSceneRun, TheSecondPhaseIsGreyAndTheThirdBlackThenThePlayersView) {
    ASSERT_TRUE(SwitchRun().reached) << SwitchRun().Log();
    // The grey phase keeps a tenth of the colour: the marker's red spreads
    // its channels by 200 and more before, nothing by more than 30 in it.
    EXPECT_GT(MostColour(Shot(1)), 200);
    EXPECT_LT(MostColour(Shot(2)), 30);
    EXPECT_LT(MostColour(Shot(3)), 30);
    const Bmp black = Shot(4);
    EXPECT_LT(Brightness(black), 2.0);
    const Bmp after = Shot(5);
    EXPECT_GT(Brightness(after), 20.0);
    const std::string log = SwitchRun().Log();
    EXPECT_EQ(gamerun::Count(log, "level_01 after gate"), 1u) << log;
    EXPECT_EQ(gamerun::Count(log, "Nie odczytano socketa kamery z prowadnicy!"), 0u) << log;
}

class CutSceneSkipRun : public ::testing::Test {};

// The use key (E, 18) and the menu key (Escape, 1).
TEST_F(CutSceneSkipRun, OnlyAKeyPastFiveSecondsEndsTheScene) {
    for (const char* key : {"18", "1"}) {
        const gamerun::SharedRun run = KeyRun(key);
        ASSERT_TRUE(run.reached) << key << run.Log();
        const std::string log = run.Log();
        EXPECT_TRUE(gamerun::Before(log, "Mark_early", "level_01 after gate")) << key << log;
        EXPECT_TRUE(gamerun::Before(log, "level_01 after gate", "Mark_late")) << key << log;
        EXPECT_EQ(gamerun::Count(log, "level_01 after gate"), 1u) << key << log;
        fs::remove_all(run.dir);
    }
}

} // namespace

} // namespace cut_scene_run_test
