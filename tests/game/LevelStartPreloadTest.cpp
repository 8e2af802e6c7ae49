// The world open's preload: every wave of the two weapon folders and of the
// player's own folder, whatever the case of its name, but no dot file and
// no directory; the player's voice but not his dialogue lines; the rigid
// bodies' three shape meshes, loaded and left without an object; the
// footsteps and the chatter's lines; the flies' sprites.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "game/frame/MainGame.h"
#include "game/story/Chatter.h"
#include "game/ui/Panel.h"
#include "render/MeshMgr.h"
#include "render/PlantMgr.h"
#include "render/Renderer.h"
#include "sound/SoundWave.h"
#include "tests/sound/SoundTestUtil.h"
#include "tests/support/EngineStart.h"
#include "world/Engine.h"

namespace {

namespace fs = std::filesystem;

class LevelStartPreload : public soundtest::TempDataDir {
  protected:
    void TearDown() override {
        g_SoundCache.Clear();
        g_MeshMgr.ReleaseAll();
        TempDataDir::TearDown();
    }
};

TEST_F(LevelStartPreload, TheWeaponWavesThePlayersSoundsAndVoiceAndThePrefabMeshes) {
    // The folders on disk in other letter cases than the names asked for.
    const soundtest::Bytes wave = soundtest::Wave16(1, 64);
    for (const char* name :
         {"Sounds/WEAPONS/SHOT_A.WAV", "Sounds/WEAPONS/b.wav", "Sounds/WEAPONS/.hidden.wav",
          "Sounds/WEAPONS/Reload/Clip.wav", "Sounds/Hero/SERDUCHO.wav", "Sounds/Hero/wcialo1.wav",
          "Voices/HERO/hero0ouch0.wav", "Voices/HERO/INH01.wav"}) {
        fs::create_directories((root_ / name).parent_path());
        soundtest::WriteFile(root_ / name, wave);
    }
    fs::create_directories(root_ / "Sounds/WEAPONS/folder.wav");
    const char* prefabs[] = {"rigidbody_box.x", "rigidbody_sphere.x", "rigidbody_cylinder.x"};
    fs::create_directories(root_ / "PREFABS/Special");
    for (const char* prefab : prefabs)
        fs::copy_file(fs::path(ZT_SOURCE_DIR) / "data/prefabs/special" / prefab,
                      root_ / "PREFABS/Special" / prefab);
    support::EngineWithoutDevice engine;
    g_SoundCache.Clear();
    g_MeshMgr.ReleaseAll();
    const int objects = g_Engine.NumObjects();

    g_MainGame.PrecacheWeaponSounds();

    struct Case {
        const char* name;
        bool cached;
    };
    const Case sounds[] = {
        {"sounds\\weapons\\SHOT_A.WAV", true},       {"sounds\\weapons\\b.wav", true},
        {"sounds\\weapons\\reload\\Clip.wav", true}, {"sounds\\hero\\SERDUCHO.wav", true},
        {"sounds\\hero\\wcialo1.wav", true},         {"voices\\Hero\\hero0ouch0.wav", true},
        {"voices\\Hero\\INH01.wav", false},          {"sounds\\weapons\\.hidden.wav", false},
        {"sounds\\weapons\\folder.wav", false}};
    for (const Case& c : sounds)
        EXPECT_EQ(g_SoundCache.IsCached(c.name), c.cached) << c.name;

    // Each shape loaded once: asking for it again loads nothing more.
    EXPECT_EQ(g_MeshMgr.NumMeshes(), int(std::size(prefabs)));
    for (const char* prefab : prefabs) {
        const std::string name = std::string("prefabs\\special\\") + prefab;
        EXPECT_GE(g_MeshMgr.GetMesh(name.c_str()), 0) << name;
    }
    EXPECT_EQ(g_MeshMgr.NumMeshes(), int(std::size(prefabs)));
    EXPECT_EQ(g_Engine.NumObjects(), objects) << "the objects that loaded them are gone";
}

// The panel's clicks, played during play, are cached when a world opens it.
TEST_F(LevelStartPreload, ThePanelsClicks) {
    const soundtest::Bytes wave = soundtest::Wave16(1, 64);
    const char* clicks[] = {"sounds\\special\\cykniecie_01.wav", "sounds\\special\\clock_click.wav"};
    fs::create_directories(root_ / "sounds" / "special");
    soundtest::WriteFile(root_ / "sounds" / "special" / "cykniecie_01.wav", wave);
    soundtest::WriteFile(root_ / "sounds" / "special" / "clock_click.wav", wave);
    support::EngineWithoutDevice engine;
    g_SoundCache.Clear();
    g_Panel.Init();
    for (const char* click : clicks)
        EXPECT_TRUE(g_SoundCache.IsCached(click)) << click;
}

// The footsteps and the chatter's voice lines play in the middle of play: a
// world open caches every step wave, and each chatter line unless the chatter
// is switched off.
TEST_F(LevelStartPreload, TheFootstepsAndTheChattersLines) {
    const soundtest::Bytes wave = soundtest::Wave16(1, 64);
    fs::create_directories(root_ / "sounds" / "steps");
    for (const char* step : {"metalL1.wav", "sandR5.wav", ".hidden.wav"})
        soundtest::WriteFile(root_ / "sounds" / "steps" / step, wave);
    fs::create_directories(root_ / "voices" / "Dialogues");
    char first[64], last[64];
    CChatter::VoiceFile(0, 'a', first, sizeof first);
    CChatter::VoiceFile(CChatter::LINES - 1, 'c', last, sizeof last);
    for (const char* voice : {first, last})
        soundtest::WriteFile(root_ / "voices" / "Dialogues" / (std::strrchr(voice, '\\') + 1), wave);
    support::EngineWithoutDevice engine;
    for (const bool switchedOff : {false, true}) {
        SCOPED_TRACE(switchedOff ? "chatter off" : "chatter on");
        g_SoundCache.Clear();
        Chatter.m_bSwitchedOff = switchedOff;
        g_MainGame.PrecacheFootstepsAndChatter();
        EXPECT_TRUE(g_SoundCache.IsCached("sounds\\steps\\metalL1.wav"));
        EXPECT_TRUE(g_SoundCache.IsCached("sounds\\steps\\sandR5.wav"));
        EXPECT_FALSE(g_SoundCache.IsCached("sounds\\steps\\.hidden.wav"));
        for (const char* voice : {first, last})
            EXPECT_EQ(g_SoundCache.IsCached(voice), !switchedOff) << voice;
    }
    Chatter.m_bSwitchedOff = false;
}

// The flies' sprites are taken when play is about to start: a world open
// loads them, and one whose file is missing is left for that first use to
// report (a texture that fails to load ends the game).
TEST_F(LevelStartPreload, TheFliesSpritesWhoseFilesAreThere) {
    fs::create_directories(root_ / "textures");
    fs::copy_file(fs::path(ZT_SOURCE_DIR) / "data/textures/spr_mucha_00.tga",
                  root_ / "textures/spr_mucha_00.tga");
    support::EngineWithoutDevice engine;
    g_Engine.m_bQuit = 0;
    EPlantMgr::PreloadFlyTextures();
    EXPECT_NE(g_Renderer.FindTexture("spr_mucha_00.tga"), nullptr);
    EXPECT_EQ(g_Renderer.FindTexture("spr_mucha_01.tga"), nullptr);
    EXPECT_EQ(g_Engine.m_bQuit, 0);
}

} // namespace
