// The HUD's map corner and pointers: the round minimap over the automap with
// its markers and heading mark, the waypoint marker or its edge arrow, and
// the grenade pointer. The minimap keeps to the vertical scale on both axes
// so that it stays round at any screen shape.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "actors/player/Player.h"
#include "app/D3DMain.h"
#include "app/Font.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/story/HeliFinale.h"
#include "game/ui/HudScale.h"
#include "game/ui/Panel.h"
#include "platform/math/Math.h"
#include "render/AutoMap.h"
#include "world/Camera.h"
#include "world/EngineObject.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

// The colours are packed with alpha in the top byte: FrameColour splits them at shifts 24, 16, 8
// and 0, and the waypoint colours swap that byte for kMarkAlpha.
constexpr uint32_t kFrameColour = 0xFF9AEAFB;
constexpr uint32_t kLowHealthColour = 0xFFFF0000;
constexpr uint32_t kMapColour = 0xFFB5B296;
constexpr uint32_t kMarkColour = 0xFFB5B296;
constexpr uint32_t kMarkAlpha = 0xC0000000;
constexpr uint32_t kShotMarkerColour = 0x80FF0000;
constexpr uint32_t kWaypointMarkerColour = 0x8000FF00;
constexpr uint32_t kGrabMarkerColour = 0xFFFFFF00;
// Half the side of a shot marker on the minimap, in virtual units; DrawMinimapMarkers scales it by
// sx.
constexpr float kShotMarkerHalf = 8.0f;
// The circle, the map inside it and the map's centre (virtual units, sy on both axes).
constexpr float kCircle[4] = {22, 584, 182, 746};
// The map square sits 10 units inside the circle on the left, right and bottom and 12 at the top
// (32-22, 182-172, 746-736, 596-584).
constexpr float kMap[4] = {32, 596, 172, 736};
// Works out to (102, 666); every minimap marker is placed as an offset from this point times sy.
constexpr float kMapCentreX = (kMap[0] + kMap[2]) / 2, kMapCentreY = (kMap[1] + kMap[3]) / 2;
// The waypoint: the box its marker may stand in, the marker's half size,
// its distance text and the edge arrows' margin.
constexpr float kWaypointBox[4] = {16, 16, 1008, 752};
constexpr float kWaypointHalf = 12.0f;
constexpr float kWaypointTextLift = 36.0f;
// World units per metre shown beside the waypoint, so a target 640 units away reads 10.
constexpr float kUnitsPerMetre = 64.0f;
constexpr float kArrowMargin = 24.0f;
// An arrow counts as on an edge within 1.4 margins of it, that is 24 * 1.4 = 33.6 virtual units.
constexpr float kArrowEdge = 1.4f;
// DrawWaypoint's probe sits this far ahead of the eye; the target counts as behind when the probe
// is farther from it than the eye is.
constexpr float kAhead = 10.0f;
// The grenade pointer: the arrow square's half side and the icon's.
constexpr float kGrenadeArrowHalf = 160.0f;
constexpr float kGrenadeIconHalf = 52.0f;
// The icon stands at this fraction of the arrow square's half side from the screen centre: 160 *
// 0.36 = 57.6 virtual units.
constexpr float kGrenadeIconAlong = 0.36f;

// Indexed by the WaypointArrow value that PlaceWaypointArrow picks, so the order here has to
// follow that enum's values.
const char* const kArrowTextures[CPanel::NUM_ARROWS] = {"hud_waypoint_gora.tga", "hud_waypoint_prawo.tga",
                                                        "hud_waypoint_dol.tga", "hud_waypoint_lewo.tga"};

using hudscale::Sx;
using hudscale::Sy;

// Sets the colour and the rectangle together, so that a quad shared between uses never keeps a
// colour from an earlier draw.
void Place(ERect& quad, float l, float t, float r, float b, uint32_t colour) {
    quad.m_dwColor = colour;
    quad.SetRect(l, t, r, b);
}

// The byte at bits shift to shift+7; for example, Channel(c, 16) is the third byte from the
// bottom.
uint8_t Channel(uint32_t c, int shift) {
    return uint8_t(c >> shift);
}

} // namespace

// ---- Textures ------------------------------------------------------------------------

void CPanel::CreateMapTextures() {
    // Every quad is created at 64 by 64 and given its real size and place at draw time by Place,
    // SetRect or SetQuad. The weapon plate drawn by DrawWeaponList is created here as well.
    m_MinimapCircle.Create("minimap_circle.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    m_MinimapTriangle.Create("minimap_triangle.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    m_MinimapPoint.Create("minimap_point.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    // Drawn with the automap's target bound in place of its own texture.
    m_MinimapMap.Create("bialy.tga", 0, 0, 64, 64, kMapColour);
    m_Waypoint3D.Create("hud_waypoint_3D.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    for (int i = 0; i < NUM_ARROWS; ++i)
        m_WaypointArrows[i].Create(kArrowTextures[i], 0, 0, 64, 64, 0xFFFFFFFF);
    m_GrenadePointer.Create("hud_grenade_pointer.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    m_GrenadeArrow.Create("hud_grenade_pointer_arrow.tga", 0, 0, 64, 64, 0xFFFFFFFF);
    m_WeaponPlate.Create("hud_pod_bron.tga", 0, 0, 64, 64, 0xFFFFFFFF);
}

// Releases the same quads that CreateMapTextures creates, the four arrows included.
void CPanel::ReleaseMapTextures() {
    for (ERect* q : {&m_MinimapCircle, &m_MinimapTriangle, &m_MinimapPoint, &m_MinimapMap, &m_Waypoint3D,
                     &m_GrenadePointer, &m_GrenadeArrow, &m_WeaponPlate})
        q->Release();
    for (ERect& q : m_WaypointArrows)
        q.Release();
}

// ---- Placement -----------------------------------------------------------------------

float CPanel::HeadingAngle(const math::Vec3& forward, const math::Vec3& right, const math::Vec3& direction) {
    // Drops the height and rescales to unit length in the x-z plane. A vector with no x-z length
    // keeps a scale of 1 and flattens to zero, so its dot product is 0 and the angle comes out a
    // quarter turn.
    const auto flat = [](const math::Vec3& v) {
        const float length = std::sqrt(v.x * v.x + v.z * v.z);
        const float scale = length > 0.0f ? 1.0f / length : 1.0f;
        return math::Vec3{v.x * scale, 0.0f, v.z * scale};
    };
    // The clamp keeps acos inside its domain when rounding pushes the dot product of two unit
    // vectors just past 1.
    const float cosine = std::clamp(math::Vec3Dot(flat(forward), flat(direction)), -1.0f, 1.0f);
    const float angle = std::acos(cosine);
    // The sign comes from the right axis, so the result lies between minus and plus a half turn.
    // For example, forward +z, right +x and a direction of +x give +pi/2.
    return math::Vec3Dot(right, direction) < 0.0f ? -angle : angle;
}

// Pulls a point farther than MINIMAP_RANGE in x-z onto the circle of that radius around the
// camera, keeping its height, so that distant markers sit on the rim of the map.
math::Vec3 CPanel::ClampToMinimapRange(const math::Vec3& point, const math::Vec3& camera) {
    const float dx = point.x - camera.x, dz = point.z - camera.z;
    const float distance = std::sqrt(dx * dx + dz * dz);
    // Written as a negation so that a zero distance returns before the division and a NaN distance
    // returns the point unchanged.
    if (!(distance > MINIMAP_RANGE)) return point;
    const float scale = MINIMAP_RANGE / distance;
    return {camera.x + dx * scale, point.y, camera.z + dz * scale};
}

// The offset is in pixels. World z is negated because screen y grows downward, and both axes use
// sy so that the map stays round whatever the screen's shape.
math::Vec2 CPanel::MinimapOffset(const math::Vec3& point, const math::Vec3& camera, float sy) {
    return {(point.x - camera.x) * sy / MINIMAP_UNITS_PER_PIXEL,
            -(point.z - camera.z) * sy / MINIMAP_UNITS_PER_PIXEL};
}

// A plain 2D rotation; with y pointing down, a positive angle turns clockwise on screen.
math::Vec2 CPanel::Rotate2D(const math::Vec2& v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

uint32_t CPanel::FrameColour(float healthRatio) {
    const float t = std::clamp((0.5f - healthRatio) * 2.0f, 0.0f, 1.0f);
    if (!(t > 0.0f)) return kFrameColour;
    uint32_t out = 0;
    for (int shift : {24, 16, 8, 0}) {
        const float from = Channel(kFrameColour, shift), to = Channel(kLowHealthColour, shift);
        // Each channel, alpha included, is interpolated, rounded and shifted back into place.
        out |= uint32_t(std::lround(from + (to - from) * t)) << shift;
    }
    return out;
}

// Maps a world point to pixels, with the screen centre at (512 * sx, 384 * sy). A point behind the
// eye has its view depth mirrored to the front, so it still lands on a screen position that
// PlaceWaypointArrow can push out to an edge.
math::Vec2 CPanel::ProjectToScreen(const math::Vec3& point, const math::Matrix& view,
                                   const math::Matrix& projection, float sx, float sy) {
    math::Vec3 v = math::Vec3TransformCoord(point, view);
    if (v.z < 0.0f) v.z = -v.z;
    // A point level with the eye would divide by nothing.
    v.z = std::max(v.z, 1e-3f);
    const math::Vec4 clip = math::Vec3Transform(v, projection);
    // A w of near zero becomes a positive 1e-6, so the division below cannot blow up to infinity
    // from an exact zero.
    const float w = std::fabs(clip.w) > 1e-6f ? clip.w : 1e-6f;
    // Clip y is negated because screen y grows downward; clip x / w = 1 lands at 1024 * sx, the
    // right edge.
    return {512 * sx + 512 * sx * clip.x / w, 384 * sy - 384 * sy * clip.y / w};
}

// Returns the point moved onto the margin rectangle and reports which arrow faces it. A non-finite
// point is treated as the centre, which skips the walk and falls to ARROW_LEFT.
math::Vec2 CPanel::PlaceWaypointArrow(const math::Vec2& point, float sx, float sy, WaypointArrow* arrow) {
    const float mx = kArrowMargin * sx, my = kArrowMargin * sy;
    const float left = mx, right = 1024 * sx - mx, top = my, bottom = 768 * sy - my;
    const math::Vec2 centre{512 * sx, 384 * sy};
    math::Vec2 p = point;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) p = centre;
    const float dx = p.x - centre.x, dy = p.y - centre.y;
    if (dx != 0.0f || dy != 0.0f) {
        // A point off the screen walked towards the centre enters the
        // margins where its line crosses them (a unit step at a time would
        // stop within a unit of there, and take as long as the point is
        // far). A point behind the camera may project inside them: it goes
        // out along its line to the same place, so that its arrow points to
        // its side.
        float fraction = std::numeric_limits<float>::max();
        // Each fraction is how far along the line from the centre to the point that side is
        // reached; the smallest is the side crossed first. With sx = sy = 1 and a point at (2000,
        // 384): dx = 1488, fraction = (1000 - 512) / 1488 ≈ 0.328, giving (1000, 384).
        if (dx > 0) fraction = std::min(fraction, (right - centre.x) / dx);
        if (dx < 0) fraction = std::min(fraction, (left - centre.x) / dx);
        if (dy > 0) fraction = std::min(fraction, (bottom - centre.y) / dy);
        if (dy < 0) fraction = std::min(fraction, (top - centre.y) / dy);
        p = {centre.x + dx * fraction, centre.y + dy * fraction};
    }
    // Up is tested first, then right, then down, with left as the fallback, so corners resolve as
    // top-left and top-right to up, bottom-right to right, and bottom-left to down. The (1000,
    // 384) example gets ARROW_RIGHT, since 1000 > 1024 - 33.6.
    WaypointArrow a = ARROW_LEFT;
    if (p.y < kArrowEdge * my)
        a = ARROW_UP;
    else if (p.x > 1024 * sx - kArrowEdge * mx)
        a = ARROW_RIGHT;
    else if (p.y > 768 * sy - kArrowEdge * my)
        a = ARROW_DOWN;
    // A null arrow pointer may be passed when only the position is wanted.
    if (arrow) *arrow = a;
    return p;
}

// ---- Drawing -------------------------------------------------------------------------

void CPanel::DrawRotatedQuad(ERect& quad, float cx, float cy, float halfW, float halfH, float angle) {
    // The four corners are rotated about the quad's centre and passed from top-left round to
    // bottom-left, with the texture spanning 0 to 1 on both axes.
    const math::Vec2 tl = Rotate2D({-halfW, -halfH}, angle), tr = Rotate2D({halfW, -halfH}, angle),
                     br = Rotate2D({halfW, halfH}, angle), bl = Rotate2D({-halfW, halfH}, angle);
    quad.SetQuad(cx + tl.x, cy + tl.y, cx + tr.x, cy + tr.y, cx + br.x, cy + br.y, cx + bl.x, cy + bl.y, 0, 1,
                 0, 1, 1.0f);
    quad.Render(true);
}

// Draws in layers: the frame circle, then the automap, then the markers, and the heading triangle
// last so it lies on top.
void CPanel::DrawMinimap() {
    Trace("minimap");
    const float sy = Sy();
    // With no maximum health the ratio is taken as full, which keeps the normal frame colour and
    // avoids dividing by zero.
    const float ratio = PlayerMaxHealth > 0 ? PlayerHealth / PlayerMaxHealth : 1.0f;
    const uint32_t frame = FrameColour(ratio);
    Place(m_MinimapCircle, kCircle[0] * sy, kCircle[1] * sy, kCircle[2] * sy, kCircle[3] * sy, frame);
    m_MinimapCircle.Render(true);

    // The map is drawn only when the automap has a texture and a device exists; that texture is
    // bound to stage 0 just before the render so that it replaces the quad's own.
    if (m_MinimapMap.IsCreated() && g_AutoMap.Texture() && g_pD3DInterface) {
        Place(m_MinimapMap, kMap[0] * sy, kMap[1] * sy, kMap[2] * sy, kMap[3] * sy, kMapColour);
        g_pD3DInterface->SetTexture(0, g_AutoMap.Texture());
        m_MinimapMap.Render(false);
    }

    const orientation& o = g_Camera.ViewOrientation();
    // The markers turn by the angle between the camera's flat forward direction and world +z.
    DrawMinimapMarkers(HeadingAngle(o.forward, o.right, {0, 0, 1}));

    // The triangle covers the same square as the circle and always uses the normal frame colour,
    // whatever the health.
    Place(m_MinimapTriangle, kCircle[0] * sy, kCircle[1] * sy, kCircle[2] * sy, kCircle[3] * sy,
          kFrameColour);
    m_MinimapTriangle.Render(true);
}

// The world point is clamped to the map's range, turned into a pixel offset from the camera,
// rotated by the heading and placed around the map's centre; the marker quad itself is also turned
// by the heading.
void CPanel::DrawMinimapMarker(const math::Vec3& point, float halfSize, uint32_t colour, float heading) {
    const float sy = Sy();
    const math::Vec2 offset =
        MinimapOffset(ClampToMinimapRange(point, g_Camera.GetPosition()), g_Camera.GetPosition(), sy);
    // The marker turns about the map's centre with the map.
    const math::Vec2 at = Rotate2D(offset, heading);
    m_MinimapPoint.m_dwColor = colour;
    DrawRotatedQuad(m_MinimapPoint, kMapCentreX * sy + at.x, kMapCentreY * sy + at.y, halfSize, halfSize,
                    heading);
}

// Shot markers in use come first, then the waypoint target, then the helicopter grab point while
// that sequence is active, so later markers cover earlier ones.
void CPanel::DrawMinimapMarkers(float heading) {
    const float sx = Sx();
    for (const ShotMarker& m : m_ShotMarkers)
        if (m.bUsed) DrawMinimapMarker(m.vPosition, kShotMarkerHalf * sx, kShotMarkerColour, heading);
    ObjectRecord* target = g_EngineObject.m_hDirectionPointer;
    if (target && target->bUsed) {
        math::Vec3 p;
        GetObjectPosition(target, &p);
        DrawMinimapMarker(p, m_fWaypointHighlight * sx, kWaypointMarkerColour, heading);
    }
    if (g_HeliFinale.m_bActive)
        DrawMinimapMarker(g_HeliFinale.m_vGrabPos, m_fWaypointHighlight * sx, kGrabMarkerColour, heading);
}

// Nothing is drawn while there is no direction target or its record is not in use.
void CPanel::DrawWaypointMarker() {
    Trace("waypoint marker");
    ObjectRecord* target = g_EngineObject.m_hDirectionPointer;
    if (!target || !target->bUsed) return;
    DrawWaypoint(target);
}

// Draws the edge arrow instead of the marker when the target is behind the view or projects
// outside kWaypointBox. Otherwise it draws the marker with the target's distance in metres above
// it.
void CPanel::DrawWaypoint(ObjectRecord* target) {
    const float sx = Sx(), sy = Sy();
    math::Vec3 p;
    GetObjectPosition(target, &p);
    const math::Vec3 eye = g_Camera.GetPosition();
    const float distance = math::Vec3Distance(eye, p);
    const math::Vec3 ahead = eye + kAhead * g_Camera.ViewOrientation().forward;
    // For a target 100 units straight behind the eye, the probe is 110 units from it, so the arrow
    // is shown.
    if (math::Vec3Distance(ahead, p) > distance) {
        DrawWaypointArrow(p);
        return;
    }
    const math::Vec2 s = ProjectToScreen(p, g_Camera.View(), g_Camera.Projection(), sx, sy);
    if (!(s.x >= kWaypointBox[0] * sx && s.x <= kWaypointBox[2] * sx && s.y >= kWaypointBox[1] * sy &&
          s.y <= kWaypointBox[3] * sy)) {
        DrawWaypointArrow(p);
        return;
    }
    // Keeps kMarkColour's colour bytes and takes the alpha byte from kMarkAlpha.
    const uint32_t colour = (kMarkColour & 0x00FFFFFF) | kMarkAlpha;
    Place(m_Waypoint3D, s.x - kWaypointHalf * sx, s.y - kWaypointHalf * sy, s.x + kWaypointHalf * sx,
          s.y + kWaypointHalf * sy, colour);
    m_Waypoint3D.Render(true);
    char text[64];
    // However far the object, the number stays one an int holds.
    const int metres = int(std::min(distance / kUnitsPerMetre, 1e9f));
    // The distance is followed by a word from the text manager.
    std::snprintf(text, sizeof text, "%i %s", metres, g_TextMgr.GetText(">G35"));
    // The text is centred 36 virtual units above the marker's centre.
    g_Font.Print(text, s.x, s.y - kWaypointTextLift * sy, colour, 24.0f, 0, true, false);
}

// The arrow is a square two margins wide, centred on the point that PlaceWaypointArrow moved onto
// the margin rectangle.
void CPanel::DrawWaypointArrow(const math::Vec3& point) {
    const float sx = Sx(), sy = Sy();
    WaypointArrow arrow = ARROW_LEFT;
    const math::Vec2 p = PlaceWaypointArrow(
        ProjectToScreen(point, g_Camera.View(), g_Camera.Projection(), sx, sy), sx, sy, &arrow);
    const float mx = kArrowMargin * sx, my = kArrowMargin * sy;
    Place(m_WaypointArrows[arrow], p.x - mx, p.y - my, p.x + mx, p.y + my,
          (kMarkColour & 0x00FFFFFF) | kMarkAlpha);
    m_WaypointArrows[arrow].Render(true);
}

// Drawn only while m_bGrenadeShown is set: an arrow square centred on the screen, turned towards
// the grenade, and an icon placed along its turned up direction.
void CPanel::DrawGrenadePointer() {
    Trace("grenade pointer");
    if (!m_bGrenadeShown) return;
    const float sx = Sx(), sy = Sy();
    const orientation& o = g_Camera.ViewOrientation();
    const float angle = HeadingAngle(o.forward, o.right, m_vGrenadePosition - g_Camera.GetPosition());
    // The arrow square uses sx for both of its halves, so it stays square in pixels.
    const float cx = 512 * sx, cy = 384 * sy;
    m_GrenadeArrow.m_dwColor = kMarkColour;
    DrawRotatedQuad(m_GrenadeArrow, cx, cy, kGrenadeArrowHalf * sx, kGrenadeArrowHalf * sx, angle);
    // The icon sits part of the way towards the middle of the square's upper edge.
    const math::Vec2 edge = Rotate2D({0.0f, -kGrenadeArrowHalf * sx}, angle);
    // With an angle of 0 and sx = 1, the edge offset is (0, -160) and the icon centre is (512, 384
    // - 57.6 = 326.4).
    const float ix = cx + edge.x * kGrenadeIconAlong, iy = cy + edge.y * kGrenadeIconAlong;
    Place(m_GrenadePointer, ix - kGrenadeIconHalf * sx, iy - kGrenadeIconHalf * sy,
          ix + kGrenadeIconHalf * sx, iy + kGrenadeIconHalf * sy, kMarkColour);
    m_GrenadePointer.Render(true);
}
