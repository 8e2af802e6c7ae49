// The overlay passes after the base pass: glowing `additive` and
// `ray_of_light` surfaces added onto the frame, `stain` decals multiplied
// into it, on static meshes with the effect "ambient" and on skinned meshes
// with "skinnedmesh".
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Options.h"
#include "platform/effect/Effect.h"
#include "platform/gfx/Draw.h"
#include "platform/mesh/Mesh.h"
#include "render/EffectMgr.h"
#include "render/Mesh.h"
#include "render/PassSkeleton.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "skinmesh/SkinMesh.h"
#include "world/EngineObject.h"
#include "world/EngineObjectFlags.h"
#include "world/ObjectRecord.h"

namespace {

using gfx::RenderState;

// The static additive and ray-of-light passes, alike but for the technique
// and the textures they take.
void RenderGlowing(ERenderer& r, const char* technique, bool rayOfLight) {
    // The glow passes draw with the "ambient" effect. If that effect is missing, has no compiled
    // effect, or there is no device, the pass returns before touching any device or cache state.
    EffectRecord* fx = g_EffectMgr.FindEffect("ambient");
    gfx::Device* d = g_pD3DInterface;
    if (!fx || !fx->pEffect || !d) return;
    effect::Effect* e = fx->pEffect;
    ERenderStateCache& cache = g_RenderStateCache;
    // The program and FVF are cleared, so the technique and the vertex declaration set below
    // decide how vertices are read.
    d->SetProgram(nullptr);
    d->SetFVF(0);
    cache.BeginTechniqueByName(fx, technique, true);
    // Translucent and transparent states are ended right after the technique begins, so the blend
    // and depth states this pass sets next are the ones in force while it draws.
    cache.EndTranslucent(fx);
    cache.EndTransparent(fx);
    cache.ResetCullMode();
    passes::SetCameraParameters(fx, passes::TakeCamera(),
                                passes::kView | passes::kViewInv | passes::kProj | passes::kEye3);
    // Added onto the frame through the device's blending, which the
    // technique leaves alone and which stays set after the pass.
    using gfx::TextureStageState;
    // Stage 0 hands the texel's colour and alpha straight on. The second arguments go unused under
    // SelectArg1.
    d->SetTextureStageState(0, TextureStageState::ColorArg1, gfx::texarg::Texture);
    d->SetTextureStageState(0, TextureStageState::ColorArg2, gfx::texarg::Current);
    d->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(gfx::TextureOp::SelectArg1));
    d->SetTextureStageState(0, TextureStageState::AlphaArg1, gfx::texarg::Texture);
    d->SetTextureStageState(0, TextureStageState::AlphaArg2, gfx::texarg::Diffuse);
    d->SetTextureStageState(0, TextureStageState::AlphaOp, uint32_t(gfx::TextureOp::SelectArg1));
    // The result is frame + texel * texel for each channel. A texel of 0.5 adds 0.25 to the frame,
    // and black adds nothing, so dark parts of a glow texture fade out faster than linearly.
    d->SetRenderState(RenderState::BlendOp, uint32_t(gfx::BlendOp::Add));
    d->SetRenderState(RenderState::SrcBlend, uint32_t(gfx::Blend::SrcColor));
    d->SetRenderState(RenderState::DestBlend, uint32_t(gfx::Blend::One));
    d->SetRenderState(RenderState::AlphaTestEnable, 0);
    d->SetRenderState(RenderState::AlphaBlendEnable, 1);
    // Culling is switched on for the pass, and each texture then sets it again from its own
    // two-sided flag.
    cache.SetCullMode(true);
    // Depth is tested against the base pass but not written, so overlapping glows all add up
    // instead of hiding one another.
    d->SetRenderState(RenderState::ZEnable, 1);
    d->SetRenderState(RenderState::ZWriteEnable, 0);
    // Declaration 0 is the static-mesh layout; the skinned passes use declaration 1.
    d->SetVertexDeclaration(g_pVertexDeclarations[0]);

    // Matrix and appear-distance handles are looked up once per pass, not once per draw.
    const passes::ObjectMatrixHandles matrices(fx, true);
    const effect::Handle hAppear = e->GetParameterByName(effect::Handle(), "g_fAppearDistance");
    passes::WalkMeshTextures(
        r.m_pMeshTextures,
        [rayOfLight](const strtexture* t) {
            const TextureDescription& desc = t->desc;
            // A texture flagged both additive and ray-of-light is drawn only in the ray pass.
            // Water textures never reach the additive pass.
            return rayOfLight ? desc.bRayOfLight != 0 : desc.bAdditive && !desc.bRayOfLight && !desc.bWater;
        },
        [](const strlistameshy* u) {
            // A subset needs its mesh, an object that is visible this frame, and that object's
            // mesh to draw with.
            return u->pMesh && u->m_hObject && u->m_hObject->bVisibleNow && u->m_hObject->pD3DXMesh;
        },
        [&](strtexture* t) {
            // This runs once per texture, before its subsets: it binds the stages, picks culling
            // from the two-sided flag and sets the appear distance every subset of that texture
            // shares.
            r.BindTextureStages(t, false);
            cache.SetCullMode(!t->desc.b2Sided);
            e->SetFloat(hAppear, t->desc.fAppearDistance);
        },
        [&](strtexture*, strlistameshy* u) {
            ObjectRecord* h = u->m_hObject;
            // Each subset uploads its object's matrices from the engine's render values by index.
            // CommitChanges comes after the uploads and before DrawSubset, so the new values reach
            // the running pass.
            const ObjectRenderValues& values = g_EngineObject.RenderValues(h->iIndex);
            passes::UploadObjectMatrices(e, matrices, values);
            passes::CountSubset(u->pMesh, u->dwSubset);
            e->CommitChanges();
            h->pD3DXMesh->DrawSubset(u->dwSubset);
        });
    cache.EndTechnique(fx);
}

// The skinned additive and stain passes.
void RenderSkinnedOverlay(ERenderer& r, const char* technique, bool stains, const char* missing) {
    gfx::Device* d = g_pD3DInterface;
    // The skinned declaration is set even when the effect turns out to be missing and the pass
    // returns early.
    if (d) d->SetVertexDeclaration(g_pVertexDeclarations[1]);
    EffectRecord* fx = g_EffectMgr.FindEffect("skinnedmesh");
    // A missing record is reported on the console with the caller's message. A record without a
    // compiled effect returns silently.
    if (!fx) {
        g_Console.PrintRepeated(nullptr, nullptr, missing);
        return;
    }
    if (!fx->pEffect) return;
    effect::Effect* e = fx->pEffect;
    ERenderStateCache& cache = g_RenderStateCache;
    cache.BeginTechniqueByName(fx, technique, true);
    passes::SetCameraParameters(fx, passes::TakeCamera(),
                                passes::kEye3 | passes::kView | passes::kViewInv | passes::kProj);
    const effect::Handle hTexture = EffectParam(fx, &EffectRecord::g_Texture, "g_Texture");
    passes::WalkSkinMeshTextures(
        r.m_pSkinMeshTextures,
        [stains](const strtexture* t) {
            // Stains take every bStain texture, and the additive pass takes bAdditive textures not
            // marked bDoNotRender. Unlike the static filters, neither pass excludes ray-of-light
            // or water textures.
            return stains ? t->desc.bStain != 0 : t->desc.bAdditive && !t->bDoNotRender;
        },
        [](const strlistaskinmeshy* u) {
            // A skin mesh without an object is skipped. Otherwise the object must be both visible
            // now and seen.
            const ObjectRecord* h = u->pSkinMesh ? u->pSkinMesh->m_hObject : nullptr;
            return h && h->bVisibleNow && h->bSeen;
        },
        [&](strtexture* t) {
            e->SetTexture(hTexture, t->pTexture);
            cache.SetCullMode(!t->desc.b2Sided);
        },
        [&](strtexture* t, strlistaskinmeshy* u) { u->pSkinMesh->Render(t->id, u->dwSubset, fx); });
    // Here the translucent and transparent states are ended after drawing, the reverse of the
    // static glow passes.
    cache.EndTransparent(fx);
    cache.EndTranslucent(fx);
    cache.EndTechnique(fx);
}

} // namespace

void ERenderer::RenderAdditive() {
    RecordPass("ERenderer::RenderAdditive");
    // Same body as the ray pass; only the technique name and the texture filter differ.
    RenderGlowing(*this, "Additive", false);
}

void ERenderer::RenderRayOfLight() {
    RecordPass("ERenderer::RenderRayOfLight");
    RenderGlowing(*this, "RayOfLight", true);
}

void ERenderer::RenderStains() {
    RecordPass("ERenderer::RenderStains");
    EffectRecord* fx = g_EffectMgr.FindEffect("ambient");
    // Unlike the skinned passes, a missing "ambient" effect skips the stains without a console
    // message.
    if (!fx || !fx->pEffect) return;
    effect::Effect* e = fx->pEffect;
    ERenderStateCache& cache = g_RenderStateCache;
    // These states are ended before the technique begins, whereas the glow passes end them just
    // after.
    cache.EndTransparent(fx);
    cache.EndTranslucent(fx);
    cache.BeginTechniqueByName(fx, "Stain", true);
    if (g_pD3DInterface) g_pD3DInterface->SetVertexDeclaration(g_pVertexDeclarations[0]);
    passes::SetCameraParameters(fx, passes::TakeCamera(),
                                passes::kView | passes::kViewInv | passes::kProj | passes::kEye3);
    const passes::ObjectMatrixHandles matrices(fx, false);
    const effect::Handle hTexture = EffectParam(fx, &EffectRecord::g_Texture, "g_Texture");
    // The stains take the fog's distances alone.
    passes::LightHandles fog(fx);
    fog.fogColor = effect::Handle();
    // One LightKeys is shared by every subset of the pass and handed to UploadFog on each call.
    passes::LightKeys keys;
    passes::WalkMeshTextures(
        m_pMeshTextures,
        [](const strtexture* t) { return t->desc.bStain && !t->desc.bRayOfLight && !t->desc.bWater; },
        passes::DrawsSeenSubset,
        [&](strtexture* t) {
            e->SetTexture(hTexture, t->pTexture);
            cache.SetCullMode(!t->desc.b2Sided);
        },
        [&](strtexture*, strlistameshy* u) {
            ObjectRecord* h = u->m_hObject;
            const ObjectRenderValues& values = g_EngineObject.RenderValues(h->iIndex);
            passes::UploadObjectMatrices(e, matrices, values);
            // Fog is uploaded for each object after its matrices and before the commit, so one
            // CommitChanges carries both.
            passes::UploadFog(e, fog, &keys, h, nullptr);
            passes::CountSubset(u->pMesh, u->dwSubset);
            e->CommitChanges();
            h->pD3DXMesh->DrawSubset(u->dwSubset);
        });
    cache.EndTechnique(fx);
}

void ERenderer::RenderSkinmeshesAdditive() {
    RecordPass("ERenderer::RenderSkinmeshesAdditive");
    // The missing-effect message is this pass's own, so the console shows which skinned pass
    // lacked its effect.
    RenderSkinnedOverlay(*this, "Additive", false, "No skinnedmesh additive effect!");
}

void ERenderer::RenderSkinmeshStains() {
    RecordPass("ERenderer::RenderSkinmeshStains");
    RenderSkinnedOverlay(*this, "Stain", true, "No skinnedmesh stain effect!");
}
