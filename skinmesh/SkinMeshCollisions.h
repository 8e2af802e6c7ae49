// Hit zones of skinned meshes, `ESkinMeshCollision` (global
// g_SkinMeshCollision): the shapes fixed to a character's bones that shots
// hit, each naming a hit zone (spheres around a node, capsules between two
// nodes, small triangle meshes tied to a node).
//
// A model's elements are read once into its base (`SkinMeshCollisionSet`,
// from the folder's collisions.txt, else physics.txt; a mesh element's
// triangles come from a prefab mesh loaded for a moment as an engine object).
// Each skinned-mesh instance binds its own `SkinMeshCollisionState` to its
// nodes, moves it whenever its node matrices or world matrix change (which
// gives the instance its world bounds) and answers the segment test's
// skinned stage with the nearest element met, its node and its zone.
//
// Lifetimes: the set's shapes and vertices belong to the set (freed by
// ReleaseSet when the base is destroyed); a state's arrays belong to the
// state (freed by ReleaseState when the instance is released). A state
// points at its instance's nodes and its base's shapes, so it lives no
// longer than either.
//
// Failure policy: every problem prints its lines on the console and leaves
// what it can: a file that does not open is reported to the caller; the
// 101st element ends the reading; a prefab that does not load leaves its
// element without vertices; an element whose node the instance lacks is
// inert (never moved, never hit, outside the bounds).
//
// Main thread only; the service keeps no state of its own beyond the
// zone-test seam.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/math/Types.h"

struct ObjectRecord;
struct SegmentHit;
struct SegmentTestSegment;
struct SkinMeshNode;
class ESkinMesh;

constexpr uint32_t MAX_SKINMESH_COLLISIONS_ELEMENTS = 100;

struct CollisionSphere {
    char szName[64] = {};
    char szNodeName[128] = {};
    char szHitZoneName[64] = {};
    double dRadius = 0.0;
};

// A capsule: the segment between two nodes, thickened by its radius.
struct CollisionCylinder {
    char szName[64] = {};
    char szStartNodeName[128] = {};
    char szFinishNodeName[128] = {};
    char szHitZoneName[64] = {};
    double dThickness = 0.0;
};

struct CollisionMesh {
    char szName[64] = {};
    char szPrefabFileName[128] = {};
    char szTieNodeName[128] = {};
    char szHitZoneName[64] = {};
    uint32_t dwNumVertices = 0;              // three a triangle
    std::unique_ptr<math::Vec3[]> pVertices; // in the prefab's own space
    math::Vec3 vTranslation{0, 0, 0};
    math::Vec3 vRotation{0, 0, 0}; // degrees: pitch (x), yaw (y), roll (z)
    math::Matrix mMatrix;          // the rotation
};

struct CollisionElement {
    static constexpr uint32_t KIND_NONE = 0, KIND_SPHERE = 1, KIND_CYLINDER = 2, KIND_MESH = 3;
    uint32_t dwKind = KIND_NONE;
    // The shape of the kind (the others stay empty).
    std::unique_ptr<CollisionSphere> pSphere;
    std::unique_ptr<CollisionCylinder> pCylinder;
    std::unique_ptr<CollisionMesh> pMesh;
    // Engine objects of the element, deleted with the set (none are made here).
    ObjectRecord* hObjects[2][3] = {};
    uint8_t bFlag = 0;
};

// A model's elements, inside its base.
struct SkinMeshCollisionSet {
    char szSkinMeshName[260] = {}; // the model's file name, printed by the prefab messages
    uint32_t iNumCollisionElements = 0;
    CollisionElement Elements[MAX_SKINMESH_COLLISIONS_ELEMENTS];
};

// ---- An instance's elements, bound to its nodes (world space) ----------------------

struct CollisionSphereState {
    math::Vec3 vCenter{0, 0, 0};
    double dRadius = 0.0;
    math::Vec3 vMin{0, 0, 0}, vMax{0, 0, 0};
    const SkinMeshNode* pNode = nullptr;
    const CollisionSphere* pShape = nullptr;
};

struct CollisionCylinderState {
    math::Vec3 vStart{0, 0, 0}, vEnd{0, 0, 0};
    double dThickness = 0.0;
    math::Vec3 vMin{0, 0, 0}, vMax{0, 0, 0};
    const SkinMeshNode* pStartNode = nullptr;
    const SkinMeshNode* pFinishNode = nullptr;
    const CollisionCylinder* pShape = nullptr;
};

struct CollisionMeshState {
    uint32_t dwNumVertices = 0;
    std::unique_ptr<math::Vec3[]> pVertices;
    uint32_t dwNumTriangles = 0;
    std::unique_ptr<math::Vec3[]> pTriangleMin, pTriangleMax;
    math::Vec3 vMin{0, 0, 0}, vMax{0, 0, 0};
    const SkinMeshNode* pTieNode = nullptr;
    const CollisionMesh* pShape = nullptr;
};

// The per-object binding of the hit zones (inside each skinned mesh).
struct SkinMeshCollisionState {
    ObjectRecord* hObject = nullptr;
    uint32_t dwNumSpheres = 0;
    std::unique_ptr<CollisionSphereState[]> pSpheres;
    uint32_t dwNumCylinders = 0;
    std::unique_ptr<CollisionCylinderState[]> pCylinders;
    uint32_t dwNumMeshes = 0;
    std::unique_ptr<CollisionMeshState[]> pMeshes;
    const SkinMeshCollisionSet* pSet = nullptr;
    // The instance bound (its position is the bounds of a model without
    // elements).
    const ESkinMesh* pSkinMesh = nullptr;
    // The box of the elements as the last Update placed them, which holds
    // every hit of the segment test; false before the first Update after
    // Bind, or with no element placed.
    bool bZonesPlaced = false;
    math::Vec3 vZoneMin, vZoneMax;
};

// One zone met by a segment: the fraction along it, the node and zone names.
struct SkinMeshZoneHit {
    float t = 0;
    const char* szNodeName = "";
    const char* szHitZoneName = "";
};

class ESkinMeshCollision {
  public:
    // A zone test beside the bound shapes (tests hand hits in through it);
    // true with the zone met.
    using ZoneTestFn = bool (*)(const SkinMeshCollisionState& state, const SegmentTestSegment& segment,
                                SkinMeshZoneHit* out);

    virtual ~ESkinMeshCollision() = default;

    // ---- The model's set ---------------------------------------------------------
    // Reads collisions.txt (keyword lines); true when the file opened,
    // whatever it held. The mesh elements' prefabs are loaded at the end.
    bool LoadCollisionsFile(const char* path, SkinMeshCollisionSet* set);
    // Reads physics.txt (one sphere a line); true when the file opened.
    bool LoadPhysicsFile(const char* path, SkinMeshCollisionSet* set);
    void LoadPrefabs(SkinMeshCollisionSet* set);
    // The triangles of the element's prefab: every face's three corners.
    void LoadPrefab(SkinMeshCollisionSet* set, CollisionMesh* mesh);
    void ReleaseSet(SkinMeshCollisionSet* set);

    // ---- An instance's state -------------------------------------------------------
    // Builds the state of a skinned-mesh object from the set; the nodes are
    // looked up in `skin` (the object's instance).
    void Bind(ObjectRecord* h, const ESkinMesh* skin, SkinMeshCollisionState* state,
              const SkinMeshCollisionSet* set);
    void ReleaseState(SkinMeshCollisionState* state);
    // Moves every element to the nodes' current world matrices; the bounds
    // of every bound element (the instance's position when there is none)
    // to the outputs given.
    void Update(SkinMeshCollisionState* state, math::Vec3* min, math::Vec3* max);

    // Tests the current segment of the segment test against the object's
    // hit zones and keeps the nearer hit in hit->Skinned.
    void TestSegment(SkinMeshCollisionState* state, SegmentHit* hit);
    // The same with a segment given (the work of TestSegment).
    void TestSegmentAgainst(const SkinMeshCollisionState& state, const SegmentTestSegment& segment,
                            SegmentHit* hit) const;
    void SetZoneTest(ZoneTestFn test) { m_pZoneTest = test; }
    // Whether a zone test is handed in: it may answer anywhere along the segment.
    bool HasZoneTest() const { return m_pZoneTest != nullptr; }

  private:
    // Keeps the element's hit when it is nearer than the one held; the zone's
    // names are the caller's to copy (once, for the nearest): true when kept.
    static bool TakeHit(const SkinMeshCollisionState& state, const SegmentTestSegment& segment,
                        const SkinMeshZoneHit& zone, SegmentHit* hit);
    static void CopyZoneNames(const SkinMeshZoneHit& zone, SegmentHit* hit);
    static void PrintNodeNotFound(const SkinMeshCollisionState& state, const char* node);

    ZoneTestFn m_pZoneTest = nullptr;
};

extern ESkinMeshCollision g_SkinMeshCollision;
