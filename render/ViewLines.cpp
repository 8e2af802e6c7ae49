/*
 * Draws one debug arrow into the scene. Create makes a six-vertex managed buffer, Strzalka refills
 * it with the shaft and two barbs and draws three lines from it, and Release drops it. Every call
 * shares the buffer and overwrites the previous arrow.
 */
#include "render/ViewLines.h"

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Orientation.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "render/RenderStateCache.h"

ViewLines g_ViewLines;

// Three floats and a 32-bit colour, matching the stride given to SetStreamSource.
static_assert(sizeof(ViewLines::Vertex) == 16);

void ViewLines::Create() {
    if (g_pD3DInterface)
        g_pD3DInterface->CreateVertexBuffer(VERTICES * sizeof(Vertex), gfx::usage::WriteOnly, m_dwFVF,
                                            gfx::Pool::Managed, m_pVB.put());
    if (!m_pVB) g_Console.Print("Failed to create VB for View Lines");
}

void ViewLines::Release() {
    m_pVB.reset();
}

void ViewLines::Strzalka(const math::Vec3* from, const math::Vec3* to, uint32_t color, const orientation* o) {
    if (!from || !to) return;
    const math::Vec3 span = *to - *from;
    const float length = math::Vec3Length(span);
    // Also rejects a NaN length, which fails every comparison.
    if (!(length >= 1.0f)) return;
    gfx::Device* d = g_pD3DInterface;
    if (!d || !m_pVB) return;
    const math::Vec3 dir = span * (1.0f / length);
    orientation looking;
    if (!o) {
        looking.InitDirection(dir);
        o = &looking;
    }
    const math::Vec3 side = o->right * HEAD_HALF_WIDTH;
    // From (0,0,0) to (100,0,0) the barbs start at (88,0,0), 8 along o's right axis to either
    // side.
    const math::Vec3 back = *to - dir * HEAD_LENGTH;
    void* data = nullptr;
    if (m_pVB->Lock(0, VERTICES * sizeof(Vertex), &data, 0) != gfx::Result::Ok || !data) {
        g_Console.Print("Strzalka failed to lock VB for Line");
        return;
    }
    auto* v = static_cast<Vertex*>(data);
    v[0] = {*from, color};
    v[1] = {*to, color};
    v[2] = {*to, color};
    v[3] = {back + side, color};
    v[4] = {*to, color};
    v[5] = {back - side, color};
    m_pVB->Unlock();

    d->SetTransform(gfx::TransformState::World, math::MatrixIdentity());
    g_RenderStateCache.SetCullMode(false);
    d->SetStreamSource(0, m_pVB, 0, sizeof(Vertex));
    d->SetProgram(nullptr);
    d->SetFVF(m_dwFVF);
    d->SetTexture(0, nullptr);
    {
        const VertexColourStage colour(d);
        d->DrawPrimitive(gfx::PrimitiveType::LineList, 0, 3);
    }
    // Turns culling back on rather than restoring what it was before.
    g_RenderStateCache.SetCullMode(true);
}
