// The only object that holds its checkout's paths: every other test object is
// then the same in every checkout, so a shared compiler cache serves it to all.
#include "tests/support/BuildPaths.h"

namespace support {

const char* SourceDir() {
    return ZT_SOURCE_PATH;
}
const char* GameBinary() {
    return ZT_BINARY_PATH;
}

} // namespace support
