#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>

// The seconds from a to b.
inline double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The fastest of `runs` calls, in seconds.
inline double Fastest(int runs, const std::function<void()>& f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// This thread's CPU time in nanoseconds, as the benchmark library measures
// ours, so that a busy machine weighs on both sides of a comparison alike.
inline double ThreadCpuNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}
