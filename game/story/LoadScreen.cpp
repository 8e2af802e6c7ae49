/*
 * Drives the loading screen's frame. Begin resets it and starts the loading music, and
 * LoadTextures marks the world as loaded and makes the prompt bar. Update is called repeatedly: it
 * picks the level's briefing once the console reports load progress, steps through the briefing's
 * voice lines, and ends the screen on a key or mouse release or, in a no-wait run, at the hold
 * frame. Render draws the console's loading picture under the briefing text, then either the cache
 * line with the progress bar or, from the prompt frame on, the start prompt. Each briefing key
 * names both a voice file and a text label, played in turn as each voice ends.
 */
#include "game/story/LoadScreen.h"

#include <cstdio>
#include <cstring>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FileHelpers.h"
#include "app/Font.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/ui/HudScale.h"
#include "platform/os/Os.h"
#include "platform/window/Window.h"
#include "sound/MusicDirector.h"
#include "sound/SoundMgr.h"
#include "world/Engine.h"

LoadScreen g_LoadScreen;

namespace {

using hudscale::Sx;
using hudscale::Sy;

// The level list and the briefing of each level, its keys naming both the
// voice file and the text label, in the order spoken.
struct BriefingRow {
    const char* world;
    // Nine slots, with unused ones left null by aggregate initialisation, so even the longest rows
    // (eight keys) still end with the null that SelectBriefing stops at.
    const char* keys[9]; // null-terminated
};

// The row order is the level index that LevelWorld and SelectBriefing take; ChooseBriefing matches
// a world to its row by comparing names without case.
constexpr BriefingRow kBriefings[LoadScreen::NUM_LEVELS] = {
    {"worlds\\test.w", {"L1T01", "L1T02", "L1T03"}},
    {"worlds\\level_01.w", {"it20", "it21", "it22", "it23", "it24"}},
    {"worlds\\level_02.w", {"L2T01", "L2T02", "L2T03", "L2T04", "L2T05", "L2T06", "L2T07", "L2T08"}},
    {"worlds\\level_03.w", {"L3T01", "L3T02", "L3T03", "L3T04"}},
    {"worlds\\level_04.w", {"L4T01", "L4T02"}},
    {"worlds\\level_05.w", {"L5T01", "L5T02"}},
    {"worlds\\level_06.w", {"L6T01", "L6T02", "L6T03", "L6T04", "L6T05", "L6T06", "L6T07", "L6T08"}},
    {"worlds\\level_07.w", {"L7T01", "L7T02", "L7T03", "L7T04"}},
    {"worlds\\level_08.w", {"L8T01", "L8T02", "L8T03", "L8T06", "L8T07", "L8T08", "L8T09", "L8T10"}},
    {"worlds\\level_09.w", {"L9T01", "L9T02", "L9T03", "L9T04", "L9T05", "L9T06"}},
    {"worlds\\level_10.w", {"L10T18", "L10T19", "L10T20"}},
};

constexpr uint32_t kBarColor = 0x80808080;
constexpr uint32_t kStartColor = 0xFF40FF40;
constexpr float kTextSize = 20.0f, kCacheSize = 18.0f;
// The briefing chooses once the load shows some progress after a second,
// or much progress at once.
constexpr uint32_t kChooseSteps = 3, kChooseStepsAtOnce = 10;
constexpr float kChooseAfter = 1.0f;
// Once the game's level frame reaches this, Render swaps the cache line and progress bar for the
// start prompt.
constexpr int32_t kStartPromptFrame = 199;

// Scans all 256 key states; any key held counts, whatever its command.
bool AnyKeyDown() {
    for (uint32_t code = 0; code < 256; ++code)
        if (g_CommandMgr.m_KeyStates[code]) return true;
    return false;
}

} // namespace

// Bounds-checked: -1 or 11 gives null instead of reading past the table.
const char* LoadScreen::LevelWorld(int32_t i) {
    return i >= 0 && i < NUM_LEVELS ? kBriefings[i].world : nullptr;
}

// ---- Start and end ---------------------------------------------------------------------

void LoadScreen::Begin(const char* worldName) {
    // Forced: a plain request would leave the director's action music playing.
    g_MusicDirector.PlayMusic("", false, true);
    // A screen of a world that never finished loading is still up.
    PlayVoice(nullptr);
    // The previous screen's briefing, lines and bar are dropped before the name is checked, so
    // nothing stale survives. An empty or null name then leaves the screen inactive and starts no
    // music.
    m_bBriefing = false;
    std::memset(m_szLine, 0, sizeof m_szLine);
    m_Bar.Release();
    // m_bLoading stays set until LoadTextures, and Update ends nothing while it is set.
    m_bActive = m_bLoading = worldName && *worldName;
    if (!m_bActive) return;
    g_MusicDirector.PlayMusic(MUSIC, true, false);
    m_fTime = 0;
    m_bBriefingChosen = m_bKeyDown = m_bMouseDown = false;
    // Decided once per Begin: the screen skips the wait only when the window reports an unattended
    // run and neither m_bWaitKept nor the ZT_LOADING_WAIT switch keeps it.
    m_bNoWait = window::Unattended() && !m_bWaitKept && !os::SwitchOn("ZT_LOADING_WAIT");
}

void LoadScreen::LoadTextures() {
    if (!m_bActive) return;
    // Clearing m_bLoading is what lets Update act on the no-wait end and on key releases.
    m_bLoading = false;
    m_Bar.Create("menu_pasek_pod_menu.tga", 0, 0, 64, 64, 0xFFFFFFFF);
}

void LoadScreen::End() {
    // Null stops the loading music started in Begin.
    g_MusicDirector.PlayMusic(nullptr, false, false);
    g_Console.ReleaseLoadingImage();
    m_bActive = m_bBriefingChosen = false;
    // Mouse movement gathered while the screen was up does not turn the
    // level's first view.
    g_Mouse.m_State.weightedX = g_Mouse.m_State.weightedY = 0;
    m_bKeyDown = m_bMouseDown = false;
    PlayVoice(nullptr);
    std::memset(m_szLine, 0, sizeof m_szLine);
    m_Bar.Release();
}

void LoadScreen::WorldClosed() {
    // Only an active screen is ended, so a close after End releases nothing twice.
    if (m_bActive) End();
}

// ---- Briefing --------------------------------------------------------------------------

void LoadScreen::ChooseBriefing() {
    for (int32_t i = 0; i < NUM_LEVELS; ++i) {
        // The first row whose world matches the current one, ignoring case, is selected; a world
        // outside the table selects none and the briefing stays off.
        if (StrCmpNoCase(g_Engine.m_szCurrentWorld, kBriefings[i].world) == 0) {
            SelectBriefing(i);
            break;
        }
    }
    m_bKeyDown = m_bMouseDown = false;
    // Set even when no row matched, so the table is searched once per screen.
    m_bBriefingChosen = true;
}

void LoadScreen::SelectBriefing(int32_t i) {
    if (i < 0 || i >= NUM_LEVELS) return;
    // The memset leaves every slot past the row's keys null, which is how NextLine finds the end
    // of the briefing.
    std::memset(m_pVoices, 0, sizeof m_pVoices);
    m_iVoice = 0;
    for (uint32_t k = 0; kBriefings[i].keys[k]; ++k)
        m_pVoices[k] = kBriefings[i].keys[k];
    PlayVoice(m_pVoices[0]);
    SetText(m_pVoices[0]);
    // The briefing runs only if the first voice was made; otherwise NextLine never advances and
    // DrawBriefing draws nothing.
    m_bBriefing = m_hVoice != nullptr;
}

void LoadScreen::PlayVoice(const char* key) {
    // Any current voice is stopped and deleted first, so at most one briefing voice exists; a null
    // or empty key only stops.
    if (m_hVoice) {
        g_SoundMgr.StopSound(m_hVoice);
        g_SoundMgr.DeleteSound(m_hVoice);
        m_hVoice = nullptr;
    }
    if (!key || !*key) return;
    char file[96];
    // For example, key L2T05 gives voices\dialogues\L2T05.wav; a longer name is cut to fit the
    // 96-byte buffer.
    std::snprintf(file, sizeof file, "voices\\dialogues\\%s.wav", key);
    m_hVoice = g_SoundMgr.CreateSound(file);
    if (m_hVoice) g_SoundMgr.PlaySound(m_hVoice, false);
}

void LoadScreen::SetText(const char* key) {
    std::memset(m_szLine, 0, sizeof m_szLine);
    if (!key || !*key) return;
    char label[64];
    // The label is the key after '>', as in >L2T05. A label without text leaves the lines cleared
    // and is logged.
    std::snprintf(label, sizeof label, ">%s", key);
    const char* text = g_TextMgr.GetText(label);
    if (!*text) {
        g_Console.Printf("Briefing: no text for %s", label);
        return;
    }
    messagelines::Split(text, m_szLine);
}

void LoadScreen::NextLine() {
    // Nothing happens while the current voice still plays, so each line waits for the previous one
    // to finish.
    if (!m_bBriefing || g_SoundMgr.IsSoundPlaying(m_hVoice)) return;
    ++m_iVoice;
    // Example: level_04 has two keys. When the second voice ends, m_iVoice becomes 2, slot 2 is
    // null, and the briefing ends with its lines cleared.
    const char* key = m_iVoice < MAX_VOICES ? m_pVoices[m_iVoice] : nullptr;
    if (!key) {
        PlayVoice(nullptr);
        std::memset(m_szLine, 0, sizeof m_szLine);
        m_bBriefing = false;
        return;
    }
    PlayVoice(key);
    SetText(key);
}

// ---- Frame -----------------------------------------------------------------------------

void LoadScreen::Update() {
    m_fTime += g_Engine.m_fFrameTime;
    if (!m_bBriefingChosen) {
        const uint32_t steps = g_Console.StepsDone();
        // Example: 5 steps at 0.8 s do not choose yet, the same 5 steps at 1.1 s do, and 11 steps
        // choose at any time.
        if ((steps >= kChooseSteps && m_fTime > kChooseAfter) || steps > kChooseStepsAtOnce) ChooseBriefing();
    }
    // The briefing advances even while the world still loads; only the ending checks below wait
    // for LoadTextures.
    if (m_bBriefing) NextLine();
    if (m_bLoading) return;
    // In a no-wait run the screen ends with its log line once the level frame reaches the game's
    // hold frame, just as a release would end it.
    if (m_bNoWait && g_MainGame.m_iLevelFrame >= CMainGame::LOADING_HOLD_FRAME) {
        g_Console.Print(UNATTENDED_LINE);
        End();
        return;
    }
    const bool key = AnyKeyDown();
    const bool mouse = g_Mouse.m_State.buttons[0] != 0;
    // Only a release ends the screen: a key held since the load began, or
    // pressed to skip the load, must not start the level unseen.
    if ((!key && m_bKeyDown) || (!mouse && m_bMouseDown)) {
        End();
        return;
    }
    // Stored after the check, so a release is seen as down on one frame and up on the next.
    m_bKeyDown = key;
    m_bMouseDown = mouse;
}

void LoadScreen::DrawBriefing() {
    if (!m_bBriefing) return;
    // With a third line the block starts higher (20 instead of 40, scaled) to fit the longer text;
    // each line takes 22 scaled units, and an empty line keeps its slot.
    float y = (m_szLine[2][0] ? 20.0f : 40.0f) * Sy();
    g_Font.BeginText();
    for (const char* line : m_szLine) {
        if (*line) g_Font.Print(line, 512.0f * Sx(), y, TEXT_COLOR, kTextSize, 0, true, false);
        y += 22.0f * Sy();
    }
    g_Font.EndText();
}

void LoadScreen::Render() {
    gfx::Device* d = g_pD3DInterface;
    // Without a device nothing is drawn.
    if (!d) return;
    d->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, 0xFF000000, 1.0f, 0);
    d->BeginScene();
    g_Console.DrawLoadingImage();
    DrawBriefing();
    // From the prompt frame on, a 440-wide bar centred on x 512 (scaled) carries the >StartLevel
    // text, and this branch ends and presents the scene itself.
    if (g_MainGame.m_iLevelFrame >= kStartPromptFrame) {
        const float top = 708.0f * Sy();
        m_Bar.SetRect(512.0f * Sx() - 220.0f * Sx(), top, 512.0f * Sx() + 220.0f * Sx(), top + 30.0f * Sy());
        m_Bar.SetColor(kBarColor);
        m_Bar.BeginRender2D(true);
        m_Bar.Render(true);
        m_Bar.EndRender2D();
        g_Font.BeginText();
        g_Font.Print(g_TextMgr.GetText(">StartLevel"), 512.0f * Sx(), top + 4.0f * Sy(), kStartColor,
                     kTextSize, 0, true, false);
        g_Font.EndText();
        d->EndScene();
        d->Present();
        return;
    }
    // Before the prompt frame, the cache line is placed with the global 2D scales instead of Sx
    // and Sy. No EndScene or Present is called here; the frame passes to the console's
    // PresentLoadingFrame.
    g_Font.BeginText();
    g_Font.Print(g_TextMgr.GetText(">Cache"), 80.0f * g_f2DScaleX, 698.0f * g_f2DScaleY, TEXT_COLOR,
                 kCacheSize, 0, false, false);
    g_Font.EndText();
    g_Console.DrawProgressBar();
    g_Console.PresentLoadingFrame();
}
