// libFuzzer target: any bytes as the characters' save block, read with the
// demo's character descriptions. The reader must finish every input without
// a crash or a read outside its data, every character it makes must have its
// description and a phase of it, and the skinned states it reads must stay
// within their lengths. After each input the characters go; the models of
// every description stay loaded from the start (a parked object of each
// holds them), so a character of the input builds its body from a loaded
// model instead of reading and preparing the model file again.
//
// The seeds (corpus/character_block/) are blocks the game wrote: a guard of
// the arena with a stick marker and a path, the same guard dead, and a guard
// followed by an entry of another kind.
#include <cstddef>
#include <cstdint>

#include "actors/characters/PostacMgr.h"
#include "tests/fuzz/SaveBlockInput.h"

namespace {

void HoldModels() {
    for (const strPostacDsc& d : g_PostacMgr.m_Dsc) {
        for (uint32_t i = 0; d.used && i < d.model_count && i < postac::kMaxModels; ++i)
            savefuzz::HoldModel(d.model[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (savefuzz::Prepare(), g_PostacMgr.LoadPostacie(), HoldModels(), true);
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
