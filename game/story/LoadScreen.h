// The loading and briefing screen, `LoadScreen` (global g_LoadScreen): over
// the console's loading picture and progress bar it plays the level's spoken
// briefing line by line with its text, shows ">Cache" while the level is
// prepared and ">StartLevel" on a bar once the level waits at its frame 200,
// and ends on the release of a key or a mouse button.
//
// Lifetimes: the world start begins it (before the world loads) and loads
// its bar (after); it ends itself. The voice, the bar and the console's
// loading picture are released at the end.
// Failure policy: a missing voice gives no briefing (only the first text);
// a missing label leaves its lines empty and is named in the log; a world
// outside the level list has no briefing.
// Unattended runs (ZT_UNATTENDED=1) wait for nobody: the screen ends as a
// release would once the level waits, with a log line, unless
// ZT_LOADING_WAIT=1 keeps the wait (the tests that check it), as does
// m_bWaitKept for a test in a process whose threads may read the environment
// (setenv there races with their getenv).
#pragma once

#include <cstdint>

#include "app/ERect.h"
#include "game/ui/MessageLines.h"

struct strSound;

class LoadScreen {
  public:
    static constexpr uint32_t MAX_VOICES = 64;
    static constexpr uint32_t NUM_LINES = messagelines::kLines;
    static constexpr uint32_t LINE_LEN = messagelines::kLineLen;
    static constexpr int32_t NUM_LEVELS = 11;
    static constexpr const char* MUSIC = "music\\action-Loop.ogg";
    // The briefing's and the cache line's text.
    static constexpr uint32_t TEXT_COLOR = 0xFFD9D5BF;
    // The log line of an unattended run's end of the screen.
    static constexpr const char* UNATTENDED_LINE =
        "Unattended run: the level starts without waiting for a key";

    virtual ~LoadScreen() = default;

    bool IsActive() const { return m_bActive; }
    // The world start, before the world loads: the screen is shown (not for
    // a start that loads no world) and the loading music starts.
    void Begin(const char* worldName);
    // The world start, once the world is in.
    void LoadTextures();
    // One step: from the console's loading frames and the game frame.
    void Update();
    // The whole screen, from the main loop.
    void Render();
    // The briefing's lines alone, inside the caller's scene.
    void DrawBriefing();
    void End();
    // The world closes before its sounds go, or its load failed: a screen
    // still up ends with it.
    void WorldClosed();

    void ChooseBriefing();
    // Row i (0..10) of the briefing table; other values do nothing.
    void SelectBriefing(int32_t i);
    void PlayVoice(const char* key);
    void SetText(const char* key);
    void NextLine();

    // The world of row i of the level list (null outside 0..10).
    static const char* LevelWorld(int32_t i);

    bool m_bActive = false;
    bool m_bLoading = false;
    float m_fTime = 0;
    bool m_bKeyDown = false, m_bMouseDown = false;
    ERect m_Bar;
    const char* m_pVoices[MAX_VOICES] = {};
    uint32_t m_iVoice = 0;
    messagelines::Lines m_szLine = {};
    bool m_bBriefingChosen = false;
    strSound* m_hVoice = nullptr;
    bool m_bBriefing = false;
    // Read at each begin: nothing to wait for in an unattended run.
    bool m_bNoWait = false;
    bool m_bWaitKept = false;
};

extern LoadScreen g_LoadScreen;
