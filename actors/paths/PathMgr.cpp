#include "actors/paths/PathMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "platform/os/Number.h"
#include "render/Renderer.h"
#include "world/Engine.h"

CPathMgr g_PathMgr;

namespace {

void LogError(const char* format, long long a, const char* text = "") {
    char line[256];
    std::snprintf(line, sizeof line, format, a, text);
    ErrorLog(line, nullptr);
}

// The node table of a path by number; null where no node has the number.
std::vector<strPlace*> PlaceTable(const strPath& path) {
    std::vector<strPlace*> table(paths::kNodeTable, nullptr);
    for (strPlace* q = path.pFirst; q; q = q->pNext)
        if (q->dwIndex < paths::kNodeTable && !table[q->dwIndex]) table[q->dwIndex] = q;
    return table;
}

strPlace* At(const std::vector<strPlace*>& table, uint32_t n) {
    return n < table.size() ? table[n] : nullptr;
}

void ResolvePath(strPath& path) {
    const std::vector<strPlace*> table = PlaceTable(path);
    for (strPlace* q = path.pFirst; q; q = q->pNext) {
        q->bEdge = 0;
        for (int s = 0; s < paths::kSlots; ++s) {
            q->pNeighbours[s] = q->dwNeighbourIdx[s] < paths::kNoNeighbour ? At(table, q->dwNeighbourIdx[s]) : nullptr;
            if (!q->pNeighbours[s]) q->bEdge = 1;
        }
    }
    for (uint32_t i = 0; i < path.dwNumPathSM; ++i) {
        strPathStickMarker& m = path.StickMarkers[i];
        m.pObject = g_Engine.FindObjectByName(m.szName);
        if (!m.pObject) LogError("Path marker %.0lld%s doesn't exist! Recalculate paths!", 0, m.szName);
        m.pLeft = m.dwLeft != paths::kNoNode ? At(table, m.dwLeft) : nullptr;
        m.pRight = m.dwRight != paths::kNoNode ? At(table, m.dwRight) : nullptr;
        char line[256];
        if (m.dwLeft != paths::kNoNode && !m.pLeft) {
            std::snprintf(line, sizeof line, "Left path point no %i for marker %s doesn't exist! Recalculate paths!",
                          int(m.dwLeft), m.szName);
            ErrorLog(line, nullptr);
        }
        if (m.dwRight != paths::kNoNode && !m.pRight) {
            std::snprintf(line, sizeof line, "Right path point no %i for marker %s doesn't exist! Recalculate paths!",
                          int(m.dwRight), m.szName);
            ErrorLog(line, nullptr);
        }
    }
}

// A node or marker number read from the file, or -1 when it is outside
// 0..limit-1 (logged).
int64_t InRange(const char* what, int64_t n, uint32_t limit) {
    if (n >= 0 && n < limit) return n;
    LogError("Path file: %lld is out of range for %s, line ignored", n, what);
    return -1;
}

} // namespace

CPathMgr::~CPathMgr() {
    FreePaths();
}

strPath* CPathMgr::NewPath() {
    auto* p = new strPath();
    p->pNext = m_pFirstPath;
    if (m_pFirstPath) m_pFirstPath->pPrev = p;
    m_pFirstPath = p;
    return p;
}

strPlace* CPathMgr::NewPlace(strPath* path) {
    auto* q = new strPlace();
    q->dwIndex = path->dwNumPlaces++;
    q->bEnabled = 1;
    q->pNext = path->pFirst;
    if (path->pFirst) path->pFirst->pPrev = q;
    path->pFirst = q;
    return q;
}

void CPathMgr::FreePaths() {
    while (strPath* p = m_pFirstPath) {
        m_pFirstPath = p->pNext;
        while (strPlace* q = p->pFirst) {
            p->pFirst = q->pNext;
            delete q;
        }
        delete p;
    }
}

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

strPath* CPathMgr::FindPath(int32_t a, int32_t b, int32_t c) {
    for (strPath* p = m_pFirstPath; p; p = p->pNext)
        if (p->iId[0] == a && p->iId[1] == b && p->iId[2] == c) return p;
    return nullptr;
}

strPlace* CPathMgr::FindPlace(strPath* path, int32_t index) {
    if (!path) return nullptr;
    for (strPlace* q = path->pFirst; q; q = q->pNext)
        if (int64_t(q->dwIndex) == index) return q;
    return nullptr;
}

bool CPathMgr::LoadPaths(const char* fileName) {
    std::FILE* f = std::fopen(fileName, "rt");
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
        std::snprintf(keyword, sizeof keyword, "%s", GetWord(line, 0));
        int slot = -1;
        for (int s = 0; s < paths::kSlots; ++s) {
            char k[8];
            std::snprintf(k, sizeof k, "idx%i", s);
            if (IsKeyword(line, k)) slot = s;
        }
        if (IsKeyword(line, "m_pPath")) {
            path = NewPath();
            for (int i = 0; i < 3; ++i) path->iId[i] = os::ReadInt(GetWord(line, i + 1));
            place = nullptr;
            numbered.assign(paths::kNodeTable, nullptr);
            g_Console.AddLoadingProgress(each);
        } else if (IsKeyword(line, "CenterPos")) {
            if (needs(path, "CenterPos", "path")) ParseVector3(GetArgument(line), &path->vCenter.x);
        } else if (IsKeyword(line, "Radius")) {
            if (needs(path, "Radius", "path")) path->fRadius = os::ReadFloat(GetArgument(line));
        } else if (IsKeyword(line, "place")) {
            place = nullptr;
            if (!needs(path, "place", "path")) continue;
            const int64_t n = InRange("a node number", os::ReadInt64(GetArgument(line)), paths::kNodeTable);
            if (n < 0) continue;
            if (numbered[size_t(n)]) {
                LogError("Path file: node %lld given twice, the first kept%s", n);
                continue;
            }
            const uint32_t made = path->dwNumPlaces;
            place = NewPlace(path);
            place->dwIndex = uint32_t(n);
            // Nodes made later on this path take numbers after every one read.
            path->dwNumPlaces = std::max(made, uint32_t(n) + 1);
            numbered[size_t(n)] = place;
        } else if (slot >= 0) {
            if (!needs(place, keyword, "node")) continue;
            const int64_t n = InRange("a neighbour number", os::ReadInt64(GetArgument(line)), paths::kNodeTable);
            if (n >= 0) place->dwNeighbourIdx[slot] = uint32_t(n);
        } else if (IsKeyword(line, "stick_markers")) {
            if (!needs(path, "stick_markers", "path")) continue;
            int64_t n = os::ReadInt64(GetArgument(line));
            if (n < 0 || n > paths::kMaxStickMarkers) {
                LogError("Path file: marker count %lld out of range, capped%s", n);
                n = n < 0 ? 0 : paths::kMaxStickMarkers;
            }
            path->dwNumPathSM = uint32_t(n);
        } else if (IsKeyword(line, "stick") || IsKeyword(line, "stick_left") || IsKeyword(line, "stick_right")) {
            if (!needs(path, keyword, "path")) continue;
            const int64_t i = InRange("a marker index", os::ReadInt64(GetWord(line, 1)), paths::kMaxStickMarkers);
            if (i < 0) continue;
            strPathStickMarker& m = path->StickMarkers[i];
            if (IsKeyword(line, "stick")) {
                // The name is the rest of the line after the index.
                const char* rest = GetArgument(line);
                while (*rest && *rest != ' ') ++rest;
                while (*rest == ' ') ++rest;
                std::snprintf(m.szName, sizeof m.szName, "%s", rest);
            } else {
                const uint32_t n = uint32_t(os::ReadInt64(GetWord(line, 2)));
                (IsKeyword(line, "stick_left") ? m.dwLeft : m.dwRight) = n;
            }
        } else {
            bool coordinate = false;
            for (int c = 0; c < 6 && !coordinate; ++c)
                if (IsKeyword(line, kCoordinates[c])) {
                    coordinate = true;
                    if (!needs(place, kCoordinates[c], "node")) break;
                    math::Vec3& v = c < 3 ? place->vPosition : place->vRealPosition;
                    (&v.x)[c % 3] = os::ReadFloat(GetArgument(line));
                }
        }
    }
    std::fclose(f);
    for (strPath* p = m_pFirstPath; p; p = p->pNext) ResolvePath(*p);
    g_Console.AddLoadingProgress(rest - rest / 2);
    return true;
}

bool CPathMgr::SavePaths(const char* fileName, uint32_t checksum) const {
    std::FILE* f = std::fopen(fileName, "wt");
    if (!f) return false;
    std::fprintf(f, "%i\n", int(checksum));
    for (const strPath* p = m_pFirstPath; p; p = p->pNext) {
        std::fprintf(f, "\nm_pPath %i %i %i\nCenterPos %f %f %f\nRadius %f\n", p->iId[0], p->iId[1], p->iId[2],
                     double(p->vCenter.x), double(p->vCenter.y), double(p->vCenter.z), double(p->fRadius));
        for (const strPlace* q = p->pFirst; q; q = q->pNext) {
            std::fprintf(f, "\nplace %i\nposx %f\nposy %f\nposz %f\nrealposx %f\nrealposy %f\nrealposz %f\n",
                         int(q->dwIndex), double(q->vPosition.x), double(q->vPosition.y), double(q->vPosition.z),
                         double(q->vRealPosition.x), double(q->vRealPosition.y), double(q->vRealPosition.z));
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
    std::fclose(f);
    return true;
}

uint32_t CPathMgr::LevelChecksum(const char* fileName) {
    std::FILE* f = std::fopen(fileName, "rb");
    if (!f) return 0;
    uint32_t sum = 0;
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        for (size_t i = 0; i < n; ++i) sum += buffer[i];
    std::fclose(f);
    return sum;
}

void CPathMgr::DrawDebug() {
    g_Renderer.RecordPass("CPathMgr::DrawDebug");
}
