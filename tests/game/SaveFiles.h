// Save blocks as bytes for the layout tests: a block written through its
// writer into a temporary file and read back whole, fields picked out of the
// bytes little-endian by hand, and bytes (whole or cut) turned back into a
// stream for the block readers.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/save/SaveFile.h"
#include "platform/os/Os.h"

#include <zlib.h>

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

// Year, month, day, hour, minute, second.
using Stamp = std::array<uint16_t, 6>;

// A save file framed as the game frames one: the header, twenty empty
// blocks and the CRC (the blocks' own walks refuse it; the list reads the
// header only). The day of the week and the milliseconds are set
// high, so that an order that looked at them would show.
inline Bytes SaveBytes(const Stamp& t, uint32_t difficulty = 1, const std::string& title = "Title") {
    savefile::Header h;
    h.difficulty = difficulty;
    h.world = "worlds\\level_01.w";
    h.title = title;
    const uint16_t fields[8] = {t[0], t[1], 6, t[2], t[3], t[4], t[5], 999};
    for (int i = 0; i < 8; ++i) {
        h.time[2 * i] = uint8_t(fields[i]);
        h.time[2 * i + 1] = uint8_t(fields[i] >> 8);
    }
    Bytes out;
    savefile::AppendHeader(out, h);
    for (uint32_t i = 0; i < savefile::NUM_BLOCKS; ++i)
        savefile::AppendBlock(out, nullptr, 0);
    savefile::AppendCrc(out);
    return out;
}

// Where two blocks first differ (a length when one is the other's start);
// SIZE_MAX when they are equal.
inline size_t FirstDifference(const Bytes& a, const Bytes& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? SIZE_MAX : n;
}

// A save file taken apart by hand: the header's bytes (version, difficulty,
// world, title, time), each block's bytes without its length, and the CRC.
// Empty blocks and false when the file does not hold its 20 framed blocks.
struct Parts {
    Bytes header;
    std::vector<Bytes> blocks;
    uint32_t crc = 0;
};

inline bool Split(const Bytes& file, Parts* parts) {
    size_t at = 8;
    for (int s = 0; s < 2; ++s) {
        if (at + 4 > file.size()) return false;
        at += 4 + U32At(file, at);
    }
    at += 16;
    if (at > file.size()) return false;
    parts->header.assign(file.begin(), file.begin() + long(at));
    parts->blocks.clear();
    for (int i = 0; i < 20; ++i) {
        if (at + 4 > file.size()) return false;
        const size_t n = U32At(file, at);
        if (at + 4 + n > file.size()) return false;
        parts->blocks.emplace_back(file.begin() + long(at + 4), file.begin() + long(at + 4 + n));
        at += 4 + n;
    }
    if (at + 4 != file.size()) return false;
    parts->crc = U32At(file, at);
    return true;
}

inline void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline uint32_t Crc32(const Bytes& b, size_t n) {
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), b.data(), uInt(n)));
}

// The parts put together again with their lengths and a CRC that fits.
inline Bytes Join(const Parts& parts) {
    Bytes file = parts.header;
    for (const Bytes& block : parts.blocks) {
        PutU32(file, uint32_t(block.size()));
        file.insert(file.end(), block.begin(), block.end());
    }
    PutU32(file, Crc32(file, file.size()));
    return file;
}

// The blocks' indices in the file (block 6 is index 0).
enum BlockIndex : size_t {
    kObjectBlock = 0,
    kEngineObjectBlock,
    kGameFrameBlock,
    kItemBlock,
    kWeaponBlock,
    kPlayerBlock,
    kCameraBlock,
    kPostProcessBlock,
    kCharacterBlock,
    kDialogueBlock,
    kFinaleBlock,
    kScriptBlock,
    kEffectsBlock,
    kHudBlock,
    kObjectiveBlock,
    kEnvironmentBlock,
    kMouseBlock,
    kDifficultyBlock,
    kTimeSpeedBlock,
    kSwitchesBlock,
};

} // namespace savefiles
