// libFuzzer target: any bytes as a save file, loaded as the game loads one:
// the whole file is checked first (its lengths, its CRC, every block's walk),
// and a file refused there must leave the running game as it was (its
// objects and the player's place); a file taken is read block by block after
// the load's reset, and either loads or is abandoned with the world closed.
// The game runs a small world with the player's two bodies and the demo's
// character descriptions; after each input the file the game wrote at the
// start is loaded back (the world opened again when the load closed it).
//
// An input whose first byte is odd has its header replaced by the game's own,
// its lengths cut to what the file holds and its CRC made to fit, so that
// mutations reach the block readers instead of the framing's checks.
//
// The seeds (corpus/save_file/) are save files the game wrote of that world.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "game/save/SaveFile.h"
#include "tests/fuzz/SaveBlockInput.h"
#include "world/Engine.h"

namespace save_file_fuzz {

namespace {

void OpenWorld() {
    savefuzz::LoadWorld();
    savefuzz::MakePlayerBodies();
}

// With ZT_FUZZ_SEEDS naming the corpus folder: the file as written, and its
// blocks behind the fix-up switch.
void WriteSeeds(const std::vector<uint8_t>& file) {
    const char* folder = std::getenv("ZT_FUZZ_SEEDS");
    if (!folder || !*folder) return;
    const std::filesystem::path dir = std::filesystem::path(folder) / "save_file";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "written.sav", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    size_t header = 8;
    for (int s = 0; s < 2; ++s)
        header += 4 + (uint32_t(file[header]) | uint32_t(file[header + 1]) << 8 |
                       uint32_t(file[header + 2]) << 16 | uint32_t(file[header + 3]) << 24);
    header += savefile::TIME_BYTES;
    std::ofstream fixUp(dir / "blocks_fixed_up.bin", std::ios::binary);
    fixUp.put(1);
    fixUp.write(reinterpret_cast<const char*>(file.data() + header),
                std::streamsize(file.size() - header - 4));
}

std::vector<uint8_t> Start() {
    savefuzz::Prepare();
    g_PostacMgr.LoadPostacie();
    OpenWorld();
    savefuzz::HoldModel("models\\manekin\\manekin.x");
    g_SaveMgr.m_pfnTime = [](uint8_t out[savefile::TIME_BYTES]) {
        std::memset(out, 0, savefile::TIME_BYTES);
    };
    std::vector<uint8_t> file = g_SaveMgr.Compose(false, "fuzz");
    WriteSeeds(file);
    return file;
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void PutU32At(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The game's header, then the input's blocks, each length cut to what is
// left, and a CRC that fits.
std::vector<uint8_t> FixedUp(const std::vector<uint8_t>& first, const uint8_t* data, size_t size) {
    size_t header = 8;
    for (int s = 0; s < 2; ++s)
        header += 4 + U32At(first, header);
    header += savefile::TIME_BYTES;
    std::vector<uint8_t> out(first.begin(), first.begin() + long(header));
    std::vector<uint8_t> body(data, data + size);
    size_t at = 0;
    for (uint32_t i = 0; i < savefile::NUM_BLOCKS; ++i) {
        if (body.size() - at < 4) body.resize(at + 4, 0);
        const size_t left = body.size() - at - 4;
        if (U32At(body, at) > left) PutU32At(body, at, uint32_t(left));
        at += 4 + U32At(body, at);
    }
    body.resize(at);
    out.insert(out.end(), body.begin(), body.end());
    savefile::AppendCrc(out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> first = Start();
    const bool fixUp = size > 0 && (data[0] & 1);
    const std::vector<uint8_t> file =
        fixUp ? FixedUp(first, data + 1, size - 1) : std::vector<uint8_t>(data, data + size);
    const int objects = g_Engine.NumObjects();
    const math::Vec3 place = g_Player.m_vPosition;
    savefile::Layout layout;
    if (!g_SaveMgr.CheckFile(file.data(), file.size(), "save\\fuzz.sav", &layout)) {
        savefuzz::Check(g_Engine.NumObjects() == objects && g_Player.m_vPosition == place);
    } else if (!g_SaveMgr.LoadFile("save\\fuzz.sav", file)) {
        // Abandoned: the world is closed.
        savefuzz::Check(!g_Engine.m_bWorldLoaded && !g_SaveMgr.m_bJustLoaded);
        OpenWorld();
    }
    savefuzz::Check(g_SaveMgr.LoadFile("save\\fuzz.sav", first));
    g_SaveMgr.m_bWaitForContinue = false;
    return 0;
}

} // namespace save_file_fuzz
