// Grass and flies, `EPlantMgr` (global g_PlantMgr).
//
// The grid: at level set-up a regular grid of 64-unit cells is laid over the
// box of the world object "grass" (its position is the grid's centre, its
// scale vector the grid's full size). Each cell finds its ground by a
// downward segment test; ground facing upward (normal y at least 0.7) whose
// texture names a grow texture gets a tuft of three bent blades, computed
// once with its sway weights and two lighting colours. A region of grass
// then loses its border cells. The grid is cached in the world's ".grs"
// file (the world file's path with ".grs" appended) and read back on later
// starts, so that those make no segment test.
//
// The frame: a window of cells around the camera (128 x 128, 64 x 64 with
// "Force Pixel Shader 2.0") is copied into one vertex buffer only when the
// camera enters another 256-unit square, far cells thinned in a checkerboard
// and faded. The draw sways the blades by fixed-function vertex blending
// between two moving translations. Up to 32 flies hop from grass cell to
// grass cell around the camera and are drawn with the grass.
//
// Lifetimes: the grid and the buffers live from level set-up (Init) until
// the world ends (Release); nothing rebuilds the grid during play.
//
// Failure policy: a cache file that is missing, of another stamp or not
// self-consistent (sizes, length) is ignored and the grid built again and
// written; so is one with a damaged cell (a float that is not finite, ground
// outside its cell's column, blades far from their ground), which is named
// on the console. The file is replaced whole or not at all; one that cannot
// be written is named with the reason and leaves the grid for this run only.
// A cell whose test fails stays bare; a buffer that cannot be made or locked
// leaves its grass or flies undrawn. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/gfx/Draw.h"
#include "platform/gfx/Ref.h"
#include "platform/math/Types.h"

struct ObjectRecord;
struct SegmentHit;

// One grid cell, stored byte for byte in the cache file (540 bytes).
struct strPlant {
    static constexpr int VERTICES = 18; // three blades of six
    float vPoint[3];                    // ground point
    uint32_t dwTextureId;               // texture whose grass slot the cell takes (0: none)
    uint32_t dwVariant;                 // 0..4
    uint8_t bSlot;                      // grass slot index
    uint8_t bHasGrass;
    uint8_t bEdge; // used only while building
    uint8_t bPad0;
    uint32_t dwShaded; // ARGB
    uint32_t dwLit;    // ARGB
    uint8_t bSunVisible;
    uint8_t bPad1[3];
    float vVertices[VERTICES][3]; // blade b vertex v at 6b + v
    float fU[VERTICES];
    float fV[VERTICES];
    float fWeight1[VERTICES];
    float fWeight2[VERTICES];
};
static_assert(sizeof(strPlant) == 540, "a grass cell is 540 bytes in the cache file");
static_assert(offsetof(strPlant, dwShaded) == 24 && offsetof(strPlant, bSunVisible) == 32 &&
                  offsetof(strPlant, vVertices) == 36 && offsetof(strPlant, fU) == 252 &&
                  offsetof(strPlant, fV) == 324 && offsetof(strPlant, fWeight1) == 396 &&
                  offsetof(strPlant, fWeight2) == 468,
              "the cell's fields sit at their offsets in the cache file");

// One fly.
struct strMucha {
    math::Vec3 vAnchor; // where it left from (raised by its height)
    math::Vec3 vDrawn;  // anchor + axis x progress
    math::Vec3 vAxis;   // one of the four horizontal axes
    float fSpeed = 128.0f;
    float fProgress = 0.0f; // 0..64
    float fHeight = 0.0f;
    float fSize = 1.0f; // half side of its quad
    uint32_t dwKind = 0;
    uint32_t dwCell[2] = {}; // column, row
    uint32_t dwNext[2] = {};
    uint8_t bActive = 0;
};

// Vertices as the buffers hold them.
struct GrassVertex { // FVF 0x148: position, two blend weights, colour, U V
    float x, y, z;
    float w1, w2;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(GrassVertex) == 32, "grass vertices are 32 bytes");
struct FlyVertex { // FVF 0x142: position, colour, U V
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(FlyVertex) == 24, "fly vertices are 24 bytes");

class EPlantMgr {
  public:
    static constexpr uint32_t STAMP = 17;
    static constexpr uint32_t HEADER_BYTES = 36;
    static constexpr uint32_t MAX_GRID_SIDE = 65535;
    static constexpr int NUM_FLIES = 32;
    static constexpr uint32_t WINDOW = 128;       // cells a side of the window
    static constexpr uint32_t WINDOW_PS20 = 64;   // with "Force Pixel Shader 2.0"
    static constexpr uint32_t CELL_VERTICES = 36; // 3 blades x 4 triangles
    static constexpr uint32_t GRASS_FVF = 0x148;
    static constexpr uint32_t FLY_FVF = 0x142;
    static constexpr uint32_t GRASS_BUFFER_BYTES = WINDOW * WINDOW * CELL_VERTICES * sizeof(GrassVertex);
    static constexpr uint32_t FLY_BUFFER_BYTES = NUM_FLIES * 6 * sizeof(FlyVertex);
    static constexpr int32_t NO_WINDOW = 640000;
    static constexpr int32_t REFILL_WINDOW = 999999999;

    EPlantMgr();
    virtual ~EPlantMgr();

    // ---- Level ----------------------------------------------------------------------
    // Level set-up: the grid loaded or built, the flies, the grass slot.
    void Init();
    // Loads or builds the grid; true when it came from the file or was built
    // and written.
    bool BuildGrass();
    bool LoadGrass();
    // False when the file could not be written whole.
    bool SaveGrass();
    // World open: the ready flag only.
    void Reset() { m_bReady = 0; }
    // World open: the flies' textures, which the level set-up takes when
    // play is about to start, loaded while the world loads.
    static void PreloadFlyTextures();
    // World end: buffers and grid freed; the window buffer is made again at
    // the next update.
    void Release();
    void ReleaseGrass();

    // ---- Frame ------------------------------------------------------------------------
    void Update();
    void Render();

    // ---- Steps (public for their tests) -----------------------------------------------
    // The cell at P: variant, blades, U and V, sway weights.
    void BuildTuft(strPlant& cell, const math::Vec3& P);
    // Every grass cell on the grid's border or beside a bare cell goes bare.
    void ErodeEdges();
    bool IsSunVisible(const math::Vec3& ground);
    void InitFlies();
    void UpdateSway();
    void FillGrassBuffer();
    void UpdateFlies();
    void SpawnFly(int i);
    void MoveFly(int i);
    void PickNextCell(int i);
    void FillFlyBuffers();
    // The cache file's name for the current world ("<world>.grs").
    void GrassFileName(char (&out)[512]) const;
    // The grid cell under a point (x, z), when it is inside the grid box and
    // the grid; false otherwise.
    bool CellAt(float x, float z, uint32_t* column, uint32_t* row) const;
    strPlant* Cell(uint32_t column, uint32_t row) const {
        return m_pPlants + size_t(m_dwWidth) * row + column;
    }
    // Window size in cells for the video options of now.
    static uint32_t WindowCells();

    // ---- State ------------------------------------------------------------------------
    uint8_t m_bReady = 0;
    uint32_t m_dwStamp = STAMP;
    strPlant* m_pPlants = nullptr;
    strMucha m_Flies[NUM_FLIES];
    struct Slot {
        uint32_t dwTextureId = 0; // 0: free
        uint32_t dwCount = 0;     // cells written at the last refill
        gfx::Ref<gfx::VertexBuffer> pBuffer;
    };
    Slot m_Slot; // TrawyVB
    gfx::Ref<gfx::VertexBuffer> m_pFlyBuffers[2];
    uint32_t m_dwFlyTextures[2] = {};
    uint32_t m_dwFlyCounts[2] = {};
    uint32_t m_dwWindow = 0;
    math::Matrix m_mSway[3];
    uint32_t m_dwFlyRange = 64;
    uint32_t m_dwCellSize = 64;
    float m_fFrameTime = 0.0f;
    float m_fTime = 0.0f;
    math::Vec3 m_vCamera;
    math::Vec3 m_vOrigin; // the grid's centre
    math::Vec3 m_vSize;   // its full extents
    uint32_t m_dwWidth = 0, m_dwHeight = 0;
    int32_t m_iLastWindowX = NO_WINDOW, m_iLastWindowZ = NO_WINDOW;

    // Segment tests made by the build (a test seam: a grid read from the
    // file makes none).
    uint32_t m_dwSegmentTests = 0;

    // A cleared grid of width x height cells (none for 0), the old one freed.
    void AllocateGrid(uint32_t width, uint32_t height);
    void FreeGrid();

  private:
    bool ReadGrid(std::FILE* f, long length, const char* name);
    void WriteGrid(std::FILE* f) const;
    // Where the build tests cell (column, row): x, z before the jitter and
    // the height the test starts from.
    float CellX(uint32_t column) const;
    float CellZ(uint32_t row) const;
    float CellTop() const;
    void BuildCell(strPlant& cell, float x, float z, float top);
    // The segment test the grid uses: no filter, options clear, limit 5000.
    bool Segment(const math::Vec3& start, const math::Vec3& end, SegmentHit* hit);
};

extern EPlantMgr g_PlantMgr;
