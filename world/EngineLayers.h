// The engine's part of the start-up: the engine frame hooks the main loop
// calls, and the device hooks and console rows that the application core's
// fonts, the renderer and the world register. The game's start-up
// (StartGameLayers) runs it in its place among the rest; programs that run
// the engine without the game run it alone.
#pragma once

void StartEngineLayers();
