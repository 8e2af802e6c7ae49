/*
 * Holds the point-light cube shadow targets and the water reflection target, and lends cube slots
 * to shadow-casting lights. Init fixes the slot count and cube size for the world, loads the
 * CubeDepth effect's epsilons and builds the targets; device loss and reset release and rebuild
 * the targets without touching the slots. Each frame Update ages the slots and MarkVisibleLights
 * renews those whose lights were drawn, while RenderCubeShadows walks the slots, drops dead ones
 * and calls RenderCubeShadowMap. That method saves the device's target, depth surface and
 * viewport, clears all six faces, sets each face up with BeginCubeFace and restores the saved
 * state on both of its exits after saving.
 */
#include "render/DepthRender.h"

#include <algorithm>
#include <numbers>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FocusMgr.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "platform/effect/Effect.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "render/EffectMgr.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObjectFlags.h"
#include "world/ObjectRecord.h"

EDepthRender g_DepthRender;

namespace {

// The size exponent of the cube maps by the shadow quality.
uint32_t SizeExponentOf(uint32_t shadowMapLevel) {
    // Quality 0 gives 2^9 = 512-wide cubes, 1 gives 128, and any other value 32.
    switch (shadowMapLevel) {
    case 0:
        return 9;
    case 1:
        return 7;
    default:
        return 5;
    }
}

uint32_t WaterSizeOf(uint32_t waterTextureLevel) {
    // Any level above 1 falls back to 128.
    switch (waterTextureLevel) {
    case 0:
        return 512;
    case 1:
        return 256;
    default:
        return 128;
    }
}

// The static and the moving epsilons of the depth comparison by the shadow
// quality: coarser maps need more.
struct Epsilons {
    float fixed, moving;
};
Epsilons EpsilonsOf(uint32_t shadowMapLevel) {
    // Levels above 1 share the coarsest pair.
    switch (shadowMapLevel) {
    case 0:
        return {4.2f, 26.0f};
    case 1:
        return {6.0f, 32.0f};
    default:
        return {32.0f, 40.0f};
    }
}

void SetByName(effect::Effect* e, const char* name, float v) {
    // The parameter is looked up by name on every call, with an empty parent handle; no handle is
    // cached.
    e->SetFloat(e->GetParameterByName(effect::Handle(), name), v);
}
void SetByName(effect::Effect* e, const char* name, const math::Vec4& v) {
    e->SetVector(e->GetParameterByName(effect::Handle(), name), v);
}
void SetByName(effect::Effect* e, const char* name, const math::Matrix& m) {
    e->SetMatrix(e->GetParameterByName(effect::Handle(), name), m);
}

// Begins and ends one technique of the cube depth effect: the face is set
// up for it, and it draws nothing.
void BeginEndTechnique(EffectRecord* fx, const char* name) {
    // The technique is ended only if it began, so a missing technique leaves nothing open.
    if (g_RenderStateCache.BeginTechniqueByName(fx, name, false)) g_RenderStateCache.EndTechnique(fx);
}

} // namespace

// ---- World and device lifecycle ---------------------------------------------------------

void EDepthRender::Init() {
    uint32_t count = 0;
    // Counts live lights carrying the cube shadow flag from FIRST_LIGHT up to the engine's
    // high-water mark; nine such lights still give six slots.
    for (int slot = EEngine::FIRST_LIGHT; slot < g_Engine.m_iLightHighWater; ++slot) {
        const ObjectRecord* h = g_Engine.Object(slot);
        if (h->bUsed && h->dwType == OT_LIGHT && (h->dwFlags & objflags::kFlagCubeShadow)) ++count;
    }
    m_dwSlotCount = std::min<uint32_t>(count, MAX_CUBE_SLOTS);
    m_dwSizeExponent = SizeExponentOf(ShadowMapLevel);
    m_dwCubeSize = 1u << m_dwSizeExponent;

    m_pCubeDepth = g_EffectMgr.FindEffect("CubeDepth");
    if (!m_pCubeDepth || !m_pCubeDepth->pEffect) {
        g_Console.Print("No CubeDepth effect");
        // The slots may still name lights of the world that closed.
        EmptySlots();
        return;
    }
    const Epsilons eps = EpsilonsOf(ShadowMapLevel);
    SetByName(m_pCubeDepth->pEffect, "g_fEpsilonStaly", eps.fixed);
    SetByName(m_pCubeDepth->pEffect, "g_fEpsilonZmienny", eps.moving);
    CreateCubeTargets();
    CreateWaterTarget();
    // Timers are zeroed as well, so a light taking a slot does not inherit an old slot's age.
    EmptySlots();
}

void EDepthRender::EmptySlots() {
    for (int i = 0; i < MAX_CUBE_SLOTS; ++i) {
        m_pSlotLights[i] = nullptr;
        m_fSlotTimers[i] = 0.0f;
    }
}

void EDepthRender::Destroy() {
    ReleaseWaterTarget();
    ReleaseCubeTargets();
    // The record is the effect manager's, which frees it at engine release;
    // the next world finds it again.
    m_pCubeDepth = nullptr;
}

void EDepthRender::OnLostDevice() {
    ReleaseCubeTargets();
    ReleaseWaterTarget();
}

void EDepthRender::OnResetDevice() {
    CreateCubeTargets();
    CreateWaterTarget();
}

effect::Effect* EDepthRender::CubeEffect() const {
    return m_pCubeDepth ? m_pCubeDepth->pEffect : nullptr;
}

// ---- Targets ----------------------------------------------------------------------------

void EDepthRender::CreateCubeTargets() {
    // The measure object spans the whole function, so every creation below is counted in section
    // 2.
    VideoMemoryMeasure measure(EDepthRender::VIDEO_MEMORY_SECTION);
    // With the option off or no slots no cubes are made, but the viewport table is still filled.
    if (OptionMV01 && m_dwSlotCount > 0) {
        for (int slot = 0; slot < int(m_dwSlotCount); ++slot) {
            m_pCubeTextures[slot].reset();
            m_pCubeDepths[slot].reset();
            CreateCubeTarget(slot);
        }
    }
    for (uint32_t level = 0; level < MAX_LEVELS; ++level) {
        // Each level halves the side: exponent 7 gives 128, 64 and so on down to 1 for levels
        // 0..7, and 0 for levels 8 and 9.
        const uint32_t side = level <= m_dwSizeExponent ? m_dwCubeSize >> level : 0;
        m_Viewports[level] = gfx::Viewport{0, 0, side, side, 0.0f, 1.0f};
    }
}

void EDepthRender::CreateCubeTarget(int slot) {
    if (slot < 0 || slot >= int(m_dwSlotCount)) return;
    m_pCubeTextures[slot].reset();
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    // A level count of 0 asks for the full mip chain; R32F keeps one float per texel.
    if (gfx::Failed(d->CreateCubeTexture(m_dwCubeSize, 0, gfx::usage::RenderTarget, gfx::Format::R32F,
                                         gfx::Pool::Default, m_pCubeTextures[slot].put())) ||
        !m_pCubeTextures[slot]) {
        g_Console.Print("Unable to create R32F cubemap");
        return;
    }
    // A failed depth surface only prints: the cube stays, but BeginCubeFace refuses a slot without
    // a depth surface.
    if (gfx::Failed(d->CreateDepthStencilSurface(m_dwCubeSize, m_dwCubeSize, gfx::Format::D24X8, 0, 0, false,
                                                 m_pCubeDepths[slot].put())) ||
        !m_pCubeDepths[slot])
        g_Console.Print("Unable to create depth/stencil surface");
}

void EDepthRender::ReleaseCubeTargets() {
    VideoMemoryMeasure measure(EDepthRender::VIDEO_MEMORY_SECTION);
    // Every slot: a slot at or above the count holds nothing anyway.
    for (int slot = 0; slot < MAX_CUBE_SLOTS; ++slot) {
        m_pCubeTextures[slot].reset();
        m_pCubeDepths[slot].reset();
    }
    // The face surface is a level of one of the cubes, so it goes with them.
    m_pFaceSurface.reset();
}

void EDepthRender::CreateWaterTarget() {
    // The surface taken from the texture is released before the texture itself.
    m_pWaterSurface.reset();
    m_pWaterTexture.reset();
    const uint32_t size = WaterSizeOf(WaterTextureLevel);
    // The viewport is set even when there is no device, so it always matches the chosen size.
    m_WaterViewport = gfx::Viewport{0, 0, size, size, 0.0f, 1.0f};
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    // One level: the reflection is drawn into level 0 only and the water
    // pass reads only that one.
    if (gfx::Failed(d->CreateTexture(size, size, 1, gfx::usage::RenderTarget, g_d3dpp.BackBufferFormat,
                                     gfx::Pool::Default, m_pWaterTexture.put())) ||
        !m_pWaterTexture) {
        g_Console.Print("Unable to create water texture");
        return;
    }
    if (gfx::Failed(
            d->CreateDepthStencilSurface(size, size, gfx::Format::D24X8, 0, 0, false, m_pWaterDepth.put())) ||
        !m_pWaterDepth)
        g_Console.Print("Unable to create depth/stencil watersurface");
}

void EDepthRender::ReleaseWaterTarget() {
    m_pWaterSurface.reset();
    m_pWaterDepth.reset();
    m_pWaterTexture.reset();
}

math::Vec4 EDepthRender::ShadowResolution() const {
    // With exponent 9 and render level 0, r is 512 and the result is (512, 1/512, 0, 0).
    const float r = float(1u << (m_dwSizeExponent - RENDER_LEVEL));
    return math::Vec4{r, 1.0f / r, 0.0f, 0.0f};
}

// ---- Slots ------------------------------------------------------------------------------

void EDepthRender::AssignCubeSlot(ObjectRecord* h) {
    if (!h || !h->bUsed || !h->bIsLight) return;
    if (h->dwType != OT_LIGHT) {
        h->bHasCubeShadow = 1;
        h->bCubeMapRendered = 0;
        return;
    }
    // The timer starts at zero and bCubeMapRendered is cleared, so the new holder is rendered
    // before its first scene if it is near and visible.
    for (int slot = 0; slot < int(m_dwSlotCount); ++slot) {
        if (m_pSlotLights[slot]) continue;
        m_pSlotLights[slot] = h;
        m_fSlotTimers[slot] = 0.0f;
        h->bHasCubeShadow = 1;
        h->bCubeMapRendered = 0;
        return;
    }
}

void EDepthRender::ReleaseCubeSlot(ObjectRecord* h) {
    if (!h) return;
    // Every matching slot is freed, and the record's flag drops even when no slot held it.
    for (int slot = 0; slot < int(m_dwSlotCount); ++slot)
        if (m_pSlotLights[slot] == h) m_pSlotLights[slot] = nullptr;
    h->bHasCubeShadow = 0;
}

// ---- Frame ------------------------------------------------------------------------------

void EDepthRender::Update() {
    // Timers only grow here and are reset by MarkVisibleLights; at 60 frames a second an undrawn
    // light is given back after about 60 frames.
    for (int slot = 0; slot < int(m_dwSlotCount); ++slot) {
        ObjectRecord* light = m_pSlotLights[slot];
        if (!light) continue;
        m_fSlotTimers[slot] += g_Engine.m_fFrameTime;
        if (m_fSlotTimers[slot] > SLOT_TIMEOUT) ReleaseCubeSlot(light);
    }
}

void EDepthRender::MarkVisibleLights() {
    g_Renderer.RecordPass("EDepthRender::MarkVisibleLights");
    // The pass is recorded even when nothing is renewed.
    if (!OptionMV01 || m_dwSlotCount == 0) return;
    for (int slot = 0; slot < int(m_dwSlotCount); ++slot) {
        const ObjectRecord* light = m_pSlotLights[slot];
        if (light && light->bVisibleNow) m_fSlotTimers[slot] = 0.0f;
    }
}

void EDepthRender::RenderCubeShadows() {
    g_Renderer.RecordPass("EDepthRender::RenderCubeShadows");
    if (OptionMV01 && m_dwSlotCount > 0) {
        for (int slot = 0; slot < int(m_dwSlotCount); ++slot) {
            ObjectRecord* light = m_pSlotLights[slot];
            if (!light) continue;
            // A deleted or no longer lit record loses its slot here, with its flags left as they
            // are.
            if (!light->bUsed || !light->bIsLight) {
                m_pSlotLights[slot] = nullptr;
                continue;
            }
            // An invisible light is marked unrendered, so its map is drawn again once it is seen.
            if (!light->bVisible) {
                light->bCubeMapRendered = 0;
                continue;
            }
            if (m_bForceRender) light->bCubeMapRendered = 0;
            // Widened to 64 bits so that three times a large range cannot overflow; range 500
            // gives 1500, below 2048, so the limit is 2048, while range 1000 gives 3000.
            const int64_t limit = std::max<int64_t>(3 * int64_t(light->iRange), MIN_RENDER_DISTANCE);
            if (!light->bCubeMapRendered && light->iCameraDistance < limit) RenderCubeShadowMap(slot);
        }
    }
    // The last face surface still holds a cube level after the loop, so it is released here.
    m_pFaceSurface.reset();
    // A forced render lasts for one call only.
    m_bForceRender = 0;
}

void EDepthRender::RenderCubeShadowMap(int slot) {
    if (slot < 0 || slot >= int(m_dwSlotCount) || !m_pSlotLights[slot]) return;
    effect::Effect* e = CubeEffect();
    gfx::Device* d = g_pD3DInterface;
    if (!e || !d) return;
    g_Renderer.RecordPass("EDepthRender::RenderCubeShadowMap", uint32_t(slot));
    // Set once per map, before the faces, and committed so the effect holds it.
    SetByName(e, "cScreenViewProjection", g_Camera.View() * g_Camera.Projection());
    e->CommitChanges();
    SaveTargets();
    // Stages 0-3 are unbound so no texture from an earlier pass stays bound while the cube is the
    // target.
    for (uint32_t stage = 0; stage < 4; ++stage)
        d->SetTexture(stage, nullptr);
    // Clears colour to 0 and depth to 1 on all faces; the depth is kept in m_fClearDepth for each
    // face's own clear.
    ClearCubeFaces(gfx::clear::Target | gfx::clear::ZBuffer, 0, 1.0f, slot);
    for (uint32_t face = 0; face < gfx::CubeFaceCount; ++face) {
        // On a failing face the light stays unrendered, so RenderCubeShadows tries it again on a
        // later frame.
        if (gfx::Failed(BeginCubeFace(face, slot))) {
            g_Console.PrintInteger("SetShadowPass failed: ", int(face));
            RestoreTargets();
            return;
        }
        BeginEndTechnique(m_pCubeDepth, "GenShadowMap");
        if (DrawAnimatedShadows) BeginEndTechnique(m_pCubeDepth, "GenShadowMapSkinmesh");
    }
    m_pSlotLights[slot]->bCubeMapRendered = 1;
    RestoreTargets();
}

// ---- Steps ------------------------------------------------------------------------------

void EDepthRender::SaveTargets() {
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    // These calls take references that RestoreTargets releases after setting them back.
    d->GetRenderTarget(0, m_pKeptTarget.put());
    d->GetDepthStencilSurface(m_pKeptDepth.put());
    d->GetViewport(&m_KeptViewport);
}

void EDepthRender::RestoreTargets() {
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    // The depth surface is set back even when none was saved; the render target only when one was.
    d->SetDepthStencilSurface(m_pKeptDepth);
    if (m_pKeptTarget) d->SetRenderTarget(0, m_pKeptTarget);
    m_pKeptDepth.reset();
    m_pKeptTarget.reset();
    d->SetViewport(m_KeptViewport);
}

void EDepthRender::ClearCubeFaces(uint32_t flags, uint32_t colour, float depth, int slot) {
    m_fClearDepth = depth;
    m_pFaceSurface.reset();
    gfx::CubeTexture* cube = CubeTexture(slot);
    gfx::Device* d = g_pD3DInterface;
    if (!cube || !d) return;
    d->SetViewport(m_Viewports[0]);
    d->SetDepthStencilSurface(m_pCubeDepths[slot]);
    // The loop stops early once the flags reach zero, so a depth-only clear touches just the first
    // face.
    for (uint32_t face = 0; face < gfx::CubeFaceCount && flags != 0; ++face) {
        gfx::Ref<gfx::Surface> s;
        if (gfx::Failed(cube->GetCubeMapSurface(gfx::CubeFace(face), 0, s.put()))) continue;
        d->SetRenderTarget(0, s);
        d->Clear(0, nullptr, flags, colour, depth, 0);
        // The faces share one depth surface: it is cleared once.
        flags &= ~(gfx::clear::ZBuffer | gfx::clear::Stencil);
    }
}

gfx::Result EDepthRender::BeginCubeFace(uint32_t face, int slot) {
    if (face > 5) return gfx::Result::InvalidCall;
    m_pFaceSurface.reset();
    gfx::CubeTexture* cube = CubeTexture(slot);
    gfx::Surface* depth = CubeDepth(slot);
    gfx::Device* d = g_pD3DInterface;
    if (!cube || !depth || !d) return gfx::Result::InvalidCall;
    // Each step runs only while the previous one succeeded, and the first failure is returned.
    gfx::Result r = cube->GetCubeMapSurface(gfx::CubeFace(face), RENDER_LEVEL, m_pFaceSurface.put());
    if (!gfx::Failed(r)) r = d->SetRenderTarget(0, m_pFaceSurface);
    if (!gfx::Failed(r)) r = d->SetDepthStencilSurface(depth);
    if (gfx::Failed(r)) {
        g_Console.Print("Unable to set render target to cubemap");
        return r;
    }
    d->SetViewport(m_Viewports[RENDER_LEVEL]);
    // The shared depth surface is cleared again for each face, to the depth ClearCubeFaces stored.
    d->Clear(0, nullptr, gfx::clear::ZBuffer, 0, m_fClearDepth, 0);

    const ObjectRecord* light = m_pSlotLights[slot];
    math::Matrix view;
    GetCubeFaceView(face, &view);
    const float range = light ? float(light->iRange) : 0.0f;
    // Each face gets a square 90-degree frustum, so the six together cover every direction, from
    // NEAR_PLANE to the light's range; without a light the far plane is 0.
    const math::Matrix projection =
        math::MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 2.0f, 1.0f, NEAR_PLANE, range);
    effect::Effect* e = CubeEffect();
    if (e) {
        SetByName(e, "cCubemapViewProjection", view * projection);
        const math::Vec3 p = light ? light->vPosition : math::Vec3{};
        SetByName(e, "cLightPositionWorld", math::Vec4{p.x, p.y, p.z, 0.0f});
        SetByName(e, "cZBias", m_fSlotZBias[slot]);
    }
    return gfx::Result::Ok;
}

bool EDepthRender::GetCubeFaceView(uint32_t face, math::Matrix* out) {
    struct FaceAxes {
        math::Vec3 look, up;
    };
    // Rows follow +X, -X, +Y, -Y, +Z, -Z; the Y faces take a Z up vector because a Y up would be
    // parallel to their look direction. The eye stays at the origin, and the light's position goes
    // to the effect separately as cLightPositionWorld.
    static const FaceAxes kFaces[gfx::CubeFaceCount] = {
        {{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
        {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}},
    };
    if (face >= gfx::CubeFaceCount || !out) return false;
    *out = math::MatrixLookAtLH(math::Vec3{0, 0, 0}, kFaces[face].look, kFaces[face].up);
    return true;
}
