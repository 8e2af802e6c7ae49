// Peak resident memory of the real game on the demo world, headless: the
// game starts the world, shows it (level frame 205) and quits by its own
// console on a later level frame, and the kernel's record of the process
// (its maximum resident set, read by wait4) is the figure. The driver's
// memory counts too: that is what a player's machine pays. Reported in MB,
// the median of the runs. ZT_MEMORY_BENCH_OTHER may name another build of
// the game (one from before a change): each iteration then runs it too,
// alternating with this one, and its figure and this one's over it are
// reported (other_peak_rss_mb, ours_over_other), so that both meet the
// machine alike. ZT_MEMORY_BENCH_FRAME sets the level frame of the quit
// (default 220). The screen is 1024 x 768, the size the memory goal is set
// at (the demo configuration's own 320 x 240 would start at the launcher's
// 640 x 480, where every screen-sized target is 2.6 times smaller);
// ZT_MEMORY_BENCH_SCREEN names another ("640x480").
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/GameSpawn.h"

namespace {

namespace fs = std::filesystem;

// Runs the game in dir to its quit; its peak resident MB, or 0 when it did
// not end by itself within 900 s (a loaded machine may hold it).
double RunOnce(const char* binary, const fs::path& dir) {
    const char* screen = std::getenv("ZT_MEMORY_BENCH_SCREEN");
    long long spawn = 0;
    const pid_t pid =
        bench::SpawnGame(binary, dir,
                         {"ZT_INPUT_SCRIPT=" + (dir / "quit.txt").string(), "ZT_FRAME_TIME=0.016667",
                          std::string("ZT_SCREEN=") + (screen ? screen : "1024x768")},
                         &spawn);
    if (!pid) return 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(900);
    rusage usage{};
    int status = 0;
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!WIFEXITED(status)) return 0;
    return double(usage.ru_maxrss) / 1024.0;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_DemoWorldPeakMemory(benchmark::State& state) {
    const fs::path dir = bench::CopyDemoData("zt_memory_bench");
    bench::UseDemoWorld(dir);
    const char* frame = std::getenv("ZT_MEMORY_BENCH_FRAME");
    std::ofstream(dir / "quit.txt") << (frame ? frame : "220") << " console quit\n";
    const char* other = std::getenv("ZT_MEMORY_BENCH_OTHER");
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        if (other) {
            const double mb = RunOnce(other, dir);
            if (mb == 0) {
                state.SkipWithError("the other game did not run the demo world to its quit");
                break;
            }
            theirs.push_back(mb);
        }
        const double mb = RunOnce(ZT_BINARY, dir);
        if (mb == 0) {
            state.SkipWithError("the game did not run the demo world to its quit");
            break;
        }
        ours.push_back(mb);
        state.SetIterationTime(mb * 1e-3); // shown as the figure, in "ms"
    }
    if (!ours.empty()) state.counters["peak_rss_mb"] = Median(ours);
    if (!theirs.empty()) {
        state.counters["other_peak_rss_mb"] = Median(theirs);
        state.counters["ours_over_other"] = Median(ours) / Median(theirs);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_DemoWorldPeakMemory)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
