/*
 * Turns one shared skinned model into a placed, animated and drawn character. Create loads the
 * shared base through the skin mesh manager, then BuildFromBase flattens the base's frame tree
 * into a node table in which every parent comes before its children. It also builds one mesh entry
 * with bone palettes per node that holds a mesh, and binds link fields, biped bones, sockets, the
 * ragdoll and the textures. A low-poly twin, when found, is matched onto the same nodes and
 * entries. Per frame Update steps the animation or the death, and UpdateNodeMatrices turns the
 * nodes' local matrices into world matrices and palettes before refreshing bounds, radius and
 * registrations; Render then hands the palettes and texture ids to the containers and draws every
 * entry.
 */
#include "skinmesh/SkinMesh.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/Debug.h"
#include "app/FileHelpers.h"
#include "app/GameFrame.h"
#include "app/Options.h"
#include "physics/CollisionMgr.h"
#include "physics/IntersectSegment.h"
#include "platform/math/Math.h"
#include "platform/mesh/Mesh.h"
#include "platform/mesh/SkinInfo.h"
#include "platform/os/Os.h"
#include "render/Renderer.h"
#include "skinmesh/RagDoll.h"
#include "skinmesh/SkinMeshAllocateHierarchy.h"
#include "skinmesh/SkinMeshAnimation.h"
#include "skinmesh/SkinMeshBase.h"
#include "skinmesh/SkinMeshMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectRecord.h"

namespace {

// Labels for the debug allocation count; each AddAllocation or AllocateTracked under a label is
// paired with a RemoveAllocation or FreeTracked under the same one, so the label's count returns
// to zero once the instance is released.
constexpr const char* kNodesLabel = "m_pNodes";
constexpr const char* kMeshesLabel = "m_pMeshes";
constexpr const char* kRagDollLabel = "ECharacterRagDoll";
constexpr const char* kPaletteLabel = "pBoneMatrices[iAttrib]";
constexpr const char* kTextureIdsLabel = "pTextureIDs";
constexpr const char* kSocketLabel = "ESkinMesh___strSkinMeshSocket";
constexpr float kDegreesToRadians = math::kPi / 180.0f;

// Object state words that hide a character from the object-to-object views
// and, after the level's first frames, stop its animation.
bool HiddenFromViews(uint32_t state) {
    return state == 32 || state == 64 || state == 256;
}
// Update returns before any animation step and Render draws nothing while the object's state word
// equals this.
constexpr uint32_t kStateStopped = 1024;
// Update compares the level frame against this before parking an instance whose state is one of
// the two words it checks.
constexpr int32_t kLevelFrameAnimationStop = 350;

} // namespace

// Entry b names the node that BindBipedNodes stores in m_pBipedBones[b], so the order is that of
// the biped bone indices such as BIPED_HEAD; a name the model lacks leaves its slot null.
const char* const ESkinMesh::kBipedBoneNames[NUM_BIPED_BONES] = {
    "Bip01",
    "Bip01_Pelvis",
    "Bip01_Spine",
    "Bip01_Spine1",
    "Bip01_Spine2",
    "Bip01_L_Thigh",
    "Bip01_R_Thigh",
    "Bip01_R_Calf",
    "Bip01_R_Foot",
    "Bip01_R_Toe0",
    "Bip01_R_Toe0Nub",
    "Bip01_L_Calf",
    "Bip01_L_Foot",
    "Bip01_L_Toe0",
    "Bip01_L_Toe0Nub",
    "Bip01_Neck",
    "Bip01_Head",
    "Bip01_HeadNub",
    "Bip01_L_Clavicle",
    "Bip01_R_Clavicle",
    "Bip01_R_UpperArm",
    "Bip01_R_Forearm",
    "Bip01_R_Hand",
    "Bip01_L_UpperArm",
    "Bip01_L_Forearm",
    "Bip01_L_Hand",
    "Bip01_L_ForeTwist",
    "Bip01_L_ForeTwist1",
    "Bip01_R_ForeTwist",
    "Bip01_R_ForeTwist1",
    "Bip01_R_Finger0",
    "Bip01_R_Finger01",
    "Bip01_R_Finger02",
    "Bip01_R_Finger0Nub",
    "Bip01_R_Finger1",
    "Bip01_R_Finger11",
    "Bip01_R_Finger12",
    "Bip01_R_Finger1Nub",
    "Bip01_R_Finger2",
    "Bip01_R_Finger21",
    "Bip01_R_Finger22",
    "Bip01_R_Finger2Nub",
    "Bip01_L_Finger0",
    "Bip01_L_Finger01",
    "Bip01_L_Finger02",
    "Bip01_L_Finger0Nub",
    "Bip01_L_Finger1",
    "Bip01_L_Finger11",
    "Bip01_L_Finger12",
    "Bip01_L_Finger1Nub",
    "Bip01_L_Finger2",
    "Bip01_L_Finger21",
    "Bip01_L_Finger22",
    "Bip01_L_Finger2Nub",
};

ESkinMesh::ESkinMesh() {
    g_Debug.AddAllocation("ESkinMesh");
}

// Release runs before the count drops, so the ragdoll, tables, sockets and shared bases are given
// back first.
ESkinMesh::~ESkinMesh() {
    Release();
    g_Debug.RemoveAllocation("ESkinMesh");
}

// ---- Creation and release ---------------------------------------------------------

bool ESkinMesh::Create(const char* fileName) {
    // A second Create on a built instance, a null name or an empty name fails without touching
    // anything.
    if (m_bCreated || !fileName || !*fileName) return false;
    // The false argument loads into the main base; LoadLowPolyTwin passes true for the twin's
    // base.
    if (!g_SkinMeshMgr.LoadSkinMesh(fileName, this, false) || !m_pSkinMeshBase) {
        g_Console.Printf("ERROR in ESkinMesh::Create(): skin mesh=%s loading error!", fileName);
        return false;
    }
    // snprintf cuts a name longer than the buffer and always ends it.
    std::snprintf(m_szFileName, sizeof m_szFileName, "%s", fileName);
    BuildFromBase();
    // The twin comes after BuildFromBase because it is matched onto the node table and mesh
    // entries built there.
    LoadLowPolyTwin(fileName);
    return true;
}

void ESkinMesh::BuildFromBase() {
    // Already built, or without a base, the call does nothing.
    if (m_bCreated || !m_pSkinMeshBase) return;
    m_bZonesOnNodes = 0;
    const uint32_t count = CountFrames(m_pSkinMeshBase->m_pFrameRoot);
    // With no frames the node table stays empty, yet every step below still runs on zero nodes.
    if (count == 0) {
        g_Console.Printf("ERROR in ESkinMesh::Create(): m_iNumNodes==0 - Nie ma Nodesow..., file=%s",
                         m_pSkinMeshBase->m_szFileName);
    } else if (MakeNodeTable(count)) {
        FillNodesTable(m_pSkinMeshBase->m_pFrameRoot, nullptr, -1, 0);
        // The parent list is kept in the shared base: the first instance whose node count differs
        // fills it, later instances of the model find it sized and reuse it, and
        // UpdateNodeMatrices trusts it only while its size equals m_iNumNodes.
        std::vector<int32_t>& parents = m_pSkinMeshBase->m_NodeParents;
        if (parents.size() != m_iNumNodes) {
            parents.resize(m_iNumNodes);
            for (uint32_t i = 0; i < m_iNumNodes; ++i)
                parents[i] = m_pNodes[i].iParentIdx;
        }
    }
    // Body-part flags must be set before BindLinkFields, which copies them into the link fields.
    SetBodyPartFlags();
    MakeMeshTable();
    BindLinkFields();
    ClearChannels();
    // An identity world matrix until the first placement, so the first node update places the
    // roots at the origin.
    m_mWorld = math::Matrix();
    g_SkinMeshCollision.Bind(m_hObject, this, &m_CollisionState, &m_pSkinMeshBase->m_CollisionSet);
    // m_bCreated is still 0 here, so the RefreshRegistrations at the end of this update returns
    // without refreshing anything.
    UpdateNodeMatrices();
    BindBipedNodes();
    ComputeBoneUpReferences();
    m_bCreated = 1;
    CopyBaseSockets();
    CreateRagDoll();
    StartDefaultAnimation();
    LoadTextures();
}

// For "a.x" (length 3) the twin is "a" plus "_lowpoly.x", that is "a_lowpoly.x"; the name is cut
// by two characters whatever its ending.
void ESkinMesh::LoadLowPolyTwin(const char* fileName) {
    // The name less its last two characters (the ".x") and "_lowpoly.x";
    // a name too short for that has no twin.
    const size_t length = std::strlen(fileName);
    if (length < 2) return;
    const std::string twin = std::string(fileName, length - 2) + "_lowpoly.x";
    // A twin already loaded, or looked for by an earlier instance of the
    // model, is not looked for on disk again: a character made during play
    // (a respawn) reads nothing there.
    if (!g_SkinMeshMgr.IsLoaded(twin.c_str())) {
        // A shared tri-state: negative means not yet asked, then one FileExists sets 1 or 0 for
        // every later instance of the model.
        int8_t& onDisk = m_pSkinMeshBase->m_iLowPolyTwinOnDisk;
        if (onDisk < 0) onDisk = os::FileExists(twin) ? 1 : 0;
        if (!onDisk) return;
    }
    // On failure m_bLowPoly is cleared so node updates and drawing stay on the high-poly
    // containers.
    if (!g_SkinMeshMgr.LoadSkinMesh(twin.c_str(), this, true)) {
        m_bLowPoly = 0;
        g_Console.Printf("ERROR in ESkinMesh::Create(): LOW POLY skin mesh=%s loading error 1", fileName);
        return;
    }
    if (!m_pSkinMeshBaseLowPoly) {
        m_bLowPoly = 0;
        g_Console.Printf("ERROR in ESkinMesh::Create(): LOW POLY skin mesh=%s loading error 2", fileName);
        return;
    }
    // Set before the count check below, so a count mismatch leaves the twin marked present with no
    // palettes fitted to it.
    m_bHasLowPoly = 1;
    // The twin's walk fills the node table from index 0 again, in the same order as the high-poly
    // walk.
    m_iAktNodeIdx = 0;
    FillNodesTableLowPoly(m_pSkinMeshBaseLowPoly->m_pFrameRoot, -1);
    // Counts the nodes that received a twin container; it must equal the number of mesh entries
    // for the pairing below.
    uint32_t bound = 0;
    for (uint32_t i = 0; i < m_iNumNodes; ++i)
        bound += m_pNodes[i].pMeshContainerLowPoly ? 1 : 0;
    if (bound != m_iNumMeshes) {
        g_Console.Printf("ERROR in ESkinMesh::Create(): num_meshes_low_poly!=m_iNumMeshes, skinmesh: %s",
                         fileName);
        return;
    }
    // Entries were made in node order, so the e-th twin container goes to the e-th entry; that is
    // the same node only when both models carry meshes on the same nodes.
    uint32_t e = 0;
    for (uint32_t i = 0; i < m_iNumNodes && e < m_iNumMeshes; ++i)
        if (m_pNodes[i].pMeshContainerLowPoly)
            FitPalettes(&m_pMeshes[e++], m_pNodes[i].pMeshContainerLowPoly);
}

// Links the twin's container to the entry and grows the entry's palettes so either container can
// use them.
void ESkinMesh::FitPalettes(SkinMeshMeshEntry* entry, D3DXMESHCONTAINER_DERIVED* lowPoly) {
    entry->pMeshContainerLowPoly = lowPoly;
    // The entry's palettes serve both containers: as many groups, each as
    // long, as the larger of the two asks for.
    const size_t groups = std::max<size_t>(entry->pBoneMatrices.size(), lowPoly->NumAttributeGroups);
    if (lowPoly->NumAttributeGroups > MAX_NUM_ATTRIBUTE_GROUPS)
        g_Console.Print("ERROR in SkinMesh: MAX_NUM_ATTRIBUTE_GROUPS exceeded!");
    const size_t had = entry->pBoneMatrices.size();
    entry->pBoneMatrices.resize(groups);
    // Example: an entry with 2 groups of 26 and a twin with 3 groups of 20 gives 3 groups; groups
    // 0 and 1 keep their 26 slots, and group 2, new, gets max(0, 20) = 20; a twin asking 30 per
    // group would free and reallocate groups 0 and 1 at 30.
    for (size_t g = 0; g < groups; ++g) {
        std::vector<math::Matrix>& palette = entry->pBoneMatrices[g];
        const uint32_t want = std::max<uint32_t>(uint32_t(palette.size()), lowPoly->NumPaletteEntries);
        if (g < had && palette.size() >= want) continue;
        // A reallocated palette loses its matrices; the next UpdateNodeMatrices writes them again.
        if (g < had) FreeTracked(&palette, kPaletteLabel);
        if (!AllocateTracked(&palette, want, kPaletteLabel))
            g_Console.Printf("ERROR in ESkinMesh::Create(): no memory for a palette of %s",
                             m_pNodes[entry->dwNodeIdx].szName);
    }
}

// Looks for the ragdoll's data in the "death" folder under the model's folder; the buffer has room
// for that suffix past FULL_PATH_LEN.
void ESkinMesh::CreateRagDoll() {
    char folder[ESkinMeshBase::FULL_PATH_LEN + 8];
    std::snprintf(folder, sizeof folder, "%s\\death", m_pSkinMeshBase->m_szFolder);
    m_pRagDoll.reset(new ECharacterRagDoll);
    g_Debug.AddAllocation(kRagDollLabel);
    // A failed Load releases the ragdoll at once, so m_pRagDoll is either loaded or null, and the
    // allocation count stays balanced.
    if (!m_pRagDoll->Load(folder, this)) ReleaseRagDoll();
}

// Does nothing without a ragdoll, so Release and CreateRagDoll's failure path may both call it.
void ESkinMesh::ReleaseRagDoll() {
    if (!m_pRagDoll) return;
    m_pRagDoll->Destroy();
    m_pRagDoll.reset();
    g_Debug.RemoveAllocation(kRagDollLabel);
}

void ESkinMesh::Release() {
    ReleaseRagDoll();
    // Only a built instance was linked to the renderer.
    if (m_bCreated) g_Renderer.UnlinkSkinMesh(this);
    g_SkinMeshCollision.ReleaseState(&m_CollisionState);
    // Palettes, node table, texture ids and biped pointers go before the bases whose containers
    // they point into.
    FreeTables();
    RemoveAllSockets();
    m_bCreated = 0;
    m_bHasLowPoly = m_bLowPoly = 0;
    // Also after a creation that failed past the base.
    if (m_pSkinMeshBase) g_SkinMeshMgr.ReleaseSkinMesh(m_pSkinMeshBase);
    if (m_pSkinMeshBaseLowPoly) g_SkinMeshMgr.ReleaseSkinMesh(m_pSkinMeshBaseLowPoly);
    m_pSkinMeshBase = m_pSkinMeshBaseLowPoly = nullptr;
}

// Palettes are handed back through FreeTracked before the entry array goes; MakeNodeTable(0) then
// frees the nodes with their texture ids, and the biped pointers are nulled because they pointed
// into that table.
void ESkinMesh::FreeTables() {
    for (uint32_t i = 0; i < m_iNumMeshes; ++i)
        for (std::vector<math::Matrix>& palette : m_pMeshes[i].pBoneMatrices)
            FreeTracked(&palette, kPaletteLabel);
    if (m_pMeshes) g_Debug.RemoveAllocation(kMeshesLabel);
    m_pMeshes.reset();
    m_iNumMeshes = 0;
    MakeNodeTable(0);
    std::fill(std::begin(m_pBipedBones), std::end(m_pBipedBones), nullptr);
}

// ---- Node table ----------------------------------------------------------------------

uint32_t ESkinMesh::CountFrames(const mesh::Frame* frame) {
    // Siblings iteratively: sibling runs can be long.
    uint32_t n = 0;
    // Example: a root with children A and B, A with one child: A's run counts 1 + 1 for A and 1
    // for B, so 3, and the root adds 1 for 4.
    for (const mesh::Frame* f = frame; f; f = f->frameSibling)
        n += 1 + CountFrames(f->frameFirstChild);
    return n;
}

// Frees the old table with every node's texture ids first, then resets the counters and the zones
// flag whatever the new count.
bool ESkinMesh::MakeNodeTable(uint32_t count) {
    if (m_pNodes) {
        for (uint32_t i = 0; i < m_iNumNodes; ++i)
            FreeTracked(&m_pNodes[i].pTextureIDs, kTextureIdsLabel);
        g_Debug.RemoveAllocation(kNodesLabel);
    }
    m_pNodes.reset();
    m_iNumNodes = 0;
    m_iAktNodeIdx = 0;
    m_bZonesOnNodes = 0;
    // Zero leaves an empty table and still counts as success.
    if (count == 0) return true;
    // Value-initialised nodes; on a failed allocation m_iNumNodes stays 0, so nothing later
    // indexes into a null table.
    m_pNodes.reset(new (std::nothrow) SkinMeshNode[count]());
    if (!m_pNodes) {
        g_Console.Printf("ERROR in ESkinMesh::Create(): no memory for %u nodes", count);
        return false;
    }
    g_Debug.AddAllocation(kNodesLabel);
    m_iNumNodes = count;
    return true;
}

// Numbers the frames in the order the walk meets them and records each node's parent, depth, first
// child and next sibling indices.
void ESkinMesh::FillNodesTable(mesh::Frame* frame, mesh::Frame* parent, int32_t parentIdx, uint32_t depth) {
    if (!frame) {
        g_Console.Print("ERROR in ESkinMesh::FillNodesTable(): pFrame==NULL");
        return;
    }
    // The frames still to fill below a node, latest first: a frame's
    // following siblings (with all below them) come before its children.
    struct Pending {
        mesh::Frame* frame;
        int32_t parentIdx;
        uint32_t depth;
    };
    std::vector<Pending> children;
    (void)parent; // the parent's node index says all the walk needs
    // Example: root R with children A and B, A with child C: R gets 0 and A is pending; A gets 1,
    // its sibling B gets 2, then C, popped last, gets 3, so a sibling run is numbered
    // consecutively and every parent before its children.
    Pending at{frame, parentIdx, depth};
    for (;;) {
        if (at.frame) {
            if (m_iAktNodeIdx >= m_iNumNodes) {
                g_Console.Print("ERROR in ESkinMesh::FillNodesTable(): m_iAktNodeIdx>=m_iNumNodes");
                return;
            }
            const uint32_t idx = m_iAktNodeIdx;
            // Parent indices below their children are what UpdateNodeMatrices relies on; the walk
            // only reports a break of that rule.
            if (int64_t(idx) <= int64_t(at.parentIdx))
                g_Console.Printf(
                    "ERROR in ESkinMesh::FillNodesTable(): m_iAktNodeIdx=%d <= iParentNodeIdx=%d", int(idx),
                    int(at.parentIdx));
            auto* f = static_cast<D3DXFRAME_DERIVED*>(at.frame);
            SkinMeshNode& n = m_pNodes[idx];
            // The node's old texture ids are freed through FreeTracked before the reset, as every
            // other release of them is.
            FreeTracked(&n.pTextureIDs, kTextureIdsLabel);
            n = SkinMeshNode{};
            CopyCut(n.szName, f->name.c_str());
            n.iParentIdx = at.parentIdx;
            // The bounds check keeps a root's -1 parent index from being used.
            if (at.parentIdx >= 0 && uint32_t(at.parentIdx) < m_iNumNodes)
                ++m_pNodes[at.parentIdx].dwNumChildren;
            n.dwIdx = idx;
            n.pFrame = f;
            n.dwDepth = at.depth;
            // Bind and local matrices start as the frame's own transformation; animation later
            // changes only the local one.
            n.mBind = n.mLocal = f->transformationMatrix;
            // The frame's stored index must match the node number this walk gives it.
            if (f->iFrameIdx != idx)
                g_Console.Print(
                    "ERROR in ESkinMesh::FillNodesTable(): pFrame->iFrameIdx!=m_iAktNodeIdx.....");
            n.pMeshContainer = static_cast<D3DXMESHCONTAINER_DERIVED*>(f->meshContainer);
            if (f->meshContainer && f->meshContainer->nextMeshContainer)
                g_Console.Print(
                    "Dziwna sprawa w ESkinMesh::FillNodesTable(): pNextMeshContainer nie jest NULL...");
            ++m_iAktNodeIdx;
            // Children wait on the stack with this node as parent, one level deeper.
            if (f->frameFirstChild) children.push_back({f->frameFirstChild, int32_t(idx), at.depth + 1});
            // Siblings are numbered one after another, so the next sibling takes the next index.
            if (f->frameSibling) n.iNextSiblingIdx = int32_t(m_iAktNodeIdx);
            at.frame = f->frameSibling;
            continue;
        }
        if (children.empty()) return;
        at = children.back();
        children.pop_back();
        // A popped child run starts at the next index, which becomes its parent's first child.
        m_pNodes[at.parentIdx].iFirstChildIdx = int32_t(m_iAktNodeIdx);
    }
}

// Walks the twin's tree in the same order as FillNodesTable and sets only the twin frame and
// container on the node of the same index; all other node fields stay as they were.
void ESkinMesh::FillNodesTableLowPoly(mesh::Frame* frame, int32_t parentIdx) {
    if (!frame) {
        g_Console.Print("ERROR in ESkinMesh::FillNodesTableLowPoly(): pFrame==NULL");
        return;
    }
    // The high-poly walk's order over the nodes already filled; the first
    // frame whose name is not its node's stops it.
    struct Pending {
        mesh::Frame* frame;
        int32_t parentIdx;
    };
    std::vector<Pending> children;
    Pending at{frame, parentIdx};
    for (;;) {
        if (at.frame) {
            if (m_iAktNodeIdx >= m_iNumNodes) {
                g_Console.Print("ERROR in ESkinMesh::FillNodesTableLowPoly(): m_iAktNodeIdx>=m_iNumNodes");
                return;
            }
            const uint32_t idx = m_iAktNodeIdx;
            auto* f = static_cast<D3DXFRAME_DERIVED*>(at.frame);
            SkinMeshNode& n = m_pNodes[idx];
            char name[NODE_NAME_LEN];
            CopyCut(name, f->name.c_str());
            // A name that differs, compared without case, ends the walk; the nodes not reached
            // keep whatever twin fields they had.
            if (StrCmpNoCase(name, n.szName) != 0) {
                g_Console.Print(" ");
                g_Console.Print(name[0] ? "WARNING #1 in ESkinMesh::FillNodesTableLowPoly():"
                                        : "WARNING #2 in ESkinMesh::FillNodesTableLowPoly():");
                g_Console.Print("Niezgodnosc szkieletow pomiedzy wersja high i low poly !!!");
                g_Console.Print("Sprobuje to naprawic, ale skutek nieznany!");
                g_Console.Print(" ");
                return;
            }
            if (int64_t(idx) <= int64_t(at.parentIdx))
                g_Console.Printf(
                    "ERROR in ESkinMesh::FillNodesTableLowPoly(): m_iAktNodeIdx=%d <= iParentNodeIdx=%d",
                    int(idx), int(at.parentIdx));
            n.pFrameLowPoly = f;
            if (f->iFrameIdx != idx)
                g_Console.Print("ERROR in ESkinMesh::FillNodesTableLowPoly(): "
                                "pFrameLowPoly->iFrameIdx!=m_iAktNodeIdx.....");
            n.pMeshContainerLowPoly = static_cast<D3DXMESHCONTAINER_DERIVED*>(f->meshContainer);
            if (f->meshContainer && f->meshContainer->nextMeshContainer)
                g_Console.Print("Dziwna sprawa w ESkinMesh::FillNodesTableLowPoly(): pNextMeshContainer nie "
                                "jest NULL...");
            ++m_iAktNodeIdx;
            // Children are stacked exactly as in the high-poly walk, so equal trees give equal
            // indices.
            if (f->frameFirstChild) children.push_back({f->frameFirstChild, int32_t(idx)});
            at.frame = f->frameSibling;
            continue;
        }
        if (children.empty()) return;
        at = children.back();
        children.pop_back();
    }
}

// A linear scan without case; the first matching node wins, and a null or empty name finds
// nothing.
SkinMeshNode* ESkinMesh::FindNode(const char* name) const {
    if (!name || !*name) return nullptr;
    for (uint32_t i = 0; i < m_iNumNodes; ++i)
        if (StrCmpNoCase(m_pNodes[i].szName, name) == 0) return &m_pNodes[i];
    return nullptr;
}

// Node 0 gets no part; every other node starts as lower body; Bip01_Spine1 alone, then the neck's
// run with everything below it, become upper body.
void ESkinMesh::SetBodyPartFlags() {
    if (!m_iNumNodes) return;
    m_pNodes[0].bUpperBody = m_pNodes[0].bLowerBody = m_pNodes[0].bFace = 0;
    for (uint32_t i = 1; i < m_iNumNodes; ++i) {
        m_pNodes[i].bLowerBody = 1;
        m_pNodes[i].bUpperBody = 0;
    }
    if (SkinMeshNode* spine = FindNode("Bip01_Spine1")) {
        spine->bUpperBody = 1;
        spine->bLowerBody = 0;
    }
    if (SkinMeshNode* neck = FindNode("Bip01_Neck")) MarkUpperBody(int32_t(neck->dwIdx));
    // A name starting with "Bone" (compared with case) also gets the face flag, keeping its body
    // flags.
    for (uint32_t i = 1; i < m_iNumNodes; ++i)
        if (std::strncmp(m_pNodes[i].szName, "Bone", 4) == 0) m_pNodes[i].bFace = 1;
}

// Uses a stack of first-child indices instead of recursion; each popped index marks its whole
// sibling chain.
void ESkinMesh::MarkUpperBody(int32_t first) {
    // The node, its following siblings and everything below any of them.
    std::vector<int32_t> todo{first};
    while (!todo.empty()) {
        int32_t i = todo.back();
        todo.pop_back();
        // Negative or out-of-range indices end a chain.
        for (; i >= 0 && uint32_t(i) < m_iNumNodes; i = m_pNodes[i].iNextSiblingIdx) {
            m_pNodes[i].bUpperBody = 1;
            m_pNodes[i].bLowerBody = 0;
            if (m_pNodes[i].iFirstChildIdx >= 0) todo.push_back(m_pNodes[i].iFirstChildIdx);
        }
    }
}

// One entry per node that carries a mesh container, in node order; no containers leaves an empty
// table and returns true, a failed allocation returns false with no entries.
bool ESkinMesh::MakeMeshTable() {
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_iNumNodes; ++i)
        count += m_pNodes[i].pMeshContainer ? 1 : 0;
    if (count == 0) return true;
    m_pMeshes.reset(new (std::nothrow) SkinMeshMeshEntry[count]());
    if (!m_pMeshes) return false;
    g_Debug.AddAllocation(kMeshesLabel);
    m_iNumMeshes = count;
    uint32_t e = 0;
    for (uint32_t i = 0; i < m_iNumNodes; ++i) {
        D3DXMESHCONTAINER_DERIVED* c = m_pNodes[i].pMeshContainer;
        if (!c) continue;
        SkinMeshMeshEntry& entry = m_pMeshes[e++];
        entry.dwNodeIdx = i;
        entry.pMeshContainer = c;
        // Every group gets its palette, however many there are: the count
        // only tells what the effects were made for.
        if (c->NumAttributeGroups > MAX_NUM_ATTRIBUTE_GROUPS)
            g_Console.Print("ERROR in SkinMesh: MAX_NUM_ATTRIBUTE_GROUPS exceeded!");
        // Each group's palette is sized to the container's palette entry count.
        entry.pBoneMatrices.resize(c->NumAttributeGroups);
        for (std::vector<math::Matrix>& palette : entry.pBoneMatrices)
            if (!AllocateTracked(&palette, c->NumPaletteEntries, kPaletteLabel))
                g_Console.Printf("ERROR in ESkinMesh::Create(): no memory for a palette of %s",
                                 m_pNodes[i].szName);
    }
    return true;
}

// Counts every call, then points each named node at the link field of the same name and copies the
// node's body flags into it.
void ESkinMesh::BindLinkFields() {
    ++m_dwBindLinkFieldsRequests;
    for (uint32_t i = 0; i < m_iNumNodes; ++i) {
        SkinMeshNode& n = m_pNodes[i];
        if (!n.szName[0]) continue;
        n.pLinkField = g_LinkFieldList.Find(n.szName);
        if (!n.pLinkField) continue;
        n.pLinkField->bUpperBody = n.bUpperBody;
        n.pLinkField->bLowerBody = n.bLowerBody;
        n.pLinkField->bFace = n.bFace;
    }
}

void ESkinMesh::BindBipedNodes() {
    for (uint32_t b = 0; b < NUM_BIPED_BONES; ++b)
        m_pBipedBones[b] = FindNode(kBipedBoneNames[b]);
    // A model without Bip01_Head may name its head node "Bip01_glowa".
    if (!m_pBipedBones[BIPED_HEAD]) m_pBipedBones[BIPED_HEAD] = FindNode("Bip01_glowa");
}

// ---- Matrices ---------------------------------------------------------------------------

void ESkinMesh::UpdateNodeMatrices() {
    // Without nodes, a base or an object handle nothing is computed, bounds included.
    if (!m_pNodes || !m_pSkinMeshBase || !m_hObject) return;
    // A dead body's first node is placed in the world by the inverse
    // kinematics itself.
    const bool ragdoll = m_dwChannelState[0] == CHANNEL_RAGDOLL;
    // In a crowd the nodes come here cold (the other characters' frames ran
    // since the animation step wrote them) and a node spans many lines: the
    // lines of the nodes a few ahead are asked for while this one is worked,
    // so that their misses overlap instead of coming one after another.
    constexpr uint32_t kAhead = 4;
    for (uint32_t i = 0; i < kAhead && i < m_iNumNodes; ++i)
        PrefetchNode(m_pNodes[i]);
    // The model's shared parents, unless this table was made by hand.
    const std::vector<int32_t>& shared = m_pSkinMeshBase->m_NodeParents;
    const int32_t* parents = shared.size() == m_iNumNodes ? shared.data() : nullptr;
    // Starting at 1 for a ragdoll keeps node 0's world matrix as the ragdoll left it, and its
    // children are built on it.
    for (uint32_t i = ragdoll ? 1 : 0; i < m_iNumNodes; ++i) {
        if (i + kAhead < m_iNumNodes) PrefetchNode(m_pNodes[i + kAhead]);
        SkinMeshNode& n = m_pNodes[i];
        const int32_t parent = parents ? parents[i] : n.iParentIdx;
        // Every other node without a parent is a root placed by the instance.
        n.mWorld = n.mLocal * (parent < 0 ? m_mWorld : m_pNodes[parent].mWorld);
    }
    const bool lowPoly = m_bLowPoly && m_pSkinMeshBaseLowPoly;
    for (uint32_t e = 0; e < m_iNumMeshes; ++e) {
        SkinMeshMeshEntry& entry = m_pMeshes[e];
        const D3DXMESHCONTAINER_DERIVED* c =
            lowPoly && entry.pMeshContainerLowPoly ? entry.pMeshContainerLowPoly : entry.pMeshContainer;
        // Containers without skin info have no palettes; PrepareContainers gives them their node's
        // world matrix instead.
        if (!c || !c->skinInfo) continue;
        const uint32_t palette = c->NumPaletteEntries;
        const uint32_t groups =
            std::min<uint32_t>(c->NumAttributeGroups, uint32_t(entry.pBoneMatrices.size()));
        for (uint32_t g = 0; g < groups; ++g) {
            std::vector<math::Matrix>& out = entry.pBoneMatrices[g];
            const std::vector<uint32_t>& bones = c->pBoneCombinationBuf[g].boneId;
            // The least of the three lengths, so no palette, bone list or slot count is read past
            // its end.
            const uint32_t slots = std::min({palette, uint32_t(out.size()), uint32_t(bones.size())});
            for (uint32_t s = 0; s < slots; ++s) {
                const uint32_t bone = bones[s];
                // Slots whose bone is unused or out of range keep the matrix they held.
                if (bone == mesh::kUnusedBone || bone >= c->tBonesIndexes.size() ||
                    bone >= c->pBoneOffsetMatrices.size())
                    continue;
                const uint32_t node = c->tBonesIndexes[bone];
                if (node >= m_iNumNodes) continue;
                // The bone's offset into its node's space, then that node's world placement.
                out[s] = c->pBoneOffsetMatrices[bone] * m_pNodes[node].mWorld;
            }
        }
    }
    UpdateBounds();
    // Marks the zones as placed from the current nodes, which lets UpdateWorldMatrix keep the box
    // instead of placing it again.
    m_bZonesOnNodes = 1;
    UpdateRadius();
    RefreshRegistrations();
}

void ESkinMesh::UpdateNodeMatricesInPass(uint32_t pass) {
    // Only the pass, the low-poly flag, the position and the world matrix are compared, bit by
    // bit; nodes moved within the same pass under the same placement are not recomputed, and pass
    // 0 always recomputes.
    if (pass && pass == m_dwNodesPass && m_bNodesLowPoly == m_bLowPoly &&
        std::memcmp(&m_vNodesPosition, &m_vPosition, sizeof m_vPosition) == 0 &&
        std::memcmp(&m_mNodesWorld, &m_mWorld, sizeof m_mWorld) == 0)
        return;
    UpdateNodeMatrices();
    m_dwNodesPass = pass;
    m_bNodesLowPoly = m_bLowPoly;
    m_vNodesPosition = m_vPosition;
    m_mNodesWorld = m_mWorld;
}

void ESkinMesh::UpdateWorldMatrix() {
    // Scale, then rotation, then translation.
    m_mWorld = math::MatrixTransformation(m_vScale, m_Orientation.quaternion, m_vPosition);
    // The nodes stay where they are until the next node update, which also
    // tells the segment test and the collision manager. Zones placed from
    // the nodes as they stand would land where they lie already: their box
    // is kept (a character turns every frame, and placing its zones again
    // is most of a turn's cost).
    if (m_bZonesOnNodes)
        KeepBounds();
    else
        UpdateBounds();
    // The radius follows the new position whichever box was kept.
    UpdateRadius();
}

void ESkinMesh::SetPosition(const math::Vec3& position) {
    m_vPosition = position;
    UpdateWorldMatrix();
}

void ESkinMesh::SetScale(const math::Vec3& scale) {
    m_vScale = scale;
    UpdateWorldMatrix();
}

void ESkinMesh::SetOrientation(const orientation& o) {
    m_Orientation = o;
    UpdateWorldMatrix();
}

// Both fields set before one matrix rebuild, instead of two.
void ESkinMesh::SetPositionAndOrientation(const math::Vec3& position, const orientation& o) {
    m_vPosition = position;
    m_Orientation = o;
    UpdateWorldMatrix();
}

// The node's world translation from the last node update, not from the current placement.
bool ESkinMesh::GetNodePosition(const char* node, math::Vec3* out) const {
    if (!node || !out) return false;
    const SkinMeshNode* n = FindNode(node);
    if (!n) return false;
    *out = {n->mWorld.m[3][0], n->mWorld.m[3][1], n->mWorld.m[3][2]};
    return true;
}

void ESkinMesh::UpdateBounds() {
    g_SkinMeshCollision.Update(&m_CollisionState, &m_vWorldMin, &m_vWorldMax);
    // An instance without a bound state (no object) is a point too.
    if (!m_CollisionState.pSkinMesh) m_vWorldMin = m_vWorldMax = m_vPosition;
}

// The zones' box while they are placed; otherwise a point at the bound mesh's position, or at the
// instance's own without one.
void ESkinMesh::KeepBounds() {
    const SkinMeshCollisionState& s = m_CollisionState;
    if (s.bZonesPlaced && s.pSkinMesh) {
        m_vWorldMin = s.vZoneMin;
        m_vWorldMax = s.vZoneMax;
    } else {
        m_vWorldMin = m_vWorldMax = s.pSkinMesh ? s.pSkinMesh->GetPosition() : m_vPosition;
    }
}

// The distance to the farther of the two box corners; e.g. position (0,0,0), min (-1,0,-1), max
// (1,2,1) gives max(1.414, 2.449) = 2.449.
void ESkinMesh::UpdateRadius() {
    m_fRadius =
        std::max(math::Vec3Distance(m_vPosition, m_vWorldMin), math::Vec3Distance(m_vPosition, m_vWorldMax));
}

void ESkinMesh::RefreshRegistrations() {
    // Only once the object table holds the instance: before, nothing is
    // registered to refresh.
    if (!m_hObject || !m_bCreated || m_hObject->pObject != this) return;
    g_IntersectSegment.RefreshObject(m_hObject);
    g_CollisionMgr.UpdateObject(m_hObject);
}

void ESkinMesh::GetSegmentSphere(math::Vec3* centre, float* radius) const {
    if (centre) *centre = m_vPosition;
    if (radius) *radius = m_fRadius;
}

void ESkinMesh::GetWorldBox(math::Vec3* min, math::Vec3* max) const {
    if (min) *min = m_vWorldMin;
    if (max) *max = m_vWorldMax;
}

// The same world box, which the ragdoll grows into the box it gathers world triangles in.
void ESkinMesh::GetBoundingBox(math::Vec3* min, math::Vec3* max) const {
    GetWorldBox(min, max);
}

void ESkinMesh::SetLowPoly(bool on) {
    // Low-poly can only be switched on when a twin was loaded.
    const uint8_t value = on && m_bHasLowPoly ? 1 : 0;
    if (value == m_bLowPoly) return;
    m_bLowPoly = value;
    // A change refills the palettes for the containers now in use.
    UpdateNodeMatrices();
}

// ---- Per frame --------------------------------------------------------------------------

void ESkinMesh::Update() {
    // The object's flags and the camera distance are copied every frame, even when the animation
    // is parked below.
    if (!m_bCreated || !UpdateModels) return;
    m_fFrameTime = g_Engine.m_fFrameTime;
    if (m_hObject) {
        m_dwObjectFlags = m_hObject->dwFlags;
        m_dwObjectFlags2 = m_hObject->dwFlags2;
    }
    m_fCameraDistance = math::Vec3Distance(g_Camera.GetPosition(), m_vPosition);
    const uint32_t state = m_hObject ? m_hObject->dwState : 0;
    if (state == kStateStopped) return;
    // Parked only past the level frame limit, with bit 0 of the object flags clear and a state of
    // 64 or 256.
    const bool parked = gameframe::Installed().LevelFrame() > kLevelFrameAnimationStop &&
                        !(m_dwObjectFlags & 1) && (state == 64 || state == 256);
    if (!parked) {
        ++m_dwAnimationSteps;
        if (m_dwChannelState[0] == CHANNEL_RAGDOLL) {
            // A ragdoll in channel 0 runs the death step, and the time since death grows by the
            // frame time times SkinMeshSpeed.
            DeathStep();
            m_dTimeSinceDeath += double(m_fFrameTime) * SkinMeshSpeed;
        } else {
            StepChannels();
            UpdateTrunkAngles();
        }
    }
    // In reduced render mode attached objects are deleted on every frame the animation is not
    // stopped.
    if (g_Engine.m_bReducedRenderMode) DeleteAttachedObjects();
}

void ESkinMesh::DeleteAttachedObjects() {
    // Skipped when the instance keeps its attached objects.
    if (!m_bCreated || !m_pNodes || m_bKeepAttachedObjects) return;
    for (uint32_t i = 0; i < m_iNumNodes; ++i)
        for (ObjectRecord*& attached : m_pNodes[i].hAttached)
            if (attached) {
                g_Engine.DeleteObject(attached);
                // Nulled after deletion, so a later call does not delete the same object again.
                attached = nullptr;
            }
}

void ESkinMesh::PrepareMeshContainers() {
    PrepareContainers(&SkinMeshNode::pFrame, &SkinMeshNode::pMeshContainer);
}

void ESkinMesh::PrepareMeshContainersLowPoly() {
    PrepareContainers(&SkinMeshNode::pFrameLowPoly, &SkinMeshNode::pMeshContainerLowPoly);
}

// The member pointers pick the high-poly or the twin's frame and container, so both paths share
// one loop.
void ESkinMesh::PrepareContainers(D3DXFRAME_DERIVED* SkinMeshNode::*frame,
                                  D3DXMESHCONTAINER_DERIVED* SkinMeshNode::*container) {
    for (uint32_t e = 0; e < m_iNumMeshes; ++e) {
        SkinMeshMeshEntry& entry = m_pMeshes[e];
        SkinMeshNode& node = m_pNodes[entry.dwNodeIdx];
        D3DXMESHCONTAINER_DERIVED* c = node.*container;
        if (!c) continue;
        // Skinned containers take the entry's palettes; unskinned ones are drawn with their node's
        // world matrix; both sets use the node's texture ids.
        if (c->skinInfo)
            c->pBoneMatrices = entry.pBoneMatrices;
        else if (node.*frame)
            (node.*frame)->CombinedTransformationMatrix = node.mWorld;
        c->pTextureIDs = node.pTextureIDs;
    }
}

void ESkinMesh::Render(uint32_t textureId, uint32_t subset, EffectRecord* effect) {
    // The request is recorded before any early return, so these fields hold the last request even
    // when nothing is drawn.
    ++m_dwRenderCalls;
    m_dwLastRenderTexture = textureId;
    m_dwLastRenderSubset = subset;
    m_pLastRenderEffect = effect;
    if (!m_bCreated || !DrawModels || !m_pSkinMeshBase) return;
    if (g_Engine.m_bReducedRenderMode && !m_bDrawInReducedMode) return;
    const uint32_t state = m_hObject ? m_hObject->dwState : 0;
    // With a placed or scripted camera, the hiding state words leave the character undrawn.
    if ((g_Engine.m_bCameraPlaced || g_Engine.m_bScriptedCamera) && HiddenFromViews(state)) return;
    if (!m_pMeshes || state == kStateStopped) return;
    ++m_dwDrawCalls;
    // An entry without a twin's container draws its own in low-poly mode.
    const bool lowPoly = m_bLowPoly && m_pSkinMeshBaseLowPoly;
    PrepareMeshContainers();
    // In low-poly mode both sets are prepared, so entries without a twin container are ready to
    // draw their own.
    if (lowPoly) PrepareMeshContainersLowPoly();
    for (uint32_t e = 0; e < m_iNumMeshes; ++e) {
        const SkinMeshMeshEntry& entry = m_pMeshes[e];
        D3DXMESHCONTAINER_DERIVED* c =
            lowPoly && entry.pMeshContainerLowPoly ? entry.pMeshContainerLowPoly : entry.pMeshContainer;
        m_dwFacesDrawn += m_pSkinMeshBase->DrawMeshContainer(c, textureId, subset, effect);
    }
}

// ---- Textures -------------------------------------------------------------------------

const char* ESkinMesh::WornVariant(const char* name) const {
    // The variant this instance has already taken for a texture, matched without case.
    for (uint32_t s = 0; s < m_dwNumTextureSubstitutions && s < MAX_TEXTURE_SUBSTITUTIONS; ++s)
        if (StrCmpNoCase(m_szTextureNames[s], name) == 0) return m_szTextureVariants[s];
    return nullptr;
}

// Example: 3 substitutes and a shared counter of 4 give i = min(4 % 3, 2) = 1 and leave the
// counter at 2, so the next instance of the model asking through that slot takes a different one.
const char* ESkinMesh::TextureVariant(const char* name, uint32_t* counterSlot) {
    if (const char* worn = WornVariant(name)) return worn;
    const strtexturesubstitutes* sub = g_Renderer.FindTextureSubstitute(name);
    if (!sub || sub->dwCount == 0) return name;
    const uint32_t n = sub->dwCount;
    // Counters live in the base, shared by every instance of the model; the slot advances once per
    // texture, wrapping at TEXTURE_COUNTERS.
    uint32_t& counter = m_pSkinMeshBase->m_dwTextureCounter[*counterSlot];
    const uint32_t i = std::min(counter % n, n - 1);
    counter = (i + 1) % n;
    *counterSlot = (*counterSlot + 1) % ESkinMeshBase::TEXTURE_COUNTERS;
    // Past the last slot every new pair lands in it and is not found again.
    const uint32_t slot = m_dwNumTextureSubstitutions;
    // The pair is kept so this instance finds the same variant again for the same name.
    CopyCut(m_szTextureNames[slot], name);
    CopyCut(m_szTextureVariants[slot], sub->szSubstitutes[i]);
    if (m_dwNumTextureSubstitutions < MAX_TEXTURE_SUBSTITUTIONS - 1) ++m_dwNumTextureSubstitutions;
    return m_szTextureVariants[slot];
}

void ESkinMesh::LoadTextures() {
    if (!m_pSkinMeshBase) return;
    // Starts at 0 on every call, so the k-th named texture uses counter slot k mod
    // TEXTURE_COUNTERS.
    uint32_t counterSlot = 0;
    for (uint32_t i = 0; i < m_iNumNodes; ++i) {
        SkinMeshNode& node = m_pNodes[i];
        const D3DXMESHCONTAINER_DERIVED* c = node.pMeshContainer;
        if (!c) continue;
        // A failed allocation leaves that node without texture ids and moves on.
        if (!AllocateTracked(&node.pTextureIDs, c->NumTextureNames, kTextureIdsLabel)) continue;
        for (uint32_t t = 0; t < c->NumTextureNames; ++t) {
            const char* name = c->pTextureNames[t].data();
            // A material without a texture keeps id 0: nothing to load.
            if (!*name) continue;
            const char* wanted = TextureVariant(name, &counterSlot);
            // A container without skin info is reported, yet its texture still loads.
            if (!c->skinInfo) {
                g_Console.Print(" ");
                g_Console.Print("ERROR in SkinMesh: pMeshContainer->pSkinInfo is NULL!");
            }
            node.pTextureIDs[t] = g_Renderer.LoadSkinMeshTextures(wanted, this, t);
        }
    }
}

// Takes count pairs of texture name and variant, records the listed ones, then reloads every
// node's texture ids with the variants now worn.
void ESkinMesh::WearTextureVariants(const char (*names)[256], const char (*variants)[256], uint32_t count) {
    if (!m_bCreated || !m_pNodes) return;
    for (uint32_t s = 0; s < count; ++s) {
        // Only a variant the substitutes list for its texture: a pair from a
        // damaged file leaves the texture as it was handed out.
        const strtexturesubstitutes* sub = g_Renderer.FindTextureSubstitute(names[s]);
        const uint32_t n = sub ? std::min<uint32_t>(sub->dwCount, std::size(sub->szSubstitutes)) : 0;
        bool listed = false;
        for (uint32_t v = 0; v < n && !listed; ++v)
            listed = StrCmpNoCase(sub->szSubstitutes[v], variants[s]) == 0;
        if (!listed) continue;
        uint32_t slot = 0;
        // An existing pair for the name gets the new variant; a new name takes the next slot only
        // while the count is below MAX_TEXTURE_SUBSTITUTIONS - 1.
        while (slot < m_dwNumTextureSubstitutions && StrCmpNoCase(m_szTextureNames[slot], names[s]) != 0)
            ++slot;
        if (slot == m_dwNumTextureSubstitutions) {
            if (slot >= MAX_TEXTURE_SUBSTITUTIONS - 1) continue;
            CopyCut(m_szTextureNames[slot], names[s]);
            ++m_dwNumTextureSubstitutions;
        }
        CopyCut(m_szTextureVariants[slot], variants[s]);
    }
    // Unlinked before the reload, so the renderer takes fresh texture ids for this instance.
    g_Renderer.UnlinkSkinMesh(this);
    for (uint32_t i = 0; i < m_iNumNodes; ++i) {
        SkinMeshNode& node = m_pNodes[i];
        const D3DXMESHCONTAINER_DERIVED* c = node.pMeshContainer;
        // Nodes whose id array does not match their texture count are left as they are.
        if (!c || node.pTextureIDs.size() != c->NumTextureNames) continue;
        for (uint32_t t = 0; t < c->NumTextureNames; ++t) {
            const char* name = c->pTextureNames[t].data();
            if (!*name) continue;
            const char* worn = WornVariant(name);
            node.pTextureIDs[t] = g_Renderer.LoadSkinMeshTextures(worn ? worn : name, this, t);
        }
    }
}

// Asks the renderer to load ahead every listed substitute for every named texture, capped at the
// length of the substitute array.
void ESkinMesh::PreloadTextureVariants() const {
    for (uint32_t i = 0; i < m_iNumNodes; ++i) {
        const D3DXMESHCONTAINER_DERIVED* c = m_pNodes[i].pMeshContainer;
        if (!c) continue;
        for (uint32_t t = 0; t < c->NumTextureNames; ++t) {
            const char* name = c->pTextureNames[t].data();
            const strtexturesubstitutes* sub = *name ? g_Renderer.FindTextureSubstitute(name) : nullptr;
            const uint32_t n = sub ? std::min<uint32_t>(sub->dwCount, std::size(sub->szSubstitutes)) : 0;
            for (uint32_t v = 0; v < n; ++v)
                g_Renderer.PreloadSkinMeshTextures(sub->szSubstitutes[v]);
        }
    }
}

// The texture ids of the first node that carries a mesh, or an empty span when none does.
std::span<const uint32_t> ESkinMesh::FirstTextureIds() const {
    for (uint32_t i = 0; i < m_iNumNodes; ++i)
        if (m_pNodes[i].pMeshContainer) return m_pNodes[i].pTextureIDs;
    return {};
}

// ---- Sockets ---------------------------------------------------------------------------

strSkinMeshSocket* ESkinMesh::AddSocket(const strSkinMeshSocket* socket) {
    // Copies the template, points it at its node by name (null when the node is missing, which
    // ReadSocket retries), and pushes it at the list's head.
    if (!socket) return nullptr;
    auto* s = new (std::nothrow) strSkinMeshSocket(*socket);
    if (!s) return nullptr;
    g_Debug.AddAllocation(kSocketLabel);
    s->pNode = FindNode(s->szNodeName);
    s->pNext = m_pSockets;
    m_pSockets = s;
    return s;
}

void ESkinMesh::RemoveSocket(const char* name) {
    if (!name) return;
    // Walking the address of each link lets the head and inner links be unlinked the same way;
    // only the first matching socket goes.
    for (strSkinMeshSocket** link = &m_pSockets; *link; link = &(*link)->pNext) {
        strSkinMeshSocket* s = *link;
        if (StrCmpNoCase(s->szName, name) != 0) continue;
        *link = s->pNext;
        delete s;
        g_Debug.RemoveAllocation(kSocketLabel);
        return;
    }
}

// Frees every socket from the head, balancing each allocation count.
void ESkinMesh::RemoveAllSockets() {
    while (m_pSockets) {
        strSkinMeshSocket* s = m_pSockets;
        m_pSockets = s->pNext;
        delete s;
        g_Debug.RemoveAllocation(kSocketLabel);
    }
}

void ESkinMesh::CopyBaseSockets() {
    RemoveAllSockets();
    if (!m_pSkinMeshBase) return;
    // The base keeps its templates newest first; added in that order each
    // to the head, the copies stand in the file's order.
    for (const strSkinMeshSocket* t = m_pSkinMeshBase->m_pSockets; t; t = t->pNext)
        AddSocket(t);
}

bool ESkinMesh::ReadSocket(const char* name, math::Vec3* position, orientation* o) {
    if (!name) return false;
    strSkinMeshSocket* s = m_pSockets;
    while (s && StrCmpNoCase(s->szName, name) != 0)
        s = s->pNext;
    if (!s) return false;
    // A node not found when the socket was added is looked up again on each read.
    if (!s->pNode) s->pNode = FindNode(s->szNodeName);
    if (!s->pNode) return false;
    const math::Matrix& m = static_cast<const SkinMeshNode*>(s->pNode)->mWorld;
    if (position) {
        // A point of the node's space, without a division by w.
        const math::Vec4 p = math::Vec3Transform(s->vOffset, m);
        *position = {p.x, p.y, p.z};
    }
    if (o) {
        orientation node;
        // The node's third matrix row serves as the direction and its second as the up vector.
        node.SetDirectionAndUp(math::Vec3{m.m[2][0], m.m[2][1], m.m[2][2]},
                               math::Vec3{m.m[1][0], m.m[1][1], m.m[1][2]});
        // The socket's own turn first, then the node's.
        const math::Quat turn =
            math::QuatRotationYawPitchRoll(s->vAngles.y * kDegreesToRadians, s->vAngles.x * kDegreesToRadians,
                                           s->vAngles.z * kDegreesToRadians);
        *o = orientation();
        o->SetQuaternion(math::QuatMultiply(turn, node.quaternion));
    }
    return true;
}
