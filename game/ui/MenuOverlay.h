// `MenuOverlay` (global g_MenuOverlay): the animated decoration behind every
// menu page. Edge strips slide together (phase 0), a lower strip rises
// (phase 1), an upper strip fades in (phase 2), then it stands still
// (phase 3), with a turning disc and two scrolling text pictures once the
// lower strip shows. The menu takes no mouse input and builds no page before
// phase 3.
//
// Lifetimes: the seven pictures are plain device textures, made when the
// device starts and released with it; the quad is made on every start (open).
// Failure policy: a missing picture prints its console line once and its
// drawing is skipped; the rest draws. Main thread only; drawing allocates
// nothing.
#pragma once

#include <cstdint>

#include "app/ERect.h"
#include "platform/gfx/Ref.h"

class MenuOverlay {
  public:
    static constexpr uint32_t NUM_PICTURES = 7;
    enum Picture : uint32_t { LEWO, PRAWO, DOL, GORA, CD_ROTATE, SCROLL_TEXT1, SCROLL_TEXT2 };
    struct Box {
        float left, top, right, bottom;
    };

    // Device start and end.
    void LoadTextures();
    void ReleaseTextures();
    // Every open of the menu: phase 0, everything at its start.
    void Start();
    // Early in every menu update: the phase's step.
    void Update(float frameTime);
    // Advances the disc and the texts by the frame time, then draws:
    // RenderStrips, then RenderMoving.
    void Render();
    // The left, right and lower strips (each from the phase it shows in).
    void RenderStrips();
    // Advances the disc and the texts, then draws them and the upper strip.
    void RenderMoving();
    bool IsStill() const { return m_dwPhase == 3; }
    // The left, right and lower strips stand where they stay (from phase 2).
    bool StripsStill() const { return m_dwPhase >= 2; }

    // The disc's corners (top left, top right, bottom right, bottom left) at
    // the current angle.
    void DiscCorners(float out[4][2]) const;
    Box LeftStrip() const { return {m_fLeftL, m_fLeftT, m_fLeftR, m_fLeftB}; }
    Box RightStrip() const { return {m_fRightL, m_fRightT, m_fRightR, m_fRightB}; }
    Box LowerStrip() const { return {m_fLowerL, m_fLowerT, m_fLowerR, m_fLowerB}; }
    Box UpperStrip() const { return {m_fUpperL, m_fUpperT, m_fUpperR, m_fUpperB}; }
    bool HasPicture(Picture p) const { return m_hTextures[p].get() != nullptr; }

    // ---- State ---------------------------------------------------------------------
    gfx::Ref<gfx::Texture> m_hTextures[NUM_PICTURES];
    ERect m_Quad;
    uint32_t m_dwPhase = 3;
    float m_fFrameTime = 0;
    float m_fLeftEnd = 0, m_fRightStart = 0;
    float m_fSlide = 0;
    float m_fLeftL = 0, m_fLeftR = 0, m_fLeftT = 0, m_fLeftB = 0;
    float m_fRightL = 0, m_fRightR = 0, m_fRightT = 0, m_fRightB = 0;
    float m_fStripSize = 0;
    float m_fLowerT = 0, m_fLowerB = 0, m_fLowerL = 0, m_fLowerR = 0;
    float m_fUpperT = 0, m_fUpperB = 0, m_fUpperL = 0, m_fUpperR = 0;
    float m_fUpperAlpha = 0;
    uint32_t m_dwUpperColour = 0;
    float m_fDiscAngle = 0;
    float m_fText1Offset = 0, m_fText1Timer = 0;
    float m_fText2Offset = 0;

  private:
    void PlaceEdgeStrips();
    void PlaceLowerStrip();
    void PlaceUpperStrip();
    void Advance();
    void Draw(Picture p, const Box& b, float u1, float v0, float v1);
};

extern MenuOverlay g_MenuOverlay;
