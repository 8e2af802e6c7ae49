// The shared resource of one skinned model file, `ESkinMeshBase`: its frame
// hierarchy with the mesh containers converted for palette skinning, the
// animations loaded for it so far, the names of the animation files found in
// its folder, the descriptions of animations_desc.txt, the sockets of
// sockets.txt and the hit-zone elements of collisions.txt (or physics.txt). Bases are made, shared by path
// and deleted only by the manager (SkinMeshMgr.h); the instances hold them by reference count.
//
// Folder layout: a model lives in a folder of its own (the path up to its
// last backslash) with "animations\" (the .bin files and
// animations_desc.txt), "sockets.txt" and "death\" (the rag-doll files,
// only cached here for the rag doll).
//
// Ownership: the base owns its hierarchy, its own animations, the name
// buffers, the description entries and the socket templates, each counted in
// the allocation tracker under its type name; the common animations in its
// first slots belong to the manager. Destroy frees all of it and may be
// called again.
//
// Failure policy: each failure is printed on the console and returned; a
// model that does not load leaves Create false for the manager to discard;
// missing description, socket or hit-zone files are no error. A draw without an
// effect prints its line and draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/math/Types.h"
#include "platform/mesh/HResult.h"
#include "skinmesh/SkinMeshCollisions.h"

struct EffectRecord;
struct strSkinMeshAnimation;
struct D3DXMESHCONTAINER_DERIVED;
namespace mesh {
struct Frame;
struct MeshContainer;
} // namespace mesh

// The description of one animation (a line of animations_desc.txt): a
// yaw-pitch-roll turn (degrees; yaw = angle y, pitch = angle x, roll = angle
// z) and the factor of its time advance. Cleared: zero angles, time factor
// 0.0 and the identity.
struct AnimationDescEntry {
    char szName[128] = {};
    float fAngleX = 0, fAngleY = 0, fAngleZ = 0;
    double dTimeFactor = 0.0;
    math::Matrix mRotation;

    // The rotation of the three angles, as every description builds it.
    static math::Matrix RotationOf(float angleX, float angleY, float angleZ);
};

// A point fixed to a node: offset in the node's space, angles in degrees.
// The base keeps templates (bound node null); each instance binds a copy.
struct strSkinMeshSocket {
    char szName[64] = {};
    char szNodeName[128] = {};
    void* pNode = nullptr; // the instance's node record
    math::Vec3 vOffset{0, 0, 0};
    math::Vec3 vAngles{0, 0, 0};
    strSkinMeshSocket* pNext = nullptr;
};

class ESkinMeshBase {
  public:
    static constexpr uint32_t FILE_NAME_LEN = 256;
    static constexpr uint32_t FULL_PATH_LEN = 1024;
    static constexpr uint32_t FOLDER_LEN = 768;
    static constexpr int MAX_ANIMATIONS = 1000; // animation, name and description slots
    static constexpr int TEXTURE_COUNTERS = 20; // rotating texture-variant counters

    ESkinMeshBase();
    virtual ~ESkinMeshBase();
    ESkinMeshBase(const ESkinMeshBase&) = delete;
    ESkinMeshBase& operator=(const ESkinMeshBase&) = delete;

    // Loads the model at this path (while the manager has this base and an
    // owner registered as being loaded): hierarchy, frame numbers, bone
    // binding, the common animations, the animation names of the folder,
    // descriptions and sockets. False when already created, for a null path
    // or when the model does not load (printed).
    bool Create(const char* path);
    // Frees everything loaded; prints and does nothing while more than one
    // owner holds the base. Harmless when repeated.
    void Destroy();

    // Copies the description named like the animation (first match, case
    // ignored) over the animation's; none leaves it as it is.
    void ApplyAnimationDesc(strSkinMeshAnimation* animation) const;
    // A copy of the socket (bound node cleared) at the head of the list;
    // null for null.
    strSkinMeshSocket* AddSocket(const strSkinMeshSocket* socket);
    // Unlinks and frees the first socket of that name (case ignored).
    void RemoveSocket(const char* name);
    // Read the folder's description and socket files; false when the file
    // does not open.
    bool LoadAnimationsDesc();
    bool LoadSockets();
    // The hit-zone elements of the folder's collisions.txt, else of its
    // physics.txt; none when neither opens.
    void LoadCollisionElements();

    int32_t m_iNumFrames = 0;
    uint8_t m_bCreated = 0;
    char m_szFullPath[FULL_PATH_LEN] = {}; // the key the manager shares by (case ignored)
    char m_szFileName[FILE_NAME_LEN] = {}; // printed in messages
    char m_szFolder[FOLDER_LEN] = {};
    mesh::Frame* m_pFrameRoot = nullptr;
    int32_t m_iReferenceCount = 0;
    // The first slots hold the common animations (the manager's); a slot may
    // be null; the count is one past the highest slot used.
    int32_t m_iNumAnimations = 0;
    strSkinMeshAnimation* m_pAnimations[MAX_ANIMATIONS] = {};
    // The animation names of the folder's animation files.
    int32_t m_iNumAnimationNames = 0;
    char* m_szAnimationNames[MAX_ANIMATIONS] = {};
    int32_t m_iNumAnimationsDesc = 0;
    AnimationDescEntry* m_pAnimationsDesc[MAX_ANIMATIONS] = {};
    char m_szDefaultAnimationName[128] = {}; // of the file ending "_DEFAULT.bin"
    strSkinMeshSocket* m_pSockets = nullptr; // newest first
    // Each instance's textures take their substitute variants in turn from
    // these.
    uint32_t m_dwTextureCounter[TEXTURE_COUNTERS] = {};
    // Whether the model's "_lowpoly.x" twin is on disk: -1 until an
    // instance looked for it.
    int8_t m_iLowPolyTwinOnDisk = -1;
    // The model's hit-zone elements, which every instance binds to its nodes.
    SkinMeshCollisionSet m_CollisionSet;
    // The parent of each node of the instances' tables (-1 for a root), in
    // table order: every instance's table has the same shape, and the node
    // pass reads one shared copy of it rather than a line of every node.
    // Filled by the first instance built.
    std::vector<int32_t> m_NodeParents;

    // Numbers the frames from the root: a frame, then its siblings with all
    // below them, then its first child (the order of the instances' node
    // tables); the count becomes m_iNumFrames.
    void NumberFrames(mesh::Frame* root);

    // Binds the first container of every frame in the tree (frame, siblings,
    // children); the first failure ends it and is returned.
    mesh::HResult SetupBoneMatrixPointers(mesh::Frame* frame);
    // Gives each bone of the container the number of the frame moving it:
    // the container's own frame when the allocator made its skin, else the
    // frame named after the bone under m_pFrameRoot. Fail for a null
    // container or a bone without a frame.
    mesh::HResult SetupBoneMatrixPointersOnMesh(mesh::MeshContainer* container, mesh::Frame* frame);

    // Converts the container's mesh as loaded for palette skinning: palette
    // groups of at most 64 bones, at most four weights a vertex summing to
    // one, cleaned, welded, sorted by group in vertex-cache order, with
    // tangent frames; the result becomes the container's skinned mesh. Ok
    // without skin information.
    mesh::HResult GenerateSkinnedMesh(D3DXMESHCONTAINER_DERIVED* container);

    // Draws the container's groups of that attribute whose material has that
    // texture id, each after uploading its palette (mWorldMatrixArray) and
    // influence count less one (CurNumBones) to the pass's begun effect.
    // Gives the faces drawn.
    uint32_t DrawMeshContainer(mesh::MeshContainer* container, uint32_t textureId, uint32_t attribId,
                               EffectRecord* pass);

  private:
    // The folder + tail path ("\\sockets.txt") as a data path.
    void FolderFile(char* out, size_t size, const char* tail) const;
    void ReportDuplicateNames() const;

    bool m_bHoldsModel = false;   // created and not yet destroyed
    bool m_bTrimReported = false; // the line for vertices with over four influences, once a file
};
