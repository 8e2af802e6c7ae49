// Dead bodies falling onto the demo floor and settling: 1, 10 or 50 test
// characters (the demo data's model) killed standing 30 units above the hall
// floor, 80 apart, stepped at 1/60 s for 8 s of game time. Beside them, the
// same bodies as Bullet soft bodies (btSoftBody): the ragdoll's particles as
// nodes of equal mass, its distance constraints as links of stiffness 1,
// four iterations, the same gravity drop per 0.0215 s sub-step, colliding
// with a btBvhTriangleMeshShape of the same floor triangles; each frame
// steps twice the frame time, as the ragdoll's two rounds do. Both sides
// are timed by thread CPU time. Reported:
// - "ours_us": ECharacterRagDoll::Update per body per frame;
// - "bullet_us": Bullet's step per body per frame;
// - "ours_vs_bullet": their quotient (good: at most 1);
// - "death_step_us": the whole death step per body per frame (the ragdoll,
//   the arms, the inverse kinematics, the node matrices and palettes);
// - "update_vs_death_step": the ragdoll's share of it;
// - "gather_share", "relax_share", "limits_share", "collide_share" (the
//   sweep and the push out of the triangles): the parts of one frame of
//   one body just landed, each timed alone on the same state and weighted
//   by how often a frame runs it, over their sum;
// - "allocations": heap allocations per body per frame of our side;
// - "ours_pelvis_y", "bullet_pelvis_y": the highest of the bodies' mean
//   pelvis particle (node) heights at the end (the floor is at 0);
// - "ours_pelvis_low_y", "bullet_pelvis_low_y": the highest of the bodies'
//   lowest pelvis particle (node) heights at the end. The pelvis is a box
//   14 deep, its particles 7 before and behind its middle: a body on its
//   back or front has three of them on the floor and three 14 above it, so
//   a mean of about 7 is a pelvis lying on the floor. Whether it rests on
//   the floor (goal: within 5 units) is read from the lowest.
// Bullet's nodes get a collision margin of 6 units: with less they
// pass the floor's two triangles between two sub-steps. Its distance field
// has its default voxel (a quarter of a metre) in the world's unit, 64 to
// the metre.
#include <benchmark/benchmark.h>

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/Options.h"
#include "app/Records.h"
#include "bench/Allocations.h"
#include "bench/Fastest.h"
#include "physics/CollisionMgr.h"
#include "platform/os/Os.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "tests/world/WorldReset.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace rag_doll_step_bench {

namespace {

using math::Vec3;

constexpr float kFrame = 1.0f / 60;
constexpr int kFrames = 8 * 60;
constexpr float kSpacing = 80.0f, kDropHeight = 30.0f;
constexpr float kBulletMargin = 6.0f;
constexpr float kUnitsPerMetre = 64.0f;
constexpr float kBulletVoxel = 0.25f * kUnitsPerMetre;

// A copy of data/ as the start directory, the hall floor and N characters.
struct Scene {
    std::filesystem::path dir;
    std::string previous;
    std::vector<ESkinMesh*> skins;

    explicit Scene(int n) {
        namespace fs = std::filesystem;
        dir = fs::temp_directory_path() / ("zt_bench_ragdoll_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "models");
        const fs::path data = fs::path(ZT_SOURCE_DIR) / "data";
        fs::copy(data / "models" / "manekin", dir / "models" / "manekin", fs::copy_options::recursive);
        fs::copy(data / "models" / "common", dir / "models" / "common", fs::copy_options::recursive);
        fs::copy_file(data / "models" / "hall_floor.x", dir / "models" / "hall_floor.x");
        previous = os::StartDirectory();
        os::SetStartDirectory(dir.string());
        wftest::ClearWorld();
        // A death draws its arm and foot angles from the generator: seeded,
        // every repetition drops the same bodies (unseeded, two repetitions
        // in one process left their pelvises at different heights).
        os::Srand(1);
        UpdateModels = true;
        AddObjectParams floor;
        floor.dwType = OT_MESH;
        std::snprintf(floor.szFileName, sizeof floor.szFileName, "%s", "models\\hall_floor.x");
        floor.dwFlags = 13;
        g_Engine.AddObject(floor);
        const int perRow = 10;
        for (int i = 0; i < n; ++i) {
            AddObjectParams p;
            p.dwType = OT_SKINMESH;
            std::snprintf(p.szFileName, sizeof p.szFileName, "%s", "models\\manekin\\manekin.x");
            p.vPosition = {(float(i % perRow) - 4.5f) * kSpacing, kDropHeight,
                           (float(i / perRow) - 2.0f) * kSpacing};
            p.dwFlags = 1;
            ObjectRecord* h = g_Engine.AddObject(p);
            ESkinMesh* skin = h ? h->SkinMesh() : nullptr;
            if (!skin || !skin->m_pRagDoll) continue;
            skin->SetAnimation("stoi", true, 0.0, 1.0);
            g_Engine.m_fFrameTime = 0.05f;
            skin->Update();
            skin->UpdateNodeMatrices();
            skin->StartPhysicsOLD(20.0f, 0.9f, 1, 1);
            skins.push_back(skin);
        }
        g_Engine.m_fFrameTime = kFrame;
    }
    ~Scene() {
        wftest::ClearWorld();
        os::SetStartDirectory(previous);
        std::filesystem::remove_all(dir);
    }
};

// The death step with the ragdoll's own update timed apart.
void DeathStepRest(ESkinMesh& skin) {
    for (uint32_t i = 0; i < skin.m_iNumNodes; ++i)
        skin.m_pNodes[i].vTargetPosition = skin.m_pNodes[i].vRagDollPosition;
    skin.UpdateDeathArms();
    skin.InverseKinematics();
    skin.ApplyDeathFootAngles();
    skin.m_dTimeSinceDeath += double(kFrame) * SkinMeshSpeed;
    skin.UpdateNodeMatrices();
}

constexpr const char* kPelvis[] = {"miednica5",   "miednica6",   "L_miednica2",
                                   "L_miednica3", "P_miednica1", "P_miednica4"};

// The mean and the lowest height of a body's pelvis particles, and the
// highest of each over the bodies.
struct PelvisHeights {
    float mean = -1e9f, low = -1e9f;
    float bottom = 1e9f; // the lowest pelvis particle of any body
    template <class Heights> void Add(const Heights& heights) {
        float sum = 0, lowest = 1e9f;
        for (float y : heights) {
            sum += y;
            lowest = std::min(lowest, y);
        }
        mean = std::max(mean, sum / float(std::size(heights)));
        low = std::max(low, lowest);
        bottom = std::min(bottom, lowest);
    }
};

PelvisHeights PelvisHeightsOf(const std::vector<ESkinMesh*>& skins) {
    PelvisHeights h;
    for (const ESkinMesh* skin : skins) {
        float y[std::size(kPelvis)];
        for (size_t i = 0; i < std::size(kPelvis); ++i)
            y[i] = skin->m_pRagDoll->FindParticle(kPelvis[i])->vPosition.y;
        h.Add(y);
    }
    return h;
}

// Bullet's side: one soft body per ragdoll over the floor's triangles.
struct BulletScene {
    btSoftBodyRigidBodyCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btRigidBody> floor;
    std::vector<std::unique_ptr<btSoftBody>> bodies;
    std::vector<std::vector<int>> pelvis;

    explicit BulletScene(const std::vector<ESkinMesh*>& skins) {
        const float g =
            ECharacterRagDoll::GRAVITY_DROP / (ECharacterRagDoll::STEP_TIME * ECharacterRagDoll::STEP_TIME);
        world.setGravity({0, -g, 0});
        world.getWorldInfo().m_gravity = {0, -g, 0};
        world.getWorldInfo().m_sparsesdf.Initialize();
        // Bullet's default voxel is a quarter of a metre; in this world's
        // unit (64 to the metre) that is 16 units, where a voxel of 0.25
        // units would sample the floor 64 times finer on each axis.
        world.getWorldInfo().m_sparsesdf.setDefaultVoxelsz(kBulletVoxel);
        world.getWorldInfo().m_sparsesdf.Reset();
        // The floor as the ragdolls gather it.
        CollisionTriangle triangles[64];
        uint32_t count = 0;
        const Vec3 lo{-600, -10, -600}, hi{600, 10, 600};
        g_CollisionMgr.GetTrianglesInBox(&lo, &hi, triangles, &count, 64, 1);
        for (uint32_t i = 0; i < count; ++i) {
            const Vec3* v = triangles[i].vVertices;
            mesh.addTriangle({v[0].x, v[0].y, v[0].z}, {v[1].x, v[1].y, v[1].z}, {v[2].x, v[2].y, v[2].z});
        }
        shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        motion = std::make_unique<btDefaultMotionState>();
        floor = std::make_unique<btRigidBody>(0.0f, motion.get(), shape.get());
        world.addRigidBody(floor.get());
        for (ESkinMesh* skin : skins) {
            const ECharacterRagDoll& rd = *skin->m_pRagDoll;
            std::vector<btVector3> nodes;
            std::vector<btScalar> masses;
            for (const ZParticle* p = rd.FirstParticle(); p; p = p->pNext) {
                nodes.push_back({p->vPosition.x, p->vPosition.y, p->vPosition.z});
                masses.push_back(1.0f);
            }
            auto body = std::make_unique<btSoftBody>(&world.getWorldInfo(), int(nodes.size()), nodes.data(),
                                                     masses.data());
            btSoftBody::Material* m = body->appendMaterial();
            m->m_kLST = 1;
            auto index = [&](const ZParticle* p) { return int(p - rd.m_Particles); };
            for (const strDistanceConstraint* c = rd.m_pDistanceConstraints; c; c = c->pNext)
                body->appendLink(index(c->pA), index(c->pB), m);
            body->m_cfg.piterations = 4;
            body->m_cfg.collisions = btSoftBody::fCollision::SDF_RS;
            body->m_cfg.kDF = 0.5f;
            body->setTotalMass(float(nodes.size()));
            // A landing node moves a few units a sub-step: a thinner margin
            // lets it pass the floor between two tests.
            body->getCollisionShape()->setMargin(kBulletMargin);
            world.addSoftBody(body.get());
            std::vector<int> p;
            for (const char* name : kPelvis)
                p.push_back(index(rd.FindParticle(name)));
            pelvis.push_back(p);
            bodies.push_back(std::move(body));
        }
    }
    ~BulletScene() {
        for (auto& b : bodies)
            world.removeSoftBody(b.get());
        world.removeRigidBody(floor.get());
    }
    void Frame() { world.stepSimulation(2.0f * kFrame, 4, ECharacterRagDoll::STEP_TIME); }
    PelvisHeights Pelvis() const {
        PelvisHeights h;
        for (size_t b = 0; b < bodies.size(); ++b) {
            float y[std::size(kPelvis)];
            for (size_t i = 0; i < std::size(kPelvis); ++i)
                y[i] = float(bodies[b]->m_nodes[pelvis[b][i]].m_x.y());
            h.Add(y);
        }
        return h;
    }
};

// One body's parts mid-fall, each timed alone from the same state.
struct Shares {
    double gather = 0, relax = 0, limits = 0, collide = 0;
};
Shares MeasureParts(ECharacterRagDoll& rd) {
    std::vector<Vec3> saved;
    for (const ZParticle* p = rd.FirstParticle(); p; p = p->pNext)
        saved.push_back(p->vPosition);
    auto restore = [&] {
        size_t i = 0;
        for (ZParticle* p = rd.FirstParticle(); p; p = p->pNext)
            p->vPosition = saved[i++];
    };
    constexpr int kRuns = 50;
    auto time = [&](auto&& f) {
        double total = 0;
        for (int k = 0; k < kRuns; ++k) {
            restore();
            const double t0 = ThreadCpuNanos();
            f();
            total += ThreadCpuNanos() - t0;
        }
        restore();
        return total / kRuns;
    };
    // Per frame: two gatherings; about two sub-steps of four iterations.
    constexpr double kIterations = 2 * 4;
    Shares s;
    s.gather = 2 * time([&] { rd.GatherWorldTriangles(); });
    s.relax = kIterations * time([&] {
                  rd.SatisfyDistanceConstraints();
                  rd.SatisfySelfCollisionConstraints();
              });
    s.limits = kIterations * time([&] { rd.SatisfyJointLimits(); });
    s.collide = kIterations * time([&] {
                    rd.StopAtSurfaces();
                    rd.CollideWithTriangles();
                });
    return s;
}

void BM_RagDollFallAndSettle(benchmark::State& state) {
    const int n = int(state.range(0));
    double ours = 0, rest = 0, bullet = 0;
    uint64_t allocations = 0;
    PelvisHeights oursPelvis, bulletPelvis;
    Shares shares;
    for (auto _ : state) {
        Scene scene(n);
        if (int(scene.skins.size()) != n) {
            state.SkipWithError("the test characters did not load");
            return;
        }
        BulletScene peer(scene.skins);
        for (int frame = 0; frame < kFrames; ++frame) {
            for (ESkinMesh* skin : scene.skins) {
                const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
                const double t0 = ThreadCpuNanos();
                skin->m_pRagDoll->Update();
                const double t1 = ThreadCpuNanos();
                DeathStepRest(*skin);
                const double t2 = ThreadCpuNanos();
                allocations += g_Allocations.load(std::memory_order_relaxed) - before;
                ours += t1 - t0;
                rest += t2 - t1;
            }
            if (frame == 30) shares = MeasureParts(*scene.skins[0]->m_pRagDoll);
            const double t0 = ThreadCpuNanos();
            peer.Frame();
            bullet += ThreadCpuNanos() - t0;
        }
        oursPelvis = PelvisHeightsOf(scene.skins);
        bulletPelvis = peer.Pelvis();
        // A body through the floor falls freely from then on: the two
        // sides no longer do the same work.
        if (oursPelvis.bottom < -kDropHeight || bulletPelvis.bottom < -kDropHeight) {
            state.SkipWithError(oursPelvis.bottom < -kDropHeight ? "a ragdoll fell through the floor"
                                                                 : "a Bullet body fell through the floor");
            return;
        }
    }
    const double perBodyFrame = double(state.iterations()) * kFrames * n;
    state.counters["ours_us"] = ours / perBodyFrame / 1e3;
    state.counters["bullet_us"] = bullet / perBodyFrame / 1e3;
    state.counters["ours_vs_bullet"] = ours / bullet;
    state.counters["death_step_us"] = (ours + rest) / perBodyFrame / 1e3;
    state.counters["update_vs_death_step"] = ours / (ours + rest);
    const double sum = shares.gather + shares.relax + shares.limits + shares.collide;
    state.counters["gather_share"] = shares.gather / sum;
    state.counters["relax_share"] = shares.relax / sum;
    state.counters["limits_share"] = shares.limits / sum;
    state.counters["collide_share"] = shares.collide / sum;
    state.counters["allocations"] = double(allocations) / perBodyFrame;
    state.counters["ours_pelvis_y"] = oursPelvis.mean;
    state.counters["bullet_pelvis_y"] = bulletPelvis.mean;
    state.counters["ours_pelvis_low_y"] = oursPelvis.low;
    state.counters["bullet_pelvis_low_y"] = bulletPelvis.low;
}
BENCHMARK(BM_RagDollFallAndSettle)->Arg(1)->Arg(10)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace rag_doll_step_bench
