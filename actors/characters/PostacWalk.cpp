// Characters on the move: walking the path points one straight segment at a
// time (slowed while the body faces across the way, broken off when the
// player shows or comes close, stopped for other bots, choosing the next
// phase at the end), the bots' random next node, the five run styles, the
// runs ordered by the world's actions (to the start of a curve, along it,
// then to the target object) and the phases that move along a curve.
//
// Nothing here allocates: every step works on the character's own record
// and the fixed tables. A run that cannot start leaves the character
// standing in its phase with its console line.
#include <algorithm>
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
#include "world/BezierCamera.h"
#include "world/BezierMgr.h"
#include "world/BezierMoving.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

using postac::kBotStoi;
using postac::Trace;

// The longest frame time by which UpdatePathWalk still moves a character.
constexpr float kLongFrame = 0.5f;
constexpr float kMaxSpeed = 320.0f; // units a second, whatever the phase asks
constexpr float kMaxCarry = 24.0f;  // overshoot carried into the next segment
// Example: a body 60 degrees off its way gives c = 1.5 * 0.5 = 0.75, so d shrinks by a quarter;
// within about 48 degrees c passes 1 and d is kept; near a right angle c drops under 0.1 and d is
// cut to a tenth.
constexpr float kSlowFloor = 0.1f, kSlowScale = 1.5f;
// SomeoneInTheWay: another character within 104 whose flat direction lies within 60 degrees of the
// way (dot at least 0.5) blocks it.
constexpr float kBlockDistance = 104.0f, kBlockDot = 0.5f;
// PlayerCloseAhead: the player under 320 away and within about 78 degrees of the flat facing (dot
// above 0.2).
constexpr float kCloseAhead = 320.0f, kCloseAheadDot = 0.2f;
// RunCheck and CheckRunAndPickStyle stop a bot for these reasons only from path point 4 on, never
// within its first four points.
constexpr uint32_t kCloseAheadPoint = 4;
// A stuck timer at or over 4 forces a new run style.
constexpr float kStuckLimit = 4.0f;
// StartPathSegment's check: a bot phase whose bot timer is under 3 and whose new way points
// against the threat direction stands instead.
constexpr float kThreatWindow = 3.0f;
// BotPickNextNode takes only neighbours within 8 in height of the current node.
constexpr float kHeightStep = 8.0f;
// Rounds of three random slot tries before BotPickNextNode falls back to a plain scan.
constexpr int kPickRounds = 17;
// Search depth handed to FillPathTo for the runs ordered by the world.
constexpr int kRunDepth = 128;
// Partner runs test for blocking and style each time progress crosses a multiple of these: 128 on
// a path, 64 on a curve.
constexpr float kRunCheckEvery = 128.0f, kBezierCheckEvery = 64.0f;
// Curves of length 1 or less are not run; a walked curve stops 4 short of its end.
constexpr float kShortestCurve = 1.0f, kCurveEndMargin = 4.0f;
// A stick run farther than 256 from the camera ignores the break-off tests; a run must cover 64
// before the player-close stops apply.
constexpr float kStickRunCamera = 256.0f, kNearRun = 64.0f;
// Blend time for a newly started run animation.
constexpr float kRunBlend = 0.2f;

// The break-off tests: distances to the player and the run distances after
// which each may end a walk.
constexpr float kFarSight = 2560.0f, kBotNear = 1400.0f, kMeshNear = 640.0f;
constexpr float kRunSeen = 256.0f, kRunBotSeen = 200.0f, kRunBotBack = 160.0f, kRunMesh = 128.0f;
// Bot break-offs: fSeeing above 0.3 with the target behind, or above 1.0 whatever the facing.
constexpr float kSeenBriefly = 0.3f, kSeenLong = 1.0f;
// Range into which a phase's do_gracza is clamped for the closeness test.
constexpr float kCloseMin = 64.0f, kCloseMax = 128.0f;

// One run style: animation and base speed for unarmed and armed characters; the armed column is
// used whenever a held item exists.
struct RunStyle {
    const char* unarmed;
    float unarmedSpeed;
    const char* armed;
    float armedSpeed;
};
// Indexed by iRunStyle from 0 to 4; any other value marks the style as unset.
constexpr RunStyle kRunStyles[5] = {{"biegnie_3", 240.0f, "biegnie_3", 180.0f},
                                    {"biegnie_2", 245.0f, "biegnie_3", 180.0f},
                                    {"biegnie_2", 240.0f, "biegnie_bron_przed_soba", 200.0f},
                                    {"biegnie_3", 240.0f, "podbiega", 210.0f},
                                    {"sprint_srodek", 240.0f, "podbiega", 210.0f}};

// A live character: slot in use, not removed and not dead; only these block ways or nodes.
bool Alive(const strpostac& c) {
    return c.bUsed && !c.bRemoved && !c.bDead;
}

// A cut-scene's letterbox or any scripted camera: the walk's view test
// reaches wider than the characters' cinematic view.
bool CameraScripted() {
    return postac::Cinematic() || g_Engine.m_bScriptedCamera || g_BezierCamera.m_bActive;
}

// The player within 320 and before the character's facing.
bool PlayerCloseAhead(const strpostac* p) {
    const math::Vec3 to = g_Player.m_vPosition - p->vPosition;
    const float length = math::Vec3Length(to);
    if (length >= kCloseAhead) return false;
    // A player at the character's own spot, length zero, counts as not ahead, which also keeps the
    // division from dividing by zero.
    return length > 0 && math::Vec3Dot(math::Vec3FlatNormalize(p->vFacing), to / length) > kCloseAheadDot;
}

// Another live character within reach, before the way (horizontal unit) W.
// The hero double is no body: its record keeps the place it was made at (the
// world's origin) while its marker follows the camera, and it stopped every
// run that passed there.
template <class Table> bool SomeoneInTheWay(const strpostac* p, const Table& table, const math::Vec3& way) {
    for (const strpostac& other : table) {
        if (&other == p || !Alive(other) || other.bFakeHero) continue;
        const math::Vec3 to = other.vPosition - p->vPosition;
        if (math::Vec3Length(to) > kBlockDistance) continue;
        if (math::Vec3Dot(way, math::Vec3FlatNormalize(to)) >= kBlockDot) return true;
    }
    return false;
}

} // namespace

// ---- The path step ---------------------------------------------------------------------------

void PostacMgr::UpdatePathWalk(strpostac* p) {
    // Only live characters with a description and a walk in progress move here.
    if (!p || p->bDead || !p->pDsc || !p->bWalkingPath) return;
    // Without a current node the character is placed on the nearest one and the walk is dropped.
    if (!p->pPlace) {
        g_PathMgr.FindNearestPlace(p);
        p->bWalkingPath = 0;
        return;
    }
    const strFaza* f = p->pFaza;
    // Without a phase, GiveUpOrIdle decides what happens and nothing moves.
    if (!f) {
        GiveUpOrIdle(p);
        return;
    }
    const float dt = m_fFrameTime;
    // A paused frame, one over half a second or a time that is no number
    // moves nothing; the segment, break-off and end logic still run.
    const bool moves = !g_Engine.m_bWorldPaused2 && dt >= 0.0f && dt <= kLongFrame;
    float d = 0;
    if (moves) {
        // Bots run at fBotRunSpeed per second; a phase's force_speed above 1 comes next; otherwise
        // GetRunSpeed's value is used as it is, not scaled by dt.
        if (p->bBot)
            d = p->fBotRunSpeed * dt;
        else if (f->force_speed > 1.0f)
            d = f->force_speed * dt;
        else
            d = GetRunSpeed(p);
        // Only non-bot phases slow down for the body's facing.
        if (!f->bot) {
            // Slowed while the body faces across its way: walking backwards
            // counts as facing it.
            const float c = kSlowScale * std::fabs(math::Vec3Dot(math::Vec3FlatNormalize(p->oBody.forward),
                                                                 math::Vec3FlatNormalize(p->vMoveDirection)));
            if (c < kSlowFloor)
                d *= kSlowFloor;
            else if (c <= 1.0f)
                d *= c;
        }
        // Example: at dt 0.02 no step exceeds 6.4, whatever speed was picked.
        d = std::min(d, kMaxSpeed * dt);
    }
    // fWalkSpeed holds units per second, and zero on a frame that did not move.
    p->fWalkSpeed = moves && dt > 0 ? d / dt : 0.0f;
    p->fSegmentProgress += d;
    p->fRunDistance += d;
    // A bot phase keeps its bot timer at zero while walking and records its move direction as the
    // threat direction that StartPathSegment checks.
    if (f->bot) {
        p->fBotTimer = 0;
        p->vThreatDirection = p->vMoveDirection;
    }
    // The point count is clamped to the array, so indexing stays inside it.
    const uint32_t count = std::min<uint32_t>(p->dwNumPathPoints, postac::kMaxPathPoints);
    uint32_t& i = p->dwNextPathPoint;
    // A segment start past the stored points ends the walk as if it had arrived.
    if (i >= count) {
        EndWalk(p);
        return;
    }
    // Inside the segment the position is interpolated from the segment's start point, and nothing
    // else happens this frame.
    if (p->fSegmentProgress < p->fSegmentLength) {
        p->vPosition = p->vPathPoints[i] + p->vMoveDirection * p->fSegmentProgress;
        return;
    }
    // Example: progress 130 on a segment of length 100 carries 24 into the next, not 30.
    const float carry = std::min(p->fSegmentProgress - p->fSegmentLength, kMaxCarry);
    if (Debug > 3) g_Console.Print2Int(p->szName, " minal wezel, PlusDist == ", int(carry));
    if (Debug > 2) {
        g_Console.Print2Int(p->szName, " mija wezel sciezki ", int(i));
        g_Console.PrintVector("pos == ", p->vPosition.x, p->vPosition.y, p->vPosition.z);
        const math::Vec3& next = p->vPathPoints[std::min<uint32_t>(i + 1, count - 1)];
        g_Console.PrintVector("vPathPoint == ", next.x, next.y, next.z);
    }
    // From here on, i is the start point of the new segment.
    ++i;
    p->fSegmentProgress = carry;

    bool breakOff = BreakOffTests(p);
    if (p->bRunningToStick) {
        // A stick run beyond 256 of the camera keeps going whatever the break-off tests said.
        if (p->fDistanceToCamera > kStickRunCamera) breakOff = false;
        // An estimated stick run that has covered 64 and finds the player close ahead stops and
        // stands in kBotStoi.
        if (p->bWasEstimate && p->fRunDistance > kNearRun && PlayerCloseAhead(p)) {
            p->bWalkingPath = 0;
            SetFaza(p, kBotStoi);
            p->bStopped = 1;
            return;
        }
    }
    // Example: with 5 points, passing point 3 makes i = 4, and 4 + 1 >= 5 ends the walk;
    // nie_przerywaj lets a phase ignore break-offs but not the path's end.
    if (i + 1 >= count || (breakOff && !f->nie_przerywaj)) {
        // A run to a stick marker that reached its last point puts the
        // character in cover there.
        if (p->bRunningToStick && i + 1 >= count && p->hStickMarker) {
            p->pNextPlace = nullptr;
            StickStart(p);
            p->bStopped = 1;
            return;
        }
        EndWalk(p);
        return;
    }
    // The start is copied before ProbeFloor may move the next point onto the floor.
    const math::Vec3 from = p->vPathPoints[i];
    ProbeFloor(p, &p->vPathPoints[i + 1]);
    // RunCheck runs only in bot phases with a target or a partner run, and it returns true when it
    // has stopped the character, which leaves the segment unset.
    if (f->bot) {
        if (!p->hTarget && !p->bPartnerRun) return;
        if (RunCheck(p, false)) return;
    }
    SetUpSegment(p, from, p->vPathPoints[i + 1] - from);
}

bool PostacMgr::BreakOffTests(strpostac* p) {
    const strFaza* f = p->pFaza;
    // D is the distance to the player and R the distance run since the walk started; every test
    // below needs R past its own minimum.
    const float D = p->fDistanceToPlayer, R = p->fRunDistance;
    const bool sees = p->bSeesTarget, inFront = p->bTargetInFront, bot = p->bBot;
    bool breakOff = false;
    // Each test that holds sets the result and traces its line; later tests still run, so several
    // lines may print.
    auto test = [&](bool holds, const char* line) {
        if (!holds) return;
        breakOff = true;
        Trace(p, line);
    };
    // Within 2560 of the player: the shot-estimate test, the cover-estimate test and the bot test
    // for running with its back to the target.
    if (D < kFarSight) {
        test(f->estimate_do_strzalu && R > kRunSeen && sees, " - Do strzalu, widze gracza - przerywam!");
        test(f->estimate_kryjowka && !f->bot && R > kRunSeen && sees && inFront,
             " - EstimateKryjowka, widze gracza - przerywam!");
        test(bot && R > kRunSeen && sees && !inFront, " - bot biegnie plecami - przerywam!");
    }
    // Bot tests: seen for more than 0.3 with the target behind, or for more than 1.0 at any
    // facing, once the run passes 160.
    test(bot && R > kRunBotBack && p->fSeeing > kSeenBriefly && !inFront,
         " - bot - biegnie widoczny plecami do gracza - przerywam!");
    test(bot && R > kRunBotBack && p->fSeeing > kSeenLong,
         " - bot - biegnie widoczny plecami do gracza - przerywam!");
    // This test is skipped under any scripted camera or cinematic view.
    test(!CameraScripted() && D < kMeshNear && f->estimate_do_mesha[0] && R > kRunMesh && sees && inFront,
         " - EstimateDoMesha, blisko gracza - przerywam!");
    test(D < kBotNear && bot && R > kRunBotSeen && sees && inFront,
         " - EstimateDoMesha, blisko gracza - przerywam!");
    // A scripted camera cancels every result so far; only the closeness test after it can still
    // break the walk.
    if (g_Engine.m_bScriptedCamera) breakOff = false;
    // Example: do_gracza 200 gives 128, 0 gives 64 and 100 stays 100.
    const float close = std::clamp(f->do_gracza, kCloseMin, kCloseMax);
    // Non-bot phases stop when the player is nearer than that distance while bHeadingForPlayer,
    // estimate_do_strzalu or estimate_bok is set.
    test(!f->bot && R > kNearRun && D < close &&
             (p->bHeadingForPlayer || f->estimate_do_strzalu || f->estimate_bok),
         " - Blisko gracza - przerywam!");
    return breakOff;
}

void PostacMgr::EndWalk(strpostac* p) {
    // Ending clears the next node and settles the character on the floor and on the nearest node
    // before its next phase is chosen.
    p->pNextPlace = nullptr;
    p->bWalkingPath = 0;
    ProbeFloor(p, &p->vPosition);
    g_PathMgr.FindNearestPlace(p);
    const strFaza* f = p->pFaza;
    // A character that sees its target uses the on_koniec_widzi choice when its phase has one;
    // otherwise it uses the on_koniec choice.
    const char* next =
        (p->bSeesTarget && f && f->on_koniec_widzi_count) ? PickOnKoniecWidzi(p) : PickOnKoniec(p);
    SetFaza(p, next);
    p->bStopped = 1;
}

// Places the character on a segment from from along v, keeping any carried progress along it, and
// turns its facing to the way.
void PostacMgr::SetUpSegment(strpostac* p, const math::Vec3& from, const math::Vec3& v) {
    p->vPosition = from;
    const float length = math::Vec3Length(v);
    p->fSegmentLength = length;
    // A zero-length segment divides by 1 and leaves a zero direction, so the character stays at
    // from.
    p->vMoveDirection = v / (length > 0 ? length : 1.0f);
    p->vFacing = p->vMoveDirection;
    p->vPosition = from + p->vMoveDirection * p->fSegmentProgress;
}

// Ends a walk and stands the character in the bot standing phase on its nearest node.
void PostacMgr::StopIntoBotStoi(strpostac* p) {
    p->bWalkingPath = 0;
    g_PathMgr.FindNearestPlace(p);
    SetFaza(p, kBotStoi);
    p->bStopped = 1;
}

// Returns true only when it stopped the character; otherwise it may just renew the run style.
bool PostacMgr::RunCheck(strpostac* p, bool styleAtFirstPoint) {
    const uint32_t i = p->dwNextPathPoint;
    // Partner runs skip the blocking test; the way runs from the current position to the point
    // after the segment start, clamped to the array.
    if (!p->bPartnerRun) {
        const uint32_t next = std::min<uint32_t>(i + 1, postac::kMaxPathPoints - 1);
        const math::Vec3 way = math::Vec3FlatNormalize(p->vPathPoints[next] - p->vPosition);
        if (SomeoneInTheWay(p, m_Postacie, way) || (i >= kCloseAheadPoint && PlayerCloseAhead(p))) {
            StopIntoBotStoi(p);
            return true;
        }
    }
    // An index past the style table is treated as unset.
    if (p->iRunStyle > 4) p->iRunStyle = -1;
    // A new style is forced after being stuck, when none is set, or at the first point when
    // styleAtFirstPoint asks for it.
    if (p->fStuckTimer >= kStuckLimit || p->iRunStyle < 0 || (styleAtFirstPoint && i == 0)) {
        ChooseRunStyle(p, true);
        p->fStuckTimer = 0;
    }
    return false;
}

// ---- Starting a walk -------------------------------------------------------------------------

void PostacMgr::StartPathSegment(strpostac* p, bool check) {
    if (!p || !p->pPlace || !p->pFaza) return;
    const uint32_t nodes = std::min<uint32_t>(p->dwNumPathPlaces, postac::kMaxPathPlaces);
    // With no nodes or fewer than two points the character does not walk.
    if (nodes == 0 || p->dwNumPathPoints < 2) {
        p->bWalkingPath = 0;
        return;
    }
    // The walk heads for the node after the one it starts at.
    p->pNextPlace = p->pPathPlaces[nodes > 1 ? 1 : 0];
    p->vPosition = p->vPathPoints[0];
    // The blind-shot count, the progress and run counters and the estimate result all restart with
    // each walk.
    p->dwBlindShots = 0;
    p->fSegmentProgress = 0;
    p->fRunDistance = 0;
    p->dwNextPathPoint = 0;
    p->bStopped = 0;
    p->fSegmentLength = 0;
    // The first segment runs from point 0 to point 1 with zero progress.
    SetUpSegment(p, p->vPathPoints[0], p->vPathPoints[1] - p->vPathPoints[0]);
    p->bWalkingPath = 1;
    p->dwEstimateResult = 0;
    // With check set, a bot threatened less than 3 ago whose new way points away from the threat
    // (dot below zero) switches to kBotStoi.
    if (check && p->pFaza->bot && p->fBotTimer < kThreatWindow &&
        math::Vec3Dot(p->vMoveDirection, p->vThreatDirection) < 0.0f)
        SetFaza(p, kBotStoi);
}

void PostacMgr::BotPickNextNode(strpostac* p) {
    if (!p) return;
    // The old walk is dropped first, so on any failure below the character keeps standing with no
    // path places.
    p->bWalkingPath = 0;
    p->fSegmentLength = p->fSegmentProgress = 0;
    p->dwNumPathPlaces = 0;
    strPlace* here = p->pPlace;
    // Without a node the character is only placed on the nearest one; a later call can pick from
    // there.
    if (!here) {
        g_PathMgr.FindNearestPlace(p);
        return;
    }
    // A usable neighbour exists, is enabled and lies within 8 in height.
    auto usable = [&](int slot) {
        const strPlace* n = here->pNeighbours[slot];
        return n && n->bEnabled && std::fabs(n->vRealPosition.y - here->vRealPosition.y) <= kHeightStep;
    };
    // A neighbour another live character stands at is taken.
    auto blocked = [&](int slot) {
        const strPlace* n = here->pNeighbours[slot];
        for (const strpostac& other : m_Postacie)
            if (&other != p && Alive(other) && other.pPlace == n) return true;
        return false;
    };
    // Maps any slot, negative ones too, into 0 to kSlots - 1; with 8 slots, -1 becomes 7 and 9
    // becomes 1.
    auto wrap = [](int slot) { return ((slot % paths::kSlots) + paths::kSlots) % paths::kSlots; };
    // s is the slot matching the current move direction, so the first tries keep close to straight
    // on.
    const int s = paths::DirectionToSlot(p->vMoveDirection);
    int chosen = -1;
    for (int round = 0; round < kPickRounds && chosen < 0; ++round) {
        // first moves s by -1, 0 or +1, with 0 twice as likely; second moves first by up to 2
        // either way; third is any slot from 0 to 7.
        const int first = wrap(s + (os::Rand() & 1) - (os::Rand() & 1));
        const int second = wrap(first + os::Rand() % 3 - os::Rand() % 3);
        const int third = os::Rand() & 7;
        for (const int slot : {first, second, third})
            if (chosen < 0 && usable(slot) && !blocked(slot)) chosen = slot;
    }
    // Fallback: the first usable slot going round from s, this time ignoring other characters.
    for (int k = 0; k < paths::kSlots && chosen < 0; ++k)
        if (usable(wrap(s + k))) chosen = wrap(s + k);
    // With no usable neighbour the character stays without a walk.
    if (chosen < 0) return;
    strPlace* next = here->pNeighbours[chosen];
    p->pPathPlaces[0] = here;
    p->pPathPlaces[1] = next;
    p->dwNumPathPlaces = 2;
    // The points end at the chosen node, not at the goal of an older search.
    p->pGoalPlace = next;
    p->vGoalPosition = next->vRealPosition;
    // Points are built between the two nodes, and the walk starts with the threat check on.
    g_PathMgr.CreatePathPoints(p);
    StartPathSegment(p, true);
}

// ---- Run styles ------------------------------------------------------------------------------

void PostacMgr::ChooseRunStyle(strpostac* p, bool forced) {
    if (!p) return;
    // A call is also treated as forced when the stored style is unset or out of range or the lock
    // is not set.
    forced = forced || p->iRunStyle < 0 || p->iRunStyle > 4 || !p->bRunStyleLock;
    // Later rules override earlier ones. Example: r = 1 with the player 1500 away and seen 2.5 ago
    // gives 4; seen 9 ago with r = 1 gives 0 or 1, which becomes 3 or 4 if a hit is pending;
    // bForcedSprint overrides all of them.
    const int r = os::Rand() % 5;
    int style = (os::Rand() & 1) ? 2 : 3;
    const float D = p->fDistanceToPlayer, since = p->fSinceSeen;
    if (r == 0 || (since < 2.0f && D < 640.0f)) style = 4;
    if (r < 3 && D < 2000.0f && since < 3.0f) style = 4;
    if (!p->bWillHit) style = 4;
    if (since > 8.0f && r < 3) style = (os::Rand() & 1) ? 0 : 1;
    if (p->bHitPending && style < 2) style = (os::Rand() & 1) ? 3 : 4;
    if (p->bForcedSprint) style = 4;
    // An unforced call that lands on the current style changes nothing.
    if (!forced && style == p->iRunStyle) return;

    const bool armed = p->pHeldItem != nullptr;
    const RunStyle& s = kRunStyles[style];
    char animation[64];
    ResolveRunAnimation(p, animation, sizeof animation, armed ? s.armed : s.unarmed);
    ObjectRecord* model = p->hObjects[0];
    // The animation restarts only when the resolved name differs, case ignored, from the one
    // playing.
    if (model && StrCmpNoCase(animation, p->szAnimation) != 0) {
        SetObjectAnimation(model, animation, true, kRunBlend, 1.0);
        CopyCut(p->szAnimation, sizeof p->szAnimation, animation);
        p->bAnimationLoop = 1;
    }
    // Armed speeds get the factor 1.2, so style 2 armed runs at 200 * 1.2 = 240; unarmed speeds
    // get 1.1 plus a RandomFloat(0.2) part.
    const float factor = armed ? 1.2f : 1.1f + RandomFloat(0.2f);
    p->fBotRunSpeed = (armed ? s.armedSpeed : s.unarmedSpeed) * factor;
    // The style is kept, so that the same style is not started again.
    p->iRunStyle = style;
    p->bRunStyleLock = 1;
    p->fStuckTimer = 0;
}

bool PostacMgr::CheckRunAndPickStyle(strpostac* p, bool forced) {
    if (!p) return false;
    const uint32_t count = std::min<uint32_t>(p->dwNumPathPoints, postac::kMaxPathPoints);
    const uint32_t i = p->dwNextPathPoint;
    // The way is the current direction, or toward the next point when not on a partner run and a
    // next point exists.
    math::Vec3 way = math::Vec3FlatNormalize(p->vMoveDirection);
    if (!p->bPartnerRun && i + 1 < count) way = math::Vec3FlatNormalize(p->vPathPoints[i + 1] - p->vPosition);
    // A moving character with someone in the way: a partner run only sets bRunBlocked and keeps
    // going, while any other run stops.
    if (!p->bStopped && SomeoneInTheWay(p, m_Postacie, way)) {
        if (p->bPartnerRun) {
            p->bRunBlocked = 1;
        } else {
            StopIntoBotStoi(p);
            return true;
        }
    }
    // A bot phase from point 4 on that can shoot stops and stands.
    if (p->pFaza && p->pFaza->bot && !p->bPartnerRun && i >= kCloseAheadPoint && p->bCanShoot) {
        StopIntoBotStoi(p);
        return true;
    }
    if (p->iRunStyle > 4) p->iRunStyle = -1;
    // Otherwise the style is renewed only when forced, at point 0, after being stuck, or when none
    // is set.
    if (!forced && i != 0 && p->fStuckTimer < kStuckLimit && p->iRunStyle >= 0) return false;
    ChooseRunStyle(p, true);
    p->fStuckTimer = 0;
    return false;
}

// ---- Runs ordered by the world ----------------------------------------------------------------

void PostacMgr::RunToByName(const char* name, const char* target, const char* bezier, const char* phase0,
                            const char* phase1) {
    if (Debug > 0) g_Console.Print4("Postac ", name ? name : "", " run to ", target ? target : "");
    strpostac* p = nullptr;
    // The first live character whose name matches, case ignored, is sent on the run.
    for (strpostac& c : m_Postacie)
        if (Alive(c) && name && StrCmpNoCase(c.szName, name) == 0) {
            p = &c;
            break;
        }
    if (!p) {
        g_Console.Printf("Nie znalazlem postaci \"%s\" do biegania!", name ? name : "");
        return;
    }
    PostacRunTo(p, target, bezier, phase0, phase1);
}

void PostacMgr::PostacRunTo(strpostac* p, const char* target, const char* bezier, const char* phase0,
                            const char* phase1) {
    if (!p) return;
    // A run needs the character's current node and an existing target object; if either is
    // missing, the character stays as it was and a console line is printed.
    if (!p->pPlace) {
        g_Console.Print("Nie znalazlem place dla postaci!");
        return;
    }
    ObjectRecord* h = target && *target ? g_Engine.FindObjectByName(target) : nullptr;
    if (!h) {
        g_Console.Printf("Nie ma mesha docelowego \"%s\" do biegania postaci!", target ? target : "");
        return;
    }
    if (Debug > 0) g_Console.Print3(p->szName, " start running to ", target);
    // The old path, the failed-estimate count, the suspension and any stick run are cleared before
    // the new run is set up.
    p->bWalkingPath = 0;
    p->dwNumPathPlaces = 0;
    p->dwNumPathPoints = 0;
    p->dwNextPathPoint = 0;
    p->fSegmentLength = p->fSegmentProgress = 0;
    p->dwFailedEstimates = 0;
    p->bSuspended = 0;
    p->bRunningToStick = 0;
    // The distance to the player is refreshed here, before ChooseRunStyle below.
    p->fDistanceToPlayer = math::Vec3Distance(g_Player.m_vPosition, p->vPosition);
    CopyCut(p->szRunTarget, sizeof p->szRunTarget, target);
    CopyCut(p->szRunBezier, sizeof p->szRunBezier, bezier);
    CopyCut(p->szRunPhases[0], sizeof p->szRunPhases[0], phase0);
    CopyCut(p->szRunPhases[1], sizeof p->szRunPhases[1], phase1);

    // dwRunMode 2 runs straight to the target; 0 first runs to the curve's start, after which
    // PartnerUpdatePathRun switches to 1 for the curve itself.
    math::Vec3 goal = h->vPosition;
    p->dwRunMode = 2;
    if (p->szRunBezier[0]) {
        if (Debug > 0) g_Console.Print2("Bezier to use: ", p->szRunBezier);
        const double length = g_BezierMgr.GetPathLength(p->szRunBezier);
        // A curve of length 1 or less is ignored, and the run goes straight to the target.
        if (length > kShortestCurve) {
            if (Debug > 0) g_Console.Print("Do beziera.");
            g_BezierMgr.GetPointOnPath(p->szRunBezier, 0.0, &goal, nullptr);
            p->dwRunMode = 0;
            p->fBezierLength = float(length);
            p->fBezierDistance = 0;
        }
    } else if (Debug > 0) {
        g_Console.Print("No Bezier");
    }
    // iRunStyle -1 marks the style as unset until ChooseRunStyle runs below.
    p->iRunStyle = -1;
    g_PathMgr.FillPathTo(p->pPlace, goal, p, kRunDepth);
    if (p->dwNumPathPoints < 2) {
        g_Console.Print("Znalezienie sciezki do beziera FAILED!");
        p->dwNumPathPoints = 0;
    }
    if (Debug > 0) g_Console.Printf("Droga znaleziona, dwPathPoints == %u", p->dwNumPathPoints);
    // The goal is appended twice, the second copy raised by 1, while room remains; a 5-point path
    // becomes 7 points ending at the goal.
    for (const float raise : {0.0f, 1.0f})
        if (p->dwNumPathPoints < postac::kMaxPathPoints)
            p->vPathPoints[p->dwNumPathPoints++] = goal + math::Vec3{0.0f, raise, 0.0f};
    StartPathSegment(p, false);
    // Without a way there the run would carry the character along the
    // appended goal points, through whatever stands between: it stays.
    if (!p->bWalkingPath) return;
    // Only a walk that has started becomes a partner run to the target object.
    p->bPartnerRun = 1;
    p->bRunningToMesh = 1;
    p->bRunBlocked = 0;
    ChooseRunStyle(p, true);
    p->fStuckTimer = 0;
}

void PostacMgr::PartnerUpdateRunTo(strpostac* p) {
    if (!p) return;
    // Mode 1 follows the curve; modes 0 and 2 walk path points.
    if (p->dwRunMode == 1) {
        PartnerUpdateBezierRun(p);
        return;
    }
    PartnerUpdatePathRun(p);
}

// Ends a partner run; the phase is left to the caller.
void PostacMgr::EndRun(strpostac* p) {
    p->bPartnerRun = 0;
    p->bRunningToMesh = 0;
    p->bWalkingPath = 0;
}

void PostacMgr::PartnerUpdatePathRun(strpostac* p) {
    if (!p->bWalkingPath) {
        EndRun(p);
        return;
    }
    const uint32_t count = std::min<uint32_t>(p->dwNumPathPoints, postac::kMaxPathPoints);
    uint32_t& i = p->dwNextPathPoint;
    // GetRunSpeed's value is added on each call, not scaled by frame time.
    const float speed = GetRunSpeed(p);
    // Example: progress 120 plus 15 crosses 128, so the run check runs once on this call.
    const int before = int(p->fSegmentProgress / kRunCheckEvery);
    p->fSegmentProgress += speed;
    const int after = int(p->fSegmentProgress / kRunCheckEvery);
    // Checks need a phase and either a target or a partner run.
    const bool checks = p->pFaza && (p->hTarget || p->bPartnerRun);
    if (before != after && checks && RunCheck(p, true)) return;
    if (i < count && p->fSegmentProgress < p->fSegmentLength) {
        p->vPosition = p->vPathPoints[i] + p->vMoveDirection * p->fSegmentProgress;
        return;
    }
    // Unlike the path walk, the overshoot past a segment is carried in full into the next one.
    p->fSegmentProgress = std::max(p->fSegmentProgress - p->fSegmentLength, 0.0f);
    ++i;
    // With the last segment reached, the character stands at the final point, settled on the
    // floor.
    if (i + 1 >= count) {
        p->pNextPlace = nullptr;
        if (count) p->vPosition = p->vPathPoints[count - 1];
        ProbeFloor(p, &p->vPosition);
        // Mode 0 has reached the curve's start: mode 1 takes over on the next call from the
        // fBezierDistance set when the run began.
        if (p->dwRunMode == 0) {
            p->dwRunMode = 1;
            p->fSegmentProgress = 0;
            return;
        }
        // Mode 2 has reached the target: the run ends, and the first run phase is set if one was
        // given.
        ResetPath(p);
        EndRun(p);
        if (p->szRunPhases[0][0]) SetFaza(p, p->szRunPhases[0]);
        p->bStopped = 1;
        p->bWalkingPath = 0;
        return;
    }
    const math::Vec3 from = p->vPathPoints[i];
    ProbeFloor(p, &p->vPathPoints[i + 1]);
    if (checks && RunCheck(p, true)) return;
    SetUpSegment(p, from, p->vPathPoints[i + 1] - from);
}

void PostacMgr::PartnerUpdateBezierRun(strpostac* p) {
    // The same crossing test as the path run, every 64 along the curve.
    const int before = int(p->fBezierDistance / kBezierCheckEvery);
    p->fBezierDistance += GetRunSpeed(p);
    const bool end = p->fBezierDistance >= p->fBezierLength;
    if (end) {
        g_Console.Print2(p->szName, " koniec ruchu po bezierze");
        // At the end the distance is held 1 short of the curve's length, but never below zero.
        p->fBezierDistance = std::max(p->fBezierLength - 1.0f, 0.0f);
    }
    math::Vec3 point = p->vPosition, direction = p->vMoveDirection;
    g_BezierMgr.GetPointOnPath(p->szRunBezier, p->fBezierDistance, &point, &direction);
    p->vPosition = point;
    // Only the flat part of the curve's direction is kept for movement and facing.
    p->vMoveDirection = math::Vec3FlatNormalize(direction);
    p->vFacing = p->vMoveDirection;
    if (end || int(p->fBezierDistance / kBezierCheckEvery) != before) CheckRunAndPickStyle(p, false);
    if (!end) return;
    // At the end a path is found from the nearest node to the target object, and the run continues
    // in mode 2.
    ObjectRecord* h = g_Engine.FindObjectByName(p->szRunTarget);
    if (!h) {
        g_Console.Print3("Nie ma mesha docelowego ", p->szRunTarget, " dla biegania postaci!");
        EndRun(p);
        return;
    }
    p->dwRunMode = 2;
    g_PathMgr.FindNearestPlace(p);
    g_PathMgr.FillPathTo(p->pPlace, h->vPosition, p, kRunDepth);
    StartPathSegment(p, false);
    p->bPartnerRun = 1;
    if (Debug > 0) g_Console.Print2(p->szName, " - Odpalam dobieganie do docelowego mesha");
}

// ---- Phases along a curve ------------------------------------------------------------------------

void PostacMgr::StartBezierMove(strpostac* p) {
    const strFaza* f = p ? p->pFaza : nullptr;
    ObjectRecord* model = p ? p->hObjects[0] : nullptr;
    if (!f || !f->bezier[0] || !model) return;
    CopyCut(p->szBezier, sizeof p->szBezier, f->bezier);
    // A flight hands the curve to the model's own curve motion, and UpdateBezier then follows the
    // model.
    if (f->bezier_flight) {
        BezierMovingParams params;
        params.bActive = 1;
        // A single pass stops after its first lap; otherwise the flight goes round.
        params.bLoops = f->bezier_once ? 0 : 1;
        params.dwLapLimit = f->bezier_once ? 1 : 0;
        CopyCut(params.szStartNode, sizeof params.szStartNode, f->bezier);
        SetObjectBezierMovingParams(model, params);
        StartObjectBezierMoving(model);
        p->bBezierFlight = 1;
        p->bBezierMoving = 1;
        return;
    }
    // Otherwise UpdateBezier walks the character along the curve itself.
    p->bBezierFlight = 0;
    p->fBezierLength = float(g_BezierMgr.GetPathLength(f->bezier));
    p->fBezierDistance = 0;
    p->bBezierMoving = 1;
    // Written as !(length > 1), so a length that is no number also ends the move at once.
    if (!(p->fBezierLength > kShortestCurve)) {
        g_Console.Print3("Bezier ", f->bezier, " za krotki!");
        EndOfBezierAnimation(p);
    }
}

void PostacMgr::EndOfBezierAnimation(strpostac* p) {
    // Only a moving character ends, so a second call does nothing.
    if (!p || !p->bBezierMoving) return;
    p->bBezierMoving = 0;
    // A flight only stops the model's motion; the caller picks the next phase.
    if (p->bBezierFlight) {
        p->bBezierFlight = 0;
        if (p->hObjects[0]) StopObjectBezierMoving(p->hObjects[0]);
        return;
    }
    // A walked curve ends its phase through EndOfPhase.
    ResetPath(p);
    EndOfPhase(p);
}

void PostacMgr::UpdateBezier(strpostac* p) {
    ObjectRecord* model = p ? p->hObjects[0] : nullptr;
    if (!model || !p->bBezierMoving) return;
    UpdateTargetsAndVisParams(p, true);
    if (p->bBezierFlight) {
        // A flight copies the model's position until its motion stops, then sets on_koniec_bezier
        // or, without one, the description's default phase.
        p->vPosition = model->vPosition;
        if (IsObjectBezierMoving(model)) return;
        const strFaza* f = p->pFaza;
        EndOfBezierAnimation(p);
        ResetPath(p);
        const char* next =
            f && f->on_koniec_bezier[0] ? f->on_koniec_bezier : (p->pDsc ? p->pDsc->default_faza : "");
        SetFaza(p, next);
        return;
    }
    p->fBezierDistance += GetRunSpeed(p);
    // Example: a curve of length 500 stops at 496, and one shorter than 4 stops at 0.
    const float last = p->fBezierLength - kCurveEndMargin;
    const bool end = p->fBezierDistance >= last;
    if (end) p->fBezierDistance = std::max(last, 0.0f);
    math::Vec3 point = p->vPosition, direction = p->vFacing;
    g_BezierMgr.GetPointOnPath(p->szBezier, p->fBezierDistance, &point, &direction);
    const math::Vec3 flat = math::Vec3FlatNormalize(direction);
    // The curve point is settled on the floor before the character moves there and turns toward
    // the flat direction.
    ProbeFloor(p, &point);
    p->vPosition = point;
    p->oStart.InitDirection(flat);
    p->vFacing = flat;
    TurnTowardsFacing(p);
    SetPosition(p, p->vPosition, p->oBody);
    // The end is handled after the final placement, so the character stands at the stop point when
    // its phase ends.
    if (end) EndOfBezierAnimation(p);
}
