// libFuzzer target: any bytes as the level scripts' block of a saved game,
// loaded into a GameAI whose running world has once-rules of its own. A load
// must finish without a crash or a read outside its data; a refused block
// changes nothing; an accepted one leaves every name ended inside its field
// and findable, and is written again as a block the load accepts.
//
// The seeds (corpus/gameai_block/) are blocks in the form GameAI::Save
// writes: one without a current world block, one of this world with
// variables of every type and a done and a pending once-rule, and one of a
// changed script (a name twice, a rule it no longer has).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/FileHelpers.h"
#include "game/scripts/GameAI.h"
#include "platform/os/Os.h"

namespace gameai_block_fuzz {

namespace {

std::unique_ptr<GameAI> Scripted() {
    auto ai = std::make_unique<GameAI>();
    LevelScriptReader reader(*ai);
    for (const char* line : {"level w", "int kills", "counter since_gate", "bool gate_open",
                             "action_once switch", "action_once SWITCH", "action_once leave", "action count"})
        reader.ParseLine(line);
    return ai;
}

os::File Bytes(const uint8_t* data, size_t size) {
    os::File f(std::tmpfile());
    if (f.get() && size) std::fwrite(data, 1, size, f.get());
    if (f.get()) std::rewind(f.get());
    return f;
}

uint32_t Executed(GameAI& ai) {
    uint32_t mask = 0, bit = 1;
    for (const strakcje* r = ai.FindBlock("w")->pRules; r; r = r->pNextRule, bit <<= 1)
        if (r->bExecuted) mask |= bit;
    return mask;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto ai = Scripted();
    const uint32_t variables = ai->VariableCount();
    os::File in = Bytes(data, size);
    if (!in.get()) return 0;
    if (!ai->Load(in.get())) {
        if (ai->VariableCount() != variables || Executed(*ai) != 0) std::abort();
        return 0;
    }
    for (const strzmienne& v : ai->Variables()) {
        if (!std::memchr(v.szName, 0, sizeof v.szName) || v.dwType > strzmienne::INT) std::abort();
        const strzmienne* found = ai->FindVariable(v.szName);
        if (v.szName[0] && (!found || StrCmpNoCase(found->szName, v.szName) != 0)) std::abort();
    }
    os::File again(std::tmpfile());
    if (!again.get()) return 0;
    ai->Save(again.get());
    std::rewind(again.get());
    if (!Scripted()->Load(again.get())) std::abort();
    return 0;
}

} // namespace gameai_block_fuzz
