/*
 * Drives the three-scene intro cinematic as stage machines: each frame Update runs the current
 * scene's step and then moves the dolly camera. Every scene frame adds the frame time to two
 * clocks: m_fSceneTime, reset by StartScene, and m_fStageTime, reset by NextStage. Each stage
 * waits on one of these clocks, or on an animation or dialogue, before it cues the next shots.
 * Scene 1 hands over to scene 2, and scenes 2 and 3 each finish through End, which starts the
 * first level. Every call into the world, sound or game goes through the Calls table that
 * GameCalls fills.
 */
#include "game/story/Intro.h"

#include <cstdio>
#include <cstring>

#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/story/DialogueMgr.h"
#include "game/ui/Panel.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "sound/SoundMgr.h"
#include "world/BezierMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/ObjectApi.h"

Intro g_Intro;

namespace intro {

// Scene 1's narration, with times in seconds on the scene clock. The times must rise, because
// UpdateScene1 only ever checks the next unplayed line.
const Line kScene1Lines[NUM_SCENE1_LINES] = {{"IT01", 6.0f},  {"IT02", 7.5f},  {"IT03", 9.5f},
                                             {"IT04", 12.0f}, {"IT05", 22.2f}, {"IT06", 23.4f},
                                             {"IT07", 34.2f}, {"IT08", 37.0f}};

// Binds each hook of Calls to the engine, sound, dialogue and game globals. The Intro constructor
// takes its table from here, so the scene code reaches the game only through these lambdas.
Calls GameCalls() {
    Calls c;
    c.Find = [](const char* name) { return g_Engine.FindObjectByName(name); };
    c.HasAnimation = [](ObjectRecord* h, const char* name) { return ObjectHasAnimation(h, name); };
    c.Animate = [](ObjectRecord* h, const char* name, bool loop, float blend, float speed) {
        SetObjectAnimation(h, name, loop, blend, speed);
    };
    c.AnimationFinished = [](ObjectRecord* h) { return IsObjectAnimationFinished(h); };
    c.Position = [](ObjectRecord* h, math::Vec3* out) { GetObjectPosition(h, out); };
    c.Socket = [](ObjectRecord* h, const char* socket, math::Vec3* position, orientation* o) {
        return ReadObjectSocket(h, socket, position, o);
    };
    c.StartBezier = [](ObjectRecord* h) { StartObjectBezierMoving(h); };
    c.ObjectSound = [](ObjectRecord* h, const char* file, float range) {
        SetObjectSound(h, file, range, "");
    };
    c.PlaySoundOnce = [](const char* file, float volume) { g_SoundMgr.PlaySoundOnce(file, volume, 0.0f); };
    c.FileExists = [](const char* file) { return os::FileExists(file); };
    c.PlayMusic = [](const char* file) { g_MainGame.PlayMusic(file, file != nullptr); };
    c.StartHeroDialogue = [](const char* name) { StartHeroDialogue(name); };
    c.HeroDialogueActive = [] { return g_DialogueMgr.m_bHeroActive; };
    c.StartWorld = [](const char* name) { g_Engine.SetWorldToStart(name); };
    c.LevelFrame = [] { return g_MainGame.m_iLevelFrame; };
    return c;
}

} // namespace intro

namespace {

// PlayRandomIdle picks from these with os::Rand() % 3, so the array must keep exactly three
// entries.
constexpr const char* kIdles[3] = {"stoi_ak47", "stoi_3", "stoi_4"};
constexpr const char* kFirstLevel = "worlds\\level_01.w";
constexpr const char* kHeliSound = "sounds\\pojazdy\\heli.wav";
// Stage 4 of scene 2 gives the helicopters' sound a range of 800000. Stage 8 sets the same sound
// again with a range of 1.
constexpr float kHeliRange = 800000.0f, kHeliRangeOff = 1.0f;
// The fades from black of scene 2 whose length the sequence leaves open.
constexpr float kSceneFade = 1.0f;

// A direction divided by its length, a length of 0 counting as 1.
math::Vec3 Unit(const math::Vec3& v) {
    // A zero vector comes back as zero rather than as a division by zero. For example, a dolly
    // whose start and end objects coincide stays at its start.
    const float length = math::Vec3Length(v);
    return v * (1.0f / (length == 0.0f ? 1.0f : length));
}

// Scene 2's fields of view by stage: 0 where the stage gives none.
float Scene2Fov(int32_t stage) {
    // Stages 0 to 8 keep the 1.0 that Advance sets. Stage 10 never occurs, because stage 9 moves
    // straight to 11.
    switch (stage) {
    case 9:
        return 0.5f;
    case 11:
        return 0.7f;
    case 12:
    case 13:
    case 14:
        return 0.8f;
    default:
        return 0.0f;
    }
}

} // namespace

Intro::Intro() : m_Calls(intro::GameCalls()) {}

// Emptying the reported list lets names missing in this world be printed again.
void Intro::OnEnterWorld() {
    g_Console.Print("Intro.OnEnterWorld");
    m_iReported = 0;
    Animate("hero_scene_3", "scena_3", true);
    Animate("ponton_scene_3", "scena_3", true);
    StartScene(1);
}

void Intro::StartScene(int n) {
    // Any other number is ignored, and the current scene keeps running.
    if (n < 1 || n > 3) return;
    m_fSceneTime = 0;
    m_fStageTime = 0;
    // The one-shot flags are shared by all scenes: scene 1 uses the first and scene 2 the second.
    for (bool& once : m_bOnce)
        once = false;
    m_bActive = true;
    m_iScene = n;
    m_iStage = 0;
    // A dolly left from an earlier scene or world would fight scene 1's
    // socket camera, its handles naming whatever now fills their slots.
    m_hDollyStart = m_hDollyEnd = m_hDollyTarget = nullptr;
    m_fDollyProgress = 0;
    // Only scene 1 starts from black. Scenes 2 and 3 fade in themselves at their stage 0.
    if (n == 1) g_Panel.FadeOut(0.1f);
}

void Intro::Update() {
    m_fFrameTime = float(g_Engine.m_fFrameTime);
    switch (m_iScene) {
    case 1:
        UpdateScene1();
        break;
    case 2:
        UpdateScene2();
        break;
    case 3:
        UpdateScene3();
        break;
    default:
        break;
    }
    // Runs after the scene step, so a SetDolly made this frame already places the camera this
    // frame.
    UpdateDolly();
}

void Intro::NextStage(int32_t stage) {
    m_iStage = stage;
    m_fStageTime = 0;
}

// Sets both clocks, the soft letterbox and the field of view on each scene frame. Scene 2 may then
// replace the field of view from Scene2Fov.
void Intro::Advance(float fov) {
    m_fSceneTime += m_fFrameTime;
    m_fStageTime += m_fFrameTime;
    g_Panel.m_bSoftLetterbox = true;
    CurrentFOV = fov;
}

void Intro::UpdateScene1() {
    // The world shows only once its first frames have settled.
    if (m_Calls.LevelFrame() < BLACK_FRAMES) {
        g_Panel.FadeOut(0.01f);
        return;
    }
    Advance(0.7f);
    if (m_fSceneTime > 1.0f && !m_bOnce[0]) {
        Caption(">IS00");
        m_bOnce[0] = true;
    }
    // Stage 0 runs once on the first counted frame. Stage 1 then holds the first shot for 5.5
    // seconds.
    if (m_iStage == 0) {
        Music("music\\intro01.ogg");
        Animate("hero_scene_1", "scena_1", false);
        Animate("cam_scene_1", "scene_1", false);
        NextStage(1);
    } else if (m_iStage == 1 && m_fStageTime > 5.5f) {
        NextStage(2);
        m_iLine = 0;
    }
    // One line a frame at most, so that two never start together.
    if (m_iStage >= 2 && m_iLine < intro::NUM_SCENE1_LINES &&
        m_fSceneTime > intro::kScene1Lines[m_iLine].time)
        Narrate(intro::kScene1Lines[m_iLine++].key);
    // Stage 2 waits until the first three lines have started (at 6, 7.5 and 9.5 seconds) and then
    // fades in over 5 seconds. The later lines keep playing through stages 3 and 4 by the check
    // above.
    if (m_iStage == 2) {
        if (m_iLine >= 3) {
            g_Panel.FadeIn(5.0f);
            NextStage(3);
        }
    } else if (m_iStage == 3) {
        // The camera copies the socket of the scene camera object every frame. A missing object or
        // socket leaves the camera where it was.
        if (ObjectRecord* cam = Find("cam_scene_1")) {
            math::Vec3 eye;
            orientation o;
            if (m_Calls.Socket(cam, "cam_scene_1", &eye, &o)) {
                g_Camera.SetPosition(eye);
                g_Camera.SetOrientation(o);
            }
        }
        ObjectRecord* hero = Find("hero_scene_1");
        // A missing hero ends the stage at once instead of holding the intro forever.
        if (!hero || m_Calls.AnimationFinished(hero)) {
            NextStage(4);
            g_Panel.FadeOut(2.0f);
        }
    } else if (m_iStage == 4 && m_fStageTime > 2.0f) {
        // Stage 4 waits out its 2-second fade to black before scene 2 begins.
        CurrentFOV = 1.0f;
        g_Panel.AddMessage("");
        StartScene(2);
    }
}

void Intro::UpdateScene2() {
    Advance(1.0f);
    if (const float fov = Scene2Fov(m_iStage); fov > 0.0f) CurrentFOV = fov;
    PlayRandomIdle("t01");
    PlayRandomIdle("t02");
    PlayRandomIdle("t06");
    PlayRandomIdle("p104");
    // From stage 12 on, t07 returns to a looping stoi_mp5 once its non-looping patrzy_w_dal from
    // stage 9 has finished.
    if (m_iStage >= 12 && m_iStage <= 14) {
        ObjectRecord* t07 = Find("t07");
        if (t07 && m_Calls.AnimationFinished(t07)) Animate("t07", "stoi_mp5", true, 0.6f);
    }
    // Each wait counts from the start of its stage, so the cues add up. For example, it09 plays
    // about 1 second into scene 2 and it10 about 7 seconds after that.
    const float t = m_fStageTime;
    switch (m_iStage) {
    case 0:
        Music("music\\intro02.ogg");
        g_Panel.FadeIn(kSceneFade);
        StartBezier("target0");
        SetDolly("Cam0_0", "Cam0_1", 400.0f, "target0");
        Caption(">IS01");
        for (const char* name : {"t01", "t02", "p104"})
            Animate(name, "stoi_ak47", false);
        for (const char* name : {"t03", "t04", "t06"})
            Animate(name, "stoi_ak47", true);
        Animate("t05", "grzebie_przy_rakiecie", true);
        NextStage(1);
        break;
    case 1:
        if (t > 1.0f) {
            Narrate("it09");
            NextStage(2);
        }
        break;
    case 2:
        if (t >= 7.0f) {
            Narrate("it10");
            g_Panel.FadeIn(kSceneFade);
            StartBezier("t03");
            StartBezier("t04");
            Animate("t03", "idzie_ak47", true);
            Animate("t04", "sprint_srodek_ak47", true);
            SetDolly("cam1_0", "cam1_1", 24.0f, "target1");
            NextStage(3);
        }
        break;
    case 3:
        if (t >= 6.0f) {
            Narrate("it11");
            g_Panel.FadeIn(kSceneFade);
            SetDolly("cam2_0", "cam2_1", 120.0f, "wyrzutnia");
            Animate("wyrzutnia", "stoi_opuszczona", true);
            m_Calls.PlaySoundOnce("sounds\\pojazdy\\wyrzutnia_rakiet_01.wav", 0.6f);
            NextStage(4);
        }
        break;
    case 4:
        // The launcher starts aiming 3 seconds into stage 4. The flag stops the animation from
        // restarting on every later frame until the stage ends at 11 seconds.
        if (t >= 3.0f && !m_bOnce[1]) {
            Animate("wyrzutnia", "ustawia_sie", false);
            m_bOnce[1] = true;
        }
        if (t >= 11.0f) {
            Narrate("it12");
            SetDolly("cam3_0", "cam3_1", 400.0f, "target3");
            Animate("rotory1", "kreci", true);
            Animate("rotory2", "kreci", true);
            for (const char* heli : {"heli1", "heli2"}) {
                StartBezier(heli);
                ObjectSound(heli, kHeliSound, kHeliRange);
            }
            g_Panel.FadeIn(kSceneFade);
            NextStage(5);
        }
        break;
    case 5:
        if (t >= 8.5f) {
            Narrate("it13");
            NextStage(6);
        }
        break;
    case 6:
        if (t >= 3.0f) {
            Narrate("it14");
            NextStage(7);
        }
        break;
    case 7:
        if (t >= 3.0f) {
            Music("music\\the_danger.ogg");
            Narrate("it15");
            g_Panel.FadeIn(kSceneFade);
            SetDolly("cam4_0", "cam4_1", 2.0f, "target4");
            NextStage(8);
        }
        break;
    case 8:
        if (t >= 8.5f) {
            Narrate("it16");
            SetDolly("cam5_0", "cam5_1", 22.0f, "target5");
            Animate("t07", "stoi_mp5", true);
            Animate("t08", "idzie_mp5", true);
            StartBezier("t08");
            Animate("p102", "stoi_mp5", true);
            Animate("p103", "stoi_mp5", true);
            Animate("p101", "grzebie_przy_rakiecie", true);
            ObjectSound("heli1", kHeliSound, kHeliRangeOff);
            ObjectSound("heli2", kHeliSound, kHeliRangeOff);
            g_Panel.FadeIn(0.5f);
            NextStage(9);
        }
        break;
    case 9:
        if (t >= 4.0f) {
            SetDolly("cam51_0", "cam51_1", 32.0f, "target51");
            Animate("t07", "patrzy_w_dal", false);
            g_Panel.FadeIn(0.5f);
            NextStage(11);
        }
        break;
    case 11:
        if (t >= 4.5f) {
            SetDolly("cam52_0", "cam52_1", 30.0f, "target52");
            Narrate("it17");
            NextStage(12);
        }
        break;
    case 12:
        if (t >= 4.8f) {
            Narrate("it18");
            NextStage(13);
        }
        break;
    case 13:
        if (t >= 2.0f) {
            Narrate("it19");
            g_Panel.FadeOut(2.0f);
            NextStage(14);
        }
        break;
    case 14:
        // The fade to black started in stage 13 gets 3 seconds before the fade-in and End.
        if (t >= 3.0f) {
            g_Panel.FadeIn(1.0f);
            End(1.0f);
        }
        break;
    default:
        break;
    }
}

void Intro::UpdateScene3() {
    Advance(0.8f);
    switch (m_iStage) {
    case 0:
        Music("music\\intro03.ogg");
        g_Panel.FadeIn(1.0f);
        SetDolly("Cam6_0", "Cam6_1", 4.0f, "target6");
        Caption(">IS02");
        Animate("hero_scene_3", "scena_3", true);
        Animate("ponton_scene_3", "scena_3", true);
        NextStage(1);
        break;
    case 1:
        if (m_fStageTime > 1.0f) {
            Narrate("it20");
            NextStage(2);
        }
        break;
    case 2:
        if (m_fStageTime > 4.0f) {
            m_Calls.StartHeroDialogue("i_start");
            NextStage(3);
        }
        break;
    case 3:
        // The 12 seconds count from the start of the dialogue. Stage 4 then waits for the dialogue
        // to end, so the fade never cuts off a line.
        if (m_fStageTime >= 12.0f) {
            SetDolly("Cam7_0", "Cam7_1", 12.0f, "target7");
            NextStage(4);
        }
        break;
    case 4:
        if (!m_Calls.HeroDialogueActive()) {
            g_Panel.FadeOut(1.0f);
            NextStage(5);
        }
        break;
    case 5:
        if (m_fStageTime > 2.0f) {
            g_Panel.m_bSoftLetterbox = false;
            End(1.1f);
        }
        break;
    default:
        break;
    }
}

// Passing nullptr to PlayMusic stops the intro's music before the first level is requested.
void Intro::End(float fov) {
    CurrentFOV = fov;
    m_Calls.PlayMusic(nullptr);
    WideScreen = false;
    m_bActive = false;
    m_Calls.StartWorld(kFirstLevel);
}

void Intro::UpdateDolly() {
    if (!m_hDollyStart || !m_hDollyEnd || !m_hDollyTarget) return;
    // Progress is a distance in world units. At speed 400, two seconds put the eye 800 units from
    // the start along the line toward the end object.
    m_fDollyProgress += m_fDollySpeed * m_fFrameTime;
    math::Vec3 start, end, target;
    m_Calls.Position(m_hDollyStart, &start);
    m_Calls.Position(m_hDollyEnd, &end);
    m_Calls.Position(m_hDollyTarget, &target);
    // No stop at the end object: the line goes on at the same speed.
    const math::Vec3 eye = start + Unit(end - start) * m_fDollyProgress;
    g_Camera.SetPosition(eye);
    orientation o;
    // The camera is re-aimed every frame, so it follows a target that moves along its own bezier,
    // such as target0 in scene 2.
    o.InitDirection(Unit(target - eye));
    g_Camera.SetOrientation(o);
}

// Any name not found leaves its handle null, and UpdateDolly then holds the camera still for this
// whole shot.
void Intro::SetDolly(const char* start, const char* end, float speed, const char* target) {
    m_hDollyStart = Find(start);
    m_hDollyEnd = Find(end);
    m_hDollyTarget = Find(target);
    m_fDollySpeed = speed;
    m_fDollyProgress = 0;
}

void Intro::PlayRandomIdle(const char* name) {
    ObjectRecord* h = Find(name);
    // A new idle is picked only when the current animation has finished, so each idle plays to its
    // end at a randomly varied speed.
    if (!h || !m_Calls.AnimationFinished(h)) return;
    const char* idle = kIdles[os::Rand() % 3];
    const float speed = 0.9f + RandomFloat(0.3f);
    Animate(name, idle, false, 0.2f, speed);
}

ObjectRecord* Intro::Find(const char* name) {
    if (ObjectRecord* h = m_Calls.Find(name)) return h;
    // A name is printed only once while it is in the list. Once MAX_REPORTED names are stored, any
    // further missing name is printed on every call. The list keeps the caller's pointer, so names
    // must outlive it; every caller here passes a literal.
    for (int i = 0; i < m_iReported; ++i)
        if (std::strcmp(m_Reported[i], name) == 0) return nullptr;
    if (m_iReported < MAX_REPORTED) m_Reported[m_iReported++] = name;
    g_Console.Print2("Intro: no object ", name);
    return nullptr;
}

void Intro::Animate(const char* name, const char* animation, bool loop, float blend, float speed) {
    ObjectRecord* h = Find(name);
    if (!h) return;
    // A missing animation is printed on every call, since only missing objects are remembered.
    if (!m_Calls.HasAnimation(h, animation)) {
        g_Console.Print3(name, ": no animation ", animation);
        return;
    }
    m_Calls.Animate(h, animation, loop, blend, speed);
}

void Intro::StartBezier(const char* name) {
    if (ObjectRecord* h = Find(name)) m_Calls.StartBezier(h);
}

void Intro::ObjectSound(const char* name, const char* file, float range) {
    if (ObjectRecord* h = Find(name)) m_Calls.ObjectSound(h, file, range);
}

void Intro::Narrate(const char* key) {
    // snprintf cuts off a key that is too long. The label holds '>' plus at most 14 characters of
    // the key.
    char file[64], label[16];
    std::snprintf(file, sizeof file, "voices\\Dialogues\\%s.wav", key);
    std::snprintf(label, sizeof label, ">%s", key);
    m_Calls.PlaySoundOnce(file, 1.0f);
    g_Panel.AddMessage(g_TextMgr.GetText(label));
}

void Intro::Music(const char* file) {
    // A missing file is only reported, and PlayMusic is still asked to play it.
    if (!m_Calls.FileExists(file)) g_Console.Print2("Intro: no music ", file);
    m_Calls.PlayMusic(file);
}

void Intro::Caption(const char* key) {
    g_Panel.SetTypedCaption(g_TextMgr.GetText(key));
}
