// The input recorder (ZT_INPUT_RECORD, app/ScriptedPlay.h): a play's input
// written as an input script (app/InputScript.h) of main-loop frames ("@"
// lines), so that a person's play under a window becomes a test's script,
// replayed at the same fixed frame time.
//
// What is written, one event a line, on the main-loop frame before which the
// message pump took it (the frame ScriptedPlay hands it back on):
//   - keys down and up by the name the command manager gives them, or by
//     their code where the name would not read back as the same key; a
//     held key's repeats are further "down" lines (the console types from
//     key messages, so the keys typed into it are enough to type its line
//     again);
//   - relative mouse motion, summed until another event or the frame's end;
//   - buttons and wheel steps;
//   - the console lines a script enters without keys.
// The first line is a comment naming the frame time.
//
// Writes go through a buffer of its own, to the file when it fills, once a
// second of game time, and on Close, so a crash loses at most about a second
// of input; a frame allocates nothing. A file that cannot be opened or
// written is said in the log and the game goes on unrecorded. Main thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/CommandMgr.h"
#include "app/InputScript.h"

class CInputRecorder final : public InputScriptSink {
  public:
    static constexpr size_t BUFFER_BYTES = 16384;

    ~CInputRecorder() override { Close(); }

    // Starts a new file at `path` for frames of `frameSeconds`, the key names
    // taken from the command manager as they stand. False with the reason
    // in `error` when it cannot be opened; nothing is recorded then.
    bool Open(const char* path, double frameSeconds, std::string* error);
    // Writes what is held and closes the file.
    void Close();
    bool IsOpen() const { return m_pFile != nullptr; }

    // The events from now on belong to main-loop frame `frame` (never less
    // than the last one): the motion held for the frame before is written,
    // and the file is brought up to date once a second.
    void SetFrame(int32_t frame);
    // Writes what is held to the file.
    void Flush();

    void Key(uint32_t code, bool down) override;
    void Mouse(int32_t dx, int32_t dy) override;
    void Button(int32_t button, bool down) override;
    void Wheel(int32_t steps) override;
    void Console(const char* line) override;
    // The cursor's walk reaches the window as motion, recorded as such.
    bool Cursor(int32_t, int32_t) override { return true; }

  private:
    void WriteMotion();
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Fail(const char* what);

    std::FILE* m_pFile = nullptr;
    std::string m_Path;
    int32_t m_iFrame = 0;
    int32_t m_iFlushFrames = 1; // frames between flushes: a second's worth
    int32_t m_iLastFlush = 0;
    int64_t m_iDx = 0, m_iDy = 0; // motion not yet written
    size_t m_iUsed = 0;
    char m_Buffer[BUFFER_BYTES];
    // The name each key code is written by, empty for its number.
    char m_Names[256][KEY_NAME_LEN] = {};
};
