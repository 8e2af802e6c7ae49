// A pixel of a back-buffer read-back or a screenshot (0xAARRGGBB) split into
// its colour channels, for tests that compare colours.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>

namespace support {

struct Rgb {
    int r, g, b;
    int Sum() const { return r + g + b; }
    // How far from grey: the strongest channel less the weakest.
    int Spread() const { return std::max({r, g, b}) - std::min({r, g, b}); }
};

inline Rgb Channels(uint32_t c) {
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}

// Each colour channel within `tolerance` of the other's.
inline bool Near(uint32_t pixel, uint32_t rgb, int tolerance) {
    const Rgb a = Channels(pixel), b = Channels(rgb);
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// As test messages show it.
inline std::ostream& operator<<(std::ostream& o, const Rgb& c) {
    return o << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

} // namespace support
