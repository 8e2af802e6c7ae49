// The test switches that let the real program play headless, read from the
// environment at start-up:
//
//   ZT_INPUT_SCRIPT=<file>   keys, mouse, buttons, wheel and console lines
//                            from a script (app/InputScript.h), each given to
//                            the game window as SDL events on its level frame,
//                            so they reach the keyboard table, the mouse
//                            buffer and the key messages as a person's do.
//   ZT_FRAME_TIME=<seconds>  the timer's clock advances exactly that much per
//                            frame (as the in-process tests' stepped clock),
//                            and a frame lasts at least that in wall time, so
//                            that sound and wave captures keep game time and
//                            the 2 ms input poll comes between frames.
//   ZT_FAST_FRAMES=1         with ZT_FRAME_TIME: the clock still advances that
//                            much per frame, but a frame waits only for the
//                            input poll, so a run costs what its frames cost to
//                            draw, not the game time it plays (for runs that
//                            do not listen to the sound against the clock).
//   ZT_SOUND_CAPTURE=<file>  with ZT_FRAME_TIME: the sound is mixed on the
//                            fixed clock instead of played (OpenAL Soft's
//                            loopback device), each frame's time of it at
//                            the frame's start, into a wave file; beside it
//                            "<file>.marks" pairs the log's size with the
//                            frames captured when the log had grown to it,
//                            so a test knows where each log line stands in
//                            the sound, with fast frames or without.
//   ZT_INPUT_RECORD=<file>   with ZT_FRAME_TIME: the game window's keys, mouse
//                            motion, buttons and wheel, and the console lines
//                            a script enters, written to an input script of
//                            main-loop frames ("@" lines, app/InputRecord.h),
//                            which ZT_INPUT_SCRIPT plays back at the same
//                            frame time.
//   ZT_SAME_SEEDS=1          with ZT_FRAME_TIME: every world's start seeds the
//                            game's random numbers as a world started on the
//                            program's first frame does (the clock's time at
//                            a world's start seeds them), so that a level
//                            plays the same after the levels before it as
//                            from its own start.
//
// Failure policy: a bad switch (a script line, an unreadable file, a frame
// time that is not a number of seconds in 0.001..1, fast frames, same
// seeds, a sound capture or an input record without a frame time, a screen size out of
// its range) is logged, naming the line, and stops the start. A capture or
// record file that cannot be written is logged and the game runs on without
// it. Main thread only; a frame allocates nothing.
#pragma once

#include <cstdint>

namespace window {
class Window;
}

namespace scriptedplay {

// Reads the switches (after the log and the text table, before the
// window). False when one is bad: the start ends.
bool Start();
// After the startup dialogs: the screen size ZT_SCREEN asks for, if any.
void ApplyScreenSize();
// Whether a script or a fixed frame time is in force.
bool ScriptActive();
bool FixedFrameTime();
// Before a frame's timing: the fixed clock steps one frame.
void BeginFrame();
// After the frame, with the running world's file (null while none runs)
// and its level frame: the script's events of the next frame go to the
// window, and the frame is held to its wall time.
void EndFrame(window::Window* w, const char* world, int32_t levelFrame);
// The seed of a world's start under ZT_SAME_SEEDS into `seed`; false, and
// `seed` left as it is, without the switch.
bool SameWorldSeed(uint32_t* seed);
// At the program's end: the input record written out and closed.
void Finish();
// Every switch off (tests).
void Stop();

} // namespace scriptedplay
