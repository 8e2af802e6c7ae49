// The effects' drawing preparation: FxMgr::BuildSpriteBuffers over 1919 live
// sprites on 32 textures with the ribbons of 128 sparks (BuildSparks: the
// table's 2047 slots full), beside Irrlicht's particle system (null driver)
// building the camera-facing quads of as many particles; then FxMgr::Render
// submitting the same on the headless device; then the same effects in the
// demo world, the frame driver's whole frame with them beside one frame of
// the fastest pipeline of the same view without them. Reported: our build
// against theirs (good: not above 1), with and without the device's share
// (mapping and unmapping the GL buffers the build writes into) that their
// null driver does not have; the frame with the effects against the
// fastest frame; and our allocations per frame (none of ours: those counted
// are the driver's, one a buffer mapping).
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/D3DMain.h"
#include "app/Options.h"
#include "bench/Allocations.h"
#include "bench/DemoWorldOnDevice.h"
#include "bench/IrrlichtParticles.h"
#include "render/FxMgr.h"
#include "tests/support/HeadlessDevice.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace {

constexpr int kSparks = 128;
constexpr int kSprites = FxMgr::MAX_INSTANCES - 1 - kSparks;
constexpr int kTextures = 32;

// Fills every instance slot: 1919 sprites (colour and opacity keys over
// life, half of them animated, the three blends) on 32 textures and 128
// sparks, in a box of 800 x 200 x 700 around `centre`. `plain` sprites have
// one colour and one opacity key and no atlas, as the peer's particles: what
// is left is the batching and the quads.
void FillEffects(const math::Vec3& centre, bool plain = false) {
    for (int i = 1; i <= kSprites + kSparks; ++i) {
        FxInstance& fx = *g_FxMgr.Instance(i);
        FxInstanceCold& keys = g_FxMgr.Cold(i);
        fx.Zero();
        keys.Zero();
        fx.bInUse = 1;
        fx.dwIndex = uint32_t(i);
        fx.bVisibleEnabled = 1;
        // Lives long enough for the whole run, each at another age.
        fx.fLifeTotal = 1e6f;
        fx.fLifeLeft = fx.fLifeTotal * float(i % 97 + 1) / 98.0f;
        fx.vPosition = fx.vRenderPosition =
            centre + math::Vec3{float(i % 800 - 400), float(i % 200 - 100), float(i % 700 - 350)};
        fx.vHistory[1] = fx.vPosition - math::Vec3{0, 0, 4};
        fx.vDirection = {0, 0, 1};
        fx.vQuadUp = {0, 1, 0};
        fx.vQuadRight = {1, 0, 0};
        if (i > kSprites) {
            fx.dwType = FX_SPARK;
            continue;
        }
        fx.dwType = FX_SPRITE;
        fx.dwTextureId = uint32_t(1 + i % kTextures);
        fx.vSize = fx.vScale = {8, 8, 1};
        fx.dwBlendFlags = uint32_t(i % 3);
        // Colour and opacity keys over life, as the effect files give them.
        keys.vColors[0] = {255, 200, 100};
        keys.vColors[1] = {120, 120, 120};
        keys.vColors[2] = {60, 60, 60};
        keys.fColorTimes[1] = 0.5f;
        keys.fColorTimes[2] = 1.0f;
        keys.dwColorCount = 3;
        FxMgr::PackColorKeys(&keys);
        keys.fAlphas[0] = 255;
        keys.fAlphas[1] = 0;
        keys.dwAlphaCount = 2;
        fx.bAnimatedTexture = uint8_t(i % 2);
        if (plain) {
            keys.dwColorCount = keys.dwAlphaCount = 1;
            fx.bAnimatedTexture = 0;
        }
        fx.fFrameTime = 0.05f;
        fx.fCycleTime = 1.6f;
    }
}

struct FxScene : support::HeadlessDevice {
    explicit FxScene(bool plain = false) : HeadlessDevice("fx draw bench", 640, 480) {
        if (!dev) return;
        g_pD3DInterface = dev;
        g_FxMgr.Init();
        g_Camera.SetPosition({0, 0, -900});
        g_Engine.m_fFrameTime = 0.02f;
        AddFX = DrawFX = UpdateModels = true;
        FillEffects({0, 0, 0}, plain);
        g_FxMgr.Update(); // distances and culling
    }
    ~FxScene() {
        if (!dev) return;
        g_FxMgr.Destroy();
        g_pD3DInterface = nullptr;
    }
};

template <class Step>
void Measure(benchmark::State& state, Step step, double* seconds, uint64_t* allocations) {
    for (auto _ : state) {
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        const auto start = std::chrono::steady_clock::now();
        step();
        *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        *allocations += g_Allocations.load(std::memory_order_relaxed) - before;
    }
}

// The device's own share of a build: locking and unlocking the batch and
// spark buffers (the GL buffers mapped and unmapped; the build writes the
// vertices straight into them). Irrlicht's null driver has no such step,
// so the like-for-like ratio leaves it out.
double UploadSeconds(int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < FxMgr::MAX_BATCHES; ++i) {
            const SpriteBatch& b = g_FxMgr.Batch(i);
            void* data = nullptr;
            if (!b.dwQuadCount || !b.pVB ||
                b.pVB->Lock(0, b.dwQuadCount * 6 * sizeof(FxSpriteVertex), &data, gfx::lock::Discard) !=
                    gfx::Result::Ok)
                continue;
            b.pVB->Unlock();
        }
        void* data = nullptr;
        gfx::VertexBuffer* sparks = g_FxMgr.SparkBuffer();
        if (g_FxMgr.SparkCount() && sparks &&
            sparks->Lock(0, g_FxMgr.SparkCount() * FxMgr::SPARK_VERTICES * sizeof(FxSparkVertex), &data,
                         gfx::lock::Discard) == gfx::Result::Ok)
            sparks->Unlock();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BuildBesideIrrlicht(benchmark::State& state, bool plain) {
    FxScene scene(plain);
    if (!scene.dev) {
        state.SkipWithError("no device");
        return;
    }
    g_FxMgr.BuildSpriteBuffers(); // the buffers made
    double seconds = 0;
    uint64_t allocations = 0;
    Measure(
        state,
        [] {
            g_FxMgr.BuildSpriteBuffers();
            g_FxMgr.BuildSparks();
        },
        &seconds, &allocations);
    const double n = double(state.iterations());
    uint32_t quads = 0;
    for (int i = 0; i < FxMgr::MAX_BATCHES; ++i)
        quads += g_FxMgr.Batch(i).dwQuadCount;
    const double ours = seconds / n;
    const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
    const double upload = UploadSeconds(int(state.iterations()));
    // The locks alone, to set beside the build's allocations.
    state.counters["upload_allocations"] =
        double(g_Allocations.load(std::memory_order_relaxed) - before) / double(state.iterations());
    state.counters["quads"] = double(quads);
    state.counters["sparks"] = double(g_FxMgr.SparkCount());
    state.counters["ours_ms"] = ours * 1000.0;
    state.counters["upload_ms"] = upload * 1000.0;
    state.counters["allocations"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
#ifdef ZT_HAVE_IRRLICHT
    // As many builds as ours, on the same clock.
    int theirQuads = 0;
    const double theirs = IrrlichtParticleQuads(int(state.iterations()), kSprites, &theirQuads);
    state.counters["irrlicht_ms"] = theirs * 1000.0;
    state.counters["irrlicht_quads"] = double(theirQuads);
    if (theirs > 0.0) {
        // With the device's share, then without it (the null driver's side
        // of the same work).
        state.counters["ours_vs_irrlicht"] = ours / theirs;
        state.counters["build_vs_irrlicht"] = (ours - upload) / theirs;
    }
#endif
}

void BM_FxBuildSpriteBuffers(benchmark::State& state) {
    BuildBesideIrrlicht(state, false);
}
BENCHMARK(BM_FxBuildSpriteBuffers)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same without colour and opacity over life or atlas frames: the share
// of the ratio above that the batching and the six-vertex quads make.
void BM_FxBuildSpriteBuffersOneKey(benchmark::State& state) {
    BuildBesideIrrlicht(state, true);
}
BENCHMARK(BM_FxBuildSpriteBuffersOneKey)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Submitting the built batches and sparks (the device's own work included as
// far as the driver does it on submission).
void BM_FxRender(benchmark::State& state) {
    FxScene scene;
    if (!scene.dev) {
        state.SkipWithError("no device");
        return;
    }
    g_FxMgr.BuildSpriteBuffers();
    g_FxMgr.BuildSparks();
    g_FxMgr.Render(); // the device's programs made
    double seconds = 0;
    uint64_t allocations = 0;
    Measure(
        state,
        [&] {
            scene.dev->BeginScene();
            g_FxMgr.Render();
            scene.dev->EndScene();
        },
        &seconds, &allocations);
    state.counters["ours_ms"] = seconds / double(state.iterations()) * 1000.0;
    state.counters["allocations"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FxRender)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same effects over the demo world seen from its overview: the frame
// driver's whole frame with them (built, drawn, presented) against one frame
// of the fastest pipeline of the same view without them
// ("fx_frame_vs_fastest"; the rasterising of 1919 blended quads on llvmpipe
// is most of the difference, FxMgr::Render's own submission is BM_FxRender).
class FxWorld : public bench::DemoWorldOnDevice {
  public:
    FxWorld() : DemoWorldOnDevice("fx frame bench", 640, 480) {
        UpdateObjects = false; // no object starts its own effect again
        UpdateBezier = false;
        SimpleRender = true;
        Start();
    }
    ~FxWorld() override { DrawFX = true; }
};

void BM_FxFrameBesideFastestFrame(benchmark::State& state) {
    FxWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no device or no demo world");
        return;
    }
    // Past the level start's one-time steps.
    for (int i = 0; i < 260; ++i)
        FxWorld::OverviewFrame();
    g_FxMgr.KillAll();
    FillEffects(FxWorld::kOverviewAt);
    constexpr int kCalls = 30;
    DrawFX = false;
    const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
    const double fastest = bench::SecondsPerCall(kCalls, FxWorld::OverviewFrame);
    const double fastestAllocations = double(g_Allocations.load(std::memory_order_relaxed) - before) / kCalls;
    DrawFX = true;
    for (int i = 0; i < 5; ++i)
        FxWorld::OverviewFrame();
    double seconds = 0;
    uint64_t allocations = 0;
    Measure(state, FxWorld::OverviewFrame, &seconds, &allocations);
    const double n = double(state.iterations());
    state.counters["fastest_ms"] = fastest * 1000.0;
    state.counters["with_fx_ms"] = seconds / n * 1000.0;
    state.counters["fx_frame_vs_fastest"] = seconds / n / fastest;
    // The frame's own allocations (the driver's among them) beside the
    // fastest frame's.
    state.counters["allocations"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["fastest_allocations"] = fastestAllocations;
}
BENCHMARK(BM_FxFrameBesideFastestFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
