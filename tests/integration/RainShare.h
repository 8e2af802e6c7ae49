// How steady the rain's share of the picture stays over a run of frames: the
// tests of the rain in this process and in the real program judge the same.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace rainshare {

// Every share lies within `low` and `high` times the mean of them all, which
// is above `least` (the rain shows at all).
inline ::testing::AssertionResult StaysWithin(const std::vector<double>& shares, double least, double low,
                                              double high) {
    double mean = 0;
    for (double s : shares)
        mean += s / double(shares.size());
    std::string all;
    for (double s : shares)
        all += std::to_string(s).substr(0, 6) + " ";
    if (shares.empty() || !(mean > least))
        return ::testing::AssertionFailure() << "mean " << mean << ": " << all;
    const auto [lo, hi] = std::minmax_element(shares.begin(), shares.end());
    if (*lo >= mean * low && *hi <= mean * high) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "from " << *lo / mean << " to " << *hi / mean << " times the mean " << mean << ": " << all;
}

} // namespace rainshare
