// What the ragdoll fuzzing feeds one input through: the input split at its
// first two zero bytes into particles.txt, distance_constraints.txt and
// selfcollision_constraints.txt of a death folder, loaded for an owner; a
// ragdoll that loads is activated from the owner's pose and stepped, and
// every ragdoll is destroyed again. The loader must finish without a crash,
// a read outside a line or a write outside a field; it keeps at most 160
// particles with terminated names; the tables follow their lists; the
// particles stay finite.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/FileCache.h"
#include "skinmesh/RagDoll.h"

namespace ragdollfuzz {

inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

inline bool Terminated(const char* field) {
    return std::memchr(field, 0, RAGDOLL_NAME_LEN) != nullptr;
}

inline bool Finite(const math::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

template <class Record> int32_t Count(const Record* head) {
    int32_t n = 0;
    for (; head; head = head->pNext)
        ++n;
    return n;
}

// `dir` is the death folder on disk, `folder` the same as a data path.
// Whether the ragdoll loaded.
inline bool Feed(const uint8_t* data, size_t size, const std::filesystem::path& dir, const char* folder,
                 ESkinMesh* owner) {
    static const char* const kFiles[] = {"particles.txt", "distance_constraints.txt",
                                         "selfcollision_constraints.txt"};
    size_t start = 0;
    for (int f = 0; f < 3; ++f) {
        size_t end = start;
        while (end < size && (f == 2 || data[end] != 0))
            ++end;
        std::ofstream(dir / kFiles[f], std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data) + start, std::streamsize(end - start));
        start = end < size ? end + 1 : end;
    }

    auto rd = std::make_unique<ECharacterRagDoll>();
    const bool loaded = rd->Load(folder, owner);
    Check(rd->m_iNumParticles >= 0 && rd->m_iNumParticles <= ECharacterRagDoll::MAX_PARTICLES);
    for (const ZParticle* p = rd->FirstParticle(); p; p = p->pNext)
        Check(Terminated(p->szName) && Terminated(p->szSecondName));
    for (const strDistanceConstraint* r = rd->m_pDistanceConstraints; r; r = r->pNext)
        Check(r->pA && r->pB && Terminated(r->szName));
    for (const strSelfCollisionConstraint* r = rd->m_pSelfCollisionConstraints; r; r = r->pNext)
        Check(r->pA && r->pB && r->pC && r->pD);
    if (loaded) {
        Check(rd->IsBound());
        Check(rd->m_iNumSDC == Count(rd->m_pDistanceConstraints));
        Check(rd->m_iNumSSCDC == Count(rd->m_pSelfCollisionConstraints));
        rd->Activate(0.9f, true);
        for (int step = 0; step < 8; ++step) {
            rd->Integrate();
            for (int i = 0; i < 4; ++i) {
                rd->SatisfyDistanceConstraints();
                rd->SatisfySelfCollisionConstraints();
            }
        }
        for (const ZParticle* p = rd->FirstParticle(); p; p = p->pNext)
            Check(Finite(p->vPosition));
    }
    rd->Destroy();
    rd.reset();
    // Loading read the files into the file cache; the next input differs.
    for (const char* file : kFiles)
        g_FileCache.FreeFile((std::string(folder) + "\\" + file).c_str());
    return loaded;
}

} // namespace ragdollfuzz
