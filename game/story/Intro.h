// The opening of the game in "worlds\intro.w": `Intro` (global g_Intro), a
// hard-coded sequence of three scenes rather than a cut-scene script. It
// animates named objects of the world, moves the camera along straight dolly
// lines towards look-at targets, plays narration lines with subtitles, types
// captions, changes the music and finally asks for "worlds\level_01.w".
// Scene 1 leads into scene 2, which ends the intro; scene 3 is started only
// by the console's "Intro 3".
//
// Lifetimes: one object for the whole run. The world's open starts scene 1
// (OnEnterWorld); the game frame runs Update while the intro is active. The
// dolly's objects are looked up by name when a scene sets the dolly.
//
// Failure policy: an object the world lacks is named once in the console
// ("Intro: no object NAME") and whatever needed it is skipped; so are an
// animation its model lacks and a music file that is not there, each with
// its line. The stages keep their times whatever is missing.
//
// The field of view: the intro writes the current one only (CurrentFOV),
// never the option FOV that every world's open copies into it, so the value
// it leaves does not become the player's in the levels after it. While the
// intro is active the camera's own step leaves CurrentFOV alone.
#pragma once

#include <cstdint>

#include "app/Orientation.h"
#include "platform/math/Types.h"

struct ObjectRecord;

namespace intro {

// What the intro does to the world and the sound, one call each: the game's
// own by default, a test's recorder where a test installs one.
struct Calls {
    ObjectRecord* (*Find)(const char* name);
    bool (*HasAnimation)(ObjectRecord* h, const char* name);
    void (*Animate)(ObjectRecord* h, const char* name, bool loop, float blend, float speed);
    bool (*AnimationFinished)(ObjectRecord* h);
    void (*Position)(ObjectRecord* h, math::Vec3* out);
    bool (*Socket)(ObjectRecord* h, const char* socket, math::Vec3* position, orientation* o);
    void (*StartBezier)(ObjectRecord* h);
    void (*ObjectSound)(ObjectRecord* h, const char* file, float range);
    void (*PlaySoundOnce)(const char* file, float volume);
    bool (*FileExists)(const char* file);
    // Null stops the music.
    void (*PlayMusic)(const char* file);
    void (*StartHeroDialogue)(const char* name);
    bool (*HeroDialogueActive)();
    void (*StartWorld)(const char* name);
    int32_t (*LevelFrame)();
};

// The game's own calls.
Calls GameCalls();

// A narration line: its key and the scene time it waits for.
struct Line {
    const char* key;
    float time;
};
inline constexpr int NUM_SCENE1_LINES = 8;
extern const Line kScene1Lines[NUM_SCENE1_LINES];

} // namespace intro

class Intro {
  public:
    static constexpr int32_t BLACK_FRAMES = 250;
    static constexpr int NUM_ONCE = 3;
    static constexpr int MAX_REPORTED = 16;

    Intro();
    virtual ~Intro() = default;

    // The intro world's open: "hero_scene_3" and "ponton_scene_3" start their
    // loop, then scene 1 with the screen going black.
    void OnEnterWorld();
    // Scenes 1..3: clocks, flags and the dolly cleared, active, scene n,
    // stage 0; scene 1 also fades to black over 0.1 s. Other numbers do
    // nothing.
    void StartScene(int n);
    // The frame: the current scene's step, then the dolly's.
    void Update();
    // When the named object's animation has ended, one of the three idles at
    // random, not looping, blend 0.2, speed 0.9 to 1.2.
    void PlayRandomIdle(const char* name);
    // The camera moves from start towards end at `speed` units a second,
    // looking at the target; the objects are looked up now.
    void SetDolly(const char* start, const char* end, float speed, const char* target);

    // Test seam: the calls the intro makes; GameCalls() unless replaced.
    intro::Calls m_Calls;

    bool m_bActive = false;
    float m_fSceneTime = 0;
    float m_fStageTime = 0;
    int32_t m_iStage = 0;
    int32_t m_iLine = 0;
    float m_fFrameTime = 0;
    bool m_bOnce[NUM_ONCE] = {}; // [0]: the scene's caption is shown
    ObjectRecord* m_hDollyStart = nullptr;
    ObjectRecord* m_hDollyEnd = nullptr;
    ObjectRecord* m_hDollyTarget = nullptr;
    float m_fDollySpeed = 0;
    float m_fDollyProgress = 0;
    int32_t m_iScene = 0;

  private:
    void UpdateScene1();
    void UpdateScene2();
    void UpdateScene3();
    void UpdateDolly();
    void NextStage(int32_t stage);
    // Per-frame clocks, the letterbox and the scene's field of view.
    void Advance(float fov);

    // Object work by name; a missing object is reported once.
    ObjectRecord* Find(const char* name);
    void Animate(const char* name, const char* animation, bool loop, float blend = 0.0f, float speed = 1.0f);
    void StartBezier(const char* name);
    void ObjectSound(const char* name, const char* file, float range);
    void Narrate(const char* key);
    void Music(const char* file);
    void Caption(const char* key);
    void End(float fov);

    // The names already reported missing (string literals, by address).
    const char* m_Reported[MAX_REPORTED] = {};
    int m_iReported = 0;
};

extern Intro g_Intro;
