// libFuzzer target: any bytes as a checkpoint, loaded as the game loads its
// last checkpoint: every block is walked first, and a file the walk refuses
// must leave the running game as it was (its objects and the player's
// place); a file the walk takes must then be read whole, block after block,
// after the load's reset of the actors. The game runs a small world with
// the player's two bodies and the demo's character descriptions. After each
// input the file the game wrote at the start is read back; the skinned model
// of the world stays loaded for the whole run.
//
// The seeds (corpus/save_file/) are checkpoints the game wrote of that world.
#include <cstddef>
#include <cstdint>

#include "actors/characters/PostacMgr.h"
#include "tests/fuzz/SaveBlockInput.h"
#include "world/Engine.h"

namespace save_file_fuzz {

namespace {

std::vector<uint8_t> Start() {
    savefuzz::Prepare();
    g_PostacMgr.LoadPostacie();
    savefuzz::LoadWorld();
    savefuzz::HoldModel("models\\manekin\\manekin.x");
    savefuzz::MakePlayerBodies();
    return savefuzz::Written([](std::FILE* f) { g_SaveMgr.WriteBlocks(f); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> first = Start();
    os::File in = savefuzz::Stream(data, size);
    const int objects = g_Engine.NumObjects();
    const math::Vec3 place = g_Player.m_vPosition;
    if (g_SaveMgr.CheckBlocks(in.get(), "save\\fuzz.sav")) {
        std::rewind(in.get());
        savefuzz::Check(g_SaveMgr.ReadBlocks(in.get()));
    } else {
        savefuzz::Check(g_Engine.NumObjects() == objects && g_Player.m_vPosition == place);
    }
    os::File back = savefuzz::Stream(first.data(), first.size());
    savefuzz::Check(g_SaveMgr.ReadBlocks(back.get()));
    return 0;
}

} // namespace save_file_fuzz
