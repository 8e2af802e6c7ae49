// The characters' benchmarks' arena and their grid of characters.
#pragma once

#include <cstdio>
#include <fstream>
#include <optional>

#include "actors/characters/PostacMgr.h"
#include "tests/support/EngineStart.h"
#include "world/Engine.h"

// The arena started without a device over a copy of the demo data, the
// benchmark's own character script read beside the game's. `started` is
// false when the arena could not be opened. Sounds play on `sound`'s
// back-end (none by default).
struct CharacterBenchArena {
    CharacterBenchArena(const char* copyName, const char* script, audio::Backend sound = audio::Backend::None)
        : data(copyName) {
        std::ofstream(data.Dir() / "scripts" / "postacie" / "zz_bench.txt", std::ios::binary) << script;
        g_PostacMgr.FreeDescriptions();
        g_PostacMgr.LoadPostacie();
        engine.emplace(sound);
        started = g_Engine.StartWorld("worlds\\arena.w");
    }
    support::DataCopy data;
    std::optional<support::EngineWithoutDevice> engine;
    bool started = false;
};

// The characters of a benchmark: `count` of one description standing in
// the arena 80 apart on a 16-wide grid from (-600, 0, -800), each named
// "bench_N", set up in the phase and given the path node (the path step is
// not what is measured); `each` finishes each one. The number made.
template <class Each>
int MakeCharacterGrid(const char* description, int count, const char* phase, strPlace* place, Each each) {
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const math::Vec3 at{float(i % 16) * 80.0f - 600.0f, 0.0f, float(i / 16) * 80.0f - 800.0f};
        strpostac* p = g_PostacMgr.CreatePostac(description, at, orientation());
        if (!p) break;
        std::snprintf(p->szName, sizeof p->szName, "bench_%d", i);
        g_PostacMgr.FirstUpdate(p, nullptr);
        g_PostacMgr.SetFaza(p, phase);
        p->pPlace = place;
        each(p);
        ++made;
    }
    return made;
}
