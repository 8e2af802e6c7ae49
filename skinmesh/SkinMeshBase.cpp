#include "skinmesh/SkinMeshBase.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/Console.h"
#include "platform/effect/Effect.h"
#include "platform/mesh/Mesh.h"
#include "platform/mesh/MeshData.h"
#include "platform/mesh/MeshOps.h"
#include "render/EffectMgr.h"
#include "skinmesh/SkinMeshAllocateHierarchy.h"

namespace {

using mesh::HResult;

// Walks a frame, its siblings with all below them, then its first child,
// without recursion (sibling runs can be long).
template <typename Visit> HResult WalkFrames(mesh::Frame* root, Visit visit) {
    std::vector<mesh::Frame*> later;
    for (mesh::Frame* f = root;;) {
        if (f) {
            if (HResult r = visit(f); mesh::Failed(r)) return r;
            if (f->frameFirstChild) later.push_back(f->frameFirstChild);
            f = f->frameSibling;
            continue;
        }
        if (later.empty()) return HResult::Ok;
        f = later.back();
        later.pop_back();
    }
}

} // namespace

void ESkinMeshBase::NumberFrames(mesh::Frame* root) {
    uint32_t next = 0;
    WalkFrames(root, [&](mesh::Frame* f) {
        static_cast<D3DXFRAME_DERIVED*>(f)->iFrameIdx = next++;
        return HResult::Ok;
    });
    m_iNumFrames = int32_t(next);
}

HResult ESkinMeshBase::SetupBoneMatrixPointers(mesh::Frame* frame) {
    return WalkFrames(frame, [&](mesh::Frame* f) {
        return f->meshContainer ? SetupBoneMatrixPointersOnMesh(f->meshContainer, f) : HResult::Ok;
    });
}

HResult ESkinMeshBase::SetupBoneMatrixPointersOnMesh(mesh::MeshContainer* container, mesh::Frame* frame) {
    if (!container) return HResult::Fail;
    auto* c = static_cast<D3DXMESHCONTAINER_DERIVED*>(container);
    if (!c->skinInfo) return HResult::Ok;
    const uint32_t bones = c->skinInfo->GetNumBones();
    c->NumBones = bones;
    FreeTracked(&c->tBonesIndexes, ESkinMeshAllocateHierarchy::kBoneIndexes);
    if (!AllocateTracked(&c->tBonesIndexes, bones, ESkinMeshAllocateHierarchy::kBoneIndexes))
        return HResult::OutOfMemory;
    for (uint32_t b = 0; b < bones; ++b) {
        const char* name = c->skinInfo->GetBoneName(b);
        mesh::Frame* moving = c->bOwnFrame ? frame : mesh::FrameFind(m_pFrameRoot, name);
        if (!moving) {
            g_Console.Print(" ");
            g_Console.Print("ERROR in SkinMeshBase: Frame Not Found! Bad Bone Name:");
            g_Console.Print(name);
            return HResult::Fail;
        }
        c->tBonesIndexes[b] = static_cast<D3DXFRAME_DERIVED*>(moving)->iFrameIdx;
    }
    return HResult::Ok;
}

HResult ESkinMeshBase::GenerateSkinnedMesh(D3DXMESHCONTAINER_DERIVED* c) {
    if (!c->skinInfo) return HResult::Ok;
    c->mesh.reset();
    c->pSkinnedMesh.reset();
    c->pBoneCombinationBuf.clear();
    c->NumAttributeGroups = 0;

    auto failed = [&](HResult r, const std::string& why) {
        g_Console.Printf("skinmesh %s: %s", m_szFileName, why.c_str());
        g_Console.Print("ERROR: GenerateSkinnedMesh() Failed...");
        return r;
    };
    if (!c->pOrigMesh) return failed(HResult::Fail, "no mesh to convert");

    const uint32_t bones = c->skinInfo->GetNumBones();
    c->NumPaletteEntries = std::min(bones, mesh::kMaxPaletteSize);
    if (bones > mesh::kMaxPaletteSize) {
        g_Console.Print("ATTENTION in GenerateSkinnedMesh()");
        g_Console.Printf("skinmesh: %s", m_szFileName);
        g_Console.Printf("NumBones=%d > MaxMatrices=%d", int(bones), int(mesh::kMaxPaletteSize));
    }

    mesh::IndexedBlendedMesh converted;
    std::string why;
    if (HResult r =
            c->skinInfo->ConvertToIndexedBlendedMesh(*c->pOrigMesh, c->NumPaletteEntries, &converted, &why);
        mesh::Failed(r))
        return failed(r, why);
    if (converted.trimmedVertices && !m_bTrimReported) {
        m_bTrimReported = true;
        g_Console.Printf("skinmesh %s: %u vertices over 4 influences, 4 kept", m_szFileName,
                         converted.trimmedVertices);
    }
    c->NumInfl = converted.maxVertexInfluences;
    c->pBoneCombinationBuf = std::move(converted.combinations);
    c->NumAttributeGroups = uint32_t(c->pBoneCombinationBuf.size());

    mesh::SkinnedMeshData& d = converted.data;
    FixBlendWeights(&d, c->NumInfl);
    {
        const std::vector<uint32_t> adjacency = mesh::GenerateAdjacency(d, 0.0f);
        g_Debug.AddAllocation(ESkinMeshAllocateHierarchy::kCleanAdjacency);
        const std::vector<uint32_t> groups = mesh::CleanMesh(&d, adjacency);
        g_Debug.RemoveAllocation(ESkinMeshAllocateHierarchy::kCleanAdjacency);
        mesh::WeldVertices(&d, &groups);
    }
    mesh::OptimizeMesh(&d);
    mesh::ComputeTangentFrames(&d);

    // The groups' face and vertex ranges as the sorts left them.
    for (uint32_t g = 0; g < c->NumAttributeGroups; ++g) {
        mesh::BoneCombination& combination = c->pBoneCombinationBuf[g];
        combination.faceStart = combination.faceCount = combination.vertexStart = combination.vertexCount = 0;
        for (const mesh::AttributeRange& range : d.attributeTable)
            if (range.attribId == g) {
                combination.faceStart = range.faceStart;
                combination.faceCount = range.faceCount;
                combination.vertexStart = range.vertexStart;
                combination.vertexCount = range.vertexCount;
            }
    }

    std::shared_ptr<mesh::SkinnedMesh> skinned =
        mesh::SkinnedMesh::Create(d, c->pOrigMesh->GetDevice(), &why);
    if (!skinned) {
        g_Console.Print("SkinMesh vertex declaration FAILED!");
        return failed(HResult::Fail, why);
    }
    c->pSkinnedMesh = std::move(skinned);
    return HResult::Ok;
}

void ESkinMeshBase::DrawMeshContainer(mesh::MeshContainer* container, uint32_t textureId, uint32_t attribId,
                                      EffectRecord* pass) {
    auto* c = static_cast<D3DXMESHCONTAINER_DERIVED*>(container);
    if (!c || !c->skinInfo) return;
    if (!pass || !pass->pEffect) {
        g_Console.Print("Nie ma wlasciwego efektu!");
        return;
    }
    if (!c->pSkinnedMesh || attribId >= c->pTextureIDs.size() || c->pTextureIDs[attribId] != textureId)
        return;
    effect::Effect* e = pass->pEffect;
    const uint32_t palette = c->NumPaletteEntries;
    for (uint32_t g = 0; g < c->NumAttributeGroups; ++g) {
        if (c->pBoneCombinationBuf[g].attribId != attribId) continue;
        if (c->pBoneMatrices.size() < size_t(g + 1) * palette) return;
        e->SetMatrixArray(EffectParam(pass, &EffectRecord::mWorldMatrixArray, "mWorldMatrixArray"),
                          &c->pBoneMatrices[size_t(g) * palette], palette);
        e->SetInt(EffectParam(pass, &EffectRecord::CurNumBones, "CurNumBones"), int32_t(c->NumInfl) - 1);
        e->CommitChanges();
        c->pSkinnedMesh->DrawSubset(g);
    }
}
