// The world around a falling body: the triangles near it, gathered once a
// round into the ragdoll's own buffer, and the push of every constraint
// segment out of them. A segment is what collides, not a particle, so a
// thin wall cannot pass between two particles of a limb.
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

bool ECharacterRagDoll::RayTest(const Vec3& p0, const Vec3& p1) const {
    const Box box = SegmentBox(p0, p1);
    for (uint32_t i = 0; i < m_iNumCollisionTriangles; ++i) {
        const CollisionTriangle& t = m_pCharacterCollisionTrojkaty[i];
        if (Overlaps(box, t) && Crosses(p0, p1, t)) return true;
    }
    return false;
}
