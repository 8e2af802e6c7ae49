/*
 * Keeps two orthographic sky-light depth maps in m_Maps, each with its own float render texture,
 * depth surface and light matrices; any non-zero map index means map 1. Reset and EndWorld bracket
 * a world by switching m_bActive. Targets are made by OnResetDevice, by SetProjector and on demand
 * by BeginRender, and freed through Release. Update refreshes map 1's extents and bias and
 * rebuilds both maps' view and projection from the sky-light direction and the camera position.
 * BeginRender keeps the device's target, depth surface and viewport and draws into a map;
 * EndRender must follow to restore them.
 */
#include "render/SkyShadowMap.h"

#include <cmath>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FocusMgr.h"
#include "app/GameFrame.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "render/EnvironmentSettings.h"
#include "render/Renderer.h"
#include "world/Camera.h"

SkyShadowMap g_SkyShadowMap;

namespace {

// A unit direction whose horizontal part is shorter than this counts as
// vertical: its cross product with (0, 1, 0) gives no steady x axis.
constexpr float kVerticalHorizontal = 0.01f;

} // namespace

float SkyShadowMap::NearMapBias() {
    // The low-memory bias applies below LOW_VIDEO_MEMORY. For example, level 1 with little memory
    // gives 0.8, and level 2 with plenty gives 0.6 × 1.4 = 0.84.
    const float bias =
        g_Debug.m_dwVideoMemoryAtCreation < LOW_VIDEO_MEMORY ? NEAR_BIAS_LOW_MEMORY : NEAR_BIAS;
    switch (ShadowMapLevel) {
    case 0:
        return bias * 0.5f;
    case 1:
        return bias;
    default:
        return bias * 1.4f;
    }
}

uint32_t SkyShadowMap::NearMapSize() {
    // Any level other than 0 or 1, negative ones included, takes the default branch.
    switch (ShadowMapLevel) {
    case 0:
        return 2048;
    case 1:
        return 1024;
    default:
        return 512;
    }
}

void SkyShadowMap::Reset() {
    for (Map& m : m_Maps) {
        m.vCentre = {STALE_CENTRE, STALE_CENTRE, STALE_CENTRE};
        m.bUpToDate = 0;
        m.bNoDirection = 0;
    }
    m_bActive = true;
}

void SkyShadowMap::EndWorld() {
    // Release comes before deactivating. OnResetDevice does nothing while inactive, so no targets
    // are remade after the world closes.
    Release();
    m_bActive = false;
}

void SkyShadowMap::ReleaseMap(Map& m) {
    m.pDepth.reset();
    m.pSurface.reset();
    m.pTexture.reset();
}

void SkyShadowMap::Release() {
    VideoMemoryMeasure measure(SkyShadowMap::VIDEO_MEMORY_SECTION);
    for (Map& m : m_Maps)
        ReleaseMap(m);
}

void SkyShadowMap::OnResetDevice() {
    if (!m_bActive || !DrawShadows || !g_EnvironmentSettings.m_bSkyLightInUse) return;
    CreateRenderTextures(0);
    // Without animated shadows map 1 is not made here; BeginRender creates it on first use.
    if (DrawAnimatedShadows) CreateRenderTextures(1);
}

void SkyShadowMap::SetProjector(int map, int size, int width, int depth, float bias) {
    Map& m = m_Maps[Index(map)];
    m.dwSize = uint32_t(size);
    m.dwWidth = uint32_t(width);
    m.dwDepth = uint32_t(depth);
    m.fBias = bias;
    // While inactive the values are only stored and used at the next creation. While active, both
    // maps are rebuilt, not just the one that changed.
    if (!m_bActive) return;
    Release();
    OnResetDevice();
}

void SkyShadowMap::GetProjector(int map, int* size, int* width, int* depth, float* bias) const {
    const Map& m = m_Maps[Index(map)];
    if (size) *size = int(m.dwSize);
    if (width) *width = int(m.dwWidth);
    if (depth) *depth = int(m.dwDepth);
    if (bias) *bias = m.fBias;
}

void SkyShadowMap::Update() {
    g_Renderer.RecordPass("SkyShadowMap::Update");
    if (!DrawShadows || !m_bActive) return;
    Map& nearMap = m_Maps[1];
    // These are overwritten on every update, and CreateTargets replaces map 1's size and bias, so
    // SetProjector values for map 1 do not last.
    nearMap.dwWidth = NEAR_WIDTH;
    nearMap.dwDepth = NEAR_DEPTH;
    nearMap.fBias = NearMapBias();
    if (g_EnvironmentSettings.m_bSkyLightInUse) {
        UpdateLightMatrices(0);
        UpdateLightMatrices(1);
    }
}

void SkyShadowMap::RefreshMatrices() {
    if (!g_EnvironmentSettings.m_bSkyLightInUse) return;
    UpdateLightMatrices(0);
    UpdateLightMatrices(1);
}

void SkyShadowMap::UpdateLightMatrices(int map) {
    const int i = Index(map);
    Map& m = m_Maps[i];
    const float* sky = g_EnvironmentSettings.SkyLightDirection();
    const math::Vec3 d{sky[0], sky[1], sky[2]};
    const float length = math::Vec3Length(d);
    if (length == 0.0f) {
        // The eye would stand on the look-at point: nothing casts a shadow.
        // The map is drawn empty once and built anew when a direction comes.
        if (!m.bNoDirection) {
            m.bNoDirection = 1;
            m.bUpToDate = 0;
            m.vCentre = {STALE_CENTRE, STALE_CENTRE, STALE_CENTRE};
        }
        return;
    }
    m.bNoDirection = 0;
    const math::Vec3 direction = d / length;
    const math::Vec3& camera = g_Camera.GetPosition();
    // The eye is placed half the map's depth against the light direction from the camera. For
    // example, a depth of 9000 puts it 4500 units up the light ray, leaving the camera mid-range.
    math::Vec3 eye = camera - direction * (float(m.dwDepth) / 2.0f);
    // Only map 0 may skip the rebuild. An eye 500 units from the stored centre keeps the old
    // matrices and bUpToDate, so the far map is not redrawn.
    if (i == 0 && math::Vec3Distance(m.vCentre, eye) < FAR_MAP_STEP && !RecalculateSkyLightEveryFrame &&
        !gameframe::Installed().CutSceneRunning())
        return;
    // The stored centre is truncated to whole units, and the next distance test measures from it.
    eye = math::Vec3{std::trunc(eye.x), std::trunc(eye.y), std::trunc(eye.z)};
    m.vDirection = direction;
    m.vCentre = eye;
    m.bUpToDate = 0;
    m.mProjection = math::MatrixOrthoLH(float(m.dwWidth), float(m.dwWidth), 1.0f, float(m.dwDepth));
    // For example, direction (0.005, -1, 0.005) has a horizontal length of about 0.007, below
    // 0.01, so it counts as vertical.
    const bool vertical = std::hypot(direction.x, direction.z) < kVerticalHorizontal;
    const math::Vec3 up = vertical ? math::Vec3{0.0f, 0.0f, 1.0f} : math::Vec3{0.0f, 1.0f, 0.0f};
    m.mView = math::MatrixLookAtLH(eye, camera, up);
}

void SkyShadowMap::CreateRenderTextures(int map) {
    VideoMemoryMeasure measure(SkyShadowMap::VIDEO_MEMORY_SECTION);
    CreateTargets(Index(map));
}

void SkyShadowMap::CreateTargets(int i) {
    Map& m = m_Maps[i];
    m.pSurface.reset();
    m.pTexture.reset();
    // Map 1's size and bias follow the current shadow quality at every creation.
    if (i == 1) {
        m.dwSize = NearMapSize();
        m.fBias = NearMapBias();
    }
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    if (gfx::Failed(d->CreateTexture(m.dwSize, m.dwSize, 1, gfx::usage::RenderTarget, gfx::Format::R32F,
                                     gfx::Pool::Default, m.pTexture.put())))
        g_Console.Print("CreateRenderTextures 1 failed");
    if (!m.pTexture) {
        g_Console.Print("Shadow texture not created");
        return;
    }
    if (gfx::Failed(d->CreateDepthStencilSurface(m.dwSize, m.dwSize, g_DepthStencilFormat, 0, 0, true,
                                                 m.pDepth.put())))
        g_Console.Print("Sky CreateRenderTextures 2 failed");
    if (!m.pDepth) {
        g_Console.Print("Sky Shadow depth not created");
        // The texture is dropped as well and pSurface stays null, so HasTargets stays false and
        // the next BeginRender tries again.
        m.pTexture.reset();
        return;
    }
    m.pTexture->GetSurfaceLevel(0, m.pSurface.put());
    // The matrices are built for the new target and the map is marked stale, so its first use
    // draws it.
    UpdateLightMatrices(i);
    m.bUpToDate = 0;
}

bool SkyShadowMap::BeginRender(int map) {
    const int i = Index(map);
    // Only map 0 needs the sky light in use; map 1 can still be drawn into without it.
    if (!m_bActive || (i == 0 && !g_EnvironmentSettings.m_bSkyLightInUse)) return false;
    if (!HasTargets(i)) CreateRenderTextures(i);
    gfx::Device* d = g_pD3DInterface;
    if (!d || !HasTargets(i)) return false;
    Map& m = m_Maps[i];
    // The kept viewport, target and depth surface are members shared by both maps. Each
    // BeginRender must be closed by EndRender before the next one, or the kept state is
    // overwritten.
    d->GetViewport(&m_KeptViewport);
    d->GetRenderTarget(0, m_pKeptTarget.put());
    d->GetDepthStencilSurface(m_pKeptDepth.put());
    d->SetRenderTarget(0, m.pSurface);
    d->SetViewport(gfx::Viewport{0, 0, m.dwSize, m.dwSize, 0.0f, 1.0f});
    d->SetDepthStencilSurface(m.pDepth);
    // The stencil is cleared only where the depth surface has one (a clear
    // that asks for a missing stencil clears nothing).
    uint32_t flags = gfx::clear::Target | gfx::clear::ZBuffer;
    if (gfx::HasStencil(m.pDepth->GetFormat())) flags |= gfx::clear::Stencil;
    d->Clear(0, nullptr, flags, CLEAR_COLOUR, 1.0f, 0);
    return true;
}

void SkyShadowMap::EndRender() {
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    // The depth surface is restored every time, but the target only when one was kept. The kept
    // references are dropped once the device holds them again.
    d->SetDepthStencilSurface(m_pKeptDepth);
    if (m_pKeptTarget) d->SetRenderTarget(0, m_pKeptTarget);
    m_pKeptDepth.reset();
    m_pKeptTarget.reset();
    d->SetViewport(m_KeptViewport);
}
