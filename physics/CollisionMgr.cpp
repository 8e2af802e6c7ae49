/*
 * Keeps collision copies of mesh objects, and finders (axis boxes or projector volumes) that track
 * which mesh and skinned-mesh objects touch them. AddObject copies a mesh's indices and vertices
 * into an entry with per-face boxes and normals, face groups and a group tree. UpdateObject
 * refreshes the entry's world boxes and records a world matrix whose faces SettleWorldFaces builds
 * only when they are gathered or fetched. Each finder's touch list is mirrored in the per-object
 * bit rows of m_qwTouchedBy, and its touch box is stored column-wise in m_fTouchBoxes for
 * four-at-a-time tests. Per-object rooms bound where an object's box can move without any finder's
 * membership changing, and they count only while their dwStamp equals m_dwRoomStamp.
 */
#include "physics/CollisionMgr.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/Geometry.h"
#include "app/Lanes.h"
#include "platform/math/Math.h"
#include "render/Mesh.h"
#include "render/MeshMgr.h"
#include "skinmesh/SkinMesh.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"
#include "world/VisBlockers.h"

// The one manager that the finders, the entries and the gathering all go through.
ECollisionMgr g_CollisionMgr;

namespace {

using math::Vec3;

// The per-object touch rows and rooms are indexed by object slot, checked against
// EEngine::MAX_OBJECTS.
static_assert(ECollisionMgr::MAX_OBJECT_SLOTS >= EEngine::MAX_OBJECTS, "a touch row for every object slot");

// 16-bit face indices address at most this many vertices.
constexpr size_t kMaxVertices = 65535;

// The slope triangles that close a box triangle set for climbing bodies.
constexpr uint8_t kSlopeTriangles[4][3] = {{3, 5, 7}, {3, 1, 5}, {0, 2, 6}, {0, 6, 4}};

// Touching counts.
bool Overlap(const Vec3& amin, const Vec3& amax, const Vec3& bmin, const Vec3& bmax) {
    // The comparisons are inclusive, so boxes that only share a face overlap; any NaN bound makes
    // the test fail.
    return amin.x <= bmax.x && amax.x >= bmin.x && amin.y <= bmax.y && amax.y >= bmin.y && amin.z <= bmax.z &&
           amax.z >= bmin.z;
}

// Inclusive containment; a NaN outer bound fails, so a finder with such a touch box always
// refreshes.
bool Inside(const Vec3& min, const Vec3& max, const Vec3& outerMin, const Vec3& outerMax) {
    return min.x >= outerMin.x && min.y >= outerMin.y && min.z >= outerMin.z && max.x <= outerMax.x &&
           max.y <= outerMax.y && max.z <= outerMax.z;
}

// An object box as six bounds, minimum x, y, z then maximum x, y, z.
void Bounds(const Vec3& min, const Vec3& max, float out[6]) {
    // The same six-bound order as the touch boxes and the rooms' fLow and fHigh arrays.
    const float b[6] = {min.x, min.y, min.z, max.x, max.y, max.z};
    std::memcpy(out, b, sizeof b);
}

// True when every bound lies within its room interval; a NaN bound fails its comparison and so the
// whole test.
template <class Room> bool InRoom(const Room& room, const float b[6]) {
    bool in = true;
    for (int k = 0; k < 6; ++k)
        in &= room.fLow[k] <= b[k] && b[k] <= room.fHigh[k];
    return in;
}

// Used to keep rooms from being built for boxes with infinite or NaN bounds.
bool AllFinite(const float b[6]) {
    for (int k = 0; k < 6; ++k)
        if (!std::isfinite(b[k])) return false;
    return true;
}

// Inclusive on every face of the box.
bool PointInBox(const Vec3& p, const Vec3& min, const Vec3& max) {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

// Divides by the length, or by 1.0 when it is zero.
Vec3 UnitOrZero(const Vec3& v) {
    const float length = math::Vec3Length(v);
    return v / (length == 0.0f ? 1.0f : length);
}

// (B - A) x (C - A), unit.
Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
    return UnitOrZero(math::Vec3Cross(b - a, c - a));
}

// The component-wise minimum and maximum of the three corners.
void TriangleBox(const Vec3& a, const Vec3& b, const Vec3& c, Vec3* min, Vec3* max) {
    *min = math::Vec3Minimize(math::Vec3Minimize(a, b), c);
    *max = math::Vec3Maximize(math::Vec3Maximize(a, b), c);
}

// The box the finders see of an object: a mesh's world box, a skinned mesh's
// world box; false for every other object.
bool ObjectBox(const ObjectRecord* h, Vec3* min, Vec3* max) {
    // A mesh is tried before a skinned mesh.
    if (const EMesh* mesh = h->Mesh()) {
        *min = mesh->m_vWorldMin;
        *max = mesh->m_vWorldMax;
        return true;
    }
    if (const ESkinMesh* skin = h->SkinMesh()) {
        skin->GetWorldBox(min, max);
        return true;
    }
    return false;
}

// Where an object's triangles come from in one gathering mode.
enum class Source { Skip, Faces, Box };

// Mode 0 uses the box unless the object asks for faces. Modes 1 and 2 use faces unless flagged
// otherwise, mode 2 can skip the object entirely, and any other mode uses the box. For example, in
// mode 1 an entry with 20 faces within 25 units on each axis gives Box.
Source MeshSource(const ObjectRecord* h, const CollisionMeshEntry& e, int mode) {
    switch (mode) {
    case 0:
        return (h->dwFlags & ECollisionMgr::FLAG_FACES_IN_MODE0) ? Source::Faces : Source::Box;
    case 1: {
        // A small detailed object is cheaper and steadier as its box.
        const Vec3 size = e.vWorldMax - e.vWorldMin;
        const bool smallDetailed = e.dwNumFaces > 15 && size.x < 30.0f && size.y < 30.0f && size.z < 30.0f;
        return (h->dwFlags & ECollisionMgr::FLAG_BOX_IN_MODE1) || smallDetailed ? Source::Box : Source::Faces;
    }
    case 2:
        if (h->dwFlags2 & ECollisionMgr::FLAG2_SKIP_IN_MODE2) return Source::Skip;
        return (h->dwFlags & ECollisionMgr::FLAG_BOX_IN_MODE2) ? Source::Box : Source::Faces;
    default:
        return Source::Box;
    }
}

// Does no bounds check; each caller checks the count against its maximum first.
void Append(CollisionTriangle* buffer, uint32_t* count, const Vec3& a, const Vec3& b, const Vec3& c,
            const Vec3& normal, const Vec3& min, const Vec3& max, ObjectRecord* h) {
    CollisionTriangle& t = buffer[(*count)++];
    t.vVertices[0] = a;
    t.vVertices[1] = b;
    t.vVertices[2] = c;
    t.vNormal = normal;
    t.vMin = min;
    t.vMax = max;
    t.hObject = h;
}

// Makes the world faces the entry owes.
void SettleWorldFaces(const CollisionMeshEntry& e) {
    // The flag is cleared first, then the local vertices go through the matrix saved by
    // ComputeWorldFaces. Face boxes and normals are recomputed from the world vertices, so a
    // scaled matrix still gives unit normals.
    if (!e.bWorldFacesOwed) return;
    e.bWorldFacesOwed = 0;
    math::Vec3TransformCoordArray(e.CM_vVerticesWorld, sizeof(Vec3), e.CM_vVerticesLocal, sizeof(Vec3),
                                  e.mOwedWorld, e.dwNumVertices);
    const Vec3* v = e.CM_vVerticesWorld;
    for (uint32_t f = 0; f < e.dwNumFaces; ++f) {
        const uint16_t* face = &e.CM_dwFaces[3 * f];
        TriangleBox(v[face[0]], v[face[1]], v[face[2]], &e.CM_vFacesAABB_Min[f], &e.CM_vFacesAABB_Max[f]);
        e.CM_vFaceNormal[f] = FaceNormal(v[face[0]], v[face[1]], v[face[2]]);
    }
}

// The faces of an entry inside the box, group boxes first.
bool AppendFaces(const CollisionMeshEntry& e, const Vec3& min, const Vec3& max, CollisionTriangle* buffer,
                 uint32_t* count, uint32_t maxCount) {
    // Group boxes are tested before any settling, so an entry whose groups all miss the box is
    // never transformed. Within a group that meets it, each face's own box is tested.
    bool added = false;
    for (uint32_t g = 0; g < e.dwNumBoxes; ++g) {
        const CollisionBox& group = e.pBoxes[g];
        if (!Overlap(group.vWorldMin, group.vWorldMax, min, max)) continue;
        SettleWorldFaces(e);
        for (uint32_t f = group.dwFirstFace; f < group.dwFirstFace + group.dwNumFaces; ++f) {
            if (!Overlap(e.CM_vFacesAABB_Min[f], e.CM_vFacesAABB_Max[f], min, max)) continue;
            // A full buffer stops the gathering at once; the result still reports earlier
            // additions.
            if (*count >= maxCount) return added;
            const uint16_t* face = &e.CM_dwFaces[3 * f];
            Append(buffer, count, e.CM_vVerticesWorld[face[0]], e.CM_vVerticesWorld[face[1]],
                   e.CM_vVerticesWorld[face[2]], e.CM_vFaceNormal[f], e.CM_vFacesAABB_Min[f],
                   e.CM_vFacesAABB_Max[f], e.hObject);
            added = true;
        }
    }
    return added;
}

// The twelve triangles of a box (corners in BoxCorners order) and its four
// slopes turned to face up, those whose own box meets the query box; nothing
// when fewer than 17 places remain.
bool AppendBoxTriangles(const Vec3 corners[8], ObjectRecord* h, const Vec3& min, const Vec3& max,
                        CollisionTriangle* buffer, uint32_t* count, uint32_t maxCount) {
    if (*count + 16 >= maxCount) return false;
    bool added = false;
    auto add = [&](const Vec3& a, const Vec3& b, const Vec3& c, bool faceUp) {
        Vec3 tmin, tmax;
        TriangleBox(a, b, c, &tmin, &tmax);
        if (!Overlap(tmin, tmax, min, max)) return;
        // A slope triangle whose normal points down is stored with two corners swapped and its
        // normal recomputed, so it faces up.
        Vec3 normal = UnitOrZero(math::Vec3Cross(b - c, a - c));
        if (faceUp && normal.y < 0.0f) {
            Append(buffer, count, a, c, b, UnitOrZero(math::Vec3Cross(c - b, a - b)), tmin, tmax, h);
        } else {
            Append(buffer, count, a, b, c, normal, tmin, tmax, h);
        }
        added = true;
    };
    // BoxTriangleIndices holds 36 indices, three for each of the box's 12 triangles.
    for (int i = 0; i < 36; i += 3)
        add(corners[BoxTriangleIndices[i]], corners[BoxTriangleIndices[i + 1]],
            corners[BoxTriangleIndices[i + 2]], false);
    for (const auto& s : kSlopeTriangles)
        add(corners[s[0]], corners[s[1]], corners[s[2]], true);
    return added;
}

} // namespace

// ---- Slot tables ------------------------------------------------------------------------

template <class T, int N> T* ECollisionMgr::SlotTable<T, N>::Take() {
    // Scans from the hint past used slots and reuses the lowest free slot at or after it. The
    // record is reset to T{} before it is marked used. iCount is the high-water mark, and null
    // comes back only when all N slots are in use.
    int i = iFirstFree;
    while (i < iCount && slots[i].bUsed)
        ++i;
    if (i >= N) return nullptr;
    slots[i] = T{};
    slots[i].bUsed = 1;
    if (i >= iCount) iCount = i + 1;
    iFirstFree = i + 1;
    ++iInUse;
    return &slots[i];
}

template <class T, int N> void ECollisionMgr::SlotTable<T, N>::Free(T* record) {
    // The slot's index comes from its address. If it was the last counted slot, iCount shrinks
    // past any trailing free slots: with slots 0 to 4 counted and 3 already free, freeing 4 leaves
    // iCount at 3.
    const int i = int(record - slots.data());
    record->bUsed = 0;
    --iInUse;
    iFirstFree = std::min(iFirstFree, i);
    if (i + 1 == iCount)
        while (iCount > 0 && !slots[iCount - 1].bUsed)
            --iCount;
}

// ---- Collision copies -------------------------------------------------------------------

ECollisionMgr::ECollisionMgr() {
    // NaN touch boxes meet nothing, so finder slots that are not in use drop out of the four-lane
    // tests in UpdateObjectInFinders.
    for (auto& bound : m_fTouchBoxes)
        std::fill(std::begin(bound), std::end(bound), std::numeric_limits<float>::quiet_NaN());
}

ECollisionMgr::~ECollisionMgr() {
    // Each entry still in use gives back its arrays.
    for (CollisionMeshEntry& e : m_Entries)
        if (e.bUsed) FreeEntry(e);
}

namespace {

// Every array is counted under its tag with g_Debug; Release removes the count.
template <class T> T* Allocate(size_t n, const char* tag) {
    g_Debug.AddAllocation(tag);
    return new T[n];
}

template <class T> void Release(T*& p, const char* tag) {
    // A pointer already released is null, so releasing it again does nothing and its tag is not
    // removed twice.
    if (!p) return;
    delete[] p;
    p = nullptr;
    g_Debug.RemoveAllocation(tag);
}

} // namespace

// Needs a created mesh with loaded data, at least one face and vertex, and at most 65535 vertices.
// An object that already has an entry is only updated.
void ECollisionMgr::AddObject(ObjectRecord* h) {
    EMesh* mesh = h ? h->Mesh() : nullptr;
    if (!mesh || !mesh->IsCreated()) return;
    const EMeshMgr::strmesh* loaded = g_MeshMgr.GetEntry(mesh->m_iMeshId);
    if (!loaded || !loaded->pMesh) return;
    const mesh::Mesh& data = *loaded->pMesh;
    const size_t numFaces = data.Indices().size() / 3;
    const size_t numVertices = data.Vertices().size();
    if (numFaces == 0 || numVertices == 0 || numVertices > kMaxVertices) return;
    if (FindEntry(h)) {
        UpdateObject(h);
        return;
    }

    // Searches from the hint for a free entry; a full table is reported on the console and the
    // object gets no entry.
    int number = m_iFirstFreeEntry;
    while (number < MAX_OBJECTS_IN_COLLISION_MGR && m_Entries[number].bUsed)
        ++number;
    m_iFirstFreeEntry = number;
    if (number == MAX_OBJECTS_IN_COLLISION_MGR) {
        g_Console.Print(" ");
        g_Console.Print("ERROR in CollisionMgr: MAX_OBJECTS_IN_COLLISION_MGR exceeded!");
        g_Console.Print(" ");
        return;
    }
    CollisionMeshEntry& e = m_Entries[number];
    e = CollisionMeshEntry{};
    e.bUsed = 1;
    e.hObject = h;
    e.dwNumFaces = uint32_t(numFaces);
    e.dwNumVertices = uint32_t(numVertices);
    // Links the object to its entry; every lookup also checks that the entry's hObject is this
    // object.
    h->iCollisionNumber = number;
    ++m_iNumEntries;

    e.CM_dwFaces = Allocate<uint16_t>(3 * numFaces, "CM_dwFaces");
    e.CM_vFacesDimMax = Allocate<Vec3>(numFaces, "CM_vFacesDimMax");
    e.CM_vFacesDimMin = Allocate<Vec3>(numFaces, "CM_vFacesDimMin");
    e.CM_vFaceLocalNormal = Allocate<Vec3>(numFaces, "CM_vFaceLocalNormal");
    e.CM_vFacesAABB_Max = Allocate<Vec3>(numFaces, "CM_vFacesAABB_Max");
    e.CM_vFacesAABB_Min = Allocate<Vec3>(numFaces, "CM_vFacesAABB_Min");
    e.CM_vFaceNormal = Allocate<Vec3>(numFaces, "CM_vFaceNormal");
    e.CM_vVerticesLocal = Allocate<Vec3>(numVertices, "CM_vVerticesLocal");
    e.CM_vVerticesWorld = Allocate<Vec3>(numVertices, "CM_vVerticesWorld");

    // Indices are narrowed to 16 bits; the vertex limit above keeps each one in range.
    for (size_t i = 0; i < 3 * numFaces; ++i)
        e.CM_dwFaces[i] = uint16_t(data.Indices()[i]);
    for (size_t v = 0; v < numVertices; ++v)
        e.CM_vVerticesLocal[v] = e.CM_vVerticesWorld[v] = data.Vertices()[v].position;
    e.vLocalMin = mesh->m_vBoxMin;
    e.vLocalMax = mesh->m_vBoxMax;

    const Vec3* local = e.CM_vVerticesLocal;
    for (size_t f = 0; f < numFaces; ++f) {
        const uint16_t* face = &e.CM_dwFaces[3 * f];
        TriangleBox(local[face[0]], local[face[1]], local[face[2]], &e.CM_vFacesDimMin[f],
                    &e.CM_vFacesDimMax[f]);
        e.CM_vFaceLocalNormal[f] = FaceNormal(local[face[0]], local[face[1]], local[face[2]]);
        // Until the first refresh with gathering on, the world faces are the local ones.
        e.CM_vFacesAABB_Min[f] = e.CM_vFacesDimMin[f];
        e.CM_vFacesAABB_Max[f] = e.CM_vFacesDimMax[f];
        e.CM_vFaceNormal[f] = e.CM_vFaceLocalNormal[f];
    }

    // Face groups: each attribute range cut into runs of at most 100 faces.
    uint32_t numBoxes = 0;
    // Each attribute range is rounded up to whole groups: 250 faces make 3 groups of 100, 100 and
    // 50.
    for (const mesh::AttributeRange& r : data.AttributeTable())
        numBoxes += (r.faceCount + MAX_FACES_IN_GROUP - 1) / MAX_FACES_IN_GROUP;
    // Without an attribute table there is one group, covering all faces within the entry's box.
    if (data.AttributeTable().empty()) numBoxes = 1;
    e.pBoxes = Allocate<CollisionBox>(numBoxes, "pBoxes");
    e.dwNumBoxes = numBoxes;
    if (data.AttributeTable().empty()) {
        e.pBoxes[0] = CollisionBox{e.vLocalMin, e.vLocalMax, {}, {}, 0, e.dwNumFaces, 0, 0};
    } else {
        uint32_t b = 0;
        for (const mesh::AttributeRange& r : data.AttributeTable()) {
            // A range that runs past the face count is cut to it and may make fewer groups than
            // were allocated, so dwNumBoxes is reset afterwards to the number actually filled.
            const uint32_t end = std::min<uint32_t>(r.faceStart + r.faceCount, e.dwNumFaces);
            for (uint32_t first = r.faceStart; first < end; first += MAX_FACES_IN_GROUP) {
                CollisionBox& group = e.pBoxes[b++];
                group.dwFirstFace = first;
                group.dwNumFaces = std::min(MAX_FACES_IN_GROUP, end - first);
                group.dwAttribId = r.attribId;
                group.bSkip =
                    r.attribId < uint32_t(EMesh::MAX_SUBSETS) ? mesh->m_bNoIntersect[r.attribId] : 0;
                group.vLocalMin = e.CM_vFacesDimMin[first];
                group.vLocalMax = e.CM_vFacesDimMax[first];
                for (uint32_t f = first + 1; f < first + group.dwNumFaces; ++f) {
                    group.vLocalMin = math::Vec3Minimize(group.vLocalMin, e.CM_vFacesDimMin[f]);
                    group.vLocalMax = math::Vec3Maximize(group.vLocalMax, e.CM_vFacesDimMax[f]);
                }
            }
        }
        e.dwNumBoxes = b;
    }
    // When the single group's box is the entry's own, ComputeWorldFaces copies the entry's world
    // box instead of transforming it again.
    e.bGroupIsEntryBox =
        e.dwNumBoxes == 1 && e.pBoxes[0].vLocalMin == e.vLocalMin && e.pBoxes[0].vLocalMax == e.vLocalMax;
    BuildGroupTree(e);
    // Computes the world boxes and finder membership before the object is first gathered.
    UpdateObject(h);
}

namespace {

// Consecutive faces of a group share a leaf of the group tree: few enough
// that a segment tests little beyond the faces it passes.
constexpr uint32_t kFacesInLeaf = 8;

// A tree leaf: the box of up to kFacesInLeaf consecutive faces of one group.
struct TreeLeaf {
    Vec3 vMin, vMax;
    uint32_t dwGroup, dwFirstFace, dwNumFaces;
};

// Splits leaves[first, last) at the median of their centres along the axis
// where the centres spread most; node `at` gets their box, its children the
// next free pair. Median splits keep the depth at most 1 + log2 of the leaf
// count.
void BuildTreeNode(TreeLeaf* leaves, uint32_t first, uint32_t last, CollisionGroupNode* nodes, uint32_t at,
                   uint32_t* nextPair) {
    CollisionGroupNode& node = nodes[at];
    node.vMin = leaves[first].vMin;
    node.vMax = leaves[first].vMax;
    // Centres are kept doubled, as min + max, which orders them the same as halving would.
    Vec3 low = node.vMin + node.vMax, high = low; // centres, doubled
    for (uint32_t i = first + 1; i < last; ++i) {
        const TreeLeaf& l = leaves[i];
        node.vMin = math::Vec3Minimize(node.vMin, l.vMin);
        node.vMax = math::Vec3Maximize(node.vMax, l.vMax);
        low = math::Vec3Minimize(low, l.vMin + l.vMax);
        high = math::Vec3Maximize(high, l.vMin + l.vMax);
    }
    if (last - first == 1) {
        node.dwIndex = leaves[first].dwGroup;
        // A leaf stores its group in dwIndex and its first face above a 4-bit face count (1 to 8).
        // An inner node stores its first child and axis << 4, so its low four bits are 0, which
        // tells the two apart.
        node.dwInfo = leaves[first].dwFirstFace << 4 | leaves[first].dwNumFaces;
        return;
    }
    const Vec3 spread = high - low;
    // Ties go to x, then to y.
    const uint32_t axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
    // With 5 leaves the middle is 2, so the first child gets 2 leaves and the second 3.
    const uint32_t middle = first + (last - first) / 2;
    std::nth_element(
        leaves + first, leaves + middle, leaves + last, [axis](const TreeLeaf& a, const TreeLeaf& b) {
            return a.vMin.data()[axis] + a.vMax.data()[axis] < b.vMin.data()[axis] + b.vMax.data()[axis];
        });
    // Children always take the next two consecutive nodes, so an inner node needs only the index
    // of the first.
    const uint32_t child = *nextPair;
    *nextPair += 2;
    node.dwIndex = child;
    node.dwInfo = axis << 4;
    BuildTreeNode(leaves, first, middle, nodes, child, nextPair);
    BuildTreeNode(leaves, middle, last, nodes, child + 1, nextPair);
}

} // namespace

void ECollisionMgr::BuildGroupTree(CollisionMeshEntry& e) {
    std::vector<TreeLeaf> leaves;
    // Leaves are cut group by group, so no leaf mixes faces of two groups.
    for (uint32_t g = 0; g < e.dwNumBoxes; ++g) {
        const CollisionBox& group = e.pBoxes[g];
        if (group.bSkip) continue;
        const uint32_t end = group.dwFirstFace + group.dwNumFaces;
        for (uint32_t first = group.dwFirstFace; first < end; first += kFacesInLeaf) {
            TreeLeaf l{e.CM_vFacesDimMin[first], e.CM_vFacesDimMax[first], g, first,
                       std::min(kFacesInLeaf, end - first)};
            for (uint32_t f = first + 1; f < first + l.dwNumFaces; ++f) {
                l.vMin = math::Vec3Minimize(l.vMin, e.CM_vFacesDimMin[f]);
                l.vMax = math::Vec3Maximize(l.vMax, e.CM_vFacesDimMax[f]);
            }
            leaves.push_back(l);
        }
    }
    // A face number must fit beside the count.
    if (leaves.empty() || e.dwNumFaces >= (1u << 28)) return;
    // The root, one unused node, then the pairs of children.
    e.dwNumGroupNodes = uint32_t(2 * leaves.size());
    e.pGroupTree = Allocate<CollisionGroupNode>(e.dwNumGroupNodes, "pGroupTree");
    uint32_t nextPair = 2;
    BuildTreeNode(leaves.data(), 0, uint32_t(leaves.size()), e.pGroupTree, 0, &nextPair);
}

// Gives back all eleven arrays and resets the entry, which clears bUsed.
void ECollisionMgr::FreeEntry(CollisionMeshEntry& e) {
    Release(e.CM_dwFaces, "CM_dwFaces");
    Release(e.CM_vFacesDimMax, "CM_vFacesDimMax");
    Release(e.CM_vFacesDimMin, "CM_vFacesDimMin");
    Release(e.CM_vFaceLocalNormal, "CM_vFaceLocalNormal");
    Release(e.CM_vFacesAABB_Max, "CM_vFacesAABB_Max");
    Release(e.CM_vFacesAABB_Min, "CM_vFacesAABB_Min");
    Release(e.CM_vFaceNormal, "CM_vFaceNormal");
    Release(e.CM_vVerticesLocal, "CM_vVerticesLocal");
    Release(e.CM_vVerticesWorld, "CM_vVerticesWorld");
    Release(e.pBoxes, "pBoxes");
    Release(e.pGroupTree, "pGroupTree");
    e = CollisionMeshEntry{};
}

// Clears the object's room and removes it from every finder whose bit is set in its row. The entry
// is freed only if it still belongs to this object, and the object's collision number is reset
// either way.
void ECollisionMgr::DeleteObject(ObjectRecord* h) {
    if (!h) return;
    if (h->iIndex >= 0 && h->iIndex < EEngine::MAX_OBJECTS) {
        m_Rooms[h->iIndex].dwStamp = 0;
        for (int word = 0; word < FINDER_WORDS; ++word)
            for (uint64_t bits = m_qwTouchedBy[h->iIndex][word]; bits; bits &= bits - 1)
                RemoveTouch(&m_Finders.slots[word * 64 + std::countr_zero(bits)], h);
    }
    if (h->iCollisionNumber > 0 && h->iCollisionNumber < MAX_OBJECTS_IN_COLLISION_MGR) {
        CollisionMeshEntry& e = m_Entries[h->iCollisionNumber];
        if (e.bUsed && e.hObject == h) {
            FreeEntry(e);
            --m_iNumEntries;
            m_iFirstFreeEntry = std::min(m_iFirstFreeEntry, h->iCollisionNumber);
        }
    }
    h->iCollisionNumber = 0;
}

// Although const, it settles any owed world faces, so the caller always sees faces for the latest
// update.
const CollisionMeshEntry* ECollisionMgr::GetEntry(const ObjectRecord* h) const {
    if (!h || h->iCollisionNumber <= 0 || h->iCollisionNumber >= MAX_OBJECTS_IN_COLLISION_MGR) return nullptr;
    const CollisionMeshEntry& e = m_Entries[h->iCollisionNumber];
    if (!e.bUsed || e.hObject != h) return nullptr;
    SettleWorldFaces(e);
    return &e;
}

// Unlike GetEntry, this leaves owed world faces unsettled.
CollisionMeshEntry* ECollisionMgr::FindEntry(const ObjectRecord* h) {
    if (!h || h->iCollisionNumber <= 0 || h->iCollisionNumber >= MAX_OBJECTS_IN_COLLISION_MGR) return nullptr;
    CollisionMeshEntry& e = m_Entries[h->iCollisionNumber];
    return e.bUsed && e.hObject == h ? &e : nullptr;
}

int ECollisionMgr::NumEntries() const {
    return m_iNumEntries;
}

void ECollisionMgr::UpdateObject(ObjectRecord* h, bool meshBoxCurrent) {
    // Only mesh and skinned-mesh objects are handled. Finder membership is updated first and then
    // the entry's world data, which skinned meshes do not have.
    if (!h || !h->pObject || (h->dwType != OT_MESH && h->dwType != OT_SKINMESH)) return;
    UpdateObjectInFinders(h);
    if (CollisionMeshEntry* e = FindEntry(h)) ComputeWorldFaces(*e, meshBoxCurrent);
}

void ECollisionMgr::ComputeWorldFaces(CollisionMeshEntry& e, bool meshBoxCurrent) {
    const ObjectRecord* h = e.hObject;
    const EMesh* mesh = h->Mesh();
    if (!mesh) return;
    const math::Matrix& world = mesh->m_mWorld;
    // The mesh's own box through the same matrix by the same routine: a
    // body's every move would otherwise transform it three times.
    if (meshBoxCurrent && e.vLocalMin == mesh->m_vBoxMin && e.vLocalMax == mesh->m_vBoxMax) {
        // Reuses the mesh's own world corners and box, which is valid only when the caller says
        // they are current and the entry's local box is the mesh's.
        std::memcpy(e.vWorldCorners, mesh->m_vWorldCorners, sizeof e.vWorldCorners);
        e.vWorldMin = mesh->m_vWorldMin;
        e.vWorldMax = mesh->m_vWorldMax;
    } else {
        TransformBox(e.vLocalMin, e.vLocalMax, world, e.vWorldCorners, &e.vWorldMin, &e.vWorldMax);
    }
    if (e.bGroupIsEntryBox) {
        e.pBoxes[0].vWorldMin = e.vWorldMin;
        e.pBoxes[0].vWorldMax = e.vWorldMax;
    } else {
        for (uint32_t b = 0; b < e.dwNumBoxes; ++b) {
            Vec3 corners[8];
            CollisionBox& group = e.pBoxes[b];
            TransformBox(group.vLocalMin, group.vLocalMax, world, corners, &group.vWorldMin,
                         &group.vWorldMax);
        }
    }
    // World faces are owed only for gathering objects without the no-collision flag. The matrix is
    // copied, so settling later uses the matrix of this update.
    if (!(h->dwFlags & FLAG_GATHERING) || (h->dwFlags2 & FLAG2_NO_COLLISION)) return;
    e.mOwedWorld = world;
    e.bWorldFacesOwed = 1;
}

// Bounds each attribute range, up to MAX_MATERIALS of them, over the vertices its faces use. Faces
// past the end and indices past the vertex count are skipped.
void ECollisionMgr::ComputeSubsetBoundingBoxes(ObjectRecord* h) {
    EMesh* mesh = h ? h->Mesh() : nullptr;
    if (!mesh) return;
    EMeshMgr::strmesh* loaded = g_MeshMgr.GetEntry(mesh->m_iMeshId);
    if (!loaded || !loaded->pMesh) return;
    const mesh::Mesh& data = *loaded->pMesh;
    const size_t numFaces = data.Indices().size() / 3;
    const size_t ranges = std::min<size_t>(data.AttributeTable().size(), EMeshMgr::MAX_MATERIALS);
    for (size_t i = 0; i < ranges; ++i) {
        const mesh::AttributeRange& r = data.AttributeTable()[i];
        Vec3 min, max;
        bool first = true;
        for (size_t f = r.faceStart; f < size_t(r.faceStart) + r.faceCount && f < numFaces; ++f)
            for (int k = 0; k < 3; ++k) {
                const uint32_t index = data.Indices()[3 * f + k];
                if (index >= data.Vertices().size()) continue;
                const Vec3& p = data.Vertices()[index].position;
                min = first ? p : math::Vec3Minimize(min, p);
                max = first ? p : math::Vec3Maximize(max, p);
                first = false;
            }
        loaded->vSubsetMin[i] = min;
        loaded->vSubsetMax[i] = max;
    }
}

// ---- Finders ----------------------------------------------------------------------------

bool ECollisionMgr::IsTouched(const Finder* finder, const ObjectRecord* h) const {
    // Reads finder f's bit in the object's row; objects whose slot falls outside the table never
    // count as touched.
    const int slot = h->iIndex;
    if (slot < 0 || slot >= EEngine::MAX_OBJECTS) return false;
    const int f = FinderIndex(finder);
    return (m_qwTouchedBy[slot][f >> 6] >> (f & 63)) & 1;
}

// Adding a pair that is already present does nothing and returns true. A new node goes at the head
// of the list, so the newest touch comes first. The result is false for an out-of-range slot or a
// full touch table.
bool ECollisionMgr::AddTouch(Finder* finder, ObjectRecord* h) {
    const int slot = h->iIndex;
    if (slot < 0 || slot >= EEngine::MAX_OBJECTS) return false;
    if (IsTouched(finder, h)) return true;
    TouchNode* node = m_Touches.Take();
    if (!node) {
        g_Console.Print("CRITICAL ERROR in ECollisionMgr:: Touch Table Size Exceeded!");
        return false;
    }
    node->hObject = h;
    node->pNext = finder->pTouchList;
    finder->pTouchList = node;
    const int f = FinderIndex(finder);
    m_qwTouchedBy[slot][f >> 6] |= uint64_t(1) << (f & 63);
    return true;
}

void ECollisionMgr::RemoveTouch(Finder* finder, ObjectRecord* h) {
    // Pairs without a bit return at once; otherwise the first node for the object is unlinked and
    // its bit cleared.
    if (!IsTouched(finder, h)) return;
    for (TouchNode** link = &finder->pTouchList; *link; link = &(*link)->pNext) {
        if ((*link)->hObject != h) continue;
        TouchNode* node = *link;
        *link = node->pNext;
        m_Touches.Free(node);
        break;
    }
    const int f = FinderIndex(finder);
    m_qwTouchedBy[h->iIndex][f >> 6] &= ~(uint64_t(1) << (f & 63));
}

// Every node is freed and its object's bit cleared; nodes whose object has no valid slot are still
// freed.
void ECollisionMgr::ClearTouchList(Finder* finder) {
    const int f = FinderIndex(finder);
    for (TouchNode* node = finder->pTouchList; node;) {
        TouchNode* next = node->pNext;
        const int slot = node->hObject ? node->hObject->iIndex : -1;
        if (slot >= 0 && slot < EEngine::MAX_OBJECTS)
            m_qwTouchedBy[slot][f >> 6] &= ~(uint64_t(1) << (f & 63));
        m_Touches.Free(node);
        node = next;
    }
    finder->pTouchList = nullptr;
}

// Stores one column per finder in six rows, so that four neighbouring finders load as one Float4
// for each bound.
void ECollisionMgr::StoreTouchBox(const Finder* finder) {
    const int f = FinderIndex(finder);
    const float bounds[6] = {finder->vTouchMin.x, finder->vTouchMin.y, finder->vTouchMin.z,
                             finder->vTouchMax.x, finder->vTouchMax.y, finder->vTouchMax.z};
    for (int k = 0; k < 6; ++k)
        m_fTouchBoxes[k][f] = bounds[k];
}

void ECollisionMgr::ClearTouchBox(const Finder* finder) {
    const int f = FinderIndex(finder);
    for (auto& bound : m_fTouchBoxes)
        bound[f] = std::numeric_limits<float>::quiet_NaN();
}

// Does nothing and returns false while the finder's box still lies inside its touch box. So a
// finder can move up to TOUCH_MARGIN in each direction before it rebuilds; a rebuild scans every
// mesh and skinned-mesh slot up to its high-water mark.
bool ECollisionMgr::RefreshTouchList(Finder* finder) {
    if (Inside(finder->vMin, finder->vMax, finder->vTouchMin, finder->vTouchMax)) return false;
    ClearTouchList(finder);
    const Vec3 margin{TOUCH_MARGIN, TOUCH_MARGIN, TOUCH_MARGIN};
    finder->vTouchMin = finder->vMin - margin;
    finder->vTouchMax = finder->vMax + margin;
    StoreTouchBox(finder);
    float touch[6];
    Bounds(finder->vTouchMin, finder->vTouchMax, touch);
    // Meshes and skinned meshes live in their own slot ranges of the table.
    const int ranges[2][2] = {{EEngine::FIRST_MESH, g_Engine.m_iMeshHighWater},
                              {EEngine::FIRST_SKINMESH, g_Engine.m_iSkinMeshHighWater}};
    for (const auto& range : ranges)
        for (int slot = range[0]; slot < range[1]; ++slot) {
            ObjectRecord* h = g_Engine.Object(slot);
            Vec3 min, max;
            if (!h->bUsed || !ObjectBox(h, &min, &max)) continue;
            const bool meets = Overlap(min, max, finder->vTouchMin, finder->vTouchMax);
            if (h->iIndex >= 0 && h->iIndex < EEngine::MAX_OBJECTS) {
                TouchRoom& room = m_Rooms[h->iIndex];
                float bounds[6];
                Bounds(min, max, bounds);
                // An object whose room is current has that room narrowed against the new touch
                // box; an object found outside its room loses the room.
                if (room.dwStamp == m_dwRoomStamp) {
                    if (InRoom(room, bounds))
                        NarrowRoom(room, bounds, touch, meets);
                    else
                        room.dwStamp = 0;
                }
            }
            // A failed AddTouch leaves the list short.
            if (meets && !AddTouch(finder, h)) {
                // The objects not reached keep rooms this box does not know.
                VoidRooms();
                return true;
            }
        }
    return true;
}

using lanes::Float4;
using lanes::LaneBits;
using lanes::Mask4;

// Each of the six tests of Overlap keeps its answer while the bound it reads
// stays on its side: a met box keeps all six, a box that is not met keeps
// the one it fails by most (there may be several, all taken). A bound kept
// strictly apart goes halfway to the touch box, or stays where it is when
// halfway is no number between.
void ECollisionMgr::NarrowRoom(TouchRoom& room, const float bounds[6], const float touch[6], bool meets) {
    // For a met box, its minimum must stay at or below the touch maximum and its maximum at or
    // above the touch minimum.
    if (meets) {
        for (int a = 0; a < 3; ++a) {
            room.fHigh[a] = std::min(room.fHigh[a], touch[3 + a]);   // minimum <= touch maximum
            room.fLow[3 + a] = std::max(room.fLow[3 + a], touch[a]); // maximum >= touch minimum
        }
        return;
    }
    float gaps[6]; // minimum above the touch maximum, touch minimum above the maximum
    float most = 0.0f;
    for (int a = 0; a < 3; ++a) {
        // For example, a touch box x of [0, 10] and an object x of [14, 16] give a gap of 4. If
        // that is the largest, the low bound becomes 10 + 2 = 12, so the object's minimum x may
        // fall to 12 before the test is asked again.
        gaps[a] = bounds[a] - touch[3 + a];
        gaps[3 + a] = touch[a] - bounds[3 + a];
    }
    for (float g : gaps)
        if (g > most) most = g;
    // Not met only through a NaN of the touch box: never met.
    if (!(most > 0.0f)) return;
    for (int a = 0; a < 3; ++a) {
        if (gaps[a] == most) {
            float low = touch[3 + a] + 0.5f * gaps[a];
            // Falls back to the object's own bound when rounding leaves the halfway point not
            // strictly beyond the touch bound.
            if (!(low > touch[3 + a] && low <= bounds[a])) low = bounds[a];
            room.fLow[a] = std::max(room.fLow[a], low);
        }
        if (gaps[3 + a] == most) {
            float high = touch[a] - 0.5f * gaps[3 + a];
            if (!(high < touch[a] && high >= bounds[3 + a])) high = bounds[3 + a];
            room.fHigh[3 + a] = std::min(room.fHigh[3 + a], high);
        }
    }
}

// Returns at once while the object's box is inside a current room. Otherwise it tests the box
// against every finder, applies only the membership changes, and rebuilds the room if every change
// succeeded.
void ECollisionMgr::UpdateObjectInFinders(ObjectRecord* h) {
    Vec3 min, max;
    if (!ObjectBox(h, &min, &max)) return;
    const int slot = h->iIndex;
    if (slot < 0 || slot >= EEngine::MAX_OBJECTS) return;
    float bounds[6];
    Bounds(min, max, bounds);
    TouchRoom& room = m_Rooms[slot];
    if (room.dwStamp == m_dwRoomStamp && InRoom(room, bounds)) return;
    // Every finder is asked at every move, Overlap's comparisons four
    // finders at a time; only a change of membership touches a list.
    const Float4 lowX = {min.x, min.x, min.x, min.x}, lowY = {min.y, min.y, min.y, min.y},
                 lowZ = {min.z, min.z, min.z, min.z}, highX = {max.x, max.x, max.x, max.x},
                 highY = {max.y, max.y, max.y, max.y}, highZ = {max.z, max.z, max.z, max.z};
    // iCount is the finders' high-water mark; lanes run four at a time from each group of 64.
    const int count = m_Finders.iCount;
    uint16_t changed[MAX_FINDERS];
    int numChanged = 0;
    for (int base = 0; base < count; base += 64) {
        uint64_t inside = 0;
        const int end = std::min(count, base + 64);
        for (int f = base; f < end; f += 4) {
            Float4 box[6];
            for (int k = 0; k < 6; ++k)
                std::memcpy(&box[k], &m_fTouchBoxes[k][f], sizeof box[k]);
            // Overlap's six comparisons for four finders at once, giving one mask bit per lane.
            const Mask4 meets = (lowX <= box[3]) & (highX >= box[0]) & (lowY <= box[4]) & (highY >= box[1]) &
                                (lowZ <= box[5]) & (highZ >= box[2]);
            // Each lane's bit lands at its finder's place within the 64-bit word.
            inside |= uint64_t(LaneBits(meets)) << (f - base);
        }
        // Lanes past the count belong to free slots, whose boxes meet nothing.
        for (uint64_t bits = inside ^ m_qwTouchedBy[slot][base >> 6]; bits; bits &= bits - 1)
            changed[numChanged++] = uint16_t(base + std::countr_zero(bits));
    }
    // Changes are applied with the most recently added finders first, since their order numbers
    // are higher.
    if (numChanged > 1)
        std::sort(changed, changed + numChanged,
                  [this](uint16_t a, uint16_t b) { return m_qwFinderOrder[a] > m_qwFinderOrder[b]; });
    // Boxes with non-finite bounds never keep a room, so they are tested again at every move.
    bool kept = AllFinite(bounds);
    for (int i = 0; i < numChanged; ++i) {
        Finder* f = &m_Finders.slots[changed[i]];
        if (IsTouched(f, h))
            RemoveTouch(f, h);
        else
            kept &= AddTouch(f, h);
    }
    // The room of this box, from every finder's touch box.
    if (!kept) {
        room.dwStamp = 0;
        return;
    }
    // The room starts unbounded and is narrowed by every finder, using its current membership bit.
    // Free slots have NaN boxes, which NarrowRoom leaves without effect.
    for (int k = 0; k < 6; ++k) {
        room.fLow[k] = -std::numeric_limits<float>::infinity();
        room.fHigh[k] = std::numeric_limits<float>::infinity();
    }
    for (int f = 0; f < count; ++f) {
        const float touch[6] = {m_fTouchBoxes[0][f], m_fTouchBoxes[1][f], m_fTouchBoxes[2][f],
                                m_fTouchBoxes[3][f], m_fTouchBoxes[4][f], m_fTouchBoxes[5][f]};
        NarrowRoom(room, bounds, touch, (m_qwTouchedBy[slot][f >> 6] >> (f & 63)) & 1);
    }
    // The stamp marks the room as current.
    room.dwStamp = m_dwRoomStamp;
}

void ECollisionMgr::SetBox(Finder* finder, const Vec3& min, const Vec3& max) {
    // The position is the centre and the extents are kept relative to it, so min and max come back
    // from position plus extents.
    finder->vPosition = (min + max) * 0.5f;
    finder->vRelativeMin = min - finder->vPosition;
    finder->vRelativeMax = max - finder->vPosition;
    finder->vMin = finder->vPosition + finder->vRelativeMin;
    finder->vMax = finder->vPosition + finder->vRelativeMax;
}

// Takes a slot, links the finder at the head of the finder list, gives it the next order number
// and builds its first touch list.
Finder* ECollisionMgr::AddBoxFinder(const Vec3* min, const Vec3* max) {
    if (!min || !max) return nullptr;
    Finder* finder = m_Finders.Take();
    if (!finder) {
        g_Console.Print("CRITICAL ERROR in ECollisionMgr:: Finder Table Size Exceeded!");
        return nullptr;
    }
    finder->dwKind = Finder::KIND_BOX;
    finder->pNext = m_pFirstFinder;
    m_pFirstFinder = finder;
    m_qwFinderOrder[FinderIndex(finder)] = ++m_qwNextFinderOrder;
    SetBox(finder, *min, *max);
    // If no refresh was needed, the touch box is still stored, and all rooms are voided, since
    // none of them knows this finder.
    if (!RefreshTouchList(finder)) {
        StoreTouchBox(finder);
        VoidRooms();
    }
    return finder;
}

// Ignored for a missing finder, a finder not in use, a projector finder, or missing bounds.
void ECollisionMgr::MoveBoxFinder(Finder* finder, const Vec3* min, const Vec3* max) {
    if (!finder || !finder->bUsed || finder->dwKind != Finder::KIND_BOX || !min || !max) return;
    SetBox(finder, *min, *max);
    RefreshTouchList(finder);
}

void ECollisionMgr::SetProjector(Finder* finder, const Vec3& position, const orientation& frame, float range,
                                 float angle) {
    // The volume is built about the origin in the given frame and then only translated, so the
    // orientation is applied once, in BuildProjectorVolume.
    finder->vPosition = position;
    finder->Frame = frame;
    finder->fRange = range;
    finder->fAngle = angle;
    BuildProjectorVolume(finder);
    for (int t = 0; t < 8; ++t)
        for (int k = 0; k < 3; ++k)
            finder->vWorldTriangles[t][k] = finder->vLocalTriangles[t][k] + position;
    finder->vMin = position + finder->vRelativeMin;
    finder->vMax = position + finder->vRelativeMax;
}

Finder* ECollisionMgr::AddProjectorFinder(const Vec3* position, const orientation* frame, float range,
                                          float angle) {
    if (!position || !frame) return nullptr;
    Finder* finder = m_Finders.Take();
    if (!finder) {
        g_Console.Print("CRITICAL ERROR in ECollisionMgr:: Finder Table Size Exceeded!");
        return nullptr;
    }
    finder->dwKind = Finder::KIND_PROJECTOR;
    finder->pNext = m_pFirstFinder;
    m_pFirstFinder = finder;
    m_qwFinderOrder[FinderIndex(finder)] = ++m_qwNextFinderOrder;
    SetProjector(finder, *position, *frame, range, angle);
    if (!RefreshTouchList(finder)) {
        StoreTouchBox(finder);
        VoidRooms();
    }
    return finder;
}

void ECollisionMgr::MoveProjectorFinder(Finder* finder, const Vec3* position, const orientation* frame,
                                        float range, float angle) {
    // Ignored for a missing finder, a finder not in use, a box finder, or a missing position or
    // frame.
    if (!finder || !finder->bUsed || finder->dwKind != Finder::KIND_PROJECTOR || !position || !frame) return;
    SetProjector(finder, *position, *frame, range, angle);
    RefreshTouchList(finder);
}

void ECollisionMgr::RemoveFinder(Finder* finder) {
    // Rejects pointers outside the finder table before anything is cleared.
    if (!finder || !finder->bUsed || finder < m_Finders.slots.data() ||
        finder >= m_Finders.slots.data() + MAX_FINDERS)
        return;
    // The touch list and touch box are cleared before the slot is freed, so no object keeps a bit
    // for it and the empty column meets nothing.
    ClearTouchList(finder);
    ClearTouchBox(finder);
    for (Finder** link = &m_pFirstFinder; *link; link = &(*link)->pNext)
        if (*link == finder) {
            *link = finder->pNext;
            break;
        }
    m_Finders.Free(finder);
}

void ECollisionMgr::BuildProjectorVolume(Finder* finder) {
    // Builds a pyramid with its apex at the origin and a square far face. The square is centred on
    // the midpoint of the two edge points at range, with half its side equal to half the distance
    // between them. Four cap triangles close the volume at a tip 1.15 times the range ahead. With
    // a quarter-turn angle and a range of 10, the half side is 7.07, the square's centre is 7.07
    // ahead and the tip is 11.5 ahead.
    const orientation& frame = finder->Frame;
    const float range = finder->fRange;
    // The two far edge points: the forward axis turned by half the angle
    // either way about the up axis.
    orientation left = frame, right = frame;
    left.Rotate(frame.up, -0.5f * finder->fAngle);
    right.Rotate(frame.up, 0.5f * finder->fAngle);
    const Vec3 p1 = left.forward * range;
    const Vec3 p2 = right.forward * range;
    const Vec3 m = (p1 + p2) * 0.5f;
    const float h = 0.5f * math::Vec3Length(p2 - p1);
    // Up as the first axis and right as the second keep every plane normal
    // pointing out of the volume.
    const Vec3 u = UnitOrZero(frame.up) * h;
    const Vec3 v = UnitOrZero(frame.right) * h;
    const Vec3 far[4] = {m + u + v, m + u - v, m - u - v, m - u + v};
    const Vec3 apex{};
    const Vec3 tip = UnitOrZero(frame.forward) * (1.15f * range);

    for (int i = 0; i < 4; ++i) {
        const Vec3& a = far[i];
        const Vec3& b = far[(i + 1) & 3];
        auto* side = finder->vLocalTriangles[i];
        side[0] = apex;
        side[1] = a;
        side[2] = b;
        auto* cap = finder->vLocalTriangles[4 + i];
        cap[0] = tip;
        cap[1] = b;
        cap[2] = a;
    }
    const Vec3 forward = frame.forward;
    for (int i = 0; i < 8; ++i) {
        const Vec3* t = finder->vLocalTriangles[i];
        // Normals come from (t2 - t1) x (t1 - t0). A side normal with a forward part, or a cap
        // normal with a backward part, is reported on the console.
        finder->vPlaneNormals[i] = UnitOrZero(math::Vec3Cross(t[2] - t[1], t[1] - t[0]));
        const float along = math::Vec3Dot(finder->vPlaneNormals[i], forward);
        if (i < 4 ? along > 0.0f : along < 0.0f) g_Console.Printf("ERROR: Przeciwny Normal, i=%d", i);
    }
    // The local box spans the apex, the four far corners and the tip.
    finder->vRelativeMin = finder->vRelativeMax = apex;
    for (const Vec3& p : far) {
        finder->vRelativeMin = math::Vec3Minimize(finder->vRelativeMin, p);
        finder->vRelativeMax = math::Vec3Maximize(finder->vRelativeMax, p);
    }
    finder->vRelativeMin = math::Vec3Minimize(finder->vRelativeMin, tip);
    finder->vRelativeMax = math::Vec3Maximize(finder->vRelativeMax, tip);
}

// Tests go from cheap to costly. A box corner inside all eight planes means overlap. All corners
// outside one plane means no overlap. Otherwise a volume vertex inside the box means overlap, and
// last each triangle is tested against the box.
bool ECollisionMgr::BoxInProjector(const Finder& finder, const Vec3& min, const Vec3& max) {
    Vec3 corners[8];
    BoxCorners(min, max, corners);
    auto outside = [&](int plane, const Vec3& p) {
        // A point is outside a plane when it lies on the normal's side of the plane through that
        // triangle's first vertex.
        return math::Vec3Dot(p - finder.vWorldTriangles[plane][0], finder.vPlaneNormals[plane]) > 0.0f;
    };
    for (const Vec3& c : corners) {
        int plane = 0;
        while (plane < 8 && !outside(plane, c))
            ++plane;
        if (plane == 8) return true;
    }
    for (int plane = 0; plane < 8; ++plane) {
        int out = 0;
        while (out < 8 && outside(plane, corners[out]))
            ++out;
        if (out == 8) return false;
    }
    for (const auto& t : finder.vWorldTriangles)
        for (const Vec3& p : t)
            if (PointInBox(p, min, max)) return true;
    for (const auto& t : finder.vWorldTriangles)
        if (TriBoxOverlap(t[0], t[1], t[2], min, max)) return true;
    return false;
}

bool ECollisionMgr::IsObjectInLightFinder(const Finder* finder, ObjectRecord* h, int) const {
    // Only projector finders are tested, and only objects already on their touch list. A skinned
    // mesh that VisBlockers hides from the finder's position is excluded before the box tests.
    if (!finder || !finder->bUsed || finder->dwKind != Finder::KIND_PROJECTOR || !h) return false;
    if (!IsTouched(finder, h)) return false;
    if (h->SkinMesh() && g_VisBlockers.IsObjectHidden(finder->vPosition, h)) return false;
    Vec3 min, max;
    if (!ObjectBox(h, &min, &max) || !Overlap(min, max, finder->vMin, finder->vMax)) return false;
    return BoxInProjector(*finder, min, max);
}

// ---- Gathering --------------------------------------------------------------------------

bool ECollisionMgr::GetTrianglesInBoxFinder(Finder* finder, CollisionTriangle* buffer, uint32_t* count,
                                            uint32_t maxCount, int mode) {
    // Walks the touch list until the buffer is full, skipping objects without the gathering flag.
    // Skinned meshes give box triangles in mode 0 only, and mesh entries that meet the finder's
    // box go by MeshSource.
    if (!finder || !finder->bUsed || finder->dwKind != Finder::KIND_BOX || !buffer || !count) return false;
    const Vec3& min = finder->vMin;
    const Vec3& max = finder->vMax;
    bool added = false;
    // The count is read and advanced in place, so new triangles follow any the caller already
    // holds.
    for (const TouchNode* node = finder->pTouchList; node && *count < maxCount; node = node->pNext) {
        ObjectRecord* h = node->hObject;
        if (!(h->dwFlags & FLAG_GATHERING)) continue;
        if (h->dwType == OT_SKINMESH) {
            const ESkinMesh* skin = h->SkinMesh();
            if (mode != 0 || !skin) continue;
            Vec3 boxMin, boxMax, corners[8];
            skin->GetWorldBox(&boxMin, &boxMax);
            BoxCorners(boxMin, boxMax, corners);
            added |= AppendBoxTriangles(corners, h, min, max, buffer, count, maxCount);
            continue;
        }
        const CollisionMeshEntry* e = FindEntry(h);
        if (!e || !Overlap(e->vWorldMin, e->vWorldMax, min, max)) continue;
        switch (MeshSource(h, *e, mode)) {
        case Source::Faces:
            added |= AppendFaces(*e, min, max, buffer, count, maxCount);
            break;
        case Source::Box:
            added |= AppendBoxTriangles(e->vWorldCorners, h, min, max, buffer, count, maxCount);
            break;
        case Source::Skip:
            break;
        }
    }
    return added;
}

// A temporary finder is added, gathered and removed, so each call scans every mesh slot to build
// its touch list.
bool ECollisionMgr::GetTrianglesInBox(const Vec3* min, const Vec3* max, CollisionTriangle* buffer,
                                      uint32_t* count, uint32_t maxCount, int mode) {
    Finder* finder = AddBoxFinder(min, max);
    if (!finder) return false;
    const bool added = GetTrianglesInBoxFinder(finder, buffer, count, maxCount, mode);
    RemoveFinder(finder);
    return added;
}

// Counts by walking the list.
uint32_t ECollisionMgr::GetTouchCount(const Finder* finder) const {
    uint32_t n = 0;
    for (const TouchNode* node = finder ? finder->pTouchList : nullptr; node; node = node->pNext)
        ++n;
    return n;
}

// Indexes in list order, newest touch first; an index past the end gives null.
ObjectRecord* ECollisionMgr::GetTouchObject(const Finder* finder, uint32_t index) const {
    for (const TouchNode* node = finder ? finder->pTouchList : nullptr; node; node = node->pNext)
        if (index-- == 0) return node->hObject;
    return nullptr;
}
