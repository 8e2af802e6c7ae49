// The creation parameters of a sprite object (type 5), as code fills them
// for the engine's AddObject.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/Records.h"
#include "world/Engine.h"

namespace support {

inline AddObjectParams SpriteObject(const char* texture, uint32_t flags, uint32_t flags2,
                                    const math::Vec3& at, const math::Vec3& scale,
                                    const orientation& o = orientation{}) {
    AddObjectParams p;
    p.dwType = OT_SPRITE;
    std::snprintf(p.szFileName, sizeof p.szFileName, "%s", texture);
    p.dwFlags = flags;
    p.dwFlags2 = flags2;
    p.vPosition = at;
    p.vScale = scale;
    p.Orientation = o;
    return p;
}

} // namespace support
