// The weapon's laser sight: the strip from the light socket along the view,
// its dust sprites, and its drawing at the end of the scene.
#include <cmath>

#include "actors/ActorHooks.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FileHelpers.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "platform/gfx/Device.h"
#include "platform/math/Math.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "render/SavedStates.h"
#include "render/SpriteMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/Filters.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

// Builds and draws the held weapon's laser sight each frame: one quad from the weapon's light
// socket to the first hit along the camera's forward axis, plus a chain of sprite specks along it.
// UpdateLaserSight reads the socket, traces, places or hides the specks, creates the vertex buffer
// on first need and writes the quad, raising m_bLaserBeam only when that write succeeded;
// RenderLaserSight draws only while the flag holds. ReleaseLaserObjects deletes the sprites and
// the buffer, and the next update with the laser on creates both again. The assert pins the vertex
// at 24 bytes (position, colour, one texture pair), the stride given to the stream and the unit of
// the buffer's size.
static_assert(sizeof(CWeaponMgr::LaserVertex) == 24);

namespace {

// The FVF bits follow LaserVertex's field order: position, diffuse colour, one texture coordinate
// pair.
constexpr uint32_t kLaserFvf = gfx::fvf::Xyz | gfx::fvf::Diffuse | gfx::fvf::Tex1;
constexpr uint32_t kLaserColour = 0xFFFFFFFF; // the texture gives colour and fading
// Speck 0 is the beam's end speck with its own size; the others grow by kSpeckSizeStep each, e.g.
// speck 10 is 0.01 + 0.425 = 0.435.
constexpr float kFirstSpeckSize = 2.0f, kSpeckSizeBase = 0.01f, kSpeckSizeStep = 0.0425f;
// Steps 0 and 1 are 4 units long and step i is 4.08 times i after that, so later specks spread
// out: step 10 spans 40.8 units.
constexpr float kFirstStep = 4.0f, kStepGrowth = 1.02f * 4.0f;
// The end speck sits one unit back from the hit and grows by 0.01 per unit of beam length, e.g.
// 2.5 for a 50-unit beam.
constexpr float kEndSpeckInset = 1.0f, kEndSpeckGrowth = 0.01f;
constexpr uint32_t kShown = spriteflags::kShown;
constexpr uint32_t kSpeckFlags2 = spriteflags::kAdditive | spriteflags::kNoDistanceLimit;

// A null size keeps the scale set at creation; the sprite is shown on every placement because
// HideSpeck may have hidden it the frame before.
void PlaceSpeck(ObjectRecord* h, const math::Vec3& at, const float* size) {
    if (!h) return;
    SetObjectPosition(h, at);
    if (size) SetObjectScale(h, {*size, *size, *size});
    SetObjectFlags(h, kShown, kShown);
}

void HideSpeck(ObjectRecord* h) {
    if (h) SetObjectFlags(h, 0, kShown);
}

} // namespace

// Across the plane that holds the beam and the eye, so that the strip faces
// the eye; the view's right axis when the eye lies on the beam's line.
void CWeaponMgr::WriteLaserQuad(LaserVertex* v, const math::Vec3& start, const math::Vec3& end,
                                const math::Vec3& eye, const math::Vec3& viewRight) {
    // The cross product of the beam and the eye-to-start vector is perpendicular to both, so the
    // width lies across the line of sight; below 1e-4, as when the eye sits on the beam's line,
    // its direction is unreliable and the view's right axis is used.
    const math::Vec3 across = math::Vec3Cross(end - start, start - eye);
    const float length = math::Vec3Length(across);
    const math::Vec3 w = (length > 1e-4f ? across * (1.0f / length) : viewRight) * LASER_HALF_WIDTH;
    // Two triangles, v0-v1-v2 and v3-v4-v5, with u along the beam and v across it; culling is off
    // when drawn, so their winding does not matter.
    v[0] = {start + w, kLaserColour, 0.0f, 0.0f};
    v[1] = {end + w, kLaserColour, 1.0f, 0.0f};
    v[2] = {end - w, kLaserColour, 1.0f, 1.0f};
    v[3] = {end - w, kLaserColour, 1.0f, 1.0f};
    v[4] = {start - w, kLaserColour, 0.0f, 1.0f};
    v[5] = {start + w, kLaserColour, 0.0f, 0.0f};
}

// Index 0 is the end speck, whose size UpdateLaserSight replaces every frame from the beam length.
float CWeaponMgr::LaserSpeckSize(uint32_t index) {
    return index == 0 ? kFirstSpeckSize : kSpeckSizeBase + kSpeckSizeStep * float(index);
}

float CWeaponMgr::LaserStepLength(uint32_t index) {
    return index <= 1 ? kFirstStep : float(index) * kStepGrowth;
}

// Nulling each handle lets UpdateLaserSight find slot 0 empty and create the whole set again; the
// beam flag drops so nothing draws from a released buffer.
void CWeaponMgr::ReleaseLaserObjects() {
    for (ObjectRecord*& h : m_hLaserSprites) {
        if (h) g_Engine.DeleteObject(h);
        h = nullptr;
    }
    m_pLaserVB.reset();
    m_bLaserBeam = 0;
}

void CWeaponMgr::UpdateLaserSight() {
    // Cleared first so that every early return below leaves no beam to draw this frame.
    m_bLaserBeam = 0;
    const ItemSlot* weapon = m_pCurrentWeapon;
    const ItemDescription* d = weapon ? weapon->pDescription : nullptr;
    if (!m_bLaserOn || !d || !d->bLaser) return;
    math::Vec3 origin;
    orientation socket;
    // A missing held model or socket is logged on every frame it persists.
    if (!weapon->hHeldModel || !ReadObjectSocket(weapon->hHeldModel, d->szLightSocket, &origin, &socket)) {
        g_Console.Print2("No laser socket ", d->szLightSocket);
        return;
    }
    // Slot 0 stands for the whole set: all sprites are created together on a frame that finds it
    // empty.
    if (!m_hLaserSprites[0]) {
        for (uint32_t i = 0; i < LASER_SPECKS; ++i) {
            ObjectRecord* h = g_Engine.CreateObject(OT_SPRITE, LASER_SPECK_TEXTURE, 0, kSpeckFlags2);
            m_hLaserSprites[i] = h;
            const float size = LaserSpeckSize(i);
            if (h) SetObjectScale(h, {size, size, size});
        }
    }

    // The beam starts at the socket but follows the camera's forward axis, so it points where the
    // view points.
    const math::Vec3 dir = g_Camera.Orientation().forward;
    math::Vec3 end = origin + dir * LASER_REACH;
    SegmentQuery query;
    query.pStart = &origin;
    query.pEnd = &end;
    query.pFilter = ObjectFilter2;
    SegmentHit hit;
    // Without a hit the beam ends at LASER_REACH.
    if (g_IntersectSegment.Test(query, &hit)) end = hit.vPoint;
    const float length = math::Vec3Length(end - origin);
    m_vLaserStart = origin;
    m_vLaserEnd = end;

    // The end speck, then the others each somewhere in its own step.
    const float endSize = kEndSpeckGrowth * length + kFirstSpeckSize;
    PlaceSpeck(m_hLaserSprites[0], length > kEndSpeckInset ? end - dir * kEndSpeckInset : end, &endSize);
    float stepStart = 0.0f;
    for (uint32_t i = 1; i < LASER_SPECKS; ++i) {
        const float step = LaserStepLength(i);
        // Speck i lands at a random point inside its own step, so the chain keeps its order along
        // the beam but jitters every frame; a speck whose point lies past the hit is hidden.
        const float at = stepStart + RandomFloat(step);
        stepStart += step;
        if (at < length)
            PlaceSpeck(m_hLaserSprites[i], origin + dir * at, nullptr);
        else
            HideSpeck(m_hLaserSprites[i]);
    }

    // The buffer is created on the first frame a device exists and kept until ReleaseLaserObjects;
    // a refused creation is tried again on the next frame.
    if (!m_pLaserVB && g_pD3DInterface) {
        gfx::VertexBuffer* vb = nullptr;
        if (g_pD3DInterface->CreateVertexBuffer(LASER_VERTICES * sizeof(LaserVertex), gfx::usage::WriteOnly,
                                                kLaserFvf, gfx::Pool::Managed, &vb) == gfx::Result::Ok)
            m_pLaserVB = gfx::Ref<gfx::VertexBuffer>(vb);
    }
    void* data = nullptr;
    // Any lock failure leaves m_bLaserBeam at 0, so the draw is skipped rather than using stale
    // vertices.
    if (!m_pLaserVB || m_pLaserVB->Lock(0, 0, &data, 0) != gfx::Result::Ok || !data) return;
    WriteLaserQuad(static_cast<LaserVertex*>(data), origin, end, g_Camera.GetPosition(),
                   g_Camera.Orientation().right);
    m_pLaserVB->Unlock();
    m_bLaserBeam = 1;
}

namespace {

using gfx::RenderState;

// Exactly the render states the draw below changes, for the SavedRenderStates held over that
// block.
constexpr RenderState kSightStates[] = {
    RenderState::ZEnable,  RenderState::ZWriteEnable, RenderState::AlphaTestEnable,
    RenderState::AlphaRef, RenderState::AlphaFunc,    RenderState::AlphaBlendEnable,
    RenderState::SrcBlend, RenderState::DestBlend,    RenderState::BlendOp,
};

} // namespace

void CWeaponMgr::RenderLaserSight() {
    g_Renderer.RecordPass("CWeaponMgr::RenderLaserSight");
    gfx::Device* d = g_pD3DInterface;
    // Each test catches a beam that must not draw: no device, no quad written this frame, no
    // buffer, the laser switched off or the weapon put away since the update.
    if (!d || !m_bLaserBeam || !m_pLaserVB || !m_bLaserOn || !m_pCurrentWeapon) return;
    // A running cut scene hides the sight.
    if (actorhooks::Installed().CutSceneRunning()) return;
    d->SetProgram(nullptr);
    d->SetVertexDeclaration(nullptr);
    {
        const SavedRenderStates kept(d, kSightStates);
        g_RenderStateCache.SetCullMode(false);
        // Depth test without depth writes, and blend source times alpha plus destination, so the
        // strip brightens what lies behind it and is hidden by nearer geometry without hiding
        // anything itself.
        d->SetRenderState(RenderState::ZEnable, 1);
        d->SetRenderState(RenderState::ZWriteEnable, 0);
        d->SetRenderState(RenderState::AlphaTestEnable, 0);
        d->SetRenderState(RenderState::AlphaRef, 0);
        d->SetRenderState(RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::Always));
        d->SetRenderState(RenderState::AlphaBlendEnable, 1);
        d->SetRenderState(RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcAlpha));
        d->SetRenderState(RenderState::DestBlend, gfx::StateValue(gfx::Blend::One));
        d->SetRenderState(RenderState::BlendOp, gfx::StateValue(gfx::BlendOp::Add));
        // Colour and alpha both multiply the texture by the all-white vertex colour, so the
        // texture alone decides.
        SetStage0(d, gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Diffuse,
                  gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Diffuse);
        // Id 0 means the name lookup in Init found nothing; the stage is then left empty.
        const strtexture* t = m_dwLaserTexture ? g_Renderer.GetTexture(m_dwLaserTexture) : nullptr;
        d->SetTexture(0, t ? t->pTexture : nullptr);
        // The quad's vertices are already in world space, hence the identity world matrix.
        d->SetTransform(gfx::TransformState::World, math::MatrixIdentity());
        d->SetFVF(kLaserFvf);
        d->SetStreamSource(0, m_pLaserVB, 0, sizeof(LaserVertex));
        // Two triangles from vertex 0: the six vertices WriteLaserQuad wrote.
        d->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 2);
    }
    // Cull mode goes through the cache rather than the saved states, so it is reset on its own
    // after the block.
    g_RenderStateCache.ResetCullMode();
}
