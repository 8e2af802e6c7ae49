// The real game headless on the harbour (worlds\level_02.w, tools/
// gen_levels.py) at a fixed frame time, its sound captured, the player put
// on the quay's six player markers in turn, looking north along the quay,
// the way the start looks, then into the warehouse to shoot the fuel tanks
// and out by the depot's gate; the same script played in this process (the
// twin) gives the camera and the hull's patch at each picture:
//   - at each marker the hull has gone to that marker's partner, and the
//     picture shows its magenta patch where the twin's camera puts it;
//   - the level script sets "submarine_strzela" once the camera passed the
//     first crane and unsets it inside the warehouse; the rockets' roar
//     (their loop's 4700 Hz whine, tools/gen_sounds.sh) is heard only in
//     between, never two within 5 s, and the twin's cannon fires at 5 to
//     13 s intervals there and never inside. A rocket that hits near the
//     hull flies too briefly to be heard, so the whines are some of the
//     shots, not all;
//   - both tanks go up, the task moves from ">L2O1" on past ">L2O2", and the
//     gate starts worlds\level_10.w;
//   - no line tells of a missing object, socket or effect.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "game/scripts/GameAI.h"
#include "game/story/SubmarineLevel.h"
#include "tests/game/SaveFiles.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/GameProcess.h"
#include "tests/integration/InProcessWorld.h"
#include "tests/integration/ScreenProbe.h"
#include "tests/integration/SoundCapture.h"
#include "tests/integration/StepClock.h"
#include "tests/platform/AudioChild.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"

namespace submarine_run_test {

namespace {

namespace fs = std::filesystem;

constexpr double kFrame = 0.05;
constexpr uint64_t kFrameMicroseconds = 50000;
constexpr int kRate = 44100;
constexpr double kWhine = 4700.0;
constexpr int kMarkers = 6;
// Level frames at 0.05 s; the level is up at 200. Each picture (F8, 66)
// after the hull had the time to reach the marker's partner at 60 a second
// (the partners lie 220 and then about 490 apart). The second marker is
// within the first crane's reach. The characters stand still (their shots
// would tint the pictures red), and the player's health is made whole
// before each picture (a rocket's near miss does the same). Inside the
// warehouse 14 s (more than the cannon's longest pause): shots at each tank
// from before it, a save, then the gate.
constexpr const char* kScript = "205 console Teleport l8_MarkerGracza0\n"
                                "212 key 66 down\n213 key 66 up\n"
                                "214 console UpdatePostacMgr 0\n"
                                "215 console Sub_crane\n"
                                "215 console Teleport l8_MarkerGracza1\n"
                                "290 console Health 100\n"
                                "296 key 66 down\n297 key 66 up\n"
                                "300 console Teleport l8_MarkerGracza2\n"
                                "464 console Health 100\n"
                                "470 key 66 down\n471 key 66 up\n"
                                "474 console Teleport l8_MarkerGracza3\n"
                                "638 console Health 100\n"
                                "644 key 66 down\n645 key 66 up\n"
                                "648 console Teleport l8_MarkerGracza4\n"
                                "812 console Health 100\n"
                                "818 key 66 down\n819 key 66 up\n"
                                "822 console Teleport l8_MarkerGracza5\n"
                                "976 console Health 100\n"
                                "982 key 66 down\n983 key 66 up\n"
                                "986 console Sub_warehouse\n"
                                "986 console Teleport l2_tank1_view\n"
                                "995 button 0 down\n1035 button 0 up\n"
                                "1040 console Teleport l2_tank2_view\n"
                                "1045 button 0 down\n1085 button 0 up\n"
                                "1200 console SaveGame tanks\n"
                                "1270 console Sub_leave\n"
                                "1270 console Teleport level_02_harbour_exit\n";
const std::vector<int32_t> kShots = {212, 296, 470, 644, 818, 982};
// The twin plays on to the gate, past the pictures.
constexpr int32_t kTwinEnd = 1270;
constexpr const char* kLevel10 = "StartWorld worlds\\level_10.w";

// What the twin had where a picture stands.
struct TwinSeen {
    screenprobe::View view;
    glm::vec3 patch;
    uint32_t marker = 0;
    float toPartner = 0; // the hull's base from the partner's place, horizontally
};

struct Played {
    std::string log;
    std::vector<Bmp> shots;
    audiotest::WaveOutput out;
    size_t start = 0, crane = 0, warehouse = 0, leave = 0;
    std::string save;
    std::vector<TwinSeen> twin;
    std::vector<int32_t> twinFires; // level frames the twin's cannon fired on
    int32_t twinCrane = 0, twinWarehouse = 0;
};

// The patch's flat magenta as the light leaves it: no green, red and blue alike.
bool Magenta(uint32_t px) {
    const int r = int(px >> 16 & 0xFF), g = int(px >> 8 & 0xFF), b = int(px & 0xFF);
    return r > 30 && b > 30 && g < 8 && std::abs(r - b) < 8;
}

class SubmarineRun : public ScriptedInProcessWorld {
  protected:
    // The program's run and then its twin in this process, once for the suite.
    const Played& Run() {
        static Played run;
        static bool played = false;
        if (played) return run;
        played = true;
        PlayProgram(&run);
        PlayTwin(&run);
        return run;
    }

  private:
    static void PlayProgram(Played* run) {
        const fs::path dir = gamerun::CopyDemoData("zt_submarine_", "SubmarineRun");
        const fs::path capture = dir / "out.wav";
        // At 160 x 120 the patch still covers ten pixels or more from every
        // marker, and its probes scale with the picture.
        std::ofstream(dir / "zt.cfg")
            << "StartMenu 0\r\nscreenwidth 160\r\nscreenheight 120\r\nBackupConsole 0\r\n"
               "God 1\r\nDebug 1\r\nrunworld worlds\\level_02.w\r\n";
        std::ofstream(dir / "play.txt") << kScript;
        pid_t pid = gamerun::StartGame(
            dir, gamerun::CaptureEnvironment(dir, capture,
                                             {{"SDL_VIDEODRIVER", "offscreen"},
                                              {"ZT_INPUT_SCRIPT", (dir / "play.txt").string()},
                                              {"ZT_FRAME_TIME", "0.05"}}));
        const auto log = [&] { return gamerun::ReadFile(dir / "!console.txt"); };
        const auto mark = [&](const std::string& l, const std::string& text) {
            return gamerun::CaptureMarks(capture).FrameOf(l, l.find(text));
        };
        // Done once the gate has started the next world and the capture
        // holds the sound up to the gate: nothing of level_10 is read.
        gamerun::GrowingFile logFile(dir / "!console.txt");
        const bool reached = gamerun::WaitWhileRunning(
            pid,
            [&] {
                const std::string& l = logFile.Read();
                return l.find(kLevel10) != std::string::npos &&
                       mark(l, "Sub_leave") != gamerun::CaptureMarks::kNever;
            },
            900, log);
        if (pid > 0) {
            kill(pid, SIGTERM);
            if (gamerun::WaitExit(pid, 120) < 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        run->log = log();
        EXPECT_TRUE(reached) << run->log;
        for (int i = 0; i < kMarkers; ++i) {
            Bmp shot;
            if (ReadScreenshot(dir, i, &shot)) run->shots.push_back(shot);
        }
        run->out = audiotest::ReadWaveOutput(capture);
        run->start = mark(run->log, "Teleport l8_MarkerGracza0");
        run->crane = mark(run->log, "Sub_crane");
        run->warehouse = mark(run->log, "Sub_warehouse");
        run->leave = mark(run->log, "Sub_leave");
        run->save = gamerun::ReadFile(dir / "save" / "tanks.sav");
        gamerun::RemoveRunDirectory(dir, HasFailure());
    }
    // The twin: the same world, script and clock in this process.
    void PlayTwin(Played* run) {
        const uint64_t step = stepclock::g_StepMicroseconds;
        stepclock::g_StepMicroseconds = kFrameMicroseconds;
        StartInProcess();
        God = true;
        // The level scripts, as the program's start-up reads them; dropped
        // again after the twin.
        g_GameAI.ReloadScripts();
        std::vector<int32_t> frames = kShots;
        frames.push_back(kTwinEnd);
        float timer = g_SubmarineLevel.m_fShotTimer;
        PlayScript(
            kScript, "worlds\\level_02.w", frames, [&](size_t i) { Seen(i, run); },
            [&] {
                const int32_t frame = g_MainGame.m_iLevelFrame;
                if (g_SubmarineLevel.m_fShotTimer > timer) run->twinFires.push_back(frame);
                timer = g_SubmarineLevel.m_fShotTimer;
                const bool set = g_GameAI.IsSet(SubmarineLevel::VARIABLE);
                if (set && !run->twinCrane) run->twinCrane = frame;
                if (!set && run->twinCrane && !run->twinWarehouse) run->twinWarehouse = frame;
            },
            2 * kTwinEnd);
        stepclock::g_StepMicroseconds = step;
        fs::remove_all(dir_ / "scripts" / "ai");
        g_GameAI.ReloadScripts();
    }
    static void Seen(size_t i, Played* run) {
        if (i >= kShots.size()) return;
        TwinSeen& seen = run->twin.emplace_back();
        seen.view = screenprobe::CameraView();
        math::Vec3 at;
        if (ObjectRecord* patch = g_Engine.FindObjectByName("l8_Submarine_patch")) {
            GetObjectPosition(patch, &at);
            seen.patch = screenprobe::G(at);
        }
        seen.marker = g_SubmarineLevel.m_iMarker;
        if (ObjectRecord* partner =
                g_SubmarineLevel.m_hMarkerSubmarine[seen.marker % SubmarineLevel::MARKERS]) {
            GetObjectPosition(partner, &at);
            seen.toPartner = std::hypot(at.x - g_SubmarineLevel.m_vPos.x, at.z - g_SubmarineLevel.m_vPos.z);
        }
    }

    support::Restore<bool, bool> kept_{God, UpdatePostacMgr};
};
GAMERUN_SHARED_SUITE(SubmarineRun);

TEST_F(SubmarineRun, NoLineTellsOfAMissingObjectSocketOrEffect) {
    const std::string& log = Run().log;
    for (const char* lack : {"SubmarineLevel:", "rakieta nie dodana!", "niby przywiazany", "No socket to tie",
                             "nie ma fizyki", "FX nie czyta socketa", "nie znalazl"})
        EXPECT_EQ(gamerun::Count(log, lack), 0u) << lack << "\n" << log;
}

// At each marker the twin's hull has reached that marker's partner, and the
// picture shows its patch where the twin's camera sees it.
TEST_F(SubmarineRun, AtEachMarkerThePatchStandsWhereThePartnerPutsTheHull) {
    const Played& run = Run();
    ASSERT_EQ(run.shots.size(), size_t(kMarkers)) << run.log;
    ASSERT_EQ(run.twin.size(), size_t(kMarkers));
    for (int i = 0; i < kMarkers; ++i) {
        SCOPED_TRACE(i);
        const TwinSeen& seen = run.twin[i];
        EXPECT_EQ(seen.marker, uint32_t(i));
        EXPECT_LT(seen.toPartner, SubmarineLevel::ARRIVED_DISTANCE);
        const Bmp& shot = run.shots[i];
        const glm::vec2 expected = screenprobe::OnScreen(seen.view, shot, seen.patch);
        // Searched an eighth of the picture either way: the bots' own
        // colours stay out of it.
        const int reachX = shot.width / 8, reachY = shot.height / 8;
        double sumX = 0, sumY = 0;
        int count = 0;
        for (int y = std::max(0, int(expected.y) - reachY);
             y < std::min(shot.height, int(expected.y) + reachY); ++y)
            for (int x = std::max(0, int(expected.x) - reachX);
                 x < std::min(shot.width, int(expected.x) + reachX); ++x)
                if (Magenta(shot.At(x, y))) {
                    sumX += x;
                    sumY += y;
                    ++count;
                }
        ASSERT_GT(count, 0) << "no patch near " << expected.x << "," << expected.y;
        // The patch's own size: 40 long, 30 high.
        EXPECT_NEAR(sumX / count, expected.x, 0.03 * shot.width);
        EXPECT_NEAR(sumY / count, expected.y, 0.04 * shot.height);
    }
}

// The rockets' roar: 50 ms blocks where the whine stands over its
// neighbourhood, gathered into shots; between the crane and the warehouse
// only, and the twin's cannon's own shots at their intervals.
TEST_F(SubmarineRun, TheCannonFiresPastTheCraneAndHoldsInTheWarehouse) {
    const Played& run = Run();
    ASSERT_EQ(run.out.rate, kRate);
    ASSERT_NE(run.leave, gamerun::CaptureMarks::kNever) << run.log;
    const int block = int(kFrame * kRate);
    std::vector<double> shots;
    bool inShot = false;
    for (size_t at = run.start; at + block < run.leave; at += block) {
        const double level = audiotest::BlockLevel(run.out, at, block, kWhine, kRate);
        const double beside = std::max(audiotest::BlockLevel(run.out, at, block, kWhine - 300, kRate),
                                       audiotest::BlockLevel(run.out, at, block, kWhine + 300, kRate));
        const bool whine = level > -70.0 && level > beside + 10.0;
        if (whine && !inShot) shots.push_back(double(at) / kRate);
        inShot = whine;
    }
    const double craneAt = double(run.crane) / kRate, warehouseAt = double(run.warehouse) / kRate;
    ASSERT_GE(shots.size(), 1u) << "no rocket heard";
    EXPECT_GE(shots.front(), craneAt) << "a rocket before the crane";
    for (size_t i = 1; i < shots.size(); ++i)
        EXPECT_GE(shots[i] - shots[i - 1], 5.0 - 2 * kFrame) << "rocket " << i << " at " << shots[i];
    // Inside the warehouse (a second after the teleport) none.
    for (const double s : shots)
        EXPECT_LT(s, warehouseAt + 1.5) << "a rocket inside the warehouse at " << s;

    // The script's gate: set past the crane, unset in the warehouse.
    const std::string& log = run.log;
    const size_t set = log.find("zmienna submarine_strzela set!");
    ASSERT_NE(set, std::string::npos) << log;
    EXPECT_GT(set, log.find("Sub_crane"));
    EXPECT_LT(set, log.find("Sub_warehouse"));
    EXPECT_NE(log.find("zmienna submarine_strzela unset!", log.find("Sub_warehouse")), std::string::npos);

    // The twin: the first shot on the cannon's first update with the
    // variable set (the frame after the script's, which runs later in the
    // frame), then every 5 to 13 s up to the warehouse, none after.
    ASSERT_GT(run.twinCrane, 0);
    ASSERT_GT(run.twinWarehouse, run.twinCrane);
    ASSERT_GE(run.twinFires.size(), 3u);
    EXPECT_EQ(run.twinFires.front(), run.twinCrane + 1);
    for (size_t i = 1; i < run.twinFires.size(); ++i) {
        const double pause = (run.twinFires[i] - run.twinFires[i - 1]) * kFrame;
        EXPECT_GE(pause, 5.0 - kFrame) << i;
        EXPECT_LE(pause, 13.0 + kFrame) << i;
    }
    EXPECT_LT(run.twinFires.back(), run.twinWarehouse);
}

// Both tanks go up; the task moves on from the depot's to the gate's, and
// the gate starts level_10.
TEST_F(SubmarineRun, BothTanksDownAdvanceTheTaskAndTheGateLeadsOn) {
    const Played& run = Run();
    const std::string& log = run.log;
    EXPECT_TRUE(gamerun::Before(log, "level_02 depot", "level_02 tank1_down")) << log;
    EXPECT_EQ(gamerun::Count(log, "level_02 tank1_down"), 1u) << log;
    EXPECT_EQ(gamerun::Count(log, "level_02 tank2_down"), 1u) << log;
    EXPECT_EQ(gamerun::Count(log, "level_02 tanks done"), 1u) << log;
    EXPECT_TRUE(gamerun::Before(log, "level_02 tanks done", "Sub_leave")) << log;
    EXPECT_TRUE(gamerun::Before(log, "Sub_leave", kLevel10)) << log;
    // The save after the tanks: the task is the gate's, its panel shown.
    savefiles::Parts parts;
    ASSERT_TRUE(savefiles::Split(savefiles::Bytes(run.save.begin(), run.save.end()), &parts)) << log;
    const savefiles::Bytes& task = parts.blocks[savefiles::kObjectiveBlock];
    const std::string text = "Leave the harbour by the gate east of the depot.";
    EXPECT_EQ(savefiles::TextAt(task, 0, text.size() + 1), text + "\n");
}

} // namespace
} // namespace submarine_run_test
