// The shots of the weapon manager: the fire request, the player's bullet with
// its spread, recoil and kick, the shotgun's volley, the launchers' aim test,
// the bullets of other shooters with their tracers, and the bullet marks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/FileHelpers.h"
#include "app/Mouse.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/Renderer.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Filters.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

// The kick strength is 0.2 x (mouse pitch + this), so it follows the view's pitch; at pitch 0 that
// is about 0.314 before the per-shot factors.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
// A single-shot weapon waits for its shot animation while nearer the hip
// than this; the shot animation plays only there too.
constexpr float kHipAim = 0.2f;
// Above this aim progress a bullet's kick strength is scaled by 0.95 and a launcher's by 0.5.
constexpr float kKickAimFrom = 0.05f;
// A weapon's last-shot delay counts only when it is set above this; smaller values fall back to
// the normal shot delay.
constexpr float kLastDelayFrom = 0.1f;
// Every shot sets the recoil phase and speed to these; a launcher's kick strength is fixed, where
// a bullet's comes from `KickOf`.
constexpr float kKickPhase = 1.0f, kKickSpeed = 2.0f, kLauncherKick = 0.5f;
// The shotgun fires `FireShot` this many times, but `Fire` takes one round for the whole volley.
constexpr uint32_t kShotgunPellets = 6;
// Launchers trace the aim this far; a hit nearer the muzzle than the second value gets only an
// effect, placed at the third value's share of the way from muzzle to hit.
constexpr float kLauncherAimRange = 10000.0f, kLauncherNearWall = 128.0f, kLauncherEffectAt = 0.8f;
// Handed to every segment query this file makes.
constexpr float kCoarseDistance = 5000.0f;
// The characters hear a shot through walls within the first radius and see
// or hear it in the open within the second.
constexpr float kShotHeard = 640.0f, kShotSeen = 2048.0f;
constexpr int32_t kShotFlag = 1, kShotKind = 2;
// Tracers fly at this speed and end where the bullet ended.
constexpr float kTracerSpeed = 4400.0f;
// A tracer's scale: width on x and y, length on z.
constexpr float kTracerWidth = 1.8f, kTracerLength = 32.0f;
constexpr uint32_t kTracerFlags = 1; // shown
// Bullet marks.
constexpr float kMarkSize = 6.0f, kMarkLift = 0.3f, kMarkJitter = 0.2f, kMarkLife = 22.0f;
// A hit normal whose y reaches this in size counts as floor or ceiling, and its mark lies flat.
constexpr float kFloorNormal = 0.95f;
// A hit object with this bit in its flags gets no mark.
constexpr uint32_t kDeadOrHidden = 0x2000;
// Every mark is spawned under this name; `LiveMarks` counts a kept slot only while its instance
// still bears it.
constexpr const char* kMarkName = "slad_kuli";

// The installed actor hooks; every bullet hit goes to their `OnBulletHit`.
const actorhooks::Hooks& Game() {
    return actorhooks::Installed();
}

// A value of random sign up to half the size: rand() x s / 65536.
float SpreadComponent(float s) {
    // The sign takes a second `os::Rand` draw, so each component uses two.
    const float v = float(os::Rand()) * s / 65536.0f;
    return (os::Rand() & 1) ? -v : v;
}

// Picks the side of the yaw kick.
float RandomSign() {
    return (os::Rand() & 1) ? -1.0f : 1.0f;
}

// One of the list at random when it holds any, else its first (null) entry.
FxDescription* PickFx(const ItemDescription::FxList& list) {
    // Only the first 8 entries are ever picked, whatever the count; e.g. count 3 and a draw of 10
    // pick entry 1.
    return list.dwCount > 0 ? list.pFx[uint32_t(os::Rand()) % std::min<uint32_t>(list.dwCount, 8)]
                            : list.pFx[0];
}

// The view's kick strength of a bullet by weapon id.
float KickOf(uint32_t id) {
    // Ids 0, 1 and 2 have their own strengths; every other id gets 0.16.
    switch (id) {
    case 0:
        return 0.24f;
    case 1:
        return 0.22f;
    case 2:
        return 0.1f;
    default:
        return 0.16f;
    }
}

// A texture the renderer does not know is treated as material kind 0.
int SurfaceOfHit(const SegmentHit& hit) {
    const strtexture* t = g_Renderer.GetTexture(hit.dwTextureId);
    return ItemDescription::SurfaceOfTextureKind(t ? int(t->desc.dwMaterial) : 0);
}

} // namespace

// The excluded object travels as the filter's argument. True only when the test succeeds and
// reports a hit; `hit` may still be written when it returns false.
bool CWeaponMgr::TraceSegment(const math::Vec3& from, const math::Vec3& to, ObjectFilterFn filter,
                              ObjectRecord* excluded, SegmentHit* hit) {
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    query.pFilter = filter;
    query.pFilterArgument = excluded;
    query.fCoarseDistance = kCoarseDistance;
    return g_IntersectSegment.Test(query, hit) && hit->bHit;
}

// ---- The request ------------------------------------------------------------------------------

bool CWeaponMgr::ReadyToFire(const ItemSlot* weapon, const ItemDescription* d) const {
    // Any state other than FIRING is ready at once, since `Fire` has already turned away
    // reloading, drawing and throwing. A single-shot weapon near the hip also waits for its
    // non-looping shot animation to end. With an empty magazine the last-shot delay, when set, is
    // what holds back the reload that `Fire` then starts.
    if (m_dwWeaponState != FIRING) return true;
    if (d->bSingleShot && !m_bAnimLoop && m_fAimProgress <= kHipAim && !AnimationEnded()) return false;
    const float delay =
        d->fShootDelayLast > kLastDelayFrom && weapon->dwMagazine == 0 ? d->fShootDelayLast : d->fShootDelay;
    return weapon->fTimeSinceShot >= delay;
}

void CWeaponMgr::Fire() {
    // Every request is counted, including those that do nothing.
    ++m_dwFireRequests;
    ItemSlot* weapon = m_pCurrentWeapon;
    if (!weapon || !weapon->pDescription || m_bHiddenForCutScene || m_fSwitchDirection != 0.0f ||
        m_bLowered || m_dwWeaponState == LOWERED || m_dwKnife)
        return;
    const ItemDescription* d = weapon->pDescription;
    // The trigger flags are set before the state checks, so a click during a reload or draw still
    // uses up a single-shot weapon's trigger until it is released.
    if (d->bSingleShot && !m_bTriggerReleased) return;
    m_bTriggerHeld = 1;
    m_bTriggerReleased = false;
    switch (m_dwWeaponState) {
    case RELOADING:
    case DRAWING:
    case GRENADE_1:
    case GRENADE_2:
        return;
    default:
        break;
    }
    // Without a shoot socket there is neither a shot nor a reload.
    if (!ReadyToFire(weapon, d) || !d->szShootSocket[0]) return;
    if (weapon->dwMagazine == 0) {
        Reload();
        return;
    }
    // Only hip shots play an animation. The last-bullet animation is chosen when one round is left
    // and the description names one.
    if (m_fAimProgress <= kHipAim) {
        const bool last = weapon->dwMagazine == 1 && d->szAnims[ItemDescription::LAST_BULLET_SHOOT][0];
        const char* anim = AnimName(last ? ItemDescription::LAST_BULLET_SHOOT : ItemDescription::SHOOT);
        const bool loop = !d->bSingleShot && !d->bRocketLauncher;
        // A looping shot animation already running goes on rather than restart.
        if (!(loop && m_bAnimLoop && std::strcmp(m_szAnim, anim) == 0)) PlayAnim(anim, loop);
    }
    // Only a shot from READY opens a burst; `ShotSpread` gives an automatic weapon's opening shot
    // no spread.
    m_bFirstShot = m_dwWeaponState == READY;
    m_dwWeaponState = FIRING;
    // Taken before the shot type is chosen, so the shotgun's six pellets cost one round.
    --weapon->dwMagazine;
    PlayShootSound(d);
    if (weapon->bShotgun)
        FireShotgun();
    else if (!d->bRocketLauncher && !d->bGrenadeLauncher)
        FireShot();
    else
        FireLauncher();
}

void CWeaponMgr::PlayShootSound(const ItemDescription* d) {
    const ItemDescription::SoundList& sounds = d->ShootSound;
    // The count is capped at the list's size. With fewer than two names the first is used, and an
    // empty name plays nothing.
    const uint32_t count = std::min<uint32_t>(sounds.dwCount, ItemDescription::MAX_LIST);
    const char* name = count >= 2 ? sounds.szNames[uint32_t(os::Rand()) % count] : sounds.szNames[0];
    if (name[0]) g_SoundMgr.PlaySoundOnce(name, 1.0f, 0.0f);
}

// ---- The player's bullets ---------------------------------------------------------------------

float CWeaponMgr::ShotSpread(const SpreadInputs& in) {
    // The first rule that matches wins, so an automatic's opening shot is exact even for weapon 4
    // without a scope. For example, weapon 2 aimed past 0.5 while crouched gets 0.08 x 0.6 x 0.6 =
    // 0.0288.
    if (in.bShotgun) return 0.12f;
    if (in.bFirstShot && !in.bSingleShot) return 0.0f;
    if (in.dwWeaponId == 4) return in.bScope ? 0.0f : 0.25f;
    if (in.dwWeaponId == 1 && in.bScope) return 0.03f;
    if (in.bPathMovement && !in.bAiming && !in.bCrouched) {
        if (in.dwWeaponId == 1) return 0.12f;
        if (in.dwWeaponId == 2) return 0.16f;
    }
    float s = in.dwWeaponId == 2 ? 0.08f : 0.05f;
    if (in.fAimProgress > 0.5f) s *= 0.6f;
    if (in.bCrouched) s *= 0.6f;
    return s;
}

// The view always pitches by the drawn amount and turns sideways by its `yawShare` part, to a
// random side.
void CWeaponMgr::KickView(float strength, float yawShare) {
    const float k = RandomFloat(strength);
    g_Mouse.m_State.pitch -= k;
    g_Mouse.m_State.yaw += k * yawShare * RandomSign();
}

// Reads the shoot socket's position on the held model; the socket's orientation is discarded.
bool CWeaponMgr::Muzzle(math::Vec3* at) const {
    const ItemSlot* weapon = m_pCurrentWeapon;
    if (!weapon || !weapon->pDescription || !weapon->hHeldModel) return false;
    orientation o;
    return ReadObjectSocket(weapon->hHeldModel, weapon->pDescription->szShootSocket, at, &o);
}

void CWeaponMgr::FireShot() {
    ItemSlot* weapon = m_pCurrentWeapon;
    if (!weapon || !weapon->pDescription || m_bHiddenForCutScene) return;
    const ItemDescription* d = weapon->pDescription;
    // A scoped weapon shows no muzzle flash while aimed.
    const bool scope = m_bScopeZoom && d->bSnajperCelownik;
    if (!(d->bSnajperCelownik && m_bAiming)) {
        FxDescription* flash = PickFx(d->PlayerShootFx);
        if (flash && weapon->hHeldModel) g_FxMgr.SpawnFx(flash, weapon->hHeldModel, d->szShootSocket, 0);
    }
    m_fHitBack = std::min(d->fHitBack, 1.0f);
    m_fKick = KickOf(weapon->dwWeaponId);
    m_fKickPhase = kKickPhase;
    m_fKickSpeed = kKickSpeed;
    weapon->fTimeSinceShot = 0;

    float strength = 0.2f * (float(g_Mouse.m_State.pitch) + kHalfPi);
    if (m_fAimProgress > kKickAimFrom) strength *= 0.95f;
    // At pitch 0 from the hip this kicks by up to about 0.00314; a scope's zoom cuts that to a
    // fifth.
    KickView(strength * 0.01f * (scope ? 0.2f : 1.0f), 0.1f);

    math::Vec3 muzzle;
    // The characters' noise event and the light flash need a readable muzzle socket.
    if (Muzzle(&muzzle)) {
        g_PostacMgr.AddEvent(muzzle, kShotHeard, kShotSeen, kShotFlag, kShotSeen, kShotKind, 0, 0);
        g_Renderer.AddFlash(muzzle.data());
    }

    SpreadInputs in{};
    in.dwWeaponId = weapon->dwWeaponId;
    in.bShotgun = weapon->bShotgun != 0;
    in.bSingleShot = d->bSingleShot != 0;
    in.bFirstShot = m_bFirstShot != 0;
    in.bScope = scope;
    in.bAiming = m_bAiming != 0;
    in.bCrouched = g_Player.m_bCrouched;
    in.bPathMovement = g_Player.m_bBezierFast;
    in.fAimProgress = m_fAimProgress;
    const float s = ShotSpread(in);
    m_vLastSpread = {};
    if (s > 0.0f) {
        m_vLastSpread.x = SpreadComponent(s);
        m_vLastSpread.y = SpreadComponent(s);
        m_vLastSpread.z = SpreadComponent(s);
    }
    // The spread is added to the unit forward vector and the sum normalised, so s is not an angle;
    // a zero-length sum is left undivided.
    math::Vec3 direction = g_Camera.Orientation().forward + m_vLastSpread;
    float length = math::Vec3Length(direction);
    if (length == 0.0f) length = 1.0f;
    direction = direction / length;

    const math::Vec3 eye = g_Camera.GetPosition();
    const math::Vec3 end = eye + direction * SHOT_RANGE;
    SegmentHit hit;
    // The bullet leaves from the camera, not the muzzle, and excludes no object; hits beyond the
    // shot range are ignored.
    if (TraceSegment(eye, end, ObjectFilter2, nullptr, &hit) && hit.fDistance < SHOT_RANGE)
        Game().OnBulletHit(d, &hit, g_Player.m_hObject, 0, 0, 1.0f);
    m_fWorldTime = 0;
}

void CWeaponMgr::FireShotgun() {
    // Each pellet repeats the flash, the recoil and the view's kick, so a volley kicks six times.
    for (uint32_t i = 0; i < kShotgunPellets; ++i)
        FireShot();
}

void CWeaponMgr::FireLauncher() {
    ItemSlot* weapon = m_pCurrentWeapon;
    if (!weapon || !weapon->pDescription || m_bHiddenForCutScene) return;
    const ItemDescription* d = weapon->pDescription;
    FxDescription* flash = PickFx(d->PlayerShootFx);
    if (flash && weapon->hHeldModel) g_FxMgr.SpawnFx(flash, weapon->hHeldModel, d->szShootSocket, 0);
    m_fHitBack = std::min(d->fHitBack, 1.0f);
    m_fKick = kLauncherKick;
    m_fKickPhase = kKickPhase;
    m_fKickSpeed = kKickSpeed;
    weapon->fTimeSinceShot = 0;

    // Kick multiplier: 0.5 when aimed, times 0.6 when crouched; at pitch 0 standing at the hip the
    // kick is up to about 0.0126 on both axes.
    float m = m_fAimProgress > kKickAimFrom ? 0.5f : 1.0f;
    if (g_Player.m_bCrouched) m *= 0.6f;
    KickView(0.2f * (float(g_Mouse.m_State.pitch) + kHalfPi) * m * 0.04f, 1.0f);

    math::Vec3 muzzle;
    const bool hasMuzzle = Muzzle(&muzzle);
    if (hasMuzzle) g_Renderer.AddFlash(muzzle.data());
    const math::Vec3 eye = g_Camera.GetPosition();
    const math::Vec3 end = eye + g_Camera.Orientation().forward * kLauncherAimRange;
    SegmentHit hit;
    const bool hitSomething = TraceSegment(eye, end, ObjectFilter2, nullptr, &hit);
    // The near-wall case needs a muzzle; without one the projectile always leaves from the eye.
    if (hasMuzzle && hitSomething && math::Vec3Distance(muzzle, hit.vPoint) < kLauncherNearWall) {
        // Too near to launch: the blast is only seen on the wall.
        const ItemDescription::FxList& list = d->HitFx[SurfaceOfHit(hit)];
        // A surface with no hit effects falls back to the first concrete effect.
        FxDescription* fx = list.dwCount > 0 ? PickFx(list) : d->HitFx[ItemDescription::CONCRETE].pFx[0];
        // For example, a wall 100 units from the muzzle gets its effect 80 units out.
        const math::Vec3 at = muzzle + (hit.vPoint - muzzle) * kLauncherEffectAt;
        if (fx) g_FxMgr.SpawnFxAt(fx, &at, nullptr);
    } else {
        // The projectile leaves the muzzle (the eye when the held model has
        // none) toward the aim point.
        const math::Vec3 from = hasMuzzle ? muzzle : eye;
        // On a miss the projectile aims at the far end of the 10000-unit trace.
        const math::Vec3 to = hitSomething ? hit.vPoint : end;
        orientation aim = g_Camera.Orientation();
        // When start and aim point coincide, the camera's orientation is kept.
        if (math::Vec3Length(to - from) > 0.0f) aim.SetDirection(math::Vec3Normalize(to - from));
        if (d->bRocketLauncher)
            LaunchRocket(weapon, from, aim, g_Player.m_hObject);
        else
            LaunchGrenadeShell(weapon, from, aim, g_Player.m_hObject);
    }
    m_fWorldTime = 0;
}

// ---- Other shooters' bullets ------------------------------------------------------------------

void CWeaponMgr::FireBullet(const ItemDescription* weapon, const math::Vec3& muzzle, const orientation& o,
                            ObjectRecord* shooter, int32_t target, float factor) {
    if (!weapon) return;
    // The counters and the last shooter and muzzle are updated before any trace, for every
    // non-null weapon.
    ++m_dwBulletsFired;
    m_hLastShooter = shooter;
    m_vLastMuzzle = muzzle;
    math::Vec3 direction = o.forward;
    float length = math::Vec3Length(direction);
    if (length == 0.0f) length = 1.0f;
    direction = direction / length;
    // Only non-player shooters light a muzzle flash here.
    if (!g_Player.IsPlayerObject(shooter)) g_Renderer.AddFlash(muzzle.data());
    math::Vec3 end = muzzle + direction * BULLET_RANGE;
    SegmentHit hit;
    if (TraceSegment(muzzle, end, ObjectFilter10, shooter, &hit)) {
        Game().OnBulletHit(weapon, &hit, shooter, 0, target, factor);
        // A hit shortens the tracer to the hit point.
        end = hit.vPoint;
    }
    const float distance = math::Vec3Distance(muzzle, end);
    // A bullet whose hit lies on the muzzle gets no tracer.
    if (distance <= 0.0f) return;
    orientation along;
    along.SetDirection(direction);
    // The tracer lives as long as it takes to reach the end; e.g. 2200 units is 0.5 s, and a miss
    // over 24000 units is about 5.45 s.
    SpawnTracer(weapon, shooter, muzzle, along, distance / kTracerSpeed, kTracerFlags);
}

FxInstance* CWeaponMgr::SpawnTracer(const ItemDescription* weapon, ObjectRecord* shooter,
                                    const math::Vec3& muzzle, const orientation& o, float lifeTime,
                                    uint32_t renderFlags) {
    FxDescription tracer;
    tracer.Orientation = o;
    tracer.Reset();
    tracer.dwType = FX_STREAK;
    tracer.dwRenderFlags = renderFlags;
    tracer.vPos = muzzle;
    tracer.bMove = 1;
    // The velocity is the orientation's forward axis times the speed; `FireBullet` hands in a
    // normalised direction.
    tracer.vVel = o.forward * kTracerSpeed;
    tracer.fLifeTime = lifeTime;
    tracer.vScale = {kTracerWidth, kTracerWidth, kTracerLength};
    tracer.hOwner = shooter;
    tracer.bWarmStreak = weapon ? weapon->bBrightBullet : 0;
    FxInstance* fx = g_FxMgr.SpawnFx(&tracer, nullptr, nullptr, 0);
    // The weapon description is attached only to a spawned instance with a non-zero index.
    if (fx && fx->dwIndex) g_FxMgr.Cold(*fx).pItemDescription = weapon;
    return fx;
}

// ---- Bullet marks -----------------------------------------------------------------------------

uint32_t CWeaponMgr::LiveMarks() {
    uint32_t live = 0;
    for (const FxInstance*& fx : m_pMarks) {
        // Prunes slots whose instance is no longer in use or now carries another name, then counts
        // the rest.
        if (fx && (!fx->bInUse || std::strcmp(g_FxMgr.Cold(*fx).szName, kMarkName) != 0)) fx = nullptr;
        live += fx != nullptr;
    }
    return live;
}

// The weapon description is not used.
void CWeaponMgr::AddBulletMarkAtHit(const ItemDescription*, const SegmentHit* hit) {
    const ObjectRecord* h = hit ? hit->hObject : nullptr;
    if (!h || h->bToDelete || !h->bUsed || h->dwRigidBody || h->pSound || h->bActionRunning ||
        h->Bezier.bActive || h->BezierState.bMoving || (h->dwFlags & kDeadOrHidden))
        return;
    if (SurfaceOfHit(*hit) == ItemDescription::WATER) return;
    if (LiveMarks() >= MAX_BULLET_MARKS) return;

    FxDescription mark;
    mark.Reset();
    std::snprintf(mark.szName, sizeof mark.szName, "%s", kMarkName);
    mark.dwType = FX_SPRITE;
    std::snprintf(mark.szFilenames[0], sizeof mark.szFilenames[0], "%s", BULLET_MARK_TEXTURE);
    mark.dwFilenameCount = 1;
    mark.vScale = {kMarkSize, kMarkSize, kMarkSize};
    mark.vColors[0] = {255.0f, 255.0f, 255.0f};
    mark.dwColorCount = 1;
    mark.fAlphas[0] = 255.0f;
    mark.dwAlphaCount = 1;
    mark.fLifeTime = kMarkLife;
    // Lifted 0.3 along the normal, then jittered up to 0.1 on each axis.
    math::Vec3 at = hit->vPoint + hit->vNormal * kMarkLift;
    at.x += SpreadComponent(kMarkJitter);
    at.y += SpreadComponent(kMarkJitter);
    at.z += SpreadComponent(kMarkJitter);
    // A wall's mark faces out along the normal; a floor's or ceiling's lies flat.
    orientation facing;
    const bool flat = std::fabs(hit->vNormal.y) >= kFloorNormal;
    if (flat) {
        mark.bFlatRotation = 1;
    } else {
        mark.bUseRotation = 1;
        facing.SetDirection(hit->vNormal);
    }
    FxInstance* fx = g_FxMgr.SpawnFxAt(&mark, &at, flat ? nullptr : &facing);
    // Slot 0 is the effects' answer to a refused spawn.
    if (!fx || !fx->dwIndex || !fx->bInUse) return;
    // `LiveMarks` has just freed dead slots and found fewer than 40 live, so a free slot exists
    // here.
    for (const FxInstance*& kept : m_pMarks)
        if (!kept) {
            kept = fx;
            return;
        }
}
