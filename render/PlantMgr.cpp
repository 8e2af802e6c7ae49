/*
 * Grass tufts and flies on a grid of 64-unit cells laid over the box of the object named "grass".
 * The grid is read from a per-world cache file when its stamp, size and every cell check out.
 * Otherwise it is built: each cell casts a segment down onto meshes whose texture has a grow
 * texture, takes lit and shaded colours and a three-blade tuft, loses its edge cells, and is saved
 * atomically. Each frame Update advances the sway matrices and the flies, and refills the grass
 * buffer only when the camera's 256-unit window changes. Render draws the buffer with
 * fixed-function two-weight vertex blending, then draws the flies. Init must follow world load,
 * and Release drops the buffers and grid.
 */
#include "render/PlantMgr.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/Orientation.h"
#include "app/Records.h"
#include "app/VideoConfig.h"
#include "physics/IntersectSegment.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Os.h"
#include "render/EnvironmentSettings.h"
#include "render/Renderer.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/ObjectRecord.h"

EPlantMgr g_PlantMgr;

// The cells are read and written with fread and fwrite exactly as they lie in memory, so the file
// layout is the little-endian in-memory struct.
static_assert(std::endian::native == std::endian::little,
              "the cache file's cells are read as they lie in memory");

namespace {

// These are tags under which the grid and the buffers are counted in the debug allocation tallies;
// each add is matched by a remove.
constexpr const char* kGridTag = "m_pPlants";
constexpr const char* kGrassBufferTag = "TrawyVB";
constexpr const char* kFlyBufferTag = "MuchyVB";
constexpr const char* kFlyTextures[2] = {"spr_mucha_00.tga", "spr_mucha_01.tga"};
// This is the side of a cell. CellsAcross and SidesMatchSize divide by a literal 64, which must
// stay equal to it.
constexpr float kCell = 64.0f;
// A hit normal whose normalised y is below 0.7 (steeper than about 45.6 degrees) grows no grass.
constexpr float kMinNormalY = 0.7f;
constexpr float kSegmentLimit = 5000.0f;
constexpr float kSunRise = 4.0f;
constexpr float kSunReach = 20000.0f;
// Each blade is turned this far about the tuft's up axis, about 118.8 degrees, which spreads the
// three blades around.
constexpr float kBladeTurn = 2.073451280593872f; // 0.66 pi
constexpr float kFlyHop = 64.0f;
constexpr float kFlyLeash = 2048.0f;
constexpr float kHeightReach = 512.0f;
constexpr int32_t kWindowStep = 256;

// The tuft's tables, by variant.
constexpr float kWidth[5] = {146, 96, 96, 48, 16};
// These are indexed by variant 0 to 4. Variant 3 samples the left half of the texture (U 0.01 to
// 0.49) and variant 4 the right half.
constexpr float kHeight[5] = {64, 48, 64, 32, 16};
constexpr float kBend[5] = {64, 64, 2, 64, 24};
constexpr float kLeftU[5] = {0.01f, 0.01f, 0.01f, 0.01f, 0.51f};
constexpr float kRightU[5] = {0.99f, 0.99f, 0.99f, 0.49f, 0.99f};

// The four hops of a fly: column + 1, row + 1, column - 1, row - 1.
constexpr int kHopColumn[4] = {1, 0, -1, 0};
// Entry d of each table belongs to the same hop, so a hop's cell step and its axis always agree.
constexpr int kHopRow[4] = {0, 1, 0, -1};
constexpr float kHopAxisX[4] = {1, 0, -1, 0};
constexpr float kHopAxisZ[4] = {0, 1, 0, -1};

float RandomSign() {
    // The sign comes from the lowest bit of one random draw.
    return (os::Rand() & 1) ? 1.0f : -1.0f;
}

// About 32 units either way.
float Jitter() {
    const float sign = RandomSign();
    // The magnitude is (Rand & 0xFFFF) / 65536 of a cell, always under 64 units; a draw of 0x8000
    // gives 32.
    return sign * float(os::Rand() & 0xFFFF) * kCell / 65536.0f;
}

// Cells across a full extent: truncate(size) / 64, none for a size that is
// not a number, negative or beyond the largest grid the file can hold.
uint32_t CellsAcross(float size) {
    // The negated test also rejects NaN as well as sizes below one cell.
    if (!(size >= kCell)) return 0;
    // Sizes from (MAX_GRID_SIDE + 1) * 64 upward are capped before the int64 cast, which keeps the
    // cast in range.
    if (size >= float(EPlantMgr::MAX_GRID_SIDE + 1) * kCell) return EPlantMgr::MAX_GRID_SIDE;
    // For example, 640.5 truncates to 640, which gives 10 cells.
    return uint32_t(int64_t(size) / 64);
}

// The cache file's consistency: each side within bounds, the size finite
// and giving the sides as the build computes them.
bool SidesMatchSize(const float size[3], uint32_t width, uint32_t height) {
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(size[i])) return false;
    // Only x and z set the sides; y is checked only to be finite.
    if (width > EPlantMgr::MAX_GRID_SIDE || height > EPlantMgr::MAX_GRID_SIDE) return false;
    auto cells = [](float s) -> int64_t {
        // Beyond this the truncation overflows, and no grid is that wide.
        if (std::fabs(s) >= 1e12f) return -1;
        // Huge sizes return -1, which never equals an unsigned side.
        return int64_t(s) / 64;
    };
    return cells(size[0]) == int64_t(width) && cells(size[2]) == int64_t(height);
}

// Every float of the cell a number; a cell with grass standing on ground in
// its own column of the grid box, its blades near that ground (a tuft
// reaches about 160 units from it). A damaged cell would draw its blades as
// stripes across the sky.
constexpr float kCellReach = 256.0f;
bool CellIsSound(const strPlant& cell, const math::Vec3& column, float bottom) {
    const float* f = cell.vPoint;
    const float* vertices = &cell.vVertices[0][0];
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(f[i])) return false;
    // The vertex array holds three floats per vertex, and the other four arrays one float per
    // vertex.
    for (const float* v : {vertices, cell.fU, cell.fV, cell.fWeight1, cell.fWeight2}) {
        const int n = v == vertices ? 3 * strPlant::VERTICES : strPlant::VERTICES;
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(v[i])) return false;
    }
    // A bare cell is never drawn, so finite floats are enough for it.
    if (!cell.bHasGrass) return true;
    const math::Vec3 ground(f[0], f[1], f[2]);
    // The column's x and z are the cell's corner, and the build jitters by under 64, so grass
    // ground lies within one cell of it. Its height must lie between the cast's bottom and top,
    // each widened by 64.
    if (std::fabs(ground.x - column.x) > kCell || std::fabs(ground.z - column.z) > kCell ||
        ground.y > column.y + kCell || ground.y < bottom - kCell)
        return false;
    for (int v = 0; v < strPlant::VERTICES; ++v) {
        const math::Vec3 p(cell.vVertices[v][0], cell.vVertices[v][1], cell.vVertices[v][2]);
        if (math::Vec3Distance(p, ground) > kCellReach) return false;
    }
    return true;
}

// The position of the i-th visited row (or column) of n: from both edges
// towards the middle, 0, n-1, 1, n-2, ...
uint32_t VisitOrder(uint32_t i, uint32_t n) {
    // For example, with n = 4 the visits for i = 0, 1, 2, 3 are 0, 3, 1, 2.
    return (i & 1) ? n - 1 - i / 2 : i / 2;
}

// A coordinate truncated to an integer and rounded down to a multiple of
// 256; coordinates beyond any world saturate.
int32_t WindowOrigin(float v) {
    // NaN becomes 0, and values are clamped to ±1e9 so the int32 cast stays defined.
    if (!(v > -1e9f)) v = (v == v) ? -1e9f : 0.0f;
    if (v > 1e9f) v = 1e9f;
    const int32_t i = int32_t(v);
    // Rounding is toward minus infinity: 300.7 gives 256, and -1 gives -256 rather than 0.
    return i - (((i % kWindowStep) + kWindowStep) % kWindowStep);
}

void ReleaseBuffer(gfx::Ref<gfx::VertexBuffer>& b, const char* tag) {
    // The tag is removed only when a buffer existed, which keeps the debug tally balanced with
    // CreateBuffer's add.
    if (!b) return;
    b.reset();
    g_Debug.RemoveAllocation(tag);
}

gfx::VertexBuffer* CreateBuffer(uint32_t bytes, uint32_t fvf, const char* tag) {
    // It returns null without a device or on a refused creation; the tag is counted only for a
    // buffer actually made.
    if (!g_pD3DInterface) return nullptr;
    gfx::VertexBuffer* b = nullptr;
    if (gfx::Failed(
            g_pD3DInterface->CreateVertexBuffer(bytes, gfx::usage::WriteOnly, fvf, gfx::Pool::Managed, &b)))
        return nullptr;
    g_Debug.AddAllocation(tag);
    return b;
}

// Binds a texture by id on stage 0, or nothing when the id names none (so a
// missing texture never draws with the previous draw's).
void BindOrClear(uint32_t id) {
    // The renderer's SetTexture is used only when the texture is loaded; otherwise the device
    // stage is emptied directly.
    const strtexture* t = g_Renderer.GetTexture(id);
    if (t && t->pTexture)
        g_Renderer.SetTexture(0, id);
    else
        g_pD3DInterface->SetTexture(0, nullptr);
}

} // namespace

EPlantMgr::EPlantMgr() {
    // The constructor starts every sway matrix at identity; UpdateSway rewrites only the first
    // two, so the third stays identity.
    for (math::Matrix& m : m_mSway)
        m = math::MatrixIdentity();
}

EPlantMgr::~EPlantMgr() {
    // The device may be gone by now: the buffers' references are dropped
    // with it. Only the grid's memory is ours to free.
    delete[] m_pPlants;
}

// ---- The grid and its file -----------------------------------------------------------------

void EPlantMgr::GrassFileName(char (&out)[512]) const {
    // The name is the current world's name plus ".grs", truncated by snprintf to fit 512 bytes.
    std::snprintf(out, sizeof out, "%s.grs", g_Engine.m_szCurrentWorld);
}

void EPlantMgr::AllocateGrid(uint32_t width, uint32_t height) {
    FreeGrid();
    m_dwWidth = width;
    m_dwHeight = height;
    const size_t cells = size_t(width) * height;
    if (cells == 0) return;
    // Value-initialisation starts each cell zeroed. On a failed allocation the sides return to 0,
    // so no lookup indexes a missing grid.
    m_pPlants = new (std::nothrow) strPlant[cells]();
    if (!m_pPlants) {
        m_dwWidth = m_dwHeight = 0;
        return;
    }
    g_Debug.AddAllocation(kGridTag);
}

void EPlantMgr::FreeGrid() {
    if (m_pPlants) {
        delete[] m_pPlants;
        m_pPlants = nullptr;
        g_Debug.RemoveAllocation(kGridTag);
    }
    m_dwWidth = m_dwHeight = 0;
}

bool EPlantMgr::LoadGrass() {
    char name[512];
    GrassFileName(name);
    // A directory of that name opens but reads nothing.
    if (!os::FileExists(name)) return false;
    os::File f = os::Open(name, "rb");
    if (!f) return false;
    // The length comes from seeking to the end, and ReadGrid checks it against the header before
    // anything is allocated.
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long length = std::ftell(f.get());
    if (length < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
    return ReadGrid(f.get(), length, name);
}

bool EPlantMgr::ReadGrid(std::FILE* f, long length, const char* name) {
    uint8_t header[HEADER_BYTES];
    // The header layout is stamp at bytes 0-3, origin at 4-15, size at 16-27, width at 28-31 and
    // height at 32-35; WriteGrid writes the same layout.
    if (std::fread(header, 1, sizeof header, f) != sizeof header) return false;
    uint32_t stamp, width, height;
    float origin[3], size[3];
    std::memcpy(&stamp, header, 4);
    std::memcpy(origin, header + 4, 12);
    std::memcpy(size, header + 16, 12);
    std::memcpy(&width, header + 28, 4);
    std::memcpy(&height, header + 32, 4);
    // A file with a different stamp is refused, and BuildGrass then builds the grid again.
    if (stamp != m_dwStamp) return false;
    // A file that does not hold exactly its own grid is as good as none:
    // it would allocate without bound, leave cells unread or send window
    // lookups outside the grid.
    if (!SidesMatchSize(size, width, height)) return false;
    const uint64_t cells = uint64_t(width) * height;
    // The length must be exact. For example, width 10 and height 20 need the header plus 200 cell
    // records, no more and no less.
    if (uint64_t(length) != HEADER_BYTES + cells * sizeof(strPlant)) return false;
    AllocateGrid(width, height);
    if (cells && !m_pPlants) return false;
    if (cells && std::fread(m_pPlants, sizeof(strPlant), cells, f) != cells) {
        FreeGrid();
        return false;
    }
    m_vOrigin = math::Vec3(origin[0], origin[1], origin[2]);
    m_vSize = math::Vec3(size[0], size[1], size[2]);
    const float top = CellTop();
    // Top and bottom repeat the build's cast, which runs from CellTop down by twice the box
    // height, so the cell check uses the build's own range.
    const float bottom = top - 2.0f * m_vSize.y;
    for (uint32_t r = 0; r < m_dwHeight && m_pPlants; ++r) {
        for (uint32_t c = 0; c < m_dwWidth; ++c) {
            if (CellIsSound(*Cell(c, r), math::Vec3(CellX(c), top, CellZ(r)), bottom)) continue;
            // One damaged cell discards the whole grid; returning false makes BuildGrass build it
            // again.
            g_Console.Printf("%s: grass cell %u, %u is damaged, the grass is built again", name, c, r);
            FreeGrid();
            return false;
        }
    }
    return true;
}

float EPlantMgr::CellX(uint32_t column) const {
    // Column 0 starts at the box's minimum x. For example, origin x 0 and size 1280 put column 3
    // at 192 - 640 = -448.
    return kCell * float(column) - m_vSize.x * 0.5f + m_vOrigin.x;
}
float EPlantMgr::CellZ(uint32_t row) const {
    return kCell * float(row) - m_vSize.z * 0.5f + m_vOrigin.z;
}
float EPlantMgr::CellTop() const {
    // The top sits 16 units below the top face of the box.
    return m_vOrigin.y + m_vSize.y * 0.5f - 16.0f;
}

bool EPlantMgr::SaveGrass() {
    char name[512];
    GrassFileName(name);
    // Written whole or not at all: a torn cache would be refused, and the
    // grass built again, at every start.
    os::AtomicFile file(name);
    if (std::FILE* f = file.File()) {
        WriteGrid(f);
        if (file.Commit()) return true;
    }
    g_Console.Print3(name, ": the grass cache cannot be written: ", file.Error().c_str());
    return false;
}

void EPlantMgr::WriteGrid(std::FILE* f) const {
    uint8_t header[HEADER_BYTES];
    // With no grid only the header is written, and its sides were zeroed by FreeGrid, so ReadGrid
    // later expects zero cells.
    std::memcpy(header, &m_dwStamp, 4);
    std::memcpy(header + 4, m_vOrigin.data(), 12);
    std::memcpy(header + 16, m_vSize.data(), 12);
    std::memcpy(header + 28, &m_dwWidth, 4);
    std::memcpy(header + 32, &m_dwHeight, 4);
    // A short write sets the stream's error, which fails the commit.
    std::fwrite(header, 1, sizeof header, f);
    const size_t cells = m_pPlants ? size_t(m_dwWidth) * m_dwHeight : 0;
    if (cells) std::fwrite(m_pPlants, sizeof(strPlant), cells, f);
}

bool EPlantMgr::BuildGrass() {
    // The box is looked up before any release, and a valid cache is used even when the box object
    // is missing.
    ObjectRecord* box = g_Engine.FindObjectByName("grass");
    ReleaseGrass();
    if (LoadGrass()) return true;
    // Without the box or its mesh no grid is built and there is no grass.
    if (!box || !box->Mesh()) return false;
    m_vOrigin = box->vPosition;
    m_vSize = box->vScale;
    // The sides come from the box's x and z scale. For example, a box of 1280 by 640 gives 20 by
    // 10 cells.
    AllocateGrid(CellsAcross(m_vSize.x), CellsAcross(m_vSize.z));

    // Every mesh at its current place for the tests.
    g_Engine.ForEachSlotBelowHighWater([](int slot) {
        ObjectRecord* h = g_Engine.Object(slot);
        if (h && h->bUsed) h->bVisibleNow = 1;
    });
    g_EngineObject.UpdateRenderMatrices();

    const float top = CellTop();
    // The bound is 0 when the allocation failed, so no cell is touched.
    for (uint32_t r = 0; r < (m_pPlants ? m_dwHeight : 0); ++r)
        for (uint32_t c = 0; c < m_dwWidth; ++c)
            BuildCell(*Cell(c, r), CellX(c), CellZ(r), top);
    ErodeEdges();
    // This returns the save's result, so a grid built in memory whose cache cannot be written
    // still reports false.
    return SaveGrass();
}

void EPlantMgr::BuildCell(strPlant& cell, float x, float z, float top) {
    x += Jitter();
    z += Jitter();
    SegmentHit hit;
    // The cast runs from the top down twice the box height; only a hit on an object with an EMesh
    // counts.
    if (!Segment(math::Vec3(x, top, z), math::Vec3(x, top - 2.0f * m_vSize.y, z), &hit) || !hit.hObject ||
        !hit.hObject->Mesh())
        return;
    const float length = math::Vec3Length(hit.vNormal);
    // A zero-length normal divides by 1; otherwise the normalised y must reach 0.7.
    if (hit.vNormal.y / (length == 0.0f ? 1.0f : length) < kMinNormalY) return;
    const strtexture* t = g_Renderer.GetTexture(hit.dwTextureId);
    // Grass grows only where the hit texture has a grow texture.
    if (!t || !t->pGrow) return;

    const math::Vec3 P = hit.vPoint;
    std::memcpy(cell.vPoint, P.data(), sizeof cell.vPoint);
    const EnvironmentSettings& env = g_EnvironmentSettings;
    // The alpha byte of set 0's ambient colour is dropped; FillGrassBuffer later puts its own
    // alpha there.
    const uint32_t ambient = env.GetAmbientColor(0) & 0x00FFFFFFu;
    uint32_t sky = 0;
    env.GetSkyLightColor(&sky);
    sky &= 0x00FFFFFFu;
    const float* dir = env.SkyLightDirection();
    const math::Vec3 L(dir[0], dir[1], dir[2]);
    const float lLength = math::Vec3Length(L);
    // The light factor is the hit normal's dot product with the normalised sky direction, floored
    // at 0, so faces turned away take the ambient end of the mix.
    const float d = std::max(0.0f, math::Vec3Dot(hit.vNormal, L / (lLength == 0.0f ? 1.0f : lLength)));
    // The shaded colour is LerpColor of the ambient and opaque black at 0.5; the lit colour mixes
    // sky and ambient by the light factor.
    cell.dwShaded = LerpColor(ambient, 0xFF000000u, 0.5f);
    cell.dwLit = LerpColor(sky, ambient, d);
    cell.bSunVisible = IsSunVisible(P) ? 1 : 0;
    BuildTuft(cell, P);
}

bool EPlantMgr::IsSunVisible(const math::Vec3& ground) {
    const float* dir = g_EnvironmentSettings.SkyLightDirection();
    const math::Vec3 start = ground + math::Vec3(0, kSunRise, 0);
    SegmentHit hit;
    // The segment runs against the light direction for 20000 units from 4 above the ground; any
    // hit counts as shadow.
    return !Segment(start, start - math::Vec3(dir[0], dir[1], dir[2]) * kSunReach, &hit);
}

bool EPlantMgr::Segment(const math::Vec3& start, const math::Vec3& end, SegmentHit* hit) {
    SegmentQuery q;
    q.pStart = &start;
    q.pEnd = &end;
    q.fCoarseDistance = kSegmentLimit;
    // m_dwSegmentTests counts every cast made through this path, the sun tests included.
    ++m_dwSegmentTests;
    return g_IntersectSegment.Test(q, hit);
}

void EPlantMgr::BuildTuft(strPlant& cell, const math::Vec3& P) {
    uint32_t variant = 0;
    // Variant 0 comes three times in four; variants 1 to 4 come one time in sixteen each.
    if (os::Rand() % 4 == 0) variant = 1 + uint32_t(os::Rand() % 4);
    cell.dwVariant = variant;
    cell.bHasGrass = 1;
    // The tuft's base is set back along its forward axis: 6 units for variants 0 to 2, and 1 unit
    // for variants 3 and 4.
    const float s = variant <= 2 ? 6.0f : 1.0f;
    // The base V is 0.25, 0.5, 0.75, 1.0 and 1.0 for variants 0 to 4, because variant 4 shares
    // variant 3's value.
    const float vb = 0.25f * float(std::min(variant, 3u)) + 0.25f;

    const float sx = RandomSign();
    const float dx = sx * float(os::Rand() & 0xFFFF) / 65536.0f + 0.05f;
    const float sz = RandomSign();
    // Each component is a random fraction with a random sign plus 0.05; the pair is normalised
    // into the tuft's facing in the ground plane.
    const float dz = sz * float(os::Rand() & 0xFFFF) / 65536.0f + 0.05f;
    orientation o;
    o.InitDirection(math::Vec3Normalize(math::Vec3(dx, 0.0f, dz)));
    const float k = 0.75f + RandomFloat(0.5f);
    const float w = kWidth[variant] * 0.5f * k;
    const float h = kHeight[variant] * k;
    const float bend = kBend[variant] * k;

    // Per vertex: bend and height factors, V drop, sway share.
    static constexpr float kBendF[6] = {0, 0, 0.15f, 0.4f, 1.3f, 1.3f};
    static constexpr float kRise[6] = {0, 0, 0.33f, 0.67f, 1.0f, 1.0f};
    static constexpr float kDrop[6] = {0, 0, 0.0825f, 0.1675f, 0.24f, 0.24f};
    for (int b = 0; b < 3; ++b) {
        const math::Vec3 F = o.forward, R = o.right;
        const math::Vec3 B = P - F * s;
        const math::Vec3 A = B - R * w, C = B + R * w;
        const float f = RandomFloat(1.0f);
        for (int v = 0; v < 6; ++v) {
            const int i = 6 * b + v;
            const bool right = v & 1;
            // The bend pushes each vertex forward by bend times its factor, so the top sits 1.3
            // bends ahead of the base.
            math::Vec3 p = (right ? C : A) + F * (bend * kBendF[v]);
            p.y += h * kRise[v];
            std::memcpy(cell.vVertices[i], p.data(), 12);
            cell.fU[i] = right ? kRightU[variant] : kLeftU[variant];
            cell.fV[i] = vb - kDrop[v];
            // The weights grow with height and split by f between the two sway matrices. A base
            // vertex has weights 0 and 0, so it stays rooted; a top vertex with f = 0.3 takes 0.3
            // and 0.7.
            cell.fWeight1[i] = kRise[v] * f;
            cell.fWeight2[i] = kRise[v] * (1.0f - f);
        }
        // The turn is made about the orientation's up axis, so the next blade's forward and right
        // follow from this one.
        o.Rotate(o.up, kBladeTurn);
    }
}

void EPlantMgr::ErodeEdges() {
    if (!m_pPlants) return;
    // The border test below short-circuits before any neighbour is read, so bare() is only called
    // inside the grid.
    auto bare = [&](int64_t c, int64_t r) { return !Cell(uint32_t(c), uint32_t(r))->bHasGrass; };
    for (uint32_t r = 0; r < m_dwHeight; ++r) {
        for (uint32_t c = 0; c < m_dwWidth; ++c) {
            strPlant& cell = *Cell(c, r);
            if (!cell.bHasGrass) continue;
            // A cell at the grid's border or beside a bare cell is an edge cell.
            const bool border = r == 0 || c == 0 || r + 1 == m_dwHeight || c + 1 == m_dwWidth;
            cell.bEdge =
                border || bare(c - 1, r) || bare(c + 1, r) || bare(c, r - 1) || bare(c, r + 1) ? 1 : 0;
        }
    }
    // Clearing happens after all marking, so the erosion removes exactly one ring of cells. For
    // example, an isolated 3 by 3 patch keeps only its centre.
    for (size_t i = 0, n = size_t(m_dwWidth) * m_dwHeight; i < n; ++i)
        if (m_pPlants[i].bHasGrass && m_pPlants[i].bEdge) m_pPlants[i].bHasGrass = 0;
}

bool EPlantMgr::CellAt(float x, float z, uint32_t* column, uint32_t* row) const {
    if (!m_pPlants) return false;
    const float minX = m_vOrigin.x - m_vSize.x * 0.5f, maxX = m_vOrigin.x + m_vSize.x * 0.5f;
    const float minZ = m_vOrigin.z - m_vSize.z * 0.5f, maxZ = m_vOrigin.z + m_vSize.z * 0.5f;
    // The bounds are inclusive; x exactly at the maximum gives fc equal to the width and is then
    // rejected.
    if (!(x >= minX && x <= maxX && z >= minZ && z <= maxZ)) return false;
    // Within the box the offsets are at most the grid's size, which the
    // file check bounds; far from the origin float steps could still exceed
    // it, so the cell is checked against the grid before it is taken.
    const float fc = std::trunc(x - minX) / kCell, fr = std::trunc(z - minZ) / kCell;
    if (!(fc < float(m_dwWidth) && fr < float(m_dwHeight))) return false;
    const uint32_t c = uint32_t(fc), r = uint32_t(fr);
    // Values that fail the comparison, NaN among them, never reach the cast.
    if (c >= m_dwWidth || r >= m_dwHeight) return false;
    *column = c;
    *row = r;
    return true;
}

// ---- Level set-up and end ---------------------------------------------------------------------

void EPlantMgr::Init() {
    BuildGrass();
    InitFlies();
    if (!m_pPlants) return;
    for (strtexture* t = g_Renderer.FirstTexture(); t; t = t->next) {
        strtexture* grow = t->pGrow;
        // The first grow texture with a nonzero id becomes the slot's texture; textures growing
        // any other id are skipped.
        if (!grow || grow->id == 0) continue;
        if (m_Slot.dwTextureId != 0 && m_Slot.dwTextureId != grow->id) continue;
        m_Slot.dwTextureId = grow->id;
        grow->bGrassSlot = 0;
    }
    for (size_t i = 0, n = size_t(m_dwWidth) * m_dwHeight; i < n; ++i) {
        strPlant& cell = m_pPlants[i];
        if (!cell.bHasGrass) continue;
        // A cell copies bGrassSlot from the texture its dwTextureId names; a cell whose id names
        // no texture keeps its own bSlot.
        if (const strtexture* t = g_Renderer.GetTexture(cell.dwTextureId)) cell.bSlot = t->bGrassSlot;
    }
    // Ready is set only with a grid, and both Update and Render require it.
    m_bReady = 1;
}

void EPlantMgr::ReleaseGrass() {
    FreeGrid();
    ReleaseBuffer(m_Slot.pBuffer, kGrassBufferTag);
    m_Slot.dwTextureId = 0;
    m_Slot.dwCount = 0;
}

void EPlantMgr::Release() {
    for (gfx::Ref<gfx::VertexBuffer>& b : m_pFlyBuffers)
        ReleaseBuffer(b, kFlyBufferTag);
    ReleaseGrass();
    // The all-ones window can never equal WINDOW, so the next Update recreates the grass buffer.
    m_dwWindow = 0xFFFFFFFFu;
}

// ---- Frame ----------------------------------------------------------------------------------

uint32_t EPlantMgr::WindowCells() {
    return UsePS20 ? WINDOW_PS20 : WINDOW;
}

void EPlantMgr::Update() {
    if (!m_bReady || !DrawGrass || SimpleRender) return;
    // A new buffer sets the last window to REFILL_WINDOW, so the window test below always differs
    // and the buffer is filled on the same frame.
    if (m_dwWindow != WINDOW || !m_Slot.pBuffer) {
        m_dwWindow = WINDOW;
        ReleaseBuffer(m_Slot.pBuffer, kGrassBufferTag);
        m_Slot.pBuffer = gfx::Ref(CreateBuffer(GRASS_BUFFER_BYTES, GRASS_FVF, kGrassBufferTag));
        m_iLastWindowX = REFILL_WINDOW;
        if (!m_Slot.pBuffer) return;
    }
    // The frame time is kept for MoveFly, which runs from UpdateFlies.
    m_fFrameTime = g_Engine.m_fFrameTime;
    m_fTime += m_fFrameTime;
    UpdateSway();
    const math::Vec3& eye = g_Camera.GetPosition();
    const int32_t wx = WindowOrigin(eye.x), wz = WindowOrigin(eye.z);
    UpdateFlies();
    // The buffer is refilled only when the window origin moves a 256-unit step; between refills
    // the sway matrices alone animate the grass.
    if (wx != m_iLastWindowX || wz != m_iLastWindowZ) {
        m_iLastWindowX = wx;
        m_iLastWindowZ = wz;
        m_vCamera = eye;
        FillGrassBuffer();
    }
}

void EPlantMgr::UpdateSway() {
    const float t = m_fTime;
    // The two offsets move in x and z only, at most 3 and 4 units, on unrelated frequencies so the
    // sway does not visibly repeat.
    m_mSway[0] = math::MatrixTranslation(3.0f * std::sin(2.25f * t), 0.0f, -4.0f * std::sin(1.35f * t));
    m_mSway[1] = math::MatrixTranslation(-3.0f * std::cos(2.35f * t), 0.0f, 4.0f * std::cos(2.0f * t));
}

void EPlantMgr::FillGrassBuffer() {
    const uint32_t n = WindowCells();
    if (!m_pPlants || !m_Slot.pBuffer) {
        m_Slot.dwCount = 0;
        return;
    }
    // A failed lock leaves the last refill's cells drawn.
    void* data = nullptr;
    // A lock of 0 bytes at offset 0 locks the whole buffer.
    if (gfx::Failed(m_Slot.pBuffer->Lock(0, 0, &data, 0)) || !data) return;
    m_Slot.dwCount = 0;
    GrassVertex* out = static_cast<GrassVertex*>(data);
    // For example, n = 32 gives near 512, far 1024 and half 1024, so the window spans origin -
    // 1024 to origin + 960.
    const float near = 16.0f * float(n), far = 32.0f * float(n);
    const float half = 32.0f * float(n);
    // The four triangles per blade pair consecutive vertices up its two edges; 3 blades times 4
    // triangles is 12 triangles (36 vertices) per tuft.
    static constexpr int kTriangles[4][3] = {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}};
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t a = VisitOrder(i, n);
        const float z = kCell * float(a) - half + float(m_iLastWindowZ);
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t b = VisitOrder(j, n);
            const float x = kCell * float(b) - half + float(m_iLastWindowX);
            uint32_t c, r;
            if (!CellAt(x, z, &c, &r)) continue;
            const strPlant& cell = *Cell(c, r);
            if (!cell.bHasGrass) continue;
            if (m_Slot.dwCount >= 6 * n * n) break;
            const math::Vec3 ground(cell.vPoint[0], cell.vPoint[1], cell.vPoint[2]);
            const float d = math::Vec3Distance(m_vCamera, ground);
            if (d > far) continue;
            // Past the near distance the cells whose column plus row is even are dropped, which
            // halves the density in a checkerboard.
            if (d > near && ((c + r) & 1) == 0) continue;
            if (std::fabs(ground.y - m_vCamera.y) > kHeightReach) continue;
            uint32_t alpha = 255;
            // The alpha fades linearly from 255 at near to 0 at far. For example, d = 768 with
            // near 512 and far 1024 gives 0.5 × 255, which truncates to 127.
            if (d > near) alpha = uint32_t((far - d) / near * 255.0f);
            const uint32_t colour =
                ((cell.bSunVisible ? cell.dwLit : cell.dwShaded) & 0x00FFFFFFu) | alpha << 24;
            for (int blade = 0; blade < 3; ++blade) {
                for (const auto& tri : kTriangles) {
                    for (int k : tri) {
                        const int v = 6 * blade + k;
                        *out++ = {cell.vVertices[v][0], cell.vVertices[v][1],
                                  cell.vVertices[v][2], cell.fWeight1[v],
                                  cell.fWeight2[v],     colour,
                                  cell.fU[v],           cell.fV[v]};
                    }
                }
            }
            // The count is in tufts; Render draws 12 triangles for each.
            ++m_Slot.dwCount;
        }
    }
    m_Slot.pBuffer->Unlock();
}

// ---- Flies ------------------------------------------------------------------------------------

void EPlantMgr::InitFlies() {
    for (strMucha& fly : m_Flies) {
        fly.dwKind = uint32_t(os::Rand() % 2);
        fly.fSpeed = 128.0f;
        fly.bActive = 0;
        // Kind 0 flies at 32 to 95 units above the ground and kind 1 at 64 to 127.
        fly.fHeight = 32.0f + 32.0f * float(fly.dwKind) + float(os::Rand() & 63);
        fly.fSize = fly.dwKind ? 1.2f : 1.0f;
    }
    for (int k = 0; k < 2; ++k) {
        ReleaseBuffer(m_pFlyBuffers[k], kFlyBufferTag);
        // Both buffers are made again on each Init; a refused buffer leaves that kind unfilled and
        // undrawn.
        m_pFlyBuffers[k] = gfx::Ref(CreateBuffer(FLY_BUFFER_BYTES, FLY_FVF, kFlyBufferTag));
        m_dwFlyTextures[k] = g_Renderer.GetTextureIdByName(kFlyTextures[k]);
        m_dwFlyCounts[k] = 0;
    }
}

void EPlantMgr::PreloadFlyTextures() {
    for (const char* texture : kFlyTextures)
        g_Renderer.PreloadTexture(texture);
}

void EPlantMgr::UpdateFlies() {
    // Flies are neither moved nor refilled without a grid or on the PS20 path.
    if (!m_pPlants || UsePS20) return;
    m_vCamera = g_Camera.GetPosition();
    for (int i = 0; i < NUM_FLIES; ++i) {
        if (!m_Flies[i].bActive)
            SpawnFly(i);
        else
            MoveFly(i);
    }
    FillFlyBuffers();
}

void EPlantMgr::SpawnFly(int i) {
    if (i < 0 || i >= NUM_FLIES) return;
    strMucha& fly = m_Flies[i];
    const float x = Jitter(), z = Jitter();
    math::Vec3 D(x, 0.0f, z);
    const float length = math::Vec3Length(D);
    D = D / (length == 0.0f ? 1.0f : length);
    const uint32_t range = m_dwFlyRange * m_dwCellSize / 2;
    // For example, a fly range of 8 and a cell size of 64 give range 256, so the distance falls
    // between 32 and 287.
    const float distance = float(range) * 0.125f + float(range ? uint32_t(os::Rand()) % range : 0);
    const float px = float(m_iLastWindowX) + D.x * distance, pz = float(m_iLastWindowZ) + D.z * distance;
    uint32_t c, r;
    // A spawn point outside the grid or on bare ground leaves the fly inactive, and UpdateFlies
    // tries again next frame.
    if (!CellAt(px, pz, &c, &r) || !Cell(c, r)->bHasGrass) return;
    const strPlant& cell = *Cell(c, r);
    fly.dwCell[0] = c;
    fly.dwCell[1] = r;
    fly.bActive = 1;
    // The anchor keeps the spawn cell's ground height plus fHeight; later hops slide along this
    // height rather than following the ground.
    fly.vAnchor = math::Vec3(cell.vPoint[0], cell.vPoint[1] + fly.fHeight, cell.vPoint[2]);
    fly.vDrawn = fly.vAnchor;
    PickNextCell(i);
}

void EPlantMgr::PickNextCell(int i) {
    if (i < 0 || i >= NUM_FLIES) return;
    strMucha& fly = m_Flies[i];
    // The start direction is random, and all four hops are tried in turn; the first neighbour in
    // the grid with grass wins.
    const int start = os::Rand() % 4;
    for (int k = 0; k < 4; ++k) {
        const int d = (start + k) % 4;
        const int64_t c = int64_t(fly.dwCell[0]) + kHopColumn[d], r = int64_t(fly.dwCell[1]) + kHopRow[d];
        if (c < 0 || r < 0 || c >= int64_t(m_dwWidth) || r >= int64_t(m_dwHeight)) continue;
        if (!m_pPlants || !Cell(uint32_t(c), uint32_t(r))->bHasGrass) continue;
        fly.dwNext[0] = uint32_t(c);
        fly.dwNext[1] = uint32_t(r);
        fly.vAxis = math::Vec3(kHopAxisX[d], 0.0f, kHopAxisZ[d]);
        fly.fProgress = 0.0f;
        return;
    }
    // A fly with no grass neighbour goes inactive and is respawned by the next UpdateFlies.
    fly.bActive = 0;
}

void EPlantMgr::MoveFly(int i) {
    if (i < 0 || i >= NUM_FLIES) return;
    strMucha& fly = m_Flies[i];
    // At 128 units per second a 64-unit hop takes half a second; any overshoot is clamped to the
    // hop's end.
    fly.fProgress += fly.fSpeed * m_fFrameTime;
    const bool arrived = fly.fProgress > kFlyHop;
    if (arrived) fly.fProgress = kFlyHop;
    fly.vDrawn = fly.vAnchor + fly.vAxis * fly.fProgress;
    if (arrived) {
        fly.dwCell[0] = fly.dwNext[0];
        fly.dwCell[1] = fly.dwNext[1];
        fly.vAnchor = fly.vDrawn;
        PickNextCell(i);
    }
    // A fly more than 2048 units from the camera is respawned near the window origin; if that
    // spawn fails, it keeps its state until the next try.
    if (math::Vec3Distance(fly.vDrawn, m_vCamera) > kFlyLeash) SpawnFly(i);
}

void EPlantMgr::FillFlyBuffers() {
    // The quads face the camera only horizontally; their vertical axis is world up.
    const math::Vec3 right = g_Camera.Orientation().right;
    for (uint32_t kind = 0; kind < 2; ++kind) {
        m_dwFlyCounts[kind] = 0;
        gfx::VertexBuffer* b = m_pFlyBuffers[kind];
        void* data = nullptr;
        if (!b || gfx::Failed(b->Lock(0, 0, &data, 0)) || !data) continue;
        FlyVertex* out = static_cast<FlyVertex*>(data);
        for (const strMucha& fly : m_Flies) {
            if (!fly.bActive || fly.dwKind != kind) continue;
            const math::Vec3 side = right * fly.fSize, up(0.0f, fly.fSize, 0.0f), P = fly.vDrawn;
            const math::Vec3 corners[6] = {P + up - side, P + side + up, P + side - up,
                                           P + side - up, P - side - up, P + up - side};
            static constexpr float kUV[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
            for (int v = 0; v < 6; ++v)
                *out++ = {corners[v].x, corners[v].y, corners[v].z, 0xFFFFFFFFu, kUV[v][0], kUV[v][1]};
            // Each fly adds 6 vertices, which Render draws as 2 triangles.
            ++m_dwFlyCounts[kind];
        }
        b->Unlock();
    }
}

// ---- Drawing ----------------------------------------------------------------------------------

void EPlantMgr::Render() {
    if (!m_bReady || !m_Slot.dwCount || !m_Slot.pBuffer || !m_pPlants || !DrawGrass || SimpleRender) return;
    gfx::Device* dev = g_pD3DInterface;
    if (!dev) return;
    using gfx::RenderState;
    // These ten states are read first and restored at the end. VertexBlend is restored separately,
    // cull mode is left counter-clockwise, and fog stays off.
    static constexpr RenderState kSaved[10] = {RenderState::BlendOp,         RenderState::AlphaBlendEnable,
                                               RenderState::SrcBlend,        RenderState::DestBlend,
                                               RenderState::AlphaTestEnable, RenderState::AlphaRef,
                                               RenderState::AlphaFunc,       RenderState::Lighting,
                                               RenderState::ZEnable,         RenderState::ZWriteEnable};
    uint32_t saved[10];
    for (int i = 0; i < 10; ++i)
        dev->GetRenderState(kSaved[i], &saved[i]);

    dev->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::None));
    dev->SetTransform(gfx::TransformState::World, math::MatrixIdentity());
    dev->SetRenderState(RenderState::Lighting, 0);
    dev->SetRenderState(RenderState::FogEnable, 0);
    dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
    // Colour and alpha both modulate the texture by the vertex colour, which is how the distance
    // fade in the vertex alpha reaches the blend.
    dev->SetTextureStageState(0, gfx::TextureStageState::ColorOp, gfx::StateValue(gfx::TextureOp::Modulate));
    dev->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::texarg::Texture);
    dev->SetTextureStageState(0, gfx::TextureStageState::ColorArg2, gfx::texarg::Diffuse);
    dev->SetTextureStageState(0, gfx::TextureStageState::AlphaOp, gfx::StateValue(gfx::TextureOp::Modulate));
    dev->SetTextureStageState(0, gfx::TextureStageState::AlphaArg1, gfx::texarg::Texture);
    dev->SetTextureStageState(0, gfx::TextureStageState::AlphaArg2, gfx::texarg::Diffuse);
    dev->SetRenderState(RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcAlpha));
    dev->SetRenderState(RenderState::DestBlend, gfx::StateValue(gfx::Blend::InvSrcAlpha));
    dev->SetRenderState(RenderState::BlendOp, gfx::StateValue(gfx::BlendOp::Add));
    dev->SetRenderState(RenderState::AlphaRef, 0x77);
    dev->SetRenderState(RenderState::AlphaTestEnable, 1);
    // Fragments with modulated alpha below 0x77 are discarded, so faded tufts vanish before their
    // alpha reaches 0.
    dev->SetRenderState(RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::GreaterEqual));
    uint32_t blend = 0;
    dev->GetRenderState(RenderState::VertexBlend, &blend);
    // With two weights, the fixed-function blend uses three world matrices, and the third weight
    // is 1 minus the other two; the identity third matrix keeps blade bases in place.
    dev->SetRenderState(RenderState::VertexBlend, gfx::StateValue(gfx::VertexBlendFlags::Weights2));
    dev->SetTransform(gfx::TransformState::World, m_mSway[0]);
    dev->SetTransform(gfx::TransformState::World1, m_mSway[1]);
    dev->SetTransform(gfx::TransformState::World2, m_mSway[2]);
    // The sharpening bias is set only for this draw and is put back at -1 after the flies.
    dev->SetSamplerState(0, gfx::SamplerState::MipMapLodBias, gfx::FloatState(-5.0f));
    dev->SetFVF(GRASS_FVF);
    dev->SetProgram(nullptr);

    BindOrClear(m_Slot.dwTextureId);
    dev->SetStreamSource(0, m_Slot.pBuffer, 0, sizeof(GrassVertex));
    // Each tuft is 12 triangles.
    dev->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, m_Slot.dwCount * 12);
    dev->SetRenderState(RenderState::VertexBlend, blend);

    // Flies are drawn only off the PS20 path, where UpdateFlies also keeps them.
    if (!UsePS20) {
        dev->SetFVF(FLY_FVF);
        for (uint32_t kind = 0; kind < 2; ++kind) {
            if (!m_dwFlyCounts[kind] || !m_pFlyBuffers[kind]) continue;
            BindOrClear(m_dwFlyTextures[kind]);
            dev->SetStreamSource(0, m_pFlyBuffers[kind], 0, sizeof(FlyVertex));
            dev->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, m_dwFlyCounts[kind] * 2);
        }
    }
    dev->SetSamplerState(0, gfx::SamplerState::MipMapLodBias, gfx::FloatState(-1.0f));
    for (int i = 0; i < 10; ++i)
        dev->SetRenderState(kSaved[i], saved[i]);
    dev->SetRenderState(RenderState::CullMode, gfx::StateValue(gfx::Cull::Ccw));
}
