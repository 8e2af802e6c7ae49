// The story's per-frame work beside the characters' frame of the same run:
// - BM_ChatterDrive: CChatter::Drive with 0, 32 and 200 idle characters of
//   the test character in the arena, 810 apart on a 16-wide grid around the
//   player, so that no two are near enough to chat and the pair search runs
//   in full on every frame (as it does while nobody chats). Counters:
//   "drive_vs_characters" (the drive over PostacMgr::PostacMgrUpdate of the
//   same frame), "in_band" (characters the search pairs up), "allocations"
//   (per frame; good 0), "chatting" (1 would mean a pair was found).
// - BM_ObjectiveUpdate: Objective::Update and its two drawing hooks with a
//   task shown and the list of the last four of 64 lines, over the
//   characters' frame of 32 characters. Counters: "objective_vs_characters",
//   "allocations".
#include <benchmark/benchmark.h>

#include <chrono>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "bench/Allocations.h"
#include "bench/Fastest.h"
#include "bench/PostacGrid.h"
#include "game/story/Chatter.h"
#include "game/story/Objective.h"
#include "platform/math/Math.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace story_bench {

namespace {

constexpr const char* kScript = R"(postac bench_idle
model models\manekin\manekin.x
default_faza stoi
faza stoi
animacja stoi
loop
)";

// `count` idle characters 810 apart around the player; the number made.
int MakeIdle(int count) {
    static strPlace place;
    g_Player.m_vPosition = {0, 0, 0};
    g_Camera.SetPosition({0, 300, 0});
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const math::Vec3 at{float(i % 16 - 8) * 810.0f + 405.0f, 0.0f,
                            float(i / 16 - count / 32) * 810.0f + 405.0f};
        strpostac* p = g_PostacMgr.CreatePostac("bench_idle", at, orientation());
        if (!p) break;
        g_PostacMgr.FirstUpdate(p, nullptr);
        g_PostacMgr.SetFaza(p, "stoi");
        p->pPlace = &place;
        ++made;
    }
    return made;
}

void Close() {
    Chatter.StopSound();
    Chatter.Init();
    g_PostacMgr.DeleteAllCharacters();
    g_Engine.DeleteWorldObjects(true);
    g_PostacMgr.FreeDescriptions();
}

void BM_ChatterDrive(benchmark::State& state) {
    const int count = int(state.range(0));
    CharacterBenchArena arena("chatter bench", kScript);
    if (!arena.started) {
        state.SkipWithError("no arena");
        return;
    }
    if (MakeIdle(count) != count) {
        state.SkipWithError("the characters could not all be made");
        return;
    }
    Chatter.Init();
    double characters = 0, drive = 0;
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        g_PostacMgr.PostacMgrUpdate();
        const auto t1 = std::chrono::steady_clock::now();
        const uint64_t before = g_Allocations.load();
        Chatter.Drive();
        allocations += g_Allocations.load() - before;
        const auto t2 = std::chrono::steady_clock::now();
        characters += Seconds(t0, t1);
        drive += Seconds(t1, t2);
        ++frames;
    }
    int inBand = 0;
    for (const strpostac& p : g_PostacMgr.m_Postacie) {
        const float d = math::Vec3Length(p.vPosition - g_Player.m_vPosition);
        inBand += CChatter::Eligible(p) && d >= CChatter::NEAREST && d <= CChatter::FARTHEST;
    }
    state.counters["drive_vs_characters"] = characters > 0 ? drive / characters : 0;
    state.counters["drive_us"] = drive / double(frames) * 1e6;
    state.counters["in_band"] = inBand;
    state.counters["allocations"] = double(allocations) / double(frames);
    state.counters["chatting"] = Chatter.m_bActive;
    Close();
}
BENCHMARK(BM_ChatterDrive)->Arg(0)->Arg(32)->Arg(200)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_ObjectiveUpdate(benchmark::State& state) {
    CharacterBenchArena arena("objective bench", kScript);
    if (!arena.started || MakeIdle(32) != 32) {
        state.SkipWithError("no arena or characters");
        return;
    }
    g_Objective.Clear();
    g_Objective.Init();
    for (uint32_t i = 0; i < Objective::MAX_LINES; ++i)
        g_Objective.AddText("L1O1");
    g_Objective.SetNewTask("L1O1");
    double characters = 0, objective = 0;
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        // The list and the panel stay up: the work of a frame that shows both.
        g_Objective.m_fSinceAddition = 0;
        g_Objective.m_fPanelOpenTime = 0;
        const auto t0 = std::chrono::steady_clock::now();
        g_PostacMgr.PostacMgrUpdate();
        const auto t1 = std::chrono::steady_clock::now();
        const uint64_t before = g_Allocations.load();
        g_Objective.Update();
        g_Objective.RenderBox();
        g_Objective.RenderText();
        allocations += g_Allocations.load() - before;
        const auto t2 = std::chrono::steady_clock::now();
        characters += Seconds(t0, t1);
        objective += Seconds(t1, t2);
        ++frames;
    }
    state.counters["objective_vs_characters"] = objective / characters;
    state.counters["objective_us"] = objective / double(frames) * 1e6;
    state.counters["allocations"] = double(allocations) / double(frames);
    g_Objective.Destroy();
    g_Objective.Clear();
    Close();
}
BENCHMARK(BM_ObjectiveUpdate)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace story_bench
