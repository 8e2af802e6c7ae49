/*
 * Draws the automap once a frame. PreRender calls RenderMap, which lifts the camera eye to the
 * ceiling above it (FindCeiling) and builds a top-down orthographic view (MapMatrices). RenderMap
 * then swaps in the map's own target, depth-stencil and viewport, clears them, calls Render and
 * restores what it kept. Render walks the engine's object table, keeps the objects that pass
 * Drawn, and draws their usable subsets with the SimplestMesh effect's AutoMap technique, giving
 * the effect floor levels from Poziom0 and FeetHeight. Nothing is drawn unless Create made the
 * surface and the depth-stencil.
 */
#include "render/AutoMap.h"

#include <algorithm>
#include <cmath>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "platform/effect/Effect.h"
#include "platform/math/Math.h"
#include "platform/mesh/Mesh.h"
#include "render/EffectMgr.h"
#include "render/Mesh.h"
#include "render/PassSkeleton.h"
#include "render/RayTest.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

PAutoMap g_AutoMap;

namespace {

// The head's height over the feet, standing and crouching.
constexpr float kStandingHead = 46.0f;
constexpr float kCrouchingHead = 20.0f;

// The world ray test from a to b, which never hits the player; on a hit the
// hit point's height, else none.
bool RayHitHeight(const math::Vec3& a, const math::Vec3& b, float* height) {
    // The test takes its endpoints by pointer, so copies are passed; after a hit the height is
    // read back from start.
    math::Vec3 start = a, end = b;
    if (!RayTestWorld(&start, &end, worldhooks::Installed().PlayerObject(), 0, nullptr, 0, 0, 0))
        return false;
    *height = start.y;
    return true;
}

} // namespace

// ---- Resources --------------------------------------------------------------------------

void PAutoMap::Create() {
    // Drops the resources of any earlier Create, so a call after a device reset starts from
    // nothing.
    Release();
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    // A render-target texture with one level in the default pool. Its level-0 surface is drawn
    // into, and the texture is what the map is read from.
    if (gfx::Failed(d->CreateTexture(TARGET_SIZE, TARGET_SIZE, 1, gfx::usage::RenderTarget,
                                     gfx::Format::A8R8G8B8, gfx::Pool::Default, m_pTex.put())) ||
        !m_pTex) {
        m_pTex.reset();
        g_Console.Print("PAutoMap: Failed creating pTex");
        return;
    }
    if (gfx::Failed(m_pTex->GetSurfaceLevel(0, m_pSurf.put())) || !m_pSurf) {
        m_pSurf.reset();
        g_Console.Print("PAutoMap: Failed creating m_pSurf");
        return;
    }
    // If only this step fails, the texture and surface stay made but IsCreated is false, and
    // RenderMap returns before drawing.
    if (gfx::Failed(d->CreateDepthStencilSurface(TARGET_SIZE, TARGET_SIZE, g_DepthStencilFormat, 0, 0, true,
                                                 m_pDepthStencil.put())) ||
        !m_pDepthStencil) {
        m_pDepthStencil.reset();
        g_Console.Print("Failed to create AutoMap Depth Stencil");
    }
}

// Releases in the reverse order of Create.
void PAutoMap::Release() {
    m_pDepthStencil.reset();
    m_pSurf.reset();
    m_pTex.reset();
}

// ---- The frame ----------------------------------------------------------------------------

void PAutoMap::PreRender() {
    g_Renderer.RecordPass("PAutoMap::PreRender");
    RenderMap();
}

// Example: feet at 100 give (100+64)/64 = 2, so 128. Feet at 64 give 128. Feet at -100 give
// -36/64, which truncates to 0, so 0. NaN or infinite feet count as 0 and give 64. The clamp keeps
// the float-to-int conversion within int range.
float PAutoMap::Poziom0(float feetHeight) {
    // Integer steps truncated toward zero, before and after the division.
    const int feet = std::isfinite(feetHeight) ? int(std::clamp(feetHeight, -1.0e9f, 1.0e9f)) : 0;
    return float((feet + FLOOR_STEP) / FLOOR_STEP * FLOOR_STEP);
}

// The fallback assumes the camera sits at head height.
float PAutoMap::FeetHeight() {
    float feet = 0.0f;
    if (worldhooks::Installed().PlayerFeetHeight(&feet)) return feet;
    const float head = worldhooks::Installed().PlayerCrouching() ? kCrouchingHead : kStandingHead;
    return g_Camera.GetPosition().y - head;
}

// The far plane ends VIEW_DEPTH below the camera. Example: camera y 100, raised eye y 300: floor
// -412, far plane 712. The up vector is the flattened view direction, so the map turns with the
// camera.
void PAutoMap::MapMatrices(const math::Vec3& raisedEye, float cameraHeight, const math::Vec3& viewDirection,
                           math::Matrix* view, math::Matrix* projection) {
    const float floor = cameraHeight - VIEW_DEPTH;
    const float depth = raisedEye.y - floor;
    const math::Vec3 target{raisedEye.x, floor, raisedEye.z};
    *projection = math::MatrixOrthoLH(VIEW_SIZE, VIEW_SIZE, NEAR_PLANE, depth);
    *view = math::MatrixLookAtLH(raisedEye, target, math::Vec3FlatNormalize(viewDirection));
}

// With no ceiling straight up, the eye goes up by the whole probe. Otherwise four columns
// SIDE_PROBE away (forward, back, left, right) are tested. A wall between the point and a column
// counts that column at the point's own height. A column with no ceiling counts as its height plus
// the probe. The highest value wins. Example: ceiling hit at 250, one column open with p.y 100:
// max(250, 1124) + 8 = 1132.
void PAutoMap::FindCeiling(math::Vec3* point) {
    const float probe = worldhooks::Installed().HighAutoMap() ? HIGH_CEILING_PROBE : CEILING_PROBE;
    const math::Vec3 p = *point;
    const math::Vec3 up{0.0f, probe, 0.0f};
    float highest = 0.0f;
    if (!RayHitHeight(p, p + up, &highest)) {
        point->y = p.y + probe;
        return;
    }
    const orientation& o = g_Camera.Orientation();
    const math::Vec3 a = math::Vec3FlatNormalize(o.forward) * SIDE_PROBE,
                     b = math::Vec3FlatNormalize(o.right) * SIDE_PROBE;
    const math::Vec3 columns[4] = {p + a, p - a, p - b, p + b};
    for (const math::Vec3& column : columns) {
        float height = 0.0f, across = 0.0f;
        if (RayHitHeight(p, column, &across)) {
            // A wall beside the point: the column stands at the point's height.
            height = p.y;
        } else if (!RayHitHeight(column, column + up, &height)) {
            height = column.y + probe;
        }
        highest = std::max(highest, height);
    }
    point->y = highest + CEILING_MARGIN;
}

void PAutoMap::RenderMap() {
    gfx::Device* d = g_pD3DInterface;
    // Without its own surfaces the map would land in whatever target is current.
    if (!d || !m_pSurf || !m_pDepthStencil) return;
    const math::Vec3 camera = g_Camera.GetPosition();
    math::Vec3 eye = camera;
    FindCeiling(&eye);
    MapMatrices(eye, camera.y, g_Camera.Orientation().forward, &m_mView, &m_mProjection);

    // Keeps the device's viewport, target and depth surface so they can be put back after drawing.
    d->GetViewport(&m_KeptViewport);
    d->GetRenderTarget(0, m_pKeptTarget.put());
    d->GetDepthStencilSurface(m_pKeptDepthStencil.put());
    d->SetRenderTarget(0, m_pSurf);
    d->SetDepthStencilSurface(m_pDepthStencil);
    d->SetViewport(gfx::Viewport{0, 0, TARGET_SIZE, TARGET_SIZE, 0.0f, 1.0f});
    uint32_t flags = gfx::clear::Target | gfx::clear::ZBuffer;
    // The stencil flag is added only when the depth format has stencil bits.
    if (gfx::HasStencil(m_pDepthStencil->GetFormat())) flags |= gfx::clear::Stencil;
    // Clears to transparent black with depth 1, so nothing carries over from the last frame.
    d->Clear(0, nullptr, flags, 0x00000000, 1.0f, 0);

    Render(m_mView, m_mProjection);

    // The kept references are reset once restored, so the map holds none of the device's surfaces
    // between frames.
    d->SetDepthStencilSurface(m_pKeptDepthStencil);
    m_pKeptDepthStencil.reset();
    if (m_pKeptTarget) d->SetRenderTarget(0, m_pKeptTarget);
    m_pKeptTarget.reset();
    d->SetViewport(m_KeptViewport);
}

bool PAutoMap::Drawn(const ObjectRecord* h, const math::Vec3& eye) {
    if (!h->bUsed || !h->bVisibleNow || h->dwType != OT_MESH || !h->pD3DXMesh) return false;
    const EMesh* mesh = h->Mesh();
    if (!mesh || !mesh->IsCreated() || h->iRange < MIN_RADIUS) return false;
    // Written as a negated <=, so a NaN distance fails the test. Example: radius 200 at 2200 units
    // gives 2000 <= 2048, so the object is drawn.
    if (!(math::Vec3Distance(h->vPosition, eye) - float(h->iRange) <= MAX_DISTANCE)) return false;
    return (h->dwFlags & FLAG_SHOWN) && !h->bNoAmbientPass;
}

void PAutoMap::Render(const math::Matrix& view, const math::Matrix& projection) {
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    EffectRecord* fx =
        passes::FindPassEffect("SimplestMesh", "No simplest mesh HEFFECT", "No simplest mesh ID3DXEffect");
    if (!fx) return;
    effect::Effect* e = fx->pEffect;
    ERenderStateCache& cache = g_RenderStateCache;
    // Ends any technique and blend modes left open on the effect, then begins AutoMap with
    // translucent mode on.
    passes::ClearStagesForEffect();
    cache.EndTechnique(fx);
    cache.EndTransparent(fx);
    cache.EndTranslucent(fx);
    if (!cache.BeginTechniqueByName(fx, "AutoMap", true)) return;
    cache.EndTransparent(fx);
    cache.BeginTranslucent(fx);
    d->SetVertexDeclaration(g_pVertexDeclarations[0]);

    // This is the unraised camera position: it is the kEye3 parameter and the distance test's
    // origin, while the view itself comes from the raised eye.
    const math::Vec3 eye = g_Camera.GetPosition();
    passes::SetCameraParameters(fx, passes::CameraOf(view, projection, &eye),
                                passes::kView | passes::kViewInv | passes::kProj | passes::kEye3);
    // Example: feet at 100 give fPoziom0 128 and fPoziom1 -192.
    const float poziom0 = Poziom0(FeetHeight());
    e->SetFloat(e->GetParameterByName(effect::Handle(), "fPoziom0"), poziom0);
    e->SetFloat(e->GetParameterByName(effect::Handle(), "fPoziom1"), poziom0 - STOREY_HEIGHT);
    e->SetFloat(e->GetParameterByName(effect::Handle(), "fWorldSize"), WORLD_SIZE);

    const passes::ObjectMatrixHandles handles(fx, false);
    const math::Matrix VP = view * projection;
    // Walked up to the high-water mark: the table may have holes below it.
    for (int slot = EEngine::FIRST_MESH; slot < g_Engine.m_iMeshHighWater; ++slot) {
        ObjectRecord* h = g_Engine.Object(slot);
        if (!Drawn(h, eye)) continue;
        const EMesh* mesh = h->Mesh();
        const math::Matrix& world = mesh->m_mWorld;
        e->SetMatrix(handles.wvp, world * VP);
        e->SetMatrix(handles.world, world);
        e->SetMatrix(handles.worldView, world * view);
        e->CommitChanges();
        // Capped at MAX_SUBSETS, the bound of the per-subset arrays indexed by s below.
        const uint32_t subsets = std::min<uint32_t>(mesh->m_dwNumSubsets, EMesh::MAX_SUBSETS);
        for (uint32_t s = 0; s < subsets; ++s) {
            if (!mesh->m_bNonEmpty[s] || mesh->m_bExcluded[s]) continue;
            // The map shades each subset's own texture.
            if (strtexture* t = g_Renderer.GetTexture(mesh->m_dwTextureId[s]))
                g_Renderer.BindTextureStages(t, false);
            else
                cache.SetTexture(0, nullptr);
            h->pD3DXMesh->DrawSubset(s);
        }
    }

    // Closes blend modes, cull mode and technique, so later passes start from a clean state.
    cache.EndTransparent(fx);
    cache.EndTranslucent(fx);
    cache.ResetCullMode();
    cache.EndTechnique(fx);
}
