// libFuzzer target: any bytes as both "scripts\dialogues\talk.txt" and
// "scripts\hero_dialogues\talk.txt", read as each world's open reads them.
// The reader must finish every input without a crash or a read outside its
// data; every kept text must end inside its field, the lines must link both
// ways in file order with their indexes and actors, a count must match its
// lines, volume and range must be numbers, and each record must be found by
// its own name.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/FileHelpers.h"
#include "game/GameStart.h"
#include "game/story/DialogueScript.h"
#include "tests/fuzz/FuzzSupport.h"

namespace dialogue_script_fuzz {

namespace {

template <size_t N> void CheckEnds(const char (&field)[N]) {
    if (std::memchr(field, 0, N) == nullptr) std::abort();
}

void CheckDialogue(const dialogue::ScriptList& list, const strdialogue& d) {
    CheckEnds(d.szName);
    CheckEnds(d.szEndAction);
    for (const auto& phase : d.szEndPhase)
        CheckEnds(phase);
    if (!std::isfinite(d.fVolume) || !std::isfinite(d.fRange)) std::abort();
    int32_t index = 0;
    const strdialogueline* last = nullptr;
    for (const strdialogueline* l = dialogue::FirstLine(&d); l; l = l->pNext, ++index) {
        CheckEnds(l->szKey);
        if (l->iIndex != index || l->iActor < 0 || l->iActor > 2 || l->pPrev != last) std::abort();
        last = l;
    }
    if (last != d.pLines || index != d.iNumLines) std::abort();
    const strdialogue* found = list.Find(d.szName);
    if (!found || StrCmpNoCase(found->szName, d.szName) != 0) std::abort();
}

void CheckHero(const dialogue::ScriptList& list, const strherodialogue& d) {
    CheckEnds(d.szName);
    CheckEnds(d.szEndAction);
    const strheroline* last = nullptr;
    for (const strheroline* l = dialogue::FirstLine(&d); l; l = l->pNext) {
        CheckEnds(l->szKey);
        if ((l->iHero != 0 && l->iHero != 1) || l->pPrev != last) std::abort();
        last = l;
    }
    if (last != d.pLines) std::abort();
    const strherodialogue* found = list.FindHero(d.szName);
    if (!found || StrCmpNoCase(found->szName, d.szName) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (fuzz::PrepareDataDirectory({"scripts/dialogues", "scripts/hero_dialogues"}, {}),
                            StartGameLayers(), true);
    (void)prepared;
    fuzz::WriteInput("scripts/dialogues/talk.txt", data, size);
    fuzz::WriteInput("scripts/hero_dialogues/talk.txt", data, size);
    dialogue::ScriptList list;
    list.LoadAll();
    for (const strdialogue* d = list.Head(); d; d = d->pOlder)
        CheckDialogue(list, *d);
    for (const strherodialogue* d = list.HeroHead(); d; d = d->pOlder)
        CheckHero(list, *d);
    return 0;
}

} // namespace dialogue_script_fuzz
