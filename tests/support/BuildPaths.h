// Where the build found the sources and put the game. Tests and benchmarks
// name them as ZT_SOURCE_DIR and ZT_BINARY, which expand to these calls.
#pragma once

namespace support {

const char* SourceDir();
const char* GameBinary();

} // namespace support
