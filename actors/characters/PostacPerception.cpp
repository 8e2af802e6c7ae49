// What a character perceives of its target each frame: the eyes and the
// target's eye point, the aim point and whether a shot from the eyes would
// reach it, sight (a range, and a cone that narrows with the distance),
// hearing the manager's noise events and noticing them; the segment tests
// and the angle helpers the estimates share.
//
// Every line test goes through the world ray test with the character's own
// model and its target left out, so that neither hides the other. Nothing
// here allocates; each character costs a few segment tests a frame.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "platform/math/Math.h"
#include "render/RayTest.h"
#include "skinmesh/SkinMesh.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

// The level frame that SightAllowed, UpdateAimPoint and HearsEvent compare against. Before it they
// report nothing seen, aimed at or heard.
constexpr int kSightFrame = 150;  // sight and hearing wait for the level to settle
// CheckEvents compares against this instead, so an event can be heard from frame 150 but only
// moves the target position from frame 240 on.
constexpr int kNoticeFrame = 240; // noticing events waits longer
constexpr float kEyeFallbackHeight = 96.0f, kSightFallbackHeight = 64.0f, kTargetEyeHeight = 64.0f;
constexpr float kEventHeight = 96.0f, kHeadHeight = 128.0f;
constexpr float kRaisedTarget = 96.0f;
constexpr float kAimRange = 12000.0f;
constexpr float kShooterRange = 12000.0f, kShooterValue = 0.000001f;
// kConeLimit bounds dot times k in UpdateTargetsAndVisParams, where k = sqrt(1 - d/range). For a
// range of 12000 at d = 3000, k ≈ 0.866, so dot must reach about 0.127 (about 82.7° off the eye
// direction). At d = 11000, k ≈ 0.289 and dot must reach about 0.381 (about 67.6°).
constexpr float kMinRange = 128.0f, kCloseContact = 128.0f, kAlwaysSeen = 196.0f, kConeLimit = 0.11f;
// After a retarget the timer restarts at the base plus RandomFloat of the spread.
constexpr float kRetargetBase = 0.2f, kRetargetSpread = 0.2f;
constexpr float kCloseAheadRange = 320.0f, kCloseAheadDot = 0.2f;
constexpr float kBehindFront = 10.0f;
constexpr float kHeardAngle = 1.0471976f; // 60 degrees
constexpr float kTinyProduct = 1e-5f;
// Seen means inside the range and cone. Contact means within kCloseContact while no shot would
// reach the aim point. None is everything else.
constexpr uint32_t kSightSeen = 3, kSightContact = 1, kSightNone = 0;
// These are compared for equality with the whole dwKindFlags, so a record carrying any other bit
// as well is not raised to eye height.
constexpr uint32_t kKindCharacter = 2, kKindOther = 32;

// Also false while a scripted camera runs, so sight lines and aim tests fail for the whole
// cutscene.
bool SightAllowed() {
    return actorhooks::Installed().LevelFrame() >= kSightFrame && !g_Engine.m_bScriptedCamera;
}

bool IsPlayerObject(const ObjectRecord* h) {
    return h && h == g_Player.m_hObject;
}

// asin and acos of a ratio that rounding may push just past 1.
float SafeAsin(float x) {
    return std::asin(std::clamp(x, -1.0f, 1.0f));
}
float SafeAcos(float x) {
    return std::acos(std::clamp(x, -1.0f, 1.0f));
}

float HorizontalLength(const math::Vec3& v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// Only the magnitude is checked: a product near zero, from a zero-length vector, becomes 1e-5. A
// zero-length vector makes the cross product zero too, so the angle comes out 0 instead of NaN.
float SignedProduct(float product) {
    return std::fabs(product) < kTinyProduct ? kTinyProduct : product;
}

// Free of everything but the two objects: the see-through table for sight.
bool Free(const math::Vec3& from, const math::Vec3& to, ObjectRecord* a, ObjectRecord* b, bool sight) {
    // True when nothing but the two excluded objects blocks the segment; either of them may be
    // null.
    return !RayTestWorldBlocked(from, to, a, 0, b, 0, 0, sight ? 1 : 0);
}

// The cover's place and facing, or the character's own outside cover: a
// stick's fields are zero or stale there, and every comparison with them
// called the target "behind".
void StickFrame(const strpostac* p, math::Vec3* position, math::Vec3* facing) {
    if (p->bStick) {
        *position = p->vStickPosition;
        *facing = p->vStickFacing;
    } else {
        *position = p->vPosition;
        *facing = p->vFacing;
    }
}

bool DebugMode(const strpostac* p) {
    return p->pDsc && p->pDsc->debug_position;
}

} // namespace

// ---- Angles --------------------------------------------------------------------------------------

float YawAngleBetween(const math::Vec3& a, const math::Vec3& b) {
    // The horizontal cross product over the horizontal lengths is the sine of the signed yaw. For
    // a = (0,0,1) and b = (1,0,0) the cross product is 1 and the lengths are 1, giving asin(1) =
    // π/2; swapping them gives -π/2.
    const float cross = a.z * b.x - a.x * b.z;
    const float angle = SafeAsin(cross / SignedProduct(HorizontalLength(a) * HorizontalLength(b)));
    return angle > -math::kPi && angle < math::kPi ? angle : 0.0f;
}

// The sine of the difference in elevation, returned as a magnitude. For a = (1,0,0) and b =
// (1,1,0): ha = hb = 1, cross = 1 and product = √2, so asin(0.707) = π/4.
float PitchAngleBetween(const math::Vec3& a, const math::Vec3& b) {
    const float ha = HorizontalLength(a), hb = HorizontalLength(b);
    const float cross = ha * b.y - a.y * hb;
    const float product = std::sqrt(ha * ha + a.y * a.y) * std::sqrt(hb * hb + b.y * b.y);
    const float angle = SafeAsin(cross / SignedProduct(product));
    return angle > -math::kPi && angle < math::kPi ? std::fabs(angle) : 0.0f;
}

float AngleBetweenVectors(const math::Vec3& a, const math::Vec3& b) {
    const math::Vec3 ua = math::Vec3Normalize(a), ub = math::Vec3Normalize(b);
    const float angle = SafeAcos(math::Vec3Dot(ua, ub));
    return math::Vec3Length(ua + ub) > 1.0f ? 2.0f * math::kPi - angle : angle;
}

// ---- Segment tests -------------------------------------------------------------------------------

bool PostacMgr::SegmentTestToObject(strpostac* p, const math::Vec3& from, ObjectRecord* object,
                                    const math::Vec3& objectPoint) {
    // Inverted against Free, so true means blocked. Anything but the player is tested at a point
    // raised by kRaisedTarget; the player's point is used as given. A null p excludes no model of
    // its own.
    math::Vec3 to = objectPoint;
    if (!IsPlayerObject(object)) to.y += kRaisedTarget;
    return !Free(from, to, p ? p->hObjects[0] : nullptr, object, false);
}

// True when clear. Only the one object is left out, and the non-sight table is used.
bool PostacMgr::IsLineClear(const math::Vec3& from, const math::Vec3& to, ObjectRecord* excluded) {
    return Free(from, to, excluded, nullptr, false);
}

// ---- Sight ---------------------------------------------------------------------------------------

bool PostacMgr::CanSeePoint(strpostac* p, ObjectRecord* target, const math::Vec3* from) {
    // The start is taken from the first that exists: the given point, the eye socket, the held
    // weapon's enemy shoot socket, then the position plus 64. The end is always p->vAimPoint, so
    // callers must set that first.
    if (!SightAllowed()) return false;
    ObjectRecord* model = p->hObjects[0];
    math::Vec3 start = p->vPosition + math::Vec3{0.0f, kSightFallbackHeight, 0.0f};
    if (from) {
        start = *from;
    } else {
        orientation o;
        math::Vec3 socket;
        bool found = false;
        // With no description the empty string fails the eyes[0] test, and no socket is read.
        const char* eyes = p->pDsc ? p->pDsc->socket_eyes : "";
        if (eyes[0] && model) {
            found = ReadObjectSocket(model, eyes, &socket, &o);
            if (!found) g_Console.Print4("Postac ", p->szName, " nie czyta socketa oczu: ", eyes);
        }
        const ItemDescription* held = p->pHeldItem ? p->pHeldItem->pDescription : nullptr;
        ObjectRecord* gun = p->pHeldItem ? p->pHeldItem->hObject : nullptr;
        if (!found && held && held->szShootSocketEnemy[0] && gun) {
            found = ReadObjectSocket(gun, held->szShootSocketEnemy, &socket, &o);
            if (!found)
                g_Console.Print4("Postac ", p->szName,
                                 " nie czyta socketa strzalu (do patrzenia): ", held->szShootSocketEnemy);
        }
        if (found) start = socket;
    }
    return Free(start, p->vAimPoint, model, target, true);
}

// The facing is flattened but the offset to the player is not. A player well above or below
// therefore gives a smaller dot: 0.2 is about 78.5° when level.
bool PostacMgr::IsPlayerCloseAhead(const strpostac* p) const {
    const math::Vec3 to = g_Player.m_vPosition - p->vPosition;
    const float d = math::Vec3Length(to);
    if (d >= kCloseAheadRange || d <= 0) return false;
    math::Vec3 facing{p->vFacing.x, 0.0f, p->vFacing.z};
    const float length = math::Vec3Length(facing);
    if (length <= 0) return false;
    return math::Vec3Dot(facing / length, to / d) > kCloseAheadDot;
}

// The player's eye point is the camera. Skinned targets use their spine node. Everything else uses
// its position raised by 64.
void PostacMgr::UpdateTargetEyePoint(strpostac* p) {
    if (p->bFakeHero || !p->hTarget) return;
    ObjectRecord* t = p->hTarget;
    if (IsPlayerObject(t)) {
        p->vTargetEye = g_Camera.GetPosition();
        return;
    }
    math::Vec3 spine;
    if (t->SkinMesh() && GetObjectNodePosition(t, "Bip01_Spine1", &spine)) {
        p->vTargetEye = spine;
        return;
    }
    p->vTargetEye = t->vPosition + math::Vec3{0.0f, kTargetEyeHeight, 0.0f};
}

// Needs vTargetEye and vTargetPosition from this frame; UpdateTargetsAndVisParams sets both before
// calling it.
void PostacMgr::UpdateAimPoint(strpostac* p) {
    if (p->bFakeHero) return;
    p->fFactors[0] = 1.0f;
    const bool allowed = !g_Engine.m_bScriptedCamera && p->hObjects[0] && p->pDsc &&
                         !p->pDsc->nie_patrz_na_gracza && !PlayerDead && !WideScreen &&
                         actorhooks::Installed().LevelFrame() >= kSightFrame && !p->bRunningToMesh &&
                         math::Vec3Distance(p->vTargetEye, p->vPosition) < kAimRange && !MissionFailed;
    if (!allowed) {
        p->bSeesTarget = 0;
        return;
    }
    math::Vec3 stick, facing;
    StickFrame(p, &stick, &facing);
    // This is true when the eye point lies nearer a point one facing step ahead than the stick
    // itself. With a unit facing that means (eye - stick)·facing > 0.5. With stick at the origin
    // and facing (1,0,0), an eye at (5,0,0) gives 4 < 5, so in front; an eye at (-5,0,0) gives 6 >
    // 5, so behind.
    p->bTargetInFront =
        math::Vec3Distance(p->vTargetEye, stick + facing) < math::Vec3Distance(p->vTargetEye, stick) ? 1 : 0;
    ObjectRecord* t = p->hTarget;
    p->vAimPoint = p->vTargetPosition;
    if (t && (t->dwKindFlags == kKindCharacter || t->dwKindFlags == kKindOther))
        p->vAimPoint.y += kTargetEyeHeight;
    // For the player the raised point is dropped. The feet point is tried first; when that is
    // blocked the point is lifted to the player's eye height and bWillHit comes from that second
    // test.
    if (IsPlayerObject(t)) {
        p->vAimPoint = g_Player.m_vPosition;
        if (!CanSeePoint(p, t, nullptr)) {
            p->vAimPoint.y = g_Player.m_vEye.y;
            p->bWillHit = CanSeePoint(p, t, nullptr);
            return;
        }
        p->bWillHit = 1;
        return;
    }
    p->bWillHit = CanSeePoint(p, t, nullptr);
}

// A point counts as behind when it is nearer the stick than a point 10 ahead along the facing.
// With a unit facing that means under 5 in front. A point 3 ahead gives 3 < 7, so behind; a point
// 20 ahead gives 20 > 10, so not behind.
bool PostacMgr::IsBehindStick(const strpostac* p, const math::Vec3& point) const {
    math::Vec3 stick, facing;
    StickFrame(p, &stick, &facing);
    return math::Vec3Distance(point, stick) < math::Vec3Distance(point, stick + facing * kBehindFront);
}

// Steps run in order: eyes, retarget, target position, target eye point, aim point, then the sight
// line, the range and the cone. Each needs the ones before it.
void PostacMgr::UpdateTargetsAndVisParams(strpostac* p, bool forced) {
    if (!p->pFaza) return;
    // A target taken here forces the update, so the retarget timer cannot pick again on this same
    // frame.
    if (!p->hTarget) {
        p->hTarget = g_Player.m_hObject;
        p->dwSightState = kSightNone;
        forced = true;
        if (!p->hTarget) return;
    }
    // The eyes.
    ObjectRecord* model = p->hObjects[0];
    const char* eyes = p->pDsc ? p->pDsc->socket_eyes : "";
    orientation o;
    math::Vec3 socket;
    if (eyes[0] && model && ReadObjectSocket(model, eyes, &socket, &o)) {
        p->vEyePosition = socket;
        p->vEyeDirection = o.forward;
    } else {
        p->vEyePosition = p->vPosition + math::Vec3{0.0f, kEyeFallbackHeight, 0.0f};
        p->vEyeDirection = p->vFacing;
    }
    // The target, taken again from time to time.
    p->fRetargetTimer -= m_fFrameTime;
    // While forced, the timer keeps counting down. The next unforced call then retargets at once.
    if (p->fRetargetTimer < 0 && !forced) {
        p->hTarget = g_Player.m_hObject;
        if (!p->hTarget) {
            p->bSeesTarget = 0;
            p->dwSightState = kSightNone;
            return;
        }
        p->fRetargetTimer = kRetargetBase + RandomFloat(kRetargetSpread);
    }
    ObjectRecord* t = p->hTarget;
    // This overwrites any position CheckEvents put in vTargetPosition.
    p->vTargetPosition = IsPlayerObject(t) ? g_Player.m_vPosition : t->vPosition;
    UpdateTargetEyePoint(p);
    UpdateAimPoint(p);

    const strFaza* f = p->pFaza;
    // The sight line runs eye to eye point, while bWillHit came from the aim point. A target can
    // be in line of sight yet unhittable, or the reverse.
    const bool lineFree = SightAllowed() && Free(p->vEyePosition, p->vTargetEye, model, t, true);
    auto notSeen = [p] {
        p->dwSightState = kSightNone;
        p->bSeesTarget = 0;
    };
    if (!lineFree || f->ignore_player) {
        notSeen();
        if (DebugMode(p) && Debug > 0) {
            g_Console.Printf("fDot == %f", 0.0);
            g_Console.Printf("cos(fKatKontaktu) == %f", double(std::cos(p->pDsc->kat_kontaktu * 0.5f)));
            g_Console.Printf("fDot po obcieciu == %f", 0.0);
        }
        return;
    }
    math::Vec3 to = p->vTargetEye - p->vEyePosition;
    const float d = math::Vec3Length(to);
    // With no shot possible, only a target within 128 counts. It gets contact state without
    // updating fSinceSeen or the last seen point.
    if (!p->bWillHit) {
        if (d < kCloseContact) {
            p->dwSightState = kSightContact;
            p->bSeesTarget = 1;
        } else {
            notSeen();
        }
        return;
    }
    float range = std::max(p->fSightRange, kMinRange);
    // In cover the phase is the bare "_Stick": the character still sees as
    // the bot it is, or it could never shoot or throw from there.
    if (f->bot || p->bStick || f->strzal_raz || f->strzal_value > kShooterValue) range = kShooterRange;
    if (d >= range) {
        if (DebugMode(p)) g_Console.Print("Za dystansem");
        notSeen();
        return;
    }
    const float k = std::sqrt(1.0f - d / range);
    const float dot =
        d > 0 ? std::max(0.0f, math::Vec3Dot(to / d, math::Vec3Normalize(p->vEyeDirection))) : 1.0f;
    if (DebugMode(p)) {
        g_Console.Printf("fDot == %f", double(dot));
        g_Console.Printf("cos(fKatKontaktu) == %f", double(std::cos(p->pDsc->kat_kontaktu * 0.5f)));
        g_Console.Printf("fDot po obcieciu == %f", double(dot * k));
    }
    // Within kAlwaysSeen the cone is skipped, so a target beside or behind is still seen.
    if (dot * k < kConeLimit && d > kAlwaysSeen) {
        notSeen();
        return;
    }
    p->fSinceSeen = 0;
    p->vLastSeenPoint = p->vTargetPosition;
    p->dwSightState = kSightSeen;
    p->bSeesTarget = 1;
}

// ---- Hearing and noticing ------------------------------------------------------------------------

bool PostacMgr::HearsEvent(strpostac* p, bool shotsOnly) {
    // Returns on the first event that qualifies. The no-line and line radii fail for a deaf
    // character; the seen radius does not.
    if (actorhooks::Installed().LevelFrame() < kSightFrame) return false;
    if (p->pFaza && p->pFaza->nie_przerywaj) return false;
    const bool deaf = p->pDsc && p->pDsc->deaf;
    ObjectRecord* model = p->hObjects[0];
    const math::Vec3 head = p->vPosition + math::Vec3{0.0f, kHeadHeight, 0.0f};
    math::Vec3 facing{p->vFacing.x, 0.0f, p->vFacing.z};
    const float facingLength = math::Vec3Length(facing);
    for (const strEvent& e : m_Events) {
        if (!e.bUsed || (shotsOnly && !e.bShot) || e.pSource == p) continue;
        // Measured to the eye position from the last UpdateTargetsAndVisParams, not to the head
        // point used for direction.
        const float d = math::Vec3Distance(e.vPosition, p->vEyePosition);
        if (d < e.fRadiusNoLine && !deaf) return true;
        // Once inside the line radius the event is settled by that one test. If it is blocked, the
        // seen test is not tried for it.
        if (e.fRadiusLine > 1.0f && e.fRadiusLine > d && !deaf) {
            if (Free(e.vPosition, p->vEyePosition, model, p->hTarget, false)) return true;
            continue;
        }
        // A radius of 1 or less switches that test off.
        if (e.fRadiusSeen > 1.0f && e.fRadiusSeen > d && facingLength > 0) {
            const math::Vec3 toEvent = e.vPosition - head;
            if (math::Vec3Dot(toEvent, facing) <= 0) continue;
            math::Vec3 flat{toEvent.x, 0.0f, toEvent.z};
            const float flatLength = math::Vec3Length(flat);
            // Only the horizontal angle counts. An event straight overhead flattens to length 0
            // and passes as angle 0.
            const float angle =
                flatLength > 0 ? SafeAcos(math::Vec3Dot(flat / flatLength, facing / facingLength)) : 0.0f;
            if (angle < kHeardAngle && Free(e.vPosition, p->vPosition, model, p->hTarget, false)) return true;
        }
    }
    return false;
}

// Runs only while the target is not seen. Its only effect is to move vTargetPosition to the first
// qualifying event. Unlike HearsEvent, it needs bActive and measures from the position raised by
// 96.
void PostacMgr::CheckEvents(strpostac* p) {
    if (!p->pDsc || actorhooks::Installed().LevelFrame() < kNoticeFrame || PlayerDead || MissionFailed ||
        !p->hTarget || p->bSeesTarget)
        return;
    const bool deaf = p->pDsc->deaf;
    ObjectRecord* model = p->hObjects[0];
    const math::Vec3 raised = p->vPosition + math::Vec3{0.0f, kEventHeight, 0.0f};
    for (const strEvent& e : m_Events) {
        // Its own shot, heard when a peek or a passing body hides the
        // player for a frame, would put him where it stands.
        if (!e.bUsed || !e.bActive || e.pSource == p) continue;
        const float d = math::Vec3Distance(e.vPosition, raised);
        // Each ray test runs only after its radius test passes. The seen case uses IsBehindStick
        // instead of HearsEvent's 60° cone.
        const bool heard = (!deaf && d < e.fRadiusNoLine) ||
                           (!deaf && e.fRadiusLine > 1.0f && e.fRadiusLine > d &&
                            Free(e.vPosition, raised, model, p->hTarget, false)) ||
                           (e.fRadiusSeen > 1.0f && e.fRadiusSeen > d && !IsBehindStick(p, e.vPosition) &&
                            Free(e.vPosition, p->vPosition, model, p->hTarget, false));
        if (heard) {
            p->vTargetPosition = e.vPosition;
            return;
        }
    }
}
