// The object table of the engine: creation and deletion by type in fixed slot
// ranges, the searches over the table and the groups of deletions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/Records.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "platform/os/Number.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/Mesh.h"
#include "render/RenderPasses.h"
#include "render/Renderer.h"
#include "render/SpriteMgr.h"
#include "skinmesh/SkinMesh.h"
#include "sound/RadioMgr.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/DeathParams.h"
#include "world/Engine.h"
#include "world/ObjectAction.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

namespace {

// File names of the creation record longer than this are refused.
constexpr size_t kMaxFileName = 126;

// Rounds to the nearest integer, with halves away from zero as std::round does, then clamps into
// int range. For example, 12.5 gives 13.
int32_t Round(float v) {
    return os::ClampToInt(std::round(v));
}

} // namespace

// Returns nullptr for any slot outside 0 to MAX_OBJECTS - 1.
ObjectRecord* EEngine::Object(int slot) {
    return slot >= 0 && slot < MAX_OBJECTS ? &m_Objects[slot] : nullptr;
}

// Each type owns the slot range [first, end): meshes, then skinned meshes, lights, and sprites up
// to MAX_OBJECTS. The caller gets pointers to that type's high-water mark and first-free hint to
// update in place. Unknown types return false.
bool EEngine::SlotRange(uint32_t type, int* first, int* end, int** highWater, int** firstFree) {
    switch (type) {
    case OT_MESH:
        *first = FIRST_MESH, *end = FIRST_SKINMESH;
        *highWater = &m_iMeshHighWater, *firstFree = &m_iMeshFirstFree;
        return true;
    case OT_SKINMESH:
        *first = FIRST_SKINMESH, *end = FIRST_LIGHT;
        *highWater = &m_iSkinMeshHighWater, *firstFree = &m_iSkinMeshFirstFree;
        return true;
    case OT_LIGHT:
        *first = FIRST_LIGHT, *end = FIRST_SPRITE;
        *highWater = &m_iLightHighWater, *firstFree = &m_iLightFirstFree;
        return true;
    case OT_SPRITE:
        *first = FIRST_SPRITE, *end = MAX_OBJECTS;
        *highWater = &m_iSpriteHighWater, *firstFree = &m_iSpriteFirstFree;
        return true;
    default:
        return false;
    }
}

// Returns -1 for null or for a pointer outside m_Objects.
int EEngine::SlotOf(const ObjectRecord* h) const {
    return h && h >= m_Objects && h < m_Objects + MAX_OBJECTS ? int(h - m_Objects) : -1;
}

ObjectRecord* EEngine::AddObject(const AddObjectParams& params) {
    int first = 0, end = 0, *highWater = nullptr, *firstFree = nullptr;
    int slot = -1;
    // The search runs from the first-free hint to the range end, then wraps to the range start.
    // For example, with hint 10, slots from 10 on taken and slot 3 free, slot 3 is chosen and
    // becomes the new hint.
    if (SlotRange(params.dwType, &first, &end, &highWater, &firstFree)) {
        for (int i = *firstFree; i < end && slot < 0; ++i)
            if (!m_Objects[i].bUsed) slot = i;
        // A slot freed by other means than DeleteObject is still found.
        for (int i = first; i < *firstFree && slot < 0; ++i)
            if (!m_Objects[i].bUsed) slot = i;
        if (slot >= 0) *firstFree = slot;
    }
    // A full range or an unknown type returns nullptr before any record is touched.
    if (slot < 0) {
        g_Console.Print("*** Over Objects Limit!");
        return nullptr;
    }

    // strnlen is bounded by the buffer, so an unterminated name is still measured safely. Names
    // over kMaxFileName are refused.
    const size_t nameLength = strnlen(params.szFileName, sizeof params.szFileName);
    if (nameLength > kMaxFileName) {
        g_Console.Print("AddObject FileName>126");
        return nullptr;
    }

    ObjectRecord* h = &m_Objects[slot];
    h->Clear();
    h->iIndex = slot;
    std::memcpy(h->szFileName, params.szFileName, nameLength);
    h->szFileName[nameLength] = 0;
    // The id combines the time in milliseconds, a random number and the slot. FindObjectByPesel
    // compares it as a whole.
    h->Pesel = PESEL{os::TimeGetTimeMs(), uint32_t(os::Rand()), uint32_t(slot)};
    h->dwType = params.dwType;
    h->bUsed = 1;
    h->bWorldObject = 0;
    h->fLightPower = h->fLightBasePower = 2.0f;
    h->fLightR = h->fLightG = h->fLightB = 1.0f;
    h->iRange = 320;
    h->iIndex2 = slot;
    h->Bezier = BezierMovingParams{};
    h->BezierState.Reset();
    h->iState64 = -1;

    switch (params.dwType) {
    case OT_MESH: {
        auto* mesh = new EMesh;
        mesh->m_hObject = h;
        mesh->Create(h->szFileName);
        // On failure the record is cleared before anything else is recorded, so neither
        // m_iNumObjects nor the high-water mark changes.
        if (!mesh->IsCreated()) {
            delete mesh;
            g_Console.Print2(h->szFileName, " Mesh Nie Created!");
            h->Clear();
            return nullptr;
        }
        h->pObject = mesh;
        // The mesh radius, rounded, replaces the default range of 320.
        h->iRange = Round(mesh->Radius());
        h->dwFlags = params.dwFlags;
        h->dwFlags2 = params.dwFlags2;
        SetObjectPositionAndOrientation(h, params.vPosition, params.Orientation, false);
        SetObjectScale(h, params.vScale);
        break;
    }
    case OT_SKINMESH: {
        auto* skin = new ESkinMesh;
        skin->m_hObject = h;
        if (!skin->Create(h->szFileName)) {
            skin->Release();
            delete skin;
            g_Console.Print2(h->szFileName, " SkinMesh Nie Created!");
            h->Clear();
            return nullptr;
        }
        h->pObject = skin;
        h->iRange = Round(skin->GetRadius());
        h->dwFlags = params.dwFlags;
        h->dwFlags2 = params.dwFlags2;
        SetObjectPositionAndOrientation(h, params.vPosition, params.Orientation, false);
        break;
    }
    case OT_SPRITE:
        g_SpriteMgr.AddSprite(h, params);
        // AddSprite must fill in both pSprite and pObject, otherwise the record is cleared and
        // refused.
        if (!h->pSprite || !h->pObject) {
            h->Clear();
            return nullptr;
        }
        SetObjectPositionAndOrientation(h, params.vPosition, params.Orientation, false);
        break;
    case OT_LIGHT:
        h->bIsLight = 1;
        h->bIsType2 = 1;
        // A light's power comes from fLightSize and its range from fRadius.
        h->fLightPower = h->fLightBasePower = params.fLightSize;
        h->iRange = Round(params.fRadius);
        SetObjectPositionAndOrientation(h, params.vPosition, params.Orientation, false);
        break;
    }

    // The flags are written again for every type, so lights and sprites get them as well.
    h->dwFlags = params.dwFlags;
    h->dwFlags2 = params.dwFlags2;
    h->dwKindFlags = params.dwFlags3;
    h->iDisappearRange = Round(params.fExtraValue);
    ++m_iNumObjects;
    // The high-water mark is one past the highest used slot. For example, first use of slot 7
    // raises a mark of 5 to 8.
    if (*highWater < slot + 1) *highWater = slot + 1;

    if (h->dwType == OT_MESH) g_CollisionMgr.ComputeSubsetBoundingBoxes(h);
    // Only meshes and skinned meshes join the collision and segment registries.
    if (h->dwType == OT_MESH || h->dwType == OT_SKINMESH) {
        g_CollisionMgr.AddObject(h);
        g_IntersectSegment.RegisterObject(h);
    }
    return h;
}

ObjectRecord* EEngine::CreateObject(uint32_t type, const char* fileName, uint32_t flags, uint32_t flags2,
                                    const float* position, const float* angles) {
    // A single static AddObjectParams is reset and refilled on every call.
    static AddObjectParams* params = new AddObjectParams;
    params->Reset();
    params->dwType = type;
    std::snprintf(params->szFileName, sizeof params->szFileName, "%s", fileName ? fileName : "");
    // snprintf has already cut an over-long name, but such a name is refused rather than used cut.
    if (fileName && std::strlen(fileName) >= sizeof params->szFileName) {
        g_Console.Print("AddObject FileName>126");
        return nullptr;
    }
    params->dwFlags = flags;
    params->dwFlags2 = flags2;
    if (position) params->vPosition = {position[0], position[1], position[2]};
    // The angles are optional. Without them the orientation stays as Reset left it.
    if (angles) params->Orientation.SetYawPitchRoll(angles[0], angles[1], angles[2]);
    return AddObject(*params);
}

void EEngine::DeleteObject(ObjectRecord* h) {
    // Ignores null pointers, unused records and pointers outside the table.
    if (!h || !h->bUsed || h < m_Objects || h >= m_Objects + MAX_OBJECTS) return;
    const int slot = int(h - m_Objects);
    const uint32_t type = h->dwType;

    // Outside references go first: dialogue, camera, radios, and the look-from and look-at slots.
    worldhooks::Installed().StopObjectDialogue(h, false);
    g_Camera.ForgetObject(h);
    if (h->pAction && h->pAction->szRadioRadio[0]) g_RadioMgr.StopObjectRadios(h);
    if (h == m_hLookFrom) m_hLookFrom = nullptr;
    if (h == m_hLookAt) m_hLookAt = nullptr;

    SetObjectSound(h, nullptr, 0.0f, nullptr);
    delete h->pBlinking;
    h->pBlinking = nullptr;
    if (h->pFx) {
        g_FxMgr.KillFx(h->pFx->dwIndex);
        h->pFx = nullptr;
    }
    if (type == OT_MESH) RemoveObjectRigidBody(h);
    // Joints hold objects without bodies too; none may follow a freed slot.
    g_RigidBodySimulation.RemoveJointsOfObject(h);

    delete[] h->pPendingTieObject;
    delete[] h->pPendingTieSocket;
    delete[] h->pFxName;
    delete h->pLightControl;
    delete h->pAction;
    delete h->pDeathParams;
    h->pPendingTieObject = h->pPendingTieSocket = h->pFxName = nullptr;
    h->pLightControl = nullptr;
    h->pAction = nullptr;
    h->pDeathParams = nullptr;

    if (type == OT_MESH || type == OT_SKINMESH) {
        // Sprites keep their tie, as the searches never reach them.
        for (int i = m_Ties.First(slot); i >= 0;) {
            const int next = m_Ties.Next(i);
            ObjectRecord& o = m_Objects[i];
            if (i < SEARCH_END && o.bUsed) {
                SetTiedTo(&o, nullptr);
                o.bTied = 0;
                // A zero push wakes the physics of what hung on it; a mesh
                // without physics (a world object's decoration) has none to
                // wake, and the push would only report that.
                if (ObjectCanHaveRigidBody(&o)) PutForceToObject(&o, math::Vec3{}, false);
            }
            i = next;
        }
    }

    if (type != OT_SPRITE) {
        g_CollisionMgr.DeleteObject(h);
        g_IntersectSegment.RemoveObject(h);
    }

    // Each type releases its own object. A mesh's materials are released before the mesh is
    // deleted.
    if (EMesh* mesh = h->Mesh()) {
        mesh->ReleaseMaterials();
        delete mesh;
    } else if (ESkinMesh* skin = h->SkinMesh()) {
        skin->Release();
        delete skin;
    } else if (type == OT_SPRITE) {
        g_SpriteMgr.RemoveSprite(h);
    }
    // A light's cube-shadow slot would otherwise stay taken by a free record.
    if (h->bHasCubeShadow) renderpasses::ReleaseCubeSlot(h);
    h->pObject = nullptr;
    h->pD3DXMesh = nullptr;

    h->bUsed = 0;
    h->iRange = 0;

    if (type == OT_LIGHT) {
        // The taken records below the skinned-mesh mark: those of both mesh
        // ranges below their marks, the empty rest untouched.
        auto forget = [h](ObjectRecord& o) {
            if (!o.bUsed) return;
            for (int s = 0; s < ObjectRecord::NUM_SUBSETS; ++s) {
                // Each count is clamped to LIGHTS_PER_SUBSET. A matching pointer is nulled and the
                // light set marked invalid.
                const uint32_t count = std::min<uint32_t>(o.dwLightCount[s], ObjectRecord::LIGHTS_PER_SUBSET);
                for (uint32_t k = 0; k < count; ++k) {
                    if (o.pLights[s][k] == h) {
                        o.pLights[s][k] = nullptr;
                        o.bLightSetValid = 0;
                    }
                }
            }
        };
        for (int i = FIRST_MESH; i < m_iMeshHighWater; ++i)
            forget(m_Objects[i]);
        for (int i = FIRST_SKINMESH; i < m_iSkinMeshHighWater; ++i)
            forget(m_Objects[i]);
    }

    int first = 0, end = 0, *highWater = nullptr, *firstFree = nullptr;
    if (SlotRange(type, &first, &end, &highWater, &firstFree)) {
        *firstFree = std::min(*firstFree, slot);
        if (slot + 1 == *highWater) {
            int mark = slot;
            while (mark > first && !m_Objects[mark - 1].bUsed)
                --mark;
            *highWater = mark;
        }
    }

    // Tied to another object, it leaves that object's list.
    m_Ties.Unlink(slot);
    // Cleared only after the tie list no longer refers to the slot, and the object count falls
    // with it.
    h->Clear();
    --m_iNumObjects;
}

void EEngine::DeleteWorldObjects(bool all) {
    // Meshes are deleted either all or only world objects, every light is deleted, then the
    // SlotsBelowHighWater(true) pass applies the same test.
    for (int i = FIRST_MESH; i < m_iMeshHighWater; ++i)
        if (m_Objects[i].bUsed && m_Objects[i].dwType == OT_MESH && (all || m_Objects[i].bWorldObject))
            DeleteObject(&m_Objects[i]);
    for (int i = FIRST_LIGHT; i < m_iLightHighWater; ++i)
        if (m_Objects[i].bUsed) DeleteObject(&m_Objects[i]);
    for (int i : SlotsBelowHighWater(true))
        if (m_Objects[i].bUsed && (all || m_Objects[i].bWorldObject)) DeleteObject(&m_Objects[i]);
}

void EEngine::DeleteNotImportant() {
    // Deletes every used record with bit 64 of dwFlags set.
    for (int i : SlotsBelowHighWater(true))
        if (m_Objects[i].bUsed && (m_Objects[i].dwFlags & 64)) DeleteObject(&m_Objects[i]);
}

void EEngine::WipeOut(float radius) {
    // Deletes records whose camera distance minus range is at least r, or that have bAlwaysWipe.
    // For example, distance 1200, range 300 and radius 900 give 900 >= 900, so the record is
    // deleted.
    const int32_t r = os::ClampToInt(radius);
    for (int i : SlotsBelowHighWater(true)) {
        ObjectRecord& o = m_Objects[i];
        if (o.bUsed && (o.iCameraDistance - o.iRange >= r || o.bAlwaysWipe)) DeleteObject(&o);
    }
    g_Console.PrintInt("WipeOut complete for ", r);
}

// The match ignores case and the first one in slot order wins. Unnamed records never match.
// onlyMain limits the search to meshes, lights and skinned meshes.
ObjectRecord* EEngine::FindObjectByName(const char* name, bool onlyMain) {
    if (!name) return nullptr;
    for (int i : SlotsBelowHighWater()) {
        ObjectRecord& o = m_Objects[i];
        if (!o.bUsed || !o.szName[0]) continue;
        if (onlyMain && o.dwType != OT_MESH && o.dwType != OT_LIGHT && o.dwType != OT_SKINMESH) continue;
        if (StrCmpNoCase(o.szName, name) == 0) return &o;
    }
    return nullptr;
}

ObjectRecord* EEngine::FindObjectByPesel(const PESEL& pesel) {
    for (int i : SlotsBelowHighWater())
        if (m_Objects[i].bUsed && m_Objects[i].Pesel == pesel) return &m_Objects[i];
    return nullptr;
}

ObjectRecord* EEngine::FindObjectByPesel(const uint32_t pesel[3]) {
    // A null array returns nullptr; otherwise the three words form the id.
    if (!pesel) return nullptr;
    return FindObjectByPesel(PESEL{pesel[0], pesel[1], pesel[2]});
}

void EEngine::PrecacheResource(const char* name, int kind) {
    if (!name || !*name) return;
    uint32_t type;
    // Kinds 2, 4 and 16 create an object of that type and delete it at once. Kind 1 registers a
    // texture, kind 8 preloads an existing sound, and other kinds do nothing.
    switch (kind) {
    case 2:
        type = OT_SPRITE;
        break;
    case 4:
        type = OT_MESH;
        break;
    case 16:
        type = OT_SKINMESH;
        break;
    case 1: // the renderer's registry keeps it until the next world start
        g_Renderer.GetTextureIdByName(name);
        return;
    case 8:
        if (os::FileExists(name)) g_SoundMgr.PreloadSound(name);
        return;
    default:
        return;
    }
    if (ObjectRecord* h = CreateObject(type, name, 0, 0)) DeleteObject(h);
}

void EEngine::ApplyPendingTies() {
    for (int i : SlotsBelowHighWater()) {
        ObjectRecord& o = m_Objects[i];
        // A record needs both pending names to be tied.
        if (!o.bUsed || !o.pPendingTieObject || !o.pPendingTieSocket) continue;
        char object[64], socket[64];
        // The names are copied out and the buffers freed before TieObject, which may store new
        // pending names if the world is not loaded.
        std::memcpy(object, o.pPendingTieObject, sizeof object);
        std::memcpy(socket, o.pPendingTieSocket, sizeof socket);
        delete[] o.pPendingTieObject;
        delete[] o.pPendingTieSocket;
        o.pPendingTieObject = o.pPendingTieSocket = nullptr;
        TieObject(&o, true, object, socket);
    }
}

void EEngine::TieObject(ObjectRecord* h, bool tie, const char* objectName, const char* socketName) {
    if (!h) return;
    // Untying clears the flag and unlinks the record from its holder's list.
    if (!tie) {
        h->bTied = 0;
        SetTiedTo(h, nullptr);
        return;
    }
    const char* object = objectName ? objectName : "";
    const char* socket = socketName ? socketName : "";
    // The tie fields hold 60 characters; a longer name is refused, never cut
    // into a name that may belong to another object.
    if (std::strlen(object) > 60) {
        g_Console.Print("!!! 1");
        return;
    }
    if (std::strlen(socket) > 60) {
        g_Console.Print("!!! 2");
        return;
    }
    // Before the world is loaded, the names are stored as pending for ApplyPendingTies.
    if (!m_bWorldLoaded) {
        SetObjectPendingTie(h, object, socket);
        return;
    }
    // An unknown object still records the tie with a null holder. A known object must have the
    // socket, otherwise the tie is refused.
    ObjectRecord* target = FindObjectByName(object, false);
    if (target) {
        math::Vec3 position;
        orientation o;
        if (!ReadObjectSocket(target, socket, &position, &o)) {
            g_Console.Print4("Tie: ", object, " nie ma socketa ", socket);
            return;
        }
    }
    h->bTied = 1;
    std::snprintf(h->szTieObject, sizeof h->szTieObject, "%s", object);
    std::snprintf(h->szTieSocket, sizeof h->szTieSocket, "%s", socket);
    SetTiedTo(h, target);
}

void EEngine::SetTiedTo(ObjectRecord* h, ObjectRecord* target) {
    if (!h) return;
    // pTiedTo is always set. The tie list changes only for records inside the table, and a null or
    // foreign holder unlinks the record.
    h->pTiedTo = target;
    const int slot = SlotOf(h);
    if (slot < 0) return;
    const int holder = SlotOf(target);
    if (holder < 0) {
        m_Ties.Unlink(slot);
    } else {
        m_Ties.Link(slot, holder);
    }
}
