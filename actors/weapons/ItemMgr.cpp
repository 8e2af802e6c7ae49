/*
 * Keeps the world's items in a fixed table of slots. Init reads the descriptions, turns placed
 * objects whose model matches a description's drop model into items, and preloads held models.
 * Update then runs each used slot below the high-water mark, and Destroy frees objects, slots and
 * descriptions in that order. A lying item (state 0) owns a mesh object; a carried item (state 1)
 * keeps its slot, is hidden and gains a held model. PickUp hands a slot to the weapon manager and
 * removes whatever did not end up carried; the slot table, the mark and the description list are
 * shared with ItemSave.cpp.
 */
#include "actors/weapons/ItemMgr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/ActorHooks.h"
#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/Console.h"
#include "app/ERect.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodySimulation.h"
#include "platform/os/Os.h"
#include "render/RayTest.h"
#include "skinmesh/SkinMesh.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/Filters.h"
#include "world/ObjectAction.h"
#include "world/ObjectApi.h"
#include "world/ObjectKeys.h"
#include "world/ObjectRecord.h"

ItemMgr g_ItemMgr;

namespace {

// The model used by an item whose description names no drop object.
constexpr const char* kMarkerModel = "prefabs\\special\\marker.x";
// Flag words of the objects the items make.
constexpr uint32_t kDroppedFlags = 0x301001;
constexpr uint32_t kDroppedFlags2 = 0x20000000;
// AddItem uses kDroppedFlags2 when DrawShadows is set and this word otherwise.
constexpr uint32_t kDroppedFlags2Shadowed = 0x38000000;
constexpr uint32_t kHeldFlags = ItemMgr::HELD_FLAGS;
constexpr uint32_t kHeldFlags2 = ItemMgr::HELD_FLAGS2;
constexpr uint32_t kVisible = 1;
// Kind bits: an item object, a held model, a hidden preload.
constexpr uint32_t kKindItem = 8;
constexpr uint32_t kKindHeld = ItemMgr::KIND_HELD;
constexpr uint32_t kKindPreload = 1024;
constexpr float kIconSize = 64.0f;
// The pickup boxes: the item's half sizes, and what is added to the player's.
constexpr float kItemHalfXZ = 24.0f, kItemHalfY = 48.0f;
constexpr float kPlayerGrowXZ = 24.0f, kPlayerGrowY = 32.0f;
// Used by DropWithPhysics and RandomThrow: the lift before the throw, the body's mass, and the top
// speed on each axis.
constexpr float kThrowHeight = 16.0f;
constexpr float kThrowMass = 16.0f;
constexpr float kThrowSpeed = 64.0f;
// A save being loaded at world open brings its own items.
constexpr uint32_t kAnyLoadStep = ~0u;

// A 64 x 64 icon rectangle of the named texture; null when none is named.
ERect* NewIcon(const char* texture) {
    if (!texture[0]) return nullptr;
    ERect* icon = new ERect;
    icon->Create(texture, 0, 0, kIconSize, kIconSize, ~0u);
    return icon;
}

const actorhooks::Hooks& Game() {
    return actorhooks::Installed();
}

} // namespace

// Deleting a null icon does nothing, so a slot without icons clears the same way. The record is
// then value-initialised, so bUsed, the state, the handles and the pickup action all go back to
// zero.
void ItemSlot::Clear() {
    delete pIcoCurrweap;
    delete pIcoOtherweap;
    *this = ItemSlot{};
}

ItemMgr::ItemMgr() = default;

// A world left open at exit still frees its icons; its objects belong to the
// engine, which is gone by then.
ItemMgr::~ItemMgr() {
    for (ItemSlot& s : m_Items)
        s.Clear();
    FreeDescriptions();
}

// ---- World open, frame and close ------------------------------------------------------------

void ItemMgr::Init() {
    m_bConverted = 0;
    LoadDescriptions();
    // While a load runs at world open, conversion waits because m_bConverted stays 0. The first
    // Update then converts, and it skips the loaded items because AddItem gave their objects the
    // item kind bit.
    if (!Game().LoadingBeforeStep(kAnyLoadStep)) ConvertPlacedItems();
    PreloadHeldModels();
    CheckWeaponIds();
}

// The count of refused adds is closed first. Held models and items are deleted while the
// descriptions they point at still exist, and the descriptions go last.
void ItemMgr::Destroy() {
    m_TableFull.EndWorld();
    DeleteHeldModels();
    RemoveAllItems();
    FreeDescriptions();
    m_bConverted = 0;
}

void ItemMgr::Update() {
    // This also runs the conversion that Init put off while a save was loading.
    if (!m_bConverted) ConvertPlacedItems();
    // Copied once so that every slot in the frame uses the same step.
    m_fFrameTime = g_Engine.m_fFrameTime;
    // The mark is read again each step: a slot taken during the walk is
    // still met in this frame, as the walk of the whole table met it.
    for (int i = 0; i < m_iItemsHighWater; ++i)
        if (m_Items[i].bUsed) UpdateSlot(&m_Items[i]);
}

// Runs one slot's frame in a fixed order: falling, pickup, visibility, held model, then lifetime.
// A pickup that frees the slot ends the call, because the later steps would read a zeroed record.
void ItemMgr::UpdateSlot(ItemSlot* slot) {
    if (slot->bFalling && slot->hObject) {
        // The vertical step falls by GRAVITY per second. At a frame time of 0.02 it drops by 0.12
        // each frame, so after 50 frames it is 6 units per frame lower than at the start.
        slot->vFallStep[1] -= m_fFrameTime * GRAVITY;
        const math::Vec3 from = slot->hObject->vPosition;
        const math::Vec3 to = from + math::Vec3(slot->vFallStep[0], slot->vFallStep[1], slot->vFallStep[2]);
        SegmentQuery query;
        query.pStart = &from;
        query.pEnd = &to;
        query.pFilter = ObjectFilter10;
        query.pFilterArgument = slot->hObject;
        SegmentHit hit;
        if (g_IntersectSegment.Test(query, &hit)) {
            // A hit ends the fall REST_HEIGHT (4) units above the hit point. The step is kept but
            // no longer applied.
            SetObjectPosition(slot->hObject, hit.vPoint + math::Vec3(0, REST_HEIGHT, 0));
            slot->bFalling = 0;
        } else {
            SetObjectPosition(slot->hObject, to);
        }
    }
    // Only lying items can be picked up, and only while the player's grown box overlaps the item's
    // box.
    if (slot->dwState == 0 && slot->hObject && TouchesPlayer(slot)) {
        math::Vec3 eye = g_Camera.GetPosition();
        math::Vec3 player = g_Player.m_vPosition;
        // The item itself hides nothing of the player standing on it.
        const bool ray = RayTestWorld(&eye, &player, g_Player.m_hObject, 0, slot->hObject, 0, 0, 0) != 0;
        // Nothing may block the camera-to-player ray, and the item itself must pass CanPickUp,
        // which also tests that the camera can see it.
        if (!ray && CanPickUp(slot)) {
            PickUp(slot->hObject);
            // PickUp removes a slot that did not become carried. The record is then zero, so
            // nothing below may read it.
            if (!slot->bUsed) return;
        }
    }
    // Lying it shows, carried by the player it hides; a character's gun
    // (state 2 and above) shows or hides as its phase and its cover decide.
    if (slot->hObject && slot->dwState <= 1)
        SetObjectFlags(slot->hObject, slot->dwState == 0 ? kVisible : 0, kVisible);
    // A carried weapon whose held model failed to load tries again every frame until it succeeds.
    if (slot->dwState == 1 && !slot->hHeldModel) LoadHeldModel(slot);
    // A lifetime of 5 seconds at a frame time of 0.02 lasts 250 frames. A lifetime of 0 or below
    // is never counted down.
    if (slot->fLifetime > 0.0f) {
        slot->fLifetime -= m_fFrameTime;
        if (slot->fLifetime <= 0.0f) RemoveItem(slot->dwIndex);
    }
}

// Boxes overlap on all three axes. With a player half width of 16, items touch when under 24 + 16
// + 24 = 64 apart in both x and z. With a half height of 40, they must also be under 48 + 40 + 32
// = 120 apart in y.
bool ItemMgr::TouchesPlayer(const ItemSlot* slot) const {
    const math::Vec3 d = slot->hObject->vPosition - g_Player.m_vPosition;
    const math::Vec3& half = g_Player.m_vHalfExtents;
    return std::fabs(d.x) < kItemHalfXZ + half.x + kPlayerGrowXZ &&
           std::fabs(d.y) < kItemHalfY + half.y + kPlayerGrowY &&
           std::fabs(d.z) < kItemHalfXZ + half.z + kPlayerGrowXZ;
}

// ---- Instances ----------------------------------------------------------------------------------

ItemSlot* ItemMgr::AddItem(ItemDescription* dsc, const math::Vec3* position, const orientation* o) {
    // Takes the lowest free slot. A null description, a full table (counted by m_TableFull) or an
    // object that cannot be made each give null.
    if (!dsc) return nullptr;
    ItemSlot* slot = nullptr;
    for (ItemSlot& s : m_Items) {
        if (!s.bUsed) {
            slot = &s;
            break;
        }
    }
    if (!slot) {
        m_TableFull.Refused();
        return nullptr;
    }
    const char* model = dsc->szDropObject[0] ? dsc->szDropObject : kMarkerModel;
    const uint32_t flags2 = DrawShadows ? kDroppedFlags2 : kDroppedFlags2Shadowed;
    // The object is made before a slot is claimed, so a failed creation leaves the table
    // unchanged.
    ObjectRecord* h =
        g_Engine.CreateObject(OT_MESH, model, kDroppedFlags, flags2, position ? position->data() : nullptr);
    if (!h) return nullptr;
    if (o) SetObjectOrientation(h, *o);
    SetObjectKindFlags(h, kKindItem, ~0u);
    // sizeof counts both terminators: 10 + 64 = 74 bytes holds the prefix and any name that fits
    // the description's 64-byte field.
    char name[sizeof "drop for " + sizeof dsc->szName];
    std::snprintf(name, sizeof name, "drop for %s", dsc->szName);
    SetObjectName(h, name);
    h->bMarker = 1;

    // Clear zeroes the slot and the description fills it. State 0, no fall and no lifetime are the
    // zeroed defaults.
    slot->Clear();
    slot->bUsed = 1;
    // The mark becomes at least one past this slot: taking slot 7 while the mark is 5 makes it 8.
    m_iItemsHighWater = std::max(m_iItemsHighWater, int(slot - m_Items) + 1);
    slot->bWeapon = dsc->bWeapon;
    slot->bCanAim = dsc->bCanAim;
    slot->fAimFov = dsc->fAimFov;
    slot->fDispersion = dsc->fDispersion;
    slot->bFullAmmo = dsc->bFullAmmo;
    slot->dwIndex = uint32_t(slot - m_Items);
    slot->dwWeaponId = dsc->dwUniqueId;
    slot->hObject = h;
    slot->pDescription = dsc;
    slot->dwMagazine = dsc->dwAmmo;
    slot->bPainkiller = dsc->bPainkiller;
    slot->bShotgun = dsc->bShotgun;
    slot->fReloadSpeed = dsc->fReloadAnimCoef;
    std::memcpy(slot->vCarriedPos, dsc->vCarriedPos, sizeof slot->vCarriedPos);
    std::memcpy(slot->vAimPos, dsc->vAimPos, sizeof slot->vAimPos);
    slot->fMovement = dsc->fMovement;
    slot->fScale = dsc->fScale;
    slot->pIcoCurrweap = NewIcon(dsc->szIcoCurrweap);
    slot->pIcoOtherweap = NewIcon(dsc->szIcoOtherweap);
    return slot;
}

// Looks up by key name. An unknown name prints a console line and gives null.
ItemSlot* ItemMgr::AddItemByName(const char* name, const math::Vec3* position, const orientation* o) {
    ItemDescription* dsc = FindDescription(name);
    if (!dsc) {
        g_Console.Print3("AddItem ", name ? name : "", " failed - no item description!");
        return nullptr;
    }
    return AddItem(dsc, position, o);
}

// If a carried copy of the described item exists, it only gains ammunition. Otherwise a new item
// is made far away and picked up at once, as if the player had walked over it.
void ItemMgr::GiveItem(const char* name, int ammunition) {
    if (!name || !*name) return;
    ItemDescription* dsc = FindDescription(name);
    if (!dsc) {
        g_Console.Print2("No dsc found for ", name);
        return;
    }
    for (ItemSlot& s : m_Items) {
        if (!s.bUsed || s.dwState != 1 || s.pDescription != dsc) continue;
        // An id that the carried-ammunition array cannot index gives nothing.
        if (s.dwWeaponId >= MAX_ROZNYCH_BRONI) return;
        uint32_t& carried = g_WeaponMgr.m_dwAmmo[s.dwWeaponId];
        if (carried >= dsc->dwMaxAmmoCarried) return;
        // Topped up to the limit: 20 carried, 50 given and a limit of 60 leave 60. A count already
        // at the limit is not changed.
        carried = std::min(carried + uint32_t(ammunition), dsc->dwMaxAmmoCarried);
        return;
    }
    const math::Vec3 far(FAR_AWAY, FAR_AWAY, FAR_AWAY);
    // Made at FAR_AWAY so it is never seen lying in the world before the pickup below.
    ItemSlot* slot = AddItem(dsc, &far, nullptr);
    if (!slot) return;
    PickUp(slot->hObject);
    if (!slot->bUsed) return; // consumed: a grenade, or rounds merged into a carried weapon
    if (slot->dwState != 1) {
        // Refused: nothing lies a hundred million units away for the rest of the world.
        RemoveItem(slot->dwIndex);
        return;
    }
    uint32_t& carried = g_WeaponMgr.m_dwAmmo[slot->dwWeaponId];
    // The given rounds replace the carried count before the held model loads, and the count is
    // clamped afterwards: 100 given with a limit of 60 leaves 60.
    carried = uint32_t(ammunition);
    LoadHeldModel(slot);
    carried = std::min(carried, dsc->dwMaxAmmoCarried);
}

// Only slots below the high-water mark can be in use.
ItemSlot* ItemMgr::FindItemByObject(const ObjectRecord* h) {
    if (!h) return nullptr;
    for (int i = 0; i < m_iItemsHighWater; ++i)
        if (m_Items[i].bUsed && m_Items[i].hObject == h) return &m_Items[i];
    return nullptr;
}

ItemSlot* ItemMgr::FindCarriedById(uint32_t id) {
    for (ItemSlot& s : m_Items)
        if (s.bUsed && s.dwState == 1 && s.dwWeaponId == id) return &s;
    return nullptr;
}

// An out-of-range or free index does nothing, so a second removal of the same index changes
// nothing.
void ItemMgr::RemoveItem(uint32_t index) {
    if (index >= uint32_t(MAX_ITEMS)) return;
    ItemSlot& s = m_Items[index];
    if (!s.bUsed) return;
    // The weapon manager must not keep a slot that is about to be reused.
    g_WeaponMgr.ForgetItem(&s);
    if (s.hObject) {
        // The rigid body is removed before the object it belongs to.
        RemoveObjectRigidBody(s.hObject);
        g_Engine.DeleteObject(s.hObject);
    }
    if (s.hHeldModel) g_Engine.DeleteObject(s.hHeldModel);
    s.Clear();
    // The mark drops past every free slot at the top: with slots 0, 1 and 5 used, removing 5 takes
    // it from 6 to 2.
    while (m_iItemsHighWater > 0 && !m_Items[m_iItemsHighWater - 1].bUsed)
        --m_iItemsHighWater;
}

void ItemMgr::RemoveAllItems() {
    // Walks all MAX_ITEMS slots by index, since each RemoveItem may lower the mark during the
    // walk.
    for (uint32_t i = 0; i < uint32_t(MAX_ITEMS); ++i)
        if (m_Items[i].bUsed) RemoveItem(i);
}

// Each axis is os::Rand() scaled by 64/65536, with a coin-flip sign. A draw of 32768 gives 32, and
// DropWithPhysics multiplies that by the mass 16 for an impulse of 512 on that axis.
math::Vec3 ItemMgr::RandomThrow() {
    float v[3];
    for (float& c : v) {
        c = float(os::Rand()) * kThrowSpeed / 65536.0f;
        if (os::Rand() & 1) c = -c;
    }
    return {v[0], v[1], v[2]};
}

// Sets up a box body of mass 16 and lifts the object 16 units. It then replaces any existing body
// and throws the object only if the simulation returned a body.
void ItemMgr::DropWithPhysics(ItemSlot* slot) {
    if (!slot || !slot->hObject) return;
    ObjectRecord* h = slot->hObject;
    RigidBodyPhysicsParams params;
    params.Reset();
    params.iShape = 1;
    params.fMass = kThrowMass;
    params.bBoxPreset = 1;
    SetObjectRigidBodyPhysicsParams(h, params);
    SetObjectPosition(h, h->vPosition + math::Vec3(0, kThrowHeight, 0));
    RemoveObjectRigidBody(h);
    h->dwRigidBody = g_RigidBodySimulation.RefOf(g_RigidBodySimulation.AddBody(h));
    if (h->dwRigidBody) g_RigidBodySimulation.ApplyImpulse(h, h->vPosition, RandomThrow() * kThrowMass);
}

// Only a used, carried slot with a description and no held model gets one. An empty held-object
// name gives none, and nothing is printed.
void ItemMgr::LoadHeldModel(ItemSlot* slot) {
    if (!slot || !slot->bUsed || slot->dwState != 1 || slot->hHeldModel || !slot->pDescription) return;
    const ItemDescription* dsc = slot->pDescription;
    if (!dsc->szHeldObject[0]) return;
    // A held-object path containing "models" (case ignored) is made as a skinned mesh. Any other
    // path is made as a plain mesh, which bStaticHeldModel records.
    const bool skinned = StrStrNoCase(dsc->szHeldObject, "models") != 0;
    ObjectRecord* h =
        g_Engine.CreateObject(skinned ? OT_SKINMESH : OT_MESH, dsc->szHeldObject, kHeldFlags, kHeldFlags2);
    if (!h) {
        g_Console.Print2(dsc->szKeyName, " held model FAILED.");
        return;
    }
    slot->bStaticHeldModel = skinned ? 0 : 1;
    // One tenth on every axis, with depth also scaled by the description's scale: an fScale of 1.5
    // gives 0.15 along z.
    SetObjectScale(h, math::Vec3(0.1f, 0.1f, dsc->fScale * 0.1f));
    if (dsc->dwUniqueId == 3) {
        if (ESkinMesh* skin = h->SkinMesh()) skin->SetHeldModel();
    }
    SetObjectKindFlags(h, kKindHeld, kKindHeld);
    h->bMarker = 1;
    slot->hHeldModel = h;
}

void ItemMgr::ConvertPlacedItems() {
    // Set first so the check in Update does not run the conversion again in the same world.
    m_bConverted = 1;
    // The mesh slots ever taken only: reading every record of the range
    // would bring its untouched pages into memory.
    for (int i : g_Engine.SlotsBelowHighWater()) {
        // Only object indices below CONVERTED_OBJECTS are considered; the walk stops at the first
        // index at or past it.
        if (i >= CONVERTED_OBJECTS) break;
        ObjectRecord* h = g_Engine.Object(i);
        if (!h || !h->bUsed || h->dwType != OT_MESH || !h->szFileName[0]) continue;
        // The items made here carry the same model: they are items already.
        if (h->dwKindFlags & kKindItem || HasItemWithObject(h)) continue;
        ItemDescription* dsc = nullptr;
        // The first description in list order whose drop model equals the object's file name (case
        // ignored) claims the object.
        for (ItemDescription* d = m_pDescriptions; d && !dsc; d = d->pNext)
            if (d->szDropObject[0] && StrCmpNoCase(d->szDropObject, h->szFileName) == 0) dsc = d;
        if (!dsc) continue;
        // A description keyed PainKiller (case ignored) makes no item; its placed object is only
        // deleted.
        if (StrCmpNoCase(dsc->szKeyName, "PainKiller") != 0) {
            if (ItemSlot* slot = AddItem(dsc, &h->vPosition, &h->Orientation)) {
                // The new item takes the placed object's scale. The target name of the placed
                // object's action becomes the pickup action that PickUp fires.
                SetObjectScale(slot->hObject, h->vScale);
                if (h->pAction)
                    std::snprintf(slot->szPickupAction, sizeof slot->szPickupAction, "%s",
                                  h->pAction->szTargetName);
            }
        }
        // The placed object is deleted whether or not an item could be added.
        g_Engine.DeleteObject(h);
    }
}

// Each weapon description with an id below 16 gets a hidden skinned held model at -FAR_AWAY in
// m_hHeldModels. This replaces any model an earlier description with the same id made. Its drop
// model is made and deleted at once.
void ItemMgr::PreloadHeldModels() {
    const math::Vec3 away(-FAR_AWAY, -FAR_AWAY, -FAR_AWAY);
    for (ItemDescription* d = m_pDescriptions; d; d = d->pNext) {
        if (!d->bWeapon || !d->szHeldObject[0] || d->dwUniqueId >= NUM_HELD_MODELS) continue;
        ObjectRecord*& held = m_hHeldModels[d->dwUniqueId];
        if (held) g_Engine.DeleteObject(held);
        held = g_Engine.CreateObject(OT_SKINMESH, d->szHeldObject, kHeldFlags, kHeldFlags2, away.data());
        if (d->szDropObject[0]) g_Engine.DeleteObject(g_Engine.CreateObject(OT_MESH, d->szDropObject, 0, 0));
        if (held) {
            SetObjectFlags(held, 0, kVisible);
            SetObjectKindFlags(held, kKindPreload, ~0u);
        }
    }
}

void ItemMgr::DeleteHeldModels() {
    for (ObjectRecord*& h : m_hHeldModels) {
        if (h) g_Engine.DeleteObject(h);
        // Each entry is nulled, so a second call deletes nothing.
        h = nullptr;
    }
}

// ---- Pickups ------------------------------------------------------------------------------------

bool ItemMgr::IsVisible(const ItemSlot* slot) const {
    // A null slot, or a slot without an object, counts as unseen.
    if (!slot || !slot->hObject) return false;
    const math::Vec3 from = g_Camera.GetPosition();
    const math::Vec3 to = slot->hObject->vPosition + math::Vec3(0, REST_HEIGHT, 0);
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    // The player's body and the items themselves hide nothing.
    query.pFilter = ObjectFilter5;
    query.pFilterArgument = slot->hObject;
    SegmentHit hit;
    return !g_IntersectSegment.Test(query, &hit);
}

bool ItemMgr::CanPickUp(const ItemSlot* slot) const {
    if (!IsVisible(slot)) return false;
    // Weapons are left to the weapon manager. Any other item is taken only when its description
    // marks a grenade and the grenade count is below CWeaponMgr::MAX_GRENADES.
    if (slot->bWeapon) return g_WeaponMgr.CanTakeItem(slot);
    return slot->pDescription && slot->pDescription->bGrenade &&
           g_WeaponMgr.m_dwGrenades < CWeaponMgr::MAX_GRENADES;
}

void ItemMgr::PickUp(ObjectRecord* h) {
    ItemSlot* slot = FindItemByObject(h);
    // Does nothing for an object that has no slot, or when the weapon manager refuses the item.
    if (!slot || !g_WeaponMgr.PickUpItem(slot)) return;
    // The action is fired before removal, while the slot still holds its name.
    if (slot->szPickupAction[0]) g_Engine.FireAction(slot->szPickupAction, 1);
    if (slot->bUsed && slot->dwState != 1) RemoveItem(slot->dwIndex);
}
