/*
 * Keeps the player's current task and a list of objective lines, and shows them on the HUD.
 * SetNewTask only records a pending key. Update announces that key on a frame without a cinematic
 * camera, ages the panel and list clocks, and turns the held flags set by OnShowTaskKey and
 * OnShowListKey into one action per press. RenderBox advances the panel's slide and places the
 * shared frame rectangle for the panel and then the list, recording both places. RenderText draws
 * the list lines from the place RenderBox recorded, so RenderBox must run first each frame. Save
 * and Load share one field order through ObjectiveFields.
 */
#include "game/story/Objective.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "actors/player/Player.h"
#include "app/CommandMgr.h"
#include "app/FileHelpers.h"
#include "app/Font.h"
#include "app/Options.h"
#include "app/SaveIo.h"
#include "app/TTFont.h"
#include "app/TextMgr.h"
#include "game/ui/Panel.h"
#include "sound/SoundMgr.h"
#include "world/Engine.h"

Objective g_Objective;

namespace {

constexpr uint32_t kTextColour = 0xFF9AEAFB;
constexpr uint32_t kFrameColour = 0xFFFFFFFF;
constexpr uint32_t kListFont = 2;
constexpr float kTaskTextSize = 18.0f;
constexpr size_t kWrapAt = 62;       // a line is cut at a blank up to here
constexpr size_t kLastLineAt = 60;   // the third line's room
constexpr size_t kOneLineBelow = 63; // a shorter text is not wrapped

// The hints whose text names the key of a command ("%s" in the text).
struct HintKey {
    const char* key;
    uint32_t command;
};
// MakeText looks keys up here; a listed key has its text's %s filled with the name of the key
// bound to the command number beside it.
constexpr HintKey kHintKeys[] = {
    {"IH15", 18}, // use
    {"IH16", 66}, // quick save
    {"IH17", 70}, // objective list
    {"IH18", 71}, // task
};

// Either of the HUD's cinematic-camera flags.
bool HudCinematic() {
    return WideScreen || g_Panel.m_bSoftLetterbox;
}

bool GameOver() {
    return PlayerDead || MissionFailed;
}

float FrameTime() {
    return g_Engine.m_fFrameTime;
}

// Copies at most room - 1 characters and always terminates, so room must be at least one.
void Copy(char* out, size_t room, std::string_view text) {
    const size_t n = std::min(text.size(), room - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// Where a text is cut into a line of at most `limit` characters: at its last
// blank within them (the first character aside, which may be the blank a
// continued line starts with), else at `limit`.
size_t CutAt(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // Scans from limit - 1 down to 1, so the line before the blank is shorter than limit. Example:
    // 70 characters, limit 62, last blank at 55 gives cut 55; with no blank in 1..61 the cut is
    // 62, splitting a word.
    for (size_t i = limit; i-- > 1;)
        if (text[i] == ' ') return i;
    return limit;
}

// What follows a cut, without the blank it was cut at.
std::string_view After(std::string_view text, size_t cut) {
    std::string_view rest = text.substr(cut);
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return rest;
}

} // namespace

Objective::~Objective() = default;

void Objective::Clear() {
    // The cached text is released before the state is reset; m_Box and m_Plain lie outside
    // ObjectiveState and are untouched.
    ReleaseTexts();
    static_cast<ObjectiveState&>(*this) = ObjectiveState{};
}

void Objective::Init() {
    // The objective lines and their count are kept across a world open; only the pending key, the
    // task and the panel's state are reset.
    m_szPendingKey[0] = 0;
    m_szTaskText[0] = 0;
    m_bPanelShown = false;
    m_bNewTask = false;
    m_fTextAge = 0;
    m_dwSlideState = 0;
    m_fSlide = 0;
    m_fPanelOpenTime = 0;
    ReleaseTexts();
    // The panel's place and size are scaled from a fixed layout by the 2D scales current at Init.
    m_fX = 32 * g_f2DScaleX;
    m_fY = 180 * g_f2DScaleY;
    m_fWidth = 290 * g_f2DScaleX;
    m_fHeight = 120 * g_f2DScaleY;
    m_Box.Create("hud_textframe.tga", m_fX, m_fY, m_fX + m_fWidth, m_fY + m_fHeight, kFrameColour);
    m_Plain.Create("bialy.tga", m_fX, m_fY, m_fX + m_fWidth, m_fY + m_fHeight, kFrameColour);
    g_SoundMgr.PreloadSound(NEW_TASK_SOUND);
}

void Objective::Destroy() {
    m_Box.Release();
    m_Plain.Release();
    ReleaseTexts();
}

void Objective::ReleaseTexts() {
    if (m_pTaskText) g_Font.DeleteText(m_pTaskText);
    m_pTaskText = nullptr;
}

void Objective::SetNewTask(const char* key) {
    if (!key || !key[0]) return;
    // A later key set before the next Update replaces an earlier one, so only the last is
    // announced; keys are cut to KEY_LEN - 1 characters.
    Copy(m_szPendingKey, sizeof m_szPendingKey, key);
}

void Objective::MakeText(const char* key, char* out, size_t room) {
    char label[KEY_LEN + 1] = ">";
    // The label is '>' plus the key; a null key gives the label '>' alone.
    Copy(label + 1, sizeof label - 1, key ? key : "");
    const std::string_view text = g_TextMgr.GetText(label);
    const HintKey* hint = nullptr;
    for (const HintKey& h : kHintKeys)
        if (StrCmpNoCase(h.key, label + 1) == 0) hint = &h;
    const size_t at = text.find("%s");
    if (!hint || at == std::string_view::npos) {
        Copy(out, room, text);
        return;
    }
    // The text is data: its "%s" is replaced, never used as a format.
    const char* name = g_CommandMgr.GetKeyName(g_CommandMgr.GetBinding(hint->command, 0));
    // Only the first %s is replaced. Example: 'Press %s to use' with key name E gives 'Press E to
    // use'. snprintf cuts the result to fit room.
    std::snprintf(out, room, "%.*s%s%.*s", int(at), text.data(), name, int(text.size() - at - 2),
                  text.data() + at + 2);
}

void Objective::Wrap(const char* text, char (&lines)[3][LINE_LEN]) {
    for (char* l : lines)
        l[0] = 0;
    std::string_view rest = text ? text : "";
    // Texts under 63 characters stay on one line; longer ones are wrapped.
    if (rest.size() < kOneLineBelow) {
        Copy(lines[0], LINE_LEN, rest);
        return;
    }
    // Each continued line starts with one blank; the rest is built in the
    // buffer the previous rest does not lie in.
    char continued[2][TASK_LEN * 4];
    for (int i = 0; i < 3 && !rest.empty(); ++i) {
        const size_t limit = i == 2 ? kLastLineAt : kWrapAt;
        const size_t cut = CutAt(rest, limit);
        Copy(lines[i], LINE_LEN, rest.substr(0, cut));
        rest = After(rest, cut);
        if (rest.empty()) break;
        // Example: a 100-character text with its last blank before 62 at 50 gives a 50-character
        // first line; the other 49 become a blank plus 49, which fits on the second line.
        char* next = continued[i % 2];
        next[0] = ' ';
        Copy(next + 1, sizeof continued[0] - 1, rest);
        rest = next;
    }
}

void Objective::AddText(const char* key) {
    // A full list takes no more text; if a wrap yields more lines than there is room for, only
    // those that fit are kept.
    if (m_dwLineCount >= MAX_LINES) return;
    char text[TASK_LEN * 4];
    MakeText(key, text, sizeof text);
    char lines[3][LINE_LEN];
    Wrap(text, lines);
    for (const char* line : lines)
        if (line[0] && m_dwLineCount < MAX_LINES) Copy(m_Lines[m_dwLineCount++], LINE_LEN, line);
    m_dwLinesShown = m_dwLineCount;
    // Each addition shows the list and restarts the clock Update uses to hide it after
    // LIST_SECONDS.
    m_fDisplayTime = 5.0f;
    m_fSinceAddition = 0;
    m_bListShown = true;
    m_bListAfterAddition = true;
}

void Objective::Announce() {
    char key[KEY_LEN];
    Copy(key, sizeof key, m_szPendingKey);
    m_szPendingKey[0] = 0;
    // '*' clears the task and plays no sound. The clocks are set to PANEL_SECONDS, so an open
    // panel starts closing on the next Update.
    if (std::strcmp(key, "*") == 0) {
        m_szTaskText[0] = 0;
        m_fTextAge = PANEL_SECONDS;
        m_fPanelOpenTime = PANEL_SECONDS;
        m_bNewTask = false;
        ReleaseTexts();
        return;
    }
    char label[KEY_LEN + 1] = ">";
    Copy(label + 1, sizeof label - 1, key);
    Copy(m_szTaskText, sizeof m_szTaskText, g_TextMgr.GetText(label));
    m_fTextAge = 0;
    m_bNewTask = true;
    // Dropped so that RenderText builds the line again with the new task.
    ReleaseTexts();
    // With the panel already up, the new text replaces the old in place, without restarting the
    // panel's clock or playing the sound.
    if (m_bPanelShown) return;
    if (m_szTaskText[0]) {
        m_dwSlideState = 0;
        m_fSlide = 0;
        m_fPanelOpenTime = 0;
        m_bPanelShown = true;
    }
    // Reached with the panel closed, even when the key had no text and the panel stayed shut.
    g_SoundMgr.PlaySoundOnce(NEW_TASK_SOUND, 1.0f, 0.0f);
}

void Objective::Update() {
    // Announcing waits while either cinematic flag or the engine's scripted camera is on, so the
    // pending key survives the cut-scene.
    if (m_szPendingKey[0] && !HudCinematic() && !g_Engine.m_bScriptedCamera) Announce();
    const float dt = FrameTime();
    m_fTextAge += dt;
    m_fSinceAddition += dt;
    // The list hides LIST_SECONDS after an addition, or at once when there are no lines. A list
    // reopened by its command after that timeout stays up until toggled off.
    if ((m_bListAfterAddition && m_fSinceAddition > LIST_SECONDS) || m_dwLineCount == 0) {
        m_bListShown = false;
        m_bListAfterAddition = false;
    }
    m_fPanelOpenTime += dt;
    // After PANEL_SECONDS the panel starts closing and the task loses its new mark, which changes
    // the caption when RenderText rebuilds the line.
    if (m_bPanelShown && m_fPanelOpenTime > PANEL_SECONDS) {
        m_bNewTask = false;
        m_dwSlideState = 2;
    }

    // Each command acts on the first frame it is held.
    m_dwTaskKeyFrames = m_bTaskKeyHeld ? m_dwTaskKeyFrames + 1 : 0;
    m_dwListKeyFrames = m_bListKeyHeld ? m_dwListKeyFrames + 1 : 0;
    m_bTaskKeyHeld = m_bListKeyHeld = false;
    if (m_dwTaskKeyFrames == 1) {
        // The task command closes an open panel, or opens it when a task exists; with no task it
        // does nothing.
        if (m_bPanelShown) {
            m_dwSlideState = 2;
        } else if (m_szTaskText[0]) {
            m_dwSlideState = 0;
            m_fSlide = 0;
            m_fPanelOpenTime = 0;
            m_bPanelShown = true;
        }
    }
    if (m_dwListKeyFrames == 1) m_bListShown = !m_bListShown;
}

bool Objective::ListHasLines() {
    if (m_dwLineCount > 0) return true;
    m_bListShown = false;
    m_bListAfterAddition = false;
    return false;
}

uint32_t Objective::FirstListedLine() const {
    return m_dwLineCount > LIST_ROWS ? m_dwLineCount - LIST_ROWS : 0;
}

void Objective::RenderBox() {
    // Nothing is drawn after death or a failed mission.
    if (GameOver()) return;
    const float sx = g_f2DScaleX, sy = g_f2DScaleY;
    if (m_bPanelShown) {
        // At 24 per second the slide between 0 and 1 takes about 0.04 s. State 0 grows it to 1 and
        // switches to state 1; state 2 shrinks it to 0 and hides the panel.
        const float step = SLIDE_SPEED * FrameTime();
        if (m_dwSlideState == 0) {
            m_fSlide += step;
            if (m_fSlide >= 1.0f) {
                m_fSlide = 1.0f;
                m_dwSlideState = 1;
            }
        } else if (m_dwSlideState == 2) {
            m_fSlide -= step;
            if (m_fSlide <= 0.0f) {
                m_fSlide = 0.0f;
                m_bPanelShown = false;
                // Returning here also skips the list on the frame the panel finishes closing.
                return;
            }
        }
        // The frame grows from the left edge by the slide fraction and reaches 12 scaled units
        // above and below the panel's area.
        const float box[4] = {m_fX, m_fY - 12 * sy, m_fX + m_fWidth * m_fSlide, m_fY + m_fHeight + 12 * sy};
        std::copy(box, box + 4, m_PanelBox);
        m_Box.SetRect(box[0], box[1], box[2], box[3]);
        m_Box.Render(true);
    }
    // During a cinematic the panel frame is still drawn, but the list box is not.
    if (!m_bListShown || HudCinematic() || !ListHasLines()) return;
    int widest = 0;
    g_TTFont.SelectFont(kListFont);
    for (uint32_t i = FirstListedLine(); i < m_dwLineCount; ++i)
        widest = std::max(widest, g_TTFont.GetTextWidth(m_Lines[i]));
    g_TTFont.SelectFont(0);
    // The width is the widest shown line in list font 2 plus a 32-unit margin, centred on x 512
    // between fixed heights 570 and 672, all scaled.
    const float w = float(widest) + 32 * sx;
    const float box[4] = {512 * sx - w / 2, 570 * sy, 512 * sx + w / 2 + 4 * sx, 672 * sy};
    std::copy(box, box + 4, m_ListBox);
    m_Box.SetRect(box[0], box[1], box[2], box[3]);
    m_Box.Render(true);
}

void Objective::TaskLine(char* out, size_t room) const {
    // The caption key depends on whether the task is still marked new.
    std::snprintf(out, room, "%s %s", g_TextMgr.GetText(m_bNewTask ? ">G24" : ">G25"), m_szTaskText);
}

void Objective::RenderText() {
    if (GameOver() || HudCinematic()) return;
    const float sx = g_f2DScaleX, sy = g_f2DScaleY;
    // The task text draws only while the panel is fully open (state 1), not while it slides.
    if (m_bPanelShown && m_dwSlideState == 1) {
        // The cached text is remade when the new mark has changed since it was built, so the
        // caption follows the mark.
        if (m_pTaskText && m_bTaskTextNew != m_bNewTask) ReleaseTexts();
        if (!m_pTaskText) {
            char line[TASK_LEN * 2];
            TaskLine(line, sizeof line);
            m_pTaskText =
                g_Font.CreateText(line, 512 * sx, 320 * sy, kTextColour, kTaskTextSize, 0, true, false);
            m_bTaskTextNew = m_bNewTask;
        }
        // A made text draws with whatever states are set: the text block's.
        if (m_pTaskText) {
            g_Font.BeginText();
            g_Font.DrawText(m_pTaskText);
            g_Font.EndText();
        }
    }
    if (!m_bListShown || !ListHasLines()) return;
    g_TTFont.SelectFont(kListFont);
    // Lines are placed from the list box RenderBox recorded: 16 scaled units below its top, then
    // 18 per row.
    float y = m_ListBox[1] + 16 * sy;
    for (uint32_t i = FirstListedLine(); i < m_dwLineCount; ++i, y += 18 * sy)
        g_TTFont.DrawText(m_Lines[i], m_ListBox[0] + 4 * sx, y, kTextColour, false, false);
    g_TTFont.SelectFont(0);
}

// ---- Save block ------------------------------------------------------------------------------------

// The fields after the task text and the lines, once for writing and reading.
template <class V> void ObjectiveFields(V& v, ObjectiveState& s) {
    // Writing and reading both run through this one sequence, so the field order is the block's
    // format. The pending key and both held flags are not part of the block.
    v.U32(s.m_dwLineCount);
    v.U32(s.m_dwLinesShown);
    v.F32(s.m_fKept);
    v.F32(s.m_fDisplayTime);
    v.Bool(s.m_bNewTask);
    v.F32(s.m_fTextAge);
    v.Bool(s.m_bPanelShown);
    v.U32(s.m_dwTaskKeyFrames);
    v.U32(s.m_dwSlideState);
    v.F32(s.m_fPanelOpenTime);
    v.F32(s.m_fSlide);
    v.U32(s.m_dwListKeyFrames);
    v.Bool(s.m_bListAfterAddition);
    v.F32(s.m_fSinceAddition);
    v.Bool(s.m_bListShown);
}

void Objective::Save(std::FILE* f) {
    if (!f) return;
    // The task text goes first as a line of at most TASK_LEN - 1 characters, then the raw line
    // table, then the fields.
    WriteLine(f, m_szTaskText, TASK_LEN - 1);
    saveio::Writer w(f);
    w.Raw(m_Lines, sizeof m_Lines);
    ObjectiveFields(w, *this);
}

bool Objective::Load(std::FILE* f) {
    if (!f) return false;
    // The block is read into a default state, so a refused block leaves the objective unchanged;
    // on success, the fields the block lacks come back at their defaults.
    ObjectiveState s;
    // One character more than a task holds: a longer line is refused.
    char task[TASK_LEN + 1];
    ReadLineRaw(f, task, TASK_LEN);
    if (std::strlen(task) >= TASK_LEN) return false;
    Copy(s.m_szTaskText, sizeof s.m_szTaskText, task);
    saveio::Reader r(f);
    r.Raw(s.m_Lines, sizeof s.m_Lines);
    ObjectiveFields(r, s);
    // Refused when the reader did not get the whole block, when the counts exceed the list or each
    // other, when the slide state is outside 0..2, or when any saved time is not finite.
    if (!r.Whole()) return false;
    if (s.m_dwLineCount > MAX_LINES || s.m_dwLinesShown > s.m_dwLineCount || s.m_dwSlideState > 2)
        return false;
    for (float v :
         {s.m_fKept, s.m_fDisplayTime, s.m_fTextAge, s.m_fPanelOpenTime, s.m_fSlide, s.m_fSinceAddition})
        if (!std::isfinite(v)) return false;
    for (char* line : s.m_Lines)
        line[LINE_LEN - 1] = 0;
    // The old cached text is released so RenderText builds it from the loaded task.
    ReleaseTexts();
    static_cast<ObjectiveState&>(*this) = s;
    return true;
}
