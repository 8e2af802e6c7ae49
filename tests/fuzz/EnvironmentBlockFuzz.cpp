// libFuzzer target: any bytes as the environment block of a saved game. The
// load's check walks it first, as it walks every block of a file before
// anything is reset; a block the walk takes must then be read whole by the
// load, which must stop where the walk stopped. After each input the block
// the game wrote at the start is read back.
//
// The seeds (corpus/environment_block/) are blocks the game wrote of the
// small world, at its start and after the player, the view and the settings
// moved on.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/SaveBlockInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> first =
        (savefuzz::Prepare(), savefuzz::LoadWorld(), savefuzz::Block("environment"));
    savefuzz::RunBlock("environment", first, data, size);
    return 0;
}
