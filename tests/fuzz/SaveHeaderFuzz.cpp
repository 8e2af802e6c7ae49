// libFuzzer target: any bytes as a saved game in the save folder, listed as
// the menu's load page lists it: the header alone is read, the file is
// listed once or not at all with texts that fit their fields, and it is
// never removed. CheckVersion, which makes the load's checks, never takes a
// file the list refused.
//
// The seeds (corpus/save_header/) are the first bytes of saves the game
// wrote of level_01: a checkpoint, a quick save, and the same cut and of
// another version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "game/save/SaveMgr.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& dir = fuzz::PrepareDataDirectory({"save"});
    fuzz::WriteInput("save/slot.sav", data, size);
    const uint32_t count = g_SaveMgr.BuildList();
    if (count != g_SaveMgr.List().size() || count > 1) std::abort();
    if (!std::filesystem::exists(dir / "save" / "slot.sav")) std::abort();
    if (count == 1) {
        const SaveListEntry& e = g_SaveMgr.List()[0];
        for (const char* text : {e.szName, e.szTitle, e.szDate, e.szDifficulty})
            if (std::strlen(text) >= sizeof e.szTitle) std::abort();
        if (std::strcmp(e.szName, "slot") != 0) std::abort();
    } else if (g_SaveMgr.CheckVersion("slot")) {
        std::abort();
    }
    return 0;
}
