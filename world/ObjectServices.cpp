// The behaviour layer's services: object copies and teleports on death, the
// helicopter downwash, object shooting, the ambient sound, camera
// positioning, doors, action voices, the HUD's direction pointer and sector
// visibility.
#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/Mesh.h"
#include "render/PostProcess.h"
#include "render/RayTest.h"
#include "render/RenderPasses.h"
#include "sound/SoundMgr.h"
#include "world/ActionHooks.h"
#include "world/BezierMgr.h"
#include "world/Camera.h"
#include "world/DeathParams.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/EngineObjectLog.h"
#include "world/ObjectApi.h"
#include "world/ObjectKeys.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

using objlog::Logged;
using objlog::Reported;

namespace {

constexpr float kDegree = 0.017453292f;
// Range given to the 3D voice sound started by PlayActionVoice.
constexpr float kVoiceRange = 40960.0f;
// Range given to each enemy shot sound played at the muzzle in UpdateShooting.
constexpr float kShotSoundRange = 16384.0f;
// Seconds between downwash samples. UpdateDownwash reloads its timer with this value each time the
// timer runs out.
constexpr float kDownwashInterval = 0.2f;
constexpr float kAmbientFade = 0.5f;  // fading sound, per second
constexpr float kAmbientSpeed = 0.7f; // current toward target, per second
// Sectors 1 to 255 have a hidden flag in the table. Sector 0 is refused by SetSectorHidden, and
// higher numbers still reach their objects, but IsSectorHidden reports them as shown.
constexpr uint32_t kSectorTableSize = 256;

// Indexed by sector number. As a namespace-scope array it starts zeroed, so every sector starts
// shown.
bool g_bSectorHidden[kSectorTableSize];

// Goes through actionhooks::Installed() on every call instead of keeping a reference to the HUD
// hooks.
const actionhooks::Hud& Hud() {
    return actionhooks::Installed().hud;
}

// After a teleport: the state value at 32, the lit mark and a fresh sample.
void ResetTeleported(ObjectRecord* h) {
    h->fState32 = 0.0f;
    h->bLitByProbe = 1;
    h->bLightingSampled = 0;
}

} // namespace

// ---- Copies and teleports ---------------------------------------------------------------

ObjectRecord* EEngineObject::CopyObject(ObjectRecord* h) {
    // Only used mesh and skinned-mesh records are copied. A null, unused or other-typed source
    // returns nullptr without a report.
    if (!h || !h->bUsed || (h->dwType != OT_MESH && h->dwType != OT_SKINMESH)) return nullptr;
    // The copy is created at the source's position with the same file and both flag words.
    // Position and orientation are set again at the end, after the blocks below are in place.
    ObjectRecord* c =
        g_Engine.CreateObject(h->dwType, h->szFileName, h->dwFlags, h->dwFlags2, h->vPosition.data());
    if (!c) {
        Reported("Copy creation of %s FAILED", h->szName);
        return nullptr;
    }
    SetObjectScale(c, h->vScale);

    // Run state, shooting, respawn and motion (1232..1323).
    c->fTimeSinceRun = h->fTimeSinceRun;
    c->bPassOnPending = h->bPassOnPending;
    c->bCameraPositioning = h->bCameraPositioning;
    c->fTimeSinceFired = h->fTimeSinceFired;
    c->fPassOnTimer = h->fPassOnTimer;
    c->bInMotion = h->bInMotion;
    c->bAtDestination = h->bAtDestination;
    c->bHasRun = h->bHasRun;
    c->dwRun1252 = h->dwRun1252;
    c->dwRun1256 = h->dwRun1256;
    c->dwRun1260 = h->dwRun1260;
    // The whole fixed run array is copied. It includes the door angle slot that UpdateDoor reads,
    // so a copied door keeps its swing.
    std::memcpy(c->fRun1264, h->fRun1264, sizeof c->fRun1264);
    c->bRun1292 = h->bRun1292;
    c->fRun1296 = h->fRun1296;
    c->dwRun1300 = h->dwRun1300;
    c->fRun1304 = h->fRun1304;
    c->bRun1308 = h->bRun1308;
    c->fRun1312 = h->fRun1312;
    c->dwRun1316 = h->dwRun1316;
    c->dwRun1320 = h->dwRun1320;
    // The copy refers to the same respawn path and place as the source.
    c->pRespawnPath = h->pRespawnPath;
    c->pRespawnPlace = h->pRespawnPlace;
    // Death state.
    c->bDeath6228 = h->bDeath6228;
    c->dwDeath6232 = h->dwDeath6232;
    c->dwDeath6236 = h->dwDeath6236;
    c->dwDeath6240 = h->dwDeath6240;
    c->fDeath6244 = h->fDeath6244;
    c->fDeath6248 = h->fDeath6248;
    c->bDeath6252 = h->bDeath6252;
    c->bDeath6253 = h->bDeath6253;
    c->bDeath6254 = h->bDeath6254;
    c->iDisappearRange = h->iDisappearRange;
    c->fDeathCountdown = h->fDeathCountdown;
    c->bExplosionKilled = h->bExplosionKilled;
    c->bIgnoresHits = h->bIgnoresHits;
    c->fDeath6272 = h->fDeath6272;
    c->fDeath6276 = h->fDeath6276;
    c->bDeath6280 = h->bDeath6280;
    c->dwDeath6284 = h->dwDeath6284;
    c->dwDeath6288 = h->dwDeath6288;
    c->dwDeath6292 = h->dwDeath6292;
    // Light and lighting.
    c->fLightPower = h->fLightPower;
    c->fLightBasePower = h->fLightBasePower;
    c->fLightR = h->fLightR;
    c->fLightG = h->fLightG;
    c->fLightB = h->fLightB;
    c->bLightOn = h->bLightOn;
    c->vAmbient = h->vAmbient;
    c->iAmbientLightIdx = h->iAmbientLightIdx;
    c->iFogIdx = h->iFogIdx;
    c->bLitByProbe = h->bLitByProbe;
    c->vLightingPosition = h->vLightingPosition;
    c->fLightingTimer = h->fLightingTimer;
    // Ties and Bezier movement.
    c->bTied = h->bTied;
    // Set through SetTiedTo rather than a plain field copy, so the copy is also linked into the
    // holder's tie list in m_Ties.
    g_Engine.SetTiedTo(c, h->pTiedTo);
    std::memcpy(c->szTieSocket, h->szTieSocket, sizeof c->szTieSocket);
    std::memcpy(c->szTieObject, h->szTieObject, sizeof c->szTieObject);
    c->vTieOffset = h->vTieOffset;
    std::memcpy(c->fTieRotationSpeed, h->fTieRotationSpeed, sizeof c->fTieRotationSpeed);
    c->bTieTakesSocketRotation = h->bTieTakesSocketRotation;
    // Bezier parameters and state are assigned whole, so a copy of a mover carries on from the
    // source's point on the path.
    c->Bezier = h->Bezier;
    c->BezierState = h->BezierState;
    // A copy of a mover moves on with it.
    if (c->BezierState.bMoving) g_BezierMgr.ListMover(c);
    // The copy gets a separate 64-byte effect name buffer. DeleteObject frees each record's buffer
    // with delete[]. All 64 bytes of the source buffer are read.
    if (h->pFxName) {
        c->pFxName = new char[64];
        std::memcpy(c->pFxName, h->pFxName, 64);
    }

    // Blocks of its own.
    if (h->pAction) SetObjectAction(c, *h->pAction);
    // Health is assigned after SetObjectDeathParams, so the source's current health is what the
    // copy ends with.
    if (h->pDeathParams) {
        SetObjectDeathParams(c, *h->pDeathParams);
        c->fHealth = h->fHealth;
    }
    // Physics parameters pass to the copy only for plain meshes where both sides have a mesh
    // object. iShape is forced to 0 before the copy receives them.
    if (h->dwType == OT_MESH && h->Mesh() && c->Mesh()) {
        RigidBodyPhysicsParams physics;
        physics.Reset();
        GetObjectRigidBodyPhysicsParams(h, &physics);
        physics.iShape = 0;
        SetObjectRigidBodyPhysicsParams(c, physics);
    }
    if (h->pBlinking) SetObjectExtraBlock(c, h->pBlinking);
    // The sound is rebuilt from the source's file, range and condition rather than shared.
    if (h->pSound) SetObjectSound(c, h->pSound->szFileName, h->pSound->fRange, h->pSound->szCondition);
    c->BaseOrientation = h->BaseOrientation;
    c->bBaseOrientationGiven = h->bBaseOrientationGiven;
    // Placement is done last, after physics, ties and blocks have been set, so these calls see the
    // finished record.
    SetObjectPosition(c, h->vPosition);
    SetObjectOrientation(c, h->Orientation);
    return c;
}

void EEngineObject::TeleportObjectHereOnDeath(ObjectRecord* h) {
    // Runs only for a used record whose death parameters enable the teleport. Each non-empty name
    // in szTeleportObjectsHere is then handled on its own.
    if (!h || !h->bUsed || !h->pDeathParams || !h->pDeathParams->bTeleportObjectsHereUse) return;
    const DeathParams& dp = *h->pDeathParams;
    // A single force vector built from the three hit-force fields. It is applied to each
    // teleported object when bPhysicsHitTeleportedObjectsOn is set.
    const math::Vec3 force{dp.fPhysicsHitTeleportedObjectsHitForce1, dp.fPhysicsHitTeleportedObjectsHitForce2,
                           dp.fPhysicsHitTeleportedObjectsHitForce3};
    for (const char* name : dp.szTeleportObjectsHere) {
        if (!name[0]) continue;
        ObjectRecord* o = g_Engine.FindObjectByName(name);
        // An unknown name is reported and skipped, so one bad entry does not stop the rest of the
        // list.
        if (!o) {
            Reported("TeleportObjectHereOnDeath from %s can't find %s", h->szName, name);
            continue;
        }
        // Copy mode leaves the named object in place and puts a fresh copy at the dying object's
        // position and orientation. Move mode relocates the original and keeps its own
        // orientation.
        if (dp.bTeleportObjectsHereCopy) {
            ObjectRecord* c = CopyObject(o);
            if (!c) {
                Reported("Copy object failed!");
                continue;
            }
            SetObjectOrientation(c, h->Orientation);
            SetObjectPosition(c, h->vPosition);
            // Done after placement, so the next lighting sample is taken at the new position.
            ResetTeleported(c);
            if (dp.bPhysicsHitTeleportedObjectsOn) {
                Logged("Applying physics to object teleported (copied) here");
                PutForceToObject(c, force);
            }
        } else {
            SetObjectPosition(o, h->vPosition);
            ResetTeleported(o);
            if (dp.bPhysicsHitTeleportedObjectsOn) {
                Logged("Applying physics to object teleported (moved) here");
                PutForceToObject(o, force);
            }
        }
    }
}

// ---- Helicopter downwash -----------------------------------------------------------------------

void EEngineObject::UpdateDownwash(ObjectRecord* h) {
    // The timer counts frame time down, and the work below runs once per kDownwashInterval. At 60
    // frames per second that is about every 12th frame.
    h->fDownwashTimer -= m_fFrameTime;
    if (h->fDownwashTimer > 0.0f) return;
    h->fDownwashTimer = kDownwashInterval;
    const math::Vec3& eye = g_Camera.GetPosition();
    // With the camera 5000 units or more away nothing happens, but the timer has already been
    // reloaded.
    if (math::Vec3Length(h->vPosition - eye) >= 5000.0f) return;

    // A random sign times Rand()*256/65536. For example, Rand() = 32768 gives an offset of plus or
    // minus 128 units.
    auto offset = [] { return ((os::Rand() & 1) ? 1.0f : -1.0f) * float(os::Rand()) * 256.0f / 65536.0f; };
    // The offset is applied on x and z only. The ray then goes straight down 2000 units from this
    // jittered point.
    math::Vec3 start = h->vPosition + math::Vec3{offset(), 0.0f, offset()};
    math::Vec3 end = start - math::Vec3{0.0f, 2000.0f, 0.0f};
    // A miss drops this sample. After the call, start is used as the ground contact and raised 64
    // units for the effect and distance tests.
    if (!RayTestWorld(&start, &end, h, 0, nullptr, 0, 0, 0)) return;
    const math::Vec3 ground = start + math::Vec3{0.0f, 64.0f, 0.0f};
    // d is measured from the camera, not from the helicopter. Every threshold below compares
    // against it.
    const float d = math::Vec3Length(ground - eye);

    if (d < 4000.0f) g_FxMgr.SpawnFxByName("e_dymek_spod_helikoptera", &ground, nullptr);
    // The shake runs only when neither letterbox is shown, and only within the same 2200 units
    // given as the shake's fDistance.
    if (!Hud().Letterbox() && !Hud().SecondLetterbox() && d < 2200.0f) {
        ShakeScreenParams p;
        p.fAmplitude1 = 0.6f;
        p.fPeriod1 = 0.2f;
        p.fAmplitude2 = 0.4f;
        p.fPeriod2 = 0.2f;
        p.fAmplitude3 = 0.3f;
        p.fPeriod3 = 0.4f;
        p.fDistance = 2200.0f;
        p.fDuration = 0.4f;
        g_Camera.ShakeScreen(p, ground);
    }
    // Within 600 units the player is pushed horizontally away with strength (1000 - d) * 0.2. For
    // example, d = 100 gives 180. The zero-length check skips a player straight above or below the
    // point.
    if (d < 600.0f) {
        math::Vec3 away = worldhooks::Installed().PlayerPosition() - ground;
        away.y = 0.0f;
        const float length = math::Vec3Length(away);
        if (length > 0.0f) {
            actionhooks::Installed().player.Push(away / length * ((1000.0f - d) * 0.2f));
            worldhooks::Installed().PlayerMovedByWorld();
        }
    }
    // Within 2800 units, rigid bodies from slot 0 up to the mesh high-water mark that lie under
    // 1000 units from the ground are pushed outward by (1000 - distance) * 0.7. For example, 400
    // gives 420.
    if (d < 2800.0f) {
        for (int slot = 0; slot < g_Engine.m_iMeshHighWater; ++slot) {
            ObjectRecord* o = g_Engine.Object(slot);
            if (!o->bUsed || !o->dwRigidBody) continue;
            const math::Vec3 away = o->vPosition - ground;
            const float distance = math::Vec3Length(away);
            // A distance of zero is skipped because it would divide by zero when normalising.
            if (distance >= 1000.0f || distance <= 0.0f) continue;
            PutForceToObject(o, away / distance * ((1000.0f - distance) * 0.7f));
        }
    }
}

// ---- Shooting -------------------------------------------------------------------------------------

void EEngineObject::UpdateShooting(ObjectRecord* h) {
    // A shot fires only when the timer reaches zero. The timer is then reloaded from the weapon's
    // fDelay.
    h->fShotTimer -= m_fFrameTime;
    if (h->fShotTimer > 0.0f) return;
    const ObjectAction* a = h->pAction;
    const actionhooks::Items& items = actionhooks::Installed().items;
    const ItemDescription* weapon = a ? items.FindDescription(a->szShootWeapon) : nullptr;
    // The target name "hero", in any case, means the player object. Any other name is looked up
    // among the objects.
    const bool atHero = a && StrCmpNoCase(a->szShootTarget, "hero") == 0;
    ObjectRecord* target = !a       ? nullptr
                           : atHero ? worldhooks::Installed().PlayerObject()
                                    : g_Engine.FindObjectByName(a->szShootTarget);
    // A missing action, weapon description or target ends the shooting at once rather than waiting
    // for the timer.
    if (!weapon || !target) {
        h->bShooting = 0;
        return;
    }
    math::Vec3 muzzle = h->vPosition;
    if (h->dwType == OT_SKINMESH) {
        math::Vec3 socket;
        orientation o;
        // A skinned mesh fires from its "bron" socket when it can be read. Otherwise the muzzle is
        // the object's position.
        if (ReadObjectSocket(h, "bron", &socket, &o)) muzzle = socket;
    }
    // Against the player, the aim point is the camera position rather than the player object's
    // position.
    const math::Vec3 aim = atHero ? g_Camera.GetPosition() : target->vPosition;
    math::Vec3 direction = aim - muzzle;
    float length = math::Vec3Length(direction);
    // A zero-length direction is divided by 1 instead of 0, so the division stays finite.
    if (length == 0.0f) length = 1.0f;
    orientation shot;
    shot.SetDirection(direction / length);
    // The spread is 0.04 on that one world file and 0.02 elsewhere. RandomFloat(2 * spread) -
    // spread centres each of the two jitter rotations on zero.
    const float spread = StrCmpNoCase(g_Engine.m_szCurrentWorld, "worlds\\level_09.w") == 0 ? 0.04f : 0.02f;
    shot.Rotate(shot.up, RandomFloat(2.0f * spread) - spread);
    shot.Rotate(shot.right, RandomFloat(2.0f * spread) - spread);

    items.FireBullet(weapon, muzzle, shot, h, 0, 1.0f);
    const actionhooks::EnemyShot of = items.EnemyShotOf(weapon);
    // Sound and effect are picked at random among the weapon's counts. A count of zero skips them
    // and avoids a modulo by zero.
    if (of.dwSounds > 0)
        g_SoundMgr.PlaySound3DOnce(items.EnemyShotSound(weapon, uint32_t(os::Rand()) % of.dwSounds),
                                   muzzle.data(), kShotSoundRange);
    if (of.dwFx > 0)
        g_FxMgr.SpawnFxAt(items.EnemyShotFx(weapon, uint32_t(os::Rand()) % of.dwFx), &muzzle, &shot);
    h->fShotTimer = of.fDelay;
    // The burst ends when dwShotsFired reaches dwShotsToFire. With 3 to fire, the third shot
    // clears bShooting.
    if (++h->dwShotsFired >= h->dwShotsToFire) h->bShooting = 0;
}

// ---- Ambient sound --------------------------------------------------------------------------------

void EEngineObject::SetAmbientSound(const char* name, float volume) {
    if (!name) return;
    // The volume is clamped from above only. The name is queued only when it differs, ignoring
    // case, from the playing one, so repeating the current name just sets a new target volume.
    m_fAmbientTargetVolume = volume > AMBIENT_MAX_VOLUME ? AMBIENT_MAX_VOLUME : volume;
    if (StrCmpNoCase(name, m_szAmbientSound) != 0)
        std::snprintf(m_szNextAmbientSound, sizeof m_szNextAmbientSound, "%s", name);
}

void EEngineObject::UpdateAmbientSound() {
    const float dt = m_fFrameTime;
    // A queued name takes a whole frame. Any older fading sound is dropped, the current ambient
    // becomes the fading one at its present volume, and the new file starts at volume 0.
    if (m_szNextAmbientSound[0]) {
        if (m_pFadingSound) {
            g_SoundMgr.StopSound(m_pFadingSound);
            g_SoundMgr.DeleteSound(m_pFadingSound);
        }
        m_pFadingSound = m_pAmbientSound;
        m_fFadingVolume = m_fAmbientVolume;
        m_pAmbientSound = nullptr;
        // A missing file leaves no ambient sound and leaves m_szAmbientSound unchanged. The queue
        // is still cleared below.
        if (os::FileExists(m_szNextAmbientSound)) {
            m_pAmbientSound = g_SoundMgr.CreateSound(m_szNextAmbientSound);
            g_SoundMgr.SetSoundVolume(m_pAmbientSound, 0.0f);
            g_SoundMgr.PlaySound(m_pAmbientSound, true);
            m_fAmbientVolume = 0.0f;
            std::memcpy(m_szAmbientSound, m_szNextAmbientSound, sizeof m_szAmbientSound);
        }
        m_szNextAmbientSound[0] = 0;
        // Returning here means the fade and the approach start on the next frame.
        return;
    }
    if (m_pFadingSound) {
        // At 0.5 per second, a fading sound at volume 1.0 takes two seconds before it is stopped
        // and deleted.
        m_fFadingVolume -= kAmbientFade * dt;
        if (m_fFadingVolume <= 0.0f) {
            g_SoundMgr.StopSound(m_pFadingSound);
            g_SoundMgr.DeleteSound(m_pFadingSound);
            m_pFadingSound = nullptr;
        } else {
            g_SoundMgr.SetSoundVolume(m_pFadingSound, m_fFadingVolume);
        }
    }
    if (!m_pAmbientSound) {
        m_fAmbientVolume = 0.0f;
        return;
    }
    // The current volume steps toward the target at 0.7 per second. For example, it goes from 0 to
    // 0.7 in one second and then stops there.
    StepTowards(&m_fAmbientVolume, m_fAmbientTargetVolume, kAmbientSpeed * dt);
    g_SoundMgr.SetSoundVolume(m_pAmbientSound, m_fAmbientVolume);
}

// ---- Camera positioning ------------------------------------------------------------------------------

void EEngineObject::StartCameraPositioning(ObjectRecord* h) {
    // Ignored while both look-from and look-at objects are set. The parameters are copied into
    // m_CameraPositioning, and later updates read only that copy.
    if (!h || !h->pAction || (g_Engine.m_hLookFrom && g_Engine.m_hLookAt)) return;
    m_CameraPositioning = h->pAction->CameraPositioning;
    m_bCameraMotionBlur = m_CameraPositioning.bMotionBlur;
    if (m_CameraPositioning.bBlur) Hud().SetBlur(1.0f);
    // The FOV is reset to its base value and the projection rebuilt before blending begins.
    CurrentFOV = FOV;
    g_Camera.SetProjection();
    m_bCameraPositioning = true;
}

void EEngineObject::UpdateCameraPositioning() {
    // While both look objects are set, updates pause without ending the positioning.
    if (!m_bCameraPositioning || (g_Engine.m_hLookFrom && g_Engine.m_hLookAt)) return;
    const float dt = m_fFrameTime;
    const CameraPositioningParams& p = m_CameraPositioning;
    if (p.bOn) {
        // A speed of zero jumps straight to the target. Any other speed steps at that many units
        // per second.
        auto approach = [dt](float* value, float target, float speed) {
            if (speed == 0.0f)
                *value = target;
            else
                StepTowards(value, target, speed * dt);
        };
        approach(&m_fCameraBlend, p.fBlendTarget, p.fBlendSpeed);
        const float fov = CurrentFOV;
        approach(&CurrentFOV, p.fFovTarget, p.fFovSpeed);
        // The projection is rebuilt only when the FOV actually changed this frame.
        if (CurrentFOV != fov) g_Camera.SetProjection();
        return;
    }
    // With bOn cleared in the copy, everything is restored in one frame: the FOV, the blend, the
    // post-process max CoC of 2, a HUD cut fade, and both flags.
    CurrentFOV = FOV;
    m_fCameraBlend = 0.0f;
    g_PostProcess.SetMaxCoC(2.0f);
    Hud().StartCutFade();
    m_bCameraPositioning = false;
    m_bCameraMotionBlur = 0;
}

// ---- Doors ----------------------------------------------------------------------------------------------

void EEngineObject::StartDoor(ObjectRecord* h) {
    // Does not start while bAtDestination is set. That flag also makes UpdateDoor close instead of
    // open.
    if (!h || !h->pAction || h->bAtDestination) return;
    const ObjectAction& a = *h->pAction;
    float target = a.fDoor3;
    // With dwDoor2 set, the target angle is negated when the player is nearer the door's position
    // than a point one forward vector ahead.
    if (a.dwDoor2) {
        const math::Vec3 player = worldhooks::Installed().PlayerPosition();
        const math::Vec3 ahead = h->vPosition + h->Orientation.forward;
        if (math::Vec3Length(player - h->vPosition) < math::Vec3Length(player - ahead)) target = -target;
    }
    h->fDoorTarget = target;
    // With a knob, the knob turns first in phase 1 before the door itself moves.
    if (a.dwKnobGeneral1) h->bKnobPhase = 1;
    h->fDoorTimer = 0.0f;
}

bool EEngineObject::UpdateDoor(ObjectRecord* h) {
    if (!h || !h->pAction) return false;
    const ObjectAction& a = *h->pAction;
    const float dt = m_fFrameTime;
    // bAtDestination chooses closing toward 0 over opening toward fDoorTarget.
    const bool back = h->bAtDestination != 0;
    float& angle = h->fRun1264[ObjectRecord::RUN_DOOR_ANGLE];
    const float target = h->fDoorTarget;
    bool moving = true;
    if (!h->bKnobPhase) {
        if (!back) {
            // The opening speed factor is angle/target + 0.5. It starts at half of fDoor4 and
            // reaches 1.5 times at the target. For example, target 90 and angle 45 give a factor
            // of 1.0.
            const float k = target == 0.0f ? 1.0f : angle / target + 0.5f;
            StepTowards(&angle, target, a.fDoor4 * k * dt);
            moving = angle != target;
        } else {
            // Closing uses 1 - angle/target + 0.5: half speed when fully open, rising toward 1.5
            // times near closed. A zero target uses a factor of 1.
            const float k = target == 0.0f ? 1.0f : 1.0f - angle / target + 0.5f;
            StepTowards(&angle, 0.0f, a.fDoor4 * k * dt);
            // Closing reports false only from the knob branch, so at least one more call runs
            // after the door reaches 0.
            if (angle == 0.0f) h->bKnobPhase = 1; // the knob turns back next
        }
    } else if (!back) {
        StepTowards(&h->fKnobAngle, a.fKnobGeneral2, a.fKnobGeneral3 * dt);
        if (h->fKnobAngle == a.fKnobGeneral2) h->bKnobPhase = 0; // the door swings next
    } else {
        StepTowards(&h->fKnobAngle, 0.0f, a.fKnobGeneral3 * dt);
        if (h->fKnobAngle == 0.0f) {
            h->bKnobPhase = 0;
            moving = false;
        }
    }

    // The orientation is rebuilt from BaseOrientation each frame and rotated about -Y by the
    // angle, so steps never accumulate.
    orientation o = h->BaseOrientation;
    o.Rotate(math::Vec3{0.0f, -1.0f, 0.0f}, angle * kDegree);
    SetObjectOrientation(h, o);

    // The knob object is placed at the door's socket and turned about the socket's forward axis by
    // fKnobAngle.
    if (a.dwKnobGeneral1 && a.szKnobObject[0]) {
        math::Vec3 position;
        orientation socket;
        ObjectRecord* knob = g_Engine.FindObjectByName(a.szKnobObject);
        if (knob && ReadObjectSocket(h, a.szKnobSocket, &position, &socket)) {
            socket.Rotate(socket.forward, h->fKnobAngle * kDegree);
            SetObjectPositionAndOrientation(knob, position, socket);
        }
    }
    return moving;
}

// ---- Voices and the direction pointer -------------------------------------------------------------

void EEngineObject::PlayActionVoice(ObjectRecord* h) {
    if (!h || !h->pAction) return;
    const ObjectAction& a = *h->pAction;
    // The first non-empty field wins, in the order Hawke, Fletch, Other, Enemy, and kind records
    // which one it was.
    const char* fields[4] = {a.szVoiceHawke, a.szVoiceFletch, a.szVoiceOther, a.szVoiceEnemy};
    int kind = 0;
    while (kind < 4 && !fields[kind][0])
        ++kind;
    if (kind == 4) {
        Reported("Nie ma klucza");
        Reported("Nie ma path");
        return;
    }
    char file[160];
    std::snprintf(file, sizeof file, "%s%s.wav", "voices\\Dialogues\\", fields[kind]);
    char label[80];
    std::snprintf(label, sizeof label, ">%s", fields[kind]);
    const bool exists = os::FileExists(file);
    // The hero's voices carry their own subtitle: the text is shown once.
    if (kind < 2 && exists) {
        actionhooks::Installed().characters.PlayVoiceWithSubtitle(g_SoundMgr.CreateSound(file), label);
        return;
    }
    // Other kinds, and the first two kinds without a file, show the label's text as a HUD message,
    // even when the file is missing.
    Hud().AddMessage(g_TextMgr.GetText(label));
    if (!exists) {
        Reported("%s nie istnieje!", file);
        return;
    }
    // A present file plays once as a 3D sound at the object's position with kVoiceRange.
    if (strSound* s = g_SoundMgr.CreateSound3D(file)) {
        s->bOneShot = 1;
        g_SoundMgr.SetSoundPosition(s, h->vPosition.data());
        g_SoundMgr.SetSoundRange(s, kVoiceRange);
        g_SoundMgr.PlaySound(s, false);
    }
}

void EEngineObject::SetDirectionPointer(const char* name) {
    // Cleared first, so an empty, null or unknown name leaves no pointer and no stored name.
    m_szDirectionPointer[0] = 0;
    m_hDirectionPointer = nullptr;
    if (!name || !name[0]) return;
    Logged("Setting direction pointer to %s", name);
    if (ObjectRecord* o = g_Engine.FindObjectByName(name)) {
        m_hDirectionPointer = o;
        Logged("Object found and set as target.");
        std::snprintf(m_szDirectionPointer, sizeof m_szDirectionPointer, "%s", name);
        // The waypoint is highlighted only when an object was found.
        Hud().HighlightWaypoint();
    } else {
        Logged("Object not found, resetting direction pointer.");
    }
}

// ---- Sectors -------------------------------------------------------------------------------------------

void SetSectorHidden(uint32_t sector, bool hidden) {
    // Sector 0 is never changed.
    if (sector == 0) return;
    // Numbers of 256 or more skip the table but still update their objects below.
    if (sector < kSectorTableSize) g_bSectorHidden[sector] = hidden;
    for (int slot : g_Engine.SlotsBelowHighWater(true)) {
        ObjectRecord* h = g_Engine.Object(slot);
        if (!h->bUsed || uint32_t(h->iSector) != sector) continue;
        h->bHiddenBySector = hidden ? 1 : 0;
        // Hiding a light with a cube shadow gives its cube slot back. Showing it again does not
        // take a slot here.
        if (hidden && h->bIsLight && h->bHasCubeShadow) renderpasses::ReleaseCubeSlot(h);
    }
}

bool IsSectorHidden(uint32_t sector) {
    return sector < kSectorTableSize && g_bSectorHidden[sector];
}

void EEngineObject::ShowSectors(const int32_t* sectors) {
    // Walks all NUM_SECTORS entries and skips zeros.
    for (int i = 0; i < ObjectAction::NUM_SECTORS; ++i)
        if (sectors[i] != 0) SetSectorHidden(uint32_t(sectors[i]), false);
    // Only showing raises m_bSectorVisibilityChanged; HideSectors leaves it alone.
    m_bSectorVisibilityChanged = true;
}

void EEngineObject::HideSectors(const int32_t* sectors) {
    for (int i = 0; i < ObjectAction::NUM_SECTORS; ++i)
        if (sectors[i] != 0) SetSectorHidden(uint32_t(sectors[i]), true);
}

void EEngineObject::DeleteSector(int32_t sector) {
    // Deletes every used object whose sector matches. Zero is refused.
    if (sector == 0) return;
    for (int slot : g_Engine.SlotsBelowHighWater(true)) {
        ObjectRecord* h = g_Engine.Object(slot);
        if (h->bUsed && h->iSector == sector) g_Engine.DeleteObject(h);
    }
}
