/*
 * Brings the graphics device back after it is lost. Modules register a release and a recreate
 * callback per DeviceHook slot. CheckFocus asks the device for its cooperative level and calls
 * LoseFocus or GainFocus. LoseFocus saves the fog colour, frees mouse, keyboard and effects, and
 * clears m_bOnFocus. GainFocus frees the listed resources and the back buffer, resets the device,
 * restores input and render state, rebuilds the resources and sets m_bOnFocus again.
 */
#include "app/FocusMgr.h"

#include "app/Console.h"
#include "app/D3DMain.h"
#include "app/EngineFrame.h"
#include "app/GameFrame.h"
#include "app/Mouse.h"
#include "platform/gfx/Device.h"

EFocusMgr g_FocusMgr;

namespace {

struct HookSlot {
    DeviceHookFn release = nullptr;
    DeviceHookFn recreate = nullptr;
};
// Indexed by the enum's value; as a static array it starts zeroed, so an unregistered slot holds
// two nulls and Release/Recreate skip it.
HookSlot g_Hooks[static_cast<uint32_t>(DeviceHook::Count)];

void Release(DeviceHook h) {
    if (DeviceHookFn f = g_Hooks[static_cast<uint32_t>(h)].release) f();
}
void Recreate(DeviceHook h) {
    if (DeviceHookFn f = g_Hooks[static_cast<uint32_t>(h)].recreate) f();
}

// Effects is not in this list: LoseFocus frees it, and kRecreateOrder rebuilds it first.
constexpr DeviceHook kReleaseOrder[] = {
    DeviceHook::MeshMgr,
    DeviceHook::DepthTargets,
    DeviceHook::SkyShadowMaps,
    DeviceHook::PostProcessTargets,
    DeviceHook::OccluderTargets,
    DeviceHook::AutomapTarget,
    DeviceHook::AmbientProbeTargets,
    DeviceHook::TTFonts,
};
constexpr DeviceHook kRecreateOrder[] = {
    DeviceHook::Effects,         DeviceHook::MeshMgr,
    DeviceHook::AutomapTarget,   DeviceHook::DepthTargets,
    DeviceHook::SkyShadowMaps,   DeviceHook::PostProcessTargets,
    DeviceHook::OccluderTargets, DeviceHook::AmbientProbeTargets,
    DeviceHook::TTFonts,
};

} // namespace

void RegisterDeviceHook(DeviceHook slot, DeviceHookFn release, DeviceHookFn recreate) {
    // Count or any later value is ignored rather than indexing past the table.
    if (slot >= DeviceHook::Count) return;
    g_Hooks[static_cast<uint32_t>(slot)] = {release, recreate};
}

void GetDeviceHook(DeviceHook slot, DeviceHookFn* release, DeviceHookFn* recreate) {
    // An out-of-range slot reports both callbacks as null.
    const HookSlot h = slot < DeviceHook::Count ? g_Hooks[static_cast<uint32_t>(slot)] : HookSlot{};
    if (release) *release = h.release;
    if (recreate) *recreate = h.recreate;
}

void ClearDeviceHooks() {
    for (HookSlot& h : g_Hooks)
        h = {};
}

// Unlisted results give "", which GainFocus takes as nothing to print.
const char* ResetFailureText(int result) {
    switch (static_cast<gfx::Result>(result)) {
    case gfx::Result::InvalidCall:
        return "Invalid call!";
    case gfx::Result::OutOfVideoMemory:
        return "Out of video memory!";
    case gfx::Result::OutOfMemory:
        return "Out of memory!";
    case gfx::Result::DeviceRemoved:
        return "Device removed";
    case gfx::Result::DeviceLost:
        return "Device lost";
    case gfx::Result::DriverInternalError:
        return "Driver internal error";
    default:
        return "";
    }
}

// True only while the device is usable and focus is held, or for a result not listed here. Each
// false case starts a loss or recovery step. A failed Reset leaves DeviceNotReset, so each later
// call tries GainFocus again.
bool EFocusMgr::CheckFocus() {
    if (!g_pD3DInterface) return false;
    switch (g_pD3DInterface->TestCooperativeLevel()) {
    case gfx::Result::Ok:
        if (m_bOnFocus) return true;
        g_Console.Print("*** TestCooperativeLevel()==D3D_OK, but m_bOnFocus==false!");
        GainFocus();
        return false;
    case gfx::Result::DeviceLost:
        if (m_bOnFocus) LoseFocus();
        return false;
    case gfx::Result::DeviceNotReset:
        g_Console.Print("hr==D3DERR_DEVICENOTRESET, trying to gain focus");
        GainFocus();
        return false;
    default:
        return true;
    }
}

void EFocusMgr::LoseFocus() {
    const engineframe::Hooks& engine = engineframe::Installed();
    g_Mouse.StoreState();
    // Saved before anything is released so that GainFocus can set the same colour again once the
    // device is back.
    m_dwFogColor0 = engine.FogColor();
    engine.ReleaseMouse();
    // While the console is open the keyboard is left as it is.
    if (!g_Console.IsOpen()) engine.ReleaseKeyboard();
    Release(DeviceHook::Effects);
    m_bOnFocus = false;
}

void EFocusMgr::GainFocus() {
    g_Console.Print("Probuje FocusMgr::GainFocus");
    for (DeviceHook h : kReleaseOrder)
        Release(h);
    ReleaseBackBuffer();

    gfx::Result r = g_pD3DInterface->Reset(&g_d3dpp);
    if (r != gfx::Result::Ok) {
        g_Console.Print("Reset failed!");
        // Results without a line of their own add no blank line.
        if (const char* text = ResetFailureText(static_cast<int>(r)); *text) g_Console.Print(text);
        // Returns with m_bOnFocus false and nothing rebuilt; the caller sees false until a later
        // reset succeeds.
        return;
    }
    g_Console.Print("g_pD3DInterface->Reset(&g_d3dpp) succeeded!");

    const engineframe::Hooks& engine = engineframe::Installed();
    engine.RestoreMouse();
    g_Mouse.RestoreState();
    // The console and the menu read window key messages: the keyboard ends
    // released while either is open, acquired otherwise.
    if (g_Console.IsOpen() || gameframe::Installed().MenuOpen()) {
        // Creating and then releasing leaves the keyboard released.
        engine.CreateKeyboard();
        engine.ReleaseKeyboard();
    } else {
        // Create, release, create: the keyboard ends acquired.
        engine.CreateKeyboard();
        engine.ReleaseKeyboard();
        engine.CreateKeyboard();
    }
    if (gameframe::Installed().MenuOpen()) gameframe::Installed().MenuDeviceReset();
    g_D3DMain.SetInitialRenderStates();
    KeepBackBuffer();
    // The engine's own gamma value is written again to the reset device.
    engine.SetGamma(engine.Gamma());
    engine.SetProjection();
    for (DeviceHook h : kRecreateOrder)
        Recreate(h);
    g_Console.ReapplyVariables();
    // Set after ReapplyVariables, so the colour saved in LoseFocus is the one that stays.
    engine.SetFogColor(m_dwFogColor0);
    m_bOnFocus = true;
    g_Console.Print("Focus gained");
}
