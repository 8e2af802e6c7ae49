// The demo data run in this process, frame by frame on a steady clock: a
// copy of data/ as the start directory, the engine started without a device
// and given the focus, frames of the engine and the game, console typing and
// the log.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/FocusMgr.h"
#include "app/InputScript.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/Timer.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/story/LoadScreen.h"
#include "platform/os/Os.h"
#include "render/MeshMgr.h"
#include "render/MeshSocketsMgr.h"
#include "tests/integration/KeyTableSink.h"
#include "tests/integration/StepClock.h"
#include "tests/support/EngineStart.h"
#include "world/Engine.h"
#include "world/EngineObject.h"

class InProcessWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        data_.emplace("in_process");
        dir_ = data_->Dir();
        std::filesystem::remove(dir_ / "!console.txt");

        stepclock::Install();
        engine_.emplace(SoundBackend());
        g_Engine.m_fLastTime = DXUtilTimer(TIMER_GETABSOLUTETIME);
        g_FocusMgr.m_bOnFocus = true;
        g_MainGame.m_bGameStarted = true;
        Debug = 1;
        // The player flies, from the world's start point or where the
        // tests put him.
        mucha = true;
        g_Player.m_vPosition = {};
        ASSERT_EQ(g_MeshSocketsMgr.NumFiles(), support::SocketFilesIn(dir_));
        // The character scripts, read as the game's start-up reads them.
        g_PostacMgr.FreeDescriptions();
        g_PostacMgr.LoadPostacie();
    }
    void TearDown() override {
        engine_.reset();
        g_PostacMgr.FreeDescriptions();
        g_FocusMgr.m_bOnFocus = false;
        g_MainGame.m_bGameStarted = false;
        DXUtilTimerSetClock(nullptr);
        data_.reset();
    }

    // What the sound manager opens at the engine's start: no device unless a
    // run listens.
    virtual audio::Backend SoundBackend() const { return audio::Backend::None; }

    // One pass of the main loop's work: the engine frame and the game's.
    static void RunFrames(int n) {
        for (int i = 0; i < n; ++i) {
            stepclock::StepFrame();
            ASSERT_TRUE(g_Engine.EngineFrameTiming());
            ASSERT_TRUE(g_Engine.EngineFrame());
            g_MainGame.Update();
        }
    }
    // Plays an input script in this process from the start of `world`, as
    // the real program plays it: each level frame's events, then the frame;
    // a world the frame asked for starts after it. Before the frame of each
    // level frame in `shots` (in order), where the picture its screenshot key
    // takes stands, `seen(i)` runs; `afterFrame` after every frame. Ends
    // before the last screenshot's frame, or after `maxFrames`.
    void PlayScript(const char* text, const char* world, const std::vector<int32_t>& shots,
                    const std::function<void(size_t)>& seen, const std::function<void()>& afterFrame = {},
                    int32_t maxFrames = 5000) {
        CInputScript script;
        std::string error;
        ASSERT_TRUE(script.Parse(text, &error)) << error;
        // The program opens the world it starts with after its first frame,
        // and the world's start seeds the generator from the clock.
        stepclock::StepFrame();
        ASSERT_TRUE(g_Engine.StartWorld(world)) << Log();
        KeyTableSink sink;
        size_t next = 0;
        for (int32_t frame = 1; next < shots.size() && frame < maxFrames; ++frame) {
            const int32_t levelFrame = g_MainGame.m_iLevelFrame + 1;
            if (levelFrame == shots[next]) seen(next++);
            if (next == shots.size()) break;
            // Without a device the character manager's world set-up stops
            // before the hats (it has no debug lines to draw with); the
            // program's characters wear them, and each hat put on draws from
            // the generator.
            if (g_MainGame.m_iLevelFrame == 0) g_PostacMgr.LoadCharacterHats();
            script.Play(g_Engine.m_szCurrentWorld, levelFrame, sink);
            RunFrames(1);
            if (g_Engine.m_WorldToStart[0]) {
                const std::string to = g_Engine.m_WorldToStart;
                ASSERT_TRUE(g_Engine.StartWorld(to.c_str())) << Log();
            }
            if (afterFrame) afterFrame();
        }
        ASSERT_EQ(next, shots.size()) << "screenshot frames reached\n" << Log();
    }
    // Frames until the loading screen the world start put up has ended: an
    // unattended run ends it at level frame 200. Under it the game's own
    // update (the player, the effects, the props' joints) does not run.
    static void RunPastLoadingScreen() {
        for (int frames = 0; g_LoadScreen.IsActive(); ++frames) {
            ASSERT_LT(frames, 300) << "the loading screen stays up";
            RunFrames(1);
        }
    }
    // After a load: the level start runs on behind the wait's black screen
    // from its frame 99; once its restart is whole the continue command is
    // pressed as a player presses it, and released. The frame that takes the
    // press runs nothing of the game.
    static void ContinueAfterLoad() {
        for (int frames = 0; g_MainGame.m_iLevelFrame <= CSaveMgr::LAST_RESTART_FRAME; ++frames) {
            ASSERT_LT(frames, 300) << "the level start does not pass the restart";
            RunFrames(1);
        }
        // The left mouse button, fire's default key, when the test's engine
        // start bound none.
        uint32_t& binding = g_CommandMgr.m_Bindings[CSaveMgr::CONTINUE_COMMAND][0];
        const uint32_t bound = binding;
        if (!binding) binding = KEY_MOUSE_BUTTON0;
        g_CommandMgr.m_KeyStates[binding] = 1;
        RunFrames(1);
        g_CommandMgr.m_KeyStates[binding] = 0;
        g_CommandMgr.PollKeyboard();
        binding = bound;
        ASSERT_FALSE(g_SaveMgr.m_bWaitForContinue) << "the continue command ends the wait";
    }
    static void Type(const char* text) {
        g_Console.Open();
        for (const char* c = text; *c; ++c)
            g_Console.OnKey(*c == ' ' ? 32u : uint32_t(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c));
        g_Console.OnKey(13); // Enter
        g_Console.Close();
    }
    // A data file of the test's own beside the demo data.
    void WriteData(const char* name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string Log() const {
        std::ifstream in(dir_ / "!console.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    support::Restore<uint32_t, bool> options_{Debug, mucha};
    std::optional<support::DataCopy> data_;
    std::optional<support::EngineWithoutDevice> engine_;
    std::filesystem::path dir_;
};

// A fixture whose tests may only read a shared run of the real program: the
// world starts in this process when a test asks for it, as a new game with
// the player's own controls (no fly mode, the default keys, nothing held, no
// weapons carried over).
class ScriptedInProcessWorld : public InProcessWorld {
  protected:
    void SetUp() override {}
    void TearDown() override {
        if (!started_) return;
        ReleaseInput();
        InProcessWorld::TearDown();
    }
    void StartInProcess() {
        started_ = true;
        InProcessWorld::SetUp();
        mucha = false;
        g_WeaponMgr.Reset();
        g_WeaponMgr.ClearWeaponSlots();
        g_CommandMgr.SetDefaults();
        ReleaseInput();
    }
    static void ReleaseInput() {
        std::fill(std::begin(g_CommandMgr.m_KeyStates), std::end(g_CommandMgr.m_KeyStates), 0);
        g_Mouse.m_State = {};
    }

  private:
    bool started_ = false;
};
