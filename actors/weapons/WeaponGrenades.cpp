// The weapon manager's heavy weapons: the launchers' projectiles handed to
// the FX manager, the hand grenade's pin, throw and live rigid body, and the
// knife's raise, stab and lowering. Nothing here allocates except the thrown
// grenade's world object.
#include <algorithm>
#include <cmath>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "platform/math/Math.h"
#include "render/FxMgr.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/DeathParams.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/Filters.h"
#include "world/ObjectAction.h"
#include "world/ObjectApi.h"
#include "world/ObjectKeys.h"
#include "world/ObjectRecord.h"

namespace {

// Fires the launchers' projectiles, runs the hand grenade from pulled pin to live rigid body, and
// runs the knife from raise through stab to lowering, all for the weapon manager. A rocket first
// traces its reach, and when the object hit carries a rocket action that action runs instead of a
// projectile; otherwise both launchers spawn a named effect and stamp it with shooter, muzzle,
// orientation and item description. The grenade is a request that enters GRENADE_1, a per-frame
// update that throws once the release time passes and then eases the hand away through GRENADE_2,
// and the throw itself, which adds a mesh object with a body, an impulse and a death countdown.
// The knife is a request that sets KNIFE_RAISING and a per-frame update that steps it through
// stabbing and lowering.
constexpr const char* kRocketFx = "rakieta";
constexpr const char* kShellFx = "granat_pocisk";
// Both blood effects spawn at the hit point on every stabbing frame whose trace reaches a
// character.
constexpr const char* kKnifeBlood[] = {"z_E_krew", "z_E_krew_1"};
// Where the throw's impulse pushes, from the grenade's centre.
const math::Vec3 kSpinArm{1.0f, 2.0f, 1.0f};

// A launched projectile's record of who fired it with what, from where.
void Launched(FxInstance* fx, ObjectRecord* shooter, const ItemSlot* slot, const math::Vec3& muzzle,
              const orientation& o) {
    // The cold part of the instance takes the launch record; a null slot leaves the projectile
    // with no item description.
    FxInstanceCold& cold = g_FxMgr.Cold(*fx);
    cold.hOwner = shooter;
    cold.vStartPosition = muzzle;
    cold.Orientation = o;
    cold.pItemDescription = slot ? slot->pDescription : nullptr;
}

// A missing hand, or one without a skin mesh, counts as finished, so the state machines waiting on
// it move on instead of stalling.
bool ArmAnimationEnded(const ObjectRecord* h) {
    const ESkinMesh* skin = h ? h->SkinMesh() : nullptr;
    return !skin || skin->IsAnimationFinished();
}

// The third and fourth arguments are the blend time and the speed (StartAnim passes kAnimBlend and
// the animation speed there); a missing hand or mesh makes this a no-op.
void PlayArmAnimation(ObjectRecord* h, const char* name, bool loop) {
    if (ESkinMesh* skin = h ? h->SkinMesh() : nullptr) skin->SetAnimation(name, loop, 0.1, 1.0);
}

// Immortal, armed and the finale's characters survive the knife.
bool SurvivesKnife(const strpostac& p) {
    // pFaza may be null, and then only the two flags decide.
    return (p.pFaza && p.pFaza->immortal) || p.bZbrojny || p.bForcedSprint;
}

} // namespace

// ---- The launchers -----------------------------------------------------------------------------

void CWeaponMgr::LaunchRocket(ItemSlot* slot, const math::Vec3& muzzle, const orientation& o,
                              ObjectRecord* shooter) {
    // The trace covers ROCKET_REACH along the aim with the shooter passed to it; an object hit
    // that has a rocket action runs that action and no rocket is fired, so shooting such a target
    // triggers it directly.
    SegmentHit hit;
    const math::Vec3 reach = muzzle + o.forward * ROCKET_REACH;
    if (TraceSegment(muzzle, reach, ObjectFilter10, shooter, &hit) && hit.hObject && hit.hObject->pAction &&
        hit.hObject->pAction->dwActionIfAimedAndShotWithRocket) {
        g_EngineObject.RunActionIfObject(hit.hObject, false);
        return;
    }
    FxInstance* fx = g_FxMgr.SpawnFxByName(kRocketFx, &muzzle, &o);
    // A null result and an instance not in use are both treated as a failed launch: it is logged
    // and nothing is fired.
    if (!fx || !fx->bInUse) {
        g_Console.Print("rakieta nie dodana!");
        return;
    }
    // The rocket's world object, when it has one, takes the launch orientation so the model points
    // along the flight.
    fx->bRocket = 1;
    Launched(fx, shooter, slot, muzzle, o);
    if (fx->hObject) SetObjectOrientation(fx->hObject, o);
}

void CWeaponMgr::LaunchGrenadeShell(ItemSlot* slot, const math::Vec3& muzzle, const orientation& o,
                                    ObjectRecord* shooter) {
    FxInstance* fx = g_FxMgr.SpawnFxByName(kShellFx, &muzzle, &o);
    if (!fx || !fx->bInUse) {
        g_Console.Print("granat_pocisk nie dodany!");
        return;
    }
    fx->bGrenade = 1;
    Launched(fx, shooter, slot, muzzle, o);
    // Unlike the rocket, the shell is given a starting velocity of SHELL_SPEED along the aim.
    fx->vVelocity = o.forward * SHELL_SPEED;
}

// ---- The hand grenade ------------------------------------------------------------------------

void CWeaponMgr::ThrowGrenadeRequest() {
    // Aim is dropped even when the request is then refused.
    AimOff();
    switch (m_dwWeaponState) {
    case SWITCHING:
    case FIRING:
    case DRAWING:
        return;
    default:
        break;
    }
    // Refused with weapons disabled, during any knife phase (m_dwKnife nonzero) or with no
    // grenades left.
    if (!WeaponsEnabled || m_dwKnife || m_dwGrenades == 0) return;
    // A reload in progress is abandoned: PlayIdleAnim also sets READY, so the checks below then
    // let the throw go ahead.
    if (m_dwWeaponState == RELOADING) {
        PlayIdleAnim();
        StopWeaponSound();
    }
    // A throw already running is not restarted; with a weapon in hand only READY may throw, while
    // empty hands may throw from any state that reaches this point.
    if (m_dwWeaponState == GRENADE_1 || m_dwWeaponState == GRENADE_2) return;
    if (m_pCurrentWeapon && m_dwWeaponState != READY) return;
    m_bArmVisible = 1;
    // The grenade is counted off when the pin is pulled, not when it leaves the hand.
    g_SoundMgr.PlaySoundOnce(PIN_SOUND, 1.0f, 0.0f);
    --m_dwGrenades;
    // Arm blend 0 holds the hand at its highest (PlaceArms sinks it by kHandDrop times the blend)
    // and lowering blend 1 sinks the held weapon by its full drop (PlaceHeldModel).
    m_fArmBlend = 0;
    m_fGrenadeLowerBlend = 1.0f;
    m_fThrowTimer = 0;
    m_bGrenadeThrown = 0;
    m_fAimProgress = 0;
    PlayAnim(AnimName(ItemDescription::IDLE), true);
    SetFovFactor(NORMAL_FOV_FACTOR);
    m_dwWeaponState = GRENADE_1;
    PlayArmAnimation(m_hGrenadeHand, GRENADE_THROW_ANIM, false);
}

void CWeaponMgr::UpdateGrenadeThrow() {
    // GRENADE_1 counts up to GRENADE_RELEASE and throws exactly once, guarded by m_bGrenadeThrown;
    // GRENADE_2 first eases the arm blend up to 1 so the hand sinks, then hides the hand and eases
    // the lowering blend to 0 so the weapon comes back, ending in READY.
    const float dt = m_fFrameTime;
    if (m_dwWeaponState == GRENADE_1) {
        m_fThrowTimer += dt;
        if (m_fThrowTimer >= GRENADE_RELEASE && !m_bGrenadeThrown) {
            m_bGrenadeThrown = 1;
            ThrowGrenade();
        }
        // The pin is out: a hand whose swing ends early (or that is missing)
        // still lets its grenade go first.
        if (m_bGrenadeThrown && ArmAnimationEnded(m_hGrenadeHand)) m_dwWeaponState = GRENADE_2;
        return;
    }
    if (m_dwWeaponState != GRENADE_2) return;
    // With nothing in hand there is no weapon to bring back, so the hand and both blends jump to
    // their rest values at once.
    if (!m_pCurrentWeapon) {
        m_bArmVisible = 0;
        m_fArmBlend = 1.0f;
        m_fGrenadeLowerBlend = 0;
        m_dwWeaponState = READY;
        return;
    }
    // The two phases run one after the other: the hand keeps showing until it has fully sunk, and
    // only then does the weapon start to rise.
    if (m_fArmBlend < 1.0f) {
        m_fArmBlend = std::min(1.0f, m_fArmBlend + ARM_SPEED * dt);
        return;
    }
    m_bArmVisible = 0;
    m_fGrenadeLowerBlend = std::max(0.0f, m_fGrenadeLowerBlend - ARM_SPEED * dt);
    if (m_fGrenadeLowerBlend <= 0.0f) m_dwWeaponState = READY;
}

void CWeaponMgr::ThrowGrenade() {
    // The camera's forward axis is tipped up by GRENADE_LIFT before normalising, so even a level
    // look throws upward; the grenade starts GRENADE_AHEAD along that line from the hand, whose
    // offset PlaceArms stores on the camera.
    const math::Vec3 direction =
        math::Vec3Normalize(g_Camera.Orientation().forward + math::Vec3(0.0f, GRENADE_LIFT, 0.0f));
    const math::Vec3 impulse = direction * GRENADE_IMPULSE;
    AddObjectParams params;
    params.dwType = OT_MESH;
    params.dwFlags = GRENADE_FLAGS;
    params.dwFlags2 = GRENADE_FLAGS2;
    params.dwFlags3 = KIND_LIVE_GRENADE;
    // snprintf with %s cuts an overlong model name to the buffer and still terminates it.
    std::snprintf(params.szFileName, sizeof params.szFileName, "%s", THROWN_GRENADE_MODEL);
    params.vPosition = g_Camera.GetPosition() + g_Camera.m_vHandOffset + direction * GRENADE_AHEAD;
    ObjectRecord* h = g_Engine.AddObject(params);
    // A refused add only logs; the grenade counted off in ThrowGrenadeRequest is not given back.
    if (!h) {
        g_Console.Print("Nie dodalem granatu!");
        return;
    }
    RigidBodyPhysicsParams body;
    body.Reset();
    body.iShape = GRENADE_SHAPE;
    body.fMass = GRENADE_MASS;
    body.fFrictionCoef = GRENADE_FRICTION;
    body.bSpherePreset = 1;
    SetObjectRigidBodyPhysicsParams(h, body);
    // A zero reference means no body was added, and then no impulse is applied.
    h->dwRigidBody = g_RigidBodySimulation.RefOf(g_RigidBodySimulation.AddBody(h));
    // Pushing at kSpinArm off the centre rather than at the centre gives the grenade spin as well
    // as flight.
    if (h->dwRigidBody) g_RigidBodySimulation.ApplyImpulse(h, h->vPosition + kSpinArm, impulse);

    // The death parameters carry explosion debris with GRENADE_STRENGTH as the power coefficient,
    // and fDeathCountdown carries the fuse, GRENADE_FUSE.
    DeathParams death;
    death.bOn = 1;
    death.bExplosionDebris = 1;
    death.fExplosionPowerCoef = GRENADE_STRENGTH;
    SetObjectDeathParams(h, death);
    h->fDeathCountdown = GRENADE_FUSE;
}

// ---- The knife -------------------------------------------------------------------------------

void CWeaponMgr::KnifeRequest() {
    // A second stab cannot start until the knife is back at KNIFE_NONE; a stab may cut into
    // firing, reloading or a lowered weapon, but not a switch, a draw or a throw.
    if (!WeaponsEnabled || m_dwKnife) return;
    switch (m_dwWeaponState) {
    case READY:
    case FIRING:
    case RELOADING:
    case LOWERED:
        break;
    default:
        return;
    }
    // A running reload is abandoned before its rounds move: PlayIdleAnim sets READY, so
    // UpdateState never reaches the RELOADING fill.
    if (m_dwWeaponState == RELOADING) {
        StopWeaponSound();
        PlayIdleAnim();
    }
    // Blend 0 is the knife fully down; UpdateKnife raises it from there.
    m_fKnifeBlend = 0;
    m_dwKnife = KNIFE_RAISING;
    AimOff();
    // The stab's jolt: a quick nod and a slower turn, felt for half a second
    // within 1000 units of the eye.
    ShakeScreenParams shake;
    shake.bOn = 1;
    shake.fAmplitude1 = 8.0f, shake.fPeriod1 = 0.8f;
    shake.fAmplitude2 = 30.6f, shake.fPeriod2 = 3.5f;
    shake.fAmplitude3 = shake.fPeriod3 = 0.0f; // a roll would tilt the horizon
    shake.fDistance = 1000.0f;
    shake.fDuration = 0.5f;
    g_Camera.ShakeScreen(shake, g_Camera.GetPosition());
    g_SoundMgr.PlaySoundOnce(KNIFE_STAB_SOUND, 1.0f, 0.0f);
}

void CWeaponMgr::UpdateKnife() {
    // One step raises or lowers the blend by KNIFE_SPEED per second; each phase clamps the blend
    // to 0..1 and moves to the next phase only when it reaches its end.
    const float step = KNIFE_SPEED * m_fFrameTime;
    switch (m_dwKnife) {
    case KNIFE_RAISING:
        m_fKnifeBlend = std::min(1.0f, m_fKnifeBlend + step);
        if (m_fKnifeBlend < 1.0f) return;
        m_dwKnife = KNIFE_STABBING;
        PlayArmAnimation(m_hKnifeArm, KNIFE_STAB_ANIM, false);
        return;
    // KnifeStab runs on every frame of the stab animation, not once, so the trace follows the
    // blade's socket through the swing.
    case KNIFE_STABBING:
        KnifeStab();
        if (ArmAnimationEnded(m_hKnifeArm)) m_dwKnife = KNIFE_LOWERING;
        return;
    case KNIFE_LOWERING:
        m_fKnifeBlend = std::max(0.0f, m_fKnifeBlend - step);
        if (m_fKnifeBlend > 0.0f) return;
        m_dwKnife = KNIFE_NONE;
        // Back at rest the arm loops its rest animation, ready for the next request.
        PlayArmAnimation(m_hKnifeArm, KNIFE_ARM_REST, true);
        return;
    // An unknown phase is cleared, so the knife cannot hold Update's frame for good.
    default:
        m_dwKnife = KNIFE_NONE;
        return;
    }
}

// The trace runs from the eye through the blade's socket, stretched to KNIFE_REACH: were the tip 2
// units from the eye and KNIFE_REACH 40, toward is scaled by 20 and the segment ends 40 units out.
void CWeaponMgr::KnifeStab() {
    math::Vec3 tip;
    if (!m_hKnifeArm || !ReadObjectSocket(m_hKnifeArm, KNIFE_SOCKET, &tip, nullptr)) {
        g_Console.Print("Knife stab socket read failed");
        return;
    }
    const math::Vec3 eye = g_Camera.GetPosition();
    const math::Vec3 toward = tip - eye;
    const float length = math::Vec3Length(toward);
    // A tip at the eye gives no direction; the negated test also turns away a NaN length.
    if (!(length > 0.0f)) return;
    const math::Vec3 end = eye + toward * (KNIFE_REACH / length);
    SegmentHit hit;
    // Only skinned-mesh objects are looked up as characters; the player's own object is passed to
    // the trace.
    if (!TraceSegment(eye, end, ObjectFilter10, g_Player.m_hObject, &hit) || !hit.hObject ||
        hit.hObject->dwType != OT_SKINMESH)
        return;
    strpostac* p = g_PostacMgr.FindByObject(hit.hObject);
    if (!p) return;
    // A character already dying takes the later frames' stabs as nothing.
    if (!p->bDead && !SurvivesKnife(*p)) g_PostacMgr.Zabij(p, eye);
    // Blood spawns on any character hit, dead and knife-proof ones included, with no orientation.
    for (const char* blood : kKnifeBlood)
        g_FxMgr.SpawnFxByName(blood, &hit.vPoint, nullptr);
}
