// The credits roll, `CCredits` (global g_Credits): the roll's lines rise over
// a darkened screen while the script variable "credits" is set (the game
// frame draws it) and on the menu's info page (the menu draws it); after
// 220.2 s of it the main menu opens.
//
// Lifetimes: each world's init marks the list unfilled, so the next render
// fills it from the roll's table and starts it at the bottom; clearing
// "credits" only hides it (set again, it goes on from where it stood). The
// dimming quad is made on the first render and released with the world.
// Failure policy: a label missing from the text table gives an empty line;
// the list holds at most 199 lines and cuts each to 127 characters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/ERect.h"

class CCredits {
  public:
    static constexpr uint32_t MAX_LINES = 200;
    static constexpr uint32_t USED_LINES = 199;
    static constexpr uint32_t LINE_LEN = 128;
    static constexpr float START_OFFSET = 768.0f;
    static constexpr float RISE = 24.0f; // reference units a second
    static constexpr float MENU_AFTER = 220.2f;

    virtual ~CCredits() = default;
    void Init();
    // The roll's own table.
    void Fill();
    // Test seam: the list from any table of rows (a row starting with '>'
    // is a text label, any other a line as it stands).
    void FillFrom(const char* const* rows, size_t count);
    void Render();
    void DrawLines();
    // The screen position of line i at the current offset.
    float LineY(uint32_t i) const;
    // A line at y is drawn: from 64 pixels above the screen to its bottom.
    static bool Shown(float y);

    bool m_bFilled = false;
    uint32_t m_dwLines = 0;
    char m_szLines[MAX_LINES][LINE_LEN] = {};
    float m_fOffset = 0;
    float m_fTime = 0;
    ERect m_Dim;
};

extern CCredits g_Credits;
