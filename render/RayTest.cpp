/*
 * Runs the world ray test by putting the caller's exclusions and kind switches into the shared
 * g_RayTestFilter, then handing a SegmentQuery with ObjectFilter16 to g_IntersectSegment. TestRay
 * holds the path both entry points share. RayTestWorld asks for the hit and writes its point and
 * normal back into the caller's vectors. RayTestWorldBlocked asks for any hit and keeps only
 * whether there was one.
 */
#include "render/RayTest.h"

#include <cmath>

#include "app/Records.h"
#include "physics/IntersectSegment.h"
#include "world/Filters.h"
#include "world/ObjectRecord.h"

namespace {

// The object's type code of a hit (1 a mesh object, 2 any other), 0 for none.
uint32_t TestRay(const math::Vec3& start, const math::Vec3& end, ObjectRecord* excluded, int32_t skipKind4,
                 ObjectRecord* excluded2, uint8_t skipKinds2And32, uint8_t skipKind16, uint8_t firstSwitch,
                 bool anyHit, SegmentHit* hit) {
    const float manhattan =
        std::fabs(start.x - end.x) + std::fabs(start.y - end.y) + std::fabs(start.z - end.z);
    // Points closer than 1.0 summed over the axes are not tested. For example, (0,0,0) to
    // (0.4,0.3,0.2) sums to 0.9 and returns 0.
    if (manhattan < 1.0f) return 0;

    // The switches travel in the global filter, not the query's argument, which is null.
    g_RayTestFilter.hExcluded1 = excluded;
    g_RayTestFilter.hExcluded2 = excluded2;
    g_RayTestFilter.bSkipKind4 = skipKind4 != 0;
    g_RayTestFilter.bSkipKinds2And32 = skipKinds2And32 != 0;
    g_RayTestFilter.bSkipKind16 = skipKind16 != 0;
    SegmentQuery query;
    query.pStart = &start;
    query.pEnd = &end;
    query.pFilter = ObjectFilter16;
    query.pFilterArgument = nullptr;
    query.bSeeThrough = firstSwitch;
    query.bCoarse = 0;
    query.fCoarseDistance = 5000.0f;
    query.bIncludeExcluded = 0;
    query.bStickMarkers = 0;
    query.bAnyHit = anyHit ? 1 : 0;
    // A hit with no object counts as no hit.
    if (!g_IntersectSegment.Test(query, hit) || !hit->hObject) return 0;
    return hit->hObject->dwType == OT_MESH ? 1 : 2;
}

} // namespace

uint32_t RayTestWorld(math::Vec3* start, math::Vec3* end, ObjectRecord* excluded, int32_t skipKind4,
                      ObjectRecord* excluded2, uint8_t skipKinds2And32, uint8_t skipKind16,
                      uint8_t firstSwitch) {
    // A null point returns 0 without testing.
    if (!start || !end) return 0;
    SegmentHit hit;
    const uint32_t type = TestRay(*start, *end, excluded, skipKind4, excluded2, skipKinds2And32, skipKind16,
                                  firstSwitch, false, &hit);
    // Only a hit overwrites the caller's points, so the original segment is lost after it.
    if (type == 0) return 0;
    *start = hit.vPoint;
    *end = hit.vNormal;
    return type;
}

bool RayTestWorldBlocked(const math::Vec3& start, const math::Vec3& end, ObjectRecord* excluded,
                         int32_t skipKind4, ObjectRecord* excluded2, uint8_t skipKinds2And32,
                         uint8_t skipKind16, uint8_t firstSwitch) {
    // With anyHit set the test may stop at the first hit found; the hit record is then dropped.
    SegmentHit hit;
    return TestRay(start, end, excluded, skipKind4, excluded2, skipKinds2And32, skipKind16, firstSwitch, true,
                   &hit) != 0;
}
