/*
 * Reads an input script into a list of events and hands them to a sink as their frames come due.
 * Parse checks each line with ParseLine and keeps the frame order within each count: level frames,
 * "@" main-loop frames, and "+" frames counted from the last world line. A single bad line rejects
 * the whole text. Play keeps one index into the list, so events go out in file order, and a world
 * line holds back everything after it until that world is running. CursorSteer steers the menu
 * cursor to a point by relative pushes, watching where it stands each frame and learning how far
 * one count moves it.
 */
#include "app/InputScript.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/GameFrame.h"
#include "platform/os/Os.h"

CInputScript g_InputScript;

namespace {

constexpr std::string_view kSpace = " \t";

std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    // find_last_not_of cannot fail here, since a non-space character exists at first.
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// The next word of `s` (taken off it).
std::string_view Word(std::string_view* s) {
    *s = Trim(*s);
    // Without a space, the whole rest is the word and nothing is left.
    const size_t end = s->find_first_of(kSpace);
    const std::string_view word = s->substr(0, end);
    *s = end == std::string_view::npos ? std::string_view() : s->substr(end);
    return word;
}

// A whole word as a decimal integer within -limit..limit (0..limit unless
// negative values are allowed).
bool Integer(std::string_view word, int32_t limit, bool negative, int32_t* out) {
    // Twelve characters parse into int64 without overflow, so the range check sees the true value.
    // from_chars takes no '+' sign and no leading space.
    if (word.empty() || word.size() > 12) return false;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size()) return false;
    // Negative numbers pass only when negative is set: "-3" passes for a wheel but fails for a
    // button.
    if (v > limit || v < (negative ? -int64_t(limit) : 0)) return false;
    *out = int32_t(v);
    return true;
}

// "down" or "up" as the last word of `s`, taken off it.
bool State(std::string_view* s, bool* down) {
    *s = Trim(*s);
    // The state is the last word, so a name with spaces stays whole: "a b down" leaves "a b".
    const size_t space = s->find_last_of(kSpace);
    const std::string_view last = space == std::string_view::npos ? *s : s->substr(space + 1);
    if (last != "down" && last != "up") return false;
    *down = last == "down";
    *s = space == std::string_view::npos ? std::string_view() : Trim(s->substr(0, space));
    return true;
}

// A key by its name, or by its code in decimal (keys without a name).
uint32_t KeyCode(std::string_view name) {
    int32_t code = 0;
    // A decimal number up to KEY_MOUSE_BUTTON0 + 2 is taken as a code, so numbered keys and the
    // first three mouse-button codes read back. A result of 0 means no key, so "0" finds none.
    if (Integer(name, int32_t(KEY_MOUSE_BUTTON0 + 2), false, &code)) return uint32_t(code);
    char buffer[KEY_NAME_LEN];
    // A name too long for the buffer finds nothing.
    if (name.empty() || name.size() >= sizeof buffer) return 0;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = 0;
    return g_CommandMgr.FindKeyCode(buffer);
}

// Letter case and the kind of slash aside, as the file resolver takes names.
bool SameWorld(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Both kinds of slash compare as a backslash and only ASCII capitals are folded:
        // "Maps/A.wld" matches "maps\a.wld".
        char x = a[i] == '/' ? '\\' : a[i], y = b[i] == '/' ? '\\' : b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// One line into `e`; false with the reason.
bool ParseLine(std::string_view s, CInputScript::Event* e, std::string* why) {
    std::string_view frameWord = Word(&s);
    // A '+' counts main-loop frames from the last world line, an '@' counts main-loop frames from
    // the start, and a bare number counts level frames.
    e->sinceWorld = frameWord.starts_with('+');
    e->mainLoop = e->sinceWorld || frameWord.starts_with('@');
    if (e->mainLoop) frameWord.remove_prefix(1);
    if (!Integer(frameWord, CInputScript::MAX_FRAME, false, &e->frame)) {
        *why = "no level frame (0.." + std::to_string(CInputScript::MAX_FRAME) +
               ", or @ or + and a main-loop frame) at its start";
        return false;
    }
    const std::string_view kind = Word(&s);
    s = Trim(s);
    if (kind == "key") {
        e->kind = CInputScript::Kind::Key;
        if (!State(&s, &e->down)) {
            *why = "a key needs \"down\" or \"up\" after its name";
            return false;
        }
        // What remains after the state is the key's name or its code.
        const uint32_t code = KeyCode(s);
        if (code == 0) {
            *why = "no key is named \"" + std::string(s) + "\"";
            return false;
        }
        // Codes from KEY_MOUSE_BUTTON0 on are mouse buttons written as keys, and they become
        // Button events numbered from 0.
        if (code >= KEY_MOUSE_BUTTON0) {
            e->kind = CInputScript::Kind::Button;
            e->a = int32_t(code - KEY_MOUSE_BUTTON0);
        } else {
            e->a = int32_t(code);
        }
        return true;
    }
    if (kind == "button") {
        e->kind = CInputScript::Kind::Button;
        if (!State(&s, &e->down) || !Integer(s, 4, false, &e->a)) {
            *why = "a button is its number 0..4 and \"down\" or \"up\"";
            return false;
        }
        return true;
    }
    if (kind == "mouse") {
        e->kind = CInputScript::Kind::Mouse;
        const std::string_view x = Word(&s), y = Word(&s);
        // Both numbers must be there, and nothing may follow them.
        if (!Integer(x, CInputScript::MAX_MOTION, true, &e->a) ||
            !Integer(y, CInputScript::MAX_MOTION, true, &e->b) || !Trim(s).empty()) {
            *why = "mouse motion is two whole numbers within +-" + std::to_string(CInputScript::MAX_MOTION);
            return false;
        }
        return true;
    }
    if (kind == "cursor") {
        e->kind = CInputScript::Kind::Cursor;
        const std::string_view x = Word(&s), y = Word(&s);
        if (!Integer(x, CInputScript::VIRTUAL_WIDTH, false, &e->a) ||
            !Integer(y, CInputScript::VIRTUAL_HEIGHT, false, &e->b) || !Trim(s).empty()) {
            *why = "a cursor point is x 0.." + std::to_string(CInputScript::VIRTUAL_WIDTH) + " and y 0.." +
                   std::to_string(CInputScript::VIRTUAL_HEIGHT);
            return false;
        }
        return true;
    }
    if (kind == "wheel") {
        e->kind = CInputScript::Kind::Wheel;
        // The rest of the line must be one signed number; a second word makes it fail.
        if (!Integer(s, CInputScript::MAX_WHEEL_STEPS, true, &e->a)) {
            *why = "wheel steps are a whole number within +-" + std::to_string(CInputScript::MAX_WHEEL_STEPS);
            return false;
        }
        return true;
    }
    if (kind == "console" || kind == "world") {
        e->kind = kind == "console" ? CInputScript::Kind::Console : CInputScript::Kind::World;
        // The text is the rest of the line, trimmed; the spaces inside it are kept.
        if (s.empty()) {
            *why = std::string(kind) + " needs its text";
            return false;
        }
        if (e->kind == CInputScript::Kind::World && s.size() > CInputScript::MAX_WORLD_NAME) {
            *why = "a world's file name is at most " + std::to_string(CInputScript::MAX_WORLD_NAME) +
                   " characters";
            return false;
        }
        e->text.assign(s);
        return true;
    }
    *why = "unknown event \"" + std::string(kind) + "\" (key, mouse, button, wheel, console, world, cursor)";
    return false;
}

} // namespace

bool CInputScript::Parse(std::string_view text, std::string* error) {
    // The script is cleared first, so a text with a bad line leaves an empty script, not the part
    // read before it.
    Clear();
    std::vector<Event> events;
    int32_t lineNumber = 0;
    int32_t lastFrame = 0, lastMainFrame = 0, lastSinceWorld = 0;
    bool worldBefore = false;
    size_t at = 0;
    while (at < text.size()) {
        // LF, CR LF and CR end lines alike.
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(at, end - at);
        // A CR followed directly by LF is skipped as one ending. At the end of the text this steps
        // past its size and ends the loop.
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        // Blank and comment lines are counted too, so the line numbers in errors match the file.
        ++lineNumber;
        const std::string_view line = Trim(raw);
        if (line.empty() || line.starts_with("//")) continue;
        std::string why;
        Event e;
        e.line = lineNumber;
        // The length is measured on the raw line, before trimming.
        if (raw.size() > MAX_LINE) {
            why = "longer than " + std::to_string(MAX_LINE) + " characters";
        } else if (line.find('\0') != std::string_view::npos) {
            why = "holds a zero byte";
        } else if (!ParseLine(line, &e, &why)) {
        } else if (e.mainLoop && e.kind == Kind::World) {
            why = "a world line counts level frames, not the main loop's";
        } else if (e.sinceWorld && !worldBefore) {
            why = "a + frame counts from a world line, and none comes before it";
        } else if (e.sinceWorld && e.frame < lastSinceWorld) {
            why =
                "frame +" + std::to_string(e.frame) + " comes after frame +" + std::to_string(lastSinceWorld);
        } else if (e.mainLoop && !e.sinceWorld && e.frame < lastMainFrame) {
            why =
                "frame @" + std::to_string(e.frame) + " comes after frame @" + std::to_string(lastMainFrame);
        } else if (!e.mainLoop && e.kind != Kind::World && e.frame < lastFrame) {
            why = "frame " + std::to_string(e.frame) + " comes after frame " + std::to_string(lastFrame);
        }
        if (!why.empty()) {
            if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        }
        // A world line starts the count of its world's frames, level and
        // "+" ones alike; the main loop's count runs through the whole script.
        if (e.kind == Kind::World) {
            worldBefore = true;
            lastSinceWorld = 0;
        }
        (e.sinceWorld ? lastSinceWorld : e.mainLoop ? lastMainFrame : lastFrame) = e.frame;
        events.push_back(std::move(e));
    }
    m_Events = std::move(events);
    return true;
}

bool CInputScript::Load(const char* path, std::string* error) {
    Clear();
    std::string text;
    // errno is read as the failed read left it; EFBIG is reported as the size limit in whole MB.
    if (!path || !os::ReadWholeFile(path, &text, MAX_BYTES)) {
        if (error) {
            *error = errno == EFBIG ? "larger than " + std::to_string(MAX_BYTES >> 20) + " MB"
                                    : std::string("cannot be read (") + std::strerror(errno) + ")";
        }
        return false;
    }
    return Parse(text, error);
}

void CInputScript::Clear() {
    m_Events.clear();
    m_iNext = 0;
    // m_iWorldMainFrame is the main-loop frame on which the last world line was met, the base of
    // every '+' frame.
    m_iWorldMainFrame = 0;
}

void CInputScript::Play(const char* world, int32_t levelFrame, InputScriptSink& sink, int32_t mainFrame) {
    // One index walks the list, so an event that is not yet due holds back every later one,
    // whatever count it uses.
    while (m_iNext < m_Events.size()) {
        const Event& e = m_Events[m_iNext];
        // Summed in 64 bits, a '+' frame is added to the world's start: a world met at main frame
        // 500 makes "+30" due at main frame 530.
        const int64_t due = e.sinceWorld ? int64_t(m_iWorldMainFrame) + e.frame : e.frame;
        if (due > (e.mainLoop ? mainFrame : levelFrame)) return;
        switch (e.kind) {
        case Kind::World:
            // A world line waits, without moving on, until the running world's name matches it;
            // the main frame it matched on starts the '+' count.
            if (!world || !SameWorld(world, e.text)) return;
            m_iWorldMainFrame = mainFrame;
            break;
        case Kind::Key:
            sink.Key(uint32_t(e.a), e.down);
            break;
        case Kind::Mouse:
            sink.Mouse(e.a, e.b);
            break;
        case Kind::Button:
            sink.Button(e.a, e.down);
            break;
        case Kind::Wheel:
            sink.Wheel(e.a);
            break;
        case Kind::Console:
            sink.Console(e.text.c_str());
            break;
        case Kind::Cursor:
            // A sink that returns false has not reached the cursor point yet, and the same event
            // is offered again on the next call.
            if (!sink.Cursor(e.a, e.b)) return;
            break;
        }
        ++m_iNext;
    }
}

void CursorSteer::Start() {
    *this = CursorSteer{};
}

bool CursorSteer::Follow(int32_t targetX, int32_t targetY, int32_t* dx, int32_t* dy) {
    // A new target, or no walk in progress, resets the counts and the learnt gains before
    // steering.
    if (!m_bFollowing || targetX != m_iTargetX || targetY != m_iTargetY) {
        Start();
        m_bFollowing = true;
        m_iTargetX = targetX;
        m_iTargetY = targetY;
    }
    float x = 0, y = 0;
    // MenuCursor says whether a cursor stands on screen and where; Next picks the push from that.
    const bool standing = gameframe::Installed().MenuCursor(&x, &y);
    const Step step = Next(standing, x, y, targetX, targetY, dx, dy);
    // False asks the caller to apply dx and dy and call again next frame; true ends the walk,
    // whether reached or given up.
    if (step == Step::Move) return false;
    if (step == Step::GaveUp)
        g_Console.Printf("Input script: cursor %d %d not reached in %d frames", int(targetX), int(targetY),
                         int(m_iFrames > MAX_FRAMES ? MAX_FRAMES : MAX_APPEAR_FRAMES));
    m_bFollowing = false;
    return true;
}

// Within half a unit, or nearer than one count could bring it (a gain
// learnt wrong never passes for more than two units).
bool CursorSteer::Near(float error, float gain) {
    // With gain 3 the bound is the larger of NEAR_ENOUGH and 1.5; a gain above 4 raises it to no
    // more than 2.
    return std::fabs(error) < std::max(NEAR_ENOUGH, 0.5f * std::min(gain, 4.0f));
}

int32_t CursorSteer::Axis(float error, float gain) {
    if (Near(error, gain)) return 0;
    // The counts are the error divided by the learnt gain, held to MAX_MOTION and rounded: an
    // error of 10 at gain 4 gives 2.5, pushed as 3.
    const float counts =
        std::clamp(error / gain, -float(CInputScript::MAX_MOTION), float(CInputScript::MAX_MOTION));
    const int32_t push = int32_t(std::lround(counts));
    // When the target is not near, a push that rounds to 0 still moves one count toward it.
    return push != 0 ? push : (error > 0 ? 1 : -1);
}

// A push that moved the cursor the right way tells the gain; one held at
// the screen's edge tells nothing.
void CursorSteer::Learn(float moved, int32_t push, float* gain) {
    // A move of 12.5 on a push of 5 sets the gain to 2.5 units a count; the result is held to
    // 0.01..100.
    if (push != 0 && moved * float(push) > 0) *gain = std::clamp(moved / float(push), 0.01f, 100.0f);
}

CursorSteer::Step CursorSteer::Next(bool standing, float x, float y, int32_t targetX, int32_t targetY,
                                    int32_t* dx, int32_t* dy) {
    *dx = *dy = 0;
    // A missing cursor, or a position that is not finite, uses up only the budget for the cursor
    // to appear, never the steering frames.
    if (!standing || !std::isfinite(x) || !std::isfinite(y))
        return ++m_iAppearFrames > MAX_APPEAR_FRAMES ? Step::GaveUp : Step::Move;
    // Every frame with a cursor counts toward MAX_FRAMES, the first one included.
    if (++m_iFrames > MAX_FRAMES) return Step::GaveUp;
    // The mouse may read a push a frame or two late: the next push waits
    // until the last one shows, or until it is taken for lost.
    if (m_iWaiting > 0) {
        const float movedX = x - m_fLastX, movedY = y - m_fLastY;
        // If nothing has moved yet, wait for up to MAX_WAIT frames. After that, or once the cursor
        // moves, the gains learn from what moved, and nothing is learnt if it did not move.
        if (movedX == 0 && movedY == 0 && m_iWaiting++ < MAX_WAIT) return Step::Move;
        Learn(movedX, m_iLastDx, &m_fGainX);
        Learn(movedY, m_iLastDy, &m_fGainY);
        m_iWaiting = 0;
    }
    const float ex = float(targetX) - x, ey = float(targetY) - y;
    // Reached is checked before the first-frame look, so a cursor already on target ends the walk
    // on its first frame.
    if (Near(ex, m_fGainX) && Near(ey, m_fGainY)) return Step::Reached;
    // The first frame only looks: the events of the lines before (a button
    // let go) are read before the cursor leaves the point they were meant for.
    if (m_iFrames == 1) return Step::Move;
    *dx = Axis(ex, m_fGainX);
    *dy = Axis(ey, m_fGainY);
    // The position and the push are kept so the next frame can see how far this push went.
    m_fLastX = x;
    m_fLastY = y;
    m_iLastDx = *dx;
    m_iLastDy = *dy;
    m_iWaiting = 1;
    return Step::Move;
}
