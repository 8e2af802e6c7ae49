// The world around a falling body: the triangles near it, gathered once a
// round into the ragdoll's own buffer, and the push of every constraint
// segment out of them. A segment is what collides, not a particle, so a
// thin wall cannot pass between two particles of a limb. Before that push,
// whatever went through a surface during the sub-step is set back in front
// of it, so a link sinking level onto a box's top stays on it.
#include <algorithm>
#include <cmath>

#include "app/Geometry.h"
#include "physics/CollisionMgr.h"
#include "physics/RigidBodySimulation.h"
#include "platform/math/Math.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "world/ObjectApi.h"
#include "world/WorldHooks.h"

using math::Vec3;

namespace {

// The gathering box is the body's bounds grown by this factor.
constexpr float kGatherGrowth = 1.1f;
// The collision manager's mode that leaves skinned meshes out.
constexpr int kGatherWithoutCharacters = 1;
constexpr uint32_t kGatheringFlag = ECollisionMgr::FLAG_GATHERING;

// Triangles too small to matter, and slivers (one edge short, both others
// long), are left out: by the sums of the edges' coordinate differences.
constexpr float kSmallEdges = 15.0f, kSliverShort = 3.0f, kSliverLong = 40.0f;

// The passes of a segment along the normals, and the halvings back.
constexpr int kMaxPasses = 30, kBackOffs = 8;

constexpr uint32_t kNoStamp = 0xFFFFFFFFu;

float EdgeSum(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

bool Kept(const CollisionTriangle& t) {
    if (t.vNormal.x == 0 && t.vNormal.y == 0 && t.vNormal.z == 0) return false; // degenerate
    return ragdoll::KeepsTriangle(EdgeSum(t.vVertices[0], t.vVertices[1]),
                                  EdgeSum(t.vVertices[1], t.vVertices[2]),
                                  EdgeSum(t.vVertices[2], t.vVertices[0]));
}

struct Box {
    Vec3 min, max;
};

Box SegmentBox(const Vec3& a, const Vec3& b) {
    return {math::Vec3Minimize(a, b), math::Vec3Maximize(a, b)};
}

bool Overlaps(const Box& s, const CollisionTriangle& t) {
    return t.vMax.x >= s.min.x && t.vMin.x <= s.max.x && t.vMax.y >= s.min.y && t.vMin.y <= s.max.y &&
           t.vMax.z >= s.min.z && t.vMin.z <= s.max.z;
}

bool Crosses(const Vec3& a, const Vec3& b, const CollisionTriangle& t) {
    return SegmentTriangleIntersectWithNormal(a, b, t.vVertices[0], t.vVertices[1], t.vVertices[2],
                                              t.vNormal);
}

// How far in front of a surface a particle or link is set back; a link
// that only grazes an edge (within the rounding of its coordinates) is left.
constexpr float kSurfaceSkin = 0.01f, kGraze = 0.001f;
// How hard a particle pressed into a surface holds it against a pull along
// it, as a ratio of the two moves.
constexpr float kFriction = 1.0f;

// The signed distance of a point from the triangle's plane, positive in
// front.
float Height(const Vec3& p, const CollisionTriangle& t) {
    return math::Vec3Dot(p - t.vVertices[0], t.vNormal);
}

Box SweepBox(const Vec3& a0, const Vec3& b0, const Vec3& a1, const Vec3& b1) {
    return {math::Vec3Minimize(math::Vec3Minimize(a0, b0), math::Vec3Minimize(a1, b1)),
            math::Vec3Maximize(math::Vec3Maximize(a0, b0), math::Vec3Maximize(a1, b1))};
}

// Whether a move from `from` to `to` went through the triangle from its
// front; then the fraction of the move at which it met the plane.
bool CameThrough(const Vec3& from, const Vec3& to, const CollisionTriangle& t, float* at) {
    const float h0 = Height(from, t), h1 = Height(to, t);
    if (!(h0 >= 0 && h1 < 0) || !Crosses(from, to, t)) return false;
    *at = h0 / (h0 - h1);
    return true;
}

// Where a point moving from `from` to `to` stood at the fraction, set off
// the surface along its normal.
Vec3 StopAt(const Vec3& from, const Vec3& to, float at, const Vec3& normal) {
    return from + (to - from) * at + normal * kSurfaceSkin;
}

// A particle stopped at `stop` (just off the surface) whose move went on
// to `to` behind it slides on along the surface by what of that rest of
// its move runs along it beyond how deep the rest went: it stays put
// unless pulled along harder than it is pressed in.
Vec3 Slide(const Vec3& stop, const Vec3& to, const Vec3& normal) {
    const Vec3 rest = to - stop;
    const float depth = -math::Vec3Dot(rest, normal);
    const Vec3 along = rest + normal * depth;
    const float length = math::Vec3Length(along);
    if (!(length > kFriction * depth)) return stop;
    return stop + along * (1 - kFriction * depth / length);
}

// Whether the triangle's edge e0-e1 meets the surface a link swept from
// a0-b0 to a1-b1 (taken as the two triangles a0 b0 b1 and a0 b1 a1) where
// the link was in front of the triangle's plane at the start and is behind
// it now. Then the link's point nearest the crossing is to go back to
// where its move met the plane: that move, and where along the link (0 at
// a1, 1 at b1) the point is.
bool SweptOverEdge(const Vec3& a0, const Vec3& b0, const Vec3& a1, const Vec3& b1, const Vec3& e0,
                   const Vec3& e1, const CollisionTriangle& t, Vec3* move, float* along) {
    Vec3 point;
    float u;
    if (!SegmentTriangleIntersectPoint(e0, e1, a0, b0, b1, &point, &u) &&
        !SegmentTriangleIntersectPoint(e0, e1, a0, b1, a1, &point, &u))
        return false;
    Vec3 before, now;
    DistancePointSegment(point, a0, b0, &before);
    DistancePointSegment(point, a1, b1, &now);
    const float h0 = Height(before, t), h1 = Height(now, t);
    if (!(h0 >= 0 && h1 < -kGraze)) return false;
    *move = StopAt(before, now, h0 / (h0 - h1), t.vNormal) - now;
    const Vec3 d = b1 - a1;
    const float dd = math::Vec3Dot(d, d);
    *along = dd > 0 ? std::clamp(math::Vec3Dot(now - a1, d) / dd, 0.0f, 1.0f) : 0.5f;
    return true;
}

} // namespace

bool ragdoll::KeepsTriangle(float l0, float l1, float l2) {
    if (l0 < kSmallEdges && l1 < kSmallEdges && l2 < kSmallEdges) return false;
    const float l[3] = {l0, l1, l2};
    for (int i = 0; i < 3; ++i)
        if (l[i] < kSliverShort && l[(i + 1) % 3] > kSliverLong && l[(i + 2) % 3] > kSliverLong) return false;
    return true;
}

void ECharacterRagDoll::GatherWorldTriangles() {
    m_iNumCollisionTriangles = 0;
    m_dwCollisionStamp = 0;
    if (!m_pSkinMesh || !m_pCharacterCollisionTrojkaty) return;
    // The player's own body is not the world the corpse lands on. Without a
    // player object there is nothing to save or give back.
    ObjectRecord* player = worldhooks::Installed().PlayerObject();
    uint32_t playerFlags = 0;
    if (player) {
        GetObjectFlags(player, &playerFlags);
        SetObjectFlags(player, 0, kGatheringFlag);
    }

    Vec3 P, Q;
    m_pSkinMesh->GetBoundingBox(&Q, &P);
    const Vec3 centre = (P + Q) * 0.5f;
    const Vec3 extent = (P - Q) * (0.5f * kGatherGrowth);
    const Vec3 min = centre - extent, max = centre + extent;
    if (m_pCollisionFinder)
        g_CollisionMgr.MoveBoxFinder(m_pCollisionFinder, &min, &max);
    else
        m_pCollisionFinder = g_CollisionMgr.AddBoxFinder(&min, &max);

    ERigidBodySimulation& sim = g_RigidBodySimulation;
    sim.m_dwNumWorldTriangles = 0;
    if (m_pCollisionFinder)
        g_CollisionMgr.GetTrianglesInBoxFinder(m_pCollisionFinder, sim.m_WorldTriangles,
                                               &sim.m_dwNumWorldTriangles,
                                               ERigidBodySimulation::MAX_TRIANGLES, kGatherWithoutCharacters);
    for (uint32_t i = 0; i < sim.m_dwNumWorldTriangles && m_iNumCollisionTriangles < MAX_COLLISION_TRIANGLES;
         ++i) {
        const CollisionTriangle& t = sim.m_WorldTriangles[i];
        if (!Kept(t)) continue;
        CollisionTriangle& kept = m_pCharacterCollisionTrojkaty[m_iNumCollisionTriangles++];
        kept = t;
        kept.dwSpare = kNoStamp;
    }

    if (player) SetObjectFlags(player, playerFlags, 0xFFFFFFFFu);
}

void ECharacterRagDoll::CollideWithTriangles() {
    const uint32_t count = m_iNumCollisionTriangles;
    CollisionTriangle* triangles = m_pCharacterCollisionTrojkaty;
    for (strDistanceConstraint* r = m_pDistanceConstraints; r; r = r->pNext) {
        Vec3& a = r->pA->vPosition;
        Vec3& b = r->pB->vPosition;
        const Vec3 start = a;
        Box box = SegmentBox(a, b);
        bool hitAny = false;
        for (int pass = 0; pass < kMaxPasses; ++pass) {
            bool hit = false;
            for (uint32_t i = 0; i < count; ++i) {
                CollisionTriangle& t = triangles[i];
                if (!Overlaps(box, t) || !Crosses(a, b, t)) continue;
                a += t.vNormal;
                b += t.vNormal;
                box.min += t.vNormal;
                box.max += t.vNormal;
                t.dwSpare = m_dwCollisionStamp;
                hit = true;
            }
            hitAny |= hit;
            if (!hit) break;
        }
        if (hitAny) {
            // Pushed out along the normals it may stand off further than it
            // needs: creep back towards where it came from while the
            // triangles it met stay uncrossed.
            Vec3 d = (start - a) * 0.5f;
            for (int k = 0; k < kBackOffs; ++k) {
                const Vec3 na = a + d, nb = b + d;
                bool crosses = false;
                for (uint32_t i = 0; i < count && !crosses; ++i)
                    crosses = triangles[i].dwSpare == m_dwCollisionStamp && Crosses(na, nb, triangles[i]);
                if (!crosses) {
                    a = na;
                    b = nb;
                }
                d *= 0.5f;
            }
            r->pA->dwContactCount += 1;
            r->pB->dwContactCount += 1;
        }
        ++m_dwCollisionStamp;
    }
}

void ECharacterRagDoll::StopAtSurfaces() {
    const uint32_t count = m_iNumCollisionTriangles;
    const CollisionTriangle* triangles = m_pCharacterCollisionTrojkaty;
    if (count == 0) return;
    for (int32_t i = 0; i < m_iNumParticles; ++i) {
        ZParticle& p = m_Particles[i];
        const Vec3& from = p.vImpulseStartPosition;
        Box box = SegmentBox(from, p.vPosition);
        bool hit = false;
        for (uint32_t k = 0; k < count; ++k) {
            const CollisionTriangle& t = triangles[k];
            float at;
            if (!Overlaps(box, t) || !CameThrough(from, p.vPosition, t, &at)) continue;
            p.vPosition = Slide(StopAt(from, p.vPosition, at, t.vNormal), p.vPosition, t.vNormal);
            box = SegmentBox(from, p.vPosition);
            hit = true;
        }
        p.dwContactCount += hit;
    }
    for (strDistanceConstraint* r = m_pDistanceConstraints; r; r = r->pNext) {
        const Vec3 &a0 = r->pA->vImpulseStartPosition, &b0 = r->pB->vImpulseStartPosition;
        Vec3& a = r->pA->vPosition;
        Vec3& b = r->pB->vPosition;
        Box box = SweepBox(a0, b0, a, b);
        bool hit = false;
        for (uint32_t k = 0; k < count; ++k) {
            const CollisionTriangle& t = triangles[k];
            if (!Overlaps(box, t)) continue;
            for (int e = 0; e < 3; ++e) {
                Vec3 move;
                float s;
                if (!SweptOverEdge(a0, b0, a, b, t.vVertices[e], t.vVertices[(e + 1) % 3], t, &move, &s))
                    continue;
                // The least move of the two ends that takes the link's point
                // at s there: the end nearer it moves more, so a link lying
                // over an edge still tips about it.
                const Vec3 m = move * (1 / ((1 - s) * (1 - s) + s * s));
                a += m * (1 - s);
                b += m * s;
                box = SweepBox(a0, b0, a, b);
                hit = true;
            }
        }
        r->pA->dwContactCount += hit;
        r->pB->dwContactCount += hit;
    }
}

bool ECharacterRagDoll::RayTest(const Vec3& p0, const Vec3& p1) const {
    const Box box = SegmentBox(p0, p1);
    for (uint32_t i = 0; i < m_iNumCollisionTriangles; ++i) {
        const CollisionTriangle& t = m_pCharacterCollisionTrojkaty[i];
        if (Overlaps(box, t) && Crosses(p0, p1, t)) return true;
    }
    return false;
}
