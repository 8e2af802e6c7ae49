// What a picture drawn scaled can show at a point, read from the picture's
// own file: per colour channel the least and the most of the texels a
// filter there may take in. A pixel filtered from them lies between the two,
// whatever the filter's weights, so a test can check a textured surface
// without copying a colour from a first run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/image/Image.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Rgb.h"

namespace support {

struct ColourRange {
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    bool opaque = true; // every texel taken in was fully opaque

    void Take(uint32_t argb) {
        const int c[3] = {int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
        opaque = opaque && (argb >> 24) == 0xFF;
    }
    // Each channel of the pixel within the range, widened by `slack`.
    bool Holds(uint32_t pixel, int slack) const {
        const Rgb p = Channels(pixel);
        const int c[3] = {p.r, p.g, p.b};
        for (int k = 0; k < 3; ++k)
            if (c[k] < lo[k] - slack || c[k] > hi[k] + slack) return false;
        return true;
    }
    // The range of the same texels seen through a multiplier (a black cover
    // of alpha 1 - keep over them).
    ColourRange Scaled(float keep) const {
        ColourRange r = *this;
        for (int k = 0; k < 3; ++k) {
            r.lo[k] = int(std::floor(float(lo[k]) * keep));
            r.hi[k] = int(std::ceil(float(hi[k]) * keep));
        }
        return r;
    }
};

inline std::ostream& operator<<(std::ostream& o, const ColourRange& r) {
    return o << "(" << r.lo[0] << ".." << r.hi[0] << ", " << r.lo[1] << ".." << r.hi[1] << ", " << r.lo[2]
             << ".." << r.hi[2] << ")";
}

// The first picture of an image file (a texture or a background); empty
// when it cannot be read.
inline image::Image ReadPicture(const std::filesystem::path& file) {
    const std::string bytes = ReadFileBytes(file);
    image::Picture p;
    std::string error;
    if (!image::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &p, &error) ||
        p.surfaces.empty())
        return {};
    return std::move(p.surfaces[0]);
}

// The pixels of a picture within reachX and reachY of the point (x, y) in
// pixel centres (0 the first pixel's).
inline ColourRange PixelsAround(const image::Image& pic, float x, float y, float reachX, float reachY) {
    ColourRange r;
    const int x0 = std::max(0, int(std::floor(x - reachX)));
    const int x1 = std::min(int(pic.width) - 1, int(std::ceil(x + reachX)));
    const int y0 = std::max(0, int(std::floor(y - reachY)));
    const int y1 = std::min(int(pic.height) - 1, int(std::ceil(y + reachY)));
    for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px)
            r.Take(pic.At(uint32_t(px), uint32_t(py)));
    return r;
}

// The texels around (u, v) (0..1 over the picture), `reach` texels each way
// from the point: enough for a bilinear sample with the half-texel and
// half-pixel offsets of either convention.
inline ColourRange TexelsAround(const image::Image& pic, float u, float v, float reach = 1.5f) {
    return PixelsAround(pic, u * float(pic.width) - 0.5f, v * float(pic.height) - 0.5f, reach, reach);
}

// What a picture scaled onto a screen of `width` x `height` pixels shows at
// the screen pixel (x, y): the source pixels that pixel covers and one more
// on each side.
inline ColourRange ScaledPixel(const image::Image& pic, uint32_t width, uint32_t height, uint32_t x,
                               uint32_t y) {
    const float sx = float(pic.width) / float(width), sy = float(pic.height) / float(height);
    return PixelsAround(pic, (float(x) + 0.5f) * sx - 0.5f, (float(y) + 0.5f) * sy - 0.5f, std::max(1.5f, sx),
                        std::max(1.5f, sy));
}

} // namespace support
