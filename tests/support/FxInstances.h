// The FX manager's live instances as tests look for them, and the shell
// casing the characters eject, built as their code builds it.
#pragma once

#include <cstdio>
#include <cstring>

#include "render/FxMgr.h"

namespace support {

// Live instances of that name (the dummy, slot 0, is never one).
inline int LiveFx(const char* name) {
    int n = 0;
    for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i)
        if (g_FxMgr.Instance(i)->bInUse && std::strcmp(g_FxMgr.Cold(*g_FxMgr.Instance(i)).szName, name) == 0)
            ++n;
    return n;
}

// The first live instance of that name, or null.
inline FxInstance* FirstLiveFx(const char* name) {
    for (int i = 1; i < FxMgr::MAX_INSTANCES; ++i)
        if (g_FxMgr.Instance(i)->bInUse && std::strcmp(g_FxMgr.Cold(*g_FxMgr.Instance(i)).szName, name) == 0)
            return g_FxMgr.Instance(i);
    return nullptr;
}

// A moving shell casing of that model spawned at `at`.
inline FxInstance* SpawnShellCasing(const char* model, const math::Vec3& at, const math::Vec3& velocity,
                                    float gravity) {
    FxDescription d;
    d.Reset();
    std::snprintf(d.szName, sizeof d.szName, "%s", "luska");
    d.dwType = FX_SHELL_CASING;
    std::snprintf(d.szFilenames[0], sizeof d.szFilenames[0], "%s", model);
    d.bMove = 1;
    d.fLifeTime = 240.0f;
    d.fGravity = gravity;
    d.vPos = at;
    d.vVel = velocity;
    return g_FxMgr.SpawnFx(&d, nullptr, nullptr, 0);
}

} // namespace support
