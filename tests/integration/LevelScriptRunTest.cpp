// The real game headless on level_01 (tools/gen_levels.py, its rules in
// tools/gen_level_scripts.py) on fast frames, the level's rules played
// through by a person's input:
//   - walking from the start towards the contact runs "meet": the contact
//     speaks, and not before the walk; his talk with the hero's double
//     plays its six voices one after another (some 16 s) and its end gives
//     the second task;
//   - a shot at the gate's switch runs "switch": the gate slides away, so
//     that from the view before it the wall behind shows where its metal did
//     (once the gate scene it starts has run its 7.5 s), and through the gap
//     the plank bridge the level's start took away stands over the channel;
//   - shooting the guard dead runs "count" and then "praise", whose line is
//     logged once, after the shots;
//   - walking from the view before the gate through it towards the exit
//     marker runs "leave", and level_02 starts.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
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
// The bridge's deck, 96 wide, 128 long and 12 high, over the channel
// (x 200..1024, z 670..750); the sand north of the channel.
constexpr glm::vec3 kBridge{500.0f, 0.0f, 710.0f};
constexpr float kDeckTop = 12.0f;
constexpr float kSandZ = 800.0f;

const screenprobe::View& GateView() {
    static const screenprobe::View view{
        kGateView + glm::vec3(0.0f, kStandingEye, 0.0f), {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, kFov};
    return view;
}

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
    const screenprobe::View& view = GateView();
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

// The level's start deactivates the bridge; the switch's rule brings it
// back. Through the open gap its deck's planks stand where the channel's
// far bank would show otherwise. Both are tops under the same sky light, so
// their colours keep the ratios of the library's albedos: the planks (about
// 130, 84, 49) are darker and far less blue than the sand (about 202, 174,
// 120): blue under half the red on the deck, over half on the sand.
TEST_F(LevelScriptRun, AShotAtTheSwitchBringsTheBridgeOverTheChannel) {
    ASSERT_TRUE(Level01().reached) << Level01().Log();
    const Bmp open = Shot(1);
    ASSERT_GT(open.width, 0);
    const auto rgb = [&](const glm::vec3& p, int* lum, float* blueToRed) {
        const glm::vec2 q = screenprobe::OnScreen(GateView(), open, p);
        const int x = int(q.x), y = int(q.y);
        if (!(x > 0 && y > 0 && x < open.width && y < open.height)) return false;
        const uint32_t c = open.At(x, y);
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        *lum = r + g + b;
        *blueToRed = r > 0 ? float(b) / float(r) : 1.0f;
        return true;
    };
    // The sand beside the deck's far end, left and right of it in the gap
    // (straight behind the deck its top hides the bank).
    int sand[2];
    float sandBlue[2];
    for (int side = 0; side < 2; ++side) {
        const glm::vec3 onSand{kBridge.x + (side ? 72.0f : -72.0f), 0.0f, kSandZ};
        ASSERT_TRUE(rgb(onSand, &sand[side], &sandBlue[side])) << "sand " << side;
        EXPECT_GT(sandBlue[side], 0.5f) << "sand " << side;
    }
    for (const float dx : {-24.0f, 0.0f, 24.0f}) {
        int deck = 0;
        float deckBlue = 0;
        ASSERT_TRUE(rgb(kBridge + glm::vec3(dx, kDeckTop, 20.0f), &deck, &deckBlue)) << "deck at " << dx;
        EXPECT_LT(deckBlue, 0.5f) << "deck at " << dx;
        EXPECT_LT(deck * 5, std::min(sand[0], sand[1]) * 4) << "deck " << deck << " at " << dx;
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
