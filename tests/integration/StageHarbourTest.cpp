// The harbour (worlds\level_02.w) played from its start to its exit by a
// player's input (StagePlay.h: headless, 0.05 s frames), with the
// weapons the landing leaves him given again by "Gimme", as HarbourPlay.h
// plays it. Its landmarks come in order, the way out fades into level_10,
// the briefing is heard line after line, and no line tells of a missing
// part. The run draws simply, as it reads no picture: some 1000 frames. At
// ">MS3" per submission, at ">MS2" and ">MS5" under the chain's label
// (suites named Chain*). The same play at ">MS3" saved on the way, the game
// ended, started again and the save loaded from the menu's load page goes
// on to the same way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/Envelope.h"
#include "tests/integration/HarbourPlay.h"
#include "tests/integration/MissingParts.h"
#include "tests/integration/StagePlay.h"
#include "tests/platform/AudioChild.h"

namespace stage_harbour_test {

namespace {

namespace fs = std::filesystem;
using stageplay::Script;

// Level_10's loading screen released, and a mark once it runs.
constexpr const char* kHelipad =
    "0 world worlds\\level_10.w\n0 key 17 up\n199 key 57 down\n200 key 57 up\n210 console Stage_helipad\n";

std::string HarbourScript(int difficulty) {
    return harbourplay::Harbour(difficulty, true).Text() + kHelipad;
}

std::vector<std::string> HarbourLandmarks() {
    std::vector<std::string> marks = harbourplay::Landmarks();
    marks.push_back("level_10 lamp lit");
    return marks;
}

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
    EXPECT_TRUE(stageplay::InOrder(log, HarbourLandmarks())) << log;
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
    const int lamp = Run().FrameOf("level_02 lamp lit");
    ASSERT_GT(lamp, 0);
    stageplay::ExpectHeardInTurn(Run().Capture(), harbourplay::BriefingVoices(Run().run.dir), 0,
                                 lamp * stageplay::kFrame);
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

std::string SavingScript() {
    Script s = harbourplay::ToTheGuard(stageplay::kDifficulty, true);
    s.Wait(2).Mark("SaveGame _quick").Wait(2).Mark("Stage_saved");
    return s.Text();
}

// The menu once it takes the mouse: the load page, then two presses on the
// quick save's row, the second of which closes the menu (its release waits
// for a frame the menu's lines have passed). Once the loaded world runs:
// its loading screen released, fire to go on from the wait, then the rest.
std::string LoadingScript() {
    const std::string from = "@360";
    std::string menu = from + " cursor 500 300\n" + stageplay::Click(from, kLoadEntry[0], kLoadEntry[1]) +
                       stageplay::Click(from, kQuickRow[0], kQuickRow[1]) + from + " cursor " +
                       std::to_string(kQuickRow[0]) + " " + std::to_string(kQuickRow[1]) + "\n" + from +
                       " button 0 down\n@500 button 0 up\n0 world worlds\\level_02.w\n";
    Script s(205);
    s.Mark("Stage_loaded").At(210).Fire(1).At(230);
    harbourplay::TanksLeg(s);
    harbourplay::ExitLeg(s);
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
            << "\nscreenwidth 64\nscreenheight 48\nSimpleRender 1\nDrawShadows 0\nDrawPostprocess 0\n";
        std::ofstream(dir / "script.txt") << LoadingScript();
        fs::rename(dir / "!console.txt", dir / "saving.txt");
        const double cpu = stageplay::ChildrenCpuSeconds();
        pid_t pid = gamerun::StartGame(dir, {{"SDL_VIDEODRIVER", "offscreen"},
                                             {"ZT_FRAME_TIME", "0.05"},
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
