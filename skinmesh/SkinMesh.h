// A skinned-mesh instance, `ESkinMesh`: the character model of a type-6 world
// object. The frame hierarchy, converted containers, animations and socket
// templates live in the shared `ESkinMeshBase` (loaded or shared through
// g_SkinMeshMgr); the instance owns what differs per character: a flat node
// table (one node per frame, every parent before its children, so that world
// matrices are one forward pass), the mesh table with one skinning palette
// per attribute group of each container, the texture ids of its materials
// with their per-instance variants, and its world placement.
//
// Lifetimes: Create takes the base (and the base of a "_lowpoly.x" twin
// beside the model, when there is one); Release frees the tables, unlinks
// the textures and gives both bases back. The node and mesh tables and the
// palettes are allocated once at creation; nothing per frame allocates.
//
// Animation (SkinMeshChannels.cpp): four channels, whole body, upper body,
// lower body and face, each cross-fading from the nodes' current pose into
// the first frame of the animation it starts, then sampling it through the
// shared pose records and writing the local matrices of the nodes its body
// part holds. Creation starts the model's default animation at once.
//
// The hit zones (SkinMeshCollisions.h) are bound at creation and move with
// every node update; their bounds are the instance's world bounds and
// radius.
//
// The ragdoll (RagDoll.h) is loaded at creation from the model's death
// folder and freed at release; a model without a complete set of death
// files has none.
//
// Sockets: each instance copies its base's socket templates and binds them
// to its nodes by name (lazily, when a node was missing). The low-poly twin
// beside the model ("_lowpoly.x") is bound to the same node table: in
// low-poly mode the palettes and the draws take its containers, an entry
// the twin could not give one keeps the model's. The save block
// (SkinMeshSave.cpp) holds the instance's state and every node's.
//
// Death (SkinMeshDeath.cpp): in the ragdoll state every frame runs the
// ragdoll's step, swings the arms out and rebuilds the skeleton by inverse
// kinematics from the bone positions the ragdoll wrote. Live characters bend
// their trunk towards an aim angle.
//
// Not yet built here: the ragdoll's own block in the save block (its word is
// written as 0).
//
// Failure policy: every failure prints its line on the console and leaves an
// instance that draws and animates what it can: no base, no creation; no
// frames, no node table (nothing is drawn or moved).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "app/Orientation.h"
#include "platform/math/Types.h"
#include "skinmesh/SkinMeshAnimation.h"
#include "skinmesh/SkinMeshCollisions.h"

class ESkinMeshBase;
class ECharacterRagDoll;
struct ObjectRecord;
struct SegmentHit;
struct strSkinMeshSocket;
struct EffectRecord;
struct D3DXFRAME_DERIVED;
struct D3DXMESHCONTAINER_DERIVED;
namespace mesh {
struct Frame;
}

// One key of a blend: translation, rotation, scale.
struct SkinMeshPoseKey {
    math::Vec3 vTranslation{0, 0, 0};
    math::Quat qRotation{0, 0, 0, 1};
    math::Vec3 vScale{1, 1, 1};
};

// One node of the instance, a frame of the base's hierarchy. The fields the
// frame's animation step and node matrices read or write for every node come
// first, in the node's first four cache lines (the node is aligned to them):
// a frame walks every node of every animated model, and with the rest of a
// node between them each walk would touch twice the lines.
struct alignas(64) SkinMeshNode {
    // ---- Every frame, for every node
    math::Matrix mLocal, mWorld;
    SkinMeshPoseKey Current;
    strLinkField* pLinkField = nullptr;
    int32_t iParentIdx = -1;
    uint8_t bUpperBody = 0, bLowerBody = 0, bFace = 0;
    math::Matrix mBind; // the frame's local matrix at filling

    // ---- The rest
    char szName[128] = {};
    int32_t iNextSiblingIdx = -1;
    int32_t iFirstChildIdx = -1;
    uint32_t dwNumChildren = 0;
    uint32_t dwIdx = 0;
    D3DXFRAME_DERIVED* pFrame = nullptr;
    D3DXMESHCONTAINER_DERIVED* pMeshContainer = nullptr;
    std::vector<uint32_t> pTextureIDs; // one per material of the container
    uint32_t dwDepth = 0;
    D3DXFRAME_DERIVED* pFrameLowPoly = nullptr;
    D3DXMESHCONTAINER_DERIVED* pMeshContainerLowPoly = nullptr;
    math::Vec3 vRagDollPosition{0, 0, 0};
    math::Vec3 vTargetPosition{0, 0, 0};
    math::Vec3 vUpOffset{0, 0, 0};
    math::Vec3 vUpReference{0, 1, 0};
    uint32_t dwUpAxis = 0; // 0 forward, 1 up, 2 right
    uint8_t bKeepBindPose = 0;
    math::Matrix mDeathLocal, mDeathWorld;
    SkinMeshPoseKey BlendSource, BlendTarget;
    ObjectRecord* hAttached[2] = {};
};

// One node with a mesh container: the containers drawn for it and the
// instance's palettes, one per attribute group, each as long as the
// container's palette.
struct SkinMeshMeshEntry {
    uint32_t dwNodeIdx = 0;
    D3DXMESHCONTAINER_DERIVED* pMeshContainer = nullptr;
    D3DXMESHCONTAINER_DERIVED* pMeshContainerLowPoly = nullptr;
    std::vector<std::vector<math::Matrix>> pBoneMatrices;
};

class ESkinMesh {
  public:
    static constexpr uint32_t MAX_NUM_ATTRIBUTE_GROUPS = 50;
    static constexpr uint32_t MAX_TEXTURE_SUBSTITUTIONS = 32;
    static constexpr uint32_t NUM_BIPED_BONES = 54;
    static constexpr uint32_t NODE_NAME_LEN = 128;
    // The biped bone names, in table order ("Bip01_glowa" stands in for the
    // head when "Bip01_Head" is absent).
    static const char* const kBipedBoneNames[NUM_BIPED_BONES];
    static constexpr uint32_t BIPED_BIP01 = 0, BIPED_PELVIS = 1, BIPED_SPINE = 2, BIPED_SPINE1 = 3,
                              BIPED_SPINE2 = 4, BIPED_L_THIGH = 5, BIPED_R_THIGH = 6, BIPED_R_CALF = 7,
                              BIPED_R_FOOT = 8, BIPED_L_CALF = 11, BIPED_L_FOOT = 12, BIPED_NECK = 15,
                              BIPED_HEAD = 16, BIPED_HEADNUB = 17, BIPED_L_CLAVICLE = 18,
                              BIPED_R_CLAVICLE = 19, BIPED_R_UPPERARM = 20, BIPED_R_FOREARM = 21,
                              BIPED_R_HAND = 22, BIPED_L_UPPERARM = 23, BIPED_L_FOREARM = 24,
                              BIPED_L_HAND = 25, BIPED_L_FORETWIST = 26, BIPED_L_FORETWIST1 = 27,
                              BIPED_R_FORETWIST = 28, BIPED_R_FORETWIST1 = 29;

    ESkinMesh();
    virtual ~ESkinMesh();
    ESkinMesh(const ESkinMesh&) = delete;
    ESkinMesh& operator=(const ESkinMesh&) = delete;

    // Loads or shares the model's base (and its twin's) and builds the
    // instance; false (and IsLoaded false) when the base cannot be had, the
    // name is null or empty, or the instance is created already.
    bool Create(const char* fileName);
    bool IsLoaded() const { return m_bCreated != 0; }
    // Frees what the instance owns, unlinks its textures and gives the bases
    // back to the manager.
    void Release();

    // Creation's steps once m_pSkinMeshBase is set: node table, body-part
    // flags, mesh table, link fields, matrices, biped bones, textures. Also
    // the seam through which tests build an instance on a base of their own.
    void BuildFromBase();

    // ---- Node table ---------------------------------------------------------
    // Frames of the tree from `frame`: itself, its siblings, their children.
    static uint32_t CountFrames(const mesh::Frame* frame);
    // A zeroed table of `count` nodes with the cursor at 0 (a count of 0
    // frees the table); false when it cannot be allocated.
    bool MakeNodeTable(uint32_t count);
    // Fills the table from the cursor: the frame, its following siblings
    // with everything below them, then its first child (parent index and
    // depth of the frame given).
    void FillNodesTable(mesh::Frame* frame, mesh::Frame* parent, int32_t parentIdx, uint32_t depth);
    // Binds the low-poly twin's frames, walked in the same order, to the
    // nodes from the cursor: each node gets its twin frame and that frame's
    // container while the names agree (case ignored); the first that does
    // not stops the walk with a warning.
    void FillNodesTableLowPoly(mesh::Frame* frame, int32_t parentIdx);
    // The node of that name (case ignored); null for a null or empty name.
    SkinMeshNode* FindNode(const char* name) const;
    // Binds every named node to its shared pose record (none when no loaded
    // animation names it) and copies its body-part flags into it. The
    // manager asks every instance again after loading animations (the
    // calls are counted: the manager's tests read them).
    void BindLinkFields();
    uint32_t m_dwBindLinkFieldsRequests = 0;
    // The biped bone table from the node names (the head under its other
    // name when it has no "Bip01_Head").
    void BindBipedNodes();

    // ---- Placement and matrices --------------------------------------------
    // Position, orientation and scale make the world matrix; the hit zones'
    // bounds and the radius follow (the nodes, and the registrations in the
    // segment test and the collision manager, at the next node update).
    void SetPosition(const math::Vec3& position);
    void SetOrientation(const orientation& o);
    // Both at once: the world matrix, bounds and radius are made once, as
    // the second of the two setters would leave them.
    void SetPositionAndOrientation(const math::Vec3& position, const orientation& o);
    void SetScale(const math::Vec3& scale);
    const math::Vec3& GetPosition() const { return m_vPosition; }
    const orientation& GetOrientation() const { return m_Orientation; }
    const math::Vec3& GetScale() const { return m_vScale; }
    const math::Matrix& GetWorldMatrix() const { return m_mWorld; }

    // Every node's world matrix in one forward pass, then every palette;
    // the hit zones move, the bounds and radius follow and the collision
    // registrations are refreshed.
    void UpdateNodeMatrices();
    // The same, unless this pass of the caller (a number other than 0) has
    // worked them out already from the same place, scale, turn and level
    // of detail: within one pass the poses do not change, so they would
    // come out the same.
    void UpdateNodeMatricesInPass(uint32_t pass);
    // The node's world translation; false for a null name or output or an
    // unknown node (case ignored).
    bool GetNodePosition(const char* node, math::Vec3* out) const;

    // The distance from the position to the farther corner of the bounds.
    float GetRadius() const { return m_fRadius; }
    // The world bounds: the box around every bound hit-zone element, the
    // position alone when there is none.
    void GetBoundingBox(math::Vec3* min, math::Vec3* max) const;
    void GetWorldBox(math::Vec3* min, math::Vec3* max) const;
    // The sphere the segment test culls with: the position and the radius.
    void GetSegmentSphere(math::Vec3* centre, float* radius) const;

    // ---- Per frame ------------------------------------------------------------
    // The animation step of one frame (UpdateModels, the object's state word
    // and the level's frame gate it); the caller recomputes the matrices.
    void Update();
    // Asks for the instance's lines that the frame's step reads, all at
    // once: by the step they lie cold (the drawing came between), and met
    // one by one their misses would come one after another.
    void PrefetchFrameState() const {
        __builtin_prefetch(&m_bLowPoly);
        __builtin_prefetch(&m_fFrameTime);
        __builtin_prefetch(&m_hObject);
        __builtin_prefetch(&m_Channels[0]);
        __builtin_prefetch(&m_Channels[NUM_CHANNELS - 1]);
        __builtin_prefetch(&m_dwChannelState);
        __builtin_prefetch(&m_bCreated);
        __builtin_prefetch(&m_mWorld);
        __builtin_prefetch(&m_mNodesWorld);
    }
    // Asks for every node's lines the node pass reads and writes, for a
    // caller that runs the pass soon with other work between.
    void PrefetchNodes() const {
        for (uint32_t i = 0; m_pNodes && i < m_iNumNodes; ++i)
            PrefetchNode(m_pNodes[i]);
    }
    // Draws, for one renderer pass, the containers' groups of that material
    // whose texture is `textureId`. Every call is counted and the last kept
    // (tests of the passes read them); m_dwDrawCalls counts those that
    // passed the gates and reached the containers.
    void Render(uint32_t textureId, uint32_t subset, EffectRecord* effect);
    uint32_t m_dwRenderCalls = 0;
    uint32_t m_dwLastRenderTexture = 0;
    uint32_t m_dwLastRenderSubset = 0;
    EffectRecord* m_pLastRenderEffect = nullptr;
    uint32_t m_dwDrawCalls = 0;
    uint32_t m_dwFacesDrawn = 0; // by every call, the twin's or the model's
    // Passes through the animation step of Update (the channels plug in there).
    uint32_t m_dwAnimationSteps = 0;

    // Hands each container of the mesh table the instance's palettes (a
    // container without skin gets its node's world matrix as its frame's
    // combined matrix), high-poly or the twin's.
    void PrepareMeshContainers();
    void PrepareMeshContainersLowPoly();
    // Deletes the world objects attached to the nodes (unless kept).
    void DeleteAttachedObjects();

    // The low-detail twin: only switches when the model has one; a change
    // recomputes the matrices.
    bool IsLowPoly() const { return m_bLowPoly != 0; }
    void SetLowPoly(bool on);

    // A struck rigid body wakes the ragdoll of a dead character beside it
    // (only one whose death bones are all there).
    void WakeRagDoll();
    // Owned; null when the model's death files are missing or incomplete.
    std::unique_ptr<ECharacterRagDoll> m_pRagDoll;

    // ---- Animation channels (SkinMeshChannels.cpp) ----------------------------
    static constexpr uint32_t NUM_CHANNELS = 4;
    // Channels: 0 whole body, 1 upper body, 2 lower body, 3 face.
    enum ChannelState : uint32_t {
        CHANNEL_NEVER_STARTED = 0,
        CHANNEL_PLAYING = 1,
        CHANNEL_BLENDING = 4,
        CHANNEL_OFF = 5, // channels 1-3 after a whole-body start
        CHANNEL_RAGDOLL = 7,
    };
    // Starts a whole-body animation cross-fading from the current pose over
    // the blend time (channels 1-3 go off); an unknown name changes nothing.
    void SetAnimation(const char* name, bool loop, double blendTime, double speed);
    // The same on the upper-body, lower-body or face channel, speed 1.0;
    // the other channels keep what they play.
    void SetUpperAnimation(const char* name, bool loop, double blendTime);
    void SetLowerAnimation(const char* name, bool loop, double blendTime);
    void SetFaceAnimation(const char* name, bool loop, double blendTime);
    // A whole-body animation playing from the next update, without a blend.
    void PlayAnimationImmediately(const char* name, bool loop);
    // The index of the base's loaded animation of that name (case ignored),
    // loaded from the model's folder or the common folder when a file of
    // theirs bears the name; -1 otherwise.
    int32_t FindAnimationAndLoadIfNotPresent(const char* name);
    // Whether a file of the model's folder (or, unless own folder only, of
    // the common folder) bears the name.
    bool HasAnimation(const char* name, bool ownFolderOnly = false) const;
    // Channel 0: its finished flag while playing, false while blending,
    // true in every other state.
    bool IsAnimationFinished() const;
    // Channel 0's time within its animation over the animation's time factor.
    double GetAnimationProgress() const;
    void SetAnimationSpeed(double speed) { m_dAnimationSpeed = speed; }
    void SetHeldModel() { m_bHeldModel = 1; }
    // The channel steps Update runs (tests call them too).
    void StartChannelBlend(uint32_t c);
    void UpdateChannelBlend(uint32_t c);
    void UpdateChannelPlayback(uint32_t c);
    // A common animation on channel 0 was authored for another skeleton:
    // lifts Bip01 (only when channel c's step has just written it) and
    // gives the forearm twists and the neck, head and clavicles the poses
    // that skeleton lacks.
    void FixCommonAnimationPose(uint32_t c, bool wroteNodes);
    // The animation the channel plays, or null when its index is not (or
    // no longer) a loaded animation of the base.
    strSkinMeshAnimation* ChannelAnimation(uint32_t c) const;
    // Whether channel c's body part holds the node.
    static bool InChannelMask(const SkinMeshNode& node, uint32_t c);

    AnimationChannel m_Channels[NUM_CHANNELS];
    uint32_t m_dwChannelState[NUM_CHANNELS] = {};

    // ---- Sockets ----------------------------------------------------------------
    // A copy of the template at the head of the instance's list, its node
    // bound by name (none when the node is missing); null for null.
    strSkinMeshSocket* AddSocket(const strSkinMeshSocket* socket);
    // Unlinks and frees the first socket of that name (case ignored).
    void RemoveSocket(const char* name);
    // The socket's place from its node's world matrix: the offset as a point
    // and, when asked for, the node's orientation turned first by the
    // socket's angles. False for a null or unknown name and while the node
    // (bound now when it was missing) does not exist.
    bool ReadSocket(const char* socket, math::Vec3* position, orientation* o);
    strSkinMeshSocket* m_pSockets = nullptr; // newest first

    // ---- Save block (SkinMeshSave.cpp) ------------------------------------------
    static constexpr size_t SAVE_INSTANCE_SIZE = 1304;
    static constexpr size_t SAVE_NODE_SIZE = 493;
    // The instance's state and every node's, then the ragdoll word (1 when
    // the instance has a ragdoll) and the ragdoll's block. Nothing for a
    // null file.
    void SaveGame(std::FILE* f);
    // Reads a block SaveGame wrote and applies it only when it is whole, the
    // ragdoll's block included (and, when the length is given, exactly that
    // long); each channel finds its animation again by name, the ragdoll its
    // particles and constraints by theirs. False, with a console line, when
    // refused: the instance and its ragdoll keep their state.
    bool LoadGame(std::FILE* f, std::optional<uint32_t> length = std::nullopt);
    // The block's bytes for this instance, without a ragdoll's block.
    size_t SaveBlockSize() const;

    // ---- Trunk and death-pose state (kept by the save block) --------------------
    // Target, current angle and speed; controller 1 turns the trunk.
    struct AngleController {
        double dTarget = 0.0, dCurrent = 0.0, dSpeed = 1.0;
    };
    enum DeathValue : uint32_t {
        DEATH_LEFT_ARM_ANGLE,
        DEATH_RIGHT_ARM_ANGLE,
        DEATH_SPARE_1,
        DEATH_SPARE_2,
        DEATH_LEFT_ARM_LIMIT,
        DEATH_RIGHT_ARM_LIMIT,
        DEATH_SPARE_ARM_1,
        DEATH_SPARE_ARM_2,
        DEATH_HEAD_PITCH,
        DEATH_SPARE_3,
        DEATH_SPARE_4,
        DEATH_LEFT_FOOT_PITCH,
        DEATH_RIGHT_FOOT_PITCH,
        NUM_DEATH_VALUES
    };
    // ---- Trunk, death and inverse kinematics (SkinMeshDeath.cpp) ------------------
    void SetTrunkTargetAngle(float angle) { m_AngleControllers[1].dTarget = angle; }
    void SetTrunkAngleSpeed(float speed) { m_AngleControllers[1].dSpeed = speed; }
    void EnableTrunkAngles() { m_bTrunkControl = 1; }
    void DisableTrunkAngles() { m_bTrunkControl = 0; }
    // Both controllers towards their targets at their speeds; Spine1 bends
    // about the instance's right axis by the trunk's angle.
    void UpdateTrunkAngles();
    // Each bone's up point and axis from the bind pose: the point on a
    // circle about the bone's offset that faces the body axis the bone lies
    // most across.
    void ComputeBoneUpReferences();
    // Whether the 27 bones a death needs are there; the first missing one
    // is printed.
    bool CheckRagDollNodes() const;
    // The character dies: every channel hands over to the ragdoll, which
    // starts from the pose now, with random arm, head and foot angles. The
    // arguments are accepted and unused.
    void StartPhysicsOLD(float, float, int, int);
    // A shot's hit zone and direction, a push of the whole body: nothing
    // without a ragdoll or the arguments.
    void ApplyRagDollHit(const SegmentHit* hit, const math::Vec3* direction);
    void ApplyRagDollPush(const math::Vec3* v);
    // One frame of the dead: the ragdoll's step, a twisted start undone
    // once, the arms swung out, the skeleton rebuilt, head and feet tilted.
    void DeathStep();
    void UpdateDeathArms();
    void ApplyDeathFootAngles();
    // Turns the targets of the node, its following siblings and everything
    // below them about the pivot.
    void RotateSubtreeTargets(int32_t node, const math::Vec3& pivot, const math::Matrix& r);
    // Every local matrix rebuilt so that each bone reaches its target,
    // twisted towards its up point; kept bones take their bind matrices.
    void InverseKinematics();

    uint8_t m_bTrunkControl = 0;
    AngleController m_AngleControllers[2];
    double m_dUnsetValues[2] = {}; // saved; nothing sets them
    double m_dTimeSinceDeath = 0.0;
    double m_dDeathValues[NUM_DEATH_VALUES] = {};
    uint8_t m_bRagDollPoseResetDone = 0;

    // ---- Texture ids ------------------------------------------------------------
    // Every container's material textures (or the variant this instance
    // wears) registered with the renderer, one id per material.
    void LoadTextures();
    // Wears these variants of its substituted textures instead of the ones
    // it was handed (a saved character dressed as it was): each pair whose
    // variant the substitutes list for its texture goes into the table, and
    // every material is registered again; no counter of the base moves.
    void WearTextureVariants(const char (*names)[256], const char (*variants)[256], uint32_t count);
    // Loads every substitute variant of the containers' textures, with no
    // user and no counter moved: the instances made in play take theirs in
    // turn without reading a file.
    void PreloadTextureVariants() const;
    // The texture ids of the first node with a container (tests).
    std::span<const uint32_t> FirstTextureIds() const;
    // The substitution table: texture names and the variant worn for each.
    char m_szTextureNames[MAX_TEXTURE_SUBSTITUTIONS][256] = {};
    char m_szTextureVariants[MAX_TEXTURE_SUBSTITUTIONS][256] = {};
    uint32_t m_dwNumTextureSubstitutions = 0;

    // Held through the manager, not owned: the model's base and its
    // low-poly twin's.
    ESkinMeshBase* m_pSkinMeshBase = nullptr;
    ESkinMeshBase* m_pSkinMeshBaseLowPoly = nullptr;
    uint8_t m_bHasLowPoly = 0;
    uint8_t m_bLowPoly = 0;

    uint32_t m_iAktNodeIdx = 0;
    uint32_t m_iNumNodes = 0;
    std::unique_ptr<SkinMeshNode[]> m_pNodes;
    uint32_t m_iNumMeshes = 0;
    std::unique_ptr<SkinMeshMeshEntry[]> m_pMeshes;
    SkinMeshNode* m_pBipedBones[NUM_BIPED_BONES] = {};

    float m_fFrameTime = 0;
    float m_fCameraDistance = 0;
    uint32_t m_dwObjectFlags = 0, m_dwObjectFlags2 = 0;
    uint8_t m_bDrawInReducedMode = 1;
    uint8_t m_bKeepAttachedObjects = 0;
    double m_dAnimationSpeed = 1.0;
    uint8_t m_bHeldModel = 0;

    ObjectRecord* m_hObject = nullptr;
    char m_szFileName[256] = {};
    math::Vec3 m_vRotationAngles;            // world key rotation_angles, degrees as written
    SkinMeshCollisionState m_CollisionState; // the hit zones bound to this object

  private:
    // The ragdoll from the base's folder's death files, when they load.
    void CreateRagDoll();
    void ReleaseRagDoll();
    // The base of the "_lowpoly.x" twin beside the model, when there is one.
    void LoadLowPolyTwin(const char* fileName);
    // Gives the entry the twin's container and palettes long enough for
    // whichever of its two containers is drawn.
    void FitPalettes(SkinMeshMeshEntry* entry, D3DXMESHCONTAINER_DERIVED* lowPoly);
    // The preparation of either set of containers (the node's fields named).
    void PrepareContainers(D3DXFRAME_DERIVED* SkinMeshNode::*frame,
                           D3DXMESHCONTAINER_DERIVED* SkinMeshNode::*container);
    // Asks for the node's lines the node pass reads and writes.
    static void PrefetchNode(const SkinMeshNode& n) {
        __builtin_prefetch(&n.mLocal);
        __builtin_prefetch(&n.mWorld, 1);
    }
    void SetBodyPartFlags();
    void MarkUpperBody(int32_t first);
    bool MakeMeshTable();
    void UpdateWorldMatrix();
    void UpdateBounds();
    // The bounds of the zones as the last placement left them.
    void KeepBounds();
    void UpdateRadius();
    void RefreshRegistrations();
    void FreeTables();
    void RemoveAllSockets();
    // Visits every field of the save block with its offset: field(offset,
    // member), nodes after the instance.
    template <class Field> void ExchangeSaveFields(const Field& field);
    // One copy of each of the base's socket templates, in the file's order.
    void CopyBaseSockets();
    // Every channel cleared (no animation, speed 1, channel numbers 0-3).
    void ClearChannels();
    // The base's first loaded default animation, then the one its folder
    // names as default, each started at once, looping.
    void StartDefaultAnimation();
    // Starts a channel: reset, the animation's index, loop, blend and speed.
    void ResetChannel(uint32_t c, int32_t animation, const char* name, bool loop, double blendTime,
                      double speed);
    // The setters of channels 1-3.
    void SetPartAnimation(uint32_t c, const char* name, bool loop, double blendTime);
    // The channels of one frame, in their fixed order.
    void StepChannels();
    // The texture name to load for this instance (its variant, when the
    // renderer knows substitutes), taking counters from the base in turn.
    const char* TextureVariant(const char* name, uint32_t* counterSlot);
    // The variant the table records for the name, or null.
    const char* WornVariant(const char* name) const;

    uint8_t m_bCreated = 0;
    float m_fRadius = 64.0f;
    math::Vec3 m_vWorldMin, m_vWorldMax;
    math::Vec3 m_vPosition;
    math::Vec3 m_vScale{1, 1, 1};
    orientation m_Orientation;
    math::Matrix m_mWorld;
    // The hit zones lie where the nodes' world matrices put them: set by the
    // node pass, cleared where the nodes move outside it (death, a loaded
    // save, a new table).
    uint8_t m_bZonesOnNodes = 0;
    // What the node matrices were last worked out from in a pass.
    uint32_t m_dwNodesPass = 0;
    uint8_t m_bNodesLowPoly = 0;
    math::Vec3 m_vNodesPosition;
    math::Matrix m_mNodesWorld;
};
