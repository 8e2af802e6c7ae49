// The screenshots the game saves (24-bit .bmp, rows bottom-up) read into
// top-down rows of 0x00RRGGBB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"

struct Bmp {
    int width = 0, height = 0;
    std::vector<uint32_t> px; // rows top-down, 0x00RRGGBB
    uint32_t At(int x, int y) const { return px[size_t(y) * width + x]; }
};

// False when the file is missing, not yet whole, or no 24-bit picture.
inline bool ReadBmp(const std::filesystem::path& file, Bmp* out) {
    const std::string b = support::ReadFileBytes(file);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
               uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
    };
    const uint32_t offset = u32(10);
    out->width = int(u32(18));
    out->height = int(u32(22));
    const size_t row = (size_t(out->width) * 3 + 3) & ~size_t(3);
    if (out->width <= 0 || out->height <= 0 || b.size() < offset + row * out->height) return false;
    out->px.resize(size_t(out->width) * out->height);
    for (int y = 0; y < out->height; ++y) {
        const char* r = b.data() + offset + row * size_t(out->height - 1 - y);
        for (int x = 0; x < out->width; ++x) {
            out->px[size_t(y) * out->width + x] = uint32_t(uint8_t(r[3 * x + 2])) << 16 |
                                                  uint32_t(uint8_t(r[3 * x + 1])) << 8 | uint8_t(r[3 * x]);
        }
    }
    return true;
}

// A screenshot of width x height pixels written whole: its 54-byte header
// and three bytes a pixel (rows of a width the tests use need no padding).
inline bool ScreenshotWhole(const std::filesystem::path& file, int width, int height) {
    std::error_code e;
    const auto size = std::filesystem::file_size(file, e);
    return !e && size >= 54u + uint64_t(width) * uint64_t(height) * 3u;
}

// The `n`th screenshot the game wrote in `dir` (the screenshot key's
// pictures are numbered from 0); false as ReadBmp.
inline bool ReadScreenshot(const std::filesystem::path& dir, int n, Bmp* out) {
    char name[32];
    std::snprintf(name, sizeof name, "zt_screen%04d.bmp", n);
    return ReadBmp(dir / name, out);
}

// The share of pixels whose channels differ by more than `by` in any one,
// in rows y0 .. y1 - 1.
inline double Differing(const Bmp& a, const Bmp& b, int by, int y0 = 0, int y1 = -1) {
    if (a.px.size() != b.px.size() || a.px.empty()) return 1.0;
    if (y1 < 0) y1 = a.height;
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint32_t p = a.At(x, y), q = b.At(x, y);
            for (int shift : {0, 8, 16})
                if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > by) {
                    ++n;
                    break;
                }
        }
    return double(n) / double(size_t(y1 - y0) * size_t(a.width));
}
