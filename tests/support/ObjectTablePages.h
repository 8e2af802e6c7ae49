// The engine's object table as memory: its records above each range's
// high-water mark handed back to the kernel (they read as zeros again, as
// in a new table, which is how an untaken record may be), and the table's
// pages in memory counted, for tests of walks that must stay below the
// marks (each record is more than a page: a walk reading one field of every
// record brings the whole table in).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "tests/support/ResidentPages.h"
#include "world/Engine.h"

namespace support {

inline void DropObjectPagesAboveHighWater(EEngine& e) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const ObjectRecord* table = e.Object(0);
    const struct {
        int mark, end;
    } ranges[] = {{e.m_iMeshHighWater, EEngine::FIRST_SKINMESH},
                  {e.m_iSkinMeshHighWater, EEngine::FIRST_LIGHT},
                  {e.m_iLightHighWater, EEngine::FIRST_SPRITE},
                  {e.m_iSpriteHighWater, EEngine::MAX_OBJECTS}};
    for (const auto& r : ranges) {
        // Whole pages only: the last taken record may share its page.
        const uintptr_t from = (uintptr_t(table + r.mark) + page - 1) & ~(page - 1);
        const uintptr_t to = uintptr_t(table + r.end) & ~(page - 1);
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
}

inline size_t ObjectTablePages(EEngine& e) {
    const ObjectRecord* table = e.Object(0);
    return ResidentPages(table, table + EEngine::MAX_OBJECTS);
}

} // namespace support
