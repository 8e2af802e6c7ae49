// The laser beams' frame: LaserMgr::Update with the table full (256 beams of
// 100 units, so the specks stop at their limit of 4095) and with two beams
// (as a world shows them: the fixed cost of a frame), writing both vertex
// buffers of the headless device, beside the effects' frame (FxMgr::Update
// and FxMgr::BuildSpriteBuffers) over its whole table of 2047 sprites.
// Reported in one run: the time per written quad of the lasers against that
// of the effects ("laser_quad_vs_fx_quad"; good: not above 1, both are
// camera-facing quads filled into a locked buffer), the heap allocations
// of the lasers' own steps per frame (filling, scattering and filling again
// into memory of the benchmark's: "own_allocations", good: 0) and of the
// whole update with the device's buffer locks ("update_allocations": what
// the graphics driver allocates when a buffer is locked and sent shows here).
#include <benchmark/benchmark.h>

#include <chrono>

#include "actors/weapons/LaserMgr.h"
#include "app/D3DMain.h"
#include "app/Options.h"
#include "app/Orientation.h"
#include "bench/Allocations.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "tests/support/HeadlessDevice.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace {

constexpr int kFxSprites = FxMgr::MAX_INSTANCES - 1;

void FillSprites() {
    for (int i = 1; i <= kFxSprites; ++i) {
        FxInstance& fx = *g_FxMgr.Instance(i);
        FxInstanceCold& keys = g_FxMgr.Cold(i);
        fx.Zero();
        keys.Zero();
        fx.bInUse = 1;
        fx.dwIndex = uint32_t(i);
        fx.bVisibleEnabled = 1;
        fx.fLifeTotal = 1e6f;
        fx.fLifeLeft = fx.fLifeTotal * float(i % 97 + 1) / 98.0f;
        fx.vPosition =
            fx.vRenderPosition = {float(i % 800 - 400), float(i % 200 - 100), float(i % 700 - 350)};
        fx.vDirection = {0, 0, 1};
        fx.vQuadUp = {0, 1, 0};
        fx.vQuadRight = {1, 0, 0};
        fx.dwType = FX_SPRITE;
        fx.dwTextureId = uint32_t(1 + i % 8);
        fx.vSize = fx.vScale = {8, 8, 1};
        fx.dwBlendFlags = uint32_t(i % 3);
        keys.vColors[0] = {255, 200, 100};
        keys.dwColorCount = 1;
        FxMgr::PackColorKeys(&keys);
        keys.fAlphas[0] = 255;
        keys.dwAlphaCount = 1;
    }
}

struct Scene : support::HeadlessDevice {
    explicit Scene(uint32_t beams) : HeadlessDevice("laser bench", 640, 480) {
        if (!dev) return;
        g_pD3DInterface = dev;
        g_Camera.SetPosition({0, 0, -900});
        g_Engine.m_fFrameTime = 0.02f;
        os::Srand(1);
        g_LaserMgr.Init();
        for (uint32_t i = 0; i < beams; ++i) {
            const float x = float(i % 16) * 40.0f - 300.0f, y = float(i / 16) * 20.0f - 160.0f;
            g_LaserMgr.AddBeam({x, y, 0}, {x + 30.0f, y - 10.0f, 95.0f}, 0x20FF40u + i, 0);
        }
        AddFX = DrawFX = UpdateModels = true;
        g_FxMgr.Init();
        FillSprites();
    }
    ~Scene() {
        if (!dev) return;
        g_LaserMgr.Release();
        g_FxMgr.Destroy();
        g_pD3DInterface = nullptr;
    }
};

LaserMgr::Vertex g_BeamVertices[LaserMgr::MAX_BEAMS * LaserMgr::BEAM_VERTICES];
LaserMgr::Vertex g_SpeckVertices[LaserMgr::MAX_SPECKS * LaserMgr::SPECK_VERTICES];

void BM_LaserUpdateBesideFxUpdate(benchmark::State& state) {
    const uint32_t beams = uint32_t(state.range(0));
    Scene scene(beams);
    if (!scene.dev) {
        state.SkipWithError("no device");
        return;
    }
    g_LaserMgr.Update();
    if (g_LaserMgr.m_dwNumBeams != beams ||
        (beams == LaserMgr::MAX_BEAMS && g_LaserMgr.m_dwNumSpecks != LaserMgr::SPECK_LIMIT)) {
        state.SkipWithError("the table does not hold the beams asked for");
        return;
    }
    double laser = 0, fx = 0;
    uint64_t allocations = 0, own = 0;
    const orientation& view = g_Camera.Orientation();
    for (auto _ : state) {
        const uint64_t start = g_Allocations.load(std::memory_order_relaxed);
        benchmark::DoNotOptimize(g_LaserMgr.FillBeams(g_BeamVertices));
        g_LaserMgr.ScatterSpecks();
        g_LaserMgr.FillSpecks(g_SpeckVertices, view.right, view.up);
        benchmark::ClobberMemory();
        own += g_Allocations.load(std::memory_order_relaxed) - start;
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        auto t0 = std::chrono::steady_clock::now();
        g_LaserMgr.Update();
        auto t1 = std::chrono::steady_clock::now();
        allocations += g_Allocations.load(std::memory_order_relaxed) - before;
        g_FxMgr.Update();
        g_FxMgr.BuildSpriteBuffers();
        auto t2 = std::chrono::steady_clock::now();
        laser += std::chrono::duration<double>(t1 - t0).count();
        fx += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    uint32_t fxQuads = 0;
    for (int i = 0; i < FxMgr::MAX_BATCHES; ++i)
        fxQuads += g_FxMgr.Batch(i).dwQuadCount;
    const double laserQuads = double(g_LaserMgr.m_dwNumBeams * 2 + g_LaserMgr.m_dwNumSpecks);
    state.counters["laser_ms"] = laser / n * 1000.0;
    state.counters["fx_ms"] = fx / n * 1000.0;
    state.counters["laser_quads"] = laserQuads;
    state.counters["fx_quads"] = double(fxQuads);
    if (fx > 0.0 && fxQuads > 0)
        state.counters["laser_quad_vs_fx_quad"] = (laser / laserQuads) / (fx / double(fxQuads));
    state.counters["own_allocations"] = benchmark::Counter(double(own), benchmark::Counter::kAvgIterations);
    state.counters["update_allocations"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LaserUpdateBesideFxUpdate)
    ->Arg(LaserMgr::MAX_BEAMS)
    ->Arg(2)
    ->ArgName("beams")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
