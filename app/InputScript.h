// Scripted input: a text file of the keys, mouse motion, buttons, wheel
// steps and console lines a person would give, each on the level frame it
// names, so that the real program plays headless (ZT_INPUT_SCRIPT, app/
// ScriptedPlay.h). One event a line:
//
//   <level frame> key <name> down|up      a key by its name (GetKeyName's),
//                                          or by its DirectInput code
//   <level frame> mouse <dx> <dy>          relative motion
//   <level frame> button <n> down|up       DirectInput's button number 0..4
//   <level frame> wheel <steps>
//   <level frame> console <text>           a console line
//   <level frame> world <file>             the lines after it wait until
//                                          that world runs (at that frame)
//   <level frame> cursor <x> <y>           the menu's cursor moved onto a
//                                          point of the 1024 x 768 screen;
//                                          the lines after it wait until it
//                                          stands there
//
// In place of a level frame, "@<n>" names the main loop's frame n, counted
// from the program's start: the level frame stands still while the menu is
// open or the end sequence fades, and goes back on a load. "+<n>" counts
// the main loop's frames from the world line before it, from the frame on
// which that world let the script go on: a wait of the main loop's (a
// loading screen heard out) in a world whose start comes at no frame known
// in advance, as in a script that plays one level after another.
//
// Blank lines and lines starting with "//" are skipped. Frames count from
// the opening of the current world and never go back within one world's
// lines; nor do "@" frames in the whole script, nor "+" frames within one
// world's lines. The reader refuses the whole script at its first bad line, naming
// the line's number; nothing is kept of a refused script.
//
// Playing allocates nothing: the events are read once, and each frame hands
// the due ones to a sink in the order of the file. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where the events of a frame go (the window system in the program, a
// recorder in tests).
class InputScriptSink {
  public:
    virtual ~InputScriptSink() = default;
    // DirectInput key code 1..255 (mouse buttons come as Button).
    virtual void Key(uint32_t code, bool down) = 0;
    virtual void Mouse(int32_t dx, int32_t dy) = 0;
    virtual void Button(int32_t button, bool down) = 0;
    virtual void Wheel(int32_t steps) = 0;
    virtual void Console(const char* line) = 0;
    // Moves the menu's cursor towards a point of the virtual screen; true
    // once it stands there (or the sink gives up), false to be asked again
    // on the next frame.
    virtual bool Cursor(int32_t x, int32_t y) = 0;
};

class CInputScript {
  public:
    // Limits of a line's values: more would only overflow the mouse's sums.
    static constexpr int32_t MAX_FRAME = 100000000;
    static constexpr int32_t MAX_MOTION = 100000;
    static constexpr int32_t MAX_WHEEL_STEPS = 1000;
    static constexpr int32_t VIRTUAL_WIDTH = 1024, VIRTUAL_HEIGHT = 768;
    static constexpr size_t MAX_LINE = 1023;
    static constexpr size_t MAX_WORLD_NAME = 127;
    static constexpr size_t MAX_BYTES = 16u << 20;

    enum class Kind : uint8_t { Key, Mouse, Button, Wheel, Console, World, Cursor };
    struct Event {
        int32_t frame = 0;
        Kind kind = Kind::Key;
        bool down = false;
        int32_t a = 0, b = 0;    // key code or button number; motion dx, dy; wheel steps; point
        std::string text;        // console line, world file
        int32_t line = 0;        // its line in the file, from 1
        bool mainLoop = false;   // the frame is the main loop's ("@<n>", "+<n>")
        bool sinceWorld = false; // "+<n>": counted from the world line's frame
    };

    // Reads a script from its text, key names as the command manager has
    // them. False at the first bad line: `error` says "line N: what" and the
    // script is left empty.
    bool Parse(std::string_view text, std::string* error);
    // Parse of a file's text; "cannot be read" errors name no line.
    bool Load(const char* path, std::string* error);
    void Clear();

    // Hands the sink, in order, every event not yet played whose frame is at
    // most `levelFrame`, stopping at a world line until `world` (the running
    // world's file, null while none runs) is that world and its level frame
    // has come; an "@" line waits for the main loop's frame `mainFrame`, a
    // "+" line for its count after the frame its world line was passed on.
    void Play(const char* world, int32_t levelFrame, InputScriptSink& sink, int32_t mainFrame = 0);

    bool Empty() const { return m_Events.empty(); }
    bool Finished() const { return m_iNext >= m_Events.size(); }
    const std::vector<Event>& Events() const { return m_Events; }

  private:
    std::vector<Event> m_Events;
    size_t m_iNext = 0;
    int32_t m_iWorldMainFrame = 0; // the main loop's frame the last world line was passed on
};

// A "cursor" line's walk: each frame, from where the cursor stands (virtual
// units), the relative motion that brings it nearer the point. The motion a
// count gives is learnt from the last frame's answer, so neither the mouse's
// sensitivity nor the screen's size need be known.
class CursorSteer {
  public:
    static constexpr int32_t MAX_FRAMES = 60;
    // Frames waited for a cursor to steer (the menu opening, its decoration
    // settling, about two seconds) count apart: enough for that wait at the
    // shortest fixed frame time, 0.001 s.
    static constexpr int32_t MAX_APPEAR_FRAMES = 2100;
    static constexpr float NEAR_ENOUGH = 0.5f;
    enum class Step { Move, Reached, GaveUp };

    // A sink's step of a "cursor" line: a new point restarts the walk; the
    // cursor is read from the open menu; giving up is a console line. True
    // once the line is done; `dx`, `dy` get the motion to push.
    bool Follow(int32_t targetX, int32_t targetY, int32_t* dx, int32_t* dy);
    // A new point to reach.
    void Start();
    // With `standing` false (no cursor to read) the point is only waited
    // for; `dx`, `dy` get the motion to push on Move.
    Step Next(bool standing, float x, float y, int32_t targetX, int32_t targetY, int32_t* dx, int32_t* dy);

  private:
    // One axis: the motion for the error, the gain learnt from the last push.
    static constexpr int32_t MAX_WAIT = 3; // frames a push may take to show
    static int32_t Axis(float error, float gain);
    static void Learn(float moved, int32_t push, float* gain);
    static bool Near(float error, float gain);
    int32_t m_iFrames = 0;
    int32_t m_iAppearFrames = 0;
    bool m_bFollowing = false;
    int32_t m_iTargetX = -1, m_iTargetY = -1;
    int32_t m_iWaiting = 0; // frames since the last push, 0 for none outstanding
    float m_fLastX = 0, m_fLastY = 0;
    int32_t m_iLastDx = 0, m_iLastDy = 0;
    float m_fGainX = 1.0f, m_fGainY = 1.0f; // virtual units per count
};

extern CInputScript g_InputScript;
