// The AI path graph, `CPathMgr` (global g_PathMgr): the paths that characters
// walk, each a list of nodes over the floor with up to eight neighbours, one
// per direction slot (0: +z, 1: +x+z, 2: +x, 3: +x-z, 4: -z, 5: -x-z, 6: -x,
// 7: -x+z). The respawners look up paths and nodes in it.
//
// Where it comes from: the level start reads the world's path file
// ("<world file>.pth"); without one, each generator mesh floods a path over
// the floor around it and the graph is written to that file. The flood fill
// stands a probe body ("prefabs\special\postac.x", made per world by Init)
// at each candidate point: the slide mover's box query for collisions, the
// segment test for the floor, the world ray test for the lines between
// nodes. It runs on an explicit stack in depth-first order, so a path of
// thousands of nodes needs no deep recursion.
//
// Lifetimes: paths and nodes live from their reading or generation until
// FreePaths (world close, through Destroy); the probe object from Init until
// DeleteProbeObjects or Destroy. Failure policy: bad numbers in the path file
// are logged and ignored; a generation without its probe object logs and
// makes nothing; a path file that cannot be written leaves the old one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/math/Types.h"

struct ObjectRecord;
struct PathGenerationParams;
struct strpostac;

namespace paths {
constexpr int kSlots = 8;
constexpr uint32_t kNoNeighbour = 999999; // neighbour number of an empty slot
constexpr uint32_t kNoNode = 0xFFFFFFFF;  // node number of an unset marker end
constexpr uint32_t kMaxStickMarkers = 128;
constexpr uint32_t kNodeTable = 4096; // node numbers of a path are below this
constexpr uint32_t kMaxPlacesPerPath = 3200;
constexpr uint32_t kStickMarkerFlag = 0x2000; // first flags word of a cover marker
constexpr uint32_t kEnemyBlockerFlag = 0x800; // first flags word: no path crosses its floor
constexpr const char* kProbeFile = "prefabs\\special\\postac.x";
// The graph's debug lines: position and diffuse colour, one buffer a path.
struct DebugVertex {
    math::Vec3 p;
    uint32_t colour;
};
static_assert(sizeof(DebugVertex) == 16);
constexpr uint32_t kDebugFvf = 0x42;
constexpr uint32_t kDebugBufferBytes = 204800;
constexpr uint32_t kDebugVertices = 6400; // at most drawn a path
constexpr uint32_t kLinkColour = 0xFF80FF80;
constexpr uint32_t kTickColour = 0xFF8080FF;
// The direction slot nearest to a horizontal direction (its y is ignored);
// slot 0 for a direction of no horizontal length.
int DirectionToSlot(const math::Vec3& direction);
} // namespace paths

struct strPlace {
    math::Vec3 vPosition;     // the node point, a fixed height above the floor
    math::Vec3 vRealPosition; // the floor point under it
    strPlace* pNeighbours[paths::kSlots] = {};
    uint32_t dwNeighbourIdx[paths::kSlots] = {paths::kNoNeighbour, paths::kNoNeighbour, paths::kNoNeighbour,
                                              paths::kNoNeighbour, paths::kNoNeighbour, paths::kNoNeighbour,
                                              paths::kNoNeighbour, paths::kNoNeighbour};
    strPlace* pNext = nullptr;
    strPlace* pPrev = nullptr;
    uint8_t bEdge = 0; // at least one neighbour missing
    uint32_t dwIndex = 0;
    uint8_t bOpen = 0;
    uint8_t bEnabled = 0; // a node with it clear is never entered
};

// A cover marker object and the nodes at its two ends.
struct strPathStickMarker {
    char szName[64] = {};
    uint32_t dwLeft = paths::kNoNode;
    uint32_t dwRight = paths::kNoNode;
    ObjectRecord* pObject = nullptr;
    strPlace* pLeft = nullptr;
    strPlace* pRight = nullptr;
};

struct strPath {
    int32_t iId[3] = {}; // the generator object's three identifier numbers
    math::Vec3 vCenter;
    float fRadius = 0;
    strPlace* pFirst = nullptr; // newest node first
    strPath* pNext = nullptr;
    strPath* pPrev = nullptr;
    uint32_t dwNumPlaces = 0; // the next node number
    strPathStickMarker StickMarkers[paths::kMaxStickMarkers];
    uint32_t dwNumPathSM = 0;
};

class CPathMgr {
  public:
    virtual ~CPathMgr();

    // World open: the probe object (flags 128: it is not drawn, neither
    // gathers nor stops shots; its second word's no-collision bit keeps it
    // out of sight lines too). World close: the probe object goes and every
    // path is freed.
    void Init();
    void Destroy();
    // After the level start: deletes the probe object and every other live
    // object of the probe's mesh ("postac.x deleted!" for each); nothing
    // while DrawPaths is on, so the probes can be looked at.
    void DeleteProbeObjects();
    ObjectRecord* ProbeObject() const { return m_hProbe; }

    // "<current world file>.pth".
    static void PathFileName(char* out, size_t size);
    bool PathFileExists() const;

    // Floods one path over the floor under the position with the
    // generator's parameters; nothing when a path already holds a node
    // there, or without parameters, generator or probe object.
    void GeneratePath(const math::Vec3& position, const PathGenerationParams* params,
                      ObjectRecord* generator);
    // Fills the path's marker table from the live cover markers: each end of
    // a marker takes the last node of the list that stands near it.
    void BuildStickMarkers(strPath* path);

    // A new empty path at the head of the list.
    strPath* NewPath();
    // A new node at the head of the path's list, enabled, numbered by the
    // path's count of nodes made so far.
    strPlace* NewPlace(strPath* path);
    void FreePaths();
    // Frees the paths before `keep` in the list (those made since it was
    // the first).
    void FreePathsBefore(strPath* keep);
    strPath* FirstPath() const { return m_pFirstPath; }

    // The node nearest to the position over every path, and its path; both
    // null when there are no nodes. The last argument is kept for the
    // callers' sake (they pass 1).
    void FindNearestPlaceInAllPaths(const math::Vec3& position, strPath** path, strPlace** place, int mode);
    // Null when no path has that triple, or no node of the path that number.
    strPath* FindPath(int32_t a, int32_t b, int32_t c);
    strPlace* FindPlace(strPath* path, int32_t index);

    // ---- Search ----------------------------------------------------------------------------
    // The character's chain from the start node toward the node of the start
    // node's path nearest to the goal (a greedy depth-first search over open,
    // enabled nodes, closing each node it enters), then its path points.
    // The chain's length tells success: 0, nothing found.
    void FillPathTo(strPlace* start, const math::Vec3& goal, strpostac* character, int maxDepth);
    // The dense, corner-rounded, thinned points from the character's
    // position along its chain; the count stored and the next index 0.
    void CreatePathPoints(strpostac* character);
    // The character's current node (and path, when it has none).
    void FindNearestPlace(strpostac* character);
    // The node of the path whose real position is nearest (the first in
    // list order of equals); null for no path or no nodes.
    static strPlace* NearestPlaceInPath(const strPath* path, const math::Vec3& position);
    // The thinning's test: is the line between the two points clear of the
    // world, the excluded object left out? (A test seam: the world line test
    // by default.)
    using LineClearFn = bool (*)(const math::Vec3& from, const math::Vec3& to, ObjectRecord* excluded);
    LineClearFn m_pLineClear = nullptr;

    // Reads the path file into the graph (after the graph there is). False
    // when the file cannot be opened or the engine's path-file switch is off,
    // and, with a line naming the file and the fault and nothing of it kept,
    // when the file disagrees with itself as a cut one does: a path naming
    // fewer markers than its count, a link or marker naming a node the path
    // lacks, a last line without its line end.
    bool LoadPaths(const char* fileName);
    // Writes the graph whole or not at all; the first line holds the
    // checksum. False when the file cannot be written or the switch is off.
    bool SavePaths(const char* fileName, uint32_t checksum) const;
    // The sum of the file's bytes, each 0..255 (0 for a missing file).
    static uint32_t LevelChecksum(const char* fileName);

    // While DrawPaths is on, at the end of the scene: each path's links (once
    // each, green) and a blue tick over each node, lifted off the floor, as
    // one line list a path from a buffer made and released for it; at most
    // 6400 vertices a path. Lighting is off meanwhile. A buffer the device
    // refuses, or that will not lock, ends the drawing.
    void DrawDebug();

    // The node of the path whose point lies within the match box of the
    // point, null when none does.
    strPlace* PlaceAt(const strPath* path, const math::Vec3& point) const;

    // Half sizes of the box within which a point is at a node; the
    // generator lowers the height to its node height.
    math::Vec3 m_vPlaceBox{24.0f, 60.0f, 24.0f};
    // Path debugging: the flood fill's console lines. Each generation ends
    // with it off.
    uint8_t m_bDebug = 0;
    // Probes of the generations so far: box queries, floor tests and line
    // tests (a measure for the benchmark).
    uint64_t m_qwProbes = 0;

  private:
    // ZnajdzSasiadow: the flood fill from the path's first node.
    void FindNeighbours(strPath* path, strPlace* first);
    // One direction slot of a node: the new node made there (the fill goes
    // on from it), or null.
    strPlace* TrySlot(strPath* path, strPlace* place, int slot);
    bool IsFree(const math::Vec3& point);
    bool FloorUnder(const math::Vec3& from, const math::Vec3& to, math::Vec3* floor, ObjectRecord** object);
    bool LineBlocked(const math::Vec3& from, const math::Vec3& to);
    // One step of the search from a node at a depth; true when the goal was
    // reached from it (the chain filled from there on).
    bool FillRec(strPlace* place, strPlace* goal, strpostac* character, int depth, int maxDepth);
    void Debug(const char* text, const math::Vec3* point = nullptr) const;

    strPath* m_pFirstPath = nullptr;
    ObjectRecord* m_hProbe = nullptr;
    // The generation's parameters: spacing, step height, radius, node limit.
    float m_fSpacing = 96.0f;
    float m_fStepHeight = 32.0f;
    float m_fRadius = 1536.0f;
    uint32_t m_dwNodeLimit = 2000;
    float m_fProbeRadius = 24.0f;
    float m_fNodeHeight = 55.0f;
};

extern CPathMgr g_PathMgr;
