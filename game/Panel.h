// The in-game head-up display: `CPanel` (global g_Panel). Only the soft
// letterbox flag is here until the HUD is built: scripts and the intro set it
// for the cinematic view, and the sound manager keeps voices loud while it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Types.h"

struct ItemSlot;
struct strpostac;

class CPanel {
  public:
    virtual ~CPanel() = default;

    bool m_bSoftLetterbox = false;
    // The wide-screen view's fade (0 none .. 1 full); the mouse holds the
    // view still above 0.3.
    float m_fWideScreenFade = 0;

    // A camera cut: the screen fades through black (fade state 3).
    void StartCutFade() { m_dwFadeState = 3; }
    uint32_t m_dwFadeState = 0;

    // What the world's actions ask of the HUD (its drawing comes with the
    // HUD): fades over seconds (ignored when not above 0), the short cut
    // fade, the letterbox and blackout, a blur, the use hint, messages and
    // the waypoint highlight.
    void FadeIn(float seconds) {
        if (seconds > 0.0f) m_fFadeIn = seconds;
    }
    void FadeOut(float seconds) {
        if (seconds > 0.0f) m_fFadeOut = seconds;
    }
    void StartShortCutFade() { ++m_dwShortCutFades; }
    void AddMessage(const char* text) { m_Messages.emplace_back(text ? text : ""); }
    void HighlightWaypoint() { ++m_dwWaypointHighlights; }
    float m_fFadeIn = 0;
    float m_fFadeOut = 0;
    uint32_t m_dwShortCutFades = 0;
    bool m_bPanoramic = false; // the letterbox of cinematic views
    bool m_bNextFlag = false;  // the flag after the letterbox: no screen shake while set
    bool m_bBlackout = false;
    float m_fBlur = 0;
    bool m_bUsableObject = false; // a usable object is near: the use hint shows at its position
    // The player's hints under the crosshair: the use hint's can-run state
    // of the object looked at (0 none, 1 ready, 2 waiting), cleared each frame.
    int32_t m_iUseHint = 0;
    // The fade to black (0 none .. 1 black); the player takes no movement
    // input above one half.
    float m_fFade = 0;
    math::Vec3 m_vUsableObjectPosition;
    std::vector<std::string> m_Messages;
    uint32_t m_dwWaypointHighlights = 0;
    // The hit indicator points toward where the last hit came from (its
    // drawing comes with the HUD).
    void ShowHitDirection(const math::Vec3& source) {
        m_vHitSource = source;
        ++m_dwHitDirections;
    }
    math::Vec3 m_vHitSource;
    uint32_t m_dwHitDirections = 0;
    // A hit on an object that takes no damage restarts the hint's display;
    // the hints are counted until the HUD draws them.
    void ShowNoDamageHint() {
        m_fNoDamageHintTimer = 0.0f;
        ++m_dwNoDamageHints;
    }
    float m_fNoDamageHintTimer = 10.0f; // seconds since the last hint
    uint32_t m_dwNoDamageHints = 0;
    // An item picked up: recorded (full alpha) and counted; nothing draws it.
    void ShowPickup(const ItemSlot* item) {
        m_pPickupItem = item;
        m_fPickupAlpha = 1.0f;
        ++m_dwPickups;
    }
    const ItemSlot* m_pPickupItem = nullptr;
    float m_fPickupAlpha = 0;
    uint32_t m_dwPickups = 0;
    // The weapon bar shown at each draw (counted), the scope flags the
    // weapon's zoom sets (sniper, MP sight, launcher sight), and the sniper
    // and binocular views (off until the HUD has them).
    void ShowWeaponBar() { ++m_dwWeaponBars; }
    uint32_t m_dwWeaponBars = 0;
    bool m_bScope[3] = {};
    bool m_bSniperView = false;
    bool m_bBinocularView = false;

    // engagement and voices: a subtitle's speaker is kept beside the message
    // (null for none) until a speaker leaves (counted); the shot markers of
    // the characters' shots are counted with the last muzzle (the HUD draws
    // none of them yet).
    void AddMessage(const char* text, const strpostac* speaker) {
        AddMessage(text);
        m_pLastSpeaker = speaker;
    }
    void ClearSpeaker(const strpostac* speaker) {
        if (m_pLastSpeaker == speaker) m_pLastSpeaker = nullptr;
        ++m_dwSpeakerClears;
    }
    void AddShotMarker(const math::Vec3& muzzle) {
        m_vLastShotMarker = muzzle;
        ++m_dwShotMarkers;
    }
    const strpostac* m_pLastSpeaker = nullptr;
    uint32_t m_dwSpeakerClears = 0;
    math::Vec3 m_vLastShotMarker;
    uint32_t m_dwShotMarkers = 0;

    // The subtitle lines (each may be null; the HUD lays none out yet): the
    // first is kept and the calls counted.
    void SetSubtitle(const char* line0, const char* line1, const char* line2) {
        m_LastSubtitle = line0 ? line0 : "";
        ++m_dwSubtitles;
    }
    std::string m_LastSubtitle;
    uint32_t m_dwSubtitles = 0;
    // The game frame's calls; the module's own issue fills them.
    void Init() {}
    void Destroy() {}
    void Update() {}
    void Render() {}
    // The typed caption (the level's subtitle): the text is kept.
    void SetTypedCaption(const char* text) {
        m_TypedCaption = text ? text : "";
        ++m_dwTypedCaptions;
    }
    std::string m_TypedCaption;
    uint32_t m_dwTypedCaptions = 0;
};

extern CPanel g_Panel;
