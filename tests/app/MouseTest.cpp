// The mouse: weighting of the view, the gates of the level start, the menu
// and the cinematic view, buttons mirrored into the key states, and the
// re-acquisition after a failed read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/CommandMgr.h"
#include "app/FocusMgr.h"
#include "app/Input.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "platform/window/Window.h"
#include "tests/app/MouseFakeDevice.h"

namespace {

using input::MouseEvent;
namespace ofs = input::mouseofs;

// Builds one buffered mouse event: offset selects the axis or button, and data carries the motion
// or the button byte.
MouseEvent Ev(uint32_t offset, int32_t data) {
    MouseEvent e;
    e.offset = offset;
    e.data = data;
    return e;
}

// In play, past every gate of the level start.
MouseFrame Play() {
    // Level frame 500 is past the button gate at 150 and the view gate at 200. Frame 100 after a
    // cinematic is past the five-frame pitch hold. Difficulty 1 gives the y factor 2, and
    // sensitivity 0.5 gives the scale 0.5 x 0.01 = 0.005 used below.
    MouseFrame f;
    f.iLevelFrame = 500;
    f.iFramesSinceCinematic = 100;
    f.iDifficulty = 1;
    f.fSensitivity = 0.5f;
    return f;
}

class MouseTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        Reset();
        g_Mouse.m_pDevice.reset();
        g_Mouse.m_bReady = false;
    }
    // Clears the mouse's current and stored state, and restores the command manager parts that the
    // mouse writes or reads: the mirrored key states, the bindings and the fire latch.
    static void Reset() {
        g_Mouse.m_State = {};
        g_Mouse.m_Saved = {};
        std::memset(g_CommandMgr.m_KeyStates, 0, sizeof g_CommandMgr.m_KeyStates);
        g_CommandMgr.SetDefaults();
        g_CommandMgr.m_bCommand19Latch = false;
    }
    // The weighted sums are zeroed before each batch, so each call sees only its own events, as
    // one frame would.
    static void Apply(const std::vector<MouseEvent>& events, const MouseFrame& f) {
        g_Mouse.m_State.weightedX = g_Mouse.m_State.weightedY = g_Mouse.m_State.weightedWheel = 0;
        g_Mouse.ApplyEvents(events.data(), uint32_t(events.size()), f);
    }
    static const EMouse::State& S() { return g_Mouse.m_State; }
};

// yaw = x * s / divisor and pitch = y * s * factor / divisor. In the plain case that gives 10 *
// 0.005 = 0.05 and 2 * 4 * 0.005 = 0.04. Zoom 0.5 makes the divisor 2, giving a yaw of 0.025; a
// doubled zoom or the weapon view make it 3. The wheel is never divided.
TEST_F(MouseTest, MotionIsWeightedAndScaledByTheSensitivity) {
    struct Case {
        const char* what;
        MouseFrame frame;
        double yaw, pitch, wheel;
    } cases[] = {
        // s = 0.01 x 0.5; x 10, y 4 (factor 2), wheel 120.
        {"plain", Play(), 10 * 0.005, 2 * 4 * 0.005, 120 * 0.005},
        {"easy difficulty: y factor 1",
         [] {
             auto f = Play();
             f.iDifficulty = 0;
             return f;
         }(),
         10 * 0.005, 4 * 0.005, 120 * 0.005},
        {"inverted",
         [] {
             auto f = Play();
             f.bInvert = true;
             return f;
         }(),
         10 * 0.005, -2 * 4 * 0.005, 120 * 0.005},
        {"zoom 0.5: divisor 2",
         [] {
             auto f = Play();
             f.fZoom = 0.5f;
             return f;
         }(),
         5 * 0.005, 4 * 0.005, 120 * 0.005},
        {"zoom doubled: divisor 3",
         [] {
             auto f = Play();
             f.fZoom = 0.5f;
             f.bZoomDoubled = true;
             return f;
         }(),
         10.0 / 3 * 0.005, 8.0 / 3 * 0.005, 120 * 0.005},
        {"weapon view: divisor 3",
         [] {
             auto f = Play();
             f.bWeaponView = true;
             return f;
         }(),
         10.0 / 3 * 0.005, 8.0 / 3 * 0.005, 120 * 0.005},
        // In the menu the zoom does not count, difficulty 0 and inverting
        // do not apply and the view is not held back.
        {"menu",
         [] {
             auto f = Play();
             f.bMenuOpen = true;
             f.fZoom = 1;
             f.bInvert = true;
             f.iDifficulty = 0;
             f.iLevelFrame = 0;
             return f;
         }(),
         10 * 0.005, 2 * 4 * 0.005, 120 * 0.005},
    };
    // The raw sums are x, y and wheel times the sensitivity times 0.01, whatever the frame's
    // divisor, factor or inversion.
    for (const auto& c : cases) {
        Reset();
        Apply({Ev(ofs::X, 10), Ev(ofs::Y, 4), Ev(ofs::Z, 120)}, c.frame);
        EXPECT_NEAR(S().yaw, c.yaw, 1e-12) << c.what;
        EXPECT_NEAR(S().pitch, c.pitch, 1e-12) << c.what;
        EXPECT_NEAR(S().wheel, c.wheel, 1e-12) << c.what;
        EXPECT_NEAR(S().rawX, 10 * 0.5 * 0.01, 1e-12) << c.what;
        EXPECT_NEAR(S().rawY, 4 * 0.5 * 0.01, 1e-12) << c.what;
        EXPECT_NEAR(S().rawWheel, 120 * 0.5 * 0.01, 1e-12) << c.what;
    }
}

// Before frame 150 all events are dropped and leftover buttons and their key states are cleared.
// From frame 150 the buttons count, but the view does not turn until frame 200.
TEST_F(MouseTest, TheLevelStartHoldsButtonsThenTheView) {
    struct Case {
        int32_t levelFrame;
        bool buttons, view;
    } cases[] = {{0, false, false},  {149, false, false}, {150, true, false},
                 {199, true, false}, {200, true, true},   {5000, true, true}};
    for (const Case& c : cases) {
        Reset();
        // Button 3 and the key state of button 2 are set beforehand to show the clearing; button 3
        // has no key state, which is why button 2's mirror is used.
        g_Mouse.m_State.buttons[3] = 1; // left over from before: cleared while held back
        g_CommandMgr.m_KeyStates[KEY_MOUSE_BUTTON0 + 2] = 1;
        MouseFrame f = Play();
        f.iLevelFrame = c.levelFrame;
        Apply({Ev(ofs::Button0, 0x80), Ev(ofs::X, 20)}, f);
        EXPECT_EQ(S().buttons[0] == 1, c.buttons) << "frame " << c.levelFrame;
        EXPECT_EQ(IsCommandActive(19), c.buttons) << "frame " << c.levelFrame;
        EXPECT_EQ(S().yaw != 0, c.view) << "frame " << c.levelFrame;
        if (!c.buttons) {
            EXPECT_EQ(S().buttons[3], 0);
            EXPECT_EQ(g_CommandMgr.m_KeyStates[KEY_MOUSE_BUTTON0 + 2], 0);
            EXPECT_EQ(S().rawX, 0) << "events dropped";
        }
    }
}

// A wide screen or a fade above 0.3 holds the view; a held camera or an open menu lets it turn.
// The loading screen holds the view even with a wide screen set.
TEST_F(MouseTest, TheCinematicViewHoldsTheViewUnlessTheCameraIsHeld) {
    struct Case {
        const char* what;
        MouseFrame frame;
        bool turns;
    } cases[] = {
        {"wide screen",
         [] {
             auto f = Play();
             f.bWideScreen = true;
             return f;
         }(),
         false},
        {"fade above 0.3",
         [] {
             auto f = Play();
             f.fWideScreenFade = 0.31f;
             return f;
         }(),
         false},
        {"fade at 0.3",
         [] {
             auto f = Play();
             f.fWideScreenFade = 0.3f;
             return f;
         }(),
         true},
        {"camera held",
         [] {
             auto f = Play();
             f.bWideScreen = true;
             f.bCameraHold = true;
             return f;
         }(),
         true},
        // Under the loading screen nothing turns at all (below).
        {"loading screen",
         [] {
             auto f = Play();
             f.bWideScreen = true;
             f.bLoadingActive = true;
             return f;
         }(),
         false},
        {"menu",
         [] {
             auto f = Play();
             f.bWideScreen = true;
             f.bMenuOpen = true;
             return f;
         }(),
         true},
    };
    for (const auto& c : cases) {
        Reset();
        // The wheel value of -120 checks that the wheel is held together with the yaw.
        Apply({Ev(ofs::X, 10), Ev(ofs::Z, -120)}, c.frame);
        EXPECT_EQ(S().yaw != 0, c.turns) << c.what;
        EXPECT_EQ(S().wheel != 0, c.turns) << c.what;
        EXPECT_NE(S().rawX, 0) << c.what << ": raw sums always count";
    }
}

// The screen holds the level at frame 200, past the level start's holds, for
// as long as it waits: a wheel turned or a view moved under it would switch
// the weapon and turn the first view on frame 201. Its buttons still count,
// since a release ends it.
TEST_F(MouseTest, NothingMovedUnderTheLoadingScreenActsOnceItEnds) {
    // Each start frame, including those behind the level start's gates, runs under the loading
    // screen with the yaw and wheel preset as if in play, so anything that moved them would show.
    for (int32_t levelFrame : {0, 150, 199, 200}) {
        Reset();
        g_Mouse.m_State.yaw = 1.25; // the player's start facing
        g_Mouse.m_State.wheel = -0.5;
        MouseFrame f = Play();
        f.iLevelFrame = levelFrame;
        f.bLoadingActive = true;
        // Ten frames of motion with the button pressed and released in turn; the last frame, i =
        // 9, releases it.
        for (int i = 0; i < 10; ++i)
            Apply({Ev(ofs::X, 40), Ev(ofs::Y, -30), Ev(ofs::Z, 120), Ev(ofs::Button0, i % 2 ? 0 : 0x80)}, f);
        EXPECT_EQ(S().yaw, 1.25) << levelFrame;
        EXPECT_EQ(S().pitch, 0) << levelFrame;
        EXPECT_EQ(S().wheel, -0.5) << levelFrame;
        EXPECT_EQ(S().buttons[0], 0) << levelFrame << ": the last event released it";
        EXPECT_NE(S().rawX, 0) << levelFrame << ": raw sums always count";

        // Once the screen has gone the same motion turns the view again.
        f.bLoadingActive = false;
        // Frame 201 is past every gate, so before this only the loading screen was holding the
        // view.
        f.iLevelFrame = 201;
        Apply({Ev(ofs::X, 40), Ev(ofs::Z, 120)}, f);
        EXPECT_GT(S().yaw, 1.25) << levelFrame;
        EXPECT_GT(S().wheel, -0.5) << levelFrame;
    }
}

// In play, each event adds 2 * 100 * 0.005 = 1.0 radian of pitch, so 20 events would reach 20
// radians. The clamp stops the pitch at MAX_PITCH, and the 40 events back stop it at -MAX_PITCH.
TEST_F(MouseTest, PitchStopsAt88DegreesInPlayButNotInTheMenu) {
    MouseFrame play = Play();
    for (int i = 0; i < 20; ++i)
        Apply({Ev(ofs::Y, 100)}, play);
    EXPECT_DOUBLE_EQ(S().pitch, EMouse::MAX_PITCH);
    for (int i = 0; i < 40; ++i)
        Apply({Ev(ofs::Y, -100)}, play);
    EXPECT_DOUBLE_EQ(S().pitch, -EMouse::MAX_PITCH);
    EXPECT_NEAR(EMouse::MAX_PITCH, 88.0 * M_PI / 180.0, 1e-6) << "88 degrees";

    // In the menu, the same 40 events carry the pitch 40 radians further down from -MAX_PITCH,
    // with no clamp.
    MouseFrame menu = Play();
    menu.bMenuOpen = true;
    for (int i = 0; i < 40; ++i)
        Apply({Ev(ofs::Y, -100)}, menu);
    EXPECT_LT(S().pitch, -EMouse::MAX_PITCH - 1.0);
}

// For fewer than five frames after a cinematic, the pitch is forced to 0 and the Y motion is
// dropped from both the raw and the weighted sums. From frame 5 the pitch turns on from its 0.3.
TEST_F(MouseTest, TheFirstFramesAfterACinematicKeepThePitchLevel) {
    for (int32_t frames : {0, 4, 5}) {
        Reset();
        g_Mouse.m_State.pitch = 0.3;
        MouseFrame f = Play();
        f.iFramesSinceCinematic = frames;
        Apply({Ev(ofs::Y, 10), Ev(ofs::X, 10)}, f);
        if (frames < 5) {
            EXPECT_EQ(S().pitch, 0) << frames;
            EXPECT_EQ(S().rawY, 0) << frames;
            EXPECT_EQ(S().weightedY, 0) << frames;
        } else {
            EXPECT_GT(S().pitch, 0.3) << frames;
        }
        EXPECT_GT(S().yaw, 0) << frames << ": the yaw turns";
    }
}

// A button is down when its byte has the top bit set: 0x80 and 0xFF press it, 0x7F and 0 release
// it. Buttons 0 to 2 are mirrored into key states 256 to 258.
TEST_F(MouseTest, ButtonsFollowTheirBytesAndMirrorIntoTheKeyStates) {
    const MouseFrame f = Play();
    struct Step {
        uint32_t offset;
        int32_t data;
        uint8_t buttons[4];
        uint8_t keys[3]; // key states 256..258
    } steps[] = {
        {ofs::Button0, 0x80, {1, 0, 0, 0}, {1, 0, 0}},
        {ofs::Button1, 0xFF, {1, 1, 0, 0}, {1, 1, 0}},
        {ofs::Button2, 0x80, {1, 1, 1, 0}, {1, 1, 1}},
        {ofs::Button3, 0x80, {1, 1, 1, 1}, {1, 1, 1}}, // button 3: its byte only
        {ofs::Button0, 0x7F, {0, 1, 1, 1}, {0, 1, 1}},
        {ofs::Button1, 0, {0, 0, 1, 1}, {0, 0, 1}},
        {ofs::Button4, 0x80, {0, 0, 1, 1}, {0, 0, 1}}, // not kept
    };
    // The steps run in order without a reset, so each row's expectation includes the buttons left
    // down by earlier rows.
    for (const Step& s : steps) {
        Apply({Ev(s.offset, s.data)}, f);
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(S().buttons[b], s.buttons[b]) << "offset " << s.offset << " button " << b;
            EXPECT_EQ(g_CommandMgr.IsMouseButtonDown(b), s.buttons[b]);
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(g_CommandMgr.m_KeyStates[256 + k], s.keys[k]);
    }
    // IsMouseButtonDown answers 0 for any button outside 0 to 3.
    EXPECT_EQ(g_CommandMgr.IsMouseButtonDown(-1), 0);
    EXPECT_EQ(g_CommandMgr.IsMouseButtonDown(4), 0);
}

TEST_F(MouseTest, ABoundMouseButtonWorksLikeAKey) {
    // Command 14 is bound to mouse button 1 by default; bind command 8 to
    // the middle button as a second key.
    g_CommandMgr.SetBinding(8, 1, KEY_MOUSE_BUTTON0 + 2);
    const MouseFrame f = Play();
    Apply({Ev(ofs::Button1, 0x80), Ev(ofs::Button2, 0x80)}, f);
    EXPECT_TRUE(IsCommandActive(14));
    EXPECT_TRUE(IsCommandActive(8));
    // Releasing both buttons clears their mirrored states and, with them, both commands.
    Apply({Ev(ofs::Button1, 0), Ev(ofs::Button2, 0)}, f);
    EXPECT_FALSE(IsCommandActive(14));
    EXPECT_FALSE(IsCommandActive(8));
}

// StoreState copies the whole state into m_Saved and RestoreState copies it back, so the later
// motion and release must vanish; all ten doubles and the four buttons are compared.
TEST_F(MouseTest, StoredStateComesBackWhole) {
    Apply({Ev(ofs::X, 30), Ev(ofs::Y, 7), Ev(ofs::Button0, 0x80)}, Play());
    const EMouse::State before = S();
    g_Mouse.StoreState();
    Apply({Ev(ofs::X, -300), Ev(ofs::Button0, 0)}, Play());
    g_Mouse.RestoreState();
    const EMouse::State& now = S();
    EXPECT_EQ(std::vector<uint8_t>(now.buttons, now.buttons + 4),
              std::vector<uint8_t>(before.buttons, before.buttons + 4));
    const double a[] = {now.yaw,      now.pitch,     now.wheel,     now.rawX,          now.rawY,
                        now.rawWheel, now.weightedX, now.weightedY, now.weightedWheel, now.constant};
    const double b[] = {before.yaw,           before.pitch,    before.wheel,     before.rawX,
                        before.rawY,          before.rawWheel, before.weightedX, before.weightedY,
                        before.weightedWheel, before.constant};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a[i], b[i]) << "value " << i;
}

// ---- Update and the device -------------------------------------------------

class MouseDeviceTest : public MouseTest {
  protected:
    // Installs the fake as the mouse device and marks the focus manager as started, first saving
    // its flag and the sensitivity option that Update may change.
    void SetUp() override {
        MouseTest::SetUp();
        g_Mouse.m_pDevice.reset(&device_);
        g_Mouse.m_bReady = true;
        wasStarted_ = g_FocusMgr.m_bStarted;
        g_FocusMgr.m_bStarted = true;
        savedSensitivity_ = MouseSensitivity;
    }
    void TearDown() override {
        g_FocusMgr.m_bStarted = wasStarted_;
        MouseSensitivity = savedSensitivity_;
        MouseTest::TearDown();
    }
    FakeInputDevice device_{input::DeviceKind::Mouse};
    bool wasStarted_ = false;
    float savedSensitivity_ = 0.3f;
};

// A release after the window it was made on is gone (a focus loss after
// shutdown) touches nothing of that window.
TEST_F(MouseTest, AReleaseAfterItsWindowIsGoneLeavesTheWindowAlone) {
    // The offscreen driver lets a window be made without a display; the final 0 keeps any driver
    // already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window::CreateParams p;
    p.title = "mouse release";
    std::unique_ptr<window::Window> win = window::CreateWindow(p);
    ASSERT_NE(win, nullptr) << window::LastError();
    // The input object is created before Init and released only after the mouse has been released.
    CreateDirectInput();
    g_Mouse.Init(win.get());
    g_Mouse.Release();
    win.reset();
    g_Mouse.Release(); // the sanitizer reports a use of the window here
    EXPECT_FALSE(g_Mouse.m_bReady);
    ReleaseDirectInput();
    window::ClearMessageQueue();
}

// Reacquire returns the number of Acquire calls. It stops at Ok, stops at once on NotAcquired or
// OtherAppHasPrio, and retries only on InputLost; a device that stays lost is tried exactly
// MAX_ACQUIRE_TRIES times.
TEST_F(MouseDeviceTest, ReacquiringStopsAfterABoundedNumberOfTries) {
    using R = input::Result;
    struct Case {
        std::vector<R> answers;
        uint32_t calls;
    } cases[] = {
        {{R::Ok}, 1},
        {{R::NotAcquired}, 1},
        {{R::InputLost, R::InputLost, R::Ok}, 3},
        {{R::InputLost, R::OtherAppHasPrio}, 2},
        {{R::InputLost}, EMouse::MAX_ACQUIRE_TRIES}, // lost for good
    };
    for (const Case& c : cases) {
        // Each case loads its answers in order and zeroes the call count.
        device_.acquireAnswers.assign(c.answers.begin(), c.answers.end());
        device_.acquireCalls = 0;
        EXPECT_EQ(g_Mouse.Reacquire(), c.calls);
        EXPECT_EQ(device_.acquireCalls, int(c.calls));
    }
}

// For each failed read, the update drops the events it read, and because the fake answers
// InputLost, the reacquire runs to its full bound.
TEST_F(MouseDeviceTest, AFailedReadDropsTheEventsAndAcquiresAgain) {
    for (input::Result r :
         {input::Result::BufferOverflow, input::Result::InputLost, input::Result::NotAcquired}) {
        Reset();
        // weightedX is preset to 5 to show that Update clears this frame's values before it reads.
        g_Mouse.m_State.weightedX = 5;
        device_.acquireAnswers = {input::Result::InputLost};
        device_.acquireCalls = 0;
        device_.readAnswer = r;
        device_.events = {Ev(ofs::X, 10)};
        g_Mouse.Update();
        EXPECT_EQ(S().yaw, 0);
        EXPECT_EQ(S().weightedX, 0) << "this update's values are cleared first";
        EXPECT_EQ(device_.acquireCalls, int(EMouse::MAX_ACQUIRE_TRIES));
    }
}

// Until g_FocusMgr has started, Update does nothing: the sensitivity stays as it is and the event
// stays queued. Once it has started, Update raises a sensitivity below 0.01 to 0.01 and drains the
// device.
TEST_F(MouseDeviceTest, UpdateRaisesALowSensitivityAndWaitsForTheFocusManager) {
    MouseSensitivity = 0.001f;
    g_FocusMgr.m_bStarted = false;
    device_.events = {Ev(ofs::X, 10)};
    g_Mouse.Update();
    EXPECT_FLOAT_EQ(MouseSensitivity, 0.001f) << "nothing before the focus manager starts";
    EXPECT_EQ(device_.events.size(), 1u);

    g_FocusMgr.m_bStarted = true;
    g_Mouse.Update();
    EXPECT_FLOAT_EQ(MouseSensitivity, 0.01f);
    EXPECT_TRUE(device_.events.empty());
}

// The engine is released again without a new start (a device made and
// dropped, a test's teardown) after the window it started on is gone.
TEST_F(MouseTest, ASecondReleaseAfterTheWindowWentTouchesNoWindow) {
    window::CreateParams p;
    p.title = "mouse release test";
    std::unique_ptr<window::Window> win = window::CreateWindow(p);
    ASSERT_NE(win, nullptr) << window::LastError();
    // The window pointer is set directly, without Init, so only the release path is exercised.
    g_Mouse.m_pWindow = win.get(); // as a start on it leaves it
    g_Mouse.Release();
    win.reset();
    // The second release, after the window is gone, must leave the pointer null.
    g_Mouse.Release();
    EXPECT_EQ(g_Mouse.m_pWindow, nullptr);
}

} // namespace
