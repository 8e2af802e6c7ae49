// What the objectives' and the chatter's tests share: a scratch data
// directory with a small text table and the waves they play, the sound
// manager on its silent back-end, and the game state they read (frame time,
// wide-screen and letterbox flags, the player's fate) put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "actors/player/Player.h"
#include "app/CommandMgr.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/ui/Panel.h"
#include "sound/SoundMgr.h"
#include "tests/sound/SoundTestUtil.h"
#include "tests/support/Restore.h"
#include "world/Engine.h"

namespace story_test {

class StoryFixture : public soundtest::TempDataDir {
  protected:
    void SetUp() override {
        TempDataDir::SetUp();
        soundtest::WriteFile(root_ / "scripts" / "text_keys.txt", Bytes(TextTable()));
        soundtest::WriteFile(root_ / "sounds" / "special" / "new_task.wav", soundtest::Wave16(1, 4410));
        g_TextMgr.Load();
        g_CommandMgr.SetDefaults();
        g_SoundMgr.SetBackend(audio::Backend::Silent);
        ASSERT_TRUE(g_SoundMgr.Init());
        g_SoundMgr.SetVolume(1.0f);
        sound = true;
        WideScreen = false;
        g_Panel.m_bSoftLetterbox = false;
        g_Engine.m_bScriptedCamera = 0;
        PlayerDead = MissionFailed = 0;
        g_Engine.m_bFastForward = 0;
        g_Engine.m_fFrameTime = 0.1f;
    }
    void TearDown() override {
        g_SoundMgr.Lock().SetActive(false);
        g_SoundMgr.Release();
        g_SoundMgr.SetBackend(audio::Backend::Auto);
        TempDataDir::TearDown();
        g_TextMgr.Load();
        g_CommandMgr.SetDefaults();
    }
    static soundtest::Bytes Bytes(const std::string& s) { return soundtest::Bytes(s.begin(), s.end()); }
    virtual std::string TextTable() const { return ""; }
    // The sounds alive in the manager whose file name holds `part`.
    static int SoundsNamed(const char* part) {
        int n = 0;
        for (strSound* s = g_SoundMgr.FirstSound(); s; s = s->pNext)
            if (std::string(s->szName).find(part) != std::string::npos) ++n;
        return n;
    }

    support::Restore<bool, bool, float, uint8_t, uint8_t, uint8_t, bool> kept_{WideScreen,
                                                                               g_Panel.m_bSoftLetterbox,
                                                                               g_Engine.m_fFrameTime,
                                                                               g_Engine.m_bScriptedCamera,
                                                                               PlayerDead,
                                                                               MissionFailed,
                                                                               sound};
};

} // namespace story_test
