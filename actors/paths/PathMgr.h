// The AI path graph, `CPathMgr` (global g_PathMgr): the paths that characters
// walk, each a list of nodes over the floor with up to eight neighbours, one
// per direction slot (0: +z, 1: +x+z, 2: +x, 3: +x-z, 4: -z, 5: -x-z, 6: -x,
// 7: -x+z). The graph is read from the world's path file; the respawners look
// up paths and nodes in it.
#pragma once

#include <cstdint>

#include "platform/math/Types.h"

struct ObjectRecord;

namespace paths {
constexpr int kSlots = 8;
constexpr uint32_t kNoNeighbour = 999999;   // neighbour number of an empty slot
constexpr uint32_t kNoNode = 0xFFFFFFFF;    // node number of an unset marker end
constexpr uint32_t kMaxStickMarkers = 128;
constexpr uint32_t kNodeTable = 4096;       // node numbers of a path are below this
constexpr uint32_t kMaxPlacesPerPath = 3200;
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

    // A new empty path at the head of the list.
    strPath* NewPath();
    // A new node at the head of the path's list, enabled, numbered by the
    // path's count of nodes made so far.
    strPlace* NewPlace(strPath* path);
    void FreePaths();
    strPath* FirstPath() const { return m_pFirstPath; }

    // The node nearest to the position over every path, and its path; both
    // null when there are no nodes. The last argument is kept for the
    // callers' sake (they pass 1).
    void FindNearestPlaceInAllPaths(const math::Vec3& position, strPath** path, strPlace** place, int mode);
    // Null when no path has that triple, or no node of the path that number.
    strPath* FindPath(int32_t a, int32_t b, int32_t c);
    strPlace* FindPlace(strPath* path, int32_t index);

    // Reads the path file into the graph (after the graph there is). False
    // when the file cannot be opened.
    bool LoadPaths(const char* fileName);
    // Writes the graph; the first line holds the checksum. False when the
    // file cannot be created.
    bool SavePaths(const char* fileName, uint32_t checksum) const;
    // The sum of the file's bytes, each 0..255 (0 for a missing file).
    static uint32_t LevelChecksum(const char* fileName);

    // Debug drawing of the graph at the end of the scene (recorded by the
    // renderer until the graph draws it).
    void DrawDebug();

  private:
    strPath* m_pFirstPath = nullptr;
};

extern CPathMgr g_PathMgr;
