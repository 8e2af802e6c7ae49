// The path graph: the arena's generation (time per node, with the probes
// each node costs), and reading a path file of 3200 nodes beside the world
// loader reading a world file of the same size, in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "actors/paths/PathMgr.h"
#include "platform/os/Os.h"
#include "render/Mesh.h"
#include "tests/world/WorldReset.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldMgr.h"

namespace {

namespace fs = std::filesystem;

// A copy of the demo data as the start directory for the life of the object.
class DataCopy {
  public:
    DataCopy() : dir_(fs::temp_directory_path() / ("zt_bench_paths_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::copy(fs::path(ZT_SOURCE_DIR) / "data", dir_, fs::copy_options::recursive);
        previous_ = os::StartDirectory();
        os::SetStartDirectory(dir_.string());
    }
    ~DataCopy() {
        wftest::ClearWorld();
        os::SetStartDirectory(previous_);
        fs::remove_all(dir_);
    }
    const fs::path& Dir() const { return dir_; }

  private:
    fs::path dir_;
    std::string previous_;
};

// The arena's paths, flooded from its generators as the level start does.
void BM_GenerateArenaPaths(benchmark::State& state) {
    DataCopy data;
    wftest::ClearWorld();
    if (!g_WorldMgr.LoadWorld("worlds\\arena.w")) {
        state.SkipWithError("the arena does not load");
        return;
    }
    CPathMgr mgr;
    mgr.Init();
    uint64_t nodes = 0, probes = 0;
    for (auto _ : state) {
        mgr.FreePaths();
        const uint64_t before = mgr.m_qwProbes;
        for (int slot = 0; slot < EEngine::MAX_OBJECTS; ++slot) {
            ObjectRecord* h = g_Engine.Object(slot);
            if (!h || !h->bUsed) continue;
            PathGenerationParams params;
            GetObjectPathGenerationParams(h, &params);
            if (params.dwOn) mgr.GeneratePath(h->vPosition, &params, h);
        }
        probes += mgr.m_qwProbes - before;
        for (const strPath* p = mgr.FirstPath(); p; p = p->pNext)
            nodes += p->dwNumPlaces;
    }
    state.SetItemsProcessed(int64_t(nodes));
    state.counters["nodes"] = double(nodes) / double(state.iterations());
    state.counters["probes_per_node"] = nodes ? double(probes) / double(nodes) : 0.0;
    state.counters["us_per_node"] =
        benchmark::Counter(double(nodes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    mgr.Destroy();
}
BENCHMARK(BM_GenerateArenaPaths)->Unit(benchmark::kMillisecond);

// A path file of 64 x 50 = 3200 nodes, each linked to its neighbours, as
// the game writes one.
fs::path WriteGridFile(const fs::path& dir) {
    CPathMgr grid;
    strPath* p = grid.NewPath();
    p->fRadius = 1e6f;
    constexpr int kN = 64, kM = 50;
    strPlace* at[kM][kN];
    for (int j = 0; j < kM; ++j)
        for (int i = 0; i < kN; ++i) {
            at[j][i] = grid.NewPlace(p);
            at[j][i]->vPosition = {96.0f * i, 56.0f, 96.0f * j};
            at[j][i]->vRealPosition = {96.0f * i, 0.0f, 96.0f * j};
        }
    const int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dz[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    for (int j = 0; j < kM; ++j)
        for (int i = 0; i < kN; ++i)
            for (int s = 0; s < paths::kSlots; ++s) {
                const int x = i + dx[s], z = j + dz[s];
                if (x >= 0 && x < kN && z >= 0 && z < kM) at[j][i]->pNeighbours[s] = at[z][x];
            }
    const fs::path file = dir / "worlds" / "grid.w.pth";
    grid.SavePaths(file.string().c_str(), 0);
    grid.FreePaths();
    return file;
}

void BM_LoadPathFile3200(benchmark::State& state) {
    DataCopy data;
    const fs::path file = WriteGridFile(data.Dir());
    CPathMgr mgr;
    for (auto _ : state) {
        mgr.FreePaths();
        mgr.LoadPaths(file.string().c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(file)));
    mgr.FreePaths();
}
BENCHMARK(BM_LoadPathFile3200)->Unit(benchmark::kMillisecond);

// The reference: a world file of the same size, its objects meshes of one
// shared model with a position and an action block each.
void BM_LoadWorldFileOfThatSize(benchmark::State& state) {
    DataCopy data;
    const size_t size = fs::file_size(WriteGridFile(data.Dir()));
    std::string text = "editor_undo_pesel 0 0 40\n";
    for (int n = 0; text.size() < size; ++n) {
        text += "\nmesh models\\box.x\n\tpesel " + std::to_string(n + 1) + " 1 1\n\tname grid_object_" +
                std::to_string(n) + "\n\txpos " + std::to_string(96 * (n % 60)) + "\n\typos 0\n\tzpos " +
                std::to_string(96 * (n / 60)) +
                "\n\tflags 13\n\taction_general_opt 1 0\n\taction_console_print Grid object\n"
                "\taction_door 1 1 90 45 0\n\trotation_angles 0 90 0\n\tscaling_axis 1 1 1\n";
    }
    for (auto _ : state) {
        wftest::ClearWorld();
        g_WorldMgr.ProcessWorldData(text.data(), text.size(), "worlds\\grid.w");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["objects"] = double(g_Engine.NumObjects());
    wftest::ClearWorld();
}
BENCHMARK(BM_LoadWorldFileOfThatSize)->Unit(benchmark::kMillisecond);

} // namespace
