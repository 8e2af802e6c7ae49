/*
 * Implements the screen rectangle and the device-state helpers for 2D drawing. Create looks up the
 * texture and makes a six-vertex managed buffer, UpdateVertices fills it with the rectangle's two
 * triangles, and Render binds and draws it. SetRect and SetColor rewrite the buffer only when
 * their values differ from the m_Written record, while SetQuad overwrites it with any quad and
 * clears that record. The Begin/End and Standalone calls wrap drawing in a save-set-restore of the
 * sixteen states in Saved2DStates, which Transfer reads and writes in one fixed order. Each
 * rectangle and each created buffer is counted in the debug allocation tracker.
 */
#include "app/ERect.h"

#include <algorithm>
#include <cstring>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/EngineFrame.h"
#include "platform/gfx/Draw.h"

using gfx::RenderState;
using gfx::SamplerState;
using gfx::TextureStageState;

namespace {

// Six 28-byte vertices make 168 bytes: two triangles with no index buffer.
constexpr uint32_t kVertexBytes = 6 * sizeof(ScreenVertex);
// The alpha test's reference of 2D drawing (greater or equal passes).
constexpr uint32_t kAlphaRef = 6;

// With save, the device's current value is read into *v; otherwise *v is written back. One routine
// serves both directions, so saving and restoring stay paired.
void Stage0(TextureStageState s, uint32_t* v, bool save) {
    if (save) {
        g_pD3DInterface->GetTextureStageState(0, s, v);
    } else {
        g_pD3DInterface->SetTextureStageState(0, s, *v);
    }
}
void State(RenderState s, uint32_t* v, bool save) {
    if (save) {
        g_pD3DInterface->GetRenderState(s, v);
    } else {
        g_pD3DInterface->SetRenderState(s, *v);
    }
}

// The 16 states in their order; `save` reads them, else writes them back.
void Transfer(uint32_t* v, bool save) {
    // Each index belongs to one state. Reordering lines here changes both directions at once, but
    // adding one needs values[16] in Saved2DStates to grow with it.
    State(RenderState::AlphaBlendEnable, &v[0], save);
    Stage0(TextureStageState::AlphaArg1, &v[1], save);
    Stage0(TextureStageState::AlphaArg2, &v[2], save);
    Stage0(TextureStageState::AlphaOp, &v[3], save);
    Stage0(TextureStageState::ColorArg1, &v[4], save);
    Stage0(TextureStageState::ColorArg2, &v[5], save);
    Stage0(TextureStageState::ColorOp, &v[6], save);
    State(RenderState::SrcBlend, &v[7], save);
    State(RenderState::DestBlend, &v[8], save);
    State(RenderState::BlendOp, &v[9], save);
    State(RenderState::AlphaRef, &v[10], save);
    State(RenderState::AlphaTestEnable, &v[11], save);
    State(RenderState::AlphaFunc, &v[12], save);
    State(RenderState::CullMode, &v[13], save);
    State(RenderState::ZWriteEnable, &v[14], save);
    State(RenderState::ZEnable, &v[15], save);
}

uint32_t Op(gfx::TextureOp op) {
    return gfx::StateValue(op);
}

} // namespace

void Saved2DStates::Save() {
    // Without a device the values keep what they held, zeros on a fresh object.
    if (g_pD3DInterface) Transfer(values, true);
}

void Saved2DStates::Restore() const {
    if (!g_pD3DInterface) return;
    // Transfer takes a writable pointer for its read direction, so the const Restore hands it a
    // copy.
    uint32_t copy[16];
    std::memcpy(copy, values, sizeof copy);
    Transfer(copy, false);
}

ERect::ERect()
    : m_dwFVF(SCREEN_FVF), m_bCreated(0), m_dwTextureId(0), m_fLeft(0), m_fTop(0), m_fRight(0), m_fBottom(0),
      m_dwColor(0) {
    // Every rectangle counts one under ::ERect for its whole life; the destructor removes it after
    // Release.
    g_Debug.AddAllocation("::ERect");
}

ERect::~ERect() {
    Release();
    g_Debug.RemoveAllocation("::ERect");
}

void ERect::Release() {
    // The buffer tag is removed only when a buffer exists, matching the single AddAllocation of a
    // successful Create, so repeated Release calls keep the count right.
    if (m_pVB) {
        m_pVB.reset();
        g_Debug.RemoveAllocation("ERectVB");
    }
    m_bCreated = 0;
    // Forgetting the written values makes the first SetRect or SetColor after a re-create rewrite
    // the buffer.
    m_Written.valid = false;
}

void ERect::Create(const char* textureName, float left, float top, float right, float bottom,
                   uint32_t color) {
    // Releasing first lets Create run again on the same rectangle without leaving the old buffer
    // or its count behind.
    Release();
    // No name: a quad drawn in its own colour alone (RenderColourStandalone).
    m_dwTextureId = textureName ? engineframe::Installed().TextureId(textureName) : 0;
    // An unknown name leaves the rectangle not created, with its position and colour as they were.
    if (textureName && m_dwTextureId == 0) return;
    m_fLeft = left;
    m_fTop = top;
    m_fRight = right;
    m_fBottom = bottom;
    m_dwColor = color;
    if (!g_pD3DInterface ||
        g_pD3DInterface->CreateVertexBuffer(kVertexBytes, gfx::usage::WriteOnly, m_dwFVF, gfx::Pool::Managed,
                                            m_pVB.put()) != gfx::Result::Ok) {
        // The pointer is cleared whatever the failed call left in it, and no count is added, so
        // Release stays balanced.
        m_pVB.reset();
        return;
    }
    g_Debug.AddAllocation("ERectVB");
    m_bCreated = 1;
    UpdateVertices();
}

bool ERect::VerticesCurrent() const {
    const Written& w = m_Written;
    // Floats are compared exactly, so any change, however small, rewrites the six vertices.
    return w.valid && w.left == m_fLeft && w.top == m_fTop && w.right == m_fRight && w.bottom == m_fBottom &&
           w.color == m_dwColor;
}

void ERect::SetRect(float left, float top, float right, float bottom) {
    if (!m_bCreated) return;
    m_fLeft = left;
    m_fTop = top;
    m_fRight = right;
    m_fBottom = bottom;
    if (!VerticesCurrent()) UpdateVertices();
}

void ERect::SetColor(uint32_t color) {
    // The colour is kept even when not created; UpdateVertices then returns at once.
    m_dwColor = color;
    if (!VerticesCurrent()) UpdateVertices();
}

void ERect::SetAlpha(float alpha) {
    // Alpha is clamped and truncated into the top byte, with RGB kept: 0.5 gives 127 (0x7F) and
    // 1.5 gives 255.
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    SetColor((m_dwColor & 0x00FFFFFF) | uint32_t(alpha * 255.0f) << 24);
}

void ERect::UpdateVertices() {
    if (!m_bCreated) return;
    void* data = nullptr;
    if (m_pVB->Lock(0, 0, &data, 0) != gfx::Result::Ok) {
        g_Console.Print("Failed to lock ERect VB!");
        return;
    }
    const uint32_t c = m_dwColor;
    // Two triangles, top left, bottom left, bottom right and bottom right, top right, top left,
    // with z and rhw 1 and texture 0..1 across the rect.
    const ScreenVertex v[6] = {
        {m_fLeft, m_fTop, 1.0f, 1.0f, c, 0, 0},     {m_fLeft, m_fBottom, 1.0f, 1.0f, c, 0, 1},
        {m_fRight, m_fBottom, 1.0f, 1.0f, c, 1, 1}, {m_fRight, m_fBottom, 1.0f, 1.0f, c, 1, 1},
        {m_fRight, m_fTop, 1.0f, 1.0f, c, 1, 0},    {m_fLeft, m_fTop, 1.0f, 1.0f, c, 0, 0},
    };
    std::memcpy(data, v, sizeof v);
    m_pVB->Unlock();
    // The record is taken only after a successful write, so a failed lock leaves the next call
    // free to try again.
    m_Written = {true, m_fLeft, m_fTop, m_fRight, m_fBottom, c};
}

namespace {

// A quad's two triangles: corners top left, top right, bottom right, bottom
// left.
void QuadVertices(ScreenVertex v[6], uint32_t c, float x0, float y0, float x1, float y1, float x2, float y2,
                  float x3, float y3, float u0, float u1, float v0, float v1, float z) {
    // z also serves as rhw at every corner; u0 and v0 map to the top left, u1 and v1 to the bottom
    // right.
    const ScreenVertex tl = {x0, y0, z, z, c, u0, v0}, tr = {x1, y1, z, z, c, u1, v0},
                       br = {x2, y2, z, z, c, u1, v1}, bl = {x3, y3, z, z, c, u0, v1};
    v[0] = tl;
    v[1] = br;
    v[2] = bl;
    v[3] = tl;
    v[4] = tr;
    v[5] = br;
}

} // namespace

void ERect::SetQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, float u0,
                    float u1, float v0, float v1, float z) {
    if (!m_bCreated) return;
    void* data = nullptr;
    if (m_pVB->Lock(0, 0, &data, 0) != gfx::Result::Ok) return;
    // The buffer now holds a quad that is not the rectangle's own, so the next SetRect or SetColor
    // must rewrite it even with unchanged values.
    m_Written.valid = false;
    ScreenVertex v[6];
    QuadVertices(v, m_dwColor, x0, y0, x1, y1, x2, y2, x3, y3, u0, u1, v0, v1, z);
    std::memcpy(data, v, sizeof v);
    m_pVB->Unlock();
}

void ERect::RenderQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                       float u0, float u1, float v0, float v1, float z) const {
    if (!m_bCreated || !g_pD3DInterface) return;
    ScreenVertex v[6];
    QuadVertices(v, m_dwColor, x0, y0, x1, y1, x2, y2, x3, y3, u0, u1, v0, v1, z);
    // Draws from the stack array with a 28-byte stride; the stream source and the buffer are
    // untouched.
    g_pD3DInterface->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 2, v, sizeof(ScreenVertex));
}

bool ERect::ReadVertices(ScreenVertex out[6]) const {
    if (!m_bCreated) return false;
    void* data = nullptr;
    // Read-only lock; the copy is whatever UpdateVertices or SetQuad last wrote.
    if (m_pVB->Lock(0, 0, &data, gfx::lock::ReadOnly) != gfx::Result::Ok) return false;
    std::memcpy(out, data, kVertexBytes);
    m_pVB->Unlock();
    return true;
}

void ERect::Render(bool bindTexture) {
    if (!m_bCreated || !g_pD3DInterface) return;
    // Without bindTexture the draw uses whatever texture stage 0 already has, as in a batch where
    // the caller binds it.
    if (bindTexture) engineframe::Installed().SetTexture(0, m_dwTextureId);
    g_pD3DInterface->SetStreamSource(0, m_pVB, 0, sizeof(ScreenVertex));
    g_pD3DInterface->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 2);
}

void SetStage0Modulate(bool additive) {
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    d->SetTextureStageState(0, TextureStageState::ColorOp, Op(gfx::TextureOp::Modulate));
    d->SetTextureStageState(0, TextureStageState::ColorArg1, gfx::texarg::Texture);
    d->SetTextureStageState(0, TextureStageState::ColorArg2,
                            additive ? gfx::texarg::Current : gfx::texarg::Diffuse);
    d->SetTextureStageState(0, TextureStageState::AlphaOp, Op(gfx::TextureOp::Modulate));
    d->SetTextureStageState(0, TextureStageState::AlphaArg1, gfx::texarg::Texture);
    d->SetTextureStageState(0, TextureStageState::AlphaArg2, gfx::texarg::Diffuse);
}

void SetScreenQuadRaster() {
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    d->SetRenderState(RenderState::BlendOp, gfx::StateValue(gfx::BlendOp::Add));
    // With reference 6 and greater-or-equal, fragments of alpha 0 to 5 are discarded and those of
    // 6 and up pass.
    d->SetRenderState(RenderState::AlphaRef, kAlphaRef);
    d->SetRenderState(RenderState::AlphaTestEnable, 1);
    d->SetRenderState(RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::GreaterEqual));
    d->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::None));
    d->SetRenderState(RenderState::ZWriteEnable, 0);
    d->SetRenderState(RenderState::ZEnable, 0);
}

void SetScreenQuadStates(bool additive, bool alphaTest, uint32_t fvf) {
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    const uint32_t linear = gfx::StateValue(gfx::TextureFilter::Linear);
    for (uint32_t s = 0; s < 2; ++s) {
        d->SetSamplerState(s, SamplerState::MagFilter, linear);
        d->SetSamplerState(s, SamplerState::MinFilter, linear);
        d->SetSamplerState(s, SamplerState::MipFilter, linear);
    }
    d->SetRenderState(RenderState::AlphaBlendEnable, 1);
    SetStage0Modulate(additive);
    // Additive adds the source times its own colour to the whole destination. Otherwise it is
    // plain alpha over: source times alpha plus destination times one minus alpha.
    d->SetRenderState(RenderState::SrcBlend,
                      gfx::StateValue(additive ? gfx::Blend::SrcColor : gfx::Blend::SrcAlpha));
    d->SetRenderState(RenderState::DestBlend,
                      gfx::StateValue(additive ? gfx::Blend::One : gfx::Blend::InvSrcAlpha));
    SetScreenQuadRaster();
    // SetScreenQuadRaster always turns the test on, so switching it off must come after that call.
    if (!alphaTest) d->SetRenderState(RenderState::AlphaTestEnable, 0);
    // Stages 1 onward are disabled, so textures or operations left there by scene passes do not
    // mix into the quad.
    for (uint32_t s = 1; s < gfx::TextureStageCount; ++s) {
        d->SetTextureStageState(s, TextureStageState::ColorOp, Op(gfx::TextureOp::Disable));
        d->SetTextureStageState(s, TextureStageState::AlphaOp, Op(gfx::TextureOp::Disable));
    }
    // The layer draws pre-transformed vertices with its fixed-function
    // program: choosing the vertex format is all that selects it.
    d->SetFVF(fvf);
}

void ERect::BeginRender2D(bool additive) {
    if (!g_pD3DInterface) return;
    // The states stay in the member until EndRender2D, and a second Begin before End would
    // overwrite them with the 2D states. Sampler states and the vertex format are not among the
    // sixteen and stay as set here.
    m_SavedStates.Save();
    SetScreenQuadStates(additive, true, m_dwFVF);
}

void ERect::EndRender2D() {
    m_SavedStates.Restore();
}

namespace {

// RenderStandalone's states: the texture's colour, and its alpha over the
// screen when blending.
void SetStandaloneStates(gfx::Device* d, bool blend, uint32_t fvf) {
    // Without blend the alpha op is disabled too. The blend factors below are set either way but
    // only matter with blending on.
    d->SetRenderState(RenderState::AlphaBlendEnable, blend ? 1 : 0);
    if (blend) {
        d->SetTextureStageState(0, TextureStageState::AlphaOp, Op(gfx::TextureOp::SelectArg1));
        d->SetTextureStageState(0, TextureStageState::AlphaArg1, gfx::texarg::Texture);
    } else {
        d->SetTextureStageState(0, TextureStageState::AlphaOp, Op(gfx::TextureOp::Disable));
    }
    d->SetTextureStageState(0, TextureStageState::ColorOp, Op(gfx::TextureOp::SelectArg1));
    d->SetTextureStageState(0, TextureStageState::ColorArg1, gfx::texarg::Texture);
    d->SetRenderState(RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcAlpha));
    d->SetRenderState(RenderState::DestBlend, gfx::StateValue(gfx::Blend::InvSrcAlpha));
    SetScreenQuadRaster();
    d->SetFVF(fvf);
}

} // namespace

void ERect::RenderStandalone(bool bindTexture, bool blend) {
    gfx::Device* d = g_pD3DInterface;
    if (!m_bCreated || !d) return;
    // A local copy, not m_SavedStates, so a standalone draw inside a BeginRender2D batch leaves
    // that batch's saved states alone.
    Saved2DStates saved;
    saved.Save();
    SetStandaloneStates(d, blend, m_dwFVF);
    Render(bindTexture);
    saved.Restore();
}

void ERect::RenderRectStandalone(float left, float top, float right, float bottom, bool blend) {
    gfx::Device* d = g_pD3DInterface;
    if (!m_bCreated || !d) return;
    Saved2DStates saved;
    saved.Save();
    SetStandaloneStates(d, blend, m_dwFVF);
    // The texture times the rect's colour, so that a caller can tint or fade
    // it (white draws the texture as it is).
    d->SetTextureStageState(0, TextureStageState::ColorOp, Op(gfx::TextureOp::Modulate));
    d->SetTextureStageState(0, TextureStageState::ColorArg2, gfx::texarg::Diffuse);
    if (blend) {
        d->SetTextureStageState(0, TextureStageState::AlphaOp, Op(gfx::TextureOp::Modulate));
        d->SetTextureStageState(0, TextureStageState::AlphaArg2, gfx::texarg::Diffuse);
    }
    engineframe::Installed().SetTexture(0, m_dwTextureId);
    RenderQuad(left, top, right, top, right, bottom, left, bottom, 0, 1, 0, 1, 1.0f);
    saved.Restore();
}

void ERect::RenderColourStandalone() {
    gfx::Device* d = g_pD3DInterface;
    if (!m_bCreated || !d) return;
    Saved2DStates saved;
    saved.Save();
    d->SetRenderState(RenderState::AlphaBlendEnable, 1);
    d->SetTextureStageState(0, TextureStageState::ColorOp, Op(gfx::TextureOp::SelectArg1));
    d->SetTextureStageState(0, TextureStageState::ColorArg1, gfx::texarg::Diffuse);
    d->SetTextureStageState(0, TextureStageState::AlphaOp, Op(gfx::TextureOp::SelectArg1));
    d->SetTextureStageState(0, TextureStageState::AlphaArg1, gfx::texarg::Diffuse);
    d->SetRenderState(RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcAlpha));
    d->SetRenderState(RenderState::DestBlend, gfx::StateValue(gfx::Blend::InvSrcAlpha));
    SetScreenQuadRaster();
    // One colour over the whole quad: when its alpha passes the test, every
    // pixel does, and the device draws it with no test at all (cheaper).
    if (m_dwColor >> 24 >= kAlphaRef) d->SetRenderState(RenderState::AlphaTestEnable, 0);
    d->SetFVF(m_dwFVF);
    Render(false);
    saved.Restore();
}

void DrawLineList(gfx::VertexBuffer* vb) {
    gfx::Device* d = g_pD3DInterface;
    if (!vb || !d) return;
    // Only these five states are saved; the world transform, texture and vertex format stay as
    // this call sets them.
    uint32_t lighting = 0, fog = 0, blend = 0, colorOp = 0, colorArg1 = 0;
    d->GetRenderState(gfx::RenderState::Lighting, &lighting);
    d->GetRenderState(gfx::RenderState::FogEnable, &fog);
    d->GetRenderState(gfx::RenderState::AlphaBlendEnable, &blend);
    d->GetTextureStageState(0, gfx::TextureStageState::ColorOp, &colorOp);
    d->GetTextureStageState(0, gfx::TextureStageState::ColorArg1, &colorArg1);
    d->SetRenderState(gfx::RenderState::Lighting, 0);
    d->SetRenderState(gfx::RenderState::FogEnable, 0);
    // The lines show their own colour, whatever blending and stage
    // operations the scene's overlay passes left set.
    d->SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    d->SetTextureStageState(0, gfx::TextureStageState::ColorOp, gfx::StateValue(gfx::TextureOp::SelectArg1));
    d->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::texarg::Diffuse);
    d->SetTransform(gfx::TransformState::World, math::Matrix::Identity());
    d->SetTexture(0, nullptr);
    d->SetFVF(LINE_FVF);
    d->SetStreamSource(0, vb, 0, sizeof(LineVertex));
    // Four lines from eight vertices, starting at the buffer's first.
    d->DrawPrimitive(gfx::PrimitiveType::LineList, 0, 4);
    // Unbinds the caller's buffer from stream 0 before the saved states go back.
    d->SetStreamSource(0, nullptr, 0, 0);
    d->SetRenderState(gfx::RenderState::Lighting, lighting);
    d->SetRenderState(gfx::RenderState::FogEnable, fog);
    d->SetRenderState(gfx::RenderState::AlphaBlendEnable, blend);
    d->SetTextureStageState(0, gfx::TextureStageState::ColorOp, colorOp);
    d->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, colorArg1);
}
