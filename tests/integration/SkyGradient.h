// The demo sky's gradient as tests read it: the first column of an
// uncompressed 32-bit top-down TGA (sky_gradient.tga: the zenith in the top
// row, the nadir in the bottom one, evenly between), row by row, 0x00RRGGBB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"

inline std::vector<uint32_t> SkyGradientRows(const std::filesystem::path& file) {
    const std::string b = support::ReadFileBytes(file);
    std::vector<uint32_t> rows;
    if (b.size() < 18 || b[2] != 2 || uint8_t(b[16]) != 32) return rows;
    const int width = uint8_t(b[12]) | uint8_t(b[13]) << 8, height = uint8_t(b[14]) | uint8_t(b[15]) << 8;
    const size_t start = 18 + uint8_t(b[0]);
    if (b.size() < start + size_t(width) * height * 4) return rows;
    for (int r = 0; r < height; ++r) {
        const size_t at = start + size_t(r) * width * 4;
        rows.push_back(uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 1])) << 8 |
                       uint8_t(b[at]));
    }
    return rows;
}
