// An explosion's damage to the characters (PostacMgr::ExplosionDamage) over
// 255 characters of the test character standing in the arena without
// drawing, 80 apart on a 16-wide grid, an explosion of strength 0.6 (reach
// 600) at the grid's middle each iteration; they are immortal, so every call
// finds the same bodies in reach. The reference, timed in the same loop: the
// cover's two line tests of every character in reach beyond 128, alone.
// Reported in one run:
// - "explosion_vs_lines": one call over its line tests alone; good near 1
//   (the lines are the call's work);
// - "explosion_us", "lines_us": each per iteration;
// - "allocations": heap allocations of the call; good 0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "app/Records.h"
#include "bench/Allocations.h"
#include "bench/PostacGrid.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace {

constexpr const char* kScript = R"(postac bench_target
model models\manekin\manekin.x
HP 100
default_faza stoi
faza stoi
animacja stoi
loop
immortal
)";

bool Line(const math::Vec3& from, const math::Vec3& to, ObjectRecord* excluded) {
    SegmentHit hit;
    return PostacMgr::WorldSegment(from, to, excluded, &hit);
}

void BM_ExplosionDamage(benchmark::State& state) {
    constexpr int kCount = 255;
    constexpr float kStrength = 0.6f;
    CharacterBenchArena arena("postac hit bench", kScript);
    if (!arena.started) {
        state.SkipWithError("no arena");
        return;
    }
    static strPlace place;
    if (MakeCharacterGrid("bench_target", kCount, "stoi", &place, [](strpostac*) {}) != kCount) {
        state.SkipWithError("the characters could not all be made");
        return;
    }
    const math::Vec3 blast{0.0f, 0.0f, -200.0f};
    double blastSeconds = 0, lineSeconds = 0;
    uint64_t allocations = 0, iterations = 0, hits = 0;
    for (auto _ : state) {
        g_PostacMgr.ClearEvents();
        const uint64_t before = g_Allocations.load();
        const auto t0 = std::chrono::steady_clock::now();
        g_PostacMgr.ExplosionDamage(blast, kStrength);
        const auto t1 = std::chrono::steady_clock::now();
        allocations += g_Allocations.load() - before;
        for (strpostac& p : g_PostacMgr.m_Postacie) {
            if (!p.bUsed || !p.pDsc || !p.hObjects[0]) continue;
            const float d = math::Vec3Distance(blast, p.vPosition);
            if (d >= kStrength * 1000.0f || d <= 128.0f) continue;
            const math::Vec3 body = p.vPosition + math::Vec3{0.0f, 96.0f, 0.0f};
            if (Line(blast + math::Vec3{0.0f, 32.0f, 0.0f}, body, p.hObjects[0]))
                hits += Line(blast + math::Vec3{0.0f, 64.0f, 0.0f}, body, p.hObjects[0]);
        }
        const auto t2 = std::chrono::steady_clock::now();
        blastSeconds += std::chrono::duration<double>(t1 - t0).count();
        lineSeconds += std::chrono::duration<double>(t2 - t1).count();
        ++iterations;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["explosion_vs_lines"] = blastSeconds / lineSeconds;
    state.counters["explosion_us"] = blastSeconds / double(iterations) * 1e6;
    state.counters["lines_us"] = lineSeconds / double(iterations) * 1e6;
    state.counters["allocations"] = double(allocations) / double(iterations);
    g_PostacMgr.DeleteAllCharacters();
    g_Engine.DeleteWorldObjects(true);
    g_PostacMgr.FreeDescriptions();
}
BENCHMARK(BM_ExplosionDamage)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace
