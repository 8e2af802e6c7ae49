// One input of the inertia-tensor file reader: the bytes as a file of the
// parameters folder, loaded by a manager, its maps walked as a body's hull
// walks them when they fit a mesh, and dropped again. Shared by the
// libFuzzer target and the seeded-mutation test.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "physics/RigidBodyParametersMgr.h"
#include "platform/os/Os.h"

namespace paramsfuzz {

constexpr const char* kPath = "!opt\\rigid_body_physics_parameters\\fuzz.txt";

// Whether every entry of the map names a vertex below the other count.
inline bool MapWithin(const uint32_t* map, uint32_t count, uint32_t other) {
    for (uint32_t i = 0; map && i < count; ++i)
        if (map[i] >= other) return false;
    return true;
}

// Whether a loaded record keeps its bounds: a terminated name, counts within
// the largest mesh, each with its map, and map entries within the counts (a
// hull built from the record indexes inside its mesh); finite tensors.
inline bool IsSound(const RigidBodyParameters& r) {
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(r.Ibody[i]) || !std::isfinite(r.Ibodyinv[i])) return false;
    return std::memchr(r.szMeshFilename, 0, sizeof r.szMeshFilename) != nullptr &&
           r.num_old_vertices <= ERigidBodyParametersMgr::MAX_VERTICES &&
           r.num_new_vertices <= ERigidBodyParametersMgr::MAX_VERTICES &&
           (r.num_old_vertices == 0 || r.map_old_to_new) && (r.num_new_vertices == 0 || r.map_new_to_old) &&
           MapWithin(r.map_old_to_new.get(), r.num_old_vertices, r.num_new_vertices) &&
           MapWithin(r.map_new_to_old.get(), r.num_new_vertices, r.num_old_vertices);
}

// What a body's hull does with a record that fits its mesh: a particle per
// welded vertex taken from the mesh's vertices, each face corner mapped to
// its particle. Arrays of exactly the counts, so that the sanitizers see an
// index outside them.
inline void WalkMaps(const RigidBodyParameters& r, uint32_t meshVertices) {
    if (!r.Fits(meshVertices)) return;
    const std::unique_ptr<float[]> vertices(new float[meshVertices]());
    const std::unique_ptr<float[]> particles(new float[r.num_new_vertices]());
    for (uint32_t i = 0; i < r.num_new_vertices; ++i)
        particles[i] = vertices[r.map_new_to_old[i]];
    volatile float sum = 0;
    for (uint32_t i = 0; i < meshVertices; ++i)
        sum = sum + particles[r.map_old_to_new[i]];
}

// Loads the bytes as a parameter file; false when the record breaks its bounds.
inline bool Feed(ERigidBodyParametersMgr& mgr, const uint8_t* data, size_t size) {
    os::CreateDirectory(ERigidBodyParametersMgr::FOLDER);
    if (const os::File f = os::Open(kPath, "wb")) std::fwrite(data, 1, size, f.get());
    bool sound = true;
    if (mgr.LoadFile(kPath)) {
        const RigidBodyParameters& r = mgr.Record(mgr.NumRecords() - 1);
        sound = IsSound(r);
        // The mesh the file was written for, and one a vertex short.
        if (sound) {
            WalkMaps(r, r.num_old_vertices);
            if (r.num_old_vertices > 0) WalkMaps(r, r.num_old_vertices - 1);
        }
    }
    mgr.Destroy();
    return sound;
}

} // namespace paramsfuzz
