// The end of every bullet's road: who takes the hit and what the world shows.
#include <cstdio>

#include "actors/characters/PostacMgr.h"
#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Records.h"
#include "game/frame/MainGame.h"
#include "game/story/CutScene.h"
#include "game/ui/Panel.h"
#include "physics/RigidBodySimulation.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/Renderer.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/ObjectApi.h"
#include "world/ObjectKeys.h"
#include "world/ObjectRecord.h"

namespace {

// The ricochet sound is picked from five numbered files, "ryko0.wav" to "ryko4.wav", by taking
// Rand() modulo this count.
constexpr int kRicochetFiles = 5;

// The hit-effect list of the hit texture's surface; an empty one gives way
// to the concrete list.
const ItemDescription::FxList& ImpactList(const ItemDescription& weapon, const SegmentHit& hit) {
    // A texture id the renderer does not know gives null here, and the hit is then treated as
    // material 0's surface kind.
    const strtexture* t = g_Renderer.GetTexture(hit.dwTextureId);
    const int surface = ItemDescription::SurfaceOfTextureKind(t ? int(t->desc.dwMaterial) : 0);
    const ItemDescription::FxList& list = weapon.HitFx[surface];
    // A surface whose list has no entries falls back to the concrete list, so any surface with an
    // empty list looks like concrete.
    return list.dwCount > 0 ? list : weapon.HitFx[ItemDescription::CONCRETE];
}

// A body's settings are written back to its object when the body changes
// them (a dropped item's box takes no bullets).
bool ReactsToBullets(ObjectRecord* h) {
    // Objects with no rigid body, or already marked for deletion, never take an impulse; otherwise
    // the body's own react-after-bullet-hit setting decides.
    if (!h->dwRigidBody || h->bToDelete) return false;
    RigidBodyPhysicsParams params{};
    GetObjectRigidBodyPhysicsParams(h, &params);
    return params.bReactAfterBulletHit != 0;
}

} // namespace

// Handlers run in a fixed order: the cut-scene, then characters, then the player. The first that
// claims the hit ends the call. Only hits none of them claim get the physics push, the object
// activation, the impact effect, the bullet mark and the ricochet sound.
void CMainGame::OnBulletHit(const ItemDescription* weapon, const SegmentHit* hit, ObjectRecord* shooter,
                            int32_t a, int32_t, float damage) {
    if (!weapon || !hit || !hit->hObject) return;
    ObjectRecord* target = hit->hObject;
    // The no-damage hint is shown before any handler can claim the hit, so it appears even when a
    // later handler returns early.
    if (g_Player.IsPlayerObject(shooter) && target->bNoDamage) g_Panel.ShowNoDamageHint();
    if (g_CutScene.IsRunning() && g_CutScene.OnBulletHit(weapon, hit)) return;
    // Characters and the player make their own reactions.
    if (g_PostacMgr.OnPlayerShotHit(weapon, hit, shooter, a != 0)) return;
    if (g_Player.IsPlayerObject(target)) {
        g_Player.OnBulletHit(weapon, hit, shooter, a, damage);
        return;
    }

    math::Vec3 from;
    if (shooter) GetObjectPosition(shooter, &from);
    math::Vec3 push = hit->vPoint - from;
    float length = math::Vec3Length(push);
    // A hit exactly at the shooter's position would divide by zero. A length of 1 keeps the push a
    // zero vector instead.
    if (length == 0.0f) length = 1.0f;
    // The direction from shooter to hit point, scaled to BULLET_PUSH; e.g. a 4-unit offset (0,0,4)
    // becomes (0,0,BULLET_PUSH).
    push = push / length * BULLET_PUSH;
    if (ReactsToBullets(target)) g_RigidBodySimulation.ApplyImpulse(target, hit->vPoint, push);
    ActivateObjectOnHit(target, hit->vPoint, from, weapon->fHit, false);

    // Effects are placed IMPACT_LIFT along the surface normal off the hit point, and the camera
    // distance for both checks below is measured from that lifted point.
    const math::Vec3 at = hit->vPoint + hit->vNormal * IMPACT_LIFT;
    const float distance = math::Vec3Distance(at, g_Camera.GetPosition());
    // The impact effect and the bullet mark appear only for hits nearer the camera than its far
    // plane.
    if (distance < g_Camera.GetFarZ()) {
        const ItemDescription::FxList& list = ImpactList(*weapon, *hit);
        // The count is clamped to MAX_LIST so the random index below stays inside pFx.
        const uint32_t count =
            list.dwCount < ItemDescription::MAX_LIST ? list.dwCount : ItemDescription::MAX_LIST;
        // A random entry is chosen among the first count; e.g. count 3 and Rand() 7 pick 7 % 3 =
        // 1. With count 0, entry 0 is taken and may be null, which the next line checks.
        FxDescription* fx = count > 0 ? list.pFx[uint32_t(os::Rand()) % count] : list.pFx[0];
        if (fx) g_FxMgr.SpawnFxAt(fx, &at, nullptr);
        g_WeaponMgr.AddBulletMarkAtHit(weapon, hit);
    }
    // Within RICOCHET_DISTANCE, (Rand() & 3) != 0 plays a ricochet on three of every four hits.
    if (distance < RICOCHET_DISTANCE && (os::Rand() & 3) != 0) {
        char file[64];
        // E.g. Rand() % 5 = 2 gives "sounds\weapons\ryko2.wav".
        std::snprintf(file, sizeof file, "sounds\\weapons\\ryko%i.wav", os::Rand() % kRicochetFiles);
        g_SoundMgr.PlaySound3DOnce(file, at.data(), RICOCHET_RANGE);
    }
}
