// The game frame's gates and fixed orders, and the level start: each step's
// callee is swapped for a recorder, so a frame shows who it would run, in
// which order, and where a gate cuts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandMgr.h"
#include "app/FocusMgr.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/Profiler.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "game/story/CutScene.h"
#include "game/story/Intro.h"
#include "game/story/LoadScreen.h"
#include "game/ui/Menu.h"
#include "game/ui/Panel.h"
#include "tests/support/Restore.h"
#include "world/BezierCamera.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace game_frame_test {

namespace {

// Names of the steps that one frame or call took, filled in by Record while it is the step
// recorder.
std::vector<std::string> g_Recorded;

void Record(const char* name) {
    g_Recorded.emplace_back(name);
}

// Whether any recorded step has exactly this name.
bool Has(const char* name) {
    for (const std::string& s : g_Recorded)
        if (s == name) return true;
    return false;
}

// The frame started and focused, no world, nothing recorded; every state a
// case touches comes back after it.
class GameFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_Recorded.clear();
        // Focus on and the game started let a frame past its first two gates.
        g_FocusMgr.m_bOnFocus = true;
        g_MainGame.m_bGameStarted = true;
        // Every case starts with the recorder installed. Cases that need the real calls clear it
        // themselves.
        g_MainGame.m_pfnStepRecorder = Record;
        g_MainGame.m_iLevelFrame = 0;
        g_MainGame.m_iFramesSinceCinematic = 0;
        g_MainGame.m_bCinematicLastFrame = false;
        g_MainGame.EndSequenceOff();
        g_GameAI.ResetVariables();
        // A frame time of 0.1 s, unless a case sets its own.
        g_Engine.m_fFrameTime = 0.1f;
        g_Intro.m_bActive = false;
        // No world is loaded or running, and there is no scripted or Bezier camera. The menu and
        // loading screen are shut.
        g_Engine.m_bWorldLoaded = g_Engine.m_bWorldRunning = g_Engine.m_bScriptedCamera = 0;
        g_BezierCamera.m_bActive = 0;
        g_Menu.m_bOpen = g_LoadScreen.m_bActive = g_SaveMgr.m_bWaitForContinue = g_SaveMgr.m_bJustLoaded =
            false;
        WideScreen = false;
        g_CutScene.m_pCurrentScene = nullptr;
        g_CutScene.m_pCurrentPhase = nullptr;
    }
    void TearDown() override {
        g_MainGame.m_pfnStepRecorder = nullptr;
        g_MainGame.m_bGameStarted = false;
        g_MainGame.m_iLevelFrame = 0;
        g_MainGame.EndSequenceOff();
        g_GameAI.ResetVariables();
    }
    // The intro flag and the cut-scene scene and phase pointers that SetUp clears.
    support::Restore<bool, strscene*, strphase*> savedScenes_{g_Intro.m_bActive, g_CutScene.m_pCurrentScene,
                                                              g_CutScene.m_pCurrentPhase};
    // The type list follows the listed globals one for one and in the same order. A new global
    // needs an entry in both lists.
    support::Restore<bool, bool, bool, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, bool, float, uint8_t,
                     uint8_t, uint32_t, bool, bool>
        saved_{g_FocusMgr.m_bOnFocus,
               g_Menu.m_bOpen,
               g_LoadScreen.m_bActive,
               g_Engine.m_bWorldLoaded,
               g_Engine.m_bWorldRunning,
               g_Engine.m_bScriptedCamera,
               g_Engine.m_bQuit,
               g_BezierCamera.m_bActive,
               g_SaveMgr.m_bWaitForContinue,
               g_Engine.m_fFrameTime,
               g_Engine.m_bWorldShown,
               g_CommandMgr.m_KeyStates[28],
               g_CommandMgr.m_Bindings[11][0],
               g_SaveMgr.m_bJustLoaded,
               WideScreen};
};

// One gate case. arrange sets the gate, and the level frame is set after it. expected is the
// frame's full record, and levelFrameAfter is the level frame the frame should leave.
struct GateCase {
    const char* name;
    void (*arrange)();
    int32_t levelFrameBefore;
    std::vector<std::string> expected; // the whole record of the frame
    int32_t levelFrameAfter;
};

class FrameGates : public GameFrameTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(FrameGates, CutTheFrameWhereTheyStand) {
    const GateCase& c = GetParam();
    c.arrange();
    g_MainGame.m_iLevelFrame = c.levelFrameBefore;
    // One frame per case. An empty record means the frame stopped at a gate before taking any
    // step.
    g_MainGame.Update();
    EXPECT_EQ(g_Recorded, c.expected);
    EXPECT_EQ(g_MainGame.m_iLevelFrame, c.levelFrameAfter);
}

// The steps that close each frame reaching the world part, whether or not a world is running.
const std::vector<std::string> kClosing = {"CWeaponMgr::UpdateHeldModelVisibility", "CPanel::Update",
                                           "ERigidBodySimulation::Update", "CSoundMgr::Update"};
// The steps that run before the world part on each frame that passes the gates.
const std::vector<std::string> kBeforeWorld = {"MusicDirector::Update", "DeeDee::Update",
                                               "SubmarineLevel::Update", "HeliFinale::Update",
                                               "ObjectSlots22::Update"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The world part of a running world: the camera, then the player and GameAI only when playing,
// then the managers in a fixed order.
std::vector<std::string> WorldActive(bool playing) {
    std::vector<std::string> s = {"ECamera::Update"};
    if (playing) s.insert(s.end(), {"CPlayer::Update", "GameAI::Update"});
    for (const char* n : {"PostacMgrUpdate", "ItemMgr::Update", "CWeaponMgr::Update", "FxMgr::Update",
                          "COpady::Update", "CChatter::Drive", "DialogueMgr::Update", "Objective::Update",
                          "CSaveMgr::Update", "DustMgr::Update"})
        s.push_back(n);
    return s;
}

// Focus, start, quit and the end flags cut the frame before any step and leave the level frame
// alone. An open menu runs only its update and holds the level frame at 199. The loading screen
// and the continue wait run only their own update, but the level frame still counts, stopping at
// 200 under the loading screen. A Bezier camera replaces the world part with three steps. From
// level frame 151 on, the player and GameAI join a running world.
INSTANTIATE_TEST_SUITE_P(
    Gates, FrameGates,
    ::testing::Values(
        GateCase{"NoFocus", [] { g_FocusMgr.m_bOnFocus = false; }, 10, {}, 10},
        GateCase{"NotStarted", [] { g_MainGame.m_bGameStarted = false; }, 10, {}, 10},
        GateCase{"QuitBeatsEndGame",
                 [] {
                     // With quit and end_game both set, only the engine quit is recorded, so quit
                     // is checked first.
                     g_GameAI.SetVariable("quit", nullptr);
                     g_GameAI.SetVariable("end_game", nullptr);
                 },
                 10,
                 {"EEngine::Quit"},
                 10},
        GateCase{"EndGame", [] { g_GameAI.SetVariable("end_game", nullptr); }, 10, {}, 10},
        GateCase{"EndDemo", [] { g_GameAI.SetVariable("end_demo", nullptr); }, 10, {}, 10},
        GateCase{"EndSequence", [] { g_MainGame.SetEndSequence("worlds\\level_02.w"); }, 10, {}, 10},
        GateCase{"MenuHoldsTheLevelStart", [] { g_Menu.m_bOpen = true; }, 199, {"CMenu::Update"}, 199},
        GateCase{"LoadingScreen", [] { g_LoadScreen.m_bActive = true; }, 10, {"LoadScreen::Update"}, 11},
        GateCase{"LoadingScreenHoldsAt200",
                 [] { g_LoadScreen.m_bActive = true; },
                 200,
                 {"LoadScreen::Update"},
                 200},
        GateCase{"WaitForContinue",
                 [] { g_SaveMgr.m_bWaitForContinue = true; },
                 10,
                 {"CSaveMgr::UpdateWaitForContinue"},
                 11},
        GateCase{"CreditsOpenTheMenu",
                 [] {
                     // With credits on and the menu command held, the before-world steps run, then
                     // the menu opens instead of the world part and the closing steps.
                     g_GameAI.SetVariable("credits", nullptr);
                     g_CommandMgr.m_Bindings[11][0] = 28; // the menu command on Enter, held
                     g_CommandMgr.m_KeyStates[28] = 1;
                 },
                 10, Join({kBeforeWorld, {"CMenu::Open"}}), 11},
        GateCase{"BezierCamera", [] { g_BezierCamera.m_bActive = 1; }, 10,
                 Join({kBeforeWorld, {"PostacMgrUpdate", "FxMgr::Update", "CBezierCamera::Update"}}), 11},
        GateCase{"NoWorldActive", [] {}, 10, Join({kBeforeWorld, kClosing}), 11},
        GateCase{"Frame150RunsNeitherPlayerNorScripts", [] { g_Engine.m_bWorldRunning = 1; }, 149,
                 Join({kBeforeWorld, WorldActive(false), kClosing}), 150},
        GateCase{"Frame151RunsThePlayer", [] { g_Engine.m_bWorldRunning = 1; }, 150,
                 Join({{"loading progress +9"}, kBeforeWorld, WorldActive(true), kClosing}), 151}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

// A menu frame still copies the engine's frame time and moves the cinematic counter from 7 to 8,
// while the level frame stays at 0.
TEST_F(GameFrameTest, AMenuFrameCountsTheFrameTimeAndTheCinematicCounter) {
    g_Menu.m_bOpen = true;
    g_Engine.m_fFrameTime = 0.25f;
    g_MainGame.m_iFramesSinceCinematic = 7;
    g_MainGame.Update();
    EXPECT_DOUBLE_EQ(g_MainGame.m_fFrameTime, 0.25);
    EXPECT_EQ(g_MainGame.m_iFramesSinceCinematic, 8);
    EXPECT_EQ(g_MainGame.m_iLevelFrame, 0);
}

TEST_F(GameFrameTest, TheCinematicCounterRestartsOnTheFirstFreeFrame) {
    g_Menu.m_bOpen = true;
    // With WideScreen on, two frames move the counter from 0 to 2. The first frame with it off
    // sets the counter to 0, and the next moves it to 1.
    WideScreen = true;
    g_MainGame.Update();
    g_MainGame.Update();
    EXPECT_EQ(g_MainGame.m_iFramesSinceCinematic, 2);
    WideScreen = false;
    g_MainGame.Update();
    EXPECT_EQ(g_MainGame.m_iFramesSinceCinematic, 0);
    g_MainGame.Update();
    EXPECT_EQ(g_MainGame.m_iFramesSinceCinematic, 1);
}

TEST_F(GameFrameTest, WorldOpenRunsItsStepsInOrder) {
    // Init's whole record. The level frame and the save frame counter are reset between
    // CPlayer::Init and CPanel::Init, and loading progress moves by 7 and then 8 between the later
    // steps.
    g_MainGame.Init();
    const std::vector<std::string> expected = {"EndSequenceOff",
                                               "unset sniper_view",
                                               "unset lornetka",
                                               "unset credits",
                                               "CurrentFOV = FOV",
                                               "FOV factor = 1",
                                               "DrawWater = true",
                                               "CCredits::Init",
                                               "CChatter::Init",
                                               "MusicDirector::Init",
                                               "SubmarineLevel::Init",
                                               "HeliFinale::Init",
                                               "LoadDialogues",
                                               "ObeCamera::Init",
                                               "FxMgr::Init",
                                               "GameAI::Init",
                                               "ItemMgr::Init",
                                               "PostacMgr::Init",
                                               "CPathMgr::Init",
                                               "CWeaponMgr::Init",
                                               "CPlayer::Init",
                                               "m_iLevelFrame = 0",
                                               "save frame counter = 0",
                                               "CPanel::Init",
                                               "CMenu::ResetWorld",
                                               "Objective::Init",
                                               "loading progress +7",
                                               "CSaveMgr::ResetWorld",
                                               "loading progress +8",
                                               "PrecacheWeaponSounds",
                                               "PrecacheFootstepsAndChatter",
                                               "EPlantMgr::PreloadFlyTextures",
                                               "InputFileRecord::Reset",
                                               "CCutScene::ResetWorld",
                                               "ObjectSlots22::Init",
                                               "DustMgr::Init"};
    EXPECT_EQ(g_Recorded, expected);
}

TEST_F(GameFrameTest, WorldCloseRunsItsStepsInOrder) {
    // The Bezier camera is active, so its destroy step shows in the record.
    g_BezierCamera.m_bActive = 1;
    g_MainGame.Destroy();
    const std::vector<std::string> expected = {"long frame-time clamp off",
                                               "EndSequenceOff",
                                               "CChatter::StopSound",
                                               "MusicDirector::Destroy",
                                               "SubmarineLevel::Destroy",
                                               "HeliFinale::Destroy",
                                               "DeeDee::Destroy",
                                               "DustMgr::Destroy",
                                               "CSaveMgr::CloseWorld",
                                               "ObjectSlots22::Clear",
                                               "ObjectSlots22::Destroy",
                                               "CBezierCamera::Destroy",
                                               "Objective::Destroy",
                                               "CCutScene::Close",
                                               "InputFileRecord::Release",
                                               "CPathMgr::Destroy",
                                               "GameAI::ResetVariables",
                                               "music stop",
                                               "CMenu::ResetWorld",
                                               "PostacMgr::Destroy",
                                               "CPathMgr::FreePaths",
                                               "COpady::Release",
                                               "CPlayer::Destroy",
                                               "CWeaponMgr::Destroy",
                                               "ItemMgr::Destroy",
                                               "CPanel::Destroy",
                                               "FxMgr::Destroy",
                                               "ObeCamera::Destroy",
                                               "load pending off",
                                               "m_iLevelFrame = 0",
                                               "DialogueMgr::StopAllAndFree",
                                               "unset credits"};
    // The dialogue scripts are freed near the end, after the level frame reset, and credits is
    // unset last.
    EXPECT_EQ(g_Recorded, expected);
}

// The fake profiler counter returns 1, 2, 3 on successive reads, so a later stage start always
// holds a larger tick.
uint64_t g_Ticks = 0;

TEST_F(GameFrameTest, TheProfilerStagesComeInTheFramesOrder) {
    support::Restore<uint64_t (*)()> savedCounter{g_Profiler.m_pfnCounter};
    g_Ticks = 0;
    g_Profiler.m_pfnCounter = [] { return ++g_Ticks; };
    // Entries are zeroed first. An entry whose start stays 0 was not started this frame and is
    // left out.
    for (Profiler::Entry& e : g_Profiler.m_Entries)
        e.start = 0;
    g_Engine.m_bWorldRunning = 1;
    // A running world at level frame 300 is past every level-start step, so the frame runs its
    // full set of stages.
    g_MainGame.m_iLevelFrame = 300;
    g_MainGame.Update();
    std::vector<std::pair<uint64_t, int>> started;
    for (int id = 0; id < Profiler::MAX_ENTRIES; ++id)
        if (g_Profiler.m_Entries[id].start) started.emplace_back(g_Profiler.m_Entries[id].start, id);
    // Sorting by start tick puts the entries in the order the frame started them. The ids are
    // compared only as numbers.
    std::sort(started.begin(), started.end());
    std::vector<int> order;
    for (const auto& s : started)
        order.push_back(s.second);
    EXPECT_EQ(order, (std::vector<int>{202, 204, 256, 206, 208, 210, 214, 220, 240, 244, 248, 250, 252, 258,
                                       260, 262, 264, 280}));
}

struct FadeCase {
    float seconds;
    uint8_t alpha;
};

class EndFade : public GameFrameTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(EndFade, GrowsToBlackAndStaysThere) {
    g_MainGame.m_fEndSequenceTime = GetParam().seconds;
    EXPECT_EQ(g_MainGame.EndFadeAlpha(), GetParam().alpha);
}

// Half a second gives 127 of 255. At 1 s and beyond the alpha stays at 255, and a negative time
// gives 0.
INSTANTIATE_TEST_SUITE_P(Seconds, EndFade,
                         ::testing::Values(FadeCase{0.0f, 0}, FadeCase{0.5f, 127}, FadeCase{1.0f, 255},
                                           FadeCase{1.1f, 255}, FadeCase{3.0f, 255}, FadeCase{-1.0f, 0}));

TEST_F(GameFrameTest, TheEndSequenceAsksForItsWorldTheFirstFrameAfterTheSecondAndEachFrameAfter) {
    g_MainGame.SetEndSequence("worlds\\level_02.w");
    // At 0.25 s a frame, four frames bring the sequence to 1 s. The fade is then full, and nothing
    // has been asked for yet.
    g_Engine.m_fFrameTime = 0.25f;
    for (int i = 0; i < 4; ++i)
        g_MainGame.Update();
    EXPECT_EQ(g_MainGame.EndFadeAlpha(), 255);
    EXPECT_TRUE(g_Recorded.empty());
    // Each of the next three frames asks the engine to start the world, not just the first of
    // them.
    for (int i = 0; i < 3; ++i)
        g_MainGame.Update();
    EXPECT_EQ(g_Recorded, std::vector<std::string>(3, "EEngine::SetWorldToStart"));
    EXPECT_EQ(g_MainGame.EndFadeAlpha(), 255);
}

// The level start over many frames: the steps it took, with their frames.
std::vector<std::pair<int32_t, std::string>> RunLevelStart(int frames, bool loadingFor300 = false) {
    // Each recorded step is paired with the level frame read after the call, so a step shows at
    // the frame that call advanced to.
    std::vector<std::pair<int32_t, std::string>> steps;
    for (int i = 0; i < frames; ++i) {
        if (loadingFor300) g_LoadScreen.m_bActive = i < 300;
        g_Recorded.clear();
        g_MainGame.UpdateLevelStart();
        for (const std::string& s : g_Recorded)
            steps.emplace_back(g_MainGame.m_iLevelFrame, s);
    }
    return steps;
}

// How many times a step was taken over the run.
int Count(const std::vector<std::pair<int32_t, std::string>>& steps, const char* name) {
    int n = 0;
    for (const auto& s : steps)
        n += s.second == name;
    return n;
}

TEST_F(GameFrameTest, AWorldsLevelStartTakesEachStepOnItsFrame) {
    g_Engine.m_bWorldLoaded = 1;
    // 400 calls from level frame 0 with a world loaded.
    const auto steps = RunLevelStart(400);
    // Paths at 60, self-deleting objects at 100, the +9 loading step at 151, plant init at 199,
    // the level-start batch at 201, the world shown at 205 and the level subtitle at 220, each
    // exactly once.
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {60, "GeneratePaths"},         {100, "DeleteSelfDeleteObjects"},
        {151, "loading progress +9"},  {199, "EPlantMgr::Init"},
        {201, "GameAI enabled"},       {201, "level_start"},
        {201, "CPanel::StartCutFade"}, {201, "InvalidateCameraPosition"},
        {201, "ReleaseLoadingScreen"}, {201, "CPathMgr::DeleteProbeObjects"},
        {201, "COpady::Init"},         {205, "world shown"},
        {220, "ShowLevelSubtitle"}};
    EXPECT_EQ(steps, expected);
}

TEST_F(GameFrameTest, AWorldWithNoFileNameLeavesNoPathFileBehind) {
    ASSERT_EQ(g_Engine.m_szCurrentWorld[0], 0);
    // ".pth" is removed before and after the call, so a file left by another run does not decide
    // the result.
    std::remove(".pth");
    g_MainGame.GeneratePaths();
    std::FILE* f = std::fopen(".pth", "rb");
    EXPECT_EQ(f, nullptr);
    if (f) std::fclose(f);
    std::remove(".pth");
}

TEST_F(GameFrameTest, TheLoadingScreenHeldLongRunsLevelStartOnceTheFrameAfter) {
    g_Engine.m_bWorldLoaded = 1;
    g_LoadScreen.m_bActive = true;
    std::vector<std::pair<int32_t, std::string>> steps;
    int startedOn = -1;
    for (int i = 0; i < 400; ++i) {
        // The loading screen is up for calls 0 to 299. level_start must run exactly once, on call
        // 300, the first call with the screen down.
        g_LoadScreen.m_bActive = i < 300;
        g_Recorded.clear();
        g_MainGame.UpdateLevelStart();
        if (Has("level_start")) {
            EXPECT_EQ(startedOn, -1) << "level_start ran twice";
            startedOn = i;
        }
    }
    EXPECT_EQ(startedOn, 300);
}

// An unattended run waits for nobody at frame 200 unless the wait is kept;
// kept, the level stands at 200 until a key's release.
struct LoadingWaitCase {
    const char* name;
    const char* wait; // ZT_LOADING_WAIT
    int releaseOn;    // the update a held key is released on, -1 for none
    int levelStartOn; // the update level_start runs on, -1 for none
};

class LoadingWait : public GameFrameTest, public ::testing::WithParamInterface<LoadingWaitCase> {};

TEST_P(LoadingWait, LevelStartRunsTheFrameAfterTheScreenEnds) {
    const LoadingWaitCase& c = GetParam();
    // Both environment switches are saved here and put back at the end. Only EXPECT checks run in
    // between, so the restore is always reached.
    const std::string oldWait = std::getenv("ZT_LOADING_WAIT") ? std::getenv("ZT_LOADING_WAIT") : "";
    const std::string oldUnattended = std::getenv("ZT_UNATTENDED") ? std::getenv("ZT_UNATTENDED") : "";
    // Unattended is on in every case; only ZT_LOADING_WAIT differs between them.
    setenv("ZT_UNATTENDED", "1", 1);
    if (c.wait)
        setenv("ZT_LOADING_WAIT", c.wait, 1);
    else
        unsetenv("ZT_LOADING_WAIT");
    g_Engine.m_bWorldLoaded = 1;
    // The loading screen is begun for the arena world before the loop.
    g_LoadScreen.Begin("worlds\\arena.w");
    g_LoadScreen.LoadTextures();
    int startedOn = -1;
    // The game frame's order: the level start, then the screen's step.
    for (int i = 1; i <= 400; ++i) {
        // 0x80 marks the key held from update 250 up to the update before releaseOn. With
        // releaseOn 300, the key is held on updates 250 to 299 and up from 300.
        g_CommandMgr.m_KeyStates[28] = c.releaseOn >= 0 && i >= 250 && i < c.releaseOn ? 0x80 : 0;
        g_Recorded.clear();
        g_MainGame.UpdateLevelStart();
        if (g_LoadScreen.IsActive()) g_LoadScreen.Update();
        if (Has("level_start")) {
            EXPECT_EQ(startedOn, -1) << "level_start ran twice";
            startedOn = i;
        }
        if (g_LoadScreen.IsActive()) {
            // While the screen stays up, the level frame never passes 200.
            EXPECT_LE(g_MainGame.m_iLevelFrame, 200) << i;
        }
    }
    // A screen still up after 400 updates, as in WaitKeptNoKey, is ended here.
    if (g_LoadScreen.IsActive()) g_LoadScreen.End();
    setenv("ZT_UNATTENDED", oldUnattended.c_str(), 1);
    if (oldWait.empty())
        unsetenv("ZT_LOADING_WAIT");
    else
        setenv("ZT_LOADING_WAIT", oldWait.c_str(), 1);
    EXPECT_EQ(startedOn, c.levelStartOn);
}

// Without the switch, the unattended run starts the level on update 201. With the wait kept and no
// key, it never starts within 400 updates. With a release on 300, it starts on 301.
INSTANTIATE_TEST_SUITE_P(Cases, LoadingWait,
                         ::testing::Values(LoadingWaitCase{"NoWaitSwitch", nullptr, -1, 201},
                                           LoadingWaitCase{"WaitKeptNoKey", "1", -1, -1},
                                           LoadingWaitCase{"WaitKeptUntilARelease", "1", 300, 301}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameFrameTest, WithoutAWorldTheMenuOpensAt202AndNoLevelStartRuns) {
    // Without a world there are no paths, no level_start, no fade, no world-shown step and no
    // subtitle, and the menu opens at 202.
    const auto steps = RunLevelStart(400);
    const std::vector<std::pair<int32_t, std::string>> expected = {{100, "DeleteSelfDeleteObjects"},
                                                                   {151, "loading progress +9"},
                                                                   {199, "EPlantMgr::Init"},
                                                                   {201, "GameAI enabled"},
                                                                   {201, "InvalidateCameraPosition"},
                                                                   {201, "ReleaseLoadingScreen"},
                                                                   {201, "CPathMgr::DeleteProbeObjects"},
                                                                   {201, "COpady::Init"},
                                                                   {202, "CMenu::Open"}};
    EXPECT_EQ(steps, expected);
    // Run for real: the start menu opens, and holds the world shown by the
    // level start paused while it is open.
    g_MainGame.m_pfnStepRecorder = nullptr;
    // Back to frame 201 with the world hidden. The mouse state is kept so it can be put back after
    // the menu is closed.
    g_MainGame.m_iLevelFrame = 201;
    g_Engine.m_bWorldShown = 0;
    const EMouse::State mouse = g_Mouse.m_State;
    for (int i = 0; i < 3; ++i)
        g_MainGame.UpdateLevelStart();
    // Three real calls open the start menu, and the world-shown flag stays 0 while the menu is
    // open.
    EXPECT_TRUE(g_Menu.IsOpen());
    EXPECT_TRUE(g_Menu.m_bStartMenu);
    EXPECT_EQ(g_Engine.m_bWorldShown, 0);
    g_Menu.m_bOpen = false;
    g_Mouse.m_State = mouse;
}

TEST_F(GameFrameTest, ALoadRunsTheStepsFrom100AgainButNoSubtitle) {
    g_Engine.m_bWorldLoaded = 1;
    g_SaveMgr.m_bJustLoaded = true;
    // A load starts the level frame at LOAD_LEVEL_FRAME instead of 0.
    g_MainGame.m_iLevelFrame = CMainGame::LOAD_LEVEL_FRAME;
    const auto steps = RunLevelStart(200);
    // Paths are not generated again after a load, while the self-delete step and level_start each
    // run once.
    EXPECT_EQ(Count(steps, "GeneratePaths"), 0);
    EXPECT_EQ(Count(steps, "DeleteSelfDeleteObjects"), 1);
    EXPECT_EQ(Count(steps, "level_start"), 1);
    // The step is reached; the subtitle itself stays off after a load.
    ASSERT_EQ(Count(steps, "ShowLevelSubtitle"), 1);
    // The caption is emptied first, so any text ShowLevelSubtitle typed would show. With
    // m_bJustLoaded set, it stays empty.
    g_Panel.m_szTypedCaption[0] = 0;
    g_MainGame.ShowLevelSubtitle();
    EXPECT_STREQ(g_Panel.m_szTypedCaption, "");
}

struct SubtitleCase {
    const char* world;
    const char* key;
};

class LevelSubtitle : public ::testing::TestWithParam<SubtitleCase> {};

TEST_P(LevelSubtitle, ComesFromTheTable) {
    const char* key = CMainGame::LevelSubtitleKey(GetParam().world);
    if (GetParam().key)
        EXPECT_STREQ(key, GetParam().key);
    else
        EXPECT_EQ(key, nullptr);
}

// World names match in any letter case. test.w shares level 1's key, arena.w and level_11.w have
// no key, and an empty or null name gives null.
INSTANTIATE_TEST_SUITE_P(Worlds, LevelSubtitle,
                         ::testing::Values(SubtitleCase{"worlds\\level_01.w", ">L1S01"},
                                           SubtitleCase{"WORLDS\\LEVEL_10.W", ">L10S01"},
                                           SubtitleCase{"worlds\\test.w", ">L1S01"},
                                           SubtitleCase{"worlds\\arena.w", nullptr},
                                           SubtitleCase{"worlds\\level_11.w", nullptr},
                                           SubtitleCase{"", nullptr}, SubtitleCase{nullptr, nullptr}));

TEST_F(GameFrameTest, TheMusicNameIsKeptUntilAStop) {
    // The recorder is cleared so PlayMusic runs for real.
    g_MainGame.m_pfnStepRecorder = nullptr;
    g_MainGame.PlayMusic("music\\none.ogg", true);
    EXPECT_STREQ(g_MainGame.m_szMusic, "music\\none.ogg");
    // A null name with false clears the kept name.
    g_MainGame.PlayMusic(nullptr, false);
    EXPECT_STREQ(g_MainGame.m_szMusic, "");
}

TEST_F(GameFrameTest, TheSaveBlockCarriesTheFarPlaneAndACutOneIsReported) {
    const float savedFar = g_Camera.GetFarZ();
    g_MainGame.m_pfnStepRecorder = nullptr;
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    g_Camera.SetFarZ(12345.0f);
    g_MainGame.Save(f);
    // ftell after Save gives the size of the block just written.
    const long size = std::ftell(f);
    // No stream plays here: the block carries an empty name, then the plane.
    EXPECT_EQ(size, 4 + 4);
    g_Camera.SetFarZ(100.0f);
    std::rewind(f);
    // Load reads the name and the plane back and sets the far plane to 12345.
    EXPECT_TRUE(g_MainGame.Load(f));
    EXPECT_FLOAT_EQ(g_Camera.GetFarZ(), 12345.0f);
    // Cut inside the plane: refused, nothing applied.
    std::rewind(f);
    // The copy takes the first 6 of the 8 bytes: the whole name and half of the plane.
    char bytes[8];
    ASSERT_EQ(std::fread(bytes, 1, sizeof bytes, f), sizeof bytes);
    std::FILE* cut = std::tmpfile();
    std::fwrite(bytes, 1, 6, cut);
    std::rewind(cut);
    g_Camera.SetFarZ(100.0f);
    // The cut block is refused, and the far plane keeps the 100 set before the load.
    EXPECT_FALSE(g_MainGame.Load(cut));
    EXPECT_FLOAT_EQ(g_Camera.GetFarZ(), 100.0f);
    std::fclose(cut);
    std::fclose(f);
    // The far plane goes back to the value it had before the case.
    g_Camera.SetFarZ(savedFar);
}

} // namespace

} // namespace game_frame_test
