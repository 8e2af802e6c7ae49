/*
 * Runs the engine's start-up registrations in this order: the frame hooks, the font and renderer
 * device hooks, then the world and renderer console rows.
 */
#include "world/EngineLayers.h"

#include "app/TTFont.h"
#include "render/RenderConsoleRows.h"
#include "render/RenderDeviceHooks.h"
#include "world/EngineFrameHooks.h"
#include "world/WorldConsoleRows.h"

void StartEngineLayers() {
    InstallEngineFrame();
    RegisterTTFontDeviceHook();
    RegisterRenderDeviceHooks();
    RegisterWorldConsoleRows();
    RegisterRenderConsoleRows();
}
