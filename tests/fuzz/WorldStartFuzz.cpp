// libFuzzer target: any bytes as a world file, started as the game starts a
// world: the loading screen scans the file for its meshes, the loader reads
// it, and every manager's world-open hook runs on what it made (ties, the
// renderer's and the plants' world state, sound preloads, radios, the game
// layer's world open, post-processing). Every start must end without a
// crash or a read outside its data, the scan must count no more meshes than
// the file can name, and the world must close again.
//
// The seeds (corpus/world_start/) are the demo's small worlds. The engine
// runs without a device and without sound, and the demo's items keep one
// weapon: every world start loads each weapon's held model again, which
// would make an input cost seconds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/Console.h"
#include "game/GameStart.h"
#include "sound/SoundMgr.h"
#include "tests/fuzz/FuzzSupport.h"
#include "world/Engine.h"

namespace world_start_fuzz {

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// The item descriptions up to the second one with a held model, and every
// one without.
void KeepOneWeapon() {
    const auto path = fuzz::DataDirectoryPath() / "scripts" / "items.txt";
    std::stringstream in;
    in << std::ifstream(path).rdbuf();
    std::string kept, item, line;
    int weapons = 0;
    auto take = [&] {
        const bool held = item.find("Held_Object") != std::string::npos;
        if (!held || ++weapons == 1) kept += item;
        item.clear();
    };
    while (std::getline(in, line)) {
        if (line.rfind("item ", 0) == 0) take();
        item += line + "\n";
    }
    take();
    std::ofstream(path, std::ios::trunc) << kept;
}

void Start() {
    fuzz::PrepareDataDirectory({"worlds", "save"},
                               {"models", "prefabs", "scripts", "textures", "fx", "misc", "sounds", "afx"});
    KeepOneWeapon();
    StartGameLayers();
    g_SoundMgr.SetBackend(audio::Backend::None);
    g_Engine.Init(nullptr);
}

// Before the data directory goes: the last world closed, the engine released.
void AtExit() {
    g_Engine.StartWorld("*");
    g_Engine.Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (Start(), std::atexit(AtExit), true);
    (void)prepared;
    fuzz::WriteInput("worlds/fuzz.w", data, size);
    g_Engine.StartWorld("worlds\\fuzz.w");
    // Each mesh the scan counts is a line that starts with the keyword.
    Check(g_Console.NumMeshes() <= size / 4);
    g_Engine.StartWorld("*");
    return 0;
}

} // namespace world_start_fuzz
