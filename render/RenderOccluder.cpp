/*
 * Runs the per-frame occlusion test. Render switches to the occluder's own float target and depth
 * surface and resets each object's seen marks. RenderMeshes and RenderSkinmeshes then write each
 * solid subset's occlusion index into that target. ReadBack copies the target to system memory,
 * and MarkImage and MarkIndex turn each index they find into the object's bSeen and bSubsetDraw
 * bytes. Create must have made the target and depth surface before Render does anything, and
 * Release drops them. Both drawing passes use techniques of the "ambient" effect, begun and ended
 * through g_RenderStateCache.
 */
#include "render/RenderOccluder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FocusMgr.h"
#include "app/Options.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "platform/mesh/Mesh.h"
#include "render/EffectMgr.h"
#include "render/Mesh.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "skinmesh/SkinMesh.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

// The single instance that renderpasses Init and Destroy drive.
ERenderOccluder g_RenderOccluder;

namespace {

// Subsets of these textures never hide anything: marked, not drawn.
bool SeeThroughMeshTexture(const strtexture* t) {
    const TextureDescription& d = t->desc;
    return d.bTransparent || d.bAdditive || d.bStain || t->bDoNotRender || d.bTranslucent || d.bRayOfLight;
}
// Mesh subsets also count do-not-render and ray-of-light textures as see-through; skinned meshes
// test only these four alpha-style flags.
bool SeeThroughSkinTexture(const strtexture* t) {
    const TextureDescription& d = t->desc;
    return d.bTransparent || d.bTranslucent || d.bAdditive || d.bStain;
}

// Kind word of the objects drawn barely inflated.
constexpr uint32_t kKindSlim = 0x100;

} // namespace

void ERenderOccluder::Create() {
    // Releasing first means a second Create, as after a device reset, never holds two sets of
    // surfaces.
    Release();
    gfx::Device* d = g_pD3DInterface;
    // Each step returns on failure and leaves the later surfaces null, which Render's and
    // IsCreated's checks then catch.
    if (!d) return;
    if (gfx::Failed(d->CreateTexture(TARGET_SIZE, TARGET_SIZE, 1, gfx::usage::RenderTarget, gfx::Format::R32F,
                                     gfx::Pool::Default, m_pTarget.put()))) {
        g_Console.Print("Unable to create R32F depth map for render occluder");
        return;
    }
    if (gfx::Failed(d->CreateDepthStencilSurface(TARGET_SIZE, TARGET_SIZE, g_DepthStencilFormat, 0, 0, true,
                                                 m_pDepthSurface.put()))) {
        g_Console.Print("Unable to create depth/stencil surface for render occluder");
        return;
    }
    // Level 0 of the target texture is what gets bound as render target and copied out by
    // ReadBack.
    m_pTarget->GetSurfaceLevel(0, m_pTargetSurface.put());
    // A system-memory surface of the same size and format, so GetRenderTargetData can copy into it
    // and it can be locked for reading.
    if (gfx::Failed(d->CreateOffscreenPlainSurface(TARGET_SIZE, TARGET_SIZE, gfx::Format::R32F,
                                                   gfx::Pool::SystemMem, m_pCalculateSurface.put()))) {
        g_Console.Print("Unable to create m_pCalculateSurface for render occluder");
    }
}

void ERenderOccluder::Release() {
    // The seen table is left untouched here, so Create can rebuild only the surfaces.
    m_pTargetSurface.reset();
    m_pDepthSurface.reset();
    m_pTarget.reset();
    m_pCalculateSurface.reset();
}

void ERenderOccluder::MarkFullySeen(ObjectRecord* h) {
    h->bSeen = 1;
    // All SUBSETS subset bytes are set at once, whatever number of subsets the mesh has.
    std::memset(h->bSubsetDraw, 1, sizeof h->bSubsetDraw);
}

namespace {

// The slots below the skinned-mesh high-water mark that can hold an object:
// the static-mesh range up to its own mark, then the skinned-mesh range. The
// rest of the static-mesh range holds nothing, and a slot gets its creation
// state when it is taken, so no one reads marks there: left alone, those
// records are not written every frame (nor made to take memory of their own).
template <class Visit> void ForEachMeshSlot(Visit&& visit) {
    for (int slot = EEngine::FIRST_MESH; slot < g_Engine.m_iMeshHighWater; ++slot)
        visit(g_Engine.Object(slot));
    for (int slot = EEngine::FIRST_SKINMESH; slot < g_Engine.m_iSkinMeshHighWater; ++slot)
        visit(g_Engine.Object(slot));
}

} // namespace

void ERenderOccluder::Render() {
    g_Renderer.RecordPass("ERenderOccluder::Render");
    gfx::Device* d = g_pD3DInterface;
    // Without its surfaces, or when the camera isn't recalculated, the marks keep the values they
    // had before.
    if (!d || !m_pTarget || !m_pDepthSurface || !RecalculateCamera) return;
    if (!RecalculateOccluders) {
        // With occlusion off nothing is tested, so every slot the passes could read is marked
        // fully seen.
        ForEachMeshSlot([](ObjectRecord* h) { MarkFullySeen(h); });
        return;
    }
    gfx::Viewport viewport;
    d->GetViewport(&viewport);
    // The caller's colour target and depth surface are held here so they can be put back after the
    // read-back.
    gfx::Ref<gfx::Surface> keptTarget, keptDepth;
    d->GetRenderTarget(0, keptTarget.put());
    d->GetDepthStencilSurface(keptDepth.put());
    d->SetRenderTarget(0, m_pTargetSurface);
    d->SetDepthStencilSurface(m_pDepthSurface);
    // The stencil is cleared only where the depth surface has one.
    uint32_t flags = gfx::clear::Target | gfx::clear::ZBuffer;
    if (gfx::HasStencil(m_pDepthSurface->GetFormat())) flags |= gfx::clear::Stencil;
    // Colour is cleared to CLEAR_VALUE, so background pixels read below 0 and MarkImage skips
    // them; depth is cleared to 1.0.
    d->ClearFloat(0, nullptr, flags, math::Vec4{CLEAR_VALUE, 0.0f, 0.0f, 0.0f}, 1.0f, 0);

    // Always-seen objects are marked up front and skipped by both draw passes; every other object
    // starts unseen and gains marks only from the passes and the read-back.
    ForEachMeshSlot([](ObjectRecord* h) {
        if (h->dwFlags & FLAG_ALWAYS_SEEN) {
            MarkFullySeen(h);
        } else {
            h->bSeen = 0;
        }
    });
    RenderMeshes();
    // With DrawModels off, skinned meshes keep the unseen state set just above unless they are
    // always-seen.
    if (DrawModels) RenderSkinmeshes();
    ReadBack();

    d->SetDepthStencilSurface(keptDepth);
    // The depth surface is restored in every case, but the colour target only when one was bound
    // before; the viewport read before the switch goes back last.
    if (keptTarget) d->SetRenderTarget(0, keptTarget);
    keptDepth.reset();
    keptTarget.reset();
    d->SetViewport(viewport);
}

void ERenderOccluder::RenderMeshes() {
    EffectRecord* fx = g_EffectMgr.FindEffect("ambient");
    if (!fx || !fx->pEffect) return;
    gfx::Device* d = g_pD3DInterface;
    // Both alpha modes are ended so that blending and alpha test are off, and z-writes are
    // restored if translucent mode had turned them off, before solid subsets draw.
    g_RenderStateCache.EndTranslucent(fx);
    g_RenderStateCache.EndTransparent(fx);
    d->SetTexture(0, nullptr);
    d->SetProgram(nullptr);
    d->SetFVF(0);
    d->SetRenderState(gfx::RenderState::FogEnable, 0);
    d->SetRenderState(gfx::RenderState::Lighting, 0);
    const math::Matrix& V = g_Camera.View();
    const math::Matrix& P = g_Camera.Projection();
    effect::Effect* e = fx->pEffect;
    e->SetMatrix(EffectParam(fx, &EffectRecord::g_mView, "g_mView"), V);
    e->SetMatrix(EffectParam(fx, &EffectRecord::g_mProj, "g_mProj"), P);
    // If the technique can't be begun, no static mesh is drawn or marked by this pass.
    if (!g_RenderStateCache.BeginTechniqueByName(fx, "RenderSceneOcclusion", true)) return;
    d->SetVertexDeclaration(g_pVertexDeclarations[0]);
    const effect::Handle hWvp =
        EffectParam(fx, &EffectRecord::g_mWorldViewProjection, "g_mWorldViewProjection");
    const effect::Handle hWorld = EffectParam(fx, &EffectRecord::g_mWorld, "g_mWorld");
    const effect::Handle hIndex = EffectParam(fx, &EffectRecord::g_fOcclusionData, "g_fOcclusionData");
    // View times projection is computed once; each object then puts its world matrix in front, W *
    // V * P.
    const math::Matrix viewProjection = V * P;

    for (int slot = 0; slot < g_Engine.m_iMeshHighWater; ++slot) {
        ObjectRecord* h = g_Engine.Object(slot);
        if (!h->bUsed || (h->dwFlags & FLAG_ALWAYS_SEEN)) continue;
        h->bSeen = 0;
        // Subset marks are cleared as well, so an object out of view or without a mesh ends the
        // frame with no subset to draw unless the read-back marks one.
        std::memset(h->bSubsetDraw, 0, sizeof h->bSubsetDraw);
        const EMesh* mesh = h->Mesh();
        if (!h->bVisibleNow || !mesh || mesh->m_dwNumSubsets == 0 || !h->pD3DXMesh) continue;
        math::Matrix W;
        mesh->GetWorldMatrix(&W);
        e->SetMatrix(hWvp, W * viewProjection);
        e->SetMatrix(hWorld, W);
        // The count is capped at SUBSETS so the subset number stays inside the low part of the
        // index and inside bSubsetDraw.
        const uint32_t subsets = std::min<uint32_t>(mesh->m_dwNumSubsets, SUBSETS);
        for (uint32_t s = 0; s < subsets; ++s) {
            const strtexture* t = g_Renderer.GetTexture(mesh->m_dwTextureId[s]);
            // A subset whose texture can't be found is neither drawn nor marked.
            if (!t) continue;
            if (SeeThroughMeshTexture(t)) {
                h->bSeen = 1;
                h->bSubsetDraw[s] = 1;
                continue;
            }
            // The index is object index times SUBSETS plus subset: iIndex 5, subset 3 gives 1283.
            // Every index is below 2^24, so the float holds it exactly.
            e->SetFloat(hIndex, float(uint32_t(h->iIndex) * SUBSETS + s));
            // Pushes the new index and matrices to the running pass before the draw.
            e->CommitChanges();
            h->pD3DXMesh->DrawSubset(s);
        }
    }
    g_RenderStateCache.EndTechnique(fx);
}

void ERenderOccluder::RenderSkinmeshes() {
    EffectRecord* fx = g_EffectMgr.FindEffect("ambient");
    if (!fx) {
        g_Console.PrintRepeated(nullptr, nullptr, "No ambient effect!");
        return;
    }
    if (!fx->pEffect) return;
    gfx::Device* d = g_pD3DInterface;
    if (!g_RenderStateCache.BeginTechniqueByName(fx, "RenderSceneOcclusionSkinmeshes", true)) return;
    d->SetVertexDeclaration(g_pVertexDeclarations[1]);
    effect::Effect* e = fx->pEffect;
    const math::Matrix& V = g_Camera.View();
    math::Matrix Vi;
    // The inverse view feeds both g_mViewInv and the eye position below.
    math::MatrixInverse(V, &Vi);
    e->SetMatrix(EffectParam(fx, &EffectRecord::g_mView, "g_mView"), V);
    e->SetMatrix(EffectParam(fx, &EffectRecord::g_mViewInv, "g_mViewInv"), Vi);
    e->SetMatrix(EffectParam(fx, &EffectRecord::g_mProj, "g_mProj"), g_Camera.Projection());
    // The eye: (0, 0, 0, 1) through the inverse view.
    e->SetVector(EffectParam(fx, &EffectRecord::g_CameraPosition, "g_CameraPosition"),
                 math::Vec4{Vi.m[3][0], Vi.m[3][1], Vi.m[3][2], Vi.m[3][3]});
    const effect::Handle hIndex = EffectParam(fx, &EffectRecord::g_fOcclusionData, "g_fOcclusionData");
    const effect::Handle hIncrease = EffectParam(fx, &EffectRecord::g_fVertIncrease, "g_fVertIncrease");

    // Skinned meshes are reached through each texture's list, so one object may be visited once
    // per texture it uses. A see-through texture sets only bSeen, not a subset byte.
    for (strtexture* t = g_Renderer.FirstTexture(); t; t = t->next) {
        for (strlistaskinmeshy* u = t->pSkinMeshes; u; u = u->next) {
            ObjectRecord* h = u->m_hObject;
            if (!u->pSkinMesh || !h || (h->dwFlags & FLAG_ALWAYS_SEEN)) continue;
            // An object out of view hides nothing and is not marked.
            if (!h->bVisibleNow) continue;
            if (SeeThroughSkinTexture(t)) {
                h->bSeen = 1;
                continue;
            }
            // Skinned meshes write subset 0 of their object, so MarkIndex sets bSubsetDraw[0] for
            // them; iIndex 7 writes 1792.
            e->SetFloat(hIndex, float(uint32_t(h->iIndex) * SUBSETS));
            // At a camera distance of 3000 the value is 32; at 100 it is 0.1 for kind kKindSlim
            // and 1.0 for any other kind.
            const float increase =
                h->iCameraDistance > 2048 ? 32.0f : (h->dwKindFlags == kKindSlim ? 0.1f : 1.0f);
            e->SetFloat(hIncrease, increase);
            // Drawn with this texture's id and the list entry's subset, under the technique begun
            // above.
            u->pSkinMesh->Render(t->id, u->dwSubset, fx);
        }
    }
    g_RenderStateCache.EndTechnique(fx);
}

void ERenderOccluder::ReadBack() {
    if (!m_pTarget) {
        g_Console.Print("!m_pTarget");
        return;
    }
    if (!RecalculateOccluders) return;
    gfx::Device* d = g_pD3DInterface;
    // The target is copied into the system-memory surface, because only that surface can be locked
    // and read here.
    if (!d || !m_pCalculateSurface ||
        gfx::Failed(d->GetRenderTargetData(m_pTargetSurface, m_pCalculateSurface))) {
        g_Console.Print("GetRenderTargetData failed!");
        return;
    }
    gfx::LockedRect locked;
    if (gfx::Failed(m_pCalculateSurface->LockRect(&locked, nullptr, gfx::lock::ReadOnly))) {
        g_Console.Print("LockRect failed!");
        return;
    }
    // The pitch is passed separately because rows may be padded past width times four bytes.
    MarkImage(locked.pBits, locked.Pitch, m_pCalculateSurface->Width(), m_pCalculateSurface->Height());
    m_pCalculateSurface->UnlockRect();
    // The held weapon model, if any, is marked after the image, so nothing in the image can leave
    // it unseen.
    if (ObjectRecord* held = worldhooks::Installed().HeldWeaponModel()) MarkFullySeen(held);
}

void ERenderOccluder::MarkImage(const void* bits, int32_t pitch, uint32_t width, uint32_t height) {
    // Clearing first makes the table reflect only this image; otherwise indices seen in earlier
    // frames would be skipped by MarkIndex and their objects never marked again.
    std::memset(m_bSeenTable, 0, sizeof m_bSeenTable);
    if (!bits) return;
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are stepped in bytes by pitch, then read as floats.
        const auto* row =
            reinterpret_cast<const float*>(static_cast<const uint8_t*>(bits) + ptrdiff_t(y) * pitch);
        for (uint32_t x = 0; x < width; ++x) {
            const float value = row[x];
            // The clear value and anything else below 0 (or not a number)
            // names nothing.
            if (!(value >= 0.0f)) continue;
            // A value at or above the table size would index past m_bSeenTable. It is logged with
            // its object number, value / SUBSETS (1,000,000 gives 3906), clamped to INT_MAX for
            // huge or infinite values.
            if (value >= float(SEEN_TABLE_SIZE)) {
                const double object = std::floor(double(value) / SUBSETS);
                g_Console.PrintInt("Za duzy idx: ", object < double(INT_MAX) ? int(object) : INT_MAX);
                continue;
            }
            // Truncation to an integer is exact, because indices are written as whole numbers.
            MarkIndex(uint32_t(value));
        }
    }
}

void ERenderOccluder::MarkIndex(uint32_t index) {
    // Many pixels usually carry the same index; each index is handled once per image.
    if (m_bSeenTable[index]) return;
    m_bSeenTable[index] = 1;
    // The high part is the object and the low part the subset: 1283 gives object 5, subset 3.
    ObjectRecord* h = g_Engine.Object(int(index / SUBSETS));
    // An index that names a free slot, or no object, marks only the table.
    if (!h || !h->bUsed) return;
    h->bSeen = 1;
    h->bSubsetDraw[index % SUBSETS] = 1;
}
