// The game layer's frame: `CMainGame` (global g_MainGame) runs the game
// modules each frame and keeps the level frame counter that most of them read
// to hold their work back at the start of a level. Of the game frame, the
// modules that exist run, with the end sequence of a world change; the rest
// comes with the game layer.
#pragma once

#include <cstdint>

#include "app/ERect.h"
#include "platform/math/Types.h"

struct ItemDescription;
struct ObjectRecord;
struct SegmentHit;

class CMainGame {
  public:
    virtual ~CMainGame() = default;

    int32_t m_iLevelFrame = 0; // frames since the current world was opened
    // Game updates since the world opened, counted whether or not the world
    // runs (the renderer draws from the fifth on), and the hold byte: while
    // it is set, skinned meshes stay out of the base pass until more than
    // five have passed. The world open clears both; nothing sets the byte yet.
    uint32_t m_dwGameFrames = 0;
    uint8_t m_bHoldSkinMeshes = 0;
    // The current level's title and loading picture (null: none; the level
    // descriptions are not built yet).
    const char* GetLevelTitle() const { return nullptr; }
    const char* GetLevelLoadingPicture() const { return nullptr; }
    // Frames since the camera was last held by a cinematic (the mouse keeps
    // the pitch level for the first five).
    int32_t m_iFramesSinceCinematic = 0;

    // The frame hooks the main loop and the frame driver call: the one-time
    // start after the first frame, the per-frame update (counts the level's
    // frames while a world is loaded), the work before the scene and inside
    // it, and the release of the game's records at device release. Of the
    // level start these steps are here: the path graph at level frame 60
    // (GeneratePaths), the loading screen's (nine steps of the bar at 151;
    // at 201 the "level_start" object's action, the screen's resources
    // released and the path probes deleted) and its last one: at level frame
    // 205 of a loaded world the engine starts showing the world (the sky is
    // drawn from then).
    static constexpr int32_t WORLD_SHOWN_FRAME = 205;
    void StartUp();
    void Update();
    // The camera stages of the update: the Bezier camera while it is active,
    // else the camera's own step and the follow (OBE) camera in the player's
    // stage. False when the rest of the frame's update must not run.
    bool UpdateCameras();
    double m_fFrameTime = 0; // this frame's time, seconds
    void PreRender() {}
    // The game's drawing inside the scene: the end sequence's fade, the
    // loading bar's steps of the level's first frames and the debug overlays.
    void Render();
    void Shutdown();
    bool m_bStartedUp = false;
    ERect m_EndFade; // the end sequence's black quad, made when first drawn
    // Engine update, stage "EU: MainGame Pre": the player's view placement.
    void EarlyPlayerUpdate();
    // Key routing from the engine: no effect.
    void OnKey(uint32_t) {}
    // The world-open and world-close hooks of the engine's world start, and
    // the script world chosen at world start.
    void Init();
    void Destroy();
    // World open: every "sounds\weapons" and "sounds\weapons\reload" wave
    // and the heartbeat go into the sound cache.
    void PrecacheWeaponSounds();
    void SelectScriptWorld() {}
    // Level frame 60 of a loaded world: the path graph is read from the
    // world's path file; without one ("Nie ma sciezek!") each generator mesh
    // floods its path and is deleted, and the file is written. Then every
    // object named "generator_sciezek..." goes. At frame 201 the object
    // "level_start" runs its action and the path probes are deleted.
    void GeneratePaths();
    // The end sequence of an action's or a script's world change: the screen
    // fades to black for a second, then the named world is asked for (again
    // each frame until it starts). An empty name changes nothing; the world
    // open and close end it.
    void SetEndSequence(const char* name);
    void EndSequenceOff();
    void RenderEndFade();
    bool m_bEndSequence = false;
    float m_fEndSequenceTime = 0; // seconds since it began
    char m_szEndWorld[256] = {};
    // Music for cut-scenes, world start and scripts: the director plays the
    // file (null stops the music). The remembered name is never filled.
    void PlayMusic(const char* name, bool loop);
    char m_szMusic[256] = {};

    // A bullet's hit, whoever fired it: the player takes his own, a world
    // object is pushed, reacts, and shows the surface's impact effect, the
    // bullet mark and sometimes a ricochet. Hits during a cut-scene go to
    // the scene first, then the characters and the player.
    void OnBulletHit(const ItemDescription* weapon, const SegmentHit* hit, ObjectRecord* shooter, int32_t,
                     int32_t, float damage);
    static constexpr float BULLET_PUSH = 1000.0f, IMPACT_LIFT = 8.0f, RICOCHET_DISTANCE = 640.0f,
                           RICOCHET_RANGE = 1024.0f;

    // An explosion in the world: the player takes it, then the characters.
    // The last one is kept.
    void OnExplosion(const math::Vec3& position, float power);
    math::Vec3 m_vLastExplosion;
    float m_fLastExplosionPower = 0;
    // The mission is lost (a protected character killed: reason 1); the
    // reason is kept in MissionFailedReason beside MissionFailed.
    void SetMissionFailed(int32_t reason);
};

extern CMainGame g_MainGame;

// Set by CMainGame::Init while the intro world ("worlds\intro.w") is open,
// cleared at world end.
extern bool IntroWorldRunning;
