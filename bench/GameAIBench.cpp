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

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/Allocations.h"
#include "bench/DemoWorldOnDevice.h"
#include "game/frame/MainGame.h"
#include "game/scripts/GameAI.h"
#include "world/Engine.h"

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

// GameAI::Update, the level scripts' frame: 40 rules of 6 links (five
// conditions that pass, then a command) over 30 and 500 variables, with 32
// hits registered before each update as the shots of a busy frame would;
// "first_fails": 1 the same rules failing at their first link on a clear
// flag, 2 on a variable no script declared (a lookup that walks the whole
// list, as missing names are not cached). Beside it the demo level's whole
// frame (engine, game and drawing, headless) measured once in the same
// run: "share_of_frame" is the update's part of it.
// "allocations" per update: good 0.
namespace game_ai_update_bench {

constexpr int kRules = 40;
constexpr int kHits = 32;
constexpr float kFrameTime = 1.0f / 60.0f;

// Seconds of one frame of worlds\level_01.w past its level start; 0 without
// a device.
double DemoLevelFrameSeconds() {
    static const double seconds = [] {
        bench::DemoWorldOnDevice world("gameai update bench", 320, 240);
        if (!world.Start("worlds\\level_01.w")) return 0.0;
        auto frame = [] {
            g_Engine.EngineFrameTiming();
            g_Engine.EngineFrame();
            g_MainGame.Update();
            g_D3DMain.RenderFrame();
        };
        for (int i = 0; i < 260; ++i)
            frame();
        constexpr int kFrames = 200;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i)
            frame();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFrames;
    }();
    return seconds;
}

enum FirstLinkMode { PASSES, FAILS_ON_A_CLEAR_FLAG, FAILS_ON_A_MISSING_VARIABLE };

std::string FirstLink(int64_t mode, const std::string& n) {
    if (mode == FAILS_ON_A_CLEAR_FLAG) return "if clear_flag";
    if (mode == FAILS_ON_A_MISSING_VARIABLE) return "if no_such_variable";
    return "if flag_" + n;
}

std::unique_ptr<GameAI> Rules(int64_t variables, int64_t firstFails) {
    auto ai = std::make_unique<GameAI>();
    LevelScriptReader reader(*ai);
    reader.ParseLine("level worlds\\bench.w");
    for (int64_t i = 0; i < variables; ++i)
        reader.ParseLine(("bool filler_" + std::to_string(i)).c_str());
    reader.ParseLine("bool clear_flag");
    for (int r = 0; r < kRules; ++r) {
        const std::string n = std::to_string(r);
        for (const std::string& line :
             std::vector<std::string>{"bool flag_" + n, "int count_" + n, "counter clock_" + n,
                                      "action rule_" + n, FirstLink(firstFails, n), "ifnot filler_0",
                                      "if_int_greater -1 count_" + n, "if_counter_greater 0.001 clock_" + n,
                                      "if_hit object_" + std::to_string(r % kHits), "inc count_" + n})
            reader.ParseLine(line.c_str());
        ai->SetVariable(("flag_" + n).c_str(), nullptr);
    }
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "worlds\\bench.w");
    ai->SelectWorld();
    ai->Init();
    ai->m_bEnabled = 1;
    return ai;
}

void BM_GameAIUpdate(benchmark::State& state) {
    const double frame = DemoLevelFrameSeconds();
    g_MainGame.m_iLevelFrame = 300;
    auto ai = Rules(state.range(0), state.range(1));
    if (ai->VariableCount() < uint32_t(state.range(0))) {
        state.SkipWithError("the rules' variables were not made");
        return;
    }
    std::vector<std::string> hits;
    for (int i = 0; i < kHits; ++i)
        hits.push_back("object_" + std::to_string(i));
    const uint64_t before = g_Allocations;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const std::string& hit : hits)
            ai->RegisterHit(hit.c_str());
        ai->Update(kFrameTime);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["allocations"] =
        benchmark::Counter(double(g_Allocations - before), benchmark::Counter::kAvgIterations);
    if (frame > 0 && state.iterations() > 0)
        state.counters["share_of_frame"] = seconds / double(state.iterations()) / frame;
}
BENCHMARK(BM_GameAIUpdate)
    ->ArgNames({"variables", "first_fails"})
    ->ArgsProduct({{30, 500}, {PASSES, FAILS_ON_A_CLEAR_FLAG, FAILS_ON_A_MISSING_VARIABLE}});

} // namespace game_ai_update_bench
