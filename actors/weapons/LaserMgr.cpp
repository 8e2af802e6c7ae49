/*
 * Draws laser beams as glowing textured strips, each with a trail of flickering specks. Callers
 * hold a beam by the index AddBeam returns and move or remove it through that index. Each frame,
 * Update writes two crossed quads per active beam into one vertex buffer and scatters specks along
 * the beams into another. Render then draws both with additive blending, using only what the last
 * Update wrote, so Update must run first each frame. The flicker's alphas, sizes and offsets come
 * from the manager's own generator state.
 */
#include "actors/weapons/LaserMgr.h"

#include <algorithm>
#include <cmath>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Orientation.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "render/SavedStates.h"
#include "world/Camera.h"

LaserMgr g_LaserMgr;

// 24 bytes per vertex: a position of three floats, one diffuse colour, and one texture coordinate
// pair.
static_assert(sizeof(LaserMgr::Vertex) == 24);
// Holds 3072 vertices: 256 beams at the 12 that FillBeams writes per beam.
static_assert(LaserMgr::BEAM_BUFFER_BYTES == 73728);
// Holds 24576 vertices: 4096 specks at 6 vertices each.
static_assert(LaserMgr::SPECK_BUFFER_BYTES == 589824);

namespace {

constexpr uint32_t kVertexFvf = gfx::fvf::Xyz | gfx::fvf::Diffuse | gfx::fvf::Tex1;
constexpr uint32_t kTrianglesPerBeam = 4, kTrianglesPerSpeck = 2;

// Example: 0x00FF2000 with alpha 0x80 gives 0x80FF2000. Any alpha bits already in rgb are dropped.
uint32_t WithAlpha(uint32_t rgb, uint32_t alpha) {
    return alpha << 24 | (rgb & 0xFFFFFFu);
}

// A value from ALPHA_BASE to ALPHA_BASE + ALPHA_SPREAD - 1, drawn anew for each beam and speck
// every frame.
uint32_t RandomAlpha(LaserMgr::FlickerRandom* random) {
    return LaserMgr::ALPHA_BASE + uint32_t(random->Next()) % LaserMgr::ALPHA_SPREAD;
}

// Two triangles over the corners a0 (u 0, v 0), a1 (u 1, v 0), b1 (u 1, v 1),
// b0 (u 0, v 1).
LaserMgr::Vertex* Quad(LaserMgr::Vertex* v, const math::Vec3& a0, const math::Vec3& a1, const math::Vec3& b1,
                       const math::Vec3& b0, uint32_t color) {
    // The order a0, a1, b1 then b1, b0, a0 makes the two triangles share the diagonal a0-b1. The
    // returned pointer is where the next quad is written.
    v[0] = {a0, color, 0.0f, 0.0f};
    v[1] = {a1, color, 1.0f, 0.0f};
    v[2] = {b1, color, 1.0f, 1.0f};
    v[3] = {b1, color, 1.0f, 1.0f};
    v[4] = {b0, color, 0.0f, 1.0f};
    v[5] = {a0, color, 0.0f, 0.0f};
    return v + 6;
}

bool MakeBuffer(uint32_t bytes, gfx::Ref<gfx::VertexBuffer>* out) {
    // Reset first, so a failure leaves the output empty rather than holding an older buffer.
    out->reset();
    gfx::VertexBuffer* vb = nullptr;
    if (!g_pD3DInterface || g_pD3DInterface->CreateVertexBuffer(bytes, gfx::usage::WriteOnly, kVertexFvf,
                                                                gfx::Pool::Managed, &vb) != gfx::Result::Ok)
        return false;
    *out = gfx::Ref<gfx::VertexBuffer>(vb);
    return true;
}

} // namespace

// ---- The flicker's numbers ----------------------------------------------------------------

int LaserMgr::FlickerRandom::Next() {
    // A linear congruential step with the constants of the common C rand. The result is bits 16 to
    // 30 of the state, so it runs from 0 to 32767.
    m_dwState = m_dwState * 214013u + 2531011u;
    return int(m_dwState >> 16 & 0x7fff);
}

// Scales a 15-bit draw into [0, x): a draw of 16384 gives x / 2. A zero range returns without
// drawing, so the sequence does not advance.
float LaserMgr::FlickerRandom::Float(float x) {
    if (x == 0.0f) return 0.0f;
    return float(Next()) / 32768.0f * x;
}

// ---- The beam table -----------------------------------------------------------------------

void LaserMgr::Init() {
    ClearBeams();
    for (uint32_t i = 0; i < MAX_BEAMS; ++i)
        m_Beams[i].dwIndex = i;
    m_dwNumSpecks = m_dwNumBeams = 0;
    // Textures are looked up even without a device. With no device no buffer is made, and Update
    // and Render then draw nothing.
    m_dwBeamTexture = g_Renderer.GetTextureIdByName(BEAM_TEXTURE, 0, 0, 0);
    m_dwSpeckTexture = g_Renderer.GetTextureIdByName(SPECK_TEXTURE, 0, 0, 0);
    if (!g_pD3DInterface) return;
    // Both buffers or neither: if one fails, the other is dropped too.
    if (!MakeBuffer(BEAM_BUFFER_BYTES, &m_pBeamVB) || !MakeBuffer(SPECK_BUFFER_BYTES, &m_pSpeckVB)) {
        g_Console.Print("LaserMgr: the vertex buffers could not be made, no beam is drawn");
        m_pBeamVB.reset();
        m_pSpeckVB.reset();
    }
}

void LaserMgr::Release() {
    ClearBeams();
    m_pBeamVB.reset();
    m_pSpeckVB.reset();
    m_dwNumSpecks = m_dwNumBeams = 0;
}

void LaserMgr::ClearBeams() {
    for (Beam& b : m_Beams)
        b.bActive = 0;
}

math::Vec3 LaserMgr::SideAxis(const math::Vec3& direction) {
    // A zero-length beam gets the X axis. Otherwise the result is the right axis of a view looking
    // along the beam.
    if (math::Vec3Length(direction) <= 0.0f) return {1.0f, 0.0f, 0.0f};
    math::Vec3 right, up;
    orientation::LookAxes(math::Vec3Normalize(direction), &right, &up);
    return right;
}

// Takes the lowest inactive beam. A full table returns MAX_BEAMS, which MoveBeam and RemoveBeam
// ignore.
uint32_t LaserMgr::AddBeam(const math::Vec3& start, const math::Vec3& end, uint32_t color, uint8_t flag) {
    for (uint32_t i = 0; i < MAX_BEAMS; ++i) {
        Beam& b = m_Beams[i];
        if (b.bActive) continue;
        b.bActive = 1;
        b.dwColor = color;
        b.bFlag = flag;
        b.vStart = start;
        b.vEnd = end;
        b.vSide = SideAxis(end - start);
        return i;
    }
    return MAX_BEAMS;
}

// bActive is not checked: moving an inactive beam only changes its stored ends, and it stays
// undrawn.
void LaserMgr::MoveBeam(uint32_t slot, const math::Vec3& start, const math::Vec3& end) {
    if (slot >= MAX_BEAMS) return;
    Beam& b = m_Beams[slot];
    b.vStart = start;
    b.vEnd = end;
    b.vSide = SideAxis(end - start);
}

void LaserMgr::RemoveBeam(uint32_t slot) {
    if (slot < MAX_BEAMS) m_Beams[slot].bActive = 0;
}

uint32_t LaserMgr::NumActiveBeams() const {
    uint32_t n = 0;
    for (const Beam& b : m_Beams)
        n += b.bActive ? 1u : 0u;
    return n;
}

// ---- The frame ----------------------------------------------------------------------------

uint32_t LaserMgr::SpeckColor(uint32_t color) {
    // Scales the red, green and blue bytes by SPECK_BRIGHTNESS, each clamped at 255. The alpha
    // byte is left 0 for FillSpecks to set.
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = color >> shift & 0xFF;
        out |= std::min(255u, uint32_t(float(c) * SPECK_BRIGHTNESS)) << shift;
    }
    return out;
}

uint32_t LaserMgr::FillBeams(Vertex* v) {
    uint32_t n = 0;
    // One quad is offset along world Y and one along the beam's side axis, so the strip has width
    // seen from above and from the side.
    const math::Vec3 up{0.0f, HALF_WIDTH, 0.0f};
    for (const Beam& b : m_Beams) {
        if (!b.bActive) continue;
        const uint32_t color = WithAlpha(b.dwColor, RandomAlpha(&m_Flicker));
        const math::Vec3 side = b.vSide * HALF_WIDTH;
        v = Quad(v, b.vStart + up, b.vEnd + up, b.vEnd - up, b.vStart - up, color);
        v = Quad(v, b.vStart + side, b.vEnd + side, b.vEnd - side, b.vStart - side, color);
        // The count matches NumActiveBeams, which sized the lock in Update.
        ++n;
    }
    return n;
}

void LaserMgr::ScatterSpecks() {
    m_dwNumSpecks = 0;
    for (const Beam& b : m_Beams) {
        if (!b.bActive) continue;
        const math::Vec3 along = b.vEnd - b.vStart;
        const float length = math::Vec3Length(along);
        // A beam no longer than SPECK_STEP gets no specks; the negated test also skips a NaN
        // length.
        if (!(length > SPECK_STEP)) continue;
        const math::Vec3 dir = along * (1.0f / length);
        const uint32_t color = SpeckColor(b.dwColor);
        // Specks start one step in: a beam 3.5 steps long gets specks near 1, 2 and 3 steps. Each
        // is pushed up to one more step along the beam and up to SPECK_SCATTER either way on each
        // axis.
        for (float t = SPECK_STEP; t < length; t += SPECK_STEP) {
            // Reaching SPECK_LIMIT ends the whole scatter, so beams later in the table lose their
            // specks first.
            if (m_dwNumSpecks >= SPECK_LIMIT) return;
            math::Vec3 p = b.vStart + dir * (t + m_Flicker.Float(SPECK_STEP));
            p.x += m_Flicker.Float(2.0f * SPECK_SCATTER) - SPECK_SCATTER;
            p.y += m_Flicker.Float(2.0f * SPECK_SCATTER) - SPECK_SCATTER;
            p.z += m_Flicker.Float(2.0f * SPECK_SCATTER) - SPECK_SCATTER;
            m_vSpecks[m_dwNumSpecks] = p;
            m_dwSpeckColors[m_dwNumSpecks] = color;
            ++m_dwNumSpecks;
        }
    }
}

void LaserMgr::FillSpecks(Vertex* v, const math::Vec3& right, const math::Vec3& up) {
    for (uint32_t i = 0; i < m_dwNumSpecks; ++i) {
        // Each speck's half size is SPECK_HALF_SIZE plus up to SPECK_HALF_SIZE_EXTRA, drawn anew
        // each frame. The quad lies in the camera's right-up plane, so it faces the view.
        const float h = SPECK_HALF_SIZE + m_Flicker.Float(SPECK_HALF_SIZE_EXTRA);
        const math::Vec3 s = right * h, u = up * h, p = m_vSpecks[i];
        const uint32_t color = WithAlpha(m_dwSpeckColors[i], RandomAlpha(&m_Flicker));
        v = Quad(v, p + u - s, p + u + s, p - u + s, p - u - s, color);
    }
}

void LaserMgr::Update() {
    // The counts are zeroed first, so an early return leaves Render nothing to draw.
    m_dwNumBeams = 0;
    m_dwNumSpecks = 0;
    const uint32_t active = NumActiveBeams();
    if (!m_pBeamVB || !m_pSpeckVB || active == 0) return;
    // Only the vertices written are locked (and so sent to the driver), not
    // the whole buffer of every beam and speck there could be.
    void* data = nullptr;
    if (m_pBeamVB->Lock(0, active * BEAM_VERTICES * sizeof(Vertex), &data, 0) != gfx::Result::Ok || !data)
        return;
    m_dwNumBeams = FillBeams(static_cast<Vertex*>(data));
    m_pBeamVB->Unlock();

    ScatterSpecks();
    if (!m_dwNumSpecks) return;
    data = nullptr;
    if (m_pSpeckVB->Lock(0, m_dwNumSpecks * SPECK_VERTICES * sizeof(Vertex), &data, 0) != gfx::Result::Ok ||
        !data) {
        // A failed speck lock drops only the specks; the beams are still drawn.
        m_dwNumSpecks = 0;
        return;
    }
    const orientation& view = g_Camera.Orientation();
    FillSpecks(static_cast<Vertex*>(data), view.right, view.up);
    m_pSpeckVB->Unlock();
}

// ---- Drawing ------------------------------------------------------------------------------

namespace {

using gfx::RenderState;

// The render states that Render changes; they are saved before drawing and restored when the saver
// goes out of scope.
constexpr RenderState kChangedStates[] = {
    RenderState::ZEnable,   RenderState::ZWriteEnable, RenderState::AlphaBlendEnable, RenderState::SrcBlend,
    RenderState::DestBlend, RenderState::BlendOp,      RenderState::AlphaTestEnable,
};

// Stage 0 empty rather than what the last draw left there when the texture
// did not load.
void BindOrEmpty(gfx::Device* d, uint32_t id) {
    const strtexture* t = id ? g_Renderer.GetTexture(id) : nullptr;
    d->SetTexture(0, t ? t->pTexture : nullptr);
}

} // namespace

void LaserMgr::Render() {
    gfx::Device* d = g_pD3DInterface;
    // Needs both buffers and at least one beam written by Update; specks are drawn only along with
    // beams.
    if (!d || !m_pBeamVB || !m_pSpeckVB || !m_dwNumBeams) return;
    d->SetProgram(nullptr);
    d->SetVertexDeclaration(nullptr);
    {
        const SavedRenderStates kept(d, kChangedStates);
        g_RenderStateCache.SetCullMode(false);
        d->SetRenderState(RenderState::ZEnable, 1);
        d->SetRenderState(RenderState::ZWriteEnable, 0);
        d->SetRenderState(RenderState::AlphaBlendEnable, 1);
        // The source is scaled by its own colour and added to the destination, so beams brighten
        // what lies behind them. Depth is tested but not written, so beams do not hide each other.
        d->SetRenderState(RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcColor));
        d->SetRenderState(RenderState::DestBlend, gfx::StateValue(gfx::Blend::One));
        d->SetRenderState(RenderState::BlendOp, gfx::StateValue(gfx::BlendOp::Add));
        d->SetRenderState(RenderState::AlphaTestEnable, 0);
        SetStage0(d, gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Diffuse,
                  gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Diffuse);
        // An identity world matrix, since the vertices are already in world space.
        d->SetTransform(gfx::TransformState::World, math::MatrixIdentity());
        d->SetFVF(kVertexFvf);

        BindOrEmpty(d, m_dwBeamTexture);
        d->SetStreamSource(0, m_pBeamVB, 0, sizeof(Vertex));
        d->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, m_dwNumBeams * kTrianglesPerBeam);
        if (m_dwNumSpecks) {
            BindOrEmpty(d, m_dwSpeckTexture);
            d->SetStreamSource(0, m_pSpeckVB, 0, sizeof(Vertex));
            d->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, m_dwNumSpecks * kTrianglesPerSpeck);
        }
    }
    // The cull mode was set through the cache rather than saved with the other states, so it is
    // reset here, after they are restored.
    g_RenderStateCache.ResetCullMode();
}
