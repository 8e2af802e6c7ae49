// Skinned characters in the demo room: whole frames of the full pipeline
// (the sky-light skinned pass draws them) at 640 x 480 on the program's own
// device headless, with 1, 10 and 50 test characters standing in view, each
// frame with UpdateNodeMatrices and the draws of every character, beside the
// same frames with the same triangles as static meshes of the same model
// (the static sky-light pass). The two kinds of frame take turns in every
// iteration (the set not drawn waits far below the room), so that a change
// of the machine's load meets them alike. Reported:
// - "skinned_vs_static": the skinned frame's time over the static frame's;
//   good at most 1.3;
// - "node_matrices_us": the CPU time of one character's UpdateNodeMatrices;
// - "allocations": heap allocations per skinned frame (the driver's among
//   them: the engine's own part allocates nothing).
#include <benchmark/benchmark.h>

#include <vector>

#include "app/Options.h"
#include "app/Records.h"
#include "bench/Allocations.h"
#include "bench/DemoWorldOnDevice.h"
#include "bench/SkinnedCrowd.h"
#include "skinmesh/SkinMesh.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace skin_mesh_draw_bench {

namespace {

using bench::DemoWorldOnDevice;
using bench::SecondsPerCall;

constexpr math::Vec3 kEye{0, 160, -520}, kAt{0, 70, 0};
constexpr math::Vec3 kAway{0, -5000, 0};
constexpr const char* kModel = "models\\manekin\\manekin.x";

void Show(const std::vector<ObjectRecord*>& shown, const std::vector<ObjectRecord*>& hidden) {
    for (size_t i = 0; i < shown.size(); ++i)
        SetObjectPosition(shown[i], bench::CrowdSpot(int(i), int(shown.size())));
    for (ObjectRecord* h : hidden)
        SetObjectPosition(h, kAway);
}

void UpdateNodeMatrices(const std::vector<ObjectRecord*>& characters) {
    for (ObjectRecord* h : characters)
        h->SkinMesh()->UpdateNodeMatrices();
}

void BM_SkinnedCharactersBesideStatic(benchmark::State& state) {
    const int n = int(state.range(0));
    DemoWorldOnDevice world("skinned draw bench", 640, 480);
    UpdateObjects = false;
    UpdateBezier = false;
    SimpleRender = false;
    if (!world.Start()) {
        state.SkipWithError("no device or no demo world");
        return;
    }
    const std::vector<ObjectRecord*> skinned = bench::AddCrowd(OT_SKINMESH, kModel, n, kAway);
    const std::vector<ObjectRecord*> still = bench::AddCrowd(OT_MESH, kModel, n, kAway);
    if (int(skinned.size()) != n || int(still.size()) != n) {
        state.SkipWithError("the characters were not created");
        return;
    }
    auto skinnedFrame = [&] {
        UpdateNodeMatrices(skinned);
        DemoWorldOnDevice::FrameAt(kEye, kAt);
    };
    auto staticFrame = [] { DemoWorldOnDevice::FrameAt(kEye, kAt); };
    // Past the level start's one-time steps, each set drawn a few times.
    Show(skinned, still);
    for (int i = 0; i < 260; ++i)
        skinnedFrame();
    Show(still, skinned);
    for (int i = 0; i < 5; ++i)
        staticFrame();

    uint64_t allocations = 0;
    double skinnedSeconds = 0, staticSeconds = 0;
    for (auto _ : state) {
        Show(skinned, still);
        skinnedFrame(); // the new places seen once
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        const double frame = SecondsPerCall(1, skinnedFrame);
        allocations += g_Allocations.load(std::memory_order_relaxed) - before;
        skinnedSeconds += frame;
        state.SetIterationTime(frame);
        Show(still, skinned);
        staticFrame();
        staticSeconds += SecondsPerCall(1, staticFrame);
    }
    Show(skinned, still);
    const double matrices = SecondsPerCall(200, [&] { UpdateNodeMatrices(skinned); });
    const double iterations = double(state.iterations());
    state.counters["skinned_ms"] = skinnedSeconds / iterations * 1000.0;
    state.counters["static_ms"] = staticSeconds / iterations * 1000.0;
    state.counters["skinned_vs_static"] = skinnedSeconds / staticSeconds;
    state.counters["node_matrices_us"] = matrices / double(n) * 1e6;
    state.counters["allocations"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SkinnedCharactersBesideStatic)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

} // namespace skin_mesh_draw_bench
