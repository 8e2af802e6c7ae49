// The hierarchy allocator of skinned models, `ESkinMeshAllocateHierarchy`:
// the hierarchy loader calls it for every frame and mesh of a loading model.
// It keeps each mesh's materials and texture names, gives a mesh without
// skin a one-bone skin on its own frame, and has the base being loaded
// (g_SkinMeshMgr's registration) convert the mesh for palette skinning
// (ESkinMeshBase::GenerateSkinnedMesh).
//
// Memory: every block a frame or container owns is counted in the allocation
// tracker under its label (kept in the table below) from its allocation to
// its release, so a model loaded and destroyed returns every label to zero.
// A block that cannot be had gives OutOfMemory; a failing CreateMeshContainer
// destroys what it made and hands out nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "app/Debug.h"
#include "platform/math/Types.h"
#include "platform/mesh/MeshHierarchy.h"
#include "platform/mesh/SkinInfo.h"

namespace mesh {
class SkinnedMesh;
struct SkinnedMeshData;
} // namespace mesh

struct D3DXFRAME_DERIVED : mesh::Frame {
    alignas(16) math::Matrix CombinedTransformationMatrix;
    uint32_t iFrameIdx = 0; // the frame's number (ESkinMeshBase::NumberFrames)
};

// A container's material: the file's colours; a file gives no ambient, so it
// is zero unless the allocator made the material.
struct SkinMeshMaterial {
    math::Vec4 Diffuse, Ambient, Specular, Emissive;
    float Power = 0;
};

struct D3DXMESHCONTAINER_DERIVED : mesh::MeshContainer {
    static constexpr uint32_t TEXTURE_NAME_LEN = 256;
    using TextureName = std::array<char, TEXTURE_NAME_LEN>;

    // The base's `mesh` is released once converted: the drawn mesh is
    // pSkinnedMesh, the mesh as loaded pOrigMesh. The base's `materials`
    // stay empty; `adjacency` is the container's pAdjacency.
    mesh::MeshDataType MeshDataType = mesh::MeshDataType::Mesh;
    std::vector<SkinMeshMaterial> pMaterials; // NumMaterials entries, at least one
    uint32_t NumTextureNames = 0;
    std::vector<TextureName> pTextureNames; // file name without directory, per material
    // The drawing instance's renderer texture id per material, set before
    // each draw (the container is shared by every instance of the model).
    std::span<const uint32_t> pTextureIDs;
    std::shared_ptr<mesh::Mesh> pOrigMesh;
    std::shared_ptr<mesh::SkinnedMesh> pSkinnedMesh;
    uint32_t NumAttributeGroups = 0;
    uint32_t NumInfl = 0;                                   // largest number of influences per vertex
    std::vector<mesh::BoneCombination> pBoneCombinationBuf; // one per attribute group
    std::vector<math::Matrix> pBoneOffsetMatrices;          // one per bone
    uint32_t NumPaletteEntries = 0;
    uint32_t NumBones = 0;
    std::vector<uint32_t> tBonesIndexes; // iFrameIdx of the frame moving each bone
    // The drawing instance's palettes, one per attribute group of
    // NumPaletteEntries matrices, set before each draw.
    std::span<const std::vector<math::Matrix>> pBoneMatrices;
    uint8_t bOwnFrame = 0; // the allocator made the skin: the mesh follows its own frame

    uint32_t NumMaterials() const { return uint32_t(pMaterials.size()); }
};

class ESkinMeshAllocateHierarchy : public mesh::AllocateHierarchy {
  public:
    // The tracker labels of the blocks frames and containers own.
    static constexpr const char* kName = "pNewName";
    static constexpr const char* kFrame = "D3DXFRAME_DERIVED";
    static constexpr const char* kContainer = "D3DXMESHCONTAINER_DERIVED";
    static constexpr const char* kMaterials = "pMeshContainer->pMaterials";
    static constexpr const char* kAdjacency = "pMeshContainer->pAdjacency";
    static constexpr const char* kTextureNames = "pMeshContainer->pTextureNames";
    static constexpr const char* kBoneOffsets = "pMeshContainer->pBoneOffsetMatrices";
    static constexpr const char* kBoneIndexes = "tBonesIndexes";
    static constexpr const char* kCleanAdjacency = "dAdj0";
    // Not a tracked block: the skin made for a mesh without one.
    static constexpr const char* kOwnSkin = "pLinkedSkinInfo";

    mesh::HResult CreateFrame(const char* name, mesh::Frame** newFrame) override;
    // Refused (-1) unless g_SkinMeshMgr has a base and an owner registered
    // as being loaded.
    mesh::HResult CreateMeshContainer(const char* name, mesh::MeshDataType type,
                                      const std::shared_ptr<mesh::Mesh>& mesh,
                                      const mesh::XMaterial* materials, uint32_t numMaterials,
                                      const uint32_t* adjacency,
                                      const std::shared_ptr<mesh::SkinInfo>& skinInfo,
                                      mesh::MeshContainer** newContainer) override;
    mesh::HResult DestroyFrame(mesh::Frame* frame) override;
    mesh::HResult DestroyMeshContainer(mesh::MeshContainer* container) override;

    // Test seam: an allocation under a label this answers true for is
    // refused as the system would refuse it when out of memory.
    static inline std::function<bool(const char* label)> s_RefuseAllocation;
};

// Makes every vertex's weights add up to one for the effects' rule: with
// two or more influences the fourth weight becomes 1 - (w0 + w1 + w2),
// clamped to 0..1; with fewer, the weights become 1, 0, 0, 0.
void FixBlendWeights(mesh::SkinnedMeshData* mesh, uint32_t influences);

// The allocation-tracked blocks of the allocator and the skinning set-up:
// count value-initialised entries, or false when refused (through the seam,
// or when memory runs out); counted under the label while they hold anything.
template <typename T> bool AllocateTracked(std::vector<T>* block, size_t count, const char* label) {
    const auto& refuse = ESkinMeshAllocateHierarchy::s_RefuseAllocation;
    if (refuse && refuse(label)) return false;
    try {
        block->assign(count, T{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (count) g_Debug.AddAllocation(label);
    return true;
}

template <typename T> void FreeTracked(std::vector<T>* block, const char* label) {
    if (!block->empty()) g_Debug.RemoveAllocation(label);
    std::vector<T>().swap(*block);
}
