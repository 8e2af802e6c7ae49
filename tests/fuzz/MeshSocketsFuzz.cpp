// libFuzzer target: any bytes as a mesh socket file. The reader must finish
// every input without a crash, a read outside its data or a write outside a
// field, and the lookups of a mesh object's sockets must answer from what
// was read.
//
// The mesh the seeds name is read from a copy of data/models.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/Records.h"
#include "game/GameStart.h"
#include "platform/math/Types.h"
#include "render/MeshSocketsMgr.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/world/WorldReset.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace mesh_sockets_fuzz {

namespace {

ObjectRecord* g_Box = nullptr;

// Runs before the data directory is removed, so the object goes through the
// engine.
void AtExit() {
    wftest::ClearObjects();
}

ObjectRecord* MakeBox() {
    AddObjectParams p;
    p.dwType = OT_MESH;
    std::snprintf(p.szFileName, sizeof p.szFileName, "%s", "models\\box.x");
    return g_Engine.AddObject(p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (fuzz::PrepareDataDirectory({"scripts/mesh_sockets"}, {"models"}),
                            StartGameLayers(), g_Box = MakeBox(), std::atexit(AtExit), true);
    (void)prepared;
    fuzz::WriteInput("scripts/mesh_sockets/fuzz.txt", data, size);
    g_MeshSocketsMgr.LoadAll();
    for (const char* socket : {"hook", "top", "a", ""}) {
        float v[3];
        math::Vec3 world;
        g_MeshSocketsMgr.GetSocketVector(g_Box, socket, v);
        g_MeshSocketsMgr.GetSocketWorldPosition(g_Box, socket, &world);
        const float ragdoll[3] = {1, 2, 3};
        g_MeshSocketsMgr.SetRagDollSocketVector(g_Box, socket, ragdoll);
    }
    return 0;
}

} // namespace mesh_sockets_fuzz
