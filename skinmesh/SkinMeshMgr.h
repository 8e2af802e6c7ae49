// The shared skinned-mesh models, `ESkinMeshMgr` (global g_SkinMeshMgr): it
// owns every `ESkinMeshBase`, shares one base among all the instances that
// load the same model path (case ignored), and frees it with its last owner.
// It keeps the common animations of models\common, which every base holds in
// its first animation slots, and loads a model's own animations on demand.
//
// Lifetimes: Init after the render device exists (engine start); bases come
// and go with their instances; common animations stay until ReleaseAll
// (engine release and exit), which frees everything, bases still held
// included, and empties the shared pose list.
//
// Failure policy: every failure is printed on the console; a model that does
// not load leaves its owner without a base and LoadSkinMesh false. Nothing
// here stops the program.
#pragma once

#include <cstdint>

class ESkinMeshBase;
class ESkinMesh;
struct strSkinMeshAnimation;

class ESkinMeshMgr {
  public:
    static constexpr int MAX_BASES = 1000;
    static constexpr int MAX_COMMON = 1000;

    virtual ~ESkinMeshMgr() = default;

    // Forgets any registration, statistics and common animations, then
    // collects the names of the common animations of models\common.
    void Init();
    // Gives the owner the base of this path (as its low-poly base with the
    // flag): the one already loaded, one more reference; else a new one.
    // False for a null path or owner, when the model does not load or when
    // every slot is taken.
    bool LoadSkinMesh(const char* path, ESkinMesh* owner, bool lowPoly);
    // Whether a base of this path (case ignored) is loaded.
    bool IsLoaded(const char* path) const;
    // Drops one reference; the last destroys and deletes the base. An
    // unknown pointer does nothing.
    void ReleaseSkinMesh(ESkinMeshBase* base);
    // Loads the named animation of the owner's model folder into its base
    // (with its description) unless the base has it, then binds the link
    // fields of every skinned object anew.
    void LoadAnimationForSkinMesh(ESkinMesh* owner, const char* name);
    // Loads every animation of the base's model folder that it lacks (each
    // with its description), in one walk of the folder, then binds the link
    // fields of every skinned object anew: a model whose instances are made
    // in play plays them without reading a file.
    void LoadAllAnimations(ESkinMeshBase* base);
    // Loads the named common animation (with its standard_params) unless it
    // is loaded, gives it to every base and binds the link fields anew.
    void LoadAnimationToCommonCache(const char* name);
    // The description of a common animation: its models\common\NAME.txt's
    // last "standard_params" line; no file changes nothing.
    void ReadStandardParams(strSkinMeshAnimation* animation);
    // Frees the common animations and names, every base and the pose list.
    void ReleaseAll();

    // The base holding the slot, or null (tests and the engine's reports).
    ESkinMeshBase* Base(int slot) const { return slot >= 0 && slot < MAX_BASES ? m_pBases[slot] : nullptr; }

    ESkinMeshBase* m_pBases[MAX_BASES] = {};
    // The base being loaded and the object it is loaded for: set only while
    // a model loads; the hierarchy allocator refuses to work without them.
    ESkinMeshBase* m_pLoadingBase = nullptr;
    ESkinMesh* m_pLoadingOwner = nullptr;

    // Statistics kept by the animation reader: bytes of tracks, times and
    // keys of every loaded animation, and their number.
    uint32_t m_dwAnimationBytes = 0;
    uint32_t m_dwNumAnimations = 0;

    int32_t m_iNumCommonAnimations = 0;
    strSkinMeshAnimation* m_pCommonAnimations[MAX_COMMON] = {};
    int32_t m_iNumCommonNames = 0;
    char* m_szCommonNames[MAX_COMMON] = {};

  private:
    void FreeCommonAnimations();
    // ESkinMesh::BindLinkFields on every skinned object of the world.
    static void BindLinkFieldsOfAllSkinMeshes();
};

extern ESkinMeshMgr g_SkinMeshMgr;
