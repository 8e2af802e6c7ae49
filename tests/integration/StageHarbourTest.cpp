// The harbour (worlds\level_02.w) played from its start to its exit by a
// player's input (StagePlay.h: headless, 0.05 s frames), with the
// weapons the landing leaves him given again by "Gimme" and the loading
// screen kept until its briefing is heard out: east of the lamp post and
// north into the ambush's reach, a shot or two at each of the two cover
// bots as they come (the one behind the near crate, then the one behind the
// far crate), a run up the quay's east side to just beyond the warehouse
// guard's sight and two shots at him, into the depot's reach and back out
// of the fuel tanks' blast, one shot into the near tank (its blast takes
// the other), then east of the hall and north to the way out. Its landmarks
// come in that order, the way out fades into level_10, the briefing is
// heard line after line, and no line tells of a missing part. The run draws
// simply, as it reads no picture: some 1000 frames. At ">MS3" per
// submission, at ">MS2" and ">MS5" under the chain's label (suites named
// Chain*). The same play at ">MS3" saved on the way, the game ended,
// started again and the save loaded from the menu's load page goes on to
// the same way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/Envelope.h"
#include "tests/integration/MissingParts.h"
#include "tests/integration/StagePlay.h"
#include "tests/platform/AudioChild.h"

namespace stage_harbour_test {

namespace {

namespace fs = std::filesystem;
using stageplay::Script;
namespace key = stageplay::key;

// The landing leaves the player with the start kit: the MP in hand.
constexpr const char* kCarried[] = {"Glock", "Sniper", "MP"};
constexpr int kBriefingLines = 8;

// Level frames at 0.05 s: the player moves from 222 on, 9 units a frame
// walking, 21 running; he starts at (0, -400) looking north. A mouse count
// turns him 0.003 radians; a burst's first round flies true, so single
// shots a few frames apart land where the view points (the eye stands 83
// over the quay, a head's height).
constexpr int kMoves = 222;

// East past the lamp post to x 126, north to z -17: the ambush's zone
// (320 round (-40, 250)) brings the bots and the guard. The near bot stands
// behind the crate at (40, 440), the turn of -59 points at his head (x 49
// at his distance, 457); two hits down him. The far one at (-10, 1540),
// 1560 off, is 26 counts to the right of that; three hits down him, and
// the shots after them go by. Back to the north, then a run up the quay
// east of both crates and of the first crane's reach (out of the
// submarine's fire) to z 1655.
void AmbushLeg(Script& s) {
    s.Mark("Stage_ambush").Hold(key::D, 13).Wait(1).Hold(key::W, 42);
    s.At(282).Turn(-59).At(290).Fire(2);
    s.At(300).Turn(26).At(304).Fire(5);
    s.Turn(29).Wait(2).Hold2(key::W, key::Shift, 79);
}

// The guard at (280, 2270) notices the player within 600: from (153, 1655)
// he stands 628 off, 0.203 radians right of north, the eye a little low
// after the kicks. Two hits down him.
void GuardLeg(Script& s, int difficulty) {
    s.Wait(3).Mark("Stage_guard").Turn(61, 2 * stageplay::PitchScale(difficulty)).Wait(4).Fire(4).Turn(-61);
}

// North into the depot's reach (320 round (100, 2180)), back south to
// z 1790: 730 from each tank, past the 720 a tank's blast reaches. One
// shot north into the near tank (x 120 .. 200); its blast takes the other.
void TanksLeg(Script& s) {
    s.Wait(2).Mark("Stage_depot").Hold(key::W, 25).Wait(2).Hold(key::S, 10);
    s.Wait(3).Fire(2);
}

// East of the hall to x 486, north within 200 of the way out at
// (500, 2500); W is still down when the level ends, and comes up in
// level_10.
void ExitLeg(Script& s) {
    s.Wait(20).Mark("Stage_exit").Hold(key::D, 36).Down(key::W);
}

double BriefingSeconds(const fs::path& data) {
    double seconds = 0;
    for (int line = 1; line <= kBriefingLines; ++line) {
        char name[64];
        std::snprintf(name, sizeof name, "voices/Dialogues/L2T%02d.wav", line);
        seconds += envelope::Seconds(audiotest::ReadWaveOutput(data / name));
    }
    return seconds;
}

// The play up to the guard's fall, from the loading screen's briefing on.
Script ToTheGuard(int difficulty) {
    Script s(kMoves);
    // The briefing's lines follow each other a frame or two apart from the
    // capture's first tenths of a second; the key comes up half a second
    // after the last.
    const double briefing = BriefingSeconds(fs::path(ZT_SOURCE_DIR) / "data");
    s.ReleaseLoadingAt(int((briefing + 0.3 + kBriefingLines * 0.1 + 0.5) / stageplay::kFrame));
    s.At(205);
    for (const char* weapon : kCarried)
        s.Mark(std::string("Gimme ") + weapon);
    s.At(kMoves);
    AmbushLeg(s);
    GuardLeg(s, difficulty);
    return s;
}

// Level_10's loading screen released, and a mark once it runs.
constexpr const char* kHelipad =
    "0 world worlds\\level_10.w\n0 key 17 up\n199 key 57 down\n200 key 57 up\n210 console Stage_helipad\n";

std::string HarbourScript(int difficulty) {
    Script s = ToTheGuard(difficulty);
    TanksLeg(s);
    ExitLeg(s);
    return s.Text() + kHelipad;
}

const std::vector<std::string> kLandmarks = {
    "level_02 lamp lit",   "Stage_ambush",   "level_02 ambush",     "Stage_guard",
    "Stage_depot",         "level_02 depot", "level_02 tank2_down", "level_02 tank1_down",
    "level_02 tanks done", "Stage_exit",     "level_10 lamp lit"};

const stageplay::StageRun& WholeLevel02(int difficulty) {
    static stageplay::StageRuns runs([](int d) {
        return stageplay::PlayStage(std::string("StageLevel02") + stageplay::DifficultyName(d),
                                    "worlds\\level_02.w", HarbourScript(d), "Stage_helipad", 1500, d);
    });
    return runs.At(difficulty);
}

class StageLevel02 : public stageplay::StageAt<WholeLevel02> {};
GAMERUN_SHARED_SUITE(StageLevel02);

// The tasks in turn, each once; the three enemies down (each death cry is
// a line: the bots' from the death cries, the armed guard's from his own
// lines); the player lives through it, and the way kept out of the first
// crane's reach, so the submarine never fired.
TEST_P(StageLevel02, ThePlayReachesEachLandmarkInTurnAndTheWayOutLeadsToTheHelipad) {
    const std::string log = Run().Log();
    EXPECT_TRUE(stageplay::InOrder(log, kLandmarks)) << log;
    for (const char* once : {"level_02 ambush", "level_02 depot", "level_02 tanks done"})
        EXPECT_EQ(gamerun::Count(log, once), 1u) << once << "\n" << log;
    EXPECT_EQ(gamerun::Count(log, "voices\\Deaths\\"), 2u) << log;
    EXPECT_EQ(gamerun::Count(log, "voices\\other\\EG"), 1u) << log;
    EXPECT_EQ(gamerun::Count(log, "HandleDeath"), 0u) << log;
    EXPECT_EQ(gamerun::Count(log, "submarine_strzela set"), 0u) << log;
}

TEST_P(StageLevel02, NoLineTellsOfAMissingPart) {
    EXPECT_EQ(gamerun::MissingPartsIn(Run().run.dir), std::vector<std::string>{});
}

// The briefing is heard out before the level starts: the shape of each of
// its lines ("L2T01" .. "L2T08") stands in the capture before the lamp is
// lit, each after the one before.
TEST_P(StageLevel02, TheBriefingIsHeardLineAfterLine) {
    const audiotest::WaveOutput sound = audiotest::ReadWaveOutput(Run().Capture());
    ASSERT_GT(sound.rate, 0);
    const int lamp = Run().FrameOf("level_02 lamp lit");
    ASSERT_GT(lamp, 0);
    const double to = lamp * stageplay::kFrame;
    const std::vector<double> heard = envelope::Envelope(sound, 0, to);
    double after = 0;
    for (int line = 1; line <= kBriefingLines; ++line) {
        char name[64];
        std::snprintf(name, sizeof name, "voices/Dialogues/L2T%02d.wav", line);
        const audiotest::WaveOutput voice = audiotest::ReadWaveOutput(Run().run.dir / name);
        ASSERT_GT(voice.rate, 0) << name;
        const envelope::Fit fit = envelope::BestFit(heard, voice, after, to - envelope::Seconds(voice));
        EXPECT_GT(fit.r, 0.7) << name << " at " << fit.seconds << " s";
        after = fit.seconds + envelope::Seconds(voice) * 0.9;
    }
}

INSTANTIATE_TEST_SUITE_P(Normal, StageLevel02, ::testing::Values(stageplay::kNormal),
                         stageplay::DifficultyParamName);
INSTANTIATE_TEST_SUITE_P(ChainEasy, StageLevel02, ::testing::Values(stageplay::kEasy),
                         stageplay::DifficultyParamName);
INSTANTIATE_TEST_SUITE_P(ChainVeryHard, StageLevel02, ::testing::Values(stageplay::kVeryHard),
                         stageplay::DifficultyParamName);

// ---- Saves on the road ------------------------------------------------------------------------
// The same play up to the guard's fall, saved there by the quick save's
// name ("_quick": the quick save's key is read only on a ladder, and the
// harbour has none), and the game ended. Started again in the same folder
// from the start menu (the bundled zt.cfg's), the save loaded from the load
// page, the rest of the play from the depot on: the same tasks to the same
// way out.

// The load page's rows on the 1024 x 768 screen: the main page's ">MMLoad"
// and the list's second row (newest first, the quick save last: the
// quay's checkpoint above it).
constexpr int kLoadEntry[2] = {180, 276};
constexpr int kQuickRow[2] = {600, 188};

// A press and its release on a point, a frame at least apart (the second
// cursor line waits for the first); the menu's lines wait for the one
// before them.
std::string Click(const std::string& frame, int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y),
                      beside = std::to_string(x + 2) + " " + std::to_string(y);
    return frame + " cursor " + at + "\n" + frame + " button 0 down\n" + frame + " cursor " + beside + "\n" +
           frame + " button 0 up\n";
}

std::string SavingScript() {
    Script s = ToTheGuard(stageplay::kDifficulty);
    s.Wait(2).Mark("SaveGame _quick").Wait(2).Mark("Stage_saved");
    return s.Text();
}

// The menu once it takes the mouse: the load page, then two presses on the
// quick save's row, the second of which closes the menu (its release waits
// for a frame the menu's lines have passed). Once the loaded world runs:
// its loading screen released, fire to go on from the wait, then the rest.
std::string LoadingScript() {
    const std::string from = "@360";
    std::string menu = from + " cursor 500 300\n" + Click(from, kLoadEntry[0], kLoadEntry[1]) +
                       Click(from, kQuickRow[0], kQuickRow[1]) + from + " cursor " +
                       std::to_string(kQuickRow[0]) + " " + std::to_string(kQuickRow[1]) + "\n" + from +
                       " button 0 down\n@500 button 0 up\n0 world worlds\\level_02.w\n";
    Script s(205);
    s.Mark("Stage_loaded").At(210).Fire(1).At(230);
    TanksLeg(s);
    ExitLeg(s);
    return menu + s.Text() + kHelipad;
}

struct SaveRoad {
    stageplay::StageRun saving;
    std::string loadedLog;
    bool loadedReached = false;
    double loadedCpuSeconds = 0;
};

const SaveRoad& PlayedWithALoad() {
    static const SaveRoad road = [] {
        SaveRoad r;
        r.saving = stageplay::PlayStage("StageLevel02Save", "worlds\\level_02.w", SavingScript(),
                                        "Stage_saved", 1500);
        if (!r.saving.run.reached) return r;
        const fs::path dir = r.saving.run.dir;
        fs::copy_file(fs::path(ZT_SOURCE_DIR) / "data" / "zt.cfg", dir / "zt.cfg",
                      fs::copy_options::overwrite_existing);
        std::ofstream(dir / "zt.cfg", std::ios::app)
            << "\nscreenwidth 320\nscreenheight 240\nSimpleRender 1\nDrawShadows 0\nDrawPostprocess 0\n";
        std::ofstream(dir / "script.txt") << LoadingScript();
        fs::rename(dir / "!console.txt", dir / "saving.txt");
        const double cpu = stageplay::ChildrenCpuSeconds();
        // Each frame takes its time, so that the mouse's timer keeps up
        // with the menu's presses.
        pid_t pid = gamerun::StartGame(dir, {{"SDL_VIDEODRIVER", "offscreen"},
                                             {"ZT_FRAME_TIME", "0.05"},
                                             {"ZT_FAST_FRAMES", "0"},
                                             {"ZT_LOADING_WAIT", "1"},
                                             {"ZT_INPUT_SCRIPT", (dir / "script.txt").string()}});
        gamerun::GrowingFile logFile(dir / "!console.txt");
        const auto log = [&]() -> const std::string& { return logFile.Read(); };
        r.loadedReached = gamerun::WaitWhileRunning(
            pid, [&] { return log().find("Stage_helipad") != std::string::npos; }, 900, log);
        if (pid > 0) {
            kill(pid, SIGTERM);
            if (gamerun::WaitExit(pid, 120) < 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        r.loadedLog = log();
        r.loadedCpuSeconds = stageplay::ChildrenCpuSeconds() - cpu;
        std::printf("StageLevel02Save, loaded: %.1f CPU s\n", r.loadedCpuSeconds);
        return r;
    }();
    return road;
}

class StageLevel02Save : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        gamerun::RemoveRunDirectory(PlayedWithALoad().saving.run.dir, suite && suite->Failed());
    }
    void SetUp() override {
        ASSERT_TRUE(PlayedWithALoad().saving.run.reached) << PlayedWithALoad().saving.Log();
        ASSERT_TRUE(PlayedWithALoad().loadedReached) << PlayedWithALoad().loadedLog;
    }
};
GAMERUN_SHARED_SUITE(StageLevel02Save);

// The save stands in the folder the second start reads, and the first run
// ended with the guard down and before the depot.
TEST_F(StageLevel02Save, TheFirstRunSavesAtTheGuardsFallAndEnds) {
    const SaveRoad& road = PlayedWithALoad();
    EXPECT_TRUE(fs::exists(road.saving.run.dir / "save" / "_quick.sav"));
    const std::string log = gamerun::ReadFile(road.saving.run.dir / "saving.txt");
    EXPECT_TRUE(stageplay::InOrder(log, {"level_02 ambush", "Stage_guard", "SaveGame _quick", "Stage_saved"}))
        << log;
    EXPECT_EQ(gamerun::Count(log, "level_02 depot"), 0u) << log;
    EXPECT_EQ(gamerun::Count(log, "Game not saved"), 0u) << log;
}

// After the load the play goes on where it was saved: the depot's zone is
// 25 steps north, the enemies stay down (no ambush again, no death cry),
// and the tasks end at the same way out; nothing of the save is refused.
TEST_F(StageLevel02Save, TheLoadedGameGoesOnToTheSameWayOut) {
    const std::string& log = PlayedWithALoad().loadedLog;
    EXPECT_TRUE(stageplay::InOrder(log, {"Stage_loaded", "Stage_depot", "level_02 depot",
                                         "level_02 tank2_down", "level_02 tank1_down", "level_02 tanks done",
                                         "Stage_exit", "level_10 lamp lit"}))
        << log;
    for (const char* never : {"level_02 ambush", "voices\\Deaths\\", "voices\\other\\EG", "HandleDeath",
                              "Load abandoned", "Load: "})
        EXPECT_EQ(gamerun::Count(log, never), 0u) << never << "\n" << log;
    EXPECT_EQ(gamerun::MissingPartsIn(PlayedWithALoad().saving.run.dir), std::vector<std::string>{});
}

} // namespace

} // namespace stage_harbour_test
