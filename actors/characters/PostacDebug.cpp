// Developer aids for the characters, drawn at the end of the scene while
// their console flags are on: every character's route (the nodes of its
// last search and the points it walks) as blue lines raised off the floor,
// and above each drawn character a block of text telling its phase,
// animation, cover and intentions, with arrows from its eyes and its weapon.
//
// The route lines use a small buffer made and released for each character,
// as a debug view may; a buffer the device refuses or that will not lock
// draws nothing.
#include <algorithm>
#include <cstdio>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/Font.h"
#include "app/Options.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Ref.h"
#include "platform/math/Math.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "render/ViewLines.h"
#include "world/Camera.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

constexpr uint32_t kRouteColour = 0xFF0000FF;
constexpr float kRouteLift = 8.0f;
constexpr const char* kRouteTag = "pathpoints VB";
constexpr uint32_t kLoadedEnough = 400; // a loading save's step from which its characters stand
constexpr float kNeckFallback = 90.0f;
constexpr float kLineHeight = 13.0f, kTextSize = 16.0f;
constexpr float kReferenceWidth = 1024.0f, kReferenceHeight = 768.0f;
constexpr uint32_t kTextColour = 0xFFFFFFFF;
constexpr float kArrowLength = 64.0f;
constexpr uint32_t kEyesColour = 0xFF80FF80, kAimSocketColour = 0xFFFF8080, kAimPointColour = 0xFF80FFFF,
                   kTargetColour = 0xFFFFFFFF, kNextPointColour = 0xFFFF00FF;
constexpr const char* kAimSocket = "Shoot_Socket_Enemy";

// Lines between successive points, each raised; at least two points.
void DrawRoute(const math::Vec3* points, uint32_t count) {
    gfx::Device* d = g_pD3DInterface;
    if (!d || count < 2) return;
    const uint32_t bytes = (count + 1) * 2 * sizeof(paths::DebugVertex);
    gfx::Ref<gfx::VertexBuffer> vb;
    if (d->CreateVertexBuffer(bytes, gfx::usage::WriteOnly | gfx::usage::Dynamic, paths::kDebugFvf,
                              gfx::Pool::Default, vb.put()) != gfx::Result::Ok ||
        !vb)
        return;
    // Given back under the tag it was counted by, so the tracker balances.
    g_Debug.AddAllocation(kRouteTag);
    void* data = nullptr;
    if (vb->Lock(0, bytes, &data, gfx::lock::Discard) != gfx::Result::Ok || !data) {
        vb.reset();
        g_Debug.RemoveAllocation(kRouteTag);
        return;
    }
    auto* v = static_cast<paths::DebugVertex*>(data);
    const math::Vec3 lift{0.0f, kRouteLift, 0.0f};
    for (uint32_t i = 0; i + 1 < count; ++i) {
        v[2 * i] = {points[i] + lift, kRouteColour};
        v[2 * i + 1] = {points[i + 1] + lift, kRouteColour};
    }
    vb->Unlock();
    d->SetTransform(gfx::TransformState::World, math::MatrixIdentity());
    d->SetStreamSource(0, vb, 0, sizeof(paths::DebugVertex));
    d->SetProgram(nullptr);
    d->SetFVF(paths::kDebugFvf);
    d->SetTexture(0, nullptr);
    d->DrawPrimitive(gfx::PrimitiveType::LineList, 0, count - 1);
    g_Renderer.RecordPass(kRouteTag, 2 * (count - 1));
    d->SetStreamSource(0, nullptr, 0, 0);
    vb.reset();
    g_Debug.RemoveAllocation(kRouteTag);
}

// The point on the 1024 x 768 reference screen; false behind the eye.
bool Project(const math::Vec3& at, float* x, float* y) {
    const math::Matrix viewProjection = math::MatrixMultiply(g_Camera.View(), g_Camera.Projection());
    const math::Vec4 clip = math::Vec3Transform(at, viewProjection);
    if (!(clip.w > 0.0f)) return false;
    *x = (clip.x / clip.w * 0.5f + 0.5f) * kReferenceWidth;
    *y = (0.5f - clip.y / clip.w * 0.5f) * kReferenceHeight;
    return true;
}

// The text block of one character, line by line downward from the anchor,
// in the text states from its start to its end: the arrows drawn after a
// block leave another vertex format and no texture behind, so each block
// sets the text states for itself.
class TextBlock {
  public:
    TextBlock(float x, float y) : x_(x * g_f2DScaleX), y_(y * g_f2DScaleY) { g_Font.BeginText(); }
    ~TextBlock() { g_Font.EndText(); }
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;
    void Line(const char* text) {
        g_Font.Print(text, x_, y_, kTextColour, kTextSize, 0, false, false);
        y_ += kLineHeight * g_f2DScaleY;
    }
    template <typename... Args> void Linef(const char* format, Args... args) {
        char text[160];
        std::snprintf(text, sizeof text, format, args...);
        Line(text);
    }

  private:
    float x_, y_;
};

// The character's lines at the projected anchor; false when it has no
// phase, and then nothing more is drawn for it.
bool WriteLines(const strpostac& p, float x, float y) {
    TextBlock text(x, y);
    text.Line(p.szName);
    const strFaza* f = p.pFaza;
    if (!f) {
        text.Line("NO PHASE");
        return false;
    }
    text.Line(f->name);
    if (f->bot) text.Line("BOT");
    if (p.bSuspended) text.Line("Suspended");
    if (p.bReloading) text.Line("Reload");
    text.Linef("Animacja: %s", p.szAnimation);
    if (f->bot && !p.bWalkingPath && !p.bStick) text.Linef("BotStoi. Czas: %f.", double(p.fBotTimer));
    if (p.bStick) {
        text.Linef("dwStickState: %i", int(p.dwStickState));
        if (p.hCoverChoice)
            text.Linef("StickMarker: %s", p.hCoverChoice->szName);
        else
            text.Line("NO stick marker!");
    }
    if (p.bSeesTarget) text.Line("Can see target");
    if (p.bCanShoot) text.Line("Can shoot in this phase");
    if (p.bWillHit) text.Line("Will hit target");
    if (p.bRunningToStick) text.Line("Running to stick marker");
    if (p.bBezierMoving) text.Linef("Moving on bezier \"%s\"", p.szBezier);
    if (f->estimate_do_mesha[0]) text.Linef("EstimateDoMesha \"%s\"", f->estimate_do_mesha);
    if (p.bPartnerRun) text.Linef("Character running to mesh \"%s\"", p.szRunTarget);
    if (p.bStick && p.bStickGraczZeZlejStrony) text.Line("bStickGraczZeZlejStrony == true");
    return true;
}

void Arrow(const math::Vec3& from, const math::Vec3& to, uint32_t colour) {
    g_ViewLines.Strzalka(&from, &to, colour, nullptr);
}

} // namespace

void PostacMgr::DrawDebug() {
    g_Renderer.RecordPass("PostacMgr::DrawDebug");
    if (actorhooks::Installed().LoadingBeforeStep(kLoadedEnough)) return;
    DrawPaths();
    if (DebugCharacters) DrawBotDebugText();
}

void PostacMgr::DrawPaths() {
    gfx::Device* d = g_pD3DInterface;
    if (!DrawCharacterPaths || !d) return;
    uint32_t lighting = 0;
    d->GetRenderState(gfx::RenderState::Lighting, &lighting);
    d->SetRenderState(gfx::RenderState::Lighting, 0);
    {
        const VertexColourStage colour(d);
        for (const strpostac& p : m_Postacie) {
            if (!p.bUsed) continue;
            DrawPathPoints(&p);
            DrawPathNodes(&p);
        }
    }
    d->SetRenderState(gfx::RenderState::Lighting, lighting);
}

void PostacMgr::DrawPathNodes(const strpostac* p) {
    const uint32_t count = std::min<uint32_t>(p->dwNumPathPlaces, postac::kMaxPathPlaces);
    if (count < 2) return;
    math::Vec3 points[postac::kMaxPathPlaces];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (p->pPathPlaces[i]) points[n++] = p->pPathPlaces[i]->vRealPosition;
    DrawRoute(points, n);
}

void PostacMgr::DrawPathPoints(const strpostac* p) {
    DrawRoute(p->vPathPoints, std::min<uint32_t>(p->dwNumPathPoints, postac::kMaxPathPoints));
}

void PostacMgr::DrawBotDebugText() {
    for (strpostac& p : m_Postacie) {
        ObjectRecord* model = p.hObjects[0];
        if (!p.bUsed || !p.pDsc || p.bDead || p.bRemoved || p.bFakeHero || !model || !model->SkinMesh() ||
            !(model->dwFlags & 1))
            continue;
        math::Vec3 anchor;
        if (!GetObjectNodePosition(model, "Bip01_Neck", &anchor))
            anchor = p.vPosition + math::Vec3{0.0f, kNeckFallback, 0.0f};
        float x, y;
        if (!Project(anchor, &x, &y)) continue;
        if (!WriteLines(p, x, y)) continue;

        math::Vec3 at;
        orientation o;
        math::Vec3 eyes = p.vPosition + math::Vec3{0.0f, kNeckFallback, 0.0f};
        if (p.pDsc->socket_eyes[0] && ReadObjectSocket(model, p.pDsc->socket_eyes, &at, &o)) {
            eyes = at;
            Arrow(at, at + o.forward * kArrowLength, kEyesColour);
        }
        if (p.hWeapon && ReadObjectSocket(p.hWeapon, kAimSocket, &at, &o))
            Arrow(at, at + o.forward * kArrowLength, kAimSocketColour);
        if (p.bMuzzleFound) Arrow(p.vMuzzle, p.vTargetPosition, kAimPointColour);
        if (p.hTarget) Arrow(eyes, p.vTargetEye, kTargetColour);
        const uint32_t next = p.dwNextPathPoint + 1;
        if (p.bWalkingPath && next < std::min<uint32_t>(p.dwNumPathPoints, postac::kMaxPathPoints))
            Arrow(p.vPosition, p.vPathPoints[next], kNextPointColour);
    }
}
