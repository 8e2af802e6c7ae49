// Save blocks as bytes for the layout tests: a block written through its
// writer into a temporary file and read back whole, fields picked out of the
// bytes little-endian by hand, and bytes (whole or cut) turned back into a
// stream for the block readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/Os.h"

namespace savefiles {

using Bytes = std::vector<uint8_t>;

template <class Write> Bytes Written(Write write) {
    os::File owner(std::tmpfile());
    std::FILE* f = owner.get();
    write(f);
    Bytes bytes(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    return bytes;
}

// A stream holding the bytes, at its start.
inline os::File Stream(const Bytes& bytes) {
    os::File owner(std::tmpfile());
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), owner.get());
    std::rewind(owner.get());
    return owner;
}

inline uint32_t U32At(const Bytes& b, size_t at) {
    EXPECT_LE(at + 4, b.size());
    if (at + 4 > b.size()) return 0;
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline float F32At(const Bytes& b, size_t at) {
    const uint32_t bits = U32At(b, at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

inline std::string TextAt(const Bytes& b, size_t at, size_t n) {
    EXPECT_LE(at + n, b.size());
    if (at + n > b.size()) return {};
    return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}

// The first n bytes.
inline Bytes Cut(const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + long(n < b.size() ? n : b.size()));
}

// With ZT_FUZZ_SEEDS naming a folder (the source tree's tests/fuzz/corpus),
// the block is also written there as a seed of the fuzz target:
// <folder>/<target>/<name>.
inline void Seed(const char* target, const char* name, const Bytes& b) {
    const char* folder = std::getenv("ZT_FUZZ_SEEDS");
    if (!folder || !*folder) return;
    const std::filesystem::path dir = std::filesystem::path(folder) / target;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Where two blocks first differ (a length when one is the other's start);
// SIZE_MAX when they are equal.
inline size_t FirstDifference(const Bytes& a, const Bytes& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? SIZE_MAX : n;
}

} // namespace savefiles
