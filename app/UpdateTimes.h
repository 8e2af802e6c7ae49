// Update timing for the update benchmark: when the environment names a file
// in ZT_UPDATE_TIMES, every frame of a shown world appends
// "<level frame> <engine update us> <game update us>" to it, the two figures
// the profiler took for this frame's "Engine Update" and "MainGame Update",
// then " <id>:<us>" for every other profiler stage below "D3DMain
// Prerender" timed in the frame (app/Profiler.cpp names them;
// tools/update_stages.py sums a file up by stage).
// Each line is flushed, so a reader sees whole lines while the game runs.
// Without the variable a record only tests a pointer.
#pragma once

#include <cstdint>

void RecordUpdateTimes(int32_t levelFrame);
