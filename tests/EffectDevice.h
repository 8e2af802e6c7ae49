// A real device headless for the effect tests: a small back buffer, pixel
// read-back, 1 x 1 textures of one colour, and effects made from text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/effect/Effect.h"
#include "platform/gfx/Draw.h"
#include "tests/support/HeadlessDevice.h"

struct EffectDevice : support::HeadlessDevice {
    static constexpr uint32_t kW = 32, kH = 32;

    EffectDevice() : HeadlessDevice("effect test", kW, kH) {}
    ~EffectDevice() {
        for (gfx::Texture* t : textures)
            t->Release();
    }
    EffectDevice(const EffectDevice&) = delete;
    EffectDevice& operator=(const EffectDevice&) = delete;

    // The effect of a text, or null with the error reported as a failure.
    effect::Effect* Make(const std::string& text, const char* name = "fx\\test.glfx") {
        effect::Effect* e = nullptr;
        std::string errors;
        const gfx::Result r = effect::CreateEffect(dev, text, name, 0, &e, &errors);
        EXPECT_EQ(r, gfx::Result::Ok) << errors;
        return e;
    }

    std::vector<uint32_t> Read() {
        std::vector<uint32_t> px(kW * kH, 0);
        gfx::Surface* bb = nullptr;
        dev->GetRenderTarget(0, &bb);
        dev->ReadPixels(bb, px.data(), kW);
        bb->Release();
        return px;
    }
    uint32_t Pixel(uint32_t x, uint32_t y) { return Read()[y * kW + x] & 0xFFFFFF; }

    // An A8R8G8B8 render-target texture of w x h and its level 0 surface,
    // both the caller's (null when refused).
    gfx::Surface* MakeTarget(uint32_t w, uint32_t h, gfx::Texture** texture) {
        *texture = nullptr;
        EXPECT_EQ(dev->CreateTexture(w, h, 1, gfx::usage::RenderTarget, gfx::Format::A8R8G8B8,
                                     gfx::Pool::Default, texture),
                  gfx::Result::Ok);
        gfx::Surface* s = nullptr;
        if (*texture) (*texture)->GetSurfaceLevel(0, &s);
        return s;
    }

    // A render target's pixels as ARGB, top row first, through a
    // system-memory copy.
    std::vector<uint32_t> ReadTarget(gfx::Surface* s) {
        gfx::Surface* memory = nullptr;
        dev->CreateOffscreenPlainSurface(s->Width(), s->Height(), gfx::Format::A8R8G8B8, gfx::Pool::SystemMem,
                                         &memory);
        std::vector<uint32_t> out(size_t(s->Width()) * s->Height(), 0);
        EXPECT_EQ(dev->GetRenderTargetData(s, memory), gfx::Result::Ok);
        gfx::LockedRect lr;
        if (memory && memory->LockRect(&lr, nullptr, gfx::lock::ReadOnly) == gfx::Result::Ok) {
            for (uint32_t y = 0; y < s->Height(); ++y)
                std::memcpy(&out[size_t(y) * s->Width()],
                            static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                            size_t(s->Width()) * 4);
            memory->UnlockRect();
        }
        if (memory) memory->Release();
        return out;
    }

    // A 1 x 1 texture of one ARGB colour, kept until the device goes.
    gfx::Texture* Texture(uint32_t argb) {
        gfx::Texture* t = nullptr;
        dev->CreateTexture(1, 1, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t);
        gfx::LockedRect r;
        t->LockRect(0, &r, nullptr, 0);
        *static_cast<uint32_t*>(r.pBits) = argb;
        t->UnlockRect(0);
        textures.push_back(t);
        return t;
    }

    std::vector<gfx::Texture*> textures;
};
