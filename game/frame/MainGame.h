// The game layer's frame: `CMainGame` (global g_MainGame) decides who runs,
// in which order and when. It opens and closes the game modules with each
// world, runs them every frame behind its gates (focus and start, "quit",
// "end_game"/"end_demo", the end sequence, the menu, the loading screen, the
// wait after a load), spreads the start of a level over its first frames
// (UpdateLevelStart) and keeps the level frame counter that most modules
// read to hold their work back at the start of a level.
//
// The fixed orders (world open, world close, the frame's world-active and
// closing stages) are tables of named steps; a test installs a step
// recorder that takes each step's name in place of its callee. Nothing here
// allocates per frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "app/ERect.h"
#include "platform/math/Types.h"

struct ItemDescription;
struct ObjectRecord;
struct SegmentHit;
namespace savecheck {
class Walk;
}

// One step of a fixed order: its name, the profiler id around it (0 for
// none), the callee, and the condition it runs on (null: always).
struct FrameStep {
    const char* name;
    int profilerId;
    void (*run)();
    bool (*when)();
};

class CMainGame {
  public:
    virtual ~CMainGame() = default;

    bool m_bGameStarted = false;
    // The music last asked for by name (a stop clears it): the save block
    // carries it while the stream plays, so that a load plays it again.
    char m_szMusic[256] = {};
    bool m_bEndSequence = false;
    float m_fEndSequenceTime = 0; // seconds since it began
    char m_szEndWorld[256] = {};
    double m_fFrameTime = 0; // this frame's time, seconds
    // Frames since the current world was opened; without a world, since the
    // program started. Set to LOAD_LEVEL_FRAME, the steps from 100 on run
    // again (for a save-game load).
    int32_t m_iLevelFrame = 0;
    // Frames since the camera was last held by a cinematic (the mouse keeps
    // the pitch level for the first five).
    int32_t m_iFramesSinceCinematic = 0;
    bool m_bCinematicLastFrame = false;

    // Game updates since the world opened, counted whether or not the world
    // runs (the renderer draws from the fifth on), and the hold byte: while
    // it is set, skinned meshes stay out of the base pass until more than
    // five have passed. The world open clears both; nothing sets the byte yet.
    uint32_t m_dwGameFrames = 0;
    uint8_t m_bHoldSkinMeshes = 0;
    // The current level's title and loading picture, from its level script
    // (null: none).
    const char* GetLevelTitle() const;
    const char* GetLevelLoadingPicture() const;

    // The level-start steps, by level frame.
    static constexpr int32_t PATHS_FRAME = 60, SELF_DELETE_FRAME = 100, LOADING_STEP_FRAME = 151,
                             PLANTS_FRAME = 199, LOADING_HOLD_FRAME = 200, LEVEL_START_FRAME = 201,
                             MENU_FRAME = 202, WORLD_SHOWN_FRAME = 205, SUBTITLE_FRAME = 220;
    // The player and the level scripts run only past this level frame.
    static constexpr int32_t PLAY_FRAME = 150;
    static constexpr int32_t LOAD_LEVEL_FRAME = 99;

    void StartUp();
    void Update();
    void PreRender() {}
    // The game's drawing inside the scene: the end sequence's fade, or the
    // loading bar's steps of the level's first frames, the HUD, the frame
    // rate and the debug overlays.
    void Render();
    void Shutdown();
    // Engine update, stage "EU: MainGame Pre": the player's view placement.
    void EarlyPlayerUpdate();
    // Key routing from the engine: no effect.
    void OnKey(uint32_t) {}
    // The world-open and world-close hooks of the engine's world start, and
    // the script world chosen at world start.
    void Init();
    void Destroy();
    void SelectScriptWorld();

    // The level start, on every frame the menu does not hold, with or
    // without a world.
    void UpdateLevelStart();
    // Level frame 60 of a loaded world: the path graph is read from the
    // world's path file; without one ("Nie ma sciezek!") each generator mesh
    // floods its path and is deleted, and the file is written. Then every
    // object named "generator_sciezek..." goes.
    void GeneratePaths();
    // A cinematic holds the camera: a scripted look or either letterbox.
    bool CinematicHeld() const;
    // Every object named "self_delete" goes (editor markers).
    void DeleteSelfDeleteObjects();
    // The level's subtitle, from the table of the demo's levels.
    void ShowLevelSubtitle();
    // The subtitle's text key of a world file (null: none).
    static const char* LevelSubtitleKey(const char* worldFile);
    // World open: every "sounds\weapons", "sounds\weapons\reload" and
    // "sounds\hero" wave (the player's hits, heartbeat, jumps and ladder
    // steps) and his voice ("voices\Hero\hero0*") go into the sound cache.
    void PrecacheWeaponSounds();
    // World open, after the chatter's: every "sounds\steps" wave and, unless
    // the chatter is switched off, each of its voice lines. Both play in the
    // middle of play, where a read from disk would stall the frame.
    void PrecacheFootstepsAndChatter();

    // The end sequence of an action's or a script's world change: the screen
    // fades to black for a second, then the named world is asked for (again
    // each frame until it starts). An empty name changes nothing; the world
    // open and close end it.
    void SetEndSequence(const char* name);
    void EndSequenceOff();
    // The fade's alpha: time x 255, held at black past the second.
    uint8_t EndFadeAlpha() const;
    void RenderEndFade();
    ERect m_EndFade; // the end sequence's black quad, made when first drawn

    // Music for cut-scenes, world start and scripts: the director plays the
    // file (null stops the music); the name is kept for the save block.
    void PlayMusic(const char* name, bool loop);
    // The game frame's save block: the music playing and the far plane.
    void Save(std::FILE* f);
    bool Load(std::FILE* f); // false for a block cut short: nothing applied
    static void CheckSave(savecheck::Walk& w);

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

    // The fixed orders.
    static std::span<const FrameStep> OpenSteps();
    static std::span<const FrameStep> CloseSteps();
    static std::span<const FrameStep> WorldActiveSteps();
    static std::span<const FrameStep> ClosingSteps();
    // Test seam: while set, each step of the fixed orders, the level start
    // and the gates reports its name here and its callee does not run.
    void (*m_pfnStepRecorder)(const char* name) = nullptr;

  private:
    void RunSteps(std::span<const FrameStep> steps);
    // A single named call outside the tables, recorded like a step.
    template <class F> void Step(const char* name, F&& callee) {
        if (m_pfnStepRecorder)
            m_pfnStepRecorder(name);
        else
            callee();
    }
};

extern CMainGame g_MainGame;

// Set by CMainGame::Init while the intro world ("worlds\intro.w") is open,
// cleared at world end.
extern bool IntroWorldRunning;
