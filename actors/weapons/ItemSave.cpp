// The items' block of a saved game: one record behind a marker byte 1 for
// every used slot in the world or carried (state below 2), in slot order,
// then a marker byte 0.
#include <cstring>
#include <memory>

#include "actors/weapons/ItemMgr.h"
#include "app/Console.h"
#include "app/SaveCheck.h"
#include "app/SaveIo.h"
#include "physics/RigidBodySimulation.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

// The flag word kept by a record whose slot has no object to copy flags from.
constexpr uint32_t kNoObjectFlags = 128;

// One record as the file holds it.
struct ItemRecord {
    uint32_t dwId = 0;
    uint8_t bCanAim = 0;
    uint32_t dwMagazine = 0, dwState = 0;
    float fAimFov = 0, fDispersion = 0, fReserved = 0, fMovement = 0, fScale = 0, fTimeSinceShot = 0,
          fLifetime = 0;
    char szPickupAction[64] = {};
    math::Vec3 vPosition;
    orientation o;
    uint32_t dwFlags = kNoObjectFlags, dwFlags2 = 0;
    uint8_t bBodyActive = 0;
};

// The writer, the reader and the save check all use this one field order, so they share one
// layout; changing it changes the block for all three.
template <class IO> void ItemFields(ItemRecord& r, IO& io) {
    io.U32(r.dwId);
    io.Byte(r.bCanAim);
    io.U32(r.dwMagazine);
    io.U32(r.dwState);
    for (float* v :
         {&r.fAimFov, &r.fDispersion, &r.fReserved, &r.fMovement, &r.fScale, &r.fTimeSinceShot, &r.fLifetime})
        io.F32(*v);
    io.String(r.szPickupAction, sizeof r.szPickupAction);
    io.Vec(r.vPosition);
    io.Orient(r.o);
    io.U32(r.dwFlags);
    io.U32(r.dwFlags2);
    io.Byte(r.bBodyActive);
}

ItemRecord RecordOf(ItemSlot& s) {
    ItemRecord r;
    // The description's id, or the slot's own copy when it has no description.
    r.dwId = s.pDescription ? s.pDescription->dwUniqueId : s.dwWeaponId;
    r.bCanAim = s.bCanAim;
    r.dwMagazine = s.dwMagazine;
    r.dwState = s.dwState;
    r.fAimFov = s.fAimFov;
    r.fDispersion = s.fDispersion;
    r.fReserved = s.fReserved;
    r.fMovement = s.fMovement;
    r.fScale = s.fScale;
    r.fTimeSinceShot = s.fTimeSinceShot;
    r.fLifetime = s.fLifetime;
    std::memcpy(r.szPickupAction, s.szPickupAction, sizeof r.szPickupAction);
    // Terminated even when the slot's name fills all 64 bytes.
    r.szPickupAction[sizeof r.szPickupAction - 1] = 0;
    if (ObjectRecord* h = s.hObject) {
        r.vPosition = h->vPosition;
        GetObjectOrientation(h, &r.o);
        r.dwFlags = h->dwFlags;
        r.dwFlags2 = h->dwFlags2;
        ERigidBodyPhysics* body = nullptr;
        // 1 only when the simulation has a body for the object and that body is active.
        r.bBodyActive = g_RigidBodySimulation.FindBody(h, &body) && body->m_bActive ? 1 : 0;
    }
    return r;
}

} // namespace

void ItemMgr::Save(std::FILE* f) {
    if (!f) return;
    saveio::Writer out(f);
    for (ItemSlot& s : m_Items) {
        // Slots in state 2 and above are left out of the save.
        if (!s.bUsed || s.dwState >= 2) continue;
        uint8_t marker = 1;
        out.Raw(&marker, 1);
        ItemRecord r = RecordOf(s);
        ItemFields(r, out);
    }
    uint8_t end = 0;
    out.Raw(&end, 1);
}

void ItemMgr::CheckSave(savecheck::Walk& w) {
    savecheck::Reader in(w);
    ItemRecord r;
    // Positions are only checked for numbers: an item out of play may be
    // parked far from the world.
    while (w.Sound() && w.Byte() != 0)
        ItemFields(r, in);
}

bool ItemMgr::Load(std::FILE* f) {
    if (!f) return false;
    saveio::Reader in(f);
    while (true) {
        uint8_t marker = 0;
        in.Raw(&marker, 1);
        // A block cut before a marker, or partway through a record, ends the load with false.
        // Records already added stay.
        if (!in.Whole()) return false;
        if (marker == 0) return true;
        ItemRecord r;
        ItemFields(r, in);
        if (!in.Whole()) return false;

        ItemDescription* dsc = FindDescriptionById(r.dwId);
        if (!dsc) {
            g_Console.Printf("Brak dsc %u", r.dwId);
            // The record has been read in full, so skipping it keeps the next marker in place.
            continue;
        }
        // Made from the description's defaults at the saved position and orientation. The saved
        // fields then overwrite those defaults, and the object's flag words are replaced whole.
        ItemSlot* slot = AddItem(dsc, &r.vPosition, &r.o);
        if (!slot) {
            g_Console.Print2("Nie dodano ", dsc->szKeyName);
            continue;
        }
        slot->bCanAim = r.bCanAim;
        slot->dwMagazine = r.dwMagazine;
        // A restored state of 1 gets its held model on the next Update.
        slot->dwState = r.dwState;
        slot->fAimFov = r.fAimFov;
        slot->fDispersion = r.fDispersion;
        slot->fReserved = r.fReserved;
        slot->fMovement = r.fMovement;
        slot->fScale = r.fScale;
        slot->fTimeSinceShot = r.fTimeSinceShot;
        slot->fLifetime = r.fLifetime;
        SetObjectFlags(slot->hObject, r.dwFlags, ~0u);
        SetObjectFlags2(slot->hObject, r.dwFlags2, ~0u);
        std::memcpy(slot->szPickupAction, r.szPickupAction, sizeof slot->szPickupAction);
        // An item whose body was active gets a new body through DropWithPhysics, which lifts it 16
        // units and gives it a random throw.
        if (r.bBodyActive) DropWithPhysics(slot);
    }
}
