// The object block of a saved game: every world object's record image and its
// optional sub-blocks, matched back by PESEL on load.
//
// Entry layout: 1; the 6784-byte record image; the current Bezier node number
// (i32, -1 for none); orientation and scale as the owned object reports them;
// then, each behind a presence byte, the blinking block, the sound record,
// the FX name, the action block and the death parameters; for a mesh the
// rigid-body settings (when it owns its mesh) and the rigid-body simulation's
// block; the light-control list behind a presence byte; for a skinned mesh
// that owns its skin mesh, the skin mesh's block. The block ends with a 0 byte
// and an empty string.
//
// The two blocks that other subsystems write (rigid-body simulation, skin
// mesh) have no fixed size, so each is framed by a 32-bit length: a reader
// that cannot apply an entry (its object cannot be created again) skips the
// entry's blocks by the presence bytes, the image's type and the image's
// owned-object word, which is written as 1 when the object owned a mesh,
// skin mesh or sprite (the record's other pointer words are written as 0).
#include <cstring>
#include <memory>
#include <vector>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Records.h"
#include "app/SaveCheck.h"
#include "app/SaveIo.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "render/Mesh.h"
#include "render/SpriteMgr.h"
#include "skinmesh/SkinMesh.h"
#include "world/BezierMgr.h"
#include "world/DeathParams.h"
#include "world/Engine.h"
#include "world/ObjectAction.h"
#include "world/ObjectApi.h"
#include "world/ObjectKeys.h"
#include "world/ObjectRecord.h"
#include "world/SizedBlock.h"

namespace {

constexpr size_t kOwnedObjectOffset = 6224;
constexpr uint32_t kBlinkingSize = 28;
constexpr uint32_t kFxNameSize = 64;
constexpr uint32_t kLightControlSize = sizeof(LightControlList);
constexpr float kDegree = 0.0174532924f;

// An entry's own fields: everything but its two sized blocks, which the
// rigid-body simulation and the skin mesh write themselves. Each optional
// sub-block stands behind its presence byte as its record image.
struct SavedEntry {
    uint8_t image[ObjectRecord::IMAGE_SIZE] = {};
    int32_t node = -1;
    orientation o;
    math::Vec3 scale;
    uint8_t hasBlinking = 0, hasSound = 0, hasFx = 0, hasAction = 0, hasDeath = 0, hasLights = 0;
    uint8_t blinking[kBlinkingSize] = {};
    uint8_t sound[ObjectSound::IMAGE_SIZE] = {};
    char fx[kFxNameSize] = {};
    uint8_t action[ObjectAction::IMAGE_SIZE] = {};
    uint8_t death[DeathParams::IMAGE_SIZE] = {};
    uint8_t rigid[RigidBodyPhysicsParams::IMAGE_SIZE] = {};
    LightControlList lights;

    bool OwnsObject() const { return image[kOwnedObjectOffset] != 0; }
};

// The blinking block's fields, for a const block (writing) or not (reading).
template <class Block, class Field> void BlinkingFields(Block& b, const Field& field) {
    field(0, b.bOn);
    field(4, b.fValues);
}

template <class V> void Optional(V& v, uint8_t& present, void* block, uint32_t size) {
    v.Byte(present);
    if (present) v.Raw(block, size);
}

// The record image, the Bezier node's number and the placement the owned
// object reports.
template <class V> void HeadFields(V& v, SavedEntry& e) {
    v.Raw(e.image, ObjectRecord::IMAGE_SIZE);
    v.I32(e.node);
    v.Orient(e.o);
    v.Vec(e.scale);
}

// Blinking, sound, effect name, action and death parameters.
template <class V> void ExtraFields(V& v, SavedEntry& e) {
    Optional(v, e.hasBlinking, e.blinking, kBlinkingSize);
    Optional(v, e.hasSound, e.sound, ObjectSound::IMAGE_SIZE);
    Optional(v, e.hasFx, e.fx, kFxNameSize);
    Optional(v, e.hasAction, e.action, ObjectAction::IMAGE_SIZE);
    Optional(v, e.hasDeath, e.death, DeathParams::IMAGE_SIZE);
}

template <class V> void RigidBodyFields(V& v, SavedEntry& e) {
    v.Raw(e.rigid, RigidBodyPhysicsParams::IMAGE_SIZE);
}

template <class V> void LightFields(V& v, SavedEntry& e) {
    Optional(v, e.hasLights, &e.lights, kLightControlSize);
}

using sized::ReadSized;
using sized::WriteSized;

orientation ReportedOrientation(ObjectRecord* h) {
    orientation o;
    if (EMesh* mesh = h->Mesh())
        mesh->GetOrientation(&o);
    else if (ESkinMesh* skin = h->SkinMesh())
        o = skin->GetOrientation();
    else if (h->dwType == OT_SPRITE)
        g_SpriteMgr.GetSpriteOrientation(h, &o);
    return o;
}

math::Vec3 ReportedScale(ObjectRecord* h) {
    math::Vec3 scale = h->vScale;
    GetObjectScale(h, &scale);
    return scale;
}

// Walks an entry's blocks after its head, as the load reads them: an entry
// that is not applied is stepped over with it, and the load's check walks
// every entry so.
void WalkEntryBlocks(savecheck::Walk& w, SavedEntry& e, uint32_t type) {
    savecheck::Reader in(w);
    ExtraFields(in, e);
    if (type == OT_MESH) {
        if (e.OwnsObject()) RigidBodyFields(in, e);
        w.Skip(w.U32());
    }
    LightFields(in, e);
    if (type == OT_SKINMESH && e.OwnsObject()) w.Skip(w.U32());
}

// The fields a load brings back from the saved image.
void RestoreFromImage(ObjectRecord* h, const ObjectRecord& s, const math::Vec3& scale) {
    h->bState49 = 0;
    SetObjectFlags(h, s.dwFlags, 0xFFFFFFFF);
    SetObjectFlags2(h, s.dwFlags2, 0xFFFFFFFF);
    g_IntersectSegment.RefreshObject(h);
    SetObjectScale(h, scale);

    h->bVertexColor = s.bVertexColor;
    h->bIsItTree = s.bIsItTree;
    h->bIsItWire = s.bIsItWire;
    h->bState40 = s.bState40;
    h->bState43 = s.bState43;
    h->bState60 = s.bState60;
    h->bState69 = s.bState69;
    h->bIsType2 = s.bIsType2;
    h->bRedPoint = s.bRedPoint;
    h->bGreenPoint = s.bGreenPoint;
    h->bState1108 = s.bState1108;
    h->bPassOnPending = s.bPassOnPending;
    h->bCameraPositioning = s.bCameraPositioning;
    h->bInMotion = s.bInMotion;
    h->bAtDestination = s.bAtDestination;
    h->bHasRun = s.bHasRun;
    h->bRun1292 = s.bRun1292;
    h->bRun1308 = s.bRun1308;
    h->bBaseOrientationGiven = s.bBaseOrientationGiven;
    h->bDeath6228 = s.bDeath6228;
    h->bDeath6252 = s.bDeath6252;
    h->bDeath6253 = s.bDeath6253;
    h->bDeath6254 = s.bDeath6254;
    h->bExplosionKilled = s.bExplosionKilled;
    h->bIgnoresHits = s.bIgnoresHits;
    h->bDeath6280 = s.bDeath6280;
    h->bLandMine = s.bLandMine;

    h->dwState = s.dwState;
    h->iSector = s.iSector;
    h->iAmbientLightIdx = s.iAmbientLightIdx;
    h->iFogIdx = s.iFogIdx;
    h->dwState1112 = s.dwState1112;
    h->dwState1116 = s.dwState1116;
    h->dwState1120 = s.dwState1120;
    h->dwRun1252 = s.dwRun1252;
    h->dwRun1256 = s.dwRun1256;
    h->dwRun1260 = s.dwRun1260;
    h->dwRun1300 = s.dwRun1300;
    h->dwRun1316 = s.dwRun1316;
    h->dwRun1320 = s.dwRun1320;
    h->iRange = s.iRange;
    h->dwDeath6232 = s.dwDeath6232;
    h->dwDeath6236 = s.dwDeath6236;
    h->dwDeath6240 = s.dwDeath6240;
    h->iDisappearRange = s.iDisappearRange;
    h->dwDeath6284 = s.dwDeath6284;
    h->dwDeath6288 = s.dwDeath6288;
    h->dwDeath6292 = s.dwDeath6292;
    h->dwFlags = s.dwFlags;
    h->dwFlags2 = s.dwFlags2;
    h->dwKindFlags = s.dwKindFlags;

    h->fState16 = s.fState16;
    h->fState20 = s.fState20;
    h->fState24 = s.fState24;
    h->fTimeSinceFired = s.fTimeSinceFired;
    h->fPassOnTimer = s.fPassOnTimer;
    std::memcpy(h->fRun1264, s.fRun1264, sizeof h->fRun1264);
    h->fRun1296 = s.fRun1296;
    h->fRun1304 = s.fRun1304;
    h->fRun1312 = s.fRun1312;
    h->fLight1364 = s.fLight1364;
    h->fLightR = s.fLightR;
    h->fLightG = s.fLightG;
    h->fLightB = s.fLightB;
    h->vStartPosition = s.vStartPosition;
    h->vPosition = s.vPosition;
    h->vScale = s.vScale;
    h->vState5832 = s.vState5832;
    h->vState5844 = s.vState5844;
    h->fDeath6244 = s.fDeath6244;
    h->fDeath6248 = s.fDeath6248;
    h->fHealth = s.fHealth;
    h->fDeathCountdown = s.fDeathCountdown;
    h->fDeath6272 = s.fDeath6272;
    h->fDeath6276 = s.fDeath6276;
    std::memcpy(h->fState6744, s.fState6744, sizeof h->fState6744);

    std::memcpy(h->bSubsetDraw, s.bSubsetDraw, sizeof h->bSubsetDraw);
    std::memcpy(h->szName, s.szName, sizeof h->szName);
    h->szName[sizeof h->szName - 1] = 0;
    std::memcpy(h->szFileName, s.szFileName, sizeof h->szFileName);
    h->szFileName[sizeof h->szFileName - 1] = 0;
    h->Orientation = s.Orientation;
    h->BaseOrientation = s.BaseOrientation;
    h->Bezier = s.Bezier;
    // The run state without its node pointers; the nodes are relinked below.
    BezierNode* start = h->BezierState.pStartNode;
    BezierNode* current = h->BezierState.pCurrentNode;
    h->BezierState = s.BezierState;
    h->BezierState.pStartNode = start;
    h->BezierState.pCurrentNode = current;
    if (h->BezierState.bMoving) g_BezierMgr.ListMover(h);

    h->fLightPower = h->fLightBasePower = s.fLightPower;
    h->fState32 = 0;
    h->bLightSetValid = 0;
    h->bCubeMapRendered = 0;
    h->dw6740 = 256;
}

} // namespace

void EEngine::Save(std::FILE* f) {
    if (!f) return;
    saveio::Writer out(f);
    uint8_t mark = 1;
    auto e = std::make_unique<SavedEntry>();
    for (int slot : SlotsBelowHighWater(true)) {
        ObjectRecord* h = &m_Objects[slot];
        if (!h->bUsed || !h->bWorldObject) continue;
        out.Byte(mark);
        WriteObjectImage(*h, e->image);
        if (h->pObject) e->image[kOwnedObjectOffset] = 1;
        const BezierNode* node = h->BezierState.pCurrentNode;
        e->node = node ? int32_t(node->nr) : -1;
        e->o = ReportedOrientation(h);
        e->scale = ReportedScale(h);
        HeadFields(out, *e);

        e->hasBlinking = h->pBlinking != nullptr;
        if (h->pBlinking) BlinkingFields(*h->pBlinking, saveio::ImageWriter{e->blinking});
        e->hasSound = h->pSound != nullptr;
        if (h->pSound) h->pSound->WriteImage(e->sound);
        e->hasFx = h->pFxName != nullptr;
        if (h->pFxName) std::memcpy(e->fx, h->pFxName, kFxNameSize);
        e->hasAction = h->pAction != nullptr;
        if (h->pAction) h->pAction->WriteImage(e->action);
        e->hasDeath = h->pDeathParams != nullptr;
        if (h->pDeathParams) h->pDeathParams->WriteImage(e->death);
        ExtraFields(out, *e);
        if (h->dwType == OT_MESH) {
            if (EMesh* mesh = h->Mesh()) {
                mesh->m_RigidBody.WriteImage(e->rigid);
                RigidBodyFields(out, *e);
            }
            WriteSized(f, [&] { g_RigidBodySimulation.SaveGame(h, f); });
        }
        e->hasLights = h->pLightControl != nullptr;
        if (h->pLightControl) e->lights = *h->pLightControl;
        LightFields(out, *e);
        if (ESkinMesh* skin = h->SkinMesh()) WriteSized(f, [&] { skin->SaveGame(f); });
    }
    mark = 0;
    out.Byte(mark);
    FileWriteString(f, "");
}

namespace {

void WalkObjectBlock(savecheck::Walk& w, std::vector<size_t>* images) {
    auto e = std::make_unique<SavedEntry>();
    auto saved = std::make_unique<ObjectRecord>();
    savecheck::Reader in(w);
    while (w.Sound() && w.Byte() != 0) {
        if (images) images->push_back(size_t(std::ftell(w.File())));
        HeadFields(in, *e);
        if (!w.Sound()) return;
        ReadObjectImage(e->image, saved.get());
        w.CheckPosition(saved->vPosition);
        WalkEntryBlocks(w, *e, saved->dwType);
    }
    w.String();
}

} // namespace

void EEngine::CheckSave(savecheck::Walk& w) {
    WalkObjectBlock(w, nullptr);
}

std::vector<size_t> EEngine::SavedImageOffsets(savecheck::Walk& w) {
    std::vector<size_t> images;
    WalkObjectBlock(w, &images);
    return images;
}

void EEngine::Load(std::FILE* f) {
    if (!f) return;
    // A slot taken below gets its creation state, so only the slots in use
    // need their mark cleared.
    ForEachSlotBelowHighWater([&](int slot) { m_Objects[slot].bMatched = 0; }, true);

    saveio::Reader in(f);
    auto e = std::make_unique<SavedEntry>();
    auto saved = std::make_unique<ObjectRecord>();
    bool complete = false;
    while (true) {
        uint8_t mark = 0;
        in.Byte(mark);
        if (!in.Whole()) break;
        if (mark == 0) {
            complete = true;
            break;
        }
        HeadFields(in, *e);
        if (!in.Whole()) break;
        ReadObjectImage(e->image, saved.get());
        const bool ownsObject = e->OwnsObject();

        ObjectRecord* h = FindObjectByPesel(saved->Pesel);
        if (!h) {
            AddObjectParams params;
            if (std::strlen(saved->szFileName) > 255) g_Console.Print("!!! 1");
            std::snprintf(params.szFileName, sizeof params.szFileName, "%s", saved->szFileName);
            params.fRadius = float(saved->iRange);
            params.dwType = saved->dwType;
            params.dwFlags = saved->dwFlags;
            params.dwFlags2 = saved->dwFlags2;
            params.dwFlags3 = saved->dwKindFlags;
            params.Orientation = e->o;
            params.vPosition = saved->vPosition;
            params.vScale = e->scale;
            params.fExtraValue = float(saved->iDisappearRange);
            h = AddObject(params);
            if (!h) {
                g_Console.Print2("Load: Nie powiodlo sie dodanie obiektu ", saved->szFileName);
                savecheck::Walk past(f);
                WalkEntryBlocks(past, *e, saved->dwType);
                continue;
            }
            h->bWorldObject = 1;
            h->Pesel = saved->Pesel;
            h->bMatched = 1;
        } else {
            if (h->bMatched) g_Console.Printf("Juz jest obiekt PESEL! \"%s\"", h->szName);
            h->bMatched = 1;
        }

        RestoreFromImage(h, *saved, e->scale);
        // Skin meshes and sprites keep their own copy of the placement.
        if (h->dwType == OT_SKINMESH || h->dwType == OT_SPRITE)
            SetObjectPositionAndOrientation(h, h->vPosition, h->Orientation, true);
        h->BezierState.pStartNode = h->Bezier.bActive ? g_BezierMgr.FindNode(h->Bezier.szStartNode) : nullptr;
        h->BezierState.pCurrentNode = e->node >= 0 ? g_BezierMgr.FindNodeByNr(uint32_t(e->node)) : nullptr;

        ExtraFields(in, *e);
        if (e->hasBlinking) {
            BlinkingBlock blinking;
            BlinkingFields(blinking, saveio::ImageReader{e->blinking});
            SetObjectExtraBlock(h, &blinking);
        } else {
            SetObjectExtraBlock(h, nullptr);
        }
        h->dwState1072 = saved->dwState1072;
        h->fState1076 = saved->fState1076;

        if (e->hasSound) {
            ObjectSound sound;
            sound.ReadImage(e->sound);
            SetObjectSound(h, sound.szFileName, sound.fRange, sound.szCondition);
        } else {
            SetObjectSound(h, nullptr, 0, nullptr);
        }

        e->fx[kFxNameSize - 1] = 0;
        SetObjectFxName(h, e->hasFx ? e->fx : nullptr);

        if (e->hasAction) {
            auto action = std::make_unique<ObjectAction>();
            action->ReadImage(e->action);
            SetObjectAction(h, *action);
        }
        if (e->hasDeath) {
            auto death = std::make_unique<DeathParams>();
            death->ReadImage(e->death);
            SetObjectDeathParams(h, *death);
        }

        if (saved->dwType == OT_MESH) {
            EMesh* mesh = h->dwType == OT_MESH ? h->Mesh() : nullptr;
            RemoveObjectRigidBody(h);
            if (ownsObject) RigidBodyFields(in, *e);
            if (mesh) {
                if (ownsObject) mesh->m_RigidBody.ReadImage(e->rigid);
                h->dwRigidBody = g_RigidBodySimulation.RefOf(g_RigidBodySimulation.AddBody(h));
            } else {
                g_Console.Print("Engine.Load: OT_MESH nie ma h->Object");
            }
            ReadSized(f, [&](uint32_t length) {
                if (!g_RigidBodySimulation.LoadGame(h, f, length))
                    g_Console.Printf("Engine.Load: %s keeps its body as created", h->szName);
            });
            if (h->pAction && h->pAction->dwDoor1) {
                orientation door = h->BaseOrientation;
                door.Rotate(math::Vec3{0, -1, 0}, h->fRun1264[5] * kDegree);
                h->Orientation = door;
            }
            if (mesh) mesh->SetOrientation(h->Orientation.quaternion);
        }

        LightFields(in, *e);
        if (e->hasLights) {
            SetObjectNameList(h, e->lights);
            h->bLightSetValid = 0;
        }

        TieObject(h, saved->bTied != 0, saved->szTieObject, saved->szTieSocket);

        if (saved->dwType == OT_SKINMESH) {
            ESkinMesh* skin = h->dwType == OT_SKINMESH ? h->SkinMesh() : nullptr;
            std::memcpy(h->szAnimation, saved->szAnimation, sizeof h->szAnimation);
            h->szAnimation[sizeof h->szAnimation - 1] = 0;
            h->bAnimationLoop = saved->bAnimationLoop;
            if (skin) skin->SetAnimation(h->szAnimation, h->bAnimationLoop != 0, 0.0f, 1.0f);
            if (ownsObject)
                ReadSized(f, [&](uint32_t length) {
                    // The record's placement stands over the block's copy of it.
                    if (skin && skin->LoadGame(f, length))
                        SetObjectPositionAndOrientation(h, h->vPosition, h->Orientation, true);
                });
        }
        h->bAmbientProbed = 0;
    }

    if (!complete) {
        g_Console.Print("Engine.Load: the object block ends early");
        return;
    }
    ForEachSlotBelowHighWater(
        [&](int slot) {
            ObjectRecord* h = &m_Objects[slot];
            if (h->bUsed && h->bWorldObject && !h->bMatched) DeleteObject(h);
        },
        true);
    char trailing[256];
    FileReadString(f, trailing, sizeof trailing);
    g_IntersectSegment.RegisterAllObjects();
}
