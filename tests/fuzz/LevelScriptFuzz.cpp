// libFuzzer target: any bytes as "scripts\ai\level.txt", read as the game
// reads its level scripts at start-up, then the block of a world selected.
// The reader must finish every input without a crash or a read outside its
// data; every kept text must end inside its field, every rule chain must end
// inside its block, and each variable must be found by its own name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/FileHelpers.h"
#include "game/GameStart.h"
#include "game/scripts/GameAI.h"
#include "tests/fuzz/FuzzSupport.h"
#include "world/Engine.h"

namespace level_script_fuzz {

namespace {

template <size_t N> void CheckEnds(const char (&field)[N]) {
    if (std::memchr(field, 0, N) == nullptr) std::abort();
}

void CheckBlock(const strai& b) {
    CheckEnds(b.szName);
    CheckEnds(b.szLoadingScreen);
    CheckEnds(b.szLevelD);
    CheckEnds(b.szMusic);
    CheckEnds(b.szLensFlare);
    CheckEnds(b.szWyswietlaczStrzelania);
    CheckEnds(b.szMap);
    size_t links = 0;
    for (const strakcje* r = b.pRules; r; r = r->pNextRule) {
        if (r->item != AiItem::None) std::abort();
        for (const strakcje* l = r; l; l = l->pNext) {
            CheckEnds(l->szName);
            CheckEnds(l->szText);
            CheckEnds(l->szWord);
            CheckEnds(l->szWord2);
            if (l != r && (l->item == AiItem::None || l->szName[0])) std::abort();
            if (++links > b.links.size()) std::abort(); // a chain that loops or leaves the block
        }
    }
    if (links != b.links.size()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (fuzz::PrepareDataDirectory({"scripts/ai"}, {}), StartGameLayers(), true);
    (void)prepared;
    fuzz::WriteInput("scripts/ai/level.txt", data, size);
    auto ai = std::make_unique<GameAI>();
    ai->ReloadScripts();
    for (const strai& b : ai->Blocks())
        CheckBlock(b);
    for (const strzmienne& v : ai->Variables()) {
        CheckEnds(v.szName);
        const strzmienne* found = ai->FindVariable(v.szName);
        if (v.szName[0] && (!found || StrCmpNoCase(found->szName, v.szName) != 0)) std::abort();
    }
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "worlds\\level_01.w");
    ai->SelectWorld();
    return 0;
}

} // namespace level_script_fuzz
