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
// ZT_MEMORY_BENCH_SCREEN names another ("640x480"). Where the peak lies is
// reported beside it, from the process's map sampled while it runs (the
// sample of the largest total): the heap (the game's blocks and the driver's
// textures, targets and shader state), the code of the graphics driver's
// libraries (llvmpipe and the LLVM it compiles shaders with), the other mapped
// files, and anonymous mappings (stacks, compiled shaders, big blocks).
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

// A process's resident memory by where it lies, in MB.
struct Resident {
    double heap = 0, driver = 0, files = 0, anon = 0;
    double Total() const { return heap + driver + files + anon; }
};

bool IsDriverFile(const std::string& path) {
    return path.find("/dri/") != std::string::npos || path.find("libLLVM") != std::string::npos ||
           path.find("libgallium") != std::string::npos;
}

// Read from /proc/<pid>/smaps; false when the process is gone.
bool ReadResident(pid_t pid, Resident* out) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    if (!smaps) return false;
    *out = {};
    double* bin = &out->anon;
    std::string line;
    bool any = false;
    while (std::getline(smaps, line)) {
        if (line.rfind("Rss:", 0) == 0) {
            *bin += std::strtod(line.c_str() + 4, nullptr) / 1024.0;
            any = true;
            continue;
        }
        // A mapping's first line: "start-end perms offset dev inode [path]".
        const size_t dash = line.find('-');
        if (dash == 0 || dash == std::string::npos || line.find_first_not_of("0123456789abcdef") != dash)
            continue;
        const size_t path = line.find_first_of("/[", line.find(' '));
        const std::string name = path == std::string::npos ? std::string() : line.substr(path);
        bin = name == "[heap]"          ? &out->heap
              : name.rfind('/', 0) != 0 ? &out->anon
              : IsDriverFile(name)      ? &out->driver
                                        : &out->files;
    }
    return any;
}

// Runs the game in dir to its quit; its peak resident MB, or 0 when it did
// not end by itself within 900 s (a loaded machine may hold it). *largest is
// the sample of the largest resident total.
double RunOnce(const char* binary, const fs::path& dir, Resident* largest) {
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
    *largest = {};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        Resident now;
        if (ReadResident(pid, &now) && now.Total() > largest->Total()) *largest = now;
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
    std::vector<double> ours, theirs, heap, driver, files, anon;
    Resident resident;
    for (auto _ : state) {
        if (other) {
            const double mb = RunOnce(other, dir, &resident);
            if (mb == 0) {
                state.SkipWithError("the other game did not run the demo world to its quit");
                break;
            }
            theirs.push_back(mb);
        }
        const double mb = RunOnce(ZT_BINARY, dir, &resident);
        if (mb == 0) {
            state.SkipWithError("the game did not run the demo world to its quit");
            break;
        }
        ours.push_back(mb);
        heap.push_back(resident.heap);
        driver.push_back(resident.driver);
        files.push_back(resident.files);
        anon.push_back(resident.anon);
        state.SetIterationTime(mb * 1e-3); // shown as the figure, in "ms"
    }
    if (!ours.empty()) {
        state.counters["peak_rss_mb"] = Median(ours);
        state.counters["heap_mb"] = Median(heap);
        state.counters["driver_code_mb"] = Median(driver);
        state.counters["other_files_mb"] = Median(files);
        state.counters["anon_mb"] = Median(anon);
    }
    if (!theirs.empty()) {
        state.counters["other_peak_rss_mb"] = Median(theirs);
        state.counters["ours_over_other"] = Median(ours) / Median(theirs);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_DemoWorldPeakMemory)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
