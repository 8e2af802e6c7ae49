/*
 * Fills an engineframe::Hooks table with lambdas that forward the main loop's and the frame
 * driver's calls to g_Engine, the renderer, the camera, the environment settings and the sound
 * manager, then installs it through engineframe::Install. None of the lambdas captures anything,
 * so each one reads the global objects at call time. The engine's byte flags are turned into bools
 * by comparing with zero. PreRender puts the camera in place before the renderer and the sprite
 * and effect buffers are prepared.
 */
#include "world/EngineFrameHooks.h"

#include "app/EngineFrame.h"
#include "render/EffectMgr.h"
#include "render/EnvironmentSettings.h"
#include "render/FxMgr.h"
#include "render/RenderStateCache.h"
#include "render/Renderer.h"
#include "render/SpriteMgr.h"
#include "sound/SoundMgr.h"
#include "world/Camera.h"
#include "world/Engine.h"
#include "world/EngineObject.h"

namespace {

// The main loop copies the asked world's name before it starts it.
static_assert(sizeof g_Engine.m_WorldToStart <= engineframe::kWorldNameLen);

engineframe::Hooks MakeEngineFrame() {
    engineframe::Hooks h;
    h.FrameTiming = [] { return g_Engine.EngineFrameTiming(); };
    // The result of EngineFrame (false without focus or before Init) is dropped here.
    h.Frame = [] { g_Engine.EngineFrame(); };
    h.QuitRequested = [] { return g_Engine.m_bQuit != 0; };
    h.Quit = [] { g_Engine.Quit(); };
    h.WorldLoaded = [] { return g_Engine.m_bWorldLoaded != 0; };
    h.WorldShown = [] { return g_Engine.m_bWorldShown != 0; };
    h.WorldRunning = [] { return g_Engine.m_bWorldRunning != 0; };
    // Both return pointers into g_Engine's own buffers, so a caller that keeps one sees later
    // changes. This is why the world to start is copied, under the size check above.
    h.CurrentWorld = []() -> const char* { return g_Engine.m_szCurrentWorld; };
    h.WorldToStart = []() -> const char* { return g_Engine.m_WorldToStart; };
    h.StartWorld = [](const char* name) { g_Engine.StartWorld(name); };

    h.PrepareEffects = [] { g_EffectMgr.PrepareEffects(); };
    h.Init = [](window::Window* w) { g_Engine.Init(w); };
    h.ResetCullMode = [] { g_RenderStateCache.ResetCullMode(); };
    h.EndWorld = [] { g_Engine.EndWorld(); };
    h.Release = [] { g_Engine.Release(); };

    // The camera comes first, so that the renderer's pre-render, the sprite update and the effect
    // sprite buffers all work from this frame's view. The world's pre-render is skipped when the
    // frame does not draw the world.
    h.PreRender = [](bool drawsWorld) {
        g_Engine.PrepareCamera();
        if (drawsWorld) g_Renderer.PreRender();
        g_SpriteMgr.Update();
        g_FxMgr.BuildSpriteBuffers();
    };
    h.BackgroundColor = [] { return g_Camera.GetBackgroundColor(); };
    h.Render = [] { g_Engine.Render(); };
    h.ScreenshotRequested = [] { return g_Engine.m_bScreenshotRequest != 0; };
    h.SaveScreenshot = [] { g_Engine.SaveScreenshot(); };

    h.KeyDown = [](uint32_t code) { g_Engine.OnKeyDown(code); };
    h.KeyUp = [](uint32_t code) { g_Engine.OnKeyUp(code); };
    h.ReleaseMouse = [] { g_Engine.ReleaseMouse(); };
    h.RestoreMouse = [] { g_Engine.RestoreMouse(); };
    h.CreateKeyboard = [] { g_Engine.CreateKeyboard(); };
    h.ReleaseKeyboard = [] { g_Engine.ReleaseKeyboard(); };

    // Reads fog set 0. The colour starts at 0 and keeps that value unless GetFogColor writes it.
    h.FogColor = [] {
        uint32_t color = 0;
        g_EnvironmentSettings.GetFogColor(&color, 0);
        return color;
    };
    h.SetFogColor = [](uint32_t color) { g_EnvironmentSettings.SetFogColor(color, 0); };
    h.SetFogRange = [](float nearDistance, float farDistance) {
        g_EnvironmentSettings.SetFogFar(farDistance, 0);
        g_EnvironmentSettings.SetFogNear(nearDistance, 0);
    };
    h.Gamma = [] { return g_Camera.GetGamma(); };
    h.SetGamma = [](float gamma) { g_Camera.SetGamma(gamma); };
    h.SetProjection = [] { g_Camera.SetProjection(); };

    h.SetMusicVolume = [](float setting) { g_SoundMgr.Music_SetVolume(setting); };
    h.SetSoundVolume = [](float setting) { g_SoundMgr.SetVolume(setting); };
    // Only the name is given: the other three arguments are passed as zero.
    h.TextureId = [](const char* name) { return g_Renderer.GetTextureIdByName(name, 0, 0, 0); };
    h.SetTexture = [](uint32_t stage, uint32_t id) { g_Renderer.SetTexture(stage, id); };
    // The count of objects that UpdateObject took past its early returns in the last behaviour
    // pass. UpdateBehaviour resets it to 0 at the start of each pass.
    h.ObjectsUpdated = [] { return g_EngineObject.m_dwObjectsTested; };
    return h;
}

} // namespace

void InstallEngineFrame() {
    engineframe::Install(MakeEngineFrame());
}
