/*
 * Keeps the sprites of world objects in per-texture lists of fixed slots and turns them into
 * camera-facing or self-oriented quads each frame. AddSprite finds or makes the texture's list,
 * takes its first free slot and links it both ways with the object record; the setters and getters
 * reach the slot only through that record. Update must run before Render in a frame: it caches the
 * camera into members, culls each used slot, then writes the visible ones into each list's vertex
 * buffer and counts them in dwDrawn. Render reads only those counts and buffers, and ReleaseAll
 * frees everything that NewList made.
 */
#include "render/SpriteMgr.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Options.h"
#include "app/Records.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

// The single manager the rest of the program uses.
ESpriteMgr g_SpriteMgr;
// Checked by both Update and Render: while nonzero, culling still runs but no buffer is filled and
// nothing is drawn.
uint8_t g_bSuppressSprites = 0;

namespace {

// Vertex layout matching SpriteVertex: position, one packed colour, one pair of texture
// coordinates.
constexpr uint32_t kSpriteFvf = gfx::fvf::Xyz | gfx::fvf::Diffuse | gfx::fvf::Tex1;
// Allocation tags of the three buffers, indexed by SpriteBlend, so creation and release report
// under the same name.
constexpr const char* kBufferTags[SPRITE_BLENDS] = {"AdditiveVB", "MultiplyVB", "NormalVB"};
// Beyond this distance a growing sprite keeps about its size on the screen.
constexpr float kGrowthStart = 100.0f;

// A record's slot, or null when the record is null, has no sprite, or its slot was freed; every
// accessor goes through this.
strSingleSprite* Slot(ObjectRecord* h) {
    return h && h->pSprite && h->pSprite->bUsed ? h->pSprite : nullptr;
}

// Copies the orientation's forward, up and right axes into vAxes; it must be called whenever
// Orientation changes so WriteQuad sees current axes.
void SetOwnAxes(strSingleSprite* s) {
    s->vAxes[0] = s->Orientation.forward;
    s->vAxes[1] = s->Orientation.up;
    s->vAxes[2] = s->Orientation.right;
}

// Reports the list and each of its 128 slots to the debug allocation counter, as added or removed,
// so NewList and ReleaseAll stay balanced.
void TrackList(bool add) {
    auto track = add ? &EDebug::AddAllocation : &EDebug::RemoveAllocation;
    (g_Debug.*track)("strSprites");
    (g_Debug.*track)("::strSprites");
    for (uint32_t i = 0; i < strSprites::MAX_SPRITES; ++i)
        (g_Debug.*track)("::strSingleSprite");
}

} // namespace

// ---- Lists and slots ---------------------------------------------------------------------

void ESpriteMgr::Init() {
    // Clears the texture lookup only; lists already linked from m_pHead are not freed here.
    std::fill(std::begin(m_pTextureLists), std::end(m_pTextureLists), nullptr);
    m_bActive = 1;
}

// Pushes a new list at the head, so Update and Render visit the newest list first. Only the buffer
// of the first sprite's blend mode is created; the other two stay null and are skipped by Fill and
// Render.
strSprites* ESpriteMgr::NewList(uint32_t textureId, uint32_t flags2) {
    auto* list = new strSprites;
    TrackList(true);
    list->dwTextureId = textureId;
    list->pNext = m_pHead;
    if (m_pHead) m_pHead->pPrev = list;
    m_pHead = list;
    m_pTextureLists[textureId] = list;
    const SpriteBlend mode = BlendOf(flags2);
    // If the device is missing, refuses the buffer, or reports success with a null buffer, the
    // buffer is reset to null and the list is never drawn.
    if (g_pD3DInterface &&
        g_pD3DInterface->CreateVertexBuffer(strSprites::BUFFER_BYTES, gfx::usage::WriteOnly, kSpriteFvf,
                                            gfx::Pool::Managed, list->pVB[mode].put()) == gfx::Result::Ok &&
        list->pVB[mode])
        g_Debug.AddAllocation(kBufferTags[mode]);
    else
        list->pVB[mode].reset();
    return list;
}

// Returns without effect while DrawSprites is off, for a null record or empty file name, or for a
// texture id outside the lookup table.
void ESpriteMgr::AddSprite(ObjectRecord* h, const AddObjectParams& params) {
    if (!h || !DrawSprites || !params.szFileName[0]) return;
    const uint32_t textureId = g_Renderer.GetTextureIdByName(params.szFileName);
    if (textureId >= MAX_TEXTURES) return;
    strSprites* list = m_pTextureLists[textureId];
    if (!list) list = NewList(textureId, params.dwFlags2);
    strSingleSprite* s = nullptr;
    // Linear search for the first free slot; freed slots are reused in place.
    for (strSingleSprite& free : list->Sprites) {
        if (!free.bUsed) {
            s = &free;
            break;
        }
    }
    // All 128 slots taken: nothing is made and the record keeps no sprite.
    if (!s) return;
    *s = strSingleSprite{};
    s->bUsed = 1;
    ++list->dwUsed;
    s->dwFlags = params.dwFlags;
    s->dwFlags2 = params.dwFlags2;
    s->vPosition = params.vPosition;
    s->vScale = params.vScale;
    s->Orientation = params.Orientation;
    SetOwnAxes(s);
    s->hObject = h;
    s->pList = list;
    h->pSprite = s;
    h->pObject = s;
    // Each added sprite rewrites the list's skip flag, so the latest sprite of a texture decides
    // whether the manager draws that list.
    list->bSkip = (params.dwFlags2 & spriteflags::kSkipList) ? 1 : 0;
    ++m_iNumSprites;
}

// Unlinks the slot from the record. The list, its buffer and the slot's other data remain; the
// slot stays unused until AddSprite takes it again.
void ESpriteMgr::RemoveSprite(ObjectRecord* h) {
    strSingleSprite* s = Slot(h);
    if (!s) return;
    s->bUsed = 0;
    // Guards against taking dwUsed below zero.
    if (s->pList && s->pList->dwUsed) --s->pList->dwUsed;
    --m_iNumSprites;
    h->pSprite = nullptr;
    h->pObject = nullptr;
}

// Pops lists from the head until none remain, releasing each created buffer with its matching
// debug tag before freeing the list.
void ESpriteMgr::ReleaseAll() {
    while (strSprites* list = m_pHead) {
        m_pHead = list->pNext;
        for (uint32_t mode = 0; mode < SPRITE_BLENDS; ++mode) {
            if (!list->pVB[mode]) continue;
            list->pVB[mode].reset();
            g_Debug.RemoveAllocation(kBufferTags[mode]);
        }
        delete list;
        TrackList(false);
    }
    // Leaves no dangling entries for the deleted lists; after this the manager is inactive until
    // Init.
    std::fill(std::begin(m_pTextureLists), std::end(m_pTextureLists), nullptr);
    m_iNumSprites = 0;
    m_bActive = 0;
}

// ---- Setters and getters -------------------------------------------------------------------

void ESpriteMgr::SetSpritePosition(ObjectRecord* h, const math::Vec3& p) {
    if (strSingleSprite* s = Slot(h)) s->vPosition = p;
}
void ESpriteMgr::GetSpritePosition(ObjectRecord* h, math::Vec3* out) const {
    if (strSingleSprite* s = Slot(h); s && out) *out = s->vPosition;
}
void ESpriteMgr::SetSpriteOrientation(ObjectRecord* h, const orientation& o) {
    if (strSingleSprite* s = Slot(h)) {
        s->Orientation = o;
        SetOwnAxes(s);
    }
}
void ESpriteMgr::GetSpriteOrientation(ObjectRecord* h, orientation* out) const {
    if (strSingleSprite* s = Slot(h); s && out) *out = s->Orientation;
}
void ESpriteMgr::SetSpriteScale(ObjectRecord* h, const math::Vec3& scale) {
    if (strSingleSprite* s = Slot(h)) s->vScale = scale;
}
void ESpriteMgr::GetSpriteScale(ObjectRecord* h, math::Vec3* out) const {
    if (strSingleSprite* s = Slot(h); s && out) *out = s->vScale;
}
void ESpriteMgr::SetSpriteFlags(ObjectRecord* h, uint32_t flags) {
    if (strSingleSprite* s = Slot(h)) s->dwFlags = flags;
}
void ESpriteMgr::SetSpriteFlags2(ObjectRecord* h, uint32_t flags2) {
    if (strSingleSprite* s = Slot(h)) s->dwFlags2 = flags2;
}

// ---- The frame before the scene ------------------------------------------------------------

void ESpriteMgr::Update() {
    // The camera values below are cached once per frame so Cull, Fill and WriteQuad all use the
    // same view.
    if (!m_bActive || !DrawSprites) return;
    m_fFrameTime = g_Engine.m_fFrameTime;
    m_vCameraPosition = g_Camera.GetPosition();
    const orientation& view = g_Camera.Orientation();
    m_vCameraForward = view.forward;
    m_vCameraUp = view.up;
    m_vCameraSide = view.right;
    m_fFarDistance = g_Camera.GetFarZ();
    // Culling runs even while sprites are suppressed, so retest timers keep counting down.
    for (strSprites* list = m_pHead; list; list = list->pNext)
        for (strSingleSprite& s : list->Sprites)
            if (s.bUsed) Cull(s);
    // Leaves every buffer as last written and dwDrawn unchanged.
    if (g_bSuppressSprites) return;
    for (strSprites* list = m_pHead; list; list = list->pNext)
        if (list->dwUsed) Fill(*list);
}

// Sets bVisible, and sets how long the result is kept, in fRetestTime.
void ESpriteMgr::Cull(strSingleSprite& s) const {
    // Without the every-frame flag, the earlier decision stands until the timer runs out.
    if (!(s.dwFlags & spriteflags::kRetestEveryFrame)) {
        s.fRetestTime -= m_fFrameTime;
        if (s.fRetestTime > 0.0f) return;
    }
    const math::Vec3 toCamera = m_vCameraPosition - s.vPosition;
    const float d = math::Vec3Length(toCamera);
    // The next test waits in proportion to distance: at 10240 units it waits 2 seconds, at 512
    // units a tenth of a second.
    s.fRetestTime = d / RETEST_DISTANCE;
    if (!(s.dwFlags2 & spriteflags::kNoDistanceLimit)) {
        // Beyond the far distance, or behind the camera.
        if (d > m_fFarDistance || math::Vec3Length(m_vCameraForward + toCamera) > d) {
            s.bVisible = 0;
            return;
        }
    }
    // Within 60 degrees of the view axis.
    const float length = d == 0.0f ? 1.0f : d;
    // toCamera points from sprite to camera, so a dot product below -0.5 with the forward axis
    // means the direction to the sprite is within 60 degrees of the view direction.
    s.bVisible = math::Vec3Dot(toCamera * (1.0f / length), m_vCameraForward) < -0.5f ? 1 : 0;
}

// Rewrites each created buffer from slot zero and counts the quads written per mode; Render draws
// exactly dwDrawn quads per buffer.
void ESpriteMgr::Fill(strSprites& list) {
    // Counts are reset first so a buffer that fails to lock draws nothing this frame.
    for (uint32_t& n : list.dwDrawn)
        n = 0;
    for (uint32_t mode = 0; mode < SPRITE_BLENDS; ++mode) {
        gfx::VertexBuffer* vb = list.pVB[mode];
        void* data = nullptr;
        // Lock(0, 0) maps the whole buffer; a missing buffer or a failed lock skips that mode.
        if (!vb || vb->Lock(0, 0, &data, gfx::lock::Discard | gfx::lock::NoOverwrite) != gfx::Result::Ok)
            continue;
        auto* out = static_cast<SpriteVertex*>(data);
        for (const strSingleSprite& s : list.Sprites) {
            // Only used, visible, shown sprites whose blend mode matches this buffer are written.
            if (!s.bUsed || !s.bVisible || !(s.dwFlags & spriteflags::kShown) || BlendOf(s.dwFlags2) != mode)
                continue;
            const float limit =
                s.dwFlags2 & spriteflags::kNoDistanceLimit ? UNLIMITED_DISTANCE : m_fFarDistance;
            const float d = math::Vec3Distance(m_vCameraPosition, s.vPosition);
            // Written this way so a NaN distance is also rejected.
            if (!(d <= limit)) continue;
            // Each quad takes six vertices, so quad n starts at vertex 6 * n.
            WriteQuad(s, d, out + list.dwDrawn[mode] * 6);
            // Stops at the buffer's capacity of 128 quads.
            if (++list.dwDrawn[mode] >= strSprites::MAX_SPRITES) break;
        }
        vb->Unlock();
    }
}

// Writes one quad as two triangles around the sprite's centre; v must have room for six vertices.
void ESpriteMgr::WriteQuad(const strSingleSprite& s, float d, SpriteVertex* v) const {
    float size = 0.5f;
    // The base half-size is 0.5, so the quad spans one scale unit. With growth, beyond 100 units
    // the half-size is sqrt(d) * 0.05: 0.5 at d = 100 (continuous with the base), 1.0 at d = 400.
    if ((s.dwFlags & spriteflags::kGrowWithDistance) && d > kGrowthStart) size = std::sqrt(d) * 0.1f * 0.5f;
    const bool own = (s.dwFlags & spriteflags::kOwnAxes) != 0;
    // The vertical and horizontal half-extents come from the slot's own axes or the camera's up
    // and side axes, scaled by vScale.y and vScale.x.
    const math::Vec3 h = (own ? s.vAxes[0] : m_vCameraUp) * (s.vScale.y * size);
    const math::Vec3 w = (own ? s.vAxes[1] : m_vCameraSide) * (s.vScale.x * size);
    const math::Vec3 p = s.vPosition;
    const uint32_t c = s.dwColor;
    // First triangle: top-left, top-right, bottom-right, with texture coordinates running from (0,
    // 0) at top-left to (1, 1) at bottom-right.
    v[0] = {p + h - w, c, 0.0f, 0.0f};
    v[1] = {p + h + w, c, 1.0f, 0.0f};
    v[2] = {p - h + w, c, 1.0f, 1.0f};
    // Second triangle: bottom-right, bottom-left, top-left.
    v[3] = {p - h + w, c, 1.0f, 1.0f};
    v[4] = {p - h - w, c, 0.0f, 1.0f};
    v[5] = {p + h - w, c, 0.0f, 0.0f};
}

// ---- Drawing -------------------------------------------------------------------------------

namespace {

using gfx::RenderState;
using gfx::TextureStageState;

// Every render state the passes change; Render saves them on entry and restores them on exit.
constexpr RenderState kSavedStates[] = {
    RenderState::BlendOp,   RenderState::AlphaBlendEnable, RenderState::SrcBlend,
    RenderState::DestBlend, RenderState::AlphaTestEnable,  RenderState::AlphaRef,
    RenderState::AlphaFunc, RenderState::ZEnable,          RenderState::ZWriteEnable,
};
constexpr size_t kSavedCount = std::size(kSavedStates);

// Stage 0 combines the texture (argument 1) with the vertex colour (argument 2) by the given
// colour and alpha operations.
void Stage0(gfx::Device* d, gfx::TextureOp colour, gfx::TextureOp alpha) {
    d->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(colour));
    d->SetTextureStageState(0, TextureStageState::ColorArg1, gfx::texarg::Texture);
    d->SetTextureStageState(0, TextureStageState::ColorArg2, gfx::texarg::Diffuse);
    d->SetTextureStageState(0, TextureStageState::AlphaOp, uint32_t(alpha));
    d->SetTextureStageState(0, TextureStageState::AlphaArg1, gfx::texarg::Texture);
    d->SetTextureStageState(0, TextureStageState::AlphaArg2, gfx::texarg::Diffuse);
}

// Turns blending on with the given factors and an add operation.
void Blend(gfx::Device* d, gfx::Blend source, gfx::Blend destination) {
    d->SetRenderState(RenderState::AlphaBlendEnable, 1);
    d->SetRenderState(RenderState::SrcBlend, gfx::StateValue(source));
    d->SetRenderState(RenderState::DestBlend, gfx::StateValue(destination));
    d->SetRenderState(RenderState::BlendOp, gfx::StateValue(gfx::BlendOp::Add));
}

// The stage-0 and blend setup of one pass.
void SetUpPass(gfx::Device* d, uint32_t mode) {
    // Additive adds texture times colour to the target. Multiply scales the target by the texture
    // colour. Normal blends by the texture's alpha.
    switch (mode) {
    case SPRITE_ADDITIVE:
        // Returns early: the additive pass is the first, so it runs with the alpha-test states as
        // they were when Render began.
        Stage0(d, gfx::TextureOp::Modulate, gfx::TextureOp::Modulate);
        Blend(d, gfx::Blend::SrcColor, gfx::Blend::One);
        return;
    case SPRITE_MULTIPLY:
        Stage0(d, gfx::TextureOp::SelectArg1, gfx::TextureOp::Modulate);
        Blend(d, gfx::Blend::Zero, gfx::Blend::SrcColor);
        break;
    default:
        Stage0(d, gfx::TextureOp::Modulate, gfx::TextureOp::Modulate);
        Blend(d, gfx::Blend::SrcAlpha, gfx::Blend::InvSrcAlpha);
        break;
    }
    // Alpha testing is turned off for the multiply and normal passes.
    d->SetRenderState(RenderState::AlphaRef, 0);
    d->SetRenderState(RenderState::AlphaTestEnable, 0);
    d->SetRenderState(RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::GreaterEqual));
}

// A list whose texture file is missing has no texture to bind: the stage is
// emptied rather than left with the previous list's texture.
void BindTexture(gfx::Device* d, uint32_t id) {
    if (g_Renderer.GetTexture(id))
        g_Renderer.SetTexture(0, id);
    else
        d->SetTexture(0, nullptr);
}

} // namespace

// Draws only what the last Update wrote; it returns early under the same conditions that stop
// Update from filling.
void ESpriteMgr::Render() {
    gfx::Device* d = g_pD3DInterface;
    if (!d || !m_bActive || !DrawSprites || g_bSuppressSprites) return;
    // Captures each state in kSavedStates so the world's settings survive the sprite passes.
    uint32_t saved[kSavedCount] = {};
    for (size_t i = 0; i < kSavedCount; ++i)
        d->GetRenderState(kSavedStates[i], &saved[i]);
    // Culling is turned off so quads face either way, and depth writes are turned off so sprites
    // do not hide one another.
    g_RenderStateCache.SetCullMode(false);
    d->SetRenderState(RenderState::ZWriteEnable, 0);
    d->SetTransform(gfx::TransformState::World, math::MatrixIdentity());
    // Stages 1 to 4 are disabled so only stage 0 feeds the output.
    for (uint32_t stage = 1; stage <= 4; ++stage) {
        d->SetTextureStageState(stage, TextureStageState::ColorOp, uint32_t(gfx::TextureOp::Disable));
        d->SetTextureStageState(stage, TextureStageState::AlphaOp, uint32_t(gfx::TextureOp::Disable));
    }
    // Tracks the current depth-test state so it is changed only when a list needs a different one.
    uint32_t depthTest = 0;
    d->GetRenderState(RenderState::ZEnable, &depthTest);
    for (uint32_t mode = 0; mode < SPRITE_BLENDS; ++mode) {
        SetUpPass(d, mode);
        for (strSprites* list = m_pHead; list; list = list->pNext) {
            // Skipped lists, empty lists, lists with nothing written for this mode and lists
            // without this mode's buffer produce no draw call.
            if (list->bSkip || !list->dwUsed || !list->dwDrawn[mode] || !list->pVB[mode]) continue;
            // The first slot's flags decide depth testing for the whole list.
            const uint32_t wanted = list->Sprites[0].dwFlags & spriteflags::kNoDepthTest ? 0 : 1;
            if (wanted != depthTest) d->SetRenderState(RenderState::ZEnable, depthTest = wanted);
            BindTexture(d, list->dwTextureId);
            d->SetStreamSource(0, list->pVB[mode], 0, sizeof(SpriteVertex));
            d->SetProgram(nullptr);
            d->SetFVF(kSpriteFvf);
            // Six vertices make two triangles per quad, so n quads give 2 * n primitives.
            d->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, list->dwDrawn[mode] * 2);
        }
    }
    // Restores the saved states; the world transform and the texture stages set above are not
    // restored.
    for (size_t i = 0; i < kSavedCount; ++i)
        d->SetRenderState(kSavedStates[i], saved[i]);
    g_RenderStateCache.ResetCullMode();
}
