/*
 * Runs the game menu: pages of text entries, sliders and check squares, built from tables and by
 * hand, driven by the mouse in Update and drawn in Render. A requested page is built by BuildPage
 * on the first Update after the overlay decoration stands still. Every activation is dispatched by
 * entry index, so the order of AddEntry calls on each page must match the numbers tested in the
 * Activate methods. Open stores the game's time speed, mouse state, camera orientation and
 * keyboard, and Close puts them back. The load page holds a pointer into the save manager's list
 * that is valid only for the build it came from.
 */
#include "game/ui/Menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/EngineFrame.h"
#include "app/FileHelpers.h"
#include "app/Font.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "app/VideoConfig.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "game/story/Credits.h"
#include "game/story/Objective.h"
#include "game/ui/HudScale.h"
#include "game/ui/MenuOverlay.h"
#include "game/ui/Panel.h"
#include "platform/os/Os.h"
#include "platform/window/Window.h"
#include "render/RenderPasses.h"
#include "sound/MusicDirector.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"

CMenu g_Menu;

using hudscale::Sx;
using hudscale::Sy;

// Each row of the key page has a label looked up through the text manager, and the command whose
// two bindings the row shows and sets.
const CMenu::KeyRow CMenu::KEY_ROWS[NUM_KEY_ROWS] = {
    {">K01", 3},  {">K02", 4},  {">K03", 5},  {">K04", 6},  {">K05", 1},  {">K08", 8},
    {">K07", 34}, {">K18", 18}, {">K17", 71}, {">K09", 19}, {">K10", 17}, {">K11", 14},
    {">K13", 25}, {">K14", 16}, {">K15", 23}, {">K16", 24},
};

namespace {

constexpr float kTextSize = 24.0f;
constexpr uint32_t kTextFont = 0;
constexpr uint32_t kWidthFont = 1;
constexpr float kMainStep = 36.0f;
constexpr float kSettingsStep = 38.0f;
constexpr float kSettingsLeft = 120.0f;
constexpr float kSettingsTop = 130.0f;
constexpr int32_t kGroup = 0; // the appear group of every button
constexpr const char* kHoverSound = "sounds\\special\\menu.wav";
constexpr const char* kMusic = "music\\dark1_loop.ogg";
constexpr const char* kNewGameWorld = "worlds\\intro.w";
// The eight blanks a checkbox's text opens with, where its square stands.
constexpr const char* kCheckPad = "        ";

// The key page's table, in virtual units.
constexpr float kKeyTop = 120.0f;
constexpr float kKeyStep = 26.0f;
constexpr float kKeyLabelX = 120.0f;
constexpr float kKeyCellX[2] = {460.0f, 700.0f};
constexpr float kKeyCellWidth = 220.0f;

// Check squares: their side and the offset of their shadow, in units.
constexpr float kSquareSide = 26.0f;
constexpr float kShadowOffset = 2.0f;
constexpr uint32_t kShadowColour = 0xFF000000;
constexpr uint32_t kSquareColour = 0xFFD9D5BF;

// The load page, in units: the thumbnail's corner, the list's rows, the
// scroll bar's column (its track and arrows are measured with both scales).
constexpr float kThumbLeft = 80.0f, kThumbTop = 140.0f;
constexpr float kThumbWidth = 400.0f, kThumbHeight = 300.0f;
constexpr float kListTop = 140.0f, kListBottom = 440.0f, kRowStep = 32.0f;
constexpr float kRowLeft = 510.0f, kRowRight = 830.0f;
constexpr float kBarLeft = 920.0f, kBarRight = 944.0f, kBarButton = 24.0f;
constexpr float kDetailsRight = 480.0f, kDateTop = 460.0f, kDifficultyTop = 494.0f;
constexpr uint32_t kPanelColour = 0xE0000000;

// Strictly inside a box, on both axes.
bool Inside(float x, float y, float left, float top, float right, float bottom) {
    // The test is strict, so a point on an edge shared by two boxes belongs to neither of them.
    return x > left && x < right && y > top && y < bottom;
}

// Audio page: the rows of its three squares, the sliders' labels between.
constexpr float kAudioRows[] = {240.0f, 306.5f, 373.0f, 439.5f, 506.0f};
// Game options: the square's row, then the slider rows.
constexpr float kOptionRows[] = {202.0f, 240.0f, 278.0f, 316.0f};

bool GameRunning() {
    return g_Engine.m_bWorldLoaded != 0;
}

// The character a key types into a text entry, 0 for none.
char TypedChar(uint32_t key, bool upper) {
    // Key codes of letters are their capitals, so lowercase comes by offset: 'Q' with upper false
    // gives 'q'.
    if (key >= 'A' && key <= 'Z') return upper ? char(key) : char(key - 'A' + 'a');
    if (key >= '0' && key <= '9') return char(key);
    switch (key) {
    case window::vk::Space:
        return ' ';
    case window::vk::OemMinus:
    case window::vk::Subtract:
        return '-';
    case window::vk::OemPeriod:
    case window::vk::Decimal:
        return '.';
    case window::vk::Oem5:
        return '\\';
    default:
        return 0;
    }
}

} // namespace

// ---- Tables --------------------------------------------------------------------------

const CMenu::VideoCheck* CMenu::VideoChecks(size_t* count) {
    // The options the checkboxes' labels name; ">MV13" and ">MV16" stand
    // as headings and change nothing.
    static const VideoCheck kChecks[] = {
        {">MV13", nullptr, false, false},           {">MV01", &OptionMV01, false, true},
        {">MV06", &OptionMV06, true, false},        {">MV02", &DrawAnimatedShadows, true, true},
        {">MV16", nullptr, false, false},           {">MV07", &DrawPostprocess, false, false},
        {">MV08", &OptionMV08, true, false},        {">MV03", &DrawShadows, false, false},
        {">MV05", &OptionMV05, false, false},       {">MV14", &g_Menu.m_bBestFiltering, false, false},
        {">MV17", &DrawNotImportant, false, false}, {">MV18", &DrawGrass, false, false},
    };
    *count = std::size(kChecks);
    // Table order fixes each row. Row i is entry i + 1 of the video page and the square at row i,
    // so heading rows leave gaps between the squares.
    return kChecks;
}

size_t CMenu::CheckSquares(int32_t page, CheckSquare* out, size_t room) {
    size_t n = 0;
    // Squares past room are dropped without notice; DrawChecks passes a room of 16.
    auto add = [&](const bool* option, float left, float top, bool indent) {
        if (n < room) out[n++] = CheckSquare{option, left, top, indent};
    };
    switch (page) {
    case PAGE_AUDIO:
        // Squares sit on the rows of the checkbox entries made in BuildSettings. The rows between
        // hold slider labels and get no square.
        add(&sound, 150, kAudioRows[0], false);
        add(&MusicEnabled, 150, kAudioRows[2], false);
        add(&OptionMenuByte, 150, kAudioRows[4], false);
        break;
    case PAGE_OPTIONS:
        add(&OptionMCO1, 150, kOptionRows[0], false);
        break;
    case PAGE_VIDEO: {
        size_t count = 0;
        const VideoCheck* checks = VideoChecks(&count);
        for (size_t i = 0; i < count; ++i)
            if (checks[i].option)
                add(checks[i].option, kSettingsLeft, kSettingsTop + kSettingsStep * float(i),
                    checks[i].indent);
        break;
    }
    default:
        break;
    }
    return n;
}

// ---- Entries --------------------------------------------------------------------------

uint32_t CMenu::AddEntry(uint32_t selectable, const char* text, float x, float y, float scale, bool centred,
                         int32_t appearGroup, bool disabled, bool rightAligned, bool checkbox) {
    // A full table returns MAX_ENTRIES, an index no entry holds, so later lookups by that index
    // find nothing.
    if (m_dwNumEntries >= MAX_ENTRIES) return MAX_ENTRIES;
    Entry& e = m_Entries[m_dwNumEntries];
    // The slot is reset, so nothing of an earlier page's entry survives into this one.
    e = Entry{};
    e.index = m_dwNumEntries;
    e.selectable = selectable;
    e.appearGroup = appearGroup;
    e.disabled = disabled;
    e.checkbox = checkbox;
    // A checkbox's text opens with blanks, so its label starts right of the square. Any text is
    // cut to the entry's buffer.
    std::snprintf(e.text, sizeof e.text, "%s%s", checkbox ? kCheckPad : "", text ? text : "");
    e.scale = scale;
    e.unalignedX = x;
    // Width is the measured text at this entry's scale plus a 48-unit margin. For example, text
    // 200 pixels wide at scale 2 with Sx 1.25 gives 460.
    e.width = float(g_Font.GetTextWidth(e.text, kTextSize, kWidthFont)) * scale + 48.0f * Sx();
    e.x = x;
    // Centring subtracts half the padded width from x. unalignedX keeps the given x, so
    // SetEntryText can centre the entry again when its text changes.
    if (centred) e.x -= e.width * 0.5f;
    if (rightAligned) e.x -= e.width;
    e.y = y;
    return m_dwNumEntries++;
}

void CMenu::SetEntryText(uint32_t index, const char* text, bool centred, bool disabled) {
    if (!text) return;
    // The entry is found by its index field; an index that no entry holds changes nothing.
    for (uint32_t i = 0; i < m_dwNumEntries; ++i) {
        Entry& e = m_Entries[i];
        if (e.index != index) continue;
        std::snprintf(e.text, sizeof e.text, "%s", text);
        e.width = float(g_Font.GetTextWidth(e.text, kTextSize, kWidthFont)) * e.scale;
        e.disabled = disabled;
        // Only a centred entry moves; a left-aligned one keeps its x.
        if (centred) e.x = e.unalignedX - e.width * 0.5f;
        return;
    }
}

int32_t CMenu::HitEntry(float x, float y) const {
    const float sx = Sx(), sy = Sy();
    for (uint32_t i = 0; i < m_dwNumEntries; ++i) {
        const Entry& e = m_Entries[i];
        // Labels and disabled entries are never hit, so they get no hover sound and no activation.
        if (e.selectable == LABEL || e.disabled) continue;
        // Grouped entries take a fixed box, from 16 units left to 200 units right and from 8 units
        // above to 24 below their top. Ungrouped ones take exactly their measured width and one
        // row. The first match in entry order wins.
        const bool hit =
            e.appearGroup >= 0
                ? x >= e.x - 16 * sx && x <= e.x + 200 * sx && y >= e.y - 8 * sy && y <= e.y + 24 * sy
                : x >= e.x && x <= e.x + e.width && y >= e.y && y <= e.y + 24 * sy;
        if (hit) return int32_t(i);
    }
    return -1;
}

uint32_t CMenu::EntryColour(uint32_t index) const {
    const Entry& e = m_Entries[index];
    // Colours go by priority: label, then disabled, then the edited text entry, then the pressed
    // entry, then the hovered one.
    if (e.selectable == LABEL) return COLOUR_LABEL;
    if (e.disabled) return COLOUR_DISABLED;
    const int32_t i = int32_t(index);
    if (e.selectable == TEXT_ENTRY) {
        if (i == m_iEdited) return COLOUR_EDITED;
        return i == m_iHovered ? COLOUR_HOVERED : COLOUR_BUTTON;
    }
    if (i == m_iPressed) return COLOUR_PRESSED;
    return i == m_iHovered ? COLOUR_HOVERED : COLOUR_BUTTON;
}

bool CMenu::KeyCellAt(float x, float y, uint32_t* row, uint32_t* column) {
    const float sx = Sx(), sy = Sy();
    for (uint32_t c = 0; c < 2; ++c) {
        // Columns span 220 units from 460 and from 700, and rows are 26 units each from 120,
        // half-open downwards. With Sy 1, y 185 falls in row 2, which runs from 172 to 198.
        if (x < kKeyCellX[c] * sx || x > (kKeyCellX[c] + kKeyCellWidth) * sx) continue;
        for (uint32_t r = 0; r < NUM_KEY_ROWS; ++r) {
            const float top = (kKeyTop + kKeyStep * float(r)) * sy;
            if (y >= top && y < top + kKeyStep * sy) {
                *row = r;
                *column = c;
                return true;
            }
        }
    }
    return false;
}

void CMenu::AddSlider(float x, float y, float width, float* value) {
    if (m_dwNumSliders >= MAX_SLIDERS) return;
    // The slider's hit box and drawn box start 8 units below the row's top and are 18 units tall.
    m_Sliders[m_dwNumSliders++] = Slider{x, y + 8 * Sy(), width, 18 * Sy(), value};
}

// The load page's list is the save manager's list of saves.
uint32_t CMenu::RefreshSaveList() {
    // The selection points into the list that is about to be rebuilt, so it is dropped first.
    DropSelection();
    m_dwSaveCount = g_SaveMgr.BuildList();
    return m_dwSaveCount;
}

// ---- Pages -----------------------------------------------------------------------------

void CMenu::BuildPage() {
    // This is read before it is overwritten. Whether the load page was already showing decides
    // below whether its place in the list is kept.
    const bool loadPageShown = m_bLoadPageShown;
    m_iPage = m_iRequestedPage;
    m_bLoadPageShown = m_iPage == PAGE_LOAD;
    m_bPageChange = false;
    // Every build ends a key capture, so a capture never outlives the page that started it.
    SetCapture(false);
    m_dwNumEntries = 0;
    m_dwNumSliders = 0;
    m_iHovered = m_iPressed = m_iEdited = -1;
    // A new page starts with nothing hovered, pressed or edited, and fades in from zero.
    m_fPageFade = 0;
    // A button held across the build must not press the new page's entry
    // that happens to lie under it.
    if (m_bButtonDown) m_bIgnoreHeld = true;
    const float sx = Sx(), sy = Sy();
    const char* (*T)(const char*) = [](const char* label) { return g_TextMgr.GetText(label); };
    switch (m_iPage) {
    case PAGE_MAIN:
        BuildMain(sx, sy);
        break;
    case PAGE_NEW_GAME: {
        AddEntry(LABEL, T(">MS1"), 512 * sx, 150 * sy, 1.0f, true, -1, false, false, false);
        const char* levels[] = {">MS2", ">MS3", ">MS4", ">MS5"};
        // Entries 1 to 4 are the levels and Back is entry 5. OnActivate turns entry i into
        // difficulty i - 1.
        for (uint32_t i = 0; i < 4; ++i)
            AddEntry(BUTTON, T(levels[i]), 400 * sx, (230 + kMainStep * float(i)) * sy, 1.0f, false, kGroup,
                     false, false, false);
        AddEntry(BUTTON, T(">MMBack"), 400 * sx, (230 + kMainStep * 5) * sy, 1.0f, false, kGroup, false,
                 false, false);
        break;
    }
    case PAGE_LOAD: {
        char back[TEXT_LEN];
        std::snprintf(back, sizeof back, "%s.", T(">MMBackM"));
        AddEntry(LABEL, T(">MMLoad"), 512 * sx, 80 * sy, 1.0f, true, -1, false, false, false);
        AddEntry(BUTTON, T(">SG03"), 80 * sx, 480 * sy, 1.0f, false, kGroup, false, false, false);
        AddEntry(BUTTON, T(">SG04"), 80 * sx, 518 * sy, 1.0f, false, kGroup, false, false, false);
        AddEntry(BUTTON, back, 80 * sx, 556 * sy, 1.0f, false, kGroup, false, false, false);
        if (m_bConfirmDelete) {
            char question[TEXT_LEN];
            std::snprintf(question, sizeof question, "%s?", T(">SG05"));
            // The question is a disabled label at index 4, and Yes and No become entries 5 and 6,
            // the numbers ActivateLoad tests.
            AddEntry(LABEL, question, 496 * sx, 480 * sy, 1.0f, false, -1, true, false, false);
            AddEntry(BUTTON, T(">MYes"), 496 * sx, 518 * sy, 1.0f, false, kGroup, false, false, false);
            AddEntry(BUTTON, T(">MNo"), 496 * sx, 556 * sy, 1.0f, false, kGroup, false, false, false);
        }
        // The page's own rebuilds (the delete question, a deletion, a device
        // reset) keep the place in the list, so that a delete asked for one
        // save never reaches another.
        RefreshSaveList();
        if (loadPageShown) {
            // A rebuild of the page clamps the first shown save to the last save. For example, 5
            // saves with 7 first shown gives 4, and an empty list gives 0.
            m_dwFirstShown = std::min(m_dwFirstShown, m_dwSaveCount > 0 ? m_dwSaveCount - 1 : 0);
        } else {
            // Arriving from another page starts at the top of the list, with the first row
            // selected.
            m_dwFirstShown = 0;
            m_dwSelectedRow = 0;
        }
        SelectSave();
        break;
    }
    case PAGE_VIDEO: {
        AddEntry(LABEL, T(">MOVideo"), 512 * sx, 80 * sy, 1.0f, true, -1, false, false, false);
        size_t count = 0;
        const VideoCheck* checks = VideoChecks(&count);
        for (size_t i = 0; i < count; ++i) {
            // Indented rows shift right by one settings step, measured with the vertical scale as
            // DrawChecks does, so each entry stays beside its square.
            const float x = kSettingsLeft * sx + (checks[i].indent ? kSettingsStep * sy : 0.0f);
            AddEntry(BUTTON, T(checks[i].label), x, (kSettingsTop + kSettingsStep * float(i)) * sy, 1.0f,
                     false, -1, false, false, checks[i].option != nullptr);
        }
        // The gamma row follows the last table row. With the twelve rows of VideoChecks it lies at
        // 130 + 38 * 12 = 586 units.
        const float gammaRow = (kSettingsTop + kSettingsStep * float(count)) * sy;
        AddEntry(LABEL, T(">MV09"), kSettingsLeft * sx, gammaRow, 1.0f, false, -1, false, false, false);
        // The gamma slider runs from 0 to 1; Render applies it as gamma times 3.
        AddSlider(kSettingsLeft * sx + 108 * sx, gammaRow, 360 * sx, &m_fGammaSlider);
        AddEntry(BUTTON, T(">MMBack"), kSettingsLeft * sx, gammaRow + 2 * kSettingsStep * sy, 1.0f, false,
                 kGroup, false, false, false);
        break;
    }
    case PAGE_AUDIO:
    case PAGE_OPTIONS:
        BuildSettings(sx, sy);
        break;
    case PAGE_KEYS:
        // OK is entry 0 and Cancel is entry 1. Their texts were copied into members at Open.
        AddEntry(BUTTON, m_szOK, 400 * sx, (kKeyTop + kKeyStep * 17) * sy, 1.0f, true, kGroup, false, false,
                 false);
        AddEntry(BUTTON, m_szCancel, 624 * sx, (kKeyTop + kKeyStep * 17) * sy, 1.0f, true, kGroup, false,
                 false, false);
        break;
    case PAGE_INFO:
        AddEntry(BUTTON, T(">MMBack"), 512 * sx, 700 * sy, 1.0f, true, kGroup, false, false, false);
        break;
    case PAGE_QUIT:
        AddEntry(LABEL, T(">MMQuitSure"), 512 * sx, 300 * sy, 1.0f, true, -1, false, false, false);
        AddEntry(BUTTON, T(">MMQuitYes"), 512 * sx, 380 * sy, 1.0f, true, kGroup, false, false, false);
        AddEntry(BUTTON, T(">MMQuitNo"), 512 * sx, 416 * sy, 1.0f, true, kGroup, false, false, false);
        break;
    default:
        break;
    }
}

void CMenu::BuildMain(float sx, float sy) {
    auto T = [](const char* label) { return g_TextMgr.GetText(label); };
    AddEntry(LABEL, T(">MTMain"), 512 * sx, 130 * sy, 1.0f, true, -1, false, false, false);
    // The list is rebuilt here, so Load is disabled exactly when there are no saves.
    const bool noSaves = RefreshSaveList() == 0;
    struct Row {
        const char* label;
        bool disabled;
    };
    const Row rows[] = {{">MMNewGame", false},  {">MMLoad", noSaves}, {">MOAudio", false},
                        {">MOGOptions", false}, {">MOKeys", false},   {">MMInfo", false},
                        {">MMQuit", false}};
    float y = 230;
    for (const Row& r : rows) {
        AddEntry(BUTTON, T(r.label), 120 * sx, y * sy, 2.0f, false, kGroup, r.disabled, false, false);
        y += kMainStep;
    }
    // The last two rows exist only over a loaded world. They are entries 8 and 9, which
    // ActivateMain tests past its table.
    if (GameRunning()) {
        AddEntry(BUTTON, T(">MQBack"), 120 * sx, y * sy, 2.0f, false, kGroup, false, false, false);
        // Reloading is disabled while the save manager holds no pending name.
        AddEntry(BUTTON, T(">MMRLevel"), 120 * sx, (y + kMainStep) * sy, 2.0f, false, kGroup,
                 g_SaveMgr.m_szPendingName[0] == 0, false, false);
    }
}

void CMenu::BuildSettings(float sx, float sy) {
    auto T = [](const char* label) { return g_TextMgr.GetText(label); };
    const float left = kSettingsLeft * sx;
    if (m_iPage == PAGE_AUDIO) {
        AddEntry(LABEL, T(">MOAudio"), 512 * sx, 80 * sy, 1.0f, true, -1, false, false, false);
        // Audio entries 1, 3 and 5 are checkboxes, 2 and 4 are slider labels, and 6 is Back, the
        // numbers ActivateSettings tests.
        AddEntry(BUTTON, T(">MAO1"), 150 * sx, kAudioRows[0] * sy, 1.0f, false, -1, false, false, true);
        AddEntry(LABEL, T(">MAO2"), 150 * sx, kAudioRows[1] * sy, 1.0f, false, -1, false, false, false);
        AddSlider(left + 248 * sx, kAudioRows[1] * sy, 240 * sx, &SoundVolume);
        AddEntry(BUTTON, T(">MAO3"), 150 * sx, kAudioRows[2] * sy, 1.0f, false, -1, false, false, true);
        AddEntry(LABEL, T(">MAO4"), 150 * sx, kAudioRows[3] * sy, 1.0f, false, -1, false, false, false);
        AddSlider(left + 248 * sx, kAudioRows[3] * sy, 240 * sx, &MusicVolume);
        AddEntry(BUTTON, T(">MAO5"), 150 * sx, kAudioRows[4] * sy, 1.0f, false, -1, false, false, true);
        AddEntry(BUTTON, T(">MMBack"), 150 * sx, (kAudioRows[4] + 2 * kSettingsStep) * sy, 1.0f, false,
                 kGroup, false, false, false);
        return;
    }
    AddEntry(LABEL, T(">MOGOptions"), 512 * sx, 80 * sy, 1.0f, true, -1, false, false, false);
    // Options entry 1 is the checkbox, 2 to 4 are slider labels, and 5 is Back.
    AddEntry(BUTTON, T(">MCO1"), 150 * sx, kOptionRows[0] * sy, 1.0f, false, -1, false, false, true);
    AddEntry(LABEL, T(">MCO2"), 150 * sx, kOptionRows[1] * sy, 1.0f, false, -1, false, false, false);
    AddSlider(left + 108 * sx + 240 * sx, kOptionRows[1] * sy, 300 * sx, &OptionMCO2);
    AddEntry(LABEL, T(">MCO3"), 150 * sx, kOptionRows[2] * sy, 1.0f, false, -1, false, false, false);
    AddSlider(left + 108 * sx + 240 * sx, kOptionRows[2] * sy, 300 * sx, &MouseSensitivity);
    AddEntry(LABEL, T(">MCO4"), 150 * sx, kOptionRows[3] * sy, 1.0f, false, -1, false, false, false);
    // This page and the video page share m_fGammaSlider, so both show the same gamma.
    AddSlider(left + 108 * sx + 240 * sx, kOptionRows[3] * sy, 360 * sx, &m_fGammaSlider);
    AddEntry(BUTTON, T(">MMBack"), 150 * sx, (kOptionRows[3] + 2 * kSettingsStep) * sy, 1.0f, false, kGroup,
             false, false, false);
}

// ---- Activation ------------------------------------------------------------------------

void CMenu::OnActivate(uint32_t index) {
    // Indices that are out of range, disabled or labels are ignored. m_dwActivations counts only
    // the rest.
    if (index >= m_dwNumEntries || m_Entries[index].disabled || m_Entries[index].selectable == LABEL) return;
    ++m_dwActivations;
    switch (m_iPage) {
    case PAGE_MAIN:
        ActivateMain(index);
        break;
    case PAGE_NEW_GAME:
        if (index >= 1 && index <= 4)
            NewGame(int32_t(index) - 1);
        else if (index == 5)
            RequestPage(PAGE_MAIN);
        break;
    case PAGE_LOAD:
        ActivateLoad(index);
        break;
    case PAGE_VIDEO:
        ActivateVideo(index);
        break;
    case PAGE_AUDIO:
    case PAGE_OPTIONS:
        ActivateSettings(index);
        break;
    case PAGE_KEYS:
        // Either button ends a capture in progress before the bindings are saved or loaded, and
        // both return to the main page.
        SetCapture(false);
        if (index == 0)
            g_CommandMgr.SaveKeys();
        else
            g_CommandMgr.LoadKeys();
        RequestPage(PAGE_MAIN);
        break;
    case PAGE_INFO:
        RequestPage(PAGE_MAIN);
        break;
    case PAGE_QUIT:
        if (index == 1) {
            // Close puts back the game's keyboard, mouse and camera before the engine is asked to
            // quit.
            Close();
            g_Engine.Quit();
        } else if (index == 2) {
            RequestPage(PAGE_MAIN);
        }
        break;
    default:
        break;
    }
}

void CMenu::ActivateMain(uint32_t index) {
    // The table is indexed by entry: entry 0 is the title label, and -1 marks it as leading
    // nowhere.
    static constexpr int32_t kTargets[] = {-1,           PAGE_NEW_GAME, PAGE_LOAD, PAGE_AUDIO,
                                           PAGE_OPTIONS, PAGE_KEYS,     PAGE_INFO, PAGE_QUIT};
    if (index < std::size(kTargets)) {
        // The info page starts the roll from its beginning.
        if (kTargets[index] == PAGE_INFO) g_Credits.Init();
        if (kTargets[index] >= 0) RequestPage(kTargets[index]);
        return;
    }
    if (index == 8) Close();
    if (index == 9) ReloadLastSave();
}

void CMenu::ActivateLoad(uint32_t index) {
    // This is fetched once. It is null when nothing is selected or the list was rebuilt since the
    // selection was made.
    const SaveListEntry* selected = SelectedSave();
    if (index == 1) {
        // Loading needs a selection whose save file still exists on disk.
        if (!selected || !os::FileExists(selected->szPath)) return;
        char name[sizeof selected->szName];
        std::memcpy(name, selected->szName, sizeof name);
        Close();
        g_SaveMgr.Load(name);
    } else if (index == 2) {
        if (!selected) return;
        m_bConfirmDelete = true;
        // The page is rebuilt so that it shows the question and its Yes and No.
        RequestPage(PAGE_LOAD);
    } else if (index == 3) {
        // During the question, Back withdraws it instead of leaving the page.
        if (m_bConfirmDelete) {
            m_bConfirmDelete = false;
            RequestPage(PAGE_LOAD);
        } else {
            RequestPage(PAGE_MAIN);
        }
    } else if (index == 5 && m_bConfirmDelete) {
        // The selection may have moved off the list during the question.
        if (selected) {
            os::DeleteFile(selected->szPath);
            os::DeleteFile(selected->szThumbPath);
        }
        m_bConfirmDelete = false;
        RequestPage(PAGE_LOAD);
    } else if (index == 6 && m_bConfirmDelete) {
        m_bConfirmDelete = false;
        RequestPage(PAGE_LOAD);
    }
}

void CMenu::ActivateVideo(uint32_t index) {
    size_t count = 0;
    const VideoCheck* checks = VideoChecks(&count);
    if (index == count + 3) {
        RequestPage(PAGE_MAIN);
        return;
    }
    if (index < 1 || index > count) return;
    // Entry i is table row i - 1, since entry 0 is the title. A heading row has no option and
    // changes nothing.
    const VideoCheck& c = checks[index - 1];
    if (!c.option) return;
    *c.option = !*c.option;
    // Depth of field needs the post-processing under it.
    if (c.option == &DrawPostprocess && !DrawPostprocess) OptionMV08 = false;
    // Turning OptionMV08 on while DrawPostprocess is off is undone at once.
    if (c.option == &OptionMV08 && !DrawPostprocess) OptionMV08 = false;
    // Rows flagged shadowTargets force a shadow render after the toggle.
    if (c.shadowTargets) renderpasses::ForceShadowRender();
    // Every toggle is written to the video configuration at once, not at close.
    WriteVideoConfig();
}

void CMenu::ActivateSettings(uint32_t index) {
    if (m_iPage == PAGE_AUDIO) {
        if (index == 1) sound = !sound;
        if (index == 3) MusicEnabled = !MusicEnabled;
        if (index == 5) OptionMenuByte = !OptionMenuByte;
        if (index == 6) RequestPage(PAGE_MAIN);
        return;
    }
    if (index == 1) OptionMCO1 = !OptionMCO1;
    if (index == 5) RequestPage(PAGE_MAIN);
}

void CMenu::NewGame(int32_t difficulty) {
    Difficulty = difficulty;
    // Health and the death flag are reset before Close. The weapons, script variables, frame count
    // and objective are cleared after it, and then the start world is set.
    g_Player.SetHealth(PlayerMaxHealth, true);
    PlayerDead = 0;
    Close();
    g_WeaponMgr.ClearWeaponSlots();
    g_WeaponMgr.Reset();
    g_GameAI.ResetVariables();
    g_MainGame.m_dwGameFrames = 0;
    g_Objective.Clear();
    g_Engine.SetWorldToStart(kNewGameWorld);
    g_Panel.ResetStandUpHint();
}

void CMenu::ReloadLastSave() {
    g_Player.SetHealth(PlayerMaxHealth, true);
    PlayerDead = 0;
    char name[sizeof g_SaveMgr.m_szPendingName];
    std::memcpy(name, g_SaveMgr.m_szPendingName, sizeof name);
    Close();
    g_SaveMgr.Load(name);
}

// ---- Open and close --------------------------------------------------------------------

void CMenu::Open(bool startMenu, int32_t page) {
    // Opening a second time does nothing, so the stored game state is never overwritten by the
    // menu's own.
    if (m_bOpen) return;
    m_bStartMenu = startMenu;
    m_fStoredTimeSpeed = GlobalTimeSpeed;
    // Only a menu opened over a game stops the music director; Close resumes it only when a world
    // is loaded.
    if (!startMenu) g_MusicDirector.StopMusic();
    g_SoundMgr.Music_Play(kMusic, true);
    LoadTextures();
    // Gamma from 0 to 3 maps to the slider's 0 to 1, so gamma 1.5 gives 0.5. The set copy lets
    // Render apply only real changes.
    m_fGammaSlider = g_Camera.GetGamma() / 3.0f;
    m_fGammaSliderSet = m_fGammaSlider;
    std::snprintf(m_szOK, sizeof m_szOK, "%s", g_TextMgr.GetText(">MMOK"));
    std::snprintf(m_szCancel, sizeof m_szCancel, "%s", g_TextMgr.GetText(">MMCancel"));
    g_CommandMgr.ReleaseKeyboard();
    g_Engine.m_bKeyboardCreated = 0;
    // The cursor is read from, and clamps, the mouse's own yaw and pitch. The mouse state and
    // camera orientation are therefore kept here and put back by Close.
    m_StoredMouse = g_Mouse.m_State;
    g_Camera.GetOrientation(&m_StoredOrientation);
    m_fMenuTime = 0;
    g_MenuOverlay.Start();
    // The cover starts fully opaque, and DrawOpenFade lowers it over one second of frames.
    m_fOpenFade = 1.0f;
    m_bOpen = true;
    g_Engine.m_bWorldShown = 0;
    RequestPage(page);
    SetCapture(false);
    m_bShift = m_bCaps = false;
    m_bConfirmDelete = false;
    m_bLoadPageShown = false;
    m_iHovered = m_iPressed = m_iEdited = -1;
    // A button already held at opening is ignored until it is released.
    m_bButtonDown = g_Mouse.m_State.buttons[0] != 0;
    m_bIgnoreHeld = m_bButtonDown;
}

void CMenu::Close() {
    if (!m_bOpen) return;
    SetCapture(false);
    ReleaseTextures();
    // Volumes come back from the options, since Update holds the effects volume at zero while the
    // menu is open.
    g_SoundMgr.Music_SetVolume(MusicVolume);
    g_SoundMgr.SetVolume(SoundVolume);
    g_SoundMgr.Music_Stop();
    g_SoundMgr.Music_Release();
    // Bindings are saved on every close, whatever page was showing.
    g_CommandMgr.SaveKeys();
    g_Mouse.m_State = m_StoredMouse;
    g_Engine.CreateKeyboard();
    g_Engine.m_bWorldShown = 1;
    g_Camera.SetOrientation(m_StoredOrientation);
    m_dwNumEntries = 0;
    m_dwNumSliders = 0;
    m_bLoadPageShown = false;
    DropSelection();
    m_bOpen = false;
    // The music director resumes only when a world is loaded.
    if (GameRunning()) g_MusicDirector.ResumeMusic();
    // The stored speed is restored, since Update forces it to 1 each frame.
    GlobalTimeSpeed = m_fStoredTimeSpeed;
}

// ---- The frame -------------------------------------------------------------------------

void CMenu::Update() {
    if (!m_bOpen) return;
    m_fFrameTime = g_Engine.m_fFrameTime;
    m_fMenuTime += m_fFrameTime;
    m_bDoubleClick = false;
    // The time since the last click feeds the double-click test in PickSaveRow.
    m_fTimeSinceClick += m_fFrameTime;
    GlobalTimeSpeed = 1.0f;
    g_MenuOverlay.Update(m_fFrameTime);
    // Until the decoration stands still the menu shows no page and takes no
    // mouse input; keys still arrive through OnKeyDown.
    if (!g_MenuOverlay.IsStill()) return;
    // The page is built only here, after the overlay stands still, so no page appears while the
    // decoration moves.
    if (m_bPageChange) BuildPage();
    UpdateMouse();
    // An activation inside UpdateMouse may have closed the menu.
    if (!m_bOpen) return;
    if (m_iPage == PAGE_KEYS) UpdateKeyCapture();
    // The page fades in at FADE_PER_SECOND, capped at fully shown.
    m_fPageFade = std::min(m_fPageFade + FADE_PER_SECOND * m_fFrameTime, 1.0f);
    g_SoundMgr.Music_SetVolume(MusicVolume);
    // Effects are silent while the menu is open. Music keeps its option volume and is paused or
    // resumed with MusicEnabled every frame.
    g_SoundMgr.SetVolume(0.0f);
    if (MusicEnabled)
        g_SoundMgr.Music_Resume();
    else
        g_SoundMgr.Music_Pause();
}

void CMenu::PlaceCursor() {
    EMouse::State& s = g_Mouse.m_State;
    constexpr double pi = std::numbers::pi;
    // Yaw and pitch are clamped to 0..pi in the shared mouse state itself, then mapped linearly
    // across the screen. On a 1280-wide screen, yaw pi/2 gives x 640, and yaw pi is held 8 units
    // short of the edge.
    s.yaw = std::clamp(s.yaw, 0.0, pi);
    s.pitch = std::clamp(s.pitch, 0.0, pi);
    const float w = float(screenwidth), h = float(screenheight);
    m_fCursorX = std::min(float(s.yaw / pi) * w, w - 8 * Sx());
    m_fCursorY = std::min(float(s.pitch / pi) * h, h - 8 * Sy());
}

void CMenu::UpdateMouse() {
    PlaceCursor();
    const bool down = g_Mouse.m_State.buttons[0] != 0;
    const bool wasDown = m_bButtonDown;
    m_bButtonDown = down;
    // After an open or a rebuild with the button held, input waits for the release. The release
    // frame itself is also swallowed, so it activates nothing.
    if (m_bIgnoreHeld) {
        if (down) return;
        m_bIgnoreHeld = false;
        return;
    }
    const int32_t hovered = HitEntry(m_fCursorX, m_fCursorY);
    // The hover sound plays only on entering a new entry, not on leaving one for empty space.
    if (hovered != m_iHovered) {
        if (hovered >= 0) {
            g_SoundMgr.PlaySoundOnce(kHoverSound, 1.0f, 0.0f);
            ++m_dwHoverSounds;
        }
        m_iHovered = hovered;
    }
    // Each slider under the held cursor takes its value from the cursor's place along it. A slider
    // at x 300 and 300 wide, with the cursor at 450, gets 0.5.
    if (down) {
        for (uint32_t i = 0; i < m_dwNumSliders; ++i) {
            const Slider& s = m_Sliders[i];
            if (!s.value || m_fCursorX < s.x || m_fCursorX > s.x + s.width || m_fCursorY < s.y ||
                m_fCursorY > s.y + s.height)
                continue;
            *s.value = std::clamp((m_fCursorX - s.x) / s.width, 0.0f, 1.0f);
        }
    }
    if (down && !wasDown) {
        m_iPressed = hovered;
        if (m_iPage == PAGE_KEYS) {
            uint32_t row = 0, column = 0;
            // A click outside every key cell turns capture off. The row and column are stored
            // either way but are read only while capturing.
            SetCapture(KeyCellAt(m_fCursorX, m_fCursorY, &row, &column));
            m_dwCaptureRow = row;
            m_dwCaptureColumn = column;
        }
        if (hovered >= 0 && m_Entries[hovered].selectable == TEXT_ENTRY) {
            m_iEdited = hovered;
            // Editing starts with the cursor after the entry's last character.
            m_dwEditCursor = uint32_t(std::strlen(m_Entries[hovered].text));
        }
        if (m_iPage == PAGE_LOAD) OnSaveListClick(); // may close the menu
    } else if (!down && wasDown) {
        const int32_t pressed = m_iPressed;
        m_iPressed = -1;
        // Release activates the button under the cursor at the moment of release, provided the
        // press began on some entry. A press on empty space does nothing.
        if (pressed >= 0 && hovered >= 0 && m_Entries[hovered].selectable == BUTTON)
            OnActivate(uint32_t(hovered));
    }
}

void CMenu::UpdateKeyCapture() {
    // Capture waits while the mouse button is held, so the click that started it is not taken as
    // the key.
    if (!m_bCapturing || m_bButtonDown || m_bIgnoreHeld) return;
    // The first key that is down and has a name wins. It is first removed from both slots of every
    // command, so one key never drives two commands.
    for (uint32_t code = 0; code < NUM_KEY_NAMES; ++code) {
        if (!g_CommandMgr.IsKeyDown(code) || !g_CommandMgr.GetKeyName(code)[0]) continue;
        for (uint32_t c = 0; c < NUM_COMMANDS; ++c)
            for (uint32_t slot = 0; slot < 2; ++slot)
                if (g_CommandMgr.GetBinding(c, slot) == code) g_CommandMgr.SetBinding(c, slot, 0);
        g_CommandMgr.SetBinding(KEY_ROWS[m_dwCaptureRow].command, m_dwCaptureColumn, code);
        SetCapture(false);
        // A mouse button taken as the key must not press what lies under it.
        m_bIgnoreHeld = true;
        return;
    }
}

// The game keyboard is released while the menu is open, which would leave
// the key states as they stood at the opening (the key that opened the menu
// still down): a capture reads a keyboard of its own, from cleared states.
void CMenu::SetCapture(bool on) {
    if (on && !m_bCapturing) {
        // This clears the first KEY_MOUSE_BUTTON0 bytes of the key states before the capture
        // keyboard is made.
        std::memset(g_CommandMgr.m_KeyStates, 0, KEY_MOUSE_BUTTON0);
        g_CommandMgr.CreateKeyboard(g_Engine.m_hWnd);
    } else if (!on && m_bCapturing) {
        g_CommandMgr.ReleaseKeyboard();
    }
    m_bCapturing = on;
}

void CMenu::OnKeyDown(uint32_t key) {
    namespace vk = window::vk;
    // Escape first leaves editing. Otherwise an in-game menu closes, and a start menu goes from
    // main to the quit page, or from any other page back to main.
    if (key == vk::Escape) {
        if (m_iEdited >= 0) {
            m_iEdited = -1;
        } else if (!m_bStartMenu) {
            Close();
        } else {
            RequestPage(m_iPage == PAGE_MAIN ? PAGE_QUIT : PAGE_MAIN);
        }
        return;
    }
    if (key == vk::F8) {
        g_Engine.m_bScreenshotRequest = 1;
        return;
    }
    if (key == vk::Shift) {
        m_bShift = true;
        return;
    }
    if (key == vk::Capital) {
        m_bCaps = !m_bCaps;
        return;
    }
    EditKey(key);
}

void CMenu::OnKeyUp(uint32_t key) {
    if (key == window::vk::Shift) m_bShift = false;
}

void CMenu::EditKey(uint32_t key) {
    namespace vk = window::vk;
    // With no entry being edited, keys other than those above do nothing.
    if (m_iEdited < 0 || uint32_t(m_iEdited) >= m_dwNumEntries) return;
    char* text = m_Entries[m_iEdited].text;
    const uint32_t len = uint32_t(std::strlen(text));
    // The cursor is clamped in case the entry's text changed since editing began.
    m_dwEditCursor = std::min(m_dwEditCursor, len);
    switch (key) {
    case vk::Back:
        if (m_dwEditCursor > 0) {
            // Backspace moves the tail and its terminator one place left over the character before
            // the cursor: "abc" with the cursor at 2 becomes "ac" with the cursor at 1.
            std::memmove(text + m_dwEditCursor - 1, text + m_dwEditCursor, len - m_dwEditCursor + 1);
            --m_dwEditCursor;
        }
        return;
    case vk::Delete:
        if (m_dwEditCursor < len)
            std::memmove(text + m_dwEditCursor, text + m_dwEditCursor + 1, len - m_dwEditCursor);
        return;
    case vk::Left:
        if (m_dwEditCursor > 0) --m_dwEditCursor;
        return;
    case vk::Right:
        if (m_dwEditCursor < len) ++m_dwEditCursor;
        return;
    case vk::Return:
        m_iEdited = -1;
        return;
    default:
        break;
    }
    // Capitals come when exactly one of Shift and Caps Lock is on.
    const char c = TypedChar(key, m_bShift != m_bCaps);
    // Keys with no character, and text already EDIT_MAX long, add nothing.
    if (!c || len >= EDIT_MAX) return;
    // The tail and its terminator move one place right to open a gap at the cursor.
    std::memmove(text + m_dwEditCursor + 1, text + m_dwEditCursor, len - m_dwEditCursor + 1);
    text[m_dwEditCursor++] = c;
}

// ---- Drawing ---------------------------------------------------------------------------

void CMenu::InitOverlay() {
    m_bOverlay = true;
    g_MenuOverlay.LoadTextures();
}

// The device goes: the menu's pictures go with it (an open menu makes them
// again on the next device).
void CMenu::ReleaseOverlay() {
    m_bOverlay = false;
    ReleaseTextures();
    g_MenuOverlay.ReleaseTextures();
}

void CMenu::LoadTextures() {
    // Without a device nothing would be made, yet marked made: the next
    // device's menu would draw no squares, sliders or arrows.
    if (m_bTexturesLoaded || !g_pD3DInterface) return;
    m_bTexturesLoaded = true;
    const float w = float(screenwidth), h = float(screenheight);
    // Two full-screen quads come from one picture: m_Black is drawn opaque black, and m_OpenCover
    // gets its colour from DrawOpenFade each frame.
    m_Black.Create("czarne.tga", 0, 0, w, h, 0xFF000000);
    m_Cursor.Create("hud_kursor.tga", 0, 0, 32 * Sx(), 32 * Sy(), 0xFFFFFFFF);
    m_Highlight.Create("menu_pasek_pod_menu.tga", 0, 0, 1, 1, 0xFFFFFFFF);
    m_SquareOff.Create("hud_menu_square.tga", 0, 0, 64, 64, kSquareColour);
    m_SquareOn.Create("hud_menu_square_check.tga", 0, 0, 64, 64, kSquareColour);
    m_SliderBar.Create("menu_slider_bar.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    m_SliderFill.Create("menu_slider.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    m_OpenCover.Create("czarne.tga", 0, 0, w, h, 0xFFFFFFFF);
    m_Panel.Create("bialy.tga", 0, 0, 64, 64, kPanelColour);
    m_ListThumb.Create("menu_load_slider.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    const float arrow = 32 * Sx();
    m_ArrowUp[0].Create("menu_arrow_up_normal.tga", 0, 0, arrow, arrow, 0xFFFFFFFF);
    m_ArrowUp[1].Create("menu_arrow_up_pressed.tga", 0, 0, arrow, arrow, 0xFFFFFFFF);
    m_ArrowDown[0].Create("menu_arrow_down_normal.tga", 0, 0, arrow, arrow, 0xFFFFFFFF);
    m_ArrowDown[1].Create("menu_arrow_down_pressed.tga", 0, 0, arrow, arrow, 0xFFFFFFFF);
    // A non-zero result is taken as failure and only printed; the menu is still drawn without the
    // background.
    if (m_Background.LoadFromFile("misc\\menu\\menu.bmp", true, 0, 0) != 0)
        g_Console.Print("misc\\menu\\menu.bmp: no menu background");
}

void CMenu::ReleaseTextures() {
    if (!m_bTexturesLoaded) return;
    m_bTexturesLoaded = false;
    m_Black.Release();
    m_Cursor.Release();
    m_Highlight.Release();
    m_SquareOff.Release();
    m_SquareOn.Release();
    m_SliderBar.Release();
    m_SliderFill.Release();
    m_OpenCover.Release();
    m_Panel.Release();
    m_ListThumb.Release();
    for (ERect* q : {&m_ArrowUp[0], &m_ArrowUp[1], &m_ArrowDown[0], &m_ArrowDown[1]})
        q->Release();
    m_Background.Release();
    m_Thumbnail.Release();
    ForgetBackdrop();
}

bool CMenu::CoversScreen() const {
    // The screen counts as covered when the black quad exists or the background is at least the
    // screen's size.
    return m_Black.IsCreated() || (m_Background.GetWidth() >= uint32_t(screenwidth) &&
                                   m_Background.GetHeight() >= uint32_t(screenheight));
}

void CMenu::Render() {
    if (!m_bOpen) return;
    // Gamma is set only when the slider moved since the last apply.
    if (m_fGammaSlider != m_fGammaSliderSet) {
        g_Camera.SetGamma(m_fGammaSlider * 3.0f);
        m_fGammaSliderSet = m_fGammaSlider;
    }
    // This runs every frame. It returns at once while the pictures exist and remakes them after
    // ReleaseOverlay dropped them.
    LoadTextures();
    DrawBackdrop();
    g_MenuOverlay.RenderMoving();
    // The load list is not drawn while a page change waits to be built.
    if (m_bLoadPageShown && !m_bPageChange) {
        DrawSaveScrollBar();
        DrawSaveList();
    }
    DrawChecks();
    if (m_iPage == PAGE_INFO) g_Credits.Render();
    // Texts are drawn after the squares and before the sliders, the cursor and the open fade,
    // which lies over everything.
    g_Font.BeginText();
    g_Font.BeginBatch(); // DrawEntries draws what is gathered before each highlight
    if (m_iPage == PAGE_KEYS) DrawKeyTable();
    DrawEntries();
    g_Font.EndBatch();
    g_Font.EndText();
    DrawSliders();
    m_Cursor.SetRect(m_fCursorX, m_fCursorY, m_fCursorX + 32 * Sx(), m_fCursorY + 32 * Sy());
    m_Cursor.RenderStandalone(true, true);
    DrawOpenFade();
}

// Once the left, right and lower strips stand still over a screen the menu
// covers, nothing beneath the disc, the texts and the upper strip changes:
// the frame that first draws them at rest copies the back buffer, and the
// frames after put the copy back, the same pixels, for one copy in place of
// a screen and more of blended quads. A menu over the world (no black and a
// smaller background) draws it all every frame. Dropped at every close and
// with the device.
void CMenu::DrawBackdrop() {
    const bool still = g_MenuOverlay.StripsStill() && CoversScreen();
    if (still && m_BackdropCopy.GetWidth() == uint32_t(screenwidth) &&
        m_BackdropCopy.GetHeight() == uint32_t(screenheight)) {
        m_BackdropCopy.Draw(0, 0);
        return;
    }
    // The background is copied over every pixel of the screen when it is
    // there at the screen's size: the black under it would never be seen.
    if (m_Background.GetWidth() < uint32_t(screenwidth) || m_Background.GetHeight() < uint32_t(screenheight))
        m_Black.RenderStandalone(true, false);
    m_Background.Draw(0, 0);
    g_MenuOverlay.RenderStrips();
    // Only one capture is tried, so a failed one is not repeated every frame.
    if (still && !m_bBackdropTried) {
        m_bBackdropTried = true;
        m_BackdropCopy.CaptureBackBuffer();
    }
}

namespace {

// A rectangle of `quad`'s picture, from user memory in the quad's colour
// (the caller binds the picture): a quad placed several times a frame would
// otherwise be written anew in its buffer before each draw.
void DrawRect(const ERect& quad, float left, float top, float right, float bottom, float u1 = 1.0f) {
    quad.RenderQuad(left, top, right, top, right, bottom, left, bottom, 0, u1, 0, 1, 1.0f);
}

} // namespace

void CMenu::DrawChecks() {
    CheckSquare squares[16];
    // There is room for 16 squares; the video page needs 10.
    const size_t n = CheckSquares(m_iPage, squares, std::size(squares));
    // A page still to be built shows none of its squares.
    if (n == 0 || m_bPageChange || !m_SquareOff.IsCreated() || !m_SquareOn.IsCreated()) return;
    const float sx = Sx(), sy = Sy();
    const float shift = kShadowOffset * sx;
    m_SquareOff.BeginRender2D(false);
    uint32_t bound = 0;
    for (size_t i = 0; i < n; ++i) {
        const CheckSquare& c = squares[i];
        // The picture is rebound only when it differs from the one bound for the previous square.
        ERect& quad = *c.option ? m_SquareOn : m_SquareOff;
        if (quad.GetTextureId() != bound) {
            bound = quad.GetTextureId();
            engineframe::Installed().SetTexture(0, bound);
        }
        const float left = c.left * sx + (c.indent ? kSettingsStep * sy : 0.0f), top = c.top * sy;
        const float right = left + kSquareSide * sx, bottom = top + kSquareSide * sy;
        // Each square is drawn twice with one quad. First comes the black shadow, shifted 2 units
        // right and down (the shift is measured with Sx on both axes), then the square in its own
        // colour.
        quad.m_dwColor = kShadowColour;
        DrawRect(quad, left + shift, top + shift, right + shift, bottom + shift);
        quad.m_dwColor = kSquareColour;
        DrawRect(quad, left, top, right, bottom);
    }
    m_SquareOff.EndRender2D();
}

void CMenu::DrawSliders() {
    if (m_dwNumSliders == 0 || !m_SliderBar.IsCreated() || !m_SliderFill.IsCreated()) return;
    const float sx = Sx(), sy = Sy();
    const uint32_t bar = m_SliderBar.GetTextureId(), fill = m_SliderFill.GetTextureId();
    m_SliderBar.BeginRender2D(false);
    for (uint32_t i = 0; i < m_dwNumSliders; ++i) {
        const Slider& s = m_Sliders[i];
        engineframe::Installed().SetTexture(0, bar);
        // The bar is drawn 4 units larger than the slider on each side, around the fill.
        DrawRect(m_SliderBar, s.x - 4 * sx, s.y - 4 * sy, s.x + s.width + 4 * sx, s.y + s.height + 4 * sy);
        if (!s.value) continue;
        // The picture is cut at the value, not squeezed into it.
        const float v = *s.value > 0 ? std::min(*s.value, 1.0f) : 0.0f; // NaN shows empty
        engineframe::Installed().SetTexture(0, fill);
        // The fill picture is cut at v through its right texture coordinate. A value of 0.25 on a
        // slider 240 pixels wide draws 60 pixels showing the left quarter of the picture.
        DrawRect(m_SliderFill, s.x, s.y, s.x + s.width * v, s.y + s.height, v);
    }
    m_SliderBar.EndRender2D();
}

// ---- The load page's list -----------------------------------------------------------------

const char* CMenu::RowText(const SaveListEntry& e) {
    // A save with no title is shown by its name.
    return e.szTitle[0] ? e.szTitle : e.szName;
}

const SaveListEntry* CMenu::SelectedSave() const {
    // The build counter makes a selection taken from an older list read as none.
    return m_dwSelectedBuild == g_SaveMgr.m_dwListBuilds ? m_pSelectedSave : nullptr;
}

void CMenu::DropSelection() {
    m_pSelectedSave = nullptr;
    m_szSelectedTitle[0] = 0;
    m_Thumbnail.Release();
}

// An empty list (its last save just deleted) selects nothing: the old
// selection pointed into the list that was rebuilt, and its picture goes.
void CMenu::SelectSave() {
    DropSelection();
    const std::vector<SaveListEntry>& list = g_SaveMgr.List();
    // The sum is taken in 64 bits, so it cannot wrap around past the list size.
    const uint64_t at = uint64_t(m_dwFirstShown) + m_dwSelectedRow;
    if (at >= list.size()) return;
    m_pSelectedSave = &list[size_t(at)];
    m_dwSelectedBuild = g_SaveMgr.m_dwListBuilds;
    m_Thumbnail.Load(m_pSelectedSave->szThumbPath, uint32_t(kThumbWidth * Sx()),
                     uint32_t(kThumbHeight * Sy()));
    CopyCut(m_szSelectedTitle, RowText(*m_pSelectedSave));
    SetEntryText(4, m_szSelectedTitle, false, m_iPage == PAGE_LOAD);
}

float CMenu::ThumbTop() const {
    const float sx = Sx(), sy = Sy();
    // The track runs between the two arrow buttons, whose height is measured with Sx.
    const float top = kListTop * sy + kBarButton * sx, bottom = kListBottom * sy - kBarButton * sx;
    if (m_dwSaveCount == 0) return top;
    // The thumb's place is the first shown save's share of the list along the track. At scale 1
    // the track runs 164 to 416, so 10 saves with 5 first shown give 164 + 0.5 * 252 = 290.
    return top + float(m_dwFirstShown) / float(m_dwSaveCount) * (bottom - top);
}

void CMenu::StepArrow(bool down) {
    if (!down) {
        // Up moves the selection first, and scrolls the list only from the top visible row.
        if (m_dwSelectedRow > 0)
            --m_dwSelectedRow;
        else if (m_dwFirstShown > 0)
            --m_dwFirstShown;
        return;
    }
    if (uint64_t(m_dwFirstShown) + m_dwSelectedRow + 1 >= m_dwSaveCount) return; // the last save
    // Down moves the selection until the last visible row, then scrolls the list under it.
    if (m_dwSelectedRow + 1 < m_dwVisibleRows)
        ++m_dwSelectedRow;
    else
        ++m_dwFirstShown;
}

void CMenu::DrawSaveScrollBar() {
    const float sx = Sx(), sy = Sy();
    const float top = kListTop * sy + kBarButton * sx, bottom = kListBottom * sy - kBarButton * sx;
    const float left = kBarLeft * sx, right = kBarRight * sx, button = kBarButton * sx;
    const float x = m_fCursorX, y = m_fCursorY;
    const bool held = g_Mouse.m_State.buttons[0] != 0;
    // These are kept so that changes made below lead to one reselection at the end.
    const uint32_t firstShown = m_dwFirstShown, selectedRow = m_dwSelectedRow;

    if (SelectedSave()) m_Thumbnail.Draw(int32_t(kThumbLeft * sx), int32_t(kThumbTop * sy));
    m_Panel.BeginRender2D(false);
    // Two places of one quad in a frame: drawn from user memory (ERect::RenderQuad).
    engineframe::Installed().SetTexture(0, m_Panel.GetTextureId());
    DrawRect(m_Panel, 496 * sx, kListTop * sy, 912 * sx, kListBottom * sy);
    DrawRect(m_Panel, left, kListTop * sy, right, kListBottom * sy);

    float thumbTop = ThumbTop();
    // Dragging inside the track, away from the half-button margins, sets the first shown save. At
    // scale 1 with 10 saves, y 302 gives trunc(126 / 252 * 10) = 5, capped at the last save.
    if (held && m_dwSaveCount > 0 && Inside(x, y, left, top + button / 2, right, bottom - button / 2)) {
        const float at = std::trunc((y - top - button / 2) / (bottom - top) * float(m_dwSaveCount));
        m_dwFirstShown = uint32_t(std::min(at, float(m_dwSaveCount - 1)));
        // While dragging, the thumb follows the cursor instead of the list.
        thumbTop = y - button / 2;
    }
    // The thumb is kept from running past the down arrow.
    m_fThumbTop = thumbTop = std::min(thumbTop, bottom - button);
    m_ListThumb.SetRect(left, thumbTop, right, thumbTop + button);
    m_ListThumb.Render(true);

    const bool upHeld = held && Inside(x, y, left, kListTop * sy, right, kListTop * sy + button);
    const bool downHeld = held && Inside(x, y, left, bottom, right, kListBottom * sy);
    if (upHeld || downHeld) {
        // A press steps at once, then every ARROW_REPEAT while held.
        m_fRepeatTimer -= m_fFrameTime;
        if (m_fRepeatTimer <= 0) {
            StepArrow(downHeld);
            m_fRepeatTimer = ARROW_REPEAT;
        }
    } else {
        // The timer is reset on release, so the next press steps at once.
        m_fRepeatTimer = 0;
    }
    ERect& up = m_ArrowUp[upHeld ? 1 : 0];
    up.SetRect(left, kListTop * sy, right, kListTop * sy + button);
    up.Render(true);
    ERect& down = m_ArrowDown[downHeld ? 1 : 0];
    down.SetRect(left, bottom, right, kListBottom * sy);
    down.Render(true);
    m_Panel.EndRender2D();

    // Any scroll or move of the selection reloads the selected save and its thumbnail.
    if (m_dwFirstShown != firstShown || m_dwSelectedRow != selectedRow) SelectSave();
}

void CMenu::DrawSaveList() {
    const float sx = Sx(), sy = Sy();
    g_Font.BeginText();
    g_Font.BeginBatch();
    if (const SaveListEntry* s = SelectedSave()) {
        g_Font.Print(s->szDate, kDetailsRight * sx, kDateTop * sy, COLOUR_DISABLED, kTextSize, kWidthFont,
                     false, true);
        g_Font.Print(s->szDifficulty, kDetailsRight * sx, kDifficultyTop * sy, COLOUR_DISABLED, kTextSize,
                     kWidthFont, false, true);
    }
    // Every listed save takes a row, so that the rows, the selection and the
    // arrows count the same saves.
    const std::vector<SaveListEntry>& list = g_SaveMgr.List();
    // PickSaveRow reads this count to reject clicks on rows that hold no save.
    m_dwRowsDrawn = 0;
    for (size_t i = m_dwFirstShown; i < list.size() && m_dwRowsDrawn < m_dwVisibleRows; ++i) {
        const uint32_t r = m_dwRowsDrawn++;
        g_Font.Print(RowText(list[i]), kRowLeft * sx, (kListTop + kRowStep * float(r)) * sy,
                     r == m_dwSelectedRow ? COLOUR_PRESSED : COLOUR_DISABLED, kTextSize, kWidthFont, false,
                     false);
    }
    g_Font.EndBatch();
    g_Font.EndText();
}

bool CMenu::PickSaveRow() {
    // Rows cannot be picked while the delete question is showing, so the selection cannot move
    // under it.
    if (m_bConfirmDelete || m_dwVisibleRows == 0) return false;
    const float sx = Sx(), sy = Sy();
    for (uint32_t r = 0; r < m_dwVisibleRows; ++r) {
        const float top = kListTop * sy + kRowStep * sy * float(r);
        if (!Inside(m_fCursorX, m_fCursorY, kRowLeft * sx, top, kRowRight * sx, top + kRowStep * sy))
            continue;
        if (r >= m_dwRowsDrawn) return false; // a row that holds no save
        m_dwSelectedRow = r;
        SelectSave();
        // A double click is a second click on the same row within DOUBLE_CLICK seconds.
        m_bDoubleClick = r == m_dwLastClickedRow && m_fTimeSinceClick < DOUBLE_CLICK;
        m_dwLastClickedRow = r;
        m_fTimeSinceClick = 0;
        return true;
    }
    return false;
}

void CMenu::OnSaveListClick() {
    // Only a double click loads, and only a save that passes the version check; a single click
    // just selects.
    if (!PickSaveRow() || !m_bDoubleClick) return;
    const SaveListEntry* selected = SelectedSave();
    if (!selected || !g_SaveMgr.CheckVersion(selected->szName)) return;
    char name[sizeof selected->szName];
    std::memcpy(name, selected->szName, sizeof name);
    Close();
    g_SaveMgr.Load(name);
}

void CMenu::DrawOpenFade() {
    m_fOpenFade -= m_fFrameTime;
    // The fade runs from 1 to 0 over one second of frame time. A fade of 0.5 gives alpha 127,
    // colour 0x7F000000.
    if (m_fOpenFade < 0 || !m_OpenCover.IsCreated()) return;
    m_OpenCover.SetColor(uint32_t(m_fOpenFade * 255.0f) << 24);
    m_OpenCover.BeginRender2D(false);
    m_OpenCover.Render(true);
    m_OpenCover.EndRender2D();
}

void CMenu::DrawEntries() {
    const float sx = Sx(), sy = Sy();
    const float fade = std::clamp(m_fPageFade, 0.0f, 1.0f);
    // The page fade becomes the alpha of every entry's text.
    const uint32_t alpha = uint32_t(fade * 255.0f) << 24;
    for (uint32_t i = 0; i < m_dwNumEntries; ++i) {
        const Entry& e = m_Entries[i];
        // During a page change only grouped entries are drawn.
        if (m_bPageChange && e.appearGroup < 0) continue;
        if (e.appearGroup >= 0) {
            const float right = e.x + (180 + (e.checkbox ? 32 : 0)) * sx;
            g_Font.FlushBatch(); // the texts before it lie under it
            // The highlight bar's alpha reaches 180 at full fade, so it never hides the backdrop
            // completely.
            m_Highlight.SetColor(uint32_t(fade * 180.0f) << 24 | 0xFFFFFFu);
            m_Highlight.RenderRectStandalone(e.x - 24 * sx, e.y - 2 * sy, right, e.y + 26 * sy, true);
        }
        // The entry colour's own alpha is replaced by the page fade.
        g_Font.Print(e.text, e.x, e.y, (EntryColour(i) & 0xFFFFFF) | alpha, kTextSize * e.scale, kTextFont,
                     false, false);
    }
    // The warning is shown when neither pixel shader flag is set.
    if (!PixelShader20 && !PixelShader30)
        g_Font.Print(g_TextMgr.GetText(">WARN1"), 512 * sx, 730 * sy, 0xFFFF0000, 48.0f, kTextFont, true,
                     false);
}

void CMenu::DrawKeyTable() {
    const float sx = Sx(), sy = Sy();
    uint32_t hoverRow = 0, hoverColumn = 0;
    const bool hover = KeyCellAt(m_fCursorX, m_fCursorY, &hoverRow, &hoverColumn);
    for (uint32_t r = 0; r < NUM_KEY_ROWS; ++r) {
        const float y = (kKeyTop + kKeyStep * float(r)) * sy;
        g_Font.Print(g_TextMgr.GetText(KEY_ROWS[r].label), kKeyLabelX * sx, y, COLOUR_BUTTON, kTextSize,
                     kWidthFont, false, false);
        for (uint32_t c = 0; c < 2; ++c) {
            const uint32_t key = g_CommandMgr.GetBinding(KEY_ROWS[r].command, c);
            // Binding 0 means unbound; it and a key with an empty name both show as dashes.
            const char* name = key ? g_CommandMgr.GetKeyName(key) : "";
            uint32_t colour = COLOUR_BINDING;
            // The cell being captured takes its colour over the hovered one.
            if (m_bCapturing && r == m_dwCaptureRow && c == m_dwCaptureColumn)
                colour = COLOUR_CAPTURED;
            else if (hover && r == hoverRow && c == hoverColumn)
                colour = COLOUR_PRESSED;
            g_Font.Print(name[0] ? name : "-----", kKeyCellX[c] * sx, y, colour, kTextSize, kWidthFont, false,
                         false);
        }
    }
}
