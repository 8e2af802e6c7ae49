// A block of another subsystem behind its u32 byte length, so that a reader
// that cannot take the block (its owner is gone, it reads less or more than
// was written) still stands after it: the object block's rigid-body and
// skinned-mesh parts, a character's skinned-mesh state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "app/FileHelpers.h"

namespace sized {

// Writes the length, then the block by write(); the length is patched in
// once the block is written.
template <class WriteBlock> void WriteSized(std::FILE* f, WriteBlock write) {
    const long lengthAt = std::ftell(f);
    FileWrite32(f, uint32_t(0));
    write();
    const long end = std::ftell(f);
    const uint32_t length = uint32_t(end - lengthAt - 4);
    std::fseek(f, lengthAt, SEEK_SET);
    std::fwrite(&length, 4, 1, f);
    std::fseek(f, end, SEEK_SET);
}

// Reads a sized block with read (given the block's length when it takes
// one), then stands after it whatever the reader took. A length that runs
// past the end of the file is not given to the reader: the stream is left
// at the end of the file (so the caller sees it ended) and false returned.
template <class ReadBlock> bool ReadSized(std::FILE* f, ReadBlock read) {
    uint32_t length = 0;
    if (std::fread(&length, 4, 1, f) != 1) return false;
    g_BytesRead += 4;
    const long start = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    if (start < 0 || end < start || uint64_t(length) > uint64_t(end - start)) {
        // Stands at the end, with the end-of-file mark set.
        std::fgetc(f);
        return false;
    }
    std::fseek(f, start, SEEK_SET);
    if constexpr (std::is_invocable_v<ReadBlock, uint32_t>)
        read(length);
    else
        read();
    std::fseek(f, start + long(length), SEEK_SET);
    return true;
}

inline void SkipSized(std::FILE* f) {
    ReadSized(f, [] {});
}

} // namespace sized
