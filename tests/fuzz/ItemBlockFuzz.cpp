// libFuzzer target: any bytes as the items' save block, read with the demo's
// item descriptions. The reader must finish every input without a crash or a
// read outside its data, and every item it adds must be whole: a slot in use
// with its description and its object. After each input the items go.
//
// The seeds (corpus/item_block/) are blocks the game wrote: items lying, one
// carried, one thrown and still moving.
#include <cstddef>
#include <cstdint>

#include "actors/weapons/ItemMgr.h"
#include "physics/RigidBodySimulation.h"
#include "tests/fuzz/SaveBlockInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (savefuzz::Prepare(), g_ItemMgr.LoadDescriptions(), true);
    (void)prepared;
    os::File in = savefuzz::Stream(data, size);
    g_ItemMgr.Load(in.get());
    savefuzz::Check(std::ftell(in.get()) <= long(size));
    for (const ItemSlot& s : g_ItemMgr.m_Items)
        if (s.bUsed)
            savefuzz::Check(s.pDescription && s.hObject && s.pDescription->dwUniqueId == s.dwWeaponId);
    g_ItemMgr.RemoveAllItems();
    g_RigidBodySimulation.Reset();
    return 0;
}
