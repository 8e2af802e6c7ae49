// The demo data run in this process, frame by frame on a steady clock: a
// copy of data/ as the start directory, the engine started without a device
// and given the focus, frames of the engine and the game, console typing and
// the log.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "app/Console.h"
#include "app/FocusMgr.h"
#include "app/Options.h"
#include "app/Timer.h"
#include "game/MainGame.h"
#include "platform/os/Os.h"
#include "render/MeshMgr.h"
#include "render/MeshSocketsMgr.h"
#include "tests/integration/StepClock.h"
#include "tests/support/EngineStart.h"
#include "world/Engine.h"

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
        Debug = 1;
        // The demo world has no start point: the player flies where the
        // tests put him.
        mucha = true;
        g_Player.m_vPosition = {};
        ASSERT_EQ(g_MeshSocketsMgr.NumFiles(), 10u); // the demo data's socket files: 4 props, 6 pickups
        // The character scripts, read as the game's start-up reads them.
        g_PostacMgr.FreeDescriptions();
        g_PostacMgr.LoadPostacie();
    }
    void TearDown() override {
        engine_.reset();
        g_PostacMgr.FreeDescriptions();
        g_FocusMgr.m_bOnFocus = false;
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
