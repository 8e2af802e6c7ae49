// Starting and closing worlds, and the engine's device-lifetime hooks.
//
// A world change runs every manager's close hooks (EndWorld), reads the
// world file and runs every manager's open hooks (OpenWorld), each list in a
// fixed order kept as a table of named steps, so the order is visible in one
// place and a test can watch it through the hook trace.
#include <cstdio>
#include <cstring>

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Font.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/Profiler.h"
#include "app/TTFont.h"
#include "app/Timer.h"
#include "physics/RigidBodySimulation.h"
#include "platform/gfx/Ref.h"
#include "platform/os/Os.h"
#include "render/EffectMgr.h"
#include "render/EnvironmentSettings.h"
#include "render/MeshMgr.h"
#include "render/MeshSocketsMgr.h"
#include "render/PaneCrashMgr.h"
#include "render/PlantMgr.h"
#include "render/PostProcess.h"
#include "render/RenderPasses.h"
#include "render/Renderer.h"
#include "render/SpriteMgr.h"
#include "skinmesh/SkinMeshMgr.h"
#include "sound/RadioMgr.h"
#include "sound/SoundMgr.h"
#include "world/BezierMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/ObjectAction.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/VisBlockers.h"
#include "world/WorldHooks.h"
#include "world/WorldMgr.h"

namespace {

// Far clipping distance that Init gives the camera; a world file's "farz" line can replace it.
constexpr float kFarZ = 10240.0f;
// Number of screenshot names tried: zt_screen0000.bmp to zt_screen0999.bmp.
constexpr int kScreenshots = 1000;

// One named step of a world change; the name is what the hook trace receives.
struct WorldStep {
    const char* name;
    void (*run)(EEngine& e);
};

// The tracks of the radios the world's objects switch on, read into the
// sound cache with the world's other sounds once the radios are defined, so
// that none is read from disk on the frame a radio starts or changes track.
void PreloadRadioTracks(EEngine& e) {
    // Visits every slot below the high-water mark. Used objects whose action names a radio have
    // that radio's tracks precached; a radio that is not found adds nothing.
    e.ForEachSlotBelowHighWater([&e](int slot) {
        const ObjectRecord* h = e.Object(slot);
        if (!h->bUsed || !h->pAction || !h->pAction->szRadioRadio[0]) return;
        const RadioDefinition* radio = g_RadioMgr.FindRadio(h->pAction->szRadioRadio);
        for (uint32_t t = 0; radio && t < radio->dwNumTracks; ++t)
            e.PrecacheResource(radio->szTracks[t], 8);
    });
}

// Reports each step to the trace before running it, so if a step never returns, the last traced
// name is the one that failed.
void RunSteps(EEngine& e, const WorldStep* steps, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (e.m_pfnHookTrace) e.m_pfnHookTrace(steps[i].name);
        steps[i].run(e);
    }
}

// Reports a single phase name when a trace callback is installed; nothing happens without one.
void Trace(EEngine& e, const char* name) {
    if (e.m_pfnHookTrace) e.m_pfnHookTrace(name);
}

// Gives back the saved flag word to the object the camera was forced to look from, replacing all
// bits, then clears both look handles so the next world starts with no forced look.
void EndForcedLook(EEngine& e) {
    if (Debug > 2) g_Console.Print("EEngine::ForceCameraToLook");
    if (e.m_hLookFrom) SetObjectFlags(e.m_hLookFrom, e.m_dwLookFromFlags, 0xFFFFFFFF);
    e.m_hLookFrom = nullptr;
    e.m_hLookAt = nullptr;
}

// Every manager's world-close hook, in order.
const WorldStep kEndWorldSteps[] = {
    {"PostProcess.Release",
     [](EEngine&) {
         // Render targets are released before the post-processing object itself is destroyed.
         g_PostProcess.ReleaseTargets();
         g_PostProcess.Destroy();
     }},
    {"RadioMgr.Clear", [](EEngine&) { g_RadioMgr.Clear(); }},
    {"PaneCrashMgr.Release", [](EEngine&) { g_PaneCrashMgr.Release(); }},
    {"PlantMgr.Release", [](EEngine&) { g_PlantMgr.Release(); }},
    {"ViewLines.Release", [](EEngine&) { renderpasses::ReleaseViewLines(); }},
    {"AmbientProbe.Destroy", [](EEngine&) { renderpasses::DestroyAmbientProbe(); }},
    {"RenderOccluder.Destroy", [](EEngine&) { renderpasses::DestroyOccluder(); }},
    {"ScreenOverlay.Clear", [](EEngine&) { worldhooks::Installed().ScreenOverlayClear(); }},
    {"Keyboard.Release",
     [](EEngine& e) {
         // Released only if it was created, which pairs with the Keyboard.Create step that creates
         // it only if missing; either list can therefore run twice without a double release or
         // create.
         if (e.m_bKeyboardCreated) e.ReleaseKeyboard();
     }},
    {"SkyObject.Delete", [](EEngine&) { g_EnvironmentSettings.DeleteSkyObject(); }},
    {"ForcedLook.End", EndForcedLook},
    {"Panel.StartCutFade", [](EEngine&) { worldhooks::Installed().StartCutFade(); }},
    {"CameraPlaced.Clear", [](EEngine& e) { e.m_bCameraPlaced = e.m_bScriptedCamera = 0; }},
    {"MainGame.Destroy", [](EEngine&) { worldhooks::Installed().GameWorldClosed(); }},
    {"Light0.Disable",
     [](EEngine&) {
         // Skipped when there is no device.
         if (g_pD3DInterface) g_pD3DInterface->LightEnable(0, false);
     }},
    {"DeleteWorldObjects", [](EEngine& e) { e.DeleteWorldObjects(true); }},
    {"SpriteMgr.ReleaseAll", [](EEngine&) { g_SpriteMgr.ReleaseAll(); }},
    {"Console.ReleaseBar", [](EEngine&) { g_Console.ReleaseConsoleBar(); }},
    {"BezierMgr.FreeAll", [](EEngine&) { g_BezierMgr.FreeAll(); }},
    {"VisBlockers.Clear", [](EEngine&) { g_VisBlockers.Clear(); }},
    {"EngineObject.OnWorldClose", [](EEngine&) { g_EngineObject.OnWorldClose(); }},
    {"LaserMgr.Release", [](EEngine&) { worldhooks::Installed().LasersRelease(); }},
    {"Console.Close",
     [](EEngine&) {
         // Closed only if open.
         if (g_Console.IsOpen()) g_Console.Close();
     }},
    {"Renderer.EndWorld", [](EEngine&) { g_Renderer.EndWorld(); }},
    {"SoundMgr.DeleteAllSounds", [](EEngine&) { g_SoundMgr.DeleteAllSounds(); }},
    {"SoundMgr.ClearSoundCache", [](EEngine&) { g_SoundMgr.ClearSoundCache(); }},
    {"AutoMap.Release", [](EEngine&) { renderpasses::ReleaseAutoMap(); }},
    {"DepthRender.Destroy", [](EEngine&) { renderpasses::DestroyDepthRender(); }},
    {"RigidBodySimulation.Destroy", [](EEngine&) { g_RigidBodySimulation.Destroy(); }},
    {"Camera.StopShakes", [](EEngine&) { g_Camera.StopShakes(); }},
};

// Every manager's world-open hook, in order.
const WorldStep kOpenWorldSteps[] = {
    {"WorldTime.Stop", [](EEngine& e) { e.m_bWorldTimeRunning = 0; }},
    {"Camera.StopShakes", [](EEngine&) { g_Camera.StopShakes(); }},
    {"RigidBodySimulation.Reset", [](EEngine&) { g_RigidBodySimulation.Reset(); }},
    {"ApplyPendingTies", [](EEngine& e) { e.ApplyPendingTies(); }},
    {"ViewLines.Create", [](EEngine&) { renderpasses::CreateViewLines(); }},
    {"DepthRender.Init", [](EEngine&) { renderpasses::InitDepthRender(); }},
    {"AutoMap.Create", [](EEngine&) { renderpasses::InitAutoMap(); }},
    {"RenderOccluder.Init", [](EEngine&) { renderpasses::InitOccluder(); }},
    {"AmbientProbe.Init", [](EEngine&) { renderpasses::InitAmbientProbe(); }},
    {"Renderer.InitWorld", [](EEngine&) { g_Renderer.InitWorld(); }},
    {"EngineObject.OnWorldOpen", [](EEngine&) { g_EngineObject.OnWorldOpen(); }},
    {"SpriteMgr.Init", [](EEngine&) { g_SpriteMgr.Init(); }},
    {"PlantMgr.Reset", [](EEngine&) { g_PlantMgr.Reset(); }},
    {"Console.CreateBar", [](EEngine&) { g_Console.CreateConsoleBar(); }},
    {"LoadRadios",
     [](EEngine& e) {
         // Radios are loaded and their tracks precached in one step, after the world file's
         // objects and actions exist.
         LoadRadios();
         PreloadRadioTracks(e);
     }},
    {"WorldTime.Reset", [](EEngine& e) { e.m_fWorldTime = 0.0f; }},
    {"FrameNumber.Reset", [](EEngine& e) { e.m_dwFrameNumber = 0; }},
    {"LaserMgr.Init", [](EEngine&) { worldhooks::Installed().LasersInit(); }},
    {"MainGame.Init", [](EEngine&) { worldhooks::Installed().GameWorldOpened(); }},
    {"Keyboard.Create",
     [](EEngine& e) {
         if (!e.m_bKeyboardCreated) e.CreateKeyboard();
     }},
    {"VideoMemory.Query",
     [](EEngine& e) {
         // Queried only when a device exists; without one, the previous value stays.
         if (g_pD3DInterface) e.m_qwFreeVideoMemory = g_pD3DInterface->GetAvailableTextureMem();
     }},
    {"ScreenOverlay.Init", [](EEngine&) { worldhooks::Installed().ScreenOverlayInit(); }},
    {"PaneCrashMgr.Release", [](EEngine&) { g_PaneCrashMgr.Release(); }},
    {"PostProcess.Create", [](EEngine&) { g_PostProcess.Create(); }},
    {"DeleteNotImportant",
     [](EEngine& e) {
         // Objects marked as not important are deleted last, after every other open step, and only
         // when DrawNotImportant is off.
         if (!DrawNotImportant) e.DeleteNotImportant();
     }},
};

} // namespace

// ---- World start ----------------------------------------------------------------------

bool EEngine::StartWorld(const char* name) {
    // A null name is treated as empty; an empty name, or one starting with '*', opens a world with
    // no file.
    name = name ? name : "";
    // A name that does not fit the name fields is refused before anything
    // of the running world is touched.
    if (std::strlen(name) >= sizeof m_szCurrentWorld) {
        // A name too long for m_szCurrentWorld ends the start at this point, and the running world
        // is left as it was.
        g_Console.Print("!!! 1");
        m_WorldToStart[0] = 0;
        m_bStartingWorld = 0;
        return false;
    }
    // Effects still with their worker are taken before a world loads: its
    // loading and its frames draw with them.
    g_EffectMgr.TakePreparedEffects();
    if (Debug > 0) g_Console.Print2("StartWorld ", name);
    m_bWorldShown = 0;
    m_bStartingWorld = 1;
    // Antialiasing is turned off through the console before any resource of the old world is
    // released.
    g_Console.ExecLine("EnableAntialiasing 0");

    char world[sizeof m_szCurrentWorld] = {};
    // A name starting with '*' leaves the buffer all zeros, so nothing is loaded. Copying without
    // a terminator works because the array starts zeroed and the length check left room for it.
    if (name[0] != '*') std::memcpy(world, name, std::strlen(name));
    m_WorldToStart[0] = 0;

    // The close hooks run only when a world or an empty world is open, so the first start skips
    // them.
    if (m_bWorldLoaded || m_bEmptyWorldOpen) {
        Trace(*this, "EndWorld");
        EndWorld();
    }
    m_bWorldLoaded = 0;
    m_bEmptyWorldOpen = 0;

    Trace(*this, "ReleaseResources");
    // Meshes, textures, music and the sound cache are released between the two worlds, even if the
    // new world fails to load.
    g_MeshMgr.ReleaseAll();
    g_Renderer.ReleaseTextures();
    worldhooks::Installed().PlayMusic(nullptr, false);
    g_SoundMgr.ClearSoundCache();

    // The new name is recorded before loading, so after a failed load it names the world that
    // failed.
    std::memcpy(m_szCurrentWorld, world, sizeof world);
    m_bWorldTimeRunning = 0;

    Trace(*this, "BeginLoading");
    worldhooks::Installed().SelectScriptWorld();
    g_Console.BeginLoadingScreen(world);
    worldhooks::Installed().LoadScreenBegin(world);

    if (world[0]) {
        Trace(*this, "LoadWorld");
        // On failure the old world is already closed and m_bWorldLoaded stays 0, so there is no
        // running world.
        if (!g_WorldMgr.LoadWorld(world)) {
            m_bStartingWorld = 0;
            worldhooks::Installed().LoadScreenFailed();
            return false;
        }
    }
    m_bWorldLoaded = 1;
    m_bWorldRunning = 1;
    m_bWorldShown = 0;

    Trace(*this, "OpenWorld");
    OpenWorld();
    // The console's fog rows set fog set 0 again, which hands its colour to
    // the camera; the clear colour stays what the world file left, so a
    // "background_color" after the fog lines wins as it did in the load.
    const uint32_t background = g_Camera.GetBackgroundColor();
    // ReapplyVariables reruns the console's stored rows, including those set by the direction
    // keys, on top of the world file's values.
    g_Console.ReapplyVariables();
    g_Camera.SetBackgroundColor(background);
    // An empty name ends up with the empty-world flag set instead of a loaded world, so the next
    // start still runs EndWorld.
    if (!m_szCurrentWorld[0]) {
        m_bWorldLoaded = 0;
        m_bEmptyWorldOpen = 1;
    }

    m_bStartingWorld = 0;
    worldhooks::Installed().LoadScreenTextures();
    return true;
}

void EEngine::EndWorld() {
    // Runs the close table in its order; the rows' order is the only order the managers close in.
    RunSteps(*this, kEndWorldSteps, std::size(kEndWorldSteps));
}

void EEngine::OpenWorld() {
    // Runs the open table in its order; it is called only after the world file, if any, has been
    // read.
    RunSteps(*this, kOpenWorldSteps, std::size(kOpenWorldSteps));
}

// ---- Device lifetime ----------------------------------------------------------------------

void EEngine::Init(window::Window* w) {
    m_bInitialized = 1;
    ProfilerInitLabels();
    g_Font.CreateVertexBuffer();
    g_Camera.SetFarZ(kFarZ);
    m_hWnd = w;
    // The timer is reset and started before the first frame timing, and the frame time is then
    // zeroed so the first frame does not count the startup.
    DXUtilTimer(TIMER_RESET);
    DXUtilTimer(TIMER_START);
    m_fLastTime = 0.0;
    EngineFrameTiming();
    m_fFrameTime = 0.0f;
    g_Renderer.Init();
    g_SkinMeshMgr.Init();
    g_MeshSocketsMgr.LoadAll();
    g_Console.ResetState();
    g_EffectMgr.Init();
    g_SoundMgr.Init(w);
    g_Mouse.Init(w);
    worldhooks::Installed().MenuOverlayInit();
}

void EEngine::Release() {
    worldhooks::Installed().MenuOverlayRelease();
    g_Mouse.Release();
    if (g_pD3DInterface) g_pD3DInterface->LightEnable(0, false);
    // Deletes every object in a slot below the high-water mark before the managers that own their
    // resources are released.
    for (int slot : SlotsBelowHighWater(true))
        DeleteObject(Object(slot));
    m_bInitialized = 0;
    g_EffectMgr.Destroy();
    g_SkinMeshMgr.ReleaseAll();
    g_MeshMgr.ReleaseAll();
    g_Renderer.ReleaseTextures();
    g_SoundMgr.Release();
    g_Font.Release();
    g_TTFont.Release();
}

// ---- Screenshots ---------------------------------------------------------------------------

void EEngine::ScreenshotFileName(char* out, size_t size) {
    // Uses the first name that cannot be opened for reading; with zt_screen0000.bmp and
    // zt_screen0001.bmp present, zt_screen0002.bmp is chosen.
    for (int n = 0; n < kScreenshots; ++n) {
        std::snprintf(out, size, "zt_screen%04d.bmp", n);
        if (!os::Open(out, "rb")) return;
    }
    // All taken: the last name is used again.
}

void EEngine::SaveScreenshot() {
    // The request is cleared before any early return, so a missing device or render target ends
    // the request rather than retrying it.
    m_bScreenshotRequest = 0;
    gfx::Device* d = g_pD3DInterface;
    if (!d || !g_pBackBufferSurface) return;
    // 32 bytes hold the longest name, "zt_screen0999.bmp", with room to spare.
    char name[32];
    ScreenshotFileName(name, sizeof name);
    gfx::Ref<gfx::Surface> back;
    // The surface is held through the reference, so it is released when back goes out of scope on
    // each path.
    if (d->GetRenderTarget(0, back.put()) != gfx::Result::Ok || !back) return;
    d->SaveSurfaceToFile(name, back);
}
