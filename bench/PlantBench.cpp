// The grass of the yard on the program's own device headless (llvmpipe),
// each measure a ratio to a bound of the work itself, with the heap
// allocations per call (good: 0 for the per-frame steps):
// - "refill_vs_copy": one refill of the full 128 x 128 window over a grid of
//   grass everywhere (lock, 36 vertices a cell written, unlock and upload)
//   beside a plain copy of the same 18 MB;
// - "sway_vs_plain": the grass pass drawing that window swaying (two-weight
//   vertex blending) beside the same vertices drawn without blending, each
//   drawn and waited for;
// - "build_vs_fastest": building the yard's grid (48 x 48 cells, two
//   segment tests each, the file written) beside one frame of the fastest
//   pipeline from the lawn;
// - "update_allocations": the grass update of a frame whose camera stays in
//   its square (sway, flies), the per-frame path.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "app/D3DMain.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "bench/DemoWorldOnDevice.h"
#include "platform/gfx/Draw.h"
#include "platform/os/Os.h"
#include "render/PlantMgr.h"

namespace plant_bench {

namespace {

const math::Vec3 kEye{0, 120, 1200}, kAt{0, 0, 1500};

class YardWorld : public bench::DemoWorldOnDevice {
  public:
    YardWorld() : DemoWorldOnDevice("grass bench", 640, 480) {
        SimpleRender = false;
        UpdateBezier = false;
        DrawGrass = true;
        UsePS20 = false;
        if (!Start("worlds\\yard.w")) return;
        for (int i = 0; i < 260; ++i)
            FrameAt(kEye, kAt);
    }
};

// A grid of 128 x 128 cells of grass around the origin, every cell the same
// tuft, filling the window of a camera at its middle.
void FullGrid(EPlantMgr& m) {
    m.AllocateGrid(EPlantMgr::WINDOW, EPlantMgr::WINDOW);
    m.m_vOrigin = math::Vec3(0, 0, 0);
    m.m_vSize = math::Vec3(64.0f * EPlantMgr::WINDOW, 512, 64.0f * EPlantMgr::WINDOW);
    os::Srand(7);
    for (uint32_t r = 0; r < m.m_dwHeight; ++r) {
        for (uint32_t c = 0; c < m.m_dwWidth; ++c) {
            strPlant& cell = *m.Cell(c, r);
            const math::Vec3 P(64.0f * float(c) - 4064.0f, 0, 64.0f * float(r) - 4064.0f);
            std::memcpy(cell.vPoint, P.data(), 12);
            cell.dwLit = 0x00A0C080u;
            cell.bSunVisible = 1;
            m.BuildTuft(cell, P);
        }
    }
    m.m_vCamera = math::Vec3(0, 50, 0);
    m.m_iLastWindowX = m.m_iLastWindowZ = 0;
    g_pD3DInterface->CreateVertexBuffer(EPlantMgr::GRASS_BUFFER_BYTES, gfx::usage::WriteOnly,
                                        EPlantMgr::GRASS_FVF, gfx::Pool::Managed, m.m_Slot.pBuffer.put());
    m.m_dwWindow = EPlantMgr::WINDOW;
}

// The yard on the device with a full grid of its own beside the world's;
// false (the benchmark skipped) when either could not be made.
bool FullGridOnYard(benchmark::State& state, const YardWorld& world, EPlantMgr& m) {
    if (!world.Ready()) {
        state.SkipWithError("no device or no yard");
        return false;
    }
    FullGrid(m);
    if (!m.m_Slot.pBuffer) {
        state.SkipWithError("no vertex buffer");
        return false;
    }
    return true;
}

void BM_GrassRefill(benchmark::State& state) {
    YardWorld world;
    EPlantMgr m;
    if (!FullGridOnYard(state, world, m)) return;
    std::vector<uint8_t> from(EPlantMgr::GRASS_BUFFER_BYTES, 1), to(EPlantMgr::GRASS_BUFFER_BYTES, 0);
    constexpr int kCalls = 5;
    const double copy = bench::SecondsPerCall(kCalls, [&] {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        from[0] ^= to[1];
    });
    const bench::PerCall refill = bench::TimeIterations(state, [&] { m.FillGrassBuffer(); });
    state.counters["refill_vs_copy"] = refill.seconds / copy;
    state.counters["refill_ms"] = refill.seconds * 1000.0;
    state.counters["copy_ms"] = copy * 1000.0;
    state.counters["cells"] = m.m_Slot.dwCount;
    state.counters["allocations"] = refill.allocations;
    m.Release();
}
BENCHMARK(BM_GrassRefill)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GrassDraw(benchmark::State& state) {
    YardWorld world;
    EPlantMgr m;
    if (!FullGridOnYard(state, world, m)) return;
    m.FillGrassBuffer();
    m.m_bReady = 1;
    m.m_fTime = 1.5f;
    m.UpdateSway();
    gfx::Device* dev = g_pD3DInterface;
    std::vector<uint32_t> pixel(size_t(640) * 480);
    auto drawn = [&](auto draw) {
        dev->BeginScene();
        draw();
        dev->EndScene();
        // Waits for the drawing.
        dev->ReadPixels(g_pBackBufferSurface, pixel.data(), 640);
    };
    // The same vertices, states and texture without blending: world matrix 0
    // alone.
    auto plain = [&] {
        dev->SetRenderState(gfx::RenderState::VertexBlend, 0);
        dev->SetTransform(gfx::TransformState::World, math::MatrixIdentity());
        dev->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
        dev->SetRenderState(gfx::RenderState::AlphaTestEnable, 1);
        dev->SetRenderState(gfx::RenderState::AlphaRef, 0x77);
        dev->SetRenderState(gfx::RenderState::CullMode, gfx::StateValue(gfx::Cull::None));
        dev->SetFVF(EPlantMgr::GRASS_FVF);
        dev->SetStreamSource(0, m.m_Slot.pBuffer, 0, sizeof(GrassVertex));
        dev->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, m.m_Slot.dwCount * 12);
    };
    constexpr int kCalls = 5;
    // Warm both: the driver builds each program variant on its first draw.
    drawn(plain);
    drawn([&] { m.Render(); });
    const uint64_t plainBefore = g_Allocations.load();
    const double reference = bench::SecondsPerCall(kCalls, [&] { drawn(plain); });
    const double plainAllocations = double(g_Allocations.load() - plainBefore) / kCalls;
    const bench::PerCall sway = bench::TimeIterations(state, [&] { drawn([&] { m.Render(); }); });
    state.counters["sway_vs_plain"] = sway.seconds / reference;
    state.counters["sway_ms"] = sway.seconds * 1000.0;
    state.counters["plain_ms"] = reference * 1000.0;
    state.counters["triangles"] = m.m_Slot.dwCount * 12.0;
    // Both sides draw through the driver, whose own allocations the counter
    // sees: the sway's share is the difference.
    state.counters["allocations"] = sway.allocations;
    state.counters["plain_allocations"] = plainAllocations;
    m.Release();
}
BENCHMARK(BM_GrassDraw)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildGrass(benchmark::State& state) {
    YardWorld world;
    if (!world.Ready() || !g_PlantMgr.m_pPlants) {
        state.SkipWithError("no device, no yard or no grass");
        return;
    }
    SimpleRender = true;
    constexpr int kCalls = 10;
    const double fastest = bench::SecondsPerCall(kCalls, [] { YardWorld::FrameAt(kEye, kAt); });
    SimpleRender = false;
    char name[512];
    g_PlantMgr.GrassFileName(name);
    const bench::PerCall build = bench::TimeIterations(state, [&] {
        os::DeleteFile(name);
        g_PlantMgr.BuildGrass();
    });
    state.counters["build_vs_fastest"] = build.seconds / fastest;
    state.counters["build_ms"] = build.seconds * 1000.0;
    state.counters["fastest_ms"] = fastest * 1000.0;
    // The per-frame update with the camera staying in its square, after
    // the first, which makes the buffer and fills it.
    g_PlantMgr.Init();
    g_PlantMgr.Update();
    const uint64_t before = g_Allocations.load();
    for (int i = 0; i < 100; ++i) {
        g_Engine.m_fFrameTime = 1.0f / 60.0f;
        g_PlantMgr.Update();
    }
    state.counters["update_allocations"] = double(g_Allocations.load() - before) / 100.0;
}
BENCHMARK(BM_BuildGrass)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

} // namespace plant_bench
