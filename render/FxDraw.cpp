// The drawing step of the effect manager: colour over life, the sprite
// batches, the spark ribbons, the distortion records and the occlusion test
// of light sprites.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "render/FxMgr.h"
#include "render/Renderer.h"
#include "world/Camera.h"
#include "world/Filters.h"

namespace {

constexpr uint32_t kSpriteFvf = gfx::fvf::Xyz | gfx::fvf::Diffuse | gfx::fvf::Tex1;
constexpr uint32_t kBlueSpark = 0xFF0042BAu;
constexpr uint32_t kOrangeSpark = 0xFFBA4200u;
constexpr uint32_t kSparkEnd = 0xFFA07060u;
constexpr uint32_t kWarmStreak = 0x40A07060u;
constexpr uint32_t kGreyStreak = 0x40404040u;
constexpr float kStreakWidth = 0.4f;
constexpr float kSparkWidth = 0.35f;
constexpr float kSparkHeadWidth = 0.45f;
constexpr float kSparkHeadLength = 2.0f;
// A light sprite is tested again after its distance divided by this (seconds).
constexpr float kVisibilitySpacing = 6048.0f;
// A distortion record this full ends the batch being written for the frame.
constexpr uint32_t kDistortionFullTriangles = 121;

// The key k and the fraction between keys k and k + 1 at age t; with fewer
// than two keys or past the last key time the value is key k alone (the
// fraction is then 0). Equal neighbouring times take the later key.
struct KeySpan {
    uint32_t k;
    uint32_t next;
    float f;
};
KeySpan FindKeys(const float* times, uint32_t n, float t) {
    if (n < 2) return {0, 0, 0.0f};
    if (n == 2) return {0, 1, t};
    for (uint32_t k = 0; k + 1 < n; ++k) {
        if (times[k + 1] <= t) continue;
        const float span = times[k + 1] - times[k];
        if (span == 0.0f) return {k + 1, k + 1, 0.0f};
        return {k, k + 1, (t - times[k]) / span};
    }
    return {n - 1, n - 1, 0.0f};
}

uint32_t KeyCount(uint32_t n) {
    return std::min<uint32_t>(n, FxDescription::MAX_KEYS);
}

uint32_t PackKey(const math::Vec3& c) {
    const float v[3] = {c.x, c.y, c.z};
    return VecToRGB(v, false);
}

gfx::VertexBuffer* CreateSpriteBuffer() {
    gfx::VertexBuffer* vb = nullptr;
    if (!g_pD3DInterface ||
        g_pD3DInterface->CreateVertexBuffer(FxMgr::SPRITE_BUFFER_BYTES, gfx::usage::WriteOnly, kSpriteFvf,
                                            gfx::Pool::Managed, &vb) != gfx::Result::Ok)
        return nullptr;
    return vb;
}

void WriteQuad(FxSpriteVertex* v, const math::Vec3& p, const math::Vec3& a, const math::Vec3& b,
               uint32_t color, const float uv[4]) {
    const float uLo = uv[0], vLo = uv[1], uHi = uv[2], vHi = uv[3];
    v[0] = {p + a - b, color, uLo, vLo};
    v[1] = {p + a + b, color, uHi, vLo};
    v[2] = {p + b - a, color, uHi, vHi};
    v[3] = {p + b - a, color, uHi, vHi};
    v[4] = {p - a - b, color, uLo, vHi};
    v[5] = {p + a - b, color, uLo, vLo};
}

} // namespace

// ---- Colour over life --------------------------------------------------------------------

uint32_t FxMgr::CurrentAlpha(const FxInstance& fx) {
    const uint32_t n = KeyCount(fx.dwAlphaCount);
    const KeySpan s = FindKeys(fx.fAlphaTimes, n, 1.0f - fx.fLifeFraction);
    const float a = LerpClamped(fx.fAlphas[s.k], fx.fAlphas[s.next], s.f);
    // Opacities out of 0..255 in a file must not spill into the colour.
    const int alpha = std::clamp(static_cast<int>(a), 0, 255);
    return uint32_t(alpha) << 24;
}

uint32_t FxMgr::CurrentColor(const FxInstance& fx) {
    const uint32_t n = KeyCount(fx.dwColorCount);
    const KeySpan s = FindKeys(fx.fColorTimes, n, 1.0f - fx.fLifeFraction);
    return LerpColor(PackKey(fx.vColors[s.k]), PackKey(fx.vColors[s.next]), s.f);
}

void FxMgr::StepAtlas(FxInstance* fx, float dt, float uv[4]) {
    if (!fx->bAnimatedTexture) {
        uv[0] = uv[1] = 0.0f;
        uv[2] = uv[3] = 1.0f;
        return;
    }
    fx->fAnimTime += dt;
    if (fx->fAnimTime > fx->fCycleTime) fx->fAnimTime -= fx->fCycleTime;
    // A frame of exactly 32 (the clock at the cycle's end) is frame 0 again.
    const uint32_t frame = uint32_t(static_cast<int>(fx->fAnimTime / fx->fFrameTime)) & 31u;
    uv[0] = float(frame & 7u) * 0.125f;
    uv[1] = float(frame >> 3) * 0.25f;
    uv[2] = uv[0] + 0.125f;
    uv[3] = uv[1] + 0.25f;
}

// ---- Sparks --------------------------------------------------------------------------------

void FxMgr::WriteSparkRibbon(const FxInstance& fx, FxSparkVertex* out) {
    const math::Vec3 p = fx.vPosition;
    const math::Vec3 tail = fx.bAimAtPoint ? fx.vAimPoint : fx.vHistory[1];
    const float t = std::min(1.0f, 1.5f * fx.fLifeFraction);
    uint32_t e, c;
    float w;
    if (fx.dwType == FX_SPARK) {
        const uint32_t base = fx.bBlueSpark ? kBlueSpark : kOrangeSpark;
        e = LerpColor(base, kSparkEnd, t);
        c = LerpColor(base, e, t);
        w = kSparkWidth;
    } else {
        e = LerpColor(0, fx.bWarmStreak ? kWarmStreak : kGreyStreak, t);
        c = LerpColor(0, e, t);
        w = kStreakWidth;
    }
    const math::Vec3 u = fx.vQuadUp, r = fx.vQuadRight;
    const math::Vec3 tip = p + fx.vDirection * kSparkHeadLength;
    const float h = kSparkHeadWidth;
    const math::Vec3 corners[6] = {p + u * w, p - u * w + r * w, p - u * w - r * w,
                                   p + u * h, p - u * h + r * h, p - u * h - r * h};
    for (int i = 0; i < 6; ++i) {
        FxSparkVertex* v = out + i * 3;
        v[0] = {p, e};
        v[1] = {corners[i], c};
        v[2] = {i < 3 ? tail : tip, c};
    }
}

void FxMgr::BuildSparks() {
    m_dwSparkCount = 0;
    void* data = nullptr;
    if (!m_pSparkVB || m_pSparkVB->Lock(0, 0, &data, gfx::lock::Discard) != gfx::Result::Ok || !data) return;
    auto* out = static_cast<FxSparkVertex*>(data);
    for (const FxInstance& fx : m_Instances) {
        if (!fx.bInUse || (fx.dwType != FX_STREAK && fx.dwType != FX_SPARK)) continue;
        if (fx.fCameraDistance > fx.fCullDistance) continue;
        WriteSparkRibbon(fx, out + m_dwSparkCount * SPARK_VERTICES);
        if (++m_dwSparkCount >= MAX_SPARKS) break;
    }
    m_pSparkVB->Unlock();
}

// ---- Light sprites -------------------------------------------------------------------------

void FxMgr::TestLightVisibility(FxInstance* fx) {
    fx->fVisibilityTimer -= m_fFrameTime;
    if (fx->fVisibilityTimer > 0.0f) return;
    const math::Vec3 eye = g_Camera.GetPosition();
    fx->fVisibilityTimer = math::Vec3Distance(fx->vPosition, eye) / kVisibilitySpacing;
    SegmentQuery q;
    q.pStart = &fx->vPosition;
    q.pEnd = &eye;
    q.pFilter = ObjectFilter11;
    q.pFilterArgument = nullptr;
    q.bSeeThrough = 1;
    q.fCoarseDistance = 1.0f;
    SegmentHit hit;
    fx->bVisible = !g_IntersectSegment.Test(q, &hit);
}

// ---- Distortion ----------------------------------------------------------------------------

DistortionRecord* FxMgr::GetDistortionRecord(const char* name) {
    if (!name || !name[0]) return nullptr;
    for (uint32_t i = 0; i < m_dwDistortionCount; ++i)
        if (!StrCmpNoCase(m_Distortion[i].szName, name)) return &m_Distortion[i];
    if (m_dwDistortionCount >= MAX_DISTORTION_NORMALS) {
        g_Console.Print("Error: Trying to exceed MAX_DISTORTION_NORMALS!");
        return nullptr;
    }
    DistortionRecord& r = m_Distortion[m_dwDistortionCount++];
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.szName, name, sizeof r.szName - 1);
    r.pVB = CreateSpriteBuffer();
    r.dwTextureId = g_Renderer.GetTextureIdByName(r.szName);
    return &r;
}

void FxMgr::ReleaseDrawing() {
    for (SpriteBatch& b : m_Batches) {
        if (b.pVB) b.pVB->Release();
        b = SpriteBatch{};
    }
    for (uint32_t i = 0; i < m_dwDistortionCount; ++i)
        if (m_Distortion[i].pVB) m_Distortion[i].pVB->Release();
    std::memset(m_Distortion, 0, sizeof m_Distortion);
    m_dwDistortionCount = 0;
}

// ---- Batching ------------------------------------------------------------------------------

void FxMgr::BuildSpriteBuffers() {
    // The distortion stage, which also empties the records, does not run
    // while post-processing is off; a record left full would stop every
    // sprite sharing its batch.
    for (uint32_t i = 0; i < m_dwDistortionCount; ++i)
        m_Distortion[i].dwTriangleCount = 0;
    for (SpriteBatch& b : m_Batches)
        b.dwInstanceCount = 0;

    for (uint32_t slot = 1; slot < MAX_INSTANCES; ++slot) {
        FxInstance& fx = m_Instances[slot];
        if (!fx.bInUse) continue;
        if (fx.dwType == FX_SPRITE) fx.dwColor = CurrentAlpha(fx) | CurrentColor(fx);
        if (fx.dwType != FX_SPRITE && fx.dwType != FX_BLOOD_DROP) continue;
        const float limit = fx.bLimited ? LIMITED_DISTANCE : fx.fCullDistance;
        const bool drawable = fx.bVisibleEnabled && (!fx.bLightSprite || fx.bVisible);
        if (!drawable || fx.fCameraDistance > limit) {
            if (m_dwLiveCount) --m_dwLiveCount;
            continue;
        }
        if (fx.dwTextureId >= uint32_t(MAX_BATCHES)) continue;
        SpriteBatch& b = m_Batches[fx.dwTextureId];
        if (b.dwInstanceCount < SpriteBatch::MAX_INSTANCES) b.pInstances[b.dwInstanceCount++] = &fx;
    }

    const orientation& view = g_Camera.Orientation();
    for (SpriteBatch& b : m_Batches) {
        if (!b.dwInstanceCount) continue;
        if (!b.pVB && !(b.pVB = CreateSpriteBuffer())) continue;
        void* data = nullptr;
        if (b.pVB->Lock(0, 0, &data, gfx::lock::Discard) != gfx::Result::Ok || !data) continue;
        b.dwQuadCount = 0;
        auto* out = static_cast<FxSpriteVertex*>(data);
        for (uint32_t i = 0; i < b.dwInstanceCount; ++i) {
            FxInstance& fx = *b.pInstances[i];
            float uv[4];
            StepAtlas(&fx, m_fFrameTime, uv);
            if (fx.fCullDistance < fx.fCameraDistance) continue;
            b.dwBlendMode = fx.dwBlendFlags & 1u ? 0u : fx.dwBlendFlags & 2u ? 1u : 2u;
            float h = 0.5f;
            if (fx.bLightSprite && fx.fCameraDistance > LIGHT_SPRITE_NEAR)
                h = 0.05f * std::sqrt(fx.fCameraDistance);
            math::Vec3 a, r;
            if (fx.dwRenderFlags & 2u) {
                a = fx.vQuadUp * (fx.vSize.y * h);
                r = fx.vQuadRight * (fx.vSize.x * h);
            } else if (fx.bFlatRotation) {
                a = {fx.vSize.y * h, 0.0f, 0.0f};
                r = {0.0f, 0.0f, fx.vSize.x * h};
            } else {
                a = view.up * (fx.vSize.y * h);
                r = view.right * (fx.vSize.x * h);
            }
            WriteQuad(out + b.dwQuadCount * 6, fx.vRenderPosition, a, r, fx.dwColor, uv);
            const bool full = ++b.dwQuadCount >= SpriteBatch::MAX_QUADS;
            if (WriteDistortion(fx, a, r) || full) break;
        }
        b.pVB->Unlock();
    }
    for (uint32_t i = 0; i < m_dwDistortionCount; ++i) {
        DistortionRecord& d = m_Distortion[i];
        if (!d.bLocked) continue;
        d.pVB->Unlock();
        d.bLocked = 0;
        d.pData = nullptr;
    }
}

bool FxMgr::WriteDistortion(const FxInstance& fx, const math::Vec3& a, const math::Vec3& b) {
    DistortionRecord* d = fx.pDistortion;
    if (!d || !d->pVB) return false;
    if (!d->bLocked) {
        void* data = nullptr;
        if (d->pVB->Lock(0, 0, &data, gfx::lock::Discard) != gfx::Result::Ok || !data) return false;
        d->bLocked = 1;
        d->pData = static_cast<FxSpriteVertex*>(data);
    }
    if (d->dwTriangleCount / 2 < SpriteBatch::BUFFER_QUADS) {
        uint32_t alpha = fx.dwColor >> 24;
        if (fx.dwBlendFlags & 1u)
            alpha = (((fx.dwColor >> 16) & 0xFFu) + ((fx.dwColor >> 8) & 0xFFu) + (fx.dwColor & 0xFFu)) / 3u;
        static constexpr float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        WriteQuad(d->pData + d->dwTriangleCount * 3, fx.vRenderPosition, a, b, alpha << 24 | 0x00FFFFFFu,
                  kWhole);
        d->dwTriangleCount += 2;
    }
    return d->dwTriangleCount >= kDistortionFullTriangles;
}
