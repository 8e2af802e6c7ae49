// libFuzzer target: any bytes as a skinned model's hit-zone file, read as
// collisions.txt when the first byte is odd and as physics.txt otherwise,
// then bound to the test character, moved with its nodes and shot at. The
// readers must finish without a crash, a read outside a line or a write
// outside a field; the set holds at most 100 elements with terminated names;
// every segment answer lies on its segment; the bounds hold no NaN; the set
// and the state free everything they took.
//
// The character and the mess tin's prefab are read from copies of data/.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/Records.h"
#include "game/GameStart.h"
#include "physics/IntersectSegment.h"
#include "platform/math/Math.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshCollisions.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/world/WorldReset.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

namespace hit_zone_files_fuzz {

namespace {

ObjectRecord* g_Character = nullptr;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckTerminated(const char* text, size_t size) {
    Check(std::memchr(text, 0, size) != nullptr);
}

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
    Check(h && h->SkinMesh());
    UpdateObjectNodeMatrices(h);
    return h;
}

void CheckSet(const SkinMeshCollisionSet& set) {
    Check(set.iNumCollisionElements <= MAX_SKINMESH_COLLISIONS_ELEMENTS);
    for (uint32_t i = 0; i < set.iNumCollisionElements; ++i) {
        const CollisionElement& e = set.Elements[i];
        if (e.pSphere) {
            CheckTerminated(e.pSphere->szName, sizeof e.pSphere->szName);
            CheckTerminated(e.pSphere->szNodeName, sizeof e.pSphere->szNodeName);
            CheckTerminated(e.pSphere->szHitZoneName, sizeof e.pSphere->szHitZoneName);
        } else if (e.pCylinder) {
            CheckTerminated(e.pCylinder->szStartNodeName, sizeof e.pCylinder->szStartNodeName);
            CheckTerminated(e.pCylinder->szFinishNodeName, sizeof e.pCylinder->szFinishNodeName);
        } else {
            Check(e.pMesh != nullptr);
            CheckTerminated(e.pMesh->szPrefabFileName, sizeof e.pMesh->szPrefabFileName);
            Check(e.pMesh->dwNumVertices % 3 == 0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = (fuzz::PrepareDataDirectory({"models/fuzz"}, {"models", "prefabs", "textures"}),
                            StartGameLayers(), g_Character = MakeCharacter(), std::atexit(AtExit), true);
    (void)prepared;
    const bool collisions = size > 0 && (data[0] & 1);
    const char* file = collisions ? "models/fuzz/collisions.txt" : "models/fuzz/physics.txt";
    fuzz::WriteInput(file, data, size);

    auto set = std::make_unique<SkinMeshCollisionSet>();
    const char* path = collisions ? "models\\fuzz\\collisions.txt" : "models\\fuzz\\physics.txt";
    const bool opened = collisions ? g_SkinMeshCollision.LoadCollisionsFile(path, set.get())
                                   : g_SkinMeshCollision.LoadPhysicsFile(path, set.get());
    Check(opened);
    CheckSet(*set);

    ESkinMesh* skin = g_Character->SkinMesh();
    SkinMeshCollisionState state;
    g_SkinMeshCollision.Bind(g_Character, skin, &state, set.get());
    math::Vec3 lo, hi;
    g_SkinMeshCollision.Update(&state, &lo, &hi);
    Check(!std::isnan(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z));
    const math::Vec3 ends[][2] = {{{10, 150, -300}, {10, 150, 300}},
                                  {{-200, 90, 20}, {200, 90, 20}},
                                  {{0, 0, 0}, {0, 0, 0}},
                                  {{10, 400, 20}, {10, -100, 20}}};
    for (const auto& e : ends) {
        const SegmentTestSegment s = SegmentTestSegment::Between(e[0], e[1]);
        SegmentHit hit;
        g_SkinMeshCollision.TestSegmentAgainst(state, s, &hit);
        if (hit.Skinned.bHit) {
            Check(hit.Skinned.fDistance >= 0 && hit.Skinned.fDistance <= s.fLength + 1e-3f);
            CheckTerminated(hit.Skinned.szHitZoneName, sizeof hit.Skinned.szHitZoneName);
        }
    }
    g_SkinMeshCollision.ReleaseState(&state);
    Check(!state.pSpheres && !state.pCylinders && !state.pMeshes);
    g_SkinMeshCollision.ReleaseSet(set.get());
    Check(set->iNumCollisionElements == 0);
    return 0;
}

} // namespace hit_zone_files_fuzz
