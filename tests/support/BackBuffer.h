// A frame drawn on the headless device and read back: the back buffer
// cleared to a marker colour, `draw` run inside a scene, the pixels read
// top-down with their alpha dropped (0x00RRGGBB).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/D3DMain.h"
#include "platform/gfx/Draw.h"

namespace support {

template <class Draw>
std::vector<uint32_t> DrawnFrame(uint32_t width, uint32_t height, uint32_t marker, Draw draw) {
    gfx::Device* d = g_pD3DInterface;
    d->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, marker, 1.0f, 0);
    d->BeginScene();
    draw();
    d->EndScene();
    std::vector<uint32_t> px(size_t(width) * height, 0xDEADBEEF);
    EXPECT_EQ(d->ReadPixels(g_pBackBufferSurface, px.data(), width), gfx::Result::Ok);
    for (uint32_t& c : px)
        c &= 0xFFFFFF;
    return px;
}

} // namespace support
