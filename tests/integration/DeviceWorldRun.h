// The demo world run in this process on the program's own device (made by
// D3DMain at a small size, headless, which starts the engine), in a copy of
// the data directory; each frame is one pass of the main loop on a hand-stepped clock, drawn by
// the real frame driver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "actors/ActorHooks.h"
#include "actors/player/Player.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FocusMgr.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/Timer.h"
#include "app/VideoConfig.h"
#include "game/frame/MainGame.h"
#include "platform/math/Math.h"
#include "render/EffectMgr.h"
#include "render/MeshMgr.h"
#include "render/MeshSocketsMgr.h"
#include "render/PostProcess.h"
#include "render/Renderer.h"
#include "tests/integration/LoadingScreenRelease.h"
#include "tests/integration/StepClock.h"
#include "tests/support/EngineStart.h"
#include "tests/support/Rgb.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/ObjectRecord.h"

class DeviceWorldRun : public ::testing::Test {
  protected:
    static constexpr uint32_t kW = 320, kH = 240;
    // The back buffer drawn: a suite that reads no picture sets a smaller
    // one before this SetUp, as a frame's drawing grows with its pixels;
    // the picture helpers below read only a kW x kH one.
    uint32_t backBufferWidth_ = kW, backBufferHeight_ = kH;
    // For a suite that reads no picture, before this SetUp: the smallest
    // back buffer the device takes, unless `keptPictures` names a directory
    // for SavePicture's pictures, drawn at kW x kH to be looked at.
    void DrawSmallest(const char* keptPictures = nullptr) {
        if (keptPictures && std::getenv(keptPictures)) return;
        backBufferWidth_ = 64;
        backBufferHeight_ = 48;
    }

    // A suite whose tests all look at one world, each leaving it as it
    // found it, sets this before this SetUp: the first test's set-up makes
    // the data copy and the engine, and the suite's later tests find them,
    // with the world the first one started (NewWorld() tells which), until
    // the suite ends. Such a suite goes to one shard whole
    // (GAMERUN_SHARED_SUITE).
    bool sharesTheWorld_ = false;

    void SetUp() override {
        // The demo world has no start point: the player flies where the
        // tests put him.
        mucha = true;
        if (!sharesTheWorld_ || !shared_) {
            auto& data = sharesTheWorld_ ? shared_.emplace().data : data_;
            auto& engine = sharesTheWorld_ ? shared_->engine : engine_;
            data.emplace("device_run");
            engine.emplace("device world run", backBufferWidth_, backBufferHeight_);
            if (!engine->Started()) {
                const std::string error = engine->Error();
                shared_.reset();
                FAIL() << error;
            }
            newWorld_ = true;
        }
        dir_ = sharesTheWorld_ ? shared_->data->Dir() : data_->Dir();
        // A shared world's clock runs on from the test before.
        if (newWorld_) stepclock::Install();
        g_MainGame.m_bGameStarted = true;
        g_Engine.m_fLastTime = DXUtilTimer(TIMER_GETABSOLUTETIME);
        g_Player.m_vPosition = {};
        // Each test's player alive at full health with no blast or hit just
        // taken (a test's explosion may have hurt him and blurred the picture).
        PlayerDead = 0;
        PlayerHealth = PlayerMaxHealth;
        g_Player.m_fTimeSinceExplosion = 5.0f;
        g_Player.m_fTimeSinceHit = 1.0f;
        g_PostProcess.m_fRedTintTime = g_PostProcess.m_fMotionBlurTime = 0;
        // The console's lines stay off the pictures.
        consoleLines_ = g_Console.NumConsoleLines();
        g_Console.SetNumConsoleLines(0);
        ASSERT_GT(g_MeshSocketsMgr.NumFiles(), 0u) << "the demo data's socket files";
        // The world's pictures are taken with empty hands: every world here
        // clears the weapons, so no start kit's held model stands in front
        // of the camera.
        hooks_ = actorhooks::Installed();
        actorhooks::Hooks emptyHanded = *hooks_;
        emptyHanded.ClearWeaponsLevel = [] { return true; };
        actorhooks::Install(emptyHanded);
    }

    void TearDown() override {
        if (hooks_) actorhooks::Install(*hooks_);
        g_Renderer.StopPassRecording();
        PlayerDead = 0;
        PlayerHealth = PlayerMaxHealth;
        engine_.reset();
        g_Console.SetNumConsoleLines(int32_t(consoleLines_));
        data_.reset();
        newWorld_ = false;
        if (shared_) return;
        g_MainGame.m_bGameStarted = false;
        DXUtilTimerSetClock(nullptr);
    }

    static void TearDownTestSuite() {
        if (!shared_) return;
        shared_.reset();
        g_MainGame.m_bGameStarted = false;
        DXUtilTimerSetClock(nullptr);
    }

    // Whether this test's set-up made the engine, so that the world is
    // still to be started.
    static bool NewWorld() { return newWorld_; }

    // The player, flying, at `eye` looking at `at`: his position and the
    // mouse's yaw and pitch; he places the camera there (at once, and each
    // frame from level frame 151). The objects' visibility is decided again
    // in the next frame.
    static void Place(const math::Vec3& eye, const math::Vec3& at) {
        const math::Vec3 d = math::Vec3Normalize(at - eye);
        g_Player.m_vPosition = eye;
        g_Mouse.m_State.yaw = std::atan2(d.x, d.z);
        g_Mouse.m_State.pitch = -std::asin(std::clamp(d.y, -1.0f, 1.0f));
        g_Player.PlaceView();
        g_Player.PlaceCameraAtPlayer();
        g_Camera.UpdateViewMatrix();
        g_Engine.m_bCameraPlaced = 1;
    }

    // The world held still while it is looked at: its objects and camera
    // paths are not updated; drawn by the simple renderer or the full one.
    static void HoldStill(bool simpleRender) {
        SimpleRender = simpleRender;
        UpdateObjects = false;
        UpdateBezier = false;
    }

    // The demo world started, its loading screen ended by a key's release
    // and the world shown at once, as the level start shows it at its 205th
    // frame (the sky is drawn only in a shown world), then `frames` passes
    // of the main loop (the renderer draws from the fifth game frame on).
    // False when the world does not start or the screen stays up.
    static bool StartShown(int frames = 0) {
        if (!g_Engine.StartWorld("worlds\\test.w")) return false;
        loadingscreen::ReleaseAKey();
        if (g_LoadScreen.IsActive()) return false;
        g_Engine.m_bWorldShown = 1;
        for (int i = 0; i < frames; ++i)
            Frame();
        return true;
    }

    // One pass of the main loop: the engine frame, the game's update and
    // the frame driver (work before the scene, clear, scene, present).
    static void Frame() {
        stepclock::StepFrame();
        EXPECT_TRUE(g_Engine.EngineFrameTiming());
        EXPECT_TRUE(g_Engine.EngineFrame());
        g_MainGame.Update();
        g_D3DMain.RenderFrame();
    }

    // Frames from the pose until the world has been drawn there twice.
    static void RunAt(const math::Vec3& eye, const math::Vec3& at, int frames = 3) {
        for (int i = 0; i < frames; ++i) {
            Place(eye, at);
            Frame();
        }
    }

    static std::vector<uint32_t> ReadBack() {
        std::vector<uint32_t> px(size_t(kW) * kH, 0xDEADBEEF);
        EXPECT_EQ(g_pD3DInterface->ReadPixels(g_pBackBufferSurface, px.data(), kW), gfx::Result::Ok);
        return px;
    }

    // A render target's pixels read back (as A8R8G8B8), top-down.
    static std::vector<uint32_t> ReadSurface(gfx::Surface* s) {
        EXPECT_TRUE(s);
        if (!s) return {};
        gfx::Surface* memory = nullptr;
        EXPECT_EQ(g_pD3DInterface->CreateOffscreenPlainSurface(s->Width(), s->Height(), gfx::Format::A8R8G8B8,
                                                               gfx::Pool::SystemMem, &memory),
                  gfx::Result::Ok);
        if (!memory) return {};
        std::vector<uint32_t> out(size_t(s->Width()) * s->Height());
        EXPECT_EQ(g_pD3DInterface->GetRenderTargetData(s, memory), gfx::Result::Ok);
        gfx::LockedRect lr;
        memory->LockRect(&lr, nullptr, gfx::lock::ReadOnly);
        for (uint32_t y = 0; y < s->Height(); ++y)
            std::memcpy(&out[size_t(y) * s->Width()],
                        static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, s->Width() * 4);
        memory->UnlockRect();
        memory->Release();
        return out;
    }

    // The pixel a world point projects to (false when behind the eye or off
    // the screen).
    static bool Project(const math::Vec3& p, uint32_t* x, uint32_t* y) {
        const math::Matrix vp = g_Camera.View() * g_Camera.Projection();
        const float cx = p.x * vp.m[0][0] + p.y * vp.m[1][0] + p.z * vp.m[2][0] + vp.m[3][0];
        const float cy = p.x * vp.m[0][1] + p.y * vp.m[1][1] + p.z * vp.m[2][1] + vp.m[3][1];
        const float cw = p.x * vp.m[0][3] + p.y * vp.m[1][3] + p.z * vp.m[2][3] + vp.m[3][3];
        if (cw <= 0.0f) return false;
        const float sx = (cx / cw + 1.0f) * 0.5f * kW, sy = (1.0f - cy / cw) * 0.5f * kH;
        if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) return false;
        *x = uint32_t(sx);
        *y = uint32_t(sy);
        return true;
    }

    // A frame drawn again as it stands and with `drawing` off, so that the
    // second is the background the first drew over.
    struct Pair {
        std::vector<uint32_t> with, without;
    };
    static Pair DrawnWithAndWithout(bool& drawing) {
        Pair p;
        g_D3DMain.RenderFrame();
        p.with = ReadBack();
        drawing = false;
        g_D3DMain.RenderFrame();
        p.without = ReadBack();
        drawing = true;
        return p;
    }
    // The colour of a picture where a world point projects.
    static support::Rgb At(const std::vector<uint32_t>& picture, const math::Vec3& point) {
        uint32_t x = 0, y = 0;
        EXPECT_TRUE(Project(point, &x, &y));
        return support::Channels(picture[y * kW + x]);
    }
    // The frame drawn again and saved as DIR/NAME.bmp when the environment
    // variable `dirVariable` names a DIR, to be looked at.
    static void SavePicture(const char* dirVariable, const std::string& name) {
        const char* dir = std::getenv(dirVariable);
        if (!dir) return;
        g_D3DMain.RenderFrame();
        g_pD3DInterface->SaveSurfaceToFile((std::string(dir) + "/" + name + ".bmp").c_str(),
                                           g_pBackBufferSurface);
    }

    // The held world runs no node pass: its characters would stand at the
    // origin, in front of what a test looks at. Every one leaves the world.
    static void LeaveOutTheCharacters() {
        for (int slot = EEngine::FIRST_SKINMESH; slot < g_Engine.m_iSkinMeshHighWater; ++slot) {
            ObjectRecord* h = g_Engine.Object(slot);
            if (h->bUsed && h->dwType == OT_SKINMESH) g_Engine.DeleteObject(h);
        }
    }

    static ObjectRecord* Find(const char* name) {
        for (int slot = 0; slot < EEngine::MAX_OBJECTS; ++slot) {
            ObjectRecord* h = g_Engine.Object(slot);
            if (h->bUsed && std::string(h->szName) == name) return h;
        }
        return nullptr;
    }

    support::Restore<bool, bool, bool, bool, bool, bool> options_{
        SimpleRender, UpdateObjects, UpdateBezier, RecalculateOccluders, PrintPolygonCount, mucha};
    std::optional<support::DataCopy> data_;
    std::filesystem::path dir_;
    std::optional<support::EngineOnDevice> engine_;
    uint32_t consoleLines_ = 0;
    std::optional<actorhooks::Hooks> hooks_;

  private:
    // What a suite that shares the world keeps between its tests; the
    // engine goes before its data.
    struct Shared {
        std::optional<support::DataCopy> data;
        std::optional<support::EngineOnDevice> engine;
    };
    static inline std::optional<Shared> shared_;
    static inline bool newWorld_ = false;
};
