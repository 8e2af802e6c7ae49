// libFuzzer target: any bytes as a skinned model's three death files (split
// at the first two zero bytes), loaded for the test character, activated
// from its pose and stepped (tests/fuzz/RagDollInput.h).
//
// The character is read from copies of data/.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/Records.h"
#include "game/GameStart.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/RagDollInput.h"
#include "tests/world/WorldReset.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace rag_doll_files_fuzz {

namespace {

ObjectRecord* g_Character = nullptr;

// Runs before the data directory is removed, so the object goes through the
// engine.
void AtExit() {
    wftest::ClearObjects();
}

ObjectRecord* MakeCharacter() {
    AddObjectParams p;
    p.dwType = OT_SKINMESH;
    std::snprintf(p.szFileName, sizeof p.szFileName, "%s", "models\\manekin\\manekin.x");
    p.vPosition = {10, 0, 20};
    ObjectRecord* h = g_Engine.AddObject(p);
    ragdollfuzz::Check(h && h->SkinMesh());
    UpdateObjectNodeMatrices(h);
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared =
        (fuzz::PrepareDataDirectory({"models/fuzz/death"}, {"models", "prefabs", "textures"}),
         StartGameLayers(), g_Character = MakeCharacter(), std::atexit(AtExit), true);
    (void)prepared;
    ragdollfuzz::Feed(data, size, fuzz::DataDirectoryPath() / "models" / "fuzz" / "death",
                      "models\\fuzz\\death", g_Character->SkinMesh());
    return 0;
}

} // namespace rag_doll_files_fuzz
