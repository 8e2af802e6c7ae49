// A world start as the world grows: the demo world with its meshes copied 1,
// 10 and 36 times side by side (its lights copied as often as their slot
// range holds, at most 11 times), started on the program's own device
// headless. Each start begins from the empty world, and the close back to it
// is timed apart; the three sizes take turns in every iteration, so that a
// change of the machine's load meets them alike. The time is the starts';
// it reports each size's start and close in ms and, for both,
// - "slope_ratio": the cost of one more object between 10 and 36 copies over
//   that between 1 and 10 copies; 1 for a cost linear in objects, about 4
//   for one that grows with the square of the objects. Good at most 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/DemoWorldOnDevice.h"
#include "platform/os/Os.h"
#include "world/Engine.h"

namespace {

using bench::DemoWorldOnDevice;
using bench::SecondsPerCall;

constexpr int kCopies[] = {1, 10, 36};
constexpr int kMaxLightCopies = 11;     // 8 lights each: 88 of the 100 light slots
constexpr float kCopySpacing = 1600.0f; // the demo room is 1024 across

// One block of the world file: a line at the margin and the indented lines
// that follow it.
struct Block {
    std::string head;
    std::vector<std::string> lines;
};

std::vector<Block> ReadBlocks(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<Block> blocks;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != ' ' && line[0] != '\t') {
            blocks.push_back({line, {}});
        } else if (!blocks.empty()) {
            blocks.back().lines.push_back(line);
        }
    }
    return blocks;
}

// Copy `copy` of an object block: moved along a grid, its name and PESEL
// made its own.
void WriteCopy(std::ostream& out, const Block& b, int copy) {
    const float dx = float(copy % 6) * kCopySpacing, dz = float(copy / 6) * kCopySpacing;
    out << b.head << "\n";
    for (const std::string& line : b.lines) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (copy == 0) {
            out << line << "\n";
        } else if (key == "xpos" || key == "zpos") {
            float v = 0;
            words >> v;
            out << "\t" << key << " " << v + (key == "xpos" ? dx : dz) << "\n";
        } else if (key == "name") {
            std::string name;
            words >> name;
            out << "\tname " << name << "_copy" << copy << "\n";
        } else if (key == "pesel") {
            unsigned long a = 0, r = 0, s = 0;
            words >> a >> r >> s;
            out << "\tpesel " << a + 1000000ul * unsigned(copy) << " " << r << " " << s << "\n";
        } else {
            out << line << "\n";
        }
    }
    out << "\n";
}

void WriteScaledWorld(const std::vector<Block>& blocks, int copies, const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    for (const Block& b : blocks) {
        const bool mesh = b.head.rfind("mesh ", 0) == 0, light = b.head.rfind("light", 0) == 0;
        if (!mesh && !light) {
            WriteCopy(out, b, 0);
            continue;
        }
        const int n = light ? std::min(copies, kMaxLightCopies) : copies;
        for (int c = 0; c < n; ++c)
            WriteCopy(out, b, c);
    }
}

void BM_WorldStartScaling(benchmark::State& state) {
    DemoWorldOnDevice world("world start bench", 640, 480);
    if (!world.Start()) {
        state.SkipWithError("no device or no demo world");
        return;
    }
    const std::string worlds = os::StartDirectory() + "/worlds/";
    const std::vector<Block> blocks = ReadBlocks(worlds + "test.w");
    std::string names[std::size(kCopies)];
    for (size_t i = 0; i < std::size(kCopies); ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "scaled_%d", kCopies[i]);
        WriteScaledWorld(blocks, kCopies[i], worlds + name + ".w");
        std::filesystem::copy_file(worlds + "test.bzr", worlds + name + ".bzr",
                                   std::filesystem::copy_options::overwrite_existing);
        names[i] = std::string("worlds\\") + name + ".w";
    }
    // Each start from the empty world, and its close back to it timed apart.
    double startSeconds[std::size(kCopies)] = {}, closeSeconds[std::size(kCopies)] = {};
    int objects[std::size(kCopies)] = {};
    bool started = g_Engine.StartWorld("*");
    for (auto _ : state) {
        double total = 0;
        for (size_t i = 0; i < std::size(kCopies); ++i) {
            const double s =
                SecondsPerCall(1, [&] { started = g_Engine.StartWorld(names[i].c_str()) && started; });
            objects[i] = g_Engine.NumObjects();
            closeSeconds[i] += SecondsPerCall(1, [&] { started = g_Engine.StartWorld("*") && started; });
            startSeconds[i] += s;
            total += s;
        }
        state.SetIterationTime(total);
    }
    if (!started) state.SkipWithError("a scaled world did not start");
    const double n = double(state.iterations());
    auto report = [&](const char* what, const double* seconds) {
        for (size_t i = 0; i < std::size(kCopies); ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "%s_ms_x%d", what, kCopies[i]);
            state.counters[key] = 1000.0 * seconds[i] / n;
        }
        const double low = (seconds[1] - seconds[0]) / double(objects[1] - objects[0]);
        const double high = (seconds[2] - seconds[1]) / double(objects[2] - objects[1]);
        state.counters[std::string(what) + "_slope_ratio"] = high / low;
    };
    report("start", startSeconds);
    report("close", closeSeconds);
    for (size_t i = 0; i < std::size(kCopies); ++i)
        state.counters["objects_x" + std::to_string(kCopies[i])] = objects[i];
}
BENCHMARK(BM_WorldStartScaling)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
