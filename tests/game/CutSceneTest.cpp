// The cut-scene scripts as read from files, and the runtime's start, phases,
// skip, end and drawing on scenes built from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Debug.h"
#include "app/Options.h"
#include "app/Records.h"
#include "game/story/CutScene.h"
#include "tests/sound/SoundTestUtil.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/EngineStart.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

namespace fs = std::filesystem;

// Scripts go into a temporary data directory, with allocation tracking on so scene and phase
// records can be counted. tracking_ reads the flag when the fixture is built, before SetUp turns
// it on, and TearDown restores it after freeing the list.
class CutSceneFiles : public soundtest::TempDataDir {
  protected:
    void SetUp() override {
        TempDataDir::SetUp();
        g_bTrackAllocations = true;
    }
    void TearDown() override {
        list_.FreeAll();
        g_bTrackAllocations = tracking_;
        TempDataDir::TearDown();
    }
    // Writes the text byte for byte, creating the cutscenes directory first.
    void Write(const std::string& name, const std::string& text) {
        fs::create_directories(root_ / "scripts" / "cutscenes");
        soundtest::WriteFile(root_ / "scripts" / "cutscenes" / name,
                             soundtest::Bytes(text.begin(), text.end()));
    }
    // One scene "s" with one phase "p" holding the lines.
    const strphase* Phase(const std::string& lines) {
        Write("one.txt", "scene s\nphase p\n" + lines);
        list_.LoadAllScripts();
        return cutscene::ScriptList::FindPhase(list_.FindScene("s"), "p");
    }
    cutscene::ScriptList list_;
    bool tracking_ = g_bTrackAllocations;
};

struct PhaseCase {
    const char* name;
    std::string lines;
    std::function<void(const strphase&)> check;
};

// Builds n copies of one line, to push a phase past its limit for a keyword.
std::string Repeat(const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += line;
    return s;
}

class CutScenePhaseLines : public CutSceneFiles, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(CutScenePhaseLines, AreStoredAsRead) {
    const strphase* p = Phase(GetParam().lines);
    ASSERT_NE(p, nullptr);
    GetParam().check(*p);
}

// 300 characters, longer than the fields it is written into.
const std::string kLong(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Keywords, CutScenePhaseLines,
    ::testing::Values(
        PhaseCase{"Defaults", "",
                  [](const strphase& p) {
                      // A phase with no lines has duration 0 and speed 1. iNoShadowActor holds 32,
                      // outside the 0 to 31 actor indices, and unused kill slots hold time
                      // 10000000.
                      EXPECT_EQ(p.fDuration, 0.0f);
                      EXPECT_EQ(p.fTimeSpeed, 1.0f);
                      EXPECT_EQ(p.iNoShadowActor, 32);
                      EXPECT_EQ(p.kills[15].fTime, 10000000.0f);
                  }},
        PhaseCase{"TimeSpeedNeverBelowATenth", "Time_Speed 0.05\n",
                  [](const strphase& p) { EXPECT_FLOAT_EQ(p.fTimeSpeed, 0.1f); }},
        PhaseCase{"TimeSpeedTwo", "time_speed 2\n", [](const strphase& p) { EXPECT_EQ(p.fTimeSpeed, 2.0f); }},
        PhaseCase{"NotANumberIsZero", "time nan\nTime_Speed inf\n",
                  [](const strphase& p) {
                      EXPECT_EQ(p.fDuration, 0.0f);
                      EXPECT_FLOAT_EQ(p.fTimeSpeed, 0.1f);
                  }},
        PhaseCase{"SixteenthKillIgnored", Repeat("kill 1 2 0.5\n", 16),
                  [](const strphase& p) {
                      EXPECT_EQ(p.iNumKills, 15);
                      EXPECT_EQ(p.kills[14].iFromActor, 2);
                      EXPECT_EQ(p.kills[15].fTime, 10000000.0f);
                  }},
        PhaseCase{"SeventeenthAfxIgnored", Repeat("AFX spark a0 1.5\n", 17),
                  [](const strphase& p) {
                      EXPECT_EQ(p.iNumGuideFx, 16);
                      EXPECT_STREQ(p.guideFx[15].szEffect, "spark");
                      EXPECT_STREQ(p.guideFx[15].szSocket, "a0");
                      EXPECT_EQ(p.guideFx[15].fTime, 1.5f);
                  }},
        PhaseCase{"TenthMeshIgnored", Repeat("mesh crate  hand socket  \n", 10),
                  [](const strphase& p) {
                      EXPECT_EQ(p.iNumMeshes, 9);
                      EXPECT_STREQ(p.meshes[8].szObject, "crate");
                      EXPECT_STREQ(p.meshes[8].szSocket, "hand socket");
                  }},
        PhaseCase{"SixtyFourthShotIgnored", Repeat("shoot 3 1.25 muzzle extra\n", 64),
                  [](const strphase& p) {
                      EXPECT_EQ(p.iNumShots, 63);
                      EXPECT_EQ(p.shots[62].iActor, 3);
                      EXPECT_EQ(p.shots[62].fTime, 1.25f);
                      EXPECT_STREQ(p.shots[62].szSocket, "muzzle");
                  }},
        PhaseCase{"FxNamesCutAtTheirBlanks", "FX 4 0.5 hand smoke and more\n",
                  [](const strphase& p) {
                      ASSERT_EQ(p.iNumActorFx, 1);
                      EXPECT_EQ(p.actorFx[0].iActor, 4);
                      EXPECT_EQ(p.actorFx[0].fTime, 0.5f);
                      EXPECT_STREQ(p.actorFx[0].szSocket, "hand");
                      EXPECT_STREQ(p.actorFx[0].szEffect, "smoke");
                  }},
        PhaseCase{"ActorIndicesAbove31Refused",
                  "FX 32 0.5 hand smoke\nblood 40 1 s\nkill 1 99 1\nattach 33 gun hand\nshoot 32 1 m\n"
                  "disable_shadow_for 32\nFX 31 0.5 hand smoke\n",
                  [](const strphase& p) {
                      EXPECT_EQ(p.iNumActorFx, 1);
                      EXPECT_EQ(p.actorFx[0].iActor, 31);
                      EXPECT_EQ(p.iNumBlood + p.iNumKills + p.iNumAttached + p.iNumShots, 0);
                      EXPECT_EQ(p.iNoShadowActor, 32);
                  }},
        PhaseCase{"EveryOtherKeyword",
                  "black_white\nspecial_c\non_screen pics\\title one.tga\ncamera_jump_to a1 0.5\n"
                  "show_sector 3\nhide_sector 4\ndisable_shadow_for 2\nenable_shadow_for 5\n"
                  "animation_stop water\nanimation_pause fire\nanimation_play sign\n"
                  "blood 1 2.5 neck bone\nkill 0 1 3\nattach 2 pistol right hand\n"
                  "voice sounds\\v.wav a0 1.5\nsubtitle cut_line 2\nblack\nfade_in 0 1\nfade_out 2 0.5\n"
                  "flash_in 0.1 0.2\nflash_out 0.3 0.4\npos_x 1\npos_y -2.5\npos_z 3\nanim gate_cam\n"
                  "music music\\m.ogg\nsound_2D sounds\\s.wav\nanim_actor0 idzie\nanim_actor31_gora aim\n"
                  "anim_actor5_dol walk\nanim_actor7_twarz talk\nsocket_camera cam\nsocket_actor3 a1\n"
                  "time 3.5\nquit\nrun_world worlds\\x.w\nnext_phase p2\n",
                  [](const strphase& p) {
                      EXPECT_TRUE(p.bBlackWhite && p.bSpecial && p.bBlack && p.bQuit);
                      EXPECT_STREQ(p.szPicture, "pics\\title one.tga");
                      EXPECT_STREQ(p.jumps[0].szSocket, "a1");
                      EXPECT_EQ(p.jumps[0].fTime, 0.5f);
                      EXPECT_EQ(p.iShownSectors[0], 3);
                      EXPECT_EQ(p.iHiddenSectors[0], 4);
                      EXPECT_EQ(p.iNoShadowActor, 2);
                      EXPECT_EQ(p.iShadowActor, 5);
                      EXPECT_STREQ(p.szAnimStop[0], "water");
                      EXPECT_STREQ(p.szAnimPause[0], "fire");
                      EXPECT_STREQ(p.szAnimPlay[0], "sign");
                      EXPECT_STREQ(p.blood[0].szSocket, "neck bone");
                      EXPECT_EQ(p.blood[0].fTime, 2.5f);
                      EXPECT_EQ(p.kills[0].iFromActor, 1);
                      EXPECT_EQ(p.kills[0].fTime, 3.0f);
                      EXPECT_STREQ(p.attached[0].szObject, "pistol");
                      EXPECT_STREQ(p.attached[0].szSocket, "right hand");
                      EXPECT_STREQ(p.voices[0].szFile, "sounds\\v.wav");
                      EXPECT_STREQ(p.voices[0].szSocket, "a0");
                      EXPECT_STREQ(p.subtitles[0].szKey, "cut_line");
                      EXPECT_EQ(p.subtitles[0].fTime, 2.0f);
                      EXPECT_TRUE(p.fadeIn.bOn && p.fadeOut.bOn && p.flashIn.bOn && p.flashOut.bOn);
                      EXPECT_EQ(p.fadeOut.fStart, 2.0f);
                      EXPECT_EQ(p.flashOut.fDuration, 0.4f);
                      EXPECT_EQ(p.vGuidePosition[1], -2.5f);
                      EXPECT_STREQ(p.szGuideAnim, "gate_cam");
                      EXPECT_STREQ(p.szMusic, "music\\m.ogg");
                      EXPECT_STREQ(p.szSound2D, "sounds\\s.wav");
                      EXPECT_STREQ(p.szActorAnim[0], "idzie");
                      EXPECT_STREQ(p.szActorAnimUpper[31], "aim");
                      EXPECT_STREQ(p.szActorAnimLower[5], "walk");
                      EXPECT_STREQ(p.szActorAnimFace[7], "talk");
                      EXPECT_STREQ(p.szCameraSocket, "cam");
                      EXPECT_STREQ(p.szActorSocket[3], "a1");
                      EXPECT_EQ(p.fDuration, 3.5f);
                      EXPECT_STREQ(p.szRunWorld, "worlds\\x.w");
                      EXPECT_STREQ(p.szNextPhase, "p2");
                  }},
        PhaseCase{"LongArgumentsCut", "next_phase " + kLong + "\nanim_actor32 walk\n",
                  [](const strphase& p) {
                      EXPECT_EQ(std::strlen(p.szNextPhase), sizeof p.szNextPhase - 1);
                      for (const auto& a : p.szActorAnim)
                          EXPECT_STREQ(a, "");
                  }},
        // The rest of an over-long line is dropped, not read as a line.
        PhaseCase{"LongLineRestDropped", "anim " + std::string(10000, 'y') + " time 9\ntime 2\n",
                  [](const strphase& p) {
                      EXPECT_EQ(std::strlen(p.szGuideAnim), sizeof p.szGuideAnim - 1);
                      EXPECT_EQ(p.fDuration, 2.0f);
                  }}),
    [](const auto& info) { return info.param.name; });

TEST_F(CutSceneFiles, ScenesPhasesAndLevels) {
    // Lines before any scene line are ignored.
    Write("a.txt", "model stray\nphase stray\nscene gate\nmodel first.x\nfirst_phase p1\n");
    Write("b.txt",
          "scene GATE\ntime 9\nmodel models\\g.x\nactor0 models\\a.x\nactor31 guard_gate\nbron0 mp5\n"
          "first_phase p1\nworld_on_end worlds\\w.w\nscene_on_end next\naction_on_end after\nquit_on_end\n"
          "PHASE p1\nmodel models\\late.x\ntime 1\nphase p1\ntime 2\nphase p2\n");
    // The hidden file and the directory named like a script are not read; only two scenes load.
    Write(".hidden.txt", "scene gate\n");
    fs::create_directories(root_ / "scripts" / "cutscenes" / "dir.txt");
    const std::string mark = "-- scenes --";
    g_Console.Print(mark.c_str());
    list_.LoadAllScripts();
    // Two scenes share the name up to case. The lookup is case-blind and returns the one from
    // b.txt.
    const strscene* s = list_.FindScene("Gate");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->szName, "GATE");
    EXPECT_STREQ(s->szModel, "models\\late.x"); // a scene keyword after a phase still names the scene
    EXPECT_STREQ(s->szActor[0], "models\\a.x");
    EXPECT_STREQ(s->szActor[31], "guard_gate");
    EXPECT_STREQ(s->szActorWeapon[0], "mp5");
    EXPECT_STREQ(s->szWorldOnEnd, "worlds\\w.w");
    EXPECT_STREQ(s->szSceneOnEnd, "next");
    EXPECT_STREQ(s->szActionOnEnd, "after");
    EXPECT_EQ(s->bQuitOnEnd, 1);
    // The later phase of a name is found; "time" before any phase is ignored.
    const strphase* p1 = cutscene::ScriptList::FindPhase(s, "P1");
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->fDuration, 2.0f);
    EXPECT_NE(cutscene::ScriptList::FindPhase(s, "p2"), nullptr);
    EXPECT_EQ(cutscene::ScriptList::FindPhase(s, "p3"), nullptr);
    EXPECT_EQ(list_.FindScene(nullptr), nullptr);
    EXPECT_EQ(cutscene::ScriptList::FindPhase(nullptr, "p1"), nullptr);
    int scenes = 0;
    for (const strscene* t = list_.Head(); t; t = t->pNext)
        ++scenes;
    EXPECT_EQ(scenes, 2);
    // Three phase records are made, counting both p1 phases. FreeAll releases every scene and
    // phase record.
    EXPECT_EQ(g_Debug.GetAllocationCount("strscene"), 2u);
    EXPECT_EQ(g_Debug.GetAllocationCount("strphase"), 3u);
    list_.FreeAll();
    EXPECT_EQ(g_Debug.GetAllocationCount("strscene"), 0u);
    EXPECT_EQ(g_Debug.GetAllocationCount("strphase"), 0u);
    EXPECT_EQ(list_.Head(), nullptr);
}

TEST_F(CutSceneFiles, ActorIndexAboveTheCastIsNamedOnTheConsole) {
    const char* mark = "-- index --";
    g_Console.Print(mark);
    // Scene, phase, then the kill on the file's third line.
    Phase("kill 1 40 2\n");
    EXPECT_TRUE(support::PrintedSince(mark, [](const std::string& l) {
        return l == "scripts\\cutscenes\\one.txt: line 3: actor index 40 above 31, line ignored";
    }));
}

// A null path, a directory, a missing file and an empty file each add no scene.
TEST_F(CutSceneFiles, UnreadableOrMissingScriptsAddNothing) {
    fs::create_directories(root_ / "scripts" / "cutscenes" / "dir.txt");
    Write("empty.txt", "");
    list_.LoadScript(nullptr);
    list_.LoadScript("scripts\\cutscenes\\dir.txt");
    list_.LoadScript("scripts\\cutscenes\\none.txt");
    list_.LoadAllScripts();
    EXPECT_EQ(list_.Head(), nullptr);
}

// ---- The runtime ----------------------------------------------------------------

class CutSceneRun : public CutSceneFiles {
  protected:
    // Each run starts with no quit, no fast-forward, no world to start, a live player, default
    // bindings and shown weapons.
    void SetUp() override {
        CutSceneFiles::SetUp();
        g_Engine.m_fFrameTime = 0.1f;
        g_Engine.m_bQuit = 0;
        g_Engine.m_bFastForward = 0;
        g_Engine.m_WorldToStart[0] = 0;
        PlayerDead = MissionFailed = 0;
        g_CommandMgr.SetDefaults();
        g_WeaponMgr.m_bHiddenForCutScene = 0;
    }
    void TearDown() override {
        g_CutScene.EndScene(false);
        g_CutScene.FreeRecords();
        g_CommandMgr.SetDefaults();
        CutSceneFiles::TearDown();
    }
    // Each Load rewrites run.txt and reloads all scripts into the game's list.
    void Load(const std::string& text) {
        Write("run.txt", text);
        g_CutScene.LoadScripts();
    }
    static void Frames(int n) {
        for (int i = 0; i < n && g_CutScene.IsRunning(); ++i)
            g_CutScene.Update();
    }
    static const char* PhaseName() {
        return g_CutScene.m_pCurrentPhase ? g_CutScene.m_pCurrentPhase->szName : "";
    }
    // A command's first bound key held down (or let go).
    static void Hold(int command, bool down) {
        g_CommandMgr.m_KeyStates[g_CommandMgr.m_Bindings[command][0]] = down ? 1 : 0;
    }

    support::EngineWithoutDevice engine_;
    // Also restores WideScreen, which starting and ending scenes change.
    support::Restore<float, uint8_t, uint8_t, uint8_t, float, float, bool> kept_{
        g_Engine.m_fFrameTime, g_Engine.m_bQuit, PlayerDead, MissionFailed,
        GlobalTimeSpeed,       CurrentFOV,       WideScreen};
};

// Each Update moves one zero-length phase on. A next phase that does not exist ends the scene, and
// both the world and the next scene are asked for at the end.
TEST_F(CutSceneRun, ZeroLengthPhasesAdvanceOnePerFrameThenTheEndRuns) {
    Load("scene s\nfirst_phase a\nworld_on_end worlds\\next.w\nscene_on_end other\n"
         "phase a\nnext_phase b\nphase b\nnext_phase c\nphase c\nnext_phase missing\n"
         "scene other\nfirst_phase a\nphase a\ntime 5\n");
    WideScreen = false;
    g_CutScene.StartScene("s");
    EXPECT_STREQ(PhaseName(), "a");
    EXPECT_TRUE(g_WeaponMgr.m_bHiddenForCutScene);
    // "" is the empty phase name once the scene has ended.
    const char* expected[] = {"b", "c", ""};
    for (const char* name : expected) {
        // The hard letterbox (the HUD hidden) stands from phase to phase.
        EXPECT_TRUE(WideScreen) << PhaseName();
        g_CutScene.Update();
        EXPECT_STREQ(PhaseName(), name);
    }
    EXPECT_FALSE(g_CutScene.IsRunning());
    EXPECT_FALSE(g_WeaponMgr.m_bHiddenForCutScene);
    EXPECT_FALSE(WideScreen);
    // The world beats the next scene.
    EXPECT_STREQ(g_Engine.m_WorldToStart, "worlds\\next.w");
}

// A skip ends the scene only after five seconds of scene time. Only a menu press that ended a
// scene counts as consumed, and it stops counting once the key is up.
TEST_F(CutSceneRun, SkipOnlyAfterFiveSecondsAndTheMenuPressIsConsumed) {
    struct Case {
        int command;
        int frames; // of 0.1 s before the key goes down
        bool ends;
    };
    const Case cases[] = {{CCutScene::CMD_MENU, 49, false},
                          {CCutScene::CMD_MENU, 51, true},
                          {CCutScene::CMD_USE, 30, false},
                          {CCutScene::CMD_USE, 60, true}};
    // A 100 s phase, so only a skip can end the scene within these frames.
    Load("scene s\nfirst_phase a\nphase a\ntime 100\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " after " << c.frames);
        g_CutScene.StartScene("s");
        Frames(c.frames);
        Hold(c.command, true);
        g_Engine.m_bFastForward = 1; // as the engine's key step sets it
        g_CutScene.Update();
        EXPECT_EQ(g_CutScene.IsRunning(), !c.ends);
        if (c.ends) {
            EXPECT_EQ(g_Engine.m_bFastForward, 0);
        }
        EXPECT_EQ(g_CutScene.MenuKeyConsumed(), c.ends && c.command == CCutScene::CMD_MENU);
        Hold(c.command, false);
        // Once the key is released, the press is no longer reported as consumed.
        EXPECT_FALSE(g_CutScene.MenuKeyConsumed());
    }
}

TEST_F(CutSceneRun, TimeSpeedHoldsForThePhaseAndIsOneAfter) {
    // Half speed over a 1 s phase.
    Load("scene s\nfirst_phase a\nphase a\nTime_Speed 0.5\ntime 1\n");
    g_CutScene.StartScene("s");
    EXPECT_EQ(GlobalTimeSpeed, 0.5f);
    // The engine's frame time is already scaled: 0.05 s a frame at half speed.
    g_Engine.m_fFrameTime = 0.1f * GlobalTimeSpeed;
    // 19 frames of 0.05 s are 0.95 s of scene time, still short of 1 s. Two more frames reach 1.05
    // s and end the phase.
    Frames(19); // 1.9 s of real time: the 1 s phase runs on
    EXPECT_TRUE(g_CutScene.IsRunning());
    Frames(2);
    EXPECT_FALSE(g_CutScene.IsRunning());
    EXPECT_EQ(GlobalTimeSpeed, 1.0f);
}

// An actor named after a world object uses that object instead of a new one, and the scene changes
// its flags and position while it runs.
TEST_F(CutSceneRun, ActorsFromTheWorldComeBackAndUnanimatedOnesHide) {
    AddObjectParams params{};
    params.dwType = OT_LIGHT;
    ObjectRecord* guard = g_Engine.AddObject(params);
    ASSERT_NE(guard, nullptr);
    SetObjectName(guard, "guard_gate");
    SetObjectPosition(guard, math::Vec3{1, 2, 3});
    SetObjectFlags(guard, 1, ~0u);
    Load("scene s\nactor1 guard_gate\naction_on_end nothing\nfirst_phase a\n"
         "phase a\ntime 0.15\nnext_phase b\nphase b\nanim_actor1 idzie\nsocket_actor1 a1\ntime 1\n");
    g_CutScene.StartScene("s");
    EXPECT_EQ(g_CutScene.m_hActors[1], guard);
    uint32_t flags = 0;
    GetObjectFlags(guard, &flags);
    // The flags the scene gives the actor at the start, while it has no animation in phase a.
    EXPECT_EQ(flags, 384u);
    Frames(2);
    ASSERT_STREQ(PhaseName(), "b");
    GetObjectFlags(guard, &flags);
    // In phase b, with an animation, all bits of 385 are set.
    EXPECT_EQ(flags & 385u, 385u);
    SetObjectPosition(guard, math::Vec3{9, 9, 9});
    g_CutScene.EndScene(true);
    GetObjectFlags(guard, &flags);
    // After EndScene(true), the flags read 128 and the position is back to the starting x and z.
    EXPECT_EQ(flags, 128u);
    math::Vec3 at;
    GetObjectPosition(guard, &at);
    EXPECT_EQ(at.x, 1.0f);
    EXPECT_EQ(at.z, 3.0f);
    g_Engine.DeleteObject(guard);
}

TEST_F(CutSceneRun, StartsThatRunNothing) {
    Load("scene nophase\nfirst_phase none\nphase a\ntime 1\nscene s\nfirst_phase a\nphase a\ntime 1\n");
    const char* mark = "-- starts --";
    g_Console.Print(mark);
    struct Case {
        const char* scene;
        uint8_t dead, failed;
    };
    // Each of these runs nothing: a first phase that does not exist, an unknown scene, a dead
    // player, and a failed mission.
    for (const Case& c : {Case{"nophase", 0, 0}, Case{"unknown", 0, 0}, Case{"s", 1, 0}, Case{"s", 0, 1}}) {
        PlayerDead = c.dead;
        MissionFailed = c.failed;
        WideScreen = false;
        g_CutScene.StartScene(c.scene);
        EXPECT_FALSE(g_CutScene.IsRunning()) << c.scene;
        EXPECT_FALSE(g_WeaponMgr.m_bHiddenForCutScene) << c.scene;
        EXPECT_FALSE(WideScreen) << c.scene;
    }
    const auto lines = support::LinesSince(mark);
    // Only the missing first phase prints a message; the other three starts are silent.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Nie ma fazy startowej!"), 1);
    // A scene without a guide runs; its camera socket is named each frame.
    PlayerDead = MissionFailed = 0;
    g_CutScene.StartScene("s");
    EXPECT_TRUE(g_CutScene.IsRunning());
    EXPECT_EQ(g_CutScene.m_hGuide, nullptr);
    // Three frames print the missing camera socket three times, but the missing guide only once.
    Frames(3);
    const auto later = support::LinesSince(mark);
    EXPECT_EQ(std::count(later.begin(), later.end(), "Nie ma prowadnicy"), 1);
    EXPECT_EQ(std::count(later.begin(), later.end(), "Nie odczytano socketa kamery z prowadnicy!"), 3);
}

TEST_F(CutSceneRun, AnEndThatRunsNothingClearsTheAimAndMayQuit) {
    // A phase with no time ends on the first frame.
    Load("scene s\nquit_on_end\nfirst_phase a\nphase a\n");
    g_WeaponMgr.m_bAiming = 1;
    g_CutScene.StartScene("s");
    Frames(1);
    EXPECT_FALSE(g_CutScene.IsRunning());
    EXPECT_EQ(g_WeaponMgr.m_bAiming, 0);
    EXPECT_EQ(g_Engine.m_bQuit, 1);
}

// A world that closes mid-scene (a save loaded, the console's world) takes
// the scene with it: its end starts no scene on the objects the close
// deletes, asks for no world and does not quit.
TEST_F(CutSceneRun, AWorldClosedMidSceneRunsNothingOfTheEnd) {
    const char* ends[] = {"scene_on_end other\n", "world_on_end worlds\\next.w\n", "quit_on_end\n"};
    for (const char* end : ends) {
        SCOPED_TRACE(end);
        // Each case loads a scene whose end would start the next scene, open a world, or quit.
        Load(std::string("scene s\nfirst_phase a\n") + end +
             "phase a\ntime 5\nscene other\nfirst_phase a\nphase a\ntime 5\n");
        g_CutScene.StartScene("s");
        Frames(2);
        ASSERT_TRUE(g_CutScene.IsRunning());
        ASSERT_TRUE(WideScreen);
        g_CutScene.Close();
        EXPECT_FALSE(g_CutScene.IsRunning());
        EXPECT_EQ(g_CutScene.m_hGuide, nullptr);
        EXPECT_STREQ(g_Engine.m_WorldToStart, "");
        EXPECT_EQ(g_Engine.m_bQuit, 0);
        EXPECT_FALSE(g_WeaponMgr.m_bHiddenForCutScene);
        // The next world does not open letterboxed.
        EXPECT_FALSE(WideScreen);
        // Cleanup inside the loop, so each end kind starts from a freed list and cleared requests.
        g_CutScene.EndScene(false); // a scene wrongly started must not outlive its records
        g_Engine.m_WorldToStart[0] = 0;
        g_Engine.m_bQuit = 0;
        g_CutScene.FreeRecords();
    }
}

// ---- Drawing ------------------------------------------------------------------------

struct OverlayCase {
    const char* name;
    const char* lines;
    float time;
    bool black, white;
    uint32_t color;
};

class CutSceneOverlay : public CutSceneFiles, public ::testing::WithParamInterface<OverlayCase> {};

// OverlayAt depends only on the phase and the time. The colour is compared only when a layer
// shows.
TEST_P(CutSceneOverlay, ColourAtThePhaseTime) {
    const OverlayCase& c = GetParam();
    const strphase* p = Phase(c.lines);
    ASSERT_NE(p, nullptr);
    const CCutScene::Overlay o = CCutScene::OverlayAt(*p, c.time);
    EXPECT_EQ(o.bBlack, c.black);
    EXPECT_EQ(o.bWhite, c.white);
    if (c.black || c.white) {
        EXPECT_EQ(o.dwColor, c.color);
    }
}

// Fade-in 1 2 runs from 1 s to 3 s: at 2 s, halfway, 255 becomes 0x7F in each byte. For fade-out 1
// 2 at 1.5 s, a quarter gives 0x3F. A fade-out of zero length shows full black; a negative length
// shows black with colour 0. A flash drawn later overwrites the fade's colour, and "black"
// overwrites all.
INSTANTIATE_TEST_SUITE_P(
    Phases, CutSceneOverlay,
    ::testing::Values(
        OverlayCase{"BeforeFadeIn", "fade_in 1 2\n", 0.5f, true, false, 0xFFFFFFFF},
        OverlayCase{"HalfWayIn", "fade_in 1 2\n", 2.0f, true, false, 0x7F7F7F7F},
        OverlayCase{"AfterFadeIn", "fade_in 1 2\n", 3.0f, false, false, 0},
        OverlayCase{"FadeOutQuarter", "fade_out 1 2\n", 1.5f, true, false, 0x3F3F3F3F},
        OverlayCase{"FadeOutHeld", "fade_out 1 2\n", 9.0f, true, false, 0xFFFFFFFF},
        OverlayCase{"FadeOutNotYet", "fade_out 1 2\n", 1.0f, false, false, 0},
        OverlayCase{"ZeroLengthFadeOut", "fade_out 1 0\n", 1.5f, true, false, 0xFFFFFFFF},
        OverlayCase{"NegativeLengthFadeOut", "fade_out 1 -1\n", 1.5f, true, false, 0},
        OverlayCase{"FlashOnWhite", "flash_in 0 1\n", 0.75f, false, true, 0x3F3F3F3F},
        OverlayCase{"FlashOverwritesFade", "fade_in 0 1\nflash_out 0 1\n", 0.5f, true, true, 0x7F7F7F7F},
        OverlayCase{"BlackLast", "fade_in 0 1\nflash_in 0 1\nblack\n", 0.5f, true, true, 0xFFFFFFFF},
        OverlayCase{"Nothing", "time 3\n", 1.0f, false, false, 0}),
    [](const auto& info) { return info.param.name; });

} // namespace
