// `ERect`: the screen rectangle every user-interface element is drawn with,
// a textured, coloured, axis-aligned quad in screen pixels (pre-transformed
// vertices) with its own six-vertex buffer, plus the save-set-restore of the
// device states that 2D drawing needs (BeginRender2D / EndRender2D around a
// batch, or RenderStandalone for a single rectangle).
//
// Lifetimes: created by Create (texture by name from the renderer), back to
// not created by Release or a failed Create; the buffer is in the managed
// pool and survives a device reset. Failure policy: an unknown texture or a
// failed buffer leaves the rectangle not created and every drawing call does
// nothing; a failed lock prints "Failed to lock ERect VB!".
#pragma once

#include <cstdint>

#include "platform/gfx/Draw.h"
#include "platform/gfx/Ref.h"

// One vertex of a screen quad (XYZRHW, DIFFUSE, TEX1).
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28, "screen vertices are 28 bytes");

// XYZRHW | DIFFUSE | TEX1
constexpr uint32_t SCREEN_FVF = 324;

// Stage 0 colour and alpha = texture x diffuse (with additive, colour
// argument 2 is the current colour, on stage 0 the diffuse colour).
void SetStage0Modulate(bool additive);
// The states of 2D drawing of textured, coloured screen quads: linear
// filtering on samplers 0 and 1, blending on, stage 0 modulating and stages
// 1-7 off, source alpha over (source colour plus destination when additive),
// alpha reference 6 with greater-or-equal (the test on or off), no culling,
// no depth, and the vertex format.
void SetScreenQuadStates(bool additive, bool alphaTest, uint32_t fvf);
// Blend operation add, alpha reference 6 with alpha test on and
// greater-or-equal, no culling, no depth test or write.
void SetScreenQuadRaster();

// One vertex of a screen line (XYZRHW, DIFFUSE): outlines and frames.
struct LineVertex {
    float x, y, z, rhw;
    uint32_t color;
};
static_assert(sizeof(LineVertex) == 20, "line vertices are 20 bytes");
constexpr uint32_t LINE_FVF = gfx::fvf::XyzRhw | gfx::fvf::Diffuse;

// Draws a buffer of four screen lines untextured and unblended, without
// lighting and fog (the states it changes are put back; the vertex format
// is left as the lines').
void DrawLineList(gfx::VertexBuffer* vb);

// The 16 device states saved around 2D drawing, in their saving order.
struct Saved2DStates {
    uint32_t values[16] = {};
    void Save();
    void Restore() const;
};

class ERect {
  public:
    ERect();
    virtual ~ERect();
    ERect(const ERect&) = delete;
    ERect& operator=(const ERect&) = delete;

    // A null texture name makes a quad with no picture, for
    // RenderColourStandalone.
    void Create(const char* textureName, float left, float top, float right, float bottom, uint32_t color);
    void SetRect(float left, float top, float right, float bottom);
    void SetColor(uint32_t color);
    void SetAlpha(float alpha);
    void SetQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, float u0,
                 float u1, float v0, float v1, float z);
    void UpdateVertices();
    void Render(bool bindTexture);
    // Draws the quad SetQuad would place, in the rectangle's colour and with
    // the texture bound to stage 0, from user memory: the vertex buffer is
    // left as it is. A quad placed anew several times in one frame would make
    // the driver finish the draws before each rewrite of its buffer.
    void RenderQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, float u0,
                    float u1, float v0, float v1, float z) const;
    void BeginRender2D(bool additive);
    void EndRender2D();
    void RenderStandalone(bool bindTexture, bool blend);
    // RenderStandalone with its own texture, of the rectangle given, drawn
    // from user memory: for a quad drawn at several places a frame. The
    // texture is tinted by the rect's colour, its alpha too when blending.
    void RenderRectStandalone(float left, float top, float right, float bottom, bool blend);
    // As RenderStandalone with blending, but stage 0 takes the quad's own
    // colour and alpha, no texture: a plain half-transparent layer, which
    // costs no texture read per pixel.
    void RenderColourStandalone();
    void Release();

    bool IsCreated() const { return m_bCreated != 0; }
    uint32_t GetTextureId() const { return m_dwTextureId; }
    uint32_t GetColor() const { return m_dwColor; }
    float Left() const { return m_fLeft; }
    float Top() const { return m_fTop; }
    float Right() const { return m_fRight; }
    float Bottom() const { return m_fBottom; }
    // The six vertices as last written (tests and tools).
    bool ReadVertices(ScreenVertex out[6]) const;

    uint32_t m_dwFVF;
    Saved2DStates m_SavedStates;
    uint8_t m_bCreated;
    uint32_t m_dwTextureId;
    gfx::Ref<gfx::VertexBuffer> m_pVB;
    float m_fLeft, m_fTop, m_fRight, m_fBottom;
    uint32_t m_dwColor;

  private:
    // What the buffer holds when it holds the rectangle's own six vertices
    // (not a SetQuad's): placing the quad again as it is writes nothing,
    // so that a quad drawn in the same place every frame uploads nothing.
    // Kept apart from the public fields, which callers also set directly.
    struct Written {
        bool valid = false;
        float left = 0, top = 0, right = 0, bottom = 0;
        uint32_t color = 0;
    } m_Written;
    bool VerticesCurrent() const;
};
