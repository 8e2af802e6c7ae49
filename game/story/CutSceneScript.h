// The cut-scene scripts: every "scripts\cutscenes\*.txt" read once at
// start-up into a list of scenes, each with its list of phases. A scene names
// its camera guide, its cast of up to 32 actors and what follows its end; a
// phase holds what the runtime (CutScene.h) plays while it runs.
//
// Records are heap-allocated, zero-filled and counted by the allocation
// tracker ("strscene", "strphase") until FreeAll. New records go to the head
// of their list, so the last loaded scene of a name (and the last phase of a
// name in a scene) is the one found.
//
// Failure policy: the reader reports nothing for unknown words, keywords at
// the wrong level, full lists or bad numbers (they are skipped or read as 0).
// It refuses, with a console line, an actor index the runtime could not
// hold. Texts longer than their field are cut to fit, and the rest of a line
// longer than 256 characters is dropped.
#pragma once

#include <cstdint>

namespace cutscene {

constexpr int MAX_ACTORS = 32;
constexpr int MAX_MESHES = 10; // 9 are stored
constexpr int MAX_SECTORS = 8;
constexpr int MAX_JUMPS = 8;
constexpr int MAX_SHOTS = 64;     // 63 are stored
constexpr int MAX_BLOOD = 8;      // 7 are stored
constexpr int MAX_KILLS = 16;     // 15 are stored
constexpr int MAX_GUIDE_FX = 16;  // all 16 are stored
constexpr int MAX_ACTOR_FX = 128; // 127 are stored
constexpr int MAX_ATTACHED = 16;  // 15 are stored
constexpr int MAX_VOICES = 16;    // 15 are stored
constexpr int MAX_SUBTITLES = 16; // 15 are stored
constexpr int MAX_ANIM_NAMES = 8; // 7 are stored
constexpr int LINE_LENGTH = 256;
constexpr float KILL_TIME_UNSET = 10000000.0f;
constexpr float MIN_TIME_SPEED = 0.1f;

} // namespace cutscene

struct strphase {
    struct Mesh {
        char szObject[64];
        char szSocket[64];
    };
    struct CameraJump {
        float fTime;
        char szSocket[64];
        bool bDone;
    };
    struct Shot {
        bool bDone;
        char szSocket[64];
        int32_t iActor;
        float fTime;
    };
    struct Blood {
        char szSocket[64];
        int32_t iActor;
        float fTime;
    };
    struct Kill {
        bool bDone;
        int32_t iVictim;
        int32_t iFromActor;
        float fTime;
    };
    struct GuideFx {
        bool bDone;
        char szEffect[64];
        char szSocket[64];
        float fTime;
    };
    struct ActorFx {
        bool bDone;
        char szSocket[64];
        int32_t iActor;
        float fTime;
        char szEffect[64];
    };
    struct Attachment {
        char szObject[64];
        int32_t iActor;
        char szSocket[64];
    };
    struct Voice {
        char szFile[128];
        char szSocket[128];
        bool bDone;
        float fTime;
    };
    struct Subtitle {
        char szKey[64];
        float fTime;
        bool bDone;
    };
    struct Timed {
        bool bOn;
        float fStart;
        float fDuration;
    };

    char szName[64];
    char szNextPhase[64];
    char szRunWorld[128];
    char szMusic[256];
    char szSound2D[256];
    bool bQuit;
    bool bSpecial;
    bool bBlackWhite;
    float vGuidePosition[3];
    char szCurrentCameraSocket[64];
    char szCameraSocket[64];
    char szActorSocket[cutscene::MAX_ACTORS][64];
    char szActorAnim[cutscene::MAX_ACTORS][64];
    char szActorAnimUpper[cutscene::MAX_ACTORS][64];
    char szActorAnimLower[cutscene::MAX_ACTORS][64];
    char szActorAnimFace[cutscene::MAX_ACTORS][64];
    char szGuideAnim[64];
    Mesh meshes[cutscene::MAX_MESHES];
    int32_t iNumMeshes;
    int32_t iHiddenSectors[cutscene::MAX_SECTORS];
    int32_t iNumHiddenSectors;
    int32_t iShownSectors[cutscene::MAX_SECTORS];
    int32_t iNumShownSectors;
    CameraJump jumps[cutscene::MAX_JUMPS];
    int32_t iNumJumps;
    Shot shots[cutscene::MAX_SHOTS];
    int32_t iNumShots;
    Blood blood[cutscene::MAX_BLOOD];
    int32_t iNumBlood;
    Kill kills[cutscene::MAX_KILLS];
    int32_t iNumKills;
    GuideFx guideFx[cutscene::MAX_GUIDE_FX];
    int32_t iNumGuideFx;
    ActorFx actorFx[cutscene::MAX_ACTOR_FX];
    int32_t iNumActorFx;
    Attachment attached[cutscene::MAX_ATTACHED];
    int32_t iNumAttached;
    Voice voices[cutscene::MAX_VOICES];
    int32_t iNumVoices;
    Subtitle subtitles[cutscene::MAX_SUBTITLES];
    int32_t iNumSubtitles;
    char szAnimPlay[cutscene::MAX_ANIM_NAMES][64];
    int32_t iNumAnimPlay;
    char szAnimPause[cutscene::MAX_ANIM_NAMES][64];
    int32_t iNumAnimPause;
    char szAnimStop[cutscene::MAX_ANIM_NAMES][64];
    int32_t iNumAnimStop;
    int32_t iNoShadowActor;
    int32_t iShadowActor;
    Timed fadeIn;
    Timed fadeOut;
    Timed flashIn;
    Timed flashOut;
    bool bBlack;
    char szPicture[451];
    float fDuration;
    float fTimeSpeed;
    strphase* pNext;
};

struct strscene {
    char szName[64];
    char szModel[128];
    char szActor[cutscene::MAX_ACTORS][128];
    char szActorWeapon[cutscene::MAX_ACTORS][64];
    char szFirstPhase[192];
    char szWorldOnEnd[128];
    char szSceneOnEnd[128];
    char szActionOnEnd[64];
    uint8_t bQuitOnEnd;
    strphase* pPhases;
    strscene* pNext;
};

namespace cutscene {

// The scene list: loading, look-ups and freeing.
class ScriptList {
  public:
    ScriptList() = default;
    ~ScriptList() { FreeAll(); }
    ScriptList(const ScriptList&) = delete;
    ScriptList& operator=(const ScriptList&) = delete;

    // Every "scripts\cutscenes\*.txt" in listing order (names beginning with
    // "." and directories skipped).
    void LoadAllScripts();
    // One file; a null path or a file that cannot be opened adds nothing.
    void LoadScript(const char* path);
    strscene* NewScene();
    static strphase* NewPhase(strscene* scene);
    strscene* FindScene(const char* name) const;
    static strphase* FindPhase(const strscene* scene, const char* name);
    void FreeAll();
    strscene* Head() const { return m_pHead; }

  private:
    strscene* m_pHead = nullptr;
};

} // namespace cutscene
