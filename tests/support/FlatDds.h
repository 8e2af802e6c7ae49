// A texture file of one colour: a 4 x 4 uncompressed A8R8G8B8 DDS of one
// level, written over a data file so that every texel of a surface, at any
// distance and filter, shows that colour.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace support {

inline void WriteFlatDds(const std::filesystem::path& file, uint32_t argb) {
    uint32_t header[32] = {0x20534444u, 124, 0x1 | 0x2 | 0x4 | 0x1000, 4, 4, 16, 0, 1};
    header[19] = 32;          // the pixel format's size
    header[20] = 0x40 | 0x1;  // RGB with alpha
    header[22] = 32;          // bits a texel
    header[23] = 0x00FF0000;  // red
    header[24] = 0x0000FF00;  // green
    header[25] = 0x000000FF;  // blue
    header[26] = 0xFF000000u; // alpha
    header[27] = 0x1000;      // a texture
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    for (int i = 0; i < 16; ++i)
        out.write(reinterpret_cast<const char*>(&argb), 4);
}

} // namespace support
