// A save game of level_01 past its level start, against the level's engine
// frame (the engine's update and draw of the same run):
// - BM_QuickSaveToMemory: the whole file composed in memory (header, every
//   block in its own stream, the CRC), as the quick save writes it before
//   the disk. "save_vs_frame": good below 3.
// - BM_LoadCheck: the load's check of that file (framing, CRC, every block's
//   walk), all that runs before the game is reset. "check_vs_frame".
// "bytes": the file's size.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/DemoWorldOnDevice.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "world/Engine.h"

namespace save_bench {

namespace {

class LevelWorld : public bench::DemoWorldOnDevice {
  public:
    LevelWorld() : DemoWorldOnDevice("save bench", 320, 240) { Start("worlds\\level_01.w"); }
};

// The level past its start, and the seconds of one of its engine frames.
bool Ready(LevelWorld& world, benchmark::State& state, double* frame) {
    if (!world.Ready()) {
        state.SkipWithError("no device or no level_01");
        return false;
    }
    for (int i = 0; i < 260; ++i)
        LevelWorld::Frame();
    *frame = bench::SecondsPerCall(50, LevelWorld::Frame);
    return true;
}

void BM_QuickSaveToMemory(benchmark::State& state) {
    LevelWorld world;
    double frame = 0;
    if (!Ready(world, state, &frame)) return;
    size_t bytes = 0;
    const bench::PerCall save = bench::TimeIterations(state, [&bytes] {
        const std::vector<uint8_t> file = g_SaveMgr.Compose(true, nullptr);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    });
    state.counters["save_vs_frame"] = save.seconds / frame;
    state.counters["frame_ms"] = frame * 1.0e3;
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_QuickSaveToMemory)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_LoadCheck(benchmark::State& state) {
    LevelWorld world;
    double frame = 0;
    if (!Ready(world, state, &frame)) return;
    const std::vector<uint8_t> file = g_SaveMgr.Compose(true, nullptr);
    bool taken = true;
    const bench::PerCall check = bench::TimeIterations(state, [&file, &taken] {
        savefile::Layout layout;
        taken = taken && g_SaveMgr.CheckFile(file.data(), file.size(), "save\\bench.sav", &layout);
    });
    if (!taken) state.SkipWithError("the check refused the level's own file");
    state.counters["check_vs_frame"] = check.seconds / frame;
    state.counters["bytes"] = double(file.size());
}
BENCHMARK(BM_LoadCheck)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace save_bench
