// The engine's side of the application core's engine hooks (app/EngineFrame.h):
// the main loop's and the frame driver's calls into the engine, the renderer
// and the sound manager. Installed from the game's start-up, before the
// configuration is read and the device is made; the engine's own tests that
// start it on a device install them likewise.
#pragma once

void InstallEngineFrame();
