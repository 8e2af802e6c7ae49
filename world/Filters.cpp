/*
 * Implements the filters declared alongside as single short-circuit chains of the helpers below,
 * so the cheap null test runs first and later tests never see a null record. Several filters build
 * on others: 3 on 2, 9 on 8, 12 and 14 on 11, 13 on 12, and the static-mesh filter on 15. Filter
 * 16 takes its excluded objects and kind switches from g_RayTestFilter, not from its second
 * argument.
 */
#include "world/Filters.h"

#include "world/ObjectAction.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

RayTestFilterSettings g_RayTestFilter;

namespace {

// Flag values are tested as masks: any set bit of the mask counts.
constexpr uint32_t kDeadOrHidden = 0x2000;
constexpr uint32_t kVisible = 1;
constexpr uint32_t kFlag2Excluded = 0x20000000;

// The player object is asked of the installed world hooks on each call, so a filter always
// compares against the current player.
bool IsPlayer(const ObjectRecord* h) {
    return h == worldhooks::Installed().PlayerObject();
}
bool DeadOrHidden(const ObjectRecord* h) {
    return (h->dwFlags & kDeadOrHidden) != 0;
}
// A whole-word compare: a record whose kind word is 136 is not kind 8 here, though it has bit 8
// set.
bool Kind(const ObjectRecord* h, uint32_t kind) {
    return h->dwKindFlags == kind;
}
// The ladder byte of the action block.
bool PassThrough(const ObjectRecord* h) {
    return h->pAction && (h->pAction->dwLadder & 0xFF) != 0;
}
// The action-on-look byte.
bool PassThrough2(const ObjectRecord* h) {
    return h->pAction && h->pAction->bActionOnLook != 0;
}
bool IsMeshOrSkin(const ObjectRecord* h) {
    return h->dwType == OT_MESH || h->dwType == OT_SKINMESH;
}

} // namespace

// Rejects every candidate, whatever is passed.
bool ObjectFilter1(ObjectRecord*, ObjectRecord*) {
    return false;
}

bool ObjectFilter2(ObjectRecord* c, ObjectRecord*) {
    // The excluded record is not compared here, so filters 2 and 3 can return it.
    return c && !IsPlayer(c) && !Kind(c, 128) && !PassThrough(c) && !DeadOrHidden(c);
}

bool ObjectFilter3(ObjectRecord* c, ObjectRecord* excluded) {
    return ObjectFilter2(c, excluded) && !PassThrough2(c);
}

bool ObjectFilter4(ObjectRecord* c, ObjectRecord* excluded) {
    return c && !IsPlayer(c) && c != excluded && c->dwType != OT_SKINMESH && !Kind(c, 8) && !PassThrough(c) &&
           !DeadOrHidden(c);
}

bool ObjectFilter5(ObjectRecord* c, ObjectRecord* excluded) {
    return c && !IsPlayer(c) && c != excluded && !Kind(c, 16) && !Kind(c, 32) && !Kind(c, 8) &&
           !PassThrough(c) && !DeadOrHidden(c);
}

bool ObjectFilter6(ObjectRecord* c, ObjectRecord* excluded) {
    return c && c != excluded && !IsPlayer(c) && !DeadOrHidden(c) && !(c->dwFlags2 & kFlag2Excluded) &&
           (c->dwFlags & kVisible) && c->bWorldObject;
}

bool ObjectFilter7(ObjectRecord* c, ObjectRecord* excluded) {
    return c && c != excluded && c->dwType != OT_SKINMESH && !IsPlayer(c) && !DeadOrHidden(c) &&
           c->bWorldObject;
}

bool ObjectFilter8(ObjectRecord* c, ObjectRecord* excluded) {
    return c && c != excluded && !DeadOrHidden(c) && !PassThrough(c);
}

bool ObjectFilter9(ObjectRecord* c, ObjectRecord* excluded) {
    return ObjectFilter8(c, excluded) && !PassThrough2(c);
}

bool ObjectFilter10(ObjectRecord* c, ObjectRecord* excluded) {
    return c && c != excluded && !DeadOrHidden(c);
}

bool ObjectFilter11(ObjectRecord* c, ObjectRecord* excluded) {
    return c && !IsPlayer(c) && c != excluded && !DeadOrHidden(c) && IsMeshOrSkin(c) && !PassThrough(c);
}

bool ObjectFilter12(ObjectRecord* c, ObjectRecord* excluded) {
    return ObjectFilter11(c, excluded) && c->dwRigidBody == 0;
}

bool ObjectFilter13(ObjectRecord* c, ObjectRecord* excluded) {
    return ObjectFilter12(c, excluded) && !Kind(c, 16);
}

bool ObjectFilter14(ObjectRecord* c, ObjectRecord* excluded) {
    return ObjectFilter11(c, excluded) && !PassThrough2(c);
}

bool ObjectFilter15(ObjectRecord* c, ObjectRecord* excluded) {
    // Unlike Kind, this tests the single bit 8, so both kind 8 and kind 136 are rejected.
    return c && !IsPlayer(c) && !DeadOrHidden(c) && c != excluded && c->dwType == OT_MESH && !Kind(c, 2) &&
           !Kind(c, 32) && !(c->dwKindFlags & 8) && !PassThrough(c);
}

bool ObjectFilter_StaticMeshes(ObjectRecord* c, ObjectRecord* excluded) {
    return ObjectFilter15(c, excluded);
}

bool ObjectFilter16(ObjectRecord* c, ObjectRecord*) {
    const RayTestFilterSettings& s = g_RayTestFilter;
    // The settings are read at call time and nothing here resets them, so a ray test must fill all
    // five fields before the query runs.
    if (!c || c == s.hExcluded1 || c == s.hExcluded2 || DeadOrHidden(c)) return false;
    if (s.bSkipKind4 && Kind(c, 4)) return false;
    if (s.bSkipKinds2And32 && (Kind(c, 2) || Kind(c, 32))) return false;
    if (s.bSkipKind16 && Kind(c, 16)) return false;
    return !PassThrough(c) && !c->bIgnoresHits;
}
