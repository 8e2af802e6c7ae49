// Laser beams, `LaserMgr` (global g_LaserMgr): the glowing strips of the
// characters' laser sights, from a muzzle to where the laser hits, with
// flickering dust specks floating along them. An owner adds a beam when its
// character comes into play, moves the ends every frame and removes it when
// the character dies or goes.
//
// A beam is two textured quads crossing along it (one upright, one along
// its side axis) whose alpha flickers each frame; the specks are
// camera-facing squares scattered every 6 units along the longer beams.
// Both are drawn added onto the scene (source colour, one), depth-tested
// without writing depth, culling off.
//
// Lifetimes: the 256 beam slots live with the process and are all freed by
// Init and Release (and ClearBeams: beams are not saved, their owners add
// them again); the two textures and the two dynamic vertex buffers, sized
// for the worst case, from Init (world open) to Release (world close).
//
// Failure policy: a full table answers slot 256, and moves and removes of
// 256 and above are ignored, so an owner that got 256 simply has no beam.
// Without the vertex buffers (no device, or a refused creation) nothing is
// filled or drawn; a missing texture is named by the texture registry and
// its stage stays empty. Main thread only; the frame allocates nothing.
//
// Numbers: the flicker and the specks are drawing only, and the frame
// reaches them only with a device, so they draw from a generator of their
// own (the game's kind, on its own state) and leave the game's sequence
// where it was: what the characters pick by that sequence is the same
// whether or not anything is drawn.
#pragma once

#include <cstdint>

#include "platform/gfx/Ref.h"
#include "platform/math/Types.h"

namespace gfx {
class VertexBuffer;
}

class LaserMgr {
  public:
    static constexpr uint32_t MAX_BEAMS = 256;
    static constexpr uint32_t MAX_SPECKS = 4096;
    // Scattering stops once this many specks exist.
    static constexpr uint32_t SPECK_LIMIT = MAX_SPECKS - 1;
    static constexpr uint32_t BEAM_VERTICES = 12;  // two crossing quads
    static constexpr uint32_t SPECK_VERTICES = 6;  // one square
    static constexpr float HALF_WIDTH = 0.4f;      // of each quad
    static constexpr float SPECK_STEP = 6.0f;      // a speck per step along the beam
    static constexpr float SPECK_SCATTER = 0.5f;   // off the beam on each axis
    static constexpr float SPECK_HALF_SIZE = 0.2f; // plus up to SPECK_HALF_SIZE_EXTRA
    static constexpr float SPECK_HALF_SIZE_EXTRA = 0.6f;
    static constexpr uint32_t ALPHA_BASE = 64; // plus 0..ALPHA_SPREAD - 1
    static constexpr uint32_t ALPHA_SPREAD = 63;
    static constexpr float SPECK_BRIGHTNESS = 2.5f;
    static constexpr const char* BEAM_TEXTURE = "spr_laser_bialy.tga";
    static constexpr const char* SPECK_TEXTURE = "spr_pylek_lasera_bialy.tga";

    struct Vertex {
        math::Vec3 p;
        uint32_t color;
        float u, v;
    };
    static constexpr uint32_t BEAM_BUFFER_BYTES = BEAM_VERTICES * sizeof(Vertex) * MAX_BEAMS;
    static constexpr uint32_t SPECK_BUFFER_BYTES = SPECK_VERTICES * sizeof(Vertex) * MAX_SPECKS;

    struct Beam {
        uint8_t bActive = 0;
        uint32_t dwIndex = 0;
        uint32_t dwColor = 0; // RGB in the low 24 bits
        uint8_t bFlag = 0;    // kept for the owner
        math::Vec3 vStart, vEnd;
        math::Vec3 vSide; // unit, across the beam
    };

    // The game's 15-bit linear congruential generator (the same uniform
    // 0..32767) on a state of its own, seeded once with the process.
    class FlickerRandom {
      public:
        static constexpr uint32_t SEED = 1;
        int Next();
        // [0, x) in the game's steps of x / 32768; 0 for 0 without drawing.
        float Float(float x);

      private:
        uint32_t m_dwState = SEED;
    };

    virtual ~LaserMgr() = default;

    // World open: every slot free and numbered, both textures, both buffers.
    void Init();
    // The lowest free slot, or MAX_BEAMS when all are in use.
    uint32_t AddBeam(const math::Vec3& start, const math::Vec3& end, uint32_t color, uint8_t flag);
    void MoveBeam(uint32_t slot, const math::Vec3& start, const math::Vec3& end);
    void RemoveBeam(uint32_t slot);
    void ClearBeams();
    // World close: every slot free, both buffers released.
    void Release();
    // Each engine frame: the beam buffer, the specks and their buffer.
    void Update();
    // Inside the scene, after the sprites: beams, then specks.
    void Render();

    // The steps of Update, for a caller that holds the vertices.
    // Writes the active beams' quads; returns the beams written.
    uint32_t FillBeams(Vertex* out);
    // Scatters the specks along the active beams.
    void ScatterSpecks();
    // Writes the specks' squares facing a camera of these axes.
    void FillSpecks(Vertex* out, const math::Vec3& right, const math::Vec3& up);

    // The unit axis across a beam of this direction (the right axis of a
    // look along it).
    static math::Vec3 SideAxis(const math::Vec3& direction);
    // A channel-wise brightening of the beam colour, saturating at 255.
    static uint32_t SpeckColor(uint32_t color);

    uint32_t NumActiveBeams() const;

    Beam m_Beams[MAX_BEAMS];
    uint32_t m_dwBeamTexture = 0;
    uint32_t m_dwSpeckTexture = 0;
    gfx::Ref<gfx::VertexBuffer> m_pBeamVB;
    gfx::Ref<gfx::VertexBuffer> m_pSpeckVB;
    math::Vec3 m_vSpecks[MAX_SPECKS];
    uint32_t m_dwSpeckColors[MAX_SPECKS] = {};
    uint32_t m_dwNumSpecks = 0;
    uint32_t m_dwNumBeams = 0; // beams written this frame
    FlickerRandom m_Flicker;
};

extern LaserMgr g_LaserMgr;
