// A crowd of the test character for the benchmarks that draw characters:
// objects of one model made far away, then stood in rows facing an eye on
// the -z side.
#pragma once

#include <cstdio>
#include <vector>

#include "app/Records.h"
#include "platform/math/Math.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace bench {

// Where character i of n stands: rows of ten, 70 units apart.
inline math::Vec3 CrowdSpot(int i, int n) {
    const int perRow = n < 10 ? n : 10;
    const int row = i / 10, column = i % 10;
    return {(float(column) - float(perRow - 1) * 0.5f) * 70.0f, 0.0f, float(row) * 90.0f - 60.0f};
}

// n objects of `type` (a skinned or a static mesh) of `model` at `at`,
// turned to face -z.
inline std::vector<ObjectRecord*> AddCrowd(uint32_t type, const char* model, int n, const math::Vec3& at) {
    std::vector<ObjectRecord*> out;
    for (int i = 0; i < n; ++i) {
        AddObjectParams p;
        p.dwType = type;
        std::snprintf(p.szFileName, sizeof p.szFileName, "%s", model);
        p.vPosition = at;
        p.dwFlags = 1;
        orientation turned;
        turned.SetYawPitchRoll(math::kPi, 0.0f, 0.0f);
        p.Orientation = turned;
        if (ObjectRecord* h = g_Engine.AddObject(p)) out.push_back(h);
    }
    return out;
}

} // namespace bench
