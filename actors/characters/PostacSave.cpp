// The characters' block of a saved game: for every saved character in slot
// order a marker byte (2 dead, else 1) and its entry, then a byte 0. An
// entry is re-created from its description, switched to its phase and then
// given its fields back; its model's skinned-mesh state and the texture
// variants the model wears close it, each behind a u32 byte length, so that
// an entry whose description is gone (or that finds the table full) is
// skipped whole and the entries after it still load.
//
// The marker bytes are written and read with the single-byte put and get:
// the byte counters leave them out.
#include <algorithm>
#include <cstring>
#include <memory>

#include "actors/characters/PostacMgr.h"
#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/SaveCheck.h"
#include "app/SaveIo.h"
#include "skinmesh/SkinMesh.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/SaveRef.h"
#include "world/SizedBlock.h"

namespace {

constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr uint32_t kSavedKind = 2, kDeadKind = 16;
constexpr uint32_t kRemovedFlags = 0x480, kRemovedFlags2 = 0x11040;
constexpr int kMarkerAlive = 1, kMarkerDead = 2;
constexpr double kRestartBlend = 0.2, kRestartSpeed = 1.0;

bool Saved(const strpostac& p) {
    return p.bUsed && !p.bFakeHero && !p.bRemoved && !p.bDeleteRequested && p.hObjects[0] && p.pDsc &&
           p.pFaza;
}

// Entries 9 to 159, in file order.
template <class IO> void EntryFields(strpostac& p, IO& io) {
    for (uint8_t* b : {&p.bRunStyleLock, &p.bRunStyleB, &p.bTrunkAim, &p.bBezierMoving, &p.bWalkingPath,
                       &p.bWasShooting, &p.bFlagD, &p.bModelCreated})
        io.Byte(*b);
    io.Bool(p.bDead);
    for (uint8_t* b :
         {&p.bSetupDone, &p.bRemoved, &p.bGunPlaced, &p.bRiding, &p.bFlagF, &p.bLaserOn, &p.bFlagG,
          &p.bTargetInFront, &p.bFlagH, &p.bPhaseShotI, &p.bSuspended, &p.bSeesTarget, &p.bRunFlagJ})
        io.Byte(*b);
    for (uint32_t* v : {&p.dwNextPathPoint, &p.dwEstimateResult, &p.dwFloorSurface, &p.dwNumPathPlaces,
                        &p.dwNumPathPoints, &p.dwBlindShots})
        io.U32(*v);
    for (float* v : {&p.fDistanceToCamera, &p.fSegmentProgress, &p.fBotTimer, &p.fSwayFactor, &p.fTimeInPhase,
                     &p.fIdleTimer, &p.fAlertTimer, &p.fStuckTimer, &p.fContactTimer, &p.fAnimStateTimers[0],
                     &p.fSegmentLength, &p.fHealth, &p.fShootValue, &p.fLightingTimer, &p.fDistanceToPlayer,
                     &p.fSwayJitter, &p.fSwayPhase, &p.fSuspendTimer, &p.fShotTimer})
        io.F32(*v);
    io.Text64(p.szSuspendedPhase, sizeof p.szSuspendedPhase);
    io.Raw(&p.iRunStyle, 4);
    io.Raw(&p.iBurstCounter, 4);
    io.Text64(p.szOneShotAnim, sizeof p.szOneShotAnim);
    io.Orient(p.oGun);
    io.Orient(p.oBody); // the body's facing; the wanted one follows vFacing each frame
    for (math::Vec3* v : {&p.vGunPosition, &p.vMoveDirection, &p.vFacing, &p.vLook, &p.vLastSetPosition,
                          &p.vLastFacing, &p.vTurnFacing})
        io.Vec(*v);
    // The 388 path points, three floats each.
    for (math::Vec3& point : p.vPathPoints)
        io.Vec(point);
    for (math::Vec3* v : {&p.vWalkTarget, &p.vTargetEye, &p.vTargetPosition, &p.vEstimatedPosition})
        io.Vec(*v);
    for (uint8_t* b : {&p.bFirstUpdateDone, &p.bDeathPhysics, &p.bRespawnX})
        io.Byte(*b);
    io.String(p.szModel, sizeof p.szModel);
    io.String(p.szAnimation, sizeof p.szAnimation);
    for (uint8_t* b : {&p.bPhaseByte, &p.bPartnerRun, &p.bPhaseAnimationPlayed})
        io.Byte(*b);
    io.I32(p.iCoverAggression);
    io.Byte(p.bHasGrenades);
    for (float* v : {&p.fExtraYaw, &p.fContactDistance, &p.fSeeing})
        io.F32(*v);
    io.Byte(p.bRefreshOnlyForced);
    io.F32(p.fAnimRefresh);
    io.String(p.szFloorName, sizeof p.szFloorName);
    io.U32(p.dwSaveWord);
    for (float* v :
         {&p.fSightRange, &p.fRetargetTimer, &p.fAnimSpeed, &p.fSinceSeen, &p.fVisibilityAE, &p.fHitTimer})
        io.F32(*v);
    io.Byte(p.bFacePoint);
    io.Vec(p.vFacePoint);
    for (uint8_t* b : {&p.bTalking, &p.bHero, &p.bRespawnAH, &p.bStick})
        io.Byte(*b);
    Ref(io, p.hStickMarker);
    Ref(io, p.hPrevStickMarker);
    io.Byte(p.bRunningToStick);
    io.U32(p.dwStickState);
    for (uint8_t* b : {&p.bPeekLow, &p.bStickLeft, &p.bStickGraczZeZlejStrony})
        io.Byte(*b);
    // The stick timer is the peek time the cover's steps count down; the
    // peek timer counts up from each peek's start.
    for (float* v : {&p.fStickTimer, &p.fTimeInCover, &p.fPeekTimer})
        io.F32(*v);
    io.Byte(p.bRespawnAJ);
    // The marker's frame as it was taken when the character stuck: its reach
    // and probe distance, half box and lowered centre.
    for (float* v : {&p.fStickRadius, &p.fStickReach, &p.fStickProbe})
        io.F32(*v);
    for (math::Vec3* v :
         {&p.vStickPosition, &p.vStickFacing, &p.vStickHalfExtents, &p.vStickCentre, &p.vStickSide})
        io.Vec(*v);
    // A throw under way goes on, and the pause between throws holds.
    io.F32(p.fThrowTimer);
    io.F32(p.fSinceThrow);
    for (uint8_t* b :
         {&p.bStickSides[0], &p.bStickSides[1], &p.bStickSides[2], &p.bStickSides[3], &p.bOverTheTop})
        io.Byte(*b);
    // The fields written a second time, read a second time.
    io.Byte(p.bFlagH);
    io.Byte(p.bPhaseShotI);
    io.F32(p.fAnimStateTimers[1]);
    io.Byte(p.bRiding);
    io.Byte(p.bWalkingPath);
    io.F32(p.fBotTimer);
    io.Byte(p.bBezierMoving);
    io.String(p.szBezier, sizeof p.szBezier);
    io.Byte(p.bBezierFlight);
    // The distance along the curve and its length (written as f32 either way).
    io.F32(p.fBezierDistance);
    io.F32(p.fBezierLength);
    io.F32(p.fWalkTimerAX);
    io.F32(p.fRunStyleTimerAY);
    io.I32(p.iRunStyle);
    io.F32(p.fStuckTimer);
    io.Byte(p.bFlagD);
    io.Vec(p.vLastSetPosition);
    io.Vec(p.vLastFacing);
    io.Byte(p.bRunningToMesh);
    io.Byte(p.bRunFlagAZ);
    io.F32(p.fRunTimerBA);
    io.String(p.szRunTarget, sizeof p.szRunTarget);
    io.String(p.szRunPhases[0], sizeof p.szRunPhases[0]);
    io.String(p.szRunPhases[1], sizeof p.szRunPhases[1]);
    io.F64(p.dRunTimeBD);
    io.U32(p.dwRunMode);
    io.String(p.szRunBezier, sizeof p.szRunBezier);
    for (uint8_t* b : {&p.bAnimationLoop, &p.bFlagBG, &p.bOneShot, &p.bReloading})
        io.Byte(*b);
}

// The entry's head: what the character is re-created from.
struct EntryHead {
    char szDescription[64] = {};
    math::Vec3 vPosition;
    orientation oStart;
    char szModelFile[256] = {};
    char szName[64] = {};
    char szPhase[64] = {};
    uint32_t dwFlags = 0, dwFlags2 = 0;
};

template <class IO> void HeadFields(EntryHead& h, IO& io) {
    io.Text64(h.szDescription, sizeof h.szDescription);
    io.Vec(h.vPosition);
    io.Orient(h.oStart);
    io.String(h.szModelFile, sizeof h.szModelFile);
    io.Text64(h.szName, sizeof h.szName);
    io.Text64(h.szPhase, sizeof h.szPhase);
    io.U32(h.dwFlags);
    io.U32(h.dwFlags2);
}

// The variants of its substituted textures the model wears: handed out in
// turn as models are made, so a model made again on loading would wear
// whichever came next.
struct Worn {
    static constexpr uint32_t kRoom = ESkinMesh::MAX_TEXTURE_SUBSTITUTIONS - 1;
    uint32_t dwCount = 0;
    char szNames[ESkinMesh::MAX_TEXTURE_SUBSTITUTIONS][256] = {};
    char szVariants[ESkinMesh::MAX_TEXTURE_SUBSTITUTIONS][256] = {};
};

template <class IO> void WornFields(Worn& w, IO& io) {
    io.U32(w.dwCount);
    // A count the table cannot hold reads no further: the rest is skipped
    // by the record's length.
    if (w.dwCount > Worn::kRoom) {
        w.dwCount = 0;
        return;
    }
    for (uint32_t i = 0; i < w.dwCount; ++i) {
        io.String(w.szNames[i], sizeof w.szNames[i]);
        io.String(w.szVariants[i], sizeof w.szVariants[i]);
    }
}

void TakeWorn(Worn& w, const ESkinMesh* skin) {
    w.dwCount = skin ? std::min(skin->m_dwNumTextureSubstitutions, Worn::kRoom) : 0;
    for (uint32_t i = 0; i < w.dwCount; ++i) {
        CopyCut(w.szNames[i], sizeof w.szNames[i], skin->m_szTextureNames[i]);
        CopyCut(w.szVariants[i], sizeof w.szVariants[i], skin->m_szTextureVariants[i]);
    }
}

// A body lets go of its weapon at its first dead frame, and the weapon lies
// among the saved items from then on. The one the re-creation put in its
// hands goes, or the load would leave a second weapon by the body.
void ForgetRemadeWeapon(strpostac& p) {
    ItemSlot* item = p.pHeldItem;
    if (!item) return;
    p.pHeldItem = nullptr;
    if (p.hWeapon == item->hObject) p.hWeapon = nullptr;
    g_ItemMgr.RemoveItem(item->dwIndex);
}

} // namespace

void PostacMgr::SavePostacie(std::FILE* f) {
    if (!f) return;
    saveio::Writer out(f);
    auto worn = std::make_unique<Worn>();
    for (strpostac& p : m_Postacie) {
        if (!Saved(p)) continue;
        std::fputc(p.bDead ? kMarkerDead : kMarkerAlive, f);
        ObjectRecord* model = p.hObjects[0];
        EntryHead head;
        CopyCut(head.szDescription, sizeof head.szDescription, p.pDsc->name);
        head.vPosition = p.vPosition;
        head.oStart = p.oStart;
        CopyCut(head.szModelFile, sizeof head.szModelFile, model->szFileName);
        CopyCut(head.szName, sizeof head.szName, p.szName);
        CopyCut(head.szPhase, sizeof head.szPhase, p.pFaza->name);
        head.dwFlags = model->dwFlags;
        head.dwFlags2 = model->dwFlags2;
        HeadFields(head, out);
        EntryFields(p, out);
        sized::WriteSized(f, [&] {
            if (ESkinMesh* skin = model->SkinMesh()) skin->SaveGame(f);
        });
        TakeWorn(*worn, model->SkinMesh());
        sized::WriteSized(f, [&] { WornFields(*worn, out); });
    }
    std::fputc(0, f);
}

void PostacMgr::CheckSave(savecheck::Walk& w) {
    savecheck::Reader in(w);
    auto scratch = std::make_unique<strpostac>();
    EntryHead head;
    while (w.Sound() && w.Byte() != 0) {
        head = EntryHead();
        *scratch = strpostac();
        HeadFields(head, in);
        EntryFields(*scratch, in);
        w.Skip(w.U32()); // the skinned state
        w.Skip(w.U32()); // the textures worn
    }
}

bool PostacMgr::LoadPostacieSave(std::FILE* f) {
    if (!f) return false;
    saveio::Reader in(f);
    // Each entry is read whole into these before anything of it is made.
    auto scratch = std::make_unique<strpostac>();
    auto worn = std::make_unique<Worn>();
    EntryHead head;
    while (true) {
        const int marker = std::fgetc(f);
        if (marker == 0) break;
        if (marker == EOF) return false;
        head = EntryHead();
        *scratch = strpostac();
        HeadFields(head, in);
        EntryFields(*scratch, in);
        if (!in.Whole()) return false;
        // The skinned state's length must lie within the file before the
        // entry is applied.
        const long lengthAt = std::ftell(f);
        if (!sized::ReadSized(f, [] {})) {
            g_Console.Printf("Load: the skinned state of character %s runs past the file", head.szName);
            return false;
        }
        *worn = Worn();
        if (!sized::ReadSized(f, [&] { WornFields(*worn, in); })) {
            g_Console.Printf("Load: the textures of character %s run past the file", head.szName);
            return false;
        }
        const long wornEnd = std::ftell(f);

        strpostac* p = CreatePostac(head.szDescription, head.vPosition, head.oStart);
        if (!p) continue; // skipped by its lengths; CreatePostac named a missing description
        std::fseek(f, lengthAt, SEEK_SET);
        p->vPosition = head.vPosition;
        p->bSetupDone = 1;
        CopyCut(p->szName, sizeof p->szName, head.szName);
        const strFaza* start = FindFaza(p->pDsc, p->pDsc->default_faza);
        p->bFirstUpdateDone = 1;
        CreateCharacterModel(p, start && start->static_, head.szModelFile);
        ObjectRecord* model = p->hObjects[0];
        if (model) SetObjectPositionAndOrientation(model, head.vPosition, head.oStart);
        if (FindFaza(p->pDsc, head.szPhase)) SetFaza(p, head.szPhase);
        if (ESkinMesh* skin = model ? model->SkinMesh() : nullptr) skin->Update();
        if (model) UpdateAnimLod(p, true);
        if (model) {
            SetObjectFlags(model, head.dwFlags, kAllBits);
            SetObjectFlags2(model, head.dwFlags2, kAllBits);
        }

        // The path's point counts index the record's tables; its chain of
        // nodes is not in the file (node pointers live for one world), so
        // the walk goes on along the points alone.
        scratch->dwNumPathPoints = std::min<uint32_t>(scratch->dwNumPathPoints, postac::kMaxPathPoints);
        scratch->dwNextPathPoint = std::min<uint32_t>(
            scratch->dwNextPathPoint, scratch->dwNumPathPoints ? scratch->dwNumPathPoints - 1 : 0);
        scratch->dwNumPathPlaces = 0;
        saveio::Collector from, to;
        EntryFields(*scratch, from);
        EntryFields(*p, to);
        to.TakeFrom(from);
        // The bot byte is not in the entry: the phase switch above took the
        // phase's, and "_Stick" has none. Stick mode comes with it, as the
        // stick's start gives both; without it a loaded bot in cover fired
        // at a target it did not see.
        if (p->bStick) p->bBot = 1;
        // Texts taken whole from the file are ended within their room.
        p->szModel[sizeof p->szModel - 1] = 0;

        sized::ReadSized(f, [&](uint32_t length) {
            ESkinMesh* skin = model ? model->SkinMesh() : nullptr;
            if (skin && length > 0 && !skin->LoadGame(f, length))
                g_Console.Printf("Load: character %s keeps its body as created", p->szName);
        });
        std::fseek(f, wornEnd, SEEK_SET);
        if (ESkinMesh* skin = model ? model->SkinMesh() : nullptr)
            skin->WearTextureVariants(worn->szNames, worn->szVariants, worn->dwCount);
        if (model) {
            SetObjectKindFlags(model, kSavedKind, kAllBits);
            if (p->bRemoved) {
                SetObjectFlags(model, kRemovedFlags, kAllBits);
                SetObjectFlags2(model, kRemovedFlags2, kAllBits);
            }
            if (marker == kMarkerDead) {
                SetObjectKindFlags(model, kDeadKind, kAllBits);
                ForgetRemadeWeapon(*p);
            }
            if (marker == kMarkerDead) {
                // The body stays as it lay: an animation started now would
                // take channel 0 from the ragdoll and stand it up.
                UpdateObjectNodeMatrices(model);
            } else if (!p->bOneShot) {
                if (p->szAnimation[0])
                    SetObjectAnimation(model, p->szAnimation, p->bAnimationLoop != 0, kRestartBlend,
                                       kRestartSpeed);
                UpdateHeadAnimation(p);
            } else if (ESkinMesh* skin = model->SkinMesh()) {
                skin->Update();
                UpdateObjectNodeMatrices(model);
            }
        }
    }
    ClearEvents();
    if (strPostacDsc* fake = FindDescription("_fake_hero")) {
        m_pFakeHero = AllocPostac(fake);
        if (m_pFakeHero) {
            CopyCut(m_pFakeHero->szName, sizeof m_pFakeHero->szName, "fake_hero");
            m_pFakeHero->bFakeHero = 1;
        }
    }
    return true;
}
