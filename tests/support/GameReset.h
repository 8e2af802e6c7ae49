// The state above the engine that the world's test fixtures set and put
// back. An executable that links the game keeps it in the game (the level
// frame, end sequence and script variables; tests/GameLayers.cpp); one that
// links the engine alone answers the level frame through the game frame's
// hook and has no other such state (tests/EngineLayers.cpp).
#pragma once

#include <cstdint>

namespace support {

// Level frame 0, no end sequence, no script variable.
void ResetAboveEngine();
// The frames since the level started, as the engine reads them.
void SetLevelFrame(int32_t frame);

} // namespace support
