// libFuzzer target: any bytes as a texture file and as texture scripts. The
// readers must finish every input without a crash, a read outside their data
// or a write outside a field. The data directory (with the console log the
// readers write) is the process's own and goes at exit.
//
// Build as tests/fuzz/CMakeLists.txt shows, then:
//   build-fuzz/tests/fuzz/fuzz_textures -max_total_time=60 /tmp/found tests/fuzz/corpus/textures
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/TextureInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::PrepareDataDirectory({"scripts"});
    texfuzz::Feed(data, size);
    return 0;
}
