// Starting and closing worlds: the hooks in their order, the empty world,
// names that do not fit, and the screenshot file names.
#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "actors/characters/PostacMgr.h"
#include "app/CommandMgr.h"
#include "app/Timer.h"
#include "game/InputFileRecord.h"
#include "game/frame/MainGame.h"
#include "platform/os/Os.h"
#include "render/PostProcess.h"
#include "render/Renderer.h"
#include "sound/MusicDirector.h"
#include "sound/SoundMgr.h"
#include "sound/SoundWave.h"
#include "world/BezierMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/VisBlockers.h"

namespace {

std::vector<std::string> g_Trace;
void Record(const char* step) {
    g_Trace.push_back(step);
}

const std::vector<std::string> kEndWorld = {
    "PostProcess.Release",
    "RadioMgr.Clear",
    "PaneCrashMgr.Release",
    "PlantMgr.Release",
    "ViewLines.Release",
    "AmbientProbe.Destroy",
    "RenderOccluder.Destroy",
    "ScreenOverlay.Clear",
    "Keyboard.Release",
    "SkyObject.Delete",
    "ForcedLook.End",
    "Panel.StartCutFade",
    "CameraPlaced.Clear",
    "MainGame.Destroy",
    "Light0.Disable",
    "DeleteWorldObjects",
    "SpriteMgr.ReleaseAll",
    "Console.ReleaseBar",
    "BezierMgr.FreeAll",
    "VisBlockers.Clear",
    "EngineObject.OnWorldClose",
    "LaserMgr.Release",
    "Console.Close",
    "Renderer.EndWorld",
    "SoundMgr.DeleteAllSounds",
    "SoundMgr.ClearSoundCache",
    "AutoMap.Release",
    "DepthRender.Destroy",
    "RigidBodySimulation.Destroy",
    "Camera.StopShakes",
};
const std::vector<std::string> kOpenWorld = {
    "WorldTime.Stop",     "Camera.StopShakes",        "RigidBodySimulation.Reset",
    "ApplyPendingTies",   "ViewLines.Create",         "DepthRender.Init",
    "AutoMap.Create",     "RenderOccluder.Init",      "AmbientProbe.Init",
    "Renderer.InitWorld", "EngineObject.OnWorldOpen", "SpriteMgr.Init",
    "PlantMgr.Reset",     "Console.CreateBar",        "LoadRadios",
    "WorldTime.Reset",    "FrameNumber.Reset",        "LaserMgr.Init",
    "MainGame.Init",      "Keyboard.Create",          "VideoMemory.Query",
    "ScreenOverlay.Init", "PaneCrashMgr.Release",     "PostProcess.Create",
    "DeleteNotImportant",
};

// A clock that stands still: every start seeds the shared random stream alike.
uint64_t StillCounter() {
    return 7000000;
}
uint64_t MicrosecondTicks() {
    return 1000000;
}
uint32_t StillMilliseconds() {
    return 7000;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

class WorldStartTest : public WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        std::filesystem::create_directories(dir_ / "worlds");
        // A world (or the empty world) another test left open would be
        // closed by the first start: it is closed here, as a start does.
        if (g_Engine.m_bWorldLoaded || g_Engine.m_bEmptyWorldOpen) g_Engine.EndWorld();
        g_Engine.m_bWorldLoaded = g_Engine.m_bEmptyWorldOpen = 0;
        g_Trace.clear();
        g_Engine.m_pfnHookTrace = Record;
    }
    void TearDown() override {
        g_Engine.m_pfnHookTrace = nullptr;
        g_Engine.m_WorldToStart[0] = 0;
        g_Engine.m_szCurrentWorld[0] = 0;
        g_Engine.m_bStartingWorld = 0;
        g_BezierMgr.FreeAll();
        WorldTest::TearDown();
    }
    void WriteWorld(const char* name, const std::string& text) {
        std::ofstream(dir_ / "worlds" / name, std::ios::binary) << text;
    }
};

TEST_F(WorldStartTest, AWorldChangeRunsEveryCloseHookThenEveryOpenHookInOrder) {
    WriteWorld("a.w", "mesh models\\box.x\n\tname crate\n");
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
    EXPECT_EQ(g_Trace, Concat({{"ReleaseResources", "BeginLoading", "LoadWorld", "OpenWorld"}, kOpenWorld}));
    EXPECT_TRUE(g_Engine.m_bWorldLoaded);
    EXPECT_STREQ(g_Engine.m_szCurrentWorld, "worlds\\a.w");
    EXPECT_TRUE(g_Engine.FindObjectByName("crate"));

    g_Trace.clear();
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
    EXPECT_EQ(g_Trace, Concat({{"EndWorld"},
                               kEndWorld,
                               {"ReleaseResources", "BeginLoading", "LoadWorld", "OpenWorld"},
                               kOpenWorld}));
    EXPECT_EQ(g_Engine.m_bStartingWorld, 0);
    EXPECT_EQ(g_Engine.m_dwFrameNumber, 0u);
}

TEST_F(WorldStartTest, AStarStartsAnEmptyWorldWithoutReadingAFile) {
    WriteWorld("a.w", "mesh models\\box.x\n\tname crate\n");
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
    g_Trace.clear();
    MarkConsole();
    Debug = 1;
    EXPECT_TRUE(g_Engine.StartWorld("*empty"));
    EXPECT_TRUE(Printed("StartWorld *empty"));
    EXPECT_EQ(
        g_Trace,
        Concat({{"EndWorld"}, kEndWorld, {"ReleaseResources", "BeginLoading", "OpenWorld"}, kOpenWorld}));
    EXPECT_FALSE(g_Engine.FindObjectByName("crate"));
    EXPECT_EQ(g_Engine.m_szCurrentWorld[0], 0);
    EXPECT_EQ(g_Engine.m_bWorldLoaded, 0);
    EXPECT_EQ(g_Engine.m_bWorldRunning, 1);
}

// The empty world's open makes objects of its own (the game's camera box); a
// start after it closes that world before the meshes are released, so no
// object is left holding a released mesh and starts do not pile them up.
TEST_F(WorldStartTest, AStartAfterAnEmptyWorldClosesItFirst) {
    WriteWorld("a.w", "mesh models\\box.x\n\tname crate\n");
    ASSERT_TRUE(g_Engine.StartWorld("*"));
    auto used = [] {
        int n = 0;
        g_Engine.ForEachSlotBelowHighWater([&](int slot) { n += g_Engine.Object(slot)->bUsed; });
        return n;
    };
    const int afterEmpty = used();
    g_Trace.clear();
    ASSERT_TRUE(g_Engine.StartWorld("*"));
    EXPECT_EQ(g_Trace.front(), "EndWorld");
    EXPECT_EQ(used(), afterEmpty);
    g_Trace.clear();
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
    EXPECT_EQ(g_Trace.front(), "EndWorld");
    EXPECT_EQ(g_Engine.m_bEmptyWorldOpen, 0);
    g_Trace.clear();
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
    EXPECT_EQ(g_Trace.front(), "EndWorld");
}

// A world's own background colour outlives the world start: the console's
// fog rows, re-applied after the load, set fog set 0 again but leave the
// clear colour that a later "background_color" line gave.
TEST_F(WorldStartTest, TheWorldsBackgroundColourSurvivesTheConsoleRowsAppliedAtItsStart) {
    struct Case {
        const char* name;
        const char* text;
        uint32_t background;
    } cases[] = {
        {"background after fog", "fog0 16711680 5000 10\nbackground_color 65280\n", 0x00FF00},
        {"fog only", "fog0 16711680 5000 10\n", 0xFF0000},
        {"fog after background", "background_color 65280\nfog0 255 5000 10\n", 0x0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWorld("a.w", c.text);
        ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
        EXPECT_EQ(g_Camera.GetBackgroundColor() & 0xFFFFFF, c.background);
    }
}

TEST_F(WorldStartTest, AFailedLoadLeavesNoWorld) {
    WriteWorld("a.w", "mesh models\\box.x\n\tname crate\n");
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
    EXPECT_FALSE(g_Engine.StartWorld("worlds\\missing.w"));
    EXPECT_EQ(g_Engine.m_bWorldLoaded, 0);
    EXPECT_EQ(g_Engine.m_bStartingWorld, 0);
    EXPECT_FALSE(g_Engine.FindObjectByName("crate"));
}

// The tracks of a radio an object of the world switches on are read with
// the world's other sounds, before its first frame; those of a radio no
// object names are not, and a radio without a definition reads nothing.
TEST_F(WorldStartTest, TheTracksOfTheWorldsRadiosAreCachedAtTheStart) {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(ZT_SOURCE_DIR) / "data";
    for (const char* folder : {"sounds", "voices", "scripts/radio"})
        fs::create_directories(dir_ / folder);
    fs::copy_file(data / "sounds" / "radio_tune.wav", dir_ / "sounds" / "tune.wav");
    fs::copy_file(data / "sounds" / "radio_tune.wav", dir_ / "sounds" / "other.wav");
    fs::copy_file(data / "voices" / "radio_call.wav", dir_ / "voices" / "call.wav");
    std::ofstream(dir_ / "scripts" / "radio" / "r.txt", std::ios::binary)
        << "radio named\ntrack voices\\call.wav\ntrack sounds\\tune.wav\nloop\n"
           "radio unnamed\ntrack sounds\\other.wav\n";
    // An object's action is kept only with its general switch on.
    WriteWorld("a.w", "mesh models\\box.x\n\tname set\n\taction_general_opt 1 0\n\taction_radio_radio named\n"
                      "mesh models\\box.x\n\tname broken\n\taction_general_opt 1 0\n"
                      "\taction_radio_radio nowhere\n");
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
    EXPECT_TRUE(g_SoundCache.IsCached("voices\\call.wav"));
    EXPECT_TRUE(g_SoundCache.IsCached("sounds\\tune.wav"));
    EXPECT_FALSE(g_SoundCache.IsCached("sounds\\other.wav"));
    g_Engine.EndWorld();
    EXPECT_FALSE(g_SoundCache.IsCached("voices\\call.wav"));
}

// The mesh a dying object leaves is read at the start with its texture and
// normal map, yet no object is made for it: the start leaves the object
// table and the random stream as the same world without the wreck does, and
// the death in play opens no file. A wreck whose file is not there is left
// for the death to report.
TEST_F(WorldStartTest, TheMeshesDyingObjectsLeaveAreReadAtTheStartWithoutMakingAnObject) {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(ZT_SOURCE_DIR) / "data";
    fs::create_directories(dir_ / "textures");
    fs::copy_file(data / "models" / "box_broken.x", dir_ / "models" / "box_broken.x");
    for (const char* name : {"crate.tga", "crate_normal.tga", "crate_broken.tga", "crate_broken_normal.tga"})
        fs::copy_file(data / "textures" / name, dir_ / "textures" / name);
    g_Renderer.ReleaseTextures();
    g_Renderer.ReleaseTexturePaths();
    g_Renderer.Init();
    const TimerClock still = {StillCounter, MicrosecondTicks, StillMilliseconds};
    DXUtilTimerSetClock(&still);
    struct Restore {
        ~Restore() {
            DXUtilTimerSetClock(nullptr);
            g_Renderer.ReleaseTextures();
            g_Renderer.ReleaseTexturePaths();
        }
    } restore;

    struct Start {
        int objects = 0;
        int meshSlots = 0;
        std::vector<int> draws;
    };
    const std::string crate = "mesh models\\box.x\n\tname crate\n\tdeath_params_1 1 0 0 0 0 1 1 1 1 0 20\n";
    const std::string gone = "mesh models\\box.x\n\tname gone\n\tdeath_params_1 1 0 0 0 0 1 1 1 1 0 20\n"
                             "\tdeath_params_CreateMeshOnDeath models\\missing.x\n";
    auto start = [&](const std::string& wreckLines) {
        WriteWorld("a.w", crate + wreckLines + gone);
        Start s;
        EXPECT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
        s.objects = g_Engine.NumObjects();
        g_Engine.ForEachSlotBelowHighWater([&s](int) { ++s.meshSlots; });
        for (int i = 0; i < 8; ++i)
            s.draws.push_back(os::Rand());
        return s;
    };
    const Start without = start("");
    const Start with = start("\tdeath_params_CreateMeshOnDeath models\\box_broken.x\n"
                             "\tdeath_params_created_mesh_name wreck\n");
    EXPECT_EQ(with.objects, without.objects);
    EXPECT_EQ(with.meshSlots, without.meshSlots);
    EXPECT_EQ(with.draws, without.draws) << "the start draws no random number for the wreck";
    EXPECT_EQ(g_Engine.FindObjectByName("wreck"), nullptr);

    const uint64_t reads = os::FileReadsOnThisThread();
    g_EngineObject.HandleDeath(g_Engine.FindObjectByName("crate"), nullptr, nullptr);
    const ObjectRecord* wreck = g_Engine.FindObjectByName("wreck");
    ASSERT_NE(wreck, nullptr);
    ASSERT_NE(wreck->Mesh(), nullptr);
    EXPECT_EQ(os::FileReadsOnThisThread(), reads) << os::LastFileReadOnThisThread();
    const strtexture* texture = g_Renderer.FindTexture("crate_broken.tga");
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->pMeshes, nullptr) << "the wreck draws with the texture read at the start";
    ASSERT_NE(texture->pNormal, nullptr);
    EXPECT_STREQ(texture->pNormal->szName, "crate_broken_normal.tga");

    // The missing wreck is looked for at the death, which reports it.
    MarkConsole();
    g_EngineObject.HandleDeath(g_Engine.FindObjectByName("gone"), nullptr, nullptr);
    EXPECT_TRUE(Printed("Failed to create mesh"));
}

TEST_F(WorldStartTest, ANameThatDoesNotFitIsRefusedAndTheWorldRuns) {
    WriteWorld("a.w", "mesh models\\box.x\n\tname crate\n");
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
    for (size_t length : {size_t(128), size_t(300)}) {
        const std::string name = "*" + std::string(length - 1, 'x');
        g_Trace.clear();
        std::snprintf(g_Engine.m_WorldToStart, sizeof g_Engine.m_WorldToStart, "%s", "pending");
        MarkConsole();
        EXPECT_FALSE(g_Engine.StartWorld(name.c_str())) << length;
        EXPECT_TRUE(Printed("!!! 1"));
        EXPECT_TRUE(g_Trace.empty());
        EXPECT_STREQ(g_Engine.m_szCurrentWorld, "worlds\\a.w");
        EXPECT_TRUE(g_Engine.FindObjectByName("crate"));
        EXPECT_EQ(g_Engine.m_WorldToStart[0], 0);
    }
    const std::string fits = "*" + std::string(126, 'x');
    EXPECT_TRUE(g_Engine.StartWorld(fits.c_str()));

    // A request that does not fit is refused as well, and nothing is pending.
    const std::string tooLong(128, 'y');
    MarkConsole();
    g_Engine.m_bStartingWorld = 0;
    g_Engine.SetWorldToStart(tooLong.c_str());
    EXPECT_TRUE(Printed("!!! 1"));
    EXPECT_EQ(g_Engine.m_WorldToStart[0], 0);
    EXPECT_EQ(g_Engine.m_bStartingWorld, 0);
    g_Engine.SetWorldToStart(fits.c_str());
    EXPECT_STREQ(g_Engine.m_WorldToStart, fits.c_str());
}

TEST_F(WorldStartTest, WorldCloseFreesPathsAndBlockers) {
    WriteWorld("p.w", "mesh models\\box.x\n\tname crate\n");
    std::ofstream(dir_ / "worlds" / "p.bzr") << "bezier_node a\nnr 1\npos 0 0 0\n";
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\p.w"));
    EXPECT_TRUE(g_BezierMgr.FindNode("a"));
    ObjectRecord* h = g_Engine.FindObjectByName("crate");
    ASSERT_TRUE(h);
    g_VisBlockers.AddBlocker(h);
    g_Engine.EndWorld();
    EXPECT_FALSE(g_BezierMgr.FindNode("a"));
    EXPECT_EQ(g_VisBlockers.Count(), 0);
}

TEST_F(WorldStartTest, ScreenshotsTakeTheFirstFreeNameAndReuseTheLast) {
    namespace fs = std::filesystem;
    auto touch = [&](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "zt_screen%04d.bmp", n);
        std::ofstream(dir_ / name) << "x";
    };
    char name[32];
    EEngine::ScreenshotFileName(name, sizeof name);
    EXPECT_STREQ(name, "zt_screen0000.bmp");
    touch(0);
    touch(1);
    touch(3);
    EEngine::ScreenshotFileName(name, sizeof name);
    EXPECT_STREQ(name, "zt_screen0002.bmp");
    for (int n = 0; n < 1000; ++n)
        touch(n);
    EEngine::ScreenshotFileName(name, sizeof name);
    EXPECT_STREQ(name, "zt_screen0999.bmp");
}

// A world change stops the level's music, the director's action music too
// (which a plain request leaves playing), and gives the game's input record a
// fresh start.
TEST_F(WorldStartTest, AWorldChangeStopsTheDirectorsMusicAndResetsTheInputRecord) {
    WriteWorld("a.w", "mesh models\\box.x\n\tname crate\n");
    std::filesystem::create_directories(dir_ / "music");
    std::filesystem::copy_file(std::filesystem::path(ZT_SOURCE_DIR) / "data" / "music" / "dark1_loop.ogg",
                               dir_ / "music" / "dark1_loop.ogg");
    const bool musicWas = MusicEnabled;
    MusicEnabled = true;
    g_SoundMgr.SetBackend(audio::Backend::Silent);
    ASSERT_TRUE(g_SoundMgr.Init());
    // The director's own choice: a looping action loop.
    g_MusicDirector.PlayMusic("music\\dark1_loop.ogg", true, true);
    g_MusicDirector.m_bActionLoop = 1;
    ASSERT_TRUE(g_SoundMgr.Music_IsPlaying());
    g_InputFileRecord.m_dwIndex = 7;
    g_InputFileRecord.m_dwHits = 3;

    ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
    EXPECT_FALSE(g_SoundMgr.Music_IsPlaying());
    EXPECT_EQ(g_SoundMgr.m_pMusicThread, nullptr);
    EXPECT_STREQ(g_MusicDirector.m_szCurrentFile, "");
    EXPECT_EQ(g_MusicDirector.m_bPlaying, 0);
    EXPECT_EQ(g_InputFileRecord.m_dwIndex, InputFileRecord::INDEX_AFTER_RESET);
    EXPECT_EQ(g_InputFileRecord.m_dwHits, 0u);
    EXPECT_EQ(g_MainGame.m_szMusic[0], 0);

    // A second change, from a world whose director chose its music in the
    // same way, stops it as well.
    g_MusicDirector.PlayMusic("music\\dark1_loop.ogg", true, true);
    g_MusicDirector.m_bActionLoop = 1;
    ASSERT_TRUE(g_SoundMgr.Music_IsPlaying());
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
    EXPECT_FALSE(g_SoundMgr.Music_IsPlaying());
    EXPECT_EQ(g_SoundMgr.m_pMusicThread, nullptr);

    g_SoundMgr.Release();
    g_SoundMgr.SetBackend(audio::Backend::Auto);
    MusicEnabled = musicWas;
}

// The characters of a world go with it: a guard left in its slot would stand
// beside the player of the next world, and that world's director would play
// its action music for him once its level reached frame 280.
TEST_F(WorldStartTest, AWorldChangeTakesTheOldWorldsCharactersAway) {
    WriteWorld("a.w", "mesh models\\box.x\n\tname crate\n");
    // Characters are made of a described kind.
    for (const char* kind : {"guard", "sentry"})
        if (!g_PostacMgr.FindDescription(kind)) {
            std::ofstream(dir_ / "kind.txt") << "postac " << kind << "\nfaza stand\n";
            g_PostacMgr.LoadPostacFile("kind.txt");
        }
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
    ASSERT_TRUE(g_PostacMgr.CreatePostac("guard", {0, 0, 0}, orientation()));
    strpostac* dead = g_PostacMgr.CreatePostac("sentry", {0, 0, 0}, orientation());
    ASSERT_TRUE(dead);
    dead->bDead = true;
    ASSERT_EQ(g_MusicDirector.CountNearbyEnemies(6000.0f, nullptr), -1);

    ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
    for (const strpostac& p : g_PostacMgr.m_Postacie)
        EXPECT_FALSE(p.bUsed);
    EXPECT_EQ(g_MusicDirector.CountNearbyEnemies(6000.0f, nullptr), 0);
}

// A world's sounds are read when it opens, not on the frame each first
// plays: its objects' looping, repeating, death and hit sounds, every wave of
// the weapons' two folders and the heartbeat. A name no file holds, and what
// in the weapons' folders is not a wave file, stay out without a word.
TEST_F(WorldStartTest, AWorldsSoundsAreInTheSoundCacheOnceItHasOpened) {
    namespace fs = std::filesystem;
    const fs::path wave = fs::path(ZT_SOURCE_DIR) / "data" / "sounds" / "zone_chime.wav";
    fs::create_directories(dir_ / "sounds" / "weapons" / "reload");
    fs::create_directories(dir_ / "sounds" / "weapons" / "folder.wav");
    fs::create_directories(dir_ / "sounds" / "hero");
    fs::create_directories(dir_ / "sounds" / "special");
    // The task chime is preloaded by every world the game opens.
    for (const char* name :
         {"hum.wav", "bush.wav", "death.wav", "hit.wav", "weapons/shot.wav", "weapons/reload/clip.wav",
          "weapons/notes.txt", "hero/serducho.wav", "special/new_task.wav"})
        fs::copy_file(wave, dir_ / "sounds" / name);
    WriteWorld("a.w", "mesh models\\box.x\n\tname loud\n\tsound_for_mesh 600 sounds\\hum.wav\n"
                      "\tbush_sound 6 sounds\\bush.wav\n\tdeath_params_1 1\n"
                      "\tdeath_params_SoundName sounds\\death.wav\n"
                      "\tdeath_params_sound_name_when_hit sounds\\hit.wav\n"
                      "mesh models\\box.x\n\tname quiet\n\tsound_for_mesh 600 sounds\\missing.wav\n");
    g_SoundCache.Clear();
    MarkConsole();
    ASSERT_TRUE(g_Engine.StartWorld("worlds\\a.w"));
    for (const char* name :
         {"sounds\\hum.wav", "sounds\\bush.wav", "sounds\\death.wav", "sounds\\hit.wav",
          "sounds\\weapons\\shot.wav", "sounds\\weapons\\reload\\clip.wav", "sounds\\hero\\serducho.wav"})
        EXPECT_TRUE(g_SoundCache.IsCached(name)) << name;
    for (const char* name :
         {"sounds\\missing.wav", "sounds\\weapons\\notes.txt", "sounds\\weapons\\folder.wav"})
        EXPECT_FALSE(g_SoundCache.IsCached(name)) << name;
    EXPECT_FALSE(Printed("LoadWaveFromFile() failed"));
    g_SoundCache.Clear();
}
