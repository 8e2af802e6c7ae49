// Device state that a fixed-function draw changes and gives back: render
// states read when made and written back when it goes, and the stage-0
// colour and alpha operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"

// Reads the listed render states when built and writes the same values back when destroyed, so a
// draw may change them within the object's scope. Copying is deleted, so each saved value is
// written back once.
class SavedRenderStates {
  public:
    static constexpr size_t MAX_STATES = 16;

    SavedRenderStates(gfx::Device* d, std::span<const gfx::RenderState> states)
        : m_d(d), m_states(states.first(states.size() < MAX_STATES ? states.size() : MAX_STATES)) {
        for (size_t i = 0; i < m_states.size(); ++i)
            d->GetRenderState(m_states[i], &m_values[i]);
    }
    ~SavedRenderStates() {
        for (size_t i = 0; i < m_states.size(); ++i)
            m_d->SetRenderState(m_states[i], m_values[i]);
    }
    SavedRenderStates(const SavedRenderStates&) = delete;
    SavedRenderStates& operator=(const SavedRenderStates&) = delete;

  private:
    gfx::Device* m_d;
    std::span<const gfx::RenderState> m_states;
    uint32_t m_values[MAX_STATES] = {};
};

// Writes stage 0's colour operation and its two arguments, then the alpha operation and its two,
// with each operation cast to a 32-bit value.
inline void SetStage0(gfx::Device* d, gfx::TextureOp colour, uint32_t colourArg1, uint32_t colourArg2,
                      gfx::TextureOp alpha, uint32_t alphaArg1, uint32_t alphaArg2) {
    using gfx::TextureStageState;
    d->SetTextureStageState(0, TextureStageState::ColorOp, static_cast<uint32_t>(colour));
    d->SetTextureStageState(0, TextureStageState::ColorArg1, colourArg1);
    d->SetTextureStageState(0, TextureStageState::ColorArg2, colourArg2);
    d->SetTextureStageState(0, TextureStageState::AlphaOp, static_cast<uint32_t>(alpha));
    d->SetTextureStageState(0, TextureStageState::AlphaArg1, alphaArg1);
    d->SetTextureStageState(0, TextureStageState::AlphaArg2, alphaArg2);
}
