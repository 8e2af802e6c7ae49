/*
 * Shows the credits roll. Its lines are filled lazily from a label table resolved through the text
 * manager. Each render dims the whole screen, then draws the lines at heights taken from an offset
 * that falls with frame time. Init only clears m_bFilled, so the next Render refills the list and
 * restarts it at START_OFFSET. Once the accumulated time passes MENU_AFTER, the menu is opened if
 * it is not already open.
 */
#include "game/story/Credits.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/Font.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/ui/HudScale.h"
#include "game/ui/Menu.h"
#include "game/ui/Panel.h"
#include "world/Engine.h"

CCredits g_Credits;

namespace {

// The roll, top to bottom: the game's name and the translation's line, then
// each heading with the lines under it, an empty line between the groups.
constexpr const char* kRoll[] = {
    ">GameName", ">Trans",   "",         "",         ">CR01",    ">CRL0101", ">CRL0102", "",
    ">CR02",     ">CRL0201", ">CRL0202", "",         ">CR03",    ">CRL0301", ">CRL0302", "",
    ">CR04",     ">CRL0401", ">CRL0402", "",         ">CR05",    ">CRL0501", ">CRL0502", "",
    ">CR06",     ">CRL0601", ">CRL0602", "",         ">CR07",    ">CRL0701", "",         ">CR08",
    ">CRL0801",  "",         ">CR09",    ">CRL0901", "",         ">CR10",    ">CRL1001", "",
    ">CR11",     ">CRL1101", "",         ">CR12",    ">CRL1201", "",         ">CR13",    ">CRL1301",
    "",          ">CR14",    ">CRL1401", "",         ">CR15",    ">CRL1501", "",         "",
    ">GameName",
};

constexpr float kLineStep = 32.0f;
constexpr float kTopMost = -64.0f;
constexpr float kTextSize = 26.0f;
constexpr uint32_t kDimColor = 0x80000000;

} // namespace

void CCredits::Init() {
    m_bFilled = false;
    m_Dim.Release();
}

void CCredits::Fill() {
    FillFrom(kRoll, std::size(kRoll));
}

void CCredits::FillFrom(const char* const* rows, size_t count) {
    m_fTime = 0;
    m_bFilled = true;
    std::memset(m_szLines, 0, sizeof m_szLines);
    m_fOffset = START_OFFSET;
    m_dwLines = 0;
    // Rows beyond USED_LINES are dropped, so the last of the MAX_LINES slots always stays empty. A
    // null row becomes an empty line.
    for (size_t i = 0; i < count && m_dwLines < USED_LINES; ++i) {
        const char* row = rows[i] ? rows[i] : "";
        const char* text = row[0] == '>' ? g_TextMgr.GetText(row) : row;
        std::snprintf(m_szLines[m_dwLines++], LINE_LEN, "%s", text);
    }
}

// Example: i = 2, offset 700, scale 1 gives 2 * 32 + 700 = 764.
float CCredits::LineY(uint32_t i) const {
    const float s = g_f2DScaleY;
    return float(i) * kLineStep * s + m_fOffset * s;
}

bool CCredits::Shown(float y) {
    return y >= kTopMost && y <= 768.0f * g_f2DScaleY;
}

void CCredits::Render() {
    if (!m_bFilled) Fill();
    // Black at half opacity is the quad's colour, drawn with no picture.
    if (!m_Dim.IsCreated()) m_Dim.Create(nullptr, 0, 0, 64, 64, kDimColor);
    m_Dim.SetRect(0, 0, float(screenwidth), float(screenheight));
    m_Dim.RenderColourStandalone();
    g_Font.BeginText();
    g_Font.BeginBatch(); // the screen's lines in one draw
    DrawLines();
    g_Font.EndBatch();
    g_Font.EndText();
}

void CCredits::DrawLines() {
    for (uint32_t i = 0; i < MAX_LINES; ++i) {
        const float y = LineY(i);
        // A line above the top is skipped, since later lines may still be on screen.
        if (!Shown(y)) {
            // Below the screen: so is every line after it.
            if (y > 0) break;
            continue;
        }
        if (!m_szLines[i][0]) continue;
        g_Font.Print(m_szLines[i], 510.0f * hudscale::Sx(), y, g_Panel.m_dwTextColor, kTextSize, 1, true,
                     false);
    }
    const float dt = g_Engine.m_fFrameTime;
    m_fOffset -= RISE * dt;
    m_fTime += dt;
    // Time keeps adding up while the menu is open, so the menu opens again on a later frame once
    // it is closed.
    if (g_Menu.IsOpen()) return;
    if (m_fTime > MENU_AFTER) g_Menu.Open();
}
