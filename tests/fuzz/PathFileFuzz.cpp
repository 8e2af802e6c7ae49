// libFuzzer target: any bytes as a world's path file, read into the graph
// (numbers, markers and links resolved) and freed again.
#include <cstddef>
#include <cstdint>

#include "actors/paths/PathMgr.h"
#include "game/GameStart.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (fuzz::PrepareDataDirectory({"worlds"}), StartGameLayers(), true);
    (void)prepared;
    fuzz::WriteInput("worlds/fuzz.w.pth", data, size);
    CPathMgr mgr;
    mgr.LoadPaths((fuzz::DataDirectoryPath() / "worlds" / "fuzz.w.pth").string().c_str());
    return 0;
}
