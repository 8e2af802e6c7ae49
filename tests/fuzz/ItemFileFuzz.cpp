// libFuzzer target: any bytes as "scripts\items.txt". The reader must finish
// every input without a crash, a read outside its data or a write outside a
// field, every string it keeps must end inside its field, every number it
// keeps must be one the weapons can use, and the look-ups must answer from
// what was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "actors/weapons/ItemMgr.h"
#include "game/GameStart.h"
#include "render/FxMgr.h"
#include "tests/fuzz/FuzzSupport.h"

namespace item_file_fuzz {

namespace {

ItemMgr* g_Items = nullptr;

void AtExit() {
    delete g_Items;
}

template <size_t N> void CheckEnds(const char (&field)[N]) {
    if (std::memchr(field, 0, N) == nullptr) std::abort();
}

// Finite and within the widest limit the reader sets.
void CheckNumber(float v) {
    if (!(v >= -10000.0f && v <= 10000.0f)) std::abort();
}

void CheckList(const ItemDescription::FxList& list) {
    if (list.dwCount > ItemDescription::MAX_LIST) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (fuzz::PrepareDataDirectory({"scripts"}, {"afx"}), StartGameLayers(),
                            g_FxMgr.LoadAll(), g_Items = new ItemMgr, std::atexit(AtExit), true);
    (void)prepared;
    fuzz::WriteInput("scripts/items.txt", data, size);
    g_Items->LoadDescriptions();
    g_Items->CheckWeaponIds();
    for (ItemDescription* d = g_Items->m_pDescriptions; d; d = d->pNext) {
        CheckEnds(d->szKeyName);
        CheckEnds(d->szName);
        CheckEnds(d->szDropObject);
        CheckEnds(d->szHeldObject);
        CheckEnds(d->szShootSocketEnemy);
        for (const auto& anim : d->szAnims)
            CheckEnds(anim);
        if (d->ShootSound.dwCount > ItemDescription::MAX_LIST) std::abort();
        if (d->ShootSoundEnemy.dwCount > ItemDescription::MAX_LIST) std::abort();
        for (uint32_t i = 0; i < d->ShootSoundEnemy.dwCount; ++i)
            CheckEnds(d->ShootSoundEnemy.szNames[i]);
        for (float v : {d->fRotateY, d->fRotateYAim, d->fRotateX, d->fRotateXAim, d->fSlowDown, d->fHit,
                        d->fEnemyHit, d->fPartnerHit, d->fDispersion, d->fHitBack, d->fShootDelay,
                        d->fShootDelayLast, d->fAimFov, d->fScale, d->fMovement, d->fReloadAnimCoef})
            CheckNumber(v);
        for (int i = 0; i < 3; ++i) {
            CheckNumber(d->vCarriedPos[i]);
            CheckNumber(d->vAimPos[i]);
        }
        if (d->dwAmmo > 9999 || d->dwMaxAmmoCarried > 9999) std::abort();
        if (d->bWeapon && !d->bGrenade && d->dwAmmo == 0) std::abort();
        CheckList(d->EnemyShootFx);
        CheckList(d->PlayerShootFx);
        for (const auto& list : d->HitFx)
            CheckList(list);
        if (g_Items->FindDescription(d->szKeyName[0] ? d->szKeyName : nullptr) == nullptr && d->szKeyName[0])
            std::abort();
        if (!g_Items->FindDescriptionById(d->dwUniqueId)) std::abort();
    }
    g_Items->FreeDescriptions();
    return 0;
}

} // namespace item_file_fuzz
