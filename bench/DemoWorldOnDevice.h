// The demo world on the program's own device headless (llvmpipe), in a copy
// of the data directory, for the benchmarks that time whole frames or the
// renderer's passes: the engine started as the program starts it, each frame
// one pass of the main loop. Where no window or
// device can be made, or the world does not start, Ready() is false and the
// benchmark skips.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "bench/Allocations.h"
#include "game/frame/MainGame.h"
#include "platform/math/Math.h"
#include "render/Renderer.h"
#include "tests/support/EngineStart.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace bench {

class DemoWorldOnDevice {
  public:
    // Over the room from its south-west corner: most of the world in view.
    static constexpr math::Vec3 kOverviewEye{-450, 300, -450}, kOverviewAt{0, 60, 0};

    // `name` names the window and the data copy. Set the options that the
    // device reads before constructing, those that the world start reads
    // before Start().
    DemoWorldOnDevice(const std::string& name, unsigned width, unsigned height)
        : m_data(name), m_engine(name, width, height) {
        if (m_engine.Started()) g_Console.SetNumConsoleLines(0);
        g_MainGame.m_bGameStarted = true;
    }
    virtual ~DemoWorldOnDevice() { g_MainGame.m_bGameStarted = false; }
    DemoWorldOnDevice(const DemoWorldOnDevice&) = delete;
    DemoWorldOnDevice& operator=(const DemoWorldOnDevice&) = delete;

    // Starts the demo world (or another of the data's worlds); false
    // without a device.
    bool Start(const char* world = "worlds\\test.w") {
        m_ready = m_engine.Started() && g_Engine.StartWorld(world);
        return m_ready;
    }
    bool Ready() const { return m_ready; }

    // The camera at `eye` looking at `at`.
    static void Place(const math::Vec3& eye, const math::Vec3& at) {
        orientation o;
        o.SetDirection(math::Vec3Normalize(at - eye));
        g_Camera.SetPosition(eye);
        g_Camera.SetOrientation(o);
    }
    // One pass of the main loop: the engine frame, the game's update and the
    // frame driver.
    static void Frame() {
        g_Engine.EngineFrameTiming();
        g_Engine.EngineFrame();
        g_MainGame.Update();
        g_D3DMain.RenderFrame();
    }
    static void FrameAt(const math::Vec3& eye, const math::Vec3& at) {
        Place(eye, at);
        Frame();
    }
    static void OverviewFrame() { FrameAt(kOverviewEye, kOverviewAt); }

  private:
    support::DataCopy m_data;
    support::EngineOnDevice m_engine;
    bool m_ready = false;
};

// Seconds per call of `step`, over `calls` calls.
template <class Step> double SecondsPerCall(int calls, Step step) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

// Runs `step` once per benchmark iteration: the mean seconds and heap
// allocations of a call.
struct PerCall {
    double seconds = 0, allocations = 0;
};
template <class Step> PerCall TimeIterations(benchmark::State& state, Step step) {
    double seconds = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        const auto start = std::chrono::steady_clock::now();
        {
            const TraceAllocations trace;
            step();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        allocations += g_Allocations.load(std::memory_order_relaxed) - before;
    }
    const double n = double(state.iterations());
    return {seconds / n, double(allocations) / n};
}

} // namespace bench
