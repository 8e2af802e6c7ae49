// libFuzzer target: any bytes as a skinned character's save block, loaded
// into the test character. The first byte chooses how: odd, with a length (as
// the engine's object save gives it) that leaves the last (byte >> 1) bytes
// of the stream after the block; even, without one (as the characters' own
// saves read it). The reader must never read past the block's length, and
// must apply a block whole or not at all: a refused block leaves the
// character's own block as it was. After each input the character takes its
// first block back.
//
// The seeds (corpus/skin_mesh_block/) are blocks the game wrote: the test
// character walking, cross-fading into aiming, one announcing a hand-made
// ragdoll's block, and one half a second into its fall with its ragdoll's
// block (RagDollSaveTest writes it), each with and without a length. The
// character here has a ragdoll, so a refused block must leave its ragdoll's
// state as it was too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/Records.h"
#include "game/GameStart.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/world/WorldReset.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace skin_mesh_block_fuzz {

namespace {

ObjectRecord* g_Character = nullptr;
std::vector<uint8_t> g_First;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void AtExit() {
    wftest::ClearObjects();
}

std::vector<uint8_t> Saved(ESkinMesh* skin) {
    os::File file(std::tmpfile());
    std::FILE* f = file.get();
    Check(f != nullptr);
    skin->SaveGame(f);
    std::vector<uint8_t> out(size_t(std::ftell(f)));
    std::rewind(f);
    Check(std::fread(out.data(), 1, out.size(), f) == out.size());
    return out;
}

ObjectRecord* MakeCharacter() {
    AddObjectParams p;
    p.dwType = OT_SKINMESH;
    std::snprintf(p.szFileName, sizeof p.szFileName, "%s", "models\\manekin\\manekin.x");
    p.vPosition = {10, 0, 20};
    ObjectRecord* h = g_Engine.AddObject(p);
    Check(h && h->SkinMesh());
    UpdateObjectNodeMatrices(h);
    g_First = Saved(h->SkinMesh());
    return h;
}

// Loads the stream from memory, with the block's length or without;
// gives whether the block was applied and where the reading stopped.
bool LoadFrom(ESkinMesh* skin, const uint8_t* data, size_t size, std::optional<uint32_t> length,
              long* position) {
    std::vector<uint8_t> copy(data, data + size);
    // fmemopen takes no empty buffer: an empty stream is an empty file.
    os::File file(size ? fmemopen(copy.data(), size, "rb") : std::tmpfile());
    std::FILE* f = file.get();
    Check(f != nullptr);
    const bool applied = skin->LoadGame(f, length);
    *position = std::ftell(f);
    return applied;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (fuzz::PrepareDataDirectory({}, {"models", "prefabs", "textures"}),
                            StartGameLayers(), g_Character = MakeCharacter(), std::atexit(AtExit), true);
    (void)prepared;
    if (size == 0) return 0;
    const size_t stream = size - 1, after = data[0] >> 1;
    std::optional<uint32_t> length;
    if (data[0] & 1) length = uint32_t(stream > after ? stream - after : 0);
    ESkinMesh* skin = g_Character->SkinMesh();
    const std::vector<uint8_t> before = Saved(skin);
    long position = 0;
    const bool applied = LoadFrom(skin, data + 1, stream, length, &position);
    Check(position >= 0 && size_t(position) <= (length ? *length : stream));
    if (!applied) Check(Saved(skin) == before);
    long back = 0;
    Check(LoadFrom(skin, g_First.data(), g_First.size(), uint32_t(g_First.size()), &back));
    return 0;
}

} // namespace skin_mesh_block_fuzz
