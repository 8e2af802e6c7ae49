/*
 * Registers, for each device hook, a pair of callbacks: the first frees that subsystem's device
 * resources when the device is lost, and the second makes them again after the reset. Most pairs
 * forward to the subsystem's OnLostDevice and OnResetDevice. The occluder remembers across the
 * reset whether it had targets, and the automap is released and created.
 */
#include "render/RenderDeviceHooks.h"

#include "app/FocusMgr.h"
#include "render/AmbientProbe.h"
#include "render/AutoMap.h"
#include "render/DepthRender.h"
#include "render/EffectMgr.h"
#include "render/PostProcess.h"
#include "render/RenderOccluder.h"
#include "render/SkyShadowMap.h"

namespace {

// The occluder's targets are made again after a reset only when the world
// had them.
bool g_bRecreateOccluderAfterReset = false;

} // namespace

void RegisterRenderDeviceHooks() {
    RegisterDeviceHook(
        DeviceHook::Effects, [] { g_EffectMgr.OnLostDevice(); }, [] { g_EffectMgr.OnResetDevice(); });
    RegisterDeviceHook(
        DeviceHook::DepthTargets, [] { g_DepthRender.OnLostDevice(); },
        [] { g_DepthRender.OnResetDevice(); });
    RegisterDeviceHook(
        DeviceHook::SkyShadowMaps, [] { g_SkyShadowMap.OnLostDevice(); },
        [] { g_SkyShadowMap.OnResetDevice(); });
    RegisterDeviceHook(
        DeviceHook::PostProcessTargets, [] { g_PostProcess.OnLostDevice(); },
        [] { g_PostProcess.OnResetDevice(); });
    RegisterDeviceHook(
        DeviceHook::OccluderTargets,
        [] {
            // This is read before Destroy. The reset then remakes the occluder only when it had a
            // target at the loss, so a world without one stays without.
            g_bRecreateOccluderAfterReset = g_RenderOccluder.m_pTarget != nullptr;
            g_RenderOccluder.Destroy();
        },
        [] {
            if (g_bRecreateOccluderAfterReset) g_RenderOccluder.Init();
        });
    RegisterDeviceHook(
        DeviceHook::AutomapTarget, [] { g_AutoMap.Release(); }, [] { g_AutoMap.Create(); });
    RegisterDeviceHook(
        DeviceHook::AmbientProbeTargets, [] { g_AmbientProbe.OnLostDevice(); },
        [] { g_AmbientProbe.OnResetDevice(); });
}
