// Start-up of the real game, headless (offscreen video, silent sound,
// unattended, so the logo's pause is skipped), from the process being
// started to its first frames, broken down into its steps. The game writes
// the time of each step to the file that ZT_START_TIMES names; this process
// notes the time just before it starts the game, so that loading the
// program counts too. Each step is reported in milliseconds, as the mean of
// the runs; the run's time is the whole span to the game's first frame.
// Beside the clock, each mark carries the CPU time the game had used (all
// its threads, and its main thread alone): on a machine busy with other
// work the spans stretch, the CPU times hardly do. They come as cpu_ms and
// main_cpu_ms (to the first game frame, medians) and per step (..._cpu).
// One run before the timed ones writes the caches a first start makes.
// ZT_START_BENCH_OTHER may name another build of the game (one from before a
// change): each iteration then starts it too, alternating with this one, and
// its span and this one's over it are reported (other_first_game_frame_ms,
// ours_over_other), and its steps (other_fonts_ms...), so that both meet the
// machine's load alike. The spans' medians come too (median_ms,
// other_median_ms, median_ours_over_other; logo_median_ms for the logo's
// frame), and the CPU times' (other_cpu_ms, cpu_ours_over_other).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/GameSpawn.h"

namespace startup_bench {

namespace {

namespace fs = std::filesystem;
using bench::MonotonicNs;

// The steps the game marks the ends of; each step's time runs from the mark
// before it in time (the first from the start of the process), so that a
// build that takes them in another order (one from before a change) is
// broken down alike.
const std::vector<std::pair<const char*, const char*>> kSteps = {
    {"static_init", "load_program_ms"},
    {"main", "static_construction_ms"},
    {"game_layers", "game_layers_ms"},
    {"instance_lock", "instance_lock_ms"},
    {"reports_and_log", "reports_and_log_ms"},
    {"game_window", "game_window_ms"},
    {"graphics_and_input", "graphics_and_input_ms"},
    {"startup_dialogs", "startup_dialogs_ms"},
    {"device_created", "device_created_ms"},
    {"device_reset", "device_reset_ms"},
    {"effects_started", "effects_started_ms"},
    {"logo_frame", "logo_frame_ms"},
    {"fonts", "fonts_ms"},
    {"device", "device_after_logo_ms"},
    {"first_game_frame", "first_game_frame_ms"},
};

// One mark: the monotonic time and the CPU time used so far by the whole
// game and by its main thread (0 from a game that writes only the time).
struct Mark {
    long long at = 0, cpu = 0, mainCpu = 0;
};

std::map<std::string, Mark> ReadMarks(const fs::path& file) {
    std::map<std::string, Mark> marks;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        Mark m;
        if (!(fields >> name >> m.at)) continue;
        fields >> m.cpu >> m.mainCpu;
        marks.emplace(name, m); // the first mark of a name counts
    }
    return marks;
}

// Starts the game in dir and waits for its first game frame (at most 60 s),
// then ends it. The marks, or none when the frame never came.
std::map<std::string, Mark> RunOnce(const char* binary, const fs::path& dir, long long* spawnNs) {
    const fs::path times = dir / "start_times.txt";
    fs::remove(times);
    const pid_t pid = bench::SpawnGame(binary, dir, {"ZT_START_TIMES=" + times.string()}, spawnNs);
    if (!pid) return {};
    std::map<std::string, Mark> marks;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        marks = ReadMarks(times);
        if (marks.count("first_game_frame") || waitpid(pid, nullptr, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bench::EndGame(pid);
    if (!marks.count("first_game_frame")) marks.clear();
    return marks;
}

// Adds each step's milliseconds of one run to its counter (named with
// `prefix`), and the CPU milliseconds the game spent in it to the counter's
// "_cpu" twin (the first step's CPU is the program's loading).
void AddSteps(const std::map<std::string, Mark>& marks, long long spawn, const std::string& prefix,
              std::map<std::string, double>* sums) {
    std::vector<std::pair<Mark, std::string>> found;
    for (const auto& [mark, counter] : kSteps) {
        const auto at = marks.find(mark);
        if (at != marks.end()) found.emplace_back(at->second, counter);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first.at < b.first.at; });
    Mark previous{spawn, 0, 0};
    for (const auto& [mark, counter] : found) {
        (*sums)[prefix + counter] += double(mark.at - previous.at) * 1e-6;
        (*sums)[prefix + counter + "_cpu"] += double(mark.cpu - previous.cpu) * 1e-6;
        previous = mark;
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The figures of one build over the runs, in milliseconds.
struct Spans {
    std::vector<double> first, logo, cpu, mainCpu;
    void Add(const std::map<std::string, Mark>& marks, long long spawn) {
        const Mark& frame = marks.at("first_game_frame");
        first.push_back(double(frame.at - spawn) * 1e-6);
        if (marks.count("logo_frame")) logo.push_back(double(marks.at("logo_frame").at - spawn) * 1e-6);
        cpu.push_back(double(frame.cpu) * 1e-6);
        mainCpu.push_back(double(frame.mainCpu) * 1e-6);
    }
};

void BM_StartToFirstFrame(benchmark::State& state) {
    const fs::path dir = bench::CopyDemoData("zt_start_bench");
    const char* other = std::getenv("ZT_START_BENCH_OTHER");
    long long spawn = 0;
    if (RunOnce(ZT_BINARY, dir, &spawn).empty() || (other && RunOnce(other, dir, &spawn).empty()))
        state.SkipWithError("the game showed no frame");
    std::map<std::string, double> sums;
    double ours = 0, theirs = 0;
    Spans oursSpans, theirsSpans;
    for (auto _ : state) {
        if (other) {
            const std::map<std::string, Mark> marks = RunOnce(other, dir, &spawn);
            if (marks.empty()) {
                state.SkipWithError("the other game showed no frame");
                break;
            }
            theirs += double(marks.at("first_game_frame").at - spawn) * 1e-6;
            theirsSpans.Add(marks, spawn);
            AddSteps(marks, spawn, "other_", &sums);
        }
        const std::map<std::string, Mark> marks = RunOnce(ZT_BINARY, dir, &spawn);
        if (marks.empty()) {
            state.SkipWithError("the game showed no frame");
            break;
        }
        AddSteps(marks, spawn, "", &sums);
        const double span = double(marks.at("first_game_frame").at - spawn) * 1e-9;
        ours += span * 1e3;
        oursSpans.Add(marks, spawn);
        state.SetIterationTime(span);
    }
    if (other && theirs > 0) {
        state.counters["other_first_game_frame_ms"] =
            benchmark::Counter(theirs, benchmark::Counter::kAvgIterations);
        state.counters["ours_over_other"] = ours / theirs;
    }
    if (!oursSpans.first.empty()) {
        state.counters["median_ms"] = Median(oursSpans.first);
        state.counters["logo_median_ms"] = Median(oursSpans.logo);
        state.counters["cpu_ms"] = Median(oursSpans.cpu);
        state.counters["main_cpu_ms"] = Median(oursSpans.mainCpu);
    }
    if (!theirsSpans.first.empty() && Median(theirsSpans.first) > 0) {
        state.counters["other_median_ms"] = Median(theirsSpans.first);
        state.counters["median_ours_over_other"] = Median(oursSpans.first) / Median(theirsSpans.first);
        state.counters["other_logo_median_ms"] = Median(theirsSpans.logo);
        state.counters["other_cpu_ms"] = Median(theirsSpans.cpu);
        state.counters["other_main_cpu_ms"] = Median(theirsSpans.mainCpu);
        if (Median(theirsSpans.cpu) > 0)
            state.counters["cpu_ours_over_other"] = Median(oursSpans.cpu) / Median(theirsSpans.cpu);
    }
    for (const auto& [counter, sum] : sums)
        state.counters[counter] = benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
    fs::remove_all(dir);
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

} // namespace startup_bench
