// The cut-scene runtime, `CCutScene` (global g_CutScene): plays the scenes of
// CutSceneScript.h. A started scene creates its camera guide and its cast
// (new models or prefabs, or objects borrowed from the world), and each frame
// puts the camera and the visible actors on the guide's sockets, until a
// phase runs out with no next phase or the player skips it after 5 s. The end
// puts the borrowed actors back, deletes what the scene created and runs what
// follows: a world, the next scene, an object action or the game's end.
// While a phase runs its fades, flashes, black screen and picture are drawn
// over the frame, its time speed is the global one and its grey flag turns
// the picture black and white.
//
// Lifetimes: the scripts live from start-up (LoadScripts) to shutdown
// (FreeRecords); the quads from each world's open (ResetWorld) to its close
// (Close), which also ends a running scene.
//
// Failure policy: a scene or phase that is not found starts nothing; a
// missing guide or unreadable camera socket is logged and the scene goes on.
#pragma once

#include <cstdint>

#include "app/ERect.h"
#include "app/Orientation.h"
#include "game/story/CutSceneScript.h"
#include "platform/math/Types.h"

struct SegmentHit;
struct ObjectRecord;

class CCutScene {
  public:
    static constexpr float SKIP_AFTER = 5.0f; // seconds into a scene
    static constexpr int CMD_USE = 18;
    static constexpr int CMD_MENU = 11;

    CCutScene() = default;
    virtual ~CCutScene() = default;
    CCutScene(const CCutScene&) = delete;
    CCutScene& operator=(const CCutScene&) = delete;

    // A scene runs while there is both a current scene and a current phase.
    bool IsRunning() const { return m_pCurrentScene && m_pCurrentPhase; }

    // A bullet's hit while a scene runs: true when one of the scene's actors
    // takes it. The scenes' timed shots are not built yet, so none does.
    bool OnBulletHit(const SegmentHit*) const { return false; }

    // ---- The game frame's calls ------------------------------------------------
    void LoadScripts() { m_Scripts.LoadAllScripts(); }
    void FreeRecords() { m_Scripts.FreeAll(); }
    // World open: the black and white quads over the screen.
    void ResetWorld();
    // World close: quads released, a running scene ended.
    void Close();
    void Update();
    void RenderOverlay();

    // ---- Scenes and phases -----------------------------------------------------------
    void StartScene(const char* name);
    void SwitchPhase(const char* name);
    void EndScene(bool stopMusic);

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

    cutscene::ScriptList m_Scripts;
    ObjectRecord* m_hGuide = nullptr;
    ObjectRecord* m_hActors[cutscene::MAX_ACTORS] = {};
    bool m_bActorFromWorld[cutscene::MAX_ACTORS] = {};
    math::Vec3 m_vSavedActorPosition[cutscene::MAX_ACTORS];
    orientation m_SavedActorOrientation[cutscene::MAX_ACTORS];
    ERect m_BlackQuad, m_WhiteQuad, m_PictureQuad;
    strscene* m_pCurrentScene = nullptr;
    strphase* m_pCurrentPhase = nullptr;
    float m_fPhaseTime = 0;
    // The current phase carries the keyword `black_white` (the picture goes
    // grey while it runs).
    uint8_t m_bPhaseBlackWhite = 0;
    float m_fSceneTime = 0;
    bool m_bMenuKeyLatch = false;

  private:
    void CreateActors();
    void StartActorAnimations();
    void PlaceOnSockets();
    void ReleaseActors();
    void RunEnd(const strscene& scene);
};

extern CCutScene g_CutScene;
