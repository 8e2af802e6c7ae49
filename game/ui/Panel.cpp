/*
 * Keeps and draws the in-game HUD overlay held in g_Panel: subtitles, speech bubbles over
 * speakers, full-screen fades, letterbox bars and hint timers. Event methods such as AddMessage,
 * FadeIn and StartCutFade only set state. Once a frame, Update takes the engine's frame time, ages
 * that state and eases the fades, and Render then draws it in a fixed order chosen by the level
 * frame, cinematic mode and player state. Init resets everything and creates the quads and the
 * outline buffer, which ReleaseTextures and Destroy free. Save and Load carry the fade, letterbox
 * and scope state as a fixed byte block.
 */
#include "game/ui/Panel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/D3DMain.h"
#include "app/FileHelpers.h"
#include "app/Font.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "game/story/CutScene.h"
#include "game/story/Objective.h"
#include "game/ui/HudScale.h"
#include "game/ui/MessageLines.h"
#include "platform/math/Math.h"
#include "render/PostProcess.h"
#include "render/RayTest.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObeCamera.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

CPanel g_Panel;

namespace {

// Render shows no HUD for the first 200 frames of a level; while a load is requested, it shows
// only black.
constexpr int32_t kFirstHudFrame = 200;
// StartCutFade is ignored within 2 seconds of the last cut fade. The fade rises 2.5 a second while
// blackout or hold is on, and otherwise falls 1 a second.
constexpr float kCutFadeGap = 2.0f;
// Drawing clamps the alpha to 1, so a fade starting from 1.5 keeps the screen fully black for half
// a second before it begins to clear.
constexpr float kCutFadeRise = 2.5f;
// The cut fade rises no higher than the full black a restore sets.
constexpr float kCutFadeMost = 1.5f;
// The soft letterbox eases fully in or out in 1/8 of a second.
constexpr float kSoftLetterboxSpeed = 8.0f;
constexpr float kStandUpHintSeconds = 10.0f;
// A bubble line holds at most 39 characters.
constexpr uint32_t kBubbleWrap = 39;

using hudscale::Sx;
using hudscale::Sy;

// The copy is always terminated; room must be at least 1.
void CopyLine(char* to, const char* from, size_t room) {
    std::strncpy(to, from, room - 1);
    to[room - 1] = 0;
}

} // namespace

CPanel::CPanel() = default;
CPanel::~CPanel() = default;

// ---- World open and close ----------------------------------------------------

void CPanel::Init() {
    m_fFrameTime = 0;
    m_fNoDamageHintTimer = m_fSavedHintTimer = 10.0f;
    std::memset(m_szSubtitle, 0, sizeof m_szSubtitle);
    m_fSubtitleAge = 0;
    for (SpeechBubble& b : m_Bubbles)
        b = SpeechBubble();
    m_szTypedCaption[0] = 0;
    m_dwCaptionChars = 0;
    m_dwCaptionClicks = 0;
    m_fCaptionCharTimer = m_fCaptionAge = 0;
    m_bIntroTextOn = false;
    for (ShotMarker& m : m_ShotMarkers)
        m = ShotMarker();
    // Update lowers the highlight by 128 a second down to a floor of 8, so from 48 it reaches the
    // floor in 0.3125 seconds.
    m_fWaypointHighlight = 48.0f;
    m_bHitOn = false;
    m_fHitIntensity = 0;
    // The weapon's hook sets these each frame; a panel made again has none.
    m_bScope[0] = m_bScope[1] = m_bScope[2] = false;
    m_bGrenadeShown = false;
    m_bSoftLetterbox = false;
    m_fWideScreenFade = 0;
    m_fCutFadeAlpha = 0;
    // Starting at 10, which is at least kCutFadeGap, so the first StartCutFade of a world is not
    // blocked.
    m_fCutFadeTime = 10.0f;
    m_bBlackout = m_bHoldFade = false;
    m_bFadingIn = m_bFadingOut = false;
    m_fFadeLevel = 0;
    m_fGameOverTime = 0;
    m_fWeaponBarTime = 0;
    m_pPickupItem = nullptr;
    m_fPickupAlpha = 0;
    CreateTextures();
    PreloadSounds();
}

// The quads the frame draws itself: the subtitle box and the fade quad (the
// full-screen fades and the letterbox bars), and the box's outline; then the
// quads of the map corner, the pointers and the weapon plate.
void CPanel::CreateTextures() {
    // Released first so that running Init again replaces the quads and the buffer.
    ReleaseTextures();
    // Without a device a texture would be registered that is never made.
    if (!g_pD3DInterface) return;
    m_Box.Create("bialy.tga", 0, 0, 64, 64, BOX_COLOR);
    m_Fade.Create("bialy.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    CreateAimTextures();
    // The buffer holds eight outline vertices. If it can't be made, it stays empty, and
    // FillOutline skips it.
    if (g_pD3DInterface->CreateVertexBuffer(8 * sizeof(LineVertex), gfx::usage::WriteOnly, LINE_FVF,
                                            gfx::Pool::Managed, m_pOutline.put()) != gfx::Result::Ok) {
        m_pOutline.reset();
    }
    CreateMapTextures();
}

void CPanel::ReleaseTextures() {
    m_Box.Release();
    m_Fade.Release();
    ReleaseAimTextures();
    m_pOutline.reset();
    ReleaseMapTextures();
}

void CPanel::Destroy() {
    ReleaseTextures();
    for (SpeechBubble& b : m_Bubbles)
        b = SpeechBubble();
    std::memset(m_szSubtitle, 0, sizeof m_szSubtitle);
}

// ---- Events --------------------------------------------------------------------

void CPanel::AddMessage(const char* text, const strpostac* speaker) {
    // An empty message is only counted; the subtitle already shown stays.
    if (!text || !*text) {
        ++m_dwEmptyMessages;
        return;
    }
    if (speaker) {
        SetSpeechBubble(speaker, text);
        return;
    }
    messagelines::Lines lines;
    messagelines::Split(text, lines);
    SetSubtitle(lines[0], lines[1], lines[2]);
}

void CPanel::SetSubtitle(const char* line0, const char* line1, const char* line2) {
    std::memset(m_szSubtitle, 0, sizeof m_szSubtitle);
    // Only three nulls clear the subtitle, and Split never passes null.
    if (!line0 && !line1 && !line2) return;
    const char* const lines[NUM_SUBTITLE_LINES] = {line0, line1, line2};
    // When all three lines have text, the block is lifted 20*sy.
    const bool all = line0 && *line0 && line1 && *line1 && line2 && *line2;
    LayOutLines(lines, all);
}

void CPanel::LayOutLines(const char* const lines[NUM_SUBTITLE_LINES], bool lift) {
    // The base line is 670 by default, 660 when there is no widescreen, cutscene or scripted
    // camera, and 700 with widescreen or the soft letterbox. Example at sy 1 in normal play with
    // three lines: 660 - 20 = 640, the lines sit at 640, 660 and 680, and the box spans 634 to
    // 706.
    float base = 670 * Sy();
    if (!WideScreen && !g_CutScene.IsRunning() && !g_Engine.m_bScriptedCamera) base = 660 * Sy();
    if (WideScreen || m_bSoftLetterbox) base = 700 * Sy();
    if (lift) base -= 20 * Sy();
    m_fSubtitleAge = 0;
    float y = base, widest = 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < NUM_SUBTITLE_LINES; ++i) {
        // Empty lines are skipped, so the lines that remain pack upward and count holds only lines
        // with text.
        if (!lines[i] || !*lines[i]) continue;
        CopyLine(m_szSubtitle[count], lines[i], SUBTITLE_LEN);
        const float width = float(g_Font.GetTextWidth(m_szSubtitle[count], 32.0f, 0));
        widest = std::max(widest, width);
        m_fSubtitleX[count] = 512 * Sx() - width / 2;
        m_fSubtitleY[count] = y;
        y += 20 * Sy();
        ++count;
    }
    const float width = 40 * Sx() + widest;
    const float left = 512 * Sx() - width / 2;
    // Rounded to whole pixels; the outline is built from these same values.
    m_fBoxLeft = std::round(left);
    m_fBoxRight = std::round(left + width);
    m_fBoxTop = std::round(base - 6 * Sy());
    m_fBoxBottom = std::round(base - 6 * Sy() + float(count) * 20 * Sy() + 12 * Sy());
    m_Box.SetRect(m_fBoxLeft, m_fBoxTop, m_fBoxRight, m_fBoxBottom);
    FillOutline();
}

void CPanel::FillOutline() {
    void* data = nullptr;
    if (!m_pOutline || m_pOutline->Lock(0, 0, &data, 0) != gfx::Result::Ok) return;
    const float l = m_fBoxLeft, t = m_fBoxTop, r = m_fBoxRight, b = m_fBoxBottom;
    const uint32_t c = OUTLINE_COLOR;
    // Four vertex pairs form the edges one pixel outside the box: top, right, bottom, left. The
    // corner pixels are left out.
    const LineVertex v[8] = {{l, t - 1, 0, 1, c}, {r, t - 1, 0, 1, c}, {r + 1, t, 0, 1, c},
                             {r + 1, b, 0, 1, c}, {r, b + 1, 0, 1, c}, {l, b + 1, 0, 1, c},
                             {l - 1, b, 0, 1, c}, {l - 1, t, 0, 1, c}};
    std::memcpy(data, v, sizeof v);
    m_pOutline->Unlock();
}

void CPanel::SetSpeechBubble(const strpostac* speaker, const char* text) {
    if (!text) {
        ClearSpeaker(speaker);
        return;
    }
    SpeechBubble* slot = nullptr;
    // Takes the first slot in the array that is free or already this speaker's. When every slot
    // holds another speaker, the text is dropped.
    for (SpeechBubble& b : m_Bubbles)
        if (!b.pSpeaker || b.pSpeaker == speaker) {
            slot = &b;
            break;
        }
    if (!slot) return;
    slot->fAge = 0;
    slot->pSpeaker = speaker;
    // The speaker's object is kept so the line-of-sight test can leave it out.
    slot->hSpeakerObject = speaker ? speaker->hObjects[0] : nullptr;
    slot->dwLineCount = 0;
    std::memset(slot->szLines, 0, sizeof slot->szLines);

    // Blanks for '*', every run of blanks one blank.
    char clean[1024];
    size_t n = 0;
    // At most 1023 characters are kept.
    for (const char* p = text; *p && n + 1 < sizeof clean; ++p) {
        const char c = *p == '*' ? ' ' : *p;
        if (c == ' ' && n > 0 && clean[n - 1] == ' ') continue;
        clean[n++] = c;
    }
    clean[n] = 0;

    uint32_t line = 0, length = 0;
    // Each character goes onto the current line. The line ends once it reaches 39 characters, or
    // at a blank when the next word would bring it to 39. Example: with 35 characters after the
    // blank and a 4-letter word next, 35 + 4 = 39, so the break comes there. Text beyond
    // BUBBLE_LINES lines is dropped.
    for (size_t i = 0; i < n && line < BUBBLE_LINES; ++i) {
        slot->szLines[line][length++] = clean[i];
        bool end = length == kBubbleWrap;
        if (clean[i] == ' ' && !end) {
            size_t word = 0;
            while (i + 1 + word < n && clean[i + 1 + word] != ' ')
                ++word;
            end = word + length >= kBubbleWrap;
        }
        if (end) {
            ++line;
            length = 0;
        }
    }
    for (const auto& l : slot->szLines)
        if (l[0]) ++slot->dwLineCount;
    PlaceSpeechBubble(*slot);
}

void CPanel::ClearSpeaker(const strpostac* speaker) {
    for (SpeechBubble& b : m_Bubbles)
        if (b.pSpeaker == speaker) b = SpeechBubble();
}

void CPanel::PlaceSpeechBubble(SpeechBubble& b) const {
    b.bVisible = false;
    const strpostac* p = b.pSpeaker;
    // A dead or removed speaker, or one without a used skinned object, gets no bubble this frame.
    if (!p || p->bDead || p->bRemoved) return;
    ObjectRecord* h = p->hObjects[0];
    if (!h || !h->bUsed || !h->SkinMesh()) return;
    math::Vec3 head;
    if (!GetObjectNodePosition(h, "Bip01_HeadNub", &head)) return;
    // The bubble is anchored 8 units above the "Bip01_HeadNub" node.
    head.y += 8.0f;
    b.vHead = head;
    const math::Vec4 clip = math::Vec3Transform(head, g_Camera.View() * g_Camera.Projection());
    // Behind the camera the projection mirrors the point onto the screen.
    if (clip.w <= 0.0f) return;
    // Maps clip space onto the 1024 by 768 layout. Example: with x/w at 0.5 the bubble sits at
    // 768*sx. It is raised 16*sy per line so the text block ends at the head.
    b.fScreenX = 512 * Sx() + 512 * Sx() / clip.w * clip.x;
    b.fScreenY = 384 * Sy() - 384 * Sy() / clip.w * clip.y - 16 * Sy() * float(b.dwLineCount);
    b.bVisible = true;
}

void CPanel::StartCutFade() {
    if (m_fCutFadeTime < kCutFadeGap) return;
    m_fCutFadeTime = 0;
    m_fCutFadeAlpha = 1.0f;
}

void CPanel::FadeIn(float seconds) {
    // Written as !(seconds > 0) so that zero, negative values and NaN are all rejected, because
    // Update divides by these seconds.
    if (!(seconds > 0.0f)) return;
    m_bFadingIn = true;
    m_bFadingOut = false;
    // A fade in starts from full black and falls. A fade out rises from 0 and then holds at 1
    // while its flag stays set.
    m_fFadeLevel = 1.0f;
    m_fFadeInSeconds = seconds;
}

void CPanel::FadeOut(float seconds) {
    if (!(seconds > 0.0f)) return;
    m_bFadingOut = true;
    m_bFadingIn = false;
    m_fFadeLevel = 0.0f;
    m_fFadeOutSeconds = seconds;
}

void CPanel::ShowHitDirection(const math::Vec3& source) {
    m_bHitOn = true;
    m_fHitIntensity = 1.0f;
    m_vHitSource = source;
    ++m_dwHitDirections;
}

void CPanel::AddShotMarker(const math::Vec3& position) {
    // With every marker in use, the new shot is not marked; a marker lasts 1 second.
    for (ShotMarker& m : m_ShotMarkers)
        if (!m.bUsed) {
            m = {true, position, 1.0f};
            return;
        }
}

void CPanel::SetTypedCaption(const char* text) {
    CopyLine(m_szTypedCaption, text ? text : "", sizeof m_szTypedCaption);
    // The caption starts with one character showing.
    m_dwCaptionChars = 1;
    m_fCaptionCharTimer = m_fCaptionAge = 0;
}

void CPanel::ResetStandUpHint() {
    m_bStandUpHintSeen = false;
    m_fStandUpHintTime = 0;
}

void CPanel::ShowWeaponBar() {
    m_fWeaponBarTime = 3.0f;
    ++m_dwWeaponBars;
}

void CPanel::ShowPickup(const ItemSlot* item) {
    m_pPickupItem = item;
    m_fPickupAlpha = 1.0f;
    ++m_dwPickups;
}

// ---- Frame -----------------------------------------------------------------------

void CPanel::Update() {
    // The Update helpers read m_fFrameTime, so it is stored first.
    const float dt = m_fFrameTime = g_Engine.m_fFrameTime;
    UpdateSpeechBubbles();
    UpdateShotMarkers();
    m_fCutFadeTime += dt;
    // The pickup fades in a quarter second.
    m_fPickupAlpha = std::max(0.0f, m_fPickupAlpha - 4 * dt);
    m_fWeaponBarTime = std::max(0.0f, m_fWeaponBarTime - dt);
    m_fWaypointHighlight = std::max(8.0f, m_fWaypointHighlight - 128 * dt);
    m_fNoDamageHintTimer += dt;
    m_fSavedHintTimer += dt;

    if (m_szSubtitle[0][0] || m_szSubtitle[1][0] || m_szSubtitle[2][0]) {
        m_fSubtitleAge += dt;
        if (m_fSubtitleAge > SUBTITLE_SECONDS) std::memset(m_szSubtitle, 0, sizeof m_szSubtitle);
    }

    if (m_bBlackout || m_bHoldFade)
        m_fCutFadeAlpha = std::min(kCutFadeMost, m_fCutFadeAlpha + kCutFadeRise * dt);
    else
        m_fCutFadeAlpha = std::max(0.0f, m_fCutFadeAlpha - dt);

    if (m_bFadingIn) {
        // Example: a 2-second fade in lowers the level by 0.5 a second.
        m_fFadeLevel -= dt / m_fFadeInSeconds;
        if (m_fFadeLevel <= 0) {
            m_fFadeLevel = 0;
            m_bFadingIn = false;
        }
    } else if (m_bFadingOut) {
        m_fFadeLevel = std::min(1.0f, m_fFadeLevel + dt / m_fFadeOutSeconds);
    } else {
        // With no scripted fade running, the level is held at 0.
        m_fFadeLevel = 0;
    }

    const float target = m_bSoftLetterbox ? 1.0f : 0.0f;
    const float step = kSoftLetterboxSpeed * dt;
    // Moves toward the target without overshooting it.
    m_fWideScreenFade = m_fWideScreenFade < target ? std::min(target, m_fWideScreenFade + step)
                                                   : std::max(target, m_fWideScreenFade - step);

    // Once the script flag is seen, it stays latched until ResetStandUpHint. RenderTextBlock shows
    // the hint for its first 10 seconds.
    if (!m_bStandUpHintSeen && g_GameAI.IsSet("HintOWstaniu")) m_bStandUpHintSeen = true;
    if (m_bStandUpHintSeen) m_fStandUpHintTime += dt;

    // The game-over time is held at 0 while the player is alive and the mission stands.
    if (!PlayerDead && !MissionFailed) m_fGameOverTime = 0;
}

void CPanel::UpdateSpeechBubbles() {
    for (SpeechBubble& b : m_Bubbles) {
        if (!b.pSpeaker) continue;
        // Bubbles are placed again each frame so they follow the head, and they expire after
        // BUBBLE_SECONDS.
        PlaceSpeechBubble(b);
        b.fAge += m_fFrameTime;
        if (b.fAge > BUBBLE_SECONDS) b = SpeechBubble();
    }
}

void CPanel::UpdateShotMarkers() {
    for (ShotMarker& m : m_ShotMarkers) {
        if (!m.bUsed) continue;
        m.fTimeLeft -= m_fFrameTime;
        if (m.fTimeLeft <= 0) m.bUsed = false;
    }
}

bool CPanel::Cinematic() const {
    return WideScreen || g_Engine.m_bScriptedCamera;
}

bool CPanel::HudAllowed() const {
    // The HUD returns only once the soft letterbox has fully gone.
    return !Cinematic() && !m_bSoftLetterbox && m_fWideScreenFade == 0.0f;
}

float CPanel::HealthPulse(float ratio, float worldTime) {
    // There is no pulse at or above half health, or for NaN. Example: at a ratio of 0.25 the
    // factor is 1 - 0.75 = 0.25, so the peak is sqrt(0.25) = 0.5; at a ratio of 0 the peak is
    // about 0.71. |sin 2t| repeats every π/2 seconds.
    if (!(ratio < 0.5f)) return 0.0f;
    return std::sqrt(std::fabs(std::sin(2.0f * worldTime) * (1.0f - (ratio + 0.5f))));
}

void CPanel::Render() {
    // The loading screen stays alone until the world is shown.
    if (mucha || !g_Engine.m_bWorldShown) return;
    // Reset each frame; only Render2DBlock sets it again, and only while the HUD shows.
    g_PostProcess.m_fEK = 0;
    if (g_MainGame.m_iLevelFrame < kFirstHudFrame) {
        // A load in progress shows black until the world is whole again.
        if (g_SaveMgr.m_bLoadRequest) {
            m_fCutFadeAlpha = kCutFadeMost;
            RenderCutFade();
        }
        return;
    }
    if (g_GameAI.IsSet("sniper_view")) DrawSniperScope();
    if (g_GameAI.IsSet("lornetka")) DrawBinoculars();

    const bool alive = !PlayerDead && !MissionFailed;
    const bool cinematic = Cinematic();
    // Cases: with a weapon, alive and weapons enabled, the scope (if any) and the crosshair are
    // drawn. Without a weapon but alive, or with weapons disabled, the simple crosshair is drawn.
    // Holding a weapon while dead draws neither.
    if (HudAllowed() && !g_ObeCamera.IsRunning()) {
        const bool weapon = g_WeaponMgr.m_pCurrentWeapon != nullptr;
        if (weapon && alive && WeaponsEnabled) {
            if (m_bScope[0]) DrawWeaponScope();
            DrawCrosshair();
        } else if ((!weapon && alive) || !WeaponsEnabled) {
            DrawSimpleCrosshair();
        }
    }
    Render2DBlock(cinematic);
    if (HudAllowed()) RenderTextBlock();

    // WideScreen is set and never cleared here, so from the next call Cinematic() reports true.
    if (m_bHoldFade) WideScreen = true;
    DrawSpeechBubbles();
    g_Objective.RenderText();

    // The fades come after the HUD and the bubbles so they cover them. The intro text, subtitles
    // and typed caption come last and stay readable over black.
    if (m_bFadingIn || m_bFadingOut) DrawScriptFade();
    if (!alive) DrawGameOver();
    if (m_fCutFadeAlpha > 0) RenderCutFade();

    if (m_bIntroTextOn) DrawIntroText();
    if (m_szSubtitle[0][0] || m_szSubtitle[1][0] || m_szSubtitle[2][0]) DrawSubtitles();
    if (m_szTypedCaption[0]) DrawTypedCaption();
}

void CPanel::Render2DBlock(bool cinematic) {
    m_Fade.BeginRender2D(false);
    if (!cinematic && !m_bSoftLetterbox && m_fWideScreenFade == 0.0f) {
        if (m_bHitOn) DrawHitIndicator();
        Trace("health pulse");
        g_PostProcess.m_fEK =
            HealthPulse(PlayerMaxHealth > 0 ? PlayerHealth / PlayerMaxHealth : 1.0f, g_Engine.m_fWorldTime);
        DrawGrenadePointer();
        DrawMinimap();
        DrawWaypointMarker();
        DrawWeaponList();
        if (m_szSubtitle[0][0] || m_szSubtitle[1][0] || m_szSubtitle[2][0]) DrawSubtitleBox();
        g_Objective.RenderBox();
    }
    // In cinematic mode the bars are a fixed 128*sy. Otherwise they are the soft bars, scaled by
    // the fade up to 96*sy.
    if (cinematic)
        DrawHardLetterbox();
    else
        DrawSoftLetterbox();
    m_Fade.EndRender2D();
}

void CPanel::RenderTextBlock() {
    g_Font.BeginText();
    if (m_bUsableObject || m_iUseHint != 0 || g_Player.m_pPickupItem) DrawUsePrompt();
    DrawGameSavedHint();
    if (m_bStandUpHintSeen && m_fStandUpHintTime < kStandUpHintSeconds) DrawStandUpHint();
    if (g_Player.m_bCountdown) DrawCountdown();
    DrawAmmo();
    DrawNoDamageHint();
    if (God) DrawGodMode();
    g_Font.EndText();
}

void CPanel::DrawGodMode() {
    Trace("god mode");
    g_Font.Print("God mode", 16 * Sx(), 16 * Sy(), 0xFFFFFF80, 20.0f, 0, false, false);
}

void CPanel::DrawSubtitleBox() {
    Trace("subtitle box");
    DrawLineList(m_pOutline);
    // Restores the screen vertex format after the line list, before the box draws.
    if (g_pD3DInterface) g_pD3DInterface->SetFVF(SCREEN_FVF);
    m_Box.Render(true);
}

void CPanel::DrawSubtitles() {
    Trace("subtitles");
    g_Font.BeginText();
    for (uint32_t i = 0; i < NUM_SUBTITLE_LINES; ++i)
        if (m_szSubtitle[i][0])
            g_Font.Print(m_szSubtitle[i], 512 * Sx(), m_fSubtitleY[i], SUBTITLE_COLOR, 20.0f, 0, true, false);
    g_Font.EndText();
}

bool CPanel::BubbleInSight(const SpeechBubble& b) {
    if (!b.pSpeaker || !b.bVisible) return false;
    math::Vec3 from = g_Camera.GetPosition(), to = b.vHead;
    // Bubbles beyond BUBBLE_RANGE are hidden. The ray leaves out the speaker and the player, and a
    // result of 0 means nothing blocks it.
    if (math::Vec3Length(to - from) > BUBBLE_RANGE) return false;
    return RayTestWorld(&from, &to, b.hSpeakerObject, 0, g_Player.m_hObject, 0, 0, 0) == 0;
}

void CPanel::DrawSpeechBubbles() {
    // Text drawing begins only when at least one bubble is in sight.
    bool begun = false;
    for (const SpeechBubble& b : m_Bubbles) {
        if (!BubbleInSight(b)) continue;
        if (!begun) {
            Trace("speech bubbles");
            g_Font.BeginText();
            begun = true;
        }
        for (uint32_t k = 0; k < b.dwLineCount; ++k)
            g_Font.Print(b.szLines[k], b.fScreenX, b.fScreenY + float(k) * 16 * Sy(), 0xFFFFFFFF, 16.0f, 0,
                         true, false);
    }
    if (begun) g_Font.EndText();
}

void CPanel::DrawFullScreen(float alpha) {
    m_Fade.SetRect(0, 0, float(screenwidth), float(screenheight));
    // The clamped alpha goes into the top byte of black. Example: 0.5 gives 0x7F000000.
    m_Fade.SetColor(uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) << 24);
    m_Fade.Render(true);
}

void CPanel::RenderCutFade() {
    Trace("cut fade");
    m_Fade.BeginRender2D(false);
    // Any alpha above 1 draws full black.
    DrawFullScreen(std::min(m_fCutFadeAlpha, 1.0f));
    m_Fade.EndRender2D();
}

void CPanel::DrawScriptFade() {
    Trace("script fade");
    m_Fade.BeginRender2D(false);
    DrawFullScreen(m_fFadeLevel);
    m_Fade.EndRender2D();
}

void CPanel::DrawBars(float height) {
    const float w = float(screenwidth), h = float(screenheight);
    m_Fade.SetColor(0xFF000000);
    m_Fade.SetRect(0, 0, w, height);
    m_Fade.Render(true);
    m_Fade.SetRect(0, h - height, w, h);
    m_Fade.Render(true);
}

void CPanel::DrawHardLetterbox() {
    Trace("hard letterbox");
    DrawBars(128 * Sy());
}

void CPanel::DrawSoftLetterbox() {
    if (m_fWideScreenFade <= 0) return;
    Trace("soft letterbox");
    // Example: a fade of 0.5 gives bars 48*sy tall.
    DrawBars(m_fWideScreenFade * 96 * Sy());
}

// ---- Save block -----------------------------------------------------------------

namespace {

void PutF32(uint8_t* p, float v) {
    std::memcpy(p, &v, 4);
}
float GetF32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
bool Fraction(float v) {
    // Allows values up to 1.5 because the cut fade alpha reaches kCutFadeMost.
    return std::isfinite(v) && v >= 0.0f && v <= 1.5f;
}
bool Time(float v) {
    return std::isfinite(v) && v >= 0.0f;
}

} // namespace

void CPanel::WriteBlock(uint8_t* out) const {
    // Layout: bytes 0 to 9 are flags in this order, bytes 10 to 37 are seven floats, byte 38 is
    // the hint flag, and bytes 39 to 42 are the hint time. Floats are copied in host byte order.
    // ReadBlock reads the same order.
    const bool flags[10] = {m_bSoftLetterbox, m_bBlackout, m_bFadingIn, m_bFadingOut, m_bHoldFade,
                            m_bHitOn,         m_bScope[0], m_bScope[2], WideScreen,   m_bScope[1]};
    for (int i = 0; i < 10; ++i)
        out[i] = flags[i] ? 1 : 0;
    const float values[7] = {m_fWideScreenFade, m_fCutFadeAlpha,   m_fFadeLevel,   m_fCutFadeTime,
                             m_fFadeInSeconds,  m_fFadeOutSeconds, m_fHitIntensity};
    for (int i = 0; i < 7; ++i)
        PutF32(out + 10 + 4 * i, values[i]);
    out[38] = m_bStandUpHintSeen ? 1 : 0;
    PutF32(out + 39, m_fStandUpHintTime);
}

bool CPanel::ReadBlock(const uint8_t* in) {
    // Every flag byte must be 0 or 1.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 38})
        if (in[i] > 1) return false;
    const float fraction = GetF32(in + 10), alpha = GetF32(in + 14), level = GetF32(in + 18),
                sinceCut = GetF32(in + 22), fadeIn = GetF32(in + 26), fadeOut = GetF32(in + 30),
                intensity = GetF32(in + 34), hintTime = GetF32(in + 39);
    if (!Fraction(fraction) || !Fraction(alpha) || !Fraction(level) || !Fraction(intensity)) return false;
    if (!Time(sinceCut) || !Time(fadeIn) || !Time(fadeOut) || !Time(hintTime)) return false;
    // A running fade divides by its seconds.
    if ((in[2] && !(fadeIn > 0.0f)) || (in[3] && !(fadeOut > 0.0f))) return false;
    // Fields are set only after every check passes, so a rejected block leaves the panel as it
    // was.
    m_bSoftLetterbox = in[0];
    m_bBlackout = in[1];
    m_bFadingIn = in[2];
    m_bFadingOut = in[3];
    m_bHoldFade = in[4];
    m_bHitOn = in[5];
    m_bScope[0] = in[6];
    m_bScope[2] = in[7];
    WideScreen = in[8];
    m_bScope[1] = in[9];
    m_fWideScreenFade = fraction;
    m_fCutFadeAlpha = alpha;
    m_fFadeLevel = level;
    m_fCutFadeTime = sinceCut;
    m_fFadeInSeconds = fadeIn;
    m_fFadeOutSeconds = fadeOut;
    m_fHitIntensity = intensity;
    m_bStandUpHintSeen = in[38];
    m_fStandUpHintTime = hintTime;
    // The post-process value is cleared; the next Render sets it again if the HUD shows.
    g_PostProcess.m_fEK = 0;
    return true;
}

void CPanel::Save(std::FILE* f) const {
    uint8_t block[BLOCK_SIZE];
    WriteBlock(block);
    FileWriteBytes(f, block, BLOCK_SIZE);
}

bool CPanel::Load(std::FILE* f) {
    // On a short read the function returns false before ReadBlock runs, so no state changes.
    uint8_t block[BLOCK_SIZE] = {};
    if (std::fread(block, 1, BLOCK_SIZE, f) != BLOCK_SIZE) return false;
    return ReadBlock(block);
}
