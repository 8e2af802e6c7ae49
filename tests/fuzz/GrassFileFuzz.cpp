// libFuzzer target: any bytes as a world's grass cache file ("<world>.grs").
// The reader must finish every input without a crash or a read outside its
// data; a grid it takes must be exactly the one its header and length
// describe, and every cell a lookup inside the grid's box finds must lie in
// the grid.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/PlantMgr.h"
#include "tests/fuzz/FuzzSupport.h"
#include "world/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (fuzz::PrepareDataDirectory({"worlds"}), true);
    (void)prepared;
    std::snprintf(g_Engine.m_szCurrentWorld, sizeof g_Engine.m_szCurrentWorld, "worlds\\fuzz.w");
    fuzz::WriteInput("worlds/fuzz.w.grs", data, size);
    EPlantMgr& m = g_PlantMgr;
    m.ReleaseGrass();
    if (!m.LoadGrass()) {
        if (m.m_pPlants) std::abort();
        return 0;
    }
    const uint64_t cells = uint64_t(m.m_dwWidth) * m.m_dwHeight;
    if (size != EPlantMgr::HEADER_BYTES + cells * sizeof(strPlant)) std::abort();
    if ((cells == 0) != (m.m_pPlants == nullptr)) std::abort();
    // Lookups across the box and a little beyond, at its corners and middle.
    const float x0 = m.m_vOrigin.x - m.m_vSize.x * 0.5f, z0 = m.m_vOrigin.z - m.m_vSize.z * 0.5f;
    for (int i = -1; i <= 9; ++i) {
        for (int j = -1; j <= 9; ++j) {
            const float x = x0 + m.m_vSize.x * float(i) / 8.0f, z = z0 + m.m_vSize.z * float(j) / 8.0f;
            uint32_t c = 0, r = 0;
            if (!m.CellAt(x, z, &c, &r)) continue;
            if (c >= m.m_dwWidth || r >= m.m_dwHeight) std::abort();
            volatile uint8_t grass = m.Cell(c, r)->bHasGrass;
            (void)grass;
        }
    }
    m.ReleaseGrass();
    return 0;
}
