// The dialogues' frame beside the characters' frame of the same run:
// - BM_DialogueUpdate: DialogueMgr::Update with all six slots running, each
//   between three of 18 characters of the test character standing near the
//   player, and the hero's dialogue running, their voices on the silent
//   back-end. Counters: "dialogue_vs_characters" (the update over
//   PostacMgr::PostacMgrUpdate of the same frame), "dialogue_us" (per
//   frame), "allocations" (per frame; good 0 while the voices play, a line
//   start creates its voice), "line_starts" (lines started during the run),
//   "running" (slots still running at the end; good 6).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>

#include "actors/characters/PostacMgr.h"
#include "actors/paths/PathMgr.h"
#include "actors/player/Player.h"
#include "bench/Allocations.h"
#include "bench/Fastest.h"
#include "bench/PostacGrid.h"
#include "game/story/DialogueMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace dialogue_bench {

namespace {

constexpr const char* kScript = R"(postac bench_talker
model models\manekin\manekin.x
default_faza stoi
faza stoi
animacja stoi
loop
)";

// The level's voices, so that the lines last seconds.
constexpr const char* kDialogues = R"(dialogue bench_talk
actor0 L1D01
actor1 L1D03
actor2 L1D05
actor0 L1D02
)";

void BM_DialogueUpdate(benchmark::State& state) {
    constexpr int kActors = DialogueMgr::MAX_ACTIVE_DIALOGUES * dialogue::NUM_ACTORS;
    CharacterBenchArena arena("dialogue bench", kScript, audio::Backend::Silent);
    std::ofstream(arena.data.Dir() / "scripts" / "dialogues" / "zz_bench.txt", std::ios::binary)
        << kDialogues;
    static strPlace place;
    g_Player.m_vPosition = {0, 0, -600};
    g_Camera.SetPosition({0, 300, -600});
    strpostac* actors[kActors] = {};
    int n = 0;
    const int made = arena.started ? MakeCharacterGrid("bench_talker", kActors, "stoi", &place,
                                                       [&](strpostac* p) { actors[n++] = p; })
                                   : 0;
    if (made != kActors) {
        state.SkipWithError("no arena or characters");
        return;
    }
    g_DialogueMgr.LoadDialogues();
    for (int i = 0; i < DialogueMgr::MAX_ACTIVE_DIALOGUES; ++i)
        StartDialogue("bench_talk", actors[3 * i], actors[3 * i + 1], actors[3 * i + 2]);
    StartHeroDialogue("h_landing");
    const strdialogueline* lines[DialogueMgr::MAX_ACTIVE_DIALOGUES] = {};
    double characters = 0, dialogues = 0;
    uint64_t allocations = 0, frames = 0, starts = 0;
    for (auto _ : state) {
        for (int i = 0; i < DialogueMgr::MAX_ACTIVE_DIALOGUES; ++i)
            lines[i] = g_DialogueMgr.m_ActiveDialogues[i].pLine;
        const auto t0 = std::chrono::steady_clock::now();
        g_PostacMgr.PostacMgrUpdate();
        const auto t1 = std::chrono::steady_clock::now();
        const uint64_t before = g_Allocations.load();
        g_DialogueMgr.Update();
        allocations += g_Allocations.load() - before;
        const auto t2 = std::chrono::steady_clock::now();
        characters += Seconds(t0, t1);
        dialogues += Seconds(t1, t2);
        for (int i = 0; i < DialogueMgr::MAX_ACTIVE_DIALOGUES; ++i)
            starts += g_DialogueMgr.m_ActiveDialogues[i].pLine != lines[i];
        ++frames;
    }
    int running = 0;
    for (const strActiveDialogue& s : g_DialogueMgr.m_ActiveDialogues)
        running += s.bActive;
    state.counters["dialogue_vs_characters"] = characters > 0 ? dialogues / characters : 0;
    state.counters["dialogue_us"] = dialogues / double(frames) * 1e6;
    state.counters["allocations"] = double(allocations) / double(frames);
    state.counters["line_starts"] = double(starts);
    state.counters["running"] = running;
    g_DialogueMgr.StopAllAndFree();
    g_PostacMgr.DeleteAllCharacters();
    g_Engine.DeleteWorldObjects(true);
    g_PostacMgr.FreeDescriptions();
}
BENCHMARK(BM_DialogueUpdate)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace dialogue_bench
