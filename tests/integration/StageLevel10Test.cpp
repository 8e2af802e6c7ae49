// The helipad (worlds\level_10.w) played from its start to its end by a
// player's input (StagePlay.h: headless, 0.05 s frames, the loading
// screen's wait kept; no teleport, no god mode), the fight as HelipadFight.h
// plays it: the general shot off the ladder, then shot dead where he stands
// under the helicopter; his death starts the final cut, whose closing
// actions start the outro, whose end starts the credits. The level's exit
// is that end. At ">MS3" per submission and at ">MS2" and ">MS5" under the
// chain's label (suites named Chain*), with the weapons the player carries
// out of the harbour: the start's kit, its MP5 rounds topped up by `Gimme`.
//
// On the road a console load of a save an older game wrote shows ">S14"
// over the game, which goes on as it was. Another road at ">MS3", per
// submission, has the player die after the rim's checkpoint and load it,
// and goes on from there to the same end.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "game/save/SaveFile.h"
#include "tests/integration/BmpFile.h"
#include "tests/integration/HelipadFight.h"
#include "tests/integration/LandmarkProbes.h"
#include "tests/integration/MissingParts.h"
#include "tests/integration/StagePlay.h"

namespace stage_level10_test {

namespace {

using stageplay::InOrder;
using stageplay::Script;
namespace fight = helipadfight;
namespace key = stageplay::key;
namespace fs = std::filesystem;

constexpr const char* kWorld = fight::kWorld;
// The end of the road: the outro's end starts the credits.
constexpr const char* kEnd = "level_10 credits";
// The characters' lines (phases, deaths) are the road's landmarks.
// Its screenshots are read: a larger picture than the stage runs' own.
constexpr const char* kConfig = "Debug 1\nscreenwidth 320\nscreenheight 240\n";

// The landmarks of the whole play, in order: the fight's zone brings the
// general, the finale sets him up (and asks for its checkpoint), he runs
// under the helicopter and jumps; shot off the ladder he stands up again,
// the player reaches the pad's rim (its checkpoint), the general dies, and
// the final cut, the outro and the credits follow.
const std::vector<std::string> kLandmarks = {"level_10 lamp lit",
                                             "level_10 fight",
                                             "generalspawn - PostacMgr.SetFaza(bot_stoi)",
                                             "generalspawn - PostacMgr.SetFaza(pod_heli)",
                                             "generalspawn - PostacMgr.SetFaza(bot_stoi)",
                                             "level_10_pad_checkpoint checkpoint",
                                             "generalspawn umiera!",
                                             "level_10 tp_hero",
                                             "level_10 finale done",
                                             "level_10 credits"};

// What every road to the end shows: the general shot off the ladder once,
// dead, the closing actions once each, no death of the player after `from`
// and no failed mission, no missing part.
void ExpectTheEnd(const stageplay::StageRun& run, size_t from = 0) {
    const std::string log = run.Log();
    EXPECT_TRUE(stageplay::InOrder(log, kLandmarks, from)) << log;
    for (const char* once : {"generalspawn umiera!", "level_10 tp_hero", "level_10 finale done", kEnd})
        EXPECT_EQ(gamerun::Count(log.substr(from), once), 1u) << once << "\n" << log;
    EXPECT_EQ(log.find("HandleDeath", from), std::string::npos) << log;
    EXPECT_EQ(gamerun::MissingPartsIn(run.run.dir), std::vector<std::string>{});
}

// ---- A save of another version ------------------------------------------------------------------
//
// "save\old.sav" as an older game wrote it: its header names another
// version. Between the guns' first burst and the general's jump the console
// loads it; pictures just before and after.
constexpr uint32_t kOtherVersion = savefile::VERSION - 1;
constexpr int kOldLoad = 520;
constexpr int kBeforeLoad = kOldLoad - 4, kAfterLoad = kOldLoad + 2;
enum Picture { kBefore, kAfter };

void WriteOldSave(const fs::path& dir) {
    savefile::Header h;
    h.version = kOtherVersion;
    h.difficulty = stageplay::kDifficulty;
    h.world = kWorld;
    h.title = "Old game";
    std::vector<uint8_t> bytes;
    savefile::AppendHeader(bytes, h);
    for (uint32_t i = 0; i < savefile::NUM_BLOCKS; ++i)
        savefile::AppendBlock(bytes, nullptr, 0);
    savefile::AppendCrc(bytes);
    std::ofstream(dir / "save" / "old.sav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ---- The stage at each difficulty ----------------------------------------------------------------

std::string StageScript(int difficulty) {
    Script s(0);
    fight::Arm(s);
    s.At(kBeforeLoad).Picture();
    s.At(kOldLoad).Mark("LoadGame old");
    s.At(kAfterLoad).Picture();
    fight::Fight(s, difficulty);
    return s.Text();
}

const stageplay::StageRun& Stage(int difficulty) {
    static stageplay::StageRuns runs([](int d) {
        return stageplay::PlayStage(std::string("StageLevel10") + stageplay::DifficultyName(d), kWorld,
                                    StageScript(d), kEnd, 1500, d, kConfig, WriteOldSave);
    });
    return runs.At(difficulty);
}

class StageLevel10 : public stageplay::StageAt<Stage> {};
GAMERUN_SHARED_SUITE(StageLevel10);

TEST_P(StageLevel10, TheGeneralShotOffTheLadderAndDeadEndsTheLevelInItsFinaleOutroAndCredits) {
    ExpectTheEnd(Run());
    // Both checkpoints of the road were written: the finale's and the rim's.
    for (const char* file : {"save/checkpoint0000.sav", "save/checkpoint0001.sav"})
        EXPECT_TRUE(fs::exists(Run().run.dir / file)) << file;
}

// The old save is refused by its version before anything of the game
// changes: ">S14" over the view, the console's line with the number, and the
// play goes on to its end (above).
TEST_P(StageLevel10, ASaveOfAnotherVersionShowsItsSubtitleAndTheGameGoesOn) {
    const std::string log = Run().Log();
    EXPECT_NE(log.find("Save version invalid: " + std::to_string(kOtherVersion) + "\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Load abandoned"), std::string::npos) << log;
    EXPECT_TRUE(gamerun::Before(log, "Save version invalid", "generalspawn umiera!"));
    Bmp before, after;
    ASSERT_TRUE(ReadScreenshot(Run().run.dir, kBefore, &before));
    ASSERT_TRUE(ReadScreenshot(Run().run.dir, kAfter, &after));
    EXPECT_LT(landmarks::SubtitlePixels(before), 5);
    EXPECT_GT(landmarks::SubtitlePixels(after), 60);
    // The view above the subtitle as it was: no load screen, no wait.
    EXPECT_LT(Differing(before, after, 48, 0, before.height * 3 / 5), 0.05);
    EXPECT_TRUE(fs::exists(Run().run.dir / "save" / "old.sav")) << "an old save is never deleted by a load";
}

INSTANTIATE_TEST_SUITE_P(Normal, StageLevel10, ::testing::Values(stageplay::kNormal),
                         stageplay::DifficultyParamName);
INSTANTIATE_TEST_SUITE_P(ChainEasy, StageLevel10, ::testing::Values(stageplay::kEasy),
                         stageplay::DifficultyParamName);
INSTANTIATE_TEST_SUITE_P(ChainVeryHard, StageLevel10, ::testing::Values(stageplay::kVeryHard),
                         stageplay::DifficultyParamName);

// ---- A death after the rim's checkpoint ----------------------------------------------------------
//
// At ">MS3": the road to the rim as above, its checkpoint written while the
// player walks through its zone with his health whole. Then he looks down at
// his feet and drops two grenades there; the second blast kills him (at
// about level frame 965). Fire three seconds on loads the last checkpoint,
// the rim's: its level frames start again at 99 and its black screen waits
// for fire once the restart is through (past level frame 203). The lines
// from the load on therefore go by the main loop's frames, which until then
// are the level's (the test checks it on the script's first console line):
// the loaded game's level frame L is about main frame L + kLoad + 2 - 99. Loaded,
// he stands where the checkpoint found him on his walk; the general stands
// his ten seconds and runs under the helicopter again (level frame 330 of
// the loaded game, 20 s before his next jump), and the player walks back
// out of the downwash and fights on as on the road, to the same end.
constexpr int kLookDown = 830, kFirstGrenade = 835, kSecondGrenade = 900;
constexpr int kLoad = 1025, kContinue = 1140, kBackAgain = 1150, kAimAgain = 1265;
// The checkpoint found him short of the rim: a shorter walk back.
constexpr int kBackAgainFrames = 20;

std::string DeathScript() {
    Script s(0);
    fight::Arm(s);
    fight::Approach(s, stageplay::kNormal);
    s.At(kLookDown).Turn(0, 300);
    s.At(kFirstGrenade).Tap(key::G);
    s.At(kSecondGrenade).Tap(key::G);
    Script again(kLoad, true);
    again.Burst(2);
    again.At(kContinue).Fire(1);
    fight::Finish(again, stageplay::kNormal, kBackAgain, kBackAgainFrames, kAimAgain - fight::kAim);
    return s.Text() + again.Text(false);
}

const stageplay::StageRun& DeathRun() {
    static const stageplay::StageRun run = stageplay::PlayStage(
        "StageCheckpointLevel10", kWorld, DeathScript(), kEnd, 1500, stageplay::kNormal, kConfig);
    return run;
}

using StageCheckpointLevel10 = stageplay::SharedStage<DeathRun>;
GAMERUN_SHARED_SUITE(StageCheckpointLevel10);

TEST_F(StageCheckpointLevel10, TheRimsCheckpointLoadedAfterADeathLeadsToTheSameEnd) {
    const std::string log = DeathRun().Log();
    // The script's "@" lines count on the level's frames keeping pace with
    // the main loop's until the load.
    ASSERT_EQ(DeathRun().FrameOf("Action level_10_quiet"), fight::kQuietFrame);
    const size_t death = log.find("\nHandleDeath\n");
    ASSERT_NE(death, std::string::npos) << log;
    EXPECT_EQ(gamerun::Count(log, "\nHandleDeath\n"), 1u) << log;
    // He died after the rim's checkpoint, with the general alive.
    EXPECT_TRUE(gamerun::Before(log, "level_10_pad_checkpoint checkpoint", "\nHandleDeath\n"));
    EXPECT_LT(death, log.find("generalspawn umiera!")) << log;
    // The loaded game is the rim's: the general stands again where his fall
    // left him and runs under the helicopter once more; no checkpoint asked
    // again.
    EXPECT_TRUE(
        InOrder(log,
                {"generalspawn - PostacMgr.SetFaza(bot_stoi)", "generalspawn - PostacMgr.SetFaza(do_heli)",
                 "generalspawn - PostacMgr.SetFaza(pod_heli)", "generalspawn umiera!"},
                death))
        << log;
    EXPECT_TRUE(fs::exists(DeathRun().run.dir / "save" / "checkpoint0001.sav"));
    EXPECT_FALSE(fs::exists(DeathRun().run.dir / "save" / "checkpoint0002.sav"))
        << "the loaded game asks for no checkpoint again";
    EXPECT_EQ(log.find("No checkpoints to load!"), std::string::npos) << log;
    EXPECT_EQ(log.find("Load abandoned"), std::string::npos) << log;
    // From the death on: the general dies, and the closing actions, the
    // outro and the credits follow once each, as on the road without a death.
    const std::vector<std::string> end(kLandmarks.end() - 4, kLandmarks.end());
    EXPECT_TRUE(InOrder(log, end, death)) << log;
    for (const char* once : {"generalspawn umiera!", "level_10 tp_hero", "level_10 finale done", kEnd})
        EXPECT_EQ(gamerun::Count(log, once), 1u) << once << "\n" << log;
    EXPECT_EQ(gamerun::MissingPartsIn(DeathRun().run.dir), std::vector<std::string>{});
}

} // namespace

} // namespace stage_level10_test
