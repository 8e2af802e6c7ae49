// The cut-scene runtime, `CCutScene` (global g_CutScene): plays the scenes of
// CutSceneScript.h. A started scene creates its camera guide and its cast
// (new models or prefabs, or objects borrowed from the world), and each frame
// puts the camera and the visible actors on the guide's sockets, until a
// phase runs out with no next phase or the player skips it after 5 s. The end
// puts the borrowed actors back, deletes what the scene created and runs what
// follows: a world, the next scene, an object action or the game's end.
// While a scene runs the HUD's hard letterbox (`WideScreen`) is up, hiding
// the HUD; while a phase runs its fades, flashes, black screen and picture
// are drawn over the frame, its time speed is the global one and its grey
// flag turns the picture black and white.
//
// Lifetimes: the scripts live from start-up (LoadScripts) to shutdown
// (FreeRecords); the quads from each world's open (ResetWorld) to its close
// (Close), which also ends a running scene.
//
// A phase's timed events fall due when the phase time reaches them: camera
// jumps, effects on the guide's and the actors' sockets, actors' shots with
// their tracers, kills that drop the victim as a rag-doll, voices that follow
// guide sockets, subtitles. Blood, carried meshes and attachments act every
// frame. What the phase borrowed (attached objects, endless effects) goes
// back at its end.
//
// Failure policy: a scene or phase that is not found starts nothing; a
// missing guide or unreadable camera socket is logged and the scene goes on.
// An event whose actor, socket, weapon or effect is missing is logged and
// stays pending, so it is tried (and logged) again each frame.
#pragma once

#include <cstdint>

#include "app/ERect.h"
#include "app/Orientation.h"
#include "game/story/CutSceneScript.h"
#include "platform/math/Types.h"

struct FxInstance;
struct ItemDescription;
struct ObjectRecord;
struct SegmentHit;
struct strSound;

class CCutScene {
  public:
    static constexpr float SKIP_AFTER = 5.0f; // seconds into a scene
    static constexpr int CMD_USE = 18;
    static constexpr int CMD_MENU = 11;
    static constexpr int MAX_VOICES = 64;
    static constexpr int MAX_ENDLESS_FX = 256;
    static constexpr int KEPT_ENDLESS_FX = 255;
    static constexpr float SHOT_SOUND_RANGE = 8192.0f;
    static constexpr float VOICE_RANGE = 60000.0f;
    static constexpr float HIT_SOUND_RANGE = 1024.0f;
    static constexpr float TRACER_LIFE = 5.0f;
    static constexpr uint32_t TRACER_FLAGS = 129;
    static constexpr const char* BLOOD_FX = "z_emiter_dymek_krew";
    static constexpr const char* BODY_HIT_FX = "krew0";

    CCutScene() = default;
    virtual ~CCutScene() = default;
    CCutScene(const CCutScene&) = delete;
    CCutScene& operator=(const CCutScene&) = delete;

    // A scene runs while there is both a current scene and a current phase.
    bool IsRunning() const { return m_pCurrentScene && m_pCurrentPhase; }

    // A bullet's hit while a scene runs: true when one of the scene's actors
    // takes it (it bleeds with the weapon's body-hit effect and a hit sound).
    bool OnBulletHit(const ItemDescription* weapon, const SegmentHit* hit) const;

    // ---- The game frame's calls ------------------------------------------------
    void LoadScripts() { m_Scripts.LoadAllScripts(); }
    void FreeRecords() { m_Scripts.FreeAll(); }
    // World open: the black and white quads over the screen.
    void ResetWorld();
    // World close: quads released, a running scene ended without what
    // follows its end (no world, scene, action or quit).
    void Close();
    void Update();
    void RenderOverlay();

    // ---- Scenes and phases -----------------------------------------------------------
    void StartScene(const char* name);
    void SwitchPhase(const char* name);
    void EndScene(bool stopMusic) { Finish(stopMusic, true); }

    // True while the menu key that skipped a scene is still held: the
    // player's menu command waits for it to be let go.
    bool MenuKeyConsumed();

    // The quads' colour for a phase at a phase time (both 0 when neither
    // quad shows).
    struct Overlay {
        bool bBlack = false;
        bool bWhite = false;
        uint32_t dwColor = 0;
    };
    static Overlay OverlayAt(const strphase& phase, float time);

    struct VoiceSlot {
        bool bActive;
        strSound* pSound;
        char szSocket[64];
    };

    cutscene::ScriptList m_Scripts;
    ObjectRecord* m_hGuide = nullptr;
    ObjectRecord* m_hActors[cutscene::MAX_ACTORS] = {};
    bool m_bActorFromWorld[cutscene::MAX_ACTORS] = {};
    math::Vec3 m_vSavedActorPosition[cutscene::MAX_ACTORS];
    orientation m_SavedActorOrientation[cutscene::MAX_ACTORS];
    FxInstance* m_pEndlessFx[MAX_ENDLESS_FX] = {};
    int m_iNumEndlessFx = 0;
    ERect m_BlackQuad, m_WhiteQuad, m_PictureQuad;
    VoiceSlot m_Voices[MAX_VOICES] = {};
    strscene* m_pCurrentScene = nullptr;
    strphase* m_pCurrentPhase = nullptr;
    float m_fPhaseTime = 0;
    math::Vec3 m_vSavedAttachedPosition[cutscene::MAX_ATTACHED];
    orientation m_SavedAttachedOrientation[cutscene::MAX_ATTACHED];
    bool m_bAttachedSaved[cutscene::MAX_ATTACHED] = {};
    // The current phase carries the keyword `black_white` (the picture goes
    // grey while it runs).
    uint8_t m_bPhaseBlackWhite = 0;
    float m_fSceneTime = 0;
    bool m_bMenuKeyLatch = false;

    // A kill's push of the victim away from the killer, of a random
    // strength (two draws of the generator).
    static math::Vec3 KillPush(const math::Vec3& victim, const math::Vec3& killer);

    // The voices: started at a guide socket, moved with it each frame,
    // deleted when finished; all stopped at the scene's end.
    void StartVoice(const char* file, const char* socket);
    void UpdateVoices();
    void StopAllVoices();

  private:
    void CreateActors();
    void StartActorAnimations();
    void PlaceOnSockets();
    void PlaceCarriedMeshes();
    void RunTimedEvents();
    void PlaceAttachments();
    void EndPhase();
    bool Shoot(const strphase::Shot& shot);
    bool Kill(const strphase::Kill& kill);
    bool StartActorFx(const strphase::ActorFx& fx);
    ObjectRecord* Actor(int32_t index) const {
        return index >= 0 && index < cutscene::MAX_ACTORS ? m_hActors[index] : nullptr;
    }
    void ReleaseActors();
    void Finish(bool stopMusic, bool runFollowUps);
    void RunEnd(const strscene& scene);
};

extern CCutScene g_CutScene;
