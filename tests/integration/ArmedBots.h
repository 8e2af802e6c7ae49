// The arena's bots shoot the player wherever they see him and those in cover
// throw grenades: a run about something else takes them out first, so that
// no stray bullet knocks him off a ladder or kills him mid-run. Each has a
// hidden marker "<name>_out" whose action sends it to a corner of the far
// platform, beyond the distance at which characters are suspended, with no
// death, body or cry (tools/gen_arena.py): the way a script of the real
// program reaches them.
#pragma once

#include <string>

#include "actors/characters/PostacMgr.h"
#include "world/Engine.h"

namespace armedbots {

inline constexpr const char* kNames[] = {"arena_cast_bot", "arena_blast_bot", "arena_cover_bot_a",
                                         "arena_cover_bot_b"};

// They come when the player walks into the fight: the zone
// "arena_fight_zone" before the cast brings them, once. A run about them, or
// one that takes them out before it walks anywhere, starts the fight at the
// level's start (its 201st frame) by the zone's action, which spends the
// zone. Within a few frames those that see him open fire, well before his
// movement input counts (the 220th): the first frame after the start is the
// one to send them away on.
inline constexpr const char* kFightZone = "arena_fight_zone";
inline constexpr int kFightFrame = 201;
inline constexpr int kOutFrame = 202;

// The script line that starts the fight at the level frame `frame`.
inline std::string FightLine(int frame = kFightFrame) {
    return std::to_string(frame) + " console Action " + kFightZone + "\n";
}

// The script line that sends the one named away at the level frame `frame`
// (a run about one of them takes the others out first, it after its part).
inline std::string OutLine(const char* name, int frame) {
    return std::to_string(frame) + " console Action " + name + "_out\n";
}

// The script lines that start the fight at the level's start and send each
// of them away at the level frame `frame`, but the one named `keep` (a run
// about that one).
inline std::string OutLines(int frame = kOutFrame, const std::string& keep = "") {
    std::string lines = FightLine();
    for (const char* name : kNames)
        if (keep != name) lines += OutLine(name, frame);
    return lines;
}

// In this process: the fight starts now (nothing when it already has).
inline void StartFight() {
    g_Engine.FireAction(kFightZone, 0);
}

// The two armed walkers come only with the wander zone ("arena_wander_zone")
// and have hidden markers of their own: a run that fires the zone and is not
// about them sends them away once they are there.
inline constexpr const char* kWalkers[] = {"arena_walk_bot_a", "arena_walk_bot_b"};

// The script lines that send the walkers away at the level frame `frame`,
// after the wander zone has fired.
inline std::string WalkerOutLines(int frame) {
    std::string lines;
    for (const char* name : kWalkers)
        lines += OutLine(name, frame);
    return lines;
}

// In this process: the fight is spent and each of them is taken out of the
// world, with no death, body or sound.
inline void TakeOut() {
    StartFight();
    for (const char* name : kNames)
        if (strpostac* bot = g_PostacMgr.FindByName(name, true)) g_PostacMgr.DeletePostac(bot);
}

} // namespace armedbots
