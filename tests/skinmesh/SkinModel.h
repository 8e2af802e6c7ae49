// A skinned model loaded as a base loads it: the hierarchy through the
// skinned allocator while the base and an owner are registered as being
// loaded, then the frames numbered and the bones bound. Destroys the
// hierarchy when it goes. For the tests and benchmarks of the skinning set-up.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/math/Math.h"
#include "platform/mesh/MeshHierarchy.h"
#include "platform/mesh/SkinInfo.h"
#include "platform/mesh/XFile.h"
#include "skinmesh/SkinMesh.h"
#include "skinmesh/SkinMeshAllocateHierarchy.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshMgr.h"

struct SkinModel {
    // From a file, or from .x text named `name` in messages.
    explicit SkinModel(const std::string& path, gfx::Device* device = nullptr) {
        std::snprintf(base.m_szFileName, sizeof base.m_szFileName, "%s", path.c_str());
        Load([&] { return mesh::LoadMeshHierarchy(path, device, &allocator, &base.m_pFrameRoot, &error); });
    }
    SkinModel(const std::string& text, const char* name, gfx::Device* device = nullptr) {
        std::snprintf(base.m_szFileName, sizeof base.m_szFileName, "%s", name);
        mesh::XFile x;
        if (!mesh::ParseXFile(text, name, &x, &error)) return;
        Load(
            [&] { return mesh::LoadMeshHierarchy(x, name, device, &allocator, &base.m_pFrameRoot, &error); });
    }
    ~SkinModel() { mesh::FrameDestroy(base.m_pFrameRoot, &allocator); }
    SkinModel(const SkinModel&) = delete;
    SkinModel& operator=(const SkinModel&) = delete;

    // Every container with the frame holding it, frames in number order.
    std::vector<std::pair<D3DXFRAME_DERIVED*, D3DXMESHCONTAINER_DERIVED*>> Containers() const {
        std::vector<std::pair<D3DXFRAME_DERIVED*, D3DXMESHCONTAINER_DERIVED*>> out;
        for (D3DXFRAME_DERIVED* f : Frames())
            for (mesh::MeshContainer* c = f->meshContainer; c; c = c->nextMeshContainer)
                out.emplace_back(f, static_cast<D3DXMESHCONTAINER_DERIVED*>(c));
        return out;
    }
    // Every frame, indexed by its number.
    std::vector<D3DXFRAME_DERIVED*> Frames() const {
        std::vector<D3DXFRAME_DERIVED*> out(size_t(base.m_iNumFrames), nullptr);
        std::vector<mesh::Frame*> todo{base.m_pFrameRoot};
        while (!todo.empty()) {
            mesh::Frame* f = todo.back();
            todo.pop_back();
            if (!f) continue;
            auto* d = static_cast<D3DXFRAME_DERIVED*>(f);
            if (d->iFrameIdx < out.size()) out[d->iFrameIdx] = d;
            todo.push_back(f->frameSibling);
            todo.push_back(f->frameFirstChild);
        }
        return out;
    }

    // What an instance does before drawing: every frame's combined matrix
    // (its own times its parent's), and per container the palette of each
    // group (bone offset times the combined matrix of the bone's frame) and
    // one texture id per material, kept here and handed to the container.
    void Pose(uint32_t textureId = 0) {
        const std::vector<D3DXFRAME_DERIVED*> frames = Frames();
        Combine(base.m_pFrameRoot, math::Matrix());
        const auto containers = Containers();
        palettes.assign(containers.size(), {});
        textureIds.assign(containers.size(), {});
        for (size_t i = 0; i < containers.size(); ++i) {
            D3DXMESHCONTAINER_DERIVED* c = containers[i].second;
            textureIds[i].assign(c->NumMaterials(), textureId);
            const uint32_t palette = c->NumPaletteEntries;
            palettes[i].assign(c->NumAttributeGroups, std::vector<math::Matrix>(palette));
            for (uint32_t g = 0; g < c->NumAttributeGroups; ++g)
                for (uint32_t s = 0; s < palette; ++s) {
                    const uint32_t bone = c->pBoneCombinationBuf[g].boneId[s];
                    if (bone == mesh::kUnusedBone) continue;
                    palettes[i][g][s] = c->pBoneOffsetMatrices[bone] *
                                        frames[c->tBonesIndexes[bone]]->CombinedTransformationMatrix;
                }
            c->pBoneMatrices = palettes[i];
            c->pTextureIDs = textureIds[i];
        }
    }

    // Per container (Containers() order): its palettes and texture ids.
    std::vector<std::vector<std::vector<math::Matrix>>> palettes;
    std::vector<std::vector<uint32_t>> textureIds;
    ESkinMeshBase base;
    ESkinMeshAllocateHierarchy allocator;
    mesh::HResult loaded = mesh::HResult::Fail; // of the hierarchy load
    mesh::HResult bound = mesh::HResult::Fail;  // of the bone binding
    std::string error;

  private:
    static void Combine(mesh::Frame* first, const math::Matrix& parent) {
        for (mesh::Frame* f = first; f; f = f->frameSibling) {
            auto* d = static_cast<D3DXFRAME_DERIVED*>(f);
            d->CombinedTransformationMatrix = d->transformationMatrix * parent;
            Combine(f->frameFirstChild, d->CombinedTransformationMatrix);
        }
    }

    template <typename LoadFn> void Load(LoadFn load) {
        ESkinMesh owner;
        g_SkinMeshMgr.m_pLoadingBase = &base;
        g_SkinMeshMgr.m_pLoadingOwner = &owner;
        loaded = load();
        g_SkinMeshMgr.m_pLoadingBase = nullptr;
        g_SkinMeshMgr.m_pLoadingOwner = nullptr;
        if (mesh::Failed(loaded) || !base.m_pFrameRoot) return;
        base.NumberFrames(base.m_pFrameRoot);
        bound = base.SetupBoneMatrixPointers(base.m_pFrameRoot);
    }
};
