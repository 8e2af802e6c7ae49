// libFuzzer's entry point for one target: the targets' sources are compiled
// once for all of them, each entry point renamed (CMakeLists.txt), and this
// calls the one the build names.
#include <cstddef>
#include <cstdint>

extern "C" int ZT_FUZZ_ENTRY(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return ZT_FUZZ_ENTRY(data, size);
}
