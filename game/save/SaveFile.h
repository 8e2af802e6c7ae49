// The save file as bytes: the header (version, difficulty, world file,
// title, the local time of writing), then blocks 6-25 of the game's owners,
// each preceded by its u32 byte length, then a u32 CRC-32 (zlib) of
// everything before it, and nothing after.
//
// The whole file is composed in memory and put on disk whole (the manager
// does that); Parse checks every length, string and the CRC of a file read
// whole before any block is handed to its reader, so a damaged file is
// refused without a byte of the game changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace savefile {

inline constexpr uint32_t VERSION = 16;
// Blocks 6 to 25, in the file's order, each framed by its length.
inline constexpr uint32_t FIRST_BLOCK = 6;
inline constexpr uint32_t NUM_BLOCKS = 20;
// The header's strings must fit the fields they are read into: the world
// file name and the listed title.
inline constexpr uint32_t WORLD_ROOM = 128;
inline constexpr uint32_t TITLE_ROOM = 40;
// SYSTEMTIME: year, month, day of week, day, hour, minute, second,
// milliseconds, each u16.
inline constexpr uint32_t TIME_BYTES = 16;

struct Header {
    uint32_t version = VERSION;
    uint32_t difficulty = 0;
    std::string world;
    std::string title;
    uint8_t time[TIME_BYTES] = {};
};

// Where one block lies in the file's bytes.
struct Frame {
    size_t at = 0;
    size_t size = 0;
};

struct Layout {
    Header header;
    Frame blocks[NUM_BLOCKS];
};

// Why a file was refused: the part it lies in ("version", "world name", a
// block's name, "CRC"), what is wrong, and the byte where it was found. For a wrong
// version `version` holds the number read.
struct Problem {
    const char* part = nullptr;
    bool block = false; // the part is a block
    const char* what = nullptr;
    size_t at = 0;
    bool badVersion = false;
    uint32_t version = 0;
};

// The local time as SYSTEMTIME bytes.
void LocalTimeBytes(uint8_t out[TIME_BYTES]);

void AppendU32(std::vector<uint8_t>& out, uint32_t v);
void AppendHeader(std::vector<uint8_t>& out, const Header& h);
// A block's bytes preceded by their length.
void AppendBlock(std::vector<uint8_t>& out, const void* bytes, size_t size);
// The CRC-32 of everything appended so far.
void AppendCrc(std::vector<uint8_t>& out);

// The most bytes a header that reads can take: what the list reads of a file.
inline constexpr uint32_t HEADER_MAX_BYTES = 4 + 4 + 4 + (WORLD_ROOM - 1) + 4 + (TITLE_ROOM - 1) + TIME_BYTES;

// Reads blocks 1 to 5 alone, with the checks Parse makes of them; what
// follows them is not looked at.
bool ParseHeader(const uint8_t* bytes, size_t size, Header* header, Problem* problem);

// Checks the whole file's framing. `blockNames` names the 20 blocks for the
// problem's report. False with the problem filled at the first fault.
bool Parse(const uint8_t* bytes, size_t size, const char* const blockNames[NUM_BLOCKS], Layout* layout,
           Problem* problem);

} // namespace savefile
