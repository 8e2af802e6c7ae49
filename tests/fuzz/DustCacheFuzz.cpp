// libFuzzer target: any bytes as a world's dust cache ("<world>.dst"). World
// open must finish every input without a crash or a read outside its data;
// a grid it takes must be exactly the file's (counts 1..65535, the length
// they give), and leaves walking it for a few seconds read nothing off it.
//
// The world holds no "grass": a refused cache leaves the system off.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/Options.h"
#include "app/VideoConfig.h"
#include "game/GameStart.h"
#include "render/DustMgr.h"
#include "tests/fuzz/FuzzSupport.h"
#include "world/Camera.h"
#include "world/Engine.h"

namespace dust_cache_fuzz {

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (fuzz::PrepareDataDirectory({"worlds"}), StartGameLayers(), true);
    (void)prepared;
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "%s", "worlds\\fuzz.w");
    fuzz::WriteInput("worlds/fuzz.w.dst", data, size);
    OptionMV22 = true;
    SimpleRender = false;

    static DustMgr dust;
    dust.Init();
    if (!dust.enabled) {
        Check(!dust.m_pvCoords);
        return 0;
    }
    Check(dust.m_iSzer >= 1 && dust.m_iSzer <= int32_t(DustMgr::MAX_CACHE_COUNT));
    Check(dust.m_iDl >= 1 && dust.m_iDl <= int32_t(DustMgr::MAX_CACHE_COUNT));
    Check(size == DustMgr::CACHE_HEADER_BYTES +
                      size_t(DustMgr::CACHE_POINT_BYTES) * size_t(dust.m_iSzer) * size_t(dust.m_iDl));
    Check(dust.m_dwRayTests == 0);
    g_Camera.SetPosition(dust.Point(0, 0));
    g_Engine.m_fFrameTime = 0.25f;
    // The slots outlive the grid they were spawned on (as they outlive a
    // world): whatever they hold, their walk reads no point off this grid.
    for (int frame = 0; frame < 40; ++frame)
        dust.Update();
    dust.Destroy();
    return 0;
}

} // namespace dust_cache_fuzz
