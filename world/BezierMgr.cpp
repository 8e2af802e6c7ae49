/*
 * Loads a text file of Bezier path nodes into a singly linked list, links each node to the next
 * node on its path by number, and samples the cubic curve from each node to its next node into
 * points with a summed length. StartObjectBezierMoving puts an object on its start node and lists
 * it as a mover. UpdateObjects then calls Advance for each listed mover every frame. Advance walks
 * the samples, handles pauses, speed modes, laps and node arrivals, and writes back position and
 * facing. GetPathLength and GetPointOnPath answer distance questions along a path without moving
 * anything. The node list, the mover list and the total sample count all live in the one global
 * manager.
 */
#include "world/BezierMgr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "platform/math/Math.h"
#include "platform/os/Number.h"
#include "platform/os/Os.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"
#include "world/WorldMgr.h"

// The manager that the free movement functions below use; its destructor frees every node.
BezierMgr g_BezierMgr;

namespace {

// Skips the keyword: word i + 1 fills out[i], so a "pos 1 2 3" style line gives three floats.
void ReadFloats(const char* line, float* out, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = os::ReadFloat(GetWord(line, i + 1));
}

// Any nonzero integer becomes 1, so flags are stored only as 0 or 1.
uint8_t Flag(const char* line) {
    return os::ReadInt(GetWord(line, 1)) != 0;
}

// A null record gives an empty name, so the error prints below always have a string.
const char* ObjectName(const ObjectRecord* h) {
    return h ? h->szName : "";
}

} // namespace

BezierMgr::~BezierMgr() {
    FreeAll();
}

// New nodes go to the head, so the list runs in reverse file order. FindNode and FindNodeByNr
// therefore return the matching node that was loaded last.
BezierNode* BezierMgr::AllocNode() {
    BezierNode* node = new BezierNode;
    g_Debug.AddAllocation("BezierNode");
    node->pNext = m_pFirst;
    m_pFirst = node;
    return node;
}

BezierNode* BezierMgr::FindNode(const char* name) const {
    // A null or empty name matches nothing, so an object with no start node name never finds one.
    if (!name || !*name) return nullptr;
    for (BezierNode* n = m_pFirst; n; n = n->pNext)
        if (StrCmpNoCase(n->szName, name) == 0) return n;
    return nullptr;
}

BezierNode* BezierMgr::FindNodeByNr(uint32_t nr) const {
    for (BezierNode* n = m_pFirst; n; n = n->pNext)
        if (n->nr == nr) return n;
    return nullptr;
}

// Deletes from the head, pairing each delete with the debug allocation count. The sample total is
// reset because Advance sizes its loop from it.
void BezierMgr::FreeAll() {
    while (m_pFirst) {
        BezierNode* next = m_pFirst->pNext;
        delete m_pFirst;
        g_Debug.RemoveAllocation("BezierNode");
        m_pFirst = next;
    }
    m_dwNumPoints = 0;
}

// ---- The path file ------------------------------------------------------------------

bool BezierMgr::LoadFile(const char* fileName) {
    os::File opened(OpenDataFileOrName(fileName, "rt"));
    std::FILE* f = opened.get();
    // Nodes from an earlier load are not freed. New nodes go in front of them, so a second load's
    // nodes shadow older ones with the same name.
    if (!f) return false;
    // 257 bytes hold the 256 characters ReadLine is allowed plus the terminator.
    char line[257];
    BezierNode* node = nullptr;
    uint32_t nodes = 0;
    while (MoreLines(f, fileName)) {
        ReadLine(f, line, 256);
        // The count is checked before allocating. With a limit of 3, the fourth bezier_node line
        // ends the read and three nodes are kept.
        if (IsKeyword(line, "bezier_node")) {
            // A node is a few kilobytes, its line a few bytes.
            if (nodes++ == BezierMgr::MAX_FILE_NODES) {
                g_Console.Printf("%s: more than %u Bezier nodes, the rest of the file is ignored", fileName,
                                 BezierMgr::MAX_FILE_NODES);
                break;
            }
            node = AllocNode();
            // The node's name is the line's argument, copied into the node's fixed-size name
            // field.
            safe_string_copy("bezier_node", sizeof node->szName, node->szName, GetArgument(line));
            continue;
        }
        if (!node) continue; // lines before the first node are ignored
        // Keys are tried in order. Unknown keys are skipped, and a repeated key overwrites the
        // earlier value in the same node.
        if (IsKeyword(line, "nr"))
            node->nr = static_cast<uint32_t>(os::ReadInt(GetWord(line, 1)));
        else if (IsKeyword(line, "pos"))
            ReadFloats(line, node->vPosition.data(), 3);
        else if (IsKeyword(line, "ksztalt1"))
            ReadFloats(line, node->vControl1.data(), 3);
        else if (IsKeyword(line, "ksztalt2"))
            ReadFloats(line, node->vControl2.data(), 3);
        else if (IsKeyword(line, "fixed_rotation"))
            ReadFloats(line, node->fFixedRotation, 3);
        else if (IsKeyword(line, "interpolation_rotation"))
            ReadFloats(line, node->fInterpolationRotation, 3);
        else if (IsKeyword(line, "dont_follow"))
            node->bDontFollow = Flag(line);
        else if (IsKeyword(line, "emit_bomb"))
            node->bEmitBomb = Flag(line);
        else if (IsKeyword(line, "gameai_set"))
            safe_string_copy("gameai_set", sizeof node->szGameAiSet, node->szGameAiSet, GetWord(line, 1));
        else if (IsKeyword(line, "gameai_unset"))
            safe_string_copy("gameai_unset", sizeof node->szGameAiUnset, node->szGameAiUnset,
                             GetWord(line, 1));
        else if (IsKeyword(line, "give_action_to_mesh"))
            safe_string_copy("give_action_to_mesh", sizeof node->szGiveActionToMesh, node->szGiveActionToMesh,
                             GetWord(line, 1));
        else if (IsKeyword(line, "blocker"))
            node->bBlocker = Flag(line);
        else if (IsKeyword(line, "dont_render"))
            node->bDontRender = Flag(line);
        else if (IsKeyword(line, "pause_in_node"))
            node->bPauseInNode = Flag(line);
        else if (IsKeyword(line, "pause_pause_time"))
            node->dPauseTime = os::ReadDouble(GetWord(line, 1));
        else if (IsKeyword(line, "values"))
            ReadFloats(line, node->fValues, 5);
        else if (IsKeyword(line, "next_in_path_nr"))
            node->dwNextNr = static_cast<uint32_t>(os::ReadInt(GetWord(line, 1)));
    }
    // The error state is read before Close, while the stream is still open. On a read error
    // nothing is linked, sampled or started.
    const bool unreadable = std::ferror(f);
    opened.Close();
    if (unreadable) return false;
    // Linking and sampling must come before starting objects, because starting calls NodeArrival
    // and Advance, which read each node's sampled points.
    LinkAndSample();
    StartLoadedObjects();
    return true;
}

void BezierMgr::LinkAndSample() {
    // Each node's next node is the first one in the list with its number,
    // found through a table made once rather than a walk per node.
    std::unordered_map<uint32_t, BezierNode*> byNr;
    // emplace keeps the first entry for a repeated number, which is the node nearest the head. A
    // number no node has leaves pNextInPath null, ending the path.
    for (BezierNode* n = m_pFirst; n; n = n->pNext)
        byNr.emplace(n->nr, n);
    for (BezierNode* n = m_pFirst; n; n = n->pNext) {
        auto it = byNr.find(n->dwNextNr);
        n->pNextInPath = it != byNr.end() ? it->second : nullptr;
    }
    // The total number of samples over all nodes bounds the loop in Advance.
    m_dwNumPoints = 0;
    for (BezierNode* n = m_pFirst; n; n = n->pNext) {
        SampleNode(n);
        m_dwNumPoints += n->dwNumPoints;
    }
}

void BezierMgr::SampleNode(BezierNode* node) {
    if (!node) return;
    BezierNode* next = node->pNextInPath;
    // An end node gets two copies of its own position and length 0, so it still has one segment
    // for Advance and GetPointOnPath to index.
    if (!next) {
        node->dwNumPoints = 2;
        node->vPoints[0] = node->vPoints[1] = node->vPosition;
        node->dLength = 0;
        return;
    }
    // The curve runs from this node's position through its two control points to the next node's
    // position. At i = 0, u is 0 and the point is p0; at i = NUM_SAMPLES - 1, u is 1 and the point
    // is p1.
    const math::Vec3 p0 = node->vPosition, c1 = node->vControl1, c2 = node->vControl2, p1 = next->vPosition;
    node->dwNumPoints = BezierNode::NUM_SAMPLES;
    // The length is the sum of the straight steps between samples, not the exact curve length.
    double length = 0;
    for (uint32_t i = 0; i < BezierNode::NUM_SAMPLES; ++i) {
        const float u = float(i) / float(BezierNode::NUM_SAMPLES - 1), v = 1.0f - u;
        node->vPoints[i] = p0 * (v * v * v) + c1 * (3 * v * v * u) + c2 * (3 * v * u * u) + p1 * (u * u * u);
        if (i > 0) length += math::Vec3Length(node->vPoints[i] - node->vPoints[i - 1]);
    }
    node->dLength = length;
    if (length <= 0) g_Console.Print("ERROR in BezierMgr.cpp: Bezier Node length is zero!");
    // The last step's direction becomes the next node's incoming direction. It is used for facing
    // at that node's start and by GetPointOnPath at distance 0. If a node has several
    // predecessors, the one sampled last in list order sets it.
    next->vIncoming = node->vPoints[BezierNode::NUM_SAMPLES - 1] - node->vPoints[BezierNode::NUM_SAMPLES - 2];
}

void BezierMgr::StartLoadedObjects() {
    for (int slot : g_Engine.SlotsBelowHighWater(true)) {
        ObjectRecord* h = g_Engine.Object(slot);
        if (!h || !h->bUsed || !h->Bezier.bActive) continue;
        // Objects that start when loaded begin moving. Otherwise an object with bPlaceAtStart only
        // gets an Advance with zero time, which walks nothing and just computes its position and
        // facing.
        if (h->Bezier.bStartWhenLoaded) {
            StartObjectBezierMoving(h);
        } else if (h->Bezier.bPlaceAtStart) {
            // Placed once at the start of its path, not moving.
            ObjectSubRecord& s = h->BezierState;
            // Current position and orientation are read first. If Advance returns early or leaves
            // the facing alone, the object is written back unchanged.
            GetObjectPosition(h, &s.vPosition);
            GetObjectOrientation(h, &s.Orientation);
            Advance(h, 0.0);
            SetObjectPosition(h, s.vPosition, true);
            SetObjectOrientation(h, s.Orientation);
        }
    }
}

// ---- Walking a path ----------------------------------------------------------------------

double BezierMgr::GetPathLength(const char* startName) {
    // bVisited marks stop the walk at the first node met again. For A(2) to B(3) to C(5) and back
    // to B, the length is 10.
    for (BezierNode* n = m_pFirst; n; n = n->pNext)
        n->bVisited = 0;
    double length = 0;
    for (BezierNode* n = FindNode(startName); n && !n->bVisited; n = n->pNextInPath) {
        n->bVisited = 1;
        length += n->dLength;
    }
    return length;
}

void BezierMgr::GetPointOnPath(const char* startName, double distance, math::Vec3* position,
                               math::Vec3* direction) {
    BezierNode* node = FindNode(startName);
    if (!node) return;
    // NaN fails the comparison, so NaN and negative distances both become 0.
    if (!(distance > 0)) distance = 0; // negative, and not a number
    // The path's length, its node count and its last node before it ends or
    // runs into itself.
    for (BezierNode* n = m_pFirst; n; n = n->pNext)
        n->bVisited = 0;
    double total = 0;
    uint32_t count = 0;
    BezierNode* end = node;
    // end ends up as the last node before the path stops or meets a visited node, and count is the
    // number of distinct nodes walked.
    for (BezierNode* n = node; n && !n->bVisited; n = n->pNextInPath) {
        n->bVisited = 1;
        total += n->dLength;
        ++count;
        end = n;
    }
    // A path that runs into itself repeats its loop: a longer distance is
    // taken round the loop, so one walk along the path holds it.
    if (BezierNode* loop = end->pNextInPath; loop && distance > total && std::isfinite(total)) {
        double lead = 0;
        for (BezierNode* n = node; n != loop; n = n->pNextInPath)
            lead += n->dLength;
        const double cycle = total - lead;
        distance = cycle > 0 ? lead + std::fmod(distance - lead, cycle) : total;
    }
    // Lengths that are not numbers, or a loop of no length, could keep the
    // walk going: it ends after the path and its loop once more.
    BezierNode* last = node;
    // At most 2 * count + 1 nodes are visited before falling back to the last node reached.
    for (uint32_t steps = 0; node && steps <= 2 * count; ++steps) {
        last = node;
        // Only a node the distance falls within and that has a next node is searched. Its last
        // sample step takes whatever is left, clamped so the point stays on that step.
        if (distance <= node->dLength && node->pNextInPath && node->dwNumPoints >= 2) {
            for (uint32_t i = 0; i + 1 < node->dwNumPoints; ++i) {
                const math::Vec3 step = node->vPoints[i + 1] - node->vPoints[i];
                const double len = math::Vec3Length(step);
                if (distance <= len || i + 2 == node->dwNumPoints) {
                    const float t = len > 0 ? float(distance / len) : 0.0f;
                    if (position)
                        *position = math::Vec3Lerp(node->vPoints[i], node->vPoints[i + 1], t > 1 ? 1 : t);
                    // At distance 0 on the first step the incoming direction is given, matching
                    // the facing at a node's start.
                    if (direction) *direction = (i == 0 && distance <= 0) ? node->vIncoming : step;
                    return;
                }
                distance -= len;
            }
        }
        // The distance was past this node, so its length is taken off and the walk moves to the
        // next node.
        distance -= node->dLength;
        node = node->pNextInPath;
    }
    // Falls back to the last node reached: its own position and its incoming direction.
    if (position) *position = last->vPosition;
    if (direction) *direction = last->vIncoming;
    g_Console.Print("x0");
}

// ---- Movement ------------------------------------------------------------------------------

void StartObjectBezierMoving(ObjectRecord* h) {
    // Objects without an active Bezier are ignored. The state is reset before the start node is
    // looked up.
    if (!h || !h->Bezier.bActive) return;
    ObjectSubRecord& s = h->BezierState;
    s.Reset();
    BezierNode* start = g_BezierMgr.FindNode(h->Bezier.szStartNode);
    if (!start) {
        g_Console.Print("ERROR with Bezier Moving: Start node doesn't exist!");
        g_Console.Printf("object name: %s", h->szName);
        g_Console.Printf("bad node name: %s", h->Bezier.szStartNode);
        return;
    }
    GetObjectOrientation(h, &s.Orientation);
    GetObjectPosition(h, &s.vPosition);
    s.bMoving = 1;
    // Listing happens before the arrival, so the mover is walked from the next UpdateObjects on.
    g_BezierMgr.ListMover(h);
    s.pStartNode = s.pCurrentNode = start;
    s.dwLapCounter = 0;
    s.bLapPause = 0;
    s.dLapPauseTime = 0;
    // Only non-looping movers are stopped by blocker nodes; see NodeArrival.
    s.bStopAtEnd = !h->Bezier.bLoops;
    // The arrival at the start node counts as lap 1, so the first-lap pause and the node's actions
    // apply before the first step.
    g_BezierMgr.NodeArrival(h, start);
}

void StopObjectBezierMoving(ObjectRecord* h) {
    // Only clears the flag. UpdateObjects drops the slot from its list the next time it reaches
    // it.
    if (h) h->BezierState.bMoving = 0;
}

bool IsObjectBezierMoving(ObjectRecord* h) {
    return h && h->BezierState.bMoving;
}

// Mode 1 makes Advance lower the speed factor by frameTime / value each step down to 0. With value
// 2 and 0.5 s frames, the factor goes 0.75, 0.5, 0.25, 0.
void SetObjectBezierSpeedMode1(ObjectRecord* h, float value) {
    if (!h) return;
    h->BezierState.dwSpeedMode = 1;
    h->BezierState.fSpeedModeValue = value;
}

// Mode 2 raises the factor by frameTime / value and returns to mode 0 once it reaches 1.
void SetObjectBezierSpeedMode2(ObjectRecord* h, float value) {
    if (!h) return;
    h->BezierState.dwSpeedMode = 2;
    h->BezierState.fSpeedModeValue = value;
}

// Works as a toggle. A mover running normally or speeding up starts slowing down. A stopped object
// starts from its start node with factor 0 and speeds up. One that is slowing down speeds up again
// from its current factor.
void SwitchObjectBezierMoving(ObjectRecord* h, float seconds) {
    if (!h) return;
    ObjectSubRecord& s = h->BezierState;
    // A mover slowed down keeps its moving flag: the slow-down mode tells
    // that it is switched off.
    if (s.bMoving && s.dwSpeedMode != 1) {
        SetObjectBezierSpeedMode1(h, seconds);
        return;
    }
    if (!s.bMoving) {
        StartObjectBezierMoving(h);
        if (!s.bMoving) return;
        s.fSpeedFactor = 0.0f;
    }
    SetObjectBezierSpeedMode2(h, seconds);
}

void SetObjectBezierLoop(ObjectRecord* h, bool loop) {
    // Only changes how later blocker arrivals are treated.
    if (h) h->BezierState.bStopAtEnd = !loop;
}

void BezierMgr::NodeArrival(ObjectRecord* h, BezierNode* node) {
    ObjectSubRecord& s = h->BezierState;
    // Progress inside the node starts again at its first sample, and the speed is taken from the
    // node's first value.
    s.dDistanceInNode = s.dDistanceInSegment = s.dProgress = 0;
    s.dwSampleIndex = 0;
    s.pCurrentNode = node;
    s.dSpeed = node->fValues[0];
    if (node == s.pStartNode) {
        ++s.dwLapCounter;
        // The first arrival at the start node uses the first-lap pause; every later return uses
        // the other pause.
        const double pause = s.dwLapCounter == 1 ? h->Bezier.dFirstLapPause : h->Bezier.dLaterLapPause;
        if (pause > 0) {
            s.bLapPause = 1;
            s.dLapPauseTime = pause;
        }
    }
    s.bPauseInNode = node->bPauseInNode;
    s.dNodePauseTime = node->dPauseTime;
    // A blocker marks a non-looping mover stopped, and Advance's loop breaks on the mark before
    // walking any further.
    if (node->bBlocker && s.bStopAtEnd) s.bStopMarked = 1;
    // Variables are set or unset, and the action fired, on every arrival, including the arrival at
    // the start node.
    if (node->szGameAiSet[0]) worldhooks::Installed().SetVariable(node->szGameAiSet, h);
    if (node->szGameAiUnset[0]) worldhooks::Installed().UnsetVariable(node->szGameAiUnset, h);
    if (node->szGiveActionToMesh[0]) g_Engine.FireAction(node->szGiveActionToMesh, 0);
}

namespace {

// A running pause takes the time first: true while time is left for moving.
bool AbsorbPause(uint8_t* running, double* pause, double* t) {
    if (!*running) return true;
    // With a pause of 0.3 and t of 0.5, t becomes 0.2 and the pause ends. With a pause of 0.5 and
    // t of 0.2, 0.3 of the pause is left and t becomes 0.
    if (*pause > *t) {
        *pause -= *t;
        *t = 0;
        return false;
    }
    *t -= *pause;
    *pause = 0;
    *running = 0;
    return true;
}

void PrintInternalError(const ObjectRecord* h, const char* what) {
    // h must not be null; Advance only calls this with a valid record.
    const ObjectSubRecord& s = h->BezierState;
    g_Console.Print(" ");
    g_Console.Print(what);
    g_Console.Print("Problematic object name:");
    g_Console.Print(ObjectName(h));
    if (s.pStartNode) {
        g_Console.Print("Bezier start node name:");
        g_Console.Print(s.pStartNode->szName);
    }
    g_Console.Print(" ");
}

// The direction the mover faces: from a point on the previous sample step to
// the point at the same fraction of the next one.
math::Vec3 FacingDirection(const BezierNode* node, uint32_t i, float fraction) {
    const math::Vec3* p = node->vPoints;
    math::Vec3 previous;
    // On the first step the previous point is pushed back along the incoming direction by (1 -
    // fraction), so the facing turns smoothly across the node boundary.
    if (i == 0)
        previous = p[0] - node->vIncoming * (1.0f - fraction);
    else
        previous = math::Vec3Lerp(p[i - 1], p[i], fraction);
    math::Vec3 next;
    // On the last step the next point comes from the next node's first step. At the end of a path
    // it falls back to the node's own position.
    if (i + 2 < node->dwNumPoints)
        next = math::Vec3Lerp(p[i + 1], p[i + 2], fraction);
    else if (const BezierNode* n = node->pNextInPath)
        next = math::Vec3Lerp(n->vPoints[0], n->vPoints[1], fraction);
    else
        next = node->vPosition;
    return next - previous;
}

} // namespace

void BezierMgr::Advance(ObjectRecord* h, double t) {
    if (!h) return;
    ObjectSubRecord& s = h->BezierState;
    // The start node is looked up on first use. An empty name returns quietly, while a name that
    // is not found prints an error on every call.
    if (!s.pStartNode) {
        s.pStartNode = FindNode(h->Bezier.szStartNode);
        if (!s.pStartNode) {
            if (!h->Bezier.szStartNode[0]) return;
            g_Console.Print(" ");
            g_Console.Print("ERROR: Start bezier node not found!");
            g_Console.Print("Bad node name:");
            g_Console.Print(h->Bezier.szStartNode);
            g_Console.Print("Bad object name:");
            g_Console.Print(ObjectName(h));
            g_Console.Print(" ");
            return;
        }
    }
    if (!s.pCurrentNode) s.pCurrentNode = s.pStartNode;
    BezierNode* node = s.pCurrentNode;
    if (node->dwNumPoints < 2) {
        PrintInternalError(h, "BezierMgr.cpp: Internal ERROR: (p->iAktPointInNode+1)>=pNode->iNumPoints");
        return;
    }
    // Keeps i + 1 a valid sample after a node change or a state left over from before.
    if (s.dwSampleIndex >= node->dwNumPoints - 1) s.dwSampleIndex = node->dwNumPoints - 2;

    // Speed modes scale the time.
    if (s.dwSpeedMode == 1) {
        if (s.fSpeedModeValue > 0)
            s.fSpeedFactor = std::fmax(0.0f, s.fSpeedFactor - float(t) / s.fSpeedModeValue);
        t *= s.fSpeedFactor;
    } else if (s.dwSpeedMode == 2) {
        if (s.fSpeedModeValue > 0) s.fSpeedFactor += float(t) / s.fSpeedModeValue;
        if (s.fSpeedFactor >= 1.0f) {
            s.fSpeedFactor = 1.0f;
            s.dwSpeedMode = 0;
        }
        t *= s.fSpeedFactor;
    }

    // A path of no length would send the mover round for ever: two returns to
    // the start node without any way covered end the step. Speeds and times
    // from data may be anything: a step walks every sample of the paths at
    // most twice, and a speed or time that is not a number ends it.
    int emptyLaps = 0;
    // Each pass either finishes inside a segment or moves past one segment, so the budget covers
    // every sample twice.
    for (uint32_t budget = 2 * m_dwNumPoints + 2; budget > 0; --budget) {
        if (!AbsorbPause(&s.bLapPause, &s.dLapPauseTime, &t)) break;
        if (s.bStopMarked) break;
        if (!AbsorbPause(&s.bPauseInNode, &s.dNodePauseTime, &t)) break;
        // Zero or NaN speed or time ends the step.
        if (!(s.dSpeed > 0) || !(t > 0)) break;
        node = s.pCurrentNode;
        const uint32_t i = s.dwSampleIndex;
        const double way = t * s.dSpeed;
        const double segment = math::Vec3Length(node->vPoints[i + 1] - node->vPoints[i]);
        // For example, a segment of 1.0 with 0.4 already covered, speed 2 and t 0.5 gives a way of
        // 1.0. That is not below 1.0, so the remaining 0.6 is used up, t drops by 0.3 to 0.2, and
        // the next segment is walked.
        if (s.dDistanceInSegment + way < segment) {
            s.dDistanceInSegment += way;
            s.dDistanceInNode = std::fmin(s.dDistanceInNode + way, node->dLength);
            break;
        }
        const double rest = segment - s.dDistanceInSegment;
        if (rest > 0) emptyLaps = 0;
        t -= rest / s.dSpeed;
        s.dDistanceInNode = std::fmin(s.dDistanceInNode + rest, node->dLength);
        s.dDistanceInSegment = 0;
        ++s.dwSampleIndex;
        // Speed blends towards the next node's; a node of no length keeps its own.
        const float own = node->fValues[0];
        const float next = node->pNextInPath ? node->pNextInPath->fValues[0] : own;
        // For example, with an own speed of 2, a next speed of 4 and half the node covered, the
        // speed becomes 3.
        s.dSpeed = node->dLength > 0 ? own + (next - own) * (s.dDistanceInNode / node->dLength) : own;

        if (s.dwSampleIndex + 1 < node->dwNumPoints) continue;
        // The node's last segment is done.
        if (BezierNode* nextNode = node->pNextInPath) {
            if (nextNode == s.pStartNode && ++emptyLaps > 2) break;
            NodeArrival(h, nextNode);
            // With a lap limit of 2, the start counts as lap 1 and the first return as lap 2. The
            // second return makes it 3, so the mover stops after two full rounds.
            if (nextNode == s.pStartNode && h->Bezier.dwLapLimit && s.dwLapCounter > h->Bezier.dwLapLimit) {
                s.bMoving = 0;
                break;
            }
        } else {
            // At the end of an open path the mover jumps back to the start node. With a limit of
            // 2, the first end gives lap 2 and the second end stops the mover.
            s.dDistanceInNode = 0;
            s.dwSampleIndex = 0;
            if (h->Bezier.dwLapLimit && s.dwLapCounter >= h->Bezier.dwLapLimit) {
                // A stopped mover is left on its last segment, at distance 0 into it.
                s.dwSampleIndex = node->dwNumPoints - 2;
                s.dDistanceInSegment = 0;
                s.bMoving = 0;
                break;
            }
            if (++emptyLaps > 2) break;
            NodeArrival(h, s.pStartNode);
        }
    }

    node = s.pCurrentNode;
    if (!node) {
        PrintInternalError(h, "BezierMgr.cpp: Internal ERROR: pNode is NULL");
        return;
    }
    const uint32_t i = s.dwSampleIndex;
    if (i + 1 >= node->dwNumPoints) {
        PrintInternalError(h, "BezierMgr.cpp: Internal ERROR: (p->iAktPointInNode+1)>=pNode->iNumPoints");
        return;
    }
    const math::Vec3 a = node->vPoints[i], b = node->vPoints[i + 1];
    const double segment = math::Vec3Length(b - a);
    const float fraction = segment > 0 ? float(s.dDistanceInSegment / segment) : 0.0f;
    // The position is interpolated along the current sample step by the distance covered in it.
    s.vPosition = segment > 0 ? math::Vec3Lerp(a, b, fraction) : a;

    // Facing is only changed when following; a nearly zero direction leaves the orientation as it
    // was read.
    if (!node->bDontFollow) {
        const math::Vec3 dir = FacingDirection(node, i, fraction);
        if (math::Vec3LengthSq(dir) > 1e-12f) {
            orientation path;
            path.SetDirection(math::Vec3Normalize(dir));
            // The interpolation rotation moves towards the next node's over the node.
            float interp[3];
            const BezierNode* next = node->pNextInPath;
            const float progress = node->dLength > 0 ? float(s.dDistanceInNode / node->dLength) : 0.0f;
            for (int k = 0; k < 3; ++k) {
                const float to = next ? next->fInterpolationRotation[k] : node->fInterpolationRotation[k];
                interp[k] =
                    node->fInterpolationRotation[k] + (to - node->fInterpolationRotation[k]) * progress;
            }
            const math::Quat fixed = math::QuatRotationYawPitchRoll(math::ToRadian(node->fFixedRotation[0]),
                                                                    math::ToRadian(node->fFixedRotation[1]),
                                                                    math::ToRadian(node->fFixedRotation[2]));
            const math::Quat turn = math::QuatRotationYawPitchRoll(
                math::ToRadian(interp[0]), math::ToRadian(interp[1]), math::ToRadian(interp[2]));
            // The fixed and interpolated turns are applied on top of the facing along the path.
            const math::Quat q = math::QuatMultiply(math::QuatMultiply(fixed, turn), path.quaternion);
            s.Orientation.SetQuaternion(q);
        }
    }
}

void BezierMgr::ListMover(const ObjectRecord* h) {
    // Slots outside the array are ignored. The list stays sorted with no duplicates: inserting 7
    // into 2, 5, 9 moves 9 up one and gives 2, 5, 7, 9.
    if (!h || h->iIndex < 0 || h->iIndex >= MAX_MOVERS) return;
    int* end = m_iMovers + m_iMoverCount;
    int* at = std::lower_bound(m_iMovers, end, h->iIndex);
    if (at != end && *at == h->iIndex) return;
    std::copy_backward(at, end, end + 1);
    *at = h->iIndex;
    ++m_iMoverCount;
}

void BezierMgr::UpdateObjects(float frameTime) {
    // The listed slots in order, found again after each mover: a node's
    // action may start another object moving, which the walk of every slot
    // met in the same frame when its slot lay above this one.
    for (int last = -1;;) {
        int* end = m_iMovers + m_iMoverCount;
        // The next slot above the last one handled is found again, so removals and insertions made
        // during the loop do not skip or repeat a slot.
        int* next = std::upper_bound(m_iMovers, end, last);
        if (next == end) return;
        last = *next;
        ObjectRecord* h = g_Engine.Object(last);
        // Stopped, freed or unused slots are removed here. last is kept, so the next search still
        // finds the slot that follows.
        if (!h || !h->bUsed || !h->BezierState.bMoving) {
            std::copy(next + 1, end, next);
            --m_iMoverCount;
            continue;
        }
        ObjectSubRecord& s = h->BezierState;
        // Position and facing are read, advanced and written back for each mover in turn.
        GetObjectPosition(h, &s.vPosition);
        GetObjectOrientation(h, &s.Orientation);
        Advance(h, frameTime);
        SetObjectPosition(h, s.vPosition, true);
        SetObjectOrientation(h, s.Orientation);
    }
}
