/*
 * Implements the allocator callbacks that build and tear down the frames and mesh containers of a
 * loading skinned model, reporting every owned block to g_Debug's allocation tracker when it is
 * made and when it is freed. Each helper asks s_RefuseAllocation before allocating, so a test can
 * make any labelled block fail. CreateMeshContainer needs g_SkinMeshMgr to hold a loading base and
 * owner. It copies the materials and adjacency, gives a skinless mesh a one-bone skin, copies the
 * bone offsets, and then hands the container to the base's GenerateSkinnedMesh. Any failure after
 * the container exists goes through DestroyMeshContainer. FixBlendWeights rewrites the per-vertex
 * blend weights of a skinned mesh's data.
 */
#include "skinmesh/SkinMeshAllocateHierarchy.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "app/Console.h"
#include "platform/mesh/Mesh.h"
#include "platform/mesh/MeshData.h"
#include "platform/mesh/MeshOps.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshMgr.h"

namespace {

using mesh::HResult;

// A null name stays empty; a given one is a tracked copy.
bool AllocateName(const char* name, std::string* out) {
    out->clear();
    // A null or empty name succeeds with no allocation and nothing counted, which is why FreeName
    // uncounts only a non-empty string.
    if (!name || !*name) return true;
    const auto& refuse = ESkinMeshAllocateHierarchy::s_RefuseAllocation;
    // Refusal is checked before the copy, so a refused name leaves out cleared and untracked.
    if (refuse && refuse(ESkinMeshAllocateHierarchy::kName)) return false;
    try {
        out->assign(name);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Counted only after the copy succeeded, mirroring the non-empty test in FreeName.
    g_Debug.AddAllocation(ESkinMeshAllocateHierarchy::kName);
    return true;
}

void FreeName(std::string* name) {
    if (!name->empty()) g_Debug.RemoveAllocation(ESkinMeshAllocateHierarchy::kName);
    // Swapping with a fresh string releases the buffer, which clear alone does not guarantee.
    std::string().swap(*name);
}

template <typename T> T* NewTracked(const char* label) {
    const auto& refuse = ESkinMeshAllocateHierarchy::s_RefuseAllocation;
    if (refuse && refuse(label)) return nullptr;
    // nothrow new yields null on exhaustion instead of throwing, and only a made object is
    // counted, so the caller's null check maps straight to OutOfMemory.
    T* made = new (std::nothrow) T;
    if (made) g_Debug.AddAllocation(label);
    return made;
}

// The part of a texture path after its last backslash, cut to the slot.
void StoreTextureName(const std::string& path, D3DXMESHCONTAINER_DERIVED::TextureName* slot) {
    // For "C:\tex\skin.dds" the last backslash is at index 6 and file is "skin.dds". A path with
    // no backslash is kept whole.
    const size_t slash = path.find_last_of('\\');
    const std::string_view file =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    // Leaves room for the terminator: a 300-character file name keeps its first 255 characters in
    // the 256-byte slot.
    const size_t n = std::min(file.size(), slot->size() - 1);
    std::memcpy(slot->data(), file.data(), n);
    (*slot)[n] = '\0';
}

// One bone named after the container moving every vertex wholly, with an
// identity offset: the mesh follows its own frame.
std::shared_ptr<mesh::SkinInfo> OwnFrameSkin(const mesh::Mesh& m, const std::string& name) {
    const auto& refuse = ESkinMeshAllocateHierarchy::s_RefuseAllocation;
    if (refuse && refuse(ESkinMeshAllocateHierarchy::kOwnSkin)) return nullptr;
    std::shared_ptr<mesh::SkinInfo> skin = mesh::SkinInfo::Create(m.NumVertices(), 1);
    if (!skin) return nullptr;
    std::vector<uint32_t> vertices(m.NumVertices());
    // Vertex indices 0..N-1, each with weight 1.0, so bone 0 alone moves every vertex.
    std::iota(vertices.begin(), vertices.end(), 0u);
    const std::vector<float> weights(m.NumVertices(), 1.0f);
    if (mesh::Failed(skin->SetBoneInfluence(0, m.NumVertices(), vertices.data(), weights.data())) ||
        mesh::Failed(skin->SetBoneName(0, name)) ||
        mesh::Failed(skin->SetBoneOffsetMatrix(0, math::Matrix())))
        return nullptr;
    skin->SetMinBoneInfluence(0.0001f);
    return skin;
}

} // namespace

HResult ESkinMeshAllocateHierarchy::CreateFrame(const char* name, mesh::Frame** newFrame) {
    // A null out-pointer fails before anything is allocated. Otherwise it is nulled first, so
    // every later failure leaves it null.
    if (!newFrame) return HResult::Fail;
    *newFrame = nullptr;
    auto* frame = NewTracked<D3DXFRAME_DERIVED>(kFrame);
    if (!frame) return HResult::OutOfMemory;
    if (!AllocateName(name, &frame->name)) {
        // After a failed AllocateName the name is empty, so DestroyFrame uncounts only the frame
        // itself.
        DestroyFrame(frame);
        return HResult::OutOfMemory;
    }
    *newFrame = frame;
    return HResult::Ok;
}

HResult ESkinMeshAllocateHierarchy::DestroyFrame(mesh::Frame* frame) {
    if (!frame) return HResult::Ok;
    FreeName(&frame->name);
    // Deleted as the derived type that CreateFrame made. The frame label is uncounted only for a
    // non-null frame.
    delete static_cast<D3DXFRAME_DERIVED*>(frame);
    g_Debug.RemoveAllocation(kFrame);
    return HResult::Ok;
}

HResult ESkinMeshAllocateHierarchy::CreateMeshContainer(const char* name, mesh::MeshDataType type,
                                                        const std::shared_ptr<mesh::Mesh>& meshIn,
                                                        const mesh::XMaterial* materials,
                                                        uint32_t numMaterials, const uint32_t* adjacency,
                                                        const std::shared_ptr<mesh::SkinInfo>& skinInfo,
                                                        mesh::MeshContainer** newContainer) {
    ESkinMeshBase* base = g_SkinMeshMgr.m_pLoadingBase;
    // Refused without a registered base, because the container is finally handed to that base's
    // GenerateSkinnedMesh.
    if (!base || !g_SkinMeshMgr.m_pLoadingOwner) return HResult::Refused;
    if (!newContainer) return HResult::Fail;
    *newContainer = nullptr;
    if (type != mesh::MeshDataType::Mesh) {
        g_Console.Print("pMeshData->Type != D3DXMESHTYPE_MESH");
        return HResult::Fail;
    }
    if (!meshIn) {
        g_Console.Print("ERROR in SkinMeshAllocateHierarchy: pMesh is NULL!");
        return HResult::Fail;
    }

    auto* c = NewTracked<D3DXMESHCONTAINER_DERIVED>(kContainer);
    if (!c) return HResult::OutOfMemory;
    // Every failure below goes through fail, which destroys the partly built container.
    // DestroyMeshContainer copes with blocks not yet made because FreeTracked and FreeName skip
    // empty ones.
    auto fail = [&](HResult r) {
        DestroyMeshContainer(c);
        return r;
    };
    if (!AllocateName(name, &c->name)) return fail(HResult::OutOfMemory);
    const uint32_t faces = meshIn->NumFaces();
    c->MeshDataType = mesh::MeshDataType::Mesh;
    c->mesh = meshIn;

    // At least one material slot even when the file gives none, so the grey default has a place;
    // with 3 materials, count is 3.
    const uint32_t count = std::max(numMaterials, 1u);
    // Adjacency holds three entries per face: a 100-face mesh gets 300.
    if (!AllocateTracked(&c->pMaterials, count, kMaterials) ||
        !AllocateTracked(&c->adjacency, 3 * size_t(faces), kAdjacency))
        return fail(HResult::OutOfMemory);
    if (adjacency) {
        std::copy(adjacency, adjacency + 3 * size_t(faces), c->adjacency.begin());
    } else {
        std::fill(c->adjacency.begin(), c->adjacency.end(), mesh::kNoFace);
    }

    // Grey default with diffuse and ambient at 0.5 and alpha 0. No texture-name block is made
    // here, so NumTextureNames stays 0.
    if (!materials || numMaterials == 0) {
        SkinMeshMaterial& grey = c->pMaterials[0];
        grey.Diffuse = {0.5f, 0.5f, 0.5f, 0.0f};
        grey.Ambient = grey.Diffuse;
    } else {
        // Names are value-initialised, so a material without a texture file keeps an empty name.
        if (!AllocateTracked(&c->pTextureNames, count, kTextureNames)) return fail(HResult::OutOfMemory);
        c->NumTextureNames = count;
        for (uint32_t i = 0; i < count; ++i) {
            const mesh::XMaterial& from = materials[i];
            SkinMeshMaterial& to = c->pMaterials[i];
            to.Diffuse = from.diffuse;
            // Specular and emissive take the file's x, y, z with alpha forced to 1.
            to.Specular = {from.specular.x, from.specular.y, from.specular.z, 1.0f};
            to.Emissive = {from.emissive.x, from.emissive.y, from.emissive.z, 1.0f};
            to.Power = from.power;
            if (!from.textureFile.empty()) StoreTextureName(from.textureFile, &c->pTextureNames[i]);
        }
    }

    c->bOwnFrame = 0;
    if (!skinInfo) {
        c->skinInfo = OwnFrameSkin(*meshIn, c->name);
        if (!c->skinInfo) {
            // The set-up cannot go on without skin information.
            g_Console.Print("ERROR in SkinMeshAllocateHierarchy: pLinkedSkinInfo is NULL!");
            return fail(HResult::Fail);
        }
        c->bOwnFrame = 1;
    } else {
        c->skinInfo = skinInfo;
    }
    c->pOrigMesh = meshIn;

    // Offsets are copied from whichever skin the container holds; a made skin yields one identity
    // matrix.
    const uint32_t bones = c->skinInfo->GetNumBones();
    if (!AllocateTracked(&c->pBoneOffsetMatrices, bones, kBoneOffsets)) {
        g_Console.Print("pMeshContainer->pBoneOffsetMatrices == NULL");
        return fail(HResult::OutOfMemory);
    }
    for (uint32_t b = 0; b < bones; ++b)
        c->pBoneOffsetMatrices[b] = *c->skinInfo->GetBoneOffsetMatrix(b);

    // The base sees the container only after every field above is set. On success its result
    // becomes the return value.
    const HResult r = base->GenerateSkinnedMesh(c);
    if (mesh::Failed(r)) {
        g_Console.Print("GenerateSkinnedMesh failed");
        return fail(r);
    }
    *newContainer = c;
    return r;
}

HResult ESkinMeshAllocateHierarchy::DestroyMeshContainer(mesh::MeshContainer* container) {
    if (!container) return HResult::Ok;
    auto* c = static_cast<D3DXMESHCONTAINER_DERIVED*>(container);
    // Each block is freed under its own label. Blocks never allocated are empty and leave the
    // tracker untouched.
    FreeName(&c->name);
    FreeTracked(&c->adjacency, kAdjacency);
    FreeTracked(&c->pMaterials, kMaterials);
    FreeTracked(&c->pBoneOffsetMatrices, kBoneOffsets);
    FreeTracked(&c->tBonesIndexes, kBoneIndexes);
    FreeTracked(&c->pTextureNames, kTextureNames);
    c->NumTextureNames = 0;
    c->pBoneCombinationBuf.clear();
    // Shared pointers are reset before the delete; other owners of the same mesh or skin keep
    // theirs.
    c->pSkinnedMesh.reset();
    c->mesh.reset();
    c->skinInfo.reset();
    c->pOrigMesh.reset();
    delete c;
    g_Debug.RemoveAllocation(kContainer);
    return HResult::Ok;
}

void FixBlendWeights(mesh::SkinnedMeshData* mesh, uint32_t influences) {
    for (mesh::SkinnedVertex& v : mesh->vertices) {
        float* w = v.weights;
        // For example, weights 0.5, 0.3 and 0.1 give w3 of about 0.1, while first three weights
        // summing to 1.2 give w3 = 0.
        if (influences >= 2) {
            w[3] = std::clamp(1.0f - (w[0] + w[1] + w[2]), 0.0f, 1.0f);
        } else {
            // With fewer than two influences each vertex follows its first bone fully.
            w[0] = 1.0f;
            w[1] = w[2] = w[3] = 0.0f;
        }
    }
}
