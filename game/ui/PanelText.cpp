// The HUD's weapon corner and timed texts: the weapon list over its back
// plate, the ammunition numbers, the countdown with its clock clicks, the
// intro story pages and the caption typed a character at a time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/D3DMain.h"
#include "app/ERect.h"
#include "app/Font.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/ui/HudScale.h"
#include "game/ui/Panel.h"
#include "platform/os/Os.h"
#include "sound/SoundMgr.h"

namespace {

// The current weapon's icon is opaque; the other icons share its colour bytes but have a lower
// alpha byte.
constexpr uint32_t kCurrentIconColour = 0xFFB5B296;
constexpr uint32_t kOtherIconColour = 0xA0B5B296;
// The back plate, and the icons' right edge and first bottom edge.
constexpr float kPlate[4] = {858, 526, 1008, 746};
// Icons stack upward from a bottom of 700, with their right edges aligned at 990 virtual units.
constexpr float kIconRight = 990, kIconFirstBottom = 700;
// The current icon is 90 by 45 units and the others 59.4 by 29.7. Each next icon's bottom sits
// kIconGap units below the top of the one before it.
constexpr float kIconWidth = 90, kIconHeight = 45, kOtherIconScale = 0.66f, kIconGap = 4;

constexpr uint32_t kCountdownGreen = 0xFF00FF00, kCountdownRed = 0xFFFF0000;
// The clock turns red at 10 seconds or less. Clicks come as the whole second changes below 11, so
// at 10, 9 and so on down to 0.
constexpr float kCountdownY = 64, kCountdownRedFrom = 10, kClickBelow = 11;
constexpr const char* kClockClick = "sounds\\special\\clock_click.wav";

// Even pages show text for 9 seconds and odd pages are 1-second pauses. Pages 0, 2, 4, 6 and 8 are
// the five rows of kIntroLabels.
constexpr float kIntroPageSeconds = 9.0f, kIntroPauseSeconds = 1.0f;
constexpr int32_t kIntroLastPage = 8;
// The three lines of a page stand at 302, 348 and 394 virtual units.
constexpr float kIntroTop = 302, kIntroStep = 46;
const char* const kIntroLabels[5][3] = {{">IST01", ">IST02", ">IST03"},
                                        {">IST04", ">IST05", ">IST06"},
                                        {">IST07", ">IST08", ">IST09"},
                                        {">IST10", ">IST11", ">IST12"},
                                        {">IST13", ">IST14", ">IST15"}};

constexpr uint32_t kCaptionColour = 0xFFFFFFB0;
// The cursor blinks with a 0.6-second period and is shown for the first 0.3 seconds of each.
constexpr float kCursorPeriod = 0.6f, kCursorShown = 0.3f;
constexpr const char* kCaptionClick = "sounds\\special\\cykniecie_01.wav";

using hudscale::Sx;
using hudscale::Sy;

// Pads values below 10 with a leading zero: 7 gives "07" and 125 stays "125".
void TwoDigits(int value, char* out, size_t room) {
    std::snprintf(out, room, value >= 10 ? "%i" : "0%i", value);
}

} // namespace

// Preloads only the sound files that exist.
void CPanel::PreloadSounds() {
    // A missing one is named when it is played, as before.
    for (const char* click : {kCaptionClick, kClockClick})
        if (os::FileExists(click)) g_SoundMgr.PreloadSound(click);
}

// ---- Weapon list and ammunition ----------------------------------------------------------

CPanel::IconRect CPanel::WeaponIconRect(float bottom, bool current) {
    const float scale = current ? 1.0f : kOtherIconScale;
    return {kIconRight - kIconWidth * scale, bottom - kIconHeight * scale, kIconRight, bottom};
}

void CPanel::DrawWeaponList() {
    Trace("weapon list");
    // Nothing is drawn, not even the plate, without a current weapon or while WeaponsEnabled is
    // off.
    if (!g_WeaponMgr.m_pCurrentWeapon || !WeaponsEnabled) return;
    const float sx = Sx(), sy = Sy();
    const float ratio = PlayerMaxHealth > 0 ? PlayerHealth / PlayerMaxHealth : 1.0f;
    // The plate uses the same health blend as the minimap frame.
    m_WeaponPlate.m_dwColor = FrameColour(ratio);
    m_WeaponPlate.SetRect(kPlate[0] * sx, kPlate[1] * sy, kPlate[2] * sx, kPlate[3] * sy);
    m_WeaponPlate.Render(true);
    float bottom = kIconFirstBottom;
    // Slots are walked from last to first, so the last carried slot is drawn lowest. Empty slots
    // and slots without an icon do not move the stack.
    for (int i = int(MAX_ROZNYCH_BRONI) - 1; i >= 0; --i) {
        ItemSlot* slot = g_WeaponMgr.m_pCarried[i];
        if (!slot || !slot->pIcoCurrweap) continue;
        const bool current = slot == g_WeaponMgr.m_pCurrentWeapon;
        const IconRect r = WeaponIconRect(bottom, current);
        ERect& icon = *slot->pIcoCurrweap;
        icon.m_dwColor = current ? kCurrentIconColour : kOtherIconColour;
        icon.SetRect(r.left * sx, r.top * sy, r.right * sx, r.bottom * sy);
        icon.Render(true);
        // bottom stays in virtual units; sx and sy are applied only when the rectangle is set.
        bottom = r.top + kIconGap;
    }
}

// Gives the magazine count, the reserve held for the weapon's id and the grenade count, all as
// signed numbers for printing.
CPanel::AmmoNumbers CPanel::AmmoOf(const ItemSlot& weapon) {
    // A weapon id the carried slots cannot hold has nothing carried.
    const uint32_t id = weapon.dwWeaponId;
    return {int32_t(weapon.dwMagazine), id < MAX_ROZNYCH_BRONI ? int32_t(g_WeaponMgr.m_dwAmmo[id]) : 0,
            int32_t(g_WeaponMgr.m_dwGrenades)};
}

void CPanel::DrawAmmo() {
    Trace("ammo");
    const ItemSlot* weapon = g_WeaponMgr.m_pCurrentWeapon;
    if (!weapon) return;
    const float sx = Sx(), sy = Sy();
    const AmmoNumbers n = AmmoOf(*weapon);
    char text[16];
    // Sixteen characters hold any int32 printed with its sign.
    std::snprintf(text, sizeof text, "%i", n.magazine);
    g_Font.Print(text, 916 * sx, 717 * sy, m_dwTextColor, 24.0f, 0, true, false);
    std::snprintf(text, sizeof text, "%i", n.reserve);
    g_Font.Print(text, 932 * sx, 718 * sy, m_dwAmmoColor, 16.0f, 0, false, false);
    std::snprintf(text, sizeof text, "%i", n.grenades);
    g_Font.Print(text, 978 * sx, 717 * sy, m_dwTextColor, 24.0f, 0, false, false);
}

// ---- Countdown ----------------------------------------------------------------------------

uint32_t CPanel::CountdownText(float seconds, char* out, size_t room) {
    const float v = std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f;
    const int whole = int(std::min(v, 1e8f));
    char minutes[16], rest[16];
    TwoDigits(whole / 60, minutes, sizeof minutes);
    TwoDigits(whole % 60, rest, sizeof rest);
    std::snprintf(out, room, "%s:%s", minutes, rest);
    return v > kCountdownRedFrom ? kCountdownGreen : kCountdownRed;
}

void CPanel::DrawCountdown() {
    Trace("countdown");
    const float sx = Sx(), sy = Sy();
    const float v = g_Player.m_fCountdownTime;
    char text[32];
    const uint32_t colour = CountdownText(v, text, sizeof text);
    g_Font.Print(g_TextMgr.GetText(">G32"), 512 * sx, (kCountdownY - 20) * sy, m_dwLabelColor, 20.0f, 0, true,
                 false);
    g_Font.Print(text, 512 * sx, kCountdownY * sy, colour, 34.0f, 1, true, false);
    // Sanitised the same way as CountdownText. m_fCountdownPrevious carries the last frame's
    // value, so going from 10.02 to 9.98 changes the floor from 10 to 9 and plays one click.
    const float now = std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
    const float before = m_fCountdownPrevious;
    m_fCountdownPrevious = now;
    if (now < kClickBelow && std::floor(now) != std::floor(before)) {
        g_SoundMgr.PlaySoundOnce(kClockClick, 1.0f, 0.0f);
        ++m_dwClockClicks;
    }
}

// ---- Intro story pages ---------------------------------------------------------------------

const char* const* CPanel::IntroPageLabels(int32_t page) {
    // Only even pages from 0 to 8 have labels; odd pages are the pauses and get null.
    if (page < 0 || page > kIntroLastPage || page % 2 != 0) return nullptr;
    return kIntroLabels[page / 2];
}

// Must come before DrawIntroText, which is called each frame and advances by m_fFrameTime.
void CPanel::StartIntroText() {
    m_bIntroTextOn = true;
    m_iIntroPage = 0;
    m_fIntroPageTime = 0;
}

void CPanel::DrawIntroText() {
    Trace("intro text");
    m_fIntroPageTime += m_fFrameTime;
    // The leftover time carries into the next page, so a long frame loses no time, though a page
    // advances at most once per frame.
    const float length = m_iIntroPage % 2 == 0 ? kIntroPageSeconds : kIntroPauseSeconds;
    if (m_fIntroPageTime >= length) {
        m_fIntroPageTime -= length;
        if (++m_iIntroPage > kIntroLastPage) {
            m_bIntroTextOn = false;
            return;
        }
    }
    const char* const* labels = IntroPageLabels(m_iIntroPage);
    // Pause pages draw nothing.
    if (!labels) return;
    const float sx = Sx(), sy = Sy();
    g_Font.BeginText();
    for (int i = 0; i < 3; ++i)
        g_Font.Print(g_TextMgr.GetText(labels[i]), 514 * sx, (kIntroTop + kIntroStep * float(i)) * sy,
                     m_dwTextColor, 32.0f, 1, true, false);
    g_Font.EndText();
}

// ---- Typed caption ---------------------------------------------------------------------------

void CPanel::DrawTypedCaption() {
    Trace("typed caption");
    // Returns false once the caption has outlived CAPTION_SECONDS, which also clears the text.
    if (!AdvanceTypedCaption()) return;
    // One byte larger than the caption buffer, so the full text, the cursor and the terminator all
    // fit: TypedCaptionText copies at most room - 2 characters.
    char shown[sizeof m_szTypedCaption + 1];
    TypedCaptionText(shown, sizeof shown);
    g_Font.BeginText();
    g_Font.Print(shown, 40 * Sx(), 560 * Sy(), kCaptionColour, 18.0f, 0, false, false);
    g_Font.EndText();
}

// Reveals one character per CAPTION_CHAR_SECONDS, several in one call if the frame was long. Each
// revealed character other than a space plays a click and is counted.
bool CPanel::AdvanceTypedCaption() {
    m_fCaptionAge += m_fFrameTime;
    if (m_fCaptionAge >= CAPTION_SECONDS) {
        m_szTypedCaption[0] = 0;
        m_dwCaptionChars = 0;
        return false;
    }
    const uint32_t length = uint32_t(std::strlen(m_szTypedCaption));
    m_fCaptionCharTimer += m_fFrameTime;
    // Once everything is shown, the timer keeps running for the cursor blink without revealing
    // more.
    if (m_dwCaptionChars >= length) return true;
    while (m_fCaptionCharTimer >= CAPTION_CHAR_SECONDS && m_dwCaptionChars < length) {
        m_fCaptionCharTimer -= CAPTION_CHAR_SECONDS;
        if (m_szTypedCaption[m_dwCaptionChars++] != ' ') {
            g_SoundMgr.PlaySoundOnce(kCaptionClick, 1.0f, 0.0f);
            ++m_dwCaptionClicks;
        }
    }
    // From the last character on, the timer counts the cursor's blinks.
    if (m_dwCaptionChars == length) m_fCaptionCharTimer = 0;
    return true;
}

void CPanel::TypedCaptionText(char* out, size_t room) const {
    // A room of 0 writes nothing and a room of 1 writes an empty string.
    if (room < 2) {
        if (room == 1) out[0] = 0;
        return;
    }
    const uint32_t length = uint32_t(std::strlen(m_szTypedCaption));
    const uint32_t chars = std::min<uint32_t>({m_dwCaptionChars, length, uint32_t(room - 2)});
    // The cursor is always shown while characters remain; afterwards it blinks as fmod(timer, 0.6)
    // < 0.3.
    const bool cursor =
        m_dwCaptionChars < length || std::fmod(m_fCaptionCharTimer, kCursorPeriod) < kCursorShown;
    std::memcpy(out, m_szTypedCaption, chars);
    uint32_t n = chars;
    if (cursor) out[n++] = '_';
    out[n] = 0;
}
