/*
 * Breaks a static mesh into thick glass shards that fly, spin and bounce when the object's death
 * parameters turn the pane crash on. CPaneCrash::Init reads the mesh's triangles in world space
 * and subdivides them. It extrudes each triangle into a shard, throws the shards with random speed
 * and spin, fills a vertex buffer and, unless collision is off, gathers nearby collision triangles
 * into an x/z grid. Each frame, the manager's Update steps every running crash, rewrites its
 * buffer and frees any crash that is no longer running. Render then draws the running crashes with
 * fixed-function states. Add leaves a crash stopped, so only Start makes it move and draw, and a
 * crash that is only added is freed by the next Update.
 */
#include "render/PaneCrashMgr.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FileHelpers.h"
#include "app/Geometry.h"
#include "physics/CollisionMgr.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "platform/mesh/Mesh.h"
#include "platform/os/Os.h"
#include "render/Mesh.h"
#include "render/Renderer.h"
#include "render/SavedStates.h"
#include "world/DeathParams.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

CPaneCrashMgr g_PaneCrashMgr;

using math::Vec2;
using math::Vec3;

namespace {

// Position, normal, one texture-coordinate set: the same order as PaneVertex's vPosition, vNormal,
// vTexture. The assert below pins the value.
constexpr uint32_t kPaneFvf = gfx::fvf::Xyz | gfx::fvf::Normal | gfx::fvf::Tex1;
static_assert(kPaneFvf == 0x112);
// Shards are drawn as a triangle list, so shard i starts at vertex i * kVerticesPerShard in the
// buffer.
constexpr uint32_t kVerticesPerShard = PaneShard::TRIANGLES * 3;
// The gathering mode of the collision manager that hands out faces unless an
// object asks for its box.
constexpr int kGatherMode = 2;

// A byte of the engine's shared flags by its offset in the block.
uint8_t& SharedFlagByte(int offset) {
    static_assert(offsetof(EngineSharedFlags, bBytes) == 16);
    // An offset is counted from the start of the block: offset 16 maps to bBytes[0], offset 20 to
    // bBytes[4].
    return g_EngineSharedFlags.bBytes[offset - int(offsetof(EngineSharedFlags, bBytes))];
}

// A value ((rand() % 1000) - 500) / 500: -1 .. 0.998.
float RandomUnitSpread() {
    return float(os::Rand() % 1000 - 500) / 500.0f;
}

PaneVertex Mean(const PaneVertex& a, const PaneVertex& b) {
    // The normal is averaged but not renormalised. Within one face both normals are equal, so the
    // mean is unchanged.
    return {(a.vPosition + b.vPosition) * 0.5f,
            (a.vNormal + b.vNormal) * 0.5f,
            {(a.vTexture.x + b.vTexture.x) * 0.5f, (a.vTexture.y + b.vTexture.y) * 0.5f}};
}

// Piece k (0..5) of the six a triangle is cut into around its centroid.
void WritePiece(const PaneVertex* t, int k, PaneVertex* out) {
    const PaneVertex& a = t[0];
    const PaneVertex& b = t[1];
    const PaneVertex& c = t[2];
    PaneVertex g;
    // The centroid g is the shared third corner of all six pieces. It takes a's normal, because
    // every corner of a face carries the same normal.
    g.vPosition = (a.vPosition + b.vPosition + c.vPosition) * (1.0f / 3.0f);
    g.vTexture = {(a.vTexture.x + b.vTexture.x + c.vTexture.x) * (1.0f / 3.0f),
                  (a.vTexture.y + b.vTexture.y + c.vTexture.y) * (1.0f / 3.0f)};
    g.vNormal = a.vNormal;
    // The six pieces walk the ring a, mid(a,b), b, mid(b,c), c, mid(c,a), each joining two
    // neighbours in that ring with g. Every piece therefore keeps the parent's winding.
    switch (k) {
    case 0:
        out[0] = Mean(c, a), out[1] = a;
        break;
    case 1:
        out[0] = a, out[1] = Mean(a, b);
        break;
    case 2:
        out[0] = Mean(a, b), out[1] = b;
        break;
    case 3:
        out[0] = b, out[1] = Mean(b, c);
        break;
    case 4:
        out[0] = Mean(b, c), out[1] = c;
        break;
    default:
        out[0] = c, out[1] = Mean(c, a);
        break;
    }
    out[2] = g;
}

} // namespace

PaneCrashParams PaneCrashParams::From(const DeathParams& dp) {
    PaneCrashParams p;
    p.dwOn = dp.bPaneCrashOn;
    // A negative count becomes a very large unsigned one, which SubdivideFaces bounds by
    // MAX_PASSES.
    p.dwPasses = uint32_t(dp.iPaneCrashParams1);
    p.bNoCollision = dp.bPaneCrashParams3;
    p.fThickness = dp.fPaneCrashParams6;
    p.fSpeedFactor = dp.fPaneCrashParams7;
    p.iSpinMin = dp.iPaneCrashParameters2_1;
    p.iSpinMax = dp.iPaneCrashParameters2_2;
    p.bKept = dp.bPaneCrashParams2;
    p.fKept5 = dp.fPaneCrashParams5;
    p.fKept8 = dp.fPaneCrashParams8;
    p.fDuration = dp.fPaneCrashParams4;
    return p;
}

namespace {

// Pane-crash settings beyond these make a crash that holds its slot for the
// rest of the level or a shard as large as the level; they are kept, but
// named. The spin's range is the throw's own.
struct SettingLimit {
    const char* what;
    float PaneCrashParams::*field;
    float most;
};
constexpr SettingLimit kSettingLimits[] = {
    {"thickness", &PaneCrashParams::fThickness, 64.0f},
    {"duration", &PaneCrashParams::fDuration, 60.0f},
    {"speed factor", &PaneCrashParams::fSpeedFactor, 100.0f},
};
// The same bound is applied again when the shards are thrown.
constexpr int32_t kMostSpin = 500;

} // namespace

void PaneCrashParams::Check(const char* object) {
    // A default-constructed PaneCrashParams supplies the replacement for any value that is not
    // finite.
    const PaneCrashParams defaults;
    for (const SettingLimit& l : kSettingLimits) {
        float& v = this->*l.field;
        // Only NaN and infinities are replaced. A finite value outside its range is reported but
        // left as it is.
        if (!std::isfinite(v)) {
            g_Console.Printf("%s: pane crash %s %g is not finite, %g taken", object, l.what, double(v),
                             double(defaults.*l.field));
            v = defaults.*l.field;
        } else if (v < 0.0f || v > l.most) {
            g_Console.Printf("%s: pane crash %s %g is beyond 0..%g", object, l.what, double(v),
                             double(l.most));
        }
    }
    // Spins are clamped, not only reported: -20 becomes 0, and 900 becomes 500.
    for (int32_t* spin : {&iSpinMin, &iSpinMax}) {
        if (*spin >= 0 && *spin <= kMostSpin) continue;
        const int32_t held = std::clamp(*spin, 0, kMostSpin);
        g_Console.Printf("%s: pane crash spin %d is beyond 0..%d, %d taken", object, *spin, kMostSpin, held);
        *spin = held;
    }
}

// ---- Subdivision ---------------------------------------------------------------------------

void SubdivideFaces(std::vector<PaneVertex>* faces, uint32_t passes, uint32_t cap) {
    // A trailing partial triangle is dropped, and so are triangles past the cap.
    size_t n = std::min<size_t>(faces->size() / 3, cap);
    faces->resize(n * 3);
    // The pieces of a triangle take its place, in order; the first `cap`
    // triangles of a pass come from the first cap / 6 (rounded up) of the
    // pass before, so cutting only those keeps what the full subdivision's
    // first `cap` would be, in bounded memory and time.
    std::vector<PaneVertex> next;
    // The loop stops after MAX_PASSES passes, or at once if no triangles remain.
    for (uint32_t pass = 0; pass < std::min(passes, CPaneCrash::MAX_PASSES) && n; ++pass) {
        // For example, with cap 1000 and 100 triangles, pass one makes 600. Pass two makes
        // min(3600, 1000) = 1000, taken from triangles 0..166 of pass one.
        const size_t m = std::min<size_t>(n * 6, cap);
        next.resize(m * 3);
        for (size_t k = 0; k < m; ++k)
            WritePiece(&(*faces)[k / 6 * 3], int(k % 6), &next[k * 3]);
        // After the swap, the old array becomes the next pass's output buffer, so memory is
        // reused.
        faces->swap(next);
        n = m;
    }
}

// ---- One shard -----------------------------------------------------------------------------

void PaneShard::WriteVertices(PaneVertex* out) const {
    Vec3 corners[CORNERS];
    // Rotation is skipped at angle zero or with a zero-length axis, so no matrix is built from an
    // empty axis.
    const bool turned = fAngle != 0.0f && math::Vec3LengthSq(vSpinAxis) > 0.0f;
    const math::Matrix spin = turned ? math::MatrixRotationAxis(vSpinAxis, fAngle) : math::MatrixIdentity();
    for (int i = 0; i < CORNERS; ++i)
        corners[i] = vPosition + (turned ? math::Vec3TransformNormal(vRelative[i], spin) : vRelative[i]);
    for (int t = 0; t < TRIANGLES; ++t) {
        for (int k = 0; k < 3; ++k) {
            // Corners 0..2 are the face and 3..5 its pushed-back copy. corner % 3 gives back
            // corner k+3 the texture coordinate of front corner k, and wall vertices get (0,0).
            const uint8_t corner = kTriangles[t][k];
            PaneVertex& v = out[t * 3 + k];
            v.vPosition = corners[corner];
            v.vNormal = vNormal;
            // Front and back show the face's texture, the walls its corner 0.
            v.vTexture = t < 2 ? vTexture[corner % 3] : Vec2{};
        }
    }
}

// ---- The crash -----------------------------------------------------------------------------

CPaneCrash::CPaneCrash() = default;

CPaneCrash::~CPaneCrash() {
    Release();
}

// Frees shards, buffer, triangles and grid, but keeps the collision finder, which only Release
// removes.
void CPaneCrash::ReleaseShape() {
    m_Shards.clear();
    m_Shards.shrink_to_fit();
    m_pVB.reset();
    m_dwTriangleCount = 0;
    m_pTriangles.reset();
    m_dwNumTriangles = 0;
    m_CellStart.clear();
    m_CellTriangles.clear();
}

void CPaneCrash::Release() {
    ReleaseShape();
    if (m_pFinder) g_CollisionMgr.RemoveFinder(m_pFinder);
    m_pFinder = nullptr;
    // Clearing both flags keeps a released crash from being stepped or drawn.
    m_bActive = m_bRunning = 0;
}

bool CPaneCrash::ReadFaces(ObjectRecord* h, std::vector<PaneVertex>* faces) const {
    mesh::Mesh* m = h->pD3DXMesh;
    const EMesh* owner = h->Mesh();
    math::Matrix world;
    owner->GetWorldMatrix(&world);
    void* vertexData = nullptr;
    void* indexData = nullptr;
    if (m->LockVertexBuffer(gfx::lock::ReadOnly, &vertexData) != gfx::Result::Ok) return false;
    // If the index lock fails, the vertex buffer is unlocked again before failing.
    if (m->LockIndexBuffer(gfx::lock::ReadOnly, &indexData) != gfx::Result::Ok) {
        m->UnlockVertexBuffer();
        return false;
    }
    // The engine's static vertex: position at 0, texture coordinates at 52.
    const auto* vertices = static_cast<const mesh::Vertex*>(vertexData);
    // Indices are read as 16-bit, three to a face.
    const auto* indices = static_cast<const uint16_t*>(indexData);
    const uint32_t numVertices = m->NumVertices();
    // Faces past the cap would be dropped whatever the subdivision.
    const uint32_t numFaces = std::min(m->NumFaces(), MAX_SHARDS);
    faces->clear();
    faces->reserve(size_t(numFaces) * 3);
    for (uint32_t f = 0; f < numFaces; ++f) {
        const uint16_t* idx = indices + size_t(f) * 3;
        // A face with any index out of range is skipped, so faces may hold fewer than numFaces
        // triangles.
        if (idx[0] >= numVertices || idx[1] >= numVertices || idx[2] >= numVertices) continue;
        PaneVertex v[3];
        for (int k = 0; k < 3; ++k) {
            // Positions are taken into world space with the owner's world matrix. This is why
            // Render draws with an identity world transform.
            v[k].vPosition = math::Vec3TransformCoord(vertices[idx[k]].position, world);
            v[k].vTexture = vertices[idx[k]].uv;
        }
        // One flat normal from (v1 - v0) x (v2 - v0) is given to all three corners.
        const Vec3 n = math::Vec3Normalize(
            math::Vec3Cross(v[1].vPosition - v[0].vPosition, v[2].vPosition - v[0].vPosition));
        for (PaneVertex& corner : v) {
            corner.vNormal = n;
            faces->push_back(corner);
        }
    }
    m->UnlockIndexBuffer();
    m->UnlockVertexBuffer();
    return true;
}

void CPaneCrash::BuildShards(const std::vector<PaneVertex>& faces) {
    const size_t n = faces.size() / 3;
    m_Shards.assign(n, PaneShard{});
    for (size_t i = 0; i < n; ++i) {
        const PaneVertex* t = &faces[i * 3];
        PaneShard& s = m_Shards[i];
        // The back face is the triangle pushed against its normal by the thickness. With thickness
        // 2 and normal (0,0,1), the back corners sit at z - 2.
        const Vec3 back = t[0].vNormal * m_Params.fThickness;
        Vec3 corners[PaneShard::CORNERS];
        for (int k = 0; k < 3; ++k) {
            corners[k] = t[k].vPosition;
            corners[k + 3] = t[k].vPosition - back;
            s.vTexture[k] = t[k].vTexture;
        }
        Vec3 lo = corners[0], hi = corners[0];
        for (const Vec3& c : corners) {
            lo = math::Vec3Minimize(lo, c);
            hi = math::Vec3Maximize(hi, c);
        }
        // The centre is the middle of the six corners' box, and vRelative holds offsets from it
        // that WriteVertices rotates.
        s.vPosition = (lo + hi) * 0.5f;
        for (int k = 0; k < PaneShard::CORNERS; ++k)
            s.vRelative[k] = corners[k] - s.vPosition;
        s.vNormal = t[0].vNormal;
        s.bAlive = 1;
    }
}

void CPaneCrash::ThrowShards() {
    const int32_t spinMin = std::clamp(m_Params.iSpinMin, 0, kMostSpin);
    const int32_t spinMax = std::clamp(m_Params.iSpinMax, 0, kMostSpin);
    for (PaneShard& s : m_Shards) {
        // os::Rand() % 1000 / 250 spans 0..3.996. A roll of 500 gives 2.0 times the speed factor.
        const float speed = float(os::Rand() % 1000) / 250.0f * m_Params.fSpeedFactor;
        const float x = RandomUnitSpread(), y = RandomUnitSpread(), z = RandomUnitSpread();
        // Each component lies in -1..0.998 and is not normalised, so both the direction and its
        // length vary, up to about 1.73.
        s.vMotion = Vec3{x, y, z} * (THROW_SPEED * speed);
        const float ax = RandomUnitSpread(), ay = RandomUnitSpread(), az = RandomUnitSpread();
        s.vSpinAxis = {ax, ay, az};
        // The spin is picked in tenths from spinMin up to just below spinMax: min 10 and max 12
        // give 10.0..11.9. An empty or inverted range gives spinMin.
        if (spinMax - spinMin >= 1)
            s.fSpinSpeed = float(spinMin) + float(os::Rand() % ((spinMax - spinMin) * 10)) / 10.0f;
        else
            s.fSpinSpeed = float(spinMin);
    }
}

void CPaneCrash::GatherTriangles() {
    Vec3 lo{}, hi{};
    bool first = true;
    // These are the bounds of every shard corner as built, before any rotation. With no shards
    // they stay at the origin.
    for (const PaneShard& s : m_Shards)
        for (const Vec3& r : s.vRelative) {
            const Vec3 c = s.vPosition + r;
            lo = first ? c : math::Vec3Minimize(lo, c);
            hi = first ? c : math::Vec3Maximize(hi, c);
            first = false;
        }
    // Room around the pane, and far below it for the floor the shards fall to.
    m_vBoxMin = lo - Vec3{BOX_MARGIN, BOX_DEPTH, BOX_MARGIN};
    m_vBoxMax = hi + Vec3{BOX_MARGIN, BOX_MARGIN, BOX_MARGIN};
    // An existing finder is moved to the new box; otherwise one is added.
    if (m_pFinder)
        g_CollisionMgr.MoveBoxFinder(m_pFinder, &m_vBoxMin, &m_vBoxMax);
    else
        m_pFinder = g_CollisionMgr.AddBoxFinder(&m_vBoxMin, &m_vBoxMax);
    m_pTriangles = std::make_unique<CollisionTriangle[]>(MAX_TRIANGLES);
    m_dwNumTriangles = 0;
    // Without a finder the count stays 0, and IndexTriangles builds an empty grid.
    if (m_pFinder)
        g_CollisionMgr.GetTrianglesInBoxFinder(m_pFinder, m_pTriangles.get(), &m_dwNumTriangles,
                                               MAX_TRIANGLES, kGatherMode);
    IndexTriangles();
}

void CPaneCrash::Cells(const Vec3& lo, const Vec3& hi, int* x0, int* z0, int* x1, int* z1) const {
    const Vec3 size = m_vTrianglesMax - m_vTrianglesMin;
    auto cell = [](float v, float from, float span) {
        // A zero or NaN span puts everything in cell 0.
        if (!(span > 0.0f)) return 0;
        const float c = (v - from) / span * float(GRID);
        // A value at the minimum maps to cell 0 and one at the maximum to GRID - 1. Anything
        // outside is clamped into that range.
        return c <= 0.0f ? 0 : c >= float(GRID - 1) ? GRID - 1 : int(c);
    };
    *x0 = cell(lo.x, m_vTrianglesMin.x, size.x);
    *x1 = cell(hi.x, m_vTrianglesMin.x, size.x);
    *z0 = cell(lo.z, m_vTrianglesMin.z, size.z);
    *z1 = cell(hi.z, m_vTrianglesMin.z, size.z);
}

void CPaneCrash::IndexTriangles() {
    // The table has GRID * GRID + 1 entries even with no triangles. Bounce uses that size to know
    // the grid exists.
    m_CellStart.assign(size_t(GRID) * GRID + 1, 0);
    m_CellTriangles.clear();
    if (!m_dwNumTriangles) return;
    m_vTrianglesMin = m_pTriangles[0].vMin;
    m_vTrianglesMax = m_pTriangles[0].vMax;
    for (uint32_t i = 1; i < m_dwNumTriangles; ++i) {
        m_vTrianglesMin = math::Vec3Minimize(m_vTrianglesMin, m_pTriangles[i].vMin);
        m_vTrianglesMax = math::Vec3Maximize(m_vTrianglesMax, m_pTriangles[i].vMax);
    }
    // Counted, then filed: each cell's list keeps the gathered order.
    for (int pass = 0; pass < 2; ++pass) {
        // The write cursors start at each cell's offset; pass 0 never uses its copy.
        std::vector<uint32_t> next(m_CellStart.begin(), m_CellStart.end() - 1);
        for (uint32_t i = 0; i < m_dwNumTriangles; ++i) {
            int x0, z0, x1, z1;
            Cells(m_pTriangles[i].vMin, m_pTriangles[i].vMax, &x0, &z0, &x1, &z1);
            // A triangle whose box spans several cells is filed in each of them.
            for (int x = x0; x <= x1; ++x)
                for (int z = z0; z <= z1; ++z) {
                    const size_t c = size_t(x) * GRID + size_t(z);
                    if (pass == 0)
                        ++m_CellStart[c + 1];
                    else
                        m_CellTriangles[next[c]++] = uint16_t(i);
                }
        }
        if (pass == 0) {
            for (size_t c = 1; c < m_CellStart.size(); ++c)
                m_CellStart[c] += m_CellStart[c - 1];
            m_CellTriangles.resize(m_CellStart.back());
        }
    }
}

void CPaneCrash::FillBuffer() {
    void* data = nullptr;
    const uint32_t bytes = uint32_t(m_Shards.size()) * kVerticesPerShard * sizeof(PaneVertex);
    // Nothing is written without a buffer, with no shards, or when the lock fails or returns no
    // data.
    if (!m_pVB || !bytes || m_pVB->Lock(0, bytes, &data, 0) != gfx::Result::Ok || !data) return;
    auto* out = static_cast<PaneVertex*>(data);
    for (const PaneShard& s : m_Shards) {
        s.WriteVertices(out);
        out += kVerticesPerShard;
    }
    m_pVB->Unlock();
}

bool CPaneCrash::Init(ObjectRecord* h) {
    // Release comes first, so re-initialising drops the previous shape and finder.
    Release();
    if (!h || h->dwType != OT_MESH || !h->Mesh() || !h->pD3DXMesh || !h->pD3DXMesh->NumFaces() ||
        !h->pD3DXMesh->NumVertices())
        return false;
    DeathParams dp;
    GetObjectDeathParams(h, &dp);
    m_Params = PaneCrashParams::From(dp);
    // A crash that is off fails before the mesh is read.
    if (!m_Params.dwOn) return false;
    m_Params.Check(h->szName);

    std::vector<PaneVertex> faces;
    if (!ReadFaces(h, &faces)) return false;
    // Shards never exceed MAX_SHARDS, because both reading and subdivision stop at that cap.
    SubdivideFaces(&faces, m_Params.dwPasses, MAX_SHARDS);
    BuildShards(faces);

    m_dwTextureId = 0;
    // A missing texture leaves id 0 and a console message; initialisation goes on.
    if (!FindTexture(h, &m_dwTextureId))
        g_Console.Print("CPaneCrash::Init(): nie znalazlem textury obiektu!");
    ThrowShards();

    m_dwTriangleCount = uint32_t(m_Shards.size()) * PaneShard::TRIANGLES;
    gfx::Device* d = g_pD3DInterface;
    // Without a device, shards or a buffer, Init fails. The shards built so far stay until the
    // next Release.
    if (!d || !m_dwTriangleCount ||
        d->CreateVertexBuffer(m_dwTriangleCount * 3 * sizeof(PaneVertex), gfx::usage::WriteOnly, kPaneFvf,
                              gfx::Pool::Managed, m_pVB.put()) != gfx::Result::Ok) {
        m_pVB.reset();
        return false;
    }
    // The unbroken pane until the first step moves the shards, so that a
    // crash drawn before its first step draws no stale memory.
    FillBuffer();
    if (!m_Params.bNoCollision) GatherTriangles();
    m_fElapsed = 0.0f;
    // The crash is left stopped; Start sets it running.
    m_bRunning = 0;
    m_bActive = 1;
    // Glass kind 0 maps to kind 1 and any other kind to 0. The kind picks which shared flag byte
    // Step raises.
    m_bKind = h->bGlassKind == 0 ? 1 : 0;
    return true;
}

bool CPaneCrash::FindTexture(const ObjectRecord* h, uint32_t* id) {
    // The first texture in the renderer's list with a mesh entry for this object wins.
    for (const strtexture* t = g_Renderer.FirstTexture(); t; t = t->next)
        for (const strlistameshy* u = t->pMeshes; u; u = u->next)
            if (u->m_hObject == h) {
                *id = t->id;
                return true;
            }
    return false;
}

// ---- Motion --------------------------------------------------------------------------------

void CPaneCrash::MoveShard(PaneShard& s, float dt) const {
    // The spin speed decays towards zero by SPIN_DAMPING * dt per step.
    s.fAngle += s.fSpinSpeed * dt;
    StepTowards(&s.fSpinSpeed, 0.0f, SPIN_DAMPING * dt);
    s.vAcceleration = {0.0f, -GRAVITY, 0.0f};
    const Vec3 old = s.vMotion;
    // Velocity is updated first, and the position moves by the new velocity.
    const Vec3 motion = old + s.vAcceleration * dt;
    const Vec3 next = s.vPosition + motion * dt;
    if (!m_Params.bNoCollision && m_dwNumTriangles) {
        // Half a unit more at each end, so that a shard resting on a face
        // or starting on it still meets it.
        const Vec3 along = math::Vec3Normalize(motion) * SEGMENT_MARGIN;
        const Vec3 a = s.vPosition - along, b = next + along;
        // On a hit, Bounce has already placed the shard and set its motion, so these are not
        // overwritten.
        if (Bounce(s, old, motion, a, b)) return;
    }
    s.vPosition = next;
    s.vMotion = motion;
}

bool CPaneCrash::Bounce(PaneShard& s, const Vec3& old, const Vec3& motion, const Vec3& a,
                        const Vec3& b) const {
    const Vec3 lo = math::Vec3Minimize(a, b), hi = math::Vec3Maximize(a, b);
    // Within one cell its list holds every triangle the move can meet, in
    // gathered order; a move over several cells looks at them all.
    const uint16_t* list = nullptr;
    uint32_t count = m_dwNumTriangles;
    // The grid is used only once IndexTriangles has built it. Otherwise list stays null and every
    // triangle is scanned in order.
    if (m_CellStart.size() == size_t(GRID) * GRID + 1) {
        // A segment box outside every gathered triangle's box cannot hit anything.
        if (hi.x < m_vTrianglesMin.x || lo.x > m_vTrianglesMax.x || hi.y < m_vTrianglesMin.y ||
            lo.y > m_vTrianglesMax.y || hi.z < m_vTrianglesMin.z || lo.z > m_vTrianglesMax.z)
            return false;
        int x0, z0, x1, z1;
        Cells(lo, hi, &x0, &z0, &x1, &z1);
        if (x0 == x1 && z0 == z1) {
            const size_t c = size_t(x0) * GRID + size_t(z0);
            list = m_CellTriangles.data() + m_CellStart[c];
            count = m_CellStart[c + 1] - m_CellStart[c];
        }
    }
    for (uint32_t k = 0; k < count; ++k) {
        const CollisionTriangle& t = m_pTriangles[list ? list[k] : k];
        if (t.vMax.x < lo.x || t.vMin.x > hi.x || t.vMax.y < lo.y || t.vMin.y > hi.y || t.vMax.z < lo.z ||
            t.vMin.z > hi.z)
            continue;
        Vec3 hit;
        float at = 0.0f;
        // Only triangles whose normal faces against the motion count, so shards pass through
        // triangles from behind.
        if (math::Vec3Dot(motion, t.vNormal) >= 0.0f ||
            !SegmentTriangleIntersectPoint(a, b, t.vVertices[0], t.vVertices[1], t.vVertices[2], &hit, &at))
            continue;
        // The new speed comes from the velocity before gravity was added this step.
        const float speed = math::Vec3Length(old) * BOUNCE_KEEP;
        // The reflection is v - 2(v.n)n: old (0,-4,0) off normal (0,1,0) gives (0,4,0).
        const Vec3 reflected = old - t.vNormal * (2.0f * math::Vec3Dot(old, t.vNormal));
        s.vPosition = hit;
        s.vMotion = math::Vec3Normalize(reflected) * speed;
        // A shard below STOP_SPEED is no longer moved but is still written and drawn where it
        // lies.
        if (speed < STOP_SPEED) s.bAlive = 0;
        // The first hit in list order wins, even if another triangle lies nearer along the
        // segment.
        return true;
    }
    return false;
}

void CPaneCrash::Step(float dt) {
    if (!m_bActive || !m_bRunning) return;
    // Update clears both bytes first, so a byte reads 1 only in frames where a running crash of
    // that kind stepped.
    SharedFlagByte(m_bKind ? CPaneCrashMgr::FLAG_BYTE_KIND1 : CPaneCrashMgr::FLAG_BYTE_KIND0) = 1;
    for (PaneShard& s : m_Shards)
        if (s.bAlive) MoveShard(s, dt);
    FillBuffer();
    m_fElapsed += dt;
    // Once fDuration has passed, the crash stops, and Update frees it in the same frame.
    if (m_fElapsed >= m_Params.fDuration) m_bRunning = 0;
}

// ---- The manager ---------------------------------------------------------------------------

CPaneCrashMgr::~CPaneCrashMgr() = default;

CPaneCrash* CPaneCrashMgr::Add(ObjectRecord* h) {
    if (!h) return nullptr;
    uint32_t slot = m_dwUsed;
    // The first empty slot below m_dwUsed is reused; otherwise a new slot is appended.
    for (uint32_t i = 0; i < m_dwUsed; ++i)
        if (!m_pSlots[i]) {
            slot = i;
            break;
        }
    if (slot == m_dwUsed) {
        if (m_dwUsed >= MAX_PANECRASH_OBJECTS) {
            g_Console.Print("ERROR in PaneCrashMgr.cpp:: MAX_PANECRASH_OBJECTS exceeded!");
            return nullptr;
        }
        // The count grows before the parameters and Init are checked, so a failed Add leaves an
        // empty slot that later Adds reuse.
        ++m_dwUsed;
    }
    DeathParams dp;
    GetObjectDeathParams(h, &dp);
    // The on flag is checked here and again inside Init.
    if (!dp.bPaneCrashOn) return nullptr;
    auto crash = std::make_unique<CPaneCrash>();
    if (!crash->Init(h)) {
        g_Console.Print("ERROR in PaneCrashMgr.cpp:: Init() failed...");
        return nullptr;
    }
    m_pSlots[slot] = std::move(crash);
    return m_pSlots[slot].get();
}

CPaneCrash* CPaneCrashMgr::Start(ObjectRecord* h) {
    CPaneCrash* crash = Add(h);
    if (!crash) {
        g_Console.Print("ERROR in PaneCrashMgr.cpp:: Start() failed...");
        return nullptr;
    }
    // Only a crash that Init left active is set running.
    if (crash->m_bActive) crash->m_bRunning = 1;
    return crash;
}

void CPaneCrashMgr::Update() {
    SharedFlagByte(FLAG_BYTE_KIND0) = 0;
    SharedFlagByte(FLAG_BYTE_KIND1) = 0;
    const float dt = g_Engine.m_fFrameTime;
    for (std::unique_ptr<CPaneCrash>& crash : m_pSlots) {
        if (!crash) continue;
        crash->Step(dt);
        // Any crash not running is freed, whether it finished or was never started. The slot
        // becomes free, but m_dwUsed does not shrink.
        if (!crash->m_bRunning) crash.reset();
    }
}

void CPaneCrashMgr::Render() {
    g_Renderer.RecordPass("CPaneCrashMgr::Render");
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    using gfx::RenderState;
    static constexpr RenderState kSaved[] = {
        RenderState::BlendOp,   RenderState::AlphaBlendEnable, RenderState::SrcBlend,
        RenderState::DestBlend, RenderState::AlphaTestEnable,  RenderState::AlphaRef,
        RenderState::AlphaFunc, RenderState::ZEnable,          RenderState::ZWriteEnable,
    };
    // The nine listed states are held in a SavedRenderStates for the length of the call. The other
    // states set below are not in that list.
    const SavedRenderStates saved(d, kSaved);
    // Shards are opaque and write depth, unlike the overlay passes.
    d->SetRenderState(RenderState::ZWriteEnable, 1);
    d->SetRenderState(RenderState::ZEnable, 1);
    d->SetRenderState(RenderState::StencilEnable, 0);
    d->SetRenderState(RenderState::Lighting, 0);
    d->SetRenderState(RenderState::ShadeMode, gfx::StateValue(gfx::ShadeMode::Gouraud));
    d->SetRenderState(RenderState::FogEnable, 0);
    d->SetRenderState(RenderState::RangeFogEnable, 0);
    d->SetRenderState(RenderState::AlphaBlendEnable, 0);
    SetStage0(d, gfx::TextureOp::SelectArg1, gfx::texarg::Texture, gfx::texarg::Current,
              gfx::TextureOp::SelectArg1, gfx::texarg::Texture, gfx::texarg::Current);
    // The shard vertices are already in world space, so the world transform is identity.
    d->SetTransform(gfx::TransformState::World, math::MatrixIdentity());
    d->SetProgram(nullptr);
    d->SetVertexDeclaration(nullptr);
    d->SetFVF(kPaneFvf);
    for (const std::unique_ptr<CPaneCrash>& crash : m_pSlots) {
        if (!crash || !crash->m_bActive || !crash->m_bRunning || !crash->m_pVB) continue;
        g_Renderer.BindTextureOrNone(0, crash->m_dwTextureId);
        d->SetStreamSource(0, crash->m_pVB, 0, sizeof(PaneVertex));
        // The count includes stopped shards, so every shard is drawn.
        d->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, crash->m_dwTriangleCount);
    }
}

void CPaneCrashMgr::Release() {
    // Resetting each slot destroys its crash, whose destructor releases its finder.
    for (std::unique_ptr<CPaneCrash>& crash : m_pSlots)
        crash.reset();
    m_dwUsed = 0;
}
