// The characters' engagement: the contact test that switches a character
// who notices the player, the shooting cadence, the shot itself (its noise,
// aim, spread, sway, wall check and the bullet through the weapon manager),
// the aim's sway, the laser sight's beam, cartridge cases and rockets.
//
// Nothing here allocates: the effects are built in records on the stack and
// copied by the effect manager. A missing socket is a console line and the
// shot goes on from the character's position; an empty magazine reloads.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacHelpers.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/LaserMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/Filters.h"
#include "world/ObeCamera.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

using postac::HeldDescription;
using postac::ScriptedCamera;
using postac::Trace;

// Lets a character react when it notices the player, paces its firing, and carries out each shot.
// UpdateStrzal runs every frame, counts the shot timer up from a negative delay, and calls
// StrzalWlasciwy once the timer reaches zero; FireStrzalHero fires forced shots at times set by
// the phase. A shot raises a noise event, finds the muzzle, picks an aim point, bends the aim by
// dispersion and sway, refuses a shot into a near wall, then fires bullets through the weapon
// manager while the model carries the shooting flag. UpdateAimSway advances the sway phase and
// jitter that both the shot and UpdateLaserSight read, and ResetAimSway restarts the burst
// counter. EjectShell and LaunchRocket build effect records and hand them to the effect manager.
constexpr int32_t kContactFrames = 240;
// After a load, shots are held back for the first 200 level frames.
constexpr int32_t kLoadedQuietFrames = 200;
// kNoDelay is the wait after a shot from a weapon with no delay; kSlowCadence lengthens the delay
// of a weapon that does not fire in bursts.
constexpr float kNoDelay = 0.1f, kSlowCadence = 1.5f;
// The noise of a shot: heard directly, through walls, seen.
constexpr float kShotHeard = 880.0f, kShotThroughWalls = 1400.0f, kShotSeen = 2048.0f;
// Heights above the character's position at which the two noise events of a shot are placed.
constexpr float kShotLow = 64.0f, kShotHigh = 136.0f;
constexpr float kAimAhead = 1024.0f, kCharacterAimHeight = 32.0f;
constexpr float kSpreadShare = 0.4f;
constexpr float kBlastSeconds = 5.0f, kLaserBlastSeconds = 10.0f;
// Wall check: it starts 16 behind the muzzle, reaches 0.8 of the distance to the target's eye,
// ignores hits farther than 640, and is skipped when the eye is within 96.
constexpr float kWallBack = 16.0f, kWallReach = 0.8f, kWallNear = 640.0f, kWallMinTarget = 96.0f;
constexpr float kShotRange = 16000.0f, kSniperRange = 30000.0f;
constexpr uint32_t kShooting = 128; // the model's flag while its own bullet flies
// A shotgun fires six pellets, and each one is turned by up to RandomFloat(0.05) about both axes.
constexpr int kPellets = 6;
constexpr float kPelletTurn = 0.05f;
// While the character is dead the burst counter stays at 10, which is above 8, so the spread is
// scaled by 0.7.
constexpr int32_t kDyingBurst = 10;
constexpr float kLaserLength = 4000.0f, kLaserTestLimit = 5000.0f;
// Cases are thrown only within 1280 of the player.
constexpr float kShellReach = 1280.0f, kShellSpeed = 30.0f, kShellLife = 240.0f;
constexpr const char* kShellModel = "prefabs\\bronie\\luska.x";
constexpr float kRocketHeight = 64.0f;

// The segment's first hit leaving out one object, within the coarse limit.
bool FirstHit(const math::Vec3& from, const math::Vec3& to, ObjectRecord* left, float limit,
              SegmentHit* hit) {
    // The object to leave out goes in as the filter's argument, and the coarse limit bounds the
    // search. The result is true only when the test succeeds and reports a hit, which the test
    // writes into hit.
    SegmentQuery q;
    q.pStart = &from;
    q.pEnd = &to;
    q.pFilter = ObjectFilter10;
    q.pFilterArgument = left;
    q.fCoarseDistance = limit;
    return g_IntersectSegment.Test(q, hit) && hit->bHit;
}

// The wall check's segment: the world without the shooter's body and gun
// (it starts inside them, 16 behind the muzzle) and without the player,
// who is no wall.
bool WallHit(const math::Vec3& from, const math::Vec3& to, ObjectRecord* shooter, ObjectRecord* gun,
             SegmentHit* hit) {
    // The filter is global: it is saved, replaced with one that leaves out the shooter and gun,
    // and restored afterwards, so later segment tests do not keep skipping these two objects.
    const RayTestFilterSettings saved = g_RayTestFilter;
    g_RayTestFilter = RayTestFilterSettings();
    g_RayTestFilter.hExcluded1 = shooter;
    g_RayTestFilter.hExcluded2 = gun;
    SegmentQuery q;
    q.pStart = &from;
    q.pEnd = &to;
    q.pFilter = ObjectFilter16;
    q.fCoarseDistance = kShotRange;
    // A hit on the player's object counts as no wall, so the shot goes ahead.
    const bool found = g_IntersectSegment.Test(q, hit) && hit->bHit && hit->hObject != g_Player.m_hObject;
    g_RayTestFilter = saved;
    return found;
}

} // namespace

// ---- Contact -----------------------------------------------------------------------------------

bool PostacMgr::UpdateKontakt(strpostac* p) {
    const strFaza* f = p ? p->pFaza : nullptr;
    // Contact needs a phase that lists at least one contact phase and does not ignore the player.
    // This also rules out a modulo by zero at the random pick below.
    if (!f || p->bDead || !f->on_kontakt_count || f->ignore_player) return false;
    // There is no contact during the first 240 level frames, or once the player is dead or the
    // mission has failed.
    if (actorhooks::Installed().LevelFrame() < kContactFrames || PlayerDead || MissionFailed) return false;
    bool contact = false;
    // Seeing the target within the contact distance counts as contact; a positive kat_kontaktu
    // then narrows it to a cone, in radians, around the body's flat forward. Example: with
    // kat_kontaktu 0.5, a target 0.7 off the facing gives no contact.
    if (p->bSeesTarget && p->fDistanceToTarget <= p->fContactDistance) {
        contact = true;
        const float angle = p->pDsc ? p->pDsc->kat_kontaktu : 0.0f;
        if (angle > 0.0f) {
            const math::Vec3 to = math::Vec3FlatNormalize(p->vTargetPosition - p->vPosition);
            // The dot product of two unit vectors can drift past 1 through rounding, and acos
            // would then give NaN; the clamp prevents that.
            const float cosine =
                std::clamp(math::Vec3Dot(math::Vec3FlatNormalize(p->oBody.forward), to), -1.0f, 1.0f);
            contact = std::acos(cosine) <= angle;
        }
    }
    // An event the character hears also counts as contact, even without sight.
    if (!contact && !HearsEvent(p, false)) return false;
    // Contact sounds have no keyword that fills them: none plays here.
    if (p->bWalkingPath) ResetPath(p);
    // The list length is capped at kMaxPhaseList before a random entry picks the next phase.
    const uint32_t count = std::min<uint32_t>(f->on_kontakt_count, postac::kMaxPhaseList);
    SetFaza(p, f->on_kontakt[uint32_t(os::Rand()) % count]);
    return true;
}

// ---- The cadence -------------------------------------------------------------------------------

void PostacMgr::UpdateStrzal(strpostac* p) {
    const strFaza* f = p ? p->pFaza : nullptr;
    if (!f || p->bDead) return;
    Trace(p, " - UpdateStrzal");
    // A phase with no strzal_value fires only if it is a bot phase or the character is stuck to a
    // marker.
    if (f->strzal_value == 0.0f && !f->bot && !p->bStick) return;
    // force_shot overrides bNoShoot.
    if (p->bNoShoot && !f->force_shot) return;
    if (f->bot && p->bWalkingPath) return;
    if (p->bBot && !p->bSeesTarget) return;
    if (!p->bCanShoot) return;
    Trace(p, " - UpdateStrzal po pierwszych sprawdzeniach");
    // The start delay is the respawn's first timer, counting down.
    if (p->fRespawnTimers[0] > 0.0f && !p->bWasShooting && !f->strzal_mesh[0] && !f->force_shot && !p->bBot) {
        Trace(p, "wychodze 0");
        return;
    }
    // After a shot the timer is negative and counts up by frame time. Example: fShootDelay 0.2 on
    // a non-burst weapon gives -0.3, about 18 frames at 60 per second.
    p->fShotTimer += m_fFrameTime;
    if (p->fShotTimer < 0.0f) {
        Trace(p, "wychodze 1");
        return;
    }
    const bool burst = p->pDsc && p->pDsc->burst;
    if (burst && p->fBurstWait > 0.0f) {
        Trace(p, "wychodze -burst wait");
        return;
    }
    const ItemDescription* d = HeldDescription(p);
    // The timer is reset before the fleeing and game-over checks, so a shot skipped by those
    // checks still waits a full delay.
    p->fShotTimer = d && d->fShootDelay > 0.0f ? -d->fShootDelay * (burst ? 1.0f : kSlowCadence) : -kNoDelay;
    if (f->bot && p->bEnemyFleeing) {
        Trace(p, "wychodze - wrog ucieka");
        return;
    }
    if (PlayerDead || MissionFailed) return;
    StrzalWlasciwy(p, false);
    Trace(p, " -wychodze z UpdateStrzal");
}

void PostacMgr::FireStrzalHero(strpostac* p) {
    const strFaza* f = p ? p->pFaza : nullptr;
    if (!f) return;
    // Each strzal_hero entry is a time into the phase. bShotFired marks it so it fires only once,
    // and all entries that fall due in the same frame fire in that frame.
    const uint32_t count = std::min<uint32_t>(f->strzal_hero_count, postac::kMaxStrzalHero);
    for (uint32_t i = 0; i < count; ++i) {
        if (p->bShotFired[i] || p->fTimeInPhase < f->strzal_hero[i]) continue;
        p->bShotFired[i] = 1;
        StrzalWlasciwy(p, true);
    }
}

// ---- The shot ----------------------------------------------------------------------------------

void PostacMgr::StrzalWlasciwy(strpostac* p, bool forced) {
    if (!p) return;
    Trace(p, " - StrzalWlasciwy");
    ObjectRecord* model = p->hObjects[0];
    if (!model) return;
    const strFaza* f = p->pFaza;
    const bool sniper = f && f->sniper;
    const bool namesMesh = f && f->strzal_mesh[0];
    const bool namesCharacter = f && f->strzal[0];
    // Without a target, a scripted camera, a named mesh, sniper mode or a forced shot there is
    // nothing to aim at.
    if (!p->hTarget && !g_Engine.m_bScriptedCamera && !namesMesh && !sniper && !forced) return;
    ItemSlot* slot = p->pHeldItem;
    const ItemDescription* d = HeldDescription(p);
    if (!slot || !d || !slot->hObject) return;
    const actorhooks::Hooks& hooks = actorhooks::Installed();
    if (hooks.JustLoaded() && hooks.LevelFrame() < kLoadedQuietFrames) return;

    // An empty magazine is refilled to dwAmmo. A normal shot is given up this time, so a reload
    // costs one shot; a forced shot goes ahead from the full magazine.
    if (slot->dwMagazine == 0) {
        slot->dwMagazine = d->dwAmmo;
        if (!forced) {
            if (Debug >= 3) g_Console.Print2(p->szName, " wychodze - reload!");
            return;
        }
    }
    Trace(p, " strzela");
    // The noise is raised before the sight and wall checks, so a shot refused below is still
    // heard.
    for (const float height : {kShotLow, kShotHigh})
        AddEvent(p->vPosition + math::Vec3{0.0f, height, 0.0f}, kShotHeard, kShotThroughWalls, 1, kShotSeen,
                 1, 1, 2, p);

    ObjectRecord* gun = slot->hObject;
    const char* socket = d->szShootSocketEnemy;
    math::Vec3 muzzle = p->vPosition;
    orientation muzzleAxes = p->oBody;
    // An empty socket name uses the character's position; a socket that cannot be read falls back
    // to it as well.
    if (socket[0] && !ReadObjectSocket(gun, socket, &muzzle, &muzzleAxes)) {
        g_Console.Printf("Postac %s nie czyta socketa strzalu: %s", p->szName, socket);
        muzzle = p->vPosition;
        muzzleAxes = p->oBody;
    }
    if (!p->bSeesTarget && !namesCharacter && !namesMesh && !g_Engine.m_bScriptedCamera && !sniper &&
        !forced) {
        if (Debug >= 3) g_Console.Print2(p->szName, " wychodzi ze strzalu (nie widzi gracza)");
        return;
    }

    // The aim point: later rules win.
    math::Vec3 aim = p->vLastSeenPoint;
    if (forced) aim = g_Player.m_vPosition;
    if (p->bDead) aim = muzzle + p->vDyingDirection * kAimAhead;
    if (hooks.CutSceneRunning()) aim = muzzle + muzzleAxes.forward * kAimAhead;
    if (namesCharacter)
        if (const strpostac* c = FindByName(f->strzal, true))
            aim = c->vPosition + math::Vec3{0.0f, kCharacterAimHeight, 0.0f};
    if (namesMesh)
        if (const ObjectRecord* h = g_Engine.FindObjectByName(f->strzal_mesh)) aim = h->vPosition;
    if (sniper) aim = g_Camera.GetPosition();
    orientation o = p->oBody;
    const math::Vec3 line = aim - muzzle;
    // When the line has zero length, the body's orientation is kept.
    if (math::Vec3Length(line) > 0.0f) o.SetDirection(math::Vec3Normalize(line));

    // Spread: 40% of the dispersion, taken in degrees. Example: dispersion 5 gives 2 degrees
    // (0.035); a burst counter of 3 doubles it to 0.070; not sprinting scales it by 0.6 to 0.042;
    // difficulty above 2 scales it by 0.6 again to 0.025.
    float a = math::ToRadian(d->fDispersion * kSpreadShare);
    if (g_Player.m_fTimeSinceExplosion < kBlastSeconds) a *= 4.0f;
    // A counter below 5 doubles the spread, exactly 8 removes it, above 8 scales it by 0.7, and 5
    // to 7 leave it unchanged.
    if (p->iBurstCounter < 5)
        a *= 2.0f;
    else if (p->iBurstCounter == 8)
        a = 0.0f;
    else if (p->iBurstCounter > 8)
        a *= 0.7f;
    if (sniper) a = 0.0f;
    a *= p->bForcedSprint ? 2.0f : 0.6f;
    if (Difficulty > 2) a *= 0.6f;
    // Yaw follows sin(3·fSwayPhase) and pitch follows the jitter, both scaled by the spread.
    o.Rotate(o.up, std::sin(3.0f * p->fSwayPhase) * a);
    o.Rotate(o.right, -2.0f * p->fSwayJitter * a);

    const float toEye = math::Vec3Distance(p->vPosition, p->vTargetEye);
    if (!sniper && !forced && toEye > kWallMinTarget) {
        // The wall segment points toward the last seen point rather than along the swayed aim.
        const math::Vec3 from = muzzle - o.forward * kWallBack;
        const math::Vec3 toSeen = p->vLastSeenPoint - from;
        const float length = math::Vec3Length(toSeen);
        // Its own body and gun left out, or no shot would ever leave.
        SegmentHit hit;
        // Only a hit nearer than 640 refuses the shot. dwWallShots counts the refusals in a row;
        // the cover's peek reads it.
        const bool wall = length > 0.0f &&
                          WallHit(from, from + toSeen / length * (kWallReach * toEye), model, gun, &hit) &&
                          hit.fDistance < kWallNear;
        if (wall) {
            ++p->dwWallShots;
            g_Console.Print2(p->szName, " - Wychodze bo strzal w sciane");
            return;
        }
    }

    p->dwWallShots = 0;
    hooks.AddShotMarker(muzzle);
    p->bHasFired = 1;
    if (f && f->bot) PlayCombatBark(p);
    // The sound and flash lists are capped at MAX_LIST, and an empty list plays nothing.
    if (const uint32_t sounds = std::min<uint32_t>(d->ShootSoundEnemy.dwCount, ItemDescription::MAX_LIST))
        g_SoundMgr.PlaySound3DOnce(d->ShootSoundEnemy.szNames[uint32_t(os::Rand()) % sounds], muzzle.data(),
                                   sniper ? kSniperRange : kShotRange);
    if (const uint32_t flashes = std::min<uint32_t>(d->EnemyShootFx.dwCount, ItemDescription::MAX_LIST))
        if (FxDescription* fx = d->EnemyShootFx.pFx[uint32_t(os::Rand()) % flashes])
            g_FxMgr.SpawnFx(fx, gun, socket, 0);
    // The bullet is skipped under a scripted camera or when the phase sets strzal_slepy; the
    // flash, the case and the magazine count still happen.
    if (!ScriptedCamera() && !(f && f->strzal_slepy)) {
        // The earlier state of the flag is restored afterwards, so a model that already had it
        // keeps it.
        const uint32_t before = model->dwFlags & kShooting;
        SetObjectFlags(model, kShooting, kShooting);
        const int32_t quiet = f && f->dont_alert;
        const float damage = p->fFactors[0];
        if (d->bShotgun) {
            for (int i = 0; i < kPellets; ++i) {
                // A single random sign turns each pellet about both axes.
                const float sign = (os::Rand() & 1) ? 1.0f : -1.0f;
                orientation pellet = o;
                pellet.Rotate(o.up, sign * RandomFloat(kPelletTurn));
                pellet.Rotate(o.right, sign * RandomFloat(kPelletTurn));
                g_WeaponMgr.FireBullet(d, muzzle, pellet, model, quiet, damage);
            }
        } else {
            g_WeaponMgr.FireBullet(d, muzzle, o, model, quiet, damage);
        }
        SetObjectFlags(model, before, kShooting);
    }

    EjectShell(p);
    if (slot->dwMagazine) --slot->dwMagazine;
    // In burst mode every shot lowers the counter; once it drops below zero, ResetAimSway sets it
    // back to between 10 and 19.
    if (p->pDsc && p->pDsc->burst && --p->iBurstCounter < 0) ResetAimSway(p);
    if (p->bDead) p->iBurstCounter = kDyingBurst;
    ++m_dwShotsFired;
    Trace(p, " oddal strzal.");
}

// ---- Aim sway and the laser sight -----------------------------------------------------------------

void PostacMgr::UpdateAimSway(strpostac* p) {
    const float dt = m_fFrameTime;
    // While bAimSteady is set, the jitter grows by 4.6 per second; otherwise it is set to -2.2.
    // From 0 it passes 0.4 after about 0.087 s and then drops to RandomFloat(0.3).
    p->fSwayJitter = p->bAimSteady ? p->fSwayJitter + dt * 4.6f : -2.2f;
    // A burst counter of 6 zeroes the jitter.
    if (p->iBurstCounter == 6) p->fSwayJitter = 0.0f;
    if (p->fSwayJitter > 0.4f) p->fSwayJitter = RandomFloat(0.3f);
    p->fSwayPhase += dt;
    // The phase wraps at 2π. Shots read it as sin(3·phase) and the laser as sin(6·phase).
    if (p->fSwayPhase > math::kTwoPi) p->fSwayPhase -= math::kTwoPi;
}

void PostacMgr::ResetAimSway(strpostac* p) {
    p->fSwayFactor = 0.8f;
    p->bAimSteady = 0;
    // The counter restarts at 10 to 19, which the shot's spread treats as the 0.7 band.
    p->iBurstCounter = 10 + os::Rand() % 10;
}

void PostacMgr::UpdateLaserSight(strpostac* p) {
    const ItemDescription* d = HeldDescription(p);
    ObjectRecord* gun = p->pHeldItem ? p->pHeldItem->hObject : nullptr;
    math::Vec3 start;
    orientation axes;
    // Without a description, a gun or a readable shot socket, the laser is switched off.
    if (!d || !gun || !d->szShootSocketEnemy[0] ||
        !ReadObjectSocket(gun, d->szShootSocketEnemy, &start, &axes)) {
        p->bLaserOn = 0;
        return;
    }
    const float spread = math::ToRadian(d->fDispersion);
    // Within 10 s of an explosion near the player the beam wobbles 4 times the base amount;
    // otherwise it wobbles half as much.
    const float k = g_Player.m_fTimeSinceExplosion < kLaserBlastSeconds ? 4.0f : 0.5f;
    orientation beam = axes;
    beam.Rotate(axes.up, std::sin(6.0f * p->fSwayPhase) * spread * 0.6f * k);
    beam.Rotate(axes.right, std::sin(p->fSwayJitter) * spread * 0.3f * k);
    math::Vec3 end = start + beam.forward * kLaserLength;
    SegmentHit hit;
    // The beam stops at its first hit, leaving out the character's own model.
    if (FirstHit(start, end, p->hObjects[0], kLaserTestLimit, &hit)) end = hit.vPoint;
    // Only a beam index below MAX_BEAMS is moved.
    if (p->dwLaserBeam < LaserMgr::MAX_BEAMS) g_LaserMgr.MoveBeam(p->dwLaserBeam, start, end);
}

// ---- Cases and rockets ----------------------------------------------------------------------------

void PostacMgr::EjectShell(strpostac* p) {
    ObjectRecord* gun = p->pHeldItem ? p->pHeldItem->hObject : nullptr;
    // Cases need the ShellCases option, a gun, and the player within reach.
    if (!ShellCases || !gun || math::Vec3Distance(p->vPosition, g_Player.m_vPosition) > kShellReach) return;
    math::Vec3 at;
    orientation socket;
    if (!ReadObjectSocket(gun, "luska", &at, &socket)) {
        g_Console.Print2("Socket luska not found for the weapon of", p->szName);
        return;
    }
    FxDescription shell;
    orientation o = p->oBody;
    o.Rotate(o.right, RandomFloat(0.1f));
    o.Rotate(o.up, math::kPi / 2.0f);
    // The roll is the difference of two random values, so it can turn either way.
    o.Rotate(o.forward, RandomFloat(math::kPi / 2.0f) - RandomFloat(math::kPi / 2.0f));
    shell.Orientation = o;
    shell.Reset();
    std::snprintf(shell.szName, sizeof shell.szName, "%s", "luska");
    shell.dwType = FX_SHELL_CASING;
    std::snprintf(shell.szFilenames[0], sizeof shell.szFilenames[0], "%s", kShellModel);
    shell.dwFilenameCount = 1;
    shell.vPos = at;
    shell.bMove = 1;
    shell.bUseRotation = 1;
    math::Vec3 throwDirection = math::Vec3FlatNormalize(p->oBody.forward);
    // The upward part is RandomFloat(0.4) plus 0.5, added to the flat forward direction. Example:
    // with 0.7 the velocity is (forward.x·30, 21, forward.z·30).
    throwDirection.y = RandomFloat(0.4f) + 0.5f;
    shell.vVel = throwDirection * kShellSpeed;
    // A case falls as the launcher's grenades do, or it would drift away.
    shell.fGravity = FxMgr::GRENADE_GRAVITY;
    shell.fLifeTime = kShellLife;
    shell.hOwner = p->hObjects[0];
    g_FxMgr.SpawnFx(&shell, nullptr, nullptr, 0);
}

void PostacMgr::LaunchRocket(strpostac* p, const char* socket, const char* target) {
    ObjectRecord* model = p ? p->hObjects[0] : nullptr;
    math::Vec3 at;
    orientation o;
    if (!model || !socket || !ReadObjectSocket(model, socket, &at, &o)) return;
    // A null target becomes an empty name, so the rocket flies straight out of the socket.
    const char* name = target ? target : "";
    // Default aim is one unit along the socket's forward. A character found by name is aimed 64
    // above its position, "hero" means the player, and any other object is found by name.
    math::Vec3 aim = at + o.forward;
    if (const strpostac* c = FindByName(name, true))
        aim = c->vPosition + math::Vec3{0.0f, kRocketHeight, 0.0f};
    else if (StrCmpNoCase(name, "hero") == 0)
        aim = g_Player.m_vPosition;
    else if (const ObjectRecord* h = g_Engine.FindObjectByName(name))
        aim = h->vPosition;
    if (math::Vec3Length(aim - at) > 0.0f) o.SetDirection(math::Vec3Normalize(aim - at));
    FxInstance* fx = g_FxMgr.SpawnFxOnSocket("rakieta", model, socket, 0);
    if (!fx) {
        g_Console.Print("Nie ma efektu!");
        return;
    }
    if (!fx->bInUse) return; // the table was full
    FxInstanceCold& cold = g_FxMgr.Cold(*fx);
    cold.hOwner = model;
    fx->bRocket = 1;
    // The launcher's description gives the blast when the rocket lands.
    cold.pItemDescription = g_ItemMgr.FindDescription("rlauncher");
    // The position and start position are set after the spawn; both begin at the socket.
    fx->vPosition = cold.vStartPosition = at;
    // The description's speed, taken along the new orientation.
    if (const FxDescription* d = g_FxMgr.FindDescription("rakieta"))
        fx->vVelocity = o.right * d->vVel.x + o.up * d->vVel.y + o.forward * d->vVel.z;
    cold.Orientation = o;
    // The rocket's world object, if it has one, is moved to match.
    if (fx->hObject) SetObjectPositionAndOrientation(fx->hObject, at, o);
}
