// libFuzzer target: any bytes as the characters' save block, read with the
// demo's character descriptions. The reader must finish every input without
// a crash or a read outside its data, every character it makes must have its
// description and a phase of it, and the skinned states it reads must stay
// within their lengths. After each input the characters go.
//
// The seeds (corpus/character_block/) are blocks the game wrote: a guard of
// the arena with a stick marker and a path, the same guard dead, and a guard
// followed by an entry of another kind.
#include <cstddef>
#include <cstdint>

#include "actors/characters/PostacMgr.h"
#include "tests/fuzz/SaveBlockInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (savefuzz::Prepare(), g_PostacMgr.LoadPostacie(), true);
    (void)prepared;
    os::File in = savefuzz::Stream(data, size);
    g_PostacMgr.LoadPostacieSave(in.get());
    savefuzz::Check(std::ftell(in.get()) <= long(size));
    for (const strpostac& p : g_PostacMgr.m_Postacie) {
        if (!p.bUsed || p.bFakeHero) continue;
        savefuzz::Check(p.pDsc != nullptr);
        savefuzz::Check(p.dwNumPathPoints <= uint32_t(postac::kMaxPathPoints));
    }
    g_PostacMgr.DeleteAllCharacters();
    return 0;
}
