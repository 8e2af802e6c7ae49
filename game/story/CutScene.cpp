/*
 * Runs the cut-scenes that the script list holds. StartScene creates the guide object and the
 * actor cast, then enters the first phase. Each frame, Update advances the phase and scene clocks,
 * fires due events and puts the camera, actors, carried meshes and attachments on sockets. A phase
 * that runs out goes through EndPhase and then SwitchPhase to its next phase. Both a normal end
 * and Close go through Finish, which restores borrowed objects, deletes created ones, stops voices
 * and then runs the scene's follow-up. RenderOverlay draws the current phase's fade, flash and
 * picture quads from the same phase time.
 */
#include "game/story/CutScene.h"

#include <algorithm>
#include <cstdio>
#include <numbers>

#include "actors/player/Player.h"
#include "actors/weapons/ItemMgr.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "app/Records.h"
#include "app/TextMgr.h"
#include "game/frame/MainGame.h"
#include "game/ui/Panel.h"
#include "platform/math/Math.h"
#include "platform/os/Os.h"
#include "render/FxMgr.h"
#include "render/Renderer.h"
#include "skinmesh/SkinMesh.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"

CCutScene g_CutScene;

namespace {

constexpr uint32_t kSkinMesh = 6;
constexpr uint32_t kMesh = 0;
constexpr int kSoundFile = 8;
constexpr uint32_t kGuideFlags = 384, kGuideFlags2 = 608;
constexpr uint32_t kActorFlags = 256, kActorFlags2 = 0x20000220;
constexpr uint32_t kVisible = 1;
constexpr uint32_t kHiddenActorFlags = 384;
constexpr uint32_t kShownActorFlags = 385;
constexpr uint32_t kShownActorFlags2 = 0x8020;
constexpr uint32_t kShadowFlags2 = 0x18000000;
constexpr uint32_t kReturnedActorFlags = 128;
constexpr uint32_t kFullStrength = 0xFFFFFFFF;
constexpr uint32_t kShooting = 128;
// Shotgun pellets per shot; each pellet turns the shared muzzle orientation again by a random
// amount drawn against kPelletTurn.
constexpr int kPellets = 6;
constexpr float kPelletTurn = 0.05f;
constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2.0f;
// The kill's push: RandomFloat of the first, plus the base, less
// RandomFloat of the second.
constexpr float kPushRandom = 1.2f, kPushBase = 1.6f, kPushBack = 1.0f;
constexpr float kRagDollA = 20.0f, kRagDollB = 0.8f;
constexpr int kHitSounds = 3;

// Clears the done flag of every entry in the list, so events fall due again when a phase is
// entered again.
template <class Events> void ClearDone(Events& events) {
    for (auto& e : events)
        e.bDone = false;
}

// The stored part of a list whose count the file set.
int Stored(int32_t count, int capacity) {
    // A negative count stores nothing and a count past the array is cut to it: count -3 gives 0,
    // and count 40 with capacity 32 gives 32.
    return std::clamp(int(count), 0, capacity);
}

// ARGB with all four bytes at the level (0..1 of full).
uint32_t Level(float a) {
    // The level is clamped, scaled to one byte and copied into all four bytes: 0.5 gives
    // uint32_t(127.5) = 127, so 0x7F7F7F7F; 1.5 clamps to 1 and gives 0xFFFFFFFF.
    return uint32_t(std::clamp(a, 0.0f, 1.0f) * 255.0f) * 0x01010101u;
}

// The colour a fade or flash pair shows at the time; false when neither shows.
bool FadeColor(const strphase::Timed& in, const strphase::Timed& out, float t, uint32_t& color) {
    // The out half is tested after the in half, so once a fade-out has started its level replaces
    // the fade-in's. Example: in from 1 s for 2 s shows full strength before 1 s, 0x7F7F7F7F at t
    // = 2 (1 - 1/2) and nothing after 3 s.
    bool shown = false;
    if (in.bOn) {
        if (t < in.fStart) {
            color = kFullStrength;
            shown = true;
        } else if (t < in.fStart + in.fDuration) {
            color = Level(1.0f - (t - in.fStart) / in.fDuration);
            shown = true;
        }
    }
    // Out example: start 4 s, duration 2 s gives level 0.5 at t = 5, and from t = 6 the min holds
    // it at full strength for the rest of the phase.
    if (out.bOn && t > out.fStart) {
        color = Level(std::min(1.0f, (t - out.fStart) / out.fDuration));
        shown = true;
    }
    return shown;
}

void FullScreen(ERect& quad, const char* texture) {
    // Sized from the screen dimensions at creation time, at full strength; the colour is replaced
    // on each draw.
    quad.Create(texture, 0.0f, 0.0f, float(screenwidth), float(screenheight), kFullStrength);
}

void Draw(ERect& quad, uint32_t color) {
    // The colour is set on every draw because the same quad shows every fade level.
    quad.SetColor(color);
    quad.BeginRender2D(false);
    quad.Render(true);
    quad.EndRender2D();
}

} // namespace

void CCutScene::ResetWorld() {
    // Recreated at each world open; Close releases them.
    FullScreen(m_BlackQuad, "menu_black.tga");
    FullScreen(m_WhiteQuad, "bialy.tga");
}

void CCutScene::Close() {
    // The quads are released before Finish, so any overlay after a close draws nothing until
    // ResetWorld.
    m_PictureQuad.Release();
    m_BlackQuad.Release();
    m_WhiteQuad.Release();
    // What follows a scene belongs to the world that is going: a next scene
    // started now would play on objects the close deletes, a world or an
    // action would outlive the close (a save loaded mid-scene).
    Finish(true, false);
}

void CCutScene::StartScene(const char* name) {
    // Refused while the player is dead or the mission has failed; a running scene is then left as
    // it is.
    if (!name || PlayerDead || MissionFailed) return;
    // Any running scene is finished first, with its follow-ups but with the music left playing.
    // With none running, Finish gets an empty scene, so no follow-up runs and only aiming is
    // cleared.
    EndScene(false);
    m_fSceneTime = 0;
    strscene* scene = m_Scripts.FindScene(name);
    // An unknown name returns here, after the previous scene has ended and before anything is
    // created.
    if (!scene) return;
    CurrentFOV = FOV;
    g_Camera.SetProjection();
    if (!cutscene::ScriptList::FindPhase(scene, scene->szFirstPhase)) {
        g_Console.Print("Nie ma fazy startowej!");
        return;
    }
    // The weapon goes down and the hard letterbox up (which hides the HUD)
    // only for a scene that runs: nothing would undo them after a start
    // that finds no scene.
    g_WeaponMgr.HideForCutScene();
    g_WeaponMgr.PlayIdleAnim();
    WideScreen = true;
    m_pCurrentScene = scene;
    // Each phase's 2D sound is precached here, ahead of SwitchPhase playing it once.
    for (const strphase* p = scene->pPhases; p; p = p->pNext)
        if (p->szSound2D[0]) g_Engine.PrecacheResource(p->szSound2D, kSoundFile);
    // The guide comes from the scene's model. A missing guide is logged and the scene goes on;
    // every socket read on it then fails.
    m_hGuide = g_Engine.CreateObject(kSkinMesh, scene->szModel, kGuideFlags, kGuideFlags2);
    if (m_hGuide)
        SetObjectName(m_hGuide, "prowadnica");
    else
        g_Console.Print("Nie ma prowadnicy");
    // The cast must exist before the first phase, because StartActorAnimations and PlaceOnSockets
    // read the actor slots.
    CreateActors();
    CurrentFOV = FOV;
    g_Camera.SetProjection();
    SwitchPhase(scene->szFirstPhase);
}

void CCutScene::CreateActors() {
    const strscene& scene = *m_pCurrentScene;
    // Every slot is cleared first, so a slot with an empty name keeps no handle or borrowed mark
    // from an earlier scene.
    for (int i = 0; i < cutscene::MAX_ACTORS; ++i) {
        m_hActors[i] = nullptr;
        m_bActorFromWorld[i] = false;
        const char* source = scene.szActor[i];
        if (!source[0]) continue;
        // A source containing "models" becomes a new skin mesh and one containing "prefabs" a new
        // plain mesh; any other source is the name of a world object that the scene borrows.
        const bool model = ContainsNoCase(source, "models");
        if (model || ContainsNoCase(source, "prefabs")) {
            ObjectRecord* h =
                g_Engine.CreateObject(model ? kSkinMesh : kMesh, source, kActorFlags, kActorFlags2);
            char actorName[16];
            // The name comes from the slot index, e.g. slot 3 gives aktor3; 16 bytes fit every
            // slot number.
            std::snprintf(actorName, sizeof actorName, "aktor%i", i);
            SetObjectName(h, actorName);
            m_hActors[i] = h;
            continue;
        }
        // A borrowed actor's pose is saved so that ReleaseActors can put it back when the scene
        // ends.
        m_hActors[i] = g_Engine.FindObjectByName(source);
        m_bActorFromWorld[i] = true;
        GetObjectPosition(m_hActors[i], &m_vSavedActorPosition[i]);
        GetObjectOrientation(m_hActors[i], &m_SavedActorOrientation[i]);
    }
}

void CCutScene::SwitchPhase(const char* name) {
    // The subtitle is cleared on every switch, including one that ends the scene.
    g_Panel.SetSubtitle(nullptr, nullptr, nullptr);
    strphase* phase = name && name[0] ? cutscene::ScriptList::FindPhase(m_pCurrentScene, name) : nullptr;
    // An empty name or an unknown phase ends the scene with the music stopped and the follow-ups
    // run; this is how a phase with no next_phase ends a scene.
    if (!phase) {
        EndScene(true);
        return;
    }
    m_pCurrentPhase = phase;
    // The script's camera socket is copied into the working one, which camera jumps then
    // overwrite, so a phase entered again starts from the script's socket.
    CopyCut(phase->szCurrentCameraSocket, phase->szCameraSocket);
    if (phase->szPicture[0]) FullScreen(m_PictureQuad, phase->szPicture);
    // The original pose of each attached object is saved, and the flag marks the ones EndPhase
    // must restore; entries with an empty object or socket are never saved.
    for (int i = 0; i < Stored(phase->iNumAttached, cutscene::MAX_ATTACHED); ++i) {
        const strphase::Attachment& a = phase->attached[i];
        ObjectRecord* h = a.szObject[0] && a.szSocket[0] ? g_Engine.FindObjectByName(a.szObject) : nullptr;
        m_bAttachedSaved[i] = h != nullptr;
        if (!h) continue;
        GetObjectPosition(h, &m_vSavedAttachedPosition[i]);
        GetObjectOrientation(h, &m_SavedAttachedOrientation[i]);
    }
    // Hides run before shows, so a sector in both lists ends up shown.
    for (int i = 0; i < std::min(phase->iNumHiddenSectors, cutscene::MAX_SECTORS); ++i)
        SetSectorHidden(uint32_t(phase->iHiddenSectors[i]), true);
    for (int i = 0; i < std::min(phase->iNumShownSectors, cutscene::MAX_SECTORS); ++i)
        SetSectorHidden(uint32_t(phase->iShownSectors[i]), false);
    // Only these lists have done flags. Blood, meshes and attachments act every frame and need no
    // reset.
    ClearDone(phase->jumps);
    ClearDone(phase->shots);
    ClearDone(phase->guideFx);
    ClearDone(phase->actorFx);
    ClearDone(phase->subtitles);
    ClearDone(phase->voices);
    ClearDone(phase->kills);
    // The phase clock restarts while the scene clock runs on, so the skip delay counts across
    // phases.
    m_fPhaseTime = 0;
    SetObjectAnimation(m_hGuide, phase->szGuideAnim, false, 0.0, 1.0);
    SetObjectPosition(
        m_hGuide, math::Vec3{phase->vGuidePosition[0], phase->vGuidePosition[1], phase->vGuidePosition[2]});
    StartActorAnimations();
    // Stops run first, then pauses, then plays, so a name in both the stop and play lists ends up
    // playing.
    for (int i = 0; i < std::min(phase->iNumAnimStop, cutscene::MAX_ANIM_NAMES); ++i)
        AnimationStop(phase->szAnimStop[i]);
    for (int i = 0; i < std::min(phase->iNumAnimPause, cutscene::MAX_ANIM_NAMES); ++i)
        AnimationPause(phase->szAnimPause[i]);
    for (int i = 0; i < std::min(phase->iNumAnimPlay, cutscene::MAX_ANIM_NAMES); ++i)
        AnimationPlay(phase->szAnimPlay[i]);
    if (phase->szMusic[0]) g_MainGame.PlayMusic(phase->szMusic, true);
    if (phase->szSound2D[0]) g_SoundMgr.PlaySoundOnce(phase->szSound2D, 1.0f, 0.0f);
    if (phase->bQuit) g_Engine.Quit();
    m_bPhaseBlackWhite = phase->bBlackWhite;
    // The phase's time speed becomes global; Finish sets it back to 1.
    GlobalTimeSpeed = phase->fTimeSpeed;
}

void CCutScene::StartActorAnimations() {
    const strphase& phase = *m_pCurrentPhase;
    for (int i = 0; i < cutscene::MAX_ACTORS; ++i) {
        ObjectRecord* h = m_hActors[i];
        if (!h) continue;
        const char* whole = phase.szActorAnim[i];
        const char* upper = phase.szActorAnimUpper[i];
        const char* lower = phase.szActorAnimLower[i];
        const char* face = phase.szActorAnimFace[i];
        // Each of the four animation parts is applied only when the phase names it; parts left
        // unnamed keep what the actor was already playing.
        if (whole[0]) SetObjectAnimation(h, whole, true, 0.0, 1.0);
        if (upper[0]) SetObjectUpperAnimation(h, upper, false, 0.0);
        if (lower[0]) SetObjectLowerAnimation(h, lower, false, 0.0);
        if (face[0]) SetObjectFaceAnimation(h, face, false, 0.0);
        // An actor with no animation in this phase is hidden: its flag word is replaced whole,
        // since the mask is all bits.
        if (!whole[0] && !upper[0] && !lower[0] && !face[0]) {
            SetObjectFlags(h, kHiddenActorFlags, ~0u);
            continue;
        }
        // A shown actor gets these bits added on top of its existing flags, because the value
        // equals the mask.
        SetObjectFlags(h, kShownActorFlags, kShownActorFlags);
        SetObjectFlags2(h, kShownActorFlags2, kShownActorFlags2);
        // The shadow bits are cleared for one slot only. NewPhase's default of MAX_ACTORS matches
        // no slot, so by default every shown actor keeps its shadow.
        if (i == phase.iNoShadowActor) SetObjectFlags2(h, 0, kShadowFlags2);
    }
}

void CCutScene::Update() {
    if (!IsRunning()) return;
    const float dt = g_Engine.m_fFrameTime;
    m_fPhaseTime += dt;
    m_fSceneTime += dt;
    // The phase ends once its clock passes the duration. EndPhase must run first, while
    // m_pCurrentPhase still names the old phase, and SwitchPhase then reads the next name from
    // that old phase. Example: duration 3 at dt 0.02 ends on the frame where the sum first exceeds
    // 3.
    if (m_fPhaseTime > m_pCurrentPhase->fDuration) {
        EndPhase();
        SwitchPhase(m_pCurrentPhase->szNextPhase);
        return;
    }
    // A skip needs more than SKIP_AFTER seconds of scene time plus the use or menu command.
    if (m_fSceneTime > SKIP_AFTER && (IsCommandActive(CMD_USE) || IsCommandActive(CMD_MENU))) {
        // The press that skipped is not also the player's menu command.
        m_bMenuKeyLatch = IsCommandActive(CMD_MENU);
        EndScene(true);
        return;
    }
    // Order matters. The camera and actors go onto guide sockets first, so that shots, blood,
    // kills and attachments read actor sockets at this frame's placement, and voices then follow
    // the guide.
    PlaceOnSockets();
    PlaceCarriedMeshes();
    RunTimedEvents();
    PlaceAttachments();
    UpdateVoices();
}

void CCutScene::PlaceCarriedMeshes() {
    const strphase& phase = *m_pCurrentPhase;
    math::Vec3 position;
    orientation o;
    for (int i = 0; i < Stored(phase.iNumMeshes, cutscene::MAX_MESHES); ++i) {
        const strphase::Mesh& m = phase.meshes[i];
        // Meshes are looked up by name every frame, so a missing mesh or socket is logged on every
        // frame of the phase.
        ObjectRecord* h = g_Engine.FindObjectByName(m.szObject);
        if (!h) {
            g_Console.Print3("Faza chce mesha o nazwie ", m.szObject, " ale go nie ma w swiecie!");
        } else if (!ReadObjectSocket(m_hGuide, m.szSocket, &position, &o)) {
            g_Console.Print4("Dla mesha ", m.szObject, " brak socketa ", m.szSocket);
        } else {
            SetObjectPositionAndOrientation(h, position, o);
        }
    }
}

void CCutScene::RunTimedEvents() {
    strphase& phase = *m_pCurrentPhase;
    const float now = m_fPhaseTime;
    // An event is due when it is not done and its time has been reached. An event whose handler
    // returns false stays pending and is retried each frame.
    auto due = [now](bool done, float time) { return !done && time <= now; };
    math::Vec3 position;
    orientation o;
    for (int i = 0; i < Stored(phase.iNumJumps, cutscene::MAX_JUMPS); ++i) {
        strphase::CameraJump& j = phase.jumps[i];
        if (!due(j.bDone, j.fTime)) continue;
        // The jump only swaps the working socket; because PlaceOnSockets runs before the events,
        // the camera moves on the next frame.
        CopyCut(phase.szCurrentCameraSocket, j.szSocket);
        j.bDone = true;
    }
    for (int i = 0; i < Stored(phase.iNumGuideFx, cutscene::MAX_GUIDE_FX); ++i) {
        strphase::GuideFx& fx = phase.guideFx[i];
        if (!due(fx.bDone, fx.fTime)) continue;
        if (!ReadObjectSocket(m_hGuide, fx.szSocket, &position, &o)) {
            g_Console.Print2("FX nie czyta socketa prowadnicy ", fx.szSocket);
            continue;
        }
        g_FxMgr.SpawnFxByName(fx.szEffect, &position, &o);
        fx.bDone = true;
    }
    for (int i = 0; i < Stored(phase.iNumShots, cutscene::MAX_SHOTS); ++i) {
        strphase::Shot& shot = phase.shots[i];
        // Shoot's result becomes the done flag, so a shot whose actor, weapon or socket is missing
        // is retried on the next frame.
        if (due(shot.bDone, shot.fTime)) shot.bDone = Shoot(shot);
    }
    for (int i = 0; i < Stored(phase.iNumBlood, cutscene::MAX_BLOOD); ++i) {
        const strphase::Blood& b = phase.blood[i];
        // Blood has no done flag: from its time on, it spawns the blood effect on every frame for
        // the rest of the phase.
        if (b.fTime > now) continue;
        if (ReadObjectSocket(Actor(b.iActor), b.szSocket, &position, &o))
            g_FxMgr.SpawnFxByName(BLOOD_FX, &position, nullptr);
    }
    for (int i = 0; i < Stored(phase.iNumKills, cutscene::MAX_KILLS); ++i) {
        strphase::Kill& kill = phase.kills[i];
        if (due(kill.bDone, kill.fTime)) kill.bDone = Kill(kill);
    }
    for (int i = 0; i < Stored(phase.iNumActorFx, cutscene::MAX_ACTOR_FX); ++i) {
        strphase::ActorFx& fx = phase.actorFx[i];
        if (due(fx.bDone, fx.fTime)) fx.bDone = StartActorFx(fx);
    }
    for (int i = 0; i < Stored(phase.iNumVoices, cutscene::MAX_VOICES); ++i) {
        strphase::Voice& v = phase.voices[i];
        if (!due(v.bDone, v.fTime)) continue;
        // This socket read only gates the start; StartVoice reads the socket again to place the
        // sound.
        if (!ReadObjectSocket(m_hGuide, v.szSocket, &position, &o)) {
            g_Console.Print2("Socket voice failed - ", v.szSocket);
            continue;
        }
        StartVoice(v.szFile, v.szSocket);
        v.bDone = true;
    }
    for (int i = 0; i < Stored(phase.iNumSubtitles, cutscene::MAX_SUBTITLES); ++i) {
        strphase::Subtitle& sub = phase.subtitles[i];
        if (!due(sub.bDone, sub.fTime)) continue;
        // The buffer is one byte longer than szKey, so the '>' prefix, the whole key and its
        // terminator fit.
        char key[sizeof sub.szKey + 1];
        std::snprintf(key, sizeof key, ">%s", sub.szKey);
        const char* text = g_TextMgr.GetText(key);
        // A missing text is logged but still marked done, so it is reported only once.
        if (text[0])
            g_Panel.AddMessage(text);
        else
            g_Console.Print3("Subtitle ", key, " missing from the text table");
        sub.bDone = true;
    }
}

bool CCutScene::Shoot(const strphase::Shot& shot) {
    // Actor gives null for an index outside the slots, so a non-null actor also proves that iActor
    // is safe to use for indexing szActorWeapon.
    ObjectRecord* actor = Actor(shot.iActor);
    if (!actor) {
        g_Console.PrintInt("Brak aktora do strzalu: ", shot.iActor);
        return false;
    }
    const ItemDescription* weapon = g_ItemMgr.FindDescription(m_pCurrentScene->szActorWeapon[shot.iActor]);
    if (!weapon) {
        g_Console.PrintInt("Brak broni u aktora ", shot.iActor);
        return false;
    }
    math::Vec3 muzzle;
    orientation o;
    // Without its muzzle the shot would leave from nowhere: it waits.
    if (!ReadObjectSocket(actor, shot.szSocket, &muzzle, &o)) {
        g_Console.Print2("Nie czytam socketa strzalu: ", shot.szSocket);
        return false;
    }
    // The sound is picked at random among the stored names; with none stored, no sound plays.
    if (const int sounds = Stored(int32_t(weapon->ShootSoundEnemy.dwCount), ItemDescription::MAX_LIST))
        g_SoundMgr.PlaySound3DOnce(weapon->ShootSoundEnemy.szNames[os::Rand() % sounds], muzzle.data(),
                                   SHOT_SOUND_RANGE);
    if (const int flashes = Stored(int32_t(weapon->EnemyShootFx.dwCount), ItemDescription::MAX_LIST))
        g_FxMgr.SpawnFx(weapon->EnemyShootFx.pFx[os::Rand() % flashes], actor, shot.szSocket, 1);
    // The whole flag word is saved, the shooting bit is set while the tracers spawn, and the saved
    // word is written back with a full mask.
    const uint32_t flags = actor->dwFlags;
    SetObjectFlags(actor, kShooting, kShooting);
    auto tracer = [&] {
        CWeaponMgr::SpawnTracer(weapon, actor, muzzle, o, TRACER_LIFE, TRACER_FLAGS);
        g_Renderer.AddFlash(muzzle.data());
    };
    if (weapon->bShotgun) {
        // The turns accumulate in o, so each pellet starts from the previous pellet's direction.
        // One random sign covers both the up and right turns of a pellet.
        for (int i = 0; i < kPellets; ++i) {
            const float sign = (os::Rand() & 1) ? -1.0f : 1.0f;
            o.Rotate(o.up, RandomFloat(kPelletTurn) * sign);
            o.Rotate(o.right, RandomFloat(kPelletTurn) * sign);
            tracer();
        }
    } else {
        // A single shot's orientation is turned a quarter turn (pi/2) about its up axis before its
        // one tracer.
        o.Rotate(o.up, kQuarterTurn);
        tracer();
    }
    SetObjectFlags(actor, flags, ~0u);
    return true;
}

bool CCutScene::Kill(const strphase::Kill& kill) {
    ObjectRecord* victim = Actor(kill.iVictim);
    ObjectRecord* from = Actor(kill.iFromActor);
    if (!victim || !from) {
        // Logs the index of the actor that is missing: the shooter when the victim exists,
        // otherwise the victim.
        g_Console.PrintInt("Nie ma zabitego aktora ", victim ? kill.iFromActor : kill.iVictim);
        return false;
    }
    ESkinMesh* skin = victim->SkinMesh();
    if (!skin) {
        // Nothing to drop: waiting would only repeat the line.
        g_Console.Print("Zabijany obiekt jest nieprawidlowy (!Object)");
        // Returns true so the kill is marked done and the message is not repeated every frame.
        return true;
    }
    math::Vec3 at, killer;
    GetObjectPosition(victim, &at);
    GetObjectPosition(from, &killer);
    const math::Vec3 push = KillPush(at, killer);
    skin->StartPhysicsOLD(kRagDollA, kRagDollB, 1, 1);
    skin->ApplyRagDollPush(&push);
    return true;
}

math::Vec3 CCutScene::KillPush(const math::Vec3& victim, const math::Vec3& killer) {
    // The push points from killer to victim with a random strength. Example: victim (3,4,0) and
    // killer at the origin give unit (0.6,0.8,0); draws 0.6 and 0.2 give 0.6 + 1.6 - 0.2 = 2.0, so
    // the push is (1.2,1.6,0). Equal positions give length 1 and a zero push.
    const math::Vec3 away = victim - killer;
    float length = math::Vec3Length(away);
    if (length == 0.0f) length = 1.0f;
    const float random = RandomFloat(kPushRandom);
    const float back = RandomFloat(kPushBack);
    return away / length * (random + kPushBase - back);
}

bool CCutScene::StartActorFx(const strphase::ActorFx& fx) {
    ObjectRecord* actor = Actor(fx.iActor);
    math::Vec3 position;
    orientation o;
    if (!actor) {
        g_Console.PrintInt("Brak aktora do FX: ", fx.iActor);
        return false;
    }
    if (!ReadObjectSocket(actor, fx.szSocket, &position, &o)) {
        g_Console.Printf("FX nie czyta socketa %s z postaci %i", fx.szSocket, int(fx.iActor));
        return false;
    }
    FxDescription* d = g_FxMgr.FindDescription(fx.szEffect);
    if (!d) {
        g_Console.Print2("Nie ma FXCreate ", fx.szEffect);
        return false;
    }
    FxInstance* instance = g_FxMgr.SpawnFx(d, actor, fx.szSocket, 1);
    // Effects with a negative lifetime are kept so that EndPhase can kill them. Only
    // KEPT_ENDLESS_FX of the MAX_ENDLESS_FX slots are filled; effects past that are not tracked.
    if (instance && instance->dwIndex && d->fLifeTime < 0.0f && m_iNumEndlessFx < KEPT_ENDLESS_FX)
        m_pEndlessFx[m_iNumEndlessFx++] = instance;
    return true;
}

void CCutScene::PlaceAttachments() {
    const strphase& phase = *m_pCurrentPhase;
    math::Vec3 position;
    orientation o;
    for (int i = 0; i < Stored(phase.iNumAttached, cutscene::MAX_ATTACHED); ++i) {
        const strphase::Attachment& a = phase.attached[i];
        // Entries with an empty object or socket are skipped, the same test SwitchPhase uses
        // before saving a pose.
        if (!a.szObject[0] || !a.szSocket[0]) continue;
        ObjectRecord* h = g_Engine.FindObjectByName(a.szObject);
        ObjectRecord* actor = Actor(a.iActor);
        if (!h) {
            g_Console.Print3("Nie znaleziono obiektu \"", a.szObject, "\" do podpiecia!");
        } else if (!actor) {
            g_Console.PrintInt("Nie znaleziono aktora ", a.iActor);
        } else if (!ReadObjectSocket(actor, a.szSocket, &position, &o)) {
            g_Console.Printf("Nie odczytano socketu %s z postaci %i", a.szSocket, int(a.iActor));
        } else {
            SetObjectPositionAndOrientation(h, position, o);
        }
    }
}

void CCutScene::EndPhase() {
    const strphase& phase = *m_pCurrentPhase;
    // Only the saved entries are restored, each found again by name. Its flag is cleared first, so
    // a second EndPhase restores nothing twice.
    for (int i = 0; i < Stored(phase.iNumAttached, cutscene::MAX_ATTACHED); ++i) {
        if (!m_bAttachedSaved[i]) continue;
        m_bAttachedSaved[i] = false;
        if (ObjectRecord* h = g_Engine.FindObjectByName(phase.attached[i].szObject))
            SetObjectPositionAndOrientation(h, m_vSavedAttachedPosition[i], m_SavedAttachedOrientation[i]);
    }
    // An endless effect is killed only while its instance is still in use, then the list is
    // emptied.
    for (int i = 0; i < m_iNumEndlessFx; ++i)
        if (m_pEndlessFx[i]->bInUse) g_FxMgr.KillFx(m_pEndlessFx[i]->dwIndex);
    m_iNumEndlessFx = 0;
    m_PictureQuad.Release();
}

// ---- Voices -------------------------------------------------------------------------------

void CCutScene::StartVoice(const char* file, const char* socket) {
    // Takes the first inactive slot of the fixed set; when all are busy, the voice is dropped with
    // a log line.
    VoiceSlot* slot =
        std::find_if(std::begin(m_Voices), std::end(m_Voices), [](const VoiceSlot& v) { return !v.bActive; });
    if (slot == std::end(m_Voices)) {
        g_Console.Print("No free voice!");
        return;
    }
    // The socket is copied before the read. If the read fails, the slot stays inactive and the
    // copy is overwritten by the next start.
    CopyCut(slot->szSocket, socket);
    math::Vec3 position;
    orientation o;
    if (!ReadObjectSocket(m_hGuide, socket, &position, &o)) {
        g_Console.Print2("No socket ", socket);
        return;
    }
    slot->pSound = g_SoundMgr.StartSound3D(file, position.data(), VOICE_RANGE, true, false);
    // The slot becomes active only when the sound was created.
    if (slot->pSound)
        slot->bActive = true;
    else
        g_Console.Print2("Failed to create voice ", file);
}

void CCutScene::UpdateVoices() {
    math::Vec3 position;
    orientation o;
    for (VoiceSlot& v : m_Voices) {
        if (!v.bActive) continue;
        // An active slot without a sound is just freed; a finished sound is deleted and its slot
        // zeroed for reuse.
        if (!v.pSound) {
            v.bActive = false;
        } else if (g_SoundMgr.IsSoundPlaying(v.pSound)) {
            // A playing voice follows the guide socket; a failed read leaves it at its last
            // position.
            if (ReadObjectSocket(m_hGuide, v.szSocket, &position, &o))
                g_SoundMgr.SetSoundPosition(v.pSound, position.data());
        } else {
            g_SoundMgr.DeleteSound(v.pSound);
            v = VoiceSlot{};
        }
    }
}

void CCutScene::StopAllVoices() {
    for (VoiceSlot& v : m_Voices) {
        if (!v.bActive) continue;
        // Playing sounds are stopped before deletion, and every active slot is zeroed.
        if (v.pSound) {
            g_SoundMgr.StopSound(v.pSound);
            g_SoundMgr.DeleteSound(v.pSound);
        }
        v = VoiceSlot{};
    }
}

bool CCutScene::OnBulletHit(const ItemDescription* weapon, const SegmentHit* hit) const {
    // Only hits on one of the scene's actor slots are handled; no hit, no object or any other
    // object gives false.
    if (!hit || !hit->hObject ||
        std::find(std::begin(m_hActors), std::end(m_hActors), hit->hObject) == std::end(m_hActors))
        return false;
    const ItemDescription::FxList* body = weapon ? &weapon->HitFx[ItemDescription::BODY] : nullptr;
    // A random effect is taken from the weapon's body-hit list. With no weapon or an empty list,
    // the named fallback effect is used.
    if (const int count = body ? Stored(int32_t(body->dwCount), ItemDescription::MAX_LIST) : 0) {
        if (FxDescription* fx = body->pFx[os::Rand() % count]) g_FxMgr.SpawnFxAt(fx, &hit->vPoint, nullptr);
    } else {
        g_FxMgr.SpawnFxByName(BODY_HIT_FX, &hit->vPoint, nullptr);
    }
    char sound[40];
    // The file number runs from 1 to kHitSounds.
    std::snprintf(sound, sizeof sound, "sounds\\hero\\wcialo%i.wav", os::Rand() % kHitSounds + 1);
    g_SoundMgr.PlaySound3DOnce(sound, hit->vPoint.data(), HIT_SOUND_RANGE);
    return true;
}

void CCutScene::PlaceOnSockets() {
    const strphase& phase = *m_pCurrentPhase;
    math::Vec3 position;
    orientation o;
    // The camera follows the working camera socket, which camera jumps change; a failed read is
    // logged on every frame.
    if (ReadObjectSocket(m_hGuide, phase.szCurrentCameraSocket, &position, &o)) {
        g_Camera.SetPosition(position);
        g_Camera.SetOrientation(o);
    } else {
        g_Console.Print("Nie odczytano socketa kamery z prowadnicy!");
    }
    for (int i = 0; i < cutscene::MAX_ACTORS; ++i) {
        ObjectRecord* h = m_hActors[i];
        // Only actors with the visible bit are moved, so actors hidden for this phase stay where
        // they are.
        if (!h || !(h->dwFlags & kVisible)) continue;
        if (!ReadObjectSocket(m_hGuide, phase.szActorSocket[i], &position, &o)) continue;
        SetObjectPositionAndOrientation(h, position, o);
        // Skin meshes get their node matrices refreshed after the move, before the same frame's
        // events and attachments read their sockets.
        if (h->dwType == kSkinMesh) UpdateObjectNodeMatrices(h);
    }
}

bool CCutScene::MenuKeyConsumed() {
    // The latch set by a menu-key skip holds until the menu key is let go, then clears and stays
    // clear.
    if (m_bMenuKeyLatch && !IsCommandActive(CMD_MENU)) m_bMenuKeyLatch = false;
    return m_bMenuKeyLatch;
}

void CCutScene::ReleaseActors() {
    for (int i = 0; i < cutscene::MAX_ACTORS; ++i) {
        ObjectRecord* h = m_hActors[i];
        // Borrowed actors go back to their saved pose and get their flag word replaced; created
        // actors are deleted.
        if (m_bActorFromWorld[i]) {
            SetObjectPositionAndOrientation(h, m_vSavedActorPosition[i], m_SavedActorOrientation[i]);
            SetObjectFlags(h, kReturnedActorFlags, ~0u);
        } else if (h) {
            g_Engine.DeleteObject(h);
        }
        m_hActors[i] = nullptr;
        m_bActorFromWorld[i] = false;
    }
}

void CCutScene::Finish(bool stopMusic, bool runFollowUps) {
    // A skip or a close ends the phase too: what it borrowed goes back
    // before the actors it hangs on are deleted.
    if (m_pCurrentPhase) EndPhase();
    g_WeaponMgr.ShowAfterCutScene();
    WideScreen = false;
    g_Panel.SetSubtitle(nullptr, nullptr, nullptr);
    if (stopMusic) g_MainGame.PlayMusic(nullptr, false);
    g_Engine.DeleteObject(m_hGuide);
    m_hGuide = nullptr;
    ReleaseActors();
    // The scene pointer is kept for RunEnd while the members are cleared, so the follow-up runs
    // with no scene running and a next scene starts from a cleared state.
    const strscene* scene = m_pCurrentScene;
    m_pCurrentPhase = nullptr;
    m_pCurrentScene = nullptr;
    m_bPhaseBlackWhite = 0;
    m_PictureQuad.Release();
    GlobalTimeSpeed = 1.0f;
    g_Panel.StartCutFade();
    StopAllVoices();
    // A skip asked the engine for a fast forward until no scene runs; the
    // scene is over now, so only the frame that asked was sped up.
    if (g_Engine.m_bFastForward) {
        g_Engine.m_bFastForward = 0;
        g_SoundMgr.StopAllSounds();
    }
    // Without follow-ups, as in Close, only aiming is cleared.
    if (runFollowUps)
        RunEnd(scene ? *scene : strscene{});
    else
        g_WeaponMgr.m_bAiming = 0;
}

void CCutScene::RunEnd(const strscene& scene) {
    // While the engine is quitting, no follow-up runs; aiming is still cleared and quit_on_end is
    // still honoured.
    if (!g_Engine.m_bQuit) {
        // Only the first follow-up that is set runs, in order world, scene, action; quit_on_end
        // applies only when none is set.
        if (scene.szWorldOnEnd[0]) {
            g_Engine.SetWorldToStart(scene.szWorldOnEnd);
            return;
        }
        if (scene.szSceneOnEnd[0]) {
            StartScene(scene.szSceneOnEnd);
            return;
        }
        if (scene.szActionOnEnd[0]) {
            g_EngineObject.RunActionByName(scene.szActionOnEnd);
            return;
        }
    }
    g_WeaponMgr.m_bAiming = 0;
    if (scene.bQuitOnEnd) g_Engine.Quit();
}

CCutScene::Overlay CCutScene::OverlayAt(const strphase& phase, float time) {
    Overlay o;
    // Both pairs write the same colour, so when a flash shows its colour replaces the fade's, and
    // the two quads draw with that one colour.
    o.bBlack = FadeColor(phase.fadeIn, phase.fadeOut, time, o.dwColor);
    o.bWhite = FadeColor(phase.flashIn, phase.flashOut, time, o.dwColor);
    // A black phase forces the black quad at full strength, overriding fades; a white flash shown
    // in the same phase then also draws at full strength.
    if (phase.bBlack) {
        o.dwColor = kFullStrength;
        o.bBlack = true;
    }
    return o;
}

void CCutScene::RenderOverlay() {
    if (!m_pCurrentPhase) return;
    const Overlay o = OverlayAt(*m_pCurrentPhase, m_fPhaseTime);
    // The black quad is drawn first, then the white one, with the phase picture on top at full
    // strength.
    if (o.bBlack && m_BlackQuad.IsCreated()) Draw(m_BlackQuad, o.dwColor);
    if (o.bWhite && m_WhiteQuad.IsCreated()) Draw(m_WhiteQuad, o.dwColor);
    if (m_pCurrentPhase->szPicture[0] && m_PictureQuad.IsCreated()) Draw(m_PictureQuad, kFullStrength);
}
