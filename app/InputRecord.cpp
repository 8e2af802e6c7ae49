/*
 * Writes an input script while the game is played. Each sink call becomes one "@frame" line in a
 * fixed buffer. The buffer goes to the file when it runs short of room for a line, when SetFrame
 * finds a second's worth of frames has passed, and on Close. Open fixes the flush interval and the
 * name each key code is written by, and SetFrame moves the frame the lines carry. Mouse motion is
 * only summed: key, button, wheel and console events, SetFrame and Close first write that sum, so
 * motion keeps its place before what followed it. A failed write closes the file, and later calls
 * do nothing.
 */
#include "app/InputRecord.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "app/Console.h"
#include "platform/os/Os.h"

namespace {

// A key's name is written only where the script's reader takes it back as
// that key: not a number (read as a code), no space at either end, and the
// first key of that name.
bool NameReadsBack(uint32_t code, const char* name) {
    const size_t n = std::strlen(name);
    if (n == 0 || name[0] == ' ' || name[n - 1] == ' ') return false;
    int32_t number = 0;
    // A name that parses whole as a number, such as "12", would read back as code 12, so that key
    // is written by its code instead.
    const auto [end, ec] = std::from_chars(name, name + n, number);
    if (ec == std::errc() && end == name + n) return false;
    for (const char* c = name; *c; ++c)
        if (*c == '\t' || *c == '\r' || *c == '\n') return false;
    // Where two codes share a name, only the one FindKeyCode returns for it is written by name.
    return g_CommandMgr.FindKeyCode(name) == code;
}

} // namespace

bool CInputRecorder::Open(const char* path, double frameSeconds, std::string* error) {
    Close();
    errno = 0;
    std::FILE* f = path && *path ? std::fopen(path, "wb") : nullptr;
    if (!f) {
        // A null or empty path opens nothing and is reported as ENOENT when errno says nothing.
        if (error) *error = std::string("cannot be written (") + std::strerror(errno ? errno : ENOENT) + ")";
        return false;
    }
    // The recorder's own buffer stands in for the stream's.
    std::setvbuf(f, nullptr, _IONBF, 0);
    m_pFile = f;
    m_Path = path;
    m_iFrame = m_iLastFlush = 0;
    m_iDx = m_iDy = 0;
    m_iUsed = 0;
    // One flush per second of frames, rounded, never fewer than one frame: 1/60 s gives 60, 0.5 s
    // gives 2 and 2 s gives 1. A frame time under 1 ms counts as 1 ms.
    m_iFlushFrames = std::max(1, int32_t(std::lround(1.0 / std::max(frameSeconds, 0.001))));
    for (uint32_t code = 0; code < 256; ++code) {
        const char* name = g_CommandMgr.GetKeyName(code);
        // Code 0 keeps no name, since Key never writes it.
        m_Names[code][0] = 0;
        if (code && NameReadsBack(code, name)) std::snprintf(m_Names[code], KEY_NAME_LEN, "%s", name);
    }
    Line("// ZT_INPUT_RECORD: main-loop frames of %g s (play it back with ZT_FRAME_TIME=%g)", frameSeconds,
         frameSeconds);
    Flush();
    // The header's flush may fail and close the file, so success is read back from IsOpen.
    return IsOpen();
}

void CInputRecorder::Close() {
    if (!m_pFile) return;
    WriteMotion();
    Flush();
    // Flush may already have closed the file after a failed write, so the file is checked again.
    if (m_pFile && std::fclose(m_pFile) != 0)
        g_Console.Printf("ZT_INPUT_RECORD %s: not closed", m_Path.c_str());
    m_pFile = nullptr;
}

void CInputRecorder::Fail(const char* what) {
    g_Console.Printf("ZT_INPUT_RECORD %s: %s (%s): the recording ends here", m_Path.c_str(), what,
                     std::strerror(errno));
    std::fclose(m_pFile);
    m_pFile = nullptr;
    m_iUsed = 0;
}

void CInputRecorder::Flush() {
    if (!m_pFile) return;
    // The flush time moves even when nothing is held, so SetFrame's once-a-second count starts
    // again.
    m_iLastFlush = m_iFrame;
    if (m_iUsed == 0) return;
    errno = 0;
    if (std::fwrite(m_Buffer, 1, m_iUsed, m_pFile) != m_iUsed) return Fail("not written");
    m_iUsed = 0;
}

void CInputRecorder::SetFrame(int32_t frame) {
    if (!m_pFile) return;
    WriteMotion();
    // The frame is capped at the reader's MAX_FRAME and never goes back, so the lines keep the
    // order the reader requires.
    m_iFrame = std::max(m_iFrame, std::min(frame, CInputScript::MAX_FRAME));
    // With 60 frames between flushes, a flush at frame 120 is followed by the next one when frame
    // 180 is set.
    if (m_iFrame - m_iLastFlush >= m_iFlushFrames) Flush();
}

void CInputRecorder::Line(const char* format, ...) {
    if (!m_pFile) return;
    // Room for the longest line the reader takes, and its end.
    if (BUFFER_BYTES - m_iUsed < CInputScript::MAX_LINE + 2) Flush();
    if (!m_pFile) return;
    va_list args;
    va_start(args, format);
    // vsnprintf writes at most MAX_LINE characters and its terminator. A longer line is cut there,
    // and the newline then takes the terminator's place.
    const int n = std::vsnprintf(m_Buffer + m_iUsed, CInputScript::MAX_LINE + 1, format, args);
    va_end(args);
    // An encoding error writes nothing.
    if (n < 0) return;
    m_iUsed += std::min(size_t(n), CInputScript::MAX_LINE);
    m_Buffer[m_iUsed++] = '\n';
}

void CInputRecorder::WriteMotion() {
    // A sum past what a line holds goes out in several lines.
    while (m_iDx || m_iDy) {
        const int64_t limit = CInputScript::MAX_MOTION;
        // Each line carries at most MAX_MOTION per axis: with L for MAX_MOTION, a dx of 2L+5 goes
        // out as L, L and 5.
        const int32_t dx = int32_t(std::clamp(m_iDx, -limit, limit));
        const int32_t dy = int32_t(std::clamp(m_iDy, -limit, limit));
        Line("@%d mouse %d %d", int(m_iFrame), int(dx), int(dy));
        m_iDx -= dx;
        m_iDy -= dy;
        // Once a failed write has closed the file, the rest of the sum is dropped.
        if (!m_pFile) m_iDx = m_iDy = 0;
    }
}

void CInputRecorder::Key(uint32_t code, bool down) {
    // Codes outside 1..255 have no entry in m_Names and are not recorded.
    if (!m_pFile || code == 0 || code > 255) return;
    WriteMotion();
    const char* state = down ? "down" : "up";
    if (m_Names[code][0])
        Line("@%d key %s %s", int(m_iFrame), m_Names[code], state);
    else
        Line("@%d key %u %s", int(m_iFrame), code, state);
}

void CInputRecorder::Mouse(int32_t dx, int32_t dy) {
    // Summed in 64 bits even while no file is open; only WriteMotion writes it out and clears it.
    m_iDx += dx;
    m_iDy += dy;
}

void CInputRecorder::Button(int32_t button, bool down) {
    // Only buttons 0..4 are written, the range the reader accepts.
    if (!m_pFile || button < 0 || button > 4) return;
    WriteMotion();
    Line("@%d button %d %s", int(m_iFrame), int(button), down ? "down" : "up");
}

void CInputRecorder::Wheel(int32_t steps) {
    if (!m_pFile || steps == 0) return;
    WriteMotion();
    const int32_t limit = CInputScript::MAX_WHEEL_STEPS;
    // Wheel steps beyond MAX_WHEEL_STEPS are split over several lines, as motion is.
    while (steps) {
        const int32_t part = std::clamp(steps, -limit, limit);
        Line("@%d wheel %d", int(m_iFrame), int(part));
        steps -= part;
    }
}

void CInputRecorder::Console(const char* line) {
    if (!m_pFile || !line) return;
    // One line of the file: line ends become spaces, and a line of spaces
    // alone would be no console line at all.
    char text[CInputScript::MAX_LINE + 1];
    size_t n = 0;
    // At most MAX_LINE - 31 characters are kept, which leaves room in the line for the "@frame
    // console " prefix.
    for (const char* c = line; *c && n < sizeof text - 32; ++c)
        text[n++] = (*c == '\r' || *c == '\n') ? ' ' : *c;
    while (n && (text[n - 1] == ' ' || text[n - 1] == '\t'))
        --n;
    text[n] = 0;
    size_t first = 0;
    while (text[first] == ' ' || text[first] == '\t')
        ++first;
    // A line that is blank after trimming writes nothing, not even the held motion.
    if (!text[first]) return;
    WriteMotion();
    Line("@%d console %s", int(m_iFrame), text + first);
}
