// A world start as the world grows: the demo world with its meshes copied 1,
// 10 and 36 times side by side (fewer when the mesh slots hold fewer; its
// lights copied as often as their slot range holds), started on the
// program's own device headless. Every start is checked to fill exactly the
// mesh and light slots its copies need: a table that overflowed fails the
// benchmark. Each start begins from the empty world, and the close back to
// it is timed apart; the three sizes take turns in every iteration, so that
// a change of the machine's load meets them alike. The time is the starts';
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
#include "world/ObjectRecord.h"

namespace {

using bench::DemoWorldOnDevice;
using bench::SecondsPerCall;

constexpr int kCopies[] = {1, 10, 36};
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

// Used slots of the table from `first` up to `end`.
int UsedSlots(int first, int end) {
    int used = 0;
    for (int slot = first; slot < end; ++slot)
        used += g_Engine.Object(slot)->bUsed;
    return used;
}

// What one copy of the world puts in the mesh and light slots, what a start
// puts there beside the copies, and how many copies each range holds.
struct SlotPlan {
    int meshes = 0, lights = 0;           // slots one copy fills
    int extraMeshes = 0, extraLights = 0; // slots the start fills beside them
    int meshCopies = 0, lightCopies = 0;  // the most each range holds
    int Lights(int copies) const { return std::min(copies, lightCopies); }
    int Copies(int wanted) const { return std::min(wanted, meshCopies); }
};

bool IsMesh(const Block& b) {
    return b.head.rfind("mesh ", 0) == 0;
}
bool IsLight(const Block& b) {
    return b.head.rfind("light", 0) == 0;
}

int UsedMeshes() {
    return UsedSlots(EEngine::FIRST_MESH, EEngine::FIRST_SKINMESH);
}
int UsedLights() {
    return UsedSlots(EEngine::FIRST_LIGHT, EEngine::FIRST_SPRITE);
}

// Read off starts of one and of two copies (both well within the ranges):
// not every block of the file fills a slot of its range, and the start
// adds objects of its own.
SlotPlan PlanSlots(const std::string& one, const std::string& two) {
    SlotPlan plan;
    if (!g_Engine.StartWorld(one.c_str())) return plan;
    const int meshes1 = UsedMeshes(), lights1 = UsedLights();
    if (!g_Engine.StartWorld(two.c_str())) return plan;
    plan.meshes = UsedMeshes() - meshes1;
    plan.lights = UsedLights() - lights1;
    plan.extraMeshes = meshes1 - plan.meshes;
    plan.extraLights = lights1 - plan.lights;
    const int meshSlots = EEngine::FIRST_SKINMESH - EEngine::FIRST_MESH - plan.extraMeshes;
    const int lightSlots = EEngine::FIRST_SPRITE - EEngine::FIRST_LIGHT - plan.extraLights;
    plan.meshCopies = plan.meshes > 0 ? meshSlots / plan.meshes : 0;
    plan.lightCopies = plan.lights > 0 ? lightSlots / plan.lights : kCopies[std::size(kCopies) - 1];
    return plan;
}

void WriteScaledWorld(const std::vector<Block>& blocks, int copies, int lightCopies,
                      const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    for (const Block& b : blocks) {
        if (!IsMesh(b) && !IsLight(b)) {
            WriteCopy(out, b, 0);
            continue;
        }
        const int n = IsLight(b) ? lightCopies : copies;
        for (int c = 0; c < n; ++c)
            WriteCopy(out, b, c);
    }
}

// Empty when the started world holds exactly the copies' meshes and lights.
std::string CheckSlots(const SlotPlan& plan, int copies) {
    const int meshes = UsedSlots(EEngine::FIRST_MESH, EEngine::FIRST_SKINMESH);
    const int lights = UsedSlots(EEngine::FIRST_LIGHT, EEngine::FIRST_SPRITE);
    const int wantMeshes = plan.extraMeshes + copies * plan.meshes;
    const int wantLights = plan.extraLights + plan.Lights(copies) * plan.lights;
    if (meshes == wantMeshes && lights == wantLights) return {};
    return std::to_string(copies) + " copies: " + std::to_string(meshes) + " meshes of " +
           std::to_string(wantMeshes) + ", " + std::to_string(lights) + " lights of " +
           std::to_string(wantLights);
}

void BM_WorldStartScaling(benchmark::State& state) {
    DemoWorldOnDevice world("world start bench", 640, 480);
    if (!world.Start()) {
        state.SkipWithError("no device or no demo world");
        return;
    }
    const std::string worlds = os::StartDirectory() + "/worlds/";
    const std::vector<Block> blocks = ReadBlocks(worlds + "test.w");
    auto write = [&](const char* stem, int copies, int lightCopies) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%d", stem, copies);
        WriteScaledWorld(blocks, copies, lightCopies, worlds + name + ".w");
        std::filesystem::copy_file(worlds + "test.bzr", worlds + name + ".bzr",
                                   std::filesystem::copy_options::overwrite_existing);
        return std::string("worlds\\") + name + ".w";
    };
    const SlotPlan plan = PlanSlots(write("plan", 1, 1), write("plan", 2, 2));
    if (plan.meshCopies < kCopies[1] + 1) {
        state.SkipWithError("the mesh slots hold too few copies of the demo world");
        return;
    }
    int copies[std::size(kCopies)];
    std::string names[std::size(kCopies)];
    for (size_t i = 0; i < std::size(kCopies); ++i) {
        copies[i] = plan.Copies(kCopies[i]);
        names[i] = write("scaled", copies[i], plan.Lights(copies[i]));
    }
    // Each start from the empty world, and its close back to it timed apart.
    double startSeconds[std::size(kCopies)] = {}, closeSeconds[std::size(kCopies)] = {};
    int objects[std::size(kCopies)] = {};
    bool started = g_Engine.StartWorld("*");
    std::string slotError;
    for (auto _ : state) {
        double total = 0;
        for (size_t i = 0; i < std::size(kCopies); ++i) {
            const double s =
                SecondsPerCall(1, [&] { started = g_Engine.StartWorld(names[i].c_str()) && started; });
            objects[i] = g_Engine.NumObjects();
            if (slotError.empty()) slotError = CheckSlots(plan, copies[i]);
            closeSeconds[i] += SecondsPerCall(1, [&] { started = g_Engine.StartWorld("*") && started; });
            startSeconds[i] += s;
            total += s;
        }
        state.SetIterationTime(total);
    }
    if (!started) {
        state.SkipWithError("a scaled world did not start");
        return;
    }
    if (!slotError.empty()) {
        state.SkipWithError(("a scaled world overflowed its slots: " + slotError).c_str());
        return;
    }
    const double n = double(state.iterations());
    auto report = [&](const char* what, const double* seconds) {
        for (size_t i = 0; i < std::size(kCopies); ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "%s_ms_x%d", what, copies[i]);
            state.counters[key] = 1000.0 * seconds[i] / n;
        }
        const double low = (seconds[1] - seconds[0]) / double(objects[1] - objects[0]);
        const double high = (seconds[2] - seconds[1]) / double(objects[2] - objects[1]);
        state.counters[std::string(what) + "_slope_ratio"] = high / low;
    };
    report("start", startSeconds);
    report("close", closeSeconds);
    for (size_t i = 0; i < std::size(kCopies); ++i)
        state.counters["objects_x" + std::to_string(copies[i])] = objects[i];
    state.counters["light_copies"] = plan.lightCopies;
}
BENCHMARK(BM_WorldStartScaling)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
