// A running level for the behaviour layer's tests, with the engine alone:
// the object-table fixture plus the layer's state cleared, the world running
// past its start-up frames, and helpers to give objects actions and death
// parameters and to run frames of the layer.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "tests/support/GameReset.h"
#include "world/Camera.h"
#include "world/DeathParams.h"
#include "world/EngineObject.h"
#include "world/ObjectAction.h"

class LevelTest : public WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        ResetLevel();
    }
    void TearDown() override {
        ResetLevel();
        WorldTest::TearDown();
    }

    static void ResetLevel() {
        g_EngineObject.OnWorldClose();
        EEngineObject& e = g_EngineObject;
        e.m_pLastShaker = nullptr;
        e.m_dwFrameCounter = 0;
        e.m_bCameraPositioning = false;
        e.m_szNextAmbientSound[0] = e.m_szAmbientSound[0] = 0;
        e.m_fAmbientTargetVolume = e.m_fAmbientVolume = 0;
        e.m_vPreviousPlayerPosition = e.m_vPlayerPosition = {};
        g_Engine.m_bWorldRunning = 1;
        g_Engine.m_fFrameTime = 0.0f;
        support::SetLevelFrame(203);
        g_Camera.SetPosition({0, 0, 0});
        DrawNotImportant = true;
        UpdateObjects = true;
        GlobalTimeSpeed = 1.0f;
    }

    // An action that runs (general_opt 1); automatic adds the trigger-zone
    // switches (general_opt 2, general_2 1).
    static std::unique_ptr<ObjectAction> NewAction(bool automatic = false) {
        auto a = std::make_unique<ObjectAction>();
        a->dwGeneralOpt1 = 1;
        if (automatic) {
            a->dwGeneralOpt2 = 1;
            a->dwGeneral21 = 1;
        }
        return a;
    }
    static std::unique_ptr<DeathParams> NewDeath() {
        auto d = std::make_unique<DeathParams>();
        d->bOn = 1;
        return d;
    }

    // One frame of the behaviour layer with the given frame time.
    static void Frame(float dt) {
        g_Engine.m_fFrameTime = dt;
        g_EngineObject.UpdateBehaviour();
    }
    static void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i)
            Frame(dt);
    }

    // The console lines printed since MarkConsole, oldest first.
    static std::vector<std::string> LinesSinceMark() { return support::LinesSince(kMark); }
    // Index of the first line since the mark that holds the text, -1 if none.
    static int LineOf(const char* text) {
        const std::vector<std::string> lines = LinesSinceMark();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return int(i);
        return -1;
    }
    static int CountLines(const char* text) {
        int n = 0;
        for (const std::string& l : LinesSinceMark())
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
};
