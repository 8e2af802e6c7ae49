/*
 * Drives a small set of leaf sprites across a grid of ground heights. Init either reads the grid
 * from the per-world cache or measures it with ray tests under the "grass" object and writes it
 * back, then gets the texture and vertex buffer. Update refills dead slots, moves each leaf along
 * legs between grid points and writes its two triangles into the buffer. Render draws that buffer
 * with alpha blending and gives back the render states it changed. The grid (m_pvCoords, m_iSzer
 * columns by m_iDl rows, row-major) is read by every step, and Render draws the m_dwTriangles that
 * the last FillBuffer counted.
 */
#include "render/DustMgr.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/VideoConfig.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Os.h"
#include "render/Mesh.h"
#include "render/RayTest.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

// The one instance that world open, update, render and close all act on.
DustMgr g_DustMgr;

// 12 bytes of position, 4 of colour and 8 of texture coordinates, the layout kVertexFvf declares.
static_assert(sizeof(DustMgr::Vertex) == 24);
// 24 leaves times 6 vertices times 24 bytes: the buffer holds every slot's quad at once.
static_assert(DustMgr::BUFFER_BYTES == 3456);
// The cache's length check counts 12 bytes a point, the same size as the in-memory Vec3 each point
// is read into.
static_assert(sizeof(math::Vec3) == DustMgr::CACHE_POINT_BYTES);

namespace {

// Position, one diffuse colour and one texture coordinate pair, in the order of Vertex's fields.
constexpr uint32_t kVertexFvf = gfx::fvf::Xyz | gfx::fvf::Diffuse | gfx::fvf::Tex1;
constexpr const char* kNoGrid = "FATAL! m_pvCoords=new DV[m_iSzer*m_iDl] == 0!";
constexpr const char* kCannotWrite = "Nie moge otworzyc pliku do zapisu: ";

// "<world>.dst", the world file's own name kept whole.
struct CacheName {
    // The world name's own array size plus room for ".dst", so the snprintf below never cuts a
    // name that fits the engine's field.
    char text[sizeof g_Engine.m_szCurrentWorld + 8];
    CacheName() { std::snprintf(text, sizeof text, "%s.dst", g_Engine.m_szCurrentWorld); }
};

std::unique_ptr<math::Vec3[]> AllocateGrid(uint32_t columns, uint32_t rows) {
    // nothrow turns a failed allocation into a null grid and a console line rather than an
    // exception, and the count is multiplied in size_t.
    std::unique_ptr<math::Vec3[]> grid(new (std::nothrow) math::Vec3[size_t(columns) * rows]);
    if (!grid) g_Console.Print(kNoGrid);
    return grid;
}

// A quotient of the grid's 15-bit generator that stays below one half.
float HalfFraction() {
    return float(os::Rand()) / 65536.0f;
}

// The generator's low bit picks the sign: odd gives -1, even gives +1.
float RandomSign() {
    return os::Rand() & 1 ? -1.0f : 1.0f;
}

} // namespace

// ---- The ground grid ---------------------------------------------------------------------

DustMgr::CacheRead DustMgr::ReadCache(const char* fileName) {
    os::File file(os::OpenFile(fileName, "rb"));
    std::FILE* f = file.get();
    if (!f) return CacheRead::Missing;
    struct stat st {};
    // A directory or other non-regular file of the cache's name is refused, so the grid is
    // measured again rather than read from it.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        g_Console.Print2(fileName, ": not a file, the dust grid is measured again");
        return CacheRead::Refused;
    }
    uint32_t columns = 0, rows = 0;
    FileRead32(f, &columns);
    FileRead32(f, &rows);
    // Only a file of exactly the grid its counts give is read: a zero count
    // would leave no cell to spawn in, a huge one an allocation the file
    // cannot fill, a short file points never read.
    const bool counts = columns >= 1 && columns <= MAX_CACHE_COUNT && rows >= 1 && rows <= MAX_CACHE_COUNT;
    // Computed in 64 bits so large counts cannot wrap; for example 3 columns by 2 rows must be
    // exactly 8 + 12 * 6 = 80 bytes long.
    const uint64_t expected = CACHE_HEADER_BYTES + uint64_t(CACHE_POINT_BYTES) * columns * rows;
    if (!counts || uint64_t(st.st_size) != expected) {
        g_Console.Print2(fileName, ": not a dust grid of its counts, measured again");
        return CacheRead::Refused;
    }
    // Allocated only after the counts and length pass, so a bad header never causes a large
    // allocation.
    std::unique_ptr<math::Vec3[]> grid = AllocateGrid(columns, rows);
    if (!grid) return CacheRead::OutOfMemory;
    const size_t n = size_t(columns) * rows;
    for (size_t i = 0; i < n; ++i) {
        math::Vec3& p = grid[i];
        FileReadVector(f, &p.x);
        // One non-finite coordinate refuses the whole file; the local grid is freed and the
        // members stay as they were.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            g_Console.Print2(fileName, ": a dust grid point is not a number, measured again");
            return CacheRead::Refused;
        }
    }
    // A read error the length check could not foresee still refuses the file.
    if (std::ferror(f)) {
        g_Console.Print2(fileName, ": cannot be read, the dust grid is measured again");
        return CacheRead::Refused;
    }
    // The members change only here, after every check has passed, so each earlier return leaves
    // the previous grid in place.
    m_pvCoords = std::move(grid);
    m_iSzer = int32_t(columns);
    m_iDl = int32_t(rows);
    return CacheRead::Read;
}

bool DustMgr::WriteCache(const char* fileName) const {
    // Written whole or not at all: a torn cache would be measured again on
    // every load.
    os::AtomicFile file(fileName);
    std::FILE* f = file.File();
    if (f) {
        // The same layout ReadCache expects: columns, rows, then each point row by row.
        FileWrite32(f, uint32_t(m_iSzer));
        FileWrite32(f, uint32_t(m_iDl));
        const size_t n = size_t(m_iSzer) * size_t(m_iDl);
        for (size_t i = 0; i < n; ++i)
            FileWriteVector(f, &m_pvCoords[i].x);
        if (file.Commit()) return true;
    }
    // The reason follows the name: a full disk and a missing folder read alike otherwise.
    g_Console.Print3(kCannotWrite, fileName, (" (" + file.Error() + ")").c_str());
    return false;
}

namespace {
// The ray test of the ground search: no object left out but those of kind 4.
bool GroundRay(math::Vec3* from, math::Vec3* to) {
    return RayTestWorld(from, to, nullptr, 1, nullptr, 0, 0, 0) != 0;
}
} // namespace

// Casts four horizontal rays of CLEAR_REACH along +x, -x, +z and -z from q; any hit means the spot
// is not clear, and each ray is counted in m_dwRayTests.
bool DustMgr::IsClearSpot(const math::Vec3& q) {
    const math::Vec3 reach[4] = {
        {CLEAR_REACH, 0, 0}, {-CLEAR_REACH, 0, 0}, {0, 0, CLEAR_REACH}, {0, 0, -CLEAR_REACH}};
    for (const math::Vec3& r : reach) {
        // Copies are passed because the ray test may move its first point to the hit, which
        // GroundBelow reads back.
        math::Vec3 from = q, to = q + r;
        ++m_dwRayTests;
        if (GroundRay(&from, &to)) return false;
    }
    return true;
}

math::Vec3 DustMgr::GroundBelow(const math::Vec3& p, float oldY) {
    // One ray from p straight down GROUND_PROBE units; on a hit, `hit` holds the contact point.
    math::Vec3 hit = p, down = p - math::Vec3{0, GROUND_PROBE, 0};
    ++m_dwRayTests;
    // No ground below: x and z kept, the caller's height used.
    if (!GroundRay(&hit, &down)) return {p.x, oldY, p.z};
    // Climbs from one rise above the ground. With ground at 100 and p.y 300 it tries 148, 196, 244
    // and 292; if none is clear the loop ends at 340, one rise past p.y.
    float y = hit.y + GROUND_RISE;
    while (y < p.y) {
        if (IsClearSpot({hit.x, y, hit.z})) break;
        const float higher = y + GROUND_RISE;
        if (higher == y) break; // so high that a rise no longer counts
        y = higher;
    }
    return {hit.x, y, hit.z};
}

bool DustMgr::BuildGrid() {
    ObjectRecord* h = g_Engine.FindObjectByName(GRASS_OBJECT);
    // Without the object, or with an object that has no mesh, the grid is not built.
    const EMesh* mesh = h ? h->Mesh() : nullptr;
    if (!mesh) return false;
    const math::Vec3 size{std::fabs(mesh->m_vBoxMax.x - mesh->m_vBoxMin.x) * mesh->m_vScale.x,
                          std::fabs(mesh->m_vBoxMax.y - mesh->m_vBoxMin.y) * mesh->m_vScale.y,
                          std::fabs(mesh->m_vBoxMax.z - mesh->m_vBoxMin.z) * mesh->m_vScale.z};
    // The mesh box in world units, divided into cells: a box 2000 wide gives 3.9, cut to 3 columns
    // below.
    const float columns = size.x / CELL_SIZE, rows = size.z / CELL_SIZE;
    // Written as a negation so a NaN size is rejected too.
    if (!(columns >= 1.0f && rows >= 1.0f)) return false;
    // Under 65536 so the truncated counts stay within what ReadCache accepts.
    if (!(columns < float(MAX_CACHE_COUNT + 1) && rows < float(MAX_CACHE_COUNT + 1))) {
        g_Console.Print("grass: more than 65535 cells a side, no dust");
        return false;
    }
    // The counts are set before the allocation, which is why Init resets them when this returns
    // false.
    m_iSzer = int32_t(columns);
    m_iDl = int32_t(rows);
    m_pvCoords = AllocateGrid(uint32_t(m_iSzer), uint32_t(m_iDl));
    if (!m_pvCoords) return false;
    const math::Vec3 pos = h->vPosition;
    // Takes vPosition as the box centre: cells start at the minimum x and z corner, and the rays
    // start at the top of the box.
    const float x0 = pos.x - size.x / 2, y = pos.y + size.y / 2, z0 = pos.z - size.z / 2;
    for (int r = 0; r < m_iDl; ++r) {
        for (int c = 0; c < m_iSzer; ++c) {
            math::Vec3& point = m_pvCoords[size_t(r) * size_t(m_iSzer) + size_t(c)];
            // Set first so that a column with no ground keeps the object's height through
            // GroundBelow's oldY.
            point.y = pos.y;
            point = GroundBelow({x0 + CELL_SIZE * float(c), y, z0 + CELL_SIZE * float(r)}, point.y);
        }
    }
    return true;
}

// ---- World open and close ------------------------------------------------------------------

void DustMgr::Init() {
    // Every world open starts from an empty, disabled state before the cache is tried.
    enabled = false;
    m_fCellSize = CELL_SIZE;
    m_pvCoords.reset();
    m_iSzer = m_iDl = 0;
    const CacheName cache;
    // A read cache is used as is; out of memory leaves the system off without measuring; a missing
    // or refused cache is measured and rewritten.
    switch (ReadCache(cache.text)) {
    case CacheRead::Read:
        enabled = true;
        break;
    case CacheRead::OutOfMemory:
        break;
    case CacheRead::Missing:
    case CacheRead::Refused:
        if (BuildGrid()) {
            enabled = true;
            // The result is ignored: the freshly measured grid is used even when it cannot be
            // cached.
            WriteCache(cache.text);
        } else {
            // BuildGrid may have set the counts or allocated before failing; both are cleared so
            // Running stays false.
            m_pvCoords.reset();
            m_iSzer = m_iDl = 0;
        }
        break;
    }
    m_dwTriangles = 0;
    m_dwTextureId = 0;
    m_pDustVB.reset();
    // With the system off or the option off there is no texture or buffer, and Render returns
    // early.
    if (!enabled || !OptionMV22) return;
    m_dwTextureId = g_Renderer.GetTextureIdByName(TEXTURE, 0, 0, 0);
    gfx::VertexBuffer* vb = nullptr;
    // One write-only buffer sized for all MAX_LEAVES quads; on failure m_pDustVB stays empty and
    // nothing draws.
    if (g_pD3DInterface &&
        g_pD3DInterface->CreateVertexBuffer(BUFFER_BYTES, gfx::usage::WriteOnly, kVertexFvf,
                                            gfx::Pool::Managed, &vb) == gfx::Result::Ok)
        m_pDustVB = gfx::Ref<gfx::VertexBuffer>(vb);
}

void DustMgr::Destroy() {
    m_pvCoords.reset();
    m_pDustVB.reset();
}

bool DustMgr::Running() const {
    return enabled && m_pvCoords && OptionMV22 && !SimpleRender;
}

// ---- The leaves ----------------------------------------------------------------------------

int DustMgr::NearestColumn(float x) const {
    // A linear scan of row 0's x values; with row-0 x at 0, 512 and 1024, x = 700 picks column 1.
    int best = 0;
    for (int c = 1; c < m_iSzer; ++c)
        if (std::fabs(Point(0, c).x - x) < std::fabs(Point(0, best).x - x)) best = c;
    return best;
}

int DustMgr::NearestRow(float z) const {
    int best = 0;
    for (int r = 1; r < m_iDl; ++r)
        if (std::fabs(Point(r, 0).z - z) < std::fabs(Point(best, 0).z - z)) best = r;
    return best;
}

void DustMgr::Spawn(Leaf& leaf, const math::Vec3& eye) {
    // A random direction in the x-z plane, each component a small random fraction with a random
    // sign.
    float dx = HalfFraction() * RandomSign();
    float dz = HalfFraction() * RandomSign();
    if (dz > 0) dz = -dz; // upwind: the wind blows along +z
    math::Vec3 direction{dx, 0, dz};
    float length = math::Vec3Length(direction);
    // When both components are zero the direction stays zero and the leaf starts at the eye's own
    // cell.
    if (length == 0) length = 1;
    direction = direction * (1.0f / length);
    const math::Vec3 at = eye + direction * (RandomFloat(SPAWN_SPREAD) + SPAWN_NEAR);

    // Resets travelled distance, frame, timers and bob phase from any earlier life in this slot.
    leaf = Leaf();
    leaf.bAlive = true;
    leaf.iColumn = NearestColumn(at.x);
    leaf.iRow = NearestRow(at.z);
    leaf.vLegStart = Point(leaf.iRow, leaf.iColumn);
    // One spawn in sixteen is the large variant; the rest pick variants 0 to 2.
    leaf.iVariant = (os::Rand() & 15) == 0 ? LARGE_VARIANT : os::Rand() % 3;
    leaf.fBobSpeed = RandomFloat(2) + 1;
    leaf.fBobAmplitude = RandomFloat(48) + 24;
    // The first leg may already leave the grid, so the leaf can be dead when this returns.
    ChooseNextLeg(leaf);
}

void DustMgr::ChooseNextLeg(Leaf& leaf) {
    // Each leg moves one row on, and the column shifts by Rand() % 3 - 1.
    leaf.iNextRow = leaf.iRow + 1;
    leaf.iNextColumn = leaf.iColumn + (os::Rand() % 3 - 1);
    // A leg that would leave the grid kills the leaf instead.
    if (leaf.iNextRow >= m_iDl || leaf.iNextColumn < 0 || leaf.iNextColumn >= m_iSzer) {
        leaf.bAlive = false;
        return;
    }
    leaf.vLegEnd = Point(leaf.iNextRow, leaf.iNextColumn);
    const math::Vec3 leg = leaf.vLegEnd - leaf.vLegStart;
    leaf.fLegLength = math::Vec3Length(leg);
    // A fresh speed each leg, used by UpdateLeaf with the frame time.
    leaf.fSpeed = RandomFloat(256) + 128;
    // A zero-length leg keeps a zero direction rather than dividing by zero.
    leaf.vDirection = leg * (1.0f / (leaf.fLegLength != 0 ? leaf.fLegLength : 1.0f));
}

void DustMgr::UpdateLeaf(Leaf& leaf, const math::Vec3& eye) {
    leaf.fTravelled += leaf.fSpeed * m_fFrameTime;
    // At most one leg change per update; the overshoot carries on, so with a 512 leg and 530
    // travelled the leaf is 18 into the next leg.
    if (leaf.fTravelled > leaf.fLegLength) {
        leaf.iColumn = leaf.iNextColumn;
        leaf.iRow = leaf.iNextRow;
        leaf.fTravelled -= leaf.fLegLength;
        leaf.vLegStart = leaf.vLegEnd;
        ChooseNextLeg(leaf);
        if (!leaf.bAlive) return;
    }
    // The position is rebuilt from the leg each update, so the bob added below never accumulates.
    leaf.vPosition = leaf.vLegStart + leaf.vDirection * leaf.fTravelled;
    const float dx = leaf.vPosition.x - eye.x, dz = leaf.vPosition.z - eye.z;
    // Only horizontal distance counts; height does not kill a leaf.
    if (std::sqrt(dx * dx + dz * dz) > DEATH_DISTANCE) leaf.bAlive = false;

    leaf.fFrameTimer += m_fFrameTime;
    // The animation frame steps once every FRAME_SECONDS and wraps after FRAMES.
    if (leaf.fFrameTimer > FRAME_SECONDS) {
        leaf.fFrameTimer -= FRAME_SECONDS;
        if (++leaf.iFrame >= FRAMES) leaf.iFrame = 0;
    }
    leaf.fBobPhase += leaf.fBobSpeed * m_fFrameTime;
    // Each full bob cycle picks a new amplitude and a new speed for the next cycle.
    if (leaf.fBobPhase > math::kTwoPi) {
        leaf.fBobPhase -= math::kTwoPi;
        leaf.fBobAmplitude = RandomFloat(48) + 24;
        leaf.fBobSpeed = RandomFloat(1) + 0.5f;
    }
    leaf.vPosition.y += std::sin(leaf.fBobPhase) * leaf.fBobAmplitude;
}

void DustMgr::AtlasRect(int variant, int frame, float uv[4]) {
    // Example: variant 1, frame 10 gives u 0.25 to 0.375 and v 0.375 to 0.5, the second row of
    // variant 1's pair.
    uv[0] = float(frame % 8) * ATLAS_STEP;
    uv[1] = float(variant) * 2 * ATLAS_STEP + (frame > 7 ? ATLAS_STEP : 0.0f);
    uv[2] = uv[0] + ATLAS_STEP;
    uv[3] = uv[1] + ATLAS_STEP;
}

void DustMgr::FillBuffer() {
    if (!m_pDustVB) return;
    void* data = nullptr;
    // A failed lock leaves zero triangles, so Render skips the stale contents.
    if (m_pDustVB->Lock(0, 0, &data, 0) != gfx::Result::Ok || !data) {
        g_Console.Print("Failed to lock m_pDustVB");
        m_dwTriangles = 0;
        return;
    }
    m_dwTriangles = 0;
    Vertex* v = static_cast<Vertex*>(data);
    const orientation& view = g_Camera.Orientation();
    for (const Leaf& leaf : m_Leaves) {
        if (!leaf.bAlive) continue;
        const float h = leaf.iVariant == LARGE_VARIANT ? LARGE_HALF_SIZE : HALF_SIZE;
        // Camera-facing: the quad's corners are the leaf position plus or minus the camera's right
        // and up vectors scaled by the half size.
        const math::Vec3 s = view.right * h, u = view.up * h, p = leaf.vPosition;
        float uv[4];
        AtlasRect(leaf.iVariant, leaf.iFrame, uv);
        const float l = uv[0], t = uv[1], r = uv[2], b = uv[3];
        // Two triangles, top-left, top-right, bottom-right and then bottom-right, bottom-left,
        // top-left, six vertices per live leaf packed from the start.
        v[0] = {p + (u - s), LEAF_COLOUR, l, t};
        v[1] = {p + (s + u), LEAF_COLOUR, r, t};
        v[2] = {p + (s - u), LEAF_COLOUR, r, b};
        v[3] = {p + (s - u), LEAF_COLOUR, r, b};
        v[4] = {p - s - u, LEAF_COLOUR, l, b};
        v[5] = {p + (u - s), LEAF_COLOUR, l, t};
        v += VERTICES_PER_LEAF;
        m_dwTriangles += 2;
    }
    m_pDustVB->Unlock();
}

void DustMgr::Update() {
    if (!Running()) return;
    // Copied once per update for UpdateLeaf.
    m_fFrameTime = g_Engine.m_fFrameTime;
    const math::Vec3 eye = g_Camera.GetPosition();
    for (Leaf& leaf : m_Leaves) {
        // A dead slot is respawned in the same pass; the spawn can die at once, so life is checked
        // again before the move.
        if (!leaf.bAlive) Spawn(leaf, eye);
        if (leaf.bAlive) UpdateLeaf(leaf, eye);
    }
    // Runs after every leaf has moved, so the buffer matches this frame's positions.
    FillBuffer();
}

int DustMgr::CountAlive() const {
    int n = 0;
    for (const Leaf& leaf : m_Leaves)
        n += leaf.bAlive ? 1 : 0;
    return n;
}

// ---- Drawing -------------------------------------------------------------------------------

namespace {

using gfx::RenderState;

// The render states the leaves change, given back after the draw.
class KeptStates {
  public:
    // Reads each listed render state when constructed and writes the saved values back when
    // destroyed.
    explicit KeptStates(gfx::Device* d) : m_d(d) {
        for (size_t i = 0; i < std::size(kStates); ++i)
            d->GetRenderState(kStates[i], &m_values[i]);
    }
    ~KeptStates() {
        for (size_t i = 0; i < std::size(kStates); ++i)
            m_d->SetRenderState(kStates[i], m_values[i]);
    }
    KeptStates(const KeptStates&) = delete;
    KeptStates& operator=(const KeptStates&) = delete;

  private:
    static constexpr RenderState kStates[] = {
        RenderState::BlendOp,   RenderState::AlphaBlendEnable, RenderState::SrcBlend,
        RenderState::DestBlend, RenderState::AlphaTestEnable,  RenderState::AlphaRef,
        RenderState::AlphaFunc, RenderState::ZEnable,          RenderState::ZWriteEnable,
    };
    gfx::Device* m_d;
    uint32_t m_values[std::size(kStates)] = {};
};

} // namespace

void DustMgr::Render() {
    gfx::Device* d = g_pD3DInterface;
    // Nothing to draw: off, no device, no buffer, or no live leaf at the last fill.
    if (!Running() || !d || !m_pDustVB || !m_dwTriangles) return;
    // Fixed-function drawing: no program or declaration, the FVF set below describes the vertices.
    d->SetProgram(nullptr);
    d->SetVertexDeclaration(nullptr);
    {
        // Destroyed at the end of the block, so the states come back before culling is reset.
        const KeptStates kept(d);
        // Quads are seen from both sides; culling goes through the state cache and is put back by
        // ResetCullMode, not by KeptStates.
        g_RenderStateCache.SetCullMode(false);
        // Translucent leaves write no depth, so overlapping leaves do not cut each other; the
        // depth test stays as it was.
        d->SetRenderState(RenderState::ZWriteEnable, 0);
        // Vertices are already in world space, so the world transform is the identity.
        d->SetTransform(gfx::TransformState::World, math::MatrixIdentity());
        d->SetRenderState(RenderState::AlphaBlendEnable, 1);
        d->SetRenderState(RenderState::SrcBlend, gfx::StateValue(gfx::Blend::SrcAlpha));
        d->SetRenderState(RenderState::DestBlend, gfx::StateValue(gfx::Blend::InvSrcAlpha));
        d->SetRenderState(RenderState::BlendOp, gfx::StateValue(gfx::BlendOp::Add));
        d->SetRenderState(RenderState::AlphaTestEnable, 0);
        d->SetRenderState(RenderState::AlphaRef, 0);
        d->SetRenderState(RenderState::AlphaFunc, gfx::StateValue(gfx::Cmp::GreaterEqual));
        const auto modulate = uint32_t(gfx::TextureOp::Modulate);
        using gfx::TextureStageState;
        // Colour and alpha are texture times the white diffuse, leaving the texture's own values.
        d->SetTextureStageState(0, TextureStageState::ColorOp, modulate);
        d->SetTextureStageState(0, TextureStageState::ColorArg1, gfx::texarg::Texture);
        d->SetTextureStageState(0, TextureStageState::ColorArg2, gfx::texarg::Diffuse);
        d->SetTextureStageState(0, TextureStageState::AlphaOp, modulate);
        d->SetTextureStageState(0, TextureStageState::AlphaArg1, gfx::texarg::Texture);
        d->SetTextureStageState(0, TextureStageState::AlphaArg2, gfx::texarg::Diffuse);
        // A leaf texture that did not load leaves the stage empty rather
        // than draw with what the last draw left there.
        const strtexture* t = m_dwTextureId ? g_Renderer.GetTexture(m_dwTextureId) : nullptr;
        if (t && t->pTexture)
            g_Renderer.SetTexture(0, m_dwTextureId);
        else
            d->SetTexture(0, nullptr);
        d->SetFVF(kVertexFvf);
        d->SetStreamSource(0, m_pDustVB, 0, sizeof(Vertex));
        // Draws just the triangles FillBuffer wrote, two per live leaf.
        d->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, m_dwTriangles);
    }
    g_RenderStateCache.ResetCullMode();
}
