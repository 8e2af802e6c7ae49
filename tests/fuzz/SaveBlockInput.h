// What the save-block fuzz targets share: the game's layers started once in
// a data directory with the demo's models, prefabs and scripts, an input
// turned into a stream, and a block written to bytes (to tell whether a
// refused input changed anything).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/GameStart.h"
#include "platform/os/Os.h"
#include "tests/fuzz/FuzzSupport.h"

namespace savefuzz {

inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

inline void Prepare() {
    fuzz::PrepareDataDirectory({"save"}, {"models", "prefabs", "scripts"});
    StartGameLayers();
}

inline os::File Stream(const uint8_t* data, size_t size) {
    os::File owner(std::tmpfile());
    Check(owner.get() != nullptr);
    if (size) Check(std::fwrite(data, 1, size, owner.get()) == size);
    std::rewind(owner.get());
    return owner;
}

template <class Write> std::vector<uint8_t> Written(Write write) {
    os::File owner(std::tmpfile());
    std::FILE* f = owner.get();
    Check(f != nullptr);
    write(f);
    std::vector<uint8_t> out(size_t(std::ftell(f)));
    std::rewind(f);
    Check(std::fread(out.data(), 1, out.size(), f) == out.size());
    return out;
}

} // namespace savefuzz
