// The four-lane helpers: the sine and cosine against the double-precision
// library over a few turns either way, quadrant edges included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/Lanes.h"

namespace {

TEST(LanesTest, SinCosFollowsTheLibraryOverAFewTurns) {
    constexpr double kPi = 3.14159265358979323846;
    double worst = 0.0;
    for (int i = -40000; i <= 40000; i += 4) {
        lanes::Float4 x;
        for (int lane = 0; lane < 4; ++lane)
            x[lane] = float(double(i + lane) * (6.0 * kPi / 40000.0));
        lanes::Float4 s, c;
        lanes::SinCos(x, &s, &c);
        for (int lane = 0; lane < 4; ++lane) {
            const double a = double(x[lane]);
            worst = std::max(
                {worst, std::fabs(double(s[lane]) - std::sin(a)), std::fabs(double(c[lane]) - std::cos(a))});
        }
    }
    EXPECT_LT(worst, 2e-7);
    // At the multiples of pi/2 the quadrant decides which is one and its sign.
    const lanes::Float4 edges{float(kPi / 2), float(kPi), float(-kPi / 2), float(3 * kPi / 2)};
    lanes::Float4 s, c;
    lanes::SinCos(edges, &s, &c);
    const float wantS[4] = {1, 0, -1, -1}, wantC[4] = {0, -1, 0, 0};
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_NEAR(s[lane], wantS[lane], 1e-6f) << lane;
        EXPECT_NEAR(c[lane], wantC[lane], 1e-6f) << lane;
    }
}

} // namespace
