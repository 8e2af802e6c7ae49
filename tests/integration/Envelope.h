// A sound's loudness over time and where a known wave's shape lies in a
// capture: the envelope of the mixed channels in 10 ms blocks, matched by
// Pearson's r, which neither the wave's volume nor its pan changes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "tests/platform/AudioChild.h"

namespace envelope {

// Blocks a second.
inline constexpr int kBlocksPerSecond = 100;

// The mixed channels' loudness in blocks of 10 ms over `seconds` from `start`.
inline std::vector<double> Envelope(const audiotest::WaveOutput& w, size_t start, double seconds) {
    const size_t block = size_t(w.rate / kBlocksPerSecond),
                 frames = w.samples.size() / size_t(std::max(w.channels, 1));
    std::vector<double> out;
    for (size_t at = start; at + block <= frames && out.size() < size_t(seconds * kBlocksPerSecond);
         at += block) {
        double sum = 0;
        for (size_t i = at * w.channels; i < (at + block) * w.channels; ++i)
            sum += double(w.samples[i]) * w.samples[i];
        out.push_back(std::sqrt(sum / double(block * w.channels)));
    }
    return out;
}

// Pearson's r of `a` against `b` from its block `from`, over the blocks both have.
inline double Correlation(const std::vector<double>& a, const std::vector<double>& b, size_t from) {
    const size_t n = std::min(a.size(), b.size() - std::min(from, b.size()));
    if (n < 2) return 0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[i] / double(n);
        mb += b[from + i] / double(n);
    }
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[from + i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[from + i] - mb) * (b[from + i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Where over [from, to) seconds of the capture's envelope the wave's fits
// best, and how well.
struct Fit {
    double seconds = 0, r = -1;
};
inline Fit BestFit(const std::vector<double>& capture, const audiotest::WaveOutput& wave, double from,
                   double to) {
    const std::vector<double> shape = Envelope(wave, 0, 60.0);
    Fit best;
    for (size_t at = size_t(from * kBlocksPerSecond); at < size_t(to * kBlocksPerSecond); ++at)
        if (const double r = Correlation(shape, capture, at); r > best.r)
            best = {double(at) / kBlocksPerSecond, r};
    return best;
}

// The wave's length in seconds.
inline double Seconds(const audiotest::WaveOutput& w) {
    return w.rate > 0 && w.channels > 0 ? double(w.samples.size() / size_t(w.channels)) / w.rate : 0.0;
}

} // namespace envelope
