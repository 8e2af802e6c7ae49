// The real game headless on level_01 (tools/gen_levels.py, its rules in
// tools/gen_level_scripts.py) on fast frames, the level's rules played
// through by a person's input:
//   - walking from the start towards the contact runs "meet": the contact
//     speaks, and not before the walk; his talk with the hero's double
//     plays its six voices one after another (some 16 s) and its end gives
//     the second task;
//   - a shot at the gate's switch runs "switch": the gate slides away, so
//     that from the view before it the wall behind shows where its metal did
//     (once the gate scene it starts has run its 7.5 s);
//   - shooting the guard dead runs "count" and then "praise", whose line is
//     logged once, after the shots;
//   - walking from the view before the gate through it towards the exit
//     marker runs "leave", and level_02 starts.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/ScreenProbe.h"
#include "tests/integration/SoundCapture.h"

namespace level_script_run_test {

namespace {

namespace fs = std::filesystem;

// Level frames at 0.033 s. W (17) and A (30) walk north-west from the start
// towards the contact once the rules run a second (the meet rule's wait);
// F8 (66) takes a picture; the left button fires the player's gun.
constexpr const char* kScript = "250 console Walk_to_contact\n"
                                "250 key 17 down\n250 key 30 down\n"
                                "340 key 17 up\n340 key 30 up\n"
                                "341 console Walk_done\n"
                                "360 console Teleport gate_view\n"
                                "390 key 66 down\n391 key 66 up\n"
                                "400 console Teleport switch_view\n"
                                "430 button 0 down\n440 button 0 up\n"
                                "700 console Contact_still_talking\n"
                                "800 console Teleport gate_view\n"
                                "830 key 66 down\n831 key 66 up\n"
                                "840 console Teleport guard_view\n"
                                "850 console Shoot_guard\n"
                                "860 button 0 down\n940 button 0 up\n"
                                "1000 console Teleport gate_view\n"
                                "1005 console Walk_to_exit\n"
                                "1010 key 17 down\n1240 key 17 up\n";

// tools/gen_levels.py's places: the view before the gate; the gate, 200
// wide and 224 high, on the compound's wall at z 616.
constexpr glm::vec3 kGateView{500.0f, 0.0f, -100.0f};
constexpr glm::vec3 kGate{500.0f, 0.0f, 616.0f};
constexpr float kStandingEye = 82.0f;
constexpr float kFov = 1.1f * 0.7853982f;

const gamerun::SharedRun& Level01() {
    static const gamerun::SharedRun run = gamerun::RunShared(
        "zt_level_script_", "LevelScriptRun",
        [](const fs::path& dir) {
            std::ofstream(dir / "zt.cfg", std::ios::app)
                << "StartMenu 0\nscreenwidth 320\nscreenheight 240\nSimpleRender 1\nDrawShadows "
                   "0\nDrawPostprocess 0\n"
                   "runworld worlds\\level_01.w\n";
            std::ofstream(dir / "script.txt") << kScript;
            // The voices are mixed on the game's clock, so that the talk's
            // lines last the same frames however fast the frames come.
            return gamerun::CaptureEnvironment(
                dir, dir / "capture.wav",
                {{"ZT_FRAME_TIME", "0.033"}, {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}});
        },
        [](const std::string& log) { return log.find("level_02 lamp lit") != std::string::npos; }, 300);
    return run;
}

Bmp Shot(int n) {
    Bmp b;
    EXPECT_TRUE(ReadScreenshot(Level01().dir, n, &b)) << "screenshot " << n;
    return b;
}

class LevelScriptRun : public ::testing::Test {
  protected:
    static void TearDownTestSuite() { fs::remove_all(Level01().dir); }
};
GAMERUN_SHARED_SUITE(LevelScriptRun);

TEST_F(LevelScriptRun, TheContactSpeaksWhenThePlayerWalksNearHimAndNotBefore) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    const std::string log = Level01().Log();
    EXPECT_EQ(gamerun::Count(log, "level_01 contact speaks"), 1u) << log;
    EXPECT_TRUE(gamerun::Before(log, "Walk_to_contact", "level_01 contact speaks")) << log;
    EXPECT_TRUE(gamerun::Before(log, "level_01 contact speaks", "Walk_done")) << log;
}

// The talk starts with the walk; were the lines not to wait for their
// voices, it would be over long before frame 700.
TEST_F(LevelScriptRun, TheContactsTalkWaitsForEachVoiceAndItsEndGivesTheSecondTask) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    const std::string log = Level01().Log();
    EXPECT_EQ(gamerun::Count(log, "level_01 contact done"), 1u) << log;
    EXPECT_TRUE(gamerun::Before(log, "Contact_still_talking", "level_01 contact done")) << log;
    EXPECT_TRUE(gamerun::Before(log, "level_01 contact done", "Walk_to_exit")) << log;
}

TEST_F(LevelScriptRun, AShotAtTheSwitchSlidesTheGateOutOfItsPlace) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    EXPECT_EQ(gamerun::Count(Level01().Log(), "level_01 gate opens"), 1u) << Level01().Log();
    const Bmp closed = Shot(0), open = Shot(1);
    ASSERT_GT(open.width, 0);
    const screenprobe::View view{
        kGateView + glm::vec3(0.0f, kStandingEye, 0.0f), {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, kFov};
    // The gate's metal plates are a neutral grey; the brick wall behind the
    // gap is red.
    for (const glm::vec3 offset : {glm::vec3(0, 112, 0), glm::vec3(-60, 180, 0), glm::vec3(60, 40, 0)}) {
        const glm::vec2 q = screenprobe::OnScreen(view, open, kGate + offset);
        const int x = int(q.x), y = int(q.y);
        ASSERT_TRUE(x > 0 && y > 0 && x < open.width && y < open.height) << q.x << "," << q.y;
        const uint32_t before = closed.At(x, y), after = open.At(x, y);
        const int r0 = int(before >> 16 & 0xFF), g0 = int(before >> 8 & 0xFF), b0 = int(before & 0xFF);
        const int r1 = int(after >> 16 & 0xFF), b1 = int(after & 0xFF);
        EXPECT_TRUE(std::abs(r0 - g0) < 16 && std::abs(r0 - b0) < 16)
            << x << "," << y << " closed (" << r0 << "," << g0 << "," << b0 << ")";
        EXPECT_GT(r1 - b1, 30) << x << "," << y << " open " << std::hex << after;
    }
}

TEST_F(LevelScriptRun, TheGuardShotDeadIsPraisedOnceAndOnlyAfterTheShots) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    const std::string log = Level01().Log();
    const std::string praise = "The guard is down. The way to the harbour is open.";
    EXPECT_EQ(gamerun::Count(log, praise), 1u) << log;
    EXPECT_TRUE(gamerun::Before(log, "Shoot_guard", praise)) << log;
}

TEST_F(LevelScriptRun, WalkingThroughTheOpenGateToTheExitStartsTheHarbour) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    const std::string log = Level01().Log();
    EXPECT_TRUE(gamerun::Before(log, "Walk_to_exit", "level_02 lamp lit")) << log;
    EXPECT_EQ(gamerun::Count(log, "level_02 lamp lit"), 1u) << log;
}

} // namespace

} // namespace level_script_run_test
