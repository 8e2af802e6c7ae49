// A whole file read in blocks. The tests are built at -O0 under the
// sanitizers, where reading through std::istreambuf_iterator makes a
// checked call per byte (about 0.2 s a megabyte): a game run's sound capture
// (about 14 MB for 80 s), its screenshots and a screen dump took seconds of
// the test's core each, beside the game it waits on.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace support {

// Every byte of `file` up to its end as it is read (a file still being
// written, such as a running game's log, gives what is there); nothing for
// a file that cannot be opened. `Bytes` is a contiguous container of
// one-byte elements: std::string, std::vector<uint8_t>.
template <class Bytes = std::string> Bytes ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    Bytes bytes;
    if (!in) return bytes;
    std::error_code e;
    const auto size = std::filesystem::file_size(file, e);
    // One more than the size, so that a file that has not grown ends in
    // the first read.
    bytes.resize(e ? size_t(1) << 16 : size_t(size) + 1);
    size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(2 * have);
        in.read(reinterpret_cast<char*>(bytes.data()) + have, std::streamsize(bytes.size() - have));
        have += size_t(in.gcount());
        if (!in) break;
    }
    bytes.resize(have);
    return bytes;
}

// The value of type `T` stored at byte `at` of a file's bytes, as the game
// writes its binary files (little-endian, unaligned).
template <class T> T ValueAt(const std::string& bytes, size_t at) {
    T v{};
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

} // namespace support
