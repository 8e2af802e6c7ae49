// The HUD's aim and view elements: the crosshairs, the scope and binocular
// views, the hit indicator with the blood screens, the game-over screen and
// the hints. Their quads are made with the panel's and drawn at their places
// in CPanel::Render; a quad whose texture is missing draws nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/D3DMain.h"
#include "app/Font.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/ui/HudScale.h"
#include "game/ui/Menu.h"
#include "game/ui/Panel.h"
#include "platform/math/Math.h"
#include "render/RayTest.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObeCamera.h"

namespace {

// Same value as the default m_dwLabelColor; the crosshair takes it when nothing is aimed at, and
// the simple crosshair always uses it.
constexpr uint32_t kLabelColor = 0xFFB5B296;
constexpr uint32_t kEnemyColor = 0x80FF0000;
constexpr uint32_t kFriendColor = 0x6000FF00;
constexpr uint32_t kBinocularColor = 0xFF4AC100;
constexpr uint32_t kHintColor = 0xFFE0E080;
constexpr uint32_t kRed = 0xFFFF0000;
using math::kPi;
// The key bindings' command numbers of use and crouch (keys.cfg's).
constexpr uint32_t kUseCommand = 18, kCrouchCommand = 34;

// Aiming scales the weapon's dispersion by this before the stance factor: a dispersion of 1 aimed
// gives 0.54.
constexpr float kAimedSpread = 0.54f;
// At 60 frames a second one step is 22 / 60, about 0.37 of spread.
constexpr float kSpreadSpeed = 22.0f; // units a second
// The kick lasts this long after a shot and falls linearly: at the shot it adds target * 3 * 0.2 =
// 0.6 * target, and at 0.1 s it adds 0.3 * target.
constexpr float kKickSeconds = 0.2f;
constexpr float kKickGain = 3.0f;
// A hit of intensity 1 fades out in 1 / 0.7, about 1.43 seconds.
constexpr float kHitFade = 0.7f; // intensity a second
constexpr float kBinocularRay = 40000.0f;
// Divides the ray's hit distance: a hit 2800 world units away reads 100.
constexpr float kBinocularUnit = 28.0f; // world units to a range unit
// Half the compass strip's texture span shown about its centre u, so 0.74 of the strip is visible
// at once.
constexpr float kCompassHalfSpan = 0.37f;

// Indexed by ScopeSet; kScopeColouring holds the matching colouring picture at the same index.
constexpr const char* kScopePictures[3] = {"hud_celownik_sniper.tga", "hud_celownik_mp.tga",
                                           "hud_celownik_glauncher.tga"};
constexpr const char* kScopeColouring[3] = {"hud_celownik_sniper_kolor.tga", "hud_celownik_mp_kolor.tga",
                                            "hud_celownik_glauncher_kolor.tga"};
// Indexes the scope arrays; the order matches kScopePictures and kScopeColouring.
enum ScopeSet { SNIPER, MP, LAUNCHER };

using hudscale::Sx;
using hudscale::Sy;
// Screen size in pixels, used for full-screen quads and the screen's centre.
float Width() {
    return float(screenwidth);
}
float Height() {
    return float(screenheight);
}

// Keeps the low 24 bits and replaces the top byte with the clamped alpha times 255, truncated:
// alpha 0.5 gives 127, and alphas outside 0..1 give 0 or 255.
uint32_t WithAlpha(uint32_t color, float alpha) {
    return (color & 0xFFFFFF) | (uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) << 24);
}

// The shared quads are placed again before each draw, so colour and rectangle are both reset every
// time.
void Place(ERect& r, float left, float top, float right, float bottom, uint32_t color) {
    r.SetColor(color);
    r.SetRect(left, top, right, bottom);
}

// The name of the first key bound to a command ("" when none).
const char* KeyOf(uint32_t command) {
    // Only binding slot 0 is asked for.
    return g_CommandMgr.GetKeyName(g_CommandMgr.GetBinding(command, 0));
}

} // namespace

// ---- Quads -----------------------------------------------------------------------

void CPanel::CreateAimTextures() {
    // The sizes given here are placeholders; each draw places the crosshair and hit quads again.
    m_Crosshair.Create("hud_crosshair.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    m_HitIndicator.Create("hud_indicator_hit.tga", 0, 0, 128, 128, 0xFFFFFFFF);
    m_Death.Create("hud_ekran_death.tga", 0, 0, Width(), Height(), 0xFFFFFFFF);
    char name[32];
    for (uint32_t i = 0; i < NUM_BLOOD_SCREENS; ++i) {
        std::snprintf(name, sizeof name, "hud_ekran_krwi%u.tga", i);
        m_Blood[i].Create(name, 0, 0, Width(), Height(), 0xFFFFFFFF);
    }
    // A square of 760 virtual units, scaled by Sy on both axes so it stays square, centred on
    // virtual (512, 384); with Sx = Sy = 1 it spans 132..892 across and 4..764 down.
    const float half = 380 * Sy(), l = 512 * Sx() - half, t = 384 * Sy() - half, r = 512 * Sx() + half,
                b = 384 * Sy() + half;
    for (int i = 0; i < 3; ++i) {
        m_ScopePicture[i].Create(kScopePictures[i], l, t, r, b, 0xFFFFFFFF);
        m_ScopeColouring[i].Create(kScopeColouring[i], l, t, r, b, 0xFFFFFFFF);
    }
    const float w = 1024 * Sx(), h = 768 * Sy();
    // Top, bottom, left and right bars cover the whole virtual screen outside the scope square.
    const float bars[4][4] = {{0, 0, w, t}, {0, b, w, h}, {0, t, l, b}, {r, t, w, b}};
    for (int i = 0; i < 4; ++i)
        m_ScopeBars[i].Create("menu_black.tga", bars[i][0], bars[i][1], bars[i][2], bars[i][3], 0xFFFFFFFF);
}

void CPanel::ReleaseAimTextures() {
    // The binocular and compass quads are released here too, although only DrawBinoculars makes
    // them.
    for (ERect* r : {&m_Crosshair, &m_HitIndicator, &m_Death, &m_Binocular, &m_Kompas})
        r->Release();
    for (ERect& r : m_Blood)
        r.Release();
    for (int i = 0; i < 3; ++i) {
        m_ScopePicture[i].Release();
        m_ScopeColouring[i].Release();
    }
    for (ERect& r : m_ScopeBars)
        r.Release();
}

float CPanel::HeadingAngle(const math::Vec3& direction) {
    const orientation& o = g_Camera.Orientation();
    return HeadingAngle(o.forward, o.right, direction);
}

// ---- Crosshairs ----------------------------------------------------------------------

float CPanel::CrosshairTargetSpread(float dispersion, bool aiming, const Stance& s) {
    // Only the first matching stance applies: in the air x2, crouched x2 moving or x0.7 still,
    // running and moving x6, moving x3, otherwise x1. For example, dispersion 1, aimed and
    // crouched still gives 0.54 * 0.7 = 0.378.
    float spread = dispersion * (aiming ? kAimedSpread : 1.0f);
    if (!s.bOnGround)
        spread *= 2.0f;
    else if (s.bCrouched)
        spread *= s.bMoving ? 2.0f : 0.7f;
    else if (s.bRunning && s.bMoving)
        spread *= 6.0f;
    else if (s.bMoving)
        spread *= 3.0f;
    return spread;
}

float CPanel::ApproachSpread(float drawn, float target, float frameTime) {
    // A negative frame time counts as 0, and the min/max stop the drawn spread at the target
    // instead of passing it.
    const float step = kSpreadSpeed * std::max(frameTime, 0.0f);
    return drawn < target ? std::min(target, drawn + step) : std::max(target, drawn - step);
}

float CPanel::ShotKick(float target, float timeSinceShot) {
    // The negated test also returns 0 for a NaN time.
    if (!(timeSinceShot >= 0.0f && timeSinceShot < kKickSeconds)) return 0.0f;
    return target * kKickGain * (kKickSeconds - timeSinceShot);
}

float CPanel::CrosshairAlpha(float lowering) {
    // Lowering 0.25 gives alpha 0.75; lowering 1 or more gives 0.
    if (lowering <= 0.0f) return 1.0f;
    return lowering < 1.0f ? 1.0f - lowering : 0.0f;
}

uint32_t CPanel::CrosshairColor(float alpha) const {
    uint32_t color = kLabelColor;
    if (m_bAimEnemy) color = kEnemyColor;
    // Tested after the enemy flag, so a friend under the crosshair wins over an enemy.
    if (m_bAimFriend[0] || m_bAimFriend[1]) color = kFriendColor;
    return WithAlpha(color, alpha);
}

bool CPanel::CrosshairShown(const ItemSlot* weapon) {
    if (!weapon) return false;
    const ItemDescription* d = weapon->pDescription;
    // Weapons with any of the three scopes hide the crosshair while aiming.
    const bool scope = d && (d->bSnajperCelownik || d->bMPCelownik || d->bGLauncherCelownik);
    if (scope && g_WeaponMgr.m_bAiming) return false;
    if (g_Engine.m_bScriptedCamera || g_ObeCamera.IsRunning()) return false;
    // Other weapons hide it once the aim has fully come up.
    return !(g_WeaponMgr.m_bAiming && g_WeaponMgr.m_fAimProgress >= 1.0f);
}

void CPanel::DrawCrosshair() {
    Trace("crosshair");
    const ItemSlot* weapon = g_WeaponMgr.m_pCurrentWeapon;
    if (!CrosshairShown(weapon)) return;
    const Stance stance = {g_Player.m_bOnGround, g_Player.m_bCrouched, g_Player.m_bRunning,
                           g_Player.m_bMoving};
    const float target = CrosshairTargetSpread(weapon->fDispersion, g_WeaponMgr.m_bAiming != 0, stance);
    // The smoothed spread persists between frames and advances only on frames where the crosshair
    // is shown.
    m_fCrosshairSpread = ApproachSpread(m_fCrosshairSpread, target, m_fFrameTime);
    const float spread = m_fCrosshairSpread + ShotKick(target, weapon->fTimeSinceShot);

    // The gap between the centre and each arm is spread * 8 virtual units: spread 1 starts the
    // arms 8 units out.
    const float sx = Sx(), sy = Sy(), cx = Width() / 2, cy = Height() / 2, g = spread * 8.0f;
    m_Crosshair.BeginRender2D(false);
    const uint32_t color = CrosshairColor(CrosshairAlpha(g_WeaponMgr.m_fSwitchProgress));
    // Four arms, each 12 units long and 4.8 wide, pushed outwards by the gap: top, bottom, left,
    // right.
    const float bars[4][4] = {
        {cx - 2.4f * sx, cy - 12 * sy - g * sy, cx + 2.4f * sx, cy - g * sy},
        {cx - 2.4f * sx, cy + g * sy, cx + 2.4f * sx, cy + 12 * sy + g * sy},
        {cx - 12 * sx - g * sx, cy - 2.4f * sy, cx - g * sx, cy + 2.4f * sy},
        {cx + g * sx, cy - 2.4f * sy, cx + 12 * sx + g * sx, cy + 2.4f * sy},
    };
    // One quad is placed and rendered four times within a single begin and end.
    for (const auto& b : bars) {
        Place(m_Crosshair, b[0], b[1], b[2], b[3], color);
        m_Crosshair.Render(true);
    }
    m_Crosshair.EndRender2D();
}

void CPanel::DrawSimpleCrosshair() {
    Trace("simple crosshair");
    const float sx = Sx(), sy = Sy(), cx = Width() / 2, cy = Height() / 2;
    // A plus 8 x 8 units about the centre: each arm 4 long and 4 wide.
    const float bars[4][4] = {
        {cx - 2 * sx, cy - 4 * sy, cx + 2 * sx, cy},
        {cx - 2 * sx, cy, cx + 2 * sx, cy + 4 * sy},
        {cx - 4 * sx, cy - 2 * sy, cx, cy + 2 * sy},
        {cx, cy - 2 * sy, cx + 4 * sx, cy + 2 * sy},
    };
    m_Crosshair.BeginRender2D(false);
    for (const auto& b : bars) {
        Place(m_Crosshair, b[0], b[1], b[2], b[3], kLabelColor);
        m_Crosshair.Render(true);
    }
    m_Crosshair.EndRender2D();
}

// ---- Scopes and binoculars -----------------------------------------------------------------

void CPanel::DrawScope(ERect& colouring, ERect& picture) {
    // The colouring is drawn in its own pass first, so the picture and bars are drawn over it.
    colouring.BeginRender2D(true);
    colouring.Render(true);
    colouring.EndRender2D();
    picture.BeginRender2D(false);
    picture.Render(true);
    for (ERect& bar : m_ScopeBars)
        bar.Render(true);
    picture.EndRender2D();
}

void CPanel::DrawSniperScope() {
    Trace("sniper scope");
    if (!g_WeaponMgr.m_pCurrentWeapon) return;
    DrawScope(m_ScopeColouring[SNIPER], m_ScopePicture[SNIPER]);
}

void CPanel::DrawWeaponScope() {
    Trace("weapon scope");
    // When several sets are flagged, the launcher comes before the machine pistol, and the sniper
    // is the fallback.
    const int set = m_bScope[2] ? LAUNCHER : m_bScope[1] ? MP : SNIPER;
    DrawScope(m_ScopeColouring[set], m_ScopePicture[set]);
}

void CPanel::BinocularRangeText(char* out, size_t room) {
    const orientation& o = g_Camera.Orientation();
    math::Vec3 from = g_Camera.GetPosition();
    math::Vec3 to = from + o.forward * kBinocularRay;
    // The start is kept because the range is measured from it to where the ray test leaves `from`.
    const math::Vec3 eye = from;
    // Cleared first, so a miss leaves an empty string.
    out[0] = 0;
    // The player's own object is passed to the test; a result of 0 means nothing was hit.
    if (RayTestWorld(&from, &to, g_Player.m_hObject, 0, nullptr, 0, 0, 0) == 0) return;
    // Truncated: a hit 2799 units away reads 99.
    const int range = int(math::Vec3Length(from - eye) / kBinocularUnit);
    std::snprintf(out, room, "%s %i %s", g_TextMgr.GetText(">G33"), range, g_TextMgr.GetText(">G34"));
}

void CPanel::DrawBinoculars() {
    Trace("binoculars");
    // Made on first use; without a device a texture would be registered
    // that is never made.
    if (g_pD3DInterface && !m_Binocular.IsCreated())
        m_Binocular.Create("hud_binocular.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    if (g_pD3DInterface && !m_Kompas.IsCreated()) m_Kompas.Create("hud_kompas.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    const float sx = Sx(), sy = Sy(), w = Width(), h = Height();
    // The binocular picture is 1.2 screen heights wide, centred on virtual x 512; black quads fill
    // either side.
    const float left = 512 * sx - 0.6f * h, right = 512 * sx + 0.6f * h;

    m_Fade.BeginRender2D(false);
    Place(m_Fade, 0, 0, left, h, 0xFF000000);
    m_Fade.Render(true);
    Place(m_Fade, right, 0, w, h, 0xFF000000);
    m_Fade.Render(true);
    Place(m_Binocular, left, 0, right, h, 0xFFFFFFFF);
    m_Binocular.Render(true);

    // Maps the heading of world +z to a texture coordinate: angle 0 gives u 0.5, and angle pi/2
    // gives 0.25.
    const float u = 0.5f - HeadingAngle({0.0f, 0.0f, 1.0f}) / (2.0f * kPi);
    const float x0 = 384 * sx, x1 = 640 * sx, y0 = 568 * sy, y1 = 616 * sy;
    // A dark shadow pass offset by 2 pixels, then the coloured pass on top.
    for (const auto& [shift, color] : {std::pair{2.0f, 0x40000000u}, std::pair{0.0f, kBinocularColor}}) {
        m_Kompas.SetColor(color);
        m_Kompas.SetQuad(x0 + shift, y0 + shift, x1 + shift, y0 + shift, x1 + shift, y1 + shift, x0 + shift,
                         y1 + shift, u - kCompassHalfSpan, u + kCompassHalfSpan, 0, 1, 1.0f);
        m_Kompas.Render(true);
    }
    m_Fade.EndRender2D();

    char range[160];
    BinocularRangeText(range, sizeof range);
    if (!range[0]) return;
    g_Font.BeginText();
    g_Font.Print(range, 512 * sx, 628 * sy, kBinocularColor, 20.0f, 0, true, false);
    g_Font.EndText();
}

// ---- Hits and game over ----------------------------------------------------------------------

void CPanel::DrawHitIndicator() {
    Trace("hit indicator");
    // While the menu is open the intensity does not decay.
    if (g_Menu.IsOpen()) return;
    m_fHitIntensity -= kHitFade * m_fFrameTime;
    // Once the intensity is used up, the hit is switched off and nothing is drawn.
    if (m_fHitIntensity <= 0.0f) {
        m_fHitIntensity = 0.0f;
        m_bHitOn = false;
        return;
    }
    // The intensity may exceed 1 and then takes longer to fade, but the drawing is capped at 1.
    const float i = std::min(m_fHitIntensity, 1.0f);
    for (ERect& blood : m_Blood) {
        Place(blood, 0, 0, Width(), Height(), WithAlpha(0xFFFFFF, i));
        blood.Render(true);
    }
    // Sets the same byte in all four channels, alpha included: intensity 1 gives 160 and colour
    // 0xA0A0A0A0.
    const uint32_t byte = uint32_t(i * 160.0f);
    m_HitIndicator.SetColor(byte * 0x01010101u);
    // The indicator is rotated by the heading of the hit source from the camera; both half sizes
    // use Sx.
    DrawRotatedQuad(m_HitIndicator, Width() / 2, Height() / 2, 166 * Sx(), 166 * Sx(),
                    HeadingAngle(m_vHitSource - g_Camera.GetPosition()));
}

float CPanel::GameOverPictureAlpha(float t) {
    // The picture starts appearing at 0.5 s and is full at about 2.17 s.
    return std::clamp((t - 0.5f) * 0.6f, 0.0f, 1.0f);
}

float CPanel::GameOverBlackAlpha(float t, bool quickDeath) {
    // At rate 1.45 the black is full after about 0.69 s; at 0.35 it takes about 2.86 s.
    return std::clamp(t * (quickDeath ? 0.35f : 1.45f), 0.0f, 1.0f);
}

void CPanel::DrawGameOver() {
    Trace("game over");
    // The time grows only while this element is drawn, and nothing in this function resets it.
    m_fGameOverTime += m_fFrameTime;
    const float t = m_fGameOverTime;
    // Nothing in the player marks a quick death: the black comes at the slow rate.
    const float black = GameOverBlackAlpha(t, false);
    m_Fade.BeginRender2D(false);
    Place(m_Death, 0, 0, Width(), Height(), WithAlpha(0xFFFFFF, GameOverPictureAlpha(t)));
    m_Death.Render(true);
    DrawFullScreen(black);
    m_Fade.EndRender2D();

    const float sx = Sx(), sy = Sy();
    g_Font.BeginText();
    // The title's text key depends on PlayerDead; the line below it fades in with the black's
    // alpha.
    g_Font.Print(g_TextMgr.GetText(PlayerDead ? ">G08" : ">G21"), 512 * sx + 2 * sx, 360 * sy + 2 * sx, kRed,
                 28.0f, 1, true, false);
    g_Font.Print(g_TextMgr.GetText(">G23"), 512 * sx + 2 * sx, 360 * sy + 2 * sx + 32 * sy,
                 WithAlpha(m_dwTextColor, black), 20.0f, 0, true, false);
    g_Font.EndText();
}

// ---- Hints ------------------------------------------------------------------------------------

void CPanel::DrawUsePrompt() {
    Trace("use prompt");
    char line[256];
    const float x = 522 * Sx(), y = 402 * Sy();
    // The pickup line needs both an item and its description.
    if (const ItemSlot* item = g_Player.m_pPickupItem; item && item->pDescription) {
        std::snprintf(line, sizeof line, "'%s' %s %s.", KeyOf(kUseCommand), g_TextMgr.GetText(">G02"),
                      item->pDescription->szName);
        g_Font.Print(line, x, y, m_dwTextColor, 20.0f, 0, false, false);
    }
    // Drawn 36 units below the pickup line, whether or not that line was drawn.
    if (m_iUseHint != 0 || m_bUsableObject) {
        std::snprintf(line, sizeof line, "'%s' %s", KeyOf(kUseCommand), g_TextMgr.GetText(">G03"));
        g_Font.Print(line, x, y + 36 * Sy(), m_dwTextColor, 20.0f, 0, false, false);
    }
}

void CPanel::DrawStandUpHint() {
    Trace("stand-up hint");
    char line[256];
    std::snprintf(line, sizeof line, "%s '%s' %s", g_TextMgr.GetText(">G01"), KeyOf(kCrouchCommand),
                  g_TextMgr.GetText(">G05"));
    g_Font.Print(line, 100 * Sx(), 690 * Sy(), kRed, 20.0f, 0, false, false);
}

void CPanel::DrawGameSavedHint() {
    Trace("game-saved hint");
    // The timer starts at 10, so the hint stays hidden until ShowGameSavedHint sets it to 0; it
    // then shows while the timer is at most 4 s, and the negated test hides it for NaN.
    if (!(m_fSavedHintTimer <= GAME_SAVED_HINT_SECONDS)) return;
    g_Font.Print(g_TextMgr.GetText(">SGMOK"), Width() / 2, Height() / 2 + 96 * Sy(), kHintColor, 24.0f, 1,
                 true, false);
}

void CPanel::DrawNoDamageHint() {
    Trace("no-damage hint");
    // Same scheme as the saved hint, shown while the timer is at most 5 s.
    if (!(m_fNoDamageHintTimer <= NO_DAMAGE_HINT_SECONDS)) return;
    g_Font.Print(g_TextMgr.GetText(">Ndam"), Width() / 2, Height() / 2 + 126 * Sy(), kHintColor, 24.0f, 1,
                 true, false);
}
