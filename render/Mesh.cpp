/*
 * Loads a mesh through g_MeshMgr and keeps per-subset flags, materials, texture ids, bounds and a
 * world transform for it. Create must run first: it fills the subsets and box from the manager's
 * entry, loads textures and then measures the model radius. SetOrientation and SetScale both
 * rebuild the world matrix and box through UpdateWorldMatrix. That method copies the position from
 * the linked object record and then refreshes the collision and segment-intersection managers. The
 * inverse world matrix is computed lazily after each rebuild marks it stale.
 */
#include "render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/Geometry.h"
#include "app/Options.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"
#include "platform/gfx/Draw.h"
#include "platform/math/Math.h"
#include "platform/os/Number.h"
#include "render/MeshMgr.h"
#include "render/Renderer.h"
#include "world/ObjectRecord.h"

namespace {

// The attribute lets the compiler check ReportSubsets' arguments against its printf-style format.
void ReportSubsets(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportSubsets(const char* format, ...) {
    // Nothing is formatted unless raportsubsets is on. Longer lines are cut to 511 characters and
    // passed to ErrorLog.
    if (!raportsubsets) return;
    char line[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    ErrorLog(line, "!subsets.txt");
}

// Face and vertex counts of a subset; the outputs stay as given when the
// attribute table has no such subset.
void SubsetCounts(const mesh::Mesh* m, uint32_t subset, uint32_t* faces, uint32_t* vertices) {
    if (!m || !faces || !vertices) return;
    // The first range with a matching attribute id wins.
    for (const mesh::AttributeRange& r : m->AttributeTable()) {
        if (r.attribId == subset) {
            *faces = r.faceCount;
            *vertices = r.vertexCount;
            return;
        }
    }
}

} // namespace

EMesh::EMesh() {
    // Until UpdateWorldMatrix runs, the rotation is this fixed quaternion of pitch π/2, not
    // m_qBaseRotation.
    m_qRotation = math::QuatRotationYawPitchRoll(0.0f, math::kPi / 2, 0.0f);
    m_RigidBody.Reset();
    // This is paired with the RemoveAllocation in the destructor.
    g_Debug.AddAllocation("::EMesh");
}

EMesh::~EMesh() {
    g_Debug.RemoveAllocation("::EMesh");
}

void EMesh::Create(const char* fileName) {
    if (!fileName || !*fileName) return;
    // A second Create only prints a notice and then loads the mesh again over the existing state.
    if (m_bCreated) g_Console.Print2("*** Mesh already created! *** ", fileName);
    // Each mesh of the world file is one step of the loading bar (the world
    // start counted them into its total).
    g_Console.StepLoadingProgress();
    g_Console.AddLoadingProgress(1);

    const int id = g_MeshMgr.GetMesh(fileName);
    const EMeshMgr::strmesh* entry = g_MeshMgr.GetEntry(id);
    if (id < 0) {
        g_Console.Print("MeshMgr returns INVALID code");
        return;
    }
    if (!entry || !entry->pMesh) {
        g_Console.Print("No mesh object returned!");
        return;
    }
    m_iMeshId = id;
    std::snprintf(m_szFileName, sizeof m_szFileName, "%s", fileName);
    // Subsets beyond MAX_SUBSETS are ignored, so every array indexed by subset stays in bounds.
    m_dwNumSubsets = std::min<uint32_t>(entry->dwNumMaterials, MAX_SUBSETS);
    m_vBoxMin = entry->vMin;
    m_vBoxMax = entry->vMax;
    m_vBoxCenter = entry->vCenter;
    m_fBaseRadius = m_fRadius = entry->fRadius;
    if (m_hObject) {
        // The object's range is the radius converted through os::ClampToInt.
        m_hObject->iRange = os::ClampToInt(m_fRadius);
        m_hObject->pD3DXMesh = entry->pMesh.get();
    }

    m_Materials.assign(m_dwNumSubsets, MeshMaterial{});
    g_Debug.AddAllocation("m_pMeshMaterials");
    ReportSubsets("%s", "");
    ReportSubsets("mesh name: %s", fileName);
    ReportSubsets("ilosc subsetow: %i", int(m_dwNumSubsets));

    int usable = 0;
    for (uint32_t s = 0; s < m_dwNumSubsets; ++s) {
        uint32_t faces = 0, vertices = 0;
        GetSubsetCounts(s, &faces, &vertices);
        const mesh::XMaterial& xm = entry->MaterialBuffer[s];
        // Only subsets with both faces and vertices count as usable and get a material. Other
        // subsets keep default materials and a zero non-empty flag.
        if (faces && vertices) {
            m_bNonEmpty[s] = 1;
            ++usable;
            if (xm.textureFile.empty()) {
                char line[400];
                std::snprintf(line, sizeof line, "Mesh %s - empty subset %i!", fileName, int(s));
                ErrorLog(line, nullptr);
            }
            ReportSubsets("subset #%i, name: %s", int(s), xm.textureFile.c_str());
            ReportSubsets("faces: %i, vertices: %i", int(faces), int(vertices));
            m_Materials[s] = ToMeshMaterial(xm);
            // A subset without a texture name keeps id 0: nothing to load.
            if (!xm.textureFile.empty()) {
                m_dwTextureId[s] = g_Renderer.LoadMeshTextures(xm.textureFile.c_str(), this, s);
                // The flags depend on the loaded texture's description, so they are set only after
                // its id is known.
                SetSubsetFlags(s);
            }
        } else if (vertices) {
            g_Console.Print3("Error! ", fileName, " has 0 faces, !0 vertices!");
        }
    }
    ReportSubsets("Usable materials: %i", usable);

    m_bCreated = 1;
    // The scale is reset to 1 before BuildSubsetTable, so the scaled radius equals the model
    // radius at first.
    m_vScale = {1, 1, 1};
    // This is the sum of the box's edge lengths. For example, a box from (0,0,0) to (2,3,4) gives
    // 9.
    m_fExtentSum = std::fabs(m_vBoxMax.x - m_vBoxMin.x) + std::fabs(m_vBoxMax.y - m_vBoxMin.y) +
                   std::fabs(m_vBoxMax.z - m_vBoxMin.z);
    BuildSubsetTable();
}

void EMesh::SetSubsetFlags(uint32_t subset) {
    const strtexture* t = g_Renderer.GetTexture(m_dwTextureId[subset]);
    if (!t) return;
    const TextureDescription& d = t->desc;
    m_bTransparent[subset] = d.bTransparent;
    // Additive, stain, translucent, ray-of-light and do-not-render textures all mark the subset as
    // excluded.
    m_bExcluded[subset] = d.bAdditive || d.bStain || d.bTranslucent || d.bRayOfLight || t->bDoNotRender;
    m_bNoIntersect[subset] = d.bNoIntersect;
    m_bNoShadow[subset] = d.bDoNotCastShadow;
}

void EMesh::GetSubsetCounts(uint32_t subset, uint32_t* faces, uint32_t* vertices) const {
    SubsetCounts(g_MeshMgr.GetD3DXMesh(m_iMeshId), subset, faces, vertices);
}

// Runs the same subset clamp and emptiness test as Create but only preloads textures. No state of
// this mesh changes, and it returns false only when the name is empty or no mesh is found.
bool EMesh::Preload(const char* fileName) {
    if (!fileName || !*fileName) return false;
    const EMeshMgr::strmesh* entry = g_MeshMgr.GetEntry(g_MeshMgr.GetMesh(fileName));
    if (!entry || !entry->pMesh) return false;
    const uint32_t subsets = std::min<uint32_t>(entry->dwNumMaterials, MAX_SUBSETS);
    for (uint32_t s = 0; s < subsets; ++s) {
        uint32_t faces = 0, vertices = 0;
        SubsetCounts(entry->pMesh.get(), s, &faces, &vertices);
        const std::string& texture = entry->MaterialBuffer[s].textureFile;
        if (faces && vertices && !texture.empty()) g_Renderer.PreloadMeshTextures(texture.c_str());
    }
    return true;
}

// Computes the squared distance from the model origin to the farthest vertex that some face of the
// attribute table uses. Vertices no face uses do not count.
void EMesh::BuildSubsetTable() {
    mesh::Mesh* m = g_MeshMgr.GetD3DXMesh(m_iMeshId);
    if (!m) return;
    void* vertexBytes = nullptr;
    void* indexBytes = nullptr;
    if (m->LockVertexBuffer(gfx::lock::ReadOnly, &vertexBytes) != gfx::Result::Ok) return;
    // On a failed index lock the vertex buffer is unlocked again before returning, leaving the
    // radii unchanged.
    if (m->LockIndexBuffer(gfx::lock::ReadOnly, &indexBytes) != gfx::Result::Ok) {
        m->UnlockVertexBuffer();
        return;
    }
    const auto* vertices = static_cast<const mesh::Vertex*>(vertexBytes);
    // Indices are read as 16-bit values, three per face.
    const auto* indices = static_cast<const uint16_t*>(indexBytes);
    float r2 = 0;
    for (const mesh::AttributeRange& r : m->AttributeTable())
        for (uint32_t f = r.faceStart; f < r.faceStart + r.faceCount; ++f)
            for (int k = 0; k < 3; ++k)
                r2 = std::max(r2, math::Vec3LengthSq(vertices[indices[3 * f + k]].position));
    m->UnlockIndexBuffer();
    m->UnlockVertexBuffer();
    m_fModelRadiusSq = r2;
    m_fModelRadius = std::sqrt(r2);
    // The largest scale component bounds the scaled radius. For example, scale (1,2,0.5) with r2 =
    // 9 gives 36.
    const float s = std::max(std::max(m_vScale.x, m_vScale.y), m_vScale.z);
    m_fScaledRadiusSq = r2 * s * s;
}

void EMesh::UpdateWorldMatrix() {
    if (m_hObject) m_vPosition = m_hObject->vPosition;
    const math::Vec3 angles = m_hObject ? m_hObject->vRotationAngles : math::Vec3{};
    // Zero angles use the base rotation as it is. Otherwise the three turns of x, y and z degrees
    // are made about the base rotation's own forward, right and up axes, taken before any turn.
    if (angles.x == 0 && angles.y == 0 && angles.z == 0) {
        m_qRotation = m_qBaseRotation;
    } else {
        orientation o;
        o.SetQuaternion(m_qBaseRotation);
        const math::Vec3 axis1 = o.forward, axis2 = o.right, axis3 = o.up;
        constexpr float kDegree = 0.0174532924f;
        o.Rotate(axis1, angles.x * kDegree);
        o.Rotate(axis2, angles.y * kDegree);
        o.Rotate(axis3, angles.z * kDegree);
        m_qRotation = o.quaternion;
    }
    // An object that has the rotation keeps its axes (building them again
    // costs a matrix and three square roots, at every move of a body).
    if (m_hObject && !(m_hObject->Orientation.quaternion == m_qRotation))
        m_hObject->Orientation.SetQuaternion(m_qRotation);

    // The rotation rows depend on the rotation and the scale alone: a move
    // without a turn (a falling body's, every frame) writes the translation
    // row only, as MatrixTransformation would, and places the box's turned
    // corners, as TransformBox would. They are kept from the second write
    // with the same rows on, so that a body turning at every write does not
    // pay for keeping them.
    const bool rowsKept = m_bRotationRowsKept &&
                          std::memcmp(&m_qRowsRotation, &m_qRotation, sizeof m_qRotation) == 0 &&
                          std::memcmp(&m_vRowsScale, &m_vScale, sizeof m_vScale) == 0;
    if (rowsKept) {
        m_mWorld.m[3][0] = m_vPosition.x;
        m_mWorld.m[3][1] = m_vPosition.y;
        m_mWorld.m[3][2] = m_vPosition.z;
    } else {
        m_mWorld = math::MatrixTransformation(m_vScale, m_qRotation, m_vPosition);
        m_qRowsRotation = m_qRotation;
        m_vRowsScale = m_vScale;
        m_bRotationRowsKept = true;
        m_bBoxTurned = false;
    }
    // The turned box is reused only while the model box is unchanged. Its first build happens on a
    // write where the rows were already kept, and any write that rebuilds the rows drops it.
    if (m_bBoxTurned && std::memcmp(&m_vTurnedBoxMin, &m_vBoxMin, sizeof m_vBoxMin) == 0 &&
        std::memcmp(&m_vTurnedBoxMax, &m_vBoxMax, sizeof m_vBoxMax) == 0) {
        PlaceTurnedBox(m_TurnedBox, m_mWorld, m_vWorldCorners, &m_vWorldMin, &m_vWorldMax);
    } else if (rowsKept) {
        m_bBoxTurned = TransformBox(m_vBoxMin, m_vBoxMax, m_mWorld, m_vWorldCorners, &m_vWorldMin,
                                    &m_vWorldMax, &m_TurnedBox);
        m_vTurnedBoxMin = m_vBoxMin;
        m_vTurnedBoxMax = m_vBoxMax;
    } else {
        TransformBox(m_vBoxMin, m_vBoxMax, m_mWorld, m_vWorldCorners, &m_vWorldMin, &m_vWorldMax);
    }
    // MakeInvWorld must be called before the inverse is used after any rebuild.
    m_bInvWorldStale = true;
    if (m_hObject) {
        g_IntersectSegment.RefreshObject(m_hObject);
        g_CollisionMgr.UpdateObject(m_hObject, true);
    }
}

// Being const, this writes only the cached inverse and its stale flag.
void EMesh::MakeInvWorld() const {
    math::MatrixInverse(m_mWorld, &m_mInvWorld);
    m_bInvWorldStale = false;
}

void EMesh::SetOrientation(const math::Quat& q) {
    m_qBaseRotation = q;
    UpdateWorldMatrix();
}

void EMesh::GetOrientation(orientation* out) const {
    if (out) out->SetQuaternion(m_qRotation);
}

void EMesh::SetScale(const math::Vec3& scale) {
    m_vScale = scale;
    float m = scale.x > scale.y ? scale.x : scale.y;
    if (scale.z > m) m = scale.z;
    m_fScaledRadiusSq = m_fModelRadiusSq * m * m;
    m_fRadius = m * m_fBaseRadius;
    if (m_hObject) m_hObject->iRange = os::ClampToInt(m_fRadius);
    UpdateWorldMatrix();
    // BuildSubsetTable runs after the matrix update and sets the scaled radius again from the same
    // largest component.
    BuildSubsetTable();
}

void EMesh::GetScale(math::Vec3* out) const {
    if (out) *out = m_vScale;
}

void EMesh::GetWorldMatrix(math::Matrix* out) const {
    if (out) *out = m_mWorld;
}

void EMesh::SetRigidBodyPhysicsParams(const RigidBodyPhysicsParams* params) {
    if (params) m_RigidBody = *params;
}

void EMesh::GetRigidBodyPhysicsParams(RigidBodyPhysicsParams* params) const {
    if (params) *params = m_RigidBody;
}

void EMesh::SetPathGenerationParams(const PathGenerationParams* params) {
    if (params) m_PathGeneration = *params;
}

void EMesh::GetPathGenerationParams(PathGenerationParams* params) const {
    if (params) *params = m_PathGeneration;
}

void EMesh::SetDisappearTime(bool on, float seconds) {
    m_bDisappear = on ? 1 : 0;
    m_fDisappearTime = seconds;
}

// Tests against the corners the collision manager keeps for the linked object, not this mesh's
// m_vWorldCorners. It returns false when the object has no collision entry.
bool EMesh::IntersectSegmentBox(const math::Vec3* a, const math::Vec3* b) const {
    if (!a || !b) return false;
    const CollisionMeshEntry* entry = g_CollisionMgr.GetEntry(m_hObject);
    return entry && SegmentBoxCornersIntersect(*a, *b, entry->vWorldCorners);
}

void EMesh::ReleaseMaterials() {
    if (!m_bCreated) return;
    // The mesh is unlinked from the renderer whenever it was created, even when it has no
    // materials.
    g_Renderer.UnlinkMesh(this);
    if (m_Materials.empty()) return;
    m_Materials.clear();
    g_Debug.RemoveAllocation("m_pMeshMaterials");
}
