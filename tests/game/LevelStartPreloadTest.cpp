// The world open's preload: every wave of the two weapon folders, whatever
// the case of its name, but no dot file and no directory; and the heartbeat.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/frame/MainGame.h"
#include "sound/SoundWave.h"
#include "tests/sound/SoundTestUtil.h"
#include "tests/support/EngineStart.h"

namespace {

namespace fs = std::filesystem;

class LevelStartPreload : public soundtest::TempDataDir {
  protected:
    void TearDown() override {
        g_SoundCache.Clear();
        TempDataDir::TearDown();
    }
};

TEST_F(LevelStartPreload, TheWeaponWavesAndTheHeartbeat) {
    const soundtest::Bytes wave = soundtest::Wave16(1, 64);
    for (const char* name :
         {"sounds/weapons/SHOT_A.WAV", "sounds/weapons/b.wav", "sounds/weapons/.hidden.wav",
          "sounds/weapons/reload/Clip.wav", "sounds/hero/SERDUCHO.wav"}) {
        fs::create_directories((root_ / name).parent_path());
        soundtest::WriteFile(root_ / name, wave);
    }
    fs::create_directories(root_ / "sounds/weapons/folder.wav");
    support::EngineWithoutDevice engine;
    g_SoundCache.Clear();

    g_MainGame.PrecacheWeaponSounds();

    struct Case {
        const char* name;
        bool cached;
    };
    const Case sounds[] = {
        {"sounds\\weapons\\SHOT_A.WAV", true},       {"sounds\\weapons\\b.wav", true},
        {"sounds\\weapons\\reload\\Clip.wav", true}, {"sounds\\hero\\SERDUCHO.wav", true},
        {"sounds\\weapons\\.hidden.wav", false},     {"sounds\\weapons\\folder.wav", false}};
    for (const Case& c : sounds)
        EXPECT_EQ(g_SoundCache.IsCached(c.name), c.cached) << c.name;
}

} // namespace
