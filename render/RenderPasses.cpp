/*
 * Forwards each engine-facing renderpasses call to the render-side global that owns that pass:
 * g_ViewLines, g_DepthRender, g_AutoMap, g_RenderOccluder, g_AmbientProbe or g_SkyShadowMap. The
 * engine therefore reaches these objects only through this namespace. Each function is a single
 * call with no checks of its own, so the order and pairing of Init and Destroy are left to the
 * caller.
 */
#include "render/RenderPasses.h"

#include "render/AmbientProbe.h"
#include "render/AutoMap.h"
#include "render/DepthRender.h"
#include "render/RenderOccluder.h"
#include "render/SkyShadowMap.h"
#include "render/ViewLines.h"

namespace renderpasses {

void CreateViewLines() {
    g_ViewLines.Create();
}
void ReleaseViewLines() {
    g_ViewLines.Release();
}
void InitDepthRender() {
    g_DepthRender.Init();
}
void DestroyDepthRender() {
    g_DepthRender.Destroy();
}
void InitAutoMap() {
    g_AutoMap.Init();
}
void ReleaseAutoMap() {
    g_AutoMap.Release();
}
void InitOccluder() {
    g_RenderOccluder.Init();
}
void DestroyOccluder() {
    g_RenderOccluder.Destroy();
}
void InitAmbientProbe() {
    g_AmbientProbe.Init();
}
void DestroyAmbientProbe() {
    g_AmbientProbe.Destroy();
}

void ForceShadowRender() {
    g_DepthRender.ForceRender();
}

void AgeCubeShadowSlots() {
    // The ageing of cube-shadow slots is the depth render's Update.
    g_DepthRender.Update();
}
void ProcessAmbientProbes() {
    g_AmbientProbe.ProcessQueue();
}

void AssignCubeSlot(ObjectRecord* light) {
    g_DepthRender.AssignCubeSlot(light);
}
void ReleaseCubeSlot(ObjectRecord* light) {
    g_DepthRender.ReleaseCubeSlot(light);
}
void QueueAmbientProbe(ObjectRecord* receiver, const math::Vec3& point, ObjectRecord* ground,
                       uint32_t textureId) {
    g_AmbientProbe.QueueProbe(receiver, point, ground, textureId);
}
void MarkSkyShadowStale() {
    g_SkyShadowMap.MarkStale();
}

} // namespace renderpasses
