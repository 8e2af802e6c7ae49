// The weapon manager's block of a saved game: the hands' state and timers,
// the animation, the weapon in hand, the carried weapons with the blocks
// remembered for the next world, the carried ammunition and the held model's
// placement. Weapons are named by their `Unique_Id`, 65535 for none.
#include <cstring>
#include <memory>

#include "actors/weapons/WeaponMgr.h"
#include "app/SaveCheck.h"
#include "app/SaveIo.h"

namespace {

constexpr uint32_t kNone = 65535;

uint32_t IdOf(const ItemSlot* slot) {
    return slot ? slot->dwWeaponId : kNone;
}

// What the block holds beyond the manager's own fields: the weapons by id.
struct WeaponIds {
    uint32_t current = kNone, pending = kNone;
    uint32_t carried[MAX_ROZNYCH_BRONI] = {};
};

// The saved fields under the manager's own names: a block is read into one
// of these and taken only whole.
struct WeaponSaved {
    float m_fDrawTimer = 0, m_fKnifeBlend = 0;
    uint8_t m_bAnimLoop = 0;
    char m_szAnim[64] = {};
    bool m_bTriggerReleased = true;
    uint8_t m_bAiming = 0, m_bFovRefresh = 0, m_bHiddenForCutScene = 0, m_bLaserOn = 0, m_bTriggerHeld = 0;
    uint32_t m_dwGrenades = 0, m_dwWeaponState = 0;
    float m_fYaw = 0, m_fAimProgress = 0, m_fLag = 0, m_fKick = 0, m_fGroundTimer = 0, m_fAirTimer = 0,
          m_fSlowTurnTimer = 0, m_fFastTurnTimer = 0, m_fSwitchProgress = 0, m_fSwitchDirection = 0,
          m_fPrevYaw = 0, m_fWheelReference = 0, m_fHitBack = 0, m_fKickSpeed = 0, m_fKickPhase = 0,
          m_fLandingBlend = 0;
    CWeaponMgr::Remembered m_Remembered[MAX_ROZNYCH_BRONI] = {};
    uint32_t m_dwAmmo[MAX_ROZNYCH_BRONI] = {};
    orientation m_HeldOrientation;
    math::Vec3 m_vHeldPosition;
};

template <class W, class IO> void WeaponFields(W& w, WeaponIds& ids, IO& io) {
    io.F32(w.m_fDrawTimer);
    io.F32(w.m_fKnifeBlend);
    io.Byte(w.m_bAnimLoop);
    io.String(w.m_szAnim, sizeof w.m_szAnim);
    io.Byte(w.m_bAnimLoop);
    io.Bool(w.m_bTriggerReleased);
    io.Byte(w.m_bAiming);
    io.Byte(w.m_bFovRefresh);
    io.Byte(w.m_bHiddenForCutScene);
    io.Byte(w.m_bAnimLoop);
    io.Byte(w.m_bLaserOn);
    io.Byte(w.m_bTriggerHeld);
    io.U32(w.m_dwGrenades);
    io.U32(w.m_dwWeaponState);
    for (float* v : {&w.m_fYaw, &w.m_fAimProgress, &w.m_fLag, &w.m_fKick, &w.m_fGroundTimer, &w.m_fAirTimer,
                     &w.m_fSlowTurnTimer, &w.m_fFastTurnTimer, &w.m_fSwitchProgress, &w.m_fSwitchDirection,
                     &w.m_fPrevYaw, &w.m_fWheelReference, &w.m_fHitBack, &w.m_fKickSpeed, &w.m_fKickPhase,
                     &w.m_fLandingBlend})
        io.F32(*v);
    io.Text64(w.m_szAnim, sizeof w.m_szAnim);
    io.U32(ids.current);
    for (uint32_t i = 0; i < MAX_ROZNYCH_BRONI; ++i) {
        io.U32(ids.carried[i]);
        CWeaponMgr::Remembered& r = w.m_Remembered[i];
        io.Raw(&r.bPresent, 1);
        io.Raw(r.szKeyName, sizeof r.szKeyName);
        io.U32(r.dwMagazine);
    }
    for (uint32_t& ammo : w.m_dwAmmo)
        io.U32(ammo);
    io.U32(ids.pending);
    io.Orient(w.m_HeldOrientation);
    io.Vec(w.m_vHeldPosition);
}

} // namespace

void CWeaponMgr::Save(std::FILE* f) {
    if (!f) return;
    WeaponIds ids;
    ids.current = IdOf(m_pCurrentWeapon);
    ids.pending = IdOf(m_pPending);
    for (uint32_t i = 0; i < MAX_ROZNYCH_BRONI; ++i)
        ids.carried[i] = IdOf(m_pCarried[i]);
    saveio::Writer out(f);
    WeaponFields(*this, ids, out);
}

void CWeaponMgr::CheckSave(savecheck::Walk& w) {
    savecheck::Reader in(w);
    auto saved = std::make_unique<WeaponSaved>();
    WeaponIds ids;
    WeaponFields(*saved, ids, in);
}

bool CWeaponMgr::Load(std::FILE* f) {
    if (!f) return false;
    StopWeaponSound();
    WeaponSaved saved;
    WeaponIds ids;
    saveio::Reader in(f);
    WeaponFields(saved, ids, in);
    if (!in.Whole()) return false;
    saveio::Collector from, to;
    WeaponIds unused;
    WeaponFields(saved, unused, from);
    WeaponFields(*this, unused, to);
    to.TakeFrom(from);

    m_szAnim[sizeof m_szAnim - 1] = 0;
    for (Remembered& r : m_Remembered)
        r.szKeyName[sizeof r.szKeyName - 1] = 0;
    // The saved animation starts again on the next update, with the loop
    // flag of the queue.
    m_bAnimQueued = m_szAnim[0] ? 1 : 0;

    if (m_pCurrentWeapon) ShowObject(m_pCurrentWeapon->hHeldModel, false);
    m_pCurrentWeapon = nullptr;
    const uint32_t savedState = m_dwWeaponState;
    m_dwWeaponState = READY;
    for (uint32_t i = 0; i < MAX_ROZNYCH_BRONI; ++i)
        m_pCarried[i] = ids.carried[i] == kNone ? nullptr : g_ItemMgr.FindCarriedById(ids.carried[i]);
    m_pPending = ids.pending == kNone ? nullptr : g_ItemMgr.FindCarriedById(ids.pending);
    m_bArmVisible = 0;
    ShowObject(m_hGrenadeHand, false);
    m_fArmBlend = 1.0f;
    m_fGrenadeLowerBlend = 0;
    m_fThrowTimer = 0;
    m_bGrenadeThrown = 1;
    if (savedState == GRENADE_1 || savedState == GRENADE_2) m_dwWeaponState = GRENADE_2;
    if (ids.current < MAX_ROZNYCH_BRONI) SelectWeaponAnimated(int32_t(ids.current));
    return true;
}
