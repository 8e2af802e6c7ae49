// A character's body in the world each frame: which way it faces and how
// fast it turns there, the spine's aim, the animation names with the held
// weapon's variant and their speeds, walking speed and footsteps, the gun at
// its socket, riding, the hat, the look-at point and the probes of the floor
// and of obstacles.
//
// Unreadable sockets and missing animations print their console lines and
// the step goes on with its fallback.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacHelpers.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/Renderer.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/Filters.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

using postac::Cinematic;
using postac::HeldDescription;

constexpr math::Vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr float kFacingFront = 0.2f;
constexpr float kBotSeenFacing = 2.0f, kStickSeenFacing = 8.0f;
constexpr uint32_t kStickStateWatching = 13;
constexpr float kOpposite = -0.98f, kOppositeNudge = 0.1f;
constexpr float kTurnWalking = 4.0f, kTurnStanding = 12.0f, kTurnScale = 1.3f;
constexpr float kTurnCinematic = 0.8f, kTurnNonBot = 0.8f, kTurnWalkingBot = 0.5f;
constexpr float kTurnMin = 0.02f, kTurnMax = 0.59f;
constexpr float kTrunkPlayerMin = 146.0f, kTrunkMaxAngle = 1.8849558f, kTrunkStep = 0.2f;
constexpr float kTrunkSpeedNonBot = 0.8f, kTrunkSpeedBot = 2.8f;
constexpr float kStepNear = 1536.0f, kStepHeight = 360.0f, kStepRange = 2048.0f, kStepRearm = 0.2f;
constexpr float kProbeAbove = 64.0f, kProbeBelow = 1024.0f, kProbeLimit = 5000.0f;
constexpr float kFootReach = 64.0f, kFootRaise = 16.0f, kFootRayLength = 64.0f, kFootRaySecond = 64.0f;
constexpr uint32_t kLeftSideStates[] = {3, 5};

// The horizontal unit direction from one point to another; false when they
// stand on one vertical.
bool HorizontalDirection(const math::Vec3& from, const math::Vec3& to, math::Vec3* out) {
    // Only the horizontal offset counts, so a target above or below the character still yields a
    // level facing direction.
    math::Vec3 d = to - from;
    d.y = 0;
    const float length = math::Vec3Length(d);
    // A zero length means the two points share one vertical; `out` is then left untouched, and
    // callers keep their previous facing.
    if (length <= 0) return false;
    *out = d / length;
    return true;
}

} // namespace

// Runs one segment test against the world, with `excluded` passed to `ObjectFilter4` as its
// argument; callers pass the character's own model. The coarse distance is bounded by
// `kProbeLimit`. The result is the intersection test's own, and `hit` is filled by it.
bool PostacMgr::WorldSegment(const math::Vec3& from, const math::Vec3& to, ObjectRecord* excluded,
                             SegmentHit* hit) {
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    query.pFilter = ObjectFilter4;
    query.pFilterArgument = excluded;
    query.fCoarseDistance = kProbeLimit;
    return g_IntersectSegment.Test(query, hit);
}

// ---- Facing and turning ---------------------------------------------------------------------------

void PostacMgr::UpdateRotation(strpostac* p) {
    const strFaza* f = p->pFaza;
    // A character with no phase cannot turn; it is handed to `GiveUpOrIdle` instead.
    if (!f) {
        GiveUpOrIdle(p);
        return;
    }
    // Dead characters, phases with fixed rotation and the fake hero keep their orientation
    // entirely.
    if (p->bDead || f->fixed_rotation || p->bFakeHero) return;
    // The order matters: the wanted direction is chosen first, then the body turns towards it, and
    // the spine's aim is corrected last from that frame's body.
    UpdateFacingTarget(p);
    TurnTowardsFacing(p);
    // The spine is aimed only for bots that hold an item and may shoot in their phase.
    if (f->bot && p->pHeldItem && p->bCanShoot) UpdateTrunkAim(p);
}

void PostacMgr::UpdateFacingTarget(strpostac* p) {
    const strFaza* f = p->pFaza;
    if (!f) return;
    const bool walking = p->bWalkingPath;
    math::Vec3 toTarget;
    const bool targetDirection = HorizontalDirection(p->vPosition, p->vTargetEye, &toTarget);
    // The in-front test uses `vTurnFacing`, the body's forward after last frame's turn, not the
    // wanted facing. With `kFacingFront` 0.2, the target must lie within about 78 degrees of that
    // forward.
    const bool inFront = targetDirection && math::Vec3Dot(p->vTurnFacing, toTarget) > kFacingFront;
    // A phase with `obrot_do_gracza`, or a bot that is not walking, always faces the target. A
    // stuck character faces it only while the target is in front and `fSinceSeen` is below 8.
    const bool faceTarget = f->obrot_do_gracza || (f->bot && !walking) ||
                            (inFront && ((f->bot && !walking && p->fSinceSeen < kBotSeenFacing) ||
                                         (p->bStick && p->fSinceSeen < kStickSeenFacing)));
    if (faceTarget) {
        // When the target stands straight above or below, the previous facing is kept.
        if (targetDirection) p->vFacing = toTarget;
        return;
    }
    // Cover's own facing comes with the cover's behaviour.
    if (p->bStick && p->dwStickState != kStickStateWatching) return;
    // A walking bot faces along its flattened move direction; a purely vertical move leaves the
    // facing as it was.
    if (f->bot && walking && !p->bRunningToMesh) {
        math::Vec3 along{p->vMoveDirection.x, 0.0f, p->vMoveDirection.z};
        const float length = math::Vec3Length(along);
        if (length > 0) p->vFacing = along / length;
        return;
    }
    if (p->bRunningToMesh) return;
    math::Vec3 point;
    // A named object takes precedence over a named character. If the named one cannot be found,
    // the facing is left unchanged.
    if (f->obrot_do_mesha[0]) {
        const ObjectRecord* h = g_Engine.FindObjectByName(f->obrot_do_mesha);
        if (!h) return;
        point = h->vPosition;
    } else if (f->obrot_do_postaci[0]) {
        const strpostac* other = FindByName(f->obrot_do_postaci, false);
        if (!other) return;
        point = other->vPosition;
    } else {
        return;
    }
    math::Vec3 to;
    if (HorizontalDirection(p->vPosition, point, &to)) p->vFacing = to;
}

float PostacMgr::TurnFactor(const strpostac* p) const {
    const strFaza* f = p->pFaza;
    const bool walking = p->bWalkingPath;
    // Worked example for a standing non-bot at a frame time of 1/60: 12 × 0.0167 × 1.3 gives 0.26,
    // and the non-bot factor 0.8 gives 0.208. A walking bot gets 4 × 0.0167 × 1.3 × 0.5, about
    // 0.043.
    float factor = (walking ? kTurnWalking : kTurnStanding) * m_fFrameTime * kTurnScale;
    // A `mod_obrotu` of zero counts as unset and leaves the factor alone.
    if (f && f->mod_obrotu != 0.0f) factor *= f->mod_obrotu;
    if (Cinematic() || g_Engine.m_bScriptedCamera) factor *= kTurnCinematic;
    // Characters with no phase are treated as non-bots here.
    if (!f || !f->bot) factor *= kTurnNonBot;
    if (f && f->bot && walking) factor *= kTurnWalkingBot;
    // The factor is a slerp fraction of the remaining angle. The cap of 0.59 keeps a long frame
    // from overshooting, and the floor of 0.02 keeps very short frames still turning.
    return std::clamp(factor, kTurnMin, kTurnMax);
}

void PostacMgr::TurnTowardsFacing(strpostac* p) {
    // `oFacing` is rebuilt from `vFacing` on every call, so only `vFacing` needs to be set by the
    // facing logic.
    p->oFacing.InitDirection(p->vFacing);
    // When the body faces almost exactly away (dot below -0.98, about 169 degrees), a small twist
    // about the vertical gives the slerp a definite side to turn through.
    if (math::Vec3Dot(p->oBody.forward, p->vFacing) < kOpposite) p->oBody.Rotate(kUp, kOppositeNudge);
    p->oBody.Slerp(p->oFacing, TurnFactor(p));
    // Stored for the next frame's in-front test in `UpdateFacingTarget`.
    p->vTurnFacing = p->oBody.forward;
}

// ---- The spine's aim -----------------------------------------------------------------------------

void PostacMgr::UpdateTrunkAim(strpostac* p) {
    ObjectRecord* model = p->hObjects[0];
    ESkinMesh* skin = model ? model->SkinMesh() : nullptr;
    if (!skin) return;
    // Dead characters, characters whose muzzle socket was not read this frame, and walking
    // characters straighten the spine. The zero target is sent only once, while the stored angle
    // is still nonzero.
    if (p->bDead || !p->bMuzzleFound || p->bWalkingPath) {
        if (p->fTrunkAngle != 0.0f) {
            p->fTrunkAngle = 0.0f;
            skin->SetTrunkTargetAngle(0.0f);
        }
        return;
    }
    // Trunk angles are switched on once, the first time the player is at least 146 away;
    // `bTrunkAim` is not cleared here.
    if (p->fDistanceToPlayer >= kTrunkPlayerMin && !p->bTrunkAim) {
        p->bTrunkAim = 1;
        skin->EnableTrunkAngles();
    }
    // The angle measured is between the muzzle's level heading and the line from the muzzle to the
    // target's eye. `acos` yields 0 to pi, and the sign is taken from whether the eye is below the
    // muzzle.
    math::Vec3 level{p->vMuzzleDirection.x, 0.0f, p->vMuzzleDirection.z};
    const math::Vec3 toAim = p->vTargetEye - p->vMuzzle;
    const float a = math::Vec3Length(level), b = math::Vec3Length(toAim);
    if (a <= 0 || b <= 0) return;
    // The clamp keeps rounding from pushing the cosine outside acos's domain, which would give
    // NaN.
    float angle = std::acos(std::clamp(math::Vec3Dot(level, toAim) / (a * b), -1.0f, 1.0f));
    if (p->vTargetEye.y < p->vMuzzle.y) angle = -angle;
    angle = std::clamp(angle, -kTrunkMaxAngle, kTrunkMaxAngle);
    // Changes of up to 0.2 are ignored, so the skin is not retargeted every frame. From 0.5, a new
    // angle of 0.65 is dropped while 0.75 is applied.
    if (std::fabs(angle - p->fTrunkAngle) <= kTrunkStep) return;
    p->fTrunkAngle = angle;
    skin->SetTrunkTargetAngle(angle);
    // Bots bend their spine at 2.8, others at 0.8.
    skin->SetTrunkAngleSpeed(p->pFaza && p->pFaza->bot ? kTrunkSpeedBot : kTrunkSpeedNonBot);
}

// ---- Animations ------------------------------------------------------------------------------------

const char* PostacMgr::ResolveAnimationName(const strpostac* p, const char* name) {
    // The result points at this one static buffer, so each call overwrites the previous result.
    // Callers copy it, as `PlayOnce` does, and names longer than 63 characters are cut.
    static char buffer[64];
    // A missing or empty name gives back an empty literal, not the buffer.
    if (!name || !*name) return "";
    ObjectRecord* model = p->hObjects[0];
    std::snprintf(buffer, sizeof buffer, "%s", name);
    // With a held item, the name plus that item's animation suffix is tried first.
    if (const ItemDescription* held = HeldDescription(p)) {
        std::snprintf(buffer, sizeof buffer, "%s%s", name, held->szAnimAddName);
        // If the model lacks that variant, every item description's suffix is tried in list order
        // and the first the model has is kept. When none fits, the bare name is used.
        if (model && !ObjectHasAnimation(model, buffer)) {
            bool found = false;
            for (const ItemDescription* d = g_ItemMgr.m_pDescriptions; d && !found; d = d->pNext) {
                std::snprintf(buffer, sizeof buffer, "%s%s", name, d->szAnimAddName);
                found = ObjectHasAnimation(model, buffer);
            }
            if (!found) std::snprintf(buffer, sizeof buffer, "%s", name);
        }
    }
    // With no model, or when the name exists, the name is returned silently. A missing animation
    // prints a console line but is still returned, so the caller plays it anyway.
    if (!model || !buffer[0] || ObjectHasAnimation(model, buffer)) return buffer;
    g_Console.Print5(p->szName, " - brak animacji ", "\"", buffer, "\"");
    return buffer;
}

void PostacMgr::SetAnimSpeedFromTable(strpostac* p, const char* animation) {
    // Cleared first, so an animation with no table entry ends with speed 0.
    p->fAnimSpeed = 0.0f;
    const strPostacDsc* dsc = p->pDsc;
    if (!dsc || !animation) return;
    // The count is capped at `kMaxAnimSpeeds` so a larger stored count cannot index past the
    // arrays.
    const uint32_t count = std::min<uint32_t>(dsc->anim_speed_count, postac::kMaxAnimSpeeds);
    for (uint32_t i = 0; i < count; ++i)
        if (StrCmpNoCase(dsc->anim_speed_name[i], animation) == 0) {
            p->fAnimSpeed = dsc->anim_speed[i];
            return;
        }
}

bool PostacMgr::IsOneShotAnimFinished(strpostac* p) {
    // No one-shot animation set counts as finished, but a character with no model never reports
    // finished.
    if (!p->szOneShotAnim[0]) return true;
    return p->hObjects[0] && IsObjectAnimationFinished(p->hObjects[0]);
}

float PostacMgr::GetRunSpeed(const strpostac* p) const {
    // The fake hero and characters without a model do not run.
    if (p->bFakeHero || !p->hObjects[0]) return 0.0f;
    static constexpr struct {
        const char* name;
        float speed;
    } kSpeeds[] = {{"idzie", 64.0f},
                   {"biegnie_bron_celujac", 185.0f},
                   {"biegnie_bron_przed_soba", 185.0f},
                   {"sprint_srodek", 260.0f},
                   {"biegnie_2", 240.0f},
                   {"biegnie_3", 240.0f}};
    // 128 is used when no entry matches. Entries are matched as case-insensitive substrings in
    // table order, so `idzie_nisko` takes 64 from `idzie`. The result is per frame: 185 × 1/60 is
    // about 3.08.
    float speed = 128.0f;
    for (const auto& s : kSpeeds)
        if (ContainsNoCase(p->szAnimation, s.name)) {
            speed = s.speed;
            break;
        }
    return speed * m_fFrameTime;
}

// ---- Footsteps -------------------------------------------------------------------------------------

void PostacMgr::UpdateFootsteps(strpostac* p) {
    ObjectRecord* model = p->hObjects[0];
    ESkinMesh* skin = model ? model->SkinMesh() : nullptr;
    // Footsteps are played only while walking a path with a skinned model.
    if (!p->bWalkingPath || !skin) return;
    const math::Vec3& eye = g_Camera.GetPosition();
    // Steps are heard only within 1536 of the camera and with less than 360 of height between
    // them.
    if (math::Vec3Distance(eye, p->vPosition) >= kStepNear ||
        std::fabs(eye.y - p->vPosition.y) >= kStepHeight)
        return;
    static constexpr struct {
        const char* name;
        double first, second;
    } kCycles[] = {{"idzie_nisko", 0.36, 1.07},
                   {"czujny_idzie", 0.77, 1.77},
                   {"biegnie_zaalarmowany1", 0.3, 0.68},
                   {"biegnie_zaalarmowany2", 0.3, 1.68},
                   {"biegnie", 0.3, 0.77}};
    // The first cycle whose name the animation contains wins. `biegnie` is last, so the alerted
    // runs match their own entries first.
    const auto* cycle = std::find_if(std::begin(kCycles), std::end(kCycles),
                                     [&](const auto& c) { return ContainsNoCase(p->szAnimation, c.name); });
    if (cycle == std::end(kCycles)) return;
    const double progress = skin->GetAnimationProgress();
    // `dwStepState` counts the steps already played in this cycle. It returns to 0 once progress
    // falls below 0.2, that is, after the animation wraps.
    if (progress < kStepRearm) p->dwStepState = 0;
    const bool step =
        (p->dwStepState == 0 && progress > cycle->first) || (p->dwStepState == 1 && progress > cycle->second);
    if (!step) return;
    ++p->dwStepState;
    static constexpr struct {
        uint32_t surface;
        const char* folder;
    } kFolders[] = {{1, "sounds\\steps\\metal"},
                    {2, "sounds\\steps\\wood"},
                    {3, "sounds\\steps\\sand"},
                    {7, "sounds\\steps\\glass"}};
    const char* folder = "sounds\\steps\\concrete";
    // The surface comes from the last `ProbeFloor`. Surfaces not in the table use concrete.
    for (const auto& f : kFolders)
        if (f.surface == p->dwFloorSurface) folder = f.folder;
    // The side and the sample number (1 to 5) are random rather than alternating.
    const bool left = (os::Rand() & 1) != 0;
    const int number = os::Rand() % 5 + 1;
    char file[96];
    // The letter follows the folder name directly, giving for example `sounds\steps\woodL3.wav`.
    std::snprintf(file, sizeof file, left ? "%sL%i.wav" : "%sR%i.wav", folder, number);
    g_SoundMgr.PlaySound3DOnce(file, p->vPosition.data(), kStepRange);
}

// ---- The gun -------------------------------------------------------------------------------------

void PostacMgr::GetGunSocket(strpostac* p) {
    const ItemDescription* d = HeldDescription(p);
    // The left socket is used only while stuck on the left side in stick state 3 or 5; every other
    // case uses the right socket.
    const bool leftSide = p->bStick && p->bStickLeft &&
                          std::find(std::begin(kLeftSideStates), std::end(kLeftSideStates),
                                    p->dwStickState) != std::end(kLeftSideStates);
    // Without a held description the socket is empty, and the fallback below is used.
    const char* socket = d ? (leftSide ? d->szEnemySocketL : d->szEnemySocketR) : "";
    CopyCut(p->szGunSocket, socket); // every frame: a plain copy, no formatting
    if (*socket) {
        // A socket read that succeeds places the gun and ends here; a named socket that fails
        // prints a line first.
        if (ReadObjectSocket(p->hObjects[0], socket, &p->vGunPosition, &p->oGun)) return;
        g_Console.Print4("brak socketa broni", socket, " u ", p->szName);
    }
    // The fallback is the body's position raised by the phase's `mod_y`, with the body's own
    // orientation.
    p->vGunPosition = p->vPosition + math::Vec3{0.0f, p->pFaza ? p->pFaza->mod_y : 0.0f, 0.0f};
    p->oGun = p->oBody;
}

void PostacMgr::UpdatePozycjeGanow(strpostac* p) {
    if (Debug > 3) g_Console.Print("UpdatePozycjeGanow");
    // Cleared every frame and set only after a successful muzzle read; `UpdateTrunkAim` and the
    // debug arrows depend on it.
    p->bMuzzleFound = 0;
    if (!p->pFaza || !p->pHeldItem) return;
    GetGunSocket(p);
    // The gun is moved first so that the muzzle socket read next reflects this frame's placement.
    if (ObjectRecord* gun = p->pHeldItem->hObject) {
        SetObjectPositionAndOrientation(gun, p->vGunPosition, p->oGun);
        const ItemDescription* d = HeldDescription(p);
        orientation muzzle;
        if (d && d->szShootSocketEnemy[0] &&
            ReadObjectSocket(gun, d->szShootSocketEnemy, &p->vMuzzle, &muzzle)) {
            p->vMuzzleDirection = muzzle.forward;
            p->bMuzzleFound = 1;
        }
    }
    // Set even when the held item has no object to place.
    p->bGunPlaced = 1;
}

// ---- Riding ----------------------------------------------------------------------------------------

void PostacMgr::UpdateJazde(strpostac* p) {
    // Riding is cleared each frame and set again only when the vehicle is found.
    p->bRiding = 0;
    const strFaza* f = p->pFaza;
    if (!f || !f->jedzie_na[0]) return;
    // The path is dropped so that walking code does not move a character who is riding.
    p->pPath = nullptr;
    p->bWalkingPath = 0;
    p->dwNumPathPoints = 0;
    p->dwNextPathPoint = 0;
    ObjectRecord* vehicle = g_Engine.FindObjectByName(f->jedzie_na);
    if (!vehicle) {
        // A missing vehicle switches to the `on_brak_jedzie` phase when one is named.
        if (f->on_brak_jedzie[0]) SetFaza(p, f->on_brak_jedzie);
        return;
    }
    p->bRiding = 1;
    math::Vec3 at = vehicle->vPosition;
    orientation o = vehicle->Orientation;
    // A named rest socket replaces the vehicle's origin and orientation as the seat.
    if (f->jedzie_na_rest[0]) ReadObjectSocket(vehicle, f->jedzie_na_rest, &at, &o);
    math::Vec3 to;
    // Facing the target takes precedence over facing a named object, and both are measured from
    // the seat.
    if (f->obrot_do_gracza && HorizontalDirection(at, p->vTargetEye, &to)) {
        o.InitDirection(to);
    } else if (f->obrot_do_mesha[0] && !p->bRunningToMesh) {
        if (const ObjectRecord* h = g_Engine.FindObjectByName(f->obrot_do_mesha);
            h && HorizontalDirection(at, h->vPosition, &to))
            o.InitDirection(to);
    }
    p->vPosition = at;
    p->oBody = o;
    // The position and body orientation are stored on the character as well as applied, so later
    // steps see the seat.
    SetPosition(p, at, o);
}

// ---- The hat ---------------------------------------------------------------------------------------

void PostacMgr::UpdateHat(strpostac* p) {
    if (!p->hHat || !p->hObjects[0]) return;
    math::Vec3 at;
    orientation o;
    // The socket is read every frame, so a missing hat socket prints every frame.
    if (ReadObjectSocket(p->hObjects[0], p->szHatSocket, &at, &o))
        SetObjectPositionAndOrientation(p->hHat, at, o);
    else
        g_Console.Print4("Failed to read czapka socket ", p->szHatSocket, " for ", p->szName);
}

// ---- Looking at a point ----------------------------------------------------------------------------

void PostacMgr::SetLookAt(strpostac* p, const math::Vec3& point) {
    // Only records the point; `UpdateLookAt` does the turning.
    p->bFacePoint = 1;
    p->vFacePoint = point;
}

void PostacMgr::LookAtEyes(strpostac* p, const strpostac* listener) {
    // Needs the listener's model, whose `oczy` socket gives the point; an unreadable socket leaves
    // the look-at state unchanged.
    if (!p || !listener || p->bFakeHero || !listener->hObjects[0]) return;
    math::Vec3 eyes;
    orientation o;
    if (ReadObjectSocket(listener->hObjects[0], "oczy", &eyes, &o)) SetLookAt(p, eyes);
}

void PostacMgr::StopLookAt(strpostac* p) {
    p->bFacePoint = 0;
}

// Only the body turns: the skeleton offers no control of the head.
void PostacMgr::UpdateLookAt(strpostac* p) {
    // Walking and dead characters ignore the look-at point without clearing it.
    if (!p->bFacePoint || p->bWalkingPath || p->bDead) return;
    math::Vec3 to;
    if (!HorizontalDirection(p->vPosition, p->vFacePoint, &to)) return;
    p->vFacing = to;
    TurnTowardsFacing(p);
    // The model is set at the position raised by `mod_y`, as in the gun's fallback.
    SetPosition(p, p->vPosition + math::Vec3{0.0f, p->pFaza ? p->pFaza->mod_y : 0.0f, 0.0f}, p->oBody);
}

// ---- Probes ----------------------------------------------------------------------------------------

uint32_t PostacMgr::ProbeFloor(strpostac* p, math::Vec3* point) {
    // The probe runs from 64 above the point to 1024 below it, ignoring the character's own model.
    const math::Vec3 from = *point + math::Vec3{0.0f, kProbeAbove, 0.0f};
    const math::Vec3 to = *point - math::Vec3{0.0f, kProbeBelow, 0.0f};
    SegmentHit hit;
    // On a miss it returns 0 and leaves the point, floor name and surface as they were.
    if (!WorldSegment(from, to, p->hObjects[0], &hit)) return 0;
    std::snprintf(p->szFloorName, sizeof p->szFloorName, "%s", hit.hObject ? hit.hObject->szName : "");
    *point = hit.vPoint;
    const strtexture* t = g_Renderer.GetTexture(hit.dwTextureId);
    // A hit without a known texture counts as surface 0.
    p->dwFloorSurface = t ? t->desc.dwMaterial : 0;
    return p->dwFloorSurface;
}

bool PostacMgr::IsBodyNearObstacle(strpostac* p) {
    ObjectRecord* model = p->hObjects[0];
    math::Vec3 foot;
    // Without a model or a left foot node, the character is never reported as near an obstacle.
    if (!model || !GetObjectNodePosition(model, "Bip01_L_Foot", &foot)) return false;
    // A left foot more than 64 from the character's position counts as blocked by itself.
    if (math::Vec3Distance(foot, p->vPosition) > kFootReach) return true;
    static constexpr math::Vec3 kAxes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    // Eight rays are cast, along ±x and ±z, each 64 long, from 16 and then 80 above the foot; the
    // first hit returns true.
    for (const float raise : {kFootRaise, kFootRaise + kFootRaySecond})
        for (const math::Vec3& axis : kAxes) {
            const math::Vec3 from = foot + math::Vec3{0.0f, raise, 0.0f};
            SegmentHit hit;
            if (WorldSegment(from, from + axis * kFootRayLength, model, &hit)) return true;
        }
    return false;
}

void PostacMgr::PushObject(strpostac* p, ObjectRecord* h, float force) {
    if (!h) return;
    // The push points from the character to the object, scaled to `force`; an object at the same
    // spot is not pushed.
    const math::Vec3 to = h->vPosition - p->vPosition;
    const float length = math::Vec3Length(to);
    if (length <= 0) return;
    PutForceToObject(h, to / length * force);
}
