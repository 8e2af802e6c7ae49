/*
 * Builds and tears down a skinned-mesh base. Create loads the model hierarchy from its data path,
 * numbers its frames, maps each skinned container's bones to frame numbers, and then reads the
 * folder's animation names, animation descriptions, sockets and collision data. The manager's
 * common animations fill the leading animation slots and are never freed here; the base's own
 * animations, descriptions, sockets and cached files are freed by Destroy, which frees only once
 * per created base. GenerateSkinnedMesh turns a container's original mesh into a palette-skinned
 * mesh with per-group ranges, and DrawMeshContainer draws one attribute's groups with their bone
 * palettes.
 */
#include "skinmesh/SkinMeshBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/FileCache.h"
#include "app/FileHelpers.h"
#include "platform/effect/Effect.h"
#include "platform/math/Math.h"
#include "platform/mesh/Mesh.h"
#include "platform/mesh/MeshData.h"
#include "platform/mesh/MeshOps.h"
#include "render/EffectMgr.h"
#include "skinmesh/SkinMeshAllocateHierarchy.h"
#include "skinmesh/SkinMeshAnimation.h"
#include "skinmesh/SkinMeshMgr.h"
#include "skinmesh/SkinMeshText.h"

namespace {

using mesh::HResult;

// Walks a frame, its siblings with all below them, then its first child,
// without recursion (sibling runs can be long).
template <typename Visit> HResult WalkFrames(mesh::Frame* root, Visit visit) {
    // A stack of first children still to walk; LIFO order means the children of the latest visited
    // sibling come first. Example: A has children B, C (siblings), B has child D, C has child E:
    // the order is A, B, C, E, D.
    std::vector<mesh::Frame*> later;
    for (mesh::Frame* f = root;;) {
        if (f) {
            // The first failing visit ends the walk and its result is returned unchanged.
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

// Tails appended to the model's folder by FolderFile; they keep the backslash separator of the
// data paths.
constexpr const char* kDescFile = "\\animations\\animations_desc.txt";
constexpr const char* kSocketsFile = "\\sockets.txt";
constexpr const char* kCollisionsFile = "\\collisions.txt";
constexpr const char* kPhysicsFile = "\\physics.txt";
constexpr const char* kAnimationsDir = "\\animations";
constexpr const char* kDeathFiles[] = {"\\death\\particles.txt", "\\death\\distance_constraints.txt",
                                       "\\death\\selfcollision_constraints.txt"};

void Blank() {
    g_Console.Print(" ");
}

// Copies at most N-1 characters and always terminates. Example: N=4 and "walk" give "wal".
template <size_t N> void CopyWord(char (&out)[N], std::string_view word) {
    const size_t n = std::min(word.size(), N - 1);
    std::memcpy(out, word.data(), n);
    out[n] = 0;
}

} // namespace

math::Matrix AnimationDescEntry::RotationOf(float angleX, float angleY, float angleZ) {
    using math::kPi;
    // Degrees to radians, with angleY as yaw, angleX as pitch and angleZ as roll; 180 degrees
    // becomes kPi.
    return math::MatrixRotationYawPitchRoll(angleY * kPi / 180.0f, angleX * kPi / 180.0f,
                                            angleZ * kPi / 180.0f);
}

// ---- Life of a base ------------------------------------------------------------------

ESkinMeshBase::ESkinMeshBase() {
    g_Debug.AddAllocation("ESkinMeshBase");
}

ESkinMeshBase::~ESkinMeshBase() {
    // Destroy is a no-op for a base never created, so deleting a failed or fresh base frees
    // nothing twice.
    Destroy();
    g_Debug.RemoveAllocation("ESkinMeshBase");
}

void ESkinMeshBase::FolderFile(char* out, size_t size, const char* tail) const {
    // snprintf cuts a folder plus tail longer than size and still terminates the result.
    std::snprintf(out, size, "%s%s", m_szFolder, tail);
}

bool ESkinMeshBase::Create(const char* path) {
    // A second Create on the same base is refused, as is a null path.
    if (m_bCreated || !path) return false;
    std::snprintf(m_szFullPath, sizeof m_szFullPath, "%s", path);
    // Data paths use backslashes; a path the platform gave may use slashes.
    const char* cut = std::strrchr(m_szFullPath, '\\');
    // The later of the last backslash and the last slash splits folder from file name. Example:
    // "data\\orc/orc.x" gives folder "data\\orc" and file "orc.x".
    if (const char* slash = std::strrchr(m_szFullPath, '/'); slash && (!cut || slash > cut)) cut = slash;
    if (cut) {
        CopyWord(m_szFolder, std::string_view(m_szFullPath, size_t(cut - m_szFullPath)));
        CopyWord(m_szFileName, cut + 1);
    } else {
        // With no separator the whole path serves as both the folder and the file name.
        CopyWord(m_szFolder, m_szFullPath);
        CopyWord(m_szFileName, m_szFullPath);
    }

    // The model, by its data path: nothing changes the current directory.
    ESkinMeshAllocateHierarchy allocator;
    std::string error;
    if (mesh::Failed(
            mesh::LoadMeshHierarchy(m_szFullPath, g_pD3DInterface, &allocator, &m_pFrameRoot, &error))) {
        g_Console.Printf("D3DXLoadMeshHierarchyFromX failed, File=%s", m_szFullPath);
        if (!error.empty()) g_Console.Print(QuotedInput(error.c_str()).c_str());
        m_pFrameRoot = nullptr;
        return false;
    }
    if (!m_pFrameRoot) {
        g_Console.Printf("ERROR in ESkinMeshBase::Create(): m_pFrameRoot==NULL, File=%s", m_szFullPath);
        return false;
    }
    // Frames must be numbered before the bones are mapped: each bone index stored there is a
    // frame's iFrameIdx.
    NumberFrames(m_pFrameRoot);
    if (mesh::Failed(SetupBoneMatrixPointers(m_pFrameRoot))) {
        g_Console.Printf("SetupBoneMatrixPointers failed, File=%s", m_szFullPath);
        // Destroy frees nothing of a base that was never created: the
        // hierarchy goes here.
        mesh::FrameDestroy(m_pFrameRoot, &allocator);
        m_pFrameRoot = nullptr;
        return false;
    }
    m_iReferenceCount = 1;
    m_bCreated = 1;
    m_bHoldsModel = true;
    // The loader hands out no animation controller: there is none to keep
    // or release.

    char file[FULL_PATH_LEN + 64];
    // The description and socket files go into the file cache before they are parsed; the
    // descriptions are dropped again after parsing, the sockets file stays until Destroy.
    FolderFile(file, sizeof file, kDescFile);
    g_FileCache.LoadFile(file);
    FolderFile(file, sizeof file, kSocketsFile);
    g_FileCache.LoadFile(file);

    // Common animations are copied into the leading slots up to the first empty common slot, so
    // the base's own animations load after them.
    for (int i = 0; i < MAX_ANIMATIONS && g_SkinMeshMgr.m_pCommonAnimations[i]; ++i) {
        m_pAnimations[i] = g_SkinMeshMgr.m_pCommonAnimations[i];
        m_iNumAnimations = i + 1;
    }
    FolderFile(file, sizeof file, kAnimationsDir);
    g_SkinMeshCacheAnimation.ScanAnimationNames(file, &m_iNumAnimationNames, m_szAnimationNames,
                                                MAX_ANIMATIONS);
    // The loader keeps only the last scan's default name, so it is copied right after this base's
    // scan.
    std::snprintf(m_szDefaultAnimationName, sizeof m_szDefaultAnimationName, "%s",
                  g_SkinMeshCacheAnimation.GetDefaultAnimationName());
    ReportDuplicateNames();

    LoadAnimationsDesc();
    LoadSockets();
    LoadCollisionElements();

    FolderFile(file, sizeof file, kDescFile);
    g_FileCache.FreeFile(file);
    // The death files are cached for the base's lifetime and freed in Destroy.
    for (const char* death : kDeathFiles) {
        FolderFile(file, sizeof file, death);
        g_FileCache.LoadFile(file);
    }
    return true;
}

void ESkinMeshBase::ReportDuplicateNames() const {
    auto block = [&](const char* first, const char* name) {
        Blank();
        g_Console.Print(first);
        g_Console.Printf("Duplicated name: %s", name);
        g_Console.Printf("Skinmesh: %s", m_szFileName);
        Blank();
    };
    // Every pair is compared, so a name present three times reports three pairs.
    for (int i = 0; i < m_iNumAnimationNames; ++i)
        for (int j = i + 1; j < m_iNumAnimationNames; ++j)
            if (m_szAnimationNames[i] && m_szAnimationNames[j] &&
                StrCmpNoCase(m_szAnimationNames[i], m_szAnimationNames[j]) == 0)
                block("ERROR: Two animations with the same name!!!", m_szAnimationNames[i]);
    for (int i = 0; i < m_iNumAnimationNames; ++i) {
        if (!m_szAnimationNames[i]) continue;
        for (int c = 0; c < g_SkinMeshMgr.m_iNumCommonNames; ++c)
            if (g_SkinMeshMgr.m_szCommonNames[c] &&
                StrCmpNoCase(m_szAnimationNames[i], g_SkinMeshMgr.m_szCommonNames[c]) == 0)
                block("ERROR: Animation's name conflict with common animation!!!", m_szAnimationNames[i]);
    }
}

void ESkinMeshBase::Destroy() {
    if (!m_bCreated) return;
    // The cast makes a negative reference count count as above 1, so that base is refused as well.
    if (uint32_t(m_iReferenceCount) > 1) {
        g_Console.Printf("ERROR in ESkinMeshBase::Destroy(): You are trying to delete SkinMeshBase: %s with "
                         "m_iReferenceCount>1",
                         m_szFileName);
        return;
    }
    // The manager destroys and then deletes, whose destructor destroys
    // again: only the first frees, so no cached file is dropped twice.
    if (!m_bHoldsModel) return;
    m_bHoldsModel = false;

    if (m_pFrameRoot) {
        ESkinMeshAllocateHierarchy allocator;
        mesh::FrameDestroy(m_pFrameRoot, &allocator);
        m_pFrameRoot = nullptr;
    }
    for (int i = 0; i < m_iNumAnimations; ++i) {
        strSkinMeshAnimation* anim = m_pAnimations[i];
        // Common animations share records with the manager and stay for it to free.
        if (!anim || anim->bCommon) continue; // the manager's
        ESkinMeshAnimation::FreeTracks(anim);
        delete anim;
        g_Debug.RemoveAllocation("strSkinMeshAnimation");
    }
    // Every slot is cleared, including those holding common animations that were skipped above.
    std::fill(std::begin(m_pAnimations), std::end(m_pAnimations), nullptr);
    m_iNumAnimations = 0;
    ESkinMeshAnimationLoader::FreeAnimationNames(&m_iNumAnimationNames, m_szAnimationNames);
    for (AnimationDescEntry*& entry : m_pAnimationsDesc) {
        if (!entry) continue;
        delete entry;
        g_Debug.RemoveAllocation("AnimationDescEntry");
        entry = nullptr;
    }
    m_iNumAnimationsDesc = 0;
    // RemoveSocket frees the first socket of that name, which is the head itself, so each pass
    // shortens the list by one until it is empty.
    while (m_pSockets)
        RemoveSocket(m_pSockets->szName);
    g_SkinMeshCollision.ReleaseSet(&m_CollisionSet);

    char file[FULL_PATH_LEN + 64];
    for (const char* death : kDeathFiles) {
        FolderFile(file, sizeof file, death);
        g_FileCache.FreeFile(file);
    }
    // The description file is not freed here: Create already dropped it after parsing.
    FolderFile(file, sizeof file, kSocketsFile);
    g_FileCache.FreeFile(file);
}

// ---- Descriptions and sockets -----------------------------------------------------------

void ESkinMeshBase::ApplyAnimationDesc(strSkinMeshAnimation* animation) const {
    if (!animation) return;
    for (int i = 0; i < m_iNumAnimationsDesc; ++i) {
        const AnimationDescEntry* e = m_pAnimationsDesc[i];
        // The first description whose name matches (case ignored) wins; with none the animation
        // keeps its description fields as they were.
        if (!e || StrCmpNoCase(e->szName, animation->szName) != 0) continue;
        animation->fAngleX = e->fAngleX;
        animation->fAngleY = e->fAngleY;
        animation->fAngleZ = e->fAngleZ;
        animation->dTimeFactor = e->dTimeFactor;
        animation->mRotation = e->mRotation;
        return;
    }
}

void ESkinMeshBase::LoadCollisionElements() {
    std::snprintf(m_CollisionSet.szSkinMeshName, sizeof m_CollisionSet.szSkinMeshName, "%s", m_szFileName);
    char file[FULL_PATH_LEN + 64];
    FolderFile(file, sizeof file, kCollisionsFile);
    // physics.txt is read only when collisions.txt did not load.
    if (g_SkinMeshCollision.LoadCollisionsFile(file, &m_CollisionSet)) return;
    FolderFile(file, sizeof file, kPhysicsFile);
    g_SkinMeshCollision.LoadPhysicsFile(file, &m_CollisionSet);
}

bool ESkinMeshBase::LoadAnimationsDesc() {
    char path[FULL_PATH_LEN + 64];
    FolderFile(path, sizeof path, kDescFile);
    bool full = false;
    const bool opened = skintext::ForEachLine(path, [&](const char* line) {
        // Lines past MAX_ANIMATIONS are dropped, with one message after the whole file.
        if (m_iNumAnimationsDesc >= MAX_ANIMATIONS) {
            full = true;
            return;
        }
        // A line whose entry cannot be allocated is left out without a message.
        auto* e = new (std::nothrow) AnimationDescEntry();
        if (!e) return;
        g_Debug.AddAllocation("AnimationDescEntry");
        // A line reads: name, three angles in degrees, time factor. A name over 127 characters is
        // cut by CopyWord.
        skintext::Words words(line);
        CopyWord(e->szName, words.Next());
        e->fAngleX = words.Float();
        e->fAngleY = words.Float();
        e->fAngleZ = words.Float();
        e->dTimeFactor = words.Number();
        e->mRotation = AnimationDescEntry::RotationOf(e->fAngleX, e->fAngleY, e->fAngleZ);
        m_pAnimationsDesc[m_iNumAnimationsDesc++] = e;
    });
    if (full) g_Console.Printf("%s: only the first %d descriptions are kept", path, MAX_ANIMATIONS);
    // True when the description file could be opened, whether or not any line was kept.
    return opened;
}

bool ESkinMeshBase::LoadSockets() {
    char path[FULL_PATH_LEN + 64];
    FolderFile(path, sizeof path, kSocketsFile);
    return skintext::ForEachLine(path, [&](const char* line) {
        skintext::Words words(line);
        const std::string_view name = words.Next();
        // A line with no name word is skipped without a message.
        if (name.empty()) return;
        const std::string_view node = words.Next();
        strSkinMeshSocket s;
        // A cut name could match another socket or node: such a line is left out.
        if (name.size() >= sizeof s.szName || node.size() >= sizeof s.szNodeName) {
            g_Console.Printf(
                "%s: socket %s left out: names hold at most %d (socket) and %d (node) characters", path,
                QuotedInput(std::string(name).c_str()).c_str(), int(sizeof s.szName - 1),
                int(sizeof s.szNodeName - 1));
            return;
        }
        CopyWord(s.szName, name);
        CopyWord(s.szNodeName, node);
        s.vOffset.x = words.Float();
        s.vOffset.y = words.Float();
        s.vOffset.z = words.Float();
        s.vAngles.x = words.Float();
        s.vAngles.y = words.Float();
        s.vAngles.z = words.Float();
        // AddSocket copies the record, so the local one may end here.
        AddSocket(&s);
    });
}

strSkinMeshSocket* ESkinMeshBase::AddSocket(const strSkinMeshSocket* socket) {
    if (!socket) return nullptr;
    auto* s = new (std::nothrow) strSkinMeshSocket(*socket);
    if (!s) return nullptr;
    g_Debug.AddAllocation("strSkinMeshSocket");
    // The copy starts unbound to any node, whatever the caller's record held.
    s->pNode = nullptr;
    s->pNext = m_pSockets;
    // New sockets go to the head, so the last line of the file comes first in the list.
    m_pSockets = s;
    return s;
}

void ESkinMeshBase::RemoveSocket(const char* name) {
    if (!name) return;
    for (strSkinMeshSocket** link = &m_pSockets; *link; link = &(*link)->pNext) {
        strSkinMeshSocket* s = *link;
        // Only the first match is unlinked; other sockets of the same name stay.
        if (StrCmpNoCase(s->szName, name) != 0) continue;
        *link = s->pNext;
        delete s;
        g_Debug.RemoveAllocation("strSkinMeshSocket");
        return;
    }
}

// ---- Skinning set-up ---------------------------------------------------------------------

void ESkinMeshBase::NumberFrames(mesh::Frame* root) {
    uint32_t next = 0;
    WalkFrames(root, [&](mesh::Frame* f) {
        // Numbers run from 0 in WalkFrames order; these are the indices that bone index arrays
        // hold.
        static_cast<D3DXFRAME_DERIVED*>(f)->iFrameIdx = next++;
        return HResult::Ok;
    });
    // A null root leaves the count at 0.
    m_iNumFrames = int32_t(next);
}

HResult ESkinMeshBase::SetupBoneMatrixPointers(mesh::Frame* frame) {
    return WalkFrames(frame, [&](mesh::Frame* f) {
        // Frames without a mesh container pass; the first failing container ends the walk with its
        // result.
        return f->meshContainer ? SetupBoneMatrixPointersOnMesh(f->meshContainer, f) : HResult::Ok;
    });
}

HResult ESkinMeshBase::SetupBoneMatrixPointersOnMesh(mesh::MeshContainer* container, mesh::Frame* frame) {
    if (!container) return HResult::Fail;
    auto* c = static_cast<D3DXMESHCONTAINER_DERIVED*>(container);
    if (!c->skinInfo) return HResult::Ok;
    const uint32_t bones = c->skinInfo->GetNumBones();
    c->NumBones = bones;
    // Any earlier index array is freed first, so mapping a container again does not leave the old
    // allocation registered.
    FreeTracked(&c->tBonesIndexes, ESkinMeshAllocateHierarchy::kBoneIndexes);
    if (!AllocateTracked(&c->tBonesIndexes, bones, ESkinMeshAllocateHierarchy::kBoneIndexes))
        return HResult::OutOfMemory;
    for (uint32_t b = 0; b < bones; ++b) {
        const char* name = c->skinInfo->GetBoneName(b);
        // A container that owns its frame maps every bone to that frame; otherwise each bone is
        // found by name from the root.
        mesh::Frame* moving = c->bOwnFrame ? frame : mesh::FrameFind(m_pFrameRoot, name);
        if (!moving) {
            g_Console.Print(" ");
            g_Console.Print("ERROR in SkinMeshBase: Frame Not Found! Bad Bone Name:");
            g_Console.Print(name);
            // A missing bone ends the mapping with the index array allocated and filled only up to
            // that bone.
            return HResult::Fail;
        }
        c->tBonesIndexes[b] = static_cast<D3DXFRAME_DERIVED*>(moving)->iFrameIdx;
    }
    return HResult::Ok;
}

HResult ESkinMeshBase::GenerateSkinnedMesh(D3DXMESHCONTAINER_DERIVED* c) {
    if (!c->skinInfo) return HResult::Ok;
    // The outputs are emptied first, so a failure below leaves the container with no skinned mesh
    // and no groups.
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
    // The palette holds at most kMaxPaletteSize matrices; with more bones the conversion still
    // runs with the clamped size after the warning.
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
    // Trimmed influences are reported once per base, on the first container that has any.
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
        // The tracker holds an entry under the adjacency name only while CleanMesh runs.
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
        // A group with no attribute range keeps all four values at 0; with several ranges of its
        // id the last one wins.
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

uint32_t ESkinMeshBase::DrawMeshContainer(mesh::MeshContainer* container, uint32_t textureId,
                                          uint32_t attribId, EffectRecord* pass) {
    auto* c = static_cast<D3DXMESHCONTAINER_DERIVED*>(container);
    if (!c || !c->skinInfo) return 0;
    if (!pass || !pass->pEffect) {
        g_Console.Print("Nie ma wlasciwego efektu!");
        return 0;
    }
    // A non-zero count needs a built skinned mesh and an attribute whose texture is the one asked
    // for; the caller draws one texture at a time.
    if (!c->pSkinnedMesh || attribId >= c->pTextureIDs.size() || c->pTextureIDs[attribId] != textureId)
        return 0;
    uint32_t faces = 0;
    effect::Effect* e = pass->pEffect;
    const uint32_t palette = c->NumPaletteEntries;
    for (uint32_t g = 0; g < c->NumAttributeGroups; ++g) {
        if (c->pBoneCombinationBuf[g].attribId != attribId) continue;
        // A group without a full palette of bone matrices ends drawing; the faces already drawn
        // are returned.
        if (g >= c->pBoneMatrices.size() || c->pBoneMatrices[g].size() < palette) return faces;
        e->SetMatrixArray(EffectParam(pass, &EffectRecord::mWorldMatrixArray, "mWorldMatrixArray"),
                          c->pBoneMatrices[g].data(), palette);
        // The shader gets the influence count less one. Example: 4 influences set CurNumBones to
        // 3.
        e->SetInt(EffectParam(pass, &EffectRecord::CurNumBones, "CurNumBones"), int32_t(c->NumInfl) - 1);
        // Parameters are committed before each subset, as each group has its own palette.
        e->CommitChanges();
        c->pSkinnedMesh->DrawSubset(g);
        // The count adds the face ranges that GenerateSkinnedMesh copied from the attribute table.
        faces += c->pBoneCombinationBuf[g].faceCount;
    }
    return faces;
}
