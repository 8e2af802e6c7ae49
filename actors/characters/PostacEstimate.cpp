// Route estimates: where a phase sends a character over the path graph
// (to a mesh, another character, forward, away from the target, toward the
// player, into cover, to a shooting point, sideways, a step, a stick
// marker), the stick-marker searches, and `LaunchEstimated`, which picks the
// estimate of the phase, checks that a route came out and starts the walk
// or falls back to another phase.
//
// A route is the character's node list and the points made from it
// (`CPathMgr::FillPathTo`, `CreatePathPoints`). An estimate that finds
// nothing leaves an empty list; `LaunchEstimated` decides what follows. The
// searches over a whole path keep their candidates in one fixed table, so
// nothing is allocated.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/ActorHooks.h"
#include "actors/characters/PostacHelpers.h"
#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/Mesh.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObeCamera.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

using postac::Late;
using postac::ScriptedCamera;

// The depth limit passed to every `FillPathTo` call in this file.
constexpr int kSearchDepth = 128;
// Stored in `dwEstimateResult` by `RouteTo` when the character has no current node and none can be
// found; `EstimateDoMesha` checks it to stop early.
constexpr uint32_t kNoPath = 3;
// `EstimateDoMesha` walks straight at the goal when the graph gave fewer than two nodes and the
// goal is nearer than this.
constexpr float kDirectRoute = 256.0f;
// `EstimateOdGracza` clamps its run to this range: a target 500 away still gives a 1024 run, one
// 3000 away gives 2048.
constexpr float kFleeMin = 1024.0f, kFleeMax = 2048.0f;
// `CanSidestep` refuses while the player is nearer than this.
constexpr float kSidestepPlayer = 3048.0f;
// Stick-marker tests: the height window around the search point, the probe length along the
// marker's facing, and the search reach.
constexpr float kMarkerHeight = 100.0f, kMarkerFront = 10.0f, kMarkerReach = 640.0f;
// `FindStickMarkers` skips markers farther than the first value, and markers whose facing has a
// dot product below the second with the flat direction to the target.
constexpr float kMarkersNear = 2000.0f, kMarkerFacing = 0.5f;
// Beyond this distance `EstimateDoGracza` clears the route so that `LaunchEstimated` takes its
// fallback.
constexpr float kPlayerTooFar = 18048.0f;
// `EstimateDoGracza` stops short of the target by 120, 216 or 312, chosen at random.
constexpr float kShortOfPlayer = 120.0f, kShortStep = 96.0f;
constexpr float kSecondHopMin = 8.0f;
constexpr float kRaise = 96.0f;
constexpr float kShootNearMin = 128.0f, kShootNearMax = 4000.0f, kShootPlayerMin = 192.0f;
constexpr float kShootAlwaysPaths = 640.0f, kShootMaybePaths = 4096.0f, kShootFallbackPaths = 4040.0f;
// `EstimateDoStrzalu` collects at most 64 straight nodes in one direction and needs at least 3.
constexpr uint32_t kRunMax = 64, kRunMin = 3;
constexpr float kStandOff = 96.0f, kStandMargin = 24.0f;
constexpr float kSideProbeHeights[2] = {48.0f, 96.0f};
constexpr float kSideProbeReach = 64.0f, kOverTopLow = 64.0f, kOverTopHigh = 80.0f;
constexpr float kSprintOffset = 800.0f, kSprintScatter = 200.0f;
// Seed distances for the two passes of `EstimatePatrolStick`; both are far above `kMarkersNear`,
// so any marker that passes the other tests can fill a slot.
constexpr float kPatrolDistances[2] = {1000000.0f, 999999.0f};
// The node count `LaunchEstimated` hands to `EstimateBok`.
constexpr int kSideNodes = 26;
// `LaunchPhaseOrders` considers a patrol marker only when `fIdleTimer` is above the first value,
// and for dodging phases only when the player is nearer than the second.
constexpr float kStickAfter = 2.0f, kStickPlayerNear = 3000.0f;
// Assigned, not added, to `dwFailedEstimates` when a stick run has no node to start from.
constexpr uint32_t kFailedMarker = 3;
// The forced sprint of one level heads for this world point.
constexpr math::Vec3 kSprintPoint{4440.0f, 525.0f, -806.0f};

// A double modulo maps negative slots into range as well: with 8 slots, -1 gives 7 and 9 gives 1.
int Wrap(int slot) {
    return ((slot % paths::kSlots) + paths::kSlots) % paths::kSlots;
}

// The slot nearest the horizontal direction: 0 along +z, turning toward +x.
int DirectionToSlot(const math::Vec3& d) {
    // A vertical or zero direction has no heading, so it is given slot 0.
    if (d.x == 0 && d.z == 0) return 0;
    // `atan2(x, z)` measures the angle from +z toward +x; as a fraction of a full turn times the
    // slot count it becomes a fractional slot. With 8 slots, +x gives 2 and -x gives -2, which
    // `Wrap` turns into 6.
    const float turn = std::atan2(d.x, d.z) / math::kTwoPi * paths::kSlots;
    return Wrap(int(std::lround(turn)));
}

int RandomSign() {
    // The low bit of `os::Rand` picks +1 or -1 with equal weight.
    return (os::Rand() & 1) ? 1 : -1;
}

// A straight-run node lies inside open floor: all eight neighbours exist.
bool StraightRun(const strPlace* q) {
    for (const strPlace* n : q->pNeighbours)
        if (!n) return false;
    return true;
}

// A node missing at least one neighbour; `EstimateKryjowka` only considers these nodes.
bool Edge(const strPlace* q) {
    return !StraightRun(q);
}

// The path whose node list holds the node.
strPath* PathOf(const strPlace* place) {
    // A linear scan of every node of every path; it returns null when the node belongs to no path.
    for (strPath* path = g_PathMgr.FirstPath(); path; path = path->pNext)
        for (const strPlace* q = path->pFirst; q; q = q->pNext)
            if (q == place) return path;
    return nullptr;
}

// Marker geometry from its mesh: the facing (first axis), the side (second
// axis), half its width along the side, half its height; false without a mesh.
struct MarkerShape {
    math::Vec3 facing, side;
    float halfWidth = 0, halfHeight = 0, radius = 0;
};

// The mesh's world rows give the axes flattened to the ground plane. The half width is half the
// local box's x extent times the x scale.
bool Shape(const ObjectRecord* h, MarkerShape* out) {
    const EMesh* mesh = h ? h->Mesh() : nullptr;
    if (!mesh) return false;
    // Row `r` of the world matrix with its y dropped, then normalised. A zero-length row falls
    // back to unit x for row 0 and to unit z for any other row.
    auto row = [&](int r) {
        math::Vec3 v(mesh->m_mWorld(r, 0), 0.0f, mesh->m_mWorld(r, 2));
        const float length = math::Vec3Length(v);
        return length > 0 ? v / length : math::Vec3(r == 0 ? 1.0f : 0.0f, 0.0f, r == 0 ? 0.0f : 1.0f);
    };
    out->side = row(0);
    out->facing = row(2);
    out->halfWidth = 0.5f * (mesh->m_vBoxMax.x - mesh->m_vBoxMin.x) * mesh->m_vScale.x;
    out->halfHeight = 0.5f * mesh->Height();
    out->radius = mesh->Radius();
    return true;
}

// One candidate of a whole-path search: its score and its place in the list.
struct Candidate {
    float score;
    uint32_t order;
    strPlace* place;
};
// One file-scope table is shared by `EstimateKryjowka` and `EstimateDoStrzaluSciezkami`; each
// search refills it from index 0. Its size caps how many nodes a single search can score.
std::array<Candidate, paths::kNodeTable> g_Candidates;

// The candidates sorted by score, ties in list order; their count.
uint32_t SortCandidates(uint32_t count) {
    // `std::sort` is not stable, so the list order breaks ties. This gives the same pick for the
    // same path every time.
    std::sort(g_Candidates.begin(), g_Candidates.begin() + count, [](const Candidate& a, const Candidate& b) {
        return a.score < b.score || (a.score == b.score && a.order < b.order);
    });
    return count;
}

float ManhattanDistance(const math::Vec3& a, const math::Vec3& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

// Points along a chain an estimate laid itself: its goal is its last node
// (a goal left from an earlier search would be walked to at the end).
void MakePoints(strpostac* p) {
    if (p->dwNumPathPlaces > 0) {
        p->pGoalPlace = p->pPathPlaces[p->dwNumPathPlaces - 1];
        p->vGoalPosition = p->pGoalPlace->vRealPosition;
    }
    // `CreatePathPoints` turns the node list into the walkable points and works toward
    // `pGoalPlace`.
    g_PathMgr.CreatePathPoints(p);
}

} // namespace

// ---- Routes of a phase: to a mesh, a character, forward, away ------------------------------------

namespace {

// A current node, looked for when there is none; false when none is found.
bool HasPlace(strpostac* p) {
    if (p->pPlace) return true;
    if (Debug > 1) g_Console.Print("Nie mial sciezki, szukam");
    // `FindNearestPlace` sets `pPlace` on the character when it finds a node, so the field is
    // checked again afterwards.
    g_PathMgr.FindNearestPlace(p);
    if (p->pPlace) return true;
    if (Debug > 1) g_Console.Print("dalej nie ma sciezki!!!");
    return false;
}

// The search from the current node.
void RouteTo(strpostac* p, const math::Vec3& goal) {
    // On failure the route counts are left as they were; `LaunchEstimated` has already cleared
    // them.
    if (!HasPlace(p)) {
        p->dwEstimateResult = kNoPath;
        return;
    }
    g_PathMgr.FillPathTo(p->pPlace, goal, p, kSearchDepth);
}

} // namespace

void PostacMgr::EstimateDoMesha(strpostac* p) {
    const strFaza* f = p->pFaza;
    // A missing phase, an empty mesh name or an unknown object leaves the route empty for
    // `LaunchEstimated` to handle.
    if (!f || !f->estimate_do_mesha[0]) return;
    // Messages appear only at debug level above 1, and then only late or right after a load.
    const bool say = Debug > 1 && (Late() || actorhooks::Installed().JustLoaded());
    if (say) g_Console.Print2("Estimate do mesha ", f->estimate_do_mesha);
    const ObjectRecord* h = g_Engine.FindObjectByName(f->estimate_do_mesha);
    if (!h) return;
    const math::Vec3 goal = h->vPosition;
    const float d = math::Vec3Distance(goal, p->vPosition);
    if (say) g_Console.Printf("Jest, odleglosc wynosi %f", double(d));
    RouteTo(p, goal);
    if (p->dwEstimateResult == kNoPath && !p->pPlace) return;
    // Example: the goal is 200 away and the search gave one node. The route becomes 4 points
    // (start, then the goal three times) and 2 node entries both set to the current node, enough
    // for `LaunchEstimated`'s "at least two nodes" test.
    if (p->dwNumPathPlaces < 2 && d < kDirectRoute) {
        // Too near for the graph to help: straight there.
        for (int i = 0; i < 3; ++i)
            p->pPathPlaces[i] = p->pPlace;
        p->dwNumPathPlaces = 2;
        p->dwEstimateResult = 0;
        p->vPathPoints[0] = p->vPosition;
        for (int i = 1; i <= 3; ++i)
            p->vPathPoints[i] = goal;
        p->dwNumPathPoints = 4;
        p->dwNextPathPoint = 0;
        return;
    }
    // With `estimate_dokladnie` set, the exact goal becomes the last point when there is room, so
    // the walk ends on the object and not on its nearest node.
    if (f->estimate_dokladnie && p->dwNumPathPoints < uint32_t(postac::kMaxPathPoints))
        p->vPathPoints[p->dwNumPathPoints++] = goal;
}

// Like `EstimateDoMesha` for an arbitrary point, but without the straight-line shortcut. The exact
// point is appended under the same rule.
void PostacMgr::EstimateDoMeshaPoint(strpostac* p, const math::Vec3& point) {
    RouteTo(p, point);
    const strFaza* f = p->pFaza;
    if (f && f->estimate_dokladnie && p->dwNumPathPoints < uint32_t(postac::kMaxPathPoints))
        p->vPathPoints[p->dwNumPathPoints++] = point;
}

void PostacMgr::EstimateDoPostaci(strpostac* p) {
    const strFaza* f = p->pFaza;
    if (!f || !f->estimate_do_postaci[0]) return;
    if (Debug > 1) g_Console.Print2("Estimate do postaci ", f->estimate_do_postaci);
    strpostac* other = nullptr;
    // The first other character in use and not removed whose name matches case-insensitively; a
    // name with no match leaves the route empty.
    for (strpostac& q : m_Postacie)
        if (q.bUsed && !q.bRemoved && &q != p && StrCmpNoCase(q.szName, f->estimate_do_postaci) == 0) {
            other = &q;
            break;
        }
    if (!other) return;
    // The other character's first object is preferred over its logical position, and the goal is
    // written back to the other character's `vEstimatedPosition`.
    const math::Vec3 goal = other->hObjects[0] ? other->hObjects[0]->vPosition : other->vPosition;
    other->vEstimatedPosition = goal;
    RouteTo(p, goal);
}

void PostacMgr::EstimatePrzod(strpostac* p) {
    const strFaza* f = p->pFaza;
    if (!f) return;
    // The goal lies `estimate_przod` along the normalised facing, so a negative value sends the
    // character backward.
    RouteTo(p, p->vPosition + math::Vec3Normalize(p->vFacing) * f->estimate_przod);
}

void PostacMgr::EstimateOdGracza(strpostac* p) {
    if (!p->hTarget) return;
    math::Vec3 away = p->vPosition - p->vTargetPosition;
    // The clamp uses the full 3D distance, before the vertical part is dropped from the direction.
    const float run = std::clamp(math::Vec3Length(away), kFleeMin, kFleeMax);
    away.y = 0;
    const float length = math::Vec3Length(away);
    // When the character stands directly above or below the target, the flat direction is zero and
    // the goal is the character's own position.
    if (length > 0) away = away / length;
    RouteTo(p, p->vPosition + away * run);
}

// ---- Side steps and stick markers ----------------------------------------------------------------

namespace {

bool CanSidestep(const strpostac* p, int side) {
    // The side slot is two slots round from the direction toward the target: `side` -1 turns one
    // way and +1 the other. Only the existence of that neighbour is checked.
    if (p->fDistanceToPlayer < kSidestepPlayer || !p->pPlace) return false;
    const int slot = Wrap(DirectionToSlot(p->vTargetPosition - p->vPosition) + 2 * side);
    return p->pPlace->pNeighbours[slot] != nullptr;
}

bool HeldByAnother(const PostacMgr& mgr, const strpostac* p, const ObjectRecord* marker) {
    // Another character in use, alive and not removed already has this marker as its
    // `hStickMarker`.
    for (const strpostac& q : mgr.m_Postacie)
        if (&q != p && q.bUsed && !q.bDead && !q.bRemoved && q.hStickMarker == marker) return true;
    return false;
}

bool LiveMarker(const ObjectRecord* h) {
    return h && h->bUsed && (h->dwFlags & paths::kStickMarkerFlag);
}

} // namespace

bool PostacMgr::CanSidestepLeft(strpostac* p) {
    return CanSidestep(p, -1);
}

bool PostacMgr::CanSidestepRight(strpostac* p) {
    return CanSidestep(p, 1);
}

// Returns the marker on the character's path nearest to `point` within `kMarkerReach`, or null.
// The path is found first if the character has none.
ObjectRecord* PostacMgr::FindNearestStickMarker(strpostac* p, const math::Vec3& point) {
    if (!p->pPath) g_PathMgr.FindNearestPlace(p);
    const strPath* path = p->pPath;
    if (!path) return nullptr;
    const math::Vec3 camera = g_Camera.GetPosition();
    ObjectRecord* result = nullptr;
    float best = kMarkerReach;
    // The count is capped by the marker array's size.
    const uint32_t count = std::min<uint32_t>(path->dwNumPathSM, paths::kMaxStickMarkers);
    for (uint32_t i = 0; i < count; ++i) {
        ObjectRecord* h = path->StickMarkers[i].pObject;
        MarkerShape shape;
        if (!LiveMarker(h) || !Shape(h, &shape)) continue;
        const math::Vec3 at = h->vPosition;
        if (std::fabs(at.y - point.y) > kMarkerHeight) continue;
        // Skips markers facing away from the camera, where a point 10 ahead along the facing is
        // farther from the camera than the marker itself.
        if (math::Vec3Distance(at + shape.facing * kMarkerFront, camera) > math::Vec3Distance(at, camera))
            continue;
        // The marker's radius widens the reach, so large markers are accepted from farther away.
        if (math::Vec3Distance(point, at) > shape.radius + kMarkerReach) continue;
        if (HeldByAnother(*this, p, h)) continue;
        const math::Vec3 ends[2] = {at - shape.side * shape.halfWidth, at + shape.side * shape.halfWidth};
        const float toMarker = math::Vec3Distance(point, at);
        const float toFirst = math::Vec3Distance(point, ends[0]);
        const float toSecond = math::Vec3Distance(point, ends[1]);
        // The marker centre and its first end compete with the best distance found so far.
        if (toMarker < best) {
            best = toMarker;
            result = h;
        }
        if (toFirst < best) {
            best = toFirst;
            result = h;
        }
        // The second end is measured against the reach, not the best so far.
        if (toSecond < kMarkerReach) {
            best = toSecond;
            result = h;
        }
    }
    return result;
}

// Keeps up to three candidates in the caller's slots. Each accepted marker replaces the slot with
// the largest distance, so the caller's seed distances act as the entry threshold. Returns true
// when any slot was replaced.
bool PostacMgr::FindStickMarkers(strpostac* p, strPath* path, int sign, ObjectRecord* markers[3],
                                 float distances[3], ObjectRecord* excluded) {
    if (!path) return false;
    const math::Vec3 eye = p->vTargetEye, target = p->vTargetPosition;
    const float characterToTarget = math::Vec3Distance(p->vPosition, target);
    bool taken = false;
    const uint32_t count = std::min<uint32_t>(path->dwNumPathSM, paths::kMaxStickMarkers);
    for (uint32_t i = 0; i < count; ++i) {
        ObjectRecord* h = path->StickMarkers[i].pObject;
        MarkerShape shape;
        // Also skips the caller's excluded marker and the character's previous marker, so a patrol
        // does not step straight back.
        if (!LiveMarker(h) || h == excluded || h == p->hPrevStickMarker || !Shape(h, &shape)) continue;
        const math::Vec3 at = h->vPosition;
        const float d = math::Vec3Distance(p->vPosition, at);
        if (d > kMarkersNear) continue;
        // Keeps markers whose facing points toward the target's eye: it skips those whose back
        // point, 10 behind, is nearer the eye than the marker is.
        if (math::Vec3Distance(eye, at) > math::Vec3Distance(eye, at - shape.facing * kMarkerFront)) continue;
        math::Vec3 toTarget = target - at;
        toTarget.y = 0;
        const float length = math::Vec3Length(toTarget);
        // The flat direction from the marker to the target must lie within about 60 degrees of the
        // facing (dot product at least 0.5).
        if (length <= 0 || math::Vec3Dot(toTarget / length, shape.facing) < kMarkerFacing) continue;
        const float markerToTarget = math::Vec3Distance(at, target);
        // A positive sign keeps markers no farther from the target than the character, so it
        // advances. A negative sign keeps markers no nearer, so it falls back.
        if (sign > 0 && characterToTarget < markerToTarget) continue;
        if (sign < 0 && characterToTarget > markerToTarget) continue;
        if (d > distances[0] && d > distances[1] && d > distances[2]) continue;
        if (HeldByAnother(*this, p, h)) continue;
        // Example: seeds {1e6, 1e6, 1e6}. A marker at 500 takes slot 0, since only a strictly
        // larger distance moves the index. The next marker, at 800, takes slot 1.
        int largest = 0;
        for (int k = 1; k < 3; ++k)
            if (distances[k] > distances[largest]) largest = k;
        markers[largest] = h;
        distances[largest] = d;
        taken = true;
    }
    return taken;
}

// ---- The estimates of a phase's end ----------------------------------------------------------------

void PostacMgr::EstimateDoGracza(strpostac* p) {
    if (Debug > 1) g_Console.Print("EstimateDoGracza");
    if (!p->hTarget) return;
    if (p->fDistanceToPlayer > kPlayerTooFar) {
        p->dwNumPathPlaces = 0;
        return;
    }
    math::Vec3 to = p->vTargetPosition - p->vPosition;
    const float d = math::Vec3Length(to);
    to = to / (d > 0 ? d : 1.0f);
    const float shortBy = float(os::Rand() % 3) * kShortStep + kShortOfPlayer;
    math::Vec3 goal = p->vPosition + to * (d - shortBy);
    // `ProbeFloor` receives the goal by pointer and may move it before the search.
    ProbeFloor(p, &goal);
    // The current node is used as it is, with no `HasPlace` lookup; the search receives whatever
    // `pPlace` holds.
    g_PathMgr.FillPathTo(p->pPlace, goal, p, kSearchDepth);
}

bool PostacMgr::EstimateKluczy(strpostac* p) {
    // A forced sprint aims 800 beyond the fixed point, on the side away from the player, then
    // moves the goal 200 in a random flat direction.
    if (p->bForcedSprint) {
        math::Vec3 away = kSprintPoint - g_Player.m_vPosition;
        const float length = math::Vec3Length(away);
        math::Vec3 goal = kSprintPoint + (length > 0 ? away / length : away) * kSprintOffset;
        // Only the direction of `(a, b)` matters after normalising: each component is a random
        // size with a random sign.
        const float a = float(os::Rand()) / 65536.0f * float(RandomSign());
        const float b = float(os::Rand()) / 65536.0f * float(RandomSign());
        const math::Vec3 scatter = math::Vec3Normalize(math::Vec3{a, 0.0f, b});
        goal = goal + scatter * kSprintScatter;
        EstimateDoMeshaPoint(p, goal);
        // Success here means the route has more than two points.
        return p->dwNumPathPoints > 2;
    }
    strPlace* here = p->pPlace;
    if (!here) return false;
    const int s = DirectionToSlot(g_Player.m_vPosition - p->vPosition);
    const int t = RandomSign();
    // The scan starts one slot from the player's direction and turns the random way `t`. The slot
    // pointing at the player comes last, at `i == kSlots`.
    for (int i = 1; i <= paths::kSlots; ++i) {
        const int slot = Wrap(s + i * t);
        strPlace* first = here->pNeighbours[slot];
        if (!first) continue;
        for (int j = 0; j < paths::kSlots; ++j) {
            // The second hop scans from the first hop's slot onward in the same turn direction. It
            // must not return to the start node and must land at least 8 away.
            strPlace* second = first->pNeighbours[Wrap(slot + j * t)];
            if (!second || second == here ||
                math::Vec3Distance(second->vRealPosition, p->vPosition) < kSecondHopMin)
                continue;
            p->pPathPlaces[0] = first;
            p->pPathPlaces[1] = second;
            p->dwNumPathPlaces = 2;
            MakePoints(p);
            // This branch starts the walk itself before returning true.
            StartPathSegment(p, false);
            return true;
        }
    }
    return false;
}

void PostacMgr::EstimateBok(strpostac* p, int nodes) {
    strPlace* here = p->pPlace;
    if (!here) return;
    // The first slot tried lies two slots to a random side of the player's direction; every slot
    // is then tried once, in increasing order.
    const int start = DirectionToSlot(g_Player.m_vPosition - p->vPosition) + ((os::Rand() & 1) ? 2 : -2);
    for (int i = 0; i < paths::kSlots; ++i) {
        const int slot = Wrap(start + i);
        strPlace* next = here->pNeighbours[slot];
        // A slot counts only when the first node has a neighbour in the same direction, which
        // makes a run of at least two nodes possible.
        if (!next || !next->pNeighbours[slot]) continue;
        uint32_t count = 0;
        // The node count is clamped to 0..`kMaxPathPlaces`; the run stops early after including
        // the first node that is not open floor.
        const uint32_t limit = uint32_t(std::clamp(nodes, 0, postac::kMaxPathPlaces));
        while (next && count < limit) {
            p->pPathPlaces[count++] = next;
            if (!StraightRun(next)) break;
            next = next->pNeighbours[slot];
        }
        p->dwNumPathPlaces = count;
        MakePoints(p);
        return;
    }
    // No slot had two nodes in a row, so the dodge estimate takes over.
    EstimateKluczy(p);
}

void PostacMgr::EstimateKroczek(strpostac* p, int side) {
    strPlace* here = p->pPlace;
    // A single node two slots to the side: `side` is +1 for `estimate_right` and -1 for
    // `estimate_left`, as passed by `LaunchEstimated`.
    const int slot = Wrap(DirectionToSlot(g_Player.m_vPosition - p->vPosition) + 2 * side);
    strPlace* step = here ? here->pNeighbours[slot] : nullptr;
    if (!step) {
        EstimateKluczy(p);
        return;
    }
    p->pPathPlaces[0] = step;
    p->dwNumPathPlaces = 1;
    MakePoints(p);
}

void PostacMgr::EstimateKryjowka(strpostac* p) {
    strPlace* here = p->pPlace;
    if (!here) {
        g_Console.Print2("EstimateKryjowka - nie ma pActPlace postaci ", p->szName);
        return;
    }
    // Uses the character's path when set, otherwise scans for the path holding the current node;
    // with neither, no candidates are gathered.
    const strPath* path = p->pPath ? p->pPath : PathOf(here);
    uint32_t count = 0, order = 0;
    for (strPlace* q = path ? path->pFirst : nullptr; q && count < g_Candidates.size(); q = q->pNext, ++order)
        if (q != here && Edge(q))
            g_Candidates[count++] = {ManhattanDistance(q->vPosition, here->vPosition), order, q};
    SortCandidates(count);
    for (uint32_t i = 0; i < count; ++i) {
        strPlace* q = g_Candidates[i].place;
        const math::Vec3 from = q->vRealPosition + math::Vec3{0.0f, kRaise, 0.0f};
        // Takes the nearest edge node for which `SegmentTestToObject`, from 96 above it, returns
        // true. `EstimateDoStrzaluSciezkami` takes the opposite answer.
        if (!SegmentTestToObject(p, from, p->hTarget, p->vTargetPosition)) continue;
        g_PathMgr.FillPathTo(here, q->vRealPosition, p, kSearchDepth);
        return;
    }
    // No candidate passed, so the dodge estimate takes over.
    EstimateKluczy(p);
}

void PostacMgr::EstimateDoStrzaluSciezkami(strpostac* p) {
    strPlace* here = p->pPlace;
    const strPath* path = p->pPath ? p->pPath : PathOf(here);
    uint32_t count = 0, order = 0;
    const math::Vec3 player = g_Player.m_vPosition;
    // Without a current node the loop never runs, so the estimate counts a failure and dodges.
    for (strPlace* q = here && path ? path->pFirst : nullptr; q && count < g_Candidates.size();
         q = q->pNext, ++order) {
        // Candidates are open-floor nodes 128 to 4000 from the current node and at least 192 from
        // the player, taken nearest first.
        if (q == here || !StraightRun(q)) continue;
        const float d = math::Vec3Distance(q->vRealPosition, here->vRealPosition);
        if (d < kShootNearMin || d > kShootNearMax) continue;
        if (math::Vec3Distance(q->vRealPosition, player) < kShootPlayerMin) continue;
        g_Candidates[count++] = {d, order, q};
    }
    SortCandidates(count);
    for (uint32_t i = 0; i < count; ++i) {
        strPlace* q = g_Candidates[i].place;
        const math::Vec3 from = q->vRealPosition + math::Vec3{0.0f, kRaise, 0.0f};
        if (SegmentTestToObject(p, from, p->hTarget, p->vTargetPosition)) continue;
        if (Debug > 0) g_Console.Print("EstimateDoStrzaluSciezkami ma punkt, fill path to!");
        // The chosen node is remembered as the shooting spot before the route to it is searched.
        p->pShootingPlace = q;
        g_PathMgr.FillPathTo(here, q->vRealPosition, p, kSearchDepth);
        return;
    }
    if (Debug > 0) g_Console.Print("EstimateDoStrzaluSciezkami nie ma kandydata");
    ++p->dwFailedEstimates;
    EstimateKluczy(p);
}

void PostacMgr::EstimateDoStrzalu(strpostac* p) {
    const float d = p->fDistanceToPlayer;
    // Under 640 from the player the whole-path search always runs; under 4096 it runs half the
    // time.
    if (d < kShootAlwaysPaths || (d < kShootMaybePaths && (os::Rand() & 1))) {
        EstimateDoStrzaluSciezkami(p);
        return;
    }
    if (Debug > 1) g_Console.Print("EstimateDoStrzalu");
    strPlace* here = p->pPlace;
    const int s = DirectionToSlot(g_Player.m_vPosition - p->vPosition);
    const int t = RandomSign();
    for (int i = 1; here && i <= paths::kSlots; ++i) {
        const int slot = Wrap(s + i * t);
        uint32_t run = 0;
        // Collects up to 64 open-floor nodes straight along one slot into `pPathPlaces`, used as
        // scratch until a spot is chosen.
        for (strPlace* next = here->pNeighbours[slot]; next && StraightRun(next) && run < kRunMax;
             next = next->pNeighbours[slot])
            p->pPathPlaces[run++] = next;
        if (run < kRunMin) continue;
        // Only inner nodes are tested: the first two and the last are skipped. Example: a run of 5
        // tests nodes 2 and 3, and a route ending at node 3 has 4 nodes.
        for (uint32_t k = 2; k + 1 < run; ++k) {
            const math::Vec3 from = p->pPathPlaces[k]->vRealPosition + math::Vec3{0.0f, kRaise, 0.0f};
            if (!CanSeePoint(p, p->hTarget, &from)) continue;
            p->dwNumPathPlaces = k + 1;
            MakePoints(p);
            p->pShootingPlace = p->pPathPlaces[k];
            g_Console.Print("EstimateDoStrzalu znalazlo punkt!");
            return;
        }
    }
    // The scratch nodes are dropped; below 4040 the whole-path search gets a try, otherwise only
    // the failure is counted.
    p->dwNumPathPlaces = 0;
    if (d < kShootFallbackPaths)
        EstimateDoStrzaluSciezkami(p);
    else
        ++p->dwFailedEstimates;
}

bool PostacMgr::ProbeStickSides(strpostac* p) {
    // Clears every side flag and the over-the-top flag first, so a marker without a mesh leaves
    // them all zero.
    std::fill(std::begin(p->bStickSides), std::end(p->bStickSides), uint8_t(0));
    p->bOverTheTop = 0;
    MarkerShape shape;
    if (!Shape(p->hStickMarker, &shape)) return false;
    ObjectRecord* model = p->hObjects[0];
    const math::Vec3 stand = p->vStickStand;
    const float out = shape.halfWidth + kStandMargin;
    int flag = 0;
    // Four flags in order: negative side at 48 and at 96, then positive side at 48 and at 96. Each
    // needs a clear line out past the marker's half width plus 24 and then 64 forward along its
    // facing.
    for (float sideSign : {-1.0f, 1.0f})
        for (float height : kSideProbeHeights) {
            const math::Vec3 a = stand + math::Vec3{0.0f, height, 0.0f};
            const math::Vec3 b = a + shape.side * (sideSign * out);
            const math::Vec3 c = b + shape.facing * kSideProbeReach;
            p->bStickSides[flag++] = IsLineClear(a, b, model) && IsLineClear(b, c, model);
        }
    auto overTop = [&](float height) {
        const math::Vec3 a = stand + math::Vec3{0.0f, height, 0.0f};
        return IsLineClear(a, a + shape.facing * kSideProbeReach, model);
    };
    // Over-the-top needs clear forward lines at both 64 and 80; the 80 result is also the return
    // value.
    p->bOverTheTop = overTop(kOverTopLow);
    const bool high = overTop(kOverTopHigh);
    if (!high) p->bOverTheTop = 0;
    return high;
}

void PostacMgr::EstimateDoStickMarker(strpostac* p, ObjectRecord* marker) {
    MarkerShape shape;
    if (!Shape(marker, &shape)) return;
    // The stand point is at the marker's base, 96 behind it against the facing, slid sideways
    // toward the character's position.
    const math::Vec3 base = marker->vPosition - math::Vec3{0.0f, shape.halfHeight, 0.0f};
    const math::Vec3 centre = base - shape.facing * kStandOff;
    // Example: a half width of 100 allows sliding 76 either way; a character 150 to one side
    // stands at 76. A marker narrower than the margin pins the stand point to the centre.
    const float reach = std::max(shape.halfWidth - kStandMargin, 0.0f);
    const float along = std::clamp(math::Vec3Dot(p->vPosition - centre, shape.side), -reach, reach);
    const math::Vec3 stand = centre + shape.side * along;
    // The previous marker changes only when the marker does, so `FindStickMarkers` can skip it
    // next time.
    if (p->hStickMarker != marker) p->hPrevStickMarker = p->hStickMarker;
    p->hStickMarker = marker;
    p->vStickStand = stand;
    ProbeStickSides(p);
    if (Debug > 1)
        g_Console.Printf("Jest, odleglosc wynosi %f", double(math::Vec3Distance(stand, p->vPosition)));
    if (!HasPlace(p)) {
        p->dwFailedEstimates = kFailedMarker;
        return;
    }
    g_PathMgr.FillPathTo(p->pPlace, stand, p, kSearchDepth);
    // An empty route leaves `bRunningToStick` at zero, so `LaunchPhaseOrders` falls through to
    // `LaunchEstimated`.
    if (p->dwNumPathPlaces == 0) {
        if (Debug > 0) g_Console.Print("EstimateDoStickMarker - FillPathTo failed!");
        return;
    }
    StartPathSegment(p, false);
    p->bRunningToStick = 1;
    CheckRunAndPickStyle(p, true);
}

void PostacMgr::EstimatePatrolStick(strpostac* p, int sign) {
    // Only patrol phases look for markers.
    if (!p->pFaza || !p->pFaza->patrol) return;
    if (!p->pPath) g_PathMgr.FindNearestPlace(p);
    ObjectRecord* found[3] = {};
    float distances[3] = {kPatrolDistances[0], kPatrolDistances[0], kPatrolDistances[0]};
    // The first pass excludes the current marker; if it finds nothing, a second pass with slightly
    // lower seeds allows it again.
    if (!FindStickMarkers(p, p->pPath, sign, found, distances, p->hStickMarker)) {
        std::fill(std::begin(distances), std::end(distances), kPatrolDistances[1]);
        FindStickMarkers(p, p->pPath, sign, found, distances, nullptr);
    }
    // Starting at a random slot spreads the choice among the up to three markers found.
    const int first = os::Rand() % 3;
    for (int i = 0; i < 3; ++i)
        if (ObjectRecord* h = found[(first + i) % 3]) {
            EstimateDoStickMarker(p, h);
            return;
        }
}

// ---- Choosing and launching ---------------------------------------------------------------------------

void PostacMgr::LaunchEstimated(strpostac* p) {
    strFaza* f = p->pFaza;
    if (!f) return;
    if (Debug > 0) g_Console.Print2("Launch estimated ", p->szName);
    // Any walk in progress and any old route are dropped, so each estimate starts from empty
    // counts.
    p->bWalkingPath = 0;
    p->fRouteTimers[0] = p->fRouteTimers[1] = 0;
    p->dwNumPathPlaces = 0;
    p->dwNumPathPoints = 0;
    p->dwNextPathPoint = 0;
    // The distance is refreshed here because several estimates compare it with their thresholds.
    p->fDistanceToPlayer = math::Vec3Distance(g_Player.m_vPosition, p->vPosition);

    // Only the first order present runs, in this fixed priority from forward step to side step.
    if (f->estimate_przod != 0.0f) {
        EstimatePrzod(p);
    } else if (f->estimate_do_mesha[0]) {
        // The mesh goal becomes the nearest stick marker when the phase forces estimates, or when
        // its first end phase is "estimate" or starts with "bot".
        const bool toMarker =
            f->force_estimate || (f->on_koniec_count && (StrCmpNoCase(f->on_koniec[0], "estimate") == 0 ||
                                                         StartsWithNoCase(f->on_koniec[0], "bot")));
        const ObjectRecord* h = toMarker ? g_Engine.FindObjectByName(f->estimate_do_mesha) : nullptr;
        ObjectRecord* marker = h ? FindNearestStickMarker(p, h->vPosition) : nullptr;
        if (marker) {
            g_Console.Printf("%s zamieniam mesh %s na stick %s", p->szName, f->estimate_do_mesha,
                             marker->szName);
            EstimateDoStickMarker(p, marker);
        } else {
            EstimateDoMesha(p);
        }
    } else if (f->estimate_do_postaci[0]) {
        EstimateDoPostaci(p);
    } else if (f->estimate_do_gracza) {
        EstimateDoGracza(p);
    } else if (f->estimate_kryjowka) {
        EstimateKryjowka(p);
    } else if (f->estimate_bok) {
        EstimateBok(p, kSideNodes);
    } else if (f->estimate_od_gracza) {
        EstimateOdGracza(p);
    } else if (f->estimate_do_strzalu) {
        EstimateDoStrzalu(p);
    } else if (f->estimate_kluczy) {
        EstimateKluczy(p);
    } else if (f->estimate_right || f->estimate_left) {
        EstimateKroczek(p, f->estimate_right ? 1 : -1);
    }
    if (Debug > 1)
        g_Console.Printf("Wrocilo %i wezlow - %i punktow", int(p->dwNumPathPlaces), int(p->dwNumPathPoints));

    // True when there is no current node or fewer than two route nodes.
    auto noRoute = [p] { return !p->pPlace || p->dwNumPathPlaces < 2; };
    // A bot whose shooting-spot search found nothing falls back to approaching the player.
    if (f->bot && f->estimate_do_strzalu && noRoute()) {
        if (Debug > 0) g_Console.Print("Odpalam awaryjny EstimateDoGracza");
        EstimateDoGracza(p);
    }
    // Side steps skip the route checks below and start walking whatever they produced.
    if (!f->estimate_left && !f->estimate_right) {
        // Dodging phases and scripted-camera scenes fall back to the "bot_stoi" phase when it
        // exists and `GiveUpOrIdle` returns false.
        if (f->estimate_kluczy || ScriptedCamera()) {
            if (p->dwNumPathPlaces == 0 || noRoute()) {
                ++p->dwFailedEstimates;
                if (!GiveUpOrIdle(p) && FindFaza(p->pDsc, "bot_stoi")) SetFaza(p, "bot_stoi");
                return;
            }
        } else if (p->dwNumPathPoints < 1 || noRoute()) {
            ++p->dwFailedEstimates;
            if (Debug > 1 && Late())
                g_Console.Printf("Odpalam awaryjny estimate postaci %s, ilosc sciezek wyszla %i", p->szName,
                                 int(p->dwNumPathPlaces));
            // Whether the target is seen is read before `GiveUpOrIdle` runs.
            const bool seen = p->bSeesTarget;
            if (GiveUpOrIdle(p)) return;
            // The names of the phase that failed; a phase without them keeps
            // what the fallback set.
            const uint32_t widzi = std::min<uint32_t>(f->on_koniec_widzi_count, postac::kMaxPhaseList);
            const uint32_t koniec = std::min<uint32_t>(f->on_koniec_count, postac::kMaxPhaseList);
            // A random name from the failed phase's "seen" end list when the target was seen,
            // otherwise from its plain end list.
            if (seen && widzi)
                SetFaza(p, f->on_koniec_widzi[uint32_t(os::Rand()) % widzi]);
            else if (koniec)
                SetFaza(p, f->on_koniec[uint32_t(os::Rand()) % koniec]);
            return;
        }
    }
    // Only approach phases set `bHeadingForPlayer`.
    if (f->estimate_do_gracza) p->bHeadingForPlayer = 1;
    if (Debug > 0) {
        g_Console.Print("Puszczam na sciezke");
        g_Console.Print2("Wychodze z LaunchEstimated ", p->szName);
    }
    StartPathSegment(p, false);
}

// ---- A phase's movement orders ----------------------------------------------------------------------

void PostacMgr::SetFazaBiegi(strpostac* p, strFaza* f) {
    if (!p || !f) return;
    // A phase gives movement orders when it has any estimate flag, a named mesh, character or
    // marker, or a forward distance.
    const bool estimates = f->estimate_do_gracza || f->estimate_kryjowka || f->estimate_od_gracza ||
                           f->estimate_do_strzalu || f->estimate_kluczy || f->estimate_bok ||
                           f->estimate_right || f->estimate_left;
    const bool orders = estimates || f->estimate_do_mesha[0] || f->estimate_do_postaci[0] ||
                        f->estimate_do_sticka[0] || f->estimate_przod != 0.0f;
    if (orders) LaunchPhaseOrders(p, f);
    // A bot's run takes its style (its animation and speed) as it starts.
    if (f->bot && p->bWalkingPath && CheckRunAndPickStyle(p, true) && Debug > 0)
        g_Console.Print3("Wychodze z SetFaza: ", p->szName, " bo BotUpdateWWezleBiegu.");
}

void PostacMgr::LaunchPhaseOrders(strpostac* p, strFaza* f) {
    // Cleared first, so a stick run is recognised only when `EstimateDoStickMarker` starts one
    // during this call.
    p->bRunningToStick = 0;
    if (f->estimate_do_sticka[0]) {
        if (ObjectRecord* marker = g_Engine.FindObjectByName(f->estimate_do_sticka))
            EstimateDoStickMarker(p, marker);
    } else if (p->fIdleTimer > kStickAfter) {
        const bool coverBot = f->bot && f->estimate_kryjowka;
        if (coverBot || (f->estimate_kluczy && p->fDistanceToPlayer < kStickPlayerNear))
            EstimatePatrolStick(p, 1);
    }
    // A stick run that started replaces the phase's estimate.
    if (p->bRunningToStick) return;
    LaunchEstimated(p);
    if (p->bSuspended && !f->bot && Debug > 0 && Late())
        g_Console.Print3("Wychodze z SetFaza: ", p->szName, " bo Suspended.");
}
