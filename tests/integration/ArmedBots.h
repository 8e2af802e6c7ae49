// The arena's bots shoot the player wherever they see him and those in cover
// throw grenades: a run about something else takes them out first, so that
// no stray bullet knocks him off a ladder or kills him mid-run. Each has a
// hidden marker "<name>_out" whose action kills it (tools/gen_arena.py), the
// way a script of the real program reaches them through the console.
#pragma once

#include <string>
#include <string_view>

#include "actors/characters/PostacMgr.h"

namespace armedbots {

inline constexpr const char* kNames[] = {"arena_cast_bot", "arena_blast_bot", "arena_cover_bot_a",
                                         "arena_cover_bot_b"};

// The script lines that kill each of them at the level frame `frame`; a
// run that looks at one of them names it in `keep`.
inline std::string OutLines(int frame = 221, std::string_view keep = {}) {
    std::string lines;
    for (const char* name : kNames)
        if (name != keep) lines += std::to_string(frame) + " console Action " + name + "_out\n";
    return lines;
}

// In this process: each of them still in the world is taken out of it, with
// no death, body or sound.
inline void TakeOut() {
    for (const char* name : kNames)
        if (strpostac* bot = g_PostacMgr.FindByName(name, true)) g_PostacMgr.DeletePostac(bot);
}

} // namespace armedbots
