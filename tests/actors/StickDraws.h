// Seeds for the characters' random choices: the first seed from which the
// generator's next draws pass each test in turn, and those draws, so that a
// case names the branch it wants ("the first draw is odd") and computes its
// expected timers from the values drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/os/Os.h"

namespace support {

using DrawTest = std::function<bool(int)>;

struct Draws {
    uint32_t seed = 0;
    std::vector<int> values;
    // A uniform fraction of draw i, as the characters take it.
    float Fraction(size_t i) const { return i < values.size() ? float(values[i]) / 32768.0f : -1.0f; }
};

inline Draws SeedFor(const std::vector<DrawTest>& tests) {
    for (uint32_t seed = 1; seed < 200000; ++seed) {
        os::Srand(seed);
        Draws d{seed, {}};
        bool ok = true;
        for (const DrawTest& t : tests) {
            d.values.push_back(os::Rand());
            if (!t(d.values.back())) {
                ok = false;
                break;
            }
        }
        if (ok) return d;
    }
    ADD_FAILURE() << "no seed gives those draws";
    return {};
}

inline bool AnyDraw(int) {
    return true;
}

} // namespace support
