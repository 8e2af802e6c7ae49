#include "app/ScriptedPlay.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/InputRecord.h"
#include "app/InputScript.h"
#include "app/Options.h"
#include "app/Timer.h"
#include "platform/audio/Capture.h"
#include "platform/input/Input.h"
#include "platform/os/Os.h"

namespace scriptedplay {
namespace {

constexpr double kMinFrameTime = 0.001, kMaxFrameTime = 1.0;
// A fast frame still lasts longer than the window's 2 ms input timer, so
// that the script's events of one frame are polled before the next.
constexpr double kFastFrameMicroseconds = 3000;

// The fixed clock: microseconds, stepped once a frame.
uint64_t g_Microseconds = 0;
uint64_t g_FrameMicroseconds = 0;
uint64_t g_FrameStart = 0; // the wall clock's ticks at the frame's start
bool g_FastFrames = false;
bool g_SameSeeds = false;
// The fixed clock's time at the program's start.
constexpr uint64_t kClockStart = 1000000;
uint32_t g_ScreenWidth = 0, g_ScreenHeight = 0; // 0: the launcher's size stands

uint64_t Counter() {
    return g_Microseconds;
}
uint64_t Frequency() {
    return 1000000;
}
uint32_t Milliseconds() {
    return uint32_t(g_Microseconds / 1000);
}

bool g_Script = false;
// Main-loop frames since the start: the count "@" lines go by.
int32_t g_MainFrame = 0;

// ZT_INPUT_RECORD: the recorder, and what hands it the window's input.
CInputRecorder g_Recorder;
class RecorderFeed final : public input::Observer {
  public:
    void Key(uint8_t code, bool down) override { g_Recorder.Key(code, down); }
    void Motion(int32_t dx, int32_t dy) override { g_Recorder.Mouse(dx, dy); }
    void Button(int button, bool down) override { g_Recorder.Button(button, down); }
    void Wheel(int32_t steps) override { g_Recorder.Wheel(steps); }
};
RecorderFeed g_RecorderFeed;
window::Window* g_RecordedWindow = nullptr;

// The sound capture's clock starts with the fixed clock; the log's size
// last marked in it.
uint64_t g_CaptureStart = 0;
uint64_t g_MarkedLogBytes = UINT64_MAX;

// A failed push (a key code without a key on this system) is said once a
// line; the play goes on.
class WindowSink final : public InputScriptSink {
  public:
    window::Window* w = nullptr;
    void Key(uint32_t code, bool down) override {
        if (!input::PushKey(w, uint8_t(code), down)) g_Console.Printf("Input script: key %u not sent", code);
    }
    void Mouse(int32_t dx, int32_t dy) override {
        if (!input::PushMouseMotion(w, dx, dy)) g_Console.Print("Input script: mouse motion not sent");
    }
    void Button(int32_t button, bool down) override {
        if (!input::PushMouseButton(w, button, down))
            g_Console.Printf("Input script: button %d not sent", int(button));
    }
    void Wheel(int32_t steps) override {
        if (!input::PushMouseWheel(w, steps)) g_Console.Print("Input script: wheel not sent");
    }
    void Console(const char* line) override {
        // Typed keys are recorded as keys; a line the script enters is not.
        g_Recorder.Console(line);
        g_Console.EnterLine(line);
    }
    bool Cursor(int32_t x, int32_t y) override {
        int32_t dx = 0, dy = 0;
        const bool done = m_Steer.Follow(x, y, &dx, &dy);
        if ((dx || dy) && !input::PushMouseMotion(w, dx, dy))
            g_Console.Print("Input script: mouse motion not sent");
        return done;
    }

  private:
    CursorSteer m_Steer;
};

void Refuse(const std::string& what) {
    g_Console.Print(what.c_str());
    std::fprintf(stderr, "%s\n", what.c_str());
}

bool StartFrameTime(const char* value) {
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(value, &end);
    if (end == value || *end || errno || !std::isfinite(seconds) || seconds < kMinFrameTime ||
        seconds > kMaxFrameTime) {
        Refuse(std::string("ZT_FRAME_TIME ") + value + ": not a frame time in seconds (0.001..1)");
        return false;
    }
    g_FrameMicroseconds = uint64_t(std::llround(seconds * 1e6));
    g_Microseconds = kClockStart;
    const TimerClock clock = {Counter, Frequency, Milliseconds};
    DXUtilTimerSetClock(&clock);
    return true;
}

// A switch of "0" or "1" that works on the fixed clock alone: `why` says
// what it takes of the clock.
bool StartClockFlag(const char* name, const char* value, const char* why, bool* flag) {
    if (!std::strcmp(value, "0")) return true;
    if (std::strcmp(value, "1") != 0) {
        Refuse(std::string(name) + " " + value + ": not 0 or 1");
        return false;
    }
    if (!g_FrameMicroseconds) {
        Refuse(std::string(name) + " 1: needs ZT_FRAME_TIME, " + why);
        return false;
    }
    *flag = true;
    return true;
}

bool StartScreenSize(const char* value) {
    unsigned width = 0, height = 0;
    char end = 0;
    if (std::sscanf(value, "%ux%u%c", &width, &height, &end) != 2 || width < 64 || height < 48 ||
        width > 4096 || height > 3072) {
        Refuse(std::string("ZT_SCREEN ") + value + ": not a size from 64x48 to 4096x3072");
        return false;
    }
    g_ScreenWidth = width;
    g_ScreenHeight = height;
    return true;
}

// An unwritable capture costs the test its sound, not the run.
bool StartSoundCapture(const char* path) {
    if (!g_FrameMicroseconds) {
        Refuse("ZT_SOUND_CAPTURE: needs ZT_FRAME_TIME, the time a frame advances the clock");
        return false;
    }
    std::string error;
    if (!audio::StartCapture(path, &error)) {
        Refuse("ZT_SOUND_CAPTURE " + error + ": the game runs without a sound capture");
        return true;
    }
    g_CaptureStart = g_Microseconds;
    g_MarkedLogBytes = UINT64_MAX;
    g_Console.Printf("Sound capture %s: mixed on the game's clock", path);
    return true;
}

// Before the frame's mix: what the log holds so far stands where the
// capture ends now; then the capture is mixed up to the frame's time.
void CaptureFrame() {
    if (const uint64_t logged = g_Console.LogBytes(); logged != g_MarkedLogBytes) {
        audio::MarkCapture(logged);
        g_MarkedLogBytes = logged;
    }
    const uint64_t frames = (g_Microseconds - g_CaptureStart) * audio::kCaptureRate / 1000000;
    if (std::string error; !audio::CaptureUntil(frames, &error))
        Refuse("ZT_SOUND_CAPTURE " + error + ": the capture ends here");
}

// A recording that cannot be written costs the run its record, not the run.
bool StartRecord(const char* path) {
    if (!g_FrameMicroseconds) {
        Refuse("ZT_INPUT_RECORD: needs ZT_FRAME_TIME, the time a frame advances the clock");
        return false;
    }
    // The names the keys are written by, ahead of the game's own start.
    g_CommandMgr.SetKeyNames();
    std::string error;
    if (!g_Recorder.Open(path, double(g_FrameMicroseconds) / 1e6, &error)) {
        Refuse(std::string("ZT_INPUT_RECORD ") + path + ": " + error + ": the game runs without recording");
        return true;
    }
    g_Recorder.SetFrame(g_MainFrame + 1);
    g_Console.Printf("Input record %s: the window's input from the first frame on", path);
    return true;
}

// The recorder follows the game's window once there is one.
void FeedRecorder(window::Window* w) {
    if (w == g_RecordedWindow) return;
    g_RecordedWindow = input::ObserveInput(w, &g_RecorderFeed) ? w : nullptr;
}

bool StartScript(const char* path) {
    // The names the script's keys go by, ahead of the game's own start.
    g_CommandMgr.SetKeyNames();
    std::string error;
    if (!g_InputScript.Load(path, &error)) {
        Refuse(std::string("ZT_INPUT_SCRIPT ") + path + ": " + error);
        return false;
    }
    g_Script = true;
    g_Console.Printf("Input script %s: %u events", path, unsigned(g_InputScript.Events().size()));
    return true;
}

} // namespace

bool Start() {
    const char* frameTime = std::getenv("ZT_FRAME_TIME");
    if (frameTime && *frameTime && !StartFrameTime(frameTime)) return false;
    const char* fastFrames = std::getenv("ZT_FAST_FRAMES");
    if (fastFrames && *fastFrames &&
        !StartClockFlag("ZT_FAST_FRAMES", fastFrames, "the time a frame advances the clock", &g_FastFrames))
        return false;
    const char* sameSeeds = std::getenv("ZT_SAME_SEEDS");
    if (sameSeeds && *sameSeeds &&
        !StartClockFlag("ZT_SAME_SEEDS", sameSeeds, "the clock whose time seeds a world", &g_SameSeeds))
        return false;
    const char* screen = std::getenv("ZT_SCREEN");
    if (screen && *screen && !StartScreenSize(screen)) return false;
    const char* capture = std::getenv("ZT_SOUND_CAPTURE");
    if (capture && *capture && !StartSoundCapture(capture)) return false;
    const char* record = std::getenv("ZT_INPUT_RECORD");
    if (record && *record && !StartRecord(record)) return false;
    const char* script = std::getenv("ZT_INPUT_SCRIPT");
    return !script || !*script || StartScript(script);
}

void ApplyScreenSize() {
    if (!g_ScreenWidth) return;
    // Through the console, as the launcher set its size: the console's rows
    // are applied again at each world's start.
    char line[32];
    std::snprintf(line, sizeof line, "ScreenWidth %u", g_ScreenWidth);
    g_Console.ExecLine(line);
    std::snprintf(line, sizeof line, "ScreenHeight %u", g_ScreenHeight);
    g_Console.ExecLine(line);
    g_f2DScaleX = float(screenwidth) / 1024.0f;
    g_f2DScaleY = float(screenheight) / 768.0f;
    g_Console.Printf("Screen %ux%u (ZT_SCREEN)", screenwidth, screenheight);
}

bool ScriptActive() {
    return g_Script;
}

bool FixedFrameTime() {
    return g_FrameMicroseconds != 0;
}

bool SameWorldSeed(uint32_t* seed) {
    if (!g_SameSeeds) return false;
    // The clock's seconds in hundredths, as the first frame reads them.
    *seed = uint32_t(int64_t(double(kClockStart + g_FrameMicroseconds) / 1e6 * 100.0));
    return true;
}

void BeginFrame() {
    if (!g_FrameMicroseconds) return;
    g_FrameStart = os::PerformanceCounter();
    g_Microseconds += g_FrameMicroseconds;
    if (audio::Capturing()) CaptureFrame();
}

void EndFrame(window::Window* w, const char* world, int32_t levelFrame) {
    ++g_MainFrame;
    if (g_Recorder.IsOpen()) {
        // What the pump takes from here on comes before the next frame, as
        // the script's events of that frame do.
        FeedRecorder(w);
        g_Recorder.SetFrame(g_MainFrame + 1);
    }
    if (g_Script) {
        // The events of the next frame: the pump before it hands them to the
        // devices and the key messages, and the poll to the key table.
        static WindowSink sink;
        sink.w = w;
        g_InputScript.Play(world, levelFrame + 1, sink, g_MainFrame + 1);
    }
    if (!g_FrameMicroseconds) return;
    const double frequency = double(os::PerformanceFrequency());
    const double spent =
        double(os::PerformanceCounter() - g_FrameStart) * 1e6 / (frequency > 0 ? frequency : 1);
    const double left = (g_FastFrames ? kFastFrameMicroseconds : double(g_FrameMicroseconds)) - spent;
    if (left > 0) os::SleepMs(uint32_t(std::ceil(left / 1000.0)));
}

void Finish() {
    input::ObserveInput(nullptr, nullptr);
    g_RecordedWindow = nullptr;
    g_Recorder.Close();
}

void Stop() {
    Finish();
    g_MainFrame = 0;
    audio::StopCapture();
    if (g_FrameMicroseconds) DXUtilTimerSetClock(nullptr);
    g_FrameMicroseconds = 0;
    g_FastFrames = false;
    g_SameSeeds = false;
    g_ScreenWidth = g_ScreenHeight = 0;
    g_Script = false;
    g_InputScript.Clear();
}

} // namespace scriptedplay
