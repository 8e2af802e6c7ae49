// The window and device that drawing tests and benchmarks run on: SDL's
// offscreen driver and the back buffer of tests/HeadlessGfx.h. Where no
// window or device can be made, `dev` stays null (benchmarks skip, tests
// fail on it).
#pragma once

#include <cstdlib>
#include <memory>

#include "platform/gfx/Device.h"
#include "platform/window/Window.h"
#include "tests/HeadlessGfx.h"

namespace support {

struct HeadlessDevice {
    // The window keeps its default size unless one is given.
    HeadlessDevice(const char* title, unsigned width, unsigned height, int windowWidth = 0,
                   int windowHeight = 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window::CreateParams p;
        p.title = title;
        if (windowWidth > 0 && windowHeight > 0) {
            p.width = windowWidth;
            p.height = windowHeight;
        }
        win = window::CreateWindow(p);
        d3d = win ? gfx::CreateInterface() : nullptr;
        if (!d3d) return;
        gfx::PresentParameters pp = HeadlessPresentParams(width, height);
        d3d->CreateDevice(0, gfx::DeviceType::Hal, win.get(), gfx::create::HardwareVertexProcessing, &pp,
                          &dev);
    }
    ~HeadlessDevice() {
        if (dev) dev->Release();
        if (d3d) d3d->Release();
    }
    HeadlessDevice(const HeadlessDevice&) = delete;
    HeadlessDevice& operator=(const HeadlessDevice&) = delete;

    std::unique_ptr<window::Window> win;
    gfx::Interface* d3d = nullptr;
    gfx::Device* dev = nullptr;
};

} // namespace support
