// The script variables' query, GameAI::IsSet, that the music director and
// the world's gates ask each frame, over 30 and 500 variables:
// - "cached": names the cache holds;
// - "past_cache": names found after the cache filled up (500 only), which
//   walk the list;
// - "missing": names no variable has, which walk the whole list;
// beside the same names looked up in a std::unordered_map keyed by the
// folded name (BM_NameMapFind). Goal: a cached hit within 3 times the map's
// lookup; "allocations" per call: good 0.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/Allocations.h"
#include "game/scripts/GameAI.h"

namespace game_ai_bench {

enum Mode { CACHED, PAST_CACHE, MISSING };

// The variables "flag_<i>" (the first 256 looked up once, filling the
// cache) and the names a mode asks for, as a script or the world writes them.
std::vector<std::string> QueryNames(int64_t variables, int64_t mode) {
    std::vector<std::string> names;
    const int64_t cached = variables < GameAI::CACHE_SIZE ? variables : GameAI::CACHE_SIZE;
    if (mode == CACHED)
        for (int64_t i = 0; i < cached; ++i)
            names.push_back("Flag_" + std::to_string(i));
    if (mode == PAST_CACHE)
        for (int64_t i = cached; i < variables; ++i)
            names.push_back("Flag_" + std::to_string(i));
    if (mode == MISSING)
        for (int64_t i = 0; i < 64; ++i)
            names.push_back("no_such_flag_" + std::to_string(i));
    return names;
}

void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"variables", "mode"});
    for (const auto& [variables, mode] : {std::pair<int64_t, int64_t>{30, CACHED},
                                          {30, MISSING},
                                          {500, CACHED},
                                          {500, PAST_CACHE},
                                          {500, MISSING}})
        b->Args({variables, mode});
}

void BM_GameAIIsSet(benchmark::State& state) {
    auto ai = std::make_unique<GameAI>();
    for (int64_t i = 0; i < state.range(0); ++i)
        ai->SetVariable(("flag_" + std::to_string(i)).c_str(), nullptr);
    for (int64_t i = 0; i < state.range(0); ++i)
        ai->IsSet(("flag_" + std::to_string(i)).c_str());
    const std::vector<std::string> names = QueryNames(state.range(0), state.range(1));
    if (names.empty()) {
        state.SkipWithError("no such names");
        return;
    }
    size_t next = 0;
    const uint64_t before = g_Allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ai->IsSet(names[next].c_str()));
        if (++next == names.size()) next = 0;
    }
    state.counters["allocations"] =
        benchmark::Counter(double(g_Allocations - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GameAIIsSet)->Apply(Cases);

struct FoldedHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// The peer: the names folded once, each lookup folding its name into a
// buffer and hashing it, as a case-blind map must.
void BM_NameMapFind(benchmark::State& state) {
    std::unordered_map<std::string, int, FoldedHash, std::equal_to<>> map;
    for (int64_t i = 0; i < state.range(0); ++i)
        map.emplace("flag_" + std::to_string(i), 1);
    const std::vector<std::string> names = QueryNames(state.range(0), state.range(1));
    if (names.empty()) {
        state.SkipWithError("no such names");
        return;
    }
    size_t next = 0;
    char folded[64];
    for (auto _ : state) {
        const std::string& name = names[next];
        size_t n = 0;
        for (; n < sizeof folded - 1 && name[n]; ++n)
            folded[n] = name[n] >= 'A' && name[n] <= 'Z' ? char(name[n] - 'A' + 'a') : name[n];
        benchmark::DoNotOptimize(map.find(std::string_view(folded, n)) != map.end());
        if (++next == names.size()) next = 0;
    }
}
BENCHMARK(BM_NameMapFind)->Apply(Cases);

} // namespace game_ai_bench
