// The renderer's passes and targets as the engine drives them: the world
// start and end of each (the engine's world start runs them in its own
// order), the per-frame work it asks for, and what objects change in them.
// Everything else of the passes (their targets, effects and drawing) stays
// inside render/.
#pragma once

#include <cstdint>

#include "platform/math/Types.h"

struct ObjectRecord;

namespace renderpasses {

// ---- World open and close ----------------------------------------------------
void CreateViewLines();
void ReleaseViewLines();
// The cube-shadow slots and targets, and the water target.
void InitDepthRender();
void DestroyDepthRender();
void InitAutoMap();
void ReleaseAutoMap();
// The occlusion-query targets.
void InitOccluder();
void DestroyOccluder();
// The ambient probe's targets and queue.
void InitAmbientProbe();
void DestroyAmbientProbe();

// ---- Frames -------------------------------------------------------------------
// Per engine frame: the cube-shadow slots age and those left too long are
// given back.
void AgeCubeShadowSlots();
// At the end of the scene render: every queued ambient probe is drawn.
void ProcessAmbientProbes();
// The shadow options changed: every cube shadow is drawn again.
void ForceShadowRender();

// ---- Objects ------------------------------------------------------------------
// A light takes a cube-shadow slot, or gives back every slot it holds.
void AssignCubeSlot(ObjectRecord* light);
void ReleaseCubeSlot(ObjectRecord* light);
// The ground under `receiver` at `point` is drawn into the probe at the end
// of the frame's scene, which lights the receiver.
void QueueAmbientProbe(ObjectRecord* receiver, const math::Vec3& point, ObjectRecord* ground,
                       uint32_t textureId);
// The sky-shadow maps are drawn again before they are next used.
void MarkSkyShadowStale();

} // namespace renderpasses
