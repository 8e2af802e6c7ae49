// Hit zones of skinned characters: a crowd of the test character (rows of
// ten, 60 apart, each turned its own way with its upper arms raised or
// lowered by its own angle) standing alone in the object table.
//
// - BM_HitZoneUpdate/N: one frame's ESkinMeshCollision::Update of N
//   characters (the work of their node updates that places the zones), with
//   the heap allocations counted per frame.
// - BM_ShotsThroughCrowd: shots at the 50 characters' elements (aimed near a
//   sphere's centre, a capsule's middle or the mess tin, from any side)
//   through the segment test, beside Bullet's btCollisionWorld::rayTest over
//   one btCompoundShape per character holding a btSphereShape or
//   btCapsuleShape per element (the mess tin as the convex hull of its
//   triangles), all in world space. Before timing every shot's character and
//   zone are compared; a shot where two elements of one character overlap
//   (the capsule answers where the shot passes its axis nearest, Bullet where
//   it enters the surface) may go either way and is only counted, as are
//   grazing shots. The counters give both rates in CPU time and their ratio
//   (above 1: ours is faster).
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Records.h"
#include "bench/Allocations.h"
#include "bench/Fastest.h"
#include "physics/IntersectSegment.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshCollisions.h"
#include "tests/world/WorldReset.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

using math::Vec3;

constexpr int kCrowd = 50;
constexpr int kShots = 1024;

// The crowd, made once per process far from everything else.
struct Crowd {
    Crowd() {
        namespace fs = std::filesystem;
        dir = fs::temp_directory_path() / ("zt_bench_hitzones_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::copy(fs::path(ZT_SOURCE_DIR) / "data", dir, fs::copy_options::recursive);
        previous = os::StartDirectory();
        os::SetStartDirectory(dir.string());
        wftest::ClearWorld();
        for (int i = 0; i < kCrowd; ++i) {
            AddObjectParams p;
            p.dwType = OT_SKINMESH;
            std::snprintf(p.szFileName, sizeof p.szFileName, "%s", "models\\manekin\\manekin.x");
            p.vPosition = {float(i % 10) * 60.0f, 0.0f, float(i / 10) * 60.0f};
            p.Orientation.SetYawPitchRoll(0.37f * float(i), 0.0f, 0.0f);
            p.dwFlags = 13;
            ObjectRecord* h = g_Engine.AddObject(p);
            if (!h || !h->SkinMesh()) continue;
            ESkinMesh* skin = h->SkinMesh();
            const float lift = 0.9f * std::sin(float(i) * 1.3f);
            for (const char* arm : {"Bip01_L_UpperArm", "Bip01_R_UpperArm"})
                if (SkinMeshNode* n = skin->FindNode(arm))
                    n->mLocal = math::MatrixRotationZ(arm[6] == 'L' ? -lift : lift) * n->mLocal;
            UpdateObjectNodeMatrices(h);
            characters.push_back(h);
        }
    }
    ~Crowd() {
        wftest::ClearWorld();
        os::SetStartDirectory(previous);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string previous;
    std::vector<ObjectRecord*> characters;
};

Crowd& TheCrowd() {
    static Crowd crowd;
    return crowd;
}

void BM_HitZoneUpdate(benchmark::State& state) {
    Crowd& crowd = TheCrowd();
    const size_t n = size_t(state.range(0));
    if (crowd.characters.size() < n) {
        state.SkipWithError("the characters were not created");
        return;
    }
    Vec3 lo, hi;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        for (size_t i = 0; i < n; ++i)
            g_SkinMeshCollision.Update(&crowd.characters[i]->SkinMesh()->m_CollisionState, &lo, &hi);
        allocations += g_Allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(lo);
    }
    state.counters["per_character_ns"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocations"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HitZoneUpdate)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// ---- Shots through the crowd -------------------------------------------------------------

btVector3 Bt(const Vec3& v) {
    return {v.x, v.y, v.z};
}

struct Segment {
    Vec3 start, end;
};

// The crowd's elements as Bullet shapes; each child remembers its zone.
struct BulletCrowd {
    explicit BulletCrowd(const Crowd& crowd) {
        for (ObjectRecord* h : crowd.characters) {
            const SkinMeshCollisionState& s = h->SkinMesh()->m_CollisionState;
            auto compound = std::make_unique<btCompoundShape>();
            std::vector<const char*> childZones;
            for (uint32_t i = 0; i < s.dwNumSpheres; ++i) {
                const CollisionSphereState& e = s.pSpheres[i];
                if (!e.pNode) continue;
                auto shape = std::make_unique<btSphereShape>(btScalar(e.dRadius));
                compound->addChildShape(btTransform(btQuaternion::getIdentity(), Bt(e.vCenter)), shape.get());
                childZones.push_back(e.pShape->szHitZoneName);
                shapes.push_back(std::move(shape));
            }
            for (uint32_t i = 0; i < s.dwNumCylinders; ++i) {
                const CollisionCylinderState& e = s.pCylinders[i];
                if (!e.pStartNode || !e.pFinishNode) continue;
                const btVector3 a = Bt(e.vStart), b = Bt(e.vEnd);
                const btVector3 axis = b - a;
                // Bullet's capsule lies along its y axis: turn y onto the axis.
                btQuaternion turn = btQuaternion::getIdentity();
                const btVector3 y(0, 1, 0);
                if (axis.length() > 1e-6f) {
                    const btVector3 d = axis.normalized();
                    const btVector3 c = y.cross(d);
                    if (c.length() > 1e-6f)
                        turn = btQuaternion(c.normalized(),
                                            btAcos(btClamped(y.dot(d), btScalar(-1), btScalar(1))));
                    else if (y.dot(d) < 0)
                        turn = btQuaternion(btVector3(1, 0, 0), SIMD_PI);
                }
                auto shape = std::make_unique<btCapsuleShape>(btScalar(e.dThickness), axis.length());
                compound->addChildShape(btTransform(turn, (a + b) * 0.5f), shape.get());
                childZones.push_back(e.pShape->szHitZoneName);
                shapes.push_back(std::move(shape));
            }
            for (uint32_t i = 0; i < s.dwNumMeshes; ++i) {
                const CollisionMeshState& e = s.pMeshes[i];
                if (!e.pTieNode || e.dwNumVertices == 0) continue;
                auto shape = std::make_unique<btConvexHullShape>();
                for (uint32_t v = 0; v < e.dwNumVertices; ++v)
                    shape->addPoint(Bt(e.pVertices[v]), v + 1 == e.dwNumVertices);
                shape->setMargin(0);
                compound->addChildShape(btTransform::getIdentity(), shape.get());
                childZones.push_back(e.pShape->szHitZoneName);
                shapes.push_back(std::move(shape));
            }
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(compound.get());
            object->setUserPointer(h);
            world.addCollisionObject(object.get());
            zones.push_back(std::move(childZones));
            compounds.push_back(std::move(compound));
            objects.push_back(std::move(object));
        }
    }
    ~BulletCrowd() {
        for (auto& o : objects)
            world.removeCollisionObject(o.get());
    }
    // The zone of a child of the object's compound.
    const char* Zone(const btCollisionObject* o, int child) const {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].get() == o && child >= 0 && size_t(child) < zones[i].size())
                return zones[i][size_t(child)];
        return "";
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<std::unique_ptr<btConvexShape>> shapes;
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::vector<const char*>> zones;
};

// The closest hit with the compound's child it lies on.
struct Closest : btCollisionWorld::ClosestRayResultCallback {
    using ClosestRayResultCallback::ClosestRayResultCallback;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const btScalar f = ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
        if (r.m_collisionObject == m_collisionObject && r.m_hitFraction == m_closestHitFraction)
            child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return f;
    }
    int child = -1;
};

struct Answer {
    const ObjectRecord* object = nullptr;
    std::string zone;
    float distance = 0;
};

Answer Ours(const Segment& s) {
    SegmentQuery q;
    q.pStart = &s.start;
    q.pEnd = &s.end;
    SegmentHit hit;
    if (!g_IntersectSegment.Test(q, &hit)) return {};
    return {hit.hObject, hit.Skinned.szHitZoneName, hit.fDistance};
}

Answer Bullets(const BulletCrowd& bullet, const Segment& s) {
    Closest cb(Bt(s.start), Bt(s.end));
    bullet.world.rayTest(Bt(s.start), Bt(s.end), cb);
    if (!cb.hasHit()) return {};
    return {static_cast<const ObjectRecord*>(cb.m_collisionObject->getUserPointer()),
            bullet.Zone(cb.m_collisionObject, cb.child),
            float(cb.m_closestHitFraction) * math::Vec3Length(s.end - s.start)};
}

// Aim points: every element's middle (a sphere's centre, a capsule's middle,
// the tin's first vertex) of every character.
std::vector<Vec3> AimPoints(const Crowd& crowd) {
    std::vector<Vec3> out;
    for (ObjectRecord* h : crowd.characters) {
        const SkinMeshCollisionState& s = h->SkinMesh()->m_CollisionState;
        for (uint32_t i = 0; i < s.dwNumSpheres; ++i)
            out.push_back(s.pSpheres[i].vCenter);
        for (uint32_t i = 0; i < s.dwNumCylinders; ++i)
            out.push_back((s.pCylinders[i].vStart + s.pCylinders[i].vEnd) * 0.5f);
        for (uint32_t i = 0; i < s.dwNumMeshes; ++i)
            if (s.pMeshes[i].dwNumVertices) out.push_back((s.pMeshes[i].vMin + s.pMeshes[i].vMax) * 0.5f);
    }
    return out;
}

// Shots 800 long through a point near an aim point, from level to 30 degrees
// down, from any side.
std::vector<Segment> Shots(const Crowd& crowd) {
    const std::vector<Vec3> aims = AimPoints(crowd);
    std::mt19937 rng(4321u);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<Segment> out;
    for (int i = 0; i < kShots && !aims.empty(); ++i) {
        const Vec3 aim = aims[size_t(u(rng) * float(aims.size())) % aims.size()] +
                         Vec3(4.0f * (u(rng) - 0.5f), 4.0f * (u(rng) - 0.5f), 4.0f * (u(rng) - 0.5f));
        const float yaw = 6.2831853f * u(rng), pitch = -0.52f * u(rng);
        const Vec3 dir{std::cos(pitch) * std::cos(yaw), std::sin(pitch), std::cos(pitch) * std::sin(yaw)};
        out.push_back({aim - dir * 400.0f, aim + dir * 400.0f});
    }
    return out;
}

void BM_ShotsThroughCrowd(benchmark::State& state) {
    Crowd& crowd = TheCrowd();
    if (crowd.characters.size() != size_t(kCrowd)) {
        state.SkipWithError("the characters were not created");
        return;
    }
    const std::vector<Segment> shots = Shots(crowd);
    const BulletCrowd bullet(crowd);
    int hits = 0, agree = 0, either = 0, differ = 0;
    std::string first;
    for (const Segment& s : shots) {
        const Answer a = Ours(s), b = Bullets(bullet, s);
        hits += a.object != nullptr;
        if (a.object == b.object && a.zone == b.zone) {
            ++agree;
        } else if (a.object && b.object &&
                   (a.object == b.object || std::fabs(a.distance - b.distance) < 12.0f)) {
            // Overlapping elements (of one character or two side by side).
            ++either;
        } else {
            ++differ;
            if (first.empty()) {
                char text[256];
                std::snprintf(text, sizeof text, "ours %s %s at %g, Bullet's %s %s at %g",
                              a.object ? a.object->szName : "nothing", a.zone.c_str(), double(a.distance),
                              b.object ? b.object->szName : "nothing", b.zone.c_str(), double(b.distance));
                first = text;
            }
        }
    }
    // A grazing shot may go either way; more than a few differences is a fault.
    if (differ * 50 > int(shots.size())) {
        state.SkipWithError(("the answers differ: " + first).c_str());
        return;
    }

    int found = 0;
    SegmentQuery q;
    SegmentHit hit;
    const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
    for (auto _ : state)
        for (const Segment& s : shots) {
            q.pStart = &s.start;
            q.pEnd = &s.end;
            found += g_IntersectSegment.Test(q, &hit);
        }
    const uint64_t allocations = g_Allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(found);

    constexpr int kRounds = 20;
    const double start = ThreadCpuNanos();
    for (int r = 0; r < kRounds; ++r)
        for (const Segment& s : shots) {
            btCollisionWorld::ClosestRayResultCallback cb(Bt(s.start), Bt(s.end));
            bullet.world.rayTest(Bt(s.start), Bt(s.end), cb);
            found += cb.hasHit();
        }
    benchmark::DoNotOptimize(found);
    const double bulletNs = (ThreadCpuNanos() - start) / double(kRounds * shots.size());

    const double tested = double(state.iterations() * shots.size());
    state.counters["shots"] = benchmark::Counter(tested, benchmark::Counter::kIsRate);
    state.counters["bullet_shots"] = 1e9 / bulletNs;
    state.counters["hits"] = hits;
    state.counters["agree"] = agree;
    state.counters["either"] = either;
    state.counters["differ"] = differ;
    state.counters["allocations"] = double(allocations);
    // Finished after the run: shots per second of ours over Bullet's.
    state.counters["ratio"] = benchmark::Counter(tested * bulletNs * 1e-9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShotsThroughCrowd)->Unit(benchmark::kMicrosecond);

} // namespace
