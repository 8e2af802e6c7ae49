/*
 * Reads a model's hit-zone elements into a SkinMeshCollisionSet, from either a keyword file or a
 * one-sphere-a-line file, and then tests shot segments against those elements on each skinned-mesh
 * instance. Loading fills Elements[] through NewElement; for keyword files it then copies each
 * mesh element's prefab triangles into the element. Bind sizes the per-kind state arrays from the
 * set and resolves node names to the instance's nodes. Update must run after Bind, and again after
 * the nodes move, because TestSegmentAgainst reads the centres, ends, vertices and boxes that
 * Update leaves behind. Hits compete through TakeHit on hit->Skinned, where the smallest distance
 * wins.
 */
#include "skinmesh/SkinMeshCollisions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Geometry.h"
#include "app/Orientation.h"
#include "app/Records.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"
#include "physics/RigidBodyParametersMgr.h"
#include "platform/math/Math.h"
#include "platform/os/Number.h"
#include "platform/os/Os.h"
#include "render/MeshSocketsMgr.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshBase.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

// The one service instance; its zone test stays empty until SetZoneTest hands one in.
ESkinMeshCollision g_SkinMeshCollision;

namespace {

// Capacity of the shared line buffer in ReadLines, which holds one more char for the terminator.
constexpr int kLineLength = 5000;
// Degrees-to-radians factor for the rotation keyword, so a value of 90 becomes pi/2.
constexpr float kDegrees = math::kPi / 180.0f;

// Word `index` of the line cut to the field (N - 1 characters).
template <size_t N> void Word(const char* line, int32_t index, char (&out)[N]) {
    SplitLine(line, index, out, N);
}

// Parses word `index` as a double, reading at most 127 characters of it.
double Number(const char* line, int32_t index) {
    char word[128];
    SplitLine(line, index, word, sizeof word);
    return os::ReadDouble(word);
}

// A double of the files as a float: beyond a float's range it stops at its
// ends (the conversion of a larger value is undefined).
float AsFloat(double v) {
    return float(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)));
}

// The translation row of the node's world matrix, which is the node's world position.
math::Vec3 NodePosition(const SkinMeshNode& n) {
    return {n.mWorld.m[3][0], n.mWorld.m[3][1], n.mWorld.m[3][2]};
}

// The first box replaces lo/hi outright rather than being merged with them, so their zero start
// never pulls the bounds toward the origin.
void Grow(bool* any, math::Vec3* lo, math::Vec3* hi, const math::Vec3& min, const math::Vec3& max) {
    *lo = *any ? math::Vec3Minimize(*lo, min) : min;
    *hi = *any ? math::Vec3Maximize(*hi, max) : max;
    *any = true;
}

// Closed intervals on all three axes.
bool Overlap(const math::Vec3& aMin, const math::Vec3& aMax, const math::Vec3& bMin, const math::Vec3& bMax) {
    // Touching boxes count as overlapping, for example aMax.x == bMin.x == 2.
    return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y && aMin.z <= bMax.z &&
           bMin.z <= aMax.z;
}

void PrintLimit(const char* path) {
    g_Console.Print("ERROR in ESkinMeshCollision: iNumCollisionElements>=MAX_SKINMESH_COLLISIONS_ELEMENTS");
    g_Console.Printf("filename: %s", path);
}

// The next free slot with its kind and an empty shape; null past the limit.
CollisionElement* NewElement(SkinMeshCollisionSet* set, uint32_t kind) {
    // Checked again here so that every caller stops at the same limit; a null return leaves the
    // count unchanged.
    if (set->iNumCollisionElements >= MAX_SKINMESH_COLLISIONS_ELEMENTS) return nullptr;
    CollisionElement& e = set->Elements[set->iNumCollisionElements];
    // A slot can be reused after a reload resets the count, so any shape left from before is freed
    // before the new one is made.
    e.pSphere.reset();
    e.pCylinder.reset();
    e.pMesh.reset();
    switch (kind) {
    case CollisionElement::KIND_SPHERE:
        e.pSphere.reset(new (std::nothrow) CollisionSphere);
        if (!e.pSphere) return nullptr;
        break;
    case CollisionElement::KIND_CYLINDER:
        e.pCylinder.reset(new (std::nothrow) CollisionCylinder);
        if (!e.pCylinder) return nullptr;
        break;
    // Any kind other than sphere or cylinder gets a mesh, which includes KIND_MESH from the opener
    // table.
    default:
        e.pMesh.reset(new (std::nothrow) CollisionMesh);
        if (!e.pMesh) return nullptr;
        break;
    }
    // The kind and the count are set only after the allocation succeeds, so a failure leaves no
    // half-made element counted.
    e.dwKind = kind;
    ++set->iNumCollisionElements;
    return &e;
}

// The lines of a keyword file, each handed to `line` until it answers false;
// false when the file does not open (a directory does not).
template <typename Line> bool ReadLines(const char* path, Line line) {
    // Missing or null paths report false without opening anything, which lets callers fall back to
    // another file.
    if (!path || !os::FileExists(path)) return false;
    os::File opened = os::Open(path, "rb");
    std::FILE* f = opened.get();
    if (!f) return false;
    // Static, so one buffer serves every call; the callback must not keep the pointer past its own
    // return.
    static char text[kLineLength + 1];
    while (MoreLines(f, path)) {
        // Cleared first so the callback never sees the previous line's text if nothing is read
        // into the buffer.
        text[0] = 0;
        ReadLine(f, text, kLineLength);
        // A false answer stops the reading, but the function still returns true because the file
        // did open.
        if (!line(static_cast<const char*>(text))) break;
    }
    return true;
}

} // namespace

// ---- Reading a model's elements --------------------------------------------------------------

bool ESkinMeshCollision::LoadCollisionsFile(const char* path, SkinMeshCollisionSet* set) {
    if (!path || !set) return false;
    // The count is reset without freeing anything here; NewElement frees a reused slot's old shape
    // as it fills it.
    set->iNumCollisionElements = 0;
    // The element that attribute lines apply to; until the first opener appears, attribute lines
    // are ignored.
    CollisionElement* current = nullptr;
    const bool opened = ReadLines(path, [&](const char* line) {
        static const struct {
            const char* keyword;
            uint32_t kind;
        } kOpeners[] = {{"sphere", CollisionElement::KIND_SPHERE},
                        {"cylinder", CollisionElement::KIND_CYLINDER},
                        {"mesh", CollisionElement::KIND_MESH}};
        for (const auto& opener : kOpeners) {
            if (!IsFirstWord(line, opener.keyword)) continue;
            // Only an opener line past 100 elements ends the reading; attribute lines keep
            // updating the last element.
            if (set->iNumCollisionElements >= MAX_SKINMESH_COLLISIONS_ELEMENTS) {
                PrintLimit(path);
                return false;
            }
            current = NewElement(set, opener.kind);
            // An allocation failure ends the reading as well.
            if (!current) return false;
            // Exactly one shape pointer is set by NewElement, so this picks that shape's name
            // field; all three are 64 bytes.
            char* name = current->pSphere     ? current->pSphere->szName
                         : current->pCylinder ? current->pCylinder->szName
                                              : current->pMesh->szName;
            // The name is the text from word 1 onward, cut to 63 characters.
            SplitLine(line, 1, name, sizeof CollisionSphere::szName);
            return true;
        }
        if (!current) return true;
        // At most one of these three is non-null, and each keyword below acts only when its kind
        // matches, so a radius line under a cylinder is silently ignored.
        CollisionSphere* sphere = current->pSphere.get();
        CollisionCylinder* cylinder = current->pCylinder.get();
        CollisionMesh* mesh = current->pMesh.get();
        if (IsFirstWord(line, "hit_zone_name")) {
            char* zone = sphere     ? sphere->szHitZoneName
                         : cylinder ? cylinder->szHitZoneName
                                    : mesh->szHitZoneName;
            SplitLine(line, 1, zone, sizeof CollisionSphere::szHitZoneName);
        } else if (IsFirstWord(line, "node_name")) {
            if (sphere) Word(line, 1, sphere->szNodeName);
        } else if (IsFirstWord(line, "start_node_name")) {
            if (cylinder) Word(line, 1, cylinder->szStartNodeName);
        } else if (IsFirstWord(line, "finish_node_name")) {
            if (cylinder) Word(line, 1, cylinder->szFinishNodeName);
        } else if (IsFirstWord(line, "radius")) {
            if (sphere) sphere->dRadius = Number(line, 1);
        } else if (IsFirstWord(line, "thickness")) {
            if (cylinder) cylinder->dThickness = Number(line, 1);
        } else if (IsFirstWord(line, "tie_node_name")) {
            if (mesh) Word(line, 1, mesh->szTieNodeName);
        } else if (IsFirstWord(line, "prefab_filename")) {
            if (mesh) Word(line, 1, mesh->szPrefabFileName);
        } else if (IsFirstWord(line, "translation")) {
            if (mesh)
                mesh->vTranslation = {AsFloat(Number(line, 1)), AsFloat(Number(line, 2)),
                                      AsFloat(Number(line, 3))};
        } else if (IsFirstWord(line, "rotation")) {
            if (mesh) {
                mesh->vRotation = {AsFloat(Number(line, 1)), AsFloat(Number(line, 2)),
                                   AsFloat(Number(line, 3))};
                orientation o;
                // The file's x, y and z are pitch, yaw and roll; SetYawPitchRoll takes yaw first,
                // so y goes first.
                o.SetYawPitchRoll(mesh->vRotation.y * kDegrees, mesh->vRotation.x * kDegrees,
                                  mesh->vRotation.z * kDegrees);
                // Only the rotation is stored in the matrix; Update writes vTranslation into its
                // last row each frame.
                mesh->mMatrix = o.matrix;
            }
        }
        return true;
    });
    // When the file did not open, no prefab is loaded and the caller may try physics.txt instead.
    if (!opened) return false;
    LoadPrefabs(set);
    return true;
}

bool ESkinMeshCollision::LoadPhysicsFile(const char* path, SkinMeshCollisionSet* set) {
    if (!path || !set) return false;
    // Each line gives word 0 as the node, word 1 as an integer switch, word 2 as the radius and
    // word 3 as the hit zone.
    set->iNumCollisionElements = 0;
    return ReadLines(path, [&](const char* line) {
        // This runs before the switch is read, so once 100 spheres are held, the next line of any
        // kind prints the limit message and ends the reading.
        if (set->iNumCollisionElements >= MAX_SKINMESH_COLLISIONS_ELEMENTS) {
            PrintLimit(path);
            return false;
        }
        char word[128];
        SplitLine(line, 1, word, sizeof word);
        // Lines whose switch is zero, negative or unparsed add no element and the reading goes on.
        if (os::ReadInt(word) <= 0) return true;
        CollisionElement* e = NewElement(set, CollisionElement::KIND_SPHERE);
        if (!e) return false;
        CollisionSphere& s = *e->pSphere;
        Word(line, 0, s.szNodeName);
        // Cut to the name's field.
        char name[sizeof "sphere_" + sizeof s.szNodeName];
        std::snprintf(name, sizeof name, "sphere_%s", s.szNodeName);
        // Cut to 63 characters: a node name of 60 characters gives "sphere_" plus its first 56.
        std::snprintf(s.szName, sizeof s.szName, "%.*s", int(sizeof s.szName - 1), name);
        s.dRadius = Number(line, 2);
        Word(line, 3, s.szHitZoneName);
        return true;
    });
}

void ESkinMeshCollision::LoadPrefabs(SkinMeshCollisionSet* set) {
    if (!set) return;
    for (uint32_t i = 0; i < set->iNumCollisionElements; ++i)
        if (set->Elements[i].dwKind == CollisionElement::KIND_MESH && set->Elements[i].pMesh)
            LoadPrefab(set, set->Elements[i].pMesh.get());
}

void ESkinMeshCollision::LoadPrefab(SkinMeshCollisionSet* set, CollisionMesh* mesh) {
    if (!set || !mesh) return;
    // The prefab is added as a temporary engine object only to read the collision manager's faces
    // for it; every path after a successful add deletes it at the end.
    AddObjectParams params;
    params.Reset();
    std::snprintf(params.szFileName, sizeof params.szFileName, "%s", mesh->szPrefabFileName);
    ObjectRecord* h = g_Engine.AddObject(params);
    if (!h) {
        g_Console.Printf("ERROR in SkinMeshCollisions: SkinMesh=%s", set->szSkinMeshName);
        g_Console.Printf("Collision Element Prefab Not Found: %s", mesh->szPrefabFileName);
        g_Console.Print(" ");
        return;
    }
    const CollisionMeshEntry* entry = g_CollisionMgr.GetEntry(h);
    if (!entry || !entry->bUsed) {
        g_Console.Print("Internal Error in SkinMeshCollisions: pCO->bUsed==false");
        g_Console.Printf("Collision Element Prefab Name: %s", mesh->szPrefabFileName);
        g_Console.Print(" ");
    } else if (entry->dwNumFaces == 0 || !entry->CM_dwFaces || !entry->CM_vVerticesLocal) {
        g_Console.Printf("Skin Mesh Collisions: %s", set->szSkinMeshName);
        g_Console.Printf("Collision Element Prefab Name: %s", mesh->szPrefabFileName);
        g_Console.Print("There's no vertices!");
        g_Console.Print(" ");
    } else {
        // One vertex for each corner of each face, so 2 faces give 6 vertices, read three at a
        // time as triangles.
        const uint32_t count = entry->dwNumFaces * 3;
        mesh->pVertices.reset(new (std::nothrow) math::Vec3[count]);
        // If the allocation fails, the count stays 0 and the loop below does nothing, which leaves
        // the element without triangles.
        mesh->dwNumVertices = mesh->pVertices ? count : 0;
        for (uint32_t v = 0; v < mesh->dwNumVertices; ++v) {
            // Face indices at or above the entry's vertex count give the origin instead of reading
            // past the local vertices.
            const uint16_t index = entry->CM_dwFaces[v];
            mesh->pVertices[v] =
                index < entry->dwNumVertices ? entry->CM_vVerticesLocal[index] : math::Vec3{};
        }
    }
    g_Engine.DeleteObject(h);
}

void ESkinMeshCollision::ReleaseSet(SkinMeshCollisionSet* set) {
    if (!set) return;
    // Bounded by the array size as well, in case the count field is larger than the array.
    for (uint32_t i = 0; i < set->iNumCollisionElements && i < MAX_SKINMESH_COLLISIONS_ELEMENTS; ++i) {
        CollisionElement& e = set->Elements[i];
        e.pSphere.reset();
        e.pCylinder.reset();
        e.pMesh.reset();
        // Engine objects held by the element are deleted and their handles cleared, so a second
        // ReleaseSet deletes nothing twice.
        for (auto& group : e.hObjects)
            for (ObjectRecord*& h : group)
                if (h) {
                    g_Engine.DeleteObject(h);
                    h = nullptr;
                }
        // Marked empty so that Bind counts nothing for this slot until it is filled again.
        e.dwKind = CollisionElement::KIND_NONE;
    }
    set->iNumCollisionElements = 0;
}

// ---- An instance's state ------------------------------------------------------------------

void ESkinMeshCollision::PrintNodeNotFound(const SkinMeshCollisionState& state, const char* node) {
    g_Console.Print("ERROR in SkinMeshCollisions: Node not found!");
    // Prefers the base's full path; without a base it prints the object's name, or an empty string
    // when there is no object.
    const ESkinMeshBase* base = state.pSkinMesh ? state.pSkinMesh->m_pSkinMeshBase : nullptr;
    if (base)
        g_Console.Printf("skin mesh: %s", base->m_szFullPath);
    else
        g_Console.Printf("object name: %s", state.hObject ? state.hObject->szName : "");
    g_Console.Printf("bad node name: %s", node);
}

void ESkinMeshCollision::Bind(ObjectRecord* h, const ESkinMesh* skin, SkinMeshCollisionState* state,
                              const SkinMeshCollisionSet* set) {
    // Only skinned-mesh objects are bound; any other input leaves the state as it was, including
    // its previous binding.
    if (!h || h->dwType != OT_SKINMESH || !skin || !state || !set) return;
    // Rebinding frees the previous arrays first, so Bind can be called again on the same state.
    ReleaseState(state);
    state->hObject = h;
    state->pSet = set;
    state->pSkinMesh = skin;
    const uint32_t count = std::min(set->iNumCollisionElements, MAX_SKINMESH_COLLISIONS_ELEMENTS);
    uint32_t spheres = 0, cylinders = 0, meshes = 0;
    // First pass: counts each kind so every array gets exactly its size; for example 3 spheres and
    // 1 mesh give arrays of 3 and 1.
    for (uint32_t i = 0; i < count; ++i) {
        const CollisionElement& e = set->Elements[i];
        spheres += e.dwKind == CollisionElement::KIND_SPHERE && e.pSphere;
        cylinders += e.dwKind == CollisionElement::KIND_CYLINDER && e.pCylinder;
        meshes += e.dwKind == CollisionElement::KIND_MESH && e.pMesh;
    }
    // The trailing () value-initialises each entry, and a failed allocation leaves the pointer
    // null, which the second pass checks.
    if (spheres) state->pSpheres.reset(new (std::nothrow) CollisionSphereState[spheres]());
    if (cylinders) state->pCylinders.reset(new (std::nothrow) CollisionCylinderState[cylinders]());
    if (meshes) state->pMeshes.reset(new (std::nothrow) CollisionMeshState[meshes]());
    // A node that is not found is reported and stored as null; Update and the segment test then
    // skip that element.
    auto node = [&](const char* name) {
        const SkinMeshNode* n = skin->FindNode(name);
        if (!n) PrintNodeNotFound(*state, name);
        return n;
    };
    for (uint32_t i = 0; i < count; ++i) {
        const CollisionElement& e = set->Elements[i];
        if (e.dwKind == CollisionElement::KIND_SPHERE && e.pSphere && state->pSpheres) {
            // Counts grow only while an element is filled, so when an allocation failed the
            // matching count stays 0 and Update never reads that array.
            CollisionSphereState& s = state->pSpheres[state->dwNumSpheres++];
            s.dRadius = e.pSphere->dRadius;
            s.pNode = node(e.pSphere->szNodeName);
            s.pShape = e.pSphere.get();
        } else if (e.dwKind == CollisionElement::KIND_CYLINDER && e.pCylinder && state->pCylinders) {
            CollisionCylinderState& c = state->pCylinders[state->dwNumCylinders++];
            c.dThickness = e.pCylinder->dThickness;
            c.pStartNode = node(e.pCylinder->szStartNodeName);
            c.pFinishNode = node(e.pCylinder->szFinishNodeName);
            c.pShape = e.pCylinder.get();
        } else if (e.dwKind == CollisionElement::KIND_MESH && e.pMesh && state->pMeshes) {
            CollisionMeshState& m = state->pMeshes[state->dwNumMeshes++];
            m.pTieNode = node(e.pMesh->szTieNodeName);
            m.pShape = e.pMesh.get();
            // The state keeps its own copy of the vertices, because Update overwrites it with
            // world positions while the set's copy stays in prefab space.
            const uint32_t n = e.pMesh->pVertices ? e.pMesh->dwNumVertices : 0;
            if (n == 0) continue;
            m.pVertices.reset(new (std::nothrow) math::Vec3[n]);
            // There is one box per whole triangle; with n = 7, there are 2 triangles and the last
            // vertex is copied but never tested.
            m.pTriangleMin.reset(new (std::nothrow) math::Vec3[n / 3]());
            m.pTriangleMax.reset(new (std::nothrow) math::Vec3[n / 3]());
            if (!m.pVertices || !m.pTriangleMin || !m.pTriangleMax) {
                // On any failure the mesh keeps zero vertices and zero triangles, so Update and
                // the test skip it.
                m.pVertices.reset();
                continue;
            }
            std::copy(e.pMesh->pVertices.get(), e.pMesh->pVertices.get() + n, m.pVertices.get());
            m.dwNumVertices = n;
            m.dwNumTriangles = n / 3;
        }
    }
}

void ESkinMeshCollision::ReleaseState(SkinMeshCollisionState* state) {
    if (!state) return;
    state->pSpheres.reset();
    state->pCylinders.reset();
    state->pMeshes.reset();
    state->dwNumSpheres = state->dwNumCylinders = state->dwNumMeshes = 0;
    state->hObject = nullptr;
    state->pSet = nullptr;
    state->pSkinMesh = nullptr;
    state->bZonesPlaced = false;
}

void ESkinMeshCollision::Update(SkinMeshCollisionState* state, math::Vec3* min, math::Vec3* max) {
    if (!state) return;
    bool any = false;
    math::Vec3 lo{0, 0, 0}, hi{0, 0, 0};
    for (uint32_t i = 0; i < state->dwNumSpheres; ++i) {
        CollisionSphereState& s = state->pSpheres[i];
        // An unbound sphere gets a zero box and does not grow the bounds.
        if (!s.pNode) {
            s.vMin = s.vMax = {0, 0, 0};
            continue;
        }
        s.vCenter = NodePosition(*s.pNode);
        const float r = AsFloat(s.dRadius);
        // The box is the centre plus or minus the radius on each axis: centre (1,2,3) with radius
        // 0.5 gives (0.5,1.5,2.5) to (1.5,2.5,3.5).
        s.vMin = s.vCenter - math::Vec3{r, r, r};
        s.vMax = s.vCenter + math::Vec3{r, r, r};
        Grow(&any, &lo, &hi, s.vMin, s.vMax);
    }
    for (uint32_t i = 0; i < state->dwNumCylinders; ++i) {
        CollisionCylinderState& c = state->pCylinders[i];
        const float r = AsFloat(c.dThickness);
        const math::Vec3 d{r, r, r};
        math::Vec3 endMin[2], endMax[2];
        const SkinMeshNode* nodes[2] = {c.pStartNode, c.pFinishNode};
        math::Vec3* ends[2] = {&c.vStart, &c.vEnd};
        for (int k = 0; k < 2; ++k) {
            // Each end that has a node grows the bounds on its own; a missing end leaves a zero
            // box, so the cylinder's own box stretches toward the origin, but the test skips such
            // a cylinder.
            if (nodes[k]) {
                *ends[k] = NodePosition(*nodes[k]);
                endMin[k] = *ends[k] - d;
                endMax[k] = *ends[k] + d;
                Grow(&any, &lo, &hi, endMin[k], endMax[k]);
            } else {
                endMin[k] = endMax[k] = {0, 0, 0};
            }
        }
        c.vMin = math::Vec3Minimize(endMin[0], endMin[1]);
        c.vMax = math::Vec3Maximize(endMax[0], endMax[1]);
    }
    for (uint32_t i = 0; i < state->dwNumMeshes; ++i) {
        CollisionMeshState& m = state->pMeshes[i];
        if (!m.pTieNode || !m.pShape) continue;
        // The element's local transform is the stored rotation with vTranslation as its last row;
        // multiplying by the tie node's world matrix rotates, then offsets, then carries the mesh
        // with the node.
        math::Matrix element = m.pShape->mMatrix;
        element.m[3][0] = m.pShape->vTranslation.x;
        element.m[3][1] = m.pShape->vTranslation.y;
        element.m[3][2] = m.pShape->vTranslation.z;
        element.m[3][3] = 1.0f;
        const math::Matrix world = element * m.pTieNode->mWorld;
        const math::Vec3* from = m.pShape->pVertices.get();
        if (m.dwNumVertices == 0 || !from) continue;
        for (uint32_t v = 0; v < m.dwNumVertices; ++v)
            m.pVertices[v] = math::Vec3TransformCoord(from[v], world);
        // The box starts from vertex 0 rather than from zero, so the origin is never included.
        m.vMin = m.vMax = m.pVertices[0];
        for (uint32_t v = 0; v < m.dwNumVertices; ++v) {
            m.vMin = math::Vec3Minimize(m.vMin, m.pVertices[v]);
            m.vMax = math::Vec3Maximize(m.vMax, m.pVertices[v]);
        }
        for (uint32_t t = 0; t < m.dwNumTriangles; ++t) {
            const math::Vec3* p = &m.pVertices[3 * t];
            m.pTriangleMin[t] = math::Vec3Minimize(p[0], math::Vec3Minimize(p[1], p[2]));
            m.pTriangleMax[t] = math::Vec3Maximize(p[0], math::Vec3Maximize(p[1], p[2]));
        }
        Grow(&any, &lo, &hi, m.vMin, m.vMax);
    }
    // Every element the segment test tries lies in this box (it grows with
    // a few the test skips), so no hit lies outside it.
    state->bZonesPlaced = any;
    state->vZoneMin = lo;
    state->vZoneMax = hi;
    // With nothing placed, the returned bounds shrink to the instance's position, or to the origin
    // when no instance is bound.
    if (!any) lo = hi = state->pSkinMesh ? state->pSkinMesh->GetPosition() : math::Vec3{0, 0, 0};
    if (min) *min = lo;
    if (max) *max = hi;
}

// ---- The segment test ------------------------------------------------------------------------

void ESkinMeshCollision::TestSegment(SkinMeshCollisionState* state, SegmentHit* hit) {
    if (!state || !hit) return;
    // The segment comes from the global segment test, so this call only makes sense during its
    // skinned stage.
    const SegmentTestSegment& segment = g_IntersectSegment.CurrentSegment();
    TestSegmentAgainst(*state, segment, hit);
    SkinMeshZoneHit zone;
    // The handed-in zone test runs after the bound shapes and replaces their hit only when it is
    // strictly nearer; its names are then copied over the others.
    if (m_pZoneTest && m_pZoneTest(*state, segment, &zone) && TakeHit(*state, segment, zone, hit))
        CopyZoneNames(zone, hit);
}

void ESkinMeshCollision::TestSegmentAgainst(const SkinMeshCollisionState& state,
                                            const SegmentTestSegment& segment, SegmentHit* hit) const {
    const math::Vec3& p = segment.vStart;
    const math::Vec3& q = segment.vEnd;
    // The names of the nearest element kept, copied once at the end: a
    // nearer one may follow any hit.
    SkinMeshZoneHit nearest;
    bool kept = false;
    const auto take = [&](const SkinMeshZoneHit& zone) {
        if (!TakeHit(state, segment, zone, hit)) return;
        nearest = zone;
        kept = true;
    };
    // A long segment's box holds the whole body, so every element would
    // take its exact test: the segment's slabs first drop those it passes
    // by (each hit lies in its element's box, and the margin covers the
    // exact tests' rounding).
    const SlabSegment slabs(p, segment.vDirection, SlabSegment::RoundingMargin(segment.vDirection));
    const auto near = [&](const math::Vec3& min, const math::Vec3& max) {
        // The segment's box is tried first because it is cheap; the slab test then drops elements
        // whose box the segment's line passes by.
        return Overlap(min, max, segment.vMin, segment.vMax) && slabs.Meets(min, max, 1.0f);
    };
    // Elements without their nodes are never tested: their boxes and
    // points would stand at the world's origin.
    for (uint32_t i = 0; i < state.dwNumSpheres; ++i) {
        const CollisionSphereState& s = state.pSpheres[i];
        if (!s.pNode || !near(s.vMin, s.vMax)) continue;
        const float r = AsFloat(s.dRadius);
        float t = 0;
        // The overlap test is a quick reject; only after it passes does the intersection give the
        // fraction t along the segment.
        if (!SegmentSphereOverlap(p, q, s.vCenter, r) || !SegmentSphereIntersect(p, q, s.vCenter, r, &t))
            continue;
        take({t, s.pNode->szName, s.pShape->szHitZoneName});
    }
    for (uint32_t i = 0; i < state.dwNumCylinders; ++i) {
        const CollisionCylinderState& c = state.pCylinders[i];
        if (!c.pStartNode || !c.pFinishNode || !near(c.vMin, c.vMax)) continue;
        float s = 0, t = 0;
        // The squared distance between the capsule's axis and the shot segment; t is the shot
        // segment's parameter, the second pair passed in.
        const double d2 = SqrDistSegmentSegment(c.vStart, c.vEnd, p, q, &s, &t);
        // Written as a negation, so a NaN distance also counts as a miss.
        if (!(d2 < c.dThickness * c.dThickness)) continue;
        take({t, c.pStartNode->szName, c.pShape->szHitZoneName});
    }
    for (uint32_t i = 0; i < state.dwNumMeshes; ++i) {
        const CollisionMeshState& m = state.pMeshes[i];
        if (!m.pTieNode || m.dwNumTriangles == 0 || !near(m.vMin, m.vMax)) continue;
        // Every triangle of the mesh may hit; take keeps only the nearest one overall.
        for (uint32_t k = 0; k < m.dwNumTriangles; ++k) {
            // Each triangle's own box, filled in by Update, rejects most triangles before the
            // exact test.
            if (!Overlap(m.pTriangleMin[k], m.pTriangleMax[k], segment.vMin, segment.vMax)) continue;
            const math::Vec3* v = &m.pVertices[3 * k];
            math::Vec3 point;
            float t = 0;
            if (!SegmentTriangleIntersectPoint(p, q, v[0], v[1], v[2], &point, &t)) continue;
            take({t, m.pTieNode->szName, m.pShape->szHitZoneName});
        }
    }
    // The names point into the nodes' and shapes' strings, which stay valid while the state is
    // bound.
    if (kept) CopyZoneNames(nearest, hit);
}

bool ESkinMeshCollision::TakeHit(const SkinMeshCollisionState& state, const SegmentTestSegment& segment,
                                 const SkinMeshZoneHit& zone, SegmentHit* hit) {
    // vDirection spans the whole segment, so t is a fraction of it: with t = 0.25 and fLength 8,
    // the distance is 2.
    const math::Vec3 point = segment.vStart + segment.vDirection * zone.t;
    const float distance = zone.t * segment.fLength;
    SegmentSkinnedResult& r = hit->Skinned;
    // On equal distance the element tested first stays.
    if (r.bHit && !(distance < r.fDistance)) return false;
    r.bHit = 1;
    r.hObject = state.hObject;
    r.vPoint = point;
    // The normal points back along the shot, scaled by the length to unit size; a zero-length
    // segment is divided by 1 to avoid a division by zero.
    r.vNormal = -segment.vDirection / (segment.fLength == 0.0f ? 1.0f : segment.fLength);
    r.fDistance = distance;
    return true;
}

void ESkinMeshCollision::CopyZoneNames(const SkinMeshZoneHit& zone, SegmentHit* hit) {
    // Names longer than the result's fields are cut to fit by CopyCut.
    CopyCut(hit->Skinned.szNodeName, zone.szNodeName);
    CopyCut(hit->Skinned.szHitZoneName, zone.szHitZoneName);
}
