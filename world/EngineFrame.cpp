// The engine half of every frame: the frame timer with its clamps, the
// engine update in its profiler stages, the key and device hooks, the
// camera preparation and the world render that the frame driver calls.
#include <algorithm>
#include <cstring>

#include "app/CommandMgr.h"
#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/Debug.h"
#include "app/FocusMgr.h"
#include "app/GameFrame.h"
#include "app/Mouse.h"
#include "app/Options.h"
#include "app/Profiler.h"
#include "app/Timer.h"
#include "platform/math/Math.h"
#include "platform/os/Number.h"
#include "render/DustMgr.h"
#include "render/EnvironmentSettings.h"
#include "render/FxMgr.h"
#include "render/Opady.h"
#include "render/PaneCrashMgr.h"
#include "render/PlantMgr.h"
#include "render/PostProcess.h"
#include "render/RenderPasses.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "render/SpriteMgr.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"
#include "world/ObjectApi.h"
#include "world/ObjectRecord.h"
#include "world/WorldHooks.h"

// When set, a frame's measured time is capped at kMaxFrameLong (2 s) instead of kMaxFrame (0.5 s).
bool g_bLongFrameTimeClamp = false;
// Every EngineFrame zeroes this byte for byte, so its bytes describe only the current frame.
EngineSharedFlags g_EngineSharedFlags;

namespace {

// Readings less than 1 ms apart are not counted as a frame.
constexpr double kMinFrame = 0.001;
constexpr double kMaxFrame = 0.5;
constexpr double kMaxFrameLong = 2.0;
// The factor on the frame time while m_bFastForward is set, which StopCutscene does to skip a
// cutscene.
constexpr float kFastForward = 100.0f;
// The time scale comes from the console, scripts and actions: any value is
// used within 0..kMaxTimeSpeed.
constexpr float kMaxTimeSpeed = 100.0f;
// The frame rate is worked out again each time more than this much frame time has added up.
constexpr float kFpsWindow = 0.05f;
// A cutscene can be skipped only once its time is past this.
constexpr float kCutsceneSkipAfter = 5.0f;

// Command ids that HandleKeys passes to IsCommandActive.
constexpr int kCommandScreenshot = 13;
constexpr int kCommand10 = 10;
constexpr int kCommandSkip = 11;

} // namespace

// ---- Timing ---------------------------------------------------------------------

bool EEngine::EngineFrameTiming() {
    const double now = DXUtilTimer(TIMER_GETABSOLUTETIME);
    const double dt = now - m_fLastTime;
    // Too soon: the last reading stays, so the time adds up to the next call.
    if (dt < kMinFrame) return false;
    // For example, a stall of dt = 0.8 s gives a frame of 0.5 s, or 0.8 s while the long clamp is
    // set. With fast forward that becomes 50 s.
    float frame = float(std::min(dt, g_bLongFrameTimeClamp ? kMaxFrameLong : kMaxFrame));
    if (m_bFastForward) frame *= kFastForward;
    m_fLastTime = now;
    // The frame-rate window takes the time before the time scale is applied, so a time speed of 0
    // pauses world time but the frame rate is still measured.
    m_fFpsAccumulator += frame;
    frame *= os::ClampFloat(GlobalTimeSpeed, 0.0f, kMaxTimeSpeed);
    ++m_dwFpsFrames;
    // For example, three frames of 0.02 s make 0.06 > 0.05, so m_fFps = 3 / 0.06 = 50 and the
    // window starts again.
    if (m_fFpsAccumulator > kFpsWindow) {
        m_fFps = float(m_dwFpsFrames) / m_fFpsAccumulator;
        m_dwFpsFrames = 0;
        m_fFpsAccumulator = 0.0f;
    }
    m_fFrameTime = frame;
    // World time grows only while it is running. EngineFrame starts it from zero on its first
    // frame.
    if (m_bWorldTimeRunning) m_fWorldTime += frame;
    return true;
}

// ---- The engine update -------------------------------------------------------------

bool EEngine::EngineFrame() {
    // Without focus or before Init nothing runs, and the frame number does not advance.
    if (!g_FocusMgr.m_bOnFocus || !m_bInitialized) return false;
    ++m_dwFrameNumber;
    if (Debug > 3) g_Console.PrintInt("*** Klatka: ", int(m_dwFrameNumber));
    // The keyboard is made only when neither the console nor a menu has the keys and no keyboard
    // exists or is ready yet.
    if (!g_Console.IsOpen() && !gameframe::Installed().MenuOpen() && !g_CommandMgr.m_bKeyboardReady &&
        !m_bKeyboardCreated)
        CreateKeyboard();
    // Cleared before the behaviour pass, whose visibility step sets the sky-lit, skinned and
    // reflection bytes for the objects it finds.
    std::memset(&g_EngineSharedFlags, 0, sizeof g_EngineSharedFlags);
    // Fast forward lasts only until the cutscene ends. Then every sound is stopped and normal
    // speed comes back.
    if (!gameframe::Installed().CutSceneRunning() && m_bFastForward) {
        g_SoundMgr.StopAllSounds();
        m_bFastForward = 0;
    }
    if (!m_bWorldTimeRunning) {
        m_bWorldTimeRunning = 1;
        m_fWorldTime = 0.0f;
    }

    ProfilerStart(prof::MainGamePre);
    worldhooks::Installed().EarlyPlayerUpdate();
    ProfilerStop(prof::MainGamePre);

    ProfilerStart(prof::EnvUpdate);
    ProfilerStop(prof::EnvUpdate);

    if (DebugPerformance) g_Debug.StartTimer(416);
    HandleKeys();

    // The performance display's engine figures: the objects (less the
    // movers on their paths, timed within them) and the renderer.
    const bool timed = DebugPerformance;
    // The movers' step inside UpdateBehaviour writes m_fMovableUpdate. It is reset to 0 so that a
    // frame without movers takes nothing off the object figure.
    ProfilerStart(prof::EngineObjectsUpdate);
    if (timed) {
        g_Debug.m_fMovableUpdate = 0.0;
        g_Debug.StartTimer(408);
    }
    g_EngineObject.UpdateBehaviour();
    if (timed) g_Debug.m_fObjectUpdate = g_Debug.GetTimerElapsed(408) - g_Debug.m_fMovableUpdate;
    ProfilerStop(prof::EngineObjectsUpdate);

    ProfilerStart(prof::RendererUpdate);
    if (timed) g_Debug.StartTimer(409);
    g_Renderer.Update();
    if (timed) g_Debug.m_fRendererUpdate = g_Debug.GetTimerElapsed(409);
    ProfilerStop(prof::RendererUpdate);

    PreparePostProcess();
    g_PaneCrashMgr.Update();
    g_PlantMgr.Update();

    // Objects marked during the frame go now.
    ForEachSlotBelowHighWater([this](int slot) {
        ObjectRecord* h = Object(slot);
        if (h->bUsed && h->bToDelete) {
            h->bToDelete = 0;
            DeleteObject(h);
        }
    });

    worldhooks::Installed().LasersUpdate();
    renderpasses::AgeCubeShadowSlots();
    // The variable handle is built once, on the first frame, and the object count is stored
    // through it every frame.
    static EConsole::VariableHandle totalObjects{"TotalObjects"};
    g_Console.StoreVariable(&totalObjects, float(NumObjects()));
    return true;
}

void EEngine::HandleKeys() {
    if (!g_CommandMgr.m_bKeyboardReady) return;
    const uint8_t screenshot = IsCommandActive(kCommandScreenshot, 0);
    // The latch holds last frame's key state, so one screenshot is taken per press however long
    // the key is held.
    if (screenshot && !m_bScreenshotKeyLatch) SaveScreenshot();
    m_bScreenshotKeyLatch = screenshot;
    m_bCommand10Latch = IsCommandActive(kCommand10, 0);
    if (gameframe::Installed().CutSceneRunning() &&
        worldhooks::Installed().CutSceneTime() > kCutsceneSkipAfter && IsCommandActive(kCommandSkip, 0))
        StopCutscene();
}

// This does not end the cutscene itself. It runs it at kFastForward speed until CutSceneRunning
// turns false, and then EngineFrame stops the sounds and clears the flag.
void EEngine::StopCutscene() {
    g_Console.Print("*** Stop cutscene!");
    m_bFastForward = 1;
}

// ---- Rendering -------------------------------------------------------------------------

void EEngine::PrepareCamera() {
    // Cleared every time the camera is prepared. UpdateBehaviour and UpdateVisibility treat a set
    // value as a cue to recompute sector visibility.
    m_bCameraPlaced = 0;
    m_bScriptedCamera = (m_hLookFrom && m_hLookAt) ? 1 : 0;
    if (m_bScriptedCamera && Debug >= 3) {
        math::Vec3 from, at;
        GetObjectPosition(m_hLookFrom, &from);
        GetObjectPosition(m_hLookAt, &at);
        g_Console.Printf("%s->%s: %f", m_hLookFrom->szName, m_hLookAt->szName, math::Vec3Length(at - from));
    }
    PlaceScriptedCamera();
    g_Camera.UpdateViewMatrix();
    worldhooks::Installed().UpdateDialogueSounds();
}

// The camera is scripted only when both the look-from and look-at objects are set. If they stand
// at the same point, a default-constructed orientation is used.
void EEngine::PlaceScriptedCamera() {
    if (m_hLookFrom && m_hLookAt) {
        math::Vec3 from, at;
        GetObjectPosition(m_hLookFrom, &from);
        GetObjectPosition(m_hLookAt, &at);
        const math::Vec3 dir = at - from;
        const float distance = math::Vec3Length(dir);
        orientation o;
        if (distance > 0.0f) o.SetDirection(dir / distance);
        g_Camera.SetPosition(from);
        g_Camera.SetOrientation(o);
    }
    // The view matrix is rebuilt here only when a look mode reports a change. PrepareCamera
    // rebuilds it once more anyway.
    if (g_Camera.ApplyLookModes()) g_Camera.UpdateViewMatrix();
}

void EEngine::Render() {
    // Nothing is drawn before Init or while a load is active.
    if (!m_bInitialized || gameframe::Installed().LoadingActive()) return;
    using gfx::RenderState;
    if (gfx::Device* d = g_pD3DInterface) {
        d->SetRenderState(RenderState::ZEnable, 1);
        g_RenderStateCache.SetCullMode(true);
        d->SetRenderState(RenderState::FillMode,
                          gfx::StateValue(WireFrame ? gfx::FillMode::Wireframe : gfx::FillMode::Solid));
        d->SetRenderState(RenderState::DitherEnable, 0);
        d->SetRenderState(RenderState::Clipping, 1);
        d->SetRenderState(RenderState::NormalizeNormals, 1);
        d->SetRenderState(RenderState::SpecularEnable, 0);
        d->SetRenderState(RenderState::DepthBias, 0);
        d->SetRenderState(RenderState::DitherEnable, 1);
    }
    // Post-processing wraps the sky and every pass after it, up to g_Opady, which means the whole
    // scene and none of the ambient-probe work.
    const bool postProcess = DrawPostprocess && !SimpleRender;
    if (postProcess) g_PostProcess.BeginScene();
    g_EnvironmentSettings.RenderSky();
    g_Renderer.Render();
    // What follows draws with the fixed-function pipeline: no shader program
    // of the scene's effects stays set.
    if (gfx::Device* d = g_pD3DInterface) {
        // The depth bias is zeroed again so that a bias left by the scene does not shift the depth
        // of the passes that follow.
        d->SetRenderState(RenderState::DepthBias, 0);
        d->SetProgram(nullptr);
        d->SetVertexDeclaration(nullptr);
    }
    g_PlantMgr.Render();
    g_DustMgr.Render();
    g_FxMgr.Render();
    g_SpriteMgr.Render();
    worldhooks::Installed().LasersRender();
    g_Opady.Render();
    if (postProcess) {
        g_PostProcess.RestoreBackBuffer();
        g_PostProcess.RenderPostProcess();
    }
    renderpasses::ProcessAmbientProbes();
}

// ---- Input hooks -----------------------------------------------------------------------

void EEngine::OnKeyDown(uint32_t key) {
    if (g_Console.IsOpen())
        g_Console.OnKey(key);
    else
        gameframe::Installed().KeyDown(key);
}

void EEngine::OnKeyUp(uint32_t key) {
    // Key-ups are dropped while the console is open, just as key-downs go to the console instead
    // of the game.
    if (g_Console.IsOpen()) return;
    gameframe::Installed().KeyUp(key);
}

void EEngine::ReleaseMouse() {
    g_Mouse.Release();
}

void EEngine::RestoreMouse() {
    // The mouse is set up again on the engine's window.
    g_Mouse.Init(m_hWnd);
}
