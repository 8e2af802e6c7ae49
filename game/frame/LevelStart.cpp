// The level start: spread over the first frames of a world, driven only by
// the level frame counter, so that a load (counter 99) runs the steps from
// 100 on again and the hold at 200 keeps 201 and later behind the loading
// screen.
#include <cstdio>
#include <string>

#include "actors/paths/PathMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/StartTimes.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/save/SaveMgr.h"
#include "game/scripts/GameAI.h"
#include "game/story/Chatter.h"
#include "game/story/LoadScreen.h"
#include "game/ui/Menu.h"
#include "game/ui/Panel.h"
#include "platform/os/Os.h"
#include "render/Mesh.h"
#include "render/Opady.h"
#include "render/PlantMgr.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace {

// A taken object that no deletion at the end of the frame waits for.
bool Live(const ObjectRecord* h) {
    return h && h->bUsed && !h->bToDelete;
}

struct SubtitleRow {
    const char* world;
    const char* key;
};

constexpr SubtitleRow kSubtitles[] = {
    {"worlds\\level_01.w", ">L1S01"},  {"worlds\\level_02.w", ">L2S01"}, {"worlds\\level_03.w", ">L3S01"},
    {"worlds\\level_04.w", ">L4S01"},  {"worlds\\level_05.w", ">L5S01"}, {"worlds\\level_06.w", ">L6S01"},
    {"worlds\\level_07.w", ">L7S01"},  {"worlds\\level_08.w", ">L8S01"}, {"worlds\\level_09.w", ">L9S01"},
    {"worlds\\level_10.w", ">L10S01"}, {"worlds\\test.w", ">L1S01"},
};

// Resource kinds of the engine's cache.
constexpr int kMeshResource = 4;
constexpr int kSoundResource = 8;

// The rigid bodies' shapes, loaded before play so that the first body
// thrown in a fight does not stall its frame on the mesh file.
constexpr const char* kPrefabMeshes[] = {"prefabs\\special\\rigidbody_box.x",
                                         "prefabs\\special\\rigidbody_sphere.x",
                                         "prefabs\\special\\rigidbody_cylinder.x"};

} // namespace

void CMainGame::UpdateLevelStart() {
    g_Console.DrawLoadingScreen();
    const bool world = g_Engine.m_bWorldLoaded != 0;
    ++m_iLevelFrame;
    if (m_iLevelFrame == PATHS_FRAME && !g_SaveMgr.m_bJustLoaded && world)
        Step("GeneratePaths", [this] { GeneratePaths(); });
    if (m_iLevelFrame == SELF_DELETE_FRAME)
        Step("DeleteSelfDeleteObjects", [this] { DeleteSelfDeleteObjects(); });
    if (m_iLevelFrame == LOADING_STEP_FRAME)
        Step("loading progress +9", [] { g_Console.AddLoadingProgress(9); });
    if (m_iLevelFrame == PLANTS_FRAME) Step("EPlantMgr::Init", [] { g_PlantMgr.Init(); });
    if (g_LoadScreen.IsActive() && m_iLevelFrame >= LOADING_HOLD_FRAME) m_iLevelFrame = LOADING_HOLD_FRAME;
    if (m_iLevelFrame == LEVEL_START_FRAME) {
        Step("GameAI enabled", [] { g_GameAI.m_bEnabled = 1; });
        if (world) {
            Step("level_start", [] { g_EngineObject.RunActionByName("level_start"); });
            Step("CPanel::StartCutFade", [] { g_Panel.StartCutFade(); });
        }
        // The first pass of play places the camera's collision volume anew.
        Step("InvalidateCameraPosition", [] { g_EngineObject.InvalidateCameraPosition(); });
        Step("ReleaseLoadingScreen", [] { g_Console.ReleaseLoadingScreen(); });
        Step("CPathMgr::DeleteProbeObjects", [] { g_PathMgr.DeleteProbeObjects(); });
        Step("COpady::Init", [] { g_Opady.Init(); });
    }
    if (m_iLevelFrame == MENU_FRAME && !world) {
        Step("CMenu::Open", [] {
            g_Engine.m_bWorldShown = 1;
            g_Menu.Open(true, CMenu::PAGE_MAIN);
        });
    }
    if (m_iLevelFrame == WORLD_SHOWN_FRAME && world) {
        Step("world shown", [] {
            g_Engine.m_bWorldShown = 1;
            MarkStartStep("world_shown");
        });
    }
    if (m_iLevelFrame == SUBTITLE_FRAME && world) Step("ShowLevelSubtitle", [this] { ShowLevelSubtitle(); });
}

void CMainGame::GeneratePaths() {
    char file[160];
    CPathMgr::PathFileName(file, sizeof file);
    // A world made in memory has no file name, so no path file of its own:
    // "<nothing>.pth" would be read and written in the working folder.
    const bool named = g_Engine.m_szCurrentWorld[0] != 0;
    const bool exists = named && g_PathMgr.PathFileExists();
    // A file that is refused (cut, damaged) is as good as none.
    if (!exists || (g_Engine.m_bPathFiles && !g_PathMgr.LoadPaths(file))) {
        if (!exists) g_Console.Print("Nie ma sciezek!");
        for (int slot : g_Engine.SlotsBelowHighWater(true)) {
            ObjectRecord* h = g_Engine.Object(slot);
            if (!Live(h)) continue;
            PathGenerationParams params;
            GetObjectPathGenerationParams(h, &params);
            if (!params.dwOn) continue;
            g_PathMgr.GeneratePath(h->vPosition, &params, h);
            g_Engine.DeleteObject(h);
        }
        if (named) g_PathMgr.SavePaths(file, CPathMgr::LevelChecksum(g_Engine.m_szCurrentWorld));
    }
    for (int slot : g_Engine.SlotsBelowHighWater(true)) {
        ObjectRecord* h = g_Engine.Object(slot);
        if (Live(h) && StrStrNoCase(h->szName, "generator_sciezek")) g_Engine.DeleteObject(h);
    }
}

void CMainGame::DeleteSelfDeleteObjects() {
    // A deleted object is no longer found by name; the bound only guards
    // against a record the table would not free.
    for (int n = 0; n < EEngine::MAX_OBJECTS; ++n) {
        ObjectRecord* h = g_Engine.FindObjectByName("self_delete");
        if (!h) break;
        g_Engine.DeleteObject(h);
    }
}

const char* CMainGame::LevelSubtitleKey(const char* worldFile) {
    if (!worldFile) return nullptr;
    for (const SubtitleRow& row : kSubtitles)
        if (StrCmpNoCase(row.world, worldFile) == 0) return row.key;
    return nullptr;
}

void CMainGame::ShowLevelSubtitle() {
    if (g_SaveMgr.m_bJustLoaded) return;
    if (const char* key = LevelSubtitleKey(g_Engine.m_szCurrentWorld))
        g_Panel.SetTypedCaption(g_TextMgr.GetText(key));
}

namespace {

// Every wave of the folder matching the pattern (no dot file, no directory)
// into the sound cache.
void PrecacheFolderWaves(const char* folder, const char* pattern = "*.wav") {
    for (const os::DirEntry& e : os::ListDirectory(std::string(folder) + "\\" + pattern)) {
        if (e.isDirectory || e.name[0] == '.') continue;
        char file[512];
        std::snprintf(file, sizeof file, "%s\\%s", folder, e.name.c_str());
        g_Engine.PrecacheResource(file, kSoundResource);
    }
}

} // namespace

void CMainGame::PrecacheWeaponSounds() {
    for (const char* folder : {"sounds\\weapons", "sounds\\weapons\\reload", "sounds\\hero"})
        PrecacheFolderWaves(folder);
    // The player's own voice: his hurt, jump, fall and breath.
    PrecacheFolderWaves("voices\\Hero", "hero0*.wav");
    for (const char* mesh : kPrefabMeshes)
        g_Engine.PrecacheResource(mesh, kMeshResource);
}

void CMainGame::PrecacheFootstepsAndChatter() {
    PrecacheFolderWaves("sounds\\steps");
    if (Chatter.m_bSwitchedOff) return;
    char voice[64];
    for (uint32_t line = 0; line < CChatter::LINES; ++line)
        for (const char letter : {'a', 'b', 'c'}) {
            CChatter::VoiceFile(line, letter, voice, sizeof voice);
            g_Engine.PrecacheResource(voice, kSoundResource);
        }
}
