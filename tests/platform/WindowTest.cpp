/*
 * Tests the SDL-backed window layer: the keycode to virtual-key table, the message queue that
 * turns SDL events, posted messages, quit requests, timers and SIGTERM into window messages, the
 * unattended switch with its message-box fallback, and the exit-time and GL-driver loading
 * behaviour. The queue tests share one fixture that makes a window with a recording procedure
 * under the offscreen driver, then empties the queue and the global record, so each test sees only
 * its own messages. The exit and driver tests run in child processes through EXPECT_EXIT because
 * they end the process or leave a loaded library behind.
 */
#include <gtest/gtest.h>
#include <link.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/os/Os.h"
#include "platform/window/Window.h"
#include "platform/window/sdl/SdlWindow.h"

namespace {

// One row of the table; a vkey of 0 marks a keycode with no mapping.
struct KeyCase {
    SDL_Keycode key;
    uint32_t vkey;
};

class VirtualKeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKeyTable, MapsSdlKeycodeToVirtualKey) {
    EXPECT_EQ(window::sdl::VirtualKeyFromKeycode(GetParam().key), GetParam().vkey)
        << SDL_GetKeyName(GetParam().key);
}

// Letters and digits map to their ASCII capitals, F1 to F12 to 0x70 through 0x7B, both Enter keys
// to 0x0D, and left and right modifiers to one shared code; SDLK_UNKNOWN and F13 expect 0, and
// KeysWithoutVirtualKeyAreDropped shows F13 never reaches the queue.
INSTANTIATE_TEST_SUITE_P(
    Keys, VirtualKeyTable,
    ::testing::Values(KeyCase{SDLK_a, 'A'}, KeyCase{SDLK_z, 'Z'}, KeyCase{SDLK_0, '0'}, KeyCase{SDLK_9, '9'},
                      KeyCase{SDLK_F1, 0x70}, KeyCase{SDLK_F12, 0x7B}, KeyCase{SDLK_BACKQUOTE, 0xC0},
                      KeyCase{SDLK_RETURN, 0x0D}, KeyCase{SDLK_KP_ENTER, 0x0D}, KeyCase{SDLK_LSHIFT, 0x10},
                      KeyCase{SDLK_RSHIFT, 0x10}, KeyCase{SDLK_RCTRL, 0x11}, KeyCase{SDLK_LALT, 0x12},
                      KeyCase{SDLK_ESCAPE, 0x1B}, KeyCase{SDLK_KP_0, 0x60}, KeyCase{SDLK_KP_9, 0x69},
                      KeyCase{SDLK_KP_MINUS, 0x6D}, KeyCase{SDLK_UP, 0x26}, KeyCase{SDLK_DELETE, 0x2E},
                      KeyCase{SDLK_INSERT, 0x2D}, KeyCase{SDLK_LEFTBRACKET, 0xDB}, KeyCase{SDLK_QUOTE, 0xDE},
                      KeyCase{SDLK_MINUS, 0xBD}, KeyCase{SDLK_SLASH, 0xBF}, KeyCase{SDLK_BACKSPACE, 0x08},
                      KeyCase{SDLK_UNKNOWN, 0}, KeyCase{SDLK_F13, 0}));

// Records what reaches the window procedure.
std::vector<window::Message> g_seen;
// Records before passing on to the default procedure, so g_seen holds both the message sent and
// whatever the default handling sends in turn, such as Destroy after Close.
intptr_t RecordingProc(window::Window* w, uint32_t m, uintptr_t wp, intptr_t lp) {
    g_seen.push_back({w, m, wp, lp});
    return window::DefWindowProc(w, m, wp, lp);
}

class MessageQueueTest : public ::testing::Test {
  protected:
    // Overwrite flag 0 keeps a driver already chosen in the environment; this runs before any
    // SetUp, so every window in the suite is made under it.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }
    void SetUp() override {
        window::CreateParams p;
        p.title = "queue test";
        p.proc = &RecordingProc;
        win_ = window::CreateWindow(p);
        ASSERT_NE(win_, nullptr) << window::LastError();
        // Creation may queue or send messages of its own; draining and clearing g_seen afterwards
        // means a test's first PeekMessage returns the event that test pushed.
        Drain();
        g_seen.clear();
    }
    void TearDown() override {
        // The window goes first, then the queue is cleared, so nothing left by the test or by the
        // destruction reaches the next test.
        win_.reset();
        window::ClearMessageQueue();
    }
    void Drain() {
        window::Message m;
        while (window::PeekMessage(m)) {
        }
        window::ClearMessageQueue();
    }
    void PushKey(Uint32 type, SDL_Keycode key, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        // The id must be that of win_'s native window, or the event would not be matched to win_,
        // which each case checks through m.window.
        e.key.windowID = SDL_GetWindowID(window::sdl::NativeWindow(win_.get()));
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
    std::unique_ptr<window::Window> win_;
};

TEST_F(MessageQueueTest, KeyEventsBecomeKeyMessagesWithVirtualKeysAndTransitionBits) {
    struct Case {
        Uint32 type;
        SDL_Keycode key;
        bool repeat;
        uint32_t message;
        uint32_t vkey;
        // From the cases: a first press gives 0, a repeat sets bit 30, and a release sets bits 30
        // and 31 (3u << 30).
        uint32_t highBits; // bits 30 and 31 of lParam
    } cases[] = {
        {SDL_KEYDOWN, SDLK_BACKQUOTE, false, window::msg::KeyDown, 0xC0, 0},
        {SDL_KEYDOWN, SDLK_w, true, window::msg::KeyDown, 'W', 1u << 30},
        {SDL_KEYUP, SDLK_w, false, window::msg::KeyUp, 'W', 3u << 30},
        {SDL_KEYDOWN, SDLK_LALT, false, window::msg::SysKeyDown, 0x12, 0},
        {SDL_KEYUP, SDLK_F10, false, window::msg::SysKeyUp, 0x79, 3u << 30},
    };
    // Each event is peeked right after its push, so each case sees exactly its own message; the
    // low 16 bits, the repeat count, are 1 every time.
    for (const Case& c : cases) {
        PushKey(c.type, c.key, c.repeat);
        window::Message m;
        ASSERT_TRUE(window::PeekMessage(m)) << SDL_GetKeyName(c.key);
        EXPECT_EQ(m.message, c.message) << SDL_GetKeyName(c.key);
        EXPECT_EQ(m.wParam, c.vkey);
        EXPECT_EQ(uint32_t(m.lParam) & 0xC0000000u, c.highBits);
        EXPECT_EQ(uint32_t(m.lParam) & 0xFFFF, 1u);
        EXPECT_EQ(m.window, win_.get());
    }
}

TEST_F(MessageQueueTest, KeysWithoutVirtualKeyAreDropped) {
    PushKey(SDL_KEYDOWN, SDLK_F13);
    window::Message m;
    EXPECT_FALSE(window::PeekMessage(m));
}

// SDL_QUIT arrives as Close; dispatching it lets DefWindowProc destroy the window, which sends
// Destroy, giving two records.
TEST_F(MessageQueueTest, QuitRequestClosesTheWindowWhichSendsDestroyOnce) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    window::Message m;
    ASSERT_TRUE(window::PeekMessage(m));
    EXPECT_EQ(m.message, window::msg::Close);
    window::DispatchMessage(m);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, window::msg::Close);
    EXPECT_EQ(g_seen[1].message, window::msg::Destroy);
    EXPECT_TRUE(win_->IsDestroyed());
    window::SendMessage(win_.get(), window::msg::Close, 0, 0);
    EXPECT_EQ(g_seen.size(), 3u); // the second close reaches the procedure, but no second destroy
}

// Checks SDL's handler is in place first, since under the default action raising SIGTERM would
// kill the test process.
TEST_F(MessageQueueTest, TerminationSignalArrivesAsClose) {
    struct sigaction current {};
    sigaction(SIGTERM, nullptr, &current);
    ASSERT_NE(current.sa_handler, SIG_DFL) << "SDL did not install its quit handler";
    EXPECT_FALSE(window::TerminationRequested());
    // The flag is set without any PeekMessage, and reading it twice does not reset it.
    std::raise(SIGTERM);
    // Seen by a step of the start that does not pump, and still delivered.
    EXPECT_TRUE(window::TerminationRequested());
    EXPECT_TRUE(window::TerminationRequested());
    window::Message m;
    ASSERT_TRUE(window::PeekMessage(m));
    EXPECT_EQ(m.message, window::msg::Close);
    EXPECT_EQ(m.window, win_.get());
    // Delivered once, and still requested for the loops that follow.
    EXPECT_TRUE(window::TerminationRequested());
    while (window::PeekMessage(m))
        EXPECT_NE(m.message, window::msg::Close);
}

// Quit is posted first yet comes out after the ordinary message; its code rides in wParam and it
// has no window.
TEST_F(MessageQueueTest, PostedMessagesComeBeforeQuitAndQuitCarriesTheCode) {
    window::PostQuitMessage(7);
    window::PostMessage(win_.get(), 0x8001, 1, 2);
    window::Message m;
    ASSERT_TRUE(window::PeekMessage(m));
    EXPECT_EQ(m.message, 0x8001u);
    ASSERT_TRUE(window::PeekMessage(m));
    EXPECT_EQ(m.message, window::msg::Quit);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.window, nullptr);
    EXPECT_FALSE(window::PeekMessage(m));
}

// Timer id 0 with interval 2; the 5 ms sleep lets it fire before the post, yet the posted message
// still comes out first.
TEST_F(MessageQueueTest, TimerMessagesWaitForTheQueueAndStopWhenKilled) {
    win_->SetTimer(0, 2);
    os::SleepMs(5);
    window::PostMessage(win_.get(), 0x8001, 0, 0);
    window::Message m;
    ASSERT_TRUE(window::PeekMessage(m));
    EXPECT_EQ(m.message, 0x8001u);
    ASSERT_TRUE(window::PeekMessage(m));
    EXPECT_EQ(m.message, window::msg::Timer);
    EXPECT_EQ(m.wParam, 0u);

    // After KillTimer and another sleep the queue stays empty, so no further Timer message was
    // pending.
    win_->KillTimer(0);
    os::SleepMs(5);
    EXPECT_FALSE(window::PeekMessage(m));
}

// Empty and "0" count as off, any other set value such as "1" or "yes" as on.
TEST(Unattended, ReadsTheEnvironmentSwitch) {
    struct Case {
        const char* value; // null: unset
        bool expected;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    const char* saved = std::getenv("ZT_UNATTENDED");
    // Copied because setenv may reuse the storage getenv pointed to; the value is put back at the
    // end so other tests see the environment unchanged.
    std::string keep = saved ? saved : "";
    for (const Case& c : cases) {
        if (c.value) {
            setenv("ZT_UNATTENDED", c.value, 1);
        } else {
            unsetenv("ZT_UNATTENDED");
        }
        EXPECT_EQ(window::Unattended(), c.expected) << (c.value ? c.value : "(unset)");
    }
    if (saved) {
        setenv("ZT_UNATTENDED", keep.c_str(), 1);
    } else {
        unsetenv("ZT_UNATTENDED");
    }
}

TEST(MessageBox, GoesToStandardErrorWhenUnattended) {
    const char* saved = std::getenv("ZT_UNATTENDED");
    std::string keep = saved ? saved : "";
    setenv("ZT_UNATTENDED", "1", 1);
    ::testing::internal::CaptureStderr();
    window::MessageBox("DX9.0c or newer could not have been found!", "Zt message");
    std::string err = ::testing::internal::GetCapturedStderr();
    // The expected form is the caption, a colon and space, the text, and a newline.
    EXPECT_EQ(err, "Zt message: DX9.0c or newer could not have been found!\n");
    if (saved) {
        setenv("ZT_UNATTENDED", keep.c_str(), 1);
    } else {
        unsetenv("ZT_UNATTENDED");
    }
}

} // namespace

// Held by a static made before the message queue, so destroyed after it at exit.
static std::unique_ptr<window::Window> g_windowHeldAtExit;

// Exit code 0 comes only if the window was made and its destruction among the static destructors,
// after the message queue's, neither crashes nor changes the code; the threadsafe style re-runs
// the binary for the child.
TEST(WindowAtExit, AWindowHeldByAStaticIsDestroyedCleanlyByExit) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            window::CreateParams p;
            p.title = "held at exit";
            g_windowHeldAtExit = window::CreateWindow(p);
            std::exit(g_windowHeldAtExit ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// Whether Mesa's driver (its _dri.so, or libgallium in newer releases) is
// in the process.
bool GlDriverInProcess() {
    bool found = false;
    // The callback is run for each loaded object; returning 0 continues the walk, so every name is
    // checked and found only moves from false to true.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
                *static_cast<bool*>(out) = true;
            return 0;
        },
        &found);
    return found;
}

} // namespace

// Each in a process of its own: the driver, once loaded, stays.
TEST(GlDriverLoad, TheDriverIsInBeforeAnyWindowAndAGlWindowIsMadeAfter) {
    // Exit codes tell the failures apart: 2 means the driver was in before the load started, 3
    // that waiting did not bring it in, 4 that no GL context could be made on a window created
    // afterwards.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (GlDriverInProcess()) std::exit(2);
            window::StartGlDriverLoad();
            window::WaitForGlDriverLoad();
            if (!GlDriverInProcess()) std::exit(3);
            window::CreateParams p;
            p.title = "after the driver's load";
            std::unique_ptr<window::Window> w = window::CreateWindow(p);
            SDL_GLContext context =
                w ? window::sdl::CreateGlContext(window::sdl::NativeWindow(w.get())) : nullptr;
            if (!context) std::exit(4);
            SDL_GL_DeleteContext(context);
            w.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A start that ends at once (a second instance) waits for the loading and
// ends cleanly, with no window made.
TEST(GlDriverLoad, AProgramEndingBeforeAnyWindowEndsCleanly) {
    // Waiting before exit means the process ends with the load finished rather than cut off
    // mid-load; exit code 3 means the driver never arrived.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            window::StartGlDriverLoad();
            window::StartGlDriverLoad(); // a second call starts nothing more
            window::WaitForGlDriverLoad();
            std::exit(GlDriverInProcess() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}
