/*
 * Animates the menu backdrop as a small state machine over m_dwPhase. Start puts every position
 * back at its first place and recreates the quad. Update advances the current phase from the frame
 * time and stores that time. Render then draws the strips and, from phase 1, advances and draws
 * the disc and the scrolling pictures with the stored time. Every box comes from a 1024 by 768
 * layout times Sx and Sy, and the Place helpers rebuild the boxes from a few driving values: the
 * slide, the lower strip's top and the upper strip's alpha.
 */
#include "game/ui/MenuOverlay.h"

#include <cmath>
#include <numbers>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Font.h"
#include "game/ui/HudScale.h"
#include "platform/gfx/TextureFiles.h"

MenuOverlay g_MenuOverlay;

using hudscale::Sx;
using hudscale::Sy;

namespace {

// A picture's file and the console line printed when that file fails to load.
struct PictureFile {
    const char* file;
    const char* missingLine;
};
// In the order of MenuOverlay::Picture.
constexpr PictureFile kPictures[MenuOverlay::NUM_PICTURES] = {
    {"misc\\menu\\menu_pasek_lewo.tga", "!m_hPasekLewo"},
    {"misc\\menu\\menu_pasek_prawo.tga", "!m_hPasekPrawo"},
    {"misc\\menu\\menu_pasek_dol.tga", "!m_hPasekDol"},
    {"misc\\menu\\menu_pasek_gora.tga", "!m_hPasekGora"},
    {"misc\\menu\\menu_cd_rotate.tga", "!m_hCDRotate"},
    {"misc\\menu\\menu_scroll_text1.tga", "!m_hScrollText1"},
    {"misc\\menu\\menu_scroll_text2.tga", "!m_hScrollText2"},
};

constexpr float kSlideSpeed = 960.0f; // sx a second
constexpr float kRiseSpeed = 320.0f;  // sy a second
constexpr float kFadeSpeed = 2.0f;    // alpha a second
// The first text shows a window kText1Band tall in texture space, which is 16 steps of kText1Step,
// and moves one step each second.
constexpr float kText1Band = 0.125f;
constexpr float kText1Step = 1.0f / 128.0f;
// The second text moves without steps at 0.01 a second through a 0.1 window, so one full pass
// takes 100 seconds.
constexpr float kText2Band = 0.1f;
constexpr float kText2Speed = 0.01f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

} // namespace

void MenuOverlay::LoadTextures() {
    // An engine started without a device draws nothing: nothing to miss.
    if (!g_pD3DInterface) return;
    // When a load fails, the entry is reset to empty so Draw and HasPicture skip it, and that
    // picture's line is printed; the other pictures still load.
    for (uint32_t i = 0; i < NUM_PICTURES; ++i) {
        if (gfx::CreateTextureFromFile(g_pD3DInterface, kPictures[i].file, {}, m_hTextures[i].put()) ==
            gfx::Result::Ok)
            continue;
        m_hTextures[i].reset();
        g_Console.Print(kPictures[i].missingLine);
    }
}

void MenuOverlay::ReleaseTextures() {
    // The quad is released here too, and the render functions return early on IsCreated until
    // Start makes it again.
    for (auto& t : m_hTextures)
        t.reset();
    m_Quad.Release();
}

void MenuOverlay::Start() {
    const float sx = Sx(), sy = Sy();
    m_dwPhase = 0;
    // With Sx and Sy at 1 the strip size is 800 - (-32) = 832. The left strip starts at
    // -1182..-350 and the right strip at 1534..2366, both off screen. At slide 0 they rest at
    // -158..674 and 510..1342, overlapping between 510 and 674.
    m_fSlide = 1024 * sx;
    m_fLeftEnd = 674 * sx;
    m_fRightStart = 510 * sx;
    m_fLeftT = m_fRightT = -32 * sy;
    m_fLeftB = m_fRightB = 800 * sy;
    m_fStripSize = m_fLeftB - m_fLeftT;
    m_fDiscAngle = 0;
    m_fText1Offset = m_fText1Timer = 0;
    m_fText2Offset = 0;
    m_fUpperAlpha = 0;
    m_dwUpperColour = 0x00FFFFFF;
    PlaceEdgeStrips();
    // Released first so each new open replaces the quad of the one before.
    m_Quad.Release();
    m_Quad.Create("spr_black.tga", 0, 0, 64, 64, 0xFFFFFFFF);
}

void MenuOverlay::PlaceEdgeStrips() {
    // As the slide shrinks, the left strip moves right and the right strip moves left, each
    // keeping width m_fStripSize.
    m_fLeftR = m_fLeftEnd - m_fSlide;
    m_fLeftL = m_fLeftR - m_fStripSize;
    m_fRightL = m_fRightStart + m_fSlide;
    m_fRightR = m_fRightL + m_fStripSize;
}

void MenuOverlay::PlaceLowerStrip() {
    const float sx = Sx();
    m_fLowerL = 102.4f * sx;
    m_fLowerR = 921.6f * sx;
    m_fLowerB = m_fLowerT + 102.4f * sx;
}

void MenuOverlay::PlaceUpperStrip() {
    const float sx = Sx(), sy = Sy();
    m_fUpperL = 153.6f * sx;
    m_fUpperR = 870.4f * sx;
    m_fUpperT = 48 * sy;
    m_fUpperB = m_fUpperT + 44.8f * sx;
    // Example: an alpha of 0.5 gives 127 in the top byte, so the colour is 0x7FFFFFFF, white at
    // half alpha.
    m_dwUpperColour = (uint32_t(m_fUpperAlpha * 255.0f) << 24) | 0xFFFFFF;
}

void MenuOverlay::Update(float frameTime) {
    const float sy = Sy();
    m_fFrameTime = frameTime;
    switch (m_dwPhase) {
    case 0:
        // The slide and its speed both scale with Sx, so phase 0 lasts 1024/960, about 1.07
        // seconds, at any resolution.
        m_fSlide -= kSlideSpeed * Sx() * frameTime;
        if (m_fSlide <= 0) {
            m_fSlide = 0;
            m_dwPhase = 1;
            // The lower strip's top is set only when phase 0 ends, and the strip is placed in the
            // same frame, so phase 1 never draws it from old values.
            m_fLowerT = 780 * sy;
        }
        PlaceEdgeStrips();
        if (m_dwPhase == 1) PlaceLowerStrip();
        break;
    case 1:
        // The strip rises from 780 to 640 at 320 a second, which takes 0.4375 seconds.
        m_fLowerT -= kRiseSpeed * sy * frameTime;
        if (m_fLowerT <= 640 * sy) {
            m_fLowerT = 640 * sy;
            m_dwPhase = 2;
            m_fUpperAlpha = 0;
        }
        PlaceLowerStrip();
        if (m_dwPhase == 2) PlaceUpperStrip();
        break;
    case 2:
        // The upper strip fades in over 0.5 seconds. Phase 3 falls to the default case, so Update
        // stops moving anything.
        m_fUpperAlpha += kFadeSpeed * frameTime;
        if (m_fUpperAlpha >= 1) {
            m_fUpperAlpha = 1;
            m_dwPhase = 3;
        }
        PlaceUpperStrip();
        break;
    default:
        break;
    }
}

void MenuOverlay::Advance() {
    // Uses the time stored by the last Update rather than taking a time of its own.
    const float t = m_fFrameTime;
    // The disc turns one radian a second, so a full turn takes about 6.28 seconds; the wrap keeps
    // the angle below 2π.
    m_fDiscAngle += t;
    if (m_fDiscAngle > kTwoPi) m_fDiscAngle -= kTwoPi;
    m_fText1Timer += t;
    // The timer goes back to 0 rather than keeping its leftover, so each step waits at least one
    // full second.
    if (m_fText1Timer > 1.0f) {
        m_fText1Timer = 0;
        m_fText1Offset += kText1Step;
        if (m_fText1Offset > 1.0f) m_fText1Offset -= 1.0f;
    }
    m_fText2Offset += kText2Speed * t;
    if (m_fText2Offset > 1.0f) m_fText2Offset -= 1.0f;
}

void MenuOverlay::DiscCorners(float out[4][2]) const {
    const float sx = Sx(), sy = Sy();
    const float cx = 820 * sx, cy = 160 * sy, h = 32 * sx;
    // Rotates a square of half size h about (820*sx, 160*sy) with the 2D rotation matrix. The half
    // size uses sx on both axes.
    const float c = std::cos(m_fDiscAngle), s = std::sin(m_fDiscAngle);
    const float offsets[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (int i = 0; i < 4; ++i) {
        const float dx = offsets[i][0], dy = offsets[i][1];
        out[i][0] = cx + c * dx - s * dy;
        out[i][1] = cy + s * dx + c * dy;
    }
}

// Every picture is drawn through the one quad, from user memory: placed
// anew in its buffer for each, the quad would make the driver finish the
// drawing before (bench/MenuBench.cpp).
void MenuOverlay::Draw(Picture p, const Box& b, float u1, float v0, float v1) {
    // A missing picture is skipped without a message, since its line was already printed at load.
    if (!m_hTextures[p]) return;
    g_pD3DInterface->SetTexture(0, m_hTextures[p].get());
    m_Quad.RenderQuad(b.left, b.top, b.right, b.top, b.right, b.bottom, b.left, b.bottom, 0, u1, v0, v1,
                      1.0f);
}

void MenuOverlay::Render() {
    RenderStrips();
    RenderMoving();
}

void MenuOverlay::RenderStrips() {
    if (!m_Quad.IsCreated() || !g_pD3DInterface) return;
    m_Quad.BeginRender2D(false);
    // Each drawing places the quad anew and so takes the colour set here.
    m_Quad.m_dwColor = 0xFFFFFFFF;
    Draw(LEWO, LeftStrip(), 1, 0, 1);
    Draw(PRAWO, RightStrip(), 1, 0, 1);
    if (m_dwPhase >= 1) Draw(DOL, LowerStrip(), 1, 0, 1);
    m_Quad.EndRender2D();
}

void MenuOverlay::RenderMoving() {
    // Advance runs before the device and quad checks, so from phase 1 the disc and the texts keep
    // moving even on frames that draw nothing.
    if (m_dwPhase >= 1) Advance();
    if (!m_Quad.IsCreated() || !g_pD3DInterface || m_dwPhase < 1) return;
    const float sx = Sx(), sy = Sy();
    m_Quad.BeginRender2D(false);
    m_Quad.m_dwColor = 0xFFFFFFFF;
    // Font blending is on for the disc and the text pictures and is turned off again before the
    // upper strip.
    g_Font.SetBlendMode(true);
    if (m_hTextures[CD_ROTATE]) {
        float p[4][2];
        DiscCorners(p);
        g_pD3DInterface->SetTexture(0, m_hTextures[CD_ROTATE].get());
        m_Quad.RenderQuad(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1], 0, 1, 0, 1,
                          1.0f);
    }
    const float o1 = m_fText1Offset;
    Draw(SCROLL_TEXT1, {680 * sx, 200 * sy, 800 * sx, 264 * sy}, 1, o1, o1 + kText1Band);
    // Below the first text's window, a bar 4*sy tall grows from 0 to 120*sx wide over each second.
    // It shows the same fraction of the slice one step below the window, which is the row the next
    // step brings in.
    Draw(SCROLL_TEXT1, {680 * sx, 264 * sy, 680 * sx + 120 * sx * m_fText1Timer, 268 * sy}, m_fText1Timer,
         o1 + kText1Band, o1 + kText1Band + kText1Step);
    const float o2 = m_fText2Offset;
    Draw(SCROLL_TEXT2, {800 * sx, 420 * sy, 900 * sx, 520 * sy}, 1, o2, o2 + kText2Band);
    g_Font.SetBlendMode(false);
    if (m_dwPhase >= 2) {
        // The colour is set after the texts so that only the upper strip takes the fading alpha.
        m_Quad.m_dwColor = m_dwUpperColour;
        Draw(GORA, UpperStrip(), 1, 0, 1);
    }
    m_Quad.EndRender2D();
}
