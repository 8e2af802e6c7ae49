// The in-game head-up display, `CPanel` (global g_Panel): one object for the
// whole run. The game frame opens it with each world (Init: state reset,
// textures and the subtitle outline made), advances its timers once a frame
// (Update), draws it at the end of the frame's drawing (Render) and closes it
// with the world (Destroy). Game code pushes events into it: messages and
// subtitles, speech bubbles, fades, hits, enemy shots, hints.
//
// Flags, one meaning each: the hard letterbox is the console variable
// `WideScreen` (128-unit bars); the soft letterbox is the panoramic view that
// world actions and the intro switch (96-unit bars sliding at 8 per second,
// its fraction is the wide-screen fade the mouse reads); the blackout holds
// the cut fade rising.
//
// Failure policy: a quad whose texture could not be made draws nothing. A
// full bubble or shot-marker table drops the new entry; texts longer than a
// line are cut at the line. A save block with a value no game writes is
// refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/ERect.h"
#include "game/ui/MessageLines.h"
#include "platform/gfx/Ref.h"
#include "platform/math/Types.h"

struct ItemSlot;
struct ObjectRecord;
struct strpostac;

class CPanel {
  public:
    static constexpr uint32_t NUM_SUBTITLE_LINES = 3;
    static constexpr uint32_t SUBTITLE_LEN = uint32_t(messagelines::kLineLen);
    static constexpr uint32_t NUM_BUBBLES = 10;
    static constexpr uint32_t BUBBLE_LINES = 10;
    static constexpr uint32_t BUBBLE_LINE_LEN = 40; // 39 characters and the terminator
    static constexpr uint32_t NUM_SHOT_MARKERS = 64;
    static constexpr size_t BLOCK_SIZE = 43;

    static constexpr float SUBTITLE_SECONDS = 12.0f;
    static constexpr float BUBBLE_SECONDS = 5.0f;
    static constexpr float BUBBLE_RANGE = 1600.0f;
    static constexpr uint32_t SUBTITLE_COLOR = 0xFFD1CCB1;
    static constexpr uint32_t OUTLINE_COLOR = 0xFF2F3C3D;
    static constexpr uint32_t BOX_COLOR = 0xA0000000;

    struct SpeechBubble {
        const strpostac* pSpeaker = nullptr; // null: free
        float fAge = 0;
        char szLines[BUBBLE_LINES][BUBBLE_LINE_LEN] = {};
        bool bVisible = false;
        uint32_t dwLineCount = 0;
        float fScreenX = 0, fScreenY = 0;
        math::Vec3 vHead;
        ObjectRecord* hSpeakerObject = nullptr;
    };
    struct ShotMarker {
        bool bUsed = false;
        math::Vec3 vPosition;
        float fTimeLeft = 0;
    };

    CPanel();
    virtual ~CPanel();
    CPanel(const CPanel&) = delete;
    CPanel& operator=(const CPanel&) = delete;

    // ---- World open, frame and close -------------------------------------------
    void Init();
    void Destroy();
    void Update();
    void Render();

    // ---- Events -----------------------------------------------------------------
    // A null or empty text does nothing; with a speaker the text becomes his
    // bubble, without one subtitle lines ('*' shown as blanks; the caller's
    // text is left as it is).
    void AddMessage(const char* text, const strpostac* speaker = nullptr);
    void SetSubtitle(const char* line0, const char* line1, const char* line2);
    void SetSpeechBubble(const strpostac* speaker, const char* text);
    void ClearSpeaker(const strpostac* speaker);
    // At most one cut fade in 2 seconds.
    void StartCutFade();
    void FadeIn(float seconds);
    void FadeOut(float seconds);
    void ShowHitDirection(const math::Vec3& source);
    void AddShotMarker(const math::Vec3& position);
    void HighlightWaypoint() { m_fWaypointHighlight = 48.0f; }
    void ShowNoDamageHint() { m_fNoDamageHintTimer = 0.0f; }
    void ShowGameSavedHint() { m_fSavedHintTimer = 0.0f; }
    void SetTypedCaption(const char* text);
    void ResetStandUpHint();
    // Recorded only; nothing draws them.
    void ShowWeaponBar();
    void ShowPickup(const ItemSlot* item);

    // ---- Save block ------------------------------------------------------------
    // The 43 bytes of the block at their offsets.
    void WriteBlock(uint8_t* out) const;
    // False, changing nothing, when a flag is not 0 or 1, a fraction, level or
    // alpha is not a number within 0..1.5, or a time is negative.
    bool ReadBlock(const uint8_t* in);
    void Save(std::FILE* f) const;
    bool Load(std::FILE* f);

    // The low-health pulse at a health ratio and world time (0 from half health up).
    static float HealthPulse(float ratio, float worldTime);
    // Places a used bubble on the screen from its speaker's head.
    void PlaceSpeechBubble(SpeechBubble& bubble) const;
    // A placed bubble is drawn when its head is within range of the camera
    // and nothing but the speaker and the player stands between them.
    static bool BubbleInSight(const SpeechBubble& bubble);

    // ---- What the elements compute (PanelAim.cpp) ---------------------------------
    // The heading angle of a world direction from the camera's own axes.
    static float HeadingAngle(const math::Vec3& direction);
    // The crosshair's spread before smoothing: the weapon's dispersion,
    // narrower aimed, then by the first stance that holds.
    struct Stance {
        bool bOnGround, bCrouched, bRunning, bMoving;
    };
    static float CrosshairTargetSpread(float dispersion, bool aiming, const Stance& stance);
    // Moves the drawn spread towards the target at 22 a second, never past it.
    static float ApproachSpread(float drawn, float target, float frameTime);
    // What a shot adds to the drawn spread for 0.2 s after it.
    static float ShotKick(float target, float timeSinceShot);
    // 1 with the weapon up, falling to 0 as it is lowered.
    static float CrosshairAlpha(float lowering);
    // The crosshair's colour by what is under it, with the alpha replaced.
    uint32_t CrosshairColor(float alpha) const;
    // Whether the crosshair shows at all with the weapon in hand.
    static bool CrosshairShown(const ItemSlot* weapon);
    // The binoculars' range text ("" for no hit) from the camera.
    static void BinocularRangeText(char* out, size_t room);
    // The game-over picture's and the black's alphas at a game-over time.
    static float GameOverPictureAlpha(float t);
    static float GameOverBlackAlpha(float t, bool quickDeath);
    static constexpr float GAME_SAVED_HINT_SECONDS = 4.0f;
    static constexpr float NO_DAMAGE_HINT_SECONDS = 5.0f;
    static constexpr uint32_t NUM_BLOOD_SCREENS = 7;

    // ---- State -------------------------------------------------------------------
    float m_fFrameTime = 0;
    float m_fNoDamageHintTimer = 10.0f;
    float m_fSavedHintTimer = 10.0f;
    char m_szSubtitle[NUM_SUBTITLE_LINES][SUBTITLE_LEN] = {};
    float m_fSubtitleX[NUM_SUBTITLE_LINES] = {};
    float m_fSubtitleY[NUM_SUBTITLE_LINES] = {};
    float m_fSubtitleAge = 0;
    // The subtitle box's rectangle in whole pixels.
    float m_fBoxLeft = 0, m_fBoxTop = 0, m_fBoxRight = 0, m_fBoxBottom = 0;
    SpeechBubble m_Bubbles[NUM_BUBBLES];
    bool m_bStandUpHintSeen = false;
    float m_fStandUpHintTime = 0;
    char m_szTypedCaption[256] = {};
    uint32_t m_dwCaptionChars = 0;
    float m_fCaptionCharTimer = 0, m_fCaptionAge = 0;
    bool m_bIntroTextOn = false;
    int32_t m_iIntroPage = 0;
    float m_fIntroPageTime = 0;
    ShotMarker m_ShotMarkers[NUM_SHOT_MARKERS];
    float m_fWaypointHighlight = 48.0f;
    bool m_bHitOn = false;
    float m_fHitIntensity = 0;
    math::Vec3 m_vHitSource;
    bool m_bGrenadeShown = false;
    math::Vec3 m_vGrenadePosition;
    // Scope view on, the machine-pistol set, the grenade-launcher set.
    bool m_bScope[3] = {};
    bool m_bAimFriend[2] = {};
    bool m_bAimEnemy = false;
    float m_fCrosshairSpread = 0, m_fZoomDisplay = 0;
    bool m_bSoftLetterbox = false;
    float m_fWideScreenFade = 0; // the soft letterbox's fraction, 0..1
    float m_fCutFadeAlpha = 0;
    float m_fCutFadeTime = 10.0f; // seconds since the last cut fade
    bool m_bBlackout = false;
    bool m_bHoldFade = false;
    bool m_bFadingIn = false, m_bFadingOut = false;
    float m_fFadeLevel = 0, m_fFadeInSeconds = 0, m_fFadeOutSeconds = 0;
    float m_fGameOverTime = 0;
    float m_fCountdownPrevious = 0;
    uint8_t m_bCountdownByte = 0;
    uint32_t m_dwTextColor = 0xFF9AEAFB, m_dwLabelColor = 0xFFB5B296, m_dwAmmoColor = 0xFF649EAB;
    float m_fWeaponBarTime = 0;
    const ItemSlot* m_pPickupItem = nullptr;
    float m_fPickupAlpha = 0;

    // What the world and the player write for the use prompt; a camera
    // placement's blur (nothing reads it).
    bool m_bUsableObject = false;
    math::Vec3 m_vUsableObjectPosition;
    int32_t m_iUseHint = 0; // 0 none, 1 ready, 2 waiting
    float m_fBlur = 0;
    // The sniper and binocular views the weapons ask about.
    bool m_bSniperView = false;
    bool m_bBinocularView = false;

    // Events counted for tests.
    uint32_t m_dwHitDirections = 0;
    uint32_t m_dwWeaponBars = 0;
    uint32_t m_dwPickups = 0;
    uint32_t m_dwEmptyMessages = 0; // AddMessage with no text: it shows nothing

    // ---- The map corner, the pointers and the weapon corner ---------------------
    static constexpr float MINIMAP_RANGE = 1500.0f;
    static constexpr float MINIMAP_UNITS_PER_PIXEL = 20.8f; // at sy 1
    static constexpr float CAPTION_CHAR_SECONDS = 0.05f;
    static constexpr float CAPTION_SECONDS = 8.0f;
    enum WaypointArrow { ARROW_UP, ARROW_RIGHT, ARROW_DOWN, ARROW_LEFT, NUM_ARROWS };

    // The heading angle of a world direction: from the camera's forward
    // axis laid flat to the direction laid flat, negative on the camera's left.
    static float HeadingAngle(const math::Vec3& forward, const math::Vec3& right,
                              const math::Vec3& direction);
    // A point pulled within the map's range of the camera in the horizontal
    // plane (its height kept).
    static math::Vec3 ClampToMinimapRange(const math::Vec3& point, const math::Vec3& camera);
    // A point's offset on the map from its centre, in pixels (north up, before
    // the map turns with the heading).
    static math::Vec2 MinimapOffset(const math::Vec3& point, const math::Vec3& camera, float sy);
    // An offset turned by an angle (screen axes, y down).
    static math::Vec2 Rotate2D(const math::Vec2& offset, float angle);
    // The frame colour of the map and the weapon plate: towards red below half health.
    static uint32_t FrameColour(float healthRatio);
    // Where a world point falls on the screen, in pixels; a point behind the
    // camera has its view depth negated first, so that it lands on the side
    // it lies on.
    static math::Vec2 ProjectToScreen(const math::Vec3& point, const math::Matrix& view,
                                      const math::Matrix& projection, float sx, float sy);
    // A screen point moved along its line from the screen's centre onto the
    // arrow's margins, and the arrow that points on from there.
    static math::Vec2 PlaceWaypointArrow(const math::Vec2& point, float sx, float sy, WaypointArrow* arrow);
    // The ammunition numbers of a weapon: the rounds in its magazine, the
    // rounds carried for it and the grenades.
    struct AmmoNumbers {
        int32_t magazine, reserve, grenades;
    };
    static AmmoNumbers AmmoOf(const ItemSlot& weapon);
    // The countdown as "%s:%s" of its whole minutes and seconds, and its colour.
    static uint32_t CountdownText(float seconds, char* out, size_t room);
    // The weapon list's icons stacked upwards: the rectangle of the icon
    // whose bottom edge is at `bottom` (virtual units).
    struct IconRect {
        float left, top, right, bottom;
    };
    static IconRect WeaponIconRect(float bottom, bool current);
    // The intro pages' labels: three for each shown page, null for a pause.
    static const char* const* IntroPageLabels(int32_t page);
    void StartIntroText();
    // The typed caption as shown now: the characters typed so far and the
    // cursor while it shows.
    void TypedCaptionText(char* out, size_t room) const;

    // Clicks played, counted for tests.
    uint32_t m_dwClockClicks = 0;
    uint32_t m_dwCaptionClicks = 0;

    // Test seam: when set, Render reports each element it draws, in order.
    void (*m_pfnRenderTrace)(const char* element) = nullptr;

  private:
    void Trace(const char* element) const {
        if (m_pfnRenderTrace) m_pfnRenderTrace(element);
    }
    void CreateTextures();
    void ReleaseTextures();
    // The clicks of the typed caption and the countdown clock, into the sound
    // cache: played during play, they would be read from disk each time.
    void PreloadSounds();
    void LayOutLines(const char* const lines[NUM_SUBTITLE_LINES], bool lift);
    void FillOutline();
    void UpdateSpeechBubbles();
    void UpdateShotMarkers();
    bool HudAllowed() const;
    bool Cinematic() const;
    void RenderCutFade();
    void Render2DBlock(bool cinematic);
    void RenderTextBlock();
    void DrawSubtitleBox();
    void DrawSubtitles();
    void DrawSpeechBubbles();
    void DrawScriptFade();
    void DrawHardLetterbox();
    void DrawSoftLetterbox();
    void DrawBars(float height); // black bars of the height at the top and bottom
    void DrawFullScreen(float alpha);
    void DrawGodMode();

    // The aim, scope, hit, game-over and hint elements' quads (PanelAim.cpp).
    void CreateAimTextures();
    void ReleaseAimTextures();
    void DrawScope(ERect& colouring, ERect& picture);
    // A quad of four corners turned by an angle about a centre.
    static void DrawRotatedQuad(ERect& quad, float cx, float cy, float halfW, float halfH, float angle);

    // The single elements (PanelAim.cpp, PanelMap.cpp, PanelText.cpp).
    void DrawSniperScope();
    void DrawBinoculars();
    void DrawWeaponScope();
    void DrawCrosshair();
    void DrawSimpleCrosshair();
    void DrawHitIndicator();
    void DrawGrenadePointer();
    void DrawMinimap();
    void DrawWaypointMarker();
    void DrawWeaponList();
    void DrawUsePrompt();
    void DrawGameSavedHint();
    void DrawStandUpHint();
    void DrawCountdown();
    void DrawAmmo();
    void DrawNoDamageHint();
    void DrawGameOver();
    void DrawIntroText();
    void DrawTypedCaption();

    // The map corner, the pointers and the weapon corner (PanelMap.cpp, PanelText.cpp).
    void CreateMapTextures();
    void ReleaseMapTextures();
    void DrawMinimapMarkers(float heading);
    void DrawMinimapMarker(const math::Vec3& point, float halfSize, uint32_t colour, float heading);
    void DrawWaypoint(ObjectRecord* target);
    void DrawWaypointArrow(const math::Vec3& point);
    bool AdvanceTypedCaption(); // false once the caption is cleared
    ERect m_MinimapCircle, m_MinimapMap, m_MinimapTriangle, m_MinimapPoint;
    ERect m_Waypoint3D, m_WaypointArrows[NUM_ARROWS];
    ERect m_GrenadePointer, m_GrenadeArrow;
    ERect m_WeaponPlate;

    ERect m_Box, m_Fade;
    ERect m_Crosshair, m_HitIndicator, m_Death, m_Binocular, m_Kompas;
    ERect m_Blood[NUM_BLOOD_SCREENS];
    // Scope pictures and their colouring pictures: sniper, machine pistol,
    // grenade launcher; the black bars beside them.
    ERect m_ScopePicture[3], m_ScopeColouring[3], m_ScopeBars[4];
    gfx::Ref<gfx::VertexBuffer> m_pOutline;
};

extern CPanel g_Panel;
