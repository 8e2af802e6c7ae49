// A scratch data directory, a hidden window and the graphics interface, with
// the program's device made through D3DMain::Create at a small size.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/D3DMain.h"
#include "app/FocusMgr.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "platform/window/Window.h"
#include "tests/app/ScratchDir.h"
#include "tests/support/EngineStart.h"

// Each test gets the scratch directory with a save folder, a 64×48 screen size, a window and a
// fresh graphics interface. TearDown undoes these in reverse: it releases the device before the
// interface, then puts back the screen size, the focus flags and every device hook a test may have
// replaced.
class D3DMainFixture : public ScratchDirTest {
  protected:
    static constexpr uint32_t kW = 64, kH = 48;

    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // The 0 keeps a video driver already chosen in the environment, while the unattended
        // switch is forced on whatever was set before.
        setenv("ZT_UNATTENDED", "1", 1); // no logo pause, message boxes to stderr
    }

    void SetUp() override {
        ScratchDirTest::SetUp();
        std::filesystem::create_directories(root_ / "save");
        savedW_ = screenwidth;
        savedH_ = screenheight;
        screenwidth = kW;
        screenheight = kH;
        // Each registered hook pair is saved, so TearDown can restore them after tests that
        // register their own.
        for (uint32_t i = 0; i < uint32_t(DeviceHook::Count); ++i) {
            GetDeviceHook(DeviceHook(i), &savedHooks_[i].first, &savedHooks_[i].second);
        }
        window::CreateParams p;
        p.title = "d3dmain test";
        win_ = window::CreateWindow(p);
        ASSERT_NE(win_, nullptr) << window::LastError();
        g_pD3D = gfx::CreateInterface();
        ASSERT_NE(g_pD3D, nullptr);
    }

    void TearDown() override {
        g_D3DMain.Release();
        support::CloseSoundDevice();
        // The device's Release can already null g_pD3D, as the release test shows, hence the
        // check.
        if (g_pD3D) g_pD3D->Release();
        g_pD3D = nullptr;
        // Cleared so the next test starts with frames skipped until it calls Start.
        g_FocusMgr.m_bOnFocus = false;
        g_FocusMgr.m_bStarted = false;
        for (uint32_t i = 0; i < uint32_t(DeviceHook::Count); ++i) {
            RegisterDeviceHook(DeviceHook(i), savedHooks_[i].first, savedHooks_[i].second);
        }
        win_.reset();
        screenwidth = savedW_;
        screenheight = savedH_;
        window::ClearMessageQueue();
        ScratchDirTest::TearDown();
    }

    // Creates the device and opens the focus, as start-up does.
    void CreateAndStart() {
        ASSERT_TRUE(g_D3DMain.Create(win_.get()));
        g_FocusMgr.Start();
    }

    std::vector<uint32_t> ReadBack() {
        // The 0xDEADBEEF fill makes pixels that ReadPixels leaves unwritten differ from the black
        // and green the tests expect.
        std::vector<uint32_t> px(kW * kH, 0xDEADBEEF);
        EXPECT_EQ(g_pD3DInterface->ReadPixels(g_pBackBufferSurface, px.data(), kW), gfx::Result::Ok);
        return px;
    }

    // The console log of this test, one entry per line.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::string all = ReadFile("!console.txt"), cur;
        for (char c : all) {
            if (c == '\n') {
                // Lines are split on '\n' with a trailing '\r' dropped, so CR LF logs compare
                // equal. Text after the last newline is not returned.
                if (!cur.empty() && cur.back() == '\r') cur.pop_back();
                lines.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        return lines;
    }
    // Only an exact whole-line match counts, so a line that merely contains the text is not
    // enough.
    bool Logged(const std::string& line) const {
        for (const std::string& l : Log()) {
            if (l == line) return true;
        }
        return false;
    }

    std::unique_ptr<window::Window> win_;
    uint32_t savedW_ = 0, savedH_ = 0;
    std::pair<DeviceHookFn, DeviceHookFn> savedHooks_[uint32_t(DeviceHook::Count)];
};
