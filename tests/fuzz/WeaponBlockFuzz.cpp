// libFuzzer target: any bytes as the weapon manager's save block, read by a
// manager carrying two of the demo's weapons. The reader must finish every
// input without a crash or a read outside its data; a refused block leaves
// the manager writing the same block as before, and a taken one leaves only
// carried items in its carried slots and in its hands. After each input the
// manager is put back as it started.
//
// The seeds (corpus/weapon_block/) are blocks the game wrote: a weapon in
// hand while reloading, a grenade throw, empty hands.
#include <cstddef>
#include <cstdint>

#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "tests/fuzz/SaveBlockInput.h"

namespace {

ItemSlot* g_Carried[2] = {};

void Carry() {
    g_ItemMgr.LoadDescriptions();
    uint32_t n = 0;
    for (ItemDescription* d = g_ItemMgr.m_pDescriptions; d && n < 2; d = d->pNext) {
        if (!d->bWeapon || d->dwUniqueId >= MAX_ROZNYCH_BRONI || g_ItemMgr.FindCarriedById(d->dwUniqueId))
            continue;
        const math::Vec3 at{0, 0, 0};
        ItemSlot* s = g_ItemMgr.AddItem(d, &at, nullptr);
        savefuzz::Check(s != nullptr);
        s->dwState = 1;
        g_Carried[n++] = s;
    }
    savefuzz::Check(n == 2);
}

void Restart() {
    CWeaponMgr& w = g_WeaponMgr;
    w.PutAwayWeapon();
    w.Reset();
    w.ClearWeaponSlots();
    w.m_dwWeaponState = CWeaponMgr::READY;
    w.m_bHiddenForCutScene = 0;
    w.m_szAnim[0] = 0;
    w.m_bAnimQueued = 0;
    for (ItemSlot* s : g_Carried)
        w.m_pCarried[s->dwWeaponId] = s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (savefuzz::Prepare(), Carry(), true);
    (void)prepared;
    Restart();
    const std::vector<uint8_t> before = savefuzz::Written([](std::FILE* f) { g_WeaponMgr.Save(f); });
    os::File in = savefuzz::Stream(data, size);
    const bool whole = g_WeaponMgr.Load(in.get());
    savefuzz::Check(std::ftell(in.get()) <= long(size));
    if (!whole) savefuzz::Check(savefuzz::Written([](std::FILE* f) { g_WeaponMgr.Save(f); }) == before);
    for (ItemSlot* s : g_WeaponMgr.m_pCarried)
        savefuzz::Check(!s || (s->bUsed && s->dwState == 1));
    for (ItemSlot* s : {g_WeaponMgr.m_pCurrentWeapon, g_WeaponMgr.m_pPending})
        savefuzz::Check(!s || (s->bUsed && s->dwState == 1));
    return 0;
}
