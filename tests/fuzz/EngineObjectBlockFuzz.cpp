// libFuzzer target: any bytes as the engine-object block of a saved game. The
// load's check walks it first, as it walks every block of a file before
// anything is reset; a block the walk takes must then be read whole by the
// load, which must stop where the walk stopped. The ambient sound it names is
// started without a sound device. After each input the block the game wrote
// at the start is read back.
//
// The seeds (corpus/engine_object_block/) are the block the game wrote of the
// small world, and one naming an ambient sound.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/SaveBlockInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> first =
        (savefuzz::Prepare(), savefuzz::LoadWorld(), savefuzz::Block("engine-object"));
    savefuzz::RunBlock("engine-object", first, data, size);
    return 0;
}
