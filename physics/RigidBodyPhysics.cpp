/*
 * Runs one rigid body for a mesh object of the world. Create reads the object's physics
 * parameters, adds a construction object from a shape prefab (or from the body's own prefab for
 * shape 4), builds welded particles, faces and hull edges from that object's collision copy,
 * computes the inertia tensor and reserves the triangle table; Init then places the state at the
 * object's pose. Derivative, SetNewState and Integrate step the state. UpdateObject copies the
 * pose back to both objects through a cached quaternion and orientation. Save, Load and
 * IsBlockSound move and check a fixed-size byte block per body.
 */
#include "physics/RigidBodyPhysics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Orientation.h"
#include "app/Records.h"
#include "physics/CollisionMgr.h"
#include "physics/RigidBodyJointsMgr.h"
#include "physics/RigidBodyParametersMgr.h"
#include "physics/RigidBodySimulation.h"
#include "physics/RigidBodyVector.h"
#include "platform/os/Memory.h"
#include "render/Mesh.h"
#include "sound/SoundMgr.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

using rbvec::MulVec3;

namespace {

// Indexed by iShape. Create reads only entries 1 to 3 (box, cylinder, sphere); shape 4 keeps the
// prefab name already held in the parameters.
constexpr const char* kShapePrefabs[4] = {nullptr, "prefabs\\special\\rigidbody_box.x",
                                          "prefabs\\special\\rigidbody_cylinder.x",
                                          "prefabs\\special\\rigidbody_sphere.x"};

// The construction object stands for the body in the world's triangle
// gathering; the visible object no longer does.
constexpr uint32_t FLAG_GATHERED = 4;
// CONSTRUCTION_FLAGS (140 = 128 + 8 + 4) carries the FLAG_GATHERED bit, and
// CONSTRUCTION_FLAGS_NO_PHYSICS (128) does not.
constexpr uint32_t CONSTRUCTION_FLAGS = 140;
constexpr uint32_t CONSTRUCTION_FLAGS_NO_PHYSICS = 128;
constexpr uint32_t CONSTRUCTION_FLAGS2 = 0x18001040;

// out must be neither a nor b: a row of a is still read after the first entry of that row of out
// has been written.
[[gnu::always_inline]] inline void Mul3(const double a[9], const double b[9], double out[9]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
}

// Bit for bit, without a branch per number.
template <size_t N> bool SameBits(const double (&a)[N], const double (&b)[N]) {
    // The XOR is nonzero wherever two patterns differ. So 0.0 and -0.0 count as different, and a
    // NaN equals an identical NaN, which == would not give. This makes the result usable as a
    // cache key.
    uint64_t differ = 0;
    for (size_t i = 0; i < N; ++i)
        differ |= std::bit_cast<uint64_t>(a[i]) ^ std::bit_cast<uint64_t>(b[i]);
    return differ == 0;
}

// The block layout is the order of the calls: each call copies N bytes and moves the cursor past
// them.
template <size_t N> void PutBytes(uint8_t*& p, const void* src) {
    std::memcpy(p, src, N);
    p += N;
}
template <size_t N> void GetBytes(const uint8_t*& p, void* dst) {
    std::memcpy(dst, p, N);
    p += N;
}

// Reads n values of T from a byte address that may be unaligned, copying each value out before
// testing it.
template <class T> bool AllFinite(const uint8_t* at, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        T v;
        std::memcpy(&v, at + i * sizeof(T), sizeof(T));
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Cuts a text read from raw bytes at its last character, so that it ends inside its array.
template <size_t N> void Terminate(char (&text)[N]) {
    text[N - 1] = 0;
}

} // namespace

ERigidBodyPhysics::ERigidBodyPhysics() {
    m_Params.Reset();
}

// A debug record is removed only for an array that exists, matching the AddAllocation calls. The
// triangle table goes back through FreeZeroPages with the size it was reserved with. The counts
// are zeroed so that loops over the arrays find nothing.
void ERigidBodyPhysics::FreeArrays() {
    if (m_pParticles) g_Debug.RemoveAllocation("m_pParticles");
    if (m_pIndices) g_Debug.RemoveAllocation("m_pIndices");
    if (m_pTrojkaty) g_Debug.RemoveAllocation("m_pTrojkaty");
    if (m_pHullEdges) g_Debug.RemoveAllocation("m_pHullEdges");
    delete[] m_pParticles;
    delete[] m_pIndices;
    os::FreeZeroPages(m_pTrojkaty, TRIANGLE_TABLE_BYTES);
    delete[] m_pHullEdges;
    m_pParticles = nullptr;
    m_pIndices = nullptr;
    m_pTrojkaty = nullptr;
    m_pHullEdges = nullptr;
    m_iNumParticles = m_dwNumIndices = m_dwNumTriangles = m_dwNumHullEdges = 0;
}

// Frees everything the body owns (sounds, arrays, finder, construction object) but not the visible
// object m_hObject. A second call does nothing.
void ERigidBodyPhysics::Release() {
    if (!m_bInUse) return;
    for (strSound** s : {&m_pSound, &m_pSound2, &m_pSound3}) {
        if (*s) g_SoundMgr.DeleteSound(*s);
        *s = nullptr;
    }
    FreeArrays();
    if (m_pFinder) g_CollisionMgr.RemoveFinder(m_pFinder);
    m_pFinder = nullptr;
    if (m_hConstructionObj) g_Engine.DeleteObject(m_hConstructionObj);
    m_hConstructionObj = nullptr;
    m_bInUse = 0;
}

void ERigidBodyPhysics::GetObject(ObjectRecord** out) const {
    // A body not in use reports null for each of its handles.
    if (out) *out = m_bInUse ? m_hObject : nullptr;
}
void ERigidBodyPhysics::GetConstructionObject(ObjectRecord** out) const {
    if (out) *out = m_bInUse ? m_hConstructionObj : nullptr;
}
void ERigidBodyPhysics::GetFinder(Finder** out) const {
    if (out) *out = m_bInUse ? m_pFinder : nullptr;
}

bool ERigidBodyPhysics::Create(ObjectRecord* h) {
    // In reduced render mode no body is made and the old one is kept.
    if (g_Engine.m_bReducedRenderMode) return false;
    // Released before the checks, so a body reused for another object drops its old resources even
    // when the new creation fails.
    Release();
    if (!h || !h->bUsed || h->dwType != OT_MESH || !h->Mesh()) return false;

    GetObjectRigidBodyPhysicsParams(h, &m_Params);
    // Presets overwrite the parameters and write them back to the object, so the change persists.
    // When both presets are set, the box preset runs last and wins (shape 1, friction 1.0).
    if (m_Params.bSpherePreset) {
        m_Params.fFrictionCoef = 0.62f;
        m_Params.iShape = 3;
        m_Params.bCollideWithPlayer = 0;
        SetObjectRigidBodyPhysicsParams(h, m_Params);
    }
    if (m_Params.bBoxPreset) {
        m_Params.fFrictionCoef = 1.0f;
        m_Params.iShape = 1;
        m_Params.bCollideWithPlayer = m_Params.bReactAfterBulletHit = m_Params.bReactAfterExplosion = 0;
        SetObjectRigidBodyPhysicsParams(h, m_Params);
    }
    // Only shapes 1 to 4 make a body; 0, negative or larger values return false after the presets
    // have been written.
    if (m_Params.iShape <= 0 || m_Params.iShape > 4) return false;
    // The world object keeps what its file says; only the body falls back.
    if (!(m_Params.fMass > 0.0f)) {
        // The negated test also catches a NaN mass, which "<= 0" would let through.
        g_Console.Printf("ERROR in ERigidBodyPhysics: mass %g of %s replaced by %g", double(m_Params.fMass),
                         h->szName, double(DEFAULT_MASS));
        m_Params.fMass = DEFAULT_MASS;
    }

    m_hObject = h;
    SetObjectFlags(h, 0, FLAG_GATHERED);
    math::Vec3 pos, scale;
    orientation o;
    GetObjectPosition(h, &pos);
    GetObjectOrientation(h, &o);
    GetObjectScale(h, &scale);
    m_fScale[0] = scale.x;
    m_fScale[1] = scale.y;
    m_fScale[2] = scale.z;
    double size[3] = {1, 1, 1};
    // For shapes 1 to 3 the unit prefab is stretched to the mesh's scaled bounding box. For
    // example, a box from -1 to 1 on x with scale 2 gives size[0] = 4. Shape 4 keeps size 1 and so
    // uses its prefab's vertices as they are.
    if (m_Params.iShape <= 3) {
        const EMesh* mesh = h->Mesh();
        size[0] = double(scale.x) * double(mesh->m_vBoxMax.x - mesh->m_vBoxMin.x);
        size[1] = double(scale.y) * double(mesh->m_vBoxMax.y - mesh->m_vBoxMin.y);
        size[2] = double(scale.z) * double(mesh->m_vBoxMax.z - mesh->m_vBoxMin.z);
        // The shape prefab replaces the stored name, so later readers of
        // szConstructionPrefabFileName see the prefab that was actually used.
        std::snprintf(m_Params.szConstructionPrefabFileName, sizeof m_Params.szConstructionPrefabFileName,
                      "%s", kShapePrefabs[m_Params.iShape]);
    }
    const char* prefab = m_Params.szConstructionPrefabFileName;

    AddObjectParams add;
    add.dwType = OT_MESH;
    std::snprintf(add.szFileName, sizeof add.szFileName, "%s", prefab);
    // An empty prefab name adds no object and takes the error path below.
    m_hConstructionObj = prefab[0] ? g_Engine.AddObject(add) : nullptr;
    // The simulation is told of the change whether or not the object was added.
    g_RigidBodySimulation.ObjectsChanged();
    if (!m_hConstructionObj) {
        g_Console.Print("ERROR in ERigidBodyPhysics: construction object creation failed!");
        g_Console.Printf("construction prefab failed: %s", prefab);
    } else {
        char name[ObjectRecord::NAME_LEN + 16]; // the object name cuts it
        std::snprintf(name, sizeof name, "physics_for_%s", h->szName);
        SetObjectName(m_hConstructionObj, name);
        SetObjectFlags(m_hConstructionObj,
                       m_Params.bDisableCollisionsWithOtherPhysics ? CONSTRUCTION_FLAGS_NO_PHYSICS
                                                                   : CONSTRUCTION_FLAGS,
                       0xFFFFFFFF);
        SetObjectFlags2(m_hConstructionObj, CONSTRUCTION_FLAGS2, 0xFFFFFFFF);
        SetObjectPositionAndOrientation(m_hConstructionObj, pos, o);
        // The construction object gets the same size, so its collision copy matches the particles
        // that BuildHull scales from local vertices.
        SetObjectScale(m_hConstructionObj, math::Vec3(float(size[0]), float(size[1]), float(size[2])));
    }

    const CollisionMeshEntry* entry =
        m_hConstructionObj ? g_CollisionMgr.GetEntry(m_hConstructionObj) : nullptr;
    // Without a collision entry the hull is built from nothing: zero particles and zero faces,
    // each array with one spare element.
    if (entry)
        BuildHull(prefab, entry->dwNumVertices, entry->CM_vVerticesLocal, entry->dwNumFaces,
                  entry->CM_dwFaces, size);
    else
        BuildHull(prefab, 0, nullptr, 0, nullptr, size);
    // ComputeInertia runs after BuildHull, so shape 4 finds the parameter record that BuildHull
    // may have just computed.
    ComputeInertia(size);

    m_dwSlot = 0;
    m_pFinder = nullptr;
    // A jointed body gets all collisions turned off.
    if (m_Params.bJointOn) m_Params.bDisableAllCollisions = 1;
    m_dwNumTriangles = 0;
    // Zero pages from the system: a body gathers a few dozen of its 1000
    // triangles, and only the pages it fills come in (a cleared heap block
    // brought the whole 184 KB of every body into the process).
    m_pTrojkaty = static_cast<RigidBodyTriangle*>(os::AllocateZeroPages(TRIANGLE_TABLE_BYTES));
    // A body cannot run without its triangle table, so a failed reservation ends the process.
    if (!m_pTrojkaty) std::abort();
    g_Debug.AddAllocation("m_pTrojkaty");
    m_dwNumExcluded = 0;
    m_bExclusionPending = 1;
    // Bodies that take no collisions, and box-preset bodies, drop FLAG_GATHERED from their
    // construction object as well, so that neither object is gathered.
    if ((m_Params.bDisableAllCollisions || m_Params.bBoxPreset) && m_hConstructionObj)
        SetObjectFlags(m_hConstructionObj, 0, FLAG_GATHERED);

    if (m_Params.szSoundFileName[0]) {
        m_pSound = g_SoundMgr.CreateSound3D(m_Params.szSoundFileName);
        if (m_pSound) {
            // The sound range is twice fSoundRange and the minimum distance is half of it:
            // fSoundRange 10 gives 20 and 5.
            g_SoundMgr.SetSoundRange(m_pSound, 2.0f * m_Params.fSoundRange);
            g_SoundMgr.SetSoundMinDistance(m_pSound, m_Params.fSoundRange * 0.5f);
        }
    }
    m_dSilenceTimer = 0;
    m_bSoundWaiting = 0;
    for (double& t : m_dTimers)
        t = 0;
    m_pSound2 = m_pSound3 = nullptr;
    // m_bInUse must be set before Init, which returns false for a body not in use.
    m_bInUse = 1;
    Init();
    return true;
}

void ERigidBodyPhysics::BuildHull(const char* prefab, uint32_t numVertices, const void* vertexData,
                                  uint32_t numFaces, const uint16_t* faces, const double size[3]) {
    const auto* vertices = static_cast<const math::Vec3*>(vertexData);
    RigidBodyParameters* rec = nullptr;
    // FindParameters may compute, save and load the file of a prefab seen for the first time. A
    // record that does not fit gets one Recompute. Without a usable record the raw vertices become
    // the particles, one per vertex.
    if (!g_RigidBodyParametersMgr.FindParameters(prefab, &rec)) {
        g_Console.Printf("ERROR in ERigidBodyPhysics: nie znalazlem parametrow fizyki dla prefaba: %s",
                         prefab);
        rec = nullptr;
    } else if (!rec->Fits(numVertices) &&
               !(g_RigidBodyParametersMgr.Recompute(prefab, &rec) && rec->Fits(numVertices))) {
        // A stale or foreign file, computed again without success: its maps
        // would index past this mesh.
        g_Console.Printf("ERROR in ERigidBodyPhysics: physics parameters of %s do not match its %u vertices",
                         prefab, numVertices);
        rec = nullptr;
    }

    // With a record, each welded position is a single particle, taken from its first old vertex.
    // For example, a cube stored as 24 vertices (4 per side) welds to 8 particles, and every face
    // index is sent through map_old_to_new.
    m_iNumParticles = rec ? rec->num_new_vertices : numVertices;
    // At least one element, so the array exists even for a body with no particles.
    m_pParticles = new RigidBodyParticle[m_iNumParticles ? m_iNumParticles : 1];
    g_Debug.AddAllocation("m_pParticles");
    for (uint32_t i = 0; i < m_iNumParticles; ++i) {
        const math::Vec3& v = vertices[rec ? rec->map_new_to_old[i] : i];
        m_pParticles[i].vBody[0] = double(v.x) * size[0];
        m_pParticles[i].vBody[1] = double(v.y) * size[1];
        m_pParticles[i].vBody[2] = double(v.z) * size[2];
    }
    // m_dwNumIndices holds the number of faces; each face takes three entries of m_pIndices.
    m_dwNumIndices = numFaces;
    m_pIndices = new uint32_t[numFaces ? numFaces * 3 : 3]{};
    g_Debug.AddAllocation("m_pIndices");
    for (uint32_t i = 0; i < numFaces * 3; ++i) {
        // A face naming a vertex the mesh lacks points at particle 0.
        const uint32_t old = faces[i] < numVertices ? faces[i] : 0;
        m_pIndices[i] = rec ? rec->map_old_to_new[old] : old;
    }
    // A body without particles keeps no faces, so CheckHull and the edge builder never index the
    // empty particle array.
    if (m_iNumParticles == 0) m_dwNumIndices = 0;
    BuildHullEdges();
}

void ERigidBodyPhysics::BuildHullEdges() {
    // Each edge keyed by its two particles, lower first; the first place of
    // a key is kept. An edge naming a missing particle is always kept, so
    // that every such place is reported.
    const uint32_t places = m_dwNumIndices * 3;
    std::vector<std::pair<uint64_t, uint32_t>> keys;
    keys.reserve(places);
    std::vector<uint8_t> keep(places, 1);
    for (uint32_t e = 0; e < places; ++e) {
        // j is the next corner of the same triangle. e - e % 3 is the triangle's first corner. For
        // example, e = 5 gives 3 + (2 + 1) % 3 = 3, so edge 5 to 3 closes the triangle.
        const uint32_t i = m_pIndices[e], j = m_pIndices[e - e % 3 + (e % 3 + 1) % 3];
        if (i >= m_iNumParticles || j >= m_iNumParticles) continue;
        // Lower index in the high half: the two directions of an edge shared by neighbouring faces
        // make the same key.
        keys.emplace_back(uint64_t(std::min(i, j)) << 32 | std::max(i, j), e);
    }
    // Pairs sort by key and then by place, so within equal keys the lowest place comes first.
    // Every later copy is dropped, including a third face on the same edge.
    std::sort(keys.begin(), keys.end());
    for (size_t k = 1; k < keys.size(); ++k)
        if (keys[k].first == keys[k - 1].first) keep[keys[k].second] = 0;
    m_dwNumHullEdges = 0;
    // Each kept edge is stored as two places in m_pIndices, not as two particle numbers.
    m_pHullEdges = new uint32_t[places ? 2 * places : 2];
    g_Debug.AddAllocation("m_pHullEdges");
    for (uint32_t e = 0; e < places; ++e) {
        if (!keep[e]) continue;
        m_pHullEdges[2 * m_dwNumHullEdges] = e;
        m_pHullEdges[2 * m_dwNumHullEdges + 1] = e - e % 3 + (e % 3 + 1) % 3;
        ++m_dwNumHullEdges;
    }
}

// Shapes 1 to 3 use closed forms for the full mass and the scaled size, giving diagonal tensors.
// For example, a 12 kg box of 1 x 1 x 1 gives a diagonal of 2 and an inverse diagonal of 0.5. The
// cylinder's axis is y, with radius W / 2. The sphere uses semi-axes, so it also serves
// ellipsoids.
void ERigidBodyPhysics::ComputeInertia(const double size[3]) {
    double* I = m_State.Ibody;
    double* Iinv = m_State.Ibodyinv;
    std::memset(I, 0, sizeof m_State.Ibody);
    std::memset(Iinv, 0, sizeof m_State.Ibodyinv);
    const double m = m_Params.fMass;
    const double W = size[0], H = size[1], D = size[2];
    switch (m_Params.iShape) {
    case 1:
        I[0] = m / 12.0 * (H * H + D * D);
        I[4] = m / 12.0 * (W * W + D * D);
        I[8] = m / 12.0 * (W * W + H * H);
        break;
    case 2: {
        const double r = W / 2.0;
        I[0] = m * (r * r / 4.0 + H * H / 12.0);
        I[4] = m * (r * r / 2.0);
        I[8] = I[0];
        break;
    }
    case 3: {
        const double a = W / 2.0, b = H / 2.0, c = D / 2.0;
        I[0] = m / 5.0 * (b * b + c * c);
        I[4] = m / 5.0 * (a * a + c * c);
        I[8] = m / 5.0 * (a * a + b * b);
        break;
    }
    default: {
        const char* prefab = m_Params.szConstructionPrefabFileName;
        // Shape 4 takes the stored unit-mass tensor about the prefab's origin. When that fails,
        // both matrices stay zero.
        if (!g_RigidBodyParametersMgr.GetInertiaTensor(prefab, I, Iinv)) {
            g_Console.Printf("ERROR in ERigidBodyPhysics: nie znalazlem Inertia Tensor dla prefaba: %s",
                             prefab);
            return;
        }
        // The unit-mass tensor grows with the mass and its inverse shrinks with it. Create has
        // already replaced a mass that is not positive.
        if (m > 0.0)
            for (int i = 0; i < 9; ++i) {
                I[i] *= m;
                Iinv[i] /= m;
            }
        return;
    }
    }
    // Only the diagonal is inverted, which is exact for the diagonal tensors above; a zero entry
    // keeps a zero inverse.
    for (int i = 0; i < 9; i += 4)
        Iinv[i] = I[i] != 0.0 ? 1.0 / I[i] : 0.0;
}

bool ERigidBodyPhysics::Init() {
    if (!m_bInUse) return false;
    double r = 0.0;
    // The radius is the farthest particle from the body origin, plus a margin of 1. For example,
    // particles up to 2.5 away give a cube of plus or minus 3.5 around the position, both as the
    // local box and as the finder box.
    for (uint32_t i = 0; i < m_iNumParticles; ++i) {
        const double* p = m_pParticles[i].vBody;
        r = std::fmax(r, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
    r += 1.0;
    for (int k = 0; k < 3; ++k) {
        m_vLocalMin[k] = -r;
        m_vLocalMax[k] = r;
    }
    math::Vec3 pos;
    orientation o;
    GetObjectPosition(m_hObject, &pos);
    GetObjectOrientation(m_hObject, &o);
    const float fr = float(r);
    const math::Vec3 bmin(pos.x - fr, pos.y - fr, pos.z - fr), bmax(pos.x + fr, pos.y + fr, pos.z + fr);
    if (m_pFinder)
        g_CollisionMgr.MoveBoxFinder(m_pFinder, &bmin, &bmax);
    else
        m_pFinder = g_CollisionMgr.AddBoxFinder(&bmin, &bmax);

    m_dAge = 0;
    m_bActive = 1;
    m_dwSteps = 0;
    RigidBodyState& s = m_State;
    // The state restarts at the object's pose with no momentum. The quaternion is stored x, y, z,
    // w, the order Derivative and SetNewState read.
    s.t = 0;
    s.mass = m_Params.fMass;
    s.x[0] = pos.x;
    s.x[1] = pos.y;
    s.x[2] = pos.z;
    s.q[0] = o.quaternion.x;
    s.q[1] = o.quaternion.y;
    s.q[2] = o.quaternion.z;
    s.q[3] = o.quaternion.w;
    const double len = std::sqrt(s.q[0] * s.q[0] + s.q[1] * s.q[1] + s.q[2] * s.q[2] + s.q[3] * s.q[3]);
    if (len == 0.0)
        g_Console.Print("ERROR in ERigidBodyPhysics::Init(): dQLen==0 !!!");
    else
        for (double& c : s.q)
            c /= len;
    for (int k = 0; k < 3; ++k)
        s.P[k] = s.L[k] = s.v[k] = s.omega[k] = s.force[k] = s.torque[k] = 0.0;
    // Without a memo, R and Iinv are always derived anew from the normalized quaternion.
    SetNewState(&s);

    // World particle = R times body particle plus position. CheckHull reads these, so they must be
    // set first.
    for (uint32_t i = 0; i < m_iNumParticles; ++i) {
        MulVec3(s.R, m_pParticles[i].vBody, m_pParticles[i].vWorld);
        m_pParticles[i].vWorld[0] += pos.x;
        m_pParticles[i].vWorld[1] += pos.y;
        m_pParticles[i].vWorld[2] += pos.z;
    }
    if (m_pSound) {
        const float x[3] = {float(s.x[0]), float(s.x[1]), float(s.x[2])};
        g_SoundMgr.SetSoundPosition(m_pSound, x);
    }
    CheckHull();
    return true;
}

// A face counts as inward when its normal (A - C) x (B - C) points against its centroid's offset
// from the body centre. A degenerate face keeps a zero normal, gives a dot product of 0 and is not
// inward.
void ERigidBodyPhysics::CheckHull() const {
    const double* x = m_State.x;
    uint32_t inward = 0;
    auto normalOf = [&](uint32_t f, double N[3], double c[3]) {
        const double* A = m_pParticles[m_pIndices[f * 3]].vWorld;
        const double* B = m_pParticles[m_pIndices[f * 3 + 1]].vWorld;
        const double* C = m_pParticles[m_pIndices[f * 3 + 2]].vWorld;
        const double a[3] = {A[0] - C[0], A[1] - C[1], A[2] - C[2]};
        const double b[3] = {B[0] - C[0], B[1] - C[1], B[2] - C[2]};
        N[0] = a[1] * b[2] - a[2] * b[1];
        N[1] = a[2] * b[0] - a[0] * b[2];
        N[2] = a[0] * b[1] - a[1] * b[0];
        double len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
        if (len == 0.0) len = 1.0;
        for (int k = 0; k < 3; ++k) {
            N[k] /= len;
            c[k] = (A[k] + B[k] + C[k]) / 3.0 - x[k];
        }
        return N[0] * c[0] + N[1] * c[1] + N[2] * c[2] < 0.0;
    };
    double N[3], c[3];
    for (uint32_t f = 0; f < m_dwNumIndices; ++f)
        if (normalOf(f, N, c)) ++inward;
    // Reports only when at least half the faces (rounded down) point inward. Of 12 faces, 6 inward
    // are reported and 5 are not. Each inward face is then printed.
    if (inward == 0 || inward < m_dwNumIndices / 2) return;
    const ObjectRecord* co = m_hConstructionObj;
    const char* meshName = co && co->Mesh() ? co->Mesh()->m_szFileName : "";
    for (uint32_t f = 0; f < m_dwNumIndices; ++f) {
        if (!normalOf(f, N, c)) continue;
        const double* A = m_pParticles[m_pIndices[f * 3]].vWorld;
        const double* B = m_pParticles[m_pIndices[f * 3 + 1]].vWorld;
        const double* C = m_pParticles[m_pIndices[f * 3 + 2]].vWorld;
        g_Console.Print("");
        g_Console.Print("ERROR: #xxx DZIWNA SPRAWA... normal vABCN NIE wskazuje na zewnatrz obiektu "
                        "m_hConstructionObj......");
        g_Console.Printf("prefab: %s", meshName);
        g_Console.Printf("object_name: %s", co ? co->szName : "");
        if (m_Params.iShape == 1) g_Console.Print("   BOX physics");
        if (m_Params.iShape == 4) g_Console.Print("   Physics Construction Taken From Prefab:");
        g_Console.Printf("vA=(%lf,%lf,%lf)", A[0], A[1], A[2]);
        g_Console.Printf("vB=(%lf,%lf,%lf)", B[0], B[1], B[2]);
        g_Console.Printf("vC=(%lf,%lf,%lf)", C[0], C[1], C[2]);
        g_Console.Printf("vABCN=(%lf,%lf,%lf)", N[0], N[1], N[2]);
        g_Console.Printf("v0(srodek trojkata)=(%lf,%lf,%lf)", c[0], c[1], c[2]);
        g_Console.Printf("nr_face: %d", int(f));
        g_Console.Print("");
    }
}

void ERigidBodyPhysics::Activate() {
    if (!m_bInUse) return;
    uint32_t& active = g_RigidBodySimulation.m_dwNumActive;
    // At the active limit, a body marked not important stays as it is.
    if (m_Params.bNotImportant && active >= NOT_IMPORTANT_ACTIVE_LIMIT) return;
    m_dSleepCountdown = -1.0;
    // Only a body waking from sleep fires its action and plays its sound; one already active only
    // has its age restarted.
    if (!m_bActive) {
        g_Engine.FireAction(m_Params.szGiveActionTo, 0);
        if (m_pSound) g_SoundMgr.PlaySound(m_pSound, false);
        m_dSilenceTimer = 0;
        m_bSoundWaiting = 0;
    }
    MarkAwake();
}

void ERigidBodyPhysics::KeepAwake() {
    uint32_t& active = g_RigidBodySimulation.m_dwNumActive;
    if (m_Params.bNotImportant && active >= NOT_IMPORTANT_ACTIVE_LIMIT) return;
    // An active body younger than KEEP_AWAKE_AGE is left alone, so the age is not reset every
    // frame.
    if (m_bActive && m_dAge < KEEP_AWAKE_AGE) return;
    MarkAwake();
}

void ERigidBodyPhysics::Deactivate() {
    uint32_t& active = g_RigidBodySimulation.m_dwNumActive;
    // The shared count drops only for a body that was active and only above zero, so it cannot
    // wrap below zero.
    if (m_bActive && active > 0) --active;
    m_bActive = 0;
    SetJointsAwake(0);
}

// Counts a body that was asleep among the active ones and restarts its age.
void ERigidBodyPhysics::MarkAwake() {
    if (!m_bActive) {
        // Only a sleeping body restarts its step count.
        m_dwSteps = 0;
        ++g_RigidBodySimulation.m_dwNumActive;
    }
    m_dAge = 0;
    m_bActive = 1;
    SetJointsAwake(1);
}

void ERigidBodyPhysics::SetJointsAwake(uint8_t awake) {
    // The joint list ends at its first null entry.
    for (int i = 0; i < MAX_JOINTS && m_pJoints[i]; ++i)
        m_pJoints[i]->bAwake = awake;
}

namespace {

// The quaternion of the matrix whose rows are R's columns, the row-vector
// form of the same rotation.
void QuaternionOfRotation(const double R[9], float q[4]) {
    // Reading R transposed gives the row-vector form. Each branch divides by the largest of the
    // trace and the three diagonal terms, so sq stays away from zero. For example, the identity
    // gives tr = 3, sq = 4, qw = 1 and x = y = z = 0.
    const double m00 = R[0], m01 = R[3], m02 = R[6], m10 = R[1], m11 = R[4], m12 = R[7], m20 = R[2],
                 m21 = R[5], m22 = R[8];
    double qx, qy, qz, qw;
    const double tr = m00 + m11 + m22;
    if (tr > 0.0) {
        const double sq = std::sqrt(tr + 1.0) * 2.0;
        qw = 0.25 * sq;
        qx = (m12 - m21) / sq;
        qy = (m20 - m02) / sq;
        qz = (m01 - m10) / sq;
    } else if (m00 > m11 && m00 > m22) {
        const double sq = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
        qw = (m12 - m21) / sq;
        qx = 0.25 * sq;
        qy = (m01 + m10) / sq;
        qz = (m20 + m02) / sq;
    } else if (m11 > m22) {
        const double sq = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
        qw = (m20 - m02) / sq;
        qx = (m01 + m10) / sq;
        qy = 0.25 * sq;
        qz = (m12 + m21) / sq;
    } else {
        const double sq = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
        qw = (m01 - m10) / sq;
        qx = (m20 + m02) / sq;
        qy = (m12 + m21) / sq;
        qz = 0.25 * sq;
    }
    q[0] = float(qx);
    q[1] = float(qy);
    q[2] = float(qz);
    q[3] = float(qw);
}

} // namespace

void ERigidBodyPhysics::UpdateObject(bool visibleToo) {
    if (!m_hConstructionObj) return;
    const RigidBodyState& s = m_State;
    // Compared bit for bit: any change derives that part again. A body that
    // moved without turning (or turned by less than a float shows) keeps its
    // quaternion and the orientation built from it.
    if (!m_bPoseCached || !SameBits(m_dPoseR, s.R)) {
        float q[4];
        QuaternionOfRotation(s.R, q);
        // A turn too small to change the float quaternion keeps the cached orientation; otherwise
        // WritePose rebuilds it.
        if (!m_bPoseCached || std::memcmp(q, m_fPoseQuaternion, sizeof q) != 0) {
            std::memcpy(m_fPoseQuaternion, q, sizeof q);
            m_bPoseOrientation = 0;
        }
        std::memcpy(m_dPoseR, s.R, sizeof s.R);
    }
    if (!m_bPoseCached || !SameBits(m_dPoseX, s.x)) {
        for (int k = 0; k < 3; ++k)
            m_fPosePosition[k] = float(s.x[k]);
        std::memcpy(m_dPoseX, s.x, sizeof s.x);
    }
    m_bPoseCached = 1;
    // Left pending when only the construction object is written; WritePendingVisible catches up
    // later.
    m_bVisiblePending = !visibleToo;
    WritePose(m_hConstructionObj);
    if (visibleToo) WritePose(m_hObject);
    UpdateSound();
}

// The pose is on the construction object, and on the visible object unless
// a write is pending, so only a visible write asked for now is left; a
// pending one not asked for stays pending, which places the object alike.
void ERigidBodyPhysics::UpdateUnmoved(bool visibleToo) {
    if (!m_hConstructionObj) return;
    if (visibleToo) WritePendingVisible();
    UpdateSound();
}

void ERigidBodyPhysics::UpdateSound() {
    const RigidBodyState& s = m_State;
    // While a looping sound is off, the body waits until the silence timer reaches
    // fSilenceBetweenSounds, then plays the sound and restarts the timer. The timer is not
    // advanced here.
    if (m_pSound && m_Params.bSoundOn && !g_SoundMgr.IsSoundPlaying(m_pSound)) {
        m_bSoundWaiting = 1;
        if (m_dSilenceTimer >= m_Params.fSilenceBetweenSounds) {
            m_dSilenceTimer = 0;
            m_bSoundWaiting = 0;
            g_SoundMgr.PlaySound(m_pSound, false);
        }
    }
    // The sound's position follows the body only once m_dTimers[2] exceeds 0.15, and that timer is
    // reset each time.
    if (m_dTimers[2] > 0.15) {
        m_dTimers[2] = 0;
        if (m_pSound) {
            const float x[3] = {float(s.x[0]), float(s.x[1]), float(s.x[2])};
            g_SoundMgr.SetSoundPosition(m_pSound, x);
        }
    }
}

void ERigidBodyPhysics::WritePendingVisible() {
    if (!m_bVisiblePending) return;
    // Cleared before writing, so the pending pose is written at most once.
    m_bVisiblePending = 0;
    WritePose(m_hObject);
}

// A write moves the mesh, its collision copy and its place in every finder:
// an object that has the pose already is left alone (a frame asks several
// times, mostly of a body that has not moved since), and the orientation's
// axes are built only for a write, once for both objects.
void ERigidBodyPhysics::WritePose(ObjectRecord* h) {
    const math::Vec3 pos(m_fPosePosition[0], m_fPosePosition[1], m_fPosePosition[2]);
    const math::Quat q{m_fPoseQuaternion[0], m_fPoseQuaternion[1], m_fPoseQuaternion[2],
                       m_fPoseQuaternion[3]};
    // Exact float comparison: a write happens only when the object's pose differs from the cached
    // pose. The orientation is built at most once per quaternion.
    if (!h || (h->vPosition == pos && h->Orientation.quaternion == q)) return;
    if (!m_bPoseOrientation) {
        m_PoseOrientation = orientation(q);
        m_bPoseOrientation = 1;
    }
    SetObjectPositionAndOrientation(h, pos, m_PoseOrientation);
}

void ERigidBodyPhysics::StopMomentum() {
    // Zeroing both momenta lets SetNewState derive zero velocity and zero spin.
    for (int k = 0; k < 3; ++k)
        m_State.P[k] = m_State.L[k] = 0.0;
    SetNewState(&m_State, &m_Derived);
}

void ERigidBodyPhysics::WriteBlock(uint8_t* block) const {
    // Layout, by byte: 0 in use, 1 to 520 state, 521 active, 522 age, 530 steps, 534 parameter
    // image, then 2918 sound wait, 2919 silence, 2927 timers, 2959 a byte written as 0, 2960 local
    // box, 3008 gathered box, 3032 scale, 3044 in all.
    uint8_t* p = block;
    PutBytes<1>(p, &m_bInUse);
    PutBytes<520>(p, &m_State);
    PutBytes<1>(p, &m_bActive);
    PutBytes<8>(p, &m_dAge);
    PutBytes<4>(p, &m_dwSteps);
    m_Params.WriteImage(p);
    p += RigidBodyPhysicsParams::IMAGE_SIZE;
    PutBytes<1>(p, &m_bSoundWaiting);
    PutBytes<8>(p, &m_dSilenceTimer);
    PutBytes<32>(p, m_dTimers);
    const uint8_t ragdoll = 0;
    PutBytes<1>(p, &ragdoll);
    PutBytes<24>(p, m_vLocalMin);
    PutBytes<24>(p, m_vLocalMax);
    PutBytes<12>(p, m_vGatheredMin);
    PutBytes<12>(p, m_vGatheredMax);
    PutBytes<12>(p, m_fScale);
}

void ERigidBodyPhysics::ReadBlock(const uint8_t* block) {
    // The finder is dropped because the loaded state may place the body elsewhere; the next Init
    // adds a new one.
    if (m_pFinder) g_CollisionMgr.RemoveFinder(m_pFinder);
    m_pFinder = nullptr;
    m_dwNumExcluded = 0;
    m_bExclusionPending = 1;
    const uint8_t* p = block;
    GetBytes<1>(p, &m_bInUse);
    GetBytes<520>(p, &m_State);
    GetBytes<1>(p, &m_bActive);
    GetBytes<8>(p, &m_dAge);
    GetBytes<4>(p, &m_dwSteps);
    m_Params.ReadImage(p);
    p += RigidBodyPhysicsParams::IMAGE_SIZE;
    GetBytes<1>(p, &m_bSoundWaiting);
    GetBytes<8>(p, &m_dSilenceTimer);
    GetBytes<32>(p, m_dTimers);
    GetBytes<1>(p, &m_bRagdollMember);
    GetBytes<24>(p, m_vLocalMin);
    GetBytes<24>(p, m_vLocalMax);
    GetBytes<12>(p, m_vGatheredMin);
    GetBytes<12>(p, m_vGatheredMax);
    GetBytes<12>(p, m_fScale);
    // The texts are used as C strings.
    Terminate(m_Params.szJointMySocket);
    Terminate(m_Params.szJointToObject);
    Terminate(m_Params.szJointObjectSocket);
    Terminate(m_Params.szGiveActionTo);
    Terminate(m_Params.szSoundFileName);
    Terminate(m_Params.szCollisionSound);
    for (auto& name : m_Params.szDisableCollisionWith)
        Terminate(name);
    Terminate(m_Params.szConstructionPrefabFileName);
}

namespace {

// Where the numbers of a body block lie.
constexpr size_t kBlockState = 1, kBlockActive = 521, kBlockAge = 522, kBlockParams = 534,
                 kBlockSilence = 2919, kBlockLocalBox = 2960, kBlockGatheredBox = 3008;
// Each float is checked at kBlockParams plus its offset in RigidBodyPhysicsParams, so this check
// depends on the image laying out these fields as the struct does.
constexpr size_t kParamsFloats[] = {offsetof(RigidBodyPhysicsParams, fMass),
                                    offsetof(RigidBodyPhysicsParams, fFrictionCoef),
                                    offsetof(RigidBodyPhysicsParams, fJointDamping),
                                    offsetof(RigidBodyPhysicsParams, fSoundRange),
                                    offsetof(RigidBodyPhysicsParams, fSilenceBetweenSounds),
                                    offsetof(RigidBodyPhysicsParams, fCollisionSoundValue)};
// 3008 + 36 = 3044: six gathered-box floats and three scale floats end the block.
static_assert(kBlockGatheredBox + 9 * sizeof(float) == ERigidBodyPhysics::SAVE_BLOCK_SIZE);

} // namespace

bool ERigidBodyPhysics::IsBlockSound(const uint8_t* block) {
    // Reads SAVE_BLOCK_SIZE bytes. The in-use byte must be exactly 1 and the active byte 0 or 1.
    // The silence timer and the four timers are five doubles from 2919.
    if (block[0] != 1 || block[kBlockActive] > 1) return false;
    // The state, the age, the silence timer and the four timers, the local box.
    if (!AllFinite<double>(block + kBlockState, sizeof(RigidBodyState) / sizeof(double)) ||
        !AllFinite<double>(block + kBlockAge, 1) || !AllFinite<double>(block + kBlockSilence, 5) ||
        !AllFinite<double>(block + kBlockLocalBox, 6) || !AllFinite<float>(block + kBlockGatheredBox, 9))
        return false;
    for (size_t at : kParamsFloats)
        if (!AllFinite<float>(block + kBlockParams + at, 1)) return false;
    // A NaN mass has already failed the finite test, so this excludes only a zero or negative
    // mass.
    double mass;
    std::memcpy(&mass, block + kBlockState + offsetof(RigidBodyState, mass), sizeof mass);
    return mass > 0.0;
}

void ERigidBodyPhysics::Save(std::FILE* f) const {
    // Each body is one whole block, so the bodies in a file follow each other at a fixed stride.
    uint8_t block[SAVE_BLOCK_SIZE];
    WriteBlock(block);
    std::fwrite(block, 1, sizeof block, f);
}

void ERigidBodyPhysics::Load(std::FILE* f) {
    uint8_t block[SAVE_BLOCK_SIZE];
    if (std::fread(block, 1, sizeof block, f) < sizeof block) {
        // A torn block would leave a body of mass 0: the body keeps the state
        // it was created with, and only the finder waits for the next gathering.
        if (m_pFinder) g_CollisionMgr.RemoveFinder(m_pFinder);
        m_pFinder = nullptr;
        g_Console.Print("ERROR in ERigidBodyPhysics::Load(): block cut short");
        return;
    }
    ReadBlock(block);
}

void ERigidBodyPhysics::SetNewState(RigidBodyState* s, DerivedRotation* memo) {
    if (!s) return;
    // Needs a nonzero mass; Create and IsBlockSound keep it positive.
    for (int k = 0; k < 3; ++k)
        s->v[k] = s->P[k] / s->mass;
    const double len =
        std::sqrt(s->q[0] * s->q[0] + s->q[1] * s->q[1] + s->q[2] * s->q[2] + s->q[3] * s->q[3]);
    if (len == 0.0)
        g_Console.Print("ERROR in ERigidBodyPhysics::SetNewState(): dQLen==0 !!!");
    else
        for (double& c : s->q)
            c /= len;
    // A single-entry memo keyed bit for bit on the normalized quaternion and the body inverse. On
    // a hit, R and Iinv are copied and only omega is derived again, from the current L.
    if (memo && memo->bValid && SameBits(memo->q, s->q) && SameBits(memo->Ibodyinv, s->Ibodyinv)) {
        std::memcpy(s->R, memo->R, sizeof s->R);
        std::memcpy(s->Iinv, memo->Iinv, sizeof s->Iinv);
        MulVec3(s->Iinv, s->L, s->omega);
        return;
    }
    const double x = s->q[0], y = s->q[1], z = s->q[2], w = s->q[3];
    double* R = s->R;
    // R from the unit quaternion (x, y, z, w); q = (0, 0, 0, 1) gives the identity, and then Iinv
    // equals Ibodyinv.
    R[0] = 1 - 2 * y * y - 2 * z * z;
    R[1] = 2 * x * y - 2 * w * z;
    R[2] = 2 * x * z + 2 * w * y;
    R[3] = 2 * x * y + 2 * w * z;
    R[4] = 1 - 2 * x * x - 2 * z * z;
    R[5] = 2 * y * z - 2 * w * x;
    R[6] = 2 * x * z - 2 * w * y;
    R[7] = 2 * y * z + 2 * w * x;
    R[8] = 1 - 2 * x * x - 2 * y * y;
    double RI[9], Rt[9];
    Mul3(R, s->Ibodyinv, RI);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            Rt[i * 3 + j] = R[j * 3 + i];
    // World inverse inertia = R Ibodyinv R transposed, so angular momentum maps to world angular
    // velocity.
    Mul3(RI, Rt, s->Iinv);
    MulVec3(s->Iinv, s->L, s->omega);
    if (memo) {
        std::memcpy(memo->q, s->q, sizeof memo->q);
        std::memcpy(memo->Ibodyinv, s->Ibodyinv, sizeof memo->Ibodyinv);
        std::memcpy(memo->R, s->R, sizeof memo->R);
        std::memcpy(memo->Iinv, s->Iinv, sizeof memo->Iinv);
        memo->bValid = 1;
    }
}

// The time is unused; the force does not depend on it.
void ERigidBodyPhysics::ComputeDerivative(double, double out[RigidBodyState::NUM_PRIMARY]) {
    Derivative(&m_State, out);
}

void ERigidBodyPhysics::Derivative(RigidBodyState* state, double out[RigidBodyState::NUM_PRIMARY]) {
    RigidBodyState& s = *state;
    // Gravity along y is the only force, and there is no torque. Both are written into the state
    // itself as well as into out.
    s.force[0] = 0.0;
    s.force[1] = s.mass * GRAVITY;
    s.force[2] = 0.0;
    s.torque[0] = s.torque[1] = s.torque[2] = 0.0;
    const double* w = s.omega;
    const double qx = s.q[0], qy = s.q[1], qz = s.q[2], qw = s.q[3];
    // out follows the primary layout: 0 to 2 velocity, 3 to 6 quaternion rate (half of omega times
    // q, w last), 7 to 9 force, 10 to 12 torque. Primary() must keep x, q, P, L in that order.
    out[0] = s.v[0];
    out[1] = s.v[1];
    out[2] = s.v[2];
    out[3] = 0.5 * (qw * w[0] + w[1] * qz - w[2] * qy);
    out[4] = 0.5 * (qw * w[1] + w[2] * qx - w[0] * qz);
    out[5] = 0.5 * (qw * w[2] + w[0] * qy - w[1] * qx);
    out[6] = -0.5 * (w[0] * qx + w[1] * qy + w[2] * qz);
    for (int k = 0; k < 3; ++k) {
        out[7 + k] = s.force[k];
        out[10 + k] = s.torque[k];
    }
}

bool ERigidBodyPhysics::Integrate(double t0, double t1, RigidBodyState* out, bool adaptive) {
    if (!out || !m_bInUse) return false;
    const double h = t1 - t0;
    // A negative step is refused. A zero step returns the body's state normalized and derived
    // again.
    if (h < 0.0) return false;
    // Each trial steps its own copy of the body's state, which stays as it is.
    auto step = [this](RigidBodyState* s, double dt) {
        double d[RigidBodyState::NUM_PRIMARY];
        Derivative(s, d);
        double* y = s->Primary();
        for (int i = 0; i < RigidBodyState::NUM_PRIMARY; ++i)
            y[i] += d[i] * dt;
        SetNewState(s, &m_Derived);
    };
    *out = m_State;
    // Two half Euler steps, each with the derivative at its own start.
    step(out, h / 2.0);
    step(out, h / 2.0);
    out->t = t1;
    // The error estimate only chooses the adaptive step; without one the
    // full step would change nothing (the body's own state stays as it is,
    // and the rotation memo is keyed bit for bit), so it is not taken.
    if (!adaptive) {
        m_dLastError = std::numeric_limits<double>::quiet_NaN();
        return true;
    }

    RigidBodyState whole = m_State;
    step(&whole, h);
    // The error is the absolute value of the summed signed differences of all primary values
    // between the two half steps and one whole step.
    double sum = 0.0;
    for (int i = 0; i < RigidBodyState::NUM_PRIMARY; ++i)
        sum += out->Primary()[i] - whole.Primary()[i];
    const double err = std::fabs(sum);
    m_dLastError = err;
    if (err > MAX_INTEGRATION_ERROR) {
        // Shrinks the step by the square root of the error ratio: an error four times
        // MAX_INTEGRATION_ERROR gives h / 2. A single Euler step of that length is taken, and
        // out->t tells the caller how far the state got.
        const double h2 = h * std::sqrt(MAX_INTEGRATION_ERROR / err);
        *out = m_State;
        step(out, h2);
        out->t = t0 + h2;
    }
    return true;
}

// The same error measure as Integrate's adaptive test, for two states the caller has stepped.
double ERigidBodyPhysics::IntegrationError(const RigidBodyState& a, const RigidBodyState& b) {
    double sum = 0.0;
    for (int i = 0; i < RigidBodyState::NUM_PRIMARY; ++i)
        sum += a.Primary()[i] - b.Primary()[i];
    return std::fabs(sum);
}

void ERigidBodyPhysics::GetState(RigidBodyState* out) const {
    if (out) *out = m_State;
}

void ERigidBodyPhysics::SetState(const RigidBodyState* in, bool derive) {
    if (!in) return;
    m_State = *in;
    // Without derive, R, Iinv, v and omega stay as they were copied in.
    if (derive) SetNewState(&m_State, &m_Derived);
}

void ERigidBodyPhysics::ApplyImpulse(const double point[3], const double J[3]) {
    // Only an active body takes impulses.
    if (!m_bActive) return;
    RigidBodyState& s = m_State;
    const double r[3] = {point[0] - s.x[0], point[1] - s.x[1], point[2] - s.x[2]};
    for (int k = 0; k < 3; ++k)
        s.P[k] += J[k];
    // L grows by r x J. For example, J = (0, 0, 1) at r = (1, 0, 0) adds (0, -1, 0).
    s.L[0] += r[1] * J[2] - r[2] * J[1];
    s.L[1] += r[2] * J[0] - r[0] * J[2];
    s.L[2] += r[0] * J[1] - r[1] * J[0];
    for (int k = 0; k < 3; ++k)
        s.v[k] = s.P[k] / s.mass;
    // The orientation is unchanged, so the current Iinv still holds and only v and omega are
    // refreshed.
    MulVec3(s.Iinv, s.L, s.omega);
}
