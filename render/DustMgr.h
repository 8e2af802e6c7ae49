// The blowing leaves, `DustMgr` (global g_DustMgr): up to 24 animated,
// camera-facing quads that walk across a grid of ground heights in +z,
// bobbing up and down, around the player.
//
// The ground grid covers the world object "grass" in cells of 512 units: one
// point per cell, measured by ray tests once per world and cached beside the
// world file in "<world>.dst" (two u32 counts, columns then rows, then the
// points row by row as three f32 each), so that later loads make no ray test.
// A leaf appears upwind (on the -z side of the camera), walks from grid
// point to grid point one row further each leg, and dies when it leaves the
// grid or passes 2400 units from the camera; a dead slot is filled again on
// the next update.
//
// Lifetimes: the grid and the vertex buffer live from Init (world open) to
// Destroy (world close); the leaf slots outlive worlds.
//
// Failure policy: a cache whose counts are not 1..65535 each, whose length
// is not exactly that of its grid, or that holds a point that is not a
// finite number is measured again and rewritten. Without a "grass" mesh
// object, or with one under a cell wide or long, the system stays off and
// writes nothing. A cache that cannot be written is named on the console
// ("Nie moge otworzyc pliku do zapisu: ") and the grid is used all the same.
// Without a grid (world closed), without `OptionMV22`, or with `SimpleRender`
// on, nothing moves or draws; without the vertex buffer (the option off at
// world open, or a failed creation) nothing draws. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/Draw.h"
#include "platform/gfx/Ref.h"
#include "platform/math/Types.h"

class DustMgr {
  public:
    static constexpr int MAX_LEAVES = 24;
    static constexpr float CELL_SIZE = 512.0f;
    static constexpr const char* GRASS_OBJECT = "grass";
    static constexpr const char* TEXTURE = "liscie_smieci.tga";
    // The cache's counts are taken from 1 up to this.
    static constexpr uint32_t MAX_CACHE_COUNT = 65535;
    static constexpr uint32_t CACHE_HEADER_BYTES = 8;
    static constexpr uint32_t CACHE_POINT_BYTES = 12;
    // The ground search: a ray this long straight down, then up in steps of
    // GROUND_RISE until the four rays of CLEAR_REACH around the spot are free.
    static constexpr float GROUND_PROBE = 10000.0f;
    static constexpr float GROUND_RISE = 48.0f;
    static constexpr float CLEAR_REACH = 256.0f;
    // Leaves appear SPAWN_NEAR..SPAWN_NEAR + SPAWN_SPREAD from the eye and die
    // beyond DEATH_DISTANCE (horizontally).
    static constexpr float SPAWN_NEAR = 600.0f;
    static constexpr float SPAWN_SPREAD = 1200.0f;
    static constexpr float DEATH_DISTANCE = 2400.0f;
    static constexpr float FRAME_SECONDS = 0.07f;
    static constexpr int FRAMES = 16;
    // The atlas: 8 x 8 frames; each variant owns two rows of eight.
    static constexpr float ATLAS_STEP = 0.125f;
    static constexpr int LARGE_VARIANT = 3;
    static constexpr float LARGE_HALF_SIZE = 32.0f;
    static constexpr float HALF_SIZE = 12.0f;
    static constexpr uint32_t LEAF_COLOUR = 0xFFFFFFFFu;

    struct Vertex {
        math::Vec3 p;
        uint32_t color;
        float u, v;
    };
    static constexpr int VERTICES_PER_LEAF = 6;
    static constexpr uint32_t BUFFER_BYTES = MAX_LEAVES * VERTICES_PER_LEAF * sizeof(Vertex);

    struct Leaf {
        bool bAlive = false;
        int32_t iColumn = 0, iRow = 0;
        int32_t iNextColumn = 0, iNextRow = 0;
        math::Vec3 vLegStart, vLegEnd;
        float fSpeed = 0;
        float fTravelled = 0;
        float fLegLength = 0;
        math::Vec3 vDirection;
        math::Vec3 vPosition;
        int32_t iVariant = 0;
        int32_t iFrame = 0;
        float fFrameTimer = 0;
        float fBobPhase = 0, fBobAmplitude = 0, fBobSpeed = 0;
    };

    // What became of the cache file.
    enum class CacheRead {
        Missing,     // no file to open
        Refused,     // not a grid (counts, length, or a point): measure again
        OutOfMemory, // the grid could not be allocated: the system stays off
        Read,
    };

    // World open: the grid read from the cache or measured (and cached), and
    // with `OptionMV22` on, the texture and the vertex buffer.
    void Init();
    // The game's update: the leaves moved and the buffer filled.
    void Update();
    // The world render, after the plants: the filled leaves drawn.
    void Render();
    // World close: the grid and the buffer freed; the slots stay.
    void Destroy();

    // Reads the cache file into the grid; on Read the counts and the points
    // are the file's, otherwise the grid is left as it was.
    CacheRead ReadCache(const char* fileName);
    // Writes the grid; false (with the console line) when it cannot.
    bool WriteCache(const char* fileName) const;
    // Measures the grid over the "grass" object; false (grid left empty)
    // when there is none, it is not a mesh, or it is under a cell.
    bool BuildGrid();
    // The ground below p: straight down to the first hit, then rising until
    // a clear spot or p's own height; without a hit p with y = oldY.
    math::Vec3 GroundBelow(const math::Vec3& p, float oldY);
    bool IsClearSpot(const math::Vec3& q);

    // The leaf steps.
    void Spawn(Leaf& leaf, const math::Vec3& eye);
    void ChooseNextLeg(Leaf& leaf);
    void UpdateLeaf(Leaf& leaf, const math::Vec3& eye);
    void FillBuffer();
    // The grid cell nearest a point: by the row-0 points' x and the column-0
    // points' z; a tie keeps the lower index.
    int NearestColumn(float x) const;
    int NearestRow(float z) const;
    const math::Vec3& Point(int row, int column) const {
        return m_pvCoords[size_t(row) * size_t(m_iSzer) + size_t(column)];
    }
    // The atlas rectangle of a variant's frame: left, top, right, bottom.
    static void AtlasRect(int variant, int frame, float uv[4]);
    // Update and Render run: a grid, the option on, the fastest path off.
    bool Running() const;
    int CountAlive() const;

    bool enabled = false;
    std::unique_ptr<math::Vec3[]> m_pvCoords;
    float m_fCellSize = CELL_SIZE;
    int32_t m_iSzer = 0;
    int32_t m_iDl = 0;
    Leaf m_Leaves[MAX_LEAVES];
    uint32_t m_dwTextureId = 0;
    gfx::Ref<gfx::VertexBuffer> m_pDustVB;
    uint32_t m_dwTriangles = 0;
    float m_fFrameTime = 0;
    // Ray tests made by the grid's measuring (a second load makes none).
    uint32_t m_dwRayTests = 0;
};

extern DustMgr g_DustMgr;
