// The renderer's device hooks: what its targets and effects release when the
// device is lost and make again after the reset (the effects, the depth and
// cube-shadow targets, the sky-shadow maps, the post-processing's targets,
// the occluder's targets, the automap's, the ambient probe's). Registered from the game's
// start-up, before the device is made.
#pragma once

void RegisterRenderDeviceHooks();
