// Cover at stick markers: a character glued to a marker hides, leans out
// and shoots, looks around, throws grenades in stages and leaves when the
// situation no longer suits it; `StickPeek` is the state machine the stick
// update runs each frame and `StickPhaseSelect` its way out. Here also the
// steps that put a character on a marker (`AttachToStick`, `StickStart`),
// the stick update itself, and the test that makes any character flee a
// live grenade.
//
// Nothing per frame allocates: the thrown grenade is the one world object
// created, once per throw.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacHelpers.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/Options.h"
#include "app/Records.h"
#include "physics/RigidBodySimulation.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/Mesh.h"
#include "skinmesh/SkinMesh.h"
#include "world/Camera.h"
#include "world/DeathParams.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/ObjectApi.h"
#include "world/ObjectKeys.h"
#include "world/ObjectRecord.h"

namespace {

using postac::kBotStoi;
using postac::Random01;
using postac::Trace;

// Runs a character stuck to a cover marker. AttachToStick places it at the end of the marker's box
// nearer the camera, and StickStart resets the cover state and enters the "_Stick" phase. Each
// frame StickUpdatePostac advances timers, handles suspension, hit reactions, fleeing from
// grenades and the reasons to leave, then runs StickPeek, which moves dwStickState between
// peeking, leaning, shooting, looking around and throwing. A throw passes from
// StickCanThrowGrenade to StickStartGrenadeThrow, then StickUpdateGrenadeThrow creates the grenade
// at hand-off, and ReleaseGrenade gives it a body, a push, a fuse and the live-grenade flag that
// ShouldFleeGrenade looks for. StickPhaseSelect leaves through LeaveStick toward another marker or
// a shooting phase.
constexpr uint32_t kVisible = 1;
// Values of dwStickState. 0 means starting: the next StickPeek begins peeking.
constexpr uint32_t kPeeking = 1, kLeaning = 3, kShooting = 5, kBackFromShooting = 6, kLookingAround = 11,
                   kLookingOver = 12, kThrowing = 13;
constexpr const char* kToShoot = "bot_do_strzalu";
constexpr const char* kHide = "bot_chowa_sie";

// The cover's geometry.
constexpr float kNarrowStick = 26.0f, kSideProbe = 4.0f, kBackPoint = 10.0f;
// The standing line is 96 behind the marker, and the two ends are pulled 24 in from the box's
// edge.
constexpr float kStandBack = 96.0f, kEndMargin = 24.0f;

// Reasons to leave.
constexpr float kTooFarFromStick = 1.25f, kFlankDot = 0.3f, kTooClose = 128.0f, kCloseHidden = 480.0f;
constexpr float kBlindShotsLimit = 3;

// Grenades.
constexpr float kThrowSeenWithin = 1.2f, kThrowInterval = 12.0f, kThrowNear = 240.0f, kThrowFar = 3000.0f;
constexpr float kThrowHeight = 256.0f, kThrowNeighbour = 960.0f;
// The throw animation plays at double speed, so the table's times are halved. Example: straight
// hand-off is 0.232/2 = 0.116 s and release is 2.9/2 = 1.45 s.
constexpr float kThrowSpeed = 2.0f, kThrowBlend = 0.2f;
constexpr float kThrowLift = 0.2f, kThrowAhead = 32.0f, kThrowScale = 2.4f;
// Throw speed is distance × 2.4, clamped: 1000 away gives 2400, and 500 away gives 1200, raised to
// 1800.
constexpr float kThrowMinSpeed = 1800.0f, kThrowMaxSpeed = 5000.0f;
constexpr float kGrenadeMass = 3.0f, kGrenadeFriction = 0.35f, kGrenadeStrength = 5.0f, kGrenadeFuse = 3.5f;
constexpr int32_t kGrenadeShape = 3; // a sphere
// kLiveGrenade marks thrown grenades for the flee test.
constexpr uint32_t kGrenadeFlags = 385, kGrenadeFlags2 = 0x38008020, kLiveGrenade = 4096;
constexpr const char* kGrenadeModel = "prefabs\\bronie\\granat.x";
constexpr const char* kGrenadeSocket = "granat";
// Release (T) and hand-off (H) seconds of the throw animation at its own
// pace, straight, left and right.
struct ThrowTimes {
    float release, handOff;
};
constexpr ThrowTimes kStraight{2.9f, 0.232f}, kLeft{3.08f, 0.343f}, kRight{3.18f, 0.36f};

// Fleeing.
constexpr float kFleeEvery = 0.2f, kFleeInPhase = 6.0f, kFleeSincePath = 2.0f, kFleeSinceThrow = 1.0f;
constexpr float kFleeReach = 480.0f;

// The peek's state machine.
constexpr float kPeekBlend = 0.4f, kLeanBlend = 0.2f;
// A long wait is over 5 s unseen and over 7 s in cover; a restless peek needs over 6 s in cover; a
// player counts as near within 320.
constexpr float kLongUnseen = 5.0f, kLongInCover = 7.0f, kRestless = 6.0f, kPlayerNear = 320.0f;
constexpr float kUnseenToLean = 2.0f;
constexpr uint32_t kWallShotsMany = 2;
// While peeking, the animation slows to 0.1 once the peek timer passes 0.2 s.
constexpr float kPeekSlowAfter = 0.2f, kPeekSlowSpeed = 0.1f;

// A missing model counts as finished, so states that wait for an animation do not hang.
bool Finished(ObjectRecord* model) {
    return !model || IsObjectAnimationFinished(model);
}

// The horizontal unit part of v; false when it has none.
bool Flat(const math::Vec3& v, math::Vec3* out) {
    *out = math::Vec3FlatNormalize(v);
    // A vector with no horizontal part normalises to zero, which reports false.
    return !(*out == math::Vec3{});
}

// The marker's box, foot centre moved back to the standing line, and axes:
// false for a marker without a mesh box.
struct StickFrame {
    math::Vec3 halfExtents, centre, forward, side;
    float reach = 0;
};

// Half extents are scaled by the mesh's scale. The centre is the marker lowered by half the height
// to its foot and moved 96 back along its forward. Example: a box 200 wide gives half 100 and
// reach 76; one 40 wide gives reach 0, so both ends coincide.
bool FrameOf(const ObjectRecord* marker, StickFrame* out) {
    const EMesh* mesh = marker ? marker->Mesh() : nullptr;
    if (!mesh) return false;
    out->halfExtents = (mesh->m_vBoxMax - mesh->m_vBoxMin) * 0.5f;
    out->halfExtents = {out->halfExtents.x * mesh->m_vScale.x, out->halfExtents.y * mesh->m_vScale.y,
                        out->halfExtents.z * mesh->m_vScale.z};
    out->forward = marker->Orientation.forward;
    out->side = marker->Orientation.right;
    out->centre = marker->vPosition - math::Vec3{0.0f, out->halfExtents.y, 0.0f} - out->forward * kStandBack;
    out->reach = std::max(out->halfExtents.x - kEndMargin, 0.0f);
    return true;
}

// The animations of the free side and cover height.
const char* SideName(const char* const names[4], const strpostac* p) {
    // Index 0 is left low, 1 left high, 2 right low and 3 right high, matching the order of the
    // tables below.
    return names[(p->bStickLeft ? 0 : 2) + (p->bPeekLow ? 0 : 1)];
}
constexpr const char* kLeanAndShoot[4] = {
    "wychyl_zza_sciany_dol_lewa_strzela", "wychyl_zza_sciany_gora_lewa_strzela",
    "wychyl_zza_sciany_dol_prawa_strzela", "wychyl_zza_sciany_gora_prawa_strzela"};
constexpr const char* kLeanOut[4] = {"wychyl_zza_sciany_dol_lewa", "wychyl_zza_sciany_gora_lewa",
                                     "wychyl_zza_sciany_dol_prawa", "wychyl_zza_sciany_gora_prawa"};
constexpr const char* kLookAround[4] = {"rozglada_sie_z_kucania_lewa", "rozglada_sie_ze_stania_lewa",
                                        "rozglada_sie_z_kucania_prawa", "rozglada_sie_ze_stania_prawa"};

} // namespace

// ---- The cover's helpers --------------------------------------------------------------------------

void PostacMgr::StickSetAnimation(strpostac* p, const char* name, bool loop, float blend, bool weaponAware) {
    ObjectRecord* model = p ? p->hObjects[0] : nullptr;
    if (!model || !name) return;
    const char* chosen = name;
    // The name is resolved when a weapon-aware animation is set on an armed character, or when the
    // model lacks the name. A failed resolve prints a warning, but the animation is still set.
    if ((p->pHeldItem && weaponAware) || !ObjectHasAnimation(model, name)) {
        chosen = ResolveAnimationName(p, name);
        if (!ObjectHasAnimation(model, chosen))
            g_Console.Print4("Stick trying to set non existing animation ", name, " for ", p->szName);
    }
    // The chosen name is copied into the character, and SetObjectAnimation is given that copy.
    std::snprintf(p->szAnimation, sizeof p->szAnimation, "%s", chosen);
    p->bAnimationLoop = loop;
    SetObjectAnimation(model, p->szAnimation, loop, blend, 1.0);
    UpdateHeadAnimation(p);
}

void PostacMgr::StickStartShooting(strpostac* p) {
    if (!p || !p->bStick) return;
    // Peeking starts with a looping animation, low or high by bPeekLow, and a timer of 0.8 plus
    // Random01().
    StickSetAnimation(p, p->bPeekLow ? "strzela_wychyl_dol" : "strzela_wychyl_gora", true, kPeekBlend, true);
    p->dwStickState = kPeeking;
    p->fStickTimer = 0.8f + Random01();
    p->fPeekTimer = 0;
}

void PostacMgr::StickChooseSide(strpostac* p) {
    const math::Vec3 eye = p->vTargetEye;
    const math::Vec3 marker = p->hStickMarker ? p->hStickMarker->vPosition : p->vStickPosition;
    const math::Vec3 probe = marker + p->vStickSide * kSideProbe;
    // Distances from the target's eye to the marker and to the probe 4 along the side axis.
    const float toMarker = math::Vec3Distance(marker, eye), toProbe = math::Vec3Distance(probe, eye);
    p->bStickGraczZeZlejStrony = 0;
    // A wide marker takes the left side when the marker is no farther from the eye than the probe.
    // The wrong-side flag is cleared on each call and set only for narrow markers.
    if (p->fStickRadius >= kNarrowStick) {
        p->bStickLeft = toMarker <= toProbe;
        return;
    }
    p->bStickGraczZeZlejStrony = p->bStickLeft ? toMarker > toProbe : toMarker < toProbe;
}

bool PostacMgr::StickShouldUnstick(strpostac* p, uint8_t* wrongSide) {
    if (!p->bStick || !p->hStickMarker) return false;
    const math::Vec3 marker = p->hStickMarker->vPosition;
    const math::Vec3 target = p->vTargetPosition;
    const bool peeking = p->dwStickState == kPeeking;
    const float unseen = p->fSinceSeen, inCover = p->fTimeInCover;
    // Unseen limit in combat: 6 s for negative aggression, 4 s for zero, 3 s for positive.
    const float limit = p->iCoverAggression < 0 ? 6.0f : p->iCoverAggression == 0 ? 4.0f : 3.0f;
    math::Vec3 toTarget, facing;
    const bool flanked = Flat(target - p->vPosition, &toTarget) && Flat(p->vStickFacing, &facing) &&
                         math::Vec3Dot(toTarget, facing) < kFlankDot;
    // Each reason prints the character's name and the reason; the first reason that applies wins.
    auto leave = [p](const char* reason) {
        g_Console.Print2(p->szName, reason);
        return true;
    };
    // The player is behind when nearer to a point 10 back from the marker than to the marker
    // itself, after 1 s in cover.
    if (math::Vec3Distance(target, marker) >
            math::Vec3Distance(target, marker - p->vStickFacing * kBackPoint) &&
        inCover > 1.0f)
        return leave(" - odklejam, bo gracz za plecami");
    // Only the flank reason reports the wrong side, and only after 4 s in cover.
    if (flanked && inCover > 4.0f) {
        if (wrongSide) *wrongSide = 1;
        return leave(" - odklejam, bo gracz za bardzo z boku");
    }
    if (math::Vec3Distance(p->vPosition, p->vStickPosition) > kTooFarFromStick * p->fStickRadius)
        return leave(" - odklejam, bo jestem za daleko od sticka");
    // A camera within 128 makes the character leave at once.
    if (p->fDistanceToCamera < kTooClose) return leave(" - odklejam, bo gracz za blisko");
    if (peeking && unseen > 1.0f && p->fDistanceToCamera < kCloseHidden && inCover > 1.0f)
        return leave(" - odklejam, bo gracz za blisko a ja dlugo schowany");
    if (unseen > limit && peeking && inCover > 1.0f && p->bInCombat)
        return leave(" - odklejam, bo za dlugo nie widzialem gracza w walce");
    if (unseen > 8.0f && peeking && inCover > 1.0f && p->bAlerted)
        return leave(" - odklejam, bo za dlugo nie widzialem gracza");
    if (unseen > 12.0f && peeking && inCover > 6.0f)
        return leave(" - odklejam, bo za dlugo nie widzialem gracza (probably nigdy nie widzialem)");
    if (float(p->dwBlindShots) >= kBlindShotsLimit && inCover > 2.0f)
        return leave(" - odklejam, bo za duzo oddalem slepych strzalow");
    return false;
}

bool PostacMgr::StickCanThrowGrenade(strpostac* p) {
    // A throw also needs grenades and 12 s since the last throw began.
    if (!p->bStick || !p->bHasGrenades || p->fSinceSeen > kThrowSeenWithin || p->fSinceThrow < kThrowInterval)
        return false;
    if (p->bOneShot || p->bTalkHeadVariant) return false;
    if (p->fDistanceToPlayer < kThrowNear || p->fDistanceToPlayer > kThrowFar) return false;
    if (std::fabs(p->vStickPosition.y - g_Camera.GetPosition().y) > kThrowHeight) return false;
    // Only one character may throw at a time within 960 of another.
    for (const strpostac& q : m_Postacie)
        if (&q != p && q.bUsed && !q.bDead && !q.bRemoved && q.dwStickState == kThrowing &&
            math::Vec3Distance(q.vPosition, p->vPosition) <= kThrowNeighbour)
            return false;
    // The side of the throw follows the cover's free side.
    p->iThrowSide = p->bStickLeft ? -1 : 1;
    return true;
}

void PostacMgr::StickStartGrenadeThrow(strpostac* p) {
    ObjectRecord* model = p->hObjects[0];
    // A side of 0 plays the straight throw.
    const char* name = p->iThrowSide < 0   ? "rzut_granatem_z_lewej"
                       : p->iThrowSide > 0 ? "rzut_granatem_z_prawej"
                                           : "rzut_granatem_01";
    std::snprintf(p->szAnimation, sizeof p->szAnimation, "%s", ResolveAnimationName(p, name));
    p->bAnimationLoop = 0;
    // Speed 2 is why the throw's times are halved. fSinceThrow restarts here, so the 12 s interval
    // counts from the start of a throw.
    if (model) SetObjectAnimation(model, p->szAnimation, false, kThrowBlend, kThrowSpeed);
    UpdateHeadAnimation(p);
    p->fSinceThrow = 0;
    p->dwThrowStage = 0;
    p->fThrowTimer = 0;
    p->dwStickState = kThrowing;
}

namespace {

// The grenade leaves the hand toward the target: the body, its push, the
// fuse; the weapon shows again.
void ReleaseGrenade(strpostac* p, const math::Vec3& socket) {
    // The grenade must exist; both callers check it first.
    ObjectRecord* h = p->hGrenade;
    if (p->hWeapon) SetObjectFlags(p->hWeapon, kVisible, kVisible);
    const math::Vec3 v = p->vTargetPosition - h->vPosition;
    const float d = math::Vec3Length(v);
    // The direction is the flat unit direction to the target plus a lift of 0.2, not normalised.
    // The grenade starts 32 along it from the socket.
    math::Vec3 direction{0.0f, kThrowLift, 0.0f};
    math::Vec3 flat;
    if (Flat(v, &flat)) direction = {flat.x, kThrowLift, flat.z};
    SetObjectPosition(h, socket + direction * kThrowAhead);
    const float speed = std::clamp(d * kThrowScale, kThrowMinSpeed, kThrowMaxSpeed);
    RigidBodyPhysicsParams body;
    body.Reset();
    body.iShape = kGrenadeShape;
    body.fMass = kGrenadeMass;
    body.bSpherePreset = 1;
    body.fFrictionCoef = kGrenadeFriction;
    SetObjectRigidBodyPhysicsParams(h, body);
    h->dwRigidBody = g_RigidBodySimulation.RefOf(g_RigidBodySimulation.AddBody(h));
    // The impulse is applied only when the body was added.
    if (h->dwRigidBody) g_RigidBodySimulation.ApplyImpulse(h, h->vPosition, direction * speed);
    DeathParams death;
    death.bOn = 1;
    death.fExplosionPowerCoef = kGrenadeStrength;
    death.bExplosionDebris = 1;
    SetObjectDeathParams(h, death);
    g_EngineObject.InvalidateCameraPosition();
    // The fuse is 3.5 s, and the kind flag makes the grenade visible to ShouldFleeGrenade.
    h->fDeathCountdown = kGrenadeFuse;
    SetObjectKindFlags(h, kLiveGrenade, ~0u);
    p->fSinceThrow = 0;
    // Stage 2 waits for the animation to end before peeking again.
    p->hGrenade = nullptr;
    p->dwThrowStage = 2;
}

// Where the grenade in hand is: its socket on the model, else where it was.
math::Vec3 GrenadeAtSocket(strpostac* p) {
    math::Vec3 at;
    orientation o;
    // The grenade is moved to the socket every frame, so it follows the hand until release.
    if (ReadObjectSocket(p->hObjects[0], kGrenadeSocket, &at, &o)) {
        SetObjectPosition(p->hGrenade, at);
        return at;
    }
    g_Console.Print("Failed to read socket granat");
    return p->hGrenade->vPosition;
}

} // namespace

void PostacMgr::StickUpdateGrenadeThrow(strpostac* p) {
    // The table row follows the throw side chosen at the start of the throw; fThrowTimer is
    // advanced by the stick update.
    const ThrowTimes& t = p->iThrowSide < 0 ? kLeft : p->iThrowSide > 0 ? kRight : kStraight;
    const float handOff = t.handOff / kThrowSpeed, release = t.release / kThrowSpeed;
    // Stage 0 waits for the hand-off, creates the grenade at the gun's position and hides the
    // weapon.
    if (p->dwThrowStage == 0) {
        if (p->fThrowTimer < handOff) return;
        AddObjectParams params;
        params.dwType = OT_MESH;
        params.dwFlags = kGrenadeFlags;
        params.dwFlags2 = kGrenadeFlags2;
        params.dwFlags3 = 0;
        std::snprintf(params.szFileName, sizeof params.szFileName, "%s", kGrenadeModel);
        params.vPosition = p->vGunPosition;
        p->hGrenade = g_Engine.AddObject(params);
        if (p->hWeapon) SetObjectFlags(p->hWeapon, 0, kVisible);
        p->dwThrowStage = 1;
        return;
    }
    if (p->dwThrowStage == 1) {
        // When the grenade could not be created, stage 1 skips straight to waiting for the
        // animation.
        if (!p->hGrenade) {
            p->dwThrowStage = 2;
            return;
        }
        const math::Vec3 socket = GrenadeAtSocket(p);
        if (p->fThrowTimer >= release) ReleaseGrenade(p, socket);
        return;
    }
    // The throw is over once the animation ends.
    if (Finished(p->hObjects[0])) StickStartShooting(p);
}

bool PostacMgr::ShouldFleeGrenade(strpostac* p) {
    // The timer resets only when every gate passes, so afterwards the scan runs every 0.2 s.
    p->fFleeTimer += m_fFrameTime;
    if (p->fFleeTimer <= kFleeEvery || p->fTimeInPhase <= kFleeInPhase ||
        p->fRouteTimers[0] <= kFleeSincePath || p->fSinceThrow <= kFleeSinceThrow)
        return false;
    p->fFleeTimer = 0;
    // Any live grenade within 480 counts, including the character's own once 1 s has passed since
    // its throw.
    for (int slot : g_Engine.SlotsBelowHighWater()) {
        const ObjectRecord* h = g_Engine.Object(slot);
        // One that went off stays behind, dead: no reason to run.
        if (!h || !h->bUsed || h->bDying || !(h->dwKindFlags & kLiveGrenade)) continue;
        if (math::Vec3Distance(h->vPosition, p->vPosition) > kFleeReach) continue;
        g_Console.Print2(p->szName, " - uciekac przed granatem!");
        return true;
    }
    return false;
}

float PostacMgr::AngleTargetToStick(const strpostac* p) const {
    // Without a target the angle is π.
    if (!p->hTarget) return math::kPi;
    const math::Vec3 to = p->vTargetPosition - p->vPosition;
    const float length = math::Vec3Length(to);
    // A zero-length offset passes through as a zero vector.
    return YawAngleBetween(length > 0 ? to / length : to, p->vStickFacing);
}

void PostacMgr::GetTargetPosition(const strpostac* p, math::Vec3* out) const {
    if (out) *out = p->vTargetPosition;
}

// ---- The peek's state machine ------------------------------------------------------------------

void PostacMgr::StickPeek(strpostac* p) {
    ObjectRecord* model = p->hObjects[0];
    const bool seen = p->bSeesTarget;
    uint32_t& state = p->dwStickState;
    // Switches to leaning out and shooting on the free side, with its own blend and time.
    auto leanAndShoot = [this, p, &state](float blend, float timer) {
        StickSetAnimation(p, SideName(kLeanAndShoot, p), true, blend, true);
        state = kShooting;
        p->fStickTimer = timer;
    };
    switch (state) {
    // State 0 begins the peek.
    case 0:
        StickStartShooting(p);
        return;
    case kLookingAround:
    case kLookingOver:
        // Looking around: sight of the target starts shooting with no blend; otherwise, once the
        // animation ends, a coin flip chooses to peek again or leave.
        if (seen) {
            leanAndShoot(0.0f, 0.8f + Random01());
        } else if (Finished(model)) {
            if (os::Rand() & 1)
                StickStartShooting(p);
            else
                StickPhaseSelect(p, false);
        }
        return;
    case kThrowing:
        if (!Finished(model)) {
            StickUpdateGrenadeThrow(p);
            return;
        }
        // An animation shorter than the release would keep the grenade in
        // the hand for good: it goes now.
        if (p->hGrenade) ReleaseGrenade(p, GrenadeAtSocket(p));
        StickStartShooting(p);
        return;
    default:
        break;
    }
    // The remaining states share a single countdown; nothing changes until it runs out.
    p->fStickTimer -= m_fFrameTime;
    if (p->fStickTimer > 0.0f) return;
    // After a long wait: near the player, two times in three the character leaves. Otherwise r of
    // 0 while peeking waits 0.9 to 1.4 s more, r of 6 or 7 leaves unless over the top, and the
    // rest look around.
    if (p->fSinceSeen > kLongUnseen && p->fTimeInCover > kLongInCover) {
        const int r = os::Rand() & 7;
        if (p->fDistanceToPlayer < kPlayerNear && os::Rand() % 3 != 0) return StickPhaseSelect(p, false);
        if (r == 0 && state == kPeeking) {
            p->fStickTimer = 0.9f + 0.5f * Random01();
            return;
        }
        if (!p->bOverTheTop && r >= 6) return StickPhaseSelect(p, false);
        StickSetAnimation(p, SideName(kLookAround, p), false, kPeekBlend, true);
        state = p->bOverTheTop ? kLookingOver : kLookingAround;
        return;
    }
    // Leaning waits for its animation; a zero timer rechecks on the next frame.
    if (state == kLeaning && !Finished(model)) {
        p->fStickTimer = 0;
        return;
    }
    // A restless peek leaves with a chance of 1 in 64 each time the timer expires.
    if (state == kPeeking && p->fTimeInCover > kRestless && (os::Rand() & 63) == 0)
        return StickPhaseSelect(p, false);
    // Coming back from shooting resumes peeking for 0.9 plus Random01() seconds.
    if (state == kBackFromShooting) {
        state = kPeeking;
        p->fStickTimer = 0.9f + Random01();
        return;
    }
    // Shooting without sight returns to peeking.
    if (state == kShooting && !seen) return StickStartShooting(p);
    if (state != kLeaning) {
        if (StickCanThrowGrenade(p)) return StickStartGrenadeThrow(p);
        // After more than 2 wall shots in a row, r ranges 0 to 9 instead of 0 to 11, raising the
        // chance to lean from 7 in 12 to 7 in 10; leaning also needs more than 2 s unseen.
        const int r = os::Rand() % (p->dwWallShots > kWallShotsMany ? 10 : 12);
        // A shooter that sees the target and will hit keeps shooting for another 0.3 to 0.6 s.
        if (state == kShooting && seen && p->bWillHit && p->bCanShoot) {
            p->fStickTimer = 0.3f + 0.3f * Random01();
        } else if (r < 7 && p->fSinceSeen > kUnseenToLean) {
            StickSetAnimation(p, SideName(kLeanOut, p), false, kLeanBlend, true);
            p->fStickTimer = 0.1f;
            state = kLeaning;
        } else {
            p->fStickTimer = 1.3f + 1.3f * Random01();
        }
        return;
    }
    // Only a finished lean reaches this line: it becomes lean-and-shoot for 1.2 plus Random01()
    // times 1.0 when seen, or 0.8 when not.
    leanAndShoot(kLeanBlend, 1.2f + (seen ? 1.0f : 0.8f) * Random01());
}

namespace {

// Out of cover: the previous marker remembered, the cover's state cleared,
// no run style, no cancelled wall shots, standing. A grenade still in the
// hand is dropped with the cover and the weapon shows again.
void LeaveStick(strpostac* p) {
    // The grenade is deleted here rather than thrown.
    if (p->hGrenade) {
        g_Engine.DeleteObject(p->hGrenade);
        p->hGrenade = nullptr;
        if (p->hWeapon) SetObjectFlags(p->hWeapon, kVisible, kVisible);
    }
    if (p->hStickMarker) p->hPrevStickMarker = p->hStickMarker;
    p->hStickMarker = nullptr;
    p->bStick = 0;
    p->dwStickState = 0;
    p->dwThrowStage = 0;
    p->iRunStyle = -1;
    p->dwWallShots = 0;
    p->bWalkingPath = 0;
}

} // namespace

void PostacMgr::StickPhaseSelect(strpostac* p, bool idle) {
    // Idle leaves for kBotStoi. Otherwise a coin flip tries to run to another marker, and failing
    // that the character takes the shooting phase.
    LeaveStick(p);
    if (idle) return SetFaza(p, kBotStoi);
    if (os::Rand() & 1) {
        // The search leaves out the marker the character holds: the one it
        // just left.
        p->bRunningToStick = 0;
        p->hStickMarker = p->hPrevStickMarker;
        EstimatePatrolStick(p, 1);
        // EstimatePatrolStick reports success through bRunningToStick.
        if (p->bRunningToStick) return;
        p->hStickMarker = nullptr;
    }
    SetFaza(p, kToShoot);
}

// ---- Onto the marker -----------------------------------------------------------------------------

void PostacMgr::AttachToStick(strpostac* p, ObjectRecord* marker) {
    StickFrame frame;
    // A marker without a mesh box leaves the character unchanged.
    if (!p || !FrameOf(marker, &frame)) return;
    p->vStickHalfExtents = frame.halfExtents;
    p->vStickCentre = frame.centre;
    p->vStickFacing = frame.forward;
    p->vStickSide = frame.side;
    p->fStickReach = frame.reach;
    p->fStickProbe = kStandBack;
    // The two ends lie at reach on either side of the standing centre, and the one nearer the
    // camera is taken. Example: with reach 76 they are centre ∓ 76·side.
    const math::Vec3 ends[2] = {frame.centre - frame.side * frame.reach,
                                frame.centre + frame.side * frame.reach};
    const math::Vec3 camera = g_Camera.GetPosition();
    const bool first = math::Vec3Distance(ends[0], camera) < math::Vec3Distance(ends[1], camera);
    p->bStickEndLeft = first;
    p->vPosition = ends[first ? 0 : 1];
    p->hStickMarker = marker;
    p->bStickLeft = first;
    // ProbeFloor adjusts the standing point to the floor before it is stored.
    ProbeFloor(p, &p->vPosition);
    // The peek's over-the-top flag and free sides from where it stands.
    p->vStickStand = p->vPosition;
    ProbeStickSides(p);
    StickStart(p);
}

void PostacMgr::StickStart(strpostac* p) {
    if (!p) return;
    const strFaza* f = p->pFaza;
    p->dwStickState = 0;
    p->bStickGraczZeZlejStrony = 0;
    p->bInCombat = 0;
    // The character peeks low unless the phase sets tylko_gora; it does so when it has a cover
    // choice or is not standing.
    p->bPeekLow = !(f && f->tylko_gora) && (p->hCoverChoice || !p->bStickStanding);
    p->fStickTimer = p->fTimeInCover = p->fThrowTimer = p->fPeekTimer = 0;
    p->dwBlindShots = 0;
    p->dwThrowStage = 0;
    StickFrame frame;
    // The marker's frame is reread here. The radius is the full half width, not the reach, and the
    // reason checks compare distance from the standing centre against 1.25 of it.
    if (FrameOf(p->hStickMarker, &frame)) {
        p->vStickPosition = frame.centre;
        p->vStickFacing = frame.forward;
        p->vStickSide = frame.side;
        p->fStickRadius = frame.halfExtents.x;
        p->vFacing = frame.forward;
    }
    // The target starts at the player's position.
    p->vTargetPosition = g_Player.m_vPosition;
    SetFaza(p, "_Stick");
    p->bBot = 1;
    p->bStick = 1;
    p->bWalkingPath = 0;
    p->bRunningToStick = 0;
}

// ---- The stick update ----------------------------------------------------------------------------

void PostacMgr::StickUpdatePostac(strpostac* p) {
    ObjectRecord* model = p->hObjects[0];
    if (!model || !p->pDsc || p->bRemoved || !p->pFaza) return;
    if (p->bDead) {
        UpdateDeadPostac(p);
        UpdateAnimLod(p, false);
        return;
    }
    if (Debug > 3) g_Console.Print2("StickUpdatePostac ", p->szName);
    const float dt = m_fFrameTime;
    p->fDistanceToCamera = math::Vec3Distance(g_Camera.GetPosition(), p->vPosition);
    p->fDistanceToPlayer = math::Vec3Distance(g_Player.m_vPosition, p->vPosition);
    if (p->hTarget) p->fDistanceToTarget = DistanceToTarget(p);
    // Every cover timer advances once per frame, whether or not the peek runs.
    for (float* t :
         {&p->fTimeInPhase, &p->fSinceSeen, &p->fRouteTimers[0], &p->fRouteTimers[1], &p->fBotTimer,
          &p->fBarkTimer, &p->fPainTimer, &p->fTimeInCover, &p->fThrowTimer, &p->fSinceThrow, &p->fPeekTimer})
        *t += dt;
    // Shared tail for the early exits: animation LOD, gun positions and the laser.
    auto exitSteps = [this, p] {
        UpdateAnimLod(p, false);
        UpdatePozycjeGanow(p);
        if (p->pHeldItem && p->pHeldItem->pDescription && p->pHeldItem->pDescription->bLaser)
            UpdateLaserSight(p);
    };

    UpdateTargetsAndVisParams(p, false);
    CheckEvents(p);
    if (p->bSeesTarget) {
        p->fSeeing += dt;
        // Once the target is seen, bInCombat stays set until StickStart clears it.
        p->bInCombat = 1;
    } else {
        p->fSeeing = 0;
    }
    if (p->bSuspended) {
        UpdateSuspended(p);
        Trace("wychodze, bo suspended");
        exitSteps();
        return;
    }
    // A hit reaction holds until its animation ends or fHitTimer reaches 4, then peeking starts
    // again.
    if (p->bHitPending) {
        if (!IsObjectAnimationFinished(model) && p->fHitTimer < 4.0f) {
            UpdateAnimLod(p, false);
            UpdatePozycjeGanow(p);
            return;
        }
        p->bHitPending = 0;
        StickStartShooting(p);
    }
    // Fleeing goes straight to the kHide phase unless the phase sets nie_odbiegaj.
    if (ShouldFleeGrenade(p) && !p->pFaza->nie_odbiegaj) {
        LeaveStick(p);
        SetFaza(p, kHide);
        exitSteps();
        return;
    }
    uint8_t wrongSide = 0;
    // StickShouldUnstick also reports the wrong side, but leaving always goes through
    // StickPhaseSelect.
    if (StickShouldUnstick(p, &wrongSide)) {
        StickPhaseSelect(p, false);
        exitSteps();
        return;
    }
    StickPeek(p);
    // StickPeek may have left the cover through StickPhaseSelect.
    if (!p->bStick) {
        exitSteps();
        return;
    }
    StickChooseSide(p);
    UpdateAimSway(p);
    Trace("przed oddechem");
    Trace("przed kontaktem");
    Trace("przed obrotem");
    UpdateRotation(p);
    Trace("przed SetPosition");
    SetPosition(p, p->vPosition, p->oBody);
    ESkinMesh* skin = model->SkinMesh();
    // The slow peek applies only while peeking, not during a hit reaction or suspension.
    if (skin && p->dwStickState == kPeeking && p->fPeekTimer > kPeekSlowAfter && !p->bHitPending &&
        !p->bSuspended)
        skin->SetAnimationSpeed(kPeekSlowSpeed);
    UpdateAnimLod(p, false);
    Trace("przed ganami");
    UpdatePozycjeGanow(p);
    if (p->pHeldItem && p->pHeldItem->pDescription && p->pHeldItem->pDescription->bLaser) UpdateLaserSight(p);
    Trace("przed strzalem");
    // The weapon is hidden while a grenade is in the hand.
    if (p->dwStickState != kThrowing) UpdateStrzal(p);
    if (p->hLadder) UpdateLadderJump(p);
    // Frames with the target beyond the suspend distance accumulate here; past the limit, and with
    // no scripted camera, the character is suspended.
    if (p->fDistanceToTarget > float(m_dwSuspendDistance)) ++p->dwSuspendFrames;
    if (!g_Engine.m_bScriptedCamera && p->dwSuspendFrames > m_dwSuspendFrameLimit) {
        Suspend(p);
        Trace("wychodze, bo StartSuspended");
        return;
    }
    if (Debug > 3) g_Console.Print2("wychodze, z StickUpdatePostac ", p->szName);
}
