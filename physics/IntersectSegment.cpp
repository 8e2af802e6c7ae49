#include "physics/IntersectSegment.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Geometry.h"
#include "app/Lanes.h"
#include "app/Records.h"
#include "physics/CollisionMgr.h"
#include "platform/math/Math.h"
#include "render/Mesh.h"
#include "render/MeshMgr.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshCollisions.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

EIntersectSegment g_IntersectSegment;

namespace {

using math::Vec3;

// The object's three slot numbers.
constexpr int kMainSlot = 0; // intersect or skinned-mesh table
constexpr int kSeeThruSlot = 1;
constexpr int kStickSlot = 2;

// Touching counts.
bool Overlap(const Vec3& amin, const Vec3& amax, const Vec3& bmin, const Vec3& bmax) {
    return amin.x <= bmax.x && amax.x >= bmin.x && amin.y <= bmax.y && amax.y >= bmin.y && amin.z <= bmax.z &&
           amax.z >= bmin.z;
}

using lanes::Float4;
using lanes::LaneBits;
using lanes::Mask4;
using lanes::Select;
using lanes::Splat;

// Narrows first..last to the part of the segment a + t ab inside the box;
// left as they are on an axis the segment runs along, and when the box is
// missed (the face test then finds nothing either way).
void ClipToBox(const Vec3& a, const Vec3& ab, const Vec3& min, const Vec3& max, float* first, float* last) {
    const float *pa = a.data(), *pd = ab.data(), *lo3 = min.data(), *hi3 = max.data();
    float lo = *first, hi = *last;
    for (int axis = 0; axis < 3; ++axis) {
        const float d = pd[axis];
        if (d == 0.0f) continue;
        float t0 = (lo3[axis] - pa[axis]) / d, t1 = (hi3[axis] - pa[axis]) / d;
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
    }
    if (lo <= hi) {
        *first = lo;
        *last = hi;
    }
}

// The group tree is at most 1 + log2(leaves) deep; one slot per level.
constexpr int kGroupTreeStack = 64;
// Trees of more nodes than this test each face against the segment's slabs.
constexpr uint32_t kSlabFacesFrom = 64;
// Meshes of at most this many face groups are scanned without their tree.
constexpr uint32_t kScannedGroups = 4;
// Skinned-mesh tables up to this count are scanned whole, not through their grid.
constexpr int kSkinGridFrom = 64;

bool InMeshTables(uint32_t flags, uint32_t flags2) {
    if (flags2 & EIntersectSegment::FLAG2_NO_COLLISION) return false;
    return !((flags & EIntersectSegment::FLAG_PASS_SHOTS) && (flags2 & EIntersectSegment::FLAG2_SEE_THROUGH));
}

// The triangles of the oriented box in the order they are tried: two per
// face, minimum z, maximum z, minimum x, maximum x, minimum y, maximum y
// (the faces in the order of the planes below).
constexpr uint8_t kBoxTriangles[12][3] = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}, {0, 7, 4}, {0, 3, 7},
                                          {1, 5, 6}, {1, 2, 6}, {0, 1, 5}, {0, 5, 4}, {3, 2, 6}, {3, 6, 7}};

} // namespace

bool IsStickMarker(const ObjectRecord* h) {
    const EMesh* mesh = h ? h->Mesh() : nullptr;
    if (!mesh) return false;
    // Every move asks, and most prefabs share the marker's directory: one
    // letter after it rejects them first (always readable in the array,
    // even past a shorter name's end, where the comparison then decides).
    constexpr size_t kLetter = sizeof "prefabs\\special\\" - 1;
    static_assert(kLetter < sizeof mesh->m_szFileName);
    static_assert(EIntersectSegment::STICK_MARKER_FILE[kLetter] == 'h');
    if ((mesh->m_szFileName[kLetter] | 0x20) != 'h') return false;
    return strcasecmp(mesh->m_szFileName, EIntersectSegment::STICK_MARKER_FILE) == 0;
}

uint32_t HitZoneCode(const char* name) {
    if (!name) return 0;
    const size_t n = std::strlen(name);
    if (name[0] == 'g') return 1;
    if (name[0] == 'l' && n > 5) return name[5] == 'r' ? 2 : name[5] == 'n' ? 4 : 0;
    if (name[0] == 'p' && n > 6) return name[6] == 'r' ? 3 : name[6] == 'n' ? 5 : 0;
    return 0;
}

bool TestOrientedBox(const Vec3& start, const Vec3& end, const Vec3 c[8], float* fraction) {
    // Outward normals and a point of the six faces.
    const Vec3 nz = c[0] - c[4], nx = c[0] - c[1], ny = c[0] - c[3];
    const Vec3 normals[6] = {nz, -nz, nx, -nx, ny, -ny};
    const Vec3* points[6] = {&c[0], &c[4], &c[0], &c[1], &c[0], &c[3]};
    bool startOutside = false, endOutside = false;
    bool crosses[6]; // the ends are not both strictly inside the face's plane
    for (int i = 0; i < 6; ++i) {
        const float ds = math::Vec3Dot(start - *points[i], normals[i]);
        const float de = math::Vec3Dot(end - *points[i], normals[i]);
        if (ds > 0.0f && de > 0.0f) return false;
        startOutside = startOutside || ds > 0.0f;
        endOutside = endOutside || de > 0.0f;
        crosses[i] = !(ds < 0.0f && de < 0.0f);
    }
    // Starting inside, the segment enters at 0. (A flat box has no inside
    // across its thin axis, so this also takes a segment that starts in its
    // plane's extent and never crosses it; the face test then finds nothing.)
    if (!startOutside) {
        *fraction = 0.0f;
        return true;
    }
    float found[12];
    int numFound = 0;
    for (int k = 0; k < 12; ++k) {
        // A face whose plane both ends lie strictly inside cannot be crossed.
        if (!crosses[k / 2]) continue;
        const uint8_t* tri = kBoxTriangles[k];
        Vec3 point;
        float t = 0.0f;
        if (!SegmentTriangleIntersectPoint(start, end, c[tri[0]], c[tri[1]], c[tri[2]], &point, &t)) continue;
        found[numFound++] = t;
        // Two crossings apart: in and out. Two at one place: an edge, go on.
        if (numFound == 2 && std::fabs(found[0] - found[1]) > 0.001f) {
            *fraction = std::min(found[0], found[1]);
            return true;
        }
    }
    if (numFound == 0) return false;
    if (endOutside && numFound < 3) {
        *fraction = 0.0f;
    } else {
        *fraction = *std::min_element(found, found + numFound);
    }
    return true;
}

// ---- Tables ------------------------------------------------------------------------------

EIntersectSegment::EIntersectSegment() = default;

template <int N> int EIntersectSegment::FindSlot(const Table<N>& table, const ObjectRecord* h, int slot) {
    if (slot < 0 || slot >= table.iCount) return -1;
    const SegmentTestEntry& e = table.slots[slot];
    return e.bUsed && e.hObject == h ? slot : -1;
}

template <int N> int EIntersectSegment::FreeSlot(const Table<N>& table) {
    int slot = table.iFirstFree;
    while (slot < table.iCount && table.slots[slot].bUsed)
        ++slot;
    return slot < N ? slot : -1;
}

template <int N> int EIntersectSegment::AddEntry(Table<N>& table) {
    const int slot = FreeSlot(table);
    if (slot < 0) return -1;
    table.slots[slot] = SegmentTestEntry{};
    table.slots[slot].bUsed = 1;
    table.iCount = std::max(table.iCount, slot + 1);
    table.iFirstFree = slot + 1;
    return slot;
}

template <int N> void EIntersectSegment::RemoveSlot(Table<N>& table, int slot) {
    table.slots[slot].bUsed = 0;
    table.slots[slot].hObject = nullptr;
    ClearCullRow(table, slot);
    table.iFirstFree = std::min(table.iFirstFree, slot);
    while (table.iCount > 0 && !table.slots[table.iCount - 1].bUsed)
        --table.iCount;
}

template <int N> void EIntersectSegment::FillMeshEntry(Table<N>& table, int slot, ObjectRecord* h) {
    const EMesh* mesh = h->Mesh();
    SegmentTestEntry& e = table.slots[slot];
    e.hObject = h;
    e.vCenter = mesh->m_vPosition;
    e.fRadiusSq = mesh->m_fScaledRadiusSq;
    e.vMin = mesh->m_vWorldMin;
    e.vMax = mesh->m_vWorldMax;
    e.dwFlags = h->dwFlags;
    e.dwFlags2 = h->dwFlags2;
    const float row[CULL_ROWS] = {e.vMin.x, e.vMin.y,    e.vMin.z,    e.vMax.x,    e.vMax.y,
                                  e.vMax.z, e.vCenter.x, e.vCenter.y, e.vCenter.z, e.fRadiusSq};
    for (int k = 0; k < CULL_ROWS; ++k)
        table.fCull[k][slot] = row[k];
}

template <int N> void EIntersectSegment::ClearCullRow(Table<N>& table, int slot) {
    for (auto& row : table.fCull)
        row[slot] = std::numeric_limits<float>::quiet_NaN();
}

void EIntersectSegment::FillSkinEntry(int slot, ObjectRecord* h) {
    const ESkinMesh* skin = h->SkinMesh();
    SegmentTestEntry& e = m_SkinMeshes.slots[slot];
    e.hObject = h;
    skin->GetSegmentSphere(&e.vCenter, &e.fRadius);
    skin->GetWorldBox(&e.vMin, &e.vMax);
    e.dwFlags = h->dwFlags;
    e.dwFlags2 = h->dwFlags2;
    // The box alone: the skinned meshes' cull reads no sphere row.
    const float row[6] = {e.vMin.x, e.vMin.y, e.vMin.z, e.vMax.x, e.vMax.y, e.vMax.z};
    for (int k = 0; k < 6; ++k)
        m_SkinMeshes.fCull[k][slot] = row[k];
    m_SkinGrid.Place(slot, e.vMin, e.vMax);
}

void EIntersectSegment::RegisterObject(ObjectRecord* h) {
    if (!h) return;
    if (h->Mesh()) {
        AddObject(h);
    } else if (h->SkinMesh()) {
        AddSkinMesh(h);
    }
}

void EIntersectSegment::AddObject(ObjectRecord* h) {
    if (!h) return;
    if (IsStickMarker(h)) {
        RemoveStickMarker(h);
        const int slot = AddEntry(m_StickMarkers);
        if (slot < 0) {
            g_Console.Print("ERROR: EIntersectSegment::AddObject() ---> "
                            "m_Max_StickMarkers>=MAX_INTERSECT_SEGMENT_OBJECTS");
            return;
        }
        FillMeshEntry(m_StickMarkers, slot, h);
        h->iSegmentSlot[kStickSlot] = slot;
        return;
    }
    RemoveFromIntersect(h);
    RemoveFromCanSeeThru(h);
    if (!h->Mesh() || (h->dwFlags2 & FLAG2_NO_COLLISION)) return;
    // Both tables are checked first, so that the object goes into both or neither.
    if (FreeSlot(m_Intersect) < 0) {
        g_Console.Print(
            "ERROR: EIntersectSegment::AddObject() ---> m_Max_Intersect>=MAX_INTERSECT_SEGMENT_OBJECTS");
        return;
    }
    if (FreeSlot(m_CanSeeThru) < 0) {
        g_Console.Print(
            "ERROR: EIntersectSegment::AddObject() ---> m_Max_CanSeeThru>=MAX_INTERSECT_SEGMENT_OBJECTS");
        return;
    }
    if (!(h->dwFlags & FLAG_PASS_SHOTS)) {
        const int slot = AddEntry(m_Intersect);
        FillMeshEntry(m_Intersect, slot, h);
        h->iSegmentSlot[kMainSlot] = slot;
    }
    if (!(h->dwFlags2 & FLAG2_SEE_THROUGH)) {
        const int slot = AddEntry(m_CanSeeThru);
        FillMeshEntry(m_CanSeeThru, slot, h);
        h->iSegmentSlot[kSeeThruSlot] = slot;
    }
}

void EIntersectSegment::AddSkinMesh(ObjectRecord* h) {
    if (!h || !h->SkinMesh() || (h->dwFlags2 & FLAG2_NO_COLLISION)) return;
    const int slot = AddEntry(m_SkinMeshes);
    if (slot < 0) {
        g_Console.Print("ERROR: EIntersectSegment::AddSkinMesh() ---> "
                        "m_Max_SkinMeshes>=MAX_INTERSECT_SEGMENT_SKIN_MESHES");
        return;
    }
    FillSkinEntry(slot, h);
    h->iSegmentSlot[kMainSlot] = slot;
}

void EIntersectSegment::RefreshObject(ObjectRecord* h) {
    if (!h) return;
    ++m_dwRefreshCount;
    if (IsStickMarker(h)) {
        UpdateStickMarker(h);
    } else if (h->Mesh()) {
        UpdateObject(h);
    } else if (h->SkinMesh()) {
        UpdateSkinMesh(h);
    }
}

template <int N> bool EIntersectSegment::RefreshMeshEntry(Table<N>& table, ObjectRecord* h, int which) {
    int slot = FindSlot(table, h, h->iSegmentSlot[which]);
    if (slot < 0) {
        AddObject(h);
        slot = FindSlot(table, h, h->iSegmentSlot[which]);
        if (slot < 0) return false;
    }
    FillMeshEntry(table, slot, h);
    return true;
}

void EIntersectSegment::RemoveFromIntersect(ObjectRecord* h) {
    const int slot = FindSlot(m_Intersect, h, h->iSegmentSlot[kMainSlot]);
    if (slot >= 0) RemoveSlot(m_Intersect, slot);
}

void EIntersectSegment::RemoveFromCanSeeThru(ObjectRecord* h) {
    const int slot = FindSlot(m_CanSeeThru, h, h->iSegmentSlot[kSeeThruSlot]);
    if (slot >= 0) RemoveSlot(m_CanSeeThru, slot);
}

void EIntersectSegment::RemoveStickMarker(ObjectRecord* h) {
    const int slot = FindSlot(m_StickMarkers, h, h->iSegmentSlot[kStickSlot]);
    if (slot >= 0) RemoveSlot(m_StickMarkers, slot);
}

void EIntersectSegment::UpdateObject(ObjectRecord* h) {
    if (!h || !h->Mesh()) return;
    if (!InMeshTables(h->dwFlags, h->dwFlags2)) {
        RemoveFromIntersect(h);
        RemoveFromCanSeeThru(h);
        return;
    }
    const char* lost = "ERROR: EIntersectSegment::UpdateObject() BLAD W TABLICY OBIEKTOW!";
    if (h->dwFlags & FLAG_PASS_SHOTS) {
        RemoveFromIntersect(h);
    } else if (!RefreshMeshEntry(m_Intersect, h, kMainSlot)) {
        g_Console.Print(lost);
    }
    if (h->dwFlags2 & FLAG2_SEE_THROUGH) {
        RemoveFromCanSeeThru(h);
    } else if (!RefreshMeshEntry(m_CanSeeThru, h, kSeeThruSlot)) {
        g_Console.Print(lost);
    }
}

void EIntersectSegment::UpdateStickMarker(ObjectRecord* h) {
    if (!h) return;
    int slot = FindSlot(m_StickMarkers, h, h->iSegmentSlot[kStickSlot]);
    if (slot < 0) {
        AddObject(h);
        slot = FindSlot(m_StickMarkers, h, h->iSegmentSlot[kStickSlot]);
    }
    if (slot < 0) {
        g_Console.Print("ERROR: EIntersectSegment::UpdateStickMarker() BLAD W TABLICY OBIEKTOW!");
        return;
    }
    FillMeshEntry(m_StickMarkers, slot, h);
}

void EIntersectSegment::UpdateSkinMesh(ObjectRecord* h) {
    if (!h || !h->SkinMesh()) return;
    const int slot = FindSlot(m_SkinMeshes, h, h->iSegmentSlot[kMainSlot]);
    if (slot >= 0) FillSkinEntry(slot, h);
}

void EIntersectSegment::RemoveObject(ObjectRecord* h) {
    if (!h) return;
    RemoveFromIntersect(h);
    RemoveFromCanSeeThru(h);
    if (IsStickMarker(h)) RemoveStickMarker(h);
    const int slot = FindSlot(m_SkinMeshes, h, h->iSegmentSlot[kMainSlot]);
    if (slot >= 0) {
        RemoveSlot(m_SkinMeshes, slot);
        m_SkinGrid.Remove(slot);
        h->iSegmentSlot[kMainSlot] = h->iSegmentSlot[kSeeThruSlot] = 0;
    }
}

void EIntersectSegment::RegisterAllObjects() {
    auto clear = [](auto& table) {
        for (int i = 0; i < table.iCount; ++i) {
            table.slots[i] = SegmentTestEntry{};
            ClearCullRow(table, i);
        }
        table.iCount = table.iFirstFree = 0;
    };
    clear(m_Intersect);
    clear(m_CanSeeThru);
    clear(m_StickMarkers);
    clear(m_SkinMeshes);
    m_SkinGrid.Clear();
    for (int slot : g_Engine.SlotsBelowHighWater(true)) {
        ObjectRecord* h = g_Engine.Object(slot);
        if (h->bUsed) RegisterObject(h);
    }
}

// ---- The test -----------------------------------------------------------------------------

bool EIntersectSegment::Test(const SegmentQuery& query, SegmentHit* hit) {
    if (!hit) return false;
    hit->Reset();
    if (!query.pStart || !query.pEnd) return false;
    m_Segment = SegmentTestSegment::Between(*query.pStart, *query.pEnd);
    const SegmentTestSegment& s = m_Segment;
    hit->vSegmentStart = s.vStart;
    hit->vSegmentEnd = s.vEnd;

    if (query.bStickMarkers) {
        CollectCandidates(m_StickMarkers, query);
    } else if (query.bSeeThrough) {
        CollectCandidates(m_CanSeeThru, query);
    } else {
        CollectCandidates(m_Intersect, query);
    }

    // Nearest entry first; on equal fractions the earlier candidate.
    float hitFraction = 0.0f;
    for (int n = 0; n < m_iNumCandidates; ++n) {
        SegmentCandidate* pick = nullptr;
        for (int i = 0; i < m_iNumCandidates; ++i) {
            SegmentCandidate& c = m_Candidates[i];
            if (!c.bTested && (!pick || c.fFraction < pick->fFraction)) pick = &c;
        }
        if (hit->bHit && pick->fFraction > hitFraction) break;
        pick->bTested = 1;
        if (TestMeshObject(pick->hObject, hit)) {
            hitFraction = s.fLength > 0.0f ? hit->fDistance / s.fLength : 0.0f;
            if (query.bAnyHit) break;
        }
    }

    if (hit->bHit) hit->bSkinned = 0;
    hit->Skinned = SegmentSkinnedResult{};
    // A mesh hit that stands answers a yes-or-no question without the
    // characters (the full test's answer would be yes as well).
    const ObjectRecord* meshHit = hit->bHit ? hit->hObject : nullptr;
    const bool settled = query.bAnyHit && meshHit && meshHit->dwType == OT_MESH && meshHit->Mesh();
    if (!query.bStickMarkers && !settled) {
        TestSkinMeshes(query, hit);
        const SegmentSkinnedResult& r = hit->Skinned;
        if (r.bHit && !(hit->bHit && hit->fDistance <= r.fDistance)) {
            hit->fDistance = r.fDistance;
            hit->vPoint = r.vPoint;
            hit->hObject = r.hObject;
            hit->vNormal = r.vNormal;
            hit->bHit = 1;
            hit->bSkinned = 1;
            std::memcpy(hit->szNodeName, r.szNodeName, sizeof hit->szNodeName);
            hit->dwTextureId = 0;
            hit->dwHitZone = HitZoneCode(r.szHitZoneName);
            return true;
        }
    }
    if (!hit->bHit) return false;
    return FinishMeshHit(hit);
}

template <int N> void EIntersectSegment::CollectCandidates(const Table<N>& table, const SegmentQuery& query) {
    const SegmentTestSegment& s = m_Segment;
    const bool filtered = query.pFilter && query.pFilter != NoObjectFilter;
    m_iNumCandidates = 0;
    // The box overlap and the sphere first, four entries at a time and
    // without a branch (either way is a coin's guess for each entry): the
    // lanes compute what Overlap does and the squared distance from the
    // centre to the segment (measured from the start for a segment of zero
    // length), in scalar order.
    const Float4 segMin[3] = {Splat(s.vMin.x), Splat(s.vMin.y), Splat(s.vMin.z)};
    const Float4 segMax[3] = {Splat(s.vMax.x), Splat(s.vMax.y), Splat(s.vMax.z)};
    const Float4 start[3] = {Splat(s.vStart.x), Splat(s.vStart.y), Splat(s.vStart.z)};
    const Float4 dir[3] = {Splat(s.vDirection.x), Splat(s.vDirection.y), Splat(s.vDirection.z)};
    const float dd = math::Vec3Dot(s.vDirection, s.vDirection);
    const int count = table.iCount;
    for (int base = 0; base < count && m_iNumCandidates < MAX_CANDIDATES; base += 4) {
        Float4 row[CULL_ROWS];
        for (int k = 0; k < CULL_ROWS; ++k)
            std::memcpy(&row[k], &table.fCull[k][base], sizeof row[k]);
        Mask4 pass = {-1, -1, -1, -1};
        for (int k = 0; k < 3; ++k)
            pass &= (row[k] <= segMax[k]) & (row[3 + k] >= segMin[k]);
        const Float4 c[3] = {row[6] - start[0], row[7] - start[1], row[8] - start[2]};
        Float4 t = {};
        if (dd > 0.0f) {
            t = ((c[0] * dir[0] + c[1] * dir[1]) + c[2] * dir[2]) / Splat(dd);
            // std::clamp(t, 0, 1): a NaN stays.
            t = Select(t < 0.0f, Splat(0.0f), Select(Splat(1.0f) < t, Splat(1.0f), t));
        }
        Float4 v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = row[6 + k] - (start[k] + dir[k] * t);
        pass &= ~(((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]) > row[9]);
        uint32_t bits = LaneBits(pass);
        // Lanes past the count are slots never filled.
        if (count - base < 4) bits &= (1u << (count - base)) - 1u;
        for (; bits && m_iNumCandidates < MAX_CANDIDATES; bits &= bits - 1) {
            const SegmentTestEntry& e = table.slots[base + std::countr_zero(bits)];
            if (!e.bUsed) continue;
            if (!SegmentAABBIntersect(s.vStart, s.vEnd, e.vMin, e.vMax)) continue;
            ObjectRecord* h = e.hObject;
            if (h->bNoSegmentTest && !query.bIncludeExcluded) continue;
            if (filtered && !query.pFilter(h, query.pFilterArgument)) continue;
            const EMesh* mesh = h->Mesh();
            float fraction = 0.0f;
            if (!mesh || !TestOrientedBox(s.vStart, s.vEnd, mesh->m_vWorldCorners, &fraction)) continue;
            m_Candidates[m_iNumCandidates++] = SegmentCandidate{fraction, h, 0};
        }
    }
}

bool EIntersectSegment::TestMeshObject(ObjectRecord* h, SegmentHit* hit) {
    const EMesh* mesh = h->Mesh();
    const CollisionMeshEntry* e = g_CollisionMgr.GetEntry(h);
    if (!mesh || !e) return false;
    Vec3 a, b;
    TransformCoord(&a, m_Segment.vStart, mesh->InvWorld());
    TransformCoord(&b, m_Segment.vEnd, mesh->InvWorld());

    // Only the part of the segment inside the mesh's box and before the
    // nearest hit so far can hold a face that wins: groups and faces are
    // culled by that part's box, grown so that rounding never culls a face
    // at either end of it.
    const Vec3 ab = b - a;
    const float grow = SlabSegment::RoundingMargin(ab);
    float first = 0.0f, last = 1.0f;
    ClipToBox(a, ab, e->vLocalMin, e->vLocalMax, &first, &last);
    Vec3 min, max;
    auto reach = [&](float limit) {
        const Vec3 p = a + ab * first, q = a + ab * std::max(first, std::min(last, limit));
        min = math::Vec3Minimize(p, q) - Vec3(grow, grow, grow);
        max = math::Vec3Maximize(p, q) + Vec3(grow, grow, grow);
    };
    const float length = m_Segment.fLength;
    float limit = hit->bHit && length > 0.0f ? std::min(1.0f, hit->fDistance / length) : 1.0f;
    reach(limit);

    // The faces in the mesh's own space; on equal fractions the earlier group
    // and face win, as a scan of the groups in order gives.
    bool found = false;
    uint32_t bestGroup = 0, bestFace = 0;
    float bestT = 0.0f;
    Vec3 bestPoint;
    const SlabSegment slabs(a, ab, grow);
    // In a large mesh most faces in the segment's box are off the segment
    // itself; in a small one they are mostly met, and the slab test only costs.
    const bool slabFaces = e->dwNumGroupNodes > kSlabFacesFrom;
    auto testFaces = [&](uint32_t g, uint32_t firstFace, uint32_t numFaces) {
        for (uint32_t f = firstFace; f < firstFace + numFaces; ++f) {
            const Vec3 &faceMin = e->CM_vFacesDimMin[f], &faceMax = e->CM_vFacesDimMax[f];
            if (!Overlap(faceMin, faceMax, min, max) || (slabFaces && !slabs.Meets(faceMin, faceMax, limit)))
                continue;
            const uint16_t* face = &e->CM_dwFaces[3 * f];
            const Vec3* v = e->CM_vVerticesLocal;
            Vec3 point;
            float t = 0.0f;
            if (!SegmentTriangleIntersectPoint(a, b, v[face[0]], v[face[1]], v[face[2]], &point, &t))
                continue;
            if (!found || t < bestT || (t == bestT && (g < bestGroup || (g == bestGroup && f < bestFace)))) {
                found = true;
                bestGroup = g;
                bestFace = f;
                bestT = t;
                bestPoint = point;
                limit = t;
                reach(t);
            }
        }
    };
    if (e->dwNumBoxes <= kScannedGroups) {
        // A few groups are scanned in order, cheaper than a walk of the tree.
        for (uint32_t g = 0; g < e->dwNumBoxes; ++g) {
            const CollisionBox& group = e->pBoxes[g];
            if (group.bSkip || !Overlap(group.vLocalMin, group.vLocalMax, min, max)) continue;
            if (!SegmentAABBIntersect(a, b, group.vLocalMin, group.vLocalMax)) continue;
            testFaces(g, group.dwFirstFace, group.dwNumFaces);
        }
    } else {
        // The group tree, nearer child first.
        const CollisionGroupNode* tree = e->pGroupTree;
        uint32_t stack[kGroupTreeStack];
        int depth = 0;
        uint32_t culledGroup = UINT32_MAX;
        bool groupMet = false;
        if (e->dwNumGroupNodes > 0 && slabs.Meets(tree[0].vMin, tree[0].vMax, limit)) stack[depth++] = 0;
        while (depth > 0) {
            const CollisionGroupNode& node = tree[stack[--depth]];
            // Met when it was pushed; a hit found since may have cut the segment short.
            if (found && !slabs.Meets(node.vMin, node.vMax, limit)) continue;
            if (!node.IsLeaf()) {
                const uint32_t child = node.dwIndex;
                const uint32_t nearer = ab.data()[node.Axis()] < 0.0f ? child + 1 : child;
                const uint32_t farther = child + child + 1 - nearer;
                const bool farMet = slabs.Meets(tree[farther].vMin, tree[farther].vMax, limit);
                const bool nearMet = slabs.Meets(tree[nearer].vMin, tree[nearer].vMax, limit);
                stack[depth] = farther;
                depth += farMet;
                stack[depth] = nearer;
                depth += nearMet;
                continue;
            }
            // Neighbouring leaves mostly share their group: its cull is kept.
            const uint32_t g = node.dwIndex;
            if (g != culledGroup) {
                const CollisionBox& group = e->pBoxes[g];
                culledGroup = g;
                groupMet = SegmentAABBIntersect(a, b, group.vLocalMin, group.vLocalMax);
            }
            if (groupMet) testFaces(g, node.FirstFace(), node.NumFaces());
        }
    }
    if (!found) return false;

    const float distance = length * bestT;
    if (hit->bHit && hit->fDistance < distance) return false;
    hit->bHit = 1;
    TransformCoord(&hit->vPoint, bestPoint, mesh->m_mWorld);
    Vec3 tip;
    TransformCoord(&tip, bestPoint + e->CM_vFaceLocalNormal[bestFace], mesh->m_mWorld);
    hit->vNormal = tip - hit->vPoint;
    hit->fDistance = distance;
    hit->hObject = h;
    hit->dwFace = bestFace;
    return true;
}

uint32_t EIntersectSegment::SkinMeshesMet(int base, const SkinCull& cull) const {
    const auto& rows = m_SkinMeshes.fCull;
    Float4 row[6];
    for (int k = 0; k < 6; ++k)
        std::memcpy(&row[k], &rows[k][base], sizeof row[k]);
    // The box overlap exactly as Overlap computes it (NaN rows pass none),
    // then the segment's slabs against the grown box, as SlabSegment::Meets
    // computes them, lane by lane.
    Mask4 pass = {-1, -1, -1, -1};
    Float4 lo = Splat(0.0f), hi = Splat(1.0f);
    for (int k = 0; k < 3; ++k) {
        pass &= (row[k] <= cull.segMax[k]) & (row[3 + k] >= cull.segMin[k]);
        const Float4 t0 = (row[k] - cull.grow - cull.origin[k]) * cull.inverse[k];
        const Float4 t1 = (row[3 + k] + cull.grow - cull.origin[k]) * cull.inverse[k];
        const Float4 near = Select(t1 < t0, t1, t0), far = Select(t0 < t1, t1, t0);
        lo = Select(lo < near, near, lo);
        hi = Select(far < hi, far, hi);
    }
    pass &= lo <= hi;
    uint32_t bits = LaneBits(pass);
    // Lanes past the count are slots never filled.
    const int count = m_SkinMeshes.iCount;
    if (count - base < 4) bits &= (1u << (count - base)) - 1u;
    return bits;
}

void EIntersectSegment::TestSkinMeshes(const SegmentQuery& query, SegmentHit* hit) {
    const SegmentTestSegment& s = m_Segment;
    const bool filtered = query.pFilter && query.pFilter != NoObjectFilter;
    // Most segments meet few of the characters: four entries at a time are
    // culled by the segment's box and by its slabs against each entry's box
    // grown by a margin that covers rounding, so that no entry the exact
    // tests below meet is dropped. Those left have their zones tested
    // nearest first: in a crowd the first one hit hides the rest.
    const float grow = SlabSegment::RoundingMargin(s.vDirection);
    const SlabSegment slabs(s.vStart, s.vDirection, grow);
    SkinCull cull;
    for (int k = 0; k < 3; ++k) {
        cull.segMin[k] = Splat(s.vMin.data()[k]);
        cull.segMax[k] = Splat(s.vMax.data()[k]);
        cull.origin[k] = Splat(slabs.origin[k]);
        cull.inverse[k] = Splat(slabs.inverse[k]);
    }
    cull.grow = Splat(slabs.grow);
    // Far characters hit at their centre, and zones handed in by a test, may
    // lie anywhere along the segment: those keep the table's order.
    const bool inOrder = query.bCoarse || g_SkinMeshCollision.HasZoneTest();
    int candidates = 0;
    // The entries near the segment's path, in the table's order, four at a
    // time; a few are all scanned, cheaper than a walk of the grid.
    const int count = m_SkinMeshes.iCount;
    if (count > kSkinGridFrom) {
        m_SkinGrid.Gather(s.vStart, s.vEnd, m_SkinMarks);
    } else {
        std::fill(std::begin(m_SkinMarks), std::end(m_SkinMarks), ~uint64_t(0));
    }
    for (int word = 0; word * 64 < count; ++word)
        for (uint64_t near = m_SkinMarks[word]; near;) {
            const int lane = std::countr_zero(near) & ~3;
            const int base = word * 64 + lane;
            if (base >= count) break;
            const uint32_t group = uint32_t(near >> lane) & 0xFu;
            near &= ~(uint64_t(0xF) << lane);
            for (uint32_t bits = SkinMeshesMet(base, cull) & group; bits; bits &= bits - 1) {
                const int i = base + std::countr_zero(bits);
                const SegmentTestEntry& e = m_SkinMeshes.slots[i];
                if (!SkinMeshPasses(e, query, filtered)) continue;
                if (inOrder || query.bAnyHit) {
                    TestSkinMeshZones(e, query, hit);
                    // Whichever character is hit answers a yes-or-no question.
                    if (query.bAnyHit && hit->Skinned.bHit) return;
                    continue;
                }
                // No zone is hit before the segment enters the box of the zones
                // as they were last placed (unplaced ones are tested first).
                const ESkinMesh* skin = e.hObject->SkinMesh();
                if (!skin) continue;
                const SkinMeshCollisionState& zones = skin->m_CollisionState;
                float first = 0.0f, last = 1.0f;
                if (zones.bZonesPlaced)
                    ClipToBox(s.vStart, s.vDirection, zones.vZoneMin, zones.vZoneMax, &first, &last);
                const float from = std::max(0.0f, first * s.fLength - grow);
                // Nearest first; the table's order among equals.
                int k = candidates++;
                for (; k > 0 && m_SkinCandidates[k - 1].fFrom > from; --k)
                    m_SkinCandidates[k] = m_SkinCandidates[k - 1];
                m_SkinCandidates[k] = {from, i};
            }
        }
    if (candidates > 0) TestSkinCandidatesNearestFirst(candidates, hit);
}

void EIntersectSegment::TestSkinCandidatesNearestFirst(int count, SegmentHit* hit) {
    // Each candidate's zones are tested on their own and merged as a scan
    // of the table in order keeps them: the nearer hit, and on equal
    // distances the lower slot's.
    SegmentSkinnedResult& best = hit->Skinned;
    int bestSlot = -1;
    const SegmentQuery none;
    for (int k = 0; k < count; ++k) {
        const SkinCandidate& c = m_SkinCandidates[k];
        if (best.bHit && c.fFrom > best.fDistance) break;
        m_SkinScratch.Skinned.bHit = 0;
        TestSkinMeshZones(m_SkinMeshes.slots[c.iSlot], none, &m_SkinScratch);
        const SegmentSkinnedResult& r = m_SkinScratch.Skinned;
        if (!r.bHit) continue;
        if (best.bHit &&
            !(r.fDistance < best.fDistance || (r.fDistance == best.fDistance && c.iSlot < bestSlot)))
            continue;
        best = r;
        bestSlot = c.iSlot;
    }
}

bool EIntersectSegment::SkinMeshPasses(const SegmentTestEntry& e, const SegmentQuery& query,
                                       bool filtered) const {
    const SegmentTestSegment& s = m_Segment;
    if (!e.bUsed || !Overlap(e.vMin, e.vMax, s.vMin, s.vMax)) return false;
    if (query.bSeeThrough ? (e.dwFlags2 & FLAG2_SEE_THROUGH) : (e.dwFlags & FLAG_PASS_SHOTS)) return false;
    if (e.dwFlags2 & FLAG2_NO_COLLISION) return false;
    if (!SegmentSphereOverlap(s.vStart, s.vEnd, e.vCenter, e.fRadius)) return false;
    if (!SegmentAABBIntersect(s.vStart, s.vEnd, e.vMin, e.vMax)) return false;
    return !filtered || query.pFilter(e.hObject, query.pFilterArgument);
}

void EIntersectSegment::TestSkinMeshZones(const SegmentTestEntry& e, const SegmentQuery& query,
                                          SegmentHit* hit) {
    const SegmentTestSegment& s = m_Segment;
    const float distance = math::Vec3Length(e.vCenter - s.vStart);
    if (query.bCoarse && distance > query.fCoarseDistance) {
        // Far away: hit at the centre, without the hit zones.
        SegmentSkinnedResult& r = hit->Skinned;
        if (r.bHit && !(r.fDistance > distance)) return;
        r.bHit = 1;
        r.hObject = e.hObject;
        r.vPoint = e.vCenter;
        r.vNormal = -s.vDirection / (s.fLength == 0.0f ? 1.0f : s.fLength);
        CopyCut(r.szNodeName, "Bip01");
        r.fDistance = distance;
        CopyCut(r.szHitZoneName, "tulow");
    } else if (ESkinMesh* skin = e.hObject->SkinMesh()) {
        g_SkinMeshCollision.TestSegment(&skin->m_CollisionState, hit);
    }
}

bool EIntersectSegment::FinishMeshHit(SegmentHit* hit) {
    const float length = math::Vec3Length(hit->vNormal);
    hit->vNormal = length > 0.0f ? hit->vNormal / length : Vec3(0, 1, 0);

    ObjectRecord* h = hit->hObject;
    if (!h || h->dwType != OT_MESH) {
        g_Console.Print(
            "ERROR in EIntersectSegment: bylo trafienie i trafiony HOBJECT nie jest meshem a powinien!");
        return false;
    }
    const EMesh* mesh = h->Mesh();
    if (!mesh) {
        g_Console.Print("ERROR: EIntersectSegment, bylo trafienie i trafiony EMesh to NULL");
        return false;
    }
    // Without an attribute table the hit stands, with texture id 0.
    const EMeshMgr::strmesh* loaded = g_MeshMgr.GetEntry(mesh->m_iMeshId);
    if (!loaded || !loaded->pMesh || loaded->pMesh->AttributeTable().empty()) {
        g_Console.Print(" *** Fizyka *** EMeshMgr::strmesh nie posiada tablicy subsetow!");
        return true;
    }
    for (const mesh::AttributeRange& r : loaded->pMesh->AttributeTable())
        if (hit->dwFace >= r.faceStart && hit->dwFace < r.faceStart + r.faceCount)
            hit->dwTextureId =
                r.attribId < uint32_t(EMesh::MAX_SUBSETS) ? mesh->m_dwTextureId[r.attribId] : 0;
    return true;
}
