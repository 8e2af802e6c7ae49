// The drawing step of the effect manager: colour over life, the sprite
// batches, the spark ribbons, the distortion records and the occlusion test
// of light sprites.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "render/SavedStates.h"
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

gfx::VertexBuffer* CreateSpriteBuffer() {
    gfx::VertexBuffer* vb = nullptr;
    if (!g_pD3DInterface ||
        g_pD3DInterface->CreateVertexBuffer(FxMgr::SPRITE_BUFFER_BYTES, gfx::usage::WriteOnly, kSpriteFvf,
                                            gfx::Pool::Managed, &vb) != gfx::Result::Ok)
        return nullptr;
    return vb;
}

// Three coordinates of a quad: its centre or a half-axis. With SSE one
// vector whose fourth lane nothing reads, else the plain vector.
#if defined(__SSE2__)
using Lanes = __m128;
// The vector at `v` and the float after it, which must lie in the same
// record (one load instead of three).
Lanes LoadWithNext(const math::Vec3& v) {
    return _mm_loadu_ps(&v.x);
}
Lanes MakeLanes(float x, float y, float z) {
    return _mm_setr_ps(x, y, z, 0.0f);
}
Lanes MakeLanes(const math::Vec3& v) {
    return MakeLanes(v.x, v.y, v.z);
}
Lanes Scale(Lanes v, float s) {
    return _mm_mul_ps(v, _mm_set1_ps(s));
}
#else
using Lanes = math::Vec3;
Lanes LoadWithNext(const math::Vec3& v) {
    return v;
}
Lanes MakeLanes(float x, float y, float z) {
    return {x, y, z};
}
Lanes MakeLanes(const math::Vec3& v) {
    return v;
}
Lanes Scale(Lanes v, float s) {
    return v * s;
}
#endif

// The six vertices of a quad around `p` with the half-axes `a` and `b`. With
// SSE each corner is one vector sum in the same order per lane as the
// scalar one, so the same bytes; the fourth lane becomes the colour.
void WriteQuad(FxSpriteVertex* __restrict v, const Lanes p, const Lanes a, const Lanes b, uint32_t color,
               const float uv[4]) {
#if defined(__SSE2__)
    const __m128 c = _mm_castsi128_ps(_mm_set1_epi32(int32_t(color)));
    // x y z then the colour's bits.
    auto corner = [c](__m128 xyz) { return _mm_movelh_ps(xyz, _mm_unpackhi_ps(xyz, c)); };
    const __m128 pa = _mm_add_ps(p, a);
    const __m128 first = corner(_mm_sub_ps(pa, b));
    const __m128 second = corner(_mm_add_ps(pa, b));
    const __m128 third = corner(_mm_sub_ps(_mm_add_ps(p, b), a));
    const __m128 fifth = corner(_mm_sub_ps(_mm_sub_ps(p, a), b));
    const __m128 lo = _mm_loadu_ps(uv);                                  // uLo vLo uHi vHi
    const __m128 hiLo = _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(3, 1, 1, 2)); // uHi vLo
    const __m128 loHi = _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(3, 1, 3, 0)); // uLo vHi
    const __m128 hi = _mm_movehl_ps(lo, lo);                             // uHi vHi
    auto put = [v](int i, __m128 xyzc, __m128 st) {
        _mm_storeu_ps(&v[i].p.x, xyzc);
        _mm_storel_pi(reinterpret_cast<__m64*>(&v[i].u), st);
    };
    put(0, first, lo);
    put(1, second, hiLo);
    put(2, third, hi);
    put(3, third, hi);
    put(4, fifth, loHi);
    put(5, first, lo);
#else
    const float uLo = uv[0], vLo = uv[1], uHi = uv[2], vHi = uv[3];
    const math::Vec3 first = p + a - b, second = p + a + b, third = p + b - a, fifth = p - a - b;
    v[0] = {first, color, uLo, vLo};
    v[1] = {second, color, uHi, vLo};
    v[2] = {third, color, uHi, vHi};
    v[3] = {third, color, uHi, vHi};
    v[4] = {fifth, color, uLo, vHi};
    v[5] = {first, color, uLo, vLo};
#endif
}

} // namespace

// ---- Colour over life --------------------------------------------------------------------

uint32_t FxMgr::CurrentAlpha(const FxInstanceCold& keys, float lifeFraction) {
    const uint32_t n = KeyCount(keys.dwAlphaCount);
    const KeySpan s = FindKeys(keys.fAlphaTimes, n, 1.0f - lifeFraction);
    const float a = LerpClamped(keys.fAlphas[s.k], keys.fAlphas[s.next], s.f);
    // Opacities out of 0..255 in a file must not spill into the colour; they
    // are clamped before the conversion, which a value beyond an int (or not
    // a number) would not survive.
    const uint32_t alpha = a >= 0.0f ? (a < 255.0f ? uint32_t(a) : 255u) : 0u;
    return alpha << 24;
}

uint32_t FxMgr::CurrentColor(const FxInstanceCold& keys, float lifeFraction) {
    const uint32_t n = KeyCount(keys.dwColorCount);
    const KeySpan s = FindKeys(keys.fColorTimes, n, 1.0f - lifeFraction);
    const uint32_t from = keys.dwColorKeys[s.k];
    // One key alone is that key (a blend of a colour with itself is the colour).
    if (s.next == s.k) return from;
    return LerpColor(from, keys.dwColorKeys[s.next], s.f);
}

void FxMgr::PackColorKeys(FxInstanceCold* keys) {
    for (int i = 0; i < FxDescription::MAX_KEYS; ++i)
        keys->dwColorKeys[i] = math::Vec3ToRgb(keys->vColors[i], 1.0f);
}

namespace {

constexpr uint32_t kWholeTexture = 32;

// Steps an animated sprite's clock and gives its frame of the 8 x 4 atlas,
// or kWholeTexture for a sprite not animated.
uint32_t StepAtlasFrame(FxInstance* fx, float dt) {
    if (!fx->bAnimatedTexture) return kWholeTexture;
    fx->fAnimTime += dt;
    if (fx->fAnimTime > fx->fCycleTime) fx->fAnimTime -= fx->fCycleTime;
    const float frames = fx->fAnimTime / fx->fFrameTime;
    // A rate from the file that is no number, infinite or too high for the
    // clock leaves a quotient no int holds (converting it is undefined):
    // the first frame then.
    if (!(frames > -2147483648.0f && frames < 2147483648.0f)) return 0;
    // A frame of exactly 32 (the clock at the cycle's end) is frame 0 again.
    return uint32_t(static_cast<int>(frames)) & 31u;
}

// uLo, vLo, uHi, vHi of each atlas frame, then of the whole texture.
struct AtlasTable {
    float uv[kWholeTexture + 1][4];
    constexpr AtlasTable() : uv{} {
        for (uint32_t frame = 0; frame < kWholeTexture; ++frame) {
            uv[frame][0] = float(frame & 7u) * 0.125f;
            uv[frame][1] = float(frame >> 3) * 0.25f;
            uv[frame][2] = uv[frame][0] + 0.125f;
            uv[frame][3] = uv[frame][1] + 0.25f;
        }
        uv[kWholeTexture][2] = uv[kWholeTexture][3] = 1.0f;
    }
};
constexpr AtlasTable kAtlas;

} // namespace

void FxMgr::StepAtlas(FxInstance* fx, float dt, float uv[4]) {
    std::memcpy(uv, kAtlas.uv[StepAtlasFrame(fx, dt)], sizeof kAtlas.uv[0]);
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
    const float h = kSparkHeadWidth;
#if defined(__SSE2__)
    // Each vertex is one 16-byte store; every sum and product in the same
    // order per lane as the scalar one below, so the same bytes.
    auto load = [](const math::Vec3& q) { return _mm_setr_ps(q.x, q.y, q.z, 0.0f); };
    auto withColor = [](__m128 xyz, uint32_t color) {
        return _mm_movelh_ps(xyz, _mm_unpackhi_ps(xyz, _mm_castsi128_ps(_mm_set1_epi32(int32_t(color)))));
    };
    const __m128 P = load(p), U = load(u), R = load(r);
    const __m128 uw = _mm_mul_ps(U, _mm_set1_ps(w)), rw = _mm_mul_ps(R, _mm_set1_ps(w));
    const __m128 uh = _mm_mul_ps(U, _mm_set1_ps(h)), rh = _mm_mul_ps(R, _mm_set1_ps(h));
    const __m128 tip = _mm_add_ps(P, _mm_mul_ps(load(fx.vDirection), _mm_set1_ps(kSparkHeadLength)));
    const __m128 belowW = _mm_sub_ps(P, uw), belowH = _mm_sub_ps(P, uh);
    const __m128 corners[6] = {_mm_add_ps(P, uw), _mm_add_ps(belowW, rw), _mm_sub_ps(belowW, rw),
                               _mm_add_ps(P, uh), _mm_add_ps(belowH, rh), _mm_sub_ps(belowH, rh)};
    const __m128 centre = withColor(P, e), back = withColor(load(tail), c), front = withColor(tip, c);
    float* v = &out[0].p.x;
    for (int i = 0; i < 6; ++i, v += 12) {
        _mm_storeu_ps(v, centre);
        _mm_storeu_ps(v + 4, withColor(corners[i], c));
        _mm_storeu_ps(v + 8, i < 3 ? back : front);
    }
#else
    const math::Vec3 tip = p + fx.vDirection * kSparkHeadLength;
    const math::Vec3 corners[6] = {p + u * w, p - u * w + r * w, p - u * w - r * w,
                                   p + u * h, p - u * h + r * h, p - u * h - r * h};
    for (int i = 0; i < 6; ++i) {
        FxSparkVertex* v = out + i * 3;
        v[0] = {p, e};
        v[1] = {corners[i], c};
        v[2] = {i < 3 ? tail : tip, c};
    }
#endif
}

namespace {
bool SparkDrawn(const FxInstance& fx) {
    return fx.bInUse && (fx.dwType == FX_STREAK || fx.dwType == FX_SPARK) &&
           fx.fCameraDistance <= fx.fCullDistance;
}
} // namespace

void FxMgr::BuildSparks() {
    m_dwSparkCount = 0;
    // Found first so that only the ribbons written go to the device.
    FxInstance* sparks[MAX_SPARKS];
    uint32_t count = 0;
    for (FxInstance& fx : std::span(m_Instances.data(), m_dwHighWater)) {
        if (!SparkDrawn(fx)) continue;
        sparks[count++] = &fx;
        if (count >= MAX_SPARKS) break;
    }
    TurnPendingSpins({sparks, count});
    void* data = nullptr;
    if (!count || !m_pSparkVB ||
        m_pSparkVB->Lock(0, count * SPARK_VERTICES * sizeof(FxSparkVertex), &data, gfx::lock::Discard) !=
            gfx::Result::Ok ||
        !data)
        return;
    auto* out = static_cast<FxSparkVertex*>(data);
    for (; m_dwSparkCount < count; ++m_dwSparkCount)
        WriteSparkRibbon(*sparks[m_dwSparkCount], out + m_dwSparkCount * SPARK_VERTICES);
    m_pSparkVB->Unlock();
}

// ---- Light sprites -------------------------------------------------------------------------

void FxMgr::TestLightVisibility(FxInstance* fx) {
    float& timer = Cold(*fx).fVisibilityTimer;
    timer -= m_fFrameTime;
    if (timer > 0.0f) return;
    const math::Vec3 eye = g_Camera.GetPosition();
    timer = math::Vec3Distance(fx->vPosition, eye) / kVisibilitySpacing;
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

template <class Visit> void FxMgr::ForEachBatchInUse(Visit visit) {
    for (int w = 0; w < BATCH_WORDS; ++w)
        for (uint64_t bits = m_qwBatchesInUse[w]; bits; bits &= bits - 1)
            visit(m_Batches[w * 64 + std::countr_zero(bits)]);
}

void FxMgr::ReleaseDrawing() {
    for (SpriteBatch& b : m_Batches)
        b = SpriteBatch{};
    std::memset(m_qwBatchesInUse, 0, sizeof m_qwBatchesInUse);
    for (uint32_t i = 0; i < m_dwDistortionCount; ++i)
        if (m_Distortion[i].pVB) m_Distortion[i].pVB->Release();
    std::memset(m_Distortion, 0, sizeof m_Distortion);
    m_dwDistortionCount = 0;
}

// ---- Batching ------------------------------------------------------------------------------

namespace {

// Writes a sprite's quad into its distortion record; true when the record
// is full enough to end the batch for the frame.
bool WriteDistortion(const FxInstance& fx, const Lanes& p, const Lanes& a, const Lanes& b) {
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
        WriteQuad(d->pData + d->dwTriangleCount * 3, p, a, b, alpha << 24 | 0x00FFFFFFu,
                  kAtlas.uv[kWholeTexture]);
        d->dwTriangleCount += 2;
    }
    return d->dwTriangleCount >= kDistortionFullTriangles;
}

} // namespace

void FxMgr::BuildSpriteBuffers() {
    // The distortion stage, which also empties the records, does not run
    // while post-processing is off; a record left full would stop every
    // sprite sharing its batch.
    for (uint32_t i = 0; i < m_dwDistortionCount; ++i)
        m_Distortion[i].dwTriangleCount = 0;
    ForEachBatchInUse([](SpriteBatch& b) { b.dwInstanceCount = 0; });
    std::memset(m_qwBatchesInUse, 0, sizeof m_qwBatchesInUse);

    for (FxInstance& fx : std::span(m_Instances.data() + 1, m_dwHighWater ? m_dwHighWater - 1 : 0)) {
        if (!fx.bInUse) continue;
        if (fx.dwType == FX_SPRITE) {
            const FxInstanceCold& keys = Cold(fx);
            fx.dwColor = CurrentAlpha(keys, fx.fLifeFraction) | CurrentColor(keys, fx.fLifeFraction);
        }
        if (fx.dwType != FX_SPRITE && fx.dwType != FX_BLOOD_DROP) continue;
        const float limit = fx.bLimited ? LIMITED_DISTANCE : fx.fCullDistance;
        const bool drawable = fx.bVisibleEnabled && (!fx.bLightSprite || fx.bVisible);
        if (!drawable || fx.fCameraDistance > limit) {
            if (m_dwLiveCount) --m_dwLiveCount;
            continue;
        }
        if (fx.dwTextureId >= uint32_t(MAX_BATCHES)) continue;
        SpriteBatch& b = m_Batches[fx.dwTextureId];
        m_qwBatchesInUse[fx.dwTextureId / 64] |= uint64_t(1) << (fx.dwTextureId % 64);
        if (b.dwInstanceCount < SpriteBatch::MAX_INSTANCES) b.pInstances[b.dwInstanceCount++] = &fx;
    }

    const Lanes up = MakeLanes(g_Camera.Orientation().up), right = MakeLanes(g_Camera.Orientation().right);
    ForEachBatchInUse([&](SpriteBatch& b) {
        // Counted again from the lock: a batch skipped this frame draws nothing.
        b.dwQuadCount = 0;
        if (!b.pVB) b.pVB = gfx::Ref<gfx::VertexBuffer>(CreateSpriteBuffer());
        if (!b.pVB) return;
        // Only the quads this batch can write go to the device.
        const uint32_t bytes =
            std::min(b.dwInstanceCount, SpriteBatch::MAX_QUADS) * 6 * sizeof(FxSpriteVertex);
        void* data = nullptr;
        if (b.pVB->Lock(0, bytes, &data, gfx::lock::Discard) != gfx::Result::Ok || !data) return;
        auto* out = static_cast<FxSpriteVertex*>(data);
        const float frameTime = m_fFrameTime;
        uint32_t quads = 0, blendMode = b.dwBlendMode;
        // Kept in locals: the stores into the buffer could be the batch's
        // own fields to the compiler, which would read them again each time.
        FxInstance* const* const instances = b.pInstances;
        const uint32_t count = b.dwInstanceCount;
        TurnPendingSpins({instances, count});
        for (uint32_t i = 0; i < count; ++i) {
            FxInstance& fx = *instances[i];
            const uint32_t frame = StepAtlasFrame(&fx, frameTime);
            if (fx.fCullDistance < fx.fCameraDistance) continue;
            blendMode = fx.dwBlendFlags & 1u ? 0u : fx.dwBlendFlags & 2u ? 1u : 2u;
            float h = 0.5f;
            if (fx.bLightSprite && fx.fCameraDistance > LIGHT_SPRITE_NEAR)
                h = 0.05f * std::sqrt(fx.fCameraDistance);
            const float ha = fx.vSize.y * h, hb = fx.vSize.x * h;
            Lanes a, r;
            if (fx.dwRenderFlags & 2u) {
                // Each followed by a field of the record.
                a = Scale(LoadWithNext(fx.vQuadUp), ha);
                r = Scale(LoadWithNext(fx.vQuadRight), hb);
            } else if (fx.bFlatRotation) {
                a = MakeLanes(ha, 0.0f, 0.0f);
                r = MakeLanes(0.0f, 0.0f, hb);
            } else {
                a = Scale(up, ha);
                r = Scale(right, hb);
            }
            const Lanes p = LoadWithNext(fx.vRenderPosition);
            WriteQuad(out + quads * 6, p, a, r, fx.dwColor, kAtlas.uv[frame]);
            const bool full = ++quads >= SpriteBatch::MAX_QUADS;
            const bool distortionFull = fx.pDistortion && WriteDistortion(fx, p, a, r);
            if (distortionFull || full) break;
        }
        b.dwQuadCount = quads;
        b.dwBlendMode = blendMode;
        b.pVB->Unlock();
    });
    for (uint32_t i = 0; i < m_dwDistortionCount; ++i) {
        DistortionRecord& d = m_Distortion[i];
        if (!d.bLocked) continue;
        d.pVB->Unlock();
        d.bLocked = 0;
        d.pData = nullptr;
    }
}

// ---- Drawing -------------------------------------------------------------------------------

namespace {

using gfx::RenderState;
using gfx::TextureStageState;

uint32_t Op(gfx::TextureOp op) {
    return static_cast<uint32_t>(op);
}

// The render states the drawing changes and gives back afterwards, with the
// culling of the render-state cache.
class SavedFxStates {
  public:
    explicit SavedFxStates(gfx::Device* d) : m_states(d, kStates), m_bCull(g_RenderStateCache.m_bCullOn) {}
    ~SavedFxStates() { g_RenderStateCache.SetCullMode(m_bCull); }
    SavedFxStates(const SavedFxStates&) = delete;
    SavedFxStates& operator=(const SavedFxStates&) = delete;

  private:
    static constexpr RenderState kStates[] = {
        RenderState::BlendOp,   RenderState::AlphaBlendEnable, RenderState::SrcBlend,
        RenderState::DestBlend, RenderState::AlphaTestEnable,  RenderState::AlphaRef,
        RenderState::AlphaFunc, RenderState::ZEnable,          RenderState::ZWriteEnable,
        RenderState::Lighting,  RenderState::ShadeMode,        RenderState::FogEnable,
    };
    SavedRenderStates m_states;
    bool m_bCull;
};

void SetBlend(gfx::Device* d, gfx::Blend source, gfx::Blend destination) {
    d->SetRenderState(RenderState::SrcBlend, gfx::StateValue(source));
    d->SetRenderState(RenderState::DestBlend, gfx::StateValue(destination));
    d->SetRenderState(RenderState::BlendOp, gfx::StateValue(gfx::BlendOp::Add));
}

// Texture x diffuse for colour and alpha.
void ModulateDiffuse(gfx::Device* d) {
    SetStage0(d, gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Diffuse,
              gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Diffuse);
}

// The states shared by the sprite batches and the distortion records.
void BeginQuads(gfx::Device* d) {
    g_RenderStateCache.SetCullMode(false);
    d->SetRenderState(RenderState::ZWriteEnable, 0);
    d->SetTransform(gfx::TransformState::World, math::MatrixIdentity());
    for (uint32_t s = 1; s <= 4; ++s) {
        d->SetTextureStageState(s, TextureStageState::ColorOp, Op(gfx::TextureOp::Disable));
        d->SetTextureStageState(s, TextureStageState::AlphaOp, Op(gfx::TextureOp::Disable));
    }
    d->SetRenderState(RenderState::AlphaBlendEnable, 1);
    d->SetRenderState(RenderState::AlphaTestEnable, 0);
    d->SetRenderState(RenderState::AlphaRef, 0);
    d->SetRenderState(RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::GreaterEqual));
    d->SetProgram(nullptr);
    d->SetFVF(kSpriteFvf);
}

} // namespace

void FxMgr::Render() {
    if (!DrawFX) return;
    if (m_dwSparkCount) DrawSparks();
    DrawSprites();
}

void FxMgr::DrawSprites() {
    gfx::Device* d = g_pD3DInterface;
    if (!::DrawSprites || !d) return;
    SavedFxStates saved(d);
    BeginQuads(d);
    // Darkening first, then the see-through sprites, then the glows.
    for (uint32_t mode : {1u, 2u, 0u}) {
        if (mode == 1) {
            SetStage0(d, gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Diffuse,
                      gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Current);
            SetBlend(d, gfx::Blend::Zero, gfx::Blend::SrcColor);
        } else {
            ModulateDiffuse(d);
            if (mode == 2)
                SetBlend(d, gfx::Blend::SrcAlpha, gfx::Blend::InvSrcAlpha);
            else
                SetBlend(d, gfx::Blend::SrcColor, gfx::Blend::One);
        }
        ForEachBatchInUse([&](const SpriteBatch& b) {
            if (!b.dwQuadCount || !b.pVB || b.dwBlendMode != mode || !b.dwInstanceCount) return;
            d->SetRenderState(RenderState::ZEnable, b.pInstances[0]->dwRenderFlags & 0x800u ? 0 : 1);
            g_Renderer.BindTextureOrNone(0, uint32_t(&b - m_Batches));
            d->SetStreamSource(0, b.pVB, 0, sizeof(FxSpriteVertex));
            d->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, b.dwQuadCount * 2);
        });
    }
}

void FxMgr::DrawDistortion() {
    gfx::Device* d = g_pD3DInterface;
    if (!::DrawSprites || !d || !m_dwDistortionCount) return;
    SavedFxStates saved(d);
    BeginQuads(d);
    ModulateDiffuse(d);
    SetBlend(d, gfx::Blend::SrcAlpha, gfx::Blend::InvSrcAlpha);
    d->SetRenderState(RenderState::ZEnable, 1);
    for (uint32_t i = 0; i < m_dwDistortionCount; ++i) {
        DistortionRecord& r = m_Distortion[i];
        if (!r.dwTriangleCount || !r.pVB) continue;
        g_Renderer.BindTextureOrNone(0, r.dwTextureId);
        d->SetStreamSource(0, r.pVB, 0, sizeof(FxSpriteVertex));
        d->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, r.dwTriangleCount);
        r.dwTriangleCount = 0;
    }
}

void FxMgr::DrawSparks() {
    gfx::Device* d = g_pD3DInterface;
    if (!d || !m_pSparkVB) return;
    SavedFxStates saved(d);
    d->SetRenderState(RenderState::Lighting, 0);
    d->SetRenderState(RenderState::ShadeMode, gfx::StateValue(gfx::ShadeMode::Gouraud));
    d->SetRenderState(RenderState::FogEnable, 0);
    d->SetRenderState(RenderState::ZEnable, 1);
    d->SetRenderState(RenderState::ZWriteEnable, 0);
    g_RenderStateCache.SetCullMode(false);
    SetStage0(d, gfx::TextureOp::SelectArg1, gfx::texarg::Diffuse, gfx::texarg::Diffuse,
              gfx::TextureOp::SelectArg1, gfx::texarg::Diffuse, gfx::texarg::Diffuse);
    d->SetTextureStageState(1, TextureStageState::ColorOp, Op(gfx::TextureOp::Disable));
    d->SetTextureStageState(1, TextureStageState::AlphaOp, Op(gfx::TextureOp::Disable));
    d->SetRenderState(RenderState::AlphaBlendEnable, 1);
    d->SetRenderState(RenderState::AlphaTestEnable, 0);
    SetBlend(d, gfx::Blend::SrcAlpha, gfx::Blend::One);
    d->SetTransform(gfx::TransformState::World, math::MatrixIdentity());
    d->SetProgram(nullptr);
    d->SetTexture(0, nullptr);
    d->SetFVF(gfx::fvf::Xyz | gfx::fvf::Diffuse);
    d->SetStreamSource(0, m_pSparkVB, 0, sizeof(FxSparkVertex));
    d->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, m_dwSparkCount * 6);
}
