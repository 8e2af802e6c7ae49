// Music through the sound manager's calls: one music thread per piece, the
// shared lock switched on while it runs, the music volume setting mapped onto
// the stream, sounds made while the music thread refills, and the game
// frame's save block with the music playing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/CommandMgr.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "sound/MusicStream.h"
#include "sound/MusicThread.h"
#include "sound/SoundMgr.h"
#include "tests/sound/SoundTestUtil.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"
#include "world/Engine.h"

using namespace soundtest;

class MusicSoundMgrTest : public TempDataDir {
  protected:
    void SetUp() override {
        TempDataDir::SetUp();
        fs::copy(fs::path(ZT_SOURCE_DIR) / "data" / "music", root_ / "music", fs::copy_options::recursive);
        WriteFile(root_ / "sounds" / "mono.wav", Wave16(1, 4410));
        sound = true;
        g_Engine.m_bFastForward = 0;
        g_MainGame.m_iLevelFrame = 1000;
        g_SoundMgr.SetBackend(audio::Backend::Silent);
        ASSERT_TRUE(g_SoundMgr.Init());
        TakeLog();
    }
    void TearDown() override {
        g_SoundMgr.Release();
        g_SoundMgr.SetBackend(audio::Backend::Auto);
        g_MainGame.m_iLevelFrame = 0;
        TempDataDir::TearDown();
    }
    int32_t StreamVolume() {
        int32_t v = 1;
        CSoundLock::Scoped lock(g_SoundMgr.Lock());
        EXPECT_EQ(g_SoundMgr.m_pMusicThread->Stream()->pBuffer->GetVolume(&v), audio::Result::Ok);
        return v;
    }
};

TEST_F(MusicSoundMgrTest, OneMusicThreadPerPiece) {
    EXPECT_FALSE(g_SoundMgr.Lock().IsActive());
    g_SoundMgr.Music_Play("music\\dark1_loop.ogg", true);
    ASSERT_NE(g_SoundMgr.m_pMusicThread, nullptr);
    CMusicThread* first = g_SoundMgr.m_pMusicThread;
    EXPECT_TRUE(first->IsThreadRunning());
    EXPECT_TRUE(g_SoundMgr.Lock().IsActive());
    EXPECT_TRUE(g_SoundMgr.Music_IsPlaying());
    EXPECT_EQ(TakeLog(), "");

    g_SoundMgr.Music_Play("music\\gong_02.ogg", false);
    ASSERT_NE(g_SoundMgr.m_pMusicThread, nullptr);
    EXPECT_TRUE(g_SoundMgr.m_pMusicThread->IsThreadRunning());
    EXPECT_TRUE(g_SoundMgr.Lock().IsActive());
    EXPECT_TRUE(g_SoundMgr.Music_IsPlaying());

    g_SoundMgr.Music_Release();
    EXPECT_EQ(g_SoundMgr.m_pMusicThread, nullptr);
    EXPECT_FALSE(g_SoundMgr.Lock().IsActive());
    EXPECT_FALSE(g_SoundMgr.Music_IsPlaying());
}

TEST_F(MusicSoundMgrTest, TheMusicVolumeSettingReachesTheStream) {
    struct Case {
        float setting;
        int32_t mB; // 10000 x fourth root of the setting - 10000
    } cases[] = {{1.0f, 0}, {0.0625f, -5000}, {0.04f, -10000}, {0.0f, -10000}, {0.81f, -514}};
    g_SoundMgr.Music_Play("music\\dark1_loop.ogg", true);
    ASSERT_NE(g_SoundMgr.m_pMusicThread, nullptr);
    for (const Case& c : cases) {
        g_SoundMgr.Music_SetVolume(c.setting);
        EXPECT_EQ(StreamVolume(), c.mB) << c.setting;
    }
    // A new piece starts at the volume set before it.
    g_SoundMgr.Music_SetVolume(0.0625f);
    g_SoundMgr.Music_Play("music\\gong_02.ogg", true);
    EXPECT_EQ(StreamVolume(), -5000);
}

TEST_F(MusicSoundMgrTest, PauseResumeAndStop) {
    g_SoundMgr.Music_Play("music\\dark1_loop.ogg", true);
    g_SoundMgr.Music_Pause();
    EXPECT_FALSE(g_SoundMgr.Music_IsPlaying());
    g_SoundMgr.Music_Resume();
    EXPECT_TRUE(g_SoundMgr.Music_IsPlaying());
    g_SoundMgr.Music_Stop();
    EXPECT_FALSE(g_SoundMgr.Music_IsPlaying());
    EXPECT_NE(g_SoundMgr.m_pMusicThread, nullptr); // stopped, not released
}

TEST_F(MusicSoundMgrTest, SoundsWorkWhileTheMusicThreadRuns) {
    g_SoundMgr.Music_Play("music\\dark1_loop.ogg", true);
    ASSERT_TRUE(g_SoundMgr.Lock().IsActive());
    for (int i = 0; i < 50; ++i) {
        strSound* s = g_SoundMgr.CreateSound("sounds\\mono.wav");
        ASSERT_NE(s, nullptr);
        g_SoundMgr.PlaySound(s, false);
        g_SoundMgr.SetSoundVolume(s, 0.5f);
        EXPECT_TRUE(g_SoundMgr.IsSoundPlaying(s));
        g_SoundMgr.Update();
        g_SoundMgr.DeleteSound(s);
    }
    EXPECT_TRUE(g_SoundMgr.Music_IsPlaying());
    // Release takes the music with it, and the lock is off again.
    g_SoundMgr.Release();
    EXPECT_EQ(g_SoundMgr.m_pMusicThread, nullptr);
    EXPECT_FALSE(g_SoundMgr.Lock().IsActive());
}

// The game frame's save block carries the music asked for by name while its
// stream plays, and the far plane; a load plays that music again. Stopped,
// the block carries no name and a load leaves the music off.
TEST_F(MusicSoundMgrTest, TheGameFrameBlockCarriesThePlayingMusicAndTheFarPlane) {
    support::Restore<bool> saved{MusicEnabled};
    const float farZ = g_Camera.GetFarZ();
    MusicEnabled = true;
    struct Case {
        const char* music; // asked for before the save, null for none
        bool playing;      // false: stopped before the save
    } cases[] = {{"music\\dark1_loop.ogg", true}, {"music\\dark1_loop.ogg", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.music ? c.music : "none") + (c.playing ? " playing" : " stopped"));
        g_MainGame.PlayMusic(c.music, true);
        if (!c.playing) g_SoundMgr.Music_Stop();
        ASSERT_EQ(g_SoundMgr.Music_IsPlaying(), c.playing);
        g_Camera.SetFarZ(23456.0f);
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        g_MainGame.Save(f);
        const std::string carried = c.playing ? c.music : "";
        EXPECT_EQ(std::ftell(f), long(4 + carried.size() + 4));

        g_MainGame.PlayMusic(nullptr, false);
        g_Camera.SetFarZ(100.0f);
        std::rewind(f);
        ASSERT_TRUE(g_MainGame.Load(f));
        std::fclose(f);
        EXPECT_FLOAT_EQ(g_Camera.GetFarZ(), 23456.0f);
        EXPECT_EQ(g_MainGame.m_szMusic, carried);
        EXPECT_EQ(g_SoundMgr.Music_IsPlaying(), c.playing);
    }
    g_MainGame.PlayMusic(nullptr, false);
    g_Camera.SetFarZ(farZ);
}
