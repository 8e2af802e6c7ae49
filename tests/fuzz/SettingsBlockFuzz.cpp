// libFuzzer target: any bytes as the time-speed block of a saved game. The
// load's check walks it first, as it walks every block of a file before
// anything is reset; a block the walk takes must then be read whole by the
// load, which must stop where the walk stopped. After each input the block
// the game wrote at the start is read back.
//
// The seeds (corpus/settings_block/) are blocks the game wrote of the small
// world, at its start and after the player, the view and the settings moved
// on.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/SaveBlockInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> first =
        (savefuzz::Prepare(), savefuzz::LoadWorld(), savefuzz::Block("time-speed"));
    savefuzz::RunBlock("time-speed", first, data, size);
    return 0;
}
