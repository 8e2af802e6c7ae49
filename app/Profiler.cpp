/*
 * Times frame stages into the global profiler. ProfilerFrameReset marks the frame start and clears
 * every timer, each ProfilerStart/ProfilerStop pair adds a stage's elapsed seconds to its id, and
 * ProfilerFrameTime stores the time since the reset. Counter and frequency come from the test
 * hooks when set, else from the OS.
 */
#include "app/Profiler.h"

#include <cstring>

#include "platform/os/Os.h"

// constinit makes the profiler constant-initialised, so no timer call can run before it is set up.
constinit Profiler g_Profiler;

namespace {

uint64_t Now() {
    return g_Profiler.m_pfnCounter ? g_Profiler.m_pfnCounter() : os::PerformanceCounter();
}

uint64_t Frequency() {
    return g_Profiler.m_pfnFrequency ? g_Profiler.m_pfnFrequency() : os::PerformanceFrequency();
}

struct Label {
    int id;
    uint32_t level;
    const char* text;
};

// Each level is the line's indent in the display; ids not listed keep used false and level 5.
constexpr Label LABELS[] = {
    {prof::EngineUpdate, 0, "Engine Update"},
    {prof::MainGamePre, 1, "EU: MainGame Pre"},
    {prof::EnvUpdate, 1, "EU: Env Update"},
    {prof::EngineObjectsUpdate, 1, "EU: EngineObjects Update"},
    {32, 2, "EO: Camera Collision Finder"},
    {34, 2, "EO: AmbientSound"},
    {36, 2, "EO: UpdateObjects"},
    {37, 3, "EO: U ObjectsOnBezier"},
    {38, 3, "EO: U ObjectLoop"},
    {45, 5, "EO: UO Startup"},
    {46, 5, "EO: UO FX i drobnica"},
    {58, 5, "EO: UO UpdateALS"},
    {60, 5, "EO: UO UpdateSkinmesh"},
    {62, 5, "EO: UO UpdateSuicide"},
    {64, 5, "EO: UO UpdateAction"},
    {141, 4, "EO: U WaitingToDie"},
    {144, 3, "EO: U LinkedUpdate"},
    {145, 3, "EO: U SkinmeshUpdate"},
    {prof::MainGameUpdate, 0, "MainGame Update"},
    {prof::Startup, 1, "MU Startup"},
    {prof::DeeDeeUpdate, 1, "MU DeeDee Update"},
    {prof::CutsceneUpdate, 1, "MU Cutscene Update"},
    {prof::CameraUpdate, 1, "MU Camera Update"},
    {prof::PlayerUpdate, 1, "MU Player Update"},
    {prof::GameAIUpdate, 1, "MU GameAI Update"},
    {prof::PostacMgrUpdate, 1, "MU PostacMgr Update"},
    {240, 1, "MU ItemMgr Update"},
    {prof::WeaponMgrUpdate, 1, "MU Bronie Update"},
    {248, 1, "MU FX Update"},
    {prof::DialogueUpdate, 1, "MU Dialogue Update"},
    {prof::ObjectiveUpdate, 1, "MU Objective Update"},
    {prof::MewyUpdate, 1, "MU Mewy Update"},
    {prof::DustUpdate, 1, "MU Dust Update"},
    {prof::HeldModelVisibility, 1, "MU Bronie Update"},
    {prof::PanelUpdate, 1, "MU Panel Update"},
    {prof::RigidBodySimulationUpdate, 1, "MU RigidBodySimulation Update"},
    {280, 1, "MU SoundMgr Update"},
    {prof::Prerender, 0, "D3DMain Prerender"},
    {prof::Render, 0, "D3DMain Render"},
    {prof::EngineRender, 1, "Engine Render"},
    {prof::MainGameRender, 1, "MainGame Render"},
};

bool ValidId(int id) {
    return id >= 0 && id < Profiler::MAX_ENTRIES;
}

} // namespace

// The unsigned difference stays right across one counter wrap. For example, 100 to 350 at
// frequency 1000 gives 0.25 s, and a zero frequency gives 0 instead of a division.
double ProfilerSeconds(uint64_t from, uint64_t to, uint64_t frequency) {
    if (frequency == 0) return 0.0;
    return double(to - from) / double(frequency);
}

void ProfilerInitLabels() {
    for (const Label& l : LABELS) {
        Profiler::Entry& e = g_Profiler.m_Entries[l.id];
        e.used = true;
        e.level = l.level;
        // The label starts zeroed and at most 255 bytes are copied, so byte 255 stays the
        // terminator.
        std::strncpy(e.label, l.text, Profiler::LABEL_LEN - 1);
    }
}

void ProfilerFrameReset() {
    g_Profiler.m_FrameStart = Now();
    // Stops add to seconds, so they are cleared once per frame, not at each start.
    for (Profiler::Entry& e : g_Profiler.m_Entries)
        e.seconds = 0.0;
}

void ProfilerStart(int id) {
    if (ValidId(id)) g_Profiler.m_Entries[id].start = Now();
}

// Several start/stop pairs in one frame sum into the entry. An out-of-range id returns 0 and
// changes nothing.
double ProfilerStop(int id) {
    if (!ValidId(id)) return 0.0;
    Profiler::Entry& e = g_Profiler.m_Entries[id];
    double seconds = ProfilerSeconds(e.start, Now(), Frequency());
    e.seconds += seconds;
    return seconds;
}

void ProfilerFrameTime() {
    g_Profiler.m_fFrameTime = ProfilerSeconds(g_Profiler.m_FrameStart, Now(), Frequency());
}
