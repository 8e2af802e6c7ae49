// Per-frame paths of the window and graphics layers: the message pump's
// empty poll, the shadow render state, and a cleared and presented frame on
// the headless device.
// Benchmarks that draw report wall time: llvmpipe rasterises on threads of
// its own, which the CPU time of this thread leaves out.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/RenderStateCache.h"
#include "platform/window/Window.h"
#include "tests/support/HeadlessDevice.h"

namespace {

void BM_RenderStateSetAndApply(benchmark::State& state) {
    gfx::RenderStateCache cache;
    cache.Apply([](gfx::RenderState, uint32_t) {});
    uint32_t flip = 0;
    for (auto _ : state) {
        flip ^= 1;
        // A pass's typical states: half change, half are set to what they hold.
        for (uint32_t i = 0; i < 20; ++i)
            cache.Set(gfx::RenderState(i), (i & 1) ? flip : cache.Get(gfx::RenderState(i)));
        uint32_t sent = 0;
        cache.Apply([&](gfx::RenderState, uint32_t) { ++sent; });
        benchmark::DoNotOptimize(sent);
    }
}
BENCHMARK(BM_RenderStateSetAndApply);

void BM_PeekMessageEmptyQueue(benchmark::State& state) {
    support::HeadlessDevice h("bench", 640, 480);
    if (!h.win) {
        state.SkipWithError("no window");
        return;
    }
    window::Message m;
    for (auto _ : state)
        benchmark::DoNotOptimize(window::PeekMessage(m));
}
BENCHMARK(BM_PeekMessageEmptyQueue);

void BM_ClearBeginEndPresent(benchmark::State& state) {
    support::HeadlessDevice h("bench", 640, 480);
    if (!h.dev) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        h.dev->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer | gfx::clear::Stencil, 0, 1.0f, 0);
        h.dev->BeginScene();
        h.dev->EndScene();
        h.dev->Present();
    }
}
BENCHMARK(BM_ClearBeginEndPresent)->UseRealTime();

// A reset asking for the back buffer the device already has, 1280x1024 with
// depth and stencil, and a present: what the game's first reset after making
// the device costs at start-up.
void BM_ResetWithUnchangedBackBuffer(benchmark::State& state) {
    support::HeadlessDevice h("bench", 1280, 1024);
    if (!h.dev) {
        state.SkipWithError("no device");
        return;
    }
    gfx::PresentParameters pp = h.dev->GetPresentParameters();
    for (auto _ : state) {
        if (h.dev->Reset(&pp) != gfx::Result::Ok) state.SkipWithError("reset failed");
        h.dev->Present();
    }
}
BENCHMARK(BM_ResetWithUnchangedBackBuffer)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A 512x512 A8R8G8B8 texture's top level written and unlocked (sent to the
// driver): what loading a world does for each of its textures.
void BM_UploadTextureLevel(benchmark::State& state) {
    support::HeadlessDevice h("bench", 640, 480);
    gfx::Texture* texture = nullptr;
    if (!h.dev || h.dev->CreateTexture(512, 512, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &texture) !=
                      gfx::Result::Ok) {
        state.SkipWithError("no texture");
        return;
    }
    uint32_t value = 0;
    for (auto _ : state) {
        gfx::LockedRect lr;
        texture->LockRect(0, &lr, nullptr, 0);
        ++value;
        static_cast<uint32_t*>(lr.pBits)[value % (512 * 512)] = value;
        texture->UnlockRect(0);
    }
    texture->Release();
    state.SetBytesProcessed(int64_t(state.iterations()) * 512 * 512 * 4);
}
BENCHMARK(BM_UploadTextureLevel)->Unit(benchmark::kMicrosecond);

// A 256x256 A8R8G8B8 texture with its eight levels made, each level written
// and unlocked, and released: what loading one texture file does.
void BM_CreateFilledTexture(benchmark::State& state) {
    support::HeadlessDevice h("bench", 640, 480);
    if (!h.dev) {
        state.SkipWithError("no device");
        return;
    }
    uint32_t value = 0;
    for (auto _ : state) {
        gfx::Texture* texture = nullptr;
        if (h.dev->CreateTexture(256, 256, 0, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &texture) !=
            gfx::Result::Ok) {
            state.SkipWithError("no texture");
            break;
        }
        for (uint32_t level = 0; level < texture->LevelCount(); ++level) {
            gfx::LockedRect lr;
            texture->LockRect(level, &lr, nullptr, 0);
            const uint32_t edge = texture->Width(level);
            for (uint32_t y = 0; y < edge; ++y)
                std::fill_n(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch), edge,
                            ++value);
            texture->UnlockRect(level);
        }
        texture->Release();
    }
}
BENCHMARK(BM_CreateFilledTexture)->Unit(benchmark::kMicrosecond);

} // namespace
