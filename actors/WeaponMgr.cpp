/*
 * Holds the global weapon manager and its pickup rules. CanTakeItem predicts whether a pickup
 * would be accepted. PickUpItem takes a weapon slot into m_pCarried, keyed by the description's
 * id, and keeps a reserve count per id in m_dwAmmo. Grenades are only counted. ForgetItem clears
 * every pointer to a slot that is being freed. FireBullet only records the shot.
 */
#include "actors/WeaponMgr.h"

#include <algorithm>

#include "actors/ActorHooks.h"
#include "actors/player/Player.h"
#include "render/Renderer.h"
#include "sound/SoundMgr.h"
#include "world/ObjectApi.h"

CWeaponMgr g_WeaponMgr;

void CWeaponMgr::FireBullet(const ItemDescription* weapon, const math::Vec3& muzzle, const orientation&,
                            ObjectRecord* shooter, int, float) {
    // A null weapon is neither counted nor recorded.
    if (!weapon) return;
    ++m_dwBulletsFired;
    m_hLastShooter = shooter;
    m_vLastMuzzle = muzzle;
}

void CWeaponMgr::RenderLaserSight() {
    g_Renderer.RecordPass("CWeaponMgr::RenderLaserSight");
}

bool CWeaponMgr::CanAim() const {
    return m_pCurrentWeapon && m_pCurrentWeapon->pDescription && m_pCurrentWeapon->pDescription->bCanAim;
}

// ---- Carried weapons and pickups ------------------------------------------------------------------

namespace {
// Picked-up sounds stay quiet while the level starts (placed items are
// converted and the start kit is given then).
constexpr int32_t kPickupSoundFrame = 252;
constexpr uint32_t kDroppedFlags = 0x301001;
} // namespace

bool CWeaponMgr::CanTakeItem(const ItemSlot* slot) const {
    if (!slot || !slot->bUsed || !slot->bWeapon || !slot->pDescription) return false;
    // Grenades are limited by their count, not by a weapon id.
    if (slot->pDescription->bGrenade) return m_dwGrenades < MAX_GRENADES;
    const uint32_t id = slot->dwWeaponId;
    if (id >= MAX_ROZNYCH_BRONI) return false;
    const ItemSlot* carried = m_pCarried[id];
    // A weapon is accepted when its id holds nothing, holds an item with no description, or its
    // reserve is below the carried maximum.
    return !carried || !carried->pDescription || m_dwAmmo[id] < carried->pDescription->dwMaxAmmoCarried;
}

bool CWeaponMgr::PickUpItem(ItemSlot* slot) {
    if (!slot || !slot->bWeapon || !slot->pDescription) return false;
    const ItemDescription* dsc = slot->pDescription;
    // LevelFrame answers 0 until the game installs its hooks, so no sound plays before that or up
    // to frame 252.
    if (actorhooks::Installed().LevelFrame() > kPickupSoundFrame)
        g_SoundMgr.PlaySoundOnce("sounds\\pickup\\ammo.wav", 1.0f, 0.0f);
    // The flags change before any check below, so a refused pickup (grenade cap, bad id, full
    // reserve) still has them set.
    SetObjectFlags(slot->hObject, 0, 1);
    SetObjectFlags(slot->hHeldModel, 0, 1);
    if (dsc->bGrenade) {
        if (m_dwGrenades >= MAX_GRENADES) return false;
        ++m_dwGrenades;
        actorhooks::Installed().ShowPickup(slot);
        return true;
    }
    actorhooks::Installed().ShowPickup(slot);
    const uint32_t id = slot->dwWeaponId;
    if (id >= MAX_ROZNYCH_BRONI) return false;
    uint32_t& ammo = m_dwAmmo[id];
    ItemSlot* carried = m_pCarried[id];
    if (carried && carried->pDescription == dsc) {
        // Same weapon, not in hand, empty magazine: the pickup refills the magazine first. For
        // example, with dwAmmo 30 and reserve 5: 35, then the magazine takes 30, leaving 5, which
        // is then capped at the maximum.
        if (carried != m_pCurrentWeapon && carried->dwMagazine == 0) {
            ammo += dsc->dwAmmo;
            const uint32_t refill = std::min(ammo, dsc->dwAmmo);
            carried->dwMagazine = refill;
            ammo -= refill;
            ammo = std::min(ammo, dsc->dwMaxAmmoCarried);
            return true;
        }
        if (ammo >= dsc->dwMaxAmmoCarried) return false;
        // Otherwise the rounds go to the reserve. For example, 80 + 30 with a maximum of 100 gives
        // 100. Weapon 0 also gains 5 rounds, up to 48 (45 becomes 48).
        ammo = std::min(ammo + dsc->dwAmmo, dsc->dwMaxAmmoCarried);
        m_dwAmmo[0] = std::min(m_dwAmmo[0] + PISTOL_BONUS, PISTOL_CAP);
        return true;
    }
    if (carried) {
        // Another description under the same id: the old one goes back to the world.
        if (carried == m_pCurrentWeapon) PutAwayWeapon();
        carried->dwState = 0;
        SetObjectFlags(carried->hObject, kDroppedFlags, ~0u);
        SetObjectPosition(carried->hObject, g_Player.m_vPosition);
        g_ItemMgr.DropWithPhysics(carried);
        m_pCarried[id] = nullptr;
    }
    // A new weapon starts with a full magazine, and the reserve for its id is left as it was.
    slot->dwMagazine = dsc->dwAmmo;
    slot->dwState = 1;
    slot->fLifetime = 0.0f;
    m_pCarried[id] = slot;
    // Ids 3 and 4 ask to be selected, which is only counted. Id 4's reserve is then set to 10.
    if (id == 3 || id == 4) SelectWeaponAnimated(int32_t(id));
    if (id == 4) ammo = SNIPER_RESERVE;
    return true;
}

void CWeaponMgr::ForgetItem(const ItemSlot* slot) {
    if (m_pCurrentWeapon == slot) m_pCurrentWeapon = nullptr;
    for (ItemSlot*& carried : m_pCarried)
        if (carried == slot) carried = nullptr;
}
