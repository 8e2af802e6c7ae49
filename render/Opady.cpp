#include "render/Opady.h"

#include <algorithm>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/GameFrame.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "render/SavedStates.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/Filters.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

COpady g_Opady;

using math::Vec3;

namespace {

constexpr uint32_t kRainFvf = gfx::fvf::Xyz | gfx::fvf::Diffuse | gfx::fvf::Tex1;
static_assert(kRainFvf == 0x142 && sizeof(COpady::Vertex) == 24);
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr const char* kAllocationTag = "OpadyVB";

// s x rand() x extent / 65536 with a random sign s: within half the extent
// either side; 0 for an extent not above 0.
float Spread(float extent) {
    if (!(extent > 0.0f)) return 0.0f;
    const float sign = os::Rand() % 2 ? -1.0f : 1.0f;
    return sign * float(os::Rand()) * extent / 65536.0f;
}

gfx::VertexBuffer* CreateBuffer(gfx::Device* d, uint32_t quads) {
    gfx::VertexBuffer* vb = nullptr;
    if (!d || d->CreateVertexBuffer(quads * 6 * sizeof(COpady::Vertex), gfx::usage::WriteOnly, kRainFvf,
                                    gfx::Pool::Managed, &vb) != gfx::Result::Ok)
        return nullptr;
    g_Debug.AddAllocation(kAllocationTag);
    return vb;
}

void ReleaseBuffer(gfx::Ref<gfx::VertexBuffer>* vb) {
    if (!*vb) return;
    vb->reset();
    g_Debug.RemoveAllocation(kAllocationTag);
}

// A quad from p back up against the fall by `length`, `width` across the
// camera's right axis: two triangles, u across, v from the head (0) to the
// tail (1). Only the part from `from` (a fraction of the length) on is
// written, its texture cut the same way.
COpady::Vertex* WriteStreak(COpady::Vertex* v, const Vec3& p, const Vec3& up, const Vec3& half,
                            float from = 0.0f) {
    const Vec3 head = p + up * from;
    const Vec3 a = head - half, b = head + half, c = p + up + half, d = p + up - half;
    v[0] = {c, kWhite, 1.0f, 1.0f};
    v[1] = {b, kWhite, 1.0f, from};
    v[2] = {a, kWhite, 0.0f, from};
    v[3] = {a, kWhite, 0.0f, from};
    v[4] = {d, kWhite, 0.0f, 1.0f};
    v[5] = {c, kWhite, 1.0f, 1.0f};
    return v + 6;
}

// The part of a sheet hanging from its drop up to `length` that lies below
// the height `hitY` where the drop's fall met the world, as a fraction of
// the length (1 when it is all below). A marked drop falls on past its hit,
// and its sheet must not stand in the room under the roof it hit.
float BuriedPart(const Vec3& p, const Vec3& up, float hitY) {
    if (p.y >= hitY) return 0.0f;
    if (!(up.y > 0.0f)) return 1.0f;
    return std::min(1.0f, (hitY - p.y) / up.y);
}

} // namespace

COpady::~COpady() = default;

void COpady::ReadRainObject(const ObjectRecord* h) {
    Vec3 scale{};
    if (h->dwType != OT_LIGHT) GetObjectScale(const_cast<ObjectRecord*>(h), &scale);
    // A component of 1.0 or less (a unit scale, none at all) takes the
    // default box.
    m_fExtentX = scale.x > 1.0f ? scale.x : DEFAULT_EXTENT;
    m_fHeight = scale.y > 1.0f ? scale.y : DEFAULT_HEIGHT;
    m_fExtentZ = scale.z > 1.0f ? scale.z : DEFAULT_EXTENT;
    m_vFall = -h->Orientation.up;
    // A fall that does not go down well enough never brings a drop to its
    // ground: no drop would be placed again, and the level would have no
    // rain.
    const float length = math::Vec3Length(m_vFall);
    if (!(length > 0.0f) || !(m_vFall.y / length <= -MIN_FALL_DOWN)) {
        g_Console.Printf("%s: its fall (%g, %g, %g) does not go down, the rain falls straight down",
                         h->szName, double(m_vFall.x), double(m_vFall.y), double(m_vFall.z));
        m_vFall = {0.0f, -1.0f, 0.0f};
    }
}

void COpady::TakeCamera() {
    m_vCameraPosition = g_Camera.GetPosition();
    m_vCameraForward = g_Camera.Orientation().forward;
    m_vCameraRight = g_Camera.Orientation().right;
}

void COpady::Init() {
    m_dwMarked = 0;
    const ObjectRecord* rain = g_Engine.FindObjectByName(OBJECT_NAME);
    if (!rain) return;
    Release();
    m_pDropVB = gfx::Ref(CreateBuffer(g_pD3DInterface, NUM_DROPS));
    m_pSecondVB = gfx::Ref(CreateBuffer(g_pD3DInterface, SECOND_QUADS));
    if (!m_pDropVB || !m_pSecondVB) {
        ReleaseBuffer(&m_pDropVB);
        ReleaseBuffer(&m_pSecondVB);
        return;
    }
    ReadRainObject(rain);
    TakeCamera();
    for (strKropla& k : m_Drops)
        k.bMarked = 0;
    // Each drop starts somewhere along its whole fall, so that the drops
    // reach their ground and are placed again spread over time: placed all
    // in the box, they would fall and come back as one, and the rain would
    // pulse.
    const Vec3 fall = math::Vec3Normalize(m_vFall);
    for (int i = 0; i < NUM_DROPS; ++i) {
        PlaceDrop(i, true);
        const float drop = m_Drops[i].vPosition.y - m_fGround[i];
        if (drop > 0.0f) m_Drops[i].vPosition += fall * (RandomFloat(drop) / -fall.y);
    }
    m_dwDropTexture = g_Renderer.GetTextureIdByName(DROP_TEXTURE);
    m_dwSecondTexture = g_Renderer.GetTextureIdByName(SECOND_TEXTURE);
    m_dwDropQuads = m_dwSecondQuads = 0;
    m_bReady = 1;
}

bool COpady::PlaceDrop(int i, bool initial) {
    if (i < 0 || i >= NUM_DROPS) return false;
    strKropla& k = m_Drops[i];
    Vec3 p;
    p.x = Spread(m_fExtentX);
    p.z = Spread(m_fExtentZ);
    p.y = m_fHeight - RandomFloat(m_fHeight) * 0.5f;
    if (initial) p.y += RandomFloat(m_fHeight) * 0.5f;
    k.vPosition = p + m_vCameraPosition;

    // The marks go round: a drop placed again gives its mark up and takes
    // one while fewer than MAX_MARKED are out.
    if (k.bMarked) {
        --m_dwMarked;
        k.bMarked = 0;
    }
    if (m_dwMarked < MAX_MARKED) {
        k.bMarked = 1;
        ++m_dwMarked;
    }

    const Vec3 end = k.vPosition + math::Vec3Normalize(m_vFall) * PROBE_LENGTH;
    SegmentQuery q;
    q.pStart = &k.vPosition;
    q.pEnd = &end;
    q.pFilter = ObjectFilter_StaticMeshes;
    q.pFilterArgument = nullptr;
    q.bSeeThrough = 1;
    q.bCoarse = 1;
    q.fCoarseDistance = 1.0f;
    SegmentHit hit;
    const bool hitSomething = g_IntersectSegment.Test(q, &hit);
    m_fHitY[i] = hitSomething ? hit.vPoint.y : m_vCameraPosition.y - MISS_DEPTH;
    if (hitSomething)
        m_fGround[i] = hit.vPoint.y - (k.bMarked ? MARKED_DEPTH : 0.0f);
    else
        m_fGround[i] = m_vCameraPosition.y - MISS_DEPTH;
    return hitSomething;
}

void COpady::Update() {
    if (!m_bReady) return;
    TakeCamera();
    const Vec3 step = math::Vec3Normalize(m_vFall) * (FALL_SPEED * g_Engine.m_fFrameTime);
    for (int i = 0; i < NUM_DROPS; ++i) {
        strKropla& k = m_Drops[i];
        k.vPosition += step;
        if (k.vPosition.y < m_fGround[i]) PlaceDrop(i, false);
    }
    WriteBatches();
}

void COpady::WriteBatches() {
    m_dwDropQuads = m_dwSecondQuads = 0;
    void* drops = nullptr;
    void* sheets = nullptr;
    if (m_pDropVB->Lock(0, 0, &drops, 0) != gfx::Result::Ok || !drops) return;
    if (m_pSecondVB->Lock(0, 0, &sheets, 0) != gfx::Result::Ok || !sheets) {
        m_pDropVB->Unlock();
        return;
    }
    const Vec3 up = -math::Vec3Normalize(m_vFall);
    const Vec3 dropUp = up * DROP_LENGTH, sheetUp = up * SHEET_LENGTH;
    const Vec3 dropHalf = m_vCameraRight * (DROP_WIDTH * 0.5f),
               sheetHalf = m_vCameraRight * (SHEET_WIDTH * 0.5f);
    auto* d = static_cast<Vertex*>(drops);
    auto* s = static_cast<Vertex*>(sheets);
    for (int i = 0; i < NUM_DROPS; ++i) {
        const strKropla& k = m_Drops[i];
        if (!k.bMarked) {
            d = WriteStreak(d, k.vPosition, dropUp, dropHalf);
            ++m_dwDropQuads;
        } else if (m_dwSecondQuads < SECOND_QUADS) {
            const float dx = k.vPosition.x - m_vCameraPosition.x, dz = k.vPosition.z - m_vCameraPosition.z;
            if (dx * dx + dz * dz < NEAR_SHEET * NEAR_SHEET) continue;
            const float buried = BuriedPart(k.vPosition, sheetUp, m_fHitY[i]);
            if (buried >= 1.0f) continue;
            s = WriteStreak(s, k.vPosition, sheetUp, sheetHalf, buried);
            ++m_dwSecondQuads;
        }
    }
    m_pSecondVB->Unlock();
    m_pDropVB->Unlock();
}

void COpady::Render() {
    if (!m_bReady || gameframe::Installed().LevelFrame() < FIRST_FRAME) return;
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    using gfx::RenderState;
    static constexpr RenderState kSaved[] = {RenderState::BlendOp, RenderState::AlphaBlendEnable,
                                             RenderState::SrcBlend, RenderState::DestBlend,
                                             RenderState::Lighting};
    {
        const SavedRenderStates saved(d, kSaved);
        d->SetRenderState(RenderState::Lighting, 0);
        SetStage0(d, gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Current,
                  gfx::TextureOp::Modulate, gfx::texarg::Texture, gfx::texarg::Diffuse);
        d->SetRenderState(RenderState::AlphaBlendEnable, 1);
        d->SetRenderState(RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcColor));
        d->SetRenderState(RenderState::DestBlend, gfx::StateValue(gfx::Blend::One));
        d->SetRenderState(RenderState::BlendOp, gfx::StateValue(gfx::BlendOp::Add));
        d->SetRenderState(RenderState::AlphaRef, 0);
        d->SetRenderState(RenderState::AlphaTestEnable, 0);
        d->SetRenderState(RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::GreaterEqual));
        g_RenderStateCache.SetCullMode(false);
        d->SetRenderState(RenderState::ZWriteEnable, 0);
        d->SetTransform(gfx::TransformState::World, math::MatrixIdentity());
        d->SetProgram(nullptr);
        d->SetFVF(kRainFvf);
        g_Renderer.BindTextureOrNone(0, m_dwDropTexture);
        d->SetStreamSource(0, m_pDropVB, 0, sizeof(Vertex));
        if (m_dwDropQuads) d->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, m_dwDropQuads * 2);
        g_Renderer.BindTextureOrNone(0, m_dwSecondTexture);
        d->SetStreamSource(0, m_pSecondVB, 0, sizeof(Vertex));
        if (m_dwSecondQuads) d->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, m_dwSecondQuads * 2);
    }
    g_RenderStateCache.ResetCullMode();
}

void COpady::Release() {
    if (m_bReady || m_pDropVB || m_pSecondVB) {
        ReleaseBuffer(&m_pDropVB);
        ReleaseBuffer(&m_pSecondVB);
    }
    m_bReady = 0;
    m_dwDropQuads = m_dwSecondQuads = 0;
}
