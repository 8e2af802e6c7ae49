// libFuzzer target: any bytes as the player's save block, read into a player
// with his two bodies. The reader must finish every input without a crash or
// a read outside its data, say it loaded exactly when it took the block, and
// leave a refused block without a trace: the player then writes the same
// block as before. After each input the player is put back as he started.
//
// The seeds (corpus/player_block/) are blocks the game wrote: a crouched
// player on a ladder with a Bezier drive, and one with a countdown running.
#include <cstddef>
#include <cstdint>

#include "actors/player/Player.h"
#include "tests/fuzz/SaveBlockInput.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"

namespace {

CPlayer* g_Start = nullptr;

void MakeBodies() {
    savefuzz::MakePlayerBodies();
    const float parked[3] = {0, -9999, 0};
    g_Engine.CreateObject(OT_MESH, "models\\box.x", 0, 0, parked);
    g_Start = new CPlayer(g_Player);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (savefuzz::Prepare(), MakeBodies(), true);
    (void)prepared;
    g_Player = *g_Start;
    const std::vector<uint8_t> before = savefuzz::Written([](std::FILE* f) { g_Player.Save(f); });
    os::File in = savefuzz::Stream(data, size);
    bool loaded = false;
    const bool whole = g_Player.Load(in.get(), &loaded);
    savefuzz::Check(whole == loaded);
    savefuzz::Check(std::ftell(in.get()) <= long(size));
    if (!whole) savefuzz::Check(savefuzz::Written([](std::FILE* f) { g_Player.Save(f); }) == before);
    return 0;
}
