// The test character's regions as the demo textures colour them, told apart
// in a picture by which channels lead (the lighting scales them, it does not
// reorder them).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace charactercolours {

struct Rgb {
    int r, g, b;
};

inline Rgb Split(uint32_t argb) {
    return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}

// The regions' colours, told apart by which channels lead (the lighting
// scales them, it does not reorder them).
struct Region {
    const char* name;
    std::function<bool(Rgb)> is;
};
// A character may wear the olive steel helmet, whose flare hides the middle
// of the head from a view a little above it: the head shows either.
inline bool IsSkinTone(Rgb c) {
    return c.r > c.g && c.g > c.b && 2 * c.b > c.r && 10 * c.r > 12 * c.b;
}
inline bool IsHelmetOlive(Rgb c) {
    return c.g > c.r && c.r > c.b && 10 * c.r > 7 * c.g && 10 * c.b < 6 * c.g;
}
inline const Region kSkin{"head (skin tone, or the olive helmet over it)",
                          [](Rgb c) { return IsSkinTone(c) || IsHelmetOlive(c); }};
inline const Region kGreen{"left arm (green)",
                           [](Rgb c) { return 10 * c.g > 18 * c.r && 10 * c.g > 18 * c.b; }};
inline const Region kRed{"right arm (red)", [](Rgb c) { return 10 * c.r > 25 * c.g && 10 * c.r > 25 * c.b; }};
// The right arm's red (200, 40, 40 in the texture) told from the arena's
// bricks, as red as 150, 60, 40, which fall short of its ratio of 3.5.
inline bool IsArmRed(Rgb c) {
    return c.r >= 40 && 10 * c.r > 35 * c.g && 10 * c.r > 35 * c.b;
}
inline const Region kYellow{"left leg (yellow)", [](Rgb c) {
                                return c.r > 2 * c.b && c.g > 2 * c.b && 10 * c.g > 7 * c.r &&
                                       10 * c.r > 7 * c.g;
                            }};
inline const Region kPurple{"right leg (purple)", [](Rgb c) {
                                return 10 * c.r > 18 * c.g && 10 * c.b > 18 * c.g && 10 * c.r > 7 * c.b &&
                                       10 * c.b > 7 * c.r;
                            }};

inline int Difference(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

} // namespace charactercolours
