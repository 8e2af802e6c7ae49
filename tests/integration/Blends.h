// The colour a blended quad leaves over what was drawn before it, computed
// by each blend's factors from the background, a texel of the quad's texture
// and the quad's diffuse colour, for the tests that probe sprites drawn by
// the real frame driver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/image/Image.h"
#include "tests/support/Rgb.h"

namespace blends {

using support::Channels;
using support::Rgb;

inline int Alpha(uint32_t c) {
    return int(c >> 24);
}

// The largest difference of one channel.
inline int Farthest(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

enum class Blend { Multiply, Alpha, Additive };

// One channel: background b, texel t and the diffuse colour d (0..255); ta
// and da the texel's and the diffuse colour's opacity.
inline int Blended(Blend blend, int b, int t, int d, int ta, int da) {
    const int s = t * d / 255;
    const int sa = ta * da / 255;
    switch (blend) {
    case Blend::Multiply: // zero, source colour
        return b * s / 255;
    case Blend::Alpha: // source alpha, inverse source alpha
        return (s * sa + b * (255 - sa)) / 255;
    case Blend::Additive: // source colour, one
        return std::min(255, b + s * s / 255);
    }
    return -1;
}

inline Rgb Blended(Blend blend, const Rgb& background, uint32_t texel, uint32_t color) {
    const Rgb t = Channels(texel), d = Channels(color);
    const int ta = Alpha(texel), da = Alpha(color);
    return {Blended(blend, background.r, t.r, d.r, ta, da), Blended(blend, background.g, t.g, d.g, ta, da),
            Blended(blend, background.b, t.b, d.b, ta, da)};
}

// The middle texel of a texture file (a data path, any slashes) under `dir`.
inline uint32_t MiddleTexel(const std::filesystem::path& dir, const char* file) {
    std::string path = (dir / file).string();
    std::replace(path.begin(), path.end(), '\\', '/');
    image::Picture picture;
    std::string error;
    EXPECT_TRUE(image::LoadFile(path, &picture, &error)) << error;
    if (picture.surfaces.empty()) return 0;
    const image::Image& img = picture.Surface(0, 0);
    return img.At(img.width / 2, img.height / 2);
}

} // namespace blends
