/*
 * Builds, stores and searches walk graphs ("paths") of nodes for characters. GeneratePath seeds
 * one node under a generator object, FindNeighbours and TrySlot flood-fill the eight direction
 * slots around it using a probe object's free-space, floor and line tests, and BuildStickMarkers
 * then ties marker objects to nearby nodes. LoadPaths and SavePaths read and write the text form,
 * and ResolvePath turns stored node numbers into pointers. For a character, FindNearestPlace picks
 * its node, FillPathTo runs a greedy depth-first search toward the node nearest the goal, and
 * CreatePathPoints turns that chain into smoothed walk points. The manager owns every path and
 * node as heap lists that FreePaths releases, and DrawDebug draws the links when DrawPaths is set.
 */
#include "actors/paths/PathMgr.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "actors/characters/PostacMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "physics/MovePlayerSlide.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Ref.h"
#include "platform/math/Math.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Number.h"
#include "platform/os/Os.h"
#include "render/Mesh.h"
#include "render/RayTest.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

// The single manager; its destructor frees whatever paths remain.
CPathMgr g_PathMgr;

namespace {

// The format must take the 64-bit number first and then a string, which is why callers end their
// formats with "%s" even when they pass no text.
void LogError(const char* format, long long a, const char* text = "") {
    char line[256];
    std::snprintf(line, sizeof line, format, a, text);
    ErrorLog(line, nullptr);
}

// The node table of a path by number; null where no node has the number.
std::vector<strPlace*> PlaceTable(const strPath& path) {
    // Numbers at or above kNodeTable are left out; when two nodes share a number, the first in
    // list order (the newest, since NewPlace prepends) wins.
    std::vector<strPlace*> table(paths::kNodeTable, nullptr);
    for (strPlace* q = path.pFirst; q; q = q->pNext)
        if (q->dwIndex < paths::kNodeTable && !table[q->dwIndex]) table[q->dwIndex] = q;
    return table;
}

// A number outside the table gives null rather than an index past its end.
strPlace* At(const std::vector<strPlace*>& table, uint32_t n) {
    return n < table.size() ? table[n] : nullptr;
}

// Run after loading: it turns each stored neighbour and marker number into a pointer, and marks a
// node as an edge when any of its slots has no neighbour.
void ResolvePath(strPath& path) {
    const std::vector<strPlace*> table = PlaceTable(path);
    for (strPlace* q = path.pFirst; q; q = q->pNext) {
        // Reset before the slot loop, so a node stays an edge only if one of its slots is empty
        // now.
        q->bEdge = 0;
        for (int s = 0; s < paths::kSlots; ++s) {
            // Numbers at or above kNoNeighbour mean an empty slot; a number the path lacks also
            // gives null here.
            q->pNeighbours[s] =
                q->dwNeighbourIdx[s] < paths::kNoNeighbour ? At(table, q->dwNeighbourIdx[s]) : nullptr;
            if (!q->pNeighbours[s]) q->bEdge = 1;
        }
    }
    for (uint32_t i = 0; i < path.dwNumPathSM; ++i) {
        strPathStickMarker& m = path.StickMarkers[i];
        // Markers are found again by name among the world's objects; a missing one is logged and
        // keeps a null object.
        m.pObject = g_Engine.FindObjectByName(m.szName);
        // With precision 0, a zero value prints no digits, so the message shows only the marker's
        // name.
        if (!m.pObject) LogError("Path marker %.0lld%s doesn't exist! Recalculate paths!", 0, m.szName);
        // kNoNode means the side has no node; any other number the path lacks gives null and is
        // logged below.
        m.pLeft = m.dwLeft != paths::kNoNode ? At(table, m.dwLeft) : nullptr;
        m.pRight = m.dwRight != paths::kNoNode ? At(table, m.dwRight) : nullptr;
        char line[256];
        if (m.dwLeft != paths::kNoNode && !m.pLeft) {
            std::snprintf(line, sizeof line,
                          "Left path point no %i for marker %s doesn't exist! Recalculate paths!",
                          int(m.dwLeft), m.szName);
            ErrorLog(line, nullptr);
        }
        if (m.dwRight != paths::kNoNode && !m.pRight) {
            std::snprintf(line, sizeof line,
                          "Right path point no %i for marker %s doesn't exist! Recalculate paths!",
                          int(m.dwRight), m.szName);
            ErrorLog(line, nullptr);
        }
    }
}

// Why a file was cut while it was written (every file SavePaths writes has
// its checksum line and ends with a line end); null when it was not.
const char* CutShort(std::FILE* f) {
    // Seeking one byte before the end fails on a zero-length file, and any such failure is
    // reported as an empty file.
    if (std::fseek(f, -1, SEEK_END) != 0) return "it is empty";
    // Only the final byte is read: a file ending in '\n' or '\r' passes. The stream's position
    // moves, which is harmless because LoadPaths closes the file right after.
    const int last = std::fgetc(f);
    return last != '\n' && last != '\r' ? "its last line has no line end" : nullptr;
}

// Why the path's links or markers name a node it does not have; null when
// every one is there.
const char* MissingNeighbour(const strPath& path) {
    // Checks the stored numbers before ResolvePath runs, so a load can be refused before any
    // pointer is set.
    const std::vector<strPlace*> table = PlaceTable(path);
    for (const strPlace* q = path.pFirst; q; q = q->pNext)
        for (uint32_t n : q->dwNeighbourIdx)
            if (n != paths::kNoNeighbour && !At(table, n))
                return "a node links to a node the path does not have";
    for (uint32_t i = 0; i < path.dwNumPathSM; ++i)
        for (uint32_t n : {path.StickMarkers[i].dwLeft, path.StickMarkers[i].dwRight})
            if (n != paths::kNoNode && !At(table, n)) return "a marker names a node the path does not have";
    return nullptr;
}

// A node or marker number read from the file, or -1 when it is outside
// 0..limit-1 (logged).
int64_t InRange(const char* what, int64_t n, uint32_t limit) {
    // For example, with limit 8 the value 7 passes and 8 gives -1; the caller then skips the line.
    if (n >= 0 && n < limit) return n;
    LogError("Path file: %lld is out of range for %s, line ignored", n, what);
    return -1;
}

// The horizontal step of each direction slot, in spacings.
constexpr float kSlotX[paths::kSlots] = {0, 1, 1, 1, 0, -1, -1, -1};
// Slot 0 is +z, slot 2 is +x and slot 4 is -z; slots s and s+4 always point opposite ways, which
// Link relies on. A diagonal slot moves one spacing on both axes, so about 1.41 spacings in all.
constexpr float kSlotZ[paths::kSlots] = {1, 1, 0, -1, -1, -1, 0, 1};

// The floor ray under a generator reaches this far down.
constexpr float kFloorRay = 1280.0f;
// The node height of generation and the height above its floor point at
// which a marker's line test starts.
constexpr float kGeneratorNodeHeight = 55.0f;
// Both values feed BuildStickMarkers' line test from a node to a marker end.
constexpr float kMarkerLineRise = 16.0f;

// Every object but the probe takes part in the probes' segment tests.
bool NotProbe(ObjectRecord* candidate, ObjectRecord* probe) {
    // Keeps the probe, and null records, out of the hits, so the probe never counts as its own
    // floor.
    return candidate && candidate != probe;
}

bool IsProbeMesh(const ObjectRecord& o) {
    // Probe objects are recognised by their mesh file name, without regard to case.
    const EMesh* mesh = o.Mesh();
    return mesh && StrCmpNoCase(mesh->m_szFileName, paths::kProbeFile) == 0;
}

// Writes the link at both ends: back = (slot + 4) % 8, so a link in slot 1 (+x +z) is stored as
// slot 5 on b. Whatever either slot held before is overwritten.
void Link(strPlace* a, int slot, strPlace* b) {
    const int back = (slot + 4) % paths::kSlots;
    a->pNeighbours[slot] = b;
    a->dwNeighbourIdx[slot] = b->dwIndex;
    b->pNeighbours[back] = a;
    b->dwNeighbourIdx[back] = a->dwIndex;
}

// Rounds half up: 2.5 gives 3 and -2.5 gives -2.
float Round(float v) {
    return std::floor(v + 0.5f);
}

} // namespace

CPathMgr::~CPathMgr() {
    FreePaths();
}

// ---- World open and close ---------------------------------------------------------------------

void CPathMgr::Init() {
    // Only the probes' own box queries use it; its second flags word keeps it
    // out of every other segment test and collision while it stands at the
    // origin until the level start deletes it.
    m_hProbe = g_Engine.CreateObject(OT_MESH, paths::kProbeFile, 128, EIntersectSegment::FLAG2_NO_COLLISION);
}

// The record is deleted only while it is still in use and still holds the probe mesh.
void CPathMgr::Destroy() {
    if (m_hProbe && m_hProbe->bUsed && IsProbeMesh(*m_hProbe)) g_Engine.DeleteObject(m_hProbe);
    m_hProbe = nullptr;
    FreePaths();
}

void CPathMgr::DeleteProbeObjects() {
    // With DrawPaths set, the probes stay, and so does m_hProbe, so paths can still be generated.
    if (DrawPaths) return;
    // Each used object holding the probe mesh is deleted and reported; m_hProbe is among them and
    // is cleared afterwards.
    for (int slot : g_Engine.SlotsBelowHighWater(true)) {
        ObjectRecord* h = g_Engine.Object(slot);
        if (!h || !h->bUsed || !IsProbeMesh(*h)) continue;
        g_Engine.DeleteObject(h);
        g_Console.Print("postac.x deleted!");
    }
    m_hProbe = nullptr;
}

void CPathMgr::PathFileName(char* out, size_t size) {
    // The world's name with ".pth" appended, for example "level1" gives "level1.pth".
    std::snprintf(out, size, "%s.pth", g_Engine.m_szCurrentWorld);
}

bool CPathMgr::PathFileExists() const {
    char name[160];
    PathFileName(name, sizeof name);
    // Opening the file for reading tests that it exists; the handle closes on return.
    return bool(os::Open(name, "rt"));
}

// ---- Generation -------------------------------------------------------------------------------

void CPathMgr::Debug(const char* text, const math::Vec3* point) const {
    // Messages appear only while m_bDebug is set; GeneratePath clears it at its end.
    if (!m_bDebug) return;
    if (!point) {
        g_Console.Print(text);
        return;
    }
    char line[160];
    std::snprintf(line, sizeof line, "%s%.1f %.1f %.1f", text, double(point->x), double(point->y),
                  double(point->z));
    g_Console.Print(line);
}

bool CPathMgr::IsFree(const math::Vec3& point) {
    // m_qwProbes counts every probe query: free-space tests, floor rays and line tests.
    ++m_qwProbes;
    return g_MovePlayerSlide.IsPositionFree(m_hProbe, point);
}

// The first hit along from→to, with the probe excluded; on a miss, floor and object are left
// untouched, and GeneratePath relies on this for its preset value.
bool CPathMgr::FloorUnder(const math::Vec3& from, const math::Vec3& to, math::Vec3* floor,
                          ObjectRecord** object) {
    ++m_qwProbes;
    SegmentQuery query;
    query.pStart = &from;
    query.pEnd = &to;
    query.pFilter = NotProbe;
    query.pFilterArgument = m_hProbe;
    SegmentHit hit;
    if (!g_IntersectSegment.Test(query, &hit)) return false;
    *floor = hit.vPoint;
    if (object) *object = hit.hObject;
    return true;
}

bool CPathMgr::LineBlocked(const math::Vec3& from, const math::Vec3& to) {
    ++m_qwProbes;
    math::Vec3 a = from, b = to;
    // Nonzero from RayTestWorld means something lies between the points.
    return RayTestWorld(&a, &b, m_hProbe, 0, nullptr, 0, 0, 0) != 0;
}

// Returns the first node lying within m_vPlaceBox of the point on every axis, edges included. With
// the generation box of 24, 55 and 24, a point 20 away in x and 50 in y matches. A null path gives
// null.
strPlace* CPathMgr::PlaceAt(const strPath* path, const math::Vec3& point) const {
    for (strPlace* q = path ? path->pFirst : nullptr; q; q = q->pNext)
        if (std::fabs(q->vPosition.x - point.x) <= m_vPlaceBox.x &&
            std::fabs(q->vPosition.y - point.y) <= m_vPlaceBox.y &&
            std::fabs(q->vPosition.z - point.z) <= m_vPlaceBox.z)
            return q;
    return nullptr;
}

void CPathMgr::GeneratePath(const math::Vec3& position, const PathGenerationParams* params,
                            ObjectRecord* generator) {
    if (!params || !generator) return;
    if (!m_hProbe || !m_hProbe->bUsed) {
        ErrorLog("prefabs\\special\\postac.x: no probe object, no path generated", nullptr);
        return;
    }
    // Objects that stop characters stop the probes too, as collision flag 128
    // for the time of the fill: no object of the engine carries such a
    // blocker yet, so there is nothing to switch and restore here.
    m_fSpacing = params->fValue1;
    m_fStepHeight = params->fValue2;
    m_fRadius = params->fValue3;
    m_dwNodeLimit = params->dwValue4;
    // The probe radius and the 24-unit place box are fixed for every generation.
    m_fProbeRadius = 24.0f;
    m_fNodeHeight = kGeneratorNodeHeight;
    m_vPlaceBox = {24.0f, kGeneratorNodeHeight, 24.0f};

    // Preset 1280 below the position, so a missed floor ray leaves this point. From position y
    // 100, the floor is then y -1180 and the node y -1124.
    math::Vec3 floor = position - math::Vec3(0, kFloorRay, 0);
    math::Vec3 hitPoint;
    if (FloorUnder(position, floor, &hitPoint, nullptr)) {
        floor = hitPoint;
        Debug("Walnalem w podloge w ", &floor);
    } else {
        g_Console.Print("Nie ma podlogi!");
    }
    // Node height plus 1 above the floor, rounded to whole units. For example, position (10.4,
    // 200, -3.6) over a floor at y 0 gives (10, 56, -4).
    const math::Vec3 point(Round(position.x), Round(floor.y + m_fNodeHeight + 1.0f), Round(position.z));

    // The path nearest to the point, its distance less its radius (not below 0).
    strPath* nearest = nullptr;
    // The distance to each path's sphere, so any point inside the radius scores 0; with strict <
    // the first path in list order wins ties.
    float best = 0;
    for (strPath* p = m_pFirstPath; p; p = p->pNext) {
        const float d = std::max(0.0f, math::Vec3Length(point - p->vCenter) - p->fRadius);
        if (!nearest || d < best) {
            nearest = p;
            best = d;
        }
    }
    // Only the nearest path is checked: a point already inside one of its node boxes makes no new
    // path.
    if (PlaceAt(nearest, point)) {
        g_Console.Print("Juz jest sciezka z meshem!");
    } else {
        g_Console.Print("Jeden wezel dodany");
        // The generator's three id parts become the path's id, which FindPath matches later.
        strPath* path = NewPath();
        strPlace* first = NewPlace(path);
        first->vPosition = point;
        path->vCenter = point;
        // The radius bounds the fill: FindNeighbours does not expand nodes farther than this from
        // the center, which is the first node.
        path->fRadius = m_fRadius;
        path->iId[0] = int32_t(generator->Pesel.dwTime);
        path->iId[1] = int32_t(generator->Pesel.dwRand);
        path->iId[2] = int32_t(generator->Pesel.dwSlot);
        // The default floor point is the floor height found above, before rounding; a missed ray
        // keeps it.
        math::Vec3 real = point - math::Vec3(0, m_fNodeHeight + 1.0f, 0);
        // This ray reaches probe radius plus node height, 79 units, below the point.
        FloorUnder(point, point - math::Vec3(0, m_fProbeRadius + m_fNodeHeight, 0), &real, nullptr);
        first->vRealPosition = real;
        // The markers come after the fill, because they attach to the final node list.
        FindNeighbours(path, first);
        BuildStickMarkers(path);
    }
    // Debug output lasts for a single generation.
    m_bDebug = 0;
}

void CPathMgr::FindNeighbours(strPath* path, strPlace* first) {
    // The recursion of the fill, unrolled: each frame is a node and the next
    // slot to try from it. A new node is entered at once, as a call would.
    struct Frame {
        // The node whose slots this frame is working through.
        strPlace* place;
        int slot; // -1 until the node is entered
    };
    // The smaller of the per-path maximum and the generator's limit. Nodes are checked on entry,
    // right after each is made, so the count never passes the cap; a limit of 0 leaves just the
    // first node.
    const uint32_t cap = std::min(paths::kMaxPlacesPerPath, m_dwNodeLimit);
    std::vector<Frame> stack;
    stack.reserve(256);
    stack.push_back({first, -1});
    while (!stack.empty()) {
        // f is a reference into the vector; it is not used after push_back, which can move the
        // stack's storage.
        Frame& f = stack.back();
        if (f.slot < 0) {
            // At the cap the whole fill ends: going on in the callers' slots
            // would make nodes past it.
            if (path->dwNumPlaces >= cap) return;
            // A node beyond the radius stays in the path with its link, but it is not expanded.
            if (math::Vec3Length(f.place->vPosition - path->vCenter) > path->fRadius) {
                Debug("Za daleko, wychodze! ", &f.place->vPosition);
                stack.pop_back();
                continue;
            }
            f.slot = 0;
        }
        strPlace* made = nullptr;
        // f.slot++ lets the frame resume at the following slot once a child's frame is popped,
        // which makes the fill depth-first.
        while (!made && f.slot < paths::kSlots)
            made = TrySlot(path, f.place, f.slot++);
        if (made)
            stack.push_back({made, -1});
        else
            stack.pop_back();
    }
}

strPlace* CPathMgr::TrySlot(strPath* path, strPlace* place, int slot) {
    // A slot that is already linked, for example by a neighbour linking back, is skipped.
    if (place->pNeighbours[slot]) return nullptr;
    const math::Vec3 up(0, m_fStepHeight, 0);
    // One spacing away along the slot's direction, at the same height.
    math::Vec3 candidate =
        place->vPosition + math::Vec3(kSlotX[slot] * m_fSpacing, 0, kSlotZ[slot] * m_fSpacing);

    // Up a step, or down one; more than one step down is a precipice.
    if (!IsFree(candidate)) {
        Debug("  Jest kolizja! ", &candidate);
        // Blocked at this level: one step up is tried, and if that is blocked too no node is made.
        candidate += up;
        if (!IsFree(candidate)) {
            Debug("Wyzej tez jest kolizja, spadam! ");
            return nullptr;
        }
    } else {
        Debug("Nie ma kolizji! ", &candidate);
        // Free at this level: if one step lower is also free the node drops to it, and if two
        // steps lower is free as well the slot is a drop. With step 20, y 56 free, 36 free and 16
        // blocked gives a node at 36.
        math::Vec3 lower = candidate - up;
        if (IsFree(lower)) {
            Debug("Mozna w dol do ", &lower);
            candidate = lower;
            lower -= up;
            if (IsFree(lower)) {
                Debug("Mozna jeszcze bardziej w dol, przepasc, spadam! ");
                return nullptr;
            }
        }
    }

    // The floor under it: a hole, or an enemy blocker's floor, stops the way.
    const math::Vec3 top = candidate + math::Vec3(0, m_fNodeHeight - 1.0f, 0);
    math::Vec3 floor;
    ObjectRecord* floorObject = nullptr;
    // The ray starts just under node height above the candidate and reaches node height plus one
    // step below it; the second try reaches one step further. With node height 55 and step 20:
    // from y+54 to y-75, then to y-95.
    if (!FloorUnder(top, candidate - math::Vec3(0, m_fNodeHeight + m_fStepHeight, 0), &floor, &floorObject)) {
        Debug("Mozliwa dziura");
        if (!FloorUnder(top, candidate - math::Vec3(0, m_fNodeHeight + 2.0f * m_fStepHeight, 0), &floor,
                        &floorObject)) {
            Debug("Jest dziura! spadam!");
            return nullptr;
        }
    }
    // A floor object carrying the enemy-blocker flag refuses the node.
    if (floorObject && (floorObject->dwFlags & paths::kEnemyBlockerFlag)) {
        Debug("bEnemyBlocker");
        return nullptr;
    }

    // Nothing between the two points, either way, nor where the body would
    // pass between them.
    if (LineBlocked(place->vPosition, candidate)) {
        Debug("JestCosPomiedzy 0");
        return nullptr;
    }
    if (LineBlocked(candidate, place->vPosition)) {
        Debug("JestCosPomiedzy 1");
        return nullptr;
    }
    // The probe must fit at the midpoint lifted by 1 unit.
    if (!IsFree((place->vPosition + candidate) * 0.5f + math::Vec3(0, 1.0f, 0))) {
        Debug("Jest kolizja miedzy wezlami!");
        return nullptr;
    }

    // An existing node in the box is linked instead of duplicated; returning null makes the frame
    // go on to its next slot rather than enter that node again.
    if (strPlace* there = PlaceAt(path, candidate)) {
        Link(place, slot, there);
        Debug("Zajete, spadam!");
        return nullptr;
    }
    Debug("dodajemy", &candidate);
    // vPosition is the probe-height point; vRealPosition is the floor hit found above.
    strPlace* made = NewPlace(path);
    made->vPosition = candidate;
    made->vRealPosition = floor;
    Link(place, slot, made);
    return made;
}

// Rebuilds the path's markers from scratch using every world object that has a mesh and the
// stick-marker flag, the probe excepted.
void CPathMgr::BuildStickMarkers(strPath* path) {
    if (!path) return;
    for (strPathStickMarker& m : path->StickMarkers)
        m = strPathStickMarker();
    path->dwNumPathSM = 0;
    for (int slot : g_Engine.SlotsBelowHighWater(true)) {
        ObjectRecord* h = g_Engine.Object(slot);
        const EMesh* mesh = h && h->bUsed ? h->Mesh() : nullptr;
        if (!mesh || h == m_hProbe || !(h->dwFlags & paths::kStickMarkerFlag)) continue;
        // The ends: the foot of the marker's box, half its width either way
        // along its side axis.
        math::Vec3 side(mesh->m_mWorld(0, 0), mesh->m_mWorld(0, 1), mesh->m_mWorld(0, 2));
        // The side axis is the first row of the world matrix, normalised; a zero-length row falls
        // back to +x.
        const float length = math::Vec3Length(side);
        side = length > 0 ? side / length : math::Vec3(1, 0, 0);
        // Half the box's x extent times its x scale; a box from -10 to 10 at scale 2 gives 20.
        const float halfWidth = 0.5f * (mesh->m_vBoxMax.x - mesh->m_vBoxMin.x) * mesh->m_vScale.x;
        // The foot lies half the mesh's height below the object's position.
        const math::Vec3 foot = h->vPosition - math::Vec3(0, 0.5f * mesh->Height(), 0);
        const math::Vec3 ends[2] = {foot - side * halfWidth, foot + side * halfWidth};

        // Filled only when an end matches; a record that no end matched stays cleared and is
        // reused for the next marker.
        strPathStickMarker& m = path->StickMarkers[path->dwNumPathSM];
        for (strPlace* q = path->pFirst; q; q = q->pNext)
            for (int e = 0; e < 2; ++e) {
                const math::Vec3 d = q->vRealPosition - ends[e];
                // A node counts for an end when it is less than one step away vertically and less
                // than one spacing away horizontally; when several nodes qualify, the last in list
                // order wins.
                if (std::fabs(d.y) >= m_fStepHeight || std::sqrt(d.x * d.x + d.z * d.z) >= m_fSpacing)
                    continue;
                // The line runs from 16 units above the node's floor point to the end.
                if (LineBlocked(q->vRealPosition + math::Vec3(0, kMarkerLineRise, 0), ends[e])) continue;
                (e == 0 ? m.pLeft : m.pRight) = q;
                (e == 0 ? m.dwLeft : m.dwRight) = q->dwIndex;
                m.pObject = h;
                std::snprintf(m.szName, sizeof m.szName, "%s", h->szName);
            }
        if (!m.pLeft && !m.pRight) continue;
        // At kMaxStickMarkers the scan stops, and later markers are left out.
        if (++path->dwNumPathSM == paths::kMaxStickMarkers) {
            char line[64];
            std::snprintf(line, sizeof line, "dwNumPathSM exceeded %u", paths::kMaxStickMarkers);
            g_Console.Print(line);
            return;
        }
    }
}

// New paths go at the head, so the list runs from newest to oldest.
strPath* CPathMgr::NewPath() {
    auto* p = new strPath();
    p->pNext = m_pFirstPath;
    if (m_pFirstPath) m_pFirstPath->pPrev = p;
    m_pFirstPath = p;
    return p;
}

strPlace* CPathMgr::NewPlace(strPath* path) {
    auto* q = new strPlace();
    // Numbers follow creation order (0, 1, 2, …), while the list itself runs newest first.
    q->dwIndex = path->dwNumPlaces++;
    q->bEnabled = 1;
    q->pNext = path->pFirst;
    if (path->pFirst) path->pFirst->pPrev = q;
    path->pFirst = q;
    return q;
}

void CPathMgr::FreePaths() {
    FreePathsBefore(nullptr);
}

// Frees from the head until keep is reached. Because new paths are prepended, this drops exactly
// the paths added since keep was the head; a null keep, or a keep not in the list, frees them all.
void CPathMgr::FreePathsBefore(strPath* keep) {
    while (m_pFirstPath && m_pFirstPath != keep) {
        strPath* p = m_pFirstPath;
        m_pFirstPath = p->pNext;
        if (m_pFirstPath) m_pFirstPath->pPrev = nullptr;
        while (strPlace* q = p->pFirst) {
            p->pFirst = q->pNext;
            delete q;
        }
        delete p;
    }
}

// Compares squared distances to vPosition across every path; the first strictly nearer node wins,
// and with no nodes both outputs are null.
void CPathMgr::FindNearestPlaceInAllPaths(const math::Vec3& position, strPath** path, strPlace** place, int) {
    strPath* bestPath = nullptr;
    strPlace* bestPlace = nullptr;
    float best = 0;
    for (strPath* p = m_pFirstPath; p; p = p->pNext)
        for (strPlace* q = p->pFirst; q; q = q->pNext) {
            const math::Vec3 d = q->vPosition - position;
            const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
            if (!bestPlace || distance < best) {
                best = distance;
                bestPath = p;
                bestPlace = q;
            }
        }
    if (path) *path = bestPath;
    if (place) *place = bestPlace;
}

// Matches the three id parts taken from the generator; the newest path with those parts wins.
strPath* CPathMgr::FindPath(int32_t a, int32_t b, int32_t c) {
    for (strPath* p = m_pFirstPath; p; p = p->pNext)
        if (p->iId[0] == a && p->iId[1] == b && p->iId[2] == c) return p;
    return nullptr;
}

// A linear search by stored number.
strPlace* CPathMgr::FindPlace(strPath* path, int32_t index) {
    if (!path) return nullptr;
    for (strPlace* q = path->pFirst; q; q = q->pNext)
        if (int64_t(q->dwIndex) == index) return q;
    return nullptr;
}

// ---- Search -----------------------------------------------------------------------------------

namespace {

// Clear when RayTestWorld reports no hit, with the given object excluded.
bool WorldLineClear(const math::Vec3& from, const math::Vec3& to, ObjectRecord* excluded) {
    math::Vec3 a = from, b = to;
    return RayTestWorld(&a, &b, excluded, 0, nullptr, 0, 0, 0) == 0;
}

void PrintVector(const char* text, const math::Vec3& v) {
    char line[160];
    std::snprintf(line, sizeof line, "%s%f %f %f", text, double(v.x), double(v.y), double(v.z));
    g_Console.Print(line);
}

void PrintNumber(const char* text, double v) {
    char line[160];
    std::snprintf(line, sizeof line, "%s%f", text, v);
    g_Console.Print(line);
}

// The character's model position, else its own.
math::Vec3 SearchPosition(const strpostac& p) {
    // Without a model object the character's own position is used.
    if (!p.hObjects[0]) return p.vPosition;
    math::Vec3 at;
    GetObjectPosition(p.hObjects[0], &at);
    return at;
}

// Corner rounding: the shares of d taken by the output point at a corner
// and by those one and two places before and after it.
constexpr float kRound[3] = {0.5f, 0.28f, 0.11f};
// Both ends of CreatePathPoints' corner-cutting line test are raised by this much.
constexpr float kThinRise = 32.0f;

} // namespace

// Measures to the floor points; nodes farther than 1e8 are never chosen, and a null path gives
// null.
strPlace* CPathMgr::NearestPlaceInPath(const strPath* path, const math::Vec3& position) {
    strPlace* best = nullptr;
    float bestDistance = 1e8f;
    for (strPlace* q = path ? path->pFirst : nullptr; q; q = q->pNext) {
        const float d = math::Vec3Distance(q->vRealPosition, position);
        if (d < bestDistance) {
            bestDistance = d;
            best = q;
        }
    }
    return best;
}

// For example, (1, 0, 1) gives atan2 = π/4, which is one eighth of a turn, so slot 1; (-1, 0, 0)
// gives -2, which wraps to slot 6. A direction with no horizontal part gives slot 0.
int paths::DirectionToSlot(const math::Vec3& direction) {
    if (direction.x == 0.0f && direction.z == 0.0f) return 0;
    // Slot 0 lies along +z and the slots turn toward +x, 45 degrees each.
    const float turns = std::atan2(direction.x, direction.z) / math::kTwoPi * float(kSlots);
    const int slot = int(std::lround(turns));
    return ((slot % kSlots) + kSlots) % kSlots;
}

void CPathMgr::FillPathTo(strPlace* start, const math::Vec3& goal, strpostac* character, int maxDepth) {
    if (!start || !character) return;
    if (::Debug > 2) g_Console.Print("CPathMgr::FillPathTo");
    // The chain is emptied first, so a failed search leaves no stale places behind.
    character->dwNumPathPlaces = 0;
    // The start node's path: the one whose list holds it.
    strPath* path = nullptr;
    // A start node found in no path leaves path null; the nearest-node search then fails and the
    // call returns.
    for (strPath* p = m_pFirstPath; p && !path; p = p->pNext)
        for (strPlace* q = p->pFirst; q; q = q->pNext)
            if (q == start) {
                path = p;
                break;
            }
    strPlace* target = NearestPlaceInPath(path, goal);
    if (!target) {
        g_Console.Print("Nie ma docelowego wezla!");
        return;
    }
    // Every node of the path is opened; FillRec closes each one it enters and never reopens it, so
    // a node is entered at most once per call.
    for (strPlace* q = path->pFirst; q; q = q->pNext)
        q->bOpen = 1;
    // The depth is capped at kMaxPathPlaces, which keeps every index written into pPathPlaces in
    // range.
    FillRec(start, target, character, 0, std::min(maxDepth, postac::kMaxPathPlaces));
    // Set even when FillRec found no chain; CreatePathPoints then yields only the character's
    // position.
    character->pGoalPlace = target;
    character->vGoalPosition = goal;
    if (::Debug > 2) {
        PrintVector("Wezel najblizszy celowi ma wspolrzedne ", target->vRealPosition);
        PrintNumber("Odleglosc wezla docelowego od postaci: ",
                    double(math::Vec3Distance(target->vRealPosition, character->vPosition)));
        PrintNumber("Odleglosc wezla docelowego od mesha: ",
                    double(math::Vec3Distance(target->vRealPosition, goal)));
        PrintNumber("Wrocilo wezlow ", double(character->dwNumPathPlaces));
    }
    CreatePathPoints(character);
}

// At each step it picks the open, enabled neighbour nearest the goal and recurses; a branch that
// fails stays closed, so the next pass picks another neighbour. On success each level stores
// itself at its depth, so pPathPlaces[0..depth] runs from start to goal.
bool CPathMgr::FillRec(strPlace* place, strPlace* goal, strpostac* character, int depth, int maxDepth) {
    place->bOpen = 0;
    // The node is closed before this test, so a node reached at the limit is not tried again by
    // another branch.
    if (depth >= maxDepth) return false;
    if (place == goal) {
        // The count includes this node; a start that is also the goal gives 1.
        character->dwNumPathPlaces = uint32_t(depth + 1);
        character->pPathPlaces[depth] = place;
        if (::Debug >= 3) g_Console.Print("FillRec - osiagnalem cel");
        return true;
    }
    for (;;) {
        strPlace* next = nullptr;
        float best = 9999999.0f;
        for (strPlace* n : place->pNeighbours) {
            if (!n || !n->bOpen || !n->bEnabled) continue;
            const float d = math::Vec3Distance(n->vRealPosition, goal->vRealPosition);
            if (d < best) {
                best = d;
                next = n;
            }
        }
        // With no open neighbour left, this branch fails.
        if (!next) return false;
        if (FillRec(next, goal, character, depth + 1, maxDepth)) break;
    }
    // Reached only after a child succeeded.
    character->pPathPlaces[depth] = place;
    return true;
}

void CPathMgr::CreatePathPoints(strpostac* character) {
    if (!character) return;
    strpostac& c = *character;
    math::Vec3* out = c.vPathPoints;
    const uint32_t n = std::min<uint32_t>(c.dwNumPathPlaces, postac::kMaxPathPlaces);
    // The corners: P0 the character, then the chain's floor points.
    auto corner = [&](uint32_t i) { return i == 0 ? c.vPosition : c.pPathPlaces[i - 1]->vRealPosition; };
    // m corners give 3(m-1)+1 points: each corner, then points at 0.33 and 0.67 along the next
    // leg, and the final corner. Two places give 7 points, and 8 with the goal; vPathPoints needs
    // room for 3n+2.
    const uint32_t m = n + 1;
    uint32_t count = 0;
    for (uint32_t i = 0; i + 1 < m; ++i) {
        const math::Vec3 a = corner(i), b = corner(i + 1);
        out[count++] = a;
        out[count++] = a + (b - a) * 0.33f;
        out[count++] = a + (b - a) * 0.67f;
    }
    out[count++] = corner(m - 1);
    // Each inner corner is pulled toward the midpoint of its two neighbours. For corners (0,0,0),
    // (100,0,0) and (100,0,100), d is (-50,0,50), so the corner point moves by half to (75,0,25)
    // and the points beside it by 0.28 and 0.11.
    for (uint32_t i = 0; i + 2 < m; ++i) {
        const math::Vec3 mid = (corner(i) + corner(i + 2)) * 0.5f;
        const math::Vec3 d = mid - corner(i + 1);
        const uint32_t at = 3 * (i + 1);
        out[at] += d * kRound[0];
        out[at - 1] += d * kRound[1];
        out[at + 1] += d * kRound[1];
        out[at - 2] += d * kRound[2];
        out[at + 2] += d * kRound[2];
    }
    // An empty chain reached nothing: the character's position stays the
    // only point rather than being walked straight to the goal.
    if (n > 0 && math::Vec3Length(c.vGoalPosition) > 4.0f) {
        out[count - 1] = c.vGoalPosition;
        out[count++] = c.vGoalPosition;
    }
    if (::Debug > 2) PrintNumber(" CreatePathPoints stworzylo punktow ", double(count));

    // The last three points are never removed, since the loop stops at count-4.
    if (count > 3) {
        // A line test installed in m_pLineClear takes the place of the world ray test.
        const LineClearFn clear = m_pLineClear ? m_pLineClear : WorldLineClear;
        const math::Vec3 up(0, kThinRise, 0);
        // The walk goes on from the next place whether or not a point went.
        for (uint32_t i = 1; i + 3 < count; ++i) {
            const math::Vec3 u = out[i] - out[i - 1], v = out[i + 1] - out[i];
            const float lu = math::Vec3Length(u), lv = math::Vec3Length(v);
            // Legs shorter than 1 unit are left alone.
            if (lu < 1.0f || lv < 1.0f) continue;
            const float dot = math::Vec3Dot(u / lu, v / lv);
            if (dot > 0.1f) continue;
            if (dot <= -0.2f || clear(out[i - 1] + up, out[i + 1] + up, c.hObjects[0])) {
                std::memmove(out + i, out + i + 1, (count - i - 1) * sizeof *out);
                --count;
            }
        }
    }
    if (::Debug > 2) PrintNumber(" CreatePathPoints - po wygladzeniu zostalo punktow ", double(count));
    c.dwNumPathPoints = count;
    c.dwNextPathPoint = 0;
}

void CPathMgr::FindNearestPlace(strpostac* character) {
    if (!character) return;
    strpostac& c = *character;
    // The first walk point becomes the current position.
    c.vPathPoints[0] = c.vPosition;
    if (!c.pPath) {
        // A character with no path searches every path and takes both the path and the node.
        FindNearestPlaceInAllPaths(SearchPosition(c), &c.pPath, &c.pPlace, 1);
        return;
    }
    // A character with a path stays on it and gets only its nearest node.
    c.pPlace = NearestPlaceInPath(c.pPath, SearchPosition(c));
}

// Two passes: the first counts "m_pPath" lines for the loading bar, the second parses. The
// checksum line that SavePaths writes first matches no keyword and is passed over.
bool CPathMgr::LoadPaths(const char* fileName) {
    if (!g_Engine.m_bPathFiles) return false;
    os::File file = os::Open(fileName, "rt");
    std::FILE* f = file.get();
    if (!f) return false;
    char line[513];
    int pathCount = 0;
    while (MoreLines(f, fileName)) {
        ReadLine(f, line, 512);
        if (IsKeyword(line, "m_pPath")) ++pathCount;
    }
    // 50 steps in all, whatever the count of paths.
    const int each = pathCount ? 50 / pathCount : 0;
    const int rest = 50 - each * pathCount;
    g_Console.AddLoadingProgress(rest / 2);
    std::rewind(f);

    strPath* path = nullptr;
    strPlace* place = nullptr;
    std::vector<strPlace*> numbered; // the current path's nodes by number, while reading
    // What a file SavePaths wrote always holds: a file that disagrees with
    // itself was cut or damaged, and is refused rather than taken as a
    // smaller graph.
    strPath* const before = m_pFirstPath;
    const char* problem = nullptr;
    // Records which marker indices got a "stick" line; endPath requires every index below the
    // path's count to be named.
    std::bitset<paths::kMaxStickMarkers> markers; // named by the current path, by index
    auto endPath = [&] {
        for (uint32_t i = 0; path && !problem && i < path->dwNumPathSM; ++i)
            if (!markers[i]) problem = "a path names fewer markers than its count";
    };
    static const char* const kCoordinates[6] = {"posx", "posy", "posz", "realposx", "realposy", "realposz"};
    // A line that needs a current path or node before there is one.
    auto needs = [](const void* current, const char* what, const char* noun) {
        if (current) return true;
        char text[160];
        std::snprintf(text, sizeof text, "Path file: \"%s\" before any %s, line ignored", what, noun);
        ErrorLog(text, nullptr);
        return false;
    };
    while (MoreLines(f, fileName)) {
        ReadLine(f, line, 512);
        char keyword[32];
        // The first word, at most 31 characters, is used in messages.
        std::snprintf(keyword, sizeof keyword, "%s", GetWord(line, 0));
        int slot = -1;
        for (int s = 0; s < paths::kSlots; ++s) {
            char k[8];
            std::snprintf(k, sizeof k, "idx%i", s);
            if (IsKeyword(line, k)) slot = s;
        }
        if (IsKeyword(line, "m_pPath")) {
            endPath();
            markers.reset();
            path = NewPath();
            for (int i = 0; i < 3; ++i)
                path->iId[i] = os::ReadInt(GetWord(line, i + 1));
            place = nullptr;
            // Each path starts with an empty number table.
            numbered.assign(paths::kNodeTable, nullptr);
            g_Console.AddLoadingProgress(each);
        } else if (IsKeyword(line, "CenterPos")) {
            if (needs(path, "CenterPos", "path")) ParseVector3(GetArgument(line), &path->vCenter.x);
        } else if (IsKeyword(line, "Radius")) {
            if (needs(path, "Radius", "path")) path->fRadius = os::ReadFloat(GetArgument(line));
        } else if (IsKeyword(line, "place")) {
            // Cleared first, so after a refused "place" line the following node lines are refused
            // as coming before any node.
            place = nullptr;
            if (!needs(path, "place", "path")) continue;
            const int64_t n = InRange("a node number", os::ReadInt64(GetArgument(line)), paths::kNodeTable);
            if (n < 0) continue;
            // For a repeated number the first node is kept, and the second node's lines are
            // refused.
            if (numbered[size_t(n)]) {
                LogError("Path file: node %lld given twice, the first kept%s", n);
                continue;
            }
            const uint32_t made = path->dwNumPlaces;
            place = NewPlace(path);
            // NewPlace numbered the node by count; the file's number replaces it.
            place->dwIndex = uint32_t(n);
            // Nodes made later on this path take numbers after every one read.
            path->dwNumPlaces = std::max(made, uint32_t(n) + 1);
            numbered[size_t(n)] = place;
        } else if (slot >= 0) {
            if (!needs(place, keyword, "node")) continue;
            const int64_t n =
                InRange("a neighbour number", os::ReadInt64(GetArgument(line)), paths::kNodeTable);
            // An out-of-range neighbour number leaves the slot as it was.
            if (n >= 0) place->dwNeighbourIdx[slot] = uint32_t(n);
        } else if (IsKeyword(line, "stick_markers")) {
            if (!needs(path, "stick_markers", "path")) continue;
            int64_t n = os::ReadInt64(GetArgument(line));
            // A count above the maximum is capped to it; a negative count becomes 0.
            if (n < 0 || n > paths::kMaxStickMarkers) {
                LogError("Path file: marker count %lld out of range, capped%s", n);
                n = n < 0 ? 0 : paths::kMaxStickMarkers;
            }
            path->dwNumPathSM = uint32_t(n);
        } else if (IsKeyword(line, "stick") || IsKeyword(line, "stick_left") ||
                   IsKeyword(line, "stick_right")) {
            if (!needs(path, keyword, "path")) continue;
            const int64_t i =
                InRange("a marker index", os::ReadInt64(GetWord(line, 1)), paths::kMaxStickMarkers);
            if (i < 0) continue;
            strPathStickMarker& m = path->StickMarkers[i];
            if (IsKeyword(line, "stick")) {
                markers.set(size_t(i));
                // The name is the rest of the line after the index.
                const char* rest = GetArgument(line);
                // The first word of the argument is the index and is skipped: "stick 3 door_a"
                // gives the name "door_a".
                while (*rest && *rest != ' ')
                    ++rest;
                while (*rest == ' ')
                    ++rest;
                std::snprintf(m.szName, sizeof m.szName, "%s", rest);
            } else {
                // This number is not range-checked here; MissingNeighbour catches any number the
                // path lacks, kNoNode aside.
                const uint32_t n = uint32_t(os::ReadInt64(GetWord(line, 2)));
                (IsKeyword(line, "stick_left") ? m.dwLeft : m.dwRight) = n;
            }
        } else {
            bool coordinate = false;
            for (int c = 0; c < 6 && !coordinate; ++c)
                if (IsKeyword(line, kCoordinates[c])) {
                    coordinate = true;
                    if (!needs(place, kCoordinates[c], "node")) break;
                    // The first three keywords fill vPosition and the last three vRealPosition; c
                    // % 3 indexes the components as consecutive floats starting at x.
                    math::Vec3& v = c < 3 ? place->vPosition : place->vRealPosition;
                    (&v.x)[c % 3] = os::ReadFloat(GetArgument(line));
                }
        }
    }
    // Closes the marker check for the last path.
    endPath();
    // Checked only when nothing else is wrong, and while the file is still open.
    if (!problem) problem = CutShort(f);
    // Replacing the handle closes the file.
    file = os::File();
    for (strPath* p = m_pFirstPath; p != before && !problem; p = p->pNext)
        problem = MissingNeighbour(*p);
    g_Console.AddLoadingProgress(rest - rest / 2);
    if (problem) {
        g_Console.Printf("%s: %s; the paths are generated again", fileName, problem);
        // Drops every path this load added and keeps the ones that were already there.
        FreePathsBefore(before);
        return false;
    }
    // Resolves every path, the earlier ones included.
    for (strPath* p = m_pFirstPath; p; p = p->pNext)
        ResolvePath(*p);
    return true;
}

// Everything goes through an atomic file that is committed only at the end. Neighbours and marker
// ends are written from their pointers, so only links that exist now are saved.
bool CPathMgr::SavePaths(const char* fileName, uint32_t checksum) const {
    if (!g_Engine.m_bPathFiles) return false;
    // A torn file would be read as a smaller graph at the next start.
    os::AtomicFile file(fileName);
    // The graph still serves this world; the next start generates it again.
    auto cannotWrite = [&] {
        // The file's error text explains the failure; the function then returns false.
        g_Console.Print3(fileName, ": the path file cannot be written: ", file.Error().c_str());
        return false;
    };
    std::FILE* f = file.File();
    if (!f) return cannotWrite();
    // The checksum is written first; LoadPaths passes over this line.
    std::fprintf(f, "%i\n", int(checksum));
    for (const strPath* p = m_pFirstPath; p; p = p->pNext) {
        std::fprintf(f, "\nm_pPath %i %i %i\nCenterPos %f %f %f\nRadius %f\n", p->iId[0], p->iId[1],
                     p->iId[2], double(p->vCenter.x), double(p->vCenter.y), double(p->vCenter.z),
                     double(p->fRadius));
        for (const strPlace* q = p->pFirst; q; q = q->pNext) {
            std::fprintf(f, "\nplace %i\nposx %f\nposy %f\nposz %f\nrealposx %f\nrealposy %f\nrealposz %f\n",
                         int(q->dwIndex), double(q->vPosition.x), double(q->vPosition.y),
                         double(q->vPosition.z), double(q->vRealPosition.x), double(q->vRealPosition.y),
                         double(q->vRealPosition.z));
            // Only linked slots are written; a missing slot reads back as its default.
            for (int s = 0; s < paths::kSlots; ++s)
                if (q->pNeighbours[s]) std::fprintf(f, "idx%i %i\n", s, int(q->pNeighbours[s]->dwIndex));
        }
        if (p->dwNumPathSM) {
            std::fprintf(f, " \nstick_markers %i\n", int(p->dwNumPathSM));
            for (uint32_t i = 0; i < p->dwNumPathSM && i < paths::kMaxStickMarkers; ++i) {
                const strPathStickMarker& m = p->StickMarkers[i];
                std::fprintf(f, "stick %i %s\n", int(i), m.szName);
                if (m.pLeft) std::fprintf(f, "stick_left %i %i\n", int(i), int(m.pLeft->dwIndex));
                if (m.pRight) std::fprintf(f, "stick_right %i %i\n", int(i), int(m.pRight->dwIndex));
            }
        }
    }
    // A failed commit prints the error and returns false.
    return file.Commit() || cannotWrite();
}

// The sum of every byte, modulo 2^32, so bytes 1, 2 and 3 give 6. The order of bytes does not
// change the sum, and a missing file gives 0.
uint32_t CPathMgr::LevelChecksum(const char* fileName) {
    os::File file = os::Open(fileName, "rb");
    std::FILE* f = file.get();
    if (!f) return 0;
    uint32_t sum = 0;
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        for (size_t i = 0; i < n; ++i)
            sum += buffer[i];
    return sum;
}

void CPathMgr::DrawDebug() {
    // The pass is recorded even when path drawing is off.
    g_Renderer.RecordPass("CPathMgr::DrawDebug");
    if (!DrawPaths) return;
    gfx::Device* d = g_pD3DInterface;
    if (!d) return;
    uint32_t lighting = 0;
    // Lighting is saved and switched off for the lines, then restored at the end.
    d->GetRenderState(gfx::RenderState::Lighting, &lighting);
    d->SetRenderState(gfx::RenderState::Lighting, 0);
    const VertexColourStage colour(d);
    for (const strPath* p = m_pFirstPath; p; p = p->pNext) {
        gfx::Ref<gfx::VertexBuffer> vb;
        // One vertex buffer per path is made and released on every frame; g_Debug tracks each. A
        // failure stops drawing the remaining paths.
        if (d->CreateVertexBuffer(paths::kDebugBufferBytes, gfx::usage::WriteOnly, paths::kDebugFvf,
                                  gfx::Pool::Managed, vb.put()) != gfx::Result::Ok ||
            !vb)
            break;
        g_Debug.AddAllocation("PathVB");
        void* data = nullptr;
        if (vb->Lock(0, paths::kDebugBufferBytes, &data, 0) != gfx::Result::Ok || !data) {
            vb.reset();
            g_Debug.RemoveAllocation("PathVB");
            break;
        }
        auto* v = static_cast<paths::DebugVertex*>(data);
        uint32_t n = 0;
        const math::Vec3 lift(0, 8.0f, 0), tick(0, 24.0f, 0);
        for (const strPlace* q = p->pFirst; q && n < paths::kDebugVertices; q = q->pNext) {
            const math::Vec3 at = q->vRealPosition + lift;
            // Slots 0-3 only: each link once.
            for (int s = 0; s < paths::kSlots / 2 && n < paths::kDebugVertices; ++s) {
                if (!q->pNeighbours[s]) continue;
                v[n++] = {at, paths::kLinkColour};
                v[n++] = {q->pNeighbours[s]->vRealPosition + lift, paths::kLinkColour};
            }
            // Space is checked again before each node's tick.
            if (n >= paths::kDebugVertices) break;
            // Each node gets a 24-unit vertical tick starting 8 above its floor point.
            v[n++] = {at, paths::kTickColour};
            v[n++] = {at + tick, paths::kTickColour};
        }
        vb->Unlock();
        if (n) {
            d->SetTransform(gfx::TransformState::World, math::MatrixIdentity());
            d->SetStreamSource(0, vb, 0, sizeof(paths::DebugVertex));
            d->SetProgram(nullptr);
            d->SetFVF(paths::kDebugFvf);
            d->SetTexture(0, nullptr);
            // A line list takes two vertices per line.
            d->DrawPrimitive(gfx::PrimitiveType::LineList, 0, n / 2);
            g_Renderer.RecordPass("PathVB", n);
        }
        vb.reset();
        g_Debug.RemoveAllocation("PathVB");
    }
    d->SetRenderState(gfx::RenderState::Lighting, lighting);
}
