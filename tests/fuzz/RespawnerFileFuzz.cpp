// libFuzzer target: any bytes as a world's respawner file ("<world>.gen").
// The reader must finish every input without a crash or a read outside its
// data, and a respawner it gives a place must hold a place of its own path.
//
// Two respawners stand in a world of two paths, made once per process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "actors/paths/PathMgr.h"
#include "app/Records.h"
#include "game/GameStart.h"
#include "tests/actors/PathGraphs.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/world/WorldReset.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/ObjectAction.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace respawner_file_fuzz {

namespace {

constexpr const char* kNames[] = {"north", "east"};
ObjectRecord* g_Respawners[2] = {};

void AtExit() {
    wftest::ClearObjects();
}

void MakeWorld() {
    for (int i = 0; i < 2; ++i) {
        AddObjectParams p;
        p.dwType = OT_LIGHT;
        p.vPosition = {100.0f * float(i), 0, 0};
        ObjectRecord* h = g_Engine.AddObject(p);
        if (!h) std::abort();
        SetObjectName(h, kNames[i]);
        auto a = std::make_unique<ObjectAction>();
        a->dwGeneralOpt1 = 1;
        std::strcpy(a->szRespawnCharacterName, "grunt");
        a->fRespawnParams1 = 1.0f;
        a->iRespawnParams2 = 1;
        SetObjectAction(h, *a);
        g_Respawners[i] = h;
    }
    g_PathMgr.FreePaths();
    pathtest::AddPath(g_PathMgr, 4, 5, 6, {{2, {1000, 0, 1000}}});
    pathtest::AddPath(g_PathMgr, 1, 2, 3, {{0, {0, 0, 0}}, {7, {100, 0, 0}}});
}

bool PlaceOfItsPath(const ObjectRecord* h) {
    if (!h->pRespawnPlace) return true;
    if (!h->pRespawnPath) return false;
    return pathtest::HasPlace(h->pRespawnPath, h->pRespawnPlace);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared =
        (fuzz::PrepareDataDirectory({"worlds"}), StartGameLayers(), MakeWorld(), std::atexit(AtExit), true);
    (void)prepared;
    for (ObjectRecord* h : g_Respawners) {
        h->pRespawnPath = nullptr;
        h->pRespawnPlace = nullptr;
    }
    fuzz::WriteInput("worlds/fuzz.w.gen", data, size);
    g_EngineObject.LoadRespawnerData("worlds\\fuzz.w.gen");
    for (const ObjectRecord* h : g_Respawners)
        if (!PlaceOfItsPath(h)) std::abort();
    return 0;
}

} // namespace respawner_file_fuzz
