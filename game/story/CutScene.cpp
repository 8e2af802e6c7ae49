#include "game/story/CutScene.h"

#include <algorithm>
#include <cstdio>

#include "actors/player/Player.h"
#include "actors/weapons/WeaponMgr.h"
#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/FileHelpers.h"
#include "app/Options.h"
#include "game/frame/MainGame.h"
#include "game/ui/Panel.h"
#include "render/Renderer.h"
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

// ARGB with all four bytes at the level (0..1 of full).
uint32_t Level(float a) {
    return uint32_t(std::clamp(a, 0.0f, 1.0f) * 255.0f) * 0x01010101u;
}

// The colour a fade or flash pair shows at the time; false when neither shows.
bool FadeColor(const strphase::Timed& in, const strphase::Timed& out, float t, uint32_t& color) {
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
    if (out.bOn && t > out.fStart) {
        color = Level(std::min(1.0f, (t - out.fStart) / out.fDuration));
        shown = true;
    }
    return shown;
}

void FullScreen(ERect& quad, const char* texture) {
    quad.Create(texture, 0.0f, 0.0f, float(screenwidth), float(screenheight), kFullStrength);
}

void Draw(ERect& quad, uint32_t color) {
    quad.SetColor(color);
    quad.BeginRender2D(false);
    quad.Render(true);
    quad.EndRender2D();
}

} // namespace

void CCutScene::ResetWorld() {
    FullScreen(m_BlackQuad, "menu_black.tga");
    FullScreen(m_WhiteQuad, "bialy.tga");
}

void CCutScene::Close() {
    m_PictureQuad.Release();
    m_BlackQuad.Release();
    m_WhiteQuad.Release();
    EndScene(true);
}

void CCutScene::StartScene(const char* name) {
    if (!name || PlayerDead || MissionFailed) return;
    EndScene(false);
    m_fSceneTime = 0;
    strscene* scene = m_Scripts.FindScene(name);
    if (!scene) return;
    CurrentFOV = FOV;
    g_Camera.SetProjection();
    if (!cutscene::ScriptList::FindPhase(scene, scene->szFirstPhase)) {
        g_Console.Print("Nie ma fazy startowej!");
        return;
    }
    // The weapon goes down only for a scene that runs: nothing would bring
    // it back after a start that finds no scene.
    g_WeaponMgr.HideForCutScene();
    g_WeaponMgr.PlayIdleAnim();
    m_pCurrentScene = scene;
    for (const strphase* p = scene->pPhases; p; p = p->pNext)
        if (p->szSound2D[0]) g_Engine.PrecacheResource(p->szSound2D, kSoundFile);
    m_hGuide = g_Engine.CreateObject(kSkinMesh, scene->szModel, kGuideFlags, kGuideFlags2);
    if (m_hGuide)
        SetObjectName(m_hGuide, "prowadnica");
    else
        g_Console.Print("Nie ma prowadnicy");
    CreateActors();
    CurrentFOV = FOV;
    g_Camera.SetProjection();
    SwitchPhase(scene->szFirstPhase);
}

void CCutScene::CreateActors() {
    const strscene& scene = *m_pCurrentScene;
    for (int i = 0; i < cutscene::MAX_ACTORS; ++i) {
        m_hActors[i] = nullptr;
        m_bActorFromWorld[i] = false;
        const char* source = scene.szActor[i];
        if (!source[0]) continue;
        const bool model = ContainsNoCase(source, "models");
        if (model || ContainsNoCase(source, "prefabs")) {
            ObjectRecord* h =
                g_Engine.CreateObject(model ? kSkinMesh : kMesh, source, kActorFlags, kActorFlags2);
            char actorName[16];
            std::snprintf(actorName, sizeof actorName, "aktor%i", i);
            SetObjectName(h, actorName);
            m_hActors[i] = h;
            continue;
        }
        m_hActors[i] = g_Engine.FindObjectByName(source);
        m_bActorFromWorld[i] = true;
        GetObjectPosition(m_hActors[i], &m_vSavedActorPosition[i]);
        GetObjectOrientation(m_hActors[i], &m_SavedActorOrientation[i]);
    }
}

void CCutScene::SwitchPhase(const char* name) {
    g_Panel.SetSubtitle(nullptr, nullptr, nullptr);
    strphase* phase = name && name[0] ? cutscene::ScriptList::FindPhase(m_pCurrentScene, name) : nullptr;
    if (!phase) {
        EndScene(true);
        return;
    }
    m_pCurrentPhase = phase;
    CopyCut(phase->szCurrentCameraSocket, phase->szCameraSocket);
    if (phase->szPicture[0]) FullScreen(m_PictureQuad, phase->szPicture);
    for (int i = 0; i < std::min(phase->iNumHiddenSectors, cutscene::MAX_SECTORS); ++i)
        SetSectorHidden(uint32_t(phase->iHiddenSectors[i]), true);
    for (int i = 0; i < std::min(phase->iNumShownSectors, cutscene::MAX_SECTORS); ++i)
        SetSectorHidden(uint32_t(phase->iShownSectors[i]), false);
    for (strphase::CameraJump& j : phase->jumps)
        j.bDone = false;
    m_fPhaseTime = 0;
    SetObjectAnimation(m_hGuide, phase->szGuideAnim, false, 0.0, 1.0);
    SetObjectPosition(
        m_hGuide, math::Vec3{phase->vGuidePosition[0], phase->vGuidePosition[1], phase->vGuidePosition[2]});
    StartActorAnimations();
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
        if (whole[0]) SetObjectAnimation(h, whole, true, 0.0, 1.0);
        if (upper[0]) SetObjectUpperAnimation(h, upper, false, 0.0);
        if (lower[0]) SetObjectLowerAnimation(h, lower, false, 0.0);
        if (face[0]) SetObjectFaceAnimation(h, face, false, 0.0);
        if (!whole[0] && !upper[0] && !lower[0] && !face[0]) {
            SetObjectFlags(h, kHiddenActorFlags, ~0u);
            continue;
        }
        SetObjectFlags(h, kShownActorFlags, kShownActorFlags);
        SetObjectFlags2(h, kShownActorFlags2, kShownActorFlags2);
        if (i == phase.iNoShadowActor) SetObjectFlags2(h, 0, kShadowFlags2);
    }
}

void CCutScene::Update() {
    if (!IsRunning()) return;
    const float dt = g_Engine.m_fFrameTime;
    m_fPhaseTime += dt;
    m_fSceneTime += dt;
    if (m_fPhaseTime > m_pCurrentPhase->fDuration) {
        m_PictureQuad.Release();
        SwitchPhase(m_pCurrentPhase->szNextPhase);
        return;
    }
    if (m_fSceneTime > SKIP_AFTER && (IsCommandActive(CMD_USE) || IsCommandActive(CMD_MENU))) {
        // The press that skipped is not also the player's menu command.
        m_bMenuKeyLatch = IsCommandActive(CMD_MENU);
        EndScene(true);
        return;
    }
    PlaceOnSockets();
    strphase& phase = *m_pCurrentPhase;
    for (int i = 0; i < std::min(phase.iNumJumps, cutscene::MAX_JUMPS); ++i) {
        strphase::CameraJump& j = phase.jumps[i];
        if (j.bDone || j.fTime > m_fPhaseTime) continue;
        CopyCut(phase.szCurrentCameraSocket, j.szSocket);
        j.bDone = true;
    }
}

void CCutScene::PlaceOnSockets() {
    const strphase& phase = *m_pCurrentPhase;
    math::Vec3 position;
    orientation o;
    if (ReadObjectSocket(m_hGuide, phase.szCurrentCameraSocket, &position, &o)) {
        g_Camera.SetPosition(position);
        g_Camera.SetOrientation(o);
    } else {
        g_Console.Print("Nie odczytano socketa kamery z prowadnicy!");
    }
    for (int i = 0; i < cutscene::MAX_ACTORS; ++i) {
        ObjectRecord* h = m_hActors[i];
        if (!h || !(h->dwFlags & kVisible)) continue;
        if (!ReadObjectSocket(m_hGuide, phase.szActorSocket[i], &position, &o)) continue;
        SetObjectPositionAndOrientation(h, position, o);
        if (h->dwType == kSkinMesh) UpdateObjectNodeMatrices(h);
    }
}

bool CCutScene::MenuKeyConsumed() {
    if (m_bMenuKeyLatch && !IsCommandActive(CMD_MENU)) m_bMenuKeyLatch = false;
    return m_bMenuKeyLatch;
}

void CCutScene::ReleaseActors() {
    for (int i = 0; i < cutscene::MAX_ACTORS; ++i) {
        ObjectRecord* h = m_hActors[i];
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

void CCutScene::EndScene(bool stopMusic) {
    g_WeaponMgr.ShowAfterCutScene();
    g_Panel.SetSubtitle(nullptr, nullptr, nullptr);
    if (stopMusic) g_MainGame.PlayMusic(nullptr, false);
    g_Engine.DeleteObject(m_hGuide);
    m_hGuide = nullptr;
    ReleaseActors();
    const strscene* scene = m_pCurrentScene;
    m_pCurrentPhase = nullptr;
    m_pCurrentScene = nullptr;
    m_bPhaseBlackWhite = 0;
    m_PictureQuad.Release();
    GlobalTimeSpeed = 1.0f;
    g_Panel.StartCutFade();
    // A skip asked the engine for a fast forward until no scene runs; the
    // scene is over now, so only the frame that asked was sped up.
    if (g_Engine.m_bFastForward) {
        g_Engine.m_bFastForward = 0;
        g_SoundMgr.StopAllSounds();
    }
    RunEnd(scene ? *scene : strscene{});
}

void CCutScene::RunEnd(const strscene& scene) {
    if (!g_Engine.m_bQuit) {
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
    o.bBlack = FadeColor(phase.fadeIn, phase.fadeOut, time, o.dwColor);
    o.bWhite = FadeColor(phase.flashIn, phase.flashOut, time, o.dwColor);
    if (phase.bBlack) {
        o.dwColor = kFullStrength;
        o.bBlack = true;
    }
    return o;
}

void CCutScene::RenderOverlay() {
    if (!m_pCurrentPhase) return;
    const Overlay o = OverlayAt(*m_pCurrentPhase, m_fPhaseTime);
    if (o.bBlack && m_BlackQuad.IsCreated()) Draw(m_BlackQuad, o.dwColor);
    if (o.bWhite && m_WhiteQuad.IsCreated()) Draw(m_WhiteQuad, o.dwColor);
    if (m_pCurrentPhase->szPicture[0] && m_PictureQuad.IsCreated()) Draw(m_PictureQuad, kFullStrength);
}
