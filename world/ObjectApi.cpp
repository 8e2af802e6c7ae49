/*
 * Gives scripts and game code one set of free functions over an object record: each writes or
 * reads the record's fields and then brings the resources hung on it into step, such as the mesh,
 * skinned mesh, sprite, FX, sound, light cube map, segment-intersection data and rigid body.
 * Setters usually store into the record first and then call the resource, so the record keeps the
 * value even when the resource is missing. Getters mostly read back from the resource instead, and
 * leave the output untouched when there is none. Optional blocks (death parameters, action,
 * blinking, light-control list) are owned by the record and allocated on first use. Explosions,
 * forced camera looks and object references in binary files also go through here. Most calls
 * return at once on a null record.
 */
#include "world/ObjectApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/GameFrame.h"
#include "app/Options.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "platform/math/Math.h"
#include "platform/os/Number.h"
#include "render/FxMgr.h"
#include "render/Mesh.h"
#include "render/MeshSocketsMgr.h"
#include "render/RayTest.h"
#include "render/SpriteMgr.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/DeathParams.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/ObjectAction.h"
#include "world/ObjectKeys.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

namespace {

// Copies text into a fixed field, cut at the field.
template <size_t N> void CopyField(char (&field)[N], const char* text) {
    // The copy is always terminated and cut at N-1 characters: a 40-character name in a 32-byte
    // field keeps 31. A null text stores an empty string.
    std::snprintf(field, N, "%s", text ? text : "");
}

// Null and "" count alike, and both mean "remove" to the sound, loop-sound and FX setters.
bool IsEmpty(const char* s) {
    return !s || !*s;
}

// The FX of an object may only start once the level runs.
constexpr int32_t kFirstFxFrame = 150;

// Makes the object's own resources follow a new position, orientation or
// both (null for what did not change). A mesh rebuilds its world matrix from
// the new position unless a new orientation does it.
void FollowPlacement(ObjectRecord* h, const math::Vec3* position, const orientation* o) {
    // A light only loses its rendered cube map, so the map is drawn again from the new place. A
    // mesh and a skinned mesh also tell the behaviour layer that they moved, even when they have
    // no resource. Other types are left alone.
    switch (h->dwType) {
    case OT_MESH:
        g_EngineObject.OnObjectMoved(h);
        if (EMesh* mesh = h->Mesh()) {
            if (o)
                mesh->SetOrientation(o->quaternion);
            else
                mesh->UpdateWorldMatrix();
        }
        break;
    case OT_LIGHT:
        h->bCubeMapRendered = 0;
        break;
    case OT_SKINMESH:
        g_EngineObject.OnObjectMoved(h);
        if (ESkinMesh* skin = h->SkinMesh()) {
            // When both a position and an orientation are given, they go to the skinned mesh in
            // one call rather than two.
            if (position && o)
                skin->SetPositionAndOrientation(*position, *o);
            else if (position)
                skin->SetPosition(*position);
            else if (o)
                skin->SetOrientation(*o);
        }
        break;
    case OT_SPRITE:
        if (position) g_SpriteMgr.SetSpritePosition(h, *position);
        if (o) g_SpriteMgr.SetSpriteOrientation(h, *o);
        break;
    }
}

// An optional block of the object: given, it is copied in (allocated on first
// use); null, the object's block is dropped.
template <class Block> void StoreBlock(Block*& slot, const Block* value) {
    // The caller's value is copied, never kept; the allocation is reused by later sets and freed
    // only by a null set.
    if (!value) {
        delete slot;
        slot = nullptr;
        return;
    }
    if (!slot) slot = new Block;
    *slot = *value;
}

// A copy of the object's block, or a default one where it has none.
template <class Block> void LoadBlock(const Block* slot, Block* out) {
    *out = slot ? *slot : Block{};
}

} // namespace

// ---- Names -----------------------------------------------------------------------

void SetObjectName(ObjectRecord* h, const char* name) {
    // The name is cut to the size of szName.
    if (h) CopyField(h->szName, name);
}

// ---- Position, orientation, scale ------------------------------------------------

void SetObjectPosition(ObjectRecord* h, const math::Vec3& position, bool keepStart) {
    if (!h) return;
    h->vPosition = position;
    // The start position follows unless keepStart is set, so a move with keepStart leaves the
    // start point where it was.
    if (!keepStart) h->vStartPosition = position;
    // The FX's position and render position are both set to the same point.
    if (h->pFx) h->pFx->vPosition = h->pFx->vRenderPosition = position;
    FollowPlacement(h, &position, nullptr);
}

void SetObjectPositionAndOrientation(ObjectRecord* h, const math::Vec3& position, const orientation& o,
                                     bool keepStart) {
    if (!h) return;
    h->vPosition = position;
    if (!keepStart) h->vStartPosition = position;
    // The record's orientation is stored before FollowPlacement, which hands the same value to the
    // resource.
    h->Orientation = o;
    if (h->pFx) {
        h->pFx->vPosition = h->pFx->vRenderPosition = position;
        g_FxMgr.SetOrientation(h->pFx, o);
    }
    FollowPlacement(h, &position, &o);
}

void GetObjectPosition(ObjectRecord* h, math::Vec3* out) {
    if (!h || !out) return;
    // For a skinned mesh or a sprite, the record's vPosition is refreshed from the resource as a
    // side effect. A mesh without its resource, a sprite without its sprite, and any other type
    // leave out unchanged.
    switch (h->dwType) {
    case OT_MESH:
        if (h->Mesh()) *out = h->vPosition;
        break;
    case OT_LIGHT:
        *out = h->vPosition;
        break;
    case OT_SKINMESH:
        if (ESkinMesh* skin = h->SkinMesh()) *out = h->vPosition = skin->GetPosition();
        break;
    case OT_SPRITE:
        if (h->pSprite) {
            g_SpriteMgr.GetSpritePosition(h, &h->vPosition);
            *out = h->vPosition;
        }
        break;
    }
}

void SetObjectOrientation(ObjectRecord* h, const orientation& o) {
    if (!h) return;
    h->Orientation = o;
    FollowPlacement(h, nullptr, &o);
}

void GetObjectOrientation(ObjectRecord* h, orientation* out) {
    if (!h || !out) return;
    // The orientation comes from the resource, not from h->Orientation; a light or any object
    // without a resource leaves out unchanged.
    if (EMesh* mesh = h->Mesh())
        mesh->GetOrientation(out);
    else if (ESkinMesh* skin = h->SkinMesh())
        *out = skin->GetOrientation();
    else if (h->dwType == OT_SPRITE)
        g_SpriteMgr.GetSpriteOrientation(h, out);
}

void SetObjectScale(ObjectRecord* h, const math::Vec3& scale) {
    if (!h) return;
    // The record keeps the scale even when no resource takes it.
    h->vScale = scale;
    if (EMesh* mesh = h->Mesh())
        mesh->SetScale(scale);
    else if (ESkinMesh* skin = h->SkinMesh())
        skin->SetScale(scale);
    else if (h->dwType == OT_SPRITE)
        g_SpriteMgr.SetSpriteScale(h, scale);
}

void GetObjectScale(ObjectRecord* h, math::Vec3* out) {
    if (!h || !out) return;
    if (EMesh* mesh = h->Mesh())
        mesh->GetScale(out);
    else if (ESkinMesh* skin = h->SkinMesh())
        *out = skin->GetScale();
    else if (h->dwType == OT_SPRITE)
        g_SpriteMgr.GetSpriteScale(h, out);
}

// ---- Flags ----------------------------------------------------------------------------

namespace {
// Bits inside the mask come from value, the rest from old: old 1010, value 0101, mask 0011 gives
// 1001.
uint32_t Masked(uint32_t old, uint32_t value, uint32_t mask) {
    return (old & ~mask) | (value & mask);
}
} // namespace

void SetObjectFlags(ObjectRecord* h, uint32_t value, uint32_t mask) {
    if (!h) return;
    const uint32_t old = h->dwFlags;
    h->dwFlags = Masked(old, value, mask);
    // bVisible mirrors bit 1 after every change, whatever the mask was.
    h->bVisible = (h->dwFlags & 1) ? 1 : 0;
    // The world matrix is rebuilt only when bit 4 goes from clear to set; clearing it or leaving
    // it set does nothing here.
    if (EMesh* mesh = h->Mesh(); mesh && !(old & 4) && (h->dwFlags & 4)) mesh->UpdateWorldMatrix();
    if (h->dwType == OT_SPRITE) g_SpriteMgr.SetSpriteFlags(h, h->dwFlags);
    // The segment-intersection data is refreshed on every call, even when the mask changed
    // nothing.
    g_IntersectSegment.RefreshObject(h);
}

void SetObjectFlags2(ObjectRecord* h, uint32_t value, uint32_t mask) {
    if (!h) return;
    h->dwFlags2 = Masked(h->dwFlags2, value, mask);
    if (h->dwType == OT_SPRITE) g_SpriteMgr.SetSpriteFlags2(h, h->dwFlags2);
    g_IntersectSegment.RefreshObject(h);
}

void SetObjectKindFlags(ObjectRecord* h, uint32_t value, uint32_t mask) {
    // Unlike the two flag words, the kind word triggers no refresh of sprites or segment data.
    if (h) h->dwKindFlags = Masked(h->dwKindFlags, value, mask);
}

void GetObjectFlags(ObjectRecord* h, uint32_t* out) {
    if (h && out) *out = h->dwFlags;
}

void GetObjectFlags2(ObjectRecord* h, uint32_t* out) {
    if (h && out) *out = h->dwFlags2;
}

void GetObjectKindFlags(ObjectRecord* h, uint32_t* out) {
    if (h && out) *out = h->dwKindFlags;
}

void SetObjectDisappearRange(ObjectRecord* h, float range) {
    // The range is stored rounded to an int: 12.5 becomes 13, and the getter returns 13.0.
    if (h) h->iDisappearRange = int32_t(std::lround(range));
}

void GetObjectDisappearRange(ObjectRecord* h, float* out) {
    if (h && out) *out = float(h->iDisappearRange);
}

void SetObjectRange(ObjectRecord* h, float range) {
    // Only lights take a range; it is rounded, clamped to an int and forces a new cube map.
    if (!h || h->dwType != OT_LIGHT) return;
    h->iRange = os::ClampToInt(std::round(range));
    h->bCubeMapRendered = 0;
}

// ---- Animation --------------------------------------------------------------------------

namespace {
// Every animation call keeps the name and loop flag in the record first.
ESkinMesh* KeepAnimation(ObjectRecord* h, const char* name, bool loop) {
    // The record keeps the name and loop flag even when the skinned mesh is missing; the caller
    // then gets null and plays nothing.
    if (!h || h->dwType != OT_SKINMESH) return nullptr;
    CopyField(h->szAnimation, name);
    h->bAnimationLoop = loop ? 1 : 0;
    return h->SkinMesh();
}
} // namespace

void SetObjectAnimation(ObjectRecord* h, const char* name, bool loop, double blendTime, double speed) {
    if (ESkinMesh* skin = KeepAnimation(h, name, loop)) skin->SetAnimation(name, loop, blendTime, speed);
}

void SetObjectUpperAnimation(ObjectRecord* h, const char* name, bool loop, double blendTime) {
    if (ESkinMesh* skin = KeepAnimation(h, name, loop)) skin->SetUpperAnimation(name, loop, blendTime);
}

void SetObjectLowerAnimation(ObjectRecord* h, const char* name, bool loop, double blendTime) {
    if (ESkinMesh* skin = KeepAnimation(h, name, loop)) skin->SetLowerAnimation(name, loop, blendTime);
}

void SetObjectFaceAnimation(ObjectRecord* h, const char* name, bool loop, double blendTime) {
    // The face animation alone also requires the slot to be in use.
    if (!h || !h->bUsed) return;
    if (ESkinMesh* skin = KeepAnimation(h, name, loop)) skin->SetFaceAnimation(name, loop, blendTime);
}

bool IsObjectAnimationFinished(ObjectRecord* h) {
    // Anything that is not a skinned mesh with its resource counts as finished, so code waiting on
    // it does not wait forever.
    if (h && h->dwType == OT_SKINMESH && h->SkinMesh()) return h->SkinMesh()->IsAnimationFinished();
    return true;
}

bool ObjectHasAnimation(ObjectRecord* h, const char* name) {
    if (!h) return false;
    // A non-skinned object answers true for any name.
    if (h->dwType != OT_SKINMESH) return true;
    return h->SkinMesh() && h->SkinMesh()->HasAnimation(name);
}

bool GetObjectNodePosition(ObjectRecord* h, const char* node, math::Vec3* out) {
    ESkinMesh* skin = h ? h->SkinMesh() : nullptr;
    return skin && skin->GetNodePosition(node, out);
}

void UpdateObjectNodeMatrices(ObjectRecord* h) {
    if (ESkinMesh* skin = h ? h->SkinMesh() : nullptr) skin->UpdateNodeMatrices();
}

// ---- Blocks --------------------------------------------------------------------------------

void SetObjectSound(ObjectRecord* h, const char* fileName, float range, const char* condition) {
    if (!h) return;
    // The old sound block is always torn down first, and its playing sound is stopped and deleted,
    // so a repeated call never leaves two.
    if (h->pSound) {
        if (h->pSound->pSound) {
            g_SoundMgr.StopSound(h->pSound->pSound);
            g_SoundMgr.DeleteSound(h->pSound->pSound);
        }
        delete h->pSound;
        h->pSound = nullptr;
    }
    // An empty name leaves the object with no sound block. A new block stores only name, range and
    // condition; nothing is played here.
    if (IsEmpty(fileName)) return;
    h->pSound = new ObjectSound;
    CopyField(h->pSound->szFileName, fileName);
    h->pSound->fRange = range;
    CopyField(h->pSound->szCondition, condition);
}

void GetObjectSound(ObjectRecord* h, char* fileName, float* range, char* condition) {
    if (!h) return;
    const ObjectSound none;
    // Without a block, a default ObjectSound is copied. The whole field sizes are copied, so the
    // caller's buffers must be at least as large as szFileName and szCondition.
    const ObjectSound& s = h->pSound ? *h->pSound : none;
    if (fileName) std::memcpy(fileName, s.szFileName, sizeof s.szFileName);
    if (range) *range = s.fRange;
    if (condition) std::memcpy(condition, s.szCondition, sizeof s.szCondition);
}

void SetObjectLoopSound(ObjectRecord* h, const char* name, float interval) {
    if (!h) return;
    // An empty name clears the repeat sound on any type, but a name is taken only by meshes. The
    // interval is at least 6: 2 becomes 6.
    if (IsEmpty(name)) {
        h->szRepeatSound[0] = 0;
        return;
    }
    if (h->dwType != OT_MESH) return;
    CopyField(h->szRepeatSound, name);
    h->fRepeatSoundInterval = std::max(interval, 6.0f);
}

void SetObjectDeathParams(ObjectRecord* h, const DeathParams& params) {
    if (!h) return;
    // When the parameters are switched off, the block is dropped and health is kept; when they are
    // on, the block is copied and health is reset to params.fHealth.
    StoreBlock(h->pDeathParams, params.bOn ? &params : nullptr);
    if (params.bOn) h->fHealth = params.fHealth;
}

void GetObjectDeathParams(ObjectRecord* h, DeathParams* out) {
    if (h && out) LoadBlock(h->pDeathParams, out);
}

void SetObjectAction(ObjectRecord* h, const ObjectAction& action) {
    // An action with dwGeneralOpt1 zero drops the object's action block.
    if (h) StoreBlock(h->pAction, action.dwGeneralOpt1 ? &action : nullptr);
}

void GetObjectAction(ObjectRecord* h, ObjectAction* out) {
    if (h && out) LoadBlock(h->pAction, out);
}

void SetObjectExtraBlock(ObjectRecord* h, const BlinkingBlock* block) {
    if (h) StoreBlock(h->pBlinking, block);
}

void SetObjectFxName(ObjectRecord* h, const char* name) {
    if (!h) return;
    // The running FX is killed before the name changes, whether or not a new one follows.
    if (h->pFx) {
        g_FxMgr.KillFx(h->pFx->dwIndex);
        h->pFx = nullptr;
    }
    if (IsEmpty(name)) {
        delete[] h->pFxName;
        h->pFxName = nullptr;
        return;
    }
    // The name buffer is 64 bytes, allocated once and reused, so a name is cut at 63 characters.
    if (!h->pFxName) h->pFxName = new char[64]();
    std::snprintf(h->pFxName, 64, "%s", name);
    // Before level frame 150 only the name is kept and no FX is spawned.
    if (gameframe::Installed().LevelFrame() < kFirstFxFrame) return;
    h->pFx = g_FxMgr.SpawnFxByName(h->pFxName, &h->vPosition, &h->Orientation);
}

void SetObjectNameList(ObjectRecord* h, const LightControlList& list) {
    // The list is dropped when it is switched off or when the object is a light.
    if (h) StoreBlock(h->pLightControl, list.bOn && !h->bIsLight ? &list : nullptr);
}

void GetObjectNameList(ObjectRecord* h, LightControlList* out) {
    if (h && out) LoadBlock(h->pLightControl, out);
}

void SetObjectRigidBodyPhysicsParams(ObjectRecord* h, const RigidBodyPhysicsParams& params) {
    // Physics and path parameters live in the mesh resource; objects without one ignore set and
    // get.
    if (EMesh* mesh = h ? h->Mesh() : nullptr) mesh->SetRigidBodyPhysicsParams(&params);
}

void GetObjectRigidBodyPhysicsParams(ObjectRecord* h, RigidBodyPhysicsParams* out) {
    if (EMesh* mesh = h ? h->Mesh() : nullptr) mesh->GetRigidBodyPhysicsParams(out);
}

void SetObjectPathGenerationParams(ObjectRecord* h, const PathGenerationParams& params) {
    if (EMesh* mesh = h ? h->Mesh() : nullptr) mesh->SetPathGenerationParams(&params);
}

void GetObjectPathGenerationParams(ObjectRecord* h, PathGenerationParams* out) {
    if (EMesh* mesh = h ? h->Mesh() : nullptr) mesh->GetPathGenerationParams(out);
}

void SetObjectBezierMovingParams(ObjectRecord* h, const BezierMovingParams& params) {
    // Bezier parameters are copied straight into the record, with no resource call.
    if (h) h->Bezier = params;
}

void GetObjectBezierMovingParams(ObjectRecord* h, BezierMovingParams* out) {
    if (h && out) *out = h->Bezier;
}

// ---- Physics -----------------------------------------------------------------------------

void RemoveObjectRigidBody(ObjectRecord* h) {
    if (!h || h->dwType != OT_MESH) return;
    // A construction object going away leaves its body without one.
    RigidBodySlot* own = g_RigidBodySimulation.SlotOf(h->dwRigidBody2);
    // The construction link is cleared before the body is removed, while the slot can still be
    // read.
    if (own && own->pBody && own->pBody->m_hConstructionObj == h) own->pBody->m_hConstructionObj = nullptr;
    g_RigidBodySimulation.RemoveBody(g_RigidBodySimulation.SlotOf(h->dwRigidBody));
    h->dwRigidBody = 0;
    // Both references are zeroed, so the object counts as bodiless afterwards.
    h->dwRigidBody2 = 0;
}

void CreateObjectRigidBody(ObjectRecord* h, bool forced) {
    if (!h || h->dwType != OT_MESH) return;
    // Any old body goes first, so the object never has two.
    RemoveObjectRigidBody(h);
    EMesh* mesh = h->Mesh();
    if (!mesh) return;
    // Forced creation, or any non-world object, overwrites the mesh's physics settings with
    // defaults and shape 1; a world object keeps its own settings.
    if (forced || !h->bWorldObject) {
        // Fresh settings, switched on: a box of the defaults.
        RigidBodyPhysicsParams params;
        params.Reset();
        params.iShape = 1;
        mesh->SetRigidBodyPhysicsParams(&params);
    }
    h->dwRigidBody = g_RigidBodySimulation.RefOf(g_RigidBodySimulation.AddBody(h));
}

bool ObjectCanHaveRigidBody(ObjectRecord* h) {
    if (!h || !h->bUsed || h->dwType != OT_MESH || !h->Mesh()) return false;
    // An existing body or a non-world object answers true; only world objects without a body
    // depend on their settings.
    if (h->dwRigidBody || !h->bWorldObject) return true;
    RigidBodyPhysicsParams params;
    params.Reset();
    GetObjectRigidBodyPhysicsParams(h, &params);
    return params.MakesBody();
}

void PutForceToObject(ObjectRecord* h, const math::Vec3& force, bool forced) {
    if (!h || !h->bUsed || h->dwType != OT_MESH) return;
    // A body is created on demand; when none results, the push is dropped with a debug message.
    if (!h->dwRigidBody) CreateObjectRigidBody(h, forced);
    if (!h->dwRigidBody) {
        if (Debug > 0) g_Console.Print3("PutForceToObject: ", h->szName, " nie ma fizyki!");
        return;
    }
    if (Debug > 0) g_Console.Print2("PutForceToObject ", h->szName);
    // The push lands half the mesh's height above its position: a mesh 100 high is pushed 50 above
    // its base.
    const float raise = h->Mesh() ? h->Mesh()->Height() * 0.5f : 16.0f;
    const math::Vec3 point = h->vPosition + math::Vec3{0, raise, 0};
    g_RigidBodySimulation.ApplyImpulse(h, point, force);
}

// ---- Actions, sockets, ties ----------------------------------------------------------------

void RunObjectAction(ObjectRecord* h, bool flag) {
    if (h) g_EngineObject.RunAction(h, flag);
}

bool ReadObjectSocket(ObjectRecord* h, const char* socket, math::Vec3* position, orientation* o) {
    if (!h) return false;
    if (h->dwType == OT_MESH) {
        // A mesh socket gives only a position, and the orientation is that of the whole object; a
        // skinned mesh reads both from its own socket.
        if (!g_MeshSocketsMgr.GetSocketWorldPosition(h, socket, position)) return false;
        if (o) GetObjectOrientation(h, o);
        return true;
    }
    if (ESkinMesh* skin = h->SkinMesh()) return skin->ReadSocket(socket, position, o);
    return false;
}

void SetObjectPendingTie(ObjectRecord* h, const char* objectName, const char* socketName) {
    if (!h) return;
    // The buffers are 64 bytes, allocated once and reused; names are cut at 63 characters and null
    // names stored as empty.
    if (!h->pPendingTieObject) h->pPendingTieObject = new char[64]();
    if (!h->pPendingTieSocket) h->pPendingTieSocket = new char[64]();
    std::snprintf(h->pPendingTieObject, 64, "%s", objectName ? objectName : "");
    std::snprintf(h->pPendingTieSocket, 64, "%s", socketName ? socketName : "");
}

void GetObjectTie(ObjectRecord* h, uint8_t* tied, char* objectName, char* socketName) {
    if (!h) return;
    // At most 31 characters plus a terminator go into each caller buffer, which must hold 32.
    // Names longer than 30 first print a console marker.
    constexpr size_t kOut = 32;
    if (tied) *tied = h->bTied;
    if (std::strlen(h->szTieObject) > 30) g_Console.Print("!!! 3");
    if (std::strlen(h->szTieSocket) > 30) g_Console.Print("!!! 4");
    auto copy = [](char* out, const char* name) {
        const size_t n = strnlen(name, kOut - 1);
        std::memcpy(out, name, n);
        out[n] = 0;
    };
    if (objectName) copy(objectName, h->szTieObject);
    if (socketName) copy(socketName, h->szTieSocket);
}

// ---- Camera and hits ----------------------------------------------------------------------

void ForceCameraToLook(ObjectRecord* from, ObjectRecord* at) {
    if (Debug > 2) {
        g_Console.Print("EEngine::ForceCameraToLook");
        if (from) g_Console.Print("Jest from");
        if (at) g_Console.Print("Jest at");
    }
    // The previous source gets its saved flags back before the new one is taken, so a second call
    // does not lose the first source's flags.
    if (g_Engine.m_hLookFrom) g_Engine.m_hLookFrom->dwFlags = g_Engine.m_dwLookFromFlags;
    g_Engine.m_hLookFrom = from;
    g_Engine.m_hLookAt = at;
    // A null source ends the forced look, and the cut fade still starts.
    if (!from) {
        worldhooks::Installed().StartCutFade();
        return;
    }
    g_Engine.m_dwLookFromFlags = from->dwFlags;
    // The source's flags are saved and replaced by the value 128 as a whole word until the next
    // call.
    from->dwFlags = 128;
    CurrentFOV = FOV;
    g_Camera.SetProjection();
    g_Camera.SetPosition(from->vPosition);
    worldhooks::Installed().StartCutFade();
}

bool ActivateObjectOnHit(ObjectRecord* h, const math::Vec3& hit, const math::Vec3& attacker, float damage,
                         bool secondary) {
    if (!h) return false;
    // Every hit is registered by name before any test, even on objects that then ignore it.
    worldhooks::Installed().RegisterHit(h->szName);
    const DeathParams* dp = h->pDeathParams;
    if (!dp || !dp->bOn) return false;
    // The secondary argument picks which switch must be on: bSecondaryHits for secondary hits,
    // bPrimaryHits for the rest.
    if (secondary ? !dp->bSecondaryHits : !dp->bPrimaryHits) return false;
    if (h->bIgnoresHits) return false;
    // A non-empty condition name must be a set variable, or the hit is ignored.
    if (dp->szHandleDeathIf[0] && !worldhooks::Installed().IsVariableSet(dp->szHandleDeathIf)) return false;
    if (dp->szSetWhenHit[0]) worldhooks::Installed().SetVariable(dp->szSetWhenHit, h);
    if (dp->bHitAnim) SetObjectAnimation(h, dp->szHitAnimName, false, 0.0f, 1.0f);
    // The hit sound plays only when the camera is nearer than 2000, and it is heard up to 3000.
    if (dp->bSoundWhenHit && dp->szSoundNameWhenHit[0] && h->iCameraDistance < 2000)
        g_SoundMgr.PlaySound3DOnce(dp->szSoundNameWhenHit, h->vPosition.data(), 3000.0f);
    if (dp->szActivateObjectOnHit[0]) {
        if (Debug > 1) g_Console.Print3(h->szName, " ActivateObjectOnHit ", dp->szActivateObjectOnHit);
        g_Engine.FireAction(dp->szActivateObjectOnHit, 0);
    }
    // Damage comes off after the hit effects: health 50 hit for 60 becomes -10 and dies below,
    // returning true.
    h->fHealth -= damage;
    if (dp->szKillOtherObjectIfHpLessThanObject[0] && h->fHealth < dp->fKillOtherObjectIfHpLessThanHp) {
        if (Debug > 0)
            g_Console.Printf("%s zabija %s bo HP ponizej progu %f", h->szName,
                             dp->szKillOtherObjectIfHpLessThanObject,
                             double(dp->fKillOtherObjectIfHpLessThanHp));
        g_EngineObject.HandleDeath(g_Engine.FindObjectByName(dp->szKillOtherObjectIfHpLessThanObject),
                                   nullptr, nullptr);
    }
    if (dp->szFXOnHit[0]) {
        if (Debug > 0) g_Console.Printf("%s wlacza FX %s", h->szName, dp->szFXOnHit);
        SetObjectFxName(h, dp->szFXOnHit);
    }
    // Only this object's own death returns true; a killed other object does not.
    if (h->fHealth <= 0.0f) {
        g_EngineObject.HandleDeath(h, &hit, &attacker);
        return true;
    }
    return false;
}

void EEngine::ApplyExplosion(const math::Vec3& point, float power) {
    constexpr float kReach = 320.0f;
    constexpr float kPushReach = 256.0f;
    constexpr int kMaxPushes = 16;
    int pushes = 0;
    // Each used object closer than 320 is handled; farther ones are skipped whole.
    for (int i : SlotsBelowHighWater()) {
        ObjectRecord* h = Object(i);
        if (!h->bUsed) continue;
        const math::Vec3 toObject = h->vPosition - point;
        const float d = math::Vec3Length(toObject);
        if (d >= kReach) continue;
        const DeathParams* dp = h->pDeathParams && h->pDeathParams->bOn ? h->pDeathParams : nullptr;
        // A doomed object, one with both explosion hits and pane crash on, is never pushed and
        // simply gets health -1.
        const bool doomed = dp && dp->bExplosionHits && dp->bPaneCrashOn;

        // At most 16 objects are pushed per explosion, the first ones in slot order within 256.
        // Each is pushed with power × 4000 along the line away from the blast.
        if (pushes < kMaxPushes && d < kPushReach && !doomed && h->dwRigidBody && h->dwType == OT_MESH &&
            h->Mesh()) {
            ++pushes;
            const math::Vec3 impulse = math::Vec3Normalize(toObject) * (power * 4000.0f);
            g_RigidBodySimulation.ApplyImpulse(h, h->vPosition, impulse);
        }

        if (!dp || !dp->bExplosionHits) continue;
        if (doomed) {
            h->fHealth = -1.0f;
        } else {
            math::Vec3 start = point, end = h->vPosition;
            // When the ray test from the blast to the object answers true, the object takes no
            // damage, and its threshold and death are not checked either.
            if (RayTestWorld(&start, &end, h, 0, nullptr, 0, 0, 0)) continue;
            // Damage falls off linearly: at 160 of 320 with power 1, the object loses 0.5 × 600 =
            // 300.
            h->fHealth -= (1.0f - d / kReach) * power * 600.0f;
        }
        if (dp->szKillOtherObjectIfHpLessThanObject[0] && h->fHealth < dp->fKillOtherObjectIfHpLessThanHp) {
            if (Debug > 0)
                g_Console.Printf("%s zabija %s bo HP ponizej progu %f", h->szName,
                                 dp->szKillOtherObjectIfHpLessThanObject,
                                 double(dp->fKillOtherObjectIfHpLessThanHp));
            g_EngineObject.HandleDeath(FindObjectByName(dp->szKillOtherObjectIfHpLessThanObject), nullptr,
                                       nullptr);
        }
        if (h->fHealth <= 0.0f) {
            h->bExplosionKilled = 1;
            // Death is delayed by distance: at 160 the countdown is 0.6 s, so nearer objects fall
            // first.
            h->fDeathCountdown = d / kReach + 0.1f;
        }
    }
    worldhooks::Installed().OnExplosion(point, power);
}

// ---- Object references in binary files --------------------------------------------------

void FileWritePesel(std::FILE* f, const ObjectRecord* h) {
    if (!f) return;
    // Three words are written in order: time, random and slot. A null object writes a default
    // PESEL.
    const PESEL pesel = h ? h->Pesel : PESEL{};
    FileWrite32(f, pesel.dwTime);
    FileWrite32(f, pesel.dwRand);
    FileWrite32(f, pesel.dwSlot);
}

void FileReadPesel(std::FILE* f, ObjectRecord** h) {
    if (!f || !h) return;
    // The words are read in the order FileWritePesel wrote them and looked up together.
    uint32_t words[3] = {};
    for (uint32_t& w : words)
        FileRead32(f, &w);
    *h = g_Engine.FindObjectByPesel(words);
}
