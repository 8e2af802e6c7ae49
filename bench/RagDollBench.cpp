// The ragdoll's inner loop on a body built in code: 122 particles in a
// jittered block 4 x 4 x 8 (12 apart, six corners left out), 450 distance
// constraints between neighbours (edges and diagonals, shuffled) and 150
// self-collision constraints between farther pairs (a third of them with a
// negative margin, so that their rows correct). Each benchmark times one
// call, in batches of kRounds from the same starting pose, beside a plain
// reference loop doing the same arithmetic over arrays (positions,
// previous positions, contact counts) and index pairs instead of the
// ragdoll's slots and pointer rows; both sides are timed in turns within
// every iteration (thread CPU time), each first every other time. Reported:
// - "ours_ns", "reference_ns": one call;
// - "ours_vs_reference": our time over the reference's (good: at most 1);
// - "allocations": heap allocations per call of our side (none);
// - "max_difference": the largest coordinate difference of the two sides
//   after a batch (0: the same arithmetic).
//
// BM_RagDollJointLimits measures the sixteen joint limits' share of one
// solver iteration (distance sweep, self-collision sweep, limits) on the
// test character's ragdoll, loaded from the demo data, activated from its
// walking pose and with its left leg thrown up so that limits fire. Both
// are timed in turns from the same pose; reported: "limits_ns",
// "iteration_ns", "limits_share" (their quotient), "allocations" per
// iteration and "moved" (particles one call of the limits moves).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Allocations.h"
#include "bench/Fastest.h"
#include "platform/os/Os.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshMgr.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace rag_doll_bench {

namespace {

using math::Vec3;

constexpr int kRounds = 64;

struct IndexRow {
    float lengthSq;
    int a, b;
};

// The reference: the same steps over plain arrays.
struct Reference {
    std::vector<Vec3> pos, prev;
    std::vector<uint32_t> contacts;
    std::vector<IndexRow> distance, self;

    void Integrate() {
        const float g = ECharacterRagDoll::GRAVITY_DROP;
        const size_t n = pos.size();
        for (size_t i = 0; i < n; ++i) {
            const Vec3 now = pos[i];
            if (contacts[i] != 0) {
                pos[i].y = now.y - g;
                contacts[i] = 0;
            } else {
                const Vec3& q = prev[i];
                pos[i] = {2.0f * now.x - q.x, 2.0f * now.y - q.y - g, 2.0f * now.z - q.z};
            }
            prev[i] = now;
        }
    }
    static void Move(Vec3& a, Vec3& b, float dx, float dy, float dz, float f) {
        const float cx = dx * f, cy = dy * f, cz = dz * f;
        a.x -= cx;
        a.y -= cy;
        a.z -= cz;
        b.x += cx;
        b.y += cy;
        b.z += cz;
    }
    void SweepDistance() {
        for (const IndexRow& r : distance) {
            Vec3& a = pos[size_t(r.a)];
            Vec3& b = pos[size_t(r.b)];
            const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
            if (std::fabs(dx) <= 0.01f && std::fabs(dy) <= 0.01f && std::fabs(dz) <= 0.01f) {
                Move(a, b, 1.0f, 1.0f, 1.0f, 0.1f);
                continue;
            }
            const float f = r.lengthSq / (dx * dx + dy * dy + dz * dz + r.lengthSq) - 0.5f;
            Move(a, b, dx, dy, dz, f);
        }
    }
    void SweepSelf() {
        for (const IndexRow& r : self) {
            Vec3& a = pos[size_t(r.a)];
            Vec3& b = pos[size_t(r.b)];
            const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
            const float s = dx * dx + dy * dy + dz * dz;
            if (!(r.lengthSq < s)) continue;
            const float f = r.lengthSq / (s + r.lengthSq) - 0.5f;
            Move(a, b, dx, dy, dz, f);
        }
    }
};

struct Body {
    std::unique_ptr<ECharacterRagDoll> rd = std::make_unique<ECharacterRagDoll>();
    std::vector<Vec3> startPos, startPrev;
    Reference ref;

    Body() {
        std::mt19937 rng(68);
        std::uniform_real_distribution<float> jitter(-2.0f, 2.0f);
        std::vector<std::array<int, 3>> cells;
        for (int x = 0; x < 4; ++x)
            for (int z = 0; z < 4; ++z)
                for (int y = 0; y < 8; ++y)
                    cells.push_back({x, y, z});
        int dropped = 0; // six of the eight corners
        std::erase_if(cells, [&](const std::array<int, 3>& c) {
            const bool corner =
                (c[0] == 0 || c[0] == 3) && (c[1] == 0 || c[1] == 7) && (c[2] == 0 || c[2] == 3);
            return corner && dropped++ < 6;
        });
        for (size_t i = 0; i < cells.size(); ++i) {
            const std::string name = "p" + std::to_string(i);
            rd->AddParticle(name.c_str(), nullptr, false, 0, nullptr);
            ZParticle& p = rd->m_Particles[i];
            p.vPosition = {float(cells[i][0]) * 12 + jitter(rng), 40 + float(cells[i][1]) * 12 + jitter(rng),
                           float(cells[i][2]) * 12 + jitter(rng)};
            // A little motion, and every fifth particle touching the ground.
            p.vPrevPosition = p.vPosition - Vec3{0.3f * jitter(rng), 0.2f, 0.3f * jitter(rng)};
            p.dwContactCount = i % 5 == 0 ? 1 : 0;
        }
        std::vector<std::pair<int, int>> near, far;
        for (int i = 0; i < int(cells.size()); ++i)
            for (int j = i + 1; j < int(cells.size()); ++j) {
                int reach = 0;
                for (int k = 0; k < 3; ++k)
                    reach =
                        std::max(reach, std::abs(cells[size_t(i)][size_t(k)] - cells[size_t(j)][size_t(k)]));
                (reach == 1 ? near : far).push_back({i, j});
            }
        std::shuffle(near.begin(), near.end(), rng);
        std::shuffle(far.begin(), far.end(), rng);
        auto name = [](int i) { return "p" + std::to_string(i); };
        for (size_t k = 0; k < 450; ++k)
            rd->AddDistanceConstraint(name(near[k].first).c_str(), name(near[k].second).c_str(), 0, 0, false,
                                      0, 0, "");
        for (size_t k = 0; k < 150; ++k) {
            const std::string a = name(far[k].first), b = name(far[k].second);
            rd->AddSelfCollisionConstraint(a.c_str(), b.c_str(), 0, 0, a.c_str(), b.c_str(),
                                           k % 3 ? 5.0f : -3.0f);
        }
        rd->ComputeRestLengths();
        rd->ComputeSelfCollisionDistances();
        rd->BuildSDCTable();
        rd->BuildSSCDCTable();
        rd->StoreTableLengths();
        // Stretch the pose a little so that the distance rows correct.
        for (size_t i = 0; i < cells.size(); ++i) {
            ZParticle& p = rd->m_Particles[i];
            startPos.push_back(p.vPosition * 1.05f);
            startPrev.push_back(p.vPrevPosition * 1.05f);
        }
        auto index = [&](const Vec3* v) {
            return int(
                (reinterpret_cast<const char*>(v) - reinterpret_cast<const char*>(&rd->m_Particles[0])) /
                sizeof(ZParticle));
        };
        for (int k = 0; k < rd->m_iNumSDC; ++k) {
            const strConstraintRow& r = rd->m_SDCTable[k];
            ref.distance.push_back({r.fLengthSq, index(r.pA), index(r.pB)});
        }
        for (int k = 0; k < rd->m_iNumSSCDC; ++k) {
            const strConstraintRow& r = rd->m_SSCDCTable[k];
            ref.self.push_back({r.fLengthSq, index(r.pA), index(r.pB)});
        }
    }
    void Reset() {
        ref.pos = startPos;
        ref.prev = startPrev;
        ref.contacts.assign(startPos.size(), 0);
        for (size_t i = 0; i < startPos.size(); ++i) {
            ZParticle& p = rd->m_Particles[i];
            p.vPosition = startPos[i];
            p.vPrevPosition = startPrev[i];
            p.dwContactCount = i % 5 == 0 ? 1 : 0;
            ref.contacts[i] = p.dwContactCount;
        }
    }
    float MaxDifference() const {
        float worst = 0;
        for (size_t i = 0; i < ref.pos.size(); ++i) {
            const Vec3 d = rd->m_Particles[i].vPosition - ref.pos[i];
            worst = std::max({worst, std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
        }
        return worst;
    }
};

template <class Ours, class Theirs> void Compare(benchmark::State& state, Ours ours, Theirs theirs) {
    Body body;
    if (body.rd->m_iNumParticles != 122 || body.rd->m_iNumSDC != 450 || body.rd->m_iNumSSCDC != 150) {
        state.SkipWithError("the body was not built");
        return;
    }
    double oursNs = 0, refNs = 0;
    uint64_t allocations = 0;
    float difference = 0;
    auto timeOurs = [&] {
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        const double t0 = ThreadCpuNanos();
        for (int i = 0; i < kRounds; ++i)
            ours(*body.rd);
        oursNs += ThreadCpuNanos() - t0;
        allocations += g_Allocations.load(std::memory_order_relaxed) - before;
    };
    auto timeTheirs = [&] {
        const double t0 = ThreadCpuNanos();
        for (int i = 0; i < kRounds; ++i)
            theirs(body.ref);
        refNs += ThreadCpuNanos() - t0;
    };
    bool oursFirst = true;
    for (auto _ : state) {
        body.Reset();
        // Each side goes first every other time, so that neither always
        // meets the caches the other left.
        if (oursFirst) {
            timeOurs();
            timeTheirs();
        } else {
            timeTheirs();
            timeOurs();
        }
        oursFirst = !oursFirst;
        difference = std::max(difference, body.MaxDifference());
        benchmark::DoNotOptimize(body.ref.pos.data());
        benchmark::ClobberMemory();
    }
    const double calls = double(state.iterations()) * kRounds;
    state.counters["ours_ns"] = oursNs / calls;
    state.counters["reference_ns"] = refNs / calls;
    state.counters["ours_vs_reference"] = oursNs / refNs;
    state.counters["allocations"] = double(allocations) / calls;
    state.counters["max_difference"] = difference;
}

void BM_RagDollIntegrate(benchmark::State& state) {
    Compare(
        state, [](ECharacterRagDoll& rd) { rd.Integrate(); }, [](Reference& r) { r.Integrate(); });
}
BENCHMARK(BM_RagDollIntegrate);

void BM_RagDollDistanceSweep(benchmark::State& state) {
    Compare(
        state, [](ECharacterRagDoll& rd) { rd.SatisfyDistanceConstraints(); },
        [](Reference& r) { r.SweepDistance(); });
}
BENCHMARK(BM_RagDollDistanceSweep);

void BM_RagDollSelfCollisionSweep(benchmark::State& state) {
    Compare(
        state, [](ECharacterRagDoll& rd) { rd.SatisfySelfCollisionConstraints(); },
        [](Reference& r) { r.SweepSelf(); });
}
BENCHMARK(BM_RagDollSelfCollisionSweep);

// The three in the order of a sub-step's first iteration.
void BM_RagDollSubStep(benchmark::State& state) {
    Compare(
        state,
        [](ECharacterRagDoll& rd) {
            rd.Integrate();
            rd.SatisfyDistanceConstraints();
            rd.SatisfySelfCollisionConstraints();
        },
        [](Reference& r) {
            r.Integrate();
            r.SweepDistance();
            r.SweepSelf();
        });
}
BENCHMARK(BM_RagDollSubStep);

// The test character's ragdoll, placed and disturbed.
struct Character {
    std::string savedStart = os::StartDirectory();
    ObjectRecord record;
    std::unique_ptr<ESkinMesh> skin = std::make_unique<ESkinMesh>();
    std::vector<Vec3> start;
    bool ok = false;

    Character() {
        os::SetStartDirectory(std::string(ZT_SOURCE_DIR) + "/data");
        g_SkinMeshMgr.Init();
        record.dwType = OT_SKINMESH;
        skin->m_hObject = &record;
        if (!skin->Create("models\\manekin\\manekin.x") || !skin->m_pRagDoll) return;
        skin->SetAnimation("idzie", true, 0.0, 1.0);
        g_Engine.m_fFrameTime = 0.05f;
        for (int i = 0; i < 6; ++i) {
            skin->Update();
            skin->UpdateNodeMatrices();
        }
        ECharacterRagDoll& rd = *skin->m_pRagDoll;
        rd.Activate(0.9f, true);
        const Vec3 up{0, 6, 4};
        rd.PushLeftLeg(&up);
        for (ZParticle* p = rd.FirstParticle(); p; p = p->pNext)
            start.push_back(p->vPosition);
        ok = rd.m_iNumSDC > 0;
    }
    ~Character() {
        skin.reset();
        g_SkinMeshMgr.ReleaseAll();
        os::SetStartDirectory(savedStart);
    }
    ECharacterRagDoll& RagDoll() const { return *skin->m_pRagDoll; }
    void Reset() const {
        size_t i = 0;
        for (ZParticle* p = RagDoll().FirstParticle(); p; p = p->pNext)
            p->vPosition = start[i++];
    }
};

void BM_RagDollJointLimits(benchmark::State& state) {
    Character c;
    if (!c.ok) {
        state.SkipWithError("the test character's ragdoll did not load");
        return;
    }
    ECharacterRagDoll& rd = c.RagDoll();
    c.Reset();
    rd.SatisfyJointLimits();
    int moved = 0;
    size_t i = 0;
    for (ZParticle* p = rd.FirstParticle(); p; p = p->pNext)
        moved += !(p->vPosition == c.start[i++]);

    double limitsNs = 0, iterationNs = 0;
    uint64_t allocations = 0;
    auto timeLimits = [&] {
        c.Reset();
        const double t0 = ThreadCpuNanos();
        for (int k = 0; k < kRounds; ++k)
            rd.SatisfyJointLimits();
        limitsNs += ThreadCpuNanos() - t0;
    };
    auto timeIteration = [&] {
        c.Reset();
        const uint64_t before = g_Allocations.load(std::memory_order_relaxed);
        const double t0 = ThreadCpuNanos();
        for (int k = 0; k < kRounds; ++k) {
            rd.SatisfyDistanceConstraints();
            rd.SatisfySelfCollisionConstraints();
            rd.SatisfyJointLimits();
        }
        iterationNs += ThreadCpuNanos() - t0;
        allocations += g_Allocations.load(std::memory_order_relaxed) - before;
    };
    bool limitsFirst = true;
    for (auto _ : state) {
        if (limitsFirst) {
            timeLimits();
            timeIteration();
        } else {
            timeIteration();
            timeLimits();
        }
        limitsFirst = !limitsFirst;
        benchmark::ClobberMemory();
    }
    const double calls = double(state.iterations()) * kRounds;
    state.counters["limits_ns"] = limitsNs / calls;
    state.counters["iteration_ns"] = iterationNs / calls;
    state.counters["limits_share"] = limitsNs / iterationNs;
    state.counters["allocations"] = double(allocations) / calls;
    state.counters["moved"] = moved;
}
BENCHMARK(BM_RagDollJointLimits);

} // namespace

} // namespace rag_doll_bench
