// The view of the device tests that draw world-space quads: the camera at
// the origin looking along +z, 90 degrees wide, set on the device from GLM
// (left-handed, depth 0..1, row vectors as stored), and where a world point
// lands on the EffectDevice's picture by GLM's projection.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "platform/gfx/Device.h"
#include "platform/math/Types.h"
#include "render/RenderStateCache.h"
#include "tests/EffectDevice.h"

struct GlmView {
    glm::mat4 view = glm::lookAtLH(glm::vec3(0, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, 1, 0));
    glm::mat4 projection = glm::perspectiveFovLH_ZO(glm::radians(90.0f), float(EffectDevice::kW),
                                                    float(EffectDevice::kH), 1.0f, 1000.0f);

    // Sets view and projection, and a world transform that the drawing must
    // replace with the identity.
    void Apply(gfx::Device* d) const {
        d->SetTransform(gfx::TransformState::View, Matrix(view));
        d->SetTransform(gfx::TransformState::Projection, Matrix(projection));
        d->SetTransform(gfx::TransformState::World, Matrix(glm::mat4(2.0f)));
    }
    // GLM's columns are the rows of the row-vector matrix.
    static math::Matrix Matrix(const glm::mat4& g) {
        math::Matrix m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m.m[r][c] = g[r][c];
        return m;
    }
    // The pixel where a world point lands.
    std::pair<uint32_t, uint32_t> PixelOf(const math::Vec3& p) const {
        const glm::vec4 clip = projection * view * glm::vec4(p.x, p.y, p.z, 1.0f);
        const float x = (clip.x / clip.w + 1.0f) * 0.5f * EffectDevice::kW;
        const float y = (1.0f - clip.y / clip.w) * 0.5f * EffectDevice::kH;
        return {uint32_t(x), uint32_t(y)};
    }
};

// A device fixture (one with an EffectDevice `d_`) drawing through the GLM
// view over a known background, with a texture an earlier draw left on
// stage 0, as the scene leaves it.
template <class Base> class SeenThroughGlm : public Base {
  protected:
    static constexpr uint32_t kBackground = 0x204060;

    void SetUp() override {
        Base::SetUp();
        view_.Apply(this->d_.dev);
        this->d_.dev->SetTexture(0, this->d_.Texture(0xFF000000));
        // The device culls counter-clockwise faces; the scene render tells
        // the render-state cache so every frame.
        g_RenderStateCache.ResetCullMode();
    }
    uint32_t PixelAt(const math::Vec3& p) {
        const auto [x, y] = view_.PixelOf(p);
        return this->d_.Pixel(x, y);
    }
    void Clear(float depth) {
        this->d_.dev->Clear(0, nullptr, gfx::clear::Target | gfx::clear::ZBuffer, kBackground, depth, 0);
    }

    GlmView view_;
};

// Each colour channel within `tolerance` of the wanted one.
inline void ExpectNearColour(uint32_t got, uint32_t want, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int g = int(got >> shift & 0xFF), w = int(want >> shift & 0xFF);
        EXPECT_NEAR(g, w, tolerance) << std::hex << "got 0x" << got << ", want 0x" << want;
    }
}
