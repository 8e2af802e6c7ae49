// Characters hurt and killed: a bullet's damage by zone, weapon, shooter and
// stance with its blood, sounds, health thresholds and reactions; an
// explosion's damage to everyone in reach that cover does not spare; death
// with its cry, drops, actions, noises and the body handed to its death
// animation or its rag-doll; dead bodies firing their last shots, dropping
// the weapon and going after 300 s.
//
// Missing effects, sounds or animations are skipped; a hit on no character
// is not taken (false), and the world object behind it reacts instead.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacHelpers.h"
#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/LaserMgr.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/ConsoleRows.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/Records.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/Mesh.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/ObeCamera.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

using postac::Armoured;

// Zone of a head hit: it takes the description's head multiplier and selects the armoured-ladder
// blood.
constexpr uint32_t kHeadZone = 1;
// Noise of a bullet's hit and of an explosion: heard, heard through walls,
// seen (the radii the characters hear and see it within), kind 2.
constexpr float kHitNoise[3] = {840.0f, 1280.0f, 2000.0f};
constexpr float kBlastNoise[3] = {1940.0f, 2800.0f, 4000.0f};
// The same three radii for a death, sent as kind 4 from two heights.
constexpr float kDeathNoise[3] = {1400.0f, 1900.0f, 3048.0f};
constexpr int32_t kNoiseKind = 2, kDeathNoiseKind = 4;
constexpr float kNoiseLow = 64.0f, kNoiseHigh = 136.0f;
// Blood for a living target is pulled 44 units back along the camera's view from the hit point.
constexpr float kBloodBack = 44.0f;
constexpr float kHitSoundRange = 1024.0f;
// With `OptionMCO1`, arm zones 2 and 3 and leg zones 4 and 5 replace the multiplier. The head zone
// keeps its own.
constexpr float kLimbArms = 0.95f, kLimbLegs = 0.85f;
// A zone-0 hit by a lethal weapon from a shooter carrying the shooting mark does ten times the
// damage. Every weapon except the one whose id equals `kUndampedWeapon` does 1.8 times more.
constexpr float kLethalFactor = 10.0f, kDamageFactor = 1.8f;
constexpr uint32_t kUndampedWeapon = 4;
constexpr uint32_t kShootingMark = 128; // a character's model while its own bullet flies
// On a ladder only a head hit hurts, and only by this fixed amount, unless the character is
// hanging, which takes nothing.
constexpr float kLadderHeadDamage = 15.0f;
// An armoured character makes no hit reaction within 3 s of its previous hit.
constexpr float kArmourSteady = 3.0f;
// Reach is strength × 1000. For strength 1, a character 400 away takes (1000 − 400) × 300 / 1000 =
// 180, or 54 while on a ladder.
constexpr float kExplosionReach = 1000.0f, kExplosionPower = 300.0f, kExplosionLadder = 0.3f;
// Beyond 128 units, a blast is stopped only if both rays, from 32 and 64 above its centre to a
// point 96 above the character's feet, are blocked.
constexpr float kCoverNear = 128.0f, kCoverLow = 32.0f, kCoverHigh = 64.0f, kCoverBody = 96.0f;
// Death.
constexpr float kNoCulling = 100000000.0f;
constexpr float kThrownDisappear = 90.0f, kThrowForce = 5.0f;
constexpr float kPushLift = 0.6f, kNearPlayerHeight = 480.0f, kNearPush = 9.0f, kNoHitPush = 6.0f;
// A dying character drops a grenade one time in ten.
constexpr int kGrenadeChance = 10;
constexpr float kGrenadeScatter = 16.0f, kGrenadeRaise = 64.0f, kGrenadeFall = -64.0f, kGrenadeLife = 900.0f;
// The last value scales the death push when a bullet hit is known.
constexpr float kRagDollA = 20.0f, kRagDollB = 0.9f, kRagDollHitScale = 20.0f;
constexpr float kOriginLift = 0.45f, kNoOriginLift = 0.1f, kNoOriginScale = 0.4f;
constexpr uint32_t kDeadBodyFlags2 = 0x18000000; // the body goes on casting its shadow
constexpr uint32_t kKindDeadBody = 16, kFlagSolid = 4;
constexpr float kBodyFallNear = 640.0f, kBodyFallRange = 1024.0f;
constexpr float kDeadDisappearRange = 6000.0f;
constexpr float kDeathAnimBlend = 0.2f;
// Dead bodies.
constexpr float kBodyLifetime = 300.0f, kBodyWatched = 3640.0f;
// A dead hand fires every 0.08 s. The weapon is dropped if a short segment rising 16 units to it
// is blocked.
constexpr float kDyingShotEvery = 0.08f, kDyingWeaponLow = 16.0f;
// Dropped weapons.
constexpr uint32_t kDroppedFlags = 0x300281;
// A dropped gun with no right-hand socket appears 32 units above the feet and has a lifetime of
// 600.
constexpr float kDroppedRaise = 32.0f, kDroppedLifetime = 600.0f;
// Hit reactions; a cover user leaning out to shoot or throwing a grenade
// reacts to no hit.
constexpr float kReactionBlend = 0.15f;
constexpr uint32_t kStickPeeking = 1, kStickThrowing = 13;

const ItemDescription::FxList& BodyFx(const ItemDescription* weapon) {
    return weapon->HitFx[ItemDescription::BODY];
}

// One effect of the weapon's body list at random, "krew0" when it is empty.
void Blood(const ItemDescription* weapon, const math::Vec3& at) {
    const ItemDescription::FxList& list = BodyFx(weapon);
    // The list count is clamped to the array size; an empty list spawns `krew0`, and a null entry
    // spawns nothing.
    const uint32_t count = std::min<uint32_t>(list.dwCount, ItemDescription::MAX_LIST);
    if (count == 0) {
        g_FxMgr.SpawnFxByName("krew0", &at, nullptr);
        return;
    }
    if (const FxDescription* fx = list.pFx[uint32_t(os::Rand()) % count]) g_FxMgr.SpawnFxAt(fx, &at, nullptr);
}

bool Immortal(const strpostac* p) {
    return p->pFaza && p->pFaza->immortal;
}

// Against the world, without the excluded object.
bool Blocked(const math::Vec3& from, const math::Vec3& to, ObjectRecord* excluded) {
    // True when the segment meets the world, with the given object ignored.
    SegmentHit hit;
    return PostacMgr::WorldSegment(from, to, excluded, &hit);
}

} // namespace

// ---- Health thresholds ------------------------------------------------------------------------------

namespace {

// The first threshold of the list that the hit took the health across.
const char* CrossedThreshold(const char (*phases)[64], const float* values, uint32_t count, float before,
                             float after) {
    // Both comparisons are strict. With a threshold of 50: 60 to 40 crosses, while 60 to 50 and 50
    // to 40 do not. Entries with an empty name are skipped, and list order decides among several.
    count = std::min<uint32_t>(count, postac::kMaxHealthPhases);
    for (uint32_t i = 0; i < count; ++i)
        if (before > values[i] && after < values[i] && phases[i][0]) return phases[i];
    return nullptr;
}

// The phase's list first, then the description's; true when one switched.
bool SwitchOnThreshold(PostacMgr& mgr, strpostac* p, float before) {
    const char* phase = nullptr;
    if (const strFaza* f = p->pFaza)
        phase = CrossedThreshold(f->health_detect_faza, f->health_detect_hp, f->health_detect_faza_count,
                                 before, p->fHealth);
    // The description's global list is read only when the phase's list crossed nothing.
    if (!phase && p->pDsc)
        phase = CrossedThreshold(p->pDsc->global_health_detect_faza, p->pDsc->global_health_detect_hp,
                                 p->pDsc->global_health_detect_faza_count, before, p->fHealth);
    if (!phase) return false;
    mgr.SetFaza(p, phase);
    return true;
}

} // namespace

// ---- A bullet's hit ---------------------------------------------------------------------------------

bool PostacMgr::OnPlayerShotHit(const ItemDescription* weapon, const SegmentHit* hit, ObjectRecord* shooter,
                                bool quiet) {
    // Without a weapon or hit, nothing happens, not even the noise.
    if (!weapon || !hit) return false;
    strpostac* p = FindByObject(hit->hObject);
    // The noise is raised even when no character was hit.
    if (!quiet) AddEvent(hit->vPoint, kHitNoise[0], kHitNoise[1], 1, kHitNoise[2], 1, 1, kNoiseKind);
    if (!p) return false;
    // Ladder hits are counted before `ignore_shots`, so an ignoring phase still counts them.
    if (p->hLadder && p->bHanging) ++p->dwLadderHits;
    if (p->pFaza && p->pFaza->ignore_shots) return false;

    const math::Vec3 blood = hit->vPoint - g_Camera.Orientation().forward * kBloodBack;
    const bool armoured = Armoured(p);
    // A dead body only shows the effect: metal if armoured, blood otherwise. The hit is still
    // taken.
    if (p->bDead) {
        if (armoured)
            g_FxMgr.SpawnFxByName("e_metal", &hit->vPoint, nullptr);
        else
            Blood(weapon, hit->vPoint);
        return true;
    }
    const bool fromPlayer = g_Player.IsPlayerObject(shooter);
    const uint32_t zone = hit->dwHitZone;
    const bool onLadder = p->hLadder != nullptr;
    // Unarmoured: three blood effects. Armoured: four on a ladder head hit, otherwise a metal
    // spark.
    if (!armoured) {
        for (int i = 0; i < 3; ++i)
            Blood(weapon, blood);
    } else if (onLadder && zone == kHeadZone) {
        for (int i = 0; i < 4; ++i)
            Blood(weapon, blood);
    } else {
        g_FxMgr.SpawnFxByName("e_metal", &hit->vPoint, nullptr);
    }
    char sound[48];
    // One of three body-hit sounds, numbered 1 to 3.
    std::snprintf(sound, sizeof sound, "sounds\\hero\\wcialo%i.wav", 1 + os::Rand() % 3);
    g_SoundMgr.PlaySound3DOnce(sound, hit->vPoint.data(), kHitSoundRange);

    float multiplier = 1.0f;
    p->bHeadShot = 0;
    if (zone == kHeadZone && !armoured && p->pDsc) {
        multiplier = p->pDsc->head_shot_multiplier;
        p->bHeadShot = 1;
    }
    if (OptionMCO1) {
        if (zone == 2 || zone == 3) multiplier = kLimbArms;
        if (zone == 4 || zone == 5) multiplier = kLimbLegs;
    }
    // The player's shot uses the weapon's `fHit`; any other shooter, or none, uses `fEnemyHit`.
    float damage = shooter && shooter == g_Player.m_hObject ? weapon->fHit : weapon->fEnemyHit;
    if (shooter && (shooter->dwFlags & kShootingMark) && weapon->bLethal && zone == 0)
        damage *= kLethalFactor;
    damage *= multiplier;
    if (weapon->dwUniqueId != kUndampedWeapon) damage *= kDamageFactor;
    // The ladder rule overrides every factor above it.
    if (onLadder) damage = p->bHanging ? 0.0f : (zone == kHeadZone ? kLadderHeadDamage : 0.0f);

    const float before = p->fHealth;
    p->fHealth -= damage;
    if (Immortal(p) && p->fHealth < 1.0f) p->fHealth = 1.0f;
    // The time since the previous hit is read before it resets; the armour check below uses it.
    const float sinceHit = p->fSinceHit;
    p->fSinceHit = 0;
    // A hit that leaves less than 1 kills, whatever thresholds it crosses
    // or on-hit phase the phase names (as a blast does): those would keep
    // a character with no health up until the next hit. Exactly 1 lives,
    // which is what immortal keeps.
    if (p->fHealth < 1.0f) {
        // The death push comes from the shooter, or from the camera when there is no shooter.
        const math::Vec3 origin = shooter ? shooter->vPosition : g_Camera.GetPosition();
        Zabij(p, &origin, &blood, hit, false, false);
        // Killing a civilian fails the mission; only the player's kills are counted.
        if (p->bCivilian) actorhooks::Installed().SetMissionFailed(1);
        if (fromPlayer) actorhooks::Installed().CountKill();
        return true;
    }
    // Crossed health thresholds take precedence over the on-hit phases.
    if (SwitchOnThreshold(*this, p, before)) return true;

    if (const strFaza* f = p->pFaza) {
        // A zone from 0 to 5 with its own phase uses it. Any other zone, or an empty entry, uses
        // `on_any_hit`. For example, zone 7 gives `on_any_hit`.
        const char* onHit = zone < 6 && f->on_postrzal[zone][0] ? f->on_postrzal[zone] : f->on_any_hit;
        if (onHit[0]) {
            // The position is synced from the model before `ResetPath` searches for the nearest
            // place.
            if (p->hObjects[0]) p->vPosition = p->hObjects[0]->vPosition;
            ResetPath(p);
            SetFaza(p, onHit);
            return true;
        }
    }

    // It lives: a reaction, the shooter faced, a shout.
    const bool bot = p->pFaza && p->pFaza->bot;
    // Only cover users and bots react, one time in two.
    const bool wanted = (p->bStick || bot) && (os::Rand() & 1) == 0;
    const bool inCoverAction =
        p->bStick && (p->dwStickState == kStickPeeking || p->dwStickState == kStickThrowing);
    const bool excluded = p->bHitPending || inCoverAction || p->bOneShot ||
                          (!p->bStick && ContainsNoCase(p->szAnimation, "dol")) ||
                          (p->pFaza && p->pFaza->wylacz_postrzal) || onLadder ||
                          (armoured && sinceHit < kArmourSteady);
    // A character shot by the player without seeing them faces the shooter flat and marks the
    // shooter's position as its target.
    if (fromPlayer && !p->bSeesTarget && shooter) {
        p->vTargetPosition = shooter->vPosition;
        const math::Vec3 to = math::Vec3FlatNormalize(shooter->vPosition - p->vPosition);
        if (math::Vec3Length(to) > 0) p->vFacing = to;
    }
    // Only the player's hits start a reaction. While the reaction plays, `bHitPending` blocks
    // further reactions and the bark below, since `PlayHitReaction` barks itself.
    if (wanted && !excluded && fromPlayer && PlayHitReaction(p, zone)) {
        p->bHitPending = 1;
        p->fHitTimer = 0;
    }
    if (!p->bHitPending && !onLadder) PlayPainBark(p, false);
    return true;
}

// ---- An explosion -------------------------------------------------------------------------------------

void PostacMgr::ExplosionDamage(const math::Vec3& position, float strength) {
    const float radius = strength * kExplosionReach;
    // A developer's trace, while the console holds "DebugExplosions" set:
    // the blast's centre and reach, and what each character took and why.
    const bool trace = ConsoleValueOrZero(g_Console, "DebugExplosions") != 0.0f;
    if (trace)
        g_Console.Printf("Explosion at (%f, %f, %f), reach %f", double(position.x), double(position.y),
                         double(position.z), double(radius));
    const auto traced = [&](const strpostac* p, float d, const char* what, float damage) {
        if (trace)
            g_Console.Printf("Explosion: %s at (%f, %f, %f), %f away: %s %f", p->szName,
                             double(p->vPosition.x), double(p->vPosition.y), double(p->vPosition.z),
                             double(d), what, double(damage));
    };
    for (strpostac& c : m_Postacie) {
        strpostac* p = &c;
        ObjectRecord* model = p->hObjects[0];
        // Unused slots, removed, dead, model-less or fake-hero characters are skipped without a
        // trace line.
        if (!p->bUsed || p->bRemoved || !p->pDsc || !model || p->bDead || p->bFakeHero) continue;
        const float d = math::Vec3Distance(position, p->vPosition);
        // Written as a negation so a NaN distance is also treated as out of reach.
        if (!(d < radius)) {
            traced(p, d, "out of reach", 0.0f);
            continue;
        }
        if (d > kCoverNear) {
            const math::Vec3 body = p->vPosition + math::Vec3{0.0f, kCoverBody, 0.0f};
            if (Blocked(position + math::Vec3{0.0f, kCoverLow, 0.0f}, body, model) &&
                Blocked(position + math::Vec3{0.0f, kCoverHigh, 0.0f}, body, model)) {
                traced(p, d, "covered", 0.0f);
                continue;
            }
        }
        // Falloff is linear: full strength × 300 at the centre, 0 at the rim.
        float damage = (radius - d) * (strength * kExplosionPower) / radius;
        if (p->hLadder) damage *= kExplosionLadder;
        traced(p, d, "damage", damage);
        const float before = p->fHealth;
        p->fHealth -= damage;
        if (Immortal(p) && p->fHealth < 1.0f) p->fHealth = 1.0f;
        // With `destroy_on_death`, the character is only marked for deletion. There is no `Zabij`,
        // so no cry, drops or death actions.
        if (p->fHealth < 1.0f) {
            if (p->pDsc->destroy_on_death)
                p->bDeleteRequested = 1;
            else
                Zabij(p, &position, nullptr, nullptr, false, false);
            continue;
        }
        SwitchOnThreshold(*this, p, before);
    }
    // One noise per blast, raised after the loop whether or not anyone was hurt.
    AddEvent(position, kBlastNoise[0], kBlastNoise[1], 0, kBlastNoise[2], 1, 1, kNoiseKind);
}

// ---- Death --------------------------------------------------------------------------------------------

void PostacMgr::Zabij(strpostac* p, const math::Vec3* origin, const math::Vec3* hitPosition,
                      const SegmentHit* hit, bool noBodyPhysics, bool extraPush) {
    ObjectRecord* model = p ? p->hObjects[0] : nullptr;
    ESkinMesh* skin = model ? model->SkinMesh() : nullptr;
    // Returns with nothing changed for a null or dead character, one without a description or
    // skin, or a fake hero.
    if (!p || !p->pDsc || p->bDead || !skin || p->bFakeHero) return;
    // No death cry while the out-of-body camera runs.
    if (!g_ObeCamera.IsRunning()) PlayDeathCry(p);
    actorhooks::Installed().StopDialoguesWithActor(p, false);
    actorhooks::Installed().RemoveFromChatter(p);
    if (Debug > 0) g_Console.Print2(p->szName, " umiera!");

    p->dwFailedEstimates = 0;
    p->bSuspended = 0;
    // The dying body keeps the large cached distance given below.
    for (float& d : model->fCachedDistance)
        d = kNoCulling;
    StopLoopSound(p);
    actorhooks::Installed().ClearSpeaker(p);
    p->bStick = 0;
    // The laser beam is removed even if the laser is flagged off but a beam is still recorded.
    if (p->bLaserOn || p->dwLaserBeam != postac::kNoLaserBeam) {
        if (p->dwLaserBeam != postac::kNoLaserBeam) g_LaserMgr.RemoveBeam(p->dwLaserBeam);
        p->dwLaserBeam = postac::kNoLaserBeam;
        p->bLaserOn = 0;
    }
    if (p->hExtraObject) {
        g_Engine.DeleteObject(p->hExtraObject);
        p->hExtraObject = nullptr;
    }
    skin->SetTrunkTargetAngle(0.0f);
    skin->DisableTrunkAngles();
    p->fTrunkAngle = 0;
    p->bTrunkAim = 0;

    // The carried object is released. A mesh gets a 90 s disappear timer and is pushed 5 units'
    // force away from the body; any other object is deleted.
    if (ObjectRecord* attached = p->hAttached) {
        if (Debug > 0) g_Console.Print("Wyrzucam attached object");
        attached->bCarried = 0;
        attached->hCarrier = nullptr;
        p->hAttached = nullptr;
        p->szAttachPhase[0] = 0;
        if (EMesh* mesh = attached->Mesh()) {
            mesh->SetDisappearTime(true, kThrownDisappear);
            math::Vec3 away = attached->vPosition - p->vPosition;
            const float length = math::Vec3Length(away);
            if (length > 0) PutForceToObject(attached, away / length * kThrowForce, true);
            if (Debug > 0) g_Console.Print("Wyrzucony");
        } else {
            g_Engine.DeleteObject(attached);
        }
    }
    if (p->bBezierMoving) EndOfBezierAnimation(p);

    // Not as a trigger zone's walk-in (flag 0): the object's action runs
    // whether or not walking in would run it, and also when the player died.
    if (const strFaza* f = p->pFaza) {
        if (f->on_death_activate[0]) g_Engine.FireAction(f->on_death_activate, 0);
        if (f->on_death_destroy[0])
            if (ObjectRecord* h = g_Engine.FindObjectByName(f->on_death_destroy))
                g_EngineObject.HandleDeath(h, nullptr, nullptr);
    }
    if (p->pDsc->global_on_death_activate[0]) g_Engine.FireAction(p->pDsc->global_on_death_activate, 0);
    if (p->pDsc->global_on_death_destroy[0])
        if (ObjectRecord* h = g_Engine.FindObjectByName(p->pDsc->global_on_death_destroy))
            g_EngineObject.HandleDeath(h, nullptr, nullptr);

    // Two death noises, 64 and 136 units above the feet.
    for (const float height : {kNoiseLow, kNoiseHigh})
        AddEvent(p->vPosition + math::Vec3{0.0f, height, 0.0f}, kDeathNoise[0], kDeathNoise[1], 0,
                 kDeathNoise[2], 1, 1, kDeathNoiseKind);

    p->fTimeSinceDeath = 0;
    // `bDead` is set only after the death actions have fired.
    p->bDead = true;

    // The push the body takes: away from the target's eye through the hit,
    // lifted, of a random strength; a body near the player's height is
    // thrown harder.
    const math::Vec3 at = hitPosition ? *hitPosition : p->vPosition;
    // The push is flat from the target's eye to the hit point, or to the character when there is
    // no hit point, lifted by 0.6, then scaled by 0.6 plus one random draw minus another.
    math::Vec3 push = math::Vec3FlatNormalize(at - p->vTargetEye);
    push.y += kPushLift;
    push = push * (RandomFloat(0.6f) + 0.6f - RandomFloat(0.5f));
    // A body within 480 units of the player's height has its push rescaled to length 9 and always
    // takes the extra push.
    if (std::fabs(p->vPosition.y - g_Player.m_vPosition.y) < kNearPlayerHeight) {
        const float length = math::Vec3Length(push);
        if (length > 0) push = push / length * kNearPush;
        extraPush = true;
    }
    p->vDyingDirection = push;
    const math::Vec3 extra = hit ? push : push * kNoHitPush;

    // The outgoing phase's death animation is copied now, because later phase changes must not
    // alter it.
    std::snprintf(p->szAnimOnDeath, sizeof p->szAnimOnDeath, "%s", p->pFaza ? p->pFaza->anim_on_death : "");

    // No grenade is dropped without body physics or when the description forbids drops; otherwise
    // one in ten.
    if (!noBodyPhysics && !p->pDsc->nie_wyrzucaj_apteczki && os::Rand() % kGrenadeChance == 0) {
        if (Debug > 3) g_Console.Print("wyrzucam granat");
        const math::Vec3 drop =
            p->vPosition + math::Vec3{RandomFloat(2 * kGrenadeScatter) - kGrenadeScatter, kGrenadeRaise,
                                      RandomFloat(2 * kGrenadeScatter) - kGrenadeScatter};
        if (ItemSlot* grenade = g_ItemMgr.AddItemByName("grenade", &drop, &p->oStart)) {
            grenade->bFalling = 1;
            grenade->vFallStep[0] = grenade->vFallStep[2] = 0;
            grenade->vFallStep[1] = kGrenadeFall;
            grenade->fLifetime = kGrenadeLife;
            if (Debug > 3) g_Console.Print("Granat wyrzucony");
        }
    }

    // A death animation takes precedence over the rag-doll. With `noBodyPhysics` and no death
    // animation, the body is left as it stands.
    if (p->szAnimOnDeath[0]) {
        SetObjectAnimation(model, p->szAnimOnDeath, false, kDeathAnimBlend, 1.0);
        model->bAnimate = 1;
    } else if (!noBodyPhysics) {
        if (p->pDsc->destroy_on_death) {
            p->bDeleteRequested = 1;
        } else {
            p->bDeathPhysics = 1;
            skin->StartPhysicsOLD(kRagDollA, kRagDollB, 0, 0);
            // Without a bullet hit, the rag-doll is pushed flat away from the origin, or from the
            // camera. The push has a random spread when the origin is known, and a weak lift of
            // 0.1 scaled by 0.4 when it is not.
            if (!hit) {
                const math::Vec3 from = origin ? *origin : g_Camera.GetPosition();
                math::Vec3 v = math::Vec3FlatNormalize(p->vPosition - from);
                v.y += origin ? kOriginLift : kNoOriginLift;
                if (origin) {
                    const float across = RandomFloat(1.2f) + 0.6f - RandomFloat(1.0f);
                    v.x *= across;
                    v.z *= across;
                    v = v * (RandomFloat(1.0f) + 2.0f - RandomFloat(0.9f));
                } else {
                    v = v * kNoOriginScale;
                }
                skin->ApplyRagDollPush(&v);
                if (Debug > 3) g_Console.Print("Fizyka smierci po StartPhysicsOLD");
            } else {
                // With a hit, the push × 20 goes through the hit point, plus the extra push when
                // it is set.
                const math::Vec3 v = push * kRagDollHitScale;
                skin->ApplyRagDollHit(hit, &v);
                if (extraPush) skin->ApplyRagDollPush(&extra);
            }
            if (Debug > 3) g_Console.Print("Fizyka smierci ok");
        }
    }

    // The model is marked a dead body and loses its solid flag.
    SetObjectFlags2(model, kDeadBodyFlags2, ~0u);
    SetObjectKindFlags(model, kKindDeadBody, kKindDeadBody);
    SetObjectFlags(model, 0, kFlagSolid);
    // The fall sound plays only within 640 units of the camera.
    if (math::Vec3Distance(p->vPosition, g_Camera.GetPosition()) < kBodyFallNear)
        g_SoundMgr.PlaySound3DOnce("sounds\\bodies\\body_fall.wav", p->vPosition.data(), kBodyFallRange);

    if (Debug > 3) g_Console.Print("przed bronia");
    // `UpdateDyingShots` keeps firing only while the time since death has not passed this value.
    p->fDyingFireTime = 0;
    SetObjectDisappearRange(model, kDeadDisappearRange);
    g_ObeCamera.KeepDeath(model, at);

    // A forced-sprint character's death starts the final cut, with its subtitle and voice line.
    if (p->bForcedSprint) {
        actorhooks::Installed().BeginFinalCut();
        actorhooks::Installed().ShowSubtitle(">L10T01");
        g_SoundMgr.PlaySoundOnce("voices\\Dialogues\\L10T01.wav", 1.0f, 0.0f);
    }
    if (Debug > 3) g_Console.Print("Wychodze z ::Zabij");
}

void PostacMgr::KillByName(const char* name) {
    strpostac* p = FindByName(name, true);
    // Immortal, `bZbrojny` and forced-sprint characters cannot be killed by name.
    if (!p || p->bRemoved || Immortal(p) || p->bZbrojny || p->bForcedSprint) return;
    Zabij(p, nullptr, nullptr, nullptr, false, false);
}

// ---- Dead bodies ----------------------------------------------------------------------------------------

void PostacMgr::UpdateDeadPostac(strpostac* p) {
    if (p->bRemoved) return;
    // Time since death advances before the dying shots are checked against it.
    p->fTimeSinceDeath += m_fFrameTime;
    UpdateDyingShots(p);
    if (p->hExtraObject) {
        g_Engine.DeleteObject(p->hExtraObject);
        p->hExtraObject = nullptr;
    }
    if (p->hObjects[0] && IsObjectAnimationFinished(p->hObjects[0])) p->bWaitForAnimation = 0;
    // A set variable named after the character keeps its body indefinitely.
    if (actorhooks::Installed().VariableSet(p->szName)) return;
    if (p->fTimeSinceDeath < kBodyLifetime) return;
    // A body with a target that the camera is within 3640 units of is kept past its lifetime.
    if (p->hTarget && math::Vec3Distance(g_Camera.GetPosition(), p->vPosition) < kBodyWatched) return;
    p->bDeleteRequested = 1;
}

void PostacMgr::UpdateDyingShots(strpostac* p) {
    if (!p->pHeldItem) return;
    // Past the firing time, the weapon is dropped rather than fired.
    if (p->fTimeSinceDeath > p->fDyingFireTime) {
        DropWeapon(p);
        return;
    }
    // Gun positions are refreshed first, so the blocking tests use where the gun is now.
    UpdatePozycjeGanow(p);
    ObjectRecord* gun = p->pHeldItem->hObject;
    if (!gun) return;
    const math::Vec3 end = gun->vPosition;
    const math::Vec3 below = end - math::Vec3{0.0f, kDyingWeaponLow, 0.0f};
    // The weapon must be free both from 16 units below and, when a muzzle was found, from the
    // muzzle; otherwise it is dropped.
    const bool free = !Blocked(below, end, p->hObjects[0]) &&
                      (!p->bMuzzleFound || !Blocked(p->vMuzzle, end, p->hObjects[0]));
    if (!free) {
        DropWeapon(p);
        return;
    }
    p->fDyingShotTimer -= m_fFrameTime;
    if (p->fDyingShotTimer > 0) return;
    // The timer restarts at 0.08 s after each shot.
    p->fDyingShotTimer = kDyingShotEvery;
    // Unforced: a body fires only at a player it saw, and reloads an empty
    // magazine rather than firing it.
    StrzalWlasciwy(p, false);
}

void PostacMgr::DropWeapon(strpostac* p) {
    ItemSlot* item = p->pHeldItem;
    if (!item) return;
    // The hand is emptied first, and `hWeapon` is cleared only if it was this item's object.
    p->pHeldItem = nullptr;
    if (p->hWeapon == item->hObject) p->hWeapon = nullptr;
    // When the description forbids leaving guns, the item is removed outright.
    if (p->pDsc && p->pDsc->nie_zostawiaj_gana) {
        g_ItemMgr.RemoveItem(item->dwIndex);
        return;
    }
    if (ObjectRecord* gun = item->hObject) {
        math::Vec3 at;
        orientation o;
        const ItemDescription* d = item->pDescription;
        // The right-hand socket is used when it exists; otherwise the gun appears 32 units above
        // the feet with a default orientation.
        if (!(d && d->szEnemySocketR[0] && ReadObjectSocket(p->hObjects[0], d->szEnemySocketR, &at, &o))) {
            at = p->vPosition + math::Vec3{0.0f, kDroppedRaise, 0.0f};
            o = orientation();
        }
        SetObjectPositionAndOrientation(gun, at, o);
        SetObjectFlags(gun, kDroppedFlags, ~0u);
        g_ItemMgr.DropWithPhysics(item);
    }
    // The dropped item's state is reset and it lasts 600.
    item->dwState = 0;
    item->fLifetime = kDroppedLifetime;
}

// ---- Hit reactions ------------------------------------------------------------------------------------

bool PostacMgr::PlayHitReaction(strpostac* p, uint32_t zone) {
    // The path is reset even when no reaction plays.
    ResetPath(p);
    ObjectRecord* model = p->hObjects[0];
    if (p->bFakeHero || !model || !model->SkinMesh()) return false;
    // Front means the target position lies ahead of the body. After a player's hit, that target is
    // the shooter.
    const bool front = math::Vec3Dot(p->oBody.forward, p->vTargetPosition - p->vPosition) > 0;
    const char* name = nullptr;
    // Front reactions cover zones 0 and 2 to 5; a head hit (zone 1) has none. Zone 0 picks variant
    // 01 two times in three.
    if (front) {
        switch (zone) {
        case 0:
            name = os::Rand() % 3 < 2 ? "postrzal_przod_brzuch_01" : "postrzal_przod_brzuch_03";
            break;
        case 2:
            name = os::Rand() & 1 ? "postrzal_przod_lewy_bark_02" : "postrzal_przod_lewy_bark_01";
            break;
        case 3:
            name = os::Rand() & 1 ? "postrzal_przod_prawy_bark_02" : "postrzal_przod_prawy_bark_01";
            break;
        case 4:
            name = "postrzal_przod_lewe_udo_01";
            break;
        case 5:
            name = "postrzal_przod_prawe_udo_01";
            break;
        default:
            break;
        }
    } else {
        // Back reactions exist only for the shoulder and thigh zones, 2 to 5.
        static constexpr const char* kBack[6] = {nullptr,
                                                 nullptr,
                                                 "postrzal_tyl_lewy_bark_01",
                                                 "postrzal_tyl_prawy_bark_01",
                                                 "postrzal_tyl_lewe_udo_01",
                                                 "postrzal_tyl_prawe_udo_01"};
        name = zone < 6 ? kBack[zone] : nullptr;
    }
    // A zone without a name, or an animation the model lacks, plays nothing and returns false.
    if (!name || !ObjectHasAnimation(model, name)) return false;
    std::snprintf(p->szAnimation, sizeof p->szAnimation, "%s", name);
    p->bAnimationLoop = 0;
    SetObjectAnimation(model, name, false, kReactionBlend, 1.0);
    // The bark is called with `true` when it comes from a reaction.
    PlayPainBark(p, true);
    return true;
}
