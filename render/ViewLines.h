// Debug view lines, `ViewLines` (global g_ViewLines): one coloured arrow
// between two world points, drawn at once inside the scene for the debug
// views (a character's direction, a path step). The object owns one small
// vertex buffer, made at world open and released at world end, holding the
// arrow's three lines (the shaft and the two barbs of its head); it is
// rewritten at every call.
//
// Failure policy: a buffer the device refuses is logged once at world open
// and nothing is drawn; a failed lock is logged and the arrow is dropped.
#pragma once

#include <cstdint>

#include "platform/gfx/Ref.h"
#include "platform/math/Types.h"

namespace gfx {
class VertexBuffer;
}
struct orientation;

class ViewLines {
  public:
    // Position and diffuse colour.
    static constexpr uint32_t FVF = 0x42;
    struct Vertex {
        math::Vec3 p;
        uint32_t color;
    };
    static constexpr uint32_t VERTICES = 6;
    // The head's barbs reach this far back along the arrow and to either side.
    static constexpr float HEAD_LENGTH = 12.0f;
    static constexpr float HEAD_HALF_WIDTH = 8.0f;

    virtual ~ViewLines() = default;

    void Create();
    void Release();
    // Draws the arrow from `from` to `to` in an ARGB colour; the head's barbs
    // spread along the second axis of `o`, or of the orientation looking
    // along the arrow when `o` is null. Nothing for a missing point or points
    // less than 1.0 apart.
    void Strzalka(const math::Vec3* from, const math::Vec3* to, uint32_t color, const orientation* o);

    gfx::VertexBuffer* Buffer() const { return m_pVB; }

  private:
    uint32_t m_dwFVF = FVF;
    gfx::Ref<gfx::VertexBuffer> m_pVB;
};

extern ViewLines g_ViewLines;
