// What the HUD shows as text: its subtitle lines joined back into one text,
// and a speaker's bubble lines joined (empty when he has none).
#pragma once

#include <string>

#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/ui/Panel.h"

namespace support {

inline std::string SubtitleShown() {
    std::string text;
    for (const auto& line : g_Panel.m_szSubtitle)
        text += line;
    return text;
}

inline bool HasBubble(const strpostac* speaker) {
    for (const CPanel::SpeechBubble& b : g_Panel.m_Bubbles)
        if (b.pSpeaker && b.pSpeaker == speaker) return true;
    return false;
}

inline std::string BubbleShown(const strpostac* speaker) {
    std::string text;
    for (const CPanel::SpeechBubble& b : g_Panel.m_Bubbles)
        if (b.pSpeaker && b.pSpeaker == speaker)
            for (const auto& line : b.szLines)
                text += line;
    return text;
}

// Any bubble's text, or the subtitle's.
inline bool TextShown(const std::string& text) {
    if (SubtitleShown() == text) return true;
    for (const CPanel::SpeechBubble& b : g_Panel.m_Bubbles)
        if (b.pSpeaker && BubbleShown(b.pSpeaker) == text) return true;
    return false;
}

// The HUD as a world in play has it, whatever an earlier test's world start
// or cut left: no cut fade (which holds the player still), no letterbox.
inline void HudInPlay() {
    g_Panel.m_fCutFadeAlpha = 0;
    g_Panel.m_bBlackout = g_Panel.m_bHoldFade = false;
    g_Panel.m_bSoftLetterbox = false;
    g_Panel.m_fWideScreenFade = 0;
    WideScreen = false;
}

inline void ClearPanelText() {
    g_Panel.SetSubtitle(nullptr, nullptr, nullptr);
    for (CPanel::SpeechBubble& b : g_Panel.m_Bubbles)
        b = CPanel::SpeechBubble();
}

// The start directory's text table for as long as this lives (the engine
// start leaves it empty, and an empty text shows nothing).
struct TextTableLoaded {
    TextTableLoaded() { g_TextMgr.Load(); }
    ~TextTableLoaded() { g_TextMgr.Clear(); }
    TextTableLoaded(const TextTableLoaded&) = delete;
    TextTableLoaded& operator=(const TextTableLoaded&) = delete;
};

} // namespace support
