// The engine as the application core sees it: the hooks through which the
// main loop, the frame driver, the device's maker, the focus manager, the
// console, the control options and the 2D rectangles reach the engine (world,
// renderer) and the sound manager. app/ declares them and knows no engine
// code; the engine installs them once at start-up (InstallEngineFrame, called
// by the game's start-up before the configuration is read). Until then every
// hook is what a program without an engine does: no world, no frame, nothing
// drawn, no texture, gamma 1, the background black.
//
// Main thread only.
#pragma once

#include "app/HookTable.h"
#include <cstddef>
#include <cstdint>

namespace window {
class Window;
}

namespace engineframe {

// A world's name as the engine keeps it, the end included.
constexpr size_t kWorldNameLen = 128;

struct Hooks {
    // The main loop: the frame's timer (false: too soon, no frame), the
    // engine's half of the frame, the quit flag that ends the loop.
    bool (*FrameTiming)() = [] { return false; };
    void (*Frame)() = [] {};
    bool (*QuitRequested)() = [] { return false; };
    void (*Quit)() = [] {};
    // The world: loaded, shown (drawn), running (a world was ever started),
    // the loaded one's name, the one asked for next ("" for none) and its start.
    bool (*WorldLoaded)() = [] { return false; };
    bool (*WorldShown)() = [] { return false; };
    bool (*WorldRunning)() = [] { return false; };
    const char* (*CurrentWorld)() = [] { return ""; };
    const char* (*WorldToStart)() = [] { return ""; };
    void (*StartWorld)(const char* name) = [](const char*) {};

    // The device's life: effects built on a worker while the logo shows, the
    // engine started with the device, the cull mode its cache keeps, the
    // world closed and the engine released before the device goes.
    void (*PrepareEffects)() = [] {};
    void (*Init)(window::Window* w) = [](window::Window*) {};
    void (*ResetCullMode)() = [] {};
    void (*EndWorld)() = [] {};
    void (*Release)() = [] {};

    // One frame: the camera, the renderer's and the sprites' work before the
    // scene (the renderer's only when the frame draws the world), the clear
    // colour, the engine's scene, the screenshot asked for.
    void (*PreRender)(bool drawsWorld) = [](bool) {};
    uint32_t (*BackgroundColor)() = [] { return uint32_t(0); };
    void (*Render)() = [] {};
    bool (*ScreenshotRequested)() = [] { return false; };
    void (*SaveScreenshot)() = [] {};

    // Input: window key messages, and the engine's mouse and keyboard,
    // released while the console or a device loss has them.
    void (*KeyDown)(uint32_t code) = [](uint32_t) {};
    void (*KeyUp)(uint32_t code) = [](uint32_t) {};
    void (*ReleaseMouse)() = [] {};
    void (*RestoreMouse)() = [] {};
    void (*CreateKeyboard)() = [] {};
    void (*ReleaseKeyboard)() = [] {};

    // The view across a device reset: the fog colour and range of the first
    // environment set, the camera's gamma and projection.
    uint32_t (*FogColor)() = [] { return uint32_t(0); };
    void (*SetFogColor)(uint32_t color) = [](uint32_t) {};
    void (*SetFogRange)(float nearDistance, float farDistance) = [](float, float) {};
    float (*Gamma)() = [] { return 1.0f; };
    void (*SetGamma)(float gamma) = [](float) {};
    void (*SetProjection)() = [] {};

    // The control options' volumes, the renderer's textures of the 2D
    // rectangles (id 0: none), the objects the engine updated this frame.
    void (*SetMusicVolume)(float setting) = [](float) {};
    void (*SetSoundVolume)(float setting) = [](float) {};
    uint32_t (*TextureId)(const char* name) = [](const char*) { return uint32_t(0); };
    void (*SetTexture)(uint32_t stage, uint32_t id) = [](uint32_t, uint32_t) {};
    uint32_t (*ObjectsUpdated)() = [] { return uint32_t(0); };
};

// The installed hooks (defaults until the engine installs its own).
inline const Hooks& Installed() {
    return hooktable::g_Installed<Hooks>;
}

inline void Install(const Hooks& hooks) {
    hooktable::g_Installed<Hooks> = hooks;
}

} // namespace engineframe
