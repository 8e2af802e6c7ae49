// libFuzzer target: any bytes as the HUD block of a saved game, read from a
// file as the load reads it. A block taken must hold only values a game
// writes (the state it gives is written back byte for byte, each flag 0 or
// 1); a refused or short one leaves the HUD as it was. Then a frame of the
// HUD's update runs on what was taken.
//
// The seeds (corpus/hud_block/) are blocks of the HUD at a world's start,
// under a fading-out script fade with the soft letterbox sliding, and under
// the blackout with the hit indicator on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/ui/Panel.h"
#include "world/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_Panel.Init();
    uint8_t before[CPanel::BLOCK_SIZE];
    g_Panel.WriteBlock(before);
    std::FILE* f = std::tmpfile();
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::rewind(f);
    const bool taken = g_Panel.Load(f);
    std::fclose(f);
    uint8_t after[CPanel::BLOCK_SIZE];
    g_Panel.WriteBlock(after);
    if (!taken && std::memcmp(before, after, sizeof after) != 0) std::abort();
    if (taken && (size < CPanel::BLOCK_SIZE || std::memcmp(data, after, sizeof after) != 0)) std::abort();
    g_Engine.m_fFrameTime = 0.05f;
    g_Panel.Update();
    return 0;
}
