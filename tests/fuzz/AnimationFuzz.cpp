// libFuzzer target: any bytes as a binary animation file, through the reader
// and the sampler. The reader's console lines go to the log of a data
// directory that is removed at exit, not to the folder fuzzing runs in.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/AnimationInput.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::PrepareDataDirectory({});
    animfuzz::Feed(data, size);
    return 0;
}
