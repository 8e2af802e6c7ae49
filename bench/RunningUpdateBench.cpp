// The update of the running game per frame, as the game's own profiler takes
// it ("Engine Update" plus "MainGame Update"), on the demo world headless with
// a fixed game clock of 60 frames a second, so that every run meets the same
// world at each level frame. The game writes each shown frame's two figures
// to the file ZT_UPDATE_TIMES names; level frames 260 to 340 count (past the
// level start's one-time steps). Reported: the median and the mean
// microseconds of a frame's update over those frames, and the game's peak
// resident memory at level frame 340, each the median of the runs.
// ZT_UPDATE_BENCH_OTHER may name another build of the game (one from before
// a change): each iteration then runs it too, alternating with this one, and
// its figures and this one's over them are reported (other_median_us,
// ours_over_other), so that both meet the machine's load alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/GameSpawn.h"

namespace running_update_bench {

namespace {

namespace fs = std::filesystem;

constexpr int kFirstFrame = 260;
constexpr int kLastFrame = 340;

struct UpdateFigures {
    double medianUs = 0;
    double meanUs = 0;
    double peakRssMb = 0; // the process's peak resident memory by then
};

// VmHWM of a running process, in MB (0 when unreadable).
double PeakRssMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The update microseconds of the counted frames written so far.
std::vector<double> ReadUpdates(const fs::path& file) {
    std::vector<double> updates;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int frame = 0;
        double engine = 0, game = 0;
        if (!(fields >> frame >> engine >> game)) break; // a line still being written
        if (frame >= kFirstFrame && frame < kLastFrame) updates.push_back(engine + game);
    }
    return updates;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Runs the game in dir until it has written the counted frames (at most
// 900 s: a loaded machine may hold it); false when they never came.
bool RunOnce(const char* binary, const fs::path& dir, UpdateFigures* figures) {
    const fs::path times = dir / "update_times.txt";
    fs::remove(times);
    long long spawn = 0;
    const pid_t pid = bench::SpawnGame(
        binary, dir, {"ZT_UPDATE_TIMES=" + times.string(), "ZT_FRAME_TIME=0.016667"}, &spawn);
    if (!pid) return false;
    std::vector<double> updates;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(900);
    while (std::chrono::steady_clock::now() < end) {
        updates = ReadUpdates(times);
        if (updates.size() >= size_t(kLastFrame - kFirstFrame) || waitpid(pid, nullptr, WNOHANG) == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    figures->peakRssMb = PeakRssMb(pid);
    bench::EndGame(pid);
    if (updates.size() < size_t(kLastFrame - kFirstFrame)) return false;
    double sum = 0;
    for (double u : updates)
        sum += u;
    figures->meanUs = sum / double(updates.size());
    figures->medianUs = Median(updates);
    return true;
}

void BM_RunningGameUpdate(benchmark::State& state) {
    const fs::path dir = bench::CopyDemoData("zt_update_bench");
    bench::UseDemoWorld(dir);
    const char* other = std::getenv("ZT_UPDATE_BENCH_OTHER");
    std::vector<double> oursMedian, oursMean, oursRss, theirsMedian, theirsMean, theirsRss;
    for (auto _ : state) {
        UpdateFigures figures;
        if (other) {
            if (!RunOnce(other, dir, &figures)) {
                state.SkipWithError("the other game did not run the demo world");
                break;
            }
            theirsMedian.push_back(figures.medianUs);
            theirsMean.push_back(figures.meanUs);
            theirsRss.push_back(figures.peakRssMb);
        }
        if (!RunOnce(ZT_BINARY, dir, &figures)) {
            state.SkipWithError("the game did not run the demo world");
            break;
        }
        oursMedian.push_back(figures.medianUs);
        oursMean.push_back(figures.meanUs);
        oursRss.push_back(figures.peakRssMb);
        state.SetIterationTime(figures.medianUs * 1e-6);
    }
    if (!oursMedian.empty()) {
        state.counters["median_us"] = Median(oursMedian);
        state.counters["mean_us"] = Median(oursMean);
        state.counters["peak_rss_mb"] = Median(oursRss);
    }
    if (!theirsMedian.empty()) {
        state.counters["other_median_us"] = Median(theirsMedian);
        state.counters["other_mean_us"] = Median(theirsMean);
        state.counters["ours_over_other"] = Median(oursMedian) / Median(theirsMedian);
        state.counters["ours_over_other_mean"] = Median(oursMean) / Median(theirsMean);
        state.counters["other_peak_rss_mb"] = Median(theirsRss);
        state.counters["rss_ours_over_other"] = Median(oursRss) / Median(theirsRss);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_RunningGameUpdate)->Iterations(3)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace running_update_bench
