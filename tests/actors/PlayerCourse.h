// The player on the demo world's movement course: his two bodies as the
// player makes them, the keys held through the command manager's key states,
// and his update run frame by frame at a fixed frame time from level frame
// 400 (movement input counts from 220).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "actors/player/Player.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "sound/SoundMgr.h"
#include "tests/physics/SlideCourse.h"
#include "tests/support/PanelShown.h"
#include "tests/support/Restore.h"
#include "world/Camera.h"

constexpr int32_t CMD_RUN = 1, CMD_FORWARD = 3, CMD_BACK = 4, CMD_JUMP = 8, CMD_FIRE = 19, CMD_CROUCH = 34,
                  CMD_LOAD = 67;

class PlayerCourse : public SlideCourseTest {
  protected:
    void SetUp() override {
        SlideCourseTest::SetUp();
        g_CommandMgr.SetDefaults();
        g_MainGame.m_iLevelFrame = 400;
        g_Engine.m_bWorldRunning = 1;
        mucha = false;
        PlayerDead = MissionFailed = 0;
        // As a world's open leaves it, whatever action an earlier test ran.
        WeaponsEnabled = 1;
        PlayerHealth = PlayerMaxHealth = 100.0f;
        support::HudInPlay();
        // The player as the program makes him, not as an earlier test left
        // him (a forced crouch still counting down, a ladder, a daze), long
        // since he last crouched or jumped. The course's bodies are his (the
        // physics course hands them to collision through its hooks, the
        // player swaps them to crouch).
        g_Player = CPlayer();
        g_Player.m_hObjectStand = stand_;
        g_Player.m_hObjectCrouch = crouch_;
        g_Player.m_hObject = stand_;
        g_Player.m_fStandingTimer = g_Player.m_fCrouchToggleTimer = g_Player.m_fJumpTimer = 10.0f;
        ReleaseKeys();
        Look(0.0f);
    }
    void TearDown() override {
        ReleaseKeys();
        PlayerDead = 0;
        g_Player.m_hObject = g_Player.m_hObjectStand = g_Player.m_hObjectCrouch = nullptr;
        g_Player.m_bCrouched = false;
        SlideCourseTest::TearDown();
    }

    static void Press(int32_t command, bool down = true) {
        g_CommandMgr.m_KeyStates[g_CommandMgr.GetBinding(uint32_t(command), 0)] = down ? 1 : 0;
    }
    static void ReleaseKeys() {
        std::fill(std::begin(g_CommandMgr.m_KeyStates), std::end(g_CommandMgr.m_KeyStates), 0);
    }
    // The mouse yaw (radians; 0 looks along +z) and the camera turned so.
    static void Look(float yaw) {
        g_Mouse.m_State.yaw = yaw;
        g_Mouse.m_State.pitch = 0;
        g_Player.m_fViewSmoothing = 0;
        g_Player.PlaceView();
    }
    // The player standing with his body's feet on `feet`, at rest, the last
    // three slides on ground.
    void Put(float x, float feet, float z) {
        g_Player.TeleportTo(math::Vec3(x, feet + kFeet + 0.5f, z));
        g_Player.m_vVelocity = {};
        g_Player.m_bJustPlaced = false;
        g_Player.m_bOnGround = g_Player.m_bOnGroundLastFrame = true;
        std::fill(std::begin(g_Player.m_bGroundRing), std::end(g_Player.m_bGroundRing), 1);
        g_Player.m_hGroundObject = nullptr;
        for (int i = 0; i < 5; ++i)
            Step();
    }
    static void Step(float dt = kFrame) {
        g_Engine.m_fFrameTime = dt;
        g_Player.PlaceView();
        g_Player.Update();
    }
    static void Run(float seconds) {
        for (int i = 0; i < int(seconds / kFrame + 0.5f); ++i)
            Step();
    }
    static float HorizontalDistance(const math::Vec3& a, const math::Vec3& b) {
        return std::hypot(a.x - b.x, a.z - b.z);
    }
    float PlayerFeet() const { return g_Player.m_vPosition.y - kFeet; }
    static std::string LastLine() {
        char line[EConsole::LINE_LEN];
        g_Console.CopyLine(EConsole::NUM_LINES - 1, line);
        return line;
    }

    support::Restore<int32_t, uint8_t, bool, float> saved_{g_MainGame.m_iLevelFrame, g_Engine.m_bWorldRunning,
                                                           mucha, PlayerHealth};
};

// The same with the demo data's sounds and voices on the silent sound
// back-end: what the player plays stays in the sound manager's list (no
// update deletes the finished ones).
class PlayerSounds : public PlayerCourse {
  protected:
    void SetUp() override {
        PlayerCourse::SetUp();
        namespace fs = std::filesystem;
        const fs::path data = fs::path(ZT_SOURCE_DIR) / "data";
        for (const char* folder : {"sounds", "voices"})
            fs::copy(data / folder, dir_ / folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        g_SoundMgr.SetBackend(audio::Backend::Silent);
        ASSERT_TRUE(g_SoundMgr.Init());
    }
    void TearDown() override {
        g_Player.StopHeartbeat();
        g_Player.StopBreath();
        g_Player.StopLadderSlide();
        g_SoundMgr.Release();
        g_SoundMgr.SetBackend(audio::Backend::Auto);
        PlayerCourse::TearDown();
    }
    struct Played {
        std::string name;
        bool placed, loop;
        float range;
    };
    // The live sounds, oldest first.
    static std::vector<Played> Sounds() {
        std::vector<Played> all;
        for (strSound* s = g_SoundMgr.FirstSound(); s; s = s->pNext)
            all.insert(all.begin(), Played{s->szName, s->b3D != 0, s->bLoop != 0, s->fRange});
        return all;
    }
    static void ClearSounds() {
        g_SoundMgr.DeleteAllSounds();
        g_Player.m_pHeartbeat = g_Player.m_pBreath = g_Player.m_pLadderSlide = nullptr;
    }
};
