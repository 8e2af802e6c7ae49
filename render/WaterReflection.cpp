// The water reflection: before the scene, the world mirrored in the
// horizontal plane through the object named "water" is drawn into the depth
// render's water target with the cheapest effects, "SimplestMesh" and
// "SimplestSkinmesh", lit by the vertex ambient, the sky light, the
// objects' ambient colours and the fog; the water pass samples it. The
// mirror swaps the winding, so the reflection culls clockwise faces. There
// is no clip plane: what lies under the water is mirrored too.
#include <cmath>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Options.h"
#include "platform/effect/Effect.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "platform/mesh/Mesh.h"
#include "render/DepthRender.h"
#include "render/EffectMgr.h"
#include "render/EnvironmentSettings.h"
#include "render/Mesh.h"
#include "render/PassSkeleton.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "skinmesh/SkinMesh.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/EngineObjectFlags.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

namespace {

using gfx::RenderState;

// Colour the reflection target is cleared to wherever nothing is drawn; depth is cleared to 1 at
// the same time.
constexpr uint32_t kReflectionClearColour = 0xFF808080;
// Distance terms beyond which nothing is reflected.
constexpr int kMeshDistance = 6000;
// Used in place of kMeshDistance while the intro is running.
constexpr int kIntroMeshDistance = 20000;
// The skinned-mesh walk uses this tighter bound for every object, whether or not the intro runs.
constexpr int kSkinMeshDistance = 2000;
// Object flags: drawn (flags value 1), kept out (0x100000); second flags:
// lit from inside (8), no fog (0x40000); kind bits: value 2 keeps a skinned
// mesh out.
constexpr uint32_t kFlagDrawn = 0x1;
constexpr uint32_t kFlagNotReflected = 0x100000;
// When sky light is on, an object with this bit gets g_bUseSkyLight false in both walks.
constexpr uint32_t kFlag2LitFromInside = 0x8;
constexpr uint32_t kKindNotReflected = 0x2;
// The texture's first drawn entry: its maps, specular and density.
void SetTextureValues(const EffectRecord* fx, strtexture* t) {
    effect::Effect* e = fx->pEffect;
    g_Renderer.BindTextureStages(t, false);
    // Specular needs both the texture's own flag and the option from the installed hooks. When
    // either is off, the cone and power are left as the effect already holds them.
    const bool specular = t->desc.bSpecular && worldhooks::Installed().SpecularOption();
    if (specular) {
        e->SetFloat(EffectParam(fx, &EffectRecord::g_SpecularCone, "g_SpecularCone"), t->desc.fSpecularCone);
        e->SetFloat(EffectParam(fx, &EffectRecord::g_SpecularPower, "g_SpecularPower"),
                    t->desc.fSpecularPower);
    }
    // Written in both cases, so a true left by an earlier texture does not carry over to a texture
    // without specular.
    e->SetBool(EffectParam(fx, &EffectRecord::g_bDrawSpecular, "g_bDrawSpecular"), specular);
}

// The ambient colour and fog keys of a walk: a fixed-colour object takes
// its set's colour as well.
passes::LightKeys ReflectionKeys() {
    // Fresh keys for each walk; the same set is then handed by pointer to every UploadAmbient and
    // UploadFog call of that walk.
    passes::LightKeys keys;
    keys.probedAmbient = false;
    return keys;
}

// All four tests must pass. For example, with kMeshDistance an object at camera distance 6000 is
// reflected and one at 6001 is not.
bool Reflected(const ObjectRecord* h, int limit) {
    return (h->dwFlags & kFlagDrawn) && !(h->dwFlags & kFlagNotReflected) && !h->bAlwaysWipe &&
           h->iCameraDistance <= limit;
}

} // namespace

math::Matrix EDepthRender::ReflectionView(const math::Vec3& waterPosition, const math::Matrix& view) {
    // The second and third points lie 64 units along x and z from the water, so the plane is
    // horizontal at the water's height. Only the water's position is used, not its rotation or
    // scale.
    const math::Plane plane =
        math::PlaneFromPoints(waterPosition, waterPosition + math::Vec3{64.0f, 0.0f, 0.0f},
                              waterPosition + math::Vec3{0.0f, 0.0f, 64.0f});
    // The world point is mirrored before the camera view applies, matching the world * VP products
    // used below. For example, with the water at y = 10, a point at y = 15 is viewed as if at y =
    // 5.
    return math::MatrixReflect(plane) * view;
}

void EDepthRender::RenderWaterReflection() {
    // Recorded before the early returns, so the pass is logged even when it draws nothing.
    g_Renderer.RecordPass("EDepthRender::RenderWaterReflection");
    gfx::Device* d = g_pD3DInterface;
    // Without the device, the water texture or its depth surface, nothing is drawn and the targets
    // are untouched.
    if (!d || !m_pWaterTexture || !m_pWaterDepth) return;
    const math::Matrix projection = g_Camera.Projection();
    const math::Matrix view = g_Camera.View();
    // Looked up by name on every call. If it is missing, the message is printed and the function
    // returns before any target changes.
    ObjectRecord* water = g_Engine.FindObjectByName("water");
    if (!water) {
        g_Console.PrintRepeated(nullptr, nullptr, "No water object!");
        return;
    }
    const math::Matrix mirrored = ReflectionView(water->vPosition, view);
    // Taken once per target: the frame asks the device for nothing new.
    if (!m_pWaterSurface && m_pWaterTexture->GetSurfaceLevel(0, m_pWaterSurface.put()) != gfx::Result::Ok) {
        // The failed pointer is dropped, so the next call asks for the surface again.
        m_pWaterSurface = nullptr;
        return;
    }
    // Paired with RestoreTargets at the end; no return lies between the two.
    SaveTargets();
    d->SetDepthStencilSurface(m_pWaterDepth);
    d->SetRenderTarget(0, m_pWaterSurface);
    d->SetViewport(m_WaterViewport);
    // Colour and depth are both cleared, so nothing from the last frame's reflection survives.
    d->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, kReflectionClearColour, 1.0f, 0);
    // The sky goes in first with the mirrored view; the static meshes and then the skinned meshes
    // are drawn over it. All three share the camera's own projection.
    g_EnvironmentSettings.RenderSky(&mirrored);
    RenderReflectionMeshes(&mirrored, &projection);
    RenderReflectionSkinmeshes(&mirrored, &projection);
    RestoreTargets();
}

// A null view or projection falls back to the camera's own.
void EDepthRender::RenderReflectionMeshes(const math::Matrix* view, const math::Matrix* projection) {
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    EffectRecord* fx =
        passes::FindPassEffect("SimplestMesh", "No simplest mesh HEFFECT", "No simplest mesh ID3DXEffect");
    if (!fx) return;
    effect::Effect* e = fx->pEffect;
    ERenderStateCache& cache = g_RenderStateCache;
    const math::Matrix& V = view ? *view : g_Camera.View();
    const math::Matrix& P = projection ? *projection : g_Camera.Projection();
    // Any technique, translucent or transparent state left by an earlier pass is closed before
    // RenderScene begins. If RenderScene cannot begin, nothing is drawn.
    passes::ClearStagesForEffect();
    cache.EndTechnique(fx);
    cache.EndTranslucent(fx);
    cache.EndTransparent(fx);
    if (!cache.BeginTechniqueByName(fx, "RenderScene", true)) return;

    const EnvironmentSettings& env = g_EnvironmentSettings;
    e->SetFloat(e->GetParameterByName(effect::Handle(), "g_fVertexAmbientBrightness"),
                env.m_fVertexAmbientBrightness);
    e->SetFloat(e->GetParameterByName(effect::Handle(), "g_fVertexAmbientContrast"),
                env.m_fVertexAmbientContrast);
    // The environment's colour is sent with its alpha fixed at 1.
    const float* va = env.m_vVertexAmbientColor;
    e->SetVector(e->GetParameterByName(effect::Handle(), "g_fVertexAmbientColor"),
                 math::Vec4{va[0], va[1], va[2], 1.0f});
    passes::SetSkyLightArrays(fx, INFINITY);
    // All three light flags are false: the reflection uses no local lights. They are sent again
    // for every object below.
    const bool noLights[3] = {false, false, false};
    const effect::Handle hUseLight = EffectParam(fx, &EffectRecord::g_bUseLight, "g_bUseLight");
    e->SetBoolArray(hUseLight, noLights, 3);
    // Declaration 0 serves static meshes; the skinned walk sets declaration 1.
    d->SetVertexDeclaration(g_pVertexDeclarations[0]);
    // Only opaque and cut-out textures are reflected: they lay their depth
    // and draw unblended, so overlapping meshes hide each other by distance
    // rather than by the order of the texture list.
    cache.EndTransparent(fx);
    cache.EndTranslucent(fx);
    // Depth writes on, so the unblended meshes sort by depth as the comment above says.
    d->SetRenderState(RenderState::ZWriteEnable, 1);
    const effect::Handle hUseSkyLight = EffectParam(fx, &EffectRecord::g_bUseSkyLight, "g_bUseSkyLight");
    // The global switch is the default. Each object can then turn it off through
    // kFlag2LitFromInside.
    e->SetBool(hUseSkyLight, UseSkyLight);
    // The eye sent is the camera's own position, while V is the mirrored view.
    const math::Vec3 eye = g_Camera.GetPosition();
    passes::SetCameraParameters(fx, passes::CameraOf(V, P, &eye),
                                passes::kView | passes::kViewInv | passes::kProj | passes::kEye4);
    e->SetBool(EffectParam(fx, &EffectRecord::g_bFullyBrightINM, "g_bFullyBrightINM"), false);
    // Undone by ResetCullMode at the end of the walk.
    d->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::Cw));

    const effect::Handle hWvp =
        EffectParam(fx, &EffectRecord::g_mWorldViewProjection, "g_mWorldViewProjection");
    const effect::Handle hWorld = EffectParam(fx, &EffectRecord::g_mWorld, "g_mWorld");
    const effect::Handle hWorldView = EffectParam(fx, &EffectRecord::g_mWorldView, "g_mWorldView");
    const passes::LightHandles light(fx);
    const effect::Handle hVertexColor = EffectParam(fx, &EffectRecord::g_bVertexColor, "g_bVertexColor");
    // For example, 20000 during the intro, 6000 otherwise.
    const int limit = worldhooks::Installed().IntroRunning() ? kIntroMeshDistance : kMeshDistance;
    // Built once so that each object needs only one product for its world-view-projection.
    const math::Matrix VP = V * P;
    passes::LightKeys keys = ReflectionKeys();

    // The texture list ends at a null entry.
    for (strtexture* const* entry = g_Renderer.m_pMeshTextures; *entry; ++entry) {
        strtexture* t = *entry;
        const TextureDescription& desc = t->desc;
        // Cut-out (transparent) textures pass this test; translucent, water, additive and stain
        // textures do not.
        if (t->bDoNotRender || desc.bTranslucent || desc.bWater || desc.bAdditive || desc.bStain) continue;
        cache.BeginTechniqueByName(fx, "RenderScene", true);
        // The texture's values are sent only when at least one of its meshes passes the tests
        // below, and then only once.
        bool first = true;
        for (strlistameshy* u = t->pMeshes; u; u = u->next) {
            ObjectRecord* h = u->m_hObject;
            // Entries that DrawsSeenSubset rejects, or whose object fails Reflected, are skipped.
            if (!passes::DrawsSeenSubset(u) || !Reflected(h, limit)) continue;
            const math::Matrix& world = g_EngineObject.RenderValues(h->iIndex).mWorld;
            e->SetMatrix(hWvp, world * VP);
            e->SetMatrix(hWorld, world);
            e->SetMatrix(hWorldView, world * V);
            if (first) {
                first = false;
                SetTextureValues(fx, t);
                // The transparent state is switched only when it differs from what this texture
                // needs.
                if (desc.bTransparent) {
                    if (!cache.m_bTransparentOn) cache.BeginTransparent(fx);
                } else if (cache.m_bTransparentOn) {
                    cache.EndTransparent(fx);
                }
                e->SetFloat(EffectParam(fx, &EffectRecord::g_fTextureDensity, "g_fTextureDensity"),
                            passes::TextureDensity(t));
                e->CommitChanges();
            }
            passes::UploadAmbient(e, light, &keys, h, t->bAnimated != 0, nullptr);
            // The static meshes keep their fog in the record.
            passes::UploadFog(e, light, &keys, h, nullptr, h->fReflectionFog);
            if (UseSkyLight) e->SetBool(hUseSkyLight, !(h->dwFlags2 & kFlag2LitFromInside));
            // Sent again per object so every draw has all three lights off.
            e->SetBoolArray(hUseLight, noLights, 3);
            e->SetBool(hVertexColor, h->bVertexColor != 0);
            // Commits this object's matrices, ambient, fog and flags before its subset is drawn.
            e->CommitChanges();
            h->pD3DXMesh->DrawSubset(u->dwSubset);
        }
    }
    cache.EndTransparent(fx);
    cache.EndTranslucent(fx);
    cache.ResetCullMode();
    cache.EndTechnique(fx);
}

void EDepthRender::RenderReflectionSkinmeshes(const math::Matrix* view, const math::Matrix* projection) {
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    // These are set before the DrawModels check, so they change even when no skinned mesh is
    // drawn.
    d->SetFVF(0);
    d->SetVertexDeclaration(g_pVertexDeclarations[1]);
    if (!DrawModels) return;
    EffectRecord* fx = passes::FindPassEffect("SimplestSkinmesh", "No SimpleSkinmesh HEFFECT",
                                              "No SimpleSkinmesh ID3DXEffect");
    if (!fx) return;
    effect::Effect* e = fx->pEffect;
    ERenderStateCache& cache = g_RenderStateCache;
    const math::Matrix& V = view ? *view : g_Camera.View();
    const math::Matrix& P = projection ? *projection : g_Camera.Projection();
    // All 16 texture stages are emptied before this effect begins.
    for (uint32_t stage = 0; stage < 16; ++stage)
        cache.SetTexture(stage, nullptr);
    cache.EndTechnique(fx);
    d->SetProgram(nullptr);
    cache.EndTranslucent(fx);
    cache.EndTransparent(fx);
    passes::SetSkyLightArrays(fx, INFINITY);
    if (!cache.BeginTechniqueByName(fx, "RenderScene", true)) return;
    const math::Vec3 eye = g_Camera.GetPosition();
    passes::SetCameraParameters(fx, passes::CameraOf(V, P, &eye),
                                passes::kView | passes::kViewInv | passes::kProj | passes::kEye4);
    cache.EndTransparent(fx);
    cache.EndTranslucent(fx);
    const effect::Handle hUseSkyLight = EffectParam(fx, &EffectRecord::g_bUseSkyLight, "g_bUseSkyLight");
    e->SetBool(hUseSkyLight, UseSkyLight);
    e->SetBool(EffectParam(fx, &EffectRecord::g_bFullyBrightINM, "g_bFullyBrightINM"), false);
    d->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::Cw));
    const passes::LightHandles light(fx);
    passes::LightKeys keys = ReflectionKeys();

    for (strtexture* const* entry = g_Renderer.m_pSkinMeshTextures; *entry; ++entry) {
        strtexture* t = *entry;
        const TextureDescription& desc = t->desc;
        // Unlike the static walk, water textures are not excluded here, and cut-out textures do
        // not switch the transparent state.
        if (t->bDoNotRender || desc.bAdditive || desc.bStain || desc.bTranslucent) continue;
        cache.BeginTechniqueByName(fx, "RenderScene", false);
        bool first = true;
        for (strlistaskinmeshy* u = t->pSkinMeshes; u; u = u->next) {
            ObjectRecord* h = u->m_hObject;
            // Skipped when the object or its skinned mesh is null, when its kind bit is set, when
            // it fails Reflected with the 2000 bound, or when it is not visible now.
            if (!h || !u->pSkinMesh || (h->dwKindFlags & kKindNotReflected) ||
                !Reflected(h, kSkinMeshDistance) || !h->bVisibleNow)
                continue;
            // Unseen ones only in the reduced-render mode.
            if (!h->bSeen && !g_Engine.m_bReducedRenderMode) continue;
            if (first) {
                first = false;
                SetTextureValues(fx, t);
                e->SetFloat(EffectParam(fx, &EffectRecord::g_fTextureDensity, "g_fTextureDensity"),
                            passes::TextureDensity(t));
                e->CommitChanges();
            }
            passes::UploadAmbient(e, light, &keys, h, t->bAnimated != 0, nullptr);
            // No reflection fog value is passed here, unlike the static meshes.
            passes::UploadFog(e, light, &keys, h, nullptr);
            if (UseSkyLight) e->SetBool(hUseSkyLight, !(h->dwFlags2 & kFlag2LitFromInside));
            e->CommitChanges();
            // The skinned mesh draws its subset for this texture id with the same effect record.
            u->pSkinMesh->Render(t->id, u->dwSubset, fx);
        }
    }
    cache.ResetCullMode();
    cache.EndTransparent(fx);
    cache.EndTranslucent(fx);
    cache.EndTechnique(fx);
}
